/*
 * PHY 0's calibration block (see hw_phy_cal.h).  Register values stay in
 * the model's plain store; the hooks add the recipe's end.
 */
#include "hw/hw_phy_cal.h"

#include <cmath>
#include <complex>
#include <mutex>
#include <vector>

#include "hw/hw_model.h"
#include "hw/hw_phy_regs.h"

namespace hw_phy_cal {

namespace {

// Plays the end of two recipes: the hooks count reads of a busy bit, clear it at the chosen read
// and run one shared done hook, which can fill the result memory. fdmt_loopback() uses that hook
// to compute a DFT of the playback samples and store it through calinfo_entry(). The settings,
// counters and hook live in *g_st, which install() creates, so it has to run before the setters
// and counters are used. One recursive lock covers them all.
constexpr uint32_t TRIGGER_BIT = 1u << 6;
constexpr uint32_t NF_BIT = 1u;

struct state {
    uint32_t trig_after = 1;
    uint32_t trig_count = 0;
    uint32_t trig_reads = 0;
    uint32_t nf_after = 1;
    uint32_t nf_count = 0;
    bool grant = true;
    bool held = false;
    uint32_t ended[2] = {};
    hook done;
};

// Recursive because ended() runs the done hook with the lock held, and that hook may call back on
// the same thread, for example into recipes().
std::recursive_mutex g_lock;
state *g_st = nullptr;
bool g_installed = false;

/* Counts one poll of a busy bit; true when this poll ends the recipe. */
bool poll_ends(uint32_t &count, uint32_t after)
{
    // With after = 3 the first two polls return false and the third true; 0 acts like 1. The count
    // restarts in cal_write, not here.
    count++;
    return after != NEVER && count >= after;
}

void ended(recipe r)
{
    state &s = *g_st;
    const uint32_t n = ++s.ended[r == recipe::nf];
    if (s.done)
        s.done(r, n);
}

bool cal_read(uint32_t addr, uint32_t *value, void *)
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    state &s = *g_st;
    uint32_t v = hw_model::peek(addr);
    switch (addr) {
    case TRIGGER:
        // Counted before the bit is cleared, so the read that ends the recipe is included.
        s.trig_reads += (v & TRIGGER_BIT) != 0;
        if ((v & TRIGGER_BIT) && poll_ends(s.trig_count, s.trig_after)) {
            v &= ~TRIGGER_BIT;
            // The cleared word is stored before the hook runs, so a hook that peeks at the
            // register sees the recipe finished. The same read returns the cleared bit.
            hw_model::poke(addr, v);
            ended(recipe::cal);
        }
        break;
    case NF_START:
        if ((v & NF_BIT) && poll_ends(s.nf_count, s.nf_after)) {
            v &= ~NF_BIT;
            hw_model::poke(addr, v);
            ended(recipe::nf);
        }
        break;
    // Answers from held rather than the stored word: after a refused request the store has bit 0
    // set but the read gives 0.
    case SEMAPHORE: v = s.held ? 1u : 0u; break;
    default: return false;
    }
    *value = v;
    return true;
}

bool cal_write(uint32_t addr, uint32_t value, void *)
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    state &s = *g_st;
    switch (addr) {
    case TRIGGER:
        // Only a change from 0 to 1 restarts the count; writing 1 again while busy keeps the polls
        // already made. The old value must be peeked before the poke replaces it.
        if ((value & TRIGGER_BIT) && !(hw_model::peek(addr) & TRIGGER_BIT))
            s.trig_count = 0;
        hw_model::poke(addr, value);
        return true;
    case NF_START:
        if ((value & NF_BIT) && !(hw_model::peek(addr) & NF_BIT))
            s.nf_count = 0;
        hw_model::poke(addr, value);
        return true;
    case SEMAPHORE:
        // The grant setting is consulted at the request, so changing it later does not alter a
        // semaphore already held.
        s.held = (value & 1u) != 0 && s.grant;
        hw_model::poke(addr, value);
        return true;
    default: return false;
    }
}

struct range {
    const char *name;
    uint32_t base;
};
constexpr range kRanges[] = {
    {"phy_cal_trigger", TRIGGER},
    {"phy_cal_sem", SEMAPHORE},
    {"phy_cal_nf", NF_START},
};

/* The FDMT block's DFT of the looped-back playback waveform. */
void fdmt_measure(double delay, std::complex<double> eps, double gain)
{
    const uint32_t ctrl = hw_model::peek(PHY0_BASE + 0x291AC0u);
    if (!(ctrl & 1u))
        return;
    const uint32_t len = hw_model::peek(PHY0_BASE + 0x291840u) & 0x7FFu;
    const uint32_t tones = (ctrl >> 12) & 0x3Fu;
    // A zero length would divide by zero in the DFT, and fewer than two tones would wrap the
    // unsigned T below.
    if (len == 0 || len > hw_phy_regs::CAP_ENTRIES || tones < 2)
        return;
    const uint32_t T = tones - 2u, N = 2u * T + 3u;
    const uint32_t start = 2u * ((hw_model::peek(PHY0_BASE + 0x291AC4u) >> 12) & 0x3FFu);
    std::vector<std::complex<double>> x(len);
    for (uint32_t n = 0; n < len; n++) {
        uint32_t e[2];
        hw_phy_regs::cap_entry(0, n, e);
        x[n] = {(double)(int16_t)(e[0] & 0xFFFFu), (double)(int16_t)(e[0] >> 16)};
    }
    // Computes a single bin directly, negative ones included. Dividing by len makes the result a
    // mean, so a tone's level does not depend on the length.
    auto dft = [&](int32_t b) {
        std::complex<double> acc = 0;
        for (uint32_t n = 0; n < len; n++)
            acc += x[n] * std::polar(1.0, -2.0 * M_PI * b * n / len);
        return acc / (double)len;
    };
    // With 4 tones, T = 2 and N = 7: positions 0 to 3 are bins 0, 2, 4, 6 and positions 4 to 7 are
    // bins -6, -4, -2, 0.
    auto bin = [&](uint32_t p) { return p <= T + 1u ? (int32_t)(2u * p) : -(int32_t)(2u * (N - p)); };
    // Limits to plus or minus 2^23 - 1 before rounding, since calinfo_entry() keeps just the low
    // 24 bits and a larger value would wrap.
    auto clamp24 = [](double v) {
        const double m = 8388607.0;
        return (int32_t)std::lround(v > m ? m : v < -m ? -m : v);
    };
    for (uint32_t k = 0; k <= T + 1u; k++)
        for (uint32_t h = 0; h < 2; h++) {
            const uint32_t p = h == 0 ? k : N - k;
            const int32_t b = bin(p % (N + 1u));
            // The delay acts as a phase ramp over the bins: len 320, delay 2.5 and bin 8 turn by
            // 20/320, a sixteenth of a turn. The image term uses bin -b because conjugating a
            // signal mirrors its spectrum.
            const std::complex<double> y =
                gain * std::polar(1.0, -2.0 * M_PI * b * delay / len) * (dft(b) + eps * std::conj(dft(-b)));
            for (uint32_t c = 0; c < 2; c++)
                calinfo_entry(c, start + 2u * k + h, clamp24(y.real()), clamp24(y.imag()));
        }
}

}  // namespace

void fdmt_loopback(double delay, double eps_re, double eps_im, double gain)
{
    // Takes the single hook slot, so a hook set earlier with on_done() is replaced. Noise-floor
    // recipes are ignored.
    on_done([delay, eps_re, eps_im, gain](recipe r, uint32_t) {
        if (r == recipe::cal)
            fdmt_measure(delay, {eps_re, eps_im}, gain);
    });
}

bool install()
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    // The state is allocated once and reset in place. It outlives uninstall(), so the counters
    // stay readable afterwards.
    if (g_st == nullptr)
        g_st = new state();
    *g_st = state();
    if (g_installed)
        return true;
    bool ok = true;
    for (const range &r : kRanges)
        ok &= hw_model::add_block({r.name, r.base, 4u, cal_read, cal_write, nullptr, nullptr});
    g_installed = ok;
    return ok;
}

void uninstall()
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (!g_installed)
        return;
    for (const range &r : kRanges)
        hw_model::remove_block(r.base);
    g_installed = false;
    g_st->done = nullptr;
}

void trigger_reads(uint32_t reads)
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    g_st->trig_after = reads;
}

void nf_polls(uint32_t polls)
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    g_st->nf_after = polls;
}

void semaphore_grants(bool grant)
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    g_st->grant = grant;
}

void on_done(hook h)
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    g_st->done = std::move(h);
}

uint32_t recipes(recipe r)
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    // Index 0 counts calibration recipes, index 1 noise-floor ones.
    return g_st->ended[r == recipe::nf];
}

uint32_t trigger_reads_seen()
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    return g_st->trig_reads;
}

void calinfo_entry(uint32_t chain, uint32_t w, int32_t lo24, int32_t hi24)
{
    // The second value straddles the two words: lo24 = -1 and hi24 = 0x123456 store 0x56FFFFFF and
    // then 0x1234. Chain 1 starts 0x4000 further on, at CALINFO1.
    const uint32_t a = CALINFO0 + chain * 0x4000u + 8u * w;
    const uint32_t lo = (uint32_t)lo24 & 0xFFFFFFu;
    const uint32_t hi = (uint32_t)hi24 & 0xFFFFFFu;
    hw_model::poke(a, lo | (hi << 24));
    hw_model::poke(a + 4u, hi >> 8);
}

void pdc_sums(uint32_t segment, int32_t first, int32_t at10, int32_t at18)
{
    const uint32_t a = CALINFO0 + 0x20u * (segment & 3u);
    hw_model::poke(a, (uint32_t)first);
    hw_model::poke(a + 0x10u, (uint32_t)at10);
    hw_model::poke(a + 0x18u, (uint32_t)at18);
}

}  // namespace hw_phy_cal
