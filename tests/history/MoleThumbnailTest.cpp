// A mole's thumbnail in the history: cut from its crop, never with a grey bar where the mole
// lies near the crop's edge (a new mole often does), grey only where the crop is too small.
#include "history/HistoryMoles.h"

#include <QColor>
#include <gtest/gtest.h>

namespace varnel::test {
namespace {

int GreyPixels(const QImage& picture)
{
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            n += picture.pixelColor(x, y) == QColor(128, 128, 128);
    return n;
}

TEST(MoleThumbnail, StaysInsideTheCropNearItsEdges)
{
    QImage crop(400, 300, QImage::Format_RGB888);
    crop.fill(QColor(210, 170, 140));
    const struct {
        QPointF centre;
        QSize crop;
        bool grey;
    } cases[] = {{{200, 150}, {400, 300}, false}, {{3, 150}, {400, 300}, false},   {{398, 297}, {400, 300}, false},
                 {{0, 0}, {400, 300}, false},     {{10, 10}, {20, 20}, true}};
    for (const auto& c : cases) {
        const QImage thumb = MoleThumbnail(crop.copy(QRect(QPoint(0, 0), c.crop)), c.centre, 20);
        ASSERT_EQ(thumb.size(), QSize(ThumbnailSide, ThumbnailSide));
        EXPECT_EQ(GreyPixels(thumb) > 0, c.grey) << c.centre.x() << "," << c.centre.y();
    }
    // A mole away from the edges is in the middle.
    QImage marked = crop;
    marked.setPixelColor(200, 150, Qt::black);
    const QImage centred = MoleThumbnail(marked, QPointF(200, 150), 8);
    const QColor middle = centred.pixelColor(ThumbnailSide / 2, ThumbnailSide / 2);
    EXPECT_LT(middle.red(), 200);
}

} // namespace
} // namespace varnel::test
