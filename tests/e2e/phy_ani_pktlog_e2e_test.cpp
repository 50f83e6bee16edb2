// The PHY's ANI statistics in the host's packet log: with packet logging
// on (event list bit 7) and the PHY statistics class (bit 1 turns class 8
// on), each ANI poll of the started PHY sends a type-29 record of 264
// bytes, which wlanhost prints with the PHY id and ANI level; after the
// disable no more come.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;

TEST(PhyAniPktlogE2E, EachAniPollSendsARecordWhileThePhyClassIsOn)
{
    const std::string script = test_support::run_path("ani_pktlog.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:61\n"
                             "vdev start 0 freq=5180 width=20 streams=1\n"
                             "pktlog enable events=0x82\n"
                             "pktlog wait 29 subtype=0\n"
                             "pktlog disable\n"
                             "vdev stop 0\n"
                             "vdev delete 0\n"
                             "wlan down\n";
    const auto r = wlanhost_lines::run("ani_pktlog", {"--seconds", "0", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string rec = "len 264 in 1 fragment, subtype 0: ani phy 0 level ";
    EXPECT_GE(count_of(r.out, rec), 1u) << r.out;
    const size_t disable = r.out.find("pktlog disable: pdev");
    ASSERT_NE(disable, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(rec, disable), std::string::npos) << r.out.substr(disable);
}

}  // namespace
