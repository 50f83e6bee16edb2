/*
 * Hardware tracer: the firmware-service side - the host's trace
 * configuration download (0x44) and its trace memory description (0x40).
 *
 * The service's dispatcher calls both on the platform thread; each answers
 * its transaction and returns the status of the answer.  The host's data
 * is not trusted.
 */
#pragma once

#include <cstdint>

#include "core/zeph/zeph_csi.h"
#include "platform/service/wlfw_service_v01.h"

/* The configuration text may not grow beyond this. */
#define HW_TRACER_CFG_BUF_SIZE 20480u
#define HW_TRACER_MEM_TYPE 6u

/* The tracer's request for its on-chip trace memory, prepared when the
 * firmware service builds its memory request (indication 0x35). */
struct hw_tracer_mem_req_rec {
    uint8_t enable;
    uint8_t reserved0[3];
    uint32_t size;
    uint32_t words[4];  /* the rest of the record, cleared */
};
static_assert(sizeof(hw_tracer_mem_req_rec) == 24, "the trace memory record is 24 bytes");
extern hw_tracer_mem_req_rec hw_tracer_mem_req;

/* req null means a missing request. */
int hw_tracer_cfg_download_req(void *conn, zeph_csi_txn_handle txn, const wlfw_trace_config_download_req_msg *req);
int hw_tracer_mem_info_req(void *conn, zeph_csi_txn_handle txn, const wlfw_trace_mem_info_req_msg *req,
                           uint32_t req_len);
/* Bytes of configuration text collected so far. */
uint32_t hw_tracer_cfg_size_get(void);
/* Trace memory regions the host gave. */
uint32_t hw_tracer_mem_count_get(void);

/* ---- the tracer's state ------------------------------------------------------ */

/* Progress of the configuration download. */
enum {
    HW_TRACER_PROG_SEGMENT = 20,
    HW_TRACER_PROG_APPENDED = 21,
    HW_TRACER_PROG_DONE = 22,
    HW_TRACER_PROG_PARSED = 23,
    HW_TRACER_PROG_MEM_REQ = 24,
    HW_TRACER_PROG_NO_BUF = 301,
    HW_TRACER_PROG_NO_DATA = 302,
    HW_TRACER_PROG_OVERFLOW = 303,
    HW_TRACER_PROG_BAD_TEXT = 304,
};

#define HW_TRACER_EVENT_MAX 69u
struct hw_tracer_event_ent {
    uint32_t block;
    uint8_t bus_id;
    uint32_t value0;
    uint32_t value[4];
};

#define HW_TRACER_MEM_MODE_DDR 0
#define HW_TRACER_MEM_MODE_ONCHIP 2
#define HW_TRACER_MEM_MODE_NONE (-1)
#define HW_TRACER_PWR_MASK_DEFAULT 0x3Fu

struct hw_tracer_ctx {
    uint8_t *buf;            /* download buffer, HW_TRACER_CFG_BUF_SIZE bytes */
    uint32_t wr;             /* write offset */
    uint32_t received;
    uint32_t seg_id;
    uint32_t progress;
    int32_t mem_mode;
    uint32_t sink_state;
    uint32_t pwr_mask;
    hw_tracer_event_ent *events;   /* HW_TRACER_EVENT_MAX entries */
    uint32_t event_count;
    uint32_t mem_count;
    wlfw_mem_seg_resp_s mem[WLFW_MAX_NUM_MEM_SEG];
    uint64_t etr_addr;
    uint32_t etr_size;
    uint32_t started;
    uint32_t save_count;
    uint64_t dump_mask;
};
extern hw_tracer_ctx g_hw_tracer;

/* One segment of the configuration text: 0, or -1 when refused. */
int hw_tracer_cfg_download(uint32_t seg_id_valid, uint32_t seg_id, uint32_t len, const uint8_t *data,
                           uint32_t end_valid, uint32_t end);
/* Parses the collected text and applies it to the tracer state; asks the
 * host for DDR trace memory when an "etr_ddr" request is present.  0, or -1
 * when the text is refused. */
int hw_tracer_cfg_apply(void);
