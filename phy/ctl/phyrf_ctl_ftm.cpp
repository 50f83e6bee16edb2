/*
 * The CTL requests of the factory test (phyrf_ctl.h): exception values by
 * frequency, sub-band or group, one configuration's computation through
 * the engine's rule search, and the CTL information record.
 *
 * The CTL information requests read and write the general fields, margins,
 * antenna gains and caps of the CTL data in use.
 *
 * They reach the engine directly and read the CTL data in use (the pushed
 * block or the board image's); every index they take is checked against
 * the list or table it indexes.  Runs on the factory test's thread.
 */
#include <cstring>

#include "phy/ctl/phyrf_ctl.h"
#include "phy/hca_HwComponentBb.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_bdf_view.h"
#include "phy/phyrf_init.h"
#include "phy/phyrf_reset.h"
#include "phy/phyrf_util.h"
#include "platform/log/wlan_log.h"

namespace {

/* The bandwidth codes of the rate flags by width. */
constexpr struct {
    uint32_t mhz, code;
} k_bw_codes[] = {{20, 0}, {40, 1}, {80, 2}, {160, 3}, {320, 4}};
/* The heavy-clip adjustments follow the margins in the block. */
constexpr uint32_t k_hc_adj_entries = PHYRF_CTL_REG_RULES_AT - PHYRF_CTL_HC_EXC_ADJ_AT;
constexpr uint32_t k_freq_mask = 0x7FFFu;

phyrf_ctl_info g_info = {1, 0, 0, 0, 0, {}, {}, {}, {}};

int8_t find_exception(uint32_t key, uint32_t group, uint32_t region, bool by_key)
{
    for (uint32_t i = 0; i < PHYRF_CTL_EXCEPTIONS; i++) {
        uint8_t r = 0, g = 0;
        uint16_t f = 0;
        int8_t v = 0;
        phyrf_ctl_GetCtlExceptionParm(i, &r, &g, &f, &v);
        if (v != 0 && r == (uint8_t)region && g == (uint8_t)group && (!by_key || (f & k_freq_mask) == key))
            return v;
    }
    return 0;
}

}  // namespace

int8_t phyrf_ctl_TrxCmd117B5(phyrf_phy_ctx *phy, uint32_t key, uint32_t group, uint32_t region, uint32_t sel)
{
    /* Selector 1 asks for the frequency's own entry, any other for the
     * sub-band's; the group and region are the BDF CTL group byte and the
     * region group. */
    const bool by_freq = sel == 1;
    const uint32_t pt_field = (group >> PHYRF_CTL_GROUP_PT_SHIFT) & 3u;
    phyrf_ctl_exq q{};
    q.key = (int16_t)(by_freq ? key & k_freq_mask : key & 0xFFu);
    q.region = (uint8_t)region;
    q.mode = (uint8_t)group;
    q.flags = (uint8_t)(PHYRF_CTL_EXQ_GROUP_GIVEN | PHYRF_CTL_EXQ_REGION_IS_GROUP |
                        (by_freq ? 0u : (uint32_t)PHYRF_CTL_EXQ_KEY_IS_SUB_BAND));
    q.power_type = (uint8_t)(pt_field != 0 ? pt_field - 1 : 0u);
    q.match = by_freq ? PHYRF_CTL_EXQ_MATCH_EXACT : PHYRF_CTL_EXQ_MATCH_SUB_BAND;
    uint8_t status[2] = {};
    return (int8_t)bdf_GetCtlExceptionValueBySubband(hcaPtrWord(phy), hcaPtrWord(&q), hcaPtrWord(status));
}

int8_t phyrf_ctl_TrxCmd11646_k1(phyrf_phy_ctx *, uint32_t group, uint32_t region, uint32_t)
{
    return find_exception(0, group, region, false);
}

uint32_t phyrf_ctl_Compute(phyrf_phy_ctx *, const phyrf_ctl_compute_req *req, phyrf_ctl_compute_out *out)
{
    if (req == nullptr || out == nullptr)
        return 1;
    *out = phyrf_ctl_compute_out{};
    const uint32_t f = req->freq & k_freq_mask;
    uint32_t code = 0;
    for (const auto &b : k_bw_codes)
        if (b.mhz == req->bw_mhz)
            code = b.code;
    const uint32_t g56 = phyrf_bdf_BandOfFreq(f) != PHYRF_BDF_BAND_2G ? 1u : 0u;
    out->ocb = phyrf_ctl_RateOcbId(req->rate, code, g56);
    const uint32_t sb = phyrf_ctl_FindSubBand(f);
    out->sub_band = sb < PHYRF_CTL_BLOCK_SUB_BANDS ? sb : 0u;
    phyrf_ctl_req r{};
    r.freq = f;
    r.bf = req->bf & 1u;
    r.nant = req->chains;
    r.nss = req->nss;
    r.ocb = out->ocb >= 0 ? (uint32_t)out->ocb : PHYRF_CTL_OCB_IDS;
    r.region = req->region;
    r.power_type = req->power_type;
    /* The request names an OCB id and a region, not a packed mode. */
    phyrf_ctl_engine *e = phyrf_ctl_engine_get();
    const uint8_t direct = e->ftm_direct;
    e->ftm_direct = 1;
    out->limit = phyrf_ctl_GetCtlRegulatoryPower(r);
    e->ftm_direct = direct;
    const uint8_t *blk = phyrf_ctl_GetCtlData();
    const uint32_t hc = phyrf_ctl_GetHcOffsetIndex(req->rate, req->rate);
    if (blk != nullptr && hc < k_hc_adj_entries)
        out->group_adj = (int8_t)blk[PHYRF_CTL_HC_EXC_ADJ_AT + hc];
    return 0;
}

void phyrf_ctl_SetInfo(phyrf_phy_ctx *, const phyrf_ctl_info *info)
{
    if (info != nullptr)
        g_info = *info;
}

const phyrf_ctl_info *phyrf_ctl_GetInfo(phyrf_phy_ctx *) { return &g_info; }

void phyrf_ctl_info_forget(void) { g_info = phyrf_ctl_info{1, 0, 0, 0, 0, {}, {}, {}, {}}; }

/* ---- what the PHYs support ------------------------------------------------------------------ */

namespace {

constexpr uint32_t k_info_log_module = 12u, k_info_log_level = 3u;

}  // namespace

uint32_t phyrf_ctl_GetCtlSupportedInfo(uint32_t region, uint16_t *max_bw, uint16_t *chains)
{
    uint16_t widest = 0;
    bool any = false;
    for (uint32_t m = 0; m < HCA_HW_MODES; m++) {
        const uint8_t *rec = phyrf_GetHwModeRecord(m);
        if (!phyrf_HwModeIsPresent(rec))
            continue;
        any = true;
        const uint16_t w = phyrf_HwModeWidthMhz(rec);
        widest = w > widest ? w : widest;
    }
    if (!any)
        return 1;
    /* The selected PHY RF mode (a count above the modes reads as 0). */
    const uint8_t *sel = phyrf_GetHwModeRecord(phyrf_ModeIndex());
    const uint16_t tx = phyrf_HwModeIsPresent(sel) ? phyrf_HwModeTxMask(sel) : uint16_t{0};
    WLAN_LOG(k_info_log_module,
             k_info_log_level,
             "CTL_ENGINE->GetCtlSupportedInfo: CTL_Region = %d, CTL_SupportMaxBW = %d, NumTxChain = %d",
             region,
             (uint32_t)widest,
             (uint32_t)tx);
    if (max_bw != nullptr)
        *max_bw = widest;
    if (chains != nullptr)
        *chains = tx;
    return 0;
}

/* ---- the CTL information requests ------------------------------------------------------------ */

namespace {

/* The margin index of a band index (2.4, 5, 6 GHz). */
uint32_t margin_index(uint32_t band) { return band == PHYRF_BDF_BAND_2G ? 0u : band == PHYRF_BDF_BAND_5G ? 1u : 2u; }

uint32_t info_sub_band(int16_t freq)
{
    const uint32_t sb = phyrf_ctl_FindSubBand((uint32_t)(uint16_t)freq);
    return sb < PHYRF_CTL_BLOCK_SUB_BANDS ? sb : 0u;
}

uint32_t rd32_at(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void info_summary(const uint8_t *blk)
{
    WLAN_LOG(k_info_log_module,
             k_info_log_level,
             "CTL_ENGINE SetCtlInfo3 : supportedCtlRegions %d productCategory %d supported6GCases %d "
             "ctlflags(Ul&dlofdma support %d",
             rd32_at(blk + PHYRF_CTL_REGIONS_AT),
             (uint32_t)blk[PHYRF_CTL_CATEGORY_AT],
             (uint32_t)blk[PHYRF_CTL_CASES_6G_AT],
             (uint32_t)blk[PHYRF_CTL_FLAGS_AT]);
}

/* The block's margins (with the text of the request) and per-sub-band
 * arrays. */
void dump_info(const uint8_t *blk, bool write)
{
    for (uint32_t k = 0; k < PHYRF_CTL_MARGINS; k++) {
        const int32_t m = (int8_t)blk[PHYRF_CTL_MARGIN_AT + k];
        if (write)
            WLAN_LOG(k_info_log_module, k_info_log_level, " CTL_ENGINE SetCtlInfo3 BDF  margin[%d] = %d", k, m);
        else
            WLAN_LOG(k_info_log_module, k_info_log_level, " CTL_ENGINE GetCtlInfo2 BDF Margin[%d] = %d", k, m);
    }
    for (uint32_t k = 0; k < PHYRF_CTL_BLOCK_SUB_BANDS; k++)
        WLAN_LOG(k_info_log_module,
                 k_info_log_level,
                 " CTL_ENGINE GetCtlInfo2 BDF antennaGain[%d] = %d",
                 k,
                 (int32_t)(int8_t)blk[PHYRF_CTL_ANT_GAIN_AT + k]);
    for (uint32_t k = 0; k < PHYRF_CTL_BLOCK_SUB_BANDS; k++)
        WLAN_LOG(k_info_log_module,
                 k_info_log_level,
                 " CTL_ENGINE GetCtlInfo2 BDF ctlFccAntGainCap[%d] = %d",
                 k,
                 (uint32_t)blk[PHYRF_CTL_FCC_CAP_AT + k]);
    for (uint32_t k = 0; k < PHYRF_CTL_BLOCK_SUB_BANDS; k++)
        WLAN_LOG(k_info_log_module,
                 k_info_log_level,
                 " CTL_ENGINE GetCtlInfo2 BDF ctlEtsiAntGainCap[%d] = %d",
                 k,
                 (uint32_t)blk[PHYRF_CTL_ETSI_CAP_AT + k]);
}

/* Whole dB to a quarter-dB byte, held to the byte's range. */
int8_t quarter_db(int8_t db)
{
    const int32_t q = 4 * (int32_t)db;
    return (int8_t)(q < INT8_MIN ? INT8_MIN : q > INT8_MAX ? INT8_MAX : q);
}

}  // namespace

uint32_t phyrf_ctl_GetCtlInfo2(phyrf_ctl_info_rec *rec)
{
    const uint8_t *blk = phyrf_ctl_GetCtlData();
    if (rec == nullptr || blk == nullptr)
        return 1;
    phyrf_reset_GetDebugConfig()->tpcDumpArg = 1;
    const bool all = rec->freq == PHYRF_CTL_INFO_ALL_FREQ;
    const uint32_t k = all ? 0u : info_sub_band(rec->freq);
    WLAN_LOG(k_info_log_module,
             k_info_log_level,
             " CTL_ENGINE GetCtlInfo2 : BDF freq %d Bit15 of freq 0-frq; 1-subBand, subBandIndex %d,\n",
             (int32_t)rec->freq,
             k);
    rec->regions = rd32_at(blk + PHYRF_CTL_REGIONS_AT);
    rec->category = blk[PHYRF_CTL_CATEGORY_AT];
    rec->cases_6g = blk[PHYRF_CTL_CASES_6G_AT];
    rec->ul_ofdma = blk[PHYRF_CTL_FLAGS_AT] & 1u;
    rec->dl_ofdma = (blk[PHYRF_CTL_FLAGS_AT] >> 1) & 1u;
    if (all) {
        memcpy(rec->margin, blk + PHYRF_CTL_MARGIN_AT, PHYRF_CTL_MARGINS);
        memcpy(rec->ant_gain, blk + PHYRF_CTL_ANT_GAIN_AT, PHYRF_CTL_BLOCK_SUB_BANDS);
        memcpy(rec->fcc_cap, blk + PHYRF_CTL_FCC_CAP_AT, PHYRF_CTL_BLOCK_SUB_BANDS);
        memcpy(rec->etsi_cap, blk + PHYRF_CTL_ETSI_CAP_AT, PHYRF_CTL_BLOCK_SUB_BANDS);
    } else {
        /* One frequency's margin is whole dB, as the write takes it. */
        const uint32_t m = margin_index(phyrf_bdf_BandOfFreq((uint32_t)(uint16_t)rec->freq));
        rec->margin[m] = (int8_t)((int8_t)blk[PHYRF_CTL_MARGIN_AT + m] / 4);
        rec->ant_gain[k] = (int8_t)blk[PHYRF_CTL_ANT_GAIN_AT + k];
        rec->fcc_cap[k] = blk[PHYRF_CTL_FCC_CAP_AT + k];
        rec->etsi_cap[k] = blk[PHYRF_CTL_ETSI_CAP_AT + k];
    }
    info_summary(blk);
    dump_info(blk, false);
    return 0;
}

uint32_t phyrf_ctl_SetCtlInfo3(const phyrf_ctl_info_rec *rec)
{
    uint8_t *blk = phyrf_ctl_GetCtlData();
    if (rec == nullptr || blk == nullptr)
        return 1;
    const bool all = rec->freq == PHYRF_CTL_INFO_ALL_FREQ;
    const uint32_t k = all ? 0u : info_sub_band(rec->freq);
    WLAN_LOG(k_info_log_module,
             k_info_log_level,
             " CTL_ENGINE SetCtlInfo3 : BDF freq %d Bit15of freq : 0-frq; 1-subBand , subBandIndex %d,\n",
             (int32_t)rec->freq,
             k);
    for (uint32_t i = 0; i < 4; i++)
        blk[PHYRF_CTL_REGIONS_AT + i] = (uint8_t)(rec->regions >> (8 * i));
    blk[PHYRF_CTL_CATEGORY_AT] = rec->category;
    blk[PHYRF_CTL_CASES_6G_AT] = rec->cases_6g;
    blk[PHYRF_CTL_FLAGS_AT] = (uint8_t)((rec->ul_ofdma & 1u) | (rec->dl_ofdma & 1u) << 1);
    memset(blk + PHYRF_CTL_FLAGS_AT + 1, 0, PHYRF_CTL_FLAGS_PAD);
    if (all) {
        memcpy(blk + PHYRF_CTL_MARGIN_AT, rec->margin, PHYRF_CTL_MARGINS);
        memcpy(blk + PHYRF_CTL_ANT_GAIN_AT, rec->ant_gain, PHYRF_CTL_BLOCK_SUB_BANDS);
        memcpy(blk + PHYRF_CTL_FCC_CAP_AT, rec->fcc_cap, PHYRF_CTL_BLOCK_SUB_BANDS);
        memcpy(blk + PHYRF_CTL_ETSI_CAP_AT, rec->etsi_cap, PHYRF_CTL_BLOCK_SUB_BANDS);
    } else {
        const uint32_t m = margin_index(phyrf_bdf_BandOfFreq((uint32_t)(uint16_t)rec->freq));
        blk[PHYRF_CTL_MARGIN_AT + m] = (uint8_t)quarter_db(rec->margin[m]);
        blk[PHYRF_CTL_ANT_GAIN_AT + k] = (uint8_t)rec->ant_gain[k];
        blk[PHYRF_CTL_FCC_CAP_AT + k] = rec->fcc_cap[k];
        blk[PHYRF_CTL_ETSI_CAP_AT + k] = rec->etsi_cap[k];
    }
    info_summary(blk);
    dump_info(blk, true);
    return 0;
}
