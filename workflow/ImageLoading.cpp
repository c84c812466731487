#include "workflow/ImageLoading.h"

#include "platform/core/Translate.h"
#include "workflow/ExifDate.h"
#include "workflow/HeifDecoder.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>

#include <algorithm>
#include <cstring>

namespace varnel {

namespace {

// The names are marked for translation: the status bar shows them in the program's language.
const SamplePicture Samples[SamplePictureCount] = {
    {N_("Image 1 L"), ":/samples/Image1L.jpg", 938, 764, "17.01.2012 12:34:33"},
    {N_("Image 1 R"), ":/samples/Image1R.jpg", 1280, 1042, "03.04.2013 18:12:23"},
    {N_("Image 2 L"), ":/samples/Image2L.jpg", 2652, 1780, "30.03.2013 09:03:03"},
    {N_("Image 2 R"), ":/samples/Image2R.jpg", 2654, 1778, "27.08.2013 16:47:11"},
};

// Bytes of a device read in blocks, for walking a file of any length once.
class ByteReader {
public:
    explicit ByteReader(QIODevice& device) : m_device(device) {}
    // The next byte, or -1 at the end of the data.
    int next()
    {
        if (m_at == m_block.size()) {
            m_block = m_device.read(1 << 16);
            m_at = 0;
            if (m_block.isEmpty())
                return -1;
        }
        return static_cast<unsigned char>(m_block[m_at++]);
    }
    // Skips n bytes; false when the data ends first.
    bool skip(qint64 n)
    {
        for (; n > 0; --n)
            if (next() < 0)
                return false;
        return true;
    }
    // Passes over the bytes before the next 0xFF, which next() then returns; false when the
    // data ends first. Scan data is most of a file, so this looks for 0xFF a block at a time.
    bool toNextFF()
    {
        for (;;) {
            if (m_at == m_block.size()) {
                m_block = m_device.read(1 << 16);
                m_at = 0;
                if (m_block.isEmpty())
                    return false;
            }
            const char* begin = m_block.constData() + m_at;
            const void* ff = std::memchr(begin, 0xFF, std::size_t(m_block.size() - m_at));
            if (ff) {
                m_at += static_cast<const char*>(ff) - begin;
                return true;
            }
            m_at = m_block.size();
        }
    }

private:
    QIODevice& m_device;
    QByteArray m_block;
    qsizetype m_at = 0;
};

bool SwapsSides(QImageIOHandler::Transformations t)
{
    return t.testFlag(QImageIOHandler::TransformationRotate90);
}

// Largest HEIF file read into memory: phone photographs of 200 megapixels are far below it.
constexpr qint64 MaximumHeifBytes = qint64(256) << 20;

DecodedPhotograph DecodeHeifDevice(QIODevice& device, int maximumSide)
{
    DecodedPhotograph r;
    if (device.size() > MaximumHeifBytes || !device.seek(0))
        return r;
    const QByteArray data = device.readAll();
    HeifPicture h = DecodeHeif(data, maximumSide);
    r.claimedSize = h.claimedSize;
    switch (h.status) {
    case HeifStatus::Ok:
        r.status = DecodeStatus::Ok;
        r.picture = std::move(h.picture);
        break;
    case HeifStatus::TooLarge:
        r.status = DecodeStatus::TooLarge;
        break;
    case HeifStatus::Undecodable:
        r.status = DecodeStatus::Undecodable;
        break;
    }
    return r;
}

bool StartsLikeHeif(QIODevice& device)
{
    return device.seek(0) && LooksLikeHeif(device.peek(64));
}

} // namespace

QImage ToEightBitSrgb(QImage image)
{
    if (image.isNull())
        return image;
    const QColorSpace space = image.colorSpace();
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb)) {
        // The transform works on RGB formats; grey, indexed and CMYK-decoded pictures are made
        // RGB first, 16-bit ones keep their depth until the colours are converted.
        switch (image.format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_RGBX64:
        case QImage::Format_RGBA64:
            break;
        default:
            image = image.convertToFormat(image.depth() > 32 ? QImage::Format_RGBX64 : QImage::Format_RGB32);
            break;
        }
        image.convertToColorSpace(QColorSpace::SRgb);
    }
    QImage out = image.convertToFormat(QImage::Format_RGB888);
    if (!out.isNull())
        out.setColorSpace(QColorSpace());
    return out;
}

namespace {

} // namespace

const SamplePicture* SamplePictures()
{
    return Samples;
}

const SamplePicture* FindSample(const QString& sourceName)
{
    for (const SamplePicture& s : Samples)
        if (sourceName == QLatin1String(s.sourceName))
            return &s;
    return nullptr;
}

bool JpegHasCompleteScan(QIODevice& device)
{
    if (!device.seek(0))
        return false;
    ByteReader in(device);
    if (in.next() != 0xFF || in.next() != 0xD8)
        return false;
    bool scanned = false; // a start of scan has been passed
    int marker = -1;      // the marker in hand, when one was met inside scan data
    for (;;) {
        if (marker < 0) {
            // The next marker: 0xFF, fill bytes 0xFF, then its code. Stray bytes between
            // segments are passed over, as decoders do.
            int c = in.next();
            while (c >= 0 && c != 0xFF)
                c = in.next();
            while (c == 0xFF)
                c = in.next();
            if (c < 0)
                return false;
            marker = c;
        }
        const int m = marker;
        marker = -1;
        if (m == 0xD9)
            return scanned;              // the end of the image; anything after it is a trailer
        if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD7))
            continue;                    // no segment follows these
        const int hi = in.next(), lo = in.next();
        if (lo < 0)
            return false;
        const int length = (hi << 8) | lo;
        if (length < 2 || !in.skip(length - 2))
            return false;
        if (m != 0xDA)
            continue;
        // Entropy-coded data: 0xFF is followed by 0x00 (a data byte), a restart marker, more
        // fill, or the marker that ends the scan.
        for (;;) {
            if (!in.toNextFF())
                return false;            // cut short inside the scan
            int c = in.next();
            while (c == 0xFF)
                c = in.next();
            if (c < 0)
                return false;
            if (c == 0x00 || (c >= 0xD0 && c <= 0xD7))
                continue;
            scanned = true;
            marker = c;
            break;
        }
    }
}

QString LoadRefusalText(const QString& sourceName, DecodeStatus status)
{
    const QString name = QDir::toNativeSeparators(sourceName);
    switch (status) {
    case DecodeStatus::Unreadable: {
        const QFileInfo info(sourceName);
        if (sourceName.isEmpty() || !info.exists())
            return _("The file \"%1\" does not exist (any more). It may have been moved, renamed or deleted.").arg(name);
        if (info.isDir())
            return _("\"%1\" is a folder, not a photograph.").arg(name);
        return _("The file \"%1\" cannot be opened: you are not allowed to read it.").arg(name);
    }
    case DecodeStatus::Undecodable:
        return _("The file \"%1\" could not be read as a picture: it is no photograph in a format Varnel Home reads "
                 "(JPEG, PNG, HEIC, WebP, TIFF, BMP, GIF), or it is damaged or incomplete.")
            .arg(name);
    case DecodeStatus::Ok:
    case DecodeStatus::TooLarge:
        break;
    }
    return {};
}

DecodedPhotograph DecodePhotograph(const QString& sourceName)
{
    DecodedPhotograph r;
    const SamplePicture* sample = FindSample(sourceName);
    QFile file(sample ? QString::fromLatin1(sample->resource) : sourceName);
    if (sourceName.isEmpty() || (!sample && !QFileInfo(sourceName).isFile()) || !file.open(QIODevice::ReadOnly)) {
        r.status = DecodeStatus::Unreadable;
        return r;
    }
    return DecodePhotograph(file);
}

DecodedPhotograph DecodePhotograph(QIODevice& device)
{
    DecodedPhotograph r;
    if (!device.isOpen() || !device.isReadable() || !device.seek(0)) {
        r.status = DecodeStatus::Unreadable;
        return r;
    }
    if (StartsLikeHeif(device))
        return DecodeHeifDevice(device, MaximumImageSide);
    QImageReader reader(&device);
    reader.setAutoTransform(true);
    // Process-wide: no picture decoder of the program may allocate more than this. Set only
    // when it differs, so photographs decoded on two threads at once do not both write it.
    if (QImageReader::allocationLimit() != AllocationLimitMb)
        QImageReader::setAllocationLimit(AllocationLimitMb);
    if (!reader.canRead()) {
        r.status = DecodeStatus::Undecodable;
        return r;
    }
    // The size the file claims, checked before a single pixel is decoded.
    QSize claimed = reader.size();
    if (claimed.isValid()) {
        if (SwapsSides(reader.transformation()))
            claimed.transpose();
        r.claimedSize = claimed;
        if (std::max(claimed.width(), claimed.height()) > MaximumImageSide) {
            r.status = DecodeStatus::TooLarge;
            return r;
        }
    }
    const QByteArray format = reader.format();
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        r.status = DecodeStatus::Undecodable;
        return r;
    }
    if (std::max(image.width(), image.height()) > MaximumImageSide) {
        r.claimedSize = image.size();
        r.status = DecodeStatus::TooLarge;
        return r;
    }
    if (format == "jpeg" && !JpegHasCompleteScan(device)) {
        r.status = DecodeStatus::Undecodable;
        return r;
    }
    r.picture = ToEightBitSrgb(std::move(image));
    if (r.picture.isNull()) { // out of memory while converting
        r.status = DecodeStatus::Undecodable;
        return r;
    }
    r.claimedSize = r.picture.size();
    r.status = DecodeStatus::Ok;
    return r;
}

QDateTime ParseLocaleDateTime(const QString& text, const QLocale& locale)
{
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    // Order of day, month and year, and the separator between them, as the locale writes them.
    int posD = -1, posM = -1, posY = -1;
    QChar separator;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'd' && posD < 0)
            posD = i;
        else if (c == u'M' && posM < 0)
            posM = i;
        else if (c == u'y' && posY < 0)
            posY = i;
        else if (separator.isNull() && posD + posM + posY > -3 && !c.isLetter() && c != u'\'')
            separator = c;
    }
    if (posD < 0 || posM < 0 || posY < 0 || separator.isNull())
        return {};
    int order[3] = {posD, posM, posY};
    std::sort(order, order + 3);
    const QString trimmed = text.trimmed();
    const qsizetype blank = trimmed.indexOf(u' ');
    const QString datePart = blank < 0 ? trimmed : trimmed.left(blank);
    const QString timePart = blank < 0 ? QString() : trimmed.mid(blank + 1).trimmed();
    const QStringList fields = datePart.split(separator);
    if (fields.size() != 3)
        return {};
    int values[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        values[i] = fields[i].toInt(&ok);
        if (!ok)
            return {};
    }
    auto valueAt = [&](int pos) {
        for (int i = 0; i < 3; ++i)
            if (order[i] == pos)
                return values[i];
        return 0;
    };
    int year = valueAt(posY);
    if (fields[std::find(order, order + 3, posY) - order].size() <= 2)
        year += year < 50 ? 2000 : 1900;
    const QDate date(year, valueAt(posM), valueAt(posD));
    if (!date.isValid())
        return {};
    QTime time(0, 0);
    if (!timePart.isEmpty()) {
        const QStringList t = timePart.split(u':');
        if (t.size() < 2 || t.size() > 3)
            return {};
        int hms[3] = {0, 0, 0};
        for (int i = 0; i < t.size(); ++i) {
            bool ok = false;
            hms[i] = t[i].toInt(&ok);
            if (!ok)
                return {};
        }
        time = QTime(hms[0], hms[1], hms[2]);
        if (!time.isValid())
            return {};
    }
    return QDateTime(date, time);
}

QDateTime PhotographDate(const QString& sourceName, const QLocale& locale)
{
    if (!sourceName.isEmpty() && QFileInfo(sourceName).isFile()) {
        QFile f(sourceName);
        if (f.open(QIODevice::ReadOnly)) {
            // Copies from a phone all carry the copy's time; the camera's record is the truth.
            QDateTime captured;
            if (StartsLikeHeif(f)) {
                if (f.size() <= MaximumHeifBytes && f.seek(0))
                    captured = HeifExifDate(f.readAll());
            } else {
                captured = ExifCaptureDate(f);
            }
            if (captured.isValid())
                return captured;
            const QDateTime written = QFileInfo(f).lastModified();
            return written.isValid() ? written.toLocalTime() : QDateTime::currentDateTime();
        }
    }
    if (const SamplePicture* s = FindSample(sourceName)) {
        const QDateTime dt = ParseLocaleDateTime(QLatin1String(s->dateText), locale);
        if (dt.isValid())
            return dt;
    }
    return QDateTime::currentDateTime();
}

QString DateTimeText(const QDateTime& dt, const QLocale& locale)
{
    return locale.toString(dt.date(), QLocale::ShortFormat) + u' ' + dt.time().toString(QStringLiteral("HH:mm:ss"));
}

QString ImageInfoText(QSize size, const QDateTime& dt, const QLocale& locale)
{
    return QStringLiteral("%1 x %2 %3").arg(size.width()).arg(size.height()).arg(DateTimeText(dt, locale));
}

QImage RotatePicture(const QImage& picture, int degrees)
{
    if (degrees != 90 && degrees != 270)
        return picture;
    return picture.transformed(QTransform().rotate(degrees)).convertToFormat(QImage::Format_RGB888);
}

int NormalisedAngle(int degrees)
{
    return ((degrees % 360) + 360) % 360;
}

QStringList PictureFileFilters()
{
    const QStringList HeifPatterns = {QStringLiteral("*.heic"), QStringLiteral("*.heif")};
    const QStringList WebpPatterns = {QStringLiteral("*.webp")};
    // Description|patterns pairs, patterns separated by ';'.
    const QStringList parts = _("*.png;*.gif;*.png;*.jpg;*.jpeg;*.bmp;*.tif;*.tiff|*.png;*.gif;*.png;*.jpg;*.jpeg;*.bmp;*.tif;*.tiff|"
                                "Portable Network Graphics (*.png)|*.png|JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg|"
                                "Bitmap (*.bmp)|*.bmp|TIFF (*.tif;*.tiff)|*.tif;*.tiff")
                                  .split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        patterns.removeDuplicates(); // the list of every kind names PNG twice
        const qsizetype paren = description.lastIndexOf(u'(');
        if (paren >= 0)
            description = description.left(paren).trimmed();
        // A description that is only the patterns again would show every pattern twice.
        if (description.startsWith(u'*'))
            description = _("All pictures");
        if (filters.isEmpty())
            patterns << HeifPatterns << WebpPatterns; // the list of every kind
        filters << QStringLiteral("%1 (%2)").arg(description, patterns.join(u' '));
    }
    // Phone photographs (HEIC) and pictures saved from the web (WebP) come after the others.
    filters << QStringLiteral("HEIC/HEIF (%1)").arg(HeifPatterns.join(u' '))
            << QStringLiteral("WebP (%1)").arg(WebpPatterns.join(u' '));
    return filters;
}

} // namespace varnel
