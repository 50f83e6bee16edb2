/*
 * The WAL receive path's start-up: the MAC core work loop.
 *
 * platform_init calls mac_core_work_loop_init once per WLAN mode, on the
 * platform thread.  The firmware mode decides what starts: the host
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
#include "wal/wal_rx_testing.h"
#include "wal/wal_rx_ul.h"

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
#include "wal/wal_rc_vdev.h"
#include "wal/wal_soc.h"
#include "wal/wal_wlan_ops.h"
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

static wal_rx_pdev_rec wal_rx_pdev_calls;

void wal_pdev_set_rx_chainmask(wal_pdev *pdev, uint32_t mask)
{
    if (pdev != nullptr)
        pdev->rx_chainmask = mask;
}

/* wal_pdev_update_chainmask (wal_rc_pdev.cpp) counts each update here. */
void wal_rx_pdev_chainmask_update_note(void) { wal_rx_pdev_calls.chainmask_updates++; }

/* The ranging attach (wal_rtt_ctxt.cpp) notes that it ran; the DFS init
 * creates the pdev's DFS context (wal_dfs.cpp). */
void wal_rx_pdev_rtt_attach_note(void) { wal_rx_pdev_calls.rtt_attach++; }

void _wal_rtt_pdev_init(wal_pdev *pdev)
{
    (void)pdev;
    wal_rx_pdev_calls.rtt_init++;
}

void wal_dfs_pdev_init(wal_pdev *pdev)
{
    wal_rx_pdev_calls.dfs_init++;
    wal_dfs_pdev_attach(pdev);
}

const wal_rx_pdev_rec *wal_rx_pdev_rec_get(void)
{
    return &wal_rx_pdev_calls;
}

void wal_rx_pdev_rec_reset(void)
{
    wal_rx_pdev_calls = wal_rx_pdev_rec{};
}

/* ---- vdev attach ------------------------------------------------------------------- */

/* There is no per-vdev receive state: each call records what it was
 * given; the rate init also fills the vdev's rate record. */
static wal_rx_vdev_rec wal_rx_vdev_calls;

void wal_rx_vdev_init(wal_vdev *vdev)
{
    wal_rx_vdev_calls.vdev_init++;
    wal_rx_vdev_calls.vdev_init_last = vdev;
}

void wal_rx_rate_vdev_init(wal_vdev *vdev, uint32_t flag)
{
    wal_vdev_rate_init(vdev, nullptr);
    wal_rx_vdev_calls.rate_init++;
    wal_rx_vdev_calls.rate_init_last = vdev;
    wal_rx_vdev_calls.rate_init_flag = flag;
}

const wal_rx_vdev_rec *wal_rx_vdev_rec_get(void)
{
    return &wal_rx_vdev_calls;
}

void wal_rx_vdev_rec_reset(void)
{
    wal_rx_vdev_calls = wal_rx_vdev_rec{};
}

/* ---- vdev up and down: monitor path, multi-vdev update, multicast hash ----------- */

#include "wal/wal_pdev.h"

/* The calls are recorded (and the monitor byte kept); no receive-path
 * work is done. */
static wal_rx_vdev_up_rec g_wal_rx_vdev_up;

void wal_rx_monitor_vdev_up(wal_pdev *pdev)
{
    g_wal_rx_vdev_up.monitor_up++;
    if (pdev != nullptr)
        pdev->monitor_byte = 1;
}

void wal_rx_monitor_vdev_stop(wal_pdev *pdev)
{
    (void)pdev;
    g_wal_rx_vdev_up.monitor_stop++;
}

void wal_rx_multi_vdev_update(wal_pdev *pdev)
{
    (void)pdev;
    g_wal_rx_vdev_up.multi_vdev++;
}

wal_rx_vdev_up_rec *wal_rx_vdev_up_rec_get(void)
{
    return &g_wal_rx_vdev_up;
}

void wal_rx_vdev_up_rec_reset(void)
{
    g_wal_rx_vdev_up = wal_rx_vdev_up_rec{};
}

/* ---- peer deletion ------------------------------------------------------------------- */

#include "wal/wal_peer.h"

/* No receive state is held per peer: the release reports its
 * delete step at once. */
static wal_rx_peer_del_rec g_wal_rx_peer_del;

void wal_rx_peer_delete(wal_peer *peer)
{
    g_wal_rx_peer_del.release++;
    data_rx_peer_state_free(peer);
    if (peer != nullptr)
        wal_rx_peer_last_pn_clear(peer->sw_peer_id);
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

void wal_rx_peer_delete_start(wal_peer *peer)
{
    (void)peer;
    g_wal_rx_peer_del.start++;
}

wal_rx_peer_del_rec *wal_rx_peer_del_rec_get(void)
{
    return &g_wal_rx_peer_del;
}

void wal_rx_peer_del_rec_reset(void) { g_wal_rx_peer_del = wal_rx_peer_del_rec{}; }

/* ---- receive-local notifications and dropped frames ------------------------------- */

/* The receive-local ring is not modelled: a notification is kept in a
 * small record of the last ones (never full), and a dropped frame is
 * counted; no buffer is returned to a ring. */
static wal_rx_note_rec g_wal_rx_notes;

uint32_t wal_rx_local_notify(wal_pdev *pdev, uint32_t type, uint32_t value, uint32_t flags, const void *block)
{
    (void)pdev;
    wal_rx_note *n = &g_wal_rx_notes.last[g_wal_rx_notes.notes % WAL_RX_NOTE_KEEP];
    n->type = type;
    n->value = value;
    n->flags = flags;
    if (block != nullptr)
        memcpy(n->block, block, sizeof(n->block));
    else
        memset(n->block, 0, sizeof(n->block));
    g_wal_rx_notes.notes++;
    return WAL_RX_LOCAL_NOTIFY_OK;
}

/* The status names its owner in bits 14-15 of the halfword at 14.  The
 * frames dropped here hold no status buffer of the posting window (data
 * frames reach the firmware through its hand-off port), so nothing goes
 * back to the status refill ring. */
void wal_rx_stats_from_de(const void *status)
{
    g_wal_rx_notes.stats_drops++;
    if (status == nullptr)
        return;
    uint16_t flags = 0;
    memcpy(&flags, static_cast<const uint8_t *>(status) + WAL_RX_DE_FLAGS_AT, sizeof(flags));
    g_wal_rx_notes.de_returned[(flags >> 14) & 3u]++;
    g_wal_rx_notes.de_last_ms = (uint32_t)cmnos_time_ms();
}

wal_rx_note_rec *wal_rx_note_rec_get(void) { return &g_wal_rx_notes; }

void wal_rx_note_rec_reset(void) { memset(&g_wal_rx_notes, 0, sizeof(g_wal_rx_notes)); }
