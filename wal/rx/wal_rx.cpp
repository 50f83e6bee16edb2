/*
 * The WAL receive path's start-up: the MAC core work loop.
 *
 * platform_init calls mac_core_work_loop_init once per WLAN mode, on the
 * platform thread.  It first registers the calibration runs' WAL
 * operations (the calibration mode's cold calibration needs the device
 * reset before any pdev exists).  The firmware mode decides what starts: the host
 * interface always (when the platform runs it over copy engines), the WLAN
 * program in modes 0, 1 and 5, the packet generator's thread in mode 1
 * (its table row is enabled before the WLAN main init walks the table).
 * It returns when every WLAN thread has been set up.
 *
 * The WAL DFS context is created on first use, by the WLAN start-up,
 * which hands it the radar callback of the DFS offload.
 *
 * The receive path's own start-up steps complete this module.
 */
#include "wal/wal_rx.h"
#include "wal/wal_rx_control.h"
#include "wal/wal_rx_frames.h"
#include "wal/wal_rx_refill.h"
#include "wal/wal_rx_status.h"
#include "wal/wal_rx_ul.h"
#include "wal/wal_rx_ul_stats.h"

#include <cstring>

#include "hostif/hif/hif.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"
#include "wal/data_rx_reorder.h"
#include "wal/pktgen.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rc_vdev.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_wlan_ops.h"
#include "whal/whal_dev.h"
#include "whal/whal_recv_recipes.h"

#define WAL_FW_MODE_MISSION 0u
#define WAL_FW_MODE_PKTGEN 1u
#define WAL_FW_MODE_HIF_ONLY 2u
#define WAL_FW_MODE_FTM 5u
#define WAL_LOG_MODULE 5u
#define WAL_LOG_ERR 1u
#define WAL_LOG_INFO 2u
#define WAL_RX_DFS_LOG_MODULE 5u
#define WAL_RX_RINGS_RESET_MARK_MASK 0xFF003u
#define WAL_RX_RINGS_RESET_MARK 0x40u
#define WAL_RX_RINGS_RESET_TRACE_MODULE 4u
#define WAL_RX_RINGS_RESET_TRACE_EVT 21u

void mac_core_work_loop_init(void)
{
    const uint32_t mode = platform_get_fw_mode();
    wal_cal_hooks_register();
    switch (mode) {
    case WAL_FW_MODE_MISSION:
    case WAL_FW_MODE_FTM:
        htc_hif_start();
        g_wal_wlan_ops.main_init();
        return;
    case WAL_FW_MODE_PKTGEN:
        htc_hif_start();
        wlan_thread_desc_enable(WLAN_THREAD_ID_PKTGEN);
        g_wal_wlan_ops.main_init();
        return;
    case WAL_FW_MODE_HIF_ONLY:
        htc_hif_start();
        return;
    default:
        WLAN_LOG(WAL_LOG_MODULE, WAL_LOG_ERR, "mac_core_work_loop_init: invalid wlan_driver_mode 0x%x", mode);
        return;
    }
}

/* "PKTGEN" signal 3 (raised by interrupt 26 and by the completions): the
 * generator's refill.  Interrupt 24 runs its completions inline. */
uint32_t wal_rx_pktgen_mode(void *arg) { return pktgen_tx_refill(arg); }

void wal_rx_pktgen_intr(uint32_t irq) { tx_complete_intr_handler(irq); }

/* ---- soc and pdev attach ------------------------------------------------------ */

/* The WAL soc and pdev attach call these on "WLAN BE" during the host's WMI
 * init.  The pdev's receive control context (wal_rx_control.h) is created
 * by MAC 0 and shared.  The receive rings' records (wal_rx_ring_arr) are
 * the MAC abstraction's (whal_recv_tlv.h), which its ring touch reads;
 * every record keeps ring_sz 0. */

/* The soc-wide receive block: the "WLAN RT0" and "WLAN BE" handlers of
 * the receive control are installed once, with it. */
void *wal_rx_soc_init(wal_soc *soc)
{
    (void)soc;
    wal_rx_msg_handlers_init();
    cmnos_thread_msg_handler_set(WAL_RX_SUSPEND_RESUME_MSG, rx_suspend_resume_msg, nullptr);
    return wal_alloc_soc_mem(64);
}

void *wal_rx_pdev_ctx_create(wal_pdev *pdev)
{
    /* The pdev's uplink trigger state starts empty with its receive context. */
    wal_rx_ul_trig_pdev_init(pdev);
    return wal_rx_attach(pdev);
}

void *wal_dfs_alloc(uint32_t bytes)
{
    return wal_alloc_soc_mem(bytes);
}

/* The suspend and resume are in wal_rx_control.cpp; wal_rx_suspend and
 * wal_rx_resume, which the WAL's callers reach, hand them on from a file
 * of their own (wal_rx_suspend_call.cpp), so that a test can link its own
 * pair ahead of the WAL's library and see what the WAL's callers asked
 * of the receive path. */

/* ---- the reap of the receive status rings, the ring-2 start, the recovery check ---- */

/* The ring-2 start and the refill timer's handler sit in
 * wal_rx_ring_calls.cpp. */

void wal_rx_rings_reset(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg;
    wal_pdev *pdev = (wal_pdev *)(uintptr_t)p2;
    kora_sem_t *reply = (kora_sem_t *)(uintptr_t)p3;
    if (pdev != nullptr) {
        const uint32_t cnt = (uint32_t)(p1 >> 32);
        pdev->rx_rings_reset_cnt++;
        pdev->rx_rings_reset_reason = (uint32_t)p1;
        WLAN_LOG(WAL_LOG_MODULE, WAL_LOG_INFO, "wal_rx_rings_reset pdev:%d, cnt:%d", pdev->mac_id, cnt);
        whal_recv_hw_marker(pdev->whal,
                            ((pdev->mac_id | cnt << 12) & WAL_RX_RINGS_RESET_MARK_MASK) | WAL_RX_RINGS_RESET_MARK);
        const uint32_t rec[4] = {
            (uint32_t)cmnos_time_ms(), (uint32_t)(uintptr_t)__builtin_return_address(0), pdev->mac_id, cnt};
        wlan_dbg_trace_record(WAL_RX_RINGS_RESET_TRACE_MODULE, WAL_RX_RINGS_RESET_TRACE_EVT, 1, rec, sizeof(rec));
        /* The status buffers the reset took from the MAC go out again. */
        (void)wal_rx_status_buf_seq_check(wal_rx_status_ctx_of(pdev), 0, nullptr, 1);
    }
    if (reply != nullptr)
        kora_sem_up(reply);
}

/* The receive recovery's steps sit in wal_rx_ring_calls.cpp. */

/* ---- pdev attach: chain masks, features ------------------------------------------- */

void wal_pdev_set_rx_chainmask(wal_pdev *pdev, uint32_t mask)
{
    if (pdev == nullptr || (uint8_t)pdev->rx_chainmask == (uint8_t)mask)
        return;
    pdev->rx_chainmask = (uint8_t)mask;
    whal_rx_chainmask_set(pdev->whal, (uint8_t)mask);
}

/* The DFS init creates the pdev's DFS context (wal_dfs.cpp); the ranging
 * pdev init sits in wal_rx_attach_calls.cpp. */
void wal_dfs_pdev_init(wal_pdev *pdev) { wal_dfs_pdev_attach(pdev); }

/* ---- vdev attach ------------------------------------------------------------------- */

/* The per-vdev rate tables: the vdev's rate record (wal_rc_vdev.cpp).  The
 * receive path's per-vdev init sits in wal_rx_attach_calls.cpp. */
void wal_rx_rate_vdev_init(wal_vdev *vdev, uint32_t flag)
{
    (void)flag;
    wal_vdev_rate_init(vdev, nullptr);
}

/* ---- vdev up and down: monitor path, multi-vdev update, multicast hash ----------- */

/* The monitor path's start marks the pdev's monitor byte; its stop and the
 * multi-vdev update sit in wal_rx_attach_calls.cpp. */
void wal_rx_monitor_vdev_up(wal_pdev *pdev)
{
    if (pdev != nullptr)
        pdev->monitor_byte = 1;
}

/* ---- peer deletion ------------------------------------------------------------------- */

/* No receive state is held per peer beyond the duplicate check's and the
 * last packet numbers: the release frees them and reports its delete step
 * at once. */
void wal_rx_peer_delete(wal_peer *peer)
{
    data_rx_peer_state_free(peer);
    if (peer != nullptr) {
        wal_rx_peer_last_pn_clear(peer->sw_peer_id);
        wal_rx_ul_stats_peer_clear(peer->sw_peer_id);
    }
    if (peer != nullptr)
        wal_peer_del_step_done(peer, QPEER_F_DEL_STEP1);
}

void wal_rx_peer_cleanup(wal_peer *peer)
{
    if (peer == nullptr)
        return;
    wal_rx_ul_peer_list_remove(peer);
    wal_peer_rx_cleanup(peer, WAL_RX_PEER_CLEANUP_CODE);
}

/* The release at the deletion's start sits in wal_rx_attach_calls.cpp; the
 * receive-local notifications and the dropped frames' accounting in
 * wal_rx_local_calls.cpp. */
