/*
 * Gives printable names for image kinds and decode failures, sizes zeroed pixel blocks with a
 * huge-page hint, and checks a decoded picture for consistency. wellFormed relies on minimumStride
 * for the least row size a format allows, and resizePixelBlock first asks memoryAvailableFor
 * whether the block may be taken.
 */
#include "image/image_types.h"

#include "image/size_limits.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace tavrel {

const char* imageKindName(ImageKind kind) {
    switch (kind) {
        case ImageKind::Jpeg: return "Jpeg";
        case ImageKind::Bmp: return "Bmp";
        case ImageKind::Icon: return "Icon";
        case ImageKind::Cursor: return "Cursor";
        case ImageKind::Gif: return "Gif";
        case ImageKind::Pcx8: return "Pcx8";
        case ImageKind::Pcx1: return "Pcx1";
        case ImageKind::Png: return "Png";
        case ImageKind::WebP: return "WebP";
        case ImageKind::Heif: return "Heif";
        case ImageKind::Avif: return "Avif";
        case ImageKind::Tiff: return "Tiff";
        // Breaking to the shared return also sends any value outside the listed enumerators to
        // "Unknown".
        case ImageKind::Unknown: break;
    }
    return "Unknown";
}

bool resizePixelBlock(ByteBuffer& block, std::size_t size) noexcept {
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    if (!memoryAvailableFor(size)) return false;
    try {
        block.clear();
        // Reserving first fixes the final address, so the hint below covers the storage that
        // resize then fills with zeros without moving it.
        block.reserve(size);
#ifdef MADV_HUGEPAGE
        if (size >= 2 * kHugePage) {
            // Only whole huge pages inside the block can be backed by one; the hint is advisory.
            const auto start = reinterpret_cast<std::uintptr_t>(block.data());
            // Rounds inward to 2 MiB boundaries: start 0x201000 with size 5 MiB gives first
            // 0x400000 and last 0x600000, so exactly one huge page is hinted.
            const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
            const std::uintptr_t last = (start + size) & ~(kHugePage - 1);
            if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
        }
#endif
        block.resize(size);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::size_t minimumStride(PixelFormat format, std::int32_t width) {
    // Negative widths count as zero; Mono1 rounds up, so width 9 needs 2 bytes.
    const auto w = static_cast<std::size_t>(width > 0 ? width : 0);
    switch (format) {
        case PixelFormat::Bgr24: return w * 3;
        case PixelFormat::Bgra32: return w * 4;
        case PixelFormat::Indexed8: return w;
        case PixelFormat::Mono1: return (w + 7) / 8;
    }
    return 0;
}

bool DecodedImage::wellFormed() const {
    if (kind == ImageKind::Unknown || width <= 0 || height <= 0 || rowsWidth <= 0 || rowsHeight <= 0) return false;
    // Only indexed rows may cover part of the picture (or more, clipped to it).
    if (format != PixelFormat::Indexed8 && (rowsWidth != width || rowsHeight != height)) return false;
    // The zero check keeps the division below safe, since minimumStride returns 0 for a format
    // value outside the enum.
    if (stride < minimumStride(format, rowsWidth) || stride == 0) return false;
    // Dividing rather than multiplying stride by rowsHeight avoids overflow on huge values.
    if (pixels.size() / stride < static_cast<std::size_t>(rowsHeight)) return false;
    switch (format) {
        case PixelFormat::Indexed8: return palette.size() == 256;
        case PixelFormat::Mono1: return palette.size() == 2;
        case PixelFormat::Bgr24:
        case PixelFormat::Bgra32: return true;
    }
    return false;
}

const char* decodeFailureName(DecodeFailure failure) {
    switch (failure) {
        case DecodeFailure::None: return "None";
        case DecodeFailure::Truncated: return "Truncated";
        case DecodeFailure::BadSignature: return "BadSignature";
        case DecodeFailure::Unsupported: return "Unsupported";
        case DecodeFailure::TooLarge: return "TooLarge";
        case DecodeFailure::Corrupt: return "Corrupt";
        case DecodeFailure::Unreadable: return "Unreadable";
    }
    return "Unknown";
}

}  // namespace tavrel
