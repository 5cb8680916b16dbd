#include "tools/interrupts.h"

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

namespace tavrel::cli {

namespace {

constexpr long kTickNanoseconds = 100'000'000;

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

void runInterruptibly(int threads, const std::function<void(int)>& work, PendingWrites& outputs,
                      const std::function<void()>& tick) {
    // Blocked here before the threads start, so they inherit the mask and only this thread takes
    // the signals, from sigtimedwait: no handler runs in the middle of the work.
    const sigset_t signals = stopSignals();
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &signals, &previous);

    std::atomic<int> running{threads};
    std::vector<std::thread> pool;
    pool.reserve(static_cast<std::size_t>(threads));
    for (int k = 0; k < threads; ++k) {
        pool.emplace_back([&work, &running, k] {
            work(k);
            running.fetch_sub(1);
        });
    }
    const timespec wait{0, kTickNanoseconds};
    while (running.load() > 0) {
        const int signal = sigtimedwait(&signals, nullptr, &wait);
        if (signal > 0) {
            outputs.abandonAll();
            (void)std::fputs("\ntavrel-cli: stopped\n", stderr);
            std::_Exit(128 + signal);  // the threads may be mid-picture: nothing of theirs is kept
        }
        if (tick) tick();
    }
    for (std::thread& thread : pool) thread.join();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace tavrel::cli
