/*
 * The host peer's lines of the PHY debug bodies: each body's words at
 * their places, the calibration timing contexts with their slots, and
 * TLVs of another length or tag left undecoded.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/htt_host_phy_debug.h"

namespace {

/* A TLV of tag whose value holds len bytes; words {n, v} set (n >= 1). */
host::htt_stats_tlv body(uint16_t tag, uint32_t len, std::initializer_list<std::pair<uint32_t, uint32_t>> words)
{
    // Word n lands at value byte 4 * (n - 1), since word 0 would be the header that value leaves
    // out: {2, 5180} fills bytes 4 to 7. n must therefore be at least 1 and at most len / 4, or
    // the copy leaves the buffer. Words not listed stay zero.
    host::htt_stats_tlv t;
    t.tag = tag;
    t.len = len;
    t.value.assign(len, 0);
    for (const auto &w : words)
        memcpy(&t.value[4 * (w.first - 1)], &w.second, 4);
    return t;
}

TEST(HttPhyDebugLines, EachBodyPrintsItsWords)
{
    struct row {
        host::htt_stats_tlv t;
        std::vector<std::string> lines;
    };
    // Fields expected as 0, such as cf2, come from words left unset. In the last row 0xFFFFFFFD
    // must print as -3 and 0xFFFFFF80 as -128, so those caps are read as signed.
    const row rows[] = {
        {body(124,
              168,
              {{2, 5180},
               {3, 5190},
               {5, 10},
               {6, 8},
               {8, 0x11},
               {9, 2},
               {10, 0x33},
               {11, 1},
               {17, 0xAB},
               {18, 3},
               {19, 0x1C},
               {20, 36},
               {21, 0xF6},
               {22, 0x880000},
               {23, 1},
               {27, 52}}),
         {"phy reset stats: phy 0 freq 5180 cf1 5190 cf2 0 mode 10 chan_flags 0x8 reset_flags 0x11 reset_kind 2 "
          "flags_copy 0x33 agile 1 rf_mode 0 ani_cca 52",
          "phy reset stats bb: cck_fir 0xab dyn_pri_chan 3 cca_threshold 0x1c chan_num 36 desense_sw 0xf6 desense_hw "
          "0x880000 table_index 1"}},
        {body(123, 28, {{2, 3}, {3, 40}, {4, 5}, {5, 6}, {6, 7}, {7, 9}}),
         {"phy reset counters: phy 0 cf_active_low_fail 3 cf_active_low_pass 40 phy_off_vreg 5 chan_switches 6 "
          "resets 7 temp_recal 9"}},
        {body(157, 632, {{2, 0xA1}, {5, 0x30}, {23, 30}, {24, 24}, {60, 0xFFFFFFFDu}, {61, 6}, {62, 0xFFFFFF80u}}),
         {"phy ctl power: tx_setting 0xa1 ctl_domain 0x30 max_tx 30 limit 24 array_gain_cap 1x1=-3 2x1=6 2x2=-128"}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.t.tag);
        EXPECT_EQ(host::htt_phy_debug_lines(r.t), r.lines);
    }
}

TEST(HttPhyDebugLines, CalibrationTimingListsEachContextsSlots)
{
    /* Byte offsets of the whole TLV; the value starts after its header. */
    host::htt_stats_tlv t = body(193, 1816, {});
    // Offsets here count the 4-byte header, so byte 12 is stored at value[8]; byte must be at
    // least 4.
    auto put = [&t](uint32_t byte, uint32_t v) { memcpy(&t.value[byte - 4], &v, 4); };
    put(12, 1);
    // The counts are one word per context from byte 12, so the fourth sits at 12 + 4 * 3 = 24.
    put(24, 9); /* more than eight: capped */
    const char *names[] = {"COLD_BOOT_CAL", "FULL_CHAN_SWITCH", "SCAN_CHAN_SWITCH", "DPD_SPLIT_CAL"};
    // Each name has 32 bytes, the first at byte 28. strlen leaves out the terminator, which the
    // zero-filled value supplies.
    for (uint32_t i = 0; i < 4; i++)
        memcpy(&t.value[28 + 32 * i - 4], names[i], strlen(names[i]));
    // This replaces the fourth name and fills bytes 124 to 155, right up to slot0, so a reader
    // must stop at 32 characters.
    memset(&t.value[28 + 32 * 3 - 4], 'X', 32); /* no terminating zero */
    const uint32_t slot0 = 156;
    // Distinct values make a mix-up of runs, min, max, last or type show in the line.
    put(slot0 + 4, 3), put(slot0 + 8, 100), put(slot0 + 12, 900), put(slot0 + 16, 450), put(slot0 + 48, 7);
    const std::vector<std::string> l = host::htt_phy_debug_lines(t);
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0], "cal timing COLD_BOOT_CAL: 1 types; type 7 runs 3 min 100 max 900 last 450");
    EXPECT_EQ(l[1], "cal timing FULL_CHAN_SWITCH: 0 types");
    // Only the prefix is compared: 11 characters of label, 32 of name and 10 of count.
    EXPECT_EQ(l[3].substr(0, 11 + 32 + 10), "cal timing " + std::string(32, 'X') + ": 8 types;");
}

TEST(HttPhyDebugLines, OtherLengthsAndTagsAreNotDecoded)
{
    // The first four have a known tag with a length 4 bytes off; the last pairs another tag with
    // the length that 124 accepts.
    const host::htt_stats_tlv cases[] = {
        body(124, 164, {}), body(123, 32, {}), body(157, 628, {}), body(193, 1812, {}), body(122, 168, {})};
    for (const host::htt_stats_tlv &t : cases) {
        SCOPED_TRACE(t.tag);
        EXPECT_TRUE(host::htt_phy_debug_lines(t).empty());
    }
}

}  // namespace
