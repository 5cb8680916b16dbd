#pragma once
// JPEG decoding row by row, so a consumer can work on each row while the next is decoded.

#include <cstdint>
#include <optional>
#include <span>

#include "image/image_types.h"

namespace tavrel {

// Receives a JPEG's rows as they are decoded, top row first, each 3 * width bytes of blue, green,
// red. The decoder runs inside libjpeg's error handling, so none of these may throw.
class JpegRowSink {
public:
    // The output size, known before any row; false stops the decode (reported as TooLarge).
    virtual bool begin(std::int32_t width, std::int32_t height) noexcept = 0;
    // Where row y (0 = top) is to be written: at least 3 * width bytes; nullptr stops the decode.
    virtual std::uint8_t* rowBuffer(std::int32_t y) noexcept = 0;
    // Row y now holds its final pixels.
    virtual void rowDone(std::int32_t y) noexcept = 0;

protected:
    ~JpegRowSink() = default;
};

// The least size a decode may shrink to: the decoder then works at 1/2, 1/4 or 1/8 of the picture's
// size (the smallest that keeps both sides at least this large), which is much faster but gives
// other pixels than the full-size decode. 0 x 0 always decodes at full size.
struct JpegShrinkLimit {
    std::int32_t minWidth = 0;
    std::int32_t minHeight = 0;
};

// Decodes the whole stream into `sink`: None, or why it failed. The sink may have received rows
// before a failure (a fatal error in the last scan).
DecodeFailure decodeJpegRows(std::span<const std::uint8_t> bytes, JpegRowSink& sink, JpegShrinkLimit shrink = {});

// What a JPEG's header says, read without decoding any pixels.
struct JpegHeader {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t dotsPerInch = 0;  // the JFIF density in inches or centimetres; 0 when it gives none
};

// Reads the markers up to the first frame header; fails with the reason when they do not read as
// a JPEG's.
Decoded<JpegHeader> readJpegHeader(std::span<const std::uint8_t> bytes);

}  // namespace tavrel
