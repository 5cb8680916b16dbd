#pragma once
// What every decoded picture must satisfy, whatever the input: a broken promise stops the run.

#include <cstdlib>
#include <optional>

#include "image/image_types.h"

namespace tavrel::fuzz {

inline void checkPicture(const std::optional<DecodedImage>& image) {
    if (!image) return;
    if (!image->wellFormed()) std::abort();
    // Only a GIF's first image may cover part of the picture; every other kind's rows are packed.
    if (image->kind != ImageKind::Gif && (image->rowsWidth != image->width || image->rowsHeight != image->height))
        std::abort();
    switch (image->kind) {
        case ImageKind::Jpeg:
        case ImageKind::Bmp:
            if (image->format != PixelFormat::Bgr24 || image->stride != minimumStride(PixelFormat::Bgr24, image->width)) std::abort();
            break;
        case ImageKind::WebP:
        case ImageKind::Heif:
        case ImageKind::Avif:
            // Opaque pictures come as three bytes a pixel, those with alpha as four; rows packed.
            if (image->format != PixelFormat::Bgr24 && image->format != PixelFormat::Bgra32) std::abort();
            if (image->stride != minimumStride(image->format, image->width)) std::abort();
            break;
        case ImageKind::Png:
        case ImageKind::Tiff:
        case ImageKind::Icon:
        case ImageKind::Cursor:
            if (image->format != PixelFormat::Bgra32 || image->stride != minimumStride(PixelFormat::Bgra32, image->width)) std::abort();
            break;
        default: break;
    }
    if (image->pixels.size() != image->stride * static_cast<std::size_t>(image->rowsHeight)) std::abort();
}

}  // namespace tavrel::fuzz
