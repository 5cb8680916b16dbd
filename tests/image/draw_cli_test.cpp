// tavrel-cli as a user runs it: small files made here, the built program run on them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <png.h>

#include "draw_fixtures.h"
#include "image/bmp_export.h"
#include "image/encode.h"
#include "cli_runner.h"
#include "print_resolution.h"

namespace tavrel {
namespace {

using testing::CliRun;
using testing::readBytes;
using testing::runCli;

// The stream is a temporary, so the file is flushed and closed before the statement ends, which
// happens before any later read of the file.
void writeBytes(const std::string& path, const ByteBuffer& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Each test gets its own fresh directory holding three input files, and the directory is removed
// afterwards, so outputs from one test never reach another.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "tavrel-cli-test-XXXXXX";
        // mkdtemp replaces the trailing XXXXXX in the string's own buffer, so pattern names the
        // created directory afterwards. An ASSERT failure in SetUp stops the test before the files
        // are written.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        // A 3 x 2 PNG: top row red, bottom row blue.
        Bitmap picture = testing::filledBitmap(3, 2, makePixel(255, 0, 0));
        // Row 0 stays red and row 1 becomes blue. The same picture goes out as both PNG and BMP,
        // so either file's decode can serve as the reference for the other.
        std::fill_n(picture.row(1), 3, makePixel(0, 0, 255));
        writeBytes(path("small.png"), encodePng(picture));
        writeBytes(path("small.bmp"), exportBmp(picture));
        // The name ends in .png but the bytes are not a picture; the bad-input cases expect the
        // program to refuse it with exit code 1.
        writeBytes(path("junk.png"), ByteBuffer{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    }
    // The directory name is wrapped in single quotes so the shell passes it as one argument.
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string path(const std::string& name) const { return dir + "/" + name; }

    std::string dir;
};

TEST_F(CliTest, InfoPrintsKindAndSize) {
    // Output is kind, width and height separated by spaces, one line per file.
    EXPECT_EQ(runCli("info " + path("small.png")).out, "Png 3 2\n");
    EXPECT_EQ(runCli("info " + path("small.bmp")).out, "Bmp 3 2\n");
}

TEST_F(CliTest, DecodeWritesThePictureAsAPng) {
    ASSERT_EQ(runCli("decode " + path("small.bmp") + " " + path("out.png")).exitCode, 0);
    const ByteBuffer png = readBytes(path("out.png"));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
    // libpng's simplified API then writes each pixel as B, G, R, A bytes into the buffer.
    image.format = PNG_FORMAT_BGRA;
    Bitmap back = testing::filledBitmap(std::int32_t(image.width), std::int32_t(image.height), 0);
    // A row stride of 0 lets libpng use packed rows of width × 4 bytes, which matches the pixel
    // vector's layout.
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.pixels.data(), 0, nullptr));
    // The top byte is cleared so only colour channels are compared with the BMP decode.
    for (Pixel& p : back.pixels) p &= 0x00FFFFFF;
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.pixels, bitmapFromBmp(readBytes(path("small.bmp")))->pixels);
}

TEST_F(CliTest, ResizeWritesTheResultInTheFormatOfItsName) {
    struct Case {
        const char* size;
        const char* out;
        // A BMP's size is fixed by its dimensions: 54 bytes of headers plus rows padded to 4
        // bytes. For example, 7 × 7 at 24 bits gives rows of 21 bytes padded to 24, so 54 + 24 × 7
        // = 222, and 5 × 40 gives rows of 15 bytes padded to 16, so 54 + 640 = 694.
        std::size_t bytes;  // 0: not a BMP, check the signature only
        std::uint8_t first, second;
    };
    const Case cases[] = {
        {"--preset 1", "p1.bmp", 366798, 'B', 'M'},
        {"7", "square.bmp", 54 + 24 * 7, 'B', 'M'},
        {"5x40", "free.bmp", 54 + 16 * 40, 'B', 'M'},
        {"--preset 3", "p3.jpg", 0, 0xFF, 0xD8},
        {"20x10", "free.png", 0, 0x89, 'P'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        ASSERT_EQ(runCli(std::string("resize ") + path("small.png") + " " + c.size + " " + path(c.out)).exitCode, 0);
        const ByteBuffer out = readBytes(path(c.out));
        ASSERT_GE(out.size(), 2u);
        EXPECT_EQ(out[0], c.first);
        EXPECT_EQ(out[1], c.second);
        // Only BMP sizes are checked; JPEG and PNG sizes depend on compression.
        if (c.bytes != 0) {
            EXPECT_EQ(out.size(), c.bytes);
        }
    }
    // 5 x 40 of a red-over-blue picture: red at the top left, blue at the bottom left.
    const std::optional<Bitmap> free = bitmapFromBmp(readBytes(path("free.bmp")));
    ASSERT_TRUE(free);
    // The left column checks the scaling direction: the top stays red and the bottom (row 39)
    // stays blue.
    EXPECT_EQ(free->at(0, 0), makePixel(255, 0, 0));
    EXPECT_EQ(free->at(0, 39), makePixel(0, 0, 255));
}

// --preset N writes the preset's print resolution, as the window's save does; typed sizes write
// none, and a BMP is the result's bytes whatever its size came from.
TEST_F(CliTest, PresetResultsCarryTheirPrintResolution) {
    struct Case {
        const char* size;
        const char* out;
        int dotsPerInch;  // 0: none written
    };
    const Case cases[] = {
        {"--preset 1", "p1.jpg", 300}, {"--preset 2", "p2.png", 300}, {"--preset 3", "p3.png", 300},
        {"--preset 5", "p5.jpg", 240}, {"295x413", "typed.jpg", 0},   {"413x626", "typed.png", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        ASSERT_EQ(runCli(std::string("resize ") + path("small.png") + " " + c.size + " " + path(c.out)).exitCode, 0);
        const ByteBuffer out = readBytes(path(c.out));
        // A JPEG starts with 0xFF 0xD8 and a PNG with 0x89, so the first byte picks the check.
        if (out.size() >= 2 && out[0] == 0xFF) {
            // JFIF unit 1 means dots per inch. With no preset, unit 0 with 1:1 records only the
            // aspect ratio.
            const testing::JfifDensity expected = c.dotsPerInch ? testing::JfifDensity{1, c.dotsPerInch, c.dotsPerInch}
                                                                : testing::JfifDensity{0, 1, 1};
            EXPECT_EQ(testing::readJfifDensity(out), expected);
        } else {
            const auto phys = testing::readPngPhys(out);
            if (c.dotsPerInch) {
                ASSERT_TRUE(phys);
                EXPECT_EQ(phys->unit, PNG_RESOLUTION_METER);
                // pHYs stores pixels per metre, rounded to nearest. For 300 dpi: (3000000 + 127) /
                // 254 = 11811.
                EXPECT_EQ(phys->x, std::uint32_t((c.dotsPerInch * 10000 + 127) / 254));
            } else {
                EXPECT_FALSE(phys);
            }
        }
    }
    ASSERT_EQ(runCli(std::string("resize ") + path("small.png") + " --preset 1 " + path("p1.bmp")).exitCode, 0);
    const ByteBuffer bmp = readBytes(path("p1.bmp"));
    ASSERT_EQ(bmp.size(), 366798u);
    // Bytes 38–45 hold the info header's horizontal and vertical resolution (two u32), which must
    // stay zero even for a preset.
    for (std::size_t at = 38; at < 46; ++at) EXPECT_EQ(bmp[at], 0) << at;  // resolution fields
}

TEST_F(CliTest, NumberPrintsTheParsedValue) {
    EXPECT_EQ(runCli("number 300").out, "300\n");
    // Leading spaces are skipped and trailing text is ignored, so the value here is 12.5. Text
    // with no leading number prints 0.
    EXPECT_EQ(runCli("number ' 12.5abc'").out, "12.5\n");
    EXPECT_EQ(runCli("number abc").out, "0\n");
}

TEST_F(CliTest, VersionPrintsTheProjectVersion) {
    const CliRun run = runCli("--version");
    EXPECT_EQ(run.exitCode, 0);
    // The build's own version number, not the fallback a build without one gets.
    EXPECT_THAT(run.out, ::testing::MatchesRegex("tavrel-cli [0-9]+\\.[0-9]+\\.[0-9]+\n"));
}

TEST_F(CliTest, HelpAndVersionFailWhenTheirOutputCannotBeWritten) {
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        // Writes to /dev/full fail, so a program that ignored the write error would exit 0.
        EXPECT_EQ(runCli(std::string(option) + " >/dev/full").exitCode, 1);
    }
}

TEST_F(CliTest, BadInputExitsWithOneAndAMessage) {
    const std::string cases[] = {
        "",
        "frobnicate",
        "info",
        "info " + path("missing.png"),
        "info " + path("junk.png"),
        "decode " + path("junk.png") + " " + path("x.png"),
        "decode " + path("small.png") + " " + path("no-such-dir/x.png"),
        "resize " + path("small.png") + " 0x5 " + path("x.bmp"),
        "resize " + path("small.png") + " 5x " + path("x.bmp"),
        "resize " + path("small.png") + " abc " + path("x.bmp"),
        "resize " + path("small.png") + " 40000 " + path("x.bmp"),
        "resize " + path("small.png") + " --preset 4 " + path("x.bmp"),
        "resize " + path("missing.png") + " 5 " + path("x.bmp"),
        "resize " + path("small.png") + " 5 " + path("no-such-dir/x.bmp"),
    };
    for (const std::string& arguments : cases) {
        SCOPED_TRACE(arguments);
        // stderr goes to a file so the test can check that a message was printed.
        const CliRun run = runCli(arguments, path("stderr.txt"));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_FALSE(readBytes(path("stderr.txt")).empty());
    }
    // With writable output, --help succeeds, unlike the /dev/full case.
    EXPECT_EQ(runCli("--help").exitCode, 0);
}

}  // namespace
}  // namespace tavrel
