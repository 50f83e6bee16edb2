/*
 * The event trace ring: short binary trace events from every layer, kept
 * in one large ring and, when streaming is on, sent to the host in chunks
 * as packet-information records.
 *
 * Who drives it: the WLAN main init calls wlan_dbg_trace_init once, before
 * any WLAN thread runs; from then on any thread records with
 * wlan_dbg_trace_record.  The packet log turns streaming on
 * (wlan_dbg_trace_stream_start); the WAL changes the filter; HTC's send
 * suspend tells wlan_dbg_trace_suspend.  A recorder that finds more than a
 * chunk waiting raises signal 19 of "WLAN_HIF", whose row runs
 * wlan_dbg_trace_send_chunk on that thread.
 *
 * What must never fail: a record never blocks, allocates or writes outside
 * its slot; filter changes never write past the filter tables, whatever
 * index they are given.
 *
 * Locking rule: records take no lock: the write counter and the flags are
 * changed atomically, so concurrent recorders get distinct slots, and a
 * slot may be overwritten by a later lap while it is being sent.  Only the
 * suspend change takes the filter's mutex.
 */
#pragma once

#include <cstdint>

#include "kora/kora.h"

#define WLAN_DBG_TRACE_NUM_RECS 8192u
#define WLAN_DBG_TRACE_REC_SIZE 48u
#define WLAN_DBG_TRACE_DATA_MAX 40u          /* data bytes a record keeps */
#define WLAN_DBG_TRACE_ARENA 1u              /* the ring lives in arena 1 */

/* Word 0 of a record. */
#define WLAN_DBG_TRACE_W0_MODULE_MASK 0x1FFFu   /* bits 0-12 of the caller's module word */
#define WLAN_DBG_TRACE_W0_GEN_SHIFT 13          /* bits 13-15: suspend generation */
#define WLAN_DBG_TRACE_W0_LAP_SHIFT 30          /* bits 30-31: lap of the ring */
#define WLAN_DBG_TRACE_CNT_LAP_SHIFT 13         /* lap = bits 13-14 of the write counter */

/* Streaming. */
#define WLAN_DBG_TRACE_CHUNK_RECS 60u
#define WLAN_DBG_TRACE_PKT_TYPE 27u             /* packet-information type of a chunk */
#define WLAN_DBG_TRACE_SIG 19u                  /* signal bit of "WLAN_HIF" */
#define WLAN_DBG_TRACE_SIG_THREAD 0u            /* "WLAN_HIF" */

/* Flags of the ring control. */
#define WLAN_DBG_TRACE_F_STREAMING 0x1u         /* stream started */
#define WLAN_DBG_TRACE_F_SEND_REQ 0x2u          /* signal raised, chunk not sent yet */
#define WLAN_DBG_TRACE_F_STREAM_OFF 0x4u
#define WLAN_DBG_TRACE_F_INIT WLAN_DBG_TRACE_F_STREAM_OFF

/* Filter: the module byte of the caller's module word selects an enable
 * bit and a category mask; categories are bits 0-7 of that mask. */
#define WLAN_DBG_TRACE_MODULES 256u
#define WLAN_DBG_TRACE_MODULE_WORDS (WLAN_DBG_TRACE_MODULES / 32u)
#define WLAN_DBG_TRACE_CATEGORIES 8u
#define WLAN_DBG_TRACE_INIT_MODULE_EN 0xFFFFFFFFu   /* modules 0-31 */
#define WLAN_DBG_TRACE_INIT_CAT_FIRST 1u
#define WLAN_DBG_TRACE_INIT_CAT_LAST 20u
#define WLAN_DBG_TRACE_INIT_CAT_MASK 0x1Eu          /* categories 1-4 */

struct wlan_dbg_trace_ctl {
    uint32_t num_recs;      /* 8192 */
    uint32_t rec_size;      /* 48 */
    uint32_t last_slot;     /* last slot written */
    uint8_t *recs;          /* num_recs x rec_size bytes; 0 before init */
    uint32_t wr_cnt;        /* records ever written (atomic) */
    uint32_t first_unsent;  /* first slot not yet sent */
    uint32_t flags;         /* WLAN_DBG_TRACE_F_* (atomic) */
};

struct wlan_dbg_trace_filter {
    kora_mutex_t mutex;     /* held by the suspend change */
    uint32_t state;         /* cleared while suspended */
    uint32_t suspend;       /* bit 0: suspended */
    uint32_t suspend_gen;   /* low 3 bits go into every record */
    uint32_t module_en[WLAN_DBG_TRACE_MODULE_WORDS];
    uint8_t cat_mask[WLAN_DBG_TRACE_MODULES];
};

/* Allocates the ring from arena 1 and sets the ring control and the filter
 * to their start values.  Called once by the WLAN main init before the
 * WLAN threads start; records before it are dropped. */
void wlan_dbg_trace_init(void);

/* Records one event: module's low byte picks the filter entry (callers may
 * carry their thread id in bits 8-12, kept in the record), event id, the
 * category bit to test, up to 40 bytes of data. */
void wlan_dbg_trace_record(uint32_t module, uint32_t event_id, uint32_t category,
                           const void *data, uint32_t length);

/* Streaming on, from the last written slot. */
void wlan_dbg_trace_stream_start(void);

/* Filter changes; an index outside the tables is ignored. */
void wlan_dbg_trace_set_module_mask(uint32_t word_index, uint32_t value);
void wlan_dbg_trace_set_category_mask(uint32_t module, uint32_t value);

/* HTC's send suspend (enable 1) and resume (enable 0). */
void wlan_dbg_trace_suspend(uint32_t enable);

/* Signal-19 row of "WLAN_HIF": sends one chunk; always
 * CMNOS_SIG_RES_CONTINUE. */
uint32_t wlan_dbg_trace_send_chunk(void *arg);

/* Read access for the crash dump and tests. */
const wlan_dbg_trace_ctl *wlan_dbg_trace_ctl_get(void);
const wlan_dbg_trace_filter *wlan_dbg_trace_filter_get(void);
