#include "image/webp_animation.h"

#include <webp/demux.h>

#include <new>

#include "image/draw_picture.h"
#include "image/webp.h"

namespace tavrel {

std::unique_ptr<WebPAnimation> WebPAnimation::open(std::span<const std::uint8_t> bytes, ColorRef background,
                                                   DecodeFailure* why) {
    return make(bytes, background).report(why).value_or(nullptr);
}

Decoded<std::unique_ptr<WebPAnimation>> WebPAnimation::make(std::span<const std::uint8_t> bytes, ColorRef background) {
    // The same header checks and limits as the still decoder: a picture it refuses is not played.
    const Decoded<WebpCanvas> canvas = checkWebpHeaders(bytes);
    if (!canvas) return canvas.why;
    if (!canvas->animated) return DecodeFailure::Unsupported;  // nothing to play: shown still
    std::unique_ptr<WebPAnimation> animation;
    try {
        animation.reset(new WebPAnimation());
        animation->bytes_.assign(bytes.begin(), bytes.end());
    } catch (const std::bad_alloc&) {
        return DecodeFailure::TooLarge;
    }
    Decoded<WebpFrames> frames = openWebpFrames(animation->bytes_, *canvas);
    if (!frames) return frames.why;
    if (frames->count < 2) return DecodeFailure::Unsupported;  // nothing to play: shown still
    animation->decoder_ = std::move(frames->decoder);
    animation->background_ = pixelFromColorRef(background);
    if (!allocateBitmap(animation->composition_, canvas->width, canvas->height, animation->background_))
        return DecodeFailure::TooLarge;
    // The first frame must decode, as it must for the still picture.
    std::uint8_t* firstFrame = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(animation->decoder_.get(), &firstFrame, &timestamp)) return DecodeFailure::Corrupt;
    WebPAnimDecoderReset(animation->decoder_.get());
    return animation;
}

WebPAnimation::~WebPAnimation() = default;

std::int32_t WebPAnimation::advance() {
    ++steps_;
    if (!WebPAnimDecoderHasMoreFrames(decoder_.get())) {
        WebPAnimDecoderReset(decoder_.get());
        lastTimestamp_ = 0;
    }
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder_.get(), &canvas, &timestamp) || canvas == nullptr) {
        // Start again from the first frame next time; this one keeps what is shown.
        WebPAnimDecoderReset(decoder_.get());
        lastTimestamp_ = 0;
        return kGifZeroDelayMs;
    }
    // The canvas is straight-alpha BGRA of the whole picture; transparent parts show the background.
    const std::uint8_t* in = canvas;
    const std::uint8_t backBlue = pixelBlue(background_), backGreen = pixelGreen(background_),
                       backRed = pixelRed(background_);
    for (std::int32_t y = 0; y < composition_.height; ++y) {
        Pixel* out = composition_.row(y);
        for (std::int32_t x = 0; x < composition_.width; ++x, in += 4) {
            const std::uint8_t alpha = in[3];
            out[x] = alpha == 255 ? makePixel(in[2], in[1], in[0])
                                  : makePixel(compositeOver(in[2], alpha, backRed), compositeOver(in[1], alpha, backGreen),
                                              compositeOver(in[0], alpha, backBlue));
        }
    }
    const int duration = timestamp - lastTimestamp_;
    lastTimestamp_ = timestamp;
    return duration <= 0 ? kGifZeroDelayMs : duration;
}

}  // namespace tavrel
