/*
 * The RF front end's registers with behaviour in the hardware model: the
 * OTP/eFuse window with its programming registers, the synthesizer lock
 * status of PHY 0 and its RFA ready bit.
 *
 *  - The eFuse window, 0xA00A0000 + byte offset (0x724 bytes of fuse
 *    words): reads answer the fuses.  A write programs the word only while
 *    programming is open (0xA00A203C holds 73 and 0xA00A609C holds 1); a
 *    fuse takes the value written, except the stuck bits a test chooses,
 *    which stay as they were.  Writes while closed change nothing.  The
 *    programming registers themselves are plain storage.
 *  - +0x2D6024 of PHY 0: bits 14 (lock) and 15 (lock detect) read 1 from
 *    the N-th read after lock_after(N) (or install) on, never with FOREVER.
 *  - +0x2D4828 of PHY 0: bit 3 (RFA ready) reads as a test sets it (set by
 *    default); reads are counted.
 *  - +0x2D44B4 of PHY 0: bit 0 (crystal lock detect) reads 1 while the
 *    crystal locks on the trims written, as a test or the host's air
 *    message sets it (locked by default); the trims themselves
 *    (+0x2D44AC) are plain storage.
 *  - The pin-configuration words 0xA1000000 to 0xA1007000 are plain storage.
 *
 * Callers: image threads through hwio and tests, from any thread.
 */
#pragma once

#include <cstdint>

#include "chips/int/phy.h"
#include "chips/int/rfa.h"

namespace hw_rfa {

constexpr uint32_t EFUSE_FUSE_BYTES = 0x724u;
constexpr uint32_t EFUSE_PROG = EFUSE_PROG_REG;
constexpr uint32_t EFUSE_PROG2 = EFUSE_PROG2_REG;
constexpr uint32_t EFUSE_SPAN = 0x60A0u;
constexpr uint32_t SYNTH_LOCK = PHY0_BASE + 0x2D6024u;
constexpr uint32_t RFA_READY = PHY0_BASE + 0x2D4828u;
constexpr uint32_t XTAL_LOCK = PHY0_BASE + PHY_XTAL_LOCK_OFF;
constexpr uint32_t FOREVER = 0xFFFFFFFFu;

/* Claims the registers (idempotent) and puts every behaviour back: fuses
 * zero, nothing stuck, the synthesizer locks at the first read, ready set,
 * the crystal locks. */
bool install();
void uninstall();
/* The fuse word at a byte offset (multiple of 4), bypassing programming. */
void otp_set(uint32_t offset, uint32_t word);
uint32_t otp(uint32_t offset);
/* Keeps bit (0-31) of the fuse word at offset from programming. */
void stuck_bit(uint32_t offset, uint32_t bit);
/* Words programmed since install. */
uint32_t programmed_words();
void lock_after(uint32_t reads);
uint32_t lock_reads();
void rfa_ready(bool ready);
uint32_t ready_reads();
/* Whether the crystal locks on the trims written. */
void xtal_lock(bool locks);
bool xtal_locks();
/* What a scenario sets for a whole image through its environment (read
 * once, after install; a variable not set changes nothing):
 *  HW_RFA_LOCK_AFTER  the read of +0x2D6024 from which the synthesizer
 *                     locks, or "never";
 *  HW_RFA_OTP         fuse words, "offset=word" separated by commas;
 *  HW_RFA_STUCK       stuck fuse bits, "offset:bit" separated by commas.
 * Numbers are decimal or 0x hexadecimal.  False (and nothing of that
 * variable kept) when a variable does not parse. */
bool from_env();

}  // namespace hw_rfa
