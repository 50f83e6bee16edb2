// The device's records that later tests reach through a global: the
// resource manager and the scan scheduler.  A test that makes them on its
// own arena or in its own objects forgets them when it ends; one that does
// not fails here, and the guard forgets them so that the tests after it run
// as they do alone (CI runs the suites shuffled).
#include <gtest/gtest.h>

#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/resmgr_testing.h"
#include "wlan/scan/wlan_scan_mgr_testing.h"
#include "wlan/scan/wlan_scan_sch.h"

namespace {

class device_records_guard : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo &t) override
    {
        if (resmgr_get() != nullptr) {
            ADD_FAILURE() << t.test_suite_name() << "." << t.name() << " leaves the resource manager set";
            resmgr_reset();
        }
        if (wlan_scan_sch_get_ctx() != nullptr) {
            ADD_FAILURE() << t.test_suite_name() << "." << t.name() << " leaves the scan scheduler set";
            wlan_scan_sch_forget();
        }
    }
};

const bool g_device_records_guard = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new device_records_guard);
    return true;
}();

}  // namespace
