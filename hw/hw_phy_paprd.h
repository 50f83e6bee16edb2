/*
 * The PAPRD training block of PHY 0's window in the hardware model.
 *
 *  - +0x291A98 bit 0 (training done): after a write that clears it, the
 *    bit reads 0 up to the poll a test chooses and 1 from then on (or
 *    never).  At the read that sets it the block runs the test's hook,
 *    which fills what the firmware reads next.
 *  - The bin records at +0x299800 (64 of 128 bits: count bits 0-11, Y
 *    residual sum 12-26, phase sum bits 27-47 low and 64-66 high, X sum
 *    67-90) and the four SQ dispersion accumulators at +0x29A800 (16 bytes
 *    apart, bits 0-24) are filled by capture() from a synthetic amplifier.
 *
 * Callers: image threads through hwio and tests.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "chips/int/phy.h"

namespace hw_phy_paprd {

constexpr uint32_t STATUS = PHY0_BASE + 0x291A98u;
constexpr uint32_t BINS = PHY0_BASE + 0x299800u;
constexpr uint32_t DISPERSION = PHY0_BASE + 0x29A800u;
constexpr uint32_t NEVER = 0xFFFFFFFFu;

/* A memoryless amplifier: output amplitude, and phase in 1/4096 of a
 * turn, of an input amplitude. */
struct amplifier {
    std::function<double(double)> amam;
    std::function<double(double)> ampm;
};
amplifier linear();
/* Compresses smoothly towards sat; the phase turns by pm at drive sat. */
amplifier rapp(double sat, double pm);

/* The four arrays of 64 words (counts, Y residual sums, phase sums, X
 * sums) of samples of drive 0..xmax, binned by output amplitude. */
std::vector<uint32_t> bins_of(const amplifier &pa, double xmax, uint32_t samples);

bool install();
void uninstall();
/* The done bit sets at the polls-th read after it was cleared. */
void done_after(uint32_t polls);
void on_done(std::function<void()> h);
/* Reads of the status word while the bit was clear. */
uint32_t polls_seen();
/* Writes the bin records from the four arrays (as bins_of gives them). */
void load_bins(const std::vector<uint32_t> &raw);
/* Sets dispersion accumulator k (0-3). */
void dispersion(uint32_t k, uint32_t value);
/* The capture of a training: bins of pa, and for each SQ bin a dispersion
 * of noise per sample. */
void capture(const amplifier &pa, double xmax, uint32_t samples, double noise);

/* A memory-polynomial amplifier: y(n) = sum of a x(n - m) |x(n - m)|^k
 * over its terms, x normalised to the 12-bit full scale (2048). */
struct memory_term {
    uint32_t m, k;
    double re, im;
};
/* Fills the 12288 samples of a memory-DPD capture at cap: per 3072-sample
 * chunk a complex Gaussian drive of rms (of full scale) from a fixed seed
 * in the transmit part, the amplifier's output in the loop-back part (the
 * samples before a chunk's start count as 0); parts round and clamp to
 * 12 bits. */
void memory_capture(uint64_t *cap, const std::vector<memory_term> &pa, double rms, uint32_t seed);

}  // namespace hw_phy_paprd
