/*
 * The statistics processor.
 *
 * The WLAN module init calls wlan_stats_init once on "WLAN RT0".  It
 * builds only the 4096-byte report buffer (default arena): no per-MAC
 * records and no processor callbacks.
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
