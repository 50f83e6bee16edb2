/*
 * The MAC's channel-switch state registers in the hardware model (MAC 0's
 * window at 0xE5A80000): the MAC status register 0x9288, whose bit 23 says
 * the MAC may be retuned, and the MAC idle register 0x15440, which reads
 * 0x1FFFFF when every unit of the MAC is idle.
 *
 * Both read as ready unless a test holds one not ready: then 0x9288 reads
 * without bit 23 and 0x15440 reads 0x0FFFFF.  Writes are ignored (both are
 * status registers).  Every read is appended to a bounded read log and,
 * with the simulation's trace on, printed as "mac state read 0x... =
 * 0x...".
 *
 * install() adds the block; the image installs it at start and unit tests
 * install it where they retune.  Callers: image threads through hwio,
 * tests from any thread.
 */
#pragma once

#include <cstdint>
#include <vector>

namespace hw_mac_state {

constexpr uint32_t MAC_WINDOW = 0xE5A80000u;
constexpr uint32_t R_STATUS = 0x9288u;
constexpr uint32_t STATUS_READY_BIT = 1u << 23;
constexpr uint32_t R_IDLE = 0x15440u;
constexpr uint32_t IDLE_READY = 0x1FFFFFu;
constexpr uint32_t READ_LOG_SIZE = 1024;

/* Claims both registers (idempotent); both ready, read log empty. */
bool install();
void uninstall();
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
