/*
 * Calibration coordination with BT (wal_coex_cal.cpp).  A calibration on
 * the shared 2.4 GHz front end must not overlap the other side's
 * transmissions: WLAN asks BT with a calibration request (type 3) before
 * its own calibration and reports done (type 5) after it; BT asks WLAN
 * (type 0 or 7), WLAN grants with its TSF (type 4) and keeps the coex MAC
 * awake until BT reports done (type 2).  The PHY's calibration hook calls
 * wal_coex_cal_hook at the start and end of each WLAN calibration.
 *
 * In the factory-test image a WLAN calibration polls for BT's answers:
 * up to the poll count times 500 µs for the grant, after which the
 * calibration is refused.  The hook may run on the calibration thread
 * while the coex owner thread writes the states; those are single bytes.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"

/* BtCalState */
#define WAL_COEX_BTCAL_IDLE 0u
#define WAL_COEX_BTCAL_PENDING 1u /* BT request during a WLAN calibration */
#define WAL_COEX_BTCAL_GRANTED 2u /* BT calibrating */
#define WAL_COEX_BTCAL_DONE 3u
#define WAL_COEX_BTCAL_DONE_NO_GRANT 4u
#define WAL_COEX_BTCAL_TIMEOUT 6u
/* WlanCalState */
#define WAL_COEX_WLANCAL_IDLE 0u
#define WAL_COEX_WLANCAL_REQUESTED 1u
#define WAL_COEX_WLANCAL_RUNNING 2u
#define WAL_COEX_WLANCAL_DONE 3u
#define WAL_COEX_WLANCAL_REFUSED 5u
#define WAL_COEX_WLANCAL_NOT_NEEDED 7u

#define WAL_COEX_CAL_POLL_COUNT 1000u
#define WAL_COEX_CAL_POLL_US 500u
#define WAL_COEX_CAL_TIMER_US 250000u
#define WAL_COEX_CAL_BAND_5G 12u
#define WAL_COEX_CAL_BAND_2G 3u
#define WAL_COEX_CAL_HIST_ENTRIES 16u

struct wal_coex_cal_hist_ent {
    uint32_t time;
    uint32_t event;
    uint32_t w[4];
};
/* Two rings (0 BT side, 1 WLAN side), and a second pair for the factory
 * test. */
struct wal_coex_cal_hist {
    wal_coex_cal_hist_ent ring[4][WAL_COEX_CAL_HIST_ENTRIES];
    uint8_t idx[4];
};

struct wal_coex_cal_ctx {
    cmnos_timer timer;
    uint8_t held;                /* MACs whose sleep is held for a BT calibration */
    volatile uint8_t bt_state;   /* BtCalState */
    volatile uint8_t wlan_state; /* WlanCalState */
    uint8_t timer_pending;
    uint16_t poll_count;
    uint8_t band_flags;
    uint8_t cal_active; /* the MCI calibration-active flag */
    uint64_t start_ms;
    uint32_t cal_id;
    uint32_t requests_sent; /* CAL REQ messages sent */
    uint32_t grants_sent;
    uint32_t dones_sent;
};

/* Creates the context zeroed with the poll count 1000 (the coex attach). */
void wal_coex_cal_attach(void);
void wal_coex_cal_forget(void);
/* The context (null before the attach). */
wal_coex_cal_ctx *wal_coex_cal_get(void);
const wal_coex_cal_hist *wal_coex_cal_hist_get(void);

/* The PHY calibration hook: event 1 starts a WLAN calibration (1 go
 * ahead, 0 refused), any other event ends it (1). */
uint32_t wal_coex_cal_hook(uint32_t cal_id, uint32_t chan_mhz, uint32_t event);
uint32_t wal_coex_wlan_cal_start(void);
void wal_coex_wlan_cal_end(void);
/* An incoming calibration message of type 0, 1, 2 or 7. */
void COEX_RX_MCI_GPM_BT_CAL_MSG(uint32_t type);
/* Sends the grant with the TSF. */
void wal_coex_cal_grant(void);
/* The calibration timer step (deferred call 6 off the owner thread). */
void wal_coex_cal_timer(void);
void wal_coex_cal_hist_add(uint32_t ring, uint32_t event, uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3);
