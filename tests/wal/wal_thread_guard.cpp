// The WAL tests' main thread leaves each test outside the WLAN threads.
#include "tests/support/wlan_thread_guard.h"

namespace {
const bool g_installed = test_support::wlan_thread_guard_install();
}  // namespace
