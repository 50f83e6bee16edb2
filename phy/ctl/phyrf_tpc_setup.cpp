/*
 * The board-data object's transmit-power data and ANI setting bytes.
 */
#include "phy/ctl/phyrf_tpc_setup.h"

#include <climits>

#include "phy/ctl/phyrf_ctl.h"
#include "phy/hca_HwComponent.h"
#include "phy/phyrf/phyrf_afc.h"
#include "phy/phyrf/phyrf_regulatory_ctl.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_bdf_tpc.h"
#include "phy/phyrf_bdf_view.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"
#include "phy/tpc/phyrf_tpc_lpi.h"
#include "phy/tpc/phyrf_tpc_pkt.h"
#include "phy/wal_rate.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"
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

void phyrf_bdf_SetAniSettingByte(int8_t value)
{
    const uint32_t band = cur_band();
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    if (uint8_t *p = phyrf_bdf_at(v, band, k_ani_at[band], 1)) {
        *p = (uint8_t)value;
        (void)phyrf_bdf_UpdateImageChecksum(v);
    }
}

/* ---- the channel's power set-up -------------------------------------------------------------- */

namespace {

phyrf_tpc_setup_ctx fresh_setup(void)
{
    phyrf_tpc_setup_ctx s{};
    s.user_max_x2[PHYRF_TPC_CLASS_2G] = s.user_max_x2[PHYRF_TPC_CLASS_5G6G] = PHYRF_TPC_USER_MAX_X2_DEFAULT;
    return s;
}

phyrf_tpc_setup_ctx g_setup = fresh_setup();

}  // namespace

phyrf_tpc_setup_ctx *phyrf_tpc_setup_get(void) { return &g_setup; }

void phyrf_tpc_setup_forget(void) { g_setup = fresh_setup(); }

namespace {

/* What rates 460-475 move down by, per bandwidth code 1-4 (any other code
 * moves them by k_shift_other). */
constexpr uint32_t k_shift_of_bw[5] = {0, 176, 144, 112, 80};
constexpr uint32_t k_shift_other = 208;

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }
int32_t lowest_of(int32_t a, int32_t b) { return a < b ? a : b; }

}  // namespace

int32_t phyrf_tpc_RateTarget(uint32_t rix, uint32_t rc_flags, uint32_t k)
{
    if (rix >= PHYRF_TPC_RATE_SHIFTED_FIRST && rix <= PHYRF_TPC_RATE_SHIFTED_LAST) {
        const uint32_t bw = (rc_flags >> WAL_RC_FLAG_BW_SHIFT) & 7u;
        rix -= bw >= 1 && bw <= 4 ? k_shift_of_bw[bw] : k_shift_other;
    }
    if (rix >= PHYRF_TPC_RATE_ENTRIES)
        rix = PHYRF_TPC_RATE_ENTRIES - 1;
    const uint16_t e = g_setup.rate_power[k == 0 ? 0 : 1][rix];
    const uint32_t chains = (uint32_t)__builtin_popcount(rc_flags & 0xFFu);
    const int32_t hi = (int32_t)(e >> 8), lo = (int32_t)(int8_t)(e & 0xFFu);
    /* The unsigned byte holds no power below 0: a power below 0 (the high
     * byte 0 beside a negative low byte) reads the signed byte. */
    if (chains >= 1 && chains <= 3)
        return hi == 0 && lo < 0 ? lo : hi;
    return lo;
}

void phyrf_tpc_SetRateTarget(uint32_t rix, uint32_t chain, int32_t power)
{
    if (rix >= PHYRF_TPC_RATE_ENTRIES || chain > 1)
        return;
    g_setup.rate_power[chain][rix] =
        (uint16_t)((uint32_t)clamp(power, 0, 255) << 8 | (uint8_t)(int8_t)clamp(power, INT8_MIN, INT8_MAX));
}

int32_t phyrf_tpc_ChannelMaxPower(const wal_channel *chan)
{
    if (chan == nullptr)
        return 0;
    const phyrf_reset_struct *rs = phyrf_reset_struct_get();
    const bool six = chan->mhz >= k_6g_lo && chan->mhz <= k_6g_hi;
    int32_t p = six ? (int32_t)rs->limit2[PHYRF_TPC_CLASS_5G6G]
                    : lowest_of((int32_t)phyrf_reset_MaxRegPower(), (int32_t)rs->limit2[phyrf_tpc_ModeClass(chan)]);
    if (rs->forcedTxPower != 0)
        p = lowest_of(p, (int32_t)rs->forcedTxPower);
    return clamp(p, 0, PHYRF_TPC_CHANNEL_POWER_MAX);
}

void phyrf_tpc_HdsSetTransmitPower(const wal_channel *chan, uint32_t flags)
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
                 phyrf_reset_MaxRegPower());
    /* Twice the channel's maximum power: at most 254, so it fits each
     * byte of a rate power entry. */
    const uint16_t p2 = (uint16_t)(2 * phyrf_tpc_ChannelMaxPower(chan));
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
    } else {
        phyrf_ctl_ComputeCtlPowerTable(chan);
        /* The chip class fills the rate power tables for the channel under
         * twice its maximum power. */
        uint32_t w[3] = {hcaPtrWord(chan), flags, p2};
        (void)hcaTrxSend(PHYRF_TPC_CMD_RATE_POWER_FILL, w, 3);
        /* The heavy-clip offsets of the channel's band for its region group. */
        if (phyrf_ctl_HeavyClipOn() != 0)
            phyrf_ctl_SetHeavyClipOffset(
                *chan, phyrf_bdf_GetCtlRegionGroup(phyrf_regulatory_GetCtlValue(chan->mhz) >> 4), g_phyrf_power_type6G);
    }
    /* The channel's power set-up runs on the PHY whose current channel the
     * reset keeps. */
    (void)phyrf_tpc_UpdateMaxTxPower(phyrf_GetPhyCtx(0), chan);
}

void phyrf_tpc_SetTransmitPower(phyrf_phy_ctx *phy, const wal_channel *chan, uint32_t flags, uint32_t tpscale,
                                uint32_t cause, uint32_t home)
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
    phyrf_tpc_HdsSetTransmitPower(chan,
                                  flags | ((cause & PHYRF_TPC_CAUSE_SCAN) != 0 ? PHYRF_TPC_SETUP_READ_PARAMS : 0u));
}

/* ---- the displayed maximum transmit power ---------------------------------------------------- */

namespace {

constexpr uint32_t k_rf_set_tx_mask = 0, k_rf_set_rx_mask = 2;

/* The representative rate of each rate-flag bandwidth code (20, 40, 80,
 * 160, 320 MHz). */
constexpr uint16_t k_max_rate_of_bw[] = {12, 28, 196, 224, 380};
constexpr uint32_t k_max_bw_codes = sizeof k_max_rate_of_bw / sizeof k_max_rate_of_bw[0];

/* The widest rate-flag bandwidth code of a channel's width class (0 20,
 * 1 40, 2 80, 3 160, 5 320, 6 80+80 MHz: 160 MHz of rates). */
uint32_t widest_bw_code(const wal_channel *chan)
{
    switch (phyrf_reset_ChanWidthClass(chan)) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 3:
    case 6: return 3;
    case 5: return 4;
    default: return 0;
    }
}

bool is_6g(uint32_t mhz) { return mhz >= k_6g_lo && mhz <= k_6g_hi; }

int32_t lowest(int32_t a, int32_t b) { return a < b ? a : b; }

constexpr int32_t k_no_packet = INT32_MIN;

/* The per-packet power (half dB) of rate index rix on the chains of mask
 * at bandwidth code bw, as the MAC's descriptors take it: the per-packet
 * computation's power, lowered to the board's completion of its chains
 * (the per-rate offsets and the rate's CTL power), the lowest chain plus
 * 3 dB per further chain.  k_no_packet for a mask without chains. */
int32_t packet_power(phyrf_phy_ctx *phy, uint32_t rix, uint32_t mask, uint32_t bw)
{
    const uint32_t chains = mask & ((1u << PHYRF_BDF_TPC_CHAINS) - 1u);
    if (chains == 0)
        return k_no_packet;
    int16_t pair[PHYRF_BDF_TPC_CHAINS] = {};
    const int32_t p = phyrf_bdf_PerPktTpcLog(
        phy, nullptr, rix, chains | bw << WAL_RC_FLAG_BW_SHIFT, 0, pair, PHYRF_BDF_TPC_CHAINS, 0);
    if (phyrf_bdf_GetTpcInfo(phy, nullptr, rix, pair, PHYRF_BDF_TPC_CHAINS) != 0)
        return p;
    int32_t low = INT32_MAX, n = 0;
    for (uint32_t c = 0; c < PHYRF_BDF_TPC_CHAINS; c++)
        if (((chains >> c) & 1u) != 0) {
            low = lowest(low, pair[c]);
            n++;
        }
    return lowest(p, low + 6 * (n - 1));
}

}  // namespace

uint32_t phyrf_tpc_ModeClass(const wal_channel *chan)
{
    return chan != nullptr && (is_6g(chan->mhz) || phyrf_reset_Is5gMode(chan->phy_mode) != 0) ? PHYRF_TPC_CLASS_5G6G
                                                                                              : PHYRF_TPC_CLASS_2G;
}

void phyrf_tpc_SetUserMaxPower(uint32_t g2, uint32_t value)
{
    g_setup.user_max_x2[g2 != 0 ? PHYRF_TPC_CLASS_2G : PHYRF_TPC_CLASS_5G6G] = (uint16_t)value;
}

int32_t phyrf_tpc_UpdateMaxTxPower(phyrf_phy_ctx *phy, const wal_channel *chan)
{
    if (phy == nullptr || phy->phy_id >= PHYRF_MAX_PHYS || chan == nullptr)
        return 0;
    phyrf_reset_struct *rs = phyrf_reset_struct_get();
    phyrf_tpc_pkt_state *pkt = phyrf_tpc_pkt_state_get(phy);
    const uint32_t home = (chan->flags >> 3) & 1u;
    const int32_t reg = phyrf_reset_MaxRegPower();
    /* The iwconfig texts are on for a home channel's update; a switch the
     * debug commands turned on stays on. */
    const uint8_t log_before = pkt != nullptr ? pkt->cfg.cfgLog : uint8_t{0};
    if (home != 0 && pkt != nullptr)
        pkt->cfg.cfgLog = 1;
    if (home != 0)
        WLAN_LOG(TPC_LOG_MODULE,
                 TPC_LOG_LEVEL,
                 "iwconfig_logs:: UpdateMaxTxPower start :: bHomeChan=%d Mhz=%d centre1=%d centre2=%d phy_mode=%d "
                 "chan->max_reg_power=%d",
                 home,
                 (uint32_t)chan->mhz,
                 (uint32_t)chan->band_center_freq1,
                 (uint32_t)chan->band_center_freq2,
                 (uint32_t)chan->phy_mode,
                 reg);
    /* The LPI chain limit holds on 6 GHz channels only. */
    const uint32_t lpi = phyrf_reset_LpiChainLimit(phy) != 0 && is_6g(chan->mhz) ? 1u : 0u;
    /* A 6 GHz channel in mission mode is evaluated on the board's chain
     * masks of the PHY (where the board gives them). */
    uint16_t saved_tx = 0, saved_rx = 0;
    phyrf_reset_GetCurChanParams(phy, &saved_tx, &saved_rx);
    bool swapped = false;
    if (platform_get_fw_mode() == 0 && is_6g(chan->mhz)) {
        const phyrf_bdf_view v = phyrf_bdf_view_current();
        const uint32_t at = k_rf_set_at + k_rf_set_bytes * phy->phy_id;
        const uint16_t tx = (uint16_t)phyrf_bdf_rd16(v, PHYRF_BDF_COMMON, at + k_rf_set_tx_mask);
        const uint16_t rx = (uint16_t)phyrf_bdf_rd16(v, PHYRF_BDF_COMMON, at + k_rf_set_rx_mask);
        if ((tx & 0xFFu) != 0) {
            phyrf_reset_SetChainMask(phy, tx, rx != 0 ? rx : saved_rx);
            swapped = true;
        }
    }
    uint16_t tx_mask = saved_tx;
    if (swapped)
        phyrf_reset_GetCurChanParams(phy, &tx_mask, nullptr);
    const uint32_t cls = phyrf_tpc_ModeClass(chan);
    const int32_t user_limit = rs->limit2[cls];
    const int32_t power_limit = 2 * lowest(reg, user_limit);
    const int32_t user_max_x2 = g_setup.user_max_x2[cls];
    int32_t largest = PHYRF_TPC_MAX_FLOOR;
    const uint32_t widest = widest_bw_code(chan);
    for (uint32_t bw = 0; bw <= widest && bw < k_max_bw_codes; bw++) {
        const uint32_t rix = k_max_rate_of_bw[bw];
        const uint32_t code = rix < RATE_TABLE_SIZE ? wal_rate_table.rows[rix].rate_code : 0u;
        /* The rate's chains: one where the LPI chain limit holds for it. */
        const uint32_t mask = lpi != 0 ? phyrf_bdf_LpiChainLimitOpt(1, phy, code, tx_mask & 0xFFu) : tx_mask & 0xFFu;
        const int32_t p = packet_power(phy, rix, mask, bw);
        if (p != k_no_packet && p > largest)
            largest = p;
    }
    const int32_t max_x2 = lowest(lowest(user_max_x2, power_limit), largest);
    WLAN_LOG(TPC_LOG_MODULE,
             TPC_LOG_LEVEL,
             "iwconfig_logs:: UpdateMaxTxPower :: userMaxPowerx2=%d,powerLimit=%d,maxTxPower=%d\n",
             user_max_x2,
             power_limit,
             max_x2);
    rs->maxTxPower = (uint16_t)(int16_t)(max_x2 / 2);
    if (home != 0)
        rs->maxTxPowerCopy = rs->maxTxPower;
    if (swapped)
        phyrf_reset_SetChainMask(phy, saved_tx, saved_rx);
    WLAN_LOG(TPC_LOG_MODULE,
             TPC_LOG_LEVEL,
             "iwconfig_logs:: UpdateMaxTxPower end :: bHomeChan= %d, Display power *pMaxTxPower %d\n",
             home,
             (int32_t)(int16_t)rs->maxTxPower);
    if (pkt != nullptr)
        pkt->cfg.cfgLog = log_before;
    g_setup.last_power_limit = power_limit;
    g_setup.last_largest = largest;
    g_setup.last_max_x2 = max_x2;
    g_setup.max_updates++;
    return max_x2;
}

namespace {

/* The representative rate of each bandwidth class (20, 40, 80, 160 MHz)
 * on 2.4 and 5 GHz and on 6 GHz, and the rate of any other request. */
constexpr uint16_t k_class_rate[2][4] = {{44, 68, 92, 116}, {140, 168, 196, 224}};
constexpr uint16_t k_class_rate_other = 7;

}  // namespace

int32_t phyrf_tpc_GetRateClassMaxPower(phyrf_phy_ctx *phy, uint32_t request)
{
    if (phy == nullptr || phy->phy_id >= PHYRF_MAX_PHYS)
        return 0;
    const wal_channel &chan = phyrf_cs_state_get()->cur_chan;
    const bool known = request < 4;
    const uint32_t rix = known ? k_class_rate[is_6g(chan.mhz) ? 1 : 0][request] : k_class_rate_other;
    const uint32_t bw = known ? request : 0u;
    /* One chain: chain 1 when the channel transmits on it alone, else
     * chain 0. */
    uint16_t tx = 0;
    phyrf_reset_GetCurChanParams(phy, &tx, nullptr);
    const uint32_t mask = (tx & 0xFFu) == 0x2u ? 0x2u : 0x1u;
    const uint32_t cls = phyrf_tpc_ModeClass(&chan);
    const int32_t power_limit = 2 * lowest(phyrf_reset_MaxRegPower(), (int32_t)phyrf_reset_struct_get()->limit2[cls]);
    const int32_t bound = lowest((int32_t)g_setup.user_max_x2[cls], power_limit);
    const int32_t p = packet_power(phy, rix, mask, bw);
    return p != k_no_packet ? lowest(bound, p) : bound;
}

namespace {

/* The combining gain (half dB) of n transmit chains, 2 to 8. */
constexpr int32_t k_combining_gain[] = {0, 0, 6, 10, 12, 14, 16, 17, 18};
/* The debug flag that logs the user power limit. */
constexpr uint32_t k_dbg_tpc_log = 1u << 8;

}  // namespace

int32_t phyrf_tpc_SetUserPowerLimit(phyrf_phy_ctx *phy, int32_t p, uint32_t band)
{
    if (phy == nullptr || phy->phy_id >= PHYRF_MAX_PHYS)
        return 0;
    phyrf_reset_struct *rs = phyrf_reset_struct_get();
    uint16_t tx = 0;
    phyrf_reset_GetCurChanParams(phy, &tx, nullptr);
    const uint32_t n = (uint32_t)__builtin_popcount(tx);
    const int32_t g = n < sizeof k_combining_gain / sizeof k_combining_gain[0] ? k_combining_gain[n] : 0;
    const int32_t allowed = g_setup.last_max_x2;
    const int32_t base = allowed / 2;
    int32_t value = p, candidate = base;
    uint32_t flag = 0;
    if (p <= PHYRF_TPC_USER_AS_GIVEN_MAX && (rs->powerFlags & PHYRF_TPC_USER_AS_GIVEN) != 0) {
        flag = PHYRF_TPC_SETUP_FORCED;
    } else if ((rs->powerFlags & PHYRF_TPC_USER_PER_PACKET) != 0) {
        flag = PHYRF_TPC_SETUP_NO_CTL;
    } else {
        value = p - g;
        candidate = base + g;
    }
    /* The limits are kept unsigned: a power below 0 would read as a very
     * high limit, so it limits at 0. */
    const int32_t chosen = 2 * value >= allowed ? p : candidate;
    const int32_t r = chosen < 0 ? 0 : chosen;
    const int32_t stored = r > 127 ? r : lowest(r, 126);
    const uint32_t cls = band == 0 ? PHYRF_TPC_CLASS_5G6G : PHYRF_TPC_CLASS_2G;
    g_setup.user_max_x2[cls] = (uint16_t)(2 * r);
    rs->limit2[cls] = (uint16_t)stored;
    /* The channel's regulatory power is a signed byte: a larger limit
     * leaves it at the byte's highest power. */
    phyrf_reset_SetMaxRegPower((int8_t)(stored > 127 ? 127 : stored));
    const phyrf_debug_config *dbg = phyrf_reset_GetDebugConfig();
    if (dbg != nullptr && (dbg->flags & k_dbg_tpc_log) != 0)
        WLAN_LOG(TPC_LOG_MODULE,
                 TPC_LOG_LEVEL,
                 "SetUserPowerLimit: power %d, perChainPwr %d, flag %d, signedPwr %d, powerLimit2G %d powerLimit5G %d",
                 p,
                 p - g,
                 flag,
                 r,
                 (int32_t)(int16_t)rs->limit2[PHYRF_TPC_CLASS_2G],
                 (int32_t)(int16_t)rs->limit2[PHYRF_TPC_CLASS_5G6G]);
    phyrf_tpc_HdsSetTransmitPower(&phyrf_cs_state_get()->cur_chan, flag + PHYRF_TPC_SETUP_READ_PARAMS);
    return r;
}
