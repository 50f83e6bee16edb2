/*
 * Transmit beamforming roles of peers and vdevs: whether this device
 * beamforms towards a peer (Txbfer) and whether the peer beamforms towards
 * it (Txbfee), the vdev's counts of each, and the two periodic timers they
 * run: the sounding records' expiry sweep while a vdev has Txbfer peers,
 * and the CBF response-rate refresh while it has Txbfee peers.  The
 * Txbfee side also switches the MAC's beamformee reception through the
 * pdev receive filter.
 *
 * Who calls it: the peer creation (wal_txbf_peer_init), the association
 * and rate updates (txbf_peer_setup), the peer deletion
 * (txbf_peer_teardown), the vdev's creation, migration and teardown, and
 * the scheduler's suspend and resume events.  Everything runs on the
 * thread that handles the peer or the vdev; the timers run on the thread
 * whose timer list holds them (the one that armed them).  The counts are
 * plain 16-bit fields changed only on those paths.
 */
#pragma once

#include <cstdint>

struct wal_peer;
struct wal_pdev;
struct wal_vdev;
struct pool_mgr_pool;

/* Timer periods, in microseconds of the cmnos timer service. */
#define WAL_TXBF_CV_EXPIRY_PERIOD_US 100000u
#define WAL_TXBF_CBF_RATE_PERIOD_US 5000000u

/* Operations of the role updates. */
#define WAL_TXBF_OP_NONE 0u
#define WAL_TXBF_OP_START 1u
#define WAL_TXBF_OP_STOP 2u

/* Receive-filter operations of the beamformee side (wal_pdev_set_rx_filter). */
#define WAL_TXBF_RXF_BFEE_OFF 1u
#define WAL_TXBF_RXF_MU_OFF 2u
#define WAL_TXBF_RXF_MU_ON 3u
#define WAL_TXBF_RXF_BFEE_ON 4u

/* The CBF response rates: preamble classes of the rate word and the flags
 * that go with them. */
#define WAL_TXBF_CBF_RATE_HE 0x500u
#define WAL_TXBF_CBF_RATE_VHT 0x400u
#define WAL_TXBF_CBF_RATE_LEGACY 0x300u
#define WAL_TXBF_CBF_FLAGS_BF 0x18000u

/* Scheduler events the beamforming timers follow. */
#define WAL_TXBF_EVT_SUSPEND 512u
#define WAL_TXBF_EVT_RESUME 1024u

/* The CV buffer's validity marker and its byte offset. */
#define WAL_TXBF_CV_MARKER 0x000D0CBFu
#define WAL_TXBF_CV_MARKER_OFF 20u
/* Elements of every beamforming pool. */
#define WAL_TXBF_POOL_ELEMS 73u

/* Initial beamforming state of a new peer. */
void wal_txbf_peer_init(wal_peer *peer);
/* The peer's VHT and HE roles as its association gives them, each in the
 * roles layout of the vdev's VHT byte (WAL_TXBF_VHT_*: bit 0 SU
 * beamformee, 1 MU beamformee, 2 SU beamformer, 3 MU beamformer), written
 * into the peer's capability words; the other bits of those words stay. */
void wal_txbf_peer_roles_set(wal_peer *peer, uint32_t vht_roles, uint32_t he_roles);
/* The vdev's beamforming roles (the same layout) as its VHT byte and HE
 * word. */
void wal_txbf_vdev_roles_set(wal_vdev *vdev, uint32_t roles);
/* The beamforming state of the vdevs of bitmap (bit = vdev id) on pdev
 * going into migration (mode 2) or out of it (mode 1): the image keeps no
 * per-vdev beamforming state that a migration changes, so nothing changes
 * (the sounding records stay as they are). */
void wal_txbf_vdevs_migrate_mode(wal_pdev *pdev, uint32_t bitmap, uint32_t mode);
/* Recomputes the peer's Txbfer and Txbfee roles and starts or stops them;
 * nothing when the peer's vdev is not on the peer's pdev. */
void txbf_peer_setup(wal_peer *peer);
/* Stops whatever roles the peer has. */
void txbf_peer_teardown(wal_peer *peer);

/* Most beamformees one sounding names. */
#define WAL_TXBF_SOUND_USERS 2u
/* Sends an HE sounding of bandwidth bw (0 20 MHz to 3 160 MHz) towards
 * the n peers of one vdev (wal_txbf_sound.cpp): the HE NDP Announcement
 * naming each by AID11, which the MAC follows with the NDP, and for an MU
 * sounding (mu non-zero) or one of more than one peer the BFRP Trigger
 * asking them for their reports;
 * through the local-frame path on the first peer's management TID.  0
 * sent (or posted to the management thread), else the local path's
 * refusal. */
uint32_t wal_txbf_sounding_send(wal_pdev *pdev, wal_peer *const *peers, uint32_t n, uint32_t mu, uint32_t bw);
/* op WAL_TXBF_OP_START or _STOP; any other value does nothing. */
void wal_txbf_bfer_update(wal_peer *peer, uint32_t op);
void wal_txbf_bfee_update(wal_peer *peer, uint32_t op);

/* Sets up both timers of the vdev (handlers, periodic); disarms and
 * clears them; stops everything the vdev has active. */
void wal_txbf_vdev_timers_init(wal_vdev *vdev);
void wal_txbf_vdev_timers_deinit(wal_vdev *vdev);
void wal_txbf_vdev_teardown(wal_vdev *vdev);
/* Stops both timers and starts again those the vdev's counts call for
 * (scheduler request 12). */
void wal_txbf_vdev_timers_restart(wal_vdev *vdev);
/* External on and off of the vdev's beamformee reception. */
void wal_txbf_update_txbfee_filter(wal_vdev *vdev, uint32_t enable);
/* The scheduler's suspend (512, states 1 and 3) and resume (1024, state 2)
 * events stop and restart the timers of the pdev's active vdevs. */
void wal_txbf_sched_event_cb(wal_pdev *pdev, uint32_t event, uint32_t state);
/* A beamforming pool of 73 elements of elem_size. */
pool_mgr_pool *wal_txbf_pool_create(uint32_t elem_size, uint32_t pool_flags, uint32_t pool_options);
/* 1 when the buffer carries the marker at byte 20, or the marker check is
 * off. */
uint32_t wal_txbf_cv_buf_valid(const uint8_t *cv_buf);
/* The marker check (1 = on); read from the baseband at scheduler attach. */
void wal_txbf_cv_marker_check_set(uint32_t on);

/* The CBF-rate timer's handler, by vdev. */
void wal_txbf_cbf_rate_refresh(wal_vdev *vdev);
/* The global beamforming-suspend word: non-zero stops the refresh and the
 * expiry sweep. */
extern volatile uint32_t g_wal_txbf_suspend;
