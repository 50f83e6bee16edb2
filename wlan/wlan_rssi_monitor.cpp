/*
 * The RSSI monitor.
 *
 * The vdev manager attaches a context to each station vdev when it
 * creates it and frees it at delete, on "WLAN RT0"; everything else runs
 * there too (client requests, the vdev events, the MAC's crossing events
 * and the per-chain timer), so nothing here takes a lock.  Client records
 * come from one pool; a full pool refuses the request with a log record.
 *
 * The average beacon RSSI is the vdev's, kept by the beacon path of the
 * beacon-miss offload.  The arbiter combines the clients' thresholds and
 * programs the MAC through the monitor's ops table: the default ops keep
 * the programmed values in the context's hw record and hand them to the
 * WAL vdev (the thresholds and weight of its BSS slot, the slot's two
 * crossing interrupts); they know no per-chain RSSI.  On a single-MAC
 * system the MAC's running average of the vdev's BSS slot, when it has
 * one, stands for the stored average (reports and deliveries).  The context's
 * handler of the WAL vdev's events 0x1000 and 0x2000 (the MAC's crossings,
 * delivered on the pdev's thread, "WLAN RT0") runs the delivery.
 *
 * Threshold requests come from clients, the host's among them: the bytes
 * are stored as they are or converted from dB above the noise floor,
 * never used as an index.
 */
#include "wlan/wlan_rssi_monitor.h"
#include "wlan/wlan_rssi_monitor_testing.h"

#include <cstring>

#include "platform/log/wlan_log.h"
#include "wal/wal_beacon.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"
#include "wlan/wlan_vdev.h"

#define RMON_LOG_MODULE 24u
#define RMON_LOG_INFO 3u
#define RMON_LOG_ERR 5u

#define RMON_NF (-96)
#define RMON_LOW_NONE (-128)
#define RMON_HIGH_NONE 127
#define RMON_CTXS 32u
#define SUBOPMODE_EXCLUDED_STATE 4u
#define RMON_VDEV_EVT_PEER_DELETED 7u

namespace {

rssi_monitor_client g_clients[RSSI_MON_CLIENTS];
bool g_client_used[RSSI_MON_CLIENTS];
rssi_monitor_ctx g_ctxs[RMON_CTXS];
bool g_ctx_used[RMON_CTXS];
rssi_monitor_ctx *g_head;

wal_vdev *wal_of(const rssi_monitor_ctx *c) { return c->vdev != nullptr ? c->vdev->wal_vdev_ptr : nullptr; }

void def_program(rssi_monitor_ctx *c, uint32_t weight, int32_t low, int32_t high)
{
    c->hw.weight = (uint8_t)weight;
    c->hw.low = (int8_t)low;
    c->hw.high = (int8_t)high;
    if (wal_vdev *w = wal_of(c))
        wal_vdev_bcn_rssi_thresh_set(w, (int32_t)weight, low, high);
}
void def_intr(rssi_monitor_ctx *c, uint32_t low_en, uint32_t high_en)
{
    c->hw.low_en = (uint8_t)low_en;
    c->hw.high_en = (uint8_t)high_en;
    if (wal_vdev *w = wal_of(c))
        wal_vdev_sta_intr_config(w, low_en, high_en);
}
int32_t def_chain_rssi(rssi_monitor_ctx *, uint32_t) { return WLAN_RSSI_NONE; }
int32_t def_mac_avg(rssi_monitor_ctx *c)
{
    wal_vdev *w = wal_of(c);
    if (w == nullptr || wal_soc_pdev_count() != 1)
        return 0;
    return wal_vdev_get_bcn_rssi(w);
}
const rssi_monitor_ops k_default_ops = {def_program, def_intr, def_chain_rssi, def_mac_avg};
rssi_monitor_ops g_ops = k_default_ops;

rssi_monitor_client *client_alloc()
{
    for (uint32_t i = 0; i < RSSI_MON_CLIENTS; i++)
        if (!g_client_used[i]) {
            g_client_used[i] = true;
            memset(&g_clients[i], 0, sizeof(g_clients[i]));
            return &g_clients[i];
        }
    return nullptr;
}

void client_free(rssi_monitor_client *c)
{
    const uint32_t i = (uint32_t)(c - g_clients);
    if (i < RSSI_MON_CLIENTS)
        g_client_used[i] = false;
}

/* The stored average, or the MAC's running one when it has one. */
int32_t avg_now(const wlan_vdev *vdev)
{
    int32_t avg = vdev->bcn_rssi_avg;
    rssi_monitor_ctx *c = rssi_monitor_get(vdev);
    if (c != nullptr && g_ops.mac_avg != nullptr) {
        const int32_t mac = g_ops.mac_avg(c);
        if (mac != 0 && mac != WLAN_RSSI_NONE)
            avg = mac;
    }
    return avg;
}

int32_t avg_of(const rssi_monitor_ctx *c) { return c->vdev != nullptr ? avg_now(c->vdev) : WLAN_RSSI_NONE; }

void vdev_evt_hdlr(wlan_vdev *vdev, void *evt, void *arg)
{
    (void)arg;
    if (evt == nullptr)
        return;
    const wlan_vdev_event *e = static_cast<wlan_vdev_event *>(evt);
    /* A peer deletion matters only for the vdev's own peer. */
    if (e->code == RMON_VDEV_EVT_PEER_DELETED && (vdev->bss_peer == nullptr || e->data != (uintptr_t)vdev->bss_peer))
        return;
    rssi_monitor_vdev_notify(vdev, e->code);
}

/* The WAL vdev's crossing events: the MAC's low and high interrupts of
 * the vdev's BSS slot. */
void wal_evt_hdlr(wal_vdev *wal, wal_vdev_event *evt, void *arg)
{
    (void)wal;
    if (evt != nullptr)
        rssi_monitor_hw_event(static_cast<rssi_monitor_ctx *>(arg), evt->event);
}

void chain_timer_fn(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    rssi_monitor_ctx *c = reinterpret_cast<rssi_monitor_ctx *>((uintptr_t)arg);
    rssi_monitor_check_per_chain(c);
    if (c->chain_flags != 0 && c->enabled)
        cmnos_timer_arm(&c->chain_timer, (uint64_t)RSSI_MON_CHAIN_PERIOD_MS * 1000u, 0);
}

void hw_clear(rssi_monitor_ctx *c)
{
    g_ops.program(c, 0, 0, 0);
    g_ops.intr(c, 0, 0);
}

void call(rssi_monitor_client *k, uint32_t type, int32_t rssi)
{
    if (k->cb != nullptr)
        k->cb(k->cb_arg, type, rssi);
}

void deliver_low(rssi_monitor_ctx *c)
{
    const int32_t a = avg_of(c);
    if (a == WLAN_RSSI_NONE)
        return;
    for (int pass = 0; pass < 2; pass++)
        for (rssi_monitor_client *k = c->head; k != nullptr; k = k->next) {
            if (!(k->enable & RSSI_MON_EN_LOW) || ((k->client_id == RSSI_MON_CLIENT_FIRST) != (pass == 0)))
                continue;
            if (k->thresh[0] != 0 && a <= k->thresh[0])
                call(k, RSSI_MON_LOW, a);
        }
}

void deliver_high(rssi_monitor_ctx *c)
{
    const int32_t a = avg_of(c);
    if (a == WLAN_RSSI_NONE)
        return;
    for (rssi_monitor_client *k = c->head; k != nullptr; k = k->next)
        if ((k->enable & RSSI_MON_EN_HIGH) && a >= k->thresh[1])
            call(k, RSSI_MON_HIGH, a);
}

}  // namespace

void rssi_monitor_ops_set(const rssi_monitor_ops *ops) { g_ops = ops != nullptr ? *ops : k_default_ops; }

int8_t rssi_monitor_thresh_of(uint8_t b) { return (b >= 1 && b <= 126) ? (int8_t)(b + RMON_NF) : (int8_t)b; }

rssi_monitor_ctx *rssi_monitor_get(const wlan_vdev *vdev)
{
    for (rssi_monitor_ctx *c = g_head; c != nullptr; c = c->next)
        if (c->vdev == vdev)
            return c;
    return nullptr;
}

rssi_monitor_ctx *rssi_monitor_attach(wlan_vdev *vdev)
{
    if (vdev == nullptr || vdev->ic_opmode != WLAN_IC_OPMODE_STA || rssi_monitor_get(vdev) != nullptr)
        return nullptr;
    for (uint32_t i = 0; i < RMON_CTXS; i++) {
        if (g_ctx_used[i])
            continue;
        rssi_monitor_ctx *c = &g_ctxs[i];
        memset(c, 0, sizeof(*c));
        if (wlan_vdev_event_handler_register(vdev, vdev_evt_hdlr, c) == WLAN_VDEV_NO_MEM)
            return nullptr;
        g_ctx_used[i] = true;
        c->vdev = vdev;
        c->last = (int8_t)WLAN_RSSI_NONE;
        c->low = RMON_LOW_NONE;
        c->high = RMON_HIGH_NONE;
        c->weight = RSSI_MON_DEFAULT_WEIGHT;
        cmnos_timer_setfn(&c->chain_timer, chain_timer_fn, (uint32_t)(uintptr_t)c);
        if (vdev->wal_vdev_ptr != nullptr)
            (void)wal_vdev_register_event_handler(
                vdev->wal_vdev_ptr, wal_evt_hdlr, c, RSSI_MON_HW_EVT_LOW | RSSI_MON_HW_EVT_HIGH);
        c->next = g_head;
        g_head = c;
        return c;
    }
    return nullptr;
}

void rssi_monitor_free(wlan_vdev *vdev)
{
    rssi_monitor_ctx *c = rssi_monitor_get(vdev);
    if (c == nullptr)
        return;
    for (rssi_monitor_client *k = c->head; k != nullptr;) {
        rssi_monitor_client *n = k->next;
        client_free(k);
        k = n;
    }
    c->head = c->tail = nullptr;
    for (rssi_monitor_ctx **pp = &g_head; *pp != nullptr; pp = &(*pp)->next)
        if (*pp == c) {
            *pp = c->next;
            break;
        }
    (void)wlan_vdev_event_handler_unregister(vdev, vdev_evt_hdlr, c);
    if (vdev->wal_vdev_ptr != nullptr)
        (void)wal_vdev_unregister_event_handler(vdev->wal_vdev_ptr, wal_evt_hdlr, c);
    (void)cmnos_timer_disarm(&c->chain_timer);
    const uint32_t i = (uint32_t)(c - g_ctxs);
    if (i < RMON_CTXS)
        g_ctx_used[i] = false;
}

void rssi_monitor_reset(void)
{
    for (rssi_monitor_ctx *c = g_head; c != nullptr; c = c->next)
        (void)cmnos_timer_disarm(&c->chain_timer);
    memset(g_client_used, 0, sizeof(g_client_used));
    memset(g_ctx_used, 0, sizeof(g_ctx_used));
    g_head = nullptr;
    g_ops = k_default_ops;
}

int rssi_monitor_enable_thresholds(wlan_vdev *vdev, const uint8_t req[12], rssi_monitor_cb_t cb, void *arg)
{
    rssi_monitor_ctx *c = rssi_monitor_get(vdev);
    if (c == nullptr || req == nullptr)
        return -1;
    const uint8_t enable = req[0] & 0xFu, chain = req[1], id = req[2];
    const uint32_t word = (uint32_t)req[4] | (uint32_t)req[5] << 8 | (uint32_t)req[6] << 16 | (uint32_t)req[7] << 24;
    rssi_monitor_client *k = nullptr;
    if (id == RSSI_MON_CLIENT_HOST)
        for (rssi_monitor_client *o = c->head; o != nullptr; o = o->next)
            if (o->client_id == id && o->enable == enable && o->arg == word) {
                k = o;
                break;
            }
    if (k == nullptr) {
        k = client_alloc();
        if (k == nullptr) {
            WLAN_LOG(RMON_LOG_MODULE,
                     RMON_LOG_ERR,
                     "RSSI_MONITOR_ENABLE_THRESHOLDS_CLIENT_REQ_ERR(!client_data): vdevid=%d, client=%u",
                     vdev->vdev_id,
                     id);
            return -1;
        }
        if (c->tail != nullptr)
            c->tail->next = k;
        else
            c->head = k;
        c->tail = k;
    }
    k->client_id = id;
    k->enable = enable;
    k->chain = chain;
    k->arg = word;
    for (uint32_t i = 0; i < 4; i++)
        k->thresh[i] = rssi_monitor_thresh_of(req[8 + i]);
    k->cb = cb;
    k->cb_arg = arg;
    rssi_monitor_arbiter_config_hw(c);
    return 0;
}

void rssi_monitor_disable_thresholds(wlan_vdev *vdev, uint32_t client_id, uint32_t bits)
{
    rssi_monitor_ctx *c = rssi_monitor_get(vdev);
    if (c == nullptr)
        return;
    for (rssi_monitor_client *k = c->head; k != nullptr; k = k->next)
        if (k->client_id == client_id)
            k->enable &= (uint8_t)~bits;
    rssi_monitor_arbiter_config_hw(c);
}

void rssi_monitor_disable_all(wlan_vdev *vdev, uint32_t bits)
{
    rssi_monitor_ctx *c = rssi_monitor_get(vdev);
    if (c == nullptr)
        return;
    for (rssi_monitor_client *k = c->head; k != nullptr; k = k->next)
        k->enable &= (uint8_t)~bits;
    rssi_monitor_arbiter_config_hw(c);
}

rssi_monitor_ctx *rssi_monitor_first(void) { return g_head; }

void rssi_monitor_arbiter_config_hw(rssi_monitor_ctx *c)
{
    if (c == nullptr)
        return;
    int32_t low = RMON_LOW_NONE, high = RMON_HIGH_NONE;
    uint32_t weight = RSSI_MON_DEFAULT_WEIGHT, low_client = 0, high_client = 0;
    uint8_t chain = 0;
    for (const rssi_monitor_client *k = c->head; k != nullptr; k = k->next) {
        if ((k->enable & RSSI_MON_EN_LOW) && k->thresh[0] != 0 && k->thresh[0] > low) {
            low = k->thresh[0];
            low_client = k->client_id;
        }
        if ((k->enable & RSSI_MON_EN_HIGH) && k->thresh[1] != 0 && k->thresh[1] < high) {
            high = k->thresh[1];
            high_client = k->client_id;
        }
        if (k->client_id == RSSI_MON_CLIENT_WEIGHT)
            weight = k->arg & 0xFFu;
        if (k->enable & RSSI_MON_EN_CHAIN_LOW)
            chain |= 1u;
        if (k->enable & RSSI_MON_EN_CHAIN_HIGH)
            chain |= 2u;
    }
    c->low_active = low != RMON_LOW_NONE;
    c->high_active = high != RMON_HIGH_NONE;
    c->low = (int8_t)low;
    c->high = (int8_t)high;
    c->weight = (uint8_t)weight;
    c->low_client = (uint8_t)low_client;
    c->high_client = (uint8_t)high_client;
    const bool any = c->low_active || c->high_active;
    WLAN_LOG(RMON_LOG_MODULE,
             RMON_LOG_INFO,
             "RSSI_MONITOR_ARBITER_CONFIG_HW: vdevid=%d, configure_low_rssi_thresh=%u, final_low_rssi_thresh=%d, "
             "configure_high_rssi_thresh=%u, final_high_rssi_thresh=%d, rssi_weight=%u low client:%d high client:%d",
             c->vdev->vdev_id,
             c->low_active,
             (uint32_t)low,
             c->high_active,
             (uint32_t)high,
             weight,
             low_client,
             high_client);
    g_ops.program(c, any ? weight : 0, c->low_active ? low : 0, c->high_active ? high : 0);
    g_ops.intr(c, c->low_active, c->high_active);
    const uint8_t was = c->chain_flags;
    c->chain_flags = chain;
    if (chain != 0 && was == 0)
        cmnos_timer_arm(&c->chain_timer, (uint64_t)RSSI_MON_CHAIN_PERIOD_MS * 1000u, 0);
    else if (chain == 0 && was != 0)
        (void)cmnos_timer_disarm(&c->chain_timer);
}

void rssi_monitor_hw_event(rssi_monitor_ctx *c, uint32_t event)
{
    if (c == nullptr)
        return;
    WLAN_LOG(
        RMON_LOG_MODULE, RMON_LOG_INFO, "RSSI_MONITOR_HW_EVENT: vdevid=%d, event_type=%x", c->vdev->vdev_id, event);
    if (event == RSSI_MON_HW_EVT_LOW) {
        if (!c->low_active) {
            g_ops.intr(c, 0, c->high_active);
            return;
        }
        deliver_low(c);
    } else if (event == RSSI_MON_HW_EVT_HIGH) {
        if (!c->high_active) {
            g_ops.intr(c, c->low_active, 0);
            return;
        }
        deliver_high(c);
    } else {
        return;
    }
    rssi_monitor_arbiter_config_hw(c);
}

void rssi_monitor_check_per_chain(rssi_monitor_ctx *c)
{
    if (c == nullptr || c->chain_flags == 0)
        return;
    const int32_t ch[2] = {g_ops.chain_rssi(c, 0), g_ops.chain_rssi(c, 1)};
    const int32_t a = avg_of(c);
    WLAN_LOG(RMON_LOG_MODULE,
             RMON_LOG_INFO,
             "RSSI_MONITOR_CHECK_AND_DELIVER_EVENT_PER_CHAIN: vdevid=%d, rssi avg ch0/ch1:%d/%d comb rssi %d",
             c->vdev->vdev_id,
             (uint32_t)ch[0],
             (uint32_t)ch[1],
             (uint32_t)a);
    for (rssi_monitor_client *k = c->head; k != nullptr; k = k->next) {
        if (k->chain > 1)
            continue;
        const int32_t r = ch[k->chain];
        if (k->enable & RSSI_MON_EN_CHAIN_LOW) {
            const int32_t v = r != WLAN_RSSI_NONE ? r : a;
            if (v != WLAN_RSSI_NONE && v <= k->thresh[2])
                call(k, RSSI_MON_CHAIN_LOW, v);
        }
        if ((k->enable & RSSI_MON_EN_CHAIN_HIGH) && r != WLAN_RSSI_NONE && r >= k->thresh[3])
            call(k, RSSI_MON_CHAIN_HIGH, r);
    }
}

void rssi_monitor_vdev_notify(wlan_vdev *vdev, uint32_t notif)
{
    rssi_monitor_ctx *c = rssi_monitor_get(vdev);
    if (c == nullptr)
        return;
    WLAN_LOG(RMON_LOG_MODULE, RMON_LOG_INFO, "RSSI_MONITOR_VDEV_EVENT: vdevid=%d, notif=%u", vdev->vdev_id, notif);
    switch (notif) {
    case 1:
    case 25:
        c->enabled = 1;
        vdev->bcn_rssi_avg = WLAN_RSSI_NONE;
        if (vdev->sub_opmode != SUBOPMODE_EXCLUDED_STATE) {
            deliver_low(c);
            deliver_high(c);
        }
        rssi_monitor_arbiter_config_hw(c);
        return;
    case 18:
        hw_clear(c);
        rssi_monitor_arbiter_config_hw(c);
        return;
    case 19: rssi_monitor_arbiter_config_hw(c); return;
    case 2:
    case 3:
    case RMON_VDEV_EVT_PEER_DELETED:
    case 24:
        if (c->enabled) {
            hw_clear(c);
            c->enabled = 0;
        }
        return;
    default: return;
    }
}

void rssi_monitor_set_weight(rssi_monitor_ctx *c, bool fixed)
{
    if (c == nullptr)
        return;
    g_ops.program(
        c, fixed ? RSSI_MON_FIXED_WEIGHT : c->weight, c->low_active ? c->low : 0, c->high_active ? c->high : 0);
}

int32_t rssi_monitor_get_beacon_rssi_avg(const wlan_vdev *vdev)
{
    if (vdev == nullptr || !vdev->has_rssi_mon)
        return WLAN_RSSI_NONE;
    const int32_t avg = avg_now(vdev);
    WLAN_LOG(RMON_LOG_MODULE,
             RMON_LOG_INFO,
             "RSSI_MONITOR_GET_BEACON_RSSI_AVG: vdevid=%d, rssi_avg=%d, mac_id=%d",
             vdev->vdev_id,
             (uint32_t)avg,
             vdev->mac_id);
    return avg;
}
