/*
 * The radar detector's channel and domain set-up (see phyrf_dfs_config.h).
 */
#include "phy/dfs/phyrf_dfs_config.h"

#include <cstring>

#include "phy/dfs/phyrf_dfs_radar.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf/phyrf_regulatory_v2.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"

#define DFS_CFG_LOG_MODULE 3u
#define DFS_CFG_LOG_LEVEL 4u
#define DFS_CFG_LOG(...) WLAN_LOG(DFS_CFG_LOG_MODULE, DFS_CFG_LOG_LEVEL, __VA_ARGS__)

/* The detector's mode word values that let detection be enabled. */
#define DFS_MODE_IDLE 0u
#define DFS_MODE_WAL 6u
#define DFS_ENABLE_REC_OK 80u
#define DFS_ENABLE_REC_FAIL 72u
#define DFS_PRDD_RADAR_ENABLE 0x40u
/* The channel-record status bits that mark a radar channel (bit 1) and
 * exclude one (bit 3). */
#define DFS_CHREC_STATUS_RADAR_MASK 0xAu
#define DFS_ETSI_PLAIN_ROWS 9u
#define DFS_MKK_CHIRP_FIRST_MHZ 5500u

namespace {

phyrf_dfs_inst g_inst[DFS_INSTANCES];
/* The channel record of each instance, taken on its first configuration
 * and kept for the life of the image. */
phyrf_dfs_chan_rec g_chan_rec[DFS_INSTANCES];
uint8_t g_instance_map = 1;
uint32_t g_dfs_configuration;

/* The stored configuration of each PHY. */
struct stored_cfg {
    uint32_t valid, freq, domain, width_code, result;
};
stored_cfg g_stored[PHYRF_MAX_PHYS];

struct chan_ent {
    uint16_t freq, ieee;
};
/* The channel table: 2.4 GHz 1..14, 5 GHz 36..64, 100..144, 149..165,
 * then 170 at 5852 MHz and 171..184. */
constexpr chan_ent make_ent(uint32_t ieee)
{
    return ieee <= 13    ? chan_ent{(uint16_t)(2407 + 5 * ieee), (uint16_t)ieee}
           : ieee == 14  ? chan_ent{2484, 14}
           : ieee == 170 ? chan_ent{5852, 170}
                         : chan_ent{(uint16_t)(5000 + 5 * ieee), (uint16_t)ieee};
}
struct chan_table {
    chan_ent e[DFS_CHAN_TABLE];
    constexpr chan_table() : e{}
    {
        uint32_t n = 0;
        for (uint32_t c = 1; c <= 14; c++)
            e[n++] = make_ent(c);
        for (uint32_t c = 36; c <= 64; c += 4)
            e[n++] = make_ent(c);
        for (uint32_t c = 100; c <= 144; c += 4)
            e[n++] = make_ent(c);
        for (uint32_t c = 149; c <= 165; c += 4)
            e[n++] = make_ent(c);
        e[n++] = make_ent(170);
        for (uint32_t c = 171; c <= 184; c++)
            e[n++] = make_ent(c);
    }
};
constexpr chan_table k_chans;
static_assert(k_chans.e[DFS_CHAN_TABLE - 1].ieee == 184 && k_chans.e[39].ieee == 170, "54 channels, 170 at 39");

phyrf_dfs_state_rec g_state;

/* The six 80 MHz groups {first, last}. */
constexpr uint8_t k_groups[][2] = {{36, 48}, {52, 64}, {100, 112}, {116, 128}, {132, 144}, {149, 161}};

void log_domain(uint32_t d)
{
    const char *const fn = "phyrf_dfs_Configure";
    switch (d) {
    case DFS_DOMAIN_FCC: DFS_CFG_LOG("%s: DFS-FCC domain", fn); break;
    case DFS_DOMAIN_ETSI: DFS_CFG_LOG("%s: DFS-ETSI domain", fn); break;
    case DFS_DOMAIN_MKK: DFS_CFG_LOG("%s: DFS-MKK domain", fn); break;
    case DFS_DOMAIN_CN: DFS_CFG_LOG("%s:  DFS_CN_DOMAIN", fn); break;
    case DFS_DOMAIN_KR: DFS_CFG_LOG("%s:  DFS_KR_DOMAIN", fn); break;
    case DFS_DOMAIN_MKKN: DFS_CFG_LOG("%s:DFS-MKKN domain", fn); break;
    default: DFS_CFG_LOG("%s: DFS-UNINT domain", fn); break;
    }
}

uint32_t phy_id_of(const phyrf_phy_ctx *phy) { return phy != nullptr ? phy->phy_id : 0u; }

/* The width flag and the 80+80 fields of width_code; false for a code
 * the detector does not know. */
bool apply_width(phyrf_dfs_chan_rec *c, uint32_t code, uint32_t ref40, uint32_t sel, uint32_t cf2)
{
    const uint32_t mhz = code & 0xFFu, upper = code >> 8;
    if (code == DFS_WIDTH_CODE_8080) {
        c->flags |= DFS_CHREC_F_8080;
        c->seg2_freq = cf2;
        c->ieee_seg2 = (uint8_t)dfs_FreqToIeee(cf2);
        const uint32_t s2 = c->ieee_seg2 >= 6 ? c->ieee_seg2 - 6u : 0u;
        c->avail8080 = phyrf_dfs_GetGroupState(c->ieee) == 1 && phyrf_dfs_GetGroupState(s2) == 1 ? 1u : 0u;
        return true;
    }
    if (upper != 0)
        return false;
    switch (mhz) {
    case 20: c->flags |= DFS_CHREC_F_20; return true;
    case 40:
        if (ref40 > c->freq)
            c->flags |= sel != 0 ? DFS_CHREC_F_40_ABOVE_ALT : DFS_CHREC_F_40_ABOVE;
        else
            c->flags |= sel != 0 ? DFS_CHREC_F_40_OTHER_ALT : DFS_CHREC_F_40_BELOW;
        return true;
    case 80: c->flags |= DFS_CHREC_F_80; return true;
    case 160: c->flags |= DFS_CHREC_F_160; return true;
    default: return false;
    }
}

/* The width in MHz of a channel record, for the detector's own record. */
uint32_t rec_width_mhz(const phyrf_dfs_chan_rec *c)
{
    if (c->flags & (DFS_CHREC_F_160 | DFS_CHREC_F_8080))
        return 160;
    if (c->flags & DFS_CHREC_F_80)
        return 80;
    if (c->flags & (DFS_CHREC_F_40_ABOVE | DFS_CHREC_F_40_BELOW | DFS_CHREC_F_40_ABOVE_ALT | DFS_CHREC_F_40_OTHER_ALT))
        return 40;
    return 20;
}

}  // namespace

phyrf_dfs_inst *phyrf_dfs_inst_get(uint32_t i) { return i < DFS_INSTANCES ? &g_inst[i] : nullptr; }

void phyrf_dfs_dumps_reset(void);

void phyrf_dfs_config_reset(void)
{
    phyrf_dfs_dumps_reset();
    for (phyrf_dfs_inst &d : g_inst)
        d = phyrf_dfs_inst{};
    for (phyrf_dfs_chan_rec &c : g_chan_rec)
        c = phyrf_dfs_chan_rec{};
    for (stored_cfg &s : g_stored)
        s = stored_cfg{};
    g_dfs_configuration = 0;
    g_instance_map = 1;
    g_state = phyrf_dfs_state_rec{};
}

void phyrf_dfs_instance_map_set(uint8_t map) { g_instance_map = map; }
uint8_t phyrf_dfs_instance_map(void) { return g_instance_map; }

uint32_t dfs_GetConfiguration(void) { return g_dfs_configuration; }

/* ---- channel numbers and group states ---------------------------------------------------------- */

uint32_t dfs_FreqToIeee(uint32_t f)
{
    if (f >= 2408 && f <= 2483)
        return (f - 2407) / 5;
    if (f == 2484)
        return 14;
    if (f >= 2512 && f <= 2751)
        return 15 + (f - 2512) / 20;
    if (f >= 5170 && f <= 5920)
        return (f - 5000) / 5;
    DFS_CFG_LOG("Invalid frequency : %d", f);
    cmnos_error_trace_record();
    return 0;
}

uint32_t phyrf_dfs_GetChanIndex(uint32_t ieee)
{
    for (uint32_t i = 0; i < DFS_CHAN_TABLE; i++)
        if (k_chans.e[i].ieee == ieee)
            return i;
    return DFS_CHAN_INDEX_NONE;
}

phyrf_dfs_state_rec *phyrf_dfs_GetStateRecord(void) { return &g_state; }

uint32_t phyrf_dfs_GetGroupState(uint32_t n)
{
    const uint8_t *g = nullptr;
    for (const auto &grp : k_groups)
        if (n >= grp[0] && n <= grp[1])
            g = grp;
    if (g == nullptr)
        return 3;
    uint32_t m = 3;
    for (uint32_t c = g[0]; c <= g[1]; c += 4) {
        const uint32_t i = phyrf_dfs_GetChanIndex(c);
        const uint32_t s = i < DFS_CHAN_TABLE ? (g_state.ent[i][0] & 0xFu) : 3u;
        m = s < m ? s : m;
    }
    if (m == 0 || m == 3)
        return m;
    const uint32_t own = phyrf_dfs_GetChanIndex(n);
    if (own >= DFS_CHAN_TABLE)
        return 3;
    return (g_state.ent[own][1] & 0x8u) != 0 ? 0u : m;
}

/* ---- configuration -------------------------------------------------------------------------- */

uint32_t phyrf_dfs_EtsiUpperBand(uint32_t freq, uint32_t width)
{
    const uint32_t lo = freq - width / 2, hi = freq + width / 2;
    const bool lo_in = lo >= 5726 && lo <= 5864, hi_in = hi >= 5726 && hi <= 5864;
    return lo_in || hi_in || hi == 5725 ? 1u : 0u;
}

uint32_t phyrf_dfs_Configure(phyrf_phy_ctx *phy, phyrf_dfs_inst *inst)
{
    if (inst == nullptr || inst->ic_curchan == nullptr)
        return 1;
    phyrf_dfs_chan_rec *c = inst->ic_curchan;
    const uint32_t d = inst->domain;
    log_domain(d);
    uint32_t rows = 0;
    const dfs_radar_row *t = phyrf_dfs_radar_table(d, &rows);
    uint32_t chirp = 0;
    if (d == DFS_DOMAIN_ETSI) {
        const uint32_t w = rec_width_mhz(c);
        bool upper;
        if (c->flags & DFS_CHREC_F_8080)
            upper = phyrf_dfs_EtsiUpperBand(c->cf1, w / 2) || phyrf_dfs_EtsiUpperBand(c->cf2, w / 2);
        else
            upper = phyrf_dfs_EtsiUpperBand(c->cf1 != 0 ? c->cf1 : c->freq, w);
        if (!upper && rows > DFS_ETSI_PLAIN_ROWS)
            rows = DFS_ETSI_PLAIN_ROWS;
    } else if (d == DFS_DOMAIN_FCC) {
        chirp = 1;
    } else if (d == DFS_DOMAIN_MKK || d == DFS_DOMAIN_MKKN) {
        chirp = c->freq >= DFS_MKK_CHIRP_FIRST_MHZ ? 1u : 0u;
    }
    inst->rows = rows;
    inst->chirp_rows = chirp;
    /* The detector's own channel record follows the instance's. */
    phyrf_dfs_configure_channel(c->freq, c->cf1 != 0 ? c->cf1 : c->freq, rec_width_mhz(c));
    const uint32_t fail = t == nullptr ? 1u : (uint32_t)dfs_InitRadarFilters(d, t, rows);
    if (fail != 0) {
        DFS_CFG_LOG("%s[%d]: DFS- Radar Detection Enabling Failed", "phyrf_dfs_Configure", phy_id_of(phy));
        inst->radar_enabled = 0;
        return 1;
    }
    if ((inst->mode_word == DFS_MODE_IDLE || inst->mode_word == DFS_MODE_WAL) &&
        (c->status & DFS_CHREC_STATUS_RADAR_MASK) == DFS_CHREC_STATUS_CONFIGURED) {
        inst->radar_enabled = 1;
        const uint32_t idx = phyrf_dfs_GetChanIndex(c->ieee);
        if (idx != inst->chan_index)
            inst->chan_index = idx;
        const uint32_t answer = hcaBbCmd_dfs_1509(hcaPtrWord(phy), 1);
        inst->enable_rec = answer == 0 ? DFS_ENABLE_REC_OK : DFS_ENABLE_REC_FAIL;
        DFS_CFG_LOG("Enabled radar detection on channel %d\n", c->ieee);
    }
    inst->prdd_test = (uint8_t)(((d & 0x7u) << 3) | DFS_PRDD_RADAR_ENABLE);
    DFS_CFG_LOG("PRDD_Test_Radar_Enable");
    inst->configs++;
    return 0;
}

uint32_t phyrf_dfs_configure_channel(phyrf_phy_ctx *phy, uint32_t cf1, uint32_t cf2, uint32_t freq, uint32_t width_code,
                                     uint32_t ref40, uint32_t flag_sel, uint32_t w8, uint32_t w9, uint32_t domain)
{
    const uint32_t map = hcaBbCmd_dfs_1506(hcaPtrWord(phy));
    uint32_t result = 1;
    for (uint32_t i = 0; i < 8; i++) {
        if ((map & (1u << i)) == 0)
            continue;
        phyrf_dfs_inst *inst = phyrf_dfs_inst_get(i);
        if (inst == nullptr) {
            DFS_CFG_LOG("%s: DFS ic is Invalid", "phyrf_dfs_configure_channel");
            return 1;
        }
        if (inst->ic_curchan == nullptr)
            inst->ic_curchan = &g_chan_rec[i];
        phyrf_dfs_chan_rec *c = inst->ic_curchan;
        memset(c, 0, sizeof *c);
        inst->domain = domain;
        c->freq = freq;
        c->ieee = (uint8_t)dfs_FreqToIeee(freq);
        c->cf1 = cf1;
        c->cf2 = cf2;
        c->width_code = width_code;
        /* The WAL's words are MHz values; any others must not overflow. */
        const int64_t diff = (int64_t)freq - (int64_t)cf1;
        c->freq_diff = diff > INT32_MAX ? INT32_MAX : diff < INT32_MIN ? INT32_MIN : (int32_t)diff;
        if (c->ieee >= 34 && c->ieee <= 165)
            c->flags |= DFS_CHREC_F_5G;
        const bool radar = phyrf_regulatory_IsRadarChan(cf1 != 0 ? cf1 : freq, freq < 3000 ? 1u : 0u) != 0;
        DFS_CFG_LOG("DFS_DUMPS : req_chan=%d, ic_ieee_chan=%d, center_freq1=%d, center_freq2=%d, chan_width=%d, DFS- "
                    "CHANNEL = %s\n",
                    freq,
                    c->ieee,
                    cf1,
                    cf2,
                    width_code,
                    radar ? "YES" : "NO");
        if (!apply_width(c, width_code, ref40, flag_sel, cf2))
            DFS_CFG_LOG("%s: Recieved a wrong channel width %d", "phyrf_dfs_configure_channel", width_code);
        c->status |= DFS_CHREC_STATUS_CONFIGURED;
        inst->word4 = 4;
        if (w9 == 0) {
            inst->mode_word = DFS_MODE_WAL;
            inst->byte_field = (uint8_t)w8;
        }
        result = phyrf_dfs_Configure(phy, inst);
    }
    return result;
}

uint32_t phyrf_dfs_LogRegDomain(phyrf_phy_ctx *phy, uint32_t cf1, uint32_t cf2, uint32_t freq, uint32_t width_code,
                                uint32_t ref40, uint32_t flag_sel, uint32_t w8, uint32_t w9, uint32_t domain)
{
    const uint32_t id = phy_id_of(phy);
    stored_cfg *s = id < PHYRF_MAX_PHYS ? &g_stored[id] : nullptr;
    DFS_CFG_LOG("DFS_DUMPS regdomain %d phyId=%d g_DfsConfiguration=%d\n", domain, id, g_dfs_configuration);
    if (s == nullptr)
        return 1;
    if (s->valid && s->freq == freq && s->domain == domain && s->width_code == width_code)
        return s->result;
    const uint32_t r = phyrf_dfs_configure_channel(phy, cf1, cf2, freq, width_code, ref40, flag_sel, w8, w9, domain);
    *s = stored_cfg{1, freq, domain, width_code, r};
    g_dfs_configuration = r;
    return r;
}
