// The WLAN thread guard: a test whose main thread registered itself as a
// WLAN thread (to call what only such a thread may) is outside the WLAN
// threads again once it has ended, so the next test starts as a plain
// thread whatever order the tests run in.  An executable of WLAN tests
// appends it once (wlan_thread_guard_install).
#pragma once
#include <gtest/gtest.h>

#include "platform/cmnos/cmnos_thread_testing.h"

namespace test_support {

class wlan_thread_guard : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo &) override { cmnos_thread_forget_current(); }
};

/* Appends the guard to the executable's listeners; true, for a static. */
inline bool wlan_thread_guard_install()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new wlan_thread_guard);
    return true;
}

}  // namespace test_support
