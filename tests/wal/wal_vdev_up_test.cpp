/*
 * Vdev start, up, down and stop: message 59 to "WLAN_HIF" for the first
 * started and the last stopped vdev, the pdev's per-type up counts, the
 * station interrupt sets by BSS slot, the 2.4 GHz baseband reset, the up
 * log line, the interference timer of a lone 5/6 GHz access point, host
 * BSSID and association-id checks, and an uplink-response TID that cannot
 * be made.
 *
 * Each test attaches a soc with one pdev and real vdevs; thread 0 is a
 * stand-in thread block whose message FIFO the test reads itself.
 */
#include <gtest/gtest.h>

#include <vector>

#include "phy/phyrf_bb.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "sched/sched_algo.h"
#include "sched/sched_algo_trigger_testing.h"
#include "tests/support/sched_algo_trigger_double.h"
#include "tests/support/virtual_rt0.h"
#include "tests/support/wal_tx_vdev_up_calls_double.h"
#include "tests/support/whal_reset_double.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_ast.h"
#include "wal/wal_intr.h"
#include "wal/wal_phy.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_testing.h"
#include "whal/whal_beacon.h"
#include "whal/whal_beacon_testing.h"
#include "whal/whal_intr.h"
#include "whal/whal_mac_cfg_ops.h"
#include "whal/whal_recv.h"
#include "whal/whal_tsf.h"

namespace {

using namespace wal_test;

const uint8_t kBssid[6] = {0x00, 0x03, 0x7F, 0x44, 0x55, 0x66};
const uint8_t kGroupBssid[6] = {0x01, 0x03, 0x7F, 0x44, 0x55, 0x66};

constexpr uint32_t kSlot0Bits[6] = {0x80u, 0x8000u, 0x40u, 0x400u, 0x2000u, 0x20000u};
constexpr uint32_t kSlot1Bits[6] = {0x00800000u, 0x00040000u, 0x00400000u, 0x01000000u, 0x02000000u, 0x00100000u};

const char kUpFmt[] = "wal_vdev_up: pdev_id %d vdev_id %d, vdev_type %d flags 0x%x cnt_per_opmode %d";
const char kIntfUpFmt[] =
    "AWGN_INT_DBG/OBSS_INT_DBG vdev_up: type AWGN/OBSS Timer initialised pdev_id = %d vdev_id = %d";
const char kIntfDownFmt[] =
    "AWGN_INT_DBG/OBSS_INT_DBG vdev_down clearing timer handler pdev_id - %d vdev_id - %d";

class WalVdevUp : public WalSocTest {
protected:
    uint32_t trig_base = 0; /* triggers asked before the test */
    void configure() override
    {
        wal_tx_ul_resp_reset();
        trig_base = sched_algo_trigger_asked_get()->count;
        res.put(WAL_RES_OFF_SW_KEYS, 0);
        cfg.ast_cfg.depth = 8;
    }
    std::vector<stand_in_threads::spec> stand_ins() const override { return {{0}}; }
    void TearDown() override
    {
        wal_tx_ul_resp_reset();
        WalSocTest::TearDown();
    }

    /* Ids of the messages queued for thread 0 since the last call: calls
     * of four slots each. */
    std::vector<uint32_t> hif_msgs()
    {
        std::vector<uint32_t> ids;
        cmnos_msg_fifo *f = &threads.blk(0)->main_fifo;
        uint32_t r = f->read_idx;
        while (r != f->write_idx) {
            ids.push_back((uint32_t)f->buf[r] & 0xFFFFFFu);
            r = (r + 4) % f->size;
        }
        f->read_idx = f->saved_read_idx = r;
        return ids;
    }

    wal_vdev *attach(uint32_t id, uint32_t type, uint16_t mhz = 5180)
    {
        wal_vdev *v = nullptr;
        const uint8_t mac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, (uint8_t)id};
        EXPECT_EQ(wal_vdev_attach_ex(pdev, &v, mac, type, id, 0, 0), 0u);
        if (v != nullptr)
            v->bss->chan_freq = mhz;
        return v;
    }

    uint32_t intr_mask() { return whal_mac_int_state_get(0)->requested; }
};

/* ---- message 59 ---------------------------------------------------------------------------- */

TEST_F(WalVdevUp, Message59GoesToThread0OnFirstStartAndLastStopOnly)
{
    const std::vector<uint32_t> one{WAL_VDEV_FIRST_LAST_MSG_ID}, none{};
    wal_vdev *ap = attach(0, WAL_VDEV_TYPE_AP);
    wal_vdev *sta = attach(1, WAL_VDEV_TYPE_STA);
    hif_msgs();

    EXPECT_EQ(wal_vdev_start(ap), 0u);
    EXPECT_EQ(hif_msgs(), one);
    EXPECT_EQ(wal_vdev_start(sta), 0u);
    EXPECT_EQ(hif_msgs(), none);
    EXPECT_EQ(wal_vdev_stop(ap), 0u);
    EXPECT_EQ(hif_msgs(), none);
    EXPECT_EQ(wal_vdev_stop(sta), 0u);
    EXPECT_EQ(hif_msgs(), one);
    /* Stopping a vdev that is not started does nothing. */
    EXPECT_EQ(wal_vdev_stop(sta), 0u);
    EXPECT_EQ(hif_msgs(), none);
    EXPECT_EQ(sta->flags & WAL_VDEV_FLAG_STARTED, 0u);
}

/* ---- up counts -------------------------------------------------------------------------------- */

std::vector<int32_t> g_chain_calls;
void chain_hook(wal_pdev *, int32_t type) { g_chain_calls.push_back(type); }

TEST_F(WalVdevUp, UpCountsReturnAfterUpThenDownAndASecondUpCountsOnce)
{
    pdev->vdev_chain_hook = chain_hook;
    for (uint32_t type : {WAL_VDEV_TYPE_AP, WAL_VDEV_TYPE_STA, WAL_VDEV_TYPE_IBSS, WAL_VDEV_TYPE_MONITOR}) {
        SCOPED_TRACE(type);
        wal_vdev *v = attach(type, type);
        ASSERT_NE(v, nullptr);
        uint8_t before[WAL_VDEV_UP_COUNT_TYPES];
        memcpy(before, pdev->vdev_up_cnt, sizeof(before));
        const uint32_t total = pdev->vdev_up_total;

        g_chain_calls.clear();
        ASSERT_EQ(wal_vdev_start(v), 0u);
        ASSERT_EQ(wal_vdev_up(v, kBssid, 1), 0u);
        ASSERT_EQ(wal_vdev_up(v, kBssid, 1), 0u);
        EXPECT_EQ(pdev->vdev_up_cnt[type], before[type] + 1);
        EXPECT_EQ(pdev->vdev_up_total, total + 1);
        EXPECT_NE(v->flags & WAL_VDEV_FLAG_UP, 0u);

        ASSERT_EQ(wal_vdev_down(v), 0u);
        EXPECT_EQ(memcmp(pdev->vdev_up_cnt, before, sizeof(before)), 0);
        EXPECT_EQ(pdev->vdev_up_total, total);
        EXPECT_EQ(v->flags & WAL_VDEV_FLAG_UP, 0u);
        /* A second down only logs. */
        ASSERT_EQ(wal_vdev_down(v), 0u);
        EXPECT_EQ(memcmp(pdev->vdev_up_cnt, before, sizeof(before)), 0);
        EXPECT_EQ(g_chain_calls, (std::vector<int32_t>{(int32_t)type, (int32_t)type, -1}));
        EXPECT_EQ(wal_vdev_stop(v), 0u);
    }
}

/* ---- station interrupt sets --------------------------------------------------------------------- */

TEST_F(WalVdevUp, StationInterruptSetFollowsItsBssSlot)
{
    struct row {
        uint32_t slot;
        const uint32_t *bits;
    };
    for (const row &r : {row{0, kSlot0Bits}, row{1, kSlot1Bits}, row{2, nullptr}, row{3, nullptr}}) {
        SCOPED_TRACE(r.slot);
        wal_vdev *v = attach(1, WAL_VDEV_TYPE_STA);
        ASSERT_NE(v, nullptr);
        whal_mac_int_state_get(0)->requested = 0;
        pdev_intr_table *tbl = (pdev_intr_table *)pdev->intr_ctx;
        for (uint32_t i = 0; i < tbl->num_slots; i++)
            tbl->handlers[i] = nullptr;
        v->bss_id[0] = r.slot;
        v->tsf_id = r.slot;

        ASSERT_EQ(wal_vdev_start(v), 0u);
        uint32_t want = 0;
        for (uint32_t i = 0; r.bits != nullptr && i < 6; i++) {
            want |= r.bits[i];
            EXPECT_NE(tbl->handlers[__builtin_ctz(r.bits[i])], nullptr) << std::hex << r.bits[i];
        }
        EXPECT_EQ(intr_mask(), want);
        if (r.bits == nullptr) {
            for (uint32_t i = 0; i < tbl->num_slots; i++)
                EXPECT_EQ(tbl->handlers[i], nullptr) << i;
        }

        ASSERT_EQ(wal_vdev_stop(v), 0u);
        EXPECT_EQ(intr_mask(), 0u);
        v->tsf_id = WAL_VDEV_SLOT_NONE;
        v->bss_id[0] = WAL_VDEV_SLOT_NONE;
        ASSERT_EQ(wal_vdev_detach(v), 0u);
    }
}

TEST_F(WalVdevUp, ReconfigEnablesAndDisablesASlotsSetAndReprogramsTheBss)
{
    uint32_t slot0 = 0, slot1 = 0;
    for (uint32_t i = 0; i < 6; i++) {
        slot0 |= kSlot0Bits[i];
        slot1 |= kSlot1Bits[i];
    }
    struct row {
        uint32_t what;
        uint32_t mask_before;
        uint32_t mask_after;
    };
    const row rows[] = {
        {WAL_VDEV_RECONFIG_EN_SLOT0, 0, slot0},
        {WAL_VDEV_RECONFIG_EN_SLOT1, 0, slot1},
        {WAL_VDEV_RECONFIG_DIS_SLOT0, slot0 | slot1, slot1},
        {WAL_VDEV_RECONFIG_DIS_SLOT1, slot0 | slot1, slot0},
        {0x10, slot0, slot0},
    };
    wal_vdev *v = attach(1, WAL_VDEV_TYPE_STA);
    ASSERT_EQ(wal_vdev_start(v), 0u);
    v->bss_id[0] = 1;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        whal_mac_int_state_get(0)->requested = r.mask_before;
        v->flags2 |= WAL_VDEV_FLAGS2_DELAY_WAKE_ARMED;
        whal_ops_log_clear();
        ASSERT_EQ(wal_vdev_reconfig(v, kBssid, 7, r.what), 0u);
        EXPECT_EQ(intr_mask(), r.mask_after);
        const bool disabled = (r.what & 3u) != 0;
        EXPECT_EQ((v->flags2 & WAL_VDEV_FLAGS2_DELAY_WAKE_ARMED) == 0, disabled);
        whal_op_rec ops[WHAL_OPS_LOG_LEN];
        const uint32_t n = whal_ops_log(ops, WHAL_OPS_LOG_LEN);
        if (r.what & WAL_VDEV_RECONFIG_BSS) {
            ASSERT_EQ(n, 1u);
            EXPECT_EQ(ops[0].kind, (uint32_t)WHAL_OP_BSSID_AID);
            EXPECT_EQ(ops[0].arg[0], 1u);
        } else {
            EXPECT_EQ(n, 0u);
        }
    }
}

TEST_F(WalVdevUp, StationIntrConfigSwitchesOnlyTheTwoEventInterruptsOfItsSlot)
{
    wal_vdev *v = attach(1, WAL_VDEV_TYPE_STA);
    whal_mac_int_state_get(0)->requested = 0;
    v->bss_id[0] = 0;
    wal_vdev_sta_intr_config(v, 1, 1);
    EXPECT_EQ(intr_mask(), 0x400u | 0x2000u);
    wal_vdev_sta_intr_config(v, 0, 1);
    EXPECT_EQ(intr_mask(), 0x2000u);
    v->bss_id[0] = 1;
    wal_vdev_sta_intr_config(v, 1, 0);
    EXPECT_EQ(intr_mask(), 0x2000u | 0x01000000u);
    v->bss_id[0] = 2;
    wal_vdev_sta_intr_config(v, 1, 1);
    EXPECT_EQ(intr_mask(), 0x2000u | 0x01000000u);
}

TEST_F(WalVdevUp, AccessPointsShareFilter0x40AndTheWifiRadarSeesTheFirstUpAndLastDown)
{
    wal_vdev *a = attach(0, WAL_VDEV_TYPE_AP);
    wal_vdev *b = attach(2, WAL_VDEV_TYPE_AP);
    ASSERT_EQ(wal_vdev_start(a), 0u);
    ASSERT_EQ(wal_vdev_start(b), 0u);
    whal_recv_update_rx_filter(pdev->whal, 0);
    ASSERT_EQ(wal_vdev_up(a, kBssid, 0), 0u);
    ASSERT_EQ(wal_vdev_up(b, kBssid, 0), 0u);
    EXPECT_EQ(wal_tx_vdev_up_asked_get().radar, 1u);
    EXPECT_EQ(wal_tx_vdev_up_asked_get().radar_up, 1u);
    EXPECT_NE(whal_recv_get_rx_filter(pdev->whal) & 0x40u, 0u);

    ASSERT_EQ(wal_vdev_down(a), 0u);
    EXPECT_NE(whal_recv_get_rx_filter(pdev->whal) & 0x40u, 0u);
    EXPECT_EQ(wal_tx_vdev_up_asked_get().radar, 1u);
    ASSERT_EQ(wal_vdev_down(b), 0u);
    EXPECT_EQ(whal_recv_get_rx_filter(pdev->whal) & 0x40u, 0u);
    EXPECT_EQ(wal_tx_vdev_up_asked_get().radar, 2u);
    EXPECT_EQ(wal_tx_vdev_up_asked_get().radar_up, 0u);
}

TEST_F(WalVdevUp, SlotlessStationStopClearsTheTimerEventMarker)
{
    wal_vdev *v = attach(1, WAL_VDEV_TYPE_STA);
    ASSERT_EQ(wal_vdev_start(v), 0u);
    ASSERT_EQ(v->tsf_id, WAL_VDEV_SLOT_NONE);
    v->evt_0x80000_sent = 1;
    ASSERT_EQ(wal_vdev_stop(v), 0u);
    EXPECT_EQ(v->evt_0x80000_sent, 0u);
    EXPECT_EQ(v->flags & WAL_VDEV_FLAG_STARTED, 0u);
}

TEST_F(WalVdevUp, StationAndIbssUpWriteTheirBssSlotPulseItsTsfAndIbssMarksTheTable)
{
    for (uint32_t type : {WAL_VDEV_TYPE_STA, WAL_VDEV_TYPE_IBSS}) {
        SCOPED_TRACE(type);
        wal_vdev *v = attach(1, type);
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(wal_vdev_start(v), 0u);
        whal_ops_log_clear();
        const uint32_t pulses[2] = {whal_tsf_sync_pulse_count(0, 0), whal_tsf_sync_pulse_count(0, 1)};
        ASSERT_EQ(wal_vdev_up(v, kBssid, type == WAL_VDEV_TYPE_STA ? 5 : 0), 0u);
        const uint32_t slot = v->bss_id[0];
        ASSERT_LE(slot, 1u);
        EXPECT_EQ(whal_tsf_sync_pulse_count(0, slot) - pulses[slot], 1u);
        EXPECT_EQ(whal_tsf_sync_pulse_count(0, 1 - slot), pulses[1 - slot]);
        whal_op_rec ops[WHAL_OPS_LOG_LEN];
        ASSERT_GE(whal_ops_log(ops, WHAL_OPS_LOG_LEN), 1u);
        EXPECT_EQ(ops[0].kind, (uint32_t)WHAL_OP_BSSID_AID);
        EXPECT_EQ(ops[0].arg[0], slot);
        for (uint32_t i = 0; i < 4; i++)
            EXPECT_EQ(whal_ibss_table_get(pdev->whal, i)->ctrl & WHAL_IBSS_ENTRY_IBSS,
                      type == WAL_VDEV_TYPE_IBSS ? 1u : 0u)
                << i;
        ASSERT_EQ(wal_vdev_down(v), 0u);
        for (uint32_t i = 0; i < 4; i++)
            EXPECT_EQ(whal_ibss_table_get(pdev->whal, i)->ctrl & WHAL_IBSS_ENTRY_IBSS, 0u) << i;
        ASSERT_EQ(wal_vdev_stop(v), 0u);
        ASSERT_EQ(wal_vdev_detach(v), 0u);
        whal_beacon_reset();
    }
}

/* ---- 2.4 GHz baseband reset --------------------------------------------------------------------- */

TEST_F(WalVdevUp, BasebandResetKind10AtUpAndDownOnlyBelow3000MHz)
{
    struct row {
        uint16_t mhz;
        uint32_t per_step;
    };
    for (const row &r : {row{2412, 1}, row{5180, 0}}) {
        SCOPED_TRACE(r.mhz);
        pdev->cur_chan.mhz = r.mhz;
        wal_vdev *v = attach(0, WAL_VDEV_TYPE_AP, r.mhz);
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(wal_vdev_start(v), 0u);
        uint32_t n = phyrf_reset_k10_count();
        ASSERT_EQ(wal_vdev_up(v, kBssid, 0), 0u);
        EXPECT_EQ(phyrf_reset_k10_count() - n, r.per_step);
        n = phyrf_reset_k10_count();
        ASSERT_EQ(wal_vdev_down(v), 0u);
        EXPECT_EQ(phyrf_reset_k10_count() - n, r.per_step);
        ASSERT_EQ(wal_vdev_stop(v), 0u);
        ASSERT_EQ(wal_vdev_detach(v), 0u);
    }
}

/* ---- the up log line ---------------------------------------------------------------------------- */

TEST_F(WalVdevUp, UpLogsPdevVdevTypeFlagsAndTheTypesUpCount)
{
    wal_vdev *a = attach(0, WAL_VDEV_TYPE_AP);
    wal_vdev *b = attach(2, WAL_VDEV_TYPE_AP);
    ASSERT_EQ(wal_vdev_start(a), 0u);
    ASSERT_EQ(wal_vdev_start(b), 0u);
    ASSERT_EQ(wal_vdev_up(a, kBssid, 0), 0u);
    const uint32_t seq = wlan_log_mem_written();
    ASSERT_EQ(wal_vdev_up(b, kBssid, 0), 0u);

    auto recs = logs_since(seq, kUpFmt);
    ASSERT_EQ(recs.size(), 1u);
    ASSERT_EQ(recs[0].nargs, 5u);
    EXPECT_EQ(recs[0].args[0], 0u);
    EXPECT_EQ(recs[0].args[1], 2u);
    EXPECT_EQ(recs[0].args[2], WAL_VDEV_TYPE_AP);
    EXPECT_EQ(recs[0].args[3], b->flags);
    EXPECT_NE(recs[0].args[3] & (WAL_VDEV_FLAG_UP | WAL_VDEV_FLAG_STARTED), 0u);
    EXPECT_EQ(recs[0].args[4], 2u);
}

/* ---- interference timer ------------------------------------------------------------------------- */

TEST_F(WalVdevUp, InterferenceTimerStartsForALoneAccessPointIn5And6GHz)
{
    struct row {
        uint32_t type;
        uint16_t mhz;
        bool armed;
    };
    for (const row &r : {row{WAL_VDEV_TYPE_AP, 5955, true}, row{WAL_VDEV_TYPE_AP, 5180, true},
                         row{WAL_VDEV_TYPE_AP, 2412, false}, row{WAL_VDEV_TYPE_STA, 5955, false},
                         row{WAL_VDEV_TYPE_STA, 5180, false}}) {
        SCOPED_TRACE(r.mhz);
        pdev->awgn_timer_armed = 0;
        memset(pdev->awgn_cfg, 0, sizeof(pdev->awgn_cfg));
        wal_vdev *v = attach(0, r.type, r.mhz);
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(wal_vdev_start(v), 0u);
        const uint32_t seq = wlan_log_mem_written();
        ASSERT_EQ(wal_vdev_up(v, kBssid, r.type == WAL_VDEV_TYPE_STA ? 1 : 0), 0u);
        EXPECT_EQ(pdev->awgn_timer_armed != 0, r.armed);
        auto recs = logs_since(seq, kIntfUpFmt);
        ASSERT_EQ(recs.size(), r.armed ? 1u : 0u);
        if (r.armed) {
            EXPECT_EQ(recs[0].args[0], 0u);
            EXPECT_EQ(recs[0].args[1], 0u);
            EXPECT_EQ(memcmp(pdev->awgn_cfg, g_wal_awgn_det_cfg, sizeof(pdev->awgn_cfg)), 0);
        }
        ASSERT_EQ(wal_vdev_down(v), 0u);
        EXPECT_EQ(pdev->awgn_timer_armed, 0u);
        ASSERT_EQ(wal_vdev_stop(v), 0u);
        ASSERT_EQ(wal_vdev_detach(v), 0u);
    }
}

TEST_F(WalVdevUp, InterferenceTimerStopsWithTheLastVdevDownIn4900To7125MHz)
{
    wal_vdev *ap = attach(0, WAL_VDEV_TYPE_AP, 6115);
    wal_vdev *sta = attach(1, WAL_VDEV_TYPE_STA, 5180);
    ASSERT_EQ(wal_vdev_start(ap), 0u);
    ASSERT_EQ(wal_vdev_start(sta), 0u);
    ASSERT_EQ(wal_vdev_up(ap, kBssid, 0), 0u);
    ASSERT_EQ(wal_vdev_up(sta, kBssid, 3), 0u);
    ASSERT_EQ(pdev->awgn_timer_armed, 1u);

    uint32_t seq = wlan_log_mem_written();
    ASSERT_EQ(wal_vdev_down(ap), 0u);
    EXPECT_EQ(pdev->awgn_timer_armed, 1u) << "the station still runs on 5180 MHz";
    EXPECT_TRUE(logs_since(seq, kIntfDownFmt).empty());

    seq = wlan_log_mem_written();
    ASSERT_EQ(wal_vdev_down(sta), 0u);
    EXPECT_EQ(pdev->awgn_timer_armed, 0u);
    auto recs = logs_since(seq, kIntfDownFmt);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].args[1], 1u);
}

/* ---- host input --------------------------------------------------------------------------------- */

TEST_F(WalVdevUp, BadBssidOrAssociationIdIsRefusedWithStatus3AndChangesNothing)
{
    struct row {
        const char *name;
        uint32_t type;
        const uint8_t *bssid;
        uint32_t aid;
        uint32_t status;
    };
    const row rows[] = {
        {"station without BSSID", WAL_VDEV_TYPE_STA, nullptr, 1, 3},
        {"access point without BSSID", WAL_VDEV_TYPE_AP, nullptr, 0, 3},
        {"station in a group BSS", WAL_VDEV_TYPE_STA, kGroupBssid, 1, 3},
        {"IBSS in a group BSS", WAL_VDEV_TYPE_IBSS, kGroupBssid, 0, 3},
        {"association id 2008", WAL_VDEV_TYPE_STA, kBssid, 2008, 3},
        {"association id above 16 bits", WAL_VDEV_TYPE_STA, kBssid, 0x10001, 3},
        {"association id 2007", WAL_VDEV_TYPE_STA, kBssid, 2007, 0},
        {"host bits 14 and 15 ignored", WAL_VDEV_TYPE_STA, kBssid, 0xC001, 0},
        {"monitor needs no BSSID", WAL_VDEV_TYPE_MONITOR, nullptr, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        wal_vdev *v = attach(1, r.type);
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(wal_vdev_start(v), 0u);
        whal_ops_log_clear();
        const uint32_t total = pdev->vdev_up_total;
        const uint32_t tsf = v->tsf_id;

        EXPECT_EQ(wal_vdev_up(v, r.bssid, r.aid), r.status);
        whal_op_rec ops[WHAL_OPS_LOG_LEN];
        const uint32_t n = whal_ops_log(ops, WHAL_OPS_LOG_LEN);
        if (r.status != 0) {
            EXPECT_EQ(v->flags & WAL_VDEV_FLAG_UP, 0u);
            EXPECT_EQ(pdev->vdev_up_total, total);
            EXPECT_EQ(v->tsf_id, tsf);
            EXPECT_EQ(n, 0u);
            EXPECT_EQ(wal_vdev_reconfig(v, r.bssid, r.aid, 0x10), 3u);
        } else {
            EXPECT_NE(v->flags & WAL_VDEV_FLAG_UP, 0u);
            if (r.type == WAL_VDEV_TYPE_STA) {
                EXPECT_EQ(v->assoc_id, r.aid & 0x3FFFu);
            }
            ASSERT_EQ(wal_vdev_down(v), 0u);
        }
        ASSERT_EQ(wal_vdev_stop(v), 0u);
        ASSERT_EQ(wal_vdev_detach(v), 0u);
    }
}

TEST_F(WalVdevUp, NoVdevOrPdevIsRefusedWithStatus3)
{
    EXPECT_EQ(wal_vdev_start(nullptr), 3u);
    EXPECT_EQ(wal_vdev_up(nullptr, kBssid, 0), 3u);
    EXPECT_EQ(wal_vdev_down(nullptr), 3u);
    EXPECT_EQ(wal_vdev_stop(nullptr), 3u);
    EXPECT_EQ(wal_vdev_reconfig(nullptr, kBssid, 0, 0x10), 3u);
}

/* ---- uplink response ---------------------------------------------------------------------------- */

class WalVdevUpUlResp : public WalVdevUp {
protected:
    wal_peer peer{};
    qcache_peer q{};
    alignas(8) uint8_t data[4096] = {};

    wal_vdev *sta_with_bss_peer()
    {
        wal_vdev *v = attach(1, WAL_VDEV_TYPE_STA);
        const uint16_t id = 5;
        peer.sw_peer_id = id;
        peer.vdev = v;
        peer.pdev = pdev;
        kora_rmutex_init(&peer.lock);
        q.peer = &peer;
        q.sw_peer_id = id;
        q.type_flags = QPEER_T_QOS;
        q.data = data;
        data[WAL_PEER_DATA_CAP_OFF] = WAL_PEER_CAP_UL_RESP;
        qcache_peer_slot *slot = &wal_soc_peer_state_get()->slots[id];
        slot->entry = &q;
        slot->sw_peer_id = id;
        q.slot = slot;
        v->bss_peer = &peer;
        pdev->ul_resp_pending = 1;
        return v;
    }
};

TEST_F(WalVdevUpUlResp, UplinkResponsePeerGetsTid29AndATrigger)
{
    wal_vdev *v = sta_with_bss_peer();
    ASSERT_EQ(wal_vdev_start(v), 0u);
    ASSERT_EQ(wal_vdev_up(v, kBssid, 1), 0u);

    EXPECT_EQ(wal_tx_ul_resp_vdev_get(pdev), v);
    const sched_algo_trigger_asked *t = sched_algo_trigger_asked_get();
    ASSERT_EQ(t->count - trig_base, 1u);
    EXPECT_EQ(t->msg.tid_num, 29u);
    EXPECT_NE(t->tid, nullptr);
}

TEST_F(WalVdevUpUlResp, Tid29ThatCannotBeMadeSkipsSchedulingWithAnErrorTrace)
{
    wal_vdev *v = sta_with_bss_peer();
    peer.flags |= WAL_PEER_F_DELETE_IN_PROGRESS;
    cmnos_error_trace_ring *ring = cmnos_error_trace_get();
    const int8_t idx = ring->index;
    ASSERT_EQ(wal_vdev_start(v), 0u);

    EXPECT_EQ(wal_vdev_up(v, kBssid, 1), 0u);
    EXPECT_NE(v->flags & WAL_VDEV_FLAG_UP, 0u);
    EXPECT_EQ(wal_tx_ul_resp_vdev_get(pdev), v);
    EXPECT_EQ((sched_algo_trigger_asked_get()->count - trig_base), 0u);
    EXPECT_EQ(ring->index, (idx + 1) % CMNOS_ERROR_TRACE_ENTRIES);
    peer.flags &= (uint8_t)~WAL_PEER_F_DELETE_IN_PROGRESS;
}

TEST_F(WalVdevUpUlResp, FirstHeStationOn2412SendsTheBasebandResetTwiceAndRunsTheResetHook)
{
    wal_vdev *v = sta_with_bss_peer();
    pdev->ul_resp_pending = 0;
    data[WAL_PEER_DATA_CAP_OFF] = WAL_PEER_CAP_EHT;
    pdev->cur_chan.mhz = 2412;
    ASSERT_EQ(pdev->first_he_sta_vdev_id, 0xFFu);
    ASSERT_EQ(wal_vdev_start(v), 0u);

    uint32_t k10 = phyrf_reset_k10_count(), hook = whal_reset_hook_count(pdev->whal);
    ASSERT_EQ(wal_vdev_up(v, kBssid, 1), 0u);
    EXPECT_EQ(phyrf_reset_k10_count() - k10, 2u);
    EXPECT_EQ(whal_reset_hook_count(pdev->whal) - hook, 1u);
    EXPECT_EQ(pdev->first_he_sta_vdev_id, 1u);

    k10 = phyrf_reset_k10_count();
    hook = whal_reset_hook_count(pdev->whal);
    ASSERT_EQ(wal_vdev_down(v), 0u);
    EXPECT_EQ(phyrf_reset_k10_count() - k10, 2u);
    EXPECT_EQ(whal_reset_hook_count(pdev->whal) - hook, 1u);
    EXPECT_EQ(pdev->first_he_sta_vdev_id, 0xFFu);
}

TEST_F(WalVdevUpUlResp, IbssUpGivesItsPeersTheBssidAsAddressTypeA)
{
    wal_vdev *v = sta_with_bss_peer();
    pdev->ul_resp_pending = 0;
    v->vdev_type = WAL_VDEV_TYPE_IBSS;
    v->bss_peer = nullptr;
    v->peer_head = &peer;
    struct row {
        uint16_t ast_index;
        bool set;
    };
    for (const row &r : {row{0xFFFF, false}, row{12, true}}) {
        SCOPED_TRACE(r.ast_index);
        memset(data + WAL_PEER_DATA_ADDR_A_OFF, 0, 6);
        peer.ast_index = r.ast_index;
        ASSERT_EQ(wal_vdev_start(v), 0u);
        ASSERT_EQ(wal_vdev_up(v, kBssid, 0), 0u);
        EXPECT_EQ(memcmp(data + WAL_PEER_DATA_ADDR_A_OFF, kBssid, 6) == 0, r.set);
        EXPECT_EQ(memcmp(v->bssid, kBssid, 6), 0);
        ASSERT_EQ(wal_vdev_down(v), 0u);
        ASSERT_EQ(wal_vdev_stop(v), 0u);
    }
    v->peer_head = nullptr;
}

TEST_F(WalVdevUpUlResp, StationOfAMultipleBssidSetAddsTheTransmittedBssidToTheSearchTable)
{
    const uint8_t trans[6] = {0x00, 0x03, 0x7F, 0x44, 0x55, 0x60};
    alignas(8) static uint8_t key[1024];
    wal_vdev *v = sta_with_bss_peer();
    pdev->ul_resp_pending = 0;
    peer.sw_peer_key = key;
    memcpy(v->trans_bssid, trans, 6);
    ASSERT_EQ(wal_vdev_start(v), 0u);
    ASSERT_EQ(wal_vdev_up(v, kBssid, 1), 0u);
    EXPECT_EQ(wal_ast_find_index(pdev, trans), 0xFFFFu) << "no profile: nothing added";
    ASSERT_EQ(wal_vdev_down(v), 0u);

    v->profile_idx = 1;
    v->profile_num = 3;
    ASSERT_EQ(wal_vdev_up(v, kBssid, 1), 0u);
    EXPECT_NE(wal_ast_find_index(pdev, trans), 0xFFFFu);
}

}  // namespace

#include "hw/hw_model.h"
#include "platform/cmnos/cmnos_timer.h"
#include "wal/wal_dev.h"

namespace {

void tsf_reg_put(wal_pdev *p, uint32_t idx, uint64_t v)
{
    hw_model::poke((uint32_t)p->whal->regs + WHAL_TSF_LO_OFS(idx), (uint32_t)v);
    hw_model::poke((uint32_t)p->whal->regs + WHAL_TSF_HI_OFS(idx), (uint32_t)(v >> 32));
}

}  // namespace

TEST_F(WalVdevUp, Subtype2KeepsItsTsfAcrossUpAndSubtype3RecordsTimeAndTsf)
{
    const uint64_t tsf0 = 0x0000111100002222ull, tsf1 = 0x0000333300004444ull;
    /* The TSF counters are read through MAC 0's register window. */
    const uintptr_t saved_regs = pdev->whal->regs;
    pdev->whal->regs = WHAL_PMAC0_REGS;
    tsf_reg_put(pdev, 0, tsf0);
    tsf_reg_put(pdev, 1, tsf1);
    struct Row {
        uint32_t subtype;
        uint32_t held_tsf_id;   /* the TSF id the vdev holds before up */
    };
    for (const Row r : {Row{2, 1}, Row{2, 0}, Row{0, 1}, Row{3, WAL_VDEV_SLOT_NONE}}) {
        SCOPED_TRACE(r.subtype);
        wal_vdev *v = attach(0, WAL_VDEV_TYPE_AP);
        ASSERT_NE(v, nullptr);
        v->subtype = r.subtype;
        ASSERT_EQ(wal_vdev_start(v), 0u);
        v->tsf_id = r.held_tsf_id;
        whal_tsf_set_calls_clear();
        const uint64_t t0 = cmnos_time_us();
        ASSERT_EQ(wal_vdev_up(v, kBssid, 0), 0u);
        const uint64_t t1 = cmnos_time_us();
        whal_tsf_set_call c[WHAL_TSF_SET_LOG] = {};
        const uint32_t n = whal_tsf_set_calls(c, WHAL_TSF_SET_LOG);
        /* Every up ends with the TSF of the vdev's id read and written back. */
        ASSERT_LE(v->tsf_id, 1u);
        const uint64_t now = v->tsf_id == 1 ? tsf1 : tsf0;
        ASSERT_EQ(n, r.subtype == 2 ? 2u : 1u);
        EXPECT_EQ(c[n - 1].idx, v->tsf_id);
        EXPECT_EQ(c[n - 1].mac_id, pdev->mac_id);
        EXPECT_EQ(c[n - 1].tsf, now);
        if (r.subtype == 2) {
            /* First the new TSF takes up the value the vdev's old TSF had. */
            EXPECT_EQ(c[0].idx, v->tsf_id);
            EXPECT_EQ(c[0].tsf, r.held_tsf_id == 1 ? tsf1 : tsf0);
        }
        if (r.subtype == 3) {
            EXPECT_GE(v->up_time_us, t0);
            EXPECT_LE(v->up_time_us, t1);
            EXPECT_EQ(v->up_tsf, now);
        } else {
            EXPECT_EQ(v->up_time_us, 0u);
            EXPECT_EQ(v->up_tsf, 0u);
        }
        ASSERT_EQ(wal_vdev_down(v), 0u);
        ASSERT_EQ(wal_vdev_stop(v), 0u);
        wal_vdev_detach(v);
    }
    pdev->whal->regs = saved_regs;
}

TEST_F(WalVdevUpUlResp, TakingTheUplinkResponseRoleSetsPdevParameter52)
{
    wal_vdev *v = sta_with_bss_peer();
    wal_pdev_set_param(pdev, 52, 0);
    ASSERT_EQ(wal_vdev_start(v), 0u);
    ASSERT_EQ(wal_vdev_up(v, kBssid, 1), 0u);
    EXPECT_EQ(wal_tx_ul_resp_vdev_get(pdev), v);
    EXPECT_EQ(wal_pdev_get_param_by_id(pdev, 52), 1u);
}

namespace {

/* The access-point filter bit reaches the receive PCU: its register image
 * carries filter bit 6 as register bit 9 and bit 13 (filter bit 27 clear),
 * and the record returns the WAL's word. */
TEST_F(WalVdevUp, AccessPointUpWritesTheFilterRegisterImage)
{
    const uintptr_t saved_regs = pdev->whal->regs;
    pdev->whal->regs = WHAL_PMAC0_REGS;
    wal_vdev *a = attach(0, WAL_VDEV_TYPE_AP);
    ASSERT_EQ(wal_vdev_start(a), 0u);
    whal_recv_update_rx_filter(pdev->whal, 0);
    hw_model::write_log_clear();
    ASSERT_EQ(wal_vdev_up(a, kBssid, 0), 0u);
    const uint32_t f = whal_recv_get_rx_filter(pdev->whal);
    EXPECT_NE(f & 0x40u, 0u);
    uint32_t last = 0;
    bool written = false;
    for (const auto &w : hw_model::write_log())
        if (w.addr == WHAL_PMAC0_REGS + 0xC06Cu) {
            last = w.value;
            written = true;
        }
    ASSERT_TRUE(written);
    EXPECT_NE(last & (1u << 9), 0u);
    EXPECT_NE(last & (1u << 13), 0u);
    uint32_t regs[3];
    whal_recv_get_filter_regs(pdev->whal, regs);
    EXPECT_EQ(regs[0], last);
    ASSERT_EQ(wal_vdev_down(a), 0u);
    EXPECT_EQ(hw_model::peek(WHAL_PMAC0_REGS + 0xC06Cu) & (1u << 9), 0u);
    pdev->whal->regs = saved_regs;
}

/* ---- suspend and resume, band change, spatial reuse, non-transmitted slots ------------ */

}  // namespace

#include "wal/wal_vdev_ctrl.h"

namespace {

/* The BSSID and association-id writes of the WHAL since the log was
 * cleared: {slot, low word, high word, id}. */
std::vector<std::vector<uint32_t>> bssid_writes()
{
    whal_op_rec recs[WHAL_OPS_LOG_LEN];
    const uint32_t n = whal_ops_log(recs, WHAL_OPS_LOG_LEN);
    std::vector<std::vector<uint32_t>> out;
    for (uint32_t i = 0; i < n; i++)
        if (recs[i].kind == WHAL_OP_BSSID_AID)
            out.push_back({recs[i].arg[0], recs[i].arg[1], recs[i].arg[2], recs[i].arg[3]});
    return out;
}

uint32_t lo_word(const uint8_t *a) { return a[0] | a[1] << 8 | a[2] << 16 | (uint32_t)a[3] << 24; }
uint32_t hi_word(const uint8_t *a) { return a[4] | a[5] << 8; }

/* A station that is up with colour 5 enabled: suspending it takes every
 * slot away and clears its registers (twice changes nothing); resuming
 * gives back a TSF id, its BSS slot with BSSID and association id, the
 * slot's interrupt set, its receive filter, a non-transmitted slot and the
 * colour. */
TEST_F(WalVdevUp, ASuspendedStationHoldsNoSlotsAndResumingGivesThemBack)
{
    wal_vdev *v = attach(1, WAL_VDEV_TYPE_STA);
    v->bss->bss_color = 5;
    v->bss->bss_flags[0] |= WAL_VDEV_BSSF_COLOR;
    memcpy(v->bssid, kBssid, 6); /* as its BSS peer's creation sets it */
    ASSERT_EQ(wal_vdev_start(v), 0u);
    ASSERT_EQ(wal_vdev_up(v, kBssid, 7), 0u);
    const uint32_t slot = v->bss_id[0];
    ASSERT_LE(slot, 1u);
    /* The slot's interrupt set, as the station's own enable sets it. */
    wal_vdev_sta_intr_set(v, slot, 1);
    const uint32_t up_mask = intr_mask(), up_filter = whal_recv_get_rx_filter(pdev->whal);
    wal_vdev_sta_intr_set(v, slot, 0);
    const uint32_t set = up_mask & ~intr_mask();
    wal_vdev_sta_intr_set(v, slot, 1);
    ASSERT_NE(set, 0u);

    struct step {
        const char *name;
        uint32_t suspend;
        bool suspended;
        bool holds_slots; /* TSF 0/1, BSS slot 0/1, a non-transmitted slot */
        std::vector<std::vector<uint32_t>> bssid_writes;
    };
    const std::vector<std::vector<uint32_t>> cleared = {{slot, 0, 0, 0}};
    const step steps[] = {
        {"suspend", 1, true, false, cleared},
        {"suspend again", 1, true, false, {}},
        {"resume", 0, false, true, {}},
        {"resume again", 0, false, true, {}},
    };
    for (const step &st : steps) {
        SCOPED_TRACE(st.name);
        whal_ops_log_clear();
        const uint32_t mask_before = intr_mask();
        wal_vdev_suspend(v, st.suspend);
        EXPECT_EQ(v->suspended != 0, st.suspended);
        if (st.holds_slots) {
            EXPECT_LE(v->tsf_id, 1u);
            EXPECT_LE(v->bss_id[0], 1u);
            EXPECT_EQ(v->non_trans_bss_id[0], WAL_VDEV_NONTRANS_FIRST);
            if (std::string(st.name) == "resume") {
                /* Nothing is cleared again: the suspend did it. */
                EXPECT_EQ(bssid_writes(),
                          (std::vector<std::vector<uint32_t>>{{v->bss_id[0], lo_word(kBssid), hi_word(kBssid), 7}}));
                EXPECT_EQ(intr_mask() & set, set);
                EXPECT_EQ(whal_recv_get_rx_filter(pdev->whal), up_filter);
                const whal_bss_color_slot *c = whal_bss_color_get(pdev->whal, v->bss_id[0]);
                ASSERT_NE(c, nullptr);
                EXPECT_EQ(c->value, 5u);
            } else {
                EXPECT_TRUE(bssid_writes().empty());
                EXPECT_EQ(intr_mask(), mask_before);
            }
        } else {
            EXPECT_EQ(v->tsf_id, WAL_VDEV_SLOT_NONE);
            EXPECT_EQ(v->bss_id[0], 2u);
            EXPECT_EQ(v->non_trans_bss_id[0], WAL_VDEV_SLOT_NONE);
            EXPECT_EQ(bssid_writes(), st.bssid_writes);
            EXPECT_EQ(intr_mask() & set, 0u) << "the slot's interrupt set is off";
            const whal_bss_color_slot *c = whal_bss_color_get(pdev->whal, slot);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->value, 0u);
        }
    }
}

TEST_F(WalVdevUp, ABandChangeIsBetweenTwoPointFourAndFiveGigahertzOnly)
{
    wal_vdev *v = attach(1, WAL_VDEV_TYPE_STA);
    struct row {
        uint16_t prev, cur;
        uint32_t change;
    };
    const row rows[] = {
        {2412, 5180, 1},
        {5180, 2412, 1},
        {5180, 5955, 0},
        {5955, 5180, 0},
        {2412, 2462, 0},
        {5180, 5745, 0},
        {4900, 2484, 1},
        {2412, 5920, 1},
        {2412, 5925, 0},
        {2999, 4899, 0},
        {3000, 5180, 0},
        {0, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::to_string(r.prev) + " -> " + std::to_string(r.cur));
        v->bss->prev_chan_freq = r.prev;
        v->bss->chan_freq = r.cur;
        const uint32_t seq = wlan_log_mem_written();
        EXPECT_EQ(wal_vdev_is_band_change(v), r.change);
        const auto logs = logs_since(seq, "vdev_id:%d, prev_channel:%d, current_channel=%d");
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(std::vector<uint32_t>(logs[0].args, logs[0].args + 3), (std::vector<uint32_t>{1, r.prev, r.cur}));
    }
    EXPECT_EQ(wal_vdev_is_band_change(nullptr), 0u);
}

/* A prohibit saves and clears both enables; a release arms the timer with
 * its time, and only the expiry restores them, unless a new prohibit came
 * first. */
TEST_F(WalVdevUp, SpatialReuseProhibitRestoresTheEnablesOnlyWhenItsTimerExpires)
{
    wal_vdev *v = attach(1, WAL_VDEV_TYPE_AP);
    const uint32_t enables = WAL_VDEV_SR_NON_SRG_EN | WAL_VDEV_SR_SRG_EN;
    struct row {
        const char *name;
        bool second_prohibit;
        uint32_t after_expiry;
        uint32_t expired_logs;
    };
    const row rows[] = {{"released", false, enables, 1}, {"prohibited again", true, 0, 0}};
    /* On a thread with a timer list on a virtual clock: the release's
     * time (ms) is when the timer runs. */
    test_support::task t;
    t.start(
        [&] {
            virtual_rt0::Thread rt;
            if (!rt.enter())
                return;
            for (const row &r : rows) {
                SCOPED_TRACE(r.name);
                v->sr->sr_flags |= enables;
                const uint32_t seq = wlan_log_mem_written();
                wal_vdev_sr_prohibit(v, 0, 1);
                EXPECT_EQ(v->sr->sr_flags & enables, 0u);
                EXPECT_EQ(logs_since(seq, "SR enable prohibit non_srg: %d").size(), 1u);
                const uint64_t at = virtual_rt0::now_us();
                wal_vdev_sr_prohibit(v, 100, 0);
                EXPECT_EQ(v->sr->sr_prohibit_time, 100u);
                EXPECT_EQ(rt.next_expiry(), at + 100u * 1000u);
                rt.run_to(at + 100u * 1000u - 1u);
                EXPECT_EQ(v->sr->sr_flags & enables, 0u) << "nothing before the expiry";
                if (r.second_prohibit)
                    wal_vdev_sr_prohibit(v, 0, 1);
                rt.run_to(at + 100u * 1000u);
                EXPECT_EQ(v->sr->sr_flags & enables, r.after_expiry);
                EXPECT_EQ(logs_since(seq, "SR prohibit timer expired non_srg: %d srg:%d").size(), r.expired_logs);
                /* Leave nothing prohibited for the next row. */
                wal_vdev_sr_prohibit(v, 0, 0);
                rt.run_to(UINT64_MAX - 1);
            }
            /* A release without a prohibit arms nothing. */
            wal_vdev_sr_prohibit(v, 50, 0);
            EXPECT_EQ(rt.next_expiry(), UINT64_MAX);
            rt.leave();
        },
        "rt0");
    t.join();
}

/* A vdev detached while its prohibit timer runs takes the timer off the
 * list: the expiry touches nothing of it, and the next vdev of the same id
 * sets the timer up afresh and has its own release restore its enables. */
TEST_F(WalVdevUp, ADetachedVdevsProhibitTimerNeitherFiresNorHindersTheNextVdevOfItsId)
{
    const uint32_t enables = WAL_VDEV_SR_NON_SRG_EN | WAL_VDEV_SR_SRG_EN;
    test_support::task t;
    t.start(
        [&] {
            virtual_rt0::Thread rt;
            if (!rt.enter())
                return;
            wal_vdev *v = attach(1, WAL_VDEV_TYPE_AP);
            ASSERT_NE(v, nullptr);
            v->sr->sr_flags |= enables;
            wal_vdev_sr_prohibit(v, 0, 1);
            const uint64_t at = virtual_rt0::now_us();
            wal_vdev_sr_prohibit(v, 100, 0);
            ASSERT_EQ(rt.next_expiry(), at + 100u * 1000u);
            const uint32_t seq = wlan_log_mem_written();
            ASSERT_EQ(wal_vdev_detach(v), 0u);
            EXPECT_EQ(rt.next_expiry(), UINT64_MAX) << "the timer left the list with its vdev";
            rt.run_to(at + 200u * 1000u);
            EXPECT_TRUE(logs_since(seq, "SR prohibit timer expired non_srg: %d srg:%d").empty());

            wal_vdev *w = attach(1, WAL_VDEV_TYPE_AP);
            ASSERT_NE(w, nullptr);
            w->sr->sr_flags = (w->sr->sr_flags & ~enables) | WAL_VDEV_SR_SRG_EN;
            wal_vdev_sr_prohibit(w, 0, 1);
            EXPECT_EQ(w->sr->sr_flags & enables, 0u);
            const uint64_t at2 = virtual_rt0::now_us();
            wal_vdev_sr_prohibit(w, 30, 0);
            EXPECT_EQ(rt.next_expiry(), at2 + 30u * 1000u);
            rt.run_to(at2 + 30u * 1000u);
            EXPECT_EQ(w->sr->sr_flags & enables, WAL_VDEV_SR_SRG_EN);
            EXPECT_EQ(logs_since(seq, "SR prohibit timer expired non_srg: %d srg:%d").size(), 1u);
            /* Detaching with the timer set up but idle leaves the list empty too. */
            ASSERT_EQ(wal_vdev_detach(w), 0u);
            EXPECT_EQ(rt.next_expiry(), UINT64_MAX);
            rt.leave();
        },
        "rt0");
    t.join();
}

/* Room for five stations, an access point and one more. */
class WalVdevUpSeven : public WalVdevUp {
protected:
    void configure() override
    {
        WalVdevUp::configure();
        cfg.max_vdevs = 8;
    }
};

/* Stations take slots 4 to 7 in turn, none when all are in use; a freed
 * slot goes to the next taker; another station's attach leaves the slots
 * held; an access point takes none. */
TEST_F(WalVdevUpSeven, NonTransmittedSlotsAreTakenAndFreedPerStation)
{
    std::vector<wal_vdev *> sta;
    for (uint32_t i = 0; i < 5; i++) {
        sta.push_back(attach(1 + i, WAL_VDEV_TYPE_STA));
        wal_vdev_nontrans_slot_alloc(pdev, sta.back());
    }
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_EQ(sta[i]->non_trans_bss_id[0], WAL_VDEV_NONTRANS_FIRST + i) << i;
    EXPECT_EQ(sta[4]->non_trans_bss_id[0], WAL_VDEV_SLOT_NONE) << "all four in use";
    wal_vdev_nontrans_slot_free(pdev, sta[1]);
    EXPECT_EQ(sta[1]->non_trans_bss_id[0], WAL_VDEV_SLOT_NONE);
    wal_vdev_nontrans_slot_alloc(pdev, sta[4]);
    EXPECT_EQ(sta[4]->non_trans_bss_id[0], WAL_VDEV_NONTRANS_FIRST + 1);
    /* Freeing twice, or a vdev without a slot, gives nothing away. */
    wal_vdev_nontrans_slot_free(pdev, sta[1]);
    EXPECT_EQ(pdev->non_trans_bss_map[1], sta[4]->vdev_id);
    wal_vdev *ap = attach(0, WAL_VDEV_TYPE_AP);
    wal_vdev_nontrans_slot_free(pdev, sta[0]);
    wal_vdev_nontrans_slot_alloc(pdev, ap);
    EXPECT_EQ(ap->non_trans_bss_id[0], WAL_VDEV_SLOT_NONE);
    EXPECT_EQ(pdev->non_trans_bss_map[0], WAL_VDEV_SLOT_NONE);
    wal_vdev_nontrans_slot_alloc(pdev, sta[0]);
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_NE(pdev->non_trans_bss_map[i], WAL_VDEV_SLOT_NONE) << i;
    /* A station attached now holds none and takes none from the others. */
    wal_vdev *late = attach(6, WAL_VDEV_TYPE_STA);
    EXPECT_EQ(late->non_trans_bss_id[0], WAL_VDEV_SLOT_NONE);
    EXPECT_EQ(sta[2]->non_trans_bss_id[0], WAL_VDEV_NONTRANS_FIRST + 2);
    EXPECT_EQ(pdev->non_trans_bss_map[2], sta[2]->vdev_id);
    wal_vdev_nontrans_slot_alloc(pdev, late);
    EXPECT_EQ(late->non_trans_bss_id[0], WAL_VDEV_SLOT_NONE);
}

/* A member of a multiple-BSSID profile with a BSS peer gets both address
 * entries of the transmitted BSSID and the update's log line; without a
 * profile index it gets none. */
TEST_F(WalVdevUpUlResp, AnMbssidUpdateOfAProfileMemberAddsTheTransmittedBssidEntries)
{
    const uint8_t trans[6] = {0x00, 0x03, 0x7F, 0x44, 0x55, 0x61};
    alignas(8) static uint8_t key[1024];
    wal_vdev *v = sta_with_bss_peer();
    pdev->ul_resp_pending = 0;
    peer.sw_peer_key = key;
    memcpy(v->trans_bssid, trans, 6);
    struct row {
        uint8_t idx, num;
        bool entries;
    };
    for (const row &r : {row{0, 3, false}, row{2, 0, false}, row{2, 4, true}}) {
        SCOPED_TRACE(std::to_string(r.idx) + "/" + std::to_string(r.num));
        v->profile_idx = r.idx;
        v->profile_num = r.num;
        const uint32_t seq = wlan_log_mem_written();
        wal_vdev_mbssid_update(v, kBssid);
        EXPECT_EQ(memcmp(v->bssid, kBssid, 6), 0);
        EXPECT_EQ(logs_since(seq,
                             "wal_vdev_mbssid_update: bss_color|suspended|pdev_id|assoc_id=%x "
                             "bssid=%x trans_bssid=%x profile_idx(H16)|profile_num(L16)=%x "
                             "non_trans_bss_id(H16)|trans_bss_id(L16)=%x")
                      .size(),
                  1u);
        EXPECT_EQ(wal_ast_find_index(pdev, trans) != 0xFFFFu, r.entries);
        /* Both entries were taken: neither allocation was refused. */
        EXPECT_TRUE(logs_since(seq, "wal_vdev_mbssid_update: vdev_id %d trans_bssid ast flags 0x%x status %d").empty());
    }
}

}  // namespace
