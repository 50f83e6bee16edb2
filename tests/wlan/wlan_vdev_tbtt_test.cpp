/*
 * AP TBTT placement: the placement pass and its link types, the gap to a
 * station on another channel, the incremental re-placement after a
 * station's beacon with its drift threshold, the station drift correction,
 * the coexistence update, and beacon intervals of 0 from the host or from
 * received beacons.
 *
 * The test plays "WLAN RT0".  Each vdev's TSF and the local clock are the
 * test's own (the module's neighbour table); the WAL vdevs are real, on a
 * hand-made pdev, so the TBTT setting the AP receives is read back from
 * wal_sta_bt_sleep_config's record.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hw/hw_model.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/util/plat_module_idx.h"
#include "platform/util/plat_module_idx_testing.h"
#include "tests/wlan/resmgr_test_env.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_beacon.h"
#include "wal/wal_beacon_testing.h"
#include "wal/wal_pdev.h"
#include "wal/wal_swba.h"
#include "wal/wal_swba_testing.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/resmgr_ocs.h"
#include "wlan/resmgr/resmgr_testing.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_cmd.h"
#include "wlan/wlan_vdev_schedule.h"
#include "wlan/wlan_vdev_schedule_testing.h"
#include "wlan/wlan_vdev_tbtt.h"
#include "wlan/wlan_vdev_tbtt_testing.h"

namespace {

using wlan_test::WlanDevTest;

using wlan_test::log_rec;
using wlan_test::logs_since;

// Microseconds in one TU. Beacon intervals are stored in TU while TSFs, offsets and WAL settings
// are in µs, so the common 100 TU becomes 102400 µs, the modulus in most expected values below.
constexpr uint32_t kTu = 1024;
// Size of the vdev table and of the fixture's per-vdev arrays, which are indexed by vdev id. An id
// handed to make() must stay below it.
constexpr uint32_t kVdevs = 6;

// The local clock is 32 bits wide and the TSFs are 64. The expected drift values therefore
// subtract only the low half of a TSF and rely on unsigned wrap.
uint32_t g_now;
uint64_t g_tsf[WLAN_VDEV_TBL_SLOTS];

uint32_t fake_now(void) { return g_now; }
uint64_t fake_tsf(wlan_vdev *v) { return g_tsf[v->vdev_id]; }
const wlan_vdev_tbtt_ops k_ops = {fake_now, fake_tsf};

// The two formats differ in more than spacing. The full pass logs the offset from the station's
// TBTT (2048, for example), while the update logs the shift sent to the WAL (31548, for example).
// Comparing the format shows which path ran.
const char *const kPassFmt =
    "VDEV_MGR_AP_TBTT_CONFIG: vdev_id = %d, chan_mhz = 0x%x, tbtt_link_type = 0x%x, ni_intval = 0x%x, "
    "ap_tbtt_offset = 0x%x, is_bt_enable:%d";
const char *const kUpdateFmt =
    "VDEV_MGR_AP_TBTT_CONFIG: vdev_id =%d, chan_mhz = 0x%x, tbtt_link_type = 0x%x, ni_intval = 0x%x, "
    "tbtt_offset = 0x%x, is_bt_enabled:%d";

// Several tests walk a table of rows and call SetUp and TearDown around each row, on top of the
// calls gtest makes. Both must therefore tolerate being run again on the same object. The members
// below are not rebuilt between rows, so make() has to rewrite every field that a row depends on.
class VdevTbtt : public WlanDevTest<kVdevs> {
protected:
    whal_dev h_{};
    wal_pdev wal_pdev_{};
    wal_vdev wal_[kVdevs]{};
    wlan_bss_info bss_[kVdevs]{};

    bool with_wmi() const override { return false; }
    // The modules under test keep static state that outlives a fixture object, so it is cleared
    // before the fake clock and TSF hooks go in. A pairing or WAL record left by an earlier row
    // would otherwise satisfy the wrong expectation.
    void prepare() override
    {
        resmgr_reset();
        plat_module_idx_reset();
        wal_vdev_bcn_state_reset();
        wal_swba_ctx_reset();
        wlan_vdev_tbtt_reset();
        wlan_vdev_sched_reset();
        wlan_vdev_tbtt_ops_set(&k_ops);
        // Far above the TSFs that set_ttnt gives a 100 TU vdev (at most 38 * 102400 = 3891200), so
        // clock minus TSF starts as a positive value that fits in an int32_t.
        g_now = 0x40000000u;
        memset(g_tsf, 0, sizeof(g_tsf));
        h_.mac_id = 0;
        h_.regs = WHAL_PMAC0_REGS;
        wal_pdev_.whal = &h_;
        wal_pdev_.mac_id = 0;
    }
    void SetUp() override
    {
        WlanDevTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so this check is
        // needed before dev_ is dereferenced.
        if (HasFatalFailure())
            return;
        dev_->pdevs[0]->wal_dev = &wal_pdev_;
    }
    void restore() override
    {
        // The fake clock is withdrawn before the static state is cleared, so neither reaches the
        // next test.
        wlan_vdev_tbtt_ops_set(nullptr);
        wlan_vdev_tbtt_reset();
        wlan_vdev_sched_reset();
        wal_vdev_bcn_state_reset();
        wal_swba_ctx_reset();
    }
    void TearDown() override
    {
        WlanDevTest::TearDown();
        plat_module_idx_reset();
    }

    /* An up, active vdev of the mode with its beacon interval and channel. */
    wlan_vdev *make(uint32_t id, uint32_t opmode, uint16_t intval_tu, uint16_t chan = 5180)
    {
        wlan_vdev *v = wlan_vdev_get(id);
        v->vdev_state = WLAN_VDEV_STATE_UP | WLAN_VDEV_STATE_ACTIVE;
        v->ic_opmode = (uint8_t)opmode;
        v->mac_id = 0;
        wal_[id].vdev_id = id;
        wal_[id].pdev = &wal_pdev_;
        // Every mode other than AP becomes a station on the WAL side, including the monitor vdev
        // that the gap test creates.
        wal_[id].vdev_type = opmode == WLAN_IC_OPMODE_AP ? WAL_VDEV_TYPE_AP : WAL_VDEV_TYPE_STA;
        wal_[id].tsf_id = WAL_VDEV_SLOT_NONE;
        v->wal_vdev_ptr = &wal_[id];
        bss_[id].chan_mhz = chan;
        bss_[id].bcn_intval = intval_tu;
        v->bss_info = &bss_[id];
        return v;
    }
    wlan_vdev *ap(uint32_t id, uint16_t tu, uint16_t chan = 5180) { return make(id, WLAN_IC_OPMODE_AP, tu, chan); }
    wlan_vdev *sta(uint32_t id, uint16_t tu, uint16_t chan = 5180) { return make(id, WLAN_IC_OPMODE_STA, tu, chan); }

    /* Sets the vdev's TSF so that its next TBTT is ttnt µs away. */
    static void set_ttnt(const wlan_vdev *v, uint32_t ttnt_us)
    {
        // An interval of 0 counts as 100 TU here, matching the module's own rule. A test can then
        // set a TBTT on a vdev whose BSS record holds 0.
        const uint64_t i = (uint64_t)(v->bss_info->bcn_intval ? v->bss_info->bcn_intval : 100) * kTu;
        // The whole intervals vanish in the modulo, which leaves i - ttnt_us elapsed since the
        // last TBTT. With 100 TU and 30000 the TSF is 3788800 + 72400 = 3861200, and the next
        // multiple of 102400 is 30000 away. A ttnt equal to the interval puts the TSF exactly on a
        // TBTT.
        g_tsf[v->vdev_id] = 37 * i + (i - ttnt_us);
    }

    /* The TBTT setting the AP's WAL vdev last received. */
    const wal_sta_bt_cfg *wal_cfg(const wlan_vdev *v) { return wal_sta_bt_sleep_config_last(v->wal_vdev_ptr); }
};

/* ---- placement pass ----------------------------------------------------------------------- */

TEST_F(VdevTbtt, ApAloneGetsOffsetZeroTypeZero)
{
    wlan_vdev *a = ap(0, 100, 5180);
    // The AP's own phase is non-zero on purpose: with no station to follow, the shift must be 0
    // wherever the AP's TBTT lies.
    set_ttnt(a, 30000);
    const uint32_t mark = wlan_log_mem_written();
    wlan_vdev_ap_tbtt_config(0);

    EXPECT_EQ(a->tbtt_link_type, WLAN_TBTT_LINK_NONE);
    EXPECT_EQ(a->ap_tbtt_offset, 0);
    EXPECT_EQ(a->paired_vdev[0], nullptr);
    const wal_sta_bt_cfg *c = wal_cfg(a);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->next_tsf, 0u);
    EXPECT_EQ(c->sleep_dur, 100u << 10);
    auto logs = logs_since(mark, "VDEV_MGR_AP_TBTT_CONFIG");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].fmt, kPassFmt);
    // Argument order is vdev id, channel, link type, interval in TU, offset, Bluetooth flag. Later
    // tests index into the same order.
    EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{0, 5180, 0, 100, 0, 0}));
}

// The pass works on behalf of an AP. With just a station on the MAC it must neither log nor send a
// setting to the station's WAL vdev.
TEST_F(VdevTbtt, NoApLeavesTheWalAlone)
{
    wlan_vdev *s = sta(1, 100);
    set_ttnt(s, 1000);
    const uint32_t mark = wlan_log_mem_written();
    wlan_vdev_ap_tbtt_config(0);
    EXPECT_TRUE(logs_since(mark, "VDEV_MGR_AP_TBTT_CONFIG").empty());
    EXPECT_EQ(wal_cfg(s), nullptr);
}

TEST_F(VdevTbtt, ApAndStationOnOneChannelBeaconsTwoMsAfterTheStation)
{
    wlan_vdev *a = ap(0, 100, 5180);
    // 300 TU is a multiple of the AP's 100 TU, so the two beacons keep a fixed relation and the
    // pair can be linked.
    wlan_vdev *s = sta(1, 300, 5180);
    set_ttnt(a, 30000);
    set_ttnt(s, 100000);
    // Both bits are set beforehand so that the check below proves the pass clears them.
    a->ctrl_flags = 3u << 11;
    const uint32_t mark = wlan_log_mem_written();
    wlan_vdev_ap_tbtt_config(0);

    EXPECT_EQ(a->tbtt_link_type, WLAN_TBTT_LINK_SAME_CHAN);
    EXPECT_EQ(a->ap_tbtt_offset, 2048);
    EXPECT_EQ(a->ctrl_flags & (3u << 11), 0u);
    EXPECT_EQ(a->paired_vdev[0], s);
    EXPECT_EQ(s->paired_vdev[0], a);
    const wal_sta_bt_cfg *c = wal_cfg(a);
    ASSERT_NE(c, nullptr);
    /* 100000 + 2048 - 30000 */
    EXPECT_EQ(c->next_tsf, 72048u);
    // The duration follows the AP's interval, not the station's 300 TU.
    EXPECT_EQ(c->sleep_dur, 102400u);
    EXPECT_EQ(c->kind, 4u);
    /* The AP's TBTT, moved by the offset, lies 2048 µs after the station's. */
    EXPECT_EQ((30000u + (uint32_t)c->next_tsf) % 102400u, (100000u + 2048u) % 102400u);
    // The beacon context of the pdev must receive the same shift as the WAL vdev, or the two would
    // disagree about where the AP beacons.
    EXPECT_EQ(wal_swba_ctx_get(&wal_pdev_)->last_tbtt_offset, 72048u);
    auto logs = logs_since(mark, "VDEV_MGR_AP_TBTT_CONFIG");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{0, 5180, 1, 100, 2048, 0}));
}

// The shift is the station's time to TBTT plus the offset minus the AP's own time to TBTT, and
// that can be negative. It must be brought into 0 up to one AP interval before it is stored, since
// the field is unsigned.
TEST_F(VdevTbtt, OffsetWrapsIntoTheApInterval)
{
    wlan_vdev *a = ap(0, 100);
    wlan_vdev *s = sta(1, 100);
    set_ttnt(a, 101000);
    set_ttnt(s, 500);
    wlan_vdev_ap_tbtt_config(0);
    /* 500 + 2048 - 101000 = -98452 -> + 102400 */
    EXPECT_EQ(wal_cfg(a)->next_tsf, 3948u);
}

// Stale link data is planted in both vdevs. The MAC filter has to come before the reset: the down
// AP on MAC 0 loses its data, while the vdev on MAC 1 keeps its 55. Being ACTIVE without UP is not
// enough to be placed.
TEST_F(VdevTbtt, DownApIsResetAndUpVdevsOfOtherMacsAreIgnored)
{
    wlan_vdev *a = ap(0, 100);
    wlan_vdev *s = sta(1, 100);
    a->vdev_state = WLAN_VDEV_STATE_ACTIVE; /* not up */
    a->tbtt_link_type = 2;
    a->ap_tbtt_offset = 77;
    a->paired_vdev[0] = s;
    s->mac_id = 1;
    s->ap_tbtt_offset = 55;
    wlan_vdev_ap_tbtt_config(0);
    EXPECT_EQ(a->tbtt_link_type, 0u);
    EXPECT_EQ(a->ap_tbtt_offset, 0);
    EXPECT_EQ(a->paired_vdev[0], nullptr);
    EXPECT_EQ(s->ap_tbtt_offset, 55) << "a vdev of another MAC is not touched";
    EXPECT_EQ(wal_cfg(a), nullptr);
}

TEST_F(VdevTbtt, StationOnAnotherChannelUsesGapG)
{
    // t is the MAC's timing value T. The flags describe an extra vdev, the pdev feature bit and
    // that vdev's offload and Bluetooth bits, and gap is the resulting distance from the station's
    // TBTT.
    struct row {
        uint32_t t;
        bool gap_vdev, pdev_bit4, offld_bit0, bt;
        uint32_t gap;
    };
    // Without the extra vdev the gap is 20480 while T is below 5120, and T + 36864 from there on,
    // so 5120 gives 41984. With it, even T = 3000 gives 3000 + 36864 = 39864, unless both the pdev
    // bit and the offload bit are set, which gives 25600. Bluetooth on the extra vdev cancels its
    // effect: T = 0 is back to 20480 and T = 6000 gives 42864.
    const row rows[] = {
        {0, false, false, false, false, 20480},   {5119, false, false, false, false, 20480},
        {5120, false, false, false, false, 41984}, {0, true, true, true, false, 25600},
        {0, true, true, false, false, 36864},      {3000, true, false, true, false, 39864},
        {0, true, true, true, true, 20480},        {6000, true, true, true, true, 42864},
    };
    for (const row &r : rows) {
        SetUp();
        wlan_vdev *a = ap(0, 100, 5180);
        wlan_vdev *s = sta(1, 100, 2412);
        set_ttnt(a, 10000);
        set_ttnt(s, 20000);
        wlan_vdev_tbtt_mac_timing_set(0, r.t);
        dev_->pdevs[0]->feature_flags = r.pdev_bit4 ? WLAN_PDEV_F_TBTT_SHORT_GAP : 0;
        if (r.gap_vdev) {
            // A monitor vdev with sub_opmode 3 on the same MAC. It influences the gap but is no
            // station, so the link type stays the one for a single station on another channel.
            wlan_vdev *g = make(2, WLAN_IC_OPMODE_MONITOR, 100);
            g->sub_opmode = 3;
            g->offload_flags = r.offld_bit0 ? WLAN_VDEV_OFFLD_BIT0 : 0;
            g->ctrl_flags2 = r.bt ? WLAN_VDEV_CTRL2_BT_ENABLE : 0;
        }
        wlan_vdev_ap_tbtt_config(0);
        SCOPED_TRACE(r.t);
        SCOPED_TRACE(r.gap);
        EXPECT_EQ(a->tbtt_link_type, WLAN_TBTT_LINK_OTHER_CHAN);
        EXPECT_EQ((uint32_t)a->ap_tbtt_offset, r.gap);
        EXPECT_EQ(wlan_vdev_sched_get(a)->tbtt_link_type, WLAN_TBTT_LINK_OTHER_CHAN);
        // The schedule record remembers that the 25600 rule was applied. In every other row it
        // must read 0.
        EXPECT_EQ(wlan_vdev_sched_get(a)->sub3_rule, r.gap == 25600 ? 1u : 0u);
        EXPECT_EQ(wlan_vdev_sched_mac_get(0)->tbtt_timing_us, r.t);
        // For the first row this is 20000 + 20480 - 10000 = 30480.
        EXPECT_EQ(wal_cfg(a)->next_tsf, (20000u + r.gap - 10000u) % 102400u);
        TearDown();
    }
}

TEST_F(VdevTbtt, TwoStationsOnOneOtherChannelAnchorOnTheNearerOne)
{
    struct row {
        uint32_t t1, t2;   /* ttnt of STA1 and STA-same */
        uint32_t anchor;   /* vdev id */
    };
    /* d = t1 - t2 wrapped into (0, m]: STA1 is the anchor when d < m - d. */
    const row rows[] = {{50000, 30000, 1}, {30000, 90000, 1}, {90000, 30000, 2}, {30000, 50000, 2}};
    // Rows 1 and 3 show both outcomes. 50000 - 30000 gives d = 20000 against 82400, so STA1 is the
    // anchor; 90000 - 30000 gives 60000 against 42400, so the other station is. The anchor is thus
    // the later beacon of the closer pair, and the AP is placed behind both.
    for (const row &r : rows) {
        SetUp();
        wlan_vdev *a = ap(0, 100, 5180);
        wlan_vdev *s1 = sta(1, 100, 2412);
        wlan_vdev *s2 = sta(2, 200, 2412);
        set_ttnt(a, 10000);
        set_ttnt(s1, r.t1);
        set_ttnt(s2, r.t2);
        // T is below 5120, yet the expected gap is 1000 + 36864. The 20480 shortcut for a single
        // station does not apply when there are two.
        wlan_vdev_tbtt_mac_timing_set(0, 1000);
        wlan_vdev_ap_tbtt_config(0);
        SCOPED_TRACE(r.t1);
        EXPECT_EQ(a->tbtt_link_type, WLAN_TBTT_LINK_TWO_STA_OTHER);
        EXPECT_EQ(a->ap_tbtt_offset, 1000 + 36864);
        wlan_vdev *anchor = wlan_vdev_get(r.anchor);
        EXPECT_EQ(a->paired_vdev[0], anchor);
        // The order of the pair matters: slot 0 is the anchor that the offset is measured from and
        // slot 1 is the other station. Both stations point back to the AP.
        EXPECT_EQ(a->paired_vdev[1], r.anchor == 1 ? s2 : s1);
        EXPECT_EQ(s1->paired_vdev[0], a);
        EXPECT_EQ(s2->paired_vdev[0], a);
        const uint32_t ta = r.anchor == 1 ? r.t1 : r.t2;
        EXPECT_EQ(wal_cfg(a)->next_tsf, (ta + 37864u - 10000u) % 102400u);
        TearDown();
    }
}

// Two intervals are compatible when one is a multiple of the other. An AP of 300 TU suits both
// stations and takes STA1, 150 TU suits only the second, and 70 TU suits neither, so that AP is
// placed as if alone.
TEST_F(VdevTbtt, IncompatibleStationsOnAnotherChannelFallBackToOne)
{
    struct row {
        uint16_t ap_tu;
        uint32_t type;
        int anchor; /* -1 none */
    };
    /* STA1 100 TU, STA-same 150 TU: incompatible. */
    const row rows[] = {{100, 2, 1}, {300, 2, 1}, {150, 2, 2}, {70, 0, -1}};
    for (const row &r : rows) {
        SetUp();
        wlan_vdev *a = ap(0, r.ap_tu, 5180);
        wlan_vdev *s1 = sta(1, 100, 2412);
        wlan_vdev *s2 = sta(2, 150, 2412);
        set_ttnt(a, 1000);
        set_ttnt(s1, 2000);
        set_ttnt(s2, 3000);
        wlan_vdev_ap_tbtt_config(0);
        SCOPED_TRACE(r.ap_tu);
        EXPECT_EQ(a->tbtt_link_type, r.type);
        if (r.anchor < 0) {
            EXPECT_EQ(a->paired_vdev[0], nullptr);
            EXPECT_EQ(wal_cfg(a)->next_tsf, 0u);
        } else {
            EXPECT_EQ(a->paired_vdev[0], wlan_vdev_get((uint32_t)r.anchor));
            // The station that was passed over must not keep a link to the AP, or its beacons
            // would trigger updates for an AP that does not follow it.
            EXPECT_EQ(a->paired_vdev[0] == s1 ? s2->paired_vdev[0] : s1->paired_vdev[0], nullptr);
            // The reset leaves T at 0, so the single-station gap of 20480 applies: 2000 + 20480 -
            // 1000 = 21480 with STA1 as anchor.
            EXPECT_EQ(wal_cfg(a)->next_tsf, (r.anchor == 1 ? 2000u : 3000u) + 20480u - 1000u);
        }
        TearDown();
    }
}

TEST_F(VdevTbtt, StationsOnTwoChannelsNearAndFar)
{
    struct row {
        uint32_t ta, tb;   /* ttnt of A (AP's channel) and B */
        uint32_t type;
        int32_t g;
    };
    /* T = 0, m = 102400; d = ta - tb wrapped into (0, m], e = m - d. */
    const row rows[] = {
        {20000, 10000, 4, 37064 - 10000},             /* d 10000 < e */
        {10000, 20000, 4, 10000 - 37064},             /* d 92400, e 10000 */
        {60000, 10000, 5, 50},                        /* d 50000, e 52400 */
        {10000, 60000, 5, -50},                       /* d 52400, e 50000 */
    };
    // The offset g counts from A's TBTT. When the stations are near each other (type 4) it lands
    // the AP 37064 µs from B: 20000 + 27064 = 10000 + 37064 in the first row, and 37064 before B
    // in the second. When they are far apart (type 5) the AP stays 50 µs from A, after or before
    // it according to the order of the stations.
    for (const row &r : rows) {
        SetUp();
        wlan_vdev *a = ap(0, 100, 5180);
        wlan_vdev *sa = sta(1, 100, 5180);
        wlan_vdev *sb = sta(2, 100, 2412);
        set_ttnt(a, 5000);
        set_ttnt(sa, r.ta);
        set_ttnt(sb, r.tb);
        wlan_vdev_ap_tbtt_config(0);
        SCOPED_TRACE(r.ta);
        EXPECT_EQ(a->tbtt_link_type, r.type);
        EXPECT_EQ(a->ap_tbtt_offset, r.g);
        EXPECT_EQ(a->paired_vdev[0], sa);
        EXPECT_EQ(a->paired_vdev[1], sb);
        EXPECT_EQ(sb->paired_vdev[0], a);
        // One interval is added because g can outweigh the rest: 10000 - 5000 - 27064 = -22064
        // becomes 80336.
        const int64_t off = ((int64_t)r.ta - 5000 + r.g + 102400) % 102400;
        EXPECT_EQ(wal_cfg(a)->next_tsf, (uint64_t)off);
        TearDown();
    }
}

// The two stations cannot be combined, since 150 is no multiple of 100, and 150 does not divide
// the AP's 200 either. The pass falls back to the one usable station and its 2048 µs offset.
TEST_F(VdevTbtt, StationsOnTwoChannelsIncompatible)
{
    /* STA1 (on the AP's channel) 100 TU, other 150 TU, AP 200 TU: type 1 with STA1. */
    wlan_vdev *a = ap(0, 200, 5180);
    wlan_vdev *s1 = sta(1, 100, 5180);
    sta(2, 150, 2412);
    set_ttnt(a, 1000);
    set_ttnt(s1, 4000);
    wlan_vdev_ap_tbtt_config(0);
    EXPECT_EQ(a->tbtt_link_type, WLAN_TBTT_LINK_SAME_CHAN);
    EXPECT_EQ(a->paired_vdev[0], s1);
    EXPECT_EQ(wal_cfg(a)->next_tsf, 4000u + 2048u - 1000u);
}

/* ---- incremental re-placement ----------------------------------------------------------------- */

TEST_F(VdevTbtt, DriftUpToOneMsLeavesThePlacement)
{
    struct row {
        int32_t now_step;  /* local clock moves by this much */
        bool recompute;
    };
    // Both ends of the band are inclusive: 1000 µs either way leaves the placement, and 1001
    // either way redoes it.
    const row rows[] = {{0, false}, {1000, false}, {-1000, false}, {1001, true}, {-1001, true}};
    for (const row &r : rows) {
        SetUp();
        wlan_vdev *a = ap(0, 100);
        wlan_vdev *s = sta(1, 100);
        set_ttnt(a, 30000);
        set_ttnt(s, 60000);
        wlan_vdev_ap_tbtt_config(0);
        ASSERT_EQ(wal_cfg(a)->next_tsf, 32048u);
        // On a station this field holds local clock minus TSF, not a placement offset. The full
        // pass records it as the baseline that later drift is measured against.
        EXPECT_EQ(s->ap_tbtt_offset, (int32_t)(g_now - (uint32_t)g_tsf[1]));
        /* The station's TSF moves 500 µs; the local clock by 500 + step. */
        g_tsf[1] += 500;
        // Clock and TSF advance by a common 500 µs, which cancels out, so the drift equals
        // now_step alone.
        g_now += 500 + r.now_step;
        const uint32_t mark = wlan_log_mem_written();
        wlan_vdev_ap_tbtt_config_update(s);
        SCOPED_TRACE(r.now_step);
        auto logs = logs_since(mark, "VDEV_MGR_AP_TBTT_CONFIG");
        if (!r.recompute) {
            EXPECT_TRUE(logs.empty());
            EXPECT_EQ(wal_cfg(a)->next_tsf, 32048u);
        } else {
            ASSERT_EQ(logs.size(), 1u);
            EXPECT_EQ(logs[0].fmt, kUpdateFmt);
            // The AP's TSF did not move, so just the station's part changes: 59500 + 2048 - 30000
            // = 31548.
            EXPECT_EQ(wal_cfg(a)->next_tsf, 31548u) << "the station's TBTT came 500 µs nearer";
            EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{0, 5180, 1, 100, 31548, 0}));
            EXPECT_EQ(s->ap_tbtt_offset, (int32_t)(g_now - (uint32_t)g_tsf[1])) << "drift corrected";
        }
        TearDown();
    }
}

TEST_F(VdevTbtt, DriftCorrectionLowersThePauseDelayOfAnOffloadStation)
{
    // Its address merely serves as a non-null link.
    int link = 0;
    wlan_vdev *s = sta(1, 100);
    s->resmgr_link = &link;
    s->pause_delay_us = 12000;
    s->max_pause_delay_us = 20000;
    wlan_vdev_corr_sta_tbtt_drift(s);
    EXPECT_EQ(s->max_pause_delay_us, 20000u) << "offload bit 0 clear";
    s->offload_flags = WLAN_VDEV_OFFLD_BIT0;
    // Same call, with the offload bit as the sole difference: both delays now drop to 7000,
    // whereas the call above left the maximum at 20000.
    wlan_vdev_corr_sta_tbtt_drift(s);
    EXPECT_EQ(s->max_pause_delay_us, 7000u);
    EXPECT_EQ(s->pause_delay_us, 7000u);
    // The link points to a local that dies with this function, so it is cleared before the
    // teardown runs.
    s->resmgr_link = nullptr;
}

TEST_F(VdevTbtt, UpdateWithoutPairedApStops)
{
    wlan_vdev *s = sta(1, 100);
    set_ttnt(s, 1000);
    // The step exceeds the 1 ms threshold, so the update gets past the drift check and stops for
    // want of a paired AP.
    g_now += 5000;
    const uint32_t mark = wlan_log_mem_written();
    wlan_vdev_ap_tbtt_config_update(s);
    EXPECT_TRUE(logs_since(mark, "VDEV_MGR_AP_TBTT_CONFIG").empty());
    // The station's own baseline is still refreshed: drift correction does not depend on there
    // being an AP to move.
    EXPECT_EQ(s->ap_tbtt_offset, (int32_t)(g_now - (uint32_t)g_tsf[1]));
    // A null station must be accepted and ignored.
    wlan_vdev_ap_tbtt_config_update(nullptr);
}

// The full pass picks the anchor by plain comparison, here d = 20000 against 82400. The update
// swaps only once the current anchor is worse by more than 200 µs, so that jitter around the
// midpoint does not make the AP jump between stations.
TEST_F(VdevTbtt, UpdateTwoStationsSwitchesAnchorPastHysteresis)
{
    wlan_vdev *a = ap(0, 100, 5180);
    wlan_vdev *s1 = sta(1, 100, 2412);
    wlan_vdev *s2 = sta(2, 100, 2412);
    set_ttnt(a, 10000);
    set_ttnt(s1, 50000);
    set_ttnt(s2, 30000);
    wlan_vdev_ap_tbtt_config(0);
    ASSERT_EQ(a->tbtt_link_type, WLAN_TBTT_LINK_TWO_STA_OTHER);
    ASSERT_EQ(a->paired_vdev[0], s1);
    /* Now STA1's TBTT moves so that d (s1 vs s2) = 60000 > e + 200 = 42600. */
    set_ttnt(s1, 90000);
    g_now += 5000;
    wlan_vdev_ap_tbtt_config_update(s1);
    EXPECT_EQ(a->paired_vdev[0], s2);
    EXPECT_EQ(a->paired_vdev[1], s1);
    // T is 0, so the gap is 36864 and the shift comes to 56864, counted from the new anchor's
    // 30000.
    EXPECT_EQ(wal_cfg(a)->next_tsf, 30000u + 36864u - 10000u);
}

TEST_F(VdevTbtt, UpdateTwoChannelsMovesBetweenNearAndFar)
{
    // type0 and prev are the AP's link type and offset before the update. The outcome depends on
    // them as well as on the new times to TBTT, and in the rows c is the smaller of d and e.
    struct row {
        uint32_t type0;
        int32_t prev;
        uint32_t ta, tb;
        uint32_t type;
        int32_t g;
    };
    /* T = 0. */
    const row rows[] = {
        {4, 100, 60000, 10000, 5, 50},            /* c 50000 >= 16584 */
        {4, 100, 10100, 10000, 4, 37064 - 100},   /* c 100 <= 199, P >= 0 */
        {4, -100, 10100, 10000, 4, -37064 - 100}, /* P < 0 */
        {4, 100, 10000, 10100, 4, 37064 + 100},   /* d > e: B0 + e */
        {4, 100, 15000, 10000, 4, 37064 - 5000},
        {5, 50, 60000, 10000, 5, 50},             /* d - e - 200 = -2600 */
        {5, -50, 10000, 60000, 5, -50},           /* d 52400, e 50000: 2400 + 200 > 0 */
        {5, 50, 15000, 10000, 4, 37064 - 5000},   /* c < 16384 */
    };
    // Type 4 is left at c >= 16584 and type 5 at c < 16384, a 200 µs band in which the type holds.
    // Within 199 µs of each other the stations' order is unreliable, so the sign of the previous
    // offset picks the side: with d = 100, +100 gives 36964 (after B) and -100 gives -37164
    // (before B).
    for (const row &r : rows) {
        SetUp();
        wlan_vdev *a = ap(0, 100, 5180);
        wlan_vdev *sa = sta(1, 100, 5180);
        wlan_vdev *sb = sta(2, 100, 2412);
        set_ttnt(a, 5000);
        set_ttnt(sa, 20000);
        set_ttnt(sb, 10000);
        wlan_vdev_ap_tbtt_config(0);
        // The pass above is needed for the pairing. Its type and offset are then overwritten to
        // put the AP in the earlier state that the row calls for.
        a->tbtt_link_type = (uint8_t)r.type0;
        a->ap_tbtt_offset = r.prev;
        set_ttnt(sa, r.ta);
        set_ttnt(sb, r.tb);
        // Large enough to pass the 1 ms drift check in every row, whichever way the station's TSF
        // was just moved.
        g_now += 50000;
        wlan_vdev_ap_tbtt_config_update(sa);
        SCOPED_TRACE(::testing::Message() << r.type0 << " " << r.prev << " " << r.ta << " " << r.tb);
        EXPECT_EQ(a->tbtt_link_type, r.type);
        EXPECT_EQ(a->ap_tbtt_offset, r.g);
        // Two modulos are needed because C++ keeps the sign of the dividend: 10100 - 5000 - 37164
        // = -32064 has to become 70336.
        const int64_t off = (((int64_t)r.ta - 5000 + r.g) % 102400 + 102400) % 102400;
        EXPECT_EQ(wal_cfg(a)->next_tsf, (uint64_t)off);
        TearDown();
    }
}

/* ---- beacon intervals from outside -------------------------------------------------------- */

TEST_F(VdevTbtt, ZeroBeaconIntervalIsTakenAsOneHundredTu)
{
    /* Vdev parameter 0x3 and received beacons may both leave 0 in the BSS record. */
    wlan_vdev *a = ap(0, 0, 5180);
    wlan_vdev *s = sta(1, 0, 5180);
    g_tsf[0] = 1000000;  /* 1000000 mod 102400 = 78400 */
    g_tsf[1] = 2000000;  /* 2000000 mod 102400 = 54400 */
    // The interval argument and the BSS record are both 0 here, and the result must still be that
    // of 100 TU instead of a division by zero.
    EXPECT_EQ(wlan_vdev_time_to_next_tbtt(a, 0), 102400u - 78400u);
    EXPECT_EQ(wlan_vdev_tbtt_intval_tu(a), 100u);
    const uint32_t mark = wlan_log_mem_written();
    wlan_vdev_ap_tbtt_config(0);
    EXPECT_EQ(a->tbtt_link_type, WLAN_TBTT_LINK_SAME_CHAN);
    ASSERT_NE(wal_cfg(a), nullptr);
    EXPECT_EQ(wal_cfg(a)->sleep_dur, 100u << 10);
    /* (102400 - 54400) + 2048 - (102400 - 78400) */
    EXPECT_EQ(wal_cfg(a)->next_tsf, 26048u);
    auto logs = logs_since(mark, "VDEV_MGR_AP_TBTT_CONFIG");
    ASSERT_EQ(logs.size(), 1u);
    // The log shows the interval that was used, not the 0 that is stored.
    EXPECT_EQ(logs[0].args[3], 100u);
    // The clock step alone forces a new placement. Neither TSF moved, so the same 26048 must come
    // out of the update path.
    g_now += 3000;
    wlan_vdev_ap_tbtt_config_update(s);
    EXPECT_EQ(wal_cfg(a)->next_tsf, 26048u);
    EXPECT_EQ(wlan_vdev_tbtt_hp_intval_tu(0), 100u);
}

TEST_F(VdevTbtt, BeaconIntervalParameterRedoesThePlacement)
{
    struct row {
        uint32_t value;     /* the host's parameter 0x3 */
        uint32_t tu;        /* what the placement works with */
    };
    /* 0 and values whose low 16 bits are 0 would divide by zero. */
    const row rows[] = {{300, 300}, {0, 100}, {0x10000, 100}, {0x10064, 100}};
    for (const row &r : rows) {
        SetUp();
        wlan_vdev *a = ap(0, 100, 5180);
        wlan_vdev *s = sta(1, 100, 5180);
        g_tsf[0] = 1000000;
        g_tsf[1] = 2000000;
        // No placement call follows: setting the parameter must itself redo the placement. The BSS
        // field is 16 bits wide, so 0x10064 arrives as 100 and 0x10000 as 0, which again counts as
        // 100.
        wlan_vdev_set_param(a, 0x3, r.value);
        SCOPED_TRACE(r.value);
        ASSERT_NE(wal_cfg(a), nullptr) << "the placement ran";
        EXPECT_EQ(wal_cfg(a)->sleep_dur, r.tu << 10);
        EXPECT_EQ(a->tbtt_link_type, WLAN_TBTT_LINK_SAME_CHAN);
        const uint32_t i = r.tu * kTu;
        // The station stays at 100 TU, hence the fixed 102400, while i is the AP's new interval.
        // For 300 TU the AP's TBTT is 307200 - 78400 = 228800 away, so 48000 + 2048 - 228800 =
        // -178752 wraps to 128448. The 64-bit cast keeps that intermediate value signed.
        const uint32_t want = (uint32_t)(((int64_t)(102400 - 2000000 % 102400) + 2048 - (i - 1000000 % i)) % i + i) % i;
        EXPECT_EQ(wal_cfg(a)->next_tsf, want);
        EXPECT_EQ(s->paired_vdev[0], a);
        TearDown();
    }
}

// The extreme case for the sum: the station is a full interval of 67107840 µs away and the AP 1
// µs. The result must wrap to 2047.
TEST_F(VdevTbtt, LargestBeaconIntervalDoesNotOverflow)
{
    wlan_vdev *a = ap(0, 0xFFFF, 5180);
    wlan_vdev *s = sta(1, 0xFFFF, 5180);
    set_ttnt(a, 1);
    set_ttnt(s, 0xFFFFu * kTu);
    wlan_vdev_ap_tbtt_config(0);
    EXPECT_EQ(wal_cfg(a)->sleep_dur, 0xFFFFu << 10);
    EXPECT_EQ(wal_cfg(a)->next_tsf, (0xFFFFull * kTu + 2048 - 1) % (0xFFFFull * kTu));
}

TEST_F(VdevTbtt, HpIntervalRoundsShortBeaconIntervalsUpToOneHundredTu)
{
    // Intervals up to 50 TU are multiplied until they reach at least 100, so each period still
    // ends on a beacon: 33 needs four periods because three give 99. From 51 on the interval is
    // used as it is, and 0 counts as 100.
    const uint32_t rows[][2] = {{40, 120}, {50, 100}, {51, 51}, {33, 132}, {1, 100}, {100, 100}, {0, 100}};
    for (const auto &r : rows)
        EXPECT_EQ(wlan_vdev_tbtt_hp_intval_tu(r[0]), r[1]) << r[0];
}

TEST_F(VdevTbtt, TimeToNextDtimAdvancesByWholePeriods)
{
    // The result is rounded down to whole beacon intervals, so adding it to a TBTT gives another
    // TBTT. In the first case 228800 µs remain, which becomes two intervals.
    wlan_vdev *s = sta(1, 100);
    g_tsf[1] = 1000000;
    /* I = 102400, p = 3: span 307200; first DTIM past 1000000 is 1228800. */
    EXPECT_EQ(wlan_vdev_time_to_next_dtim(s, 102400, 3), 204800u);
    g_tsf[1] = 1100000;  /* 128800 left, rounded down to 102400 */
    EXPECT_EQ(wlan_vdev_time_to_next_dtim(s, 102400, 3), 102400u);
    g_tsf[1] = 1300000;  /* passed: next 1536000, 236000 left */
    EXPECT_EQ(wlan_vdev_time_to_next_dtim(s, 102400, 3), 204800u);
    // A zero interval or period yields 0, since neither can be used as a divisor.
    EXPECT_EQ(wlan_vdev_time_to_next_dtim(s, 0, 3), 0u);
    EXPECT_EQ(wlan_vdev_time_to_next_dtim(s, 102400, 0), 0u);
}

/* ---- coexistence ----------------------------------------------------------------------------- */

TEST_F(VdevTbtt, CoexEventOneWithoutResourceManagerIsTraced)
{
    wlan_vdev *a = ap(0, 100);
    a->ctrl_flags2 = WLAN_VDEV_CTRL2_BT_ENABLE;
    wlan_vdev_tbtt_coex_update(a, WLAN_TBTT_COEX_EVT_BT);
    EXPECT_EQ(a->ctrl_flags2, WLAN_VDEV_CTRL2_BT_ENABLE) << "nothing to copy from";
    // The AP is up, so a placement would have left a WAL record, as it does for an AP alone. The
    // single null check below therefore covers this unhandled event and the call before it.
    wlan_vdev_tbtt_coex_update(a, 2);
    EXPECT_EQ(wal_cfg(a), nullptr);
}

/* ---- station drift with a high-priority request ------------------------------------------ */

void ignore_cb(resmgr_chreq *, uint32_t, void *) {}

// Drift correction with a high-priority request needs a real resource manager and channel request,
// so this fixture builds on that environment and initialises the vdev table itself.
class VdevTbttDrift : public resmgr_test::Env {
protected:
    wal_vdev wal_sta_{};
    wlan_bss_info bss_{};
    resmgr_chreq *rq_ = nullptr;

    void SetUp() override
    {
        resmgr_test::Env::SetUp();
        ASSERT_EQ(wlan_vdev_tbl_init(dev_, kVdevs), 0u);
        wlan_vdev_tbtt_reset();
        wlan_vdev_sched_reset();
        wlan_vdev_tbtt_ops_set(&k_ops);
        memset(g_tsf, 0, sizeof(g_tsf));
        resmgr_chan c{2412, 0, 0};
        resmgr_chreq_params p{};
        // Duration and interval start at values that no row expects, so a correction that changed
        // nothing would show. The priority is there to prove that unrelated fields survive.
        p.priority = 5;
        p.duration_us = 30000;
        p.interval_us = 30000;
        rq_ = resmgr_chreq_create(rm_, &wal_, &c, &p, ignore_cb, nullptr);
        ASSERT_NE(rq_, nullptr);
    }
    void TearDown() override
    {
        // The request belongs to the resource manager, so it must go before the base TearDown
        // takes that down. It is null when SetUp stopped early.
        if (rq_ != nullptr)
            resmgr_chreq_stop_delete(rm_, rq_, 0);
        wlan_vdev_tbtt_ops_set(nullptr);
        wlan_vdev_tbtt_reset();
        wlan_vdev_sched_reset();
        resmgr_test::Env::TearDown();
    }
    wlan_vdev *sta(uint16_t tu, uint8_t dtim)
    {
        wlan_vdev *v = wlan_vdev_get(1);
        v->vdev_state = WLAN_VDEV_STATE_UP | WLAN_VDEV_STATE_ACTIVE;
        v->ic_opmode = WLAN_IC_OPMODE_STA;
        wal_sta_.vdev_id = 1;
        v->wal_vdev_ptr = &wal_sta_;
        bss_.chan_mhz = 2412;
        bss_.bcn_intval = tu;
        bss_.dtim_period = dtim;
        v->bss_info = &bss_;
        // The correction finds the request through the vdev's schedule record. Without this link
        // it would only update the offset.
        wlan_vdev_sched_get(v)->hp_req = rq_;
        return v;
    }
};

TEST_F(VdevTbttDrift, HpRequestMovesToTheStationsTbtt)
{
    struct row {
        uint16_t tu;
        uint8_t dtim;
        uint32_t now;
        uint32_t hp_int;      /* µs */
        uint32_t start_rel;   /* start - now */
        uint32_t dtim_rel;    /* dtim start - start */
    };
    /* TSF 1526480 at 40 TU (40960 µs): ttnt 30000.  The remainder
     * (ttnt + now - TSF) mod 40960 is 35424 for the first clock, 100 for
     * the second (plus one HP interval).  DTIM 3: next DTIM TSF 1597440,
     * 70960 away, rounded down to 40960. */
    const row rows[] = {
        {40, 0, 0x40000000u, 122880, 35424 - 5120, 0},
        {40, 0, 5592580u, 122880, 100 - 5120 + 122880, 0},
        {40, 0, 5597599u, 122880, 5119 - 5120 + 122880, 0},   /* remainder 5119: one interval on */
        {40, 0, 5597600u, 122880, 5120 - 5120, 0},            /* remainder 5120 */
        {50, 0, 0x40000000u, 102400, 45664 - 5120, 0},        /* 50 TU: every 100 TU */
        {51, 0, 0x40000000u, 52224, 44640 - 5120, 0},         /* 51 TU stays */
        {40, 3, 0x40000000u, 122880, 35424 - 5120, 40960},
    };
    // The rows share one fixture and one request, so each correction has to overwrite the timing
    // left by the row before.
    for (const row &r : rows) {
        SCOPED_TRACE(r.now);
        g_now = r.now;
        g_tsf[1] = 1526480;
        wlan_vdev *s = sta(r.tu, r.dtim);
        const uint32_t mark = wlan_log_mem_written();
        wlan_vdev_corr_sta_tbtt_drift(s);
        EXPECT_EQ(s->ap_tbtt_offset, (int32_t)(r.now - 1526480u));
        EXPECT_EQ(wlan_vdev_sched_get(s)->sta_offset_us, s->ap_tbtt_offset);
        ASSERT_NE(rq_->params, nullptr);
        // The request lasts 10240 µs and starts 5120 before the TBTT, which centres it on the
        // beacon. When the TBTT is nearer than that, the start would already have passed, so one
        // interval is added: 100 - 5120 + 122880 = 117860. At exactly 5120 the start is the
        // current clock value.
        EXPECT_EQ(rq_->params->duration_us, 10240u);
        EXPECT_EQ(rq_->params->interval_us, r.hp_int);
        EXPECT_EQ(rq_->params->start_tsf, r.now + r.start_rel);
        EXPECT_EQ(rq_->params->priority, 5u) << "other fields are kept";
        auto logs = logs_since(mark, "Corr_sta_tbtt_drift");
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].fmt, "Corr_sta_tbtt_drift: vdev_id = %d, chan_mhz = 0x%x, start_tsf = 0x%x 0x%x");
        if (r.dtim != 0) {
            EXPECT_EQ(rq_->params->dtim_start_tsf, r.now + r.start_rel + r.dtim_rel);
            EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{1, 2412, r.now + r.start_rel, r.now + r.start_rel + r.dtim_rel}));
        }
    }
}

TEST_F(VdevTbttDrift, CoexEventCopiesResourceManagerBitAndPlacesAgain)
{
    for (uint32_t bit : {1u, 0u}) {
        SCOPED_TRACE(bit);
        wlan_vdev *a = wlan_vdev_get(0);
        a->vdev_state = WLAN_VDEV_STATE_UP | WLAN_VDEV_STATE_ACTIVE;
        a->ic_opmode = WLAN_IC_OPMODE_AP;
        // The flag starts opposite to the expected result, so both rounds prove that it was copied
        // and not merely left alone.
        a->ctrl_flags2 = bit ? 0u : WLAN_VDEV_CTRL2_BT_ENABLE;
        uint32_t w0 = 0;
        // The Bluetooth state is bit 8 of the first 32-bit word of the configuration. The word is
        // read, changed and written back so that its other bits stay as the environment set them.
        memcpy(&w0, rm_->cfg, 4);
        w0 = bit ? (w0 | (1u << 8)) : (w0 & ~(1u << 8));
        memcpy(rm_->cfg, &w0, 4);
        const uint32_t mark = wlan_log_mem_written();
        wlan_vdev_tbtt_coex_update(a, WLAN_TBTT_COEX_EVT_BT);
        EXPECT_EQ(a->ctrl_flags2 & WLAN_VDEV_CTRL2_BT_ENABLE, bit ? WLAN_VDEV_CTRL2_BT_ENABLE : 0u);
        auto logs = logs_since(mark, "VDEV_MGR_AP_TBTT_CONFIG");
        ASSERT_EQ(logs.size(), 1u);
        // This test gives the AP no WAL vdev, so the log line is the evidence of the placement.
        // Its last argument already carries the new flag, which means the copy has to come before
        // the pass.
        EXPECT_EQ(logs[0].args.back(), bit);
    }
}

} // namespace
