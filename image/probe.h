#pragma once
// What a picture file says about itself, read from its headers without decoding its pixels.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "image/image_types.h"

namespace tavrel {

struct PictureFacts {
    ImageKind kind = ImageKind::Unknown;
    std::int32_t width = 0;   // as the picture is meant to be seen: sides swapped for orientations 5 to 8
    std::int32_t height = 0;
    std::int32_t frames = 1;       // images of an animation; 1 for a still
    std::int32_t dotsPerInch = 0;  // the horizontal print resolution the file records; 0 when none
    std::int32_t orientation = 1;  // Exif orientation 1..8; 1 when the file records none
};

// Reads the headers of the picture in `bytes`: nullopt, with the reason in *why, when they are
// not a picture the program reads (the same kinds and the same pixel cap as decoding). Bytes
// that end after the headers still give the facts; a GIF counts the images it holds up to the end.
std::optional<PictureFacts> probePicture(std::span<const std::uint8_t> bytes, DecodeFailure* why = nullptr);

// The same from a file, reading only a first part of it when that holds the headers (HEIF, AVIF,
// TIFF and GIF are read whole). Orientation found only past that part (a PNG eXIf chunk after
// the image data) is not seen: such a file reports the sides as stored.
std::optional<PictureFacts> probePictureFile(const std::string& path, DecodeFailure* why = nullptr);

// Header readers that share their decoder's library set-up and limits (heif.cpp, tiff.cpp).
// Width and height are as the picture is shown; orientation is left to probePicture.
Decoded<PictureFacts> probeHeif(std::span<const std::uint8_t> bytes, ImageKind kind);
Decoded<PictureFacts> probeTiff(std::span<const std::uint8_t> bytes);

}  // namespace tavrel
