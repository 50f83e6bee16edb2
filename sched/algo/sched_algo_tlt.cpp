/*
 * The scheduler's side of TID-to-link mapping (see sched_algo_tlt.h).
 *
 * The tuple lives in the TID's scheduler word, which the scheduler changes
 * by atomic read-modify-write only; the load records are per pdev (by MAC)
 * and per hardware link, written by the scheduler thread of the pdev and
 * read there by the link weights.
 */
#include "sched/sched_algo_tlt.h"

#include <cstring>

#include "wal/wal_ml_peer_tlt.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"

namespace {

constexpr uint32_t k_macs = 4;
constexpr uint32_t k_field = 7u;

sched_tlt_link_load g_load[k_macs][SCHED_TLT_HW_LINKS];
bool g_lb_reselect[k_macs];
uint32_t g_tuples;

void field_set(wal_tid *tid, uint32_t shift, uint32_t v)
{
    uint32_t w = __atomic_load_n(&tid->sched_word, __ATOMIC_SEQ_CST);
    while (!__atomic_compare_exchange_n(&tid->sched_word,
                                        &w,
                                        (w & ~(k_field << shift)) | (v & k_field) << shift,
                                        false,
                                        __ATOMIC_SEQ_CST,
                                        __ATOMIC_SEQ_CST)) {
    }
    wal_tid_changed(tid);
}

uint32_t field_get(const wal_tid *tid, uint32_t shift)
{
    return tid != nullptr ? (__atomic_load_n(&tid->sched_word, __ATOMIC_RELAXED) >> shift) & k_field
                          : SCHED_TLT_HW_NONE;
}

}  // namespace

bool sched_tlt_tuple_apply(void *ctx, wal_tid *tid, uint32_t first_valid, uint32_t first_hw, uint32_t second_valid,
                           uint32_t second_hw)
{
    (void)ctx;
    if (tid == nullptr)
        return false;
    const uint32_t old_first = sched_tlt_tuple_first(tid), old_second = sched_tlt_tuple_second(tid);
    field_set(tid, SCHED_TLT_SW_FIRST_SHIFT, first_valid ? first_hw : SCHED_TLT_HW_NONE);
    field_set(tid, SCHED_TLT_SW_SECOND_SHIFT, second_valid ? second_hw : SCHED_TLT_HW_NONE);
    if (!wal_ml_peer_tlt_post(WAL_ML_TLT_UPDATE_STATUS_MSG_ID, tid)) {
        field_set(tid, SCHED_TLT_SW_FIRST_SHIFT, old_first);
        field_set(tid, SCHED_TLT_SW_SECOND_SHIFT, old_second);
        return false;
    }
    __atomic_fetch_add(&g_tuples, 1u, __ATOMIC_RELAXED);
    return true;
}

uint32_t sched_tlt_tuple_first(const wal_tid *tid) { return field_get(tid, SCHED_TLT_SW_FIRST_SHIFT); }

uint32_t sched_tlt_tuple_second(const wal_tid *tid) { return field_get(tid, SCHED_TLT_SW_SECOND_SHIFT); }

uint32_t sched_tlt_tuple_count(void) { return __atomic_load_n(&g_tuples, __ATOMIC_RELAXED); }

uint32_t sched_tlt_tx_link_get(const wal_tid *tid) { return field_get(tid, SCHED_TLT_SW_TX_LINK_SHIFT); }

void sched_tlt_tx_link_set(wal_tid *tid, uint32_t hw_link_id)
{
    if (tid != nullptr && sched_tlt_tx_link_get(tid) != (hw_link_id & k_field))
        field_set(tid, SCHED_TLT_SW_TX_LINK_SHIFT, hw_link_id);
}

sched_tlt_link_load *sched_tlt_link_load_get(wal_pdev *pdev, uint32_t hw_link_id)
{
    if (pdev == nullptr || pdev->sched_ctx == nullptr || pdev->mac_id >= k_macs || hw_link_id >= SCHED_TLT_HW_LINKS)
        return nullptr;
    return &g_load[pdev->mac_id][hw_link_id];
}

bool sched_tlt_lb_reselect_get(const wal_pdev *pdev)
{
    return pdev != nullptr && pdev->mac_id < k_macs && g_lb_reselect[pdev->mac_id];
}

void sched_tlt_lb_reselect_set(wal_pdev *pdev, bool on)
{
    if (pdev != nullptr && pdev->mac_id < k_macs)
        g_lb_reselect[pdev->mac_id] = on;
}

void sched_tlt_reset(void)
{
    memset(g_load, 0, sizeof(g_load));
    memset(g_lb_reselect, 0, sizeof(g_lb_reselect));
    g_tuples = 0;
}
