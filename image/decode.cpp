#include "image/decode.h"

#include <new>
#include <utility>

#include "image/file_io.h"

#include "image/orientation.h"

namespace tavrel {

namespace {

std::optional<DecodedImage> decodeKind(ImageKind kind, std::span<const std::uint8_t> bytes, DecodeFailure* why) {
    switch (kind) {
        case ImageKind::Jpeg: return decodeJpeg(bytes, why);
        case ImageKind::Bmp: return decodeBmp(bytes, why);
        case ImageKind::Icon:
        case ImageKind::Cursor: return decodeIcon(bytes, why);
        case ImageKind::Gif: return decodeGif(bytes, why);
        case ImageKind::Pcx8:
        case ImageKind::Pcx1: return decodePcx(bytes, why);
        case ImageKind::Png: return decodePng(bytes, why);
        case ImageKind::WebP: return decodeWebp(bytes, why);
        case ImageKind::Heif:
        case ImageKind::Avif: return decodeHeif(bytes, kind, why);
        case ImageKind::Tiff: return decodeTiff(bytes, why);
        case ImageKind::Unknown: break;
    }
    return decodeFailed(why, DecodeFailure::BadSignature);
}

}  // namespace

std::optional<PictureFile> readPictureFile(const std::string& path, DecodeFailure* why) {
    ReadRefusal refusal = ReadRefusal::None;
    std::optional<FileContents> contents = readWholeFile(path, &refusal);
    if (!contents)
        return decodeFailed(why, refusal == ReadRefusal::TooLarge ? DecodeFailure::TooLarge : DecodeFailure::Unreadable);
    return PictureFile{std::move(contents->bytes), contents->complete};
}

std::optional<DecodedImage> decodeImage(std::span<const std::uint8_t> bytes, DecodeFailure* why) {
    try {
        if (bytes.size() < 8) return decodeFailed(why, DecodeFailure::Truncated);
        const ImageKind kind = detectImageKind(bytes);
        if (kind == ImageKind::Unknown) return decodeFailed(why, DecodeFailure::BadSignature);
        std::optional<DecodedImage> image = decodeKind(kind, bytes, why);
        // Upright once, here, so that sizes, previews and results all see the same picture. With
        // no memory for the turned copy the picture is refused rather than shown sideways.
        if (image && !applyOrientation(*image, recordedOrientation(kind, bytes)))
            return decodeFailed(why, DecodeFailure::TooLarge);
        return image;
    } catch (const std::bad_alloc&) {
        return decodeFailed(why, DecodeFailure::TooLarge);
    } catch (...) {
        return decodeFailed(why, DecodeFailure::Corrupt);
    }
}

std::optional<DecodedImage> decodePictureFile(const PictureFile& file, DecodeFailure* why) {
    if (!file.complete) {
        // GIF and PCX need every byte; the other kinds decode what could be read.
        const ImageKind kind = detectImageKind(file.bytes);
        if (kind == ImageKind::Gif || kind == ImageKind::Pcx8 || kind == ImageKind::Pcx1)
            return decodeFailed(why, DecodeFailure::Unreadable);
    }
    return decodeImage(file.bytes, why);
}

std::optional<DecodedImage> decodeImageFile(const std::string& path, DecodeFailure* why) {
    try {
        if (path.empty()) return decodeFailed(why, DecodeFailure::Unreadable);
        const std::optional<PictureFile> file = readPictureFile(path, why);
        if (!file) return std::nullopt;
        return decodePictureFile(*file, why);
    } catch (const std::bad_alloc&) {
        return decodeFailed(why, DecodeFailure::TooLarge);
    } catch (...) {
        return decodeFailed(why, DecodeFailure::Corrupt);
    }
}

}  // namespace tavrel
