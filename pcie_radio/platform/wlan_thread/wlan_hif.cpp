/*
 * WLAN_HIF's host-interface set-up (see wlan_hif.h).
 */
#include "pcie_radio/platform/wlan_thread/wlan_hif.h"

#include "pcie_radio/platform/ce/platform_ce.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/platform/htc/htc_pipe.h"
#include "pcie_radio/platform/htt/htt_tgt.h"
#include "pcie_radio/platform/platform_ctx.h"
#include "pcie_radio/platform/wmi/wmi_pcie.h"
#include "pcie_radio/wal/wal_htt_pdev.h"
#include "pcie_radio/wlan/wlan_dev.h"
#include "pcie_radio/wlan/wlan_main.h"

uint64_t wlan_hif_timer_period = 15000000u;
volatile uint8_t wlan_hif_timer_flag;
uint32_t wlan_hif_counters[3];
cmnos_timer wlan_hif_timer;
uint32_t wlan_hif_htc_enabled = 1;

namespace {

void setup_complete(void) { wlan_htc_setup_complete(g_wlan_dev); }

}  // namespace

void wlan_hif_msgs_register(void)
{
    wlan_thread_comm_func_register(WMI_PCIE_MSG_BUF_RETURN, reinterpret_cast<void *>(wmi_cmd_buf_return));
    wlan_thread_comm_func_register(WMI_PCIE_MSG_EVT_SEND, reinterpret_cast<void *>(wmi_evt_send_msg_hdlr));
    wlan_thread_comm_func_register(HTC_PIPE_MSG_CREDIT_REPORT, reinterpret_cast<void *>(htc_credit_report_msg_hdlr));
    wlan_thread_comm_func_register(HTC_PIPE_MSG_CTRL_SEND, reinterpret_cast<void *>(htc_ctrl_send_msg_hdlr));
    wlan_thread_comm_func_register(WMI_PCIE_MSG_EVT_RELEASE, reinterpret_cast<void *>(wmi_event_release));
    wlan_thread_comm_func_register(PLAT_CE_MSG_HIF_MEMCPY, reinterpret_cast<void *>(plat_hif_memcpy_msg_handler));
    wlan_thread_comm_func_register(CMNOS_DBGLOG_MSG_UPLOAD, reinterpret_cast<void *>(cmnos_dbglog_upload_msg_hdlr));
    wlan_thread_comm_func_register(CMNOS_DBGLOG_MSG_FLUSH, reinterpret_cast<void *>(cmnos_dbglog_flush_msg_hdlr));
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
    g_made_htc = nullptr;
    htt_tgt_init(htc);
    wal_htt_pdev_attach();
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
    wlan_hif_timer_flag = 0;
    cmnos_timer_setfn(&wlan_hif_timer, wlan_hif_timer_expiry, nullptr);
    cmnos_timer_arm(&wlan_hif_timer, wlan_hif_timer_period, 0);
    for (uint32_t &c : wlan_hif_counters)
        c = 0;
}
