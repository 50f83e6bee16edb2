// The attached radio's OFDMA tone plan driven from wlanhost --ext A by
// name: a punctured EHT plan is accepted within the baseband's user limit,
// a plan over the limit is refused with 81, a plan whose user counts run
// past its bytes is refused with 81, and a PHY the image does not have is
// answered 73.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

TEST(ExtTonePlanE2E, PlansAreAnsweredWithStatusAndLimit)
{
    /* EHT plan of kind 1, b 3: codes 5, 26, 5, 26 (16-bit), then twelve
     * empty codes; counts 1, 1, 1, 1; users 0, 7, 1, 7. */
    const std::string eht = "1,3,5,0,26,0,5,0,26,0,0*24,1,1,1,1,0*12,0,7,1,7";
    /* Non-EHT plan with 17 users in entry 0. */
    const std::string many = "0,3,5,0*7,17,0*7,0*17";
    /* An EHT plan whose counts need 4080 bytes. */
    const std::string past = "1,3,0*32,255*16";
    const std::string script = test_support::run_path("ext_tone_plan.wlh");
    std::ofstream(script) << "wlan up mode=ftm\n"
                             "wmi init vdevs=16 peers=512\n"
                             "ftm tone-plan phy=0 plan="
                          << eht
                          << "\n"
                             "ftm tone-plan phy=0 plan="
                          << many
                          << "\n"
                             "ftm tone-plan phy=0 plan="
                          << past
                          << "\n"
                             "ftm tone-plan phy=1 plan="
                          << eht
                          << "\n"
                             "wlan down\n";
    auto r = wlanhost_lines::run_ext("ext_tone_plan", "A", {"--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out,
                                         {"== WLAN is up in mode 1",
                                          "== ftm reply tone-plan 130: status=0 limit=16",
                                          "== ftm reply tone-plan 130: status=81 limit=16",
                                          "== ftm reply tone-plan 130: status=81 limit=16",
                                          "== ftm reply tone-plan 130: status=73 limit=0",
                                          "== WLAN is down"}))
        << r.out;
}

}  // namespace
