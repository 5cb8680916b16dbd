// Results that keep the source's proportions: the cover and contain geometry against every
// ID-photo preset, the resampler's tables and pixels, and its quality on a real photo.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "draw_fixtures.h"
#include "image/bmp_export.h"
#include "image/decode.h"
#include "image/fit.h"
#include "image/resample.h"
#include "image/stretch.h"

namespace tavrel {
namespace {

// Width and height of a result in pixels: the four presets below, and also the output sizes the
// resampler tests ask for.
struct Preset {
    std::int32_t width, height;
};
// The four ID-photo sizes of the preset list: 1, 2, 3 and 5 寸.
constexpr Preset kPresets[] = {{295, 413}, {413, 626}, {180, 252}, {840, 1200}};

// Each case is checked twice: against the exact window, within 1e-6 of a source pixel, and against
// cropWindow with a value-initialised CropView, which must give the very same window. Example,
// landscape 6000 x 4000 to 295 x 413: 295 / 413 is narrower than 6000 / 4000, so the height stays
// 4000, the width is 4000 * 295 / 413 = 2857.142857 and x = (6000 - 2857.142857) / 2 =
// 1571.428571. The 295 x 413 and 180 x 252 presets are both 5:7, so they share every window.
TEST(FitGeometry, CoverTakesTheLargestCentredWindowOfTheTargetsShape) {
    struct Case {
        const char* name;
        std::int32_t sourceWidth, sourceHeight, targetWidth, targetHeight;
        SourceWindow expected;
    };
    // Worked out with exact fractions: the full height of sources wider than the target's shape,
    // else the full width, centred.
    const Case cases[] = {
        {"landscape", 6000, 4000, 295, 413, {1571.428571, 0, 2857.142857, 4000}},
        {"landscape", 6000, 4000, 413, 626, {1680.511182, 0, 2638.977636, 4000}},
        {"landscape", 6000, 4000, 180, 252, {1571.428571, 0, 2857.142857, 4000}},
        {"landscape", 6000, 4000, 840, 1200, {1600, 0, 2800, 4000}},
        {"portrait", 3000, 4000, 295, 413, {71.42857143, 0, 2857.142857, 4000}},
        {"portrait", 3000, 4000, 413, 626, {180.5111821, 0, 2638.977636, 4000}},
        {"portrait", 3000, 4000, 180, 252, {71.42857143, 0, 2857.142857, 4000}},
        {"portrait", 3000, 4000, 840, 1200, {100, 0, 2800, 4000}},
        {"square", 1000, 1000, 295, 413, {142.8571429, 0, 714.2857143, 1000}},
        {"square", 1000, 1000, 413, 626, {170.1277955, 0, 659.7444089, 1000}},
        {"square", 1000, 1000, 180, 252, {142.8571429, 0, 714.2857143, 1000}},
        {"square", 1000, 1000, 840, 1200, {150, 0, 700, 1000}},
        {"one pixel", 1, 1, 295, 413, {0.1428571429, 0, 0.7142857143, 1}},
        {"one pixel", 1, 1, 413, 626, {0.1701277955, 0, 0.6597444089, 1}},
        {"one pixel", 1, 1, 180, 252, {0.1428571429, 0, 0.7142857143, 1}},
        {"one pixel", 1, 1, 840, 1200, {0.15, 0, 0.7, 1}},
        {"thin tall", 1, 10000, 295, 413, {0, 4999.3, 1, 1.4}},
        {"thin tall", 1, 10000, 413, 626, {0, 4999.242131, 1, 1.515738499}},
        {"thin tall", 1, 10000, 180, 252, {0, 4999.3, 1, 1.4}},
        {"thin tall", 1, 10000, 840, 1200, {0, 4999.285714, 1, 1.428571429}},
        {"thin wide", 10000, 1, 295, 413, {4999.642857, 0, 0.7142857143, 1}},
        {"thin wide", 10000, 1, 413, 626, {4999.670128, 0, 0.6597444089, 1}},
        {"thin wide", 10000, 1, 180, 252, {4999.642857, 0, 0.7142857143, 1}},
        {"thin wide", 10000, 1, 840, 1200, {4999.65, 0, 0.7, 1}},
        {"same shape", 590, 826, 295, 413, {0, 0, 590, 826}},
    };
    // The thin sources check the other branch: 1 x 10000 keeps its width of 1, its height is 413 /
    // 295 = 1.4 and y = (10000 - 1.4) / 2 = 4999.3.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " to " + std::to_string(c.targetWidth) + "x" + std::to_string(c.targetHeight));
        const SourceWindow window = coverWindow(c.sourceWidth, c.sourceHeight, c.targetWidth, c.targetHeight);
        EXPECT_NEAR(window.x, c.expected.x, 1e-6);
        EXPECT_NEAR(window.y, c.expected.y, 1e-6);
        EXPECT_NEAR(window.width, c.expected.width, 1e-6);
        EXPECT_NEAR(window.height, c.expected.height, 1e-6);
        // This is an exact comparison, not a tolerance, so the crop path must reach the cover
        // window by the same arithmetic.
        EXPECT_EQ(cropWindow(c.sourceWidth, c.sourceHeight, c.targetWidth, c.targetHeight, {}), window);
    }
}

// containRect scales the whole source into the target, rounds the size and floors the centring
// offset. Example, landscape 6000 x 4000 into 295 x 413: the height is 4000 * 295 / 6000 = 196.67,
// which rounds to 197, and y = (413 - 197) / 2 = 108. A 1 x 10000 source would scale to a width of
// 0.04; it is held at 1, and x = (295 - 1) / 2 = 147.
TEST(FitGeometry, ContainPlacesTheWholeSourceRoundedAndAtLeastOnePixel) {
    struct Case {
        const char* name;
        std::int32_t sourceWidth, sourceHeight, targetWidth, targetHeight;
        FitRect expected;
    };
    // Odd leftovers show the floor, for example a height of 1 in 626 gives y = 625 / 2 = 312, and
    // portrait into 413 x 626 gives 551 high at y = 75 / 2 = 37.
    const Case cases[] = {
        {"landscape", 6000, 4000, 295, 413, {0, 108, 295, 197}},
        {"landscape", 6000, 4000, 413, 626, {0, 175, 413, 275}},
        {"landscape", 6000, 4000, 180, 252, {0, 66, 180, 120}},
        {"landscape", 6000, 4000, 840, 1200, {0, 320, 840, 560}},
        {"portrait", 3000, 4000, 295, 413, {0, 10, 295, 393}},
        {"portrait", 3000, 4000, 413, 626, {0, 37, 413, 551}},
        {"portrait", 3000, 4000, 180, 252, {0, 6, 180, 240}},
        {"portrait", 3000, 4000, 840, 1200, {0, 40, 840, 1120}},
        {"square", 1000, 1000, 295, 413, {0, 59, 295, 295}},
        {"square", 1000, 1000, 413, 626, {0, 106, 413, 413}},
        {"square", 1000, 1000, 180, 252, {0, 36, 180, 180}},
        {"square", 1000, 1000, 840, 1200, {0, 180, 840, 840}},
        {"one pixel", 1, 1, 295, 413, {0, 59, 295, 295}},
        {"one pixel", 1, 1, 413, 626, {0, 106, 413, 413}},
        {"one pixel", 1, 1, 180, 252, {0, 36, 180, 180}},
        {"one pixel", 1, 1, 840, 1200, {0, 180, 840, 840}},
        {"thin tall", 1, 10000, 295, 413, {147, 0, 1, 413}},
        {"thin tall", 1, 10000, 413, 626, {206, 0, 1, 626}},
        {"thin tall", 1, 10000, 180, 252, {89, 0, 1, 252}},
        {"thin tall", 1, 10000, 840, 1200, {419, 0, 1, 1200}},
        {"thin wide", 10000, 1, 295, 413, {0, 206, 295, 1}},
        {"thin wide", 10000, 1, 413, 626, {0, 312, 413, 1}},
        {"thin wide", 10000, 1, 180, 252, {0, 125, 180, 1}},
        {"thin wide", 10000, 1, 840, 1200, {0, 599, 840, 1}},
    };
    // The default gravity is expected to centre on both axes, as every row above shows.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " to " + std::to_string(c.targetWidth) + "x" + std::to_string(c.targetHeight));
        EXPECT_EQ(containRect(c.sourceWidth, c.sourceHeight, c.targetWidth, c.targetHeight), c.expected);
    }
    // Gravity moves the picture to one edge; the other axis stays centred.
    EXPECT_EQ(containRect(6000, 4000, 295, 413, Gravity::North), (FitRect{0, 0, 295, 197}));
    EXPECT_EQ(containRect(6000, 4000, 295, 413, Gravity::South), (FitRect{0, 216, 295, 197}));
    EXPECT_EQ(containRect(1000, 1000, 413, 295, Gravity::West), (FitRect{0, 0, 295, 295}));
    EXPECT_EQ(containRect(1000, 1000, 413, 295, Gravity::East), (FitRect{118, 0, 295, 295}));
}

// Each case is a 6000 x 4000 source cropped for a 295 x 413 result. The CropView's first two
// values place the window across the source and the third zooms it. Every result is clamped back
// into the source and between the cover window and the largest zoom.
TEST(FitGeometry, AMovedOrZoomedCropStaysInsideTheSource) {
    struct Case {
        const char* name;
        CropView view;
        // The expected window, in source pixels.
        SourceWindow expected;  // of a 6000 x 4000 source for a 295 x 413 result
    };
    // Zoom 2 halves the cover window to 1428.571429 x 2000, centred at x = 3000 - 714.285714. A
    // zoom of 1000 settles on a window 125 high, 4000 / 125 = 32 times below the cover height.
    // Not-a-number values in any field fall back to the cover window.
    const Case cases[] = {
        {"pushed past the left edge", {-3, 0.5, 1}, {0, 0, 2857.142857, 4000}},
        {"pushed past the right edge", {9, 0.5, 1}, {3142.857143, 0, 2857.142857, 4000}},
        {"zoomed twice, centred", {0.5, 0.5, 2}, {2285.714286, 1000, 1428.571429, 2000}},
        {"zoomed twice into the top-left corner", {0, 0, 2}, {0, 0, 1428.571429, 2000}},
        {"zoomed out beyond the largest", {0.5, 0.5, 0.25}, {1571.428571, 0, 2857.142857, 4000}},
        {"zoomed in beyond the limit", {0.5, 0.5, 1000}, {2955.357143, 1937.5, 89.28571429, 125}},
        {"not a number", {NAN, NAN, NAN}, {1571.428571, 0, 2857.142857, 4000}},
    };
    // The windows are fractional, so they are compared within 1e-6 of a source pixel.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SourceWindow window = cropWindow(6000, 4000, 295, 413, c.view);
        EXPECT_NEAR(window.x, c.expected.x, 1e-6);
        EXPECT_NEAR(window.y, c.expected.y, 1e-6);
        EXPECT_NEAR(window.width, c.expected.width, 1e-6);
        EXPECT_NEAR(window.height, c.expected.height, 1e-6);
    }
    // A window as small as its source allows: no zoom into a single pixel.
    EXPECT_EQ(maxCropZoom(1, 1, 295, 413), 1.0);
    // The cover window of a 1 x 10000 source is 1 x 1.4, so asking for zoom 8 must change nothing.
    EXPECT_EQ(cropWindow(1, 10000, 295, 413, {0.5, 0.5, 8}), coverWindow(1, 10000, 295, 413));
    // A large source reaches the fixed upper limit instead of a limit set by its size.
    EXPECT_EQ(maxCropZoom(6000, 4000, 295, 413), kMaxCropZoom);
}

// Every target pixel's weights sum to exactly one unit, whichever filter the axis takes.
TEST(Resampler, ContributorWeightsSumToOneUnit) {
    // source is the axis length in pixels; start and length are the window on it, which may be
    // fractional; target is the output pixel count. negative is whether the built table is
    // expected to carry negative weights, which happens here only for the two enlargements of
    // several source pixels.
    struct Case {
        const char* name;
        std::int32_t source;
        double start, length;
        std::int32_t target;
        bool negative;
    };
    const Case cases[] = {
        {"4x reduction", 256, 0, 256, 64, false},
        {"fractional window reduced", 6000, 1571.428571, 2857.142857, 413, false},
        {"same size, shifted by a fraction", 100, 0.3, 99.5, 99, false},
        {"4x enlargement", 64, 0, 64, 256, true},
        {"fractional window enlarged", 1000, 142.857, 714.2857, 1200, true},
        {"one pixel enlarged", 1, 0.1428571429, 0.7142857143, 295, false},
        {"one pixel kept", 1, 0, 1, 1, false},
        {"a long column reduced", 10000, 0, 10000, 413, false},
    };
    // For every target pixel the test checks two rules: the integer weights add up to
    // kContributorUnit exactly, not just nearly, and the run of contributing source pixels lies
    // within the source.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Contributors axis;
        ASSERT_TRUE(buildContributors(axis, c.source, c.start, c.length, c.target));
        ASSERT_EQ(axis.targetCount, c.target);
        EXPECT_EQ(axis.negative, c.negative);
        for (std::int32_t t = 0; t < axis.targetCount; ++t) {
            std::int64_t sum = 0;
            // Weights sit in one flat array; weightStart[t] gives the first one for target t, and
            // sourceCount[t] gives how many there are.
            for (std::int32_t k = 0; k < axis.sourceCount[t]; ++k) sum += axis.weights[axis.weightStart[t] + k];
            ASSERT_EQ(sum, kContributorUnit) << "target pixel " << t;
            // The edges must be handled inside the table: no contributor may start before 0 or run
            // past the source's end.
            ASSERT_GE(axis.sourceFirst[t], 0);
            ASSERT_LE(axis.sourceFirst[t] + axis.sourceCount[t], c.source);
        }
    }
    Contributors axis;
    // A window from 50 to 110 on 100 pixels, an empty window and an empty target are each refused
    // with false.
    EXPECT_FALSE(buildContributors(axis, 100, 50, 60, 10)) << "a window past the source's end";
    EXPECT_FALSE(buildContributors(axis, 100, 0, 0, 10)) << "a window without length";
    EXPECT_FALSE(buildContributors(axis, 100, 0, 100, 0)) << "no target";
}

// The output starts filled with 0x123456, so a pixel that resampleWindow never writes shows up as
// a wrong colour. A failed call is reported but does not stop the test.
Bitmap resampled(const Bitmap& source, const SourceWindow& window, std::int32_t width, std::int32_t height) {
    Bitmap out = testing::filledBitmap(width, height, 0x123456);
    EXPECT_TRUE(resampleWindow(pixelRowsOf(out), BitmapSource(source), window));
    return out;
}

// A flat colour must survive exactly: whole-pixel, fractional and sub-pixel windows, both reduced
// and enlarged, to every size listed.
TEST(Resampler, KeepsFlatColoursAndWholePixelsExact) {
    const Bitmap flat = testing::filledBitmap(37, 23, makePixel(200, 100, 7));
    const SourceWindow windows[] = {{0, 0, 37, 23}, {3.3, 1.7, 20.1, 9.6}, {0.25, 0.5, 2.5, 3.5}};
    for (const SourceWindow& window : windows) {
        for (const Preset size : {Preset{5, 3}, Preset{37, 23}, Preset{295, 413}}) {
            SCOPED_TRACE(std::to_string(window.x) + "," + std::to_string(window.width) + " to " + std::to_string(size.width));
            const Bitmap out = resampled(flat, window, size.width, size.height);
            // Any rounding drift in the fixed-point weights would move a channel by one here.
            for (Pixel p : out.pixels) ASSERT_EQ(p, makePixel(200, 100, 7));
        }
    }
    // The whole source at its own size comes back unchanged; 4 x 4 blocks give their exact mean.
    std::mt19937 random(7);
    const Bitmap noise = testing::randomBitmap(64, 48, random);
    // The full window at its own size must copy every pixel unchanged.
    EXPECT_EQ(resampled(noise, {0, 0, 64, 48}, 64, 48).pixels, noise.pixels);
    // 64 x 48 to 16 x 12 is an exact 4x reduction on both axes, so each output pixel must equal
    // the mean of one 4 x 4 block.
    const Bitmap quarter = resampled(noise, {0, 0, 64, 48}, 16, 12);
    for (std::int32_t y = 0; y < 12; ++y) {
        for (std::int32_t x = 0; x < 16; ++x) {
            int sums[3] = {0, 0, 0};
            for (int dy = 0; dy < 4; ++dy) {
                for (int dx = 0; dx < 4; ++dx) {
                    const Pixel p = noise.at(4 * x + dx, 4 * y + dy);
                    sums[0] += pixelRed(p);
                    sums[1] += pixelGreen(p);
                    sums[2] += pixelBlue(p);
                }
            }
            // Adding 8 before dividing by 16 rounds to nearest with halves up. For example, a
            // channel sum of 24 (mean 1.5) gives 32 / 16 = 2.
            const Pixel mean = makePixel(static_cast<std::uint8_t>((sums[0] + 8) / 16), static_cast<std::uint8_t>((sums[1] + 8) / 16),
                                         static_cast<std::uint8_t>((sums[2] + 8) / 16));
            ASSERT_EQ(quarter.at(x, y), mean) << x << "," << y;
        }
    }
}

// Each extreme source goes through fitToBmp and is decoded back from the BMP. The result must have
// exactly the preset size in every mode. With a flat source, each pixel must be the source colour
// inside the placed part and white outside it.
TEST(FitResult, ExtremeSourcesGiveTheExactSizeInEveryMode) {
    struct Source {
        const char* name;
        std::int32_t width, height;
    };
    const Source sources[] = {{"one pixel", 1, 1}, {"thin tall", 1, 10000}, {"thin wide", 10000, 1}};
    const Pixel colour = makePixel(10, 120, 230);
    for (const Source& s : sources) {
        const Bitmap source = testing::filledBitmap(s.width, s.height, colour);
        for (const Preset preset : kPresets) {
            for (const FitMode mode : {FitMode::Cover, FitMode::Contain, FitMode::Stretch}) {
                SCOPED_TRACE(std::string(s.name) + " to " + std::to_string(preset.width) + " mode " +
                             std::to_string(static_cast<int>(mode)));
                FitRequest request;
                request.mode = mode;
                const ByteBuffer bmp = fitToBmp(source, preset.width, preset.height, request);
                const std::optional<Bitmap> result = bitmapFromBmp(bmp);
                ASSERT_TRUE(result);
                ASSERT_EQ(result->width, preset.width);
                ASSERT_EQ(result->height, preset.height);
                // Cover and Stretch fill the whole target. Contain fills only the rectangle
                // containRect gives, and the rest of the page stays white.
                const FitRect part = mode == FitMode::Contain ? containRect(s.width, s.height, preset.width, preset.height)
                                                              : FitRect{0, 0, preset.width, preset.height};
                for (std::int32_t y = 0; y < result->height; ++y) {
                    for (std::int32_t x = 0; x < result->width; ++x) {
                        const bool inside = x >= part.x && x < part.x + part.width && y >= part.y && y < part.y + part.height;
                        ASSERT_EQ(result->at(x, y), inside ? colour : makePixel(255, 255, 255)) << x << "," << y;
                    }
                }
            }
        }
    }
    // Sizes below one pixel are one pixel, as the settled sizes of the window can be.
    const Bitmap source = testing::filledBitmap(3, 3, colour);
    // Zero and negative sizes are raised to one pixel instead of failing.
    const std::optional<Bitmap> tiny = bitmapFromBmp(fitToBmp(source, 0, -5, {}));
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->width, 1);
    EXPECT_EQ(tiny->height, 1);
    // An empty source gives an empty buffer, not a BMP.
    EXPECT_TRUE(fitToBmp(Bitmap{}, 10, 10, {}).empty());
}

// This relies on a default FitRequest cropping with a centred window.
TEST(FitResult, CoverShowsTheWindowAndContainTheWholePicture) {
    // Left half red, right half blue: a centred square window of a 2:1 source is half of each,
    // a window moved to the left edge all red; contain keeps both halves above and below white.
    const Bitmap source = [] {
        Bitmap b = testing::filledBitmap(200, 100, makePixel(255, 0, 0));
        for (std::int32_t y = 0; y < 100; ++y) {
            for (std::int32_t x = 100; x < 200; ++x) b.row(y)[x] = makePixel(0, 0, 255);
        }
        return b;
    }();
    FitRequest cover;
    // The 200 x 100 source to 50 x 50 takes the square window x 50..150, so its left column lies
    // in red and its right column in blue.
    const std::optional<Bitmap> centred = bitmapFromBmp(fitToBmp(source, 50, 50, cover));
    ASSERT_TRUE(centred);
    EXPECT_EQ(centred->at(0, 25), makePixel(255, 0, 0));
    EXPECT_EQ(centred->at(49, 25), makePixel(0, 0, 255));
    // Western gravity moves the window to x 0..100, which is all red.
    cover.crop = cropViewFor(Gravity::West);
    const std::optional<Bitmap> left = bitmapFromBmp(fitToBmp(source, 50, 50, cover));
    ASSERT_TRUE(left);
    for (Pixel p : left->pixels) ASSERT_EQ(p, makePixel(255, 0, 0));
    FitRequest contain;
    contain.mode = FitMode::Contain;
    // Contain scales 200 x 100 to 50 x 25 at y = floor(25 / 2) = 12, covering rows 12..36. Rows 5
    // and 44 fall outside it and stay white.
    const std::optional<Bitmap> whole = bitmapFromBmp(fitToBmp(source, 50, 50, contain));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->at(0, 25), makePixel(255, 0, 0));
    EXPECT_EQ(whole->at(49, 25), makePixel(0, 0, 255));
    EXPECT_EQ(whole->at(25, 5), makePixel(255, 255, 255));
    EXPECT_EQ(whole->at(25, 44), makePixel(255, 255, 255));
}

// Reference filters in double precision for the quality comparison.
double lanczos3(double x) {
    // The kernel is symmetric, so only |x| matters.
    x = std::fabs(x);
    // Near zero the formula would be 0 / 0, so its limit of 1 is returned directly.
    if (x < 1e-12) return 1;
    // The kernel has support 3; at 3 and beyond the weight is 0.
    if (x >= 3) return 0;
    const double px = M_PI * x;
    // This is sinc(x) times sinc(x / 3): sin(px) / px * sin(px / 3) / (px / 3), which is the same
    // as 3 sin(px) sin(px / 3) / px^2.
    return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// Lanczos-3 both ways, the kernel widened by the reduction, edges clamped.
Bitmap lanczosReference(const Bitmap& in, std::int32_t width, std::int32_t height) {
    // The lambda builds, for each output index, a list of (source index, normalised weight) taps
    // for one axis.
    const auto axis = [](std::int32_t from, std::int32_t to) {
        std::vector<std::vector<std::pair<std::int32_t, double>>> taps(static_cast<std::size_t>(to));
        // scale is source pixels per output pixel. For a reduction (scale > 1) the kernel is
        // widened by the same factor; for an enlargement it keeps support 3.
        const double scale = static_cast<double>(from) / to;
        const double stretch = std::max(1.0, scale);
        for (std::int32_t i = 0; i < to; ++i) {
            // This maps pixel centres: output i covers source (i + 0.5) * scale - 0.5. Example,
            // 256 to 64: scale 4, i = 0 gives centre 1.5 and taps from floor(1.5 - 12) = -11 to
            // ceil(13.5) = 14.
            const double centre = (i + 0.5) * scale - 0.5;
            double total = 0;
            for (auto j = static_cast<std::int32_t>(std::floor(centre - 3 * stretch)); j <= std::ceil(centre + 3 * stretch); ++j) {
                const double w = lanczos3((j - centre) / stretch);
                if (w == 0) continue;
                // Taps past either edge are clamped to the edge pixel, so the same source index
                // can appear more than once.
                taps[i].push_back({std::clamp(j, 0, from - 1), w});
                total += w;
            }
            // Normalising makes each tap list sum to 1, whatever was clamped or skipped.
            for (auto& tap : taps[i]) tap.second /= total;
        }
        return taps;
    };
    const auto columns = axis(in.width, width);
    const auto rows = axis(in.height, height);
    // This is the horizontal pass: every source row at the target width, three double channels per
    // pixel, starting at zero.
    std::vector<double> middle(static_cast<std::size_t>(in.height) * width * 3);
    for (std::int32_t y = 0; y < in.height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            for (const auto& [j, w] : columns[x]) {
                const Pixel p = in.at(j, y);
                double* m = &middle[(static_cast<std::size_t>(y) * width + x) * 3];
                m[0] += w * pixelRed(p);
                m[1] += w * pixelGreen(p);
                m[2] += w * pixelBlue(p);
            }
        }
    }
    Bitmap out = testing::filledBitmap(width, height, 0);
    // The vertical pass reads the intermediate rows, so the rounding to bytes happens only once,
    // at the end.
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            double c[3] = {0, 0, 0};
            for (const auto& [j, w] : rows[y]) {
                for (int k = 0; k < 3; ++k) c[k] += w * middle[(static_cast<std::size_t>(j) * width + x) * 3 + k];
            }
            // Lanczos overshoot can leave 0..255, so values are rounded and clamped before the
            // cast.
            const auto byte = [](double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
            out.row(y)[x] = makePixel(byte(c[0]), byte(c[1]), byte(c[2]));
        }
    }
    return out;
}

// This is peak signal-to-noise ratio over the three low bytes of each pixel, in decibels; a higher
// value means closer. It expects b to have as many pixels as a.
double psnr(const Bitmap& a, const Bitmap& b) {
    double squares = 0;
    for (std::size_t n = 0; n < a.pixels.size(); ++n) {
        for (int shift : {0, 8, 16}) {
            const double d = static_cast<double>((a.pixels[n] >> shift) & 0xFF) - static_cast<double>((b.pixels[n] >> shift) & 0xFF);
            squares += d * d;
        }
    }
    // The squared errors are averaged over every channel of every pixel.
    const double mean = squares / (3.0 * static_cast<double>(a.pixels.size()));
    return 10 * std::log10(255.0 * 255.0 / mean);
}

// The 256 x 256 photo is reduced to 64 x 64 and enlarged back three ways, and each round trip is
// scored against the original.
TEST(FitResult, EnlargesAsWellAsLanczosOnARealPhoto) {
    const std::optional<DecodedImage> photo = decodeImageFile(TAVREL_SOURCE_DIR "/tests/image/fixtures/waterfall_rocks_256.png");
    ASSERT_TRUE(photo);
    Bitmap original;
    // The decoded picture is flattened onto white first, so each method starts from the same
    // opaque Bitmap.
    ASSERT_TRUE(pictureOnWhite(original, *photo));
    ASSERT_EQ(original.width, 256);

    // Ours: reduced 4x by area averaging, enlarged back with our Lanczos tables.
    FitRequest whole;
    // Stretch mode makes fitToBmp scale the full picture to the exact size, with no window and no
    // margins.
    whole.mode = FitMode::Stretch;
    const std::optional<Bitmap> small = bitmapFromBmp(fitToBmp(original, 64, 64, whole));
    ASSERT_TRUE(small);
    const std::optional<Bitmap> back = bitmapFromBmp(fitToBmp(*small, 256, 256, whole));
    ASSERT_TRUE(back);
    // Lanczos-3 both ways in double precision, and the box filter: the averaging stretch both ways.
    const Bitmap reference = lanczosReference(lanczosReference(original, 64, 64), 256, 256);
    Bitmap boxSmall = testing::filledBitmap(64, 64, 0);
    // Halftone stretching, used both ways, gives the box-filter baseline.
    ASSERT_TRUE(stretchPicture(boxSmall, BitmapSource(original), 0, 0, 64, 64, StretchMode::Halftone));
    Bitmap boxBack = testing::filledBitmap(256, 256, 0);
    ASSERT_TRUE(stretchPicture(boxBack, BitmapSource(boxSmall), 0, 0, 256, 256, StretchMode::Halftone));

    const double ours = psnr(*back, original);
    const double lanczos = psnr(reference, original);
    const double box = psnr(boxBack, original);
    // The three scores are written into the test's recorded properties, so they can be read even
    // when the test passes.
    RecordProperty("ours_dB", std::to_string(ours));
    RecordProperty("lanczos_dB", std::to_string(lanczos));
    RecordProperty("box_dB", std::to_string(box));
    // Ours may fall at most 0.2 dB below the double-precision reference and must beat the box
    // filter by more than 0.2 dB.
    EXPECT_GE(ours, lanczos - 0.2) << "ours " << ours << " dB, Lanczos " << lanczos << " dB";
    EXPECT_GT(ours, box + 0.2) << "ours " << ours << " dB, box " << box << " dB";
}

TEST(FitResult, ThePictureOnWhiteCompositesTransparency) {
    // The last argument gives every pixel alpha 0, so nothing of the black colour may reach the
    // result.
    const DecodedImage clear = testing::pngPicture(4, 3, makePixel(0, 0, 0), 0);
    Bitmap out;
    ASSERT_TRUE(pictureOnWhite(out, clear));
    ASSERT_EQ(out.width, 4);
    ASSERT_EQ(out.height, 3);
    // Fully transparent pixels must come out pure white.
    for (Pixel p : out.pixels) EXPECT_EQ(p, makePixel(255, 255, 255));
}

}  // namespace
}  // namespace tavrel
