/*
 * The radio chip's interrupt engine (IE) and its three host-interrupt
 * groups, as the host reaches them through its PCIe window.
 *
 * The engine gathers the chip's 241 interrupt sources.  A source raised
 * (ie_raise: by a test or by another block of the model; or by the host's
 * software trigger) sets its status bit; a source mapped to a direct line
 * (mapping registers 0x700 + 4 x line) sets that line's bit in the direct
 * group's status; any other enabled source sets its pending bit in the FIQ
 * or IRQ pending bitmap (group select bit), its word's bit in that
 * bitmap's summary, and the route's summary bit (FIQ route 0x760 and IRQ
 * route 0x770, bits 0-4) in the group's status.  The copy engines set
 * bits 14 to 31 of the direct group (ce_raise), the SRNG rings lines 14 to
 * 20 of the IRQ group (srng_raise).
 *
 * A group {enable, mask, status} raises its MSI (direct: device vector 2,
 * FIQ: 3, IRQ: 4) when a status bit that is enabled and not masked becomes
 * set, and again when clearing a mask bit leaves such a bit set.  The
 * status clears the bits written to it as ones.  The engine's pending
 * bitmaps keep their bits until the host writes them to the clear-pending
 * register (which clears the source's status too); its disable and enable
 * registers take bits written as ones and read back the enabled bitmap.
 * Every other engine register is plain storage.
 *
 * The ring-pending registers that the MAC layer asks for the rings behind
 * a shared SRNG MSI are plain registers of the chip (set_ring_pending).
 */
#pragma once

#include <cstdint>

namespace hw_chip {

constexpr uint32_t IE_BASE = 0x03E38000u;
constexpr uint32_t IE_INTERRUPTS = 241;
/* Engine registers (offsets from IE_BASE). */
constexpr uint32_t IE_FIQ_SUMMARY = 0x000, IE_IRQ_SUMMARY = 0x004;
constexpr uint32_t IE_DISABLE = 0x180, IE_ENABLE = 0x200, IE_TRIGGER_TYPE = 0x280, IE_GROUP_SELECT = 0x300;
constexpr uint32_t IE_STATUS = 0x380, IE_FIQ_PENDING = 0x400, IE_IRQ_PENDING = 0x480;
constexpr uint32_t IE_CLEAR_PENDING = 0x500, IE_SW_TRIGGER = 0x580;
constexpr uint32_t IE_DIRECT_MAP = 0x700, IE_DIRECT_LINES = 14;
constexpr uint32_t IE_DIRECT_MSI = 0x740, IE_FIQ_ROUTE = 0x760, IE_FIQ_MSI = 0x764;
constexpr uint32_t IE_IRQ_ROUTE = 0x770, IE_IRQ_MSI = 0x774;
/* Host-interrupt groups (chip offsets): {enable, mask, status}. */
constexpr uint32_t IE_GROUP_DIRECT = 0x840, IE_GROUP_FIQ = 0x84C, IE_GROUP_IRQ = 0x858;
constexpr uint32_t IE_MSI_DIRECT = 2, IE_MSI_FIQ = 3, IE_MSI_IRQ = 4;
constexpr uint32_t IE_CE_FIRST_BIT = 14, IE_CE_COUNT = 18;
constexpr uint32_t IE_SRNG_FIRST_LINE = 14, IE_SRNG_LAST_LINE = 20;

/* Raises engine source id (0 to 240; others are ignored). */
void ie_raise(uint32_t id);
/* Copy engine ce (0 to 17) raises its bit of the direct group. */
void ce_raise(uint32_t ce);
/* SRNG line 14 to 20 raises its bit of the IRQ group. */
void srng_raise(uint32_t line);
/* The ring-pending pair of registers (chip offsets): the flag word and the
 * word whose low 16 bits count the pending entries. */
void set_ring_pending(uint32_t flag_offset, uint32_t count_offset, uint32_t count);
/* MSIs raised per group vector (2, 3, 4) since the last reset. */
uint32_t ie_msi_count(uint32_t vector);
/* Forgets the engine's and the groups' registers (tests). */
void ie_reset();

/* The host's accesses through a window (hw_chip.cpp): true when offset is
 * a register of the engine or of a group, which they then serve. */
bool ie_host_read(uint32_t offset, uint32_t *value);
bool ie_host_write(uint32_t offset, uint32_t value);

}  // namespace hw_chip
