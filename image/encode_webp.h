#pragma once
// WebP results, for the command line's output formats.

#include "image/bitmap.h"
#include "image/encode.h"
#include "image/image_types.h"

namespace tavrel {

// Lossy WebP at options.jpegQuality (the same 1..100 scale). The format stores no print
// resolution, so options.dotsPerInch is not written. Empty on failure, including sides above
// WebP's limit of 16383.
ByteBuffer encodeWebp(const Bitmap& bitmap, const EncodeOptions& options = {});

}  // namespace tavrel
