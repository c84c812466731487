#pragma once
// Loading the photographs of the first page, without any widget: decoding a source name into a
// 24-bit picture, its date, turning it by 90 degrees, the information line.
//
// A source name is one of the four sample names ("Image 1 L", "Image 1 R", "Image 2 L",
// "Image 2 R", compiled in as resources) or the path of a picture file.
//
// Decoding contract:
//   - The orientation tag of a photograph is applied, so a phone picture stands upright.
//   - The result is always QImage::Format_RGB888 (24 bits per pixel, alpha dropped), in sRGB:
//     16-bit PNG and TIFF, grey pictures, CMYK JPEGs and pictures with an embedded colour
//     profile are converted (ToEightBitSrgb) before anything measures their colours.
//   - JPEG, PNG, BMP, GIF, TIFF and WebP are read through Qt's image plugins, HEIC/HEIF
//     through libheif (HeifDecoder.h); the Exif capture date of both is found by
//     PhotographDate.
//   - The claimed size is checked before any pixel is decoded: a longer side above
//     MaximumImageSide (6040) gives TooLarge without decoding, so a file that claims huge
//     dimensions never allocates more than the decoder's allocation limit (AllocationLimitMb).
//   - A missing or unreadable file gives Unreadable; a file that is no picture, a damaged
//     picture and a JPEG cut short (JpegHasCompleteScan) give Undecodable. Bytes after a JPEG's
//     end marker (a second preview, maker data that phones and editors append) are no damage.
#include <QDateTime>
#include <QIODevice>
#include <QImage>
#include <QLocale>
#include <QSize>
#include <QString>
#include <QStringList>

namespace varnel {

inline constexpr int MaximumImageSide = 6040;
// Enough for a MaximumImageSide x MaximumImageSide picture at 32 bits per pixel, with room.
inline constexpr int AllocationLimitMb = 160;

struct SamplePicture {
    const char* sourceName; // "Image 1 L"
    const char* resource;   // ":/samples/Image1L.jpg"
    int width, height;
    const char* dateText;   // "17.01.2012 12:34:33", day.month.year
};

// The four sample pictures, in the order 1 L, 1 R, 2 L, 2 R.
const SamplePicture* SamplePictures();
inline constexpr int SamplePictureCount = 4;
// The sample with this source name, or null.
const SamplePicture* FindSample(const QString& sourceName);

enum class DecodeStatus { Ok, Unreadable, Undecodable, TooLarge };

struct DecodedPhotograph {
    DecodeStatus status = DecodeStatus::Undecodable;
    QImage picture;   // RGB888 when status is Ok
    QSize claimedSize; // size the file claims (after the orientation tag), when known
};

// Any decoded picture as 8-bit sRGB, Format_RGB888: a picture with a colour space other than
// sRGB (an embedded ICC profile, a described gamma) is converted with QColorSpace first, at its
// own depth; 16-bit, grey, indexed and CMYK-decoded pictures end in the same 24 bits. The
// result carries no colour space of its own. Null for a null picture or when memory runs out.
QImage ToEightBitSrgb(QImage image);

// Why a picture file was refused, naming it, in words for the user (translated): missing, not
// readable for this user, a folder, or no picture the program reads / damaged. For Ok and
// TooLarge (which the first page answers with its own question) an empty text.
QString LoadRefusalText(const QString& sourceName, DecodeStatus status);

// Decodes a sample name or a picture file.
DecodedPhotograph DecodePhotograph(const QString& sourceName);
// Decodes the picture data of an open, seekable device, from its start.
DecodedPhotograph DecodePhotograph(QIODevice& device);

// True when JPEG data, read from the device's start, is complete: its segments follow one
// another by their lengths, and its last scan runs to the end-of-image marker. Whatever follows
// that marker is not looked at. Data cut inside a segment or a scan, or without any scan, is not.
bool JpegHasCompleteScan(QIODevice& device);

// The photograph's date: for a file that can be opened for reading, the camera's capture date
// from its Exif data (ExifCaptureDate) when it carries one, else the file's last-write time;
// otherwise, for a sample name, its date text parsed with `locale` (the current time when the
// text does not parse there); otherwise the current time.
QDateTime PhotographDate(const QString& sourceName, const QLocale& locale = QLocale::system());

// Parses a date-time text the way the user's locale writes short dates: the order of day,
// month and year and the date separator come from the locale's short date format, the time is
// hours:minutes[:seconds]. Invalid QDateTime when the text does not fit.
QDateTime ParseLocaleDateTime(const QString& text, const QLocale& locale);

// Date-time text in the locale's short date format and the time with seconds.
QString DateTimeText(const QDateTime& dt, const QLocale& locale = QLocale::system());

// The information line of a photograph: width, " x ", height, a blank and the date-time text.
QString ImageInfoText(QSize size, const QDateTime& dt, const QLocale& locale = QLocale::system());

// Turns a picture clockwise by 90 or 270 degrees (any other angle returns it unchanged),
// keeping 24 bits per pixel.
QImage RotatePicture(const QImage& picture, int degrees);

// An accumulated angle normalised into 0..359 degrees.
int NormalisedAngle(int degrees);

// The open-picture dialog's filters, as Qt writes them ("Description (*.a *.b)"), first the
// one for every supported kind of picture.
QStringList PictureFileFilters();

} // namespace varnel
