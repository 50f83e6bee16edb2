/*
 * The SMPS state machine of a virtual channel (see wlan_smps.h).
 *
 * Six states on the platform framework; every state's entry stores its id
 * in the instance.  A transition that names a mode first sets the
 * channel's chain mode and SM power control to it and clears the peers
 * owed a frame.  Event 8 is dropped by every state; the static state drops
 * every event it does not handle, with a log.  One object serves every
 * instance; it is created with the first instance.
 */
#include "platform/log/wlan_log.h"
#include "platform/util/sm.h"
#include "wlan/offload/wlan_smps.h"

namespace {

#define SMPS_SM_POOL 32u
#define SMPS_SM_MODULE 30u

sm_obj *g_sm;

wlan_smps_inst *inst_of(void *arg) { return static_cast<wlan_smps_inst *>(arg); }

void go(wlan_smps_inst *i, uint32_t state) { sm_state_change(g_sm, &i->sm_hdr, i, (uint8_t)state); }
void go_mode(wlan_smps_inst *i, uint32_t mode, uint32_t state)
{
    wlan_smps_vc_set_mode(i, mode);
    go(i, state);
}

void entry_idle(void *a) { inst_of(a)->state = SMPS_STATE_IDLE; }
void entry_static(void *a) { inst_of(a)->state = SMPS_STATE_STATIC; }
void entry_dynamic(void *a) { inst_of(a)->state = SMPS_STATE_DYNAMIC; }
void entry_off(void *a) { inst_of(a)->state = SMPS_STATE_OFF; }
void entry_static_pending(void *a) { inst_of(a)->state = SMPS_STATE_STATIC_PENDING; }
void entry_dynamic_pending(void *a) { inst_of(a)->state = SMPS_STATE_DYNAMIC_PENDING; }

int ev_idle(void *a, uint16_t e, uint16_t, void *)
{
    switch (e) {
    case SMPS_EVT_STATIC: go_mode(inst_of(a), WLAN_SMPS_PWR_CTRL_STATIC, SMPS_STATE_STATIC_PENDING); return 1;
    case SMPS_EVT_DYNAMIC: go_mode(inst_of(a), WLAN_SMPS_PWR_CTRL_DYNAMIC, SMPS_STATE_DYNAMIC_PENDING); return 1;
    case SMPS_EVT_STOP:
    case SMPS_EVT_START:
    case SMPS_EVT_PEERS_ACKED: return 1;
    default: return 0;
    }
}

int ev_static(void *a, uint16_t e, uint16_t, void *)
{
    wlan_smps_inst *i = inst_of(a);
    switch (e) {
    case SMPS_EVT_STOP:
    case SMPS_EVT_PEERS_ACKED: go_mode(i, WLAN_SMPS_PWR_CTRL_OFF, SMPS_STATE_OFF); return 1;
    case SMPS_EVT_DYNAMIC: go_mode(i, WLAN_SMPS_PWR_CTRL_DYNAMIC, SMPS_STATE_DYNAMIC_PENDING); return 1;
    default:
        WLAN_LOG(WLAN_SMPS_LOG_MODULE,
                 2u,
                 "SMPS_STATE_STATIC_EVENT: chain: %d, dropped ev:%d",
                 (uint32_t)(i->chain_word >> WLAN_SMPS_CHAIN_CUR_SHIFT & 0xFu),
                 (uint32_t)e);
        return 1;
    }
}

int ev_dynamic(void *a, uint16_t e, uint16_t, void *)
{
    switch (e) {
    case SMPS_EVT_STOP:
    case SMPS_EVT_PEERS_ACKED: go_mode(inst_of(a), WLAN_SMPS_PWR_CTRL_OFF, SMPS_STATE_OFF); return 1;
    case SMPS_EVT_STATIC: go_mode(inst_of(a), WLAN_SMPS_PWR_CTRL_STATIC, SMPS_STATE_STATIC_PENDING); return 1;
    default: return 0;
    }
}

int ev_off(void *a, uint16_t e, uint16_t, void *)
{
    switch (e) {
    case SMPS_EVT_DONE:
    case SMPS_EVT_PEERS_ACKED: go(inst_of(a), SMPS_STATE_IDLE); return 1;
    case SMPS_EVT_STATIC: go_mode(inst_of(a), WLAN_SMPS_PWR_CTRL_STATIC, SMPS_STATE_STATIC_PENDING); return 1;
    case SMPS_EVT_DYNAMIC: go_mode(inst_of(a), WLAN_SMPS_PWR_CTRL_DYNAMIC, SMPS_STATE_DYNAMIC_PENDING); return 1;
    default: return 0;
    }
}

int ev_static_pending(void *a, uint16_t e, uint16_t, void *)
{
    switch (e) {
    case SMPS_EVT_STOP:
    case SMPS_EVT_PEERS_ACKED: go_mode(inst_of(a), WLAN_SMPS_PWR_CTRL_OFF, SMPS_STATE_OFF); return 1;
    case SMPS_EVT_DONE_FORCED: go(inst_of(a), SMPS_STATE_STATIC); return 1;
    case SMPS_EVT_DYNAMIC: go_mode(inst_of(a), WLAN_SMPS_PWR_CTRL_DYNAMIC, SMPS_STATE_DYNAMIC_PENDING); return 1;
    default: return 0;
    }
}

int ev_dynamic_pending(void *a, uint16_t e, uint16_t, void *)
{
    switch (e) {
    case SMPS_EVT_STOP:
    case SMPS_EVT_PEERS_ACKED: go_mode(inst_of(a), WLAN_SMPS_PWR_CTRL_OFF, SMPS_STATE_OFF); return 1;
    case SMPS_EVT_STATIC: go_mode(inst_of(a), WLAN_SMPS_PWR_CTRL_STATIC, SMPS_STATE_STATIC_PENDING); return 1;
    case SMPS_EVT_DYNAMIC_EST: go(inst_of(a), SMPS_STATE_DYNAMIC); return 1;
    default: return 0;
    }
}

const sm_state_row k_rows[SMPS_STATES] = {
    {SMPS_STATE_IDLE, entry_idle, nullptr, ev_idle},
    {SMPS_STATE_STATIC, entry_static, nullptr, ev_static},
    {SMPS_STATE_DYNAMIC, entry_dynamic, nullptr, ev_dynamic},
    {SMPS_STATE_OFF, entry_off, nullptr, ev_off},
    {SMPS_STATE_STATIC_PENDING, entry_static_pending, nullptr, ev_static_pending},
    {SMPS_STATE_DYNAMIC_PENDING, entry_dynamic_pending, nullptr, ev_dynamic_pending},
};
const sm_desc k_desc = {SMPS_STATE_IDLE, SMPS_STATES, k_rows};

/* The diagnostic record: {-1, enabled, configured mode, host-forced mode}. */
void trace_info(void *arg, sm_trace_rec *rec)
{
    const wlan_smps_inst *i = inst_of(arg);
    rec->vdev_id = -1;
    rec->extra = i->enabled;
    rec->extra2 = i->cfg_mode;
    rec->extra3 = i->host_forced_mode;
}

sm_obj *obj(void)
{
    if (g_sm == nullptr)
        g_sm = sm_create(SMPS_SM_POOL, 0, SMPS_SM_MODULE, &k_desc, nullptr, trace_info);
    return g_sm;
}

}  // namespace

void wlan_smps_sm_init(wlan_smps_inst *inst)
{
    sm_event_hdr_init(obj(), &inst->sm_hdr);
    inst->state = SMPS_STATE_IDLE;
}

void wlan_smps_sm_post(wlan_smps_inst *inst, uint32_t event)
{
    if (inst == nullptr || g_sm == nullptr)
        return;
    sm_dispatch(g_sm, &inst->sm_hdr, inst, (uint16_t)event, 0, nullptr);
}

void wlan_smps_sm_forget(void) { g_sm = nullptr; }
