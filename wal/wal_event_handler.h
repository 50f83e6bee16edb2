/*
 * The WAL's table of event handlers: 128 slots of {kind, handler,
 * argument} that other modules register into and that the WAL (or a
 * module scheduling around it) asks by kind.
 *
 * Kind 4 is the access points' beacon answer: each handler answers the
 * fixed 25600 (µs) the beacon core gives for an access-point vdev that is
 * up.  Kind 5 is the quiet-start query: each handler answers the microseconds
 * until the quiet interval it has scheduled starts, or -1; the beacon and
 * power-save scheduling ask it through wal_event_quiet_start_us.
 *
 * Registration, removal and the queries run on the thread that owns the
 * registering modules ("WLAN BE" and the MAC threads never share a kind);
 * no lock.
 */
#pragma once

#include <cstdint>

#define WAL_EVENT_HANDLER_SLOTS 128u
#define WAL_EVENT_KIND_BCN_AP 4u
#define WAL_EVENT_KIND_QUIET_START 5u

/* (argument, data): the handler's answer. */
typedef int64_t (*wal_event_handler_fn)(void *arg, void *data);

/* The slot taken, or -1 when the table is full or handler is null.  The
 * same (kind, handler, argument) registered twice keeps one slot. */
int32_t wal_event_handler_register(uint32_t kind, wal_event_handler_fn handler, void *arg);
/* Frees the slot of (kind, handler, argument); 0, or -1 when none. */
int32_t wal_event_handler_unregister(uint32_t kind, wal_event_handler_fn handler, void *arg);
/* Handlers of a kind in use. */
uint32_t wal_event_handler_count(uint32_t kind);
/* The answer of the first handler of a kind, or -1 when it has none. */
int64_t wal_event_handler_ask(uint32_t kind);
/* The smallest non-negative answer of the kind-5 handlers, or -1. */
int64_t wal_event_quiet_start_us(void);
