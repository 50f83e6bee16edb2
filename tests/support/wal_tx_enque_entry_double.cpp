// The WAL tests' entries into the TID enqueue and the discard (see
// tests/support/wal_tx_enque_entry_double.h).
#include "tests/support/wal_tx_enque_entry_double.h"

#include <gtest/gtest.h>

#include "kora/kora.h"

namespace {

constexpr uint32_t k_kept = 64;
tx_q_enque_asked g_asked[k_kept];
uint32_t g_total;
kora_mutex_t g_asked_lock; /* zero: a free plain mutex */

void keep(uint32_t op, const fr_prm *fr, uint32_t tid_num, wal_peer *peer, void *tq, void *ctx)
{
    // The record copies the frame by value, so a null one is not counted; the callers still pass
    // it on.
    if (fr == nullptr)
        return;
    kora_mutex_lock(&g_asked_lock);
    // The slot wraps, so with 64 requests already counted the next lands in slot 0, over the
    // oldest.
    g_asked[g_total % k_kept] = tx_q_enque_asked{op, *fr, tid_num, peer, tq, ctx};
    g_total++;
    kora_mutex_unlock(&g_asked_lock);
}

/* Each test starts with nothing asked. */
class asked_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { tx_q_enque_asked_clear(); }
};

// Its initializer registers the listener during static initialization; the listener list then owns
// it.
const bool g_asked_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new asked_reset);
    return true;
}();

}  // namespace

uint32_t tx_q_enque(wal_peer *peer, wal_tid *tq, fr_prm *fr, void *ctx, uint32_t tid_num)
{
    keep(0, fr, tid_num, peer, tq, ctx);
    return tx_q_enque_frame(peer, tq, fr, ctx, tid_num);
}

uint32_t tx_q_discard(wal_vdev *vdev, fr_prm *fr, uint32_t flags)
{
    // The TID is read before keep can turn a null frame away, hence the check here.
    keep(1, fr, fr != nullptr ? FR_PRM_TID(fr->pdev_tid) : 0u, nullptr, nullptr, nullptr);
    return tx_q_discard_frame(vdev, fr, flags);
}

uint32_t tx_q_enque_asked_count(void) { return g_total < k_kept ? g_total : k_kept; }

uint32_t tx_q_enque_asked_total(void) { return g_total; }

const tx_q_enque_asked *tx_q_enque_asked_at(uint32_t i)
{
    const uint32_t n = tx_q_enque_asked_count();
    // With 70 requests counted, n is 64 and request 0 is slot 6, the oldest kept; request 63 is
    // slot 5.
    return i < n ? &g_asked[(g_total - n + i) % k_kept] : nullptr;
}

void tx_q_enque_asked_clear(void)
{
    kora_mutex_lock(&g_asked_lock);
    // Old records stay in their slots, but a zero total puts them out of reach.
    g_total = 0;
    kora_mutex_unlock(&g_asked_lock);
}
