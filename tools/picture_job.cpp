/*
 * Turns one picture into encoded result bytes. readInput loads a named file or all of standard
 * input, giving a reason on failure; makeResult decodes and resizes along one of three routes
 * chosen by fit mode and kind, then encodeResult encodes in the chosen format, searching for a
 * JPEG within a byte cap when one is set. Small helpers map file names, words and detected kinds
 * to output formats and extensions. Every failure leaves a message in the caller's string and
 * returns an empty result.
 */
#include "tools/picture_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <utility>

#include "image/bitmap.h"
#include "image/bmp_export.h"
#include "image/decode.h"
#include "image/drawing_surface.h"
#include "image/encode_webp.h"
#include "image/registry.h"
#include "image/resize.h"
#include "image/size_cap.h"

namespace tavrel::cli {

namespace {

// The surface the window makes: its form size.
constexpr std::int32_t kSurfaceWidth = 48;
constexpr std::int32_t kSurfaceHeight = 32;

// Changes only A–Z, whatever the locale.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `text` is lowered, so `suffix` must be given in lower case: "PHOTO.JPG" matches ".jpg".
bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    for (std::size_t k = 0; k < suffix.size(); ++k) {
        if (lowerAscii(text[text.size() - suffix.size() + k]) != suffix[k]) return false;
    }
    return true;
}

// `capNotMet` is set only on the capped JPEG route, so callers start it false.
ByteBuffer encodeResult(const Bitmap& bitmap, OutputFormat format, const ResizeSettings& settings, bool& capNotMet) {
    EncodeOptions options = settings.encode;
    // BMP never takes the preset resolution; its header gets only a resolution set in
    // settings.encode.
    if (format != OutputFormat::Bmp && options.dotsPerInch == 0) options.dotsPerInch = settings.presetDotsPerInch;
    // The byte cap applies only to JPEG; other formats ignore maxBytes.
    if (format == OutputFormat::Jpeg && settings.maxBytes > 0) {
        // The same search as the window's capped save.
        std::optional<CappedJpeg> capped = encodeJpegWithin(bitmap, settings.maxBytes, options);
        capNotMet = !capped;
        return capped ? std::move(capped->bytes) : ByteBuffer{};
    }
    switch (format) {
        case OutputFormat::Jpeg: return encodeJpeg(bitmap, options);
        case OutputFormat::Png: return encodePng(bitmap, options);
        case OutputFormat::Webp: return encodeWebp(bitmap, options);
        case OutputFormat::Bmp: {
            // The result's own bytes; a print resolution, when asked for, goes in its header.
            ByteBuffer bmp = exportBmp(bitmap);
            // A header that cannot take the resolution gives an empty result, which makeResult
            // reports as an encoding failure.
            if (options.dotsPerInch > 0 && !setBmpDotsPerInch(bmp, options.dotsPerInch)) return {};
            return bmp;
        }
    }
    // Reached only for a value outside the enumerators.
    return {};
}

}  // namespace

// The dot is part of each suffix, so "png" alone gives nullopt while "x.JFIF" gives JPEG.
std::optional<OutputFormat> outputFormatForName(std::string_view fileName) {
    for (std::string_view jpeg : {".jpg", ".jpeg", ".jpe", ".jfif"}) {
        if (endsWithIgnoringCase(fileName, jpeg)) return OutputFormat::Jpeg;
    }
    if (endsWithIgnoringCase(fileName, ".png")) return OutputFormat::Png;
    if (endsWithIgnoringCase(fileName, ".bmp")) return OutputFormat::Bmp;
    if (endsWithIgnoringCase(fileName, ".webp")) return OutputFormat::Webp;
    return std::nullopt;
}

// Exact and case-sensitive: "JPG" gives nullopt.
std::optional<OutputFormat> outputFormatForWord(std::string_view word) {
    if (word == "jpg" || word == "jpeg") return OutputFormat::Jpeg;
    if (word == "png") return OutputFormat::Png;
    if (word == "bmp") return OutputFormat::Bmp;
    if (word == "webp") return OutputFormat::Webp;
    return std::nullopt;
}

// JPEG is always "jpg", even for an input named .jpeg.
const char* outputExtension(OutputFormat format) {
    switch (format) {
        case OutputFormat::Jpeg: return "jpg";
        case OutputFormat::Png: return "png";
        case OutputFormat::Bmp: return "bmp";
        case OutputFormat::Webp: return "webp";
    }
    return "jpg";
}

// Only PNG and BMP keep their kind; every other kind, Unknown included, becomes JPEG.
OutputFormat outputFormatForKind(ImageKind kind) {
    switch (kind) {
        case ImageKind::Png: return OutputFormat::Png;
        case ImageKind::Bmp: return OutputFormat::Bmp;
        default: return OutputFormat::Jpeg;
    }
}

std::optional<PictureFile> readInput(const std::string& path, std::string& error) {
    if (path == "-") {
        // Standard input is read to its end, up to what a picture file may hold.
        constexpr std::size_t kMaxBytes = 0x7fffffffu;
        PictureFile file;
        // 64 KiB read per call.
        std::uint8_t chunk[1 << 16];
        for (;;) {
            const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                error = std::string("cannot read standard input: ") + std::strerror(errno);
                return std::nullopt;
            }
            if (got == 0) break;
            // Checked before appending, so the buffer never grows past kMaxBytes.
            if (file.bytes.size() + static_cast<std::size_t>(got) > kMaxBytes) {
                error = "standard input is too large to be a picture";
                return std::nullopt;
            }
            file.bytes.insert(file.bytes.end(), chunk, chunk + got);
        }
        file.complete = true;
        return file;
    }
    // Cleared so that a failure which sets no errno falls back to EIO below.
    errno = 0;
    DecodeFailure why = DecodeFailure::None;
    std::optional<PictureFile> file = readPictureFile(path, &why);
    if (file) return file;
    // Saved before stat, which may overwrite errno.
    const int openError = errno;
    struct stat info {};
    // Reasons are tried in order: cannot stat, not a regular file, too large to decode, then the
    // open error.
    if (::stat(path.c_str(), &info) != 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        error = path + " is not a file";
    } else if (why == DecodeFailure::TooLarge) {
        error = path + " is too large to be a picture";
    } else {
        error = "cannot open " + path + ": " + std::strerror(openError != 0 ? openError : EIO);
    }
    return std::nullopt;
}

ByteBuffer makeResult(const PictureFile& file, const std::string& name, const ResizeSettings& settings,
                      OutputFormat format, std::string& error) {
    const auto decodeError = [&](DecodeFailure why) {
        error = "cannot read a picture from " + name + " (" + decodeFailureName(why) + ")";
        return ByteBuffer{};
    };
    // Empty input is refused before any decoder sees it.
    if (file.bytes.empty()) {
        error = name + " is empty";
        return {};
    }
    DecodeFailure why = DecodeFailure::None;
    // Only the two stretch routes draw on this surface.
    DrawingSurface surface(kSurfaceWidth, kSurfaceHeight, pixelFromColorRef(kDefaultButtonFace), StretchMode::Halftone);
    Bitmap result;
    if (settings.fit != FitMode::Stretch) {
        // As the window makes it: the whole picture drawn on white, then fitted. A photo is decoded
        // whole here, not streamed, so that both give the same bytes.
        std::optional<DecodedImage> picture = decodePictureFile(file, &why);
        if (!picture) return decodeError(why);
        Bitmap onWhite;
        if (!pictureOnWhite(onWhite, *picture)) {
            error = "not enough memory to draw " + name;
            return {};
        }
        // The decoded picture is freed before fitting, so only the white-backed copy and the
        // result are held.
        picture.reset();
        FitRequest request;
        request.mode = settings.fit;
        request.crop = cropViewFor(settings.gravity);
        request.gravity = settings.gravity;
        request.background = settings.background;
        // A single side asks for a square, as the slider does.
        result = fitToBitmap(onWhite, settings.width, settings.height == 0 ? settings.width : settings.height, request);
    } else if (detectImageKind(file.bytes) == ImageKind::Jpeg) {
        // A photo is stretched row by row as it is decoded: the same result without holding it.
        result = resizeJpegBytes(surface, file.bytes, settings.width, settings.height, &why, settings.fast);
        // Empty pixels with no decode failure fall through to the memory message below.
        if (result.pixels.empty() && why != DecodeFailure::None) return decodeError(why);
    } else {
        std::optional<DecodedImage> picture = decodePictureFile(file, &why);
        if (!picture) return decodeError(why);
        ImageRegistry registry;
        // The registry owns the decoded picture for this call only.
        result = resizeImage(surface, registry, registry.add(std::move(*picture)), settings.width, settings.height);
    }
    if (result.pixels.empty()) {
        error = "not enough memory for the result";
        return {};
    }
    bool capNotMet = false;
    ByteBuffer encoded = encodeResult(result, format, settings, capNotMet);
    // The KB figure is rounded down by integer division; the quality shown is the lower of
    // kLowestCappedQuality and the requested quality.
    if (capNotMet) {
        error = "the result of " + name + " cannot be made a JPEG of at most " +
                std::to_string(settings.maxBytes / kBytesPerKilobyte) + " KB at this size, even at quality " +
                std::to_string(std::min(kLowestCappedQuality, settings.encode.jpegQuality)) +
                "; choose a smaller size or a larger --max-kb";
    } else if (encoded.empty()) {
        error = std::string("cannot encode the result of ") + name + " as " + outputExtension(format);
    }
    return encoded;
}

}  // namespace tavrel::cli
