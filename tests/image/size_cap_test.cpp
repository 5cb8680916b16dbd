// The JPEG size cap: the highest quality that fits, nothing when even the lowest does not, and
// quality 92 untouched when it already fits.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "draw_fixtures.h"
#include "image/encode.h"
#include "image/size_cap.h"

namespace tavrel {
namespace {

TEST(SizeCap, FindsTheHighestQualityThatFits) {
    std::mt19937 random(3);
    // Noise is the hardest case for a cap: it takes the most bytes at every quality.
    const Bitmap picture = testing::randomBitmap(295, 413, random);
    const auto sizeAt = [&](int quality) { return encodeJpeg(picture, {quality, 0}).size(); };
    const std::size_t at92 = sizeAt(92);
    const std::size_t at10 = sizeAt(10);
    ASSERT_GT(at92, at10);
    EXPECT_EQ(encodeJpeg(picture), encodeJpeg(picture, {}));
    EXPECT_EQ(encodeJpeg(picture, {}), encodeJpeg(picture, {kJpegQuality, 0}));

    struct Case {
        const char* name;
        std::uint64_t cap;
        int quality;  // 0: nothing fits
    };
    const std::size_t middle = sizeAt(50);
    const Case cases[] = {
        {"already fits at 92", at92 + 1000, 92},
        {"exactly the size at 92", at92, 92},
        {"fits at 50 exactly", middle, 50},
        {"exactly the size at 10", at10, 10},
        {"a byte below quality 10", at10 - 1, 0},
        {"far too small", 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<CappedJpeg> capped = encodeJpegWithin(picture, c.cap);
        if (c.quality == 0) {
            EXPECT_FALSE(capped);
            continue;
        }
        ASSERT_TRUE(capped);
        EXPECT_LE(capped->bytes.size(), c.cap);
        EXPECT_EQ(capped->bytes, encodeJpeg(picture, {capped->quality, 0})) << "no padding, no cutting";
        if (c.quality == 92 || c.quality == 10) {
            EXPECT_EQ(capped->quality, c.quality);
        } else {
            // The highest that fits: the next quality up no longer does.
            EXPECT_GE(capped->quality, c.quality);
            EXPECT_GT(sizeAt(capped->quality + 1), c.cap);
        }
    }
}

// A lower quality asked for is the top of the search; a higher one is held at 92.
TEST(SizeCap, TheAskedQualityIsTheTopOfTheSearch) {
    std::mt19937 random(5);
    const Bitmap picture = testing::randomBitmap(120, 90, random);
    const auto sizeAt = [&](int quality) { return encodeJpeg(picture, {quality, 0}).size(); };
    struct Case {
        const char* name;
        int asked;
        std::uint64_t cap;
        int quality;  // 0: nothing fits
    };
    const Case cases[] = {
        {"fits at the asked 40", 40, sizeAt(40), 40},
        {"100 is held at 92", 100, sizeAt(100), 92},
        {"below 40, found by the search", 40, sizeAt(25), 25},
        {"an asked 5 is tried alone", 5, sizeAt(5), 5},
        {"an asked 5 that does not fit", 5, sizeAt(5) - 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<CappedJpeg> capped = encodeJpegWithin(picture, c.cap, {c.asked, 0});
        if (c.quality == 0) {
            EXPECT_FALSE(capped);
            continue;
        }
        ASSERT_TRUE(capped);
        EXPECT_EQ(capped->quality, c.quality);
        EXPECT_EQ(capped->bytes, encodeJpeg(picture, {c.quality, 0}));
    }
}

TEST(SizeCap, PresetSizesMeetAThirtyKilobyteCapOrSayTheyCannot) {
    std::mt19937 random(5);
    for (const auto& [width, height] : {std::pair{295, 413}, std::pair{180, 252}, std::pair{840, 1200}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        // A smooth picture fits 30 KB at a high quality.
        Bitmap smooth = testing::filledBitmap(width, height, 0);
        for (std::int32_t y = 0; y < height; ++y) {
            for (std::int32_t x = 0; x < width; ++x) {
                smooth.row(y)[x] = makePixel(static_cast<std::uint8_t>(x * 255 / width), static_cast<std::uint8_t>(y * 255 / height), 90);
            }
        }
        const std::optional<CappedJpeg> fits = encodeJpegWithin(smooth, 30 * 1024);
        ASSERT_TRUE(fits);
        EXPECT_LE(fits->bytes.size(), 30u * 1024);
    }
    // Noise of 840 x 1200 cannot fit 30 KB at any quality.
    EXPECT_FALSE(encodeJpegWithin(testing::randomBitmap(840, 1200, random), 30 * 1024));
}

}  // namespace
}  // namespace tavrel
