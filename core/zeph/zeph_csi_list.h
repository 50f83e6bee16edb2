/*
 * Intrusive doubly linked lists of the ZEPH framework and its transports:
 * every record embeds a link per list it can be on, and the list keeps head,
 * tail and count.  No locking here: each list's owner names its mutex.
 */
#pragma once

#include <cstddef>
#include <cstdint>

struct zeph_csi_link {
    zeph_csi_link *prev;
    zeph_csi_link *next;
};

struct zeph_csi_list {
    zeph_csi_link *head;
    zeph_csi_link *tail;
    uint32_t count;
};

/* The record that holds link member `member`. */
#define ZEPH_CONTAINER(ptr, type, member) \
    reinterpret_cast<type *>(reinterpret_cast<uint8_t *>(ptr) - offsetof(type, member))

inline void zeph_list_init(zeph_csi_list *l)
{
    l->head = nullptr;
    l->tail = nullptr;
    l->count = 0;
}

inline void zeph_list_append(zeph_csi_list *l, zeph_csi_link *n)
{
    n->next = nullptr;
    n->prev = l->tail;
    if (l->tail != nullptr)
        l->tail->next = n;
    else
        l->head = n;
    l->tail = n;
    l->count++;
}

inline void zeph_list_push_head(zeph_csi_list *l, zeph_csi_link *n)
{
    n->prev = nullptr;
    n->next = l->head;
    if (l->head != nullptr)
        l->head->prev = n;
    else
        l->tail = n;
    l->head = n;
    l->count++;
}

inline void zeph_list_unlink(zeph_csi_list *l, zeph_csi_link *n)
{
    if (n->prev != nullptr)
        n->prev->next = n->next;
    else
        l->head = n->next;
    if (n->next != nullptr)
        n->next->prev = n->prev;
    else
        l->tail = n->prev;
    n->prev = nullptr;
    n->next = nullptr;
    l->count--;
}

inline zeph_csi_link *zeph_list_pop_head(zeph_csi_list *l)
{
    zeph_csi_link *n = l->head;
    if (n != nullptr)
        zeph_list_unlink(l, n);
    return n;
}
