/*
 * Encodes a Bitmap as lossy WebP with libwebp's photo preset at the options' quality. Its pixels
 * are imported as BGRX and encoded into an in-memory writer, and the result is copied into a
 * ByteBuffer. WebpParts releases the picture and the writer on every return.
 */
#include "image/encode_webp.h"

#include <new>

#include <webp/encode.h>

namespace tavrel {

namespace {

// Frees what libwebp made however we leave.
struct WebpParts {
    WebPPicture picture{};
    WebPMemoryWriter writer{};
    ~WebpParts() {
        WebPPictureFree(&picture);
        WebPMemoryWriterClear(&writer);
    }
};

}  // namespace

ByteBuffer encodeWebp(const Bitmap& bitmap, const EncodeOptions& options) {
    // A quality outside 1..100 is refused here, not clamped as the JPEG encoder does.
    if (bitmap.width <= 0 || bitmap.height <= 0 || bitmap.width > WEBP_MAX_DIMENSION ||
        bitmap.height > WEBP_MAX_DIMENSION || options.jpegQuality < 1 || options.jpegQuality > 100 ||
        bitmap.pixels.size() < static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height)) {
        return {};
    }
    WebPConfig config;
    if (!WebPConfigPreset(&config, WEBP_PRESET_PHOTO, static_cast<float>(options.jpegQuality)) ||
        !WebPValidateConfig(&config)) {
        return {};
    }
    WebpParts parts;
    if (!WebPPictureInit(&parts.picture)) return {};
    parts.picture.width = bitmap.width;
    parts.picture.height = bitmap.height;
    // Our pixels lie in memory blue, green, red, unused: imported without an alpha plane.
    if (!WebPPictureImportBGRX(&parts.picture, reinterpret_cast<const std::uint8_t*>(bitmap.pixels.data()),
                               bitmap.width * 4)) {
        return {};
    }
    WebPMemoryWriterInit(&parts.writer);
    parts.picture.writer = WebPMemoryWrite;
    parts.picture.custom_ptr = &parts.writer;
    // WebPEncode passes its output to WebPMemoryWrite, which gathers it in parts.writer.
    if (!WebPEncode(&config, &parts.picture)) return {};
    try {
        // A copy that cannot be allocated gives an empty result; the writer's own memory is freed
        // by WebpParts either way.
        return ByteBuffer(parts.writer.mem, parts.writer.mem + parts.writer.size);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace tavrel
