/*
 * What the transmit completion benchmarks share: one pdev with its
 * transmit and completion contexts (queue position 1 served by hardware
 * queue 1) over arenas the caller gives, which are never freed.
 */
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "wal/wal_pdev.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"

namespace bench {

inline tx_send_compl_ctx *tx_compl_pdev_attach(wal_pdev *pdev, wal_tx_pdev_ctx *tx, uint8_t *arena3, uint32_t bytes3,
                                               uint8_t *arena1, uint32_t bytes1)
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, arena3, bytes3, 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(1, arena1, bytes1, 8, CMNOS_ALLOCRAM_SOC_ARENA);
    memset(tx->hwq.hwq, WAL_TX_HWQ_NONE, sizeof(tx->hwq.hwq));
    memset(tx->hwq.pos_of, WAL_TX_HWQ_NONE, sizeof(tx->hwq.pos_of));
    tx->hwq.pos_of[1] = 1;
    tx->hwq.hwq[1] = 1;
    tx_send_hwqs_init(tx);
    for (uint32_t i = 0; i < WAL_TX_SEMS; i++)
        kora_sem_init(&tx->sem[i], i == WAL_TX_SEM_RESUME ? 1u : 0u);
    tx->pdev = pdev;
    pdev->tx_ctx = tx;
    tx_send_compl_ctx *c = tx_send_compl_attach(pdev);
    cmnos_intr_handler_set(TX_SEND_COMPL_IRQ, nullptr);
    return c;
}

}  // namespace bench
