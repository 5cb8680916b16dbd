// Arbitrary bytes through the still GIF decoder, the block reader as the animation walks it, and
// recognition with dispatch.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fuzz_checks.h"
#include "image/decode.h"
#include "image/gif.h"

namespace {

// The still picture: the first image's indices, one byte a pixel, on the logical screen.
void checkGifPicture(const std::optional<tavrel::DecodedImage>& image) {
    if (!image) return;
    if (image->kind != tavrel::ImageKind::Gif || image->format != tavrel::PixelFormat::Indexed8) std::abort();
    if (image->stride != static_cast<std::size_t>(image->rowsWidth) || image->palette.size() != 256) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto still = tavrel::decodeGif(bytes).value;
    tavrel::fuzz::checkPicture(still);
    checkGifPicture(still);

    if (auto stream = tavrel::GifStream::open(bytes)) {
        for (int i = 0; i < 8; ++i) {
            const auto image = stream->readToNextImage();
            if (!image) continue;
            if (image->dataOffset > size || image->dataEnd > size || image->dataOffset > image->dataEnd) std::abort();
            if (const auto frame = stream->decodeImageIndices(*image)) {
                if (frame->indices.size() != std::size_t{image->width} * image->height) std::abort();
            }
        }
    }
    tavrel::fuzz::checkPicture(tavrel::decodeImage(bytes));
    return 0;
}
