/*
 * Beacon contexts: the readers the host-event builders use.
 *
 * Called on the beacon thread that owns the pdev's beacon contexts; they
 * only read, so they take no lock.  An unknown vdev id gives nothing,
 * never a read outside the table.  The resync arbiter's requests come
 * from the vdev's own thread ("WLAN RT0").
 */
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_beacon_testing.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "wal/wal_beacon.h"
#include "wal/wal_concurrency.h"
#include "wal/wal_event_handler.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_soc.h"
#include "wal/wal_swba.h"
#include "wal/wal_vdev.h"
#include "wal/wal_vdev_bcn_track.h"
#include "wal/wlan_buf_internal.h"
#include "whal/whal_beacon.h"
#include "whal/whal_xmit_control.h"
#include "wlan/beacon/wlan_beacon_tx_offload.h"
#include "wlan/offload/wlan_pm_arbiter.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_misc.h"
#include "wlan/wlan_vdev_mlo.h"
#include "wlan/wlan_vdev_tbtt.h"
#include "wlan/wlan_vdev_up.h"
#include "wlan/wmi/wlan_wmi_evt.h"

static const wlan_bcn_vdev_ctx *wlan_bcn_vdev(const wlan_pdev_bcn *bcn, uint32_t vdev_id)
{
    if (bcn == nullptr || vdev_id >= WLAN_BCN_MAX_VDEVS)
        return nullptr;
    return bcn->vdev[vdev_id];
}

void wlan_beacon_swba_info_fill(const wlan_pdev_bcn *bcn, uint32_t vdev_id, uint32_t *out)
{
    const wlan_bcn_vdev_ctx *v = wlan_bcn_vdev(bcn, vdev_id);
    if (v != nullptr)
        memcpy(out, v->swba_info, sizeof(v->swba_info));
}

void wlan_bcn_vdev_words_get(const wlan_pdev_bcn *bcn, uint32_t vdev_id, uint32_t out[WLAN_BCN_VDEV_WORDS])
{
    const wlan_bcn_vdev_ctx *v = wlan_bcn_vdev(bcn, vdev_id);
    for (uint32_t i = 0; i < WLAN_BCN_VDEV_WORDS; i++)
        out[i] = v != nullptr ? v->vdev_words[i] : 0;
}

/* ---- beacon alert to the host ----------------------------------------------------- */

static wlan_pdev_bcn g_pdev_bcn[WAL_SOC_MAX_PDEVS];

wlan_pdev_bcn *wlan_beacon_pdev_bcn(uint32_t mac_id)
{
    return mac_id < WAL_SOC_MAX_PDEVS ? &g_pdev_bcn[mac_id] : nullptr;
}

void wlan_beacon_swba_attach(uint32_t num_vdevs)
{
    uint32_t words = (num_vdevs + 31u) / 32u;
    if (words > WLAN_BCN_MAP_WORDS_MAX)
        words = WLAN_BCN_MAP_WORDS_MAX;
    wal_soc *soc = wal_soc_get();
    for (uint32_t i = 0; soc != nullptr && i < soc->num_pdevs && i < WAL_SOC_MAX_PDEVS; i++) {
        wal_pdev *pdev = wal_soc_get_pdev(i);
        if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
            continue;
        wlan_pdev_bcn *bcn = &g_pdev_bcn[pdev->mac_id];
        bcn->map_words = words;
        (void)wal_pdev_register_event_handler(pdev, wlan_beacon_swba_handler, bcn, WAL_PDEV_EVT_SWBA);
        (void)wal_pdev_register_event_handler(pdev, wlan_beacon_tbtt_offset_update, bcn, WAL_PDEV_EVT_BCN_PROG);
        (void)wal_pdev_register_event_handler(pdev, wlan_beacon_discovery_alert_cb, bcn, WAL_PDEV_EVT_DISC_ALERT);
    }
}

/* ctrl_flags2 bit 15: the host builds the vdev's discovery frames. */
#define WLAN_BCN_CTRL2_FILS_HOST (1u << 15)

void wlan_beacon_discovery_alert_cb(void *pdev, void *evt, void *arg)
{
    const wal_pdev *p = static_cast<const wal_pdev *>(pdev);
    const wal_pdev_event *e = static_cast<const wal_pdev_event *>(evt);
    if (p == nullptr || e == nullptr || p->mac_id >= WAL_SOC_MAX_PDEVS || arg != &g_pdev_bcn[p->mac_id])
        return;
    wlan_bcn_disc_alert a;
    memcpy(&a, e->payload, sizeof(a));
    wlan_vdev *v = a.vdev_id < WLAN_VDEV_TBL_SLOTS ? wlan_vdev_get(a.vdev_id) : nullptr;
    bcn_ctxt *c = wlan_bcn_ctxt(v);
    if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE) || c == nullptr)
        return;
    const bool tmpl = c->slots != nullptr && c->slot_count != 0 && c->slots[0].buf != nullptr && c->slots[0].len != 0;
    if (!tmpl) {
        static const uint8_t kBcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        (void)wlan_wow_probe_resp_send(c, kBcast, 1);
        return;
    }
    if (wlan_vdev_bits_get(&v->ctrl_flags2) & WLAN_BCN_CTRL2_FILS_HOST)
        wlan_wmi_send_three_word_event(a.vdev_id, a.word0, a.word1);
    else
        wlan_vdev_fils_enqueue(v);
}

void wlan_beacon_swba_handler(void *pdev, void *evt, void *arg)
{
    wlan_pdev_bcn *bcn = static_cast<wlan_pdev_bcn *>(arg);
    const wal_pdev *p = static_cast<const wal_pdev *>(pdev);
    const wal_pdev_event *e = static_cast<const wal_pdev_event *>(evt);
    if (bcn == nullptr || p == nullptr || e == nullptr || p->mac_id >= WAL_SOC_MAX_PDEVS ||
        bcn != &g_pdev_bcn[p->mac_id])
        return;
    wal_swba_evt a;
    memcpy(&a, e->payload, sizeof(a));
    if (a.pdev_idx != p->mac_id)
        return;
    uint32_t map[WLAN_BCN_MAP_WORDS_MAX] = {a.map0};
    for (uint32_t w = 1; w < WLAN_BCN_MAP_WORDS_MAX && w < WAL_SWBA_MAP_WORDS; w++)
        map[w] = a.map_hi[w - 1];
    /* From its first accepted template the device beacons itself; the host
     * still gets the alert of the vdevs that ask for it. */
    wlan_ctx *dev = g_pdev_p;
    if (dev != nullptr && dev->bcn_fw_tx) {
        if (p->bcn_suspend != 0)
            wlan_beacon_tx_offload_swba_countdown(dev, p->mac_id);
        else
            wlan_beacon_tx_offload_swba(dev, p->mac_id, map, 0);
        if (!wlan_beacon_swba_host_needed(dev, map))
            return;
    }
    wlan_wmi_send_swba_event(bcn, map);
}

/* ---- TBTT offsets to the host ---------------------------------------------------- */

/* Per pdev and 32-vdev word, the bitmap and offsets the host last got. */
static uint32_t g_tbtt_map[WAL_SOC_MAX_PDEVS][WLAN_BCN_MAP_WORDS_MAX];
static uint32_t g_tbtt_off[WAL_SOC_MAX_PDEVS][WLAN_BCN_MAX_VDEVS];

void wlan_beacon_tbtt_offset_reset(void)
{
    memset(g_tbtt_map, 0, sizeof(g_tbtt_map));
    memset(g_tbtt_off, 0, sizeof(g_tbtt_off));
}

uint32_t wlan_beacon_tbtt_offset_process(uint32_t mac_id, const uint32_t *map, const uint32_t *offsets, uint32_t words)
{
    if (mac_id >= WAL_SOC_MAX_PDEVS || map == nullptr || offsets == nullptr)
        return 0;
    words = words < WLAN_BCN_MAP_WORDS_MAX ? words : WLAN_BCN_MAP_WORDS_MAX;
    bool changed = false;
    uint32_t max_diff = 0, first = 0;
    bool have_first = false;
    for (uint32_t w = 0; w < words; w++) {
        if (map[w] != g_tbtt_map[mac_id][w]) {
            changed = true;
        } else {
            for (uint32_t b = 0; b < 32; b++) {
                if (!(map[w] >> b & 1u))
                    continue;
                const int64_t d = (int64_t)offsets[32 * w + b] - (int64_t)g_tbtt_off[mac_id][32 * w + b];
                const uint32_t a = (uint32_t)(d < 0 ? -d : d);
                max_diff = a > max_diff ? a : max_diff;
            }
        }
        for (uint32_t b = 0; b < 32 && !have_first; b++)
            if (map[w] >> b & 1u) {
                first = offsets[32 * w + b];
                have_first = true;
            }
    }
    const bool unknown = have_first && first == 0xFFFFFFFFu;
    if (!changed && max_diff == 0 && !unknown)
        return 0;
    if (wlan_wmi_send_tbtt_offset_event(mac_id, map, offsets, words) != 0)
        return 0;
    if (!unknown)
        for (uint32_t w = 0; w < words; w++) {
            g_tbtt_map[mac_id][w] = map[w];
            for (uint32_t b = 0; b < 32; b++)
                if (map[w] >> b & 1u)
                    g_tbtt_off[mac_id][32 * w + b] = offsets[32 * w + b];
        }
    return 1;
}

void wlan_beacon_tbtt_offset_update(void *pdev, void *evt, void *arg)
{
    const wlan_pdev_bcn *bcn = static_cast<const wlan_pdev_bcn *>(arg);
    const wal_pdev *p = static_cast<const wal_pdev *>(pdev);
    const wal_pdev_event *e = static_cast<const wal_pdev_event *>(evt);
    if (bcn == nullptr || p == nullptr || e == nullptr || p->mac_id >= WAL_SOC_MAX_PDEVS ||
        bcn != &g_pdev_bcn[p->mac_id])
        return;
    wal_swba_prog_evt pe;
    memcpy(&pe, e->payload, sizeof(pe));
    uint32_t map[WLAN_BCN_MAP_WORDS_MAX] = {};
    uint32_t off[WLAN_BCN_MAX_VDEVS] = {};
    for (uint32_t w = 0; w < WLAN_BCN_MAP_WORDS_MAX && w < WAL_SWBA_MAP_WORDS; w++)
        map[w] = pe.map[w];
    /* The WAL reports the offsets of vdev ids below WAL_SWBA_PROG_TIMES. */
    for (uint32_t i = 0; i < WAL_SWBA_PROG_TIMES && i < WLAN_BCN_MAX_VDEVS; i++)
        off[i] = pe.first_time[i];
    (void)wlan_beacon_tbtt_offset_process(p->mac_id, map, off, bcn->map_words != 0 ? bcn->map_words : 1u);
}

/* ---- beacon offload records ------------------------------------------------------ */

/* Creates the record and the beacon offload's pools: contexts, one-slot
 * arrays and completion-callback records (V, V and 7 x V), then the
 * template, probe-response, EMA and FILS pools, and keeps MAC 0's beacon
 * reserve of the MGMT pool: one beacon buffer for each of the first
 * WLAN_BCN_BUF_RESERVE vdevs (the MGMT pool's other buffers stay with the
 * other management frames; a further access point takes its beacon buffer
 * from them when its context is made, wlan_bcn_ctxt_alloc).  No per-MAC
 * beacon configuration, no pdev event handlers and no beacon alert
 * dispatch. */

#define WLAN_BCN_OFFLD_CB_BYTES 32u
#define WLAN_BCN_OFFLD_POOL_FLAGS 0x11u
#define WLAN_BCN_OFFLD_POOL_ALIGN 256u
#define WLAN_BCN_BUF_RESERVE 4u

wlan_bcn_offld_rec *wlan_beacon_offload_init(wlan_ctx *dev, uint32_t num_vdevs)
{
    auto *r = static_cast<wlan_bcn_offld_rec *>(cmnos_allocram_soc_arena(sizeof(wlan_bcn_offld_rec)));
    r->dev = dev;
    const uint32_t counts[WLAN_BCN_OFFLD_POOLS] = {num_vdevs, num_vdevs, 7 * num_vdevs};
    const uint32_t sizes[WLAN_BCN_OFFLD_POOLS] = {sizeof(bcn_ctxt), sizeof(bcn_tmpl_slot), WLAN_BCN_OFFLD_CB_BYTES};
    for (uint32_t i = 0; i < WLAN_BCN_OFFLD_POOLS; i++)
        r->pool[i] = pool_mgr_create(sizes[i], counts[i], WLAN_BCN_OFFLD_POOL_FLAGS, 0, WLAN_BCN_OFFLD_POOL_ALIGN);
    wlan_bcn_offld_pools_init(r->pool[0], r->pool[1], r->pool[2], num_vdevs);
    wlan_mgmt_buf_bcn_reserve_set(0, num_vdevs < WLAN_BCN_BUF_RESERVE ? num_vdevs : WLAN_BCN_BUF_RESERVE);
    return r;
}

/* ---- beacon core: contexts ------------------------------------------------------ */

#define BCN_LOG_MODULE 6u
#define BCN_LOG_INFO 3u
#define BCN_PARAM_INTVAL 60u
#define BCN_VFLAG_KEEP_DTIM_COUNT (1u << 2) /* non-transmitted BSSID: the count is its parent's */

/* One context, arbiter and seven clients per vdev slot. */
static wlan_beacon_ctx g_bctx[WLAN_MAX_VDEVS];
static wlan_bcn_resync_arb g_rarb[WLAN_MAX_VDEVS];
static wlan_bcn_resync_client g_rcl[WLAN_MAX_VDEVS][WLAN_BCN_RESYNC_CLIENTS];
static uint8_t g_bctx_used[WLAN_MAX_VDEVS];

static uint64_t default_cur_tsf(wlan_vdev *vdev)
{
    return vdev->wal_vdev_ptr != nullptr ? wal_vdev_get_tsf64(vdev->wal_vdev_ptr) : 0u;
}
static uint64_t default_last_bcn_tsf(wlan_vdev *vdev)
{
    return vdev->wal_vdev_ptr != nullptr ? wal_vdev_get_bss_tsf64(vdev->wal_vdev_ptr) : 0u;
}
static const wlan_beacon_tsf_ops k_default_tsf_ops = {default_cur_tsf, default_last_bcn_tsf};
static wlan_beacon_tsf_ops g_tsf_ops = k_default_tsf_ops;

void wlan_beacon_tsf_ops_set(const wlan_beacon_tsf_ops *ops) { g_tsf_ops = ops != nullptr ? *ops : k_default_tsf_ops; }

wlan_beacon_ctx *wlan_beacon_ctx_get(const wlan_vdev *vdev) { return vdev != nullptr ? vdev->bcn_core : nullptr; }

/* ---- the beacon offload list ------------------------------------------------------ */

namespace {

/* A vdev's entries: a bit per kind, and the MAC whose list holds them. */
struct bcn_offload_entries {
    uint8_t kinds;
    uint8_t mac_id;
};
bcn_offload_entries g_bcn_ofl[WLAN_MAX_VDEVS];

}  // namespace

uint32_t g_wlan_bcn_offload_release = 1;

uint32_t wlan_beacon_offload_start(wlan_vdev *vdev, uint32_t kind, uint32_t enable)
{
    if (vdev == nullptr || vdev->vdev_id >= WLAN_MAX_VDEVS || kind >= WLAN_BCN_OFFLOAD_KINDS ||
        (kind == WLAN_BCN_OFFLOAD_STA && vdev->ic_opmode != WLAN_IC_OPMODE_STA))
        return 2;
    WLAN_LOG(BCN_LOG_MODULE,
             BCN_LOG_INFO,
             "wlan_beacon_offload_start: vdev_id=%d, kind=%d, enable=%d",
             vdev->vdev_id,
             kind,
             enable);
    bcn_offload_entries &e = g_bcn_ofl[vdev->vdev_id];
    if (enable) {
        /* A vdev that moved to another MAC brings its entries along. */
        e.kinds |= (uint8_t)(1u << kind);
        e.mac_id = vdev->mac_id;
    } else {
        e.kinds &= (uint8_t) ~(1u << kind);
    }
    return 0;
}

void wlan_beacon_offload_list_release(wlan_vdev *vdev)
{
    if (vdev == nullptr || vdev->vdev_id >= WLAN_MAX_VDEVS || g_bcn_ofl[vdev->vdev_id].kinds == 0)
        return;
    WLAN_LOG(BCN_LOG_MODULE,
             BCN_LOG_INFO,
             "wlan_beacon_offload_list_release: vdev_id=%d, kinds=0x%x",
             vdev->vdev_id,
             g_bcn_ofl[vdev->vdev_id].kinds);
    g_bcn_ofl[vdev->vdev_id] = bcn_offload_entries{};
}

uint32_t wlan_beacon_offload_kinds(const wlan_vdev *vdev)
{
    return vdev != nullptr && vdev->vdev_id < WLAN_MAX_VDEVS ? g_bcn_ofl[vdev->vdev_id].kinds : 0u;
}

uint64_t wlan_beacon_offload_list(uint32_t mac_id, uint32_t kind)
{
    uint64_t m = 0;
    for (uint32_t id = 0; id < WLAN_MAX_VDEVS; id++)
        if (kind < WLAN_BCN_OFFLOAD_KINDS && (g_bcn_ofl[id].kinds >> kind & 1u) && g_bcn_ofl[id].mac_id == mac_id)
            m |= 1ull << id;
    return m;
}

void wlan_beacon_offload_list_reset(void)
{
    for (auto &e : g_bcn_ofl)
        e = bcn_offload_entries{};
}

void wlan_beacon_ctx_reset(void)
{
    wlan_beacon_offload_list_reset();
    for (uint32_t i = 0; i < WLAN_MAX_VDEVS; i++) {
        if (g_bctx_used[i]) {
            cmnos_timer_disarm(&g_bctx[i].timer_a);
            cmnos_timer_disarm(&g_bctx[i].timer_b);
        }
        g_bctx_used[i] = 0;
    }
}

uint32_t wlan_beacon_vdev_attach(wlan_vdev *vdev)
{
    if (vdev == nullptr || vdev->vdev_id >= WLAN_MAX_VDEVS || vdev->ic_opmode == WLAN_IC_OPMODE_MONITOR)
        return 3;
    const uint32_t id = vdev->vdev_id;
    if (g_bctx_used[id])
        wlan_beacon_vdev_detach(g_bctx[id].vdev);
    wlan_beacon_ctx *c = &g_bctx[id];
    *c = wlan_beacon_ctx{};
    g_bctx_used[id] = 1;
    c->vdev = vdev;
    c->flags = WLAN_BCN_F_CREATED;
    c->listen_intval = 1;
    c->bcn_mode = 3;
    c->tparam[0] = 10;
    c->tparam[1] = 20;
    c->tparam[2] = 10;
    cmnos_timer_init(&c->timer_a);
    cmnos_timer_setfn(&c->timer_a, wlan_beacon_timer_a_handler, (uint32_t)(uintptr_t)c);
    cmnos_timer_init(&c->timer_b);
    cmnos_timer_setfn(&c->timer_b, wlan_beacon_resync_watchdog, (uint32_t)(uintptr_t)c);
    wlan_bcn_resync_arb *a = &g_rarb[id];
    *a = wlan_bcn_resync_arb{};
    a->vdev = vdev;
    for (uint32_t k = WLAN_BCN_RESYNC_CLIENTS; k-- > 0;) {
        wlan_bcn_resync_client *cl = &g_rcl[id][k];
        *cl = wlan_bcn_resync_client{};
        cl->id = (uint8_t)k;
        cl->arb = a;
        cl->next = a->idle_list;
        a->idle_list = cl;
    }
    c->resync = a;
    vdev->bcn_core = c;
    wlan_pm_arbiter *pm = wlan_pm_arb_of_vdev(vdev);
    c->pm_client = wlan_pm_arb_client_create(pm, WLAN_BCN_PM_MODULE, id);
    vdev->pm_client = c->pm_client;
    (void)wlan_vdev_event_handler_register(vdev, wlan_beacon_vdev_event_handler, c);
    if (pm != nullptr)
        (void)wlan_vdev_event_handler_register(vdev, wlan_pm_arb_vdev_event_handler, pm);
    return c->pm_client != nullptr ? 0u : 2u;
}

static void hold_end(wlan_beacon_ctx *c);

void wlan_beacon_vdev_detach(wlan_vdev *vdev)
{
    wlan_beacon_ctx *c = wlan_beacon_ctx_get(vdev);
    if (c == nullptr)
        return;
    cmnos_timer_disarm(&c->timer_b);
    cmnos_timer_disarm(&c->timer_a);
    hold_end(c);
    c->resync->hold_list = c->resync->idle_list = nullptr;
    c->resync = nullptr;
    wlan_pm_arbiter *pm = c->pm_client != nullptr ? c->pm_client->owner : nullptr;
    wlan_pm_arb_client_delete(pm, c->pm_client);
    (void)wlan_vdev_event_handler_unregister(vdev, wlan_beacon_vdev_event_handler, c);
    (void)wlan_vdev_event_handler_unregister(vdev, wlan_pm_arb_vdev_event_handler, pm);
    (void)wal_event_handler_unregister(WAL_EVENT_KIND_BCN_AP, wlan_beacon_ap_wal_answer, c);
    vdev->pm_client = nullptr;
    vdev->bcn_core = nullptr;
    g_bctx_used[vdev->vdev_id] = 0;
    wlan_beacon_offload_list_release(vdev);
}

/* ---- beacon parameters ------------------------------------------------------------ */

static bool sta_connected(const wlan_vdev *v)
{
    return v->ic_opmode == WLAN_IC_OPMODE_STA && (v->vdev_state & WLAN_VDEV_STATE_UP) != 0;
}

void wlan_set_listen_interval(wlan_vdev *vdev, uint32_t listen_interval)
{
    wlan_beacon_ctx *c = wlan_beacon_ctx_get(vdev);
    if (c == nullptr)
        return;
    WLAN_LOG(BCN_LOG_MODULE,
             BCN_LOG_INFO,
             "wlan_set_listen_interval[%d]: listenIntervalB=%d",
             vdev->vdev_id,
             listen_interval);
    const uint16_t li = listen_interval == 0 ? 1u : (uint16_t)(listen_interval > 0xFFFFu ? 0xFFFFu : listen_interval);
    if (li != c->listen_intval)
        c->flags |= WLAN_BCN_F_LI_CHANGED;
    c->listen_intval = li;
    if (sta_connected(vdev) && !wlan_vdev_mlo_test_flag2(vdev))
        BEACON_RESYNC_ARBITER_REQUEST(
            vdev, WLAN_BCN_RESYNC_CLIENT_ASSOC, reinterpret_cast<const void *>(&wlan_set_listen_interval));
}

void wlan_beacon_set_interval(wlan_vdev *vdev, uint32_t interval_tu)
{
    wlan_beacon_ctx *c = wlan_beacon_ctx_get(vdev);
    if (c == nullptr || interval_tu == 0)
        return;
    c->bcn_intval = (uint16_t)interval_tu;
    if (vdev->wal_vdev_ptr != nullptr)
        (void)wal_vdev_set_param(vdev->wal_vdev_ptr, BCN_PARAM_INTVAL, (uint32_t)c->bcn_intval << 10);
}

void wlan_beacon_set_dtim_period(wlan_vdev *vdev, uint32_t period)
{
    wlan_beacon_ctx *c = wlan_beacon_ctx_get(vdev);
    if (c == nullptr || period == 0)
        return;
    c->dtim_period = (uint16_t)period;
    if ((vdev->vdev_flags & BCN_VFLAG_KEEP_DTIM_COUNT) == 0)
        c->dtim_count = 0;
}

void wlan_beacon_dtim_update(wlan_vdev *vdev)
{
    wlan_beacon_ctx *c = wlan_beacon_ctx_get(vdev);
    if (c == nullptr)
        return;
    if (c->dtim_count == 0)
        c->dtim_count = c->dtim_period != 0 ? (uint16_t)(c->dtim_period - 1u) : 0u;
    else
        c->dtim_count--;
}

uint32_t wlan_vdev_get_beacon_interval(const wlan_vdev *vdev)
{
    const wlan_beacon_ctx *c = wlan_beacon_ctx_get(vdev);
    if (c != nullptr && c->bcn_intval != 0)
        return c->bcn_intval;
    /* A station whose context holds none yet has its BSS's. */
    if (vdev != nullptr && vdev->bss_info != nullptr && vdev->bss_info->bcn_intval != 0)
        return vdev->bss_info->bcn_intval;
    return 100u;
}

static uint64_t rd64(const uint32_t w[2]) { return (uint64_t)w[0] | (uint64_t)w[1] << 32; }

uint32_t wlan_beacon_next_tbtt_time(uint32_t vdev_id, uint32_t *low_out, uint32_t *high_out)
{
    wlan_vdev *v = wlan_vdev_find_vdev(g_pdev_p, vdev_id);
    wlan_beacon_ctx *c = wlan_beacon_ctx_get(v);
    if (c == nullptr || low_out == nullptr || high_out == nullptr || !sta_connected(v) || c->link.p1 == 0)
        return 0;
    const uint64_t t = rd64(c->link.t1) - g_tsf_ops.cur_tsf(v) + cmnos_time_us();
    *low_out = (uint32_t)t;
    *high_out = (uint32_t)(t >> 32);
    return 1;
}

/* ---- link timing of beaconing vdevs ---------------------------------------------- */

void wlan_beacon_program_link_timing(wlan_vdev *vdev)
{
    const wlan_beacon_ctx *c = wlan_beacon_ctx_get(vdev);
    if (c == nullptr || vdev->wal_vdev_ptr == nullptr || vdev->ic_opmode == WLAN_IC_OPMODE_STA)
        return;
    const wlan_bcn_link_timing &l = c->link;
    uint32_t period = l.p1;
    const uint32_t *tbtt = l.t2;
    if (vdev->ic_opmode == WLAN_IC_OPMODE_AP) {
        period = l.p2;
        tbtt = l.t4;
    } else if (vdev->ic_opmode == WLAN_IC_OPMODE_IBSS && l.flag0) {
        tbtt = l.t3;
    } else if (!l.flag1 && vdev->sub_opmode != WLAN_BCN_SUB_OPMODE_T2) {
        tbtt = l.t1;
    }
    /* A period of 0: the link has given no timing yet. */
    wal_vdev_set_tbtt_timing(vdev->wal_vdev_ptr, period, rd64(tbtt));
}

int64_t wlan_beacon_ap_wal_answer(void *arg, void *data)
{
    (void)arg;
    (void)data;
    return WLAN_BCN_AP_WAL_ANSWER_US;
}

/* An access point or IBSS vdev that comes up takes its link's timing; an
 * access point also (re)registers its WAL answer of kind 4. */
static void beaconing_up(wlan_beacon_ctx *c, wlan_vdev *vdev)
{
    wlan_beacon_program_link_timing(vdev);
    if (vdev->ic_opmode == WLAN_IC_OPMODE_AP) {
        (void)wal_event_handler_unregister(WAL_EVENT_KIND_BCN_AP, wlan_beacon_ap_wal_answer, c);
        (void)wal_event_handler_register(WAL_EVENT_KIND_BCN_AP, wlan_beacon_ap_wal_answer, c);
    }
}

/* ---- the beacon resync arbiter ------------------------------------------------------ */

/* A hold keeps the vdev awake and, on a connected station, receiving
 * beacons: the WAL vdev's beacon filter is switched on (and left on at the
 * end of the hold, where the station keeps receiving its BSS's beacons);
 * the pdev's beacon filter user bit is taken for the hold only, when the
 * context asks for it. */
static wal_pdev *pdev_of(const wlan_beacon_ctx *c)
{
    return c->vdev != nullptr && c->vdev->wal_vdev_ptr != nullptr ? c->vdev->wal_vdev_ptr->pdev : nullptr;
}

static void hold_start(wlan_beacon_ctx *c)
{
    cmnos_timer_arm(&c->timer_b, WLAN_BCN_RESYNC_HOLD_US, 0);
    if (c->pm_client != nullptr)
        (void)wlan_pm_arb_vote(c->pm_client->owner, c->pm_client, WLAN_PM_ARB_AWAKE);
    c->flags |= WLAN_BCN_F_HOLD;
    c->resync->holding = 1;
    if (c->vdev != nullptr && sta_connected(c->vdev) && c->vdev->wal_vdev_ptr != nullptr) {
        wal_vdev_rx_filter_update(c->vdev->wal_vdev_ptr, 1);
        if (c->hold_pdev_filter)
            wal_vdev_update_rx_filter(pdev_of(c), 1, WLAN_BCN_HOLD_PDEV_FILTER_BIT);
    }
}

static void hold_end(wlan_beacon_ctx *c)
{
    if (!(c->flags & WLAN_BCN_F_HOLD))
        return;
    cmnos_timer_disarm(&c->timer_b);
    c->flags &= (uint8_t)~WLAN_BCN_F_HOLD;
    if (c->resync != nullptr)
        c->resync->holding = 0;
    wal_vdev_update_rx_filter(pdev_of(c), 0, WLAN_BCN_HOLD_PDEV_FILTER_BIT);
    if (c->pm_client != nullptr)
        (void)wlan_pm_arb_vote(c->pm_client->owner, c->pm_client, 0);
}

void wlan_beacon_resync_arbiter_move_client(wlan_bcn_resync_client *client, uint32_t op)
{
    if (client == nullptr || client->arb == nullptr || op > 1)
        return;
    wlan_bcn_resync_arb *a = client->arb;
    wlan_bcn_resync_client **from = op == 0 ? &a->idle_list : &a->hold_list;
    wlan_bcn_resync_client **to = op == 0 ? &a->hold_list : &a->idle_list;
    for (wlan_bcn_resync_client **p = from; *p != nullptr; p = &(*p)->next) {
        if (*p != client)
            continue;
        *p = client->next;
        client->next = *to;
        *to = client;
        if (op == 0)
            WLAN_LOG(BCN_LOG_MODULE,
                     BCN_LOG_INFO,
                     "BEACON_RESYNC_ARBITER_ADD_CLIENT: vdev_id=%d, client_id=%d",
                     a->vdev->vdev_id,
                     client->id);
        else
            WLAN_LOG(BCN_LOG_MODULE,
                     BCN_LOG_INFO,
                     "BEACON_RESYNC_ARBITER_REMOVE_CLIENT: vdev_id=%d, client_id=%d",
                     a->vdev->vdev_id,
                     client->id);
        return;
    }
}

void wlan_beacon_resync_arbiter_resolve(wlan_bcn_resync_arb *arb)
{
    if (arb == nullptr || arb->vdev == nullptr)
        return;
    WLAN_LOG(BCN_LOG_MODULE,
             BCN_LOG_INFO,
             "BEACON_RESYNC_ARBITER_RESOLVE: vdev_id=%d, is_vdev_holding=%d, SLIST_EMPTY(hold_list)=%d",
             arb->vdev->vdev_id,
             arb->holding,
             arb->hold_list == nullptr ? 1u : 0u);
    wlan_beacon_ctx *c = wlan_beacon_ctx_get(arb->vdev);
    if (c == nullptr)
        return;
    if (!arb->holding && arb->hold_list != nullptr)
        hold_start(c);
    else if (arb->holding && arb->hold_list == nullptr)
        hold_end(c);
}

void BEACON_RESYNC_ARBITER_REQUEST(wlan_vdev *vdev, uint32_t client_id, const void *caller)
{
    if (vdev == nullptr)
        return;
    WLAN_LOG(BCN_LOG_MODULE,
             BCN_LOG_INFO,
             "BEACON_RESYNC_ARBITER_REQUEST: vdev_id=%d, client_id=%d, caller=%p",
             vdev->vdev_id,
             client_id,
             (uint32_t)(uintptr_t)caller);
    wlan_beacon_ctx *c = wlan_beacon_ctx_get(vdev);
    if (c == nullptr || c->resync == nullptr)
        return;
    wlan_bcn_resync_client *cl = nullptr;
    for (wlan_bcn_resync_client *p = c->resync->idle_list; p != nullptr && cl == nullptr; p = p->next)
        cl = p->id == client_id ? p : nullptr;
    for (wlan_bcn_resync_client *p = c->resync->hold_list; p != nullptr && cl == nullptr; p = p->next)
        cl = p->id == client_id ? p : nullptr;
    if (cl == nullptr)
        return;
    cl->caller = caller;
    cl->req_time_us = cmnos_time_us();
    wlan_beacon_resync_arbiter_move_client(cl, 0);
    wlan_beacon_resync_arbiter_resolve(c->resync);
}

void wlan_beacon_resync_release_all(wlan_vdev *vdev)
{
    wlan_beacon_ctx *c = wlan_beacon_ctx_get(vdev);
    if (c == nullptr || c->resync == nullptr)
        return;
    while (c->resync->hold_list != nullptr)
        wlan_beacon_resync_arbiter_move_client(c->resync->hold_list, 1);
    wlan_beacon_resync_arbiter_resolve(c->resync);
}

uint32_t wlan_beacon_resync_holders(const wlan_vdev *vdev)
{
    const wlan_beacon_ctx *c = wlan_beacon_ctx_get(vdev);
    uint32_t m = 0;
    for (const wlan_bcn_resync_client *p = c != nullptr && c->resync != nullptr ? c->resync->hold_list : nullptr;
         p != nullptr;
         p = p->next)
        m |= 1u << p->id;
    return m;
}

/* ---- the station wake schedule ---------------------------------------------------- */

/* Timer A stopped and every resync client released (the end of a
 * schedule outside the watchdog path). */
static void sched_done(wlan_beacon_ctx *c, wlan_vdev *vdev, uint32_t from_watchdog)
{
    if (from_watchdog)
        return;
    cmnos_timer_disarm(&c->timer_a);
    c->flags &= (uint8_t)~WLAN_BCN_F_TIMER_A;
    wlan_beacon_resync_release_all(vdev);
}

/* An IBSS vdev keeps its link's timing and hands the WAL only the beacon
 * interval (also its beacon period) and half of it; no DTIM, listen
 * interval or wake time. */
static uint64_t ibss_sched(wlan_beacon_ctx *c, wlan_vdev *vdev, uint64_t BI, uint32_t from_watchdog)
{
    wlan_beacon_program_link_timing(vdev);
    wal_sta_bt_cfg cfg = {};
    cfg.first_word = (uint32_t)BI;
    cfg.sleep_dur = (uint32_t)BI;
    cfg.cfg_period = (uint32_t)(BI / 2u);
    if (vdev->wal_vdev_ptr != nullptr)
        (void)wal_sta_bt_sleep_config(vdev->wal_vdev_ptr, &cfg);
    sched_done(c, vdev, from_watchdog);
    return 0;
}

uint64_t wlan_beacon_sta_sched(wlan_vdev *vdev, uint64_t cur_tsf, uint32_t from_watchdog)
{
    wlan_beacon_ctx *c = wlan_beacon_ctx_get(vdev);
    if (c == nullptr)
        return 0;
    const uint32_t bi = c->bcn_intval != 0 ? c->bcn_intval : 100u; /* 0 means 100 */
    const uint64_t BI = (uint64_t)bi * 1024u;
    if (vdev->ic_opmode == WLAN_IC_OPMODE_IBSS)
        return ibss_sched(c, vdev, BI, from_watchdog);
    /* 1. The TBTT base: the last TBTT not after the current TSF. */
    uint64_t base = cur_tsf;
    if (!c->use_cur_tsf) {
        base = c->base_tsf;
        if (base < cur_tsf)
            base += (cur_tsf - base) / BI * BI;
        else if (base > cur_tsf)
            base = cur_tsf;
    }
    /* 2. Alignment in TU; a time more than 10 TU off the interval grid
     * follows the link's alignment period, when it has one. */
    const uint64_t t = base / 1024u;
    uint64_t r = t % bi;
    if (r > 10 && c->link.align_period != 0)
        r = t % c->link.align_period;
    const uint64_t next_tbtt = (t - r) * 1024u + BI;
    /* 3. DTIM period and listen interval. */
    uint32_t l = c->listen_intval != 0 ? c->listen_intval : 1u;
    if (c->dtim_period == 0) {
        c->dtim_period = 1;
        l = 1;
    }
    const uint32_t d = c->dtim_period;
    uint64_t wake_intval, first_wake;
    if (c->bcn_mode != 3) {
        /* 4. */
        uint32_t k;
        if (l < d)
            k = d % l != 0 ? d % l - 1u : l - 1u;
        else
            k = d - 1u;
        wake_intval = (uint64_t)bi * l * 1024u;
        first_wake = bi > 999 ? next_tbtt + BI : next_tbtt + BI * k;
    } else {
        /* 5. */
        wake_intval = BI * d;
        first_wake = next_tbtt + BI * (d - 1u);
    }
    const uint64_t next_dtim = next_tbtt + BI * (d - 1u);
    c->wake_intval = (uint32_t)wake_intval;
    wal_sta_bt_cfg cfg = {};
    cfg.next_tsf = first_wake;
    cfg.first_word = (uint32_t)BI;
    cfg.sleep_dur = (uint32_t)wake_intval;
    cfg.kind = 4; /* the wake interval is the period */
    cfg.period2 = (uint32_t)(BI * d);
    cfg.cfg_period = vdev->ic_opmode == WLAN_IC_OPMODE_STA && vdev->wal_vdev_ptr != nullptr
                         ? wal_vdev_sleep_dur(vdev->wal_vdev_ptr)
                         : (uint32_t)(BI / 2u);
    cfg.sleep_count = l;
    if (vdev->wal_vdev_ptr != nullptr)
        (void)wal_sta_bt_sleep_config(vdev->wal_vdev_ptr, &cfg);
    sched_done(c, vdev, from_watchdog);
    return next_dtim;
}

void wlan_beacon_sta_beacon_rx(wlan_vdev *vdev)
{
    wlan_beacon_ctx *c = wlan_beacon_ctx_get(vdev);
    if (c == nullptr)
        return;
    c->base_tsf = g_tsf_ops.last_bcn_tsf(vdev);
    (void)wlan_beacon_sta_sched(vdev, g_tsf_ops.cur_tsf(vdev), 0);
}

void wlan_beacon_sta_connected(wlan_vdev *vdev, uint32_t bcn_mode)
{
    wlan_beacon_ctx *c = wlan_beacon_ctx_get(vdev);
    if (c == nullptr || vdev->ic_opmode != WLAN_IC_OPMODE_STA)
        return;
    c->bcn_mode = (uint16_t)bcn_mode;
    if (vdev->wal_vdev_ptr != nullptr && vdev->wal_vdev_ptr->pdev != nullptr)
        whal_vdev_beacon_mode_set(vdev->wal_vdev_ptr->pdev->whal, vdev->wal_vdev_ptr->tsf_id, bcn_mode);
    if (wlan_vdev_mlo_test_flag2(vdev))
        return;
    if (wlan_beacon_offload_kinds(vdev) & (1u << WLAN_BCN_OFFLOAD_STA))
        (void)wlan_beacon_sta_sched(vdev, g_tsf_ops.cur_tsf(vdev), 0);
    BEACON_RESYNC_ARBITER_REQUEST(
        vdev, WLAN_BCN_RESYNC_CLIENT_ASSOC, reinterpret_cast<const void *>(&wlan_beacon_sta_connected));
}

void wlan_beacon_vdev_event_handler(wlan_vdev *vdev, void *evt, void *arg)
{
    auto *c = static_cast<wlan_beacon_ctx *>(arg);
    const auto *e = static_cast<const wlan_vdev_event *>(evt);
    if (c == nullptr || e == nullptr || vdev == nullptr || c != wlan_beacon_ctx_get(vdev))
        return;
    switch (e->code) {
    case WLAN_VDEV_EVT_UP:
        if (vdev->ic_opmode != WLAN_IC_OPMODE_STA)
            beaconing_up(c, vdev);
        return;
    case WLAN_VDEV_EVT_DOWN:
    case WLAN_VDEV_EVT_STOP:
        cmnos_timer_disarm(&c->timer_a);
        c->flags &= (uint8_t)~WLAN_BCN_F_TIMER_A;
        /* A vdev leaving its multiple-BSSID set starts its DTIM count at 0
         * again when it comes back. */
        c->mbssid_joined = 0;
        return;
    case WLAN_BCN_EVT_LINK_TIMING:
        if (e->data != 0)
            memcpy(&c->link, reinterpret_cast<const void *>(e->data), sizeof(c->link));
        return;
    default: return;
    }
}

void wlan_beacon_timer_a_handler(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    auto *c = reinterpret_cast<wlan_beacon_ctx *>((uintptr_t)arg);
    if (c == nullptr || !(c->flags & WLAN_BCN_F_TIMER_A))
        return;
    if (!wlan_vdev_mlo_test_flag2(c->vdev))
        BEACON_RESYNC_ARBITER_REQUEST(
            c->vdev, WLAN_BCN_RESYNC_CLIENT_TIMER, reinterpret_cast<const void *>(&wlan_beacon_timer_a_handler));
    c->flags &= (uint8_t)~WLAN_BCN_F_TIMER_A;
    cmnos_timer_disarm(&c->timer_a);
}

void wlan_beacon_resync_watchdog(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    auto *c = reinterpret_cast<wlan_beacon_ctx *>((uintptr_t)arg);
    if (c == nullptr || !(c->flags & WLAN_BCN_F_HOLD))
        return;
    const uint32_t bi = c->bcn_intval != 0 ? c->bcn_intval : 100u;
    const uint64_t now = g_tsf_ops.cur_tsf(c->vdev), last = g_tsf_ops.last_bcn_tsf(c->vdev);
    const uint64_t diff = now > last ? now - last : last - now;
    if (diff > (uint64_t)bi * 2048u)
        (void)wlan_beacon_sta_sched(c->vdev, now, 1);
    cmnos_timer_arm(&c->timer_b, WLAN_BCN_RESYNC_HOLD_US, 0);
}

/* ---- the unit-test command ------------------------------------------------------ */

#define BCN_UT_START_STOP 0u
#define BCN_UT_SLOT_TIME 1u
#define BCN_PARAM_BCN_ENABLE 42u

void wlan_beacon_unit_test(uint32_t num_args, const uint32_t *args, uint32_t vdev_id)
{
    const uint32_t test_case = num_args != 0 && args != nullptr ? args[0] : 0xFFFFFFFFu;
    WLAN_LOG(BCN_LOG_MODULE, BCN_LOG_INFO, "wlan_beacon_unit_test: num_args=%d, test_case=%d", num_args, test_case);
    wlan_vdev *v = wlan_vdev_find_vdev(g_pdev_p, vdev_id);
    if (v == nullptr || v->wal_vdev_ptr == nullptr || num_args == 0 || args == nullptr)
        return;
    switch (test_case) {
    case BCN_UT_START_STOP:
        if (num_args < 2 || args[1] > 1)
            return;
        WLAN_LOG(BCN_LOG_MODULE, BCN_LOG_INFO, "wlan_unit_test_beacon_start_stop: test_case=%d", args[1]);
        (void)wal_vdev_set_param(v->wal_vdev_ptr, BCN_PARAM_BCN_ENABLE, args[1]);
        wlan_vdev_ap_tbtt_config(v->mac_id);
        return;
    case BCN_UT_SLOT_TIME: {
        const wal_pdev *p = v->wal_vdev_ptr->pdev;
        const uint32_t reg = p != nullptr ? whal_xmit_slot_reg_get(p->whal) : 0u;
        WLAN_LOG(BCN_LOG_MODULE, BCN_LOG_INFO, "wlan_beacon_unit_test_slot_time %d", reg >> 10 & 0xFFFFu);
        return;
    }
    default: return;
    }
}
