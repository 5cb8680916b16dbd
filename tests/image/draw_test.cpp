// The scaler, PNG compositing and drawPicture for every decoded layout.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "draw_fixtures.h"
#include "image/draw_picture.h"
#include "image/stretch.h"

namespace tavrel {
namespace {

using testing::filledBitmap;
using testing::randomBitmap;

// Every target is filled with this value before drawing, so any pixel that still holds it was
// never written by the code under test.
constexpr Pixel kUntouched = 0x00123456;

// Channel 0 is the lowest byte, 1 the next and 2 the third; the area-mean checks read them as
// blue, green and red, and byte 3 is left out.
std::uint8_t channelOf(Pixel p, int channel) { return static_cast<std::uint8_t>(p >> (8 * channel)); }

// Coverage-weighted means (blue, green, red) of the source pixels target pixel (i, j) covers, in
// plain doubles.
std::array<double, 3> areaMeans(const Bitmap& source, std::int32_t targetWidth, std::int32_t targetHeight, std::int32_t i,
                                std::int32_t j) {
    // Maps target column i to the half-open source span from x0 to x1. For example, a source 5
    // wide stretched to 2 gives i = 1 the span 2.5 to 5, so source pixel 2 counts half and pixels
    // 3 and 4 count fully.
    const double x0 = double(i) * source.width / targetWidth, x1 = double(i + 1) * source.width / targetWidth;
    const double y0 = double(j) * source.height / targetHeight, y1 = double(j + 1) * source.height / targetHeight;
    std::array<double, 3> sums{};
    // Walks every source row the span touches, from floor(y0) to just below ceil(y1). The height
    // bound keeps the walk inside the bitmap whatever the division gives for the last row.
    for (int sy = int(std::floor(y0)); sy < std::ceil(y1) && sy < source.height; ++sy) {
        // The vertical weight is the overlap of row sy's unit interval with the span. It is 1 for
        // inner rows and a fraction for a cut first or last row: with y0 = 2.5 and sy = 2 it is
        // 0.5.
        const double wy = std::min(sy + 1.0, y1) - std::max(double(sy), y0);
        const Pixel* row = source.row(sy);
        for (int sx = int(std::floor(x0)); sx < std::ceil(x1) && sx < source.width; ++sx) {
            // The area weight is the horizontal overlap times the vertical one, so a source pixel
            // half covered on both axes counts a quarter.
            const double w = (std::min(sx + 1.0, x1) - std::max(double(sx), x0)) * wy;
            for (int channel = 0; channel < 3; ++channel) sums[channel] += w * channelOf(row[sx], channel);
        }
    }
    // The weights add up to the span's area, so dividing by it turns the sums into means; a
    // uniform source therefore gives back its own value.
    for (double& sum : sums) sum /= (x1 - x0) * (y1 - y0);
    return sums;
}

// Every target pixel is the nearest integer to the area mean.
void expectAreaMeans(const Bitmap& source, const Bitmap& target) {
    for (std::int32_t j = 0; j < target.height; ++j) {
        for (std::int32_t i = 0; i < target.width; ++i) {
            const std::array<double, 3> means = areaMeans(source, target.width, target.height, i, j);
            for (int channel = 0; channel < 3; ++channel) {
                // Allows half a unit plus a tiny slack for double rounding, so when the mean is
                // exactly .5 both neighbouring integers pass.
                ASSERT_LE(std::abs(channelOf(target.at(i, j), channel) - means[channel]), 0.5 + 1e-9)
                    << "pixel " << i << "," << j << " channel " << channel;
            }
            // The scaler must leave the top byte of every pixel it writes at zero.
            ASSERT_EQ(target.at(i, j) >> 24, 0u);
        }
    }
}

// Stretches the whole source onto a fresh target filled with kUntouched. A refused stretch is
// recorded through EXPECT_TRUE without stopping the test, and the target is returned either way.
Bitmap stretched(const Bitmap& source, std::int32_t width, std::int32_t height, StretchMode mode) {
    Bitmap target = filledBitmap(width, height, kUntouched);
    EXPECT_TRUE(stretchPicture(target, BitmapSource(source), 0, 0, width, height, mode));
    return target;
}

TEST(Stretch, HalftoneIsTheAreaMeanRoundedToNearest) {
    std::mt19937 random(7);
    for (int trial = 0; trial < 300; ++trial) {
        // Source sizes run from 1 to 13 and target sizes from 1 to 31, each axis chosen on its
        // own, so shrinking, enlarging and equal sizes all occur, often mixed within one picture.
        const std::int32_t sw = 1 + random() % 13, sh = 1 + random() % 13;
        const std::int32_t dw = 1 + random() % 31, dh = 1 + random() % 31;  // shrinking and enlarging
        SCOPED_TRACE(std::to_string(sw) + "x" + std::to_string(sh) + " -> " + std::to_string(dw) + "x" + std::to_string(dh));
        const Bitmap source = randomBitmap(sw, sh, random);
        expectAreaMeans(source, stretched(source, dw, dh, StretchMode::Halftone));
    }
}

TEST(Stretch, EveryLayoutAndSumWidthGivesTheAreaMean) {
    struct Case {
        const char* name;
        std::int32_t sourceWidth, sourceHeight, targetWidth, targetHeight;
        bool packedSource;  // 3-byte rows, bottom-up (Jpeg layout) instead of a Bitmap
        bool bmpTarget;     // 3-byte rows, bottom-up (our BMP rows) instead of a Bitmap
    };
    const Case cases[] = {
        {"packed rows onto a bitmap", 37, 23, 11, 29, true, false},
        {"bitmap onto BMP rows", 23, 37, 29, 11, false, true},
        {"packed rows onto BMP rows, shared among threads", 1500, 700, 333, 101, true, true},
        // A source taller than 2^31 / 255 rows in lowest terms: 64-bit vertical sums.
        {"vertical sums past 31 bits", 1, 8500007, 2, 3, true, true},
    };
    std::mt19937 random(13);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap source = randomBitmap(c.sourceWidth, c.sourceHeight, random);
        // Three bytes per source pixel and no padding between rows.
        std::vector<std::uint8_t> packed(source.pixels.size() * 3);
        for (std::int32_t y = 0; y < c.sourceHeight; ++y) {
            // The rows are stored bottom-up: picture row y goes to packed line height - 1 - y, so
            // row 0 is the last line in memory.
            std::uint8_t* line = packed.data() + std::size_t(c.sourceHeight - 1 - y) * c.sourceWidth * 3;
            for (std::int32_t x = 0; x < c.sourceWidth; ++x) {
                // Each packed pixel holds blue, then green, then red.
                line[3 * x] = pixelBlue(source.at(x, y));
                line[3 * x + 1] = pixelGreen(source.at(x, y));
                line[3 * x + 2] = pixelRed(source.at(x, y));
            }
        }
        // The row length of width * 3 matches the unpadded packing above. The true flag goes with
        // this bottom-up packing, while the streamed test passes false with top-down rows.
        const BgrRowsSource packedSource(packed.data(), c.sourceWidth, c.sourceHeight, std::size_t(c.sourceWidth) * 3, true);
        const BitmapSource bitmapSource(source);
        // The static_cast gives both arms of the conditional their common base type, so one
        // stretch call runs against either source.
        const StretchSource& from = c.packedSource ? static_cast<const StretchSource&>(packedSource) : bitmapSource;

        Bitmap target = filledBitmap(c.targetWidth, c.targetHeight, kUntouched);
        // BMP lines are padded to a multiple of 4 bytes: a width of 11 gives 33 bytes, rounded up
        // to 36.
        const std::size_t stride = (std::size_t(c.targetWidth) * 3 + 3) / 4 * 4;
        // All bytes start as 0xAA. The one byte past the last row must still hold it after the
        // stretch, which shows nothing was written beyond the rows.
        std::vector<std::uint8_t> rows(stride * c.targetHeight + 1, 0xAA);  // one guard byte after the rows
        // Starts at the last line in memory with a negative stride, so target row 0 is the bottom
        // line, as BMP stores it. The trailing 3 matches the 3-byte pixels.
        PixelRows bmpRows{rows.data() + stride * (c.targetHeight - 1), -std::ptrdiff_t(stride), c.targetWidth, c.targetHeight, 3};
        if (c.bmpTarget) {
            ASSERT_TRUE(stretchPicture(bmpRows, from, 0, 0, c.targetWidth, c.targetHeight, StretchMode::Halftone));
            EXPECT_EQ(rows.back(), 0xAA);
            // Reads the BMP lines back with the same bottom-up mapping, red from byte 2 and blue
            // from byte 0, so both kinds of target are checked by the same area-mean code.
            for (std::int32_t y = 0; y < c.targetHeight; ++y) {
                const std::uint8_t* line = rows.data() + stride * (c.targetHeight - 1 - y);
                for (std::int32_t x = 0; x < c.targetWidth; ++x) target.row(y)[x] = makePixel(line[3 * x + 2], line[3 * x + 1], line[3 * x]);
            }
        } else {
            ASSERT_TRUE(stretchPicture(target, from, 0, 0, c.targetWidth, c.targetHeight, StretchMode::Halftone));
        }
        expectAreaMeans(source, target);
    }
}

TEST(Stretch, IntegerRatiosGiveTheExactBoxMean) {
    struct Case {
        std::int32_t sourceWidth, sourceHeight, targetWidth, targetHeight;
    };
    // 6 and 12 do not divide the fixed-point units of power-of-two scalers: their means hit .5 exactly.
    const Case cases[] = {{12, 12, 2, 2}, {12, 6, 4, 1}, {18, 7, 3, 7}, {5, 10, 1, 5}, {9, 9, 9, 9}};
    std::mt19937 random(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sourceWidth) + "x" + std::to_string(c.sourceHeight));
        for (int trial = 0; trial < 20; ++trial) {
            Bitmap source = randomBitmap(c.sourceWidth, c.sourceHeight, random);
            // On even trials every channel is masked to 0 or 1, so a block with as many ones as
            // zeros has a mean of exactly .5.
            if (trial % 2 == 0) {
                for (Pixel& p : source.pixels) p &= 0x00010101;  // 0s and 1s: many means of exactly .5
            }
            const Bitmap target = stretched(source, c.targetWidth, c.targetHeight, StretchMode::Halftone);
            // The block size per target pixel: 12 x 12 onto 2 x 2 gives 6 x 6 blocks, and 9 x 9
            // onto itself gives single pixels.
            const std::int32_t kx = c.sourceWidth / c.targetWidth, ky = c.sourceHeight / c.targetHeight;
            for (std::int32_t j = 0; j < c.targetHeight; ++j) {
                for (std::int32_t i = 0; i < c.targetWidth; ++i) {
                    for (int channel = 0; channel < 3; ++channel) {
                        int sum = 0;
                        for (std::int32_t y = j * ky; y < (j + 1) * ky; ++y) {
                            for (std::int32_t x = i * kx; x < (i + 1) * kx; ++x) sum += channelOf(source.at(x, y), channel);
                        }
                        const int count = kx * ky;
                        // (2 * sum + count) / (2 * count) is the mean rounded half up in integers.
                        // For example, 18 ones in a 6 x 6 block give (36 + 36) / 72 = 1, so an
                        // exact .5 must come out rounded up.
                        ASSERT_EQ(channelOf(target.at(i, j), channel), (2 * sum + count) / (2 * count));
                    }
                }
            }
        }
    }
}

TEST(Stretch, NearestTakesThePixelUnderTheCentre) {
    std::mt19937 random(3);
    for (int trial = 0; trial < 100; ++trial) {
        const std::int32_t sw = 1 + random() % 17, sh = 1 + random() % 17;
        const std::int32_t dw = 1 + random() % 29, dh = 1 + random() % 29;
        SCOPED_TRACE(std::to_string(sw) + "x" + std::to_string(sh) + " -> " + std::to_string(dw) + "x" + std::to_string(dh));
        const Bitmap source = randomBitmap(sw, sh, random);
        const Bitmap target = stretched(source, dw, dh, StretchMode::Nearest);
        for (std::int32_t j = 0; j < dh; ++j) {
            for (std::int32_t i = 0; i < dw; ++i) {
                // The source pixel is the one the target pixel's centre falls in, truncated. With
                // 3 source pixels onto 2, i = 0 gives 0.75, which is 0, and i = 1 gives 2.25,
                // which is 2.
                const auto sx = std::int32_t((i + 0.5) * sw / dw), sy = std::int32_t((j + 0.5) * sh / dh);
                ASSERT_EQ(target.at(i, j), source.at(sx, sy)) << "pixel " << i << "," << j;
            }
        }
    }
}

TEST(Stretch, MirroredAndClippedPixelsEqualTheFullStretch) {
    struct Case {
        const char* name;
        std::int32_t x, y, width, height;  // the rectangle as drawn; negative sizes mirror
        std::int32_t targetWidth, targetHeight;
    };
    const Case cases[] = {
        {"inside", 3, 2, 23, 17, 30, 25},
        {"cut on the right and bottom", 0, 0, 23, 17, 20, 8},
        {"cut on the left and top", -7, -5, 23, 17, 30, 25},
        {"mirrored across", 23, 0, -23, 17, 23, 17},
        {"mirrored both ways and cut", 20, 15, -23, -17, 18, 12},
        {"wholly outside", 40, 0, 23, 17, 30, 25},
        {"mirrored wholly outside", 0, 0, -23, 17, 30, 25},
    };
    std::mt19937 random(5);
    const Bitmap source = randomBitmap(9, 7, random);
    for (const StretchMode mode : {StretchMode::Halftone, StretchMode::Nearest}) {
        // Every case draws a 23 x 17 rectangle, so this full stretch at the origin is the
        // reference each case is compared against.
        const Bitmap full = stretched(source, 23, 17, mode);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (mode == StretchMode::Halftone ? " halftone" : " nearest"));
            Bitmap target = filledBitmap(c.targetWidth, c.targetHeight, kUntouched);
            ASSERT_TRUE(stretchPicture(target, BitmapSource(source), c.x, c.y, c.width, c.height, mode));
            // A negative width runs the rectangle leftwards from x, so its left edge is x + width:
            // x = 20 with width -23 gives -3.
            const std::int32_t left = c.width < 0 ? c.x + c.width : c.x;
            const std::int32_t top = c.height < 0 ? c.y + c.height : c.y;
            for (std::int32_t ty = 0; ty < c.targetHeight; ++ty) {
                for (std::int32_t tx = 0; tx < c.targetWidth; ++tx) {
                    // The target pixel's position within the drawn rectangle, before any
                    // mirroring.
                    std::int32_t fx = tx - left, fy = ty - top;
                    const bool inside = fx >= 0 && fx < 23 && fy >= 0 && fy < 17;
                    // Mirroring maps position fx to 22 - fx in the full stretch. The inside test
                    // runs before it, so pixels outside the rectangle are still expected to keep
                    // kUntouched.
                    if (c.width < 0) fx = 22 - fx;
                    if (c.height < 0) fy = 16 - fy;
                    ASSERT_EQ(target.at(tx, ty), inside ? full.at(fx, fy) : kUntouched) << "pixel " << tx << "," << ty;
                }
            }
        }
    }
}

// The program's own rule, evaluated as written: k a float, the rest in extended precision.
std::uint8_t compositeInLongDouble(int color, int alpha, int background) {
    // k is rounded to a float first, which leaves it a hair above 1/255. That is why 0 with alpha
    // 1 over 255 gives 255 - 255k, just under 254, and so 253.
    const float k = 1.0f / 255.0f;
    const long double t = alpha * static_cast<long double>(k);
    const long double u = 1.0L - t;
    // The fraction is truncated, not rounded.
    const long double value = std::trunc(color * t + background * u);
    // The clamp keeps the value in byte range before narrowing.
    return static_cast<std::uint8_t>(std::clamp(value, 0.0L, 255.0L));
}

TEST(Composite, KnownValues) {
    struct Case {
        int color, alpha, background, expected;
    };
    const Case cases[] = {
        {0, 128, 255, 126}, {0, 254, 255, 0}, {0, 1, 255, 253},  // black over white: k is a hair above 1/255
        {255, 1, 255, 255}, {255, 128, 255, 255}, {255, 254, 255, 255},
        {37, 0, 200, 200}, {0, 0, 0, 0},  // fully transparent: exactly the background
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.color) + " alpha " + std::to_string(c.alpha) + " over " + std::to_string(c.background));
        EXPECT_EQ(compositeOver(std::uint8_t(c.color), std::uint8_t(c.alpha), std::uint8_t(c.background)), c.expected);
    }
    // White over white stays 255 at every alpha from 0 to 254.
    for (int alpha = 0; alpha < 255; ++alpha) EXPECT_EQ(compositeOver(255, std::uint8_t(alpha), 255), 255) << alpha;
}

TEST(Composite, IntegerFormMatchesExtendedPrecisionForEveryTriple) {
    // Alpha runs from 0 to 254 only; every colour and background pair is compared at each of those
    // alphas against the extended-precision rule.
    for (int alpha = 0; alpha < 255; ++alpha) {
        for (int color = 0; color < 256; ++color) {
            for (int background = 0; background < 256; ++background) {
                ASSERT_EQ(compositeOver(std::uint8_t(color), std::uint8_t(alpha), std::uint8_t(background)),
                          compositeInLongDouble(color, alpha, background))
                    << color << " alpha " << alpha << " over " << background;
            }
        }
    }
}

// ---- drawPicture, one layout at a time ----

Bitmap drawn(const DecodedImage& image, std::int32_t targetWidth, std::int32_t targetHeight, std::int32_t width = -1,
             std::int32_t height = -1, ColorRef alphaBackground = 0xFFFFFF, bool* ok = nullptr) {
    // A width and height of -1 draw the picture at its own size: the 2 x 2 picture below leaves
    // pixel (2, 2) untouched in a 3 x 3 target.
    Bitmap target = filledBitmap(targetWidth, targetHeight, kUntouched);
    const bool drew = drawPicture(target, image, 0, 0, width, height, StretchMode::Halftone, alphaBackground);
    // The result is only passed back when the caller asks for it; otherwise only the drawn target
    // is returned.
    if (ok) *ok = drew;
    return target;
}

// From n = 86 upward red wraps modulo 256 through the uint8_t cast. Blue is n itself, so every
// entry is still a distinct colour.
Pixel paletteColor(int n) { return makePixel(std::uint8_t(3 * n), std::uint8_t(2 * n), std::uint8_t(n)); }

// An 8-bit picture of width x height whose rows (rowsWidth x rowsHeight, `stride` bytes apart)
// index a palette where entry n is red 3n, green 2n, blue n.
DecodedImage indexedPicture(ImageKind kind, std::int32_t width, std::int32_t height, std::int32_t rowsWidth,
                            std::int32_t rowsHeight, std::size_t stride, const std::vector<std::uint8_t>& rows) {
    DecodedImage image;
    image.kind = kind;
    image.width = width;
    image.height = height;
    image.format = PixelFormat::Indexed8;
    image.rowsWidth = rowsWidth;
    image.rowsHeight = rowsHeight;
    image.stride = stride;
    image.pixels = rows;
    // The palette always gets all 256 entries; a Gif palette cut to 16 is one of the cases that
    // must draw nothing.
    for (int n = 0; n < 256; ++n) image.palette.push_back(paletteColor(n));
    return image;
}

TEST(DrawPicture, BgrRowsAreDrawnAtTheirOwnSize) {
    const DecodedImage image = testing::bgrPicture(ImageKind::Jpeg, 2, 2, [](std::int32_t x, std::int32_t y) {
        return makePixel(std::uint8_t(10 + x), std::uint8_t(20 + y), 30);
    });
    const Bitmap target = drawn(image, 3, 3);
    EXPECT_EQ(target.at(0, 0), makePixel(10, 20, 30));
    EXPECT_EQ(target.at(1, 0), makePixel(11, 20, 30));
    EXPECT_EQ(target.at(0, 1), makePixel(10, 21, 30));
    // (2, 2) lies outside the 2 x 2 picture, so it keeps the fill.
    EXPECT_EQ(target.at(2, 2), kUntouched);
}

TEST(DrawPicture, ZeroSizeDrawsNothing) {
    const DecodedImage image = testing::solidPicture(4, 4, 0x00ABCDEF);
    // A zero in either dimension, or in both, must leave the whole target untouched.
    for (const auto& [width, height] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{0, 0}}) {
        const Bitmap target = drawn(image, 4, 4, width, height);
        EXPECT_EQ(target.pixels, filledBitmap(4, 4, kUntouched).pixels) << width << "x" << height;
    }
}

TEST(DrawPicture, PngTransparencyIsCompositedOntoTheGivenColour) {
    struct Case {
        const char* name;
        std::uint8_t alpha;
        ColorRef background;
        Pixel expected;
    };
    // A ColorRef keeps red in its low byte: 0x00102030 becomes red 0x30, green 0x20 and blue 0x10.
    const Case cases[] = {
        {"opaque pixel untouched", 255, 0x0000FF00, makePixel(0, 0, 0)},
        {"transparent pixel is the background exactly", 0, 0x00102030, makePixel(0x30, 0x20, 0x10)},
        {"half black over white", 128, 0xFFFFFF, makePixel(126, 126, 126)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every pixel is black with the case's alpha, so pixel (1, 1) shows only the compositing.
        // Alpha 128 over white gives 126, as in the Composite known values.
        const Bitmap target = drawn(testing::pngPicture(2, 2, makePixel(0, 0, 0), c.alpha), 2, 2, -1, -1, c.background);
        EXPECT_EQ(target.at(1, 1), c.expected);
    }
}

TEST(DrawPicture, GifFirstImageSitsTopLeftOfItsLogicalScreen) {
    // Logical screen 4 x 3; first image 2 x 2.
    const DecodedImage image = indexedPicture(ImageKind::Gif, 4, 3, 2, 2, 2, {1, 2, 3, 4});
    // The part of the logical screen the first image does not cover takes the background colour
    // passed to the draw.
    const Bitmap target = drawn(image, 4, 3, -1, -1, 0x00336699);
    const Pixel uncovered = pixelFromColorRef(0x00336699);
    EXPECT_EQ(target.at(0, 0), paletteColor(1));
    EXPECT_EQ(target.at(1, 0), paletteColor(2));
    EXPECT_EQ(target.at(0, 1), paletteColor(3));
    EXPECT_EQ(target.at(1, 1), paletteColor(4));
    EXPECT_EQ(target.at(2, 0), uncovered);
    EXPECT_EQ(target.at(3, 2), uncovered);
    EXPECT_EQ(target.at(0, 2), uncovered);
}

TEST(DrawPicture, IndexedRowsUseTheirStride) {
    // Bytes-per-line 6 gives a stride of 8, wider than the width's own padding of 4.
    const DecodedImage image =
        indexedPicture(ImageKind::Pcx8, 3, 2, 3, 2, 8, {5, 6, 7, 9, 9, 9, 0, 0, 8, 9, 10, 9, 9, 9, 0, 0});
    // Row 1 starts at byte 8, so its first pixel is index 8. Rows read 3 or 4 bytes apart would
    // land in the 9s and zeros of the padding instead.
    const Bitmap target = drawn(image, 3, 2);
    EXPECT_EQ(target.at(0, 0), paletteColor(5));
    EXPECT_EQ(target.at(2, 0), paletteColor(7));
    EXPECT_EQ(target.at(0, 1), paletteColor(8));
    EXPECT_EQ(target.at(2, 1), paletteColor(10));
}

TEST(DrawPicture, OneBitRowsTakeTheirTwoColours) {
    DecodedImage image;
    image.kind = ImageKind::Pcx1;
    image.format = PixelFormat::Mono1;
    image.width = image.rowsWidth = 10;
    image.height = image.rowsHeight = 2;
    image.stride = 2;  // 10 bits rounded to an even byte count
    image.pixels = {0b10100000, 0b01000000,   // row 0: 1 0 1 0 0 0 0 0 | 0 1
                    0b00000000, 0b11000000};  // row 1: all 0 ... | 1 1
    image.palette = {makePixel(255, 0, 0), makePixel(0, 255, 0)};  // 0 bits red, 1 bits green
    const Bitmap target = drawn(image, 10, 2);
    const Pixel zero = makePixel(255, 0, 0), one = makePixel(0, 255, 0);
    // Bits are read most significant first: the first byte gives pixels 0 to 7, and the top two
    // bits of the second byte give pixels 8 and 9.
    const Pixel expectedRow0[10] = {one, zero, one, zero, zero, zero, zero, zero, zero, one};
    for (int x = 0; x < 10; ++x) EXPECT_EQ(target.at(x, 0), expectedRow0[x]) << x;
    // Pixel 7 comes from the all-zero first byte of row 1, and pixel 8 from the set top bit of its
    // second byte.
    EXPECT_EQ(target.at(7, 1), zero);
    EXPECT_EQ(target.at(8, 1), one);
}

TEST(DrawPicture, IconsAreCompositedOntoTheGivenColourAtTheirOwnSizeForZero) {
    DecodedImage image;
    image.kind = ImageKind::Icon;
    image.format = PixelFormat::Bgra32;
    image.width = image.rowsWidth = 3;
    image.height = image.rowsHeight = 1;
    // Three pixels of 4 bytes each, with no padding.
    image.stride = 12;
    image.pixels = {0, 0, 255, 0,      // red, transparent: exactly the background
                    0, 0, 255, 255,    // red, opaque
                    0, 0, 255, 128};   // red, half
    struct Case {
        const char* name;
        ColorRef background;
    };
    // The canvas composites onto white, the preview box onto its own green.
    for (const Case& c : {Case{"white", 0xFFFFFF}, Case{"box green", 0x0080E000}}) {
        const Pixel under = pixelFromColorRef(c.background);
        // Both 0 x 0 and -1 x -1 draw the icon at its own 3 x 1 size; for other kinds,
        // ZeroSizeDrawsNothing shows a zero size draws nothing.
        for (const auto& [width, height] : {std::pair{0, 0}, std::pair{-1, -1}}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(width));
            const Bitmap target = drawn(image, 4, 1, width, height, c.background);
            EXPECT_EQ(target.at(0, 0), under);
            EXPECT_EQ(target.at(1, 0), makePixel(255, 0, 0));
            // Each channel of the half-transparent pixel is composited on its own with the same
            // rule the Composite tests check.
            EXPECT_EQ(target.at(2, 0), makePixel(compositeOver(255, 128, pixelRed(under)), compositeOver(0, 128, pixelGreen(under)),
                                                 compositeOver(0, 128, pixelBlue(under))));
            EXPECT_EQ(target.at(3, 0), kUntouched);  // outside the icon
        }
    }
}

TEST(DrawPicture, PixelBlocksThatDoNotFitTheirLayoutDrawNothing) {
    struct Case {
        const char* name;
        DecodedImage image;
    };
    std::vector<Case> cases;
    DecodedImage shortJpeg = testing::solidPicture(4, 4, 0);
    // A 4 x 4 picture at 3 bytes per pixel needs 48 bytes, so 47 is one short.
    shortJpeg.pixels.resize(47);
    cases.push_back({"Jpeg one byte short", shortJpeg});
    DecodedImage shortPng = testing::pngPicture(4, 4, 0, 255);
    // At 4 bytes per pixel it needs 64 bytes.
    shortPng.pixels.resize(63);
    cases.push_back({"Png one byte short", shortPng});
    // 4 rows of stride 4 need 16 bytes; 15 are given.
    const DecodedImage gif = indexedPicture(ImageKind::Gif, 4, 4, 4, 4, 4, std::vector<std::uint8_t>(15, 0));
    cases.push_back({"Gif rows cut short", gif});
    DecodedImage gifPalette = indexedPicture(ImageKind::Gif, 4, 4, 4, 4, 4, std::vector<std::uint8_t>(16, 0));
    gifPalette.palette.resize(16);
    cases.push_back({"Gif palette short of 256 entries", gifPalette});
    // A stride of 3 is narrower than the 4-byte rows it separates.
    cases.push_back({"Stride narrower than the rows",
                     indexedPicture(ImageKind::Pcx8, 4, 4, 4, 4, 3, std::vector<std::uint8_t>(16, 0))});
    DecodedImage pcx1;
    pcx1.kind = ImageKind::Pcx1;
    pcx1.format = PixelFormat::Mono1;
    pcx1.width = pcx1.rowsWidth = 16;
    pcx1.height = pcx1.rowsHeight = 2;
    pcx1.stride = 2;
    pcx1.palette = {0, 0x00FFFFFF};
    // 16 bits per row fill 2 bytes, so 2 rows need 4.
    pcx1.pixels.assign(3, 0);
    cases.push_back({"Pcx1 rows cut short", pcx1});
    DecodedImage icon;
    icon.kind = ImageKind::Icon;
    icon.format = PixelFormat::Bgra32;
    icon.width = icon.height = icon.rowsWidth = icon.rowsHeight = 2;
    // The stride and sizes ask for 16 bytes, but the pixel block stays empty.
    icon.stride = 8;
    cases.push_back({"Icon without its rows", icon});
    DecodedImage partial = testing::solidPicture(4, 4, 0);
    // The rows are only 2 wide for a picture 4 wide.
    partial.rowsWidth = 2;
    cases.push_back({"Bgr rows covering part of the picture", partial});
    DecodedImage unknown = testing::solidPicture(4, 4, 0);
    unknown.kind = ImageKind::Unknown;
    cases.push_back({"Unknown kind", unknown});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = true;
        // ok starts as true, so false can only come from drawPicture, and the target must stay
        // filled with kUntouched throughout.
        const Bitmap target = drawn(c.image, 4, 4, -1, -1, 0xFFFFFF, &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(target.pixels, filledBitmap(4, 4, kUntouched).pixels);
    }
}

TEST(Stretch, LargeStretchesSplitAcrossThreadsGiveTheSameRows) {
    // Big enough to be shared among threads; every row must equal the same stretch done in pieces.
    std::mt19937 random(9);
    const Bitmap source = randomBitmap(700, 500, random);
    const Bitmap whole = stretched(source, 301, 199, StretchMode::Halftone);
    Bitmap pieces = filledBitmap(301, 199, kUntouched);
    for (std::int32_t top = 0; top < 199; top += 50) {
        Bitmap band = filledBitmap(301, 50, kUntouched);
        // Drawing the full 301 x 199 rectangle at y = -top onto a 50-row band clips it to rows top
        // to top + 49 of the whole stretch.
        ASSERT_TRUE(stretchPicture(band, BitmapSource(source), 0, -top, 301, 199, StretchMode::Halftone));
        // The last band starts at 150 and holds only 49 real rows, and the bound stops the copy at
        // row 198.
        for (std::int32_t y = 0; y < 50 && top + y < 199; ++y) {
            std::memcpy(pieces.row(top + y), band.row(y), 301 * sizeof(Pixel));
        }
    }
    EXPECT_EQ(whole.pixels, pieces.pixels);
}

TEST(Stretch, StreamedRowsGiveTheWholeStretch) {
    // Rows handed over one at a time, top first, as a decoder gives them, land exactly where the
    // stretch of the whole picture puts them: shrinking, enlarging, clipped, mirrored across.
    struct Case {
        const char* name;
        std::int32_t sourceWidth, sourceHeight;
        std::int32_t x, y, width, height;
        std::int32_t targetWidth, targetHeight;
    };
    const Case cases[] = {
        {"shrunk by a ratio that is no integer", 97, 131, 0, 0, 29, 41, 29, 41},
        {"shrunk a lot", 600, 400, 0, 0, 7, 5, 7, 5},
        {"enlarged", 9, 7, 0, 0, 40, 33, 40, 33},
        {"one source row", 50, 1, 0, 0, 13, 9, 13, 9},
        {"cut on every side", 97, 131, -5, -7, 29, 41, 20, 30},
        {"mirrored across", 97, 131, 29, 0, -29, 41, 29, 41},
        {"wholly outside", 97, 131, 0, 50, 29, 41, 29, 41},
        {"a tall thin one", 3, 1000, 0, 0, 2, 17, 2, 17},
    };
    std::mt19937 random(11);
    for (const StretchMode mode : {StretchMode::Halftone, StretchMode::Nearest}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (mode == StretchMode::Halftone ? " halftone" : " nearest"));
            const Bitmap noise = randomBitmap(c.sourceWidth, c.sourceHeight, random);
            // Top-down rows of 3 bytes per pixel with no padding.
            std::vector<std::uint8_t> rows(static_cast<std::size_t>(c.sourceWidth) * c.sourceHeight * 3);
            for (std::int32_t y = 0; y < c.sourceHeight; ++y) {
                // Copies 3 bytes of each Pixel. Both stretches read the same bytes, so the
                // comparison does not depend on their channel order.
                for (std::int32_t x = 0; x < c.sourceWidth; ++x) std::memcpy(&rows[(std::size_t(y) * c.sourceWidth + x) * 3], &noise.row(y)[x], 3);
            }
            Bitmap whole = filledBitmap(c.targetWidth, c.targetHeight, kUntouched);
            // The false flag goes with these top-down rows.
            ASSERT_TRUE(stretchPicture(whole, BgrRowsSource(rows.data(), c.sourceWidth, c.sourceHeight, c.sourceWidth * 3u, false),
                                       c.x, c.y, c.width, c.height, mode));

            Bitmap streamed = filledBitmap(c.targetWidth, c.targetHeight, kUntouched);
            StreamedStretch stretch;
            // Gets the same source size, 3 bytes per pixel and the same rectangle as the whole
            // stretch above.
            ASSERT_TRUE(stretch.begin(pixelRowsOf(streamed), c.sourceWidth, c.sourceHeight, 3, c.x, c.y, c.width, c.height, mode));
            for (std::int32_t y = 0; y < c.sourceHeight; ++y) {
                // rowBuffer gives storage for source row y; filling it and calling rowDone hands
                // that row over, one row at a time from the top.
                std::uint8_t* row = stretch.rowBuffer(y);
                ASSERT_NE(row, nullptr);
                std::memcpy(row, &rows[std::size_t(y) * c.sourceWidth * 3], std::size_t(c.sourceWidth) * 3);
                stretch.rowDone(y);
            }
            // The stream counts as finished only after its last row is done.
            EXPECT_TRUE(stretch.finished());
            EXPECT_EQ(streamed.pixels, whole.pixels);
        }
    }
}

TEST(Stretch, StreamsRefuseMirroredRowsAndRowsPastTheEnd) {
    Bitmap target = filledBitmap(10, 10, kUntouched);
    StreamedStretch stretch;
    // A negative height mirrors vertically, which a stream refuses; a refused stream then gives no
    // row buffer.
    EXPECT_FALSE(stretch.begin(pixelRowsOf(target), 20, 20, 3, 0, 10, 10, -10, StretchMode::Halftone));
    EXPECT_EQ(stretch.rowBuffer(0), nullptr);
    ASSERT_TRUE(stretch.begin(pixelRowsOf(target), 20, 20, 3, 0, 0, 10, 10, StretchMode::Halftone));
    // Rows -1 and 20 lie outside the 20 source rows, and with no row done the stream is not
    // finished.
    EXPECT_EQ(stretch.rowBuffer(-1), nullptr);
    EXPECT_EQ(stretch.rowBuffer(20), nullptr);
    EXPECT_FALSE(stretch.finished());
}

}  // namespace
}  // namespace tavrel
