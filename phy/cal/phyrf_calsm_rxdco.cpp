/*
 * The RX DC offset calibration's packed cal DB form and its decision
 * (phyrf_calsm_rxdco.h).
 */
#include "phy/phyrf_calsm_rxdco.h"

#include <cstring>

#include "platform/log/wlan_log.h"

#define RXDCO_LOG_MODULE 3
#define RXDCO_LOG_LEVEL 4

namespace {
constexpr uint32_t kFieldBits = 10;
constexpr uint32_t kFieldMask = (1u << kFieldBits) - 1;
constexpr uint32_t kValueMask = 0x1FFu;
constexpr uint32_t kFlagBit = 1u << 9;
constexpr uint16_t kAlwaysCalMhz = 2447;
constexpr uint8_t kNoState = 0xFF;

phyrf_rxdco_cal_state g_rxdco;
uint8_t g_do_cal[PHYRF_RXDCO_NUM_PHY];
uint8_t g_prev_profile[PHYRF_RXDCO_NUM_PHY * PHYRF_RXDCO_PROFILE_COLUMNS];
uint8_t g_retry[PHYRF_CAL_TBL_IDXS];
uint32_t g_allowance[PHYRF_RXDCO_ALLOWANCE_WORDS];
}  // namespace

void rf_RxdcoGlobalVar_Initial(void)
{
    const uint8_t kept = g_rxdco.g_previous_rxdcofinalCase[1];
    g_rxdco = phyrf_rxdco_cal_state{};
    memset(g_do_cal, 0, sizeof g_do_cal);
    memset(g_prev_profile, 0, sizeof g_prev_profile);
    memset(g_retry, 0, sizeof g_retry);
    memset(g_allowance, 0, sizeof g_allowance);
    g_rxdco.doCalFlagRxDCO = g_do_cal;
    g_rxdco.previousProfile = g_prev_profile;
    g_rxdco.retry = g_retry;
    g_rxdco.allowance = g_allowance;
    g_rxdco.g_previous_rxdcofinalCase[0] = PHYRF_CAL_FC_NEED_CAL;
    g_rxdco.g_previous_rxdcofinalCase[1] = kept;
    g_rxdco.last_state = kNoState;
    WLAN_LOG(RXDCO_LOG_MODULE,
             RXDCO_LOG_LEVEL,
             "rf_RxdcoGlobalVar_Initial: RxDcoCal->doCalFlagRxDCO=%p, RxDcoCal->previousProfile=%p, "
             "NUM_PHY_FOR_SM | %d, MAX_COLUMN_FOR_PREVIOUS_PROFILE |%d\n",
             (uint32_t)(uintptr_t)g_rxdco.doCalFlagRxDCO,
             (uint32_t)(uintptr_t)g_rxdco.previousProfile,
             PHYRF_RXDCO_NUM_PHY,
             PHYRF_RXDCO_PROFILE_COLUMNS);
    WLAN_LOG(RXDCO_LOG_MODULE,
             RXDCO_LOG_LEVEL,
             "rf_RxdcoGlobalVar_Initial: RxDcoCal->g_previous_rxdcofinalCase[0]=%x, "
             "RxDcoCal->g_previous_rxdcofinalCase[1]=%d, NEED_TO_DO_CAL | %d\n",
             g_rxdco.g_previous_rxdcofinalCase[0],
             kept,
             PHYRF_CAL_FC_NEED_CAL);
}

const phyrf_rxdco_cal_state *phyrf_rxdco_CalState(void) { return &g_rxdco; }

void phyrf_rxdco_PackLut(const uint16_t i_vals[PHYRF_RXDCO_ENTRIES], const uint16_t q_vals[PHYRF_RXDCO_ENTRIES],
                         const uint8_t flags[PHYRF_RXDCO_ENTRIES], uint16_t out[PHYRF_RXDCO_CALDB_WORDS])
{
    memset(out, 0, PHYRF_RXDCO_CALDB_WORDS * sizeof(uint16_t));
    /* The bit string goes out through an accumulator: 8 fields fill
     * exactly 5 words, so the last word is full. */
    uint32_t acc = 0, nbits = 0, w = 0;
    for (uint32_t e = 0; e < PHYRF_RXDCO_ENTRIES; e++) {
        const uint32_t lo = (i_vals[e] & kValueMask) | ((flags[e] & 1u) ? kFlagBit : 0u);
        const uint32_t hi = (q_vals[e] & kValueMask) | ((flags[e] & 2u) ? kFlagBit : 0u);
        for (uint32_t f : {lo, hi}) {
            acc |= (f & kFieldMask) << nbits;
            nbits += kFieldBits;
            while (nbits >= 16) {
                out[w++] = (uint16_t)acc;
                acc >>= 16;
                nbits -= 16;
            }
        }
    }
}

void phyrf_rxdco_UnpackLut(const uint16_t in[PHYRF_RXDCO_CALDB_WORDS], uint16_t i_vals[PHYRF_RXDCO_ENTRIES],
                           uint16_t q_vals[PHYRF_RXDCO_ENTRIES], uint8_t flags[PHYRF_RXDCO_ENTRIES])
{
    uint32_t acc = 0, nbits = 0, w = 0;
    auto field = [&]() {
        while (nbits < kFieldBits) {
            acc |= (uint32_t)in[w++] << nbits;
            nbits += 16;
        }
        const uint32_t f = acc & kFieldMask;
        acc >>= kFieldBits;
        nbits -= kFieldBits;
        return f;
    };
    for (uint32_t e = 0; e < PHYRF_RXDCO_ENTRIES; e++) {
        const uint32_t lo = field();
        const uint32_t hi = field();
        i_vals[e] = (uint16_t)(lo & kValueMask);
        q_vals[e] = (uint16_t)(hi & kValueMask);
        flags[e] = (uint8_t)(((lo & kFlagBit) ? 1u : 0u) | ((hi & kFlagBit) ? 2u : 0u));
    }
}

uint32_t phyrf_rxdco_FinalCase(const phyrf_rxdco_decide_in *in)
{
    if (in == nullptr)
        return PHYRF_CAL_FC_NEED_CAL;
    uint32_t fc = in->caldb_in_use ? (uint32_t)in->caldb_case : (uint32_t)PHYRF_CAL_FC_NEED_CAL;
    WLAN_LOG(RXDCO_LOG_MODULE, RXDCO_LOG_LEVEL, "FINALCASE out finalCase \t\t=%x for calMode=%d\n", fc, 4);
    if (in->force == 1)
        fc = PHYRF_CAL_FC_NEED_CAL;
    if (in->context == PHYRF_CAL_CTX_RETURN && in->retry == 1 && in->caldb_in_use)
        fc = PHYRF_CAL_FC_NEED_CAL;
    if (in->freq1 == kAlwaysCalMhz)
        fc = PHYRF_CAL_FC_NEED_CAL;
    return fc;
}

uint32_t phyrf_rxdco_HomeSkip(uint8_t do_cal, uint32_t context, uint32_t allowance, uint32_t home_ch)
{
    if (do_cal != 0 || context != PHYRF_CAL_CTX_RETURN || allowance == 0)
        return 0;
    WLAN_LOG(
        RXDCO_LOG_MODULE, RXDCO_LOG_LEVEL, "RxDCO:: Switch back to same homeChannel skip RxDCO. homeCh:%d", home_ch);
    return 1;
}
