// HEIF (HEVC through libde265) and AVIF (AV1 through dav1d or aom) through libheif: the primary
// image, with the container's rotation, mirroring and crop applied, as 8-bit straight BGRA.

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "image/decode.h"
#include "image/size_limits.h"

namespace tavrel {

namespace {

// libheif checks its own side limit on each image and grid tile before it allocates: the side of
// a square of our pixel cap keeps it no looser than ours. A long thin picture within our cap but
// beyond that side is refused too, a fair price for a check made that early.
const int kLibraryMaxSide = static_cast<int>(std::sqrt(static_cast<double>(kMaxPixels)));

// What the library holds while decoding, per pixel: the coded planes (up to 16 bits and full
// chroma), its interleaved output, and the block we copy into.
constexpr std::uint64_t kDecodeBytesPerPixel = 6 + 8 + 4;

DecodeFailure failureOf(const heif_error& error) {
    if (error.subcode == heif_suberror_Security_limit_exceeded) return DecodeFailure::TooLarge;
    if (error.subcode == heif_suberror_End_of_data) return DecodeFailure::Truncated;
    switch (error.code) {
        case heif_error_Ok: return DecodeFailure::None;
        case heif_error_Memory_allocation_error: return DecodeFailure::TooLarge;
        case heif_error_Unsupported_filetype:
        case heif_error_Unsupported_feature: return DecodeFailure::Unsupported;
        default: return DecodeFailure::Corrupt;
    }
}

struct HeifParts {
    heif_context* context = nullptr;
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    heif_decoding_options* options = nullptr;

    ~HeifParts() {
        heif_decoding_options_free(options);
        heif_image_release(image);
        heif_image_handle_release(handle);
        heif_context_free(context);
    }
};

}  // namespace

std::optional<DecodedImage> decodeHeif(std::span<const std::uint8_t> bytes, ImageKind kind, DecodeFailure* why) {
    HeifParts parts;
    parts.context = heif_context_alloc();
    if (!parts.context) return decodeFailed(why, DecodeFailure::TooLarge);
    heif_context_set_maximum_image_size_limit(parts.context, kLibraryMaxSide);
    // Read in place: the boxes are parsed, nothing is decoded yet.
    heif_error error = heif_context_read_from_memory_without_copy(parts.context, bytes.data(), bytes.size(), nullptr);
    if (error.code != heif_error_Ok) return decodeFailed(why, failureOf(error));
    error = heif_context_get_primary_image_handle(parts.context, &parts.handle);
    if (error.code != heif_error_Ok) return decodeFailed(why, failureOf(error));

    // The size shown, after rotation and crop, from the boxes alone.
    const int width = heif_image_handle_get_width(parts.handle);
    const int height = heif_image_handle_get_height(parts.handle);
    if (!checkedBlockSize(width, height, std::int64_t{width} * 4)) return decodeFailed(why, width <= 0 || height <= 0 ? DecodeFailure::Corrupt : DecodeFailure::TooLarge);
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    if (!memoryAvailableFor(pixels * kDecodeBytesPerPixel)) return decodeFailed(why, DecodeFailure::TooLarge);

    parts.options = heif_decoding_options_alloc();
    if (!parts.options) return decodeFailed(why, DecodeFailure::TooLarge);
    parts.options->convert_hdr_to_8bit = 1;  // 10- and 12-bit pictures come out as 8 bits
    // Without alpha, three samples a pixel: less for the library to fill.
    const bool hasAlpha = heif_image_handle_has_alpha_channel(parts.handle) != 0;
    const int samples = hasAlpha ? 4 : 3;
    error = heif_decode_image(parts.handle, &parts.image, heif_colorspace_RGB,
                              hasAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, parts.options);
    if (error.code != heif_error_Ok || !parts.image) return decodeFailed(why, failureOf(error));

    // The decoded image may differ from the size the boxes gave (a rotation listed before the
    // size, a crop), but never hold more pixels than were checked.
    const int shownWidth = heif_image_get_width(parts.image, heif_channel_interleaved);
    const int shownHeight = heif_image_get_height(parts.image, heif_channel_interleaved);
    if (shownWidth <= 0 || shownHeight <= 0 ||
        std::uint64_t(shownWidth) * std::uint64_t(shownHeight) > pixels ||
        heif_image_get_bits_per_pixel_range(parts.image, heif_channel_interleaved) != 8)
        return decodeFailed(why, DecodeFailure::Corrupt);
    int stride = 0;
    const std::uint8_t* rows = heif_image_get_plane_readonly(parts.image, heif_channel_interleaved, &stride);
    if (!rows || stride / samples < shownWidth) return decodeFailed(why, DecodeFailure::Corrupt);

    DecodedImage decoded;
    decoded.kind = kind;
    decoded.width = decoded.rowsWidth = shownWidth;
    decoded.height = decoded.rowsHeight = shownHeight;
    decoded.format = PixelFormat::Bgra32;
    decoded.stride = minimumStride(PixelFormat::Bgra32, decoded.width);
    if (!resizePixelBlock(decoded.pixels, std::size_t(shownWidth) * std::size_t(shownHeight) * 4)) return decodeFailed(why, DecodeFailure::TooLarge);
    const bool premultiplied = heif_image_is_premultiplied_alpha(parts.image) != 0;
    for (int y = 0; y < shownHeight; ++y) {
        const std::uint8_t* in = rows + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        std::uint8_t* out = decoded.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(shownWidth) * 4;
        for (int x = 0; x < shownWidth; ++x, in += samples, out += 4) {
            const std::uint8_t alpha = hasAlpha ? in[3] : 255;
            if (premultiplied && alpha != 255) {
                // Back to straight alpha, as every other picture holds it.
                const auto unmultiply = [alpha](std::uint8_t c) {
                    return alpha == 0 ? std::uint8_t{0}
                                      : static_cast<std::uint8_t>(std::min(255, (c * 255 + alpha / 2) / alpha));
                };
                out[0] = unmultiply(in[2]);
                out[1] = unmultiply(in[1]);
                out[2] = unmultiply(in[0]);
            } else {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
            out[3] = alpha;
        }
    }
    if (why) *why = DecodeFailure::None;
    return decoded;
}

}  // namespace tavrel
