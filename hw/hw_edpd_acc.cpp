/*
 * The eDPD accelerator's start and status with a chosen poll count, and
 * its computation: at the start it reads the capture by the bus address
 * in CTRL_0_L and writes the kernel correlation into the result memory.
 */
#include "hw/hw_edpd_acc.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <mutex>
#include <vector>

#include "hw/hw_model.h"

namespace hw_edpd_acc {

namespace {

// Progress of the current run and what the test chose, all under g_lock. after holds the poll at
// which done appears: with the default of 1 the first status read after a start already shows it.
struct state {
    uint32_t after = 1, polls = 0, starts = 0, statusAtStart = 0;
    bool running = false, done = false, slow = false;
    uint64_t bus = 0;
};
// acc_write holds this through the whole computation, so a status read from another thread waits
// until the results are stored.
std::recursive_mutex g_lock;
state g_st;
bool g_installed = false;

using cplx = std::complex<double>;

// Sign-extends the 12-bit field at bit: flipping its sign bit and subtracting 0x800 turns 0xFFF
// into -1 and 0x800 into -2048.
int32_t part(uint64_t s, uint32_t bit) { return (int32_t)(((uint32_t)(s >> bit) & 0xFFFu) ^ 0x800u) - 0x800; }
int32_t lo16(uint32_t w) { return (int16_t)(w & 0xFFFFu); }
int32_t hi16(uint32_t w) { return (int16_t)(w >> 16); }

/* The loop-back stream of one chunk as the block corrects it: DC removal,
 * then the three-term receive-IQ correction over (previous, current, next). */
std::vector<cplx> loopback(const uint64_t *cap, uint32_t first)
{
    const uint32_t dc = hw_model::peek(EDPD_CAL_ACC_DC_CTRL_L);
    const bool dcOn = (dc & (1u << 24)) != 0;
    const int32_t dcI = ((int32_t)(dc << 20)) >> 20, dcQ = ((int32_t)(dc << 8)) >> 20;
    const bool iqOn = (hw_model::peek(EDPD_CAL_ACC_RXIQ_CTRL1_U) & 1u) != 0;
    const uint32_t w0 = hw_model::peek(EDPD_CAL_ACC_RXIQ_CTRL0_L), w1 = hw_model::peek(EDPD_CAL_ACC_RXIQ_CTRL0_U),
                   w2 = hw_model::peek(EDPD_CAL_ACC_RXIQ_CTRL1_L);
    // Each coefficient word packs the real part in its low half and the imaginary part in its high
    // half, both signed.
    const cplx c0(lo16(w0), hi16(w0)), c1(lo16(w1), hi16(w1)), c2(lo16(w2), hi16(w2));
    std::vector<cplx> raw(EDPD_CAL_ACC_CHUNK), out(EDPD_CAL_ACC_CHUNK);
    for (uint32_t k = 0; k < EDPD_CAL_ACC_CHUNK; k++) {
        const uint64_t s = cap[first + k];
        raw[k] = cplx(part(s, 12) - (dcOn ? dcI : 0), part(s, 0) - (dcOn ? dcQ : 0));
    }
    // Needs raw complete, since each output also uses the next sample. Neighbours beyond the chunk
    // count as zero; they are not taken from the adjoining chunk.
    for (uint32_t k = 0; k < EDPD_CAL_ACC_CHUNK; k++) {
        if (!iqOn) {
            out[k] = raw[k];
            continue;
        }
        const cplx p = k > 0 ? raw[k - 1] : cplx(0, 0), n = k + 1 < EDPD_CAL_ACC_CHUNK ? raw[k + 1] : cplx(0, 0);
        const cplx v = c0 * raw[k] + c1 * std::conj(raw[k]) + c2 * (std::conj(n) - std::conj(p));
        // Coefficients are in units of 1/2048: c0 = 2048 with c1 and c2 zero returns a sample
        // unchanged. The fraction is cut toward zero, so -3.7 becomes -3.
        out[k] = cplx(std::trunc(v.real() / 2048.0), std::trunc(v.imag() / 2048.0));
    }
    return out;
}

/* The kernel basis and target of every window position of the capture,
 * summed into the correlation: entry (i, j) = sum phi_i conj(phi_j), the
 * right-hand side sum conj(phi_i) target.  The sums keep 55 bits: the
 * block drops their low 8 bits. */
void compute(const uint64_t *cap)
{
    // Tap 0 is the reference position itself; taps 1 to 6 add a signed 6-bit offset to it, so a
    // field of 0x3F means one less than the reference.
    int32_t delay[7] = {(int32_t)EDPD_CAL_ACC_REF_POS};
    const uint32_t lo = hw_model::peek(EDPD_CAL_ACC_BASE_DLY_CTRL_L), hi = hw_model::peek(EDPD_CAL_ACC_BASE_DLY_CTRL_U);
    for (uint32_t t = 0; t < 6; t++) {
        const uint32_t f = t < 5 ? (lo >> (6u * t)) & 0x3Fu : hi & 0x3Fu;
        delay[t + 1] = (int32_t)EDPD_CAL_ACC_REF_POS + (((int32_t)(f << 26)) >> 26);
    }
    uint32_t tap[EDPD_CAL_ACC_KERNELS][EDPD_CAL_ACC_FACTORS], code[EDPD_CAL_ACC_KERNELS][EDPD_CAL_ACC_FACTORS];
    for (uint32_t w = 0; w < 8; w++)
        for (uint32_t h = 0; h < 2; h++) {
            const uint32_t v = hw_model::peek(EDPD_CAL_ACC_KERNEL_IDX(w) + 4u * h);
            // Each 32-bit half holds two kernels of five 3-bit taps. For w = 1, h = 1, f = 7 this
            // fills kernel 7, factor 2, from bits 23:21.
            for (uint32_t f = 0; f < 10; f++)
                tap[4 * w + 2 * h + f / 5][f % 5] = (v >> (3u * f)) & 7u;
        }
    for (uint32_t w = 0; w < 6; w++) {
        const uint64_t v = w < 5 ? (uint64_t)hw_model::peek(EDPD_CAL_ACC_KERNEL_ACT(w)) |
                                       ((uint64_t)hw_model::peek(EDPD_CAL_ACC_KERNEL_ACT(w) + 4u) << 32)
                                 : (uint64_t)hw_model::peek(EDPD_CAL_ACC_KERNEL3031_ACT_L);
        const uint32_t kernels = w < 5 ? 6u : 2u;
        // Six kernels of five 2-bit codes fill 60 bits of a word; the last word holds the
        // remaining two kernels in 20 bits. In word 0, n = 17 is kernel 3, factor 2, at bits
        // 35:34.
        for (uint32_t n = 0; n < kernels * 5u; n++)
            code[6 * w + n / 5][n % 5] = (uint32_t)(v >> (2u * n)) & 3u;
    }
    // start becomes the largest delay, so k - d never falls before the chunk's first sample. The
    // reference position is one of the delays, which covers the transmit sample read below as
    // well.
    int32_t start = 0, stop = (int32_t)EDPD_CAL_ACC_CHUNK;
    for (int32_t d : delay) {
        start = std::max(start, d);
        stop = std::min(stop, (int32_t)EDPD_CAL_ACC_CHUNK - std::abs(d));
    }
    const uint32_t K = EDPD_CAL_ACC_KERNELS;
    std::vector<cplx> A(K * K), b(K);
    const double q31 = 2147483648.0;
    for (uint32_t ch = 0; ch < EDPD_CAL_ACC_SAMPLES / EDPD_CAL_ACC_CHUNK; ch++) {
        const uint32_t first = ch * EDPD_CAL_ACC_CHUNK;
        const std::vector<cplx> rx = loopback(cap, first);
        for (int32_t k = start; k <= stop && k < (int32_t)EDPD_CAL_ACC_CHUNK; k++) {
            const uint64_t ts = cap[first + (uint32_t)(k - (int32_t)EDPD_CAL_ACC_REF_POS)];
            const cplx target = cplx(part(ts, 36), part(ts, 24)) * 8192.0;
            cplx phi[EDPD_CAL_ACC_KERNELS];
            for (uint32_t n = 0; n < K; n++) {
                cplx p(0, 0);
                bool any = false;
                for (uint32_t f = 0; f < EDPD_CAL_ACC_FACTORS; f++) {
                    // Code 3 or tap 7 ends the kernel's factor list. A kernel that ends at its
                    // first factor gets a zero basis value and adds nothing to the sums.
                    if (code[n][f] == 3 || tap[n][f] > 6)
                        break;
                    // Samples are scaled by 2^20 and each product is divided by 2^31, so the scale
                    // stays the same for any number of factors: two samples of 1024 give 2^30 *
                    // 2^30 / 2^31 = 2^29.
                    const cplx x = rx[(uint32_t)(k - delay[tap[n][f]])] * 1048576.0;
                    const cplx v = code[n][f] == 0 ? x : (code[n][f] == 1 ? std::conj(x) : cplx(std::abs(x), 0));
                    p = any ? p * v / q31 : v;
                    any = true;
                }
                // Brings the basis to the target's scale: 2^11 * 2^20 / 2^7 and 2^11 * 2^13 are
                // both 2^24.
                phi[n] = any ? p / 128.0 : cplx(0, 0);
            }
            for (uint32_t i = 0; i < K; i++) {
                b[i] += std::conj(phi[i]) * target;
                for (uint32_t j = 0; j <= i; j++)
                    A[i * K + j] += phi[i] * std::conj(phi[j]);
            }
        }
    }
    // Rounds to the nearest unit of 256, so a sum of 384 is stored as 2.
    const auto q = [](double v) { return (int64_t)std::llround(v / 256.0); };
    for (uint32_t i = 0; i < K; i++)
        result(i, q(b[i].real()), q(b[i].imag()));
    // The right-hand side takes entries 0 to K - 1. Column 0 of the matrix follows from entry K,
    // and column 1 starts at entry 2K with (1, 1).
    uint32_t e = K;
    for (uint32_t j = 0; j < K; j++)
        for (uint32_t i = j; i < K; i++, e++)
            result(e, q(A[i * K + j].real()), q(A[i * K + j].imag()));
}

bool acc_read(uint32_t addr, uint32_t *value, void *)
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (addr != EDPD_CAL_ACC_STATUS_L)
        return false;
    // The stored done and slow bits are masked out, so a value written to the status word can't
    // look like a finished run.
    uint32_t v = hw_model::peek(addr) & ~(EDPD_CAL_ACC_DONE | EDPD_CAL_ACC_SLOW_READ);
    // Only polls of an unfinished run count. With after = 3, reads 1 and 2 lack the done bit and
    // read 3 has it; done then stays until the next start.
    if (g_st.running && !g_st.done) {
        g_st.polls++;
        if (g_st.after != NEVER && g_st.polls >= g_st.after)
            g_st.done = true;
    }
    if (g_st.done)
        v |= EDPD_CAL_ACC_DONE | (g_st.slow ? EDPD_CAL_ACC_SLOW_READ : 0u);
    *value = v;
    return true;
}

bool acc_write(uint32_t addr, uint32_t value, void *)
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    // Only the change from idle to active starts a run; writing the active bit again while running
    // does nothing. The capture address must be in CTRL_0_L by then.
    if (addr == EDPD_CAL_ACC_CTRL_1_L && (value & EDPD_CAL_ACC_ACTIVE) && !g_st.running) {
        g_st.running = true;
        g_st.done = false;
        g_st.polls = 0;
        g_st.starts++;
        g_st.statusAtStart = hw_model::peek(EDPD_CAL_ACC_STATUS_L);
        g_st.bus = hw_model::peek(EDPD_CAL_ACC_CTRL_0_L);
        const uint8_t *cap = hw_model::region_mem(g_st.bus, EDPD_CAL_ACC_SAMPLES * 8u);
        // Without memory behind the address the result words keep their old contents, yet the
        // start is counted and done is still reported.
        if (cap != nullptr)
            compute(reinterpret_cast<const uint64_t *>(cap));
    } else if (addr == EDPD_CAL_ACC_CTRL_1_L && !(value & EDPD_CAL_ACC_ACTIVE)) {
        g_st.running = false;
    }
    return false;
}

}  // namespace

bool install()
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    // Runs on a repeated install too, so the chosen poll count, the slow flag and the start
    // counter go back to their defaults.
    g_st = state();
    if (g_installed)
        return true;
    g_installed = hw_model::add_block({"edpd_acc", EDPD_CAL_ACC_BASE, 0x20u, acc_read, acc_write, nullptr, nullptr});
    return g_installed;
}

void uninstall()
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (!g_installed)
        return;
    hw_model::remove_block(EDPD_CAL_ACC_BASE);
    g_installed = false;
}

// Call it after install, which resets the count. Zero acts like 1, and NEVER keeps the done bit
// away.
void done_after(uint32_t polls)
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    g_st.after = polls;
}
void slow_read(bool on)
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    g_st.slow = on;
}
uint32_t starts()
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    return g_st.starts;
}
uint32_t status_at_start()
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    return g_st.statusAtStart;
}
uint64_t capture_bus()
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    return g_st.bus;
}

void result(uint32_t e, int64_t re, int64_t im)
{
    const uint32_t a = EDPD_CAL_ACC_RESULT(e);
    // Values are stored as 55-bit two's complement, low word first: -1 becomes 0xFFFFFFFF and
    // 0x007FFFFF.
    const uint64_t m = (1ull << 55) - 1u;
    hw_model::poke(a, (uint32_t)((uint64_t)re & m));
    hw_model::poke(a + 4u, (uint32_t)(((uint64_t)re & m) >> 32));
    hw_model::poke(a + 8u, (uint32_t)((uint64_t)im & m));
    hw_model::poke(a + 12u, (uint32_t)(((uint64_t)im & m) >> 32));
}

}  // namespace hw_edpd_acc
