// The scheduler tests' entry of a scheduling round (see
// tests/support/sched_algo_run_double.h).
#include "tests/support/sched_algo_run_double.h"

#include <gtest/gtest.h>

#include "sched/sched_algo.h"
#include "sched/sched_algo_trigger.h"

namespace {

sched_algo_round_rec g_rounds[SCHED_ROUND_RECS];
uint32_t g_round_count;

/* Each test starts with no round kept, whatever the test before it ran. */
class rounds_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { g_round_count = 0; }
};

const bool g_rounds_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new rounds_reset);
    return true;
}();

}  // namespace

void sched_algo_run_scheduler(sched_txq_ctxt *txq, uint32_t source)
{
    sched_algo_round_rec &r = g_rounds[g_round_count % SCHED_ROUND_RECS];
    r.txq = txq;
    r.txq_id = txq != nullptr ? txq->txq_id : 0xFFu;
    r.source = source;
    g_round_count++;
    sched_algo_run_round(txq, source);
}

uint32_t sched_algo_round_count(void) { return g_round_count; }

const sched_algo_round_rec *sched_algo_round_at(uint32_t i)
{
    const uint32_t n = g_round_count < SCHED_ROUND_RECS ? g_round_count : SCHED_ROUND_RECS;
    return i < n ? &g_rounds[(g_round_count - n + i) % SCHED_ROUND_RECS] : nullptr;
}
