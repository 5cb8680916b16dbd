// Arbitrary bytes through the WebP decoder (still and animated), the preview box's animation
// player for a few frames, then recognition, dispatch and the orientation step.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fuzz_checks.h"
#include "image/decode.h"
#include "image/webp_animation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    tavrel::fuzz::checkPicture(tavrel::decodeWebp(bytes).value);
    if (auto animation = tavrel::WebPAnimation::open(bytes, 0x00FF00)) {
        const std::int32_t width = animation->composition().width, height = animation->composition().height;
        for (int frame = 0; frame < 4; ++frame) {
            if (animation->advance() <= 0) std::abort();
            if (animation->composition().width != width || animation->composition().height != height) std::abort();
        }
    }
    tavrel::fuzz::checkPicture(tavrel::decodeImage(bytes));
    return 0;
}
