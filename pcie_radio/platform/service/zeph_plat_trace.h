/*
 * The firmware service's trace requests of the PCIe-radio image: the
 * trace memory the host lends (0x40), file data pulls (0x42), the trace
 * configuration download (0x44), trace start and stop (0x45) and the
 * firmware INI downloads (0x56), with indications 0x3F, 0x46 and 0x52.
 * On the platform thread, called by the dispatcher.
 */
#pragma once

#include <cstdint>

#include "core/zeph/zeph_csi.h"
#include "platform/service/wlfw_service_v01.h"

#define WLFW_TRACE_MEM_MAX 52u

/* The trace memory list as the host gave it (0x40). */
struct plat_trace_mem_list {
    uint32_t count;
    wlfw_mem_seg_resp_s entry[WLFW_TRACE_MEM_MAX];
};
extern plat_trace_mem_list plat_trace_mem;

/* One stored download: the trace configuration or an INI file. */
struct plat_seg_store {
    uint8_t *wr;
    uint8_t *buffer;
    uint32_t cur_size;
    uint32_t seg_id;
    uint32_t capacity;
    uint8_t loaded;
};
/* The trace configuration's store (its buffer holds one byte more than
 * its capacity, for the terminator). */
extern plat_seg_store plat_trace_cfg_store;
/* The INI files' stores, by file type 0 and 1. */
extern plat_seg_store plat_fw_ini_store[2];
/* The WLAN layer installs an INI file type's buffer. */
void plat_fw_ini_buffer_install(uint32_t type, uint8_t *buffer, uint32_t capacity);

int wlfw_handle_trace_mem_info_req(zeph_csi_txn_handle txn, const void *req, uint32_t len);
int wlfw_handle_file_data_req(zeph_csi_txn_handle txn, const void *req, uint32_t len);
int wlfw_handle_trace_cfg_download_req(zeph_csi_txn_handle txn, const void *req, uint32_t len);
int wlfw_handle_trace_mode_req(zeph_csi_txn_handle txn, const void *req, uint32_t len);
int platform_proc_fw_ini_cfg_download_req(zeph_csi_txn_handle txn, const void *req, uint32_t len);
int platform_proc_vdss_cfg_download_req(uint8_t seg_valid, uint32_t seg_id, uint32_t length, const uint8_t *data,
                                        uint8_t end);
int platform_proc_fw_ini_cfg_download_req_int(uint8_t seg_valid, uint32_t seg_id, uint32_t length, const uint8_t *data,
                                              uint8_t end, uint32_t type);
/* Indication 0x3F: count blocks of kb kilobytes (at most 52). */
void wlfw_trace_mem_req_ind_build(uint32_t count, uint32_t kb, wlfw_request_mem_ind_msg *ind);
int wlfw_send_trace_mem_req_ind(uint32_t count, uint32_t kb);
/* Indication 0x46 from the trace memory list. */
int wlfw_send_trace_free_ind(void);
/* Forgets the stores and lists (tests). */
void plat_trace_svc_reset(void);
