// The image's virtual clock driven from the host (an image started with
// KORA_VIRTUAL_CLOCK=1): time in the image moves only by the steps the host
// sends over the link (CH_CLOCK, u64 ticks of the 19.2 MHz counter; the
// image answers each with its now, which nothing here needs).
//
// An image on the virtual clock does not get far by itself: its bring-up
// waits on timers, so the firmware service is never published while the
// clock stands.  A test therefore lets the clock run in small steps on a
// thread of its own (run) through everything whose timing it does not
// check, stops it (stop) and then moves it exactly (advance_us) where it
// counts what happens per step.  Steps are whole multiples of 5 µs (96
// ticks), so that every microsecond count the image derives from the
// counter moves by exactly the step.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "hostlink/hostlink.h"

namespace e2e {

class virtual_clock {
public:
    explicit virtual_clock(hostlink::peer &link) : link_(link) {}
    ~virtual_clock() { stop(); }
    virtual_clock(const virtual_clock &) = delete;
    virtual_clock &operator=(const virtual_clock &) = delete;

    /* The counter's ticks of us microseconds (us a multiple of 5). */
    static uint64_t ticks_of_us(uint64_t us) { return us / 5 * 96; }

    /* One step of exactly us microseconds; false when the link is gone. */
    bool advance_us(uint64_t us)
    {
        if (!link_.clock_step(ticks_of_us(us)))
            return false;
        moved_us_ += us;
        return true;
    }

    /* From now until stop(): a step of step_us every period_ms of real
     * time (by default about the pace of the real clock). */
    void run(uint64_t step_us = 1000, int period_ms = 1)
    {
        stop();
        running_ = true;
        pump_ = std::thread([this, step_us, period_ms] {
            while (running_) {
                if (!advance_us(step_us))
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(period_ms));
            }
        });
    }
    /* Ends run(); once it returns no step of it is sent any more. */
    void stop()
    {
        running_ = false;
        if (pump_.joinable())
            pump_.join();
    }

    /* Microseconds sent so far. */
    uint64_t moved_us() const { return moved_us_; }

private:
    hostlink::peer &link_;
    std::thread pump_;
    std::atomic<bool> running_{false};
    std::atomic<uint64_t> moved_us_{0};
};

}  // namespace e2e
