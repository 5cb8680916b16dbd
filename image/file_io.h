#pragma once
// Whole-file reading and writing, for the program and the CLI alike. Paths are native bytes,
// relative ones taken against the current directory. Nothing is shown: callers report the outcome.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "image/image_types.h"

namespace tavrel {

// Files of this size or more are not read: sizes are counted in a signed 32-bit field.
inline constexpr std::int64_t kMaxReadableFileBytes = std::int64_t{1} << 31;

// The whole contents of an existing regular file; empty for an empty path, a missing, empty,
// unreadable or too large file, or when memory is short. A file that shrinks while it is read
// gives what arrived.
ByteBuffer readFile(const std::string& path);

// What the one whole-file reader gives: the bytes that could be read, and whether they are all
// the file held when it was opened.
struct FileContents {
    ByteBuffer bytes;
    bool complete = false;
};
// Why a whole file could not be read at all.
enum class ReadRefusal : std::int32_t { None = 0, Unreadable = 1, TooLarge = 2 };
// Reads a regular file whole, without blocking on a pipe or device under the name. Big files get
// the huge-page hint of pixel blocks. nullopt, with the reason in *why, when the file cannot be
// opened, is not a regular file, or is too large to hold (kMaxReadableFileBytes or more, or more
// than memory allows).
std::optional<FileContents> readWholeFile(const std::string& path, ReadRefusal* why = nullptr);

// Replaces (or creates) the file with the buffers' bytes in order; an empty buffer writes
// nothing, so no buffers at all give an empty file. The bytes go to a new file in the same
// folder that is flushed to disk and then renamed over the target, so a failure at any point
// leaves an existing file as it was. An existing target keeps its permissions. False for an
// empty path, a target that is not a regular file or not writable, a missing folder, or any
// failed write; then *errorNumber, when given, is the system's reason (EISDIR for a folder,
// EINVAL for another kind of file that is not a regular one).
bool writeFile(const std::string& path, std::initializer_list<std::span<const std::uint8_t>> buffers,
               int* errorNumber = nullptr);

// Hands the file's bytes on piece by piece; false when a piece could not be written.
using WriteBytes = std::function<bool(std::span<const std::uint8_t>)>;
// writeFile for contents made while they are written, so they are never held whole: `produce`
// writes them in order through the function it is given and returns false to give up, which
// fails the write and leaves an existing file as it was.
bool writeFileWith(const std::string& path, const std::function<bool(const WriteBytes&)>& produce);

enum class WriteOutcome : std::int32_t {
    Written = 0,
    Exists = 1,   // the target was there and was not to be replaced
    Failed = 2,   // the folder or the file system refused; the system's words in WriteOptions::reason
    Stopped = 3,  // the writes were abandoned: nothing more is written
};

struct WriteOptions;

// The temporary files of writes under way, so a run that is being stopped can remove them. Safe
// to use from several threads at once.
class PendingWrites {
public:
    PendingWrites();  // reads the process's umask: make it before starting other threads
    // Removes every temporary file and makes every later write through it return Stopped. Safe
    // from any thread, also while others write.
    void abandonAll();

private:
    friend WriteOutcome writeFileAtomically(const std::string&, const std::function<bool(const WriteBytes&)>&,
                                            const WriteOptions&);
    std::mutex mutex_;
    std::set<std::string> temporaries_;
    bool stopped_ = false;
};

struct WriteOptions {
    bool replace = true;                // false: an existing target, of any kind, is left as it is
    PendingWrites* pending = nullptr;   // where the temporary file is known while it is written
    std::string* reason = nullptr;      // gets the system's words for a failure
    int* errorNumber = nullptr;         // gets the failure's errno (0 when written), for callers that word it
};

// The one writer behind writeFile and writeFileWith, with their guarantees, for callers that
// need to tell why: an existing target left alone without `replace` (checked once more as the
// file is put in place, so a target made meanwhile is not replaced either), and writes that stop
// when their PendingWrites is abandoned.
WriteOutcome writeFileAtomically(const std::string& path, const std::function<bool(const WriteBytes&)>& produce,
                                 const WriteOptions& options);
WriteOutcome writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes, const WriteOptions& options);

}  // namespace tavrel
