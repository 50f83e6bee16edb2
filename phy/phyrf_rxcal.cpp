/*
 * The receive gain and crystal calibration operations (see
 * phyrf_rxcal.h).
 */
#include "phy/phyrf_rxcal.h"

#include <cstring>

#include "phy/hca_HwComponent.h"
#include "phy/phyrf_reset.h"

namespace {

uint32_t trx(uint32_t id, const uint8_t *w, uint32_t n, const uint32_t *v)
{
    return hcaCmdSend(HCA_COMP_TRX, id, w, n, v);
}

uint32_t phy_word(phyrf_phy_ctx *phy) { return hcaPtrWord(phy); }

bool unknown(uint32_t answer) { return answer == HCA_CMD_UNKNOWN; }

/* The crystal as the PHY/RF layer keeps it while the transceiver's
 * crystal sub-component does not answer: the oscillator's capacitor
 * settings per PHY, the tone, and a lock whenever PHY 0's settings lie in
 * the capacitors' range. */
#define XTAL_IN_DEFAULT 639u
#define XTAL_OUT_DEFAULT 255u
#define XTAL_IN_LO 384u
#define XTAL_IN_HI 895u
#define XTAL_OUT_HI 511u
struct xtal_regs {
    uint16_t in[PHYRF_XTAL_PHYS], out[PHYRF_XTAL_PHYS];
    uint8_t tone;
};
xtal_regs g_xtal = {
    {XTAL_IN_DEFAULT, XTAL_IN_DEFAULT, XTAL_IN_DEFAULT}, {XTAL_OUT_DEFAULT, XTAL_OUT_DEFAULT, XTAL_OUT_DEFAULT}, 0};

void regs_to(uint16_t *in, uint16_t *out)
{
    if (in != nullptr)
        memcpy(in, g_xtal.in, sizeof g_xtal.in);
    if (out != nullptr)
        memcpy(out, g_xtal.out, sizeof g_xtal.out);
}
void regs_from(const uint16_t *in, const uint16_t *out)
{
    if (in != nullptr)
        memcpy(g_xtal.in, in, sizeof g_xtal.in);
    if (out != nullptr)
        memcpy(g_xtal.out, out, sizeof g_xtal.out);
}

uint32_t popcount(uint32_t v)
{
    uint32_t n = 0;
    for (; v != 0; v &= v - 1)
        n++;
    return n;
}

}  // namespace

void phyrf_bdf_GetRxGainCalChans(phyrf_phy_ctx *phy, phyrf_rxgain_band plan[PHYRF_RXGAIN_BANDS])
{
    if (plan == nullptr)
        return;
    for (uint32_t b = 0; b < PHYRF_RXGAIN_BANDS; b++) {
        uint32_t list = 0, count = 0;
        (void)hcaTrxCmd_117BC(phy_word(phy), b, hcaPtrWord(&list), hcaPtrWord(&count));
        const uint16_t *chans = hcaWordPtr<const uint16_t>(list);
        if (chans == nullptr)
            continue;
        const uint32_t n = count < PHYRF_RXGAIN_CHANS ? count : PHYRF_RXGAIN_CHANS;
        for (uint32_t i = 0; i < n; i++)
            plan[b].chans[i] = chans[i];
        plan[b].nChans = (uint8_t)n;
    }
}

void phyrf_TrxCmd11602_k4(phyrf_phy_ctx *phy, uint32_t band) { (void)hcaTrxCmdSel_11602(phy_word(phy), band, 4); }

void phyrf_TrxCmd11602_k5(phyrf_phy_ctx *phy, uint32_t band) { (void)hcaTrxCmdSel_11602(phy_word(phy), band, 5); }

uint32_t phyrf_TrxCmdSel_196xx(phyrf_phy_ctx *phy, uint32_t kind, uint32_t a, uint32_t b)
{
    static constexpr uint8_t w[] = {4, 4, 4};
    const uint32_t v[] = {phy_word(phy), a, b};
    const uint32_t r = trx(PHYRF_TRX_CMD_SEL_196XX + kind, w, 3, v);
    return unknown(r) ? 0u : r;
}

int8_t phyrf_TrxCmd196xx_k17(phyrf_phy_ctx *phy)
{
    static constexpr uint8_t w[] = {4, 4, 4};
    const uint32_t v[] = {phy_word(phy), 0, 0};
    const uint32_t r = trx(PHYRF_TRX_CMD_SEL_196XX + PHYRF_196XX_CHAINS, w, 3, v);
    if (!unknown(r))
        return (int8_t)r;
    /* The receive chains of the PHY's current chain mask. */
    uint16_t tx = 0, rx = 0;
    if (phy != nullptr)
        phyrf_reset_GetCurChanParams(phy, &tx, &rx);
    return (int8_t)popcount(rx);
}

uint32_t phyrf_TrxCmd196xx_k15(phyrf_phy_ctx *phy)
{
    static constexpr uint8_t w[] = {4, 4, 4};
    const uint32_t v[] = {phy_word(phy), 0, 0};
    uint32_t n = trx(PHYRF_TRX_CMD_SEL_196XX + PHYRF_196XX_CHANS, w, 3, v);
    if (unknown(n)) {
        /* The frequencies of the band's prepared configuration. */
        static constexpr uint8_t w1[] = {4};
        const uint32_t v1[] = {0};
        n = trx(PHYRF_TRX_CMD_RXGAIN_NFREQ, w1, 1, v1);
        if (unknown(n))
            n = 0;
    }
    n &= 0xFFu;
    return n < PHYRF_RXGAIN_CHANS ? n : PHYRF_RXGAIN_CHANS;
}

uint32_t phyrf_TrxCmdSel_195xx(phyrf_phy_ctx *phy, uint32_t kind)
{
    static constexpr uint8_t w[] = {4};
    const uint32_t v[] = {phy_word(phy)};
    const uint32_t r = trx(PHYRF_TRX_CMD_SEL_195XX + kind, w, 1, v);
    return unknown(r) ? 0u : r;
}

void phyrf_TrxMapChain(phyrf_phy_ctx *phy, uint8_t *chain)
{
    if (chain != nullptr)
        (void)hcaTrxCmdSel_19622(phy_word(phy), hcaPtrWord(chain), PHYRF_19622_MAP_CHAIN);
}

void phyrf_bdf_SetCalDone(phyrf_phy_ctx *phy, uint32_t kind)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {phy_word(phy), kind};
    (void)trx(PHYRF_TRX_CMD_SET_CAL_DONE, w, 2, v);
}

void phyrf_reset_BbResetCmd54E_k3(phyrf_phy_ctx *phy, const uint16_t *tx, const uint16_t *rx)
{
    if (phy == nullptr || tx == nullptr || rx == nullptr)
        return;
    phyrf_reset_SetChainMask(phy, *tx, *rx);
}

uint32_t phyrf_xtal_range(phyrf_phy_ctx *phy, uint32_t *otp_status)
{
    uint32_t range = 0, st = 0;
    static constexpr uint8_t w[] = {4, 4, 4};
    const uint32_t v[] = {phy_word(phy), hcaPtrWord(&range), hcaPtrWord(&st)};
    if (unknown(trx(PHYRF_TRX_CMD_XTAL_RANGE, w, 3, v)))
        range = st = 0;
    if (otp_status != nullptr)
        *otp_status = st;
    return range;
}

uint32_t phyrf_xtal_range_override(phyrf_phy_ctx *phy, uint32_t bounds[4])
{
    uint32_t b[4] = {};
    static constexpr uint8_t w[] = {4, 4, 4, 4, 4};
    const uint32_t v[] = {phy_word(phy), hcaPtrWord(&b[0]), hcaPtrWord(&b[1]), hcaPtrWord(&b[2]), hcaPtrWord(&b[3])};
    uint32_t r = trx(PHYRF_TRX_CMD_XTAL_OVERRIDE, w, 5, v);
    if (unknown(r))
        r = 0;
    if (bounds != nullptr)
        memcpy(bounds, b, sizeof b);
    return r;
}

void xtalCal_cwTone(phyrf_phy_ctx *phy, uint32_t band, uint32_t on_off)
{
    /* The crystal sub-component takes the mode (tone on or off) first;
     * the band travels after it. */
    if (unknown(hcaTrxCmd_10A02(phy_word(phy), on_off, band, 0)))
        g_xtal.tone = (uint8_t)on_off;
}

uint32_t xtalCal_run(phyrf_phy_ctx *phy, uint32_t band, uint16_t cap_in[PHYRF_XTAL_PHYS],
                     uint16_t cap_out[PHYRF_XTAL_PHYS])
{
    static constexpr uint8_t w[] = {4, 4, 4, 1, 1};
    const uint32_t v[] = {phy_word(phy), hcaPtrWord(cap_in), hcaPtrWord(cap_out), band, 1};
    const uint32_t r = trx(PHYRF_TRX_CMD_XTAL_RUN, w, 5, v);
    if (!unknown(r))
        return r & 0xFFu;
    if (cap_in == nullptr || cap_out == nullptr)
        return 1;
    regs_from(cap_in, cap_out);
    return cap_in[0] >= XTAL_IN_LO && cap_in[0] <= XTAL_IN_HI && cap_out[0] <= XTAL_OUT_HI ? 0u : 1u;
}

void xtalCal_readReg(phyrf_phy_ctx *phy, uint16_t cap_in[PHYRF_XTAL_PHYS], uint16_t cap_out[PHYRF_XTAL_PHYS])
{
    if (unknown(hcaTrxCmd_10A01(phy_word(phy), 0, hcaPtrWord(cap_in), hcaPtrWord(cap_out))))
        regs_to(cap_in, cap_out);
}

void phyrf_xtal_read(phyrf_phy_ctx *phy, uint32_t band, uint16_t cap_in[PHYRF_XTAL_PHYS],
                     uint16_t cap_out[PHYRF_XTAL_PHYS])
{
    if (unknown(hcaTrxCmdSel_11639(phy_word(phy), band, hcaPtrWord(cap_in), hcaPtrWord(cap_out), 0, 0)))
        regs_to(cap_in, cap_out);
}

void phyrf_xtal_write(phyrf_phy_ctx *phy, uint32_t band, uint16_t cap_in[PHYRF_XTAL_PHYS],
                      uint16_t cap_out[PHYRF_XTAL_PHYS], int32_t ppm)
{
    if (unknown(hcaTrxCmd_11638(phy_word(phy), band, hcaPtrWord(cap_in), hcaPtrWord(cap_out), (uint32_t)ppm)))
        regs_from(cap_in, cap_out);
}

uint32_t phyrf_xtal_tone(void) { return g_xtal.tone; }

uint32_t phyrf_xtal_otp_supported(phyrf_phy_ctx *phy) { return hcaBbCmd_xtal(phy_word(phy), 2) == 1 ? 1u : 0u; }

uint32_t phyrf_xtal_otp_word(phyrf_phy_ctx *phy)
{
    uint32_t rec = 0, len = 0;
    (void)hcaTrxCmd_1040A(hcaPtrWord(&rec), hcaPtrWord(&len), 0);
    (void)phy;
    const uint32_t w = hcaTrxCmdSel_10407(rec, len, 0, 0, 0);
    return unknown(w) ? 0u : w;
}

void phyrf_xtal_otp_burn(phyrf_phy_ctx *phy, uint32_t word)
{
    (void)phy;
    (void)hcaTrxCmdSel_10407(word, 0, 0, 0, 1);
}
