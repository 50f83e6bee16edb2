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
#include "platform/wlfw_service_v01.h"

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
