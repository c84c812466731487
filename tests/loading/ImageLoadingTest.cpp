// Decoding, dates, turning and the file filter of the first page, without widgets.
#include "LoadingFiles.h"

#include "workflow/ImageLoading.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace varnel;
using namespace loadingtest;

// Every sample is decoded by its source name through the same entry point as a file path, and must
// arrive at its listed size in 24-bit RGB. FindSample returns a pointer into the sample table and
// matches names case-sensitively, so the lower-case spelling finds nothing.
TEST(ImageLoading, SamplesDecodeAtTheirSizesIn24Bits)
{
    for (int i = 0; i < SamplePictureCount; ++i) {
        const SamplePicture& s = SamplePictures()[i];
        const DecodedPhotograph d = DecodePhotograph(QLatin1String(s.sourceName));
        ASSERT_EQ(d.status, DecodeStatus::Ok) << s.sourceName;
        EXPECT_EQ(d.picture.size(), QSize(s.width, s.height)) << s.sourceName;
        EXPECT_EQ(d.picture.format(), QImage::Format_RGB888);
    }
    EXPECT_EQ(QSize(SamplePictures()[0].width, SamplePictures()[0].height), QSize(938, 764));
    EXPECT_EQ(QSize(SamplePictures()[3].width, SamplePictures()[3].height), QSize(2654, 1778));
    EXPECT_EQ(FindSample("Image 2 R"), &SamplePictures()[3]);
    EXPECT_EQ(FindSample("image 2 r"), nullptr);
}

TEST(ImageLoading, SizeLimitIsCheckedOnTheLongerSide)
{
    QTemporaryDir dir;
    // Width and height are held to the same bound: 6040 passes whether it is the width or the
    // height, and one pixel more on either side is refused.
    const struct { QSize size; DecodeStatus status; } cases[] = {
        {{6040, 4000}, DecodeStatus::Ok},
        {{100, 6040}, DecodeStatus::Ok},
        {{6041, 100}, DecodeStatus::TooLarge},
        {{100, 6041}, DecodeStatus::TooLarge},
    };
    for (const auto& c : cases) {
        // Grey and plain: a small file that is quick to write and read at this size.
        QImage img(c.size, QImage::Format_Grayscale8);
        img.fill(160);
        // The file name carries the size, so each case writes its own file in the temporary
        // directory.
        const QString path = dir.filePath(QStringLiteral("p%1x%2.png").arg(c.size.width()).arg(c.size.height()));
        ASSERT_TRUE(img.save(path, "PNG", 50));
        const DecodedPhotograph d = DecodePhotograph(path);
        EXPECT_EQ(d.status, c.status) << c.size.width() << "x" << c.size.height();
        // Even a refused picture reports the size its header claims, so a caller can name that
        // size without having a decoded picture.
        EXPECT_EQ(d.claimedSize, c.size);
        if (c.status == DecodeStatus::Ok)
            EXPECT_EQ(d.picture.size(), c.size);
        else
            EXPECT_TRUE(d.picture.isNull());
    }
}

TEST(ImageLoading, BadInputsAreRefusedWithoutDecodingHugeClaims)
{
    QTemporaryDir dir;
    QFile sample(":/samples/Image1L.jpg");
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray jpeg = sample.readAll();
    // A coloured pattern that changes with x and y, so the PNG has real pixel data to cut through
    // at half its length.
    QImage noise(200, 150, QImage::Format_RGB888);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixelColor(x, y, QColor((x * 37 + y * 11) % 256, (x * y) % 256, (x + 3 * y) % 256));
    const QByteArray png = Encode(noise, "PNG");
    // Text, an empty file and files cut short must be Undecodable, including only the first 300
    // bytes of the sample JPEG. The two bombs merely claim huge sizes in their headers and must be
    // refused as TooLarge from that claim. The 2^30-wide PNG is expected as Undecodable rather
    // than TooLarge, so that refusal comes from the decoder, not from the size check.
    const struct { const char* name; QByteArray bytes; DecodeStatus status; } cases[] = {
        {"text.jpg", "these are not the pixels you are looking for", DecodeStatus::Undecodable},
        {"empty.png", "", DecodeStatus::Undecodable},
        {"cut.jpg", jpeg.left(jpeg.size() * 6 / 10), DecodeStatus::Undecodable},
        {"cut-headers.jpg", jpeg.left(300), DecodeStatus::Undecodable},
        {"cut.png", png.left(png.size() / 2), DecodeStatus::Undecodable},
        {"bomb.jpg", JpegClaiming(60000, 60000), DecodeStatus::TooLarge},
        {"bomb.png", PngClaiming(200000, 200000), DecodeStatus::TooLarge},
        {"wide.png", PngClaiming(1u << 30, 2), DecodeStatus::Undecodable}, // the decoder's own limit
        {"whole.jpg", jpeg, DecodeStatus::Ok},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QLatin1String(c.name));
        // An empty byte array still counts as written, so the empty-file case is allowed through
        // this check.
        ASSERT_TRUE(WriteBytes(path, c.bytes) || c.bytes.isEmpty());
        EXPECT_EQ(DecodePhotograph(path).status, c.status) << c.name;
    }
    // Paths with nothing to read are Unreadable rather than Undecodable: a missing file, a
    // directory, an empty path and a sample-style name that the test expects to match no sample.
    EXPECT_EQ(DecodePhotograph(dir.filePath("missing.jpg")).status, DecodeStatus::Unreadable);
    EXPECT_EQ(DecodePhotograph(dir.path()).status, DecodeStatus::Unreadable);
    EXPECT_EQ(DecodePhotograph(QString()).status, DecodeStatus::Unreadable);
    EXPECT_EQ(DecodePhotograph("Image 3 L").status, DecodeStatus::Unreadable);
}

TEST(ImageLoading, OrientationTagStandsThePhotographUpright)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("phone.jpg");
    // Orientation 6 on a 40 x 20 picture must come back 20 wide and 40 tall.
    ASSERT_TRUE(WriteBytes(path, JpegWithOrientation(TwoColour(40, 20), 6)));
    const DecodedPhotograph d = DecodePhotograph(path);
    ASSERT_EQ(d.status, DecodeStatus::Ok);
    ASSERT_EQ(d.picture.size(), QSize(20, 40));
    // Turned clockwise: the red left half is now on top.
    EXPECT_GT(d.picture.pixelColor(10, 5).red(), 150);
    // The bottom half must be blue; the 150 threshold leaves room for JPEG loss in both colours.
    EXPECT_GT(d.picture.pixelColor(10, 35).blue(), 150);
}

TEST(ImageLoading, RotationTurnsClockwiseAndComesBack)
{
    const QImage img = TwoColour(6, 4);
    // A clockwise quarter turn maps (x, y) to (h-1-y, x), so on the 6 x 4 picture (0, 0) lands at
    // (3, 0); a 270-degree turn sends it to (0, 5) instead.
    const QImage right = RotatePicture(img, 90);
    ASSERT_EQ(right.size(), QSize(4, 6));
    EXPECT_EQ(right.format(), QImage::Format_RGB888);
    EXPECT_EQ(right.pixelColor(3, 0), img.pixelColor(0, 0)); // top-left goes to top-right
    EXPECT_EQ(RotatePicture(img, 270).pixelColor(0, 5), img.pixelColor(0, 0)); // ... or bottom-left
    // Four turns either way, and a 90 followed by a 270, must reproduce the picture pixel for
    // pixel.
    for (int angle : {90, 270}) {
        QImage turned = img;
        for (int k = 0; k < 4; ++k)
            turned = RotatePicture(turned, angle);
        EXPECT_EQ(turned, img) << angle;
    }
    EXPECT_EQ(RotatePicture(RotatePicture(img, 90), 270), img);
    // An angle that is not a quarter turn leaves the picture unchanged.
    EXPECT_EQ(RotatePicture(img, 45), img);
    // NormalisedAngle folds multiples of 90 into 0..270: -90 becomes 270, 450 becomes 90, -270
    // becomes 90 and -360 becomes 0.
    const int angles[][2] = {{0, 0}, {90, 90}, {-90, 270}, {-360, 0}, {450, 90}, {-270, 90}};
    for (const auto& a : angles)
        EXPECT_EQ(NormalisedAngle(a[0]), a[1]) << a[0];
}

TEST(ImageLoading, SampleDatesFollowTheLocaleAndFallBackToNow)
{
    // The sample date texts are read with the locale's own format, so under German they become
    // these exact times.
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(PhotographDate("Image 1 L", german), QDateTime(QDate(2012, 1, 17), QTime(12, 34, 33)));
    EXPECT_EQ(PhotographDate("Image 2 R", german), QDateTime(QDate(2013, 8, 27), QTime(16, 47, 11)));
    // Month first, "/" between the fields: the texts do not parse, so the time of loading.
    for (const QLocale& other : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::Swedish, QLocale::Sweden)}) {
        // With no parsable text the date is the moment of loading, so it must lie between two
        // clock readings taken around the call.
        const QDateTime before = QDateTime::currentDateTime();
        const QDateTime dt = PhotographDate("Image 1 L", other);
        EXPECT_GE(dt, before) << other.name().toStdString();
        EXPECT_LE(dt, QDateTime::currentDateTime());
    }
    // ParseLocaleDateTime accepts the locale's long and short forms, reading the two-digit year 12
    // as 2012, and returns a null QDateTime for an impossible day, an hour of 25 or a text with no
    // time.
    const struct { const char* text; QLocale locale; QDateTime expected; } cases[] = {
        {"17.01.2012 12:34:33", german, QDateTime(QDate(2012, 1, 17), QTime(12, 34, 33))},
        {"17.01.12 12:34", german, QDateTime(QDate(2012, 1, 17), QTime(12, 34))},
        {"1/17/2012 12:34:33", QLocale(QLocale::English, QLocale::UnitedStates), QDateTime(QDate(2012, 1, 17), QTime(12, 34, 33))},
        {"31.02.2012 10:00:00", german, QDateTime()},
        {"17.01.2012 25:00:00", german, QDateTime()},
        {"17.01", german, QDateTime()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseLocaleDateTime(QLatin1String(c.text), c.locale), c.expected) << c.text;
}

TEST(ImageLoading, FileDateIsTheLastWriteTime)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.png");
    ASSERT_TRUE(TwoColour(8, 8).save(path));
    const QDateTime when(QDate(2021, 6, 5), QTime(7, 8, 9));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The modification time is set through the open file, and PhotographDate of a real path must
    // return exactly that time.
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    f.close();
    EXPECT_EQ(PhotographDate(path, QLocale(QLocale::German)), when);
    const QLocale german(QLocale::German, QLocale::Germany);
    // The information text joins width x height with the locale's short date and a time to the
    // second: 5 June 2021 at 07:08:09 reads 05.06.21 07:08:09 in German.
    EXPECT_EQ(ImageInfoText(QSize(938, 764), when, german), "938 x 764 05.06.21 07:08:09");
}

TEST(ImageLoading, FileFiltersInQtForm)
{
    // Filters are in the file dialog's "name (patterns)" form: the first gathers every pattern,
    // and each later one names a single format.
    const QStringList f = PictureFileFilters();
    ASSERT_EQ(f.size(), 7);
    // Each pattern once, under a name instead of the patterns again; phone and web formats too.
    EXPECT_EQ(f[0], "All pictures (*.png *.gif *.jpg *.jpeg *.bmp *.tif *.tiff *.heic *.heif *.webp)");
    EXPECT_EQ(f[5], "HEIC/HEIF (*.heic *.heif)");
    EXPECT_EQ(f[6], "WebP (*.webp)");
    EXPECT_EQ(f[1], "Portable Network Graphics (*.png)");
    EXPECT_EQ(f[2], "JPEG (*.jpg *.jpeg)");
    EXPECT_EQ(f[4], "TIFF (*.tif *.tiff)");
}

namespace {

// A small photograph-like JPEG: enough detail for several kilobytes of scan data.
QByteArray DetailedJpeg(bool progressive)
{
    // Colours vary with x and y in three different ways, so the encoded file carries detail
    // throughout its scan data.
    QImage img(120, 90, QImage::Format_RGB888);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixelColor(x, y, QColor((x * 37 + y * 11) % 256, (x * y) % 256, (x + 3 * y) % 256));
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    // A writer is used instead of Encode because only QImageWriter can ask for progressive scans.
    QImageWriter w(&b, "jpeg");
    w.setQuality(90);
    w.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(w.write(img));
    return bytes;
}

// Decodes from an in-memory buffer through the QIODevice overload, so cut and extended files need
// no temporary files.
DecodeStatus DecodeBytes(const QByteArray& bytes)
{
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    return DecodePhotograph(b).status;
}

} // namespace

// Phones and editors append a second preview or maker data after the end marker; random
// trailers (some holding the bytes FF DA or FF D8), one ending in FF DA and a whole second
// JPEG must all decode, to the same picture as the file without them.
TEST(ImageLoading, BytesAfterTheEndMarkerAreNoDamage)
{
    // Each case runs for a baseline and a progressive JPEG; the undamaged file, decoded from a
    // buffer, is the reference picture.
    for (bool progressive : {false, true}) {
        const QByteArray jpeg = DetailedJpeg(progressive);
        ASSERT_TRUE(jpeg.endsWith("\xFF\xD9"));
        QBuffer plainDevice;
        plainDevice.setData(jpeg);
        plainDevice.open(QIODevice::ReadOnly);
        const DecodedPhotograph plain = DecodePhotograph(plainDevice);
        ASSERT_EQ(plain.status, DecodeStatus::Ok);

        // Fixed trailers: a lone start-of-scan marker, an end marker followed by one, a marker
        // pair with a length field, a complete second copy of the file and a single FF byte.
        std::vector<QByteArray> trailers = {QByteArray::fromHex("FFDA"), QByteArray::fromHex("FFD9FFDA"),
                                            QByteArray::fromHex("FFD8FFDA000C"), jpeg, QByteArray(1, '\xFF')};
        // Seed 17 keeps the random trailers the same on every run; each is 1 to 4000 bytes, about
        // one byte in four is FF and the rest random, and the last two bytes alternate between FF
        // DA and FF D8.
        std::mt19937 rng(17);
        for (int i = 0; i < 12; ++i) {
            QByteArray t(int(rng() % 4000) + 1, '\0');
            for (char& c : t)
                c = char(rng() % 4 == 0 ? 0xFF : rng() & 0xFF); // many FF pairs
            t += QByteArray::fromHex(i % 2 ? "FFDA" : "FFD8");
            trailers.push_back(t);
        }
        for (const QByteArray& t : trailers) {
            QBuffer b;
            b.setData(jpeg + t);
            b.open(QIODevice::ReadOnly);
            const DecodedPhotograph d = DecodePhotograph(b);
            // The first 16 trailer bytes in hex identify the failing case.
            ASSERT_EQ(d.status, DecodeStatus::Ok) << progressive << " " << t.left(16).toHex().toStdString();
            // Appended bytes must not change a single pixel of the decoded picture.
            EXPECT_EQ(d.picture, plain.picture);
        }
    }
}

// A file cut anywhere before its end marker stays refused: inside a segment, inside the scan
// data, between the scans of a progressive file, or just before the last two bytes.
TEST(ImageLoading, JpegsCutShortAreRefused)
{
    for (bool progressive : {false, true}) {
        const QByteArray jpeg = DetailedJpeg(progressive);
        // Cuts at 2 and 20 bytes fall in the headers, size - 2 drops exactly the end marker and
        // size - 1 leaves half of it; the percentages 10, 17, ... 94 add 13 cuts through the body.
        std::vector<qsizetype> cuts = {2, 20, jpeg.size() - 2, jpeg.size() - 1};
        for (int percent = 10; percent < 100; percent += 7)
            cuts.push_back(jpeg.size() * percent / 100);
        // Right before each later start of scan: whole scans, but not all of them.
        for (qsizetype at = jpeg.indexOf("\xFF\xDA", 2); at >= 0; at = jpeg.indexOf("\xFF\xDA", at + 2))
            cuts.push_back(at);
        // Every cut must be Undecodable, even when the bytes up to a whole scan are present.
        for (qsizetype cut : cuts)
            EXPECT_EQ(DecodeBytes(jpeg.left(cut)), DecodeStatus::Undecodable) << progressive << " cut at " << cut;
        // The whole file still decodes, so the refusals come from the cuts and not from the file
        // itself.
        EXPECT_EQ(DecodeBytes(jpeg), DecodeStatus::Ok);
    }
}
