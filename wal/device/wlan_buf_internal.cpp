/*
 * Management buffer pools (see wlan_buf_internal.h).
 *
 * wlan_buf_init lays the pools out once the WLAN layer's buffer
 * configuration record exists: one array of headers (arena 3) carved into
 * MGMT, SMGMT, LMGMT, host receive, per-MAC and 1,992-byte buffers, each
 * management pool on one block of backing memory.  The host receive
 * buffers go to class 0 of the shared buffer pool, whose release callback
 * (wlan_buf_rx_replenish) hands them to the host-interface endpoints that
 * are owed buffers; a receive chain the host interface is done with comes
 * back through the recycling and is re-posted to its endpoint.
 *
 * A caller that allocates before wlan_buf_init lays the pools out for one
 * MAC (unit tests of the layers above); the first such caller does it and
 * any other waits for it.
 */
#include "wal/wlan_buf_internal.h"

#include <cstring>

#include "hostif/htc/htc.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"
#include "platform/platform_mlo.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"

#define KBF_LOG_MODULE 6u
#define KBF_LOG_INFO 3u
#define KBF_LOG_ERR 1u

namespace {

constexpr uint32_t ARENA_SOC = 3;
constexpr uint32_t ARENA_RX = 0;
constexpr uint32_t MLO_MODE_SHARED = 3;

wlan_buf_ctx *g_buf_ctx;
uint32_t g_buf_ready; /* 0 none, 1 being laid out, 2 ready */
kbf *g_last_freed;

/* The receive bookkeeping: the free list of host receive buffers and the
 * buffers owed to each endpoint class (under the MGMT mutex). */
kbf_q g_rx_free;
uint32_t g_rx_free_cnt;
uint16_t g_rx_owed[KBF_RX_EP_CLASSES];

void q_init(kbf_q *q)
{
    q->head = nullptr;
    q->tail = &q->head;
}

void q_put(kbf_q *q, kbf *b)
{
    b->free_next = nullptr;
    *q->tail = b;
    q->tail = &b->free_next;
}

kbf *q_pop(kbf_q *q)
{
    kbf *b = q->head;
    if (b == nullptr)
        return nullptr;
    q->head = b->free_next;
    if (q->head == nullptr)
        q->tail = &q->head;
    b->free_next = nullptr;
    return b;
}

void put_payload_ptr(kbf_cb *cb, const uint8_t *p)
{
    const uint32_t v = (uint32_t)(uintptr_t)p;
    for (uint32_t i = 0; i < 4; i++)
        cb->payload[i] = (uint8_t)(v >> (8 * i));
}

/* Clears the per-frame fields of a control block. */
void cb_clear(kbf_cb *cb)
{
    cb->word = 0;
    cb->st_a = 0;
    cb->st_b = 0;
    cb->st16 = 0;
    cb->st8 = 0;
    cb->cb_flags = 0;
}

uint16_t cfg_field(const uint16_t *cfg, uint32_t i) { return cfg != nullptr ? cfg[i] : 0; }

/* A management pool: its list, count, mutex, backing memory, bytes and
 * control-block type. */
struct mgmt_pool {
    kbf_q *q;
    uint8_t *cnt;
    kora_rmutex_t *lock;
    uint8_t **mem;
    uint32_t bytes;
    uint8_t type;
};

mgmt_pool pool_of_type(wlan_buf_ctx *c, uint32_t type)
{
    switch (type) {
    case KBF_TYPE_SMGMT:
        return {&c->smgmt, &c->smgmt_cnt, &c->smgmt_lock, &c->smgmt_mem, KBF_SMGMT_BYTES, KBF_TYPE_SMGMT};
    case KBF_TYPE_LMGMT:
        return {&c->lmgmt, &c->lmgmt_cnt, &c->lmgmt_lock, &c->lmgmt_mem, KBF_LMGMT_BYTES, KBF_TYPE_LMGMT};
    default:
        return {&c->mgmt,
                reinterpret_cast<uint8_t *>(&c->mgmt_cnt),
                &c->mgmt_lock,
                &c->mgmt_mem,
                KBF_MGMT_BYTES,
                KBF_TYPE_MGMT};
    }
}

/* Arena choices of the management pools. */
uint8_t *mgmt_backing(uint32_t type, uint32_t bytes)
{
    const bool ml_shared = platform_mlo_get_mode() == (int)MLO_MODE_SHARED;
    if (type == KBF_TYPE_LMGMT)
        return (uint8_t *)cmnos_allocram_by_class(bytes, 2);
    if (type == KBF_TYPE_MGMT && (platform_get_fw_mode() == 1 || platform_get_fw_mode() == 5))
        return (uint8_t *)cmnos_allocram(ARENA_RX, bytes, 0);
    return (uint8_t *)cmnos_allocram_by_class(bytes, ml_shared ? 4u : 1u);
}

/* Fills a management pool from headers h[0..n). */
void mgmt_fill(wlan_buf_ctx *c, uint32_t type, kbf *h, uint32_t n)
{
    mgmt_pool p = pool_of_type(c, type);
    q_init(p.q);
    *p.cnt = 0;
    if (n == 0)
        return;
    if (*p.mem == nullptr)
        *p.mem = mgmt_backing(type, n * p.bytes);
    for (uint32_t i = 0; i < n; i++) {
        kbf *b = &h[i];
        memset(b, 0, sizeof(*b));
        b->owner_thread = 0xFF;
        b->data = *p.mem + (size_t)i * p.bytes;
        b->payload = b->data + KBF_HEADROOM;
        b->payload_len = (uint16_t)(p.bytes - KBF_HEADROOM);
        kbf_cb *cb = (kbf_cb *)b->data;
        memset(cb, 0, sizeof(*cb));
        cb->type = p.type;
        q_put(p.q, b);
        (*p.cnt)++;
        if (type == KBF_TYPE_MGMT)
            WLAN_LOG(KBF_LOG_MODULE,
                     KBF_LOG_INFO,
                     "MGMT buf allocation auth_buf :0x%x , mgmtBufCnt : %d",
                     (uint32_t)(uintptr_t)b,
                     (uint32_t)*p.cnt);
        else if (type == KBF_TYPE_LMGMT)
            WLAN_LOG(KBF_LOG_MODULE,
                     KBF_LOG_INFO,
                     "LMGMT buf allocation auth_buf :0x%x , lmgmtBufCnt : %d",
                     (uint32_t)(uintptr_t)b,
                     (uint32_t)*p.cnt);
    }
}

/* Buffers of a plain (unlocked) pool on one block of backing memory. */
void plain_fill(kbf_q *q, uint8_t *cnt, uint8_t **mem, kbf *h, uint32_t n, uint32_t bytes, uint8_t tag)
{
    q_init(q);
    *cnt = 0;
    if (n == 0)
        return;
    if (*mem == nullptr)
        *mem = (uint8_t *)cmnos_allocram_by_class(n * bytes, 1);
    for (uint32_t i = 0; i < n; i++) {
        kbf *b = &h[i];
        memset(b, 0, sizeof(*b));
        b->owner_thread = 0xFF;
        b->pool_tag = tag;
        b->data = *mem + (size_t)i * bytes;
        q_put(q, b);
        (*cnt)++;
    }
}

/* The host receive buffers: allocated one by one, handed to class 0 of
 * the shared pool, and owed to endpoint 0. */
void rx_fill(wlan_buf_ctx *c, kbf *h, uint32_t n)
{
    if (n == 0)
        return;
    kbf_list l = {};
    for (uint32_t i = 0; i < n; i++) {
        kbf *b = &h[i];
        memset(b, 0, sizeof(*b));
        b->owner_thread = 0xFF;
        b->data = (uint8_t *)cmnos_allocram(ARENA_RX, KBF_RX_BYTES, 0);
        b->payload = b->data + KBF_RX_HEADROOM;
        b->payload_len = KBF_RX_PAYLOAD;
        b->pool_tag = KBF_TAG_RX;
        if (l.head == nullptr)
            l.head = b;
        else
            l.tail->free_next = b;
        l.tail = b;
        l.count++;
    }
    const uint32_t type = kbf_cb_get(l.tail)->type;
    cmnos_buf_pool_put_list(&l);
    if ((type & 0x16u) == 0) {
        kora_rmutex_lock(&c->mgmt_lock);
        g_rx_owed[0] = (uint16_t)(g_rx_owed[0] + n);
        kora_rmutex_unlock(&c->mgmt_lock);
        wlan_buf_rx_replenish(nullptr);
    }
}

void lay_out(uint32_t num_macs)
{
    if (wlan_buf_cfg == nullptr)
        wlan_buf_cfg_init();
    if (g_buf_ctx == nullptr)
        g_buf_ctx = (wlan_buf_ctx *)cmnos_allocram(ARENA_SOC, sizeof(wlan_buf_ctx), 0);
    wlan_buf_ctx *c = g_buf_ctx;
    c->num_macs = num_macs < 1 ? 1 : (num_macs > KBF_MACS ? KBF_MACS : num_macs);
    q_init(&c->class3);
    wlan_buf_pools_create(c, wlan_buf_cfg);
}

wlan_buf_ctx *ctx_ready(void)
{
    uint32_t expected = 0;
    if (__atomic_load_n(&g_buf_ready, __ATOMIC_ACQUIRE) == 2)
        return g_buf_ctx;
    if (__atomic_compare_exchange_n(&g_buf_ready, &expected, 1u, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        lay_out(1);
        __atomic_store_n(&g_buf_ready, 2u, __ATOMIC_RELEASE);
        return g_buf_ctx;
    }
    while (__atomic_load_n(&g_buf_ready, __ATOMIC_ACQUIRE) != 2)
        kora_sleep_ticks(1);
    return g_buf_ctx;
}

/* A header of the array, or null. */
bool is_hdr(const wlan_buf_ctx *c, const kbf *b)
{
    if (c == nullptr || b == nullptr || b < c->hdrs || b >= c->hdrs + c->num_hdrs)
        return false;
    return (size_t)((const uint8_t *)b - (const uint8_t *)c->hdrs) % sizeof(kbf) == 0;
}

void stamp(kbf *b, uint32_t flags)
{
    /* A frame builder moves the frame's start into the headroom: each
     * allocation starts from the pool's own layout again. */
    const uint32_t bytes = kbf_cb_get(b)->type == KBF_TYPE_SMGMT ? KBF_SMGMT_BYTES : KBF_MGMT_BYTES;
    b->payload = b->data + KBF_HEADROOM;
    b->payload_len = (uint16_t)(bytes - KBF_HEADROOM);
    b->free_next = nullptr;
    b->chain_next = nullptr;
    b->state = KBF_ST_ALLOCATED;
    b->mac_idx = 0;
    b->flags = 0;
    b->hold_flags = 0;
    const uint32_t tid = cmnos_thread_get_current_id();
    b->owner_thread = (uint8_t)(tid < 0xFFu ? tid : 0xFEu);
    kbf_cb *cb = (kbf_cb *)b->data;
    cb->cb_flags = flags;
    cb->word = 0;
    cb->len[0] = cb->len[1] = 0;
    put_payload_ptr(cb, b->payload);
}

/* The request log of both pools (the format differs in its first word). */
#define KBF_LOG_REQ(fmt, c, b, flags)                                                                                  \
    WLAN_LOG(KBF_LOG_MODULE,                                                                                           \
             KBF_LOG_INFO,                                                                                             \
             fmt,                                                                                                      \
             (uint32_t)(uintptr_t)(b),                                                                                 \
             (flags),                                                                                                  \
             (uint32_t)(c)->smgmt_cnt,                                                                                 \
             (uint32_t)(int32_t)(c)->mgmt_cnt,                                                                         \
             0u,                                                                                                       \
             (uint32_t)(c)->bcn_rsv[0],                                                                                \
             (uint32_t)(c)->lmgmt_cnt)

/* A management buffer back to its pool; false when it was not out. */
bool mgmt_free(wlan_buf_ctx *c, kbf *b, uint32_t type)
{
    mgmt_pool p = pool_of_type(c, type);
    kora_rmutex_lock(p.lock);
    if ((b->state & KBF_ST_ALLOCATED) == 0) {
        kora_rmutex_unlock(p.lock);
        return false;
    }
    kbf_cb *cb = kbf_cb_get(b);
    if ((cb->cb_flags & KBF_CB_BCN_RSV) && b->mac_idx < KBF_MACS) {
        c->bcn_rsv[b->mac_idx]++;
        WLAN_LOG(KBF_LOG_MODULE,
                 KBF_LOG_INFO,
                 "free beacon kbf:0x%x, thread:%d, cb flags:0x%x,rsvd:%d",
                 (uint32_t)(uintptr_t)b,
                 cmnos_thread_get_current_id(),
                 cb->cb_flags,
                 (uint32_t)c->bcn_rsv[b->mac_idx]);
    }
    cb_clear(cb);
    b->state &= (uint8_t)~KBF_ST_ALLOCATED;
    b->chain_next = nullptr;
    q_put(p.q, b);
    (*p.cnt)++;
    const uint32_t caller = (uint32_t)(uintptr_t)__builtin_return_address(0);
    if (type == KBF_TYPE_SMGMT)
        WLAN_LOG(KBF_LOG_MODULE,
                 KBF_LOG_INFO,
                 "SMGMT_BUF_FREE kbf= 0x%x, kbf_flag = 0x%x,thread = %d, bufCnt = %d",
                 (uint32_t)(uintptr_t)b,
                 (uint32_t)b->flags,
                 cmnos_thread_get_current_id(),
                 (uint32_t)*p.cnt);
    else if (type == KBF_TYPE_LMGMT)
        WLAN_LOG(KBF_LOG_MODULE,
                 KBF_LOG_INFO,
                 "LMGMT_BUF_FREE kbf = 0x%x, thread = %d, bufCnt = %d, flags = 0x%x, caller = 0x%x",
                 (uint32_t)(uintptr_t)b,
                 cmnos_thread_get_current_id(),
                 (uint32_t)*p.cnt,
                 (uint32_t)b->flags,
                 caller);
    else
        WLAN_LOG(KBF_LOG_MODULE,
                 KBF_LOG_INFO,
                 "MGMT_BUF_FREE kbf = 0x%x, thread = %d, bufCnt = %d, flags = 0x%x, caller = 0x%x",
                 (uint32_t)(uintptr_t)b,
                 cmnos_thread_get_current_id(),
                 (uint32_t)*p.cnt,
                 (uint32_t)b->flags,
                 caller);
    kora_rmutex_unlock(p.lock);
    return true;
}

}  // namespace

/* ---- creation ------------------------------------------------------------------------------ */

void wlan_buf_pools_create(wlan_buf_ctx *c, const uint16_t *cfg)
{
    if (c == nullptr)
        return;
    const uint32_t n_rx = cfg_field(cfg, WLAN_BUF_CFG_RX), n_mac = cfg_field(cfg, WLAN_BUF_CFG_MAC);
    const uint32_t n_mgmt = cfg_field(cfg, WLAN_BUF_CFG_MGMT), n_smgmt = cfg_field(cfg, WLAN_BUF_CFG_SMGMT);
    const uint32_t n_lmgmt = cfg_field(cfg, WLAN_BUF_CFG_LMGMT), n_1992 = cfg_field(cfg, WLAN_BUF_CFG_1992);
    /* The pools' counts are 8-bit. */
    if (n_mgmt > 127 || n_smgmt > 255 || n_lmgmt > 255 || n_1992 > 255 || n_mac > 255) {
        cmnos_error_trace_record();
        return;
    }
    kora_rmutex_init(&c->mgmt_lock);
    kora_rmutex_init(&c->smgmt_lock);
    kora_rmutex_init(&c->lmgmt_lock);
    kora_rmutex_lock(&c->mgmt_lock);
    q_init(&g_rx_free);
    g_rx_free_cnt = 0;
    memset(g_rx_owed, 0, sizeof(g_rx_owed));
    kora_rmutex_unlock(&c->mgmt_lock);
    const uint32_t n4k = n_rx + c->num_macs * n_mac;
    const uint32_t total = n_smgmt + n_mgmt + n_lmgmt + n_1992 + n4k;
    if (c->hdrs == nullptr) {
        c->hdrs = (kbf *)cmnos_allocram(ARENA_SOC, total * sizeof(kbf), 0);
        c->num_hdrs = total;
    }
    if (total > c->num_hdrs) {
        /* The array was carved for fewer buffers: keep its first layout. */
        cmnos_error_trace_record();
        return;
    }
    kbf *h = c->hdrs;
    mgmt_fill(c, KBF_TYPE_MGMT, h, n_mgmt);
    h += n_mgmt;
    mgmt_fill(c, KBF_TYPE_SMGMT, h, n_smgmt);
    h += n_smgmt;
    mgmt_fill(c, KBF_TYPE_LMGMT, h, n_lmgmt);
    h += n_lmgmt;
    rx_fill(c, h, n_rx);
    h += n_rx;
    for (uint32_t m = 0; m < c->num_macs; m++) {
        plain_fill(&c->mac_bufs[m], &c->mac_cnt[m], &c->mac_mem[m], h, n_mac, KBF_RX_BYTES, KBF_TAG_MAC);
        h += n_mac;
    }
    plain_fill(&c->pool1992, &c->pool1992_cnt, &c->mem1992, h, n_1992, KBF_1992_BYTES, KBF_TAG_1992);
    if (n_rx != 0) {
        wlan_buf_pool_limits lim = {n_rx,
                                    cfg_field(cfg, WLAN_BUF_CFG_CLASS0_LOW),
                                    cfg_field(cfg, WLAN_BUF_CFG_CLASS0_HIGH),
                                    cfg_field(cfg, WLAN_BUF_CFG_CLASS0_WORD)};
        wlan_buf_pool_config(0, wlan_buf_rx_replenish, &lim, 1);
    }
}

void wlan_buf_init(uint32_t num_macs)
{
    __atomic_store_n(&g_buf_ready, 1u, __ATOMIC_RELEASE);
    lay_out(num_macs);
    __atomic_store_n(&g_buf_ready, 2u, __ATOMIC_RELEASE);
}

wlan_buf_ctx *wlan_buf_ctx_get(void) { return g_buf_ctx; }

void wlan_buf_forget(void)
{
    g_buf_ctx = nullptr;
    wlan_buf_cfg = nullptr;
    __atomic_store_n(&g_buf_ready, 0u, __ATOMIC_RELEASE);
    q_init(&g_rx_free);
    g_rx_free_cnt = 0;
    memset(g_rx_owed, 0, sizeof(g_rx_owed));
    g_last_freed = nullptr;
    cmnos_buf_pool_reset();
}

/* ---- allocation ------------------------------------------------------------------------------ */

kbf *wlan_mgmt_buf_alloc(uint32_t flags, uint32_t small)
{
    wlan_buf_ctx *c = ctx_ready();
    kbf *b = nullptr;
    if (small != 0) {
        kora_rmutex_lock(&c->smgmt_lock);
        b = q_pop(&c->smgmt);
        if (b != nullptr)
            c->smgmt_cnt--;
        KBF_LOG_REQ("SMGMT_BUF_REQ kbf = 0x%x, cb_flags = 0x%x, BUF_LEFT_CNT(smgt = %d, mgt = %d, cmem = %d, "
                    "reserved_bcn = %d, lgmt = %d)",
                    c,
                    b,
                    flags);
        if (b != nullptr)
            stamp(b, flags);
        kora_rmutex_unlock(&c->smgmt_lock);
        return b;
    }
    /* The reserve is read and changed under the MGMT mutex, so a free on
     * another thread cannot slip between the test and the take. */
    kora_rmutex_lock(&c->mgmt_lock);
    uint8_t &rsv = c->bcn_rsv[0];
    bool take = false;
    if (flags & KBF_CB_BCN_RSV) {
        WLAN_LOG(KBF_LOG_MODULE, KBF_LOG_INFO, "MGMT_BUF_GET_BCN_REQ  mac_id:%d, rsvd:%d", 0u, (uint32_t)rsv);
        take = rsv > 0 && c->mgmt_cnt > 0;
        if (take)
            rsv--;
    } else {
        take = c->mgmt_cnt > (int32_t)rsv;
    }
    if (take) {
        b = q_pop(&c->mgmt);
        c->mgmt_cnt--;
    }
    KBF_LOG_REQ("MGMT_BUF_REQ kbf = 0x%x, cb_flags = 0x%x, BUF_LEFT_CNT(smgt = %d, mgt = %d, cmem = %d, reserved_bcn = "
                "%d, lgmt = %d)",
                c,
                b,
                flags);
    if (b != nullptr)
        stamp(b, flags);
    kora_rmutex_unlock(&c->mgmt_lock);
    return b;
}

/* ---- recycling ------------------------------------------------------------------------------- */

void wlan_internal_buf_recycle_buffers(wlan_buf_ctx *c, kbf *first)
{
    if (first == nullptr || c == nullptr || !is_hdr(c, first)) {
        cmnos_error_trace_record();
        return;
    }
    first->state &= (uint8_t)~KBF_ST_ABORT;
    kbf *b = first;
    for (uint32_t n = 0; b != nullptr && n < c->num_hdrs; n++) {
        kbf *next = b->chain_next;
        if (next != nullptr && !is_hdr(c, next)) {
            cmnos_error_trace_record();
            next = nullptr;
        }
        g_last_freed = b;
        kbf_cb *cb = kbf_cb_get(b);
        if (cb->cb_flags & KBF_CB_REUSED)
            WLAN_LOG(KBF_LOG_MODULE,
                     KBF_LOG_INFO,
                     "buf free: free the reused kbf:0x%x, thread:%d, cb flags:0x%x",
                     (uint32_t)(uintptr_t)b,
                     cmnos_thread_get_current_id(),
                     cb->cb_flags);
        const uint32_t type = cb->type & 0xFu;
        switch (type) {
        case KBF_TYPE_SINGLE_SLOT:
            c->single = nullptr;
            cb_clear(cb);
            break;
        case KBF_TYPE_RX_CHAIN:
            cb_clear(cb);
            if (next == nullptr) {
                wlan_buf_rx_chain_return(first, kbf_cb_get(first)->endpoint);
                return;
            }
            break;
        case KBF_TYPE_RX_WHOLE: wlan_buf_rx_chain_return(first, kbf_cb_get(first)->endpoint); return;
        case KBF_TYPE_RX_SINGLE:
            cb_clear(cb);
            b->chain_next = nullptr;
            wlan_buf_rx_chain_return(b, cb->endpoint);
            break;
        case KBF_TYPE_SMGMT:
        case KBF_TYPE_MGMT:
        case KBF_TYPE_LMGMT:
            /* A buffer that is not out is not linked again: the list would
             * loop and the 8-bit count overflow. */
            if (!mgmt_free(c, b, type))
                cmnos_error_trace_record();
            break;
        default: A_ASSERT(0);
        }
        b = next;
    }
}

void wlan_mgmt_buf_free(kbf *buf)
{
    if (buf == nullptr)
        return;
    wlan_internal_buf_recycle_buffers(g_buf_ctx, buf);
}

void wlan_mgmt_buf_free_cb(kbf *buf) { wlan_mgmt_buf_free(buf); }

/* ---- receive buffers ------------------------------------------------------------------------- */

void wlan_buf_rx_chain_return(kbf *first, uint32_t ep_class)
{
    wlan_buf_ctx *c = g_buf_ctx;
    if (c == nullptr || first == nullptr)
        return;
    if ((first->state & KBF_ST_ALLOCATED) == 0) {
        /* Returned twice: linking it again would loop the free list. */
        cmnos_error_trace_record();
        return;
    }
    kbf_list l = {};
    for (kbf *b = first; b != nullptr && l.count < c->num_hdrs;) {
        kbf *next = b->chain_next;
        b->chain_next = nullptr;
        b->free_next = nullptr;
        if (l.head == nullptr)
            l.head = b;
        else
            l.tail->free_next = b;
        l.tail = b;
        l.count++;
        b = next;
    }
    const bool rx_chain = (kbf_cb_get(first)->type & 0x16u) == 0;
    if (rx_chain && ep_class < KBF_RX_EP_CLASSES) {
        kora_rmutex_lock(&c->mgmt_lock);
        g_rx_owed[ep_class] = (uint16_t)(g_rx_owed[ep_class] + l.count);
        kora_rmutex_unlock(&c->mgmt_lock);
    }
    cmnos_buf_pool_put_list(&l);
    if (rx_chain)
        wlan_buf_rx_replenish(nullptr);
}

void wlan_buf_rx_replenish(kbf_list *list)
{
    wlan_buf_ctx *c = g_buf_ctx;
    if (c == nullptr)
        return;
    kbf *chain[KBF_RX_EP_CLASSES] = {};
    kora_rmutex_lock(&c->mgmt_lock);
    if (list != nullptr && list->head != nullptr) {
        uint32_t n = 0;
        for (kbf *b = list->head; b != nullptr && n < c->num_hdrs;) {
            kbf *next = b == list->tail ? nullptr : b->free_next;
            q_put(&g_rx_free, b);
            n++;
            b = next;
        }
        g_rx_free_cnt += n;
    }
    for (uint32_t ep = 0; ep < KBF_RX_EP_CLASSES; ep++) {
        while (g_rx_owed[ep] != 0 && g_rx_free.head != nullptr) {
            kbf *b = q_pop(&g_rx_free);
            g_rx_free_cnt--;
            kbf_cb *cb = kbf_cb_get(b);
            memset(cb, 0, sizeof(*cb));
            cb->type = KBF_TYPE_RX_CHAIN;
            cb->endpoint = (uint8_t)ep;
            cb->len[0] = (uint8_t)KBF_RX_BYTES;
            cb->len[1] = (uint8_t)(KBF_RX_BYTES >> 8);
            put_payload_ptr(cb, b->data + KBF_RX_HEADROOM);
            b->payload = b->data + KBF_RX_HEADROOM;
            b->payload_len = KBF_RX_PAYLOAD;
            b->cleared16 = 0;
            b->flags &= 0xFu;
            b->state |= KBF_ST_ALLOCATED;
            b->chain_next = chain[ep];
            chain[ep] = b;
            g_rx_owed[ep]--;
        }
    }
    kora_rmutex_unlock(&c->mgmt_lock);
    for (uint32_t ep = 0; ep < KBF_RX_EP_CLASSES; ep++)
        if (chain[ep] != nullptr)
            htc_recv_dispatch(htc_instance_get(0), ep, chain[ep]);
}

void wlan_buf_pool_config(uint32_t cls, cmnos_buf_release_fn fn, wlan_buf_pool_limits *lim, uint32_t reconfigure)
{
    if (lim == nullptr)
        return;
    cmnos_buf_pool_class_callback_set(cls, fn);
    if (reconfigure) {
        cmnos_buf_pool_class_set(cls, lim->word, lim->count, lim->count);
        cmnos_buf_pool_class_drain(cls);
    }
    if (lim->low == lim->count && lim->low != 0)
        lim->low--;
    cmnos_buf_pool_class_set(cls, lim->word, lim->low, lim->high);
    if (!reconfigure)
        cmnos_buf_pool_class_drain(cls);
}

void wlan_buf_pool_free_list(kbf_list *list)
{
    wlan_buf_ctx *c = g_buf_ctx;
    if (c == nullptr || list == nullptr)
        return;
    uint32_t n = 0;
    for (kbf *b = list->head; b != nullptr && n < KBF_LIST_MAX; n++) {
        kbf *next = b == list->tail ? nullptr : b->free_next;
        /* Every field before the data pointer. */
        memset(b, 0, __builtin_offsetof(kbf, data));
        q_put(&c->class3, b);
        b = next;
    }
}

/* ---- counts ---------------------------------------------------------------------------------- */

uint8_t *kbf_frame(const kbf *buf) { return buf != nullptr ? buf->payload : nullptr; }

kbf_cb *kbf_cb_get(const kbf *buf) { return buf != nullptr ? (kbf_cb *)buf->data : nullptr; }

uint32_t kbf_len(const kbf *buf)
{
    const kbf_cb *cb = kbf_cb_get(buf);
    return cb != nullptr ? (uint32_t)cb->len[0] | (uint32_t)cb->len[1] << 8 : 0;
}

bool kbf_headroom_take(kbf *buf, uint32_t n)
{
    kbf_cb *cb = kbf_cb_get(buf);
    if (cb == nullptr || buf->payload < buf->data + sizeof(kbf_cb) + n)
        return false;
    buf->payload -= n;
    buf->payload_len = (uint16_t)(buf->payload_len + n);
    put_payload_ptr(cb, buf->payload);
    const uint32_t len = kbf_len(buf) + n;
    cb->len[0] = (uint8_t)len;
    cb->len[1] = (uint8_t)(len >> 8);
    return true;
}

bool kbf_len_set(kbf *buf, uint32_t len)
{
    kbf_cb *cb = kbf_cb_get(buf);
    if (cb == nullptr || len > buf->payload_len)
        return false;
    cb->len[0] = (uint8_t)len;
    cb->len[1] = (uint8_t)(len >> 8);
    return true;
}

uint32_t wlan_buf_pool_free(uint32_t pool)
{
    wlan_buf_ctx *c = ctx_ready();
    switch (pool) {
    case KBF_POOL_MGMT: {
        kora_rmutex_lock(&c->mgmt_lock);
        const uint32_t n = (uint32_t)(c->mgmt_cnt < 0 ? 0 : c->mgmt_cnt);
        kora_rmutex_unlock(&c->mgmt_lock);
        return n;
    }
    case KBF_POOL_SMGMT: {
        kora_rmutex_lock(&c->smgmt_lock);
        const uint32_t n = c->smgmt_cnt;
        kora_rmutex_unlock(&c->smgmt_lock);
        return n;
    }
    case KBF_POOL_LMGMT: return c->lmgmt_cnt;
    case KBF_POOL_1992: return c->pool1992_cnt;
    case KBF_POOL_RX_FREE: {
        kora_rmutex_lock(&c->mgmt_lock);
        const uint32_t n = g_rx_free_cnt;
        kora_rmutex_unlock(&c->mgmt_lock);
        return n;
    }
    default: return pool - KBF_POOL_MAC0 < KBF_MACS ? c->mac_cnt[pool - KBF_POOL_MAC0] : 0;
    }
}

uint32_t wlan_mgmt_buf_free_count(uint32_t small) { return wlan_buf_pool_free(small ? KBF_POOL_SMGMT : KBF_POOL_MGMT); }

uint32_t wlan_buf_rx_owed(uint32_t ep_class)
{
    wlan_buf_ctx *c = ctx_ready();
    if (ep_class >= KBF_RX_EP_CLASSES)
        return 0;
    kora_rmutex_lock(&c->mgmt_lock);
    const uint32_t n = g_rx_owed[ep_class];
    kora_rmutex_unlock(&c->mgmt_lock);
    return n;
}

kbf *wlan_buf_last_freed(void) { return g_last_freed; }

void wlan_mgmt_buf_bcn_reserve_set(uint32_t mac_id, uint32_t n)
{
    if (mac_id >= KBF_MACS)
        return;
    wlan_buf_ctx *c = ctx_ready();
    kora_rmutex_lock(&c->mgmt_lock);
    const uint32_t cap = wlan_buf_cfg != nullptr ? wlan_buf_cfg[WLAN_BUF_CFG_MGMT] : 0;
    c->bcn_rsv[mac_id] = (uint8_t)(n > cap ? cap : n);
    kora_rmutex_unlock(&c->mgmt_lock);
}

uint32_t wlan_mgmt_buf_bcn_reserve_get(uint32_t mac_id)
{
    if (mac_id >= KBF_MACS)
        return 0;
    wlan_buf_ctx *c = ctx_ready();
    kora_rmutex_lock(&c->mgmt_lock);
    const uint32_t n = c->bcn_rsv[mac_id];
    kora_rmutex_unlock(&c->mgmt_lock);
    return n;
}

/* ---- hand-over to "WLAN BE" ------------------------------------------------------------ */

namespace {

void *g_msg_hist[KBF_MSG_HIST];
uint32_t g_msg_hist_idx; /* 5 bits */
uint32_t g_be_word;

uint32_t soc_macs(void)
{
    const uint32_t n = wal_soc_pdev_count();
    return n != 0 ? n : 1u;
}

}  // namespace

void wlan_buf_be_word_set(uint32_t word)
{
    g_be_word = word;
    if (g_buf_ctx != nullptr)
        g_buf_ctx->be_word = word;
}

uint32_t wlan_buf_mgmt_msg_post(uint32_t mac_idx, const kbf_list *list)
{
    if (mac_idx != 0 || list == nullptr)
        return 0;
    cmnos_thread_blk *be = cmnos_thread_get_by_id(WLAN_THREAD_ID_BE);
    auto *m = be != nullptr ? (uint32_t *)cmnos_thread_msg_reserve(be, KBF_BE_MSG_ID, KBF_BE_MSG_BYTES) : nullptr;
    if (m == nullptr)
        return 0;
    g_msg_hist[g_msg_hist_idx] = m;
    g_msg_hist_idx = (g_msg_hist_idx + 1) % KBF_MSG_HIST;
    memset(m, 0, KBF_BE_MSG_BYTES);
    m[0] = g_be_word;
    m[1] = (uint32_t)(uintptr_t)list->head;
    m[2] = (uint32_t)(uintptr_t)list->tail;
    m[3] = list->count;
    cmnos_thread_msg_post(be);
    return 1;
}

uint32_t wlan_buf_mac_buffer_list_dispatcher(kbf_list *list)
{
    if (list == nullptr || list->head == nullptr)
        return 0;
    uint32_t n = 0;
    /* The walk stops at the tail, or after as many buffers as any list can
     * hold should the links not reach it. */
    kbf *b = list->head;
    while (b != nullptr && n < KBF_LIST_MAX) {
        kbf *next = b == list->tail ? nullptr : b->free_next;
        b->free_next = nullptr;
        n++;
        b = next;
    }
    list->count = n;
    const uint32_t v = list->head->pool_tag & 0x7Fu;
    const uint32_t mac = v == 5 ? 0u : (v - 1u) & 0xFFu;
    if (mac >= soc_macs()) {
        WLAN_LOG(KBF_LOG_MODULE, KBF_LOG_INFO, "wlan_buf_mac_buffer_dispatcher oops");
        return 0;
    }
    return wlan_buf_mgmt_msg_post(mac, list);
}

uint32_t wlan_buf_mac_buffer_dispatcher(kbf *buf)
{
    if (buf == nullptr)
        return 0;
    kbf_list l = {buf, buf, 1};
    buf->free_next = nullptr;
    const uint32_t mac = ((buf->pool_tag & 0x7Fu) - 1u) & 0xFFu;
    if (mac >= soc_macs()) {
        WLAN_LOG(KBF_LOG_MODULE, KBF_LOG_INFO, "wlan_buf_mac_buffer_dispatcher oops");
        return 0;
    }
    return wlan_buf_mgmt_msg_post(mac, &l);
}

void wlan_buf_ctx_reset(kbf_list *list)
{
    if (list == nullptr)
        return;
    wlan_buf_mac_buffer_list_dispatcher(list);
    memset(list, 0, sizeof(*list));
}

void *const *wlan_buf_msg_hist(uint32_t *next_idx)
{
    if (next_idx != nullptr)
        *next_idx = g_msg_hist_idx;
    return g_msg_hist;
}

kbf *wlan_mgmt_buf_headroom_frame(uint32_t len, uint8_t **frame)
{
    kbf *b = wlan_mgmt_buf_alloc(0, 1);
    if (b == nullptr)
        return nullptr;
    if (!kbf_headroom_take(b, len) || kbf_len(b) != len) {
        wlan_mgmt_buf_free(b);
        return nullptr;
    }
    *frame = kbf_frame(b);
    memset(*frame, 0, len);
    return b;
}
