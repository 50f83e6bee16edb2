/*
 * The attached chip's synthesiser: channel index and band of the centre
 * frequency, the loop settings that suit the reference clock, the integer
 * and fractional divider, and the chains' enable around it; and this
 * image's per-chain RF control (phydev_lumox.h).
 */
#include <initializer_list>

#include "ext_radio/phydev/phydev_lumox.h"
#include "hw/hwio.h"
#include "phy/phydev_log.h"
#include "platform/cmnos/cmnos_delay.h"

namespace {

constexpr uint32_t CHAN_WORD = 0x2D4180u;
constexpr uint32_t CHAN_WORD2 = 0x2D4184u;
constexpr uint32_t REFCLK_STATUS = 0x2D4820u;
constexpr uint32_t SYNTH0_BS_WL_SYNTH_CH0 = 0x2D6000u;
constexpr uint32_t SYNTH_CTRL = 0x2D6008u;

/* Band tables by sBandCode (2.4, 5, 6 GHz). */
constexpr uint8_t kT1[3] = {0, 1, 1};
constexpr uint8_t kT2[3] = {2, 4, 5};
constexpr uint8_t kT3[3] = {0, 1, 2};
/* The divider: (f + D1) * M[band] / Fref, the fraction in 23 bits. */
constexpr phySynthConsts kDiv = {0.0, {2.0, 1.0, 1.0}, 8388608.0};
/* Loop constants of the wide setting (Ka, Kb), of 0x2D61BC in the normal
 * one (Kc, Kd), and the two masks of 0x2D6040 (Ke, Kf). */
constexpr uint32_t kKa = 40, kKb = 40, kKc = 18, kKd = 18;
constexpr uint32_t kKe = 0xFFFFFF0Fu, kKf = 0xFFFFF0FFu;

uint8_t g_refclk_fast = 0;

inline uint32_t rd(uint32_t a) { return hwio_read(a); }
inline void wr(uint32_t a, uint32_t v) { hwio_write(a, v); }
inline void field(uint32_t a, uint32_t shift, uint32_t width, uint32_t v)
{
    const uint32_t m = ((1u << width) - 1u) << shift;
    wr(a, (rd(a) & ~m) | ((v << shift) & m));
}

uint32_t band_of(uint32_t f) { return f > 5925 ? 2u : f > 4900 ? 1u : 0u; }

struct loop_choice {
    bool wide;
    uint32_t s;
};

bool one_of(uint32_t f, std::initializer_list<uint32_t> set)
{
    for (uint32_t x : set)
        if (x == f)
            return true;
    return false;
}

loop_choice choose_loop(uint32_t f, bool fast)
{
    if (fast) {
        if (f > 5925) {
            if (f == 6855 || f == 7085)
                return {true, 2};
            return {false, f == 6105 ? 3u : 0u};
        }
        if (f == 4945)
            return {false, 3};
        if (f == 5855)
            return {false, 0};
        return {false, 1};
    }
    if (f <= 5925)
        return {false, 1};
    /* High bytes 0x17 to 0x1B hold the special channels. */
    if (one_of(f, {6335, 6445, 6515, 6625, 6695, 6805, 6875, 6985, 7055}))
        return {true, 2};
    if (one_of(f, {5975, 6085, 6155, 6265}))
        return {false, 3};
    return {false, 0};
}

}  // namespace

void phySynthRefClkForget(void) { g_refclk_fast = 0; }

const phySynthConsts &phySynthConsts_lumox(void) { return kDiv; }

void phyRfaChainCtrl(uint32_t phyBase, uint32_t kind, uint32_t value, const uint32_t pair[2])
{
    if (phyBase != 0 && pair != nullptr)
        for (uint32_t i = 0; i < 2; i++) {
            const uint32_t b = phyBase + 0x2E0000u + (pair[i] << 15);
            switch (kind) {
            case 0: wr(b + 0x04u, value & 1u); break;
            case 1: wr(b + 0x88u, ((value & 1u) << 15) | (rd(b + 0x88u) & 0x4000u)); break;
            case 2: wr(b + 0x10u, ((value & 1u) << 2) | (rd(b + 0x10u) & 0x1Bu)); break;
            case 3: wr(b + 0x30u, ((value & 1u) << 1) | (rd(b + 0x30u) & 0xFE000001u)); break;
            default: break;
            }
        }
    if (kind == 0 && value == 1)
        busy_wait_us(PHY_RFA_CHAIN_ON_WAIT_US);
}

uint32_t phyGetRefClkMode_lumox(uint32_t phyBase)
{
    if (phyBase != 0) {
        const uint32_t st = rd(phyBase + REFCLK_STATUS);
        if (st & (1u << 3)) {
            const uint32_t mode = st & 7u;
            if (mode == 7)
                g_refclk_fast = 1;
            else if (mode == 3)
                g_refclk_fast = 0;
            else
                PHYDEV_LOG("reference clock mode %d unknown, keeping the previous one", mode);
        }
    }
    return g_refclk_fast != 0 ? 7u : 3u;
}

bool phySynthChanIdx_lumox(uint32_t f, int32_t *idx)
{
    const int32_t fi = (int32_t)f;
    if (f <= 2483)
        *idx = (fi - 2407) / 5;
    else if (f == 2484)
        *idx = 14;
    else if (f >= 3001 && f <= 4999)
        *idx = -((5000 - fi) / 5);
    else if (f >= 5000 && f <= 7125)
        *idx = (fi - 5000) / 5;
    else {
        *idx = 0;
        return false;
    }
    return true;
}

uint32_t phyCalcSynthDivider_lumox(const phyDevContext *ctx, uint32_t *frac, uint32_t *integer)
{
    if (ctx == nullptr || ctx->mode3 != 2 || frac == nullptr || integer == nullptr)
        return 0;
    const uint32_t f = lxFreq1(ctx);
    const uint32_t mode = phyGetRefClkMode_lumox(lxBase(ctx));
    const double x = (double)f + kDiv.d1;
    const double y = x * kDiv.m[band_of(f)];
    const double z = y / (mode == 7 ? 153.6 : 96.0);
    const uint32_t i = (uint32_t)z;
    const uint32_t fr = (uint32_t)((z - (double)i) * kDiv.d2);
    *integer = i;
    *frac = fr;
    PHYDEV_LOG("synthesiser divider: freq %d int %d frac 0x%x", f, i, fr);
    return 1;
}

void set_synth_channel_lumox(phyDevContext *ctx)
{
    if (ctx == nullptr)
        return;
    const uint32_t base = lxBase(ctx);
    const uint32_t f = lxFreq1(ctx);
    PHYDEV_LOG("set_synth_channel_lumox: start, phyId %d freq %d", ctx->phyId, f);
    const uint32_t *pair = phyChainPair_lumox(ctx->phyId);
    if (base == 0 || pair == nullptr) {
        PHYDEV_LOG("set_synth_channel_lumox: no register base for phyId %d", ctx->phyId);
        return;
    }
    phyRfaChainCtrl(base, 0, 0, pair);
    wr(base + 0x2D483Cu, 0x1C98u);
    wr(base + 0x2D4808u, 0xF2000000u);
    wr(base + 0x2D4828u, 0x00800000u);

    int32_t idx = 0;
    if (!phySynthChanIdx_lumox(f, &idx))
        PHYDEV_LOG("set_synth_channel_lumox: invalid frequency %d", f);
    const uint32_t sband = band_of(f);
    const uint32_t mode = phyGetRefClkMode_lumox(base);
    PHYDEV_LOG_IF(PHY_LX_CHAN_LOG, "synth channel: freq %d chanIdx %d sBandCode %d", f, (uint32_t)idx, sband);

    const uint32_t w0 = rd(base + CHAN_WORD);
    const uint32_t w1 = rd(base + CHAN_WORD2);
    const bool high = f > 4900;
    phyRfaChainCtrl(base, 3, high ? 1u : 0u, pair);
    wr(base + CHAN_WORD, (w0 & 0x0FF801FFu) | (((uint32_t)idx & 0x1FFu) << 9) | 0xF0000000u);
    wr(base + CHAN_WORD2, (w1 & 0x1FC080FFu) | (high ? 1u << 29 : 0u));

    wr(base + 0x2D6204u, (rd(base + 0x2D6204u) & 0x00F80FF0u) | (kT2[sband] & 7u));
    wr(base + 0x2D6210u, 0x7A0Cu);
    wr(base + 0x2D6210u, (rd(base + 0x2D6210u) & 0xF8107BFFu) | ((kT1[sband] & 1u) << 10));
    wr(base + 0x2D6160u, (rd(base + 0x2D6160u) & 0xFFF3E000u) | ((kT3[sband] & 3u) << 18));

    const loop_choice lc = choose_loop(f, mode == 7);
    if (mode == 7)
        PHYDEV_LOG("synth loop: 153.6 MHz reference, wide %d, spur code %d", lc.wide ? 1u : 0u, lc.s);
    else
        PHYDEV_LOG("synth loop: 96 MHz reference, wide %d, spur code %d", lc.wide ? 1u : 0u, lc.s);
    field(base + 0x2D6204u, 0, 4, lc.s);
    field(base + 0x2D6250u, 23, 6, lc.wide ? 48u : 63u);
    const uint32_t f14[3] = {lc.wide ? 63u : 26u, lc.wide ? 63u : 22u, lc.wide ? 63u : 20u};
    for (uint32_t i = 0; i < 3; i++) {
        const uint32_t a = base + 0x2D6194u + 4u * i;
        field(a, 14, 6, f14[i]);
        field(a, 8, 6, f14[i]);
    }
    const uint32_t f26[3] = {lc.wide ? kKa : 26u, lc.wide ? kKa : 22u, lc.wide ? kKa : kKd};
    const uint32_t f20[3] = {lc.wide ? kKb : 26u, lc.wide ? kKb : 22u, lc.wide ? kKb : kKc};
    for (uint32_t i = 0; i < 3; i++) {
        const uint32_t a = base + 0x2D61B4u + 4u * i;
        field(a, 26, 6, f26[i]);
        field(a, 20, 6, f20[i]);
    }
    wr(base + 0x2D6040u, rd(base + 0x2D6040u) & kKf);
    wr(base + 0x2D6040u, rd(base + 0x2D6040u) & kKe);

    uint32_t frac = 0, integer = 0;
    if (phyCalcSynthDivider_lumox(ctx, &frac, &integer)) {
        field(base + SYNTH0_BS_WL_SYNTH_CH0, 0, 23, frac);
        field(base + SYNTH0_BS_WL_SYNTH_CH0, 23, 9, integer);
        wr(base + SYNTH_CTRL, (rd(base + SYNTH_CTRL) & 0x0DFFFFFFu) | (1u << 25));
    } else {
        wr(base + SYNTH_CTRL, rd(base + SYNTH_CTRL) & 0x0DFFFFFFu);
    }
    phyRfaChainCtrl(base, 0, 1, pair);
    PHYDEV_LOG("set_synth_channel_lumox: end, phyId %d", ctx->phyId);
}
