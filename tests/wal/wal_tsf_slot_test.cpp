/*
 * TSF ids, BSS slots, station-address slots, the random-address table, the
 * receive-filter users and modes, beacon RSSI thresholds, the station beacon
 * timer and the home-channel history.
 *
 * Each test builds one pdev with a small vdev table of hand-made vdev
 * records (as the vdev attach would leave them) on a fresh register model,
 * and reads the results from the maps, the WHAL records and the registers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hw/hw_model.h"
#include "phy/phyrf_caldb.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/support/phyrf_cal_alt_tbl_double.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_beacon.h"
#include "wal/wal_beacon_testing.h"
#include "wal/wal_chain_mgmt_testing.h"
#include "wal/wal_concurrency.h"
#include "wal/wal_concurrency_testing.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"
#include "whal/whal_beacon.h"
#include "whal/whal_beacon_testing.h"
#include "whal/whal_dev.h"
#include "whal/whal_recv.h"
#include "whal/whal_tsf.h"

namespace {

constexpr uint32_t kVdevs = 8;
constexpr uint32_t kNone = WAL_TSF_ID_NONE;

using namespace wal_test;

const char kReallocFmt[] =
    "tsf_realloc (flag=0x%x): pdev_id = %d vdev_id = %d type = %d tsf_id = 0x%x bss_id = 0x%x "
    "pdev_tsf_id_map = 0x%x pdev_bss_id_map = 0x%x";

class WalTsfSlot : public ::testing::Test, protected hand_pdev<kVdevs> {
protected:
    void SetUp() override
    {
        hw_model::reset();
        whal_tsf_mode_calls_clear();
        whal_beacon_reset();
        wal_random_mac_reset();
        wal_home_chan_reset();
        wal_vdev_bcn_state_reset();
        /* This pdev is the soc's only one for the tests. */
        hand_pdev_install();
        wal_soc_get()->vdev_table = nullptr;
        wal_concurrency_pdev_init(pdev_);
        whal_recv_update_rx_filter(&h_, 0);
    }

    void TearDown() override { hand_pdev_restore(); }

    /* A vdev linked to the pdev, with every id 255 and no station slot. */
    wal_vdev *mk(uint32_t id, uint32_t type, uint32_t flags = 0, uint8_t last = 0)
    {
        wal_vdev *v = &v_[id];
        v->vdev_id = id;
        v->pdev = pdev_;
        v->vdev_type = type;
        v->flags = flags | WAL_VDEV_FLAG_DEFER_MAC;
        const uint8_t mac[6] = {0x02, 0, 0, 0, 0, last};
        memcpy(v->mac_addr, mac, 6);
        table_[id] = v;
        wal_concurrency_vdev_attach(v, pdev_);
        v->flags = flags;
        return v;
    }

    std::vector<whal_tsf_mode_call> tsf_calls()
    {
        whal_tsf_mode_call c[WHAL_TSF_MODE_LOG];
        const uint32_t n = whal_tsf_mode_calls(c, WHAL_TSF_MODE_LOG);
        return std::vector<whal_tsf_mode_call>(c, c + n);
    }

    uint32_t last_pairing()
    {
        auto calls = tsf_calls();
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->op == WHAL_TSF_OP_PAIRING)
                return it->value;
        return 0xDEAD;
    }
};

/* ---- TSF ids and BSS slots -------------------------------------------------------------------- */

TEST_F(WalTsfSlot, StationsTakeTsf0Tsf1ThenNoneWithSlot2)
{
    struct row {
        uint32_t tsf, bss;
    } const want[] = {{0, 0}, {1, 1}, {kNone, 2}};
    for (uint32_t i = 0; i < 3; i++) {
        wal_vdev *v = mk(i, WAL_VDEV_TYPE_STA, WAL_VDEV_FLAG_STARTED);
        tsf_alloc(pdev_, v);
        SCOPED_TRACE(i);
        EXPECT_EQ(v->tsf_id, want[i].tsf);
        EXPECT_EQ(v->bss_id[0], want[i].bss);
        EXPECT_EQ(pdev_->pdev_bss_id_map[want[i].bss], i);
    }
    EXPECT_EQ(pdev_->pdev_tsf_id_map[0], 0u);
    EXPECT_EQ(pdev_->pdev_tsf_id_map[1], 1u);
    /* TSF 0 and TSF 1 bound in station mode (flag 1). */
    auto calls = tsf_calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].op, WHAL_TSF_OP_TSF0);
    EXPECT_EQ(calls[0].value, 1u);
    EXPECT_EQ(calls[2].op, WHAL_TSF_OP_TSF1);
    EXPECT_EQ(calls[2].value, 1u);
}

TEST_F(WalTsfSlot, AccessPointTakesTsf1FromStartedStation)
{
    wal_vdev *s0 = mk(0, WAL_VDEV_TYPE_STA, WAL_VDEV_FLAG_STARTED);
    wal_vdev *s1 = mk(1, WAL_VDEV_TYPE_STA, WAL_VDEV_FLAG_STARTED);
    tsf_alloc(pdev_, s0);
    tsf_alloc(pdev_, s1);
    ASSERT_EQ(s1->tsf_id, 1u);
    const uint32_t seq = wlan_log_mem_written();
    wal_vdev *ap = mk(2, WAL_VDEV_TYPE_AP, WAL_VDEV_FLAG_BIT21);
    tsf_alloc(pdev_, ap);
    EXPECT_EQ(ap->tsf_id, 1u);
    EXPECT_EQ(ap->bss_id[0], 3u);
    EXPECT_EQ(pdev_->pdev_tsf_id_map[1], 2u);
    EXPECT_EQ(pdev_->pdev_bss_id_map[3], 2u);
    /* The station was moved off TSF 1 with flag 2 (drop the TSF id). */
    EXPECT_EQ(s1->tsf_id, kNone);
    auto r = logs_since(seq, kReallocFmt);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].args[0], 2u);
    EXPECT_EQ(r[0].args[2], 1u);   /* vdev id of the station */
    /* The AP bound TSF 1 in access-point mode (value 0). */
    bool ap_mode = false;
    for (auto &c : tsf_calls())
        ap_mode = ap_mode || (c.op == WHAL_TSF_OP_TSF1 && c.value == 0);
    EXPECT_TRUE(ap_mode);
}

TEST_F(WalTsfSlot, AccessPointFreesTsf1OfStationNotStarted)
{
    wal_vdev *s0 = mk(0, WAL_VDEV_TYPE_STA, WAL_VDEV_FLAG_STARTED);
    wal_vdev *s1 = mk(1, WAL_VDEV_TYPE_STA);
    tsf_alloc(pdev_, s0);
    tsf_alloc(pdev_, s1);
    const uint32_t seq = wlan_log_mem_written();
    wal_vdev *ap = mk(2, WAL_VDEV_TYPE_AP);
    tsf_alloc(pdev_, ap);
    EXPECT_EQ(s1->tsf_id, kNone);
    EXPECT_EQ(s1->bss_id[0], kNone);
    EXPECT_EQ(pdev_->pdev_tsf_id_map[1], 2u);
    EXPECT_TRUE(logs_since(seq, kReallocFmt).empty());
}

TEST_F(WalTsfSlot, FreeingTsf0MovesTsf1StationToTsf0AndSlot0)
{
    wal_vdev *s0 = mk(0, WAL_VDEV_TYPE_STA, WAL_VDEV_FLAG_STARTED);
    wal_vdev *s1 = mk(1, WAL_VDEV_TYPE_STA, WAL_VDEV_FLAG_STARTED);
    tsf_alloc(pdev_, s0);
    tsf_alloc(pdev_, s1);
    tsf_free(pdev_, s0);
    EXPECT_EQ(s0->tsf_id, kNone);
    EXPECT_EQ(s0->bss_id[0], kNone);
    EXPECT_EQ(s1->tsf_id, 0u);
    EXPECT_EQ(s1->bss_id[0], 0u);
    EXPECT_EQ(pdev_->pdev_tsf_id_map[0], 1u);
    EXPECT_EQ(pdev_->pdev_tsf_id_map[1], kNone);
    EXPECT_EQ(pdev_->pdev_bss_id_map[0], 1u);
    EXPECT_EQ(pdev_->pdev_bss_id_map[1], kNone);
}

TEST_F(WalTsfSlot, ProxyStationGetsNothing)
{
    wal_vdev *p = mk(0, WAL_VDEV_TYPE_STA, WAL_VDEV_FLAG_STARTED | WAL_VDEV_FLAG_PROXY_STA);
    tsf_alloc(pdev_, p);
    EXPECT_EQ(p->tsf_id, kNone);
    EXPECT_EQ(p->bss_id[0], kNone);
    EXPECT_EQ(pdev_->pdev_tsf_id_map[0], kNone);
}

TEST_F(WalTsfSlot, PairingModeFollowsOwnerTypes)
{
    /* Owners of TSF 0 and TSF 1 (type, or -1 for none / no bit 21). */
    struct row {
        int t0, t1;
        uint32_t mode;
    } const rows[] = {
        {-1, -1, 0}, {0, -1, 3}, {-1, 0, 6}, {2, -1, 1}, {2, 1, 1}, {1, 2, 4}, {-1, 2, 4}, {1, 1, 0}, {0, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.t0 << "," << r.t1);
        wal_concurrency_pdev_init(pdev_);
        if (r.t0 >= 0) {
            mk(0, (uint32_t)r.t0, WAL_VDEV_FLAG_BIT21);
            pdev_->pdev_tsf_id_map[0] = 0;
        }
        if (r.t1 >= 0) {
            mk(1, (uint32_t)r.t1, WAL_VDEV_FLAG_BIT21);
            pdev_->pdev_tsf_id_map[1] = 1;
        }
        wal_tsf_pairing_update(pdev_);
        EXPECT_EQ(last_pairing(), r.mode);
    }
    /* An owner without bit 21 counts as no owner. */
    wal_concurrency_pdev_init(pdev_);
    mk(0, WAL_VDEV_TYPE_IBSS, 0);
    pdev_->pdev_tsf_id_map[0] = 0;
    wal_tsf_pairing_update(pdev_);
    EXPECT_EQ(last_pairing(), 0u);
}

/* ---- station-address slots and the mask ---------------------------------------------------------- */

TEST_F(WalTsfSlot, FourthAddressGoesOnTheMask)
{
    const uint8_t lasts[] = {0x10, 0x11, 0x12, 0x01, 0x03};
    for (uint32_t i = 0; i < 5; i++) {
        wal_vdev *v = mk(i, WAL_VDEV_TYPE_STA, 0, lasts[i]);
        staid_alloc(pdev_, v);
        EXPECT_EQ(v->sta_id[0], i < 3 ? i : WAL_STA_ID_MASK);
    }
    EXPECT_EQ(pdev_->pdev_sta_id_map[WAL_STA_ID_MASK], 4u);
    /* Slot 1 holds its vdev's address. */
    EXPECT_EQ(hw_model::peek(WHAL_PMAC0_REGS + WHAL_STA_ADDR_LO_OFS(1)), 0x00000002u);
    EXPECT_EQ(hw_model::peek(WHAL_PMAC0_REGS + WHAL_STA_ADDR_HI_OFS(1)), 0x1100u);

    uint8_t base[6], mask[6];
    hw_model::mac_sta_addr3(WHAL_PMAC0_REGS, base, mask);
    const uint8_t want_base[6] = {0x02, 0, 0, 0, 0, 0x01};
    const uint8_t want_mask[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD};
    EXPECT_EQ(memcmp(base, want_base, 6), 0);
    EXPECT_EQ(memcmp(mask, want_mask, 6), 0);
    EXPECT_EQ(memcmp(pdev_->base_mac, want_base, 6), 0);
    const uint8_t a1[6] = {0x02, 0, 0, 0, 0, 0x01}, a3[6] = {0x02, 0, 0, 0, 0, 0x03};
    const uint8_t a5[6] = {0x02, 0, 0, 0, 0, 0x05};
    EXPECT_TRUE(hw_model::mac_addr3_accepts(WHAL_PMAC0_REGS, a1));
    EXPECT_TRUE(hw_model::mac_addr3_accepts(WHAL_PMAC0_REGS, a3));
    EXPECT_FALSE(hw_model::mac_addr3_accepts(WHAL_PMAC0_REGS, a5));

    /* Freeing the last mask vdev leaves one address: an exact mask. */
    staid_free(pdev_, &v_[4]);
    EXPECT_EQ(v_[4].sta_id[0], kNone);
    EXPECT_EQ(pdev_->pdev_sta_id_map[WAL_STA_ID_MASK], 3u);
    hw_model::mac_sta_addr3(WHAL_PMAC0_REGS, base, mask);
    EXPECT_EQ(memcmp(base, want_base, 6), 0);
    const uint8_t ones[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(memcmp(mask, ones, 6), 0);
    /* Freeing a real slot clears it and makes it free again. */
    staid_free(pdev_, &v_[1]);
    EXPECT_EQ(pdev_->pdev_sta_id_map[1], kNone);
    EXPECT_EQ(hw_model::peek(WHAL_PMAC0_REGS + WHAL_STA_ADDR_LO_OFS(1)), 0u);
    EXPECT_EQ(hw_model::peek(WHAL_PMAC0_REGS + WHAL_STA_ADDR_HI_OFS(1)), 0u);
}

TEST_F(WalTsfSlot, AttachTakesSlotUnlessProxyOrDeferred)
{
    struct row {
        uint32_t flags;
        uint32_t sta_id;
    } const rows[] = {{0, 0}, {WAL_VDEV_FLAG_PROXY_STA, kNone}, {WAL_VDEV_FLAG_DEFER_MAC, kNone}};
    for (uint32_t i = 0; i < 3; i++) {
        wal_vdev *v = &v_[i];
        v->vdev_id = i;
        v->pdev = pdev_;
        v->vdev_type = WAL_VDEV_TYPE_STA;
        v->flags = rows[i].flags;
        table_[i] = v;
        wal_concurrency_vdev_attach(v, pdev_);
        EXPECT_EQ(v->sta_id[0], rows[i].sta_id) << i;
        EXPECT_EQ(v->tsf_id, kNone);
        EXPECT_EQ(v->spoof_sta_id[0], kNone);
    }
}

TEST_F(WalTsfSlot, RandomAddressTable)
{
    uint8_t m[6] = {0x02, 0xAA, 0, 0, 0, 0x01};
    EXPECT_EQ(wal_vdev_update_random_mac_addr(m, nullptr, 0), 0u);
    EXPECT_EQ(wal_vdev_update_random_mac_addr(m, nullptr, 0), 0u);
    EXPECT_EQ(wal_random_mac_valid(), 0x01u);
    /* The random address alone is the mask's base, exact. */
    uint8_t base[6], mask[6];
    hw_model::mac_sta_addr3(WHAL_PMAC0_REGS, base, mask);
    EXPECT_EQ(memcmp(base, m, 6), 0);
    for (uint8_t i = 2; i <= 5; i++) {
        m[5] = i;
        EXPECT_EQ(wal_vdev_update_random_mac_addr(m, nullptr, 0), 0u);
    }
    EXPECT_EQ(wal_random_mac_valid(), 0x1Fu);
    m[5] = 6;
    EXPECT_EQ(wal_vdev_update_random_mac_addr(m, nullptr, 0), 8u);
    EXPECT_EQ(wal_vdev_update_random_mac_addr(m, nullptr, 1), 7u);
    m[5] = 3;
    EXPECT_EQ(wal_vdev_update_random_mac_addr(m, nullptr, 1), 0u);
    EXPECT_EQ(wal_random_mac_valid(), 0x1Bu);
    EXPECT_EQ(wal_vdev_update_random_mac_addr(m, nullptr, 1), 7u);
}

TEST_F(WalTsfSlot, RandomAddressBadInputGetsStatus)
{
    const uint8_t zero[6] = {};
    const uint8_t group[6] = {0x03, 0, 0, 0, 0, 1};
    struct row {
        const uint8_t *mac;
        uint32_t del, status;
    } const rows[] = {{nullptr, 0, 2}, {nullptr, 1, 2}, {zero, 0, 3}, {group, 0, 3}, {group, 1, 3}};
    for (const row &r : rows)
        EXPECT_EQ(wal_vdev_update_random_mac_addr(r.mac, nullptr, r.del), r.status);
    EXPECT_EQ(wal_random_mac_valid(), 0u);
    /* Nothing was programmed: the mask registers were never written. */
    EXPECT_EQ(hw_model::peek(WHAL_PMAC0_REGS + hw_model::MAC_ADDR_MASK_LO), 0u);
}

TEST_F(WalTsfSlot, SpoofedAddressAndRestore)
{
    wal_vdev *v = mk(0, WAL_VDEV_TYPE_STA, 0, 0x10);
    staid_alloc(pdev_, v);
    const uint8_t sp[6] = {0x06, 1, 2, 3, 4, 5};
    /* Not forced onto the mask: the first free real slot (1), map untouched. */
    wal_vdev_set_spoofed_mac_addr(v, pdev_, sp, 0, 0);
    EXPECT_EQ(v->spoof_sta_id[0], 1u);
    EXPECT_EQ(v->spoof_type[0], 1u);
    EXPECT_EQ(pdev_->pdev_sta_id_map[1], kNone);
    EXPECT_EQ(hw_model::peek(WHAL_PMAC0_REGS + WHAL_STA_ADDR_LO_OFS(1)), 0x03020106u);
    wal_vdev_restore_mac(v, pdev_);
    EXPECT_EQ(v->spoof_sta_id[0], kNone);
    EXPECT_EQ(v->spoof_type[0], 0u);
    EXPECT_EQ(hw_model::peek(WHAL_PMAC0_REGS + WHAL_STA_ADDR_LO_OFS(1)), 0u);
    /* Sharing the own slot, then restoring the own address. */
    wal_vdev_set_spoofed_mac_addr(v, pdev_, sp, 1, 0);
    EXPECT_EQ(v->spoof_sta_id[0], 0u);
    EXPECT_EQ(v->spoof_type[0], 2u);
    wal_vdev_restore_mac(v, pdev_);
    EXPECT_EQ(hw_model::peek(WHAL_PMAC0_REGS + WHAL_STA_ADDR_LO_OFS(0)), 0x00000002u);
    EXPECT_EQ(hw_model::peek(WHAL_PMAC0_REGS + WHAL_STA_ADDR_HI_OFS(0)), 0x1000u);
    /* Forced onto the mask. */
    wal_vdev_set_spoofed_mac_addr(v, pdev_, sp, 0, 1);
    EXPECT_EQ(v->spoof_sta_id[0], WAL_STA_ID_MASK);
    EXPECT_EQ(memcmp(pdev_->base_mac, sp, 6), 0);
}

/* ---- receive filter ------------------------------------------------------------------------------ */

TEST_F(WalTsfSlot, RxFilterModes)
{
    struct row {
        uint32_t mode, before, after;
    } const rows[] = {
        {1, 0xFFFFFFFFu, ~(1u << 21)}, {2, 0xFFFFFFFFu, ~(1u << 22)}, {3, 0, 1u << 22},
        {4, 0, 1u << 21},              {5, 0xFFFFFFFFu, ~(1u << 15)}, {0, 0, 1u << 15},
        {6, 0, 1u << 15},              {0xFFFFFFFFu, 0x10, 0x10 | 1u << 15},
    };
    for (const row &r : rows) {
        whal_recv_update_rx_filter(&h_, r.before);
        wal_pdev_set_rx_filter(pdev_, r.mode);
        EXPECT_EQ(whal_recv_get_rx_filter(&h_), r.after) << r.mode;
    }
}

TEST_F(WalTsfSlot, RxFilterRestoreUsesMask0x104)
{
    struct row {
        uint32_t flags;
        bool bit15;
    } const rows[] = {{0, false}, {0x4, true}, {0x100, true}, {0x104, true}, {0x2, false}, {0x80, false}};
    for (const row &r : rows) {
        pdev_->rx_flag_word = r.flags;
        whal_recv_update_rx_filter(&h_, r.bit15 ? 0 : 1u << 15);
        wal_pdev_rx_filter_restore(pdev_);
        EXPECT_EQ((whal_recv_get_rx_filter(&h_) >> 15) & 1u, r.bit15 ? 1u : 0u) << r.flags;
    }
}

TEST_F(WalTsfSlot, RxFilterUsersSetBitWhileAnyUserRemains)
{
    wal_vdev_update_rx_filter(pdev_, 1, 0x80);
    wal_vdev_update_rx_filter(pdev_, 1, 0x01);
    EXPECT_EQ(whal_recv_get_rx_filter(&h_), 0x10u);
    wal_vdev_update_rx_filter(pdev_, 0, 0x80);
    EXPECT_EQ(whal_recv_get_rx_filter(&h_), 0x10u);
    wal_vdev_update_rx_filter(pdev_, 0, 0x01);
    EXPECT_EQ(whal_recv_get_rx_filter(&h_), 0u);
    wal_pdev_rx_filter_group_b_update(pdev_, 1, 4);
    EXPECT_EQ(whal_recv_get_rx_filter(&h_), 0x4000u);
    wal_vdev_set_rx_filter_type(pdev_, 1, 2);
    uint32_t ft, fr;
    whal_recv_get_filter_type(&h_, &ft, &fr);
    EXPECT_EQ(ft, 1u);
    EXPECT_EQ(fr, 20u);
    wal_vdev_set_rx_filter_type(pdev_, 0, 2);
    whal_recv_get_filter_type(&h_, &ft, &fr);
    EXPECT_EQ(ft, 0u);
    /* A vdev on BSS slot 0 or 1 owns a filter bit of its own. */
    wal_vdev *v = mk(0, WAL_VDEV_TYPE_STA);
    v->bss_id[0] = 1;
    wal_vdev_rx_filter_update(v, 1);
    EXPECT_EQ(whal_recv_get_rx_filter(&h_), 0x4000u | 0x800u);
}

/* ---- beacon RSSI thresholds, beacon timer, home channel ---------------------------------------- */

TEST_F(WalTsfSlot, BeaconRssiThresholdBytes)
{
    struct row {
        int32_t thr;
        uint8_t prog;
    } const rows[] = {{-128, 0x80}, {-96, 0}, {-70, 26}, {-1, 95}, {0, 0}, {20, 20}};
    wal_vdev *v = mk(0, WAL_VDEV_TYPE_STA);
    v->tsf_id = 1;
    for (const row &r : rows) {
        wal_vdev_bcn_rssi_thresh_set(v, 0x25, r.thr, r.thr);
        const whal_bss_color_slot *s = whal_bss_color_get(&h_, 1);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->lo_prog, r.prog) << r.thr;
        EXPECT_EQ(s->hi_prog, r.prog) << r.thr;
        EXPECT_EQ(s->value, 0x05u);   /* 5-bit field */
    }
}

TEST_F(WalTsfSlot, BeaconIntervalDefault)
{
    wal_vdev *v = mk(0, WAL_VDEV_TYPE_AP);
    EXPECT_EQ(wal_vdev_beacon_intval(v), 102400u);
    wal_vdev_beacon_intval_set(v, 204800);
    EXPECT_EQ(wal_vdev_beacon_intval(v), 204800u);
}

TEST_F(WalTsfSlot, StationBeaconTimerSleepDurations)
{
    wal_vdev *v = mk(0, WAL_VDEV_TYPE_STA);
    v->tsf_id = 0;
    wal_sta_bt_cfg cfg = {};
    cfg.next_tsf = 0x123456789ull;
    cfg.sleep_dur = 204800;
    cfg.kind = 4;
    cfg.sleep_count = 3;
    ASSERT_EQ(wal_sta_bt_sleep_config(v, &cfg), WAL_BT_OK);
    /* Then the edge cases, each against the 204800 µs programming. */
    struct row {
        uint32_t dur, status, programmed;
    } const rows[] = {
        {0, WAL_BT_EINVAL, 204800},     /* zero: would divide by zero */
        {150000, WAL_BT_EINVAL, 204800}, /* does not divide 204800 */
        {102400, WAL_BT_OK, 102400},     /* divides: accepted, reprogrammed */
        {409600, WAL_BT_OK, 409600},     /* larger than the programmed one */
    };
    for (const row &r : rows) {
        cfg.sleep_dur = r.dur;
        EXPECT_EQ(wal_sta_bt_sleep_config(v, &cfg), r.status) << r.dur;
        const whal_sta_bt_rec *rec = whal_sta_bt_get(&h_, 0);
        EXPECT_EQ(rec->sleep_dur, r.programmed) << r.dur;
    }
    const whal_sta_bt_rec *rec = whal_sta_bt_get(&h_, 0);
    EXPECT_EQ(rec->next_tsf, 0x123456789ull);
    EXPECT_EQ(rec->ctrl, 1u | 3u << 12);
    EXPECT_EQ(whal_beacon_ctrl_get(&h_), 0x50300u);
    EXPECT_EQ(wal_sta_bt_sleep_config(nullptr, &cfg), WAL_BT_EBADARG);
    EXPECT_EQ(wal_sta_bt_sleep_config(v, nullptr), WAL_BT_EBADARG);
}

TEST_F(WalTsfSlot, StationBeaconTimerListenIntervalCount)
{
    wal_vdev *v = mk(0, WAL_VDEV_TYPE_STA);
    v->tsf_id = 1;
    wal_sta_bt_cfg cfg = {};
    cfg.sleep_dur = 102400;
    cfg.kind = 4;
    cfg.flags = 0x2;
    cfg.sleep_count = 0;
    ASSERT_EQ(wal_sta_bt_sleep_config(v, &cfg), WAL_BT_OK);
    EXPECT_EQ(whal_sta_bt_get(&h_, 1)->sleep_count, 0u);
    cfg.sleep_count = 1;   /* 1 x (102400 / 1000 + 1) = 103, capped at 50 */
    ASSERT_EQ(wal_sta_bt_sleep_config(v, &cfg), WAL_BT_OK);
    EXPECT_EQ(whal_sta_bt_get(&h_, 1)->sleep_count, 50u);
    EXPECT_EQ(whal_sta_bt_get(&h_, 1)->ctrl & 0xFFFu, 1u << 4);
}

TEST_F(WalTsfSlot, HomeChannelHistoryWrapsAfterTen)
{
    for (uint16_t i = 0; i < 12; i++) {
        wal_channel c = {};
        c.mhz = (uint16_t)(5000 + i);
        wal_set_home_channel(pdev_, &c, i == 0 ? 1u : 0u);
    }
    uint32_t next = 0;
    uint8_t flag = 0;
    const wal_home_chan_ent *h = wal_home_chan_hist(0, &next, &flag);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(next, 2u);
    EXPECT_EQ(flag, 1u);
    struct row {
        uint32_t idx;
        uint16_t mhz;
    } const rows[] = {{0, 5010}, {1, 5011}, {2, 5002}, {9, 5009}};
    for (const row &r : rows) {
        uint16_t mhz;
        memcpy(&mhz, h[r.idx].chan, 2);
        EXPECT_EQ(mhz, r.mhz) << r.idx;
    }
    /* Each channel's alternate table index released on the pdev's PHY,
     * the first as a home channel. */
    const std::vector<phyrf_cal_alt_release> &rel = phyrf_cal_alt_releases();
    ASSERT_EQ(rel.size(), 12u);
    for (uint16_t i = 0; i < 12; i++) {
        EXPECT_EQ(rel[i].phy, pdev_->phy) << i;
        EXPECT_EQ(rel[i].mhz, 5000 + i) << i;
        EXPECT_EQ(rel[i].flag, i == 0 ? 1u : 0u) << i;
    }
}

/* ---- the re-allocated station hears of it ------------------------------------------------- */

/* A soc attached from a configuration, vdevs from the vdev attach, and a
 * stand-in "WLAN BE"-side thread block whose message FIFO the test reads. */
constexpr uint32_t kHandlerThread = 1;

void realloc_cb(wal_vdev *, wal_vdev_event *, void *) {}

class WalTsfEvent : public WalSocTest {
protected:
    std::vector<stand_in_threads::spec> stand_ins() const override { return {{kHandlerThread}}; }

    void SetUp() override
    {
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        /* Until the pdev attach does it: every slot free. */
        wal_concurrency_pdev_init(pdev);
    }

    /* The payloads of the messages 15 queued for the handler thread. */
    std::vector<std::vector<uint8_t>> take15()
    {
        std::vector<std::vector<uint8_t>> out;
        for (msg &m : take(kHandlerThread))
            if (m.id == WAL_VDEV_EVT_MSG_ID)
                out.push_back(std::move(m.payload));
        return out;
    }

    wal_vdev *attach(uint32_t id, uint32_t type)
    {
        wal_vdev *v = nullptr;
        const uint8_t mac[6] = {0x02, 0, 0, 0, 0, (uint8_t)id};
        EXPECT_EQ(wal_vdev_attach_ex(pdev, &v, mac, type, id, 0, 1), 0u);
        return v;
    }
};

TEST_F(WalTsfEvent, StationLosingTsf1ReceivesEventWithFlag2)
{
    wal_vdev *s0 = attach(0, WAL_VDEV_TYPE_STA);
    wal_vdev *s1 = attach(1, WAL_VDEV_TYPE_STA);
    wal_vdev *ap = attach(2, WAL_VDEV_TYPE_AP);
    ASSERT_TRUE(s0 != nullptr && s1 != nullptr && ap != nullptr);
    s0->flags |= WAL_VDEV_FLAG_STARTED;
    s1->flags |= WAL_VDEV_FLAG_STARTED;
    tsf_alloc(pdev, s0);
    tsf_alloc(pdev, s1);
    ASSERT_EQ(s1->tsf_id, 1u);
    on_thread(kHandlerThread, [&] {
        EXPECT_EQ(wal_vdev_register_event_handler(s1, realloc_cb, nullptr, WAL_VDEV_EVT_TSF_REALLOC), 0u);
        EXPECT_EQ(wal_vdev_register_event_handler(s0, realloc_cb, nullptr, WAL_VDEV_EVT_TSF_REALLOC), 0u);
    });
    take15();
    const wal_hist_ring *ring = wal_concurrency_tsf_hist();
    ASSERT_TRUE(ring != nullptr && ring->buf != nullptr);
    const uint32_t hist_next = ring->next;

    tsf_alloc(pdev, ap);
    EXPECT_EQ(ap->tsf_id, 1u);
    EXPECT_EQ(ap->bss_id[0], 3u);
    auto m = take15();
    ASSERT_EQ(m.size(), 1u);   /* only the station that lost TSF 1 */
    uint32_t vdev_word, event, flag;
    ASSERT_GE(m[0].size(), 12u);
    memcpy(&vdev_word, m[0].data(), 4);
    memcpy(&event, m[0].data() + 4, 4);
    memcpy(&flag, m[0].data() + 8, 4);
    EXPECT_EQ(vdev_word, (uint32_t)(uintptr_t)s1);
    EXPECT_EQ(event, WAL_VDEV_EVT_TSF_REALLOC);
    EXPECT_EQ(flag, 2u);
    /* The TSF history holds phase 5 (re-allocation) of the station, flag 2. */
    bool seen = false;
    for (uint32_t i = hist_next; i != ring->next; i = (i + 1) % ring->entries) {
        const uint8_t *e = ring->buf + i * ring->entry_bytes;
        uint32_t arg;
        memcpy(&arg, e + 12, 4);
        seen = seen || (e[4] == 5 && e[17] == 1 && arg == 2);
    }
    EXPECT_TRUE(seen);
    on_thread(kHandlerThread, [&] {
        wal_vdev_unregister_event_handler(s1, realloc_cb, nullptr);
        wal_vdev_unregister_event_handler(s0, realloc_cb, nullptr);
    });
    wal_vdev_detach(ap);
    wal_vdev_detach(s1);
    wal_vdev_detach(s0);
}

}  // namespace
