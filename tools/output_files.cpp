#include "tools/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tavrel::cli {

namespace {

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Puts `from` in place of `to`, leaving an existing `to` alone unless `replace`.
int moveInto(const std::string& from, const std::string& to, bool replace) {
    if (replace) return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without the no-replace rename still refuse a link over an existing name.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

// The only way to read the umask sets it, so it is put straight back.
mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

OutputFiles::OutputFiles() : umask_(currentUmask()) {}

WriteOutcome OutputFiles::write(const std::string& target, std::span<const std::uint8_t> bytes, bool replace,
                                std::string* reason) {
    const auto failed = [&](int error) {
        if (reason) *reason = std::strerror(error);
        return WriteOutcome::Failed;
    };
    std::string path = target;
    mode_t mode = 0666 & ~umask_;  // as a newly opened file would be made; rename keeps it
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0) {
        if (!replace) return WriteOutcome::Exists;
        if (S_ISLNK(existing.st_mode)) {
            char* resolved = ::realpath(target.c_str(), nullptr);
            if (!resolved) return failed(errno);
            path = resolved;
            std::free(resolved);
        }
        if (::stat(path.c_str(), &existing) == 0) {
            if (!S_ISREG(existing.st_mode)) return failed(EISDIR);
            mode = existing.st_mode & 07777;  // a replaced file keeps its permissions
        }
    }

    std::string temporary = folderOf(path) + "/.tavrel-cli-XXXXXX";
    int fd = -1;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (stopped_) return WriteOutcome::Stopped;
        fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0) return failed(errno);
        temporaries_.insert(temporary);
    }
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes);
    // A failure always carries a reason, so it is never taken for success below.
    int error = ok ? 0 : (errno != 0 ? errno : EIO);
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno != 0 ? errno : EIO;
    }

    const std::lock_guard<std::mutex> lock(mutex_);
    // Another thread may have stopped the run while this one wrote; abandonAll then removed the file.
    // cppcheck-suppress knownConditionTrueFalse
    if (stopped_) return WriteOutcome::Stopped;
    temporaries_.erase(temporary);
    if (ok) error = moveInto(temporary, path, replace);
    if (error == 0) return WriteOutcome::Written;
    ::unlink(temporary.c_str());
    if (error == EEXIST) return WriteOutcome::Exists;
    return failed(error);
}

void OutputFiles::abandonAll() {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    for (const std::string& temporary : temporaries_) ::unlink(temporary.c_str());
    temporaries_.clear();
}

}  // namespace tavrel::cli
