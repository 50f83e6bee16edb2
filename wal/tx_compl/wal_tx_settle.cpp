/*
 * Settling frames: the frames of a send-N's PPDU that the air took, from
 * the PPDU's completion until the completion-status reader lowers their
 * TID's counts (see wal_tx_compl.h).
 *
 * Who calls it: the reap of a sequence (tx_send_complete_ppdu) adds a
 * send-N PPDU's frames before the PPDU leaves the TID's hardware count,
 * which may end the send-N; the reader of the tx_status rings ("WLAN_TX_DE"
 * and the management ring's thread) releases them when it lowers their
 * counts; the access point's power save (the pdev's owner) reads a TID's
 * waiting frames when it answers a PS-Poll at a send-N's end.
 *
 * Locking: one lock guards the rows, and the reader lowers a record's
 * counts and its settling frames inside it, so that a count read with the
 * settling under the lock never sees a record half done.  Its holders run
 * a few counter steps and call nothing that blocks, so a waiter waits at
 * most that long.  A plain PPDU (no send-N) never comes here, nor does a
 * reader of its record; with no row in use the power save's read takes no
 * lock either.
 */
#include "wal/wal_tx_compl.h"

#include "kora/kora.h"

namespace {

struct settle_row {
    const wal_tid *tid; /* compared, never read */
    uint32_t n;
};
constexpr uint32_t kSettleRows = 16;
settle_row g_rows[kSettleRows];
kora_mutex_t g_settle_lock; /* zero-filled: free */
/* Rows in use: 0 lets a reader skip the lock. */
uint32_t g_rows_used;

settle_row *row_of(const wal_tid *tid)
{
    for (settle_row &r : g_rows)
        if (r.tid != nullptr && r.tid == tid)
            return &r;
    return nullptr;
}

void row_free(settle_row *r)
{
    *r = settle_row{};
    __atomic_sub_fetch(&g_rows_used, 1u, __ATOMIC_RELEASE);
}

}  // namespace

bool tx_settle_add(wal_tid *tid, uint32_t n)
{
    if (tid == nullptr || n == 0 || n > TX_STATUS_FW_SETTLING_N)
        return false;
    kora_mutex_lock(&g_settle_lock);
    settle_row *r = row_of(tid);
    for (uint32_t i = 0; r == nullptr && i < kSettleRows; i++) {
        if (g_rows[i].tid != nullptr)
            continue;
        r = &g_rows[i];
        *r = settle_row{tid, 0};
        __atomic_add_fetch(&g_rows_used, 1u, __ATOMIC_RELEASE);
    }
    if (r != nullptr)
        r->n += n;
    kora_mutex_unlock(&g_settle_lock);
    return r != nullptr;
}

void tx_settle_release(wal_tid *tid, uint32_t settled, void (*lower)(wal_tid *, uint32_t), uint32_t n)
{
    kora_mutex_lock(&g_settle_lock);
    if (lower != nullptr)
        lower(tid, n);
    settle_row *r = tid != nullptr && settled != 0 ? row_of(tid) : nullptr;
    if (r != nullptr) {
        r->n = r->n > settled ? r->n - settled : 0u;
        if (r->n == 0)
            row_free(r);
    }
    kora_mutex_unlock(&g_settle_lock);
}

uint32_t tx_settle_waiting(const wal_tid *tid, uint32_t (*frames)(const wal_tid *))
{
    if (tid == nullptr)
        return 0;
    if (__atomic_load_n(&g_rows_used, __ATOMIC_ACQUIRE) == 0)
        return frames(tid);
    kora_mutex_lock(&g_settle_lock);
    const uint32_t n = frames(tid);
    const settle_row *r = row_of(tid);
    const uint32_t settling = r != nullptr ? r->n : 0u;
    kora_mutex_unlock(&g_settle_lock);
    return n > settling ? n - settling : 0u;
}

uint32_t tx_settle_count(const wal_tid *tid)
{
    if (tid == nullptr || __atomic_load_n(&g_rows_used, __ATOMIC_ACQUIRE) == 0)
        return 0;
    kora_mutex_lock(&g_settle_lock);
    const settle_row *r = row_of(tid);
    const uint32_t n = r != nullptr ? r->n : 0u;
    kora_mutex_unlock(&g_settle_lock);
    return n;
}

void tx_settle_forget(const wal_tid *tid)
{
    if (tid == nullptr || __atomic_load_n(&g_rows_used, __ATOMIC_ACQUIRE) == 0)
        return;
    kora_mutex_lock(&g_settle_lock);
    if (settle_row *r = row_of(tid))
        row_free(r);
    kora_mutex_unlock(&g_settle_lock);
}
