/*
 * The least WAL handlers of the WLAN thread bodies (see wal_thread_hdlrs.h).
 */
#include "pcie_radio/wal/wal_thread_hdlrs.h"

#include <cstring>

wal_thread_hdlr_log wal_thread_hdlrs;
wal_tx_de_rec wal_tx_de;

void wal_pdev_register_event_handler(void *pdev, wal_pdev_evt_fn fn, uint32_t mask)
{
    wal_thread_hdlrs.evt_regs++;
    wal_thread_hdlrs.evt_fn = fn;
    wal_thread_hdlrs.evt_mask = mask;
    wal_thread_hdlrs.evt_pdev = pdev;
}

void wal_rt_pdev_timer_hdlr(cmnos_timer *, void *pdev)
{
    if (pdev != nullptr)
        static_cast<wal_rt_pdev *>(pdev)->timer_runs++;
}

uint32_t tx_send_completion_dsr_hdlr(void *)
{
    wal_thread_hdlrs.dsr_calls++;
    if (wal_thread_hdlrs.dsr_work_left == 0)
        return 0;
    wal_thread_hdlrs.dsr_work_left--;
    return 1;
}

void tx_send_completion_isr_hdlr_wrapper(void *ctx, uint32_t)
{
    wal_thread_hdlrs.isr_calls++;
    wal_thread_hdlrs.isr_ctx = ctx;
}

void wal_tx_de_wdog_timer_hdlr(cmnos_timer *, void *)
{
    wal_tx_de.wdog_runs++;
    wal_tx_de.wdog_count++;
}

void wal_tx_sched_dev_ready(void *) { wal_thread_hdlrs.sched_ready++; }

void wal_tx_send_pdev_event_hdlr(void *, uint32_t event, const uint32_t *)
{
    wal_thread_hdlrs.tx_send_pdev_events++;
    wal_thread_hdlrs.tx_send_last_event = event;
}
void whalXmitSetTxPowerLimits(uint32_t) { wal_thread_hdlrs.tx_power_updates++; }

void wal_thread_hdlrs_reset(void)
{
    memset(&wal_thread_hdlrs, 0, sizeof wal_thread_hdlrs);
    memset(&wal_tx_de, 0, sizeof wal_tx_de);
    wal_tx_de.wdog_timer.next = CMNOS_TIMER_UNARMED;
}
