/*
 * The transmit attach: a pdev's transmit context with its hardware queues
 * and buffer pools, and the soc's transmit queue block.
 *
 * The soc attach ("WLAN BE", during the host's WMI init) creates the soc's
 * block first; a queue count the host's resource configuration makes too
 * large refuses the attach, and so the WMI init.  The pdev attach on the
 * same thread then calls tx_send_attach once per pdev, before any frame
 * is sent: it lays the hardware queue table out (0xFF: no queue) and the
 * 21 hardware queue records unused, gives each of the 17 positions a MAC
 * queue with the position's default EDCA parameters (wal_hwsch_txq_setup),
 * creates the descriptor and companion pools of every buffer id, the
 * completion half of the context (wal_tx_compl.h) with its rings, which
 * works on the same queue records, and last the transmit path's
 * inter-thread rings with their notifications (rings 1-17 are the
 * schedule-command rings the scheduler writes, one per queue position).
 * Nothing here blocks; the pools and rings are created once and live as
 * long as the image.
 *
 * The pdev's transmit controls run on the caller's thread: the abort and
 * its resume (each wait bounded by the hardware abort's time-out, on the
 * virtual clock in tests), the programming of the WMM records of the
 * vdevs into the hardware queues, the uplink-response vdev's MU-EDCA
 * switch-over under the WMM block's mutex with the count-down timer on
 * the pdev's timer thread, the OMI entries and action template, and the
 * TSF, contention-window and NAV debug back ends.  Every argument that
 * comes from the host is checked and refused with WAL_TX_E_BADARG.
 */
#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "platform/platform_init.h"
#include "platform/platform_mlo.h"
#include "platform/util/ring_if.h"
#include "sched/sched_algo_compl.h"
#include "sched/sched_algo_req.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_abort.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_control.h"
#include "wal/wal_tx_de_mgmt.h"
#include "wal/wal_tx_hwq_flush.h"
#include "wal/wal_tx_send.h"
#include "wal/wal_tx_seq.h"
#include "wal/wal_tx_testing.h"
#include "whal/whal_xmit_control.h"

#define WAL_TXC_LOG_MODULE 2u
#define WAL_TXC_LOG_ERR 1u
#define WAL_TXC_LOG_INFO 2u

namespace {

/* Queue kind of each position: the access categories their own kinds,
 * the uplink-response queues (8-11) the kind that searches upward from
 * the voice queue, every other position the kind that searches from 8.
 * The order sets up 0-3 first so that each category keeps its base
 * queue, then 8-11, then the rest. */
struct txq_row {
    uint8_t pos;
    uint8_t kind;
};
constexpr txq_row k_txq_rows[WAL_TX_HWQ_POSITIONS] = {
    {0, 3},
    {1, 6},
    {2, 4},
    {3, 1},
    {8, 1},
    {9, 1},
    {10, 1},
    {11, 1},
    {4, 9},
    {5, 9},
    {6, 9},
    {7, 9},
    {12, 9},
    {13, 9},
    {14, 9},
    {15, 9},
    {16, 9},
};

/* Pool flags of the descriptor pools: soc arena, cleared on free; in
 * multi-link mode 3 the shared ones come from arena 15 aligned to the
 * element size. */
constexpr uint32_t POOL_FLAGS_LOCAL = 0x11u;
constexpr uint32_t POOL_FLAGS_SHARED = 0x43u;
constexpr uint32_t MLO_MODE_SHARED = 3;
constexpr uint32_t DESC_COUNT_MAX = 4096;

/* The descriptor pools: buffer id, elements, shared in multi-link mode. */
struct desc_row {
    uint8_t id;
    uint8_t shared;
    uint16_t count; /* 0: the configured count */
};
constexpr desc_row k_desc_rows[] = {
    {0, 0, 64},
    {1, 0, 24},
    {2, 0, 16},
    {4, 1, 0},
    {5, 1, 4096},
    {3, 0, 32},
    {12, 1, 96},
    {8, 0, 32},
};
/* The companion pools: the ids sharing one, elements. */
struct comp_row {
    uint8_t id_a;
    uint8_t id_b; /* 0xFF: none */
    uint16_t count;
};
constexpr comp_row k_comp_rows[] = {
    {0, 1, 88},
    {3, 8, 64},
    {2, 0xFF, 16},
    {4, 0xFF, 0},
    {5, 0xFF, 4096},
    {12, 0xFF, 96},
};

wal_tx_soc_queues *g_tx_soc_queues;

pool_mgr_pool *pool_or_null(uint32_t size, uint32_t count, uint32_t flags)
{
    return count != 0 ? pool_mgr_create(size, count, flags, 0, 0x100u) : nullptr;
}

}  // namespace

void wal_tx_pools_attach(wal_tx_pool_tbl *t, uint32_t desc_count)
{
    if (t == nullptr)
        return;
    const uint32_t cfg = desc_count > DESC_COUNT_MAX ? DESC_COUNT_MAX : desc_count;
    const bool ml_shared = platform_mlo_get_mode() == (int)MLO_MODE_SHARED;
    for (const desc_row &r : k_desc_rows) {
        const uint32_t n = r.count != 0 ? r.count : cfg;
        const uint32_t flags = r.shared && ml_shared ? POOL_FLAGS_SHARED : POOL_FLAGS_LOCAL;
        t->desc[r.id] = pool_or_null(WAL_TX_LFRAME_DESC_BYTES, n, flags);
        if (r.shared && ml_shared)
            t->align[r.id] = WAL_TX_LFRAME_DESC_BYTES;
    }
    for (const comp_row &r : k_comp_rows) {
        pool_mgr_pool *p = pool_or_null(WAL_TX_LFRAME_COMP_BYTES, r.count != 0 ? r.count : cfg, POOL_FLAGS_LOCAL);
        t->comp[r.id_a] = p;
        if (r.id_b != 0xFF)
            t->comp[r.id_b] = p;
    }
    const uint32_t counts[8] = {32, 64, 16, cfg, 4096, cfg + 4112, 32, 96};
    memcpy(t->counts, counts, sizeof(counts));
}

/* ---- transmit-control limits --------------------------------------------------------------- */

namespace {

/* The two transmit-control time limits (µs) from the channel: 0 while the
 * feature is off; the first takes its frequency from the context, the
 * second (burst) from the channel. */
uint32_t ctrl_limit(const wal_tx_pdev_ctx *c, const wal_channel *ch, bool burst)
{
    if (!c->ctrl_enable)
        return 0;
    const uint32_t flags = ch->flags;
    if (flags & (1u << 30))
        return 7500u - g_wal_tx_ctrl_guard_us;
    if (flags & (1u << 31))
        return ch->band_center_freq2 < 3000 ? 12500u : 19500u;
    if (flags & (1u << 28))
        return 0xFFFFu;
    const uint32_t f = burst ? ch->mhz : c->freq;
    if (f >= 4001 && f <= 5400)
        return 11000;
    if (!burst)
        return f >= 2001 && f <= 3000 ? 9000u : 8000u;
    if (f >= 1 && f <= 2000)
        return 10000;
    return f >= 2001 && f <= 4000 ? 12000u : 10000u;
}

}  // namespace

uint32_t g_wal_tx_ctrl_guard_us;

void wal_tx_ctrl_limits_update(wal_pdev *pdev)
{
    auto *c = pdev != nullptr ? static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx) : nullptr;
    if (c == nullptr)
        return;
    c->tx_limit[0] = ctrl_limit(c, &pdev->cur_chan, false);
    c->tx_limit[1] = ctrl_limit(c, &pdev->cur_chan, true);
}

void wal_tx_ctrl_cfg_set(wal_pdev *pdev, uint8_t value)
{
    if (pdev != nullptr && pdev->tx_ctx != nullptr)
        static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx)->ctrl_cfg = value;
}

uint16_t g_wal_tx_ctrl_comp_limit_us[4];

namespace {

constexpr uint32_t CHAN_F_OVERRIDE = 1u << 28, CHAN_F_SHORT = 1u << 30, CHAN_F_LONG = 1u << 31;
constexpr uint32_t LIMIT_NONE = 0xFFFFu;
/* Queue-table positions of the access categories' normal queues; the
 * uplink-response queue is 8 positions further. */
constexpr uint8_t k_ac_pos[4] = {1, 0, 2, 3};
constexpr uint32_t UL_RESP_POS_STEP = 8;
/* Queue-table positions of the hardware-scheduler parameter indexes. */
constexpr uint8_t k_hwsch_param_pos[3] = {1, 0, 2};

void qlim_program(wal_pdev *pdev, uint32_t q)
{
    const wal_tx_hwq_lim &l = static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx)->qlim[q];
    whal_xmit_queue_limits_set(pdev->whal, q, l.applied_dur, l.applied_burst, l.applied_comp);
}

uint32_t long_limit(const wal_channel *ch) { return ch->band_center_freq2 < 3000 ? 12500u : 19500u; }

}  // namespace

void wal_tx_ctrl_qlim_init(wal_tx_pdev_ctx *t)
{
    for (wal_tx_hwq_lim &l : t->qlim) {
        l = wal_tx_hwq_lim{};
        l.ppdu_dur = l.ppdu_dur_dflt = l.applied_dur = WAL_TX_PPDU_DUR_DFLT_US;
    }
}

uint32_t wal_tx_ctrl_limit_get(const wal_tx_pdev_ctx *t)
{
    const wal_tx_pdev_ctx *tx_ctxt = t;
    A_ASSERT(tx_ctxt);
    return ctrl_limit(tx_ctxt, &tx_ctxt->pdev->cur_chan, false);
}

void wal_tx_ctrl_set_param(wal_pdev *pdev, uint32_t value)
{
    auto *t = pdev != nullptr ? static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx) : nullptr;
    if (t == nullptr)
        return;
    if (value >= LIMIT_NONE)
        value = wal_tx_ctrl_limit_get(t);
    for (uint32_t q = 0; q < WAL_TX_HWQS; q++) {
        wal_tx_hwq_lim &l = t->qlim[q];
        if (t->hwqs[q].txqid < 0 || l.applied_dur == value)
            continue;
        l.applied_dur = (uint16_t)value;
        qlim_program(pdev, q);
    }
}

void wal_tx_ctrl_enable(wal_pdev *pdev, uint32_t enable)
{
    auto *t = pdev != nullptr ? static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx) : nullptr;
    if (t == nullptr)
        return;
    t->ctrl_enable = enable != 0;
    wal_tx_ctrl_limits_update(pdev);
    wal_tx_ctrl_set_param(pdev, t->tx_limit[0]);
}

uint32_t wal_tx_ctrl_unit_test(wal_pdev *pdev, uint32_t ac, uint32_t value)
{
    auto *t = pdev != nullptr ? static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx) : nullptr;
    /* The category indexes the per-category records below: one above 3
     * changes nothing. */
    if (t == nullptr || ac > 3)
        return WAL_TX_E_BADARG;
    const wal_channel *ch = &pdev->cur_chan;
    const uint32_t f = ch->flags;
    if (f & CHAN_F_OVERRIDE) {
        if (value < LIMIT_NONE && value != 0)
            t->ac_override[ac] = (uint16_t)value;
        else
            value = t->ac_override[ac];
    } else if (value >= LIMIT_NONE) {
        value = wal_tx_ctrl_limit_get(t);
    }
    if ((f & CHAN_F_SHORT) && value > 7500u - g_wal_tx_ctrl_guard_us)
        value = 7500u - g_wal_tx_ctrl_guard_us;
    else if ((f & CHAN_F_LONG) && value > long_limit(ch))
        value = long_limit(ch);
    const uint32_t q = wal_tx_hwq_of(pdev, k_ac_pos[ac]);
    if (q >= WAL_TX_HWQS)
        return WAL_TX_E_BADARG;
    uint32_t dur, burst, comp = t->qlim[q].comp;
    if (f & CHAN_F_OVERRIDE) {
        dur = burst = t->ac_override[ac];
        comp = g_wal_tx_ctrl_comp_limit_us[ac];
    } else if (f & CHAN_F_SHORT) {
        dur = burst = 7500u - g_wal_tx_ctrl_guard_us;
    } else if (f & CHAN_F_LONG) {
        dur = burst = long_limit(ch);
    } else if (value == 0) {
        dur = burst = 0;
    } else {
        if (t->tx_limit[1] == LIMIT_NONE)
            t->tx_limit[1] = ctrl_limit(t, ch, true);
        dur = value;
        burst = t->tx_limit[1];
    }
    wal_tx_hwq_lim &l = t->qlim[q];
    l.ppdu_dur = (uint16_t)dur;
    l.burst = (uint16_t)burst;
    l.comp = (uint16_t)comp;
    l.applied_dur = l.ppdu_dur;
    l.applied_burst = l.burst;
    l.applied_comp = l.comp;
    qlim_program(pdev, q);
    const uint32_t uq = wal_tx_hwq_of(pdev, k_ac_pos[ac] + UL_RESP_POS_STEP);
    if (t->omi != nullptr && uq < WAL_TX_HWQS) {
        t->qlim[uq].ppdu_dur = t->qlim[uq].applied_dur = (uint16_t)dur;
        qlim_program(pdev, uq);
    }
    return WAL_TX_OK;
}

uint32_t wal_hwsch_txq_param_set(wal_pdev *pdev, uint32_t index, uint32_t value)
{
    auto *t = pdev != nullptr ? static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx) : nullptr;
    if (t == nullptr || index > 2)
        return WAL_TX_E_BADARG;
    const uint32_t q = wal_tx_hwq_of(pdev, k_hwsch_param_pos[index]);
    if (q >= WAL_TX_HWQS)
        return WAL_TX_E_BADARG;
    wal_tx_hwq_lim &l = t->qlim[q];
    if (value == 0) {
        l.ppdu_dur = l.ppdu_dur_dflt;
        l.comp = l.comp_dflt;
    } else {
        l.ppdu_dur = (uint16_t)(value > LIMIT_NONE ? LIMIT_NONE : value);
    }
    l.applied_dur = l.ppdu_dur;
    l.applied_comp = l.comp;
    qlim_program(pdev, q);
    return WAL_TX_OK;
}

/* ---- timers ----------------------------------------------------------------------------------- */

uint32_t g_wal_tx_ul_trig_interval_us = 1000000;
uint32_t g_wal_tx_dbg_word;
uint32_t g_wal_tx_dev_reset_retry_us = 100000;

namespace {

uint32_t g_mu_edca_expiries[WAL_SOC_MAX_PDEVS][WAL_TX_MU_EDCA_TIMERS];
uint32_t g_ul_trig_checks[WAL_SOC_MAX_PDEVS];

}  // namespace

void wal_tx_ul_trig_cfg_check(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    const auto *pdev = reinterpret_cast<const wal_pdev *>((uintptr_t)arg);
    if (pdev != nullptr && pdev->mac_id < WAL_SOC_MAX_PDEVS)
        g_ul_trig_checks[pdev->mac_id]++;
}

uint32_t wal_tx_timer_count(uint32_t mac_id, uint32_t which)
{
    if (mac_id >= WAL_SOC_MAX_PDEVS)
        return 0;
    return which < WAL_TX_MU_EDCA_TIMERS ? g_mu_edca_expiries[mac_id][which] : g_ul_trig_checks[mac_id];
}

void wal_tx_dev_reset_retry(cmnos_timer *timer, uint32_t arg)
{
    auto *c = reinterpret_cast<wal_tx_pdev_ctx *>((uintptr_t)arg);
    if (c == nullptr || c->pdev == nullptr)
        return;
    if (_wal_dev_reset(c->pdev, c->reset_mode, WAL_TX_RESET_REASON_RETRY) == 0) {
        c->reset_retries = 0;
        return;
    }
    c->reset_retries++;
    cmnos_timer_arm(timer, g_wal_tx_dev_reset_retry_us, 0);
}

/* ---- the transmit context --------------------------------------------------------------------- */

namespace {

constexpr uint32_t ARENA_SOC = 3;
/* Bytes of one hardware queue descriptor, and the extra block. */
constexpr uint32_t HWQ_DESC_BYTES = 64;
constexpr uint32_t HWQ_DESC_EXTRA = 256;
/* Queue-table positions that get power-save handling. */
constexpr uint32_t PS_POS_MASK_ON = 0x1E01Fu, PS_POS_MASK_OFF = 0x1001Fu;
/* Pools of the context's own: element bytes, counts at levels 0, 1, 2. */
struct own_pool_row {
    uint16_t bytes;
    uint16_t count[3];
};
constexpr own_pool_row k_own_pools[WAL_TX_OWN_POOLS] = {
    {64, {0, 32, 96}}, /* queue buffers */
    {32, {0, 16, 48}}, /* software queue records */
    {88, {0, 16, 48}}, /* MSDU-queue descriptors */
};
constexpr uint32_t OWN_POOL_FLAGS = 0x01000400u;
constexpr uint32_t PER_MAC_BYTES = 64;

/* The power-save handling of the queues at the positions of mask. */
void ps_queues_set(wal_pdev *pdev, wal_tx_pdev_ctx *t, uint32_t on)
{
    const uint32_t pos_mask = on ? PS_POS_MASK_ON : PS_POS_MASK_OFF;
    uint32_t q_mask = 0;
    for (uint32_t p = 0; p < WAL_TX_HWQ_POSITIONS; p++)
        if ((pos_mask >> p) & 1u && t->hwq.hwq[p] != WAL_TX_HWQ_NONE)
            q_mask |= 1u << t->hwq.hwq[p];
    whal_xmit_ps_config(pdev->whal, on);
    whal_xmit_queue_ps_set(pdev->whal, q_mask, 1);
    t->ps_queue_mask = q_mask;
}

/* The transmit completion signals of the pdev's completion thread ("WLAN
 * TAC0" bits 1 and 3 to 19) take the pdev as their argument. */
void compl_signals_bind(wal_pdev *pdev)
{
    const uint32_t tac = wal_pdev_peer_thread_id(pdev, 0);
    cmnos_thread_signal_handler_set(tac, WAL_TX_COMPL_SIG, pdev);
    for (uint32_t b = WAL_TX_ISR_SIG_FIRST; b <= WAL_TX_ISR_SIG_LAST; b++)
        cmnos_thread_signal_handler_set(tac, b, pdev);
}

void timers_init(wal_pdev *pdev, wal_tx_pdev_ctx *t)
{
    /* A pdev attached afresh counts its own expiries. */
    if (pdev->mac_id < WAL_SOC_MAX_PDEVS) {
        memset(g_mu_edca_expiries[pdev->mac_id], 0, sizeof(g_mu_edca_expiries[pdev->mac_id]));
        g_ul_trig_checks[pdev->mac_id] = 0;
    }
    for (uint32_t ac = 0; ac < WAL_TX_MU_EDCA_TIMERS; ac++)
        cmnos_timer_setfn(&t->mu_edca_timer[ac], mu_edca_count_down_timer, ac | pdev->mac_id << 8);
    cmnos_timer_setfn(&t->ul_trig_timer, wal_tx_ul_trig_cfg_check, (uint32_t)(uintptr_t)pdev);
    for (uint32_t r = 0; r < WAL_TX_RING_PAUSE_TIMERS; r++)
        cmnos_timer_setfn(&t->ring_pause_timer[r], wal_tx_ring_pause_war, pdev->mac_id << 16 | r);
    cmnos_timer_setfn(&t->dev_reset_timer, wal_tx_dev_reset_retry, (uint32_t)(uintptr_t)t);
    if (pdev->cfg_words[3] & WAL_TX_CFG_UL_TRIG_CHECK)
        cmnos_timer_arm(&t->ul_trig_timer, g_wal_tx_ul_trig_interval_us, 1);
}

wal_tx_pdev_ctx *attach_failed(uint32_t what, uint32_t line)
{
    WLAN_LOG(WAL_TXC_LOG_MODULE, WAL_TXC_LOG_ERR, "tx_send_attach failed 0x%x, line:%d", what, line);
    return nullptr;
}

}  // namespace

void wal_tx_queue_desc_mem_size(wal_tx_pdev_ctx *t, uint32_t with_extra)
{
    if (t == nullptr)
        return;
    const uint32_t n = (uint32_t)__builtin_popcount(t->hwq.mask);
    t->hwq_desc_bytes = n * HWQ_DESC_BYTES + (with_extra ? HWQ_DESC_EXTRA : 0u);
    t->hwq_desc_mem = t->hwq_desc_bytes != 0 ? (uint8_t *)cmnos_allocram(ARENA_SOC, t->hwq_desc_bytes, 0) : nullptr;
}

wal_tx_pdev_ctx *tx_send_attach(wal_pdev *pdev, uint32_t desc_count)
{
    if (pdev == nullptr)
        return attach_failed(0, __LINE__);
    auto *t = static_cast<wal_tx_pdev_ctx *>(cmnos_allocram(ARENA_SOC, sizeof(wal_tx_pdev_ctx), 0));
    t->per_mac = cmnos_allocram(ARENA_SOC, PER_MAC_BYTES, 0);
    t->pdev = pdev;
    memset(t->hwq.hwq, WAL_TX_HWQ_NONE, sizeof(t->hwq.hwq));
    memset(t->hwq.pos_of, WAL_TX_HWQ_NONE, sizeof(t->hwq.pos_of));
    tx_send_hwqs_init(t);
    t->freq = pdev->cur_chan.mhz;
    /* The queue set-up reads the table through the pdev. */
    pdev->tx_ctx = t;
    /* A freshly attached MAC has no queue flush under way. */
    *tx_send_hwq_flush_state_get(pdev) = tx_send_hwq_flush_state{};
    wal_tx_ctrl_qlim_init(t);
    wal_tx_ctrl_limits_update(pdev);
    /* The default DSCP-to-TID table: each DSCP class d >> 3 to TID d >> 3. */
    for (uint32_t tid = 0; tid < 8; tid++)
        wal_tx_de_dscp_tid_map_set(pdev, tid << 3, tid);
    if (pdev->whal != nullptr && whal_xmit_state_get(pdev->mac_id) != nullptr) {
        for (const txq_row &r : k_txq_rows)
            if (wal_hwsch_txq_setup(pdev, r.pos, r.kind) != WAL_TX_OK)
                t->hwq_setup_fail |= 1u << r.pos;
        wal_tx_queue_desc_mem_size(t, 1);
        ps_queues_set(pdev, t, (pdev->flags & WAL_PDEV_F_PS) != 0);
    }
    for (uint32_t i = 0; i < WAL_TX_OWN_POOLS; i++) {
        const own_pool_row &r = k_own_pools[i];
        t->own_pool[i] = pool_mgr_pool_set_create(r.bytes, r.count[0], r.count[1], r.count[2], OWN_POOL_FLAGS);
        if (t->own_pool[i] == nullptr) {
            pdev->tx_ctx = nullptr;
            return attach_failed(i, __LINE__);
        }
    }
    for (uint32_t i = 0; i < WAL_TX_SEMS; i++)
        kora_sem_init(&t->sem[i], i == WAL_TX_SEM_RESUME ? 1u : 0u);
    t->compl_seen = 1;
    kora_mutex_init(&t->abort_lock);
    kora_mutex_init(&t->wmm.lock);
    t->ul_trig_q = WAL_TX_HWQ_NONE;
    t->ready = 1;
    timers_init(pdev, t);
    kora_mutex_init(&t->tx_lock);
    kora_mutex_init(&t->tx_lock2);
    compl_signals_bind(pdev);
    wal_tx_pools_attach(&t->pools, desc_count);
    (void)tx_send_compl_attach(pdev);
    wal_tx_inter_thread_rings_init();
    if (!tx_seq_attach(pdev, t)) {
        pdev->tx_ctx = nullptr;
        return attach_failed(0, __LINE__);
    }
    wal_tx_ring_notify_setup(pdev);
    return t;
}

/* ---- inter-thread rings ------------------------------------------------------------------------ */

namespace {

/* {first ring id, entry bytes, entries}; row 1 makes one ring per queue
 * position. */
struct ring_row {
    uint8_t first;
    uint8_t n;
    uint16_t entry_bytes;
    uint16_t entries;
};
constexpr ring_row k_rings[6] = {
    {0, 1, 32, 256},
    {WAL_TX_SCHED_CMD_RING_FIRST, WAL_TX_HWQ_POSITIONS, 16, 64},
    {18, 1, 64, 128},
    {19, 1, 32, 128},
    {20, 1, 16, 256},
    {21, 1, 8, 64},
};
ring_if *g_tx_rings[WAL_TX_IT_RINGS];

}  // namespace

void wal_tx_inter_thread_rings_init(void)
{
    for (const ring_row &r : k_rings)
        for (uint32_t i = 0; i < r.n; i++) {
            if (g_tx_rings[r.first + i] != nullptr)
                continue;
            ring_if_params p = {};
            p.entry_size = r.entry_bytes;
            p.entries = r.entries;
            p.arena = ARENA_SOC;
            g_tx_rings[r.first + i] = ring_if_init(&p);
        }
}

void wal_tx_inter_thread_rings_forget(void) { memset(g_tx_rings, 0, sizeof(g_tx_rings)); }

ring_if *wal_tx_inter_thread_ring(uint32_t id) { return id < WAL_TX_IT_RINGS ? g_tx_rings[id] : nullptr; }

ring_if *wal_tx_sched_cmd_ring(uint32_t pos)
{
    return pos < WAL_TX_HWQ_POSITIONS ? g_tx_rings[WAL_TX_SCHED_CMD_RING_FIRST + pos] : nullptr;
}

void wal_tx_ring_notify_setup(wal_pdev *pdev)
{
    if (pdev == nullptr)
        return;
    const uint32_t tac = wal_pdev_peer_thread_id(pdev, 0), sched = wal_pdev_peer_thread_id(pdev, 1);
    for (uint32_t id = 0; id < WAL_TX_IT_RINGS; id++) {
        ring_if *r = g_tx_rings[id];
        if (r == nullptr)
            continue;
        const bool cmd_ring =
            id >= WAL_TX_SCHED_CMD_RING_FIRST && id < WAL_TX_SCHED_CMD_RING_FIRST + WAL_TX_HWQ_POSITIONS;
        /* A schedule-command ring never waits for room (a queue has fewer
         * commands in flight than the ring holds): its writer gets no
         * signal, and its reader is the queue position's signal. */
        const uint32_t sig =
            cmd_ring ? WAL_TX_SCHED_CMD_SIG_FIRST + (id - WAL_TX_SCHED_CMD_RING_FIRST) : WAL_TX_COMPL_SIG;
        ring_if_set_ptr_attr(r, RING_IF_PRODUCER, sched, cmd_ring ? RING_IF_NO_SIG : WAL_TX_RING_PROD_SIG);
        ring_if_set_ptr_attr(r, RING_IF_CONSUMER, tac, sig);
        /* A schedule-command ring's signal takes its position's argument
         * {ring, transmit context, position}. */
        tx_seq_pdev *sp = tx_seq_pdev_get(tx_send_ctx_get(pdev));
        void *arg = pdev;
        if (cmd_ring && sp != nullptr)
            arg = &sp->sig_arg[id - WAL_TX_SCHED_CMD_RING_FIRST];
        cmnos_thread_signal_handler_set(tac, sig, arg);
    }
}

/* ---- OMI context and control pools -------------------------------------------------------------- */

uint32_t wal_tx_omi_ctx_attach(wal_pdev *pdev)
{
    auto *t = pdev != nullptr ? static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx) : nullptr;
    if (t == nullptr)
        return WAL_TX_E_NORES;
    auto *o = static_cast<wal_tx_omi_ctx *>(cmnos_allocram(ARENA_SOC, sizeof(wal_tx_omi_ctx), 0));
    o->frames = static_cast<uint8_t *>(cmnos_allocram(0, WAL_TX_OMI_FRAME_BLOCK, 0));
    o->block_units = WAL_TX_OMI_FRAME_BLOCK / 8;
    for (uint32_t i = 0; i < WAL_TX_OMI_SLOTS; i++)
        o->slot[i] = o->frames + i * WAL_TX_OMI_SLOT_BYTES;
    /* Three groups: a base code with the step in bits 12-13. */
    static constexpr struct {
        uint16_t base;
        uint8_t first_step;
    } groups[3] = {{0x448F, 1}, {0x444F, 2}, {0x450F, 3}};
    uint32_t n = 0;
    for (uint32_t g = 0; g < 3; g++)
        for (uint32_t step = groups[g].first_step; step <= 3; step++) {
            o->ctrl[n] = (uint16_t)((groups[g].base & ~0x3000u) | step << 12);
            const auto *b = reinterpret_cast<const uint8_t *>(&o->ctrl[n]);
            o->group_ref[g][step - groups[g].first_step][0] = b;
            o->group_ref[g][step - groups[g].first_step][1] = b + 1;
            o->list_ref[n][0] = b;
            o->list_ref[n][1] = b + 1;
            n++;
        }
    static constexpr uint8_t order[8] = {3, 2, 1, 0, 5, 4, 7, 6};
    memcpy(o->order, order, sizeof(order));
    t->omi = o;
    return WAL_TX_OK;
}

uint8_t g_wal_tx_ctrl_tbl[7];

void wal_tx_ctrl_pools_attach(wal_pdev *pdev)
{
    auto *t = pdev != nullptr ? static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx) : nullptr;
    if (t == nullptr)
        return;
    t->ctrl_pool116 = pool_mgr_pool_set_create(116, 0, 16, 112, OWN_POOL_FLAGS);
    t->ctrl_pool36 = pool_mgr_pool_set_create(36, 0, 400, 400, OWN_POOL_FLAGS);
    /* The pdev's descriptor counts take the first set's elements. */
    t->lim.peer_tids += 16 + 112;
    kora_mutex_init(&t->ctrl_lock);
    memset(g_wal_tx_ctrl_tbl, 0xFF, sizeof(g_wal_tx_ctrl_tbl));
}

/* ---- descriptor pools of the configuration ----------------------------------------------------- */

uint8_t g_wal_tx_pool_kind = 0;

namespace {

/* The largest class size whose class byte does not exceed limit, from
 * class first on (0 when none). */
uint32_t class_size(uint32_t limit, uint32_t first)
{
    uint32_t best = 0;
    for (uint32_t k = first; k < WHAL_XMIT_SIZE_CLASSES; k++)
        if (whal_xmit_size_class_byte(k) <= limit && whal_xmit_size_class_word(k) > best)
            best = whal_xmit_size_class_word(k);
    return best;
}

}  // namespace

void wal_tx_desc_pools_size(wal_tx_pool_cfg *cfg)
{
    if (cfg == nullptr)
        return;
    wal_soc *soc = wal_soc_get();
    const bool reduced = (cfg->flags & WAL_TX_POOL_CFG_REDUCED) != 0;
    const bool shared = soc->cfg_bytes[1] != 0;
    for (uint32_t p = 0; p < WAL_TX_CFG_POOLS; p++) {
        wal_tx_pool_cfg_rec &r = cfg->pool[p];
        if (!((cfg->mask >> p) & 1u) || r.set != nullptr)
            continue;
        if (shared && soc->shared_desc_pool != nullptr) {
            r.set = soc->shared_desc_pool;
            continue;
        }
        uint32_t count = (uint32_t)r.count[0] + r.count[1], reserve = 0;
        if (reduced) {
            if (p == 0) {
                count = count > 2 ? count - 2 : 0;
                reserve = count < 8 ? count : 8;
            } else if (p == 1) {
                r.count[0] = (uint8_t)(r.count[0] * 3 / 4);
                r.count[1] = (uint8_t)(r.count[1] * 3 / 4);
                const uint32_t q = count * 3 / 4;
                count = q > 6 ? q : 6;
            } else {
                count = platform_get_fw_mode() == 1 ? count / 3 : count / 2;
                reserve = count < 8 ? count : 8;
            }
        } else if (p == 0) {
            reserve = count < 6 ? count : 6;
        }
        if (count == 0) {
            cfg->mask &= ~(1u << p);
            continue;
        }
        const uint32_t first = platform_get_fw_mode() == 0 && reduced ? 2u : 0u;
        uint32_t size = class_size(r.limit, first);
        if (p == 1)
            size = class_size(whal_xmit_size_class_byte(7), 0);
        size = (size + 127u) & ~127u;
        if (size == 0)
            size = 128;
        r.size = size;
        if (shared) {
            if (p != 0)
                continue;
            r.set =
                pool_mgr_pool_set_create(128, reserve * size / 128, 0, (count - reserve) * size / 128, OWN_POOL_FLAGS);
            soc->shared_desc_pool = r.set;
            continue;
        }
        const uint32_t flags = g_wal_tx_pool_kind < 128 ? 0x08038008u : 0x00038000u;
        r.set = pool_mgr_pool_set_create(size, reserve, 0, count - reserve, flags);
    }
}

uint32_t wal_tx_soc_queues_attach(wal_soc *soc, uint32_t num_peers, uint32_t res_word)
{
    (void)soc;
    g_tx_soc_queues = nullptr;
    /* A new soc starts without inter-thread rings: its pdevs' transmit
     * attaches make them. */
    wal_tx_inter_thread_rings_forget();
    const uint64_t n = (uint64_t)num_peers * WAL_TX_MSDUQ_PER_PEER;
    if (n >= WAL_TX_MSDUQ_MAX) {
        WLAN_LOG(WAL_TXC_LOG_MODULE,
                 WAL_TXC_LOG_ERR,
                 "wal_tx_soc_queues_attach: %d peers need too many MSDU queues",
                 num_peers);
        return WAL_TX_E_BADARG;
    }
    auto *q = static_cast<wal_tx_soc_queues *>(wal_alloc_soc_mem(sizeof(wal_tx_soc_queues)));
    const uint32_t count = (uint32_t)n;
    /* Soc arena, aligned to the element size. */
    q->msduq128 = pool_or_null(128, count, POOL_MGR_F_ALIGN_TO_SIZE);
    q->msduq4 = pool_or_null(4, count, 0);
    q->msduq20 = pool_or_null(20, count, 0);
    kora_mutex_init(&q->lock);
    q->elem_tbl = static_cast<uint32_t *>(wal_alloc_soc_mem(count * 4 + 4));
    q->tbl_a = static_cast<uint8_t *>(wal_alloc_soc_mem(WAL_TX_SOC_TBL_A_BYTES));
    q->tbl_b = static_cast<uint8_t *>(wal_alloc_soc_mem(WAL_TX_SOC_TBL_B_BYTES));
    memset(q->tbl_a, 0xFF, WAL_TX_SOC_TBL_A_BYTES);
    memset(q->tbl_b, 0xFF, WAL_TX_SOC_TBL_B_BYTES);
    q->count = count;
    q->res_word = res_word;
    g_tx_soc_queues = q;
    return WAL_TX_OK;
}

wal_tx_soc_queues *wal_tx_soc_queues_get(void) { return g_tx_soc_queues; }

void wal_tx_hwq_forget(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->tx_ctx == nullptr)
        return;
    wal_tx_hwq_table &h = static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx)->hwq;
    memset(h.hwq, WAL_TX_HWQ_NONE, sizeof(h.hwq));
    memset(h.pos_of, WAL_TX_HWQ_NONE, sizeof(h.pos_of));
    h.mask = 0;
    tx_send_hwqs_init(static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx));
    whal_xmit_state_reset(pdev->mac_id);
}

/* ---- TID queue and MSDU-queue descriptors ------------------------------------------------- */

#include "wal/wal_tx_control.h"

namespace {

void put_bits(uint32_t *w, uint32_t shift, uint32_t width, uint32_t v)
{
    const uint32_t mask = (width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u) << shift;
    *w = (*w & ~mask) | ((v << shift) & mask);
}

/* The 4-bit TID field: 0-15 themselves, 31 all ones. */
uint32_t tid_field(uint32_t tid_no, bool low_bits_above_15)
{
    if (tid_no == WAL_MLO_MGMT_TID)
        return 0xFu;
    if (tid_no <= 15)
        return tid_no;
    return low_bits_above_15 ? tid_no & 0xFu : 0u;
}

}  // namespace

uint32_t wal_tx_tid_queue_desc_write(uint32_t *w, const wal_tx_tidq_args *a)
{
    if (w == nullptr || a == nullptr || a->tid_no > WAL_MLO_MGMT_TID)
        return WAL_TX_E_BADARG;
    /* The TQM would fetch its queue from bus address 0. */
    if (a->buf_paddr == 0)
        return WAL_TX_E_NORES;
    put_bits(&w[3], 16, 12, a->limit_flag ? a->queue_limit - 1u : 0xFFFu);
    w[7] = (uint32_t)a->buf_paddr;
    put_bits(&w[8], 0, 8, (uint32_t)(a->buf_paddr >> 32));
    put_bits(&w[8], 8, 8, a->base_offset && !a->own_buf ? 2u : 1u);
    put_bits(&w[3], 13, 3, 0);
    put_bits(&w[8], 16, 9, a->queue_id);
    put_bits(&w[8], 25, 3, 0);
    put_bits(&w[8], 28, 2, 3);
    put_bits(&w[8], 30, 1, 0);
    if (a->desc_opt)
        w[3] |= 1u << 15;
    put_bits(&w[6], 16, 16, a->peer_id);
    put_bits(&w[6], 3, 4, tid_field(a->tid_no, false));
    if (a->ml) {
        put_bits(&w[16], 20, 6, 0x36);
        put_bits(&w[16], 17, 3, 7);
        if (a->ml_level_ok) {
            static constexpr uint32_t shifts[3] = {20, 23, 17};
            const uint32_t n = a->ml_links_n < 3 ? a->ml_links_n : 3;
            for (uint32_t i = 0; i < n; i++)
                put_bits(&w[16], shifts[i], 3, a->ml_link_ids[i]);
        }
        w[1] |= 1u;
    }
    w[3] |= 1u << 12;
    return WAL_TX_OK;
}

uint32_t wal_tx_msduq_desc_write(uint32_t *d, const wal_tx_msduq_args *a)
{
    if (d == nullptr || a == nullptr)
        return 0;
    const uint32_t m = a->has_peer && a->large_count ? 10238u : 4093u;
    d[0] = 0x42;
    memset(d + 1, 0, (WAL_TX_MSDUQ_DESC_WORDS - 1) * 4);
    if (!a->has_peer) {
        d[4] = 0xFFFF;
    } else {
        if (a->ml) {
            d[1] |= 1u << 31;
            const uint32_t v = a->partner_mask & 0xFu;
            d[14] |= (v & 3u) << 2 | ((v >> 2) & 1u) << 14 | ((v >> 3) & 1u) << 15;
        }
        d[4] = a->peer_id;
    }
    put_bits(&d[1], 0, 20, a->qnum);
    d[15] = m | m << 16;
    put_bits(&d[14], 16, 16, m);
    d[14] &= ~(1u << 4 | 1u << 6 | 1u << 8);
    d[1] |= 7u << 20;
    put_bits(&d[1], 27, 4, tid_field(a->tid_no, true));
    if (a->extended) {
        d[2] |= 0x550000u;
        put_bits(&d[4], 16, 16, 0xAA);
        if (a->ext_queue_byte)
            d[1] |= 0x1Fu << 20;
        if (!(a->has_qcache && a->opt_bit3))
            d[14] |= 1u;
    }
    return a->qnum;
}

/* ---- the TID's queue ---------------------------------------------------------------------- */

#include "platform/debug/wlan_dbg_trace.h"
#include "platform/mem/platform_allocram.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_tqm.h"

uint8_t g_wal_tx_tid_opt;
uint32_t g_wal_tx_agg_override;
uint64_t g_wal_tx_tid_field_mask = 0x1Full << 44;
uint64_t g_wal_tx_ml_link_mask = 0xFFFFFFFEFFFFFFFEull;
uint16_t g_wal_tx_ml_level_limit[4] = {3, 3, 3, 3};
uint8_t g_wal_tx_ml_kind_byte[4];
uint8_t g_wal_tx_ext_queue_byte;
wal_ml_peer_id_hook_fn g_wal_ml_peer_id_hook;

namespace {

constexpr uint32_t TID_PROBE = 18;
constexpr uint32_t TRACE_MODULE_RXC = 0x19, TRACE_MSDUQ = 7;
constexpr uint32_t QPEER_F_DESC_OPT = 1u << 14;
constexpr uint32_t QPEER_OPT_NO_EXT = 1u << 3;

wal_peer *peer_of(const wal_tid *tid) { return tid->owner != nullptr ? tid->owner->peer : nullptr; }

wal_tx_pdev_ctx *tx_ctx(const wal_pdev *pdev)
{
    return pdev != nullptr ? static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx) : nullptr;
}

/* The peer id the descriptors carry: sw_peer_id, or a multi-link peer's
 * ml_peer_id as the multi-link layer maps it. */
uint32_t desc_peer_id(const wal_peer *peer, const qcache_peer *q)
{
    if (q != nullptr && (q->qpeer_flags & QPEER_F_ML_LINK) && q->ml_peer != nullptr) {
        uint32_t id = wal_ml_peer_id_of(q->ml_peer);
        if (g_wal_ml_peer_id_hook != nullptr)
            g_wal_ml_peer_id_hook(&id, 1);
        return id & 0xFFFFu;
    }
    return peer->sw_peer_id;
}

bool shared_base(const wal_peer *peer, const wal_tidq *tq)
{
    return (peer->tx_caps & WAL_PEER_TXC_SHARED_BASE) && !(tq->q_flags & WAL_TIDQ_F_OWN_BUF);
}

/* The TID's own queue buffer, taken from the context's pool when missing. */
uint64_t *own_qbuf(wal_tx_pdev_ctx *c, wal_tidq *tq)
{
    if (tq->qbuf == nullptr)
        tq->qbuf = static_cast<uint64_t *>(pool_mgr_alloc_by_prio(c->own_pool[WAL_TX_POOL_QBUF], 1));
    return tq->qbuf;
}

/* The level condition of a multi-link peer: its level within its kind's. */
bool ml_level_ok(const wal_ml_peer *ml)
{
    const uint32_t level = ml->id_word & 3u, kind = (ml->id_word >> 17) & 3u;
    return level <= g_wal_tx_ml_level_limit[kind];
}

}  // namespace

uint32_t wal_tx_tid_queue_desc_fill(wal_pdev *pdev, wal_tid *tid)
{
    if (tid == nullptr || tid->tx == nullptr || tid->tx->tidq == nullptr)
        return WAL_TX_E_BADARG;
    if (!(tid->flag_byte7 & 1u))
        return WAL_TX_OK;
    wal_tidq *tq = tid->tx->tidq;
    auto *qd = static_cast<wal_tqm_queue_desc *>(tq->tqm_desc);
    wal_tx_pdev_ctx *c = tx_ctx(pdev);
    wal_peer *peer = peer_of(tid);
    if (qd == nullptr || peer == nullptr || c == nullptr)
        return WAL_TX_OK;
    const void *buf = shared_base(peer, tq) ? static_cast<const void *>(peer->base_value) : own_qbuf(c, tq);
    uint64_t pa = 0;
    if (buf == nullptr || !platform_virt_to_phys_ok((uint32_t)(uintptr_t)buf, &pa)) {
        WLAN_LOG(WAL_TXC_LOG_MODULE,
                 WAL_TXC_LOG_ERR,
                 "wal_tx_tid_queue_desc_fill: no queue buffer, sw_peer_id:%d tid:%d",
                 peer->sw_peer_id,
                 WAL_TID_NO(tid));
        return WAL_TX_E_NORES;
    }
    const qcache_peer *q = wal_get_qcache_peer(peer->sw_peer_id);
    wal_tx_tidq_args a = {};
    a.tid_no = WAL_TID_NO(tid);
    a.queue_id = tq->queue_id & 0x1FFu;
    a.queue_limit = tq->queue_limit;
    a.limit_flag = (tq->q_flags & WAL_TIDQ_F_LIMIT) != 0;
    a.own_buf = (tq->q_flags & WAL_TIDQ_F_OWN_BUF) != 0;
    a.base_offset = (peer->tx_caps & WAL_PEER_TXC_BASE_OFFSET) != 0;
    a.desc_opt = (q->qpeer_flags & QPEER_F_DESC_OPT) != 0;
    a.peer_id = (uint16_t)desc_peer_id(peer, q);
    a.buf_paddr = pa;
    const wal_ml_peer *ml = (q->qpeer_flags & QPEER_F_ML_LINK) ? q->ml_peer : nullptr;
    if (ml != nullptr) {
        a.ml = 1;
        a.ml_level_ok = ml_level_ok(ml);
        for (const wal_ml_link &l : ml->links)
            if ((l.link_word & WAL_ML_LINK_VALID) && a.ml_links_n < 3)
                a.ml_link_ids[a.ml_links_n++] = (uint8_t)((l.link_word >> WAL_ML_LINK_HW_SHIFT) & 7u);
    }
    return wal_tx_tid_queue_desc_write(qd->w, &a);
}

volatile uint16_t *wal_tid_tidq_flags(wal_tid *tid)
{
    return tid != nullptr && tid->tx != nullptr ? &tid->tx->tidq_flags : nullptr;
}

void wal_tx_tid_seqno_restore(wal_pdev *pdev, wal_tid *tid)
{
    (void)pdev;
    if (tid != nullptr)
        __atomic_and_fetch(&tid->flags, ~WAL_TID_F_SEQ_RESTORE, __ATOMIC_SEQ_CST);
}

void wal_tx_de_tid_release(wal_tid *tid, wal_pdev *pdev)
{
    (void)pdev;
    if (tid != nullptr)
        tid->tid_flags = (uint16_t)(tid->tid_flags & ~WAL_TID_SWF_DE_HELD);
}

uint32_t wal_tx_tid_queue_init(wal_tid *tid)
{
    if (tid == nullptr || tid->tx == nullptr || tid->tx->tidq == nullptr)
        return WAL_TX_E_BADARG;
    wal_tidq *tq = tid->tx->tidq;
    wal_peer *peer = peer_of(tid);
    wal_pdev *pdev = peer != nullptr ? peer->pdev : nullptr;
    wal_tx_pdev_ctx *c = tx_ctx(pdev);
    const uint32_t tidno = WAL_TID_NO(tid);
    if (tid->flag_byte7 & 1u) {
        const uint32_t st = wal_tx_tid_queue_desc_fill(pdev, tid);
        if (st != WAL_TX_OK)
            return st;
    } else {
        if (tq->swq == nullptr && c != nullptr)
            tq->swq = static_cast<uint32_t *>(pool_mgr_alloc_by_prio(c->own_pool[WAL_TX_POOL_SWQ], 1));
        if (uint32_t *r = tq->swq) {
            /* Two words all ones, two cleared, two empty list heads. */
            memset(r, 0, 32);
            r[0] = r[1] = 0xFFFFFFFFu;
            r[5] = (uint32_t)(uintptr_t)&r[4];
            r[7] = (uint32_t)(uintptr_t)&r[6];
        }
    }
    tq->queue_limit = 0;
    __atomic_fetch_or(&tid->flags, WAL_TID_F_QUEUE_INIT, __ATOMIC_SEQ_CST);
    /* Linked to its transmit queue: the scheduler may keep several
     * commands pending for the TID. */
    wal_tid_word_or(tid, &tid->sched_state2, WAL_TID_SS2_LINKED);
    const uint16_t w = (g_wal_tx_tid_opt & 0x20u) && tidno == TID_PROBE ? 3 : 2;
    tq->win2 = w;
    tq->win_size = w;
    tq->rec_byte = 0;
    tq->flag_half |= 0xF800u;
    if (peer == nullptr)
        return WAL_TX_OK;
    if (!shared_base(peer, tq) && c != nullptr) {
        uint64_t *b = own_qbuf(c, tq);
        if (b == nullptr)
            return WAL_TX_E_NORES;
        b[0] = tidno == 0 ? 1u : ((uint64_t)tidno << 44) & g_wal_tx_tid_field_mask;
        (void)wal_get_qcache_peer(peer->sw_peer_id);
        if ((peer->tx_caps & WAL_PEER_TXC_BASE_OFFSET) && peer->base_value != nullptr) {
            if (tidno == 0)
                b[0] = 0;
            b[0] += peer->base_value[0];
            b[1] = peer->base_value[1];
        }
    }
    peer->ps_half = 0;
    if (g_wal_tx_agg_override != 0) {
        peer->ps_byte = 3;
        if (!(tq->q_flags & WAL_TIDQ_F_PRESET)) {
            tq->queue_limit = 2000;
            tq->win2 = 64;
            tq->win_size = 64;
            __atomic_fetch_or(&tid->flags, WAL_TID_F_BIT2, __ATOMIC_SEQ_CST);
        }
    }
    if (!(tq->q_flags & WAL_TIDQ_F_PRESET) && peer->ps_default == 0)
        peer->ps_default = 3200;
    return WAL_TX_OK;
}

void wal_tx_tid_queue_release(wal_tid *tid)
{
    wal_tidq *tq = tid != nullptr && tid->tx != nullptr ? tid->tx->tidq : nullptr;
    if (tq == nullptr)
        return;
    const wal_peer *peer = peer_of(tid);
    wal_tx_pdev_ctx *c = tx_ctx(peer != nullptr ? peer->pdev : nullptr);
    if (c != nullptr && tq->qbuf != nullptr)
        pool_mgr_free(c->own_pool[WAL_TX_POOL_QBUF], tq->qbuf);
    if (c != nullptr && tq->swq != nullptr)
        pool_mgr_free(c->own_pool[WAL_TX_POOL_SWQ], tq->swq);
    tq->qbuf = nullptr;
    tq->swq = nullptr;
}

uint32_t wal_tx_msduq_desc_build(wal_pdev *pdev, uint32_t *d, uint32_t tid_no, wal_peer *peer, uint32_t qnum)
{
    wal_tx_msduq_args a = {};
    a.tid_no = tid_no;
    a.qnum = qnum;
    msduq_info *info = wal_tqm_msduq_info_get(qnum);
    if (info != nullptr) {
        a.extended = ((info->w2 >> 19) & 0xFu) != 0;
        info->w2 |= 1u << 28;
    }
    a.ext_queue_byte = g_wal_tx_ext_queue_byte;
    if (peer != nullptr) {
        a.has_peer = 1;
        a.large_count = (peer->tx_caps & WAL_PEER_TXC_LARGE_COUNT) != 0;
        const qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
        a.has_qcache = q != nullptr;
        a.opt_bit3 = q != nullptr && (q->opt & QPEER_OPT_NO_EXT) != 0;
        a.peer_id = (uint16_t)(q != nullptr ? desc_peer_id(peer, q) : peer->sw_peer_id);
        if (q != nullptr && (q->qpeer_flags & QPEER_F_ML_LINK) && q->ml_peer != nullptr) {
            const wal_ml_peer *ml = q->ml_peer;
            const uint32_t kind = (ml->id_word >> 17) & 3u;
            const uint32_t v = g_wal_tx_ml_kind_byte[kind] > 1 ? 0xEu : (uint32_t)(g_wal_tx_ml_link_mask >> 32) << kind;
            a.ml = 1;
            a.partner_mask = (uint8_t)(v & (ml->chip_bitmap >> 4) & 0xFu);
        }
    }
    const uint32_t r = wal_tx_msduq_desc_write(d, &a);
    if (pdev != nullptr && d != nullptr) {
        const uint32_t thread = cmnos_thread_get_current_id() & 0x1Fu;
        const uint32_t rec[3] = {((d[1] >> 27) & 0xFu) | (info != nullptr ? info->w2 & 0x3FFFu : 0xFFFFu) << 16,
                                 (uint32_t)a.peer_id | (d[1] & 0xFFFFu) << 16,
                                 (uint32_t)(uintptr_t)d};
        wlan_dbg_trace_record(TRACE_MODULE_RXC | thread << 8 | TRACE_MSDUQ << 16 | (pdev->mac_id & 3u) << 28,
                              TRACE_MSDUQ,
                              1,
                              rec,
                              sizeof(rec));
    }
    return r;
}

/* ---- response-time estimate --------------------------------------------------------------- */

uint32_t g_wal_tx_resp_bw_code = 0;
uint64_t g_wal_tx_resp_band_mask = 0x7F1FC751ull;

namespace {

/* Duration 8 of each row of the duration table, rows for bandwidth codes
 * 3, 2, 1, 0 in that order. */
struct resp_row {
    uint8_t code;
    uint8_t dur8;
};
constexpr resp_row k_resp_rows[4] = {{3, 40}, {2, 25}, {1, 18}, {0, 15}};

/* The block-ack time of a window size (the first row's durations 10-14). */
uint32_t ba_time(uint32_t win)
{
    if (win <= 64)
        return 15;
    if (win <= 128)
        return 25;
    if (win <= 256)
        return 44;
    if (win <= 512)
        return 88;
    if (win <= 1024)
        return 175;
    return 0;
}

}  // namespace

uint16_t wal_tx_resp_duration_get(const wal_tx_resp_seq *s, uint32_t phy_mode, uint32_t per_user)
{
    if (s == nullptr || s->resp_kind == 0)
        A_ASSERT(0);
    const uint32_t b = phy_mode < 64 && ((g_wal_tx_resp_band_mask >> phy_mode) & 1u) ? 16u : 10u;
    const uint32_t w = s->opt_word;
    const uint32_t n = s->n_users;
    if (per_user == 0) {
        if (w & (1u << 9)) {
            const bool all = (w & (1u << 31)) != 0;
            uint32_t d = b;
            for (const resp_row &r : k_resp_rows)
                if (r.code == g_wal_tx_resp_bw_code)
                    d += (r.dur8 + b) * (all ? n : (n > 0 ? n - 1 : 0));
            const uint32_t ne = s->n_entries < WAL_TX_RESP_MAX ? s->n_entries : WAL_TX_RESP_MAX;
            for (uint32_t i = 0; i < ne; i++)
                if (all || s->entries[i].resp)
                    d += b + 44 + ba_time(s->entries[i].win_size);
            return (uint16_t)d;
        }
        if (w & (1u << 10))
            return (uint16_t)(40 * n + 56 + (s->pos_mode == 3 ? 24 * n + 2 * b + 44 : b));
        return (uint16_t)b;
    }
    const uint32_t m = s->user_count_byte & 0xFu;
    uint32_t sum = 0, max = 0;
    for (uint32_t i = 0; i < m && i < WAL_TX_RESP_MAX; i++) {
        const wal_tx_resp_user &u = s->users[i];
        if (!u.valid || !(u.flags & 1u))
            continue;
        const uint32_t t = (u.resp_time_us != 0 ? u.resp_time_us : 500u) + b;
        sum += t;
        if (t > max)
            max = t;
    }
    return (uint16_t)((s->resp_kind == 1 ? sum : max) + b);
}

/* ---- transmit abort and resume ------------------------------------------------------------ */

#include "core/timer/timer_client.h"
#include "platform/cmnos/cmnos_delay.h"
#include "wal/wal_tx_compl_internal.h"
#include "wal/wal_tx_isr.h"
#include "wal/wal_vdev.h"
#include "whal/whal_hwsch.h"
#include "whal/whal_intr.h"
#include "whal/whal_tsf.h"
#include "whal/whal_wbm.h"

/* The global transmit configuration byte (bit 1: the completion side
 * answers the abort by thread message 28 and the abort hold follows the
 * requesting module). */
uint8_t g_wal_tx_cfg_byte;

namespace {

/* Time-outs (µs) of the hardware abort, by transmit mode state. */
constexpr uint32_t ABORT_TIMEOUT_SHORT_US = 200, ABORT_TIMEOUT_US = 3000;
constexpr uint32_t ABORT_REASON = 10, ABORT_REASON_MODE3 = 33;
constexpr uint32_t ABORT_SLEEP_US = 250, STEP_POLL_US = 10;
/* The MAC's transmit interrupt group and the transmit enable flags. */
constexpr uint32_t TX_INTR_GROUP = 2;
constexpr uint32_t TX_F_RESUME_MODULE = 1u << 9;
constexpr uint32_t TX_F_STEP = TX_CTX_F_ISR_DEFERRED;
/* Modules whose resume sets flags bit 9. */
constexpr uint32_t RESUME_MODULE_SET = 1u << 4 | 1u << 11 | 1u << 13 | 1u << 14 | 1u << 15 | 1u << 17 | 1u << 22;
constexpr uint32_t HOLD_FREE_MODULES[2] = {5, 20};
constexpr uint32_t QUEUE_REINIT = 8, QUEUE_REINIT_SUB1 = 9;

wal_tx_pdev_ctx *txc(const wal_pdev *pdev)
{
    return pdev != nullptr ? static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx) : nullptr;
}

uint32_t abort_timeout_us(const wal_tx_pdev_ctx *t)
{
    return t->tx_mode_state == 1 ? ABORT_TIMEOUT_SHORT_US : ABORT_TIMEOUT_US;
}

/* A semaphore wait bounded by the hardware abort's time-out: true when it
 * was posted. */
bool sem_wait_bounded(kora_sem_t *s, uint32_t timeout_us)
{
    return kora_sem_down_timeout(s, kora_us_to_ticks(timeout_us)) == KORA_EOK;
}

void tx_enable_flags(wal_pdev *pdev, bool on)
{
    if (pdev->whal == nullptr)
        return;
    if (on)
        whal_intr_enable(pdev->whal, TX_INTR_GROUP);
    else
        whal_intr_disable(pdev->whal, TX_INTR_GROUP);
}

/* The transmit interrupt has its thread, which serves its requests. */
bool isr_thread_serves(const tx_send_isr_ctx *x) { return x != nullptr && x->intr_line != 0 && x->registered; }

/* Resume step 3: with the debug word's completion-ring threshold set and
 * fewer free entries than it in the completion (ISR status) ring, the
 * completion thread runs the completion processor once (message 29, drain
 * flag set) and the resume waits, bounded, for the end of that run. */
void resume_drain(wal_pdev *pdev, wal_tx_pdev_ctx *t, tx_send_compl_ctx *c, uint32_t limit)
{
    const uint32_t thresh = (g_wal_tx_dbg_word >> WAL_TX_DBG_COMPL_THRESH_SHIFT) & WAL_TX_DBG_COMPL_THRESH_MASK;
    if (thresh == 0 || c->isr_ring == nullptr || ring_if_num_free(c->isr_ring) >= thresh)
        return;
    tx_ctx_flags_set(c, TX_CTX_F_DRAIN);
    t->resume_drains++;
    /* On the completion thread itself the message runs in place. */
    cmnos_thread_blk *ct = cmnos_thread_get_by_id(c->compl_thread);
    if (ct == nullptr ||
        cmnos_thread_msg_send(
            ct, TX_SEND_TAC_COMPL_MSG_ID, 0, (uint64_t)TX_SEND_MSG29_DSR << 60, (uint32_t)(uintptr_t)pdev, 0) == 0 ||
        !sem_wait_bounded(&t->sem[WAL_TX_SEM_DRAIN], limit))
        WLAN_LOG(WAL_TXC_LOG_MODULE, WAL_TXC_LOG_ERR, "wal_tx_abort_resume: completion ring not drained");
    tx_ctx_flags_clear(c, TX_CTX_F_DRAIN);
}

void abort_failed(wal_pdev *pdev, wal_tx_pdev_ctx *t, uint32_t what)
{
    t->abort_failed |= 1u << 1;
    WLAN_LOG(WAL_TXC_LOG_MODULE, WAL_TXC_LOG_ERR, "TX_ABORT FAILED 0x%x", what);
    (void)pdev;
}

}  // namespace

uint32_t wal_tx_abort_run(wal_pdev *pdev, uint32_t module)
{
    wal_tx_pdev_ctx *t = txc(pdev);
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    if (t == nullptr || c == nullptr)
        return 1;
    const uint32_t limit = abort_timeout_us(t);
    if (pdev->mac_id == 0)
        t->abort_start_ms = (uint32_t)cmnos_time_ms();
    __atomic_fetch_add(&t->abort_count, 1u, __ATOMIC_SEQ_CST);
    t->abort_failed = 0;
    /* No completion since the last resume: wait for one. */
    bool ok = true;
    /* The first wait that timed out: 1 the completion, 2 the transmit
     * step, 3 the completion side's acknowledgement, 4 the hardware. */
    uint32_t failed_step = 0;
    for (uint32_t waited = 0; __atomic_load_n(&t->compl_seen, __ATOMIC_SEQ_CST) == 0;) {
        if (waited >= limit) {
            ok = false;
            failed_step = 1;
            break;
        }
        timer_client_sleep(ABORT_SLEEP_US, T_USEC, false);
        waited += ABORT_SLEEP_US;
    }
    /* The abort hold. */
    if (!(g_wal_tx_cfg_byte & 2u)) {
        t->abort_hold = 1;
    } else if (module == HOLD_FREE_MODULES[0] || module == HOLD_FREE_MODULES[1]) {
        if (!(tx_ctx_flags(c) & TX_CTX_F_ABORT) && !(t->flags2 & WAL_TX_F2_RESUMED))
            t->abort_hold = 0;
    } else {
        t->abort_hold = 1;
    }
    kora_mutex_lock(&t->abort_lock);
    for (uint32_t waited = 0; tx_ctx_flags(c) & TX_F_STEP; waited += STEP_POLL_US) {
        if (waited >= limit) {
            ok = false;
            failed_step = 2;
            break;
        }
        cmnos_delay_us(STEP_POLL_US);
    }
    tx_ctx_flags_set(c, TX_CTX_F_ABORT);
    kora_mutex_unlock(&t->abort_lock);
    __atomic_fetch_or(&t->flags2, WAL_TX_F2_ABORT_ISSUED, __ATOMIC_SEQ_CST);
    tx_enable_flags(pdev, false);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    /* The completion side acknowledges through the transmit interrupt's
     * thread, or by thread message 28 to the completion thread with bit 1
     * of the configuration byte; a pdev whose transmit interrupt has no
     * thread (none registered yet) and without that bit has no completion
     * side running, and nothing to wait for. */
    tx_send_isr_ctx *x = tx_send_isr_ctx_get(pdev);
    bool ack_due = false;
    /* The waiter is released by the second of two reports: the firmware
     * side (step 6 of message 28, or this thread when no step runs) and
     * the hardware side (the transmit interrupt's thread, or this thread
     * when no interrupt thread serves the pdev). */
    __atomic_store_n(&tx_send_abort_state_get(pdev)->done_cnt, 0u, __ATOMIC_SEQ_CST);
    if (g_wal_tx_cfg_byte & 2u) {
        cmnos_thread_blk *tac = cmnos_thread_get_by_id(wal_pdev_peer_thread_id(pdev, 0));
        if (tac != nullptr)
            (void)cmnos_thread_msg_send(tac,
                                        TX_SEND_ABORT_MSG_ID,
                                        0,
                                        (uint64_t)TX_SEND_ABORT_STEP_ABORT << TX_SEND_ABORT_STEP_SHIFT,
                                        (uint32_t)(uintptr_t)pdev,
                                        0);
        if (isr_thread_serves(x))
            tx_send_isr_request(pdev, TX_ISR_REQ_ABORT_DONE);
        else
            tx_send_abort_done(pdev);
        ack_due = true;
    } else if (isr_thread_serves(x)) {
        /* The firmware side's step marks every queued sequence aborted,
         * so that the resume's flush hands them back to the scheduler
         * when the reset hardware never reports them; it runs on the
         * sequences' thread ("WLAN TAC0"), in place when that is this
         * thread. */
        tx_send_isr_request(pdev, TX_ISR_REQ_ABORT_DONE);
        const uint32_t tac_id = wal_pdev_peer_thread_id(pdev, 0);
        cmnos_thread_blk *tac = cmnos_thread_get_by_id(tac_id);
        if (tac == nullptr || cmnos_thread_get_current_id() == tac_id ||
            cmnos_thread_msg_send(tac,
                                  TX_SEND_ABORT_MSG_ID,
                                  0,
                                  (uint64_t)TX_SEND_ABORT_STEP_ABORT << TX_SEND_ABORT_STEP_SHIFT,
                                  (uint32_t)(uintptr_t)pdev,
                                  0) == 0)
            tx_send_abort_step(pdev);
        ack_due = true;
    }
    t->ready &= (uint8_t)~1u;
    if (ack_due && !sem_wait_bounded(&t->sem[WAL_TX_SEM_ABORT], limit)) {
        ok = false;
        failed_step = failed_step != 0 ? failed_step : 3u;
    }
    /* The hardware abort. */
    if (pdev->whal != nullptr) {
        const uint32_t reason = t->tx_mode_state == 3 ? ABORT_REASON_MODE3 : ABORT_REASON;
        if (whal_xmit_hw_abort(pdev->whal, reason, pdev->mac_active == 0, limit) != 0) {
            ok = false;
            failed_step = failed_step != 0 ? failed_step : 4u;
        }
    }
    t->tx_mode_state = 0;
    if (!ok)
        abort_failed(pdev, t, failed_step);
    if (pdev->mac_id == 0)
        t->abort_end_ms = (uint32_t)cmnos_time_ms();
    return ok ? 1u : 0u;
}

uint32_t wal_tx_abort_resume_run(wal_pdev *pdev, uint32_t no_wait, uint32_t module)
{
    wal_tx_pdev_ctx *t = txc(pdev);
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    if (t == nullptr || c == nullptr)
        return 1;
    const uint32_t limit = abort_timeout_us(t);
    if (pdev->mac_id == 0)
        t->resume_ms = (uint32_t)cmnos_time_ms();
    /* Without a thread on the transmit interrupt no completion notification
     * can come: the resume takes the semaphore only when it is there. */
    tx_send_isr_ctx *x = tx_send_isr_ctx_get(pdev);
    const bool serves = isr_thread_serves(x);
    if (!serves)
        (void)kora_sem_try_down(&t->sem[WAL_TX_SEM_RESUME]);
    else if (!sem_wait_bounded(&t->sem[WAL_TX_SEM_RESUME], limit))
        WLAN_LOG(
            WAL_TXC_LOG_MODULE, WAL_TXC_LOG_ERR, "wal_tx_abort_resume: no completion notification, module %d", module);
    __atomic_store_n(&t->compl_seen, 0u, __ATOMIC_SEQ_CST);
    resume_drain(pdev, t, c, limit);
    if (module <= 22 && ((RESUME_MODULE_SET >> module) & 1u))
        tx_ctx_flags_set(c, TX_F_RESUME_MODULE);
    else
        tx_ctx_flags_clear(c, TX_F_RESUME_MODULE);
    if (pdev->whal != nullptr) {
        uint32_t done = 0;
        for (uint32_t i = WAL_TX_HWQ_POSITIONS; i-- > 0;) {
            const uint32_t q = t->hwq.hwq[i];
            if (q == WAL_TX_HWQ_NONE || (done >> q) & 1u)
                continue;
            done |= 1u << q;
            whal_hwsch_send_cmd(pdev->whal, q, t->hwqs[q].flush_byte ? QUEUE_REINIT_SUB1 : QUEUE_REINIT);
            tx_send_trace_hwq(pdev, &t->hwqs[q]);
        }
    }
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    /* The interrupt side's resume flush hands every sequence the abort
     * marked to "WLAN TAC0" (completion status 5), so that their schedule
     * commands come back to the scheduler also when the reset hardware
     * never reports them.  Bit 4 marks the abort in progress until the
     * flush's end marker is consumed, which completes the one outstanding
     * flush; without the interrupt's thread nothing runs a flush. */
    if (serves) {
        __atomic_add_fetch(&t->outstanding, 1u, __ATOMIC_SEQ_CST);
        tx_ctx_flags_set(c, TX_CTX_F_PAUSE_OFF);
    }
    /* The resume ends a recovery: the hold the status processor set at an
     * error (bit 7) goes with the abort.  Left set, every schedule command
     * would be refused for good and its TID posted again at once. */
    tx_ctx_flags_clear(c, TX_CTX_F_ABORT | TX_CTX_F_HOLD);
    __atomic_fetch_or(&t->flags2, WAL_TX_F2_RESUMED, __ATOMIC_SEQ_CST);
    __atomic_fetch_and(&t->flags2, ~WAL_TX_F2_ABORT_ISSUED, __ATOMIC_SEQ_CST);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    tx_enable_flags(pdev, true);
    t->ready |= 1u;
    /* Nor can a completion come to end the wait of the next abort or of
     * this resume: the resume stands for it. */
    if (!serves) {
        __atomic_store_n(&t->compl_seen, 1u, __ATOMIC_SEQ_CST);
        return 1;
    }
    if (no_wait) {
        tx_send_isr_request(pdev, TX_ISR_REQ_RESUME);
        return 1;
    }
    tx_ctx_flags_set(c, TX_CTX_F_STAMP_AT_END);
    tx_send_isr_request(pdev, TX_ISR_REQ_RESUME);
    (void)sem_wait_bounded(&t->sem[WAL_TX_SEM_DRAIN], limit);
    tx_ctx_flags_clear(c, TX_CTX_F_STAMP_AT_END);
    return 1;
}

/* ---- WMM parameters, MU-EDCA and the uplink-response vdev ----------------------------------- */

namespace {

constexpr uint32_t MU_EDCA_VDEVS = 128;
wal_vdev_mu_edca g_mu_edca[MU_EDCA_VDEVS];

/* The vdev MU-EDCA block's update-pending bit of each access category. */
constexpr uint8_t k_ac_pending[WAL_TX_ACS] = {0x08, 0x10, 0x04, 0x02};

}  // namespace

/* ---- the scheduler's resume on the completion thread ------------------------------------- */

void wal_tx_ctrl_msg_run(void *arg)
{
    auto *pdev = static_cast<wal_pdev *>(arg);
    wal_tx_pdev_ctx *t = txc(pdev);
    if (t == nullptr)
        return;
    (void)sched_algo_pdev_resume(pdev);
    kora_sem_up(&t->sem[WAL_TX_SEM_REQ]);
}

uint32_t wal_tx_ctrl_msg_send(wal_pdev *pdev)
{
    wal_tx_pdev_ctx *t = txc(pdev);
    if (t == nullptr)
        return WAL_TX_E_BADARG;
    const uint32_t tac = wal_pdev_peer_thread_id(pdev, 0);
    /* The completion thread itself runs the function in place: it would
     * otherwise wait for its own message. */
    if (cmnos_thread_get_current_id() == tac) {
        (void)sched_algo_pdev_resume(pdev);
        return WAL_TX_OK;
    }
    cmnos_thread_blk *thr = cmnos_thread_get_by_id(tac);
    auto *m = thr != nullptr
                  ? static_cast<uint8_t *>(cmnos_thread_msg_reserve(thr, SCHED_REQ_REPLY_MSG_ID, SCHED_REQ_REPLY_BYTES))
                  : nullptr;
    if (m == nullptr) {
        cmnos_error_trace_record();
        return WAL_TX_E_NORES;
    }
    const uint32_t w[2] = {(uint32_t)(uintptr_t)&wal_tx_ctrl_msg_run, (uint32_t)(uintptr_t)pdev};
    for (uint32_t i = 0; i < 8; i++)
        m[i] = (uint8_t)(w[i / 4] >> (8 * (i % 4)));
    cmnos_thread_msg_post(thr);
    /* Bounded as the hardware abort is: a completion thread that never
     * runs the message leaves the caller with an error, not a hang. */
    if (!sem_wait_bounded(&t->sem[WAL_TX_SEM_REQ], abort_timeout_us(t))) {
        cmnos_error_trace_record();
        return WAL_TX_E_NORES;
    }
    return WAL_TX_OK;
}

wal_vdev_mu_edca *wal_vdev_mu_edca_get(const wal_vdev *vdev)
{
    return vdev != nullptr && vdev->vdev_id < MU_EDCA_VDEVS ? &g_mu_edca[vdev->vdev_id] : nullptr;
}

void wal_vdev_mu_edca_reset(const wal_vdev *vdev)
{
    if (wal_vdev_mu_edca *me = wal_vdev_mu_edca_get(vdev)) {
        *me = wal_vdev_mu_edca{};
        me->sched_mode = WAL_TX_SCHED_MODE_DEFAULT;
    }
}

wal_wmm_param_block *wal_tx_wmm_block_get(wal_pdev *pdev)
{
    wal_tx_pdev_ctx *t = txc(pdev);
    return t != nullptr ? &t->wmm : nullptr;
}

uint32_t update_wmm_param_core(wal_vdev *vdev, uint32_t ac)
{
    wal_vdev_mu_edca *me = wal_vdev_mu_edca_get(vdev);
    wal_pdev *pdev = vdev != nullptr ? vdev->pdev : nullptr;
    wal_wmm_param_block *wb = wal_tx_wmm_block_get(pdev);
    if (me == nullptr || wb == nullptr || ac >= WAL_TX_ACS)
        return WAL_TX_E_BADARG;
    WLAN_LOG(WAL_TXC_LOG_MODULE,
             WAL_TXC_LOG_INFO,
             "update_wmm_param_core pdev%d: edca_mode[%d] = %d, mu_edca_enable = %d, timer_running = %d",
             pdev->mac_id,
             ac,
             me->edca_mode[ac],
             me->mu_flags & WAL_MU_EDCA_ENABLE,
             wb->timer_running[ac]);
    const bool ul = tx_send_vdev_ul_resp_enabled(pdev, vdev) != 0;
    if (wal_tx_ul_mu_get(pdev) && (me->caps & WAL_VDEV_MU_CAP) && (me->mu_flags & WAL_MU_EDCA_ENABLE) &&
        me->edca_mode[ac] == 1) {
        wb->mu_edca_timer[ac] = (uint8_t)me->mu[ac].txop_limit;
        me->active = 1;
        me->mu_flags &= (uint8_t)~k_ac_pending[ac];
        if (!ul) {
            WLAN_LOG(WAL_TXC_LOG_MODULE,
                     WAL_TXC_LOG_ERR,
                     "update_wmm_param_core: vdev %d is not the ul_resp vdev",
                     vdev->vdev_id);
            cmnos_error_trace_record();
            return WAL_TX_E_BADARG;
        }
        wal_wmm_params copy = me->mu[ac];
        copy.txop_limit = me->legacy[ac].txop_limit;
        return update_hw_wmm_params(pdev, 1, ac, &copy);
    }
    wb->mu_edca_timer[ac] = 0;
    me->edca_mode[ac] = 0;
    me->active = 0;
    return update_hw_wmm_params(pdev, ul ? 1u : 0u, ac, &me->legacy[ac]);
}

uint32_t wal_tx_wmm_params_set(wal_pdev *pdev, uint32_t ac, const wal_wmm_params *rec)
{
    if (rec == nullptr || rec->type != 0) {
        cmnos_error_trace_record();
        return WAL_TX_E_BADARG;
    }
    return update_hw_wmm_params(pdev, 0, ac, rec);
}

void mu_edca_count_down_timer(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    const uint32_t ac = arg & 0xFFu, mac = (arg >> 8) & 0xFFu;
    if (mac >= WAL_SOC_MAX_PDEVS || ac >= WAL_TX_ACS)
        return;
    g_mu_edca_expiries[mac][ac]++;
    wal_soc *soc = wal_soc_get();
    wal_pdev *pdev = soc != nullptr ? soc->pdevs[mac] : nullptr;
    wal_wmm_param_block *wb = wal_tx_wmm_block_get(pdev);
    if (wb == nullptr)
        return;
    kora_mutex_lock(&wb->lock);
    wal_vdev *ul = wal_tx_ul_resp_vdev_get(pdev);
    if (wal_vdev_mu_edca *me = wal_vdev_mu_edca_get(ul)) {
        me->edca_mode[ac] = 0;
        WLAN_LOG(WAL_TXC_LOG_MODULE,
                 WAL_TXC_LOG_INFO,
                 "mu_edca_count_down_timer, pdev:%d, AC:%d, Cnt=%d, lmac_active=%d, MU-EDCA switch to Legacy",
                 mac,
                 ac,
                 wb->mu_edca_count[ac],
                 pdev->mac_active);
        if (pdev->mac_active)
            (void)update_wmm_param_core(ul, ac);
        else
            wb->update_wmm_param_ac_bmap |= (uint8_t)(1u << ac);
    }
    wb->timer_running[ac] = 0;
    kora_mutex_unlock(&wb->lock);
}

/* ---- OMI ------------------------------------------------------------------------------------------ */

namespace {

constexpr uint32_t OMI_HDR_BYTES = 24; /* the 802.11 header of the action template */

wal_tx_omi_ctx *omi_of(const wal_pdev *pdev)
{
    wal_tx_pdev_ctx *t = txc(pdev);
    return t != nullptr ? t->omi : nullptr;
}

void put_mac(uint8_t *p, const uint8_t mac[6]) { memcpy(p, mac, 6); }

}  // namespace

uint32_t wal_tx_omi_entry_bit(uint32_t entry)
{
    switch (entry) {
    case 0: return 1u << 1;
    case 1: return 1u << 20;
    case 2: return 1u << 15;
    default: return entry < WAL_TX_OMI_ENTRIES ? 1u : 0u;
    }
}

void wal_tx_omi_frames_init(wal_peer *peer)
{
    wal_tx_omi_ctx *o = peer != nullptr ? omi_of(peer->pdev) : nullptr;
    if (o == nullptr || peer->vdev == nullptr)
        return;
    uint8_t ra[6] = {};
    (void)wal_peer_get_mac_addr_dbg(peer, ra);
    const uint8_t *ta = peer->vdev->mac_addr;
    if (!o->frames_built) {
        memset(o->ctrl_word, 0, sizeof(o->ctrl_word));
        memset(o->enable, 0, sizeof(o->enable));
        __atomic_store_n(&o->pending, 0u, __ATOMIC_SEQ_CST);
        o->he_omi = (peer->omi_caps & WAL_PEER_OMI_CAP_HE) != 0;
        for (uint32_t i = 0; i < WAL_TX_OMI_SLOTS; i++) {
            uint8_t *f = o->slot[i];
            memset(f, 0, WAL_TX_OMI_SLOT_BYTES);
            f[0] = 0xC8;
            f[1] = 0x81;
            f[24] = 0x30;
            memset(f + 26, 0xFF, 4);
        }
        o->frames_built = 1;
    }
    for (uint32_t i = 0; i < WAL_TX_OMI_SLOTS; i++) {
        put_mac(o->slot[i] + 4, ra);
        put_mac(o->slot[i] + 10, ta);
        put_mac(o->slot[i] + 16, ta);
    }
}

uint32_t wal_tx_omi_action_template_set(wal_pdev *pdev, const uint8_t *body, uint32_t len, uint32_t set)
{
    wal_tx_omi_ctx *o = omi_of(pdev);
    if (o == nullptr)
        return WAL_TX_E_BADARG;
    wal_peer *peer = wal_tx_ul_resp_peer_get(pdev);
    if (!set) {
        if (!o->tmpl_valid)
            return WAL_TX_OK;
        o->tmpl_valid = 0;
        o->frames_built = 0;
        if (peer != nullptr)
            wal_tx_omi_frames_init(peer);
        return WAL_TX_OK;
    }
    /* The template and its 802.11 header must fit the frame block. */
    if ((uint64_t)len + OMI_HDR_BYTES >= WAL_TX_OMI_FRAME_BLOCK || (body == nullptr && len != 0)) {
        WLAN_LOG(WAL_TXC_LOG_MODULE,
                 WAL_TXC_LOG_ERR,
                 "wal_tx_omi_action_template_set: action_len %d does not fit %d bytes",
                 len,
                 WAL_TX_OMI_FRAME_BLOCK);
        cmnos_error_trace_record();
        return WAL_TX_E_BADARG;
    }
    memset(o->frames, 0, OMI_HDR_BYTES);
    o->frames[0] = 0xD0;
    o->frames[1] = 0x01;
    if (len != 0)
        memcpy(o->frames + OMI_HDR_BYTES, body, len);
    o->tmpl_valid = 1;
    o->tmpl_len = len + OMI_HDR_BYTES;
    if (peer != nullptr && wal_tx_txq_is_scheduled(peer, pdev)) {
        o->frames_built = 0;
        wal_tx_omi_frames_init(peer);
    }
    return WAL_TX_OK;
}

/* ---- debug back ends --------------------------------------------------------------------------- */

uint32_t wal_tsf_absolute_get(wal_pdev *pdev, uint32_t tsf_id, uint64_t *out)
{
    if (pdev == nullptr || pdev->whal == nullptr || tsf_id > 1 || out == nullptr)
        return WAL_TX_E_BADARG;
    *out = whal_get_tsf64(pdev->whal, tsf_id);
    return WAL_TX_OK;
}

uint32_t wal_tsf_offset_get(wal_pdev *pdev, uint32_t tsf_id, uint64_t *out)
{
    if (pdev == nullptr || pdev->whal == nullptr || tsf_id > 1 || out == nullptr)
        return WAL_TX_E_BADARG;
    *out = whal_get_tsf_offset64(pdev->whal, tsf_id);
    return WAL_TX_OK;
}

uint32_t wal_tsf_offset_set(wal_pdev *pdev, uint32_t tsf_id, uint32_t lo, uint32_t hi)
{
    if (pdev == nullptr || pdev->whal == nullptr || tsf_id > 1)
        return WAL_TX_E_BADARG;
    whal_set_tsf_offset(pdev->whal, tsf_id, lo, hi);
    return WAL_TX_OK;
}

uint32_t wal_config_cw_param(wal_pdev *pdev, uint32_t txq_id, uint32_t cw_min, uint32_t cw_max)
{
    if (pdev == nullptr || pdev->whal == nullptr || txq_id >= WAL_TX_HWQ_POSITIONS)
        return WAL_TX_E_BADARG;
    const uint32_t q = wal_tx_hwq_of(pdev, txq_id);
    whal_xmit_state *xs = whal_xmit_state_get(pdev->mac_id);
    if (q >= WAL_TX_HWQS || xs == nullptr || cw_min == 0 || cw_max == 0)
        return WAL_TX_E_BADARG;
    const whal_xmit_queue &cur = xs->queue[q];
    const whal_xmit_queue_params p = {
        cur.param0, cur.flags, cur.aifs, static_cast<int32_t>(cw_min), cw_max, cur.limit0, cur.limit1, cur.param1};
    return g_wal_tx_hwq_ops.set_params(pdev->whal, q, &p, 0) == 0 ? WAL_TX_OK : WAL_TX_E_BADARG;
}

uint32_t wal_control_nav(wal_pdev *pdev, uint32_t nav)
{
    if (pdev == nullptr || pdev->whal == nullptr)
        return WAL_TX_E_BADARG;
    whal_set_nav_override_mode(pdev->whal, nav == 0 ? 1u : 0u);
    return WAL_TX_OK;
}
