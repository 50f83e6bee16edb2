/*
 * The statistics processor.
 *
 * The WLAN module init calls wlan_stats_init once on "WLAN RT0".  It
 * builds only the 4096-byte report buffer (default arena): no per-MAC
 * records and no processor callbacks.
 *
 * The device commands' statistics requests and parameters reach
 * wlan_stats_wmi_cmd, wlan_ctrl_path_stats_wmi_cmd and
 * wlan_stats_pdev_param on "WLAN RT0": each call is recorded in a small
 * ring; no statistics are collected and no report goes to the host.
 */
#include "wlan/wlan_stats.h"

#include "platform/cmnos/cmnos_allocram.h"

#define WLAN_STATS_BUF_BYTES 4096u

struct wlan_stats_least {
    wlan_ctx *dev;
    uint8_t *buf;
};

void *wlan_stats_init(wlan_ctx *dev)
{
    static wlan_stats_least ctx;
    ctx.dev = dev;
    ctx.buf = static_cast<uint8_t *>(cmnos_allocram(0, WLAN_STATS_BUF_BYTES, 0));
    return &ctx;
}

static wlan_stats_calls g_wlan_stats_calls;

static void record(uint32_t id, uint32_t pdev_id, uint32_t value)
{
    wlan_stats_call &c = g_wlan_stats_calls.last[g_wlan_stats_calls.count % WLAN_STATS_CALLS_KEPT];
    c.id = id;
    c.pdev_id = pdev_id;
    c.value = value;
    g_wlan_stats_calls.count++;
}

void wlan_stats_wmi_cmd(wlan_ctx *dev, uint32_t cmd_id, uint32_t pdev_id)
{
    (void)dev;
    record(cmd_id, pdev_id, 0);
}

void wlan_stats_pdev_param(wlan_ctx *dev, uint32_t param_id, uint32_t pdev_id, uint32_t value)
{
    (void)dev;
    record(0x10000u + param_id, pdev_id, value);
}

void wlan_stats_bigdata_req(wlan_ctx *dev, uint32_t vdev_id)
{
    (void)dev;
    record(WLAN_STATS_BIGDATA_REQ, vdev_id, 0);
}

void wlan_ctrl_path_stats_wmi_cmd(wlan_ctx *dev, uint32_t cmd_id, uint32_t pdev_id)
{
    (void)dev;
    record(cmd_id, pdev_id, 0);
}

const wlan_stats_calls *wlan_stats_calls_get(void) { return &g_wlan_stats_calls; }

void wlan_stats_calls_reset(void) { g_wlan_stats_calls = wlan_stats_calls{}; }
