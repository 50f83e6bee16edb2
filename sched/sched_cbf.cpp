/*
 * The scheduler's CBF MIMO control, run by the scheduler thread's CBF
 * signal for the pdev of that signal.
 *
 * A pass is counted; no feedback is evaluated.
 */
#include "sched/sched_cbf.h"

static uint32_t cbf_mimo_ctrl_count;

void cbf_mimo_ctrl(wal_pdev *pdev)
{
    if (pdev != nullptr)
        cbf_mimo_ctrl_count++;
}

uint32_t cbf_mimo_ctrl_runs(void)
{
    return cbf_mimo_ctrl_count;
}
