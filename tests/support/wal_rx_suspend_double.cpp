// The WAL tests' receive suspend (see tests/support/wal_rx_suspend_double.h).
#include "tests/support/wal_rx_suspend_double.h"

#include "wal/wal_rx.h"

namespace {

wal_rx_suspend_script g_script = {1, 0, 0, 0, 0, 0, 0, 1};

}  // namespace

uint32_t wal_rx_suspend(wal_pdev *pdev, uint32_t module, uint32_t wait)
{
    g_script.suspend_calls++;
    g_script.last_suspend_module = module;
    g_script.last_suspend_wait = wait;
    if (g_script.live == 0)
        return g_script.suspend_result;
    return wal_rx_suspend_run(pdev, module, wait);
}

uint32_t wal_rx_resume(wal_pdev *pdev, uint32_t module, uint32_t arg)
{
    g_script.resume_calls++;
    g_script.last_resume_module = module;
    g_script.last_resume_arg = arg;
    if (g_script.live == 0)
        return 0;
    return wal_rx_resume_run(pdev, module, arg);
}

wal_rx_suspend_script *wal_rx_suspend_script_get(void) { return &g_script; }
