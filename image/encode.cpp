/*
 * Turns a Bitmap into JPEG, PNG or BMP bytes and picks among them by a file name's extension. The
 * JPEG and PNG encoders each validate the bitmap, then run the library under a setjmp guard so
 * that a fatal library error lands back in the encoder, which frees what it made and returns an
 * empty buffer. saveBitmap streams a BMP straight into the file; JPEG and PNG are encoded whole
 * first and then written.
 */
#include "image/encode.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <jpeglib.h>
#include <png.h>

#include "image/bmp_export.h"
#include "image/file_io.h"
#include "image/jpeg_errors.h"

namespace tavrel {

namespace {

// The JFIF density fields are 16 bits wide.
constexpr std::int32_t kMaxJfifDensity = 65535;

// libjpeg reports fatal errors through a callback that must not return: jump back to the encoder.
// Everything the setjmp-guarded part touches lives outside it, so nothing with a destructor is
// skipped by the jump.
void encodeJpegRows(jpeg_compress_struct& info, const Bitmap& bitmap, const EncodeOptions& options,
                    unsigned char*& memory, unsigned long& memorySize) {
    jpeg_create_compress(&info);
    // libjpeg allocates the output buffer at `memory` and grows it while compressing; encodeJpeg
    // frees it with std::free whether or not compression finished.
    jpeg_mem_dest(&info, &memory, &memorySize);
    info.image_width = static_cast<JDIMENSION>(bitmap.width);
    info.image_height = static_cast<JDIMENSION>(bitmap.height);
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;  // our pixels as they lie in memory
    jpeg_set_defaults(&info);             // baseline, 2x2 chroma sampling
    // Out-of-range qualities are pulled in rather than refused: 0 becomes 1 and 150 becomes 100.
    jpeg_set_quality(&info, std::clamp(options.jpegQuality, 1, 100), TRUE);
    // JFIF density in dots per inch; without one the defaults stay (units 0, an aspect of 1:1). Its
    // fields are 16 bits wide: a resolution they cannot hold is not written.
    if (options.dotsPerInch > 0 && options.dotsPerInch <= kMaxJfifDensity) {
        // Unit 1 means dots per inch: 300 writes 300 x 300, while 70000 leaves the defaults.
        info.density_unit = 1;
        info.X_density = static_cast<UINT16>(options.dotsPerInch);
        info.Y_density = static_cast<UINT16>(options.dotsPerInch);
    }
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, so each pass hands over the next row of the
    // bitmap.
    while (info.next_scanline < info.image_height) {
        JSAMPROW line = reinterpret_cast<JSAMPROW>(const_cast<Pixel*>(bitmap.row(static_cast<std::int32_t>(info.next_scanline))));
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
}

// Carries the output buffer into the libpng write callback and records a failed append there.
struct PngWriteState {
    ByteBuffer* out;
    bool failed;
};

void pngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<PngWriteState*>(png_get_io_ptr(png));
    try {
        state->out->insert(state->out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        state->failed = true;
    }
    // png_error ends in pngFatalError, which jumps back to encodePng's setjmp, so a short append
    // abandons the whole PNG.
    if (state->failed) png_error(png, "out of memory");
}

void pngFlush(png_structp) {}
void pngQuietWarning(png_structp, png_const_charp) {}
[[noreturn]] void pngFatalError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Only the name's ASCII capitals are folded, so `suffix` must already be lower case: "PHOTO.JPG"
// matches ".jpg".
bool endsWith(std::string_view name, std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    for (std::size_t k = 0; k < suffix.size(); ++k) {
        char c = name[name.size() - suffix.size() + k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[k]) return false;
    }
    return true;
}

}  // namespace

ByteBuffer encodeJpeg(const Bitmap& bitmap, const EncodeOptions& options) {
    // A zero or negative side, one beyond libjpeg's limit, or fewer pixels than width x height
    // gives an empty result before libjpeg is touched.
    if (bitmap.width <= 0 || bitmap.height <= 0 || bitmap.width > JPEG_MAX_DIMENSION || bitmap.height > JPEG_MAX_DIMENSION ||
        bitmap.pixels.size() < static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height)) {
        return {};
    }
    jpeg_compress_struct info{};
    JumpingErrorManager errors{};
    info.err = quietJumpingErrors(errors);
    unsigned char* memory = nullptr;
    ByteBuffer out;
    // A libjpeg fatal error returns here a second time with a nonzero value, and the else branch
    // empties the result.
    if (setjmp(errors.jump) == 0) {
        unsigned long memorySize = 0;
        encodeJpegRows(info, bitmap, options, memory, memorySize);
        try {
            out.assign(memory, memory + memorySize);
        } catch (const std::bad_alloc&) {
            out = {};
        }
    } else {
        out = {};
    }
    // Runs on both paths, so the compressor and its output buffer are released after an error too.
    jpeg_destroy_compress(&info);
    std::free(memory);
    return out;
}

ByteBuffer encodePng(const Bitmap& bitmap, const EncodeOptions& options) {
    if (bitmap.width <= 0 || bitmap.height <= 0 ||
        bitmap.pixels.size() < static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height)) {
        return {};
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFatalError, pngQuietWarning);
    if (!png) return {};
    png_infop info = png_create_info_struct(png);
    ByteBuffer out;
    PngWriteState state{&out, false};
    // Volatile keeps its value defined after png_longjmp returns to the setjmp below.
    volatile bool ok = false;
    // A failed info struct skips the writing entirely, so `ok` stays false.
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, &state, pngWrite, pngFlush);
        png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap.width), static_cast<png_uint_32>(bitmap.height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // A resolution that converts to zero writes no pHYs chunk.
        if (const std::uint32_t perMetre = pixelsPerMetre(options.dotsPerInch); perMetre > 0) {
            png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
        }
        png_write_info(png, info);
        // The rows handed over are four bytes a pixel; libpng swaps them to RGB order and drops
        // the filler, writing three bytes a pixel.
        png_set_bgr(png);                               // blue comes first in memory
        png_set_filler(png, 0, PNG_FILLER_AFTER);       // and the fourth byte is dropped
        for (std::int32_t y = 0; y < bitmap.height; ++y) {
            png_write_row(png, reinterpret_cast<png_const_bytep>(bitmap.row(y)));
        }
        png_write_end(png, nullptr);
        ok = !state.failed;
    }
    // Frees the info struct only when it was made; success alone returns the bytes.
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!ok) return {};
    return out;
}

EncodedFormat formatForName(std::string_view fileName, EncodedFormat fallback) {
    for (std::string_view jpeg : {".jpg", ".jpeg", ".jpe", ".jfif"}) {
        if (endsWith(fileName, jpeg)) return EncodedFormat::Jpeg;
    }
    if (endsWith(fileName, ".png")) return EncodedFormat::Png;
    if (endsWith(fileName, ".bmp")) return EncodedFormat::Bmp;
    return fallback;
}

ByteBuffer encodeForName(const Bitmap& bitmap, std::string_view fileName, EncodedFormat fallback,
                         const EncodeOptions& options) {
    switch (formatForName(fileName, fallback)) {
        case EncodedFormat::Bmp: return exportBmp(bitmap);
        case EncodedFormat::Jpeg: return encodeJpeg(bitmap, options);
        case EncodedFormat::Png: return encodePng(bitmap, options);
    }
    // Reached only for a format value outside the three named ones.
    return {};
}

bool saveBitmap(const Bitmap& bitmap, const std::string& path, EncodedFormat fallback, const EncodeOptions& options) {
    // A BMP is written row by row through writeBmp, so it is never held whole in memory.
    if (formatForName(path, fallback) == EncodedFormat::Bmp)
        return writeFileWith(path, [&bitmap](const WriteBytes& write) { return writeBmp(bitmap, write); });
    // An empty encoding returns false before any file is touched.
    const ByteBuffer encoded = encodeForName(bitmap, path, fallback, options);
    return !encoded.empty() && writeFile(path, {encoded});
}

}  // namespace tavrel
