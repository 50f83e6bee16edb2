/*
 * The control layer's event history (wlan_ctrl_evt_hist.h).
 */
#include "wlan/wlan_ctrl_evt_hist.h"

#include "platform/cmnos/cmnos_timer.h"
#include "wlan/offload/wlan_pm_arbiter.h"

static wlan_ctrl_evt_hist g_ctrl_evt_hist;

wlan_ctrl_evt_hist *wlan_ctrl_evt_hist_get(void) { return &g_ctrl_evt_hist; }

void wlan_ctrl_evt_hist_add(wlan_ctrl_evt_hist *hist, const wlan_pm_arb_client *client, uint32_t mac_id,
                            uint32_t request, uint32_t caller_tag)
{
    if (hist == nullptr || client == nullptr)
        return;
    const uint32_t i = hist->idx % WLAN_CTRL_EVT_HIST_LEN;
    wlan_ctrl_evt_rec &r = hist->rec[i];
    r.type = WLAN_CTRL_EVT_PM_VOTE;
    r.vdev_mac = (uint8_t)((client->vdev_id & 0xFu) | (mac_id & 0xFu) << 4);
    r.old_req = client->req_bits;
    r.new_req = (uint8_t)request;
    r.caller = caller_tag;
    r.ts_us = cmnos_time_us();
    hist->idx = (i + 1u) % WLAN_CTRL_EVT_HIST_LEN;
    hist->count++;
}

void wlan_ctrl_evt_hist_clear(wlan_ctrl_evt_hist *hist)
{
    if (hist != nullptr)
        *hist = wlan_ctrl_evt_hist{};
}
