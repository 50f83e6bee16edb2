/*
 * The diag buffer: the ring through which F3 messages and logs leave the
 * protection domain.
 *
 * The ring lives in memory that the root domain's diag driver maps into this
 * domain when the diag channel opens; the driver owns the control block at
 * its start and reads what writers commit.  Any thread reserves a record
 * (diagbuf_mpd_alloc), fills the payload and commits it
 * (diagbuf_mpd_commit); commits count bytes and ask the driver to drain once
 * the threshold is reached or when the drain timer expires.  While the
 * channel is closed (diagmpd_buf is null) every call returns at once.
 *
 * Reservation is lock-free (compare-and-swap on iHead); a record belongs to
 * its writer until its state becomes "committed", and the driver consumes
 * only committed records.  diagbuf_mpd_shorten takes the control block's
 * mutex.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/osal/osal.h"

/* Size of the shared mapping the driver hands out (method 264). */
#define DIAGBUF_MPD_SIZE 32768u
/* The largest payload one record may carry. */
#define DIAGBUF_MPD_MAX_ALLOC 15904u
/* Bytes kept free beyond every reservation. */
#define DIAGBUF_MPD_HEADROOM 320u

/* Record header: bits 0-3 state. */
#define DIAGBUF_MPD_STATE_MASK 0x000Fu
#define DIAGBUF_MPD_RESERVED 0u  /* being filled by its writer */
#define DIAGBUF_MPD_COMMITTED 1u
#define DIAGBUF_MPD_WRAP 2u      /* the rest of this lap is unused */
#define DIAGBUF_MPD_HOLE 3u      /* skip `length` bytes */
/* Bits 4-5 chain kind, 6-7 prefix kind, 8-10 pad bytes, 11-15 stream mask. */
#define DIAGBUF_MPD_CHAIN_SHIFT 4
#define DIAGBUF_MPD_CHAIN_MASK 0x0030u
#define DIAGBUF_MPD_CHAIN_FOLLOWS 2u /* this record follows a prefix record */
#define DIAGBUF_MPD_PREFIX_SHIFT 6
#define DIAGBUF_MPD_PREFIX_MASK 0x00C0u
#define DIAGBUF_MPD_PREFIX_NONE 0u
#define DIAGBUF_MPD_PREFIX_ID 1u
#define DIAGBUF_MPD_PREFIX_NAME 2u
#define DIAGBUF_MPD_PAD_SHIFT 8
#define DIAGBUF_MPD_PAD_MASK 0x0700u
#define DIAGBUF_MPD_STREAM_SHIFT 11
#define DIAGBUF_MPD_STREAM_MASK 0xF800u
#define DIAGBUF_MPD_STREAM1 0x0800u
#define DIAGBUF_MPD_STREAM2 0x1000u
#define DIAGBUF_MPD_FLAG 0x8000u

/* Record: u16 header, u16 payload length, payload, 0xDE 0xAD, pad to 4. */
#define DIAGBUF_MPD_HDR_SIZE 4u
#define DIAGBUF_MPD_GUARD0 0xDEu
#define DIAGBUF_MPD_GUARD1 0xADu

/* Prefix payloads: {0x10, kind, 4, 0, u32 id} and {0x10, kind, 4, 0, name
 * length, 0, 8 unused, name and zero (24 bytes)}. */
#define DIAGBUF_MPD_ID_PREFIX_LEN 8u
#define DIAGBUF_MPD_NAME_PREFIX_LEN 38u

/* Diag codes of records. */
#define DIAGBUF_LOG_F 0x10u

/* The control block the driver places at the start of the shared mapping. */
struct diagbuf_mpd_type {
    uint32_t reserved0;
    uint32_t base;              /* address of the data area */
    volatile uint32_t iHead;    /* 0 <= iHead < 2 * iSize */
    volatile uint32_t iTail;    /* advanced by the driver, same range */
    uint32_t iSize;             /* data area size */
    uint32_t reserved20;
    osal_mutex_t lock;          /* taken by diagbuf_mpd_shorten */
    uint32_t reserved40[2];
    uint32_t used;              /* committed bytes since the last drain request */
    uint32_t threshold;         /* drain threshold in bytes */
    uint32_t reserved56;
    osal_timer_t drain_timer;
    uint32_t drain_period;      /* ms; 0: no timer */
    uint32_t alloc_count_p2;    /* the four counters saturate at 0xFFFFFFFF */
    uint32_t drop_count_p2;
    uint32_t alloc_count_p1;
    uint32_t drop_count_p1;
    uint32_t reset_count;       /* ring resets in circular mode */
    uint32_t drv_count[2];      /* kept by the driver */
    uint8_t mode;               /* 0 normal, 1 circular */
    uint8_t reserved97;
    uint8_t masks_enabled;
    uint8_t reserved99;
    uint32_t reserved100;
    uint8_t buffering_stream;
    uint8_t reserved105[3];
};
static_assert(offsetof(diagbuf_mpd_type, base) == 4, "control block");
static_assert(offsetof(diagbuf_mpd_type, iSize) == 16, "control block");
static_assert(offsetof(diagbuf_mpd_type, lock) == 24, "control block");
static_assert(offsetof(diagbuf_mpd_type, used) == 48, "control block");
static_assert(offsetof(diagbuf_mpd_type, drain_timer) == 60, "control block");
static_assert(offsetof(diagbuf_mpd_type, drain_period) == 64, "control block");
static_assert(offsetof(diagbuf_mpd_type, alloc_count_p2) == 68, "control block");
static_assert(offsetof(diagbuf_mpd_type, reset_count) == 84, "control block");
static_assert(offsetof(diagbuf_mpd_type, mode) == 96, "control block");
static_assert(offsetof(diagbuf_mpd_type, masks_enabled) == 98, "control block");
static_assert(offsetof(diagbuf_mpd_type, buffering_stream) == 104, "control block");
static_assert(sizeof(diagbuf_mpd_type) == 108, "control block");

#define DIAGBUF_MPD_MODE_NORMAL 0u
#define DIAGBUF_MPD_MODE_CIRCULAR 1u

/* The control block in the shared mapping; null while the channel is closed. */
extern diagbuf_mpd_type *diagmpd_buf;

/* Takes the control block the driver mapped (null: closed) and makes its
 * mutex. */
void diagbuf_mpd_init(diagbuf_mpd_type *cb);

/* Reserves a record of length payload bytes whose first byte is code, with
 * reserve more bytes kept free.  priority 1 or 2 selects the counters;
 * chain and prefix kinds go into the header.  Null when the ring is full,
 * the length is too large or the channel is closed. */
void *diagbuf_mpd_alloc(uint8_t code, uint32_t length, uint32_t reserve, uint8_t priority,
                        uint8_t chain, uint8_t prefix_kind);
/* A log record (code 0x10) behind a prefix record, reserved as one:
 * prefix kind 0 none, 1 id (param points to the u32 id), 2 name (param is
 * the ULog handle whose name is written).  stream goes into the log's
 * header as its stream bits.  Returns the log's payload. */
void *diagbuf_mpd_alloc_chain(uint8_t code, uint32_t length, uint32_t reserve, uint8_t priority,
                              uint8_t stream, uint8_t prefix_kind, void *param);
/* Marks the record committed and counts it towards a drain.  A pointer
 * outside the data area, or a hole, is ignored; broken guard bytes are
 * fatal. */
void diagbuf_mpd_commit(void *ptr);
/* Shrinks a reserved record to new_length payload bytes; 0 turns it (and
 * its prefix) into a hole and asks for a drain.  A larger or equal length
 * changes nothing. */
void diagbuf_mpd_shorten(void *ptr, uint32_t new_length);
/* The payload of the prefix record in front of a chained log (chain kind
 * 2, prefix kind 1 or 2); null for any other record. */
void *diagbuf_mpd_prefix_of(void *log_payload);
/* Writes header bits 11-15 with the 5-bit value mask. */
void diagbuf_mpd_set_stream(void *ptr, uint8_t mask);
/* Sets header bit 15. */
void diagbuf_mpd_set_flag(void *ptr);
/* Payload length and header of a reserved record (0 for null). */
uint16_t diagbuf_mpd_get_length(const void *ptr);
uint16_t diagbuf_mpd_get_header(const void *ptr);

/* Asks the driver to drain the ring (method 265) / to flush it (271). */
void diagbuf_mpd_drain(void);
void diagbuf_mpd_flush(void);
/* The drain timer: created with the channel, started by commits and by the
 * driver's notification, stopped by its own expiry (which drains). */
int diagbuf_mpd_create_drain_timer(void);
int diagbuf_mpd_delete_drain_timer(void);
int diagbuf_mpd_start_drain_timer(void);
int diagbuf_mpd_stop_drain_timer(void);
/* masks_enabled of the control block (the last value read when absent). */
uint8_t diagbuf_mpd_masks_enabled(void);
