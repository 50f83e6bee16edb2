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
 * companion pools of every buffer id.  Nothing here blocks; the pools are
 * created once and live as long as the image.
 */
#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "platform/platform_mlo.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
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
    {0, 3},  {1, 6},  {2, 4},  {3, 1},  {8, 1},  {9, 1},  {10, 1}, {11, 1}, {4, 9},
    {5, 9},  {6, 9},  {7, 9},  {12, 9}, {13, 9}, {14, 9}, {15, 9}, {16, 9},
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
    {0, 0, 64}, {1, 0, 24}, {2, 0, 16}, {4, 1, 0}, {5, 1, 4096}, {3, 0, 32}, {12, 1, 96}, {8, 0, 32},
};
/* The companion pools: the ids sharing one, elements. */
struct comp_row {
    uint8_t id_a;
    uint8_t id_b; /* 0xFF: none */
    uint16_t count;
};
constexpr comp_row k_comp_rows[] = {
    {0, 1, 88}, {3, 8, 64}, {2, 0xFF, 16}, {4, 0xFF, 0}, {5, 0xFF, 4096}, {12, 0xFF, 96},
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
    return t;
}

uint32_t wal_tx_soc_queues_attach(wal_soc *soc, uint32_t num_peers, uint32_t res_word)
{
    (void)soc;
    g_tx_soc_queues = nullptr;
    const uint64_t n = (uint64_t)num_peers * WAL_TX_MSDUQ_PER_PEER;
    if (n >= WAL_TX_MSDUQ_MAX) {
        WLAN_LOG(WAL_TXC_LOG_MODULE, WAL_TXC_LOG_ERR, "wal_tx_soc_queues_attach: %d peers need too many MSDU queues",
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

wal_tx_soc_queues *wal_tx_soc_queues_get(void)
{
    return g_tx_soc_queues;
}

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
