/*
 * HTT PPDU statistics: the host's per-MAC TLV selection (H2T 17), the
 * completion of the T2H 29 and 8 messages, and the per-class staging
 * buffers into which the statistics producers of the transmit path write
 * PPDU-statistics TLVs, handed to "WLAN_HIF" through the ring channels.
 *
 * Threads: the H2T handler runs on "WLAN_HIF"; a channel's staging buffer
 * is written and committed by that channel's producer thread (channels 2
 * and 3 share class 1 and so its staging state); the completion runs on
 * "WLAN_HIF".  A staging buffer whose channel has no free entry is dropped
 * and counted per class: it is the class ring's newest chunk, so it goes
 * back at once and nothing is kept half-trimmed.  This module does not
 * take staging buffers from the WAL packet-information service.
 */
#include "hostif/htt/wal_htt_ppdu_stats.h"

#include <cstring>

#include "hostif/htt/htt_chan.h"
#include "hostif/htt/htt_tgt.h"
#include "hostif/htt/wal_htt_stats.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_ring_buf.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "whal/whal_dev.h"

#define PPDU_LOG_MODULE 9
#define PPDU_LOG_INFO 1

#define STAGE_HDR_LEN 44u

static uint32_t g_cfg[WAL_HTT_PPDU_STATS_MACS];
static uint32_t g_cfg2[WAL_HTT_PPDU_STATS_MACS];
static wal_htt_stage g_stage[HTT_CLASSES];
static uint32_t g_alloc_drops;
static uint32_t g_cfg_short;

uint32_t wal_htt_ppdu_stats_cfg_word(uint32_t mac_id) { return mac_id < WAL_HTT_PPDU_STATS_MACS ? g_cfg[mac_id] : 0u; }

wal_htt_stage *wal_htt_stage_get(uint32_t cls) { return cls >= 1 && cls <= HTT_CLASSES ? &g_stage[cls - 1] : nullptr; }

uint32_t wal_htt_stats_stage_alloc_drops(void) { return g_alloc_drops; }

static inline uint32_t rd32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static inline void wr32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }

/* ---- configuration -------------------------------------------------------------------- */

void htt_tgt_ppdu_stats_cfg(uint8_t *msg, uint32_t len)
{
    if (msg == nullptr || len < 4) {
        g_cfg_short++;
        return;
    }
    const uint32_t w0 = rd32(msg);
    uint32_t value = w0 >> 16;
    if (value != 0)
        value |= 1u;
    if (w0 & (1u << 31))
        value |= 1u << 16;
    const uint32_t macs = (w0 >> 8) & 0xFFu;
    uint32_t pdevs = wal_soc_pdev_count();
    if (pdevs == 0)
        pdevs = 1;
    if (pdevs > WAL_HTT_PPDU_STATS_MACS)
        pdevs = WAL_HTT_PPDU_STATS_MACS;
    for (uint32_t n = 0; n <= pdevs; n++) {
        if ((macs >> n & 1u) == 0)
            continue;
        if (n == 0) {
            for (uint32_t m = 0; m < pdevs; m++)
                g_cfg[m] = value;
        } else {
            g_cfg[n - 1] = value;
        }
    }
    WLAN_LOG(PPDU_LOG_MODULE, PPDU_LOG_INFO, "htt ppdu stats cfg: macs 0x%x value 0x%x", macs, value);
}

void htt_tgt_ppdu_stats_done(hif_nbuf *buf)
{
    if (buf == nullptr)
        return;
    const uint32_t queue = (buf->tag >> 1) & 0x7Fu;
    if ((buf->tag & 1u) != 0 && queue < HTT_CHAN_COUNT) {
        htt_tgt_chan_release(queue);
        return;
    }
    htt_tgt_msg_free(buf);
}

void wal_htt_ppdu_stats_init(void)
{
    memset(g_cfg, 0, sizeof(g_cfg));
    memset(g_cfg2, 0, sizeof(g_cfg2));
    htt_tgt_ctx *c = htt_tgt_ctx_get();
    if (c == nullptr)
        return;
    c->h2t_handler[HTT_H2T_PPDU_STATS_CFG] = htt_tgt_ppdu_stats_cfg;
    c->t2h_done[HTT_T2H_PPDU_STATS] = htt_tgt_ppdu_stats_done;
    c->t2h_done[HTT_T2H_PKTLOG] = htt_tgt_ppdu_stats_done;
}

/* ---- staging buffers -------------------------------------------------------------------- */

static uint32_t chan_class(uint32_t channel)
{
    const htt_chan *ch = htt_tgt_chan_get(channel);
    return ch != nullptr && ch->cls >= 1 && ch->cls <= HTT_CLASSES ? ch->cls : 0u;
}

static uint32_t stage_room(uint32_t cls)
{
    htt_tgt_ctx *c = htt_tgt_ctx_get();
    cmnos_ring_buf *ring = htt_tgt_class_ring(cls);
    if (c == nullptr || ring == nullptr)
        return 0;
    const uint32_t overhead = htt_tgt_alloc_need(0) - HTT_BUF_PREFIX;
    uint32_t space = cmnos_ring_buf_space(ring);
    space = space > overhead ? space - overhead : 0;
    const uint32_t max = c->max_msg_len > 8 ? c->max_msg_len - 8 + HTT_BUF_PREFIX : 0;
    return space < max ? space : max;
}

static void stage_clear(wal_htt_stage *s)
{
    s->cur_buf = nullptr;
    s->wr_ptr = nullptr;
    s->buf_size = 0;
    s->remaining = 0;
}

/* Opens a staging buffer for a TLV of length bytes; max_len is the
 * message length wanted (the pipe's largest). */
static bool stage_open(wal_pdev *pdev, uint32_t max_len, uint32_t length, uint32_t channel)
{
    const uint32_t cls = chan_class(channel);
    wal_htt_stage *s = wal_htt_stage_get(cls);
    const uint32_t room = stage_room(cls);
    if (max_len + STAGE_HDR_LEN > room && room <= length + STAGE_HDR_LEN) {
        if (s->cur_buf != nullptr)
            wal_htt_stats_chan_buf_commit(pdev, channel);
        return false;
    }
    if (s->cur_buf != nullptr)
        wal_htt_stats_chan_buf_commit(pdev, channel);
    uint32_t size = max_len + STAGE_HDR_LEN < room ? max_len + STAGE_HDR_LEN : room;
    hif_nbuf *b = htt_tgt_chan_msg_alloc(size - HTT_BUF_PREFIX, channel);
    if (b == nullptr) {
        g_alloc_drops++;
        return false;
    }
    uint8_t *m = htt_tgt_msg_of(b);
    memset(m, 0, size - HTT_BUF_PREFIX);
    wr32(m, HTT_T2H_PPDU_STATS);
    s->buf_count++;
    s->cur_buf = b;
    s->buf_size = (uint16_t)size;
    s->hdr_len = STAGE_HDR_LEN;
    s->wr_ptr = m + (STAGE_HDR_LEN - HTT_BUF_PREFIX);
    s->remaining = (int16_t)(size - STAGE_HDR_LEN);
    return true;
}

uint8_t *wal_htt_stats_tlv_alloc(wal_pdev *pdev, uint32_t length, uint32_t tag, uint32_t channel)
{
    const uint32_t cls = chan_class(channel);
    if (pdev == nullptr || length < 4 || (length & 3u) != 0 || length > 0x7FFFu || cls == 0) {
        cmnos_error_trace_record();
        return nullptr;
    }
    wal_htt_stage *s = wal_htt_stage_get(cls);
    if (s->cur_buf == nullptr || (int32_t)length > s->remaining) {
        htt_tgt_ctx *c = htt_tgt_ctx_get();
        const uint32_t max = c != nullptr && c->max_msg_len > 8 ? c->max_msg_len - 8 - 16 : 0;
        if (!stage_open(pdev, max, length, channel) || (int32_t)length > s->remaining)
            return nullptr;
    }
    uint8_t *p = s->wr_ptr;
    s->wr_ptr += length;
    s->remaining = (int16_t)(s->remaining - (int32_t)length);
    memset(p, 0, length);
    wr32(p, wal_htt_stats_tlv_hdr(tag, length - 4));
    return p;
}

void wal_htt_stats_chan_buf_commit(wal_pdev *pdev, uint32_t channel)
{
    const uint32_t cls = chan_class(channel);
    if (cls == 0 || pdev == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    wal_htt_stage *s = wal_htt_stage_get(cls);
    hif_nbuf *b = s->cur_buf;
    const uint32_t used = (uint32_t)s->buf_size - (uint32_t)s->remaining;
    if (b == nullptr || used <= STAGE_HDR_LEN)
        return;
    uint8_t *m = htt_tgt_msg_of(b);
    uint32_t pdev_bits = pdev->mac_id == 0 ? (pdev->whal != nullptr ? pdev->whal->pmac_id : 0u) : 0xFFu;
    pdev_bits |= (pdev->mac_id + 1u) << 2;
    wr32(m, HTT_T2H_PPDU_STATS | (pdev_bits & 0xFFu) << 8 | (used - STAGE_HDR_LEN) << 16);
    wr32(m + 4, s->word1_bits);
    uint32_t t = 0;
    if (pdev->whal != nullptr && pdev->whal->regs != 0) {
        whal_lock(pdev->mac_id);
        t = hwio_read((uint32_t)pdev->whal->regs + WAL_HTT_PPDU_TIME_REG);
        whal_unlock(pdev->mac_id);
    }
    wr32(m + 8, t);
    wr32(m + 12, 0);
    htt_tgt_chan_msg_trim(b, used - HTT_BUF_PREFIX, channel);
    b->tag = (channel << 1) | 1u;
    stage_clear(s);
    htt_chan_entry *e = htt_tgt_chan_entry_reserve(channel);
    if (e == nullptr) {
        /* No channel entry: the buffer, the class ring's newest chunk, goes
         * back and the drop is counted. */
        s->ring_full_drops++;
        cmnos_ring_buf_release(htt_tgt_class_ring(cls), b);
        return;
    }
    e->flags = 0;
    e->buf = b;
    e->len = (uint16_t)used;
    htt_tgt_chan_entry_commit(channel);
}

void wal_htt_ppdu_stats_reset(void)
{
    memset(g_cfg, 0, sizeof(g_cfg));
    memset(g_cfg2, 0, sizeof(g_cfg2));
    memset(g_stage, 0, sizeof(g_stage));
    g_alloc_drops = 0;
    g_cfg_short = 0;
    memset(wal_htt_strm_state_get(), 0, sizeof(wal_htt_strm_state));
    g_wal_htt_strm_ops = g_wal_htt_strm_ops_default;
}
