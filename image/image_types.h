#pragma once
// Types shared by every part of the image layer: decoded pictures, their kinds and why a decode failed.

#include <cstdint>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace tavrel {

using ByteBuffer = std::vector<std::uint8_t>;

// Stored in decoded pictures and printed by the CLI; the values are fixed.
enum class ImageKind : std::int32_t {
    Unknown = 0,
    Jpeg = 1,
    Bmp = 2,
    Icon = 3,
    Cursor = 4,
    Gif = 5,
    Pcx8 = 6,
    Pcx1 = 7,
    Png = 8,
    WebP = 9,
    Heif = 10,
    Avif = 11,
    Tiff = 12,
};

const char* imageKindName(ImageKind kind);

// Why a decode gave no picture; kept beside the result so tests can tell which check fired.
enum class DecodeFailure : std::int32_t {
    None = 0,
    Truncated = 1,     // the data ends before a required part
    BadSignature = 2,  // the leading bytes name no kind we read
    Unsupported = 3,   // a valid file in a variant we do not read (RLE BMP, 16-bit BMP, ...)
    TooLarge = 4,      // the sizes exceed our pixel cap or do not fit in memory
    Corrupt = 5,       // inconsistent header or data
    Unreadable = 6,    // the file could not be opened or read
};

const char* decodeFailureName(DecodeFailure failure);

// What a decoding step gives back: its value, or no value and the reason. A step returns a T
// (the reason stays None) or a DecodeFailure, and callers test and read it as an optional.
template <typename T>
struct Decoded {
    std::optional<T> value;
    DecodeFailure why = DecodeFailure::None;

    // Implicit both ways, so that a step returns its value or its reason as it is.
    // cppcheck-suppress noExplicitConstructor
    Decoded(T result) : value(std::move(result)) {}
    // cppcheck-suppress noExplicitConstructor
    Decoded(DecodeFailure reason) : why(reason) {}

    explicit operator bool() const noexcept { return value.has_value(); }
    T& operator*() & { return *value; }
    const T& operator*() const& { return *value; }
    T&& operator*() && { return *std::move(value); }
    T* operator->() { return &*value; }
    const T* operator->() const { return &*value; }

    // For the entry points that report through a pointer: the reason into *out when given.
    std::optional<T> report(DecodeFailure* out) && {
        if (out) *out = why;
        return std::move(value);
    }
};

// How a decoded picture's rows hold their pixels.
enum class PixelFormat : std::int32_t {
    Bgr24 = 0,     // blue, green, red
    Bgra32 = 1,    // blue, green, red, straight alpha
    Indexed8 = 2,  // one byte a pixel, an index into `palette`
    Mono1 = 3,     // one bit a pixel, most significant bit leftmost: palette[0] for 0, palette[1] for 1
};

// One decoded picture, whatever its kind: rows top-down, `stride` bytes apart.
// width x height is the picture's size (a GIF's logical screen). The rows may cover only its
// top-left rowsWidth x rowsHeight (a GIF's first image); the rest shows the colour transparency is
// drawn on. Bgra32 pictures of icons and cursors blend over what they are drawn on; the others'
// transparency is composited onto a given colour. WebP, HEIF, AVIF and TIFF pictures are Bgra32
// (first frame, image or page; deeper samples reduced to 8 bits).
struct DecodedImage {
    ImageKind kind = ImageKind::Unknown;
    std::int32_t width = 0;
    std::int32_t height = 0;
    PixelFormat format = PixelFormat::Bgr24;
    std::int32_t rowsWidth = 0;
    std::int32_t rowsHeight = 0;
    std::size_t stride = 0;
    ByteBuffer pixels;
    std::vector<std::uint32_t> palette;  // Indexed8 and Mono1: 0x00RRGGBB entries (blue first in memory)

    // Whether the rows, stride and palette hold together: a picture that fails this draws nothing.
    bool wellFormed() const;
};

// Bytes a row of `width` pixels takes at least in `format`.
std::size_t minimumStride(PixelFormat format, std::int32_t width);

// Sizes a pixel block to `size` bytes (zeroed); false when memory is short. Big blocks ask the
// system for huge pages first: faulting in a large picture 4 KiB at a time costs more than decoding it.
bool resizePixelBlock(ByteBuffer& block, std::size_t size) noexcept;

// Handle of a registered picture; 0 is no picture.
using ImageHandle = std::uint32_t;

// A rectangle of pixels: its top-left corner and its size.
struct PixelRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const PixelRect&) const = default;
};

}  // namespace tavrel
