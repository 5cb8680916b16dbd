// Arbitrary bytes through the header probe of every kind and the orientation reader. What
// the probe reports must hold, and must agree with the decoders whenever they read the bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fuzz_checks.h"
#include "image/decode.h"
#include "image/orientation.h"
#include "image/probe.h"
#include "image/size_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto orientation = static_cast<int>(tavrel::tiffOrientation(bytes));
    if (orientation < 1 || orientation > 8) std::abort();

    const auto facts = tavrel::probePicture(bytes);
    if (facts) {
        if (facts->width <= 0 || facts->height <= 0 || facts->frames < 1 || facts->dotsPerInch < 0) std::abort();
        if (facts->orientation < 1 || facts->orientation > 8) std::abort();
        if (static_cast<std::uint64_t>(facts->width) * static_cast<std::uint64_t>(facts->height) > tavrel::kMaxPixels)
            std::abort();
    }
    const auto image = tavrel::decodeImage(bytes);
    tavrel::fuzz::checkPicture(image);
    if (image) {
        // A picture that decodes has headers the probe reads, with the same kind and size.
        // Decoding turns the picture upright, as the probe reports it.
        if (!facts || facts->kind != image->kind) std::abort();
        if (facts->width != image->width || facts->height != image->height) std::abort();
    }
    return 0;
}
