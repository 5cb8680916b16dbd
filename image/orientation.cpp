/*
 * Finds the orientation a file records and turns decoded pixels to match it. The JPEG, PNG and
 * WebP walkers each step through their container's segments or chunks to find an Exif or TIFF
 * block and pass it to tiffOrientation, which reads IFD0 through a bounds-checked EndianReader.
 * Malformed, missing or out-of-range data gives Upright rather than an error. recordedOrientation
 * picks the walker by kind, and applyOrientation builds a turned copy of Bgr24 or Bgra32 rows,
 * replacing the image's pixels and sizes only once that copy exists.
 */
#include "image/orientation.h"

#include <cstddef>
#include <cstring>

#include "image/byte_reader.h"
#include "image/size_limits.h"

namespace tavrel {

namespace {

// Bounds-checked reads in either byte order; a read past the end gives 0 and sets `failed`.
class EndianReader {
public:
    EndianReader(std::span<const std::uint8_t> data, bool bigEndian) : data_(data), bigEndian_(bigEndian) {}

    bool failed() const { return failed_; }
    std::uint16_t u16At(std::size_t offset) {
        // The offset is checked against the size before subtracting, so `size - offset` cannot
        // wrap; with size 10 and offset 9 only one byte remains and the read fails.
        if (offset > data_.size() || data_.size() - offset < 2) return fail();
        const std::uint8_t* p = data_.data() + offset;
        return bigEndian_ ? loadU16be(p) : loadU16le(p);
    }
    std::uint32_t u32At(std::size_t offset) {
        if (offset > data_.size() || data_.size() - offset < 4) return fail();
        const std::uint8_t* p = data_.data() + offset;
        return bigEndian_ ? loadU32be(p) : loadU32le(p);
    }

private:
    // The 0 also serves u32At through conversion. failed_ is never cleared, so a caller can make
    // several reads and check once.
    std::uint16_t fail() {
        failed_ = true;
        return 0;
    }

    std::span<const std::uint8_t> data_;
    bool bigEndian_;
    bool failed_ = false;
};

// An explicit length lets texts with embedded zero bytes such as "Exif\0\0" compare in full.
bool startsWith(std::span<const std::uint8_t> bytes, const char* text, std::size_t length) {
    return bytes.size() >= length && std::memcmp(bytes.data(), text, length) == 0;
}

// JPEG: the first APP1 segment that holds Exif, among the segments before the first scan.
Orientation jpegOrientation(std::span<const std::uint8_t> file) {
    constexpr std::uint8_t kApp1 = 0xE1, kStartOfScan = 0xDA, kEndOfImage = 0xD9;
    std::size_t at = 2;  // after the start-of-image marker
    // Each pass needs four bytes: the marker pair and a possible length field.
    while (at <= file.size() && file.size() - at >= 4) {
        // Any byte other than 0xFF where a marker belongs ends the search.
        if (file[at] != 0xFF) return Orientation::Upright;
        const std::uint8_t marker = file[at + 1];
        if (marker == 0xFF) {  // fill byte before a marker
            ++at;
            continue;
        }
        if (marker == kStartOfScan || marker == kEndOfImage) return Orientation::Upright;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
            at += 2;
            continue;
        }
        const std::size_t length = loadU16be(file.data() + at + 2);  // counts itself
        // The length counts its own two bytes, so values below 2 are malformed. The payload check
        // subtracts from the file size instead of adding to `at`, so a huge length cannot
        // overflow.
        if (length < 2 || length - 2 > file.size() - at - 4) return Orientation::Upright;
        const auto payload = file.subspan(at + 4, length - 2);
        if (marker == kApp1 && startsWith(payload, "Exif\0\0", 6)) return tiffOrientation(payload);
        // Skips the marker pair plus the counted bytes; at 2 with length 16 the next marker is at
        // 20.
        at += 2 + length;
    }
    return Orientation::Upright;
}

// ImageMagick's older way in PNG: a tEXt chunk "Raw profile type exif" whose text is a newline,
// "exif", a newline, the byte count, a newline and the Exif block in hex, broken into lines.
Orientation rawProfileOrientation(std::span<const std::uint8_t> text) {
    constexpr char kKeyword[] = "Raw profile type exif";
    // sizeof counts the terminating zero, which matches the zero that ends a tEXt keyword: 22
    // bytes.
    constexpr std::size_t kKeywordBytes = sizeof kKeyword;  // with its zero separator
    if (text.size() < kKeywordBytes || std::memcmp(text.data(), kKeyword, kKeywordBytes) != 0)
        return Orientation::Upright;
    std::size_t at = kKeywordBytes;
    // Past the "exif" line and the byte count's line.
    for (int lines = 0; lines < 3 && at < text.size(); ++at) {
        if (text[at] == '\n') ++lines;
    }
    // The first few hundred bytes hold IFD0 in every writer's block; that is all we read.
    constexpr std::size_t kMaxBytes = 4096;
    ByteBuffer block;
    // Holds a pending high nibble, or -1 when there is none; an odd trailing digit is dropped.
    int high = -1;
    for (; at < text.size() && block.size() < kMaxBytes; ++at) {
        const std::uint8_t c = text[at];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else if (c == '\n' || c == ' ') continue;
        else break;
        if (high < 0) {
            high = digit;
        } else {
            // The digits "4d" give 4 * 16 + 13 = 77.
            block.push_back(static_cast<std::uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    return tiffOrientation(block);
}

// PNG: an eXIf chunk anywhere before IEND, else ImageMagick's raw profile.
Orientation pngOrientation(std::span<const std::uint8_t> file) {
    constexpr std::size_t kSignature = 8, kChunkOverhead = 12;  // length, type, CRC
    std::size_t at = kSignature;
    while (file.size() >= at && file.size() - at >= kChunkOverhead) {
        const std::uint32_t length = loadU32be(file.data() + at);
        // The stated length must fit in what follows the 12 bytes of overhead, so both the data
        // and the CRC lie inside the file.
        if (length > file.size() - at - kChunkOverhead) return Orientation::Upright;
        const auto type = file.subspan(at + 4, 4);
        if (startsWith(type, "eXIf", 4)) return tiffOrientation(file.subspan(at + 8, length));
        if (startsWith(type, "tEXt", 4)) {
            const Orientation raw = rawProfileOrientation(file.subspan(at + 8, length));
            // A tEXt chunk that is not a raw profile, or whose profile reads as Upright, does not
            // end the walk; a later eXIf can still decide.
            if (raw != Orientation::Upright) return raw;
        }
        if (startsWith(type, "IEND", 4)) break;
        // Skips the length, type, data and CRC.
        at += kChunkOverhead + length;
    }
    return Orientation::Upright;
}

// WebP: the EXIF chunk of an extended file. Chunks are padded to an even size.
Orientation webpOrientation(std::span<const std::uint8_t> file) {
    constexpr std::size_t kRiffHeader = 12, kChunkHeader = 8;
    std::size_t at = kRiffHeader;
    while (file.size() >= at && file.size() - at >= kChunkHeader) {
        const std::uint32_t length = loadU32le(file.data() + at + 4);
        if (length > file.size() - at - kChunkHeader) return Orientation::Upright;
        if (startsWith(file.subspan(at, 4), "EXIF", 4)) return tiffOrientation(file.subspan(at + kChunkHeader, length));
        // An odd length is followed by one pad byte; a length of 5 advances 8 + 5 + 1 = 14 bytes.
        at += kChunkHeader + length + (length & 1);
    }
    return Orientation::Upright;
}

}  // namespace

Orientation tiffOrientation(std::span<const std::uint8_t> block) {
    constexpr std::uint16_t kOrientationTag = 0x0112;
    constexpr std::uint16_t kTypeShort = 3, kTypeLong = 4;
    constexpr std::size_t kEntryBytes = 12;
    // Accepts both JPEG-style prefixed blocks and bare TIFF data, such as a whole TIFF file.
    if (startsWith(block, "Exif\0\0", 6)) block = block.subspan(6);
    bool bigEndian = false;
    if (startsWith(block, "MM", 2)) {
        bigEndian = true;
    } else if (!startsWith(block, "II", 2)) {
        return Orientation::Upright;
    }
    EndianReader reader(block, bigEndian);
    // The header's fixed identifier at offset 2 must read 42 in the chosen byte order.
    if (reader.u16At(2) != 42) return Orientation::Upright;
    const std::uint32_t directory = reader.u32At(4);
    const std::uint16_t entries = reader.u16At(directory);
    // One check covers the identifier, the directory offset and the entry count, since any failed
    // read sets the flag.
    if (reader.failed()) return Orientation::Upright;
    for (std::uint32_t i = 0; i < entries; ++i) {
        // Entries follow the 2-byte count, 12 bytes each; entry 3 of a directory at 8 starts at 8
        // + 2 + 36 = 46.
        const std::size_t entry = std::size_t{directory} + 2 + std::size_t{i} * kEntryBytes;
        const std::uint16_t tag = reader.u16At(entry);
        // An entry count larger than the block holds ends at the first entry out of range.
        if (reader.failed()) break;
        if (tag != kOrientationTag) continue;
        const std::uint16_t type = reader.u16At(entry + 2);
        const std::uint32_t count = reader.u32At(entry + 4);
        std::uint32_t value = 0;
        if (type == kTypeShort) {
            value = reader.u16At(entry + 8);
        } else if (type == kTypeLong) {
            value = reader.u32At(entry + 8);
        } else {
            break;
        }
        // Only the first Orientation tag is used; a bad type, count or value ends the search as
        // Upright instead of looking further.
        if (reader.failed() || count != 1 || value < 1 || value > 8) break;
        // Values 1..8 map directly onto the enum.
        return static_cast<Orientation>(value);
    }
    return Orientation::Upright;
}

Orientation recordedOrientation(ImageKind kind, std::span<const std::uint8_t> file) {
    switch (kind) {
        case ImageKind::Jpeg: return jpegOrientation(file);
        case ImageKind::Png: return pngOrientation(file);
        case ImageKind::WebP: return webpOrientation(file);
        case ImageKind::Tiff: return tiffOrientation(file);
        // HEIF, AVIF and every other kind fall here.
        default: return Orientation::Upright;
    }
}

bool applyOrientation(DecodedImage& image, Orientation orientation) {
    std::size_t pixelBytes = 0;
    switch (image.format) {
        case PixelFormat::Bgr24: pixelBytes = 3; break;
        case PixelFormat::Bgra32: pixelBytes = 4; break;
        // No kind that records an orientation gives indexed or 1-bit rows.
        case PixelFormat::Indexed8:
        case PixelFormat::Mono1: return true;
    }
    // Checked after the format switch, so indexed and 1-bit pictures return before their
    // wellFormed state is considered.
    if (orientation == Orientation::Upright || !image.wellFormed()) return true;
    const std::int64_t width = image.width, height = image.height;
    const auto stride = static_cast<std::int64_t>(image.stride);
    const auto code = static_cast<int>(orientation);
    // Codes 5 to 8 exchange the width and the height.
    const bool swapsSides = code >= 5;
    const std::int64_t outWidth = swapsSides ? height : width;
    const std::int64_t outHeight = swapsSides ? width : height;

    const std::size_t outStride = minimumStride(image.format, static_cast<std::int32_t>(outWidth));
    ByteBuffer turned;
    // The copy is allocated before anything in the image changes, so a failure here leaves the
    // picture as it was.
    if (!resizePixelBlock(turned, outStride * static_cast<std::size_t>(outHeight))) return false;

    // Where the shown pixel (x, y) lies in the stored picture, both counted from the top left.
    const auto sourceOf = [&](std::int64_t x, std::int64_t y, std::int64_t& sx, std::int64_t& sy) {
        switch (orientation) {
            case Orientation::Upright: sx = x; sy = y; break;
            case Orientation::MirroredHorizontally: sx = width - 1 - x; sy = y; break;
            case Orientation::Rotated180: sx = width - 1 - x; sy = height - 1 - y; break;
            case Orientation::MirroredVertically: sx = x; sy = height - 1 - y; break;
            case Orientation::Transposed: sx = y; sy = x; break;
            // For a stored 4 x 3 picture, the shown pixel (0, 0) comes from stored (0, 2), the
            // bottom-left corner.
            case Orientation::RotatedClockwise: sx = y; sy = height - 1 - x; break;
            case Orientation::Transversed: sx = width - 1 - y; sy = height - 1 - x; break;
            case Orientation::RotatedAnticlockwise: sx = width - 1 - y; sy = x; break;
        }
    };
    const auto storedOffset = [&](std::int64_t sx, std::int64_t sy) {
        return sy * stride + sx * static_cast<std::int64_t>(pixelBytes);
    };
    const std::uint8_t* source = image.pixels.data();
    for (std::int64_t y = 0; y < outHeight; ++y) {
        // Along a shown row the stored position moves by a fixed step: one pixel or one row.
        std::int64_t sx = 0, sy = 0, nextX = 0, nextY = 0;
        sourceOf(0, y, sx, sy);
        sourceOf(1, y, nextX, nextY);
        const std::int64_t first = storedOffset(sx, sy);
        // Two neighbouring shown pixels give the step. For Upright it is pixelBytes; for
        // RotatedClockwise, (0, y) maps to (y, 2) and (1, y) to (y, 1), so the step is minus one
        // stride. When outWidth is 1, the step is never applied.
        const std::int64_t step = storedOffset(nextX, nextY) - first;
        std::uint8_t* out = turned.data() + y * static_cast<std::int64_t>(outStride);
        std::int64_t at = first;
        for (std::int64_t x = 0; x < outWidth; ++x, at += step, out += pixelBytes) {
            std::memcpy(out, source + at, pixelBytes);
        }
    }
    // Sizes, rows sizes and stride are replaced together so they keep describing the new block.
    image.pixels = std::move(turned);
    image.width = image.rowsWidth = static_cast<std::int32_t>(outWidth);
    image.height = image.rowsHeight = static_cast<std::int32_t>(outHeight);
    image.stride = outStride;
    return true;
}

}  // namespace tavrel
