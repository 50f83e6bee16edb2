/*
 * The MAC's channel-switch state registers in the hardware model (MAC 0's
 * window at 0xE5A80000): the MAC status register 0x9288, whose bit 23 says
 * the MAC may be retuned, and the MAC idle word at 0x15440, which reads
 * 0x1FFFFF when every unit of the MAC is idle.
 *
 * Both read as ready unless a test holds one not ready: then 0x9288 reads
 * without bit 23 and the idle word reads 0x0FFFFF.  The status register's
 * other bits are the receive model's (hw_mac_recv: bit 24, the receive PCU
 * drained), which owns its address when installed and hands each read here
 * for bit 23; without it they are plain storage and writes to 0x9288 are
 * ignored.  The idle word shares its address with the scheduler model's
 * pending bits of sub-ring 0 (hw_hwsch): a read of 0x9288 latches the idle
 * word for the next read of 0x15440 on the same thread, which is how the
 * MAC state check reads the pair; every other read of 0x15440 is the
 * scheduler's register (or plain storage without the scheduler model).
 * Every read of the pair is appended to a bounded read log and, with the
 * simulation's trace on, printed as "mac state read 0x... = 0x...".
 *
 * install() adds the block; the image installs it at start and unit tests
 * install it where they retune.  Callers: image threads through hwio,
 * tests from any thread.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "chips/int/regs.h"

namespace hw_mac_state {

constexpr uint32_t MAC_WINDOW = PMAC0_BASE;
constexpr uint32_t R_STATUS = MAC_STATUS_OFF;
constexpr uint32_t STATUS_READY_BIT = MAC_STATUS_TX_DRAINED;
constexpr uint32_t R_IDLE = MAC_IDLE_OFF;
constexpr uint32_t IDLE_READY = MAC_IDLE_READY;
constexpr uint32_t READ_LOG_SIZE = 1024;

/* Claims both registers where no other model owns them (idempotent); both
 * ready, read log empty. */
bool install();
void uninstall();
/* Sets or clears bit 23 of *value (the rest of the register as its owner
 * reads it) for a read of the status register, latching the idle word for
 * this thread's next read of it; false for another address or when not
 * installed.  The block that owns 0x9288 calls it. */
bool status_bits(uint32_t addr, uint32_t *value);
/* The idle word for a read of addr when a status read on this thread
 * latched it (true, *value set, latch cleared); false otherwise.  The
 * block that owns 0x15440 calls it first. */
bool idle_read(uint32_t addr, uint32_t *value);
/* Holds the register at offset off (R_STATUS or R_IDLE) not ready (true)
 * or lets it read ready again; false for another offset. */
bool hold_not_ready(uint32_t off, bool held);

/* The reads of either register (absolute addresses), oldest first; only
 * the last READ_LOG_SIZE are kept. */
struct read {
    uint32_t addr;
    uint32_t value;
};
std::vector<read> read_log();
void read_log_clear();

}  // namespace hw_mac_state
