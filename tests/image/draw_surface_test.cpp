// The drawing surface, its BMP export and the resize routine built on them.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "draw_fixtures.h"
#include "image/bitmap.h"
#include "image/bmp_export.h"
#include "image/decode.h"
#include "image/draw_picture.h"
#include "image/encode.h"
#include "image/drawing_surface.h"
#include "image/registry.h"
#include "image/resize.h"

namespace tavrel {
namespace {

// The surface's background colour as a Pixel. Every freshly built store area is filled with it.
constexpr Pixel kFace = pixelFromColorRef(kDefaultButtonFace);

// Reads a little-endian 32-bit field. The top byte is widened to unsigned first because shifting a
// byte of 128 or more left by 24 as an int would overflow.
std::uint32_t u32At(const ByteBuffer& bytes, std::size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (std::uint32_t(bytes[at + 3]) << 24);
}
std::uint32_t u16At(const ByteBuffer& bytes, std::size_t at) { return bytes[at] | (bytes[at + 1] << 8); }

struct BmpSize {
    std::int32_t width, height;
};
// Width and height sit at offsets 18 and 22 of the 40-byte info header. The height is taken as
// positive, that is, bottom-up.
BmpSize sizeOf(const ByteBuffer& bmp) {
    return {std::int32_t(u32At(bmp, 18)), std::int32_t(u32At(bmp, 22))};
}

// Pixel (x, y), y from the top, of one of our bottom-up 24-bit BMPs.
Pixel bmpPixel(const ByteBuffer& bmp, std::int32_t x, std::int32_t y) {
    const auto [width, height] = sizeOf(bmp);
    // Stored rows run bottom-up, so picture row y is stored row height - 1 - y. For example, in a
    // 5 x 3 file, pixel (1, 0) starts at 54 + 16 * 2 + 3 = 89.
    const std::size_t at = 54 + bmpStride(width) * std::size_t(height - 1 - y) + 3 * std::size_t(x);
    // Each stored pixel's bytes are blue, green, red.
    return makePixel(bmp[at + 2], bmp[at + 1], bmp[at]);
}

// Each test gets a fresh registry and a 48 x 32 surface. The tests show its drawable store as one
// pixel smaller on every side.
class SurfaceTest : public ::testing::Test {
protected:
    ImageHandle add(DecodedImage image) { return registry.add(std::move(image)); }

    ImageRegistry registry;
    // StretchMode::Halftone resamples when drawing scales a picture.
    // NearestModeOnlyEverCopiesPixels switches this to Nearest.
    DrawingSurface surface{48, 32, kFace, StretchMode::Halftone};
};

TEST_F(SurfaceTest, StartsAsADrawableAreaOfButtonFaceInsideTheEdge) {
    EXPECT_EQ(surface.store().width, 46);
    EXPECT_EQ(surface.store().height, 30);
    EXPECT_EQ(surface.store().pixels, testing::filledBitmap(46, 30, kFace).pixels);
}

// The outer width clamps to 0 through 32627, and the store is the outer width less 2, but never
// under 1. Tracing the cases: 40000 clamps to 32627 with a store of 32625, -5 becomes 0 with a
// store of 1, and 2 and 3 both leave a store of 1.
TEST_F(SurfaceTest, SizesClampAndTheDrawableAreaNeverDropsBelowOnePixel) {
    struct Case {
        std::int32_t set, outer, drawable;
    };
    const Case cases[] = {{40000, 32627, 32625}, {-5, 0, 1}, {2, 2, 1}, {3, 3, 1}, {295, 295, 293}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        surface.setWidth(c.set);
        EXPECT_EQ(surface.width(), c.outer);
        EXPECT_EQ(surface.store().width, c.drawable);
        EXPECT_EQ(surface.height(), 32);  // the other direction keeps its size
    }
}

// Three rebuilds in a row show that each one copies the overlap of the old store to the top left
// and fills only the newly added area with the button face.
TEST_F(SurfaceTest, RebuildsKeepTheTopLeftPixelsAndFillTheRestWithButtonFace) {
    const ImageHandle red = add(testing::solidPicture(4, 4, makePixel(255, 0, 0)));
    surface.drawImage(registry, red, 0, 0, 46, 30);
    // Narrowing to a store of 10 drops red columns 10 to 45 for good. The later widening refills
    // them with the button face, not red.
    surface.setWidth(12);  // store 10 x 30
    surface.setHeight(62);  // store 10 x 60
    surface.setWidth(22);   // store 20 x 60
    const Bitmap& store = surface.store();
    ASSERT_EQ(store.width, 20);
    ASSERT_EQ(store.height, 60);
    for (std::int32_t y = 0; y < 60; ++y) {
        for (std::int32_t x = 0; x < 20; ++x) {
            const bool survived = x < 10 && y < 30;
            ASSERT_EQ(store.at(x, y), survived ? makePixel(255, 0, 0) : kFace) << x << "," << y;
        }
    }
}

TEST_F(SurfaceTest, ExportHeaderOf295By413) {
    surface.setWidth(295);
    surface.setHeight(413);
    surface.drawImage(registry, add(testing::solidPicture(7, 3, 0x00808080)), 0, 0, 295, 413);
    const ByteBuffer bmp = surface.grabImage(295, 413);
    // The 295 * 3 = 885-byte rows pad to an 888-byte stride. 888 * 413 = 366,744 bytes of pixels
    // plus the 54-byte header gives 366,798.
    ASSERT_EQ(bmp.size(), 366798u);
    struct Field {
        const char* name;
        std::size_t offset, size;
        std::uint32_t value;
    };
    const Field fields[] = {
        {"file type", 0, 2, 0x4D42},   {"file size", 2, 4, 366798}, {"reserved 1", 6, 2, 0},
        {"reserved 2", 8, 2, 0},       {"pixel offset", 10, 4, 54}, {"header size", 14, 4, 40},
        {"width", 18, 4, 295},         {"height", 22, 4, 413},      {"planes", 26, 2, 1},
        {"bits per pixel", 28, 2, 24}, {"compression", 30, 4, 0},   {"image size", 34, 4, 366744},
        {"x resolution", 38, 4, 0},    {"y resolution", 42, 4, 0},  {"colours used", 46, 4, 0},
        {"important colours", 50, 4, 0},
    };
    for (const Field& f : fields) {
        EXPECT_EQ(f.size == 2 ? u16At(bmp, f.offset) : u32At(bmp, f.offset), f.value) << f.name;
    }
    // Each 885-byte row is padded with three zeros to its 888-byte stride.
    for (std::size_t row = 0; row < 413; ++row) {
        // Padding starts 885 bytes into each 888-byte stored row, after the 54-byte header.
        const std::size_t padding = 54 + row * 888 + 885;
        ASSERT_EQ(bmp[padding] | bmp[padding + 1] | bmp[padding + 2], 0) << row;
    }
}

// A 0 x 0 surface still keeps a 1 x 1 store, and a 0 x 0 grab returns that store at its own size:
// 54 bytes of header plus one pixel padded to 4 bytes makes 58.
TEST_F(SurfaceTest, ZeroByZeroGrabsTheOneStorePixel) {
    const ImageHandle blue = add(testing::solidPicture(3, 3, makePixel(0, 0, 255)));
    surface.setWidth(0);
    surface.setHeight(0);
    ByteBuffer bmp = surface.grabImage(0, 0);
    ASSERT_EQ(bmp.size(), 58u);
    EXPECT_EQ(u32At(bmp, 18), 1u);
    EXPECT_EQ(u32At(bmp, 22), 1u);
    EXPECT_EQ(bmpPixel(bmp, 0, 0), kFace);  // nothing was ever drawn there

    // Zero width and height are taken literally, unlike in grabImage, so the store keeps its
    // button face.
    surface.drawImage(registry, blue, 0, 0, 0, 0);  // a 0 size draws nothing
    EXPECT_EQ(bmpPixel(surface.grabImage(0, 0), 0, 0), kFace);
    // A 5 x 5 draw covers the single store pixel, with the rest clipped away.
    surface.drawImage(registry, blue, 0, 0, 5, 5);
    bmp = surface.grabImage(0, 0);
    ASSERT_EQ(bmp.size(), 58u);
    EXPECT_EQ(bmpPixel(bmp, 0, 0), makePixel(0, 0, 255));
}

// Positive grab sizes are pixel counts, 0 means the store's own size, and negative values are
// percentages of the store, with anything below 10 per cent raised to 10. Sizes too large to
// allocate give an empty buffer.
TEST_F(SurfaceTest, GrabSizesResolveAgainstTheStore) {
    // Outer 102 x 35 makes the store 100 x 33, the base that every percentage below is taken of.
    surface.setWidth(102);  // store 100 x 33
    surface.setHeight(35);
    struct Case {
        std::int32_t width, height;
        std::int32_t expectedWidth, expectedHeight;  // 0: empty result
    };
    const Case cases[] = {
        {0, 0, 100, 33},     // the store's own size
        {-50, -50, 50, 17},  // 16.5 rounds up
        {-5, -1, 10, 3},     // below 10 per cent counts as 10: 3.3 rounds down
        {-200, 0, 200, 33},
        {7, -100, 7, 33},
        {-100000, -100000, 0, 0},          // 100,000 x 33,000 pixels: more memory than there is
        {-2000000000, -2000000000, 0, 0},  // beyond 32-bit sizes
        {INT32_MIN, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const ByteBuffer bmp = surface.grabImage(c.width, c.height);
        if (c.expectedWidth == 0) {
            EXPECT_TRUE(bmp.empty());
            continue;
        }
        ASSERT_FALSE(bmp.empty());
        EXPECT_EQ(sizeOf(bmp).width, c.expectedWidth);
        EXPECT_EQ(sizeOf(bmp).height, c.expectedHeight);
        // The file size is the header plus the padded stride times the rows. For example, 50 x 17
        // gives 54 + 152 * 17 = 2638.
        EXPECT_EQ(bmp.size(), 54 + bmpStride(c.expectedWidth) * c.expectedHeight);
    }
    // Ten per cent of a 1-pixel width is 0.1, which rounds to 0, so the grab is empty.
    surface.setWidth(1);  // store 1 x 33: a tenth of a pixel rounds to nothing
    EXPECT_TRUE(surface.grabImage(-10, 0).empty());
}

TEST_F(SurfaceTest, InvalidHandlesDrawNothingAndMeasureZero) {
    const ImageHandle picture = add(testing::solidPicture(463, 684, 0));
    EXPECT_EQ(surface.imageWidth(registry, picture), 463);
    EXPECT_EQ(surface.imageHeight(registry, picture), 684);
    // Handle 0 and the handle after the last one added both count as invalid. They measure 0 x 0
    // and leave the store untouched.
    for (const ImageHandle invalid : {ImageHandle{0}, picture + 1}) {
        EXPECT_EQ(surface.imageWidth(registry, invalid), 0);
        EXPECT_EQ(surface.imageHeight(registry, invalid), 0);
        surface.drawImage(registry, invalid, 0, 0, 46, 30);
        EXPECT_EQ(surface.store().pixels, testing::filledBitmap(46, 30, kFace).pixels);
    }
}

// Fully transparent PNG pixels are laid over white, whatever the button face is.
TEST_F(SurfaceTest, TransparentPngComesOutWhiteAndOneBitPcxBlackOnWhite) {
    const ImageHandle clear = add(testing::pngPicture(5, 5, makePixel(255, 0, 0), 0));
    surface.drawImage(registry, clear, 0, 0, 46, 30);
    EXPECT_EQ(surface.store().at(20, 20), makePixel(255, 255, 255));

    DecodedImage pcx;
    pcx.kind = ImageKind::Pcx1;
    pcx.format = PixelFormat::Mono1;
    pcx.width = pcx.rowsWidth = 2;
    pcx.height = pcx.rowsHeight = 1;
    pcx.stride = 2;
    pcx.pixels = {0b01000000, 0};  // a 0 bit, then a 1 bit
    pcx.palette = {makePixel(0, 0, 0), makePixel(255, 255, 255)};
    // Going by the checks at (0, 0) and (1, 0), sizes of -1, -1 give one store pixel for each
    // picture pixel.
    surface.drawImage(registry, add(pcx), 0, 0, -1, -1);
    EXPECT_EQ(surface.store().at(0, 0), makePixel(0, 0, 0));
    EXPECT_EQ(surface.store().at(1, 0), makePixel(255, 255, 255));
}

// Results as the 24-bit BMP files a .bmp save writes.
ByteBuffer resizedBmp(DrawingSurface& surface, const ImageRegistry& registry, ImageHandle source, std::int32_t width,
                      std::int32_t height) {
    // Turns the resized Bitmap into the same bytes a .bmp save would write, so the byte-level
    // helpers above can inspect it.
    return exportBmp(resizeImage(surface, registry, source, width, height));
}
ByteBuffer resizedJpegBmp(DrawingSurface& surface, std::span<const std::uint8_t> jpeg, std::int32_t width,
                          std::int32_t height, DecodeFailure* why = nullptr) {
    return exportBmp(resizeJpegBytes(surface, jpeg, width, height, why));
}

TEST_F(SurfaceTest, AGrabbedBitmapHoldsTheGrabbedFilesPixels) {
    // Channel values wrap at 256 through the uint8_t casts, so neighbouring pixels differ a lot
    // and any misplaced pixel shows up.
    const ImageHandle noisy = add(testing::bgrPicture(ImageKind::Bmp, 37, 23, [](std::int32_t x, std::int32_t y) {
        return makePixel(std::uint8_t(x * 53 + y * 7), std::uint8_t(x * y), std::uint8_t(y * 31 - x));
    }));
    surface.drawImage(registry, noisy, 0, 0, -1, -1);
    // The sizes cover each way a grab size is read: 0, plain pixel counts, percentages, and a mix
    // of the two.
    const std::pair<std::int32_t, std::int32_t> sizes[] = {{0, 0}, {46, 30}, {13, 71}, {-50, -200}, {-10, 0}, {1, 1}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const ByteBuffer file = surface.grabImage(width, height);
        ASSERT_FALSE(file.empty());
        // grabBitmap must resolve sizes and resample exactly as grabImage does, differing only in
        // returning pixels instead of file bytes.
        EXPECT_EQ(exportBmp(surface.grabBitmap(width, height)), file);
    }
}

// An icon's clear parts come out white, whatever the surface held there: never the button face,
// never pixels of an earlier, unrelated picture.
TEST_F(SurfaceTest, IconsComeOutOnWhiteOverWhateverTheSurfaceHeld) {
    DecodedImage image;
    image.kind = ImageKind::Icon;
    image.format = PixelFormat::Bgra32;
    image.width = image.rowsWidth = 2;
    image.height = image.rowsHeight = 2;
    image.stride = 8;
    // Bytes run blue, green, red, alpha. The third pixel is blue at alpha 64.
    image.pixels = {255, 0, 0, 0,      // blue, transparent
                    255, 0, 0, 255,    // blue, opaque
                    255, 0, 0, 64,     // blue, a quarter
                    0, 0, 0, 0};       // black, transparent
    const ImageHandle iconHandle = add(image);
    const ImageHandle earlier = add(testing::solidPicture(4, 4, makePixel(200, 10, 10)));
    struct Case {
        const char* name;
        ImageHandle before;  // what the surface held where the icon lands
    };
    // The same icon is drawn once over a fresh surface and once over a red picture. The clear and
    // partly clear pixels must come out identical in both cases.
    for (const Case& c : {Case{"fresh surface (button face)", 0}, Case{"over an earlier picture", earlier}}) {
        SCOPED_TRACE(c.name);
        DrawingSurface fresh(48, 32, kFace, StretchMode::Halftone);
        if (c.before) fresh.drawImage(registry, c.before, 0, 0, 46, 30);
        fresh.drawImage(registry, iconHandle, 0, 0, -1, -1);
        EXPECT_EQ(fresh.store().at(0, 0), makePixel(255, 255, 255));
        EXPECT_EQ(fresh.store().at(1, 0), makePixel(0, 0, 255));
        // Blue 255 over white stays 255. Red and green are 0 laid over white at alpha 64, computed
        // by compositeOver.
        EXPECT_EQ(fresh.store().at(0, 1), makePixel(compositeOver(0, 64, 255), compositeOver(0, 64, 255), 255));
        EXPECT_EQ(fresh.store().at(1, 1), makePixel(255, 255, 255));
    }
    // A whole resize of the icon, as the window makes one after another picture's result.
    resizeImage(surface, registry, earlier, 40, 40);
    const Bitmap result = resizeImage(surface, registry, iconHandle, 40, 40);
    for (const auto& [x, y] : {std::pair{2, 2}, std::pair{37, 37}}) {
        EXPECT_EQ(result.at(x, y), makePixel(255, 255, 255)) << x << "," << y;
    }
}

// When one requested side is 0, the other side is used for both, making a square. When both are 0,
// the result is the 1 x 1 store.
TEST_F(SurfaceTest, ResizeSettlesSquaresFromOneSide) {
    const ImageHandle source = add(testing::solidPicture(640, 480, makePixel(10, 200, 30)));
    struct Case {
        std::int32_t width, height, expectedWidth, expectedHeight;
        std::size_t expectedBytes;
    };
    const Case cases[] = {
        {300, 0, 300, 300, 270054}, {0, 300, 300, 300, 270054}, {295, 413, 295, 413, 366798}, {0, 0, 1, 1, 58},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const ByteBuffer result = resizedBmp(surface, registry, source, c.width, c.height);
        ASSERT_EQ(result.size(), c.expectedBytes);
        EXPECT_EQ(sizeOf(result).width, c.expectedWidth);
        EXPECT_EQ(sizeOf(result).height, c.expectedHeight);
        EXPECT_EQ(bmpPixel(result, c.expectedWidth / 2, c.expectedHeight / 2), makePixel(10, 200, 30));
    }
    // (0, 0) drew nothing onto the 1 x 1 store: its pixel is what the 295 x 413 result left there.
    EXPECT_EQ(surface.width(), 0);
    EXPECT_EQ(surface.store().width, 1);
}

TEST_F(SurfaceTest, TheTwoRightColumnsAndBottomRowsNeverReachTheResult) {
    // 10 x 10: grey where the 8 x 8 store reaches, red in the two last columns and rows.
    const ImageHandle source = add(testing::bgrPicture(ImageKind::Bmp, 10, 10, [](std::int32_t x, std::int32_t y) {
        return x >= 8 || y >= 8 ? makePixel(255, 0, 0) : makePixel(128, 128, 128);
    }));
    // A 10 x 10 result gives an outer 10 x 10 surface with an 8 x 8 store. The checks expect only
    // grey everywhere, so none of the red edge may enter the store or be resampled into the
    // result.
    const ByteBuffer result = resizedBmp(surface, registry, source, 10, 10);
    ASSERT_EQ(sizeOf(result).width, 10);
    for (std::int32_t y = 0; y < 10; ++y) {
        for (std::int32_t x = 0; x < 10; ++x) ASSERT_EQ(bmpPixel(result, x, y), makePixel(128, 128, 128)) << x << "," << y;
    }
}

TEST_F(SurfaceTest, NearestModeOnlyEverCopiesPixels) {
    const Pixel colours[2][2] = {{makePixel(255, 0, 0), makePixel(0, 255, 0)}, {makePixel(0, 0, 255), makePixel(9, 9, 9)}};
    const ImageHandle source = add(testing::bgrPicture(ImageKind::Bmp, 2, 2, [&](std::int32_t x, std::int32_t y) {
        return colours[y][x];
    }));
    // Nearest mode may only copy pixels, so every result pixel must be exactly one of the four
    // source colours, never a blend.
    surface.setStretchMode(StretchMode::Nearest);
    const ByteBuffer result = resizedBmp(surface, registry, source, 21, 20);
    ASSERT_EQ(sizeOf(result).width, 21);
    for (std::int32_t y = 0; y < 20; ++y) {
        for (std::int32_t x = 0; x < 21; ++x) {
            // Result pixel -> store pixel under its centre -> picture pixel under that one's centre.
            const std::int32_t storeX = (2 * x + 1) * 19 / 42, storeY = (2 * y + 1) * 18 / 40;
            ASSERT_EQ(bmpPixel(result, x, y), colours[(2 * storeY + 1) * 2 / 40][(2 * storeX + 1) * 2 / 42]) << x << "," << y;
        }
    }
}

TEST_F(SurfaceTest, EachResizeStartsAgainFromTheSource) {
    std::mt19937 random(1);
    // The seeded noise makes resampling sensitive to any left-over state, so a difference in the
    // result would show it.
    const Bitmap noise = testing::randomBitmap(50, 40, random);
    const ImageHandle source = add(testing::bgrPicture(ImageKind::Jpeg, 50, 40, [&](std::int32_t x, std::int32_t y) {
        return noise.at(x, y);
    }));
    resizedBmp(surface, registry, source, 120, 90);
    const ByteBuffer second = resizedBmp(surface, registry, source, 33, 21);
    DrawingSurface fresh(48, 32, kFace, StretchMode::Halftone);
    // A second resize on a used surface must match one on a brand-new surface, so nothing from the
    // 120 x 90 run may carry over.
    EXPECT_EQ(second, resizedBmp(fresh, registry, source, 33, 21));
}

TEST_F(SurfaceTest, WithoutASourceTheResultIsTheSurfaceAsItWas) {
    surface.drawImage(registry, add(testing::solidPicture(2, 2, makePixel(0, 0, 255))), 0, 0, 10, 10);
    // A source handle of 0 draws nothing, so the result is only the surface rebuilt to 20 x 20.
    const ByteBuffer result = resizedBmp(surface, registry, 0, 20, 20);  // store 18 x 18, nothing drawn
    ASSERT_EQ(sizeOf(result).width, 20);
    EXPECT_EQ(bmpPixel(result, 0, 0), makePixel(0, 0, 255));  // survived the rebuild
    EXPECT_EQ(bmpPixel(result, 19, 19), kFace);               // made by it
}

TEST_F(SurfaceTest, JpegBytesResizeExactlyLikeTheDecodedPicture) {
    std::mt19937 random(3);
    // 333 x 251 is an odd size that does not fit whole coding blocks, and the noise keeps lossy
    // coding from smoothing it.
    const ByteBuffer jpeg = encodeJpeg(testing::randomBitmap(333, 251, random));
    ASSERT_FALSE(jpeg.empty());
    const ImageHandle decoded = add(*decodeJpeg(jpeg));
    struct Size {
        std::int32_t width, height;
    };
    for (const Size size : {Size{295, 413}, Size{120, 0}, Size{1, 1}, Size{700, 19}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        DrawingSurface streamed(48, 32, kFace, StretchMode::Halftone);
        // why starts as Corrupt, so the check below shows the call really set it to None instead
        // of leaving it alone.
        DecodeFailure why = DecodeFailure::Corrupt;
        const ByteBuffer result = resizedJpegBmp(streamed, jpeg, size.width, size.height, &why);
        EXPECT_EQ(why, DecodeFailure::None);
        ASSERT_FALSE(result.empty());
        // The streamed JPEG path must give byte-identical BMP output to resizing the fully decoded
        // picture, at each size and each square rule.
        EXPECT_EQ(result, resizedBmp(surface, registry, decoded, size.width, size.height));
    }
    // A stream cut short decodes as far as it goes, as a dropped file does.
    const ByteBuffer cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2));
    DrawingSurface streamed(48, 32, kFace, StretchMode::Halftone);
    EXPECT_EQ(resizedJpegBmp(streamed, cut, 64, 48), resizedBmp(surface, registry, add(*decodeJpeg(cut)), 64, 48));
}

TEST_F(SurfaceTest, JpegBytesThatDoNotDecodeGiveNoResultAndTheReason) {
    // A start-of-image marker and the opening of a JFIF header, followed by bytes that cannot
    // continue a valid file.
    const ByteBuffer junk = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 2, 3, 4, 5};
    // why starts as None, so a different value afterwards proves the failure reason was written.
    DecodeFailure why = DecodeFailure::None;
    EXPECT_TRUE(resizedJpegBmp(surface, junk, 30, 30, &why).empty());
    EXPECT_NE(why, DecodeFailure::None);
}

}  // namespace
}  // namespace tavrel
