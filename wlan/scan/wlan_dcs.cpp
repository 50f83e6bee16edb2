/*
 * DCS interference detection, as the device commands reach it.
 *
 * The device dispatcher calls wlan_dcs_wmi_cmd (command 0x4021, once per
 * device or once) and the device parameters call wlan_dcs_enable_set
 * (parameter 36), both on "WLAN RT0".  Each call is recorded; they arm no
 * timer and measure no CW or WLAN interference.  WAL's AWGN and OBSS
 * reports arrive as pdev event 0x10000000 on the pdev's owning thread and
 * go to the host as DCS event 0x1D006.
 */
#include "wlan/scan/wlan_dcs.h"
#include "wlan/scan/wlan_dcs_testing.h"

#include <cstring>

#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_evt_senders.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_phy.h"
#include "wal/wal_phy_dev_hw.h"
#include "wal/wal_soc.h"
#include "wlan/wlan_dev.h"

static wlan_dcs_calls g_wlan_dcs_calls;

void wlan_dcs_wmi_cmd(wlan_ctx *dev, uint32_t pdev_id, uint32_t word2)
{
    (void)dev;
    g_wlan_dcs_calls.cmds++;
    if (pdev_id < 32u)
        g_wlan_dcs_calls.cmd_pdev_ids |= 1u << pdev_id;
    g_wlan_dcs_calls.last_word2 = word2;
}

void wlan_dcs_enable_set(wlan_ctx *dev, uint32_t value, uint32_t pdev_idx)
{
    (void)dev;
    g_wlan_dcs_calls.enables++;
    g_wlan_dcs_calls.last_enable = value;
    g_wlan_dcs_calls.last_enable_idx = pdev_idx;
    /* Bit 4 switches WAL's OBSS/AWGN detection of the device's MAC. */
    const uint32_t mac = pdev_idx != 0 ? pdev_idx - 1u : 0u;
    wal_pdev *pdev = mac < WAL_SOC_MAX_PDEVS ? wal_soc_get_pdev(mac) : nullptr;
    if (pdev != nullptr)
        (void)wal_pdev_obss_int_config(pdev, WAL_PDEV_ATTR_OBSS_DET, (value >> 4) & 1u);
}

const wlan_dcs_calls *wlan_dcs_calls_get(void) { return &g_wlan_dcs_calls; }

void wlan_dcs_calls_reset(void) { g_wlan_dcs_calls = wlan_dcs_calls{}; }

/* ---- WAL interference reports ------------------------------------------------------ */

#define WLAN_DCS_LOG_MODULE 20u
#define WLAN_DCS_LOG_INFO 3u

uint32_t g_wlan_dcs_awgn_skip;

static void dcs_put32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

uint32_t wlan_dcs_intf_event_build(uint8_t *out, uint32_t type, uint32_t pdev_id, uint32_t width, uint32_t mhz,
                                   uint32_t cfreq0, uint32_t cfreq1, uint32_t bitmap)
{
    if (type != WLAN_DCS_TYPE_AWGN && type != WLAN_DCS_TYPE_OBSS)
        return 0;
    const uint32_t arr = WMI_TLV_HDR(WMI_TLV_TAG_ARRAY_STRUC, 0);
    uint32_t w[14];
    uint32_t n = 0;
    w[n++] = WMI_TLV_HDR(WLAN_DCS_TAG_FIXED, 12);
    w[n++] = type;
    w[n++] = pdev_id;
    w[n++] = 0;   /* reserved */
    w[n++] = arr; /* no CW record */
    w[n++] = arr; /* no WLAN statistics */
    if (type == WLAN_DCS_TYPE_OBSS)
        w[n++] = arr; /* no AWGN record */
    w[n++] = WMI_TLV_HDR(WMI_TLV_TAG_ARRAY_STRUC, 24);
    w[n++] = WMI_TLV_HDR(type == WLAN_DCS_TYPE_OBSS ? WLAN_DCS_TAG_OBSS : WLAN_DCS_TAG_AWGN, 20);
    w[n++] = width;
    w[n++] = mhz;
    w[n++] = cfreq0;
    w[n++] = cfreq1;
    w[n++] = bitmap;
    for (uint32_t i = 0; i < n; i++)
        dcs_put32(out + 4 * i, w[i]);
    return 4 * n;
}

static void dcs_send(const wal_pdev *pdev, uint32_t type, uint32_t bitmap)
{
    const wal_channel &c = pdev->cur_chan;
    const uint32_t width = wlan_phymode_to_width_code(c.phy_mode, 0);
    uint8_t buf[WLAN_DCS_OBSS_BYTES];
    const uint32_t len = wlan_dcs_intf_event_build(
        buf, type, pdev->mac_id + 1u, width, c.mhz, c.band_center_freq1, c.band_center_freq2, bitmap);
    wmi_evt_buf *e = wmi_event_alloc(2, len);
    if (e == nullptr) {
        WLAN_LOG(WLAN_DCS_LOG_MODULE,
                 WLAN_DCS_LOG_INFO,
                 "WMI_EVENT_ALLOC_FAILURE EventId = 0x%x",
                 WMI_DCS_INTERFERENCE_EVENTID);
        return;
    }
    memcpy(e->payload, buf, len);
    if (type == WLAN_DCS_TYPE_OBSS)
        WLAN_LOG(WLAN_DCS_LOG_MODULE,
                 WLAN_DCS_LOG_INFO,
                 "OBSS_INT_DBG BREL_CAP_DCS_OBSSIM sent chan_freq = %d center_freq0 = %d center_freq1 = %d "
                 "channel_width = 0x%x bitmap = 0x%x\n",
                 c.mhz,
                 c.band_center_freq1,
                 c.band_center_freq2,
                 width,
                 bitmap);
    else
        WLAN_LOG(WLAN_DCS_LOG_MODULE,
                 WLAN_DCS_LOG_INFO,
                 "AWGN_INT_DBG BREL_CAP_DCS_AGWNIM sent chan_freq = %d center_freq0 = %d center_freq1 = %d "
                 "channel_width = 0x%x bitmap = 0x%x\n",
                 c.mhz,
                 c.band_center_freq1,
                 c.band_center_freq2,
                 width,
                 bitmap);
    wmi_event_send(e, WMI_DCS_INTERFERENCE_EVENTID, len);
}

void wlan_dcs_intf_evt_hdlr(uint32_t mac, const wal_pdev_intf_event *evt)
{
    wal_pdev *pdev = mac < WAL_SOC_MAX_PDEVS ? wal_soc_get_pdev(mac) : nullptr;
    if (pdev == nullptr || evt == nullptr)
        return;
    WLAN_LOG(WLAN_DCS_LOG_MODULE,
             WLAN_DCS_LOG_INFO,
             "AWGN_INT_DBG pdev_id = %d seg = 0x%x bw_drop = %d pkt_drop = %d intr_type = 0x%x oss_cca_seg = 0x%x\n",
             mac,
             evt->seg,
             evt->bw_drop,
             evt->pkt_drop,
             evt->intr_type,
             evt->oss_cca_seg);
    if (evt->intr_type & WLAN_DCS_TYPE_OBSS)
        dcs_send(pdev, WLAN_DCS_TYPE_OBSS, evt->oss_cca_seg);
    if (evt->intr_type & WLAN_DCS_TYPE_AWGN) {
        if (g_wlan_dcs_awgn_skip)
            WLAN_LOG(WLAN_DCS_LOG_MODULE, WLAN_DCS_LOG_INFO, "AWGN_INT_DBG BREL_CAP_DCS_AGWNIM Skip DCS Event \n");
        else
            dcs_send(pdev, WLAN_DCS_TYPE_AWGN, evt->seg);
    }
}

/* Pdev event 0x10000000, delivered on the pdev's owning thread. */
static void dcs_pdev_evt(void *pdev, void *evt, void *arg)
{
    (void)arg;
    const wal_pdev *p = (const wal_pdev *)pdev;
    const wal_pdev_event *e = (const wal_pdev_event *)evt;
    if (p == nullptr || e == nullptr)
        return;
    wal_pdev_intf_event r;
    memcpy(&r, e->payload, sizeof(r));
    wlan_dcs_intf_evt_hdlr(p->mac_id, &r);
}

void wlan_dcs_attach(void)
{
    wal_soc *soc = wal_soc_get();
    for (uint32_t i = 0; soc != nullptr && i < soc->num_pdevs && i < WAL_SOC_MAX_PDEVS; i++) {
        wal_pdev *pdev = wal_soc_get_pdev(i);
        if (pdev != nullptr)
            (void)wal_pdev_register_event_handler(pdev, dcs_pdev_evt, nullptr, WAL_PDEV_EVT_HW_STATS);
    }
}
