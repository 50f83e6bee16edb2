// The host's WMI init with the default hardware mode, driven by wlanhost
// against the image (--trace): the soc's mode switch starts once, finds
// the soc already in mode 0 and changes nothing, so no pdev is quiesced
// and no MAC is activated again, while the attach's default receive
// classification rule and the CCE enable word still reach the hardware.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/cce_block.h"
#include "tests/support/hwio_trace.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::read_text;

TEST(SocHwModeE2e, WmiInitWithModeZeroStartsTheSwitchOnceAndChangesNothing)
{
    const std::string log = test_support::run_path("soc_hw_mode0.log");
    unlink(log.c_str());
    /* A vdev's down flushes the log. */
    const auto r = wlanhost_traced::run("soc_hw_mode0",
                                        "wlan up\n"
                                        "wmi init vdevs=16 peers=512\n"
                                        "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                                        "vdev start 0 freq=5180 width=20 streams=1\n"
                                        "vdev stop 0\n"
                                        "vdev down 0\n"
                                        "log wait\n"
                                        "vdev delete 0\n"
                                        "wlan down\n",
                                        {"--seconds", "0"});
    ASSERT_EQ(r.code, 0) << r.out;
    const std::string l = read_text(log);
    EXPECT_EQ(count_of(l, "wal_soc_switch_mode: Start switching to mode = 0, current mode = 0"), 1u) << l;
    EXPECT_EQ(count_of(l, "wal_soc_switch_mode: mac_id="), 0u) << "no pdev quiesced";
    EXPECT_EQ(count_of(l, "wal_soc_set_mac_active:"), 0u) << "no MAC activated again";
    EXPECT_EQ(count_of(l, "WAL_COEX_MODE_CHANGE:"), 0u);
    EXPECT_EQ(count_of(l, "whal_set_num_macs:"), 0u);
    const std::vector<hwio_trace::write> w = hwio_trace::writes(r.out);
    const std::vector<uint32_t> en = hwio_trace::values_to(w, cce_block::kEnableWord);
    EXPECT_NE(std::find(en.begin(), en.end(), 0x2000000u), en.end());
}

}  // namespace
