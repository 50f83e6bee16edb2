/*
 * Compliance of the host's 6 GHz TPC power command.
 */
#include "phy/phyrf/phyrf_afc_tpc.h"

#include "phy/phyrf/phyrf_afc.h"
#include "phy/phyrf/phyrf_regulatory_v2.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/tpc/phyrf_tpc_pkt.h"
#include "platform/log/wlan_log.h"
#include "types/le_bytes.h"

// Turns the host's 6 GHz power command into the power limits used for transmission.
// phyrf_afc_TpcWmiCompliance computes the emission limits from the command as received, then
// lowers or replaces the levels in a private copy according to the enabled power modes, and
// derives the regulatory power from that copy. The limits go into the packet TPC configuration,
// and those of a home channel are also kept so that phyrf_afc_RestoreHomePower can put them back
// after a visit to another channel. A byte record takes the same path once it has been unpacked.
// Restoring has an effect only after a home command since the last reset.
#define AFC_LOG_MODULE 3u
#define AFC_LOG_LEVEL 4u

// The regulatory power of the last home command; the next variable follows every command, home or
// not.
int16_t g_home_max_reg_power_6G;
int16_t g_max_reg_power_6G;
int16_t g_6G_chan_txpower[2];

namespace {

// The last accepted command after compliance has edited it. phyrf_afc_tpc_copy hands out its
// address, so a holder of that pointer sees the next command overwrite it.
wlanTpcPowerCmd g_copy;
/* Whether a home channel's command stored its powers. */
bool g_home_stored;

// Every loop over the levels relies on this check: it keeps the count within the array and rejects
// a null command.
bool count_ok(const wlanTpcPowerCmd *cmd) { return cmd != nullptr && cmd->num_pwr_levels <= PHYRF_AFC_TPC_LEVELS; }

struct db_limits {
    int16_t eirp, psd;
};

// The outputs are preset, so a value the lookup does not write reads as no level rather than as
// stack contents.
db_limits db_of(const wal_channel *chan, uint32_t mode)
{
    uint8_t eirp = PHYRF_AFC_NO_LEVEL, flag = 0;
    int8_t psd = PHYRF_AFC_NO_LEVEL;
    phyrf_regulatory_Get6GRulePower(chan, mode, 0, &eirp, &psd, &flag);
    return {static_cast<int16_t>(eirp), static_cast<int16_t>(psd)};
}

uint32_t width_of(const wal_channel *chan) { return chan != nullptr ? phyrf_afc_WidthOf(chan->phy_mode) : 0u; }

/* The limits of a mode replace the command's levels: the PSD for a PSD
 * command, else the EIRP with the PSD flag cleared. */
void take(wlanTpcPowerCmd *cmd, const db_limits &d, uint32_t width)
{
    // A PSD command keeps both limits side by side, the PSD in the levels and the EIRP
    // unconverted; an EIRP command gets one figure for both, already reduced by what the PSD
    // allows at this width.
    if (cmd->is_psd != 0) {
        (void)phyrf_afc_FillLevels(cmd, d.psd);
        cmd->eirp = d.eirp;
        return;
    }
    const int16_t e = phyrf_afc_PsdToEirp(width, d.eirp, d.psd);
    (void)phyrf_afc_FillLevels(cmd, e);
    cmd->eirp = e;
    cmd->is_psd = 0;
}

}  // namespace

int16_t phyrf_afc_PsdToEirpOffset(uint32_t width, int16_t psd)
{
    // Rounded 10 log10 of the width in MHz, indexed by width code: 20 MHz gives 13 dB, 80 gives 19
    // and 320, at code 5, gives 25. Code 4 and codes past the table use the 20 MHz gain, the
    // smallest one.
    static const int16_t k_gain[] = {13, 16, 19, 22, 13, 25};
    return static_cast<int16_t>(psd + (width < sizeof k_gain / sizeof k_gain[0] ? k_gain[width] : k_gain[0]));
}

// The tighter of the two limits in EIRP terms. With a PSD limit of 5 and an EIRP limit of 30, 80
// MHz converts to 24 and the PSD decides; at 320 MHz both give 30.
int16_t phyrf_afc_PsdToEirp(uint32_t width, int16_t eirp, int16_t psd)
{
    const int16_t conv = phyrf_afc_PsdToEirpOffset(width, psd);
    const int16_t e = conv < eirp ? conv : eirp;
    WLAN_LOG(AFC_LOG_MODULE,
             AFC_LOG_LEVEL,
             "AFC:: TPC WMI:: power_compliance:: eirp_converted=%d, min_eirp=%d",
             (int32_t)conv,
             (int32_t)e);
    return e;
}

// Indexed by the same width codes as the gain table. An unknown code counts as one sub-channel, so
// no more than the first level is looked at.
uint32_t phyrf_afc_NumSubChannels(uint32_t width)
{
    static const uint8_t k_subs[] = {1, 2, 4, 8, 1, 16};
    return width < sizeof k_subs ? k_subs[width] : 1u;
}

// Goes through the number of 20 MHz sub-channels: 16 gives code 5, and 4 is never returned. A
// count not listed falls back to code 0, 20 MHz.
uint32_t phyrf_afc_WidthOf(uint32_t phy_mode)
{
    switch (phyrf_GetNum20MhzSubchans(phy_mode)) {
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    case 16: return 5;
    default: return 0;
    }
}

uint32_t phyrf_afc_PunctureCount(uint16_t bitmap)
{
    uint32_t n = 0;
    // Counts the clear bits over all 16 positions whatever the channel width: 0xFFFF gives 0 and
    // 0xFFFD gives 1.
    for (uint32_t b = 0; b < 16; b++)
        n += ((bitmap >> b) & 1u) == 0 ? 1u : 0u;
    WLAN_LOG(AFC_LOG_MODULE, AFC_LOG_LEVEL, "iwconfig_logs:: TPC_WMI: puncture_cnt %d", n);
    return n;
}

int16_t phyrf_afc_MinPsdInRange(const wlanTpcPowerCmd *cmd, uint32_t lo, uint32_t hi)
{
    int16_t m = PHYRF_AFC_NO_PSD;
    if (!count_ok(cmd))
        return m;
    // The bounds are exclusive because the levels carry sub-channel centres: the range 5985 to
    // 6005 picks the level at 5995 and no neighbour. The puncture bitmap is not consulted.
    for (uint32_t i = 0; i < cmd->num_pwr_levels; i++)
        if (cmd->levels[i].cfreq > lo && cmd->levels[i].cfreq < hi && cmd->levels[i].power < m)
            m = cmd->levels[i].power;
    return m;
}

int16_t phyrf_afc_MinLevel(const wlanTpcPowerCmd *cmd, uint32_t n)
{
    int16_t m = PHYRF_AFC_NO_LEVEL;
    if (!count_ok(cmd))
        return m;
    // Level i belongs to sub-channel i, and a set bit in the command's bitmap means punctured, so
    // that level is passed over. If no level is left, the start value is returned.
    for (uint32_t i = 0; i < n && i < cmd->num_pwr_levels; i++)
        if (((cmd->puncture_bitmap >> i) & 1u) == 0 && cmd->levels[i].power < m)
            m = cmd->levels[i].power;
    return m;
}

int32_t phyrf_afc_FillLevels(wlanTpcPowerCmd *cmd, int16_t value)
{
    if (!count_ok(cmd))
        return -1;
    // Punctured sub-channels are overwritten too; readers that care about punctures apply the
    // bitmap themselves.
    for (uint32_t i = 0; i < cmd->num_pwr_levels; i++)
        cmd->levels[i].power = value;
    return 0;
}

// Checks the command against the regulatory limits of its own power mode and edits it in place. It
// returns 0 both when the command fits and when it was changed; -1 means only a bad command or no
// channel.
int32_t phyrf_afc_PowerCompliance(wlanTpcPowerCmd *cmd, const wal_channel *chan)
{
    if (!count_ok(cmd) || chan == nullptr)
        return -1;
    const db_limits d = db_of(chan, cmd->power_mode);
    const uint32_t width = width_of(chan);
    const int16_t host_psd = phyrf_afc_MinLevel(cmd, phyrf_afc_NumSubChannels(width));
    WLAN_LOG(
        AFC_LOG_MODULE,
        AFC_LOG_LEVEL,
        "iwconfig_logs:: TPC WMI: power_compliance  - powermode %d Regdb Eirp %d Regdb PSD %d Eirp %d PSD %d isPSD %d",
        (uint32_t)cmd->power_mode,
        (int32_t)d.eirp,
        (int32_t)d.psd,
        (int32_t)cmd->eirp,
        (int32_t)host_psd,
        (uint32_t)cmd->is_psd);
    if (cmd->is_psd != 0) {
        // One value above its limit is enough to replace both the PSD levels and the EIRP with the
        // limits.
        if (host_psd <= d.psd && cmd->eirp <= d.eirp) {
            WLAN_LOG(AFC_LOG_MODULE,
                     AFC_LOG_LEVEL,
                     "iwconfig_logs:: TPC WMI: power_compliance  - Host psd are within Regulatory limits");
            return 0;
        }
        WLAN_LOG(AFC_LOG_MODULE,
                 AFC_LOG_LEVEL,
                 "iwconfig_logs:: TPC WMI: power_compliance -As Host TPC power values are greater than Regulatory "
                 "power levels,Forcing power compliance PSD %d EIRP %d",
                 (int32_t)d.psd,
                 (int32_t)d.eirp);
        take(cmd, d, width);
        return 0;
    }
    // An EIRP command is also held to the PSD limit, converted for the channel's width.
    const int16_t limit = phyrf_afc_PsdToEirp(width, d.eirp, d.psd);
    if (cmd->eirp > limit) {
        WLAN_LOG(AFC_LOG_MODULE,
                 AFC_LOG_LEVEL,
                 "iwconfig_logs:: TPC WMI: power_compliance -As Host TPC EIRP values are greater than Regulatory "
                 "power levels,Forcing power compliance EIRP %d",
                 (int32_t)limit);
        (void)phyrf_afc_FillLevels(cmd, limit);
        cmd->eirp = limit;
        cmd->is_psd = 0;
        return 0;
    }
    WLAN_LOG(AFC_LOG_MODULE,
             AFC_LOG_LEVEL,
             "iwconfig_logs:: TPC WMI: power_compliance - Host eirp are within Regulatory limits");
    return 0;
}

// Tries the enabled modes in the fixed order LPI, VLP, SP. With none enabled it returns 0 and
// leaves the command as it came, including its power mode.
int32_t phyrf_afc_BestPowerMode(wlanTpcPowerCmd *cmd, const wal_channel *chan)
{
    if (!count_ok(cmd) || chan == nullptr)
        return -1;
    const uint32_t home = cmd->is_home;
    uint32_t mode;
    if (g_lpi_enabled != 0) {
        mode = PHYRF_AFC_MODE_LPI;
        WLAN_LOG(AFC_LOG_MODULE,
                 AFC_LOG_LEVEL,
                 "iwconfig_logs:: AFC:: TPC WMI:: compliance - Best powermode selection: setting LPI power mode for "
                 "bHomeChan=%d",
                 home);
    } else if (g_vlp_enabled != 0) {
        mode = PHYRF_AFC_MODE_VLP;
        WLAN_LOG(AFC_LOG_MODULE,
                 AFC_LOG_LEVEL,
                 "iwconfig_logs:: AFC:: TPC WMI:: compliance - Best powermode selection: setting VLP power mode for "
                 "bHomeChan=%d",
                 home);
    } else if (g_sp_enabled != 0) {
        mode = PHYRF_AFC_MODE_SP;
        WLAN_LOG(AFC_LOG_MODULE,
                 AFC_LOG_LEVEL,
                 "iwconfig_logs:: TPC WMI: compliance - Best powermode selection: setting SP power mode for "
                 "bHomeChan=%d",
                 home);
    } else {
        return 0;
    }
    cmd->power_mode = static_cast<uint8_t>(mode);
    const int16_t afc_eirp = phyrf_afc_TpcWmiEirp(), afc_psd = phyrf_afc_GetCenterPsd();
    // The AFC values are used only when both are present; otherwise standard power falls through
    // to the regulatory limits like the other modes.
    if (mode == PHYRF_AFC_MODE_SP && afc_eirp != PHYRF_AFC_EIRP_NONE && afc_psd != PHYRF_AFC_PSD_NONE) {
        (void)phyrf_afc_FillLevels(cmd, cmd->is_psd != 0 ? afc_psd : afc_eirp);
        cmd->eirp = afc_eirp;
        return 0;
    }
    take(cmd, db_of(chan, mode), width_of(chan));
    return 0;
}

// The command's mode is honoured only while the matching enable is set. A mismatch goes to
// phyrf_afc_BestPowerMode, which may change the mode, so callers must read power_mode again
// afterwards.
int32_t phyrf_afc_StartCompliance(wlanTpcPowerCmd *cmd, const wal_channel *chan)
{
    if (!count_ok(cmd) || chan == nullptr)
        return -1;
    const uint32_t mode = cmd->power_mode;
    if (mode == PHYRF_AFC_MODE_LPI && g_lpi_enabled != 0) {
        WLAN_LOG(AFC_LOG_MODULE,
                 AFC_LOG_LEVEL,
                 "iwconfig_logs:: AFC - TPC_WMI: power mode is LPI & LPI is enabled.Now TPC compliance started");
        return phyrf_afc_PowerCompliance(cmd, chan);
    }
    if ((mode == PHYRF_AFC_MODE_SP || mode == 3) && g_sp_enabled != 0) {
        /* The AFC response is the standard-power limit: a host level above
         * it takes the response's value. */
        const int16_t afc_eirp = phyrf_afc_TpcWmiEirp(), afc_psd = phyrf_afc_GetCenterPsd();
        const int16_t lim = cmd->is_psd != 0 ? afc_psd : afc_eirp;
        const bool have = cmd->is_psd != 0 ? afc_psd != PHYRF_AFC_PSD_NONE : afc_eirp != PHYRF_AFC_EIRP_NONE;
        // Each level is lowered on its own: with an AFC PSD of 10, levels 8 and 12 become 8 and
        // 10. Without an AFC value the marker must not act as a limit, so the loop does not run.
        for (uint32_t i = 0; have && i < cmd->num_pwr_levels; i++)
            if (cmd->levels[i].power > lim)
                cmd->levels[i].power = lim;
        // Separate from the levels, because a PSD command carries an EIRP that needs its own cap.
        if (afc_eirp != PHYRF_AFC_EIRP_NONE && cmd->eirp > afc_eirp)
            cmd->eirp = afc_eirp;
        WLAN_LOG(AFC_LOG_MODULE, AFC_LOG_LEVEL, "AFC_CTL :: OOBE_FR phyId %d,FINAL_TIMING  %d", 0u, 0u);
        WLAN_LOG(
            AFC_LOG_MODULE, AFC_LOG_LEVEL, "AFC_CTL :: compliance check phyId %d,FINAL_TIMING  %d", 0u, g_total_timer);
        return 0;
    }
    if (mode == PHYRF_AFC_MODE_VLP && g_vlp_enabled != 0) {
        WLAN_LOG(AFC_LOG_MODULE,
                 AFC_LOG_LEVEL,
                 "iwconfig_logs:: AFC - TPC_WMI: power mode is VLP & VLP is enabled.Now TPC compliance started");
        return phyrf_afc_PowerCompliance(cmd, chan);
    }
    WLAN_LOG(AFC_LOG_MODULE,
             AFC_LOG_LEVEL,
             "iwconfig_logs:: AFC- TPC_WMI: Power mode set in TPC & respective power bit set in BDF is "
             "mismatching,Hence selecting best available power mode");
    return phyrf_afc_BestPowerMode(cmd, chan);
}

int16_t phyrf_afc_Compute6GRegPwr(const wlanTpcPowerCmd *cmd, const wal_channel *chan)
{
    if (!count_ok(cmd) || chan == nullptr)
        return REGDB_POWER_NONE;
    WLAN_LOG(AFC_LOG_MODULE,
             AFC_LOG_LEVEL,
             "iwconfig_logs:: TPC_WMI:: Compute6GRegpwr: bHomeChan %d Eirp %d psd %d",
             (uint32_t)cmd->is_home,
             (int32_t)cmd->eirp,
             (uint32_t)cmd->is_psd);
    // Cannot overflow: the checked level count bounds the entries added for a PSD command, and an
    // EIRP command adds one.
    int16_t list[PHYRF_AFC_TPC_LEVELS];
    uint32_t n = 0;
    const uint32_t subs = phyrf_afc_NumSubChannels(width_of(chan));
    if (cmd->is_psd != 0) {
        // Punctured sub-channels are left out and the list closes up. For 80 MHz with four levels
        // and bitmap 0x2 it holds levels 0, 2 and 3.
        for (uint32_t i = 0; i < cmd->num_pwr_levels && i < subs; i++)
            if (((cmd->puncture_bitmap >> i) & 1u) == 0)
                list[n++] = cmd->levels[i].power;
    } else {
        list[n++] = cmd->eirp;
    }
    const int16_t r = Compute6GRegpwr(list, n, cmd->is_psd, static_cast<uint32_t>(cmd->eirp), chan);
    WLAN_LOG(
        AFC_LOG_MODULE, AFC_LOG_LEVEL, "iwconfig_logs:: TPC_WMI:: Compute6GRegpwr:: Final Reg Tx pwr %d", (int32_t)r);
    return r;
}

// Despite its name this stores the limits: the global power, the one-time EIRP flag and both
// configuration arrays. Bit 3 of flags only feeds the log.
void phyrf_bdf_reg_tpc_log(int16_t power, uint32_t flags)
{
    phyrf_tpc_pkt_state *s = phyrf_tpc_pkt_state_get(nullptr);
    g_max_reg_power_6G = power;
    s->cfg.use6GEirpOnce = 1;
    // A negative antenna gain counts as 0, so it never raises the allowed power.
    const int32_t ag = s->reg.antGain6G > 0 ? 2 * s->reg.antGain6G : 0;
    for (uint32_t i = 0; i < 2; i++) {
        // The second entry is 12 lower than the first. With power 60 and a gain of 3, the entries
        // are 60 - 6 = 54 and 60 - 6 - 12 = 42.
        const int32_t largest = i == 0 ? 0 : 12;
        const auto v = static_cast<int16_t>(power - ag - largest);
        s->cfg.maxRegAllowedPower[i] = v;
        s->cfg.maxRegAllowedPower6GEIRP[i] = v;
        WLAN_LOG(AFC_LOG_MODULE,
                 AFC_LOG_LEVEL,
                 "iwconfig_logs:: REG TPC: bHomeChan=%d regTxPower=%d twiceAntennaGain=%d twiceLargestAntenna=%d "
                 "maxRegAllowedPower=%d",
                 (flags >> 3) & 1u,
                 (int32_t)power,
                 ag,
                 largest,
                 (int32_t)v);
        WLAN_LOG(AFC_LOG_MODULE,
                 AFC_LOG_LEVEL,
                 "iwconfig_logs:: TPC WMI:: Updating pTpcConfig->maxRegAllowedPower6GEIRP[%d]=%d",
                 i,
                 (int32_t)v);
    }
}

// Works on the channel that is current at the time of the call. A result other than 0 comes only
// from a null command or too many levels, as the outcomes of the emission and compliance steps are
// not passed on.
int32_t phyrf_afc_TpcWmiCompliance(phyrf_phy_ctx *phy, const wlanTpcPowerCmd *cmd)
{
    (void)phy;
    if (!count_ok(cmd))
        return -1;
    /* The compliance timer's handler applies the last command again. */
    g_afc_set_tpc_received = 1;
    WLAN_LOG(AFC_LOG_MODULE,
             AFC_LOG_LEVEL,
             "AFC:: TPC_WMI: iwconfig_logs:: Eirp %d psd %d pwr type %d num_pwr_level %d is_psd_eirp_supported %d \n",
             (int32_t)cmd->eirp,
             (uint32_t)cmd->is_psd,
             (uint32_t)cmd->power_mode,
             (uint32_t)cmd->num_pwr_levels,
             1u);
    for (uint32_t i = 0; i < cmd->num_pwr_levels; i++)
        WLAN_LOG(AFC_LOG_MODULE,
                 AFC_LOG_LEVEL,
                 "AFC:: TPC_WMI: iwconfig_logs:: tx_pwr[%d]= %d cfreq[%d]= %d",
                 i,
                 (int32_t)cmd->levels[i].power,
                 i,
                 (uint32_t)cmd->levels[i].cfreq);
    // Compliance edits this copy only, so the emission limits below are still computed from the
    // levels the host sent.
    g_copy = *cmd;
    const wal_channel *chan = &phyrf_cs_state_get()->cur_chan;
    /* A power command on a 6 GHz channel recomputes the emission limits of
     * the channel's bandwidths (on the home channel, the CTL engine's AFC
     * limits); a PSD command carries both its PSD levels and the EIRP. */
    if (chan->mhz > PHYRF_AFC_6G_ABOVE_MHZ)
        (void)phyrf_afc_ComputeOobe(chan, cmd, cmd->is_psd != 0 ? 1u : 0u);
    (void)phyrf_afc_StartCompliance(&g_copy, chan);
    WLAN_LOG(AFC_LOG_MODULE, AFC_LOG_LEVEL, "AFC: compliance status: %d", 0u);
    // Taken from the copy, since compliance may have chosen another mode than the host asked for.
    g_phyrf_power_type6G = g_copy.power_mode;
    WLAN_LOG(AFC_LOG_MODULE,
             AFC_LOG_LEVEL,
             "iwconfig_logs:: AFC:: TPC_WMI:: 6G Power type g_phyrf_power_type6G=%d after compliance",
             (uint32_t)g_phyrf_power_type6G);
    const int16_t reg = phyrf_afc_Compute6GRegPwr(&g_copy, chan);
    // Must run before the home block below, which reads back the configuration entries this call
    // has just written.
    phyrf_bdf_reg_tpc_log(reg, g_copy.is_home != 0 ? 1u << 3 : 0u);
    // Commands for other channels skip this, so the stored home values survive until they are
    // restored.
    if (g_copy.is_home != 0) {
        const phyrf_tpc_config &c = phyrf_tpc_pkt_state_get(phy)->cfg;
        g_home_max_reg_power_6G = reg;
        g_home_stored = true;
        WLAN_LOG(AFC_LOG_MODULE,
                 AFC_LOG_LEVEL,
                 "iwconfig_logs:: Store Home channel g_home_max_reg_power_6G %d\n",
                 (int32_t)reg);
        for (uint32_t i = 0; i < 2; i++) {
            g_6G_chan_txpower[i] = c.maxRegAllowedPower6GEIRP[i];
            WLAN_LOG(
                AFC_LOG_MODULE,
                AFC_LOG_LEVEL,
                "iwconfig_logs:: TPC WMI:: Store Home channel maxRegAllowedPower6GEIRP in g_6G_chan_txpower[%d] = %d\n",
                i,
                (int32_t)g_6G_chan_txpower[i]);
        }
    }
    return 0;
}

// The record holds either separate PSD and EIRP lists or one list of levels, and the flag byte
// decides which counts and offsets apply. The command built from it is always a home command, and
// its puncture bitmap stays 0, so every sub-channel counts as in use.
int32_t phyrf_afc_TpcRecordCompliance(phyrf_phy_ctx *phy, const uint8_t rec[PHYRF_TPC_REC_BYTES])
{
    if (rec == nullptr)
        return -1;
    const bool both = rec[PHYRF_TPC_REC_BOTH_PSD_EIRP] != 0;
    const uint32_t n = both ? rec[PHYRF_TPC_REC_PSD_NUM] : rec[PHYRF_TPC_REC_NUM_LEVELS];
    const uint32_t n_eirp = both ? rec[PHYRF_TPC_REC_EIRP_NUM] : 0u;
    // Both counts come from the record and are bounded before they are used to form offsets into
    // it.
    if (n > PHYRF_TPC_REC_LIST_MAX || n_eirp > PHYRF_TPC_REC_LIST_MAX)
        return -1;
    const uint32_t freq_at = both ? PHYRF_TPC_REC_PSD_CFREQ : PHYRF_TPC_REC_CHAN_CFREQ;
    const uint32_t pwr_at = both ? PHYRF_TPC_REC_PSD_POWER_LIST : PHYRF_TPC_REC_CHAN_POWER;
    wlanTpcPowerCmd c{};
    c.power_mode = rec[PHYRF_TPC_REC_POWER_MODE];
    c.is_psd = both ? 1u : 0u;
    c.is_home = 1;
    c.num_pwr_levels = (uint8_t)n;
    // Fields are little-endian 32-bit words. The cast through int32_t keeps the sign of a power:
    // 0xFFFFFFFE becomes -2.
    for (uint32_t k = 0; k < n; k++)
        c.levels[k] = {(uint16_t)le::rd32(rec + freq_at + 4 * k), (int16_t)(int32_t)le::rd32(rec + pwr_at + 4 * k)};
    // The last EIRP entry is the one taken: with three entries it is read 8 bytes into the list.
    // The zero test keeps n_eirp - 1 from wrapping.
    if (n_eirp != 0)
        c.eirp = (int16_t)(int32_t)le::rd32(rec + PHYRF_TPC_REC_EIRP_POWER_LIST + 4 * (n_eirp - 1));
    else if (n != 0)
        c.eirp = c.levels[0].power;
    return phyrf_afc_TpcWmiCompliance(phy, &c);
}

// Returns 1 when the home values were written back and 0 when no home command has been stored, in
// which case the current limits stay as they are.
uint32_t phyrf_afc_RestoreHomePower(phyrf_phy_ctx *phy)
{
    phyrf_tpc_pkt_state *s = phyrf_tpc_pkt_state_get(phy);
    if (s == nullptr || !g_home_stored)
        return 0;
    for (uint32_t i = 0; i < 2; i++) {
        s->cfg.maxRegAllowedPower[i] = g_6G_chan_txpower[i];
        s->cfg.maxRegAllowedPower6GEIRP[i] = g_6G_chan_txpower[i];
        WLAN_LOG(AFC_LOG_MODULE,
                 AFC_LOG_LEVEL,
                 "iwconfig_logs:: AFC_offchan HALPHY_RESET_SETUP: Home->Scan->Home Restore HomeChan Pwr: "
                 "maxRegAllowedPower[%d]=%d\n",
                 i,
                 (int32_t)s->cfg.maxRegAllowedPower[i]);
    }
    g_max_reg_power_6G = g_home_max_reg_power_6G;
    WLAN_LOG(AFC_LOG_MODULE,
             AFC_LOG_LEVEL,
             "iwconfig_logs: Home->Scan->Home:: Restore g_maxRDPower6G %d,g_phyrf_power_type6G %d\n",
             (int32_t)g_max_reg_power_6G,
             (uint32_t)g_phyrf_power_type6G);
    return 1;
}

const wlanTpcPowerCmd *phyrf_afc_tpc_copy(void) { return &g_copy; }

// Clearing the stored flag turns a later restore into a no-op, so the zeros written here never
// reach the TPC configuration. Limits already in that configuration are not touched.
void phyrf_afc_tpc_reset(void)
{
    g_copy = wlanTpcPowerCmd{};
    g_home_stored = false;
    g_home_max_reg_power_6G = g_max_reg_power_6G = 0;
    g_6G_chan_txpower[0] = g_6G_chan_txpower[1] = 0;
}
