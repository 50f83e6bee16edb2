/*
 * The WLAN resource init and module init: the TID budget and multi-link
 * peer count, the start channel and soc mode, the host's hardware mode and
 * band-to-MAC entries, the soc attach configuration, the vdev records, the
 * rate-control failure path and the one-run rule.
 *
 * The device context comes from the device attach; its wlan_res_cfg is
 * filled here directly, as the WMI init would, so each case states only
 * the sizes it needs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hw/hw_model.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/platform_allocram_testing.h"
#include "platform/mem/pool_mgr_api.h"
#include "sched/ratectrl.h"
#include "sched/ratectrl_testing.h"
#include "tests/support/log_records.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_testing.h"
#include "wal/wlan_buf_internal.h"
#include "whal/whal_dev.h"
#include "wlan/beacon/csa_offload_main.h"
#include "wlan/beacon/wlan_beacon_tx_offload.h"
#include "wlan/resmgr/resmgr_testing.h"
#include "wlan/scan/wlan_scan_mgr_testing.h"
#include "wlan/scan/wlan_scan_sch.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_dev_testing.h"
#include "wlan/wlan_module_init.h"
#include "wlan/wlan_module_init_testing.h"
#include "wlan/wlan_resource.h"
#include "wlan/wlan_vdev.h"

namespace {

/* The arenas as the image has them: DMA memory in the region table, since
 * the soc attach hands ring memory to the hardware.  The soc arena has room
 * for the peer pools of up to 3137 TIDs (the TID budget test); arenas 1 and
 * 5 serve the UMAC rings. */
struct dma_arenas {
    alignas(64) uint8_t soc[8u << 20];
    alignas(64) uint8_t a0[1u << 20];
    alignas(64) uint8_t a1[256u << 10];
    alignas(64) uint8_t a5[64u << 10];
};
dma_arenas g_dma;
/* Written so that the unity build's name scan sees the two names. */
auto &g_soc_mem = g_dma.soc;
auto &g_arena0 = g_dma.a0;

using wlan_test::log_rec;

/* Every log record since seq. */
std::vector<log_rec> logs_since(uint32_t seq) { return wlan_test::logs_since(seq, ""); }

std::vector<uint8_t> le_words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> b;
    for (uint32_t w : words)
        for (int i = 0; i < 4; i++)
            b.push_back((uint8_t)(w >> (8 * i)));
    return b;
}

int8_t trace_index() { return cmnos_error_trace_get()->index; }

class WlanResource : public ::testing::Test {
protected:
    wlan_ctx *dev_ = nullptr;

    /* The soc record as it was before the test's module init attached a
     * soc on the test's arenas. */
    wal_soc saved_soc_{};

    void SetUp() override
    {
        saved_soc_ = *wal_soc_get();
        fresh();
    }
    /* A new image's state: arenas, device context, no module init run. */
    void fresh()
    {
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, 0);
        cmnos_allocram_arena_set(1, g_dma.a1, sizeof(g_dma.a1), 8, 0);
        cmnos_allocram_arena_set(5, g_dma.a5, sizeof(g_dma.a5), 8, 0);
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)&g_dma, sizeof(g_dma));
        hw_model::reset();
        whal_detach();
        /* The management buffers of the new arenas (the beacon offload
         * keeps its reserve in them). */
        wlan_buf_forget();
        /* The test thread is WLAN RT0 (the offload manager registers
         * frame handlers only there) in the soc arena laid above: the
         * record an earlier test made lay in its own arena, which this
         * test's module init writes over. */
        cmnos_thread_register_foreign(1, "WLAN RT0");
        wlan_dev_ctx_reset();
        wlan_module_init_reset();
        rc_attach_result_set(0);
        dev_ = wlan_dev_ctx_create();
        /* V = 16, M = 1, P = 304 as the WMI init derives them for 16 vdevs
         * and a target limit of 288. */
        wlan_res_cfg &c = dev_->res_cfg;
        c = wlan_res_cfg{};
        c.num_vdevs = 16;
        c.num_peers = 304;
        c.num_total_vdevs = 16;
        c.max_active_vdevs = 16;
        c.num_peers_ext = 320;
        c.num_tids = 100;
        c.num_keys = 2 * (16 + 304) + 1;
        c.ast_table_size = 1024;
        c.ast_hash_size = 1024;
        c.const_90 = 90;
        c.const_8 = 8;
        c.num_vdev_objs = 12 * 16;
        c.w13c = 64;
        c.w140 = 3;
        /* Words the WAL's peer pools read from the record. */
        c.w10 = 16;
        c.we8 = 320;
    }
    void TearDown() override
    {
        rc_attach_result_set(0);
        wlan_module_init_reset();
        *wal_mac_hw_caps_get(0) = wal_mac_hw_caps{};
        wlan_dev_ctx_reset();
        whal_detach();
        /* The soc the module init attached, its peers, its air port and
         * its rate control go with the arenas they were laid on. */
        wal_tx_air_reset();
        wal_peer_state_reset();
        rc_forget();
        /* So do the resource manager and the scan scheduler the module
         * init made: a later test's coex, vdev or scan path would reach
         * them through records their arena no longer holds. */
        resmgr_reset();
        wlan_scan_sch_forget();
        *wal_soc_get() = saved_soc_;
        g_wal_soc = nullptr;
        platform_mem_region_reset();
    }
    uint32_t run(const wlan_module_init_args *args = nullptr) { return wlan_module_init(dev_, args); }
};

/* ---- TID budget, multi-link peers, soc attach configuration ------------------- */

TEST_F(WlanResource, TidBudgetLogSelectsTextByTidCount)
{
    struct {
        uint32_t num_tids;
        const char *fmt;
    } cases[] = {
        {100, "To serve %d peers %d TIDs required (TQM TIDs = %d, TQM BYPASS TIDs = %d)"},
        {3136, "To serve %d peers %d TIDs required (TQM TIDs = %d, TQM BYPASS TIDs = %d)"},
        {3137, "To serve %d peers %d TIDs is enough (TQM TIDs = %d, TQM BYPASS TIDs = %d)"},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.num_tids);
        fresh();
        dev_->res_cfg.num_tids = tc.num_tids;
        uint32_t seq = wlan_log_mem_written();
        ASSERT_EQ(run(), 0u);
        auto logs = logs_since(seq);
        auto it = std::find_if(logs.begin(), logs.end(), [](const log_rec &r) {
            return r.fmt.rfind("To serve %d peers", 0) == 0;
        });
        ASSERT_NE(it, logs.end());
        EXPECT_EQ(it->fmt, tc.fmt);
        EXPECT_EQ(it->args, (std::vector<uint32_t>{304, 3136, 2736, 400}));
    }
}

TEST_F(WlanResource, SocAttachGetsSizesFromResourceRecord)
{
    ASSERT_EQ(run(), 0u);
    const wlan_resource_ctx *r = wlan_resource_ctx_get();
    const wal_soc_attach_cfg &s = r->soc_cfg;
    EXPECT_EQ(s.max_vdevs, 16u);
    EXPECT_EQ(s.max_peers, 304u);
    EXPECT_EQ(s.num_tids, 100u);
    EXPECT_EQ(s.tid_budget, 3136u);
    EXPECT_EQ(s.tqm_tids, 2736u);
    EXPECT_EQ(s.bypass_tids, 400u);
    EXPECT_EQ(s.num_keys, 641u);
    EXPECT_EQ(s.num_peers_ext, 320u);
    EXPECT_EQ(s.num_total_vdevs, 16u);
    EXPECT_EQ(s.ast_cfg.table_size, 1024u);
    EXPECT_EQ(s.ast_cfg.hash_size, 1024u);
    /* reserved = max(2 + 0, min(16, 16)) + 16 x 1 */
    EXPECT_EQ(s.reserved_peers, 32u);
    EXPECT_EQ(s.ml_peer_count, 64u);
    EXPECT_EQ(s.ml_link_entries, 64u);
    EXPECT_EQ(s.ml_queue_cfg.entries, 64u);
    EXPECT_EQ(s.num_macs, 1u);
    EXPECT_EQ(s.res_cfg, &dev_->res_cfg);
    EXPECT_EQ(s.res_cfg_bytes, sizeof(wlan_res_cfg));
    EXPECT_EQ(r->host_params.mac_addr, dev_->base_mac);
    EXPECT_EQ(r->host_params.start_chan.phy_mode, WLAN_RES_START_CHAN_MODE);
    EXPECT_EQ(r->soc, wal_soc_get());
    /* The ready event's multi-link count. */
    EXPECT_EQ(wlan_resource_ml_peer_count(), 64u);
    /* The peer pools: 32 reserved at the first level, the rest at the next. */
    ASSERT_NE(r->peer_pool, nullptr);
    ASSERT_NE(r->peer_pool->pool[0], nullptr);
    EXPECT_EQ(r->peer_pool->pool[0]->elem_count, 32u);
    ASSERT_NE(r->peer_pool->pool[2], nullptr);
    EXPECT_EQ(r->peer_pool->pool[2]->elem_count, 272u);
    EXPECT_EQ(r->peer_ext_pool->pool[2]->elem_count, 272u);
    EXPECT_EQ(r->retry_count, 30u);
}

TEST_F(WlanResource, AstTableSizeIsCappedAtWhatTheSearchHardwareTakes)
{
    /* The largest size the derivation gives; 1024 passes unchanged above. */
    dev_->res_cfg.ast_table_size = 8192;
    ASSERT_EQ(run(), 0u);
    EXPECT_EQ(wlan_resource_ctx_get()->soc_cfg.ast_cfg.table_size, 4096u);
}

TEST_F(WlanResource, ReservedPeersTable)
{
    struct {
        uint32_t extra, w7c, max_active, num_peers, want;
    } cases[] = {
        {0, 0, 16, 304, 32},          /* min(V, active) wins */
        {3, 10, 16, 304, 48},         /* 2 + 3 x 10 = 32 wins */
        {3, 0xFFFFFFFFu, 16, 304, 304}, /* a huge host word: capped by P, no wrap */
        {0, 0, 4, 20, 20},            /* 16 + 16 above P */
    };
    for (const auto &tc : cases) {
        wlan_res_cfg c = dev_->res_cfg;
        c.num_extra_peers = tc.extra;
        c.w7c = tc.w7c;
        c.max_active_vdevs = (uint8_t)tc.max_active;
        c.num_peers = tc.num_peers;
        EXPECT_EQ(wlan_resource_reserved_peers(&c, 1), tc.want) << tc.extra << " " << tc.w7c;
    }
}

TEST_F(WlanResource, MultiLinkPeerCountTable)
{
    struct {
        uint32_t w140, w13c, peers, want, entries;
    } cases[] = {
        {3, 64, 304, 64, 64},      /* E = 1: min(29519, 304, 64) */
        {0, 64, 304, 0, 0},
        {3, 0, 304, 0, 0},
        {2, 64, 304, 0, 0},        /* no extra link */
        {9, 5000, 304, 304, 608},  /* L capped at 4, E = 2: min(14759, 304, 5000) */
        {4, 5000, 1024, 1024, 2048},
        {3, 64, 4000, 0, 0},       /* 18 x P beyond the budget: no wrap */
    };
    for (const auto &tc : cases) {
        wlan_res_cfg c = dev_->res_cfg;
        c.w140 = tc.w140;
        c.w13c = tc.w13c;
        c.num_peers = tc.peers;
        uint32_t entries = 99;
        EXPECT_EQ(wlan_resource_ml_peers(&c, &entries), tc.want) << tc.w140 << " " << tc.w13c << " " << tc.peers;
        EXPECT_EQ(entries, tc.entries);
    }
}

/* ---- start channel and hardware mode ------------------------------------------- */

TEST_F(WlanResource, StartChannelTable)
{
    struct {
        uint32_t low, high, bands, mhz, band_word;
    } cases[] = {
        {5925, 7125, 2, 5955, 0},
        {5945, 7125, 2, 5955, 0},   /* 6 GHz, not the full band: low + 10 */
        {5490, 5895, 2, 5745, 0},
        {5150, 5350, 2, 5180, 0},   /* a 5 GHz low edge is not a 6 GHz PHY */
        {5600, 5700, 2, 5610, 0},   /* candidate outside the range */
        {5150, 5350, 1, 2412, 1},   /* no 5 GHz flag */
        {5150, 5350, 3, 2412, 1},   /* both bands */
        {0, 0, 0, 2412, 1},
    };
    for (const auto &tc : cases) {
        uint32_t bw = 99;
        EXPECT_EQ(wlan_resource_start_chan(tc.low, tc.high, tc.bands, &bw), tc.mhz) << tc.low << "-" << tc.high;
        EXPECT_EQ(bw, tc.band_word) << tc.low << "-" << tc.high;
    }
}

TEST_F(WlanResource, SocModeTable)
{
    const uint32_t want[] = {0, 2, 3, 1, 4, 5, 6, 2, 7, 8, 9, 10, 10};
    for (uint32_t m = 0; m < sizeof(want) / sizeof(want[0]); m++)
        EXPECT_EQ(wlan_resource_soc_mode(m), want[m]) << m;
    EXPECT_EQ(wlan_resource_soc_mode(0xFFFFFFFFu), 10u);
}

TEST_F(WlanResource, HostModeAboveTableSwitchesToMode10AndSkipsBandToMac)
{
    dev_->hw_modes[0].phy_bitmap = 1;
    wal_mac_hw_caps_get(0)->supported_bands = WLAN_RES_BAND_2G;
    auto mode = le_words({0, 0, 12, 0});
    auto b2m = le_words({0, 1, 2412, 2484});
    wlan_module_init_args a{};
    a.hw_mode = mode.data();
    a.band_to_mac = b2m.data();
    a.num_band_to_mac = 1;
    ASSERT_EQ(run(&a), 0u);
    const wlan_resource_ctx *r = wlan_resource_ctx_get();
    EXPECT_EQ(r->hw_mode, 12u);
    EXPECT_EQ(r->soc_mode, 10u);
    /* The soc has eight modes: it refuses 10 and keeps the one it had. */
    EXPECT_EQ(wal_soc_current_mode(), 0u);
    EXPECT_EQ(r->soc_cfg.hw_mode, 12u);
    EXPECT_EQ(r->mac_range[0].start_mhz, 0u);
    EXPECT_EQ(r->mac_2g, -1);
    /* The mode's PHY record is the default mode's. */
    EXPECT_EQ(r->hw_mode_phy, 0u);
    /* One MAC in the mode: the switch carries a 2.4 GHz start channel. */
    ASSERT_EQ(r->switch_chan_valid, 1u);
    EXPECT_EQ(r->switch_chan.mhz, 2412u);
    EXPECT_EQ(r->switch_chan.band, 1u);
}

TEST_F(WlanResource, HostModeSwitchesTheSocAndStartsMacZeroOnItsPhysChannel)
{
    const struct {
        uint32_t host_mode, soc_mode_after;
        bool mac0_started;
    } cases[] = {
        {1, 2, true}, /* soc mode 2 carries band requests */
        {2, 3, true},
        {3, 1, false}, /* soc mode 1 has none: MAC 0 stays stopped */
        {4, 0, false}, /* soc mode 4 reconfigures coexistence only */
        {9, 0, false}, /* soc mode 8 is beyond the soc's eight: refused */
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host_mode);
        fresh();
        dev_->hw_modes[c.host_mode].phy_bitmap = 1;
        wal_mac_hw_caps_get(0)->supported_bands = WLAN_RES_BAND_2G;
        auto mode = le_words({0, 0, c.host_mode, 0});
        wlan_module_init_args a{};
        a.hw_mode = mode.data();
        const uint32_t seq = log_records::mark();
        ASSERT_EQ(run(&a), 0u);
        EXPECT_EQ(wal_soc_current_mode(), c.soc_mode_after);
        const auto started = log_records::of(
            seq, "wal_soc_set_mac_active: mhz=%d mac_id=%d  tx_resumed=%d last_pdev_state=%d dpd_cal=%d");
        ASSERT_EQ(started.size(), c.mac0_started ? 1u : 0u);
        if (c.mac0_started) {
            EXPECT_EQ(started[0][0], 2412u);
            EXPECT_EQ(wal_soc_get_pdev(0)->cur_chan.mhz, 2412u);
            EXPECT_EQ(wal_soc_get_pdev(0)->mac_active, 1u);
        }
    }
}

TEST_F(WlanResource, ModesWithoutPhyRecordReadTheDefaultMode)
{
    for (uint32_t m : {9u, 10u}) {
        SCOPED_TRACE(m);
        fresh();
        dev_->hw_modes[0].phy_bitmap = 1;
        dev_->hw_modes[m].phy_bitmap = 0;     /* no capability record for the mode */
        wal_mac_hw_caps_get(0)->supported_bands = WLAN_RES_BAND_2G;
        auto mode = le_words({0, 0, m, 0});
        wlan_module_init_args a{};
        a.hw_mode = mode.data();
        ASSERT_EQ(run(&a), 0u);
        const wlan_resource_ctx *r = wlan_resource_ctx_get();
        EXPECT_EQ(r->hw_mode_phy, 0u);
        EXPECT_EQ(r->mac_bitmap, 1u);
        EXPECT_EQ(r->soc_mode, wlan_resource_soc_mode(m));
        /* Default bands applied to the default mode's MAC. */
        EXPECT_EQ(r->mac_range[0].start_mhz, 2412u);
        EXPECT_EQ(r->mac_range[0].end_mhz, 2484u);
    }
}

/* ---- band to MAC ----------------------------------------------------------------- */

TEST_F(WlanResource, BandToMacTable)
{
    struct {
        uint32_t bands;
        std::vector<uint32_t> entry;  /* empty: no host entries */
        uint32_t start, end;
        int32_t mac_2g, mac_5g;
        bool traced;
    } cases[] = {
        /* defaults */
        {WLAN_RES_BAND_2G, {}, 2412, 2484, 0, -1, false},
        {WLAN_RES_BAND_5G, {}, 4915, 5925, -1, 0, false},
        {WLAN_RES_BAND_2G | WLAN_RES_BAND_5G, {}, 2412, 5925, 0, 0, false},
        /* host entries */
        {WLAN_RES_BAND_2G, {0, 1, 5180, 5200}, 2412, 2484, 0, -1, false},
        {WLAN_RES_BAND_5G, {0, 1, 2412, 6000}, 4915, 5925, -1, 0, false},
        {WLAN_RES_BAND_5G, {0, 1, 5170, 5330}, 5170, 5330, -1, 0, false},
        {WLAN_RES_BAND_2G | WLAN_RES_BAND_5G, {0, 1, 5170, 5330}, 2412, 5330, 0, 0, false},
        /* pdev ids the device has no MAC for: refused, never an index; the
         * MAC keeps the 5 GHz defaults */
        {WLAN_RES_BAND_5G, {0, 0, 5170, 5330}, 4915, 5925, -1, 0, true},
        {WLAN_RES_BAND_5G, {0, 2, 5170, 5330}, 4915, 5925, -1, 0, true},
        {WLAN_RES_BAND_5G, {0, 0xFFFFFFFFu, 5170, 5330}, 4915, 5925, -1, 0, true},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(testing::Message() << tc.bands << " entry " << (tc.entry.empty() ? 0 : tc.entry[1]));
        fresh();
        dev_->hw_modes[0].phy_bitmap = 1;
        wal_mac_hw_caps_get(0)->supported_bands = tc.bands;
        std::vector<uint8_t> b2m;
        for (uint32_t w : tc.entry)
            for (auto byte : le_words({w}))
                b2m.push_back(byte);
        wlan_module_init_args a{};
        a.band_to_mac = b2m.empty() ? nullptr : b2m.data();
        a.num_band_to_mac = tc.entry.empty() ? 0 : 1;
        int8_t before = trace_index();
        ASSERT_EQ(run(&a), 0u);
        const wlan_resource_ctx *r = wlan_resource_ctx_get();
        EXPECT_EQ(r->mac_range[0].start_mhz, tc.start);
        EXPECT_EQ(r->mac_range[0].end_mhz, tc.end);
        EXPECT_EQ(r->mac_2g, tc.mac_2g);
        EXPECT_EQ(r->mac_5g, tc.mac_5g);
        EXPECT_EQ(r->band_to_mac_skipped, tc.traced ? 1u : 0u);
        EXPECT_EQ(trace_index() != before, tc.traced);
    }
}

TEST_F(WlanResource, MoreHostEntriesThanMacsTakesOnlyTheModesCount)
{
    dev_->hw_modes[0].phy_bitmap = 1;
    wal_mac_hw_caps_get(0)->supported_bands = WLAN_RES_BAND_5G;
    auto b2m = le_words({0, 1, 5170, 5330, 0, 1, 5490, 5730});
    wlan_module_init_args a{};
    a.band_to_mac = b2m.data();
    a.num_band_to_mac = 2;
    ASSERT_EQ(run(&a), 0u);
    EXPECT_EQ(wlan_resource_ctx_get()->mac_range[0].start_mhz, 5170u);
    EXPECT_EQ(wlan_resource_ctx_get()->mac_range[0].end_mhz, 5330u);
}

/* ---- WLAN records linked to the WAL, vdev records ------------------------------- */

TEST_F(WlanResource, MacRecordsPointAtWalPdevs)
{
    ASSERT_EQ(run(), 0u);
    ASSERT_NE(wal_soc_get_pdev(0), nullptr);
    EXPECT_EQ(dev_->pdevs[0]->wal_dev, wal_soc_get_pdev(0));
    EXPECT_EQ(dev_->default_wal_dev, wal_soc_get_pdev(0));
}

TEST_F(WlanResource, VdevRecordsFillConfiguredSlotsFree)
{
    ASSERT_EQ(run(), 0u);
    for (uint32_t i = 0; i < WLAN_MAX_VDEVS; i++) {
        wlan_vdev *v = dev_->vdev_tbl[i];
        if (i >= 16) {
            EXPECT_EQ(v, nullptr) << i;
            EXPECT_EQ(wlan_vdev_find_vdev(dev_, i), nullptr) << i;
            continue;
        }
        ASSERT_NE(v, nullptr) << i;
        EXPECT_EQ(v->vdev_id, i);
        EXPECT_EQ(v->vdev_state, WLAN_VDEV_STATE_FREE);
        EXPECT_EQ(v->dev, dev_);
        EXPECT_EQ(v->evt_head, nullptr);
        EXPECT_EQ(v->evt_tail, &v->evt_head);
        EXPECT_EQ(wlan_vdev_find_vdev(dev_, i), v);
    }
    EXPECT_EQ(wlan_vdev_find_vdev(dev_, 0xFFFFFFFFu), nullptr);
    ASSERT_NE(wlan_vdev_evt_pool(), nullptr);
    EXPECT_EQ(wlan_vdev_evt_pool()->elem_count, 20u * 16);
    EXPECT_EQ(wlan_vdev_aux_pool()->elem_count, 4u * 16);
    ASSERT_NE(wlan_module_ctx_get()->vdev_ctx_pool, nullptr);
    EXPECT_EQ(wlan_module_ctx_get()->vdev_ctx_pool->elem_count, 16u);
}

TEST_F(WlanResource, VdevCountBeyondTableIsRefusedBeforeAnyAllocation)
{
    for (uint32_t v : {0u, 33u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(v);
        fresh();
        dev_->res_cfg.num_vdevs = v;
        pool_mgr_pool *pools = pool_mgr_pool_list();
        EXPECT_EQ(run(), (uint32_t)WLAN_RES_STATUS_BAD_CFG);
        for (uint32_t i = 0; i < WLAN_MAX_VDEVS; i++)
            EXPECT_EQ(dev_->vdev_tbl[i], nullptr);
        EXPECT_EQ(pool_mgr_pool_list(), pools);
        EXPECT_FALSE(wlan_module_init_done());
        EXPECT_EQ(wlan_module_ctx_get()->status, (uint32_t)WLAN_RES_STATUS_BAD_CFG);
    }
    EXPECT_EQ(wlan_vdev_tbl_init(dev_, 33), 14u);
}

/* ---- module init ------------------------------------------------------------------ */

TEST_F(WlanResource, ModuleInitAttachesEveryModuleInOrder)
{
    auto params = le_words({0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0});
    wlan_module_init_args a{};
    a.host_params = params.data();
    a.num_host_params = 3;
    dev_->res_cfg.w118 = 8;
    uint32_t before = rc_attach_count();
    uint32_t seq = wlan_log_mem_written();
    ASSERT_EQ(run(&a), 0u);
    const wlan_module_ctx *m = wlan_module_ctx_get();
    EXPECT_TRUE(wlan_module_init_done());
    EXPECT_EQ(m->last_step, WLAN_MODINIT_STEP_DONE);
    EXPECT_EQ(rc_attach_count(), before + 1);
    EXPECT_EQ(rc_attach_last_host_rc(), 2u);
    /* Rate control: descriptor with its pools, every pdev's table, the
     * two message handlers. */
    const rc_mem_desc *d = rc_mem_desc_get();
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->vdev_pool, nullptr);
    EXPECT_EQ(d->vdev_pool->elem_size, 400u);
    EXPECT_EQ(d->vdev_pool->elem_count, wal_soc_get()->cfg->max_vdevs);
    EXPECT_EQ(d->vdev_pool->flags, 17u);
    EXPECT_NE(d->peer_set, nullptr);
    for (uint32_t i = 0; i < wal_soc_get()->num_pdevs; i++) {
        const wal_pdev *p = wal_soc_get_pdev(i);
        EXPECT_EQ(p->rc_ops.txcomp_update, &rc_txcomp_update);
        EXPECT_EQ(p->rc_ops.none, nullptr);
        EXPECT_EQ(p->rc_ops.reset_user_start_rate, &rc_reset_user_start_rate);
        EXPECT_EQ(p->rc_ops.peer_rate_set_refresh, &rc_peer_rate_set_refresh);
        EXPECT_EQ(p->rc_ops.get_series_flags, &rc_get_series_flags);
        EXPECT_EQ(p->rc_ops.txcomp_stats, &rc_txcomp_stats);
        EXPECT_EQ(p->rc_probe_override[0], 0xFFFFFFFFu);
        EXPECT_NE(p->rc, nullptr);
    }
    EXPECT_NE(cmnos_comm_fn_tbl[RC_NODE_UPDATE_MSG].handler, nullptr);
    EXPECT_NE(cmnos_comm_fn_tbl[RC_PEER_CHWIDTH_MSG].handler, nullptr);
    EXPECT_EQ(m->num_host_rc, 2u);
    EXPECT_NE(m->resmgr, nullptr);
    EXPECT_NE(m->rtt, nullptr);
    EXPECT_NE(m->scan_mgr, nullptr);
    EXPECT_NE(m->stats, nullptr);
    EXPECT_NE(m->mgmt_txrx, nullptr);
    EXPECT_NE(wlan_csa_offload_ready(), 0u);
    /* Beacon offload pools of V, V and 7 x V. */
    auto *bcn = static_cast<const wlan_bcn_offld_rec *>(m->bcn_offld);
    ASSERT_NE(bcn, nullptr);
    EXPECT_EQ(bcn->pool[0]->elem_count, 16u);
    EXPECT_EQ(bcn->pool[1]->elem_count, 16u);
    EXPECT_EQ(bcn->pool[2]->elem_count, 7u * 16);
    /* The beacon templates' scan requester (17) and their WAL pdev handler
     * for event 0x8000000 on every pdev, both with the device. */
    const wlan_scan_sch *sch = wlan_scan_sch_get_ctx();
    ASSERT_NE(sch, nullptr);
    const wlan_scan_requester *q = std::find_if(sch->requesters,
                                                sch->requesters + sch->num_requesters,
                                                [](const wlan_scan_requester &r) { return r.id == 17u; });
    ASSERT_NE(q, sch->requesters + sch->num_requesters);
    EXPECT_EQ(q->cb, wlan_beacon_tmpl_check);
    EXPECT_EQ(q->arg, dev_);
    ASSERT_GT(wal_soc_get()->num_pdevs, 0u);
    for (uint32_t i = 0; i < wal_soc_get()->num_pdevs; i++) {
        const wal_event_handler *h = wal_event_handler_find(wal_soc_get_pdev(i), wlan_beacon_pdev_event_cb, dev_, 0);
        ASSERT_NE(h, nullptr) << i;
        EXPECT_EQ(h->event_mask & WAL_PDEV_EVT_SCHED_REQ, WAL_PDEV_EVT_SCHED_REQ) << i;
    }
    /* The per-MAC vdev table starts all unused. */
    const uint8_t *t = wlan_vdev_mac_tbl(0);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(std::all_of(t, t + WLAN_VDEV_MAC_TBL_ENTRIES, [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(wlan_vdev_mac_tbl(1), nullptr);
    /* One INI buffer per MAC, none found to fill it. */
    ASSERT_NE(m->ini_buf[0], nullptr);
    auto logs = logs_since(seq);
    auto ini = std::find_if(logs.begin(), logs.end(), [](const log_rec &r) {
        return r.fmt == "Valid INI file NOT found, ini_file_buf:%d, inifile_length:%d";
    });
    ASSERT_NE(ini, logs.end());
    EXPECT_EQ(ini->args, (std::vector<uint32_t>{(uint32_t)(uintptr_t)m->ini_buf[0], 0}));
    EXPECT_NE(m->vdev_misc, nullptr);
}

TEST_F(WlanResource, RateControlAttachWithoutPdevsMakesPoolsAndHooksButNoTable)
{
    ASSERT_EQ(run(), 0u);
    wal_soc *soc = wal_soc_get();
    wal_pdev *p = wal_soc_get_pdev(0);
    ASSERT_NE(p, nullptr);
    const uint32_t n = soc->num_pdevs;
    const rc_pdev_ops saved = p->rc_ops;
    memset(&p->rc_ops, 0, sizeof(p->rc_ops));
    cmnos_comm_fn_tbl[RC_NODE_UPDATE_MSG].handler = nullptr;
    soc->num_pdevs = 0;
    const rc_mem_desc *before = rc_mem_desc_get();
    EXPECT_EQ(rc_attach(dev_, 0), 0u);
    soc->num_pdevs = n;
    EXPECT_NE(rc_mem_desc_get(), before) << "a new descriptor";
    EXPECT_NE(rc_mem_desc_get()->vdev_pool, nullptr);
    EXPECT_NE(rc_mem_desc_get()->peer_set, nullptr);
    EXPECT_NE(cmnos_comm_fn_tbl[RC_NODE_UPDATE_MSG].handler, nullptr);
    EXPECT_EQ(p->rc_ops.txcomp_update, nullptr) << "no pdev, no table";
    p->rc_ops = saved;
}

TEST_F(WlanResource, RateControlFailureEndsInitWithItsStatus)
{
    rc_attach_result_set(2);
    EXPECT_EQ(run(), 2u);
    const wlan_module_ctx *m = wlan_module_ctx_get();
    EXPECT_TRUE(wlan_module_init_ran());
    EXPECT_FALSE(wlan_module_init_done());
    EXPECT_EQ(m->status, 2u);
    EXPECT_EQ(m->last_step, WLAN_MODINIT_STEP_VDEV_CTX);
    /* The resources exist; nothing after rate control does. */
    EXPECT_NE(dev_->vdev_tbl[0], nullptr);
    EXPECT_EQ(m->bcn_offld, nullptr);
    EXPECT_EQ(m->resmgr, nullptr);
    EXPECT_EQ(m->rtt, nullptr);
    EXPECT_EQ(m->scan_mgr, nullptr);
    EXPECT_EQ(m->stats, nullptr);
    EXPECT_EQ(m->mgmt_txrx, nullptr);
    EXPECT_EQ(m->ini_buf[0], nullptr);
    EXPECT_EQ(m->vdev_misc, nullptr);
    /* A repeated WMI init reports the same status and retries nothing. */
    rc_attach_result_set(0);
    uint32_t attaches = rc_attach_count();
    EXPECT_EQ(run(), 2u);
    EXPECT_EQ(rc_attach_count(), attaches);
    EXPECT_EQ(m->scan_mgr, nullptr);
}

TEST_F(WlanResource, SecondModuleInitAllocatesNothing)
{
    ASSERT_EQ(run(), 0u);
    wlan_vdev *v0 = dev_->vdev_tbl[0];
    pool_mgr_pool *pools = pool_mgr_pool_list();
    pool_mgr_set *sets = pool_mgr_set_list();
    void *scan = wlan_module_ctx_get()->scan_mgr;
    uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(run(), 0u);
    EXPECT_EQ(dev_->vdev_tbl[0], v0);
    EXPECT_EQ(pool_mgr_pool_list(), pools);
    EXPECT_EQ(pool_mgr_set_list(), sets);
    EXPECT_EQ(wlan_module_ctx_get()->scan_mgr, scan);
    auto logs = logs_since(seq);
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                            [](const log_rec &r) { return r.fmt.rfind("To serve", 0) == 0; }),
              0);
}

} // namespace
