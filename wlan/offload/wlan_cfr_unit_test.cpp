/*
 * The host's CFR unit test (see wlan_cfr_unit_test.h).
 */
#include "wlan/offload/wlan_cfr_unit_test.h"

#include <cstring>

#include "platform/log/wlan_log.h"
#include "types/le_bytes.h"
#include "types/wmi_dispatch_tbl.h"
#include "types/wmi_ids.h"
#include "wal/wal_soc.h"
#include "wlan/rtt/wlan_cfr.h"
#include "wlan/wlan_vdev.h"

#define CFR_UT_LOG_MODULE 10u
#define CFR_UT_LOG_INFO 1u
#define CFR_UT_LOG_ERR 3u

#define CFR_UT_NO_MAC 0xFFu

namespace {

wlan_cfr_ut_filter_cmd g_cmd;
uint32_t g_sent;

struct subcmd {
    uint32_t num_args; /* exact, the sub-command included */
    uint32_t (*fn)(const uint32_t *args);
    void (*missing)(void);
};

void log_fields(void)
{
    WLAN_LOG(CFR_UT_LOG_MODULE,
             CFR_UT_LOG_INFO,
             "wmi_pdev_id = 0x%x filter_type = 0x%x capture_interval = 0x%x capture_duration = 0x%x "
             "filter_group_bitmap = 0x%x",
             g_cmd.wmi_pdev_id,
             g_cmd.filter_type,
             g_cmd.capture_interval,
             g_cmd.capture_duration,
             g_cmd.filter_group_bitmap);
    for (uint32_t g = 0; g < WLAN_CFR_UT_GROUPS; g++) {
        if ((g_cmd.filter_group_bitmap & (1u << g)) == 0)
            continue;
        const wlan_cfr_ut_group &e = g_cmd.groups[g];
        WLAN_LOG(CFR_UT_LOG_MODULE,
                 CFR_UT_LOG_INFO,
                 "filter_group_id = 0x%x filter_set_valid_mask = 0x%x bw_nss_filter = 0x%x mgmt_subtype_filter = 0x%x "
                 "ctrl_subtype_filter = 0x%x data_subtype_filter = 0x%x ",
                 e.filter_group_id,
                 e.filter_set_valid_mask,
                 e.bw_nss_filter,
                 e.mgmt_subtype_filter,
                 e.ctrl_subtype_filter,
                 e.data_subtype_filter);
        WLAN_LOG(CFR_UT_LOG_MODULE,
                 CFR_UT_LOG_INFO,
                 "ta_addr.mac_addr31to0 = 0x%x ta_addr.mac_addr47to32 = 0x%x ta_addr_mask.mac_addr31to0 = 0x%x "
                 "ta_addr_mask.mac_addr47to32 = 0x%x",
                 e.ta_addr[0],
                 e.ta_addr[1],
                 e.ta_mask[0],
                 e.ta_mask[1]);
        WLAN_LOG(CFR_UT_LOG_MODULE,
                 CFR_UT_LOG_INFO,
                 "ra_addr.mac_addr31to0 = 0x%x ra_addr.mac_addr47to32 = 0x%x ra_addr_mask.mac_addr31to0 = 0x%x "
                 "ra_addr_mask.mac_addr47to32 = 0x%x",
                 e.ra_addr[0],
                 e.ra_addr[1],
                 e.ra_mask[0],
                 e.ra_mask[1]);
    }
}

/* The group a sub-command names, or null (logged) past the last id. */
wlan_cfr_ut_group *group_of(uint32_t id)
{
    if (id >= WLAN_CFR_UT_GROUPS) {
        WLAN_LOG(CFR_UT_LOG_MODULE, CFR_UT_LOG_ERR, "CFR_UNIT_TEST_CMD: filter_group_id %d invalid", id);
        return nullptr;
    }
    wlan_cfr_ut_group *g = &g_cmd.groups[id];
    g->filter_group_id = id;
    g_cmd.filter_group_bitmap |= 1u << id;
    return g;
}

uint32_t set_filter(const uint32_t *a)
{
    g_cmd.wmi_pdev_id = a[1];
    g_cmd.filter_type = a[2] & 0x7Fu;
    g_cmd.capture_interval = a[3] & 0xFFFFFFu;
    g_cmd.capture_duration = a[4] & 0xFFFFFFu;
    return WLAN_CFR_UT_OK;
}

uint32_t set_group(const uint32_t *a)
{
    wlan_cfr_ut_group *g = group_of(a[1]);
    if (g == nullptr)
        return WLAN_CFR_UT_ERR_GROUP;
    g->filter_set_valid_mask = a[2] & 0x1FFu;
    return WLAN_CFR_UT_OK;
}

uint32_t set_addr(const uint32_t *a, uint32_t *addr, uint32_t *mask, uint32_t valid_bits)
{
    wlan_cfr_ut_group *g = group_of(a[1]);
    if (g == nullptr)
        return WLAN_CFR_UT_ERR_GROUP;
    addr[0] = a[2];
    addr[1] = a[3] & 0xFFFFu;
    mask[0] = a[4];
    mask[1] = a[5] & 0xFFFFu;
    g->filter_set_valid_mask |= valid_bits;
    return WLAN_CFR_UT_OK;
}

uint32_t set_ta(const uint32_t *a)
{
    if (a[1] >= WLAN_CFR_UT_GROUPS)
        return set_addr(a, nullptr, nullptr, 0);
    wlan_cfr_ut_group &g = g_cmd.groups[a[1]];
    return set_addr(a, g.ta_addr, g.ta_mask, 0x3u);
}

uint32_t set_ra(const uint32_t *a)
{
    if (a[1] >= WLAN_CFR_UT_GROUPS)
        return set_addr(a, nullptr, nullptr, 0);
    wlan_cfr_ut_group &g = g_cmd.groups[a[1]];
    return set_addr(a, g.ra_addr, g.ra_mask, 0xCu);
}

uint32_t set_extra(const uint32_t *a)
{
    wlan_cfr_ut_group *g = group_of(a[1]);
    if (g == nullptr)
        return WLAN_CFR_UT_ERR_GROUP;
    g->bw_nss_filter = (a[2] & 0x3Fu) | (a[3] & 0xFFu) << 16;
    g->mgmt_subtype_filter = a[4];
    g->ctrl_subtype_filter = a[5];
    g->data_subtype_filter = a[6];
    g->filter_set_valid_mask |= 0x1F0u;
    return WLAN_CFR_UT_OK;
}

/* Hands the filled command to the filter command's handler as the host
 * sends 0x44001: the fixed part, then each configured group in id order. */
void issue(void)
{
    static uint8_t tlv[4u + WLAN_CFR_FILTER_FIXED_BYTES + WLAN_CFR_UT_GROUPS * WLAN_CFR_FILTER_GROUP_BYTES];
    std::memset(tlv, 0, sizeof tlv);
    uint8_t *p = tlv + 4;
    le::wr32(p + 0, g_cmd.wmi_pdev_id);
    le::wr32(p + 4, g_cmd.filter_type);
    le::wr32(p + 8, g_cmd.capture_interval);
    le::wr32(p + 12, g_cmd.capture_duration);
    le::wr32(p + 32, g_cmd.filter_group_bitmap);
    uint32_t n = 0;
    for (uint32_t g = 0; g < WLAN_CFR_UT_GROUPS; g++) {
        if ((g_cmd.filter_group_bitmap & (1u << g)) == 0)
            continue;
        const wlan_cfr_ut_group &e = g_cmd.groups[g];
        const uint32_t words[WLAN_CFR_FILTER_GROUP_BYTES / 4u] = {g,
                                                                  e.filter_set_valid_mask,
                                                                  e.ta_addr[0],
                                                                  e.ta_addr[1],
                                                                  e.ta_mask[0],
                                                                  e.ta_mask[1],
                                                                  e.ra_addr[0],
                                                                  e.ra_addr[1],
                                                                  e.ra_mask[0],
                                                                  e.ra_mask[1],
                                                                  e.bw_nss_filter,
                                                                  e.mgmt_subtype_filter,
                                                                  e.ctrl_subtype_filter,
                                                                  e.data_subtype_filter,
                                                                  0};
        uint8_t *q = p + WLAN_CFR_FILTER_FIXED_BYTES + n * WLAN_CFR_FILTER_GROUP_BYTES;
        for (uint32_t k = 0; k < WLAN_CFR_FILTER_GROUP_BYTES / 4u; k++)
            le::wr32(q + 4u * k, words[k]);
        n++;
    }
    const uint32_t len = WLAN_CFR_FILTER_FIXED_BYTES + n * WLAN_CFR_FILTER_GROUP_BYTES;
    le::wr32(tlv, WLAN_CFR_FILTER_TAG << 16 | len);
    wmi_parsed_ent ent = {tlv, 1, 0};
    wlan_peer_cfr_capture_cmd_handler(nullptr, WMI_PEER_CFR_CAPTURE_FILTER_CMDID, &ent, 4u + len);
}

uint32_t send(const uint32_t *a)
{
    /* The MAC id is the host's: one the soc does not have never reaches
     * the power-management vote or the filter programming. */
    const uint32_t mac_id = a[1];
    if (mac_id >= wal_soc_pdev_count()) {
        WLAN_LOG(CFR_UT_LOG_MODULE,
                 CFR_UT_LOG_ERR,
                 "CFR_UNIT_TEST_CMD: mac_id %d invalid or greater than or equal to WLAN_MAC_MAX",
                 mac_id);
        return WLAN_CFR_UT_ERR_MAC;
    }
    log_fields();
    (void)wlan_cfr_pm_arb_req(mac_id, WLAN_CFR_PM_AWAKE);
    issue();
    g_sent++;
    if (a[2] != 0)
        wlan_cfr_ut_reset();
    return WLAN_CFR_UT_OK;
}

void missing_filter(void)
{
    WLAN_LOG(CFR_UT_LOG_MODULE,
             CFR_UT_LOG_ERR,
             "CFR_UNIT_TEST_CMD_SET_FILTER_CMD, there's some missing argument, cannot set here");
}
void missing_group(void)
{
    WLAN_LOG(CFR_UT_LOG_MODULE,
             CFR_UT_LOG_ERR,
             "CFR_UNIT_TEST_CMD_SET_EXTRA_PARAMS_CAPTURE_GROUP, there's some missing argument, cannot set here");
}
void missing_ta(void)
{
    WLAN_LOG(CFR_UT_LOG_MODULE,
             CFR_UT_LOG_ERR,
             "CFR_UNIT_TEST_CMD_SET_TA_AND_MASK, there's some missing argument, cannot set here");
}
void missing_ra(void)
{
    WLAN_LOG(CFR_UT_LOG_MODULE,
             CFR_UT_LOG_ERR,
             "CFR_UNIT_TEST_CMD_SET_RA_AND_MASK, there's some missing argument, cannot set here");
}
void missing_extra(void)
{
    WLAN_LOG(CFR_UT_LOG_MODULE,
             CFR_UT_LOG_ERR,
             "CFR_UNIT_TEST_CMD_SET_EXTRA_FIXED_PARAM, there's some missing argument, cannot set here");
}
void missing_send(void)
{
    WLAN_LOG(CFR_UT_LOG_MODULE,
             CFR_UT_LOG_ERR,
             "CFR_UNIT_TEST_CMD_WMI_CFR_CAPTURE_FILTER_CMDID, there's some missing argument, cannot set here");
}

const subcmd k_subcmds[WLAN_CFR_UT_SUBCMDS] = {
    {5, set_filter, missing_filter},
    {3, set_group, missing_group},
    {6, set_ta, missing_ta},
    {6, set_ra, missing_ra},
    {7, set_extra, missing_extra},
    {3, send, missing_send},
};

}  // namespace

uint32_t CFR_UNIT_TEST_CMD(uint32_t num_args, uint32_t *args, uint32_t vdev_id)
{
    const wlan_vdev *vdev = wlan_vdev_get(vdev_id);
    const uint32_t arg0 = args != nullptr && num_args > 0 ? args[0] : 0u;
    WLAN_LOG(CFR_UT_LOG_MODULE,
             CFR_UT_LOG_INFO,
             "<<< CFR_UNIT_TEST_CMD, num_args = %d arg0 = %d vdev_id = %d mac_id = %d",
             num_args,
             arg0,
             vdev_id,
             vdev != nullptr ? (uint32_t)vdev->mac_id : CFR_UT_NO_MAC);
    uint32_t status;
    if (args == nullptr || num_args == 0 || arg0 >= WLAN_CFR_UT_SUBCMDS) {
        status = WLAN_CFR_UT_ERR_SUBCMD;
    } else if (num_args != k_subcmds[arg0].num_args) {
        k_subcmds[arg0].missing();
        status = WLAN_CFR_UT_ERR_ARGS;
    } else {
        status = k_subcmds[arg0].fn(args);
    }
    WLAN_LOG(CFR_UT_LOG_MODULE, CFR_UT_LOG_INFO, ">>> CFR_UNIT_TEST_CMD, status = %d", status);
    return status;
}

void wlan_cfr_unit_test(uint32_t num_args, uint32_t *args, uint32_t vdev_id)
{
    (void)CFR_UNIT_TEST_CMD(num_args, args, vdev_id);
}

const wlan_cfr_ut_filter_cmd *wlan_cfr_ut_filter_cmd_get(void) { return &g_cmd; }

uint32_t wlan_cfr_ut_sent_count(void) { return g_sent; }

void wlan_cfr_ut_reset(void) { std::memset(&g_cmd, 0, sizeof g_cmd); }
