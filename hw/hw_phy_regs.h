/*
 * PHY 0's baseband register window in the hardware model: the few
 * registers of the window that do more than keep what was written.  Every
 * other register of the window is plain storage, and every write, served
 * here or not, shows in the model's write log.
 *
 *  - +0x2900A4: bits 16-23 keep what is written, unless a test holds them
 *    (hold_test_field): then they read the held value whatever is written.
 *  - The PCSS hold register +0x2900C8 and its request register +0x480A8:
 *    while bit 0 of the hold register is 1, a write that sets bit 0 of the
 *    request register clears it; a test may keep it for the next N such
 *    requests (release rounds), or for ever.
 *  - The two hardware-table ports: index +0x1C3280 and data +0x1C3288,
 *    index +0x1C31F8 and data +0x1C3200.  A write of the index register
 *    sets the word index; each data write stores a word of the table
 *    memory at the index and advances it.
 *  - The capture memory behind index +0x291B18 (chain << 11 | entry) and
 *    data +0x291B20/+0x291B24: four chains of 1024 entries of two words;
 *    a write or read of +0x291B24 ends the entry and advances the index.
 *    These are the PHYDBG block's four banks (bank b from index b << 11).
 *  - +0x291BCC: a write of bit 14 starts a capture; the capture runs
 *    while the bit reads 1.  The bit, once written 1, clears at the poll a
 *    test chooses (the k-th read), or never; a write of 0 stops it.  The
 *    start writes nothing into the banks: a trigger from the air or a
 *    test (capture_trigger) while the capture runs fills every entry of
 *    the four banks with pattern_word(seed, ...), the trigger's seed; a
 *    trigger with no capture running changes nothing.
 *  - +0x291D28, the PHY/RF timer: a free-running 32-bit count at 960 ticks
 *    per microsecond of the Kora clock (virtual or monotonic); writes are
 *    ignored.
 *  - The M3: bits 0-3 of its control register +0x48010 keep what is
 *    written; once bits 1, 2 and 3 are all set (the resets released) the
 *    boot status byte, the low byte of +0xC40, becomes 1 at the k-th read
 *    that follows (k a test chooses, 1 at start), or never.  +0xC60 bit 0
 *    is the warm-reset status (plain storage).
 *  - +0x10BC bit 24, the PHY-off pending bit: a write that sets it posts
 *    the PHY-off request to the PCSS microcode, which takes it at once and
 *    clears the bit, unless a test stalls the microcode (phy_off_stall):
 *    then the bit stays set until the stall ends.  The other bits keep
 *    what is written.
 *  - +0x140194, the MPDU check count: its low half counts the MPDUs PHY 0
 *    takes off the air on its channel with a good FCS (the air calls
 *    mpdu_checked), wrapping at 16 bits; a test may instead have one such
 *    packet arrive at the k-th read (mpdu_at_read).  The upper half and
 *    writes are plain storage.
 *  - The DACs play from the PHYDBG banks while bit 31 of +0x291BC4 (the
 *    playback enable) is set and bits 11-12 of both DAC clock registers
 *    (PHY_DAC_CLK_REG(0) and (1), plain storage) are set (dac_playing).
 *  - The SysSim trigger PHY_SYSSIM_TRIGGER: a write of bit 0 while it is
 *    clear starts one timed packet (counted, syssim_packets); a write of
 *    0 ends it.
 *
 * Callers: image threads through hwio, the air, and tests, from any
 * thread.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "chips/int/phy.h"

namespace hw_phy_regs {

constexpr uint32_t TEST_FIELD = PHY0_BASE + 0x2900A4u;
constexpr uint32_t PCSS_HOLD = PHY0_BASE + 0x2900C8u;
constexpr uint32_t PCSS_REQ = PHY0_BASE + 0x480A8u;
constexpr uint32_t TBL_A_INDEX = PHY0_BASE + 0x1C3280u;
constexpr uint32_t TBL_A_DATA = PHY0_BASE + 0x1C3288u;
constexpr uint32_t TBL_B_INDEX = PHY0_BASE + 0x1C31F8u;
constexpr uint32_t TBL_B_DATA = PHY0_BASE + 0x1C3200u;
constexpr uint32_t CAP_INDEX = PHY0_BASE + 0x291B18u;
constexpr uint32_t CAP_DATA0 = PHY0_BASE + 0x291B20u;
constexpr uint32_t CAP_DATA1 = PHY0_BASE + 0x291B24u;
constexpr uint32_t CAP_CTRL = PHY0_BASE + 0x291BCCu;
constexpr uint32_t PHYRF_TIMER = PHY0_BASE + 0x291D28u;
constexpr uint32_t PHYRF_TIMER_PER_US = 960u;
constexpr uint32_t M3_CTRL = PHY0_BASE + 0x48010u;
constexpr uint32_t M3_STATUS = PHY0_BASE + 0xC40u;
constexpr uint32_t M3_WARM = PHY0_BASE + 0xC60u;
constexpr uint32_t PHY_OFF = PHY0_BASE + 0x10BCu;
constexpr uint32_t PHY_OFF_PENDING = 1u << 24;
constexpr uint32_t MPDU_CHK = PHY0_BASE + 0x140194u;
constexpr uint32_t PLAYBACK_U = PHY0_BASE + 0x291BC4u;
constexpr uint32_t PLAYBACK_ON = 1u << 31;
constexpr uint32_t DAC_CLK0 = PHY_DAC_CLK_REG(0);
constexpr uint32_t DAC_CLK1 = PHY_DAC_CLK_REG(1);
constexpr uint32_t DAC_CLK_ON = 3u << 11;
constexpr uint32_t SYSSIM_TRIGGER = PHY_SYSSIM_TRIGGER;
constexpr uint32_t MPDU_CHK_MASK = 0xFFFFu;
constexpr uint32_t CAP_CHAINS = 4u;
constexpr uint32_t CAP_ENTRIES = 1024u;
constexpr uint32_t TBL_WORDS = 4096u;
/* Rounds of release_rounds that keep the hold bit for ever. */
constexpr uint32_t FOREVER = 0xFFFFFFFFu;

/* Claims the registers (idempotent) and puts every behaviour back to its
 * plain form: nothing held, table and capture memories zero. */
bool install();
void uninstall();
/* Holds bits 16-23 of TEST_FIELD at value (any write keeps them). */
void hold_test_field(uint8_t value);
/* Keeps bit 0 of PCSS_HOLD set for rounds release requests (FOREVER: never
 * clears); 0 is the plain behaviour. */
void release_rounds(uint32_t rounds);
/* Bit 14 of CAP_CTRL reads 1 up to read poll - 1 and 0 from the poll-th
 * read on (FOREVER: never clears); counted from the write that set it. */
void cap_busy_until(uint32_t poll);
/* The M3's boot status byte becomes 1 at the reads-th read after the
 * resets are released (FOREVER: never boots). */
void m3_boot_after(uint32_t reads);
/* A capture trigger carrying seed: while a capture runs (bit 14 of
 * CAP_CTRL reads 1) the four banks take pattern_word(seed, ...) and the
 * answer is true; else nothing changes and the answer is false. */
bool capture_trigger(uint32_t seed);
/* Stalls (true) or runs (false) the microcode's intake of the PHY-off
 * request; ending a stall takes a pending request. */
void phy_off_stall(bool stalled);
/* One MPDU taken off the air with a good FCS: the MPDU check count moves
 * on by one (nothing while the registers are not claimed). */
void mpdu_checked();
/* One MPDU arrives at the reads-th read of the MPDU check count from now
 * (0: none). */
void mpdu_at_read(uint32_t reads);
/* PHY error noise.  The baseband's statistics and error counters sit at
 * the offsets of their selectors (0 to 8 from +0xCA8, 9 to 14 from
 * +0xCD0, 15 to 20 from +0xCF8, 21 to 33 from +0xE20, 34 +0x100C, 35
 * +0x1010, 36 +0x1024, 37 to 41 from +0xE60, 42 to 46 from +0xE78; four
 * bytes each) and keep what is written.  From phy_errors(sel, per_ms) on,
 * the counter of selector sel also counts per_ms errors for every
 * millisecond of the Kora clock (virtual or monotonic), wrapping at 2^32;
 * per_ms 0 stops the count (the counter keeps its value).  Here a real
 * receiver counts the errors of what it hears; the model counts the rate
 * it is told.  False for a selector past 46.  error_reg is the address of
 * a selector's counter, 0 past 46. */
constexpr uint32_t ERR_SELECTORS = 47u;
uint32_t error_reg(uint32_t sel);
bool phy_errors(uint32_t sel, uint32_t per_ms);
/* Whether the DACs play: the playback enabled and both DAC clocks on. */
bool dac_playing();
/* The SysSim packets started since install. */
uint32_t syssim_packets();
/* Words of table memory a (a: 0 for the 0x1C3288 port, 1 for 0x1C3200). */
std::vector<uint32_t> table(uint32_t a, uint32_t words);
/* The words a triggered capture leaves: word w (0: +0x20, 1: +0x24) of
 * entry e of bank b. */
constexpr uint32_t pattern_word(uint32_t seed, uint32_t b, uint32_t e, uint32_t w)
{
    uint32_t x = seed ^ (b << 28) ^ (e << 8) ^ (w ? 0xA5A5A5A5u : 0x3C3C0000u);
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    return x;
}
/* One capture entry {word at +0x20, word at +0x24}. */
void cap_entry(uint32_t chain, uint32_t entry, uint32_t out[2]);
void cap_entry_set(uint32_t chain, uint32_t entry, uint32_t w0, uint32_t w1);

}  // namespace hw_phy_regs
