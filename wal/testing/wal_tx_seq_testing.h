/*
 * Test seams of wal_tx_seq: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_tx_seq.h"

/* PPDUs without per-user status (TX_PPDU_F0_NO_USER) the sequence
 * completion released without completing their users. */
uint32_t tx_send_no_user_ppdus_get(void);
