// The WAL tests' send-N of the scheduler (see
// tests/support/sched_algo_send_n_double.h).
#include "tests/support/sched_algo_send_n_double.h"

#include <gtest/gtest.h>

#include "sched/sched_algo.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_trigger.h"
#include "wal/wal_peer.h"

namespace {

// What the last call asked for and how many calls the running test has made. Readers get a pointer
// to this live record, so its contents change with the next call.
sched_algo_send_n_rec g_send_n;
// Zero means no refusal, so passing 0 to sched_algo_send_n_refuse lifts an earlier one.
uint32_t g_refusal;

/* Each test starts with nothing asked and no refusal, whatever the test
 * before it ran. */
class send_n_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override
    {
        g_send_n = {};
        g_refusal = 0;
    }
};

const bool g_send_n_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new send_n_reset);
    return true;
}();

}  // namespace

// The request is recorded before any check, so refused calls are counted too. A scripted refusal
// returns before the TID is touched.
uint32_t sched_algo_tid_send_n(wal_tid *tid, uint32_t num_frames, uint32_t flags)
{
    g_send_n.count++;
    g_send_n.tid = tid;
    g_send_n.num_frames = num_frames;
    g_send_n.flags = flags;
    if (g_refusal != 0)
        return g_refusal;
    /* As the image's (sched/algo/sched_algo_send_n.cpp). */
    sched_txq_ctxt *q = tid != nullptr ? sched_algo_tid_txq(tid) : nullptr;
    // A null TID also ends here: its lookup is skipped, q stays null, and the test short-circuits
    // before tid is read.
    if (q == nullptr || (tid->sched_state & (WAL_TID_SS_REGISTERED | WAL_TID_SS_DELETE)))
        return 1;
    // The allowance is capped at 255, so a request for 300 frames stores 255.
    tid->sendn_frms_allowed = (uint16_t)(num_frames < 255u ? num_frames : 255u);
    __atomic_fetch_and(&tid->sched_state, ~WAL_TID_SS_PAUSED, __ATOMIC_SEQ_CST);
    sched_algo_tid_insert(q, tid);
    sched_algo_tid_empty_list_add(tid);
    q->list_sel = 0;
    sched_algo_run_scheduler(q, SCHED_SRC_UNPAUSE);
    return 0;
}

const sched_algo_send_n_rec *sched_algo_send_n_get(void) { return &g_send_n; }

void sched_algo_send_n_refuse(uint32_t answer) { g_refusal = answer; }
