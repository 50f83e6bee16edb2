/*
 * A WLAN thread block with a timer list on the virtual clock: run() plays
 * the thread of its id on a task whose thread slot holds the block (the
 * foreign pseudo block has no timer list), so that code arming timers
 * through the calling thread's list (cmnos_timer_arm) lands on it, and
 * advance() moves the virtual clock and runs the due timers there.
 */
#pragma once

#include <cstdint>
#include <functional>

#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_testing.h"
#include "platform/cmnos/cmnos_timer.h"
#include "tests/support/test_support.h"

namespace timer_thread_support {

inline void no_wake(cmnos_thread_blk *, uint64_t) {}
inline void no_stop(cmnos_thread_blk *) {}

struct timer_thread {
    cmnos_thread_blk blk{};

    explicit timer_thread(uint32_t id)
    {
        blk.thread_id = id;
        blk.name = "timers";
        blk.timers.head = nullptr;
        blk.timers.wake_at = no_wake;
        blk.timers.now = kora_timer_get_ticks;
        blk.timers.stop = no_stop;
        blk.timers.us_to_ticks = kora_us_to_ticks;
    }
    void run(const std::function<void()> &fn)
    {
        test_support::task t;
        t.start(
            [&] {
                cmnos_thread_register_foreign(blk.thread_id, "timers");
                void *pseudo = cmnos_thread_get_current();
                for (kora_tls_key_t k = 0; k < 256; k++)
                    if (kora_tls_get_specific(k) == pseudo) {
                        cmnos_thread_set_current(&blk);
                        break;
                    }
                fn();
            },
            "timer_thread");
        t.join();
    }
    /* Moves the virtual clock by us and runs the due timers on the thread. */
    void advance(uint64_t us)
    {
        kora_sim::advance_ticks(kora_us_to_ticks(us));
        run([this] { cmnos_timer_run(&blk); });
    }
};

}  // namespace timer_thread_support
