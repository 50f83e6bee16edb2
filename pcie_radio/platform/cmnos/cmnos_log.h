/*
 * The log call of the PCIe-radio image (source cmnos_log): every debug
 * message passes the image-wide message threshold first (1 at start; a
 * message of level L is produced only while the threshold is at most L)
 * and, once the module levels are laid, its module's level, then its
 * record {descriptor index, packed code, argument words, writer's
 * WLAN thread id} goes into the image's in-memory log.  The descriptor
 * {format, argument count, source, line} is placed in the image's
 * descriptor table at compile time (wlan_log.h's descriptor rows), so a
 * reader decodes a record through the table as it decodes the binary log.
 *
 * The in-memory log keeps the last CMNOS_LOG_RECS records.  Any thread
 * writes, without a lock: a writer takes its slot with one atomic add.
 *
 * Once the WLAN layer opens the binary log (cmnos_dbglog_open, at its
 * first WMI init) every record that passes the threshold also goes into
 * the current one of its 1500-byte buffers, in the binary log's one format
 * (types/wlan_binlog.h), which the integrated image writes too and the
 * host decodes.  The writers' side is the ring every image's log uses
 * (platform/log/binlog_ring.h: writer counts, reservation, drop counts);
 * this image's switch closes a full buffer and makes the next free one
 * current under the log lock, and with none free the record is dropped and
 * counted in the buffer it did not fit.  WLAN_HIF hands closed buffers in the order
 * they closed, each once no writer is in it, to the host as WMI event
 * 0x1D011 (message 34 asks it to); the event's completion gives the buffer
 * back.  A buffer whose link went away (HTC made anew) is given back by
 * cmnos_dbglog_link_reset.
 *
 * Flush requests (dbglog_flush_req) and the periodic check
 * (dbglog_flush_check, every CMNOS_DBGLOG_CHECK_MS on WLAN_HIF) decide by
 * the host's level byte when the buffers go: a flush closes the current
 * buffer when it holds records and hands every closed one over; it runs on
 * WLAN_HIF, other threads post it there as message 35 {reason byte,
 * argument word}.
 */
#pragma once

#include <cstdint>

#include "kora/kora.h"
#include "platform/log/binlog_ring.h"
#include "platform/log/log_levels.h"
#include "platform/log/wlan_log.h"
#include "types/wlan_binlog.h"

#define CMNOS_LOG_RECS 2048u

/* The message threshold; the WAL's debug command sets it (0 to 6). */
extern volatile uint32_t cmnos_dbg_msg_threshold;
/* The module levels (platform/log/log_levels.h) once the WLAN layer's log
 * init has laid them: a record then also needs its level to pass its
 * module's (the host sets them with WMI 0x1D003); null: the threshold
 * alone decides. */
extern const wlan_log_level_tbl *cmnos_log_levels;

struct cmnos_log_rec {
    uint64_t ticks; /* system ticks when written */
    uint32_t desc_index;
    uint32_t code;
    uint32_t thread_id;
    uint32_t nargs;
    uint32_t to_binary; /* its writer puts it into the binary log itself */
    uint32_t args[WLAN_LOG_MAX_ARGS];
};

/* Writes one record of nargs words (at most nine are kept). */
void cmnos_log_write(uint32_t desc_index, uint32_t code, const uint32_t *args, uint32_t nargs);
/* Records written since start, and record number seq (false when it is
 * not written yet or already overwritten). */
uint32_t cmnos_log_written(void);
bool cmnos_log_read(uint32_t seq, cmnos_log_rec *out);

#define CMNOS_DBGLOG_BUFS 40u
#define CMNOS_DBGLOG_WORDS WLAN_BINLOG_BUF_WORDS
#define CMNOS_DBGLOG_HDR_WORDS 5u    /* transfer headers, written at the send */
#define CMNOS_DBGLOG_META_MAX 12u    /* meta words the WLAN layer may put first */
#define CMNOS_DBGLOG_THREAD_NONE 31u /* writer without a WLAN thread id (ids from it on too) */
#define CMNOS_DBGLOG_TLV_TAG WLAN_BINLOG_TLV_TAG
#define CMNOS_DBGLOG_EVT 0x1D011u
#define CMNOS_DBGLOG_MSG_UPLOAD 34u
#define CMNOS_DBGLOG_MSG_FLUSH 35u
#define CMNOS_DBGLOG_CHECK_MS 100u
#define CMNOS_DBGLOG_HOST_FLUSH_MAX 11u /* host level bytes up to this flush at every check */
#define CMNOS_DBGLOG_FULL_MANY 23u      /* more full buffers than this: flush at the check */
#define CMNOS_DBGLOG_REASON_FULL 5u
#define CMNOS_DBGLOG_REASON_PARAMS5 6u
#define CMNOS_DBGLOG_REASON_PARAMS2 10u
#define CMNOS_DBGLOG_REPLAY_MAX 512u /* in-memory records the open copies in */

enum cmnos_dbglog_buf_state : uint32_t { CMNOS_DBGLOG_OPEN = 0, CMNOS_DBGLOG_CLOSED = 1, CMNOS_DBGLOG_WITH_HOST = 2 };

/* A buffer of the ring; its closed word holds its state (a
 * cmnos_dbglog_buf_state). */
struct cmnos_dbglog_buf : binlog_buf {
    uint32_t closed_at; /* the log's close count when it closed: the upload order */
};

/* Hands a closed buffer to the host: data (the log TLV and what follows)
 * of len bytes, the buffer's words w as the release argument; false when
 * it cannot go now (the buffer stays closed for a later try). */
typedef bool (*cmnos_dbglog_send_fn)(uint8_t *data, uint32_t len, uint32_t *w);

/* The log context: logging-on byte, host's level byte, full-buffer count, the two
 * pending-request words (flushes posted to WLAN_HIF, upload requests
 * posted), the flush parameter area {first word, five words}. */
struct cmnos_dbglog_ctx {
    volatile uint8_t on;
    volatile uint8_t host_level;
    uint32_t nbufs;
    uint32_t first; /* first record word */
    volatile uint32_t current;
    volatile uint32_t full;
    volatile uint32_t pending[2];
    uint32_t params[6];
    uint32_t meta[CMNOS_DBGLOG_META_MAX]; /* words HDR_WORDS..first-1 of a fresh buffer */
    uint32_t flushes, last_reason, sent, returned, send_refused, no_log;
    uint32_t lost;   /* buffers whose event never reached the link */
    uint32_t closes; /* buffers closed so far */
    /* Flushes run and buffers given back so far: cmnos_dbglog_stop_hand_over
     * waits on this word. */
    volatile uint32_t progress;
    uint32_t stop_tickets;       /* stop hand-overs asked for */
    volatile uint32_t stop_done; /* the ticket of the last stop flush run */
    volatile uint32_t stop_upto; /* the close count when it ran */
    cmnos_dbglog_send_fn send;
    kora_mutex_t lock;
    cmnos_dbglog_buf bufs[CMNOS_DBGLOG_BUFS];
};
extern cmnos_dbglog_ctx cmnos_dbglog;
/* The ring of cmnos_dbglog's buffers. */
extern const binlog_ring cmnos_dbglog_ring;

/* Opens the binary log on n buffers of CMNOS_DBGLOG_WORDS words whose
 * words CMNOS_DBGLOG_HDR_WORDS to first - 1 hold the meta records, the
 * last two of them the base time; false (log stays closed) for a layout
 * that does not fit.  The last CMNOS_DBGLOG_REPLAY_MAX records of the
 * in-memory log go in first (the start-up's records reach the host too);
 * logging is on from then. */
bool cmnos_dbglog_open(uint32_t *const *bufs, uint32_t n, uint32_t first);
/* Closes the log (the buffers stay the caller's). */
void cmnos_dbglog_close(void);
/* The host interface's sender (null: buffers wait). */
void cmnos_dbglog_send_set(cmnos_dbglog_send_fn fn);
/* The event of a buffer ended (sent or dropped): the buffer is free. */
void cmnos_dbglog_buf_done(void *w);
/* The event of buffer w (still with the host) ended without reaching the
 * link: its records, and the ones it counted dropped, are counted dropped
 * in the current buffer, so the host learns of them with it.  The event's
 * end then frees the buffer as usual (cmnos_dbglog_buf_done). */
void cmnos_dbglog_buf_lost(void *w);
/* Every buffer with the host is free again (its link went away). */
void cmnos_dbglog_link_reset(void);
/* Hands the closed buffers to the host (WLAN_HIF). */
void cmnos_dbglog_upload(void);
/* Closes the current buffer when it holds records and uploads (WLAN_HIF). */
void cmnos_dbglog_flush(uint32_t reason, uint32_t arg);

/* A hand-over waited for on a thread other than WLAN_HIF while WLAN_HIF
 * runs (the WLAN stop hands over once the threads have ended, through
 * cmnos_dbglog_last_hand_over): asks WLAN_HIF for a flush (message 35,
 * reason 0) and waits until every buffer that flush closed, the one open
 * until then among them, has come back from the host, or budget_ticks
 * have passed.  True when they all came back (or the log is not on, or
 * holds nothing to send); records written after the flush stay in the
 * current buffer. */
bool cmnos_dbglog_stop_hand_over(uint64_t budget_ticks);
/* The WLAN stop's last hand-over, once the WLAN threads have ended, on the
 * thread that stands in for WLAN_HIF (cmnos_thread_stand_in): closes the
 * current buffer when it holds records, sends every closed one, and runs
 * poll (the completions of WLAN_HIF's sending pipes) until each of them
 * has come back from the host, or budget_ticks have passed; a buffer that
 * found no event buffer goes once an earlier one came back.  True when
 * they all came back (or the log is not on, or has no sender); false at
 * once on any other thread. */
bool cmnos_dbglog_last_hand_over(uint64_t budget_ticks, void (*poll)(void));

void dbglog_flush_req(uint32_t reason, const void *params);
void dbglog_flush_params_set(uint32_t reason, const void *params);
void dbglog_flush_check(void);
/* WLAN_HIF arms the periodic check (every CMNOS_DBGLOG_CHECK_MS). */
void cmnos_dbglog_timer_start(void);

/* Message 34's and 35's handlers (WLAN_HIF). */
void cmnos_dbglog_upload_msg_hdlr(void *arg, uint64_t a, uint64_t b, uint64_t c);
void cmnos_dbglog_flush_msg_hdlr(void *arg, void *payload, uint32_t bytes);

#define PCIE_LOG(module, level, fmt, ...)                                                                              \
    do {                                                                                                               \
        if (cmnos_dbg_msg_threshold <= (uint32_t)(level)) {                                                            \
            constexpr uint32_t pcie_log_n_ = std::tuple_size_v<decltype(wlan_log_pack(__VA_ARGS__))>;                  \
            static_assert(pcie_log_n_ <= WLAN_LOG_MAX_ARGS, "at most nine log arguments");                             \
            const wlan_log_desc *pcie_log_d_;                                                                          \
            WLAN_LOG_DESC_(pcie_log_d_, fmt, pcie_log_n_, (module));                                                   \
            const auto pcie_log_args_ = wlan_log_pack(__VA_ARGS__);                                                    \
            cmnos_log_write((uint32_t)(pcie_log_d_ - __start_wlan_log_desc),                                           \
                            wlan_log_code((module), (level), pcie_log_n_),                                             \
                            pcie_log_args_.data(),                                                                     \
                            pcie_log_n_);                                                                              \
        }                                                                                                              \
    } while (0)
