#pragma once
// Writing a result in the format its file name asks for.

#include <cstdint>
#include <string>
#include <string_view>

#include "image/bitmap.h"
#include "image/image_types.h"

namespace tavrel {

// Stored with settings and compared with them: the values are fixed.
enum class EncodedFormat : std::int32_t { Bmp = 0, Jpeg = 1, Png = 2 };

inline constexpr int kJpegQuality = 92;

// What a saved file carries besides its pixels.
struct EncodeOptions {
    int jpegQuality = kJpegQuality;  // 1..100
    std::int32_t dotsPerInch = 0;    // print resolution; 0 writes none (as before)
};

// Baseline JPEG, chroma halved both ways (4:2:0). Empty on failure.
ByteBuffer encodeJpeg(const Bitmap& bitmap, const EncodeOptions& options = {});
// 8-bit RGB PNG. Empty on failure.
ByteBuffer encodePng(const Bitmap& bitmap, const EncodeOptions& options = {});

// The format a file name's extension names (ASCII case ignored): .jpg .jpeg .jpe .jfif -> Jpeg,
// .png -> Png, .bmp -> Bmp, anything else (no extension included) -> `fallback`.
EncodedFormat formatForName(std::string_view fileName, EncodedFormat fallback);

// A result encoded for `fileName`: a 24-bit BMP, a JPEG or a PNG. A BMP carries no print
// resolution whatever `options` say; JPEG and PNG carry options.dotsPerInch when it is in range.
// Empty when the encoder fails.
ByteBuffer encodeForName(const Bitmap& bitmap, std::string_view fileName, EncodedFormat fallback,
                         const EncodeOptions& options = {});

// Writes `bitmap` to `path` as encodeForName encodes it, replacing a file there only once the new
// one is complete. A BMP goes row by row, so a result of the largest sizes is never held twice.
// False when encoding or writing fails.
bool saveBitmap(const Bitmap& bitmap, const std::string& path, EncodedFormat fallback,
                const EncodeOptions& options = {});

}  // namespace tavrel
