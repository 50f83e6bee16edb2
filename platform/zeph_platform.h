/*
 * Firmware service "wlfw": the message structures and the senders that the
 * board-data and calibration transfer uses.
 *
 * The service's dispatcher decodes each request into the structures below
 * and hands them to the transfer's handlers on the platform thread; the
 * handlers answer through wlfw_send_resp and send indications through the
 * senders here.  Optional TLVs carry a valid byte ahead of their value.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/zeph/zeph_csi.h"

#define WLFW_MAX_DATA_SIZE 6144u

#define ZEPH_WLFW_FW_READY_IND_V01 0x21
#define ZEPH_WLFW_BDF_DOWNLOAD_REQ_V01 0x25
#define ZEPH_WLFW_CAL_REPORT_REQ_V01 0x26
#define ZEPH_WLFW_CAL_DOWNLOAD_REQ_V01 0x27
#define ZEPH_WLFW_INITIATE_CAL_DOWNLOAD_IND_V01 0x28
#define ZEPH_WLFW_CAL_UPDATE_REQ_V01 0x29
#define ZEPH_WLFW_INITIATE_CAL_UPDATE_IND_V01 0x2A
#define ZEPH_WLFW_FW_STATUS_IND_V01 0x2C
#define ZEPH_WLFW_FW_INIT_DONE_IND_V01 0x38
#define ZEPH_WLFW_CAL_DONE_IND_V01 0x3E

/* TLV 0x02 of every response: result 0 success / 1 failure, error code. */
struct wlfw_resp_result {
    uint16_t result;
    uint16_t error;
};

/* 0x25 and 0x27 share their shape; 0x27's TLV 0x15 is a u32. */
struct wlfw_bdf_download_req_msg {
    uint8_t file_id;                 /* 0x01 */
    uint8_t opt_10_valid;
    uint32_t opt_10;                 /* 0x10 */
    uint8_t total_size_valid;
    uint32_t total_size;             /* 0x11 */
    uint8_t seg_id_valid;
    uint32_t seg_id;                 /* 0x12 */
    uint8_t data_valid;
    uint32_t data_len;               /* 0x13, u16 count on the wire */
    uint8_t data[WLFW_MAX_DATA_SIZE];
    uint8_t end_valid;
    uint8_t end;                     /* 0x14 */
    uint8_t bdf_type_valid;
    uint8_t bdf_type;                /* 0x15 */
};

struct wlfw_bdf_download_resp_msg {
    wlfw_resp_result resp;
    uint8_t opt_10_valid;
    uint64_t opt_10;
};

struct wlfw_cal_download_req_msg {
    uint8_t file_id;                 /* 0x01 */
    uint8_t opt_10_valid;
    uint32_t opt_10;                 /* 0x10 */
    uint8_t total_size_valid;
    uint32_t total_size;             /* 0x11 */
    uint8_t seg_id_valid;
    uint32_t seg_id;                 /* 0x12 */
    uint8_t data_valid;
    uint32_t data_len;               /* 0x13 */
    uint8_t data[WLFW_MAX_DATA_SIZE];
    uint8_t end_valid;
    uint8_t end;                     /* 0x14 */
    uint8_t opt_15_valid;
    uint32_t opt_15;                 /* 0x15 */
};

struct wlfw_generic_resp_msg {
    wlfw_resp_result resp;
};

#define WLFW_MAX_CAL_REPORT_IDS 5u
struct wlfw_cal_report_req_msg {
    uint32_t meta_data_len;          /* 0x01, u8 count */
    uint32_t meta_data[WLFW_MAX_CAL_REPORT_IDS];
    uint8_t opt_10_valid;
    uint8_t opt_10;                  /* 0x10 */
    uint8_t opt_11_valid;
    uint8_t opt_11;                  /* 0x11 */
    uint8_t xo_cal_data_valid;
    uint64_t xo_cal_data;            /* 0x12 */
};

struct wlfw_cal_update_req_msg {
    uint32_t cal_id;                 /* 0x01 */
    uint32_t seg_id;                 /* 0x02 */
};

struct wlfw_cal_update_resp_msg {
    wlfw_resp_result resp;
    uint8_t file_id_valid;
    uint32_t file_id;                /* 0x10 */
    uint8_t total_size_valid;
    uint32_t total_size;             /* 0x11 */
    uint8_t seg_id_valid;
    uint32_t seg_id;                 /* 0x12 */
    uint8_t data_valid;
    uint32_t data_len;               /* 0x13 */
    uint8_t data[WLFW_MAX_DATA_SIZE];
    uint8_t end_valid;
    uint8_t end;                     /* 0x14 */
    uint8_t opt_15_valid;
    uint32_t opt_15;                 /* 0x15 */
};

struct wlfw_initiate_cal_download_ind_msg {
    uint32_t cal_id;                 /* 0x01 */
    uint8_t opt_10_valid;
    uint32_t opt_10;
    uint8_t opt_11_valid;
    uint32_t opt_11;
};

struct wlfw_initiate_cal_update_ind_msg {
    uint32_t cal_id;                 /* 0x01 */
    uint32_t total_size;             /* 0x02 */
    uint8_t opt_10_valid;
    uint32_t opt_10;
};

struct wlfw_fw_status_ind_msg {
    uint8_t status_valid;
    uint32_t status;                 /* 0x10 */
    uint8_t opt_11_valid;
    uint32_t opt_11;
    uint8_t result_valid;
    uint32_t result;                 /* 0x12 */
};

/* Sends the response of a transaction; the framework's status. */
int wlfw_send_resp(zeph_csi_txn_handle txn, uint32_t msg_id, const void *resp, uint32_t len);
/* Sends an indication to every client that asked for it; the status of the
 * last attempt. */
int wlfw_send_ind(uint32_t msg_id, const void *ind, uint32_t len);

/* Indication senders that try their state check first and send nothing when
 * it refuses: FW ready (0x21), firmware-init done (0x38), calibration done
 * (0x3E). */
int zeph_plat_send_fw_ready_ind(void);
int zeph_plat_send_fw_init_done_ind(void);
int zeph_plat_send_cal_done_ind(void);

/* The host's num_clients (host capability TLV 0x10). */
uint32_t zeph_plat_host_num_clients(void);

/* ---- what this first form keeps of each send, for its tests -------------------------- */
struct wlfw_sent_rec {
    uint32_t msg_id;
    uint32_t is_resp;
    uint32_t len;
    uint8_t head[64];   /* the first bytes of the structure */
};
uint32_t wlfw_sent_count(void);
const wlfw_sent_rec *wlfw_sent_get(uint32_t i);
/* The whole structure of the last response sent. */
const uint8_t *wlfw_last_resp(uint32_t *len);
void wlfw_sent_clear(void);
void zeph_plat_host_num_clients_set(uint32_t n);
