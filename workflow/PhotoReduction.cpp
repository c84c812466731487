/*
 * Makes a reduced JPEG copy of a photograph in the temporary folder. DecodeWhole checks the
 * claimed size and decodes the upright picture, and AreaReduced shrinks it by area averaging to
 * ReducedSize. ReducePhotograph converts, encodes and dates it with a built Exif segment, then
 * writes it to a fresh file without following links. Each failure leaves the path empty and sets a
 * translated error.
 */
#include "workflow/PhotoReduction.h"

#include "platform/core/Translate.h"
#include "platform/core/UniqueTempFileName.h"
#include "workflow/HeifDecoder.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace varnel {
namespace {

// The decoders' allocation limit while a reduction decodes the whole photograph: a
// MaximumReduciblePixels picture at 32 bits per pixel, with room.
constexpr int ReductionAllocationLimitMb = 1024;

// Raises Qt's process-wide allocation limit for the reduction and sets it back afterwards.
// Reductions are asked for one at a time by a person; the lock keeps two of them (tests) apart.
class RaisedAllocationLimit {
public:
    // The lock is taken in the member initialiser, before the limit is raised. Members are
    // destroyed after the destructor body, so the limit is set to AllocationLimitMb before the
    // lock is released.
    RaisedAllocationLimit() : m_lock(mutex()) { QImageReader::setAllocationLimit(ReductionAllocationLimitMb); }
    ~RaisedAllocationLimit() { QImageReader::setAllocationLimit(AllocationLimitMb); }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    std::lock_guard<std::mutex> m_lock;
};

// A view of a picture's pixels for OpenCV, for the formats the decoders give; other formats
// are converted to RGB32 first.
cv::Mat PixelsOf(QImage& image)
{
    int type = -1;
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        type = CV_8UC4;
        break;
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
        type = CV_16UC4;
        break;
    case QImage::Format_RGB888:
        type = CV_8UC3;
        break;
    case QImage::Format_Grayscale8:
        type = CV_8UC1;
        break;
    case QImage::Format_Grayscale16:
        type = CV_16UC1;
        break;
    default: {
        const QColorSpace space = image.colorSpace();
        // image is taken by reference, so the caller sees the converted RGB32 copy. The colour
        // space is carried over explicitly.
        image = image.convertToFormat(QImage::Format_RGB32);
        image.setColorSpace(space);
        type = CV_8UC4;
        break;
    }
    }
    if (image.isNull())
        return {};
    // The matrix wraps the image's own buffer with its row stride and copies nothing. The
    // non-const bits() first detaches a shared image.
    return cv::Mat(image.height(), image.width(), type, image.bits(), size_t(image.bytesPerLine()));
}

// Area-averaged reduction of any decoded picture, keeping its format and colour space.
QImage AreaReduced(QImage image, QSize to)
{
    cv::Mat from = PixelsOf(image);
    if (from.empty())
        return {};
    // This is created after PixelsOf because its conversion may have changed the format, so the
    // target matches the source type.
    QImage out(to, image.format());
    if (out.isNull())
        return {};
    cv::Mat into(out.height(), out.width(), from.type(), out.bits(), size_t(out.bytesPerLine()));
    // into already has the requested size and type, so resize writes straight into out's pixels
    // instead of allocating a new matrix.
    cv::resize(from, into, into.size(), 0, 0, cv::INTER_AREA);
    out.setColorSpace(image.colorSpace());
    return out;
}

QString Named(const QString& source)
{
    return QFileInfo(source).fileName();
}

// Decodes the whole photograph upright; its claimed size is checked first.
QImage DecodeWhole(const QString& source, QString& error)
{
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        error = _("The photograph \"%1\" cannot be opened.").arg(Named(source));
        return {};
    }
    const QString tooLarge = _("The photograph \"%1\" is too large to be reduced.").arg(Named(source));
    const QString damaged = _("The photograph \"%1\" could not be decoded; it may be damaged.").arg(Named(source));
    // HEIF data is read whole and its size checked before decoding, and this branch does not raise
    // Qt's allocation limit. A failed decode sets the error but still returns whatever picture
    // came back.
    if (LooksLikeHeif(file.peek(64))) {
        const QByteArray data = file.readAll();
        if (!CanReduce(HeifSize(data))) {
            error = tooLarge;
            return {};
        }
        HeifPicture h = DecodeHeif(data, 0);
        if (h.status != HeifStatus::Ok)
            error = damaged;
        return h.picture;
    }
    RaisedAllocationLimit raised;
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    if (!reader.canRead()) {
        error = damaged;
        return {};
    }
    QSize claimed = reader.size();
    // With automatic transformation, a 90-degree rotation swaps the sides, so the check sees the
    // upright size.
    if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        claimed.transpose();
    if (!CanReduce(claimed)) {
        error = tooLarge;
        return {};
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        error = damaged;
        return {};
    }
    return image;
}

// Opens a file that UniqueTempFileName created, without following a link put in its place.
bool OpenCreated(QFile& file, const QString& path)
{
    // Without O_CREAT the file must already exist. O_NOFOLLOW makes a link at the name fail the
    // open instead of redirecting the write.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

void AppendBig16(QByteArray& b, int v)
{
    b += char((v >> 8) & 0xFF);
    b += char(v & 0xFF);
}
void AppendBig32(QByteArray& b, quint32 v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b += char((v >> shift) & 0xFF);
}
void AppendEntry(QByteArray& b, int tag, int type, quint32 count, quint32 valueOrOffset, bool shortValue = false)
{
    AppendBig16(b, tag);
    AppendBig16(b, type);
    AppendBig32(b, count);
    // A short value sits left-justified in the four-byte value field, padded with two zero bytes,
    // which is how TIFF stores values shorter than four bytes.
    if (shortValue) {
        AppendBig16(b, int(valueOrOffset));
        AppendBig16(b, 0);
    } else {
        AppendBig32(b, valueOrOffset);
    }
}

} // namespace

QSize ReducedSize(QSize original)
{
    const int longer = std::max(original.width(), original.height());
    if (original.isEmpty() || longer <= MaximumImageSide)
        return original;
    const int shorter = std::min(original.width(), original.height());
    // The shorter side keeps the aspect ratio, rounded half up and at least 1, and the longer side
    // becomes MaximumImageSide. For example, 4000 x 3000 becomes MaximumImageSide x 0.75 *
    // MaximumImageSide, rounded.
    const int reducedShorter = std::max(1, int(std::floor(double(shorter) * MaximumImageSide / longer + 0.5)));
    return original.width() >= original.height() ? QSize(MaximumImageSide, reducedShorter)
                                                  : QSize(reducedShorter, MaximumImageSide);
}

bool CanReduce(QSize claimed)
{
    // Both the longer side and the pixel count are bounded. The product is taken in 64 bits, so
    // huge claimed sizes cannot overflow.
    return claimed.isValid() && !claimed.isEmpty() && std::max(claimed.width(), claimed.height()) <= MaximumReducibleSide
        && qint64(claimed.width()) * claimed.height() <= MaximumReduciblePixels;
}

QByteArray ExifSegmentWithDate(const QDateTime& date)
{
    // The date is padded or cut to exactly 19 characters so that the fixed offsets below stay
    // right.
    QByteArray text = date.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLatin1().leftJustified(19, ' ', true);
    text += '\0'; // 20 bytes with the terminating NUL
    // Big-endian TIFF: header (8), first directory of 3 entries at 8 (42 bytes), its date at 50,
    // the Exif directory of one entry at 70 (18 bytes), its date at 88; 108 bytes in all.
    QByteArray tiff = QByteArray::fromHex("4D4D002A00000008");
    AppendBig16(tiff, 3);
    AppendEntry(tiff, 0x0112, 3, 1, 1, true); // Orientation: upright
    AppendEntry(tiff, 0x0132, 2, 20, 50);     // DateTime
    AppendEntry(tiff, 0x8769, 4, 1, 70);      // the Exif directory
    AppendBig32(tiff, 0);
    tiff += text;
    AppendBig16(tiff, 1);
    AppendEntry(tiff, 0x9003, 2, 20, 88);     // DateTimeOriginal
    AppendBig32(tiff, 0);
    tiff += text;
    QByteArray segment = QByteArray::fromHex("FFE1");
    // The length counts its own two bytes, the six-byte identifier and the TIFF data, but not the
    // marker: 2 + 6 + 108 = 116.
    AppendBig16(segment, int(2 + 6 + tiff.size()));
    segment += QByteArray("Exif\0\0", 6);
    segment += tiff;
    return segment;
}

QByteArray InsertExifSegment(const QByteArray& jpeg, const QByteArray& segment)
{
    if (jpeg.size() < 4 || uchar(jpeg[0]) != 0xFF || uchar(jpeg[1]) != 0xD8)
        return jpeg;
    qsizetype at = 2;
    // When a segment with marker FF E0 directly follows the start, the Exif segment goes behind
    // it. Its length includes its own two bytes, so length 16 puts the insert at 20. A length
    // running past the data keeps the insert at 2.
    if (jpeg.size() >= 6 && uchar(jpeg[2]) == 0xFF && uchar(jpeg[3]) == 0xE0) {
        const qsizetype length = (qsizetype(uchar(jpeg[4])) << 8) | uchar(jpeg[5]);
        if (4 + length <= jpeg.size())
            at = 2 + 2 + length;
    }
    return jpeg.left(at) + segment + jpeg.mid(at);
}

ReducedPhotograph ReducePhotograph(const QString& source)
{
    ReducedPhotograph r;
    // Anything FindSample recognises, and anything that is not a regular file, is refused with the
    // cannot-be-opened message.
    if (FindSample(source) || !QFileInfo(source).isFile()) {
        r.error = _("The photograph \"%1\" cannot be opened.").arg(Named(source));
        return r;
    }
    QImage whole = DecodeWhole(source, r.error);
    if (whole.isNull()) {
        if (r.error.isEmpty())
            r.error = _("There is not enough memory to reduce the photograph \"%1\".").arg(Named(source));
        return r;
    }
    const QSize to = ReducedSize(whole.size());
    QImage reduced = ToEightBitSrgb(to == whole.size() ? whole : AreaReduced(std::move(whole), to));
    if (reduced.isNull()) {
        r.error = _("There is not enough memory to reduce the photograph \"%1\".").arg(Named(source));
        return r;
    }
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(ReducedJpegQuality);
        if (!writer.write(reduced)) {
            r.error = _("The reduced copy of \"%1\" could not be written.").arg(Named(source));
            return r;
        }
    }
    jpeg = InsertExifSegment(jpeg, ExifSegmentWithDate(PhotographDate(source)));

    QString stem = QFileInfo(source).completeBaseName();
    stem.truncate(80);
    const QString path = UniqueTempFileName(stem + QStringLiteral("-reduced"), QStringLiteral(".jpg"));
    QFile out;
    if (path.isEmpty() || !OpenCreated(out, path) || out.write(jpeg) != jpeg.size() || !out.flush()) {
        if (!path.isEmpty())
            QFile::remove(path);
        r.error = _("The reduced copy of \"%1\" could not be written into the temporary folder.").arg(Named(source));
        return r;
    }
    const QDateTime written = QFileInfo(source).lastModified();
    if (written.isValid())
        out.setFileTime(written, QFileDevice::FileModificationTime);
    out.close();
    r.path = path;
    r.size = reduced.size();
    return r;
}

} // namespace varnel
