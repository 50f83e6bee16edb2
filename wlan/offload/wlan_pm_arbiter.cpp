/*
 * Power-management arbiter of a MAC (wlan_pm_arbiter.h).  Client records
 * come from one static pool; the arbiter's state is recomputed on every
 * vote and every move, as the highest vote of its clients.
 */
#include "wlan/offload/wlan_pm_arbiter.h"

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"

#define PM_ARB_LOG_MODULE 6u
#define PM_ARB_LOG_INFO 1u

static wlan_pm_arb_client g_clients[WLAN_PM_ARB_CLIENTS];
static uint8_t g_in_use[WLAN_PM_ARB_CLIENTS];

void wlan_pm_arb_reset(void)
{
    for (uint32_t i = 0; i < WLAN_PM_ARB_CLIENTS; i++) {
        g_clients[i] = wlan_pm_arb_client{};
        g_in_use[i] = 0;
    }
}

void wlan_pm_arb_init(wlan_pm_arbiter *arb, uint32_t mac_id)
{
    if (arb == nullptr)
        return;
    *arb = wlan_pm_arbiter{};
    arb->mac_id = (uint8_t)mac_id;
}

static void member_set(wlan_pm_arbiter *arb, uint32_t kind, bool on)
{
    const uint32_t w = (kind >> 5) % WLAN_PM_ARB_KIND_WORDS, bit = 1u << (kind & 31u);
    arb->member[w] = on ? (arb->member[w] | bit) : (arb->member[w] & ~bit);
}

bool wlan_pm_arb_is_member(const wlan_pm_arbiter *arb, uint32_t kind)
{
    return arb != nullptr && (arb->member[(kind >> 5) % WLAN_PM_ARB_KIND_WORDS] & (1u << (kind & 31u))) != 0;
}

static bool kind_listed(const wlan_pm_arbiter *arb, uint32_t kind)
{
    for (uint32_t l = 0; l < WLAN_PM_ARB_LISTS; l++)
        for (const wlan_pm_arb_client *c = arb->lists[l]; c != nullptr; c = c->next)
            if (c->kind == kind)
                return true;
    return false;
}

static void push(wlan_pm_arbiter *arb, wlan_pm_arb_client *c)
{
    c->next = arb->lists[c->list];
    arb->lists[c->list] = c;
    c->owner = arb;
    member_set(arb, c->kind, true);
}

static bool unlink(wlan_pm_arbiter *arb, wlan_pm_arb_client *c)
{
    for (wlan_pm_arb_client **p = &arb->lists[c->list]; *p != nullptr; p = &(*p)->next)
        if (*p == c) {
            *p = c->next;
            c->next = nullptr;
            if (!kind_listed(arb, c->kind))
                member_set(arb, c->kind, false);
            return true;
        }
    return false;
}

wlan_pm_arb_client *wlan_pm_arb_client_create(wlan_pm_arbiter *arb, uint32_t kind, uint32_t vdev_id, uint32_t list)
{
    if (arb == nullptr || list >= WLAN_PM_ARB_LISTS)
        return nullptr;
    for (uint32_t i = 0; i < WLAN_PM_ARB_CLIENTS; i++) {
        if (g_in_use[i])
            continue;
        g_in_use[i] = 1;
        wlan_pm_arb_client *c = &g_clients[i];
        *c = wlan_pm_arb_client{};
        c->list = (uint8_t)list;
        c->kind = (uint8_t)kind;
        c->vdev_id = (uint8_t)vdev_id;
        push(arb, c);
        return c;
    }
    cmnos_error_trace_record();
    return nullptr;
}

void wlan_pm_arb_client_delete(wlan_pm_arbiter *arb, wlan_pm_arb_client *client)
{
    if (arb == nullptr || client == nullptr || !unlink(arb, client))
        return;
    g_in_use[client - g_clients] = 0;
    wlan_pm_arb_recompute(arb);
}

void wlan_pm_arb_recompute(wlan_pm_arbiter *arb)
{
    if (arb == nullptr)
        return;
    uint8_t s = 0;
    for (uint32_t l = 0; l < WLAN_PM_ARB_LISTS; l++)
        for (const wlan_pm_arb_client *c = arb->lists[l]; c != nullptr; c = c->next)
            s = c->vote > s ? c->vote : s;
    arb->state = s;
    arb->recomputes++;
}

void wlan_pm_arb_vote(wlan_pm_arbiter *arb, wlan_pm_arb_client *client, uint32_t vote)
{
    if (arb == nullptr || client == nullptr)
        return;
    client->vote = (uint8_t)vote;
    wlan_pm_arb_recompute(arb);
}

void wlan_pm_arbiter_vdev_migration(uint32_t vdev_id, wlan_pm_arbiter *old_arb, wlan_pm_arbiter *new_arb)
{
    if (old_arb == nullptr || new_arb == nullptr || old_arb == new_arb)
        return;
    for (uint32_t l = 0; l < WLAN_PM_ARB_LISTS; l++) {
        wlan_pm_arb_client *c = old_arb->lists[l];
        while (c != nullptr) {
            wlan_pm_arb_client *next = c->next;
            if (c->vdev_id == vdev_id && unlink(old_arb, c))
                push(new_arb, c);
            c = next;
        }
    }
    wlan_pm_arb_recompute(old_arb);
    wlan_pm_arb_recompute(new_arb);
    WLAN_LOG(PM_ARB_LOG_MODULE,
             PM_ARB_LOG_INFO,
             "wlan_pm_arbiter_vdev_migration: vdevid=%d, old_mac_id=%d, new_mac_id=%d",
             vdev_id,
             old_arb->mac_id,
             new_arb->mac_id);
}
