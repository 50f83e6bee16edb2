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

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/platform_init.h"
#include "platform/platform_mlo.h"
#include "platform/pool_mgr_api.h"
#include "platform/wlan_log.h"
#include "sched/sched_algo.h"
#include "wal/phyrf_ani.h"
#include "wal/phyrf_bb.h"
#include "wal/phyrf_ctx.h"
#include "wal/wal_ast.h"
#include "wal/wal_cce_init.h"
#include "wal/wal_intr.h"
#include "wal/wal_mlo_dev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rx.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_cfg.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_thermal.h"
#include "wal/wal_tx.h"
#include "whal/whal_dev.h"

#define WAL_SOC_DEV_LOG_MODULE 5u
#define WAL_SOC_DEV_LOG_INFO 2u

#define WAL_PDEV_CMD_BYTES 20u
#define WAL_PDEV_CMD_POOL_FLAGS 0x1u
#define WAL_PDEV_POOL_PLACEMENT 0x100u
#define WAL_PDEV_INTR_SLOTS 32u
#define WAL_PDEV_STATS_BUF_BYTES 2048u
#define WAL_PDEV_LIMIT 0xFFFu
#define WAL_PDEV_FIRST_RESET_REASON 81u
#define WAL_PDEV_SCHED_THREAD_ID 8u
#define WAL_PDEV_STEP_BASE 0x2800u
#define WAL_PDEV_STEP 0x14u
#define WAL_PDEV_STEP_UNIT 0x500u
#define WAL_PDEV_EXT_CFG_ON 0xFF000005u
#define WAL_PDEV_RESET_FLAGS 8u
#define WAL_PDEV_FW_MODE_FTM 1u
#define WAL_PDEV_BB_D0D_VALUE 15u

uint32_t g_wal_pdev_stats_ready;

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
    t->state |= 1;
    pdev->step_table = t;
    wal_pdev_whal_cfg_rec *r = (wal_pdev_whal_cfg_rec *)wal_alloc_soc_mem(sizeof(*r));
    r->pdev = pdev;
    r->zero = 0;
    r->two = 2;
    r->three = 3;
    pdev->whal_cfg_rec = r;
}

static void wal_pdev_monitor_init(wal_pdev *pdev)
{
    wal_pdev_monitor *m = (wal_pdev_monitor *)wal_alloc_soc_mem(sizeof(*m));
    m->pdev = pdev;
    pdev->monitor = m;
    cmnos_thread_blk *cur = cmnos_thread_get_current();
    int32_t cur_id = cur != nullptr ? (int32_t)cur->thread_id : -1;
    WLAN_LOG(WAL_SOC_DEV_LOG_MODULE, WAL_SOC_DEV_LOG_INFO,
             "wal_monitor_signal_set: %d send signal=%d to thread=%d to yield \n", (uint32_t)cur_id, 5u,
             WAL_PDEV_SCHED_THREAD_ID);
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

wal_pdev *wal_dev_attach(wal_pdev **out_pdev, const wal_soc_host_params *host_params,
                         const wal_soc_attach_cfg *cfg)
{
    wal_soc *soc = g_wal_soc;
    const uint32_t max_vdevs = cfg->max_vdevs;
    wal_pdev *pdev = (wal_pdev *)wal_alloc_soc_mem((uint32_t)sizeof(wal_pdev) + max_vdevs * (uint32_t)sizeof(void *));
    A_ASSERT(pdev != nullptr);
    if (host_params != nullptr && host_params->mac_addr != nullptr)
        memcpy(pdev->mac_addr, host_params->mac_addr, 6);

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

    /* Only the image's MACs have a WHAL handle. */
    const uint32_t mac_id = wal_dev_next_mac_id++;
    A_ASSERT(mac_id < WHAL_MAX_MACS);
    pdev->mac_id = mac_id;
    pdev->whal = &whal_get_soc_ctx()[mac_id];
    pdev->phy = phyrf_GetPhyCtx(mac_id);
    pdev->chip_id = whal_get_chip_id(mac_id);
    pdev->soc = soc;
    *out_pdev = pdev;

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

    wal_dev_reset_hw(pdev->whal, &start, 0, 1, 1, WAL_PDEV_FIRST_RESET_REASON);

    wal_pdev_hw_cfg_init(pdev);
    pdev->cur_chan = start;
    pdev->home_chan = start;
    pdev->mac_active = 1;

    memcpy(pdev->mac_addr_copy, pdev->mac_addr, 6);
    memset(pdev->bcast_addr, 0xFF, 6);
    wal_pdev_time_init(pdev);

    pdev_intr_attach(pdev, WAL_PDEV_INTR_SLOTS);
    wal_pdev_debug_prot_intr_bind(pdev);
    for (uint32_t q = 0; q < 6; q++)
        pdev->rx_counters[q] = 0;

    pdev->num_bss_ies = 3;
    pdev->num_bss_ies2 = 3;
    if (cfg->opt_bytes[0] & 1)
        pdev->flags |= WAL_PDEV_F_OPT23;
    pdev->cfg_words[0] = cfg->max_peers;
    pdev->cfg_words[1] = cfg->num_tids;
    pdev->cfg_words[2] = cfg->num_keys;
    pdev->cfg_words[3] = cfg->tid_budget;
    pdev->cfg_words[4] = cfg->num_peers_ext;
    pdev->tx_ctx = wal_tx_pdev_attach(pdev, cfg->tid_budget);
    /* Host sizes: a TID count below the peer count leaves vdevs none. */
    pdev->vdev_tids = cfg->num_tids > cfg->max_peers ? cfg->num_tids - cfg->max_peers : 0;

    cmnos_mutex_init(&pdev->lock2);
    cmnos_mutex_init(&pdev->lock3);
    pdev->flags |= WAL_PDEV_F_BIT5;

    pdev->sched_ctx = wal_sched_pdev_attach(pdev);
    wal_pdev_monitor_init(pdev);

    pdev->ast = soc->ast;
    wal_ast_hw_config(pdev);
    wal_ast_pdev_attach(pdev);
    pdev->ext_cfg_byte = cfg->opt_bytes[1];
    if (pdev->ext_cfg_byte == 0)
        pdev->ext_cfg_word = 0;
    pdev->state_flags &= (uint16_t)~WAL_PDEV_SF_BIT2;
    wal_pdev_peer_pools_attach(pdev, false);

    pdev->handler_list = wal_alloc_soc_mem(2 * sizeof(void *));
    ((void **)pdev->handler_list)[0] = pdev->handler_list;
    ((void **)pdev->handler_list)[1] = pdev->handler_list;
    wal_pdev_step_table_init(pdev);

    /* The factory test keeps ANI off and the baseband's debug value 0. */
    const bool ftm = platform_get_fw_mode() == WAL_PDEV_FW_MODE_FTM;
    if (!ftm)
        phyrf_ani_Enable(pdev->phy, 1);
    hcaBbCmd_debug_D0D(pdev->phy, ftm ? 0u : WAL_PDEV_BB_D0D_VALUE);
    phyrf_debug_BbDebugCmdD00_k3(pdev->phy);

    cmnos_mutex_init(&pdev->lock4);
    cmnos_mutex_init(&pdev->lock5);
    pdev->flags |= WAL_PDEV_F_LATE_MASK;
    wal_cce_init(pdev);
    pdev->thermal_ctx = wal_thermal_ctx_create(pdev);
    wal_thermal_init_request(pdev);

    pdev->opt_byte |= 0x11;
    pdev->opt_word |= 1u << 8;

    wal_pdev_reset_ctx_init(pdev);
    pdev->default_msduq_idx_to_flowq_type_mapping = wal_default_msduq_idx_to_flowq_type_mapping;
    return pdev;
}
