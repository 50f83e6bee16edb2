/*
 * SMPS instances of virtual channels.
 *
 * Created, updated, stopped and deleted by the virtual-channel code on
 * "WLAN RT0"; a fixed table of instances, no lock.  An instance remembers
 * the last mode it was told so that the channel's SMPS state can be read
 * back; there is no state machine behind it.
 */
#include "wlan/offload/wlan_smps.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"

namespace {

wlan_smps_inst g_smps_vc[WLAN_SMPS_VC_INSTANCES];

}  // namespace

wlan_smps_inst *wlan_smps_virtual_chan_create(const wlan_smps_vc_params *params)
{
    if (params == nullptr)
        return nullptr;
    for (auto &i : g_smps_vc) {
        if (i.in_use)
            continue;
        memset(&i, 0, sizeof(i));
        i.in_use = 1;
        i.params = *params;
        i.registered = 1;
        return &i;
    }
    cmnos_error_trace_record();
    return nullptr;
}

void wlan_smps_virtual_chan_stop(wlan_smps_inst *inst)
{
    if (inst == nullptr || !inst->in_use)
        return;
    inst->stopped = 1;
    inst->stop_count++;
}

void wlan_smps_virtual_chan_update(wlan_smps_inst *inst, uint32_t dynamic, uint32_t arg)
{
    (void)arg;
    if (inst == nullptr || !inst->in_use)
        return;
    inst->stopped = 0;
    inst->dynamic = dynamic ? 1 : 0;
    inst->update_count++;
}

void STA_SMPS_DELETE_VIRTUAL_CHAN_INSTANCE(wlan_smps_inst *inst)
{
    if (inst == nullptr || !inst->in_use)
        return;
    memset(inst, 0, sizeof(*inst));
}

void wlan_smps_vdev_event(void *inst, uint32_t event, void *arg)
{
    (void)inst, (void)event, (void)arg;
}

void wlan_smps_vdev_event_compl(void *inst, uint32_t event, void *arg)
{
    (void)inst, (void)event, (void)arg;
}

uint32_t wlan_smps_virtual_chan_count(void)
{
    uint32_t n = 0;
    for (const auto &i : g_smps_vc)
        n += i.in_use;
    return n;
}

void wlan_smps_virtual_chan_reset(void)
{
    memset(g_smps_vc, 0, sizeof(g_smps_vc));
}
