#include "tools/interrupts.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace tavrel::cli {

namespace {

constexpr int kTickMilliseconds = 100;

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
    // Blocked here before the threads start, so they inherit the mask and the signals reach only
    // this thread, through a signalfd: no handler runs in the middle of the work. The last thread
    // to finish writes the eventfd, so this thread returns as soon as the work is done rather
    // than at its next tick.
    const sigset_t signals = stopSignals();
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &signals, &previous);
    const int signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC);
    const int doneFd = ::eventfd(0, EFD_CLOEXEC);

    std::atomic<int> running{threads};
    std::vector<std::thread> pool;
    pool.reserve(static_cast<std::size_t>(threads));
    for (int k = 0; k < threads; ++k) {
        pool.emplace_back([&work, &running, doneFd, k] {
            work(k);
            if (running.fetch_sub(1) == 1 && doneFd >= 0) {
                const std::uint64_t one = 1;
                (void)!::write(doneFd, &one, sizeof one);
            }
        });
    }
    pollfd watched[2] = {{signalFd, POLLIN, 0}, {doneFd, POLLIN, 0}};
    while (running.load() > 0) {
        const int ready = ::poll(watched, 2, kTickMilliseconds);
        if (ready > 0 && (watched[0].revents & POLLIN) != 0) {
            signalfd_siginfo info{};
            const int signal = ::read(signalFd, &info, sizeof info) == sizeof info ? static_cast<int>(info.ssi_signo) : SIGINT;
            outputs.abandonAll();
            (void)std::fputs("\ntavrel-cli: stopped\n", stderr);
            std::_Exit(128 + signal);  // the threads may be mid-picture: nothing of theirs is kept
        }
        if (tick) tick();
    }
    for (std::thread& thread : pool) thread.join();
    if (doneFd >= 0) ::close(doneFd);
    if (signalFd >= 0) ::close(signalFd);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace tavrel::cli
