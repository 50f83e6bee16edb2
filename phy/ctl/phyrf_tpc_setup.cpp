/*
 * The board-data object's transmit-power data and ANI setting bytes.
 */
#include "phy/ctl/phyrf_tpc_setup.h"

#include "phy/ctl/phyrf_ctl.h"
#include "phy/phyrf/phyrf_afc.h"
#include "phy/phyrf/phyrf_regulatory_ctl.h"
#include "phy/phyrf_bdf_tpc.h"
#include "phy/phyrf_bdf_view.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "platform/log/wlan_log.h"
#include "types/wal_channel.h"

#define TPC_LOG_MODULE 12u
#define TPC_LOG_LEVEL 3u

namespace {

/* Per band index (5, 2.4, 6 GHz). */
constexpr uint32_t k_rate_offset_at[PHYRF_BDF_BANDS] = {12542, 5324, 19446};
constexpr uint32_t k_pier_at[PHYRF_BDF_BANDS] = {1594, 664, 1518};
constexpr uint32_t k_pier_cap[PHYRF_BDF_BANDS] = {PHYRF_TPC_PIERS_5G, PHYRF_TPC_PIERS_2G, PHYRF_TPC_PIERS_6G};
constexpr uint32_t k_op_chan_at[PHYRF_BDF_BANDS] = {6730, 3660, 10078};
constexpr uint32_t k_op_offset_at[PHYRF_BDF_BANDS] = {6754, 3668, 10102};
constexpr uint32_t k_op_thresh_at[PHYRF_BDF_BANDS] = {6778, 3676, 10126};
constexpr uint32_t k_op_chans[PHYRF_BDF_BANDS] = {12, 4, 12};
constexpr uint32_t k_ani_at[PHYRF_BDF_BANDS] = {676, 228, 676};
/* Extra offsets of the HE and EHT families, by width class 0-4. */
constexpr int32_t k_extra_5g[5] = {56, 72, 88, 104, 120};
constexpr int32_t k_extra_6g[5] = {56, 72, 88, 104, 136};
constexpr int32_t k_extra_2g[5] = {28, 44, -1, -1, -1};

/* Common-section fields. */
constexpr uint32_t k_cal_done_at = 393, k_cal_band_mask_at = 389, k_multi_band_at = 909, k_rf_set_at = 26540,
                   k_rf_set_bytes = 80, k_tpc_flag_byte = 4;
constexpr uint32_t k_multi_band_bits = 0x18u;
constexpr uint32_t k_pier_empty = 255, k_6g_lo = 5925, k_6g_hi = 7125;
constexpr int32_t k_chain_gain[PHYRF_TPC_CHAIN_GAINS] = {0, 0, 12, 19, 24, 28, 31, 34, 36};
constexpr uint8_t k_legacy_at[8] = {6, 4, 2, 0, 7, 5, 3, 1};

uint32_t cur_band(void) { return phyrf_bdf_BandOfFreq(phyrf_cs_state_get()->cur_chan.mhz); }

/* The width class and kind of rate index rix: 0 legacy, 1 HT/VHT, 2 HE/EHT;
 * false for a rate without board offsets. */
bool family_of(uint32_t rix, uint32_t *cls, uint32_t *kind)
{
    struct fam {
        uint16_t lo, hi;
        uint8_t cls, kind;
    };
    static constexpr fam k_fam[] = {
        {0, 11, 0, 0},
        {12, 27, 0, 1},
        {28, 43, 1, 1},
        {44, 67, 0, 1},
        {68, 91, 1, 1},
        {92, 115, 2, 1},
        {116, 139, 3, 1},
        {140, 167, 0, 2},
        {168, 195, 1, 2},
        {196, 223, 2, 2},
        {224, 251, 3, 2},
        {252, 283, 0, 2},
        {284, 315, 1, 2},
        {316, 347, 2, 2},
        {348, 379, 3, 2},
        {380, 411, 4, 2},
    };
    for (const fam &f : k_fam)
        if (rix >= f.lo && rix <= f.hi) {
            *cls = f.cls, *kind = f.kind;
            return true;
        }
    return false;
}

}  // namespace

void phyrf_tpc_GetRateTPCWithHWAdjustment(uint32_t rate, uint32_t rix, int32_t *power)
{
    if (power == nullptr || (rate & 0x700u) == 0x100u)
        return;
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    const uint32_t band = cur_band(), m = rate & 0xFu;
    uint32_t cls = 0, kind = 0;
    int32_t add = 0;
    if (phyrf_bdf_section(v, band) != nullptr && family_of(rix, &cls, &kind)) {
        const uint32_t base = k_rate_offset_at[band];
        auto off = [&](uint32_t at) { return (int32_t)(int8_t)phyrf_bdf_rd8(v, band, base + at); };
        const bool g2 = band == PHYRF_BDF_BAND_2G;
        if (kind == 0) {
            if (m < 8)
                add += off(k_legacy_at[m]);
        } else if (cls < 4 && !(g2 && cls >= 2) && m <= 13) {
            add += off(14 * cls + m);
        }
        if (kind == 2) {
            const int32_t extra = g2 ? k_extra_2g[cls] : band == PHYRF_BDF_BAND_6G ? k_extra_6g[cls] : k_extra_5g[cls];
            if (extra >= 0 && !(band == PHYRF_BDF_BAND_6G && m > 15))
                add += off((uint32_t)extra + m);
        }
    }
    const int32_t p = *power + add;
    *power = p > PHYRF_TPC_POWER_CAP ? PHYRF_TPC_POWER_CAP : p;
}

uint32_t phyrf_tpc_SetTpcCalFreq(uint32_t g2, uint32_t index, uint32_t value, uint32_t scheme)
{
    if (scheme != 0) {
        WLAN_LOG(TPC_LOG_MODULE, TPC_LOG_LEVEL, "Only FPC mode is supported! tpcCalScheme=%d", scheme);
        return 0;
    }
    const uint32_t band = g2 != 0                              ? PHYRF_BDF_BAND_2G
                          : value < k_6g_lo || value > k_6g_hi ? PHYRF_BDF_BAND_5G
                                                               : PHYRF_BDF_BAND_6G;
    if (index >= k_pier_cap[band]) {
        WLAN_LOG(TPC_LOG_MODULE, TPC_LOG_LEVEL, "Index Out of Bound, Index=%d, MAX_INDEX=%d", index, k_pier_cap[band]);
        return 0;
    }
    uint8_t *p = phyrf_bdf_at(phyrf_bdf_view_current(), band, k_pier_at[band] + 2 * index, 2);
    if (p == nullptr)
        return 0;
    p[0] = (uint8_t)value;
    p[1] = (uint8_t)(value >> 8);
    return 1;
}

int8_t phyrf_tpc_GetOnePointTpcOffset(uint32_t mhz, uint32_t chain, uint32_t band)
{
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    if (band >= PHYRF_BDF_BANDS || chain > 1 || phyrf_bdf_section(v, band) == nullptr)
        return 0;
    const uint32_t n = k_op_chans[band];
    uint32_t count = 0;
    while (count < n) {
        const uint32_t c = phyrf_bdf_rd16(v, band, k_op_chan_at[band] + 2 * count);
        if (c == k_pier_empty || c == 0)
            break;
        count++;
    }
    if (count == 0)
        return 0;
    uint32_t best = 0, best_d = UINT32_MAX;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t c = phyrf_bdf_rd16(v, band, k_op_chan_at[band] + 2 * i);
        const uint32_t d = c > mhz ? c - mhz : mhz - c;
        if (d < best_d)
            best = i, best_d = d;
    }
    int32_t value = (int8_t)phyrf_bdf_rd8(v, band, k_op_offset_at[band] + n * chain + best);
    const int32_t thr = (int32_t)phyrf_bdf_rd8(v, band, k_op_thresh_at[band]);
    if (thr != 0 && (value < 0 ? -value : value) < thr)
        value = 0;
    WLAN_LOG(TPC_LOG_MODULE,
             TPC_LOG_LEVEL,
             "tpcOnepointCal::channel:%d cmask:%d band:%d tpcPowerOffset:%d\n",
             mhz,
             chain,
             band,
             value);
    return (int8_t)value;
}

void phyrf_tpc_UpdateCalDone(uint32_t t)
{
    /* The type is factory input: a shift by 6 t past the mask's width is
     * refused. */
    if (t >= PHYRF_TPC_CAL_TYPES)
        return;
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    uint8_t *mask = phyrf_bdf_at(v, PHYRF_BDF_COMMON, k_cal_done_at, 4);
    if (mask == nullptr)
        return;
    uint32_t bit;
    if (t == PHYRF_TPC_CAL_TYPES - 1)
        bit = 1u << 31;
    else if ((phyrf_bdf_rd8(v, PHYRF_BDF_COMMON, k_multi_band_at) & k_multi_band_bits) != 0)
        bit = phyrf_bdf_rd32(v, PHYRF_BDF_COMMON, k_cal_band_mask_at) & (7u << (6 * t));
    else
        bit = 1u << (cur_band() + 6 * t);
    const uint32_t m = phyrf_bdf_rd32(v, PHYRF_BDF_COMMON, k_cal_done_at) | bit;
    for (uint32_t i = 0; i < 4; i++)
        mask[i] = (uint8_t)(m >> (8 * i));
    WLAN_LOG(TPC_LOG_MODULE,
             TPC_LOG_LEVEL,
             "UpdateCalDone: phyId - %d, band -%d, cal type - %d, cal done mask - 0x%lX",
             0u,
             cur_band(),
             t,
             m);
}

void phyrf_tpc_AddChainGain(int32_t in, uint32_t chains, int32_t *out)
{
    if (out != nullptr && chains < PHYRF_TPC_CHAIN_GAINS)
        *out = in + k_chain_gain[chains];
}

void phyrf_tpc_SetTpcFlag(uint32_t phy, uint32_t v)
{
    uint8_t *p =
        phy < PHYRF_MAX_PHYS
            ? phyrf_bdf_at(
                  phyrf_bdf_view_current(), PHYRF_BDF_COMMON, k_rf_set_at + k_rf_set_bytes * phy + k_tpc_flag_byte, 1)
            : nullptr;
    if (v <= PHYRF_TPC_FLAG_MAX && p != nullptr) {
        *p = (uint8_t)v;
        WLAN_LOG(TPC_LOG_MODULE, TPC_LOG_LEVEL, "tpc_flag:: set to value:  %d phy_id %d", v, phy);
    } else if (v == PHYRF_TPC_FLAG_READ) {
        WLAN_LOG(
            TPC_LOG_MODULE, TPC_LOG_LEVEL, "tpc_flag:: read value:  %d phy_id %d", phyrf_tpc_GetTpcFlag(phy) & 7u, phy);
    } else {
        WLAN_LOG(TPC_LOG_MODULE, TPC_LOG_LEVEL, "tpc_flag:: Invalid Input values");
    }
}

uint32_t phyrf_tpc_GetTpcFlag(uint32_t phy)
{
    return phy < PHYRF_MAX_PHYS ? phyrf_bdf_rd8(phyrf_bdf_view_current(),
                                                PHYRF_BDF_COMMON,
                                                k_rf_set_at + k_rf_set_bytes * phy + k_tpc_flag_byte)
                                : 0u;
}

int8_t phyrf_bdf_GetAniSettingByte(uint32_t kind)
{
    /* Byte of each kind 1-7 from the band's first ANI byte; kind 0 and
     * kinds above 7 read the default one. */
    static constexpr uint8_t k_at[8] = {3, 0, 7, 6, 5, 4, 8, 2};
    const uint32_t band = cur_band();
    return (int8_t)phyrf_bdf_rd8(phyrf_bdf_view_current(), band, k_ani_at[band] + k_at[kind < 8 ? kind : 0]);
}

/* ---- the channel's power set-up -------------------------------------------------------------- */

namespace {

phyrf_tpc_setup_ctx g_setup;

}  // namespace

phyrf_tpc_setup_ctx *phyrf_tpc_setup_get(void) { return &g_setup; }

void phyrf_tpc_setup_forget(void) { g_setup = phyrf_tpc_setup_ctx{}; }

void phyrf_tpc_HdsSetTransmitPower(const wal_channel *chan, uint32_t flags, uint32_t max_power)
{
    if (chan == nullptr)
        return;
    const uint32_t home = (chan->flags >> 3) & 1u;
    if (home != 0)
        WLAN_LOG(TPC_LOG_MODULE,
                 TPC_LOG_LEVEL,
                 "iwconfig_logs:: HdsSetTransmitPower Start:: bHomeChan=%d Mhz=%d centre1=%d centre2=%d phy_mode=%d "
                 "chan->max_reg_power=%d",
                 home,
                 (uint32_t)chan->mhz,
                 (uint32_t)chan->band_center_freq1,
                 (uint32_t)chan->band_center_freq2,
                 (uint32_t)chan->phy_mode,
                 max_power);
    const uint16_t p2 = (uint16_t)((2 * max_power) & 0xFFu);
    g_setup.chan_max_power_x2 = p2;
    g_setup.rate_count = PHYRF_TPC_RATE_ENTRIES;
    g_setup.table_state = PHYRF_TPC_TABLES_COMPUTED;
    g_setup.setups++;
    if ((flags & (PHYRF_TPC_SETUP_FORCED | PHYRF_TPC_SETUP_NO_CTL)) != 0) {
        if ((flags & PHYRF_TPC_SETUP_FORCED) != 0) {
            for (auto &t : g_setup.rate_power)
                for (uint16_t &e : t)
                    e = (uint16_t)(p2 | p2 << 8);
            for (uint16_t &m : g_setup.max_power)
                m = p2;
            g_setup.table_state = PHYRF_TPC_TABLES_FORCED;
        }
        phyrf_ctl_FillNoLimit();
        return;
    }
    phyrf_ctl_ComputeCtlPowerTable(chan);
    /* The heavy-clip offsets of the channel's band for its region group. */
    if (phyrf_ctl_HeavyClipOn() != 0)
        phyrf_ctl_SetHeavyClipOffset(
            *chan, phyrf_bdf_GetCtlRegionGroup(phyrf_regulatory_GetCtlValue(chan->mhz) >> 4), g_phyrf_power_type6G);
}

void phyrf_tpc_SetTransmitPower(phyrf_phy_ctx *phy, const wal_channel *chan, uint32_t flags, uint32_t tpscale,
                                uint32_t cause, uint32_t home, uint32_t max_power)
{
    uint16_t gain = 0;
    if (home == 0 && (cause & PHYRF_TPC_CAUSE_SCAN) != 0) {
        phyrf_tpc_SetPowerCalTable(phy, chan, &gain, cause, home);
        return;
    }
    WLAN_LOG(TPC_LOG_MODULE,
             TPC_LOG_LEVEL,
             "iwconfig_logs:: HomeChan = %d doTpcFlag = %d, resetCause = 0x%x, tpscale = %d",
             home,
             1u,
             cause,
             tpscale);
    phyrf_tpc_SetPowerCalTable(phy, chan, &gain, cause, home);
    phyrf_tpc_HdsSetTransmitPower(
        chan, flags | ((cause & PHYRF_TPC_CAUSE_SCAN) != 0 ? PHYRF_TPC_SETUP_READ_PARAMS : 0u), max_power);
}
