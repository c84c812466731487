#pragma once
// TQImage: the library's handle on an on-screen picture control and its bitmap.
//
// The control itself belongs to the GUI; the library reaches it through TQImageControl so it
// stays headless. A TQImage that needs a control before one is bound creates an offscreen one
// it owns. ScaleX/ScaleY = picture size / control size while the control has a parent and a
// nonzero size, else 1.0; the getters recompute when the control size has changed.
// The picture is kept at 32 bits per pixel (QImage::Format_RGB32).
#include "QLib/QLibObject.h"

#include <QImage>
#include <QSize>
#include <cstdint>
#include <memory>
#include <optional>

class TQImageControl {
public:
    virtual ~TQImageControl() = default;
    // The control's picture bitmap; the control keeps it alive while bound.
    virtual QImage* Picture() = 0;
    // The control's size on screen.
    virtual QSize ControlSize() const = 0;
    virtual bool HasParent() const = 0;
    // The colour of the control's parent when that parent is a form or a plain panel.
    virtual std::optional<std::uint32_t> ParentColor() const = 0;
    // Shows the current picture.
    virtual void Repaint() = 0;
};

// A control without a screen: the picture is all there is; it has no parent.
class TQOffscreenImageControl : public TQImageControl {
public:
    QImage* Picture() override { return &fPicture; }
    QSize ControlSize() const override { return fPicture.size(); }
    bool HasParent() const override { return false; }
    std::optional<std::uint32_t> ParentColor() const override { return std::nullopt; }
    void Repaint() override {}

private:
    QImage fPicture;
};

class TQImage : public TQObject {
public:
    TQImage() = default;
    explicit TQImage(TQImageControl* control) { SetControl(control); }

    // Binds a control (not owned) and takes its picture, switched to 32 bits per pixel.
    void SetControl(TQImageControl* control);
    // The bound control, creating an owned offscreen one when none is bound.
    TQImageControl* Control();
    QImage* Bitmap() { Control(); return FBMP; }

    void UpdateScale();
    double GetScaleX();
    double GetScaleY();

    // Fills the whole bitmap with BackgroundColor.
    void Clear();
    // Makes the bitmap 0 x 0.
    void ClearBitmap();
    // Sets the bitmap size, keeping the old pixels at the top left; new pixels are black.
    void EnsureSize(int w, int h);
    // Unfilled circle of radius r about (x, y), one pixel wide, colour a platform colour value.
    void DrawCircle(int x, int y, int r, std::uint32_t colour);
    void DrawCircleAndRepaint(int x, int y, int r, std::uint32_t colour);
    void Repaint();

    double ScaleX = 1.0;
    double ScaleY = 1.0;
    TQImageControl* FImage = nullptr;
    QImage* FBMP = nullptr;
    int CachedWidth = 0;
    int CachedHeight = 0;
    std::unique_ptr<TQImageControl> OwnedImage;
    std::uint32_t BackgroundColor = 0x000080;
};
