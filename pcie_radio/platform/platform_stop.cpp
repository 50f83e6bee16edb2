/*
 * The WLAN stop's rounds over the WLAN threads and its last log hand-over
 * (see platform_stop.h).
 */
#include "pcie_radio/platform/platform_stop.h"

#include "kora/kora.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/platform/hif/hif_ce.h"

plat_stop_stats_t plat_stop_stats;

namespace {

/* A thread's answer to the last step asked of it: the round's ticket, its
 * run count at the step, the receives the step took and whether a signal
 * of its rows was raised and not yet served. */
struct step_answer {
    volatile uint32_t ticket;
    volatile uint32_t runs;
    volatile uint32_t taken;
    volatile uint32_t raised;
};
step_answer g_answer[CMNOS_THREAD_IDS];
/* Moves on with every answer: the futex word the stopper waits on. */
volatile uint32_t g_answers;
/* The ticket of the last round asked (never 0). */
uint32_t g_ticket;

uint32_t next_ticket(void)
{
    if (++g_ticket == 0)
        ++g_ticket;
    return g_ticket;
}

/* Posts the step of round ticket to t, trying again while its queue is
 * full, until deadline. */
bool step_ask(cmnos_thread_blk *t, uint32_t ticket, uint64_t deadline)
{
    __atomic_add_fetch(&plat_stop_stats.steps[t->thread_id % CMNOS_THREAD_IDS], 1u, __ATOMIC_SEQ_CST);
    while (!cmnos_thread_msg_send(t, PLAT_MSG_STOP_STEP, ticket, 0, 0)) {
        if (kora_timer_get_ticks() >= deadline)
            return false;
        kora_sleep_ticks(1);
    }
    return true;
}

/* Waits until every thread of asked has answered round ticket, or until
 * deadline. */
bool answers_wait(const bool asked[CMNOS_THREAD_IDS], uint32_t ticket, uint64_t deadline)
{
    for (;;) {
        const uint32_t seen = __atomic_load_n(&g_answers, __ATOMIC_SEQ_CST);
        bool all = true;
        for (uint32_t id = 0; id < CMNOS_THREAD_IDS && all; id++)
            all = !asked[id] || __atomic_load_n(&g_answer[id].ticket, __ATOMIC_ACQUIRE) == ticket;
        if (all)
            return true;
        const uint64_t now = kora_timer_get_ticks();
        if (now >= deadline)
            return false;
        (void)kora_futex_wait_timeout(&g_answers, seen, deadline - now);
    }
}

}  // namespace

void plat_stop_step_msg_hdlr(void *, uint64_t ticket, uint64_t, uint64_t)
{
    cmnos_thread_blk *me = cmnos_thread_get_current();
    const uint32_t n = hif_ce_recv_poll_own();
    if (me == nullptr || me->thread_id >= CMNOS_THREAD_IDS)
        return;
    step_answer &a = g_answer[me->thread_id];
    /* A signal raised before this step is not served in order with the
     * messages: it may still wait, in the loop's pending set or the signal
     * object.  Messages behind the step are the next round's. */
    const uint64_t raised =
        (me->pending | kora_signal64_get(&me->sig)) & me->wait_mask & ~(1ull << CMNOS_THREAD_SIG_MSG);
    a.runs = me->runs;
    a.taken = n;
    a.raised = raised != 0 ? 1u : 0u;
    __atomic_store_n(&a.ticket, (uint32_t)ticket, __ATOMIC_RELEASE);
    __atomic_add_fetch(&plat_stop_stats.answered[me->thread_id], 1u, __ATOMIC_SEQ_CST);
    __atomic_add_fetch(&g_answers, 1u, __ATOMIC_SEQ_CST);
    (void)kora_futex_wake(&g_answers, 1 << 30);
}

bool plat_stop_cmds_run(uint64_t budget_ticks)
{
    if (cmnos_thread_get_current() != nullptr)
        return false;
    const uint64_t deadline = kora_timer_get_ticks() + budget_ticks;
    /* Each thread's run count at its step of the round before. */
    uint32_t last_runs[CMNOS_THREAD_IDS] = {};
    bool have_last[CMNOS_THREAD_IDS] = {};
    for (uint32_t rounds = 0;; rounds++) {
        if (rounds == PLAT_STOP_ROUNDS_MAX) {
            plat_stop_stats.gave_up++;
            PCIE_LOG(0, 5, "ZEPH Platform: Deinit: work still passing between threads, rounds = %d", rounds);
            return false;
        }
        const uint32_t ticket = next_ticket();
        bool asked[CMNOS_THREAD_IDS] = {};
        bool any = false;
        bool posted = true;
        for (uint32_t id = 0; id < CMNOS_THREAD_IDS && posted; id++) {
            cmnos_thread_blk *t = cmnos_thread_get_by_id(id);
            if (t == nullptr)
                continue;
            any = asked[id] = true;
            posted = step_ask(t, ticket, deadline);
        }
        if (!any)
            return true;
        if (!posted || !answers_wait(asked, ticket, deadline)) {
            plat_stop_stats.timeouts++;
            PCIE_LOG(0, 5, "ZEPH Platform: Deinit: host commands still queued, rounds = %d", rounds);
            return false;
        }
        plat_stop_stats.rounds++;
        bool settled = true;
        for (uint32_t id = 0; id < CMNOS_THREAD_IDS; id++) {
            if (!asked[id])
                continue;
            const uint32_t runs = __atomic_load_n(&g_answer[id].runs, __ATOMIC_RELAXED);
            const uint32_t taken = __atomic_load_n(&g_answer[id].taken, __ATOMIC_RELAXED);
            const uint32_t raised = __atomic_load_n(&g_answer[id].raised, __ATOMIC_RELAXED);
            plat_stop_stats.taken += taken;
            /* Between two steps the thread ran the earlier step and
             * nothing else, and no signal waits. */
            if (taken != 0 || raised != 0 || !have_last[id] || runs - last_runs[id] != 1)
                settled = false;
            last_runs[id] = runs;
            have_last[id] = true;
        }
        if (settled)
            return true;
    }
}

bool plat_stop_log_last(uint64_t budget_ticks)
{
    if (!cmnos_thread_stand_in(0))
        return true;
    const bool ok = cmnos_dbglog_last_hand_over(budget_ticks, hif_ce_send_poll_own);
    cmnos_thread_stand_in_end();
    return ok;
}
