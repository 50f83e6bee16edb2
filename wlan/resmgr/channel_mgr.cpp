/*
 * The channel manager and the resource manager's init.
 *
 * The WLAN module init calls chan_mgr_init once on "WLAN RT0".  This form
 * builds only the resource manager's bare record (state 3, the device, the
 * vdev count); the schedulers, the state machine class and the arbiter
 * clients join with the resource manager.
 */
#include "wlan/resmgr/channel_mgr.h"

#include "platform/cmnos/cmnos_allocram.h"

struct resmgr_least {
    uint32_t state;
    wlan_ctx *dev;
    uint32_t num_vdevs;
};

void *chan_mgr_init(wlan_ctx *dev, uint32_t num_vdevs)
{
    auto *r = static_cast<resmgr_least *>(cmnos_allocram_soc_arena(sizeof(resmgr_least)));
    r->state = 3;
    r->dev = dev;
    r->num_vdevs = num_vdevs;
    return r;
}
