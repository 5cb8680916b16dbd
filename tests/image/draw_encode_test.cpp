// Encoders and the BMP read-back, checked by decoding with the libraries themselves.

#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>

#include <jpeglib.h>
#include <png.h>

#include "draw_fixtures.h"
#include "image/bmp_export.h"
#include "image/encode.h"
#include "image/photo_presets.h"
#include "print_resolution.h"

namespace tavrel {
namespace {

// A smooth picture: JPEG keeps it within a few levels.
Bitmap gradient(std::int32_t width, std::int32_t height) {
    // Every pixel is overwritten below, so the fill value only matters if the loops are changed.
    Bitmap bitmap = testing::filledBitmap(width, height, 0);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            // Red rises left to right and green top to bottom, each staying below 255. For
            // example, at width 37 the last column gets 36 * 255 / 37 = 248. Blue stays at 90 so
            // neighbouring pixels differ only gently, which lossy coding handles well.
            bitmap.row(y)[x] = makePixel(std::uint8_t(x * 255 / width), std::uint8_t(y * 255 / height), 90);
        }
    }
    return bitmap;
}

// The jpeg_error_mgr must stay the first member. libjpeg only holds a pointer to it in info.err,
// and the exit handler casts that pointer back to the whole struct to reach the jump buffer.
struct JpegError {
    jpeg_error_mgr base;
    std::jmp_buf escape;
};

std::optional<Bitmap> decodeJpegBytes(const ByteBuffer& bytes) {
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.base);
    // libjpeg's standard error_exit ends the process. This captureless lambda, which converts to a
    // plain function pointer, jumps back to the setjmp below instead. Any decode error therefore
    // becomes a nullopt rather than a crash.
    error.base.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->escape, 1); };
    Bitmap out;
    // setjmp returns 0 on the first pass. It returns nonzero only after the handler's longjmp,
    // from whichever libjpeg call failed, and then the decompressor is torn down and no bitmap is
    // returned.
    if (setjmp(error.escape)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    // The source reads straight from the caller's buffer, so the bytes must stay alive until the
    // decode finishes.
    jpeg_mem_src(&info, bytes.data(), bytes.size());
    jpeg_read_header(&info, TRUE);
    // JCS_EXT_BGRX is a libjpeg-turbo colour space. It writes four bytes per pixel (blue, green,
    // red, filler), so each output line fills one row of Pixel values directly without per-pixel
    // conversion.
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    // output_width and output_height are only valid after jpeg_start_decompress, which is why the
    // bitmap is sized here and not after the header read.
    out = testing::filledBitmap(std::int32_t(info.output_width), std::int32_t(info.output_height), 0);
    // One scanline per call, each written into the bitmap row of the same index, so rows come out
    // top-down.
    while (info.output_scanline < info.output_height) {
        JSAMPROW line = reinterpret_cast<JSAMPROW>(out.row(std::int32_t(info.output_scanline)));
        jpeg_read_scanlines(&info, &line, 1);
    }
    EXPECT_EQ(info.comp_info[0].h_samp_factor, 2);  // chroma halved both ways
    EXPECT_EQ(info.comp_info[0].v_samp_factor, 2);
    // Besides the 2 x 2 luma sampling, the encoder is expected to write a baseline file, not a
    // progressive one.
    EXPECT_FALSE(info.progressive_mode);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // The filler byte's value is not defined by the colour conversion. Clearing it keeps
    // comparisons to the three colour channels.
    for (Pixel& p : out.pixels) p &= 0x00FFFFFF;
    return out;
}

// Uses libpng's simplified API, which requires version to be set before the header is read.
std::optional<Bitmap> decodePngBytes(const ByteBuffer& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // This fails on anything that is not a PNG header, giving nullopt.
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    // The format is chosen after the header is read, so libpng converts whatever the file stores
    // into 8-bit BGRA.
    image.format = PNG_FORMAT_BGRA;
    Bitmap out = testing::filledBitmap(std::int32_t(image.width), std::int32_t(image.height), 0);
    // A row stride of 0 means rows packed at width * 4 bytes. No background colour and no colormap
    // are needed for a format with alpha.
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) return std::nullopt;
    for (Pixel& p : out.pixels) p &= 0x00FFFFFF;  // the alpha byte (opaque) is not ours
    return out;
}

// Neither 37 nor 23 is a multiple of the 16-pixel block that 2 x 2 chroma sampling codes in, so
// partial blocks on the right and bottom edges are part of the round trip.
TEST(Encode, JpegRoundTripKeepsSizeAndColours) {
    const Bitmap original = gradient(37, 23);
    const ByteBuffer jpeg = encodeJpeg(original);
    ASSERT_GE(jpeg.size(), 4u);
    // 0xFF 0xD8 is the JPEG start-of-image marker.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    const std::optional<Bitmap> back = decodeJpegBytes(jpeg);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->width, 37);
    ASSERT_EQ(back->height, 23);
    int worst = 0;
    for (std::size_t k = 0; k < original.pixels.size(); ++k) {
        // Shifts 0, 8 and 16 pick blue, green and red out of a 0x00RRGGBB pixel.
        for (int shift : {0, 8, 16}) {
            worst = std::max(worst, std::abs(int((original.pixels[k] >> shift) & 0xFF) - int((back->pixels[k] >> shift) & 0xFF)));
        }
    }
    // A tolerance of 8 levels out of 255 in the worst channel of the worst pixel.
    EXPECT_LE(worst, 8);
}

TEST(Encode, PngRoundTripIsExact) {
    // A fixed seed makes the noise, and so any failure, repeat from run to run.
    std::mt19937 random(2);
    const Bitmap original = testing::randomBitmap(19, 7, random);
    const ByteBuffer png = encodePng(original);
    const std::optional<Bitmap> back = decodePngBytes(png);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 19);
    EXPECT_EQ(back->height, 7);
    // PNG is lossless, so every pixel must come back identical. The random pixels already have a
    // zero top byte, which matches the masking in decodePngBytes.
    EXPECT_EQ(back->pixels, original.pixels);
}

// A preset's saved file prints at its paper size: JFIF density in dots per inch, pHYs in pixels
// per metre. Without a resolution the files are exactly what they always were.
TEST(Encode, PresetsCarryTheirPrintResolution) {
    struct Case {
        const char* name;
        PhotoPreset preset;
        std::int32_t widthMm, heightMm;  // the print size, to the nearest millimetre
        // Print density in pixels per metre is dots per inch divided by 0.0254 and rounded. For
        // example, 300 dpi gives 11811.02, stored as 11811.
        std::uint32_t perMetre;
    };
    const Case cases[] = {
        {"1 寸", kPhotoPresets[0], 25, 35, 11811},
        {"2 寸", kPhotoPresets[1], 35, 53, 11811},
        {"3 寸", kPhotoPresets[2], 15, 21, 11811},
        {"5 寸", kPhotoPresets[3], 89, 127, 9449},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Converts a pixel count to millimetres at the preset's density. For example, 295 pixels
        // at 300 dpi is 295 * 25.4 / 300 = 24.98, which rounds to 25.
        const auto mm = [&](std::int32_t pixels) { return static_cast<std::int32_t>(std::lround(pixels * 25.4 / c.preset.dotsPerInch)); };
        EXPECT_EQ(mm(c.preset.width), c.widthMm);
        EXPECT_EQ(mm(c.preset.height), c.heightMm);
        const Bitmap picture = gradient(c.preset.width, c.preset.height);
        EncodeOptions options;
        options.dotsPerInch = c.preset.dotsPerInch;
        // JFIF density unit 1 means dots per inch, with the same figure for both axes.
        EXPECT_EQ(testing::readJfifDensity(encodeJpeg(picture, options)),
                  (testing::JfifDensity{1, c.preset.dotsPerInch, c.preset.dotsPerInch}));
        EXPECT_EQ(testing::readPngPhys(encodePng(picture, options)),
                  (testing::PngPhys{c.perMetre, c.perMetre, PNG_RESOLUTION_METER}));
    }
}

TEST(Encode, WithoutAResolutionNothingChanges) {
    const Bitmap picture = gradient(21, 13);
    // Zero and negative densities are both treated as no resolution at all.
    for (const std::int32_t none : {0, -300}) {
        SCOPED_TRACE(none);
        EncodeOptions options;
        options.dotsPerInch = none;
        const ByteBuffer jpeg = encodeJpeg(picture, options);
        // Encoding is checked byte for byte against the default options, so a missing resolution
        // leaves no trace in the output.
        EXPECT_EQ(jpeg, encodeJpeg(picture));
        EXPECT_EQ(testing::readJfifDensity(jpeg), (testing::JfifDensity{0, 1, 1}));  // aspect ratio 1:1, no unit
        const ByteBuffer png = encodePng(picture, options);
        EXPECT_EQ(png, encodePng(picture));
        // Without a resolution, the PNG has no pHYs chunk rather than one holding zeros.
        EXPECT_FALSE(testing::readPngPhys(png));
    }
    // A BMP stays our bytes, resolution fields 0, whatever the options say.
    const ByteBuffer bmp = exportBmp(picture);
    EncodeOptions print;
    print.dotsPerInch = 300;
    // The .bmp extension overrides the Jpeg fallback, and the BMP ignores the 300 dpi request.
    EXPECT_EQ(encodeForName(picture, "photo.bmp", EncodedFormat::Jpeg, print), bmp);
    // The .jpg extension overrides the Bmp fallback, and the JPEG does carry the requested
    // density.
    EXPECT_EQ(testing::readJfifDensity(encodeForName(picture, "photo.jpg", EncodedFormat::Bmp, print)),
              (testing::JfifDensity{1, 300, 300}));
}

// A default Bitmap has no pixels, and each encoder answers with an empty buffer rather than a
// file.
TEST(Encode, EmptyBitmapsGiveNothing) {
    EXPECT_TRUE(encodeJpeg(Bitmap{}).empty());
    EXPECT_TRUE(encodePng(Bitmap{}).empty());
    EXPECT_TRUE(exportBmp(Bitmap{}).empty());
}

TEST(BmpExport, ReadsBackBothRowOrders) {
    std::mt19937 random(4);
    // 5 pixels * 3 bytes = 15 bytes a row, padded to a 16-byte stride. That 16 is what the row
    // copying below steps by.
    const Bitmap original = testing::randomBitmap(5, 3, random);  // 15-byte rows padded to 16
    ByteBuffer bmp = exportBmp(original);
    std::optional<Bitmap> back = bitmapFromBmp(bmp);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixels, original.pixels);

    // The same rows stored top-down: negative height, rows reversed.
    ByteBuffer topDown(bmp.begin(), bmp.begin() + 54);
    const std::int32_t negative = -3;
    // Offset 22 is the height field. A negative height tells the reader that the first stored row
    // is the top one.
    std::memcpy(topDown.data() + 22, &negative, 4);
    // The exported file is bottom-up, so stored row 2 is the picture's top row. Appending stored
    // rows 2, 1, 0 after the 54-byte header gives the same picture in top-down order.
    for (int row = 2; row >= 0; --row) topDown.insert(topDown.end(), bmp.begin() + 54 + 16 * row, bmp.begin() + 54 + 16 * (row + 1));
    back = bitmapFromBmp(topDown);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixels, original.pixels);
}

TEST(BmpExport, WritingRowByRowGivesTheSameFile) {
    // These widths give rows of 3, 15, 24 and 39 bytes, so the cases cover padding of 1 byte and
    // of none.
    for (const auto& [width, height] : {std::pair{1, 1}, std::pair{5, 3}, std::pair{8, 2}, std::pair{13, 7}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const Bitmap bitmap = gradient(width, height);
        ByteBuffer written;
        // The sink may receive the file in any number of pieces. Appending them must rebuild
        // exportBmp's bytes exactly. Returning true lets writing go on.
        ASSERT_TRUE(writeBmp(bitmap, [&](std::span<const std::uint8_t> piece) {
            written.insert(written.end(), piece.begin(), piece.end());
            return true;
        }));
        EXPECT_EQ(written, exportBmp(bitmap));
    }
    // An empty bitmap fails before the sink is ever called usefully.
    EXPECT_FALSE(writeBmp(Bitmap{}, [](std::span<const std::uint8_t>) { return true; }));
    // A sink that returns false makes the whole write fail.
    EXPECT_FALSE(writeBmp(gradient(4, 4), [](std::span<const std::uint8_t>) { return false; }));
}

TEST(BmpExport, RefusesWhatIsNotOurBmp) {
    // A 4 x 4 picture has 12-byte rows that need no padding, so the file is 54 + 48 = 102 bytes.
    const ByteBuffer bmp = exportBmp(testing::filledBitmap(4, 4, 0));
    struct Case {
        const char* name;
        std::size_t offset;  // byte to change, or the cut when value < 0
        int value;
    };
    // Byte 13 is the top byte of the 4-byte pixel offset at 10. Setting it to 1 adds 1 << 24 =
    // 16,777,216, far beyond a 102-byte file. Bytes 28 and 30 are the bits-per-pixel and
    // compression fields.
    const Case cases[] = {
        {"cut inside the header", 30, -1}, {"cut inside the rows", bmp.size() - 1, -1}, {"no signature", 0, 'X'},
        {"32 bits a pixel", 28, 32},       {"compressed", 30, 1},                      {"offset past the end", 13, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteBuffer broken = bmp;
        if (c.value < 0) {
            // Truncates the file to offset bytes. Here offset is the new length, not a byte to
            // change.
            broken.resize(c.offset);
        } else {
            broken[c.offset] = std::uint8_t(c.value);
        }
        EXPECT_FALSE(bitmapFromBmp(broken));
    }
}

TEST(Encode, ForNameChoosesByExtension) {
    const Bitmap bitmap = gradient(9, 9);
    const ByteBuffer bmp = exportBmp(bitmap);
    struct Case {
        const char* name;
        EncodedFormat fallback;
        EncodedFormat expected;
    };
    // Extensions match without regard to case, and jpg, jpeg, jpe and jfif all mean JPEG. Only the
    // text after the last dot counts, so f.png.bak falls back. A name with no dot, even one
    // spelled jpg, also takes the fallback.
    const Case cases[] = {
        {"photo.jpg", EncodedFormat::Png, EncodedFormat::Jpeg},  {"PHOTO.JPEG", EncodedFormat::Png, EncodedFormat::Jpeg},
        {"a.jpe", EncodedFormat::Png, EncodedFormat::Jpeg},      {"b.JFIF", EncodedFormat::Png, EncodedFormat::Jpeg},
        {"c.png", EncodedFormat::Jpeg, EncodedFormat::Png},      {"d.Bmp", EncodedFormat::Jpeg, EncodedFormat::Bmp},
        {"图片文件", EncodedFormat::Jpeg, EncodedFormat::Jpeg},  {"e.txt", EncodedFormat::Png, EncodedFormat::Png},
        {"f.png.bak", EncodedFormat::Bmp, EncodedFormat::Bmp},   {"jpg", EncodedFormat::Png, EncodedFormat::Png},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatForName(c.name, c.fallback), c.expected);
        const ByteBuffer out = encodeForName(bitmap, c.name, c.fallback);
        switch (c.expected) {
            case EncodedFormat::Bmp: EXPECT_EQ(out, bmp); break;
            case EncodedFormat::Jpeg: EXPECT_TRUE(decodeJpegBytes(out)); break;
            // The PNG path is checked by decoding it and comparing with the BMP read back, so both
            // encoders must agree on every pixel.
            case EncodedFormat::Png: EXPECT_EQ(decodePngBytes(out)->pixels, bitmapFromBmp(bmp)->pixels); break;
        }
    }
    // With an empty bitmap, encodeForName gives an empty buffer whichever format the name selects.
    EXPECT_TRUE(encodeForName(Bitmap{}, "x.png", EncodedFormat::Png).empty());
    EXPECT_TRUE(encodeForName(Bitmap{}, "x.bmp", EncodedFormat::Png).empty());
}

}  // namespace
}  // namespace tavrel
