#pragma once
// Animated WebP playback for the preview box, as an animated GIF plays: each step composes the
// next frame on the canvas (through libwebp's own frame composer) over the box's background.

#include <cstdint>
#include <memory>
#include <span>

#include "image/bitmap.h"
#include "image/gif_animation.h"
#include "image/image_types.h"
#include "image/webp.h"

namespace tavrel {

class WebPAnimation final : public FrameAnimation {
public:
    // An animated WebP of more than one frame whose first frame decodes; nullptr for anything else
    // (a still WebP, a refused size, a broken stream), with the reason in *why when given.
    static std::unique_ptr<WebPAnimation> open(std::span<const std::uint8_t> bytes, ColorRef background,
                                               DecodeFailure* why = nullptr);
    ~WebPAnimation() override;
    WebPAnimation(const WebPAnimation&) = delete;
    WebPAnimation& operator=(const WebPAnimation&) = delete;

    // Composes the next frame (after the last, the first again) and says how long it shows: its
    // duration in milliseconds, or as long as a GIF frame of delay 0 when that is 0. A frame that
    // cannot be decoded leaves the composition as it is.
    std::int32_t advance() override;
    const Bitmap& composition() const override { return composition_; }
    std::uint64_t steps() const override { return steps_; }

private:
    WebPAnimation() = default;
    static Decoded<std::unique_ptr<WebPAnimation>> make(std::span<const std::uint8_t> bytes, ColorRef background);

    ByteBuffer bytes_;  // the decoder reads from this copy for the animation's life
    WebpAnimDecoderPtr decoder_;
    Pixel background_ = 0;
    Bitmap composition_;
    int lastTimestamp_ = 0;
    std::uint64_t steps_ = 0;
};

}  // namespace tavrel
