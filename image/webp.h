#pragma once
// What the WebP decoder and the preview box's animation player check before libwebp makes
// anything of the picture's size.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "image/image_types.h"

struct WebPAnimDecoder;

namespace tavrel {

struct WebpCanvas {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool animated = false;
    bool alpha = false;  // the file says it has an alpha channel
};

// The canvas as libwebp reads it from the first chunks of `bytes` (the rest need not be there),
// refused past the pixel cap; fails with the reason otherwise.
Decoded<WebpCanvas> readWebpCanvas(std::span<const std::uint8_t> bytes);

// The RIFF and chunk sizes lie inside the data, the headers read, and the canvas is within the
// pixel cap; fails with the reason otherwise. Nothing of the picture's size is made.
Decoded<WebpCanvas> checkWebpHeaders(std::span<const std::uint8_t> bytes);

struct WebpAnimDecoderDelete {
    void operator()(WebPAnimDecoder* decoder) const;
};
using WebpAnimDecoderPtr = std::unique_ptr<WebPAnimDecoder, WebpAnimDecoderDelete>;

// libwebp's composer of an animation's frames on its canvas, as straight-alpha BGRA, on the
// calling thread, and how many frames there are.
struct WebpFrames {
    WebpAnimDecoderPtr decoder;
    std::uint32_t count = 0;
};

// Opens the frames of the animation in `bytes` (which must outlive them), whose headers gave
// `canvas`, once the memory the library keeps besides ours (the canvas and the previous one) is
// there. Fails when the library's canvas is another size.
Decoded<WebpFrames> openWebpFrames(std::span<const std::uint8_t> bytes, const WebpCanvas& canvas);

}  // namespace tavrel
