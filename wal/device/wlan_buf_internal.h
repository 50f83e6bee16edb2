/*
 * Management buffers: the buffers in which the WLAN layer builds the frames
 * it sends, in which host frames travel to the transmit path, and in which
 * the host interface receives the host's messages.
 *
 * Each buffer is described by a header (`kbf`) whose data pointer leads to
 * a data area that begins with a control block (`kbf_cb`).  At start-up
 * (wlan_buf_init, on the platform thread before any WLAN thread runs) one
 * array of headers is carved into the pools: MGMT (normal), SMGMT (small)
 * and LMGMT (large) management buffers, host receive buffers of 4 KB that
 * go to the host-interface endpoints, per-MAC 4 KB buffers and 1,992-byte
 * buffers.  The counts come from the WLAN layer's buffer configuration
 * record (wlan_buf_cfg).  A management frame sits at the payload pointer,
 * KBF_HEADROOM bytes into the data area, and its length is the control
 * block's data length.
 *
 * Allocation and recycling run on any WLAN thread.  Each management pool
 * is guarded by its own mutex, taken around the list and count change and,
 * for MGMT, around the beacon-reserve test; the receive free list and the
 * owed counters of the endpoints are guarded by the MGMT mutex.  Buffer
 * lists reach "WLAN BE" only as messages.  Recycling a buffer that is not
 * out (freed twice, never allocated) or that is not one of the pools' is
 * refused with an error trace: it is never linked twice.
 */
#pragma once

#include <cstdint>

#include "kora/kora.h"
#include "platform/cmnos/cmnos_buf_pool.h"
#include "types/wlan_buf.h"

/* The buffer record (kbf, its control block and their flags) is
 * types/wlan_buf.h, which the shared pool and HTC's receive read too. */
/* MACs whose lists and beacon reserve are kept. */
#define KBF_MACS 4u
/* Endpoint classes that are owed receive buffers. */
#define KBF_RX_EP_CLASSES 5u

/* Control block and headroom in front of a management payload, and in
 * front of a host receive buffer's payload. */
#define KBF_HEADROOM 98u
#define KBF_RX_HEADROOM 40u
/* Data bytes of each kind of buffer. */
#define KBF_MGMT_BYTES 3552u
#define KBF_SMGMT_BYTES 116u
#define KBF_LMGMT_BYTES 1652u
#define KBF_RX_BYTES 4136u
#define KBF_RX_PAYLOAD 4096u
#define KBF_1992_BYTES 1992u

/* Fields of the buffer configuration record (wlan_buf_cfg, 16-bit each). */
#define WLAN_BUF_CFG_RX 0u
#define WLAN_BUF_CFG_CLASS0_LOW 1u
#define WLAN_BUF_CFG_CLASS0_HIGH 2u
#define WLAN_BUF_CFG_CLASS0_WORD 3u
#define WLAN_BUF_CFG_MAC 4u
#define WLAN_BUF_CFG_MGMT 8u
#define WLAN_BUF_CFG_SMGMT 12u
#define WLAN_BUF_CFG_LMGMT 16u
#define WLAN_BUF_CFG_1992 44u

/* A free list: its head and the link that ends it (&head when empty). */
struct kbf_q {
    kbf *head;
    kbf **tail;
};

/* The buffer context: one per image (arena 3). */
struct wlan_buf_ctx {
    uint32_t num_macs;
    kbf_q mgmt;
    int8_t mgmt_cnt;
    kora_rmutex_t mgmt_lock;
    kbf_q smgmt;
    uint8_t smgmt_cnt;
    kora_rmutex_t smgmt_lock;
    kbf_q mac_bufs[KBF_MACS];
    uint8_t mac_cnt[KBF_MACS];
    kbf_q pool1992;
    uint8_t pool1992_cnt;
    kbf_q class3; /* buffers released by class 3 of the shared pool */
    kbf *single;  /* the single-buffer slot */
    uint32_t be_word;
    kbf *hdrs;
    uint8_t *mac_mem[KBF_MACS];
    uint8_t *mgmt_mem;
    uint8_t *smgmt_mem;
    uint8_t *mem1992;
    uint8_t *lmgmt_mem;
    uint8_t bcn_rsv[KBF_MACS];
    kbf_q lmgmt;
    uint8_t lmgmt_cnt;
    kora_rmutex_t lmgmt_lock;
    uint32_t num_hdrs; /* headers of the array */
};

/* Lays the pools out with the WLAN layer's buffer configuration record for
 * num_macs MACs (at most KBF_MACS), creating the context on first use.  A
 * later call lays them out again on the same memory: every management
 * buffer is free again. */
void wlan_buf_init(uint32_t num_macs);
/* Null before wlan_buf_init. */
wlan_buf_ctx *wlan_buf_ctx_get(void);
/* The pools' creation from a configuration record (wlan_buf_init). */
void wlan_buf_pools_create(wlan_buf_ctx *ctx, const uint16_t *cfg);
/* Forgets the context, the configuration record and the receive
 * bookkeeping, so that the next use lays the pools out on the arenas as
 * they are then (tests that lay the arenas again). */
void wlan_buf_forget(void);

/* An MGMT buffer (small == 0) or an SMGMT buffer, its control block's
 * flags set to flags and its frame length 0; null when the pool is empty.
 * An MGMT request leaves MAC 0's beacon reserve in the pool; one with
 * KBF_CB_BCN_RSV takes from the reserve (null when it is 0), and freeing
 * that buffer gives it back to the reserve. */
kbf *wlan_mgmt_buf_alloc(uint32_t flags, uint32_t small);
/* Recycles a buffer chain (every kind of buffer). */
void wlan_mgmt_buf_free(kbf *buf);
/* An MGMT buffer whose frame is len bytes of its header room, zeroed, and
 * that frame in *frame; null when the pool is empty or the room is short. */
kbf *wlan_mgmt_buf_headroom_frame(uint32_t len, uint8_t **frame);
/* The same: the buffer-free callback the WLAN layer gives every pdev. */
void wlan_mgmt_buf_free_cb(kbf *buf);
/* Recycles the chain that starts at first, each buffer by its control
 * block's type: management buffers go back to their pool, host receive
 * chains to the shared pool and their endpoint.  A type outside those the
 * pools lay out stops the image. */
void wlan_internal_buf_recycle_buffers(wlan_buf_ctx *ctx, kbf *first);

/* The frame and its length (the control block's data length). */
uint8_t *kbf_frame(const kbf *buf);
uint32_t kbf_len(const kbf *buf);
/* Sets the frame length; false when it exceeds what the payload holds. */
bool kbf_len_set(kbf *buf, uint32_t len);
/* Moves the frame's start n bytes back into the headroom (the frame
 * builders' header room), the length and what the payload holds growing
 * by n; false, with nothing changed, when the headroom behind the control
 * block has fewer than n bytes.  The next allocation starts from the
 * pool's layout again. */
bool kbf_headroom_take(kbf *buf, uint32_t n);
kbf_cb *kbf_cb_get(const kbf *buf);

/* The beacon reserve of a MAC (at most the MGMT pool's size). */
void wlan_mgmt_buf_bcn_reserve_set(uint32_t mac_id, uint32_t n);
uint32_t wlan_mgmt_buf_bcn_reserve_get(uint32_t mac_id);

/* Free buffers of a pool (tests, dumps). */
enum kbf_pool_id : uint32_t {
    KBF_POOL_MGMT,
    KBF_POOL_SMGMT,
    KBF_POOL_LMGMT,
    KBF_POOL_1992,
    KBF_POOL_RX_FREE, /* host receive buffers waiting for an endpoint */
    KBF_POOL_MAC0,    /* per-MAC buffers of MAC 0, then MAC 1 ... */
};
uint32_t wlan_buf_pool_free(uint32_t pool);
/* The same for MGMT (small == 0) and SMGMT. */
uint32_t wlan_mgmt_buf_free_count(uint32_t small);
/* Receive buffers still owed to an endpoint class. */
uint32_t wlan_buf_rx_owed(uint32_t ep_class);
/* The last buffer recycled (crash analysis). */
kbf *wlan_buf_last_freed(void);

/* ---- receive buffers and the shared pool ------------------------------------------------ */

/* A list of buffers linked through their free-list link. */
typedef cmnos_buf_list kbf_list;

/* The limits of a shared-pool class as wlan_buf_pool_config takes them. */
struct wlan_buf_pool_limits {
    uint32_t count;
    uint32_t low;
    uint32_t high;
    uint32_t word;
};
/* Stores the class's release callback and sets its limits: with
 * reconfigure the class is first set to (word, count, count) and drained
 * once; a low mark equal to the count is lowered by one (in the record
 * too); without reconfigure the class is drained after the limits. */
void wlan_buf_pool_config(uint32_t cls, cmnos_buf_release_fn fn, wlan_buf_pool_limits *lim, uint32_t reconfigure);
/* Release callback of class 3: the buffers go on the context's class-3
 * list with every header field before the data pointer cleared. */
void wlan_buf_pool_free_list(kbf_list *list);
/* Takes host receive buffers back (list may be null) and posts the owed
 * ones to their endpoints through htc_recv_dispatch; the release callback
 * of class 0. */
void wlan_buf_rx_replenish(kbf_list *list);
/* Returns a receive chain to the shared pool and re-posts as many buffers
 * to the endpoint class. */
void wlan_buf_rx_chain_return(kbf *first, uint32_t ep_class);

/* ---- hand-over of buffer lists to "WLAN BE" ---------------------------------------------- */

#define KBF_BE_MSG_ID 0u
#define KBF_BE_MSG_BYTES 16u
#define KBF_MSG_HIST 32u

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
/* Dispatches the list the record holds, then zeroes the record. */
void wlan_buf_ctx_reset(kbf_list *list);
/* The message history and the index the next message takes (tests, dumps). */
void *const *wlan_buf_msg_hist(uint32_t *next_idx);
