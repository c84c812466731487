#pragma once
// Exif data built byte by byte: a TIFF block with a first directory (DateTime, a pointer to
// the Exif directory) and an Exif directory (DateTimeOriginal), in either byte order, and a
// JPEG with that block spliced in as its APP1 segment.
#include "loading/LoadingFiles.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace desktoptest {

struct TiffEntry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::uint32_t value;     // a value or an offset, as written
    QByteArray data;         // when not empty: appended after the directories, value = its offset
};

class TiffBuilder {
public:
    explicit TiffBuilder(bool little) : m_little(little) {}

    void put16(QByteArray& b, std::uint32_t v) const
    {
        if (m_little) {
            b += char(v & 0xFF);
            b += char((v >> 8) & 0xFF);
        } else {
            b += char((v >> 8) & 0xFF);
            b += char(v & 0xFF);
        }
    }
    void put32(QByteArray& b, std::uint32_t v) const
    {
        for (int i = 0; i < 4; ++i)
            b += char((v >> (m_little ? 8 * i : 8 * (3 - i))) & 0xFF);
    }

    // Two directories: the first at 8, the Exif one right after it; `exifPointer` < 0 puts the
    // Exif directory's real offset into a 0x8769 entry of the first directory, a value >= 0 puts
    // that value there instead, no value leaves the entry out.
    QByteArray build(std::vector<TiffEntry> first, std::vector<TiffEntry> exif,
                     std::optional<std::int64_t> exifPointer = -1) const
    {
        const std::uint32_t firstSize = 2 + 12 * std::uint32_t(first.size() + (exifPointer ? 1 : 0)) + 4;
        const std::uint32_t exifAt = 8 + firstSize;
        const std::uint32_t exifSize = 2 + 12 * std::uint32_t(exif.size()) + 4;
        std::uint32_t dataAt = exifAt + exifSize;
        QByteArray data;
        auto place = [&](std::vector<TiffEntry>& entries) {
            for (TiffEntry& e : entries)
                if (!e.data.isEmpty()) {
                    e.value = dataAt + std::uint32_t(data.size());
                    data += e.data;
                }
        };
        place(first);
        place(exif);
        if (exifPointer)
            first.push_back({0x8769, 4, 1, *exifPointer < 0 ? exifAt : std::uint32_t(*exifPointer), {}});
        QByteArray b = m_little ? QByteArray("II") : QByteArray("MM");
        put16(b, 42);
        put32(b, 8);
        auto directory = [&](const std::vector<TiffEntry>& entries) {
            put16(b, std::uint32_t(entries.size()));
            for (const TiffEntry& e : entries) {
                put16(b, e.tag);
                put16(b, e.type);
                put32(b, e.count);
                put32(b, e.value);
            }
            put32(b, 0);
        };
        directory(first);
        directory(exif);
        return b + data;
    }

private:
    bool m_little;
};

// An ASCII date entry as cameras write it: 19 characters and the closing NUL.
inline TiffEntry DateEntry(std::uint16_t tag, const char* text)
{
    return {tag, 2, 20, 0, QByteArray(text) + '\0'};
}

// The block with DateTime and DateTimeOriginal (either may be null).
inline QByteArray ExifTiff(bool little, const char* dateTime, const char* original)
{
    std::vector<TiffEntry> first, exif;
    if (dateTime)
        first.push_back(DateEntry(0x0132, dateTime));
    if (original)
        exif.push_back(DateEntry(0x9003, original));
    return TiffBuilder(little).build(first, exif);
}

inline QByteArray App1(const QByteArray& tiff)
{
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(payload.size()) + 2;
    QByteArray seg = QByteArray::fromHex("FFE1");
    seg += char(length >> 8);
    seg += char(length & 0xFF);
    return seg + payload;
}

// A small JPEG written by Qt with `tiff` spliced in as its APP1 segment right after the start.
inline QByteArray JpegWithExif(const QByteArray& tiff, QSize size = QSize(24, 16))
{
    const QByteArray jpeg = loadingtest::Encode(loadingtest::TwoColour(size.width(), size.height()), "JPG", 90);
    return jpeg.left(2) + App1(tiff) + jpeg.mid(2);
}

// Writes `bytes` to `path` and gives the file the last-write time `written`.
inline bool WriteWithFileTime(const QString& path, const QByteArray& bytes, const QDateTime& written)
{
    if (!loadingtest::WriteBytes(path, bytes))
        return false;
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.setFileTime(written, QFileDevice::FileModificationTime);
}

} // namespace desktoptest
