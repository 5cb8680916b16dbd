#pragma once
// Results written whole or not at all: each goes to a temporary file beside its target and is
// renamed into place once complete. An interrupted run removes what is still temporary.

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <set>
#include <span>
#include <string>

namespace tavrel::cli {

enum class WriteOutcome : std::int32_t {
    Written = 0,
    Exists = 1,   // the target was there and was not to be replaced
    Failed = 2,   // the folder or the file system refused; errno-style reason given
    Stopped = 3,  // the run is being stopped: nothing more is written
};

class OutputFiles {
public:
    OutputFiles();  // reads the process's umask: make it before starting other threads

    // Writes `bytes` to `target`. Without `replace` an existing target (of any kind) is left as it
    // is. A link is written through, as opening it would. `reason` gets the system's words for a
    // failure. Safe to call from several threads at once.
    WriteOutcome write(const std::string& target, std::span<const std::uint8_t> bytes, bool replace,
                       std::string* reason = nullptr);

    // Removes every temporary file and makes every later write return Stopped. Safe from any
    // thread, also while others write.
    void abandonAll();

private:
    std::mutex mutex_;
    std::set<std::string> temporaries_;
    bool stopped_ = false;
    mode_t umask_;
};

}  // namespace tavrel::cli
