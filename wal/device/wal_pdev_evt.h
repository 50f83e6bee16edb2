/*
 * Pdev events and the pdev power state.
 *
 * Modules register a callback for a mask of pdev event bits; publishers
 * call wal_pdev_notify_event, which costs one lock and one mask test when
 * nobody listens.  Delivery is always asynchronous: each matching handler
 * gets its own copy of the event in message 14 on the thread its mask
 * selects, and wal_pdev_event_msg_handler calls the callback there.
 */
#pragma once

#include <cstdint>

#include "wal/wal_pdev.h"

/* Event bits. */
#define WAL_PDEV_EVT_PEER_CREATE 0x2u
#define WAL_PDEV_EVT_PEER_DELETE 0x4u
#define WAL_PDEV_EVT_PEER_MAP 0x8u
#define WAL_PDEV_EVT_CHAN_CHANGE 0x100u
#define WAL_PDEV_EVT_POWER_DOWN 0x200u
#define WAL_PDEV_EVT_POWER_UP 0x400u
#define WAL_PDEV_EVT_SWBA 0x800u
#define WAL_PDEV_EVT_BCN_PROG 0x1000u
#define WAL_PDEV_EVT_CHAINMASK 0x2000u
#define WAL_PDEV_EVT_NO_VDEV 0x4000u
#define WAL_PDEV_EVT_RESET_DONE 0x8000u
/* The access point's power save of the pdev's vdevs: {sub-type (u8), a byte};
 * sub-type 1 holds the host's frames of the vdevs with power-save contexts,
 * 2 lets them go. */
#define WAL_PDEV_EVT_PS_HOLD 0x10000u
#define WAL_PDEV_EVT_CHAN_CHANGE_DONE 0x80000u /* the new channel is set */
#define WAL_PDEV_EVT_DISC_ALERT 0x2000000u     /* FILS discovery alert: {vdev id, two words} */
#define WAL_PDEV_EVT_SUSPEND 0x4000000u        /* pdev suspend and resume */
#define WAL_PDEV_EVT_SCHED_REQ 0x8000000u
#define WAL_PDEV_EVT_HW_STATS 0x10000000u

/* Events no module of this image publishes, which a registration may still
 * name; each keeps the copy size of its payload. */
#define WAL_PDEV_EVT_SPARE_EMPTY_A 0x1u       /* no payload */
#define WAL_PDEV_EVT_SPARE_EMPTY_B 0x20u      /* no payload */
#define WAL_PDEV_EVT_SPARE_EMPTY_C 0x40u      /* no payload */
#define WAL_PDEV_EVT_SPARE_EMPTY_D 0x100000u  /* no payload */
#define WAL_PDEV_EVT_CHAN_CHANGE_PEER 0x80u   /* no payload; the channel change sends it with 0x8 */
#define WAL_PDEV_EVT_SPARE_WORDS 0x10u        /* two words */
#define WAL_PDEV_EVT_SPARE_BYTE 0x40000u      /* one byte */
#define WAL_PDEV_EVT_SPARE_PAIR_A 0x20000u    /* two u16 */
#define WAL_PDEV_EVT_SPARE_PAIR_B 0x400000u   /* two u16 */
#define WAL_PDEV_EVT_SPARE_PAIR_C 0x20000000u /* two u16 */

/* Mask bits that choose the delivery thread. */
#define WAL_PDEV_EVT_ON_BE (1u << 31)          /* "WLAN BE" */
#define WAL_PDEV_EVT_ON_SECONDARY (1u << 30)   /* the pdev's secondary thread */
/* Events delivered on the pdev's owning thread when neither bit is set. */
#define WAL_PDEV_EVT_OWNER_MASK 0x1a009806u

#define WAL_PDEV_EVT_MSG_ID 14u
#define WAL_PDEV_EVT_BE_THREAD_ID 2u

/* Power states. */
#define WAL_PDEV_POWER_DOWN 1u
#define WAL_PDEV_POWER_UP 2u
#define WAL_PDEV_POWER_STATE3 3u

/* An event record as publishers pass it and callbacks receive it.  It is
 * always full-size: events whose copy is "the record from its start" take
 * all 140 bytes, so a shorter record would be read past its end. */
#define WAL_PDEV_EVT_REC_BYTES 140u
#define WAL_PDEV_EVT_PAYLOAD_BYTES (WAL_PDEV_EVT_REC_BYTES - 8u)
struct wal_pdev_event {
    uint32_t event_id;       /* written by the dispatcher */
    uint32_t spare;
    uint8_t payload[WAL_PDEV_EVT_PAYLOAD_BYTES];
};
static_assert(sizeof(wal_pdev_event) == WAL_PDEV_EVT_REC_BYTES, "event record is 140 bytes");

typedef void (*wal_pdev_evt_cb_t)(void *pdev, void *evt, void *arg);

/* 0, or 2 when no handler record is left.  The same (callback, arg) again
 * updates the mask of the one record it has. */
uint32_t wal_pdev_register_event_handler(wal_pdev *pdev, wal_pdev_evt_cb_t callback, void *arg,
                                         uint32_t mask);
/* 0, or 3 when no such registration exists. */
uint32_t wal_pdev_unregister_event_handler(wal_pdev *pdev, wal_pdev_evt_cb_t callback, void *arg);
/* Publishes event (one bit) to every handler that wants it. */
void wal_pdev_notify_event(wal_pdev *pdev, wal_pdev_event *evt, uint32_t event);
/* Message 14 (data form): runs the callback of one delivery. */
void wal_pdev_event_msg_handler(void *arg, void *payload, uint16_t length);
/* Requests a power state; always 0. */
uint32_t wal_pdev_set_power_state(wal_pdev *pdev, uint32_t state);

/* The record of (callback, arg) in a list, or null.  List 0 is the pdev
 * list of obj (a wal_pdev), looked up under its pdev_lock. */
wal_event_handler *wal_event_handler_find(void *obj, wal_pdev_evt_cb_t callback, void *arg, uint32_t list);

/* Vdev event 0x800 of any vdev, while a handler wants pdev event 0x4000:
 * publishes 0x4000 when no vdev of the pdev (arg) is counted.  Registered
 * on every vdev while the union has 0x4000, and on vdevs attached then. */
struct wal_vdev;
struct wal_vdev_event;
#define WAL_PDEV_VDEV_EVT_BRIDGE_MASK 0x800u
void wal_pdev_vdev_evt_bridge(wal_vdev *vdev, wal_vdev_event *evt, void *arg);

/* Bytes of an event's payload copy, and of its message 14. */
uint32_t wal_pdev_evt_payload_bytes(uint32_t event);
uint32_t wal_pdev_evt_msg_bytes(uint32_t event);
/* Thread that delivers to a handler of mask registered by reg_thread_id. */
cmnos_thread_blk *wal_pdev_evt_thread_select(const wal_pdev *pdev, uint32_t mask, uint32_t reg_thread_id);
