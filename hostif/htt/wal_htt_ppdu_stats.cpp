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
 * back at once and nothing is kept half-trimmed.  With the soc's
 * external-buffer option the staging buffers are 776-byte records of the
 * WAL packet-information service, handed back to it at commit.
 *
 * The transmit path's producers: tag 9 per user of a completed PPDU (from
 * the transmit completion), tag 10 per TQM flush status (from the TQM
 * status handler, on channel 0's producer thread).  They are gated by the
 * MAC's selection word.  The tag-10 producer does not flush a pending
 * packet-information buffer of the transmit path first: this transmit
 * path keeps none.  A statistics record's rate word is filled from the
 * WAL rate table (wal_htt_rate_word_fill); the rate fields of a
 * completion-statistics record come from what the rate module answers for
 * the PPDU (wal_htt_ppdu_stats_rate_fill).
 */
#include "hostif/htt/wal_htt_ppdu_stats.h"
#include "hostif/htt/wal_htt_ppdu_stats_testing.h"

#include <cstring>

#include "hostif/htt/htt_chan.h"
#include "hostif/htt/htt_tgt.h"
#include "hostif/htt/wal_htt_stats.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_ring_buf.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_mlo.h"
#include "types/le_bytes.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rate.h"
#include "wal/wal_soc.h"
#include "whal/whal_dev.h"

#define PPDU_LOG_MODULE 9
#define PPDU_LOG_INFO 1
#define PPDU_LOG_ERR 5

#define STAGE_HDR_LEN 44u

static uint32_t g_cfg[WAL_HTT_PPDU_STATS_MACS];
static uint32_t g_cfg2[WAL_HTT_PPDU_STATS_MACS];
static wal_htt_stage g_stage[HTT_CLASSES];
static uint32_t g_alloc_drops;
static uint32_t g_cfg_short;

uint32_t wal_htt_ppdu_stats_cfg_word(uint32_t mac_id) { return mac_id < WAL_HTT_PPDU_STATS_MACS ? g_cfg[mac_id] : 0u; }

wal_htt_stage *wal_htt_stage_get(uint32_t cls) { return cls >= 1 && cls <= HTT_CLASSES ? &g_stage[cls - 1] : nullptr; }

uint32_t wal_htt_stats_stage_alloc_drops(void) { return g_alloc_drops; }

using le::rd32;
using le::wr32;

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

static bool stage_is_open(const wal_htt_stage *s) { return s->cur_buf != nullptr || s->ext_mem != nullptr; }

uint32_t wal_htt_stats_chan_buf_open(wal_pdev *pdev, uint32_t max_len, uint32_t length, uint32_t channel)
{
    const uint32_t cls = chan_class(channel);
    wal_htt_stage *s = wal_htt_stage_get(cls);
    if (s == nullptr || pdev == nullptr) {
        cmnos_error_trace_record();
        return 0;
    }
    const uint32_t room = stage_room(cls);
    if (max_len + STAGE_HDR_LEN > room && room <= length + STAGE_HDR_LEN) {
        if (stage_is_open(s))
            wal_htt_stats_chan_buf_commit(pdev, channel);
        return 0;
    }
    if (stage_is_open(s))
        wal_htt_stats_chan_buf_commit(pdev, channel);
    uint32_t size;
    uint8_t *mem;
    wal_soc *soc = wal_soc_get();
    if (soc != nullptr && (soc->options & WAL_SOC_OPT_HTT_STATS_EXT_BUF) != 0) {
        void *data = nullptr;
        if (!wal_soc_pkt_info_post(&data, WAL_HTT_STATS_EXT_BUF_KIND, WAL_HTT_STATS_EXT_BUF_LEN) || data == nullptr) {
            s->ext_buf = 0;
            g_alloc_drops++;
            return 0;
        }
        s->ext_buf = 1;
        s->ext_mem = static_cast<uint8_t *>(data);
        size = WAL_HTT_STATS_EXT_BUF_LEN;
        mem = s->ext_mem;
    } else {
        size = max_len + STAGE_HDR_LEN < room ? max_len + STAGE_HDR_LEN : room;
        hif_nbuf *b = htt_tgt_chan_msg_alloc(size - HTT_BUF_PREFIX, channel);
        if (b == nullptr) {
            g_alloc_drops++;
            return 0;
        }
        s->cur_buf = b;
        mem = htt_tgt_msg_of(b) - HTT_BUF_PREFIX;
    }
    /* The buffer's first 28 bytes are the message prefix: the message
     * (header, then TLVs) follows it. */
    uint8_t *m = mem + HTT_BUF_PREFIX;
    memset(m, 0, size - HTT_BUF_PREFIX);
    wr32(m, HTT_T2H_PPDU_STATS);
    s->buf_count++;
    s->buf_size = (uint16_t)size;
    s->hdr_len = STAGE_HDR_LEN;
    s->wr_ptr = mem + STAGE_HDR_LEN;
    s->remaining = (int16_t)(size - STAGE_HDR_LEN);
    return 1;
}

uint8_t *wal_htt_stats_tlv_alloc(wal_pdev *pdev, uint32_t length, uint32_t tag, uint32_t channel)
{
    const uint32_t cls = chan_class(channel);
    if (pdev == nullptr || length < 4 || (length & 3u) != 0 || length > 0x7FFFu || cls == 0) {
        cmnos_error_trace_record();
        return nullptr;
    }
    wal_htt_stage *s = wal_htt_stage_get(cls);
    if (!stage_is_open(s) || (int32_t)length > s->remaining) {
        htt_tgt_ctx *c = htt_tgt_ctx_get();
        const uint32_t max = c != nullptr && c->max_msg_len > 8 ? c->max_msg_len - 8 - 16 : 0;
        if (!wal_htt_stats_chan_buf_open(pdev, max, length, channel) || (int32_t)length > s->remaining)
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
    const uint32_t used = (uint32_t)s->buf_size - (uint32_t)s->remaining;
    if (!stage_is_open(s) || used <= STAGE_HDR_LEN)
        return;
    if (s->ext_mem != nullptr) {
        /* The packet-information record goes back through its service,
         * which sends it. */
        void *data = s->ext_mem;
        wal_soc_pkt_info_post_ext(&data, WAL_HTT_STATS_EXT_BUF_KIND, s->buf_size, 0, 0, pdev->mac_id);
        s->ext_buf = 0;
        s->ext_mem = nullptr;
        stage_clear(s);
        return;
    }
    hif_nbuf *b = s->cur_buf;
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

/* ---- PPDU-statistics TLVs of the transmit path ------------------------------------------ */

static uint32_t chan0_producer_default(void)
{
    const htt_chan *ch = htt_tgt_chan_get(WAL_HTT_PPDU_STATS_CHAN);
    return ch != nullptr && cmnos_thread_get_current_id() == ch->producer_tid ? 1u : 0u;
}

const wal_htt_ppdu_ops g_wal_htt_ppdu_ops_default = {chan0_producer_default};
wal_htt_ppdu_ops g_wal_htt_ppdu_ops = g_wal_htt_ppdu_ops_default;

static void stage_count_drop(uint32_t channel)
{
    wal_htt_stage *s = wal_htt_stage_get(chan_class(channel));
    if (s != nullptr)
        s->drop_cnt++;
}

void wal_htt_ppdu_stats_compl_tlv(wal_pdev *pdev, const uint32_t *status, const wal_htt_ppdu_rec *ppdu,
                                  const wal_htt_user_rec *user, uint32_t flag)
{
    if (pdev == nullptr || status == nullptr || ppdu == nullptr || user == nullptr)
        return;
    if ((wal_htt_ppdu_stats_cfg_word(pdev->mac_id) & (1u << WAL_HTT_PPDU_TAG_COMPL)) == 0)
        return;
    if ((user->user_word >> 1 & 0x1Fu) == 8)
        return;
    const wal_soc *soc = wal_soc_get();
    if (soc != nullptr && pdev->mac_id < WAL_HTT_PPDU_STATS_MACS &&
        (soc->options & WAL_SOC_OPT_PPDU_FIRST_ONLY(pdev->mac_id)) != 0 && (ppdu->flags & 1u) == 0)
        return;
    if ((user->user_word & 0x3Fu) == 3 && (user->peer_flags & (1u << 3)) != 0)
        return;
    uint8_t *p = wal_htt_stats_tlv_alloc(pdev, 24, WAL_HTT_PPDU_TAG_COMPL, WAL_HTT_PPDU_STATS_CHAN);
    if (p == nullptr) {
        stage_count_drop(WAL_HTT_PPDU_STATS_CHAN);
        WLAN_LOG(PPDU_LOG_MODULE, PPDU_LOG_ERR, "Dropped ppdu stats due to full QHEAP");
        return;
    }
    wr32(p + 4, status[0]);
    wr32(p + 8, user->peer_id);
    wr32(p + 12, (user->tx_val & 0x1FFu) | (uint32_t)user->tx_val << 9 | (uint32_t)(ppdu->field5 & 0x1Fu) << 25);
    wr32(p + 16, user->queue_val | (uint32_t)user->tx_val2 << 16);
    wr32(p + 20, user->sel_val[flag != 0 ? 1 : 0]);
}

/* Flush reasons by status word 5: bits 0-2 in the layout of command 150,
 * bits 0-3 otherwise; the completion code of word 3 by its 5-bit field
 * (values 16 to 31 report 11, the code of an unlisted reason). */
static const uint8_t kFlushReason150[8] = {1, 3, 1, 2, 1, 2, 1, 1};
static const uint8_t kFlushReason[16] = {1, 2, 1, 1, 1, 1, 11, 2, 4, 1, 9, 9, 9, 9, 10, 11};
static const uint8_t kFlushCode[16] = {1, 1, 1, 1, 11, 2, 4, 1, 9, 9, 9, 9, 10, 11, 11, 11};
#define FLUSH_CMD_150 150u

/* The status of command 150 keeps its flush reason in 3 bits. */
static bool flush_reason_is_3bit(const uint32_t *status) { return (status[0] >> 1 & 0x1FFu) == FLUSH_CMD_150; }

uint32_t wal_htt_flush_reason(const uint32_t *status)
{
    return flush_reason_is_3bit(status) ? kFlushReason150[status[5] & 7u] : kFlushReason[status[5] & 0xFu];
}

uint32_t wal_htt_flush_word2(const uint32_t *status)
{
    if (flush_reason_is_3bit(status)) {
        uint32_t cnt = status[5] >> 4 & 0xFFFFu;
        if (cnt > 511)
            cnt = 511;
        const uint32_t v = (status[6] & 0xC0000000u) != 0 ? 0x3FFFu : (status[6] >> 16 & 0x3FFFu);
        return 1u << 1 | cnt << 8 | v << 17;
    }
    const uint32_t v = (status[5] & 0x000C0000u) != 0 ? 0x3FFFu : (status[5] >> 4 & 0x3FFFu);
    return v << 17;
}

void wal_htt_flush_stats_tlv(wal_pdev *pdev, const uint32_t *status, const wal_htt_flush_ctx *ctx)
{
    if (pdev == nullptr || status == nullptr || ctx == nullptr)
        return;
    if (!g_wal_htt_ppdu_ops.on_chan0_producer()) {
        cmnos_error_trace_record();
        return;
    }
    if (htt_tgt_chan_is_full(WAL_HTT_PPDU_STATS_CHAN)) {
        WLAN_LOG(PPDU_LOG_MODULE, PPDU_LOG_ERR, "Dropped flush stats due to ring full");
        return;
    }
    if ((wal_htt_ppdu_stats_cfg_word(pdev->mac_id) & (1u << WAL_HTT_PPDU_TAG_FLUSH)) == 0)
        return;
    uint8_t *p = wal_htt_stats_tlv_alloc(pdev, 16, WAL_HTT_PPDU_TAG_FLUSH, WAL_HTT_PPDU_STATS_CHAN);
    if (p == nullptr) {
        WLAN_LOG(PPDU_LOG_MODULE, PPDU_LOG_ERR, "Dropped flush stats due to full QHEAP");
        stage_count_drop(WAL_HTT_PPDU_STATS_CHAN);
        return;
    }
    const uint32_t code = ctx->code5 & 0x1Fu;
    wr32(p + 4, wal_htt_flush_reason(status));
    wr32(p + 8, wal_htt_flush_word2(status));
    wr32(p + 12, code | (uint32_t)(code < 16 ? kFlushCode[code] : 11u) << 8 | (uint32_t)ctx->peer_id << 16);
    wal_htt_stats_chan_buf_commit(pdev, WAL_HTT_PPDU_STATS_CHAN);
}

void wal_htt_rate_word_fill(uint32_t *record, const wal_htt_rate_src *src)
{
    if (record == nullptr || src == nullptr || src->rate_code == 0xFFFFu)
        return;
    const uint32_t bw = src->flags >> 21 & 7u;
    if (bw >= BW_CNT)
        return;
    const uint16_t rix = wal_rate_lookup_by_bw(src->rate_code, bw);
    if (rix >= WAL_HTT_RATE_WORD_ROWS)
        return;
    const wal_rate_row &row = wal_rate_table.rows[rix];
    record[3] = (src->flags >> 15 & 3u) == 1u ? row.kbps[1] : row.kbps[0];
}

uint32_t wal_htt_mlo_partner_check(const uint32_t *status)
{
    if (platform_mlo_present() == 0 || platform_mlo_enabled() == 0)
        return 1;
    if (status == nullptr)
        return 0;
    return platform_mlo_chip_is_partner(status[0] >> 22 & 7u) ? 1u : 0u;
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
    g_wal_htt_ppdu_ops = g_wal_htt_ppdu_ops_default;
}

namespace {

/* Bit b of v as bit 0. */
constexpr uint32_t bit(uint32_t v, uint32_t b) { return v >> b & 1u; }

}  // namespace

uint32_t wal_htt_ppdu_stats_rate_fill(uint32_t *record, const uint8_t *user_types, uint32_t user,
                                      const wal_htt_rate_info *info)
{
    /* The value of a user's type byte in bits 8-11 of word 7. */
    static const uint8_t k_type_value[WAL_HTT_RATE_FILL_TYPES] = {2, 3, 4, 5, 8};
    if (record == nullptr || user_types == nullptr || info == nullptr || info->users == nullptr)
        return 0;
    if (user >= info->num_users || info->rix >= RATE_TABLE_SIZE)
        return 0;
    const uint32_t type = user_types[user];
    if (type >= WAL_HTT_RATE_FILL_TYPES)
        return 0;
    const uint32_t f = info->flags;
    const uint32_t code = wal_rate_table.rows[info->rix].rate_code;
    record[5] |= 1u;
    record[2] = (record[2] & ~0xF000u) | 1u << 12;
    uint32_t w7 = record[7] & 0xF0u;
    w7 |= (f >> 19 & 3u) | bit(f, 8) << 2 | bit(f, 18) << 3;
    w7 |= (uint32_t)k_type_value[type] << 8;
    w7 |= (code >> 5 & 7u) << 12 | (code & 0xFu) << 16 | (code >> 8 & 7u) << 20;
    w7 |= (f >> 15 & 3u) << 24 | bit(f, 17) << 28 | bit(f, 14) << 29 | 1u << 30;
    record[7] = w7;
    const wal_htt_rate_user &u = info->users[user];
    record[4] = u.byte | (u.value >= 1 && u.value <= 15 ? (uint32_t)u.value << 16 : 0u);
    return 1;
}
