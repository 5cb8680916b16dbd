#include "image/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel {
namespace {

// Closes a descriptor on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    // Closes now and tells whether the close went through; a late write error shows up here.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

// The only way to read the umask sets it, so it is read once and put straight back: threads that
// write files at the same time never see it changed.
mode_t currentUmask() {
    static const mode_t mask = [] {
        const mode_t read = ::umask(0);
        ::umask(read);
        return read;
    }();
    return mask;
}

// Puts `from` in place of `to`; 0 or the reason it failed. Without `replace` an existing `to` is
// left alone (EEXIST).
int moveInto(const std::string& from, const std::string& to, bool replace) {
    if (replace) return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without the no-replace rename still refuse a link over an existing name.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

// Flushes the folder's entry for a renamed file; the file itself is already in place, so a
// folder that cannot be opened or flushed changes nothing about the outcome.
void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::optional<FileContents> readWholeFile(const std::string& path, ReadRefusal* why) {
    const auto refuse = [why](ReadRefusal reason) -> std::optional<FileContents> {
        if (why) *why = reason;
        return std::nullopt;
    };
    if (path.empty()) return refuse(ReadRefusal::Unreadable);
    // Non-blocking, so a named pipe under a picture's name cannot hang the program.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) return refuse(ReadRefusal::Unreadable);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return refuse(ReadRefusal::Unreadable);
    if (info.st_size >= kMaxReadableFileBytes) return refuse(ReadRefusal::TooLarge);

    FileContents contents;
    // A big file would otherwise fault in 4 KiB at a time.
    if (!resizePixelBlock(contents.bytes, static_cast<std::size_t>(info.st_size))) return refuse(ReadRefusal::TooLarge);
    std::size_t got = 0;
    while (got < contents.bytes.size()) {
        const ssize_t read = ::read(file.get(), contents.bytes.data() + got, contents.bytes.size() - got);
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) break;  // an error, or the file shrank meanwhile: keep what arrived
        got += static_cast<std::size_t>(read);
    }
    contents.complete = got == contents.bytes.size();
    contents.bytes.resize(got);
    if (why) *why = ReadRefusal::None;
    return contents;
}

ByteBuffer readFile(const std::string& path) {
    std::optional<FileContents> contents = readWholeFile(path);
    return contents ? std::move(contents->bytes) : ByteBuffer{};
}

PendingWrites::PendingWrites() { (void)currentUmask(); }

void PendingWrites::abandonAll() {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    for (const std::string& temporary : temporaries_) ::unlink(temporary.c_str());
    temporaries_.clear();
}

bool writeFile(const std::string& path, std::initializer_list<std::span<const std::uint8_t>> buffers,
               int* errorNumber) {
    WriteOptions options;
    options.errorNumber = errorNumber;
    const auto produce = [buffers](const WriteBytes& write) {
        for (std::span<const std::uint8_t> buffer : buffers) {
            if (!write(buffer)) return false;
        }
        return true;
    };
    return writeFileAtomically(path, produce, options) == WriteOutcome::Written;
}

bool writeFileWith(const std::string& path, const std::function<bool(const WriteBytes&)>& produce) {
    return writeFileAtomically(path, produce, {}) == WriteOutcome::Written;
}

WriteOutcome writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes, const WriteOptions& options) {
    return writeFileAtomically(path, [bytes](const WriteBytes& write) { return write(bytes); }, options);
}

WriteOutcome writeFileAtomically(const std::string& path, const std::function<bool(const WriteBytes&)>& produce,
                                 const WriteOptions& options) {
    const auto failed = [&](int error) {
        if (options.reason) *options.reason = std::strerror(error != 0 ? error : EIO);
        if (options.errorNumber) *options.errorNumber = error != 0 ? error : EIO;
        return WriteOutcome::Failed;
    };
    if (options.errorNumber) *options.errorNumber = 0;
    if (path.empty()) return failed(ENOENT);

    // A link is written through, as opening it would: the file it names is replaced, not the link.
    std::string target = path;
    struct stat existing {};
    bool exists = false;
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!options.replace) return WriteOutcome::Exists;
        if (S_ISLNK(existing.st_mode)) {
            char* resolved = ::realpath(path.c_str(), nullptr);
            if (!resolved) return failed(errno);
            target = resolved;
            std::free(resolved);
            if (::stat(target.c_str(), &existing) != 0) return failed(errno);
        }
        exists = true;
        // Renaming over a folder, a device or a pipe would not write a file; a read-only file
        // stays as it is.
        if (S_ISDIR(existing.st_mode)) return failed(EISDIR);
        if (!S_ISREG(existing.st_mode)) return failed(EINVAL);
        if (::access(target.c_str(), W_OK) != 0) return failed(errno);
    } else if (errno != ENOENT) {
        return failed(errno);
    }

    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : target.substr(0, slash);
    if (slash != std::string::npos && slash + 1 == target.size()) return failed(EISDIR);  // names a folder

    // The new contents go to a file of their own in the same folder first, so the rename that
    // puts them in place cannot cross file systems and the old file survives any failure.
    std::string temporary = folder + "/.tavrel-save-XXXXXX";
    PendingWrites* pending = options.pending;
    int fd = -1;
    if (pending) {
        const std::lock_guard<std::mutex> lock(pending->mutex_);
        if (pending->stopped_) return WriteOutcome::Stopped;
        fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd >= 0) pending->temporaries_.insert(temporary);
    } else {
        fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    }
    if (fd < 0) return failed(errno);
    Descriptor file(fd);
    bool ok = true;
    if (exists) {
        // Best effort: a file owned by someone else keeps its owner only when we may give it.
        [[maybe_unused]] const int owned = ::fchown(file.get(), existing.st_uid, existing.st_gid);
        ok = ::fchmod(file.get(), existing.st_mode & 07777) == 0;
    } else {
        ok = ::fchmod(file.get(), 0666 & ~currentUmask()) == 0;
    }
    if (ok) ok = produce([fd](std::span<const std::uint8_t> bytes) { return writeAll(fd, bytes); });
    if (ok) ok = ::fsync(file.get()) == 0;
    // A failure always carries a reason, so it is never taken for success below.
    int error = ok ? 0 : (errno != 0 ? errno : EIO);
    if (!file.close() && ok) error = errno != 0 ? errno : EIO;

    if (pending) {
        const std::lock_guard<std::mutex> lock(pending->mutex_);
        // The run may have been stopped while this write went on; abandonAll removed the file then.
        // cppcheck-suppress knownConditionTrueFalse
        if (pending->stopped_) return WriteOutcome::Stopped;
        pending->temporaries_.erase(temporary);
        if (error == 0) error = moveInto(temporary, target, options.replace);
    } else if (error == 0) {
        error = moveInto(temporary, target, options.replace);
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error == EEXIST && !options.replace ? WriteOutcome::Exists : failed(error);
    }
    syncFolder(folder);
    return WriteOutcome::Written;
}

}  // namespace tavrel
