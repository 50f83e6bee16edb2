/*
 * The MAC half of the fast channel switch, and the MAC's channel-switch
 * context that lives beside its reset state.
 *
 * whal_channel_switch retunes a paused pdev without a full reset: under
 * the MAC mutex it asks the transceiver (command 0x10005) and the MAC
 * (status register 0x9288 bit 23, idle register 0x15440 = 0x1FFFFF)
 * whether a switch may run, reprograms the MAC for the band, has the
 * PHY/RF layer run its settings-sequence switch, resets the transmit
 * block for the channel and applies the PHY's MAC correction.  When the
 * switch cannot run it falls back to the full reset of the MAC
 * (wal_dev_reset_hw) with the failure as cause and reason 0x55; the MAC
 * mutex is released before that reset runs, so nothing the reset calls
 * can wait on it.  Runs on the thread that changes the pdev's channel.
 *
 * The pdev's PHY and the full reset are the WAL's, which its pdev attach
 * registers (whal_pdev_ops.h) before any channel change runs.
 */
#pragma once

#include <cstdint>

#include "chips/int/mac.h"
#include "types/wal_channel.h"

struct whal_dev;
struct wal_pdev;

/* Fallback reasons (reset cause bits of the fallback reset). */
#define WHAL_CS_FALLBACK_DISABLED 0x1u
#define WHAL_CS_FALLBACK_MAC_NOT_READY 0x2u
#define WHAL_CS_FALLBACK_TRX_REFUSED 0x2000u
#define WHAL_CS_FALLBACK_PHY 0x4000u
#define WHAL_CS_FALLBACK_ORIGIN_CHAN_CHANGE 2u
#define WHAL_CS_FALLBACK_RESET_REASON 0x55u

/* MAC registers the switch reads (window offsets) and their ready values. */
#define WHAL_CS_R_MAC_STATUS MAC_STATUS_OFF
#define WHAL_CS_MAC_STATUS_READY MAC_STATUS_TX_DRAINED
#define WHAL_CS_R_MAC_IDLE MAC_IDLE_OFF
#define WHAL_CS_MAC_IDLE_READY MAC_IDLE_READY

/* Trace ids of the switch's start and end records. */
#define WHAL_CS_TRACE_START 0x10009u
#define WHAL_CS_TRACE_END 0x20009u

/* The MAC's channel-switch context. */
struct whal_chan_switch_ctx {
    uint32_t fast_switch_enabled; /* 0: every switch falls back (1 at attach) */
    uint32_t status;              /* mirrored into the pdev after a change */
    uint16_t switch_count;
    uint16_t fallback_count; /* reasons 2, 0x2000 and 0x4000 */
    uint32_t fallback_pending;
    uint32_t fallback_origin;
    uint32_t fallback_reason;
    uint32_t correction_valid;
    uint32_t correction;   /* 9 bits */
    uint32_t bypass;       /* non-zero: the MAC state check is skipped */
    uint32_t last_profile; /* the profile word of the last switch */
    /* What the MAC reprogramming was asked. */
    uint32_t mac_programs;
    uint32_t mac_band; /* 1: 2.4 GHz, 2: above 2999 MHz */
    uint32_t mac_applies;
    uint32_t corrections_applied;
};
/* The context of mac_id (null for a MAC this image does not drive). */
whal_chan_switch_ctx *whal_chan_switch_ctx_get(uint32_t mac_id);
/* Start values of mac_id's context (whal_attach): fast switch enabled. */
void whal_chan_switch_ctx_init(uint32_t mac_id);

/* The tick stamps of the last switch: T0 start, T1 after the trace and
 * count, T2 after the checks, T3 after the MAC reprogramming, T4 after
 * the PHY sequence, T5 after the transmit reset, T6 after the unlock. */
struct whal_chan_switch_timing {
    uint64_t t[7];
};
const whal_chan_switch_timing *whal_chan_switch_timing_get(void);

/* 0 when the channel was applied by the fast (or eMLSR) switch, 1 when the
 * fallback reset was used.  home is flags bit 3 of the channel change.
 * Without the WAL's operations it does nothing and answers 0. */
uint32_t whal_channel_switch(wal_pdev *pdev, whal_dev *whal, const wal_channel *orig, uint32_t home);

/* The MAC reprogramming for band (1 or 2), the MAC's per-band settings and
 * the PHY's correction value; counted in the context. */
void whal_chan_switch_mac_program(whal_dev *whal, uint32_t band);
void whal_chan_switch_mac_apply(whal_dev *whal);
void whal_apply_mac_correction(whal_dev *whal, whal_chan_switch_ctx *ctx);

/* The index of the primary 20 MHz channel of c counted from the low edge
 * of its operating bandwidth: (primary - 10 + half the bandwidth -
 * centre) / 20 in MHz.  At 160 MHz a second centre 40 MHz from the first
 * is the centre of the 160 MHz; a second centre further away (80+80)
 * counts the primary within its own 80 MHz.  0 for a 20 MHz channel; an
 * index outside the bandwidth records an error trace and gives 0. */
uint8_t whal_chan_pri20_index(const wal_channel *c);
