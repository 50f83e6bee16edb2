/*
 * The copy-engine driver's start: the init-group entry that start-up runs
 * once, before any WLAN thread exists.
 *
 * In the WLAN protection domain (process 2) it checks the register window,
 * attaches the interrupt controller and turns the engines' clocks on; in
 * every domain it creates the driver's locks and its save and dump areas.
 * A failed allocation leaves a status that the driver reports instead of
 * stopping start-up.  It sits in its own file because start-up's tests put
 * a double of this one entry in its place.
 */
#include "core/err/err.h"
#include "core/startup/init_fns.h"
#include "hostif/ce/ce_api.h"
#include "hostif/ce/ce_drv_internal.h"
#include "kora/kora.h"
#include "platform/log/wlan_log.h"

using namespace ce_int;

void ce_drvinit(void)
{
    g_pd = kora_process_get_id();
    g_drvinit_status = CE_SUCCESS;
    if (g_pd == 2) {
        uint32_t va = 0, size = 0;
        if (kora_mem_named_region(CE_WINDOW_REGION, &va, &size) != KORA_EOK || size < CE_WINDOW_OFFSET + CE_REG_WINDOW_SIZE)
            ERR_FATAL("ce: register window missing", va, size, 0);
        (void)intr_handle();
        clocks_on();
    }
    drv_areas_init();
}

int ce_drvinit_status(void) { return g_drvinit_status; }

