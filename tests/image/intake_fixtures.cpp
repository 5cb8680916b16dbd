/*
 * Builds in-memory image fixtures for tests: a four-colour quadrant RGBA picture, a hand-assembled
 * EXIF TIFF block carrying an orientation value, and encodings of the picture as still or animated
 * WebP, TIFF and HEIF/AVIF through libwebp, libtiff and libheif. Two splicers insert an EXIF block
 * into an existing JPEG (APP1 segment after SOI) or PNG (eXIf chunk after IHDR). shownPixelAt
 * reads a decoded pixel back as 0xAARRGGBB so tests can compare it with the quadrant colours. On
 * library failure the builders return an empty buffer, and the animated WebP and TIFF builders
 * also record a gtest failure.
 */
#include "intake_fixtures.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <libheif/heif.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

namespace tavrel::test {

namespace {

// Appends v in the chosen byte order, e.g. 0x0112 becomes 01 12 big-endian and 12 01
// little-endian.
void put16(ByteBuffer& out, std::uint16_t v, bool bigEndian) {
    if (bigEndian) {
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    } else {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
}

// Writes the two 16-bit halves, high half first for big-endian and low half first for
// little-endian, so 8 little-endian becomes 08 00 00 00.
void put32(ByteBuffer& out, std::uint32_t v, bool bigEndian) {
    put16(out, static_cast<std::uint16_t>(bigEndian ? v >> 16 : v), bigEndian);
    put16(out, static_cast<std::uint16_t>(bigEndian ? v : v >> 16), bigEndian);
}

void putBigEndian32(ByteBuffer& out, std::uint32_t v) { put32(out, v, true); }

// Overwrites four existing bytes in place, used to patch RIFF sizes once the content after them is
// known; the bytes at at..at+3 must already exist.
void putLittleEndian32At(ByteBuffer& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// heif_writer callback: userdata is the ByteBuffer handed to heif_context_write, and each chunk
// libheif emits is appended to it.
heif_error writeToVector(heif_context*, const void* data, std::size_t size, void* userdata) {
    auto* out = static_cast<ByteBuffer*>(userdata);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}

}  // namespace

// Top-left red, top-right green, bottom-left blue, bottom-right white, all opaque. The split is at
// width/2, so for width 5 columns 0–1 are left and 2–4 right.
RgbaPicture quadrants(std::int32_t width, std::int32_t height) {
    RgbaPicture picture{width, height, {}};
    picture.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const bool right = x >= width / 2, bottom = y >= height / 2;
            const std::uint32_t rgb = !bottom ? (right ? 0x00FF00 : 0xFF0000) : (right ? 0xFFFFFF : 0x0000FF);
            // Pixels are row-major and tightly packed at four bytes each.
            std::uint8_t* p = picture.rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            p[0] = static_cast<std::uint8_t>(rgb >> 16);
            p[1] = static_cast<std::uint8_t>(rgb >> 8);
            p[2] = static_cast<std::uint8_t>(rgb);
            p[3] = 255;
        }
    }
    return picture;
}

// IFD offsets count from the II/MM byte-order mark, so the optional "Exif\0\0" prefix does not
// shift them. The block is 8 header + 2 count + 2×12 entries + 4 next-IFD bytes = 38 bytes, or 44
// with the prefix.
ByteBuffer exifBlock(std::uint16_t orientation, bool bigEndian, bool withPrefix) {
    ByteBuffer out;
    if (withPrefix) out.insert(out.end(), {'E', 'x', 'i', 'f', 0, 0});
    const std::uint8_t order = bigEndian ? 'M' : 'I';
    out.push_back(order);
    out.push_back(order);
    put16(out, 42, bigEndian);
    put32(out, 8, bigEndian);           // IFD0 right after the header
    put16(out, 2, bigEndian);           // two entries
    put16(out, 0x0110, bigEndian);      // Model: ASCII, 4 bytes in place
    put16(out, 2, bigEndian);
    put32(out, 4, bigEndian);
    out.insert(out.end(), {'T', 'v', 'r', 0});
    put16(out, 0x0112, bigEndian);      // Orientation: SHORT, one value, left-justified
    put16(out, 3, bigEndian);
    put32(out, 1, bigEndian);
    put16(out, orientation, bigEndian);
    put16(out, 0, bigEndian);
    put32(out, 0, bigEndian);           // no next IFD
    return out;
}

// Encodes a lossless simple WebP; when EXIF is given it is rewritten into the extended layout so
// an EXIF chunk can follow the image.
ByteBuffer makeWebp(const RgbaPicture& picture, const ByteBuffer& exif) {
    std::uint8_t* encoded = nullptr;
    const std::size_t size =
        WebPEncodeLosslessRGBA(picture.rgba.data(), picture.width, picture.height, picture.width * 4, &encoded);
    ByteBuffer simple(encoded, encoded + size);
    WebPFree(encoded);
    // An empty or sub-12-byte result lacks the RIFF/WEBP header this code strips, so it is
    // returned untouched.
    if (exif.empty() || simple.size() < 12) return simple;
    // RIFF header, VP8X (flags: EXIF; canvas size minus one in 24 bits), the VP8L chunk, EXIF.
    ByteBuffer out{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X', 10, 0, 0, 0, 0x08, 0, 0, 0};
    // VP8X stores each canvas side minus one as 24-bit little-endian, e.g. width 64 → 63 → 3F 00
    // 00, filling the 10-byte payload with the 4 flag bytes.
    for (const std::int32_t side : {picture.width - 1, picture.height - 1}) {
        for (int i = 0; i < 3; ++i) out.push_back(static_cast<std::uint8_t>(side >> (8 * i)));
    }
    // Drops the simple file's 12-byte RIFF header and keeps its image chunk.
    out.insert(out.end(), simple.begin() + 12, simple.end());
    out.insert(out.end(), {'E', 'X', 'I', 'F', 0, 0, 0, 0});
    putLittleEndian32At(out, out.size() - 4, static_cast<std::uint32_t>(exif.size()));
    out.insert(out.end(), exif.begin(), exif.end());
    // RIFF chunks are padded to even length; the pad byte is not counted in the chunk size.
    if (exif.size() & 1) out.push_back(0);
    // The RIFF size excludes the 8 bytes of "RIFF" and the size field itself.
    putLittleEndian32At(out, 4, static_cast<std::uint32_t>(out.size() - 8));
    return out;
}

// Canvas size comes from the first frame. Timestamps accumulate, so durations 100 and 200 place
// frames at 0 and 100, and the closing add at 300 fixes the last frame's duration.
ByteBuffer makeAnimatedWebp(const std::vector<RgbaPicture>& frames, const std::vector<int>& durationsMs) {
    if (frames.empty() || frames.size() != durationsMs.size()) return {};
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    options.allow_mixed = 0;
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(frames[0].width, frames[0].height, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    int timestamp = 0;
    bool added = encoder != nullptr;
    // The loop stops at the first failed import or add; added then stays false and assembly is
    // skipped.
    for (std::size_t i = 0; added && i < frames.size(); ++i) {
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.use_argb = 1;
        picture.width = frames[i].width;
        picture.height = frames[i].height;
        added = WebPPictureImportRGBA(&picture, frames[i].rgba.data(), frames[i].width * 4) &&
                WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
        WebPPictureFree(&picture);
        timestamp += durationsMs[i];
    }
    ByteBuffer out;
    WebPData data;
    WebPDataInit(&data);
    // Adding a null frame at the end timestamp tells the encoder the animation is finished before
    // it assembles the file.
    if (added && WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr) && WebPAnimEncoderAssemble(encoder, &data)) {
        out.assign(data.bytes, data.bytes + data.size);
    }
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    if (out.empty()) ADD_FAILURE() << "libwebp could not write the animated fixture";
    return out;
}

// libtiff writes to a file, so the fixture goes through a per-process temporary path that is read
// back and removed. The image is one uncompressed, contiguous strip; orientation 0 leaves the tag
// out.
ByteBuffer makeTiff(const RgbaPicture& picture, bool withAlpha, std::uint16_t orientation, int bitsPerSample) {
    const std::string path = ::testing::TempDir() + "tavrel-fixture-" + std::to_string(::getpid()) + ".tif";
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff) {
        ADD_FAILURE() << "libtiff could not write the fixture";
        return {};
    }
    // Without alpha only the first three bytes of each RGBA pixel are written, dropping alpha.
    const int samples = withAlpha ? 4 : 3;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, picture.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, picture.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bitsPerSample);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, picture.height);
    if (withAlpha) {
        const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (orientation != 0) TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
    const std::size_t bytesPerSample = bitsPerSample / 8;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.width) * samples * bytesPerSample);
    for (std::int32_t y = 0; y < picture.height; ++y) {
        for (std::int32_t x = 0; x < picture.width; ++x) {
            for (int c = 0; c < samples; ++c) {
                const std::uint8_t v = picture.rgba[(static_cast<std::size_t>(y) * picture.width + x) * 4 + c];
                const std::size_t at = (static_cast<std::size_t>(x) * samples + c) * bytesPerSample;
                if (bytesPerSample == 2) {
                    // Multiplying by 257 spreads 0..255 over 0..65535 exactly: 255 → 65535, 128 →
                    // 32896.
                    const std::uint16_t wide = static_cast<std::uint16_t>(v * 257);
                    std::memcpy(row.data() + at, &wide, 2);  // native order, as libtiff expects
                } else {
                    row[at] = v;
                }
            }
        }
        TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0);
    }
    TIFFClose(tiff);
    // Read back after TIFFClose so all data has been flushed to the file.
    std::ifstream in(path, std::ios::binary);
    ByteBuffer out(std::istreambuf_iterator<char>(in), {});
    (void)std::remove(path.c_str());
    return out;
}

// avif selects the AV1 encoder, otherwise HEVC; with no encoder available the result is empty.
// Quality 95 is lossy, so decoded pixels only approximate the input.
ByteBuffer makeHeif(const RgbaPicture& picture, bool avif, bool withAlpha) {
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    ByteBuffer out;
    if (heif_context_get_encoder_for_format(context, avif ? heif_compression_AV1 : heif_compression_HEVC, &encoder)
            .code == heif_error_Ok) {
        heif_encoder_set_lossy_quality(encoder, 95);
        heif_image* image = nullptr;
        heif_image_create(picture.width, picture.height, heif_colorspace_RGB,
                          withAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &image);
        // The plane's stride may exceed width × samples, so pixels are copied one at a time using
        // the returned stride.
        heif_image_add_plane(image, heif_channel_interleaved, picture.width, picture.height, 8);
        int stride = 0;
        std::uint8_t* rows = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        const int samples = withAlpha ? 4 : 3;
        for (std::int32_t y = 0; y < picture.height; ++y) {
            for (std::int32_t x = 0; x < picture.width; ++x) {
                std::memcpy(rows + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * samples,
                            picture.rgba.data() + (static_cast<std::size_t>(y) * picture.width + x) * 4, samples);
            }
        }
        heif_image_handle* handle = nullptr;
        if (heif_context_encode_image(context, image, encoder, nullptr, &handle).code == heif_error_Ok) {
            // out travels as userdata to writeToVector, which collects the written file.
            heif_writer writer{1, writeToVector};
            heif_context_write(context, &writer, &out);
        }
        heif_image_handle_release(handle);
        heif_image_release(image);
        heif_encoder_release(encoder);
    }
    heif_context_free(context);
    return out;
}

// Inserts an APP1 segment right after the 2-byte SOI marker. The length counts its own 2 bytes but
// not the marker, so a 44-byte prefixed block gives 46 (00 2E).
ByteBuffer withJpegExif(const ByteBuffer& jpeg, const ByteBuffer& exifWithPrefix) {
    ByteBuffer out(jpeg.begin(), jpeg.begin() + 2);
    const auto length = static_cast<std::uint16_t>(exifWithPrefix.size() + 2);
    out.insert(out.end(), {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    out.insert(out.end(), exifWithPrefix.begin(), exifWithPrefix.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

ByteBuffer withPngExif(const ByteBuffer& png, const ByteBuffer& exifWithoutPrefix) {
    // PNG requires IHDR first: 8-byte signature, then 4 length + 4 type + 13 data + 4 CRC = 25
    // bytes.
    constexpr std::size_t kAfterHeader = 8 + 25;  // signature, IHDR chunk
    ByteBuffer out(png.begin(), png.begin() + kAfterHeader);
    // PNG chunk length counts only the data, not type or CRC.
    putBigEndian32(out, static_cast<std::uint32_t>(exifWithoutPrefix.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), {'e', 'X', 'I', 'f'});
    out.insert(out.end(), exifWithoutPrefix.begin(), exifWithoutPrefix.end());
    // The CRC covers the chunk type and data but not the length, starting from a zlib crc32 seed
    // of 0.
    putBigEndian32(out, static_cast<std::uint32_t>(crc32(0, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt))));
    out.insert(out.end(), png.begin() + kAfterHeader, png.end());
    return out;
}

// Rows are located through the stride. Bgr24 pixels are read as B, G, R with alpha forced to FF;
// other formats read four bytes as B, G, R, A. Red in Bgr24 (bytes 00 00 FF) gives 0xFFFF0000.
std::uint32_t shownPixelAt(const DecodedImage& image, std::int32_t x, std::int32_t y) {
    const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(y) * image.stride;
    if (image.format == PixelFormat::Bgr24) {
        const std::uint8_t* p = row + static_cast<std::size_t>(x) * 3;
        return 0xFF000000u | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    }
    const std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

}  // namespace tavrel::test
