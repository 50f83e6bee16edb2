/*
 * WLAN_HIF's host-interface set-up (see wlan_hif.h).
 */
#include "pcie_radio/platform/wlan_thread/wlan_hif.h"

#include <cstring>

#include "pcie_radio/platform/ce/platform_ce.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/platform/htc/htc_pipe.h"
#include "pcie_radio/platform/htt/htt_tgt.h"
#include "pcie_radio/platform/platform_ctx.h"
#include "pcie_radio/platform/platform_stop.h"
#include "pcie_radio/platform/wmi/wmi_pcie.h"
#include "pcie_radio/wal/wal_htt_pdev.h"
#include "pcie_radio/wal/wal_thread_sigs.h"
#include "pcie_radio/wlan/wlan_dev.h"
#include "pcie_radio/wlan/wlan_main.h"

// Registers the handlers of the host-interface messages, brings up the HTC, WMI and HTT layers,
// and runs a timer that only sets a flag. The HTC instance can be made ahead by wlan_hif_htc_init;
// wlan_hif_host_if_start then takes it over, or makes one itself if none is waiting.
uint64_t wlan_hif_timer_period = 15000000u;
volatile uint8_t wlan_hif_timer_flag;
uint32_t wlan_hif_counters[3];
cmnos_timer wlan_hif_timer;
uint32_t wlan_hif_htc_enabled = 1;

namespace {

// The hook passes no argument, so the device is read when set-up completes and not when the hook
// is installed.
void setup_complete(void) { wlan_htc_setup_complete(g_wlan_dev); }

}  // namespace

void htt_tgt_rx_event_msg_hdlr(void *, void *payload, uint32_t bytes)
{
    // Short messages are dropped and extra bytes ignored; the copy means the payload need not be
    // aligned for the structure.
    if (payload == nullptr || bytes < sizeof(htt_rx_event))
        return;
    htt_rx_event ev;
    memcpy(&ev, payload, sizeof ev);
    htt_tgt_rx_event(&ev);
}

uint32_t wlan_hif_htt_ring_sig_hdlr(void *)
{
    (void)htt_tgt_primary_ring_check();
    uint32_t res = CMNOS_SIG_RES_CONTINUE;
    // Every user ring is checked even after one asks to run again, and a single such answer
    // decides the result.
    for (uint32_t n = 0; n < HTT_MSG_RING_USERS; n++)
        if (htt_tgt_user_ring_check(n) == CMNOS_SIG_RES_AGAIN)
            res = CMNOS_SIG_RES_AGAIN;
    return res;
}

void wlan_hif_msgs_register(void)
{
    // The cast to void * removes type checking, so a handler's signature must match what the
    // dispatcher calls for that id.
    auto reg = [](uint32_t id, void *h) { wlan_thread_comm_func_register(id, h); };
    // For these ids the handler is looked up through wal_thread_msg_hdlr instead of being named
    // here.
    auto least = [](uint32_t id) {
        wlan_thread_comm_func_register(id, reinterpret_cast<void *>(wal_thread_msg_hdlr(id)));
    };
    reg(WMI_PCIE_MSG_BUF_RETURN, reinterpret_cast<void *>(wmi_cmd_buf_return));
    reg(WMI_PCIE_MSG_EVT_SEND, reinterpret_cast<void *>(wmi_evt_send_msg_hdlr));
    least(WLAN_HIF_MSG_HTT_A);
    least(WLAN_HIF_MSG_HTT_B);
    reg(WLAN_HIF_MSG_HTT_RX_EVENT, reinterpret_cast<void *>(htt_tgt_rx_event_msg_hdlr));
    reg(CMNOS_DBGLOG_MSG_UPLOAD, reinterpret_cast<void *>(cmnos_dbglog_upload_msg_hdlr));
    reg(CMNOS_DBGLOG_MSG_FLUSH, reinterpret_cast<void *>(cmnos_dbglog_flush_msg_hdlr));
    least(WLAN_HIF_MSG_BEACON);
    reg(PLAT_CE_MSG_HIF_MEMCPY, reinterpret_cast<void *>(plat_hif_memcpy_msg_handler));
    least(WLAN_HIF_MSG_TQM_STATUS);
    reg(HTC_PIPE_MSG_CREDIT_REPORT, reinterpret_cast<void *>(htc_credit_report_msg_hdlr));
    reg(HTC_PIPE_MSG_CTRL_SEND, reinterpret_cast<void *>(htc_ctrl_send_msg_hdlr));
    /* Every WLAN thread's step of the WLAN stop's rounds. */
    reg(PLAT_MSG_STOP_STEP, reinterpret_cast<void *>(plat_stop_step_msg_hdlr));
    /* RT0's: a command received on another thread, an event's release. */
    reg(WMI_PCIE_MSG_CMD_RX, reinterpret_cast<void *>(wmi_cmd_rx_msg_hdlr));
    reg(WMI_PCIE_MSG_EVT_RELEASE, reinterpret_cast<void *>(wmi_event_release));
}

namespace {

/* The HTC instance WLAN start made for this start's WLAN_HIF. */
htc_pipe_inst *g_made_htc;

}  // namespace

void wlan_hif_htc_init(void)
{
    htc_pipe_reset();
    g_made_htc = htc_create(0, WLAN_HIF_CREDITS, WLAN_HIF_CREDIT_SIZE, 0);
    wmi_pcie_init(g_made_htc);
}

void wlan_hif_host_if_start(void)
{
    if (g_made_htc == nullptr)
        wlan_hif_htc_init();
    htc_pipe_inst *htc = g_made_htc;
    // Cleared on use, so a later start without a fresh wlan_hif_htc_init makes a new instance
    // instead of reusing this one.
    g_made_htc = nullptr;
    htt_tgt_init(htc);
    wal_htt_pdev_attach();
    // Installed before the pipe is reported ready, so a completion that follows finds the hook.
    // Mode 5 gets the same set-up without the ready call.
    htc_pipe_setup_complete_hook = setup_complete;
    if (platform_get_fw_mode() != 5)
        _HTC_PipeReady(htc);
}

void wlan_hif_timer_expiry(cmnos_timer *, void *)
{
    if (wlan_hif_timer_flag == 0)
        wlan_hif_timer_flag = 1;
}

void wlan_hif_timer_start(void)
{
    // Cleared before arming, so an early expiry is not wiped out.
    wlan_hif_timer_flag = 0;
    cmnos_timer_setfn(&wlan_hif_timer, wlan_hif_timer_expiry, nullptr);
    cmnos_timer_arm(&wlan_hif_timer, wlan_hif_timer_period, 0);
    for (uint32_t &c : wlan_hif_counters)
        c = 0;
}
