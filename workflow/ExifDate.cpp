/*
 * Reads a photograph's capture date from JPEG or TIFF data. ExifCaptureDate rewinds the device and
 * looks at its first four bytes: a TIFF header sends up to 16 MB of the file to ExifDateFromTiff,
 * and anything else goes through JpegExifSegment, which walks the JPEG header segments to the Exif
 * APP1 payload. ExifDateFromTiff fixes the byte order through TiffReader, whose reads are all
 * bounds-checked. It looks for DateTimeOriginal in the Exif sub-directory first and falls back to
 * DateTime in the first directory. ParseExifDateTime turns the ASCII text into a local QDateTime.
 */
#include "workflow/ExifDate.h"

#include <QFile>

#include <cstdint>
#include <optional>

namespace varnel {
namespace {

constexpr std::uint16_t TagDateTime = 0x0132;
constexpr std::uint16_t TagExifDirectory = 0x8769;
constexpr std::uint16_t TagDateTimeOriginal = 0x9003;
constexpr std::uint16_t TypeAscii = 2;
constexpr std::uint16_t TypeLong = 4;
constexpr std::uint16_t TypeIfd = 13;

// Reads integers of one byte order at checked offsets of a TIFF block.
class TiffReader {
public:
    // Only a reference is kept, so the array must outlive the reader.
    explicit TiffReader(const QByteArray& data) : m_data(data) {}

    bool readHeader()
    {
        // Eight bytes cover the byte-order mark, the 42 and the four-byte offset of the first
        // directory that ExifDateFromTiff reads at offset 4.
        if (m_data.size() < 8)
            return false;
        if (m_data.startsWith("II"))
            m_little = true;
        else if (m_data.startsWith("MM"))
            m_little = false;
        else
            return false;
        // The 42 is read in the byte order just chosen, so a mark that does not match the data
        // gives a different number and is rejected.
        return u16(2) == std::optional<std::uint16_t>(42);
    }
    std::optional<std::uint16_t> u16(std::uint64_t at) const
    {
        if (!fits(at, 2))
            return std::nullopt;
        // For the bytes 0x2A 0x00, little-endian gives 0x002A = 42 and big-endian gives 0x2A00.
        const std::uint16_t a = byte(at), b = byte(at + 1);
        return std::uint16_t(m_little ? (b << 8 | a) : (a << 8 | b));
    }
    std::optional<std::uint32_t> u32(std::uint64_t at) const
    {
        if (!fits(at, 4))
            return std::nullopt;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t(byte(at + i)) << (m_little ? 8 * i : 8 * (3 - i));
        return v;
    }
    bool fits(std::uint64_t at, std::uint64_t length) const
    {
        const auto size = std::uint64_t(m_data.size());
        // This is written so that nothing overflows. Once at <= size holds, size - at cannot wrap,
        // whereas at + length could. With size 10 and at 8, a length of 2 fits and a length of 3
        // does not.
        return at <= size && length <= size - at;
    }
    QByteArray bytes(std::uint64_t at, std::uint64_t length) const
    {
        // A failed read gives an empty array, which ParseExifDateTime then rejects.
        return fits(at, length) ? m_data.mid(qsizetype(at), qsizetype(length)) : QByteArray();
    }

    struct Entry {
        std::uint16_t type = 0;
        std::uint32_t count = 0;
        std::uint64_t valueAt = 0; // where the value lies (inside the entry when it fits 4 bytes)
    };
    // The entry of `tag` in the directory at `directoryAt`.
    std::optional<Entry> find(std::uint32_t directoryAt, std::uint16_t tag) const
    {
        const auto n = u16(directoryAt);
        // The whole directory of 12-byte entries (tag, type, count, value or offset) is checked at
        // once. That check makes the unchecked dereferences in the loop stay inside the data.
        if (!n || !fits(directoryAt + 2, std::uint64_t(*n) * 12))
            return std::nullopt;
        for (std::uint32_t i = 0; i < *n; ++i) {
            const std::uint64_t at = directoryAt + 2 + std::uint64_t(i) * 12;
            if (*u16(at) != tag)
                continue;
            Entry e;
            e.type = *u16(at + 2);
            e.count = *u32(at + 4);
            // Only ASCII is sized by its count, at one byte per character; every other type is
            // taken as 4 bytes. An ASCII count of 20 therefore reads an offset, while a count of 4
            // lies inside the entry.
            const std::uint64_t size = e.type == TypeAscii ? e.count : 4;
            // Offsets count from the start of the TIFF block, which is the start of m_data.
            e.valueAt = size <= 4 ? at + 8 : *u32(at + 8);
            return e;
        }
        return std::nullopt;
    }
    QDateTime dateAt(std::uint32_t directoryAt, std::uint16_t tag) const
    {
        const auto e = find(directoryAt, tag);
        // The text holds at least the 19 characters of the date, and the 64-byte limit bounds the
        // copy.
        if (!e || e->type != TypeAscii || e->count < 19 || e->count > 64)
            return {};
        return ParseExifDateTime(bytes(e->valueAt, e->count));
    }

private:
    // No check is made here; each caller calls fits first.
    std::uint8_t byte(std::uint64_t at) const { return std::uint8_t(m_data[qsizetype(at)]); }

    const QByteArray& m_data;
    bool m_little = false;
};

// The payload of the first APP1 segment that starts "Exif\0\0", from a JPEG's header segments.
// Stops at the first scan: Exif data always precedes it.
QByteArray JpegExifSegment(QIODevice& device)
{
    // The data must open with the JPEG start-of-image marker.
    const QByteArray soi = device.read(2);
    if (soi.size() != 2 || uchar(soi[0]) != 0xFF || uchar(soi[1]) != 0xD8)
        return {};
    for (;;) {
        char c = 0;
        if (!device.getChar(&c))
            return {};
        if (uchar(c) != 0xFF)
            continue; // stray bytes between segments, passed over as decoders do
        // Fill bytes of 0xFF before a marker are skipped.
        do {
            if (!device.getChar(&c))
                return {};
        } while (uchar(c) == 0xFF);
        const int marker = uchar(c);
        // End of image and start of scan both end the search, because the header segments come
        // before them.
        if (marker == 0xD9 || marker == 0xDA)
            return {};
        // These markers stand alone and carry no length field.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        const QByteArray len = device.read(2);
        if (len.size() != 2)
            return {};
        // The big-endian length counts its own two bytes, so the payload is length - 2 bytes.
        const int length = (uchar(len[0]) << 8) | uchar(len[1]);
        if (length < 2)
            return {};
        if (marker == 0xE1) {
            const QByteArray payload = device.read(length - 2);
            if (payload.size() != length - 2)
                return {};
            // An APP1 segment without the Exif header is passed over, and the search goes on.
            if (payload.startsWith(QByteArray("Exif\0\0", 6)))
                return payload.mid(6);
            continue;
        }
        // Every other segment's payload is skipped by seeking past it.
        if (!device.seek(device.pos() + length - 2))
            return {};
    }
}

} // namespace

QDateTime ParseExifDateTime(const QByteArray& text)
{
    QByteArray t = text;
    // Only the text before the first NUL counts.
    const qsizetype nul = t.indexOf('\0');
    if (nul >= 0)
        t.truncate(nul);
    t = t.trimmed();
    // The separators must sit at fixed positions: colons at 4, 7, 13 and 16, and the blank at 10.
    if (t.size() != 19 || t[4] != ':' || t[7] != ':' || t[10] != ' ' || t[13] != ':' || t[16] != ':')
        return {};
    auto number = [&t](int from, int length, int& out) {
        bool ok = false;
        out = t.mid(from, length).toInt(&ok);
        // toInt accepts a leading sign, so a field such as "-1" or "+5" would parse; checking the
        // field's first character rejects it.
        return ok && t[from] != '-' && t[from] != '+';
    };
    int y, mo, d, h, mi, s;
    if (!number(0, 4, y) || !number(5, 2, mo) || !number(8, 2, d) || !number(11, 2, h) || !number(14, 2, mi)
        || !number(17, 2, s))
        return {};
    const QDate date(y, mo, d);
    const QTime time(h, mi, s);
    // An all-zero date gives year 0 and fails here, and so does any year before 1900.
    if (y < 1900 || !date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

QDateTime ExifDateFromTiff(const QByteArray& tiff)
{
    TiffReader r(tiff);
    if (!r.readHeader())
        return {};
    const auto first = r.u32(4);
    if (!first)
        return {};
    // The Exif pointer is used only as a single LONG- or IFD-typed value.
    if (const auto exif = r.find(*first, TagExifDirectory);
        exif && (exif->type == TypeLong || exif->type == TypeIfd) && exif->count == 1) {
        if (const auto at = r.u32(exif->valueAt)) {
            const QDateTime original = r.dateAt(*at, TagDateTimeOriginal);
            if (original.isValid())
                return original;
        }
    }
    // When there is no Exif sub-directory, or no usable DateTimeOriginal in it, the first
    // directory's DateTime is used.
    return r.dateAt(*first, TagDateTime);
}

QDateTime ExifCaptureDate(QIODevice& device)
{
    // A device that cannot seek back to its start gives no date.
    if (!device.isOpen() || !device.isReadable() || !device.seek(0))
        return {};
    // peek consumes nothing, so JpegExifSegment still starts reading at byte 0.
    const QByteArray head = device.peek(4);
    if (head == QByteArray("II*\0", 4) || head == QByteArray("MM\0*", 4)) {
        // A TIFF file is one TIFF structure; its directories lie anywhere in the file, and a
        // camera's TIFF is large, so only its first 16 MB are searched.
        return ExifDateFromTiff(device.read(16 << 20));
    }
    // Non-JPEG data gives an empty segment here, and readHeader then rejects it.
    return ExifDateFromTiff(JpegExifSegment(device));
}

QDateTime ExifCaptureDate(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return ExifCaptureDate(f);
}

} // namespace varnel
