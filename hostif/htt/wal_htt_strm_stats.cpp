/*
 * HTT stream statistics: the host enables stream types 43 and 44 (H2T
 * 32); the transmit path reserves records in the current one of two
 * staging buffers; a full buffer, or one a 500-ms tick finds idle since
 * the tick before, is sent as a T2H 47 message, copied into a class-2
 * message while the bytes the sent stream messages hold stay within a
 * budget of 2560.
 *
 * Threads: the handler, the timer, the sends and the completions run on
 * "WLAN_HIF"; reservations run on any thread under the lock.  A buffer
 * filled on another thread reaches "WLAN_HIF" as thread message 155; a
 * failed post empties it.  A reservation while both buffers wait to be sent
 * is dropped and counted.
 */
#include <cstring>

#include "hostif/htt/htt_tgt.h"
#include "hostif/htt/wal_htt_ppdu_stats.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_ring_buf.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "types/le_bytes.h"

#define STRM_LOG_MODULE 9
#define STRM_LOG_INFO 1
#define STRM_LOG_ERR 5
#define STRM_HDR 32u /* prefix and message header */
#define STRM_THREAD_HIF 0u

static wal_htt_strm_state g_strm;

static void strm_arm(cmnos_timer *timer, uint64_t timeout_us, uint32_t periodic)
{
    cmnos_timer_arm(timer, timeout_us, periodic);
}

static uint32_t strm_disarm(cmnos_timer *timer) { return cmnos_timer_disarm(timer); }

static uint32_t strm_on_hif(void) { return cmnos_thread_get_current_id() == STRM_THREAD_HIF ? 1u : 0u; }

static uint32_t strm_post(uint32_t index)
{
    cmnos_thread_blk *t = cmnos_thread_get_by_id(STRM_THREAD_HIF);
    if (t == nullptr)
        return 0;
    return cmnos_thread_msg_send(t, HIF_MSG_HTT_STRM_STATS, 0, index, 0, 0) != 0 ? 1u : 0u;
}

const wal_htt_strm_ops g_wal_htt_strm_ops_default = {strm_arm, strm_disarm, strm_on_hif, strm_post};
wal_htt_strm_ops g_wal_htt_strm_ops = g_wal_htt_strm_ops_default;

wal_htt_strm_state *wal_htt_strm_state_get(void) { return &g_strm; }

using le::rd32;

static void strm_buf_reset(uint32_t i)
{
    g_strm.buf[i].remaining = (int16_t)(g_strm.buf_size - STRM_HDR);
    g_strm.buf[i].busy = 0;
    if (g_strm.buf[i].mem != nullptr)
        memset(g_strm.buf[i].mem, 0, STRM_HDR);
}

void wal_htt_strm_stats_init(void)
{
    htt_tgt_ctx *c = htt_tgt_ctx_get();
    if (c == nullptr)
        return;
    c->h2t_handler[HTT_H2T_STRM_STATS_REQ] = htt_tgt_strm_stats_req;
    c->t2h_done[HTT_T2H_STRM_STATS] = htt_tgt_strm_stats_done;
    if (g_strm.buf[0].mem != nullptr)
        return;
    kora_mutex_init(&g_strm.lock);
    g_strm.budget = WAL_HTT_STRM_BUDGET;
    const uint32_t max = c->max_msg_len > 8 ? c->max_msg_len - 8 + HTT_BUF_PREFIX : 0;
    A_ASSERT(max > STRM_HDR && max <= 0x7FFFu);
    g_strm.buf_size = max;
    for (uint32_t i = 0; i < 2; i++) {
        g_strm.buf[i].mem = static_cast<uint8_t *>(cmnos_allocram(1 | CMNOS_ALLOCRAM_SOC_FALLBACK, max, 4));
        strm_buf_reset(i);
    }
    g_strm.current = 0;
}

/* ---- sending ------------------------------------------------------------------------------ */

static void strm_send(uint32_t i)
{
    wal_htt_strm_buf &b = g_strm.buf[i];
    const uint32_t len = g_strm.buf_size - HTT_BUF_PREFIX - (uint32_t)b.remaining;
    uint8_t *msg = b.mem + HTT_BUF_PREFIX;
    msg[0] |= HTT_T2H_STRM_STATS;
    cmnos_ring_buf *ring = htt_tgt_class_ring(HTT_CLASS_T2H);
    const uint32_t need = htt_tgt_alloc_need(len);
    const uint32_t align = ring != nullptr && ring->align != 0 ? ring->align : 4u;
    const uint32_t allowed = g_strm.budget > 12 ? (g_strm.budget - 12) / align * align : 0u;
    if (ring == nullptr || need > allowed || need > cmnos_ring_buf_space(ring)) {
        g_strm.send_fail++;
        strm_buf_reset(i);
        return;
    }
    hif_nbuf *m = htt_tgt_msg_alloc(len);
    if (m == nullptr) {
        cmnos_error_trace_record();
        strm_buf_reset(i);
        return;
    }
    memcpy(htt_tgt_msg_of(m), msg, len);
    g_strm.budget -= need;
    strm_buf_reset(i);
    g_strm.sent++;
    htt_tgt_msg_send(m, htt_tgt_msg_of(m), len);
}

void htt_tgt_strm_stats_send_msg(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p2, (void)p3;
    if (p1 >= 2 || g_strm.buf[p1].mem == nullptr)
        return;
    kora_mutex_lock(&g_strm.lock);
    if (g_strm.buf[p1].busy)
        strm_send((uint32_t)p1);
    kora_mutex_unlock(&g_strm.lock);
}

/* Buffer i goes out: at once on "WLAN_HIF", else through message 155. */
static void strm_flush(uint32_t i)
{
    g_strm.buf[i].busy = 1;
    if (g_wal_htt_strm_ops.on_hif()) {
        strm_send(i);
        return;
    }
    if (!g_wal_htt_strm_ops.post(i)) {
        g_strm.post_fail++;
        cmnos_error_trace_record();
        strm_buf_reset(i);
    }
}

void htt_tgt_strm_stats_done(hif_nbuf *buf)
{
    if (buf == nullptr)
        return;
    const uint32_t len = buf->len;
    htt_tgt_msg_free(buf);
    g_strm.budget += htt_tgt_alloc_need(len);
    if (g_strm.budget > WAL_HTT_STRM_BUDGET)
        g_strm.budget = WAL_HTT_STRM_BUDGET;
}

/* ---- records ------------------------------------------------------------------------------ */

uint8_t *wal_htt_strm_stats_reserve(uint32_t length)
{
    if (g_strm.buf[0].mem == nullptr || length == 0 || length > g_strm.buf_size - STRM_HDR)
        return nullptr;
    kora_mutex_lock(&g_strm.lock);
    wal_htt_strm_buf *b = &g_strm.buf[g_strm.current];
    if (b->busy) {
        g_strm.dropped++;
        kora_mutex_unlock(&g_strm.lock);
        return nullptr;
    }
    if ((int32_t)length > b->remaining) {
        strm_flush(g_strm.current);
        g_strm.current ^= 1u;
        b = &g_strm.buf[g_strm.current];
        if (b->busy) {
            g_strm.dropped++;
            kora_mutex_unlock(&g_strm.lock);
            return nullptr;
        }
    }
    uint8_t *p = b->mem + g_strm.buf_size - (uint32_t)b->remaining;
    b->remaining = (int16_t)(b->remaining - (int32_t)length);
    g_strm.written = 1;
    kora_mutex_unlock(&g_strm.lock);
    return p;
}

void wal_htt_strm_stats_timer(cmnos_timer *timer, uint32_t arg)
{
    (void)timer, (void)arg;
    if (g_strm.written) {
        g_strm.written = 0;
        return;
    }
    kora_mutex_lock(&g_strm.lock);
    wal_htt_strm_buf &b = g_strm.buf[g_strm.current];
    if (!b.busy && (uint32_t)b.remaining < g_strm.buf_size - STRM_HDR) {
        strm_flush(g_strm.current);
        g_strm.current ^= 1u;
    }
    kora_mutex_unlock(&g_strm.lock);
}

/* ---- the host's request ------------------------------------------------------------------- */

void htt_tgt_strm_stats_req(uint8_t *msg, uint32_t len)
{
    if (msg == nullptr || len < 4) {
        g_strm.short_msg++;
        return;
    }
    const uint32_t w0 = rd32(msg);
    const uint32_t type = (w0 >> 16) & 0xFFu;
    const uint32_t enable = w0 >> 31;
    WLAN_LOG(STRM_LOG_MODULE, STRM_LOG_INFO, "STRM STATS: type %u, enable = %u", type, enable);
    if (type != WAL_HTT_STRM_TYPE_A && type != WAL_HTT_STRM_TYPE_B) {
        WLAN_LOG(STRM_LOG_MODULE, STRM_LOG_ERR, "STRM STATS: invalid type %u", type);
        return;
    }
    if (g_strm.buf[0].mem == nullptr)
        return;
    const uint32_t bit = type == WAL_HTT_STRM_TYPE_A ? 1u : 2u;
    kora_mutex_lock(&g_strm.lock);
    if (enable) {
        if (g_strm.enabled == 0) {
            strm_buf_reset(0);
            strm_buf_reset(1);
            g_strm.current = 0;
            if (!g_strm.timer_created) {
                cmnos_timer_init(&g_strm.timer);
                cmnos_timer_setfn(&g_strm.timer, wal_htt_strm_stats_timer, 0);
                g_strm.timer_created = 1;
            }
            g_wal_htt_strm_ops.arm(&g_strm.timer, (uint64_t)WAL_HTT_STRM_PERIOD_MS * 1000u, 1);
        }
        g_strm.enabled |= bit;
    } else if (g_strm.enabled & bit) {
        g_strm.enabled &= ~bit;
        if (g_strm.enabled == 0)
            g_wal_htt_strm_ops.disarm(&g_strm.timer);
    }
    kora_mutex_unlock(&g_strm.lock);
}
