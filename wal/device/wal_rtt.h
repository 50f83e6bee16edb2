/*
 * The ranging module's receive buffers: small buffers that the receive
 * path fills for a ranging frame and hands on with it.
 *
 * Kind 1 takes a 16-byte receive-indication buffer (15 of them), any
 * other kind a 128-byte receive-offload buffer (31 of them); each comes
 * back cleared, and a pool that has none free counts an underrun and
 * gives none.  A buffer is taken on "WLAN BE" and may be freed on the
 * thread its frame travels to: the in-use marks are atomic.
 */
#pragma once

#include <cstdint>

struct wal_pdev;

#define WAL_RTT_RX_IND_BYTES 16u
#define WAL_RTT_RX_IND_BUFS 15u
#define WAL_RTT_RX_OFLD_BYTES 128u
#define WAL_RTT_RX_OFLD_BUFS 31u

struct wal_rtt_rx_counts {
    uint32_t rxind_alloc_cnt;
    uint32_t rxind_under_cnt;
    uint32_t rxoffld_alloc_cnt;
    uint32_t rxoffld_under_cnt;
};

/* A cleared buffer of the kind's pool, or null. */
void *wal_rtt_rx_buf_alloc(wal_pdev *pdev, uint32_t kind);
/* Gives a buffer of either pool back; anything else is ignored. */
void wal_rtt_rx_buf_free(void *buf);
/* Buffers of either pool in use. */
uint32_t wal_rtt_rx_bufs_used(void);
wal_rtt_rx_counts *wal_rtt_rx_counts_get(void);
