/*
 * The resource manager's WMI commands and the host's channel-time quotas
 * and latencies.
 *
 * The WLAN start-up calls resmgr_wmi_init once: it announces service 39,
 * registers the command table and clears the single-scheduler flag.  The
 * three commands then arrive on "WLAN RT0" (execution mode 1) through
 * resmgr_wmi_cmd_handler:
 *   0x21001 {enable, pdev id}: the host's enable of dynamic scheduling;
 *   0x21002 {count} + count x {MHz, quota %}: home-channel quotas;
 *   0x21003 {count} + count x {MHz, latency µs}: home-channel latencies.
 * Everything in them comes from the host: a short fixed part, a count of
 * 0 or above 3, a count beyond the array actually sent, a pdev id beyond
 * the device's MACs or a channel that is not a home channel makes the
 * command a no-op, never a read past what arrived.  No command is
 * answered; applied quotas are announced with event 0x21001.
 *
 * resmgr_set_ch_param is also the way the dynamic scheduler and the
 * virtual channels set quotas, so it checks the whole request before it
 * changes anything.
 */
#include "wlan/resmgr/resmgr_wmi.h"

#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "types/le_bytes.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/resmgr_dyn_sch.h"
#include "wlan/resmgr/resmgr_ocm.h"
#include "wlan/resmgr/resmgr_vcm.h"
#include "wlan/resmgr/virtual_channel.h"
#include "wlan/resmgr/virtual_channel_arbiter.h"
#include "wlan/wlan_dev.h"

#define RESMGR_WMI_LOG_MODULE 6u
#define RESMGR_WMI_LOG_INFO 3u
#define RESMGR_WMI_LOG_ERR 1u

#define RESMGR_WMI_EVT_CLASS 3u

/* Log argument marking the kind of a channel-parameter entry. */
#define RESMGR_QUOTA_STATS_QUOTA 0xDEADu
#define RESMGR_QUOTA_STATS_LATENCY 0xFFu

/* Nested quota settings (a quota runs the arbitration, which may set
 * quotas derived from latencies) stop at this depth. */
#define RESMGR_SET_CH_PARAM_MAX_DEPTH 3u

/* Bytes of a command's array element: header, MHz, value. */
#define RESMGR_WMI_ENTRY_BYTES 12u

using le::rd32;

static void put32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

/* ---- the quota-changed event ---------------------------------------------------- */

void resmgr_send_channel_quota_changed_event_to_host(const resmgr_ch_param *entries, uint32_t count,
                                                     uint32_t mode)
{
    if (count > WMI_RESMGR_MAX_ENTRIES || (count != 0 && entries == nullptr)) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t len = 12u + 12u * count;
    wmi_evt_buf *e = wmi_event_alloc(RESMGR_WMI_EVT_CLASS, len);
    if (e == nullptr) {
        WLAN_LOG(RESMGR_WMI_LOG_MODULE, RESMGR_WMI_LOG_ERR,
                 "resmgr_send_channel_quota_changed_event_to_host : memory allocation failed %d", len);
        return;
    }
    uint8_t *p = e->payload;
    put32(p, WMI_TLV_TAG_RESMGR_QUOTA_CHANGED_EVT << 16 | 4u);
    put32(p + 4, mode);
    put32(p + 8, WMI_TLV_TAG_ARRAY_STRUC << 16 | (12u * count));
    p += 12;
    for (uint32_t i = 0; i < count; i++, p += 12) {
        put32(p, WMI_TLV_TAG_RESMGR_QUOTA_ENTRY << 16 | 8u);
        put32(p + 4, entries[i].chan_mhz);
        put32(p + 8, entries[i].value);
    }
    wmi_event_send(e, WMI_RESMGR_CHAN_TIME_QUOTA_CHANGED_EVENTID, len);
}

/* ---- channel parameters ------------------------------------------------------------- */

/* The home virtual channel of MHz in list (either DFS mark), or null. */
static virtual_chan *resmgr_home_vc_of(resmgr_vc_list *list, uint16_t mhz)
{
    if (list == nullptr)
        return nullptr;
    for (uint32_t dfs = 0; dfs < 2; dfs++) {
        const resmgr_chan c = {mhz, 0, dfs != 0 ? RESMGR_CHAN_F_DFS : 0u};
        virtual_chan *vc = resmgr_vcm_find_vc_by_chan(list, &c);
        if (vc != nullptr)
            return virtual_chan_is_home(vc) ? vc : nullptr;
    }
    return nullptr;
}

static uint32_t g_set_ch_param_depth;

void resmgr_set_ch_param(resmgr *rm, wal_pdev *pdev, const resmgr_ch_param *entries, uint32_t kind,
                         uint32_t count)
{
    if (rm == nullptr || rm->cfg == nullptr || (count != 0 && entries == nullptr))
        return;
    resmgr_vc_list *list = resmgr_vcm_find_vc(rm, pdev);
    resmgr_dyn_sch_ctx *dyn = resmgr_dyn_sch_get(rm, pdev);
    if (dyn == nullptr) {
        WLAN_LOG(RESMGR_WMI_LOG_MODULE, RESMGR_WMI_LOG_ERR, "resmgr_set_ch_param dyn_sch_ctx is null.");
        return;
    }
    if (count > WMI_RESMGR_MAX_ENTRIES || (kind != RESMGR_CH_PARAM_QUOTA && kind != RESMGR_CH_PARAM_LATENCY)) {
        cmnos_error_trace_record();
        return;
    }

    /* Check pass: nothing changes unless every entry is acceptable. */
    virtual_chan *vcs[WMI_RESMGR_MAX_ENTRIES] = {};
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; i++) {
        vcs[i] = resmgr_home_vc_of(list, entries[i].chan_mhz);
        if (vcs[i] == nullptr)
            return;
        if (kind == RESMGR_CH_PARAM_QUOTA) {
            if (entries[i].value < rm->cfg->min_quota || entries[i].value > rm->cfg->total_quota)
                return;
            sum += entries[i].value;
        }
    }
    if (kind == RESMGR_CH_PARAM_QUOTA && sum != rm->cfg->total_quota)
        return;
    if (g_set_ch_param_depth >= RESMGR_SET_CH_PARAM_MAX_DEPTH) {
        cmnos_error_trace_record();
        return;
    }
    g_set_ch_param_depth++;

    /* Apply pass. */
    for (uint32_t i = 0; i < count; i++) {
        if (kind == RESMGR_CH_PARAM_QUOTA) {
            virtual_chan_set_host_chan_time(vcs[i], entries[i].value * 1000u);
            WLAN_LOG(RESMGR_WMI_LOG_MODULE, RESMGR_WMI_LOG_INFO,
                     "RESMGR_OCS_REQ_QUOTA_STATS  arg = 0x%x chan_mhz = 0x%x req_chan_time/latency = 0x%x",
                     RESMGR_QUOTA_STATS_QUOTA, entries[i].chan_mhz, entries[i].value);
            resmgr_vc_arbitrate(rm, vcs[i], 0);
        } else {
            virtual_chan_set_req_chan_time(vcs[i], entries[i].value);
            WLAN_LOG(RESMGR_WMI_LOG_MODULE, RESMGR_WMI_LOG_INFO,
                     "RESMGR_OCS_REQ_QUOTA_STATS  arg = 0x%x chan_mhz = 0x%x req_chan_time/latency = 0x%x",
                     RESMGR_QUOTA_STATS_LATENCY, entries[i].chan_mhz, entries[i].value);
        }
        resmgr_chreq_recalc_quota(rm, pdev);
    }
    if (kind == RESMGR_CH_PARAM_QUOTA)
        resmgr_send_channel_quota_changed_event_to_host(
            entries, count, resmgr_dyn_sch_is_balancing(dyn) ? RESMGR_QUOTA_EVT_DYN : RESMGR_QUOTA_EVT_HOST);
    g_set_ch_param_depth--;
}

/* ---- commands --------------------------------------------------------------------------- */

/* The fixed part's words after its header when the TLV holds need_bytes
 * of them; null otherwise. */
static const uint8_t *resmgr_wmi_fixed(const wmi_parsed_ent *tlvs, uint32_t need_bytes)
{
    if (tlvs == nullptr || tlvs[0].value == nullptr)
        return nullptr;
    const uint8_t *hdr = static_cast<const uint8_t *>(tlvs[0].value);
    if ((rd32(hdr) & 0xFFFFu) < need_bytes)
        return nullptr;
    return hdr + 4;
}

/* The MAC a channel belongs to: the first MAC that serves its band (a MAC
 * that reports no band serves every band); -1 when none does. */
static int32_t resmgr_wmi_mac_of_chan(const resmgr *rm, uint32_t mhz)
{
    const uint32_t band = mhz < 3000 ? 0x1u : 0x2u;
    const uint32_t macs = resmgr_num_macs(rm);
    for (uint32_t i = 0; i < macs; i++) {
        const wlan_pdev *p = rm->dev->pdevs[i];
        if (p != nullptr && (p->band_cap == 0 || (p->band_cap & band) != 0))
            return (int32_t)i;
    }
    return -1;
}

/* 0x21001: fixed {enable, pdev id}. */
static void resmgr_wmi_dyn_sch_enable(resmgr *rm, const wmi_parsed_ent *tlvs)
{
    const uint8_t *f = resmgr_wmi_fixed(tlvs, 8);
    if (f == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t enable = rd32(f) != 0 ? 1u : 0u;
    const uint32_t pdev_id = rd32(f + 4);
    const uint32_t macs = resmgr_num_macs(rm);
    uint32_t first, last;
    if (rm->dev->resmgr_flags & WLAN_DEV_RESMGR_F_PDEV_ID_1BASED) {
        /* 0 addresses every MAC, n MAC n - 1. */
        if (pdev_id > macs) {
            cmnos_error_trace_record();
            return;
        }
        first = pdev_id == 0 ? 0 : pdev_id - 1;
        last = pdev_id == 0 ? macs : pdev_id;
    } else {
        if (pdev_id >= macs) {
            cmnos_error_trace_record();
            return;
        }
        first = pdev_id;
        last = pdev_id + 1;
    }
    for (uint32_t m = first; m < last; m++) {
        resmgr_dyn_sch_ctx *ctx = rm->ocm != nullptr ? rm->ocm->dyn_sch[m] : nullptr;
        if (ctx == nullptr) {
            cmnos_error_trace_record();
            continue;
        }
        resmgr_dyn_sch_enable(ctx, 0, enable, RESMGR_DYN_SCH_HOST_MODULE_ID);
    }
}

/* 0x21002 and 0x21003: fixed {count}, then count x {header, MHz, value}. */
static void resmgr_wmi_set_ch_params(resmgr *rm, const wmi_parsed_ent *tlvs, uint32_t kind)
{
    const uint8_t *f = resmgr_wmi_fixed(tlvs, 4);
    if (f == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t count = rd32(f);
    if (count == 0 || count > WMI_RESMGR_MAX_ENTRIES)
        return;
    /* The array the parser found must hold every entry the count names. */
    if (tlvs[1].value == nullptr || tlvs[1].count < count) {
        cmnos_error_trace_record();
        return;
    }
    const uint8_t *arr = static_cast<const uint8_t *>(tlvs[1].value);
    resmgr_ch_param ent[WMI_RESMGR_MAX_ENTRIES] = {};
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t *el = arr + i * RESMGR_WMI_ENTRY_BYTES;
        const uint32_t mhz = rd32(el + 4);
        /* A channel that does not fit the record would alias another. */
        if (mhz == 0 || mhz >= RESMGR_CHAN_ANY) {
            cmnos_error_trace_record();
            return;
        }
        ent[i].chan_mhz = (uint16_t)mhz;
        ent[i].value = rd32(el + 8);
    }
    const int32_t mac0 = resmgr_wmi_mac_of_chan(rm, ent[0].chan_mhz);
    if (!resmgr_single_sched(rm)) {
        for (uint32_t i = 1; i < count; i++) {
            if (mac0 >= 0 && resmgr_wmi_mac_of_chan(rm, ent[i].chan_mhz) == mac0)
                continue;
            if (kind == RESMGR_CH_PARAM_QUOTA)
                WLAN_LOG(RESMGR_WMI_LOG_MODULE, RESMGR_WMI_LOG_ERR,
                         "RESMGR_OCS_INVALID_QUOTA Different MAC: chan0 = 0x%x chan1 = 0x%x", ent[0].chan_mhz,
                         ent[i].chan_mhz);
            else
                WLAN_LOG(RESMGR_WMI_LOG_MODULE, RESMGR_WMI_LOG_ERR,
                         "RESMGR_OCS_INVALID_LATENCY Different MAC: chan0 = 0x%x chan1 = 0x%x", ent[0].chan_mhz,
                         ent[i].chan_mhz);
            return;
        }
    }
    resmgr_set_ch_param(rm, resmgr_mac_pdev(rm, mac0 >= 0 ? (uint32_t)mac0 : 0u), ent, kind, count);
}

void resmgr_wmi_cmd_handler(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx;
    (void)len;
    if ((cmd_id & 0xFFFFF000u) != (WMI_RESMGR_DYN_SCH_ENABLE_CMDID & 0xFFFFF000u))
        return;
    resmgr *rm = resmgr_get();
    if (rm == nullptr || rm->dev == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    switch (cmd_id) {
    case WMI_RESMGR_DYN_SCH_ENABLE_CMDID:
        resmgr_wmi_dyn_sch_enable(rm, tlvs);
        return;
    case WMI_RESMGR_SET_CHAN_TIME_QUOTA_CMDID:
        if (rm->dev->resmgr_flags & WLAN_DEV_RESMGR_F_HOST_QUOTA_DIS)
            return;
        resmgr_wmi_set_ch_params(rm, tlvs, RESMGR_CH_PARAM_QUOTA);
        return;
    case WMI_RESMGR_SET_CHAN_LATENCY_CMDID:
        resmgr_wmi_set_ch_params(rm, tlvs, RESMGR_CH_PARAM_LATENCY);
        return;
    default:
        return;
    }
}

/* ---- the table ------------------------------------------------------------------------- */

static const wmi_dispatch_entry resmgr_wmi_entries[WMI_RESMGR_CMDS] = {
    {resmgr_wmi_cmd_handler, WMI_RESMGR_DYN_SCH_ENABLE_CMDID, 0, 0},
    {resmgr_wmi_cmd_handler, WMI_RESMGR_SET_CHAN_TIME_QUOTA_CMDID, 0, 0},
    {resmgr_wmi_cmd_handler, WMI_RESMGR_SET_CHAN_LATENCY_CMDID, 0, 0},
};

static wmi_dispatch_tbl resmgr_wmi_tbl = {
    nullptr, 0, 0xFFFF, WMI_RESMGR_CMDS, resmgr_wmi_entries, WMI_EXEC_MODE_INLINE,
};

wmi_dispatch_tbl *resmgr_wmi_tbl_get(void)
{
    return &resmgr_wmi_tbl;
}

void resmgr_wmi_init(wlan_ctx *dev)
{
    wlan_wmi_service_set(dev, WMI_SERVICE_RESMGR);
    wmi_register_dispatch_table(&resmgr_wmi_tbl);
    if (dev != nullptr)
        dev->resmgr_flags &= ~WLAN_DEV_RESMGR_F_SINGLE_SCHED;
}
