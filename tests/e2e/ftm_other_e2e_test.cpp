// The factory test's tone plan, ANI and auxiliary receive status end to
// end through wlanhost: a tone plan within the baseband's OFDMA user limit
// is taken, one over it answers 81 and a PHY the image does not have 73;
// the ANI command's factory timer runs only after ANI was switched on and
// its stop answers with the polls it counted; the auxiliary receive status
// goes out in segments the host joins (an absent PHY gets no reply, which
// the unit tests show); the PHY parameter and front-end commands answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"

namespace {

TEST(FtmOtherE2e, TonePlanAniAuxiliaryReceiveStatusAndPhyParameters)
{
    struct row {
        std::string cmd;
        std::string reply;
    };
    /* HE plans: group 0 of size code 5 with two users (1 and 2); five
     * groups of four users each (held to four, twenty in all). */
    const std::string two = "0,3,5,0*7,2,0*7,1,2";
    const std::string twenty = "0,3,5*5,0*3,4*5,0*3,3*20";
    const row rows[] = {
        {"ftm tone-plan phy=0 plan=" + two, "== ftm reply tone-plan 130: status=0 limit="},
        {"ftm tone-plan phy=0 plan=" + twenty, "== ftm reply tone-plan 130: status=81 limit="},
        {"ftm tone-plan phy=1 plan=" + two, "== ftm reply tone-plan 130: status=73 limit=0"},
        {"ftm ani mode=2 ms=100", "== ftm reply ani 234: phy=0 status=1"},
        {"ftm ani mode=1", "== ftm reply ani 234: phy=0 status=1"},
        {"ftm ani mode=2 ms=100", "== ftm reply ani 234: phy=0 status=2"},
        {"sleep 1s", "sleep"},
        {"ftm ani mode=3 ms=100", "== ftm reply ani 234: phy=0 status=3 polls="},
        {"ftm ani mode=7", "== ftm reply ani 234: phy=0 status=4"},
        {"ftm aux-rx-status", "== ftm reply aux-rx-status 232: phy=0 report=1 ok=0 fail=0 658="},
        {"ftm phy-param value=7 last=3", "== ftm reply phy-param 46: status=0"},
        {"ftm phy-param2 value=5 last=2", "== ftm reply phy-param2 48: status=0"},
        {"ftm xfem-lv mode=1", "== ftm reply xfem-lv 244: phy=0 status=0"},
    };
    std::vector<std::string> want;
    const wlanhost_lines::run_result r = wlanhost_lines::run_ftm_rows("ftm_other", rows, want);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    want.erase(want.begin() + 6); /* the sleep prints no reply */
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, want)) << r.out;
    /* The timer polled while it ran: its stop counted polls. */
    EXPECT_EQ(r.out.find("status=3 polls=0 "), std::string::npos) << r.out;
}

}  // namespace
