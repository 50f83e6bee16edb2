/*
 * HTT target framework: the one HTT context, the receive buffers of the
 * host-to-target direction and their dispatch by message type, the byte
 * rings that hold target-to-host messages by class, and their sending and
 * completion over HTC service 0x300.
 *
 * Threads: htt_tgt_init runs once on the WLAN main init path.  HTC calls
 * the receive, refill and connect callbacks on "WLAN_HIF", so every
 * host-to-target handler runs there, one message at a time.  Target-to-host
 * messages are reserved and sent from several threads; their completions
 * come back on the thread of HTC's send completion.
 *
 * Must never fail on host input: a message of any length or type byte is
 * either handed to its handler (which checks its own length) or returned
 * unhandled and counted.  A full message ring gives no buffer; callers drop
 * their message and the drop is counted.  A send HTC refuses releases its
 * buffer at once, so the rings never clog.
 *
 * Locking: the pending counts are atomic; the receive free list and the
 * hold list are touched only on "WLAN_HIF" and take no lock; a class ring
 * is reserved from by one producer thread at a time (the owners named
 * above).
 */
#include "hostif/htt/htt_tgt.h"
#include "hostif/htt/htt_tgt_testing.h"

#include <cstring>

#include "hostif/htc/htc.h"
#include "hostif/htt/htt_chan.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_ring_buf.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_soc.h"

#define HTT_LOG_MODULE 9
#define HTT_LOG_INFO 1
#define HTT_LOG_ERR 5

#define HTT_CTX_BYTES 500u
#define HTT_RX_ALIGN 64u
/* The pipe maximum used when no pipe layer answers (no HIF yet). */
#define HTT_PIPE_MAX_DEFAULT 2048u
/* Messages held for a sync before holding gives up: one posted buffer must
 * stay with HTC so that the host's releasing sync can still arrive. */
#define HTT_HOLD_MAX (HTT_RX_POSTED - 1u)
#define HTT_H2T_VERSION_REQ 0u
#define HTT_H2T_SYNC 4u
#define HTT_H2T_RESERVED_6 6u /* reserved: keeps the empty handler */

static const uint32_t htt_class_ring_bytes[HTT_CLASSES] = {9728, 9728, 256, 4096, 7168};
static const uint8_t htt_default_done_types[] = {1,  2,  3,  4,  5,  6,  10, 11, 16, 17, 18, 21,
                                                 26, 27, 30, 31, 36, 39, 40, 41, 42, 43, 49, 50};

#define HTT_TRAILER_SLACK 8u

static htt_tgt_ctx *g_htt_tgt_ctx;
static uint32_t *g_htt_counters;
static htc_service g_htt_svc;
static htt_tgt_fw_stats g_htt_stats;
static htt_tgt_fse_stats *g_htt_fse;
static uint8_t g_htt_version_value = 1;
static uint32_t g_htt_ul_pipe = 0xFFFFFFFFu;
static uint32_t g_htt_rx_area;          /* bytes of each receive buffer's data area */
static uint32_t g_htt_rx_topup;         /* a hold release left buffers unposted */
static hif_nbuf *g_htt_rx_descs;        /* the nine receive buffers, for a later WLAN start */
static uint8_t *g_htt_rx_store;

static inline uint32_t htt_headroom(void)
{
    return plat_hif_mode == 3 ? HTT_MODE3_HEADROOM : 0;
}

static void htt_empty_handler(uint8_t *msg, uint32_t len)
{
    (void)msg;
    (void)len;
}

/* Handlers of the extended host-to-target types (HTT_H2T_EXT_FIRST on). */
static htt_h2t_handler_t g_h2t_ext[HTT_H2T_EXT_TYPES];

void htt_tgt_h2t_ext_handler_set(uint32_t type, htt_h2t_handler_t fn)
{
    if (type >= HTT_H2T_EXT_FIRST && type < HTT_H2T_EXT_FIRST + HTT_H2T_EXT_TYPES)
        g_h2t_ext[type - HTT_H2T_EXT_FIRST] = fn;
}

htt_tgt_ctx *htt_tgt_ctx_get(void)
{
    return g_htt_tgt_ctx;
}

uint32_t *htt_tgt_counters(void)
{
    return g_htt_counters;
}

htt_tgt_fw_stats *htt_tgt_stats(void)
{
    return &g_htt_stats;
}

htt_tgt_fse_stats *htt_tgt_fse_stats_get(void)
{
    return g_htt_fse;
}

uint8_t htt_tgt_version_value(void)
{
    return g_htt_version_value;
}

cmnos_ring_buf *htt_tgt_class_ring(uint32_t cls)
{
    if (g_htt_tgt_ctx == nullptr || cls < 1 || cls > HTT_CLASSES)
        return nullptr;
    return g_htt_tgt_ctx->bufq[cls - 1];
}

/*
 * Bytes a message of len takes in its ring: the descriptor, the message,
 * the mode's headroom, and 8 bytes behind it.  The descriptor's length word
 * has bit 7 set, which HTC reads as part of the storage size, so HTC may
 * find up to 8 bytes of room after the message and put its credit trailer
 * there: those bytes must be this record's, never the next one's header.
 */
uint32_t htt_tgt_alloc_need(uint32_t len)
{
    return HTT_BUF_PREFIX + len + htt_headroom() + HTT_TRAILER_SLACK;
}

static inline void htt_count(uint32_t type)
{
    if (g_htt_counters != nullptr && type < HTT_COUNTER_WORDS)
        g_htt_counters[type]++;
}

/* ---- HTC service -------------------------------------------------------------- */

/* The largest message of the service's pipe toward the host. */
static uint32_t htt_pipe_max(void)
{
    if (g_hif_ops.lookup == nullptr || g_hif_ops.pipe_max_msg == nullptr)
        return 0;
    int up = g_hif_ops.lookup(HTT_SVC_ID, 1);
    if (up < 0)
        return 0;
    g_htt_ul_pipe = (uint32_t)up;
    return g_hif_ops.pipe_max_msg((uint32_t)up);
}

void htt_tgt_send_complete(uint32_t ep, hif_nbuf *list)
{
    (void)ep;
    while (list != nullptr) {
        hif_nbuf *b = list;
        list = b->next;
        b->next = nullptr;
        uint8_t type = htt_tgt_msg_of(b)[0];
        htt_t2h_done_t fn = type < HTT_T2H_TYPES && g_htt_tgt_ctx ? g_htt_tgt_ctx->t2h_done[type] : nullptr;
        /* A message handed over a ring channel without a completion of its
         * own goes back to its channel, whose producer frees it when it
         * reaps: freeing it here would leave the entry taken for good and
         * free the message twice. */
        const uint32_t queue = (b->tag >> 1) & 0x7Fu;
        if ((fn == nullptr || fn == htt_tgt_msg_free) && (b->tag & 1u) != 0 && queue < HTT_CHAN_COUNT) {
            htt_tgt_chan_release(queue);
            continue;
        }
        /* A type nobody installed a completion for still owns a ring
         * record: release it, or the class's ring would stop. */
        if (fn == nullptr)
            fn = htt_tgt_msg_free;
        fn(b);
    }
}

uint32_t htt_tgt_ep_connected(htc_service *svc, uint32_t ep, const uint8_t *meta_in, uint32_t meta_len,
                              uint8_t *meta_out, uint32_t *meta_out_len)
{
    (void)svc;
    (void)meta_in;
    (void)meta_len;
    (void)meta_out;
    if (meta_out_len != nullptr)
        *meta_out_len = 0;
    if (g_htt_tgt_ctx != nullptr)
        g_htt_tgt_ctx->endpoint = ep;
    return 0;
}

static void htt_tgt_htc_connect(htt_tgt_ctx *c, uint32_t pipe_max)
{
    c->max_msg_len = pipe_max;
    memset(&g_htt_svc, 0, sizeof(g_htt_svc));
    g_htt_svc.service_id = HTT_SVC_ID;
    g_htt_svc.MaxSvcMsgSize = (uint16_t)(pipe_max > 8 ? (pipe_max - 8 > 0xFFFF ? 0xFFFF : pipe_max - 8) : 0);
    g_htt_svc.send_done = htt_tgt_send_complete;
    g_htt_svc.connect = htt_tgt_ep_connected;
    g_htt_svc.recv_array = htt_tgt_htc_recv;
    g_htt_svc.ep_start = htt_tgt_rx_bufs_refill;
    /* Without HTC (the WLAN layers brought up alone) there is nothing to
     * link to; the context still works for building messages. */
    if (htc_instance_get(0) != nullptr)
        htc_service_register(0, &g_htt_svc);
}

/* ---- init --------------------------------------------------------------------- */

/* Every receive buffer back on the free list, each over its own data area:
 * buffer i is the 288 bytes at i * 288 of the block, its data area the 268
 * bytes after its 20-byte descriptor place.  The descriptors themselves are
 * the HIF's records, kept beside the block (they also carry the buffer's
 * end, which the HIF checks a post against). */
static void htt_rx_bufs_chain(htt_tgt_ctx *c)
{
    c->rx_free = nullptr;
    for (uint32_t i = HTT_RX_BUFS; i-- > 0;) {
        uint8_t *area = g_htt_rx_store + i * HTT_RX_BUF_BYTES + (HTT_RX_BUF_BYTES - HTT_RX_DATA_BYTES);
        htc_nbuf_init(&g_htt_rx_descs[i], area, (uint16_t)HTT_RX_DATA_BYTES, 0);
        g_htt_rx_descs[i].next = c->rx_free;
        c->rx_free = &g_htt_rx_descs[i];
    }
}

/* The bytes every receive buffer holds once the HIF has moved its data up
 * to a 64-byte boundary: the 288-byte stride puts alternate data areas 32
 * bytes apart in that alignment, so the smaller room bounds the pipe. */
static uint32_t htt_rx_room(void)
{
    uint32_t room = HTT_RX_DATA_BYTES;
    for (uint32_t i = 0; i < HTT_RX_BUFS; i++) {
        const hif_nbuf &b = g_htt_rx_descs[i];
        const uintptr_t start = ((uintptr_t)b.data + HTT_RX_ALIGN - 1) & ~(uintptr_t)(HTT_RX_ALIGN - 1);
        const uint32_t r = (uintptr_t)b.buf_end > start ? (uint32_t)((uintptr_t)b.buf_end - start) : 0u;
        if (r < room)
            room = r;
    }
    return room;
}

void htt_tgt_init(void)
{
    if (g_htt_tgt_ctx != nullptr) {
        /* A later WLAN start: HTC instance 0 is new and the engines that
         * held the receive buffers were torn down with the last stop.  Link
         * the service again, take every buffer back, forget the endpoint
         * and any hold; the rings, tables and counters stay. */
        htt_tgt_ctx *c = g_htt_tgt_ctx;
        c->endpoint = 0xFFFFFFFFu;
        c->hold = 0;
        c->host_sync = 0;
        c->hold_head = c->hold_tail = nullptr;
        g_htt_rx_topup = 0;
        htt_rx_bufs_chain(c);
        g_htt_svc.next = nullptr;
        if (htc_instance_get(0) != nullptr)
            htc_service_register(0, &g_htt_svc);
        return;
    }
    static_assert(sizeof(htt_tgt_ctx) <= HTT_CTX_BYTES, "context fits its allocation");
    htt_tgt_ctx *c = static_cast<htt_tgt_ctx *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, HTT_CTX_BYTES, 0));
    g_htt_tgt_ctx = c;
    c->endpoint = 0xFFFFFFFFu;
    if (g_htt_counters == nullptr)
        g_htt_counters = static_cast<uint32_t *>(
            cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, HTT_COUNTER_WORDS * 4u, 0));

    /* Receive buffers: nine of 288 bytes in one block from arena 0. */
    g_htt_rx_area = HTT_RX_DATA_BYTES;
    g_htt_rx_descs =
        static_cast<hif_nbuf *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, HTT_RX_BUFS * sizeof(hif_nbuf), 0));
    g_htt_rx_store = static_cast<uint8_t *>(
        cmnos_allocram(0 | CMNOS_ALLOCRAM_SOC_FALLBACK, HTT_RX_BUFS * HTT_RX_BUF_BYTES, HTT_RX_ALIGN));
    htt_rx_bufs_chain(c);

    for (uint32_t i = 0; i < HTT_CLASSES; i++) {
        c->bufq[i] = cmnos_ring_buf_create(1 | CMNOS_ALLOCRAM_SOC_FALLBACK, htt_class_ring_bytes[i],
                                           CMNOS_RING_BUF_NO_RESET);
        c->pending[i] = 0;
    }

    uint32_t pipe_max = htt_pipe_max();
    if (pipe_max == 0)
        pipe_max = HTT_PIPE_MAX_DEFAULT;
    htt_tgt_htc_connect(c, pipe_max);
    /* A host-to-target message is at most what a buffer holds: the receive
     * pipe is bounded to it, and HTC refuses a longer one, whose length
     * field says more than arrived, with a counted protocol error. */
    g_htt_svc.rx_room = (uint16_t)htt_rx_room();

    for (uint32_t i = 0; i < HTT_H2T_TYPES; i++)
        c->h2t_handler[i] = htt_empty_handler;
    for (htt_h2t_handler_t &h : g_h2t_ext)
        h = htt_empty_handler;
    c->h2t_handler[HTT_H2T_VERSION_REQ] = htt_tgt_h2t_version_req;
    c->h2t_handler[HTT_H2T_SYNC] = htt_tgt_h2t_sync;
    c->h2t_handler[HTT_H2T_RESERVED_6] = htt_empty_handler;
    c->t2h_done[0] = htt_tgt_msg_free;
    c->t2h_done[HTT_T2H_MASK_COUNT_TYPE] = htt_tgt_msg_free;

    c->hold = 0;
    c->tgt_sync = 0;
    c->host_sync = 0;
    c->hold_head = nullptr;
    c->hold_tail = nullptr;
}

void htt_tgt_default_done_install(void)
{
    htt_tgt_ctx *c = g_htt_tgt_ctx;
    if (c == nullptr || g_htt_fse != nullptr)
        return;
    for (uint8_t t : htt_default_done_types)
        htt_tgt_t2h_set_default_free(t);
    htt_tgt_fse_stats *f =
        static_cast<htt_tgt_fse_stats *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(htt_tgt_fse_stats), 0));
    f->area0 = static_cast<uint32_t *>(cmnos_allocram(0 | CMNOS_ALLOCRAM_SOC_FALLBACK, 256, 128));
    f->area0[0] = (f->area0[0] & ~0xFFu) | 4u | (8u << 4);
    f->area0[2] |= (1u << 0) | (1u << 3) | (1u << 27);
    f->area1 = static_cast<uint32_t *>(cmnos_allocram(0 | CMNOS_ALLOCRAM_SOC_FALLBACK, 4096, 128));
    f->value = 31;
    f->drop_cnt = 0;
    g_htt_fse = f;
}

void htt_tgt_t2h_set_default_free(uint32_t type)
{
    if (g_htt_tgt_ctx != nullptr && type < HTT_T2H_TYPES)
        g_htt_tgt_ctx->t2h_done[type] = htt_tgt_msg_free;
}

void htt_tgt_reset(void)
{
    g_htt_tgt_ctx = nullptr;
    g_htt_counters = nullptr;
    g_htt_fse = nullptr;
    memset(&g_htt_svc, 0, sizeof(g_htt_svc));
    memset(&g_htt_stats, 0, sizeof(g_htt_stats));
    g_htt_version_value = 1;
    g_htt_ul_pipe = 0xFFFFFFFFu;
    g_htt_rx_area = 0;
    g_htt_rx_topup = 0;
    g_htt_rx_descs = nullptr;
    g_htt_rx_store = nullptr;
}

/* ---- reception ---------------------------------------------------------------- */

void htt_tgt_rx_bufs_post(uint32_t ep, uint32_t n)
{
    htt_tgt_ctx *c = g_htt_tgt_ctx;
    if (c == nullptr || htc_instance_get(0) == nullptr)
        return;
    for (uint32_t i = 0; i < n; i++) {
        hif_nbuf *b = c->rx_free;
        if (b == nullptr) {
            g_htt_stats.rx_post_fail++;
            return;
        }
        c->rx_free = b->next;
        b->next = nullptr;
        htc_return_buffers(0, ep, b);
    }
}

void htt_tgt_rx_bufs_refill(uint32_t ep)
{
    htt_tgt_rx_bufs_post(ep, HTT_RX_POSTED);
}

/* Puts a handled buffer back on the free list with its data pointer at the
 * start of its area again (HTC moved it past the 8-byte header). */
static void htt_rx_buf_free(htt_tgt_ctx *c, hif_nbuf *b)
{
    if (b->buf_end != nullptr && g_htt_rx_area != 0)
        b->data = b->buf_end - g_htt_rx_area;
    else
        b->data -= HTC_HDR_LEN;
    b->next = c->rx_free;
    c->rx_free = b;
}

/* After a hold release: gives HTC all but the one working buffer back. */
static void htt_rx_topup(htt_tgt_ctx *c, uint32_t ep)
{
    if (!g_htt_rx_topup)
        return;
    g_htt_rx_topup = 0;
    uint32_t nfree = 0;
    for (hif_nbuf *f = c->rx_free; f != nullptr; f = f->next)
        nfree++;
    if (nfree > 1)
        htt_tgt_rx_bufs_post(ep, nfree - 1);
}

static void htt_rx_dispatch(htt_tgt_ctx *c, uint32_t ep, hif_nbuf *b, bool post_first)
{
    /* Posting first keeps eight buffers with HTC while this one is handled. */
    if (post_first)
        htt_tgt_rx_bufs_post(ep, 1);
    uint32_t len = b->len;
    if (len == 0) {
        g_htt_stats.h2t_short++;
    } else {
        uint8_t type = b->data[0];
        htt_h2t_handler_t fn = nullptr;
        if (type < HTT_H2T_TYPES)
            fn = c->h2t_handler[type];
        else if (type >= HTT_H2T_EXT_FIRST && type < HTT_H2T_EXT_FIRST + HTT_H2T_EXT_TYPES)
            fn = g_h2t_ext[type - HTT_H2T_EXT_FIRST];
        if (type >= HTT_H2T_TYPES && fn == nullptr) {
            g_htt_stats.h2t_bad_type++;
            WLAN_LOG(HTT_LOG_MODULE, HTT_LOG_ERR, "htt h2t: type %d has no handler, len %d", type, len);
        } else if (fn != nullptr) {
            fn(b->data, len);
        }
    }
    htt_rx_buf_free(c, b);
    /* A release ran inside this message's handler. */
    if (post_first)
        htt_rx_topup(c, ep);
}

static void htt_hold_append(htt_tgt_ctx *c, uint32_t ep, hif_nbuf *b)
{
    b->next = nullptr;
    /* The endpoint rides in the first word of the stripped HTC header. */
    memcpy(b->data - 4, &ep, 4);
    if (c->hold_tail != nullptr)
        c->hold_tail->next = b;
    else
        c->hold_head = b;
    c->hold_tail = b;
    g_htt_stats.h2t_held++;
}

static uint32_t htt_hold_count(const htt_tgt_ctx *c)
{
    uint32_t n = 0;
    for (const hif_nbuf *b = c->hold_head; b != nullptr; b = b->next)
        n++;
    return n;
}

/* Dispatches held buffers in arrival order until the list is empty or a
 * released sync holds again.  Held buffers were not replaced while held:
 * the dispatch that ends the release tops HTC's posted buffers up again. */
static void htt_hold_release(htt_tgt_ctx *c)
{
    while (!c->hold && c->hold_head != nullptr) {
        hif_nbuf *b = c->hold_head;
        c->hold_head = b->next;
        if (c->hold_head == nullptr)
            c->hold_tail = nullptr;
        b->next = nullptr;
        uint32_t ep;
        memcpy(&ep, b->data - 4, 4);
        g_htt_rx_topup = 1;
        g_htt_stats.h2t_released++;
        htt_rx_dispatch(c, ep, b, false);
    }
}

void htt_tgt_htc_recv(uint32_t ep, hif_nbuf **bufs, uint32_t count)
{
    htt_tgt_ctx *c = g_htt_tgt_ctx;
    if (c == nullptr || bufs == nullptr)
        return;
    for (uint32_t i = 0; i < count; i++) {
        hif_nbuf *b = bufs[i];
        if (b == nullptr)
            continue;
        bool is_sync = b->len != 0 && b->data[0] == HTT_H2T_SYNC;
        /* A sync is never held: it is the only message that can end a hold. */
        if (c->hold && !is_sync) {
            if (htt_hold_count(c) < HTT_HOLD_MAX) {
                htt_hold_append(c, ep, b);
                continue;
            }
            /* Holding more would leave HTC without a buffer for the
             * releasing sync: give the hold up, keeping arrival order. */
            WLAN_LOG(HTT_LOG_MODULE, HTT_LOG_ERR, "htt h2t: hold list full, released %d", htt_hold_count(c));
            htt_hold_append(c, ep, b);
            c->hold = 0;
            htt_hold_release(c);
            htt_rx_topup(c, ep);
            continue;
        }
        htt_rx_dispatch(c, ep, b, true);
    }
}

void htt_tgt_h2t_sync(uint8_t *msg, uint32_t len)
{
    htt_tgt_ctx *c = g_htt_tgt_ctx;
    if (c == nullptr || len < 2) {
        g_htt_stats.h2t_short++;
        return;
    }
    c->host_sync = msg[1];
    if ((int8_t)(uint8_t)(c->tgt_sync - c->host_sync) < 0) {
        c->hold = 1;
        return;
    }
    /* The host is no longer ahead: what waited is handled now, in order. */
    if (c->hold || c->hold_head != nullptr) {
        c->hold = 0;
        htt_hold_release(c);
    }
}

/* ---- version handshake -------------------------------------------------------- */

static inline void put_le32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

void htt_tgt_h2t_version_req(uint8_t *msg, uint32_t len)
{
    uint32_t value = 1;
    if (len > 7 && msg[4] == 5) {
        value = (uint32_t)msg[6] | (uint32_t)msg[7] << 8;
        if (value != 21 && value != 1 && value != 2)
            value = 21;
    }
    g_htt_version_value = (uint8_t)value;

    hif_nbuf *buf = htt_tgt_msg_alloc(8);
    if (buf == nullptr) {
        WLAN_LOG(HTT_LOG_MODULE, HTT_LOG_ERR, "htt version conf dropped: no buffer");
        return;
    }
    uint8_t *m = htt_tgt_msg_of(buf);
    put_le32(m, 0x00038800u);
    m[4] = 5;
    m[5] = 4;
    m[6] = (uint8_t)value;
    m[7] = (uint8_t)(value >> 8);
    htt_count(0);
    htt_tgt_msg_send(buf, m, 8);

    buf = htt_tgt_msg_alloc(HTT_T2H_MASK_COUNT_LEN);
    if (buf == nullptr) {
        WLAN_LOG(HTT_LOG_MODULE, HTT_LOG_ERR, "htt mask count dropped: no buffer");
        return;
    }
    m = htt_tgt_msg_of(buf);
    memset(m, 0, HTT_T2H_MASK_COUNT_LEN);
    htt_tgt_fill_mask_counts(m);
    m[0] = HTT_T2H_MASK_COUNT_TYPE;
    htt_count(HTT_T2H_MASK_COUNT_TYPE);
    htt_tgt_msg_send(buf, m, HTT_T2H_MASK_COUNT_LEN);
}

/* ---- allocation, sending, completion ------------------------------------------ */

static inline uint32_t htt_chan_class(uint32_t channel)
{
    return channel == 0 ? HTT_CLASS_CHAN0 : channel == 1 ? HTT_CLASS_CHAN1 : HTT_CLASS_PKTLOG;
}

static hif_nbuf *htt_reserve(uint32_t cls, uint32_t size, uint32_t queue)
{
    cmnos_ring_buf *ring = htt_tgt_class_ring(cls);
    if (ring == nullptr || size > 0xFFFFu)
        return nullptr;
    void *p = cmnos_ring_buf_reserve(ring, htt_tgt_alloc_need(size));
    if (p == nullptr)
        return nullptr;
    hif_nbuf *b = static_cast<hif_nbuf *>(p);
    memset(b, 0, HTT_BUF_PREFIX);
    /* Tagged now, so a buffer released without being sent finds its ring. */
    b->tag = (queue << 1) | 1u;
    return b;
}

hif_nbuf *htt_tgt_hif_svc_msg_alloc(uint32_t size, uint32_t wow)
{
    uint32_t cls = wow == 1 ? HTT_CLASS_WOW : HTT_CLASS_T2H;
    hif_nbuf *b = htt_reserve(cls, size, wow == 1 ? HTT_QUEUE_WOW : HTT_QUEUE_T2H);
    if (b == nullptr) {
        /* The caller drops its message; the image goes on. */
        __atomic_fetch_add(&g_htt_stats.alloc_fail, 1u, __ATOMIC_RELAXED);
        WLAN_LOG(HTT_LOG_MODULE, HTT_LOG_ERR, "htt msg alloc failed, class %d size %d", cls, size);
    }
    return b;
}

hif_nbuf *htt_tgt_msg_alloc(uint32_t size)
{
    return htt_tgt_hif_svc_msg_alloc(size, 0);
}

hif_nbuf *htt_tgt_msg_alloc_cb(uint32_t size)
{
    return htt_tgt_hif_svc_msg_alloc(size, 0);
}

hif_nbuf *htt_tgt_chan_msg_alloc(uint32_t size, uint32_t channel)
{
    if (channel > 3)
        return nullptr;
    return htt_reserve(htt_chan_class(channel), size, channel);
}

void htt_tgt_msg_trim(hif_nbuf *buf, uint32_t len)
{
    cmnos_ring_buf *ring = htt_tgt_class_ring(HTT_CLASS_T2H);
    if (ring != nullptr && buf != nullptr)
        cmnos_ring_buf_shrink(ring, buf, htt_tgt_alloc_need(len));
}

void htt_tgt_chan_msg_trim(hif_nbuf *buf, uint32_t len, uint32_t channel)
{
    cmnos_ring_buf *ring = channel > 3 ? nullptr : htt_tgt_class_ring(htt_chan_class(channel));
    if (ring != nullptr && buf != nullptr)
        cmnos_ring_buf_shrink(ring, buf, htt_tgt_alloc_need(len));
}

/* The descriptor as HIF and HTC read it.  buf_end is left null: HTC writes
 * its header over bytes 20 to 27 of this descriptor, and a null there makes
 * it see no tail room instead of a stale bound. */
static void htt_desc_fill(hif_nbuf *buf, uint8_t *msg, uint32_t len)
{
    buf->next = nullptr;
    buf->data = msg;
    buf->len = (uint16_t)len;
    buf->rsvd0 = 0;
    buf->w12 = 0;
    buf->w14 = (uint16_t)(0x80u | ((len + htt_headroom()) << 4));
    buf->buf_end = nullptr;
    buf->rsvd1 = 0;
}

static int htt_htc_send(hif_nbuf *buf, uint32_t len)
{
    htt_tgt_ctx *c = g_htt_tgt_ctx;
    if (c == nullptr || htc_instance_get(0) == nullptr || len + HTC_HDR_LEN > c->max_msg_len)
        return -1;
    return htc_send(0, c->endpoint, buf);
}

int htt_tgt_send(hif_nbuf *buf, uint8_t *msg, uint32_t len, uint32_t cls)
{
    htt_tgt_ctx *c = g_htt_tgt_ctx;
    if (c == nullptr || buf == nullptr || cls < 1 || cls > HTT_CLASSES)
        return -1;
    __atomic_fetch_add(&c->pending[cls - 1], 1u, __ATOMIC_RELAXED);
    htt_desc_fill(buf, msg, len);
    int r = htt_htc_send(buf, len);
    if (r != 0) {
        /* Not taken (no endpoint yet, or too long): release it now, in
         * order, through the type's completion. */
        __atomic_fetch_add(&g_htt_stats.send_fail, 1u, __ATOMIC_RELAXED);
        hif_nbuf *one = buf;
        one->next = nullptr;
        htt_tgt_send_complete(c->endpoint, one);
    }
    return r;
}

int htt_tgt_msg_send(hif_nbuf *buf, uint8_t *msg, uint32_t len)
{
    if (buf == nullptr)
        return -1;
    buf->tag = (HTT_QUEUE_T2H << 1) | 1u;
    return htt_tgt_send(buf, msg, len, HTT_CLASS_T2H);
}

int htt_tgt_msg_send_wow(hif_nbuf *buf, uint8_t *msg, uint32_t len)
{
    if (buf == nullptr)
        return -1;
    buf->tag = (HTT_QUEUE_WOW << 1) | 1u;
    return htt_tgt_send(buf, msg, len, HTT_CLASS_WOW);
}

int htt_tgt_htc_send_raw(hif_nbuf *buf, uint8_t *msg, uint32_t len)
{
    if (buf == nullptr)
        return -1;
    htt_desc_fill(buf, msg, len);
    return htt_htc_send(buf, len);
}

void htt_tgt_msg_free(hif_nbuf *buf)
{
    htt_tgt_ctx *c = g_htt_tgt_ctx;
    if (c == nullptr || buf == nullptr)
        return;
    uint32_t q = (buf->tag >> 1) & 0x7Fu;
    uint32_t cls = q == HTT_QUEUE_T2H ? HTT_CLASS_T2H : q > HTT_QUEUE_T2H ? HTT_CLASS_WOW : htt_chan_class(q);
    uint32_t *p = &c->pending[cls - 1];
    uint32_t v = __atomic_load_n(p, __ATOMIC_RELAXED);
    while (v != 0 && !__atomic_compare_exchange_n(p, &v, v - 1, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
    }
    cmnos_ring_buf_release(c->bufq[cls - 1], buf);
}

uint32_t htt_tgt_hif_has_room(void)
{
    htt_tgt_ctx *c = g_htt_tgt_ctx;
    if (c == nullptr || g_hif_ops.src_free == nullptr)
        return 0;
    uint32_t pipe = g_htt_ul_pipe;
    htc_instance *inst = htc_instance_get(0);
    if (inst != nullptr && c->endpoint < HTC_EP_COUNT)
        pipe = inst->Endpoints[c->endpoint].ul_pipe;
    if (pipe == 0xFFFFFFFFu || pipe == 0xFFu)
        return 0;
    return g_hif_ops.src_free(pipe);
}
