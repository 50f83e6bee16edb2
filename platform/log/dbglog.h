/*
 * The binary debug log: forty 1500-byte buffers of binary records that the
 * host decodes through the image's descriptor table.
 *
 * wlan_log() (platform/log/wlan_log.h) writes every record into the current
 * buffer, from any thread, and asks here for the next buffer when it is
 * full.  The WLAN layer's WMI-init runs wlan_log_init();
 * thread 0 ("WLAN_HIF") uploads closed buffers (message 34) and serves flush
 * requests (message 154); the host answers through the WMI log event's
 * completion.  Writing a record must never block and never fail: a record
 * that finds no room is dropped and counted.
 *
 * Buffer words (the format every image writes, types/wlan_binlog.h): 0-4
 * are left for the transfer headers the sender writes, 5-7 meta record 0
 * (format identifier), 8-11 meta record 1 (the buffer's base timestamp),
 * 12-374 the records.  A record is three header words
 * (type 7 and timestamp bits 32-55; timestamp bits 0-31; descriptor index,
 * thread id, level and argument bytes) and up to nine argument words.
 *
 * The writers' side is the ring every image's log uses
 * (platform/log/binlog_ring.h: writer counts, reservation, drop counts);
 * this log's switch goes round the forty buffers in turn, and a record
 * finds no room when the next one is still with the host.
 *
 * Locking rule: space is reserved lock-free by compare-and-swap on a
 * buffer's fill word; the current index, the buffer flags and the ring's
 * counts change only under the buffer lock; the flush reason and the
 * deferred count under the flush lock.  A writer counts itself in its
 * buffer's writers word from before it looks at the buffer until its words
 * are copied, and a buffer is handed to the host only when that count is 0.
 */
#pragma once

#include "types/wlan_binlog.h"
#include "types/wmi_ids.h"
#include <cstdint>

#include "kora/kora.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/binlog_ring.h"
#include "platform/log/log_levels.h"

#define WLAN_LOG_NUM_BUFS 40
#define WLAN_LOG_BUF_BYTES WLAN_BINLOG_BUF_BYTES
#define WLAN_LOG_BUF_WORDS WLAN_BINLOG_BUF_WORDS
#define WLAN_LOG_HDR_WORDS WLAN_BINLOG_HDR_WORDS /* transfer headers, written by the sender */
#define WLAN_LOG_INIT_FILL WLAN_BINLOG_FIRST_REC /* first record word */
#define WLAN_LOG_REC_TYPE WLAN_BINLOG_REC_TYPE
#define WLAN_LOG_META_FORMAT_ID WLAN_BINLOG_FORMAT_ID
#define WLAN_LOG_MAX_CLOSED 39
#define WLAN_LOG_MAX_IN_FLIGHT 6           /* more than this throttles uploads */
#define WLAN_LOG_MSG_UPLOAD 34
#define WLAN_LOG_MSG_FLUSH 154
#define WLAN_LOG_FLUSH_IDLE 12
#define WLAN_LOG_UPLOAD_FORCED 7
#define WLAN_LOG_UPLOAD_BACKLOG 5
#define WLAN_LOG_FLUSH_PERIOD_MS 100
/* Flush reasons of the WLAN layer's requests (0-11; 12 is idle).  The
 * flush-complete event carries 0x1000 + reason. */
#define WLAN_LOG_FLUSH_REASON_VDEV_DOWN 4
/* The host's own flush request: answered with a reason-0 event once every
 * record logged before it is with the host (at once when none waits). */
#define WLAN_LOG_FLUSH_REASON_HOST 0
#define WLAN_LOG_THREAD_NONE WLAN_BINLOG_THREAD_NONE /* writer without a cmnos thread id */

/* One log buffer's descriptor: a buffer of the ring (375 words; closed 1:
 * no more records) and what this log keeps of it. */
struct wlan_log_buf_desc : binlog_buf {
    uint32_t init_fill;        /* 12 */
    uint32_t in_flight;        /* handed to the host, not completed */
    volatile uint32_t records;
    uint32_t reason;           /* upload reason */
    uint32_t hdr_words;        /* 5: where meta record 0 starts */
    uint32_t waits_writers;    /* its upload waits for writers to leave (thread 0) */
};

/* The host interface's log-event sender (wmi_dbglog_event's form). */
typedef void (*wlan_log_done_fn_t)(wlan_log_buf_desc *desc);
typedef void (*wlan_log_send_fn_t)(wlan_log_done_fn_t done, wlan_log_buf_desc *desc,
                                   uint32_t bytes, uint32_t dropped);

struct wlan_log_state_t {
    uint8_t enabled;
    wlan_log_buf_desc bufs[WLAN_LOG_NUM_BUFS];
    kora_rmutex_t buf_lock;
    wlan_log_send_fn_t send;
    volatile uint32_t current;
    volatile uint32_t initialised;
    uint32_t hdr_words;
    uint32_t switch_count;
    uint32_t upload_count;
    uint32_t upload_enabled;
    uint32_t last_uploaded;
    uint32_t closed_count;
    uint32_t flush_timer_enabled;
    uint32_t flush_period_ms;
    cmnos_timer flush_timer;
    uint32_t flush_timer_armed;   /* see wlan_log_flush_timer_restart */
    volatile uint32_t in_flight_count;
    uint32_t throttle_count;
    uint8_t flush_reason;
    uint8_t pending_count;
    uint32_t deferred_count;      /* host requests that came while a flush ran */
    uint32_t host_answers;        /* host requests the host's flush in progress answers */
    uint32_t flush_ending;        /* flush-complete events ending the flush, not yet completed */
    uint8_t *flush_evt_buf;       /* 64 bytes */
    kora_rmutex_t flush_lock;
};

extern wlan_log_state_t wlan_log_state;
extern volatile uint8_t wlan_log_suppress;
extern volatile uint32_t wlan_log_suspend[2];

/* The module level table (platform/log/log_levels.h); null before the
 * log's init. */
extern wlan_log_level_tbl *wlan_log_levels;

/* Factory-test mode: the log stays off.  Set by the platform before init. */
extern uint32_t wlan_log_ftm_mode;

void wlan_log_init(void);
/* Marks where the WLAN start's records begin in the in-memory copy: the
 * first wlan_log_init puts the records written since the mark into the
 * binary log before any later one, so what the start logged before the log
 * existed reaches the host too (those older than the first buffer carry its
 * start time).  Only the first mark before that init counts. */
void wlan_log_early_mark(void);
/* cmnos_allocram (arena flags, bytes, alignment 0); never returns null. */
void *wlan_log_alloc(uint32_t arena_flags, uint32_t bytes);
/* Back to the state before init (tests, and a WLAN restart). */
void wlan_log_deinit(void);
/* The body of wlan_log(): gate, reserve, write, with the clock and the
 * writer's thread read here. */
void wlan_log_record(uint32_t desc_index, uint32_t code, const uint32_t *args, uint32_t nargs);
/* The same with the record's time and writer given (wlan_log reads them
 * once for both of its copies).  A record whose time lies before its
 * buffer's start (the buffer was switched after the time was read) is
 * stamped with the buffer's start. */
void wlan_log_record_at(uint32_t desc_index, uint32_t code, const uint32_t *args, uint32_t nargs, uint64_t now,
                        uint32_t tid);

/* The buffer to write a record of need words into next (may be the current
 * one); a new buffer starts at now, the time of the record that needs it.
 * Takes the buffer lock. */
wlan_log_buf_desc *wlan_log_switch_buffer(uint32_t need, uint64_t now);
/* The ring's switch (binlog_ring.h): wlan_log_switch_buffer. */
binlog_buf *wlan_log_ring_next(binlog_buf *cur, uint32_t need, uint64_t now);
/* The ring of wlan_log_state's buffers. */
inline constexpr binlog_ring wlan_log_ring = {
    wlan_log_state.bufs, sizeof(wlan_log_buf_desc), &wlan_log_state.current, wlan_log_ring_next};

void wlan_log_apply_config(const wlan_log_config_req *req);
void wlan_log_set_module_level(uint32_t module, uint32_t level);
uint32_t wlan_log_get_module_level(uint32_t module);
uint32_t wlan_log_save_module_level(uint32_t module);
void wlan_log_restore_module_level(uint32_t module);

void wlan_log_flush(uint32_t reason);
void wlan_log_flush_req(uint32_t reason, uint32_t arg);
void wlan_log_flush_req_process(uint32_t reason, uint32_t arg);
void wlan_log_flush_complete_done(uint32_t reason);
void wlan_log_resume(void);
void wlan_log_upload(uint32_t reason);
void wlan_log_upload_check(void);
void wlan_log_upload_complete(wlan_log_buf_desc *desc);
void wlan_log_flush_timer_restart(void);
void wlan_log_flush_timer_hdlr(cmnos_timer *timer, uint32_t arg);

/* Thread 0's message handlers (34 upload, 154 flush request). */
void wlan_log_upload_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
void wlan_log_flush_msg_hdlr(void *arg, void *payload, uint16_t length);

struct wmi_parsed_ent;
/* WMI command 0x1D003 (log configuration); 0 done, -1 refused. */
int dbglog_dispatch_WMI_cmd(uint32_t cmd_id, wmi_parsed_ent *parsed);
/* Registers the table of 0x1D003 with the WMI dispatcher (the log's init
 * does), and the table itself. */
struct wmi_dispatch_tbl;
void wlan_log_cmd_register(void);
const wmi_dispatch_tbl *wlan_log_cmd_tbl_get(void);
