/*
 * FILS discovery timing of a pdev.
 *
 * One vdev of a pdev at a time sends FILS discovery frames between its
 * beacons.  wal_vdev_set_fils_period takes the vdev and the period the
 * WLAN layer hands over; the pdev's FILS timer then raises the discovery
 * alert (pdev event WAL_PDEV_EVT_DISC_ALERT, payload {vdev id}) once per
 * period while the vdev is an up access point.  The WLAN layer answers the
 * alert with the frame (or the host's alert event).  Everything runs on
 * the pdev's thread ("WLAN RT0"): the command that sets the period arms
 * the timer on that thread's list, whose expiry runs wal_fils_timer_intr.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"

struct wal_pdev;
struct wal_vdev;

#define WAL_FILS_NO_VDEV 0xFFFFFFFFu

/* FILS discovery state of one pdev. */
struct wal_fils_pdev {
    cmnos_timer timer;
    uint32_t vdev_id;   /* the vdev sending FILS frames, WAL_FILS_NO_VDEV for none */
    uint32_t period_us; /* 0: off */
    uint32_t armed;     /* the timer runs on the pdev's thread */
    uint32_t alerts;    /* discovery alerts raised */
    uint32_t refused;   /* periods refused for another vdev holding the timer */
    uint64_t last_tsf;  /* the vdev's TSF at the last alert */
};

/* Gives the vdev FILS discovery at period_us (0 switches it off).  Another
 * vdev of the pdev holding a non-zero period refuses it, logged "Fils is
 * already enabled on some other vdev. fils_period %d vdev_id %d
 * old_fils_period %d old_vdev_id %d"; a holder no longer in the pdev's
 * table holds nothing.  0 when taken, -1 when refused or without vdev or
 * pdev. */
int wal_vdev_set_fils_period(wal_vdev *vdev, uint32_t period_us);

/* The pdev's FILS timer expiry: raises the discovery alert of the pdev's
 * FILS vdev when it is an up access point with a period, and records the
 * TSF; a FILS vdev gone from the pdev's table gives the timer up.  0. */
uint32_t wal_fils_timer_intr(wal_pdev *pdev);

/* Whether the MAC of the pdev carries FILS discovery frames, the 6 GHz
 * band's discovery: 1 when its hardware capability block names the 6 GHz
 * band (WAL_MAC_BAND_6G) or its current channel lies in 5925-7125 MHz;
 * 0 otherwise and for no pdev.  On a device of more than one pdev the
 * WLAN layer hands a MAC that does not carry them period 0; the one MAC of
 * a single-pdev device carries them on every band. */
uint32_t wal_pdev_fils_supported(const wal_pdev *pdev);

/* The pdev's FILS state (null for no pdev or an unknown MAC). */
const wal_fils_pdev *wal_fils_get(const wal_pdev *pdev);
