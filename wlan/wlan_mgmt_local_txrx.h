/*
 * Frames the firmware sends for itself.
 *
 * Firmware modules (the channel manager's CTS-to-self and its release
 * frame, later keep-alive, power-save and action frames) hand a frame
 * kind, a TID and a rate here; the frame is built and queued on the WAL
 * management transmit of the vdev's MAC, and the caller's completion runs
 * when the WAL reports the frame done.  Runs on the caller's thread
 * ("WLAN RT0").
 *
 * This form builds the two control frames the channel manager sends; the
 * frame builders of the other kinds join it with the local management
 * frames.
 */
#pragma once

#include <cstdint>

struct wlan_vdev;
struct wlan_peer;

/* Completion of a locally sent frame: (context, status 0 sent, else failed). */
typedef void (*wlan_mgmt_local_cmpl_fn)(void *ctx, int32_t status);

/* Frame-generator kinds built here. */
#define WLAN_FRMGEN_CTS2SELF 0xB00400u      /* CTS to the vdev's own address */
#define WLAN_FRMGEN_CTS2SELF_REL 0xB04000u  /* CF-End: releases the NAV */

/* Longest duration a frame's duration field carries (µs). */
#define WLAN_FRM_DURATION_MAX 32767u

/* Builds a frame of kind (duration in µs, capped) from vdev's address and
 * queues it on tid at rate on the vdev's MAC.  0: queued, cmpl(ctx, status)
 * follows exactly once; -1: refused (no, or a free, vdev; unknown kind; no
 * buffer; the WAL did not take it) and no completion follows. */
int32_t wlan_mgmt_local_send_ctrl(wlan_vdev *vdev, wlan_peer *peer, uint32_t kind, uint32_t duration_us,
                                  uint32_t tid, uint32_t rate, wlan_mgmt_local_cmpl_fn cmpl, void *ctx);

/* The latest frame queued here, and the number of frames (tests, dumps). */
struct wlan_mgmt_local_send_rec {
    uint32_t count;
    uint32_t vdev_id;
    uint32_t kind;
    uint32_t tid;
    uint32_t rate;
    uint32_t len;
    uint8_t frame[16];
};
const wlan_mgmt_local_send_rec *wlan_mgmt_local_send_rec_get(void);
/* Forgets the record and the frames still in flight (tests). */
void wlan_mgmt_local_send_reset(void);
