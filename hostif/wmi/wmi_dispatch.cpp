/*
 * WMI command reception and dispatch.
 *
 * Callers: wmi_htc_recv runs on the owner thread of the WMI endpoint's
 * downstream pipe (HTC calls it); wmi_register_dispatch_table runs on the
 * init paths of the subsystems that own commands; the forward-message
 * handlers run on "WLAN BE", "WLAN RT0" and "WLAN_OFFLOADS", the buffer
 * return message on "WLAN_HIF".
 *
 * What must never fail: every command buffer goes back to HTC exactly
 * once, whatever the host sent, so the host never loses a credit; host
 * bytes are never trusted for lengths, ids or alignment.
 *
 * Locking: none on the dispatch path.  Tables are appended with a release
 * store of the last link after the table is complete, so a dispatch on
 * another thread sees either the old list or the whole new table.  Each
 * thread owns its history set (threads 0 and 1 share one; its index is
 * advanced atomically) and the scratch area belongs to the receiving
 * thread.
 */
#include "hostif/wmi/wmi.h"

#include <cstring>

#include "hostif/htc/htc.h"
#include "hostif/wmi/wmi_dispatch_testing.h"
#include "hostif/wmi/wmi_tlv.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"

#define WMI_DISP_LOG_MODULE 0u
#define WMI_DISP_LOG_LVL 5u

#define WMI_CMD_SPECIAL_A 0x7001u
#define WMI_CMD_SPECIAL_B 0x7006u
#define WMI_CMD_SPECIAL_C 0xF001u
#define WMI_CMD_FULL_HDR_ID 0x28001u   /* its handler sees the whole header word */
#define WMI_CMD_LONG_LOG_ID 0x5009u
#define WMI_CMD_LOG_MAX_BYTES 256u
#define WMI_CMD_LONG_LOG_BYTES 108u    /* 27 words */
#define WMI_CMD_SCRATCH_MSG_MAX (WMI_CMD_SCRATCH_BYTES + WMI_CMD_HDR_LEN)
#define WMI_PRE_DISPATCH_GO 2u

#define WMI_THREAD_HIF 0u
#define WMI_THREAD_RT0 1u
#define WMI_THREAD_BE 2u
#define WMI_THREAD_OFFLOADS 5u

/* ---- small helpers ----------------------------------------------------------------- */

/* Host bytes may sit at any address: never a word load. */
static inline uint32_t wmi_le32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static wmi_buf_return_fn wmi_buf_return_hook;

static void wmi_buf_return(uint32_t ep, hif_nbuf *buf)
{
    wmi_buf_return_fn fn = __atomic_load_n(&wmi_buf_return_hook, __ATOMIC_ACQUIRE);
    if (fn)
        fn(ep, buf);
    else
        htc_return_buffers(0, ep, buf);
}

void wmi_dispatch_buf_return_set(wmi_buf_return_fn fn)
{
    __atomic_store_n(&wmi_buf_return_hook, fn, __ATOMIC_RELEASE);
}

void wmi_special_cmd_buf_return(uint32_t ep, hif_nbuf *buf)
{
    if (buf == nullptr)
        return;
    buf->data -= WMI_CMD_HDR_LEN + HTC_HDR_LEN;
    buf->len = (uint16_t)(buf->len + WMI_CMD_HDR_LEN);
    wmi_buf_return(ep, buf);
}

/* ---- table list ------------------------------------------------------------------- */

/* Tables registered before the WMI context exists wait here; the context
 * takes them over the first time it is seen with an empty list. */
static wmi_dispatch_tbl *wmi_early_head;
static wmi_dispatch_tbl *wmi_early_tail;
static uint8_t wmi_early_scratch[WMI_CMD_SCRATCH_BYTES] __attribute__((aligned(4)));

struct wmi_tbl_list {
    wmi_dispatch_tbl **head;
    wmi_dispatch_tbl **tail;
};

static wmi_tbl_list wmi_tbl_list_get(wmi_svc_ctx *ctx)
{
    if (ctx == nullptr)
        return {&wmi_early_head, &wmi_early_tail};
    if (ctx->tbl_head == nullptr && wmi_early_head != nullptr) {
        ctx->tbl_tail = wmi_early_tail;
        __atomic_store_n(&ctx->tbl_head, wmi_early_head, __ATOMIC_RELEASE);
    }
    return {&ctx->tbl_head, &ctx->tbl_tail};
}

void wmi_register_dispatch_table(wmi_dispatch_tbl *tbl)
{
    if (tbl == nullptr)
        return;
    wmi_tbl_list l = wmi_tbl_list_get(wmi_svc_ctx_get());
    wmi_dispatch_tbl *last = nullptr;
    /* Membership is decided by the list itself, not by the table's link:
     * a table left linked by a list that was forgotten (WLAN off) must be
     * registrable again. */
    for (wmi_dispatch_tbl *t = *l.head; t; t = t->next) {
        if (t == tbl)
            return;
        last = t;
    }
    uint32_t lo = 0xFFFFFFu, hi = 0;
    for (uint32_t i = 0; i < tbl->count; i++) {
        uint32_t id = tbl->entries[i].cmd_id;
        if (id < lo)
            lo = id;
        if (id > hi)
            hi = id;
    }
    tbl->lowest_id = lo;
    tbl->highest_id = hi;
    tbl->next = nullptr;
    if (last == nullptr)
        __atomic_store_n(l.head, tbl, __ATOMIC_RELEASE);
    else
        __atomic_store_n(&last->next, tbl, __ATOMIC_RELEASE);
    *l.tail = tbl;
}

bool wmi_dispatch_has_cmd(uint32_t cmd_id)
{
    wmi_tbl_list l = wmi_tbl_list_get(wmi_svc_ctx_get());
    for (const wmi_dispatch_tbl *t = __atomic_load_n(l.head, __ATOMIC_ACQUIRE); t != nullptr; t = t->next) {
        if (cmd_id < t->lowest_id || cmd_id > t->highest_id)
            continue;
        for (uint32_t i = 0; i < t->count; i++)
            if (t->entries[i].cmd_id == cmd_id && t->entries[i].handler != nullptr)
                return true;
    }
    return false;
}

/* ---- command history --------------------------------------------------------------- */

#define WMI_HIST_SETS (CMNOS_THREAD_MAX_IDS + 1u)  /* the last: threads without an id */

struct wmi_hist_set {
    wmi_cmd_hist_rec rec[WMI_CMD_HIST_RECS];
    uint32_t next;
};

static wmi_hist_set wmi_hist[WMI_HIST_SETS];

/* What each thread is dispatching (kept per thread even where the history
 * set is shared). */
struct wmi_cur_cmd {
    const uint8_t *payload;
    uint32_t len;
};
static wmi_cur_cmd wmi_cur[WMI_HIST_SETS];

static uint32_t wmi_thread_slot(uint32_t tid)
{
    return tid < CMNOS_THREAD_MAX_IDS ? tid : CMNOS_THREAD_MAX_IDS;
}

static wmi_hist_set *wmi_hist_set_of(uint32_t tid)
{
    return &wmi_hist[tid == WMI_THREAD_RT0 ? WMI_THREAD_HIF : wmi_thread_slot(tid)];
}

static wmi_cmd_hist_rec *wmi_hist_enter(wmi_hist_set *s, uint32_t cmd_id, const uint8_t *payload, uint32_t len)
{
    uint32_t idx = __atomic_load_n(&s->next, __ATOMIC_RELAXED), nxt;
    do {
        nxt = idx + 1 >= WMI_CMD_HIST_RECS ? 0 : idx + 1;
    } while (!__atomic_compare_exchange_n(&s->next, &idx, nxt, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED));
    wmi_cmd_hist_rec *r = &s->rec[idx];
    r->cmd_id = cmd_id;
    r->zero = 0;
    r->t_rx = kora_timer_get_ticks();
    r->t_done = 0;
    uint32_t n = len < sizeof(r->payload) ? len : (uint32_t)sizeof(r->payload);
    memcpy(r->payload, payload, n);
    memset(r->payload + n, 0, sizeof(r->payload) - n);
    return r;
}

static void wmi_hist_done(wmi_cmd_hist_rec *r)
{
    if (r)
        r->t_done = kora_timer_get_ticks();
}

const wmi_cmd_hist_rec *wmi_cmd_hist_get(uint32_t thread_id, uint32_t *next_idx)
{
    wmi_hist_set *s = wmi_hist_set_of(thread_id);
    if (next_idx)
        *next_idx = __atomic_load_n(&s->next, __ATOMIC_RELAXED);
    return s->rec;
}

void wmi_cmd_cur_get(uint32_t thread_id, const uint8_t **payload, uint32_t *len)
{
    const wmi_cur_cmd *c = &wmi_cur[wmi_thread_slot(thread_id)];
    if (payload)
        *payload = c->payload;
    if (len)
        *len = c->len;
}

/* ---- parameter log ----------------------------------------------------------------- */

static void wmi_log_param_words(const uint32_t *w, uint32_t n)
{
    switch (n) {
    case 1:
        WLAN_LOG(WMI_DISP_LOG_MODULE, WMI_DISP_LOG_LVL, "WMI_CMD_PARAMS 0x%08x", w[0]);
        break;
    case 2:
        WLAN_LOG(WMI_DISP_LOG_MODULE, WMI_DISP_LOG_LVL, "WMI_CMD_PARAMS 0x%08x 0x%08x", w[0], w[1]);
        break;
    case 3:
        WLAN_LOG(WMI_DISP_LOG_MODULE, WMI_DISP_LOG_LVL, "WMI_CMD_PARAMS 0x%08x 0x%08x 0x%08x", w[0], w[1], w[2]);
        break;
    case 4:
        WLAN_LOG(WMI_DISP_LOG_MODULE, WMI_DISP_LOG_LVL, "WMI_CMD_PARAMS 0x%08x 0x%08x 0x%08x 0x%08x", w[0], w[1],
                 w[2], w[3]);
        break;
    case 5:
        WLAN_LOG(WMI_DISP_LOG_MODULE, WMI_DISP_LOG_LVL, "WMI_CMD_PARAMS 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x", w[0],
                 w[1], w[2], w[3], w[4]);
        break;
    case 6:
        WLAN_LOG(WMI_DISP_LOG_MODULE, WMI_DISP_LOG_LVL, "WMI_CMD_PARAMS 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x",
                 w[0], w[1], w[2], w[3], w[4], w[5]);
        break;
    case 7:
        WLAN_LOG(WMI_DISP_LOG_MODULE, WMI_DISP_LOG_LVL,
                 "WMI_CMD_PARAMS 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x", w[0], w[1], w[2], w[3], w[4],
                 w[5], w[6]);
        break;
    case 8:
        WLAN_LOG(WMI_DISP_LOG_MODULE, WMI_DISP_LOG_LVL,
                 "WMI_CMD_PARAMS 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x", w[0], w[1], w[2], w[3],
                 w[4], w[5], w[6], w[7]);
        break;
    default:
        break;
    }
}

/* The message's leading words, header included; never past the message
 * (the long form of 0x5009 is capped by the message too). */
static void wmi_log_params(uint32_t cmd_id, const uint8_t *msg, uint32_t len)
{
    uint32_t cap = cmd_id == WMI_CMD_LONG_LOG_ID ? WMI_CMD_LONG_LOG_BYTES : WMI_CMD_LOG_MAX_BYTES;
    uint32_t words = (len < cap ? len : cap) / 4;
    uint32_t w[8];
    for (uint32_t i = 0; i < words; i += 8) {
        uint32_t n = words - i < 8 ? words - i : 8;
        for (uint32_t k = 0; k < n; k++)
            w[k] = wmi_le32(msg + 4 * (i + k));
        wmi_log_param_words(w, n);
    }
}

/* ---- dispatch ---------------------------------------------------------------------- */

static const wmi_dispatch_tbl *wmi_tbl_find(wmi_dispatch_tbl *const *head, uint32_t cmd_id, uint32_t len,
                                            wmi_cmd_handler_t *handler)
{
    for (const wmi_dispatch_tbl *t = __atomic_load_n(head, __ATOMIC_ACQUIRE); t;
         t = __atomic_load_n(&t->next, __ATOMIC_ACQUIRE)) {
        if (t->count == 0 || t->entries == nullptr || cmd_id < t->lowest_id || cmd_id > t->highest_id)
            continue;
        for (uint32_t i = 0; i < t->count; i++) {
            const wmi_dispatch_entry *e = &t->entries[i];
            if (e->cmd_id != cmd_id)
                continue;
            if ((e->min_len != 0 && e->min_len > len) || e->handler == nullptr)
                break; /* the next table may still take it */
            *handler = e->handler;
            return t;
        }
    }
    return nullptr;
}

/* Number of TLV array entries a forwarded copy carries: what the
 * command's definition has, never more than the parsed table holds. */
static uint32_t wmi_fwd_tlv_count(uint32_t cmd_id)
{
    wmi_tlv_field_desc d;
    uint32_t cap = 0;
    (void)wmi_tlv_parsed_tbl_get(&cap);
    if (wmi_tlv_def_find(WMI_TLV_DEFS_CMDS, cmd_id, &d) != 0)
        return 0;
    return d.field_count < cap ? d.field_count : cap;
}

static int wmi_forward(uint32_t thread_id, uint32_t msg_id, uint32_t ep, hif_nbuf *buf, wmi_cmd_handler_t handler,
                       uint32_t cmd_id, uint32_t plen, const wmi_parsed_ent *tlvs, const uint8_t *scratch)
{
    cmnos_thread_blk *t = cmnos_thread_get_by_id(thread_id);
    if (t == nullptr)
        return 1;
    uint32_t n = tlvs ? wmi_fwd_tlv_count(cmd_id) : 0;
    uint32_t len = (uint32_t)sizeof(wmi_fwd_msg) + n * (uint32_t)sizeof(wmi_parsed_ent) +
                   (scratch ? WMI_CMD_SCRATCH_BYTES : 0);
    /* A full queue on the target is a host flood, not a programming
     * error: the command is dropped and its buffer goes back. */
    uint8_t *p = (uint8_t *)cmnos_thread_msg_reserve(t, msg_id, len);
    if (p == nullptr) {
        WLAN_LOG(WMI_DISP_LOG_MODULE, WMI_DISP_LOG_LVL, "WMI_CMD fwd dropped cmd=0x%x thread=%d", cmd_id,
                 thread_id);
        return 1;
    }
    wmi_fwd_msg *m = (wmi_fwd_msg *)p;
    wmi_parsed_ent *copy = (wmi_parsed_ent *)(m + 1);
    m->ep = ep;
    m->buf = buf;
    m->handler = handler;
    m->tlvs = copy;
    m->cmd_id = cmd_id;
    m->len = plen;
    m->tlv_count = n;
    m->scratch_base = (uintptr_t)scratch;
    if (n)
        memcpy(copy, tlvs, n * sizeof(wmi_parsed_ent));
    /* The scratch area is reused by the next command on this thread: the
     * forwarded handler reads its own copy. */
    if (scratch)
        memcpy(copy + n, scratch, WMI_CMD_SCRATCH_BYTES);
    cmnos_thread_msg_post(t);
    return 0;
}

int wmi_dispatch_cmd(uint32_t ep, hif_nbuf *buf)
{
    if (buf == nullptr || buf->data == nullptr || buf->len <= 3)
        return 1;
    wmi_svc_ctx *ctx = wmi_svc_ctx_get();
    uint8_t *msg = buf->data;
    const uint32_t len = buf->len;
    const uint32_t hdr = wmi_le32(msg);
    uint32_t cmd_id = hdr & 0xFFFFFFu;
    uint8_t *payload = msg + WMI_CMD_HDR_LEN;
    uint32_t plen = len - WMI_CMD_HDR_LEN;
    const uint32_t tid = cmnos_thread_get_current_id();

    wmi_cmd_hist_rec *rec = nullptr;
    if (cmd_id != WMI_CMD_NO_HIST_ID)
        rec = wmi_hist_enter(wmi_hist_set_of(tid), cmd_id, payload, plen);
    wmi_log_params(cmd_id, msg, len);

    if (cmd_id == WMI_CMD_SPECIAL_A || cmd_id == WMI_CMD_SPECIAL_B || cmd_id == WMI_CMD_SPECIAL_C) {
        wmi_special_cmd_fn fn = nullptr;
        if (ctx)
            fn = cmd_id == WMI_CMD_SPECIAL_A ? ctx->special_7001
               : cmd_id == WMI_CMD_SPECIAL_B ? ctx->special_7006
                                             : ctx->special_f001;
        if (fn == nullptr)
            return 1;
        buf->data += WMI_CMD_HDR_LEN;
        buf->len = (uint16_t)(buf->len - WMI_CMD_HDR_LEN);
        fn(nullptr, ep, buf);
        wmi_hist_done(rec);
        if (cmd_id != WMI_CMD_SPECIAL_C)
            return 0;
        buf->data = msg;
        buf->len = (uint16_t)len;
        return 1;
    }

    uint8_t *scratch = nullptr;
    uint32_t capacity;
    if (((uintptr_t)payload & 3u) != 0 && len <= WMI_CMD_SCRATCH_MSG_MAX) {
        scratch = ctx ? ctx->scratch : wmi_early_scratch;
        memcpy(scratch, payload, plen);
        payload = scratch;
        capacity = WMI_CMD_SCRATCH_BYTES;
    } else {
        /* In place: the parser may pad up to the end of the storage. */
        uint8_t *end = buf->buf_end;
        capacity = (end != nullptr && end >= payload + plen) ? (uint32_t)(end - payload) : plen;
    }

    bool wrapped = false;
    if (cmd_id == 0) {
        /* The wrapped id needs four more bytes; a shorter message would
         * leave a payload length that wraps below zero. */
        if (plen < WMI_CMD_HDR_LEN) {
            wmi_hist_done(rec);
            return 1;
        }
        cmd_id = wmi_le32(payload);
        payload += WMI_CMD_HDR_LEN;
        plen -= WMI_CMD_HDR_LEN;
        capacity -= WMI_CMD_HDR_LEN;
        wrapped = true;
    }

    if (ctx && ctx->pre_dispatch) {
        if (ctx->pre_dispatch(ctx->pre_dispatch_arg, cmd_id, payload, plen) != WMI_PRE_DISPATCH_GO) {
            if (cmd_id != WMI_CMD_NO_HIST_ID)
                wmi_hist_done(rec);
            return 1;
        }
    }

    wmi_cmd_handler_t handler = nullptr;
    const wmi_dispatch_tbl *tbl = wmi_tbl_find(wmi_tbl_list_get(ctx).head, cmd_id, plen, &handler);
    if (tbl == nullptr) {
        wmi_hist_done(rec);
        return 1;
    }

    WLAN_LOG(WMI_DISP_LOG_MODULE, WMI_DISP_LOG_LVL, "WMI_CMD_RX CmdId=0x%x Len=%d", cmd_id, plen);
    WLAN_LOG(WMI_DISP_LOG_MODULE, WMI_DISP_LOG_LVL,
             "Logging debug stats tot_drops 0x%x resume_cnts 0x%x, suspend_cnts 0x%x, ovrload_cnt 0x%x", 0u, 0u,
             0u, 0u);
    wmi_cur_cmd *cur = &wmi_cur[wmi_thread_slot(tid)];
    cur->payload = payload;
    cur->len = plen;

    wmi_parsed_ent *tlvs = nullptr;
    if (wmi_tlv_parse_cmd(payload, plen, capacity, cmd_id, &tlvs) != 0) {
        WLAN_LOG(WMI_DISP_LOG_MODULE, WMI_DISP_LOG_LVL, "WMI_SEND_EVENT_WRONG_TLV CmdId/EventId = 0x%x", cmd_id);
        if (cmd_id != WMI_CMD_NO_HIST_ID)
            wmi_hist_done(rec);
        cmnos_error_trace_record();
        return 1;
    }

    const uint32_t handler_id = (cmd_id == WMI_CMD_FULL_HDR_ID && !wrapped) ? hdr : cmd_id;
    int rc = 1;
    switch (tbl->exec_mode) {
    case WMI_EXEC_MODE_INLINE0:
    case WMI_EXEC_MODE_INLINE:
        handler(nullptr, handler_id, tlvs, plen);
        break;
    case WMI_EXEC_MODE_BE:
        rc = wmi_forward(WMI_THREAD_BE, WMI_MSG_FWD_BE, ep, buf, handler, handler_id, plen, tlvs, scratch);
        break;
    case WMI_EXEC_MODE_OFFLOADS:
        rc = wmi_forward(WMI_THREAD_OFFLOADS, WMI_MSG_FWD_OFFLOADS, ep, buf, handler, handler_id, plen, tlvs,
                         scratch);
        break;
    default:
        break;
    }
    if (cmd_id != WMI_CMD_NO_HIST_ID)
        wmi_hist_done(rec);
    return rc;
}

void wmi_dispatch_unregister(wmi_dispatch_tbl *tbl)
{
    wmi_tbl_list l = wmi_tbl_list_get(wmi_svc_ctx_get());
    wmi_dispatch_tbl *prev = nullptr;
    for (wmi_dispatch_tbl *t = *l.head; t != nullptr; prev = t, t = t->next) {
        if (t != tbl)
            continue;
        if (prev == nullptr)
            *l.head = t->next;
        else
            prev->next = t->next;
        if (*l.tail == t)
            *l.tail = prev;
        t->next = nullptr;
        return;
    }
}

void wmi_dispatch_reset(void)
{
    wmi_svc_ctx *ctx = wmi_svc_ctx_get();
    if (ctx) {
        ctx->tbl_head = nullptr;
        ctx->tbl_tail = nullptr;
    }
    wmi_early_head = nullptr;
    wmi_early_tail = nullptr;
    memset(wmi_hist, 0, sizeof(wmi_hist));
    memset(wmi_cur, 0, sizeof(wmi_cur));
}

/* ---- forwarded commands ---------------------------------------------------------- */

/* The buffer goes back on the HTC thread; without it (or with its queue
 * full) it goes back from here rather than never. */
static void wmi_return_via_hif(uint32_t ep, hif_nbuf *buf)
{
    cmnos_thread_blk *t = cmnos_thread_get_by_id(WMI_THREAD_HIF);
    if (t != nullptr && cmnos_thread_get_current_id() != WMI_THREAD_HIF &&
        cmnos_thread_msg_send(t, WMI_MSG_RETURN_BUF, 0, (uint64_t)(uintptr_t)buf, ep, 0) == 1)
        return;
    buf->data -= HTC_HDR_LEN;
    wmi_buf_return(ep, buf);
}

static void wmi_fwd_run(void *payload, uint16_t len, bool log_be)
{
    if (payload == nullptr || len < sizeof(wmi_fwd_msg))
        return;
    wmi_fwd_msg *m = (wmi_fwd_msg *)payload;
    uint32_t n = m->tlv_count;
    uint32_t need = (uint32_t)sizeof(wmi_fwd_msg) + n * (uint32_t)sizeof(wmi_parsed_ent) +
                    (m->scratch_base ? WMI_CMD_SCRATCH_BYTES : 0);
    A_ASSERT(need <= len);
    /* The message may have been moved since it was written: the copies are
     * found from where it is now. */
    wmi_parsed_ent *tlvs = (wmi_parsed_ent *)(m + 1);
    if (m->scratch_base) {
        uint8_t *copy = (uint8_t *)(tlvs + n);
        for (uint32_t i = 0; i < n; i++) {
            uintptr_t v = (uintptr_t)tlvs[i].value;
            if (v >= m->scratch_base && v < m->scratch_base + WMI_CMD_SCRATCH_BYTES)
                tlvs[i].value = copy + (v - m->scratch_base);
        }
    }
    if (log_be)
        WLAN_LOG(WMI_DISP_LOG_MODULE, WMI_DISP_LOG_LVL,
                 "WMI_CMD_RX handle in BE cmd=%d length=%d endPt=%d, pHTCbuf=%x", m->cmd_id, m->len, m->ep,
                 m->buf);
    if (m->handler)
        m->handler(nullptr, m->cmd_id, n ? tlvs : nullptr, m->len);
    wmi_return_via_hif(m->ep, m->buf);
}

void wmi_fwd_msg_be(void *arg, void *payload, uint16_t len)
{
    (void)arg;
    wmi_fwd_run(payload, len, true);
}

void wmi_fwd_msg_rt0(void *arg, void *payload, uint16_t len)
{
    (void)arg;
    wmi_fwd_run(payload, len, false);
}

void wmi_fwd_msg_offloads(void *arg, void *payload, uint16_t len)
{
    (void)arg;
    wmi_fwd_run(payload, len, false);
}

void wmi_return_buf_msg(void *arg, uint64_t buf, uint32_t ep, uint32_t unused)
{
    (void)arg, (void)unused;
    hif_nbuf *b = (hif_nbuf *)(uintptr_t)buf;
    if (b == nullptr)
        return;
    b->data -= HTC_HDR_LEN;
    wmi_buf_return(ep, b);
}

/* ---- HTC callbacks ----------------------------------------------------------------- */

void wmi_htc_recv(uint32_t ep, hif_nbuf *buf)
{
    if (buf == nullptr)
        return;
    if (wmi_dispatch_cmd(ep, buf) != 1)
        return;
    buf->data -= HTC_HDR_LEN;
    wmi_buf_return(ep, buf);
}

uint32_t wmi_htc_connected(htc_service *svc, uint32_t ep, const uint8_t *meta_in, uint32_t meta_len,
                           uint8_t *meta_out, uint32_t *meta_out_len)
{
    (void)meta_in, (void)meta_len, (void)meta_out, (void)meta_out_len;
    wmi_svc_ctx *ctx = wmi_svc_ctx_get();
    if (svc == nullptr || ctx == nullptr)
        return 0;
    switch (svc->service_id) {
    case WMI_CONTROL_SVC:
        ctx->ep_ctrl = ep;
        break;
    case WMI_CONTROL_SVC_DIAG:
        ctx->ep_diag = ep;
        break;
    case WMI_CONTROL_SVC_DBG:
        ctx->ep_dbg = ep;
        break;
    default:
        break;
    }
    return 0;
}
