/*
 * The WLAN buffer as every layer that handles one reads it: the header
 * (kbf) whose data pointer leads to a data area that begins with a
 * control block (kbf_cb), and their flag values.  The management buffers'
 * pools (wal/wlan_buf_internal.h) lay them out; the shared buffer pool
 * and HTC's receive take them back and hand them on.
 */
#pragma once

#include <cstdint>

/* The control block at the start of every data area. */
struct kbf_cb {
    uint8_t endpoint; /* endpoint class a receive buffer returns to (0-4) */
    uint8_t st8;
    uint16_t st16;
    uint32_t cb_flags; /* the allocating request's flags (see below) */
    uint32_t word;     /* cleared at allocation */
    uint8_t st_a;
    uint8_t st_b;
    uint8_t type;       /* KBF_TYPE_* (low 4 bits) */
    uint8_t len[2];     /* data length, little-endian: the frame length */
    uint8_t payload[4]; /* payload pointer, byte by byte, little-endian */
    uint8_t pad;
};

/* The buffer header. */
struct kbf {
    kbf *chain_next; /* next buffer of a multi-buffer message */
    uint8_t *payload;
    uint16_t payload_len; /* bytes the payload may hold */
    uint16_t unused16;
    uint16_t cleared16;
    uint16_t flags; /* KBF_F_*; only the low 4 bits survive a receive hand-out */
    uint32_t word;
    uint8_t *data;
    kbf *free_next;       /* link in a free list; null while the buffer is out */
    uint8_t pool_tag;     /* bit 7: shared pool, bits 0-6 its class; 0 management */
    uint8_t state;        /* KBF_ST_* */
    uint8_t owner_thread; /* the WLAN thread that allocated it; 0xFF never */
    uint8_t mac_idx;
    uint32_t other[10];
    uint8_t hold_flags; /* bit 0: handed on to its next owner (beacon buffers) */
    uint8_t pad[3];
};
static_assert(sizeof(void *) != 4 || __builtin_offsetof(kbf, pool_tag) == 28, "kbf layout");
static_assert(sizeof(void *) != 4 || __builtin_offsetof(kbf, hold_flags) == 72, "kbf layout");

/* kbf.flags: the caller keeps the buffer when a send refuses it. */
#define KBF_F_KEEP_ON_FAIL (1u << 3)
/* kbf.state */
#define KBF_ST_ALLOCATED (1u << 1)
#define KBF_ST_ABORT (1u << 5)
/* kbf.hold_flags */
#define KBF_HOLD_HANDED_ON 0x1u
/* kbf.pool_tag */
#define KBF_TAG_RX 0x80u
#define KBF_TAG_MAC 0x81u
#define KBF_TAG_1992 0x85u
/* kbf_cb.type */
#define KBF_TYPE_RX_CHAIN 1u
#define KBF_TYPE_SMGMT 2u
#define KBF_TYPE_MGMT 3u
#define KBF_TYPE_SINGLE_SLOT 4u
#define KBF_TYPE_RX_SINGLE 6u
#define KBF_TYPE_LMGMT 8u
#define KBF_TYPE_RX_WHOLE 11u
/* kbf_cb.cb_flags: bit 16 a beacon-reserve buffer; bit 20 marks a frame
 * built by the WLAN layer itself, bits 21 and up carry its frame kind;
 * bit 24 (bit 0 of the control block's eighth byte) completes on the
 * pdev's own thread of the role; bit 27 a reused buffer. */
#define KBF_CB_BCN_RSV (1u << 16)
#define KBF_CB_LOCAL_BUILT (1u << 20)
#define KBF_CB_KIND_SHIFT 21u
#define KBF_CB_PDEV_THREAD (1u << 24)
#define KBF_CB_REUSED (1u << 27)

/* The most buffers a list of them holds (a walk of a list stops there
 * should its links not reach its tail). */
#define KBF_LIST_MAX 4096u
