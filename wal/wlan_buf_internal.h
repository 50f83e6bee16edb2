/*
 * Management buffers: the buffers in which the WLAN layer builds the frames
 * it sends and in which host frames travel to the transmit path.
 *
 * Each buffer is described by a header (`kbf`) whose data pointer leads to
 * a data area that begins with a control block (`kbf_cb`); the frame sits
 * at the payload pointer, KBF_HEADROOM bytes into the data area, and its
 * length is the control block's data length.
 *
 * Two pools: MGMT (normal) and SMGMT (small) buffers.  Allocation and free
 * may run on any WLAN thread; one mutex per pool guards its free list.
 */
#pragma once

#include <cstdint>

#include "kora/kora.h"

struct kbf;

/* The control block at the start of every data area. */
struct kbf_cb {
    uint8_t endpoint;
    uint8_t st8;
    uint16_t st16;
    uint32_t cb_flags; /* the allocating request's flags (see below) */
    uint32_t word;     /* cleared at allocation */
    uint8_t st_a;
    uint8_t st_b;
    uint8_t type;       /* KBF_TYPE_* */
    uint8_t len[2];     /* data length, little-endian: the frame length */
    uint8_t payload[4]; /* payload pointer, byte by byte, little-endian */
    uint8_t pad;
};

/* The buffer header. */
struct kbf {
    kbf *chain_next;
    uint8_t *payload;
    uint16_t payload_len; /* bytes the payload may hold */
    uint16_t unused16;
    uint16_t cleared16;
    uint16_t flags; /* KBF_F_* */
    uint32_t word;
    uint8_t *data;
    kbf *free_next;       /* null while the buffer is out */
    uint8_t pool_tag;     /* 0 for management buffers */
    uint8_t state;        /* KBF_ST_* */
    uint8_t owner_thread; /* the WLAN thread that allocated it; 0xFF never */
    uint8_t mac_idx;
};

/* kbf.flags: the caller keeps the buffer when a send refuses it. */
#define KBF_F_KEEP_ON_FAIL (1u << 3)
/* kbf.state */
#define KBF_ST_ALLOCATED (1u << 1)
#define KBF_ST_ABORT (1u << 5)
/* kbf_cb.type */
#define KBF_TYPE_SMGMT 2u
#define KBF_TYPE_MGMT 3u
/* kbf_cb.cb_flags: bit 20 marks a frame built by the WLAN layer itself,
 * bits 21 and up carry its frame kind; bit 16 a beacon-reserve buffer. */
#define KBF_CB_LOCAL_BUILT (1u << 20)
#define KBF_CB_KIND_SHIFT 21u
#define KBF_CB_BCN_RSV (1u << 16)
/* MACs whose beacon reserve is kept. */
#define KBF_MACS 4u

/* Control block and headroom in front of the payload. */
#define KBF_HEADROOM 98u
/* Data bytes of an MGMT and an SMGMT buffer. */
#define KBF_MGMT_BYTES 3552u
#define KBF_SMGMT_BYTES 116u
/* Buffers of each pool. */
#define KBF_MGMT_COUNT 26u
#define KBF_SMGMT_COUNT 35u

/* An MGMT buffer (small == 0) or an SMGMT buffer, its control block's
 * flags set to flags and its frame length 0; null when the pool is empty.
 * An MGMT request leaves MAC 0's beacon reserve in the pool; one with
 * KBF_CB_BCN_RSV takes from the reserve (null when it is 0), and freeing
 * that buffer gives it back to the reserve. */
kbf *wlan_mgmt_buf_alloc(uint32_t flags, uint32_t small);
/* Gives a buffer back to its pool; a buffer that is not allocated is left
 * alone (error trace). */
void wlan_mgmt_buf_free(kbf *buf);

/* The frame and its length (the control block's data length). */
uint8_t *kbf_frame(const kbf *buf);
uint32_t kbf_len(const kbf *buf);
/* Sets the frame length; false when it exceeds what the payload holds. */
bool kbf_len_set(kbf *buf, uint32_t len);
kbf_cb *kbf_cb_get(const kbf *buf);

/* The beacon reserve of a MAC (at most the MGMT pool's size). */
void wlan_mgmt_buf_bcn_reserve_set(uint32_t mac_id, uint32_t n);
uint32_t wlan_mgmt_buf_bcn_reserve_get(uint32_t mac_id);

/* Free buffers of a pool (tests, dumps). */
uint32_t wlan_mgmt_buf_free_count(uint32_t small);

/* ---- hand-over of buffer lists to "WLAN BE" ---------------------------------------------- */

/* A list of buffers linked through their free-list link. */
struct kbf_list {
    kbf *head;
    kbf *tail;
    uint32_t count;
};
#define KBF_BE_MSG_ID 0u
#define KBF_BE_MSG_BYTES 16u
#define KBF_MSG_HIST 32u
#define KBF_LIST_MAX 4096u

/* The word each message to "WLAN BE" starts with (the WLAN layer's). */
void wlan_buf_be_word_set(uint32_t word);
/* Posts the list to "WLAN BE" as message 0 {word, head, tail, count},
 * recording the message in the 32-entry history first: 1 posted; 0 for a
 * MAC index other than 0 or when no message could be had (nothing is
 * recorded then). */
uint32_t wlan_buf_mgmt_msg_post(uint32_t mac_idx, const kbf_list *list);
/* Hands the list (head to tail, whose links are cleared and counted) to
 * "WLAN BE": the MAC index is the first buffer's pool tag & 0x7F, 5 being
 * MAC 0 and any other v MAC (v - 1) mod 256.  An index the soc does not
 * have logs "wlan_buf_mac_buffer_dispatcher oops" and sends nothing (0). */
uint32_t wlan_buf_mac_buffer_list_dispatcher(kbf_list *list);
/* The same for one buffer, MAC ((tag & 0x7F) - 1) mod 256. */
uint32_t wlan_buf_mac_buffer_dispatcher(kbf *buf);
/* The message history and the index the next message takes (tests, dumps). */
void *const *wlan_buf_msg_hist(uint32_t *next_idx);
