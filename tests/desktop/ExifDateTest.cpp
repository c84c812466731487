// The photograph's date from the camera's Exif record: both byte orders, the order of
// preference, dates cameras write when their clock was never set, damaged and hostile data, and
// files whose Exif date and file time disagree (photographs copied from a phone).
#include "ExifFixtures.h"

#include "workflow/ExifDate.h"
#include "workflow/ImageLoading.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace varnel;
using namespace desktoptest;

namespace {

QDateTime At(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

QDateTime FromJpeg(const QByteArray& bytes)
{
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    return ExifCaptureDate(b);
}

struct DateCase {
    const char* name;
    bool little;
    const char* dateTime;  // IFD0 DateTime, null = absent
    const char* original;  // Exif DateTimeOriginal, null = absent
    QDateTime expected;    // invalid = no date
};

class ExifDates : public ::testing::TestWithParam<DateCase> {};

TEST_P(ExifDates, FromJpegApp1)
{
    const DateCase& c = GetParam();
    EXPECT_EQ(FromJpeg(JpegWithExif(ExifTiff(c.little, c.dateTime, c.original))), c.expected);
    EXPECT_EQ(ExifDateFromTiff(ExifTiff(c.little, c.dateTime, c.original)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExifDates,
    ::testing::Values(
        DateCase{"OriginalWinsLittle", true, "2021:03:04 05:06:07", "2019:08:17 14:22:09", At(2019, 8, 17, 14, 22, 9)},
        DateCase{"OriginalWinsBig", false, "2021:03:04 05:06:07", "2019:08:17 14:22:09", At(2019, 8, 17, 14, 22, 9)},
        DateCase{"DateTimeAloneLittle", true, "2021:03:04 05:06:07", nullptr, At(2021, 3, 4, 5, 6, 7)},
        DateCase{"DateTimeAloneBig", false, "2021:03:04 05:06:07", nullptr, At(2021, 3, 4, 5, 6, 7)},
        DateCase{"OriginalAloneBig", false, nullptr, "2018:12:31 23:59:59", At(2018, 12, 31, 23, 59, 59)},
        // A camera whose clock was never set writes zeros or blanks: the other tag, else nothing.
        DateCase{"ZeroOriginalFallsBack", true, "2021:03:04 05:06:07", "0000:00:00 00:00:00", At(2021, 3, 4, 5, 6, 7)},
        DateCase{"BlankOriginalFallsBack", false, "2021:03:04 05:06:07", "    :  :     :  :  ", At(2021, 3, 4, 5, 6, 7)},
        DateCase{"BothZero", true, "0000:00:00 00:00:00", "0000:00:00 00:00:00", QDateTime()},
        DateCase{"ImpossibleDate", true, "2021:02:30 05:06:07", nullptr, QDateTime()},
        DateCase{"NoDates", false, nullptr, nullptr, QDateTime()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExifDate, ParsesOnlyTheCameraForm)
{
    const struct { const char* text; QDateTime expected; } cases[] = {
        {"2019:08:17 14:22:09", At(2019, 8, 17, 14, 22, 9)},
        {"2019:08:17 14:22:09  ", At(2019, 8, 17, 14, 22, 9)},
        {"2019-08-17 14:22:09", QDateTime()},
        {"2019:08:17 24:00:00", QDateTime()},
        {"2019:8:17 14:22:09", QDateTime()},
        {"2019:+8:17 14:22:09", QDateTime()},
        {"", QDateTime()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseExifDateTime(c.text), c.expected) << c.text;
}

// Offsets and counts that point outside the data give no date (and, under the sanitizers, no
// read outside it).
TEST(ExifDate, HostileOffsetsAndCountsGiveNoDate)
{
    for (bool little : {true, false}) {
        const TiffBuilder t(little);
        const TiffEntry far{0x0132, 2, 20, 0xFFFFFFF0u, {}};
        const TiffEntry huge{0x0132, 2, 0xFFFFFFFFu, 0xFFFFFFFFu, {}};
        const TiffEntry shortCount{0x0132, 2, 3, 0x32303139u, {}};
        const TiffEntry wrongType{0x0132, 3, 20, 0, QByteArray("2019:08:17 14:22:09") + '\0'};
        for (const TiffEntry& e : {far, huge, shortCount, wrongType})
            EXPECT_FALSE(ExifDateFromTiff(t.build({e}, {}, std::nullopt)).isValid()) << little << ' ' << e.count;
        // An Exif pointer past the end, or to the header, still leaves the first directory's date.
        for (std::int64_t pointer : {std::int64_t(0xFFFFFFFE), std::int64_t(1000), std::int64_t(0)})
            EXPECT_EQ(ExifDateFromTiff(t.build({DateEntry(0x0132, "2020:01:02 03:04:05")},
                                                {DateEntry(0x9003, "2019:08:17 14:22:09")}, pointer)),
                      At(2020, 1, 2, 3, 4, 5))
                << pointer;
    }
    // A directory that claims 65535 entries.
    QByteArray tiff = QByteArray::fromHex("49492A0008000000FFFF");
    EXPECT_FALSE(ExifDateFromTiff(tiff).isValid());
    // The first directory offset past the end, and a wrong magic number.
    EXPECT_FALSE(ExifDateFromTiff(QByteArray::fromHex("4D4D002AFFFFFFF0")).isValid());
    EXPECT_FALSE(ExifDateFromTiff(ExifTiff(true, "2021:03:04 05:06:07", nullptr).replace(2, 1, "+")).isValid());
}

// Every cut of a good Exif JPEG, and an APP1 segment claiming more bytes than the file has,
// reads no date from beyond the data.
TEST(ExifDate, TruncatedDataGivesNoDateBeyondIt)
{
    const QByteArray tiff = ExifTiff(false, "2021:03:04 05:06:07", "2019:08:17 14:22:09");
    const QByteArray jpeg = JpegWithExif(tiff);
    const qsizetype whole = App1(tiff).size() + 2;
    for (qsizetype n = 0; n < whole; ++n)
        EXPECT_FALSE(FromJpeg(jpeg.left(n)).isValid()) << n;
    EXPECT_EQ(FromJpeg(jpeg.left(whole)), At(2019, 8, 17, 14, 22, 9));
    for (qsizetype n = 0; n <= tiff.size(); ++n)
        ExifDateFromTiff(tiff.left(n)); // must not read past the cut
    QByteArray lying = jpeg.left(whole);
    lying[4] = char(0xFF); // the segment claims 65 kB
    EXPECT_FALSE(FromJpeg(lying).isValid());
}

// Other APP1 segments (XMP) before the Exif one are passed over; Exif after the first scan
// is not looked for.
TEST(ExifDate, FindsExifAmongOtherSegments)
{
    const QByteArray tiff = ExifTiff(true, nullptr, "2019:08:17 14:22:09");
    const QByteArray jpeg = JpegWithExif(tiff);
    const QByteArray xmpPayload = "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>";
    QByteArray xmp = QByteArray::fromHex("FFE1");
    xmp += char(0);
    xmp += char(xmpPayload.size() + 2);
    xmp += xmpPayload;
    EXPECT_EQ(FromJpeg(jpeg.left(2) + xmp + jpeg.mid(2)), At(2019, 8, 17, 14, 22, 9));
    const QByteArray plain = loadingtest::Encode(loadingtest::TwoColour(8, 8), "JPG", 90);
    EXPECT_FALSE(FromJpeg(plain).isValid());
    EXPECT_FALSE(FromJpeg(plain + App1(tiff)).isValid());
    // A TIFF file carries its directories itself.
    QBuffer b;
    b.setData(tiff);
    b.open(QIODevice::ReadOnly);
    EXPECT_EQ(ExifCaptureDate(b), At(2019, 8, 17, 14, 22, 9));
}

// Copied from a phone: the files carry the copy's time, the camera's record the real order.
TEST(ExifDate, PhotographDatePrefersTheCameraOverTheFileTime)
{
    QTemporaryDir dir;
    const QDateTime copied = At(2024, 5, 1, 10, 0, 0);
    const struct { const char* name; QByteArray bytes; QDateTime expected; } cases[] = {
        {"original.jpg", JpegWithExif(ExifTiff(true, "2021:03:04 05:06:07", "2019:08:17 14:22:09")), At(2019, 8, 17, 14, 22, 9)},
        {"edited.jpg", JpegWithExif(ExifTiff(false, "2021:03:04 05:06:07", nullptr)), At(2021, 3, 4, 5, 6, 7)},
        {"unset-clock.jpg", JpegWithExif(ExifTiff(true, "0000:00:00 00:00:00", nullptr)), copied},
        {"orientation-only.jpg", loadingtest::JpegWithOrientation(loadingtest::TwoColour(8, 6), 6), copied},
        {"plain.png", loadingtest::Encode(loadingtest::TwoColour(8, 6), "PNG"), copied},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(WriteWithFileTime(path, c.bytes, copied)) << c.name;
        EXPECT_EQ(PhotographDate(path), c.expected) << c.name;
        EXPECT_EQ(DecodePhotograph(path).status, DecodeStatus::Ok) << c.name;
    }
}

} // namespace
