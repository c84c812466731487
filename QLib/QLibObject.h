#pragma once
// Root classes of the image library.
//
// TQDataObject is anything placed in an image: it has an origin (X0, Y0) in full-image
// coordinates and may be bound to a TQImage it draws into. Bitmaps are QImage; drawing into one
// uses 32 bits per pixel (QImage::Format_RGB32).
//
// Colours stored in library objects are platform colour values 0x00BBGGRR (0xFF0000 is blue);
// PlatformColorToRgb turns one into a QRgb.
#include <QImage>
#include <QRgb>
#include <cstdint>

class TQImage;

inline QRgb PlatformColorToRgb(std::uint32_t c)
{
    return qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

class TQObject {
public:
    TQObject() = default;
    TQObject(const TQObject&) = default;
    TQObject& operator=(const TQObject&) = delete;
    virtual ~TQObject() = default;

    // Worker threads of the threaded filters (QFilters.h, QJobPool.h).
    static int GetThreadCount();
};

class TQDataObject : public TQObject {
public:
    TQDataObject() = default;
    TQDataObject(const TQDataObject&) = default;

    // Binds the object to the view it draws into (not owned).
    virtual void SetImage(TQImage* image) { Image = image; }
    // Paints the object into bmp; sx, sy are the view's picture-to-control scale (points and
    // lines grow with it, ROIs ignore it).
    virtual void DrawToBitmap(QImage* pBMP, double sx, double sy);
    // Size of the bitmap needed to show the object.
    virtual void GetExtent(int& w, int& h) const;
    // Copies origin and view; derived classes also copy their data when src is of their class
    // (or derived from it) and return false when it is not.
    virtual bool Assign(const TQDataObject* src);

    // Draws the object into its view's bitmap (creating an offscreen view control when none is
    // bound, sizing an empty bitmap to GetExtent) and repaints the view.
    void DrawToImage(bool clearFirst);

    TQImage* Image = nullptr;
    int X0 = 0;
    int Y0 = 0;
};
