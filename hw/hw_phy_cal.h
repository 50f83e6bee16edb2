/*
 * The calibration block of PHY 0's window in the hardware model: the
 * recipe trigger, the FDMT semaphore, the noise-floor start bit and the
 * hook that fills the calibration-information memory when a recipe ends.
 *
 *  - +0x291900 bit 6 (recipe trigger): once written 1 it reads 1 up to the
 *    read a test chooses and 0 from then on (or never clears).  At the
 *    read that clears it the recipe counts as done and the test's hook
 *    runs: it fills the memory the calibration reads next (per-chain
 *    result words from +0x293000 and +0x297000, DFT results, TI-ADC
 *    words) through hw_model::poke.
 *  - +0x291BF0 (FDMT semaphore): a write of 1 requests it and a read
 *    answers bit 0 = granted; a test may refuse it.  A write of 0 frees it.
 *  - +0x200B70 bit 0 (noise-floor start): once written 1 it clears at the
 *    poll a test chooses (or never); the hook runs then too.
 *  - The PHYDBG playback port (+0x291B20 / +0x291B24 behind the index at
 *    +0x291B18) is hw_phy_regs's; playback() reads what was loaded.
 *
 * Callers: image threads through hwio and tests.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "chips/int/phy.h"

namespace hw_phy_cal {

constexpr uint32_t TRIGGER = PHY0_BASE + 0x291900u;
constexpr uint32_t SEMAPHORE = PHY0_BASE + 0x291BF0u;
constexpr uint32_t NF_START = PHY0_BASE + 0x200B70u;
constexpr uint32_t CALINFO0 = PHY0_BASE + 0x293000u;
constexpr uint32_t CALINFO1 = PHY0_BASE + 0x297000u;
constexpr uint32_t NEVER = 0xFFFFFFFFu;

/* Which recipe ended: the calibration trigger or the noise-floor start. */
enum class recipe { cal, nf };
using hook = std::function<void(recipe, uint32_t count)>;

/* Claims the registers (idempotent) and puts the plain behaviour back:
 * recipes end at their first read, the semaphore grants, no hook. */
bool install();
void uninstall();
/* The trigger bit clears at the reads-th read after it is set (NEVER: it
 * stays set). */
void trigger_reads(uint32_t reads);
/* The noise-floor start bit clears at the polls-th read (NEVER: never). */
void nf_polls(uint32_t polls);
/* Grants (true) or refuses every semaphore request. */
void semaphore_grants(bool grant);
/* Runs at the end of every recipe with the number of recipes ended so far
 * (1 for the first). */
void on_done(hook h);
/* Recipes ended since install. */
uint32_t recipes(recipe r);
/* Reads of the trigger register while its bit was set, since install. */
uint32_t trigger_reads_seen();

/* The loopback the FDMT block measures: at the end of every calibration
 * recipe while the DFT is on (bit 0 of +0x291AC0), the block takes the
 * waveform in the playback memory (chain 0 of hw_phy_regs's capture
 * memory, the first DFT length of samples), passes it through a loopback
 * of delay samples, gain and an IQ image of eps (re, im), and leaves the
 * DFT at the result positions of every chain: result position p is bin
 * 2p for p up to T + 1 and -2(N - p) above, N = 2T + 3 with T + 2 the
 * tone count of +0x291AC0 bits 12-17; tone k's two entries are positions
 * k and N - k at words start + 2k and start + 2k + 1, start twice bits
 * 12-21 of +0x291AC4.  Off again with on_done or install. */
void fdmt_loopback(double delay, double eps_re, double eps_im, double gain);

/* Stores a 64-bit calibration-information entry of chain c at word index
 * w (8 bytes per entry) holding two 24-bit values. */
void calinfo_entry(uint32_t chain, uint32_t w, int32_t lo24, int32_t hi24);

/* The PA droop measurement's sums of segment s (0 to 2 the quadratic
 * segments, 3 the linear one) at +0x293000 + 0x20 * s: the first sum at
 * +0, then at +0x10 and +0x18 the xy and x^2y sums of a quadratic segment
 * or the y and xy sums of the linear one. */
void pdc_sums(uint32_t segment, int32_t first, int32_t at10, int32_t at18);

}  // namespace hw_phy_cal
