// The transmit ISR's side of the ISR status ring, as tests and benchmarks
// play it: entries reserved in place in a pdev's ring, given their status
// summary and user status in the entry's inline area, and committed; and
// the ISR's reading of the hardware scheduler's command statuses (the
// model's CMD_STATUS entries become PPDU-done entries, and the ring is
// paused once it runs short of room).
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/util/ring_if.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"
#include "whal/whal_hwsch.h"
#include "whal/whal_sring.h"

namespace tx_isr {

/* A cleared entry of type for hardware queue q, reserved in the ring (not
 * yet visible to the DSR); null when the ring is full. */
inline isr_status *reserve(tx_send_compl_ctx *c, int8_t type, uint32_t q = 0)
{
    uint32_t n = 1;
    auto *e = static_cast<isr_status *>(ring_if_reserve(c->isr_ring, &n));
    if (e == nullptr)
        return nullptr;
    memset(e, 0, sizeof(*e));
    e->type = type;
    e->queue_word = (q & 0xFFu) << 8;
    return e;
}

/* The entry's status summary, in its inline area (no hardware-scheduler
 * status). */
inline fes_status *fes(isr_status *e)
{
    e->fes = reinterpret_cast<fes_status *>(e->area);
    e->fes->hwsch_word = FES_HWSCH_NONE << 16;
    return e->fes;
}

inline void set_code(fes_status *st, uint32_t code, uint32_t reason = 0)
{
    st->compl_word = (code & 0x1Fu) << 27 | (reason & 0xFFu) << 18;
}

/* The entry's user status for the TID's queue state, with empty lists and
 * no rate. */
inline user_status *user(isr_status *e, tx_send_tidq *tq)
{
    e->user = reinterpret_cast<user_status *>(e->area + sizeof(fes_status));
    user_status *u = e->user;
    tx_mpdu_list_init(&u->free_list);
    tx_mpdu_list_init(&u->requeue_list);
    u->tidq = tq;
    u->rate_code = TX_RATE_CODE_NONE;
    u->ssn = tq != nullptr ? tq->ssn : 0;
    return u;
}

/* Makes the reserved entries visible to the DSR. */
inline void commit(tx_send_compl_ctx *c, uint32_t n = 1) { (void)ring_if_write(c->isr_ring, n, 0); }

/* The ISR's read of the scheduler's command statuses: each CMD_STATUS
 * entry becomes a PPDU-done entry of the queue its schedule id names,
 * with the command's result and FES offsets.  Before each entry, a ring
 * with pause_at_free free entries or fewer is paused (context flag bit 15
 * and its bit in the paused-ring bitmap) and the rest stays in the
 * hardware ring.  Returns the entries written; the PPDU records come from
 * ppdus (one per entry, n_ppdus of them, reused in turn). */
inline uint32_t from_hwsch(tx_send_compl_ctx *c, whal_dev *dev, uint32_t pause_at_free, tx_ppdu *ppdus,
                           uint32_t n_ppdus)
{
    whal_sring *cs = whal_hwsch_ctx_get(dev->mac_id)->cmd_status_ring;
    whal_sring_start_read(cs);
    uint32_t n = 0;
    for (;;) {
        if (ring_if_num_free(c->isr_ring) <= pause_at_free) {
            __atomic_or_fetch(&c->flags, TX_CTX_F_RING_PAUSED, __ATOMIC_SEQ_CST);
            c->paused_rings[0] |= 1u << TX_SEND_ISR_RING_ID;
            break;
        }
        const auto *w = static_cast<const uint32_t *>(whal_sring_read_nocopy(cs, WHAL_HWSCH_CS_WORDS * 4, 0));
        if (w == nullptr)
            break;
        isr_status *e = reserve(c, TX_ISR_PPDU_DONE, (w[2] >> 8) & 0x1Fu);
        fes_status *st = fes(e);
        st->compl_word = w[4];
        st->hwsch_word = (w[12] & 0xFFFFu) << 16 | (w[12] >> 16);
        st->retry = 1;
        e->ppdu_id = w[2] & 0xFFFFFFu;
        e->sched_cmd = w[2];
        e->flags = TX_ISR_F_HWSCH;
        e->ppdu = n_ppdus != 0 ? &ppdus[n % n_ppdus] : nullptr;
        commit(c);
        n++;
    }
    whal_sring_end_read(cs, 0);
    return n;
}

}  // namespace tx_isr
