/*
 * Vdev beacon services: TSF and TBTT reads, beacon RSSI, the beacon-slot
 * table entry, the beacon timing of access points and stations, the
 * transmit-parameter word, beacon send and completion with its buffers, and
 * the beacon and management-frame statistics.
 *
 * Each test builds one pdev (MAC 0) with a small vdev table of hand-made
 * vdev records on a fresh register model; TSFs are register values the
 * model holds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "hw/hw_model.h"
#include "phy/phyrf_trx.h"
#include "sched/sched_algo.h"
#include "sched/sched_algo_trigger_testing.h"
#include "tests/platform/cmnos/cmnos_thread_test_util.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/phyrf_trx_param18_double.h"
#include "tests/support/sched_algo_trigger_double.h"
#include "tests/support/wal_lframe_rig.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_beacon.h"
#include "wal/wal_beacon_testing.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_soc.h"
#include "wal/wal_swba.h"
#include "wal/wal_swba_testing.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"
#include "whal/whal_beacon.h"
#include "whal/whal_beacon_testing.h"
#include "whal/whal_dev.h"
#include "whal/whal_intr.h"
#include "whal/whal_tsf.h"

using namespace plat_test;
using ::testing::ExitedWithCode;

namespace {

constexpr uint32_t kVdevs = 8;
constexpr uint32_t kSwbaIntr = 1u << WHAL_INTR_SWBA_BIT;
// Result of the transmit-parameter word when neither a usable power nor a rate is set, and also
// for a null vdev.
constexpr uint64_t kAllOnes = ~0ull;

// One entry per callback run, in call order, so a test can check the order of the registered
// callbacks as well as their arguments.
struct done_call {
    wal_vdev *vdev;
    uint32_t status;
    void *arg;
};
// Shared by the whole process because the callback is a plain function. SetUp empties it, and a
// test that completes several beacons clears it between rounds.
std::vector<done_call> g_done;

void record_done(wal_vdev *vdev, uint32_t status, void *arg)
{
    g_done.push_back({vdev, status, arg});
}

// Fixture for the tests that call the beacon code directly on the test's own thread. The pdev, the
// vdev table and the vdev records come from the hand_pdev base; the rig supplies the transmit path
// that beacons are queued on and completed from.
class WalBeacon : public ::testing::Test, protected wal_test::hand_pdev<kVdevs> {
protected:
    uint32_t trig_base = 0; /* triggers asked before the test */
    wal_lframe::rig rig_;
    wal_peer *bss_ = nullptr;
    // Both buffers belong to the fixture and are freed in TearDown. This works because completing
    // a beacon leaves its buffer allocated; a test that let the transmit path free one would make
    // TearDown free it a second time.
    kbf *buf_ = nullptr;
    kbf *buf2_ = nullptr;

    /* A beacon in a management buffer. */
    static kbf *beacon_buf()
    {
        kbf *b = wlan_mgmt_buf_alloc(0, 0);
        // On failure the caller gets either null or a buffer without its length set, and the frame
        // bytes are left unwritten.
        if (b == nullptr || !kbf_len_set(b, 40))
            return b;
        memset(kbf_frame(b), 0, 40);
        // 0x80 in the first frame-control byte marks an 802.11 beacon: management type, subtype 8.
        // The six 0xFF bytes at offset 4 make address 1 the broadcast address.
        kbf_frame(b)[0] = 0x80;
        memset(kbf_frame(b) + 4, 0xFF, 6);
        return b;
    }
    /* The vdev's BSS peer has the beacon TID: its beacons can be sent. */
    wal_vdev *beaconing(wal_vdev *v)
    {
        // The link is made in both directions, since the send path goes from the vdev to its peer.
        // The one peer is shared, so calling this for a second vdev moves the peer's back pointer
        // to that vdev.
        v->bss_peer = bss_;
        bss_->vdev = v;
        return v;
    }
    /* The frames the transmit path took. */
    uint32_t sent() const { return wal_lframe::enqueued() - enq_base_; }
    // The rig's count keeps running from test to test, so sent() reports the difference from this
    // base.
    uint32_t enq_base_ = 0;

    void SetUp() override
    {
        hw_model::reset();
        whal_beacon_reset();
        wal_vdev_bcn_state_reset();
        wal_swba_ctx_reset();
        // The trigger double is not cleared here, so its count is remembered and tests compare
        // against the difference.
        trig_base = sched_algo_trigger_asked_get()->count;
        g_done.clear();
        hand_pdev_install();
        wal_pdev_set_param(pdev_, WAL_BCN_MODE_PARAM, 0);
        wal_test::arenas_install();
        whal_intr_forget();
        whal_intr_attach();
        rig_.attach(pdev_);
        wal_peer_state_reset();
        // The peer is created with the beacon TID, because sends are queued on that TID of the BSS
        // peer.
        bss_ = rig_.add_peer(9, nullptr, {WAL_BCN_TID});
        buf_ = beacon_buf();
        buf2_ = beacon_buf();
        // Taken as the last step, so that nothing queued during set-up counts as a frame sent by
        // the test.
        enq_base_ = wal_lframe::enqueued();
    }

    void TearDown() override
    {
        wlan_mgmt_buf_free(buf_);
        wlan_mgmt_buf_free(buf2_);
        rig_.restore();
        whal_intr_forget();
        wal_pdev_set_param(pdev_, WAL_BCN_MODE_PARAM, 0);
        wal_vdev_bcn_state_reset();
        wal_swba_ctx_reset();
        hand_pdev_restore();
    }

    // Fills in record id of the vdev table and publishes it there. Calling it again with the same
    // id reuses the record and overwrites type, flags and TSF id, but it does not touch the BSS
    // peer or the vdev's beacon state; tests that loop over rows reset that state themselves when
    // they need to.
    wal_vdev *mk(uint32_t id, uint32_t type, uint32_t tsf_id = 0, uint32_t flags = 0)
    {
        wal_vdev *v = &v_[id];
        v->vdev_id = id;
        v->pdev = pdev_;
        v->vdev_type = type;
        v->flags = flags;
        v->tsf_id = tsf_id;
        // All BSS slots start out empty and then slot 0 takes the TSF id. With WAL_VDEV_SLOT_NONE
        // as the id, the vdev therefore has no slot at all.
        for (uint32_t &b : v->bss_id)
            b = WAL_VDEV_SLOT_NONE;
        v->bss_id[0] = tsf_id;
        table_[id] = v;
        return v;
    }

    // A TSF is held as two 32-bit registers. For 0x0000000512345678 the low one gets 0x12345678
    // and the high one gets 5.
    void set_tsf(uint32_t idx, uint64_t tsf)
    {
        hw_model::poke(WHAL_PMAC0_REGS + WHAL_TSF_LO_OFS(idx), (uint32_t)tsf);
        hw_model::poke(WHAL_PMAC0_REGS + WHAL_TSF_HI_OFS(idx), (uint32_t)(tsf >> 32));
    }

    void set_stored_tbtt(uint32_t idx, uint64_t tbtt)
    {
        // The 102400 here stays the same whatever period a test puts in the vdev's beacon state,
        // so a result that follows the other period must have taken it from that state.
        const whal_tbtt_timer_rec r = {tbtt, 102400, 0, WHAL_TBTT_PRE_ALERT_US, 0};
        whal_tbtt_timer_program(&h_, idx, &r);
    }

    // Reads the requested interrupt mask of MAC 0, which is the MAC the fixture's pdev uses.
    uint32_t intr_mask() { return whal_mac_int_state_get(0)->requested; }
};

/* ---- TSF, TBTT and beacon RSSI --------------------------------------------------------------- */

TEST_F(WalBeacon, TsfReadsFollowTheVdevsTsfId)
{
    // The two TSFs differ in both halves, so reading the wrong index or mixing the halves would
    // show.
    set_tsf(0, 0x0000000512345678ull);
    set_tsf(1, 0x00000007AABBCCDDull);
    wal_vdev *a = mk(0, WAL_VDEV_TYPE_STA, 1);
    wal_vdev *none = mk(1, WAL_VDEV_TYPE_STA, WAL_VDEV_SLOT_NONE);
    EXPECT_EQ(wal_vdev_get_bss_tsf64(a), 0x00000007AABBCCDDull);
    EXPECT_EQ(wal_vdev_get_bss_tsf64(none), 0u);
    EXPECT_EQ(wal_vdev_get_tsf_by_slot(pdev_, 0), 0x0000000512345678ull);
    EXPECT_EQ(wal_vdev_get_tsf_by_slot(pdev_, 1), 0x00000007AABBCCDDull);
    // Index 2 was given no TSF in this test and reads as 0.
    EXPECT_EQ(wal_vdev_get_tsf_by_slot(pdev_, 2), 0u);
    EXPECT_EQ(wal_vdev_get_bss_tsf64(nullptr), 0u);
}

// A stored TBTT that lies before the TSF moves forward by whole periods to the first one after it:
// stored + ((now - stored) / period + 1) * period. In the last row the difference is 0x110 and the
// period 0x100, so the quotient is 1 and the result is 0x1FFFFFFF0 + 0x200 = 0x2000001F0. A stored
// value equal to or later than now, or a period of 0, gives the stored value back.
TEST_F(WalBeacon, NextTbttMovesAPassedStoredTbttPastTheTsf)
{
    struct row {
        uint64_t stored, now, period, want;
    } const rows[] = {
        {1000000, 1000000 + 5 * 102400 + 7, 102400, 1000000 + 6 * 102400}, /* passed 5 periods and a bit */
        {1000000, 1000000 + 102400, 102400, 1000000 + 2 * 102400},         /* exactly one period: next one */
        {1000000, 1000001, 102400, 1000000 + 102400},                      /* just passed */
        {2000000, 1000000, 102400, 2000000},                               /* stored still in the future */
        {2000000, 2000000, 102400, 2000000},                               /* stored is now */
        {1000000, 5000000, 0, 1000000},                                    /* no period: stored as it is */
        {0x1FFFFFFF0ull, 0x200000100ull, 0x100, 0x2000001F0ull},           /* crosses the 32-bit boundary */
    };
    wal_vdev *v = mk(0, WAL_VDEV_TYPE_STA, 1);
    for (const row &r : rows) {
        set_stored_tbtt(1, r.stored);
        set_tsf(1, r.now);
        wal_vdev_bcn_state_get(v)->period = r.period;
        EXPECT_EQ(wal_vdev_next_tbtt(v), r.want) << r.stored << " " << r.now << " " << r.period;
        // For a station the added time counts from the moved TBTT, not from the stored one.
        EXPECT_EQ(wal_vdev_tbtt_plus(v, 300), r.want + 300);
    }
}

TEST_F(WalBeacon, TbttPlusOfAnAccessPointUsesItsReferenceTime)
{
    wal_vdev *ap = mk(0, WAL_VDEV_TYPE_AP, 0);
    // The stored TBTT of 777 is a decoy: an access point must count from next_send. That value
    // needs more than 32 bits, so a truncated sum would show too.
    set_stored_tbtt(0, 777);
    wal_vdev_bcn_state_get(ap)->next_send = 0x123456789ull;
    EXPECT_EQ(wal_vdev_tbtt_plus(ap, 11), 0x123456789ull + 11);
}

TEST_F(WalBeacon, BeaconTsfAdjustSetsAndClearsFlagBit2)
{
    wal_vdev *v = mk(0, WAL_VDEV_TYPE_AP, 0, WAL_VDEV_FLAG_UP);
    // Setting the flag also records next_send as TSF + offset: 500000 + 1234 = 501234.
    set_tsf(0, 500000);
    wal_vdev_bcn_state_get(v)->offset = 1234;
    wal_vdev_beacon_tsf_adjust(v, 1);
    EXPECT_EQ(v->flags, WAL_VDEV_FLAG_UP | WAL_BCN_VFLAG_TSF_ADJ);
    EXPECT_EQ(wal_vdev_bcn_state_get(v)->next_send, 501234u);
    // The TSF moves on before the flag is cleared, so an unchanged next_send proves that clearing
    // does not compute the time again.
    set_tsf(0, 900000);
    wal_vdev_beacon_tsf_adjust(v, 0);
    EXPECT_EQ(v->flags, WAL_VDEV_FLAG_UP);
    EXPECT_EQ(wal_vdev_bcn_state_get(v)->next_send, 501234u);
}

// The raw value counts sixteenths. It is rounded half up to a byte and 96 is subtracted: 40 * 16 +
// 7 gives (647 + 8) >> 4 = 40, so -56, while one more gives 41, so -55. The byte 0x80 is the
// exception and comes back unchanged as -128, which is what raw 0x800 = 2048 rounds to.
TEST_F(WalBeacon, BeaconRssiOfSlots0And1)
{
    struct row {
        uint32_t slot, raw;
        int8_t want;
    } const rows[] = {
        {0, 96 * 16, 0},           /* 96 -> 0 dBm */
        {0, 40 * 16 + 7, -56},     /* 40.44 rounds down */
        {1, 40 * 16 + 8, -55},     /* 40.5 rounds half up */
        {1, 0x800, -128},          /* rounded byte 0x80 comes back as it is */
        {2, 96 * 16, 0},           /* slots 2 and 3 have no field */
    };
    for (const row &r : rows) {
        wal_vdev *v = mk(0, WAL_VDEV_TYPE_STA, r.slot);
        // The setter is used for slots 0 and 1 alone, since the others have no field to write. For
        // those the expected reading is 0, the same number a raw 96 * 16 gives, so 0 does not tell
        // a caller that a reading exists.
        if (r.slot <= 1)
            whal_bcn_rssi_raw_set(&h_, r.slot, r.raw);
        EXPECT_EQ(wal_vdev_get_bcn_rssi(v), r.want) << r.slot << " " << r.raw;
    }
    wal_vdev *none = mk(1, WAL_VDEV_TYPE_STA, WAL_VDEV_SLOT_NONE);
    EXPECT_EQ(wal_vdev_get_bcn_rssi(none), 0);
}

/* ---- beacon-slot table entry --------------------------------------------------------------- */

TEST_F(WalBeacon, SlotEntryUpdateKeepsTheRestOfTheEntry)
{
    // The seed sets the top control bit and a rising byte pattern in the tail, so an update that
    // rewrote the whole entry instead of its own fields would be noticed.
    whal_ibss_entry seed = {};
    seed.ctrl = 0x80000000u;
    for (uint32_t i = 0; i < sizeof(seed.rest); i++)
        seed.rest[i] = (uint8_t)(0xA0 + i);
    whal_ibss_table_write(&h_, 1, &seed, 0);
    wal_vdev *ibss = mk(0, WAL_VDEV_TYPE_IBSS, 1);
    wal_vdev_bcn_slot_entry_update(ibss, 0x11223344u, 0x5566, 0x7788);
    const whal_ibss_entry *e = whal_ibss_table_get(&h_, 1);
    ASSERT_NE(e, nullptr);
    uint8_t bytes[48];
    memcpy(bytes, e, sizeof(bytes));
    // The expected head is little-endian. Control is the seeded 0x80000000 with bit 0 set for the
    // IBSS vdev, then come the 32-bit word and the two 16-bit values. These 12 bytes are followed
    // by the 36 seeded ones, 48 in total.
    const uint8_t head[12] = {0x01, 0x00, 0x00, 0x80, 0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 0x88, 0x77};
    EXPECT_EQ(0, memcmp(bytes, head, sizeof(head)));
    for (uint32_t i = 0; i < 36; i++)
        EXPECT_EQ(bytes[12 + i], (uint8_t)(0xA0 + i));
    EXPECT_EQ(wal_vdev_bcn_state_get(ibss)->slot_word, 0x11223344u);

    /* An access point leaves bit 0 as it was. */
    wal_vdev *ap = mk(1, WAL_VDEV_TYPE_AP, 2);
    wal_vdev_bcn_slot_entry_update(ap, 5, 6, 7);
    // Bit 0 stays clear here although the same call set it for the IBSS vdev; the word is written
    // for both types.
    EXPECT_EQ(whal_ibss_table_get(&h_, 2)->ctrl, 0u);
    EXPECT_EQ(whal_ibss_table_get(&h_, 2)->word, 5u);
    /* No beacon slot: nothing written, the values are kept. */
    wal_vdev *none = mk(2, WAL_VDEV_TYPE_IBSS, WAL_VDEV_SLOT_NONE);
    wal_vdev_bcn_slot_entry_update(none, 9, 9, 9);
    // The vdev's beacon state takes the values even when there is no table entry to write them to.
    EXPECT_EQ(wal_vdev_bcn_state_get(none)->slot_val[1], 9u);
}

/* ---- beacon timing --------------------------------------------------------------------- */

TEST_F(WalBeacon, AccessPointSleepConfigStartsBeaconAlertInTheTunedMode)
{
    // Tuning values 0, 1 and 2 each select a mode; 3 has no mode of its own and falls back to
    // staggered.
    struct row {
        uint32_t tuning, mode;
    } const rows[] = {{0, WAL_SWBA_MODE_STAGGERED}, {1, WAL_SWBA_MODE_BURST}, {2, WAL_SWBA_MODE_SINGLE},
                      {3, WAL_SWBA_MODE_STAGGERED}};
    for (const row &r : rows) {
        // Without these resets the run count would add up over the rows, and the alert interrupt
        // requested by one row would satisfy the check in the next.
        wal_swba_ctx_reset();
        wal_vdev_bcn_state_reset();
        whal_mac_int_state_get(0)->requested = 0;
        wal_pdev_set_param(pdev_, WAL_BCN_MODE_PARAM, r.tuning);
        wal_vdev *ap = mk(0, WAL_VDEV_TYPE_AP, 0, WAL_VDEV_FLAG_UP);
        wal_sta_bt_cfg cfg = {};
        // This word arrives in the alert configuration as param in each of the modes, not just in
        // burst mode.
        cfg.first_word = 51200; /* the burst slot period */
        cfg.sleep_dur = 204800;
        ASSERT_EQ(wal_sta_bt_sleep_config(ap, &cfg), WAL_BT_OK);
        const wal_swba_ctx *ctx = wal_swba_ctx_get(pdev_);
        SCOPED_TRACE(r.tuning);
        EXPECT_EQ(ctx->runs, 1u);
        EXPECT_EQ(ctx->last_vdev, ap);
        EXPECT_EQ(ctx->cfg.mode, r.mode);
        EXPECT_EQ(ctx->cfg.param, 51200u);
        // One sleep duration feeds three places: the beacon interval, the alert period and the
        // stored sleep duration.
        EXPECT_EQ(wal_vdev_beacon_intval(ap), 204800u);
        EXPECT_EQ(ctx->cfg.period, 204800u);
        EXPECT_EQ(ctx->cfg.sta_offset, WAL_BCN_ALERT_LEAD_US);
        EXPECT_EQ(ctx->cfg.num_bcn_vdevs, 1u);
        EXPECT_TRUE(wal_vdev_is_beaconing(ap));
        EXPECT_EQ(wal_vdev_sleep_dur(ap), 204800u);
        EXPECT_EQ(intr_mask() & kSwbaIntr, kSwbaIntr);
    }
    /* An IBSS member beacons the same way; the count covers both. */
    wal_vdev *ibss = mk(1, WAL_VDEV_TYPE_IBSS, 1, WAL_VDEV_FLAG_UP);
    wal_sta_bt_cfg cfg = {};
    cfg.sleep_dur = 102400;
    ASSERT_EQ(wal_sta_bt_sleep_config(ibss, &cfg), WAL_BT_OK);
    // The access point from the last row is still up and beaconing in table entry 0, which makes
    // two.
    EXPECT_EQ(wal_swba_ctx_get(pdev_)->cfg.num_bcn_vdevs, 2u);
}

TEST_F(WalBeacon, StationShorterDurationThatDividesTheProgrammedOneIsTaken)
{
    // Starts with 204800 programmed and then asks for 102400. The new value is shorter and 204800
    // is a multiple of it, so it replaces the programmed one.
    wal_vdev *v = mk(0, WAL_VDEV_TYPE_STA, 1);
    wal_sta_bt_cfg cfg = {};
    cfg.kind = 4;
    cfg.sleep_dur = 204800;
    ASSERT_EQ(wal_sta_bt_sleep_config(v, &cfg), WAL_BT_OK);
    cfg.sleep_dur = 102400;
    EXPECT_EQ(wal_sta_bt_sleep_config(v, &cfg), WAL_BT_OK);
    EXPECT_EQ(whal_sta_bt_get(&h_, 1)->sleep_dur, 102400u);
    // A duration of 0 is refused before anything is stored: both the hardware record and the vdev
    // keep 102400.
    cfg.sleep_dur = 0;
    EXPECT_EQ(wal_sta_bt_sleep_config(v, &cfg), WAL_BT_EINVAL);
    EXPECT_EQ(whal_sta_bt_get(&h_, 1)->sleep_dur, 102400u);
    EXPECT_EQ(wal_vdev_sleep_dur(v), 102400u);
    /* No beacon alert for a station. */
    EXPECT_EQ(wal_swba_ctx_get(pdev_)->runs, 0u);
}

TEST_F(WalBeacon, TbttStopWaitsForTheLastBeaconingAccessPoint)
{
    // Both access points use TSF 0 and so depend on the same TBTT timer and alert interrupt.
    // Stopping the timer for one while the other beacons would silence the other as well.
    wal_vdev *a = mk(0, WAL_VDEV_TYPE_AP, 0, WAL_VDEV_FLAG_UP);
    wal_vdev *b = mk(1, WAL_VDEV_TYPE_AP, 0, WAL_VDEV_FLAG_UP);
    wal_vdev_bcn_state_get(a)->beaconing = 1;
    wal_vdev_bcn_state_get(b)->beaconing = 1;
    set_stored_tbtt(0, 4096);
    // Enabled by hand so that the stop has something to turn off; the last check would otherwise
    // pass without the stop doing anything.
    whal_intr_enable(&h_, kSwbaIntr);
    uint32_t running = 0;

    wal_vdev_tbtt_stop(a);   /* b still beacons */
    whal_tbtt_timer_get(&h_, 0, &running);
    EXPECT_EQ(running, 1u);
    EXPECT_EQ(intr_mask() & kSwbaIntr, kSwbaIntr);

    // The beaconing mark of b stays at 1, so it is the missing UP flag that takes b out of the
    // count.
    b->flags &= ~WAL_VDEV_FLAG_UP;   /* b is down: a was the last */
    wal_vdev_tbtt_stop(a);
    whal_tbtt_timer_get(&h_, 0, &running);
    EXPECT_EQ(running, 0u);
    EXPECT_EQ(intr_mask() & kSwbaIntr, 0u);
}

TEST_F(WalBeacon, SwbaRestartNeedsAnUpAccessPointAndNoTrackingOnly)
{
    wal_vdev *ap = mk(0, WAL_VDEV_TYPE_AP, 0);
    wal_swba_ctx *ctx = wal_swba_ctx_get(pdev_);
    // Set directly in the context: a restart without a new configuration must run again with the
    // values already there.
    ctx->cfg.mode = WAL_SWBA_MODE_BURST;
    ctx->cfg.period = 307200;

    wal_vdev_swba_restart(ap, nullptr);   /* no AP up */
    EXPECT_EQ(ctx->runs, 0u);
    ap->flags |= WAL_VDEV_FLAG_UP;
    // With tracking only, the restart is skipped even though an access point is now up, so the run
    // count stays at 0.
    ctx->tbtt_track_only = 1;
    wal_vdev_swba_restart(ap, nullptr);
    EXPECT_EQ(ctx->runs, 0u);
    ctx->tbtt_track_only = 0;
    wal_vdev_swba_restart(ap, nullptr);
    EXPECT_EQ(ctx->runs, 1u);
    EXPECT_EQ(ctx->cfg.mode, WAL_SWBA_MODE_BURST);
    EXPECT_EQ(ctx->cfg.period, 307200u);
}

/* ---- transmit-parameter word ------------------------------------------------------------ */

TEST_F(WalBeacon, TxParamWord)
{
    // The word is built in two halves. A power of 0 to 63 gives the high half (power << 15) | 2,
    // so 10 gives 0x50002, and the low half is the rate's low 16 bits, or 0 for an unset rate. A
    // power outside that range leaves the high half 0, and with the rate unset too the whole word
    // is all ones.
    constexpr uint32_t F2 = WAL_BCN_VFLAG_TSF_ADJ, F23 = WAL_BCN_VFLAG_23, F24 = WAL_BCN_VFLAG_24;
    // The low half is altered when flag bits 2, 23 and 24 are set together, or when one_shot is
    // exactly 1 and bit 23 is clear. Bits 1 and 2 are cleared and bit 26 is set: 0x00FF becomes
    // 0x040000F9. An all-ones word becomes 4 instead. one_shot returns to 0 when it has been used
    // and otherwise keeps its value, as the rows with bit 23 set show.
    struct row {
        const char *name;
        uint8_t power;
        int32_t rate;
        uint32_t flags;
        uint32_t one_shot;
        uint64_t want;
        uint32_t one_shot_after;
    } const rows[] = {
        {"power in range", 10, 0x1234, 0, 0, (uint64_t)((10u << 15) | 2u) << 32 | 0x1234u, 0},
        {"power 0", 0, 0x1234, 0, 0, (uint64_t)2u << 32 | 0x1234u, 0},
        {"power 63", 63, 0x1234, 0, 0, (uint64_t)((63u << 15) | 2u) << 32 | 0x1234u, 0},
        {"power in range, rate unset", 5, -1, 0, 0, (uint64_t)((5u << 15) | 2u) << 32, 0},
        {"power 64: out of range", 64, 0x1234, 0, 0, 0x1234u, 0},
        {"power out, rate unset", 0xFF, -1, 0, 0, kAllOnes, 0},
        {"rate code is 16 bits", 0xFF, 0x71234, 0, 0, 0x1234u, 0},
        {"bits 2, 23, 24: masked", 0xFF, 0x00FF, F2 | F23 | F24, 0, (0x00FFu & 0xFFFFFFF9u) | (1u << 26), 0},
        {"bits 2, 23, 24, all ones: default", 0xFF, -1, F2 | F23 | F24, 0, 4u, 0},
        {"bits 23, 24 without 2: as it is", 0xFF, 0x00FF, F23 | F24, 1, 0x00FFu, 1},
        {"one-shot, bit 23 clear", 0xFF, 0x00FF, 0, 1, (0x00FFu & 0xFFFFFFF9u) | (1u << 26), 0},
        {"one-shot keeps the high word", 1, 0x00FF, 0, 1,
         (uint64_t)((1u << 15) | 2u) << 32 | ((0x00FFu & 0xFFFFFFF9u) | (1u << 26)), 0},
        {"one-shot, all ones: default", 0xFF, -1, F24, 1, 4u, 0},
        {"one-shot word 2 is not one", 0xFF, 0x00FF, 0, 2, 0x00FFu, 2},
        {"one-shot with bit 23 set: untouched", 0xFF, 0x00FF, F23, 1, 0x00FFu, 1},
    };
    wal_vdev *v = mk(0, WAL_VDEV_TYPE_AP, 0);
    for (const row &r : rows) {
        // The inputs are written straight into the state, and one_shot has to be set again for
        // each row because the call may use it up.
        wal_vdev_bcn_state *st = wal_vdev_bcn_state_get(v);
        st->power = r.power;
        st->rate = r.rate;
        st->one_shot = r.one_shot;
        v->flags = r.flags;
        EXPECT_EQ(wal_vdev_bcn_tx_param(v), r.want) << r.name;
        EXPECT_EQ(st->one_shot, r.one_shot_after) << r.name;
    }
    EXPECT_EQ(wal_vdev_bcn_tx_param(nullptr), kAllOnes);
}

TEST_F(WalBeacon, TxParamAsksTheTransceiverForTheRate)
{
    wal_vdev *v = mk(0, WAL_VDEV_TYPE_AP, 0);
    wal_vdev_bcn_state *st = wal_vdev_bcn_state_get(v);
    st->power = 20;
    st->rate = 0x42;
    wal_vdev_bcn_tx_param(v);
    // The double updates this record in place, so the pointer is fetched once and read again after
    // each call.
    const phyrf_trx_param18_rec *c = phyrf_trx_param18_get();
    EXPECT_EQ(c->count, 1u);
    EXPECT_EQ(c->io, 1u);
    EXPECT_EQ(c->no_rate, 0u);
    EXPECT_EQ(c->rate, 0x42u);
    // An unset rate is still asked about, but with the no-rate mark and a rate of 0 rather than
    // -1.
    st->rate = -1;
    wal_vdev_bcn_tx_param(v);
    EXPECT_EQ(c->no_rate, 1u);
    EXPECT_EQ(c->rate, 0u);
    st->power = 64;   /* out of range: no question */
    wal_vdev_bcn_tx_param(v);
    // Still 2: an out-of-range power ends the power part before the transceiver is asked.
    EXPECT_EQ(c->count, 2u);
}

/* ---- buffers ------------------------------------------------------------------------- */

TEST_F(WalBeacon, BufferHoldAndRelease)
{
    EXPECT_EQ(wal_bcn_buf_hold(pdev_), nullptr);   /* none installed */
    wal_bcn_buf_set(pdev_, buf_);
    // The byte is set through the offset and cleared through the named field below. Both must
    // reach the same byte, or one of the two hold checks would fail.
    reinterpret_cast<uint8_t *>(buf_)[WAL_BCN_BUF_BUSY_OFS] = KBF_HOLD_HANDED_ON;
    EXPECT_EQ(wal_bcn_buf_hold(pdev_), nullptr); /* still owned elsewhere */
    buf_->hold_flags = 0xFE;                     /* other bits do not matter */
    EXPECT_EQ(wal_bcn_buf_hold(pdev_), buf_);
    // Holds nest. Another hold of the same buffer succeeds and raises the count to 2.
    EXPECT_EQ(wal_bcn_buf_hold(pdev_), buf_);
    EXPECT_EQ(wal_bcn_buf_hold_count(pdev_), 2u);
    wal_bcn_buf_release(pdev_, buf2_);             /* not the held buffer */
    EXPECT_EQ(wal_bcn_buf_hold_count(pdev_), 2u);
    wal_bcn_buf_release(pdev_, buf_);
    EXPECT_EQ(wal_bcn_buf_hold(pdev_), buf_);       /* still there */
    // The count is back at 2 after the extra hold, so it takes these two releases to reach 0. At
    // that point the pdev drops the buffer, and it has to be installed again before the next hold.
    wal_bcn_buf_release(pdev_, buf_);
    wal_bcn_buf_release(pdev_, buf_);
    EXPECT_EQ(wal_bcn_buf_hold_count(pdev_), 0u);
    EXPECT_EQ(wal_bcn_buf_hold(pdev_), nullptr);   /* forgotten at 0 */
    // A release at count 0 must not wrap the count below zero.
    wal_bcn_buf_release(pdev_, buf_);              /* nothing to release */
    EXPECT_EQ(wal_bcn_buf_hold_count(pdev_), 0u);
}

TEST_F(WalBeacon, SharedBufferModeReusesAHeldBuffer)
{
    wal_bcn_buf_set(pdev_, buf_);
    ASSERT_EQ(wal_bcn_buf_hold(pdev_), buf_);
    // The hand-on mark normally blocks a further hold, even for a buffer the pdev already holds.
    // In shared mode it does not, and the refused attempt in between added nothing: the count is
    // 2, from the first hold and the shared one.
    buf_->hold_flags = KBF_HOLD_HANDED_ON; /* handed on while held */
    EXPECT_EQ(wal_bcn_buf_hold(pdev_), nullptr);
    wal_bcn_buf_shared_mode_set(1);
    EXPECT_EQ(wal_bcn_buf_hold(pdev_), buf_);
    EXPECT_EQ(wal_bcn_buf_hold_count(pdev_), 2u);
    // The setter takes no pdev, so the mode is not tied to this test's pdev and is put back before
    // the test ends.
    wal_bcn_buf_shared_mode_set(0);
}

// Runs in the child process of the exit test. The error service is started there before the
// assertion fires, and the failure description is printed at exit so that the parent can match it.
void child_setup()
{
    errPdInit();
    print_desc_on_exit();
}

TEST_F(WalBeacon, SecondBufferHoldWithoutABufferStops)
{
    wal_vdev *v = mk(0, WAL_VDEV_TYPE_AP, 0);
    // Armed in the parent before the child starts. Memory changes made by the child are lost with
    // it, so the fatal record has to be read back by this name afterwards.
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            child_setup();
            wal_vdev_bcn_buf2_hold(v);
        },
        ExitedWithCode(EXIT_CODE_FATAL), "msg=<Assertion .*buf2 != nullptr failed> file=<wal_beacon_tx>\n");
    expect_fatal_record(read_record(rec));
}

/* ---- send and completion ---------------------------------------------------------------- */

TEST_F(WalBeacon, SendPaths)
{
    // The rows go through the checks in order: the ready state, then the buffer hold, then the
    // queueing. A failure at a later step has to undo the earlier ones, which is why ready is 1
    // and the hold count 0 again after "not queued".
    struct row {
        const char *name;
        bool ready, have_buf, busy, tx_ctx;
        uint32_t want, sends, holds, ready_after;
    } const rows[] = {
        {"sent", true, true, false, true, WAL_BCN_SENT, 1, 1, 0},
        {"in flight", false, true, false, true, WAL_BCN_NOT_READY, 0, 0, 0},
        {"no buffer", true, false, false, true, WAL_BCN_NO_BUF, 0, 0, 1},
        {"buffer refused", true, true, true, true, WAL_BCN_NO_BUF, 0, 0, 1},
        {"not queued", true, true, false, false, WAL_BCN_NOT_QUEUED, 0, 0, 1},
    };
    void *const ctx = pdev_->tx_ctx;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // Also forgets the buffer and hold count of the previous row; the "no buffer" row depends
        // on that.
        wal_vdev_bcn_state_reset();
        const uint32_t before = sent();
        buf_->hold_flags = 0;
        // The TSF-adjust flag is set again for each row, so that the send has something to clear.
        wal_vdev *v = beaconing(mk(0, WAL_VDEV_TYPE_AP, 0, WAL_VDEV_FLAG_UP | WAL_BCN_VFLAG_TSF_ADJ));
        wal_vdev_bcn_state *st = wal_vdev_bcn_state_get(v);
        st->ready = r.ready;
        st->rate = 0x10;
        if (r.have_buf)
            wal_bcn_buf_set(pdev_, buf_);
        buf_->hold_flags = r.busy ? KBF_HOLD_HANDED_ON : 0;
        // A null transmit context makes the transmit path refuse the frame, after the buffer has
        // already been held.
        pdev_->tx_ctx = r.tx_ctx ? ctx : nullptr;
        EXPECT_EQ(wal_vdev_bcn_send(v, 0), r.want);
        EXPECT_EQ(sent() - before, r.sends);
        EXPECT_EQ(wal_bcn_buf_hold_count(pdev_), r.holds);
        EXPECT_EQ(st->ready, r.ready_after);
        /* Bit 2 is cleared by every send that got past the ready check. */
        EXPECT_EQ((v->flags & WAL_BCN_VFLAG_TSF_ADJ) != 0, !r.ready);
        if (r.sends != 0) {
            /* The beacon on TID 18 of the BSS peer, kept at completion. */
            const lframe_desc *d = rig_.last_desc();
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->owner_pdev, pdev_);
            EXPECT_EQ(d->buf, buf_);
            EXPECT_EQ(WAL_LFRAME_ID_TID(d), WAL_BCN_TID);
            EXPECT_EQ(d->kind & WAL_LFRAME_K_BEACON, WAL_LFRAME_K_BEACON);
            EXPECT_EQ(d->flags & WAL_LFRAME_F_FREE_BUF, 0u);
            EXPECT_EQ(d->cookie, v->vdev_id);
            EXPECT_EQ(d->cb_arg, v);
            EXPECT_EQ(d->rate_lo, 0x10u);
            // Completing here returns the frame before the next row reuses the buffer. The
            // descriptor had no free-buffer flag, so the buffer must still be allocated
            // afterwards.
            rig_.complete(0);
            EXPECT_EQ(buf_->state & KBF_ST_ALLOCATED, KBF_ST_ALLOCATED) << "the beacon record keeps its buffer";
        }
    }
    // The last row left the transmit context null.
    pdev_->tx_ctx = ctx;
}

TEST_F(WalBeacon, SentWithFlagsMovesTheNextSendTimeAndSetsBit2)
{
    wal_vdev *v = beaconing(mk(0, WAL_VDEV_TYPE_AP, 0, WAL_VDEV_FLAG_UP | WAL_BCN_VFLAG_23 | WAL_BCN_VFLAG_24));
    wal_vdev_bcn_state *st = wal_vdev_bcn_state_get(v);
    st->period = 102400;
    st->rate = 0x10;
    set_tsf(0, 1000000);
    wal_bcn_buf_set(pdev_, buf_);
    ASSERT_EQ(wal_vdev_bcn_send(v, WAL_BCN_SEND_F_BIT26 | WAL_BCN_SEND_F_TSF_ADJ), WAL_BCN_SENT);
    // The next send time is the TSF at the moment of sending plus one period, here 1102400.
    EXPECT_EQ(st->next_send, 1000000u + 102400u);
    EXPECT_NE(v->flags & WAL_BCN_VFLAG_TSF_ADJ, 0u);
    /* Burst-restricted vdev: flags bit 0 becomes low-word bit 26. */
    EXPECT_EQ(rig_.last_desc()->rate_lo, 0x10u | 1u << 26);

    /* Completion, then a send with flags 0: next-send time unchanged. */
    rig_.complete(0);
    EXPECT_EQ(st->ready, 1u);
    // With the TSF moved to 2000000, a send that wrongly updated the time would leave 2102400
    // instead of 1102400.
    set_tsf(0, 2000000);
    v->flags &= ~(WAL_BCN_VFLAG_23 | WAL_BCN_VFLAG_24);
    ASSERT_EQ(wal_vdev_bcn_send(v, 0), WAL_BCN_SENT);
    EXPECT_EQ(st->next_send, 1000000u + 102400u);
    EXPECT_EQ(v->flags & WAL_BCN_VFLAG_TSF_ADJ, 0u);
    EXPECT_EQ(rig_.last_desc()->rate_lo, 0x10u);
    rig_.complete(0);
}

TEST_F(WalBeacon, CompletionCallsEveryCallbackWithStatus3OrOne)
{
    wal_vdev *v = mk(0, WAL_VDEV_TYPE_AP, 0);
    int a = 0, b = 0;
    // The same function is registered twice with different arguments, so registrations are not
    // merged and the arguments tell the two calls apart.
    ASSERT_EQ(wal_pdev_bcn_done_register(pdev_, record_done, &a), 0u);
    ASSERT_EQ(wal_pdev_bcn_done_register(pdev_, record_done, &b), 0u);
    struct row {
        // Callbacks see just two values: 3 is passed through, and the other statuses tried here,
        // including 0, arrive as 1.
        uint32_t status, want;
    } const rows[] = {{3, 3}, {0, 1}, {1, 1}, {2, 1}, {4, 1}, {0xFFFFFFFF, 1}};
    for (const row &r : rows) {
        g_done.clear();
        // Cleared by hand to stand for a beacon in flight; the completion must make the vdev ready
        // again.
        wal_vdev_bcn_state_get(v)->ready = 0;
        wal_vdev_bcn_send_done(v, buf_, r.status);
        EXPECT_EQ(wal_vdev_bcn_state_get(v)->ready, 1u);
        ASSERT_EQ(g_done.size(), 2u);
        EXPECT_EQ(g_done[0].vdev, v);
        EXPECT_EQ(g_done[0].status, r.want) << r.status;
        EXPECT_EQ(g_done[0].arg, &a);
        EXPECT_EQ(g_done[1].status, r.want) << r.status;
        EXPECT_EQ(g_done[1].arg, &b);
    }
    /* The table holds four. */
    EXPECT_EQ(wal_pdev_bcn_done_register(pdev_, record_done, nullptr), 0u);
    EXPECT_EQ(wal_pdev_bcn_done_register(pdev_, record_done, nullptr), 0u);
    // The fifth registration finds the table full and is refused with 8.
    EXPECT_EQ(wal_pdev_bcn_done_register(pdev_, record_done, nullptr), 8u);
}

TEST_F(WalBeacon, RequeueUsesTheTemplatesReadyBitAndTheSecondBuffer)
{
    wal_vdev *v = beaconing(mk(0, WAL_VDEV_TYPE_AP, 0));
    wal_vdev_bcn_state_get(v)->rate = 0x20;
    // The template's address becomes the callback argument of the queued frame, so the template
    // must stay alive until that frame completes. Here the completion runs before the test
    // returns.
    wal_bcn_tmpl t = {v, WAL_BCN_TMPL_READY};
    EXPECT_EQ(wal_vdev_bcn_requeue(&t, 0), WAL_BCN_NO_BUF);   /* no second buffer */
    EXPECT_EQ(t.flags, WAL_BCN_TMPL_READY);
    wal_vdev_bcn_buf2_set(v, buf2_);

    void *const ctx = pdev_->tx_ctx;
    // The refusal comes after the ready bit was taken and the second buffer held, so both steps
    // are undone. Releasing the hold brings its count to 0, which also drops the buffer; hence it
    // is set again before the next attempt.
    pdev_->tx_ctx = nullptr;   /* refused by the transmit path: ready again */
    EXPECT_EQ(wal_vdev_bcn_requeue(&t, 0), WAL_BCN_NOT_QUEUED);
    EXPECT_EQ(t.flags, WAL_BCN_TMPL_READY);
    EXPECT_EQ(wal_vdev_bcn_state_get(v)->buf2_hold, 0u);
    EXPECT_EQ(wal_vdev_bcn_state_get(v)->buf2, nullptr);   /* released to 0: forgotten */
    pdev_->tx_ctx = ctx;
    wal_vdev_bcn_buf2_set(v, buf2_);

    ASSERT_EQ(wal_vdev_bcn_requeue(&t, 0), WAL_BCN_SENT);
    EXPECT_EQ(t.flags, 0u);
    const lframe_desc *d = rig_.last_desc();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->buf, buf2_);
    EXPECT_EQ(d->cb_arg, &t);
    // The rate still comes from the vdev's beacon state, although the ready bit and the buffer do
    // not.
    EXPECT_EQ(d->rate_lo, 0x20u);
    // The frame is still in flight, so the template's ready bit is clear and a second requeue is
    // turned away.
    EXPECT_EQ(wal_vdev_bcn_requeue(&t, 0), WAL_BCN_NOT_READY);
    rig_.complete(0);
    EXPECT_EQ(t.flags, WAL_BCN_TMPL_READY);
    /* The vdev's own beacon state is not involved. */
    EXPECT_EQ(wal_vdev_bcn_state_get(v)->ready, 1u);
}

/* ---- statistics ------------------------------------------------------------------------ */

TEST_F(WalBeacon, TxStatsFailureRunsAndStatusCounters)
{
    wal_vdev *v = mk(0, WAL_VDEV_TYPE_AP, 0);
    // A reference into the live state, so the checks after the loop see the final counters.
    const wal_vdev_bcn_stats &s = wal_vdev_bcn_state_get(v)->stats;
    struct step {
        uint64_t tsf;
        uint32_t status;
    } const steps[] = {
        {100, 0}, {200, 2}, {300, 7}, {450, 9}, {500, 0}, {600, 0}, {700, 1}, {800, 8},
    };
    for (const step &p : steps) {
        set_tsf(0, p.tsf);
        wal_vdev_bcn_tx_stats(v, p.status);
    }
    // Status 0 at 100, 500 and 600 counts as sent; the other five steps are failures.
    EXPECT_EQ(s.tx_ok, 3u);
    EXPECT_EQ(s.tx_fail, 5u);
    /* The run 200..450 closed at 500 with three failures. */
    EXPECT_EQ(s.last_fail_run_us, 300u);
    EXPECT_EQ(s.last_run_fail, 3u);
    /* A second run is open since 700. */
    EXPECT_EQ(s.fail_run_open, 1u);
    EXPECT_EQ(s.fail_run_start_tsf, 700u);
    EXPECT_EQ(s.last_fail_tsf, 800u);
    EXPECT_EQ(s.consec_fail, 2u);
    // Status n is counted at index n - 1: 1 came at 700, 2 at 200 and 7 at 300. Status 0 has no
    // place here because it means success.
    const uint32_t want_status[7] = {1, 1, 0, 0, 0, 0, 1};
    for (uint32_t i = 0; i < 7; i++)
        EXPECT_EQ(s.status_cnt[i], want_status[i]) << "status " << i + 1;
    EXPECT_EQ(s.status_other, 2u);   /* 8 and 9 share one */
    // The same results are added to the counters of the MAC as well as to those of the vdev.
    const wal_pdev_bcn_stats *ms = wal_pdev_bcn_stats_get(0);
    EXPECT_EQ(ms->tx_ok, 3u);
    EXPECT_EQ(ms->tx_fail, 5u);
}

TEST_F(WalBeacon, TxStatsOfAMacBeyondTheSocsPdevsStayInTheVdev)
{
    // MAC 1 lies outside the soc's single pdev, so its per-MAC counters must stay at 0 while the
    // vdev still counts one success and one failure.
    pdev_->mac_id = 1;   /* the soc has one pdev */
    wal_vdev *v = mk(0, WAL_VDEV_TYPE_AP, 0);
    wal_vdev_bcn_tx_stats(v, 0);
    wal_vdev_bcn_tx_stats(v, 3);
    EXPECT_EQ(wal_vdev_bcn_state_get(v)->stats.tx_ok, 1u);
    EXPECT_EQ(wal_vdev_bcn_state_get(v)->stats.tx_fail, 1u);
    EXPECT_EQ(wal_pdev_bcn_stats_get(1)->tx_ok, 0u);
    EXPECT_EQ(wal_pdev_bcn_stats_get(1)->tx_fail, 0u);
    // Put back because TearDown still works on this pdev.
    pdev_->mac_id = 0;
}

TEST_F(WalBeacon, MgmtTxDoneCountsByKindAndStatus)
{
    wal_vdev *v = mk(0, WAL_VDEV_TYPE_AP, 0);
    struct row {
        // Kind 0 goes to the probe-response counters and kind 1 to the disc counters, with status
        // 0 as success and the rest as failure. Kinds 2 and 7 leave these four counters alone.
        uint32_t status, kind;
    } const rows[] = {{0, 0}, {0, 0}, {1, 0}, {0, 1}, {5, 1}, {9, 1}, {0, 2}, {1, 7}};
    for (const row &r : rows)
        wal_vdev_mgmt_tx_done_count(v, r.status, r.kind);
    const wal_vdev_bcn_stats &s = wal_vdev_bcn_state_get(v)->stats;
    EXPECT_EQ(s.prb_resp_ok, 2u);
    EXPECT_EQ(s.prb_resp_fail, 1u);
    EXPECT_EQ(s.disc_ok, 1u);
    EXPECT_EQ(s.disc_fail, 2u);
}

TEST_F(WalBeacon, TidTriggerNeedsTheVdevsOwnPeer)
{
    wal_vdev *v = mk(0, WAL_VDEV_TYPE_AP, 0);
    // A vdev without a BSS peer and a null vdev are both ignored: neither asks the scheduler for a
    // trigger.
    v->bss_peer = nullptr;
    wal_vdev_bcn_tid_trigger(v);
    wal_vdev_bcn_tid_trigger(nullptr);
    EXPECT_EQ((sched_algo_trigger_asked_get()->count - trig_base), 0u);
}

/* ---- a slot-less station's software timer, on a WLAN thread ------------------------------ */

constexpr uint32_t kRunBit = 9;
constexpr uint32_t kThreadId = 3;
using wal_test::run_on;
using wal_test::run_row;
using wal_test::run_row_init;

// Fixture for the software timer, whose calls are made on a simulated WLAN thread. It does not use
// the hand-made pdev of the other tests; a bare pdev, MAC record and vdev are enough here.
class WalBeaconTimer : public thr_test::Threads {
protected:
    whal_dev h_{};
    wal_pdev pdev_{};
    wal_vdev v_{};

    void SetUp() override
    {
        Threads::SetUp();
        wal_vdev_bcn_state_reset();
        run_row_init();
        // The row that carries out posted functions must be part of the thread's definition before
        // the threads are started.
        def(kThreadId, "T3").own.push_back({kRunBit, run_row, nullptr});
        start();
        h_.mac_id = 0;
        h_.regs = WHAL_PMAC0_REGS;
        pdev_.whal = &h_;
        v_.vdev_id = 5;
        v_.pdev = &pdev_;
        v_.vdev_type = WAL_VDEV_TYPE_STA;
        // Without a TSF slot the station has no hardware TBTT timer to use, which sends the sleep
        // configuration down the software-timer path.
        v_.tsf_id = WAL_VDEV_SLOT_NONE;
        plat_timer_init(&v_.vdev_timer, timer_fired, 0);
    }
    // Does nothing, because the tests judge the timer by its listing and expiry and not by its
    // firing.
    static void timer_fired(cmnos_timer *, uint32_t) {}
    bool listed() const { return v_.vdev_timer.next != CMNOS_TIMER_NOT_LISTED; }
    void TearDown() override
    {
        // The timer is a member of this fixture. It has to be off the timer list while the thread
        // can still run, or the list would keep a pointer into a destroyed object.
        on_thread([&] { cmnos_timer_disarm(&v_.vdev_timer); });
        Threads::TearDown();
        wal_vdev_bcn_state_reset();
    }
    // Callers capture locals by reference and read them right after the call, so this must not
    // return before fn has finished.
    void on_thread(std::function<void()> fn)
    {
        run_on(cmnos_thread_get_by_id(kThreadId), kRunBit, std::move(fn));
    }
};

/* The timer fires at next TSF - offset + period from now; re-arming moves
 * it; a wake-up already passed fires at once. */
TEST_F(WalBeaconTimer, SlotlessStationReArmsItsSoftwareTimer)
{
    wal_vdev_bcn_state *st = wal_vdev_bcn_state_get(&v_);
    st->offset = 1000000;
    st->period = 102400;
    struct row {
        uint64_t next_tsf;
        uint64_t want_us;
    } const rows[] = {
        {1500000, 602400},
        {1000000, 102400},
        {800000, 0},   /* next - offset + period below 0 */
    };
    for (const row &r : rows) {
        wal_sta_bt_cfg cfg = {};
        cfg.next_tsf = r.next_tsf;
        cfg.sleep_dur = 102400;
        uint32_t status = 0xFF;
        uint64_t before = 0, after = 0;
        on_thread([&] {
            // Ticks are read on both sides of the call because its own reading falls somewhere
            // between them. The expiry must then lie between before + wait and after + wait.
            before = kora_timer_get_ticks();
            status = wal_sta_bt_sleep_config(&v_, &cfg);
            after = kora_timer_get_ticks();
        });
        SCOPED_TRACE(r.next_tsf);
        EXPECT_EQ(status, WAL_BT_OK);
        if (r.want_us != 0) { /* due at once: it may have run already */
            EXPECT_TRUE(listed());
        }
        const uint64_t ticks = kora_us_to_ticks(r.want_us);
        EXPECT_GE(v_.vdev_timer.expiry, before + ticks);
        EXPECT_LE(v_.vdev_timer.expiry, after + ticks);
        // A period of 0 makes it a one-shot timer; the next wake-up comes from another sleep
        // configuration.
        EXPECT_EQ(v_.vdev_timer.period, 0u);
    }
    // Disarmed first, so that the later check on the list shows whether the disabled station armed
    // the timer again, not whether an old arming was left over.
    on_thread([&] { cmnos_timer_disarm(&v_.vdev_timer); });
    wal_vdev_sta_timer_disable(&v_, 1);
    wal_sta_bt_cfg cfg = {};
    cfg.next_tsf = 1500000;
    cfg.sleep_dur = 204800;
    on_thread([&] { wal_sta_bt_sleep_config(&v_, &cfg); });
    EXPECT_FALSE(listed());
    // Disabling stops the arming but not the bookkeeping: the new duration is stored, and it
    // differs from the 102400 used before so that a stale value would show.
    EXPECT_EQ(wal_vdev_sleep_dur(&v_), 204800u);
}

}  // namespace
