/*
 * Reads back the print resolution stored in an encoded JPEG or PNG through libjpeg and libpng
 * themselves, apart from the code under test. readJfifDensity parses only the JPEG header and
 * reports the JFIF density fields, while readPngPhys reads up to the PNG's info and reports its
 * pHYs chunk. Both return nullopt when the library reports an error, escaping through setjmp and
 * longjmp and destroying the reader state on the way out.
 */
#pragma once
// The print resolution a saved JPEG or PNG carries, read back by the libraries themselves.

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <optional>

#include <jpeglib.h>
#include <png.h>

#include "image/image_types.h"

namespace tavrel::testing {

// A JPEG's JFIF density: unit 0 (an aspect ratio only), 1 (dots per inch) or 2 (per centimetre).
struct JfifDensity {
    int unit = -1;
    int x = 0;
    int y = 0;
    bool operator==(const JfifDensity&) const = default;
};

inline std::optional<JfifDensity> readJfifDensity(const ByteBuffer& jpeg) {
    struct Error {
        jpeg_error_mgr base;
        std::jmp_buf escape;
    };
    jpeg_decompress_struct info{};
    Error error{};
    info.err = jpeg_std_error(&error.base);
    // The stock error_exit would end the program; this one jumps back to the setjmp below, and the
    // cast holds because base is Error's first member.
    error.base.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<Error*>(c->err)->escape, 1); };
    if (setjmp(error.escape)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), jpeg.size());
    // TRUE demands an image, so a tables-only stream is an error and lands in the setjmp branch.
    jpeg_read_header(&info, TRUE);
    std::optional<JfifDensity> density;
    // With no JFIF marker the result stays nullopt even though the header read succeeded.
    if (info.saw_JFIF_marker) density = JfifDensity{info.density_unit, info.X_density, info.Y_density};
    jpeg_destroy_decompress(&info);
    return density;
}

// A PNG's pHYs chunk: pixels per unit and the unit (1: metre). nullopt when there is none.
struct PngPhys {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    int unit = -1;
    bool operator==(const PngPhys&) const = default;
};

inline std::optional<PngPhys> readPngPhys(const ByteBuffer& png) {
    struct Input {
        const ByteBuffer* bytes;
        std::size_t at;
    };
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = reader ? png_create_info_struct(reader) : nullptr;
    if (!info) {
        png_destroy_read_struct(&reader, nullptr, nullptr);
        return std::nullopt;
    }
    Input input{&png, 0};
    std::optional<PngPhys> phys;
    if (setjmp(png_jmpbuf(reader)) == 0) {
        png_set_read_fn(reader, &input, [](png_structp p, png_bytep out, png_size_t length) {
            auto* in = static_cast<Input*>(png_get_io_ptr(p));
            // A request past the end raises png_error, which longjmps out with phys still empty;
            // at only grows after this check, so the subtraction cannot wrap.
            if (length > in->bytes->size() - in->at) png_error(p, "short");
            std::copy_n(in->bytes->data() + in->at, length, out);
            in->at += length;
        });
        png_read_info(reader, info);
        png_uint_32 x = 0;
        png_uint_32 y = 0;
        int unit = 0;
        // The returned flag is set only when a pHYs chunk was read.
        if (png_get_pHYs(reader, info, &x, &y, &unit) & PNG_INFO_pHYs) phys = PngPhys{x, y, unit};
    }
    png_destroy_read_struct(&reader, &info, nullptr);
    return phys;
}

}  // namespace tavrel::testing
