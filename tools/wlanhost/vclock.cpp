// wlanhost's virtual clock (see vclock.h).
#include "tools/wlanhost/vclock.h"

#include <chrono>

namespace wlanhost {

namespace {

/* The counter's ticks (19.2 MHz) of us microseconds from the start. */
uint64_t ticks_of(uint64_t us) { return us * 96 / 5; }

int64_t steady_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/* Steps the thread may have unanswered while the conversation reads. */
constexpr uint64_t kAheadSteps = 2;
/* A conversation that read no answer for this long reads nothing now. */
constexpr int64_t kReadingMs = 200;

}  // namespace

vclock::~vclock()
{
    quit_.store(true);
    if (pump_.joinable())
        pump_.join();
}

void vclock::pace_together(vclock &a, vclock &b)
{
    if (!a.on_ || !b.on_ || &a == &b)
        return;
    a.partner_ = &b;
    b.partner_ = &a;
    a.leads_ = true;
}

bool vclock::holds_pair() const
{
    /* Both hosts read their links all along (an idle one every 2 ms), so
     * an unanswered step holds the pair's clock for as long as the image
     * lives: an image the machine leaves without the processor holds the
     * other image's clock with its own. */
    return unanswered() > 0 && !link_.closed();
}

void vclock::pace_pair()
{
    while (!quit_.load()) {
        bool moved = false;
        if (partner_->started_.load()) {
            std::scoped_lock g(lock_, partner_->lock_);
            /* Both images answered every step, so each host has read
             * (and carried across) what its image sent before the answer:
             * the clock both share moves on. */
            if (!standing_ && !partner_->standing_ && !holds_pair() && !partner_->holds_pair()) {
                const bool a = step_locked(PAIR_STEP_US);
                const bool b = partner_->step_locked(PAIR_STEP_US);
                moved = a || b;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(moved ? PAIR_STEP_US : PAIR_STEP_US / 10));
    }
}

void vclock::start()
{
    if (!on_ || pump_.joinable() || link_.lockstep())
        return;
    if (partner_ != nullptr) {
        started_.store(true);
        if (leads_)
            pump_ = std::thread([this] { pace_pair(); });
        return;
    }
    if (lockstep_) {
        link_.set_lockstep([this] {
            std::lock_guard<std::mutex> g(lock_);
            return standing_ ? uint64_t{0} : ticks_of(STEP_US);
        });
        return;
    }
    pump_ = std::thread([this] {
        while (!quit_.load()) {
            {
                std::lock_guard<std::mutex> g(lock_);
                const bool reading = steady_ms() - answered_at_ms_.load() < kReadingMs;
                const bool behind = unanswered() >= kAheadSteps;
                if (!standing_ && !(reading && behind))
                    (void)step_locked(STEP_US);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(STEP_US));
        }
    });
}

void vclock::stand(bool on)
{
    std::lock_guard<std::mutex> g(lock_);
    standing_ = on;
}

bool vclock::standing() const
{
    std::lock_guard<std::mutex> g(lock_);
    return on_ && standing_;
}

bool vclock::advance_us(uint64_t us)
{
    std::lock_guard<std::mutex> g(lock_);
    if (!on_ || !standing_)
        return false;
    return step_locked(us);
}

bool vclock::step_locked(uint64_t us)
{
    if (!link_.clock_step(ticks_of(moved_us_ + us) - ticks_of(moved_us_)))
        return false;
    moved_us_ += us;
    steps_++;
    return true;
}

/* Steps sent and not answered yet: the image answers every step, in
 * order, and every answer reaches answered() (the clock's answers the
 * firmware service's reads meet are handed on to it too). */
uint64_t vclock::unanswered() const
{
    const uint64_t steps = steps_.load(), answers = answers_.load();
    return steps > answers ? steps - answers : 0;
}

void vclock::answered(uint64_t image_ticks)
{
    image_ticks_.store(image_ticks);
    answers_.fetch_add(1);
    answered_at_ms_.store(steady_ms());
}

bool vclock::image_now(uint64_t *ticks) const
{
    if (answers_.load() == 0)
        return false;
    *ticks = image_ticks_.load();
    return true;
}

}  // namespace wlanhost
