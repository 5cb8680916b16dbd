/*
 * Writes Bitmaps as uncompressed 24-bit bottom-up BMP files with a 54-byte header, and reads such
 * files back. writeBmp streams the header and then each row through a callback. makeBmp builds a
 * zeroed file with filled headers, bmpPixelRows points at its top picture row with a negative
 * step, and exportBmp fills the rows through that view. setBmpDotsPerInch patches both resolution
 * fields of a header. bitmapFromBmp accepts only 24-bit uncompressed files.
 */
#include "image/bmp_export.h"

#include <new>

#include "image/byte_reader.h"
#include "image/byte_writer.h"
#include "image/size_limits.h"

namespace tavrel {

namespace {

// The whole file's size, or 0 when it would not fit its 32-bit size fields.
std::uint64_t bmpFileSize(std::int64_t width, std::int64_t height) {
    // The width and height must fit the header's 32-bit fields.
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return 0;
    const std::uint64_t fileSize = kBmpHeaderBytes + bmpStride(width) * static_cast<std::uint64_t>(height);
    return fileSize > 0xFFFFFFFFu ? 0 : fileSize;
}

// Both headers of a file of width x height whose size bmpFileSize has passed, into 54 zeroed bytes.
void putBmpHeaders(std::uint8_t* header, std::int64_t width, std::int64_t height) {
    const std::uint64_t fileSize = bmpFileSize(width, height);
    // The image size is everything after the headers, padding included.
    const std::uint64_t imageSize = fileSize - kBmpHeaderBytes;
    header[0] = 'B';
    header[1] = 'M';
    putU32(header + 2, static_cast<std::uint32_t>(fileSize));
    putU32(header + 10, kBmpHeaderBytes);  // pixel data offset
    putU32(header + 14, 40);               // info header size
    putU32(header + 18, static_cast<std::uint32_t>(width));
    putU32(header + 22, static_cast<std::uint32_t>(height));  // positive: bottom row first
    putU16(header + 26, 1);                                   // planes
    putU16(header + 28, 24);                                  // bits per pixel
    putU32(header + 34, static_cast<std::uint32_t>(imageSize));  // compression (30) stays 0
}

// One bitmap row as the file stores it: blue, green, red, then zeros up to the stride.
void putBmpRow(const Pixel* in, std::int32_t width, std::uint8_t* out) {
    // Padding bytes are never written. They stay zero from the zeroed buffer in makeBmp, and from
    // the row buffer that writeBmp resizes once and reuses.
    for (std::int32_t x = 0; x < width; ++x, out += 3) {
        out[0] = pixelBlue(in[x]);
        out[1] = pixelGreen(in[x]);
        out[2] = pixelRed(in[x]);
    }
}

bool usableBitmap(const Bitmap& bitmap) {
    return bitmap.width > 0 && bitmap.height > 0 &&
           bitmap.pixels.size() >= static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height);
}

}  // namespace

ByteBuffer makeBmp(std::int64_t width, std::int64_t height) {
    const std::uint64_t fileSize = bmpFileSize(width, height);
    // Memory is checked before the single allocation of the whole file.
    if (fileSize == 0 || !memoryAvailableFor(fileSize)) return {};
    ByteBuffer out;
    try {
        out.resize(static_cast<std::size_t>(fileSize));  // zeros: reserved fields and row padding
    } catch (const std::bad_alloc&) {
        return {};
    }
    putBmpHeaders(out.data(), width, height);
    return out;
}

bool setBmpDotsPerInch(ByteBuffer& bmp, std::int32_t dotsPerInch) {
    // Bytes 38 and 42 hold the horizontal and vertical resolution, stored in pixels per metre.
    if (bmp.size() < kBmpHeaderBytes || dotsPerInch < 0) return false;
    putU32(bmp.data() + 38, pixelsPerMetre(dotsPerInch));  // horizontal
    putU32(bmp.data() + 42, pixelsPerMetre(dotsPerInch));  // vertical
    return true;
}

bool writeBmp(const Bitmap& bitmap, const WriteBytes& write) {
    if (!usableBitmap(bitmap) || bmpFileSize(bitmap.width, bitmap.height) == 0) return false;
    // Zeroing the header leaves compression and the other unset fields at 0.
    std::uint8_t header[kBmpHeaderBytes] = {};
    putBmpHeaders(header, bitmap.width, bitmap.height);
    if (!write(header)) return false;
    ByteBuffer row;
    try {
        row.resize(static_cast<std::size_t>(bmpStride(bitmap.width)));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The height is stored positive, so the file lists rows from the bottom up.
    for (std::int32_t y = bitmap.height - 1; y >= 0; --y) {
        putBmpRow(bitmap.row(y), bitmap.width, row.data());
        if (!write(row)) return false;
    }
    return true;
}

PixelRows bmpPixelRows(ByteBuffer& bmp) {
    if (bmp.size() < kBmpHeaderBytes) return {};
    const auto width = static_cast<std::int32_t>(loadU32le(bmp.data() + 18));
    const auto height = static_cast<std::int32_t>(loadU32le(bmp.data() + 22));
    const auto stride = static_cast<std::ptrdiff_t>(bmpStride(width));
    // The rows are counted by division, so stride * height is never formed. The width test comes
    // first, so a zero stride is never divided by.
    if (width <= 0 || height <= 0 || (bmp.size() - kBmpHeaderBytes) / static_cast<std::size_t>(stride) < static_cast<std::size_t>(height)) {
        return {};
    }
    // first points at the file's last row, which is the picture's top row, and each step moves one
    // stride back. With height 2 and stride 12, row 0 is at byte 66 and row 1 at byte 54.
    return {bmp.data() + kBmpHeaderBytes + stride * (height - 1), -stride, width, height, 3};
}

ByteBuffer exportBmp(const Bitmap& bitmap) {
    if (!usableBitmap(bitmap)) return {};
    ByteBuffer out = makeBmp(bitmap.width, bitmap.height);
    const PixelRows rows = bmpPixelRows(out);
    if (!rows.first) return {};
    // Adding y * rowStep walks down the picture and backwards through the file.
    for (std::int32_t y = 0; y < bitmap.height; ++y) putBmpRow(bitmap.row(y), bitmap.width, rows.first + y * rows.rowStep);
    return out;
}

std::optional<Bitmap> bitmapFromBmp(std::span<const std::uint8_t> bytes) {
    ByteReader reader(bytes);
    const std::uint16_t signature = reader.readU16le();
    reader.skip(8);  // file size and reserved fields: not needed to read the rows
    const std::uint32_t pixelOffset = reader.readU32le();
    const std::uint32_t headerSize = reader.readU32le();
    const std::int32_t width = reader.readI32le();
    const std::int32_t storedHeight = reader.readI32le();
    reader.skip(2);  // planes
    const std::uint16_t bitsPerPixel = reader.readU16le();
    const std::uint32_t compression = reader.readU32le();
    if (reader.failed() || signature != 0x4D42 || headerSize < 40 || bitsPerPixel != 24 || compression != 0 ||
        storedHeight == INT32_MIN) {
        return std::nullopt;
    }
    const std::int32_t height = storedHeight < 0 ? -storedHeight : storedHeight;
    const std::uint64_t stride = bmpStride(width);
    const auto rowsSize = checkedBlockSize(width, height, static_cast<std::int64_t>(stride));
    // The offset is checked before the subtraction so that it cannot wrap.
    if (!rowsSize || pixelOffset > bytes.size() || *rowsSize > bytes.size() - pixelOffset) return std::nullopt;

    Bitmap bitmap;
    if (!allocateBitmap(bitmap, width, height, 0)) return std::nullopt;
    const std::uint8_t* line = bytes.data() + pixelOffset;
    for (std::int32_t stored = 0; stored < height; ++stored, line += stride) {
        // A positive stored height means bottom-up storage, so stored row 0 fills the picture's
        // last row.
        Pixel* out = bitmap.row(storedHeight > 0 ? height - 1 - stored : stored);
        const std::uint8_t* in = line;
        // The file's blue, green, red bytes are passed to makePixel in reverse order, as red,
        // green, blue.
        for (std::int32_t x = 0; x < width; ++x, in += 3) out[x] = makePixel(in[2], in[1], in[0]);
    }
    return bitmap;
}

}  // namespace tavrel
