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

/* The ticket of the last step answered (a futex word) and of the last one
 * asked; receives the steps took. */
volatile uint32_t g_answered;
uint32_t g_asked;
volatile uint32_t g_taken;

/* Asks thread t for one step and waits for its answer until deadline. */
bool step_on(cmnos_thread_blk *t, uint64_t deadline)
{
    uint32_t ticket = ++g_asked;
    if (ticket == 0)
        ticket = ++g_asked;
    __atomic_add_fetch(&plat_stop_stats.steps[t->thread_id % CMNOS_THREAD_IDS], 1u, __ATOMIC_SEQ_CST);
    while (!cmnos_thread_msg_send(t, PLAT_MSG_STOP_STEP, ticket, 0, 0)) {
        if (kora_timer_get_ticks() >= deadline)
            return false;
        kora_sleep_ticks(1);
    }
    for (;;) {
        const uint32_t seen = __atomic_load_n(&g_answered, __ATOMIC_SEQ_CST);
        if (seen == ticket)
            return true;
        const uint64_t now = kora_timer_get_ticks();
        if (now >= deadline)
            return false;
        (void)kora_futex_wait_timeout(&g_answered, seen, deadline - now);
    }
}

}  // namespace

void plat_stop_step_msg_hdlr(void *, uint64_t ticket, uint64_t, uint64_t)
{
    const uint32_t n = hif_ce_recv_poll_own();
    __atomic_add_fetch(&g_taken, n, __ATOMIC_SEQ_CST);
    __atomic_store_n(&g_answered, (uint32_t)ticket, __ATOMIC_SEQ_CST);
    (void)kora_futex_wake(&g_answered, 1 << 30);
}

bool plat_stop_cmds_run(uint64_t budget_ticks)
{
    if (cmnos_thread_get_current() != nullptr)
        return false;
    const uint64_t deadline = kora_timer_get_ticks() + budget_ticks;
    uint32_t rounds = 0;
    for (;;) {
        const uint32_t before = __atomic_load_n(&g_taken, __ATOMIC_SEQ_CST);
        bool any = false;
        for (uint32_t id = 0; id < CMNOS_THREAD_IDS; id++) {
            cmnos_thread_blk *t = cmnos_thread_get_by_id(id);
            if (t == nullptr)
                continue;
            any = true;
            if (!step_on(t, deadline)) {
                plat_stop_stats.timeouts++;
                PCIE_LOG(0, 5, "ZEPH Platform: Deinit: host commands still queued, rounds = %d", rounds);
                return false;
            }
        }
        if (!any)
            return true;
        rounds++;
        plat_stop_stats.rounds++;
        const uint32_t taken = __atomic_load_n(&g_taken, __ATOMIC_SEQ_CST) - before;
        plat_stop_stats.taken += taken;
        if (taken == 0)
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
