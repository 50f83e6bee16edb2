/*
 * The device's WMI commands.
 *
 * The WLAN start-up calls wlan_pdev_wmi_register once, on the platform
 * thread, before any WLAN thread runs: it links the WMI init table into the
 * dispatch list and announces the services that the service-ready events
 * will report.  The WMI init table runs in execution mode 0, so the host's
 * WMI init command is handled in place on "WLAN RT0".
 *
 * It registers only the WMI init table: the 0x1d01f table and the
 * 79-command device table are not registered.  The WMI init
 * handler counts the command and runs the device's init processing
 * (wlan_dev_init_cmd_process).
 */
#include "wlan/wlan_dev_wmi.h"

#include "platform/log/wlan_log.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_dev_init.h"

#define WLAN_DEV_WMI_LOG_MODULE 6u
#define WLAN_DEV_WMI_LOG_INFO 3u

static const wmi_dispatch_entry wlan_wmi_init_entries[] = {
    {wlan_wmi_init_cmd_hdlr, WMI_INIT_CMDID, 0, 0},
};

static wmi_dispatch_tbl wlan_wmi_init_tbl = {
    nullptr, 0, 0, 1, wlan_wmi_init_entries, WMI_EXEC_MODE_INLINE0,
};

/* Written on "WLAN RT0" only; read by tests after the command. */
static volatile uint32_t wlan_wmi_init_cmds;

void wlan_pdev_wmi_register(wlan_ctx *dev)
{
    wmi_register_dispatch_table(&wlan_wmi_init_tbl);
    static const uint32_t services[] = {77, 120, 220, 235, 322, 330};
    for (uint32_t svc : services)
        wlan_wmi_service_set(dev, svc);
}

/* Counts the command and hands the parsed TLVs to the init processing. */
void wlan_wmi_init_cmd_hdlr(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx;
    wlan_wmi_init_cmds = wlan_wmi_init_cmds + 1;
    WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE, WLAN_DEV_WMI_LOG_INFO, "wlan_wmi_init_cmd_hdlr: cmd 0x%x len %d", cmd_id,
             len);
    wlan_dev_init_cmd_process(tlvs);
}

uint32_t wlan_wmi_init_cmd_count(void)
{
    return wlan_wmi_init_cmds;
}

wmi_dispatch_tbl *wlan_wmi_init_tbl_get(void)
{
    return &wlan_wmi_init_tbl;
}
