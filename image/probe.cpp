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
#include "image/orientation.h"
#include "image/pcx.h"
#include "image/size_limits.h"
#include "image/webp.h"

namespace tavrel {

namespace {

// Headers of every kind we read sit well inside this much of a file; when they do not (a JPEG
// with large metadata blocks first, an animated WebP whose frames run on) the whole file is read
// after all. HEIF, AVIF and TIFF are always read whole: their boxes and directories may lie
// anywhere in the file.
constexpr std::size_t kProbeBytes = std::size_t{256} << 10;
constexpr std::uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// A print resolution from pixels per metre, to the nearest dot per inch.
std::int32_t dotsPerInchOfMetres(std::int64_t perMetre) {
    if (perMetre <= 0) return 0;
    return static_cast<std::int32_t>((perMetre * 254 + 5000) / 10000);
}

// Sides the decoders would refuse, refused here too: None when they are readable.
DecodeFailure sidesRefusal(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0) return DecodeFailure::Corrupt;
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPixels) return DecodeFailure::TooLarge;
    return DecodeFailure::None;
}

Decoded<PictureFacts> probeJpeg(std::span<const std::uint8_t> bytes) {
    const Decoded<JpegHeader> header = readJpegHeader(bytes);
    if (!header) return header.why;
    if (const DecodeFailure sides = sidesRefusal(header->width, header->height); sides != DecodeFailure::None)
        return sides;
    return PictureFacts{ImageKind::Jpeg, header->width, header->height, 1, header->dotsPerInch, 1};
}

// Signature, IHDR, then chunk headers up to the first IDAT: pHYs and an animation's acTL come before it.
Decoded<PictureFacts> probePng(std::span<const std::uint8_t> bytes) {
    ByteReader in(bytes);
    const auto signature = in.readBytes(sizeof kPngSignature);
    if (signature.empty() || std::memcmp(signature.data(), kPngSignature, sizeof kPngSignature) != 0)
        return DecodeFailure::BadSignature;
    const std::uint32_t ihdrLength = in.readU32be();
    const auto ihdrType = in.readBytes(4);
    const std::uint32_t width = in.readU32be();
    const std::uint32_t height = in.readU32be();
    if (in.failed()) return DecodeFailure::Truncated;
    if (ihdrLength != 13 || std::memcmp(ihdrType.data(), "IHDR", 4) != 0 || width > 0x7fffffffu || height > 0x7fffffffu)
        return DecodeFailure::Corrupt;
    if (const DecodeFailure sides = sidesRefusal(width, height); sides != DecodeFailure::None) return sides;
    PictureFacts facts{ImageKind::Png, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 1, 0, 1};
    // Past IHDR's data and check value; each chunk is its length, type, data and check value.
    for (std::size_t chunk = 8 + 8 + 13 + 4; chunk < in.size();) {
        in.seek(chunk);
        const std::uint32_t length = in.readU32be();
        const auto type = in.readBytes(4);
        if (in.failed() || std::memcmp(type.data(), "IDAT", 4) == 0 || std::memcmp(type.data(), "IEND", 4) == 0) break;
        if (std::memcmp(type.data(), "pHYs", 4) == 0 && length == 9) {
            const std::uint32_t perUnitX = in.readU32be();
            in.skip(4);
            const std::uint8_t unit = in.readU8();
            if (!in.failed() && unit == 1) facts.dotsPerInch = dotsPerInchOfMetres(perUnitX);
        } else if (std::memcmp(type.data(), "acTL", 4) == 0 && length == 8) {
            const std::uint32_t frames = in.readU32be();
            if (!in.failed() && frames > 0 && frames <= 0x7fffffffu) facts.frames = static_cast<std::int32_t>(frames);
        }
        chunk += std::size_t{12} + length;
        // Bytes that end before the first image data may be hiding an eXIf chunk.
        if (chunk > in.size()) return DecodeFailure::Truncated;
    }
    return facts;
}

Decoded<PictureFacts> probeBmp(std::span<const std::uint8_t> bytes) {
    ByteReader in(bytes);
    in.seek(14);  // the file header
    const BitmapInfoHeader info = readBitmapInfoHeader(in);
    if (in.failed()) return DecodeFailure::Truncated;
    if (info.headerSize < kBitmapInfoHeaderSize) return DecodeFailure::Unsupported;
    const std::int64_t width = info.width < 0 ? -std::int64_t{info.width} : info.width;
    const std::int64_t height = info.height < 0 ? -std::int64_t{info.height} : info.height;
    if (const DecodeFailure sides = sidesRefusal(width, height); sides != DecodeFailure::None) return sides;
    return PictureFacts{ImageKind::Bmp, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 1,
                        dotsPerInchOfMetres(info.xPixelsPerMetre), 1};
}

// The shown entry's own header: a PNG's IHDR, or a bitmap whose height counts the mask too.
Decoded<PictureFacts> probeIcon(std::span<const std::uint8_t> bytes) {
    const Decoded<IconEntryBytes> entry = chooseIconEntry(bytes);
    if (!entry) return entry.why;
    if (entry->png) {
        Decoded<PictureFacts> facts = probePng(entry->image);
        if (facts) {
            facts->dotsPerInch = 0;
            facts->kind = entry->kind;
        }
        return facts;
    }
    ByteReader in(entry->image);
    const BitmapInfoHeader info = readBitmapInfoHeader(in);
    if (in.failed()) return DecodeFailure::Truncated;
    if (const DecodeFailure sides = sidesRefusal(info.width, info.height / 2); sides != DecodeFailure::None) return sides;
    return PictureFacts{entry->kind, info.width, info.height / 2, 1, 0, 1};
}

// The logical screen, and the images counted by walking the blocks; no image is decoded.
Decoded<PictureFacts> probeGif(std::span<const std::uint8_t> bytes) {
    Decoded<GifStream> stream = GifStream::open(bytes);
    if (!stream) return stream.why;
    PictureFacts facts{ImageKind::Gif, stream->screenWidth(), stream->screenHeight(), 0, 0, 1};
    std::optional<std::size_t> firstImage;
    // The walk goes back to the first block at the end: an image seen before ends the count.
    for (;;) {
        const Decoded<GifImageDescriptor> image = stream->readToNextImage();
        if (!image || (firstImage && image->dataOffset <= *firstImage)) break;
        if (!firstImage) firstImage = image->dataOffset;
        ++facts.frames;
    }
    if (facts.frames == 0) return DecodeFailure::Corrupt;
    return facts;
}

Decoded<PictureFacts> probePcx(std::span<const std::uint8_t> bytes, ImageKind kind) {
    const std::optional<PcxHeader> header = readPcxHeader(bytes);
    if (!header) return DecodeFailure::Truncated;
    if (const DecodeFailure sides = sidesRefusal(header->width(), header->height()); sides != DecodeFailure::None)
        return sides;
    ByteReader in(bytes);
    in.seek(12);  // the horizontal resolution, in dots per inch
    const std::int32_t dotsPerInch = in.readI16le();
    return PictureFacts{kind, header->width(), header->height(), 1, dotsPerInch > 0 ? dotsPerInch : 0, 1};
}

// The canvas from the first chunks (as libwebp reads it before decoding), and an animation's
// frames counted over its ANMF chunks. A still WebP keeps its EXIF chunk after the image data:
// when the bytes end before the RIFF does and the extended header says an EXIF chunk or an
// animation follows, the rest is needed (Truncated).
Decoded<PictureFacts> probeWebp(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kRiffHeader = 12, kChunkHeader = 8;
    constexpr std::uint8_t kExifFlag = 0x08;
    // The decoder's reading of the canvas and its refusal of a size.
    const Decoded<WebpCanvas> canvas = readWebpCanvas(bytes);
    if (!canvas) return canvas.why;
    PictureFacts facts{ImageKind::WebP, canvas->width, canvas->height, 1, 0, 1};
    ByteReader in(bytes);
    in.seek(4);
    const std::size_t riffEnd = kChunkHeader + std::size_t{in.readU32le()};
    const std::size_t end = std::min(riffEnd, bytes.size());
    bool wantsExif = false, sawExif = false;
    std::int32_t frames = 0;
    std::size_t at = kRiffHeader;
    for (; at < end && end - at >= kChunkHeader;) {
        in.seek(at);
        const auto type = in.readBytes(4);
        const std::uint32_t length = in.readU32le();
        if (in.failed()) break;
        if (std::memcmp(type.data(), "VP8X", 4) == 0) {
            wantsExif = (in.readU8() & kExifFlag) != 0;
        } else if (std::memcmp(type.data(), "ANMF", 4) == 0) {
            frames += frames < 0x7fffffff ? 1 : 0;
        } else if (std::memcmp(type.data(), "EXIF", 4) == 0) {
            sawExif = true;
        }
        at += kChunkHeader + std::size_t{length} + (length & 1);
    }
    const bool cut = riffEnd > bytes.size() && at < riffEnd;
    if (cut && (canvas->animated || (wantsExif && !sawExif)))
        return DecodeFailure::Truncated;
    if (canvas->animated) facts.frames = std::max(frames, 1);
    return facts;
}

Decoded<PictureFacts> probeBytes(std::span<const std::uint8_t> bytes) {
    try {
        if (bytes.size() < 8) return DecodeFailure::Truncated;
        const ImageKind kind = detectImageKind(bytes);
        Decoded<PictureFacts> facts = DecodeFailure::BadSignature;
        switch (kind) {
            case ImageKind::Jpeg: facts = probeJpeg(bytes); break;
            case ImageKind::Png: facts = probePng(bytes); break;
            case ImageKind::Bmp: facts = probeBmp(bytes); break;
            case ImageKind::Icon:
            case ImageKind::Cursor: facts = probeIcon(bytes); break;
            case ImageKind::Gif: facts = probeGif(bytes); break;
            case ImageKind::Pcx8:
            case ImageKind::Pcx1: facts = probePcx(bytes, kind); break;
            case ImageKind::WebP: facts = probeWebp(bytes); break;
            case ImageKind::Heif:
            case ImageKind::Avif: facts = probeHeif(bytes, kind); break;
            case ImageKind::Tiff: facts = probeTiff(bytes); break;
            case ImageKind::Unknown: return DecodeFailure::BadSignature;
        }
        if (!facts) return facts;
        // The same reader the decoders turn their pictures by; HEIF and AVIF give their sizes
        // already turned, and record no orientation of this kind.
        facts->orientation = static_cast<std::int32_t>(recordedOrientation(kind, bytes));
        if (facts->orientation >= 5) std::swap(facts->width, facts->height);  // turned a quarter: sides swap
        return facts;
    } catch (const std::bad_alloc&) {
        return DecodeFailure::TooLarge;
    }
}

Decoded<PictureFacts> probeFile(const std::string& path) {
    // Non-blocking so that a pipe or device never stalls us before the plain-file check.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return DecodeFailure::Unreadable;
    struct stat info {};
    const bool plain = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ByteBuffer start;
    std::size_t filled = 0;
    if (plain) {
        try {
            start.resize(std::min<std::size_t>(kProbeBytes, static_cast<std::size_t>(info.st_size)));
        } catch (const std::bad_alloc&) {
            ::close(fd);
            return DecodeFailure::TooLarge;
        }
        while (filled < start.size()) {
            const ssize_t got = ::read(fd, start.data() + filled, start.size() - filled);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            filled += static_cast<std::size_t>(got);
        }
    }
    ::close(fd);
    if (!plain) return DecodeFailure::Unreadable;
    start.resize(filled);
    const bool whole = static_cast<std::uint64_t>(info.st_size) <= filled;
    // A GIF's images are counted over the whole file, and HEIF, AVIF and TIFF keep their boxes and
    // directories anywhere in it; other kinds need more only when cut short.
    const ImageKind kind = detectImageKind(start);
    const bool readsWhole = kind == ImageKind::Gif || kind == ImageKind::Heif || kind == ImageKind::Avif || kind == ImageKind::Tiff;
    if (whole || !readsWhole) {
        Decoded<PictureFacts> facts = probeBytes(start);
        if (facts || whole || facts.why != DecodeFailure::Truncated) return facts;
    }
    DecodeFailure refusal = DecodeFailure::None;
    const std::optional<PictureFile> file = readPictureFile(path, &refusal);
    if (!file) return refusal;
    return probeBytes(file->bytes);
}

}  // namespace

std::optional<PictureFacts> probePicture(std::span<const std::uint8_t> bytes, DecodeFailure* why) {
    return probeBytes(bytes).report(why);
}

std::optional<PictureFacts> probePictureFile(const std::string& path, DecodeFailure* why) {
    return probeFile(path).report(why);
}

}  // namespace tavrel
