/*
 * Signal levels from SNR values (phyrf_bdf.h): the chain's noise floor
 * added to each 20 MHz sub-band's SNR.  The receive offsets of the board
 * data (external LNA, temperature, bandwidth, spur) are not carried by
 * this board data and add nothing.
 */
#include "phy/phyrf_bdf.h"

#include "phy/phyrf/phyrf_regulatory_v2.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_reset.h"
#include "phy/phyrf_stats.h"

namespace {

constexpr uint32_t kChains = 2, kGroupSubbands = 8, kGroupStride = 64, kChainStride = 8;
constexpr uint32_t kWidthCodes = 5; /* 20, 40, 80, 160, 320 MHz */
constexpr int32_t kCombPerDoubling = 3;

/* The width code of the current channel. */
uint32_t cur_width_code()
{
    switch (phyrf_GetNum20MhzSubchans(phyrf_cs_state_get()->cur_chan.phy_mode)) {
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    case 16: return 4;
    default: return 0;
    }
}

}  // namespace

uint32_t phyrf_bdf_GetSignalLevel(phyrf_phy_ctx *phy, const uint8_t *snr_db, uint32_t chain_mask, uint32_t bw_bit,
                                  int32_t *out_dbm, uint32_t comb)
{
    if (phy == nullptr || snr_db == nullptr || out_dbm == nullptr)
        return PHYRF_SIGNAL_EINVAL;
    uint32_t code = cur_width_code();
    uint32_t mask = phyrf_reset_struct_get()->curRxMask;
    if (chain_mask != 0 || bw_bit != 0) {
        if ((chain_mask & ~mask) != 0 || bw_bit == 0 || (bw_bit & (bw_bit - 1)) != 0)
            return PHYRF_SIGNAL_EINVAL;
        code = (uint32_t)__builtin_ctz(bw_bit);
        if (code >= kWidthCodes)
            return PHYRF_SIGNAL_EINVAL;
        mask = chain_mask;
    }
    const int32_t nf = phyrf_reset_GetHwNf(phy, 1);
    if (comb != 0) {
        out_dbm[0] = (int32_t)snr_db[0] + (nf < 0 ? nf : 0) + kCombPerDoubling * (int32_t)code;
        return 0;
    }
    const uint32_t subbands = 1u << code;
    for (uint32_t c = 0; c < kChains; c++) {
        if ((mask & (1u << c)) == 0)
            continue;
        for (uint32_t j = 0; j < subbands; j++) {
            const uint32_t idx = (j / kGroupSubbands) * kGroupStride + c * kChainStride + j % kGroupSubbands;
            out_dbm[idx] = (int32_t)snr_db[idx] + nf;
        }
    }
    return 0;
}
