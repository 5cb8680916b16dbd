#pragma once
// Recognising and decoding pictures from bytes or files.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "image/image_types.h"

namespace tavrel {

// Recognises the kind from the leading bytes (fewer than 8: Unknown); never from a name. The first
// 8 decide the older kinds; WebP, HEIF and AVIF are named a little further in (up to byte 64).
ImageKind detectImageKind(std::span<const std::uint8_t> firstBytes);

// Decodes without registering, turned upright as the file's recorded orientation says; nullopt on any failure, with the reason in *why when given.
std::optional<DecodedImage> decodeImage(std::span<const std::uint8_t> bytes, DecodeFailure* why = nullptr);
// Same from a file path (native bytes). A file that cannot be opened or read gives nullopt.
std::optional<DecodedImage> decodeImageFile(const std::string& path, DecodeFailure* why = nullptr);

// A file's bytes as the decoders take them; nullopt when it cannot be opened, is not a plain file
// or is too large to be a picture. `complete` is false when fewer bytes could be read than the
// file held when opened.
struct PictureFile {
    ByteBuffer bytes;
    bool complete = false;
};
std::optional<PictureFile> readPictureFile(const std::string& path, DecodeFailure* why = nullptr);
// Decodes what was read: a GIF or PCX that could not be read whole gives nullopt.
std::optional<DecodedImage> decodePictureFile(const PictureFile& file, DecodeFailure* why = nullptr);

// Per-kind decoders, each taking the whole file's bytes and giving the picture or why there is none.
Decoded<DecodedImage> decodeJpeg(std::span<const std::uint8_t> bytes);
Decoded<DecodedImage> decodePng(std::span<const std::uint8_t> bytes);
Decoded<DecodedImage> decodeBmp(std::span<const std::uint8_t> bytes);
Decoded<DecodedImage> decodeIcon(std::span<const std::uint8_t> bytes);
Decoded<DecodedImage> decodeGif(std::span<const std::uint8_t> bytes);
Decoded<DecodedImage> decodePcx(std::span<const std::uint8_t> bytes);
// These give the stored raster; decodeImage turns it upright.
Decoded<DecodedImage> decodeWebp(std::span<const std::uint8_t> bytes);
Decoded<DecodedImage> decodeTiff(std::span<const std::uint8_t> bytes);
// HEIF and AVIF alike (`kind` is the one recorded); the container's own rotation, mirroring and
// crop are applied by the library.
Decoded<DecodedImage> decodeHeif(std::span<const std::uint8_t> bytes, ImageKind kind);

}  // namespace tavrel
