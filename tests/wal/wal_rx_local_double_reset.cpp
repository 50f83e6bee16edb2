// Each WAL test starts with the receive-local double's record cleared
// (tests/support/wal_rx_local_double.h), whatever the test before it ran.
#include <gtest/gtest.h>

#include "tests/support/wal_rx_local_double.h"

namespace {

class rx_local_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { wal_rx_local_clear(); }
};

const bool g_rx_local_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new rx_local_reset);
    return true;
}();

}  // namespace
