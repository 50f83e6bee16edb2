/*
 * Packet information: producers on any thread reserve room with
 * wal_soc_pkt_info_post and commit it with wal_soc_pkt_info_post_ext (or do
 * both with wal_soc_pkt_info_copy_post).  The packet log registers its
 * buffer provider and commit in the handler record
 * (_wal_soc_register_pkt_info_handler, from the WMI enable on "WLAN RT0");
 * until then, and while no class is enabled, a reservation fails and a
 * commit is only remembered (the event tracer commits its own ring memory,
 * which needs no reservation).  With class 23 among its classes the
 * registration takes receive-filter flag 0x1000 on the current pdev
 * through the WAL soc's hooks, and the unregistration gives it back.  The
 * record of the last commit is written without a lock: it is a trace for
 * tests and dumps, and concurrent committers may mix its fields.
 *
 * The on/off algorithm keeps the last six traffic samples; over them it
 * takes, per counter, the mean without the largest and the smallest sample
 * and compares the means (and the msdu and ppdu sums of the transmit and
 * receive means) with the enable thresholds while the packet log is off
 * and the higher disable thresholds while it is on, so a level between
 * the two keeps the present state.  A sample of a phy mode it does not
 * monitor, or too few samples, keeps the packet log on.
 */
#include "hostif/pktlog/pktlog_info.h"

#include <cstring>

#include "hostif/pktlog/pktlog.h"
#include "kora/kora.h"
#include "platform/log/wlan_log.h"

#define WAL_SOC_LOG_MODULE 5u
#define WAL_SOC_LOG_INFO 3u

namespace {

wal_soc_pkt_info_post_rec wal_soc_pkt_info_last;
wal_soc_pkt_info_alloc_fn wal_soc_pkt_info_provider;
wal_soc_pkt_info_handler wal_soc_pkt_handler;
wal_soc_pkt_info_hooks wal_soc_pkt_hooks;

/* Head room in front of the data of every packet-log block. */
#define WAL_SOC_PKT_HEADROOM 80u
/* Types whose record is handed to the commit as its block. */
#define WAL_SOC_PKT_BLOCK_TYPES 0x360004C0u

/* The averages and thresholds, in the record's order. */
enum { AVG_TX_MSDU, AVG_TX_PPDU, AVG_RX_MSDU, AVG_RX_PPDU, AVG_MSDU_SUM, AVG_PPDU_SUM, AVG_COUNT };
const uint32_t k_enable_thresh[AVG_COUNT] = {600, 2500, 600, 2000, 650, 3000};
const uint32_t k_disable_thresh[AVG_COUNT] = {700, 3200, 700, 3200, 900, 4000};
const uint32_t k_monitored_modes[] = {6, 7, 9, 10, 12, 13, 14, 15};

#define ALGO_REASON_UNMONITORED 1u
#define ALGO_REASON_TRAFFIC 2u
#define ALGO_REC_AVG_OFS 8u
#define ALGO_REC_THRESH_OFS 32u
#define ALGO_REC_SAMPLES_OFS 56u
#define ALGO_REC_WIDX_OFS (ALGO_REC_SAMPLES_OFS + WAL_SOC_PKT_INFO_SAMPLES * 24u)
#define ALGO_REC_COUNT_OFS (ALGO_REC_WIDX_OFS + 4u)

struct pkt_info_algo {
    kora_mutex_t lock;
    bool lock_ready;
    wal_soc_pkt_info_sample ring[WAL_SOC_PKT_INFO_SAMPLES];
    uint32_t widx;  /* next slot */
    uint32_t count; /* samples stored since the last clear */
    uint32_t avg[AVG_COUNT];
    uint32_t state; /* 1 on, 0 off */
};
pkt_info_algo g_algo;

/* The buffer list (under the same lock). */
struct pkt_info_bufs {
    bool attached;
    wal_soc_pkt_info_consumer consumer;
    wal_soc_pkt_info_buf *open;
    wal_soc_pkt_info_buf *qhead;
    wal_soc_pkt_info_buf **qtail;
    wal_soc_pkt_info_buf *free;
};
pkt_info_bufs g_bufs = {false, {}, nullptr, nullptr, &g_bufs.qhead, nullptr};

#define WAL_SOC_PKT_INFO_BUF_ROOM (WAL_SOC_PKT_INFO_BUF_BYTES - WAL_SOC_PKT_INFO_BUF_HDR_BYTES)
#define WAL_SOC_PKT_TYPE_FLUSH 26u

inline void put32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

kora_mutex_t *algo_lock(void)
{
    /* The first user is the soc's attach (or a test) on one thread. */
    if (!g_algo.lock_ready) {
        kora_mutex_init(&g_algo.lock);
        g_algo.lock_ready = true;
    }
    return &g_algo.lock;
}

/* (sum - max - min) / (n - 2) over n >= 3 values. */
uint32_t trimmed_mean(const uint32_t *v, uint32_t n)
{
    uint64_t sum = 0;
    uint32_t lo = v[0], hi = v[0];
    for (uint32_t i = 0; i < n; i++) {
        sum += v[i];
        lo = v[i] < lo ? v[i] : lo;
        hi = v[i] > hi ? v[i] : hi;
    }
    return (uint32_t)((sum - lo - hi) / (n - 2u));
}

void algo_record_fill(uint8_t *r, uint32_t state, uint32_t reason, const uint32_t *thresh)
{
    memset(r, 0, WAL_SOC_PKT_INFO_ALGO_BYTES);
    r[0] = (uint8_t)state;
    r[4] = (uint8_t)reason;
    for (uint32_t i = 0; i < AVG_COUNT; i++) {
        put32(r + ALGO_REC_AVG_OFS + 4u * i, g_algo.avg[i]);
        put32(r + ALGO_REC_THRESH_OFS + 4u * i, thresh[i]);
    }
    for (uint32_t s = 0; s < WAL_SOC_PKT_INFO_SAMPLES; s++) {
        const wal_soc_pkt_info_sample &x = g_algo.ring[s];
        const uint32_t w[6] = {x.rx_msdu, x.rx_ppdu, x.tx_msdu, x.tx_ppdu, x.phy_mode, x.reserved};
        for (uint32_t i = 0; i < 6; i++)
            put32(r + ALGO_REC_SAMPLES_OFS + 24u * s + 4u * i, w[i]);
    }
    put32(r + ALGO_REC_WIDX_OFS, g_algo.widx);
    put32(r + ALGO_REC_COUNT_OFS, g_algo.count);
}

void buf_queue(wal_soc_pkt_info_buf *b)
{
    b->next_slot = 0;
    *g_bufs.qtail = b;
    g_bufs.qtail = &b->next;
}

wal_soc_pkt_info_buf *buf_dequeue(void)
{
    wal_soc_pkt_info_buf *b = g_bufs.qhead;
    if (b == nullptr)
        return nullptr;
    g_bufs.qhead = b->next;
    if (g_bufs.qhead == nullptr)
        g_bufs.qtail = &g_bufs.qhead;
    b->next_slot = 0;
    return b;
}

void buf_clear(wal_soc_pkt_info_buf *b)
{
    memset(b, 0, WAL_SOC_PKT_INFO_BUF_BYTES);
    b->size = WAL_SOC_PKT_INFO_BUF_BYTES;
}

/* A buffer to fill: one given back, a new one from the provider, else the
 * oldest queued one again. */
wal_soc_pkt_info_buf *buf_get(const wal_soc_pkt_info_handler *h)
{
    wal_soc_pkt_info_buf *b = g_bufs.free;
    if (b != nullptr) {
        g_bufs.free = b->next;
        buf_clear(b);
        return b;
    }
    void *room = nullptr;
    if (h->getbuf != nullptr && h->getbuf(h->handler_ctx, &room, 0, WAL_SOC_PKT_INFO_BUF_BYTES, 0) != 0 &&
        room != nullptr) {
        b = static_cast<wal_soc_pkt_info_buf *>(room);
        buf_clear(b);
        return b;
    }
    b = buf_dequeue();
    if (b != nullptr) {
        const uint32_t lost = b->lost + b->count;
        buf_clear(b);
        b->lost = lost;
    }
    return b;
}

/* Packs a record into the open buffer; true with *data set, and *queued
 * when a buffer went to the queue. */
bool buf_reserve(const wal_soc_pkt_info_handler *h, void **data, uint32_t type, uint32_t length, bool *queued)
{
    const uint32_t need = WAL_SOC_PKT_INFO_REC_HDR_BYTES + ((length + 3u) & ~3u);
    if (length == 0 || length > 0xFFFFu || need > WAL_SOC_PKT_INFO_BUF_ROOM)
        return false;
    if (g_bufs.open != nullptr && g_bufs.open->used + need > WAL_SOC_PKT_INFO_BUF_ROOM) {
        buf_queue(g_bufs.open);
        g_bufs.open = nullptr;
        *queued = true;
    }
    if (g_bufs.open == nullptr)
        g_bufs.open = buf_get(h);
    wal_soc_pkt_info_buf *b = g_bufs.open;
    if (b == nullptr)
        return false;
    uint8_t *r = reinterpret_cast<uint8_t *>(b) + WAL_SOC_PKT_INFO_BUF_HDR_BYTES + b->used;
    r[0] = (uint8_t)type;
    r[1] = type == WAL_SOC_PKT_INFO_ALGO_TYPE ? (uint8_t)WAL_SOC_PKT_INFO_REC_FLAG_ALGO : 0u;
    r[2] = (uint8_t)length;
    r[3] = (uint8_t)(length >> 8);
    b->used += need;
    b->count++;
    if (type == WAL_SOC_PKT_TYPE_FLUSH)
        b->flags |= WAL_SOC_PKT_INFO_BUF_FLUSH;
    *data = r + WAL_SOC_PKT_INFO_REC_HDR_BYTES;
    return true;
}

void consumer_tell(bool queued)
{
    const wal_soc_pkt_info_consumer c = g_bufs.consumer;
    if (queued && c.queued != nullptr)
        c.queued(c.ctx);
}

}  // namespace

/* ---- the handler record and the posts --------------------------------------------- */

wal_soc_pkt_info_handler *wal_soc_pkt_info_handler_get(void) { return &wal_soc_pkt_handler; }

void wal_soc_pkt_info_hooks_set(const wal_soc_pkt_info_hooks *hooks)
{
    wal_soc_pkt_hooks = hooks != nullptr ? *hooks : wal_soc_pkt_info_hooks{};
}

const wal_soc_pkt_info_hooks *wal_soc_pkt_info_hooks_get(void) { return &wal_soc_pkt_hooks; }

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
    /* In auto mode the algorithm's decision holds the records back. */
    if (h->auto_mode != 0 && g_algo.state == 0)
        return 0;
    if (g_bufs.attached) {
        kora_mutex_t *m = algo_lock();
        kora_mutex_lock(m);
        bool queued = false;
        const bool ok = g_bufs.attached && buf_reserve(h, data, type, length, &queued);
        kora_mutex_unlock(m);
        consumer_tell(queued);
        return ok ? 1u : 0u;
    }
    if (h->getbuf == nullptr || (h->event_bitmap & 0x7FFFFFFFu) == 0)
        return 0;
    void *buf = nullptr;
    if (h->getbuf(h->handler_ctx, &buf, type, length, 0) == 0 || buf == nullptr)
        return 0;
    *data = buf;
    return 1;
}

void wal_soc_pkt_info_provider_set(wal_soc_pkt_info_alloc_fn fn) { wal_soc_pkt_info_provider = fn; }

void wal_soc_pkt_info_post_ext(void **data, uint32_t type, uint32_t length, uint32_t reserved, uint32_t subtype,
                               uint32_t mac_id)
{
    wal_soc_pkt_info_post_rec *r = &wal_soc_pkt_info_last;
    r->data = data != nullptr ? *data : nullptr;
    r->type = type;
    r->length = length;
    r->reserved = reserved;
    r->subtype = subtype;
    r->mac_id = mac_id;
    r->count++;
    if (g_bufs.attached) {
        /* The record is in its buffer already; a flush record sends the
         * buffer on. */
        if (type != WAL_SOC_PKT_TYPE_FLUSH || data == nullptr || *data == nullptr)
            return;
        kora_mutex_t *m = algo_lock();
        kora_mutex_lock(m);
        bool queued = false;
        wal_soc_pkt_info_buf *b = g_bufs.open;
        const uint8_t *p = static_cast<const uint8_t *>(*data);
        const uint8_t *first = reinterpret_cast<const uint8_t *>(b);
        if (b != nullptr && (b->flags & WAL_SOC_PKT_INFO_BUF_FLUSH) != 0 && p > first &&
            p < first + WAL_SOC_PKT_INFO_BUF_BYTES) {
            buf_queue(b);
            g_bufs.open = nullptr;
            queued = true;
        }
        kora_mutex_unlock(m);
        consumer_tell(queued);
        return;
    }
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

uint32_t wal_soc_pkt_info_copy_post(uint32_t type, const void *data, uint32_t length, uint32_t flags)
{
    if (data == nullptr || length == 0)
        return 0;
    void *room = nullptr;
    if (wal_soc_pkt_info_post(&room, type, length) == 0 || room == nullptr)
        return 0;
    memcpy(room, data, length);
    wal_soc_pkt_info_post_ext(&room, type, length, 0, flags, 0);
    return 1;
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
    {
        kora_mutex_t *m = algo_lock();
        kora_mutex_lock(m);
        g_algo.state = 1;
        kora_mutex_unlock(m);
    }
    if ((bitmap & WAL_SOC_PKTLOG_RX_CLASS) != 0 && wal_soc_pkt_hooks.rx_filter_take != nullptr)
        wal_soc_pkt_hooks.rx_filter_take();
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
    if (wal_soc_pkt_hooks.rx_filter_give != nullptr)
        wal_soc_pkt_hooks.rx_filter_give();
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

const wal_soc_pkt_info_post_rec *wal_soc_pkt_info_post_ext_last(void) { return &wal_soc_pkt_info_last; }

/* ---- the buffer list ------------------------------------------------------------------ */

void wal_soc_pkt_info_consumer_set(const wal_soc_pkt_info_consumer *consumer)
{
    kora_mutex_t *m = algo_lock();
    kora_mutex_lock(m);
    if (consumer != nullptr) {
        g_bufs.consumer = *consumer;
        g_bufs.attached = true;
    } else {
        /* Every queued buffer and the open one are given back. */
        if (g_bufs.open != nullptr)
            buf_queue(g_bufs.open);
        g_bufs.open = nullptr;
        for (wal_soc_pkt_info_buf *b = buf_dequeue(); b != nullptr; b = buf_dequeue()) {
            b->next = g_bufs.free;
            g_bufs.free = b;
        }
        g_bufs.consumer = {};
        g_bufs.attached = false;
    }
    kora_mutex_unlock(m);
}

wal_soc_pkt_info_buf *wal_soc_pkt_info_buf_take(void)
{
    kora_mutex_t *m = algo_lock();
    kora_mutex_lock(m);
    wal_soc_pkt_info_buf *b = buf_dequeue();
    kora_mutex_unlock(m);
    return b;
}

void wal_soc_pkt_info_buf_done(wal_soc_pkt_info_buf *buf)
{
    if (buf == nullptr)
        return;
    kora_mutex_t *m = algo_lock();
    kora_mutex_lock(m);
    buf->next = g_bufs.free;
    g_bufs.free = buf;
    kora_mutex_unlock(m);
}

/* ---- the on/off algorithm ------------------------------------------------------------ */

bool wal_soc_pkt_info_monitored_mode(uint32_t phy_mode)
{
    for (uint32_t m : k_monitored_modes)
        if (m == phy_mode)
            return true;
    return false;
}

uint32_t wal_soc_pkt_info_state(void) { return g_algo.state; }

void _wal_soc_pkt_info_run_algo(uint32_t kind, const wal_soc_pkt_info_sample *sample)
{
    kora_mutex_t *m = algo_lock();
    kora_mutex_lock(m);
    if (kind == WAL_SOC_PKT_INFO_SAMPLE_SLEEP || kind == WAL_SOC_PKT_INFO_SAMPLE_WAKE) {
        memset(g_algo.ring, 0, sizeof(g_algo.ring));
        memset(g_algo.avg, 0, sizeof(g_algo.avg));
        g_algo.widx = 0;
        g_algo.count = 0;
    } else if (kind == WAL_SOC_PKT_INFO_SAMPLE_STORE) {
        if (sample == nullptr) {
            kora_mutex_unlock(m);
            return;
        }
        g_algo.ring[g_algo.widx] = *sample;
        g_algo.widx = g_algo.widx + 1u < WAL_SOC_PKT_INFO_SAMPLES ? g_algo.widx + 1u : 0u;
        if (g_algo.count < UINT32_MAX)
            g_algo.count++;
    }
    if (wal_soc_pktlog_event_enabled(0x7FFFFFFFu) == 0) {
        kora_mutex_unlock(m);
        return;
    }
    const uint32_t n = g_algo.count < WAL_SOC_PKT_INFO_SAMPLES ? g_algo.count : WAL_SOC_PKT_INFO_SAMPLES;
    bool unmonitored = false;
    for (uint32_t i = 0; i < n; i++)
        unmonitored = unmonitored || !wal_soc_pkt_info_monitored_mode(g_algo.ring[i].phy_mode);
    const uint32_t old = g_algo.state;
    const uint32_t *thresh = old != 0 ? k_disable_thresh : k_enable_thresh;
    uint32_t now = old, reason = 0;
    if (n <= 2 || unmonitored) {
        now = 1;
        if (old == 0) {
            reason = ALGO_REASON_UNMONITORED;
            WLAN_LOG(WAL_SOC_LOG_MODULE,
                     WAL_SOC_LOG_INFO,
                     "_wal_soc_pkt_info_run_algo: No monitored phy mode or device in sleep mode, enabled pktlog.");
        }
    } else {
        uint32_t v[4][WAL_SOC_PKT_INFO_SAMPLES];
        for (uint32_t i = 0; i < n; i++) {
            v[0][i] = g_algo.ring[i].tx_msdu;
            v[1][i] = g_algo.ring[i].tx_ppdu;
            v[2][i] = g_algo.ring[i].rx_msdu;
            v[3][i] = g_algo.ring[i].rx_ppdu;
        }
        for (uint32_t c = 0; c < 4; c++)
            g_algo.avg[c] = trimmed_mean(v[c], n);
        g_algo.avg[AVG_MSDU_SUM] = g_algo.avg[AVG_TX_MSDU] + g_algo.avg[AVG_RX_MSDU];
        g_algo.avg[AVG_PPDU_SUM] = g_algo.avg[AVG_TX_PPDU] + g_algo.avg[AVG_RX_PPDU];
        bool over = false;
        for (uint32_t i = 0; i < AVG_COUNT; i++)
            over = over || g_algo.avg[i] > thresh[i];
        now = over ? 0u : 1u;
        if (now != old) {
            reason = ALGO_REASON_TRAFFIC;
            const uint32_t *a = g_algo.avg;
            WLAN_LOG(WAL_SOC_LOG_MODULE,
                     WAL_SOC_LOG_INFO,
                     "pktlog from %d to %d: tx_msdu %d, threshold %d, tx_ppdu %d, threshold %d.",
                     old,
                     now,
                     a[AVG_TX_MSDU],
                     thresh[AVG_TX_MSDU],
                     a[AVG_TX_PPDU],
                     thresh[AVG_TX_PPDU]);
            WLAN_LOG(WAL_SOC_LOG_MODULE,
                     WAL_SOC_LOG_INFO,
                     "pktlog from %d to %d: rx_msdu %d, threshold %d, rx_ppdu %d, threshold %d.",
                     old,
                     now,
                     a[AVG_RX_MSDU],
                     thresh[AVG_RX_MSDU],
                     a[AVG_RX_PPDU],
                     thresh[AVG_RX_PPDU]);
            WLAN_LOG(WAL_SOC_LOG_MODULE,
                     WAL_SOC_LOG_INFO,
                     "pktlog from %d to %d: tx_msdu %d, sum_msdu %d, threshold %d, sum_ppdu %d, threshold %d.",
                     old,
                     now,
                     a[AVG_TX_MSDU],
                     a[AVG_MSDU_SUM],
                     thresh[AVG_MSDU_SUM],
                     a[AVG_PPDU_SUM],
                     thresh[AVG_PPDU_SUM]);
        }
    }
    g_algo.state = now;
    uint8_t rec[WAL_SOC_PKT_INFO_ALGO_BYTES];
    const bool report = reason != 0 && wal_soc_pktlog_event_enabled(WAL_SOC_PKT_INFO_ALGO_CLASS) != 0;
    if (report)
        algo_record_fill(rec, now, reason, thresh);
    kora_mutex_unlock(m);
    /* The record is reserved and committed outside the lock: the commit
     * hands it to the packet log's sender, which never calls back here. */
    if (!report)
        return;
    void *room = nullptr;
    if (wal_soc_pkt_info_post(&room, WAL_SOC_PKT_INFO_ALGO_TYPE, WAL_SOC_PKT_INFO_ALGO_BYTES) == 0 || room == nullptr)
        return;
    memcpy(room, rec, sizeof(rec));
    wal_soc_pkt_info_post_ext(&room,
                              WAL_SOC_PKT_INFO_ALGO_TYPE,
                              WAL_SOC_PKT_INFO_ALGO_BYTES,
                              WAL_SOC_PKT_INFO_ALGO_COMMIT_CLASS,
                              WAL_SOC_PKT_INFO_ALGO_SUBTYPE,
                              0);
}

void wal_soc_pkt_info_algo_reset(void)
{
    kora_mutex_t *m = algo_lock();
    kora_mutex_lock(m);
    memset(g_algo.ring, 0, sizeof(g_algo.ring));
    memset(g_algo.avg, 0, sizeof(g_algo.avg));
    g_algo.widx = g_algo.count = g_algo.state = 0;
    /* The buffers belong to the provider that gave them (a test's); they
     * are forgotten, not given back. */
    g_bufs = pkt_info_bufs{false, {}, nullptr, nullptr, &g_bufs.qhead, nullptr};
    kora_mutex_unlock(m);
}
