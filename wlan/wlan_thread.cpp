/*
 * The WLAN control layer's handlers on the "WLAN BE" thread: what the
 * thread table binds to its own signal bits and message ids.
 *
 * The "WLAN BE" init asks for them during start-up on its own thread; they
 * run there from its loop and return the loop's result codes.  A lookup
 * never returns null.
 *
 * WMI commands that a table forwards to "WLAN BE" arrive as message 19;
 * the receive ring rebuild (117), the remote receive timer restart (127),
 * the returned status buffers (0), the uplink fake queue depth (115, which the
 * receive recovery request posts), the
 * receive path control (3 set-up, 66 suspend and resume, 67 pause and
 * resume of every pdev, 151 refill kick), the receive status (signal
 * 0, interrupt 9), the uplink trigger descriptors (signal 8) and the
 * uplink trigger list (signal 14) are the WAL's handlers.  Every other bit and id has no
 * work.
 */
#include "wlan/wlan_thread.h"

#include "hostif/wmi/wmi.h"
#include "wal/wal_ml_peer_anchor.h"
#include "wal/wal_peer_migrate.h"
#include "wal/wal_rx.h"
#include "wal/wal_rx_recovery.h"
#include "wal/wal_rx_refill.h"
#include "wal/wal_rx_status.h"
#include "wal/wal_rx_ul.h"
#include "wal/wal_thread.h"
#include "wal/wal_vdev_migrate.h"

namespace {

uint32_t wlan_thread_sig_idle(void *arg)
{
    (void)arg;
    return CMNOS_SIG_RES_CONTINUE;
}

void wlan_thread_msg_idle(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p1, (void)p2, (void)p3;
}

}  // namespace

cmnos_sig_handler_t wlan_thread_sig_handler_get(uint32_t bit)
{
    /* the receive status of the pdev (interrupt 9) */
    if (bit == WAL_RX_STATUS_SIG)
        return wal_rx_status_sig;
    /* uplink trigger descriptors posted by the transmit path */
    if (bit == WAL_RX_UL_TRIG_RING_SIG)
        return wal_rx_ul_trig_ring_sig;
    /* the uplink trigger list offered to the scheduler again */
    if (bit == WAL_RX_UL_TID_LIST_SIG)
        return wal_rx_ul_tid_list_sig_handler;
    return wlan_thread_sig_idle;
}

cmnos_msg_fn_t wlan_thread_msg_handler_get(uint32_t msg_id)
{
    if (msg_id == WMI_MSG_FWD_BE)
        /* a data message: the framework calls it with the payload */
        return cmnos_msg_fn_data(wmi_fwd_msg_be);
    /* status buffers returned to the posting (a data message) */
    if (msg_id == WAL_RX_STATUS_BUF_RETURN_MSG)
        return cmnos_msg_fn_data(wal_rx_status_buf_return_msg);
    /* the uplink fake queue depth's configuration (a data message) */
    if (msg_id == WAL_RX_UL_FAKE_QDEPTH_MSG_ID)
        return cmnos_msg_fn_data(ul_dbg_fake_qdepth_config);
    /* the receive path control: set-up, suspend and resume, pause and
     * resume of every pdev, the refill kick */
    if (msg_id == WAL_RX_PDEV_ATTACH_MSG)
        return cmnos_msg_fn_data(wal_rx_pdev_attach_msg);
    if (msg_id == WAL_RX_SUSPEND_RESUME_MSG)
        return cmnos_msg_fn_call(rx_suspend_resume_msg);
    if (msg_id == WAL_RX_PAUSE_RESUME_ALL_MSG)
        return cmnos_msg_fn_call(wal_rx_rings_pause_resume_all);
    if (msg_id == WAL_RX_REFILL_KICK_MSG)
        return cmnos_msg_fn_call(wal_rx_refill_kick_msg);
    /* the receive control's requests: ring rebuild, remote timer restart */
    if (msg_id == WAL_RX_RINGS_RESET_MSG_ID || msg_id == WAL_RX_REMOTE_TIMERS_MSG_ID)
        return wal_thread_msg_handler_get(msg_id);
    /* the WAL's moves between pdevs: "WLAN BE" answers them */
    if (msg_id == WAL_VDEV_MIGRATE_MSG_ID || msg_id == WAL_PEER_MIGRATE_MSG_ID)
        return wal_thread_msg_handler_get(msg_id);
    /* the anchor-link migration's rendezvous: one handler for every
     * thread, which acts on "WLAN_TX_DE" and the pdev's scheduler thread */
    if (msg_id == WAL_ML_ANCHOR_SYNC_MSG_ID)
        return wal_thread_msg_handler_get(msg_id);
    return cmnos_msg_fn_call(wlan_thread_msg_idle);
}
