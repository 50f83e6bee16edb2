/*
 * The TSF auto report: tells the host how the MAC's TSF stands against the
 * system timer, so that it can map one onto the other.
 *
 * Runs on "WLAN RT0" from the periodic report timer and when the host turns
 * the report on.  The difference TSF - timer only moves when one of the
 * clocks drifts or the TSF is rewritten, so a report goes out only when it
 * moved by 10 µs or more since the last one.  Both counters wrap, so the
 * move is taken as a signed 32-bit difference.
 */
#include "wlan/wlan_dev.h"
#include "wlan/wlan_dev_local.h"
#include "wlan/wlan_vdev.h"

#include "hostif/wmi/wmi.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_dev.h"
#include "whal/whal_dev.h"
#include "whal/whal_tsf.h"

#define TSF_REPORT_TAG 0x18Bu
#define TSF_REPORT_WORDS (WLAN_TSF_REPORT_LEN / 4)

static void tsf_report_fill(uint8_t *p, const wlan_vdev *v, uint32_t mac_id, uint32_t tsf, uint32_t tmr)
{
    uint32_t w[TSF_REPORT_WORDS] = {};
    w[0] = wlan_dev_tlv_hdr(TSF_REPORT_TAG, WLAN_TSF_REPORT_LEN - 4);
    w[1] = v->vdev_id;
    w[2] = tsf;
    w[3] = 0;                         /* TSF high: the report carries the low words */
    w[4] = tmr;
    w[5] = 0;
    w[TSF_REPORT_WORDS - 2] = mac_id;
    w[TSF_REPORT_WORDS - 1] = 1;
    for (uint32_t i = 0; i < TSF_REPORT_WORDS; i++)
        wlan_dev_put32(p + 4 * i, w[i]);
}

uint32_t wlan_pdev_tsf_auto_report(wlan_pdev *pdev, uint32_t force)
{
    wlan_ctx *dev = g_pdev_p;
    if (pdev == nullptr || dev == nullptr || pdev->mac_id >= WHAL_MAX_MACS)
        return 0;
    const uint32_t tsf = wal_pdev_get_global_tsf32(&whal_get_soc_ctx()[pdev->mac_id]);
    const uint32_t tmr = whal_get_ztimer32();
    const uint32_t delta = tsf - tmr;
    const int32_t moved = (int32_t)(delta - (uint32_t)pdev->tsf_last_delta);
    if (!force && moved > -WLAN_TSF_REPORT_MIN_MOVE && moved < WLAN_TSF_REPORT_MIN_MOVE)
        return 0;
    uint32_t sent = 0;
    for (uint32_t i = 0; i < WLAN_MAX_VDEVS; i++) {
        const wlan_vdev *v = dev->vdev_tbl[i];
        /* Slots of the vdev table hold records from resource init on: a
         * free one is no vdev. */
        if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE) || v->mac_id != pdev->mac_id ||
            !v->tsf_report_en)
            continue;
        wmi_evt_buf *evt = wmi_event_alloc(WLAN_DEV_EVT_CLASS, WLAN_TSF_REPORT_LEN);
        if (evt == nullptr) {
            WLAN_LOG(WLAN_DEV_LOG_MODULE, WLAN_DEV_LOG_ERR, " wlan_pdev_tsf_auto_report: no memory");
            continue;
        }
        tsf_report_fill(evt->payload, v, pdev->mac_id, tsf, tmr);
        wmi_event_send(evt, WLAN_TSF_REPORT_EVENTID, WLAN_TSF_REPORT_LEN);
        sent++;
        WLAN_LOG(WLAN_DEV_LOG_MODULE, WLAN_DEV_LOG_INFO,
                 " wlan_pdev_tsf_auto_report: vdev_id = %d, mac_id = %d, tsf_low = 0x%x(%u), ztimer_low=0x%x(%u),"
                 "cur_delta_0x%x(%u)",
                 v->vdev_id, pdev->mac_id, tsf, tsf, tmr, tmr, delta, delta);
    }
    pdev->tsf_last_delta = (int32_t)delta;
    pdev->tsf_reports++;
    return sent;
}

void wlan_pdev_tsf_auto_report_enable(wlan_ctx *dev, uint32_t enable)
{
    if (dev == nullptr)
        return;
    for (uint32_t m = 0; m < dev->dev_count && m < WLAN_NUM_MACS; m++) {
        wlan_pdev *pdev = dev->pdevs[m];
        if (pdev == nullptr)
            continue;
        pdev->tsf_report_en = enable != 0;
        if (enable)
            wlan_pdev_tsf_auto_report(pdev, 1);
    }
}
