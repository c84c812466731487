#pragma once
// Photographs of the kinds people bring, written for the tests: by Qt where it writes the kind,
// by ImageMagick's convert (installed by scripts/setup) where it does not (HEIC, CMYK JPEG,
// 16-bit TIFF).
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <libheif/heif.h>
#include <cstring>

namespace loadingtest {

inline bool HaveConvert()
{
    return !QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty();
}

// Runs ImageMagick's convert; true when it wrote `out`.
inline bool Convert(const QStringList& args, const QString& out)
{
    QProcess p;
    p.start(QStringLiteral("convert"), args + QStringList{out});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    return QFile::exists(out);
}

// The kinds of the first page's help page, each written from an 8-bit sRGB picture `from`
// (a PNG file). Returns the new file's path, or an empty string when it could not be written.
enum class Kind { Heic, Webp, Tiff, Tiff16, Png16, Grey, CmykJpeg, DisplayP3Png };

inline const char* KindName(Kind k)
{
    switch (k) {
    case Kind::Heic: return "HEIC";
    case Kind::Webp: return "WebP";
    case Kind::Tiff: return "TIFF";
    case Kind::Tiff16: return "16-bit TIFF";
    case Kind::Png16: return "16-bit PNG";
    case Kind::Grey: return "grey JPEG";
    case Kind::CmykJpeg: return "CMYK JPEG";
    case Kind::DisplayP3Png: return "PNG with a Display P3 profile";
    }
    return "?";
}

inline QString WriteKind(Kind kind, const QString& fromPng, const QString& outStem)
{
    const QImage from(fromPng);
    if (from.isNull())
        return {};
    switch (kind) {
    case Kind::Heic: {
        const QString out = outStem + ".heic";
        return Convert({fromPng, "-quality", "92"}, out) ? out : QString();
    }
    case Kind::Webp: {
        const QString out = outStem + ".webp";
        return from.save(out, "WEBP", 100) ? out : QString(); // quality 100: lossless
    }
    case Kind::Tiff: {
        const QString out = outStem + ".tif";
        return from.save(out, "TIFF") ? out : QString();
    }
    case Kind::Tiff16: {
        const QString out = outStem + ".tiff";
        return Convert({fromPng, "-depth", "16", "-compress", "zip"}, out) ? out : QString();
    }
    case Kind::Png16: {
        const QString out = outStem + ".png";
        return from.convertToFormat(QImage::Format_RGBX64).save(out, "PNG") ? out : QString();
    }
    case Kind::Grey: {
        const QString out = outStem + ".jpg";
        return from.convertToFormat(QImage::Format_Grayscale8).save(out, "JPG", 95) ? out : QString();
    }
    case Kind::CmykJpeg: {
        const QString out = outStem + ".jpg";
        return Convert({fromPng, "-colorspace", "CMYK", "-quality", "95"}, out) ? out : QString();
    }
    case Kind::DisplayP3Png: {
        const QString out = outStem + ".png";
        QImage tagged = from.convertToFormat(QImage::Format_RGB32);
        tagged.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
        return tagged.save(out, "PNG") ? out : QString();
    }
    }
    return {};
}

// A HEIC file as a phone writes it, encoded with libheif: the picture as stored, an orientation
// (the values of the Exif tag) written as rotation and mirroring boxes, and an Exif block
// (a TIFF structure, may be empty). Empty on failure.
inline QByteArray HeicOf(const QImage& picture, int orientation, const QByteArray& exifTiff, int quality = 90)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    heif_context* ctx = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    heif_image_handle* handle = nullptr;
    heif_encoding_options* options = heif_encoding_options_alloc();
    QByteArray out;
    bool ok = heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder).code == heif_error_Ok
        && heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code == heif_error_Ok
        && heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8).code == heif_error_Ok;
    if (ok) {
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < rgb.height(); ++y)
            std::memcpy(plane + y * stride, rgb.constScanLine(y), size_t(3 * rgb.width()));
        heif_encoder_set_lossy_quality(encoder, quality);
        options->image_orientation = heif_orientation(orientation);
        ok = heif_context_encode_image(ctx, image, encoder, options, &handle).code == heif_error_Ok;
    }
    if (ok && !exifTiff.isEmpty())
        ok = heif_context_add_exif_metadata(ctx, handle, exifTiff.constData(), int(exifTiff.size())).code == heif_error_Ok;
    if (ok) {
        heif_writer writer;
        writer.writer_api_version = 1;
        writer.write = [](heif_context*, const void* data, size_t size, void* userdata) {
            static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
            return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
        };
        ok = heif_context_write(ctx, &writer, &out).code == heif_error_Ok;
    }
    if (handle)
        heif_image_handle_release(handle);
    if (image)
        heif_image_release(image);
    if (encoder)
        heif_encoder_release(encoder);
    heif_encoding_options_free(options);
    heif_context_free(ctx);
    return ok ? out : QByteArray();
}

} // namespace loadingtest
