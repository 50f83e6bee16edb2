// The attached chip's WSIB steps as the host's UMAC recovery drives them,
// on each slot: the recovery's pause sets bit 7 of the bridge control, the
// reset that ends it gives bit 2 of the chip's own reset register a pulse
// and raises the master sync, and the resume clears bit 7 and touches no
// reset register; the integrated chip's reset register is never written.
// The decoded log says each step in that order.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/ext_watch_log.h"
#include "tests/support/test_support.h"

namespace {

/* The chip's registers, written out so that the test checks where the
 * firmware really goes. */
constexpr uint32_t kWsibCtrl = 0xB3C000u, kMasterSync = 0xB3C004u;
constexpr uint32_t kWsibReset = 0xB60124u, kIntWsibReset = 0xB60120u;
constexpr uint32_t kPause = 1u << 7, kResetBit = 1u << 2;

}  // namespace

TEST(ExtWsibE2E, TheRecoveryPausesResetsAndResumesTheBridgeAtTheChipsOwnRegisters)
{
    const std::string script = test_support::run_path("ext_wsib.wlh");
    {
        std::ofstream s(script);
        s << "wlan up\nwmi init vdevs=16 peers=512\numac-recovery setup\numac-recovery start\n"
             "vdev create 1 ap mac=02:4d:4c:44:00:39\nvdev down 1\nlog wait\nlog grep MLO_SSR\nwlan down\n";
    }
    for (const char *slot : {"A", "B"}) {
        SCOPED_TRACE(slot);
        const std::string regs = test_support::run_path(std::string("ext_wsib_") + slot + ".regs");
        unlink(regs.c_str());
        const wlanhost_lines::run_result r = wlanhost_lines::run_ext(
            std::string("ext_wsib_") + slot,
            slot,
            {"--seconds", "0", "--script", script},
            {{"WLANFW_EXT_WATCH_LOG", regs}, {"WLANFW_EXT_WATCH", "0xB3C000,0xB3C004,0xB60124,0xB60120"}});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_TRUE(wlanhost_lines::in_order(r.out,
                                             {"MLO_SSR WSIB-pause:1 done",
                                              "MLO_SSR WSIB Reset done & Master sync high",
                                              "MLO_SSR WSIB-pause:0 done",
                                              "== summary: passed"}))
            << r.out;
        EXPECT_EQ(wlanhost_lines::count_of(r.out, "MLO_SSR WSIB Reset done"), 1u) << r.out;

        // The writes from the pause on, as the chip saw them.
        const std::string text = wlanhost_lines::read_text(regs);
        const std::vector<ext_watch_log::write> w = ext_watch_log::writes(text);
        size_t at = 0;
        while (at < w.size() && !(w[at].ofs == kWsibCtrl && (w[at].value & kPause) != 0))
            at++;
        ASSERT_LT(at, w.size()) << "no pause: " << text;
        std::vector<std::string> seen;
        for (size_t i = at; i < w.size(); i++) {
            if (w[i].ofs == kWsibCtrl)
                seen.push_back((w[i].value & kPause) != 0 ? "pause" : "resume");
            else if (w[i].ofs == kWsibReset)
                seen.push_back((w[i].value & kResetBit) != 0 ? "reset on" : "reset off");
            else if (w[i].ofs == kMasterSync)
                seen.push_back("sync " + std::to_string(w[i].value));
        }
        EXPECT_EQ(seen, (std::vector<std::string>{"pause", "reset on", "reset off", "sync 1", "resume"})) << text;
        for (const ext_watch_log::write &x : w)
            EXPECT_NE(x.ofs, kIntWsibReset) << text;
    }
}
