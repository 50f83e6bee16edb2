/*
 * Per-packet transmit power of a rate: target -> CTL -> regulatory ->
 * non-HT offset -> power-save reduction -> override, and the packet-log
 * record of each packet's steps while the host packet log takes it.
 */
#include "phy/tpc/phyrf_tpc_pkt.h"

#include <cstring>

#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf/phyrf_afc.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"
#include "phy/tpc/phyrf_tpc_hm.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"

#define TPC_LOG_MODULE 3u
#define TPC_LOG_LEVEL 4u

namespace {

phyrf_tpc_pkt_state g_state[PHYRF_MAX_PHYS];
bool g_laid;

/* No regulatory limit and no lower bound until the board's regulatory
 * set-up gives them. */
void lay(void)
{
    if (g_laid)
        return;
    for (phyrf_tpc_pkt_state &s : g_state) {
        s = phyrf_tpc_pkt_state{};
        for (uint32_t i = 0; i < PHYRF_TPC_CHAINS; i++) {
            s.cfg.maxRegAllowedPower[i] = PHYRF_TPC_NO_LIMIT;
            s.cfg.maxRegAllowedPower6GEIRP[i] = PHYRF_TPC_NO_LIMIT;
            s.cfg.maxRegOnlyAllowedPower[i] = PHYRF_TPC_NO_LIMIT;
            s.cfg.regLowerBound[i] = INT16_MIN;
        }
    }
    g_laid = true;
}

uint32_t popcount8(uint32_t m)
{
    uint32_t n = 0;
    for (m &= 0xFFu; m != 0; m &= m - 1)
        n++;
    return n;
}

/* 10 log10 of the width in MHz, rounded, for a bandwidth index of the
 * rate flags (20, 40, 80, 160, 320 MHz). */
int16_t psd_width_gain(uint32_t bw)
{
    static const int16_t k_gain[] = {13, 16, 19, 22, 25};
    return bw < sizeof k_gain / sizeof k_gain[0] ? k_gain[bw] : k_gain[0];
}

int16_t lower(int16_t a, int16_t b) { return a < b ? a : b; }

void keep_step(phyrf_tpc_pkt_state *s, uint32_t step, const int16_t *pwr, uint32_t n)
{
    s->step[step][0] = n > 0 ? pwr[0] : int16_t{0};
    s->step[step][1] = n > 1 ? pwr[1] : int16_t{0};
}

const phyrf_tpc_pktlog_ops *g_pktlog_ops = nullptr;

/* Room for the packet-log record when the packet log takes its class. */
uint8_t *pktlog_open()
{
    const phyrf_tpc_pktlog_ops *o = g_pktlog_ops;
    if (o == nullptr || o->class_on == nullptr || o->reserve == nullptr || o->commit == nullptr ||
        !o->class_on(PHYRF_TPC_PKTLOG_CLASS))
        return nullptr;
    void *d = nullptr;
    if (o->reserve(&d, PHYRF_TPC_PKTLOG_CATEGORY, PHYRF_TPC_PKTLOG_BYTES) == 0 || d == nullptr)
        return nullptr;
    std::memset(d, 0, PHYRF_TPC_PKTLOG_BYTES);
    return static_cast<uint8_t *>(d);
}

void put16(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t *p, uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

struct pktlog_fields {
    uint32_t rcFlags, rtIdx, rateCode, chains, streams, txMode;
    int16_t scaled;
};

void pktlog_commit(phyrf_phy_ctx *phy, const phyrf_tpc_pkt_state *s, uint8_t *r, const pktlog_fields &f)
{
    static constexpr uint32_t k_step_at[4] = {4, 8, 12, 20};
    const wal_channel &chan = phyrf_cs_state_get()->cur_chan;
    put16(r + 1, s->lastGlut);
    for (uint32_t k = 0; k < 4; k++) {
        put16(r + k_step_at[k], static_cast<uint16_t>(s->step[k][0]));
        put16(r + k_step_at[k] + 2, static_cast<uint16_t>(s->step[k][1]));
    }
    put32(r + 88, f.rcFlags);
    put32(r + 92,
          (f.rtIdx & 0xFFu) | (f.rateCode & 0xFFu) << 8 | static_cast<uint32_t>(static_cast<uint16_t>(f.scaled)) << 16);
    put32(r + 96, (f.chains & 0xFFu) | (f.streams & 0xFFu) << 8 | (f.rateCode & 0x1Fu) << 16);
    put32(r + 100, (f.rtIdx & 0xFFFFu) | static_cast<uint32_t>(chan.mhz) << 16);
    put32(r + 104, chan.band_center_freq1 | static_cast<uint32_t>(chan.phy_mode) << 16);
    put32(r + 108, (f.txMode & 0xFFu) << 24);
    put32(r + 112, static_cast<uint32_t>(g_phyrf_power_type6G) << 8);
    /* The TPC registers of the PHY (bytes 24 to 87) through the baseband's
     * debug command. */
    (void)hcaBbCmd_debug_D18(hcaPtrWord(r));
    void *d = r;
    g_pktlog_ops->commit(
        &d, PHYRF_TPC_PKTLOG_CATEGORY, PHYRF_TPC_PKTLOG_BYTES, 0, PHYRF_TPC_PKTLOG_SUBTYPE, phy->phy_id);
}

bool dump_on(const phyrf_tpc_pkt_state *s, uint32_t rtIdx)
{
    return (s->flags & PHYRF_TPC_FLAG_DUMP) != 0 && s->dumpOn != 0 && rtIdx >= s->dumpLo && rtIdx <= s->dumpHi;
}

}  // namespace

phyrf_tpc_pkt_state *phyrf_tpc_pkt_state_get(phyrf_phy_ctx *phy)
{
    lay();
    const uint32_t id = phy != nullptr ? phy->phy_id : 0u;
    return id < PHYRF_MAX_PHYS ? &g_state[id] : nullptr;
}

void phyrf_tpc_pkt_reset(void)
{
    g_laid = false;
    lay();
    phyrf_tpc_hm_reset();
}

void GetRegulatoryPwrPerChain(const phyrf_reg_pwr_in *in, phyrf_reg_pwr_out *out)
{
    A_ASSERT(in != nullptr && out != nullptr);
    phyrf_tpc_pkt_state *s = phyrf_tpc_pkt_state_get(in->phy);
    if (s == nullptr || out->pwr == nullptr)
        return;
    const uint32_t n = in->nChains < PHYRF_TPC_CHAINS ? in->nChains : PHYRF_TPC_CHAINS;
    /* The limit is that of the packet's chain count (its chain mask, the
     * low byte of the rate flags), whatever number of powers it fills; a
     * mask without chains takes the count of powers. */
    const uint32_t mask_chains = popcount8(in->rcFlags);
    const uint32_t chains = mask_chains == 0 ? n : mask_chains < PHYRF_TPC_CHAINS ? mask_chains : PHYRF_TPC_CHAINS;
    const uint32_t i = chains > 0 ? chains - 1 : 0;
    phyrf_tpc_config &c = s->cfg;
    const uint16_t mhz = phyrf_cs_state_get()->cur_chan.mhz;
    const bool six = mhz > 5920;
    int16_t limit;
    if (c.use6GEirpOnce != 0) {
        limit = c.maxRegAllowedPower6GEIRP[i];
        if (c.isCTLMax != 0)
            limit = lower(limit, c.maxRegAllowedPower[i]);
        c.use6GEirpOnce = 0;
    } else {
        limit = six ? c.maxRegAllowedPower6GEIRP[i] : c.maxRegAllowedPower[i];
        if (limit == 0)
            limit = c.maxRegAllowedPower[i];
    }
    if ((in->flags & PHYRF_REG_PWR_ONLY) != 0)
        limit = c.maxRegOnlyAllowedPower[i];
    const phyrf_reg_pwr_info &r = s->reg;
    if (six && r.psdFlag != 0 && r.psdEnabled != 0 && r.psdMask != 0) {
        const uint32_t bw = wal_rc_flags_bw(in->rcFlags);
        const int16_t allowance = static_cast<int16_t>(c.minPSD[i] + psd_width_gain(bw));
        const int16_t reg = lower(allowance, r.eirp_power);
        const int32_t chain_gain = chains > 1 ? 6 : 0;
        const auto v = static_cast<int8_t>(4 * reg - 2 * (r.antGain6G + chain_gain));
        limit = lower(v, limit);
        if (limit < PHYRF_TPC_REG_FLOOR)
            limit = PHYRF_TPC_REG_FLOOR;
        if (dump_on(s, 0u) || c.cfgLog != 0)
            WLAN_LOG(TPC_LOG_MODULE,
                     TPC_LOG_LEVEL,
                     "DumpTpcPerPacket GetRegulatoryPwrPerChain Computed 6G Reg Tx pwr %d PktBw %d maxRegAllowedPower "
                     "%d minPSD %d eirp_power %d",
                     (int32_t)v,
                     bw,
                     (int32_t)limit,
                     (int32_t)c.minPSD[i],
                     (int32_t)r.eirp_power);
    }
    int16_t scaled = static_cast<int16_t>(limit - in->scaledPower);
    if (scaled < c.regLowerBound[i])
        scaled = c.regLowerBound[i];
    for (uint32_t k = 0; k < n; k++)
        out->pwr[k] = lower(out->pwr[k], scaled);
    out->limit = scaled;
}

void phyrf_bdf_UserAllowedPower(const phyrf_reg_pwr_in *in, phyrf_reg_pwr_out *out)
{
    A_ASSERT(in != nullptr && out != nullptr);
    phyrf_tpc_pkt_state *s = phyrf_tpc_pkt_state_get(in->phy);
    if (s == nullptr || out->pwr == nullptr)
        return;
    const uint32_t n = in->nChains < PHYRF_TPC_CHAINS ? in->nChains : PHYRF_TPC_CHAINS;
    for (uint32_t k = 0; k < n; k++) {
        out->pwr[k] = lower(out->pwr[k], s->cfg.userAllowedPower);
        WLAN_LOG(TPC_LOG_MODULE,
                 TPC_LOG_LEVEL,
                 "iwconfig_logs:: userAllowedPower %d tx_pwr_perchain[%d]=%d",
                 (int32_t)s->cfg.userAllowedPower,
                 k,
                 (int32_t)out->pwr[k]);
    }
    out->limit = s->cfg.userAllowedPower;
}

void phyrf_tpc_pktlog_register(const phyrf_tpc_pktlog_ops *ops) { g_pktlog_ops = ops; }

int16_t GetRateTPCPerChain(phyrf_phy_ctx *phy, const wal_rate_tbl *tbl, uint32_t rtIdx, uint32_t rcFlags,
                           uint32_t txMode, int16_t *pwr, uint32_t nChains, uint32_t whalCfg)
{
    if (phy == nullptr)
        phy = phyrf_GetPhyCtx(0);
    phyrf_tpc_pkt_state *s = phyrf_tpc_pkt_state_get(phy);
    if (s == nullptr || pwr == nullptr)
        return 0;
    const uint32_t n = nChains < PHYRF_TPC_CHAINS ? nChains : PHYRF_TPC_CHAINS;
    const wal_channel &chan = phyrf_cs_state_get()->cur_chan;
    if (s->chanMhz == 0)
        s->chanMhz = chan.mhz;
    const uint16_t rateCode =
        tbl != nullptr && rtIdx < tbl->n_rows && rtIdx < RATE_TABLE_SIZE ? tbl->rows[rtIdx].rate_code : uint16_t{0};
    const uint32_t numStreams = 1 + wal_rc_nss(rateCode);
    const uint32_t chains = popcount8(rcFlags);
    const bool log = s->cfg.cfgLog != 0;
    if (log) {
        WLAN_LOG(
            TPC_LOG_MODULE,
            TPC_LOG_LEVEL,
            "iwconfig_logs:: GetRateTPCPerChain start:: rcFlags %d rtIdx %d numStreams %d numChains %d rateCode %d "
            "txMode %u whalConfigFlag 0x%x\n",
            rcFlags,
            rtIdx,
            numStreams,
            chains,
            (uint32_t)rateCode,
            txMode,
            whalCfg);
        WLAN_LOG(TPC_LOG_MODULE,
                 TPC_LOG_LEVEL,
                 "iwconfig_logs:: GetRateTPCPerChain start:: chainMask %d BW %d",
                 rcFlags & 0xFFu,
                 wal_rc_flags_bw(rcFlags));
    }
    const bool dump = dump_on(s, rtIdx);
    if (dump)
        phyrf_bdf_DumpRateIdx(tbl, rtIdx);
    if (txMode == 5)
        txMode = rtIdx >= 460 && rtIdx <= 475 ? 4u : 0u;
    uint8_t *rec = pktlog_open();

    int16_t scaled = 0;
    if (s->scale.direct != 0)
        scaled = static_cast<int16_t>(4 * s->scale.setting);
    else if (s->scale.setting >= 1 && s->scale.setting <= 5)
        scaled = static_cast<int16_t>(4 * s->scale.table[s->scale.setting]);
    if (log)
        WLAN_LOG(
            TPC_LOG_MODULE, TPC_LOG_LEVEL, "iwconfig_logs:: GetRateTPCPerChain:: scaledPower= %d", (int32_t)scaled);

    /* The rate's target power per chain from the transceiver (0x11675):
     * {PHY, rate index, rate flags, transmit mode, powers, count}; a chain
     * it does not answer has no power. */
    for (uint32_t k = 0; k < n; k++)
        pwr[k] = 0;
    (void)hcaTrxCmd_11675(hcaPtrWord(phy), rtIdx, rcFlags, txMode & 0xFFu, hcaPtrWord(pwr), n);
    keep_step(s, 0, pwr, n);
    if (dump)
        WLAN_LOG(TPC_LOG_MODULE,
                 TPC_LOG_LEVEL,
                 "DumpTpcPerPacket: Get Rate target pwr TPC pwr = ch0=%d ch1=%d phy: %d\n",
                 (int32_t)s->step[0][0],
                 (int32_t)s->step[0][1],
                 (uint32_t)phy->phy_id);

    const bool limits = (whalCfg & PHYRF_TPC_CFG_SKIP_LIMITS) == 0;
    if (limits)
        phyrf_tpc_trx_ctl(phy, rtIdx, rcFlags, pwr, n, &s->lastGlut);
    keep_step(s, 1, pwr, n);

    if (limits && s->computingMax == 0) {
        const phyrf_reg_pwr_in in{phy, rcFlags, n, 0u, scaled};
        phyrf_reg_pwr_out out{pwr, 0};
        const uint32_t pm = g_phyrf_power_type6G;
        if (chan.mhz > 5920 && (pm == 1 || pm == 3) && s->cfg.userAllowedPowerOn != 0)
            phyrf_bdf_UserAllowedPower(&in, &out);
        else
            GetRegulatoryPwrPerChain(&in, &out);
    }
    keep_step(s, 2, pwr, n);

    if (s->cfg.cfgLog == 0)
        phyrf_tpc_trx_nonht(phy, rtIdx, pwr, n);

    const phyrf_bdf_pwr_red_rec *red = phyrf_bdf_pwr_red_get();
    if (platform_get_fw_mode() == 0) {
        int32_t cut = 0;
        for (uint32_t a = 0; a < PHYRF_BDF_PWR_RED_APPS; a++)
            if (red->enabled[a] != 0 && static_cast<int32_t>(red->values[a]) > cut)
                cut = static_cast<int32_t>(red->values[a]);
        for (uint32_t k = 0; k < n && cut > 0; k++)
            pwr[k] = static_cast<int16_t>(pwr[k] - cut);
    }

    if (s->ovr.flag < 0 && n > 0)
        for (uint32_t k = 0; k < n; k++) {
            pwr[k] = s->ovr.power[k];
            if (log)
                WLAN_LOG(TPC_LOG_MODULE,
                         TPC_LOG_LEVEL,
                         "iwconfig_logs:: GetRateTPCPerChain:: Final Power after override tx_pwr_perchain[%d]=%d",
                         k,
                         (int32_t)pwr[k]);
        }
    keep_step(s, 3, pwr, n);
    if (rec != nullptr)
        pktlog_commit(phy, s, rec, {rcFlags, rtIdx, rateCode, chains, numStreams, txMode, scaled});
    const phyrf_tpc_hm *hm = phyrf_tpc_hm_get(phy);
    if ((s->flags & PHYRF_TPC_FLAG_HM) != 0 && hm != nullptr && hm->on != 0 && n > 0) {
        /* The chip layer's DAC gain of the pick is not known here: 0 keeps
         * the GLUT-pick checks, which need one, for callers that have it. */
        int16_t all[PHYRF_TPC_CHAINS] = {};
        for (uint32_t k = 0; k < n; k++)
            all[k] = pwr[k];
        phyrf_tpc_HmGlutUpdate(phy, s->lastGlut, all, s->step[0][0], 0, tbl, rtIdx);
    }
    const int16_t first = n > 0 ? pwr[0] : int16_t{0};
    if (log)
        WLAN_LOG(TPC_LOG_MODULE, TPC_LOG_LEVEL, "iwconfig_logs:: Final GetRateTPCPerChain[0]=%d", (int32_t)first);
    return first;
}

uint16_t GetTpcMaxTxPwr(phyrf_phy_ctx *phy, uint32_t mhz)
{
    if (phy == nullptr)
        phy = phyrf_GetPhyCtx(0);
    phyrf_tpc_pkt_state *s = phyrf_tpc_pkt_state_get(phy);
    if (s == nullptr)
        return 0;
    static const uint16_t k_high[] = {7, 12, 28, 92, 116, 380};
    static const uint16_t k_low[] = {3, 7, 12, 28};
    const uint16_t *rates = mhz >= 3000 ? k_high : k_low;
    const uint32_t n_rates = mhz >= 3000 ? 6u : 4u;
    uint16_t txCM = 0;
    phyrf_reset_GetCurChanParams(phy, &txCM, nullptr);
    const uint32_t rcFlags = txCM & 0xFFu;
    s->computingMax = 1;
    int32_t best = INT16_MIN;
    for (uint32_t r = 0; r < n_rates; r++) {
        int16_t p[2] = {INT16_MIN, INT16_MIN};
        (void)GetRateTPCPerChain(phy, &wal_rate_table, rates[r], rcFlags, 0, p, 2, 0);
        for (const int16_t v : p)
            if (v > best)
                best = v;
    }
    const uint32_t chains = popcount8(rcFlags);
    static const int32_t k_combining[] = {0, 0, 12, 20, 24};
    const int32_t sum = best + (chains < 5 ? k_combining[chains] : k_combining[4]);
    if (s->cfg.cfgLog != 0)
        WLAN_LOG(TPC_LOG_MODULE,
                 TPC_LOG_LEVEL,
                 "GetTpcMaxTxPwr: phyId %d txCM %d rcFlags 0x%x tpc_max_tx_power %d",
                 (uint32_t)phy->phy_id,
                 (uint32_t)txCM,
                 rcFlags,
                 sum);
    s->computingMax = 0;
    return static_cast<uint16_t>((static_cast<uint16_t>(sum) & 0xFFFEu) >> 1);
}

void phyrf_bdf_DumpRateIdx(const wal_rate_tbl *tbl, uint32_t rtIdx)
{
#define DUMP_LOG_(text, ...) WLAN_LOG(TPC_LOG_MODULE, TPC_LOG_LEVEL, "TPC_DUMP DumpTpcPerPacket : " text, __VA_ARGS__)
    switch (rtIdx) {
    case 476: DUMP_LOG_("RATE_DUP_CCK, rtIdx=%d\n", rtIdx); return;
    case 477: DUMP_LOG_("RATE_DUP_OFDM, rtIdx=%d\n", rtIdx); return;
    case 478: DUMP_LOG_("RATE_EXT_CCK, rtIdx=%d\n", rtIdx); return;
    case 479: DUMP_LOG_("RATE_EXT_OFDM, rtIdx=%d\n", rtIdx); return;
    case 480: DUMP_LOG_("RATE_XR, rtIdx=%d\n", rtIdx); return;
    default: break;
    }
    if (rtIdx > 480)
        return;
    if (rtIdx >= 460) {
        DUMP_LOG_("RATE_RU_OTHER MCS%d, rtIdx=%d\n", rtIdx - 460, rtIdx);
        return;
    }
    if (rtIdx >= 444) {
        DUMP_LOG_("RATE_RU106 MCS%d, rtIdx=%d\n", rtIdx - 444, rtIdx);
        return;
    }
    if (rtIdx >= 428) {
        DUMP_LOG_("RATE_RU52 MCS%d, rtIdx=%d\n", rtIdx - 428, rtIdx);
        return;
    }
    if (rtIdx >= 412) {
        DUMP_LOG_("RATE_RU26 MCS%d, rtIdx=%d\n", rtIdx - 412, rtIdx);
        return;
    }
    if (tbl == nullptr || rtIdx >= tbl->n_rows)
        return;
    const wal_rate_row &row = tbl->rows[rtIdx];
    const uint32_t nss = 1 + wal_rc_nss(row.rate_code), mcs = wal_rc_mcs(row.rate_code);
    switch (row.table_class) {
#define MOD_LOG_(k, name)                                                                                              \
    case k:                                                                                                            \
        DUMP_LOG_("WHAL_MOD_IEEE80211_T_" name ", Rate=MCS%d, NSS=%d, rtIdx=%d, RateIndex value in wal_rate.c=%d\n",   \
                  mcs,                                                                                                 \
                  nss,                                                                                                 \
                  rtIdx,                                                                                               \
                  rtIdx);                                                                                              \
        return;
    case 0:
        DUMP_LOG_("WHAL_MOD_IEEE80211_T_CCK, Rate=%dMbps, NSS=%d, rtIdx=%d, RateIndex value in wal_rate.c=%d\n",
                  row.kbps[0] / 1000,
                  nss,
                  rtIdx,
                  rtIdx);
        return;
    case 1:
        DUMP_LOG_("WHAL_MOD_IEEE80211_T_OFDM, Rate=%dMbps, NSS=%d, rtIdx=%d, RateIndex value in wal_rate.c=%d\n",
                  row.kbps[0] / 1000,
                  nss,
                  rtIdx,
                  rtIdx);
        return;
        MOD_LOG_(2, "HT_20")
        MOD_LOG_(3, "HT_40")
        MOD_LOG_(4, "VHT_20")
        MOD_LOG_(5, "VHT_40")
        MOD_LOG_(6, "VHT_80")
        MOD_LOG_(7, "VHT_160")
        MOD_LOG_(8, "HE_20")
        MOD_LOG_(9, "HE_40")
        MOD_LOG_(10, "HE_80")
        MOD_LOG_(11, "HE_160")
        MOD_LOG_(12, "EHT_20")
        MOD_LOG_(13, "EHT_40")
        MOD_LOG_(14, "EHT_80")
        MOD_LOG_(15, "EHT_160")
        MOD_LOG_(16, "EHT_320")
#undef MOD_LOG_
    default: DUMP_LOG_("Invalid PHY premable ,rtIdx=%d\n", rtIdx); return;
    }
#undef DUMP_LOG_
}
