// The factory test's captures and multi-link commands end to end through
// wlanhost: a pulse capture answers its count when its time ends, readouts
// outside the recorded pulses or the spectral capture answer without
// data, the WSI configuration takes a chip and refuses an entry past its
// table, and a doorbell to a link the configuration does not have
// answers status 1.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

TEST(FtmCaptureE2e, CapturesReadoutsAndMultiLinkCommands)
{
    struct row {
        std::string cmd;
        std::string reply;
    };
    const row rows[] = {
        {"ftm dfs-read start=0 count=1", "== ftm reply dfs-read 146: valid=0"},
        {"ftm dfs freq=5500 ms=20", "== ftm reply dfs 138: pulses=0"},
        {"ftm dfs-read start=0 count=21", "== ftm reply dfs-read 146: valid=0"},
        {"ftm spectral-read total=100 offset=0 size=16", "== ftm reply spectral-read 144: spectral=2"},
        {"ftm spectral freq=5180 chainmask=1", "== ftm reply spectral 142: phy=0 status=0"},
        {"ftm spectral-read total=100 offset=100 size=16", "== ftm reply spectral-read 144: spectral=2"},
        {"ftm wsi-config chip=0 chips=2 info=0 info-chip=0 info-links=2 link=0 hw-link=0 mlo-link=1",
         "== ftm reply cmd-status 13: cmd=248 phy=0 status=0"},
        {"ftm wsi-config chip=0 chips=2 info=9 info-chip=0 info-links=2 link=0 hw-link=0 mlo-link=1",
         "== ftm reply cmd-status 13: cmd=248 phy=0 status=4"},
        {"ftm mlo-doorbell dest=200", "== ftm reply cmd-status 13: cmd=249 phy=0 status=1"},
    };
    std::vector<std::string> want;
    const wlanhost_lines::run_result r = wlanhost_lines::run_ftm_rows("ftm_capture", rows, want);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, want)) << r.out;
}

}  // namespace
