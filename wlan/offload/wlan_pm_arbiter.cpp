/*
 * Power-management arbiter of a MAC (wlan_pm_arbiter.h).  Client records
 * come from one static pool whose size is set at module start; every vote
 * and every delete resolves the arbiter and asks the WAL for the MAC's
 * power state, which the WAL ignores when it does not change.
 *
 * Every vote of a client of module 8 is also appended to the control
 * layer's event history, with the voter's return address.
 */
#include "wlan/offload/wlan_pm_arbiter.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"
#include "wlan/wlan_ctrl_evt_hist.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"

#define PM_ARB_LOG_MODULE 6u
#define PM_ARB_LOG_INFO 1u

static wlan_pm_arb_client g_clients[WLAN_PM_ARB_CLIENTS];
static uint8_t g_in_use[WLAN_PM_ARB_CLIENTS];
static uint32_t g_pool_count = WLAN_PM_ARB_CLIENTS;

/* Module id to client class; modules not listed are class 0. */
static const uint8_t k_class_tbl[][2] = {
    {2, 1},
    {4, 0},
    {5, 1},
    {6, 1},
    {7, 1},
    {8, 0},
    {9, 1},
    {17, 2},
    {22, 1},
    {38, 0},
    {46, 1},
    {55, 0},
};

static uint32_t class_of(uint32_t module_id)
{
    for (const auto &r : k_class_tbl)
        if (r[0] == module_id)
            return r[1];
    return 0;
}

void wlan_pm_arb_reset(void)
{
    for (uint32_t i = 0; i < WLAN_PM_ARB_CLIENTS; i++) {
        g_clients[i] = wlan_pm_arb_client{};
        g_in_use[i] = 0;
    }
}

void wlan_pm_arb_pool_init(uint32_t count)
{
    g_pool_count = count < WLAN_PM_ARB_CLIENTS ? count : WLAN_PM_ARB_CLIENTS;
    wlan_pm_arb_reset();
}

uint32_t wlan_pm_arb_pool_count(uint32_t macs, uint32_t res_a, uint32_t res_b)
{
    return 19u * macs + 2u * res_a + 4u * res_b + 5u;
}

void wlan_pm_arb_init(wlan_pm_arbiter *arb, uint32_t mac_id, wlan_pdev *pdev)
{
    if (arb == nullptr)
        return;
    if (arb->wm_timer_armed)
        cmnos_timer_disarm(&arb->wm_timer);
    *arb = wlan_pm_arbiter{};
    arb->mac_id = (uint8_t)mac_id;
    arb->pdev = pdev;
    arb->win_start = WLAN_PM_ARB_SENTINEL;
    arb->last_update = WLAN_PM_ARB_SENTINEL;
    arb->win_len = WLAN_PM_ARB_WIN_LEN_MS;
    arb->wm_period_ms = WLAN_PM_ARB_WM_PERIOD_MS;
    cmnos_timer_init(&arb->wm_timer);
    cmnos_timer_setfn(&arb->wm_timer, wlan_pm_arb_wake_timer_handler, (uint32_t)(uintptr_t)arb);
    if (pdev != nullptr && pdev->wal_dev != nullptr) {
        arb->power_state = (uint8_t)pdev->wal_dev->power_state;
        /* A second registration of the same handler only updates it. */
        if (pdev->wal_dev->cmd_pool != nullptr)
            (void)wal_pdev_register_event_handler(
                pdev->wal_dev, wlan_pm_arb_pdev_event_handler, arb, WAL_PDEV_EVT_POWER_UP);
    }
}

static uint64_t now_ms(void) { return cmnos_time_ms(); }

static bool map_bit(uint32_t module_id, uint32_t *w, uint32_t *bit)
{
    /* Module ids of 128 and above have no bit; their votes still count. */
    if (module_id >= 32u * WLAN_PM_ARB_MAP_WORDS)
        return false;
    *w = module_id >> 5;
    *bit = 1u << (module_id & 31u);
    return true;
}

bool wlan_pm_arb_is_member(const wlan_pm_arbiter *arb, uint32_t module_id)
{
    uint32_t w, bit;
    if (arb == nullptr || !map_bit(module_id, &w, &bit))
        return false;
    return ((arb->wake_bitmap[w] | arb->sleep_bitmap[w]) & bit) != 0;
}

wlan_pm_arb_client *wlan_pm_arb_client_prev(wlan_pm_arb_client *list, const wlan_pm_arb_client *c)
{
    for (wlan_pm_arb_client *p = list; p != nullptr; p = p->next)
        if (p->next == c)
            return p;
    return nullptr;
}

static bool waking(const wlan_pm_arb_client *c) { return (c->req_bits & WLAN_PM_ARB_WAKE_BITS) != 0; }

static wlan_pm_arb_client **list_of(wlan_pm_arbiter *arb, const wlan_pm_arb_client *c)
{
    return waking(c) ? &arb->w_list : &arb->s_list;
}

/* Unlinks c from the list head points at; false when it is not there. */
static bool unlink_from(wlan_pm_arb_client **head, wlan_pm_arb_client *c)
{
    if (*head == c) {
        *head = c->next;
    } else {
        wlan_pm_arb_client *p = wlan_pm_arb_client_prev(*head, c);
        if (p == nullptr)
            return false;
        p->next = c->next;
    }
    c->next = nullptr;
    return true;
}

static void push(wlan_pm_arb_client **head, wlan_pm_arb_client *c)
{
    c->next = *head;
    *head = c;
}

wlan_pm_arb_client *wlan_pm_arb_client_create(wlan_pm_arbiter *arb, uint32_t module_id, uint32_t vdev_id)
{
    if (arb == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < g_pool_count; i++) {
        if (g_in_use[i])
            continue;
        g_in_use[i] = 1;
        wlan_pm_arb_client *c = &g_clients[i];
        *c = wlan_pm_arb_client{};
        c->module_id = (uint8_t)module_id;
        c->vdev_id = (uint8_t)vdev_id;
        c->req_bits = 1u; /* request 0: sleep allowed */
        c->last_move = now_ms();
        c->client_class = class_of(module_id & 0xFFu);
        c->owner = arb;
        push(&arb->s_list, c);
        return c;
    }
    cmnos_error_trace_record();
    return nullptr;
}

void wlan_pm_arb_client_delete(wlan_pm_arbiter *arb, wlan_pm_arb_client *client)
{
    if (arb == nullptr || client == nullptr || client < g_clients || client >= g_clients + WLAN_PM_ARB_CLIENTS)
        return;
    uint32_t w, bit;
    if (waking(client) && map_bit(client->module_id, &w, &bit))
        arb->wake_bitmap[w] &= ~bit;
    if (!unlink_from(list_of(arb, client), client))
        return;
    g_in_use[client - g_clients] = 0;
    *client = wlan_pm_arb_client{};
    (void)PS_STA_PM_ARB_RESOLVE(arb, 0xFFu, 0xFFFFu, 0xFFu);
}

uint32_t wlan_pm_arb_vote(wlan_pm_arbiter *arb, wlan_pm_arb_client *client, uint32_t request)
{
    if (arb == nullptr || client == nullptr || request > WLAN_PM_ARB_STRONG_WAKE)
        return 0;
    if (client->module_id == WLAN_PM_ARB_HIST_MODULE)
        wlan_ctrl_evt_hist_add(
            wlan_ctrl_evt_hist_get(), client, arb->mac_id, request, (uint32_t)(uintptr_t)__builtin_return_address(0));
    const uint8_t bit = (uint8_t)(1u << request);
    bool moved = false;
    if ((client->req_bits & bit) == 0) {
        const bool wake = (bit & WLAN_PM_ARB_WAKE_BITS) != 0;
        if (wake != waking(client)) {
            wlan_pm_arb_client **from = list_of(arb, client);
            client->last_move = cmnos_time_us();
            (void)unlink_from(from, client);
            client->req_bits = bit;
            push(wake ? &arb->w_list : &arb->s_list, client);
            moved = true;
        } else {
            client->req_bits = bit;
        }
    }
    const uint32_t r = PS_STA_PM_ARB_RESOLVE(arb, request, client->module_id, client->vdev_id);
    if (arb->wm_ctrl[1] == 1)
        wake_monitor(arb, moved ? client : nullptr, 0);
    return r;
}

static wal_pdev *wal_of(const wlan_pm_arbiter *arb) { return arb->pdev != nullptr ? arb->pdev->wal_dev : nullptr; }

uint32_t PS_STA_PM_ARB_RESOLVE(wlan_pm_arbiter *arb, uint32_t request, uint32_t module_id, uint32_t vdev_id)
{
    if (arb == nullptr)
        return 0;
    uint32_t w, bit;
    arb->flags &= (uint8_t)~WLAN_PM_ARB_FLAG_STRONG;
    memset(arb->wake_bitmap, 0, sizeof(arb->wake_bitmap));
    memset(arb->sleep_bitmap, 0, sizeof(arb->sleep_bitmap));
    for (const wlan_pm_arb_client *c = arb->w_list; c != nullptr; c = c->next) {
        if (c->req_bits & (1u << WLAN_PM_ARB_STRONG_WAKE))
            arb->flags |= WLAN_PM_ARB_FLAG_STRONG;
        if ((c->req_bits & WLAN_PM_ARB_WAKE_BITS) && map_bit(c->module_id, &w, &bit))
            arb->wake_bitmap[w] |= bit;
    }
    for (const wlan_pm_arb_client *c = arb->s_list; c != nullptr; c = c->next)
        if ((c->req_bits & WLAN_PM_ARB_SLEEP_BITS) && map_bit(c->module_id, &w, &bit))
            arb->sleep_bitmap[w] |= bit;
    const uint32_t ps = arb->w_list != nullptr ? WLAN_PM_ARB_PWR_AWAKE : WLAN_PM_ARB_PWR_SLEEP;
    arb->state = arb->w_list != nullptr ? (uint8_t)WLAN_PM_ARB_AWAKE : 0u;
    arb->power_state = (uint8_t)ps;
    arb->resolutions++;
    const uint32_t packed = ((uint32_t)arb->mac_id << 28) | ((vdev_id & 0xFu) << 24) | (ps << 16) |
                            ((request & 0xFFu) << 8) | (module_id & 0xFFu);
    WLAN_LOG(PM_ARB_LOG_MODULE,
             PM_ARB_LOG_INFO,
             "PS_STA_PM_ARB_RESOLVE: mac/vdev/power_state/request/mod_id=0x%x wake : "
             "bitmask[0-1-2-3]=0x%x-0x%x-0x%x-0x%x sleep : bitmask[0-1-2-3]=0x%x-0x%x-0x%x-0x%x ",
             packed,
             arb->wake_bitmap[0],
             arb->wake_bitmap[1],
             arb->wake_bitmap[2],
             arb->wake_bitmap[3],
             arb->sleep_bitmap[0],
             arb->sleep_bitmap[1],
             arb->sleep_bitmap[2],
             arb->sleep_bitmap[3]);
    if (arb->wm_ctrl[0] == 0 && arb->wm_ctrl[1] == 1) {
        if (arb->w_list != nullptr && !arb->wm_timer_armed) {
            cmnos_timer_arm(&arb->wm_timer, (uint64_t)arb->wm_period_ms * 1000u, 0);
            arb->wm_timer_armed = 1;
        } else if (arb->w_list == nullptr && arb->wm_timer_armed) {
            cmnos_timer_disarm(&arb->wm_timer);
            arb->wm_timer_armed = 0;
        }
    }
    wlan_pm_arb_power_level_update(arb, ps);
    wal_pdev *wp = wal_of(arb);
    return wp != nullptr ? wal_pdev_set_power_state(wp, ps) : 0u;
}

static bool mac_has_vdev_up(const wlan_pm_arbiter *arb)
{
    const wlan_ctx *dev = g_pdev_p;
    if (dev == nullptr)
        return false;
    for (uint32_t id = 0; id < dev->res_cfg.num_vdevs && id < WLAN_MAX_VDEVS; id++) {
        const wlan_vdev *v = wlan_vdev_find_vdev(dev, id);
        if (v != nullptr && v->mac_id == arb->mac_id && (v->vdev_state & WLAN_VDEV_STATE_UP))
            return true;
    }
    return false;
}

void wlan_pm_arb_power_level_update(wlan_pm_arbiter *arb, uint32_t power_state)
{
    if (arb == nullptr)
        return;
    uint32_t level;
    if (power_state == WLAN_PM_ARB_PWR_AWAKE) {
        level = 4;
        for (const wlan_pm_arb_client *c = arb->w_list; c != nullptr; c = c->next)
            level = c->client_class < level ? c->client_class : level;
    } else {
        level = mac_has_vdev_up(arb) ? 4u : 3u;
    }
    if (level != arb->power_level)
        arb->power_level = level;
}

/* ---- wake monitor ----------------------------------------------------------------- */

static void window_start(wlan_pm_arbiter *arb, uint64_t now)
{
    arb->win_start = arb->last_update = now;
    for (wlan_pm_arb_client *c = arb->w_list; c != nullptr; c = c->next) {
        c->total_wake = 0;
        c->wake_cnt = 1;
        c->max_wake = 0;
        c->wake_start = now;
    }
    for (wlan_pm_arb_client *c = arb->s_list; c != nullptr; c = c->next)
        c->total_wake = c->wake_cnt = c->max_wake = 0;
}

static void account(wlan_pm_arb_client *c, uint64_t now, uint64_t elapsed)
{
    c->total_wake += (uint32_t)elapsed;
    const uint64_t span = now - c->wake_start;
    if (span > c->max_wake)
        c->max_wake = (uint32_t)span;
}

void wake_monitor(wlan_pm_arbiter *arb, wlan_pm_arb_client *moved, uint32_t force_dump)
{
    if (arb == nullptr)
        return;
    const uint64_t now = now_ms();
    if (arb->win_start == WLAN_PM_ARB_SENTINEL) {
        window_start(arb, now);
        return;
    }
    const bool ended = now - arb->win_start >= arb->win_len;
    const bool dump = ended || force_dump != 0;
    if (dump)
        WLAN_LOG(PM_ARB_LOG_MODULE,
                 PM_ARB_LOG_INFO,
                 "wake_monitor mac:%d win_len:%dms",
                 arb->mac_id,
                 (uint32_t)(now - arb->win_start));
    const uint64_t elapsed = now - arb->last_update;
    for (wlan_pm_arb_client *c = arb->w_list; c != nullptr; c = c->next) {
        if (c == moved) {
            c->wake_start = now;
            c->wake_cnt++;
        } else {
            account(c, now, elapsed);
        }
        if (dump && c->total_wake != 0)
            WLAN_LOG(PM_ARB_LOG_MODULE,
                     PM_ARB_LOG_INFO,
                     "wake_monitor mac:%d w_list mod:%d vdev:%d total_time:%dms total_cnt:%d max_time:%dms",
                     arb->mac_id,
                     c->module_id,
                     c->vdev_id,
                     c->total_wake,
                     c->wake_cnt,
                     c->max_wake);
    }
    for (wlan_pm_arb_client *c = arb->s_list; c != nullptr; c = c->next) {
        if (c == moved)
            account(c, now, elapsed);
        if (dump && c->total_wake != 0)
            WLAN_LOG(PM_ARB_LOG_MODULE,
                     PM_ARB_LOG_INFO,
                     "wake_monitor mac:%d s_list mod:%d vdev:%d total_time:%dms total_cnt:%d max_time:%dms",
                     arb->mac_id,
                     c->module_id,
                     c->vdev_id,
                     c->total_wake,
                     c->wake_cnt,
                     c->max_wake);
    }
    arb->last_update = now;
    if (ended)
        window_start(arb, now);
}

void wlan_pm_arb_wake_timer_handler(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    auto *arb = reinterpret_cast<wlan_pm_arbiter *>((uintptr_t)arg);
    if (arb == nullptr || !arb->wm_timer_armed)
        return;
    wake_monitor(arb, nullptr, 1);
    cmnos_timer_arm(&arb->wm_timer, (uint64_t)arb->wm_period_ms * 1000u, 0);
}

/* ---- events ----------------------------------------------------------------------- */

void wlan_pm_arb_pdev_event_handler(void *pdev, void *evt, void *arg)
{
    (void)pdev;
    auto *arb = static_cast<wlan_pm_arbiter *>(arg);
    const auto *e = static_cast<const wal_pdev_event *>(evt);
    if (arb == nullptr || e == nullptr || e->event_id != WAL_PDEV_EVT_POWER_UP)
        return;
    uint32_t state;
    memcpy(&state, e->payload + 4, 4);
    wlan_pm_arb_power_level_update(arb, state);
}

void wlan_pm_arb_vdev_event_handler(wlan_vdev *vdev, void *evt, void *arg)
{
    auto *arb = static_cast<wlan_pm_arbiter *>(arg);
    const auto *e = static_cast<const wlan_vdev_event *>(evt);
    if (arb == nullptr || e == nullptr || vdev == nullptr || e->code >= 16)
        return;
    switch (e->code) {
    case 1:
    case 2:
    case 3: {
        const wal_pdev *wp = wal_of(arb);
        wlan_pm_arb_power_level_update(arb, wp != nullptr ? wp->power_state : arb->power_state);
        return;
    }
    case 9:
    case 14: vdev->pm_arb_flag = 1; return;
    case 10:
    case 15: vdev->pm_arb_flag = 0; return;
    default: return;
    }
}

wlan_pm_arbiter *wlan_pm_arb_of_vdev(const wlan_vdev *vdev)
{
    if (vdev == nullptr)
        return nullptr;
    const wlan_ctx *dev = vdev->dev != nullptr ? vdev->dev : g_pdev_p;
    const wlan_pdev *pd = wlan_get_pdev(dev, vdev->mac_id);
    return pd != nullptr ? pd->pm_arb : nullptr;
}

/* ---- vdev migration --------------------------------------------------------------- */

static void move_vdev_clients(wlan_pm_arb_client **from, wlan_pm_arb_client **to, uint32_t vdev_id,
                              wlan_pm_arbiter *new_arb)
{
    wlan_pm_arb_client *c = *from;
    while (c != nullptr) {
        wlan_pm_arb_client *next = c->next;
        if (c->vdev_id == vdev_id && unlink_from(from, c)) {
            push(to, c);
            c->owner = new_arb;
        }
        c = next;
    }
}

void wlan_pm_arbiter_vdev_migration(uint32_t vdev_id, wlan_pm_arbiter *old_arb, wlan_pm_arbiter *new_arb)
{
    if (old_arb == nullptr || new_arb == nullptr || old_arb == new_arb)
        return;
    move_vdev_clients(&old_arb->w_list, &new_arb->w_list, vdev_id, new_arb);
    move_vdev_clients(&old_arb->s_list, &new_arb->s_list, vdev_id, new_arb);
    (void)PS_STA_PM_ARB_RESOLVE(old_arb, 0xFFu, 0xFFFFu, vdev_id);
    (void)PS_STA_PM_ARB_RESOLVE(new_arb, 0xFFu, 0xFFFFu, vdev_id);
    WLAN_LOG(PM_ARB_LOG_MODULE,
             PM_ARB_LOG_INFO,
             "wlan_pm_arbiter_vdev_migration: vdevid=%d, old_mac_id=%d, new_mac_id=%d",
             vdev_id,
             old_arb->mac_id,
             new_arb->mac_id);
}
