/*
 * BT LE links in coex (see wal_coex_le.h).
 *
 * The LE interval entries follow the LE id list of the BT block: entry i
 * belongs to the local id in slot i.  Remote ids in BT's answers are
 * checked against the map before any lookup; a period of 0 in BT's
 * schedule gives an advertising duty of 0, never a division.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "wal_coex_le"

#include "wlan/coex/wal_coex_le.h"

#include <cstring>

#include "platform/log/wlan_log.h"
#include "whal/whal_coex.h"
#include "wlan/coex/wal_coex_bt.h"
#include "wlan/coex/wal_coex_gpm.h"

#define WAL_COEX_LE_RESTART_VALUE 3000u
#define WAL_COEX_LE_DUTY_MIN 48u
#define WAL_COEX_LE_LIMIT_LEN 160u
#define WAL_COEX_LE_NO_LIMIT 65535u
#define WAL_COEX_LE_SHORT_PERIOD 12u
#define WAL_COEX_ASHA_NEAR 3u
#define WAL_COEX_ASHA_MID 5u

namespace {

wal_coex_bt_dev *bt(void) { return wal_coex_bt_dev_get(); }

uint32_t le_limit(uint32_t e, uint32_t length, uint32_t period)
{
    wal_coex_bt_dev *b = bt();
    const bool differ = b->count[WAL_COEX_PROF_A2DP] != b->high[WAL_COEX_PROF_A2DP];
    if (!(differ && wal_coex_bt_query(WAL_COEX_PROF_A2DP, 6, 0) == 0 && e == WAL_COEX_LE_SCHED_ADV))
        return WAL_COEX_LE_LIMIT_LEN;
    if (period <= WAL_COEX_LE_SHORT_PERIOD)
        return period != 0 && length != 0 ? WAL_COEX_LE_LIMIT_LEN : WAL_COEX_LE_NO_LIMIT;
    if (length == 0)
        return WAL_COEX_LE_NO_LIMIT;
    return period <= 4u * length ? WAL_COEX_LE_LIMIT_LEN : WAL_COEX_LE_NO_LIMIT;
}

}  // namespace

bool wal_coex_le_handling_on(void) { return wal_mci_cap_is_common(WAL_MCI_CAP_LE); }

void wal_coex_le_ivl_request(uint32_t start, wal_coex_le_ivl *e, uint32_t a, uint32_t b)
{
    if (e == nullptr || e->le_id == WAL_COEX_ID_NONE)
        return;
    /* Only an entry whose slot of the LE id list still names its LE link
     * asks BT: an entry left behind by a link that ended, or one never
     * used, sends nothing. */
    wal_coex_bt_dev *d = bt();
    if (d != nullptr && e >= d->le_ivl && e < d->le_ivl + WAL_COEX_BT_LINKS && d->le_ids[e - d->le_ivl] != e->le_id)
        return;
    e->state = start ? WAL_COEX_LE_PENDING : WAL_COEX_LE_LIMIT;
    e->kind = (uint8_t)start;
    e->req_tx = (uint16_t)a;
    e->req_rx = (uint16_t)b;
    if (start)
        e->last_req_us = (uint32_t)plat_get_time_us();
    wal_mci_send_le_data_len_req(start, e->le_id, a, b);
}

void wal_coex_le_restart_due(void)
{
    wal_coex_bt_dev *b = bt();
    if (b == nullptr || !wal_coex_le_handling_on())
        return;
    const uint32_t now = (uint32_t)plat_get_time_us();
    for (wal_coex_le_ivl &e : b->le_ivl) {
        if ((e.state & WAL_COEX_LE_RETRY) == 0 || now - e.last_req_us <= WAL_COEX_LE_RETRY_US)
            continue;
        const bool limit = (e.state & WAL_COEX_LE_LIMIT) != 0;
        wal_coex_le_ivl_request(limit ? 1u : 0u, &e, limit ? e.req_tx : 0u, limit ? e.req_rx : 0u);
    }
}

void wal_coex_le_restart_marked(void)
{
    wal_coex_bt_dev *b = bt();
    if (b == nullptr)
        return;
    for (wal_coex_le_ivl &e : b->le_ivl)
        if (e.state == WAL_COEX_LE_RESTART)
            wal_coex_le_ivl_request(1, &e, WAL_COEX_LE_RESTART_VALUE, WAL_COEX_LE_RESTART_VALUE);
}

void wal_coex_le_stop_all(void)
{
    wal_coex_bt_dev *b = bt();
    if (b == nullptr)
        return;
    for (wal_coex_le_ivl &e : b->le_ivl)
        wal_coex_le_ivl_request(1, &e, 0, 0);
}

void wal_coex_le_clear_all(void)
{
    wal_coex_bt_dev *b = bt();
    if (b == nullptr || !wal_coex_le_handling_on())
        return;
    for (wal_coex_le_ivl &e : b->le_ivl) {
        e = wal_coex_le_ivl{};
        e.le_id = WAL_COEX_ID_NONE;
        e.remote_id = WAL_COEX_ID_NONE;
    }
}

void wal_coex_le_entry_add(uint32_t local_id, uint32_t remote)
{
    wal_coex_bt_dev *b = bt();
    if (b == nullptr || local_id >= WAL_COEX_BT_LINKS || wal_coex_bt_le_index(local_id) != WAL_COEX_ID_NONE)
        return;
    for (uint32_t i = 0; i < WAL_COEX_BT_LINKS; i++) {
        if (b->le_ids[i] != WAL_COEX_ID_NONE)
            continue;
        b->le_ids[i] = (uint8_t)local_id;
        b->le_ivl[i] = wal_coex_le_ivl{};
        b->le_ivl[i].le_id = (uint8_t)local_id;
        b->le_ivl[i].remote_id = (uint8_t)remote;
        return;
    }
}

void wal_coex_le_entry_del(uint32_t local_id)
{
    wal_coex_bt_dev *b = bt();
    const uint32_t i = wal_coex_bt_le_index(local_id);
    if (b == nullptr || i == WAL_COEX_ID_NONE)
        return;
    b->le_ids[i] = WAL_COEX_ID_NONE;
    b->le_ivl[i] = wal_coex_le_ivl{};
    b->le_ivl[i].le_id = WAL_COEX_ID_NONE;
    b->le_ivl[i].remote_id = WAL_COEX_ID_NONE;
}

int32_t WAL_COEX_LE_LR(const uint8_t *m)
{
    wal_coex_bt_dev *b = bt();
    if (b == nullptr || m == nullptr || !wal_coex_le_handling_on())
        return 0;
    const uint32_t cmd = m[8], remote = m[9];
    const uint32_t max_tx = (uint32_t)m[10] | (uint32_t)m[11] << 8;
    const uint32_t max_rx = (uint32_t)m[12] | (uint32_t)m[13] << 8;
    if (remote >= b->remote_cap || remote >= WAL_COEX_BT_REMOTE_IDS)
        return 0;
    const uint32_t local = b->r2l[remote];
    const uint32_t idx = local < WAL_COEX_BT_LINKS ? wal_coex_bt_le_index(local) : WAL_COEX_ID_NONE;
    if (idx == WAL_COEX_ID_NONE)
        return 0;
    wal_coex_le_ivl *e = &b->le_ivl[idx];
    int32_t status = 0;
    const bool pending = (e->state & WAL_COEX_LE_PENDING) != 0;
    e->state |= WAL_COEX_LE_ANSWERED;
    if ((cmd & 1u) != 0) {
        if (pending)
            e->state |= WAL_COEX_LE_REFUSED | WAL_COEX_LE_ANSWERED;
        else
            status = -1;
    } else {
        e->refusal = 0;
        if (pending)
            e->state = WAL_COEX_LE_GRANTED;
        e->remote_id = (uint8_t)remote;
        e->grant_tx = (uint16_t)max_tx;
        e->grant_rx = (uint16_t)max_rx;
        if (!pending && (e->state & WAL_COEX_LE_LIMIT) != 0 && max_tx == e->req_tx && max_rx == e->req_rx)
            e->state = WAL_COEX_LE_GRANTED;
    }
    if (whal_coex_log_enable_get())
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "WAL_COEX_LE_LR: status(%u) state(0x%x) cmd_status(0x%x) local_id(%u) remote_id(%u) max_tx(%u) "
                 "max_rx(%u)",
                 (uint32_t)status,
                 (uint32_t)e->state,
                 cmd,
                 local,
                 remote,
                 max_tx,
                 max_rx);
    return status;
}

int32_t WAL_COEX_LE_ASHA(uint32_t remote, uint32_t offset)
{
    wal_coex_le_rec *le = wal_coex_bt_le_of(remote);
    int32_t result = -1;
    if (le != nullptr && offset < le->long_interval) {
        if (le->le_flag) {
            le->last_offset = (uint8_t)offset;
            le->prev_class = le->cur_class;
            const int32_t d = (int32_t)offset - (int32_t)((le->long_interval / 2u) & 0x7Fu);
            const uint32_t ad = (uint32_t)(d < 0 ? -d : d);
            le->cur_class = ad <= WAL_COEX_ASHA_NEAR ? 1u : ad <= WAL_COEX_ASHA_MID ? 2u : 3u;
        } else {
            le->cur_class = le->prev_class = le->last_offset = 0;
        }
        result = 0;
    }
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_COEX_LE_ASHA: result(%u) id(%u) offset(%u) thresh(%u) is_asha(%u) ",
             (uint32_t)result,
             remote,
             offset,
             le != nullptr ? (uint32_t)le->cur_class : 0u,
             le != nullptr ? (uint32_t)le->le_flag : 0u);
    return result;
}

void WAL_COEX_LE_ADV_RX(cmnos_timer *timer, uint32_t arg)
{
    (void)arg;
    if (timer != nullptr)
        cmnos_timer_disarm(timer);
    if (bt() != nullptr)
        bt()->le_adv_flag = 0;
    WLAN_LOG(WAL_COEX_LOG_MODULE, WAL_COEX_LOG_INFO, "WAL_COEX_LE_ADV_RX: LE Adv Rx Timer Expired");
}

uint32_t wal_coex_le_adv_duty(void)
{
    wal_coex_bt_dev *b = bt();
    if (b == nullptr)
        return 0;
    const wal_coex_sched_entry &e = b->sched[WAL_COEX_LE_SCHED_ADV];
    if (!e.valid || e.period == 0)
        return 0;
    return (uint32_t)e.length * 100u / e.period;
}

bool wal_coex_le_activity_test(void)
{
    wal_coex_bt_dev *b = bt();
    if (b == nullptr || (b->le_mode != 1 && b->le_mode != 2))
        return false;
    if (wal_coex_le_adv_duty() > WAL_COEX_LE_DUTY_MIN)
        return true;
    const wal_coex_sched_entry &e = b->sched[WAL_COEX_LE_SCHED_ADV];
    return e.valid && le_limit(WAL_COEX_LE_SCHED_ADV, e.length, e.period) < e.length;
}

uint32_t wal_coex_le_audio_active(void)
{
    const wal_coex_bt_dev *b = bt();
    if (b == nullptr || (b->soc_flags & WAL_COEX_SOC_NO_LE_AUDIO) != 0)
        return 0;
    /* Without active links, LE advertising alone is the audio activity. */
    if (b->active_count == 0 && wal_coex_le_adv_duty() != 0)
        return 1;
    const uint32_t a2dp_short = (uint32_t)b->count[WAL_COEX_PROF_A2DP] - b->high[WAL_COEX_PROF_A2DP];
    return a2dp_short == b->active_count && wal_coex_le_activity_test() ? 1u : 0u;
}
