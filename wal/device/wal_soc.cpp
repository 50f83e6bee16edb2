/*
 * The WAL soc: state and operations shared by all WAL devices.
 *
 * platform_deinit calls wal_shutdown_hook on the platform thread as its
 * last step.  There are no soc multi-link flags, so the hook returns 0 at
 * once.
 *
 * Packet-information records: producers on any thread reserve room with
 * wal_soc_pkt_info_post and commit it with wal_soc_pkt_info_post_ext.  The
 * packet log registers its buffer provider and commit in the handler
 * record (_wal_soc_register_pkt_info_handler, from the WMI enable on
 * "WLAN RT0"); until then, and while no class is enabled, a reservation
 * fails and a commit is only remembered (the event tracer commits its own
 * ring memory, which needs no reservation).  With class 23 among its
 * classes the registration takes receive-filter flag 0x1000 on the
 * current pdev, and the unregistration gives it back.  The record of the last
 * commit is written without a lock: it is a trace for tests and dumps,
 * and concurrent committers may mix its fields.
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

#include "wal/wal_rx_control.h"
#include "wal/wal_vdev.h"

#include "hostif/pktlog/pktlog.h"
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

static wal_soc_pkt_info_post_rec wal_soc_pkt_info_last;
static wal_soc_pkt_info_alloc_fn wal_soc_pkt_info_provider;
static wal_soc_pkt_info_handler wal_soc_pkt_handler;
/* The pdev whose receive filter the packet log's registration took flag
 * 0x1000 on (null: none held). */
static wal_pdev *wal_soc_pktlog_rxf_pdev;

/* Head room in front of the data of every packet-log block. */
#define WAL_SOC_PKT_HEADROOM 80u
/* Types whose record is handed to the commit as its block. */
#define WAL_SOC_PKT_BLOCK_TYPES 0x360004C0u

wal_soc_pkt_info_handler *wal_soc_pkt_info_handler_get(void) { return &wal_soc_pkt_handler; }

uint32_t wal_soc_pkt_info_post(void **data, uint32_t type, uint32_t length)
{
    if (data == nullptr)
        return 0;
    *data = nullptr;
    const wal_soc_pkt_info_alloc_fn fn = wal_soc_pkt_info_provider;
    if (fn != nullptr) {
        *data = fn(type, length);
        return *data != nullptr ? 1u : 0u;
    }
    const wal_soc_pkt_info_handler *h = &wal_soc_pkt_handler;
    if (h->getbuf == nullptr || (h->event_bitmap & 0x7FFFFFFFu) == 0)
        return 0;
    void *buf = nullptr;
    if (h->getbuf(h->handler_ctx, &buf, type, length, 0) == 0 || buf == nullptr)
        return 0;
    *data = buf;
    return 1;
}

void wal_soc_pkt_info_provider_set(wal_soc_pkt_info_alloc_fn fn) { wal_soc_pkt_info_provider = fn; }

void wal_soc_pkt_info_post_ext(void **data, uint32_t type, uint32_t length, uint32_t reserved,
                               uint32_t subtype, uint32_t mac_id)
{
    wal_soc_pkt_info_post_rec *r = &wal_soc_pkt_info_last;
    r->data = data != nullptr ? *data : nullptr;
    r->type = type;
    r->length = length;
    r->reserved = reserved;
    r->subtype = subtype;
    r->mac_id = mac_id;
    r->count++;
    const wal_soc_pkt_info_handler *h = &wal_soc_pkt_handler;
    if (data == nullptr || *data == nullptr || h->commit == nullptr || wal_soc_pkt_info_provider != nullptr ||
        (h->event_bitmap & 0x7FFFFFFFu) == 0)
        return;
    void *buf = *data;
    if (type < 32 && (WAL_SOC_PKT_BLOCK_TYPES >> type & 1u) != 0)
        buf = static_cast<uint8_t *>(buf) - WAL_SOC_PKT_HEADROOM;
    uint32_t len = length;
    h->commit(h->handler_ctx, 1, &buf, type, &len, 0, subtype, mac_id);
}

void _wal_soc_register_pkt_info_handler(uint32_t bitmap, void *ctx, uint32_t enable)
{
    wal_soc_pkt_info_handler *h = &wal_soc_pkt_handler;
    h->getbuf = _pktlog_getbuf;
    h->commit = _pktlog_commit;
    h->event_bitmap = bitmap;
    h->reserved = 0;
    h->handler_ctx = ctx;
    h->auto_mode = enable == 0 ? 1u : 0u;
    h->force_mode = enable != 0 ? 1u : 0u;
    if ((bitmap & WAL_SOC_PKTLOG_RX_CLASS) != 0) {
        wal_pdev *cur = wal_soc_get_pdev(0);
        if (cur != nullptr) {
            wal_rx_filter_set(cur, WAL_SOC_PKTLOG_RX_FILTER);
            wal_soc_pktlog_rxf_pdev = cur;
        }
    }
    WLAN_LOG(WAL_SOC_LOG_MODULE,
             WAL_SOC_LOG_INFO,
             "_wal_soc_register_pkt_info_handler 0x%x, 0x%x, 0x%x, 0x%x",
             bitmap,
             (uint32_t)(uintptr_t)ctx,
             h->auto_mode,
             h->force_mode);
}

void _wal_soc_unregister_pkt_info_handler(void)
{
    wal_soc_pkt_info_handler *h = &wal_soc_pkt_handler;
    h->event_bitmap &= 0x80000000u;
    h->auto_mode = 0;
    h->force_mode = 0;
    h->trigger_active = 0;
    /* The flag goes back on the pdev that took it, while it is still the
     * current one (a detached soc took its pdevs with it). */
    if (wal_soc_pktlog_rxf_pdev != nullptr && wal_soc_pktlog_rxf_pdev == wal_soc_get_pdev(0))
        wal_rx_filter_clear(wal_soc_pktlog_rxf_pdev, WAL_SOC_PKTLOG_RX_FILTER);
    wal_soc_pktlog_rxf_pdev = nullptr;
    wal_soc_get()->rx_filter_flags &= ~WAL_SOC_RXF_PKTLOG;
    WLAN_LOG(WAL_SOC_LOG_MODULE,
             WAL_SOC_LOG_INFO,
             "_wal_soc_unregister_pkt_info_handler 0x%x, 0x%x, 0x%x, 0x%x",
             h->event_bitmap,
             (uint32_t)(uintptr_t)h->handler_ctx,
             h->auto_mode,
             h->force_mode);
}

uint32_t wal_soc_pktlog_event_enabled(uint32_t mask)
{
    const wal_soc_pkt_info_handler *h = &wal_soc_pkt_handler;
    return h->getbuf != nullptr && (h->event_bitmap & mask) != 0 ? 1u : 0u;
}

const wal_soc_pkt_info_post_rec *wal_soc_pkt_info_post_ext_last(void)
{
    return &wal_soc_pkt_info_last;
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

/* Packet-information thresholds: records per period and the period. */
static uint32_t wal_soc_pkt_info_thresh[2];

/* Defaults only; the packet log tunes them when it registers. */
void wal_soc_pkt_info_algo_init(wal_soc *soc)
{
    (void)soc;
    wal_soc_pkt_info_thresh[0] = 64;
    wal_soc_pkt_info_thresh[1] = 1000;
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
