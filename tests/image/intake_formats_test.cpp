// WebP, HEIF, AVIF and TIFF: recognised by their leading bytes, decoded to straight BGRA of their
// shown size, and refused (never crashing, never allocating their claims) when broken.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "bench/peak_memory.h"
#include "corpus_files.h"
#include "decode_fixtures.h"
#include "image/decode.h"
#include "intake_fixtures.h"

// Under LeakSanitizer: the system's HEVC encoder (which makes the fixtures) and AV1 decoder keep
// a few blocks for good. Neither is ours.
extern "C" const char* __lsan_default_suppressions() {  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
    return "leak:libx265.so\nleak:libdav1d.so\n";
}

namespace tavrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes withLead(std::initializer_list<std::uint8_t> lead, std::size_t size = 32) {
    Bytes out(lead);
    out.resize(std::max(size, out.size()), 0);
    return out;
}

// An ftyp box of the given size with a major brand and compatible brands.
Bytes ftyp(const char* major, std::initializer_list<const char*> compatible) {
    Bytes out{0, 0, 0, 0, 'f', 't', 'y', 'p'};
    out.insert(out.end(), major, major + 4);
    out.insert(out.end(), 4, 0);  // minor version
    for (const char* brand : compatible) out.insert(out.end(), brand, brand + 4);
    out[3] = static_cast<std::uint8_t>(out.size());
    out.resize(out.size() + 8, 0);  // the next box's header
    return out;
}

TEST(IntakeRecognition, NewerKindsByTheirLeadingBytes) {
    const struct {
        const char* name;
        Bytes lead;
        ImageKind kind;
    } cases[] = {
        {"webp", withLead({'R', 'I', 'F', 'F', 9, 9, 9, 9, 'W', 'E', 'B', 'P'}), ImageKind::WebP},
        {"riff that is not webp", withLead({'R', 'I', 'F', 'F', 9, 9, 9, 9, 'W', 'A', 'V', 'E'}), ImageKind::Unknown},
        {"webp cut after the riff size", withLead({'R', 'I', 'F', 'F', 9, 9, 9, 9}, 8), ImageKind::Unknown},
        {"heic", ftyp("heic", {"mif1", "heic"}), ImageKind::Heif},
        {"heix", ftyp("heix", {}), ImageKind::Heif},
        {"mif1 with heic", ftyp("mif1", {"heic"}), ImageKind::Heif},
        {"msf1 alone", ftyp("msf1", {}), ImageKind::Heif},
        {"avif", ftyp("avif", {"mif1", "miaf"}), ImageKind::Avif},
        {"avis", ftyp("avis", {}), ImageKind::Avif},
        {"mif1 with avif", ftyp("mif1", {"miaf", "avif"}), ImageKind::Avif},
        {"mp4 video", ftyp("isom", {"iso2", "mp41"}), ImageKind::Unknown},
        {"tiff little-endian", withLead({'I', 'I', 42, 0, 8, 0, 0, 0}), ImageKind::Tiff},
        {"tiff big-endian", withLead({'M', 'M', 0, 42, 0, 0, 0, 8}), ImageKind::Tiff},
        {"bigtiff", withLead({'I', 'I', 43, 0, 8, 0, 0, 0}), ImageKind::Tiff},
        {"II with another magic", withLead({'I', 'I', 41, 0, 8, 0, 0, 0}), ImageKind::Unknown},
        // The older kinds' tests come first and still decide their files.
        {"bmp", withLead({'B', 'M', 0, 0, 0, 0, 0, 0}), ImageKind::Bmp},
        {"icon", withLead({0, 0, 1, 0, 1, 0, 0, 0}), ImageKind::Icon},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detectImageKind(c.lead), c.kind);
    }
}

// A picture with every corner different and half-transparent pixels.
test::RgbaPicture sample(bool withAlpha) {
    test::RgbaPicture picture = test::quadrants(32, 16);
    if (withAlpha) {
        for (std::size_t i = 3; i < picture.rgba.size(); i += 4) {
            const std::size_t x = (i / 4) % 32;
            picture.rgba[i] = static_cast<std::uint8_t>(x < 8 ? 0 : x < 24 ? 128 : 255);
        }
    }
    return picture;
}

// Compares with the picture's own samples; where alpha is 0 the colour is free.
void expectPixels(const DecodedImage& image, const test::RgbaPicture& picture, int tolerance) {
    ASSERT_EQ(image.width, picture.width);
    ASSERT_EQ(image.height, picture.height);
    int worst = 0;
    for (std::int32_t y = 0; y < picture.height; ++y) {
        for (std::int32_t x = 0; x < picture.width; ++x) {
            const std::uint32_t got = test::shownPixelAt(image, x, y);  // alpha, red, green, blue
            const std::uint8_t* want = picture.rgba.data() + (static_cast<std::size_t>(y) * picture.width + x) * 4;
            worst = std::max(worst, std::abs(static_cast<int>(got >> 24) - want[3]));
            if (want[3] == 0) continue;
            worst = std::max({worst, std::abs(static_cast<int>((got >> 16) & 0xFF) - want[0]),
                              std::abs(static_cast<int>((got >> 8) & 0xFF) - want[1]),
                              std::abs(static_cast<int>(got & 0xFF) - want[2])});
        }
    }
    EXPECT_LE(worst, tolerance);
}

struct KindCase {
    const char* name;
    ImageKind kind;
    bool withAlpha;
    int tolerance;
    Bytes (*make)(const test::RgbaPicture&, bool withAlpha);
};

const KindCase kKinds[] = {
    {"webp lossless", ImageKind::WebP, false, 0, [](const test::RgbaPicture& p, bool) { return test::makeWebp(p); }},
    {"webp with alpha", ImageKind::WebP, true, 0, [](const test::RgbaPicture& p, bool) { return test::makeWebp(p); }},
    {"tiff rgb", ImageKind::Tiff, false, 0, [](const test::RgbaPicture& p, bool a) { return test::makeTiff(p, a); }},
    // The RGBA reader premultiplies unassociated alpha; undoing it may be a step off.
    {"tiff rgba", ImageKind::Tiff, true, 2, [](const test::RgbaPicture& p, bool a) { return test::makeTiff(p, a); }},
    {"tiff 16-bit rgba", ImageKind::Tiff, true, 2,
     [](const test::RgbaPicture& p, bool a) { return test::makeTiff(p, a, 0, 16); }},
    // HEVC and AV1 are lossy and code colour as YCbCr with halved chroma: sharp colour edges blur.
    {"heic", ImageKind::Heif, false, 40, [](const test::RgbaPicture& p, bool a) { return test::makeHeif(p, false, a); }},
    {"avif", ImageKind::Avif, false, 40, [](const test::RgbaPicture& p, bool a) { return test::makeHeif(p, true, a); }},
    {"avif with alpha", ImageKind::Avif, true, 40,
     [](const test::RgbaPicture& p, bool a) { return test::makeHeif(p, true, a); }},
};

class IntakeKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(IntakeKinds, DecodeToTheirSizeWithStraightAlpha) {
    const KindCase& c = GetParam();
    const test::RgbaPicture picture = sample(c.withAlpha);
    const Bytes file = c.make(picture, c.withAlpha);
    if (file.empty()) GTEST_SKIP() << "no encoder for " << c.name << " here";
    EXPECT_EQ(detectImageKind(file), c.kind);
    DecodeFailure why = DecodeFailure::Unreadable;
    const std::optional<DecodedImage> image = decodeImage(file, &why);
    ASSERT_TRUE(image.has_value()) << decodeFailureName(why);
    EXPECT_EQ(why, DecodeFailure::None);
    EXPECT_EQ(image->kind, c.kind);
    EXPECT_TRUE(image->wellFormed());
    // Pictures with transparent parts keep their alpha; opaque ones may come as three bytes a pixel.
    if (c.withAlpha) {
        EXPECT_EQ(image->format, PixelFormat::Bgra32);
    }
    if (c.tolerance >= 40) {
        // Lossy: the quadrants' middles, away from the blurred edges, and the alpha steps.
        for (const auto& [x, y, rgb] : {std::tuple{4, 4, 0xFF0000u}, {28, 4, 0x00FF00u}, {4, 12, 0x0000FFu}, {28, 12, 0xFFFFFFu}}) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            const std::uint32_t got = test::shownPixelAt(*image, x, y);
            if (c.withAlpha && x < 8) continue;  // transparent: any colour
            for (const int shift : {0, 8, 16}) EXPECT_NEAR((got >> shift) & 0xFF, (rgb >> shift) & 0xFF, 24);
            EXPECT_NEAR(got >> 24, 255, 24);
        }
    } else {
        expectPixels(*image, picture, c.tolerance);
    }
}

// Cut at every length up to the whole and with single bits flipped: a picture of the promised
// layout or a refusal with a reason, never a crash (the sanitizer build checks the reads).
TEST_P(IntakeKinds, CutAndBitFlippedFilesGiveAPictureOrAReason) {
    const KindCase& c = GetParam();
    const Bytes file = c.make(sample(c.withAlpha), c.withAlpha);
    if (file.empty()) GTEST_SKIP() << "no encoder for " << c.name << " here";
    const auto check = [](const Bytes& bytes) {
        DecodeFailure why = DecodeFailure::None;
        const std::optional<DecodedImage> image = decodeImage(bytes, &why);
        if (image) {
            EXPECT_TRUE(image->wellFormed());
        } else {
            EXPECT_NE(why, DecodeFailure::None);
        }
    };
    const std::size_t step = std::max<std::size_t>(1, file.size() / 97);
    for (std::size_t cut = 0; cut < file.size(); cut += step) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        check(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut)));
    }
    // Every byte of the first 256 (the headers) and every 7th after, with one bit flipped each.
    for (std::size_t at = 0; at < file.size(); at += at < 256 ? 1 : 7) {
        SCOPED_TRACE("flip at " + std::to_string(at));
        Bytes flipped = file;
        flipped[at] ^= static_cast<std::uint8_t>(1u << (at % 8));
        check(flipped);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, IntakeKinds, ::testing::ValuesIn(kKinds), [](const auto& info) {
    std::string name = info.param.name;
    std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
    return name;
});

// ---- Header bombs: a few bytes claiming an enormous picture, or a picture that is not there.

// A TIFF whose one directory claims width x height RGB at 8 bits, with one 3-byte strip.
Bytes tiffBomb(std::uint32_t width, std::uint32_t height) {
    test::FixtureWriter out;
    out.bytes({'I', 'I', 42, 0}).u32(8);
    const std::uint16_t entries = 9;
    out.u16(entries);
    const std::uint32_t after = 8 + 2 + entries * 12 + 4;
    const auto entry = [&out](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        out.u16(tag).u16(type).u32(count);
        if (type == 3 && count == 1) {
            out.u16(static_cast<std::uint16_t>(value)).u16(0);
        } else {
            out.u32(value);
        }
    };
    entry(256, 4, 1, width);        // ImageWidth
    entry(257, 4, 1, height);       // ImageLength
    entry(258, 3, 1, 8);            // BitsPerSample (one value, taken for all)
    entry(259, 3, 1, 1);            // no compression
    entry(262, 3, 1, 2);            // RGB
    entry(273, 4, 1, after);        // StripOffsets
    entry(277, 3, 1, 3);            // SamplesPerPixel
    entry(278, 4, 1, height);       // RowsPerStrip: one strip
    entry(279, 4, 1, 3);            // StripByteCounts
    out.u32(0);                     // no next directory
    out.bytes({1, 2, 3});
    return out.take();
}

// A WebP with only its extended header, naming a canvas of the given size, still or animated
// (then with its ANIM chunk), but no image or frame.
Bytes webpCanvasOnly(std::uint32_t width, std::uint32_t height, bool animated = false) {
    test::FixtureWriter out;
    out.bytes({'R', 'I', 'F', 'F'}).u32(4 + 18 + (animated ? 14 : 0)).bytes({'W', 'E', 'B', 'P', 'V', 'P', '8', 'X'}).u32(10);
    out.u32(animated ? 0x02 : 0);  // flags (animation) and reserved
    for (const std::uint32_t side : {width - 1, height - 1}) {
        out.u8(static_cast<std::uint8_t>(side)).u8(static_cast<std::uint8_t>(side >> 8)).u8(static_cast<std::uint8_t>(side >> 16));
    }
    if (animated) out.bytes({'A', 'N', 'I', 'M'}).u32(6).u32(0xFFFFFFFF).u16(0);  // background, loop count
    return out.take();
}

// A lossless WebP whose header says 16384 x 16384 (the most 14 bits hold) and whose chunk says
// it carries more bytes than the file has.
Bytes webpCutBitstream() {
    test::FixtureWriter out;
    out.bytes({'R', 'I', 'F', 'F'}).u32(4 + 8 + 1000).bytes({'W', 'E', 'B', 'P', 'V', 'P', '8', 'L'}).u32(1000);
    out.u8(0x2F);                       // VP8L signature
    out.u32(0x3FFF | (0x3FFFu << 14));  // width - 1, height - 1, no alpha, version 0
    return out.take();
}

// The HEIF fixture, a grid of one tile, with the ispe box of its tile (or of the grid, the
// primary image) saying `side` x `side`.
Bytes heifClaiming(std::uint32_t side, bool ofTheGrid = false) {
    Bytes file = test::makeHeif(test::quadrants(32, 16), false);
    const char ispe[] = {'i', 's', 'p', 'e'};
    const auto at = ofTheGrid ? std::find_end(file.begin(), file.end(), ispe, ispe + 4) : std::search(file.begin(), file.end(), ispe, ispe + 4);
    if (at == file.end()) return {};
    std::size_t field = static_cast<std::size_t>(at - file.begin()) + 8;  // after version and flags
    for (int i = 0; i < 2; ++i, field += 4) {
        for (int b = 0; b < 4; ++b) file[field + b] = static_cast<std::uint8_t>(side >> (24 - 8 * b));
    }
    return file;
}

// The HEIF fixture whose primary item names an item that does not exist.
Bytes heifWithoutItsImage() {
    Bytes file = test::makeHeif(test::quadrants(32, 16), false);
    const char pitm[] = {'p', 'i', 't', 'm'};
    const auto at = std::search(file.begin(), file.end(), pitm, pitm + 4);
    if (at == file.end()) return {};
    const std::size_t id = static_cast<std::size_t>(at - file.begin()) + 8;  // after version and flags
    file[id] = 0x7F;
    file[id + 1] = 0x7F;
    return file;
}

TEST(IntakeBombs, HugeClaimsAndMissingImagesAreRefusedWithoutTakingMemory) {
    const struct {
        const char* name;
        Bytes file;
        DecodeFailure expected;
    } cases[] = {
        {"tiff 100000 x 100000", tiffBomb(100000, 100000), DecodeFailure::TooLarge},
        {"tiff 4294967295 x 1", tiffBomb(0xFFFFFFFFu, 1), DecodeFailure::TooLarge},
        {"webp animation canvas 60000 x 60000", webpCanvasOnly(60000, 60000, true), DecodeFailure::TooLarge},
        {"webp canvas 16777216 x 16777216", webpCanvasOnly(1u << 24, 1u << 24), DecodeFailure::Corrupt},
        {"webp canvas 100 x 100 and no image", webpCanvasOnly(100, 100), DecodeFailure::Truncated},
        {"webp animation 100 x 100 and no frame", webpCanvasOnly(100, 100, true), DecodeFailure::Corrupt},
        {"webp 16384 x 16384 cut short", webpCutBitstream(), DecodeFailure::Truncated},
        {"heic ispe 100000 x 100000", heifClaiming(100000), DecodeFailure::TooLarge},
        {"heic ispe 64 x 64 over a 32 x 16 picture", heifClaiming(64, true), DecodeFailure::Corrupt},
        {"heic primary item missing", heifWithoutItsImage(), DecodeFailure::Corrupt},
    };
    const long before = peakResidentKiB();
    ASSERT_GT(before, 0) << "no VmHWM in /proc/self/status";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.file.empty()) {
            ADD_FAILURE() << "fixture could not be made";
            continue;
        }
        DecodeFailure why = DecodeFailure::None;
        EXPECT_FALSE(decodeImage(c.file, &why).has_value());
        EXPECT_EQ(why, c.expected) << decodeFailureName(why);
    }
    // The encoder that makes the HEIF fixtures takes some memory of its own; none of the claims
    // came near their size.
    EXPECT_LE(peakResidentKiB() - before, 64 * 1024);
}

// ---- A grid whose tiles each carry an alpha image of their own (the grid has none).

TEST(IntakeHeifGrids, TilesOwnAlphaIsKeptAndANarrowerOneIsReadWithinItsPlane) {
    const Bytes file = readFile(kCorpus / "avif/color_grid_alpha_nogrid.avif");
    ASSERT_FALSE(file.empty());
    DecodeFailure why = DecodeFailure::None;
    const std::optional<DecodedImage> image = decodeImage(file, &why);
    ASSERT_TRUE(image.has_value()) << decodeFailureName(why);
    EXPECT_EQ(image->width, 80);
    EXPECT_EQ(image->height, 80);
    ASSERT_EQ(image->format, PixelFormat::Bgra32);
    // Both tiles, 80 x 64 each (the grid crops the second), have transparent and opaque parts.
    for (const auto& [top, bottom] : {std::pair{0, 64}, std::pair{64, 80}}) {
        SCOPED_TRACE("rows " + std::to_string(top) + " to " + std::to_string(bottom));
        int transparent = 0, opaque = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < 80; ++x) {
                const std::uint32_t alpha = test::shownPixelAt(*image, x, y) >> 24;
                transparent += alpha == 0 ? 1 : 0;
                opaque += alpha == 255 ? 1 : 0;
            }
        }
        EXPECT_GT(transparent, 0);
        EXPECT_GT(opaque, 0);
    }

    // The same file with the first tile's alpha coded 24 pixels wide (the largest frame width in
    // its AV1 sequence header), narrower than its tile: read within its plane, never past it
    // (the sanitizer build checks), giving a picture or a reason.
    Bytes narrower = file;
    constexpr std::size_t kFrameWidthBits = 641;
    ASSERT_EQ(narrower[kFrameWidthBits], 0x67);
    narrower[kFrameWidthBits] = 0x4B;
    why = DecodeFailure::None;
    const std::optional<DecodedImage> read = decodeImage(narrower, &why);
    EXPECT_TRUE(read ? read->wellFormed() : why != DecodeFailure::None);
}

}  // namespace
}  // namespace tavrel
