// Every test executable reads what the code under test logged through the
// log's in-memory copy (platform/log/wlan_log_mem.h): the tap is turned on
// before any test runs, so the copy holds every record from the start.  An
// executable without the log (the stand-ins' own tests) has nothing to
// turn on.
#include "platform/log/wlan_log_mem.h"

void wlan_log_mem_tap_set(bool on) __attribute__((weak));

namespace {

const bool g_tap_on = [] {
    if (wlan_log_mem_tap_set != nullptr)
        wlan_log_mem_tap_set(true);
    return true;
}();

}  // namespace
