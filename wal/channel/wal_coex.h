/*
 * The WAL's coexistence context: per MAC the band record and the timer
 * record the channel change updates, and the WLAN's 2.4 GHz range that
 * the coexistence channel is computed from.
 *
 * The context exists once wal_coex_attach has run (the coexistence
 * layer's attach); before that wal_coex_ctx_get answers null and the
 * channel change leaves coexistence alone.  Read and written on the
 * thread that changes a pdev's channel; the MAC's coexistence timer
 * belongs to the thread that arms it.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"

struct wal_pdev;

#define WAL_COEX_MACS 2u
#define WAL_COEX_BAND_2G 0u
#define WAL_COEX_BAND_5G 1u
#define WAL_COEX_BAND_6G 2u
#define WAL_COEX_BAND_NONE 0xFFu
#define WAL_COEX_CXC_2G 0x1u
#define WAL_COEX_CXC_SINGLE 0x4u
#define WAL_COEX_TIMER_WORD 0x100u

struct wal_coex_band_rec {
    uint8_t band;      /* WAL_COEX_BAND_* */
    uint8_t cxc;       /* configuration byte */
    uint8_t two_chain; /* the MAC's transmit chain mask has bits 0 and 1 */
    uint16_t new_freq; /* mhz of the last channel */
    uint8_t selfgen_prio; /* coexistence priority of the MAC's self-generated frames (0-15) */
};
struct wal_coex_timer_rec {
    cmnos_timer timer;
    wal_pdev *pdev;
    uint32_t word;
    uint32_t rearms; /* re-arms with a zero time-out */
};
struct wal_coex_ctx {
    wal_coex_band_rec band[WAL_COEX_MACS];
    wal_coex_timer_rec timer[WAL_COEX_MACS];
    uint16_t range_low, range_high;
    uint32_t range_mode; /* non-zero: the channel is the range's midpoint less 2402 */
    uint32_t coex_chan;
    uint8_t alt_chm[WAL_COEX_MACS];
    uint8_t mac_suspend[WAL_COEX_MACS]; /* parameter 27: the MAC is suspended by the host */
};

/* The coexistence priority of self-generated frames that rec's MAC
 * sends (0 without a record), and its setter (the coexistence layer's
 * configuration; values above 15 keep their low four bits). */
uint32_t wal_coex_selfgen_prio(const wal_coex_band_rec *rec);
void wal_coex_selfgen_prio_set(uint32_t mac_id, uint32_t prio);

/* Null until wal_coex_attach. */
wal_coex_ctx *wal_coex_ctx_get(void);
/* Makes the context (bands not set) or forgets it (detach; tests). */
void wal_coex_attach(void);
void wal_coex_detach(void);

/* The MAC's two-chain flag from a transmit chain mask. */
void wal_coex_update_mac_3ant(uint32_t mac_id, uint32_t tx_chainmask);
/* Recomputes the coexistence channel from the range and programs it. */
void wal_coex_update_wlan_channel(void);
/* Coexistence parameters: id 27 is the MAC's host-suspend byte (for a
 * MAC below WAL_COEX_MACS).  No other id has a field in this context:
 * they, and a call before the attach, change nothing. */
#define WAL_COEX_PARAM_MAC_SUSPEND 27u
void wal_coex_set_param(uint32_t id, uint32_t mac_id, uint32_t value);
/* The parameter's value (0 for an id or MAC without a field). */
uint32_t wal_coex_get_param(uint32_t id, uint32_t mac_id);
/* The pdev's coexistence alternate chain mask. */
void WAL_COEX_ALT_CHM(wal_pdev *pdev, uint8_t chainmask);
