/*
 * The WAL's coexistence context (see wal_coex.h): the per-MAC band and
 * timer records, the WLAN's 2.4 GHz range and the coexistence channel
 * derived from it.
 */
#include "wal/wal_coex.h"

#include "platform/log/wlan_log.h"
#include "wal/wal_pdev.h"
#include "whal/whal_coex_mci.h"

#define WAL_COEX_CHAN_LOW_EDGE 2410u
#define WAL_COEX_CHAN_HIGH_EDGE 2471u
#define WAL_COEX_CHAN_LOW 78u
#define WAL_COEX_CHAN_HIGH 1u
#define WAL_COEX_CHAN_BASE 2402u
#define WAL_COEX_LOG_MOD 11u
#define WAL_COEX_LOG_LVL 2u
#define WAL_COEX_ALT_ENABLE_2G 3u
#define WAL_COEX_ALT_CHAIN 2u
#define WAL_COEX_CHAIN_BIT_TX 0x8u
#define WAL_COEX_CHAIN_BIT_SELFGEN 0x10u
#define WAL_COEX_ERR_NO_PDEV 0x1u
#define WAL_COEX_FC_TYPE(fc0) (((fc0) >> 2) & 3u)
#define WAL_COEX_FC_SUBTYPE(fc0) (((fc0) >> 4) & 0xFu)
#define WAL_COEX_FC_DATA 2u
#define WAL_COEX_FC_QOS_BIT 0x8u
#define WAL_COEX_ACS 4u
#define WAL_COEX_FORCE_DEFAULT_WLAN 92u
#define WAL_COEX_FORCE_DEFAULT_BT 2u
#define WAL_COEX_FORCE_BCN_WGHT 254u
#define WAL_COEX_3ANT_CHAINS 3

namespace {

wal_coex_ctx g_ctx;
bool g_attached;

/* The coex frame type of each 802.11 frame type (management, control,
 * data) and subtype. */
constexpr uint8_t k_frame_class[3][16] = {
    {1, 1, 1, 1, 2, 2, 16, 16, 0, 3, 1, 1, 1, 12, 16, 16},
    {16, 16, 16, 16, 13, 13, 16, 16, 5, 15, 4, 15, 6, 15, 6, 13},
    {9, 14, 14, 14, 8, 14, 14, 14, 10, 16, 16, 16, 8, 16, 16, 16},
};
/* The coex type of a QoS data frame of access category 0 to 3 while
 * packet priorities are forced. */
constexpr uint8_t k_ac_type[WAL_COEX_ACS] = {11, 9, 7, 10};

}  // namespace

wal_coex_ctx *wal_coex_ctx_get(void) { return g_attached ? &g_ctx : nullptr; }

void wal_coex_attach(void)
{
    g_ctx = wal_coex_ctx{};
    for (uint32_t m = 0; m < WAL_COEX_MACS; m++) {
        g_ctx.band[m].band = WAL_COEX_BAND_NONE;
        cmnos_timer_init(&g_ctx.timer[m].timer);
    }
    for (uint32_t c = 0; c < WAL_COEX_FORCE_CLASSES; c++) {
        const bool bcn = c == WAL_COEX_FORCE_BCN;
        g_ctx.forced.pair[c][0] = bcn ? WAL_COEX_FORCE_BCN_WGHT : WAL_COEX_FORCE_DEFAULT_WLAN;
        g_ctx.forced.pair[c][1] = bcn ? WAL_COEX_FORCE_BCN_WGHT : WAL_COEX_FORCE_DEFAULT_BT;
    }
    g_attached = true;
}

void wal_coex_detach(void) { g_attached = false; }

void wal_coex_set_param(uint32_t id, uint32_t mac_id, uint32_t value)
{
    wal_coex_ctx *c = wal_coex_ctx_get();
    if (c == nullptr)
        return;
    switch (id) {
    case WAL_COEX_PARAM_8: c->param8 = (uint8_t)value; break;
    case WAL_COEX_PARAM_11: c->param11 = value; break;
    case WAL_COEX_PARAM_16: c->param16 = value; break;
    case WAL_COEX_PARAM_24: c->param24 = (uint8_t)value; break;
    case WAL_COEX_PARAM_25: c->param25 = (uint8_t)value; break;
    case WAL_COEX_PARAM_MAC_SUSPEND:
        if (mac_id < WAL_COEX_MACS)
            c->mac_suspend[mac_id] = (uint8_t)value;
        break;
    default: break;
    }
}

uint32_t wal_coex_get_param(uint32_t id, uint32_t mac_id)
{
    const wal_coex_ctx *c = wal_coex_ctx_get();
    if (c == nullptr)
        return 0;
    switch (id) {
    case WAL_COEX_PARAM_8: return c->param8;
    case WAL_COEX_PARAM_11: return c->param11;
    case WAL_COEX_PARAM_16: return c->param16;
    case WAL_COEX_PARAM_24: return c->param24;
    case WAL_COEX_PARAM_25: return c->param25;
    case WAL_COEX_PARAM_MAC_SUSPEND: return mac_id < WAL_COEX_MACS ? c->mac_suspend[mac_id] : 0u;
    default: return 0;
    }
}

void wal_coex_update_mac_3ant(uint32_t mac_id, uint32_t tx_chainmask)
{
    wal_coex_ctx *c = wal_coex_ctx_get();
    if (c == nullptr || mac_id >= WAL_COEX_MACS)
        return;
    c->band[mac_id].two_chain = (tx_chainmask & 0x3u) == 0x3u ? 1u : 0u;
    c->band[mac_id].three_ant = __builtin_popcount(tx_chainmask) >= WAL_COEX_3ANT_CHAINS ? 1u : 0u;
}

uint32_t wal_coex_mac_3ant(uint32_t mac_id)
{
    const wal_coex_ctx *c = wal_coex_ctx_get();
    return c != nullptr && mac_id < WAL_COEX_MACS ? c->band[mac_id].three_ant : 0u;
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

void WAL_COEX_ALT_CHM(wal_pdev *pdev, uint8_t enable)
{
    wal_coex_ctx *c = wal_coex_ctx_get();
    if (c == nullptr)
        return;
    if (pdev == nullptr || pdev->mac_id >= WAL_COEX_MACS) {
        c->err0 |= WAL_COEX_ERR_NO_PDEV;
        WLAN_LOG(WAL_COEX_LOG_MOD,
                 WAL_COEX_LOG_LVL,
                 "WAL_COEX_ALT_CHM: pdev(%u) chm(0x%x) enable_alt(%u) is_2gchan(%u) alt_chm(%u) selfgenAltChm (%u) "
                 "pending(%u)",
                 255u,
                 0u,
                 (uint32_t)enable,
                 0u,
                 0u,
                 0u,
                 0u);
        return;
    }
    const uint32_t m = pdev->mac_id;
    uint8_t *req = c->alt_req[m];
    if (enable != 0)
        req[0] = req[1] = enable;
    const bool g2 = pdev->cur_chan.mhz != 0 && pdev->cur_chan.mhz < WAL_CHAN_5G_FIRST_MHZ;
    if (g2 && enable == WAL_COEX_ALT_ENABLE_2G) {
        if ((c->chain_bits[m] & WAL_COEX_CHAIN_BIT_TX) != 0)
            req[0] = WAL_COEX_ALT_CHAIN;
        if ((c->chain_bits[m] & WAL_COEX_CHAIN_BIT_SELFGEN) != 0)
            req[1] = WAL_COEX_ALT_CHAIN;
    }
    if (req[0] != c->alt_applied[m][0] || req[1] != c->alt_applied[m][1]) {
        if (c->mac_active[m]) {
            c->alt_applied[m][0] = req[0];
            c->alt_applied[m][1] = req[1];
            c->alt_pending[m] = 0;
            c->alt_programs[m]++;
        } else {
            c->alt_pending[m] = 1;
        }
    }
    c->alt_chm[m] = c->alt_applied[m][0];
    WLAN_LOG(WAL_COEX_LOG_MOD,
             WAL_COEX_LOG_LVL,
             "WAL_COEX_ALT_CHM: pdev(%u) chm(0x%x) enable_alt(%u) is_2gchan(%u) alt_chm(%u) selfgenAltChm (%u) "
             "pending(%u)",
             m,
             (uint32_t)c->chain_bits[m],
             (uint32_t)enable,
             g2 ? 1u : 0u,
             (uint32_t)req[0],
             (uint32_t)req[1],
             (uint32_t)c->alt_pending[m]);
}

uint32_t wal_coex_selfgen_prio(wal_coex_frame_desc *desc)
{
    const wal_coex_ctx *c = wal_coex_ctx_get();
    if (desc == nullptr)
        return WAL_COEX_FT_NONE;
    const uint32_t ft = WAL_COEX_FC_TYPE(desc->fc0);
    const uint32_t st = WAL_COEX_FC_SUBTYPE(desc->fc0);
    uint32_t type = ft < 3 ? k_frame_class[ft][st] : (uint32_t)WAL_COEX_FT_NONE;
    if (c != nullptr && c->forced.en_force_pkt_prio != 0 && ft == WAL_COEX_FC_DATA && (st & WAL_COEX_FC_QOS_BIT) != 0 &&
        desc->ac < WAL_COEX_ACS)
        type = k_ac_type[desc->ac];
    if (c != nullptr && type < WAL_COEX_FT_TYPES)
        desc->bt_prio = c->wght_set[WAL_COEX_WGHT_TX + type];
    return type;
}

uint32_t wal_coex_selfgen_prio(const wal_coex_band_rec *rec) { return rec != nullptr ? rec->selfgen_prio : 0u; }

void wal_coex_selfgen_prio_set(uint32_t mac_id, uint32_t prio)
{
    wal_coex_ctx *c = wal_coex_ctx_get();
    if (c != nullptr && mac_id < WAL_COEX_MACS)
        c->band[mac_id].selfgen_prio = (uint8_t)(prio & 0xFu);
}
