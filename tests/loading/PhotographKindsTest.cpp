// Photographs as people have them: HEIC from phones, WebP and TIFF, 16-bit, grey, CMYK and
// colour-managed pictures all arrive as 8-bit sRGB; photographs larger than the analysis takes
// are reduced into a private copy that keeps their date and stands upright.
#include "LoadingFiles.h"
#include "PhotographKinds.h"
#include "desktop/ExifFixtures.h"

#include "workflow/ExifDate.h"
#include "workflow/HeifDecoder.h"
#include "workflow/ImageLoading.h"
#include "workflow/PhotoReduction.h"

#include <QColorSpace>
#include <QColorTransform>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdlib>

using namespace varnel;
using namespace loadingtest;

namespace {

// Four colour patches: skin, a dark mole, a saturated red and a light grey.
const QColor Patches[4] = {QColor(214, 160, 130), QColor(92, 58, 44), QColor(200, 40, 30), QColor(190, 190, 190)};

QImage PatchPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixelColor(x, y, Patches[(x * 2 / w) + 2 * (y * 2 / h)]);
    return img;
}

// The colour at the centre of patch i of a w x h picture.
QColor PatchColour(const QImage& img, int i)
{
    const int x = (i % 2) * img.width() / 2 + img.width() / 4, y = (i / 2) * img.height() / 2 + img.height() / 4;
    return img.pixelColor(x, y);
}

int Distance(QColor a, QColor b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// The grey Qt writes for a colour of a picture read from a file.
QColor Grey(QColor c)
{
    QImage one(1, 1, QImage::Format_RGB32);
    one.setPixelColor(0, 0, c);
    return one.convertToFormat(QImage::Format_Grayscale8).pixelColor(0, 0);
}

QByteArray Sha1(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

class PhotographKinds : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(HaveConvert()) << "ImageMagick's convert writes the test photographs; scripts/setup installs it";
        qputenv("TEMP", dir.filePath("temp").toLocal8Bit());
        QDir().mkpath(dir.filePath("temp"));
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(PhotographKinds, EveryKindArrivesAsEightBitSrgb)
{
    const QString source = dir.filePath("patches.png");
    ASSERT_TRUE(PatchPicture(64, 48).save(source));
    // Expected colours: the patches themselves, their grey, or (Display P3) what the patch
    // values mean in sRGB.
    const QColorTransform p3ToSrgb = QColorSpace(QColorSpace::DisplayP3).transformationToColorSpace(QColorSpace::SRgb);
    const struct { Kind kind; int tolerance; } cases[] = {
        {Kind::Heic, 8},          // lossy, chroma at half resolution
        {Kind::Webp, 0},
        {Kind::Tiff, 0},
        {Kind::Tiff16, 1},
        {Kind::Png16, 0},
        {Kind::Grey, 2},
        {Kind::CmykJpeg, 10},     // CMYK by a plain formula, JPEG-compressed
        {Kind::DisplayP3Png, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(KindName(c.kind));
        const QString path = WriteKind(c.kind, source, dir.filePath(QString("kind%1").arg(int(c.kind))));
        ASSERT_FALSE(path.isEmpty());
        const DecodedPhotograph d = DecodePhotograph(path);
        ASSERT_EQ(d.status, DecodeStatus::Ok);
        EXPECT_EQ(d.picture.format(), QImage::Format_RGB888);
        EXPECT_EQ(d.picture.size(), QSize(64, 48));
        EXPECT_FALSE(d.picture.colorSpace().isValid()) << "no profile travels on";
        for (int i = 0; i < 4; ++i) {
            QColor expected = Patches[i];
            if (c.kind == Kind::Grey)
                expected = Grey(expected);
            if (c.kind == Kind::DisplayP3Png) {
                expected = p3ToSrgb.map(expected);
                // The conversion matters: the saturated red is far outside what sRGB means by it.
                if (i == 2)
                    EXPECT_GT(Distance(expected, Patches[i]), 15);
            }
            EXPECT_LE(Distance(PatchColour(d.picture, i), expected), c.tolerance)
                << "patch " << i << ": " << PatchColour(d.picture, i).name().toStdString() << " instead of "
                << expected.name().toStdString();
        }
    }
}

TEST_F(PhotographKinds, HeicKeepsItsDateAndItsTurn)
{
    // A phone photograph: stored 60 x 40 with its left half red, turned by its rotation box
    // (orientation 6) to 40 x 60 with red on top, and its capture date in its Exif block.
    const QString heic = dir.filePath("phone.heic");
    ASSERT_TRUE(WriteBytes(heic, HeicOf(TwoColour(60, 40), 6, desktoptest::ExifTiff(false, "2025:06:01 10:20:30", "2025:05:31 08:15:00"))));
    const DecodedPhotograph d = DecodePhotograph(heic);
    ASSERT_EQ(d.status, DecodeStatus::Ok);
    ASSERT_EQ(d.picture.size(), QSize(40, 60));
    EXPECT_LE(Distance(d.picture.pixelColor(20, 8), QColor(220, 30, 30)), 12);
    EXPECT_LE(Distance(d.picture.pixelColor(20, 52), QColor(30, 30, 220)), 12);
    EXPECT_EQ(PhotographDate(heic), QDateTime(QDate(2025, 5, 31), QTime(8, 15, 0)));
    // Without Exif: the file's time, as for every other photograph.
    const QString plain = dir.filePath("plain.heic");
    const QDateTime written(QDate(2025, 1, 2), QTime(3, 4, 5));
    ASSERT_TRUE(desktoptest::WriteWithFileTime(plain, HeicOf(TwoColour(60, 40), 1, {}), written));
    EXPECT_EQ(DecodePhotograph(plain).picture.size(), QSize(60, 40));
    EXPECT_EQ(PhotographDate(plain), written);
    // Not HEIF: left to Qt's readers.
    EXPECT_FALSE(LooksLikeHeif(QByteArray("\x89PNG\r\n\x1a\n0000", 12)));
    EXPECT_FALSE(LooksLikeHeif(QByteArray("\0\0\0\x18" "ftypqt  ", 12)));
    // Damaged: cut short after its header boxes.
    QFile f(heic);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const QString cut = dir.filePath("cut.heic");
    ASSERT_TRUE(WriteBytes(cut, bytes.left(bytes.size() / 2)));
    EXPECT_EQ(DecodePhotograph(cut).status, DecodeStatus::Undecodable);
    EXPECT_TRUE(LoadRefusalText(cut, DecodeStatus::Undecodable).contains("cut.heic"));
}

TEST(PhotoReductionSize, LongerSideBecomesTheLargestTakenWithTheAspectKept)
{
    const struct { QSize from, to; } cases[] = {
        {{8000, 6000}, {6040, 4530}},
        {{6000, 8000}, {4530, 6040}},
        {{8160, 6120}, {6040, 4530}}, // 50 megapixels
        {{6041, 100}, {6040, 100}},
        {{12080, 3}, {6040, 2}},      // 1.5 rounds up
        {{20000, 1}, {6040, 1}},      // never below one pixel
        {{6040, 4000}, {6040, 4000}}, // fits already
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReducedSize(c.from), c.to) << c.from.width() << "x" << c.from.height();
    EXPECT_TRUE(CanReduce({8000, 6000}));
    EXPECT_TRUE(CanReduce({16320, 12240})); // 200 megapixels
    EXPECT_FALSE(CanReduce({20001, 100}));
    EXPECT_FALSE(CanReduce({20000, 20000}));
    EXPECT_FALSE(CanReduce({}));
}

TEST_F(PhotographKinds, LargePhotographIsReducedIntoAPrivateCopyUprightWithItsDate)
{
    // 8000 x 6000 as stored, left half red; its orientation tag (6) turns it to 6000 x 8000.
    QImage big(8000, 6000, QImage::Format_RGB888);
    big.fill(QColor(30, 30, 220));
    {
        QPainter p(&big);
        p.fillRect(0, 0, 4000, 6000, QColor(220, 30, 30));
    }
    const QByteArray jpeg = Encode(big, "JPG", 85);
    big = QImage();
    std::vector<desktoptest::TiffEntry> first = {{0x0112, 3, 1, 6, {}}, desktoptest::DateEntry(0x0132, "2024:07:03 18:04:05")};
    const QByteArray exif = desktoptest::App1(desktoptest::TiffBuilder(true).build(first, {}));
    const QString path = dir.filePath("IMG_0001.jpg");
    const QDateTime written(QDate(2024, 7, 4), QTime(9, 0));
    ASSERT_TRUE(desktoptest::WriteWithFileTime(path, jpeg.left(2) + exif + jpeg.mid(2), written));
    const QByteArray before = Sha1(path);
    const DecodedPhotograph refused = DecodePhotograph(path);
    ASSERT_EQ(refused.status, DecodeStatus::TooLarge);
    EXPECT_EQ(refused.claimedSize, QSize(6000, 8000));

    const ReducedPhotograph r = ReducePhotograph(path);
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(r.size, QSize(4530, 6040));
    EXPECT_EQ(QFileInfo(r.path).absolutePath(), QFileInfo(dir.filePath("temp")).absoluteFilePath()) << "beside the temporary files";
    EXPECT_TRUE(QFileInfo(r.path).fileName().startsWith("IMG_0001-reduced")) << r.path.toStdString();
    EXPECT_EQ(QFileInfo(r.path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther), 0);
    EXPECT_EQ(Sha1(path), before) << "the original is never written";
    const DecodedPhotograph copy = DecodePhotograph(r.path);
    ASSERT_EQ(copy.status, DecodeStatus::Ok);
    ASSERT_EQ(copy.picture.size(), QSize(4530, 6040)) << "upright: the copy needs no turn";
    // Turned clockwise, the red half is on top; the edge between them blends one row at most.
    EXPECT_LE(Distance(copy.picture.pixelColor(2000, 1000), QColor(220, 30, 30)), 4);
    EXPECT_LE(Distance(copy.picture.pixelColor(2000, 5000), QColor(30, 30, 220)), 4);
    EXPECT_LE(Distance(copy.picture.pixelColor(2000, 3008), QColor(220, 30, 30)), 6);
    EXPECT_LE(Distance(copy.picture.pixelColor(2000, 3032), QColor(30, 30, 220)), 6);
    EXPECT_EQ(PhotographDate(r.path), QDateTime(QDate(2024, 7, 3), QTime(18, 4, 5)));
    EXPECT_EQ(QFileInfo(r.path).lastModified(), written);

    // A second reduction of the same photograph gets a file of its own.
    const ReducedPhotograph again = ReducePhotograph(path);
    EXPECT_NE(again.path, r.path);
    EXPECT_EQ(Sha1(r.path), Sha1(again.path));
}

TEST_F(PhotographKinds, LargeHeicIsReducedAndHugeClaimsAreNot)
{
    const QString png = dir.filePath("wide.png");
    ASSERT_TRUE(PatchPicture(6100, 120).save(png));
    const QString heic = dir.filePath("wide.heic");
    ASSERT_TRUE(Convert({png, "-quality", "80"}, heic));
    const DecodedPhotograph refused = DecodePhotograph(heic);
    ASSERT_EQ(refused.status, DecodeStatus::TooLarge);
    EXPECT_EQ(refused.claimedSize, QSize(6100, 120));
    const ReducedPhotograph r = ReducePhotograph(heic);
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(r.size, QSize(6040, 119));
    EXPECT_EQ(DecodePhotograph(r.path).status, DecodeStatus::Ok);

    const QString bomb = dir.filePath("bomb.jpg");
    ASSERT_TRUE(WriteBytes(bomb, JpegClaiming(60000, 60000)));
    const ReducedPhotograph none = ReducePhotograph(bomb);
    EXPECT_TRUE(none.path.isEmpty());
    EXPECT_TRUE(none.error.contains("bomb.jpg")) << none.error.toStdString();
    EXPECT_TRUE(QDir(dir.filePath("temp")).entryList({"bomb*"}, QDir::Files).isEmpty()) << "no copy is left behind";
}

TEST(PhotographKindsHelp, TheFirstPagesHelpNamesEveryKind)
{
    const struct { const char* page; std::vector<const char*> words; } pages[] = {
        {"EN", {"HEIC", "WebP", "TIFF", "16-bit", "grey", "CMYK", "colour\nprofile", "6040"}},
        {"DE", {"HEIC", "WebP", "TIFF", "16-Bit", "graue", "CMYK", "Farbprofil", "6040"}},
    };
    for (const auto& p : pages) {
        QFile f(QStringLiteral(VARNEL_SOURCE_DIR "/data/help/%1/LoadImage.html").arg(p.page));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << p.page;
        const QString text = QString::fromUtf8(f.readAll()).simplified();
        for (const char* w : p.words)
            EXPECT_TRUE(text.contains(QString::fromUtf8(w).simplified())) << p.page << ": " << w;
    }
}
