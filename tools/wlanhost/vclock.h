/*
 * wlanhost's virtual clock (--virtual-clock): the image runs on a clock
 * only the host moves (KORA_VIRTUAL_CLOCK=1), through the host link's
 * CH_CLOCK channel.
 *
 * Once the link is up (start), a thread of its own moves the clock by
 * STEP_US every STEP_US of real time, about the pace of a real clock, so
 * that the image's bring-up and every step whose timing nothing checks
 * run as usual.  The image answers each step over the link, and only the
 * conversation's thread reads the link: the steps are few (50 a second),
 * so that the answers a busy conversation leaves unread for a few seconds
 * do not fill the link and stop the image's side of it.  A step that counts what happens per interval makes the clock
 * stand (stand(true)) and moves it itself by exact amounts (advance_us);
 * stand(false) lets the thread move it again.  The clock's answers (the
 * image's now) are left to whoever reads the link, which hands them to
 * answered(): while the conversation reads the link, the thread takes no
 * step while two of its steps are unanswered, so an image that a loaded
 * machine leaves without the processor does not see its clock run ahead
 * of it (a wait of the image's, a scan's dwell, ends in the image's own
 * time).  A conversation that reads nothing for 200 ms lets the thread
 * step as before.
 *
 * With --seed the clock runs in lock-step instead (hostlink::peer's
 * set_lockstep): no thread moves it, and it moves by STEP_US only while
 * the conversation waits and the image has settled at what it was given,
 * so that every time the host, the air and the image see comes from the
 * steps the host sent, not from the host's real pace: two runs of one
 * script and seed see the same times.  A standing clock stands as before.
 *
 * The two images of --pair run on one virtual clock (pace_together): one
 * thread moves both by PAIR_STEP_US at a time, and only once both images
 * have answered every step (an image that does not answer, one the
 * machine leaves without the processor, holds both until it does or its
 * link ends; so does either clock standing).  An image answers a step
 * after the frames it sent within it, and its host reads them, carrying
 * each across the joined air, before it reads the answer: so a frame
 * reaches the other image before that image's next step, on the clock
 * both share, however late a loaded machine runs the hosts that carry it.
 *
 * Callers: the conversation's thread (start, stand, advance_us), the main
 * thread (construction and the end, after the image ended).  Without
 * --virtual-clock nothing runs and every call does nothing.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "hostlink/hostlink.h"

namespace wlanhost {

class vclock {
public:
    vclock(hostlink::peer &link, bool on, bool lockstep = false) : link_(link), on_(on), lockstep_(on && lockstep) {}
    ~vclock();
    vclock(const vclock &) = delete;
    vclock &operator=(const vclock &) = delete;

    /* The thread's step. */
    static constexpr uint64_t STEP_US = 20000;
    /* The step of a pair's shared clock: a frame crosses the joined air
     * within it. */
    static constexpr uint64_t PAIR_STEP_US = 1000;

    /* a's and b's images run on one clock: a's thread moves both (before
     * either start; both on).  Each start counts; the clock moves once
     * both started. */
    static void pace_together(vclock &a, vclock &b);

    bool on() const { return on_; }
    bool lockstep() const { return lockstep_; }
    /* Starts the thread (the link is connected); a second call does nothing. */
    void start();
    /* The clock stands (true) or moves with real time again (false). */
    void stand(bool on);
    bool standing() const;
    /* Moves a standing clock by us microseconds (rounded to the counter's
     * ticks as a whole: us counted from the start never drift); false when
     * the clock is off, moving by itself, or the link is gone. */
    bool advance_us(uint64_t us);
    /* Asks a standing clock's image to settle without moving its clock (a
     * step of no ticks): once it is answered, everything the image sent for
     * what it was given before has come.  False as advance_us. */
    bool settle() { return advance_us(0); }
    /* One answer of the image: its now in the counter's ticks. */
    void answered(uint64_t image_ticks);
    /* The image's now of its last answer, and whether one came. */
    bool image_now(uint64_t *ticks) const;
    /* Steps sent that the image has not answered yet.  The image answers a
     * step once it has settled at the step's end, after what it sent over
     * the link within the step: with none unanswered, everything the
     * clock's steps so far brought has come. */
    uint64_t unanswered() const;

private:
    bool step_locked(uint64_t us);
    /* The pair's thread: both clocks step together. */
    void pace_pair();
    /* This side holds the pair's clock: a step its live image has not
     * answered. */
    bool holds_pair() const;

    hostlink::peer &link_;
    const bool on_;
    const bool lockstep_;
    std::thread pump_;
    std::atomic<bool> quit_{false};
    mutable std::mutex lock_;
    bool standing_ = false;
    uint64_t moved_us_ = 0; /* µs moved since the start */

    std::atomic<uint64_t> steps_{0}; /* steps sent */
    std::atomic<uint64_t> answers_{0};
    std::atomic<uint64_t> image_ticks_{0};
    std::atomic<int64_t> answered_at_ms_{0}; /* steady clock of the last answer */

    vclock *partner_ = nullptr; /* the other image's clock of a pair */
    bool leads_ = false;        /* this clock's thread moves both */
    std::atomic<bool> started_{false};
};

}  // namespace wlanhost
