/*
 * vdev stop and down.
 *
 * A started vdev is taken off its channel by stop and an up vdev out of
 * service by down; down always includes a stop.  Start and restart call
 * both to clear the previous state, so both are harmless on a vdev that is
 * not up or not started.  The host's stop command (0x5006) reports the
 * stopped event 0x5002 once the vdev's transmit queues are empty: at once,
 * or from the WAL peer event that reports the drain.  Everything runs on
 * "WLAN RT0".
 */
#pragma once

#include <cstdint>

struct wlan_vdev;
struct wal_peer;
struct wal_peer_event;
struct wal_pdev;
struct wmi_parsed_ent;

/* ---- events ------------------------------------------------------------------------ */

#define WLAN_VDEV_STOPPED_EVENTID 0x5002u
#define WLAN_VDEV_STOPPED_LEN 8u
#define WLAN_VDEV_STOPPED_HDR 0x00290004u          /* tag 41, length 4 */
#define WLAN_VDEV_INSTALL_KEY_COMPLETE_EVENTID 0x5003u
#define WLAN_VDEV_INSTALL_KEY_COMPLETE_LEN 28u
#define WLAN_VDEV_INSTALL_KEY_COMPLETE_HDR 0x002A0018u  /* tag 42, length 24 */

/* ---- flag bits of stop and down ------------------------------------------------------ */

/* ctrl_flags */
#define WLAN_VDEV_CTRL_STOP_WAIT (1u << 13)        /* stopped event waits for the queues */
#define WLAN_VDEV_CTRL_DOWN_REQ (1u << 14)
#define WLAN_VDEV_CTRL_STOP_REQ (1u << 15)
/* The WAL vdev's flag word: a stop is in progress. */
#define WLAN_VDEV_WAL_STOPPING (1u << 28)
/* The WAL vdev's flag word: stopped for a restart. */
#define WLAN_VDEV_WAL_RESTART_STOP (1u << 15)
/* Transmit abort and device reset reasons of a stop. */
#define WLAN_VDEV_STOP_ABORT_REASON 6u
#define WLAN_VDEV_STOP_RESET_REASON 8u
/* The WAL peer event that reports queue progress. */
#define WLAN_VDEV_STOP_PEER_EVT_MASK 4u

/* ---- interfaces ---------------------------------------------------------------------- */

/* Stops a started vdev; nothing when ifActive is clear. */
void wlan_vdev_stop(wlan_vdev *vdev);
/* Stop plus the down work; safe on any vdev (null included). */
void wlan_vdev_down(wlan_vdev *vdev);
/* The stop command's body: stop, then the stopped event now or once the
 * hardware queue is empty. */
void wlan_vdev_stop_cmd(wlan_vdev *vdev);
/* Clears the restart bit, marks down requested and runs the down. */
void wlan_vdev_down_cmd(wlan_vdev *vdev);
/* WAL peer event callback that finishes a waiting stop. */
void wlan_vdev_stop_peer_evt_handler(wal_peer *peer, wal_peer_event *evt);
/* Flushes every TID of the WAL peer (reason 0x200, with completion);
 * nothing for a null peer. */
void wlan_vdev_flush_peer_tids(wal_peer *peer);
#define WLAN_VDEV_FLUSH_REASON 0x200u
#define WLAN_VDEV_FLUSH_WITH_COMPLETION 1u
/* Sends event 0x5002 {0x00290004, vdev id}; nothing without a buffer. */
void wlan_vdev_send_stopped_event(wlan_vdev *vdev);
/* Sends event 0x5003 {vdev id, MAC (zero when mac is null), key index, key
 * flags, status}.  Nothing without a buffer. */
void wlan_vdev_send_install_key_complete(uint32_t vdev_id, const uint8_t *mac, uint32_t key_ix, uint32_t key_flags,
                                         uint32_t status);

/* Host commands 0x5006 and 0x5007 ({vdev_id}, an optional TLV for stop):
 * unknown ids and short commands do nothing. */
void wlan_vdev_stop_cmd_hdlr(const wmi_parsed_ent *cmd, uint32_t len);
void wlan_vdev_down_cmd_hdlr(const wmi_parsed_ent *cmd, uint32_t len);

/* ---- neighbours and records ------------------------------------------------------------ */

/*
 * Neighbours of stop and down that tests stand in for:
 *   tx_abort:       stop the MAC's transmission (default wal_tx_abort), 1
 *                   when stopped;
 *   resmgr_release: give back the vdev's channel requests and its
 *                   resource-manager link (default: stop and delete each
 *                   request, delete the link);
 *   migrate:        move the vdev to another MAC (default
 *                   wlan_vdev_migrate with the vdev's bit);
 *   pause:          pause the vdev for a module (default _wlan_vdev_pause,
 *                   no timeout, no callback).
 * wlan_vdev_stop_ops_set(null) restores the defaults.
 */
struct wlan_vdev_stop_ops {
    uint32_t (*tx_abort)(wal_pdev *pdev, uint32_t reason);
    void (*resmgr_release)(wlan_vdev *vdev);
    void (*migrate)(wlan_vdev *vdev, uint32_t to_mac);
    int32_t (*pause)(wlan_vdev *vdev, uint32_t module_id);
};
void wlan_vdev_stop_ops_set(const wlan_vdev_stop_ops *ops);
/* Gives back the vdev's channel requests and its resource-manager link
 * through the table's resmgr_release (a station's disconnect clean-up). */
void wlan_vdev_release_chreqs(wlan_vdev *vdev);

/* Calls so far (tests, dumps). */
struct wlan_vdev_stop_calls {
    uint32_t stops;
    uint32_t stops_active;        /* stops that found the vdev active */
    uint32_t downs;
    uint32_t stop_cmds;
    uint32_t down_cmds;           /* vdev_down_cnt of the device */
    uint32_t stopped_events;
    uint32_t aborts;
    uint32_t abort_fails;
};
const wlan_vdev_stop_calls *wlan_vdev_stop_calls_get(void);
/* Time (µs) the last stop command of the vdev arrived, 0 before any. */
uint64_t wlan_vdev_stop_cmd_time(uint32_t vdev_id);
