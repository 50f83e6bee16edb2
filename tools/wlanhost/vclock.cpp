// wlanhost's virtual clock (see vclock.h).
#include "tools/wlanhost/vclock.h"

#include <chrono>

namespace wlanhost {

namespace {

/* The counter's ticks (19.2 MHz) of us microseconds from the start. */
uint64_t ticks_of(uint64_t us) { return us * 96 / 5; }

}  // namespace

vclock::~vclock()
{
    quit_.store(true);
    if (pump_.joinable())
        pump_.join();
}

void vclock::start()
{
    if (!on_ || pump_.joinable())
        return;
    pump_ = std::thread([this] {
        while (!quit_.load()) {
            {
                std::lock_guard<std::mutex> g(lock_);
                if (!standing_)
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
    return true;
}

}  // namespace wlanhost
