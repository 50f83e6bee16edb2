/*
 * Channel change of a pdev: pause its traffic, have the radio retuned (or
 * only its chain masks re-applied), record the new channel and resume.
 * Called on the pdev's owning thread; it runs to completion.
 */
#pragma once

#include <cstdint>

#include "wal/wal_pdev.h"

/* flags of wal_channel_change. */
#define WAL_CHAN_CHANGE_F_NO_RETUNE 0x2u    /* apply chain masks only */
#define WAL_CHAN_CHANGE_F_HOME 0x8u         /* home-channel change */
#define WAL_CHAN_CHANGE_F_ML_PAUSE 0x10u    /* also pause the partner pdev */

/* A channel-change request, built by the caller on its stack. */
struct wal_chan_change_req {
    wal_channel *chan;            /* target channel (the current one for masks only) */
    uint32_t chainmask_valid;     /* non-zero: apply the masks below */
    uint16_t rx_chainmask;
    uint16_t tx_chainmask;
    uint32_t selfgen_chainmask;   /* self-generated response frames; 0: unchanged */
    uint8_t class1_chainmask;     /* rate control's class-1 transmit mask (0: default) */
    uint8_t class0_chainmask;     /* same for class 0 */
    uint8_t selfgen_override_b;   /* non-zero: replaces selfgen_chainmask in slot 1 */
    uint8_t selfgen_override_a;   /* non-zero: replaces selfgen_chainmask in slot 0 */
};

/* 1 when the channel was applied by a full hardware reset, else 0. */
uint32_t wal_channel_change(wal_pdev *pdev, wal_chan_change_req *req, uint32_t flags);

/* What the channel changes so far were asked (tests, dumps). */
struct wal_chan_change_trace {
    uint32_t count;
    uint32_t last_flags;
    uint32_t last_mac_id;
    wal_chan_change_req last_req;   /* its chan points at last_chan */
    wal_channel last_chan;
};
const wal_chan_change_trace *wal_channel_change_trace(void);
void wal_channel_change_trace_reset(void);

/* ---- what the transmit reset reads of the WAL ------------------------------------- */

/* PHY modes (bit n: mode n) whose channels are not home channels to the
 * transmit reset; 0 at start. */
uint64_t wal_chan_excluded_phymodes(void);
void wal_chan_excluded_phymodes_set(uint64_t mask);
/* Non-zero: the transmit reset logs its step durations; 0 at start. */
uint32_t wal_xmit_reset_log_on(void);
void wal_xmit_reset_log_set(uint32_t on);
