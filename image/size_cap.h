#pragma once
// A JPEG within a file-size cap: the highest quality that fits, found in a handful of encodes.
// A cap is met by quality alone; a file is never padded or cut to reach it.

#include <cstdint>
#include <optional>

#include "image/bitmap.h"
#include "image/encode.h"
#include "image/image_types.h"

namespace tavrel {

// The search runs over these qualities: the usual one at the top, and below the lowest a picture
// is not worth having.
inline constexpr int kHighestCappedQuality = kJpegQuality;
inline constexpr int kLowestCappedQuality = 10;
// Caps are given in KB of this many bytes, up to a gigabyte.
inline constexpr std::uint64_t kBytesPerKilobyte = 1024;
inline constexpr std::int64_t kMaxCapKilobytes = std::int64_t{1024} * 1024;

struct CappedJpeg {
    ByteBuffer bytes;
    int quality = 0;
};

// The JPEG of `bitmap` (with the other settings of `options`) at the highest quality from 92 (or
// options.jpegQuality when that is lower) down to 10 whose file is at most `maxBytes` long. File
// sizes grow with quality, so a binary search finds it: the top is tried first, then 10, then
// about seven between. Nothing when even quality 10 (or the top, when lower) does not fit or the
// encoder fails.
std::optional<CappedJpeg> encodeJpegWithin(const Bitmap& bitmap, std::uint64_t maxBytes, EncodeOptions options = {});

}  // namespace tavrel
