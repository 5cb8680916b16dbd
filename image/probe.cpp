#include "image/probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "image/bmp.h"
#include "image/byte_reader.h"
#include "image/decode.h"
#include "image/gif.h"
#include "image/ico.h"
#include "image/jpeg.h"
#include "image/pcx.h"
#include "image/size_limits.h"

namespace tavrel {

namespace {

// Headers of every kind we read sit well inside this much of a file; when they do not (a JPEG
// with large metadata blocks first) the whole file is read after all.
constexpr std::size_t kProbeBytes = std::size_t{256} << 10;
constexpr std::uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint32_t kExifOrientationTag = 0x0112;
constexpr std::uint16_t kExifShort = 3;

// Big-endian and either-endian reads over the one bounds-checked reader.
std::uint32_t readU32be(ByteReader& in) {
    const auto b = in.readBytes(4);
    if (b.empty()) return 0;
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}
std::uint16_t readU16(ByteReader& in, bool bigEndian) {
    const auto b = in.readBytes(2);
    if (b.empty()) return 0;
    return static_cast<std::uint16_t>(bigEndian ? (b[0] << 8) | b[1] : (b[1] << 8) | b[0]);
}
std::uint32_t readU32(ByteReader& in, bool bigEndian) {
    if (bigEndian) return readU32be(in);
    return in.readU32le();
}

// A print resolution from pixels per metre, to the nearest dot per inch.
std::int32_t dotsPerInchOfMetres(std::int64_t perMetre) {
    if (perMetre <= 0) return 0;
    return static_cast<std::int32_t>((perMetre * 254 + 5000) / 10000);
}

// Sides the decoders would refuse, refused here too.
bool sidesReadable(std::int64_t width, std::int64_t height, DecodeFailure* why) {
    if (width <= 0 || height <= 0) {
        if (why) *why = DecodeFailure::Corrupt;
        return false;
    }
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPixels) {
        if (why) *why = DecodeFailure::TooLarge;
        return false;
    }
    return true;
}

std::optional<PictureFacts> probeJpeg(std::span<const std::uint8_t> bytes, DecodeFailure* why) {
    const std::optional<JpegHeader> header = readJpegHeader(bytes, why);
    if (!header || !sidesReadable(header->width, header->height, why)) return std::nullopt;
    PictureFacts facts{ImageKind::Jpeg, header->width, header->height, 1, header->dotsPerInch, 1};
    facts.orientation = exifOrientation(header->exif);
    return facts;
}

// Signature, IHDR, then chunk headers up to the first IDAT: pHYs and an animation's acTL come before it.
std::optional<PictureFacts> probePng(std::span<const std::uint8_t> bytes, DecodeFailure* why) {
    ByteReader in(bytes);
    const auto signature = in.readBytes(sizeof kPngSignature);
    if (signature.empty() || std::memcmp(signature.data(), kPngSignature, sizeof kPngSignature) != 0)
        return decodeFailed(why, DecodeFailure::BadSignature);
    const std::uint32_t ihdrLength = readU32be(in);
    const auto ihdrType = in.readBytes(4);
    const std::uint32_t width = readU32be(in);
    const std::uint32_t height = readU32be(in);
    if (in.failed()) return decodeFailed(why, DecodeFailure::Truncated);
    if (ihdrLength != 13 || std::memcmp(ihdrType.data(), "IHDR", 4) != 0 || width > 0x7fffffffu || height > 0x7fffffffu)
        return decodeFailed(why, DecodeFailure::Corrupt);
    if (!sidesReadable(width, height, why)) return std::nullopt;
    PictureFacts facts{ImageKind::Png, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 1, 0, 1};
    // Past IHDR's data and check value; each chunk is its length, type, data and check value.
    for (std::size_t chunk = 8 + 8 + 13 + 4; chunk < in.size();) {
        in.seek(chunk);
        const std::uint32_t length = readU32be(in);
        const auto type = in.readBytes(4);
        if (in.failed() || std::memcmp(type.data(), "IDAT", 4) == 0 || std::memcmp(type.data(), "IEND", 4) == 0) break;
        if (std::memcmp(type.data(), "pHYs", 4) == 0 && length == 9) {
            const std::uint32_t perUnitX = readU32be(in);
            in.skip(4);
            const std::uint8_t unit = in.readU8();
            if (!in.failed() && unit == 1) facts.dotsPerInch = dotsPerInchOfMetres(perUnitX);
        } else if (std::memcmp(type.data(), "acTL", 4) == 0 && length == 8) {
            const std::uint32_t frames = readU32be(in);
            if (!in.failed() && frames > 0 && frames <= 0x7fffffffu) facts.frames = static_cast<std::int32_t>(frames);
        }
        chunk += std::size_t{12} + length;  // a chunk past the end ends the loop: the headers are read
    }
    return facts;
}

std::optional<PictureFacts> probeBmp(std::span<const std::uint8_t> bytes, DecodeFailure* why) {
    ByteReader in(bytes);
    in.seek(14);  // the file header
    const BitmapInfoHeader info = readBitmapInfoHeader(in);
    if (in.failed()) return decodeFailed(why, DecodeFailure::Truncated);
    if (info.headerSize < kBitmapInfoHeaderSize) return decodeFailed(why, DecodeFailure::Unsupported);
    const std::int64_t width = info.width < 0 ? -std::int64_t{info.width} : info.width;
    const std::int64_t height = info.height < 0 ? -std::int64_t{info.height} : info.height;
    if (!sidesReadable(width, height, why)) return std::nullopt;
    return PictureFacts{ImageKind::Bmp, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 1,
                        dotsPerInchOfMetres(info.xPixelsPerMetre), 1};
}

// The shown entry's own header: a PNG's IHDR, or a bitmap whose height counts the mask too.
std::optional<PictureFacts> probeIcon(std::span<const std::uint8_t> bytes, DecodeFailure* why) {
    const std::optional<IconEntryBytes> entry = chooseIconEntry(bytes, why);
    if (!entry) return std::nullopt;
    std::optional<PictureFacts> facts;
    if (entry->png) {
        facts = probePng(entry->image, why);
        if (facts) facts->dotsPerInch = 0;
    } else {
        ByteReader in(entry->image);
        const BitmapInfoHeader info = readBitmapInfoHeader(in);
        if (in.failed()) return decodeFailed(why, DecodeFailure::Truncated);
        if (!sidesReadable(info.width, info.height / 2, why)) return std::nullopt;
        facts = PictureFacts{entry->kind, info.width, info.height / 2, 1, 0, 1};
    }
    if (facts) facts->kind = entry->kind;
    return facts;
}

// The logical screen, and the images counted by walking the blocks; no image is decoded.
std::optional<PictureFacts> probeGif(std::span<const std::uint8_t> bytes, DecodeFailure* why) {
    std::optional<GifStream> stream = GifStream::open(bytes, why);
    if (!stream) return std::nullopt;
    PictureFacts facts{ImageKind::Gif, stream->screenWidth(), stream->screenHeight(), 0, 0, 1};
    std::optional<std::size_t> firstImage;
    // The walk goes back to the first block at the end: an image seen before ends the count.
    for (;;) {
        const std::optional<GifImageDescriptor> image = stream->readToNextImage();
        if (!image || (firstImage && image->dataOffset <= *firstImage)) break;
        if (!firstImage) firstImage = image->dataOffset;
        ++facts.frames;
    }
    if (facts.frames == 0) return decodeFailed(why, DecodeFailure::Corrupt);
    return facts;
}

std::optional<PictureFacts> probePcx(std::span<const std::uint8_t> bytes, ImageKind kind, DecodeFailure* why) {
    const std::optional<PcxHeader> header = readPcxHeader(bytes);
    if (!header) return decodeFailed(why, DecodeFailure::Truncated);
    if (!sidesReadable(header->width(), header->height(), why)) return std::nullopt;
    ByteReader in(bytes);
    in.seek(12);  // the horizontal resolution, in dots per inch
    const std::int32_t dotsPerInch = in.readI16le();
    return PictureFacts{kind, header->width(), header->height(), 1, dotsPerInch > 0 ? dotsPerInch : 0, 1};
}

}  // namespace

std::int32_t exifOrientation(std::span<const std::uint8_t> exif) {
    ByteReader in(exif);
    const auto order = in.readBytes(2);
    if (order.empty() || (order[0] != order[1]) || (order[0] != 'I' && order[0] != 'M')) return 1;
    const bool bigEndian = order[0] == 'M';
    if (readU16(in, bigEndian) != 42) return 1;
    in.seek(readU32(in, bigEndian));
    const std::uint16_t entries = readU16(in, bigEndian);
    for (std::uint16_t i = 0; i < entries && !in.failed(); ++i) {
        const std::uint16_t tag = readU16(in, bigEndian);
        const std::uint16_t type = readU16(in, bigEndian);
        const std::uint32_t count = readU32(in, bigEndian);
        const std::uint16_t value = readU16(in, bigEndian);  // a single short sits at the start of the field
        in.skip(2);
        if (in.failed()) return 1;
        if (tag == kExifOrientationTag) {
            return type == kExifShort && count == 1 && value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

std::optional<PictureFacts> probePicture(std::span<const std::uint8_t> bytes, DecodeFailure* why) {
    try {
        if (bytes.size() < 8) return decodeFailed(why, DecodeFailure::Truncated);
        const ImageKind kind = detectImageKind(bytes);
        std::optional<PictureFacts> facts;
        switch (kind) {
            case ImageKind::Jpeg: facts = probeJpeg(bytes, why); break;
            case ImageKind::Png: facts = probePng(bytes, why); break;
            case ImageKind::Bmp: facts = probeBmp(bytes, why); break;
            case ImageKind::Icon:
            case ImageKind::Cursor: facts = probeIcon(bytes, why); break;
            case ImageKind::Gif: facts = probeGif(bytes, why); break;
            case ImageKind::Pcx8:
            case ImageKind::Pcx1: facts = probePcx(bytes, kind, why); break;
            // Kinds added later bring their header reader here.
            case ImageKind::Unknown: return decodeFailed(why, DecodeFailure::BadSignature);
        }
        if (!facts) return std::nullopt;
        if (facts->orientation >= 5) std::swap(facts->width, facts->height);  // turned a quarter: sides swap
        if (why) *why = DecodeFailure::None;
        return facts;
    } catch (const std::bad_alloc&) {
        return decodeFailed(why, DecodeFailure::TooLarge);
    }
}

std::optional<PictureFacts> probePictureFile(const std::string& path, DecodeFailure* why) {
    // Non-blocking so that a pipe or device never stalls us before the plain-file check.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return decodeFailed(why, DecodeFailure::Unreadable);
    struct stat info {};
    const bool plain = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ByteBuffer start;
    std::size_t filled = 0;
    if (plain) {
        try {
            start.resize(std::min<std::size_t>(kProbeBytes, static_cast<std::size_t>(info.st_size)));
        } catch (const std::bad_alloc&) {
            ::close(fd);
            return decodeFailed(why, DecodeFailure::TooLarge);
        }
        while (filled < start.size()) {
            const ssize_t got = ::read(fd, start.data() + filled, start.size() - filled);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            filled += static_cast<std::size_t>(got);
        }
    }
    ::close(fd);
    if (!plain) return decodeFailed(why, DecodeFailure::Unreadable);
    start.resize(filled);
    const bool whole = static_cast<std::uint64_t>(info.st_size) <= filled;
    // A GIF's images are counted over the whole file; other kinds need more only when cut short.
    if (whole || detectImageKind(start) != ImageKind::Gif) {
        DecodeFailure first = DecodeFailure::None;
        std::optional<PictureFacts> facts = probePicture(start, &first);
        if (facts || whole || first != DecodeFailure::Truncated) {
            if (why) *why = first;
            return facts;
        }
    }
    const std::optional<PictureFile> file = readPictureFile(path, why);
    if (!file) return std::nullopt;
    return probePicture(file->bytes, why);
}

}  // namespace tavrel
