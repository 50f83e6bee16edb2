/*
 * The WAL pdev attach: builds the pdev of one MAC inside the soc attach,
 * on "WLAN BE" while the host's WMI init is processed.
 *
 * The pdev is one allocation (the record, then its vdev table).  It takes
 * copies of the soc's vdev pools and its peer-handle pool, gets the MAC's
 * WHAL handle and PHY context, runs the MAC's first hardware reset on the
 * start channel, and creates its per-MAC contexts: statistics, limits,
 * interrupt table, transmit and scheduler contexts, monitor block,
 * thermal context and reset context.  It becomes visible in the soc's
 * pdev table once its WHAL handle, MAC id and soc pointer are set; the
 * soc attach guarantees that nothing reads the table meanwhile.
 *
 * Only the pdev memory itself is checked: every other allocation stops the
 * image when the arena is exhausted.
 */
#include <cstring>

#include "phy/dbg/phyrf_debug_stats.h"
#include "phy/phyrf_ani.h"
#include "phy/phyrf_bb.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_trx.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "platform/platform_init.h"
#include "platform/platform_mlo.h"
#include "sched/sched_algo.h"
#include "sched/twt_ap.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_ani_counters.h"
#include "wal/wal_ast.h"
#include "wal/wal_cal_frame.h"
#include "wal/wal_cce_init.h"
#include "wal/wal_concurrency.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_dev.h"
#include "wal/wal_direct_dma.h"
#include "wal/wal_intr.h"
#include "wal/wal_mac_panic.h"
#include "wal/wal_mlo_dev.h"
#include "wal/wal_pdev_ac_stats.h"
#include "wal/wal_pdev_hw.h"
#include "wal/wal_pdev_reports.h"
#include "wal/wal_peer.h"
#include "wal/wal_ps_ap.h"
#include "wal/wal_rtt_ctxt.h"
#include "wal/wal_rx.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_cfg.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_thermal.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_send_selfgen.h"
#include "wal/wal_wifiradar.h"
#include "wal/wal_wmac_pm.h"
#include "whal/whal_dev.h"
#include "whal/whal_wbm.h"

#define WAL_SOC_DEV_LOG_MODULE 5u
#define WAL_SOC_DEV_LOG_INFO 2u
/* The pdev's self-generated frames: buffers, their bytes, per-sequence
 * records.  A Trigger's record stays with the uplink trigger completion
 * until the Trigger is answered or 50 ms old, so the records cover every
 * Trigger a pdev sends in 50 ms to stations that do not answer: a 10 ms
 * service interval on each of a station's four uplink ACs (20) beside its
 * BSRP polls and the Triggers of the other stations' answered sequences
 * (the receive reports name a record by a 7-bit index, at most 128). */
#define WAL_PDEV_SELFGEN_MSDUS 8u
#define WAL_PDEV_SELFGEN_MSDU_BYTES 640u
#define WAL_PDEV_SELFGEN_RECS 32u

#define WAL_PDEV_CMD_BYTES 20u
#define WAL_PDEV_CMD_POOL_FLAGS 0x1u
#define WAL_PDEV_POOL_PLACEMENT 0x100u
#define WAL_PDEV_INTR_SLOTS 32u
#define WAL_PDEV_STATS_BUF_BYTES 2048u
#define WAL_PDEV_LIMIT 0xFFFu
#define WAL_PDEV_FIRST_RESET_REASON 81u
#define WAL_PDEV_STEP_BASE 0x2800u
#define WAL_PDEV_STEP 0x14u
#define WAL_PDEV_STEP_UNIT 0x500u
#define WAL_PDEV_EXT_CFG_ON 0xFF000005u
#define WAL_PDEV_RESET_FLAGS 8u
#define WAL_PDEV_FW_MODE_FTM 1u
#define WAL_PDEV_BB_D0D_VALUE 15u

uint32_t g_wal_pdev_stats_ready;

/* Receive chain mask set at attach, before the pdev's masks are applied. */
#define WAL_PDEV_RX_CHAINMASK 1u
const uint32_t g_wal_chainmask_default[2] = {0x1u, 0x1u};

/* Defaults published by the attach. */
uint16_t g_wal_pdev_def_h;
uint32_t g_wal_pdev_def_w;
uint8_t g_wal_pdev_def_b;
#define WAL_PDEV_DEF_H 0x283Cu
#define WAL_PDEV_DEF_W 0x1C202A36u
#define WAL_PDEV_DEF_B 0x1Du

/* A debug byte the attach clears. */
uint8_t g_wal_pdev_dbg_byte;

/* Address filter of the attach: mode 3 with the broadcast address. */
#define WAL_PDEV_ADDR_FILTER_MODE 3u
#define WAL_PDEV_CTL_ALL 0xFFFFu

/* Transmit queues set up at attach. */
#define WAL_PDEV_TX_QUEUES 6u


/* Pdev interrupt bits of the attach. */
#define WAL_PDEV_INTR_PM_STATE 8u
#define WAL_PDEV_INTR_PM_STATE_ACTIVE 26u
#define WAL_PDEV_INTR_MAC_PANIC 31u

/* Inter-chip doorbell groups: {thread, signal}, group 0 to 3. */
static const struct {
    uint8_t thread;
    uint8_t sig;
} wal_pdev_doorbell_groups[] = {{1, 28}, {8, 14}, {3, 11}, {2, 15}};

/* The MAC the next pdev attach takes. */
static uint32_t wal_dev_next_mac_id;

void wal_dev_next_mac_id_reset(void)
{
    wal_dev_next_mac_id = 0;
}

/* Statistics records: entry, then bytes.  Entries 26 and 28 stay empty. */
static const struct {
    uint8_t entry;
    uint16_t bytes;
} wal_pdev_stats_recs[] = {
    {18, 1276}, {0, 26352}, {19, 144}, {20, 48},  {21, 32},  {22, 92},  {23, 1420},
    {24, 708},  {25, 84},   {27, 4},   {29, 504}, {30, 220}, {31, 216}, {32, 196},
};
#define WAL_PDEV_STATS_620_FIRST 1u
#define WAL_PDEV_STATS_620_LAST 17u

static void wal_pdev_stats_alloc(wal_pdev *pdev)
{
    void **t = (void **)wal_alloc_soc_mem(WAL_PDEV_STATS_BLOCKS * (uint32_t)sizeof(void *));
    for (uint32_t i = WAL_PDEV_STATS_620_FIRST; i <= WAL_PDEV_STATS_620_LAST; i++)
        t[i] = wal_alloc_soc_mem(620);
    for (const auto &r : wal_pdev_stats_recs)
        t[r.entry] = wal_alloc_soc_mem(r.bytes);
    pdev->stats_blocks = t;
    pdev->lim_ctx = (wal_pdev_lim_ctx *)wal_alloc_soc_mem(sizeof(wal_pdev_lim_ctx));
    g_wal_pdev_stats_ready = 1;
    *(void **)t[0] = wal_alloc_soc_mem(WAL_PDEV_STATS_BUF_BYTES);
}

static void wal_pdev_pools_take(wal_pdev *pdev, const wal_soc *soc)
{
    pdev->vdev_pool = soc->vdev_pool;
    pdev->vdev_sub_pool_a = soc->vdev_sub_pool_a;
    pdev->vdev_sub_pool_b = soc->vdev_sub_pool_b;
    pdev->vdev_sub_pool_c = soc->vdev_sub_pool_c;
    pdev->vdev_sub_pool_d = soc->vdev_sub_pool_d;
    pdev->vdev_sub_pool_e = soc->vdev_sub_pool_e;
    pdev->vdev_sub_pool_f = soc->vdev_sub_pool_f;
    pdev->vdev_sub_pool_g = soc->vdev_sub_pool_g;
    pdev->vdev_sub_pool_h = soc->vdev_sub_pool_h;
    pdev->vdev_sub_pool_i = soc->vdev_sub_pool_i;
    pdev->vdev_sub_pool_j = soc->vdev_sub_pool_j;
    if (soc->peer_pool_ctx != nullptr)
        pdev->peer_handle_pool = soc->peer_pool_ctx->slot[WAL_PEER_POOL_HANDLE];
}

static void wal_pdev_chan_from_host(wal_channel *chan, const wal_soc_host_params *hp)
{
    *chan = wal_channel{};
    if (hp == nullptr)
        return;
    const wal_start_channel *s = &hp->start_chan;
    chan->mhz = (uint16_t)s->mhz;
    chan->band_center_freq1 = (uint16_t)s->band_center_freq1;
    chan->band_center_freq2 = (uint16_t)s->band_center_freq2;
    chan->phy_mode = (uint8_t)s->phy_mode;
    chan->band = s->mhz >= WAL_CHAN_5G_FIRST_MHZ ? WAL_CHAN_BAND_5G : WAL_CHAN_BAND_2G;
}

/* Step word i of the WHAL step table, for b = (i + 1) x 0x500 in 16 bits. */
static uint32_t wal_pdev_step_word(uint32_t i)
{
    uint32_t b = ((i + 1) * WAL_PDEV_STEP_UNIT) & 0xFFFFu;
    return (b >> 3) | ((b >> 8) << 16);
}

static void wal_pdev_step_table_init(wal_pdev *pdev)
{
    wal_pdev_step_table *t = (wal_pdev_step_table *)wal_alloc_soc_mem(sizeof(*t));
    t->base[0] = WAL_PDEV_STEP_BASE;
    t->base[1] = WAL_PDEV_STEP_BASE;
    t->step = WAL_PDEV_STEP;
    for (uint32_t i = 0; i < WAL_PDEV_STEPS; i++)
        t->word[i] = wal_pdev_step_word(i);
    for (uint32_t i = 0; i < WAL_PDEV_STEPS; i++)
        whal_step_set(pdev->whal, i, t->word[i]);
    if (!(t->state & 1))
        whal_step_base_set(pdev->whal, t->base[0], t->base[1], t->step);
    t->state |= 1;
    pdev->step_table = t;
    wal_pdev_whal_cfg_rec *r = (wal_pdev_whal_cfg_rec *)wal_alloc_soc_mem(sizeof(*r));
    r->pdev = pdev;
    r->zero = 0;
    r->two = 2;
    r->three = 3;
    pdev->whal_cfg_rec = r;
    whal_cfg_rec_set(pdev->whal, r);
}

/* The transmit context's limits: 32 and 8, the TID split between vdevs
 * and peers, 4, zeros, four configuration halfwords and two markers. */
static void wal_pdev_tx_limits_init(wal_pdev *pdev, const wal_soc_attach_cfg *cfg)
{
    wal_tx_ctx_limits *l = &((wal_tx_pdev_ctx *)pdev->tx_ctx)->lim;
    l->max_a = 32;
    l->max_b = 8;
    l->vdev_tids = pdev->vdev_tids;
    l->peer_tids = cfg->num_tids - pdev->vdev_tids;
    l->four = 4;
    for (uint16_t &z : l->zero)
        z = 0;
    l->cfg_h[0] = (uint16_t)cfg->max_peers;
    l->cfg_h[1] = (uint16_t)cfg->num_keys;
    l->cfg_h[2] = (uint16_t)cfg->num_peers_ext;
    l->cfg_h[3] = (uint16_t)cfg->num_total_vdevs;
    l->marker[0] = 0xFFFFu;
    l->marker[1] = 0xFFFFu;
}

/* The saved extended MAC configuration word: in the pdev, in the WHAL's
 * record and in the hardware. */
static void wal_pdev_ext_cfg_restore(wal_pdev *pdev, uint32_t value)
{
    pdev->ext_cfg_word = value;
    whal_restore_ext_cfg(pdev->whal, pdev->mac_id, value);
}

/* The PDG notification slots of the transmit context: all free. */
static void wal_pdev_pdg_slots_init(wal_pdev *pdev)
{
    wal_tx_pdev_ctx *t = (wal_tx_pdev_ctx *)pdev->tx_ctx;
    for (wal_tx_pdg_slot &s : t->pdg) {
        s.value = WAL_TX_PDG_SLOT_FREE;
        s.refcnt = 0;
        s.flags &= (uint8_t)~1u;
        s.last = 0;
    }
}

void wal_pdev_vow_enable(wal_pdev *pdev, uint8_t value)
{
    pdev->vow_cfg = value;
}

void wal_pdev_carrier_config(wal_pdev *pdev, uint32_t value)
{
    pdev->carrier_cfg = value;
}

static void wal_pdev_reset_ctx_init(wal_pdev *pdev)
{
    wal_reset_ctx *r = (wal_reset_ctx *)wal_alloc_soc_mem(sizeof(*r));
    r->stats = wal_alloc_soc_mem(64);
    r->timer_next = 0xFFFFFFFFu;
    r->timer_fn = nullptr;
    r->timer_arg = pdev;
    r->one_shot = 1;
    r->flags = WAL_PDEV_RESET_FLAGS;
    pdev->reset_ctx = r;
}

/* The MSDU-queue mapping a MAC takes when the host's WMI init sends none:
 * queues 0-3 to flow-queue types 0-3, the others unused. */
const uint32_t wal_default_msduq_idx_to_flowq_type_mapping[8] = {0, 1, 2, 3, 0xFF, 0xFF, 0xFF, 0xFF};

/* The record's own state: statistics, vdev table and list, pools, the
 * command pool and its lock. */
static void wal_pdev_record_init(wal_pdev *pdev, wal_soc *soc, const wal_soc_attach_cfg *cfg, uint32_t max_vdevs)
{
    wal_pdev_stats_alloc(pdev);

    pdev->vdev_table = (void **)(pdev + 1);
    pdev->state_flags &= (uint16_t)~(WAL_PDEV_SF_RESET_DIS | WAL_PDEV_SF_BIT2);
    pdev->state_flags |= WAL_PDEV_SF_BIT3;
    wal_pdev_pools_take(pdev, soc);
    pdev->max_vdevs = (uint8_t)max_vdevs;
    pdev->bss_bitmap_words = (uint8_t)((max_vdevs + 31) / 32);
    pdev->flags |= WAL_PDEV_F_BIT3;
    pdev->vdev_list_head = nullptr;
    pdev->vdev_list_tail = &pdev->vdev_list_head;
    pdev->cmd_pool = pool_mgr_create(WAL_PDEV_CMD_BYTES, cfg->pdev_cmd_count, WAL_PDEV_CMD_POOL_FLAGS, 0,
                                     WAL_PDEV_POOL_PLACEMENT);
    pdev->evt_list = nullptr;
    cmnos_mutex_init(&pdev->pdev_lock);
    pdev->tx_def_b = 1;
    pdev->tx_def_h = 32;
    pdev->tx_def_w = 500;
}

/* The pdev takes the next MAC with its WHAL, PHY and chip; returns the
 * MAC id. */
static uint32_t wal_pdev_mac_bind(wal_pdev *pdev, wal_soc *soc)
{
    const uint32_t mac_id = wal_dev_next_mac_id++;
    A_ASSERT(mac_id < WHAL_MAX_MACS);
    pdev->mac_id = mac_id;
    pdev->whal = &whal_get_soc_ctx()[mac_id];
    pdev->phy = phyrf_GetPhyCtx(mac_id);
    pdev->chip_id = whal_get_chip_id(mac_id);
    pdev->soc = soc;
    wal_mac_hw_caps_attach(mac_id);
    return mac_id;
}

/* The start channel, the receive context (MAC 0's, shared by the others),
 * the first hardware reset, the owning threads and the pdev's channel,
 * timers and receive enable. */
static void wal_pdev_hw_start(wal_pdev *pdev, wal_soc *soc, const wal_soc_host_params *host_params, uint32_t mac_id)
{
    wal_channel start = {};
    wal_pdev_chan_from_host(&start, host_params);
    if (mac_id != 0) {
        pdev->flags |= WAL_PDEV_F_NOT_MAC0;
        wal_pdev *p0 = soc->pdevs[0];
        pdev->rx_ctx = p0 != nullptr ? p0->rx_ctx : nullptr;
    } else {
        pdev->rx_ctx = wal_rx_pdev_ctx_create(pdev);
    }

    pdev->lim_ctx->count = 1;
    for (uint32_t i = 0; i < 3; i++)
        pdev->lim_ctx->limit[i] = WAL_PDEV_LIMIT;
    if (platform_mlo_get_mode() == 3)
        wal_mlo_pdev_link_setup(pdev);

    whal_cur_chan_set(pdev->whal, &start, sizeof(start));
    wal_dev_reset_hw(pdev->whal, &start, 0, 1, 1, WAL_PDEV_FIRST_RESET_REASON);

    wal_pdev_hw_cfg_init(pdev);
    /* The threads the configuration names own the pdev's events: its
     * interrupt thread ("WLAN RT0" for MAC 0) and, for events marked
     * secondary, its completion thread ("WLAN TAC0").  Null before the
     * threads exist (tests of the attach alone). */
    if (pdev->hw_cfg != nullptr) {
        if (pdev->hw_cfg->intr_thread != nullptr)
            pdev->owner = cmnos_thread_find_by_name(pdev->hw_cfg->intr_thread);
        if (pdev->hw_cfg->compl_thread != nullptr)
            pdev->secondary_thread = cmnos_thread_find_by_name(pdev->hw_cfg->compl_thread);
    }
    /* TSF ids, BSS and station-address slots start free. */
    wal_concurrency_pdev_init(pdev);
    pdev->cur_chan = start;
    pdev->home_chan = start;
    memset(pdev->ten_ff, 0xFF, sizeof(pdev->ten_ff));
    pdev->first_he_sta_vdev_id = 0xFF;
    wal_pdev_cu_init(wal_pdev_cu(pdev));
    wal_pdev_ul_traffic_init(pdev);
    pdev->mac_active = 1;
    wal_pdev_periodic_timer_register(pdev);
    wal_pdev_periodic_timer_set(pdev, 1);
    whal_rx_enable(pdev->whal, 1);
}

/* The address filter, time, regulatory limits, the interrupts and the
 * transmit queues. */
static void wal_pdev_addr_intr_init(wal_pdev *pdev)
{
    memcpy(pdev->mac_addr_copy, pdev->mac_addr, 6);
    memset(pdev->bcast_addr, 0xFF, 6);
    whal_addr_filter_set(pdev->whal, WAL_PDEV_ADDR_FILTER_MODE, pdev->bcast_addr);
    wal_pdev_time_init(pdev);
    const phyrf_ctl_params ctl = {WAL_PDEV_CTL_ALL, 0};
    phyrf_regulatory_SetCtlParams(0, &ctl);

    pdev_intr_attach(pdev, WAL_PDEV_INTR_SLOTS);
    wal_pdev_debug_prot_intr_bind(pdev);
    wal_pdev_mac_panic_bind(pdev);
    for (uint32_t q = 0; q < WAL_PDEV_TX_QUEUES; q++) {
        pdev->rx_counters[q] = 0;
        wal_tx_queue_init(pdev, q);
    }
}

/* The transmit context with its limits, the scheduler and the monitor. */
static void wal_pdev_tx_sched_attach(wal_pdev *pdev, const wal_soc_attach_cfg *cfg)
{
    pdev->num_bss_ies = 3;
    pdev->num_bss_ies2 = 3;
    if (cfg->opt_bytes[0] & 1)
        pdev->flags |= WAL_PDEV_F_OPT23;
    pdev->cfg_words[0] = cfg->max_peers;
    pdev->cfg_words[1] = cfg->num_tids;
    pdev->cfg_words[2] = cfg->num_keys;
    pdev->cfg_words[3] = cfg->tid_budget;
    pdev->cfg_words[4] = cfg->num_peers_ext;
    wal_tx_stats_init(pdev);
    g_wal_pdev_dbg_byte = 0;
    pdev->tx_ctx = wal_tx_pdev_attach(pdev, cfg->tid_budget);
    /* Host sizes: a TID count below the peer count leaves vdevs none. */
    pdev->vdev_tids = cfg->num_tids > cfg->max_peers ? cfg->num_tids - cfg->max_peers : 0;
    wal_pdev_tx_limits_init(pdev, cfg);

    cmnos_mutex_init(&pdev->lock2);
    cmnos_mutex_init(&pdev->lock3);
    pdev->flags |= WAL_PDEV_F_BIT5;

    pdev->sched_ctx = sched_algo_pdev_attach(pdev);
    twt_ap_pdev_attach(pdev);
    wal_pdev_monitor_init(pdev);
}

/* The AST, the extended MAC configuration and the peer pools. */
static void wal_pdev_ast_peer_attach(wal_pdev *pdev, wal_soc *soc, const wal_soc_attach_cfg *cfg)
{
    pdev->ast = soc->ast;
    wal_ast_hw_config(pdev);
    wal_ast_pdev_attach(pdev);
    wal_direct_dma_pdev_attach(pdev);
    wal_ast_event_ring_setup(pdev);
    wal_ast_wds_age_setup(pdev);
    pdev->ext_cfg_byte = cfg->opt_bytes[1];
    if (pdev->ext_cfg_byte == 0)
        wal_pdev_ext_cfg_restore(pdev, 0);
    else if (phyrf_trx_status_query(pdev->phy) != 0)
        wal_pdev_ext_cfg_restore(pdev, WAL_PDEV_EXT_CFG_ON);
    pdev->state_flags &= (uint16_t)~WAL_PDEV_SF_BIT2;
    wal_pdev_peer_pools_attach(pdev, false);
}

/* The handler list, the MAC abstraction's readers, chainmasks, the step
 * table and the power-state interrupts. */
static void wal_pdev_hooks_init(wal_pdev *pdev)
{
    pdev->handler_list = wal_alloc_soc_mem(2 * sizeof(void *));
    ((void **)pdev->handler_list)[0] = pdev->handler_list;
    ((void **)pdev->handler_list)[1] = pdev->handler_list;
    wal_tx_pdev_hook(pdev);
    wal_pdev_whal_hooks_register();
    pdev->chainmask_default[0] = g_wal_chainmask_default[0];
    pdev->chainmask_default[1] = g_wal_chainmask_default[1];
    wal_pdev_set_rx_chainmask(pdev, WAL_PDEV_RX_CHAINMASK);
    wal_pdev_update_chainmask(pdev);
    wal_pdev_step_table_init(pdev);

    wal_pdev_register_intr_handler(pdev, 1u << WAL_PDEV_INTR_PM_STATE, wal_wmac_pm_get_state);
    wal_pdev_register_intr_handler(pdev, 1u << WAL_PDEV_INTR_PM_STATE_ACTIVE, wal_wmac_pm_get_state_active);
    whal_intr_enable(pdev->whal, 1u << WAL_PDEV_INTR_MAC_PANIC);
}

/* The transmit and self-generated frame paths, ranging, ANI and the
 * baseband debug values, CCE, thermal, DFS and the PDG slots. */
/* The packet log's side of the PHY's ANI statistics records: packet
 * logging on with the PHY statistics class, room from the packet log, and
 * the post of a filled record for the PHY's MAC. */
#define WAL_PKTLOG_ON_CLASS (1u << 29)
#define WAL_PKTLOG_PHY_STATS_CLASS (1u << 8)

static uint32_t wal_phy_pktlog_enabled(void)
{
    return wal_soc_pktlog_event_enabled(WAL_PKTLOG_ON_CLASS) && wal_soc_pktlog_event_enabled(WAL_PKTLOG_PHY_STATS_CLASS)
               ? 1u
               : 0u;
}

static uint8_t *wal_phy_pktlog_alloc(uint32_t type, uint32_t bytes)
{
    void *d = nullptr;
    return wal_soc_pkt_info_post(&d, type, bytes) != 0 ? static_cast<uint8_t *>(d) : nullptr;
}

static void wal_phy_pktlog_post(uint8_t *rec, uint32_t phy_id)
{
    void *d = rec;
    wal_soc_pkt_info_post_ext(&d, PHYRF_DBG_PKTLOG_ANI_TYPE, PHYRF_DBG_PKTLOG_ANI_BYTES, 0, 0, phy_id);
}

static const phyrf_debug_pktlog_ops k_wal_phy_pktlog_ops = {
    wal_phy_pktlog_enabled, wal_phy_pktlog_alloc, wal_phy_pktlog_post};

static void wal_pdev_late_init(wal_pdev *pdev, const wal_soc_attach_cfg *cfg)
{
    phyrf_debug_set_pktlog_ops(&k_wal_phy_pktlog_ops);
    wal_tx_pdev_init(pdev);
    wal_tx_selfgen_attach_deferred(pdev, WAL_PDEV_SELFGEN_MSDUS, WAL_PDEV_SELFGEN_MSDU_BYTES, WAL_PDEV_SELFGEN_RECS);

    g_wal_pdev_def_h = WAL_PDEV_DEF_H;
    g_wal_pdev_def_w = WAL_PDEV_DEF_W;
    g_wal_pdev_def_b = WAL_PDEV_DEF_B;
    (void)_wal_rtt_attach(pdev);
    _wal_rtt_pdev_init(pdev);

    /* The factory test keeps ANI off and the baseband's debug value 0. */
    const bool ftm = platform_get_fw_mode() == WAL_PDEV_FW_MODE_FTM;
    wal_ani_counters_attach(pdev->whal);
    if (!ftm)
        phyrf_ani_EnableAni(pdev->phy, 1);
    hcaBbCmd_debug_D0D(pdev->phy, ftm ? 0u : WAL_PDEV_BB_D0D_VALUE);
    phyrf_debug_BbDebugCmdD00_k3(pdev->phy);

    cmnos_mutex_init(&pdev->lock4);
    cmnos_mutex_init(&pdev->lock5);
    pdev->flags |= WAL_PDEV_F_LATE_MASK;
    wal_cce_init(pdev);
    pdev->thermal_ctx = wal_thermal_ctx_create(pdev);
    wal_thermal_init_request(pdev);
    wal_dfs_pdev_init(pdev);
    wal_cal_frame_attach(pdev);
    wal_wifiradar_attach(pdev);
    wal_ps_pdev_attach(pdev);

    pdev->opt_byte |= 0x11;
    pdev->opt_word |= 1u << 8;
    wal_pdev_pdg_slots_init(pdev);
    wal_pdev_vow_enable(pdev, cfg->opt_bytes[0]);
    wal_pdev_carrier_config(pdev, cfg->flags);
}

/* MAC 0 owns the multi-link doorbell groups' signals. */
static void wal_pdev_doorbells_bind(wal_pdev *pdev)
{
    for (uint32_t g = 0; g < 4; g++) {
        cmnos_thread_signal_handler_set(wal_pdev_doorbell_groups[g].thread, wal_pdev_doorbell_groups[g].sig, pdev);
        wal_mlo_doorbell_enable(pdev, g);
    }
}

wal_pdev *wal_dev_attach(wal_pdev **out_pdev, const wal_soc_host_params *host_params, const wal_soc_attach_cfg *cfg)
{
    wal_soc *soc = g_wal_soc;
    const uint32_t max_vdevs = cfg->max_vdevs;
    wal_pdev *pdev = (wal_pdev *)wal_alloc_soc_mem((uint32_t)sizeof(wal_pdev) + max_vdevs * (uint32_t)sizeof(void *));
    A_ASSERT_SRC_AT(pdev, "wal_dev_init", 419);
    if (host_params != nullptr && host_params->mac_addr != nullptr)
        memcpy(pdev->mac_addr, host_params->mac_addr, 6);
    wal_pdev_record_init(pdev, soc, cfg, max_vdevs);
    const uint32_t mac_id = wal_pdev_mac_bind(pdev, soc);
    wal_pdev_esp_info_clear(mac_id);
    *out_pdev = pdev;
    /* The first pdev's MAC owns WBM's release path, which the soc's DMAC
     * reset switches off and on. */
    if (mac_id == 0)
        whal_wbm_dev_id_set((uint8_t)mac_id);
    wal_pdev_hw_start(pdev, soc, host_params, mac_id);
    wal_pdev_addr_intr_init(pdev);
    wal_pdev_tx_sched_attach(pdev, cfg);
    wal_pdev_ast_peer_attach(pdev, soc, cfg);
    wal_pdev_hooks_init(pdev);
    wal_pdev_late_init(pdev, cfg);
    if (mac_id == 0)
        wal_pdev_doorbells_bind(pdev);

    wal_tx_pdev_finish(pdev);
    wal_tx_pause_pdev_attach(pdev, mac_id);
    wal_pdev_reset_ctx_init(pdev);
    pdev->default_msduq_idx_to_flowq_type_mapping = wal_default_msduq_idx_to_flowq_type_mapping;
    /* Moves between pdevs: idle, the MAC run by the pdev itself, its
     * transmit completions on "WLAN TAC0". */
    pdev->mig_state = WAL_PDEV_MIG_IDLE;
    pdev->mig_mode = 1;
    pdev->mig_thread_row = WLAN_THREAD_ID_TAC0;
    kora_sem_init(&pdev->mig_signal, 0);
    return pdev;
}
