/*
 * Ranging (RTT).
 *
 * The WLAN start-up calls wlan_rtt_wmi_register once on the platform
 * thread.  The ranging services are announced only while the ranging
 * commands (0x14003-0x27003) have handlers in the WMI dispatch tables: this
 * module registers no command table, so a host is never told of ranging
 * it cannot use.  The configuration word comes from the firmware
 * configuration, set before the start-up.
 */
#include "wlan/rtt/wlan_rtt.h"

#include "wlan/wlan_dev.h"

static uint32_t wlan_rtt_cfg_word;

void wlan_rtt_cfg_word_set(uint32_t word)
{
    wlan_rtt_cfg_word = word;
}

uint32_t wlan_rtt_cfg_word_get(void)
{
    return wlan_rtt_cfg_word;
}

/* The first and the last command of the ranging table. */
const uint32_t wlan_rtt_wmi_cmds[WLAN_RTT_WMI_CMDS] = {0x14003, 0x27003};

void wlan_rtt_wmi_register(wlan_ctx *dev)
{
    static const uint32_t services[] = {12, 312, 314, 315};
    for (uint32_t svc : services)
        wlan_wmi_service_set_served(dev, svc, wlan_rtt_wmi_cmds, WLAN_RTT_WMI_CMDS);
    if (wlan_rtt_cfg_word != WLAN_RTT_CFG_11AZ)
        return;
    wlan_wmi_service_set_served(dev, 313, wlan_rtt_wmi_cmds, WLAN_RTT_WMI_CMDS);
    wlan_wmi_service_set_served(dev, 356, wlan_rtt_wmi_cmds, WLAN_RTT_WMI_CMDS);
}

/* The context holds only its type byte (3): no WAL ranging init, no
 * arbiter clients and no scheduler callbacks. */
struct wlan_rtt_ctx_least {
    uint8_t type;
    wlan_ctx *dev;
};

void *wlan_rtt_init(wlan_ctx *dev)
{
    static wlan_rtt_ctx_least ctx;
    ctx.type = 3;
    ctx.dev = dev;
    return &ctx;
}

uint32_t wlan_rtt_nondata_rx_handler(wlan_peer *peer, uint32_t cls, offldmgr_rxbuf *buf)
{
    (void)peer, (void)cls, (void)buf;
    return 0;
}
