/*
 * The WAL soc: state and operations shared by all WAL devices.
 *
 * platform_deinit calls wal_shutdown_hook on the platform thread as its
 * last step.  There are no soc multi-link flags, so the hook returns 0 at
 * once.
 *
 * Packet-information records belong to the packet log
 * (hostif/pktlog/pktlog_info.h); the soc's attach gives it the hooks for
 * what it needs of the soc: the current pdev's MAC id and receive filter
 * (flag 0x1000 while class 23 is on), the soc's packet-log receive mark and
 * its decode-information toggle.
 *
 * The pdev table names each pdev's owner thread, to which the host
 * interface posts requests for that pdev; the WAL device attach fills it
 * (until then it is empty and such requests are dropped and counted by
 * their senders).
 *
 * The WLAN start-up takes the WAL's start-up records from the soc arena
 * through wal_alloc_mem, and creates the hardware channel-change context
 * with its defaults; the channel change itself completes that context.
 */
#include "wal/wal_soc.h"
#include "wal/wal_soc_testing.h"

#include "wal/wal_rx_control.h"
#include "wal/wal_vdev.h"

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_mlo_dev.h"

#define WAL_SOC_LOG_MODULE 5u
#define WAL_SOC_LOG_INFO 3u

uint32_t wal_shutdown_hook(void)
{
    return 0;
}

wal_pdev *wal_soc_pdev_by_mask(uint32_t mask)
{
    const uint32_t n = wal_soc_pdev_count();
    for (uint32_t i = 0; i < n && i < 31; i++)
        if (mask & (1u << (i + 1)))
            return wal_soc_get_pdev(i);
    return nullptr;
}

/* This chip's crash mark for the partner chips (the multi-link device
 * returns at once unless the soc's multi-link flags ask for it). */
void wal_ml_crash_notify(void) { wal_mlo_crash_reason_set(); }

/* The pdev whose receive filter the packet log's registration took flag
 * 0x1000 on (null: none held). */
static wal_pdev *wal_soc_pktlog_rxf_pdev;

/* ---- what the packet log asks of the soc ----------------------------------------- */

static uint32_t wal_soc_pktlog_cur_mac_id(void)
{
    const wal_pdev *cur = wal_soc_get_pdev(0);
    return cur != nullptr ? cur->mac_id : 32u;
}

static void wal_soc_pktlog_rx_filter_take(void)
{
    wal_pdev *cur = wal_soc_get_pdev(0);
    if (cur != nullptr) {
        wal_rx_filter_set(cur, WAL_SOC_PKTLOG_RX_FILTER);
        wal_soc_pktlog_rxf_pdev = cur;
    }
}

static void wal_soc_pktlog_rx_filter_give(void)
{
    /* The flag goes back on the pdev that took it, while it is still the
     * current one (a detached soc took its pdevs with it). */
    if (wal_soc_pktlog_rxf_pdev != nullptr && wal_soc_pktlog_rxf_pdev == wal_soc_get_pdev(0))
        wal_rx_filter_clear(wal_soc_pktlog_rxf_pdev, WAL_SOC_PKTLOG_RX_FILTER);
    wal_soc_pktlog_rxf_pdev = nullptr;
    wal_soc_get()->rx_filter_flags &= ~WAL_SOC_RXF_PKTLOG;
}

static void wal_soc_pktlog_rx_filter_mark(void) { wal_soc_get()->rx_filter_flags |= WAL_SOC_RXF_PKTLOG; }

static void wal_soc_pktlog_decode_toggle(void) { wal_soc_get()->dbg_toggle ^= WAL_SOC_DBG_TOGGLE_PKTLOG_DECODE; }

void wal_soc_pktlog_hooks_register(void)
{
    static const wal_soc_pkt_info_hooks hooks = {wal_soc_pktlog_cur_mac_id,
                                                 wal_soc_pktlog_rx_filter_take,
                                                 wal_soc_pktlog_rx_filter_give,
                                                 wal_soc_pktlog_rx_filter_mark,
                                                 wal_soc_pktlog_decode_toggle};
    wal_soc_pkt_info_hooks_set(&hooks);
}

/* The soc lives in this static record rather than in arena memory: the
 * host-interface fields in front are used from start-up on (the HTT
 * version exchange comes before the host's WMI init), so the record must
 * exist, with no pdev, before the attach builds the rest. */
static wal_soc wal_soc_rec;
wal_soc *g_wal_soc;

/* Written by the WLAN layer's pdev commands on "WLAN RT0". */
static volatile uint32_t wal_soc_chip_state = WAL_SOC_CHIP_RUNNING;

void wal_soc_chip_state_set(uint32_t state) { wal_soc_chip_state = state; }

uint32_t wal_soc_chip_state_get(void) { return wal_soc_chip_state; }

wal_soc *wal_soc_get(void)
{
    return &wal_soc_rec;
}

wal_pdev *wal_soc_get_pdev(uint32_t idx)
{
    const wal_soc *s = &wal_soc_rec;
    if (s->attach_failed || idx >= s->num_pdevs || idx >= WAL_SOC_MAX_PDEVS)
        return nullptr;
    return s->pdevs[idx];
}

uint32_t wal_soc_pdev_count(void)
{
    const wal_soc *s = &wal_soc_rec;
    if (s->attach_failed)
        return 0;
    return s->num_pdevs < WAL_SOC_MAX_PDEVS ? s->num_pdevs : WAL_SOC_MAX_PDEVS;
}

/* The soc's attach: the packet information's on/off algorithm starts
 * with no samples, and the packet log gets the soc's hooks. */
void wal_soc_pkt_info_algo_init(wal_soc *soc)
{
    (void)soc;
    _wal_soc_pkt_info_run_algo(WAL_SOC_PKT_INFO_SAMPLE_SLEEP, nullptr);
    wal_soc_pktlog_hooks_register();
}

/* No transmit queues report mask counts yet: every count is zero. */
void htt_tgt_fill_mask_counts(uint8_t *msg)
{
    for (uint32_t i = 0; i < 20; i++)
        msg[i] = 0;
}

/* ---- start-up records ----------------------------------------------------------- */

/* The WLAN start-up calls these on the platform thread before any WLAN
 * thread exists; nothing here is reached concurrently. */

void *wal_alloc_mem(uint32_t bytes)
{
    return cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, bytes, 0);
}

static wal_chan_change_hw_ctx *wal_chan_change_hw;

/* Defaults only: the channel change itself fills the context when it exists. */
wal_chan_change_hw_ctx *wal_channel_change_hw_init(void)
{
    if (wal_chan_change_hw != nullptr)
        return wal_chan_change_hw;
    wal_chan_change_hw_ctx *c = (wal_chan_change_hw_ctx *)wal_alloc_mem(sizeof(*c));
    c->in_progress = 0;
    c->changes = 0;
    c->last_freq = 0;
    wal_chan_change_hw = c;
    return c;
}

wal_chan_change_hw_ctx *wal_channel_change_hw_ctx_get(void)
{
    return wal_chan_change_hw;
}

void wal_channel_change_hw_forget(void) { wal_chan_change_hw = nullptr; }

/* ---- vdev lookups ------------------------------------------------------------------ */

wal_vdev *wal_soc_find_type4_vdev(void)
{
    const wal_soc *s = &wal_soc_rec;
    if (s->cfg == nullptr || s->vdev_table == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < s->cfg->max_vdevs; i++) {
        wal_vdev *v = (wal_vdev *)s->vdev_table[i];
        if (v != nullptr && v->vdev_type == 4)
            return v;
    }
    return nullptr;
}

/* A chip is known once its shared-region area was found. */
void *wal_soc_find_chip_entry(uint32_t chip_id)
{
    wal_soc *soc = g_wal_soc;
    if (soc == nullptr || chip_id >= WAL_SOC_MAX_CHIPS)
        return nullptr;
    return soc->chip_region[chip_id];
}
