/*
 * Resizes many pictures into one folder on several threads. Before any work it refuses standard
 * input, the same file given twice (by path or by device and inode), an output folder that cannot
 * be made and an output that would land on an input. Each input's format and output name are fixed
 * in input order. Threads then claim inputs through a shared atomic index; each one reads,
 * resizes, encodes and writes its picture, and reports failures and progress through one
 * mutex-guarded Reporter while runInterruptibly watches for stop signals and ticks the progress
 * line.
 */
#include "tools/batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "image/decode.h"
#include "image/file_io.h"
#include "tools/interrupts.h"

namespace tavrel::cli {

namespace {

// Device and inode together name a file whatever path reaches it, so a hard link, a symbolic link
// or "./a" against "a" compare equal; the defaulted ordering lets it key a std::map.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

// stat follows symbolic links, so a link and its target share one identity; nullopt when the path
// cannot be stat-ed, and then only the exact string catches a repeat.
std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

// The kind from a file's first bytes; Unknown when they cannot be read (the file fails later).
ImageKind kindOfFile(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO with no writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return ImageKind::Unknown;
    std::uint8_t lead[8] = {};
    const ssize_t got = ::read(fd, lead, sizeof lead);
    ::close(fd);
    // A file shorter than eight bytes gives Unknown, which outputFormatForKind turns into JPEG.
    return got == static_cast<ssize_t>(sizeof lead) ? detectImageKind(lead) : ImageKind::Unknown;
}

// "dir/photo.tar.gz" gives "photo.tar", ".hidden" stays ".hidden" because a leading dot is kept,
// and "dir/" gives "picture".
std::string stemOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name.empty() ? std::string("picture") : name;
}

// Makes the folder and its missing parents; "" or the reason it cannot be made.
std::string makeFolder(const std::string& folder) {
    // Calls mkdir on each prefix that ends before a '/' and then on the whole path, starting at 1
    // so a leading '/' never yields mkdir(""); "a/b/c" makes "a", "a/b", "a/b/c". An empty folder
    // skips the loop and fails at the stat.
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return std::strerror(errno);
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return std::strerror(errno);
    // mkdir also reports EEXIST for a plain file of that name, which this catches.
    if (!S_ISDIR(info.st_mode)) return "not a folder";
    return {};
}

// Messages and the progress line share standard error; this keeps them from cutting each other.
class Reporter {
public:
    Reporter(std::size_t total, bool progress) : total_(total), progress_(progress), start_(Clock::now()) {}

    // On a terminal, "\r\033[K" returns to the line start and clears it, so the message replaces
    // the progress line, which is then redrawn under it.
    void failed(const std::string& message) {
        const std::lock_guard<std::mutex> lock(mutex_);
        (void)std::fprintf(stderr, "%stavrel-cli: %s\n", progress_ ? "\r\033[K" : "", message.c_str());
        if (progress_) drawLine();
    }
    void started(const std::string& name) {
        const std::lock_guard<std::mutex> lock(mutex_);
        current_ = name;
    }
    // No lock: done_ is atomic, and the new count appears at the next draw.
    void finished() { done_.fetch_add(1); }
    void tick() {
        if (!progress_) return;
        const std::lock_guard<std::mutex> lock(mutex_);
        drawLine();
    }
    void end() {
        if (!progress_) return;
        const std::lock_guard<std::mutex> lock(mutex_);
        current_.clear();
        drawLine();
        (void)std::fputc('\n', stderr);
    }

private:
    using Clock = std::chrono::steady_clock;

    // Callers hold mutex_. With 30 files done after 12.0 s it shows "30/120  2.5 files/s  <name>".
    void drawLine() {
        const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
        const std::size_t done = done_.load();
        (void)std::fprintf(stderr, "\r\033[K%zu/%zu  %.1f files/s  %s", done, total_, seconds > 0 ? static_cast<double>(done) / seconds : 0.0,
                           current_.c_str());
        (void)std::fflush(stderr);
    }

    std::mutex mutex_;
    std::size_t total_;
    bool progress_;
    Clock::time_point start_;
    std::atomic<std::size_t> done_{0};
    // The most recently started input on any thread, guarded by mutex_.
    std::string current_;
};

}  // namespace

// Collisions are checked on bare names, case-sensitively, and only among planned names, not
// existing files: three inputs named x.png written as JPEG give x.jpg, x-2.jpg, x-3.jpg, and a
// later x-2.png then gets x-2-2.jpg. `formats` must hold an entry for each input.
std::vector<std::string> plannedOutputs(const std::vector<std::string>& inputs,
                                        const std::vector<OutputFormat>& formats, const std::string& folder) {
    std::set<std::string> taken;
    std::vector<std::string> outputs;
    outputs.reserve(inputs.size());
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        const std::string stem = stemOf(inputs[k]);
        const std::string extension = std::string(".") + outputExtension(formats[k]);
        std::string name = stem + extension;
        for (int n = 2; taken.contains(name); ++n) name = stem + "-" + std::to_string(n) + extension;
        taken.insert(name);
        // An empty folder leaves the bare name, relative to the working folder.
        outputs.push_back((folder.empty() || folder.back() == '/' ? folder : folder + "/") + name);
    }
    return outputs;
}

int runBatch(const BatchRequest& request) {
    const auto refuse = [](const std::string& message) {
        (void)std::fprintf(stderr, "tavrel-cli: %s\n", message.c_str());
        return 1;
    };
    std::map<FileIdentity, std::string> seen;
    std::set<std::string> seenPaths;
    for (const std::string& input : request.inputs) {
        if (input == "-") return refuse("batch reads files only, not standard input");
        const std::optional<FileIdentity> identity = identityOf(input);
        // An input that cannot be stat-ed records no identity, so it fails only later when read.
        if (!seenPaths.insert(input).second || (identity && seen.contains(*identity))) {
            return refuse(input + " is given twice");
        }
        if (identity) seen.emplace(*identity, input);
    }
    if (const std::string why = makeFolder(request.outFolder); !why.empty()) {
        return refuse("cannot make the output folder " + request.outFolder + ": " + why);
    }
    std::vector<OutputFormat> formats;
    formats.reserve(request.inputs.size());
    for (const std::string& input : request.inputs) {
        // Kinds are read here, before any thread starts, so every name is fixed before anything is
        // written.
        formats.push_back(request.format ? *request.format : outputFormatForKind(kindOfFile(input)));
    }
    const std::vector<std::string> outputs = plannedOutputs(request.inputs, formats, request.outFolder);
    // An output that exists and is an input, directly or through a link, would be overwritten even
    // with --force; outputs not yet made have no identity and pass.
    for (const std::string& output : outputs) {
        const std::optional<FileIdentity> identity = identityOf(output);
        if (identity && seen.contains(*identity)) return refuse(output + " would replace the input " + seen.at(*identity));
    }

    PendingWrites files;
    Reporter reporter(request.inputs.size(), ::isatty(STDERR_FILENO) == 1);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> anyFailed{false};
    const auto work = [&](int) {
        // fetch_add hands out each index once, so no input is done twice and each thread stops
        // once the index passes the end.
        for (std::size_t k = next.fetch_add(1); k < request.inputs.size(); k = next.fetch_add(1)) {
            const std::string& input = request.inputs[k];
            const std::string& output = outputs[k];
            reporter.started(input);
            std::string error;
            struct stat existing {};
            // lstat counts a dangling link as existing and skips decoding early; the write checks
            // again, since the file may appear meanwhile.
            if (!request.force && ::lstat(output.c_str(), &existing) == 0) {
                error = output + " exists (--force replaces it)";
            } else if (const std::optional<PictureFile> file = readInput(input, error)) {
                const ByteBuffer bytes = makeResult(*file, input, request.settings, formats[k], error);
                if (!bytes.empty()) {
                    std::string reason;
                    switch (writeFileAtomically(output, bytes, {request.force, &files, &reason})) {
                        case WriteOutcome::Written: break;
                        case WriteOutcome::Exists: error = output + " exists (--force replaces it)"; break;
                        case WriteOutcome::Failed: error = "cannot write " + output + ": " + reason; break;
                        // The run is being stopped: the thread leaves without reporting and the
                        // process ends in runInterruptibly.
                        case WriteOutcome::Stopped: return;
                    }
                }
            }
            if (!error.empty()) {
                anyFailed = true;
                reporter.failed(error);
            }
            reporter.finished();
        }
    };
    // The job count is clamped between 1 and the number of inputs: 8 jobs for 3 inputs give 3
    // threads, 0 jobs gives 1, and no inputs give 0 threads.
    const int threads = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(1, request.jobs)),
                                                               request.inputs.size()));
    runInterruptibly(threads, work, files, [&reporter] { reporter.tick(); });
    reporter.end();
    return anyFailed ? 2 : 0;
}

}  // namespace tavrel::cli
