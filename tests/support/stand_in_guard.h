// Every test leaves the stand-ins as it found them: the guard notes, as a
// test starts, what a test may switch in the stand-ins for its own run (the
// clock's mode: virtual or running), and switches it back when the test
// has ended, whatever the test did.  Every test executable carries one
// (stand_in_guard.cpp), so that tests run in any order, as CI runs them
// (shuffled), behave as they do alone.
#pragma once
#include <gtest/gtest.h>

#include "kora/kora_sim.h"

namespace test_support {

class stand_in_guard : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo &) override { virtual_clock_ = kora_sim::virtual_clock(); }
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        if (kora_sim::virtual_clock() != virtual_clock_)
            kora_sim::set_virtual_clock(virtual_clock_);
    }

private:
    bool virtual_clock_ = false;
};

}  // namespace test_support
