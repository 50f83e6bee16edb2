/*
 * The pdev's device reset: requests of a reset mode and reason, posted to
 * the thread that runs the reset.  Callable from any thread.
 */
#pragma once

#include <cstdint>

struct wal_pdev;

/* Requests a reset of pdev; 0 when the request was posted. */
uint32_t _wal_dev_reset(wal_pdev *pdev, uint32_t mode, uint32_t reason);

/* The last request (tests, dumps). */
struct wal_dev_reset_req {
    uint32_t count;
    wal_pdev *pdev;
    uint32_t mode;
    uint32_t reason;
};
const wal_dev_reset_req *wal_dev_reset_last_req(void);
