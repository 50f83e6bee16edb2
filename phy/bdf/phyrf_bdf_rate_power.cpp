/*
 * The transceiver chip's fill of the board-data context's rate power
 * tables at each transmit-power set-up: the regulatory limit of the channel
 * and the board's target power of every rate group.
 *
 * The board keeps one target row per band: the 2.4 GHz row, and a normal
 * and an extension row for 5 GHz (extension above 5845 MHz) and for 6 GHz
 * (extension above 6425 MHz).  A row holds one unsigned byte (half dB) per
 * rate group and MCS; the stream counts of a group share their MCS's byte.
 */
#include "phy/hca_HwComponentTrx_bdf.h"

#include "phy/ctl/phyrf_tpc_setup.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"
#include "phy/tpc/phyrf_tpc_pkt.h"
#include "phy/wal_rate.h"
#include "platform/log/wlan_log.h"
#include "types/wal_channel.h"

#define BDF_RATE_POWER_LOG_MODULE 12u
#define BDF_RATE_POWER_LOG_LEVEL 3u

namespace {

/* The rate groups: first rate index, last, and the place of MCS 0 in a
 * target row with the number of MCS bytes the group has there (groups
 * with none read the row's 6 Mbit/s byte). */
struct rate_group {
    uint16_t first, last;
    uint16_t at;
    uint8_t mcs_bytes;
};
constexpr uint16_t k_row_6mbps = 7;
constexpr rate_group k_groups[PHYRF_BDF_RATE_GROUPS] = {
    {0, 3, 0, 4},               /* CCK */
    {4, 11, 4, 8},              /* OFDM */
    {12, 27, 12, 8},            /* HT 20 MHz */
    {28, 43, 20, 8},            /* HT 40 MHz */
    {44, 67, 28, 12},           /* VHT 20 MHz */
    {68, 91, 40, 12},           /* VHT 40 MHz */
    {92, 115, 52, 12},          /* VHT 80 MHz */
    {116, 139, 64, 12},         /* VHT 160 MHz */
    {140, 167, 76, 14},         /* HE 20 MHz */
    {168, 195, 90, 14},         /* HE 40 MHz */
    {196, 223, 104, 14},        /* HE 80 MHz */
    {224, 251, 118, 14},        /* HE 160 MHz */
    {252, 283, 132, 16},        /* EHT 20 MHz */
    {284, 315, 148, 16},        /* EHT 40 MHz */
    {316, 347, 164, 16},        /* EHT 80 MHz */
    {348, 379, 180, 16},        /* EHT 160 MHz */
    {380, 411, 196, 16},        /* EHT 320 MHz */
    {412, 427, 212, 16},        /* partial bandwidth, 16 codes each */
    {428, 443, 228, 16},        /* */
    {444, 459, 244, 16},        /* */
    {460, 475, 260, 16},        /* */
    {476, 476, k_row_6mbps, 0}, /* the last single rates */
    {477, 477, k_row_6mbps, 0}, /* */
    {478, 478, k_row_6mbps, 0}, /* */
    {479, 480, k_row_6mbps, 0}, /* */
};

/* Where each band's target rows lie in its section (band index 5, 2.4,
 * 6 GHz), and the frequency above which the extension row holds. */
constexpr uint32_t k_row_at[PHYRF_BDF_BANDS] = {54000, 6348, 62000};
constexpr uint32_t k_ext_above[PHYRF_BDF_BANDS] = {5845, 0, 6425};

/* The multi-chain gain (half dB) of one and of two chains. */
constexpr int32_t k_multi_chain_gain[PHYRF_BDF_TPC_CHAINS] = {0, 6};

int32_t lowest(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t highest(int32_t a, int32_t b) { return a > b ? a : b; }

/* The target row byte of rate index rix in group g. */
uint32_t row_byte(const rate_group &g, uint32_t rix)
{
    if (g.mcs_bytes == 0)
        return g.at;
    const uint32_t mcs = rix < RATE_TABLE_SIZE ? wal_rate_table.rows[rix].rate_code & 0xFu : (rix - g.first) & 0xFu;
    return g.at + (mcs < g.mcs_bytes ? mcs : g.mcs_bytes - 1u);
}

}  // namespace

uint32_t phyrf_bdf_TargetRowByte(uint32_t rix)
{
    for (const rate_group &g : k_groups)
        if (rix >= g.first && rix <= g.last)
            return row_byte(g, rix);
    return PHYRF_BDF_TARGET_ROW_BYTES;
}

uint32_t phyrf_bdf_TargetRowAt(uint32_t mhz, uint32_t *band)
{
    const uint32_t b = phyrf_bdf_BandOfFreq(mhz);
    if (band != nullptr)
        *band = b;
    return k_row_at[b] + (b != PHYRF_BDF_BAND_2G && mhz > k_ext_above[b] ? PHYRF_BDF_TARGET_ROW_BYTES : 0u);
}

uint32_t HcaHwComponentTrxKeld_Pellor_bdf::FillRatePowerTables(const wal_channel *chan, uint32_t flags, uint32_t p2)
{
    (void)flags;
    if (chan == nullptr)
        return 0;
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    uint32_t band = 0;
    const uint32_t row = phyrf_bdf_TargetRowAt(chan->mhz, &band);
    const bool have = phyrf_bdf_section(v, band) != nullptr;
    if (!have)
        WLAN_LOG(BDF_RATE_POWER_LOG_MODULE, BDF_RATE_POWER_LOG_LEVEL, "TPC : BDF ptr for all bands is NULL");
    /* The regulatory limit (half dB): the lowest of twice the channel's
     * regulatory power less the antenna gain above 0, the user maximum x2
     * of the mode's class and p2, and at least the lowest power. */
    const int32_t reg = phyrf_reset_MaxRegPower();
    const int32_t twice_max_rd = 2 * reg;
    WLAN_LOG(BDF_RATE_POWER_LOG_MODULE,
             BDF_RATE_POWER_LOG_LEVEL,
             "TPC: chan->max_reg_power=%d twiceMaxRDPower=%d",
             reg,
             twice_max_rd);
    uint8_t ant[2] = {};
    const int32_t board_ant = have ? (int32_t)(int8_t)GetAntennaGainForChan(0, ant, chan->mhz) : 0;
    /* No user antenna gain is kept in this build. */
    const int32_t user_ant = 0;
    const int32_t twice_ant = highest(board_ant, user_ant);
    const int32_t reduction = highest(twice_ant, 0);
    WLAN_LOG(BDF_RATE_POWER_LOG_MODULE,
             BDF_RATE_POWER_LOG_LEVEL,
             "DumpTpc: before maxRegDef p1 bdf val: %d, user antenna gain: 2G: %d - 5G: %d, twiceAntennaGain (max of "
             "BDF and user): %d, twiceAntennaReduction: %d, ",
             board_ant,
             user_ant,
             user_ant,
             twice_ant,
             reduction);
    const uint32_t cls = phyrf_tpc_ModeClass(chan);
    const int32_t user_max_x2 = phyrf_tpc_setup_get()->user_max_x2[cls];
    const int32_t power_limit = (int32_t)p2;
    const int32_t floor = PHYRF_TPC_MAX_FLOOR;
    WLAN_LOG(BDF_RATE_POWER_LOG_MODULE,
             BDF_RATE_POWER_LOG_LEVEL,
             "DumpTpc: before maxRegDef powerLimit: %d, userMaxPowerx2: %d, twiceMaxRD: %d, twiceLargestAntenna %d, "
             "lowest power: %d",
             power_limit,
             user_max_x2,
             twice_max_rd,
             twice_ant,
             floor);
    WLAN_LOG(BDF_RATE_POWER_LOG_MODULE,
             BDF_RATE_POWER_LOG_LEVEL,
             "iwconfig_logs :: TPC :: powerLimit %d userMaxPowerx2 %d",
             power_limit,
             user_max_x2);
    const int32_t allowed = highest(lowest(twice_max_rd - reduction, lowest(user_max_x2, power_limit)), floor);
    /* The per-packet regulatory step's limit of each chain count: the
     * limit less the chains' multi-chain gain, at least the lowest power
     * (on 6 GHz the EIRP limit too).  The rate power tables hold the
     * one-chain limit. */
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    phyrf_tpc_pkt_state *pkt = phyrf_tpc_pkt_state_get(phy);
    const bool six = band == PHYRF_BDF_BAND_6G;
    for (uint32_t k = 0; k < PHYRF_BDF_TPC_CHAINS; k++) {
        const int16_t limit = (int16_t)highest(allowed - k_multi_chain_gain[k], floor);
        if (pkt != nullptr) {
            pkt->cfg.maxRegAllowedPower[k] = limit;
            if (six)
                pkt->cfg.maxRegAllowedPower6GEIRP[k] = limit;
        }
        WLAN_LOG(BDF_RATE_POWER_LOG_MODULE,
                 BDF_RATE_POWER_LOG_LEVEL,
                 "DumpTpc: after maxRegDef default reg pwr: %d pTpcConfig->maxRegAllowedPower[%d]: %d, "
                 "twiceMultiChainGain[%d]: %d pTpcConfig->maxRegAllowedPower6GEIRP[chIdx] %d",
                 allowed,
                 k,
                 (int32_t)limit,
                 k,
                 k_multi_chain_gain[k],
                 pkt != nullptr ? (int32_t)pkt->cfg.maxRegAllowedPower6GEIRP[k] : (int32_t)limit);
    }
    if (have && band != PHYRF_BDF_BAND_2G) {
        const bool ext = row != k_row_at[band];
        if (band == PHYRF_BDF_BAND_5G && !ext)
            WLAN_LOG(BDF_RATE_POWER_LOG_MODULE, BDF_RATE_POWER_LOG_LEVEL, "TPC : Freq 5G Selected : ");
        else if (band == PHYRF_BDF_BAND_5G)
            WLAN_LOG(BDF_RATE_POWER_LOG_MODULE, BDF_RATE_POWER_LOG_LEVEL, "TPC : Freq 5G  EXT Selected : ");
        else if (!ext)
            WLAN_LOG(BDF_RATE_POWER_LOG_MODULE, BDF_RATE_POWER_LOG_LEVEL, "TPC : Freq 6G Selected : ");
        else
            WLAN_LOG(BDF_RATE_POWER_LOG_MODULE, BDF_RATE_POWER_LOG_LEVEL, "TPC : Freq 6G EXT Selected : ");
    }
    /* Every rate of every group: the board's target, at most the limit;
     * a board without the band's section has no target (0). */
    int32_t lo[3] = {INT32_MAX, INT32_MAX, INT32_MAX}, hi[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
    for (uint32_t g = 0; g < PHYRF_BDF_RATE_GROUPS; g++) {
        const rate_group &grp = k_groups[g];
        for (uint32_t rix = grp.first; rix <= grp.last; rix++) {
            const int32_t target = have ? (int32_t)phyrf_bdf_rd8(v, band, row + row_byte(grp, rix)) : 0;
            const int32_t p = lowest(target, allowed);
            for (uint32_t c = 0; c < PHYRF_BDF_TPC_CHAINS; c++)
                phyrf_bdf_SetTpcTarget(phy, rix, c, (int16_t)p);
            /* The 20, 40 and 80 MHz groups of HT to EHT for the log. */
            static constexpr int8_t k_width_of_group[PHYRF_BDF_RATE_GROUPS] = {
                -1, -1, 0, 1, 0, 1, 2, -1, 0, 1, 2, -1, 0, 1, 2, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
            const int32_t w = k_width_of_group[g];
            if (w >= 0) {
                lo[w] = lowest(lo[w], p);
                hi[w] = highest(hi[w], p);
            }
        }
    }
    WLAN_LOG(BDF_RATE_POWER_LOG_MODULE,
             BDF_RATE_POWER_LOG_LEVEL,
             "TPC ratesarray Index : 20MIN : %d, MAX : %d, 40MIN : %d, MAX : %d, 80MIN : %d, MAX : %d",
             lo[0],
             hi[0],
             lo[1],
             hi[1],
             lo[2],
             hi[2]);
    return 0;
}
