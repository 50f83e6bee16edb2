// Every death test of a test executable starts its child by running the
// executable again ("threadsafe") rather than by forking the test process:
// by then the stand-ins' threads (timers, timer clients, host link) are
// running, and a fork taken while one of them holds a lock leaves a child
// that waits for that lock for ever, and its parent with it.
#include <gtest/gtest.h>

namespace {

class threadsafe_death_tests : public ::testing::Environment {
public:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

::testing::Environment *const g_death_style = ::testing::AddGlobalTestEnvironment(new threadsafe_death_tests);

}  // namespace
