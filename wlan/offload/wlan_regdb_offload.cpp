/*
 * The regulatory database offload (see wlan_regdb_offload.h).
 *
 * The WLAN start-up calls wlan_regdb_register once on the platform thread:
 * it announces the services and registers the regulatory command table
 * (0x3a001, 0x3a004, and the AFC command 0x3a005).  The host's "set init country" command asks the
 * PHY/RF layer's regulatory database for the rules of a country and sends
 * them as the channel-list event 0x3a001; the DFS region of the answer
 * becomes the MAC's DFS domain, which the vdev start checks a DFS
 * channel's domain against.  The host's WMI init runs wlan_regdb_init per
 * MAC on "WLAN RT0".
 */
#include "wlan/offload/wlan_regdb_offload.h"

#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "phy/phyrf/phyrf_regulatory_v2.h"
#include "platform/log/wlan_log.h"
#include "types/le_bytes.h"
#include "types/wmi_ids.h"
#include "wal/wal_dfs.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "wlan/offload/wlan_regdb_afc.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev_start.h"
#include "wlan/wmi/wlan_wmi_evt.h"

#define WLAN_REGDB_LOG_MODULE 6u
#define WLAN_REGDB_LOG_INFO 3u
#define WLAN_REGDB_LOG_WARN 5u

#define WLAN_REGDB_CHAN_LIST_TAG 0x261u
#define WLAN_REGDB_CHAN_LIST_BYTES 56u
#define WLAN_REGDB_RULE_TAG 0x260u
#define WLAN_REGDB_RULE_TLV_BYTES 12u
/* The database's rules: {start, end, maximum bandwidth, flags (16 bits
 * each), power, antenna gain, two spare bytes}. */
#define WLAN_REGDB_RULE_IN_BYTES 12u
/* The event's fixed part: the fixed TLV and the array's header. */
#define WLAN_REGDB_EVT_FIXED_BYTES (4u + WLAN_REGDB_CHAN_LIST_BYTES + 4u)
/* The database's rule room: two domains of their most rules. */
#define WLAN_REGDB_DB_RULES (2u * REGDB_DOMAIN_MAX_RULES)
/* The extended resolution's rules: 2.4 and 5 GHz, and the 6 GHz rules of
 * nine client type and power mode pairs. */
#define WLAN_REGDB_EXT_RULE_BYTES 16u
#define WLAN_REGDB_EXT_MAX_RULES (WLAN_REGDB_DB_RULES + 9u * REGDB_6G_SLOTS)
#define WLAN_REGDB_EXT_TAG 0x3AAu
#define WLAN_REGDB_EXT_FIXED_BYTES 312u
#define WLAN_REGDB_RULE_6G_TAG 0x3ABu

uint8_t g_wlan_regdb_ext_event;

namespace {

uint32_t wlan_regdb_inits[2];
uint32_t wlan_regdb_last_variant[2];
/* The country each MAC's rules were last sent for: {set, cc type, value}. */
struct last_country {
    uint8_t set, cc_type;
    uint32_t cc_value;
};
last_country g_last[WAL_SOC_MAX_PDEVS];

const wmi_dispatch_entry k_entries[] = {
    {wlan_regdb_chan_list_cmd, WMI_REG_CHAN_LIST_CC_CMDID, 0, 0},
    {wlan_regdb_set_init_country_cmd, WMI_SET_INIT_COUNTRY_CMDID, 0, 0},
    {wlan_regdb_afc_cmd, WMI_AFC_CMDID, 0, 0},
};
wmi_dispatch_tbl g_tbl = {
    nullptr,
    0,
    0xFFFFFF,
    sizeof k_entries / sizeof k_entries[0],
    k_entries,
    WMI_EXEC_MODE_INLINE,
};

}  // namespace

void wlan_regdb_register(wlan_ctx *dev)
{
    WLAN_LOG(WLAN_REGDB_LOG_MODULE, WLAN_REGDB_LOG_INFO, " register - WMI_SERVICE_REGULATORY_DB ");
    static const uint32_t services[] = {117, 295, 323, 336, 352, 393};
    for (uint32_t svc : services)
        wlan_wmi_service_set(dev, svc);
    wmi_register_dispatch_table(&g_tbl);
    wlan_regdb_afc_attach();
}

const wmi_dispatch_tbl *wlan_regdb_wmi_tbl_get(void) { return &g_tbl; }

/* Records the init and its variant and reports the MAC's default rules. */
void wlan_regdb_init(wlan_ctx *dev, uint32_t mac_id, uint32_t chan_prio)
{
    (void)dev;
    if (mac_id >= 2)
        return;
    wlan_regdb_inits[mac_id]++;
    wlan_regdb_last_variant[mac_id] = chan_prio ? 1 : 0;
    (void)wlan_regdb_send_default_rules(mac_id);
}

int32_t wlan_regdb_send_default_rules(uint32_t mac_id)
{
    uint32_t country = 0, pair = 0;
    phyrf_regulatory_Programmed(&country, &pair);
    uint32_t cc_type, value;
    if (pair != 0) {
        WLAN_LOG(
            WLAN_REGDB_LOG_MODULE, WLAN_REGDB_LOG_INFO, "REGDB: get valid country_code/domain_code from OTP %d.", pair);
        cc_type = WLAN_REGDB_CC_DOMAIN, value = pair;
    } else if (country != 0) {
        WLAN_LOG(WLAN_REGDB_LOG_MODULE,
                 WLAN_REGDB_LOG_INFO,
                 "REGDB: get valid country_code/domain_code from BDF %d.",
                 country);
        cc_type = WLAN_REGDB_CC_NUMBER, value = country;
    } else {
        WLAN_LOG(WLAN_REGDB_LOG_MODULE,
                 WLAN_REGDB_LOG_INFO,
                 "REGDB: neither OTP nor BDF valid value for country_code/domain_code.");
        return -1;
    }
    return g_wlan_regdb_ext_event ? wlan_regdb_send_reg_rules_ext(mac_id, 1, cc_type, value)
                                  : wlan_regdb_send_reg_rules(mac_id, 1, cc_type, value);
}

void wlan_regdb_reset(void)
{
    for (last_country &l : g_last)
        l = last_country{};
}

uint32_t wlan_regdb_init_count(uint32_t mac_id, uint32_t *last_variant)
{
    if (mac_id >= 2)
        return 0;
    if (last_variant)
        *last_variant = wlan_regdb_last_variant[mac_id];
    return wlan_regdb_inits[mac_id];
}

int32_t wlan_regdb_send_reg_rules(uint32_t mac_id, uint32_t get_type, uint32_t cc_type, uint32_t cc_value)
{
    WLAN_LOG(WLAN_REGDB_LOG_MODULE,
             WLAN_REGDB_LOG_INFO,
             "REGDB send reg rules for mac_id=%d get_type=%d cc_type=%d cc_value=%x",
             mac_id,
             get_type,
             cc_type,
             cc_value);
    if (get_type > 1) {
        WLAN_LOG(WLAN_REGDB_LOG_MODULE, WLAN_REGDB_LOG_WARN, "REGDB fail - invalid get type");
        return -1;
    }
    if (cc_type > WLAN_REGDB_CC_DOMAIN) {
        WLAN_LOG(WLAN_REGDB_LOG_MODULE, WLAN_REGDB_LOG_WARN, "REGDB fail - invalid country code input");
        return -1;
    }
    wal_pdev *pdev = mac_id < wal_soc_pdev_count() ? wal_soc_get_pdev(mac_id) : nullptr;
    if (pdev == nullptr)
        return -1;
    uint8_t alpha2[2] = {(uint8_t)cc_value, (uint8_t)(cc_value >> 8)};
    if (cc_type == WLAN_REGDB_CC_ALPHA2)
        WLAN_LOG(
            WLAN_REGDB_LOG_MODULE, WLAN_REGDB_LOG_INFO, "REGDB send reg rules for alpha2: %c %c", alpha2[0], alpha2[1]);
    uint32_t country_id = cc_type == WLAN_REGDB_CC_NUMBER ? cc_value : 0u;
    uint32_t domain_code = cc_type == WLAN_REGDB_CC_DOMAIN ? cc_value : 0u;
    uint8_t n_2g = 0, n_5g = 0, min_bw_2g = 0, max_bw_2g = 0, min_bw_5g = 0;
    uint16_t dfs_region = 0, phy_bitmap = 0, max_bw_5g = 0, vlp = 0;
    uint8_t rules[WLAN_REGDB_DB_RULES * WLAN_REGDB_RULE_IN_BYTES] = {};
    reg_info_outputs out{};
    out.alpha2 = alpha2;
    out.max_rules = WLAN_REGDB_DB_RULES;
    out.country_id = &country_id;
    out.domain_code = &domain_code;
    out.n_2g = &n_2g;
    out.n_5g = &n_5g;
    out.dfs_region = &dfs_region;
    out.phy_bitmap = &phy_bitmap;
    out.min_bw_2g = &min_bw_2g;
    out.max_bw_2g = &max_bw_2g;
    out.min_bw_5g = &min_bw_5g;
    out.max_bw_5g = &max_bw_5g;
    out.rules = rules;
    out.vlp_priority_freq = &vlp;
    reg_info_request req{&out, 2, (uint8_t)get_type, (uint8_t)cc_type};
    const uint32_t status = phyrf_regulatory_GetRegInfoSimple(pdev->phy, &req);
    if (status != REGDB_OK && status != REGDB_WORLD) {
        WLAN_LOG(WLAN_REGDB_LOG_MODULE, WLAN_REGDB_LOG_WARN, "REGDB send reg rules failed - status=%d", status);
        return -1;
    }
    if (mac_id < WAL_SOC_MAX_PDEVS)
        g_last[mac_id] = last_country{1, (uint8_t)cc_type, cc_value};
    const uint32_t n = (uint32_t)n_2g + n_5g;
    if (n > WLAN_REGDB_PLAIN_MAX_RULES) {
        WLAN_LOG(WLAN_REGDB_LOG_MODULE, WLAN_REGDB_LOG_WARN, "REGDB send reg rules failed - status=%d", (uint32_t)-1);
        return -1;
    }
    /* The answer's DFS region is the MAC's DFS domain from now on. */
    if (wlan_vdev_start_mac *m = wlan_vdev_start_mac_get(mac_id))
        m->dfs_domain = dfs_region;
    const uint32_t len = WLAN_REGDB_EVT_FIXED_BYTES + (4u + WLAN_REGDB_RULE_TLV_BYTES) * n;
    wmi_evt_buf *e = wlan_wmi_event_alloc_c3(len);
    if (e == nullptr)
        return WMI_SEND_NO_BUF;
    uint8_t *p = e->payload;
    const uint32_t fixed[] = {WMI_TLV_HDR(WLAN_REGDB_CHAN_LIST_TAG, WLAN_REGDB_CHAN_LIST_BYTES),
                              mac_id,
                              0,
                              (uint32_t)alpha2[0] | (uint32_t)alpha2[1] << 8,
                              status,
                              country_id,
                              domain_code,
                              dfs_region,
                              phy_bitmap,
                              min_bw_2g,
                              max_bw_2g,
                              min_bw_5g,
                              max_bw_5g,
                              n_2g,
                              n_5g,
                              WMI_TLV_HDR(WMI_TLV_TAG_ARRAY_STRUC, (4u + WLAN_REGDB_RULE_TLV_BYTES) * n)};
    static_assert(sizeof fixed == WLAN_REGDB_EVT_FIXED_BYTES, "the channel list's fixed words");
    for (uint32_t i = 0; i < sizeof fixed / sizeof fixed[0]; i++)
        le::wr32(p + 4u * i, fixed[i]);
    uint8_t *r = p + WLAN_REGDB_EVT_FIXED_BYTES;
    for (uint32_t i = 0; i < n; i++, r += 4u + WLAN_REGDB_RULE_TLV_BYTES) {
        const uint8_t *in = rules + i * WLAN_REGDB_RULE_IN_BYTES;
        le::wr32(r, WMI_TLV_HDR(WLAN_REGDB_RULE_TAG, WLAN_REGDB_RULE_TLV_BYTES));
        le::wr32(r + 4, (uint32_t)le::rd16(in) | (uint32_t)le::rd16(in + 2) << 16);
        le::wr32(r + 8, (uint32_t)le::rd16(in + 4) | (uint32_t)in[8] << 16 | (uint32_t)in[9] << 24);
        le::wr32(r + 12, le::rd16(in + 6));
    }
    wmi_event_send(e, WMI_REG_CHAN_LIST_CC_EVENTID, len);
    return 0;
}

namespace {

/* One extended resolution's outputs. */
struct ext_result {
    uint8_t alpha2[2];
    uint32_t country_id, domain_code;
    uint8_t n_2g, n_5g, min_bw_2g, max_bw_2g, min_bw_5g;
    uint16_t dfs_region, phy_bitmap, max_bw_5g, vlp;
    reg_info_outputs out;
    uint32_t status;
};
uint8_t g_ext_plain[WLAN_REGDB_DB_RULES * WLAN_REGDB_RULE_IN_BYTES];
uint8_t g_ext_rules[WLAN_REGDB_EXT_MAX_RULES * WLAN_REGDB_EXT_RULE_BYTES];

void ext_resolve(wal_pdev *pdev, uint32_t get_type, uint32_t cc_type, uint32_t cc_value, ext_result &r)
{
    r = ext_result{};
    r.alpha2[0] = (uint8_t)cc_value, r.alpha2[1] = (uint8_t)(cc_value >> 8);
    r.country_id = cc_type == WLAN_REGDB_CC_NUMBER ? cc_value : 0u;
    r.domain_code = cc_type == WLAN_REGDB_CC_DOMAIN ? cc_value : 0u;
    memset(g_ext_rules, 0, sizeof g_ext_rules);
    reg_info_outputs &o = r.out;
    o.alpha2 = r.alpha2;
    o.max_rules = WLAN_REGDB_EXT_MAX_RULES;
    o.country_id = &r.country_id;
    o.domain_code = &r.domain_code;
    o.n_2g = &r.n_2g;
    o.n_5g = &r.n_5g;
    o.dfs_region = &r.dfs_region;
    o.phy_bitmap = &r.phy_bitmap;
    o.min_bw_2g = &r.min_bw_2g;
    o.max_bw_2g = &r.max_bw_2g;
    o.min_bw_5g = &r.min_bw_5g;
    o.max_bw_5g = &r.max_bw_5g;
    o.rules = g_ext_plain;
    o.vlp_priority_freq = &r.vlp;
    o.ext_rules = g_ext_rules;
    reg_info_request req{&o, 2, (uint8_t)get_type, (uint8_t)cc_type};
    r.status = phyrf_regulatory_GetRegInfoExt(pdev->phy, &req);
}

}  // namespace

uint32_t wlan_regdb_resolve_6g_rules(uint32_t mac_id)
{
    wal_pdev *pdev = mac_id < wal_soc_pdev_count() ? wal_soc_get_pdev(mac_id) : nullptr;
    if (pdev == nullptr)
        return REGDB_MISMATCH;
    const last_country lc = mac_id < WAL_SOC_MAX_PDEVS ? g_last[mac_id] : last_country{};
    /* Without a country of the host's, the programmed one. */
    static ext_result r;
    ext_resolve(pdev, lc.set ? 0u : 1u, lc.set ? lc.cc_type : WLAN_REGDB_CC_ALPHA2, lc.cc_value, r);
    return r.status;
}

int32_t wlan_regdb_send_reg_rules_ext(uint32_t mac_id, uint32_t get_type, uint32_t cc_type, uint32_t cc_value)
{
    if (get_type > 1) {
        WLAN_LOG(WLAN_REGDB_LOG_MODULE, WLAN_REGDB_LOG_WARN, "REGDB fail - invalid get type");
        return -1;
    }
    if (cc_type > WLAN_REGDB_CC_DOMAIN) {
        WLAN_LOG(WLAN_REGDB_LOG_MODULE, WLAN_REGDB_LOG_WARN, "REGDB fail - invalid country code input");
        return -1;
    }
    wal_pdev *pdev = mac_id < wal_soc_pdev_count() ? wal_soc_get_pdev(mac_id) : nullptr;
    if (pdev == nullptr)
        return -1;
    static ext_result r;
    ext_resolve(pdev, get_type, cc_type, cc_value, r);
    if (r.status != REGDB_OK && r.status != REGDB_WORLD) {
        WLAN_LOG(WLAN_REGDB_LOG_MODULE, WLAN_REGDB_LOG_WARN, "REGDB send reg rules failed - status=%d", r.status);
        return -1;
    }
    if (mac_id < WAL_SOC_MAX_PDEVS)
        g_last[mac_id] = last_country{1, (uint8_t)cc_type, cc_value};
    if (wlan_vdev_start_mac *m = wlan_vdev_start_mac_get(mac_id))
        m->dfs_domain = r.dfs_region;
    uint32_t n6 = 0;
    for (uint32_t c = 0; c < 3; c++)
        for (uint32_t m = 0; m < 3; m++)
            n6 += r.out.n_6g[c][m];
    const uint32_t n = (uint32_t)r.n_2g + r.n_5g;
    if (n + n6 > WLAN_REGDB_EXT_MAX_RULES) {
        WLAN_LOG(WLAN_REGDB_LOG_MODULE, WLAN_REGDB_LOG_WARN, "RegDB EXT Rules Assert - %d\n", n + n6);
        return -1;
    }
    const uint32_t rec = 4u + WLAN_REGDB_EXT_RULE_BYTES - 4u;
    const uint32_t len = 4u + WLAN_REGDB_EXT_FIXED_BYTES + 4u + rec * n + 4u + rec * n6;
    /* Past one buffer the event spans several. */
    wmi_evt_buf *e = len <= WMI_EVT_PAYLOAD_MAX ? wlan_wmi_event_alloc_c3(len) : wmi_event_alloc_large(len);
    if (e == nullptr)
        return WMI_SEND_NO_BUF;
    /* A large event is written where its carrier's data points. */
    uint8_t *p = len <= WMI_EVT_PAYLOAD_MAX ? e->payload : e->data;
    memset(p, 0, len);
    le::wr32(p, WMI_TLV_HDR(WLAN_REGDB_EXT_TAG, WLAN_REGDB_EXT_FIXED_BYTES));
    const uint32_t head[] = {mac_id,
                             0,
                             (uint32_t)r.alpha2[0] | (uint32_t)r.alpha2[1] << 8,
                             r.status,
                             r.country_id,
                             r.domain_code,
                             r.dfs_region,
                             r.phy_bitmap,
                             r.min_bw_2g,
                             r.max_bw_2g,
                             r.min_bw_5g,
                             r.max_bw_5g,
                             r.n_2g,
                             r.n_5g,
                             r.out.superdomain};
    uint32_t at = 4;
    for (uint32_t w : head)
        le::wr32(p + at, w), at += 4;
    /* Per client type and power mode: rule count, minimum and maximum
     * bandwidth, 6 GHz domain code. */
    for (uint32_t c = 0; c < 3; c++)
        for (uint32_t m = 0; m < 3; m++) {
            const uint32_t k = 3 * c + m;
            le::wr32(p + 4 + 4 * (15 + k), r.out.n_6g[c][m]);
            le::wr32(p + 4 + 4 * (24 + k), r.out.min_bw_6g[c][m]);
            le::wr32(p + 4 + 4 * (33 + k), r.out.max_bw_6g[c][m]);
            le::wr32(p + 4 + 4 * (42 + k), r.out.code_6g[c][m]);
        }
    at = 4u + WLAN_REGDB_EXT_FIXED_BYTES;
    const uint32_t counts[2] = {n, n6};
    const uint8_t *in = g_ext_rules;
    for (uint32_t a = 0; a < 2; a++) {
        le::wr32(p + at, WMI_TLV_HDR(WMI_TLV_TAG_ARRAY_STRUC, rec * counts[a]));
        at += 4;
        for (uint32_t i = 0; i < counts[a]; i++, in += WLAN_REGDB_EXT_RULE_BYTES, at += rec) {
            le::wr32(p + at, WMI_TLV_HDR(a == 0 ? WLAN_REGDB_RULE_TAG : WLAN_REGDB_RULE_6G_TAG, rec - 4u));
            le::wr32(p + at + 4, (uint32_t)le::rd16(in) | (uint32_t)le::rd16(in + 2) << 16);
            le::wr32(p + at + 8, (uint32_t)le::rd16(in + 4) | (uint32_t)in[6] << 16 | (uint32_t)in[7] << 24);
            le::wr32(p + at + 12, (uint32_t)le::rd16(in + 8) | (uint32_t)in[12] << 16 | (uint32_t)in[14] << 24);
        }
    }
    WLAN_LOG(WLAN_REGDB_LOG_MODULE,
             WLAN_REGDB_LOG_INFO,
             "RegDB - Sent WMI_REG_CHAN_LIST_CC_EXT_EVENT evt_len: %d, num_of_channels: %d",
             len,
             n + n6);
    wmi_event_send(e, WMI_REG_CHAN_LIST_CC_EXT_EVENTID, len);
    return 0;
}

void wlan_regdb_chan_list_cmd(void *, uint32_t, wmi_parsed_ent *, uint32_t) {}

void wlan_regdb_set_init_country_cmd(void *, uint32_t, wmi_parsed_ent *tlvs, uint32_t)
{
    const wmi_tlv_view v = wmi_tlv_view_of(tlvs);
    if (v.p == nullptr)
        return;
    const uint32_t pdev_id = wmi_tlv_view_word(v, 4), cc_type = wmi_tlv_view_word(v, 8),
                   cc_value = wmi_tlv_view_word(v, 12);
    WLAN_LOG(WLAN_REGDB_LOG_MODULE,
             WLAN_REGDB_LOG_INFO,
             "REGDB set init country command pdev_id=%d, cc_type=%d, cc_value=%x",
             pdev_id,
             cc_type,
             cc_value);
    if (cc_type > WLAN_REGDB_CC_DOMAIN) {
        WLAN_LOG(WLAN_REGDB_LOG_MODULE, WLAN_REGDB_LOG_WARN, "REGDB fail - invalid country code input");
        return;
    }
    const uint32_t n = wal_soc_pdev_count() < WAL_SOC_MAX_PDEVS ? wal_soc_pdev_count() : WAL_SOC_MAX_PDEVS;
    if (pdev_id > n) {
        WLAN_LOG(WLAN_REGDB_LOG_MODULE, WLAN_REGDB_LOG_WARN, "REGDB set init country: no pdev for pdev_id=%d", pdev_id);
        return;
    }
    for (uint32_t m = 0; m < n; m++) {
        if (pdev_id != 0 && pdev_id != m + 1u)
            continue;
        if (g_wlan_regdb_ext_event)
            (void)wlan_regdb_send_reg_rules_ext(m, 0, cc_type, cc_value);
        else
            (void)wlan_regdb_send_reg_rules(m, 0, cc_type, cc_value);
        wal_dfs_nol_clear(wal_soc_get_pdev(m));
    }
}
