/*
 * Channel change of a pdev: pause its traffic, have the radio retuned (or
 * only its chain masks re-applied), record the new channel and resume.
 * Called on the pdev's owning thread; it runs to completion.
 */
#pragma once

#include <cstdint>

#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"

/* flags of wal_channel_change. */
#define WAL_CHAN_CHANGE_F_NO_RETUNE 0x2u /* apply chain masks only */
#define WAL_CHAN_CHANGE_F_HOME 0x8u      /* home-channel change */
#define WAL_CHAN_CHANGE_F_ML_PAUSE 0x10u /* also pause the partner pdev */

/* A channel-change request, built by the caller on its stack. */
struct wal_chan_change_req {
    wal_channel *chan;        /* target channel (the current one for masks only) */
    uint32_t chainmask_valid; /* non-zero: apply the masks below */
    uint16_t rx_chainmask;
    uint16_t tx_chainmask;
    uint32_t selfgen_chainmask; /* self-generated response frames; 0: unchanged */
    uint8_t class1_chainmask;   /* rate control's class-1 transmit mask (0: default) */
    uint8_t class0_chainmask;   /* same for class 0 */
    uint8_t selfgen_override_b; /* non-zero: replaces selfgen_chainmask in slot 1 */
    uint8_t selfgen_override_a; /* non-zero: replaces selfgen_chainmask in slot 0 */
};

/* 1 when the channel was applied by a full hardware reset, else 0.  A
 * request without a pdev, a request or a channel changes nothing (0). */
uint32_t wal_channel_change(wal_pdev *pdev, wal_chan_change_req *req, uint32_t flags);

/* GreenAP's chain-mask and channel-width change: flag bit 3 changes the
 * chain masks, bit 4 the phy mode (bit 0 narrows to 20 MHz, bit 1 clears
 * the narrowed mark); neither logs an error and changes nothing. */
void wal_set_greenap_channel(wal_pdev *pdev, uint32_t tx_chainmask, uint32_t rx_chainmask, uint32_t phy_mode,
                             const wal_channel *chan, uint32_t flag);

/* Pdev event published once the new channel is recorded. */
#define WAL_CHAN_CHANGE_EVT_DONE WAL_PDEV_EVT_CHAN_CHANGE_DONE
/* The record of events 0x100 and 0x80000 after the event word and the
 * spare word: a pointer to the pdev's current channel and a pointer to the
 * pdev's kept copy of the requested channel; both stay valid after the
 * change returns (handlers run later, on their own threads). */
struct wal_chan_change_evt {
    const wal_channel *cur_chan;
    const wal_channel *req_chan;
};

/* Channel flags bits the change tests. */
#define WAL_CHAN_FLAG_CLASS0 0x3u /* bits 0-1 */
#define WAL_CHAN_FLAG_DFS 0x104u  /* bits 2 and 8: radar-detection channel */
#define WAL_CHAN_FLAG_HOME 0x8u
#define WAL_CHAN_FLAG_NO_RADAR_CMD 0x20u
/* GreenAP word bits (wal_pdev::greenap_word). */
#define WAL_GREENAP_ENABLED (1u << 2)
#define WAL_GREENAP_NARROWED (1u << 26)

/* Causes and reasons of the full reset the change takes. */
#define WAL_CHAN_CHANGE_CAUSE_PAUSED 0x10u
#define WAL_CHAN_CHANGE_CAUSE_NOT_PAUSED 0x12u
#define WAL_CHAN_CHANGE_CAUSE_RX_DRAIN 0x800000u
#define WAL_CHAN_CHANGE_REASON_NOT_PAUSED 0x5Fu
#define WAL_CHAN_CHANGE_REASON 0x55u
/* pf_cnt of the log after a full reset or a chain-mask-only change. */
#define WAL_CHAN_CHANGE_PF_NONE 0xFFFFu

/* The channel-change history of a MAC: ten entries and the next index. */
#define WAL_CHAN_HIST_ENTRIES 10u
struct wal_chan_hist_ent {
    wal_channel chan;
    uint64_t time_ms;
    uint32_t caller[3];
};
struct wal_chan_hist {
    wal_chan_hist_ent ent[WAL_CHAN_HIST_ENTRIES];
    uint32_t idx;
};
/* The history of mac_id (null for a MAC outside the soc). */
wal_chan_hist *wal_chan_hist_get(uint32_t mac_id);

/* What the change keeps per MAC for rate control: the class chain masks,
 * the forced self-generated chain mask, the phase word and the channel
 * statistics block the change clears. */
struct wal_chan_rc_block {
    uint8_t class1_chainmask;
    uint8_t class0_chainmask;
    uint8_t force_selfgen_chainmask;
    uint32_t phase; /* 3 from the pause on */
    uint64_t stats64[2];
    uint32_t stats[13];
    uint32_t stats_state; /* 7 after a change */
};
wal_chan_rc_block *wal_chan_rc_block_get(uint32_t mac_id);

/* Non-zero once a change has triggered the DPD timer (cleared at entry). */
uint8_t wal_chan_change_dpd_triggered(void);

/* What the channel changes so far were asked (tests, dumps). */
struct wal_chan_change_trace {
    uint32_t count;
    uint32_t last_flags;
    uint32_t last_mac_id;
    wal_chan_change_req last_req; /* its chan points at last_chan */
    wal_channel last_chan;
};
const wal_chan_change_trace *wal_channel_change_trace(void);
