/*
 * The radio chip's debug-trace components as the PCIe-radio image's trace
 * drivers program them (chip offsets in chips/pcie/qdss.h).
 *
 * Every CoreSight component (the three trace memory controllers, the ten
 * funnels, the first control window, the two low funnels and the MAC's
 * trace funnels and TLV trace component) starts locked: a write of the unlock key to its lock-access
 * register (+0xFB0) unlocks it, any other value locks it, its lock status
 * (+0xFB4) reads bit 1 while locked, and a write to another of its
 * registers while it is locked is refused and traced.  The controllers are
 * instances of hw_tmc_model.h; their DEVID tells the router to memory
 * (bits 6-7 01) from the two on-chip buffers.  The router writes trace
 * words into the memory it was given (one block, or the pages of a
 * scatter-gather table) at each manual flush while it is enabled,
 * advances its write pointer (with a table: the base plus the offset into
 * the listed pages taken as one buffer) and marks the buffer full when it
 * wraps.  The other control windows, the NOC probe,
 * the MAC's trigger block and event-trace registers are traced storage.  Every write to these ranges is traced
 * (KORA_TRACE) as "hw_chip: trace write 0x<offset> = 0x<value>".
 */
#pragma once

#include <cstdint>

namespace hw_chip {

/* The window's hooks: true when the offset is a trace component's. */
bool qdss_host_read(uint32_t offset, uint32_t *value);
bool qdss_host_write(uint32_t offset, uint32_t value);
/* Trace words the router writes at each flush. */
constexpr uint32_t QDSS_ETR_WORDS_PER_FLUSH = 4096;
/* Marks a controller's buffer wrapped (tests). */
bool qdss_chip_tmc_set_full(uint32_t tmc, bool full);
/* Loads the words a controller's RAM read-data register gives (tests). */
bool qdss_chip_tmc_ram_load(uint32_t tmc, const uint32_t *words, uint32_t n);
/* Holds a controller busy: it never reports ready (tests). */
bool qdss_chip_tmc_hold_busy(uint32_t tmc, bool stuck);
/* Reads of a controller's status register since the last reset. */
uint32_t qdss_chip_sts_reads(uint32_t tmc);
/* Clears the components' registers, locks every component again and
 * forgets the loaded words (tests). */
void qdss_chip_reset(void);

}  // namespace hw_chip
