/*
 * The WAL's table of event handlers: 128 slots that other modules
 * register into and that the WAL (or a module scheduling around it) asks.
 *
 * A slot is registered in one of two forms.  The kind form {kind, handler,
 * argument} is asked by kind: kind 4 is the access points' beacon answer
 * (each handler answers the fixed 25600 (µs) the beacon core gives for an
 * access-point vdev that is up), kind 5 the quiet-start query (each
 * handler answers the microseconds until the quiet interval it has
 * scheduled starts, or -1; the beacon and power-save scheduling ask it
 * through wal_event_quiet_start_us).  The time form {module id, callback,
 * vdev, peer, frame kind} is asked per frame by the transmit-time query:
 * how long the frame may still use the medium for the module's reason
 * (the time left before a quiet period starts, say), all ones for no
 * limit.  Its vdev and peer are filters (none = any), its frame kind the
 * frame's first frame-control byte or one of the kinds below (0xFFFF =
 * any).
 *
 * A full table refuses the registration: no record is ever replaced.
 * Beside the slots the table keeps its high-water mark, the highest slot
 * of the time form ever made live and not since released from the top;
 * the query walks the slots up to it.
 *
 * Registration, removal and the queries run on the thread that owns the
 * registering modules ("WLAN BE" and the MAC threads never share a kind);
 * no lock: a slot's in-use byte is written last.
 */
#pragma once

#include <cstdint>

struct wal_vdev;
struct wal_peer;

#define WAL_EVENT_HANDLER_SLOTS 128u
#define WAL_EVENT_KIND_BCN_AP 4u
#define WAL_EVENT_KIND_QUIET_START 5u

/* Frame kinds of the time form besides the frame-control bytes. */
#define WAL_EVENT_FRAME_ANY 0xFFFFu
#define WAL_EVENT_FRAME_BEACON 0x80u
#define WAL_EVENT_FRAME_TRIGGER 0x24u
/* No limit. */
#define WAL_EVENT_TIME_NONE 0xFFFFFFFFFFFFFFFFull

/* Transmit descriptor types the query tells apart (5-bit field). */
#define WAL_EVENT_DESC_MGMT 17u
#define WAL_EVENT_DESC_BEACON 18u
#define WAL_EVENT_DESC_FRAME 19u
#define WAL_EVENT_DESC_TRIGGER_FIRST 25u
#define WAL_EVENT_DESC_TRIGGER_LAST 28u

/* (argument, data): the handler's answer. */
typedef int64_t (*wal_event_handler_fn)(void *arg, void *data);
/* (vdev, peer, the frame kind's low byte): the time the frame may still
 * use the medium, or all ones. */
typedef uint64_t (*wal_event_time_fn)(wal_vdev *vdev, wal_peer *peer, uint8_t frame_kind);

/* The frame a transmit-time query is about: its descriptor type (5 bits),
 * the 802.11 frame of types 17 and 19 (len bytes) and the peer owning its
 * transmit queue (none for frames without one). */
struct wal_event_frame {
    uint8_t desc_type;
    const uint8_t *frame;
    uint32_t len;
    wal_peer *peer;
};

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

/* The time form: the first free slot takes the record; -1 when the table
 * is full or the callback is null. */
int32_t wal_event_handler_register(uint32_t module_id, wal_event_time_fn callback, wal_vdev *vdev, wal_peer *peer,
                                   uint16_t frame_kind);
/* Frees the time-form slot of (module id, vdev, peer), whatever its
 * callback; 0, or -1 when none. */
int32_t wal_event_handler_unregister(uint32_t module_id, wal_vdev *vdev, wal_peer *peer);
/* The frame kind of a frame: 0x80 for beacons, 0x24 for triggers, the
 * first frame-control byte of the frames of types 17 and 19 (none when
 * the frame is empty), WAL_EVENT_FRAME_ANY for other types. */
uint32_t wal_event_frame_kind(const wal_event_frame *frame);
/* The smallest answer other than all ones of the time-form callbacks that
 * match the frame; without one the default of its kind: 50000 for Null
 * and QoS Null frames, 30000 for CTS and CF-End, 50000 for an operating
 * mode notification (action category 21, action 2) and an SM power save
 * frame (category 7, action 1), all ones otherwise.  An action frame too
 * short to hold its category and action bytes (header bytes 24 and 25)
 * takes all ones. */
uint64_t wal_event_handler_time_query(const wal_event_frame *frame);
/* The high-water mark (0 with no time-form slot live). */
uint32_t wal_event_handler_high_water(void);
