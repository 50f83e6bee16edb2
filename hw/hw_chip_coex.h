/*
 * The PCIe radio chip's coexistence block in the model (chips/pcie/coex.h),
 * with a scriptable Bluetooth controller behind its MCI link and a
 * scriptable cellular modem behind its WCI-2 UARTs.
 *
 * What the block does beyond plain storage:
 *  - the five interrupt units (SMH, BMH's three words, LMH, PMH, MCIM):
 *    raw status set by raise(), cleared by writing the bits to the unit's
 *    clear register (BMH: to the raw word itself); the UMAC summary's
 *    coexistence sub-bits 0xA40040 read set while a unit has a raw bit its
 *    enable lets through, and 0xA40038 bit 1 while a sub-bit and its
 *    enable in 0xA40088 are both set;
 *  - the GPM ring: the peer writes 16-byte messages at the hardware index
 *    into the ring the firmware programmed (bus address, length) and moves
 *    the index; a write of 0xA28038 with bit 0 hands the four transmit
 *    words to the peer and sets the done bit 1 (clearing bit 0), or leaves
 *    bit 0 set for ever while the test says so; the Bluetooth controller
 *    of the integrated chip's model (hw_bt_peer) answers what completes;
 *  - the schedule-information entries a test queues, taken off one by one
 *    through the entry words;
 *  - MCIM bus control 0xA24008: a request (bit 0) completes (bit 1) unless
 *    the test says it never does;
 *  - MCI power: the power-up status of 0xA2A000 (bit 24 in progress and
 *    bits 25-27 result for MAC 0, bits 28 and 29-31 for MAC 1) as
 *    scripted per power request, the busy bits of 0xA2A00C and 0xA2A004 bit 0 read as scripted;
 *  - the type-2 UART: a byte written with bit 8 goes to the modem and bit 8
 *    clears at once unless the test holds it; the status word's overflow
 *    bit and FIFO count read as scripted, and a flush (bit 8 of 0xA22058)
 *    empties the FIFO; the receive word shows the modem's next byte with
 *    the valid bit and the count waiting, and a read after a write of 0
 *    takes the byte; the type-1 UART sends like the type-2 one.
 *
 * On the target the Bluetooth controller and the modem sit at the far end
 * of their serial links; here a test plays them through the calls below.
 * The peer writes only inside the ring the firmware programmed, and only
 * while the ring's memory is the image's.
 */
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "hw/hw_bt_peer.h"

namespace hw_chip {

bool coex_host_read(uint32_t offset, uint32_t *value);
bool coex_host_write(uint32_t offset, uint32_t value);
/* Forgets every script, message and byte (the registers are the file's). */
void coex_reset();

/* ---- interrupt units ---- */
enum coex_unit : uint32_t { COEX_BMH_INT, COEX_BMH_MSG, COEX_BMH_INT1, COEX_LMH, COEX_PMH, COEX_SMH, COEX_MCIM };
/* ORs bits into the unit's raw status. */
void coex_raise(coex_unit u, uint32_t bits);
/* Bits that stay raised however often they are cleared (0: none). */
void coex_storm(coex_unit u, uint32_t bits);
/* The cellular-coex status words (0xA2302C, 0xA23108, 0xA23114, 0xA230C8)
 * clear the bits written to their clear registers, and hold sub-bit 6 of
 * the coexistence source while any is nonzero; in a storm (true) the
 * clears change nothing. */
void coex_mws_storm(bool on);

/* ---- the Bluetooth peer ---- */
using coex_gpm = std::array<uint32_t, 4>;
/* Writes msg at the hardware index, moves the index on (modulo the ring
 * length) and raises SMH bit 2 when raise_smh; false (nothing written)
 * without an enabled ring whose memory the chip reaches. */
bool coex_peer_gpm(const coex_gpm &msg, bool raise_smh = true);
/* The Bluetooth controller behind the link (hw_bt_peer.h, off by
 * default): a message the firmware sends that completes gets its answers
 * in the ring as coex_peer_gpm writes them. */
void coex_bt_controller(const hw_bt_peer::ctrl &c);
/* Queues schedule-information entries {word 0 (0xA20010), word 1, word 2,
 * word 3 (0xA20004)} and raises BMH message bit 5: while entries wait,
 * 0xA20000 bits 14-19 count them (at most 63) and the entry words show the
 * first, which a read of word 3 takes off. */
void coex_sched_push(const std::vector<std::array<uint32_t, 4>> &entries);
/* Sets the hardware index as it is (any 8-bit value). */
void coex_peer_hw_index(uint32_t index);
/* The messages the firmware sent, oldest first, as words m0 to m3. */
std::vector<coex_gpm> coex_peer_received();
/* Whether a send request is ever done (true by default). */
void coex_peer_send_done(bool done);
void coex_peer_awake(bool awake);
/* Whether an MCIM resynchronisation request completes (true by default). */
void coex_mcim_sync_answer(bool answer);
/* The power-up status of mac in 0xA2A000 (MAC 0 bits 24-27, MAC 1 bits
 * 28-31: the low bit in progress, the three above it the result): after
 * each of the next busy_requests power requests of the MAC (its request
 * bit rising) it reads in progress, after later ones the result (0-7; 8
 * and above: in progress for ever). */
void coex_power_result(uint32_t mac, uint32_t result, uint32_t busy_requests = 0);
void coex_power_busy(uint32_t mac, bool busy);

/* ---- the modem ---- */
void coex_modem_send(const std::vector<uint8_t> &bytes);
/* Bytes the receive word claims beyond those queued. */
void coex_modem_extra_count(uint32_t n);
/* A modem that never stops (true): every read shows byte 0x55, valid,
 * with one more waiting. */
void coex_modem_endless(bool on);
/* Bytes the firmware sent on the type-2 and type-1 UARTs. */
std::vector<uint8_t> coex_modem_type2();
std::vector<uint8_t> coex_modem_type1();
void coex_t2_hold_busy(bool busy);
void coex_t1_hold_busy(bool busy);
void coex_t2_overflow(bool on);
void coex_t2_fifo_count(uint32_t n);
uint32_t coex_t2_flushes();

}  // namespace hw_chip
