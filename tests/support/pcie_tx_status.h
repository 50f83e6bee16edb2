// Records of the PCIe-radio image's transmit status ring as the completion
// interrupt writes them, put there by a test: the status ring laid over a
// MAC with its scheduler rings, and one record of each shape a test asks
// for, committed without the DSR's signal.
#pragma once

#include <cstdint>

#include "pcie_radio/wal/wal_tx_send.h"

namespace pcie_tx_status {

struct rec {
    uint32_t type;
    uint32_t flags = 0;
    uint32_t release = TX_ISR_NO_RELEASE; /* the FES-status release index */
    uint32_t hwq = 0;
    void *seq = nullptr;
};

/* Reserves, fills and commits one record (no signal). */
inline isr_status *put(const rec &r)
{
    isr_status *e = tx_send_get_isr_status_head(tx_send_ctx.status_ring, r.type);
    e->flags = r.flags;
    e->hwq = static_cast<uint8_t>(r.hwq);
    e->seq = r.seq;
    (r.type == TX_ISR_USER ? e->user_body : e->body)[TX_ISR_USER_WORD] = r.release << 16;
    (void)ring_if_write_commit(tx_send_ctx.status_ring, 1, 0);
    return e;
}

/* n records of r. */
inline void put_n(const rec &r, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        (void)put(r);
}

/* Records committed and not yet released. */
inline uint32_t queued() { return ring_if_num_used(tx_send_ctx.status_ring); }

}  // namespace pcie_tx_status
