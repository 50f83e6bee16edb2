/*
 * The scan manager.
 *
 * The WLAN module init calls wlan_scan_mgr_init once on "WLAN RT0".  It
 * builds only the manager's bare record: no scheduler, engines, state
 * machines, pools or arbiter clients.
 */
#include "wlan/scan/wlan_scan_mgr.h"

#include "platform/cmnos/cmnos_allocram.h"

struct wlan_scan_mgr_least {
    wlan_ctx *dev;
    uint32_t num_engines;
};

void *wlan_scan_mgr_init(wlan_ctx *dev)
{
    auto *m = static_cast<wlan_scan_mgr_least *>(cmnos_allocram_soc_arena(sizeof(wlan_scan_mgr_least)));
    m->dev = dev;
    m->num_engines = 0;
    return m;
}
