/*
 * The integrated chip: what the firmware writes and reads of the REO (the
 * receive re-order engine) outside its rings' registers.
 *
 * A peer's reorder-queue references: one pair of words per TID (TIDs 0 to
 * 16) in the hardware peer key, naming the TID's queue descriptor, which
 * the host builds and the REO reads at any time: word 0 the descriptor's
 * bus address bits 0-31; word 1 bits 0-7 its bits 32-39, bits 8-15 kept
 * as they are, bits 16-31 the queue number.
 *
 * The flush's fields: the command ring's size in bits 8-23 of
 * REO_RING_SIZE_REG (0: no ring set up), the enables of the flush in bits
 * 9-11 of the REO's first register, and the busy bit of the REO status
 * register the flush waits on.  Constants only.
 */
#pragma once

#include <cstdint>

constexpr uint32_t REO_QREF_BYTES = 8;
constexpr uint32_t REO_QREF_TIDS = 17;
constexpr uint32_t REO_QREF_ALL_TIDS = (1u << REO_QREF_TIDS) - 1u;
constexpr uint32_t REO_QREF_ADDR_LO_WORD = 0;
constexpr uint32_t REO_QREF_INFO_WORD = 1;
constexpr uint32_t REO_QREF_ADDR_HI_MASK = 0xFFu; /* bits 32-39 of the address */
constexpr uint32_t REO_QREF_KEEP_MASK = 0xFF00u;
constexpr uint32_t REO_QREF_QUEUE_SHIFT = 16, REO_QREF_QUEUE_WIDTH = 16;

constexpr uint32_t REO_CMD_RING_SIZE_SHIFT = 8, REO_CMD_RING_SIZE_WIDTH = 16;
constexpr uint32_t REO_FLUSH_ENABLE_MASK = 0x7u << 9;
constexpr uint32_t REO_STATUS_BUSY = 1u << 2;
