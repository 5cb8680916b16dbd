#pragma once
// Drawing a decoded picture onto a Bitmap: one reader per pixel format, stretched by the one scaler,
// PNG and icon transparency composited onto a given colour.

#include <cstdint>

#include "image/bitmap.h"
#include "image/image_types.h"

namespace tavrel {

// PNG transparency as the program composites it: with k = 1/255 as a float, t = alpha * k and
// u = 1 - t, the result is trunc(c * t + b * u) clamped to 0..255, in extended precision. k is
// 8421505 / 2^31 exactly and every intermediate value is a multiple of 2^-31 below 2^9, so the same
// value comes out of 64-bit integers; only pixels with alpha below 255 are composited.
inline std::uint8_t compositeOver(std::uint8_t color, std::uint8_t alpha, std::uint8_t background) {
    constexpr std::uint64_t kAlphaStep = 8421505;  // the float 1/255 times 2^31
    constexpr std::uint64_t kOne = std::uint64_t{1} << 31;
    const std::uint64_t t = alpha * kAlphaStep;  // alpha < 255 keeps t below one
    const std::uint64_t value = (color * t + background * (kOne - t)) >> 31;
    return static_cast<std::uint8_t>(value > 255 ? 255 : value);
}

// Whether a kind is an icon or a cursor: drawn at its own size when asked for a 0 size.
inline bool isIconKind(ImageKind kind) { return kind == ImageKind::Icon || kind == ImageKind::Cursor; }

// Draws `image` with its top-left at (x, y) stretched to width x height, clipped to `target`.
// -1 is the picture's own size, 0 draws nothing (icons and cursors: their own size), other negative
// sizes mirror the picture within [x + width, x). `alphaBackground` (0x00BBGGRR) is what PNG and
// icon transparency is composited onto, and also fills the part of a picture its rows do not cover
// (a GIF's logical screen beyond its first image). Pictures whose rows are not well formed draw
// nothing. False when nothing could be drawn for want of memory or usable rows.
bool drawPicture(Bitmap& target, const DecodedImage& image, std::int32_t x, std::int32_t y, std::int32_t width,
                 std::int32_t height, StretchMode mode, ColorRef alphaBackground);

}  // namespace tavrel
