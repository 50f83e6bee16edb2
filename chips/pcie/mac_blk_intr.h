/*
 * The MAC blocks' interrupt registers of the PCIe radio chip (offsets of
 * the MAC window): the per-block panic and error status words with their
 * summaries (write one to acknowledge), and the blocks' status and debug
 * words the panic and error handlers read.
 */
#pragma once

#include <cstdint>

/* Summary: bit id set while block id has panic (error) status bits. */
constexpr uint32_t MAC_BLK_PANIC_SUMMARY = 0x3F000u;
constexpr uint32_t MAC_BLK_ERROR_SUMMARY = 0x3F004u;
/* Block id's panic (error) status word: base + 4 x id, ids 0-26. */
constexpr uint32_t MAC_BLK_PANIC_STATUS = 0x3F010u;
constexpr uint32_t MAC_BLK_ERROR_STATUS = 0x3F090u;
constexpr uint32_t MAC_BLK_IDS = 27u;

/* The TXPCU's debug words. */
constexpr uint32_t MAC_TXPCU_DEBUG_STATE = 0x11014u, MAC_TXPCU_DEBUG_STATE_BITS = 0x3FFFFFFFu;
constexpr uint32_t MAC_TXPCU_TX_FES_0 = 0x11018u, MAC_TXPCU_TX_FES_1 = 0x1101Cu, MAC_TXPCU_TX_FES_2 = 0x11020u;
constexpr uint32_t MAC_TXPCU_INT_OR_ERR = 0x1109Cu, MAC_TXPCU_INT_OR_ERR_BITS = 0x7FFFFFu;
constexpr uint32_t MAC_TXPCU_LAST_INT_MASK = 0x110A0u, MAC_TXPCU_LAST_INT_MASK_BITS = 0x7FFFu;
constexpr uint32_t MAC_TXPCU_LAST_INT = 0x110A4u;
constexpr uint32_t MAC_TXPCU_TRACE_UPPER_BITS = 0xFFu; /* of MAC_TXPCU_DBG_FLAG */

/* The PDG's time-out cause word: bits 0-5 the flush cause, 21-25 the
 * trigger cause. */
constexpr uint32_t MAC_PDG_WDOG_CAUSE = 0x1014u;
constexpr uint32_t MAC_PDG_FLUSH_MASK = 0x3Fu, MAC_PDG_FLUSH = 30u;
constexpr uint32_t MAC_PDG_TRIG_SHIFT = 21u, MAC_PDG_TRIG_MASK = 0x1Fu, MAC_PDG_TRIG_FLUSH = 11u;

/* The MXI's GXI error statistics word and the bits logged of it. */
constexpr uint32_t MAC_MXI_GXI_ERR = 0x3005Cu, MAC_MXI_GXI_ERR_BITS = 0x3F3F3Fu;
/* RXPCU1's PMI error status and RXOLE's state-machine word. */
constexpr uint32_t MAC_RXPCU1_PMI_ERR = 0xD194u, MAC_RXPCU1_PMI_ERR_BITS = 0x7FFFFFFFu;
constexpr uint32_t MAC_RXOLE_SM_STATES = 0x16028u, MAC_RXOLE_SM_STATES_BITS = 0x1FFFu;
/* The RXPCU state machines and the SFM's available buffers. */
constexpr uint32_t MAC_RXPCU_FSM0 = 0xD0B4u, MAC_RXPCU_FSM1 = 0xD0B8u, MAC_RXPCU_FSM2 = 0xD0BCu;
constexpr uint32_t MAC_SFM_AVAIL_BUFS = 0x330C0u, MAC_SFM_AVAIL_BUFS_BITS = 0x3FFu;
