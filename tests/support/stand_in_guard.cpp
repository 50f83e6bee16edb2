// The stand-in guard of every test executable (see stand_in_guard.h).
#include "tests/support/stand_in_guard.h"

namespace {

const bool g_guard_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new test_support::stand_in_guard);
    return true;
}();

}  // namespace
