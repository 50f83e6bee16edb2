/*
 * The soc the WAL tests and benchmarks attach: every allocram arena on one
 * static buffer, a resource block and an attach configuration with small
 * counts, the soc attached with its one pdev, and the soc and firmware
 * mode put back afterwards; and what peer creation needs of it.
 */
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "hostif/hif/genpipe_testing.h"
#include "hw/hw_model.h"
#include "hw/hw_tqm.h"
#include "phy/ctl/phyrf_ctl.h"
#include "phy/pcss/phyrf_pcss_ipc.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_testing.h"
#include "platform/debug/wlan_dbg_trace_testing.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/mem/plat_pool_tbl_testing.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/platform_allocram_testing.h"
#include "platform/mem/pool_mgr_api.h"
#include "platform/platform_init.h"
#include "platform/platform_mlo.h"
#include "platform/platform_mlo_testing.h"
#include "platform/util/plat_module_idx.h"
#include "platform/util/plat_module_idx_testing.h"
#include "sched/sched_algo.h"
#include "tests/support/stand_in_fifo.h"
#include "tests/support/wal_rx_suspend_double.h"
#include "tests/support/whal_recv_record.h"
#include "wal/wal_ast.h"
#include "wal/wal_ast_testing.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_ps_ap_testing.h"
#include "wal/wal_rx_testing.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_cfg.h"
#include "wal/wal_soc_testing.h"
#include "wal/wal_tqm_cmn.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_testing.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"
#include "whal/testing/whal_beacon_testing.h"
#include "whal/whal_dev.h"
#include "whal/whal_intr.h"
#include "whal/whal_sring.h"
#include "wlan/coex/wal_coex_main.h"

namespace wal_test {

/* ---- arenas and the soc ------------------------------------------------------------------ */

/* Tests attach the soc several times, up to six in one test, each attach
 * taking well over a mebibyte of it. */
constexpr uint32_t kSocArenaBytes = 16u << 20;
constexpr uint32_t kOtherArenaBytes = 1u << 20;
/* Arena 1 holds each attach's receive status buffers (133 KiB a pdev),
 * and tests attach several times. */
constexpr uint32_t kDmaArenaBytes = 4u << 20;
constexpr uint32_t kArenaBytes = kSocArenaBytes + kDmaArenaBytes + (CMNOS_ALLOCRAM_ARENAS - 2) * kOtherArenaBytes;
alignas(64) inline uint8_t g_arena[kArenaBytes];

/* The host's address of the soc. */
inline constexpr uint8_t kMac[6] = {0x00, 0x03, 0x7F, 0x12, 0x34, 0x56};

/* The soc arena and every other one (each falling back to the soc arena),
 * laid end to end on g_arena. */
inline void arenas_install()
{
    /* The management buffers lay their pools out again on the new arenas,
     * the pipe service map takes fresh nodes and the debug trace a fresh
     * record array. */
    wlan_buf_forget();
    genpipe_reset();
    wlan_dbg_trace_forget();
    /* The delete-all's shared dummy frame is made again on the new soc arena. */
    wal_tid_dummy_state_reset();
    /* The coex engine's blocks are laid again by the next soc attach. */
    wal_coex_engine_forget();
    /* The access point's power-save contexts and their machine object
     * are laid again for the new soc's peers. */
    wal_ps_ap_reset();
    /* PCSS 0's rings are set up again, their buffers on the new soc arena. */
    phyrf_pcss_ipc_reset();
    /* The CTL engine allocates its push buffer again on the new arena 3. */
    phyrf_ctl_forget();
    /* The pools of the old arenas leave the platform's pool table. */
    plat_pool_tbl_forget();
    uint8_t *p = g_arena;
    for (uint32_t id = 0; id < CMNOS_ALLOCRAM_ARENAS; id++) {
        const uint32_t bytes =
            id == CMNOS_ALLOCRAM_SOC_ARENA ? kSocArenaBytes : (id == 1 ? kDmaArenaBytes : kOtherArenaBytes);
        cmnos_allocram_arena_set(id, p, bytes, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        p += bytes;
    }
}

/* A resource block with the counts the peer pools read; put() changes one. */
struct res_block {
    uint8_t b[336] = {};
    void put(uint32_t off, uint32_t v) { memcpy(b + off, &v, 4); }
    res_block()
    {
        put(WAL_RES_OFF_VDEVS, 4);
        put(WAL_RES_OFF_PEERS, 8);
        put(WAL_RES_OFF_SW_KEYS, 8);
        put(WAL_RES_OFF_TQM_QUEUES, 16);
        put(WAL_RES_OFF_TIDS, 32);
        put(WAL_RES_OFF_MAX_SW_PEER_ID, 16);
    }
};

/* The soc of one test: soc_prepare() saves what the test will change, lays
 * the arenas, attaches the WHAL's interrupt and receive state records,
 * forgets multi-link and peer state and fills a small attach
 * configuration; the test may change cfg, res and hp before soc_attach();
 * soc_restore() puts the soc and the firmware mode back. */
struct soc_env {
    wal_soc saved_soc;
    uint8_t saved_fw_mode = 0;
    res_block res;
    wal_soc_attach_cfg cfg = {};
    wal_soc_host_params hp = {};
    wal_soc *soc = nullptr;
    wal_pdev *pdev = nullptr;

    void soc_prepare()
    {
        /* Registers an earlier test wrote read as after a power-up. */
        hw_model::reset();
        /* So does each MAC's beacon record: its slot table and TBTTs. */
        whal_beacon_reset();
        saved_soc = *wal_soc_get();
        saved_fw_mode = platform_get_fw_mode();
        platform_set_fw_mode(0);
        arenas_install();
        /* The module index map and the channel-change context live in the
         * soc arena just laid afresh. */
        plat_module_idx_reset();
        wal_channel_change_hw_forget();
        whal_intr_forget();
        whal_intr_attach();
        /* An interrupt an earlier test raised while nothing served it is
         * not this soc's: left pending, the attach would run its handler
         * on the test's thread, and the transmit interrupt's handler would
         * take that thread for the interrupt's own (an abort would then
         * wait for an acknowledgement no thread gives). */
        cmnos_intr_pending_forget();
        whal_recv_state_alloc();
        /* The receive suspend answers as in the image (a test that
         * scripts it does so after this). */
        *wal_rx_suspend_script_get() = wal_rx_suspend_script{1, 0, 0, 0, 0, 0, 0, 1};
        /* A reset an earlier test left open (a DMAC-only global reset
         * stays in progress) is not this soc's. */
        for (uint32_t m = 0; m < WHAL_MAX_MACS; m++) {
            whal_get_soc_ctx()[m].reset_depth = 0;
            whal_get_soc_ctx()[m].in_reset = 0;
        }
        platform_mlo_reset();
        wal_peer_state_reset();
        /* The air port's staging and receive buffers live in the soc
         * arena: the attach lays them afresh. */
        wal_tx_air_reset();
        cfg = {};
        cfg.max_vdevs = 4;
        cfg.max_peers = 8;
        cfg.num_tids = 40;
        cfg.pdev_cmd_count = 16;
        cfg.soc_cmd_count = 16;
        cfg.ast_cfg.table_size = 256;
        cfg.ast_cfg.hash_size = 64;
        cfg.ml_queue_cfg.entries = 4;
        cfg.ml_queue_cfg.list_len = 4;
        cfg.num_hist = 3;
        cfg.res_cfg = res.b;
        cfg.res_cfg_bytes = sizeof(res.b);
        hp = {};
        hp.mac_addr = kMac;
        hp.start_chan.mhz = 5180;
        hp.start_chan.band_center_freq1 = 5180;
    }
    /* Attaches the soc; pdev is its pdev 0 (null when the attach failed). */
    uint32_t soc_attach()
    {
        const uint32_t st = wal_soc_attach(&soc, &hp, &cfg);
        pdev = wal_soc_get_pdev(0);
        /* The WHAL attach, which these tests do not run, gives MAC 0 the
         * PHY behind it; the chain masks live there. */
        if (pdev != nullptr && pdev->whal != nullptr && pdev->whal->phy_ctx == nullptr)
            pdev->whal->phy_ctx = phyrf_GetPhyCtx(0);
        return st;
    }
    void soc_restore()
    {
        /* The air port holds the pdev and buffers of the soc that goes. */
        wal_tx_air_reset();
        wal_peer_state_reset();
        platform_mlo_reset();
        *wal_soc_get() = saved_soc;
        g_wal_soc = nullptr;
        platform_set_fw_mode(saved_fw_mode);
    }
};

/* ---- a soc that creates peers -------------------------------------------------------------- */

/* What peer creation needs of the soc beyond the common attach, for a
 * configure() hook: room for its records and TIDs in the resource block
 * and the configuration, flow queues the hardware finds by bus address,
 * and forgotten creation and AST peer state. */
inline void peer_create_configure(soc_env &e)
{
    platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_arena, sizeof(g_arena));
    wal_peer_create_state_reset();
    wal_ast_peer_reset();
    e.res.put(WAL_RES_OFF_SW_KEYS, 12);
    e.res.put(WAL_RES_OFF_TQM_QUEUES, 300);
    e.res.put(WAL_RES_OFF_TIDQ_EXT, 40);
    e.res.put(WAL_RES_OFF_TIDS, 300);
    e.res.put(WAL_RES_OFF_W32, 4);
    e.cfg.num_tids = 300;
    e.cfg.ast_cfg.depth = 8;
}

}  // namespace wal_test
