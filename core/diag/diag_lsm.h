/*
 * The diag client: this protection domain's end of the root domain's diag
 * driver "/dev/diag".
 *
 * Diag_LSM_Init opens the channel: it maps the shared diag buffer, sets up
 * the driver's event structures, registers for mask changes, learns the
 * domain's diag id and starts the receive thread "DIAG_LSM_RX", which
 * reads host requests and mask changes.  This image never calls it: the
 * handle stays -1 and every diag service returns at once.
 */
#pragma once

#include <cstdint>

#include "core/diag/diagpkt.h"
#include "core/timer/time_svc.h"

/* Driver methods of "/dev/diag" (on diag_kvi_handle). */
enum : uint32_t {
    DIAG_KVI_READ = 257,          /* buffer, capacity -> request length */
    DIAG_KVI_WAIT = 261,          /* -> notification bits */
    DIAG_KVI_REQ_DONE = 262,
    DIAG_KVI_STOP_RX = 263,       /* the receive thread's wait returns bit 4 */
    DIAG_KVI_MAP_BUF = 264,       /* out pointer, size, process id -> >= 0 */
    DIAG_KVI_DRAIN = 265,
    DIAG_KVI_STRESS_DONE = 267,   /* the receive thread's wait returns bit 6 */
    DIAG_KVI_SETUP_EVENTS = 268,  /* shared buffer, 2048, process id -> >= 0 */
    DIAG_KVI_DIAG_ID = 270,       /* PD path, 0, out id, 1 -> non-zero */
    DIAG_KVI_FLUSH = 271,
};

/* Control codes of DIAG_KVI_CONTROL. */
enum : uint32_t {
    DIAG_CTRL_DEREG_TABLE = 2,
    DIAG_CTRL_REG_MASK_CHANGE = 3,
    DIAG_CTRL_DEREG_MASK_CHANGE = 4,
    DIAG_CTRL_EVENT_MASK = 5,
    DIAG_CTRL_LOG_MASK = 6,
    DIAG_CTRL_MSG_MASK = 7,
    DIAG_CTRL_DELAYED_RSP_ID = 8,
    DIAG_CTRL_TIME_SOURCE = 16,
    DIAG_CTRL_MASK_PERMISSION = 17,
    DIAG_CTRL_STREAM_QUERY = 18,
    DIAG_CTRL_STREAM_QUERY2 = 19,
};

/* Notification bits of DIAG_KVI_WAIT. */
enum : uint32_t {
    DIAG_NOTIFY_EVENT_MASK = 1u << 0,
    DIAG_NOTIFY_LOG_MASK = 1u << 1,
    DIAG_NOTIFY_MSG_MASK = 1u << 2,
    DIAG_NOTIFY_REQUEST = 1u << 3,
    DIAG_NOTIFY_STOP = 1u << 4,
    DIAG_NOTIFY_STRESS_DONE = 1u << 6,
    DIAG_NOTIFY_TIME_SOURCE = 1u << 7,
    DIAG_NOTIFY_MASK_PERMISSION = 1u << 8,
    DIAG_NOTIFY_DRAIN_TIMER = 1u << 9,
    DIAG_NOTIFY_RAISE_EVENTS = 1u << 11,
    DIAG_NOTIFY_BUFFERING = 1u << 12,
};

/* diag_mask_change_flags bits. */
#define DIAG_EVENT_MASK_CHANGED 0x1u
#define DIAG_LOG_MASK_CHANGED 0x2u
#define DIAG_MSG_MASK_CHANGED 0x4u

#define DIAG_LSM_RX_PRIORITY 197
#define DIAG_LSM_RX_STACK 16376u
#define DIAG_EVENT_STRUCT_SIZE 2048u

/* Packet buffer pools: pool 1 events and delayed responses, pool 2
 * command responses. */
#define DIAGPKT_POOL_EVENT 1u
#define DIAGPKT_POOL_RSP 2u
#define DIAGPKT_POOL_BUFS 10u
#define DIAGPKT_POOL_BUF_SIZE 2000u

typedef void (*diag_time_fn_type)(time_type *ts);

extern uint32_t diag_lsm_init_count;
extern uint32_t diag_process_id;
extern uint8_t diag_pd_id;
extern volatile uint8_t diag_mask_change_flags;
extern diag_time_fn_type diag_time_fn;
/* Short writes of event packets and of responses. */
extern uint32_t event_drop_count;
extern uint32_t rsp_drop_count;

/* 1 on success, 0 on failure (everything done so far is undone). */
int Diag_LSM_Init(void);
/* Diag_LSM_Init's event-structure set-up on the open driver (method 268,
 * the shared buffer and DIAG_EVENT_STRUCT_SIZE); each image has its own
 * third argument.  The driver's result, < 0 on failure. */
int diag_lsm_setup_events(uint32_t shared);
/* 1 when every step succeeded; the last user closes the channel. */
int Diag_LSM_DeInit(void);
/* For a user that only sends messages and opens the channel on first use:
 * 1 when the channel is open.  A closed channel is opened when the image
 * allows it (diag_lsm_open_on_demand, set by an image whose driver carries
 * the channel to the host; else 0 and nothing happens), and the message
 * masks the driver holds are read at once, so that the first messages
 * already follow them rather than the receive thread's later refresh. */
extern uint32_t diag_lsm_open_on_demand;
int diag_lsm_open_for_messages(void);

/* The diag id (1 to 6) of the first "/"-separated component of path found
 * in the protection-domain table; 0 when none is. */
uint8_t diag_lsm_get_pd_id(const char *path);
void diag_lsm_set_pd_id(void);
/* This domain's path: "tarn/modem/wlan_pd", "...wlan_pd1" (process 3) or
 * "...wlan_pd2" (process 4). */
const char *diag_lsm_pd_path(void);
/* Control 17: 1 when the driver answered one non-zero byte (then stored in
 * masks_enabled of the shared control block), else 0. */
int diag_lsm_query_masks_enabled(void);
/* Bit 0 message masks, 1 log stream 1, 2 event stream 1, 4 log stream 2,
 * 5 event stream 2, 12 F3 trace. */
uint32_t diag_lsm_mask_summary(void);
/* Control 16: picks diag_time_fn from the driver's answer. */
void diag_lsm_read_time_source(void);
/* Raises the named events of the set bits of diag_mask_change_flags. */
void diag_lsm_raise_mask_events(void);
/* Control 8: a delayed-response id; 1 when exactly 2 bytes came back. */
int diag_lsm_get_delayed_rsp_id(uint16_t *id);
/* Sends a control on the channel; 1 when the driver answered non-zero
 * (*out_len gets the output length when given). */
int diag_lsm_control(uint32_t code, const void *in, uint32_t in_len, void *out, uint32_t out_cap,
                     uint32_t *out_len);
/* Writes one packet (method 258); returns the bytes the driver accepted. */
int32_t diag_lsm_write(const void *pkt, uint32_t len);

/* Buffers of the packet pools: the first free one of the pool when length
 * fits 2000 bytes, else (or when all are in use) the heap.  Null when the
 * pools are not allocated and the heap is empty. */
void *diagpkt_alloc(uint32_t length, uint32_t pool);
void diagpkt_pool_free(void *buf, uint32_t pool);

/* Hooks of the client that do nothing in this system. */
void diag_lsm_msg_init_hook(void);
void diag_lsm_msg_exit_hook(void);
void diag_lsm_log_init_hook(void);
void diag_lsm_log_exit_hook(void);
void diag_lsm_event_exit_hook(void);

/* ---- called by the client, built with messages, events, logs and the
 * diag service commands --------------------------------------------------- */

/* Each returns 1 on success. */
int diag_lsm_pkt_init(void);
int diag_lsm_log_init(void);
int diag_lsm_event_init(void);
int diag_lsm_msg_init(void);
void diag_lsm_pkt_deinit(void);
void diag_lsm_log_deinit(void);
void diag_lsm_event_deinit(void);
void diag_lsm_msg_deinit(void);
/* Mask reads (1 when the expected length came) and summary updates. */
int diag_lsm_event_read_mask(uint8_t stream);
void diag_lsm_event_update_any(uint8_t stream);
int diag_lsm_log_read_mask(uint8_t stream);
void diag_lsm_log_update_any(uint8_t stream);
int diag_lsm_msg_read_masks(void);
void diag_lsm_msg_update_any(uint8_t stream);
/* Summary words: bit 0 stream 1 has any bit set, bit 1 stream 2. */
uint32_t diag_lsm_event_summary(void);
uint32_t diag_lsm_log_summary(void);
uint32_t diag_lsm_msg_summary(void);
/* The F3 trace ring: set up over a caller's area; 1 when set up / enabled. */
int f3_trace_init(void *buf, uint32_t size);
int f3_trace_is_init(void);
int f3_trace_enabled(void);
/* Registers the diag service command tables of this domain's instance
 * (process id 2, 3 or 4). */
void diagdiag_tbl_reg_instance(uint32_t process_id);
/* Joins and frees the stress-test tasks that have finished. */
void diag_stress_collect(void);
