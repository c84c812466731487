#pragma once
// Picture files for the loading tests: plain pictures, a phone photograph with an orientation
// tag, and damaged ones (cut short, claiming huge sizes, no picture at all).
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>
#include <cstdint>

namespace loadingtest {

inline bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray Encode(const QImage& img, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, format, quality);
    return bytes;
}

// A picture whose left half is red and right half blue, so turns are visible.
inline QImage TwoColour(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixelColor(x, y, x < w / 2 ? QColor(220, 30, 30) : QColor(30, 30, 220));
    return img;
}

// A JPEG with an Exif orientation tag (6: the camera was turned, show it turned clockwise).
inline QByteArray JpegWithOrientation(const QImage& img, int orientation)
{
    const QByteArray jpeg = Encode(img, "JPG", 95);
    QByteArray app1;
    app1 += QByteArray::fromHex("FFE10022");            // APP1, length 34
    app1 += QByteArray("Exif\0\0", 6);
    app1 += QByteArray::fromHex("4D4D002A00000008");    // big-endian TIFF header, IFD at 8
    app1 += QByteArray::fromHex("0001");                // one entry
    app1 += QByteArray::fromHex("0112000300000001");    // Orientation, SHORT, count 1
    app1 += char(0);
    app1 += char(orientation);
    app1 += QByteArray::fromHex("0000");
    app1 += QByteArray::fromHex("00000000");            // no next IFD
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

// A JPEG whose frame header claims width x height (up to 65535 each).
inline QByteArray JpegClaiming(int width, int height)
{
    QByteArray jpeg = Encode(TwoColour(16, 16), "JPG", 90);
    const int sof = jpeg.indexOf(QByteArray::fromHex("FFC0"));
    if (sof < 0)
        return {};
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height & 0xFF);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width & 0xFF);
    return jpeg;
}

inline std::uint32_t Crc32(const QByteArray& data)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char ch : data) {
        crc ^= std::uint8_t(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header claims width x height, with a correct header checksum.
inline QByteArray PngClaiming(std::uint32_t width, std::uint32_t height)
{
    QByteArray png = Encode(TwoColour(16, 16), "PNG");
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = char(width >> (24 - 8 * i));
        png[20 + i] = char(height >> (24 - 8 * i));
    }
    const std::uint32_t crc = Crc32(png.mid(12, 17));
    for (int i = 0; i < 4; ++i)
        png[29 + i] = char(crc >> (24 - 8 * i));
    return png;
}

} // namespace loadingtest
