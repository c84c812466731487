// Fuzz target: a photograph file through the first page's decoding and its checks.
#include "FuzzTargets.h"

#include "workflow/ImageLoading.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <algorithm>

namespace varnel::fuzz {

namespace {

// Pictures within the size limit but above this many pixels are passed over: they take the
// same decoding paths as small ones, only each run would take a second instead of a millisecond.
constexpr qint64 LargestDecoded = 1 << 20;

bool WithinLimitButLarge(QBuffer& buffer)
{
    QImageReader probe(&buffer);
    const QSize s = probe.size();
    buffer.seek(0);
    return s.isValid() && std::max(s.width(), s.height()) <= MaximumImageSide
           && qint64(s.width()) * s.height() > LargestDecoded;
}

} // namespace

int Photograph(const std::uint8_t* data, std::size_t size)
{
    Setup();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader::setAllocationLimit(AllocationLimitMb);
    if (WithinLimitButLarge(buffer))
        return 0;

    const DecodedPhotograph d = DecodePhotograph(buffer);
    switch (d.status) {
    case DecodeStatus::Ok: {
        Check(!d.picture.isNull() && d.picture.format() == QImage::Format_RGB888, "a decoded photograph has 24 bits");
        Check(std::max(d.picture.width(), d.picture.height()) <= MaximumImageSide, "a decoded photograph is within the limit");
        Check(d.claimedSize == d.picture.size(), "the size reported is the picture's");
        const QImage right = RotatePicture(d.picture, 90);
        Check(right.size() == d.picture.size().transposed(), "a turn swaps the sides");
        Check(RotatePicture(right, 270) == d.picture, "a turn back restores the picture");
        break;
    }
    case DecodeStatus::TooLarge:
        Check(d.picture.isNull(), "an oversized photograph is not kept");
        Check(std::max(d.claimedSize.width(), d.claimedSize.height()) > MaximumImageSide, "oversized means above the limit");
        break;
    case DecodeStatus::Undecodable:
    case DecodeStatus::Unreadable:
        Check(d.picture.isNull(), "a refused photograph gives no picture");
        break;
    }

    // Whatever follows a complete JPEG is a trailer: appending more never makes it incomplete.
    if (JpegHasCompleteScan(buffer)) {
        QBuffer longer;
        longer.setData(bytes + QByteArray::fromHex("FFDA000CFFD8"));
        longer.open(QIODevice::ReadOnly);
        Check(JpegHasCompleteScan(longer), "bytes after a complete JPEG change nothing");
    }
    return 0;
}

void WarmUpPhotographs()
{
    for (const char* format : {"PNG", "JPG", "BMP", "GIF", "TIFF"}) {
        QImage img(8, 6, QImage::Format_RGB888);
        img.fill(Qt::gray);
        QByteArray bytes;
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        img.save(&b, format);
        Photograph(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    }
}

} // namespace varnel::fuzz
