// Arbitrary bytes through the PCX decoder, then through recognition and dispatch.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fuzz_checks.h"
#include "image/decode.h"
#include "image/pcx.h"

namespace {

// Rows must be wide enough for the picture's width, whoever reads them by it.
void checkPcxPicture(const std::optional<tavrel::DecodedImage>& image) {
    if (!image) return;
    const auto width = static_cast<std::size_t>(image->width);
    if (image->kind == tavrel::ImageKind::Pcx8) {
        if (image->format != tavrel::PixelFormat::Indexed8 || image->stride % 4 != 0 || image->stride < width) std::abort();
    } else if (image->kind == tavrel::ImageKind::Pcx1) {
        const std::size_t stride = ((width + 7) / 8 + 1) & ~std::size_t{1};
        if (image->format != tavrel::PixelFormat::Mono1 || image->stride != stride) std::abort();
    } else {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto image = tavrel::decodePcx(bytes).value;
    tavrel::fuzz::checkPicture(image);
    checkPcxPicture(image);
    tavrel::fuzz::checkPicture(tavrel::decodeImage(bytes));
    return 0;
}
