/*
 * Peer fast path: the per-peer operations on the hot paths of transmit,
 * receive and the multi-link protocol.
 */
#pragma once

#include <cstdint>

struct wal_pdev;

/* Type 23 (TQM path): a TID created on a partner link at the request of
 * the multi-link peer's owner. */
void tid_create_ipc_hldr(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
