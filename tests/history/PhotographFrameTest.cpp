// Crop pixels back to the photograph's own pixels: the turns against real turned pictures,
// and the whole way back through crop offset, transformation and scale factors.
#include "history/PhotographFrame.h"
#include "workflow/ImageLoading.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace varnel;

namespace {

// Checks two inverse mappings. UnturnPoint is tested against pictures that RotatePicture really
// turned, with the number of quarter turns taken from NormalisedAngle. CropToPhotograph is tested
// against points carried forward by hand through turning, resampling, the affine warp and the crop
// offset. One CropFrame is filled once and serves both sides, then its matrix is zeroed to reach
// the failure path.
struct TurnCase {
    int width, height, angle;
};

class UnturnPointTest : public ::testing::TestWithParam<TurnCase> {};

// One marked pixel is turned as the first page turns photographs and found again.
TEST_P(UnturnPointTest, FindsTheMarkedPixelOfTheDecodedPicture)
{
    const TurnCase c = GetParam();
    // The marks sit in both first-row corners, in the last row and inside, so a swapped axis or a
    // lost "- 1" moves at least one of them.
    for (const QPoint mark : {QPoint(0, 0), QPoint(c.width - 1, 0), QPoint(2, c.height - 1), QPoint(c.width / 3, c.height / 2)}) {
        QImage picture(c.width, c.height, QImage::Format_RGB888);
        picture.fill(Qt::black);
        picture.setPixelColor(mark, Qt::white);
        // UnturnPoint gets the raw angle rather than this count, so the cases at -90, 450 and 900
        // check that it reduces angles the same way.
        for (int turns = NormalisedAngle(c.angle) / 90; turns > 0; --turns)
            picture = RotatePicture(picture, 90);
        // The sentinel (-1, -1) stays only if no white pixel survives the turning; the ASSERT
        // below then stops before UnturnPoint is judged.
        QPoint found(-1, -1);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (picture.pixelColor(x, y) == Qt::white)
                    found = QPoint(x, y);
        ASSERT_NE(found, QPoint(-1, -1));
        EXPECT_EQ(UnturnPoint(QPointF(found), c.angle, QSize(c.width, c.height)), QPointF(mark))
            << c.width << "x" << c.height << " angle " << c.angle << " mark " << mark.x() << "," << mark.y();
    }
}

// Most sizes are not square, so a turn that forgets to swap width and height gives a visibly wrong
// point.
INSTANTIATE_TEST_SUITE_P(SizesAndAngles, UnturnPointTest,
                         ::testing::Values(TurnCase{7, 5, 0}, TurnCase{7, 5, 90}, TurnCase{7, 5, 180}, TurnCase{7, 5, 270},
                                           TurnCase{9, 14, 90}, TurnCase{9, 14, 270}, TurnCase{16, 11, -90},
                                           TurnCase{13, 13, 450}, TurnCase{6, 3, 720 + 180}));

// Forward as the pages go, then back with CropToPhotograph.
TEST(CropToPhotographTest, UndoesCropTransformationScaleAndTurns)
{
    CropFrame f;
    f.regionTopLeft = QPoint(37, 21);
    const double angle = 0.1, scale = 1.07;
    f.a11 = scale * std::cos(angle);
    f.a12 = -scale * std::sin(angle);
    f.a21 = scale * std::sin(angle);
    f.a22 = scale * std::cos(angle);
    f.tx = 12.5;
    f.ty = -8.25;
    f.scaleBaseline = 0.8;
    f.scaleFollowup = 1.0;
    f.angleBaseline = 90;
    f.angleFollowup = 270;
    f.photoBaseline = QSize(400, 300);
    f.photoFollowup = QSize(350, 500);
    // One clockwise turn sends (x, y) in a W×H picture to (H-1-y, x), and the picture becomes H×W.
    // For example, (10, 20) in the 400×300 baseline becomes (279, 10).
    auto turn = [](QPointF p, QSize decoded, int turns) {  // clockwise turns, as RotatePicture
        for (int t = 0; t < turns; ++t) {
            p = QPointF(decoded.height() - 1 - p.y(), p.x());
            decoded.transpose();
        }
        return p;
    };
    for (const QPointF photo : {QPointF(10, 20), QPointF(250.5, 111.25), QPointF(399, 0)}) {
        // Baseline: turn once, resample by 0.8, warp onto the follow-up picture, crop.
        const QPointF turned = turn(photo, f.photoBaseline, 1);
        // Pixel centres are resampled, not corners. x = 279 gives 279.5 · 0.8 - 0.5 = 223.1.
        const QPointF picture((turned.x() + 0.5) * f.scaleBaseline - 0.5, (turned.y() + 0.5) * f.scaleBaseline - 0.5);
        const QPointF warped(f.a11 * picture.x() + f.a12 * picture.y() + f.tx, f.a21 * picture.x() + f.a22 * picture.y() + f.ty);
        // The crop is in picture coordinates shifted by regionTopLeft. The false flag selects the
        // baseline side, which passes through the matrix.
        const auto back = CropToPhotograph(f, false, warped - QPointF(f.regionTopLeft));
        ASSERT_TRUE(back);
        EXPECT_NEAR(back->x(), photo.x(), 1e-9);
        EXPECT_NEAR(back->y(), photo.y(), 1e-9);
    }
    // The follow-up side is only turned (three turns for 270) and scaled by 1.0, with no warp. The
    // success at the end with a zero matrix shows this side never uses it.
    const QPointF photo(100, 400);
    const QPointF turned = turn(photo, f.photoFollowup, 3);
    const auto back = CropToPhotograph(f, true, turned - QPointF(f.regionTopLeft));
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->x(), 100, 1e-9);
    EXPECT_NEAR(back->y(), 400, 1e-9);
    // A zero matrix has no inverse, so the baseline mapping must report failure instead of a
    // point.
    f.a11 = f.a12 = f.a21 = f.a22 = 0;
    EXPECT_FALSE(CropToPhotograph(f, false, QPointF(1, 1)));
    EXPECT_TRUE(CropToPhotograph(f, true, QPointF(1, 1)));
}

} // namespace
