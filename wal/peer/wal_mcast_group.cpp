/*
 * The soc's multicast group table (see wal_mcast_group.h).  Every list
 * walk is bounded by the slot count, so a damaged link never loops.
 */
#include "wal/wal_mcast_group.h"

#include <cstring>

static wal_mcast_tbl g_mcast;
static bool g_mcast_ready;

void wal_mcast_group_reset(void)
{
    memset(&g_mcast, 0, sizeof(g_mcast));
    for (uint32_t g = 0; g < WAL_MCAST_GROUPS; g++)
        g_mcast.groups[g].head = WAL_MCAST_LIST_END;
    for (uint32_t s = 0; s < WAL_MCAST_SLOTS; s++) {
        g_mcast.slots[s].index = WAL_MCAST_LIST_END;
        g_mcast.slots[s].next = (uint16_t)(s + 1 < WAL_MCAST_SLOTS ? s + 1 : WAL_MCAST_LIST_END);
    }
    g_mcast.free_head = 0;
    g_mcast_ready = true;
}

static void ready(void)
{
    if (!g_mcast_ready)
        wal_mcast_group_reset();
}

int32_t wal_mcast_group_find(const uint8_t addr[WAL_MCAST_ADDR_BYTES])
{
    ready();
    if (addr == nullptr)
        return -1;
    for (uint32_t g = 0; g < WAL_MCAST_GROUPS; g++)
        if (g_mcast.groups[g].used && memcmp(g_mcast.groups[g].addr, addr, WAL_MCAST_ADDR_BYTES) == 0)
            return (int32_t)g;
    return -1;
}

int32_t wal_mcast_group_get_or_add(const uint8_t addr[WAL_MCAST_ADDR_BYTES])
{
    const int32_t found = wal_mcast_group_find(addr);
    if (found >= 0 || addr == nullptr)
        return found;
    for (uint32_t g = 0; g < WAL_MCAST_GROUPS; g++) {
        wal_mcast_group *grp = &g_mcast.groups[g];
        if (grp->used)
            continue;
        memcpy(grp->addr, addr, WAL_MCAST_ADDR_BYTES);
        grp->head = WAL_MCAST_LIST_END;
        grp->used = 1;
        return (int32_t)g;
    }
    return -1;
}

static wal_mcast_group *group_of(uint32_t g)
{
    ready();
    return g < WAL_MCAST_GROUPS && g_mcast.groups[g].used ? &g_mcast.groups[g] : nullptr;
}

uint32_t wal_mcast_group_member_add(uint32_t g, uint16_t index)
{
    wal_mcast_group *grp = group_of(g);
    if (grp == nullptr || index == WAL_MCAST_LIST_END)
        return WAL_MCAST_EINVAL;
    uint16_t s = grp->head;
    for (uint32_t n = 0; s != WAL_MCAST_LIST_END && n < WAL_MCAST_SLOTS; n++, s = g_mcast.slots[s].next)
        if (g_mcast.slots[s].index == index)
            return WAL_MCAST_EEXIST;
    const uint16_t fs = g_mcast.free_head;
    if (fs == WAL_MCAST_LIST_END)
        return WAL_MCAST_ENOSPC;
    g_mcast.free_head = g_mcast.slots[fs].next;
    g_mcast.slots[fs].index = index;
    g_mcast.slots[fs].next = grp->head;
    grp->head = fs;
    return WAL_MCAST_OK;
}

static void slot_free(uint16_t s)
{
    g_mcast.slots[s].index = WAL_MCAST_LIST_END;
    g_mcast.slots[s].next = g_mcast.free_head;
    g_mcast.free_head = s;
}

uint32_t wal_mcast_group_member_remove(uint32_t g, uint16_t index)
{
    wal_mcast_group *grp = group_of(g);
    if (grp == nullptr)
        return WAL_MCAST_EINVAL;
    uint16_t *link = &grp->head;
    for (uint32_t n = 0; *link != WAL_MCAST_LIST_END && n < WAL_MCAST_SLOTS; n++) {
        const uint16_t s = *link;
        if (g_mcast.slots[s].index == index) {
            *link = g_mcast.slots[s].next;
            slot_free(s);
            return WAL_MCAST_OK;
        }
        link = &g_mcast.slots[s].next;
    }
    return WAL_MCAST_EINVAL;
}

uint32_t wal_mcast_group_flush(uint32_t g)
{
    wal_mcast_group *grp = group_of(g);
    if (grp == nullptr)
        return WAL_MCAST_EINVAL;
    uint16_t s = grp->head;
    for (uint32_t n = 0; s != WAL_MCAST_LIST_END && n < WAL_MCAST_SLOTS; n++) {
        const uint16_t next = g_mcast.slots[s].next;
        slot_free(s);
        s = next;
    }
    grp->head = WAL_MCAST_LIST_END;
    return WAL_MCAST_OK;
}

uint32_t wal_mcast_group_members(uint32_t g, uint16_t *out, uint32_t max)
{
    const wal_mcast_group *grp = group_of(g);
    if (grp == nullptr || out == nullptr)
        return 0;
    uint32_t n = 0;
    for (uint16_t s = grp->head; s != WAL_MCAST_LIST_END && n < max && n < WAL_MCAST_SLOTS; s = g_mcast.slots[s].next)
        out[n++] = g_mcast.slots[s].index;
    return n;
}

const wal_mcast_tbl *wal_mcast_tbl_get(void)
{
    ready();
    return &g_mcast;
}
