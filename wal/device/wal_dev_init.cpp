/*
 * The WAL soc attach: builds the image's one soc, and in the middle of it
 * the image's pdev, when the host's WMI init is processed.  The WLAN
 * layer's resource init calls wal_soc_attach once, on "WLAN BE", before
 * any other WAL user exists; nothing here takes a lock.
 *
 * The global soc pointer is set first, so every callee finds the soc while
 * it is still partly built (no pools before the pool creation, no pdev before the
 * device attach).  The soc itself is the image's static record: its
 * host-interface fields are in use from start-up on, so the attach keeps
 * them and rebuilds the rest.
 *
 * Failure: every allocation stops the image itself when the arena runs
 * out.  What the host's configuration can make impossible (a command pool
 * or vdev table the arena cannot hold, peer pools the configuration does
 * not allow) does not stop the image: the soc is marked failed, keeps no
 * pdev, and the attach returns 2, so that the WLAN layer refuses the WMI
 * init instead of running on a half-built soc.
 *
 * With the address search table in place the attach gives TCL its search
 * configuration and runs the UMAC ring set-up (once per WHAL attach).
 *
 * Also here: the management-buffer count table the WLAN main init
 * creates.
 */
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "chips/int/regs.h"
#include "hw/hwio.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/debug/latency_profile.h"
#include "platform/debug/plat_sampler.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "platform/platform_init.h"
#include "platform/platform_mlo.h"
#include "sched/sched_algo.h"
#include "sched/twt_ap.h"
#include "wal/blockack.h"
#include "wal/wal_ast.h"
#include "wal/wal_concurrency.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_local_req.h"
#include "wal/wal_mlo_dev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_fast.h"
#include "wal/wal_rtt_ctxt.h"
#include "wal/wal_rx.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_cfg.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_tqm_cmn.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_flush.h"
#include "wal/wal_tx_mon.h"
#include "wal/wal_wlan_ops.h"
#include "whal/whal_dev.h"
#include "whal/whal_sring.h"
#include "whal/whal_tcl.h"

#define WAL_DEV_INIT_LOG_MODULE 5u
#define WAL_DEV_INIT_LOG_INFO 2u

/* Pool creation: soc arena placement; vdev pools and the command pool. */
#define WAL_SOC_POOL_PLACEMENT 0x100u
#define WAL_SOC_VDEV_POOL_FLAGS 0x1u
#define WAL_SOC_CMD_POOL_FLAGS 0x11u
#define WAL_SOC_CMD_BYTES 20u
#define WAL_SOC_HIST_BYTES 136u
#define WAL_SOC_AUX_BYTES 56u
#define WAL_SOC_TX_BLOCK_BYTES 64u
#define WAL_SOC_VDEV_SUB_POOLS 10u

/* Element sizes of the vdev record and its sub-records A to J. */
static const uint32_t wal_soc_vdev_pool_bytes[1 + WAL_SOC_VDEV_SUB_POOLS] = {
    1024, 128, 64, 64, 64, 64, 64, 64, 64, 64, 64,
};

/* What the host's configuration may ask before the attach refuses it:
 * command pools the soc arena can hold, vdev tables a pdev's byte count
 * can index. */
#define WAL_SOC_MAX_CMD_RECS 4096u
#define WAL_SOC_MAX_VDEVS 255u

/* Address-search hash key words written into the configuration. */
#define WAL_AST_KEY0 0x4AB61D84u
#define WAL_AST_KEY1 0xDAB4ADB4u
#define WAL_AST_KEY2 0u

/* The soc interrupt and its word. */
#define WAL_SOC_INTR_ID 54u
#define WAL_SOC_INTR_WORD 485u

/* The PHY co-processor's assert interrupts.  The platform's interrupt
 * table has controller lines for 37 and 41 only: 45 is bound all the same,
 * and nothing registers or raises it. */
static const uint8_t wal_soc_phy_m3_intrs[] = {37, 41, 45};

/* Signal 60 of these threads carries the soc as its context, in this
 * order: "WLAN_HIF", "WLAN BE", "WLAN_TQM", "WLAN_TX_DE". */
#define WAL_SOC_SIG 60u
static const uint8_t wal_soc_sig60_threads[] = {0, 2, 4, 3};

/* The DMAC reset of the attach: no cause, no flags, pdev active. */
#define WAL_SOC_DMAC_RESET_CAUSE 0u
#define WAL_SOC_DMAC_RESET_FLAGS 0u
#define WAL_SOC_DMAC_RESET_MODE 1u

/* Common-MAC register block. */
#define WAL_CMAC_CLEAR_BASE CMAC_CLEAR_BASE
#define WAL_CMAC_CLEAR_WORDS 112u
#define WAL_CMAC_TIMER_CTRL CMAC_TIMER_CTRL
#define WAL_CMAC_TIMER_PERIOD0 CMAC_TIMER_PERIOD0
#define WAL_CMAC_TIMER_PERIOD1 CMAC_TIMER_PERIOD1
#define WAL_CMAC_ROUTE0 CMAC_ROUTE0
#define WAL_CMAC_ROUTE1 CMAC_ROUTE1
#define WAL_CMAC_ROUTE2 CMAC_ROUTE2
#define WAL_CMAC_ROUTE3 CMAC_ROUTE3
#define WAL_CMAC_ROUTE4 CMAC_ROUTE4
#define WAL_CMAC_TIMER_PERIOD0_US 500000u
#define WAL_CMAC_TIMER_PERIOD1_US 1000000u

/* Coexistence start channel in firmware mode 1. */
#define WAL_COEX_FTM_MHZ 2412u
#define WAL_FW_MODE_FTM 1u

/* The pdev table as the WHAL sees it. */
wal_pdev **g_wal_pdev_table;

uint16_t *wlan_buf_cfg;

void *wal_alloc_soc_mem(uint32_t bytes)
{
    return cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, bytes, 0);
}

/* ---- small soc records ----------------------------------------------------------- */

void wal_soc_hist_rings_init(wal_soc *soc)
{
    for (uint32_t i = 0; i < WAL_SOC_HIST_RINGS; i++) {
        wal_soc_hist_ring *r = (wal_soc_hist_ring *)wal_alloc_soc_mem(sizeof(*r));
        r->index = 0;
        r->capacity = WAL_SOC_HIST_RING_CAP;
        r->buf = (uint8_t *)wal_alloc_soc_mem(WAL_SOC_HIST_RING_BYTES);
        soc->hist_rings[i] = r;
    }
}

static pool_mgr_pool *wal_soc_pool(uint32_t elem_bytes, uint32_t count, uint32_t flags)
{
    return pool_mgr_create(elem_bytes, count, flags, 0, WAL_SOC_POOL_PLACEMENT);
}

static void wal_soc_vdev_pools_create(wal_soc *soc, uint32_t n)
{
    pool_mgr_pool **slot[1 + WAL_SOC_VDEV_SUB_POOLS] = {
        &soc->vdev_pool,       &soc->vdev_sub_pool_a, &soc->vdev_sub_pool_b, &soc->vdev_sub_pool_c,
        &soc->vdev_sub_pool_d, &soc->vdev_sub_pool_e, &soc->vdev_sub_pool_f, &soc->vdev_sub_pool_g,
        &soc->vdev_sub_pool_h, &soc->vdev_sub_pool_i, &soc->vdev_sub_pool_j,
    };
    for (uint32_t i = 0; i < 1 + WAL_SOC_VDEV_SUB_POOLS; i++)
        *slot[i] = wal_soc_pool(wal_soc_vdev_pool_bytes[i], n, WAL_SOC_VDEV_POOL_FLAGS);
}

/* ---- interrupt set-up ------------------------------------------------------------- */

/* The soc interrupt's DSR: its argument is the soc; the signal row bound
 * to the interrupt runs the soc's work. */
static void wal_soc_intr_dsr(void *arg)
{
    (void)arg;
}

/* The per-soc inits of the transmit path, the hash key words of the
 * address search, the PHY co-processor's assert interrupts, the soc's
 * interrupt and the soc as context of signal 60 of the WLAN threads. */
static void wal_soc_intr_setup(wal_soc *soc, wal_soc_attach_cfg *cfg)
{
    wal_tx_soc_intr_init(soc);
    (void)wal_soc_tx_pools_init(soc);
    cfg->ast_cfg.key[0] = WAL_AST_KEY0;
    cfg->ast_cfg.key[1] = WAL_AST_KEY1;
    cfg->ast_cfg.key[2] = WAL_AST_KEY2;
    for (uint8_t irq : wal_soc_phy_m3_intrs)
        cmnos_intr_handler_set(irq, (void *)wal_pdev_phy_m3_assert_hdlr);
    /* The controller exists from the platform's interrupt module init on;
     * without it (no interrupt module in this run) there is nothing to
     * register with, and the handler and enable bit are still kept. */
    if (cmnos_intr_ctrl_handle_get() != nullptr)
        cmnos_intr_attach(WAL_SOC_INTR_ID, nullptr);
    cmnos_intmux_dsr_attach(WAL_SOC_INTR_ID, wal_soc_intr_dsr, soc);
    cmnos_intr_enable(WAL_SOC_INTR_ID);
    soc->intr_id = WAL_SOC_INTR_ID;
    soc->intr_word = WAL_SOC_INTR_WORD;
    for (uint8_t t : wal_soc_sig60_threads)
        cmnos_thread_signal_handler_set(t, WAL_SOC_SIG, soc);
}

/* ---- common-MAC registers ------------------------------------------------------- */

static void wal_soc_cmac_clear(void)
{
    for (uint32_t i = 0; i < WAL_CMAC_CLEAR_WORDS; i++)
        hwio_write(WAL_CMAC_CLEAR_BASE + 4 * i, 0);
}

/* The two microsecond timers of the common MAC and their interrupt
 * routing. */
static void wal_soc_cmac_timers_init(void)
{
    uint32_t ctrl = hwio_read(WAL_CMAC_TIMER_CTRL);
    hwio_write(WAL_CMAC_TIMER_CTRL, (ctrl & ~(1u << 16)) | 0xFFFFu);
    hwio_write(WAL_CMAC_TIMER_PERIOD0, WAL_CMAC_TIMER_PERIOD0_US);
    hwio_write(WAL_CMAC_TIMER_PERIOD1, WAL_CMAC_TIMER_PERIOD1_US);
    hwio_write_masked(WAL_CMAC_ROUTE0, 0x1Fu << 17, 0x140000u);
    hwio_write_masked(WAL_CMAC_ROUTE1, 0x1Fu << 17, 0x140000u);
    hwio_write_masked(WAL_CMAC_ROUTE2, (1u << 25) | (1u << 17), (1u << 25) | (1u << 17));
    hwio_write_masked(WAL_CMAC_ROUTE3, 0x7u, 3u);
    hwio_write_masked(WAL_CMAC_ROUTE4, 0x7u, 3u);
}

/* ---- coexistence ---------------------------------------------------------------- */

static void wal_soc_coex_init(wal_soc *soc, const wal_soc_host_params *host_params)
{
    wal_channel chan = {};
    if (platform_get_fw_mode() == WAL_FW_MODE_FTM) {
        chan.mhz = WAL_COEX_FTM_MHZ;
        chan.band_center_freq1 = WAL_COEX_FTM_MHZ;
        chan.band_center_freq2 = WAL_COEX_FTM_MHZ;
        chan.band = WAL_CHAN_BAND_2G;
    } else if (host_params != nullptr) {
        const wal_start_channel *s = &host_params->start_chan;
        chan.mhz = (uint16_t)s->mhz;
        chan.band_center_freq1 = (uint16_t)s->band_center_freq1;
        chan.band_center_freq2 = (uint16_t)s->band_center_freq2;
        chan.phy_mode = (uint8_t)s->phy_mode;
        chan.band = s->mhz >= WAL_CHAN_5G_FIRST_MHZ ? WAL_CHAN_BAND_5G : WAL_CHAN_BAND_2G;
    }
    WLAN_LOG(WAL_DEV_INIT_LOG_MODULE, WAL_DEV_INIT_LOG_INFO, "wal_coex_init() for Chan=%d", (uint32_t)chan.mhz);
    g_wal_wlan_ops.coex_attach(soc, &chan);
    if (platform_get_fw_mode() != WAL_FW_MODE_FTM)
        g_wal_wlan_ops.coex_mci_start(&chan);
    wal_soc_time_init(soc);
}

/* ---- DFS ------------------------------------------------------------------------- */

static void wal_dfs_nol_timeout(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    (void)arg;
}

static void wal_dfs_timer2(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    (void)arg;
}

static void wal_soc_dfs_init(wal_soc *soc, const wal_soc_attach_cfg *cfg)
{
    wal_dfs_soc_ctx *d = (wal_dfs_soc_ctx *)wal_dfs_alloc(sizeof(*d));
    memset(d, 0, sizeof(*d));
    soc->dfs_ctx = d;
    cmnos_timer_setfn(&d->nol_timer, wal_dfs_nol_timeout, (uint32_t)(uintptr_t)soc);
    cmnos_timer_setfn(&d->timer2, wal_dfs_timer2, (uint32_t)(uintptr_t)soc);
    d->opt = (cfg->flags & WAL_SOC_CFG_FLAG_DFS_OPT) ? 1 : 0;
}

/* ---- attach ---------------------------------------------------------------------- */

/* Starts the attach-built part of the record over.  The host-interface
 * part in front is not touched at all: "WLAN_HIF" may be writing it while
 * the attach runs. */
static void wal_soc_reset_attach_part(wal_soc *soc)
{
    static_assert(std::is_trivially_copyable_v<wal_soc>, "the soc record is plain data");
    const size_t first = offsetof(wal_soc, ml_queue_table);
    memset((uint8_t *)soc + first, 0, sizeof(wal_soc) - first);
}

/* Sizes the arena could never hold or a pdev could not index. */
static bool wal_soc_cfg_ok(const wal_soc_attach_cfg *cfg)
{
    return cfg->soc_cmd_count <= WAL_SOC_MAX_CMD_RECS && cfg->pdev_cmd_count <= WAL_SOC_MAX_CMD_RECS &&
           cfg->max_vdevs <= WAL_SOC_MAX_VDEVS;
}

static uint32_t wal_soc_attach_fail(wal_soc *soc)
{
    soc->attach_failed = 1;
    soc->num_pdevs = 0;
    for (uint32_t i = 0; i < WAL_SOC_MAX_PDEVS; i++)
        soc->pdevs[i] = nullptr;
    return 2;
}

/* TCL's address search from the host's configuration (the primary table,
 * its entry count, search depth and configuration byte, the hash key), then
 * the UMAC rings. */
static void wal_soc_umac_rings_setup(wal_soc *soc)
{
    const wal_ast_attach_cfg &a = soc->cfg->ast_cfg;
    whal_tcl_search_params p = {};
    p.table = soc->ast != nullptr ? soc->ast->entries : nullptr;
    p.count = soc->ast != nullptr ? soc->ast->num_ast_entries : 0;
    p.ctrl0 = (uint8_t)a.depth;
    p.ctrl1 = a.hw_byte;
    p.en[0] = p.en[1] = p.en[2] = p.en[3] = 1;
    p.cfg0 = a.key[0];
    p.cfg1 = a.key[1];
    p.flag = (uint8_t)(a.key[2] & 1u);
    if (whal_tcl_mgmt_get() != nullptr)
        whal_tcl_search_config(p);
    whal_umac_ring_setup(soc->num_pdevs);
}

/* The host's multi-link peer count of the resource record (0 without one). */
static uint32_t wal_soc_res_ml_peers(const wal_soc_attach_cfg *cfg)
{
    uint32_t v = 0;
    if (cfg->res_cfg != nullptr && cfg->res_cfg_bytes >= WAL_RES_OFF_ML_PEERS + 4)
        memcpy(&v, (const uint8_t *)cfg->res_cfg + WAL_RES_OFF_ML_PEERS, 4);
    return v;
}

static uint32_t wal_soc_hw_mode_of(uint32_t mode)
{
    return mode >= 1 && mode <= 3 ? mode : 0;
}

uint32_t wal_soc_attach(wal_soc **out_soc, const wal_soc_host_params *host_params,
                        const wal_soc_attach_cfg *cfg)
{
    A_ASSERT(out_soc != nullptr && cfg != nullptr);
    wal_soc *soc = wal_soc_get();
    A_ASSERT_AT(soc != nullptr, 1286);
    wal_soc_reset_attach_part(soc);
    g_wal_soc = soc;
    if (!wal_soc_cfg_ok(cfg))
        return wal_soc_attach_fail(soc);

    if (cfg->flags & WAL_SOC_CFG_FLAG_AST_ONCHIP)
        soc->options |= WAL_SOC_OPT_AST_ONCHIP;
    if (cfg->soc_opt & WAL_SOC_OPT_NO_CREATE_TIDS) {
        soc->options |= WAL_SOC_OPT_NO_CREATE_TIDS;
        wal_peer_create_state_get()->soc_opt |= WAL_SOC_OPT_NO_CREATE_TIDS;
    }

    for (uint32_t i = 0; i < 5; i++)
        soc->aux_blocks[i] = wal_alloc_soc_mem(WAL_SOC_AUX_BYTES);
    for (uint32_t i = 0; i < 3; i++)
        soc->tx_blocks[i] = wal_alloc_soc_mem(WAL_SOC_TX_BLOCK_BYTES);
    soc->cfg = (wal_soc_attach_cfg *)wal_alloc_soc_mem(sizeof(wal_soc_attach_cfg));
    *soc->cfg = *cfg;
    soc->pktlog_ctx = (wal_soc_pktlog_ctx *)wal_alloc_soc_mem(sizeof(wal_soc_pktlog_ctx));
    soc->ctrl_block = (wal_soc_ctrl_block *)wal_alloc_soc_mem(sizeof(wal_soc_ctrl_block));
    cmnos_mutex_init(&soc->ctrl_block->lock);
    soc->ctrl_block->head = nullptr;
    soc->ctrl_block->tail = &soc->ctrl_block->head;

    wal_soc_pkt_info_algo_init(soc);

    void **rec = (void **)wal_alloc_soc_mem(8);
    rec[0] = wal_alloc_soc_mem(72);
    g_wal_pdev_table = soc->pdevs;
    soc->num_pdevs = 1;
    soc->attached = 1;
    cmnos_mutex_init(&soc->soc_lock);
    cmnos_mutex_init(&soc->stats_lock);

    soc->svc_class_max = cfg->svc_class_ext != 0 ? WAL_SVC_CLASS_MAX_EXT : WAL_SVC_CLASS_MAX;
    wal_tx_svc_class_table_init();

    wal_mlo_soc_init(soc);
    wal_tx_soc_init(soc, (uint16_t)cfg->tid_budget);
    wal_soc_intr_setup(soc, soc->cfg);
    latency_profile_init();
    wal_dump_ops_register();

    if (wal_tx_soc_queues_attach(soc, wal_soc_res_ml_peers(cfg), cfg->num_tids) != WAL_TX_OK)
        return wal_soc_attach_fail(soc);
    soc->peer_pool_ctx = (wal_peer_pool_ctx *)wal_alloc_soc_mem(sizeof(wal_peer_pool_ctx));
    if (wal_soc_peer_pools_create(soc, soc->peer_pool_ctx, cfg->res_cfg,
                                  cfg->res_cfg_bytes) != WAL_PEER_POOLS_OK)
        return wal_soc_attach_fail(soc);
    wal_mlo_queue_table_alloc(
        &soc->ml_queue_table, cfg->ml_queue_cfg.entries, cfg->ml_queue_cfg.list_len, cfg->ml_queue_cfg.opt);
    wal_ast_attach(soc, &soc->cfg->ast_cfg);
    wal_soc_umac_rings_setup(soc);
    wal_soc_whal_debug_init(soc);

    wal_soc_vdev_pools_create(soc, cfg->max_vdevs);
    soc->cmd_pool = wal_soc_pool(WAL_SOC_CMD_BYTES, cfg->soc_cmd_count, WAL_SOC_CMD_POOL_FLAGS);
    if (soc->cmd_pool == nullptr)
        return wal_soc_attach_fail(soc);

    wal_rx_pn_ctx_init(soc);
    soc->rx_ctx = wal_rx_soc_init(soc);
    wal_tqm_attach(soc->num_pdevs);
    soc->sched_ctx = wal_sched_soc_init(soc);
    soc->cfg_bytes[0] = cfg->opt_bytes[0];
    soc->cfg_bytes[1] = cfg->opt_bytes[1];

    wal_soc_cmac_clear();

    soc->tx_soc_ctx = wal_tx_soc_ctx_create(soc);
    soc->tx_soc_ctx_word = 0;
    wal_tx_pause_soc_attach(soc, cfg->max_peers, cfg->max_vdevs, soc->num_pdevs, wal_soc_res_ml_peers(cfg));
    wal_ba_soc_attach(soc, cfg->max_peers, 0);
    wal_peer_fast_soc_attach(cfg->max_peers);
    wal_tx_flush_attach();
    wal_tx_mon_attach();
    cmnos_mutex_init(&soc->dev_lock);

    wal_dev_next_mac_id_reset();
    twt_ap_soc_attach(soc->num_pdevs, cfg->max_vdevs, cfg->max_peers);
    _wal_rtt_psoc_init(soc);
    wal_pdev *pdev = wal_dev_attach(&soc->pdevs[0], host_params, soc->cfg);

    cmnos_mutex_init(&soc->dev_lock2);
    whalDmacReset(WAL_SOC_DMAC_RESET_CAUSE, WAL_SOC_DMAC_RESET_FLAGS, WAL_SOC_DMAC_RESET_MODE);
    soc->hw_mode = wal_soc_hw_mode_of(cfg->hw_mode);
    *out_soc = soc;

    wal_tx_soc_peer_init(soc, cfg->max_peers, cfg->opt_bytes[0]);
    wal_concurrency_tsf_hist_alloc(soc);
    wal_concurrency_staid_hist_alloc(soc);
    wal_soc_hw_dbg_init(soc);
    wal_soc_hist_rings_init(soc);

    soc->hist_pool = wal_soc_pool(WAL_SOC_HIST_BYTES, (uint32_t)cfg->num_hist + 1, WAL_SOC_VDEV_POOL_FLAGS);
    soc->vdev_table = (void **)wal_alloc_soc_mem(cfg->max_vdevs * (uint32_t)sizeof(void *));

    wal_soc_coex_init(soc, host_params);
    wal_soc_cmac_timers_init();

    if (plat_mlo_group_enabled())
        soc->chip_id = whal_get_chip_id(0);
    wal_mlo_soc_setup(soc, pdev);

    phyrf_global_timer_arm();
    wal_soc_dfs_init(soc, cfg);
    soc->clear_byte = 0;
    /* The rendezvous thread lists are empty records here; the device reset
     * fills them. */
    soc->reset_rendezvous[0] = wal_alloc_soc_mem(16);
    soc->reset_rendezvous[1] = wal_alloc_soc_mem(16);
    /* The WAL has started: its eight records join the state sampler. */
    plat_sampler_create();
    return 0;
}

/* ---- management-buffer counts ------------------------------------------------------- */

void wlan_buf_cfg_init(void)
{
    static const struct {
        uint8_t first, last;
        uint16_t value;
    } fill[] = {
        {0, 3, 2},   {4, 7, 12},  {8, 8, 26},  {9, 11, 0},  {12, 12, 35}, {13, 19, 0}, {20, 20, 5},
        {21, 21, 0}, {22, 22, 5}, {23, 23, 0}, {24, 24, 24}, {25, 25, 0}, {26, 26, 24}, {27, 31, 0},
        {44, 47, 0},
    };
    uint16_t *t = (uint16_t *)wal_alloc_mem(WLAN_BUF_CFG_ENTRIES * sizeof(uint16_t));
    for (const auto &f : fill)
        for (uint32_t i = f.first; i <= f.last; i++)
            t[i] = f.value;
    wlan_buf_cfg = t;
}

/* ---- quiesce for the soc mode switch ----------------------------------------------- */

#define WAL_QUIESCE_MODULE 3u
#define WAL_QUIESCE_RESET_REASON 79u

bool wal_pdev_quiesce_reset_args(uint32_t abort_ok, uint32_t rx_result, uint32_t *kind, uint32_t *flags)
{
    if ((rx_result == 1 || rx_result == 2) && abort_ok != 0)
        return false;
    *kind = (abort_ok == 0 && rx_result == 1) ? 10u : 2u;
    *flags = rx_result == 7 ? 0x800018u : 0x18u;
    return true;
}

void wal_pdev_quiesce_for_mode_switch(wal_pdev *pdev)
{
    const uint32_t abort_ok = wal_tx_abort(pdev, WAL_QUIESCE_MODULE);
    const uint32_t rx = wal_rx_suspend(pdev, WAL_QUIESCE_MODULE, 0);
    uint32_t kind = 0, flags = 0;
    if (!wal_pdev_quiesce_reset_args(abort_ok, rx, &kind, &flags))
        return;
    /* kind is the MAC reset's flags word and flags its cause. */
    wal_dev_reset_hw(pdev->whal, nullptr, pdev->chan_change_flag, kind, flags, WAL_QUIESCE_RESET_REASON);
}
