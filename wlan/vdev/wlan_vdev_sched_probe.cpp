/*
 * The scheduling-mode probe.
 *
 * The request (0x5037) runs in place on "WLAN RT0"; the scheduler posts
 * the result to "WLAN RT0" as message 195, whose handler
 * (wlan_vdev_send_sched_mode_probe_resp, wlan_vdev.cpp) ends here.  Down
 * and stop (vdev events 2 and 3, wlan_vdev_mlo_sched_event_hdlr) cancel a
 * running probe on the same thread, so the probe's two words of the vdev
 * record are only touched on "WLAN RT0".
 *
 * Every word of the request is the host's: the vdev, the mode and the two
 * durations are checked before anything changes.
 */
#include "wlan/wlan_vdev_sched_probe.h"

#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo_req.h"
#include "types/wmi_ids.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_cmd.h"

#define SCHED_PROBE_LOG_MODULE 20u
#define SCHED_PROBE_LOG_ERR 1u
#define SCHED_PROBE_LOG_INFO 3u

void wlan_vdev_sched_mode_probe_req_hdlr(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    // One length check covers all later reads: the highest word, off_ms at f + 28, ends at byte
    // 32, which is WLAN_VDEV_SCHED_PROBE_REQ_BYTES. A null f skips the vdev lookup and leaves the
    // logged id at 0xFFFFFFFF, and the v == nullptr test below then returns before f is read
    // again.
    const uint8_t *f = wlan_vdev_cmd_fixed(cmd, WLAN_VDEV_SCHED_PROBE_REQ_BYTES);
    const uint32_t vdev_id = f != nullptr ? wmi_le32_get(f) : 0xFFFFFFFFu;
    wlan_vdev *v = f != nullptr ? wlan_vdev_find_vdev(g_pdev_p, vdev_id) : nullptr;
    if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE)) {
        WLAN_LOG(SCHED_PROBE_LOG_MODULE,
                 SCHED_PROBE_LOG_ERR,
                 "WMI_VDEV_SCHED_MODE_PROBE_REQ_CMDID: invalid vdev_id:%d",
                 vdev_id);
        return;
    }
    const uint32_t mode = wmi_le32_get(f + 4), cookie = wmi_le32_get(f + 8);
    // Bytes 12 to 23, the three words between the cookie and the durations, are not read.
    const uint32_t on_ms = wmi_le32_get(f + 24), off_ms = wmi_le32_get(f + 28);
    if (mode != WLAN_VDEV_SCHED_PROBE_MODE) {
        WLAN_LOG(SCHED_PROBE_LOG_MODULE,
                 SCHED_PROBE_LOG_ERR,
                 "WMI_VDEV_SCHED_MODE_PROBE_REQ_CMDID: unsupported scheduler mode: 0x%08x",
                 mode);
        return;
    }
    if (!(v->vdev_state & WLAN_VDEV_STATE_ACTIVE) || v->ic_opmode != WLAN_IC_OPMODE_AP) {
        WLAN_LOG(SCHED_PROBE_LOG_MODULE,
                 SCHED_PROBE_LOG_ERR,
                 "WMI_VDEV_SCHED_MODE_PROBE_REQ_CMDID: ignoring probe request (vdev inactive or not in AP mode) "
                 "cookie: 0x%08x",
                 v->sched_probe_cookie);
        return;
    }
    if (v->sched_probe_in_progress) {
        WLAN_LOG(SCHED_PROBE_LOG_MODULE,
                 SCHED_PROBE_LOG_ERR,
                 "WMI_VDEV_SCHED_MODE_PROBE_REQ_CMDID: probing already in progress! cookie: 0x%08x",
                 v->sched_probe_cookie);
        return;
    }
    if (on_ms == 0 || off_ms == 0) {
        WLAN_LOG(SCHED_PROBE_LOG_MODULE,
                 SCHED_PROBE_LOG_ERR,
                 "WMI_VDEV_SCHED_MODE_PROBE_REQ_CMDID: invalid on_duration_ms (%u) or off_duration_ms (%u)",
                 on_ms,
                 off_ms);
        return;
    }
    // The mark goes up before the scheduler is asked and comes down again if the start fails, so a
    // second request in between is refused.
    v->sched_probe_in_progress = 1;
    // The scheduler's result carries a vdev id and two throughputs but no cookie, so the cookie
    // waits in the vdev until wlan_vdev_sched_probe_result echoes it to the host.
    v->sched_probe_cookie = cookie;
    WLAN_LOG(SCHED_PROBE_LOG_MODULE,
             SCHED_PROBE_LOG_INFO,
             "WMI_VDEV_SCHED_MODE_PROBE_REQ_CMDID: time: %u, vdev_id: %u, cookie: %u, mode_to_probe: 0x%08x, "
             "on_duration_ms: %u, off_duration_ms: %u",
             (uint32_t)cmnos_time_ms(),
             vdev_id,
             cookie,
             mode,
             on_ms,
             off_ms);
    /* A probe the scheduler never heard of would hold the vdev for ever. */
    if (v->wal_vdev_ptr == nullptr || sched_algo_det_probe_start_req(v->wal_vdev_ptr, mode, on_ms, off_ms) != 0) {
        cmnos_error_trace_record();
        v->sched_probe_in_progress = 0;
    }
}

// Ends the probe first and reports second. If no event buffer can be had, the host loses this
// answer, but the vdev is already free for the next request.
void wlan_vdev_sched_probe_result(uint32_t vdev_id, uint32_t on_mbps, uint32_t off_mbps)
{
    wlan_vdev *v = g_pdev_p != nullptr ? wlan_vdev_find_vdev(g_pdev_p, vdev_id) : nullptr;
    if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE)) {
        cmnos_error_trace_record();
        return;
    }
    v->sched_probe_in_progress = 0;
    WLAN_LOG(SCHED_PROBE_LOG_MODULE,
             SCHED_PROBE_LOG_INFO,
             "WMI_VDEV_SCHED_MODE_PROBE_RESP_EVENTID: time: %u, vdev_id: %u, cookie: %u, tput_mbps_on: %u, "
             "tput_mbps_off: %u",
             (uint32_t)cmnos_time_ms(),
             vdev_id,
             v->sched_probe_cookie,
             on_mbps,
             off_mbps);
    wmi_evt_buf *e = wlan_vdev_event_alloc(WLAN_VDEV_SCHED_PROBE_RESP_LEN);
    if (e == nullptr)
        return;
    // The header word holds the tag in its upper half and the length without the header's own 4
    // bytes in its lower half: 1210 << 16 | 16 is 0x04BA0010.
    const uint32_t w[5] = {WLAN_VDEV_SCHED_PROBE_RESP_TAG << 16 | (WLAN_VDEV_SCHED_PROBE_RESP_LEN - 4u),
                           vdev_id,
                           v->sched_probe_cookie,
                           on_mbps,
                           off_mbps};
    // Writes the lowest byte first whatever the CPU's byte order, so the header 0x04BA0010 goes
    // out as 10 00 BA 04.
    for (uint32_t i = 0; i < 5; i++)
        for (uint32_t b = 0; b < 4; b++)
            e->payload[4 * i + b] = (uint8_t)(w[i] >> (8 * b));
    wmi_event_send(e, WMI_VDEV_SCHED_MODE_PROBE_RESP_EVENTID, WLAN_VDEV_SCHED_PROBE_RESP_LEN);
}

// The mark doubles as the guard: it is cleared before the scheduler is told, so when a stop
// follows a down the second call returns at once and the scheduler gets one stop per probe. The
// scheduler's status is dropped because the vdev counts as free of the probe either way.
void wlan_vdev_sched_probe_cancel(wlan_vdev *vdev)
{
    if (vdev == nullptr || !vdev->sched_probe_in_progress)
        return;
    vdev->sched_probe_in_progress = 0;
    if (vdev->wal_vdev_ptr != nullptr)
        (void)sched_algo_det_probe_stop_req(vdev->wal_vdev_ptr);
}
