// tavrel-cli's options, batches, pipes and Ctrl+C, on small files made here.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "../image/draw_fixtures.h"
#include "image/bmp_export.h"
#include "image/decode.h"
#include "image/encode.h"
#include "image/fit.h"
#include "image/size_cap.h"

// posix_spawn takes the environment to hand the child explicitly, so the test passes its own
// through this global.
extern char** environ;

namespace tavrel {
namespace {

namespace fs = std::filesystem;

// Outcome of one CLI run; exitCode stays -1 when the shell started by std::system did not exit
// normally, so that case can never match an expected 0, 1 or 2.
struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A missing or unreadable file gives an empty buffer rather than an error, so callers test
// emptiness (ASSERT_FALSE(manual.empty()), the non-empty photo.jpg check) instead of catching
// anything.
ByteBuffer readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return ByteBuffer(std::istreambuf_iterator<char>(in), {});
}

// Keeps every byte, NULs included, so the PNG chunk search and the piped BMP comparison below can
// work on the result.
std::string readText(const std::string& path) {
    const ByteBuffer bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The ofstream is a temporary, so it is flushed and closed at the end of this statement and the
// file is complete before the next CLI command reads it.
void writeBytes(const std::string& path, const ByteBuffer& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Every file under a folder, by path relative to it.
std::set<std::string> filesUnder(const std::string& folder) {
    // Directories are listed as entries too (for example "other" beside "other/small.png"), so a
    // folder made by a failed command shows up in comparisons; the folder itself must exist, or
    // the iterator throws.
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.insert(fs::relative(entry.path(), folder).string());
    }
    return names;
}

// Each test gets a fresh private folder holding the same fixed inputs, and every CLI run happens
// inside it, so relative names in the arguments resolve there.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "tavrel-cli-options-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, which is why the writable data() of the string is
        // passed; a failed ASSERT here makes the test stop before its body runs.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        // A 3 x 2 PNG (red over blue), the same as a BMP, a 64 x 48 JPEG of a gradient, and inputs
        // that are no picture.
        Bitmap small = testing::filledBitmap(3, 2, makePixel(255, 0, 0));
        // Overwrites row 1 so the 3 x 2 picture is red on top and blue below.
        std::fill_n(small.row(1), 3, makePixel(0, 0, 255));
        writeBytes(path("small.png"), encodePng(small));
        writeBytes(path("small.bmp"), exportBmp(small));
        Bitmap photo = testing::filledBitmap(64, 48, 0);
        for (std::int32_t y = 0; y < 48; ++y) {
            for (std::int32_t x = 0; x < 64; ++x) {
                // x * 4 reaches at most 252 and y * 5 at most 235, so both fit a byte without
                // wrapping.
                photo.row(y)[x] = makePixel(static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 5), 90);
            }
        }
        // Written at the default quality, which the size-cap tests show is the same as
        // kJpegQuality.
        writeBytes(path("photo.jpg"), encodeJpeg(photo));
        // Text bytes under a picture extension, used for "cannot read a picture" as distinct from
        // an empty or missing file.
        writeBytes(path("junk.png"), ByteBuffer{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
        writeBytes(path("empty.jpg"), {});
    }
    // Removes the folder with every output the test made, so no run sees another's files.
    void TearDown() override { fs::remove_all(dir); }

    // Relative names given to the CLI and absolute paths built with this both point into the same
    // folder, since run() changes into dir first.
    std::string path(const std::string& name) const { return dir + "/" + name; }

    // Runs the CLI in the test's folder with already quoted arguments; `input` names a file for
    // standard input.
    CliRun run(const std::string& arguments, const std::string& input = "/dev/null") const {
        // The literal TAVREL_CLI_PATH is joined to its neighbours at compile time; arguments go in
        // unquoted, so callers quote anything the shell would read, as in '#00FF00'. The braces
        // make the redirections apply to the CLI alone, so standard error carries only its own
        // messages.
        const std::string command = "cd '" + dir + "' && { '" TAVREL_CLI_PATH "' " + arguments + "; } <'" + input +
                                    "' >'" + path(".out") + "' 2>'" + path(".err") + "'";
        const int status = std::system(command.c_str());
        CliRun result;
        // std::system returns a wait status for the shell, so it has to be decoded; the shell's
        // exit code is that of its last command, the CLI.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = readText(path(".out"));
        result.err = readText(path(".err"));
        // The capture files are deleted before returning; otherwise .out and .err would appear in
        // filesUnder and break every "nothing written" comparison.
        fs::remove(path(".out"));
        fs::remove(path(".err"));
        return result;
    }

    std::string dir;
};

// A bad argument must be refused before any work: exit 1, exactly one line on standard error
// containing the message, and no file or folder added or changed.
TEST_F(CliTest, BadArgumentsExitWithOneAMessageAndNothingWritten) {
    struct Case {
        const char* arguments;
        const char* message;  // part of the one line on standard error
    };
    // Two refusals depend on the folder: "small.bmp/out" cannot be made because small.bmp is a
    // file, and "--out ." with --force would overwrite small.png in place.
    const Case cases[] = {
        {"resize small.png 5 x.bmp --bogus", "--bogus"},
        {"resize small.png 0 x.bmp", "bad size '0'"},
        {"resize small.png 5xabc x.bmp", "bad size '5xabc'"},
        {"resize small.png 32628 x.bmp", "bad size '32628'"},
        {"resize small.png 5 x.bmp --quality 0", "--quality"},
        {"resize small.png 5 x.bmp --quality 101", "--quality"},
        {"resize small.png 5 x.bmp --dpi 0", "--dpi"},
        {"resize small.png 5 - ", "needs --format"},
        {"resize small.png 5 x.bmp --format gif", "unknown format 'gif'"},
        {"resize small.png 5 small.png", "is the input itself"},
        {"resize small.png --preset 4 x.bmp", "unknown preset '4'"},
        {"resize small.png 5", "resize takes FILE SIZE OUT"},
        {"resize junk.png 5 x.bmp", "cannot read a picture from junk.png"},
        {"resize empty.jpg 5 x.bmp", "empty.jpg is empty"},
        {"resize missing.png 5 x.bmp", "cannot open missing.png"},
        {"resize small.png 5 no-such-folder/x.bmp", "cannot write no-such-folder/x.bmp"},
        {"batch 5 small.png", "--out is required"},
        {"batch 0 small.png --out out", "bad size '0'"},
        {"batch abc small.png --out out", "bad size 'abc'"},
        {"batch 40000 small.png --out out", "bad size '40000'"},
        {"batch 5 --out out", "at least one FILE"},
        {"batch 5 small.png small.png --out out", "small.png is given twice"},
        {"batch 5 small.png ./small.png --out out", "./small.png is given twice"},
        {"batch 5 small.png --out small.bmp/out", "cannot make the output folder small.bmp/out"},
        {"batch 5 small.png --out . --force", "would replace the input small.png"},
        {"batch 5 small.png --out out --jobs 0", "--jobs"},
        {"batch 5 small.png --out out --format tiff", "unknown format 'tiff'"},
        {"batch 5 - --out out", "standard input"},
        {"resize small.png 5 x.bmp --fit squash", "unknown fit 'squash'"},
        {"resize small.png 5 x.bmp --fit cover --gravity up", "unknown gravity 'up'"},
        {"resize small.png 5 x.bmp --fit contain --background pink", "unknown colour 'pink'"},
        {"resize small.png 5 x.bmp --fit contain --background '#12345G'", "unknown colour '#12345G'"},
        {"resize small.png 5 x.bmp --fit contain --background '#FFF'", "unknown colour '#FFF'"},
        {"resize small.png 5 x.bmp --gravity north", "--gravity needs --fit cover or contain"},
        {"resize small.png 5 x.bmp --fit cover --background black", "--background needs --fit contain"},
        {"resize photo.jpg 5 x.bmp --fit cover --fast", "--fast works with --fit stretch only"},
        {"resize small.png 5 x.jpg --max-kb -5", "--max-kb"},
        {"resize small.png 5 x.jpg --max-kb abc", "--max-kb"},
        {"resize small.png 5 x.jpg --max-kb 0", "--max-kb"},
        {"resize small.png 5 x.png --max-kb 10", "--max-kb needs JPEG output, not png"},
        {"resize small.png 5 x.bmp --max-kb 10", "--max-kb needs JPEG output, not bmp"},
        {"resize small.png 5 - --format webp --max-kb 10", "--max-kb needs JPEG output, not webp"},
        {"resize small.png 2000 x.jpg --max-kb 1", "cannot be made a JPEG of at most 1 KB"},
        {"batch 5 small.png --out out --format png --max-kb 10", "--max-kb needs JPEG output, not png"},
        {"batch 5 small.png --out out --fit contain --gravity middle", "unknown gravity 'middle'"},
        {"info", "FILE is required"},
        {"frobnicate", "unknown command 'frobnicate'"},
    };
    // Snapshot taken once; each case is compared with it, so a case that leaves anything behind
    // fails, and so does every later case.
    const std::set<std::string> before = filesUnder(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CliRun result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // Counting newlines checks that there is one line in total, not just that the message
        // appears somewhere.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(filesUnder(dir), before);
    }
}

// Help goes to standard output with exit 0, unlike argument errors, which go to standard error
// with exit 1.
TEST_F(CliTest, HelpNamesEachCommandsOptions) {
    struct Case {
        const char* arguments;
        std::vector<const char*> mentions;
    };
    const Case cases[] = {
        {"--help", {"info", "decode", "resize", "batch", "number"}},
        {"resize --help", {"--preset", "--quality", "--dpi", "--fast", "not byte-identical", "--format", "--fit",
                           "--gravity", "--background", "--max-kb", "other formats are refused"}},
        {"batch --help", {"--out", "--format", "--jobs", "--force", "--fast", "--fit", "--gravity", "--background",
                          "--max-kb"}},
        {"info --help", {"--json"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CliRun result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 0);
        for (const char* mention : c.mentions) EXPECT_NE(result.out.find(mention), std::string::npos) << mention;
    }
}

// The manual page keeps up with the options: every option a command's --help names is in it.
TEST_F(CliTest, ManualPageNamesEveryOption) {
    // The page is read from the source tree; if it cannot be found, readText yields an empty
    // string and the ASSERT stops the test instead of letting every lookup fail.
    const std::string manual = readText(TAVREL_SOURCE_DIR "/packaging/tavrel-cli.1");
    ASSERT_FALSE(manual.empty());
    // The empty entry is the top-level --help; the trailing spaces let each command be joined
    // directly to "--help".
    for (const char* command : {"", "info ", "decode ", "resize ", "batch ", "number "}) {
        SCOPED_TRACE(command);
        const std::string help = run(std::string(command) + "--help").out;
        // Walks every "--" in the help text and takes the run of lowercase letters and dashes that
        // follows; for "--max-kb 10" that is "--max-kb", and the digits end it.
        for (std::size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
            std::size_t end = at + 2;
            while (end < help.size() && (std::islower(static_cast<unsigned char>(help[end])) || help[end] == '-')) ++end;
            // A "--" not followed by a lowercase letter or dash names no option and is skipped.
            if (end == at + 2) continue;
            std::string manualSpelling;  // dashes are escaped in the page
            // Each dash is written as the escaped form the page uses, so "--fit" is searched for
            // as \-\-fit.
            for (char c : help.substr(at, end - at)) manualSpelling += c == '-' ? std::string("\\-") : std::string(1, c);
            EXPECT_NE(manual.find(manualSpelling), std::string::npos) << help.substr(at, end - at);
        }
    }
}

// Good files are written, broken ones named with their reason, clashing names both kept.
TEST_F(CliTest, BatchWritesWhatItCanAndNamesWhatFailed) {
    // other/small.png clashes with small.png in stem and extension; other/small.jpg shares only
    // the stem, so with the input's own format kept its name does not clash.
    fs::create_directory(path("other"));
    fs::copy_file(path("small.png"), path("other/small.png"));
    fs::copy_file(path("photo.jpg"), path("other/small.jpg"));
    // Eight inputs with three of them broken in different ways (not a picture, empty, missing),
    // run on three jobs so the naming and failures are tested under parallel work.
    const CliRun result = run("batch 9x5 small.png photo.jpg junk.png empty.jpg missing.png other/small.png small.bmp "
                              "other/small.jpg --out out/new --jobs 3");
    // Exit 2 means the batch ran but some files failed; argument errors use 1.
    EXPECT_EQ(result.exitCode, 2);
    // Only a full-name clash gets a number: other/small.png becomes small-2.png, while small.bmp
    // and small.jpg keep their names because their extensions differ.
    EXPECT_EQ(filesUnder(path("out/new")),
              (std::set<std::string>{"small.png", "photo.jpg", "small-2.png", "small.bmp", "small.jpg"}));
    for (const char* failed : {"junk.png", "empty.jpg", "missing.png"}) {
        EXPECT_NE(result.err.find(failed), std::string::npos) << failed;
    }
    // One line for each of the three failures, and nothing on standard output.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 3) << result.err;
    EXPECT_EQ(result.out, "");
    // Each output is the result resize makes of its input.
    const struct {
        const char* input;
        const char* output;
    } pairs[] = {{"small.png", "small.png"}, {"photo.jpg", "photo.jpg"}, {"other/small.png", "small-2.png"},
                 {"small.bmp", "small.bmp"}, {"other/small.jpg", "small.jpg"}};
    // One format for all: every stem "small" after the first gets a number.
    EXPECT_EQ(run("batch 9x5 small.png other/small.png small.bmp --out same --format png").exitCode, 0);
    // With --format png all three become .png, so the second and third "small" get -2 and -3.
    EXPECT_EQ(filesUnder(path("same")), (std::set<std::string>{"small.png", "small-2.png", "small-3.png"}));
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.output);
        // Gives the single resize the same extension as the batch output, so it picks the same
        // format: "small-2.png" gives "single.png", and substr(1) drops the dot.
        const std::string single = std::string("single.") + fs::path(pair.output).extension().string().substr(1);
        ASSERT_EQ(run(std::string("resize ") + pair.input + " 9x5 " + single).exitCode, 0);
        // Byte equality shows that batch and resize make identical files and, through the pairs,
        // that -2 went to other/small.png, the second in argument order, whatever order the jobs
        // finished in.
        EXPECT_EQ(readBytes(path("out/new/") + pair.output), readBytes(path(single)));
    }
    // All good: exit 0, one format for all.
    const CliRun good = run("batch --preset 3 small.png photo.jpg --out webp --format webp");
    EXPECT_EQ(good.exitCode, 0) << good.err;
    EXPECT_EQ(filesUnder(path("webp")), (std::set<std::string>{"small.webp", "photo.webp"}));
    const ByteBuffer webp = readBytes(path("webp/photo.webp"));
    ASSERT_GE(webp.size(), 12u);
    // In the RIFF container bytes 8 to 11 hold the form type, so this checks the file really is
    // WebP and not just named .webp.
    EXPECT_EQ(std::string(webp.begin() + 8, webp.begin() + 12), "WEBP");
}

// An existing output is a per-file failure: the batch goes on with the other files and ends with
// exit 2.
TEST_F(CliTest, BatchReplacesExistingFilesOnlyWithForce) {
    fs::create_directory(path("out"));
    writeBytes(path("out/small.png"), ByteBuffer{'o', 'l', 'd'});
    const CliRun refused = run("batch 4 small.png photo.jpg --out out");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("out/small.png exists"), std::string::npos) << refused.err;
    // The old contents are still there, so the refusal happened before anything was written to
    // that name.
    EXPECT_EQ(readBytes(path("out/small.png")), (ByteBuffer{'o', 'l', 'd'}));
    EXPECT_FALSE(readBytes(path("out/photo.jpg")).empty());

    const CliRun forced = run("batch 4 small.png photo.jpg --out out --force");
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    ASSERT_EQ(run("resize small.png 4 single.png").exitCode, 0);
    EXPECT_EQ(readBytes(path("out/small.png")), readBytes(path("single.png")));
    // Only the two outputs are left in the folder, so whatever the replacement wrote on its way is
    // gone.
    EXPECT_EQ(filesUnder(path("out")), (std::set<std::string>{"small.png", "photo.jpg"}));  // no temporary left
}

// The reference comes from plain files; each pipe combination must then produce exactly the same
// bytes.
TEST_F(CliTest, ReadsStandardInputAndWritesStandardOutput) {
    ASSERT_EQ(run("resize small.png 7x3 file.bmp").exitCode, 0);
    const ByteBuffer expected = readBytes(path("file.bmp"));
    struct Case {
        const char* arguments;
        const char* input;
    };
    const Case cases[] = {
        {"resize - 7x3 piped.bmp", "small.png"},
        {"resize small.png 7x3 - --format bmp", "/dev/null"},
        {"resize - 7x3 - --format bmp", "small.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // "/dev/null" is absolute and kept as it is; fixture names are turned into paths inside
        // the test folder.
        const CliRun result = run(c.arguments, c.input[0] == '/' ? c.input : path(c.input));
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // When the output is "-", no piped.bmp exists and the captured standard output is the
        // file.
        const ByteBuffer got = fs::exists(path("piped.bmp")) ? readBytes(path("piped.bmp"))
                                                              : ByteBuffer(result.out.begin(), result.out.end());
        EXPECT_EQ(got, expected);
        // Removed after each case so a stale piped.bmp cannot stand in for standard output in the
        // next case.
        fs::remove(path("piped.bmp"));
    }
    // The default input, /dev/null, gives zero bytes, which is its own error and not "cannot read
    // a picture".
    const CliRun empty = run("resize - 7 x.bmp");
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_NE(empty.err.find("standard input is empty"), std::string::npos) << empty.err;
}

TEST_F(CliTest, InfoJsonParsesWithNumbersForEveryFact) {
    for (const char* file : {"small.png", "photo.jpg", "small.bmp"}) {
        SCOPED_TRACE(file);
        // The JSON goes through Python's parser, and the pipeline's exit code is Python's, so
        // malformed JSON, a missing key or a non-integer value all show up as a non-zero exit.
        const CliRun result = run(std::string("info --json ") + file + " | python3 -c \"import json, sys\n"
                                  "d = json.load(sys.stdin)\n"
                                  "assert all(type(d[k]) is int for k in ('width', 'height', 'frames', 'dpi', 'orientation'))\n"
                                  "print(d['kind'], d['width'], d['height'], d['frames'], d['orientation'])\"");
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // Each fixture has one frame and orientation 1; the kinds and sizes are those written in
        // SetUp.
        const std::string expected = std::string(file) == "photo.jpg" ? "Jpeg 64 48 1 1\n"
                                     : std::string(file) == "small.png" ? "Png 3 2 1 1\n" : "Bmp 3 2 1 1\n";
        EXPECT_EQ(result.out, expected);
    }
    EXPECT_EQ(run("info small.png").out, "Png 3 2\n");  // without --json, as before
}

// The print resolution lands in each format's own field; quality 92 is what no option gives.
TEST_F(CliTest, QualityAndDpiReachTheFile) {
    ASSERT_EQ(run("resize photo.jpg 30x20 plain.jpg").exitCode, 0);
    ASSERT_EQ(run("resize photo.jpg 30x20 q92.jpg --quality 92").exitCode, 0);
    ASSERT_EQ(run("resize photo.jpg 30x20 q20.jpg --quality 20").exitCode, 0);
    // No option and an explicit --quality 92 give identical bytes, so 92 is the default.
    EXPECT_EQ(readBytes(path("plain.jpg")), readBytes(path("q92.jpg")));
    EXPECT_LT(readBytes(path("q20.jpg")).size(), readBytes(path("plain.jpg")).size());

    ASSERT_EQ(run("resize photo.jpg 30x20 dpi.jpg --dpi 300").exitCode, 0);
    const ByteBuffer jpeg = readBytes(path("dpi.jpg"));
    ASSERT_GE(jpeg.size(), 18u);
    // JFIF APP0 layout: SOI and APP0 marker (4 bytes), length (2), "JFIF\0" from byte 6, version
    // (2), units at 13, then big-endian X and Y densities at 14 and 16.
    EXPECT_EQ(std::string(jpeg.begin() + 6, jpeg.begin() + 10), "JFIF");
    EXPECT_EQ(jpeg[13], 1);                  // units: dots per inch
    EXPECT_EQ(jpeg[14] << 8 | jpeg[15], 300);  // across
    EXPECT_EQ(jpeg[16] << 8 | jpeg[17], 300);  // down
    // Without --dpi the units byte is 0, meaning a plain aspect ratio with no physical resolution.
    EXPECT_EQ(readBytes(path("plain.jpg"))[13], 0);

    ASSERT_EQ(run("resize photo.jpg 30x20 dpi.png --dpi 300").exitCode, 0);
    const std::string png = readText(path("dpi.png"));
    const std::size_t phys = png.find("pHYs");
    ASSERT_NE(phys, std::string::npos);
    // A pHYs chunk holds big-endian pixels per unit for X and Y and then a unit byte, 1 meaning
    // metres: 300 / 0.0254 = 11811.02, which is 11811 or 0x2E23.
    EXPECT_EQ(png.substr(phys + 4, 9), std::string("\x00\x00\x2E\x23\x00\x00\x2E\x23\x01", 9));  // 11811 per metre
    ASSERT_EQ(run("resize photo.jpg 30x20 plain.png").exitCode, 0);
    // Without --dpi the PNG carries no pHYs chunk at all.
    EXPECT_EQ(readText(path("plain.png")).find("pHYs"), std::string::npos);

    ASSERT_EQ(run("resize photo.jpg 30x20 dpi.bmp --dpi 300").exitCode, 0);
    const ByteBuffer bmp = readBytes(path("dpi.bmp"));
    ASSERT_GE(bmp.size(), 46u);
    // Behind the 14-byte file header, the info header's horizontal pixels per metre sit at 38 and
    // its vertical at 42, little-endian; 11811 fits in the two low bytes that are read.
    EXPECT_EQ(bmp[38] | bmp[39] << 8, 11811);
    EXPECT_EQ(bmp[42] | bmp[43] << 8, 11811);
    // Reading the file back, 11811 * 0.0254 = 299.9994 comes out as 300, so the metric value
    // converts back to the dpi asked for.
    EXPECT_EQ(run("info --json dpi.bmp").out.find("\"dpi\": 300") != std::string::npos, true);
}

// Shrinking while decoding applies only when the source is at least twice the target; the
// result always has the asked size.
TEST_F(CliTest, FastShrinksOnlyLargeEnoughJpegs) {
    struct Case {
        const char* size;
        bool sameAsExact;
    };
    // The photo is 64 x 48. 40x30 and 33x20 fall short of twice the target on at least one side
    // (64 < 80 and 64 < 66), so they match exactly; 32x24 is exactly half on both sides and 7x5
    // far less, so --fast takes a different path.
    const Case cases[] = {{"40x30", true}, {"33x20", true}, {"32x24", false}, {"7x5", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ASSERT_EQ(run(std::string("resize photo.jpg ") + c.size + " exact.bmp").exitCode, 0);
        ASSERT_EQ(run(std::string("resize photo.jpg ") + c.size + " fast.bmp --fast").exitCode, 0);
        const ByteBuffer exact = readBytes(path("exact.bmp"));
        const ByteBuffer fast = readBytes(path("fast.bmp"));
        // Equal lengths for the same width and height show that the fast path keeps the asked
        // size.
        EXPECT_EQ(fast.size(), exact.size());
        EXPECT_EQ(fast == exact, c.sameAsExact);
    }
}

// A 40 x 20 picture: black for x < 10, red for x < 20, blue after. Fitted into 10 x 10, cover's
// centred window shows red then blue, its west window starts black; contain pads above and below.
Bitmap stripes() {
    // Cover into 10 x 10 halves the picture to 20 x 10; the centred window covers source x 10 to
    // 30 (red, then blue), west covers 0 to 20 and east 20 to 40, which is all blue.
    Bitmap picture = testing::filledBitmap(40, 20, 0);
    for (std::int32_t y = 0; y < 20; ++y) {
        for (std::int32_t x = 0; x < 40; ++x) {
            picture.row(y)[x] = x < 10 ? makePixel(0, 0, 0) : x < 20 ? makePixel(255, 0, 0) : makePixel(0, 0, 255);
        }
    }
    return picture;
}

// --fit, --gravity and --background give the window's geometry, and the bytes of the core calls
// the window makes for its cover and contain results.
TEST_F(CliTest, FitModesMakeTheWindowsResults) {
    writeBytes(path("stripes.png"), encodePng(stripes()));
    const Pixel black = makePixel(0, 0, 0);
    const Pixel red = makePixel(255, 0, 0);
    const Pixel blue = makePixel(0, 0, 255);
    const Pixel white = makePixel(255, 255, 255);
    const Pixel green = makePixel(0, 255, 0);
    struct Probe {
        std::int32_t x;
        std::int32_t y;
        Pixel expected;
    };
    struct Case {
        const char* options;
        const char* size;  // a single side is a square
        FitRequest request;
        std::int32_t width;
        std::int32_t height;
        std::vector<Probe> probes;
    };
    // The cover request is built the way the window builds it; the white background is given but a
    // cover result has no padding to show it.
    const auto cover = [](Gravity g) { return FitRequest{FitMode::Cover, cropViewFor(g), g, 0xFFFFFF}; };
    const auto contain = [](Gravity g, ColorRef background) { return FitRequest{FitMode::Contain, {}, g, background}; };
    // Contain into 10 x 10 scales by a quarter to 10 x 5 and pads rows above and below; cover into
    // 40 x 5 keeps the scale at 1 and crops 5 of the 20 rows, so the full width from black to blue
    // stays in view.
    const Case cases[] = {
        {"--fit cover", "10", cover(Gravity::Centre), 10, 10, {{0, 5, red}, {9, 5, blue}}},
        {"--fit cover --gravity center", "10x10", cover(Gravity::Centre), 10, 10, {{0, 5, red}, {9, 5, blue}}},
        {"--fit cover --gravity west", "10x10", cover(Gravity::West), 10, 10, {{0, 5, black}, {9, 5, red}}},
        {"--fit cover --gravity east", "10x10", cover(Gravity::East), 10, 10, {{0, 5, blue}, {9, 5, blue}}},
        {"--fit cover", "40x5", cover(Gravity::Centre), 40, 5, {{0, 2, black}, {39, 2, blue}}},
        {"--fit contain", "10", contain(Gravity::Centre, 0xFFFFFF), 10, 10, {{5, 0, white}, {0, 5, black}, {9, 5, blue}, {5, 9, white}}},
        {"--fit contain --gravity north", "10x10", contain(Gravity::North, 0xFFFFFF), 10, 10, {{0, 0, black}, {5, 9, white}}},
        {"--fit contain --gravity south --background black", "10x10", contain(Gravity::South, 0x000000), 10, 10,
         {{5, 0, black}, {9, 9, blue}}},
        {"--fit contain --background '#00FF00'", "10x10", contain(Gravity::Centre, 0x00FF00), 10, 10, {{5, 0, green}, {5, 9, green}}},
        {"--fit contain --background white", "20x40", contain(Gravity::Centre, 0xFFFFFF), 20, 40, {{10, 0, white}, {0, 20, black}}},
    };
    // The expected bytes come from the same core steps the window uses, decoding and then
    // flattening onto white, so the CLI is checked against the window's own result.
    std::optional<DecodedImage> picture = decodeImageFile(path("stripes.png"));
    ASSERT_TRUE(picture);
    Bitmap onWhite;
    ASSERT_TRUE(pictureOnWhite(onWhite, *picture));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.options) + " " + c.size);
        const CliRun result = run(std::string("resize stripes.png ") + c.size + " fit.bmp " + c.options);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const ByteBuffer bytes = readBytes(path("fit.bmp"));
        EXPECT_EQ(bytes, fitToBmp(onWhite, c.width, c.height, c.request));
        const std::optional<Bitmap> bitmap = bitmapFromBmp(bytes);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->width, c.width);
        EXPECT_EQ(bitmap->height, c.height);
        for (const Probe& probe : c.probes) {
            EXPECT_EQ(bitmap->at(probe.x, probe.y), probe.expected) << probe.x << "," << probe.y;
        }
        // A batch makes the same file.
        ASSERT_EQ(run(std::string("batch ") + c.size + " stripes.png --out batch --format bmp --force " + c.options).exitCode, 0);
        EXPECT_EQ(readBytes(path("batch/stripes.bmp")), bytes);
    }
    // A JPEG source is decoded whole for a fit, as the window decodes it, not streamed.
    ASSERT_EQ(run("resize photo.jpg 20x20 fit.bmp --fit cover").exitCode, 0);
    picture = decodeImageFile(path("photo.jpg"));
    ASSERT_TRUE(picture);
    ASSERT_TRUE(pictureOnWhite(onWhite, *picture));
    EXPECT_EQ(readBytes(path("fit.bmp")), fitToBmp(onWhite, 20, 20, cover(Gravity::Centre)));
}

// A cap is met at the highest quality that fits, never above --quality; a cap that cannot be met
// writes nothing, and in a batch fails that file only.
TEST_F(CliTest, MaxKbFitsTheCapOrWritesNothing) {
    // Invoked at once so the BMP is read in one expression; EXPECT rather than ASSERT is used
    // because ASSERT cannot appear in a lambda that returns a value.
    const ByteBuffer bmp = [&] {
        EXPECT_EQ(run("resize photo.jpg 300x200 plain.bmp").exitCode, 0);
        return readBytes(path("plain.bmp"));
    }();
    // The 300 x 200 resize is what the CLI encodes under a cap, so the expected JPEGs can be
    // computed from it directly.
    const std::optional<Bitmap> result = bitmapFromBmp(bmp);
    ASSERT_TRUE(result);
    struct Case {
        const char* options;
        std::uint64_t capBytes;
        int quality;  // the top of the search
    };
    // quality is the top of the search: 92 by default, or whatever --quality gives; the 500 KB cap
    // is met at that top without any search.
    const Case cases[] = {
        {"--max-kb 6", 6 * 1024, 92},
        {"--max-kb 3", 3 * 1024, 92},
        {"--max-kb 500", 500 * 1024, 92},  // fits at 92: the file is the uncapped one
        {"--max-kb 6 --quality 40", 6 * 1024, 40},
        {"--max-kb 6 --dpi 300", 6 * 1024, 92},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const CliRun run1 = run(std::string("resize photo.jpg 300x200 capped.jpg ") + c.options);
        ASSERT_EQ(run1.exitCode, 0) << run1.err;
        const ByteBuffer capped = readBytes(path("capped.jpg"));
        EXPECT_LE(capped.size(), c.capBytes);
        EncodeOptions options;
        options.jpegQuality = c.quality;
        // Mirrors --dpi because the density bytes are part of the encoded file, so leaving them
        // out would change the expected bytes.
        options.dotsPerInch = std::string(c.options).find("--dpi") != std::string::npos ? 300 : 0;
        const std::optional<CappedJpeg> expected = encodeJpegWithin(*result, c.capBytes, options);
        ASSERT_TRUE(expected);
        EXPECT_LE(expected->quality, c.quality);
        EXPECT_EQ(capped, expected->bytes);
        // When the search went below the top, the next quality up must go over the cap, or the
        // result would not be the highest that fits.
        if (expected->quality < c.quality) {
            options.jpegQuality = expected->quality + 1;
            EXPECT_GT(encodeJpeg(*result, options).size(), c.capBytes) << "a higher quality fits too";
        }
    }
    ASSERT_EQ(run("resize photo.jpg 300x200 uncapped.jpg").exitCode, 0);
    ASSERT_EQ(run("resize photo.jpg 300x200 capped.jpg --max-kb 500").exitCode, 0);
    // A cap that the default already meets leaves the file byte-identical to an uncapped run.
    EXPECT_EQ(readBytes(path("capped.jpg")), readBytes(path("uncapped.jpg")));

    // In a batch every output is a JPEG; the one that cannot fit fails alone.
    const CliRun batch = run("batch 300x200 photo.jpg small.png --out capped --max-kb 6");
    EXPECT_EQ(batch.exitCode, 0) << batch.err;
    // A cap makes every batch output a JPEG, so small.png is written as small.jpg.
    EXPECT_EQ(filesUnder(path("capped")), (std::set<std::string>{"photo.jpg", "small.jpg"}));
    for (const char* name : {"capped/photo.jpg", "capped/small.jpg"}) EXPECT_LE(readBytes(path(name)).size(), 6u * 1024);
    writeBytes(path("flat.png"), encodePng(testing::filledBitmap(8, 8, makePixel(40, 80, 120))));
    Bitmap noise = testing::filledBitmap(300, 200, 0);
    // A linear congruential step gives the same noise on every platform without std::mt19937; the
    // shift keeps the upper 24 bits of each state.
    std::uint32_t state = 1;
    for (Pixel& p : noise.pixels) {
        state = state * 1664525u + 1013904223u;
        p = state >> 8;
    }
    writeBytes(path("noise.png"), encodePng(noise));
    // Enlarged to 1500 x 1000, the flat picture still fits 40 KB, but the noise does not at any
    // quality.
    const CliRun mixed = run("batch 1500x1000 flat.png noise.png --out mixed --max-kb 40");
    EXPECT_EQ(mixed.exitCode, 2);
    // Only the file that fits is written; the failing one leaves nothing behind, not even an
    // oversized JPEG.
    EXPECT_EQ(filesUnder(path("mixed")), (std::set<std::string>{"flat.jpg"}));
    EXPECT_LE(readBytes(path("mixed/flat.jpg")).size(), 40u * 1024);
    EXPECT_NE(mixed.err.find("noise.png cannot be made a JPEG of at most 40 KB"), std::string::npos) << mixed.err;
    EXPECT_EQ(std::count(mixed.err.begin(), mixed.err.end(), '\n'), 1) << mixed.err;
}

// Ctrl+C in the middle of a batch: the process ends at once, with no temporary file left and
// every file that is there complete.
TEST_F(CliTest, InterruptedBatchLeavesOnlyCompleteFiles) {
    // A large picture makes each file slow enough to process that, with 60 copies, the batch is
    // certainly still running when the signal arrives.
    Bitmap large = testing::filledBitmap(2400, 2400, makePixel(30, 60, 90));
    const ByteBuffer png = encodePng(large);
    // argv points into these strings, so they must stay alive and unmoved until posix_spawn
    // returns; data() is writable since C++17.
    std::vector<std::string> arguments{TAVREL_CLI_PATH, "batch", "500x400", "--out", path("out"), "--jobs", "2"};
    for (int k = 0; k < 60; ++k) {
        const std::string name = path("large-" + std::to_string(k) + ".png");
        writeBytes(name, png);
        arguments.push_back(name);
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    // posix_spawn requires argv to end with a null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    // Standard error goes to /dev/null so the child's messages about the interruption stay out of
    // the test's output.
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // Spawning directly, not through a shell, makes child the CLI itself, so SIGINT reaches it and
    // waitpid reports its own exit.
    const int spawned = posix_spawn(&child, TAVREL_CLI_PATH, &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    ASSERT_EQ(spawned, 0);
    // Half a second lets the batch start writing before it is interrupted.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(kill(child, SIGINT), 0);
    const auto signalled = std::chrono::steady_clock::now();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Stopped well within a second on an idle machine; the bound leaves room for a busy one.
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(3));
    ASSERT_TRUE(WIFEXITED(status));
    // A normal exit with 128 + SIGINT shows that the CLI catches the signal and exits on its own
    // terms instead of being killed by it.
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
    // The output folder may not exist yet if the signal came early, and filesUnder would throw on
    // a missing folder.
    const std::set<std::string> written = fs::exists(path("out")) ? filesUnder(path("out")) : std::set<std::string>{};
    // Fewer than 60 outputs shows that the batch really was cut short, not that it finished before
    // the signal.
    EXPECT_LT(written.size(), 60u);
    for (const std::string& name : written) {
        SCOPED_TRACE(name);
        // rfind with position 0 is a starts-with test; every name must be a real output name, not
        // a temporary one.
        EXPECT_EQ(name.rfind("large-", 0), 0u);  // no temporary file
        const std::optional<DecodedImage> picture = decodeImageFile(path("out/" + name));
        ASSERT_TRUE(picture);
        // Each file decodes completely and has the asked width, so nothing half-written was left
        // behind.
        EXPECT_EQ(picture->width, 500);
    }
}

}  // namespace
}  // namespace tavrel
