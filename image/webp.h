#pragma once
// What the WebP decoder and the preview box's animation player check before libwebp makes
// anything of the picture's size.

#include <cstdint>
#include <optional>
#include <span>

#include "image/image_types.h"

namespace tavrel {

struct WebpCanvas {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool animated = false;
    bool alpha = false;  // the file says it has an alpha channel
};

// The RIFF and chunk sizes lie inside the data, the headers read, and the canvas is within the
// pixel cap; fails with the reason otherwise. Nothing of the picture's size is made.
Decoded<WebpCanvas> checkWebpHeaders(std::span<const std::uint8_t> bytes);

}  // namespace tavrel
