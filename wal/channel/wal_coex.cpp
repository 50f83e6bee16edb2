/*
 * The WAL's coexistence context (see wal_coex.h): the per-MAC band and
 * timer records, the WLAN's 2.4 GHz range and the coexistence channel
 * derived from it.
 */
#include "wal/wal_coex.h"

#include "wal/wal_pdev.h"
#include "whal/whal_coex_mci.h"

#define WAL_COEX_CHAN_LOW_EDGE 2410u
#define WAL_COEX_CHAN_HIGH_EDGE 2471u
#define WAL_COEX_CHAN_LOW 78u
#define WAL_COEX_CHAN_HIGH 1u
#define WAL_COEX_CHAN_BASE 2402u

namespace {

wal_coex_ctx g_ctx;
bool g_attached;

}  // namespace

wal_coex_ctx *wal_coex_ctx_get(void) { return g_attached ? &g_ctx : nullptr; }

void wal_coex_attach(void)
{
    g_ctx = wal_coex_ctx{};
    for (uint32_t m = 0; m < WAL_COEX_MACS; m++) {
        g_ctx.band[m].band = WAL_COEX_BAND_NONE;
        cmnos_timer_init(&g_ctx.timer[m].timer);
    }
    g_attached = true;
}

void wal_coex_detach(void) { g_attached = false; }

void wal_coex_set_param(uint32_t id, uint32_t mac_id, uint32_t value)
{
    wal_coex_ctx *c = wal_coex_ctx_get();
    if (c == nullptr || id != WAL_COEX_PARAM_MAC_SUSPEND || mac_id >= WAL_COEX_MACS)
        return;
    c->mac_suspend[mac_id] = (uint8_t)value;
}

uint32_t wal_coex_get_param(uint32_t id, uint32_t mac_id)
{
    const wal_coex_ctx *c = wal_coex_ctx_get();
    if (c == nullptr || id != WAL_COEX_PARAM_MAC_SUSPEND || mac_id >= WAL_COEX_MACS)
        return 0;
    return c->mac_suspend[mac_id];
}

void wal_coex_update_mac_3ant(uint32_t mac_id, uint32_t tx_chainmask)
{
    wal_coex_ctx *c = wal_coex_ctx_get();
    if (c == nullptr || mac_id >= WAL_COEX_MACS)
        return;
    c->band[mac_id].two_chain = (tx_chainmask & 0x3u) == 0x3u ? 1u : 0u;
}

void wal_coex_update_wlan_channel(void)
{
    wal_coex_ctx *c = wal_coex_ctx_get();
    if (c == nullptr)
        return;
    uint32_t chan;
    const uint32_t mid = ((uint32_t)c->range_low + c->range_high) / 2u;
    if (c->range_mode != 0)
        chan = mid > WAL_COEX_CHAN_BASE ? mid - WAL_COEX_CHAN_BASE : 0u;
    else if (c->range_low <= WAL_COEX_CHAN_LOW_EDGE && c->range_high <= WAL_COEX_CHAN_HIGH_EDGE)
        chan = WAL_COEX_CHAN_LOW;
    else
        chan = WAL_COEX_CHAN_HIGH;
    c->coex_chan = chan;
    whal_coex_set_channel(chan);
}

void WAL_COEX_ALT_CHM(wal_pdev *pdev, uint8_t chainmask)
{
    wal_coex_ctx *c = wal_coex_ctx_get();
    if (c == nullptr || pdev == nullptr || pdev->mac_id >= WAL_COEX_MACS)
        return;
    c->alt_chm[pdev->mac_id] = chainmask;
}

uint32_t wal_coex_selfgen_prio(const wal_coex_band_rec *rec) { return rec != nullptr ? rec->selfgen_prio : 0u; }

void wal_coex_selfgen_prio_set(uint32_t mac_id, uint32_t prio)
{
    wal_coex_ctx *c = wal_coex_ctx_get();
    if (c != nullptr && mac_id < WAL_COEX_MACS)
        c->band[mac_id].selfgen_prio = (uint8_t)(prio & 0xFu);
}
