/*
 * WMI command flow control.
 *
 * There is no credit scheme and no pause of a class while the target is
 * busy.  What the admission hook relies on is here: a class may proceed
 * unless it is held; refused commands are counted and the last 30 kept
 * with a repeat count; the in-flight counters fall on completion but never
 * below 0.
 *
 * Threads: the check and the refusal record run on the thread that
 * receives WMI commands ("WLAN_HIF"); completions run on whichever thread
 * handled the command, so the counters change only atomically.  The
 * refusal ring is written by the receiving thread only.  Never fails.
 */
#include "hostif/wmi/wmi_flow_ctrl.h"
#include "hostif/wmi/wmi_flow_ctrl_testing.h"

#include <cstring>

uint32_t wmi_cmd_inflight[WMI_CMD_CLASSES];

namespace {

uint32_t wmi_fc_hold[WMI_CMD_CLASSES];
wmi_flow_ctrl_state wmi_fc_state;

}  // namespace

uint32_t wmi_flow_ctrl_check(uint32_t cmd_class)
{
    if (cmd_class >= WMI_CMD_CLASSES)
        return 1;
    return __atomic_load_n(&wmi_fc_hold[cmd_class], __ATOMIC_ACQUIRE) != 0 ? 1 : 0;
}

void wmi_flow_ctrl_note_refused(uint32_t cmd_id)
{
    wmi_flow_ctrl_state *s = &wmi_fc_state;
    s->refused_total++;
    uint32_t newest = (s->ring_idx + WMI_FLOW_CTRL_REFUSED_RING - 1) % WMI_FLOW_CTRL_REFUSED_RING;
    wmi_flow_ctrl_refused *e = &s->ring[newest];
    if (s->refused_total > 1 && e->cmd_id == cmd_id) {
        if (e->repeat < 255)
            e->repeat++;
        return;
    }
    e = &s->ring[s->ring_idx];
    e->cmd_id = cmd_id;
    e->repeat = 1;
    s->ring_idx = (s->ring_idx + 1) % WMI_FLOW_CTRL_REFUSED_RING;
}

void wmi_flow_ctrl_cmd_done(uint32_t cmd_class)
{
    if (cmd_class >= WMI_CMD_CLASSES)
        return;
    uint32_t *c = &wmi_cmd_inflight[cmd_class];
    uint32_t v = __atomic_load_n(c, __ATOMIC_RELAXED);
    while (v != 0 && !__atomic_compare_exchange_n(c, &v, v - 1, true, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED)) {
    }
}

void wmi_flow_ctrl_hold(uint32_t cmd_class, uint32_t hold)
{
    if (cmd_class >= WMI_CMD_CLASSES)
        return;
    __atomic_store_n(&wmi_fc_hold[cmd_class], hold ? 1u : 0u, __ATOMIC_RELEASE);
}

void wmi_flow_ctrl_state_get(wmi_flow_ctrl_state *out)
{
    if (out != nullptr)
        *out = wmi_fc_state;
}

void wmi_flow_ctrl_reset(void)
{
    for (uint32_t i = 0; i < WMI_CMD_CLASSES; i++) {
        __atomic_store_n(&wmi_fc_hold[i], 0u, __ATOMIC_RELEASE);
        __atomic_store_n(&wmi_cmd_inflight[i], 0u, __ATOMIC_RELEASE);
    }
    memset(&wmi_fc_state, 0, sizeof(wmi_fc_state));
}
