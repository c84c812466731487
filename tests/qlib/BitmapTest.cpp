// Conversions between ROIs and bitmaps, and the image view wrapper.
#include "QLibTestSupport.h"

#include "QLib/QLibGeometry.h"
#include "QLib/QLibImage.h"
#include "QLib/QListTemplate.h"

#include <gtest/gtest.h>

using namespace qlibtest;

namespace {
// Opaque pixels with random 24-bit colours. The alpha byte is forced to 0xFF so that pixel() on
// format-converted copies compares equal.
QImage Random32(int w, int h, std::mt19937& rng)
{
    QImage img(w, h, QImage::Format_RGB32);
    std::uniform_int_distribution<unsigned> word(0, 0xFFFFFF);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, 0xFF000000u | word(rng));
    return img;
}

// The reference grey value: 1, 2 and 3 select red, green and blue, and any other number gives the
// truncated mean of the three.
int Channel(QRgb c, int channel)
{
    switch (channel) {
    case 1: return qRed(c);
    case 2: return qGreen(c);
    case 3: return qBlue(c);
    default: return (qRed(c) + qGreen(c) + qBlue(c)) / 3;
    }
}
} // namespace

TEST(QLibBitmap, LoadFromBitmapReadsColourAndTheChosenGreyChannel)
{
    // The colour (10, 20, 31): its mean (61 div 3) is 20.
    QImage one(1, 1, QImage::Format_RGB888);
    one.setPixel(0, 0, qRgb(10, 20, 31));
    TQROIRGB c;
    // Origin set beforehand, to check that loading keeps it.
    c.X0 = 4;
    c.LoadFromBitmap(&one, 0);
    EXPECT_EQ(c.g[0][0], 20);
    // RGB32 holds 0x00RRGGBB: 10, 20 and 31 are 0x0A, 0x14 and 0x1F.
    EXPECT_EQ(c.RGB32[0][0], 0x0A141Fu) << "top byte 0";
    EXPECT_EQ(c.X0, 4) << "origin stays";
    EXPECT_EQ(one.format(), QImage::Format_RGB888) << "the bitmap keeps its format";

    std::mt19937 rng(21);
    for (const QSize& s : Sizes()) {
        const QImage img32 = Random32(s.width(), s.height(), rng);
        // Lossy formats such as RGB16 do no harm, because expectations are read back from the
        // converted image itself.
        for (QImage::Format f : {QImage::Format_RGB32, QImage::Format_RGB888, QImage::Format_BGR888, QImage::Format_RGB16}) {
            const QImage img = img32.convertToFormat(f);
            // Channel 7 lies outside 1 to 3 and is expected to fall back to the mean, like 0.
            for (int channel : {0, 1, 2, 3, 7}) {
                TQROIRGB colour;
                colour.LoadFromBitmap(&img, channel);
                TQROIU grey;
                grey.LoadFromBitmap(&img, channel);
                ASSERT_EQ(grey.maxX, s.width());
                ASSERT_EQ(grey.maxY, s.height());
                for (int x = 0; x < s.width(); ++x)
                    for (int y = 0; y < s.height(); ++y) {
                        const QRgb p = img.pixel(x, y);
                        EXPECT_EQ(colour.RGB32[x][y], p & 0xFFFFFFu);
                        EXPECT_EQ(colour.g[x][y], Channel(p, channel));
                        EXPECT_EQ(grey.g[x][y], Channel(p, channel)) << "format " << f << " channel " << channel;
                        // Loading masks every pixel in.
                        EXPECT_EQ(grey.l[x][y], 1);
                    }
            }
        }
    }
}

TEST(QLibBitmap, DrawToBitmapPaintsMaskedPixelsThatFit)
{
    std::mt19937 rng(22);
    // A 5×4 ROI is drawn on a 7×5 bitmap at three origins, two of them pushing part of it off the
    // bitmap.
    TQROIRGB colour(5, 4);
    FillRandom(colour, Mask::Random, rng);
    // The grey, mask and value ROIs are built from colour; the check below uses colour.l as the
    // mask for all four.
    const TQROIU grey(colour);
    TQROIL mask(colour);
    TQROID values(grey);
    struct Case { TQDataObject* roi; std::function<QRgb(int, int)> expect; };
    const std::vector<Case> cases{
        {&mask, [](int, int) { return qRgb(255, 255, 255); }},
        {const_cast<TQROIU*>(&grey), [&](int x, int y) { return qRgb(grey.g[x][y], grey.g[x][y], grey.g[x][y]); }},
        {&colour, [&](int x, int y) { return 0xFF000000u | colour.RGB32[x][y]; }},
        {&values, [&](int x, int y) {
             const TQROIU shown = values.ToGrey();
             return qRgb(shown.g[x][y], shown.g[x][y], shown.g[x][y]);
         }},
    };
    for (const Case& c : cases)
        for (QPoint origin : {QPoint(0, 0), QPoint(4, 2), QPoint(-2, -1)}) {
            for (QImage::Format f : {QImage::Format_RGB32, QImage::Format_RGB888}) {
                // The odd fill colour (1, 2, 3) marks pixels the draw must not touch.
                QImage bmp(7, 5, f);
                bmp.fill(qRgb(1, 2, 3));
                c.roi->X0 = origin.x();
                c.roi->Y0 = origin.y();
                c.roi->DrawToBitmap(&bmp, 1, 1);
                EXPECT_EQ(bmp.format(), f) << "previous pixel format restored";
                for (int bx = 0; bx < 7; ++bx)
                    for (int by = 0; by < 5; ++by) {
                        // Bitmap (bx, by) shows ROI (bx − X0, by − Y0). For example, with origin
                        // (−2, −1), bitmap (0, 0) shows ROI (2, 1).
                        const int x = bx - origin.x(), y = by - origin.y();
                        const bool drawn = x >= 0 && y >= 0 && x < 5 && y < 4 && colour.l[x][y];
                        EXPECT_EQ(bmp.pixel(bx, by), drawn ? c.expect(x, y) : qRgb(1, 2, 3))
                            << typeid(*c.roi).name() << " at " << bx << "," << by;
                    }
            }
        }
}

TEST(QLibBitmap, FloatingPointRoiIsShownStretchedOverItsMask)
{
    TQROID v(3, 1);
    v.FillL(1);
    v.g[0][0] = -1.0;
    v.g[1][0] = 0.0;
    v.g[2][0] = 3.0;
    // The mask spans −1 to 3, stretched over 0 to 255, so 0 maps to (0 − (−1)) × 255 / 4 = 63.75,
    // truncated to 63.
    TQROIU shown = v.ToGrey();
    EXPECT_EQ(shown.g[0][0], 0);
    EXPECT_EQ(shown.g[1][0], 63);  // trunc(1*255/4)
    EXPECT_EQ(shown.g[2][0], 255);
    v.FillG(5.0, true);
    const TQROIU flat = v.ToGrey();
    EXPECT_EQ(flat.g[1][0], 0) << "a flat ROI shows as its minimum";
}

TEST(QLibBitmap, ToBitmapOfAnEmptyMaskIsBlack)
{
    TQROIRGB roi(3, 2);
    roi.RGB32.Fill(0xFFFFFF);
    // An empty mask, so even the white colours must come out black, wherever the origin is.
    roi.FillL(0);
    roi.X0 = 50;
    QImage bmp = roi.ToBitmap();
    ASSERT_EQ(bmp.size(), QSize(3, 2));
    EXPECT_EQ(bmp.format(), QImage::Format_RGB32);
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y)
            EXPECT_EQ(bmp.pixel(x, y), qRgb(0, 0, 0));
    roi.l[2][1] = 1;
    // With one pixel masked in, ToBitmapPlain shows that pixel's colour, and the origin is still
    // not changed.
    bmp = roi.ToBitmapPlain();
    EXPECT_EQ(bmp.pixel(2, 1), qRgb(255, 255, 255));
    EXPECT_EQ(roi.X0, 50);
}

namespace {
// A control whose picture, size and parent flag the tests set directly, and which counts Repaint
// calls.
class FakeControl : public TQImageControl {
public:
    QImage* Picture() override { return &picture; }
    QSize ControlSize() const override { return size; }
    bool HasParent() const override { return parent; }
    std::optional<std::uint32_t> ParentColor() const override { return std::nullopt; }
    void Repaint() override { ++repaints; }
    QImage picture;
    QSize size;
    bool parent = true;
    int repaints = 0;
};
} // namespace

TEST(QLibImage, ScaleFollowsTheControlSize)
{
    FakeControl control;
    control.picture = QImage(200, 100, QImage::Format_RGB888);
    control.size = QSize(100, 25);
    TQImage view(&control);
    // Attaching the view converts the control's picture to RGB32.
    EXPECT_EQ(control.picture.format(), QImage::Format_RGB32);
    // Scale is picture size over control size: 200/100 = 2 and 100/25 = 4.
    EXPECT_DOUBLE_EQ(view.GetScaleX(), 2.0);
    EXPECT_DOUBLE_EQ(view.GetScaleY(), 4.0);
    control.size = QSize(400, 50);
    EXPECT_DOUBLE_EQ(view.GetScaleX(), 0.5);
    EXPECT_DOUBLE_EQ(view.GetScaleY(), 2.0);
    // A zero control width gives a scale of 1 instead of a division by zero.
    control.size = QSize(0, 50);
    EXPECT_DOUBLE_EQ(view.GetScaleX(), 1.0);
    control.size = QSize(10, 10);
    // A control without a parent also gives a scale of 1.
    control.parent = false;
    EXPECT_DOUBLE_EQ(view.GetScaleY(), 1.0);
}

TEST(QLibImage, DrawToImageSizesClearsDrawsAndRepaints)
{
    FakeControl control;
    control.size = QSize(6, 3);
    TQImage view(&control);
    view.BackgroundColor = 0x0000FF;  // red as a platform colour
    TQROIU roi(6, 3);
    roi.FillL(0);
    roi.l[1][1] = 1;
    roi.g[1][1] = 40;
    roi.Image = &view;
    // The picture is sized to the control and cleared to the background colour, the masked pixel
    // is drawn, and the control repaints once.
    roi.DrawToImage(true);
    ASSERT_EQ(control.picture.size(), QSize(6, 3));
    EXPECT_EQ(control.picture.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(control.picture.pixel(1, 1), qRgb(40, 40, 40));
    EXPECT_EQ(control.repaints, 1);

    TQListPoint points;
    points.SetImage(&view);
    points.SetColor(0x00FF00);
    points.AddPoint(4, 0, 0, 1);
    // Drawn with false, so the ROI pixel drawn before at (1, 1) must survive.
    points.DrawToImage(false);
    EXPECT_EQ(control.picture.pixel(4, 1), qRgb(0, 255, 0));
    EXPECT_EQ(control.picture.pixel(1, 1), qRgb(40, 40, 40)) << "not cleared";

    TQImage own;
    TQROIL mask(4, 2);
    mask.FillL(1);
    // Giving an ROI a view without a control makes the view create its own bitmap, sized to the
    // ROI.
    mask.SetImage(&own);
    ASSERT_NE(own.OwnedImage, nullptr) << "a view without a control makes its own";
    EXPECT_EQ(own.Bitmap()->size(), QSize(4, 2));
    mask.DrawToImage(false);
    EXPECT_EQ(own.Bitmap()->pixel(3, 1), qRgb(255, 255, 255));
}

TEST(QLibImage, EnsureSizeKeepsPixelsAndDrawCircleOutlines)
{
    TQImage view;
    view.EnsureSize(3, 3);
    view.Bitmap()->setPixel(2, 2, qRgb(9, 9, 9));
    // Growing keeps existing pixels and fills the new area with black.
    view.EnsureSize(11, 11);
    EXPECT_EQ(view.Bitmap()->pixel(2, 2), qRgb(9, 9, 9));
    EXPECT_EQ(view.Bitmap()->pixel(10, 10), qRgb(0, 0, 0));
    // A radius-4 circle around (5, 5) passes through (5, 1) and leaves the centre unfilled.
    view.DrawCircle(5, 5, 4, 0xFFFFFF);
    EXPECT_EQ(view.Bitmap()->pixel(5, 1), qRgb(255, 255, 255));
    EXPECT_EQ(view.Bitmap()->pixel(5, 5), qRgb(0, 0, 0)) << "unfilled";
    view.ClearBitmap();
    EXPECT_EQ(view.Bitmap()->size(), QSize(0, 0));
}
