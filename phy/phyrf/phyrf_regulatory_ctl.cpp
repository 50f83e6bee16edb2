/*
 * CTL parameters and the sub-band CTL table of the regulatory set-up.
 */
#include "phy/phyrf/phyrf_regulatory_ctl.h"

#include <cstring>

#include "phy/phyrf/phyrf_regulatory_v2.h"
#include "phy/tpc/phyrf_tpc_pkt.h"
#include "platform/hostdata/platform_bdf_and_cal.h"
#include "platform/log/wlan_log.h"

#define REG_CTL_LOG_MODULE 3u
#define REG_CTL_LOG_LEVEL 4u
/* Domain rows whose rule counts add up to more than this store no CTL. */
#define REG_CTL_MAX_RULES 20u

namespace {

phyrf_ctl_state g_ctl;

uint16_t rd16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

int8_t stored(uint8_t v) { return v == 0xFFu ? static_cast<int8_t>(PHYRF_CTL_NONE) : static_cast<int8_t>(v); }

const uint8_t *row_of(const uint8_t *table, uint32_t n, uint32_t idx, uint32_t size)
{
    return table != nullptr && idx < n ? table + idx * size : nullptr;
}

/* The domain code's pair row, or null. */
const uint8_t *find_domain(const phyrf_reg_tables &t, uint32_t code)
{
    for (uint32_t i = 0; t.pairs != nullptr && i < t.n_pairs; i++) {
        const uint8_t *p = t.pairs + i * REGDB_PAIR_BYTES;
        if (rd16(p) == code)
            return p;
    }
    return nullptr;
}

void store_domain(const phyrf_reg_tables &t, uint32_t code)
{
    uint8_t rec[2] = {0, 0};
    const uint8_t *p = find_domain(t, code);
    if (p != nullptr) {
        const uint8_t *d5 = row_of(t.domains_5g, t.n_domains_5g, p[2], REGDB_DOMAIN_BYTES);
        const uint8_t *d2 = row_of(t.domains_2g, t.n_domains_2g, p[3], REGDB_DOMAIN_BYTES);
        if (d5 != nullptr && d2 != nullptr && static_cast<uint32_t>(d5[4]) + d2[4] <= REG_CTL_MAX_RULES)
            rec[0] = d5[0], rec[1] = d2[0];
    }
    phyrf_regulatory_StoreCtlParams(code, rec, sizeof rec);
}

const uint8_t *find_country(const phyrf_reg_tables &t, uint32_t code)
{
    for (uint32_t i = 0; t.countries != nullptr && i < t.n_countries; i++) {
        const uint8_t *c = t.countries + i * REGDB_COUNTRY_BYTES;
        if (rd16(c) == code)
            return c;
    }
    return nullptr;
}

const uint8_t *find_alpha2(const phyrf_reg_tables &t, uint8_t a, uint8_t b, uint8_t variant)
{
    for (uint32_t i = 0; t.countries != nullptr && i < t.n_countries; i++) {
        const uint8_t *c = t.countries + i * REGDB_COUNTRY_BYTES;
        if (c[5] == a && c[6] == b && c[7] == variant)
            return c;
    }
    return nullptr;
}

}  // namespace

const phyrf_ctl_state *phyrf_regulatory_ctl_state(void) { return &g_ctl; }

void phyrf_regulatory_ctl_reset(void) { g_ctl = phyrf_ctl_state{}; }

void phyrf_regulatory_StoreCtlParams(uint32_t domain, const uint8_t *bytes, uint32_t len)
{
    const uint8_t c5 = bytes != nullptr && len > 0 ? bytes[0] : 0u;
    const uint8_t c2 = bytes != nullptr && len > 1 ? bytes[1] : 0u;
    g_ctl.domain = static_cast<uint16_t>(domain);
    g_ctl.ctl5 = stored(c5);
    g_ctl.ctl2 = stored(c2);
    if (bytes != nullptr && len > 2 && bytes[2] == PHYRF_CTL_EXT_MARK)
        for (uint32_t i = 0; i < PHYRF_CTL_EXT_BYTES && 3 + i < len; i++)
            g_ctl.ext[i] = bytes[3 + i];
    if ((domain & 0xFFFFu) == 0 && c5 == 0 && c2 == 0) {
        memset(g_ctl.power, PHYRF_CTL_POWER_FILL, sizeof g_ctl.power);
        memset(g_ctl.sub, 0, sizeof g_ctl.sub);
    }
}

void phyrf_regulatory_SetCountryCode(uint32_t code)
{
    const phyrf_reg_tables &t = *phyrf_regulatory_Tables();
    code &= 0xFFFFu;
    if (code == 0) {
        phyrf_regulatory_StoreCtlParams(0, nullptr, 0);
        return;
    }
    if ((code & 0x8000u) == 0) {
        store_domain(t, code & 0xFFFu);
        return;
    }
    const uint8_t *c = find_country(t, code & 0x7FFFu);
    uint8_t a = 'U', b = 'S', variant = 0;
    if (c == nullptr || (c[5] == 0 && c[6] == 0)) {
        WLAN_LOG(REG_CTL_LOG_MODULE, REG_CTL_LOG_LEVEL, "Invalid country code. Setting to \"US\".");
        if (c != nullptr)
            variant = c[7];
    } else {
        a = c[5], b = c[6], variant = c[7];
    }
    const uint8_t *row = find_alpha2(t, a, b, variant);
    if (row == nullptr) {
        WLAN_LOG(REG_CTL_LOG_MODULE,
                 REG_CTL_LOG_LEVEL,
                 "Invalid country_code/domain_code. No currentRD or ctl value change.");
        phyrf_regulatory_StoreCtlParams(code, nullptr, 0);
        return;
    }
    const uint8_t *d6 = row_of(t.domains_6g, t.n_domains_6g, row[4], REGDB_DOMAIN_6G_BYTES);
    if (d6 != nullptr)
        g_ctl.ctl6 = stored(d6[0]);
    store_domain(t, rd16(row + 2));
}

int32_t phyrf_regulatory_SetSubBandCtl(const uint8_t *row, uint32_t index)
{
    if (row == nullptr || index >= PHYRF_CTL_SUBBAND_ROWS)
        return -1;
    if (index == 0)
        memset(g_ctl.sub, 0, sizeof g_ctl.sub);
    phyrf_subband_ctl &r = g_ctl.sub[index];
    r.start = rd16(row);
    r.end = rd16(row + 2);
    r.ctl = row[9];
    WLAN_LOG(REG_CTL_LOG_MODULE,
             REG_CTL_LOG_LEVEL,
             "Sub-Band CTL Enabled 5GHz_RegRule_Index: %d, start_freq: %d, end_freq: %d, CTL_VAL: %d\n",
             index,
             (uint32_t)r.start,
             (uint32_t)r.end,
             (uint32_t)r.ctl);
    return 0;
}

uint8_t phyrf_regulatory_GetCtlValue(uint32_t mhz)
{
    if (mhz > 5920)
        return static_cast<uint8_t>(g_ctl.ctl6) & 0xF0u;
    if (mhz <= 4800)
        return static_cast<uint8_t>(g_ctl.ctl2) & 0xF0u;
    const bool log = phyrf_tpc_pkt_state_get(nullptr)->cfg.cfgLog != 0;
    for (uint32_t i = 0; i < PHYRF_CTL_SUBBAND_ROWS && g_ctl.sub[i].start != 0; i++) {
        const phyrf_subband_ctl &r = g_ctl.sub[i];
        if (r.start <= mhz && mhz < r.end && r.ctl != 0) {
            if (log)
                WLAN_LOG(REG_CTL_LOG_MODULE,
                         REG_CTL_LOG_LEVEL,
                         "Sub-Band CTL Enabled curr_chan : %d,  CTL_VAL: %d, 5GHz_RegRule_Index: %d\n",
                         mhz,
                         (uint32_t)r.ctl,
                         i);
            return r.ctl & 0xF0u;
        }
    }
    if (log)
        WLAN_LOG(REG_CTL_LOG_MODULE,
                 REG_CTL_LOG_LEVEL,
                 "Sub-Band CTL Enabled but return default val curr_chan : %d,  CTL_VAL: %d, 5GHz_RegRule_Index: %d\n",
                 mhz,
                 (uint32_t)(uint8_t)g_ctl.ctl5,
                 PHYRF_CTL_SUBBAND_ROWS);
    return static_cast<uint8_t>(g_ctl.ctl5) & 0xF0u;
}

uint32_t phyrf_regulatory_GetLpiFlagOf(uint32_t kind)
{
    uint32_t len = 0;
    const uint32_t area = plat_regdb_get(&len);
    return phyrf_regulatory_LpiFlagOfImage(reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(area)), len, kind);
}

uint32_t phyrf_regulatory_LpiFlagOfImage(const uint8_t *img, uint32_t len, uint32_t kind)
{
    if (img == nullptr || len <= PHYRF_REGDB_LPI_FLAG1_AT)
        return 0;
    if (img[PHYRF_REGDB_SELECTED_AT] == 0)
        return 0;
    return img[kind == 1 ? PHYRF_REGDB_LPI_FLAG1_AT : PHYRF_REGDB_LPI_FLAG0_AT] != 0 ? 1u : 0u;
}

uint32_t phyrf_regulatory_GetLpiFlag(void) { return phyrf_regulatory_GetLpiFlagOf(0); }
