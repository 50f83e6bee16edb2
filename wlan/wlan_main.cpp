/*
 * The WLAN main init: brings up the host interface's services and the WLAN
 * threads from the thread table.
 *
 * mac_core_work_loop_init calls wlan_main_init once per WLAN start, on the
 * platform thread, after the soc arena is set up.  When the platform runs
 * the host interface over copy engines it starts the HIF, the event trace
 * ring, HTC instance 0 (the device's service-ready sender is its
 * set-up-complete callback), the WMI service and HTT, so that every HTC service
 * is registered before the host can connect one.  It then counts the
 * enabled rows, prepares the framework for that many threads (start
 * barrier, start token, creation lock, event histories), creates the
 * threads one at a time and waits at the start barrier.  Last, with every
 * pipe's owner thread running, HTC sets up its pipes and posts the control
 * receive buffers: from then on the host may connect.
 *
 * A row without an init function that is enabled, or a failed creation,
 * stops the image: the barrier would wait for ever.
 *
 * The buffer quota manager's init belongs here too; it joins when that
 * manager exists.
 */
#include "wlan/wlan_main.h"

#include "hostif/hif/hif.h"
#include "hostif/hif/genpipe.h"
#include "hostif/htc/htc.h"
#include "hostif/htt/htt_h2t.h"
#include "hostif/htt/htt_tgt.h"
#include "hostif/trace/wlan_dbg_trace.h"
#include "hostif/wmi/wmi.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "wlan/wlan_dev.h"

/* Every HTC receive buffer holds a message of up to this many bytes. */
#define WLAN_HTC_RX_BUF_SIZE 4096u

static void wlan_main_threads_start(void)
{
    uint32_t nthreads = wlan_thread_desc_enabled_count();
    cmnos_threads_init(nthreads);

    for (uint32_t i = 0; i < WLAN_THREAD_ROWS; i++) {
        const wlan_thread_desc *d = &wlan_thread_tbl[i];
        if (d->disabled != 0)
            continue;
        A_ASSERT(d->init != nullptr);
        cmnos_thread_create(d->name, d->thread_id, d->priority, d->stack_bytes, d->init, d->word6,
                            d->word7);
    }
    cmnos_threads_start_wait();
}

void wlan_main_init(void)
{
    const bool hif = plat_hif_mode == PLAT_HIF_MODE_CE;
    if (hif) {
        htc_hif_start();
        /* HTC finds every service's pipes through the host's map. */
        genpipe_apply_service_map();
    }
    wlan_ctx *dev = wlan_dev_ctx_create();
    wlan_dbg_trace_init();
    if (hif) {
        htc_init(0, wlan_dev_service_ready_send, WLAN_HTC_RX_BUF_SIZE, nullptr, nullptr);
        wmi_svc_init(dev);
        htt_tgt_init();
        /* The WAL's module installer takes these over when it exists. */
        htt_tgt_default_done_install();
        htt_tgt_h2t_cfg_handlers_init();
    }
    wlan_main_threads_start();
    if (hif)
        htc_rx_start(0);
}

void wlan_thread_comm_func_register(uint32_t msg_id, cmnos_msg_call_fn_t handler)
{
    A_ASSERT(msg_id < CMNOS_THREAD_MSG_MAX_ID);
    cmnos_thread_msg_handler_set(msg_id, handler, nullptr);
}
