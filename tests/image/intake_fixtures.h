#pragma once
// Pictures of the newer kinds made in the tests with the libraries themselves, and the Exif
// blocks and chunks that record an orientation, for JPEG, PNG, WebP and TIFF files.

#include <cstdint>
#include <vector>

#include "image/image_types.h"

namespace tavrel::test {

// A picture as top-down 8-bit RGBA samples.
struct RgbaPicture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> rgba{};
};

// Four quadrants: red top left, green top right, blue bottom left, white bottom right; opaque.
RgbaPicture quadrants(std::int32_t width, std::int32_t height);

// A TIFF-structured Exif block with an IFD0 holding one other tag and then the Orientation tag
// (a SHORT), preceded by "Exif\0\0" when `withPrefix`.
ByteBuffer exifBlock(std::uint16_t orientation, bool bigEndian = false, bool withPrefix = true);

// Lossless WebP; with `exif` not empty, an extended file carrying it in an EXIF chunk.
ByteBuffer makeWebp(const RgbaPicture& picture, const ByteBuffer& exif = {});
// A lossless animated WebP, looping for ever: one frame per picture (all of one size), each
// showing for its duration in milliseconds.
ByteBuffer makeAnimatedWebp(const std::vector<RgbaPicture>& frames, const std::vector<int>& durationsMs);
// Uncompressed TIFF, RGB or RGBA (unassociated alpha) at 8 or 16 bits a sample, with the
// Orientation tag when `orientation` is not 0.
ByteBuffer makeTiff(const RgbaPicture& picture, bool withAlpha, std::uint16_t orientation = 0, int bitsPerSample = 8);
// HEIF (HEVC) or AVIF (AV1) through libheif's encoders at high quality; empty when the encoder is absent.
ByteBuffer makeHeif(const RgbaPicture& picture, bool avif, bool withAlpha = false);

// A JPEG with an APP1 Exif segment right after its start-of-image marker.
ByteBuffer withJpegExif(const ByteBuffer& jpeg, const ByteBuffer& exifWithPrefix);
// A PNG with an eXIf chunk right after its IHDR.
ByteBuffer withPngExif(const ByteBuffer& png, const ByteBuffer& exifWithoutPrefix);

// The pixel at (x, y) of a Bgra32 picture as 0xAARRGGBB, or of a Bgr24 picture as 0xFFRRGGBB.
std::uint32_t shownPixelAt(const DecodedImage& image, std::int32_t x, std::int32_t y);

}  // namespace tavrel::test
