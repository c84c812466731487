#pragma once
// Small pictures and hand-made moles for the analysis tests.
#include "support/RecordedMessages.h"
#include "analysis/NaevusImage.h"
#include "platform/core/CoreMessages.h"

#include <QImage>
#include <QPainter>
#include <QRect>

#include <memory>
#include <vector>

namespace analysis_test {

// A picture of one flat colour.
inline QImage Flat(int w, int h, QRgb colour)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

// A filled disc of exact pixels: (x - cx)^2 + (y - cy)^2 <= r^2.
inline void Disc(QImage& img, double cx, double cy, double r, QRgb colour)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                img.setPixel(x, y, colour);
}

inline void Fill(QImage& img, const QRect& r, QRgb colour)
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            img.setPixel(x, y, colour);
}

// An image loaded, reset and scaled as the analysis run prepares it, headless.
inline std::unique_ptr<TNaevusImage> Loaded(const QImage& bitmap, double ppmm, const QString& name = "NIR")
{
    auto image = std::make_unique<TNaevusImage>(name);
    image->LoadImage(&bitmap, nullptr, nullptr, nullptr, nullptr);
    image->Reset();
    image->SetPixelsPerMM(ppmm);
    return image;
}

// A mole of `owner` whose pixels are exactly `pixels` (image coordinates), inside a window with
// a margin of two pixels, with the two scores given.
inline std::unique_ptr<TNaevus> Mole(TNaevusImage* owner, const QRect& pixels, double findScore = 3.0,
                                     double score = 1.0)
{
    auto n = std::make_unique<TNaevus>(owner, 10.0);
    const QRect w = pixels.adjusted(-2, -2, 2, 2);
    n->Colour = std::make_unique<TQROIRGB>(w.width(), w.height());
    n->Colour->X0 = w.left();
    n->Colour->Y0 = w.top();
    n->Colour->RGB32.Fill(0x808080);
    n->Colour->g.Fill(128);
    n->Colour->FillL(0);
    for (int x = pixels.left(); x <= pixels.right(); ++x)
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            n->Colour->l[x - w.left()][y - w.top()] = 1;
    n->Grey = std::make_unique<TQROIU>(static_cast<const TQROIU&>(*n->Colour));
    n->CMInPixel->x = pixels.center().x();
    n->CMInPixel->y = pixels.center().y();
    n->ScoreNaevusFind = findScore;
    n->Score = score;
    return n;
}

using varnel::test::RecordedMessages;

// A results canvas that remembers its circle markers. Markers are handed out as pointers to
// its own records, as the real canvas hands out its nodes.
class FakeCanvas : public TNaevusCanvas {
public:
    struct Circle {
        QRect bounds;
        int pen = 0;
        TNaevus* naevus = nullptr;
        std::uint32_t colour = 0;
        bool visible = false;
        bool removed = false;
    };

    TNaevusMarker* AddCircleMarker(const QRect& bounds, int penWidth, TNaevus* naevus) override
    {
        circles.push_back(std::make_unique<Circle>(Circle{bounds, penWidth, naevus}));
        return reinterpret_cast<TNaevusMarker*>(circles.back().get());
    }
    void RemoveMarker(TNaevusMarker* m) override { Of(m)->removed = true; }
    void SetMarkerColour(TNaevusMarker* m, std::uint32_t colour) override { Of(m)->colour = colour; }
    void SetMarkerPenWidth(TNaevusMarker* m, int width) override { Of(m)->pen = width; }
    void SetMarkerVisible(TNaevusMarker* m, bool visible) override { Of(m)->visible = visible; }

    static Circle* Of(TNaevusMarker* m) { return reinterpret_cast<Circle*>(m); }
    std::vector<std::unique_ptr<Circle>> circles;
};

} // namespace analysis_test
