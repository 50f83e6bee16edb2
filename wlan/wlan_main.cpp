/*
 * The WLAN main init: brings the WLAN control layer from nothing to the
 * point where it waits for the host's WMI init command.
 *
 * mac_core_work_loop_init calls wlan_main_init once per WLAN start, on the
 * platform thread, after the soc arena is set up and before any WLAN thread
 * exists; so the tables, service bits and bindings below are written
 * without locks.  In order it:
 *  - prepares the WAL's start-up records (the hardware channel-change
 *    context);
 *  - when the platform runs the host interface over copy engines, starts
 *    the HIF and applies the host's pipe-to-service map, so that HTC finds
 *    every service's pipes;
 *  - creates the device context, the event trace ring and the link-monitor
 *    manager;
 *  - creates HTC instance 0 with the device's service-ready sender as its
 *    set-up-complete callback, allocates the extended service-ready buffer
 *    and runs the WMI service's init and set-up (its own tables 0x1d001 and
 *    0x1d008, the offload manager's hook, the device's WMI owner record),
 *    then HTT;
 *  - creates the local frames and the management buffers;
 *  - lets each module register its WMI tables, thread messages and service
 *    bits, in a fixed order (the order of the dispatch list, which is the
 *    search order of the dispatcher);
 *  - binds the platform's event sources to thread signal bits;
 *  - creates the threads of the enabled rows of the thread table one at a
 *    time and waits until each has finished its set-up, then sets up the
 *    WLAN threads' barrier for that many threads;
 *  - creates the transmit path's service-class table and publishes the
 *    id check; last, with every pipe's owner thread running, HTC sets up
 *    its pipes and posts the control receive buffers: from then on the
 *    host may connect.
 *
 * The host is told nothing here: the service-ready events go out when the
 * host completes the HTC set-up, with the bits set up to then.
 *
 * A row without an init function that is enabled, or a failed creation,
 * stops the image: the start barrier would wait for ever.  Memory comes
 * from the arenas, which stop the image themselves when they run out.
 */
#include "wlan/wlan_main.h"
#include "wlan/coex/wal_coex_main.h"
#include "wlan/coex/wlan_coex_main.h"
#include "wlan/wlan_thermal_mgr.h"

#include "ftm/tcmd_tx.h"
#include "ftm/wmi_ftm_attach.h"
#include "hostif/hif/genpipe.h"
#include "hostif/hif/hif.h"
#include "hostif/htc/htc.h"
#include "hostif/htt/htt_tgt.h"
#include "hostif/wmi/wmi.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/dbglog.h"
#include "platform/mem/plat_lm.h"
#include "sched/sched_atf_cmd.h"
#include "sched/sched_latency.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/beacon/bss_color_offload_int.h"
#include "wlan/beacon/csa_offload_main.h"
#include "wlan/beacon/wlan_beacon_tx_offload_wmi.h"
#include "wlan/offload/wlan_ba_neg_cmd.h"
#include "wlan/offload/wlan_dfs_phyerr_offload.h"
#include "wlan/offload/wlan_obss_scan_offload.h"
#include "wlan/offload/wlan_pmf.h"
#include "wlan/offload/wlan_regdb_offload.h"
#include "wlan/offload/wlan_smps.h"
#include "wlan/offload/wlan_tdma_cmd.h"
#include "wlan/offload/wlan_unit_test.h"
#include "wlan/powersave/wlan_powersave_ap.h"
#include "wlan/powersave/wlan_powersave_sta.h"
#include "wlan/resmgr/resmgr_wmi.h"
#include "wlan/rtt/wlan_cfr.h"
#include "wlan/rtt/wlan_rtt.h"
#include "wlan/sawf_cfg.h"
#include "wlan/scan/wlan_scan_sch.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_dev_wmi.h"
#include "wlan/wlan_mgmt_txrx.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_twt_ap.h"
#include "wlan/wlan_txbf.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_cmd.h"

/* Every HTC receive buffer holds a message of up to this many bytes. */
#define WLAN_HTC_RX_BUF_SIZE 4096u

/* ---- signal bindings of the platform's event sources ---------------------------- */

const wlan_main_signal_binding wlan_main_signal_bindings[WLAN_MAIN_SIGNAL_BINDINGS] = {
    {0, WLAN_THREAD_ID_RT0, 3},   {9, WLAN_THREAD_ID_BE, 0},        {10, WLAN_THREAD_ID_BE, 1},
    {13, WLAN_THREAD_ID_BE, 2},   {14, WLAN_THREAD_ID_BE, 3},       {15, WLAN_THREAD_ID_RT0, 0},
    {23, WLAN_THREAD_ID_OFFLOADS, 1}, {54, WLAN_THREAD_ID_RT0, 31}, {55, WLAN_THREAD_ID_RT0, 32},
};

/* Every source unbound, then the layer's own bindings.  The thread inits
 * that run later add the MAC interrupts they serve. */
static void wlan_main_signal_bindings_set(void)
{
    for (uint32_t src = 0; src < CMNOS_INTR_MAX; src++)
        cmnos_intr_binding_word_set(src, WLAN_MAIN_SIGNAL_UNBOUND);
    for (const wlan_main_signal_binding &b : wlan_main_signal_bindings)
        cmnos_intr_binding_word_set(b.source, (b.thread_id << 16) | (b.bit & 0xFFu));
}

/* ---- registrations ------------------------------------------------------------------ */

static void wlan_main_services_set(wlan_ctx *dev, const uint32_t *svcs, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        wlan_wmi_service_set(dev, svcs[i]);
}

#define WLAN_SVCS(dev, ...)                                                                  \
    do {                                                                                     \
        static const uint32_t wlan_svcs_[] = {__VA_ARGS__};                                  \
        wlan_main_services_set((dev), wlan_svcs_, sizeof(wlan_svcs_) / sizeof(wlan_svcs_[0])); \
    } while (0)

/* The vdev manager's thread messages; 195 goes into the table as it is
 * (its row's second word stays as it was). */
static void wlan_main_vdev_msgs_register(void)
{
    wlan_thread_comm_func_register(WLAN_VDEV_MSG_RT, cmnos_msg_fn_call(wlan_vdev_rt_msg_hdlr));
    wlan_thread_comm_func_register(WLAN_VDEV_MSG_RT_DONE, cmnos_msg_fn_call(wlan_vdev_rt_done_msg_hdlr));
    wlan_thread_comm_func_register(WLAN_VDEV_MSG_DEL_ALL_PEER_CONF,
                                   cmnos_msg_fn_call(wlan_vdev_delete_all_peer_conf_msg_hdlr));
    cmnos_comm_fn_tbl[WLAN_VDEV_MSG_SCHED_MODE_PROBE_RESP].handler = (void *)wlan_vdev_send_sched_mode_probe_resp;
}

/*
 * The modules' WMI tables and service bits, in dispatch-list order.  A
 * table joins the list with its module's handlers; where the comments name
 * a table that is not registered here, its module does not exist and only
 * its service bits are announced.
 */
static void wlan_main_modules_register(wlan_ctx *dev)
{
    wlan_pdev_wmi_register(dev);
    resmgr_wmi_init(dev);

    wlan_main_vdev_msgs_register();
    wlan_vdev_wmi_register(dev);
    wlan_peer_init(dev);
    wlan_coex_module_init(dev);
    /* coex configuration 0x29003, 0x2900b */
    wlan_coex_wmi_register();
    WLAN_SVCS(dev, 19);
    wlan_scan_wmi_register();
    wlan_rtt_wmi_tbl_register();
    wlan_rtt_wmi_register(dev);
    /* unit-test command 0x1f003 and the offload unit tests */
    wlan_unit_test_wmi_register();
    wlan_mgmt_txrx_register(dev);
    WLAN_SVCS(dev, 4, 5, 27, 28);
    /* station power save 0x9001, 0x9002, 0x1c004, 0x5035 */
    wlan_ps_sta_wmi_register();
    WLAN_SVCS(dev, 6, 31);
    /* AP power save 0xe001, message 6, the null-frame callback */
    wlan_ps_ap_module_start();
    WLAN_SVCS(dev, 9);
    /* block ack 0x8001, 0x8002, 0x8004-0x8006 */
    wlan_ba_neg_wmi_register();
    WLAN_SVCS(dev, 10);
    /* The device's first offload record, whose three counters are
     * cleared before service 3, is not built. */
    WLAN_SVCS(dev, 3, 180, 81, 154, 244);
    /* PMF offload 0x35001 */
    wlan_pmf_wmi_register();
    wlan_regdb_register(dev);
    /* DFS 0xa001-0xa008 and unit-test module 0x2b */
    wlan_dfs_phyerr_offload_register(dev);
    WLAN_SVCS(dev, 55);
    /* OBSS scan offload 0x2a001, 0x2a002 */
    wlan_obss_scan_offload_wmi_register();
    WLAN_SVCS(dev, 0, 266);
    /* TDMA schedules 0x4c001 */
    wlan_tdma_wmi_register();
    /* beacon offload 0x7003, 0x7007, 0x700b, 0x700d, 0xd003 */
    wlan_beacon_tx_offload_wmi_register(dev);
    WLAN_SVCS(dev, 23, 150);
    /* BSS colour 0x700c, 0x2a003 */
    bss_color_wmi_register();
    WLAN_SVCS(dev, 33);
    /* station SMPS 0x22001, 0x22002 */
    wlan_smps_wmi_register();
    wlan_csa_wmi_register(dev);
    /* transmit beamforming 0x1e003 and unit-test module 0x28 */
    wlan_txbf_wmi_register();
    WLAN_SVCS(dev, 140);
    /* thermal 0x16011, 0x1d00a, 0x1d017 */
    wlan_thermal_wmi_register(dev);
    /* factory test 0x1d002 and the test-command context's receive and
     * send operations (the segment reassembler and the event sender) */
    wmi_ftm_register();
    tcmd_coex_state_hook = wal_coex_ftm_state_update;
    WLAN_SVCS(dev, 84);
    /* airtime fairness 0x5015, 0x6011, 0x6012, 0x45001-0x45003 */
    sched_atf_wmi_register();
    /* latency and service classes 0x47001, 0x47002 */
    sched_latency_wmi_register();
    static const uint32_t atf_cmds[] = {WMI_VDEV_ATF_REQUEST_CMDID,
                                        WMI_PEER_ATF_REQUEST_CMDID,
                                        WMI_PEER_BWF_REQUEST_CMDID,
                                        WMI_ATF_SSID_GROUPING_REQUEST_CMDID,
                                        WMI_ATF_GROUP_WMM_AC_CONFIG_REQUEST_CMDID,
                                        WMI_PEER_ATF_EXT_REQUEST_CMDID};
    static const uint32_t atf_svcs[] = {153, 268, 199, 376, 354, 269, 271};
    for (uint32_t svc : atf_svcs)
        wlan_wmi_service_set_served(dev, svc, atf_cmds, sizeof atf_cmds / sizeof atf_cmds[0]);
    /* TWT 0x3e001-0x3e009, 0x3e00c */
    wlan_twt_wmi_register();
    WLAN_SVCS(dev, 168, 198, 226);
    /* CFR capture 0x44001 */
    wlan_cfr_wmi_register(dev);
    WLAN_SVCS(dev, 255, 256);
}

/* ---- threads ------------------------------------------------------------------------- */

static cmnos_barrier wlan_threads_barrier;

cmnos_barrier *wlan_main_threads_barrier(void)
{
    return &wlan_threads_barrier;
}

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
    cmnos_barrier_init(&wlan_threads_barrier, cmnos_thread_count());
}

/* ---- the start-up ------------------------------------------------------------------ */

void wlan_main_init(void)
{
    wal_channel_change_hw_init();

    /* The platform's state word 9: the host interface runs over copy
     * engines.  The WMI service's HTC services carry its command-receive
     * callbacks; this platform keeps no further start operation for it. */
    const bool hif = plat_hif_mode == PLAT_HIF_MODE_CE;
    if (hif) {
        htc_hif_start();
        genpipe_apply_service_map();
        /* The platform's DMA copies (the direct-DMA rings) are the HIF's. */
        hif_platform_dma_install();
    }

    /* The device's attach logs before the binary log exists (WMI init). */
    wlan_log_early_mark();
    wlan_ctx *dev = wlan_dev_ctx_create();
    wlan_dbg_trace_init();
    /* Taken once: a later WLAN start empties the same manager again. */
    static plat_lm_mgr *lm;
    if (lm == nullptr)
        lm = (plat_lm_mgr *)cmnos_allocram_soc_arena(sizeof(plat_lm_mgr));
    plat_lm_init(lm);

    if (hif)
        htc_init(0, wlan_dev_service_ready_send, WLAN_HTC_RX_BUF_SIZE, nullptr, nullptr);
    wlan_dev_ext_cap_buf_alloc(dev);
    wmi_svc_init(dev);
    /* HTT's own handlers; the WAL's module installer adds the rest at
     * WMI init. */
    if (hif)
        htt_tgt_init();
    wal_local_frames_init();
    /* The management-buffer counts that the module init and the transmit
     * path's buffer init read. */
    wlan_buf_cfg_init();
    wlan_buf_init(dev->pdev_count);

    wlan_main_modules_register(dev);

    wlan_main_signal_bindings_set();
    wlan_main_threads_start();

    wlan_wmi_service_set(dev, 251);
    wal_htt_stats_init();
    /* service-class table 0x49001, 0x49002 */
    sawf_cfg_init(dev);

    if (hif)
        htc_rx_start(0);
}

void wlan_thread_comm_func_register(uint32_t msg_id, cmnos_msg_fn_t handler)
{
    /* Callers pass constant ids, but an id past the table would overwrite
     * whatever follows it. */
    A_ASSERT(msg_id < CMNOS_THREAD_MSG_MAX_ID);
    cmnos_thread_msg_fn_set(msg_id, handler, nullptr);
}
