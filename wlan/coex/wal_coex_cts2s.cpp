/*
 * CTS-to-self protection of BT periods (see wal_coex_sched_ops.h): when BT's
 * next activity is known, the scheduler asks the WLAN coex policy to send
 * a CTS-to-self just before it, whose NAV covers BT's busy time; a period
 * longer than one NAV (30 ms) is covered by a sequence of them, each sent
 * when the previous one's transmit result arrives.
 *
 * The frame itself is the policy's (its cts2s_schedule and cts2s_event
 * callbacks); without them a schedule request answers 3 and the period
 * steps skip the call.  Coex owner thread; the sequence timer re-posts
 * itself there as deferred call 9.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "wal_coex_cts2s"

#include "chips/int/coex.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_coex.h"
#include "wlan/coex/wal_coex_bt.h"
#include "wlan/coex/wal_coex_main.h"
#include "wlan/coex/wal_coex_ops.h"
#include "wlan/coex/wal_coex_sched_ops.h"

#define WAL_COEX_CTS2_GUARD_US 500u
#define WAL_COEX_CTS2_T2BT_CAP_US 8388607u
#define WAL_COEX_CTS2_GAP_US 500u
#define WAL_COEX_CTS2_RETRIES 5u
#define WAL_COEX_CTS2_STEP_US 18000u
#define WAL_COEX_CTS2_STEP_LESS_US 12000u
#define WAL_COEX_CTS2_OCS_END_LESS_US 12000u
#define WAL_COEX_REASON_CTS2S 0x4u
#define WAL_COEX_REASON_END 13u
#define WAL_COEX_REASON_END_LAST 21u
#define WAL_COEX_STATUS_VALID 0x80000000u

namespace {

uint32_t now_us(void) { return (uint32_t)plat_get_time_us(); }

void rearm(cmnos_timer *t, uint32_t us) { (void)wal_coex_timer_start(t, us, 0); }

void reapply(void)
{
    const wal_coex_wght_block *wb = wal_coex_wght_get();
    if (wb != nullptr)
        wal_coex_weight_group_apply(wb->cur_group, wb->reason);
}

void reason_bit(bool set)
{
    wal_coex_dev *d = wal_coex_dev_get();
    if (d == nullptr)
        return;
    d->reason_bits =
        set ? (uint8_t)(d->reason_bits | WAL_COEX_REASON_CTS2S) : (uint8_t)(d->reason_bits & ~WAL_COEX_REASON_CTS2S);
    reapply();
}

/* The next step of a sequence with remaining time R: 18 ms while more
 * than 30 ms remain, else R - 12 ms; R loses the step. */
uint32_t seq_step(wal_coex_dev *d)
{
    const uint32_t r = d->cts2_remaining_us;
    const uint32_t step = r > WAL_COEX_CTS2S_MAX_US ? WAL_COEX_CTS2_STEP_US : r - WAL_COEX_CTS2_STEP_LESS_US;
    d->cts2_remaining_us = r - step;
    return step;
}

void seq_expiry_cb(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    (void)arg;
    wal_coex_cts2s_seq_expiry();
}

bool has_type(const wal_coex_bt_dev *bt, uint32_t t) { return t < WAL_COEX_PROF_TYPES && bt->count[t] != 0; }

}  // namespace

uint32_t WAL_COEX_TRF_CTS2(uint32_t *kind, uint32_t prev_kind, uint32_t *delay_us, uint32_t *wlan_us, uint32_t *bt_us)
{
    wal_coex_dev *d = wal_coex_dev_get();
    wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    wal_coex_intvl_state *ivl = wal_coex_intvl_get();
    if (d == nullptr || bt == nullptr || ivl == nullptr || kind == nullptr || delay_us == nullptr ||
        wlan_us == nullptr || bt_us == nullptr)
        return 0;
    const uint32_t now = hwio_read(CXC_TSF);
    const bool c5 = has_type(bt, 5);
    if (bt->flag20 != 0)
        *kind = prev_kind;
    if (c5)
        *kind = 2;
    if (d->coex_mode_byte == 1 || d->coex_mode_byte == 2) {
        if (has_type(bt, 9) || has_type(bt, 5))
            *kind = 4;
        else if ((!has_type(bt, 7) || bt->voice.active != 0) && !has_type(bt, 8))
            *kind = 5;
        else
            *kind = 4;
    }
    const uint32_t t2bt = COEX_GET_T2BT(now, *kind, nullptr);
    uint32_t t = t2bt;
    if (t > WAL_COEX_CTS2_T2BT_CAP_US)
        t = WAL_COEX_CTS2_T2BT_CAP_US;
    uint32_t b = wal_coex_bt_busy_remaining(now, *kind, WAL_COEX_CTS2_GAP_US);
    const uint32_t period = bt->period_us;
    /* Without a known BT activity nothing is scheduled (result 0). */
    if (t > WAL_COEX_CTS2_GUARD_US && t2bt != WAL_COEX_NONE_US) {
        ivl->cts2_retry++;
        if (c5 && ivl->cts2_retry > WAL_COEX_CTS2_RETRIES)
            b += bt->min_interval;
        if (t <= period)
            *delay_us = t - WAL_COEX_CTS2_GUARD_US;
        else
            *delay_us = period > WAL_COEX_CTS2_GUARD_US ? period - WAL_COEX_CTS2_GUARD_US : period;
        if (prev_kind == *kind)
            bt->flag20 = 0;
        ivl->prev_bt_kind = (uint8_t)*kind;
        /* WLAN keeps the medium up to the protected period's end (the
         * CTS's NAV holds the others off during it). */
        *wlan_us = b;
        *bt_us = 0;
        (void)wal_coex_cts2s_schedule_req(*delay_us, now + b);
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "WAL_COEX_TRF_CTS2: T2NonWlan(%u) Now(%u) Now+NonWlanDuration(%u)",
                 t,
                 now,
                 now + b);
        return 1;
    }
    uint32_t dd = b < period ? b : period;
    if (c5 && ivl->cts2_retry > WAL_COEX_CTS2_RETRIES) {
        ivl->cts2_retry = 0;
        dd += bt->min_interval;
    }
    *wlan_us = *bt_us = dd;
    return t > WAL_COEX_CTS2_T2BT_CAP_US - 1u ? 0u : 2u;
}

void COEX_CTS2S_SEND(uint32_t dur_us, uint32_t discard_us)
{
    wal_coex_dev *d = wal_coex_dev_get();
    if (d == nullptr)
        return;
    reason_bit(true);
    const uint32_t now = now_us();
    d->cts2_send_us = now;
    const uint32_t status = wal_coex_cts2s_schedule_req(0, now + dur_us);
    if (status == 0 && (d->wlan_flags & 0x2u) == 0)
        reason_bit(false);
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "COEX_CTS2S_SEND: Dur(%u) Time2Discard(%u) CurrTime(%u) Status(%u)",
             dur_us,
             discard_us,
             now,
             status);
}

void WAL_COEX_CTS2S_RESULT(uint32_t mac, uint32_t status, uint32_t ext)
{
    wal_coex_dev *d = wal_coex_dev_get();
    const wal_coex_intvl_state *ivl = wal_coex_intvl_get();
    const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    if (d == nullptr || ivl == nullptr || bt == nullptr)
        return;
    reason_bit(false);
    if (d->coex_policy_state == WAL_COEX_POLICY_OCS_DELAYED) {
        const wal_coex_mac_state *ms = wal_coex_mac_state_get(mac);
        if ((d->ant_flags[0] & 1u) == 0 && ms != nullptr && ms->activity == 2 &&
            bt->period_us > WAL_COEX_CTS2_OCS_END_LESS_US)
            whal_coex_ocs_end_set(mac, bt->period_us - WAL_COEX_CTS2_OCS_END_LESS_US);
        if (ivl->btsm_state == 4) {
            const uint32_t m = wal_coex_mac();
            WAL_COEX_MNGR(8, 15, m < 32 ? 1u << m : 0u);
        }
    }
    const uint32_t latency = now_us() - d->cts2_send_us;
    if (ext == 1) {
        if (d->cts2_remaining_us > WAL_COEX_CTS2S_SEQ_MIN_US)
            rearm(&d->cts2_seq_timer, 0);
    } else if (d->cts2_seq != 0) {
        const uint32_t r = d->cts2_remaining_us > latency ? d->cts2_remaining_us : latency;
        d->cts2_remaining_us = r - latency;
        if (d->cts2_remaining_us > WAL_COEX_CTS2S_SEQ_MIN_US)
            rearm(&d->cts2_seq_timer, seq_step(d));
    }
    const uint32_t result = (status & WAL_COEX_STATUS_VALID) != 0 ? status : 0xFFFFFFFFu;
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_COEX_CTS2S_RESULT: result(%u) pdev(%u) ts(%u) cts2s_tx_latency(%u) cts2s_max_time(%u) ext(%u) "
             "dut_nav(%u)",
             ext,
             mac,
             result,
             latency,
             d->cts2_remaining_us,
             (uint32_t)d->cts2_seq,
             0u);
}

void wal_coex_cts2s_seq_expiry(void)
{
    wal_coex_dev *d = wal_coex_dev_get();
    if (d == nullptr || wal_coex_defer(WAL_COEX_DC_CTS2S_SEQ, 0, 0, 0))
        return;
    if (d->cts2_seq == 0 || d->cts2_remaining_us <= WAL_COEX_CTS2S_SEQ_MIN_US)
        return;
    const uint32_t r = d->cts2_remaining_us;
    d->cts2_seq = r > WAL_COEX_CTS2S_MAX_US ? 1u : 0u;
    COEX_CTS2S_SEND(r < WAL_COEX_CTS2S_MAX_US ? r : WAL_COEX_CTS2S_MAX_US, 0);
    cmnos_timer_disarm(&d->cts2_seq_timer);
}

void wal_coex_cts2s_seq_start(uint32_t remaining_us)
{
    wal_coex_dev *d = wal_coex_dev_get();
    if (d == nullptr)
        return;
    d->cts2_seq = 1;
    d->cts2_remaining_us = remaining_us;
}

void wal_coex_cts2s_attach(void)
{
    wal_coex_dev *d = wal_coex_dev_get();
    if (d != nullptr)
        plat_timer_init(&d->cts2_seq_timer, seq_expiry_cb, 0);
}

void wal_coex_cts2s_seq_reset(void)
{
    wal_coex_dev *d = wal_coex_dev_get();
    if (d == nullptr)
        return;
    d->cts2_seq = 0;
    d->cts2_remaining_us = 0;
    cmnos_timer_disarm(&d->cts2_seq_timer);
}

void wal_coex_cts2s_hold(uint32_t vdev, uint32_t on)
{
    wal_coex_dev *d = wal_coex_dev_get();
    if (d == nullptr || vdev >= 32)
        return;
    d->cts2_hold_bm = on != 0 ? d->cts2_hold_bm | 1u << vdev : d->cts2_hold_bm & ~(1u << vdev);
}

void wal_coex_cts2s_period_start(void)
{
    wal_coex_dev *d = wal_coex_dev_get();
    const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    if (d == nullptr || bt == nullptr)
        return;
    if ((has_type(bt, 5) || has_type(bt, 9)) && (d->wlan_flags & WAL_COEX_WF_CTS2S_BA) == 0) {
        d->wlan_flags &= ~0x40000u;
        d->wlan_flags |= WAL_COEX_WF_CTS2S_BA;
        if (d->ops.ba_update_all != nullptr)
            d->ops.ba_update_all(3, 0);
    }
    if (d->ops.cts2s_event != nullptr)
        d->ops.cts2s_event(1, 0);
}

void wal_coex_cts2s_period_end(uint32_t arg)
{
    wal_coex_dev *d = wal_coex_dev_get();
    const wal_coex_wght_block *wb = wal_coex_wght_get();
    if (d == nullptr || wb == nullptr)
        return;
    if ((d->wlan_flags & WAL_COEX_WF_CTS2S_BA) != 0 && d->ops.ba_update_all != nullptr) {
        d->ops.ba_update_all(0, arg);
        d->wlan_flags &= ~WAL_COEX_WF_CTS2S_BA;
    }
    const bool last = d->reason_bits == WAL_COEX_REASON_CTS2S;
    d->reason_bits = (uint8_t)(d->reason_bits & ~WAL_COEX_REASON_CTS2S);
    const uint32_t reason = last ? WAL_COEX_REASON_END_LAST : WAL_COEX_REASON_END;
    wal_coex_weight_group_apply(wb->cur_group, reason);
    if (d->ops.cts2s_event != nullptr)
        d->ops.cts2s_event(0, reason);
}
