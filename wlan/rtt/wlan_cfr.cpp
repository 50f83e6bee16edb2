/*
 * The CFR filter command and the CFR client of the power-management
 * arbiter (see wlan_cfr.h).
 *
 * Every field comes from the host: the pdev id names a MAC only when the
 * soc has it, groups are read only while they lie wholly inside the TLV
 * the parser delivered, and a TLV shorter than the fixed part holds no
 * group.
 */
#include "wlan/rtt/wlan_cfr.h"

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "types/wmi_ids.h"
#include "wal/wal_cfir.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "whal/whal_cfir.h"
#include "wlan/offload/wlan_pm_arbiter.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wmi/wlan_wmi_evt.h"

#define WLAN_CFR_LOG_MODULE 5u
#define WLAN_CFR_LOG_INFO 3u
#define WLAN_CFR_LOG_ERR 5u
#define WLAN_CFR_PM_MODULE 0x2Du

namespace {

struct cfr_mac {
    wal_cfir_req req;
    wlan_pm_arb_client *pm_client;
    wlan_pm_arbiter *pm_arb;
    uint32_t pm_state;
};

cfr_mac g_mac[WLAN_NUM_MACS];
wlan_ctx *g_dev;

const wmi_dispatch_entry k_entries[] = {
    {wlan_peer_cfr_capture_cmd_handler, WMI_PEER_CFR_CAPTURE_FILTER_CMDID, 0, 0},
};
wmi_dispatch_tbl g_tbl = {
    nullptr,
    0,
    0xFFFFFF,
    sizeof k_entries / sizeof k_entries[0],
    k_entries,
    WMI_EXEC_MODE_INLINE,
};

/* The one MAC with an up vdev; -1 when none or several are. */
int32_t single_active_mac(void)
{
    int32_t found = -1;
    for (uint32_t i = 0; i < WLAN_VDEV_TBL_SLOTS; i++) {
        const wlan_vdev *v = wlan_vdev_get(i);
        if (v == nullptr || v->is_up == 0)
            continue;
        if (found >= 0 && (uint32_t)found != v->mac_id)
            return -1;
        found = (int32_t)v->mac_id;
    }
    return found;
}

uint32_t group_word(const wmi_tlv_view &v, uint32_t group, uint32_t word)
{
    return wmi_tlv_view_word(v, 4u + WLAN_CFR_FILTER_FIXED_BYTES + group * WLAN_CFR_FILTER_GROUP_BYTES + 4u * word);
}

/* The group record of the fields whose valid-mask bits are set. */
whal_cfir_group group_of(const wmi_tlv_view &v, uint32_t g)
{
    whal_cfir_group r = {};
    const uint32_t mask = group_word(v, g, 1) & 0x1FFu;
    r.valid_mask = (uint16_t)mask;
    if (mask & 0x001u)
        r.ta_lo = group_word(v, g, 2), r.ta_hi = group_word(v, g, 3) & 0xFFFFu;
    if (mask & 0x002u)
        r.ta_mask_lo = group_word(v, g, 4), r.ta_mask_hi = group_word(v, g, 5) & 0xFFFFu;
    if (mask & 0x004u)
        r.ra_lo = group_word(v, g, 6), r.ra_hi = group_word(v, g, 7) & 0xFFFFu;
    if (mask & 0x008u)
        r.ra_mask_lo = group_word(v, g, 8), r.ra_mask_hi = group_word(v, g, 9) & 0xFFFFu;
    if (mask & 0x010u)
        r.bw_filter = group_word(v, g, 10) & 0x3Fu;
    if (mask & 0x020u)
        r.nss_filter = (group_word(v, g, 10) >> 16) & 0xFFu;
    if (mask & 0x040u)
        r.mgmt_subtype_filter = group_word(v, g, 11);
    if (mask & 0x080u)
        r.ctrl_subtype_filter = group_word(v, g, 12);
    if (mask & 0x100u)
        r.data_subtype_filter = group_word(v, g, 13);
    return r;
}

/* The MAC of the peer the single group's TA names; -1 when the command
 * does not name exactly one such peer. */
int32_t mac_of_named_peer(const wmi_tlv_view &v, uint32_t groups)
{
    if (groups != 1 || (group_word(v, 0, 1) & 1u) == 0)
        return -1;
    const uint32_t w[2] = {group_word(v, 0, 2), group_word(v, 0, 3)};
    uint8_t mac[6];
    wlan_wmi_mac_addr_from_wmi(w, mac);
    const wlan_peer *peer = g_dev != nullptr ? wlan_peer_find_by_macaddr_all(g_dev, mac) : nullptr;
    if (peer == nullptr || peer->vdev == nullptr)
        return -1;
    return (int32_t)peer->vdev->mac_id;
}

}  // namespace

void wlan_cfr_wmi_register(wlan_ctx *dev)
{
    /* A new start: the WAL's capture lists and the arbiters are new too. */
    for (cfr_mac &c : g_mac)
        c = cfr_mac{};
    g_dev = dev;
    wmi_register_dispatch_table(&g_tbl);
}

void wlan_cfr_reset(void)
{
    for (uint32_t m = 0; m < WLAN_NUM_MACS; m++) {
        cfr_mac &c = g_mac[m];
        if (c.req.mark != 0)
            wal_cfir_req_unregister(&c.req);
        if (c.pm_client != nullptr && c.pm_arb != nullptr)
            wlan_pm_arb_client_delete(c.pm_arb, c.pm_client);
        c = cfr_mac{};
    }
    g_dev = nullptr;
}

uint32_t wlan_cfr_filter_group_count(uint32_t tlv_len)
{
    return tlv_len > WLAN_CFR_FILTER_FIXED_BYTES ? (tlv_len - WLAN_CFR_FILTER_FIXED_BYTES) / WLAN_CFR_FILTER_GROUP_BYTES
                                                 : 0u;
}

bool wlan_cfr_pm_arb_req(uint32_t mac_id, uint32_t state)
{
    WLAN_LOG(WLAN_CFR_LOG_MODULE, WLAN_CFR_LOG_INFO, "wlan_cfr_pm_arb_req(): mac_id: %d state: %d ", mac_id, state);
    if (mac_id >= WLAN_NUM_MACS || mac_id >= wal_soc_pdev_count()) {
        WLAN_LOG(WLAN_CFR_LOG_MODULE, WLAN_CFR_LOG_ERR, "Assertion FALSE failed");
        cmnos_error_trace_record();
        return false;
    }
    cfr_mac &c = g_mac[mac_id];
    c.pm_state = state;
    wlan_pdev *pd = g_dev != nullptr ? g_dev->pdevs[mac_id] : nullptr;
    if (pd == nullptr || pd->pm_arb == nullptr)
        return true;
    if (c.pm_client == nullptr) {
        c.pm_arb = pd->pm_arb;
        c.pm_client = wlan_pm_arb_client_create(c.pm_arb, WLAN_CFR_PM_MODULE, WLAN_PM_ARB_NO_VDEV);
    }
    if (c.pm_client != nullptr)
        (void)wlan_pm_arb_vote(c.pm_arb, c.pm_client, state);
    return true;
}

bool wlan_cfr_capture_queued(uint32_t mac_id) { return mac_id < WLAN_NUM_MACS && g_mac[mac_id].req.mark != 0; }

uint32_t wlan_cfr_pm_state(uint32_t mac_id) { return mac_id < WLAN_NUM_MACS ? g_mac[mac_id].pm_state : 0u; }

void wlan_peer_cfr_capture_cmd_handler(void *, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t)
{
    if (cmd_id != WMI_PEER_CFR_CAPTURE_FILTER_CMDID)
        return;
    const wmi_tlv_view v = wmi_tlv_view_of(tlvs);
    if (v.p == nullptr)
        return;
    const uint32_t pdev_id = wmi_tlv_view_word(v, 4);
    const uint32_t filter_type = wmi_tlv_view_word(v, 8) & 0x7Fu;
    const uint32_t groups = wlan_cfr_filter_group_count(v.len - 4u);

    int32_t mac;
    if (pdev_id == 0) {
        mac = filter_type == 0 ? single_active_mac() : mac_of_named_peer(v, groups);
        if (mac < 0) {
            WLAN_LOG(WLAN_CFR_LOG_MODULE, WLAN_CFR_LOG_ERR, "wlan_peer_cfr_capture_cmd_handler: csi not runing");
            return;
        }
    } else {
        if (pdev_id > 2)
            cmnos_error_trace_record();
        mac = (int32_t)(pdev_id - 1u);
    }
    if ((uint32_t)mac >= WLAN_NUM_MACS || (uint32_t)mac >= wal_soc_pdev_count()) {
        WLAN_LOG(WLAN_CFR_LOG_MODULE,
                 WLAN_CFR_LOG_ERR,
                 "wlan_peer_cfr_capture_cmd_handler: mac_id %d invalid or greater than or equal to WLAN_MAC_MAX",
                 mac);
        return;
    }
    wal_pdev *pdev = wal_soc_get_pdev((uint32_t)mac);
    if (pdev == nullptr || pdev->whal == nullptr)
        return;

    (void)wlan_cfr_pm_arb_req(0, WLAN_CFR_PM_AWAKE);
    whal_cfir_global_cfg cfg = {};
    cfg.filter_type = filter_type;
    cfg.capture_interval = wmi_tlv_view_word(v, 12) & 0xFFFFFFu;
    cfg.capture_duration = wmi_tlv_view_word(v, 16) & 0xFFFFFFu;
    /* The engine has a register for the first pass-through word only. */
    cfg.further[0] = wmi_tlv_view_word(v, 20);
    cfg.further[1] = wmi_tlv_view_word(v, 28) & 0x1Fu;
    const uint32_t w8 = wmi_tlv_view_word(v, 32);
    cfg.further[2] = (w8 & 1u) != 0 ? ((w8 >> 1) & 0xFFu) : 0u;
    cfg.filter_group_bitmap = wmi_tlv_view_word(v, 36) & 0x1FFFFu;
    cfg.further[3] = cfg.filter_group_bitmap;
    whal_cfir_capture_global_cfg(pdev->whal, &cfg);

    uint32_t programmed = 0;
    for (uint32_t g = 0; g < groups; g++) {
        const uint32_t id = group_word(v, g, 0);
        if (id > WLAN_CFR_FILTER_GROUP_MAX)
            continue;
        const whal_cfir_group rec = group_of(v, g);
        whal_cfir_capture_cfg(pdev->whal, &rec, id);
        programmed++;
    }
    WLAN_LOG(WLAN_CFR_LOG_MODULE,
             WLAN_CFR_LOG_INFO,
             "CFR filter: mac_id %d filter_type 0x%x groups %d of %d",
             mac,
             filter_type,
             programmed,
             groups);

    cfr_mac &c = g_mac[mac];
    if (filter_type == 0) {
        if (c.req.mark != 0)
            wal_cfir_req_unregister(&c.req);
        (void)wlan_cfr_pm_arb_req(0, WLAN_CFR_PM_RELEASE);
    } else if (c.req.mark == 0) {
        c.req.cfg = WAL_CFIR_CFR;
        c.req.notify = nullptr;
        wal_cfir_req_register(pdev, &c.req);
    }
}
