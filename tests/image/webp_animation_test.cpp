// Animated WebP playback, toolkit-free: frames composed over the background, each showing for its
// duration (a GIF's zero-delay time for 0), looping; stills and refused files are not played.

#include <gtest/gtest.h>

#include "image/webp_animation.h"
#include "intake_fixtures.h"

namespace tavrel {
namespace {

test::RgbaPicture solid(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) {
    test::RgbaPicture picture{8, 8, {}};
    for (int i = 0; i < 64; ++i) picture.rgba.insert(picture.rgba.end(), {red, green, blue, alpha});
    return picture;
}

TEST(WebPAnimation, ComposesEachFrameForItsDurationAndLoops) {
    constexpr ColorRef kBackground = 0x00FF00;  // green
    // Red for 200 ms, blue for 0 ms (shown for 50), then fully transparent for 120 ms.
    const ByteBuffer file = test::makeAnimatedWebp({solid(255, 0, 0, 255), solid(0, 0, 255, 255), solid(0, 0, 0, 0)},
                                                   {200, 0, 120});
    ASSERT_FALSE(file.empty());
    const auto animation = WebPAnimation::open(file, kBackground);
    ASSERT_NE(animation, nullptr);
    ASSERT_EQ(animation->composition().width, 8);
    ASSERT_EQ(animation->composition().height, 8);
    const struct {
        std::int32_t durationMs;
        Pixel middle;
    } expected[] = {
        {200, makePixel(255, 0, 0)}, {50, makePixel(0, 0, 255)}, {120, makePixel(0, 255, 0)},
        {200, makePixel(255, 0, 0)},  // and round again
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(animation->advance(), expected[i].durationMs);
        EXPECT_EQ(animation->steps(), i + 1);
        EXPECT_EQ(animation->composition().row(4)[4] & 0xFFFFFF, expected[i].middle);
    }
}

TEST(WebPAnimation, StillAndBrokenFilesAreNotPlayed) {
    const ByteBuffer animated = test::makeAnimatedWebp({solid(255, 0, 0, 255), solid(0, 0, 255, 255)}, {100, 100});
    ASSERT_FALSE(animated.empty());
    const struct {
        const char* name;
        ByteBuffer bytes;
    } cases[] = {
        {"a still webp", test::makeWebp(solid(255, 0, 0, 255))},
        {"a single-frame animation", test::makeAnimatedWebp({solid(255, 0, 0, 255)}, {100})},
        {"cut in half", ByteBuffer(animated.begin(), animated.begin() + static_cast<std::ptrdiff_t>(animated.size() / 2))},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeFailure why = DecodeFailure::None;
        EXPECT_EQ(WebPAnimation::open(c.bytes, 0, &why), nullptr);
        EXPECT_NE(why, DecodeFailure::None);
    }
}

}  // namespace
}  // namespace tavrel
