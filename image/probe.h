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

// The same from a file, reading only a first part of it when that holds the headers.
std::optional<PictureFacts> probePictureFile(const std::string& path, DecodeFailure* why = nullptr);

// The orientation in an Exif block (a TIFF header and its first directory); 1 when it holds none
// or a value outside 1..8.
std::int32_t exifOrientation(std::span<const std::uint8_t> exif);

}  // namespace tavrel
