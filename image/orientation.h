#pragma once
// The orientation a file records for its picture (the Exif Orientation tag, TIFF's own tag) and
// the step that turns a decoded picture upright. Phones store a portrait photo sideways and say
// so in this tag; everything after decoding must see the picture as it is meant to be seen.

#include <cstdint>
#include <span>

#include "image/image_types.h"

namespace tavrel {

// Exif/TIFF Orientation values: where row 0 and column 0 of the stored picture belong.
enum class Orientation : std::uint16_t {
    Upright = 1,               // as stored
    MirroredHorizontally = 2,  // columns reversed
    Rotated180 = 3,
    MirroredVertically = 4,    // rows reversed
    Transposed = 5,            // mirrored along the main diagonal
    RotatedClockwise = 6,      // turn the stored picture 90 degrees clockwise to show it
    Transversed = 7,           // mirrored along the other diagonal
    RotatedAnticlockwise = 8,  // turn the stored picture 90 degrees anticlockwise to show it
};

// The Orientation tag of IFD0 of a TIFF-structured block (an Exif block, with or without its
// "Exif\0\0" prefix, or a whole TIFF file). Anything unreadable, absent or out of 1..8 is Upright.
Orientation tiffOrientation(std::span<const std::uint8_t> block);

// The orientation a whole file of the given kind records: JPEG APP1 Exif, PNG eXIf, WebP EXIF,
// TIFF's tag. HEIF and AVIF say it in their own boxes, which their decoder applies itself, so
// they (and every other kind) are Upright here.
Orientation recordedOrientation(ImageKind kind, std::span<const std::uint8_t> file);

// Turns a decoded picture upright. Bgr24 and Bgra32 rows are turned; indexed and 1-bit rows (which
// no kind with a recorded orientation gives) are left as they are, and so are rows that are not
// well formed. False, with the picture unchanged, when memory for the turned copy is short.
bool applyOrientation(DecodedImage& image, Orientation orientation);

}  // namespace tavrel
