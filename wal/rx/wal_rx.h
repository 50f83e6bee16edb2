/*
 * The WAL receive path and WAL features as the platform calls them.
 */
#pragma once

#include <cstdint>

#include "whal/whal_recv_tlv.h"
#include "whal/whal_sring.h"

/* Runs the WLAN start-up: creates the WLAN threads and returns when they
 * run.  In firmware mode 1 the "PKTGEN" row is started too. */
void mac_core_work_loop_init(void);
/* The packet generator's receive handler. */
uint32_t wal_rx_pktgen_mode(void *arg);
/* The packet generator's inline handler of interrupt 24. */
void wal_rx_pktgen_intr(uint32_t irq);

#include "wal/wal_dfs.h"

/* ---- soc and pdev attach ------------------------------------------------------ */

struct wal_soc;
struct wal_pdev;

/* The receive rings' records (wal_rx_ring_arr) are the MAC abstraction's
 * (whal_recv_tlv.h). */

/* The receive path's soc context. */
void *wal_rx_soc_init(wal_soc *soc);
/* The receive path's pdev context, created by MAC 0 and shared. */
void *wal_rx_pdev_ctx_create(wal_pdev *pdev);
/* DFS context memory (soc arena). */
void *wal_dfs_alloc(uint32_t bytes);

/* Suspends the pdev's reception for a requester module (below 32) on the
 * pdev's owning thread (wal_rx_control.cpp): 1 suspended (now or already),
 * 2 receive not running, 7 the PHY did not go off, 9 the PMAC did not
 * drain, 3 another stop failure (receive is marked suspended all the
 * same), 0 called off the owning thread.  wait is logged only. */
uint32_t wal_rx_suspend(wal_pdev *pdev, uint32_t module, uint32_t wait);
/* Drops the module's hold; the last one restarts the MAC's receive (arg
 * bit 0: the quick restart).  Always 0. */
uint32_t wal_rx_resume(wal_pdev *pdev, uint32_t module, uint32_t arg);
/* What the two above run (wal_rx_control.cpp). */
uint32_t wal_rx_suspend_run(wal_pdev *pdev, uint32_t module, uint32_t wait);
uint32_t wal_rx_resume_run(wal_pdev *pdev, uint32_t module, uint32_t arg);
/* Resumes reception of pdev after a global quiesce (wal_rx_resume with no
 * flags). */
uint32_t wal_rx_resume_module(wal_pdev *pdev, uint32_t module);
/* Receive recovery step step (0-3) of the pdev after a MAC panic. */
void wal_rx_recovery_dispatch(wal_pdev *pdev, uint32_t step);
/* Message 117 on "WLAN BE" (call form: p1 = reason | ring count << 32,
 * p2 = pdev, p3 = the requester's reply slot, a kora_sem_t or 0).  It
 * counts the pdev's ring reset, keeps the reason, logs
 * "wal_rx_rings_reset pdev:%d, cnt:%d", writes a hardware-tracer marker
 * ((MAC id | count << 12) & 0xFF003 | 0x40) and a trace record (module 4,
 * event 21: time, caller, MAC id, count), posts again every status buffer
 * that the MAC had not returned (wal_rx_status_buf_seq_check, mode 1) and
 * gives the reply slot.  The other receive rings are not rebuilt. */
#define WAL_RX_RINGS_RESET_MSG_ID 117u
#define WAL_RX_RINGS_RESET_THREAD 2u /* "WLAN BE" */
void wal_rx_rings_reset(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
/* Rewrites the MAC's receive filter from the pdev's filter users. */
void wal_pdev_refresh_rx_filter(wal_pdev *pdev);

/* ---- pdev attach: chain masks, features ------------------------------------------- */

/* Sets the pdev's receive chain byte when the value differs from the one it
 * keeps, and hands it to the MAC (whal_rx_chainmask_set); the attached
 * build's test channel set-up keeps its puncture flag there.  Then
 * wal_pdev_update_chainmask
 * (wal_rc_pdev.cpp) reads the hardware's transmit mask into both of rate
 * control's entries and sets the stream count to its number of chains. */
void wal_pdev_set_rx_chainmask(wal_pdev *pdev, uint32_t mask);
void wal_pdev_update_chainmask(wal_pdev *pdev);
/* The ranging pdev's second init, after the ranging attach
 * (wal_rtt_ctxt.h): no state of the receive path
 * (wal_rx_attach_calls.cpp).  The DFS pdev init creates the pdev's DFS
 * context. */
void _wal_rtt_pdev_init(wal_pdev *pdev);
void wal_dfs_pdev_init(wal_pdev *pdev);

/* ---- vdev attach: the receive path's per-vdev state ------------------------------ */

struct wal_vdev;

/* The receive path's per-vdev init, which holds no per-vdev state
 * (wal_rx_attach_calls.cpp), and the per-vdev rate tables, which make the
 * vdev's rate record (flag 0 at attach, not read). */
void wal_rx_vdev_init(wal_vdev *vdev);
void wal_rx_rate_vdev_init(wal_vdev *vdev, uint32_t flag);

#include "wal/wal_txbf.h"

/* ---- vdev up and down: monitor path, multi-vdev update, multicast hash ----------- */

/* Start and stop the monitor receive path of the pdev (the start marks
 * the pdev's monitor byte; the stop does no work of the receive path,
 * wal_rx_attach_calls.cpp). */
void wal_rx_monitor_vdev_up(wal_pdev *pdev);
void wal_rx_monitor_vdev_stop(wal_pdev *pdev);
/* The receive path's update when more than one vdev of the pdev is up (no
 * work of the receive path, wal_rx_attach_calls.cpp). */
void wal_rx_multi_vdev_update(wal_pdev *pdev);
/* Programs the multicast filter hash from the vdev's address. */
void wal_rx_set_mcast_filter_mac_addr_hash(wal_vdev *vdev);

/* ---- peer deletion ------------------------------------------------------------------- */

struct wal_peer;
/* The receive path's release of a deleting peer ("WLAN BE"); sets the
 * peer's receive delete step. */
void wal_rx_peer_delete(wal_peer *peer);
/* A deleted peer's receive clean-up: its uplink TIDs leave the uplink
 * trigger list, then the peer's receive clean-up runs with code 11. */
#define WAL_RX_PEER_CLEANUP_CODE 11u
void wal_rx_peer_cleanup(wal_peer *peer);
/* The receive path's per-peer release when the peer's deletion starts
 * (no state to release, wal_rx_attach_calls.cpp). */
void wal_rx_peer_delete_start(wal_peer *peer);

/* ---- receive-local notifications and dropped frames ------------------------------- */

/* Queues a receive-local notification (type, value, flags and the frame's
 * receive status block) for the pdev's receive-local ring 0: 0 queued, 2
 * ring full.  The duplicate check delivers its frames through it (type:
 * vdev id, value: peer id, flags: delivery class).  The ring is not
 * modelled: a notification is taken (wal_rx_local_calls.cpp). */
#define WAL_RX_LOCAL_NOTIFY_OK 0u
#define WAL_RX_LOCAL_NOTIFY_FULL 2u
uint32_t wal_rx_local_notify(wal_pdev *pdev, uint32_t type, uint32_t value, uint32_t flags, const void *block);
/* Disposes of a frame the duplicate check drops (its
 * receive status, whose halfword at WAL_RX_DE_FLAGS_AT names its owner in
 * bits 14-15).  No buffer of such a frame goes back to a ring
 * (wal_rx_local_calls.cpp). */
#define WAL_RX_DE_FLAGS_AT 14u
void wal_rx_stats_from_de(const void *status);

/* "WLAN BE"'s exit row: from now on a receive ring set-up is not handed to
 * it but done on the setting-up thread, and one handed to it that it has
 * not taken yet is taken now (meeting its sender at the barrier), so that
 * no set-up waits for a thread that has left. */
void wal_rx_be_leave(void);
