/*
 * The CTL requests of the factory test (phyrf_ctl.h): exception values by
 * frequency, sub-band or group, one configuration's computation through
 * the engine's rule search, and the CTL information record.
 *
 * They reach the engine directly and read the CTL data in use (the pushed
 * block or the board image's); every index they take is checked against
 * the list or table it indexes.  Runs on the factory test's thread.
 */
#include <cstring>

#include "phy/ctl/phyrf_ctl.h"
#include "phy/phyrf_bdf_view.h"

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

int8_t phyrf_ctl_TrxCmd117B5(phyrf_phy_ctx *, uint32_t key, uint32_t group, uint32_t region, uint32_t)
{
    return find_exception(key & k_freq_mask, group, region, true);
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
    out->limit = phyrf_ctl_GetCtlRegulatoryPower(r);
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
