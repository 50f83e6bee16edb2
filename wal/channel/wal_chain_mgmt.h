/*
 * The pdev's hardware chain masks: reading them, mapping a mask onto this
 * MAC's RF chains, and changing them.
 *
 * A change of chain masks is carried out as a channel change on the same
 * channel that only re-applies the masks (no retune).  Afterwards the masks
 * the radio really took are read back, rate control's transmit masks follow
 * them, and pdev event 0x2000 tells the listeners.  All of it runs on the
 * pdev's owning thread, and a change must not overlap another channel
 * change of the same pdev.
 */
#pragma once

#include <cstdint>

#include "wal/wal_pdev.h"

/* Bands of the per-band masks of a change record. */
#define WAL_CM_BAND_2G 0u          /* channels below WAL_CHAN_5G_FIRST_MHZ */
#define WAL_CM_BAND_5G 1u          /* 5 and 6 GHz channels */
#define WAL_CM_BANDS 2u

/* Status words of wal_chainmask_change. */
#define WAL_CM_OK 0u
#define WAL_CM_EINVAL 3u

/* A request to change the chain masks of a pdev. */
struct wal_chainmask_change_rec {
    uint8_t change;                           /* non-zero: new masks are asked for */
    uint8_t chan_valid;                       /* non-zero: chan holds the channel to apply them on */
    uint16_t reserved;                        /* zero */
    wal_channel chan;                         /* that channel, normally the pdev's current one */
    uint16_t tx_chainmask[WAL_CM_BANDS];      /* transmit mask to use on a channel of each band */
    uint16_t rx_chainmask[WAL_CM_BANDS];      /* receive mask, likewise */
};

/* The transmit and receive masks the radio runs with.  Declared with the
 * WAL device's operations (wal/wal_dev.h):
 *   void wal_get_hw_chainmask(wal_pdev *pdev, uint32_t *tx, uint32_t *rx); */

/* mask (one bit per chain of this MAC) as a mask of the radio's RF chains;
 * rx selects the receive chains, 0 the transmit ones. */
uint32_t wal_get_shifted_rf_chainmask(wal_pdev *pdev, uint32_t mask, uint32_t rx);

/* Changes the pdev's masks on its current channel: WAL_CM_OK, or
 * WAL_CM_EINVAL (nothing touched) for no pdev, a zero mask or one wider
 * than 16 bits. */
uint32_t wal_set_hw_chainmask(wal_pdev *pdev, uint32_t tx, uint32_t rx);

/* Applies a change record.  A change without a channel, a channel without
 * a change, or a zero mask for the channel's band returns WAL_CM_EINVAL
 * without touching the hardware; a record asking for nothing returns
 * WAL_CM_OK and does nothing.  Otherwise: channel change with flags 2, the
 * masks read back, rate control's transmit masks (both entries) set to the
 * read-back transmit mask, event 0x2000 {tx u16, rx u16} published. */
uint32_t wal_chainmask_change(wal_pdev *pdev, const wal_chainmask_change_rec *rec);

/* Payload of pdev event 0x2000: the transmit mask, then the receive mask,
 * 16 bits each, little-endian. */
#define WAL_CM_EVT_PAYLOAD_BYTES 4u
