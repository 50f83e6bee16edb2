/*
 * The board's receive gain, noise-floor and crystal calibration data
 * (see phyrf_bdf_rxnf.h).
 */
#include "phy/phyrf_bdf_rxnf.h"

#include <cstring>

#include "phy/hca_HwComponent_api.h"
#include "phy/hca_MemUtils.h"
#include "phy/phyrf_ani.h"
#include "phy/phyrf_bdf_tpc.h"
#include "phy/phyrf_bdf_view.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"
#include "phy/phyrf_rxcal.h"
#include "phy/phyrf_stats.h"
#include "platform/log/wlan_log.h"
#include "types/wal_channel.h"

#define RXNF_LOG_MODULE 3u
#define RXNF_LOG_LEVEL 3u

namespace {

/* The receive gain-calibration record of each band (5, 2.4, 6 GHz). */
constexpr uint32_t k_rxgain_nfreq_at = 4, k_rxgain_freq_at = 8, k_rxgain_data_at = 20;
constexpr uint32_t k_rxgain_cfg_bytes = 20, k_rxgain_table_bytes = 48;
/* Chain masks above this one use the record's upper half on PHY 0. */
constexpr uint32_t k_lower_chains_mask = 15;

/* The forced noise-floor record of each band, its second set and the
 * set's selector and mode bytes. */
constexpr uint32_t k_fnf_at[PHYRF_BDF_BANDS] = {23014, 8228, 29986};
constexpr uint32_t k_fnf_second_at[PHYRF_BDF_BANDS] = {23164, 8228, 30136};
constexpr uint32_t k_fnf_sel_at[PHYRF_BDF_BANDS] = {23162, 0, 30134};
constexpr uint32_t k_fnf_bytes_5g = 148, k_fnf_bytes_2g = 26;
constexpr uint32_t k_fnf_offset_at = 4;
constexpr uint32_t k_fnf_freq_at_2g = 20, k_fnf_freq_at_5g = 112;
constexpr uint32_t k_fnf_chains = 2;
/* Per bandwidth kind 1-4 (40, 80, 160, 320 MHz): the adjustment's byte,
 * the first roll-off's byte and the roll-off stride between chains. */
struct fnf_wide {
    uint32_t adj, roll, stride;
};
constexpr fnf_wide k_fnf_wide_5g[4] = {{40, 43, 4}, {50, 53, 4}, {60, 63, 8}, {78, 81, 16}};
constexpr fnf_wide k_fnf_wide_2g = {10, 13, 4};
/* The band boundary of the 5/6 GHz record choice (MHz). */
constexpr uint32_t k_6g_above_mhz = 5920;

/* The crystal look-up table: entries of {A, B, temperature, reserved}. */
constexpr uint32_t k_xtal_lut_at = 26312, k_xtal_entry_bytes = 8;
/* The trims (capIn, capOut) and the value of a trim never written. */
constexpr uint32_t k_xtal_in_at = 26308, k_xtal_out_at = 26310, k_xtal_unset = 0xFFFF;
constexpr int32_t k_xtal_min_change = 6;

/* The RSSI temperature piers (i8, 127 ends) and their offsets. */
constexpr uint32_t k_rssi_pier_at[PHYRF_BDF_BANDS] = {1371, 534, 1295};
constexpr uint32_t k_rssi_offset_at[PHYRF_BDF_BANDS] = {1376, 539, 1300};
constexpr uint32_t k_rssi_piers = 5;
constexpr int32_t k_rssi_pier_end = 127;

/* The RF settings record of each PHY and its sensitivity bytes. */
constexpr uint32_t k_rf_set_at = 26540, k_rf_set_bytes = 80;
constexpr uint32_t k_sens_at = 7, k_sens_lo_at = 8, k_sens_hi_at = 9;
constexpr int32_t k_sop_margin = 5;

int16_t g_xtal_prev_temp;
phyrf_bdf_rxsop_state g_rxsop;

uint32_t rd16(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
void wr16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

uint32_t phy_rx_mask(phyrf_phy_ctx *phy)
{
    uint16_t tx = 0, rx = 0;
    if (phy != nullptr)
        phyrf_reset_GetCurChanParams(phy, &tx, &rx);
    return rx;
}

bool upper_half(phyrf_phy_ctx *phy)
{
    return phy != nullptr && phy->phy_id == 0 && phy_rx_mask(phy) > k_lower_chains_mask;
}

uint8_t *rxgain_record(uint32_t band) { return HcaHwComponentRf_bdf_v2::GetRxGainCalRecord(band); }

uint32_t rxgain_count(const uint8_t *r)
{
    return r[k_rxgain_nfreq_at] < PHYRF_BDF_RXGAIN_FREQS ? r[k_rxgain_nfreq_at] : PHYRF_BDF_RXGAIN_FREQS;
}

uint32_t cur_band(void) { return phyrf_bdf_BandOfFreq(phyrf_cs_state_get()->cur_chan.mhz); }

bool band_2g(uint32_t band) { return band == PHYRF_BDF_BAND_2G; }

uint32_t fnf_freqs(uint32_t band) { return band_2g(band) ? PHYRF_BDF_FNF_FREQS_2G : PHYRF_BDF_FNF_FREQS_5G; }
uint32_t fnf_freq_at(uint32_t band) { return band_2g(band) ? k_fnf_freq_at_2g : k_fnf_freq_at_5g; }

/* The segments of bandwidth kind k (1, 2, 4, 8, 16). */
uint32_t kind_segments(uint32_t k) { return 1u << k; }

}  // namespace

uint8_t *phyrf_bdf_ForcedNfRecord(uint32_t band)
{
    if (band >= PHYRF_BDF_BANDS)
        return nullptr;
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    uint32_t at = k_fnf_at[band];
    if (!band_2g(band) && phyrf_bdf_rd8(v, band, k_fnf_sel_at[band]) != 0) {
        const uint32_t mode = phyrf_bdf_rd8(v, band, k_fnf_sel_at[band] + 1);
        if (mode == 1 || mode == 3)
            at = k_fnf_second_at[band];
    }
    return phyrf_bdf_at(v, band, at, band_2g(band) ? k_fnf_bytes_2g : k_fnf_bytes_5g);
}

uint32_t phyrf_bdf_ClosestFreqIndex(const uint8_t *list, uint32_t n, uint32_t f)
{
    if (list == nullptr || n == 0 || f <= rd16(list))
        return 0;
    uint32_t i = 0;
    while (i + 1 < n) {
        const uint32_t lo = rd16(list + 2 * i), hi = rd16(list + 2 * (i + 1));
        if (hi == 0)
            break;
        if (f <= hi)
            return f - lo < hi - f ? i : i + 1;
        i++;
    }
    return i;
}

void phyrf_bdf_GetRxGainCalData4Chan(uint32_t f, uint8_t out[PHYRF_BDF_RXGAIN_DATA_BYTES])
{
    if (out == nullptr)
        return;
    memset(out, 0, PHYRF_BDF_RXGAIN_DATA_BYTES);
    const uint8_t *r = rxgain_record(phyrf_bdf_BandOfFreq(f));
    if (r == nullptr)
        return;
    const uint32_t i = phyrf_bdf_ClosestFreqIndex(r + k_rxgain_freq_at, rxgain_count(r), f);
    WLAN_LOG(RXNF_LOG_MODULE,
             RXNF_LOG_LEVEL,
             "GetRxGainCalData4Chan curFreq %u, closestFreqInBdf[%u] %u",
             f,
             i,
             rd16(r + k_rxgain_freq_at + 2 * i));
    memcpy(out, r + k_rxgain_data_at + PHYRF_BDF_RXGAIN_DATA_BYTES * i, PHYRF_BDF_RXGAIN_DATA_BYTES);
}

uint32_t phyrf_bdf_GetRxCALChanIndex(uint32_t f)
{
    const uint8_t *r = rxgain_record(phyrf_bdf_BandOfFreq(f));
    if (r == nullptr)
        return PHYRF_BDF_RXCAL_NO_INDEX;
    const uint32_t n = rxgain_count(r);
    if (n == 0 || f <= rd16(r + k_rxgain_freq_at))
        return 0;
    uint32_t i = n - 1;
    for (uint32_t k = 0; k + 1 < n; k++)
        if (rd16(r + k_rxgain_freq_at + 2 * k) <= f && rd16(r + k_rxgain_freq_at + 2 * (k + 1)) > f) {
            i = k;
            break;
        }
    return i > 2 ? PHYRF_BDF_RXCAL_NO_INDEX : i;
}

uint32_t phyrf_bdf_GetNFInDBrInDbm(phyrf_phy_ctx *phy, int8_t *dbr, int8_t *dbm, uint32_t cap)
{
    if (dbr == nullptr || dbm == nullptr)
        return 0;
    const uint32_t mask = phy_rx_mask(phy);
    uint8_t d[PHYRF_BDF_RXGAIN_DATA_BYTES];
    phyrf_bdf_GetRxGainCalData4Chan(phyrf_cs_state_get()->cur_chan.mhz, d);
    uint32_t n = 0;
    for (uint32_t c = 0; c < 2 && n < cap; c++)
        if (mask & (1u << c)) {
            dbr[n] = (int8_t)d[2 + c];
            dbm[n] = (int8_t)d[c];
            n++;
        }
    if (upper_half(phy)) {
        const uint8_t *r = rxgain_record(cur_band());
        if (r != nullptr) {
            const uint8_t *u = r + PHYRF_BDF_RXGAIN_UPPER_AT;
            const uint32_t i =
                phyrf_bdf_ClosestFreqIndex(u + k_rxgain_freq_at, rxgain_count(u), phyrf_cs_state_get()->cur_chan.mhz);
            const uint8_t *ud = u + k_rxgain_data_at + PHYRF_BDF_RXGAIN_DATA_BYTES * i;
            for (uint32_t c = 4; c < 6 && n < cap; c++)
                if (mask & (1u << c)) {
                    dbr[n] = (int8_t)ud[2 + (c - 4)];
                    dbm[n] = (int8_t)ud[c - 4];
                    n++;
                }
        }
    }
    return n;
}

uint32_t phyrf_bdf_GetNFInDBrInDbmAllChannels(phyrf_phy_ctx *phy, int8_t first[8], int8_t second[8],
                                              uint32_t freqs[PHYRF_BDF_RXGAIN_FREQS])
{
    (void)phy;
    if (first == nullptr || second == nullptr || freqs == nullptr)
        return 0;
    memset(first, 0, 8);
    memset(second, 0, 8);
    memset(freqs, 0, sizeof(uint32_t) * PHYRF_BDF_RXGAIN_FREQS);
    const uint8_t *r = rxgain_record(cur_band());
    if (r == nullptr)
        return 0;
    for (uint32_t i = 0; i < rxgain_count(r); i++) {
        freqs[i] = rd16(r + k_rxgain_freq_at + 2 * i);
        const uint8_t *d = r + k_rxgain_data_at + PHYRF_BDF_RXGAIN_DATA_BYTES * i;
        for (uint32_t c = 0; c < 2; c++) {
            first[2 * i + c] = (int8_t)d[c];
            second[2 * i + c] = (int8_t)d[2 + c];
        }
    }
    return hcaPtrWord(r);
}

void phyrf_bdf_GetRxGainCalCfgByBand(phyrf_phy_ctx *phy, uint8_t *rec20, uint8_t *data48, uint32_t band)
{
    uint8_t *r = rxgain_record(band);
    if (r == nullptr)
        return;
    const uint8_t *base = upper_half(phy) ? r + PHYRF_BDF_RXGAIN_UPPER_AT : r;
    if (rec20 != nullptr)
        memcpy(rec20, base, k_rxgain_cfg_bytes);
    if (data48 != nullptr)
        memcpy(data48, base + k_rxgain_data_at, k_rxgain_table_bytes);
}

void phyrf_bdf_GenRxGainCalData4BrdDataByBand(phyrf_phy_ctx *phy, const uint8_t *data48, uint32_t band)
{
    uint8_t *r = rxgain_record(band);
    if (r == nullptr || data48 == nullptr)
        return;
    uint8_t *base = upper_half(phy) ? r + PHYRF_BDF_RXGAIN_UPPER_AT : r;
    memcpy(base + k_rxgain_data_at, data48, k_rxgain_table_bytes);
    (void)phyrf_bdf_UpdateImageChecksum(phyrf_bdf_view_current());
}

/* ---- the forced noise-floor calibration ------------------------------------------------- */

void phyrf_bdf_NfCalFtm(const phyrf_bdf_nfcal_req &q)
{
    if (q.freqs == nullptr || q.kinds == nullptr || q.values == nullptr)
        return;
    const uint32_t band = q.band_2g == 1                             ? PHYRF_BDF_BAND_2G
                          : q.cap > 0 && q.freqs[0] > k_6g_above_mhz ? PHYRF_BDF_BAND_6G
                                                                     : PHYRF_BDF_BAND_5G;
    uint8_t *rec = phyrf_bdf_ForcedNfRecord(band);
    if (rec == nullptr)
        return;
    const bool g2 = band_2g(band);
    const uint32_t nfreq = fnf_freqs(band);
    uint8_t *list = rec + fnf_freq_at(band);
    memset(list, 0, 2 * nfreq);
    for (uint32_t c = 0; c < k_fnf_chains; c++)
        if (q.chain_mask & (1u << c))
            wr16(rec + 2 * c, PHYRF_BDF_FNF_REF);
    const uint32_t count = q.count < q.cap ? q.count : q.cap;
    uint32_t base = 0;
    for (uint32_t k = 0; k < count; k++) {
        const uint32_t kind = q.kinds[k];
        if (kind > PHYRF_BDF_NF_BW320)
            break;
        const uint32_t n = kind_segments(kind);
        /* The entry's values must all lie within the host's array. */
        if (base + 2 * n > q.nvalues)
            break;
        const uint32_t f = q.freqs[k];
        if (kind == PHYRF_BDF_NF_BW20) {
            if (k < nfreq) {
                wr16(list + 2 * k, f);
                for (uint32_t c = 0; c < k_fnf_chains; c++) {
                    if (!(q.chain_mask & (1u << c)))
                        continue;
                    const int32_t ref = (int16_t)rd16(rec + 2 * c), m = (int32_t)q.values[base + c];
                    const int32_t off = m - ref;
                    rec[k_fnf_offset_at + 2 * k + c] = (uint8_t)off;
                    if (g2)
                        WLAN_LOG(RXNF_LOG_MODULE,
                                 RXNF_LOG_LEVEL,
                                 "NF_CAL FTM: Chain=%d firstChain=%d iNFCalVal=%d iRate=%d NF=%d",
                                 c,
                                 c,
                                 m,
                                 kind,
                                 off);
                    else
                        WLAN_LOG(RXNF_LOG_MODULE,
                                 RXNF_LOG_LEVEL,
                                 "NF_CAL FTM: Chain=%d firstChain=%d iNFCalVal=%d iRate=%d nfBw20OffsetDB2=%d",
                                 c,
                                 c,
                                 m,
                                 kind,
                                 off);
                }
            }
        } else if (!g2 || kind == 1) {
            const fnf_wide &w = g2 ? k_fnf_wide_2g : k_fnf_wide_5g[kind - 1];
            const uint32_t idx = phyrf_bdf_ClosestFreqIndex(list, nfreq, f + 10 - 10 * n);
            WLAN_LOG(RXNF_LOG_MODULE,
                     RXNF_LOG_LEVEL,
                     "NF_CAL FTM: ZEVID_FREQ=%d BDFfreq_index=%d num20MhzSegment=%d",
                     f,
                     idx,
                     n);
            for (uint32_t c = 0; c < k_fnf_chains; c++) {
                if (!(q.chain_mask & (1u << c)))
                    continue;
                const int32_t ref = (int16_t)rd16(rec + 2 * c);
                const int32_t m0 = (int32_t)q.values[base + c];
                const int32_t adj = m0 - (ref + (int8_t)rec[k_fnf_offset_at + 2 * idx + c]);
                rec[w.adj + c] = (uint8_t)adj;
                WLAN_LOG(RXNF_LOG_MODULE,
                         RXNF_LOG_LEVEL,
                         "NF_CAL FTM: Chain=%d firstChain=%d iNFCalVal=%d iRate=%d bw%uAdjDB2=%d",
                         c,
                         c,
                         m0,
                         kind,
                         20u * n,
                         adj);
                for (uint32_t j = 1; j < n; j++) {
                    const int32_t roll = (int32_t)q.values[base + c + 2 * j] - m0;
                    rec[w.roll + w.stride * c + (j - 1)] = (uint8_t)roll;
                    WLAN_LOG(RXNF_LOG_MODULE,
                             RXNF_LOG_LEVEL,
                             "NF_CAL FTM: ZEVID FREQ=%d BDFfreq_index=%d nfCalPerChain->bwSubband%d=%d",
                             f,
                             idx,
                             j,
                             roll);
                }
            }
        }
        base += 2 * n;
    }
    (void)phyrf_bdf_UpdateImageChecksum(phyrf_bdf_view_current());
}

/* ---- receive start-of-packet sensitivity ------------------------------------------------- */

void phyrf_bdf_SetSensitivityLevel(phyrf_phy_ctx *phy, int32_t level)
{
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    const uint32_t pi = phy != nullptr ? phy->phy_id : 0u;
    uint8_t *rs = phyrf_bdf_at(v, PHYRF_BDF_COMMON, k_rf_set_at + k_rf_set_bytes * pi, k_rf_set_bytes);
    if (rs == nullptr)
        return;
    if (level != 0) {
        rs[k_sens_at] = (uint8_t)level;
        (void)phyrf_bdf_UpdateImageChecksum(v);
    }
    const int32_t s = (int8_t)rs[k_sens_at], lo = (int8_t)rs[k_sens_lo_at], hi = (int8_t)rs[k_sens_hi_at];
    if (lo < s && s < hi) {
        g_rxsop.limitActive = 1;
        if (phyrf_ani_enabled(phy) == 0) {
            WLAN_LOG(RXNF_LOG_MODULE, RXNF_LOG_LEVEL, "RxSOP Caling EnableAni() func");
            phyrf_ani_Enable(phy, 1);
            g_rxsop.aniEnabledHere = 1;
        }
        const int32_t nf = phyrf_reset_GetHwNf(phy, 1);
        const int32_t delta = nf < s ? s - nf : 0;
        WLAN_LOG(RXNF_LOG_MODULE,
                 RXNF_LOG_LEVEL,
                 "RxSOP - nfHwInDbm : %d, sensLevel : %d, deltaFromNoisefloor : %d",
                 nf,
                 s,
                 delta);
        const uint32_t mode = phyrf_cs_state_get()->cur_chan.phy_mode;
        const int32_t bw = phyrf_bdf_ModeIn(PHYRF_BDF_MC_320, mode)   ? 12
                           : phyrf_bdf_ModeIn(PHYRF_BDF_MC_160, mode) ? 9
                           : phyrf_bdf_ModeIn(PHYRF_BDF_MC_80, mode)  ? 6
                                                                      : 3;
        const int32_t ani = delta - bw - k_sop_margin;
        WLAN_LOG(
            RXNF_LOG_MODULE, RXNF_LOG_LEVEL, "RxSOP - ANI Min Level from bdf : %d, ANI Level : %d", -k_sop_margin, ani);
        g_rxsop.aniLevel = ani;
        phyrf_ani_SetStaticLevel(phy, (uint32_t)ani);
    } else {
        g_rxsop.limitActive = 0;
        if (g_rxsop.aniEnabledHere != 0) {
            phyrf_ani_Enable(phy, 0);
            g_rxsop.aniEnabledHere = 0;
        }
        g_rxsop.aniLevel = PHYRF_ANI_LEVEL_NORMAL;
        phyrf_ani_SetStaticLevel(phy, PHYRF_ANI_LEVEL_NORMAL);
    }
}

phyrf_bdf_rxsop_state phyrf_bdf_rxsop_get(void) { return g_rxsop; }

/* ---- the crystal's temperature table ----------------------------------------------------- */

uint32_t phyrf_bdf_GetTargetXtalCalDeltaFromLUT(int32_t t, uint16_t *a, uint16_t *b, uint32_t entries)
{
    const uint8_t *lut = phyrf_bdf_at(phyrf_bdf_view_current(), PHYRF_BDF_COMMON, k_xtal_lut_at, k_xtal_entry_bytes);
    /* Only the entries that lie in the common section. */
    while (entries > 0 &&
           phyrf_bdf_at(phyrf_bdf_view_current(), PHYRF_BDF_COMMON, k_xtal_lut_at, k_xtal_entry_bytes * entries) ==
               nullptr)
        entries--;
    const int32_t prev = g_xtal_prev_temp;
    const int32_t diff = t > prev ? t - prev : prev - t;
    WLAN_LOG(
        RXNF_LOG_MODULE,
        RXNF_LOG_LEVEL,
        "xtal GetTargetXtalCalDeltaFromLUT xtalTemp:%d pre_xtalTemp:%d absTempDiff:%d ptr:%d maxXtalTempCompNum:%d",
        t,
        prev,
        diff,
        hcaPtrWord(lut),
        entries);
    if (lut == nullptr || entries == 0 || diff <= k_xtal_min_change || a == nullptr || b == nullptr) {
        WLAN_LOG(RXNF_LOG_MODULE, RXNF_LOG_LEVEL, "xtal GetTargetXtalCalDeltaFromLUT returning FALSE before iterating");
        return 0;
    }
    auto temp = [&](uint32_t i) { return (int32_t)(int16_t)rd16(lut + k_xtal_entry_bytes * i + 4); };
    auto va = [&](uint32_t i) { return (uint16_t)rd16(lut + k_xtal_entry_bytes * i); };
    auto vb = [&](uint32_t i) { return (uint16_t)rd16(lut + k_xtal_entry_bytes * i + 2); };
    const bool down = prev > t;
    bool found = false;
    if (t < temp(0)) {
        *a = *b = 0;
        found = true;
    } else if (t >= temp(entries - 1)) {
        *a = va(entries - 1);
        *b = vb(entries - 1);
        found = true;
    } else {
        for (uint32_t s = 0; s + 1 < entries && !found; s++) {
            const uint32_t i = down ? entries - 2 - s : s;
            if (temp(i) <= t && t < temp(i + 1)) {
                const int32_t dl = t - temp(i), dh = temp(i + 1) - t;
                /* Walking down a tie goes to the upper entry, walking up
                 * to the lower one. */
                const uint32_t near = dl < dh ? i : dh < dl ? i + 1 : down ? i + 1 : i;
                *a = va(i);
                *b = vb(near);
                found = true;
            }
        }
    }
    if (!found) {
        WLAN_LOG(RXNF_LOG_MODULE, RXNF_LOG_LEVEL, "GetTargetXtalCalDeltaFromLUT returning FALSE after iterating");
        return 0;
    }
    g_xtal_prev_temp = (int16_t)t;
    return 1;
}

int16_t phyrf_bdf_xtal_prev_temp(void) { return g_xtal_prev_temp; }

/* ---- the crystal trims ------------------------------------------------------------------- */

uint32_t phyrf_bdf_ProgramXtalCap(phyrf_phy_ctx *phy, const wal_channel *chan)
{
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    const uint32_t in = phyrf_bdf_rd16(v, PHYRF_BDF_COMMON, k_xtal_in_at),
                   out = phyrf_bdf_rd16(v, PHYRF_BDF_COMMON, k_xtal_out_at);
    if (phy == nullptr || phy->phy_id >= PHYRF_MAX_PHYS || (in == 0 && out == 0) ||
        (in == k_xtal_unset && out == k_xtal_unset)) {
        WLAN_LOG(RXNF_LOG_MODULE, RXNF_LOG_LEVEL, "xTal : Skipped programming CapIn and capOut values");
        return 0;
    }
    /* The crystal command reads the trims of every PHY it knows. */
    uint16_t cap_in[PHYRF_XTAL_PHYS] = {}, cap_out[PHYRF_XTAL_PHYS] = {};
    cap_in[phy->phy_id] = (uint16_t)in;
    cap_out[phy->phy_id] = (uint16_t)out;
    const uint32_t band = chan != nullptr ? phyrf_bdf_BandOfFreq(chan->mhz) : cur_band();
    (void)hcaTrxCmd_10A00(hcaPtrWord(phy), band, hcaPtrWord(cap_in), hcaPtrWord(cap_out));
    return 1;
}

/* ---- RSSI temperature offset -------------------------------------------------------------- */

int8_t phyrf_bdf_GetRssiTempOffset(phyrf_phy_ctx *phy, uint32_t rate_flags)
{
    if (rate_flags == 0 || (rate_flags & PHYRF_BDF_RSSI_TEMP_FLAG) == 0 || phy == nullptr)
        return 0;
    const int32_t t = (int8_t)(phyrf_therm_latest(phy) & 0xFFu);
    const uint32_t band = cur_band();
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    const uint8_t *piers = phyrf_bdf_at(v, band, k_rssi_pier_at[band], k_rssi_piers);
    const uint8_t *offs = phyrf_bdf_at(v, band, k_rssi_offset_at[band], k_rssi_piers);
    if (piers == nullptr || offs == nullptr || (int8_t)piers[0] == k_rssi_pier_end)
        return 0;
    uint32_t i = 0;
    while (i + 1 < k_rssi_piers && (int8_t)piers[i + 1] != k_rssi_pier_end && (int8_t)piers[i] < t)
        i++;
    const int8_t off = (int8_t)offs[i];
    if (band == PHYRF_BDF_BAND_2G)
        WLAN_LOG(RXNF_LOG_MODULE,
                 RXNF_LOG_LEVEL,
                 "GetRssiTempOffset 2G: phyId %u, band %u, latestThermValue %d, rssiTempPierIdx %u, rssiTempPier %d, "
                 "rssiTempOffset %d",
                 phy->phy_id,
                 band,
                 t,
                 i,
                 (int8_t)piers[i],
                 off);
    else if (band == PHYRF_BDF_BAND_5G)
        WLAN_LOG(RXNF_LOG_MODULE,
                 RXNF_LOG_LEVEL,
                 "GetRssiTempOffset 5G: phyId %u, band %u, latestThermValue %d, rssiTempPierIdx %u, rssiTempPier %d, "
                 "rssiTempOffset %d",
                 phy->phy_id,
                 band,
                 t,
                 i,
                 (int8_t)piers[i],
                 off);
    else
        WLAN_LOG(RXNF_LOG_MODULE,
                 RXNF_LOG_LEVEL,
                 "GetRssiTempOffset 6G: phyId %u, band %u, latestThermValue %d, rssiTempPierIdx %u, rssiTempPier %d, "
                 "rssiTempOffset %d",
                 phy->phy_id,
                 band,
                 t,
                 i,
                 (int8_t)piers[i],
                 off);
    return off;
}

/* ---- noise-floor segments of a channel ------------------------------------------------------ */

namespace {

/* The noise-floor segment table of the common section. */
constexpr uint32_t k_nfseg_at = 27992, k_nfseg_entries = 80, k_nfseg_bytes = 10, k_nfseg_code_at = 4;
/* The bias of a 16-bit noise-floor value and of the caller's words. */
constexpr int32_t k_nf_bias = 0x400;

}  // namespace

void phyrf_bdf_GetCca2FreqOrderMap(uint32_t pri, uint32_t n, uint8_t order[PHYRF_BDF_NF_SEGMENTS])
{
    memset(order, 0, PHYRF_BDF_NF_SEGMENTS);
    if (n == 0 || n > PHYRF_BDF_NF_SEGMENTS)
        return;
    pri &= n - 1;
    order[0] = (uint8_t)pri;
    /* Each step adds the other half of the next larger group: the pair
     * partner, the other pair of the 4, the other 4 of the 8, the other
     * 8 of the 16. */
    for (uint32_t half = 1; half < n; half <<= 1) {
        const uint32_t other = (pri & ~(2 * half - 1)) + ((pri & half) ? 0u : half);
        for (uint32_t i = 0; i < half; i++)
            order[half + i] = (uint8_t)(other + i);
    }
}

phyrf_bdf_nf_seg phyrf_bdf_NfSegments(const wal_channel *chan)
{
    phyrf_bdf_nf_seg s{};
    s.n = 1;
    s.code = PHYRF_BDF_NFSEG_20;
    if (chan == nullptr)
        return s;
    const uint32_t mode = chan->phy_mode;
    if ((chan->flags & 3u) != 0 || phyrf_bdf_ModeIn(PHYRF_BDF_MC_20, mode)) {
        s.n = 1;
        s.code = PHYRF_BDF_NFSEG_20;
    } else if (phyrf_bdf_ModeIn(PHYRF_BDF_MC_40, mode)) {
        s.n = 2;
        s.code = PHYRF_BDF_NFSEG_40;
    } else if (phyrf_bdf_ModeIn(PHYRF_BDF_MC_80, mode)) {
        s.n = 4;
        s.code = PHYRF_BDF_NFSEG_80;
    } else if (phyrf_bdf_ModeIn(PHYRF_BDF_MC_160, mode) && chan->band_center_freq2 == 0) {
        s.n = 8;
        s.code = PHYRF_BDF_NFSEG_160;
    } else if (phyrf_bdf_ModeIn(PHYRF_BDF_MC_80_80, mode) || phyrf_bdf_ModeIn(PHYRF_BDF_MC_160, mode)) {
        s.n = 1;
        s.code = PHYRF_BDF_NFSEG_80_80;
    } else if (phyrf_bdf_ModeIn(PHYRF_BDF_MC_320, mode)) {
        s.n = 16;
        s.code = PHYRF_BDF_NFSEG_320;
    }
    const uint32_t centre = chan->band_center_freq1 != 0 ? chan->band_center_freq1 : chan->mhz;
    s.lowest = centre > 10 * s.n - 10 ? centre - (10 * s.n - 10) : 0u;
    /* A primary outside the channel's span is taken as its lowest
     * segment. */
    s.pri = chan->mhz >= s.lowest && (chan->mhz - s.lowest) / 20 < s.n ? (chan->mhz - s.lowest) / 20 : 0u;
    phyrf_bdf_GetCca2FreqOrderMap(s.pri, s.n, s.order);
    return s;
}

void phyrf_bdf_GetNfSegmentMask(phyrf_phy_ctx *phy, const wal_channel *chan, uint8_t *mask, uint32_t size)
{
    if (mask == nullptr)
        return;
    memset(mask, 0, size);
    const phyrf_bdf_nf_seg s = phyrf_bdf_NfSegments(chan);
    WLAN_LOG(RXNF_LOG_MODULE,
             RXNF_LOG_LEVEL,
             "NFCal phyId : %u, cca2FreqOrderMap for pri20Index %u, num20MhzSegment %u",
             phy != nullptr ? phy->phy_id : 0u,
             s.pri,
             s.n);
    if (size != PHYRF_BDF_NF_SEGMENTS || s.lowest < 10)
        return;
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    const uint32_t from = s.lowest - 10, to = s.lowest - 10 + 20 * s.n;
    for (uint32_t e = 0; e < k_nfseg_entries; e++) {
        const uint8_t *row = phyrf_bdf_at(v, PHYRF_BDF_COMMON, k_nfseg_at + k_nfseg_bytes * e, k_nfseg_bytes);
        if (row == nullptr)
            break;
        const uint32_t f = row[0] | (uint32_t)row[1] << 8 | (uint32_t)row[2] << 16 | (uint32_t)row[3] << 24;
        if (row[k_nfseg_code_at] != s.code || f < from || f >= to)
            continue;
        const uint32_t seg = (f + 10 - s.lowest) / 20;
        /* A listed segment is marked 1 at its place in the CCA order. */
        for (uint32_t pos = 0; pos < s.n; pos++)
            if (s.order[pos] == seg)
                mask[pos] = 1;
    }
}

namespace {

/* The forced record's bandwidth adjustment and first roll-off bytes of
 * RF chain m for a segment code (false: no correction for the code). */
bool fnf_wide_of(uint32_t band, uint32_t code, uint32_t m, uint32_t *adj, uint32_t *roll)
{
    if (band_2g(band)) {
        if (code != PHYRF_BDF_NFSEG_40)
            return false;
        *adj = k_fnf_wide_2g.adj + m;
        *roll = k_fnf_wide_2g.roll + k_fnf_wide_2g.stride * m;
        return true;
    }
    uint32_t w;
    switch (code) {
    case PHYRF_BDF_NFSEG_40: w = 0; break;
    case PHYRF_BDF_NFSEG_80: w = 1; break;
    case PHYRF_BDF_NFSEG_160: w = 2; break;
    case PHYRF_BDF_NFSEG_320: w = 3; break;
    default: return false;
    }
    *adj = k_fnf_wide_5g[w].adj + m;
    *roll = k_fnf_wide_5g[w].roll + k_fnf_wide_5g[w].stride * m;
    return true;
}

/* Correction of segment j (0 to n - 1) of RF chain m from the forced
 * record: the adjustment, plus roll-off j from segment 1 on. */
int32_t fnf_correction(const uint8_t *rec, uint32_t band, uint32_t code, uint32_t m, uint32_t j)
{
    uint32_t adj = 0, roll = 0;
    if (rec == nullptr || m >= k_fnf_chains || !fnf_wide_of(band, code, m, &adj, &roll))
        return 0;
    int32_t c = (int8_t)rec[adj];
    if (j >= 1)
        c += (int8_t)rec[roll + (j - 1)];
    return c;
}

}  // namespace

void phyrf_bdf_GetForcedNfCal4Chan(phyrf_phy_ctx *phy, const wal_channel *chan, uint8_t *rows, uint32_t chain_bytes)
{
    if (rows == nullptr || chan == nullptr ||
        (chain_bytes != PHYRF_BDF_FNF_ROW_SHORT && chain_bytes != PHYRF_BDF_FNF_ROW_LONG))
        return;
    memset(rows, 0, k_fnf_chains * chain_bytes);
    const phyrf_bdf_nf_seg s = phyrf_bdf_NfSegments(chan);
    const uint32_t band = phyrf_bdf_BandOfFreq(chan->mhz);
    const uint8_t *rec = phyrf_bdf_ForcedNfRecord(band);
    if (rec == nullptr)
        return;
    /* The closest listed frequency to the lowest 20 MHz segment, as the
     * calibration stored it. */
    const uint32_t idx = phyrf_bdf_ClosestFreqIndex(rec + fnf_freq_at(band), fnf_freqs(band), s.lowest);
    WLAN_LOG(RXNF_LOG_MODULE,
             RXNF_LOG_LEVEL,
             "GetForcedNfCalChanIndex curFreq %u, closestFreqInBdf[%u] %u",
             s.lowest,
             idx,
             rd16(rec + fnf_freq_at(band) + 2 * idx));
    for (uint32_t c = 0; c < k_fnf_chains; c++) {
        const int32_t seg0 = (int16_t)rd16(rec + 2 * c) + (int8_t)rec[k_fnf_offset_at + 2 * idx + c];
        uint8_t *row = rows + c * chain_bytes;
        for (uint32_t pos = 0; pos < s.n; pos++) {
            const uint32_t j = s.order[pos];
            const int32_t v = seg0 + fnf_correction(rec, band, s.code, c, j) + k_nf_bias;
            /* Pairs of 16-bit values fill each 4-byte slot. */
            wr16(row + 2 * pos, (uint32_t)v & 0xFFFFu);
        }
    }
    (void)phy;
}

void phyrf_bdf_Get20MhzNfPerChain(phyrf_phy_ctx *phy, const wal_channel *chan, const uint8_t *chain_map,
                                  uint32_t values[PHYRF_BDF_FNF_CHAINS][PHYRF_BDF_NF_SEGMENTS])
{
    if (values == nullptr || chan == nullptr)
        return;
    const phyrf_bdf_nf_seg s = phyrf_bdf_NfSegments(chan);
    const uint32_t band = phyrf_bdf_BandOfFreq(chan->mhz);
    const uint8_t *rec = phyrf_bdf_ForcedNfRecord(band);
    const uint32_t mask = phy_rx_mask(phy);
    uint8_t d[PHYRF_BDF_RXGAIN_DATA_BYTES];
    phyrf_bdf_GetRxGainCalData4Chan(chan->mhz, d);
    for (uint32_t c = 0; c < k_fnf_chains; c++) {
        const uint32_t m = chain_map != nullptr ? chain_map[c] : c;
        if (m > 1 || (mask & (1u << c)) == 0)
            continue;
        const int32_t dbm = (int32_t)(int8_t)d[2 + c] - (int32_t)(int8_t)d[c];
        for (uint32_t pos = 0; pos < s.n; pos++) {
            const uint32_t j = s.order[pos];
            const int32_t corr = fnf_correction(rec, band, s.code, m, j);
            const int32_t before = (int32_t)values[c][pos];
            values[c][pos] = (uint32_t)(before - corr + 2 * dbm);
            WLAN_LOG(RXNF_LOG_MODULE,
                     RXNF_LOG_LEVEL,
                     "Get20MhzNfPerChain: chainIdx: %u, rfChain: %d, ccaOrder: %d, dbmOffset: %d, "
                     "nfPri20WithoutBwOffsetAndSubbandRollOff: %d, freqOrder: %d",
                     c,
                     m,
                     pos,
                     dbm,
                     before - k_nf_bias,
                     j);
        }
    }
}

/* ---- the pre-calibration record ------------------------------------------------------------ */

namespace {

/* The record's three blocks and its bytes. */
constexpr uint32_t k_pc_block_at[3] = {32, 128, 160};
constexpr uint32_t k_pc_byte187_at = 187, k_pc_byte189_at = 189, k_pc_valid_at = 190;
/* The common board flags and the flag that lets byte 189 through. */
constexpr uint32_t k_board_flags_at = 25972, k_board_flag_byte189 = 1u << 3;

const uint8_t *valid_precal(HcaHwComponentRf_bdf_v2 &o, uint32_t band)
{
    const uint8_t *p = band < PHYRF_BDF_BANDS ? o.GetPreCalData(band) : nullptr;
    return p != nullptr && p[k_pc_valid_at] != 0 ? p : nullptr;
}

}  // namespace

uint32_t phyrf_bdf_PreCalBlock(HcaHwComponentRf_bdf_v2 &o, uint32_t band, uint32_t which)
{
    const uint8_t *p = valid_precal(o, band);
    return p != nullptr && which < 3 ? hcaPtrWord(p + k_pc_block_at[which]) : 0u;
}

uint32_t phyrf_bdf_PreCalByte(HcaHwComponentRf_bdf_v2 &o, uint32_t band, uint32_t which)
{
    const uint8_t *p = valid_precal(o, band);
    if (p == nullptr)
        return 0;
    if (which == PHYRF_BDF_PRECAL_BYTE187)
        return p[k_pc_byte187_at];
    const uint32_t flags = phyrf_bdf_rd32(phyrf_bdf_view_current(), PHYRF_BDF_COMMON, k_board_flags_at);
    return (flags & k_board_flag_byte189) != 0 ? p[k_pc_byte189_at] : 0u;
}

/* ---- routing ------------------------------------------------------------------------------ */

uint32_t phyrf_bdf_RxNfOp(HcaHwComponentRf_bdf_v2 &o, uint32_t id, const uint32_t *a, bool *handled)
{
    *handled = true;
    switch (id) {
    case HCA_BDF_GET_NF_DBR_DBM:
        return phyrf_bdf_GetNFInDBrInDbm(
            hcaWordPtr<phyrf_phy_ctx>(a[0]), hcaWordPtr<int8_t>(a[1]), hcaWordPtr<int8_t>(a[2]), a[3]);
    case HCA_BDF_GET_NF_DBR_DBM_ALL:
        return phyrf_bdf_GetNFInDBrInDbmAllChannels(hcaWordPtr<phyrf_phy_ctx>(a[0]),
                                                    hcaWordPtr<int8_t>(a[1]),
                                                    hcaWordPtr<int8_t>(a[2]),
                                                    hcaWordPtr<uint32_t>(a[3]));
    case HCA_BDF_GET_RXCAL_CHAN_INDEX: {
        const wal_channel *c = hcaWordPtr<const wal_channel>(a[1]);
        return c != nullptr ? phyrf_bdf_GetRxCALChanIndex(c->mhz) : PHYRF_BDF_RXCAL_NO_INDEX;
    }
    case HCA_BDF_GET_RXGAIN_DATA_4CHAN: phyrf_bdf_GetRxGainCalData4Chan(a[1], hcaWordPtr<uint8_t>(a[2])); return 0;
    case HCA_BDF_GET_RXGAIN_CFG_BY_BAND:
        phyrf_bdf_GetRxGainCalCfgByBand(
            hcaWordPtr<phyrf_phy_ctx>(a[0]), hcaWordPtr<uint8_t>(a[1]), hcaWordPtr<uint8_t>(a[2]), a[3] & 0xFFu);
        return 0;
    case HCA_BDF_GEN_RXGAIN_DATA_BY_BAND:
        phyrf_bdf_GenRxGainCalData4BrdDataByBand(
            hcaWordPtr<phyrf_phy_ctx>(a[0]), hcaWordPtr<const uint8_t>(a[1]), a[2] & 0xFFu);
        return 0;
    case HCA_BDF_SET_SENSITIVITY_LEVEL:
        phyrf_bdf_SetSensitivityLevel(hcaWordPtr<phyrf_phy_ctx>(a[0]), (int8_t)a[1]);
        return 0;
    case HCA_BDF_NF_CAL_FTM: {
        /* {PHY, 2.4 GHz flag, entries, frequencies, values, value bytes,
         * count, chain mask, profile, bandwidth kinds} */
        phyrf_bdf_nfcal_req q{};
        q.band_2g = a[1];
        q.cap = a[2];
        q.freqs = hcaWordPtr<const uint16_t>(a[3]);
        q.values = hcaWordPtr<const uint32_t>(a[4]);
        q.nvalues = a[5] / sizeof(uint32_t);
        q.count = a[6];
        q.chain_mask = a[7];
        q.kinds = hcaWordPtr<const uint8_t>(a[9]);
        phyrf_bdf_NfCalFtm(q);
        return 0;
    }
    case HCA_BDF_GET_XTAL_DELTA_FROM_LUT:
        return phyrf_bdf_GetTargetXtalCalDeltaFromLUT(
            (int16_t)a[0], hcaWordPtr<uint16_t>(a[1]), hcaWordPtr<uint16_t>(a[2]), o.xtalLutEntries);
    case HCA_BDF_GET_RSSI_TEMP_OFFSET:
        return (uint32_t)(int32_t)phyrf_bdf_GetRssiTempOffset(hcaWordPtr<phyrf_phy_ctx>(a[0]), a[1]);
    case HCA_BDF_GET_FORCED_NF_4CHAN:
        /* {PHY, channel, rows, bytes per chain} */
        phyrf_bdf_GetForcedNfCal4Chan(
            hcaWordPtr<phyrf_phy_ctx>(a[0]), hcaWordPtr<const wal_channel>(a[1]), hcaWordPtr<uint8_t>(a[2]), a[3]);
        return 0;
    case HCA_BDF_GET_20MHZ_NF_PER_CHAIN:
        /* {PHY, channel, values [2][16]} */
        phyrf_bdf_Get20MhzNfPerChain(hcaWordPtr<phyrf_phy_ctx>(a[0]),
                                     hcaWordPtr<const wal_channel>(a[1]),
                                     nullptr,
                                     hcaWordPtr<uint32_t[PHYRF_BDF_NF_SEGMENTS]>(a[2]));
        return 0;
    /* The pre-calibration record's blocks and bytes: {device, band}. */
    case HCA_BDF_PRECAL_BLOCK32: return phyrf_bdf_PreCalBlock(o, a[1] & 0xFFu, 0);
    case HCA_BDF_PRECAL_BLOCK128: return phyrf_bdf_PreCalBlock(o, a[1] & 0xFFu, 1);
    case HCA_BDF_PRECAL_BLOCK160: return phyrf_bdf_PreCalBlock(o, a[1] & 0xFFu, 2);
    case HCA_BDF_PRECAL_BYTE187_ID: return phyrf_bdf_PreCalByte(o, a[1] & 0xFFu, PHYRF_BDF_PRECAL_BYTE187);
    case HCA_BDF_PRECAL_BYTE189_ID: return phyrf_bdf_PreCalByte(o, a[1] & 0xFFu, PHYRF_BDF_PRECAL_BYTE189);
    case HCA_BDF_GET_NF_SEGMENT_MASK:
        /* {PHY, mask, size}: the current channel's */
        phyrf_bdf_GetNfSegmentMask(
            hcaWordPtr<phyrf_phy_ctx>(a[0]), &phyrf_cs_state_get()->cur_chan, hcaWordPtr<uint8_t>(a[1]), a[2]);
        return 0;
    case HCA_BDF_SET_TPC_CAL_FREQ: return phyrf_bdf_SetTpcCalFreq(a[0], a[1] & 0xFFu, a[2] & 0xFFFFu, a[3] & 0xFFu);
    default: break;
    }
    *handled = false;
    return 0;
}

void phyrf_bdf_rxnf_testing_reset(void)
{
    g_xtal_prev_temp = 0;
    g_rxsop = {};
}
