/*
 * A process that ends while one of its threads runs on the host thread id
 * of a thread that ended before it.
 *
 * The leak checker finds each thread of the process by its host id when
 * the process exits, and scans the thread's stack and thread-local
 * storage.  exit_with_a_thread_on_a_reused_id starts and joins threads,
 * one at a time, until one starts on an id an earlier one had; that thread
 * takes thread-locals with destructors (whose records the C library keeps
 * only in the thread's own storage) and then waits for good, and the
 * process exits at once.  Run in a death test's child, its exit code is 0
 * when the leak checker still saw that thread, 1 when it reported those
 * records as leaks, 2 when no id came round, 3 when a start failed.
 */
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace host_id_reuse {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool k_leak_checked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool k_leak_checked = true;
#else
constexpr bool k_leak_checked = false;
#endif
#else
constexpr bool k_leak_checked = false;
#endif

/* The host's highest thread id (ids come round after it), 0 unknown. */
inline long host_id_limit()
{
    long v = 0;
    if (FILE *f = std::fopen("/proc/sys/kernel/pid_max", "r")) {
        if (std::fscanf(f, "%ld", &v) != 1)
            v = 0;
        std::fclose(f);
    }
    return v;
}

/* Why this build or host cannot show a live thread on a reused id (the
 * test then skips): no leak checker, or ids that come round only after
 * too many threads; empty when it can. */
inline std::string cannot_show()
{
    if (!k_leak_checked)
        return "no leak checker in this build";
    const long limit = host_id_limit();
    if (limit <= 0 || limit > 65536)
        return "host thread ids come round only after " + std::to_string(limit) + " threads";
    return {};
}

/* Starts a thread that runs body; returns false if it could not, else
 * sets join to what joins it. */
using starter = std::function<bool(std::function<void()> body, std::function<void()> *join)>;

inline thread_local std::string tl_held;

/* hold: what the thread on the reused id waits in, for good. */
[[noreturn]] inline void exit_with_a_thread_on_a_reused_id(long limit, const starter &start,
                                                           const std::function<void()> &hold)
{
    std::vector<uint8_t> seen(static_cast<size_t>(limit) + 1);
    std::atomic<int> state{0}; /* 0 running, 1 ended, 2 holds its locals */
    for (long i = 0; i < 3 * limit; i++) {
        state.store(0);
        std::function<void()> join;
        const bool started = start(
            [&] {
                const long id = syscall(SYS_gettid);
                if (id > 0 && id <= limit && seen[id] != 0) {
                    tl_held.assign(64, 'x');
                    state.store(2);
                    hold();
                }
                if (id > 0 && id <= limit)
                    seen[id] = 1;
                state.store(1);
            },
            &join);
        if (!started)
            std::exit(3);
        while (state.load() == 0)
            std::this_thread::yield();
        if (state.load() == 2)
            std::exit(0);
        join();
    }
    std::exit(2);
}

}  // namespace host_id_reuse
