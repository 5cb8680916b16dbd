/*
 * Turns bytes or file paths into upright decoded pictures. readPicture reads the file, decodeRead
 * refuses a GIF or PCX that was read only in part, and decodeUpright detects the kind, hands the
 * bytes to that kind's decoder through decodeKind, then applies the recorded orientation. The
 * public functions wrap these and pass any failure reason out through report(why). In
 * decodeUpright and decodeFile, running out of memory becomes TooLarge and any other exception
 * becomes Corrupt.
 */
#include "image/decode.h"

#include <new>
#include <utility>

#include "image/file_io.h"

#include "image/orientation.h"

namespace tavrel {

namespace {

// Icon and Cursor share one decoder, as do the two PCX kinds; HEIF and AVIF share decodeHeif,
// which is told which of the two was detected. Unknown falls through to BadSignature.
Decoded<DecodedImage> decodeKind(ImageKind kind, std::span<const std::uint8_t> bytes) {
    switch (kind) {
        case ImageKind::Jpeg: return decodeJpeg(bytes);
        case ImageKind::Bmp: return decodeBmp(bytes);
        case ImageKind::Icon:
        case ImageKind::Cursor: return decodeIcon(bytes);
        case ImageKind::Gif: return decodeGif(bytes);
        case ImageKind::Pcx8:
        case ImageKind::Pcx1: return decodePcx(bytes);
        case ImageKind::Png: return decodePng(bytes);
        case ImageKind::WebP: return decodeWebp(bytes);
        case ImageKind::Heif:
        case ImageKind::Avif: return decodeHeif(bytes, kind);
        case ImageKind::Tiff: return decodeTiff(bytes);
        case ImageKind::Unknown: break;
    }
    return DecodeFailure::BadSignature;
}

Decoded<DecodedImage> decodeUpright(std::span<const std::uint8_t> bytes) {
    try {
        // Below 8 bytes detectImageKind gives Unknown, so a short input is reported as Truncated
        // here rather than as BadSignature.
        if (bytes.size() < 8) return DecodeFailure::Truncated;
        const ImageKind kind = detectImageKind(bytes);
        if (kind == ImageKind::Unknown) return DecodeFailure::BadSignature;
        Decoded<DecodedImage> image = decodeKind(kind, bytes);
        // Upright once, here, so that sizes, previews and results all see the same picture. With
        // no memory for the turned copy the picture is refused rather than shown sideways.
        if (image && !applyOrientation(*image, recordedOrientation(kind, bytes))) return DecodeFailure::TooLarge;
        return image;
    } catch (const std::bad_alloc&) {
        return DecodeFailure::TooLarge;
    } catch (...) {
        return DecodeFailure::Corrupt;
    }
}

Decoded<PictureFile> readPicture(const std::string& path) {
    ReadRefusal refusal = ReadRefusal::None;
    std::optional<FileContents> contents = readWholeFile(path, &refusal);
    // Every other refusal, such as a file that cannot be opened or is not a plain file, is
    // reported as Unreadable.
    if (!contents) return refusal == ReadRefusal::TooLarge ? DecodeFailure::TooLarge : DecodeFailure::Unreadable;
    return PictureFile{std::move(contents->bytes), contents->complete};
}

Decoded<DecodedImage> decodeRead(const PictureFile& file) {
    if (!file.complete) {
        // GIF and PCX need every byte; the other kinds decode what could be read.
        const ImageKind kind = detectImageKind(file.bytes);
        // Only the kind is checked here; the bytes of any other kind that was read in part still
        // go on to decodeUpright.
        if (kind == ImageKind::Gif || kind == ImageKind::Pcx8 || kind == ImageKind::Pcx1)
            return DecodeFailure::Unreadable;
    }
    return decodeUpright(file.bytes);
}

Decoded<DecodedImage> decodeFile(const std::string& path) {
    try {
        // An empty path is refused before any attempt to open a file.
        if (path.empty()) return DecodeFailure::Unreadable;
        const Decoded<PictureFile> file = readPicture(path);
        if (!file) return file.why;
        return decodeRead(*file);
    } catch (const std::bad_alloc&) {
        return DecodeFailure::TooLarge;
    } catch (...) {
        return DecodeFailure::Corrupt;
    }
}

}  // namespace

std::optional<PictureFile> readPictureFile(const std::string& path, DecodeFailure* why) {
    // Only a refusal is reported; a success leaves *why untouched.
    Decoded<PictureFile> file = readPicture(path);
    if (!file && why) *why = file.why;
    return std::move(file.value);
}

std::optional<DecodedImage> decodeImage(std::span<const std::uint8_t> bytes, DecodeFailure* why) {
    return decodeUpright(bytes).report(why);
}

std::optional<DecodedImage> decodePictureFile(const PictureFile& file, DecodeFailure* why) {
    return decodeRead(file).report(why);
}

std::optional<DecodedImage> decodeImageFile(const std::string& path, DecodeFailure* why) {
    return decodeFile(path).report(why);
}

}  // namespace tavrel
