/*
 * What the transmit completion files share among themselves: the log and
 * trace codes, the atomic flag operations and the 64-bit word helpers.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_thread.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "wal/wal_pdev.h"
#include "wal/wal_tx_compl.h"

#define TX_COMPL_LOG_MODULE 7u
#define TX_COMPL_LOG_ERR 1u
#define TX_COMPL_LOG_INFO 3u
#define TX_COMPL_LOG_DBG 4u

/* Trace records of the transmit path: module 7 (10 for the kickout). */
#define TX_COMPL_TRACE_MODULE 7u

/* Writes trace record id of the pdev (at most 40 bytes of data). */
inline void tx_compl_trace(const wal_pdev *pdev, uint32_t module, uint32_t id, const void *data, uint32_t len)
{
    const uint32_t thread = cmnos_thread_get_current_id() & 0x1Fu;
    const uint32_t mac = pdev != nullptr ? pdev->mac_id & 3u : 0u;
    const uint32_t code = (module & 0xFFu) | thread << 8 | (id & 0xFFu) << 16 | mac << 28;
    wlan_dbg_trace_record(code & WLAN_DBG_TRACE_W0_MODULE_MASK, code, 1, data, len > 40 ? 40 : len);
}

inline void tx_ctx_flags_set(tx_send_compl_ctx *c, uint32_t bits)
{
    __atomic_or_fetch(&c->flags, bits, __ATOMIC_SEQ_CST);
}
inline void tx_ctx_flags_clear(tx_send_compl_ctx *c, uint32_t bits)
{
    __atomic_and_fetch(&c->flags, ~bits, __ATOMIC_SEQ_CST);
}
inline uint32_t tx_ctx_flags(const tx_send_compl_ctx *c) { return __atomic_load_n(&c->flags, __ATOMIC_SEQ_CST); }

inline uint64_t tx_w64(const uint32_t w[2]) { return (uint64_t)w[0] | (uint64_t)w[1] << 32; }
inline void tx_w64_set(uint32_t w[2], uint64_t v)
{
    w[0] = (uint32_t)v;
    w[1] = (uint32_t)(v >> 32);
}

/* Whether the transmit debug flag turns on the per-entry logs. */
inline bool tx_compl_dbg(void) { return (tx_send_compl_cfg_get()->tx_dbg_flags & 0x10u) != 0; }

/* Marks the pending PPDUs of the schedule-status rings of the queues in
 * mask (bit 28 of their flag word, trace record 5 each); the rings are
 * only read (wal_tx_compl_pause.cpp). */
void tx_send_mark_pending_ppdus(tx_send_compl_ctx *c, uint32_t mask);

/* The hardware queue an entry names, or null. */
inline tx_send_hwq *tx_compl_hwq_of(tx_send_compl_ctx *c, const isr_status *e)
{
    const uint32_t q = ISR_QUEUE_ID(e);
    return q < WAL_TX_HWQS ? &c->tx_ctx->hwqs[q] : nullptr;
}
