/*
 * The scheduler's debug output (sched_algo_dbg.h).
 *
 * Records are reserved from the packet log with wal_soc_pkt_info_post,
 * filled in place and committed with wal_soc_pkt_info_post_ext under
 * their subtype and the pdev's MAC id.  The history ring and the
 * counters belong to "WLAN_SCHED0" and need no lock.
 */
#include "sched/sched_algo_dbg.h"

#include <cstring>

#include "hostif/pktlog/pktlog_info.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"

// Turns scheduler state into debug output: gated packet-log records, a trace record, a history
// ring and plain log lines. A packet-log builder tests its gate, reserves an exact byte count,
// writes little-endian words at fixed offsets and posts the same pointer and size, so nothing may
// return between a successful reserve and its post. The trace builder has no such gate and
// assembles its bytes on the stack. Both TID builders accept a null queue, taking the queue id
// from the TID and reporting the queue's counts as zero.
#define SCHED_LOG_MODULE 8u
#define SCHED_LOG_INFO 3u

// Writing is off but the record mask is already filled in, so setting SCHED_PKTLOG_EN alone is
// enough to start records.
sched_algo_dbg_cfg g_sched_dbg_cfg = {0, SCHED_PKTLOG_REC_MASK_DFLT};
uint32_t g_sendbar_dummy_calls;

void sched_algo_dbg_cfg_reset(void)
{
    g_sched_dbg_cfg.pktlog_flags = 0;
    g_sched_dbg_cfg.rec_mask = SCHED_PKTLOG_REC_MASK_DFLT;
}

namespace {

// Stores the low byte first whatever the CPU's byte order or the alignment of p: 0x12345678
// becomes 78 56 34 12.
void put32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

// Both the enable and the subtype's own bit must be set. The default mask 0x6FDF has bits 0 and 7
// set, so both record types here pass once the enable is on. The bit number must stay below 32.
bool gate(uint32_t bit)
{
    return (g_sched_dbg_cfg.pktlog_flags & SCHED_PKTLOG_EN) != 0 && (g_sched_dbg_cfg.rec_mask >> bit & 1u) != 0;
}

// Without a context or pdev the id falls back to 0, so such a record looks the same as one from
// MAC 0.
uint32_t mac_of(const sched_pdev_ctxt *ctx) { return ctx != nullptr && ctx->pdev != nullptr ? ctx->pdev->mac_id : 0u; }

/* A record of bytes for the pdev, or null (counted) without room. */
uint8_t *reserve(sched_pdev_ctxt *ctx, uint32_t bytes, void **data)
{
    // A zero return and a null buffer both count as failure. With a null context the drop cannot
    // be counted, but the caller still gets null.
    if (wal_soc_pkt_info_post(data, SCHED_PKTLOG_TYPE, bytes) == 0 || *data == nullptr) {
        if (ctx != nullptr)
            ctx->pktlog_dropped++;
        return nullptr;
    }
    return static_cast<uint8_t *>(*data);
}

void post(sched_pdev_ctxt *ctx, void **data, uint32_t bytes, uint32_t subtype)
{
    // The size must be the one passed to reserve, which is why the builders keep it in one
    // constant.
    wal_soc_pkt_info_post_ext(data, SCHED_PKTLOG_TYPE, bytes, 0, subtype, mac_of(ctx));
}

}  // namespace

/* ---- packet-log records ------------------------------------------------------------------------- */

uint32_t sched_algo_pktlog_elig_entry(uint32_t sw_peer_id, uint32_t code, uint32_t tid_num, uint32_t ul_type)
{
    // The masks keep an oversized field from spilling into its neighbour, so peer id 1024 packs as
    // 0. Peer 5, code 16, TID 3 and uplink type 1 give 0x8C4005.
    return (sw_peer_id & 0x3FFu) | (code & 0xFFu) << 10 | (tid_num & 0x1Fu) << 18 | (ul_type & 7u) << 23;
}

bool sched_algo_pktlog_elig_on(void) { return gate(SCHED_PKTLOG_ELIG); }

uint32_t sched_algo_pktlog_elig(sched_pdev_ctxt *ctx, const uint32_t *entries, uint32_t total, uint32_t eligible,
                                uint32_t ac, uint32_t dl)
{
    if (!gate(SCHED_PKTLOG_ELIG))
        return 0;
    // Entries beyond the cap are left out, which bounds the record at 12 + 4 * 195 = 792 bytes;
    // three entries take 24.
    const uint32_t n = total < SCHED_PKTLOG_ELIG_MAX ? total : SCHED_PKTLOG_ELIG_MAX;
    const uint32_t bytes = 12u + 4u * n;
    void *data = nullptr;
    uint8_t *p = reserve(ctx, bytes, &data);
    if (p == nullptr)
        return 0;
    // Taken from the full total, not from n: 300 containers with 40 eligible report 260 ineligible
    // although 195 entries are carried. It stops at 0 if eligible exceeds total.
    const uint32_t inelig = total >= eligible ? total - eligible : 0u;
    put32(p, n);
    // Two 15-bit counts and the AC share this word; a count above 32767 loses its upper bits.
    put32(p + 4, (inelig & 0x7FFFu) | (eligible & 0x7FFFu) << 15 | (ac & 3u) << 30);
    put32(p + 8, dl != 0 ? 1u : 0u);
    for (uint32_t i = 0; i < n; i++)
        put32(p + 12 + 4 * i, entries != nullptr ? entries[i] : 0u);
    post(ctx, &data, bytes, SCHED_PKTLOG_ELIG);
    return 1;
}

uint32_t sched_algo_pktlog_tid_reg(sched_pdev_ctxt *ctx, const sched_txq_ctxt *q, const wal_tid *tid, uint32_t event)
{
    if (!gate(SCHED_PKTLOG_TID_REG) || tid == nullptr)
        return 0;
    const uint32_t bytes = 12u;
    void *data = nullptr;
    uint8_t *p = reserve(ctx, bytes, &data);
    if (p == nullptr)
        return 0;
    const uint32_t pending = q != nullptr ? q->cmds_in_flight : 0u;
    const uint32_t txq = q != nullptr ? q->txq_id : WAL_TID_TXQ(tid);
    // A TID without an owner is reported as peer 0.
    const uint32_t peer_id = tid->owner != nullptr ? tid->owner->sw_peer_id : 0u;
    put32(p, (event & 0xFu) | (pending & 0xFFFFu) << 4);
    put32(p + 4, (WAL_TID_NO(tid) & 0xFFu) | (txq & 0xFFu) << 8 | (peer_id & 0xFFFFu) << 16);
    put32(p + 8, __atomic_load_n(&tid->sched_state2, __ATOMIC_RELAXED));
    post(ctx, &data, bytes, SCHED_PKTLOG_TID_REG);
    return 1;
}

/* ---- trace records ----------------------------------------------------------------------------------- */

uint32_t sched_algo_trace_word(uint32_t code, uint32_t subcode, uint32_t pdev_id)
{
    // Code 2, subcode 5 and pdev 1 give 0x1005020B. The code keeps 5 bits and the subcode 12; the
    // shift by 28 leaves room for the low 4 bits of the pdev id.
    return (code << 8 & 0x1F00u) | (subcode << 16 & 0x0FFF0000u) | (pdev_id << 28) | SCHED_TRACE_MODULE;
}

void sched_algo_trace_tid(sched_pdev_ctxt *ctx, const sched_txq_ctxt *q, const wal_tid *tid, uint32_t code,
                          uint32_t subcode)
{
    if (tid == nullptr)
        return;
    // Cleared first because bytes 6 and 7 are not written below and go out as zero.
    uint8_t b[SCHED_TRACE_TID_BYTES] = {};
    const uint32_t txq = q != nullptr ? q->txq_id : WAL_TID_TXQ(tid);
    // Three registered TIDs and five commands give 773, stored as bytes 05 03.
    const uint32_t seq = q != nullptr ? q->dl_cmd_count + q->num_tids * 256u : 0u;
    const uint32_t peer_id = tid->owner != nullptr ? tid->owner->sw_peer_id : 0u;
    b[0] = (uint8_t)WAL_TID_NO(tid);
    b[1] = (uint8_t)((WAL_TID_AC(tid) & 0xFu) | (txq & 0xFu) << 4);
    b[2] = (uint8_t)seq;
    b[3] = (uint8_t)(seq >> 8);
    b[4] = (uint8_t)peer_id;
    b[5] = (uint8_t)(peer_id >> 8);
    // The clock is read once so that both halves of the time belong to the same instant.
    const uint64_t now = cmnos_time_us();
    put32(b + 8, (uint32_t)now);
    put32(b + 12, (uint32_t)(now >> 32));
    put32(b + 16, __atomic_load_n(&tid->sched_state2, __ATOMIC_RELAXED));
    put32(b + 20, q != nullptr ? ((uint32_t)q->cmds_in_flight | (q->pending_cmds & 0xFFFFu) << 16) : 0u);
    put32(b + 24, __atomic_load_n(&tid->sched_cmds, __ATOMIC_RELAXED));
    const uint32_t w = sched_algo_trace_word(code, subcode, mac_of(ctx));
    wlan_dbg_trace_record(w, w, SCHED_TRACE_CATEGORY, b, sizeof(b));
}

/* ---- the result history ------------------------------------------------------------------------- */

void sched_algo_result_hist_add(sched_pdev_ctxt *ctx, uint32_t tx_mode, const sched_result_hist_user *users,
                                uint32_t n_users)
{
    if (ctx == nullptr)
        return;
    sched_result_hist &h = ctx->res_hist;
    // The modulo on the stored index keeps the row in range whatever value widx holds.
    const uint32_t w = h.widx % SCHED_RES_HIST_ROWS;
    sched_result_hist_row &r = h.row[w];
    // The row is reused once the ring wraps, so the old result's users must be cleared before
    // fewer new ones are written.
    memset(&r, 0, sizeof(r));
    const uint32_t n = n_users < SCHED_RES_HIST_USERS ? n_users : SCHED_RES_HIST_USERS;
    r.users = (uint8_t)n;
    r.tx_mode = (uint8_t)tx_mode;
    // With null users the row still records the count and the mode, and its user entries stay
    // zero.
    for (uint32_t i = 0; i < n && users != nullptr; i++) {
        r.user[i] = users[i];
        // Keeps the low 12 bits in the stored copy, so 0x1005 is kept as 5; the caller's array is
        // not changed.
        r.user[i].aid &= 0xFFFu;
    }
    h.widx = (w + 1u) % SCHED_RES_HIST_ROWS;
}

/* ---- log dumps ---------------------------------------------------------------------------------- */

void sched_algo_latency_stats(const sched_latency_stats_blk *s)
{
    if (s == nullptr)
        return;
    // b is pointed at the three bin arrays in turn. The log calls spell out six bins, so changing
    // SCHED_LATENCY_BINS means changing them and their format strings too.
    const uint16_t *b = s->sched_latency;
    WLAN_LOG(SCHED_LOG_MODULE,
             SCHED_LOG_INFO,
             "SCH_LATENCY : sched_latency = ,%d, %d, %d, %d, %d, %d",
             (uint32_t)b[0],
             (uint32_t)b[1],
             (uint32_t)b[2],
             (uint32_t)b[3],
             (uint32_t)b[4],
             (uint32_t)b[5]);
    b = s->rtxop_sched_latency;
    WLAN_LOG(SCHED_LOG_MODULE,
             SCHED_LOG_INFO,
             "SCH_LATENCY : rtxop_sched_latency = ,%d, %d, %d, %d, %d, %d",
             (uint32_t)b[0],
             (uint32_t)b[1],
             (uint32_t)b[2],
             (uint32_t)b[3],
             (uint32_t)b[4],
             (uint32_t)b[5]);
    b = s->tid_reg_latency;
    WLAN_LOG(SCHED_LOG_MODULE,
             SCHED_LOG_INFO,
             "SCH_LATENCY : tid_reg_latency = ,%d, %d, %d, %d, %d, %d",
             (uint32_t)b[0],
             (uint32_t)b[1],
             (uint32_t)b[2],
             (uint32_t)b[3],
             (uint32_t)b[4],
             (uint32_t)b[5]);
    WLAN_LOG(SCHED_LOG_MODULE,
             SCHED_LOG_INFO,
             "SCH_LATENCY : tid registered = %d, unregistered = %d ",
             s->tid_registered,
             s->tid_unregistered);
}

void wal_sendbar_dummy_completion(void *arg, uint32_t result)
{
    (void)arg;
    // Counted before logging, so the first call logs 1.
    g_sendbar_dummy_calls++;
    WLAN_LOG(SCHED_LOG_MODULE,
             SCHED_LOG_INFO,
             "MLO_SENDBAR_DBG: wal_sendbar_dummy_completion(%u) result=%x",
             g_sendbar_dummy_calls,
             result);
}

/* ---- the outgoing rings ------------------------------------------------------------------------- */

ring_if *sched_algo_out_ring_get(wal_pdev *pdev, uint32_t index)
{
    sched_pdev_ctxt *ctx = sched_pdev_ctxt_get(pdev);
    // Tested before the thread check, so a missing context or a bad index gives null on whichever
    // thread asks.
    if (ctx == nullptr || index >= SCHED_OUT_RINGS)
        return nullptr;
    const uint32_t cur_thread_id = cmnos_thread_get_current_id();
    A_ASSERT_CHECK_(cur_thread_id == ctx->sched_algo_thread_id,
                    "Assertion cur_thread_id == pdev->hw_pdev->sched_algo_thread_id failed",
                    FW_SRC_NAME,
                    __LINE__);
    return ctx->out_ring[index];
}
