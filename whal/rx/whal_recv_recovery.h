/*
 * Receive recovery checks: what is wrong when a MAC's receive path stalls.
 *
 * The WAL's receive error handler, its periodic receive-recovery check and
 * the receive stop (when the PCU does not drain) ask these checks about
 * receive-DMA source rings that ran empty, REO destination rings that are
 * full, a receive PCU whose state machine hangs, a receive DMA stuck on
 * back-pressure and an SFM whose pending count does not move.  They read
 * hardware state only, report small codes and masks, log and trace what
 * they find; the watchdog handler may flush the receive path.
 */
#pragma once

#include <cstdint>

struct whal_dev;

/* Ring type bits of the empty-ring checks. */
#define WHAL_RECV_RING_SW2RXDMA_BUF 0x1u
#define WHAL_RECV_RING_FW2RXDMA 0x2u
#define WHAL_RECV_RING_WBM2RXDMA_LINK 0x4u
#define WHAL_RECV_RING_STATBUF 0x200u

/* Results of whal_recv_check_rxdma_rings. */
#define WHAL_RECV_RING_OK 0u
#define WHAL_RECV_RING_EMPTY 1u
#define WHAL_RECV_RING_STUCK 2u

/* Sets *out to the type of the first empty receive-DMA source ring (0 when
 * none) and returns 0, 1 (empty) or 2 (empty at an unchanged head for more
 * than 1.5 x the MAC's threshold). */
uint32_t whal_recv_check_rxdma_rings(whal_dev *dev, uint32_t *out);
/* Sets *out to the OR of the mask bits of the full REO rings (0 when none). */
void whal_recv_check_reo_rings(whal_dev *dev, uint32_t *out);
/* WHAL_RECV_RING_STATBUF when the status-buffer ring is set up and empty,
 * else 0. */
uint32_t whal_recv_check_statbuf_ring(whal_dev *dev);

/* Snapshot of the receive DMA's debug state; records an error trace when
 * the DMA is stuck with source-0 error bit 3 and no recovery word set. */
void whal_recv_rxdma_hang_check(whal_dev *dev);
/* The capture record takes the PPDU id and the four FSM status words. */
void whal_recv_capture_rxpcu_fsm_data(whal_dev *dev);
/* 1 when the receive PCU's test bus shows state 9, else 0. */
uint32_t whalIsRxpcuGseWdogWar(whal_dev *dev);
/* Receive PCU watchdog handling: 8 flush issued, 9 no flush condition,
 * 14/15 long-duration watchdog, 15/18 state-machine cases, 17 re-armed. */
uint32_t whalRecvPcu0HangHandler(whal_dev *dev);
/* The MAC's error word of source 6. */
uint32_t whal_recv_err6_get(whal_dev *dev);
/* 9 when the receive DMA's destination rings show real back-pressure,
 * else 5 (logged and ignored). */
uint32_t whal_recv_rxdma_dest_backpressure_check(void);
/* 1 when the SFM's pending count stays unchanged and non-zero with the PCU
 * busy for n polls out of n + 1, else 0. */
uint32_t whal_recv_sfm_pending_check(uintptr_t regs, uint32_t n);

/* The count of the host interface's WMI messages waiting to go out (the
 * instance's), for the empty-ring report; HTC registers it at its start. */
void whal_recv_wmi_pending_fn_set(uint32_t (*fn)(uint32_t instance));

/* Debug snapshot of whal_recv_rxdma_hang_check. */
struct whal_recv_rxdma_snapshot {
    uint32_t err0;
    uint32_t dbg_d;
    uint32_t dbg_e;
    uint32_t bits; /* the single status bits read, one per bit position */
    uint32_t reads[3];
    uint32_t stuck;
};
const whal_recv_rxdma_snapshot *whal_recv_rxdma_snapshot_get(void);
