// The attached image's UMAC recovery in a multi-link group, end to end:
// wlanhost --mlo --ext A brings up the integrated image (link 0) and the
// attached one (link 1) of one group, and the host starts a UMAC recovery
// of the attached image twice.  The recovery stops and restarts the UMAC
// rings through the attached chip's control words: each word it writes
// is a ring's word at the chip's offsets and takes the stop's 0 and then
// the restart's 3 in each recovery, and the integrated chip's words of the
// multi-link rings 34 and 35 (one word below the chip's) are never
// written by a recovery.  Both images go on and come down.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "chips/ext/umac.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace ext_umac_rec_rings_e2e {

namespace {

std::string hex(uint32_t v)
{
    char b[16];
    snprintf(b, sizeof b, "0x%x", v);
    return b;
}

}  // namespace

TEST(ExtUmacRecRingsE2E, TheAttachedRecoveryStopsAndRestartsItsRingsAtTheChipsControlWords)
{
    /* Under --mlo the attached image's register log carries its link. */
    const std::string watch = test_support::run_path("ext_umac_rec_rings.regs");
    const std::string watch_link1 = test_support::run_path("ext_umac_rec_rings-link1.regs");
    ::unlink(watch_link1.c_str());
    /* Every control word of the chip, and the integrated chip's words of
     * rings 34 and 35, which this chip never has. */
    std::set<uint32_t> words;
    for (const ext_ring_ctrl_reg &r : EXT_RING_CTRL_MAIN)
        words.insert(r.reg);
    for (const ext_ring_ctrl_reg &r : EXT_RING_CTRL_SECOND)
        words.insert(r.reg);
    std::set<uint32_t> integrated_only;
    for (const ext_ring_ctrl_reg &r : EXT_RING_CTRL_MAIN)
        if (r.ring_no == 34 || r.ring_no == 35)
            integrated_only.insert(r.reg - 4);
    std::string list;
    for (uint32_t w : words)
        list += (list.empty() ? "" : ",") + hex(w);
    for (uint32_t w : integrated_only)
        list += "," + hex(w);

    const std::string script = test_support::run_path("ext_umac_rec_rings.wlh");
    {
        std::ofstream f(script);
        f << "wlan up\nwmi init vdevs=16 peers=512\nmlo setup 0\nmlo ready 0\n"
             "@1 umac-recovery setup\n@1 umac-recovery start\n@1 umac-recovery start\n"
             "@1 vdev create 0 ap mac=02:4d:4c:44:00:41\n@1 vdev start 0 freq=5180 width=80\n"
             "@1 vdev up 0 bssid=02:4d:4c:44:00:41\n@1 vdev down 0\n"
             "mlo teardown 0\nwlan down\n";
        ASSERT_TRUE(f.good()) << script;
    }
    const wlanhost_lines::run_result r =
        wlanhost_lines::run("ext_umac_rec_rings",
                            {"--mlo", "--ext", "A", "--script", script},
                            {{"WLANFW_EXT_WATCH_LOG", watch}, {"WLANFW_EXT_WATCH", list}});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    std::vector<std::string> want;
    for (int round = 0; round < 2; round++)
        for (const char *bit : {"DO_PRE_RESET (0x1)", "DO_POST_RESET_START (0x2)", "DO_POST_RESET_COMPLETE (0x4)"})
            want.push_back(std::string("link1: <- umac recovery: t2h ") + bit + " acknowledged");
    want.push_back("link1: == vdev 0: up");
    want.push_back("link1: == vdev 0: down");
    want.push_back("== summary: passed");
    EXPECT_TRUE(wlanhost_lines::in_order(out, want)) << out;
    EXPECT_EQ(wlanhost_lines::count_of(out, "hw_ext: strict"), 0u) << out;

    /* The writes of the watched words, in order, by word. */
    const std::string text = test_support::shell_output("cat " + watch_link1);
    std::map<uint32_t, std::vector<uint32_t>> by_word;
    std::vector<uint32_t> order;
    const std::regex line_re("0x([0-9a-f]+) = 0x([0-9a-f]+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line_re); it != std::sregex_iterator(); ++it) {
        const uint32_t w = (uint32_t)std::stoul((*it)[1], nullptr, 16);
        by_word[w].push_back((uint32_t)std::stoul((*it)[2], nullptr, 16));
        order.push_back(w);
    }
    /* On this chip the integrated chip's words of rings 34 and 35 are
     * registers of its own attached TQM IPC rings' groups (which sit 4
     * bytes higher): the multi-link set-up programs them before the first
     * recovery, and no recovery writes them. */
    size_t first_ctrl = order.size();
    for (size_t i = 0; i < order.size() && first_ctrl == order.size(); i++)
        if (words.count(order[i]) != 0)
            first_ctrl = i;
    for (size_t i = first_ctrl; i < order.size(); i++)
        EXPECT_EQ(integrated_only.count(order[i]), 0u) << hex(order[i]) << "\n" << text;
    /* Each word the recoveries drive takes a stop (0) and then a restart
     * (3) in each of them, and nothing else. */
    std::set<uint32_t> driven;
    for (const auto &[w, values] : by_word) {
        if (integrated_only.count(w) != 0)
            continue;
        SCOPED_TRACE(hex(w));
        EXPECT_EQ(words.count(w), 1u);
        EXPECT_EQ(values,
                  (std::vector<uint32_t>{
                      EXT_RING_CTRL_STOP, EXT_RING_CTRL_RESTART, EXT_RING_CTRL_STOP, EXT_RING_CTRL_RESTART}));
        driven.insert(w);
    }
    /* The main sets of both tables take part. */
    uint32_t main = 0, second = 0;
    for (const ext_ring_ctrl_reg &c : EXT_RING_CTRL_MAIN)
        main += driven.count(c.reg) != 0 ? 1u : 0u;
    for (const ext_ring_ctrl_reg &c : EXT_RING_CTRL_SECOND)
        second += driven.count(c.reg) != 0 ? 1u : 0u;
    EXPECT_GE(main, 1u) << text;
    EXPECT_GE(second, 1u) << text;
}

}  // namespace ext_umac_rec_rings_e2e
