/*
 * HTT periodic vdev statistics and the transmit-latency configuration: the
 * H2T 26 handler that arms, re-arms or stops the statistics timer (or
 * hands mode-1 words to the WAL), the timer that walks every pdev's
 * reportable vdevs into T2H 44 messages, their completion, the power
 * callback, and the H2T 37 handler whose settings the transmit path reads.
 *
 * Threads: the handlers, the timer and the completions run on "WLAN_HIF";
 * the power callback may run elsewhere and takes the state's mutex, as the
 * H2T 26 handler does around the timer.  A tick does nothing while one of
 * its messages is still outstanding, so a slow host never makes the
 * messages pile up in the class-2 ring.
 *
 * Host input: H2T 26 and 37 shorter than their layouts are counted and
 * ignored; a period of 0 disables the timer (it would otherwise fire
 * continuously); every other field is taken within its bit width.
 */
#include "hostif/htt/htt_tgt_tx.h"
#include "hostif/htt/htt_tgt_tx_testing.h"

#include <cstring>

#include "hostif/htt/htt_tgt.h"
#include "platform/cmnos/cmnos_ring_buf.h"
#include "platform/log/wlan_log.h"
#include "types/le_bytes.h"
#include "wal/wal_htt_stats_src.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"

#define TX_LOG_MODULE 9
#define TX_LOG_INFO 1

#define VDEV_STATS_HDR_LEN 44u
#define VDEV_STATS_MODE_PDEV 1u
/* Vdev type that is never reported. */
#define VDEV_STATS_TYPE_SKIPPED 3u

static htt_vdev_stats_state g_vs;
static htt_tx_latency_cfg g_lat;
static bool g_vs_lock_ready;

static void vs_arm(cmnos_timer *timer, uint64_t timeout_us, uint32_t periodic)
{
    cmnos_timer_arm(timer, timeout_us, periodic);
}

static uint32_t vs_disarm(cmnos_timer *timer) { return cmnos_timer_disarm(timer); }

const htt_vdev_stats_timer_ops g_htt_vdev_stats_timer_ops_default = {vs_arm, vs_disarm};
htt_vdev_stats_timer_ops g_htt_vdev_stats_timer_ops = g_htt_vdev_stats_timer_ops_default;

htt_vdev_stats_state *htt_tgt_vdev_stats_state(void) { return &g_vs; }

htt_tx_latency_cfg *htt_tgt_tx_latency_cfg_get(void) { return &g_lat; }

void htt_tgt_tx_reset(void)
{
    memset(&g_vs, 0, sizeof(g_vs));
    memset(&g_lat, 0, sizeof(g_lat));
    g_vs_lock_ready = false;
    g_htt_vdev_stats_timer_ops = g_htt_vdev_stats_timer_ops_default;
}

static kora_mutex_t *vs_lock(void)
{
    if (!g_vs_lock_ready) {
        kora_mutex_init(&g_vs.lock);
        g_vs_lock_ready = true;
    }
    return &g_vs.lock;
}

using le::rd32;
using le::wr32;

/* ---- the timer ------------------------------------------------------------------------ */

static void vs_timer_start(uint32_t period_ms)
{
    cmnos_timer_init(&g_vs.timer);
    cmnos_timer_setfn(&g_vs.timer, htt_tgt_vdev_stats_timer, 0);
    g_htt_vdev_stats_timer_ops.arm(&g_vs.timer, (uint64_t)period_ms * 1000u, 1);
    g_vs.timer_running = 1;
}

static void vs_timer_stop(void)
{
    g_htt_vdev_stats_timer_ops.disarm(&g_vs.timer);
    g_vs.timer_running = 0;
}

void htt_tgt_vdev_txrx_stats_cfg(uint8_t *msg, uint32_t len)
{
    if (msg == nullptr || len < HTT_H2T_VDEV_TXRX_STATS_CFG_LEN) {
        g_vs.short_msg++;
        return;
    }
    const uint32_t w0 = rd32(msg);
    g_vs.pdev_sel = (uint8_t)(w0 >> 8);
    g_vs.mode = (uint8_t)((w0 >> 25) & 3u);
    const uint32_t period = 8u * ((w0 >> 17) & 0xFFu);
    /* A period of 0 would fire the timer continuously: it disables. */
    g_vs.enable = ((w0 >> 16) & 1u) != 0 && period != 0 ? 1 : 0;
    if (g_vs.mode == VDEV_STATS_MODE_PDEV) {
        g_vs.mode1_words[0] = rd32(msg + 4);
        g_vs.mode1_words[1] = rd32(msg + 8);
        if (g_vs.pdev_sel != 0 && g_vs.pdev_sel - 1u < wal_soc_pdev_count()) {
            wal_pdev *pdev = wal_soc_get_pdev(g_vs.pdev_sel - 1u);
            if (pdev != nullptr)
                wal_pdev_vdev_stats_cfg(pdev, g_vs.mode1_words[0], g_vs.mode1_words[1]);
        }
        g_vs.period_ms = (uint16_t)period;
        return;
    }
    kora_mutex_lock(vs_lock());
    if (g_vs.enable) {
        if (!g_vs.timer_running) {
            g_vs.period_ms = (uint16_t)period;
            vs_timer_start(period);
        } else if (g_vs.period_ms != period) {
            vs_timer_stop();
            vs_timer_start(period);
        }
    } else if (g_vs.timer_running) {
        vs_timer_stop();
    }
    g_vs.period_ms = (uint16_t)period;
    kora_mutex_unlock(vs_lock());
    WLAN_LOG(TX_LOG_MODULE,
             TX_LOG_INFO,
             "htt vdev stats cfg: enable %d period %d mode %d",
             g_vs.enable,
             g_vs.period_ms,
             g_vs.mode);
}

void htt_tgt_vdev_stats_power_cb(void *ctx, uint64_t on)
{
    (void)ctx;
    kora_mutex_lock(vs_lock());
    if (on == 1 && !g_vs.timer_running && g_vs.enable && g_vs.period_ms != 0)
        vs_timer_start(g_vs.period_ms);
    else if (on != 1 && g_vs.timer_running)
        vs_timer_stop();
    kora_mutex_unlock(vs_lock());
}

/* ---- the messages --------------------------------------------------------------------- */

static uint32_t vs_room(void)
{
    htt_tgt_ctx *c = htt_tgt_ctx_get();
    cmnos_ring_buf *ring = htt_tgt_class_ring(HTT_CLASS_T2H);
    if (c == nullptr || ring == nullptr)
        return 0;
    const uint32_t overhead = htt_tgt_alloc_need(0) - HTT_BUF_PREFIX;
    uint32_t space = cmnos_ring_buf_space(ring);
    space = space > overhead ? space - overhead : 0;
    uint32_t max = c->max_msg_len > 8 ? c->max_msg_len - 8 + HTT_BUF_PREFIX : 0;
    if (max > 0x7FFFu)
        max = 0x7FFFu;
    return space < max ? space : max;
}

static void vs_commit(uint32_t mac_id)
{
    hif_nbuf *b = g_vs.cur_buf;
    if (b == nullptr)
        return;
    uint8_t *m = htt_tgt_msg_of(b);
    const uint32_t used = (uint32_t)g_vs.buf_size - (uint32_t)g_vs.remaining;
    wr32(m, rd32(m) | ((mac_id + 1u) & 0xFFu) << 8 | (used - VDEV_STATS_HDR_LEN) << 16);
    htt_tgt_msg_trim(b, used - HTT_BUF_PREFIX);
    g_vs.cur_buf = nullptr;
    g_vs.wr_ptr = nullptr;
    g_vs.buf_size = 0;
    g_vs.remaining = 0;
    g_vs.outstanding++;
    htt_tgt_msg_send(b, m, used - HTT_BUF_PREFIX);
}

static bool vs_open(uint32_t mac_id)
{
    if (g_vs.cur_buf != nullptr)
        vs_commit(mac_id);
    const uint32_t size = vs_room();
    if (size < VDEV_STATS_HDR_LEN + HTT_VDEV_STATS_PDEV_TLV_LEN + HTT_VDEV_STATS_VDEV_TLV_LEN)
        return false;
    hif_nbuf *b = htt_tgt_msg_alloc(size - HTT_BUF_PREFIX);
    if (b == nullptr)
        return false;
    uint8_t *m = htt_tgt_msg_of(b);
    memset(m, 0, size - HTT_BUF_PREFIX);
    wr32(m, HTT_T2H_VDEV_TXRX_STATS);
    g_vs.msg_count++;
    g_vs.cur_buf = b;
    g_vs.buf_size = (uint16_t)size;
    g_vs.hdr_len = VDEV_STATS_HDR_LEN;
    g_vs.wr_ptr = m + (VDEV_STATS_HDR_LEN - HTT_BUF_PREFIX);
    g_vs.remaining = (int16_t)(size - VDEV_STATS_HDR_LEN);
    return true;
}

/* n bytes in the open buffer, or null when it has no room for them. */
static uint8_t *vs_take(uint32_t n)
{
    if (g_vs.cur_buf == nullptr || (int32_t)n > g_vs.remaining)
        return nullptr;
    uint8_t *p = g_vs.wr_ptr;
    g_vs.wr_ptr += n;
    g_vs.remaining = (int16_t)(g_vs.remaining - (int32_t)n);
    return p;
}

static bool vs_pdev_tlv(wal_pdev *pdev)
{
    uint8_t *p = vs_take(HTT_VDEV_STATS_PDEV_TLV_LEN);
    if (p == nullptr)
        return false;
    wr32(p, HTT_VDEV_STATS_PDEV_TLV_HDR);
    wal_htt_vdev_stats_pdev_fill(pdev, p + 4);
    return true;
}

static bool vs_reportable(const wal_vdev *v)
{
    return v != nullptr && v->vdev_id < HTT_VDEV_STATS_MAX_VDEV_ID && (v->flags & WAL_VDEV_FLAG_UP) != 0 &&
           v->vdev_type != VDEV_STATS_TYPE_SKIPPED;
}

static const wal_vdev *vs_vdev(const wal_pdev *pdev, uint32_t i)
{
    return pdev->vdev_table != nullptr ? static_cast<const wal_vdev *>(pdev->vdev_table[i]) : nullptr;
}

/* One pdev's messages; false when no buffer could be had. */
static bool vs_pdev(wal_pdev *pdev)
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < pdev->max_vdevs; i++)
        count += vs_reportable(vs_vdev(pdev, i)) ? 1u : 0u;
    if (count == 0)
        return true;
    if (!vs_open(pdev->mac_id) || !vs_pdev_tlv(pdev)) {
        g_vs.no_buf++;
        vs_commit(pdev->mac_id);
        return false;
    }
    for (uint32_t i = 0; i < pdev->max_vdevs; i++) {
        const wal_vdev *v = vs_vdev(pdev, i);
        if (!vs_reportable(v))
            continue;
        uint8_t *p = vs_take(HTT_VDEV_STATS_VDEV_TLV_LEN);
        if (p == nullptr) {
            /* A new message, which again starts with the pdev's TLV. */
            if (!vs_open(pdev->mac_id) || !vs_pdev_tlv(pdev) || (p = vs_take(HTT_VDEV_STATS_VDEV_TLV_LEN)) == nullptr) {
                g_vs.no_buf++;
                vs_commit(pdev->mac_id);
                return false;
            }
        }
        wr32(p, HTT_VDEV_STATS_VDEV_TLV_HDR);
        wal_htt_vdev_stats_vdev_fill(pdev, v->vdev_id, p + 4);
    }
    vs_commit(pdev->mac_id);
    return true;
}

void htt_tgt_vdev_stats_timer(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    (void)arg;
    if (g_vs.outstanding > 0) {
        g_vs.ticks_skipped++;
        return;
    }
    const uint32_t n = wal_soc_pdev_count();
    for (uint32_t i = 0; i < n; i++) {
        wal_pdev *pdev = wal_soc_get_pdev(i);
        if (pdev != nullptr && !vs_pdev(pdev))
            return;
    }
}

void htt_tgt_vdev_stats_done(hif_nbuf *buf)
{
    htt_tgt_msg_free(buf);
    if (g_vs.outstanding > 0)
        g_vs.outstanding--;
}

/* ---- transmit latency ------------------------------------------------------------------ */

void htt_tgt_tx_latency_cfg(uint8_t *msg, uint32_t len)
{
    if (msg == nullptr || len < HTT_H2T_TX_LATENCY_CFG_LEN) {
        g_vs.short_msg++;
        return;
    }
    const uint32_t w0 = rd32(msg);
    const uint32_t vdev = (w0 >> 8) & 7u;
    g_lat.vdev_bitmap |= (uint8_t)(1u << vdev);
    g_lat.enable = (uint8_t)((w0 >> 11) & 1u);
    if (g_lat.enable) {
        g_lat.interval = (uint16_t)(w0 >> 12);
        g_lat.granularity = (uint8_t)(w0 >> 28);
    }
    WLAN_LOG(TX_LOG_MODULE,
             TX_LOG_INFO,
             "GQL: htt cfg: enable %d interval %d grain %d vdev %d reset %d",
             g_lat.enable,
             g_lat.interval,
             g_lat.granularity,
             g_lat.vdev_bitmap);
}

void htt_tgt_tx_latency_done(hif_nbuf *buf) { htt_tgt_msg_free(buf); }

void htt_tgt_tx_handlers_init(void)
{
    htt_tgt_ctx *c = htt_tgt_ctx_get();
    if (c == nullptr)
        return;
    c->h2t_handler[HTT_H2T_VDEV_TXRX_STATS_CFG] = htt_tgt_vdev_txrx_stats_cfg;
    c->h2t_handler[HTT_H2T_TX_LATENCY_CFG] = htt_tgt_tx_latency_cfg;
    c->t2h_done[HTT_T2H_VDEV_TXRX_STATS] = htt_tgt_vdev_stats_done;
    c->t2h_done[HTT_T2H_TX_LATENCY] = htt_tgt_tx_latency_done;
}
