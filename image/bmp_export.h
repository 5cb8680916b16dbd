#pragma once
// The 24-bit uncompressed BMP files of results, written from a Bitmap.

#include <cstdint>
#include <optional>
#include <span>

#include "image/bitmap.h"
#include "image/file_io.h"
#include "image/image_types.h"
#include "image/stretch.h"

namespace tavrel {

inline constexpr std::uint32_t kBmpHeaderBytes = 54;  // 14-byte file header, 40-byte info header

// Bytes in one exported row: 3 a pixel, padded to a multiple of 4.
inline constexpr std::uint64_t bmpStride(std::int64_t width) { return ((24 * static_cast<std::uint64_t>(width) + 31) / 32) * 4; }

// The whole file: headers, then the rows bottom row first, each blue, green, red and zero padding.
// Empty when the bitmap is empty, the file would not fit its 32-bit size fields, or memory is short.
ByteBuffer exportBmp(const Bitmap& bitmap);
// The same bytes handed to `write` a row at a time, so the whole file is never held. False when
// the bitmap is empty, the file would not fit its size fields or a write fails.
bool writeBmp(const Bitmap& bitmap, const WriteBytes& write);

// A file of width x height with its headers written and every row zero, for a stretch to fill
// in place; empty as for exportBmp.
ByteBuffer makeBmp(std::int64_t width, std::int64_t height);
// The rows of a file from makeBmp as a stretch target, row 0 at the top (stored last).
PixelRows bmpPixelRows(ByteBuffer& bmp);

// A print resolution in pixels per metre, as PNG and BMP headers store it: round(dpi / 0.0254).
// Both store it in 31 bits; a resolution beyond that gives 0, for none.
inline constexpr std::uint32_t pixelsPerMetre(std::int32_t dotsPerInch) {
    const std::uint64_t perMetre = dotsPerInch <= 0 ? 0 : (std::uint64_t(dotsPerInch) * 10000 + 127) / 254;
    return perMetre > 0x7FFFFFFFu ? 0 : static_cast<std::uint32_t>(perMetre);
}

// Writes the print resolution into the info header of a file from makeBmp or exportBmp (whose
// fields are 0 otherwise); false when the bytes are too short to hold that header.
bool setBmpDotsPerInch(ByteBuffer& bmp, std::int32_t dotsPerInch);

// Reads a 24-bit uncompressed BMP (bottom-up or top-down rows) back into a Bitmap; nullopt for
// anything else, including a file shorter than its rows. Tests read results back with it.
std::optional<Bitmap> bitmapFromBmp(std::span<const std::uint8_t> bytes);

}  // namespace tavrel
