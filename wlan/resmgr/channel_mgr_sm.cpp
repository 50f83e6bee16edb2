/*
 * The channel manager's state machine.
 *
 * One class for the device, one instance word per channel-manager object.
 * A switch runs IDLE -> PAUSING -> (CTS2SELF ->) IDLE; an abort from the
 * OCS while links are pausing or the CTS-to-self is in the air waits for
 * that to finish in ABORT_PAUSING / ABORT_CTS2SELF, then ends with -1.
 * IDLE's entry always reports the request that just ended, so every
 * accepted request gets exactly one completion.
 *
 * Everything runs on "WLAN RT0".  Events raised by a handler or an entry
 * (the machine posting to itself) are queued by the framework and run once
 * the current handler has returned.  Events a state does not list are
 * ignored; a second switch request while one is running is refused with
 * its own completion (-1), so that no requester waits for ever.
 */
#include "wlan/resmgr/channel_mgr_sm.h"

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/util/sm.h"

#define CHAN_MGR_LOG_MODULE 6
#define CHAN_MGR_SM_MODULE 6u
#define CHAN_MGR_SM_EVT_BYTES 20u
#define CHAN_MGR_SM_POOL 8u

namespace {

uint8_t g_sm_counter;

chan_mgr *cm_of(void *arg) { return static_cast<chan_mgr *>(arg); }

/* A request arriving while another runs: refuse it with its own
 * completion rather than drop it. */
void refuse_switch(chan_mgr *cm, uint16_t length, void *data)
{
    if (data == nullptr || length < sizeof(chan_mgr_switch_data))
        return;
    const auto *d = static_cast<const chan_mgr_switch_data *>(data);
    WLAN_LOG(CHAN_MGR_LOG_MODULE, 1, "CHAN_MANAGER_SM: switch refused in state %d", chan_mgr_sm_get_state(cm));
    if (d->cb != nullptr)
        d->cb(d->arg, cm->mac_id, -1);
}

/* The end of PAUSING and CTS2SELF: change channel (or not) and go idle. */
void finish(chan_mgr *cm)
{
    chan_mgr_finish_switch(cm);
    chan_mgr_sm_set_state(cm, CHAN_MGR_IDLE);
}

/* ---- IDLE ------------------------------------------------------------------------------ */

void idle_entry(void *arg) { chan_mgr_complete_req(cm_of(arg)); }

int idle_event(void *arg, uint16_t event, uint16_t length, void *data)
{
    chan_mgr *cm = cm_of(arg);
    if (event != CHAN_MGR_EV_SWITCH_REQ)
        return 1;
    if (data == nullptr || length < sizeof(chan_mgr_switch_data))
        return 1;
    chan_mgr_record_req(cm, static_cast<const chan_mgr_switch_data *>(data));
    chan_mgr_sm_set_state(cm, CHAN_MGR_PAUSING);
    return 1;
}

/* ---- PAUSING --------------------------------------------------------------------------- */

void pausing_entry(void *arg)
{
    chan_mgr *cm = cm_of(arg);
    if (chan_mgr_start_pausing(cm) == 0)
        chan_mgr_sm_event(cm, CHAN_MGR_EV_PAUSED, 0, nullptr);
}

int pausing_event(void *arg, uint16_t event, uint16_t length, void *data)
{
    chan_mgr *cm = cm_of(arg);
    switch (event) {
    case CHAN_MGR_EV_SWITCH_REQ:
        refuse_switch(cm, length, data);
        break;
    case CHAN_MGR_EV_PAUSED:
        chan_mgr_pause_done(cm);
        if (chan_mgr_cts2s_needed(cm))
            chan_mgr_sm_set_state(cm, CHAN_MGR_CTS2SELF);
        else
            finish(cm);
        break;
    case CHAN_MGR_EV_ABORT:
        chan_mgr_sm_set_state(cm, CHAN_MGR_ABORT_PAUSING);
        break;
    default:
        break;
    }
    return 1;
}

/* ---- CTS2SELF -------------------------------------------------------------------------- */

void cts2self_entry(void *arg)
{
    chan_mgr *cm = cm_of(arg);
    if (chan_mgr_send_cts2self(cm) != 24)
        chan_mgr_sm_event(cm, CHAN_MGR_EV_CTS2SELF_DONE, 0, nullptr);
}

int cts2self_event(void *arg, uint16_t event, uint16_t length, void *data)
{
    chan_mgr *cm = cm_of(arg);
    switch (event) {
    case CHAN_MGR_EV_SWITCH_REQ:
        refuse_switch(cm, length, data);
        break;
    case CHAN_MGR_EV_CTS2SELF_DONE:
        finish(cm);
        break;
    case CHAN_MGR_EV_ABORT:
        chan_mgr_sm_set_state(cm, CHAN_MGR_ABORT_CTS2SELF);
        break;
    default:
        break;
    }
    return 1;
}

/* ---- ABORT_PAUSING / ABORT_CTS2SELF --------------------------------------------------- */

int abort_pausing_event(void *arg, uint16_t event, uint16_t length, void *data)
{
    chan_mgr *cm = cm_of(arg);
    if (event == CHAN_MGR_EV_SWITCH_REQ) {
        refuse_switch(cm, length, data);
    } else if (event == CHAN_MGR_EV_PAUSED) {
        chan_mgr_pause_done(cm);
        chan_mgr_abort(cm);
        chan_mgr_sm_set_state(cm, CHAN_MGR_IDLE);
    }
    return 1;
}

int abort_cts2self_event(void *arg, uint16_t event, uint16_t length, void *data)
{
    chan_mgr *cm = cm_of(arg);
    if (event == CHAN_MGR_EV_SWITCH_REQ) {
        refuse_switch(cm, length, data);
    } else if (event == CHAN_MGR_EV_CTS2SELF_DONE) {
        chan_mgr_abort(cm);
        chan_mgr_sm_set_state(cm, CHAN_MGR_IDLE);
    }
    return 1;
}

const sm_state_row k_rows[CHAN_MGR_NUM_STATES] = {
    {CHAN_MGR_IDLE, idle_entry, nullptr, idle_event},
    {CHAN_MGR_PAUSING, pausing_entry, nullptr, pausing_event},
    {CHAN_MGR_CTS2SELF, cts2self_entry, nullptr, cts2self_event},
    {CHAN_MGR_ABORT_PAUSING, nullptr, nullptr, abort_pausing_event},
    {CHAN_MGR_ABORT_CTS2SELF, nullptr, nullptr, abort_cts2self_event},
};

const sm_desc k_desc = {CHAN_MGR_IDLE, CHAN_MGR_NUM_STATES, k_rows};

/* The framework's event record: the MAC, or for a switch request the
 * target's MHz, second field and DFS mark. */
void trace_info(void *arg, sm_trace_rec *rec)
{
    chan_mgr *cm = cm_of(arg);
    rec->extra = cm != nullptr ? cm->mac_id : 0;
    if (rec->event != CHAN_MGR_EV_SWITCH_REQ || rec->data == nullptr || rec->length < sizeof(chan_mgr_switch_data))
        return;
    const auto *d = static_cast<const chan_mgr_switch_data *>(rec->data);
    if (d->target == nullptr)
        return;
    rec->extra = d->target->chan_mhz;
    rec->extra2 = d->target->band_center_freq2;
    rec->extra3 = d->target->flags;
}

}  // namespace

sm_obj *chan_mgr_sm_class_create(void)
{
    uint16_t id = (uint16_t)(CHAN_MGR_SM_MODULE | (uint32_t)g_sm_counter++ << 8);
    return sm_create(CHAN_MGR_SM_POOL, CHAN_MGR_SM_EVT_BYTES, id, &k_desc, nullptr, trace_info);
}

void chan_mgr_sm_event(chan_mgr *cm, uint16_t event, uint16_t length, void *data)
{
    if (cm == nullptr || cm->sm == nullptr || length > CHAN_MGR_SM_EVT_BYTES) {
        cmnos_error_trace_record();
        return;
    }
    WLAN_LOG(CHAN_MGR_LOG_MODULE, 1, "CHAN_MANAGER_SM_EVENT: %d < %d\n", sm_hdr_cur(cm->sm_hdr), event);
    sm_dispatch(cm->sm, &cm->sm_hdr, cm, event, length, data);
}

void chan_mgr_sm_set_state(chan_mgr *cm, uint8_t state)
{
    A_ASSERT(cm != nullptr && cm->sm != nullptr);
    WLAN_LOG(CHAN_MGR_LOG_MODULE, 1, "CHAN_MANAGER_SM: %d => %d", sm_hdr_cur(cm->sm_hdr), state);
    sm_state_change(cm->sm, &cm->sm_hdr, cm, state);
}

uint8_t chan_mgr_sm_get_state(const chan_mgr *cm)
{
    return cm != nullptr ? sm_hdr_cur(cm->sm_hdr) : CHAN_MGR_IDLE;
}
