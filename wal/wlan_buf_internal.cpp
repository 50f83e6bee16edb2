/*
 * Management buffer pools (see wlan_buf_internal.h).
 *
 * The pools are laid out on first use: each buffer's header, its data area
 * and its control block, the payload KBF_HEADROOM bytes in.  A free list per
 * pool, guarded by the pool's mutex, hands buffers out and takes them back;
 * a buffer freed twice, or a pointer that is not one of the pool's, is
 * refused with an error trace rather than linked again.
 *
 * Callers: any WLAN thread (the WLAN layer's frame builders, the WAL's
 * completion of a sent frame).
 */
#include "wal/wlan_buf_internal.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"

#define KBF_LOG_MODULE 6u
#define KBF_LOG_INFO 3u

namespace {

struct kbf_pool {
    kora_mutex_t lock;
    kbf *free_head;
    uint32_t free_count;
    kbf *hdrs;
    uint8_t *mem;
    uint32_t count;
    uint32_t bytes;
    uint8_t type;
};

kbf g_mgmt_hdr[KBF_MGMT_COUNT];
kbf g_smgmt_hdr[KBF_SMGMT_COUNT];
alignas(8) uint8_t g_mgmt_mem[KBF_MGMT_COUNT][KBF_MGMT_BYTES];
alignas(8) uint8_t g_smgmt_mem[KBF_SMGMT_COUNT][KBF_SMGMT_BYTES];

kbf_pool g_pools[2] = {
    {{}, nullptr, 0, g_mgmt_hdr, &g_mgmt_mem[0][0], KBF_MGMT_COUNT, KBF_MGMT_BYTES, KBF_TYPE_MGMT},
    {{}, nullptr, 0, g_smgmt_hdr, &g_smgmt_mem[0][0], KBF_SMGMT_COUNT, KBF_SMGMT_BYTES, KBF_TYPE_SMGMT},
};
uint32_t g_pools_ready;
/* Buffers of the MGMT pool kept for beacons, per MAC. */
uint8_t g_bcn_reserve[KBF_MACS];
wlan_buf_ctx *g_buf_ctx;

void pool_fill(kbf_pool *p)
{
    kora_mutex_init(&p->lock);
    p->free_head = nullptr;
    for (uint32_t i = p->count; i-- > 0;) {
        kbf *b = &p->hdrs[i];
        memset(b, 0, sizeof(*b));
        b->data = p->mem + (size_t)i * p->bytes;
        b->payload = b->data + KBF_HEADROOM;
        b->payload_len = (uint16_t)(p->bytes - KBF_HEADROOM);
        b->owner_thread = 0xFF;
        kbf_cb *cb = (kbf_cb *)b->data;
        memset(cb, 0, sizeof(*cb));
        cb->type = p->type;
        b->free_next = p->free_head;
        p->free_head = b;
    }
    p->free_count = p->count;
}

void pools_ready(void)
{
    /* The first caller lays the pools out; later ones see it done. */
    uint32_t expected = 0;
    if (__atomic_load_n(&g_pools_ready, __ATOMIC_ACQUIRE) == 2)
        return;
    if (__atomic_compare_exchange_n(&g_pools_ready, &expected, 1u, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        pool_fill(&g_pools[0]);
        pool_fill(&g_pools[1]);
        __atomic_store_n(&g_pools_ready, 2u, __ATOMIC_RELEASE);
        return;
    }
    while (__atomic_load_n(&g_pools_ready, __ATOMIC_ACQUIRE) != 2)
        kora_sleep_ticks(1);
}

kbf_pool *pool_of(const kbf *b)
{
    for (kbf_pool &p : g_pools)
        if (b >= p.hdrs && b < p.hdrs + p.count)
            return &p;
    return nullptr;
}

void put_payload_ptr(kbf_cb *cb, const uint8_t *p)
{
    const uint32_t v = (uint32_t)(uintptr_t)p;
    for (uint32_t i = 0; i < 4; i++)
        cb->payload[i] = (uint8_t)(v >> (8 * i));
}

}  // namespace

kbf *wlan_mgmt_buf_alloc(uint32_t flags, uint32_t small)
{
    pools_ready();
    kbf_pool *p = &g_pools[small != 0 ? 1 : 0];
    const bool bcn = small == 0 && (flags & KBF_CB_BCN_RSV) != 0;
    kora_mutex_lock(&p->lock);
    /* The reserve is read and changed under the pool's mutex, so a free
     * on another thread cannot slip between the test and the take. */
    uint8_t &rsv = g_bcn_reserve[0];
    if (bcn)
        WLAN_LOG(KBF_LOG_MODULE, KBF_LOG_INFO, "MGMT_BUF_GET_BCN_REQ  mac_id:%d, rsvd:%d", 0u, (uint32_t)rsv);
    kbf *b = nullptr;
    if (small != 0 || (bcn ? rsv > 0 : p->free_count > rsv))
        b = p->free_head;
    if (b != nullptr) {
        p->free_head = b->free_next;
        p->free_count--;
        if (bcn)
            rsv--;
        b->free_next = nullptr;
        b->state = KBF_ST_ALLOCATED;
        b->mac_idx = 0;
        b->flags = 0;
        b->chain_next = nullptr;
        const uint32_t tid = cmnos_thread_get_current_id();
        b->owner_thread = (uint8_t)(tid < 0xFFu ? tid : 0xFEu);
    }
    kora_mutex_unlock(&p->lock);
    if (b == nullptr)
        return nullptr;
    kbf_cb *cb = (kbf_cb *)b->data;
    cb->cb_flags = flags;
    cb->word = 0;
    cb->len[0] = cb->len[1] = 0;
    put_payload_ptr(cb, b->payload);
    return b;
}

void wlan_mgmt_buf_free(kbf *buf)
{
    if (buf == nullptr)
        return;
    kbf_pool *p = pool_of(buf);
    if (p == nullptr || (size_t)((const uint8_t *)buf - (const uint8_t *)p->hdrs) % sizeof(kbf) != 0) {
        cmnos_error_trace_record();
        return;
    }
    kora_mutex_lock(&p->lock);
    /* A buffer not out (freed twice, never allocated) is not linked again:
     * the list would loop and the count overflow. */
    if ((buf->state & KBF_ST_ALLOCATED) == 0) {
        kora_mutex_unlock(&p->lock);
        cmnos_error_trace_record();
        return;
    }
    kbf_cb *cb = (kbf_cb *)buf->data;
    if (p == &g_pools[0] && (cb->cb_flags & KBF_CB_BCN_RSV) && buf->mac_idx < KBF_MACS) {
        g_bcn_reserve[buf->mac_idx]++;
        WLAN_LOG(KBF_LOG_MODULE,
                 KBF_LOG_INFO,
                 "free beacon kbf:0x%x, thread:%d, cb flags:0x%x,rsvd:%d",
                 (uint32_t)(uintptr_t)buf,
                 cmnos_thread_get_current_id(),
                 cb->cb_flags,
                 (uint32_t)g_bcn_reserve[buf->mac_idx]);
    }
    cb->cb_flags = 0;
    buf->state = 0;
    buf->free_next = p->free_head;
    p->free_head = buf;
    p->free_count++;
    kora_mutex_unlock(&p->lock);
}

uint8_t *kbf_frame(const kbf *buf) { return buf != nullptr ? buf->payload : nullptr; }

kbf_cb *kbf_cb_get(const kbf *buf) { return buf != nullptr ? (kbf_cb *)buf->data : nullptr; }

uint32_t kbf_len(const kbf *buf)
{
    const kbf_cb *cb = kbf_cb_get(buf);
    return cb != nullptr ? (uint32_t)cb->len[0] | (uint32_t)cb->len[1] << 8 : 0;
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

uint32_t wlan_mgmt_buf_free_count(uint32_t small)
{
    pools_ready();
    kbf_pool *p = &g_pools[small != 0 ? 1 : 0];
    kora_mutex_lock(&p->lock);
    const uint32_t n = p->free_count;
    kora_mutex_unlock(&p->lock);
    return n;
}

void wlan_buf_init(uint32_t num_macs)
{
    pools_ready();
    if (g_buf_ctx != nullptr)
        return;
    auto *c = (wlan_buf_ctx *)wal_alloc_mem(sizeof(wlan_buf_ctx));
    c->num_macs = num_macs;
    g_buf_ctx = c;
}

wlan_buf_ctx *wlan_buf_ctx_get(void) { return g_buf_ctx; }

void wlan_mgmt_buf_bcn_reserve_set(uint32_t mac_id, uint32_t n)
{
    if (mac_id >= KBF_MACS)
        return;
    pools_ready();
    kora_mutex_lock(&g_pools[0].lock);
    g_bcn_reserve[mac_id] = (uint8_t)(n > KBF_MGMT_COUNT ? KBF_MGMT_COUNT : n);
    kora_mutex_unlock(&g_pools[0].lock);
}

uint32_t wlan_mgmt_buf_bcn_reserve_get(uint32_t mac_id)
{
    if (mac_id >= KBF_MACS)
        return 0;
    pools_ready();
    kora_mutex_lock(&g_pools[0].lock);
    const uint32_t n = g_bcn_reserve[mac_id];
    kora_mutex_unlock(&g_pools[0].lock);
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

void wlan_buf_be_word_set(uint32_t word) { g_be_word = word; }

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

void *const *wlan_buf_msg_hist(uint32_t *next_idx)
{
    if (next_idx != nullptr)
        *next_idx = g_msg_hist_idx;
    return g_msg_hist;
}
