/*
 * Decodes HEIF pictures with libheif into untagged sRGB RGB888 QImages, and reports their size and
 * Exif capture date. Each public function goes through OpenPrimary, which screens the data with
 * LooksLikeHeif. It then reads the caller's bytes into a context without copying them and fetches
 * the primary image handle. The deleters let unique_ptr release every libheif object on every
 * return path. DecodeHeif refuses a picture whose stated longer side exceeds maximumSide before
 * decoding it, copies the interleaved plane row by row, and converts any described non-sRGB colour
 * space to sRGB. HeifExifDate hands the TIFF part of each Exif block to ExifDateFromTiff.
 */
#include "workflow/HeifDecoder.h"

#include "workflow/ExifDate.h"

#include <QColorSpace>

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace varnel {
namespace {

struct ContextDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageDeleter {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsDeleter {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};
using Context = std::unique_ptr<heif_context, ContextDeleter>;
using Handle = std::unique_ptr<heif_image_handle, HandleDeleter>;

// The primary image of the data, which must outlive the context (read without a copy).
struct Primary {
    // Members are destroyed in reverse order, so the handle is released before the context.
    Context context;
    Handle handle;
};

Primary OpenPrimary(const QByteArray& data)
{
    Primary p;
    // Data that is not HEIF is rejected before a context is allocated.
    if (!LooksLikeHeif(data))
        return p;
    p.context.reset(heif_context_alloc());
    if (!p.context)
        return p;
    heif_error e = heif_context_read_from_memory_without_copy(p.context.get(), data.constData(), size_t(data.size()), nullptr);
    if (e.code != heif_error_Ok) {
        // On every failure the context is dropped and the handle stays null, so callers test only
        // the handle.
        p.context.reset();
        return p;
    }
    heif_image_handle* h = nullptr;
    e = heif_context_get_primary_image_handle(p.context.get(), &h);
    if (e.code != heif_error_Ok || !h) {
        p.context.reset();
        return p;
    }
    p.handle.reset(h);
    return p;
}

// The colour space the image describes, when it is not plain sRGB.
QColorSpace DescribedColourSpace(const heif_image_handle* handle)
{
    switch (heif_image_handle_get_color_profile_type(handle)) {
    case heif_color_profile_type_prof:
    case heif_color_profile_type_rICC: {
        // A profile of size zero gives an empty array and no colour space.
        QByteArray icc(qsizetype(heif_image_handle_get_raw_color_profile_size(handle)), Qt::Uninitialized);
        if (icc.isEmpty() || heif_image_handle_get_raw_color_profile(handle, icc.data()).code != heif_error_Ok)
            return {};
        // The result can be invalid, and DecodeHeif checks isValid before using it.
        return QColorSpace::fromIccProfile(icc);
    }
    case heif_color_profile_type_nclx: {
        heif_color_profile_nclx* nclx = nullptr;
        if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok || !nclx)
            return {};
        // Phones write Display P3 with the sRGB curve this way (primaries 12, SMPTE EG 432).
        const bool p3 = nclx->color_primaries == heif_color_primaries_SMPTE_EG_432_1;
        heif_nclx_color_profile_free(nclx);
        // Other nclx primaries are left as the default QColorSpace, so no conversion takes place.
        return p3 ? QColorSpace(QColorSpace::DisplayP3) : QColorSpace();
    }
    default:
        return {};
    }
}

} // namespace

bool LooksLikeHeif(const QByteArray& head)
{
    // The ftyp box type at bytes 4 to 7 is a cheap check before libheif, which is shown at most
    // the first 64 bytes.
    if (head.size() < 12 || std::memcmp(head.constData() + 4, "ftyp", 4) != 0)
        return false;
    return heif_check_filetype(reinterpret_cast<const uint8_t*>(head.constData()), int(std::min<qsizetype>(head.size(), 64)))
        == heif_filetype_yes_supported;
}

QSize HeifSize(const QByteArray& data)
{
    const Primary p = OpenPrimary(data);
    if (!p.handle)
        return {};
    return QSize(heif_image_handle_get_width(p.handle.get()), heif_image_handle_get_height(p.handle.get()));
}

HeifPicture DecodeHeif(const QByteArray& data, int maximumSide)
{
    HeifPicture r;
    const Primary p = OpenPrimary(data);
    if (!p.handle)
        return r;
    const QSize claimed(heif_image_handle_get_width(p.handle.get()), heif_image_handle_get_height(p.handle.get()));
    if (claimed.width() <= 0 || claimed.height() <= 0)
        return r;
    r.claimedSize = claimed;
    // A maximumSide of zero or less means no limit. With a maximum of 8000, a claimed 12000×9000
    // returns TooLarge, with claimedSize filled in for the caller.
    if (maximumSide > 0 && std::max(claimed.width(), claimed.height()) > maximumSide) {
        r.status = HeifStatus::TooLarge;
        return r;
    }
    std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
    heif_image* decoded = nullptr;
    // Interleaved 8-bit RGB; libheif applies the rotation and mirroring boxes.
    const heif_error e = heif_decode_image(p.handle.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGB, options.get());
    std::unique_ptr<heif_image, ImageDeleter> image(decoded);
    if (e.code != heif_error_Ok || !image)
        return r;
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // Each row must hold at least three bytes per pixel.
    if (!pixels || w <= 0 || h <= 0 || stride < 3 * w)
        return r;
    QImage picture(w, h, QImage::Format_RGB888);
    if (picture.isNull()) // out of memory
        return r;
    // The copy goes row by row because libheif's stride and QImage's bytesPerLine can differ; only
    // 3 * w bytes of each row are pixels.
    for (int y = 0; y < h; ++y)
        std::memcpy(picture.scanLine(y), pixels + qsizetype(y) * stride, size_t(3 * w));
    const QColorSpace described = DescribedColourSpace(p.handle.get());
    // A picture is converted only when its colour space is known and is not sRGB.
    if (described.isValid() && described != QColorSpace(QColorSpace::SRgb)) {
        picture.setColorSpace(described);
        picture.convertToColorSpace(QColorSpace::SRgb);
        // This returns the picture in RGB888, whatever format the conversion left.
        picture = picture.convertToFormat(QImage::Format_RGB888);
    }
    // The tag is cleared on every path, so the pixels are plain sRGB values.
    picture.setColorSpace(QColorSpace());
    if (picture.isNull())
        return r;
    r.picture = picture;
    // claimedSize now gives the decoded picture's own size.
    r.claimedSize = picture.size();
    r.status = HeifStatus::Ok;
    return r;
}

QDateTime HeifExifDate(const QByteArray& data)
{
    const Primary p = OpenPrimary(data);
    if (!p.handle)
        return {};
    // At most eight Exif blocks are looked at.
    heif_item_id ids[8];
    const int n = heif_image_handle_get_list_of_metadata_block_IDs(p.handle.get(), "Exif", ids, 8);
    for (int i = 0; i < n; ++i) {
        const size_t size = heif_image_handle_get_metadata_size(p.handle.get(), ids[i]);
        // A block needs its 4-byte offset, and blocks over 64 MB are skipped.
        if (size < 4 || size > (64u << 20))
            continue;
        QByteArray block(qsizetype(size), Qt::Uninitialized);
        if (heif_image_handle_get_metadata(p.handle.get(), ids[i], block.data()).code != heif_error_Ok)
            continue;
        // A 32-bit big-endian offset from the end of itself to the TIFF header (usually past
        // an "Exif\0\0" prefix).
        const quint32 offset = (quint32(uchar(block[0])) << 24) | (quint32(uchar(block[1])) << 16)
            | (quint32(uchar(block[2])) << 8) | quint32(uchar(block[3]));
        // An offset past the end skips the block. In a 100-byte block an offset of 96 leaves an
        // empty TIFF part, which gives no date.
        if (offset > quint32(block.size() - 4))
            continue;
        QByteArray tiff = block.mid(4 + qsizetype(offset));
        if (tiff.startsWith(QByteArray("Exif\0\0", 6)))
            tiff = tiff.mid(6);
        const QDateTime dt = ExifDateFromTiff(tiff);
        // The first block that holds a valid date wins.
        if (dt.isValid())
            return dt;
    }
    return {};
}

} // namespace varnel
