/*
 * The scheduler's side of transmit completions (see sched_algo_compl.h).
 *
 * The transmit completion DSR on "WLAN TAC0" returns credits and writes
 * SCHED_TX_COMPL_STATUS records into the pdev's scheduler completion ring;
 * the completion handler drains that ring on the scheduler thread (or in
 * place, from message 29 of "WLAN TAC0").  A credit return gives the
 * command's descriptor credits back (sched_algo_dispatch.cpp) and is
 * counted here; a drained record is counted and kept among the last ones,
 * and a re-run is counted.  Credit returns come from "WLAN TAC0" only and the drain runs
 * on one thread at a time, so the records take no lock.
 */
#include "sched/sched_algo_compl.h"

#include <cstring>

#include "platform/util/ring_if.h"
#include "wal/wal_tx_compl.h"

namespace {

sched_algo_compl_rec g_rec;
sched_tx_compl_status g_kept[SCHED_ALGO_COMPL_KEEP];

}  // namespace

uint32_t sched_algo_completion_hdlr(wal_pdev *pdev)
{
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    g_rec.handler_runs++;
    if (c == nullptr || c->sched_compl_ring == nullptr)
        return 0;
    while (const auto *r = static_cast<const sched_tx_compl_status *>(ring_if_get_next(c->sched_compl_ring))) {
        g_kept[g_rec.records % SCHED_ALGO_COMPL_KEEP] = *r;
        g_rec.records++;
        ring_if_advance(c->sched_compl_ring, 1, 0);
    }
    return 0;
}

uint32_t sched_algo_pending_txq_rerun(wal_pdev *pdev, uint32_t zero)
{
    (void)pdev, (void)zero;
    g_rec.reruns++;
    return 0;
}

sched_algo_compl_rec *sched_algo_compl_rec_get(void) { return &g_rec; }

const sched_tx_compl_status *sched_algo_compl_kept(uint32_t i)
{
    const uint32_t kept = g_rec.records < SCHED_ALGO_COMPL_KEEP ? g_rec.records : SCHED_ALGO_COMPL_KEEP;
    if (i >= kept)
        return nullptr;
    return &g_kept[(g_rec.records - kept + i) % SCHED_ALGO_COMPL_KEEP];
}

void sched_algo_compl_rec_reset(void)
{
    g_rec = sched_algo_compl_rec{};
    memset(g_kept, 0, sizeof(g_kept));
}
