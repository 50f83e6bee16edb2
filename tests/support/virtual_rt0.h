/*
 * The test thread as "WLAN RT0" with a timer list on a virtual clock of its
 * own: the thread's pseudo block is replaced in its thread slot by a full
 * block, so that timers armed through the calling thread's list
 * (cmnos_timer_arm) land on it.  Time moves only when the test moves it;
 * run_to() moves it timer by timer and runs each due timer at its expiry.
 */
#pragma once

#include <cstdint>
#include <cstring>

#include "kora/kora.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_testing.h"
#include "platform/cmnos/cmnos_timer.h"

namespace virtual_rt0 {

/* The virtual clock in µs. */
inline uint64_t &now_us()
{
    static uint64_t t;
    return t;
}
inline uint64_t clock_ticks() { return now_us(); }
inline uint64_t us_ticks(uint64_t us) { return us; }
inline void no_wake(cmnos_thread_blk *, uint64_t) {}
inline void no_stop(cmnos_thread_blk *) {}

class Thread {
public:
    cmnos_thread_blk blk{};

    /* Installs the block in the calling thread's slot; false when the
     * thread has no slot. */
    bool enter()
    {
        prev_ = cmnos_thread_get_current();
        cmnos_thread_register_foreign(1, "WLAN RT0");
        void *pseudo = cmnos_thread_get_current();
        memset(&blk, 0, sizeof(blk));
        blk.thread_id = 1;
        blk.name = "WLAN RT0";
        blk.timers.head = nullptr;
        blk.timers.wake_at = no_wake;
        blk.timers.now = clock_ticks;
        blk.timers.stop = no_stop;
        blk.timers.us_to_ticks = us_ticks;
        for (kora_tls_key_t k = 0; k < 256; k++)
            if (kora_tls_get_specific(k) == pseudo) {
                key_ = k;
                cmnos_thread_set_current(&blk);
                return true;
            }
        return false;
    }
    /* Gives the slot back what it held before. */
    void leave()
    {
        if (key_ >= 0)
            cmnos_thread_set_current(prev_);
        key_ = -1;
    }
    /* The earliest listed expiry, or UINT64_MAX when no timer is listed. */
    uint64_t next_expiry() const
    {
        uint64_t e = UINT64_MAX;
        for (const cmnos_timer *t = blk.timers.head; t != nullptr && t != CMNOS_TIMER_NOT_LISTED; t = t->next)
            e = t->expiry < e ? t->expiry : e;
        return e;
    }
    /* Runs the timers due now. */
    void run() { cmnos_timer_run(&blk); }
    /* Moves the clock to end, timer by timer, running each at its expiry. */
    void run_to(uint64_t end)
    {
        while (next_expiry() <= end) {
            now_us() = next_expiry();
            run();
        }
        now_us() = end;
    }
    /* Moves the clock us on (run_to). */
    void advance(uint64_t us) { run_to(now_us() + us); }

private:
    kora_tls_key_t key_ = -1;
    cmnos_thread_blk *prev_ = nullptr;
};

}  // namespace virtual_rt0
