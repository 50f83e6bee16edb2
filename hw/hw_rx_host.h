/*
 * The receive DMA's host data path in the hardware model: data frames of
 * the air written into buffers the host posted, with an entry on the
 * host's destination ring.
 *
 * The host posts its receive buffers on a refill ring in host memory that
 * the MAC cannot read; the firmware moves those entries into the MAC's
 * refill ring (in firmware memory) and mirrors the host's destination-ring
 * tail into DST_TP.  The model takes buffers only from the MAC refill
 * ring, between the tail it keeps (written to the word at RR_TP_ADDR) and
 * the head the firmware publishes (read from the word at RR_HP_ADDR), both
 * in words.  For each data frame of the air that MAC 0 accepts it takes
 * one buffer, writes the frame there and writes one 32-byte entry at its
 * head of the destination ring in host memory, then the new head (words)
 * to the host's word at DST_HP_ADDR.  Registers (the firmware writes them):
 *
 *   REGS + 0x00  RR_BASE      bus address of the MAC refill ring
 *        + 0x04  RR_ENTRIES   its entries (2 words each; 0 stops the path)
 *        + 0x08  RR_HP_ADDR   bus address of the firmware's head word
 *        + 0x0C  RR_TP_ADDR   bus address of the tail word the model writes
 *        + 0x10  DST_BASE     bus address of the host's destination ring
 *        + 0x14  DST_ENTRIES  its entries (32 bytes each; 0 stops the path)
 *        + 0x18  DST_HP_ADDR  bus address of the host's head word
 *        + 0x1C  DST_TP       the host's tail (words), mirrored by the firmware
 *        + 0x20  BUF_LEN      bytes of each host buffer
 *
 * Refill entry: word 0 the buffer's bus address bits 0-31, word 1 bits
 * 0-7 address bits 32-39 and bits 8-31 the host's cookie.  Destination
 * entry (8 words): words 0-1 the refill entry as taken, word 2 bits 0-15
 * the frame's length, word 3 the model's running count of delivered
 * frames (from 0), words 4-7 the channel's MHz, then zero.
 *
 * Nothing the firmware or the host writes makes the model touch memory
 * outside the two rings, the pointer words and a posted buffer: a head
 * word outside the MAC ring or odd counts as no buffer (bad_heads), a
 * buffer outside host memory is taken and refused (bad_buffers), a
 * destination ring that lies outside host memory stops the path.  A
 * frame without a buffer (no_buffer), too long for one (too_long) or
 * finding the destination ring full by the mirrored tail (dest_full) is
 * dropped and counted; a full destination ring leaves the buffer posted.
 *
 * Callers: the air (hw_air, with its lock held), image threads through
 * hwio, tests.  One lock guards the model.
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"

namespace hw_rx_host {

constexpr uint32_t REGS = LRING_RX_HOST_PATH_REGS;
enum : uint32_t {
    RR_BASE = REGS + 0x00,
    RR_ENTRIES = REGS + 0x04,
    RR_HP_ADDR = REGS + 0x08,
    RR_TP_ADDR = REGS + 0x0C,
    DST_BASE = REGS + 0x10,
    DST_ENTRIES = REGS + 0x14,
    DST_HP_ADDR = REGS + 0x18,
    DST_TP = REGS + 0x1C,
    BUF_LEN = REGS + 0x20,
};
constexpr uint32_t REGS_SIZE = 0x24;
constexpr uint32_t REFILL_ENTRY_WORDS = 2;
constexpr uint32_t DST_ENTRY_BYTES = 32;
constexpr uint32_t MAX_ENTRIES = 4096;

bool install();
void uninstall();
/* True when both rings are set up and the frame is a data frame with a
 * body (not a null frame): MAC 0 hands it to the host. */
bool routes(const uint8_t *frame, uint32_t len);
/* Writes one frame into the next buffer; false when it is dropped. */
bool deliver(const uint8_t *frame, uint32_t len, uint32_t mhz);

struct counters_t {
    uint32_t delivered = 0, no_buffer = 0, dest_full = 0, too_long = 0, bad_heads = 0, bad_buffers = 0;
};
counters_t counters();
void reset();

}  // namespace hw_rx_host
