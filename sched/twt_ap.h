/*
 * TWT on the access point as the transmit path calls it: the event entry
 * through which the connection pause tells the TWT module that a vdev was
 * paused; and the broadcast TWT element of the beacon.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_vdev;

/* Event kind of a paused vdev. */
#define TWT_AP_EVT_VDEV_PAUSED 7u

/* The event record (88 bytes): the kind, then kind 7's pdev, vdev and the
 * vdev's flag bit 15. */
struct twt_ap_pause_evt {
    uint32_t kind;
    wal_pdev *pdev;
    wal_vdev *vdev;
    uint32_t keep;
    uint8_t rest[72];
};
static_assert(sizeof(void *) != 4 || sizeof(twt_ap_pause_evt) == 88, "TWT event record is 88 bytes");

/* Takes an event record of len bytes on the pdev's scheduler thread.  It
 * records the event; no TWT session is kept, so nothing else is done. */
void twt_ap_pause_event(void *ctx, const twt_ap_pause_evt *evt, uint32_t len);
/* Events taken, and the last one (tests, dumps). */
struct twt_ap_evt_rec {
    uint32_t count;
    twt_ap_pause_evt last;
};
const twt_ap_evt_rec *twt_ap_evt_rec_get(void);

/* The broadcast TWT element of the vdev's beacon into buf (260 bytes):
 * non-zero when one was written.  No broadcast TWT schedule is kept, so
 * nothing is written and the result is 0. */
#define AP_BTWT_IE_BUF_BYTES 260u
uint32_t ap_btwt_update_ie(wal_vdev *vdev, uint8_t *buf);
