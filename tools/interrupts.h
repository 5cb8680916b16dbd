#pragma once
// Work that Ctrl+C stops within a moment, leaving nothing half-written.

#include <functional>

#include "image/file_io.h"

namespace tavrel::cli {

// Runs `work` on `threads` threads (each call gets its thread's number) while this thread watches
// for Ctrl+C (SIGINT), SIGTERM and SIGHUP and calls `tick` about ten times a second. On such a
// signal every temporary output is removed and the process ends at once with 128 + the signal's
// number, without waiting for the work. Returns when every call of `work` has returned.
void runInterruptibly(int threads, const std::function<void(int)>& work, PendingWrites& outputs,
                      const std::function<void()>& tick = {});

}  // namespace tavrel::cli
