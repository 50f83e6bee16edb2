/*
 * HTT ring channels: producer threads hand built target-to-host messages
 * to "WLAN_HIF" through four single-producer rings.
 *
 * Callers: the producer threads ("WLAN_TQM", "WLAN TAC0" twice, thread 12)
 * reserve, commit, reap and test for full; "WLAN_HIF" runs the HIF signal
 * handler and the release from the send completion.  Nothing here may stop
 * the image or touch a message it does not own.
 *
 * Locking rule: none (see the header).  Entries are only ever released in
 * ring order, so an entry that "WLAN_HIF" takes but does not send waits
 * (flagged) until every entry in front of it has completed.
 */
#include "hostif/htt/htt_chan.h"
#include "hostif/htt/htt_chan_testing.h"

#include <cstring>

#include "hostif/htt/htt_tgt.h"
#include "hostif/pktlog/pktlog.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_ring_buf.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "platform/util/ring_if.h"

#define HTT_CHAN_LOG_MODULE 9
#define HTT_CHAN_LOG_ERR 5

namespace {

struct chan_cfg {
    uint32_t ring_id;
    uint16_t producer_tid;
    uint32_t pktlog_only;
    uint32_t cls;
    uint8_t producer_sig;
    uint16_t hif_sig;
};

constexpr chan_cfg kCfg[HTT_CHAN_COUNT] = {
    {30, 4, 0, HTT_CLASS_CHAN0, 5, 16},
    {31, 6, 0, HTT_CLASS_CHAN1, 22, 18},
    {32, 6, 1, HTT_CLASS_PKTLOG, 21, 14},
    {33, 12, 1, HTT_CLASS_PKTLOG, HTT_CHAN_NO_SIG, 15},
};

htt_chan g_chan[HTT_CHAN_COUNT];

void chan_cfg_fill(htt_chan *c, const chan_cfg &k)
{
    memset(c, 0, sizeof(*c));
    c->ring_id = k.ring_id;
    c->producer_tid = k.producer_tid;
    c->pktlog_only = k.pktlog_only;
    c->cls = k.cls;
    c->entry_size = HTT_CHAN_ENTRY_BYTES;
    c->entries = HTT_CHAN_ENTRIES;
    c->producer_sig = k.producer_sig;
    c->hif_sig = k.hif_sig;
}

/* Channel records are usable (configuration filled) from the start, so a
 * read of a channel before set-up sees its fixed fields and no ring. */
struct chan_table_init {
    chan_table_init()
    {
        for (uint32_t i = 0; i < HTT_CHAN_COUNT; i++)
            chan_cfg_fill(&g_chan[i], kCfg[i]);
    }
} g_chan_table_init;

htt_chan *chan_of(uint32_t channel)
{
    if (channel >= HTT_CHAN_COUNT || g_chan[channel].ring == nullptr)
        return nullptr;
    return &g_chan[channel];
}

/* ---- index arithmetic over the ring's slots ---------------------------------- */

/* The rings are local (no shared or cache options): the tail record's
 * address is a plain pointer. */
ring_if_tail *tail_of(ring_if *r)
{
    return reinterpret_cast<ring_if_tail *>(static_cast<uintptr_t>(r->tail));
}

uint32_t slot_idx(const ring_if *r, uint32_t v)
{
    v &= 0xFFFFu;
    return v < r->slots ? v : v % r->slots;
}

/* The ring's release position (written by "WLAN_HIF"). */
uint32_t ring_release_pos(ring_if *r)
{
    return slot_idx(r, __atomic_load_n(&tail_of(r)->release, __ATOMIC_ACQUIRE));
}

/* The next entry "WLAN_HIF" will take. */
uint32_t ring_next_pos(ring_if *r)
{
    return slot_idx(r, tail_of(r)->next);
}

uint32_t dist(const ring_if *r, uint32_t from, uint32_t to)
{
    return to >= from ? to - from : to + r->slots - from;
}

uint32_t idx_inc(const ring_if *r, uint32_t v)
{
    return v + 1 < r->slots ? v + 1 : 0;
}

htt_chan_entry *entry_at(ring_if *r, uint32_t idx)
{
    return static_cast<htt_chan_entry *>(ring_if_entry_addr(r, idx));
}

uint32_t entry_index(ring_if *r, const htt_chan_entry *e)
{
    auto *base = static_cast<const uint8_t *>(ring_if_entry_addr(r, 0));
    return (uint32_t)((reinterpret_cast<const uint8_t *>(e) - base) / r->entry_size);
}

/* Entries the producer may still take: released entries count only once
 * their messages have been freed, so no entry is overwritten before the
 * reap has read it. */
uint32_t chan_free(htt_chan *c)
{
    ring_if *r = c->ring;
    return r->slots - 1u - dist(r, c->release_idx, slot_idx(r, ring_if_get_reserve_idx(r)));
}

/* ---- "WLAN_HIF" side ------------------------------------------------------------ */

/* Releases the entry at the ring's release position. */
void chan_release_one(uint32_t channel, htt_chan *c)
{
    ring_if *r = c->ring;
    uint32_t pos = ring_release_pos(r);
    htt_chan_entry *e = entry_at(r, pos);
    if (c->producer_sig == HTT_CHAN_NO_SIG && (e->flags & HTT_CHAN_ENTRY_PKTLOG)) {
        /* No producer thread to wake: the entry owns nothing to free, so
         * its slot is handed back here, unless older entries still wait
         * for their messages to be freed by the producer. */
        uint32_t rel = c->release_idx;
        ring_if_advance(r, 1, 0);
        if (rel == pos)
            c->release_idx = idx_inc(r, pos);
        return;
    }
    (void)channel;
    ring_if_advance(r, 1, 1);
}

/* Releases the run of unsent entries at the release position. */
void chan_release_unsent(uint32_t channel, htt_chan *c)
{
    ring_if *r = c->ring;
    for (;;) {
        uint32_t pos = ring_release_pos(r);
        if (dist(r, pos, ring_next_pos(r)) == 0)
            return;
        if (!(entry_at(r, pos)->flags & HTT_CHAN_ENTRY_UNSENT))
            return;
        chan_release_one(channel, c);
    }
}

/* ---- handlers bound to one channel ------------------------------------------ */

uint32_t hif_sig_ch0(void *) { return htt_tgt_chan_hif_signal(reinterpret_cast<void *>(uintptr_t{0})); }
uint32_t hif_sig_ch1(void *) { return htt_tgt_chan_hif_signal(reinterpret_cast<void *>(uintptr_t{1})); }
uint32_t hif_sig_ch2(void *) { return htt_tgt_chan_hif_signal(reinterpret_cast<void *>(uintptr_t{2})); }
uint32_t hif_sig_ch3(void *) { return htt_tgt_chan_hif_signal(reinterpret_cast<void *>(uintptr_t{3})); }
uint32_t reap_sig_ch0(void *) { return htt_tgt_chan_reap_signal(reinterpret_cast<void *>(uintptr_t{0})); }
uint32_t reap_sig_ch1(void *) { return htt_tgt_chan_reap_signal(reinterpret_cast<void *>(uintptr_t{1})); }
uint32_t reap_sig_ch2(void *) { return htt_tgt_chan_reap_signal(reinterpret_cast<void *>(uintptr_t{2})); }

}  // namespace

void htt_tgt_chan_init(void)
{
    for (uint32_t i = 0; i < HTT_CHAN_COUNT; i++) {
        htt_chan *c = &g_chan[i];
        if (c->ring != nullptr)
            continue;
        chan_cfg_fill(c, kCfg[i]);
        ring_if_params p = {};
        p.entry_size = HTT_CHAN_ENTRY_BYTES;
        p.entries = HTT_CHAN_ENTRIES;
        p.arena = CMNOS_ALLOCRAM_SOC_ARENA;
        /* Both sides are threads of this image: no doorbell, no cache
         * maintenance, plain addresses. */
        p.options = 0;
        ring_if *r = ring_if_init(&p);
        ring_if_reset(r);
        ring_if_set_ptr_attr(r, RING_IF_PRODUCER, c->producer_tid, c->producer_sig);
        ring_if_set_ptr_attr(r, RING_IF_CONSUMER, HTT_CHAN_HIF_THREAD, c->hif_sig);
        c->ring = r;
    }
}

htt_chan *htt_tgt_chan_get(uint32_t channel)
{
    return channel < HTT_CHAN_COUNT ? &g_chan[channel] : nullptr;
}

void htt_tgt_chan_reset(void)
{
    for (uint32_t i = 0; i < HTT_CHAN_COUNT; i++)
        chan_cfg_fill(&g_chan[i], kCfg[i]);
}

/* ---- producer thread ------------------------------------------------------------ */

htt_chan_entry *htt_tgt_chan_entry_reserve(uint32_t channel)
{
    htt_chan *c = chan_of(channel);
    if (c == nullptr)
        return nullptr;
    ring_if *r = c->ring;
    if (chan_free(c) == 0) {
        htt_tgt_chan_reap(channel);
        if (chan_free(c) == 0)
            return nullptr;
    }
    uint32_t n = 1;
    auto *e = static_cast<htt_chan_entry *>(ring_if_reserve(r, &n));
    if (e == nullptr)
        return nullptr;
    memset(e, 0, r->entry_size);
    if (dist(r, c->release_idx, slot_idx(r, ring_if_get_reserve_idx(r))) == r->slots - 1u) {
        c->full = 1;
        c->full_cnt++;
    }
    return e;
}

void htt_tgt_chan_entry_commit(uint32_t channel)
{
    htt_chan *c = chan_of(channel);
    if (c == nullptr)
        return;
    ring_if_write(c->ring, 1, 1);
}

void htt_tgt_chan_reap(uint32_t channel)
{
    htt_chan *c = chan_of(channel);
    if (c == nullptr)
        return;
    ring_if *r = c->ring;
    uint32_t end = ring_release_pos(r);
    uint32_t idx = slot_idx(r, c->release_idx);
    cmnos_ring_buf *bufq = htt_tgt_class_ring(c->cls);
    while (idx != end) {
        htt_chan_entry *e = entry_at(r, idx);
        if (!(e->flags & HTT_CHAN_ENTRY_PKTLOG) && e->buf != nullptr) {
            if (e->flags & HTT_CHAN_ENTRY_UNSENT) {
                /* Never handed to the send path: nothing is pending for it. */
                if (bufq != nullptr && cmnos_ring_buf_contains(bufq, e->buf))
                    cmnos_ring_buf_release(bufq, e->buf);
            } else {
                htt_tgt_msg_free(e->buf);
            }
            c->freed_cnt++;
        }
        idx = idx_inc(r, idx);
    }
    c->release_idx = idx;
    if (c->full && chan_free(c) > 1) {
        c->full = 0;
        c->recovered_cnt++;
    }
    /* Entries still wait for "WLAN_HIF" (it ran out of room before): wake
     * it again. */
    if (ring_if_has_pending(r))
        ring_if_write(r, 0, 1);
}

uint32_t htt_tgt_chan_is_full(uint32_t channel)
{
    htt_chan *c = chan_of(channel);
    if (c == nullptr)
        return 1;
    if (c->cls != HTT_CLASS_PKTLOG) {
        htt_tgt_chan_reap(channel);
        return c->full;
    }
    /* Released entries count as free here: the next reservation reaps
     * them when it needs their slots. */
    if (ring_if_num_free(c->ring) > 1) {
        if (c->full)
            c->recovered_cnt++;
        c->full = 0;
        return 0;
    }
    return c->full;
}

uint32_t htt_tgt_chan_reap_signal(void *arg)
{
    htt_tgt_chan_reap((uint32_t)(uintptr_t)arg);
    return HTT_CHAN_SIG_DONE;
}

/* ---- "WLAN_HIF" ----------------------------------------------------------------- */

int htt_tgt_chan_entry_send(htt_chan_entry *entry)
{
    if (entry == nullptr || entry->buf == nullptr || entry->len < HTT_BUF_PREFIX)
        return -1;
    hif_nbuf *b = entry->buf;
    uint32_t q = (b->tag >> 1) & 0x7Fu;
    htt_chan *c = chan_of(q);
    if (c == nullptr || !(b->tag & 1u))
        return -1;
    htt_tgt_send(b, htt_tgt_msg_of(b), entry->len - HTT_BUF_PREFIX, c->cls);
    return 0;
}

uint32_t htt_tgt_chan_hif_signal(void *arg)
{
    uint32_t channel = (uint32_t)(uintptr_t)arg;
    htt_chan *c = chan_of(channel);
    if (c == nullptr)
        return HTT_CHAN_SIG_DONE;
    ring_if *r = c->ring;
    if (!htt_tgt_hif_has_room())
        return ring_if_has_pending(r) ? HTT_CHAN_SIG_AGAIN : HTT_CHAN_SIG_DONE;

    auto *e = static_cast<htt_chan_entry *>(ring_if_get_next(r));
    if (e == nullptr)
        return HTT_CHAN_SIG_DONE;
    if (e->flags & HTT_CHAN_ENTRY_PKTLOG) {
        c->sent_cnt++;
        pktlog_htt_ring_entry_send(e, channel);
        return HTT_CHAN_SIG_AGAIN;
    }
    uint32_t idx = entry_index(r, e);
    /* A message that reached the wrong channel would be released through
     * another channel's ring: it is not sent either. */
    bool own = e->buf != nullptr && ((e->buf->tag >> 1) & 0x7Fu) == channel;
    if (!c->pktlog_only && own && htt_tgt_chan_entry_send(e) == 0) {
        c->sent_cnt++;
        return HTT_CHAN_SIG_AGAIN;
    }
    /* Not sent: no completion will come for it, so it is released here,
     * in ring order, and the producer frees its message when it reaps. */
    if (c->pktlog_only)
        c->unsent_cnt++;
    else
        c->bad_entry_cnt++;
    if (!own && e->buf != nullptr) {
        WLAN_LOG(HTT_CHAN_LOG_MODULE, HTT_CHAN_LOG_ERR, "htt chan %d: entry %d message of queue %d", channel, idx,
                 (e->buf->tag >> 1) & 0x7Fu);
        /* Not ours to free either. */
        e->buf = nullptr;
    }
    e->flags |= HTT_CHAN_ENTRY_UNSENT;
    chan_release_unsent(channel, c);
    return HTT_CHAN_SIG_AGAIN;
}

void htt_tgt_chan_release(uint32_t channel)
{
    htt_chan *c = chan_of(channel);
    if (c == nullptr)
        return;
    ring_if *r = c->ring;
    /* Only entries already taken by "WLAN_HIF" can complete. */
    if (dist(r, ring_release_pos(r), ring_next_pos(r)) == 0) {
        c->bad_entry_cnt++;
        return;
    }
    chan_release_one(channel, c);
    chan_release_unsent(channel, c);
}

cmnos_sig_handler_t htt_tgt_chan_hif_sig_handler_get(uint32_t bit)
{
    switch (bit) {
    case 16:
        return hif_sig_ch0;
    case 18:
        return hif_sig_ch1;
    case 14:
        return hif_sig_ch2;
    case 15:
        return hif_sig_ch3;
    default:
        return nullptr;
    }
}

cmnos_sig_handler_t htt_tgt_chan_reap_sig_handler_get(uint32_t thread_id, uint32_t bit)
{
    for (uint32_t i = 0; i < HTT_CHAN_COUNT; i++) {
        if (kCfg[i].producer_sig == HTT_CHAN_NO_SIG)
            continue;
        if (kCfg[i].producer_tid == thread_id && kCfg[i].producer_sig == bit)
            return i == 0 ? reap_sig_ch0 : i == 1 ? reap_sig_ch1 : reap_sig_ch2;
    }
    return nullptr;
}
