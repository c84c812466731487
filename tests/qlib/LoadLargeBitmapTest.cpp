// Loading pictures large enough to be split over two threads and tiled: every pixel must land
// in its own column and row, whatever the tile and half boundaries.
#include "QLib/QROIRGB.h"

#include <gtest/gtest.h>

#include <QImage>

#include <random>

namespace {
struct LargeCase {
    int w, h;
    QImage::Format format;
    int channel;
};

class QLibLoadLarge : public ::testing::TestWithParam<LargeCase> {};

int Grey(QRgb c, int channel)
{
    switch (channel) {
    case 1: return qRed(c);
    case 2: return qGreen(c);
    case 3: return qBlue(c);
    default: return (qRed(c) + qGreen(c) + qBlue(c)) / 3;
    }
}
} // namespace

TEST_P(QLibLoadLarge, EveryPixelReachesItsColumnAndRow)
{
    const LargeCase c = GetParam();
    QImage img(c.w, c.h, c.format);
    std::mt19937 rng(static_cast<unsigned>(c.w * 31 + c.h));
    for (int y = 0; y < c.h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(img.scanLine(y));
        for (int x = 0; x < c.w; ++x)
            row[x] = rng();  // the top byte varies too: it must be cleared
    }
    TQROIRGB roi(7, 5);  // a previous, smaller picture is replaced
    roi.LoadFromBitmap(&img, c.channel);
    ASSERT_EQ(roi.maxX, c.w);
    ASSERT_EQ(roi.maxY, c.h);
    long wrong = 0;
    for (int y = 0; y < c.h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(img.constScanLine(y));
        for (int x = 0; x < c.w; ++x) {
            const std::uint32_t want = row[x] & 0xFFFFFFu;
            wrong += roi.RGB32[x][y] != want;
            wrong += roi.g[x][y] != Grey(want, c.channel);
            wrong += roi.l[x][y] != 1;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Above and below the two-thread size, widths that are no multiple of the tile, one tall strip.
INSTANTIATE_TEST_SUITE_P(Sizes, QLibLoadLarge,
                         ::testing::Values(LargeCase{1283, 977, QImage::Format_RGB32, 0},
                                           LargeCase{1283, 977, QImage::Format_ARGB32, 1},
                                           LargeCase{1100, 1001, QImage::Format_RGB32, 3},
                                           LargeCase{65, 17000, QImage::Format_RGB32, 2},
                                           LargeCase{1000, 1000, QImage::Format_RGB32, 0}));
