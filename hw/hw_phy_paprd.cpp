/*
 * The PAPRD training block: the done bit with its poll count and hook,
 * and the bin records and dispersions of a synthetic amplifier.
 */
#include "hw/hw_phy_paprd.h"

#include <cmath>
#include <complex>
#include <mutex>
#include <random>

#include "hw/hw_model.h"

namespace hw_phy_paprd {

namespace {

// Models a training run that finishes after a chosen number of status polls, and computes the data
// such a run leaves behind. st_read counts the polls and runs the hook at the finishing one;
// st_write arms the next run. capture() chains bins_of(), load_bins() and dispersion() to turn an
// amplifier model into register contents, while memory_capture() works apart from them on the
// caller's array. The setters and polls_seen() use *g_st, so install() has to come first.
struct state {
    uint32_t after = 1;
    uint32_t polls = 0;
    bool done = false;
    std::function<void()> hook;
};
std::recursive_mutex g_lock;
state *g_st = nullptr;
bool g_installed = false;

// Entry k is the bin whose sample count scales dispersion accumulator k in capture().
const uint32_t kSqBins[4] = {11, 23, 35, 47};

bool st_read(uint32_t addr, uint32_t *value, void *)
{
    // The hook is copied under the lock and called after it is released. The done flag stops it
    // from running again until a write clears the bit.
    std::function<void()> h;
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        uint32_t v = hw_model::peek(addr);
        if (!g_st->done) {
            g_st->polls++;
            // With after = 3, two reads return bit 0 clear and the third returns it set. Later
            // reads are not counted.
            if (g_st->after != NEVER && g_st->polls >= g_st->after) {
                g_st->done = true;
                h = g_st->hook;
            }
        }
        v = g_st->done ? (v | 1u) : (v & ~1u);
        hw_model::poke(addr, v);
        *value = v;
    }
    if (h)
        h();
    return true;
}

bool st_write(uint32_t, uint32_t value, void *)
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    // Only a write with bit 0 clear re-arms the run; writing 1 changes neither the flag nor the
    // count.
    if (!(value & 1u)) {
        g_st->done = false;
        g_st->polls = 0;
    }
    return false;
}

}  // namespace

amplifier linear()
{
    return {[](double x) { return x; }, [](double) { return 0.0; }};
}

amplifier rapp(double sat, double pm)
{
    // At x = sat the output is sat / 2^0.25, about 0.84 sat. The phase grows with the square of
    // the drive, so half of sat gives pm / 4.
    return {[sat](double x) { return x / std::pow(1.0 + std::pow(x / sat, 4.0), 0.25); },
            [sat, pm](double x) { return pm * (x / sat) * (x / sat); }};
}

std::vector<uint32_t> bins_of(const amplifier &pa, double xmax, uint32_t samples)
{
    std::vector<uint32_t> raw(256, 0);
    std::vector<double> n(64), ry(64), ph(64), xs(64);
    for (uint32_t s = 0; s < samples; s++) {
        // Samples sit at the middle of equal steps: xmax 512 with 4 samples gives 64, 192, 320 and
        // 448.
        const double x = xmax * (s + 0.5) / samples;
        const double y = pa.amam(x);
        // Bins are 8 wide: an output of 100 falls in bin 12 with residual 4. Outputs from 504 up
        // are dropped, so bin 63 stays empty.
        const int b = (int)(y / 8.0);
        if (b < 0 || b > 62)
            continue;
        n[b] += 1;
        ry[b] += y - 8.0 * b;
        ph[b] += pa.ampm(x);
        xs[b] += x;
    }
    for (uint32_t b = 0; b < 63; b++) {
        // The count field has 12 bits; a bin with more samples is left all zero instead of
        // wrapping.
        if (n[b] > 4095)
            continue;
        raw[b] = (uint32_t)n[b];
        raw[64 + b] = (uint32_t)std::lround(ry[b]) & 0x7FFFu;
        // A negative phase sum is kept as 24-bit two's complement.
        raw[128 + b] = (uint32_t)std::lround(ph[b]) & 0xFFFFFFu;
        raw[192 + b] = (uint32_t)std::lround(xs[b]) & 0xFFFFFFu;
    }
    return raw;
}

bool install()
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (g_st == nullptr)
        g_st = new state();
    *g_st = state();
    if (g_installed)
        return true;
    g_installed = hw_model::add_block({"paprd_train", STATUS, 4u, st_read, st_write, nullptr, nullptr});
    return g_installed;
}

void uninstall()
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (!g_installed)
        return;
    hw_model::remove_block(STATUS);
    g_installed = false;
    g_st->hook = nullptr;
}

void done_after(uint32_t polls)
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    g_st->after = polls;
}

void on_done(std::function<void()> h)
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    g_st->hook = std::move(h);
}

uint32_t polls_seen()
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    return g_st->polls;
}

void load_bins(const std::vector<uint32_t> &raw)
{
    // Reads indices up to 255, so raw must hold all four arrays of 64 words.
    for (uint32_t b = 0; b < 64; b++) {
        const uint32_t n = raw[b] & 0xFFFu, ry = raw[64 + b] & 0x7FFFu, ph = raw[128 + b] & 0xFFFFFFu,
                       xs = raw[192 + b] & 0xFFFFFFu;
        const uint32_t a = BINS + 16u * b;
        // The 24-bit phase sum is spread over three words: its low 5 bits here, the next 16 in the
        // second word and the top 3 in the third, below the X sum.
        hw_model::poke(a, n | (ry << 12) | (ph << 27));
        hw_model::poke(a + 4u, (ph >> 5) & 0xFFFFu);
        hw_model::poke(a + 8u, ((ph >> 21) & 7u) | (xs << 3));
        hw_model::poke(a + 12u, 0);
    }
}

void dispersion(uint32_t k, uint32_t value) { hw_model::poke(DISPERSION + 16u * (k & 3u), value & 0x1FFFFFFu); }

void capture(const amplifier &pa, double xmax, uint32_t samples, double noise)
{
    const std::vector<uint32_t> raw = bins_of(pa, xmax, samples);
    load_bins(raw);
    // A bin of 200 samples with noise 1.5 gives 300; an empty bin gives 0.
    for (uint32_t k = 0; k < 4; k++)
        dispersion(k, (uint32_t)std::lround(raw[kSqBins[k]] * noise));
}

void memory_capture(uint64_t *cap, const std::vector<memory_term> &pa, double rms, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> nd(0.0, rms / std::sqrt(2.0));
    // Scales by 2048 and clamps: 0.5 becomes 1024, while 1.0 would be 2048 and is held at 2047.
    const auto q12 = [](double v) {
        const long r = std::lround(v * 2048.0);
        return (int32_t)(r < -2048 ? -2048 : (r > 2047 ? 2047 : r));
    };
    constexpr uint32_t CHUNK = 3072, SAMPLES = 12288;
    for (uint32_t first = 0; first < SAMPLES; first += CHUNK) {
        std::vector<std::complex<double>> x(CHUNK);
        for (auto &v : x) {
            v = {nd(gen), nd(gen)};
            // The drive is quantised before the amplifier sees it, so the output is computed from
            // exactly the transmit samples that get stored.
            v = {q12(v.real()) / 2048.0, q12(v.imag()) / 2048.0};
        }
        for (uint32_t n = 0; n < CHUNK; n++) {
            std::complex<double> y(0, 0);
            for (const memory_term &t : pa) {
                // Skipping the term counts the earlier sample as 0; the unsigned n - t.m would
                // otherwise wrap past the chunk.
                if (t.m > n)
                    continue;
                const std::complex<double> d = x[n - t.m];
                y += std::complex<double>(t.re, t.im) * d * std::pow(std::abs(d), (double)t.k);
            }
            const uint32_t txI = (uint32_t)q12(x[n].real()) & 0xFFFu, txQ = (uint32_t)q12(x[n].imag()) & 0xFFFu;
            const uint32_t rxI = (uint32_t)q12(y.real()) & 0xFFFu, rxQ = (uint32_t)q12(y.imag()) & 0xFFFu;
            cap[first + n] = (uint64_t)rxQ | ((uint64_t)rxI << 12) | ((uint64_t)txQ << 24) | ((uint64_t)txI << 36);
        }
    }
}

}  // namespace hw_phy_paprd
