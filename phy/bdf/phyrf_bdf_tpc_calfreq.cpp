/*
 * The TPC calibration frequencies the factory line writes into the
 * board data's pier lists (see phyrf_bdf_tpc.h).
 */
#include <cstdint>

#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_bdf_tpc.h"
#include "phy/phyrf_bdf_view.h"
#include "platform/log/wlan_log.h"

// Edits the board-data image in place: a factory calibration frequency is checked, matched to a
// band and stored as two bytes in that band's pier list. The two count commands share one HCA call
// and differ only in the kind they pass. The calibration options live in a single static record,
// apart from the image.
#define TPC_CALFREQ_LOG_MODULE 3u
#define TPC_CALFREQ_LOG_LEVEL 3u

namespace {

/* The primary pier lists: where each band keeps them and how many. */
constexpr uint32_t k_pier_at[PHYRF_BDF_BANDS] = {1594, 664, 1518};
constexpr uint32_t k_piers[PHYRF_BDF_BANDS] = {24, 14, 40};
constexpr uint32_t k_6g_lo_mhz = 5925, k_6g_hi_mhz = 7125;

}  // namespace

uint32_t phyrf_bdf_SetTpcCalFreq(uint32_t band_2g, uint32_t i, uint32_t value, uint32_t scheme)
{
    if (scheme != 0) {
        WLAN_LOG(TPC_CALFREQ_LOG_MODULE, TPC_CALFREQ_LOG_LEVEL, "Only FPC mode is supported! tpcCalScheme=%d", scheme);
        return 0;
    }
    // The 2.4 GHz flag wins over the value; without it the frequency itself picks the list. With
    // the flag clear, i = 3 and value = 5955 go to 6 GHz at 1518 + 6 = 1524, stored as 0x43, 0x17.
    const uint32_t b = band_2g != 0                                   ? PHYRF_BDF_BAND_2G
                       : value >= k_6g_lo_mhz && value <= k_6g_hi_mhz ? PHYRF_BDF_BAND_6G
                                                                      : PHYRF_BDF_BAND_5G;
    if (i >= k_piers[b]) {
        WLAN_LOG(
            TPC_CALFREQ_LOG_MODULE, TPC_CALFREQ_LOG_LEVEL, "Index Out of Bound, Index=%d, MAX_INDEX=%d", i, k_piers[b]);
        return 0;
    }
    // Null here means the current image lacks the band's section, so nothing is written.
    uint8_t *p = phyrf_bdf_at(phyrf_bdf_view_current(), b, k_pier_at[b] + 2 * i, 2);
    if (p == nullptr)
        return 0;
    p[0] = (uint8_t)value;
    p[1] = (uint8_t)(value >> 8);
    return 1;
}

namespace {

/* The kinds of the calibration-channel count store. */
constexpr uint32_t k_count_kind_chans = 0, k_count_kind_offsets = 1;

phyrf_bdf_cal_options g_cal_options;

}  // namespace

uint32_t phyrf_bdf_TrxCmd11665_k0(uint32_t band_2g, uint32_t count, uint32_t value, uint32_t phyId)
{
    return hcaTrxCmdSel_11661(band_2g, count, value, phyId, k_count_kind_chans);
}

uint32_t phyrf_bdf_TrxCmd11665_k1(uint32_t band_2g, uint32_t count, uint32_t mode, uint32_t phyId)
{
    return hcaTrxCmdSel_11661(band_2g, count, mode, phyId, k_count_kind_offsets);
}

void phyrf_bdf_CalOptionSet(uint8_t a, uint8_t b, uint32_t mode)
{
    // Returning before the assignment keeps all three earlier bytes together.
    if (mode > 1)
        return;
    g_cal_options = {a, b, (uint8_t)mode};
}

phyrf_bdf_cal_options phyrf_bdf_CalOptions(void) { return g_cal_options; }

void phyrf_bdf_cal_options_forget(void) { g_cal_options = {}; }
