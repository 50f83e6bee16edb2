/*
 * The DFS PHY-error offload (see wlan_dfs_phyerr_offload.h).
 *
 * The radar chain: the PHY's detector reports to the WAL, whose DFS takes
 * the channel into its non-occupancy list and calls the radar callback
 * installed here; the callback turns the report into event 0xA001 when
 * the host switched the offload on for that MAC and an access point (or a
 * station that is DFS master) is up on it.  Ids from the host name a pdev
 * or a MAC only when one exists; any other id is refused.
 */
#include "wlan/offload/wlan_dfs_phyerr_offload.h"

#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/log/wlan_log.h"
#include "types/le_bytes.h"
#include "types/wmi_ids.h"
#include "wal/wal_beacon.h"
#include "wal/wal_dfs.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rx_control.h"
#include "wal/wal_soc.h"
#include "wlan/offload/wlan_unit_test.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_start.h"
#include "wlan/wmi/wlan_wmi_evt.h"

#define WLAN_DFS_LOG_MODULE 6u
#define WLAN_DFS_LOG_INFO 3u
#define WLAN_DFS_LOG_WARN 5u
#define WMI_SERVICE_DFS_PHYERR_OFFLOAD 113u

#define WLAN_DFS_RADAR_TAG 0x254u
#define WLAN_DFS_CAC_TAG 0x256u
#define WLAN_DFS_RADAR_EVT_BYTES 48u
#define WLAN_DFS_RADAR_TLV_BYTES 40u
/* The lowest channel the radar detector serves (MHz). */
#define WLAN_DFS_DETECTOR_MIN_MHZ 3000u
/* A radar debug command with bit 11 and without bit 12 is not the PHY's. */
#define WLAN_DFS_UT_CMD_BIT11 (1u << 11)
#define WLAN_DFS_UT_CMD_BIT12 (1u << 12)
#define WLAN_DFS_UT_SET_RADAR 0u
#define WLAN_DFS_UT_OFFLOAD 1u
#define WLAN_DFS_UT_PUNCTURE 3u

namespace {

wlan_dfs_pdev_state g_pdev[WAL_SOC_MAX_PDEVS];
wlan_dfs_cac_ctx g_cac[WLAN_VDEV_TBL_SLOTS];
uint32_t g_cac_used[WLAN_VDEV_TBL_SLOTS];
uint32_t g_radar_events, g_radar_sent;
uint32_t g_puncture_enable, g_puncture_bitmap;

wal_pdev *pdev_of_mac(uint32_t mac_id) { return mac_id < wal_soc_pdev_count() ? wal_soc_get_pdev(mac_id) : nullptr; }

void offload_set(uint32_t mac_id, uint32_t on)
{
    wlan_dfs_pdev_state *s = wlan_dfs_pdev_state_get(mac_id);
    wal_pdev *pdev = pdev_of_mac(mac_id);
    if (s == nullptr || pdev == nullptr)
        return;
    if (on != 0)
        s->flags |= WLAN_DFS_F_OFFLOAD;
    else
        s->flags &= ~WLAN_DFS_F_OFFLOAD;
    if (wlan_vdev_start_mac *m = wlan_vdev_start_mac_get(mac_id))
        m->dfs_phyerr_offload = on != 0 ? 1u : 0u;
    if (on != 0 && pdev->cur_chan.mhz >= WLAN_DFS_DETECTOR_MIN_MHZ)
        wal_dfs_set_pdev_ctx(pdev, 0);
}

/* An up vdev on the MAC that acts on radar: an access point, or a station
 * marked DFS master. */
bool radar_master_on(uint32_t mac_id)
{
    for (uint32_t i = 0; i < WLAN_VDEV_TBL_SLOTS; i++) {
        const wlan_vdev *v = wlan_vdev_get(i);
        if (v == nullptr || v->is_up == 0 || v->mac_id != mac_id)
            continue;
        if (v->ic_opmode == WLAN_IC_OPMODE_AP ||
            (v->ic_opmode == WLAN_IC_OPMODE_STA && (v->offload_flags & WLAN_VDEV_OFFLD_DFS_MASTER) != 0))
            return true;
    }
    return false;
}

/* The timer is on a thread's list. */
bool cac_listed(const cmnos_timer *t) { return t->next != CMNOS_TIMER_NOT_LISTED; }

void cac_stop(wlan_dfs_cac_ctx *c)
{
    if (c == nullptr)
        return;
    cmnos_thread_blk *cur = cmnos_thread_get_current();
    if (cac_listed(&c->timer) && c->home == cur && cur != nullptr)
        (void)cmnos_timer_disarm_on(cur, &c->timer);
    c->running &= ~1u;
}

/* Vdev events 2 (down) and 3 (stop) end a running check. */
void cac_vdev_evt(wlan_vdev *vdev, void *evt, void *)
{
    const wlan_vdev_event *e = static_cast<const wlan_vdev_event *>(evt);
    if (e != nullptr && (e->code == WLAN_VDEV_EVT_DOWN || e->code == WLAN_VDEV_EVT_STOP))
        cac_stop(wlan_dfs_cac_ctx_get(vdev));
}

const wmi_dispatch_entry k_entries[] = {
    {wlan_dfs_phyerr_filter_cmd, WMI_PDEV_DFS_ENABLE_CMDID, 0, 0},
    {wlan_dfs_phyerr_filter_cmd, WMI_PDEV_DFS_DISABLE_CMDID, 0, 0},
    {wlan_dfs_phyerr_filter_cmd, WMI_DFS_PHYERR_FILTER_ENA_CMDID, 0, 0},
    {wlan_dfs_phyerr_filter_cmd, WMI_DFS_PHYERR_FILTER_DIS_CMDID, 0, 0},
    {wlan_dfs_phyerr_offload_cmd, WMI_PDEV_DFS_PHYERR_OFFLOAD_ENABLE_CMDID, 0, 0},
    {wlan_dfs_phyerr_offload_cmd, WMI_PDEV_DFS_PHYERR_OFFLOAD_DISABLE_CMDID, 0, 0},
    {wlan_dfs_phyerr_offload_cmd, WMI_VDEV_ADFS_CH_CFG_CMDID, 0, 0},
    {wlan_dfs_phyerr_offload_cmd, WMI_VDEV_ADFS_OCAC_ABORT_CMDID, 0, 0},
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

void wlan_dfs_phyerr_offload_register(wlan_ctx *dev)
{
    WLAN_LOG(WLAN_DFS_LOG_MODULE, WLAN_DFS_LOG_INFO, " register - WMI_SERVICE_DFS_PHYERR_OFFLOAD ");
    wlan_wmi_service_set(dev, WMI_SERVICE_DFS_PHYERR_OFFLOAD);
    wlan_dfs_phyerr_offload_reset();
    wmi_register_dispatch_table(&g_tbl);
    (void)wlan_unit_test_register(WLAN_UNIT_TEST_MODULE_DFS, wlan_dfs_phyerr_offload_unit_test);
    wal_dfs_ctx_get(wlan_phyerr_radar_event);
}

const wmi_dispatch_tbl *wlan_dfs_wmi_tbl_get(void) { return &g_tbl; }

void wlan_dfs_phyerr_offload_reset(void)
{
    memset(g_pdev, 0, sizeof g_pdev);
    memset(g_cac, 0, sizeof g_cac);
    memset(g_cac_used, 0, sizeof g_cac_used);
    g_radar_events = g_radar_sent = 0;
    g_puncture_enable = g_puncture_bitmap = 0;
}

/* ---- radar events ---------------------------------------------------------------------- */

void wlan_phyerr_radar_event(void *radar_info)
{
    const wal_dfs_radar_event *ev = static_cast<const wal_dfs_radar_event *>(radar_info);
    g_radar_events++;
    if (ev == nullptr || wlan_dfs_phyerr_offload_enabled(ev->pdev_idx) == 0 || !radar_master_on(ev->pdev_idx))
        return;
    const uint32_t pdev_id = ev->pdev_idx + 1u;
    WLAN_LOG(WLAN_DFS_LOG_MODULE,
             WLAN_DFS_LOG_INFO,
             "DFS_DUMPS PHYERR offload RADAR_DETECTION_EVENT pdev_id %d wmi_pdevid %d det_mode %d, chan_freq %dMHz "
             "chan_width %dMHz freq_offset %d det_id %d seg_id %d ts %d",
             ev->pdev_idx,
             pdev_id,
             ev->det_mode,
             ev->chan_mhz,
             ev->chan_width,
             (uint32_t)ev->freq_offset,
             ev->detector_id,
             ev->seg_id,
             ev->ts);
    wmi_evt_buf *e = wlan_wmi_event_alloc_c3(WLAN_DFS_RADAR_EVT_BYTES);
    if (e == nullptr)
        return;
    uint8_t *p = e->payload;
    const uint32_t words[] = {WMI_TLV_HDR(WLAN_DFS_RADAR_TAG, WLAN_DFS_RADAR_TLV_BYTES),
                              pdev_id,
                              ev->det_mode,
                              ev->chan_mhz,
                              ev->chan_width,
                              ev->detector_id,
                              ev->seg_id,
                              ev->ts,
                              ev->chirp,
                              (uint32_t)ev->freq_offset,
                              ev->subchan_idx,
                              WMI_TLV_HDR(WMI_TLV_TAG_ARRAY_STRUC, 0)};
    static_assert(sizeof words == WLAN_DFS_RADAR_EVT_BYTES, "the radar event's words");
    for (uint32_t i = 0; i < sizeof words / sizeof words[0]; i++)
        le::wr32(p + 4u * i, words[i]);
    g_radar_sent++;
    wmi_event_send(e, WMI_DFS_RADAR_DETECTION_EVENTID, WLAN_DFS_RADAR_EVT_BYTES);
}

uint32_t wlan_phyerr_radar_event_count(void) { return g_radar_events; }
uint32_t wlan_phyerr_radar_sent_count(void) { return g_radar_sent; }

/* ---- commands ---------------------------------------------------------------------------- */

void wlan_dfs_phyerr_filter_cmd(void *, uint32_t cmd_id, wmi_parsed_ent *, uint32_t)
{
    uint32_t mode;
    switch (cmd_id) {
    case WMI_PDEV_DFS_ENABLE_CMDID: mode = WLAN_DFS_RX_ON; break;
    case WMI_PDEV_DFS_DISABLE_CMDID: mode = WLAN_DFS_RX_OFF; break;
    case WMI_DFS_PHYERR_FILTER_ENA_CMDID: mode = WLAN_DFS_RX_PHYERR_ON; break;
    case WMI_DFS_PHYERR_FILTER_DIS_CMDID: mode = WLAN_DFS_RX_PHYERR_OFF; break;
    default: return;
    }
    for (uint32_t m = 0; m < wal_soc_pdev_count() && m < WAL_SOC_MAX_PDEVS; m++)
        if (wal_pdev *pdev = pdev_of_mac(m))
            (void)wlan_dfs_set_rx_mode(wlan_dfs_pdev_state_get(m), mode, pdev);
}

void wlan_dfs_phyerr_offload_cmd(void *, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t)
{
    if (cmd_id == WMI_PDEV_DFS_PHYERR_OFFLOAD_DISABLE_CMDID) {
        WLAN_LOG(WLAN_DFS_LOG_MODULE, WLAN_DFS_LOG_WARN, "PHYERR offload unexpected command 0x%x", cmd_id);
        return;
    }
    if (cmd_id != WMI_PDEV_DFS_PHYERR_OFFLOAD_ENABLE_CMDID)
        return;
    const wmi_tlv_view v = wmi_tlv_view_of(tlvs);
    const uint32_t pdev_id = wmi_tlv_view_word(v, 4);
    const uint32_t n = wal_soc_pdev_count() < WAL_SOC_MAX_PDEVS ? wal_soc_pdev_count() : WAL_SOC_MAX_PDEVS;
    if (v.p == nullptr || pdev_id > n) {
        WLAN_LOG(WLAN_DFS_LOG_MODULE, WLAN_DFS_LOG_WARN, "PHYERR offload enable: no pdev for pdev_id=%d", pdev_id);
        return;
    }
    WLAN_LOG(WLAN_DFS_LOG_MODULE, WLAN_DFS_LOG_INFO, "PHYERR offload enable pdev_id=%d", pdev_id);
    for (uint32_t m = 0; m < n; m++)
        if (pdev_id == 0 || pdev_id == m + 1u)
            offload_set(m, 1);
}

/* ---- receive modes ----------------------------------------------------------------------- */

wlan_dfs_pdev_state *wlan_dfs_pdev_state_get(uint32_t mac_id)
{
    return mac_id < WAL_SOC_MAX_PDEVS ? &g_pdev[mac_id] : nullptr;
}

uint32_t wlan_dfs_set_rx_mode(wlan_dfs_pdev_state *ctx, uint32_t mode, wal_pdev *pdev)
{
    if (ctx == nullptr || pdev == nullptr)
        return WLAN_DFS_RX_BAD_MODE;
    switch (mode) {
    case WLAN_DFS_RX_OFF:
        ctx->flags &= ~WLAN_DFS_F_RX_ON;
        wal_pdev_set_rx_filter(pdev, 5);
        return 0;
    case WLAN_DFS_RX_ON:
        ctx->flags |= WLAN_DFS_F_RX_ON;
        wal_pdev_set_rx_filter(pdev, 0);
        return 0;
    case WLAN_DFS_RX_PHYERR_ON: ctx->flags |= WLAN_DFS_F_PHYERR_FILTER; return 0;
    case WLAN_DFS_RX_PHYERR_OFF: ctx->flags &= ~WLAN_DFS_F_PHYERR_FILTER; return 0;
    case WLAN_DFS_RX_RADAR_OFF:
        ctx->flags &= ~WLAN_DFS_F_RADAR_FILTER;
        wal_rx_filter_clear(pdev, WLAN_DFS_RADAR_RX_FILTER);
        return 0;
    case WLAN_DFS_RX_RADAR_ON:
        ctx->flags |= WLAN_DFS_F_RADAR_FILTER;
        wal_rx_filter_set(pdev, WLAN_DFS_RADAR_RX_FILTER);
        return 0;
    default: return WLAN_DFS_RX_BAD_MODE;
    }
}

void wlan_dfs_rx_ref_update(uint32_t chan, uint32_t start, wlan_dfs_pdev_state *ctx, wal_pdev *pdev)
{
    if (ctx == nullptr)
        return;
    if (ctx->ref == nullptr) {
        ctx->ref = &ctx->ref_store;
        ctx->ref->chan = (uint16_t)chan;
        ctx->ref->users = 0;
    }
    wlan_dfs_rx_ref *r = ctx->ref;
    if (r->chan != (uint16_t)chan) {
        if (start == 0) {
            (void)wlan_dfs_set_rx_mode(ctx, WLAN_DFS_RX_OFF, pdev);
            return;
        }
        r->chan = (uint16_t)chan;
        r->users = 0;
    }
    if (start != 0) {
        if (r->users++ == 0)
            (void)wlan_dfs_set_rx_mode(ctx, WLAN_DFS_RX_ON, pdev);
        return;
    }
    if (r->users != 0)
        r->users--;
    if (r->users == 0)
        (void)wlan_dfs_set_rx_mode(ctx, WLAN_DFS_RX_OFF, pdev);
}

uint32_t wlan_dfs_phyerr_offload_enabled(uint32_t mac_id)
{
    const wlan_dfs_pdev_state *s = wlan_dfs_pdev_state_get(mac_id);
    const uint32_t on = s != nullptr && (s->flags & WLAN_DFS_F_OFFLOAD) != 0 ? 1u : 0u;
    WLAN_LOG(WLAN_DFS_LOG_MODULE, WLAN_DFS_LOG_INFO, "PHYERR offload mac_id=%d enabled=%d", mac_id, on);
    return on;
}

/* ---- the channel availability check -------------------------------------------------------- */

wlan_dfs_cac_ctx *wlan_dfs_cac_ctx_get(const wlan_vdev *vdev)
{
    if (vdev == nullptr || vdev->vdev_id >= WLAN_VDEV_TBL_SLOTS || g_cac_used[vdev->vdev_id] == 0)
        return nullptr;
    return &g_cac[vdev->vdev_id];
}

wlan_dfs_cac_ctx *wlan_dfs_cac_vdev_attach(wlan_vdev *vdev)
{
    if (vdev == nullptr || vdev->vdev_id >= WLAN_VDEV_TBL_SLOTS ||
        (vdev->ic_opmode != WLAN_IC_OPMODE_STA && vdev->ic_opmode != WLAN_IC_OPMODE_AP))
        return nullptr;
    if (wlan_dfs_cac_ctx *c = wlan_dfs_cac_ctx_get(vdev))
        return c;
    wlan_dfs_cac_ctx *c = &g_cac[vdev->vdev_id];
    memset(c, 0, sizeof *c);
    c->vdev = vdev;
    cmnos_timer_setfn(&c->timer, wlan_dfs_cac_timeout, vdev->vdev_id);
    if (wlan_vdev_event_handler_register(vdev, cac_vdev_evt, nullptr) == WLAN_VDEV_NO_MEM)
        return nullptr;
    g_cac_used[vdev->vdev_id] = 1;
    return c;
}

void wlan_dfs_cac_vdev_detach(wlan_vdev *vdev)
{
    wlan_dfs_cac_ctx *c = wlan_dfs_cac_ctx_get(vdev);
    if (c == nullptr)
        return;
    cac_stop(c);
    (void)wlan_vdev_event_handler_unregister(vdev, cac_vdev_evt, nullptr);
    g_cac_used[vdev->vdev_id] = 0;
}

void wlan_dfs_cac_params_set(wlan_vdev *vdev, uint32_t a, uint32_t b)
{
    wlan_dfs_cac_ctx *c = wlan_dfs_cac_ctx_get(vdev);
    if (c == nullptr)
        return;
    c->param_a = a;
    c->param_b = b;
    cac_stop(c);
}

uint32_t wlan_dfs_cac_start(wlan_vdev *vdev, uint32_t ms)
{
    wlan_dfs_cac_ctx *c = wlan_dfs_cac_vdev_attach(vdev);
    cmnos_thread_blk *cur = cmnos_thread_get_current();
    if (c == nullptr || cur == nullptr || !cmnos_thread_has_timers(cur))
        return WLAN_VDEV_NO_MEM;
    cac_stop(c);
    if (cac_listed(&c->timer))
        return WLAN_VDEV_NO_MEM; /* listed on another thread */
    cmnos_timer_arm_on(cur, &c->timer, (uint64_t)ms * 1000u, 0);
    c->home = cur;
    c->running |= 1u;
    return 0;
}

void wlan_dfs_cac_timeout(cmnos_timer *, uint32_t arg)
{
    wlan_vdev *vdev = wlan_vdev_get(arg);
    wlan_dfs_cac_ctx *c = wlan_dfs_cac_ctx_get(vdev);
    if (c == nullptr)
        return;
    c->running &= ~1u;
    WLAN_LOG(WLAN_DFS_LOG_MODULE, WLAN_DFS_LOG_INFO, "PHYERR offload cac timeout vdevId=%d", vdev->vdev_id);
    wlan_wmi_send_small_event(vdev, WMI_DFS_CAC_COMPLETE_EVENTID, WLAN_DFS_CAC_TAG);
    (void)wlan_dfs_set_rx_mode(wlan_dfs_pdev_state_get(vdev->mac_id), WLAN_DFS_RX_RADAR_ON, pdev_of_mac(vdev->mac_id));
}

/* ---- unit test ---------------------------------------------------------------------------- */

void wlan_dfs_phyerr_offload_unit_test(uint32_t num_args, uint32_t *args, uint32_t)
{
    if (num_args == 0 || args == nullptr)
        return;
    const uint32_t a1 = num_args > 1 ? args[1] : 0u, a2 = num_args > 2 ? args[2] : 0u;
    switch (args[0]) {
    case WLAN_DFS_UT_SET_RADAR: {
        WLAN_LOG(WLAN_DFS_LOG_MODULE,
                 WLAN_DFS_LOG_INFO,
                 "wlan_dfs_phyerr_offload_unit_test input: set radar mac_id=%d cmd=%d",
                 a1,
                 a2);
        wal_pdev *pdev = pdev_of_mac(a1);
        if (pdev == nullptr || wal_dfs_pdev_ctx_get(pdev) == nullptr)
            return;
        if ((a2 & WLAN_DFS_UT_CMD_BIT11) != 0 && (a2 & WLAN_DFS_UT_CMD_BIT12) == 0)
            return;
        (void)wal_dfs_debug_cmd(pdev, a2);
        return;
    }
    case WLAN_DFS_UT_OFFLOAD: offload_set(a1, a2); return;
    case WLAN_DFS_UT_PUNCTURE:
        g_puncture_enable = a1;
        g_puncture_bitmap = a2;
        WLAN_LOG(WLAN_DFS_LOG_MODULE,
                 WLAN_DFS_LOG_INFO,
                 "wlan_dfs_phyerr_offload_unit_test input: Enable_Puncture_DFS=%d Puncture_Bitmap=0x%x",
                 a1,
                 a2);
        return;
    default: return;
    }
}
