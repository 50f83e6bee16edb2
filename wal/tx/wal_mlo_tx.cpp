/*
 * Multi-link transmit control (see the header): the coordinated TID flush,
 * the station kickout, the partner pauses and the link-ownership clear.
 * The clear request is called on the scheduler thread when a TID leaves
 * the ACTIVE pause state; with the transmit feature word's link-ownership
 * bits clear (the defaults) it records the request and does nothing else.
 */
#include "wal/wal_mlo_tx.h"
#include "wal/wal_mlo_tx_testing.h"

#include <cstring>

#include "kora/kora.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_mlo.h"
#include "types/le_bytes.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tqm_cmn.h"
#include "wal/wal_tx_abort.h"
#include "wal/wal_tx_flush.h"
#include "wal/wal_tx_hwq_flush.h"

#define WAL_MLO_TX_LOG_MODULE 5u
#define WAL_MLO_TX_LOG_INFO 3u
#define WAL_MLO_TX_TRACE_MODULE 7u
/* The argument of the flush that resumes a TID paused for a link switch:
 * bit 0 marks the flush pending, bit 2 reports the repeated reason as a
 * first request so that the drain runs. */
#define WAL_MLO_LOR_RESUME_MODE 5u

/* ---- the coordinated TID flush ---------------------------------------------------------- */

namespace {

// A reason is a bit of a 32-bit mask, so the maps have one byte for each bit position. A position
// from reason_index is 0 to 31 and stays in range.
constexpr uint32_t k_reasons = 32;
constexpr uint32_t k_links = WAL_ML_MAX_LINKS;

/* A TID's flush maps: per reason index a nibble of link bits. */
struct flush_rec {
    // Null marks a free record. Giving a record back clears this pointer and leaves the maps as
    // they were, so the maps mean something only while it is set.
    const wal_tid *tid;
    // Partner links that were asked to flush and have not answered. The flush of that reason goes
    // on once this byte is 0.
    uint8_t pending[k_reasons];
    // Links that asked for the flush, with this link's own primary bit among them when it started
    // the flush itself. The response handler reads that bit to tell its own flush from one it did
    // not start.
    uint8_t requested[k_reasons];
    // Partner links whose request was accepted while schedule commands were outstanding. They get
    // their response later, from wal_mlo_tid_flush_owed_send.
    uint8_t owed[k_reasons];
};

flush_rec g_recs[WAL_MLO_TID_FLUSH_RECS];
kora_mutex_t g_recs_lock; /* zero: a free plain mutex */

// Takes no lock itself. A null TID finds nothing, although free records also hold a null pointer.
flush_rec *rec_find(const wal_tid *tid)
{
    for (flush_rec &r : g_recs)
        if (tid != nullptr && r.tid == tid)
            return &r;
    return nullptr;
}

// Finds the TID's record or claims the first free one, under the lock so that two threads cannot
// claim the same slot. Returns null with an error trace when the table is full. The callers then
// carry on without tracking: wal_mlo_tid_flush returns 0 and wal_mlo_tid_flush_proc_request
// answers at once.
flush_rec *rec_get(const wal_tid *tid)
{
    kora_mutex_lock(&g_recs_lock);
    flush_rec *r = rec_find(tid);
    for (uint32_t i = 0; r == nullptr && i < WAL_MLO_TID_FLUSH_RECS; i++)
        if (g_recs[i].tid == nullptr) {
            r = &g_recs[i];
            // Needed because a freed record keeps its old maps. Without the wipe a new TID would
            // inherit pending or owed bits of the previous one.
            memset(r, 0, sizeof(*r));
            r->tid = tid;
        }
    kora_mutex_unlock(&g_recs_lock);
    if (r == nullptr)
        cmnos_error_trace_record();
    return r;
}

/* Gives the record back once nothing is pending, asked or owed. */
void rec_put_if_idle(flush_rec *r)
{
    if (r == nullptr)
        return;
    for (uint32_t i = 0; i < k_reasons; i++)
        if (r->pending[i] | r->requested[i] | r->owed[i])
            return;
    kora_mutex_lock(&g_recs_lock);
    r->tid = nullptr;
    kora_mutex_unlock(&g_recs_lock);
}

// The position of the highest set bit: 0x80 gives 7, and a mask of several reasons such as 0x82
// also gives 7. Both sides must use the same mask for a request and its response, or the response
// clears a bit in another row. Zero is caught first because the builtin is undefined for it; it
// shares row 0 with reason 1.
uint32_t reason_index(uint32_t reason) { return reason == 0 ? 0u : 31u - (uint32_t)__builtin_clz(reason); }

// Atomic, because the four links of one reason share a byte and a plain read and write could lose
// another thread's bit.
void set_bit(uint8_t *map, uint32_t r, uint32_t link)
{
    __atomic_fetch_or(&map[r], (uint8_t)(1u << link), __ATOMIC_SEQ_CST);
}
void clear_bit(uint8_t *map, uint32_t r, uint32_t link)
{
    __atomic_fetch_and(&map[r], (uint8_t) ~(1u << link), __ATOMIC_SEQ_CST);
}

// Accepts a null TID and one without transmit state, so callers test just the result. reasons_of
// and lor_flags build on this and read as 0 for such a TID.
wal_tidq *tidq_of(const wal_tid *tid) { return tid != nullptr && tid->tx != nullptr ? tid->tx->tidq : nullptr; }
uint32_t reasons_of(const wal_tid *tid)
{
    const wal_tidq *q = tidq_of(tid);
    return q != nullptr ? q->flush_reasons : 0u;
}

// The multi-link peer pointer counts only while the entry's link flag is set. Callers take null as
// "not a multi-link peer" and do nothing more.
wal_ml_peer *ml_of(const qcache_peer *e)
{
    return e != nullptr && (e->qpeer_flags & QPEER_F_ML_LINK) ? e->ml_peer : nullptr;
}
// Two bits, so 0 to 3: the index of this chip's own entry in the multi-link peer's links array. It
// is not the hardware link number, which wal_ml_link_hw gives.
uint32_t primary_idx(const qcache_peer *e) { return (e->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u; }

// Skips the 4-byte header and copies instead of casting, since the message is a byte array with no
// promise of word alignment.
void rd_words(const uint8_t *m, uint32_t *w, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        memcpy(&w[i], m + 4 + 4 * i, 4);
}

/* The transport of a type: kind 1 for 43, the TQM path for 25, 26 and
 * 28, kind 0 for the others. */
constexpr uint32_t k_path_tqm = 0xFFu;
uint32_t path_of(uint32_t type)
{
    if (type == 43)
        return 1;
    return type == 25 || type == 26 || type == 28 ? k_path_tqm : 0u;
}

/* Hands a message for a link of this chip to its handler as the
 * transport of its type would. */
void deliver_local(wal_pdev *pdev, uint8_t *m, uint32_t len)
{
    switch (path_of(m[0])) {
    case 0: wal_mlo_ipc_dispatch_sched(pdev, m, (uint16_t)len); return;
    case 1: wal_mlo_ipc_dispatch_rt(pdev, m, (uint16_t)len); return;
    default:
        if (m[0] == 25)
            wal_tqm_sync_seq_num_ipc_hdlr(pdev, m, len);
        else if (m[0] == 26)
            wal_mlo_stako_block_enable(pdev, m, len);
        else
            wal_mlo_peer_counter_hdlr(pdev, m, len);
        return;
    }
}

/* Sends a message to the link record l of a multi-link peer from link
 * src: a link of this chip gets it at once, a partner's over the
 * transport of its type. */
void send_to_link(wal_pdev *pdev, const wal_ml_link &src, const wal_ml_link &l, uint8_t type, const uint32_t *w,
                  uint32_t nwords)
{
    // Only the pdev with mac_id 0 may send; another one asserts. A null pdev passes this test.
    if (pdev != nullptr && pdev->mac_id != 0)
        A_ASSERT_SRC_AT(0, "whal_main_mgmt", __LINE__);
    wal_mlo_ipc_msg msg = {};
    uint8_t *m = msg.bytes;
    // Header layout: byte 0 the type, byte 1 a mask with the destination's hardware link bit, byte
    // 2 the source's hardware link, byte 3 left zero. The words follow from byte 4, so three words
    // make a message of 16 bytes.
    m[0] = type;
    m[1] = (uint8_t)(1u << wal_ml_link_hw(&l));
    m[2] = (uint8_t)wal_ml_link_hw(&src);
    for (uint32_t i = 0; i < nwords; i++)
        memcpy(m + 4 + 4 * i, &w[i], 4);
    const uint32_t len = 4 + 4 * nwords;
    const uint32_t chip = wal_ml_link_chip(&l);
    if (chip == platform_mlo_this_chip_id()) {
        deliver_local(pdev, m, len);
        return;
    }
    // TQM types are addressed to a chip, the others to a channel of the destination link. A failed
    // send is only traced, and the caller is not told, so a pending bit set for that link stays
    // set.
    const uint32_t path = path_of(type);
    const uint32_t st = path == k_path_tqm
                            ? wal_mlo_tqm_ipc_send(chip, &msg, 1u << chip)
                            : wal_mlo_ipc_send(wal_mlo_ipc_chan_get(pdev, path, wal_ml_link_hw(&l)), &msg);
    if (st != WAL_MLO_IPC_OK)
        cmnos_error_trace_record();
}

// Kind 1 is a flush started here, with the number of messages sent as extra; kind 2 is a partner's
// request, with the requester's link index as extra. Missing TIDs and peers are replaced by 0 and
// the none id, so the trace can be called at any point.
void flush_trace(const wal_tid *tid, uint32_t kind, uint32_t reasons, uint32_t extra)
{
    const wal_peer *peer = tid != nullptr && tid->owner != nullptr ? tid->owner->peer : nullptr;
    const uint32_t rec[5] = {kind,
                             tid != nullptr ? WAL_TID_NO(tid) : 0u,
                             peer != nullptr ? peer->sw_peer_id : WAL_SW_PEER_ID_NONE,
                             reasons,
                             extra};
    const uint32_t code = WAL_MLO_TX_TRACE_MODULE | (cmnos_thread_get_current_id() & 0x1Fu) << 8 | 0x20u << 16;
    wlan_dbg_trace_record(code & WLAN_DBG_TRACE_W0_MODULE_MASK, code, 1, rec, sizeof(rec));
}

}  // namespace

// Maps a reason mask to the class that wal_mlo_tid_flush compares. The tests run in order, so
// 0x840 is class 0x800, not 0x40. Reasons 1, 0x400 and 0x10 match only when they are the sole bit:
// 0x410 falls through each test and gives 0.
uint32_t wal_mlo_tid_flush_class(uint32_t x)
{
    if (x == 1)
        return 8;
    if (x & (3u << 11))
        return 0x800;
    if (x == 0x400)
        return 0x400;
    if (x & (0xFu << 6))
        return 0x40;
    if (x == 0x10)
        return 0x10;
    if (x & (7u << 1))
        return 2;
    return 0;
}

bool wal_mlo_tx_partner_flushes(void) { return platform_mlo_num_chips() > 1; }

// Starts a flush across links: marks the reason on this TID, then asks each other valid link to
// flush. A return of WAL_MLO_TID_FLUSH_PENDING means the caller must wait, either for partners or
// for a flush already under way. 0 means there is nothing to wait for: no multi-link peer, no
// queue, no reason, no free record or no partner left to answer.
uint32_t wal_mlo_tid_flush(wal_pdev *pdev, wal_tid *tid, uint32_t reason, uint32_t flags)
{
    const qcache_peer *e = tid != nullptr ? tid->owner : nullptr;
    wal_ml_peer *ml = ml_of(e);
    if (ml == nullptr || tidq_of(tid) == nullptr || reason == 0)
        return 0;
    // Taken before the reason is marked below. Read later it would already hold the reason, and
    // the test for a new reason would fail each time.
    const uint32_t cur = reasons_of(tid);
    const uint32_t sw = e->sw_peer_id, tidno = WAL_TID_NO(tid);
    if (!(flags & WAL_MLO_TID_FLUSH_FORCE) && cur != 0) {
        const uint32_t cls = wal_mlo_tid_flush_class(reason);
        // Tests that nothing pending ranks above the requested class. Requesting 0x40 while 0x800
        // is pending leaves 0x800 after the mask, which exceeds 0x40, so the request is dropped as
        // covered. Requesting 0x800 while 0x40 is pending leaves 0, so the stronger flush goes
        // ahead. Class 0 skips this test.
        const bool upwards_ok = cls == 0 || (cur & ~(cls - 1u)) <= cls;
        if ((cur & reason) || cls == wal_mlo_tid_flush_class(cur) || !upwards_ok) {
            WLAN_LOG(WAL_MLO_TX_LOG_MODULE,
                     WAL_MLO_TX_LOG_INFO,
                     "TID_FLUSH_DBG: tid flush not required - sw peer id = %d, tidnum = %d, current flush reasons = "
                     "%d, req flush reason = %d",
                     sw,
                     tidno,
                     cur,
                     reason);
            return WAL_MLO_TID_FLUSH_PENDING;
        }
    }
    flush_rec *r = rec_get(tid);
    if (r == nullptr)
        return 0;
    const uint32_t ri = reason_index(reason), prim = primary_idx(e);
    uint32_t sent = 0;
    // Partners are asked when the reason is new. WAL_TID_FLUSH_R_XRETRY and 0x80 are sent again
    // even when already set, which a repeated call reaches only with the force flag. A forced call
    // for another repeated reason sends nothing and just reports what is still pending.
    if (reason == WAL_TID_FLUSH_R_XRETRY || reason == 0x80u || !(cur & reason)) {
        WLAN_LOG(WAL_MLO_TX_LOG_MODULE,
                 WAL_MLO_TX_LOG_INFO,
                 "TID_FLUSH_DBG: setting flush reason and sending messages to partners - sw peer id = %d, tidnum = "
                 "%d, flush reason = %d\n",
                 sw,
                 tidno,
                 reason);
        (void)wal_peer_tid_flush_mark(tid, reason, flags);
        for (uint32_t k = 0; k < k_links; k++) {
            const wal_ml_link &l = ml->links[k];
            const uint32_t dst_sw = wal_ml_link_sw_peer_id(&l);
            // Skips this chip's own link, links not in use and links without a peer id. None of
            // them could answer, and a pending bit for one would hold the flush up for good.
            if (k == prim || !(l.link_word & WAL_ML_LINK_VALID) || dst_sw == WAL_SW_PEER_ID_NONE)
                continue;
            // Word 0 holds the requester's index in bits 0-1, the destination's in 2-3, the TID in
            // 4-8 and the destination's peer id from bit 9. Index 1 to index 2, TID 5, peer 0x12
            // gives 1 + 8 + 0x50 + 0x2400 = 0x2459. Word 1 holds the multi-link peer id and, from
            // bit 16, the requester's own peer id.
            const uint32_t w[3] = {prim | k << 2 | tidno << 4 | dst_sw << 9, wal_ml_peer_id_of(ml) | sw << 16, reason};
            // Set before the send, because a link of this chip is served inside send_to_link and
            // may answer before it returns.
            set_bit(r->pending, ri, k);
            send_to_link(pdev, ml->links[prim], l, WAL_MLO_TID_FLUSH_REQ_TYPE, w, 3);
            sent++;
        }
        set_bit(r->requested, ri, prim);
    }
    flush_trace(tid, 1, reasons_of(tid), sent);
    WLAN_LOG(WAL_MLO_TX_LOG_MODULE,
             WAL_MLO_TX_LOG_INFO,
             "TID_FLUSH_DBG: is_ipc_sent = %d - sw peer id = %d, tidnum = %d, flush reason = %d\n",
             sent != 0 ? 1u : 0u,
             sw,
             tidno,
             reason);
    return r->pending[ri] != 0 ? WAL_MLO_TID_FLUSH_PENDING : 0u;
}

// Builds a response in one of two ways. With req_msg the fields are taken from the request, which
// works even when this side has no such peer or TID. Without it they come from the TID's owner.
// The link indexes keep their request positions, requester first and responder second, and the
// reasons go back unchanged because the requester derives its map row from them.
void wal_mlo_tid_flush_rsp_send(wal_pdev *pdev, wal_tid *tid, uint32_t reasons, uint32_t requester_link,
                                const uint8_t *req_msg)
{
    if (requester_link >= k_links)
        return;
    uint32_t w0 = 0, w1 = 0, ml_id = WAL_ML_PEER_ID_NONE, resp_idx = 0, tidno = 0, req_sw = WAL_SW_PEER_ID_NONE;
    if (req_msg != nullptr) {
        uint32_t w[3];
        rd_words(req_msg, w, 3);
        ml_id = w[1] & 0xFFFu;
        resp_idx = (w[0] >> 2) & 3u;
        tidno = (w[0] >> 4) & 0x1Fu;
        req_sw = w[1] >> 16;
    } else {
        const qcache_peer *e = tid != nullptr ? tid->owner : nullptr;
        const wal_ml_peer *ml = ml_of(e);
        if (ml == nullptr)
            return;
        ml_id = wal_ml_peer_id_of(ml);
        resp_idx = primary_idx(e);
        tidno = WAL_TID_NO(tid);
        req_sw = wal_ml_link_sw_peer_id(&ml->links[requester_link]);
    }
    // Looked up by id in both cases, since the link records that address the message belong to the
    // multi-link peer. If it is gone, no response goes out.
    const wal_ml_peer *ml = wal_get_ml_peer_noassert(ml_id);
    if (ml == nullptr)
        return;
    w0 = requester_link | resp_idx << 2 | tidno << 4 | (req_sw & 0xFFFFu) << 9;
    w1 = ml_id | (req_sw & 0xFFFFu) << 16;
    const uint32_t w[3] = {w0, w1, reasons};
    send_to_link(pdev, ml->links[resp_idx], ml->links[requester_link], WAL_MLO_TID_FLUSH_RSP_TYPE, w, 3);
}

// Sends the responses that proc_request put off while the TID had schedule commands. An owed byte
// of 0b0101 answers links 0 and 2. The record is given back afterwards if no other row is in use,
// so the caller must not hold on to it.
void wal_mlo_tid_flush_owed_send(wal_pdev *pdev, wal_tid *tid, uint32_t reason)
{
    flush_rec *r = tid != nullptr && reason != 0 ? rec_find(tid) : nullptr;
    if (r == nullptr)
        return;
    const uint32_t ri = reason_index(reason);
    // Reads and clears the whole byte in one step, so two calls for the same reason cannot answer
    // a link twice.
    const uint32_t owed = __atomic_exchange_n(&r->owed[ri], (uint8_t)0, __ATOMIC_SEQ_CST);
    for (uint32_t link = 0; link < k_links; link++) {
        if (((owed >> link) & 1u) == 0)
            continue;
        clear_bit(r->requested, ri, link);
        wal_mlo_tid_flush_rsp_send(pdev, tid, reason, link, nullptr);
    }
    rec_put_if_idle(r);
}

void wal_tx_tid_flush_done(wal_peer *peer)
{
    const qcache_peer *e = peer != nullptr && peer->sw_peer_id < WAL_SW_PEER_ID_NONE
                               ? _wal_get_qcache_peer((sw_peer_id_t)peer->sw_peer_id)
                               : nullptr;
    wal_ml_peer *ml = ml_of(e);
    if (ml == nullptr)
        return;
    kora_mutex_lock(&ml->mutex);
    kora_mutex_unlock(&ml->mutex);
}

namespace {

/* The TID tidno (0-7 or 31) of the live peer sw, or null. */
qcache_peer *live_entry(uint32_t sw)
{
    // Ids at or above the none value are refused before the narrowing cast. An entry without a
    // peer counts as absent, so callers may use e->peer unchecked. A peer being deleted still
    // passes, and callers that care test QPEER_F_DELETING themselves.
    qcache_peer *e = sw < WAL_SW_PEER_ID_NONE ? _wal_get_qcache_peer((sw_peer_id_t)sw) : nullptr;
    return e != nullptr && e->peer != nullptr ? e : nullptr;
}

// The TID field of a message is 5 bits wide and can carry 8 to 30, which are turned down here.
bool tid_ok(uint32_t tidno) { return tidno < 8 || tidno == 31; }

/* Hands a partner's message to wal_mlo_ipc_msg_seen; false, with an error trace, when it is
 * shorter than min bytes. */
bool msg_in(wal_pdev *pdev, const uint8_t *msg, uint32_t len, uint32_t min)
{
    // Reported before the length test, so short messages are seen as well.
    wal_mlo_ipc_msg_seen(pdev, msg, len);
    if (msg != nullptr && len >= min)
        return true;
    cmnos_error_trace_record();
    return false;
}

}  // namespace

// A partner asks this link to flush a TID. Once the multi-link peer and TID number are accepted,
// each path ends in a response, sent now or recorded as owed, because the requester's flush waits
// for it. A bad length, an unknown multi-link peer or a bad TID number is traced and gets no
// response.
void wal_mlo_tid_flush_proc_request(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    if (!msg_in(pdev, msg, len, WAL_MLO_TID_FLUSH_MSG_BYTES))
        return;
    uint32_t w[3];
    rd_words(msg, w, 3);
    const uint32_t req_idx = w[0] & 3u, dst_idx = (w[0] >> 2) & 3u, tidno = (w[0] >> 4) & 0x1Fu;
    const uint32_t reasons = w[2];
    wal_ml_peer *ml = wal_get_ml_peer_noassert(w[1] & 0xFFFu);
    if (ml == nullptr || !tid_ok(tidno)) {
        cmnos_error_trace_record();
        return;
    }
    qcache_peer *e = live_entry(wal_ml_link_sw_peer_id(&ml->links[dst_idx]));
    // There is nothing left to coordinate here: the peer is gone or going, or its flush mask
    // already covers this TID. The response is built from the message, as no usable TID may exist.
    if (e == nullptr || (e->qpeer_flags & QPEER_F_DELETING) || (e->peer->flush_tidmask >> tidno) & 1u) {
        wal_mlo_tid_flush_rsp_send(pdev, nullptr, reasons, req_idx, msg);
        return;
    }
    wal_peer *peer = e->peer;
    wal_tid *tid = wal_peer_get_tid(peer, tidno);
    // A link switch does not create a TID just to flush it. Other reasons go on and may allocate
    // one below.
    if (tid == nullptr && (reasons & WAL_TID_FLUSH_R_LINK_SWITCH)) {
        wal_mlo_tid_flush_rsp_send(pdev, nullptr, reasons, req_idx, msg);
        return;
    }
    /* A QoS data TID exists only for a QoS peer, and a TID is created once
     * in a peer's life: a partner asking for another is answered. */
    const bool allowed =
        ((e->type_flags & QPEER_T_QOS) || !WAL_IS_TID_QOS_DATA(tidno)) && !((e->tid_created_tidmask >> tidno) & 1u);
    if (tid == nullptr && (!allowed || ar_wal_peer_alloc_tid_with_flags(peer, tidno, &tid, 0) != WAL_TID_ALLOC_OK))
        tid = nullptr;
    wal_tidq *q = tidq_of(tid);
    // When the TID already has a reason of the no-stat mask and the request brings another, the
    // new one is not added and the response goes out at once.
    if (q == nullptr || ((q->flush_reasons & WAL_TID_FLUSH_R_NOSTAT_MASK) && (reasons & WAL_TID_FLUSH_R_NOSTAT_MASK))) {
        wal_mlo_tid_flush_rsp_send(pdev, nullptr, reasons, req_idx, msg);
        return;
    }
    WLAN_LOG(WAL_MLO_TX_LOG_MODULE,
             WAL_MLO_TX_LOG_INFO,
             "TID_FLUSH_DBG: proc_request - sw peer id = %d, tidnum = %d, curr reasons = %d, requested_reasons = %d",
             peer->sw_peer_id,
             tidno,
             q->flush_reasons,
             reasons);
    // The reasons are merged into those already pending, so a flush this TID is running for
    // another cause keeps its own bits.
    wal_tid_word_or(tid, &q->flush_reasons, reasons);
    q->flush_time_ms = (uint32_t)cmnos_time_ms();
    flush_rec *r = rec_get(tid);
    const uint32_t ri = reason_index(reasons);
    if (r != nullptr)
        set_bit(r->requested, ri, req_idx);
    flush_trace(tid, 2, q->flush_reasons, req_idx);
    // Without schedule commands there is nothing to wait for. Without a record there is nowhere to
    // note the debt, so that case is answered at once too.
    if (tid->sched_cmds == 0 || r == nullptr) {
        wal_mlo_tid_flush_rsp_send(pdev, nullptr, reasons, req_idx, msg);
        return;
    }
    set_bit(r->owed, ri, req_idx);
}

// A partner has answered. Its pending bit is cleared, and when the last one is gone the local half
// of the flush goes ahead, unless the reason was dropped, was not asked for here, is outranked by
// another or must wait for schedule commands.
void wal_mlo_tid_flush_proc_response(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    if (!msg_in(pdev, msg, len, WAL_MLO_TID_FLUSH_MSG_BYTES))
        return;
    uint32_t w[3];
    rd_words(msg, w, 3);
    const uint32_t req_idx = w[0] & 3u, resp_idx = (w[0] >> 2) & 3u, tidno = (w[0] >> 4) & 0x1Fu;
    const uint32_t reasons = w[2], ri = reason_index(reasons);
    wal_ml_peer *ml = wal_get_ml_peer_noassert(w[1] & 0xFFFu);
    if (ml == nullptr || !tid_ok(tidno)) {
        cmnos_error_trace_record();
        return;
    }
    qcache_peer *e = live_entry(wal_ml_link_sw_peer_id(&ml->links[req_idx]));
    if (e == nullptr) {
        /* Only the responder's link is on this chip: the request it
         * answered is done with, and its reasons with it. */
        qcache_peer *re = live_entry(wal_ml_link_sw_peer_id(&ml->links[resp_idx]));
        wal_tid *rt = re != nullptr ? wal_peer_get_tid(re->peer, tidno) : nullptr;
        flush_rec *rr = rt != nullptr ? rec_find(rt) : nullptr;
        if (rr == nullptr) {
            cmnos_error_trace_record();
            return;
        }
        // Both maps are cleared for the requester, so no later call sends it a second response for
        // this reason.
        clear_bit(rr->requested, ri, req_idx);
        clear_bit(rr->owed, ri, req_idx);
        if (wal_tidq *rq = tidq_of(rt); rq != nullptr)
            wal_tid_word_and(rt, &rq->flush_reasons, ~reasons);
        rec_put_if_idle(rr);
        return;
    }
    wal_tid *tid = wal_peer_get_tid(e->peer, tidno);
    flush_rec *r = tid != nullptr ? rec_find(tid) : nullptr;
    if (r == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    clear_bit(r->pending, ri, resp_idx);
    WLAN_LOG(WAL_MLO_TX_LOG_MODULE,
             WAL_MLO_TX_LOG_INFO,
             "TID_FLUSH_DBG: proc_response - sw peer id = %d, tidnum = %d, curr reasons = %d, requested_reasons = %d",
             e->peer->sw_peer_id,
             tidno,
             reasons_of(tid),
             reasons);
    // Other partners still owe an answer. With links 0 and 2 asked the byte is 0b0101; the
    // response of link 2 leaves 0b0001 and stops here, and that of link 0 continues.
    if (r->pending[ri] != 0)
        return;
    const uint32_t cur = reasons_of(tid);
    /* Only a flush this link asked for is issued: a response for reasons
     * it never requested changes nothing more. */
    const bool asked = (r->requested[ri] >> primary_idx(e)) & 1u;
    // The own bit was read into asked first, because it is cleared here and the next line may give
    // the record back. The record must not be used after that.
    clear_bit(r->requested, ri, primary_idx(e));
    rec_put_if_idle(r);
    /* A TID whose link-switch flush only marked its reason holds its
     * frames and takes no schedule command: it is paused for the flush,
     * and resumes by running that flush through (mode 5: the repeated
     * reason reported as new). */
    const bool paused = (cur & WAL_TID_FLUSH_R_LINK_SWITCH) && reasons != WAL_TID_FLUSH_R_LINK_SWITCH;
    // The reason was cleared while partners were answering, so there is no flush to issue. A TID
    // paused for a link switch must still be resumed, or it would keep holding its frames.
    if (!(cur & reasons)) {
        if (paused)
            (void)wal_peer_tid_flush(e->peer->pdev, tid, WAL_TID_FLUSH_R_LINK_SWITCH, WAL_MLO_LOR_RESUME_MODE);
        return;
    }
    if (!asked)
        return;
    /* A higher reason pending takes this one along. */
    if ((cur & ~reasons) > reasons) {
        // Only this reason's bits are dropped. With 0x840 pending and 0x40 answered, the remaining
        // 0x800 is larger than 0x40, so the TID is left with 0x800 alone.
        wal_tid_word_and(tid, &tidq_of(tid)->flush_reasons, ~reasons);
        return;
    }
    if (paused) {
        (void)wal_peer_tid_flush(e->peer->pdev, tid, WAL_TID_FLUSH_R_LINK_SWITCH, WAL_MLO_LOR_RESUME_MODE);
        return;
    }
    // The reason bits stay set while commands are outstanding, and nothing is issued from here.
    if (tid->sched_cmds != 0)
        return;
    // This reason takes MPDUs off the TID's queue through the command queue of the TID's own
    // thread and then clears its bit. The other reasons go through the general TID flush.
    if (reasons == WAL_TID_FLUSH_R_SINGLE) {
        wal_tqm_cmdq *cmdq = wal_tqm_cmdq_of_thread(WAL_TID_THREAD(tid), 0);
        if (cmdq != nullptr)
            wal_tqm_remove_mpdus(cmdq, tid, 0, 0, 0, 0, 0, 1);
        wal_tid_word_and(tid, &tidq_of(tid)->flush_reasons, ~reasons);
        return;
    }
    (void)wal_peer_tid_flush(e->peer->pdev, tid, reasons, WAL_MLO_TID_FLUSH_FORCE);
}

namespace {

// Reads one byte of a map under the table lock: which 0 is pending, 1 requested, 2 owed. An index
// above 31 or a TID without a record reads as 0, the same as nothing outstanding.
uint32_t map_of(const wal_tid *tid, uint32_t r, int which)
{
    if (r >= k_reasons)
        return 0;
    kora_mutex_lock(&g_recs_lock);
    const flush_rec *f = rec_find(tid);
    const uint32_t v = f == nullptr ? 0u : which == 0 ? f->pending[r] : which == 1 ? f->requested[r] : f->owed[r];
    kora_mutex_unlock(&g_recs_lock);
    return v;
}

}  // namespace

uint32_t wal_mlo_tid_flush_pending(const wal_tid *tid, uint32_t r) { return map_of(tid, r, 0); }
uint32_t wal_mlo_tid_flush_requested(const wal_tid *tid, uint32_t r) { return map_of(tid, r, 1); }
uint32_t wal_mlo_tid_flush_owed(const wal_tid *tid, uint32_t r) { return map_of(tid, r, 2); }

// Drops the record even with bits still set, unlike rec_put_if_idle. A response that arrives later
// finds no record and is only traced.
void wal_mlo_tid_flush_forget(const wal_tid *tid)
{
    kora_mutex_lock(&g_recs_lock);
    flush_rec *r = rec_find(tid);
    if (r != nullptr)
        r->tid = nullptr;
    kora_mutex_unlock(&g_recs_lock);
}

void wal_mlo_tid_flush_reset(void)
{
    kora_mutex_lock(&g_recs_lock);
    memset(g_recs, 0, sizeof(g_recs));
    kora_mutex_unlock(&g_recs_lock);
}

/* ---- the station kickout across links ----------------------------------------------------- */

#include "wal/wal_connection_pause.h"
#include "wal/wal_ml_connection_pause.h"
#include "wal/wal_soc.h"

namespace {

uint32_t g_stako_log = 1;

#define STAKO_LOG(...)                                                                                                 \
    do {                                                                                                               \
        if (g_stako_log)                                                                                               \
            WLAN_LOG(WAL_MLO_TX_LOG_MODULE, WAL_MLO_TX_LOG_INFO, __VA_ARGS__);                                         \
    } while (0)

using le::rd32;

/* The live peer of sw with its multi-link peer, or null. */
qcache_peer *ml_entry(uint32_t sw, wal_ml_peer **ml)
{
    // The multi-link pointer is written even when null is returned, so callers must test the
    // entry, not the pointer. Peers being deleted are refused, which live_entry alone does not do.
    qcache_peer *e = live_entry(sw);
    *ml = ml_of(e);
    if (e == nullptr || *ml == nullptr || (e->qpeer_flags & QPEER_F_DELETING))
        return nullptr;
    return e;
}

/* A message of nwords words to the link record l from link src. */
void send_payload(wal_pdev *pdev, const wal_ml_link &src, const wal_ml_link &l, uint8_t type, const uint32_t *w,
                  uint32_t nwords)
{
    send_to_link(pdev, src, l, type, w, nwords);
}

/* Sends type (25 or 26) for TID tidno to every valid link of ml. */
void send_sn_msg(wal_pdev *pdev, wal_ml_peer *ml, uint32_t prim, uint32_t tidno, uint8_t type)
{
    // Unlike the flush requests, this includes the sender's own link, which gets its copy through
    // the local delivery. Word 1 holds the sender's index, the destination's index from bit 3 and
    // the multi-link peer id from bit 6: sender 0, destination 2, id 5 gives 0x10 + 0x140 = 0x150.
    for (uint32_t k = 0; k < k_links; k++) {
        const wal_ml_link &l = ml->links[k];
        if (!(l.link_word & WAL_ML_LINK_VALID))
            continue;
        const uint32_t w[2] = {wal_ml_link_sw_peer_id(&l) | tidno << 16, prim | k << 3 | wal_ml_peer_id_of(ml) << 6};
        send_payload(pdev, ml->links[prim], l, type, w, 2);
    }
}

// Packs the peer id and TID into a callback argument: peer 0x23 and TID 5 give 0x50023. Callbacks
// look the peer up again by id, so a peer deleted in the meantime is noticed, which a stored
// pointer would not show.
uint32_t cookie_of(uint32_t sw, uint32_t tidno) { return sw | tidno << 16; }

wal_peer *cookie_peer(uint32_t cookie, uint32_t *tidno)
{
    *tidno = cookie >> 16;
    const qcache_peer *e = live_entry(cookie & 0xFFFFu);
    return e != nullptr ? e->peer : nullptr;
}

}  // namespace

void wal_mlo_stako_log_set(uint32_t on) { g_stako_log = on; }

// Returns 1 if a TID of the peer has either retry flag set. The peer's lock is held because the
// TID list is walked, and the walk stops at the first hit. The kickout handlers take 0 as "the
// station has recovered".
uint32_t wal_mlo_peer_xretry_active(wal_peer *peer)
{
    if (peer == nullptr)
        return 0;
    uint32_t on = 0;
    kora_rmutex_lock(&peer->lock);
    for (const wal_tid *t = peer->tid_head; t != nullptr && !on; t = t->next) {
        const wal_tidq *q = tidq_of(t);
        on = q != nullptr && (q->flush_flags & (WAL_TID_FL_XRETRY | WAL_TID_FL_XRETRY_LINK)) ? 1u : 0u;
    }
    kora_rmutex_unlock(&peer->lock);
    return on;
}

// Decides what a kickout check does with one TID, in this order: a flush for this reason already
// marked, station recovered, commands outstanding, or nothing outstanding. With commands
// outstanding the reason is only marked and the flush is left to their completion; otherwise the
// flush starts now.
void wal_mlo_stako_check_pending_cmds(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    if (!msg_in(pdev, msg, len, 8))
        return;
    const uint32_t w0 = rd32(msg + 4), tidno = (w0 >> 4) & 0x1Fu, sw = (w0 >> 9) & 0xFFFFu;
    wal_ml_peer *ml = nullptr;
    qcache_peer *e = ml_entry(sw, &ml);
    if (e == nullptr || !tid_ok(tidno)) {
        cmnos_error_trace_record();
        return;
    }
    const wal_ml_link &prim = ml->links[primary_idx(e)];
    wal_tid *tid = wal_peer_get_tid(e->peer, tidno);
    // The check goes on only if this link is both valid and active; one of the two bits is not
    // enough.
    if ((prim.link_word & (WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE)) != (WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE) ||
        tidq_of(tid) == nullptr)
        return;
    const uint32_t ml_id = wal_ml_peer_id_of(ml);
    if (reasons_of(tid) & WAL_TID_FLUSH_R_XRETRY) {
        STAKO_LOG("MLO_STAKO_LOG: Xretry detected already - ml peer id = %d, sw peer id = %x, tidno = %d\n",
                  ml_id,
                  sw,
                  tidno);
    } else if (!wal_mlo_peer_xretry_active(e->peer)) {
        STAKO_LOG("MLO_STAKO_LOG: Sta recovered - ml peer id = %d, sw peer id = %x, tidno = %d\n", ml_id, sw, tidno);
    } else if (tid->sched_cmds != 0) {
        STAKO_LOG("MLO_STAKO_LOG: Deferring to cmd cmpl for master cmds to go to 0 - ml peer id = %d, sw peer id = %x, "
                  "tidno = %d\n",
                  ml_id,
                  sw,
                  tidno);
        (void)wal_peer_tid_flush_mark(tid, WAL_TID_FLUSH_R_XRETRY, 0);
    } else {
        STAKO_LOG("MLO_STAKO_LOG: Num sched cmds pending = 0, - ml peer id = %d, sw peer id = %x, tidno = %d\n",
                  ml_id,
                  sw,
                  tidno);
        (void)wal_peer_tid_flush(pdev, tid, WAL_TID_FLUSH_R_XRETRY, 0);
    }
}

// First step of the kickout sequence: block, BAR frame, unblock, sequence number sync. The request
// goes to each valid link, and wal_mlo_stako_block_enable acts on the copy whose destination is
// the master.
void wal_mlo_stako_block_req_send(wal_pdev *pdev, wal_tid *tid)
{
    const qcache_peer *e = tid != nullptr ? tid->owner : nullptr;
    wal_ml_peer *ml = ml_of(e);
    if (ml == nullptr)
        return;
    send_sn_msg(pdev, ml, primary_idx(e), WAL_TID_NO(tid), WAL_MLO_STAKO_BLOCK_TYPE);
}

void wal_mlo_stako_block_enable(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    if (!msg_in(pdev, msg, len, 12))
        return;
    const uint8_t *payload = msg + 4;
    const uint32_t w0 = rd32(payload), w1 = rd32(payload + 4);
    const uint32_t sw = w0 & 0xFFFFu, tidno = w0 >> 16, dst = (w1 >> 3) & 3u;
    wal_ml_peer *ml = nullptr;
    qcache_peer *e = ml_entry(sw, &ml);
    // The multi-link peer id is compared as well, so a peer id that has since been given to
    // another peer does not block the wrong station.
    if (e == nullptr || !tid_ok(tidno) || wal_ml_peer_id_of(ml) != ((w1 >> 6) & 0xFFFu)) {
        cmnos_error_trace_record();
        return;
    }
    if (!(ml->links[dst].link_word & WAL_ML_LINK_MASTER))
        return;
    STAKO_LOG("MLO_STAKO_LOG: master link calling block enable\n");
    (void)wal_ml_peer_tx_block(
        e->peer, WAL_MLO_STAKO_MODULE, 1u << tidno, 0, wal_mlo_stako_block_done, cookie_of(sw, tidno));
}

void wal_mlo_stako_block_done(const wal_tx_pause_rsp *rsp)
{
    if (rsp == nullptr)
        return;
    uint32_t tidno = 0;
    wal_peer *peer = cookie_peer(rsp->cb_arg, &tidno);
    if (peer == nullptr)
        return;
    // Cleared before the refusal test, so a refused block does not leave the flag set. While it is
    // set, a BAR completion goes straight to the unblock.
    if (peer->pdev != nullptr)
        peer->pdev->sendbar_in_progress = 0;
    if (wal_tx_pause_rsp_refused(rsp))
        return;
    STAKO_LOG("MLO_STAKO_LOG: connection block successful; call func to queue BAR frame\n");
    const qcache_peer *e = _wal_get_qcache_peer(peer->sw_peer_id);
    const wal_ml_peer *ml = ml_of(e);
    // Without an anchor link the frame has nowhere to go. The block just obtained must then be
    // lifted here, or the TID would stay stopped.
    if (ml == nullptr || wal_ml_peer_get_anchor_sw_peer_id(ml) == WAL_SW_PEER_ID_NONE) {
        (void)wal_ml_peer_tx_unblock(peer, WAL_MLO_STAKO_MODULE, 1u << tidno, nullptr, 0);
        STAKO_LOG("MLO_STAKO_LOG: cancel BAR enqueue, anchor link is invalid\n");
        return;
    }
    wal_mlo_stako_bar_send(peer, tidno);
}

// Hands the BAR frame to the hook of the soc while the TID is blocked. If there is no hook or it
// refuses with a nonzero result, no completion will follow, so the block is lifted here.
void wal_mlo_stako_bar_send(wal_peer *peer, uint32_t tidno)
{
    const wal_soc *soc = wal_soc_get();
    STAKO_LOG("MLO_STAKO_LOG: queuing MLO mgmt frame\n");
    wal_tid *tid = wal_peer_get_tid(peer, tidno);
    const uint32_t queued = tid != nullptr && tid->frq.num_mpdus > 0 ? 1u : 0u;
    /* The TID travels in the peer's BAR state: one kickout per peer. */
    wal_ml_peer *ml = ml_of(_wal_get_qcache_peer(peer->sw_peer_id));
    // The completion gets just the peer and a status, so the TID is kept with the multi-link peer
    // and read back there. It has to be written before the hook is called.
    if (ml != nullptr && ml->mlo != nullptr)
        ml->mlo->pad_stako = (uint8_t)tidno;
    if (soc == nullptr || soc->mlo_bar_send == nullptr ||
        soc->mlo_bar_send(peer, tidno, queued, wal_mlo_stako_bar_completion) != 0) {
        cmnos_error_trace_record();
        (void)wal_ml_peer_tx_unblock(peer, WAL_MLO_STAKO_MODULE, 1u << tidno, nullptr, 0);
    }
}

void wal_mlo_stako_bar_completion(wal_peer *peer, uint32_t status)
{
    const qcache_peer *e = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    STAKO_LOG("MLO_STAKO_LOG: MLO MGMT BAR : completion_hdlr - completion_status = %d, peer id = %d",
              status,
              peer != nullptr ? peer->sw_peer_id : WAL_SW_PEER_ID_NONE);
    wal_ml_peer *ml = ml_of(e);
    if (e == nullptr || e->peer != peer || (e->qpeer_flags & QPEER_F_DELETING) || ml == nullptr || ml->mlo == nullptr)
        return;
    wal_ml_peer_mlo *x = ml->mlo;
    const uint32_t tidno = x->pad_stako;
    wal_pdev *pdev = peer->pdev;
    const uint32_t in_progress = pdev != nullptr ? pdev->sendbar_in_progress : 0u;
    // Success ends the sequence, and so does a completion that arrives while a retry is being
    // queued, whatever its status. The unblock then carries a callback, which starts the sequence
    // number sync.
    if (status == 0 || in_progress) {
        STAKO_LOG("MLO_STAKO_LOG: MLO MGMT BAR Frame: calling block disable, pdev->sendbar_in_progress = %d \n",
                  in_progress);
        x->bar_retries = 0;
        (void)wal_ml_peer_tx_unblock(
            peer, WAL_MLO_STAKO_MODULE, 1u << tidno, wal_mlo_stako_unblock_done, cookie_of(peer->sw_peer_id, tidno));
        return;
    }
    STAKO_LOG("MLO_STAKO_LOG: MLO MGMT BAR Frame failed sw peer id %d num_bar_retries %d\n",
              peer->sw_peer_id,
              x->bar_retries);
    const uint32_t tried = x->bar_retries;
    x->bar_retries = (uint16_t)(tried + 1);
    // The count before this failure is tested, and a count equal to the limit still retries. From
    // 0 this gives one retry more than WAL_MLO_STAKO_BAR_RETRIES. After that the TID is unblocked
    // without a callback, so no sequence number sync follows.
    if (tried <= WAL_MLO_STAKO_BAR_RETRIES) {
        if (pdev != nullptr)
            pdev->sendbar_in_progress = 1;
        wal_mlo_stako_bar_send(peer, tidno);
        if (pdev != nullptr)
            pdev->sendbar_in_progress = 0;
        return;
    }
    (void)wal_ml_peer_tx_unblock(peer, WAL_MLO_STAKO_MODULE, 1u << tidno, nullptr, 0);
}

// Last step of the sequence on the blocking link: the sync message goes to each valid link, whose
// handler clears the TID's sync flag.
void wal_mlo_stako_unblock_done(const wal_tx_pause_rsp *rsp)
{
    if (rsp == nullptr)
        return;
    uint32_t tidno = 0;
    wal_peer *peer = cookie_peer(rsp->cb_arg, &tidno);
    const qcache_peer *e = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    wal_ml_peer *ml = ml_of(e);
    if (ml == nullptr)
        return;
    send_sn_msg(peer->pdev, ml, primary_idx(e), tidno, WAL_MLO_SN_SYNC_TYPE);
}

void wal_tqm_sync_seq_num_ipc_hdlr(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    if (!msg_in(pdev, msg, len, 12))
        return;
    const uint8_t *payload = msg + 4;
    const uint32_t w0 = rd32(payload), sw = w0 & 0xFFFFu, tidno = w0 >> 16;
    const qcache_peer *e = live_entry(sw);
    // Only TIDs 0 to 7 are accepted here; TID 31, which the other handlers allow, is traced and
    // dropped.
    if (tidno >= 8 || e == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    wal_tid *tid = wal_peer_get_tid(e->peer, tidno);
    wal_tidq *q = tidq_of(tid);
    STAKO_LOG("MLO_STAKO_LOG: wal_tqm_sync_seq_num_ipc_hdlr - sw_peer_id=%u, tidno=%d (ptid=%p), pdev id = %d",
              sw,
              tidno,
              (uint32_t)(uintptr_t)tid,
              pdev != nullptr ? pdev->mac_id : 0u);
    if (q != nullptr)
        __atomic_fetch_and(&q->flush_flags, ~WAL_TID_FL_SN_SYNC, __ATOMIC_SEQ_CST);
}

// Reports a station to the link that carries the master flag. The first such link decides: if it
// is not valid nothing is sent, and no later link is tried.
void wal_mlo_stako_send_to_master(wal_pdev *pdev, qcache_peer *e, uint32_t reason)
{
    wal_ml_peer *ml = ml_of(e);
    if (ml == nullptr)
        return;
    for (uint32_t k = 0; k < k_links; k++) {
        const wal_ml_link &l = ml->links[k];
        if (!(l.link_word & WAL_ML_LINK_MASTER))
            continue;
        if (!(l.link_word & WAL_ML_LINK_VALID))
            return;
        const uint32_t msw = wal_ml_link_sw_peer_id(&l);
        if (msw == WAL_SW_PEER_ID_NONE) {
            cmnos_error_trace_record();
            return;
        }
        STAKO_LOG("MLO_STAKO_LOG: Sending stako msg to master - sw peer id = %d\n", e->sw_peer_id);
        const uint32_t prim = primary_idx(e);
        // The peer id takes bits 4-19, so the reason starts at bit 20 and is cut to 5 bits. Index
        // 1 to index 0, peer 0x12, reason 3 gives 1 + 0x120 + 0x300000 = 0x300121.
        const uint32_t w[1] = {prim | k << 2 | msw << 4 | (reason & 0x1Fu) << 20};
        send_payload(pdev, ml->links[prim], l, WAL_MLO_STAKO_MASTER_TYPE, w, 1);
        return;
    }
}

// Returns 1 when the message was handed on and 0 when the arguments or the link were refused. A
// transport error is traced inside the send and still returns 1. The mac_id test comes first
// because send_to_link would assert on it, and eight words is the most it takes.
uint32_t wal_mlo_link_msg_send(wal_pdev *pdev, const qcache_peer *e, uint32_t link_idx, uint8_t type, const uint32_t *w,
                               uint32_t nwords)
{
    wal_ml_peer *ml = ml_of(e);
    if (ml == nullptr || link_idx >= k_links || nwords > 8 || pdev == nullptr || pdev->mac_id != 0)
        return 0;
    const wal_ml_link &l = ml->links[link_idx];
    if (!(l.link_word & WAL_ML_LINK_VALID))
        return 0;
    send_payload(pdev, ml->links[primary_idx(e)], l, type, w, nwords);
    return 1;
}

// The master's side of wal_mlo_stako_send_to_master. Several links may report the same station, so
// the first accepted report sets stako_done and later ones stop there.
void wal_mlo_stako_ipc_hdlr(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    if (!msg_in(pdev, msg, len, 8))
        return;
    const uint32_t w0 = rd32(msg + 4), sw = (w0 >> 4) & 0xFFFFu, reason = (w0 >> 20) & 0x1Fu;
    wal_ml_peer *ml = nullptr;
    qcache_peer *e = ml_entry(sw, &ml);
    if (e == nullptr || ml->mlo == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t ml_id = wal_ml_peer_id_of(ml);
    if (ml->mlo->stako_done) {
        STAKO_LOG("MLO_STAKO_LOG: Stako detected already - sw peer id = %d, ml peer id = %d\n", sw, ml_id);
        return;
    }
    // A forced reason skips the recovery test; for other reasons the station must still have a TID
    // in retry state when the message arrives.
    if (reason != WAL_MLO_STAKO_REASON_FORCED && !wal_mlo_peer_xretry_active(e->peer)) {
        STAKO_LOG("MLO_STAKO_LOG: Sta recovered before kickout - sw peer id = %d, ml peer id = %d\n", sw, ml_id);
        return;
    }
    STAKO_LOG("MLO_STAKO_LOG: STAKO from IPC CTXT - sw peer id = %d, ml peer id = %d\n", sw, ml_id);
    // Set before the handler is called, so a report that comes in while it runs is already turned
    // away.
    ml->mlo->stako_done = 1;
    const wal_soc *soc = wal_soc_get();
    if (soc != nullptr && soc->stako_hdlr != nullptr)
        soc->stako_hdlr(e->peer, reason);
}

/* ---- partner pauses and small state copies ------------------------------------------------ */

namespace {

/* The TID that word 0 of a type 13 or 14 names (destination sw_peer_id and
 * TID), or null. */
wal_tid *partner_tid(const uint8_t *msg, uint32_t len, wal_peer **peer)
{
    if (msg == nullptr || len < 8)
        return nullptr;
    // The TID sits in bits 4-8 and the peer id in bits 9-24, as in the flush messages. The peer
    // pointer is written once the peer is accepted, even if the TID turns out to be missing, so
    // callers must test the returned TID.
    const uint32_t w0 = rd32(msg + 4), tidno = (w0 >> 4) & 0x1Fu;
    qcache_peer *e = live_entry((w0 >> 9) & 0xFFFFu);
    if (e == nullptr || !tid_ok(tidno) || (e->qpeer_flags & QPEER_F_DELETING))
        return nullptr;
    *peer = e->peer;
    return wal_peer_get_tid(e->peer, tidno);
}

void partner_unpause(wal_peer *peer, wal_tid *tid)
{
    wal_tidq *q = tidq_of(tid);
    if (q != nullptr)
        __atomic_fetch_and(&q->flush_flags, ~WAL_TID_FL_PARTNER_PAUSED, __ATOMIC_SEQ_CST);
    (void)wal_peer_tx_release_req(peer, WAL_MLO_PARTNER_PAUSE_MODULE, 1u << WAL_TID_NO(tid), nullptr, 0, 0);
}

}  // namespace

// A partner asks this link to pause a TID. The flag is set before the pause request, so it already
// holds if the callback runs early. The callback tells the other links to resume and then releases
// the pause here.
void wal_mlo_partner_tid_pause_hdlr(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    wal_mlo_ipc_msg_seen(pdev, msg, len);
    wal_peer *peer = nullptr;
    wal_tid *tid = partner_tid(msg, len, &peer);
    wal_tidq *q = tidq_of(tid);
    if (q == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    __atomic_fetch_or(&q->flush_flags, WAL_TID_FL_PARTNER_PAUSED, __ATOMIC_SEQ_CST);
    (void)wal_ml_connection_pause_block_enable_disable(peer,
                                                       WAL_ML_PAUSE_TYPE_PAUSE,
                                                       1,
                                                       WAL_MLO_PARTNER_PAUSE_MODULE,
                                                       1u << WAL_TID_NO(tid),
                                                       0,
                                                       wal_mlo_partner_unpause_done,
                                                       cookie_of(peer->sw_peer_id, WAL_TID_NO(tid)),
                                                       cmnos_thread_get_current_id());
}

void wal_mlo_partner_unpause_done(const wal_tx_pause_rsp *rsp)
{
    if (rsp == nullptr)
        return;
    uint32_t tidno = 0;
    wal_peer *peer = cookie_peer(rsp->cb_arg, &tidno);
    const qcache_peer *e = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    wal_ml_peer *ml = ml_of(e);
    wal_tid *tid = peer != nullptr ? wal_peer_get_tid(peer, tidno) : nullptr;
    if (ml == nullptr || tid == nullptr)
        return;
    const uint32_t prim = primary_idx(e);
    // The partners are told first and the local pause is released last. This link's own index is
    // skipped, as its release follows directly below.
    for (uint32_t k = 0; k < k_links; k++) {
        const wal_ml_link &l = ml->links[k];
        const uint32_t dsw = wal_ml_link_sw_peer_id(&l);
        if (k == prim || !(l.link_word & WAL_ML_LINK_VALID) || dsw == WAL_SW_PEER_ID_NONE)
            continue;
        const uint32_t w[1] = {prim | k << 2 | tidno << 4 | dsw << 9};
        send_payload(peer->pdev, ml->links[prim], l, WAL_MLO_PARTNER_UNPAUSE_TYPE, w, 1);
    }
    partner_unpause(peer, tid);
}

void wal_mlo_partner_tid_unpause_hdlr(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    wal_mlo_ipc_msg_seen(pdev, msg, len);
    wal_peer *peer = nullptr;
    wal_tid *tid = partner_tid(msg, len, &peer);
    if (tid == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    partner_unpause(peer, tid);
}

void wal_mlo_peer_state_byte_hdlr(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    wal_mlo_ipc_msg_seen(pdev, msg, len);
    // The peer id is in bytes 4-5, low byte first, and the state in byte 6, so 7 bytes are the
    // least that can be read.
    const qcache_peer *e = msg != nullptr && len >= 7 ? live_entry((uint32_t)(msg[4] | msg[5] << 8)) : nullptr;
    if (e == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    e->peer->partner_state = msg[6];
}

// Takes a partner's limits for a TID. The queue limit and the rate factor can only go down here;
// the third value replaces its 5-bit field outright.
void wal_mlo_tid_limits_hdlr(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    if (!msg_in(pdev, msg, len, 20))
        return;
    const uint32_t first = rd32(msg + 4);
    float second;
    memcpy(&second, msg + 8, 4);
    const uint32_t sw = (uint32_t)(msg[12] | msg[13] << 8), third = msg[14] & 0x1Fu, tidno = msg[15];
    const qcache_peer *e = sw != 0 ? live_entry(sw) : nullptr;
    wal_tid *tid = e != nullptr && tid_ok(tidno) ? wal_peer_get_tid(e->peer, tidno) : nullptr;
    wal_tidq *q = tidq_of(tid);
    if (q == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    // The full 32-bit value is compared before the cast. With a limit of 100, a message value of
    // 0x10005 is refused; cast first, it would pass as 5.
    if (first < q->queue_limit)
        q->queue_limit = (uint16_t)first;
    /* A comparison that fails (a NaN) keeps the TID's own value. */
    if (second < tid->rate_factor)
        tid->rate_factor = second;
    q->flush_wait = (uint8_t)((q->flush_wait & ~WAL_TID_FW_LIMIT5) | third);
}

void wal_mlo_peer_counter_hdlr(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    if (!msg_in(pdev, msg, len, 12))
        return;
    const uint8_t *payload = msg + 4;
    const uint32_t w0 = rd32(payload), w1 = rd32(payload + 4);
    wal_ml_peer *ml = wal_get_ml_peer_noassert((w1 >> 6) & 0xFFFu);
    if (ml == nullptr || ml->mlo == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    // Both ways of changing the counter happen under the peer's mutex, since the addition is a
    // read and a write. The sum is cut to 16 bits: 0xFFFF plus 2 becomes 1. With bit 22 set, the
    // value in the message is ignored.
    kora_mutex_lock(&ml->mutex);
    if (w1 & (1u << 22))
        ml->mlo->peer_counter = 0;
    else
        ml->mlo->peer_counter = (uint16_t)(ml->mlo->peer_counter + (w0 >> 16));
    kora_mutex_unlock(&ml->mutex);
}

// The sending side of wal_mlo_peer_counter_hdlr. The value is cut to its low 16 bits to share word
// 0 with the peer id.
void wal_mlo_peer_counter_send(wal_pdev *pdev, const wal_ml_peer *ml, uint32_t src_link, uint32_t dst_link,
                               uint32_t value, uint32_t reset)
{
    if (ml == nullptr || src_link >= k_links || dst_link >= k_links)
        return;
    const wal_ml_link &d = ml->links[dst_link];
    const uint32_t w[2] = {wal_ml_link_sw_peer_id(&d) | (value & 0xFFFFu) << 16,
                           src_link | dst_link << 3 | wal_ml_peer_id_of(ml) << 6 | (reset ? 1u << 22 : 0u)};
    send_payload(pdev, ml->links[src_link], d, WAL_MLO_PEER_COUNTER_TYPE, w, 2);
}

// Sends a message with at most 8 data bytes to a hardware link and, unlike send_to_link, does not
// deliver locally. Returns 3 for a link or type out of range, otherwise 0, even when the transport
// fails and the error is only traced. Data is copied for WAL_MLO_SHORT_TYPE alone and must then be
// 8 bytes long.
uint32_t wal_mlo_ipc_short_send(wal_pdev *pdev, uint32_t type, uint32_t link, const uint8_t *data)
{
    if (link >= WAL_ML_HW_LINK_MAX || type >= WAL_MLO_MSG_TYPES)
        return 3;
    if (pdev != nullptr && pdev->mac_id != 0)
        A_ASSERT_SRC_AT(0, "whal_main_mgmt", __LINE__);
    wal_mlo_ipc_msg msg = {};
    msg.bytes[0] = (uint8_t)type;
    msg.bytes[1] = (uint8_t)(1u << link);
    msg.bytes[2] = (uint8_t)(wal_mlo_own_link() & 7u);
    if (type == WAL_MLO_SHORT_TYPE && data != nullptr)
        memcpy(msg.bytes + 4, data, 8);
    if (wal_mlo_ipc_send(wal_mlo_ipc_chan_get(pdev, path_of(type) == 1 ? 1u : 0u, link), &msg) != WAL_MLO_IPC_OK)
        cmnos_error_trace_record();
    return 0;
}

/* ---- the link-ownership clear ------------------------------------------------------------ */

namespace {

kora_mutex_t g_lor_lock; /* zero: a free plain mutex */

wal_peer *tid_peer(const wal_tid *tid) { return tid != nullptr && tid->owner != nullptr ? tid->owner->peer : nullptr; }

uint32_t lor_flags(const wal_tid *tid)
{
    const wal_tidq *q = tidq_of(tid);
    return q != nullptr ? q->flush_flags : 0u;
}
// Sets or clears flag bits atomically, because other flags in the same word, such as the retry and
// partner-pause bits, are changed from other paths. A TID without a queue is left alone.
void lor_mark(wal_tid *tid, uint32_t bits, bool set)
{
    wal_tidq *q = tidq_of(tid);
    if (q == nullptr)
        return;
    if (set)
        __atomic_fetch_or(&q->flush_flags, bits, __ATOMIC_SEQ_CST);
    else
        __atomic_fetch_and(&q->flush_flags, ~bits, __ATOMIC_SEQ_CST);
}

// 0xFF stands for no multi-link peer. Two such TIDs compare as being on the same link.
uint32_t hw_link_of(const wal_tid *tid)
{
    const qcache_peer *e = tid != nullptr ? tid->owner : nullptr;
    const wal_ml_peer *ml = ml_of(e);
    return ml != nullptr ? wal_ml_link_hw(&ml->links[primary_idx(e)]) : 0xFFu;
}

bool peer_going(const wal_tid *tid)
{
    const qcache_peer *e = tid != nullptr ? tid->owner : nullptr;
    return e == nullptr || e->peer == nullptr || (e->qpeer_flags & QPEER_F_DELETING);
}

// Cut to 32 bits, so it wraps after about 71 minutes. It is used for log output here, not for
// timing decisions.
uint32_t now_us(void) { return (uint32_t)cmnos_time_us(); }

/* The clears waiting for the end of a hardware-queue flush. */
struct hw_wait {
    wal_pdev *pdev;
    wal_tid *tid;
    // Transmit queues being flushed, one bit each; queue 3 is 0x8.
    uint32_t qmask;
};
constexpr uint32_t k_hw_waits = 8;
hw_wait g_hw_waits[k_hw_waits];

// Uses the first slot that is free or already names this TID. Returns false when all eight are
// taken by others, and the caller then goes on without a hardware flush.
bool hw_wait_add(wal_pdev *pdev, wal_tid *tid, uint32_t qmask)
{
    kora_mutex_lock(&g_lor_lock);
    for (hw_wait &w : g_hw_waits)
        if (w.tid == nullptr || w.tid == tid) {
            w = {pdev, tid, qmask};
            kora_mutex_unlock(&g_lor_lock);
            return true;
        }
    kora_mutex_unlock(&g_lor_lock);
    return false;
}

}  // namespace

void wal_mlo_link_ownership_reset(void)
{
    kora_mutex_lock(&g_lor_lock);
    memset(g_hw_waits, 0, sizeof(g_hw_waits));
    kora_mutex_unlock(&g_lor_lock);
}

// Finds the same TID on the partner peer, or null when the pair does not take part: a TID above 7,
// no partner, no queue there, or the partner excluded. When both are on the same hardware link,
// the partner must also have the link-ownership option. The other steps of the clear use this as
// their test of whether there is anything to do.
wal_tid *wal_mlo_link_ownership_partner_tid_get(wal_tid *tid)
{
    if (tid == nullptr || WAL_TID_NO(tid) > 7 || tid_peer(tid) == nullptr)
        return nullptr;
    wal_peer *pp = wal_ml_peer_get_partner_peer(tid_peer(tid));
    wal_tid *pt = pp != nullptr ? wal_peer_get_tid(pp, WAL_TID_NO(tid)) : nullptr;
    const wal_tidq *q = tidq_of(pt);
    if (q == nullptr || (q->flush_opt & WAL_TID_FO_LOR_EXCLUDED))
        return nullptr;
    if (hw_link_of(pt) == hw_link_of(tid) && !(q->flush_opt & WAL_TID_FO_LINK_OWN))
        return nullptr;
    return pt;
}

// Starts a clear: marks both TIDs, asks for a hardware-queue flush of this TID if it has frames
// there, then flushes the partner's schedule commands or goes straight to the MPDU removal.
// Returns 1 once started and 0 when refused. A trigger of 0 or 1 only logs.
uint32_t wal_mlo_link_ownership_clear(wal_tid *tid, uint32_t trig)
{
    wal_tid *pt = wal_mlo_link_ownership_partner_tid_get(tid);
    if (pt == nullptr)
        return 0;
    wal_peer *peer = tid_peer(tid);
    WLAN_LOG(WAL_MLO_TX_LOG_MODULE,
             WAL_MLO_TX_LOG_INFO,
             "mlo_link_ownership: gen list ptid count=%d gen list partner count/fail=%d/%d peer=%d tid=%d "
             "trig_type=%d",
             tid->sched_cmds,
             pt->sched_cmds,
             (lor_flags(pt) & WAL_TID_FL_LOR_RETRY) ? 1u : 0u,
             peer->sw_peer_id,
             WAL_TID_NO(tid),
             trig);
    if (trig <= 1)
        return 0;
    wal_ml_peer *ml = ml_of(tid->owner);
    if (ml == nullptr)
        return 0;
    // The tests and the two marks share one hold of the mutex, so two ordinary triggers cannot
    // both find the pair idle and both start.
    kora_mutex_lock(&ml->mutex);
    const bool del_a = peer_going(tid), del_b = peer_going(pt);
    const bool xretry = (reasons_of(tid) & WAL_TID_FLUSH_R_XRETRY) != 0;
    // A forced clear may run over one in progress, but a deleted peer or a pending retry flush
    // still stops it.
    const bool in_prog = trig != WAL_MLO_LOR_TRIG_FORCE && (lor_flags(tid) & WAL_TID_FL_LOR_IN_PROG);
    if (del_a || del_b || xretry || in_prog) {
        kora_mutex_unlock(&ml->mutex);
        WLAN_LOG(WAL_MLO_TX_LOG_MODULE,
                 WAL_MLO_TX_LOG_INFO,
                 "mlo_link_ownership: clear is denied, peer=%d tid=%d peer_del=%d/%d xretry=%d in-prog=%d",
                 peer->sw_peer_id,
                 WAL_TID_NO(tid),
                 del_a ? 1u : 0u,
                 del_b ? 1u : 0u,
                 xretry ? 1u : 0u,
                 in_prog ? 1u : 0u);
        return 0;
    }
    lor_mark(tid, WAL_TID_FL_LOR_IN_PROG, true);
    lor_mark(pt, WAL_TID_FL_LOR_IN_PROG, true);
    kora_mutex_unlock(&ml->mutex);
    WLAN_LOG(WAL_MLO_TX_LOG_MODULE,
             WAL_MLO_TX_LOG_INFO,
             "mlo_link_ownership: clear is started, peer=%d tid=%d cons_cnt=%d trig_type=%d qdepth=%d start_us=%u",
             peer->sw_peer_id,
             WAL_TID_NO(tid),
             tid->sched_cmds,
             trig,
             tid->frq.num_mpdus,
             now_us());
    if (trig != WAL_MLO_LOR_TRIG_FORCE && tid->hw_count != 0 && WAL_TID_TXQ(tid) < TX_SEND_HWQS) {
        const uint32_t qmask = 1u << WAL_TID_TXQ(tid);
        /* Marked before the request: the flush may end before it returns. */
        if (hw_wait_add(peer->pdev, tid, qmask)) {
            lor_mark(tid, WAL_TID_FL_LOR_HW_FLUSH, true);
            // A result of 0 means no flush was started and no end will be reported, so the mark
            // and the wait slot are both taken back.
            if (tx_send_hwq_flush_request(peer->pdev, qmask) == 0) {
                lor_mark(tid, WAL_TID_FL_LOR_HW_FLUSH, false);
                wal_mlo_link_ownership_forget(tid);
            }
        }
    }
    wal_peer *pp = tid_peer(pt);
    cmnos_thread_blk *tac = cmnos_thread_get_by_id(wal_pdev_peer_thread_id(pp->pdev, 0));
    // The partner still has schedule commands, so its flush is passed to the thread serving its
    // pdev, and the removal is not done from here. If that message cannot be sent, the error is
    // traced and the removal goes ahead at once.
    if (pt->sched_cmds != 0 && tac != nullptr && WAL_TID_TXQ(pt) < TX_SEND_HWQS &&
        tx_send_hwq_flush_allowed(pp->pdev)) {
        const uint64_t mask = TX_SEND_TID_FLUSH_F_TID | 1u << WAL_TID_TXQ(pt);
        if (cmnos_thread_msg_send(
                tac, TX_SEND_TID_FLUSH_MSG_ID, 0, mask, (uint32_t)(uintptr_t)pp->pdev, (uint32_t)(uintptr_t)pt) != 0)
            return 1;
        cmnos_error_trace_record();
    }
    wal_mlo_link_ownership_remove_mpdus(tid);
    return 1;
}

// Asks for a clear from another thread. It returns at once when the feature bits are off. The
// message carries the peer id and TID number instead of pointers, so the handler looks them up
// again and drops the request if the peer has gone.
void wal_mlo_link_ownership_clear_req(wal_tid *tid)
{
    if (!(g_tx_send_feature & WAL_MLO_LOR_FEATURE_BITS) || tid == nullptr || tid_peer(tid) == nullptr)
        return;
    const bool in_prog = (lor_flags(tid) & WAL_TID_FL_LOR_IN_PROG) != 0;
    WLAN_LOG(WAL_MLO_TX_LOG_MODULE,
             WAL_MLO_TX_LOG_INFO,
             "mlo_link_ownership: clear requested from RT/SCHED, peer=%d tid=%d, list count=%d, recipe in-prog=%d",
             tid_peer(tid)->sw_peer_id,
             WAL_TID_NO(tid),
             tid->sched_cmds,
             in_prog ? 1u : 0u);
    /* A clear in progress is asked again only when its TQM command is to
     * be sent again. */
    const bool retry = (lor_flags(tid) & WAL_TID_FL_LOR_RETRY) != 0;
    if ((in_prog && !retry) || wal_mlo_link_ownership_partner_tid_get(tid) == nullptr)
        return;
    wal_peer *peer = tid_peer(tid);
    cmnos_thread_blk *tac = cmnos_thread_get_by_id(wal_pdev_peer_thread_id(peer->pdev, 0));
    if (tac == nullptr || cmnos_thread_msg_send(tac, WAL_MLO_LOR_MSG_ID, 0, peer->sw_peer_id, WAL_TID_NO(tid), 0) == 0)
        cmnos_error_trace_record();
}

// Runs a request of wal_mlo_link_ownership_clear_req on the receiving thread. A clear that is in
// progress and marked for retry only repeats its removal; otherwise a new clear is tried.
void wal_mlo_link_ownership_msg_handler(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p3;
    qcache_peer *e = p1 < WAL_SW_PEER_ID_NONE ? live_entry((uint32_t)p1) : nullptr;
    wal_tid *tid = e != nullptr && p2 < 8 ? wal_peer_get_tid(e->peer, p2) : nullptr;
    if (tid == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t f = lor_flags(tid);
    if ((f & WAL_TID_FL_LOR_IN_PROG) && (f & WAL_TID_FL_LOR_RETRY)) {
        // Cleared before the removal, because a failing removal sets the mark again. In the other
        // order that new mark would be lost.
        wal_mlo_link_ownership_retry_set(tid, 0);
        wal_mlo_link_ownership_remove_mpdus(tid);
        return;
    }
    (void)wal_mlo_link_ownership_clear(tid, WAL_MLO_LOR_TRIG_REQ);
}

namespace {

/* The removal handed to the scheduler thread: the TID still of the peer
 * that asked. */
void lor_remove_cb(void *ctxt, uint32_t sw, uint32_t exec_status, uint32_t code)
{
    (void)exec_status, (void)code;
    auto *tid = static_cast<wal_tid *>(ctxt);
    const qcache_peer *e = live_entry(sw);
    // Time has passed since the callback was posted, so the TID must still belong to the entry now
    // found under that peer id, and the peer must not be going.
    if (tid == nullptr || e == nullptr || tid->owner != e || (e->qpeer_flags & QPEER_F_DELETING)) {
        cmnos_error_trace_record();
        return;
    }
    wal_mlo_link_ownership_remove_mpdus(tid);
}

}  // namespace

// Takes the partner TID's MPDUs off the queue on behalf of this TID. It needs a command queue
// owned by the running thread. If there is none, the work is posted to the scheduler thread, which
// calls this again. Whatever fails on the way is marked for retry.
void wal_mlo_link_ownership_remove_mpdus(wal_tid *tid)
{
    wal_soc *soc = wal_soc_get();
    const uint32_t wow = soc != nullptr && soc->wow_active != 0 ? 1u : 0u;
    const wal_tidq *q = tidq_of(tid);
    wal_tid *pt = wal_mlo_link_ownership_partner_tid_get(tid);
    const bool opt = q != nullptr && (q->flush_opt & WAL_TID_FO_LINK_OWN);
    // The option is tested on this TID's own queue, not the partner's. Nothing is marked for retry
    // on this exit.
    if (wow || !opt || pt == nullptr) {
        WLAN_LOG(WAL_MLO_TX_LOG_MODULE,
                 WAL_MLO_TX_LOG_INFO,
                 "mlo_link_ownership: failed on posting tqm cmd due to wow %d tqm %d",
                 wow,
                 opt ? 1u : 0u);
        return;
    }
    const wal_peer *peer = tid_peer(tid);
    /* Only the queue's owner may write it: the calling thread's own, or
     * the scheduler thread's queue of the pdev, which the command reaches
     * as a TQM callback message (message 50). */
    const uint32_t me = cmnos_thread_get_current_id();
    wal_tqm_cmdq *cmdq = wal_tqm_cmdq_of_thread(me, 0);
    const uint32_t sched = peer != nullptr ? wal_pdev_peer_thread_id(peer->pdev, 1) : me;
    // Not posted when this already is the scheduler thread, as the callback would land here again
    // with the same result. That case, and a failed post, fall through to the retry mark.
    if (cmdq == nullptr && sched != me && peer != nullptr &&
        wal_tqm_cb_post(sched, lor_remove_cb, tid, peer->sw_peer_id, 0, 0) != 0)
        return;
    WLAN_LOG(WAL_MLO_TX_LOG_MODULE,
             WAL_MLO_TX_LOG_INFO,
             "mlo_link_ownership: flush req done, posting tqm remove mpdu, peer=%d tid=%d time_us=%u",
             peer != nullptr ? peer->sw_peer_id : WAL_SW_PEER_ID_NONE,
             WAL_TID_NO(tid),
             now_us());
    // The command names the partner TID, while the retry mark below is set through this TID and
    // reaches both.
    if (cmdq != nullptr && wal_tqm_remove_mpdus_try(cmdq, pt, WAL_TQM_REMOVE_LINK_OWN, 1) == 0)
        return;
    wal_mlo_link_ownership_retry_set(tid, 1);
}

// Keeps the retry mark equal on both TIDs of a pair, so a request from either side sees it.
// Without a partner the mark is cleared even when set is 1, since there is no removal left to
// repeat.
void wal_mlo_link_ownership_retry_set(wal_tid *tid, uint32_t set)
{
    if (tidq_of(tid) == nullptr)
        return;
    wal_tid *pt = wal_mlo_link_ownership_partner_tid_get(tid);
    const wal_peer *peer = tid_peer(tid);
    const uint32_t sw = peer != nullptr ? peer->sw_peer_id : WAL_SW_PEER_ID_NONE;
    if (pt == nullptr) {
        lor_mark(tid, WAL_TID_FL_LOR_RETRY, false);
        WLAN_LOG(WAL_MLO_TX_LOG_MODULE,
                 WAL_MLO_TX_LOG_INFO,
                 "mlo_link_ownership: TQM command retry=%d UNSET due to unavailable partner tid, peer=%d tid=%d",
                 set,
                 sw,
                 WAL_TID_NO(tid));
        return;
    }
    lor_mark(tid, WAL_TID_FL_LOR_RETRY, set != 0);
    lor_mark(pt, WAL_TID_FL_LOR_RETRY, set != 0);
    WLAN_LOG(WAL_MLO_TX_LOG_MODULE,
             WAL_MLO_TX_LOG_INFO,
             "mlo_link_ownership: TQM command retry=%d, peer=%d tid=%d",
             set,
             sw,
             WAL_TID_NO(tid));
}

// Called when the hardware flush of this TID's queue has ended. The mark makes it act once: a
// second call, or one for a TID not waiting, returns at once.
void wal_mlo_link_ownership_hw_flush_end(wal_pdev *pdev, wal_tid *tid)
{
    if (!(lor_flags(tid) & WAL_TID_FL_LOR_HW_FLUSH))
        return;
    lor_mark(tid, WAL_TID_FL_LOR_HW_FLUSH, false);
    wal_peer *peer = tid_peer(tid);
    WLAN_LOG(WAL_MLO_TX_LOG_MODULE,
             WAL_MLO_TX_LOG_INFO,
             "mlo_link_ownership: hwsch will be reset, unset flush pending flg, pdev=%d peer=%d tid=%d time_us=%u",
             pdev != nullptr ? pdev->mac_id : 0u,
             peer != nullptr ? peer->sw_peer_id : WAL_SW_PEER_ID_NONE,
             WAL_TID_NO(tid),
             now_us());
    wal_tx_tid_flush_done(peer);
}

// Finishes the waiting clears whose queue mask contains q. With a mask of 0x8, only queue 3
// matches. The range test keeps the shift below 32.
void wal_mlo_link_ownership_hwq_flushed(wal_pdev *pdev, uint32_t q)
{
    for (uint32_t i = 0; i < k_hw_waits; i++) {
        kora_mutex_lock(&g_lor_lock);
        // The slot is copied and freed under the lock, and the follow-up runs after it is
        // released. That follow-up takes the multi-link peer's mutex, which should not be nested
        // inside this lock.
        hw_wait w = g_hw_waits[i];
        const bool hit = w.tid != nullptr && w.pdev == pdev && q < 32 && ((w.qmask >> q) & 1u);
        if (hit)
            g_hw_waits[i] = hw_wait{};
        kora_mutex_unlock(&g_lor_lock);
        if (hit)
            wal_mlo_link_ownership_hw_flush_end(pdev, w.tid);
    }
}

// Ends a clear by dropping the progress and retry marks on both TIDs, after which a new request is
// accepted. The partner is skipped if it is no longer available.
void wal_mlo_link_ownership_done(wal_tid *tid)
{
    if (!(lor_flags(tid) & WAL_TID_FL_LOR_IN_PROG))
        return;
    wal_tid *pt = wal_mlo_link_ownership_partner_tid_get(tid);
    lor_mark(tid, WAL_TID_FL_LOR_IN_PROG | WAL_TID_FL_LOR_RETRY, false);
    if (pt != nullptr)
        lor_mark(pt, WAL_TID_FL_LOR_IN_PROG | WAL_TID_FL_LOR_RETRY, false);
}

// The removal did not take effect, so the pair is marked for retry. The progress mark stays, and
// the next clear request then repeats the removal instead of being refused.
void wal_mlo_link_ownership_discarded(wal_tid *tid)
{
    wal_mlo_link_ownership_retry_set(tid, 1);
    wal_tx_tid_flush_done(tid_peer(tid));
}

// Has to be called before a TID goes away, since a slot left behind would hand its pointer to the
// flush-end handler. The loop goes through the whole table and does not stop at the first match.
void wal_mlo_link_ownership_forget(const wal_tid *tid)
{
    kora_mutex_lock(&g_lor_lock);
    for (hw_wait &w : g_hw_waits)
        if (w.tid == tid)
            w = hw_wait{};
    kora_mutex_unlock(&g_lor_lock);
}
