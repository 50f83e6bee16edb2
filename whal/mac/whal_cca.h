/*
 * The MAC's channel counters, read through the WHAL: the fifteen CCA
 * counters, the cycle, transmit and receive counters and the per-segment
 * busy counters of a MAC register window.
 *
 * Called on the pdev's WLAN thread by the pdev monitor and the
 * interference detection.  The counter reads write only the counters'
 * freeze bit; the hardware clears nothing on a read.
 */
#pragma once

#include <cstdint>

#include "chips/int/mac.h"

struct whal_dev;

#define WHAL_CCA_COUNTERS MAC_CCA_COUNTERS
#define WHAL_SEG_BUSY_COUNTERS MAC_SEG_BUSY_COUNTERS
#define WHAL_SEG_BUSY_MASK MAC_SEG_BUSY_MASK

/* Fills out[0..14] with the CCA counters (0 transmit, 1 receive, 2 CCA
 * busy, 3 own-BSS receive, 4 pre-receive, 8 cycles, 12 virtual CCA; from
 * window 0x17834, 0x17850, 0x1782C, 0x17848, 0x17830, 0x17838, 0x1783C,
 * 0x17840, 0x17844, 0x1526C, 0x15270, 0x15274, 0x1784C, 0xC2C4, 0xC2C8)
 * with the counters frozen.  With the handle's counter check on, counters
 * 2 and 4 reading all ones are re-read up to five times, 20 us apart (logged
 * when they stay so); the last values read are returned either way.  0, or
 * 3 without a handle or buffer (out is then untouched). */
uint32_t whalGetCCACounters_itr(const whal_dev *whal, uint32_t *out);
/* The five-counter record: transmit, receive, CCA busy, cycles, own-BSS
 * receive; the busy counters retried as above, the counters not frozen.
 * 0, or 3 without a handle or buffer. */
#define WHAL_CCA5_COUNTERS 5u
uint32_t whalGetCCACounters(const whal_dev *whal, uint32_t *out);
/* The cycle, transmit and receive counters; 0, or 3 without a handle. */
uint32_t whal_get_cycle_tx_rx(const whal_dev *whal, uint32_t *cycle, uint32_t *tx, uint32_t *rx);
/* The channel counters a host survey reads, in this order: 0 CCA busy
 * (counter 2, retried as above), 1 cycles, 2 transmit and 3 receive (the
 * window's cycle, transmit and receive counters), 4 own-BSS receive (CCA
 * counter 3), all read with the counters frozen, so that they agree.  0,
 * or 3 without a handle or buffer (out is then untouched). */
#define WHAL_CHAN_COUNTERS 5u
#define WHAL_CHAN_BUSY 0u
#define WHAL_CHAN_CYCLE 1u
#define WHAL_CHAN_TX 2u
#define WHAL_CHAN_RX 3u
#define WHAL_CHAN_RX_BSS 4u
uint32_t whal_get_chan_counters(const whal_dev *whal, uint32_t out[WHAL_CHAN_COUNTERS]);
/* The 20-bit busy counter of 20 MHz segment seg (0 the primary); 0 for a
 * segment out of range or without a handle. */
uint32_t whal_get_seg_busy(const whal_dev *whal, uint32_t seg);

/* ---- channel mitigations of the pdev monitor and the interference check ---- */

/* The MAC's pre-receive table: 21 entries, entry i's register at window
 * offset 0x17738 + 4 i.  An entry takes part when it is enabled or its bit
 * is in the global entry mask. */
#define WHAL_PRE_RX_ENTRIES 21u
#define WHAL_PRE_RX_REG0 0x17738u
struct whal_pre_rx_entry {
    uint8_t enabled;
    uint32_t ctrl; /* bit 0: pre-receive back-off on */
    uint32_t base; /* base bits or-ed into the register */
};
/* The table of MAC mac_id (null for a MAC out of range). */
#define WHAL_PRE_RX_MACS 3u
whal_pre_rx_entry *whal_pre_rx_table(uint32_t mac_id);
extern uint32_t g_whal_pre_rx_entry_mask;
/* Sets bit 0 of every taking-part entry's control word to on and writes
 * control | base into its register; 1 when a register was written, else
 * 0 (also without a handle). */
uint32_t whal_set_pre_rx_bkoff(const whal_dev *whal, uint32_t on);

/* The airtime counters of the MAC's vdev of index vdev_idx: the index
 * register selects the vdev, then the 28-bit counter and the 36-bit one
 * (two registers, bits 32-35 in the second) are read, masked to their
 * widths.  The caller keeps the selection and the reads together (the
 * statistics thread is the only reader).  0, or 3 without a WHAL. */
#define WHAL_VDEV_AIRTIME_MASK28 MAC_VDEV_AIRTIME_MASK28
#define WHAL_VDEV_AIRTIME_MASK36 MAC_VDEV_AIRTIME_MASK36
uint32_t whal_vdev_airtime_read(const whal_dev *whal, uint32_t vdev_idx, uint32_t *cnt28, uint64_t *cnt36);
/* The tag a transmission carries so that its air time counts for the
 * MAC's vdev of index vdev_idx (in a PPDU descriptor's header, or the air
 * port's vdev register); 0, which names none, for an index the counters
 * do not have. */
inline uint8_t whal_vdev_airtime_tag(uint32_t vdev_idx)
{
    return vdev_idx < MAC_VDEV_AIRTIME_VDEVS ? (uint8_t)(MAC_VDEV_AIRTIME_TAG_VALID | vdev_idx) : (uint8_t)0;
}

/* Refreshes the MAC counters before a monitor pass.  The model's counters
 * are registers read directly, so this only counts the call. */
void whal_update_mac_counters(const whal_dev *whal);

/* The operating bandwidth (0 20, 1 40, 2 80, 3 160 MHz) and the ACK block
 * of a MAC.  The MAC's transmit and response paths read the values kept
 * here; the calls program no register. */
void whal_set_chan_bw(const whal_dev *whal, uint32_t bw_code);
void whal_set_ack_blk(const whal_dev *whal, uint32_t on);
struct whal_chan_mitig {
    uint32_t bw_code;
    uint32_t bw_calls;
    uint32_t ack_blk;
    uint32_t ack_calls;
    uint32_t counter_updates;
};
/* The values of MAC mac_id (null for a MAC out of range). */
whal_chan_mitig *whal_chan_mitig_of(uint32_t mac_id);
