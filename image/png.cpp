#include <png.h>

#include <cstring>
#include <new>

#include "image/byte_reader.h"
#include "image/decode.h"
#include "image/size_limits.h"

namespace tavrel {

namespace {

// Frees libpng's control block however we leave.
struct PngImageGuard {
    png_image* image;
    ~PngImageGuard() { png_image_free(image); }
};

// libpng reports every failure alike; its memory reader's message tells a cut-short file apart.
DecodeFailure failureOf(const png_image& image) {
    return std::strstr(image.message, "beyond end of data") != nullptr ? DecodeFailure::Truncated
                                                                       : DecodeFailure::Corrupt;
}

// Walks the chunk headers before the image data: libpng allocates such a chunk's stated length
// before it finds the data missing, so a few lying bytes could claim gigabytes. A chunk that
// cannot be in the data fails here, as it would in libpng; from the first IDAT on (read piece by
// piece) and for a file that stops between chunks, libpng judges alone.
DecodeFailure checkChunkLengths(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kSignature = 8, kChunkOverhead = 12;  // length, type, CRC
    constexpr std::uint32_t kMaxChunkLength = 0x7fffffffu;
    ByteReader in(bytes);
    in.seek(kSignature);
    while (in.remaining() >= kChunkOverhead) {
        const std::uint32_t length = in.readU32be();
        const auto type = in.readBytes(4);
        if (std::memcmp(type.data(), "IDAT", 4) == 0) break;
        if (length > kMaxChunkLength) return DecodeFailure::Corrupt;
        // What is left after the length and type must hold the data and the CRC.
        if (length > in.remaining() - 4) return DecodeFailure::Truncated;
        in.skip(std::size_t{length} + 4);
    }
    return DecodeFailure::None;
}

}  // namespace

Decoded<DecodedImage> decodePng(std::span<const std::uint8_t> bytes) {
    // Eight bytes of signature come before anything else.
    if (bytes.size() <= 7) return DecodeFailure::Truncated;
    if (png_sig_cmp(bytes.data(), 0, 8) != 0) return DecodeFailure::BadSignature;

    if (const DecodeFailure lengths = checkChunkLengths(bytes); lengths != DecodeFailure::None)
        return lengths;

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    PngImageGuard guard{&image};
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return failureOf(image);
    // The header alone decides the size: refuse what we would never hold before allocating.
    const auto blockSize = checkedBlockSize(image.width, image.height, std::int64_t{image.width} * 4);
    if (!blockSize) return DecodeFailure::TooLarge;

    image.format = PNG_FORMAT_BGRA;
    DecodedImage decoded;
    decoded.kind = ImageKind::Png;
    decoded.width = decoded.rowsWidth = static_cast<std::int32_t>(image.width);
    decoded.height = decoded.rowsHeight = static_cast<std::int32_t>(image.height);
    decoded.format = PixelFormat::Bgra32;
    decoded.stride = static_cast<std::size_t>(image.width) * 4;
    if (!resizePixelBlock(decoded.pixels, *blockSize)) return DecodeFailure::TooLarge;
    // No background: alpha stays as stored, colours straight. Stride 0 means packed rows, top-down.
    if (!png_image_finish_read(&image, nullptr, decoded.pixels.data(), 0, nullptr))
        return failureOf(image);
    return decoded;
}

}  // namespace tavrel
