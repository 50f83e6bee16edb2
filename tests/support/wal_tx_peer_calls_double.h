// The tests' entries into the peer creation's transmit calls: a double of
// wal/tx/wal_tx_peer_calls.cpp (tests/support/wal_tx_peer_calls_double.cpp,
// linked ahead of the WAL's library in the tests of the integrated image's
// layers) that keeps what each call was asked and then, as the image's,
// hands the association block and the transmit-control request on to their
// work and does nothing for the others; the WMM parameters answer 0 unless
// the test had them refused.  Every test starts with it cleared.
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_peer;
struct wal_tid;

struct wal_tx_peer_asked {
    uint32_t assoc_block;
    wal_peer *assoc_block_peer; /* the last one's */
    uint32_t assoc_block_value;
    uint32_t ctrl_req;
    wal_peer *ctrl_req_peer; /* the last one's */
    uint32_t ctrl_req_request;
    uint32_t ctrl_req_mask;
    uint32_t wmm_alloc;
    uint32_t migration_msg;
    wal_pdev *migration_pdev; /* the last one's */
    wal_peer *migration_peer;
    uint32_t migration_value;
    uint32_t requeue;
    wal_tid *requeue_tid; /* the last one's */
    uint32_t requeue_reason;
};
const wal_tx_peer_asked *wal_tx_peer_asked_get(void);
/* Forgets what was asked (a fixture's set-up, a row of a table). */
void wal_tx_peer_asked_forget(void);
/* Non-zero: the status the WMM parameters' allocation answers (they cannot
 * be had); 0: had, as the image's. */
void wal_tx_peer_wmm_alloc_refuse_with(uint32_t status);
