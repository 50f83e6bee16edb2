// The WAL tests' entries into the transmit path's calls that have no work
// in the image: a double of wal/tx/wal_tx_setup_calls.cpp
// (tests/wal/wal_tx_setup_calls_double.cpp, linked ahead of the WAL's
// library) that keeps what each call was asked and, as the image's, does
// nothing else: the queue check answers 0 and a flow's flush is done (0).
// Every test starts with it cleared.
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_vdev;
struct wal_tcl_flow;

/* The vdev's calls, in the order the attach and the detach make them. */
enum wal_tx_setup_vdev_call : uint32_t {
    WAL_TX_SETUP_VDEV_CC_INIT,
    WAL_TX_SETUP_VDEV_TID_INIT,
    WAL_TX_SETUP_VDEV_TEARDOWN,
    WAL_TX_SETUP_VDEV_QUEUE_RELEASE,
    WAL_TX_SETUP_VDEV_CALLS,
};

struct wal_tx_setup_asked {
    /* The pdev attach: bit q for queue q (0-31) initialised, a count of
     * each of the other steps, and the pdev of the latest one. */
    uint32_t queue_mask;
    uint32_t stats_init;
    uint32_t pdev_hook;
    uint32_t pdev_init;
    wal_pdev *pdev;
    /* The vdev's calls: a count each and the vdev of the latest. */
    uint32_t vdev_count[WAL_TX_SETUP_VDEV_CALLS];
    wal_vdev *vdev_last[WAL_TX_SETUP_VDEV_CALLS];
    /* The pdev's queue check, its flow list and the flows' flushes. */
    uint32_t txq_check;
    uint32_t flow_add;
    uint32_t flow_remove;
    uint32_t flow_flush;
    wal_tcl_flow *last_flow;
    /* The tickles of hardware MSDU queues, with the latest one's queue
     * and stamp. */
    uint32_t tickle;
    uint32_t tickle_msduq;
    uint32_t tickle_stamp;
};
/* A copy of what was asked so far. */
wal_tx_setup_asked wal_tx_setup_asked_get(void);
/* Forgets what was asked (a fixture's set-up, a row of a table). */
void wal_tx_setup_asked_forget(void);
