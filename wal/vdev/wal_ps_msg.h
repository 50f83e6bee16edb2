/*
 * The power-save messages: work that a thread seeing a power-save event
 * (the receive path, transmit completions) hands to the thread that owns
 * the per-peer power-save state.  A message is {type (u32), a word,
 * subject (a vdev or peer), type-specific data}; its size comes from its
 * type (wal_ps_msg_size), and a message never carries more than its
 * size holds: the 8-byte head, then as much of the subject and the data
 * as fit.
 *
 * Types 6 (a TID bitmap), 9 and 10 (a station's receive events) and 11
 * (a multi-link PM forward) go as thread message 6 to the offload layer's
 * power-save handler on the pdev's owner thread.  A post never stops the
 * image: when the thread's queue is full the message is counted as
 * dropped and the caller goes on.
 */
#pragma once

#include <cstdint>

/* Thread message of the offload layer's power-save handler. */
#define WAL_PS_MSG_ID_OFFLD 6u
/* The head every type has: type, word.  The subject follows. */
#define WAL_PS_MSG_HEAD_BYTES 8u
/* The most data any type carries. */
#define WAL_PS_MSG_DATA_MAX 56u

#define WAL_PS_MSG_TID_BITMAP 6u
#define WAL_PS_MSG_STA_RX_BUF 9u
#define WAL_PS_MSG_STA_RX 10u
#define WAL_PS_MSG_ML_PM_FWD 11u

/* Bytes of a message of type type (8 for a type the system does not
 * define). */
uint32_t wal_ps_msg_size(uint32_t type);
/* Posts a message of type type about subject to the owner thread of MAC
 * mac_id's pdev, with as much of subject and then of the len bytes of
 * data (at most 56) as the type's size holds after the head, the rest
 * zero.  0 posted; 3 no such pdev or thread, or its queue full (counted
 * in wal_ps_msg_drops). */
uint32_t wal_ps_msg_post(uint32_t mac_id, uint32_t type, void *subject, const void *data, uint32_t len);
/* Posts type 6 with {set, bitmap} after the head. */
uint32_t wal_ps_ap_post_bitmap(uint32_t mac_id, uint32_t bitmap, uint32_t set);
/* Messages lost to full queues since the start. */
uint32_t wal_ps_msg_drops(void);
