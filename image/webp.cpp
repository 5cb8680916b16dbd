// WebP through libwebp: still pictures straight into our pixel block, animations as their first
// composed frame.

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>

#include "image/byte_reader.h"
#include "image/decode.h"
#include "image/size_limits.h"
#include "image/webp.h"

namespace tavrel {

namespace {

constexpr std::size_t kRiffHeader = 12, kChunkHeader = 8;

// The RIFF size and every chunk's size must lie inside the data: the library takes a file cut
// short for one still arriving, and would allocate the picture before finding its data missing.
DecodeFailure checkChunks(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kRiffHeader) return DecodeFailure::Truncated;
    const std::uint32_t riffSize = loadU32le(bytes.data() + 4);
    if (riffSize < 4 || riffSize > bytes.size() - kChunkHeader) return DecodeFailure::Truncated;
    const std::size_t end = kChunkHeader + std::size_t{riffSize};
    std::size_t at = kRiffHeader;
    while (end - at >= kChunkHeader) {
        const std::uint32_t length = loadU32le(bytes.data() + at + 4);
        if (length > end - at - kChunkHeader) return DecodeFailure::Truncated;
        at += kChunkHeader + length + (length & 1);
        if (at > end) break;  // the last chunk's pad byte may be missing
    }
    return DecodeFailure::None;
}

DecodeFailure failureOf(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OK: return DecodeFailure::None;
        case VP8_STATUS_OUT_OF_MEMORY: return DecodeFailure::TooLarge;
        case VP8_STATUS_UNSUPPORTED_FEATURE: return DecodeFailure::Unsupported;
        case VP8_STATUS_NOT_ENOUGH_DATA: return DecodeFailure::Truncated;
        default: return DecodeFailure::Corrupt;
    }
}

// The first frame composed on its canvas, as a viewer shows it before playing.
Decoded<DecodedImage> decodeFirstFrame(std::span<const std::uint8_t> bytes, const WebpCanvas& canvas,
                                       DecodedImage decoded) {
    const Decoded<WebpFrames> frames = openWebpFrames(bytes, canvas);
    if (!frames) return frames.why;
    std::uint8_t* composed = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(frames->decoder.get(), &composed, &timestamp) || composed == nullptr)
        return DecodeFailure::Corrupt;
    const std::size_t blockSize = decoded.stride * std::size_t(decoded.height);
    if (!resizePixelBlock(decoded.pixels, blockSize)) return DecodeFailure::TooLarge;
    std::memcpy(decoded.pixels.data(), composed, blockSize);
    return decoded;
}

}  // namespace

Decoded<WebpCanvas> readWebpCanvas(std::span<const std::uint8_t> bytes) {
    WebPBitstreamFeatures features{};
    if (const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features); status != VP8_STATUS_OK)
        return failureOf(status);
    // Only the headers have been read: the size is refused before anything that size is made.
    const Decoded<std::size_t> block = pictureBlockSize(features.width, features.height, std::int64_t{features.width} * 4);
    if (!block) return block.why;
    return WebpCanvas{features.width, features.height, features.has_animation != 0, features.has_alpha != 0};
}

Decoded<WebpCanvas> checkWebpHeaders(std::span<const std::uint8_t> bytes) {
    if (const DecodeFailure chunks = checkChunks(bytes); chunks != DecodeFailure::None)
        return chunks;
    return readWebpCanvas(bytes);
}

void WebpAnimDecoderDelete::operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }

Decoded<WebpFrames> openWebpFrames(std::span<const std::uint8_t> bytes, const WebpCanvas& canvas) {
    if (!memoryAvailableFor(std::uint64_t(canvas.width) * std::uint64_t(canvas.height) * 4 * 3))
        return DecodeFailure::TooLarge;
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return DecodeFailure::Unsupported;
    options.color_mode = MODE_BGRA;
    options.use_threads = 0;
    const WebPData data{bytes.data(), bytes.size()};
    WebpFrames frames{WebpAnimDecoderPtr(WebPAnimDecoderNew(&data, &options))};
    WebPAnimInfo info{};
    if (!frames.decoder || !WebPAnimDecoderGetInfo(frames.decoder.get(), &info) ||
        info.canvas_width != std::uint32_t(canvas.width) || info.canvas_height != std::uint32_t(canvas.height))
        return DecodeFailure::Corrupt;
    frames.count = info.frame_count;
    return frames;
}

Decoded<DecodedImage> decodeWebp(std::span<const std::uint8_t> bytes) {
    const Decoded<WebpCanvas> canvas = checkWebpHeaders(bytes);
    if (!canvas) return canvas.why;

    DecodedImage decoded;
    decoded.kind = ImageKind::WebP;
    decoded.width = decoded.rowsWidth = canvas->width;
    decoded.height = decoded.rowsHeight = canvas->height;
    // A still picture without alpha comes as three bytes a pixel: less to write, and nothing to
    // composite later. The frame composer gives four.
    decoded.format = canvas->alpha || canvas->animated ? PixelFormat::Bgra32 : PixelFormat::Bgr24;
    decoded.stride = minimumStride(decoded.format, decoded.width);
    if (canvas->animated) return decodeFirstFrame(bytes, *canvas, std::move(decoded));

    // A still file must carry a frame header of that size; an extended header alone names a
    // canvas with nothing to fill it.
    int frameWidth = 0, frameHeight = 0;
    if (!WebPGetInfo(bytes.data(), bytes.size(), &frameWidth, &frameHeight) || frameWidth != canvas->width ||
        frameHeight != canvas->height)
        return DecodeFailure::Corrupt;

    const std::size_t blockSize = decoded.stride * std::size_t(canvas->height);
    if (!resizePixelBlock(decoded.pixels, blockSize)) return DecodeFailure::TooLarge;
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return DecodeFailure::Unsupported;
    config.options.use_threads = 1;  // lossy pictures filter on a second thread while decoding
    config.output.colorspace = decoded.format == PixelFormat::Bgra32 ? MODE_BGRA : MODE_BGR;  // straight alpha
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = decoded.pixels.data();
    config.output.u.RGBA.stride = static_cast<int>(decoded.stride);
    config.output.u.RGBA.size = decoded.pixels.size();
    const VP8StatusCode status = WebPDecode(bytes.data(), bytes.size(), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) return failureOf(status);
    return decoded;
}

}  // namespace tavrel
