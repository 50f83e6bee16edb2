/*
 * The thermal commands.
 *
 * The WLAN start-up links the thermal table once, on the platform thread;
 * its commands run in place on "WLAN RT0" (execution mode 1).  The
 * configuration command 0x1d017 goes to the WAL thermal module, which
 * checks it; the other two ids are accepted and change nothing.
 *
 * The thermal unit test reaches here from the vdev unit-test command on
 * "WLAN RT0": its argument count comes from the host and is checked
 * against what each sub-command reads.
 */
#include "wlan/wlan_thermal_mgr.h"

#include "hostif/wmi/wmi_dispatch.h"
#include "platform/log/wlan_log.h"
#include "types/wmi_ids.h"
#include "wal/wal_thermal.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"

#define THERM_LOG_MODULE 23u
#define THERM_LOG_INFO 3u
#define THERM_LOG_ERR 5u

/* Parsed entries of 0x1d017: the fixed part and the level array. */
#define THERM_CONF_TLVS 2u

static const wmi_dispatch_entry wlan_thermal_entries[WLAN_THERMAL_CMDS] = {
    {dispatch_wlan_thermal_cmds, WMI_THERM_THROT_SET_CONF_CMDID, 0, 0},
    {dispatch_wlan_thermal_cmds, WMI_THERM_NOP_1D00A_CMDID, 0, 0},
    {dispatch_wlan_thermal_cmds, WMI_THERM_NOP_16011_CMDID, 0, 0},
};

static wmi_dispatch_tbl wlan_thermal_tbl = {
    nullptr,
    0,
    0,
    WLAN_THERMAL_CMDS,
    wlan_thermal_entries,
    WMI_EXEC_MODE_INLINE,
};

void wlan_thermal_wmi_register(wlan_ctx *dev)
{
    (void)dev;
    wmi_register_dispatch_table(&wlan_thermal_tbl);
}

wmi_dispatch_tbl *wlan_thermal_wmi_tbl_get(void) { return &wlan_thermal_tbl; }

void dispatch_wlan_thermal_cmds(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx, (void)len;
    WLAN_LOG(THERM_LOG_MODULE, THERM_LOG_INFO, "dispatch_wlan_thermal_cmds case : 0x%x", cmd_id);
    if (cmd_id == WMI_THERM_THROT_SET_CONF_CMDID && tlvs != nullptr)
        (void)wal_thermal_cmd(tlvs, THERM_CONF_TLVS);
}

int wlan_thermal_unit_test(wlan_vdev *vdev, uint32_t nargs, const uint32_t *args)
{
    if (vdev == nullptr || args == nullptr || nargs == 0)
        return 14;
    WLAN_LOG(THERM_LOG_MODULE, THERM_LOG_INFO, "wlan_thermal_unit_test %d %d", args[0], nargs);
    switch (args[0]) {
    case WLAN_THERMAL_UT_ENABLE:
        if (nargs != 2) {
            WLAN_LOG(THERM_LOG_MODULE, THERM_LOG_ERR, "TT_DBG num_args invalid exp:2 obs: %d", nargs);
            return 14;
        }
        for (uint32_t mac = 0; mac < WLAN_NUM_MACS; mac++)
            if (wal_thermal_ctx *t = wal_thermal_ctx_get(mac))
                t->test_temp_enable = args[1] != 0;
        return 0;
    case WLAN_THERMAL_UT_TEMP:
        if (nargs != 3) {
            WLAN_LOG(THERM_LOG_MODULE, THERM_LOG_ERR, "TT_DBG num_args invalid exp:3 obs: %d", nargs);
            return 14;
        }
        WLAN_LOG(THERM_LOG_MODULE, THERM_LOG_INFO, "TT_DBG tt_temp_enabled: %d temp: %d", args[1], args[2]);
        wal_thermal_test_temp_set(vdev->mac_id, args[1] != 0, (int32_t)args[2]);
        return 0;
    default: return 14;
    }
}
