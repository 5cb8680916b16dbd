// TIFF through libtiff, read from memory: the first page as 8-bit straight BGRA, whatever its
// samples (16-bit, CMYK, palette, YCbCr, 1-bit fax) as libtiff's RGBA reader makes them.

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "image/decode.h"
#include "image/probe.h"
#include "image/size_limits.h"

namespace tavrel {

namespace {

// The bytes libtiff reads through its client procedures.
struct MemoryFile {
    std::span<const std::uint8_t> bytes;
    std::uint64_t position = 0;
};

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (size <= 0 || file->position >= file->bytes.size()) return 0;
    const std::uint64_t count = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), file->bytes.size() - file->position);
    std::memcpy(buffer, file->bytes.data() + file->position, count);
    file->position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t writeProc(thandle_t, void*, tmsize_t) { return 0; }

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) {
        base = file->position;
    } else if (whence == SEEK_END) {
        base = file->bytes.size();
    }
    // A backward move arrives as a huge unsigned one and wraps round; outside the data fails.
    const std::uint64_t target = base + offset;
    if (target > file->bytes.size()) return static_cast<toff_t>(-1);
    file->position = target;
    return target;
}

int closeProc(thandle_t) { return 0; }

toff_t sizeProc(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }

// Strips and tiles are read where they lie, without a copy.
int mapProc(thandle_t handle, void** base, toff_t* size) {
    auto* file = static_cast<MemoryFile*>(handle);
    *base = const_cast<std::uint8_t*>(file->bytes.data());
    *size = file->bytes.size();
    return 1;
}

void unmapProc(thandle_t, void*, toff_t) {}

// libtiff's messages are not ours to print; they only tell that something failed.
int quietHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    TIFF* tiff;
    ~TiffCloser() {
        if (tiff) TIFFClose(tiff);
    }
};

struct OptionsFree {
    TIFFOpenOptions* options;
    ~OptionsFree() { TIFFOpenOptionsFree(options); }
};

// No single block libtiff makes (a strip, a tile, a tag's values) may exceed what a whole
// picture of ours could take.
constexpr std::uint64_t kLibraryMaxBlock = std::min<std::uint64_t>(kMaxPixels * 4, 0x7fffffffu);

// The first directory opened with our limits and silent handlers, its sides read and checked
// against the pixel cap, and its samples ones the RGBA reader takes; nothing of the picture's
// size is made. `options` and `file` must outlive the TIFF.
struct OpenedTiff {
    TiffCloser tiff{nullptr};
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t blockSize = 0;
};

DecodeFailure openTiff(OpenedTiff& opened, const OptionsFree& options, MemoryFile& file) {
    if (!options.options) return DecodeFailure::TooLarge;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.options, static_cast<tmsize_t>(kLibraryMaxBlock));
    TIFFOpenOptionsSetErrorHandlerExtR(options.options, quietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.options, quietHandler, nullptr);
    // Only the header and the first directory are read here.
    opened.tiff.tiff = TIFFClientOpenExt("memory", "rm", &file, readProc, writeProc, seekProc, closeProc, sizeProc,
                                         mapProc, unmapProc, options.options);
    if (!opened.tiff.tiff) return DecodeFailure::Corrupt;
    std::uint32_t& width = opened.width;
    std::uint32_t& height = opened.height;
    if (!TIFFGetField(opened.tiff.tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(opened.tiff.tiff, TIFFTAG_IMAGELENGTH, &height))
        return DecodeFailure::Corrupt;
    const Decoded<std::size_t> blockSize = pictureBlockSize(width, height, std::int64_t{width} * 4);
    if (!blockSize) return blockSize.why;
    opened.blockSize = *blockSize;
    char message[1024] = {};
    if (!TIFFRGBAImageOK(opened.tiff.tiff, message)) return DecodeFailure::Unsupported;
    return DecodeFailure::None;
}

}  // namespace

Decoded<PictureFacts> probeTiff(std::span<const std::uint8_t> bytes) {
    OptionsFree options{TIFFOpenOptionsAlloc()};
    MemoryFile file{bytes};
    OpenedTiff opened;
    if (const DecodeFailure failure = openTiff(opened, options, file); failure != DecodeFailure::None)
        return failure;
    PictureFacts facts{ImageKind::Tiff, static_cast<std::int32_t>(opened.width), static_cast<std::int32_t>(opened.height),
                       1, 0, 1};
    float resolution = 0;
    std::uint16_t unit = RESUNIT_INCH;
    if (TIFFGetField(opened.tiff.tiff, TIFFTAG_XRESOLUTION, &resolution) && resolution > 0 && resolution < 1e6f) {
        TIFFGetFieldDefaulted(opened.tiff.tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
        if (unit == RESUNIT_CENTIMETER) resolution *= 2.54f;
        if (unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER) facts.dotsPerInch = static_cast<std::int32_t>(std::lround(resolution));
    }
    // Pages: the chain of directories, which libtiff walks by their offsets alone (and stops at a loop).
    const tdir_t pages = TIFFNumberOfDirectories(opened.tiff.tiff);
    facts.frames = pages > 0 && pages <= 0x7fffffff ? static_cast<std::int32_t>(pages) : 1;
    return facts;
}

Decoded<DecodedImage> decodeTiff(std::span<const std::uint8_t> bytes) {
    OptionsFree options{TIFFOpenOptionsAlloc()};
    MemoryFile file{bytes};
    OpenedTiff opened;
    if (const DecodeFailure failure = openTiff(opened, options, file); failure != DecodeFailure::None)
        return failure;
    TiffCloser& tiff = opened.tiff;
    const std::uint32_t width = opened.width, height = opened.height;
    const std::size_t blockSize = opened.blockSize;

    char message[1024] = {};
    TIFFRGBAImage reader{};
    if (!TIFFRGBAImageBegin(&reader, tiff.tiff, 1, message)) return DecodeFailure::Unsupported;
    // Rows come as stored, top first; the recorded orientation is applied after decoding, as for
    // every kind.
    reader.req_orientation = ORIENTATION_TOPLEFT;
    reader.orientation = ORIENTATION_TOPLEFT;
    const bool associatedAlpha = reader.alpha != 0;  // the reader premultiplies unassociated alpha too

    DecodedImage decoded;
    decoded.kind = ImageKind::Tiff;
    decoded.width = decoded.rowsWidth = static_cast<std::int32_t>(width);
    decoded.height = decoded.rowsHeight = static_cast<std::int32_t>(height);
    decoded.format = PixelFormat::Bgra32;
    decoded.stride = minimumStride(PixelFormat::Bgra32, decoded.width);
    if (!resizePixelBlock(decoded.pixels, blockSize)) {
        TIFFRGBAImageEnd(&reader);
        return DecodeFailure::TooLarge;
    }
    // The block is at least as aligned as a 32-bit word: it comes from operator new.
    const int got = TIFFRGBAImageGet(&reader, reinterpret_cast<std::uint32_t*>(decoded.pixels.data()), width, height);
    TIFFRGBAImageEnd(&reader);
    if (!got) return DecodeFailure::Corrupt;

    // Each pixel is a word with red in its low byte: red, green, blue, alpha in memory.
    std::uint8_t* p = decoded.pixels.data();
    for (std::size_t i = 0, n = decoded.pixels.size() / 4; i < n; ++i, p += 4) {
        std::swap(p[0], p[2]);
        const std::uint8_t alpha = p[3];
        if (associatedAlpha && alpha != 255) {
            for (int c = 0; c < 3; ++c)
                p[c] = alpha == 0 ? 0 : static_cast<std::uint8_t>(std::min(255, (p[c] * 255 + alpha / 2) / alpha));
        }
    }
    return decoded;
}

}  // namespace tavrel
