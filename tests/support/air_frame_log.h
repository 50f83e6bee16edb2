// The frames an air-model test keeps from its receive callback, which runs
// on the air's thread: add() from the callback, then size(), wait_for() and
// frames (under m) from the test.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace air_test {

struct frame_log {
    std::mutex m;
    std::vector<std::vector<uint8_t>> frames;

    void add(const std::vector<uint8_t> &f)
    {
        std::lock_guard<std::mutex> g(m);
        frames.push_back(f);
    }
    size_t size()
    {
        std::lock_guard<std::mutex> g(m);
        return frames.size();
    }
    /* Waits for the air's thread to send what it owes; the bound of two
     * seconds only keeps a broken model from hanging the run. */
    bool wait_for(size_t n)
    {
        for (int i = 0; i < 2000 && size() < n; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return size() >= n;
    }
};

}  // namespace air_test
