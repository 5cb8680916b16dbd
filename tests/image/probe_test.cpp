// The header probe: the facts each kind's headers give, and agreement with the decoders on every
// corpus file they read.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "decode_fixtures.h"
#include "image/decode.h"
#include "image/probe.h"

namespace tavrel {
namespace {

using test::FixtureWriter;

// A big-endian 32-bit value, as PNG chunks and big-endian Exif blocks hold them.
void putU32be(ByteBuffer& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A PNG of the given sides with `chunks` (type and data, CRCs left zero: the probe reads no CRC)
// between IHDR and a first IDAT.
ByteBuffer pngWithChunks(std::uint32_t width, std::uint32_t height,
                         const std::vector<std::pair<std::string, ByteBuffer>>& chunks) {
    ByteBuffer out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const auto chunk = [&out](const std::string& type, const ByteBuffer& data) {
        putU32be(out, static_cast<std::uint32_t>(data.size()));
        out.insert(out.end(), type.begin(), type.end());
        out.insert(out.end(), data.begin(), data.end());
        putU32be(out, 0);
    };
    ByteBuffer ihdr;
    putU32be(ihdr, width);
    putU32be(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    chunk("IHDR", ihdr);
    for (const auto& [type, data] : chunks) chunk(type, data);
    chunk("IDAT", ByteBuffer(8, 0));
    return out;
}

ByteBuffer physPerMetre(std::uint32_t perMetre) {
    ByteBuffer data;
    putU32be(data, perMetre);
    putU32be(data, perMetre);
    data.push_back(1);
    return data;
}

// A JPEG whose first segment is an APP1 Exif block (big- or little-endian) giving `orientation`.
ByteBuffer jpegWithOrientation(std::int32_t width, std::int32_t height, std::uint16_t orientation, bool bigEndian) {
    const ByteBuffer plain = test::makeJpeg({width, height, 1, false, false, false, false, true,
                                             std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), 128)});
    ByteBuffer tiff;
    const auto u16 = [&](std::uint16_t v) {
        if (bigEndian) tiff.insert(tiff.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
        else tiff.insert(tiff.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
    };
    const auto u32 = [&](std::uint32_t v) {
        if (bigEndian) { u16(static_cast<std::uint16_t>(v >> 16)); u16(static_cast<std::uint16_t>(v)); }
        else { u16(static_cast<std::uint16_t>(v)); u16(static_cast<std::uint16_t>(v >> 16)); }
    };
    tiff.insert(tiff.end(), bigEndian ? std::initializer_list<std::uint8_t>{'M', 'M'} : std::initializer_list<std::uint8_t>{'I', 'I'});
    u16(42);
    u32(8);       // first directory right after the header
    u16(2);       // two entries
    u16(0x010F);  // make: an ASCII entry before the one we want
    u16(2);
    u32(4);
    u32(0);
    u16(0x0112);  // orientation: SHORT, one value
    u16(3);
    u32(1);
    u16(orientation);
    u16(0);
    u32(0);  // no next directory
    ByteBuffer app1{0xFF, 0xE1};
    const std::size_t length = 2 + 6 + tiff.size();
    app1.push_back(static_cast<std::uint8_t>(length >> 8));
    app1.push_back(static_cast<std::uint8_t>(length));
    app1.insert(app1.end(), {'E', 'x', 'i', 'f', 0, 0});
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    ByteBuffer out(plain.begin(), plain.begin() + 2);  // SOI
    out.insert(out.end(), app1.begin(), app1.end());
    out.insert(out.end(), plain.begin() + 2, plain.end());
    return out;
}

// A GIF of `images` images; their data is one empty sub-block, which the probe never decodes.
ByteBuffer gifWithImages(int images) {
    FixtureWriter w;
    w.bytes({'G', 'I', 'F', '8', '9', 'a'}).u16(7).u16(5).u8(0x80).u8(0).u8(0);  // 2-entry global table
    w.zeros(6);
    for (int k = 0; k < images; ++k) {
        w.u8(0x21).u8(0xF9).u8(4).zeros(4).u8(0);           // graphic control
        w.u8(0x2C).u16(0).u16(0).u16(7).u16(5).u8(0);       // image descriptor
        w.u8(2).u8(2).u8(0x4C).u8(0x01).u8(0);              // minimum code size, one sub-block
    }
    w.u8(0x3B);
    return w.take();
}

ByteBuffer pcx(std::int16_t width, std::int16_t height, std::int16_t dotsPerInch) {
    FixtureWriter w;
    w.u8(0x0A).u8(5).u8(1).u8(8).u16(0).u16(0).u16(static_cast<std::uint16_t>(width - 1)).u16(static_cast<std::uint16_t>(height - 1));
    w.u16(static_cast<std::uint16_t>(dotsPerInch)).u16(static_cast<std::uint16_t>(dotsPerInch));
    w.zeros(48 + 1).u8(1).u16(static_cast<std::uint16_t>(width)).zeros(60).zeros(16);
    return w.take();
}

struct ProbeCase {
    const char* name;
    ByteBuffer bytes;
    bool ok;
    PictureFacts facts;  // when ok
    DecodeFailure failure;  // when not
};

TEST(Probe, ReadsEachKindsHeaders) {
    const ByteBuffer bmp = test::makeBmp({{3, 2, 24, std::vector<std::uint32_t>(6, 0)}});
    ByteBuffer bmp300 = bmp;
    for (int at : {38, 42}) { bmp300[at] = 0x23; bmp300[at + 1] = 0x2E; }  // 11811 per metre
    const ByteBuffer png = pngWithChunks(40, 30, {});
    const ProbeCase cases[] = {
        {"png", png, true, {ImageKind::Png, 40, 30, 1, 0, 1}, {}},
        {"png 300 dpi", pngWithChunks(40, 30, {{"pHYs", physPerMetre(11811)}}), true, {ImageKind::Png, 40, 30, 1, 300, 1}, {}},
        {"animated png", pngWithChunks(40, 30, {{"acTL", ByteBuffer{0, 0, 0, 4, 0, 0, 0, 0}}}), true, {ImageKind::Png, 40, 30, 4, 0, 1}, {}},
        {"png cut in IHDR", ByteBuffer(png.begin(), png.begin() + 20), false, {}, DecodeFailure::Truncated},
        {"png of zero width", pngWithChunks(0, 30, {}), false, {}, DecodeFailure::Corrupt},
        {"png beyond the pixel cap", pngWithChunks(1u << 20, 1u << 20, {}), false, {}, DecodeFailure::TooLarge},
        {"bmp", bmp, true, {ImageKind::Bmp, 3, 2, 1, 72, 1}, {}},  // the fixture writes 2835 per metre
        {"bmp 300 dpi", bmp300, true, {ImageKind::Bmp, 3, 2, 1, 300, 1}, {}},
        {"bmp cut in its header", ByteBuffer(bmp.begin(), bmp.begin() + 30), false, {}, DecodeFailure::Truncated},
        {"jpeg turned a quarter (Motorola order)", jpegWithOrientation(16, 8, 6, true), true, {ImageKind::Jpeg, 8, 16, 1, 0, 6}, {}},
        {"jpeg mirrored (Intel order)", jpegWithOrientation(16, 8, 2, false), true, {ImageKind::Jpeg, 16, 8, 1, 0, 2}, {}},
        {"jpeg with a bad orientation", jpegWithOrientation(16, 8, 9, false), true, {ImageKind::Jpeg, 16, 8, 1, 0, 1}, {}},
        {"gif of three images", gifWithImages(3), true, {ImageKind::Gif, 7, 5, 3, 0, 1}, {}},
        {"gif of none", gifWithImages(0), false, {}, DecodeFailure::Corrupt},
        {"pcx 150 dpi", pcx(9, 4, 150), true, {ImageKind::Pcx8, 9, 4, 1, 150, 1}, {}},
        {"pcx of negative width", pcx(-3, 4, 0), false, {}, DecodeFailure::Corrupt},
        {"not a picture", ByteBuffer(64, 'x'), false, {}, DecodeFailure::BadSignature},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeFailure why = DecodeFailure::None;
        const std::optional<PictureFacts> facts = probePicture(c.bytes, &why);
        ASSERT_EQ(facts.has_value(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(why, c.failure);
            continue;
        }
        EXPECT_EQ(facts->kind, c.facts.kind);
        EXPECT_EQ(facts->width, c.facts.width);
        EXPECT_EQ(facts->height, c.facts.height);
        EXPECT_EQ(facts->frames, c.facts.frames);
        EXPECT_EQ(facts->dotsPerInch, c.facts.dotsPerInch);
        EXPECT_EQ(facts->orientation, c.facts.orientation);
    }
}

// A file whose headers lie past the first part read gets read whole: a JPEG with a large
// metadata block before its frame header.
TEST(Probe, ReadsMoreOfAFileWhenTheHeadersNeedIt) {
    ByteBuffer jpeg = jpegWithOrientation(16, 8, 1, false);
    ByteBuffer padded(jpeg.begin(), jpeg.begin() + 2);
    for (int k = 0; k < 8; ++k) {  // 8 comment segments of 64 KB
        padded.insert(padded.end(), {0xFF, 0xFE, 0xFF, 0xFF});
        padded.insert(padded.end(), 0xFFFD, 'c');
    }
    padded.insert(padded.end(), jpeg.begin() + 2, jpeg.end());
    const std::optional<PictureFacts> facts = probePictureFile(test::writeTempFile("padded.jpg", padded));
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->width, 16);
    EXPECT_EQ(facts->height, 8);
}

// Every corpus file a decoder reads gives the probe the same kind and the decoded (upright) size,
// in every folder.
TEST(Probe, AgreesWithTheDecodersOnTheCorpus) {
    const std::filesystem::path corpus = TAVREL_CORPUS_DIR;
    if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    int compared = 0;
    for (const char* folder : {"bmp", "gif", "ico", "jpeg", "pcx", "png", "webp", "heif", "avif", "tiff"}) {
        SCOPED_TRACE(folder);
        int comparedHere = 0;
        if (!std::filesystem::is_directory(corpus / folder)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(corpus / folder)) {
            const std::string path = entry.path().string();
            const std::optional<DecodedImage> decoded = decodeImageFile(path);
            if (!decoded) continue;
            SCOPED_TRACE(path);
            const std::optional<PictureFacts> facts = probePictureFile(path);
            ASSERT_TRUE(facts);
            EXPECT_EQ(facts->kind, decoded->kind);
            EXPECT_EQ(facts->width, decoded->width);
            EXPECT_EQ(facts->height, decoded->height);
            ++comparedHere;
        }
        EXPECT_GT(comparedHere, 0);
        compared += comparedHere;
    }
    EXPECT_GT(compared, 0);
}

// Corpus files of the later kinds whose facts are known: frames over an animation's chunks or a
// TIFF's pages, resolution, the recorded orientation, and sides turned as the decoder turns them
// (a HEIF item listing its turn before its size).
TEST(Probe, ReadsTheLaterKindsFacts) {
    const std::filesystem::path corpus = TAVREL_CORPUS_DIR;
    if (!std::filesystem::is_directory(corpus / "tiff")) GTEST_SKIP() << "no corpus at " << corpus;
    struct Known {
        const char* file;
        PictureFacts facts;
    };
    const Known known[] = {
        {"webp/anim.webp", {ImageKind::WebP, 200, 200, 6, 0, 1}},
        {"webp/hopper_orientation_6.webp", {ImageKind::WebP, 128, 128, 1, 0, 6}},
        {"tiff/multipage.tiff", {ImageKind::Tiff, 10, 10, 3, 0, 1}},
        {"tiff/orientation.tiff", {ImageKind::Tiff, 300, 400, 1, 300, 6}},
        {"tiff/g4_orientation_6.tif", {ImageKind::Tiff, 590, 88, 1, 96, 6}},
        {"avif/kimono.rotate90.avif", {ImageKind::Avif, 722, 1024, 1, 0, 1}},
        {"avif/kimono.crop.avif", {ImageKind::Avif, 385, 330, 1, 0, 1}},
        {"heif/zPug_3.heic", {ImageKind::Heif, 64, 64, 3, 0, 1}},
        {"avif/sofa_grid1x5_420.avif", {ImageKind::Avif, 1024, 770, 1, 0, 1}},  // a grid's tiles are no images
    };
    for (const Known& k : known) {
        SCOPED_TRACE(k.file);
        const std::optional<PictureFacts> facts = probePictureFile((corpus / k.file).string());
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->kind, k.facts.kind);
        EXPECT_EQ(facts->width, k.facts.width);
        EXPECT_EQ(facts->height, k.facts.height);
        EXPECT_EQ(facts->frames, k.facts.frames);
        EXPECT_EQ(facts->dotsPerInch, k.facts.dotsPerInch);
        EXPECT_EQ(facts->orientation, k.facts.orientation);
    }
}

// A still WebP keeps its EXIF chunk after the image data: when that lies past the first part read,
// the bytes read so far are not enough, and the file is read on to find it.
TEST(Probe, FindsAWebpOrientationPastTheFirstPart) {
    const std::filesystem::path source = std::filesystem::path(TAVREL_CORPUS_DIR) / "webp/hopper_orientation_6.webp";
    if (!std::filesystem::exists(source)) GTEST_SKIP() << "no corpus file " << source;
    const std::optional<PictureFile> file = readPictureFile(source.string());
    ASSERT_TRUE(file);
    const ByteBuffer& webp = file->bytes;
    // Find the EXIF chunk and put 400 KB of an unknown chunk before it.
    std::size_t exif = 12;
    while (exif + 8 <= webp.size() && std::memcmp(webp.data() + exif, "EXIF", 4) != 0) {
        const std::size_t length = webp[exif + 4] | (webp[exif + 5] << 8) | (webp[exif + 6] << 16) | (std::size_t{webp[exif + 7]} << 24);
        exif += 8 + length + (length & 1);
    }
    ASSERT_LT(exif + 8, webp.size());
    constexpr std::uint32_t kPadding = 400 << 10;
    ByteBuffer padded(webp.begin(), webp.begin() + static_cast<std::ptrdiff_t>(exif));
    padded.insert(padded.end(), {'P', 'A', 'D', 'D', 0, 0, 0x06, 0});  // 400 KB, little-endian
    padded.insert(padded.end(), kPadding, 0);
    padded.insert(padded.end(), webp.begin() + static_cast<std::ptrdiff_t>(exif), webp.end());
    const std::uint32_t riff = static_cast<std::uint32_t>(padded.size() - 8);
    for (int k = 0; k < 4; ++k) padded[4 + k] = static_cast<std::uint8_t>(riff >> (8 * k));

    DecodeFailure why = DecodeFailure::None;
    EXPECT_FALSE(probePicture(std::span(padded).first(256 << 10), &why));
    EXPECT_EQ(why, DecodeFailure::Truncated);
    const std::optional<PictureFacts> facts = probePictureFile(test::writeTempFile("padded.webp", padded));
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->orientation, 6);
    const std::optional<DecodedImage> decoded = decodeImage(padded);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(facts->width, decoded->width);
    EXPECT_EQ(facts->height, decoded->height);
}

}  // namespace
}  // namespace tavrel
