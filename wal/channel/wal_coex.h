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
    uint8_t three_ant; /* the MAC transmits on at least three chains */
    uint16_t new_freq; /* mhz of the last channel */
    uint8_t selfgen_prio; /* coexistence priority of the MAC's self-generated frames (0-15) */
};
struct wal_coex_timer_rec {
    cmnos_timer timer;
    wal_pdev *pdev;
    uint32_t word;
    uint32_t rearms; /* re-arms with a zero time-out */
};
/* The forced weight record: per-class {WLAN-interval weight, BT-interval
 * weight} pairs (classes 0 BE, 1 BK, 2 VI, 3 VO, 4 beacon, 5 other
 * management) that en_force_pkt_prio applies to transmit weights. */
#define WAL_COEX_FORCE_CLASSES 6u
#define WAL_COEX_FORCE_BCN 4u
#define WAL_COEX_FORCE_MGMT 5u
struct wal_coex_forced_wght {
    uint8_t force;
    uint32_t interval_us, wlan_us, bt_us;
    uint32_t cfg_value;
    uint8_t pair[WAL_COEX_FORCE_CLASSES][2];
    uint32_t en_force_pkt_prio;
};
/* Coex frame types of the arbiter (16: not classified). */
#define WAL_COEX_FT_TYPES 16u
#define WAL_COEX_FT_NONE 16u
#define WAL_COEX_WGHT_BYTES 44u
#define WAL_COEX_WGHT_TX 8u  /* byte of transmit type 0 */
#define WAL_COEX_WGHT_RX 24u /* byte of receive type 0 */

/* A self-generated frame as the transmit path describes it to coex: the
 * frame control's first byte (type bits 2-3, subtype bits 4-7), the
 * access category of a QoS data frame, and the BT-side priority coex
 * stores back. */
struct wal_coex_frame_desc {
    uint8_t fc0;
    uint8_t ac;
    uint8_t bt_prio;
};

struct wal_coex_ctx {
    wal_coex_band_rec band[WAL_COEX_MACS];
    wal_coex_timer_rec timer[WAL_COEX_MACS];
    uint16_t range_low, range_high;
    uint32_t range_mode; /* non-zero: the channel is the range's midpoint less 2402 */
    uint32_t coex_chan;
    uint8_t alt_chm[WAL_COEX_MACS];
    uint8_t mac_suspend[WAL_COEX_MACS]; /* parameter 27: the MAC is suspended by the host */
    /* the alternate chain mask: requests and applied values of transmit
     * [0] and self-generated [1] frames, the pending flag, the chain bits
     * (3: BT needs the alternate chain, 4: self-generated) and whether the
     * MAC is active (the coex engine keeps it) */
    uint8_t alt_req[WAL_COEX_MACS][2], alt_applied[WAL_COEX_MACS][2];
    uint8_t alt_pending[WAL_COEX_MACS];
    uint8_t chain_bits[WAL_COEX_MACS];
    uint8_t mac_active[WAL_COEX_MACS];
    uint32_t alt_programs[WAL_COEX_MACS];
    uint32_t err0; /* Error bits of the alternate chain mask (0x1: no pdev) */
    /* the forced weights and the last weight set programmed */
    wal_coex_forced_wght forced;
    uint8_t wght_set[WAL_COEX_WGHT_BYTES];
    /* coex parameters the pdev configuration sets (ids 8, 11, 16, 24, 25) */
    uint8_t param8, param24, param25;
    uint32_t param11, param16;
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

/* The coex frame type of a self-generated frame (WAL_COEX_FT_NONE when
 * the classification has none); stores the type's BT-side transmit weight
 * of the last programmed set in the descriptor.  With en_force_pkt_prio
 * a QoS data frame is typed by its access category. */
uint32_t wal_coex_selfgen_prio(wal_coex_frame_desc *desc);

/* The MAC's chain flags from its transmit chain mask: the two-chain flag
 * (bits 0 and 1 set) and the three-antenna flag (at least three chains).
 * The channel change and the hardware-mode change call it; a MAC past
 * WAL_COEX_MACS, or a call before the attach, changes nothing.  The
 * second form answers the three-antenna flag (0 without a record). */
void wal_coex_update_mac_3ant(uint32_t mac_id, uint32_t tx_chainmask);
uint32_t wal_coex_mac_3ant(uint32_t mac_id);
/* Recomputes the coexistence channel from the range and programs it. */
void wal_coex_update_wlan_channel(void);
/* Coexistence parameters of the pdev configuration: id 8 a byte, ids 11
 * and 16 words, ids 24 and 25 bytes, id 27 the MAC's host-suspend byte
 * (only for a MAC below WAL_COEX_MACS).  Other ids, and a call before the
 * attach, change nothing. */
#define WAL_COEX_PARAM_8 8u
#define WAL_COEX_PARAM_11 11u
#define WAL_COEX_PARAM_16 16u
#define WAL_COEX_PARAM_24 24u
#define WAL_COEX_PARAM_25 25u
#define WAL_COEX_PARAM_MAC_SUSPEND 27u
void wal_coex_set_param(uint32_t id, uint32_t mac_id, uint32_t value);
/* The parameter's value (0 for an id or MAC without a field). */
uint32_t wal_coex_get_param(uint32_t id, uint32_t mac_id);
/* The alternate chain mask of the pdev's 2.4 GHz transmissions: enable
 * non-zero sets both requests; on a 2.4 GHz channel enable 3 asks for 2
 * where the chain bit (3 transmit, 4 self-generated) is set.  A changed
 * request is applied at once while the MAC is active, else kept pending.
 * Without a pdev: Error bit 0x1. */
void WAL_COEX_ALT_CHM(wal_pdev *pdev, uint8_t enable);
