#pragma once
// One picture made into one result: what `resize` does and what `batch` does to each file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "image/decode.h"
#include "image/encode.h"
#include "image/fit.h"
#include "image/image_types.h"

namespace tavrel::cli {

// The formats a result can be written in; `batch` also names files by them.
enum class OutputFormat : std::int32_t { Jpeg = 0, Png = 1, Bmp = 2, Webp = 3 };

// By a file name's extension (ASCII case ignored): .jpg .jpeg .jpe .jfif, .png, .bmp, .webp.
std::optional<OutputFormat> outputFormatForName(std::string_view fileName);
// By a --format word: jpg (or jpeg), png, bmp, webp.
std::optional<OutputFormat> outputFormatForWord(std::string_view word);
// The extension `batch` gives its files, without the dot.
const char* outputExtension(OutputFormat format);
// The format `batch` keeps for an input of this kind: its own when we write it, else JPEG.
OutputFormat outputFormatForKind(ImageKind kind);

struct ResizeSettings {
    std::int32_t width = 0;
    std::int32_t height = 0;  // 0: a square of side `width`, as the slider asks for one
    EncodeOptions encode;  // with a cap, jpegQuality is the highest quality tried
    std::int32_t presetDotsPerInch = 0;  // JPEG and PNG output without an asked print resolution
    bool fast = false;  // JPEG sources: shrink while decoding (other pixels than the program's)
    // Stretch is the program's result; cover and contain are the window's crop to fill and pad to
    // fit, made by the same core code from the whole decoded picture.
    FitMode fit = FitMode::Stretch;
    Gravity gravity = Gravity::Centre;  // cover: where the window sits; contain: where the picture does
    ColorRef background = 0xFFFFFF;     // contain: the rest of the result
    std::uint64_t maxBytes = 0;         // JPEG output: the file's largest size; 0 for no cap
};

// Reads a picture file whole (`-`: standard input); nullopt, with a one-line reason, when it
// cannot be opened, is not a plain file or is too large to be a picture.
std::optional<PictureFile> readInput(const std::string& path, std::string& error);

// Decodes `file`, makes the result as the program does and encodes it. Empty, with a one-line
// reason naming the input `name`, on failure.
ByteBuffer makeResult(const PictureFile& file, const std::string& name, const ResizeSettings& settings,
                      OutputFormat format, std::string& error);

}  // namespace tavrel::cli
