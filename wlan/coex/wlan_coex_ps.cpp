/*
 * PS-poll protection (see wlan_coex_ps.h): a station in power save during
 * coex fetches its buffered frames with PS-Polls only while the answer can
 * still arrive before the next BT period.  The engine sets the BT interval
 * and the non-WLAN idle time (psp_set_params), starts and stops polling
 * per WLAN period, and reads the state; frame hooks of the transmit and
 * receive paths raise the manager's stimuli.  The manager learns the AP's
 * response time from the last PS-Poll delays.
 *
 * Coex owner thread.  Times are those of plat_get_time_us.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "wlan_coex_ps"

#include "wlan/coex/wlan_coex_ps.h"

#include <cstring>

#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wlan/coex/wal_coex_dev.h"
#include "wlan/coex/wal_coex_main.h"
#include "wlan/coex/wlan_coex_main.h"

#define PSP_SPEC_MAX_US 4000u
#define PSP_RESP_MAX_US 20000u
#define PSP_LATE_RESP_US 5000u
#define PSP_FC_TYPE_MASK 0x0Cu
#define PSP_FC_SUBTYPE_MASK 0xF0u
#define PSP_FC_CTRL 0x04u
#define PSP_FC_DATA 0x08u
#define PSP_FC_PSPOLL 0xA0u
#define PSP_FC_NULL 0x40u
#define PSP_FC_MORE_DATA 0x2000u
#define PSP_VOTE_START_REASON 6u
#define PSP_VOTE_STOP_REASON 7u
#define PSP_VOTE_ARG 2u
#define PSP_ERR_NO_VDEV 0x20u
#define PSP_ERR_NOT_OFF 0x40u
#define PSP_ERR_STATE0 0x80u
#define PSP_REASON_BIT 0x8u

namespace {

wlan_coex_psp_state g_psp;
uint32_t g_err;

uint32_t now_us(void) { return (uint32_t)plat_get_time_us(); }

void psp_reason(bool set)
{
    wal_coex_dev *d = wal_coex_dev_get();
    if (d == nullptr)
        return;
    d->reason_bits = set ? (uint8_t)(d->reason_bits | PSP_REASON_BIT) : (uint8_t)(d->reason_bits & ~PSP_REASON_BIT);
}

void vote(uint32_t awake, uint32_t reason) { (void)WLAN_COEX_SLEEP(awake != 0 ? 0u : 1u, wal_coex_mac(), reason); }

}  // namespace

wlan_coex_psp_state *wlan_coex_psp_get(void) { return &g_psp; }

void wlan_coex_psp_reset(void)
{
    g_psp = wlan_coex_psp_state{};
    g_psp.tdm_guard_us = WLAN_COEX_PSP_TDM_GUARD_US;
    g_err = 0;
}

uint32_t wlan_coex_psp_get_state(void) { return g_psp.state; }

void wlan_coex_psp_start(uint32_t end_us)
{
    g_psp.wlan_end_us = end_us;
    g_psp.polling = 1;
    COEX_PSP_MGR(15, g_psp.vdev_id);
}

void wlan_coex_psp_stop(uint32_t end_us)
{
    g_psp.wlan_end_us = end_us;
    g_psp.polling = 0;
    COEX_PSP_MGR(16, g_psp.vdev_id);
}

void wlan_coex_psp_set_params(uint32_t interval_us, uint32_t idle_us, uint32_t mode)
{
    g_psp.base_intvl_us = interval_us;
    g_psp.idle_us = idle_us;
    /* Mode 1 rounds to whole BT intervals, which needs an interval. */
    if (mode != 1 || interval_us == 0) {
        g_psp.spec_intvl_us = interval_us < PSP_SPEC_MAX_US ? interval_us : PSP_SPEC_MAX_US;
        g_psp.resp_timeout_us = interval_us < PSP_RESP_MAX_US ? interval_us : PSP_RESP_MAX_US;
    } else {
        g_psp.spec_intvl_us =
            interval_us < PSP_SPEC_MAX_US ? PSP_SPEC_MAX_US - PSP_SPEC_MAX_US % interval_us : PSP_SPEC_MAX_US;
        g_psp.resp_timeout_us =
            interval_us < PSP_RESP_MAX_US ? PSP_RESP_MAX_US - PSP_RESP_MAX_US % interval_us : PSP_RESP_MAX_US;
    }
    COEX_PSP_MGR(17, g_psp.vdev_id);
}

void wlan_coex_psp_vdev_enable(uint32_t vdev_id, uint32_t enable)
{
    if (vdev_id >= WLAN_COEX_VDEVS)
        return;
    COEX_PSP_MGR(enable != 0 ? 0u : 1u, vdev_id);
}

void wlan_coex_psp_stats(uint32_t delay_us)
{
    if (g_psp.skip_next != 0) {
        g_psp.skip_next = 0;
        return;
    }
    const uint32_t v = delay_us < g_psp.base_intvl_us ? delay_us : g_psp.base_intvl_us;
    g_psp.hist[g_psp.hist_idx] = v;
    g_psp.hist_idx = (uint8_t)((g_psp.hist_idx + 1) % WLAN_COEX_PSP_HIST);
    uint32_t sum = 0, n = 0, max = 0;
    for (uint32_t h : g_psp.hist)
        if (h != 0) {
            sum += h;
            n++;
            max = h > max ? h : max;
        }
    if (n == WLAN_COEX_PSP_HIST) {
        sum -= max;
        n--;
    }
    /* Without a non-zero sample the previous average stays. */
    if (n != 0)
        g_psp.avg_resp_us = sum / n;
    wal_coex_dev *d = wal_coex_dev_get();
    if (d != nullptr)
        d->psp_avg_us = g_psp.avg_resp_us;
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "COEX_PSP_STAT_2: DP(%u) Max(%u) RespIdx(%u) ValidDps(%u) PsPAvg(%u)",
             v,
             max,
             (uint32_t)g_psp.hist_idx,
             n,
             g_psp.avg_resp_us);
}

void wlan_coex_psp_tx_status(uint32_t fc, uint32_t status)
{
    const uint32_t type = fc & PSP_FC_TYPE_MASK, sub = fc & PSP_FC_SUBTYPE_MASK;
    if (type == PSP_FC_CTRL && sub == PSP_FC_PSPOLL) {
        if (status != 0)
            return;
        const uint32_t now = now_us();
        g_psp.last_cmpl_us = now;
        g_psp.last_delay_us = now - g_psp.last_send_us;
        if (g_psp.last_delay_us > PSP_LATE_RESP_US)
            g_psp.late_resp++;
        COEX_PSP_MGR(7, g_psp.vdev_id);
        return;
    }
    if (type != PSP_FC_DATA)
        return;
    const bool null_frame = (sub & PSP_FC_NULL) != 0;
    if (!null_frame || status == 0)
        COEX_PSP_MGR(6, g_psp.vdev_id);
}

void wlan_coex_psp_rx_data(uint32_t fc)
{
    const uint32_t type = fc & PSP_FC_TYPE_MASK;
    if (type == PSP_FC_CTRL)
        return;
    COEX_PSP_MGR((fc & PSP_FC_MORE_DATA) != 0 ? 4u : 5u, g_psp.vdev_id);
}

void wlan_coex_psp_note_send(void)
{
    g_psp.last_send_us = now_us();
    g_psp.pspoll_num++;
}

uint32_t wlan_coex_psp_err_take(void)
{
    const uint32_t e = g_err;
    g_err = 0;
    return e;
}

void COEX_PSP_MGR(uint32_t stimulus, uint32_t vdev_id)
{
    uint32_t err = 0;
    const bool has_vdev = vdev_id < WLAN_COEX_VDEVS;
    const bool quiet_in_off = (stimulus >= 4 && stimulus <= 16) || stimulus == 20;
    if (quiet_in_off && g_psp.state == WLAN_COEX_PSP_OFF && !has_vdev) {
        err |= PSP_ERR_NO_VDEV;
    }
    const uint32_t act = quiet_in_off && g_psp.state == WLAN_COEX_PSP_OFF ? 0xFFu : stimulus;
    switch (act) {
    case 0:
        if (g_psp.state != WLAN_COEX_PSP_OFF)
            err |= PSP_ERR_NOT_OFF;
        g_psp.state = WLAN_COEX_PSP_STARTING;
        g_psp.pspoll_num = g_psp.stim3_count = 0;
        g_psp.last_cmpl_us = 0;
        g_psp.spec_en = 0;
        g_psp.vdev_id = (uint8_t)vdev_id;
        if (wal_coex_mac() == 0)
            g_psp.state = WLAN_COEX_PSP_READY;
        vote(1, PSP_VOTE_START_REASON);
        break;
    case 1:
        if (!has_vdev) {
            err |= PSP_ERR_NO_VDEV;
        } else {
            const uint32_t guard = g_psp.tdm_guard_us;
            g_psp = wlan_coex_psp_state{};
            g_psp.tdm_guard_us = guard;
            g_psp.vdev_id = WLAN_COEX_PSP_NO_VDEV;
            const wal_coex_dev *d = wal_coex_dev_get();
            if (d == nullptr || (d->coex_flags & 0x8u) == 0)
                vote(0, PSP_VOTE_STOP_REASON);
        }
        psp_reason(false);
        break;
    case 2:
        if (g_psp.state == WLAN_COEX_PSP_OFF) {
            err |= PSP_ERR_STATE0;
            break;
        }
        if (g_psp.state == WLAN_COEX_PSP_NON_WLAN && g_psp.post_start_wait)
            g_psp.last_data_us = now_us();
        if (g_psp.state == WLAN_COEX_PSP_STARTING)
            g_psp.post_start_wait = 1;
        g_psp.state = WLAN_COEX_PSP_READY;
        break;
    case 3:
        if (g_psp.state == WLAN_COEX_PSP_SENT || g_psp.state == WLAN_COEX_PSP_WAIT)
            g_psp.stim3_count++;
        if (g_psp.state != WLAN_COEX_PSP_OFF)
            g_psp.state = WLAN_COEX_PSP_NON_WLAN;
        break;
    case 4:
        g_psp.more_data = 1;
        g_psp.spec_en = 0;
        break;
    case 5: g_psp.more_data = 0; break;
    case 6: g_psp.spec_count = 0; break;
    case 7: g_psp.state = WLAN_COEX_PSP_WAIT; break;
    case 8:
        if (g_psp.state == WLAN_COEX_PSP_SENT || g_psp.state == WLAN_COEX_PSP_WAIT) {
            g_psp.skip_next = 1;
        } else {
            g_psp.state = WLAN_COEX_PSP_READY;
            g_psp.spec_en = 0;
            g_psp.more_data = 1;
        }
        break;
    case 10:
        if (g_psp.state == WLAN_COEX_PSP_WAIT && g_psp.last_send_us != 0)
            wlan_coex_psp_stats(now_us() - g_psp.last_send_us);
        if (g_psp.state != WLAN_COEX_PSP_NON_WLAN)
            g_psp.state = WLAN_COEX_PSP_READY;
        g_psp.resp_ts_us = now_us();
        break;
    case 11:
        g_psp.cmpl_count++;
        if (g_psp.state != WLAN_COEX_PSP_NON_WLAN)
            g_psp.state = WLAN_COEX_PSP_READY;
        break;
    case 12:
        g_psp.state = WLAN_COEX_PSP_READY;
        g_psp.ready_count++;
        break;
    case 14:
        if (g_psp.state == WLAN_COEX_PSP_SENT)
            g_psp.state = WLAN_COEX_PSP_READY;
        break;
    case 16:
        if (g_psp.state == WLAN_COEX_PSP_WAIT)
            g_psp.cmpl_count++;
        break;
    case 17:
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "COEX_PSP_NONWLAN_INTERVAL: BaseIntrvl(%u) NonWlanIdleTime(%u) PsPollSpecInterval(%u) "
                 "ApResponseTimeout(%u)",
                 g_psp.base_intvl_us,
                 g_psp.idle_us,
                 g_psp.spec_intvl_us,
                 g_psp.resp_timeout_us);
        break;
    case 18:
        if (g_psp.state != WLAN_COEX_PSP_OFF)
            psp_reason(true);
        break;
    case 19:
        if (g_psp.state != WLAN_COEX_PSP_OFF)
            psp_reason(false);
        break;
    case 20: g_psp.spec_en = 0; break;
    default: break;
    }
    g_err |= err;
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "COEX_PSP_MGR: Error(0x%x) Stimulus (%u) State(0x%x), Avg(%u) EstimationOverun(%u) SpecCount(%u) "
             "MoreData(%u)",
             err,
             stimulus,
             (uint32_t)g_psp.state,
             g_psp.avg_resp_us,
             g_psp.overrun_count,
             (uint32_t)g_psp.spec_count,
             (uint32_t)g_psp.more_data);
}
