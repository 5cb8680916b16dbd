// tavrel-cli: what the program does to a picture, from a shell. Reports what a picture is,
// renders a decoded picture, makes exactly sized results the way the window does, one file or
// many at once, and parses typed numbers.

#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "forms/conversions.h"
#include "image/bitmap.h"
#include "image/decode.h"
#include "image/draw_picture.h"
#include "image/drawing_surface.h"
#include "image/encode.h"
#include "image/file_io.h"
#include "image/photo_presets.h"
#include "image/probe.h"
#include "image/size_cap.h"
#include "tools/batch.h"
#include "tools/interrupts.h"
#include "tools/picture_job.h"

// The build passes the project's version; a build that does not still compiles and says so.
#ifndef TAVREL_VERSION
#define TAVREL_VERSION "(unknown version)"
#endif

namespace {

using namespace tavrel;
using namespace tavrel::cli;

// Shown as the top of `--help`; the side range written here is not checked against kMaxSide, so
// keep the two in step by hand.
constexpr const char* kDescription =
    "Resizes pictures to exact pixel sizes, exactly as the Tavrel window does.\n"
    "SIZE is WxH (a width and a height), N (a square) or --preset 1|2|3|5, the ID-photo sizes\n"
    "1: 295x413, 2: 413x626, 3: 180x252, 5: 840x1200 (a preset's JPEG or PNG carries its print\n"
    "resolution: 300 dpi, 240 for 5). Sides are 1 to 32627.";
constexpr const char* kFooter =
    "Run 'tavrel-cli COMMAND --help' for a command's options; see also: man tavrel-cli.\n"
    "Exit status: 0 on success, 1 on bad arguments or a picture or file that cannot be read or\n"
    "written, 2 when batch could not make some of its files.";

// Every error path ends here: one prefixed line on standard error and the status 1 that the
// callers return as the exit status.
int fail(const std::string& message) {
    (void)std::fprintf(stderr, "tavrel-cli: %s\n", message.c_str());  // the exit status says it too
    return 1;
}

// Output that cannot be written (a full disk, a closed pipe) is a failure, not a success.
int printOut(const std::string& text) { return std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1; }

// Reads one side: decimal digits only, the whole text used, from 1 to kMaxSide. "12abc" stops
// early and fails the end check, "-3" parses but is below 1, "+5", " 5" and "" are not numbers to
// from_chars, and a value too big for int32 gives result_out_of_range. Each of these gives
// nullopt.
std::optional<std::int32_t> parseSize(std::string_view text) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < 1 || value > kMaxSide) {
        return std::nullopt;
    }
    return value;
}

// A SIZE as parsed: WxH sets both sides, N sets only width, and only a preset sets dotsPerInch (0
// otherwise).
struct Size {
    std::int32_t width = 0;
    std::int32_t height = 0;         // 0: a square, as the slider asks for one
    std::int32_t dotsPerInch = 0;    // a preset's print resolution
};

// Maps a --preset word to its entry by position: "1" is kPhotoPresets[0] and "5" is
// kPhotoPresets[3]. Any other text, "4" or "01" included, is unknown.
std::optional<Size> parsePreset(std::string_view text) {
    // The presets' numbers, in the order of the window's list: 1, 2, 3 and 5 inches.
    constexpr std::string_view kNames[] = {"1", "2", "3", "5"};
    // Ties the word list to the preset table's length, so adding a preset without a word (or the
    // reverse) stops the build.
    static_assert(std::size(kNames) == std::size(kPhotoPresets));
    for (std::size_t k = 0; k < std::size(kNames); ++k) {
        if (text == kNames[k]) return Size{kPhotoPresets[k].width, kPhotoPresets[k].height, kPhotoPresets[k].dotsPerInch};
    }
    return std::nullopt;
}

// Splits at the first x or X. With none the text is a square side, so "300" gives {300, 0}. "300x"
// has an empty height and fails, and "10x20x30" fails because its height text "20x30" does not
// parse to the end.
std::optional<Size> parseSizeArgument(std::string_view text) {
    const std::size_t cross = text.find_first_of("xX");
    if (cross == std::string_view::npos) {
        const auto side = parseSize(text);
        if (!side) return std::nullopt;
        return Size{*side, 0};
    }
    const auto width = parseSize(text.substr(0, cross));
    const auto height = parseSize(text.substr(cross + 1));
    if (!width || !height) return std::nullopt;
    return Size{*width, *height};
}

// The one wording for undecodable input, shared by info and decode, with the failure's name in
// brackets.
std::string decodeError(const std::string& path, DecodeFailure why) {
    return "cannot read a picture from " + path + " (" + decodeFailureName(why) + ")";
}

// What resize and batch share: the size and everything about how the result is made.
struct ResizeOptions {
    // All positional words in order. takeSize removes SIZE from here, so afterwards the list holds
    // only files (and OUT for resize).
    std::vector<std::string> arguments;  // the positional words, SIZE among them unless --preset
    // Empty string fields here mean "not given". settingsOf depends on that to tell an explicit
    // --gravity or --background from the default.
    std::string preset;
    int quality = kJpegQuality;
    std::int32_t dotsPerInch = 0;
    bool fast = false;
    std::string format;
    std::string fit;
    std::string gravity;
    std::string background;
    // The option's range starts at 1, so 0 can only mean the flag was absent.
    std::int64_t maxKilobytes = 0;  // 0: no cap
};

// Registered on both resize and batch, so the two commands accept the same options. The Range
// checks reject bad numbers during CLI11 parsing, before any run function sees them.
void addResizeOptions(CLI::App& command, ResizeOptions& options) {
    command.add_option("--preset", options.preset, "an ID-photo size instead of SIZE: 1, 2, 3 or 5")
        ->type_name("N");
    command.add_option("--quality", options.quality, "JPEG and WebP quality, 1 to 100 (default 92)")
        ->type_name("Q")
        ->check(CLI::Range(1, 100));
    command.add_option("--dpi", options.dotsPerInch, "print resolution written in JPEG, PNG and BMP files (default: a preset's, in JPEG and PNG; else none)")
        ->type_name("N")
        ->check(CLI::Range(1, 65535));
    command.add_flag("--fast", options.fast,
                     "JPEG sources at least twice the size: decode at 1/2, 1/4 or 1/8 first; faster, "
                     "not byte-identical to the program's result; with --fit stretch only");
    command.add_option("--fit", options.fit,
                       "stretch (default: the program's result), cover (crop to fill, keeping the proportions) or "
                       "contain (pad to fit, keeping the proportions); the window's modes, byte for byte")
        ->type_name("MODE");
    command.add_option("--gravity", options.gravity,
                       "where cover's crop or contain's picture sits: centre (default; also center), north, south, "
                       "east or west")
        ->type_name("WHERE");
    command.add_option("--background", options.background,
                       "contain's padding: #RRGGBB, white (default), black, grey or gray")
        ->type_name("COLOUR");
    command.add_option("--max-kb", options.maxKilobytes,
                       "JPEG output only (other formats are refused): the highest quality up to 92 (or --quality) "
                       "whose file is at most N KB (1 KB = 1024 bytes); nothing is written when even quality 10 "
                       "does not fit")
        ->type_name("N")
        ->check(CLI::Range(std::int64_t{1}, kMaxCapKilobytes));
}

// Empty means --fit was not given and falls back to the program's own stretch result.
std::optional<FitMode> parseFit(std::string_view text) {
    if (text.empty() || text == "stretch") return FitMode::Stretch;
    if (text == "cover") return FitMode::Cover;
    if (text == "contain") return FitMode::Contain;
    return std::nullopt;
}

std::optional<Gravity> parseGravity(std::string_view text) {
    if (text.empty() || text == "centre" || text == "center") return Gravity::Centre;
    if (text == "north") return Gravity::North;
    if (text == "south") return Gravity::South;
    if (text == "east") return Gravity::East;
    if (text == "west") return Gravity::West;
    return std::nullopt;
}

// -1 marks a character that is not a hex digit; parseColour refuses the whole colour then.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// #RRGGBB or a name, as the form layer stores colours (0x00BBGGRR).
std::optional<ColorRef> parseColour(std::string_view text) {
    // Empty is the default white. The names are matched exactly, so "White" or "GREY" are refused.
    if (text.empty() || text == "white") return 0xFFFFFF;
    if (text == "black") return 0x000000;
    if (text == "grey" || text == "gray") return 0x808080;
    // Only "#" followed by exactly six characters goes on. "#fff" and "ffffff" are rejected here.
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    ColorRef colour = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        const int high = hexDigit(text[1 + 2 * k]);
        const int low = hexDigit(text[2 + 2 * k]);
        if (high < 0 || low < 0) return std::nullopt;
        // Pair k is shifted left by 8*k bits, so red lands lowest. "#112233" gives 0x11, then
        // 0x2200, then 0x330000, ORed together as 0x332211.
        colour |= static_cast<ColorRef>(high * 16 + low) << (8 * k);
    }
    return colour;
}

// Takes SIZE from the positional words (at `place` when there are enough) unless --preset gave it.
std::optional<Size> takeSize(ResizeOptions& options, std::size_t place, std::string& error) {
    // A preset supplies the size, so no positional word is taken and `place` is not looked at.
    if (!options.preset.empty()) {
        const std::optional<Size> size = parsePreset(options.preset);
        if (!size) error = "unknown preset '" + options.preset + "' (use 1, 2, 3 or 5)";
        return size;
    }
    if (options.arguments.size() <= place) {
        error = "SIZE is missing";
        return std::nullopt;
    }
    // Copied, not referenced, because the erase on the next line would leave a reference to the
    // removed word dangling.
    const std::string text = options.arguments[place];
    // Removing SIZE lets callers index the rest directly. For resize, FILE SIZE OUT becomes FILE
    // at 0 and OUT at 1.
    options.arguments.erase(options.arguments.begin() + static_cast<std::ptrdiff_t>(place));
    const std::optional<Size> size = parseSizeArgument(text);
    if (!size) error = "bad size '" + text + "' (use WxH or N, each 1 to " + std::to_string(kMaxSide) + ")";
    return size;
}

// The settings the options ask for; nullopt, with a one-line reason, when they do not go together.
// `format` is the output's format when every output has one.
std::optional<ResizeSettings> settingsOf(const ResizeOptions& options, const Size& size,
                                         std::optional<OutputFormat> format, std::string& error) {
    ResizeSettings settings;
    settings.width = size.width;
    settings.height = size.height;
    settings.encode.jpegQuality = options.quality;
    settings.encode.dotsPerInch = options.dotsPerInch;
    settings.presetDotsPerInch = size.dotsPerInch;
    settings.fast = options.fast;
    const std::optional<FitMode> fit = parseFit(options.fit);
    const std::optional<Gravity> gravity = parseGravity(options.gravity);
    const std::optional<ColorRef> background = parseColour(options.background);
    // All three words are parsed first, then only the first problem in this fixed order is
    // reported. `error` must come in empty, because the test below treats any text in it as a
    // failure.
    if (!fit) {
        error = "unknown fit '" + options.fit + "' (use stretch, cover or contain)";
    } else if (!gravity) {
        error = "unknown gravity '" + options.gravity + "' (use centre, north, south, east or west)";
    } else if (!background) {
        error = "unknown colour '" + options.background + "' (use #RRGGBB, white, black or grey)";
    } else if (!options.gravity.empty() && *fit == FitMode::Stretch) {
        error = "--gravity needs --fit cover or contain";
    } else if (!options.background.empty() && *fit != FitMode::Contain) {
        error = "--background needs --fit contain";
    } else if (options.fast && *fit != FitMode::Stretch) {
        error = "--fast works with --fit stretch only";
    } else if (options.maxKilobytes > 0 && format && *format != OutputFormat::Jpeg) {
        error = std::string("--max-kb needs JPEG output, not ") + outputExtension(*format);
    }
    if (!error.empty()) return std::nullopt;
    settings.fit = *fit;
    settings.gravity = *gravity;
    settings.background = *background;
    // The cast comes before the multiply, so the product is computed in 64-bit unsigned
    // arithmetic.
    settings.maxBytes = static_cast<std::uint64_t>(options.maxKilobytes) * kBytesPerKilobyte;
    return settings;
}

// Standard input must be read whole before probing, because it cannot be reopened by name. A named
// file is probed from its path instead.
int runInfo(const std::string& path, bool json) {
    DecodeFailure why = DecodeFailure::None;
    std::optional<PictureFacts> facts;
    // Only the exact word "-" means standard input; any other text is a path.
    if (path == "-") {
        std::string error;
        const std::optional<PictureFile> file = readInput(path, error);
        if (!file) return fail(error);
        facts = probePicture(file->bytes, &why);
    } else {
        facts = probePictureFile(path, &why);
    }
    if (!facts) return fail(decodeError(path, why));
    // Both output lines fit easily: a kind name and at most five ints.
    char line[256];
    if (json) {
        (void)std::snprintf(line, sizeof line,
                            "{\"kind\": \"%s\", \"width\": %d, \"height\": %d, \"frames\": %d, \"dpi\": %d, "
                            "\"orientation\": %d}\n",
                            imageKindName(facts->kind), facts->width, facts->height, facts->frames, facts->dotsPerInch,
                            facts->orientation);
    } else {
        (void)std::snprintf(line, sizeof line, "%s %d %d\n", imageKindName(facts->kind), facts->width, facts->height);
    }
    // A write failure still needs its own message; printOut only reports the failure as 1.
    return printOut(line) == 0 ? 0 : fail("cannot write to standard output");
}

// Decodes at the picture's own size onto a canvas that starts white, so transparent areas stay
// white in the PNG. Unlike resize, a path of "-" is not read from standard input here.
int runDecode(const std::string& path, const std::string& outPath) {
    DecodeFailure why = DecodeFailure::None;
    const std::optional<DecodedImage> picture = decodeImageFile(path, &why);
    if (!picture) return fail(decodeError(path, why));
    Bitmap canvas;
    if (!allocateBitmap(canvas, picture->width, picture->height, pixelFromColorRef(0xFFFFFF))) {
        return fail("not enough memory to draw " + path);
    }
    // As the preview draws it: averaging, transparency over white, 1-bit pictures black on white.
    if (!drawPicture(canvas, *picture, 0, 0, -1, -1, StretchMode::Halftone, 0xFFFFFF)) {
        return fail("cannot draw " + path);
    }
    const ByteBuffer png = encodePng(canvas);
    if (png.empty()) return fail("cannot encode " + path + " as PNG");
    std::string reason;
    if (writeFileAtomically(outPath, png, {true, nullptr, &reason}) != WriteOutcome::Written) {
        return fail("cannot write " + outPath + ": " + reason);
    }
    return 0;
}

// Compares device and inode, so a hard link or another spelling of the same path is caught. If
// either stat fails, for example because OUT does not exist yet, the files count as different.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// Order matters here: the count check, then takeSize, then the format choice, then the same-file
// check, then the settings. The work runs only after every check has passed.
int runResize(ResizeOptions& options) {
    std::string error;
    // Three words without --preset (FILE SIZE OUT), two with it (FILE OUT).
    if (options.arguments.size() != (options.preset.empty() ? 3u : 2u)) {
        return fail(options.preset.empty() ? "resize takes FILE SIZE OUT" : "resize takes FILE OUT with --preset");
    }
    const std::optional<Size> size = takeSize(options, 1, error);
    if (!size) return fail(error);
    const std::string& path = options.arguments[0];
    const std::string& outPath = options.arguments[1];
    // Without --format the name decides, and a name of no format we know gets the result's own BMP bytes.
    std::optional<OutputFormat> format = outputFormatForWord(options.format);
    // An explicit --format word is used even when OUT's extension names another format.
    if (!options.format.empty() && !format) return fail("unknown format '" + options.format + "' (use jpg, png, bmp or webp)");
    if (outPath == "-" && !format) return fail("writing to standard output needs --format");
    // The BMP fallback applies only when OUT has no known extension. For example "out.jpeg" gives
    // JPEG and "out.tif" gives BMP.
    if (!format) format = outputFormatForName(outPath).value_or(OutputFormat::Bmp);
    // Refused before any work, because the atomic write would otherwise replace the picture still
    // being read.
    if (outPath != "-" && path != "-" && sameFile(path, outPath)) return fail(outPath + " is the input itself");

    // The format is known by now, so --max-kb with a non-JPEG OUT is refused here.
    const std::optional<ResizeSettings> checked = settingsOf(options, *size, format, error);
    if (!checked) return fail(error);
    const ResizeSettings& settings = *checked;
    PendingWrites files;
    int status = 0;
    // On a thread of its own, so Ctrl+C stops it at once and removes a half-written result.
    runInterruptibly(1, [&](int) {
        // The lambda captures by reference and reports its outcome through `status` and `error`.
        // Those are the only way the result leaves the thread.
        const std::optional<PictureFile> file = readInput(path, error);
        if (!file) {
            status = fail(error);
            return;
        }
        // The name only labels error messages, so standard input gets a readable name instead of
        // "-".
        const ByteBuffer result = makeResult(*file, path == "-" ? "standard input" : path, settings, *format, error);
        if (result.empty()) {
            status = fail(error);
            return;
        }
        if (outPath == "-") {
            // A short write or a failed flush, for example to a closed pipe, makes the exit status
            // 1.
            const bool written = std::fwrite(result.data(), 1, result.size(), stdout) == result.size() && std::fflush(stdout) == 0;
            if (!written) status = fail("cannot write to standard output");
            return;
        }
        std::string reason;
        // Passing `files` registers the write, so an interrupted run can remove the half-written
        // result.
        if (writeFileAtomically(outPath, result, {true, &files, &reason}) != WriteOutcome::Written) {
            status = fail("cannot write " + outPath + ": " + reason);
        }
    }, files);
    return status;
}

// In batch, SIZE comes first (place 0) and every remaining word is an input file.
int runBatchCommand(ResizeOptions& options, const std::string& outFolder, int jobs, bool force) {
    std::string error;
    // takeSize must run before the emptiness check below, so that a lone SIZE counts as having no
    // FILE.
    const std::optional<Size> size = takeSize(options, 0, error);
    if (!size) return fail(error);
    if (options.arguments.empty()) return fail("batch needs at least one FILE");
    BatchRequest request;
    if (!options.format.empty()) {
        request.format = outputFormatForWord(options.format);
        if (!request.format) return fail("unknown format '" + options.format + "' (use jpg, png, bmp or webp)");
    } else if (options.maxKilobytes > 0) {
        request.format = OutputFormat::Jpeg;  // a cap is a JPEG's, whatever the inputs are
    }
    // A request.format of nullopt tells batch to choose each output's format from its input's
    // kind.
    const std::optional<ResizeSettings> settings = settingsOf(options, *size, request.format, error);
    if (!settings) return fail(error);
    request.settings = *settings;
    request.inputs = options.arguments;
    request.outFolder = outFolder;
    request.jobs = jobs;
    request.force = force;
    // runBatch's status becomes the exit status; the footer documents 2 for partial failure.
    return runBatch(request);
}

// Builds the CLI11 tree, checks the command word itself, parses, then dispatches to exactly one
// run function. require_subcommand(1) guarantees one command was chosen.
int run(int argc, char** argv) {
    CLI::App app{kDescription, "tavrel-cli"};
    app.footer(kFooter);
    app.set_version_flag("--version", "tavrel-cli " TAVREL_VERSION);
    app.require_subcommand(1);

    std::string infoPath;
    bool infoJson = false;
    CLI::App* info = app.add_subcommand("info", "info FILE [--json]: the picture's kind, width and height, e.g. \"Png 463 684\"; read from its headers only");
    info->add_option("FILE", infoPath, "the picture (- reads standard input)")->required();
    info->add_flag("--json", infoJson, "kind, width, height (upright), frames, dpi and orientation as JSON");

    std::string decodePath;
    std::string decodeOut;
    CLI::App* decode = app.add_subcommand("decode", "decode FILE OUT.png: the picture as the preview draws it at its own size on white");
    decode->add_option("FILE", decodePath, "the picture")->required();
    decode->add_option("OUT", decodeOut, "the PNG file to write")->required();

    ResizeOptions resizeOptions;
    CLI::App* resize = app.add_subcommand(
        "resize", "resize FILE SIZE OUT: a result exactly as the program makes it. FILE - reads standard input, "
                  "OUT - writes standard output");
    resize->add_option("FILE SIZE OUT", resizeOptions.arguments, "(SIZE left out with --preset)")->required()->type_name("");
    addResizeOptions(*resize, resizeOptions);
    resize->add_option("--format", resizeOptions.format,
                       "jpg, png, bmp or webp; needed when OUT is -. Otherwise OUT's extension decides "
                       "(.jpg/.jpeg/.jpe/.jfif, .png, .bmp, .webp; any other gives BMP)")
        ->type_name("FORMAT");

    ResizeOptions batchOptions;
    std::string outFolder;
    // hardware_concurrency may return 0 when it cannot tell, so the default is never below 1.
    int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    bool force = false;
    CLI::App* batch = app.add_subcommand(
        "batch", "batch SIZE FILE... --out DIR: every FILE resized alike into DIR/<stem>.<ext>; a stem met before gets -2, -3, ...");
    batch->add_option("SIZE FILE...", batchOptions.arguments, "(SIZE left out with --preset)")->required()->type_name("");
    batch->add_option("--out", outFolder, "the folder to write to, made when missing")->type_name("DIR")->required();
    addResizeOptions(*batch, batchOptions);
    batch->add_option("--format", batchOptions.format,
                      "jpg, png, bmp or webp (default: the input's own kind when it is one of these, else jpg; "
                      "jpg for all with --max-kb)")
        ->type_name("FORMAT");
    batch->add_option("--jobs", jobs, "pictures in work at once (default: the number of cores)")
        ->type_name("N")
        ->check(CLI::Range(1, 256));
    batch->add_flag("--force", force, "replace existing files (otherwise they count as failed)");

    CLI::App* number = app.add_subcommand("number", "number TEXT: the number a typed TEXT stands for, as the size boxes read it");
    // Leaves every word after "number" unparsed for remaining() below, so a negative TEXT like
    // "-5" is not read as an option.
    number->prefix_command();  // TEXT is taken as it is, even when it starts with a dash

    // With no words at all the help goes to standard error and the status is 1, unlike an
    // asked-for --help.
    if (argc <= 1) {
        (void)std::fputs(app.help().c_str(), stderr);
        return 1;
    }
    // Looks only at the first word, before CLI11 parses, so a mistyped command gets this message
    // listing the commands.
    const auto commands = app.get_subcommands([&](const CLI::App* command) { return command->get_name() == argv[1]; });
    // Words starting with a dash (--help, --version) pass through to CLI11.
    if (argv[1][0] != '-' && commands.empty()) {
        return fail(std::string("unknown command '") + argv[1] + "' (use info, decode, resize, batch or number)");
    }
    // The catch clauses are ordered on purpose: CallForHelp and CallForVersion derive from
    // CLI::ParseError, so they must be caught before it, or a help request would be reported as an
    // error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // get_subcommands() here yields the selected subcommands, so `asked` ends up as the
        // command whose --help was given, or the whole app when there is none.
        const CLI::App* asked = &app;
        for (const CLI::App* command : app.get_subcommands()) asked = command;
        return printOut(asked->help());
    } catch (const CLI::CallForVersion&) {
        return printOut("tavrel-cli " TAVREL_VERSION "\n");
    } catch (const CLI::ParseError& error) {
        return fail(error.what());
    }

    if (info->parsed()) return runInfo(infoPath, infoJson);
    if (decode->parsed()) return runDecode(decodePath, decodeOut);
    if (resize->parsed()) return runResize(resizeOptions);
    if (batch->parsed()) return runBatchCommand(batchOptions, outFolder, jobs, force);
    if (number->parsed()) {
        // Exactly one word is allowed, so "1 000" must be quoted to reach textToNumber as one
        // TEXT.
        const std::vector<std::string> text = number->remaining();
        if (text.size() != 1) return fail("number takes one TEXT");
        return printOut([&] {
            // %.17g prints enough significant digits to round-trip a double, so the printed value
            // is the number exactly as read.
            char line[64];
            (void)std::snprintf(line, sizeof line, "%.17g\n", tavrel::forms::textToNumber(text[0]));
            return std::string(line);
        }()) == 0 ? 0 : 1;
    }
    return fail("no command given");
}

}  // namespace

// Any std::exception that escapes run, a failed allocation for one, becomes a one-line message and
// status 1 instead of an abort.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        return fail(std::string("stopped: ") + error.what());
    }
}
