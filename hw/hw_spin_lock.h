// The hardware model's lock for its short critical sections (a few loads
// and stores): spinning is cheaper than a futex lock, and far cheaper under
// an emulated processor.  Usable with std::lock_guard.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace hw_model {

class spin_lock {
public:
    void lock()
    {
        for (uint32_t spins = 0; held_.exchange(1, std::memory_order_acquire); spins++) {
            while (held_.load(std::memory_order_relaxed)) {
                if (++spins > 64)
                    std::this_thread::yield();
                else
                    __builtin_ia32_pause();
            }
        }
    }
    void unlock() { held_.store(0, std::memory_order_release); }

private:
    std::atomic<uint32_t> held_{0};
};

}  // namespace hw_model
