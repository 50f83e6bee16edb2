// The attached image's UMAC recovery in a multi-link group, end to end:
// wlanhost --mlo --ext A brings up the integrated image (link 0) and the
// attached one (link 1) of one group, --mlo --ext A,B the integrated image
// and both attached ones (links 1 and 2) of a group of three, and the host
// starts a UMAC recovery of an attached image (link 1, then link 2) twice.
// The recovery stops and restarts the UMAC rings through the attached
// chip's control words: each word it writes is a ring's word at the
// chip's offsets and takes the stop's 0 and then the restart's 3 in each
// recovery, and the integrated chip's words of the multi-link rings 34
// and 35 (one word below the chip's: registers of the chip's attached TQM
// IPC rings' groups, which sit 4 bytes higher) are written at most once,
// by the multi-link set-up before the first recovery, and never by a
// recovery.  The multi-link rings that the multi-link set-up gave to the
// hardware channels (their source end programmed at the chip's register
// groups, never at the integrated chip's), one ring of each of TQM, WBM
// and REO per partner chip, and the other multi-link rings that the
// group's multi-link set-up set up are among the rings the recoveries
// drive, and both control registers of each take the stop's forwarding
// state 0 and the restart's 1.  Between its stop and its restart in each
// recovery every one of these rings has its pointers reset at the chip's
// registers: the pointer-value register of each of its two groups and the
// four pointer registers of its block take a write with their low 16 bits
// clear.  All images go on and come down.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "chips/ext/umac.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/ext_watch_log.h"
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

/* A group the host brings up: the --ext slots, the attached image whose
 * recovery runs (its link), its MAC address and its partner chips. */
struct group_case {
    const char *name, *slots;
    int link;
    const char *mac;
    uint32_t partners;
};
const group_case kGroups[] = {
    {"ext_umac_rec_rings", "A", 1, "02:4d:4c:44:00:41", 1},
    {"ext_umac_rec_rings3", "A,B", 2, "02:4d:4c:44:00:51", 2},
};

void recovery_case(const group_case &g)
{
    /* Under --mlo the attached image's register log carries its link. */
    const std::string watch = test_support::run_path(std::string(g.name) + ".regs");
    const std::string watch_link =
        test_support::run_path(std::string(g.name) + "-link" + std::to_string(g.link) + ".regs");
    ::unlink(watch_link.c_str());
    /* Every control word of the chip, and the integrated chip's words of
     * rings 34 and 35. */
    std::set<uint32_t> words;
    for (const ext_ring_ctrl_reg &r : EXT_RING_CTRL_MAIN)
        words.insert(r.reg);
    for (const ext_ring_ctrl_reg &r : EXT_RING_CTRL_SECOND)
        words.insert(r.reg);
    /* The integrated chip's words are registers of this chip's groups
     * too, which the ring set-ups write once; the recoveries never. */
    std::set<uint32_t> integrated_words, integrated_only;
    for (const ext_ring_ctrl_reg &r : EXT_RING_CTRL_MAIN)
        if (r.ring_no == 34 || r.ring_no == 35)
            integrated_words.insert(r.reg - 4);
    /* The register groups of the multi-link rings: the base word of each
     * end at the chip's offsets, the integrated chip's TQM groups one word
     * below, and both control registers of each ring. */
    std::set<uint32_t> ends, kicks;
    for (const ext_mlo_ring_groups &g : EXT_MLO_RING_GROUPS)
        ends.insert({g.src, g.dst});
    for (size_t i = 0; i < 2; i++) {
        integrated_only.insert(EXT_MLO_RING_GROUPS[i].src - 4);
        integrated_only.insert(EXT_MLO_RING_GROUPS[i].dst - 4);
    }
    for (const ext_ring_kick &k : EXT_RING_KICK)
        kicks.insert({k.reg_a, k.reg_b});
    /* The six pointer registers of each multi-link ring. */
    std::vector<std::vector<uint32_t>> ptr_regs;
    std::set<uint32_t> ptrs;
    for (size_t i = 0; i < EXT_RING_KICKS; i++) {
        const ext_ring_kick &k = EXT_RING_KICK[i];
        std::vector<uint32_t> regs{k.reg_a + EXT_RING_PTR_VALUE_ABOVE_CTRL, k.reg_b + EXT_RING_PTR_VALUE_ABOVE_CTRL};
        regs.insert(regs.end(), std::begin(EXT_RING_PTRS[i].ptr), std::end(EXT_RING_PTRS[i].ptr));
        ptrs.insert(regs.begin(), regs.end());
        ptr_regs.push_back(regs);
    }
    for (uint32_t w : ptrs)
        ASSERT_EQ(words.count(w) + kicks.count(w), 0u) << hex(w);
    std::string list;
    for (const std::set<uint32_t> *s : {&words, &integrated_words, &integrated_only, &ends, &kicks, &ptrs})
        for (uint32_t w : *s)
            list += (list.empty() ? "" : ",") + hex(w);

    const std::string script = test_support::run_path(std::string(g.name) + ".wlh");
    const std::string at = "@" + std::to_string(g.link) + " ";
    {
        std::ofstream f(script);
        f << "wlan up\nwmi init vdevs=16 peers=512\nmlo setup 0\nmlo ready 0\n"
          << at << "umac-recovery setup\n"
          << at << "umac-recovery start\n"
          << at << "umac-recovery start\n"
          << at << "vdev create 0 ap mac=" << g.mac << "\n"
          << at << "vdev start 0 freq=5180 width=80\n"
          << at << "vdev up 0 bssid=" << g.mac << "\n"
          << at << "vdev down 0\nmlo teardown 0\nwlan down\n";
        ASSERT_TRUE(f.good()) << script;
    }
    const wlanhost_lines::run_result r =
        wlanhost_lines::run(g.name,
                            {"--mlo", "--ext", g.slots, "--script", script},
                            {{"WLANFW_EXT_WATCH_LOG", watch}, {"WLANFW_EXT_WATCH", list}});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    std::vector<std::string> want;
    for (int round = 0; round < 2; round++)
        for (const char *bit : {"DO_PRE_RESET (0x1)", "DO_POST_RESET_START (0x2)", "DO_POST_RESET_COMPLETE (0x4)"})
            want.push_back("link" + std::to_string(g.link) + ": <- umac recovery: t2h " + bit + " acknowledged");
    want.push_back("link" + std::to_string(g.link) + ": == vdev 0: up");
    want.push_back("link" + std::to_string(g.link) + ": == vdev 0: down");
    want.push_back("== summary: passed");
    EXPECT_TRUE(wlanhost_lines::in_order(out, want)) << out;
    EXPECT_EQ(wlanhost_lines::count_of(out, "hw_ext: strict"), 0u) << out;

    /* The writes of the watched words, in order, by word. */
    const std::string text = test_support::shell_output("cat " + watch_link);
    std::map<uint32_t, std::vector<uint32_t>> by_word;
    std::vector<uint32_t> order;
    const std::vector<ext_watch_log::write> writes = ext_watch_log::writes(text);
    for (const ext_watch_log::write &w : writes) {
        by_word[w.ofs].push_back(w.value);
        order.push_back(w.ofs);
    }
    for (uint32_t w : integrated_only)
        EXPECT_EQ(by_word.count(w), 0u) << hex(w) << "\n" << text;
    /* The integrated chip's words of rings 34 and 35: the multi-link
     * set-up writes each at most once, before the first recovery, and no
     * recovery writes them (nor their restart value). */
    for (uint32_t w : integrated_words) {
        const std::vector<uint32_t> &v = by_word[w];
        EXPECT_LE(v.size(), 1u) << hex(w) << "\n" << text;
        EXPECT_EQ(std::count(v.begin(), v.end(), EXT_RING_CTRL_RESTART), 0) << hex(w);
    }
    size_t first_ctrl = order.size();
    for (size_t i = 0; i < order.size() && first_ctrl == order.size(); i++)
        if (words.count(order[i]) != 0)
            first_ctrl = i;
    for (size_t i = first_ctrl; i < order.size(); i++)
        EXPECT_EQ(integrated_words.count(order[i]), 0u) << hex(order[i]) << "\n" << text;
    /* Each word the recoveries drive takes a stop (0) and then a restart
     * (3) in each of them, and nothing else. */
    std::set<uint32_t> driven;
    for (const auto &[w, values] : by_word) {
        if (words.count(w) == 0)
            continue;
        SCOPED_TRACE(hex(w));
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

    /* The multi-link rings: the multi-link set-up of the group sets every
     * one of them up (TQM rings 34, 35, WBM 36, 37, REO second-table 3,
     * 4), so the recoveries drive each through its control word and the
     * forwarding state (bits 4-6) of both its control registers.  A ring
     * that carries a hardware channel has its source end programmed with
     * the bus address of the channel's ring: each of TQM, WBM and REO
     * has one such ring per partner chip. */
    uint32_t set_up[3] = {0, 0, 0};
    for (size_t i = 0; i < EXT_RING_KICKS; i++) {
        const ext_ring_kick &k = EXT_RING_KICK[i];
        SCOPED_TRACE("ring " + std::to_string(k.ring_no) + " of table " + std::to_string(k.table));
        const auto src = by_word.find(EXT_MLO_RING_GROUPS[i].src);
        ASSERT_NE(src, by_word.end()) << text;
        const bool programmed = !src->second.empty() && src->second.back() != 0;
        set_up[i / 2] += programmed ? 1u : 0u;
        uint32_t word = 0;
        for (const ext_ring_ctrl_reg &c : EXT_RING_CTRL_MAIN)
            word = k.table == 0 && c.ring_no == k.ring_no ? c.reg : word;
        for (const ext_ring_ctrl_reg &c : EXT_RING_CTRL_SECOND)
            word = k.table == 1 && c.ring_no == k.ring_no ? c.reg : word;
        ASSERT_NE(word, 0u);
        EXPECT_EQ(driven.count(word), 1u) << text;
        /* The pointer reset between the ring's stop and its restart, in
         * each recovery. */
        std::vector<size_t> at;
        for (size_t j = 0; j < order.size(); j++)
            if (order[j] == word)
                at.push_back(j);
        ASSERT_EQ(at.size(), 4u) << hex(word) << "\n" << text;
        for (size_t round = 0; round < 2; round++)
            for (uint32_t reg : ptr_regs[i]) {
                bool cleared = false;
                for (size_t j = at[2 * round] + 1; j < at[2 * round + 1] && !cleared; j++)
                    cleared = order[j] == reg && (writes[j].mask & EXT_RING_PTR_LOW) == EXT_RING_PTR_LOW &&
                              (writes[j].value & EXT_RING_PTR_LOW) == 0;
                EXPECT_TRUE(cleared) << "recovery " << round << ": " << hex(reg) << "\n" << text;
            }
        for (uint32_t reg : {k.reg_a, k.reg_b}) {
            std::vector<uint32_t> states;
            const auto it = by_word.find(reg);
            if (it != by_word.end())
                for (uint32_t v : it->second)
                    if (states.empty() || states.back() != (v >> 4 & 7u))
                        states.push_back(v >> 4 & 7u);
            ASSERT_GE(states.size(), 4u) << hex(reg) << "\n" << text;
            EXPECT_EQ(std::vector<uint32_t>(states.end() - 4, states.end()), (std::vector<uint32_t>{0, 1, 0, 1}))
                << hex(reg);
        }
    }
    for (uint32_t n : set_up)
        EXPECT_EQ(n, g.partners) << text;
}

}  // namespace

TEST(ExtUmacRecRingsE2E, TheAttachedRecoveryStopsAndRestartsItsRingsAtTheChipsControlWords)
{
    for (const group_case &g : kGroups) {
        SCOPED_TRACE(std::string("--ext ") + g.slots + ", link " + std::to_string(g.link));
        recovery_case(g);
    }
}

}  // namespace ext_umac_rec_rings_e2e
