/*
 * The transmit attach: a pdev's transmit context with its hardware queues
 * and buffer pools, and the soc's transmit queue block.
 *
 * The soc attach ("WLAN BE", during the host's WMI init) creates the soc's
 * block first; a queue count the host's resource configuration makes too
 * large refuses the attach, and so the WMI init.  The pdev attach on the
 * same thread then calls tx_send_attach once per pdev, before any frame
 * is sent: it lays the hardware queue table out (0xFF: no queue), gives
 * each of the 17 positions a MAC queue with the position's default EDCA
 * parameters (wal_hwsch_txq_setup), and creates the descriptor and
 * companion pools of every buffer id, the completion half of the
 * context (wal_tx_compl.h) with its rings, and the schedule-command rings
 * the scheduler writes (inter-thread rings 1-17, one per queue position;
 * each attach makes them anew).  Nothing here blocks; the pools are
 * created once and live as long as the image.
 */
#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "platform/platform_mlo.h"
#include "platform/util/ring_if.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_testing.h"
#include "whal/whal_xmit_control.h"

#define WAL_TXC_LOG_MODULE 2u
#define WAL_TXC_LOG_ERR 1u

namespace {

/* Queue kind of each position: the access categories their own kinds,
 * the uplink-response queues (8-11) the kind that searches upward from
 * the voice queue, every other position the kind that searches from 8.
 * The order sets up 0-3 first so that each category keeps its base
 * queue, then 8-11, then the rest. */
struct txq_row {
    uint8_t pos;
    uint8_t kind;
};
constexpr txq_row k_txq_rows[WAL_TX_HWQ_POSITIONS] = {
    {0, 3},
    {1, 6},
    {2, 4},
    {3, 1},
    {8, 1},
    {9, 1},
    {10, 1},
    {11, 1},
    {4, 9},
    {5, 9},
    {6, 9},
    {7, 9},
    {12, 9},
    {13, 9},
    {14, 9},
    {15, 9},
    {16, 9},
};

/* Pool flags of the descriptor pools: soc arena, cleared on free; in
 * multi-link mode 3 the shared ones come from arena 15 aligned to the
 * element size. */
constexpr uint32_t POOL_FLAGS_LOCAL = 0x11u;
constexpr uint32_t POOL_FLAGS_SHARED = 0x43u;
constexpr uint32_t MLO_MODE_SHARED = 3;
constexpr uint32_t DESC_COUNT_MAX = 4096;

/* The descriptor pools: buffer id, elements, shared in multi-link mode. */
struct desc_row {
    uint8_t id;
    uint8_t shared;
    uint16_t count; /* 0: the configured count */
};
constexpr desc_row k_desc_rows[] = {
    {0, 0, 64},
    {1, 0, 24},
    {2, 0, 16},
    {4, 1, 0},
    {5, 1, 4096},
    {3, 0, 32},
    {12, 1, 96},
    {8, 0, 32},
};
/* The companion pools: the ids sharing one, elements. */
struct comp_row {
    uint8_t id_a;
    uint8_t id_b; /* 0xFF: none */
    uint16_t count;
};
constexpr comp_row k_comp_rows[] = {
    {0, 1, 88},
    {3, 8, 64},
    {2, 0xFF, 16},
    {4, 0xFF, 0},
    {5, 0xFF, 4096},
    {12, 0xFF, 96},
};

wal_tx_soc_queues *g_tx_soc_queues;

pool_mgr_pool *pool_or_null(uint32_t size, uint32_t count, uint32_t flags)
{
    return count != 0 ? pool_mgr_create(size, count, flags, 0, 0x100u) : nullptr;
}

}  // namespace

void wal_tx_pools_attach(wal_tx_pool_tbl *t, uint32_t desc_count)
{
    if (t == nullptr)
        return;
    const uint32_t cfg = desc_count > DESC_COUNT_MAX ? DESC_COUNT_MAX : desc_count;
    const bool ml_shared = platform_mlo_get_mode() == (int)MLO_MODE_SHARED;
    for (const desc_row &r : k_desc_rows) {
        const uint32_t n = r.count != 0 ? r.count : cfg;
        const uint32_t flags = r.shared && ml_shared ? POOL_FLAGS_SHARED : POOL_FLAGS_LOCAL;
        t->desc[r.id] = pool_or_null(WAL_TX_LFRAME_DESC_BYTES, n, flags);
        if (r.shared && ml_shared)
            t->align[r.id] = WAL_TX_LFRAME_DESC_BYTES;
    }
    for (const comp_row &r : k_comp_rows) {
        pool_mgr_pool *p = pool_or_null(WAL_TX_LFRAME_COMP_BYTES, r.count != 0 ? r.count : cfg, POOL_FLAGS_LOCAL);
        t->comp[r.id_a] = p;
        if (r.id_b != 0xFF)
            t->comp[r.id_b] = p;
    }
    const uint32_t counts[8] = {32, 64, 16, cfg, 4096, cfg + 4112, 32, 96};
    memcpy(t->counts, counts, sizeof(counts));
}

wal_tx_pdev_ctx *tx_send_attach(wal_pdev *pdev, uint32_t desc_count)
{
    auto *t = static_cast<wal_tx_pdev_ctx *>(wal_alloc_soc_mem(sizeof(wal_tx_pdev_ctx)));
    if (t == nullptr || pdev == nullptr) {
        WLAN_LOG(WAL_TXC_LOG_MODULE, WAL_TXC_LOG_ERR, "tx_send_attach failed 0x%x, line:%d", 0u, (uint32_t)__LINE__);
        return nullptr;
    }
    memset(t, 0, sizeof(*t));
    memset(t->hwq.hwq, WAL_TX_HWQ_NONE, sizeof(t->hwq.hwq));
    memset(t->hwq.pos_of, WAL_TX_HWQ_NONE, sizeof(t->hwq.pos_of));
    t->compl_seen = 1;
    /* The queue set-up reads the table through the pdev. */
    pdev->tx_ctx = t;
    if (pdev->whal != nullptr && whal_xmit_state_get(pdev->mac_id) != nullptr) {
        for (const txq_row &r : k_txq_rows)
            if (wal_hwsch_txq_setup(pdev, r.pos, r.kind) != WAL_TX_OK)
                t->hwq_setup_fail |= 1u << r.pos;
    }
    wal_tx_pools_attach(&t->pools, desc_count);
    (void)tx_send_compl_attach(pdev);
    wal_tx_inter_thread_rings_init();
    return t;
}

/* ---- inter-thread rings ---------------------------------------------------------------------- */

namespace {

ring_if *g_tx_rings[WAL_TX_IT_RINGS];

}  // namespace

void wal_tx_inter_thread_rings_init(void)
{
    for (uint32_t i = 0; i < WAL_TX_SCHED_CMD_RINGS; i++) {
        ring_if_params p = {};
        p.entry_size = WAL_TX_SCHED_CMD_ENTRY_BYTES;
        p.entries = WAL_TX_SCHED_CMD_ENTRIES;
        p.arena = CMNOS_ALLOCRAM_SOC_ARENA;
        g_tx_rings[WAL_TX_SCHED_CMD_RING_FIRST + i] = ring_if_init(&p);
    }
}

ring_if *wal_tx_inter_thread_ring(uint32_t id) { return id < WAL_TX_IT_RINGS ? g_tx_rings[id] : nullptr; }

uint32_t wal_tx_soc_queues_attach(wal_soc *soc, uint32_t num_peers, uint32_t res_word)
{
    (void)soc;
    g_tx_soc_queues = nullptr;
    const uint64_t n = (uint64_t)num_peers * WAL_TX_MSDUQ_PER_PEER;
    if (n >= WAL_TX_MSDUQ_MAX) {
        WLAN_LOG(WAL_TXC_LOG_MODULE,
                 WAL_TXC_LOG_ERR,
                 "wal_tx_soc_queues_attach: %d peers need too many MSDU queues",
                 num_peers);
        return WAL_TX_E_BADARG;
    }
    auto *q = static_cast<wal_tx_soc_queues *>(wal_alloc_soc_mem(sizeof(wal_tx_soc_queues)));
    const uint32_t count = (uint32_t)n;
    /* Soc arena, aligned to the element size. */
    q->msduq128 = pool_or_null(128, count, POOL_MGR_F_ALIGN_TO_SIZE);
    q->msduq4 = pool_or_null(4, count, 0);
    q->msduq20 = pool_or_null(20, count, 0);
    kora_mutex_init(&q->lock);
    q->elem_tbl = static_cast<uint32_t *>(wal_alloc_soc_mem(count * 4 + 4));
    q->tbl_a = static_cast<uint8_t *>(wal_alloc_soc_mem(WAL_TX_SOC_TBL_A_BYTES));
    q->tbl_b = static_cast<uint8_t *>(wal_alloc_soc_mem(WAL_TX_SOC_TBL_B_BYTES));
    memset(q->tbl_a, 0xFF, WAL_TX_SOC_TBL_A_BYTES);
    memset(q->tbl_b, 0xFF, WAL_TX_SOC_TBL_B_BYTES);
    q->count = count;
    q->res_word = res_word;
    g_tx_soc_queues = q;
    return WAL_TX_OK;
}

wal_tx_soc_queues *wal_tx_soc_queues_get(void) { return g_tx_soc_queues; }

void wal_tx_hwq_forget(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->tx_ctx == nullptr)
        return;
    wal_tx_hwq_table &h = static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx)->hwq;
    memset(h.hwq, WAL_TX_HWQ_NONE, sizeof(h.hwq));
    memset(h.pos_of, WAL_TX_HWQ_NONE, sizeof(h.pos_of));
    h.mask = 0;
    whal_xmit_state_reset(pdev->mac_id);
}

/* ---- TID queue and MSDU-queue descriptors ------------------------------------------------- */

#include "wal/wal_tx_control.h"

namespace {

void put_bits(uint32_t *w, uint32_t shift, uint32_t width, uint32_t v)
{
    const uint32_t mask = (width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u) << shift;
    *w = (*w & ~mask) | ((v << shift) & mask);
}

/* The 4-bit TID field: 0-15 themselves, 31 all ones. */
uint32_t tid_field(uint32_t tid_no, bool low_bits_above_15)
{
    if (tid_no == WAL_MLO_MGMT_TID)
        return 0xFu;
    if (tid_no <= 15)
        return tid_no;
    return low_bits_above_15 ? tid_no & 0xFu : 0u;
}

}  // namespace

uint32_t wal_tx_tid_queue_desc_write(uint32_t *w, const wal_tx_tidq_args *a)
{
    if (w == nullptr || a == nullptr || a->tid_no > WAL_MLO_MGMT_TID)
        return WAL_TX_E_BADARG;
    /* The TQM would fetch its queue from bus address 0. */
    if (a->buf_paddr == 0)
        return WAL_TX_E_NORES;
    put_bits(&w[3], 16, 12, a->limit_flag ? a->queue_limit - 1u : 0xFFFu);
    w[7] = (uint32_t)a->buf_paddr;
    put_bits(&w[8], 0, 8, (uint32_t)(a->buf_paddr >> 32));
    put_bits(&w[8], 8, 8, a->base_offset && !a->own_buf ? 2u : 1u);
    put_bits(&w[3], 13, 3, 0);
    put_bits(&w[8], 16, 9, a->queue_id);
    put_bits(&w[8], 25, 3, 0);
    put_bits(&w[8], 28, 2, 3);
    put_bits(&w[8], 30, 1, 0);
    if (a->desc_opt)
        w[3] |= 1u << 15;
    put_bits(&w[6], 16, 16, a->peer_id);
    put_bits(&w[6], 3, 4, tid_field(a->tid_no, false));
    if (a->ml) {
        put_bits(&w[16], 20, 6, 0x36);
        put_bits(&w[16], 17, 3, 7);
        if (a->ml_level_ok) {
            static constexpr uint32_t shifts[3] = {20, 23, 17};
            const uint32_t n = a->ml_links_n < 3 ? a->ml_links_n : 3;
            for (uint32_t i = 0; i < n; i++)
                put_bits(&w[16], shifts[i], 3, a->ml_link_ids[i]);
        }
        w[1] |= 1u;
    }
    w[3] |= 1u << 12;
    return WAL_TX_OK;
}

uint32_t wal_tx_msduq_desc_build(uint32_t *d, const wal_tx_msduq_args *a)
{
    if (d == nullptr || a == nullptr)
        return 0;
    const uint32_t m = a->has_peer && a->large_count ? 10238u : 4093u;
    d[0] = 0x42;
    memset(d + 1, 0, (WAL_TX_MSDUQ_DESC_WORDS - 1) * 4);
    if (!a->has_peer) {
        d[4] = 0xFFFF;
    } else {
        if (a->ml) {
            d[1] |= 1u << 31;
            const uint32_t v = a->partner_mask & 0xFu;
            d[14] |= (v & 3u) << 2 | ((v >> 2) & 1u) << 14 | ((v >> 3) & 1u) << 15;
        }
        d[4] = a->peer_id;
    }
    put_bits(&d[1], 0, 20, a->qnum);
    d[15] = m | m << 16;
    put_bits(&d[14], 16, 16, m);
    d[14] &= ~(1u << 4 | 1u << 6 | 1u << 8);
    d[1] |= 7u << 20;
    put_bits(&d[1], 27, 4, tid_field(a->tid_no, true));
    if (a->extended) {
        d[2] |= 0x550000u;
        put_bits(&d[4], 16, 16, 0xAA);
        if (a->ext_queue_byte)
            d[1] |= 0x1Fu << 20;
        if (!(a->has_qcache && a->opt_bit3))
            d[14] |= 1u;
    }
    return a->qnum;
}

/* ---- response-time estimate --------------------------------------------------------------- */

uint32_t g_wal_tx_resp_bw_code = 0;
uint64_t g_wal_tx_resp_band_mask = 0x7F1FC751ull;

namespace {

/* Duration 8 of each row of the duration table, rows for bandwidth codes
 * 3, 2, 1, 0 in that order. */
struct resp_row {
    uint8_t code;
    uint8_t dur8;
};
constexpr resp_row k_resp_rows[4] = {{3, 40}, {2, 25}, {1, 18}, {0, 15}};

/* The block-ack time of a window size (the first row's durations 10-14). */
uint32_t ba_time(uint32_t win)
{
    if (win <= 64)
        return 15;
    if (win <= 128)
        return 25;
    if (win <= 256)
        return 44;
    if (win <= 512)
        return 88;
    if (win <= 1024)
        return 175;
    return 0;
}

}  // namespace

uint16_t wal_tx_resp_duration_get(const wal_tx_resp_seq *s, uint32_t phy_mode, uint32_t per_user)
{
    if (s == nullptr || s->resp_kind == 0)
        A_ASSERT(0);
    const uint32_t b = phy_mode < 64 && ((g_wal_tx_resp_band_mask >> phy_mode) & 1u) ? 16u : 10u;
    const uint32_t w = s->opt_word;
    const uint32_t n = s->n_users;
    if (per_user == 0) {
        if (w & (1u << 9)) {
            const bool all = (w & (1u << 31)) != 0;
            uint32_t d = b;
            for (const resp_row &r : k_resp_rows)
                if (r.code == g_wal_tx_resp_bw_code)
                    d += (r.dur8 + b) * (all ? n : (n > 0 ? n - 1 : 0));
            const uint32_t ne = s->n_entries < WAL_TX_RESP_MAX ? s->n_entries : WAL_TX_RESP_MAX;
            for (uint32_t i = 0; i < ne; i++)
                if (all || s->entries[i].resp)
                    d += b + 44 + ba_time(s->entries[i].win_size);
            return (uint16_t)d;
        }
        if (w & (1u << 10))
            return (uint16_t)(40 * n + 56 + (s->pos_mode == 3 ? 24 * n + 2 * b + 44 : b));
        return (uint16_t)b;
    }
    const uint32_t m = s->user_count_byte & 0xFu;
    uint32_t sum = 0, max = 0;
    for (uint32_t i = 0; i < m && i < WAL_TX_RESP_MAX; i++) {
        const wal_tx_resp_user &u = s->users[i];
        if (!u.valid || !(u.flags & 1u))
            continue;
        const uint32_t t = (u.resp_time_us != 0 ? u.resp_time_us : 500u) + b;
        sum += t;
        if (t > max)
            max = t;
    }
    return (uint16_t)((s->resp_kind == 1 ? sum : max) + b);
}
