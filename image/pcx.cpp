#include "image/pcx.h"

#include <algorithm>
#include <cstring>

#include "image/bitmap.h"
#include "image/byte_reader.h"
#include "image/decode.h"
#include "image/size_limits.h"

namespace tavrel {
namespace {

constexpr std::uint8_t kManufacturer = 0x0A;
constexpr std::uint8_t kRunLength = 1;
constexpr std::int8_t kNewestVersion = 5;
// A byte above this is a run of (byte - 0xC0) copies of the next byte; 0xC0 itself is a literal.
constexpr std::uint8_t kRunMarker = 0xC0;

// Decodes run-length rows. A row takes bytes until at least `rowBytes` have been produced; bytes of
// a run beyond the row's stride are dropped, never carried into the next row. Data that ends early
// leaves the remaining rows as they were (zero).
void decodeRows(ByteReader& in, std::uint8_t* rows, std::size_t stride, std::size_t rowBytes, std::size_t height) {
    for (std::size_t y = 0; y < height; ++y) {
        std::uint8_t* row = rows + y * stride;
        std::size_t produced = 0;
        while (produced < rowBytes) {
            std::uint8_t value = in.readU8();
            std::size_t count = 1;
            if (value > kRunMarker) {
                count = value - kRunMarker;
                value = in.readU8();
            }
            if (in.failed()) return;
            if (produced < stride) std::memset(row + produced, value, std::min(count, stride - produced));
            produced += count;
        }
    }
}

// The 256 colours after the marker, red, green, blue each. Only complete entries are taken when
// the file ends inside the palette; the others stay black.
void readPalette(ByteReader& in, std::vector<Pixel>& colours) {
    if (in.readU8() != kPcxPaletteMarker || in.failed()) return;
    for (std::size_t i = 0; i < colours.size() && in.remaining() >= 3; ++i) {
        const std::uint8_t red = in.readU8();
        const std::uint8_t green = in.readU8();
        const std::uint8_t blue = in.readU8();
        colours[i] = makePixel(red, green, blue);
    }
}

Decoded<DecodedImage> decodePcx8(std::span<const std::uint8_t> bytes, const PcxHeader& header) {
    const std::int32_t width = header.width();
    const std::int32_t height = header.height();
    if (header.bytesPerLine <= 0 || header.planes == 0) return DecodeFailure::Corrupt;
    // A bytes-per-line below the width still gets rows wide enough for the header's width, so
    // whoever reads the bitmap by its width stays inside the block.
    const std::int64_t lineBytes = std::max<std::int64_t>(std::int64_t{header.bytesPerLine} * header.planes, width);
    const std::int64_t stride = (lineBytes + 3) & ~std::int64_t{3};
    // Counted as one byte a pixel, so a huge bytes-per-line meets the pixel cap too.
    const auto size = checkedBlockSize(stride, height, stride, kPcxPaletteBytes);
    if (!size) return DecodeFailure::TooLarge;

    DecodedImage decoded;
    decoded.kind = ImageKind::Pcx8;
    decoded.width = decoded.rowsWidth = width;
    decoded.height = decoded.rowsHeight = height;
    decoded.format = PixelFormat::Indexed8;
    decoded.stride = static_cast<std::size_t>(stride);
    if (!resizePixelBlock(decoded.pixels, *size - kPcxPaletteBytes)) return DecodeFailure::TooLarge;
    decoded.palette.assign(256, 0);

    ByteReader in(bytes);
    in.seek(kPcxHeaderBytes);
    // Only the first plane of each row is decoded.
    decodeRows(in, decoded.pixels.data(), decoded.stride, static_cast<std::size_t>(header.bytesPerLine),
               static_cast<std::size_t>(height));
    readPalette(in, decoded.palette);
    return decoded;
}

Decoded<DecodedImage> decodePcx1(std::span<const std::uint8_t> bytes, const PcxHeader& header) {
    const std::int32_t width = header.width();
    const std::int32_t height = header.height();
    // Rows hold ceil(width / 8) bytes, padded to an even count; bytes-per-line plays no part.
    const std::int64_t rowBytes = (std::int64_t{width} + 7) / 8;
    const std::int64_t stride = (rowBytes + 1) & ~std::int64_t{1};
    const auto size = checkedBlockSize(width, height, stride);
    if (!size) return DecodeFailure::TooLarge;

    DecodedImage decoded;
    decoded.kind = ImageKind::Pcx1;
    decoded.width = decoded.rowsWidth = width;
    decoded.height = decoded.rowsHeight = height;
    decoded.format = PixelFormat::Mono1;
    decoded.stride = static_cast<std::size_t>(stride);
    // Black for 0 bits and white for 1 bits, as 1-bit pictures look wherever they are drawn.
    decoded.palette = {makePixel(0, 0, 0), makePixel(255, 255, 255)};
    if (!resizePixelBlock(decoded.pixels, *size)) return DecodeFailure::TooLarge;
    ByteReader in(bytes);
    in.seek(kPcxHeaderBytes);
    decodeRows(in, decoded.pixels.data(), static_cast<std::size_t>(stride), static_cast<std::size_t>(rowBytes),
               static_cast<std::size_t>(height));
    return decoded;
}

}  // namespace

std::optional<PcxHeader> readPcxHeader(std::span<const std::uint8_t> bytes) {
    if (bytes.size() <= kPcxHeaderBytes) return std::nullopt;
    ByteReader in(bytes);
    PcxHeader header;
    header.manufacturer = in.readU8();
    header.version = static_cast<std::int8_t>(in.readU8());
    header.encoding = in.readU8();
    header.bitsPerPixel = in.readU8();
    header.xMin = in.readI16le();
    header.yMin = in.readI16le();
    header.xMax = in.readI16le();
    header.yMax = in.readI16le();
    in.seek(65);
    header.planes = in.readU8();
    header.bytesPerLine = in.readI16le();
    if (in.failed()) return std::nullopt;
    return header;
}

Decoded<DecodedImage> decodePcx(std::span<const std::uint8_t> bytes) {
    const auto header = readPcxHeader(bytes);
    if (!header) return DecodeFailure::Truncated;
    if (header->manufacturer != kManufacturer || header->encoding != kRunLength || header->version > kNewestVersion)
        return DecodeFailure::BadSignature;
    if (header->width() <= 0 || header->height() <= 0) return DecodeFailure::Corrupt;

    if (header->bitsPerPixel == 1 && header->planes == 1) return decodePcx1(bytes, *header);
    if (header->bitsPerPixel == 8) return decodePcx8(bytes, *header);
    return DecodeFailure::Unsupported;
}

}  // namespace tavrel
