/*
 * Debug statistics of self-generated frames and the per-user buffer
 * release.  See wal_tx_selfgen_dbg.h.
 */
#include "wal/wal_tx_selfgen_dbg.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/mem/pool_mgr_api.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"

#undef FW_SRC_NAME
#define FW_SRC_NAME "whal_dbg_selfgen"

namespace {

whal_dbg_selfgen_block g_blk[WAL_SOC_MAX_PDEVS];
whal_dbg_selfgen_cfg g_cfg;

/* Direction of kinds 0-23 (0 none). */
constexpr uint8_t k_dir[24] = {0, 0, 0, 0, 0, 0, 3, 1, 1, 2, 2, 3, 3, 3, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2};

/* Error class by flag bit, first match wins. */
struct class_bit {
    uint8_t bit, cls;
};
constexpr class_bit k_tx_classes[] = {{10, 2}, {11, 3}, {12, 4}, {16, 6}, {8, 1}, {5, 0}, {15, 5}, {1, 7}};
constexpr class_bit k_rx_classes[] = {{14, 4}, {13, 3}, {12, 2}, {9, 0}, {11, 1}};

template <size_t N>
int32_t class_of(uint32_t flags, const class_bit (&t)[N])
{
    for (const class_bit &c : t)
        if (flags & (1u << c.bit))
            return c.cls;
    return -1;
}

whal_selfgen_dir_cnt *dir_cnt(whal_selfgen_dir_cnt *bank, uint32_t dir)
{
    return dir >= 1 && dir <= WHAL_SELFGEN_DIRS ? &bank[dir - 1] : nullptr;
}

uint32_t retry_limit(const whal_selfgen_compl *rec) { return (rec->desc_word >> 12) & 0x3Fu; }

/* Status, error class and retry-limit counts of one completion. */
void count_full(whal_selfgen_dir_cnt *d, const whal_selfgen_compl *rec)
{
    if (d == nullptr || rec->status >= WHAL_SELFGEN_STATUSES)
        return;
    d->status[rec->status]++;
    if (rec->status != 0) {
        const int32_t cls = wal_tx_selfgen_err_class(rec->flags);
        if (cls >= 0)
            d->err_class[cls]++;
    }
    const uint32_t lim = retry_limit(rec);
    if (lim != 0 && rec->tries > lim)
        d->retry_excess++;
}

void debug_switches(whal_dbg_selfgen_block *b, const whal_selfgen_compl *rec, uint32_t dir)
{
    if (g_cfg.fail_threshold != 0 && rec->status != 0 && ++b->fail_count >= g_cfg.fail_threshold)
        b->fail_flag = 1;
    const whal_selfgen_dir_cnt *d = dir_cnt(b->in_place, dir);
    if (d == nullptr)
        return;
    const uint32_t i = dir - 1;
    /* A test command's stop point: the crash dump holds the counters. */
    if (rec->status == 1 && g_cfg.status1_limit[i] != 0)
        A_ASSERT(d->status[1] <= g_cfg.status1_limit[i]);
    if (rec->status == 2 && g_cfg.status2_limit[i] != 0)
        A_ASSERT(d->status[2] <= g_cfg.status2_limit[i]);
}

}  // namespace

whal_dbg_selfgen_cfg *whal_dbg_selfgen_cfg_get(void) { return &g_cfg; }

whal_dbg_selfgen_block *whal_dbg_selfgen_block_get(const wal_pdev *pdev)
{
    if (pdev == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < WAL_SOC_MAX_PDEVS; i++)
        if (wal_soc_get_pdev(i) == pdev)
            return &g_blk[i];
    return &g_blk[0];
}

void whal_dbg_selfgen_reset(void)
{
    memset(g_blk, 0, sizeof(g_blk));
    memset(&g_cfg, 0, sizeof(g_cfg));
}

int32_t wal_tx_selfgen_err_class(uint32_t flags) { return class_of(flags, k_tx_classes); }
int32_t wal_tx_selfgen_rx_err_class(uint32_t rx_flags) { return class_of(rx_flags, k_rx_classes); }

uint32_t whal_dbg_selfgen_dir(uint32_t kind) { return kind < 24 ? k_dir[kind] : 3u; }

void wal_tx_selfgen_err_stats(wal_pdev *pdev, const whal_selfgen_compl *rec, uint32_t dir)
{
    whal_dbg_selfgen_block *b = whal_dbg_selfgen_block_get(pdev);
    if (b != nullptr && rec != nullptr)
        count_full(dir_cnt(b->err, dir), rec);
}

void wal_tx_selfgen_err_stats_ext(wal_pdev *pdev, const whal_selfgen_compl *rec, uint32_t dir)
{
    whal_dbg_selfgen_block *b = whal_dbg_selfgen_block_get(pdev);
    if (b != nullptr && rec != nullptr && rec->status < WHAL_SELFGEN_STATUSES)
        count_full(dir_cnt(b->err_ext, dir), rec);
}

void wal_tx_selfgen_status_stats(wal_pdev *pdev, const whal_selfgen_compl *rec, uint32_t target_type, uint32_t dir)
{
    whal_dbg_selfgen_block *b = whal_dbg_selfgen_block_get(pdev);
    whal_selfgen_dir_cnt *d = b != nullptr ? dir_cnt(b->status, dir) : nullptr;
    if (d == nullptr || rec == nullptr || (target_type != 0 && target_type != 16) ||
        rec->status >= WHAL_SELFGEN_STATUSES)
        return;
    d->status[rec->status]++;
}

void wal_tx_selfgen_status_stats_ext(wal_pdev *pdev, const whal_selfgen_compl *rec, uint32_t flag, uint32_t dir)
{
    whal_dbg_selfgen_block *b = whal_dbg_selfgen_block_get(pdev);
    whal_selfgen_dir_cnt *d = b != nullptr ? dir_cnt(b->status_ext, dir) : nullptr;
    if (d == nullptr || rec == nullptr || flag != 0 || rec->status >= WHAL_SELFGEN_STATUSES)
        return;
    d->status[rec->status]++;
    if (rec->status != 0) {
        const int32_t cls = wal_tx_selfgen_err_class(rec->flags);
        if (cls >= 0)
            d->err_class[cls]++;
    }
}

void whal_dbg_selfgen_stats(wal_pdev *pdev, uint32_t target_type, uint32_t kind, const whal_selfgen_compl *rec)
{
    whal_dbg_selfgen_block *b = whal_dbg_selfgen_block_get(pdev);
    if (b == nullptr || rec == nullptr || kind >= WHAL_SELFGEN_KINDS)
        return;
    const uint32_t dir = whal_dbg_selfgen_dir(kind);
    switch (kind) {
    case 0:
    case 7:
    case 9: wal_tx_selfgen_status_stats(pdev, rec, target_type, dir); return;
    case 1:
    case 8:
    case 10: wal_tx_selfgen_status_stats_ext(pdev, rec, target_type, dir); return;
    case 14:
    case 15:
        if (target_type != 9 && target_type != 10)
            wal_tx_selfgen_err_stats(pdev, rec, dir);
        return;
    case 16:
    case 17: wal_tx_selfgen_err_stats_ext(pdev, rec, dir); return;
    case 18:
    case 19: {
        whal_selfgen_dir_cnt *d = dir_cnt(b->in_place, dir);
        if (d != nullptr && rec->status < WHAL_SELFGEN_STATUSES) {
            d->status[rec->status]++;
            const int32_t cls = rec->status != 0 ? wal_tx_selfgen_err_class(rec->flags) : -1;
            if (cls >= 0)
                d->err_class[cls]++;
        }
        debug_switches(b, rec, dir);
        return;
    }
    case 22:
    case 23: {
        whal_selfgen_dir_cnt *d = dir_cnt(b->in_place, dir);
        const uint32_t lim = retry_limit(rec);
        if (d != nullptr && lim != 0 && rec->tries > lim)
            d->retry_excess++;
        return;
    }
    default:
        if (kind >= 28 && kind <= 33) {
            uint32_t v = rec->desc_word >> 27;
            if (v > WHAL_SELFGEN_DESC_BINS - 1)
                v = WHAL_SELFGEN_DESC_BINS - 1;
            b->desc_bins[target_type <= 1 ? 0 : 1][kind - 28][v]++;
        }
        return;
    }
}

void whal_dbg_selfgen_stats_rx(wal_pdev *pdev, uint32_t kind, const whal_selfgen_compl *rec, uint32_t flag)
{
    (void)flag;
    whal_dbg_selfgen_block *b = whal_dbg_selfgen_block_get(pdev);
    if (b == nullptr || rec == nullptr || kind >= WHAL_SELFGEN_RX_KINDS || rec->status >= WHAL_SELFGEN_STATUSES)
        return;
    whal_selfgen_dir_cnt *d = dir_cnt(b->rx, whal_dbg_selfgen_dir(kind));
    if (d == nullptr)
        return;
    d->status[rec->status]++;
    const int32_t cls = rec->status != 0 ? wal_tx_selfgen_rx_err_class(rec->rx_flags) : -1;
    if (cls >= 0)
        d->err_class[cls]++;
}

void wal_tx_user_bufs_release(pool_mgr_set *set, wal_tx_user_bufs *slots, uint32_t n, uint32_t user,
                              whal_selfgen_compl *rec)
{
    if (set == nullptr || slots == nullptr || user >= n)
        return;
    wal_tx_user_bufs &s = slots[user];
    if (s.count == 0)
        return;
    const uint32_t count = s.count < WAL_TX_USER_BUFS_MAX ? s.count : WAL_TX_USER_BUFS_MAX;
    for (uint32_t i = 0; i < count; i++) {
        auto *e = static_cast<uint8_t *>(pool_mgr_elem_by_index(set, s.idx[i]));
        if (e == nullptr)
            continue;
        uint32_t size = 0;
        for (const pool_mgr_pool *p : set->pool)
            if (p != nullptr && e >= p->first && e <= p->last)
                size = p->elem_size;
        if (rec != nullptr && rec->dir < 2) {
            const auto *saved = static_cast<const uint8_t *>(rec->saved[rec->dir]);
            if (saved != nullptr && saved >= e && saved < e + size)
                rec->saved[rec->dir] = nullptr;
        }
        pool_mgr_free(set, e);
    }
    s.count = 0;
}
