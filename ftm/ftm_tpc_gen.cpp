/*
 * The transmit power calibration's data generation (see ftm_tpc_gen.h).
 */
#include "ftm/ftm_tpc_gen.h"

#include <cstring>

#include "ftm/tcmd.h"
#include "ftm/tcmd_tx.h"
#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_cbc.h"
#include "phy/phyrf_hca.h"
#include "phy/phyrf_rxcal.h"
#include "platform/log/wlan_log.h"

#define FTM_LOG_MODULE 6u
#define FTM_LOG_INFO 1u
#define GEN_LOG(...) WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, __VA_ARGS__)

namespace {

/* Band indexes. */
constexpr uint32_t k_5g = 0, k_2g = 1;
/* Valid measurements: a drop of more than this many eighth dB after the
 * seventh point ends them. */
constexpr uint32_t k_valid_from = 6;
constexpr int32_t k_valid_drop = 40;
/* GLUT entries: gain offset byte and tag they are cleared to. */
constexpr uint8_t k_gain_offset_init = 128, k_glut_tag = 80;
/* Gain offset bytes per chain and their bias. */
constexpr uint32_t k_gain_offsets = 11;
constexpr int32_t k_gain_offset_bias = 8;
/* The shortfall a pick starts from. */
constexpr int32_t k_pick_shortfall = 127;
/* The multi-notice kind that ends a transmit power calibration. */
constexpr uint32_t k_multi_end = 6;
/* Frequencies below this are 2.4 GHz (MHz). */
constexpr uint32_t k_5g_low_mhz = 4000;
/* The back-off log's limits. */
constexpr int32_t k_bkof_margin = 3, k_bkof_full = 48, k_bkof_full_log = 12, k_bkof_max = 11;

/* The green-TX PA configuration per gain index, 5 GHz and 2.4 GHz. */
constexpr uint32_t k_pa_gains = 32;
constexpr uint8_t k_gtx_pa[2][k_pa_gains] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 5, 6, 7, 7, 7, 6, 7, 6, 7, 7, 7, 7},
    {0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 2, 2, 2, 1, 1, 1, 2, 2, 3, 3, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 7},
};

struct gen_state {
    tpcCalPostProcResult pp[TPC_GEN_BANDS][TPC_GEN_CHANS];
    uint8_t glutsfilled[TPC_GEN_CHAINS][TPC_GEN_GROUPS];
    bool nonLinear;
    phyrf_phy_ctx *phy; /* the PHY of the running generation */
};
gen_state g;

uint32_t popcount(uint32_t v) { return (uint32_t)__builtin_popcount(v); }

/* The chain index of a board-data chain mask (its highest set bit); masks
 * above 3 name no chain of the two-chain tables. */
bool chain_of(uint16_t mask, uint32_t *c)
{
    if (mask == 0 || mask > 3)
        return false;
    *c = mask >= 2 ? 1u : 0u;
    return true;
}

uint32_t num_chans(const tpc_gen_band_cfg &b) { return b.numChan < TPC_GEN_CHANS ? b.numChan : TPC_GEN_CHANS; }
uint32_t num_chains(const tpc_gen_band_cfg &b) { return b.numChain < TPC_GEN_CHAINS ? b.numChain : TPC_GEN_CHAINS; }
uint32_t num_points(const tpc_gen_band_cfg &b) { return b.numCalPts < TPC_GEN_POINTS ? b.numCalPts : TPC_GEN_POINTS; }
bool power_save(const tpc_gen_band_cfg &b) { return b.pwrSaveMode == 1; }

/* Runs f(band, chan, chain) for every calibrated chain of in. */
template <typename F>
void each_chain(const tpc_gen_input *in, F f)
{
    for (uint32_t b = 0; b < TPC_GEN_BANDS; b++) {
        const tpc_gen_band_cfg &cfg = in->cfg[b];
        for (uint32_t ch = 0; ch < num_chans(cfg); ch++)
            for (uint32_t k = 0; k < num_chains(cfg); k++) {
                uint32_t c = 0;
                if (chain_of(cfg.chainMask[k], &c))
                    f(b, ch, c);
            }
    }
}

void clear_pp(void)
{
    for (auto &band : g.pp)
        for (tpcCalPostProcResult &r : band) {
            r = {};
            for (tpc_gen_pp_chain &c : r.chain)
                for (phyrf_chan_cal_glut &e : c.glut) {
                    e.gainOffset = k_gain_offset_init;
                    e.tag = k_glut_tag;
                }
        }
}

/* The gain offset bytes of a chain's first 11 entries: K with the step of
 * the entry's power to the next entry's, within the chain's own row. */
void gain_offsets(tpc_gen_pp_chain &c, uint8_t k)
{
    for (uint32_t i = 0; i < k_gain_offsets; i++)
        c.glut[i].gainOffset =
            (uint8_t)(k - (uint8_t)c.glut[i].pwr + (uint8_t)c.glut[i + 1].pwr - (uint8_t)k_gain_offset_bias);
}

uint8_t gain_offset_base(uint32_t band) { return phyrf_bdf_GetGainOffsetBase(g.phy, band); }

/* The plain variant's GLUT entry count: the maximum GLUT index + 1, at
 * most the 12 slots. */
uint32_t glut_entries(void)
{
    const uint32_t n = phyrf_bdf_GetMaxGlutIdx(g.phy) + 1u;
    return n < TPC_GEN_GLUT ? n : TPC_GEN_GLUT;
}

/* The GLUT entry list of a green-TX group (set bits of its mask, lowest
 * first). */
uint32_t group_of(const tpc_gen_band_cfg &cfg, uint32_t i)
{
    for (uint32_t gi = 0; gi < TPC_GEN_GROUPS; gi++)
        if (i < 16 && (cfg.glutPwrMapGrp[gi] >> i & 1u) != 0)
            return gi + 1;
    return 0;
}

void write_glut(const tpc_gen_input *in, uint32_t band, uint32_t chan, uint32_t c, uint32_t i, uint32_t k)
{
    /* Band 1 writes with the 2.4 GHz tables and offset, any other band
     * with the 5 GHz ones. */
    const uint32_t tb = band == k_2g ? k_2g : k_5g;
    const tpc_gen_band_cfg &cfg = in->cfg[band];
    const tpc_gen_chan_result &r = in->result[band][chan];
    tpc_gen_pp_chain &pc = g.pp[band][chan].chain[c];
    const int16_t pwr = (int16_t)(r.measPwr[c][k] + in->bandPwrOffset[tb]);
    const uint8_t gi = cfg.gainIdx[k];
    if (i < TPC_GEN_GLUT) {
        pc.glut[i] = {pwr,
                      gi,
                      cfg.dacGain[k],
                      k_gtx_pa[tb][gi < k_pa_gains ? gi : k_pa_gains - 1],
                      k_gain_offset_init,
                      k_glut_tag};
        GEN_LOG("Write to tpcCalPostProcResult[%d][%d].olpc.measPwr[%d][%d]:%d", band, chan, c, i, pwr);
    } else if (i < TPC_GEN_GLUT + TPC_GEN_GLUT_EXT) {
        pc.measPwrExt[i - TPC_GEN_GLUT] = {pwr, gi};
        GEN_LOG(
            "Write to tpcCalPostProcResult[%d][%d].olpc.measPwrExt[%d][%d]:%d", band, chan, c, i - TPC_GEN_GLUT, pwr);
    }
}

}  // namespace

void tpcCal_countValid(tpc_gen_input *in)
{
    each_chain(in, [in](uint32_t b, uint32_t ch, uint32_t c) {
        const tpc_gen_band_cfg &cfg = in->cfg[b];
        tpc_gen_chan_result &r = in->result[b][ch];
        const uint32_t n = num_points(cfg);
        uint32_t v = 0;
        for (uint32_t m = 0; m < n && r.measPwr[c][m] != TPC_GEN_NO_MEAS; m++) {
            v = m + 1;
            if (m > k_valid_from && m + 1 < n && r.measPwr[c][m + 1] < r.measPwr[c][m] - k_valid_drop &&
                !(power_save(cfg) && cfg.gainIdx[m + 1] == (uint8_t)cfg.gainIdxSwitch))
                break;
        }
        r.numValidMeas[c] = (uint8_t)v;
        r.switchPwrIdx[c] = 0;
        if (power_save(cfg))
            for (uint32_t m = 0; m < n; m++)
                if (cfg.gainIdx[m] == (uint8_t)cfg.gainIdxSwitch) {
                    r.switchPwrIdx[c] = (uint8_t)m;
                    GEN_LOG("tpccal:: PowerSave:: Switch Gainindex %d switchpwrIndex %d", cfg.gainIdxSwitch, m);
                    break;
                }
    });
}

void tpcCal_ppOlpc(tpc_gen_input *in)
{
    GEN_LOG("tpccal::Post processing OLPC Caldata");
    GEN_LOG("pp OLPC\n");
    const uint32_t entries = glut_entries();
    uint8_t base[TPC_GEN_BANDS];
    for (uint32_t b = 0; b < TPC_GEN_BANDS; b++)
        base[b] = in->cfg[b].numChan != 0 ? gain_offset_base(b) : 0u;
    each_chain(in, [&](uint32_t b, uint32_t ch, uint32_t c) {
        if (g.nonLinear)
            return;
        const tpc_gen_band_cfg &cfg = in->cfg[b];
        tpc_gen_chan_result &r = in->result[b][ch];
        tpc_gen_pp_chain &pc = g.pp[b][ch].chain[c];
        const uint32_t v = r.numValidMeas[c];
        const int32_t tgt0 = cfg.glutTgtPwr[0];
        if (v != 0) {
            const int32_t last = r.measPwr[c][v - 1];
            GEN_LOG("meaPwr %d tgtPwr %d, bn %d ch %d chn %d, \n", last, tgt0, b, ch, c);
            const int32_t bk = tgt0 - (last < tgt0 ? last : tgt0) + k_bkof_margin;
            const int32_t shown = bk >= k_bkof_full ? k_bkof_full_log : (bk / 4 < k_bkof_max ? bk / 4 : k_bkof_max);
            if (shown != 0)
                GEN_LOG("bkof %d bn %d ch %d chn %d\n", shown, b, ch, c);
        }
        GEN_LOG("numValidMeas = %d\n", v);
        uint32_t s = 0;
        if (v > k_valid_from)
            for (uint32_t j = 1; j <= v - k_valid_from; j++)
                if (r.measPwr[c][j] < r.measPwr[c][j - 1] && !(power_save(cfg) && j == r.switchPwrIdx[c]))
                    s = j;
        r.stPwrIdx[c] = (uint8_t)s;
        GEN_LOG("stPwrIdx %d bn %d ch %d chn %d\n", s, b, ch, c);
        uint32_t p = s;
        for (uint32_t i = 0; i < entries; i++) {
            const int16_t t = cfg.glutTgtPwr[i];
            uint32_t j = (power_save(cfg) && (cfg.gainIdxSel >> i & 1u) != 0) ? r.switchPwrIdx[c] : p;
            for (; j < v; j++)
                if (r.measPwr[c][j] >= t)
                    break;
            if (j >= v)
                continue;
            pc.glut[i] = {(int16_t)(r.measPwr[c][j] + in->bandPwrOffset[b]),
                          cfg.gainIdx[j],
                          cfg.dacGain[j],
                          cfg.paCfg[j],
                          k_gain_offset_init,
                          k_glut_tag};
            pc.filled = (uint16_t)(pc.filled | 1u << i);
            p = j;
            GEN_LOG("iMeas %d iGainIdx %d tgt %d ch %d chn %d sel pwr %d gIdx %d dac %d\n",
                    j,
                    i,
                    t,
                    ch,
                    c,
                    r.measPwr[c][j],
                    cfg.gainIdx[j],
                    cfg.dacGain[j]);
        }
        const uint32_t filled = popcount(pc.filled);
        GEN_LOG("tpcCal:: Number of Gluts filled=%d and MaxGlutSupported=%d", filled, entries);
        if (filled != entries) {
            GEN_LOG("tpcCal:: Fail - TPC GLUT non-Linearity:");
            g.nonLinear = true;
            return;
        }
        gain_offsets(pc, base[b]);
    });
}

uint32_t tpcCal_pickGlutEntries(const tpc_gen_input *in, uint32_t band, uint32_t chan, uint32_t chain, uint32_t g_,
                                uint32_t i, int16_t T, uint32_t s, uint32_t e)
{
    if (band >= TPC_GEN_BANDS || chan >= TPC_GEN_CHANS || chain >= TPC_GEN_CHAINS || g_ < 1 || g_ > TPC_GEN_GROUPS)
        return 0;
    const tpc_gen_band_cfg &cfg = in->cfg[band];
    const int16_t *pwr = in->result[band][chan].measPwr[chain];
    const uint32_t G = popcount(cfg.glutPwrMapGrp[g_ - 1]);
    uint8_t &F = g.glutsfilled[chain][g_ - 1];
    if (e > TPC_GEN_POINTS)
        e = TPC_GEN_POINTS;
    for (;;) {
        GEN_LOG("available_gainIdxs:%d", e > s ? e - s : 0u);
        if (s >= e)
            return 0;
        int32_t d = k_pick_shortfall;
        int32_t pick = -1;
        bool restart = false;
        for (uint32_t m = s; m < e && pick < 0 && !restart;) {
            GEN_LOG("Iteration m:%d glutsfilled[%d]:%d Max_Glut_Map[band][grpId]:%d", m, g_, F, G);
            GEN_LOG("tpcCalResult[band][chan].measPwr[chain][m]:%d", pwr[m]);
            const int32_t r = (int32_t)G - (int32_t)F;
            if (r > (int32_t)(e - s)) {
                GEN_LOG("ERR: BAD CAL TARGETs CONFIGURED for: ");
                return 0;
            }
            if (r == (int32_t)(e - s)) {
                pick = (int32_t)e - 1;
                GEN_LOG("Picked limiting gainidx:%d", pick);
                break;
            }
            const int32_t p = pwr[m];
            if (T > p) {
                if (m == e - 1) {
                    pick = (int32_t)e - 1;
                    GEN_LOG("Picked max gainidx:%d from group :%d ", pick, g_);
                    break;
                }
                GEN_LOG("Invalid pick_glut_entry condition!");
                d = (int8_t)(T - p);
                m++;
                if (m == e)
                    return 0;
                continue;
            }
            /* The point below lies closer to the target: take it (equal
             * distances keep m; nothing below s). */
            const uint32_t k = (p - T > d && m > s) ? m - 1 : m;
            if (r <= (int32_t)(k - s + 1)) {
                pick = (int32_t)k;
                GEN_LOG("Picked gainidx:%d ", pick);
                break;
            }
            GEN_LOG("Moving up gainidxs to guarantee GLUT count!");
            while ((int32_t)(e - s) > r) {
                e--;
                GEN_LOG("currIndx:%d Updated endPwrIdxGrp:%d", k, e);
            }
            restart = true;
        }
        if (restart)
            continue;
        if (pick < 0)
            return 0;
        F++;
        write_glut(in, band, chan, chain, i, (uint32_t)pick);
        GEN_LOG("glutsfilled[%d]:%d", g_, F);
        return (uint32_t)pick;
    }
}

void postProcessingOLPCCALData_gtx(tpc_gen_input *in)
{
    GEN_LOG("postProcessingOLPCCALData_gtx");
    for (uint32_t b = 0; b < TPC_GEN_BANDS; b++) {
        const tpc_gen_band_cfg &cfg = in->cfg[b];
        const uint8_t k = num_chans(cfg) != 0 ? gain_offset_base(b) : 0u;
        for (uint32_t ch = 0; ch < num_chans(cfg); ch++) {
            in->result[b][ch].freq = cfg.chanFreq[ch];
            for (uint32_t kc = 0; kc < num_chains(cfg); kc++) {
                uint32_t c = 0;
                if (!chain_of(cfg.chainMask[kc], &c))
                    continue;
                const uint32_t N =
                    cfg.numGlutGtx < TPC_GEN_GLUT + TPC_GEN_GLUT_EXT ? cfg.numGlutGtx : TPC_GEN_GLUT + TPC_GEN_GLUT_EXT;
                memset(g.glutsfilled[c], 0, sizeof g.glutsfilled[c]);
                uint32_t E[TPC_GEN_GROUPS];
                for (uint32_t gi = 0; gi < TPC_GEN_GROUPS; gi++)
                    E[gi] = cfg.IdxGainEndGrp[gi];
                for (uint32_t i = 0; i < N; i++) {
                    const int16_t T = i < TPC_GEN_GLUT ? cfg.glutTgtPwr[i] : cfg.glutTgtPwrExt[i - TPC_GEN_GLUT];
                    /* Band 2 has no groups. */
                    const uint32_t grp = b < 2 ? group_of(cfg, i) : 0u;
                    GEN_LOG("gtx tgtpwridx:%d , GlutPwrMapGrpNum:%d ", i, grp);
                    if (grp == 0) {
                        GEN_LOG("gtx Invalid TPC_GLUT_PWR_MAP_GRP Id ! from Band:%d Chain:%d tgtpwridx:%d", b, c, i);
                        continue;
                    }
                    const uint32_t s = grp == 1 ? 0u : cfg.IdxGainEndGrp[grp - 2];
                    const uint32_t end = cfg.IdxGainEndGrp[grp - 1];
                    const uint32_t e = E[grp - 1] < end ? E[grp - 1] : end;
                    GEN_LOG("gtx startPwrIdxGrp:%d , endPwrIdxGrp:%d modifiedTarget:%d", s, e, T);
                    E[grp - 1] = tpcCal_pickGlutEntries(in, b, ch, c, grp, i, T, s, e);
                    GEN_LOG("endPwrIdxGrp:%d", E[grp - 1]);
                }
                gain_offsets(g.pp[b][ch].chain[c], k);
            }
        }
    }
}

void tpcCal_ppClpc(tpc_gen_input *in)
{
    GEN_LOG("tpccal::Post processing CLPC Caldata");
    each_chain(in, [in](uint32_t b, uint32_t ch, uint32_t c) {
        const tpc_gen_band_cfg &cfg = in->cfg[b];
        const tpc_gen_chan_result &r = in->result[b][ch];
        tpc_gen_pp_chain &pc = g.pp[b][ch].chain[c];
        const int32_t s = r.stPwrIdx[c];
        int32_t m = (int32_t)r.numValidMeas[c] - 1;
        const uint32_t sw = r.switchPwrIdx[c];
        for (uint32_t k = 0; k < TPC_GEN_PLUT && cfg.plutPdadcTgt[k] != 0; k++) {
            const uint8_t tgt = cfg.plutPdadcTgt[k];
            if (cfg.pwrSaveMode == 0)
                while (m > 0 && r.pdadc[c][m - 1] > r.pdadc[c][m])
                    m--;
            if (m < s)
                continue;
            for (int32_t q = m; q >= s; q--) {
                if (power_save(cfg) && cfg.gainIdx[q] >= (uint8_t)cfg.gainIdxSwitch && sw > 0 &&
                    r.pdadc[c][q] <= r.pdadc[c][sw - 1]) {
                    GEN_LOG("tpccal:: PowerSave:: skip gainIdx %d Previous PDADC %d meas PDADC %d ",
                            cfg.gainIdx[q],
                            r.pdadc[c][sw - 1],
                            r.pdadc[c][q]);
                    continue;
                }
                if (r.pdadc[c][q] <= tgt && r.measPwr[c][q] >= 0) {
                    pc.plut[k] = {(int16_t)(r.measPwr[c][q] + in->bandPwrOffset[b]), r.pdadc[c][q]};
                    m = q - 1;
                    break;
                }
            }
        }
    });
}

void tpcCal_ppClpcGtx(tpc_gen_input *in)
{
    GEN_LOG("tpccal::Post processing CLPC Caldata GTX");
    each_chain(in, [in](uint32_t b, uint32_t ch, uint32_t c) {
        const tpc_gen_band_cfg &cfg = in->cfg[b];
        const tpc_gen_chan_result &r = in->result[b][ch];
        tpc_gen_pp_chain &pc = g.pp[b][ch].chain[c];
        const int32_t v = r.numValidMeas[c];
        /* The walk stays below the first group's end on a band with its
         * own green-TX groups, below the valid points otherwise. */
        const bool own = (b == k_2g && in->greenTx2G != 0) || (b == k_5g && in->greenTx5G != 0);
        int32_t L = own ? cfg.IdxGainEndGrp[0] : v;
        if (L > v)
            L = v;
        const int32_t s = r.stPwrIdx[c];
        int32_t t0 = 0;
        while (t0 < v && r.measPwr[c][t0] < 0)
            t0++;
        int32_t m = L - 1;
        for (int32_t j = t0 + 1; j < L; j++)
            if (r.pdadc[c][j] >= cfg.plutPdadcTgt[0]) {
                m = j - 1;
                break;
            }
        for (uint32_t k = 0; k < TPC_GEN_PLUT && cfg.plutPdadcTgt[k] != 0; k++) {
            if (m < s)
                continue;
            for (int32_t q = m; q >= s; q--)
                if (q < L && r.pdadc[c][q] <= cfg.plutPdadcTgt[k] && r.measPwr[c][q] >= 0) {
                    pc.plut[k] = {(int16_t)(r.measPwr[c][q] + in->bandPwrOffset[b]), r.pdadc[c][q]};
                    m = q - 1;
                    break;
                }
        }
    });
}

void tpcCal_chanRecord(const tpc_gen_input *in, uint32_t band, uint32_t chan, phyrf_chan_cal *rec)
{
    *rec = {};
    if (band >= TPC_GEN_BANDS || chan >= TPC_GEN_CHANS)
        return;
    const tpc_gen_band_cfg &cfg = in->cfg[band];
    rec->freq = cfg.chanFreq[chan];
    rec->nChains = (uint8_t)num_chains(cfg);
    for (uint32_t c = 0; c < TPC_GEN_CHAINS; c++) {
        const tpc_gen_pp_chain &pc = g.pp[band][chan].chain[c];
        memcpy(rec->chain[c].glut, pc.glut, sizeof pc.glut);
        memcpy(rec->chain[c].ext, pc.measPwrExt, sizeof pc.measPwrExt);
        for (uint32_t k = 0; k < TPC_GEN_PLUT; k++)
            rec->chain[c].plut[k] = pc.plut[k];
    }
}

namespace {

/* A PLUT position after the first whose PDADC rises over the previous
 * one's marks the tables non-linear. */
bool plut_rises(const phyrf_chan_cal &rec)
{
    for (uint32_t c = 0; c < rec.nChains && c < PHYRF_CHAN_CAL_CHAINS; c++)
        for (uint32_t k = 1; k < PHYRF_CHAN_CAL_PLUT; k++) {
            const uint8_t cur = rec.chain[c].plut[k].pdadc, prev = rec.chain[c].plut[k - 1].pdadc;
            if (cur != 0 && cur > prev) {
                GEN_LOG("tpcCal:: PLUT non-linearity - iGainidx %d current pdadc %d, previous pdadc %d", k, cur, prev);
                return true;
            }
        }
    return false;
}

void log_record(uint32_t band, const phyrf_chan_cal &rec, const tpc_gen_band_cfg &cfg)
{
    GEN_LOG("tpcCal::Generating Caldata for Channel %d dacGainforCal %d", rec.freq, cfg.dacGain[0]);
    for (uint32_t c = 0; c < rec.nChains && c < PHYRF_CHAN_CAL_CHAINS; c++) {
        GEN_LOG("tpcCal::Generating Caldata for Chain %d", c);
        if (band == k_5g)
            GEN_LOG("tpcCal::Generating Caldata for Chain %d sbsOffset %d NUM_CAL_GAINS_SELECTED_4_GLUT:%d ",
                    c,
                    0,
                    TPC_GEN_GLUT);
        for (uint32_t i = 0; i < PHYRF_CHAN_CAL_GLUT; i++)
            GEN_LOG("tpcCal::Generating Caldata for GLUT Gain Idx %d txgainIdx %d meas_pwr %d",
                    i,
                    rec.chain[c].glut[i].gainIdx,
                    rec.chain[c].glut[i].pwr);
        for (uint32_t i = 0; i < PHYRF_CHAN_CAL_PLUT; i++)
            GEN_LOG("tpcCal::Generating Caldata for PLUT Gain Idx %d pdadc_read %d meas_pwr %d",
                    i,
                    rec.chain[c].plut[i].pdadc,
                    rec.chain[c].plut[i].pwr);
    }
}

}  // namespace

uint32_t tpcCal_genCalData(phyrf_phy_ctx *phy, tpc_gen_input *in)
{
    GEN_LOG("tpccal::Completed");
    g.phy = phy;
    const uint8_t mode = phyrf_bdf_GetTrxByte4(phy);
    clear_pp();
    g.nonLinear = false;
    tpcCal_countValid(in);
    const bool gtx = in->greenTx2G != 0 || in->greenTx5G != 0;
    if (gtx)
        postProcessingOLPCCALData_gtx(in);
    else
        tpcCal_ppOlpc(in);
    if (!g.nonLinear && mode != PHYRF_PDADC_MODE_NONE) {
        if (gtx)
            tpcCal_ppClpcGtx(in);
        else
            tpcCal_ppClpc(in);
    }
    /* Every channel's record is checked before any is written, so tables
     * found non-linear leave the board data as it was. */
    if (!g.nonLinear)
        for (uint32_t b = 0; b < TPC_GEN_BANDS && !g.nonLinear; b++)
            for (uint32_t ch = 0; ch < num_chans(in->cfg[b]) && !g.nonLinear; ch++) {
                phyrf_chan_cal rec;
                tpcCal_chanRecord(in, b, ch, &rec);
                g.nonLinear = plut_rises(rec);
            }
    if (g.nonLinear) {
        GEN_LOG("tpccal::CalFail: GLUT/PLUT non -Linear");
        return TPC_GEN_RESULT_NONLINEAR;
    }
    GEN_LOG("tpccal::Generating Caldata");
    for (uint32_t b = 0; b < TPC_GEN_BANDS; b++)
        for (uint32_t ch = 0; ch < num_chans(in->cfg[b]); ch++) {
            phyrf_chan_cal rec;
            tpcCal_chanRecord(in, b, ch, &rec);
            log_record(b, rec, in->cfg[b]);
            uint8_t bytes[PHYRF_CHAN_CAL_BYTES];
            phyrf_chan_cal_pack(rec, bytes);
            (void)phyrf_bdf_WriteChanCal(phy, b, ch, bytes);
        }
    phyrf_bdf_TrxCmd116xx_k21(phy);
    for (uint32_t k = 0; k < num_chains(in->cfg[k_5g]); k++) {
        uint32_t c = 0;
        if (!chain_of(in->cfg[k_5g].chainMask[k], &c))
            continue;
        GEN_LOG("phyId:%d cmask:%d pwrAtPdadc:%d", in->phyId, in->cfg[k_5g].chainMask[k], phyrf_bdf_PwrAtPdadc(phy, c));
    }
    phyrf_bdf_SetBoardCalVersion(phy);
    (void)hcaTrxCmdSel_Multi(k_multi_end);
    phyrf_bdf_SetCalDone(phy, PHYRF_CAL_TPC_FULL);
    if (phyrf_caldb_RegenWanted(phy) != 0) {
        GEN_LOG("FTM_REGEN_CALDB: Initiating cold boot calibration in FTM...\n");
        if (phyrf_bdf_SkipCalDb(phy) != 0) {
            phyrf_caldb_Clear(phy);
            GEN_LOG("FTM_REGEN_CALDB: CalDb Cleared due to SkipCalDb...\n");
        } else {
            /* The block keeps the signed DAC gain in 16 bits. */
            const TCMD_CONT_TX &tx = tcmdContTx[0];
            (void)hcaTrxCmd_10802(hcaPtrWord(phy),
                                  tx.freq < k_5g_low_mhz ? 1u : 0u,
                                  tx.chainMask,
                                  tx.gainIdx,
                                  (uint32_t)(int32_t)(int16_t)tx.dacGain,
                                  tx.paCfg,
                                  0);
            phyrf_caldb_RegenCalDb(in->phyId, tcmdCtx.phys[0].pdev);
        }
    }
    return TPC_GEN_RESULT_OK;
}

tpcCalPostProcResult *tpcCal_ppResult(uint32_t band, uint32_t chan)
{
    return band < TPC_GEN_BANDS && chan < TPC_GEN_CHANS ? &g.pp[band][chan] : nullptr;
}

bool tpcCal_nonLinear(void) { return g.nonLinear; }

void tpcCal_genReset(void)
{
    clear_pp();
    memset(g.glutsfilled, 0, sizeof g.glutsfilled);
    g.nonLinear = false;
    g.phy = nullptr;
}
