/*
 * Packet log: the host's enable, disable and filter, the buffer provider
 * and commit the soc's packet-information posts call, and the sending of
 * records on "WLAN_HIF" (thread message 100, ring-channel entries and
 * fragments on pipe 5) with their completion.
 *
 * Driven by: the device WMI handler on "WLAN RT0" (enable, disable,
 * filter); producers on their own threads (getbuf, commit); "WLAN_HIF"
 * (its init, message 100, the ring channels' HIF signal, pipe 5's send
 * completion and the HTT completion of packet-log messages).
 *
 * Every record carries 80 bytes of head room: the buffer descriptor (28),
 * the HTT word (at 28), the 16-byte packet-log header (at 32) and the
 * 32-byte time-sync block (at 48); the data starts at 80.  The pdevs of
 * this image keep no time-sync record, so the time-sync block stays zero.
 * A fragment's send block is two 28-byte buffer descriptors and its 52
 * header bytes, reserved from HTT buffer class 1; the data buffer points
 * into the producer's record, which is not copied.
 *
 * Locking rule: none (see pktlog.h).
 */
#include "hostif/pktlog/pktlog.h"
#include "hostif/pktlog/pktlog_info.h"
#include "hostif/pktlog/pktlog_testing.h"

#include <cstring>

#include "chips/int/regs.h"
#include "core/tms/image_version.h"
#include "hostif/hif/hif.h"
#include "hostif/hif/hif_ce.h"
#include "hostif/htt/htt_chan.h"
#include "hostif/htt/htt_tgt.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_ring_buf.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"

#define PKTLOG_LOG_MODULE 9u
#define PKTLOG_LOG_INFO 3u
#define PKTLOG_LOG_ERR 5u

#define PKTLOG_CTX_ARENA CMNOS_ALLOCRAM_SOC_ARENA /* arena 3 */
/* Types sent as pool blocks through message 100 (26 is one more). */
#define PKTLOG_BLOCK_TYPES 0x320004C0u
#define PKTLOG_TYPE_PPDU_EXT 26u
#define PKTLOG_TYPE_TRACE 27u
/* The free-running MAC timer the headers carry. */
#define PKTLOG_MAC_TS_REG SOC_CMN_TQM_REF_TS_REG
/* PPDU-statistics TLV of a management payload. */
#define PKTLOG_PPDU_TLV_MGMT 13u

uint32_t g_pktlog_evt_override;

namespace {
pktlog_ctx *g_pktlog;
uint32_t g_pktlog_ring_dropped;
pktlog_state g_pktlog_state;
uint8_t *g_pktlog_decode_info;

inline void put16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
inline void put32(uint8_t *p, uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}
inline uint32_t get32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

bool pool_owns(const pool_mgr_pool *p, const void *b)
{
    const uint8_t *x = static_cast<const uint8_t *>(b);
    return p != nullptr && x >= p->first && x <= p->last;
}

uint32_t pkt_timestamp(void) { return hwio_read(PKTLOG_MAC_TS_REG); }

/* The HTT word's pdev field: the host-pdev byte (0 for MAC 0, 0xFF for
 * any other) with (MAC id + 1) at bit 10 of the word. */
uint32_t pdev_field(uint32_t mac_id)
{
    const uint32_t host_pdev = mac_id == 0 ? 0u : 0xFFu;
    return host_pdev << 8 | ((mac_id + 1u) & 3u) << 10;
}

uint16_t missed_take(uint32_t type)
{
    if (g_pktlog == nullptr || type >= PKTLOG_TYPES)
        return 0;
    const uint16_t m = g_pktlog->missed[type];
    g_pktlog->missed[type] = 0;
    return m;
}

void missed_count(uint32_t type)
{
    if (g_pktlog != nullptr && type < PKTLOG_TYPES)
        g_pktlog->missed[type]++;
}

/* The 16-byte packet-log header. */
void hdr_fill(uint8_t *h, uint32_t type, uint32_t len, uint32_t meta)
{
    put16(h, 0);
    put16(h + 2, missed_take(type));
    h[4] = (uint8_t)type;
    h[5] = 0;
    put16(h + 6, len);
    put32(h + 8, pkt_timestamp());
    put32(h + 12, meta);
}

cmnos_ring_buf *cls1_ring(void) { return htt_tgt_class_ring(HTT_CLASS_PKTLOG); }

/* The channel of a type-1/2 commit by the calling thread: the producer
 * thread ids of channels 0 and 1.  -1 for any other thread. */
int commit_channel(uint32_t type, uint32_t tid)
{
    for (uint32_t ch = 0; ch < 2; ch++) {
        const htt_chan *c = htt_tgt_chan_get(ch);
        if (c != nullptr && c->ring != nullptr && c->producer_tid == tid && (type == 1 || ch == 0))
            return (int)ch;
    }
    if (type == 2 && tid == WLAN_THREAD_ID_TQM)
        return 0;
    return -1;
}

/* The HTT completion of type-8 messages: pool blocks go back to the pool,
 * channel messages back to their channel, the rest to their class. */
void pktlog_htt_done(hif_nbuf *b)
{
    if (b == nullptr)
        return;
    if (g_pktlog != nullptr && g_pktlog->pool != nullptr && pool_owns(g_pktlog->pool, b)) {
        pool_mgr_free_to_pool(g_pktlog->pool, b);
        return;
    }
    const uint32_t queue = (b->tag >> 1) & 0x7Fu;
    if ((b->tag & 1u) != 0 && queue < HTT_CHAN_COUNT) {
        htt_tgt_chan_release(queue);
        return;
    }
    htt_tgt_msg_free(b);
}

int send_mgmt_payload(htt_chan_entry *e, uint32_t channel)
{
    const htt_chan *c = htt_tgt_chan_get(channel);
    A_ASSERT_AT(c != nullptr && c->cls == HTT_CLASS_PKTLOG, 929);
    cmnos_ring_buf *ring = cls1_ring();
    uint8_t *blk = ring != nullptr ? (uint8_t *)cmnos_ring_buf_reserve(ring, PKTLOG_MGMT_BLOCK_BYTES) : nullptr;
    A_ASSERT_AT(blk, 938);
    memset(blk, 0, PKTLOG_MGMT_BLOCK_BYTES);
    hif_nbuf *hdr = reinterpret_cast<hif_nbuf *>(blk);
    hif_nbuf *dat = hdr + 1;
    uint8_t *h = blk + 2 * sizeof(hif_nbuf);
    const uint32_t len = e->len;
    const uint32_t mac = (e->flags >> 28) & 3u;
    put32(h, PKTLOG_HTT_PPDU_IND | pdev_field(mac) | (len + 20u) << 16);
    put32(h + 4, get32(reinterpret_cast<const uint8_t *>(e) + 12));
    put32(h + 8, hwio_read(PKTLOG_MAC_TS_REG));
    put32(h + 12, 0);
    put32(h + 16, PKTLOG_PPDU_TLV_MGMT | (len + 16u) << 12);
    put32(h + 20, len);
    hdr->next = dat;
    hdr->data = h;
    hdr->len = PKTLOG_MGMT_HDR_BYTES;
    hdr->tag = 0x10201u | channel << 1;
    dat->data = reinterpret_cast<uint8_t *>(e->buf);
    dat->len = (uint16_t)len;
    if (g_hif_ops.send_list == nullptr || g_hif_ops.send_list(g_pktlog->hif, PKTLOG_PIPE, hdr) != 0) {
        cmnos_ring_buf_release(ring, blk);
        htt_tgt_chan_release(channel);
        return -1;
    }
    return 0;
}
}  // namespace

pktlog_ctx *pktlog_ctx_get(void) { return g_pktlog; }

void pktlog_init(void)
{
    if (g_pktlog == nullptr) {
        pktlog_ctx *c = (pktlog_ctx *)cmnos_allocram(PKTLOG_CTX_ARENA, sizeof(pktlog_ctx), 0);
        memset(c, 0, sizeof(*c));
        c->pool = pool_mgr_create_ex(
            PKTLOG_POOL_BLOCK_BYTES, PKTLOG_POOL_BLOCKS, 0, 0, 0, PKTLOG_CTX_ARENA, PKTLOG_CTX_ARENA);
        g_pktlog = c;
    }
    if (g_hif_ops.init != nullptr && g_hif_ops.pipe_setup != nullptr) {
        g_pktlog->hif = g_hif_ops.init();
        g_hif_ops.pipe_setup(g_pktlog->hif, PKTLOG_PIPE, HIF_CE_DIR_SEND);
        if (g_hif_ops.pipe_callbacks_register != nullptr) {
            const hif_callbacks cb = {pktlog_hif_send_done, nullptr, g_pktlog};
            g_hif_ops.pipe_callbacks_register(g_pktlog->hif, PKTLOG_PIPE, &cb);
        }
    }
    htt_tgt_ctx *h = htt_tgt_ctx_get();
    if (h != nullptr)
        h->t2h_done[PKTLOG_HTT_MSG] = pktlog_htt_done;
}

/* ---- host commands ----------------------------------------------------------------------- */

int _pktlog_enable(const uint32_t *cmd, uint32_t pdev_count)
{
    if (cmd == nullptr)
        return PKTLOG_EINVAL;
    const uint32_t pdev_id = cmd[1], evlist = cmd[2], enable = cmd[3];
    if (pdev_id >= pdev_count || pdev_id >= 32) {
        WLAN_LOG(PKTLOG_LOG_MODULE,
                 PKTLOG_LOG_ERR,
                 "DEBUG_PKTLOG: _pktlog_enable: pdev_id %u of %u refused",
                 pdev_id,
                 pdev_count);
        return PKTLOG_EINVAL;
    }
    if (g_pktlog == nullptr)
        pktlog_init();
    wal_soc_pkt_info_handler *h = wal_soc_pkt_info_handler_get();
    h->pdev_bitmap |= 1u << pdev_id;
    if (wal_soc_pktlog_event_enabled(0x7FFFFFFFu) != 0) {
        WLAN_LOG(PKTLOG_LOG_MODULE,
                 PKTLOG_LOG_INFO,
                 "DEBUG_PKTLOG: _pktlog_enable: already enabled, bmap=0x%x",
                 h->event_bitmap);
        return PKTLOG_OK;
    }
    WLAN_LOG(PKTLOG_LOG_MODULE, PKTLOG_LOG_INFO, "DEBUG_PKTLOG: _pktlog_enable: enable %u evlist %08x", enable, evlist);
    uint32_t bmap = PKTLOG_EVT_DEFAULT;
    if (evlist != 0) {
        if (evlist & (1u << 0))
            bmap |= 1u << 5;
        if (evlist & (1u << 1))
            bmap |= 0x0800011Eu;
        if (evlist & (1u << 2))
            bmap |= 0x10000040u;
        if (evlist & (1u << 3))
            bmap |= 1u << 7;
        if (evlist & (1u << 5))
            bmap |= 0x206u;
        if (evlist & (1u << 7))
            bmap |= PKTLOG_EVT_ON;
        if (evlist & (1u << 8)) {
            /* Class 23 is always on; the mark says the packet log itself
             * asked for the receive filter of the current pdev. */
            const wal_soc_pkt_info_hooks *soc = wal_soc_pkt_info_hooks_get();
            const uint32_t mac = soc->cur_mac_id != nullptr ? soc->cur_mac_id() : 32u;
            if (mac + 1u < 32u && (h->pdev_bitmap >> (mac + 1u) & 1u) != 0 && soc->rx_filter_mark != nullptr)
                soc->rx_filter_mark();
        }
        if (evlist & (1u << 9)) {
            bmap |= 1u << 2;
            g_pktlog->evlist_bit9 = 1;
        }
    }
    if (g_pktlog_evt_override != 0)
        bmap = g_pktlog_evt_override;
    if (bmap & PKTLOG_EVT_TRACE)
        wlan_dbg_trace_stream_start();
    _wal_soc_register_pkt_info_handler(bmap, g_pktlog, enable);
    if (h->event_class_mask == 0)
        h->event_class_mask = 0x2Fu;
    return PKTLOG_OK;
}

void _pktlog_disable(uint32_t pdev_id)
{
    wal_soc_pkt_info_handler *h = wal_soc_pkt_info_handler_get();
    h->pdev_bitmap &= ~(1u << (pdev_id % 32u));
    if (wal_soc_pktlog_event_enabled(0x7FFFFFFFu) != 0)
        _wal_soc_unregister_pkt_info_handler();
    else
        WLAN_LOG(PKTLOG_LOG_MODULE,
                 PKTLOG_LOG_INFO,
                 "DEBUG_PKTLOG: _pktlog_disable: already disabled, bmap=0x%x",
                 h->event_bitmap);
}

int pktlog_filter_set(const uint32_t *cmd, const uint32_t *mac_words, uint32_t pdev_count)
{
    if (cmd == nullptr)
        return PKTLOG_EINVAL;
    const uint32_t pdev_id = cmd[1], enable = cmd[2], type = cmd[3], nmac = cmd[4];
    if (pdev_id >= pdev_count || pdev_id >= WAL_SOC_MAX_PDEVS_PKTLOG || nmac != 1 || type != 0 ||
        mac_words == nullptr) {
        WLAN_LOG(PKTLOG_LOG_MODULE,
                 PKTLOG_LOG_ERR,
                 "pktlog_filter_set: refused pdev_id %u type %u num_mac %u",
                 pdev_id,
                 type,
                 nmac);
        return PKTLOG_EINVAL;
    }
    wal_soc_pkt_filter *f = &wal_soc_pkt_info_handler_get()->pdev_filter[pdev_id];
    f->enable = enable;
    f->filter_type = type;
    f->mac_lo = mac_words[0];
    f->mac_hi = mac_words[1];
    return PKTLOG_OK;
}

/* ---- producers ----------------------------------------------------------------------------- */

uint32_t _pktlog_getbuf(void *handler_ctx, void **out_buf, uint32_t type, uint32_t size, uint32_t flags)
{
    (void)flags;
    pktlog_ctx *c = static_cast<pktlog_ctx *>(handler_ctx);
    if (out_buf == nullptr)
        return 0;
    *out_buf = nullptr;
    if (type == 2) {
        const uint32_t tid = cmnos_thread_get_current_id();
        uint32_t ch;
        if (tid == WLAN_THREAD_ID_TQM)
            ch = 0;
        else if (tid == WLAN_THREAD_ID_TAC0)
            ch = 1;
        else
            A_ASSERT_AT(0, 156);
        if (htt_tgt_chan_is_full(ch))
            return 0;
        const htt_chan *hc = htt_tgt_chan_get(ch);
        cmnos_ring_buf *ring = hc != nullptr && hc->cls <= HTT_CLASSES ? htt_tgt_class_ring(hc->cls) : nullptr;
        void *b = ring != nullptr ? cmnos_ring_buf_reserve(ring, size) : nullptr;
        if (b == nullptr && ring != nullptr) {
            htt_tgt_chan_reap(ch);
            b = cmnos_ring_buf_reserve(ring, size);
        }
        if (b == nullptr) {
            missed_count(2);
            WLAN_LOG(PKTLOG_LOG_MODULE,
                     PKTLOG_LOG_ERR,
                     "_pktlog_getbuf: pool_list_alloc failed with size %u type=%u qheap=%d missed=%d",
                     size,
                     2u,
                     hc != nullptr ? hc->cls : 0u,
                     c != nullptr ? c->missed[2] : 0u);
            return 0;
        }
        memset(b, 0, size);
        *out_buf = b;
        return size;
    }
    if (c == nullptr || c->pool == nullptr || size + PKTLOG_HEADROOM > PKTLOG_POOL_BLOCK_BYTES)
        return 0;
    uint8_t *b = static_cast<uint8_t *>(_pool_alloc(c->pool));
    if (b == nullptr) {
        /* The record is lost: the next one of its type tells the host. */
        missed_count(type);
        return 0;
    }
    memset(b, 0, PKTLOG_HEADROOM);
    *out_buf = b + PKTLOG_HEADROOM;
    return size;
}

void _pktlog_commit(void *handler_ctx, uint32_t one, void **pbuf, uint32_t type, uint32_t *plen, uint32_t reserved,
                    uint32_t meta, uint32_t mac_id)
{
    (void)handler_ctx, (void)one, (void)reserved;
    if (pbuf == nullptr || plen == nullptr)
        return;
    const uint32_t len = *plen;
    const uint32_t tid = cmnos_thread_get_current_id();
    if ((type < 32 && (PKTLOG_BLOCK_TYPES >> type & 1u) != 0) || type == PKTLOG_TYPE_PPDU_EXT) {
        uint8_t *b = static_cast<uint8_t *>(*pbuf);
        if (b == nullptr) {
            missed_count(type);
            return;
        }
        hif_nbuf *d = reinterpret_cast<hif_nbuf *>(b);
        if (type == PKTLOG_TYPE_PPDU_EXT) {
            memmove(b, b + 64, len);
            put32(b + 28, PKTLOG_HTT_PPDU_IND | pdev_field(mac_id) | (len + 48u) << 16);
            put32(b + 36, 0);
            d->tag = PKTLOG_Q_RELEASE;
        } else {
            put32(b + 28, get32(b + 28) | PKTLOG_HTT_MSG | pdev_field(mac_id) | (len + 48u) << 16);
            /* One whole fragment: index 0, none follow, the subtype in
             * bits 24-31 as the host reads it. */
            hdr_fill(b + 32, type, len, (meta & 0xFFu) << 24);
        }
        cmnos_thread_blk *hif = cmnos_thread_get_by_id(WLAN_THREAD_ID_HIF);
        if (hif == nullptr || cmnos_thread_msg_send(hif, PKTLOG_HIF_MSG, 0, (uint64_t)(uintptr_t)b, tid, 0) == 0) {
            missed_count(type);
            if (g_pktlog != nullptr && g_pktlog->pool != nullptr && pool_owns(g_pktlog->pool, b))
                pool_mgr_free_to_pool(g_pktlog->pool, b);
        }
        return;
    }
    if (type == 1 || type == 2) {
        const int ch = commit_channel(type, tid);
        A_ASSERT_AT(ch >= 0 || type != 1, 297);
        A_ASSERT_AT(ch >= 0, 308);
        const uint32_t pktlog_subtype = meta & 0xFFFFu;
        const uint32_t pktlog_aggr_num_evt = meta >> 16;
        A_ASSERT_AT(pktlog_subtype <= PKTLOG_MAX_EVT_SUB_TYPES, 403);
        A_ASSERT_AT(pktlog_aggr_num_evt <= PKTLOG_MAX_NUM_AGGR_EVTS, 404);
        if (htt_tgt_chan_is_full((uint32_t)ch)) {
            /* A full channel drops the record, on every buffer class. */
            if (g_pktlog != nullptr)
                g_pktlog->full_drops++;
            return;
        }
        htt_chan_entry *e = htt_tgt_chan_entry_reserve((uint32_t)ch);
        if (e == nullptr)
            return;
        uint8_t *b = static_cast<uint8_t *>(*pbuf);
        uint32_t w0 = HTT_CHAN_ENTRY_PKTLOG | (type & 0xFFu) << 4 | (meta & 0xFFu) << 12 |
                      ((meta >> 16) & 0xFFu) << 20 | (mac_id & 3u) << 28;
        if (type == 1) {
            w0 |= 1u;
        } else {
            w0 &= ~HTT_CHAN_ENTRY_PKTLOG;
            const htt_chan *hc = htt_tgt_chan_get((uint32_t)ch);
            const htt_tgt_ctx *hx = htt_tgt_ctx_get();
            if (hc != nullptr && !hc->pktlog_only && hx != nullptr && len - 28u > (hx->max_msg_len & 0xFFFFu) - 8u)
                cmnos_error_trace_record();
            const uint32_t pf = (pdev_field(mac_id) & ~(0x10u << 8)) | 1u << 12;
            put32(b + 28, PKTLOG_HTT_MSG | pf | (len - 32u) << 16);
            hdr_fill(b + 32, type, len - PKTLOG_HEADROOM, meta);
            reinterpret_cast<hif_nbuf *>(b)->tag = PKTLOG_Q_RELEASE | (uint32_t)ch << PKTLOG_Q_CHAN_SHIFT;
        }
        e->flags = w0;
        e->buf = reinterpret_cast<hif_nbuf *>(b);
        e->len = (uint16_t)len;
        htt_tgt_chan_entry_commit((uint32_t)ch);
        return;
    }
    if (type == PKTLOG_TYPE_TRACE) {
        A_ASSERT_AT(tid == WLAN_THREAD_ID_HIF, 286);
        (void)pktlog_send_fragments(type, static_cast<uint8_t *>(*pbuf), len, PKTLOG_CHAN_NONE, 0, 0, mac_id);
        return;
    }
    WLAN_LOG(PKTLOG_LOG_MODULE, PKTLOG_LOG_ERR, "Dropped buffer for pktlog_type:%d", type);
    if (g_pktlog != nullptr)
        g_pktlog->dropped_types++;
}

bool pktlog_is_enabled(void)
{
    const wal_soc_pkt_info_handler *h = wal_soc_pkt_info_handler_get();
    return h->getbuf != nullptr && (h->event_bitmap & PKTLOG_EVT_ON) != 0;
}

bool pktlog_is_event_enabled(uint32_t class_mask)
{
    const wal_soc_pkt_info_handler *h = wal_soc_pkt_info_handler_get();
    return h->getbuf != nullptr && (h->event_class_mask & class_mask) != 0;
}

bool pktlog_is_event_enabled(uint32_t event_id, uint32_t bytes)
{
    const wal_soc_pkt_info_handler *h = wal_soc_pkt_info_handler_get();
    return h->getbuf != nullptr && event_id < PKTLOG_TYPES && (h->event_bitmap >> event_id & 1u) != 0 &&
           bytes <= PKTLOG_POOL_BLOCK_BYTES - PKTLOG_HEADROOM;
}

/* ---- "WLAN_HIF" ------------------------------------------------------------------------------ */

int pktlog_send_fragments(uint32_t type, uint8_t *pbuf, uint32_t plen, uint32_t channel, uint32_t count,
                          uint32_t subtype, uint32_t mac_id)
{
    if (plen == 0 || pbuf == nullptr || g_pktlog == nullptr)
        return 0;
    const uint32_t ce_max_size = g_hif_ops.max_msg != nullptr ? g_hif_ops.max_msg(g_pktlog->hif, PKTLOG_PIPE) : 0;
    const uint32_t htt_htc_headroom = PKTLOG_HTT_HDROOM;
    A_ASSERT_AT(ce_max_size > htt_htc_headroom, 1058);
    const uint32_t chunk = ce_max_size - htt_htc_headroom;
    const uint32_t frags = (plen + chunk - 1) / chunk;
    cmnos_ring_buf *qheap = cls1_ring();
    for (uint32_t i = 0; i < frags; i++) {
        uint8_t *blk = qheap != nullptr ? (uint8_t *)cmnos_ring_buf_reserve(qheap, PKTLOG_FRAG_BLOCK_BYTES) : nullptr;
        if (blk == nullptr) {
            if (type == 1)
                g_pktlog->mac_drops[mac_id < 3 ? mac_id : 0]++;
            else
                missed_count(type);
            return -1;
        }
        memset(blk, 0, PKTLOG_FRAG_BLOCK_BYTES);
        const bool last = i + 1 == frags;
        const uint32_t flen = last ? plen - (frags - 1) * chunk : chunk;
        uint8_t *data = pbuf + i * chunk;
        A_ASSERT_AT(!cmnos_ring_buf_contains(qheap, (char *)data), 1097);
        hif_nbuf *hdr = reinterpret_cast<hif_nbuf *>(blk);
        hif_nbuf *dat = hdr + 1;
        uint8_t *h = blk + 2 * sizeof(hif_nbuf);
        put32(h, PKTLOG_HTT_MSG | pdev_field(mac_id) | ((plen + 48u) & 0xFFFFu) << 16);
        const uint32_t meta = (i & 7u) | (last ? 0u : 8u) | (count & 0xFFu) << 16 | (subtype & 0xFFu) << 24;
        hdr_fill(h + 4, type, flen, meta);
        hdr->next = dat;
        hdr->data = h;
        hdr->len = PKTLOG_HTT_HDROOM;
        hdr->tag = (channel << PKTLOG_Q_CHAN_SHIFT) | 0x201u | (last ? PKTLOG_Q_CHAN_RELEASE : 0u);
        dat->data = data;
        dat->len = (uint16_t)flen;
        if (g_hif_ops.send_list == nullptr || g_hif_ops.send_list(g_pktlog->hif, PKTLOG_PIPE, hdr) != 0) {
            cmnos_ring_buf_release(qheap, blk);
            g_pktlog->frag_send_fail++;
            return -1;
        }
        g_pktlog->frags_sent++;
    }
    return 0;
}

void pktlog_hif_msg_handler(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p2, (void)p3;
    uint8_t *b = reinterpret_cast<uint8_t *>((uintptr_t)p1);
    if (b == nullptr)
        return;
    hif_nbuf *d = reinterpret_cast<hif_nbuf *>(b);
    d->tag = (d->tag & ~(0xFu << PKTLOG_Q_STATE_SHIFT)) | 2u << PKTLOG_Q_STATE_SHIFT;
    const uint32_t payload = get32(b + 28) >> 16;
    if (g_pktlog != nullptr)
        g_pktlog->hif_msgs_sent++;
    if (htt_tgt_htc_send_raw(d, b + 28, payload + 4u) != 0)
        pktlog_htt_done(d);
}

void pktlog_ring_reap_msg_handler(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p2, (void)p3;
    htt_tgt_chan_reap((uint32_t)p1);
}

void pktlog_hif_send_done(hif_nbuf *desc, void *arg)
{
    (void)arg;
    if (desc == nullptr)
        return;
    const uint32_t q = desc->tag;
    uint32_t pending = (q >> PKTLOG_Q_PENDING_SHIFT) & 0xFu;
    if (pending == 0)
        return;
    pending--;
    desc->tag = (q & ~(0xFu << PKTLOG_Q_PENDING_SHIFT)) | pending << PKTLOG_Q_PENDING_SHIFT;
    if (pending != 0 || (q & PKTLOG_Q_RELEASE) == 0)
        return;
    cmnos_ring_buf_release(cls1_ring(), desc);
    const uint32_t ch = (q >> PKTLOG_Q_CHAN_SHIFT) & 0x7Fu;
    if ((q & PKTLOG_Q_CHAN_RELEASE) != 0 && ch < HTT_CHAN_COUNT)
        htt_tgt_chan_release(ch);
}

void pktlog_htt_ring_entry_send(htt_chan_entry *entry, uint32_t channel)
{
    if (entry == nullptr)
        return;
    if (entry->buf == nullptr || g_pktlog == nullptr) {
        /* An entry without a record: nothing to send; its slot goes back. */
        g_pktlog_ring_dropped++;
        htt_tgt_chan_release(channel);
        return;
    }
    const uint32_t kind = entry->flags & 7u;
    A_ASSERT_AT(kind <= 1, 1012);
    if (kind == 1) {
        const uint32_t w = entry->flags;
        if (pktlog_send_fragments((w >> 4) & 0xFFu,
                                  reinterpret_cast<uint8_t *>(entry->buf),
                                  entry->len,
                                  channel,
                                  (w >> 20) & 0xFFu,
                                  (w >> 12) & 0xFFu,
                                  (w >> 28) & 3u) != 0 ||
            entry->len == 0)
            htt_tgt_chan_release(channel);
        return;
    }
    (void)send_mgmt_payload(entry, channel);
}

uint32_t pktlog_ring_entries_dropped(void) { return g_pktlog_ring_dropped; }

void pktlog_decode_info_fill(uint8_t *record)
{
    if (record == nullptr)
        return;
    memset(record, 0, PKTLOG_DECODE_INFO_BYTES);
    /* The version is the text between "IMAGE_VERSION_STRING=" and the
     * first '-'; four characters or fewer are no version and stay out. */
    static const char key[] = "IMAGE_VERSION_STRING=";
    const char *v = image_version_string;
    if (strncmp(v, key, sizeof(key) - 1) == 0) {
        v += sizeof(key) - 1;
        size_t n = 0;
        while (v[n] != '\0' && v[n] != '-')
            n++;
        if (n > 4) {
            if (n > PKTLOG_DECODE_VERSION_BYTES - 1)
                n = PKTLOG_DECODE_VERSION_BYTES - 1;
            memcpy(record + PKTLOG_DECODE_VERSION_OFS, v, n);
        }
    }
    static const char codename[] = "keld";
    memcpy(record + PKTLOG_DECODE_CHIP_OFS, codename, sizeof(codename));
    put32(record + PKTLOG_DECODE_WORD_OFS, 32);
    g_pktlog_decode_info = record;
    if (wal_soc_pkt_info_hooks_get()->decode_toggle != nullptr)
        wal_soc_pkt_info_hooks_get()->decode_toggle();
}

const uint8_t *pktlog_decode_info_last(void) { return g_pktlog_decode_info; }

void pktlog_forget(void) { g_pktlog = nullptr; }

void pktlog_reset(void)
{
    if (g_pktlog != nullptr) {
        memset(g_pktlog->missed, 0, sizeof(g_pktlog->missed));
        g_pktlog->full_drops = 0;
        memset(g_pktlog->mac_drops, 0, sizeof(g_pktlog->mac_drops));
        g_pktlog->frags_sent = g_pktlog->frag_send_fail = g_pktlog->hif_msgs_sent = g_pktlog->dropped_types = 0;
        g_pktlog->evlist_bit9 = 0;
    }
    memset(wal_soc_pkt_info_handler_get(), 0, sizeof(wal_soc_pkt_info_handler));
    wal_soc_pkt_info_algo_reset();
    g_pktlog_ring_dropped = 0;
}

/* ---- the transmit completion's PPDU buffers ---------------------------------------------- */

pktlog_state *pktlog_state_get(void) { return &g_pktlog_state; }

bool pktlog_pdev_enabled(uint32_t mac_id)
{
    return mac_id < 32 && (g_pktlog_state.pdev_mask & (1u << mac_id)) != 0 && g_pktlog_state.ready != 0;
}

void pktlog_ppdu_buffer_post(const void *buf, uint32_t id, uint32_t pdev_id, uint32_t type)
{
    pktlog_state &s = g_pktlog_state;
    s.ppdu_posts++;
    s.last_buf = buf;
    s.last_id = id;
    s.last_pdev = pdev_id;
    s.last_type = type;
}
