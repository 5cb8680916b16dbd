// Pictures come upright: every orientation a file can record, from every kind that records one,
// through decoding and through tavrel-cli; and a broken record leaves the picture as stored.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <png.h>

#include "cli_runner.h"
#include "decode_fixtures.h"
#include "image/decode.h"
#include "image/orientation.h"
#include "intake_fixtures.h"

namespace tavrel {
namespace {

constexpr std::uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;
constexpr std::int32_t kStoredWidth = 32, kStoredHeight = 16;

// Each orientation with the colours the upright picture shows in its corners, the stored one
// having red top left, green top right, blue bottom left and white bottom right.
struct OrientationCase {
    std::uint16_t value;
    const char* name;
    bool sidesSwap;
    std::array<std::uint32_t, 4> corners;  // top left, top right, bottom left, bottom right
};

const OrientationCase kOrientations[] = {
    {1, "upright", false, {kRed, kGreen, kBlue, kWhite}},
    {2, "mirrored left to right", false, {kGreen, kRed, kWhite, kBlue}},
    {3, "turned half round", false, {kWhite, kBlue, kGreen, kRed}},
    {4, "mirrored top to bottom", false, {kBlue, kWhite, kRed, kGreen}},
    {5, "mirrored on the main diagonal", true, {kRed, kBlue, kGreen, kWhite}},
    {6, "stored turned anticlockwise", true, {kBlue, kRed, kWhite, kGreen}},
    {7, "mirrored on the other diagonal", true, {kWhite, kGreen, kBlue, kRed}},
    {8, "stored turned clockwise", true, {kGreen, kWhite, kRed, kBlue}},
};

std::uint8_t channel(std::uint32_t pixel, int shift) { return static_cast<std::uint8_t>(pixel >> shift); }

void expectCorners(const DecodedImage& image, const OrientationCase& c, int tolerance) {
    SCOPED_TRACE(c.name);
    const std::int32_t width = c.sidesSwap ? kStoredHeight : kStoredWidth;
    const std::int32_t height = c.sidesSwap ? kStoredWidth : kStoredHeight;
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    // A pixel in from each corner: a lossy coder may smear the very edge.
    const std::array<std::pair<std::int32_t, std::int32_t>, 4> at = {
        {{1, 1}, {width - 2, 1}, {1, height - 2}, {width - 2, height - 2}}};
    for (std::size_t i = 0; i < at.size(); ++i) {
        SCOPED_TRACE("corner " + std::to_string(i));
        const std::uint32_t got = test::shownPixelAt(image, at[i].first, at[i].second);
        for (const int shift : {0, 8, 16, 24}) {
            EXPECT_NEAR(channel(got, shift), channel(c.corners[i], shift), tolerance) << std::hex << got;
        }
    }
}

ByteBuffer quadrantJpeg() {
    const test::RgbaPicture picture = test::quadrants(kStoredWidth, kStoredHeight);
    test::JpegFixture fixture;
    fixture.width = picture.width;
    fixture.height = picture.height;
    for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
        fixture.samples.insert(fixture.samples.end(), picture.rgba.begin() + i, picture.rgba.begin() + i + 3);
    }
    return test::makeJpeg(fixture);
}

ByteBuffer quadrantPng() {
    const test::RgbaPicture picture = test::quadrants(kStoredWidth, kStoredHeight);
    return test::makePng(picture.width, picture.height, PNG_FORMAT_RGBA, picture.rgba);
}

// Every kind that records an orientation, as a file recording `value`.
struct Source {
    const char* name;
    int tolerance;
    ByteBuffer (*make)(std::uint16_t value);
};

const Source kSources[] = {
    {"jpeg, little-endian exif", 12, [](std::uint16_t v) { return test::withJpegExif(quadrantJpeg(), test::exifBlock(v)); }},
    {"jpeg, big-endian exif", 12,
     [](std::uint16_t v) { return test::withJpegExif(quadrantJpeg(), test::exifBlock(v, true)); }},
    {"png eXIf", 0, [](std::uint16_t v) { return test::withPngExif(quadrantPng(), test::exifBlock(v, false, false)); }},
    {"webp EXIF", 0,
     [](std::uint16_t v) { return test::makeWebp(test::quadrants(kStoredWidth, kStoredHeight), test::exifBlock(v, true, false)); }},
    {"tiff tag", 0, [](std::uint16_t v) { return test::makeTiff(test::quadrants(kStoredWidth, kStoredHeight), false, v); }},
};

class Orientations : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(Orientations, DecodeGivesTheUprightPictureFromEveryKindThatRecordsOne) {
    const OrientationCase& c = GetParam();
    for (const Source& source : kSources) {
        SCOPED_TRACE(source.name);
        const ByteBuffer file = source.make(c.value);
        DecodeFailure why = DecodeFailure::None;
        const std::optional<DecodedImage> image = decodeImage(file, &why);
        ASSERT_TRUE(image.has_value()) << decodeFailureName(why);
        EXPECT_EQ(recordedOrientation(image->kind, file), static_cast<Orientation>(c.value));
        expectCorners(*image, c, source.tolerance);
    }
}

// The CLI reports, decodes and resizes the upright picture; a JPEG's resize, streamed row by row
// when the photo is upright, takes the whole-picture path when it is not.
TEST_P(Orientations, TheCliReportsAndResizesTheUprightPicture) {
    const OrientationCase& c = GetParam();
    const std::int32_t width = c.sidesSwap ? kStoredHeight : kStoredWidth;
    const std::int32_t height = c.sidesSwap ? kStoredWidth : kStoredHeight;
    const std::string stem = ::testing::TempDir() + "tavrel-orientation-" + std::to_string(::getpid()) + "-" +
                             std::to_string(c.value);
    const struct {
        const char* kind;
        std::string path;
        ByteBuffer file;
    } files[] = {
        {"Jpeg", stem + ".jpg", kSources[0].make(c.value)},
        {"WebP", stem + ".webp", kSources[3].make(c.value)},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.kind);
        std::ofstream(f.path, std::ios::binary)
            .write(reinterpret_cast<const char*>(f.file.data()), static_cast<std::streamsize>(f.file.size()));
        EXPECT_EQ(testing::runCli("info '" + f.path + "'").out,
                  std::string(f.kind) + " " + std::to_string(width) + " " + std::to_string(height) + "\n");
        for (const char* command : {"decode", "resize"}) {
            SCOPED_TRACE(command);
            const std::string out = stem + "-out." + (command[0] == 'd' ? "png" : "bmp");
            const std::string size = command[0] == 'd' ? "" : std::to_string(width) + "x" + std::to_string(height) + " ";
            ASSERT_EQ(testing::runCli(std::string(command) + " '" + f.path + "' " + size + "'" + out + "'").exitCode, 0);
            const std::optional<DecodedImage> result = decodeImage(testing::readBytes(out));
            ASSERT_TRUE(result.has_value());
            expectCorners(*result, c, 12);
            (void)std::remove(out.c_str());
        }
        (void)std::remove(f.path.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(AllEight, Orientations, ::testing::ValuesIn(kOrientations),
                         [](const auto& info) { return "Orientation" + std::to_string(info.param.value); });

// Exif blocks that are cut, point outside themselves or hold no valid value all mean "as stored".
TEST(ExifOrientation, AnUnreadableOrAbsurdTagMeansAsStored) {
    const ByteBuffer good = test::exifBlock(6, false, false);
    const auto changed = [&good](std::size_t at, std::uint8_t value) {
        ByteBuffer copy = good;
        copy[at] = value;
        return copy;
    };
    // Offsets in `good`: byte order 0, magic 2, IFD offset 4, entry count 8, entries from 10 (12
    // bytes each: tag, type, count, value); the Orientation entry starts at 22.
    const struct {
        const char* name;
        ByteBuffer block;
    } cases[] = {
        {"empty", {}},
        {"prefix only", {'E', 'x', 'i', 'f', 0, 0}},
        {"unknown byte order", changed(0, 'X')},
        {"wrong magic", changed(2, 43)},
        {"directory past the end", changed(4, 200)},
        {"no entries", changed(8, 0)},
        {"value 0", changed(30, 0)},
        {"value 9", changed(30, 9)},
        {"value 0x0106", changed(31, 1)},
        {"ASCII type", changed(24, 2)},
        {"two values", changed(26, 2)},
        {"cut inside the entry", ByteBuffer(good.begin(), good.begin() + 28)},
        {"cut before the entry", ByteBuffer(good.begin(), good.begin() + 21)},
    };
    EXPECT_EQ(tiffOrientation(good), Orientation::RotatedClockwise);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tiffOrientation(c.block), Orientation::Upright);
    }

    // In a file the picture decodes all the same, as stored.
    const ByteBuffer jpeg = test::withJpegExif(quadrantJpeg(), changed(4, 200));
    const std::optional<DecodedImage> image = decodeImage(jpeg);
    ASSERT_TRUE(image.has_value());
    expectCorners(*image, kOrientations[0], 12);
}

// A JPEG segment length that runs past the file, and a PNG chunk that does, end the search.
TEST(ExifOrientation, SegmentsAndChunksThatOverrunTheFileAreIgnored) {
    ByteBuffer jpeg = test::withJpegExif(quadrantJpeg(), test::exifBlock(6));
    jpeg[4] = 0xFF;  // APP1 length high byte
    EXPECT_EQ(recordedOrientation(ImageKind::Jpeg, jpeg), Orientation::Upright);
    ByteBuffer png = test::withPngExif(quadrantPng(), test::exifBlock(6, false, false));
    png[33] = 0x7F;  // eXIf length high byte
    EXPECT_EQ(recordedOrientation(ImageKind::Png, png), Orientation::Upright);
    for (std::size_t cut = 0; cut < 40; ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(recordedOrientation(ImageKind::Jpeg, ByteBuffer(jpeg.begin(), jpeg.begin() + cut)), Orientation::Upright);
    }
}

}  // namespace
}  // namespace tavrel
