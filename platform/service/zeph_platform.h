/*
 * Firmware service "wlfw": the image's service on the host's ZEPH channel.
 *
 * The platform thread registers it (zeph_platform_register) and the ZEPH
 * framework runs every callback on that thread, woken through its signal
 * bit 0.  Requests are decoded by the framework into the structures of
 * platform/service/wlfw_service_v01.h and dispatched to their handlers here; the
 * board-data transfer, the INI download, the client table and the service
 * state machine live in files of their own and meet through this header.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/zeph/zeph_csi.h"
#include "platform/service/wlfw_service_v01.h"

/* ---- the service context --------------------------------------------------------- */

/* Reader of a file transfer to the host: fills at most cap bytes into buf,
 * stores the count in *out_len; returns 0 when the file has no more data. */
typedef uint32_t (*wlfw_file_reader)(uint8_t *buf, uint32_t *out_len, uint32_t cap);

struct wlfw_file_xfer {
    uint32_t active;
    wlfw_file_reader reader;
    uint32_t next_seg_id;
    uint32_t total_size;
    uint32_t remaining;
};

struct zeph_plat_svc_ctx {
    zeph_csi_service_handle handle;   /* written by the framework at registration */
    zeph_csi_os_params os_params;     /* wake-up record: platform thread signal, mask 1 */
    uint32_t instance_id;
    uint8_t mac_addr_valid;
    uint8_t mac_addr[WLFW_MAX_MAC_ADDR];
    uint64_t m3_addr;
    uint32_t m3_size;
    wlfw_file_xfer file;
};
extern zeph_plat_svc_ctx g_zeph_plat_svc;

/* The MAC address the host gave with request 0x33: true and the six
 * bytes in out when it gave one. */
bool zeph_plat_mac_addr_get(uint8_t out[WLFW_MAX_MAC_ADDR]);

/* ---- framework callbacks (platform thread) ---------------------------------------- */
int zeph_plat_connect_cb(zeph_csi_client_handle client, void *service_cookie, void **conn);
void zeph_plat_disconnect_cb(void *conn, void *service_cookie);
int wlfw_process_req_cb(void *conn, zeph_csi_txn_handle txn, uint32_t msg_id, void *req,
                        uint32_t req_len, void *service_cookie);

/* ---- the client table -------------------------------------------------------------- */
#define WLFW_MAX_CLIENTS 5u
#define WLFW_SPECIAL_CLIENT_ID 0x444D4F4Eu

struct zeph_plat_client_rec {
    zeph_csi_client_handle handle;    /* 0: free */
    wlfw_ind_register_req_msg req;    /* the client's indication-register request */
    uint64_t fw_status_mask;
};
extern zeph_plat_client_rec g_zeph_plat_clients[WLFW_MAX_CLIENTS];
extern uint8_t g_zeph_plat_client_count;

/* The record of a connection, or null. */
zeph_plat_client_rec *wlfw_client_find(void *conn);
/* Runs the request of a known client through the handler table; the
 * framework's callback status. */
int wlfw_dispatch_req(zeph_plat_client_rec *rec, void *conn, zeph_csi_txn_handle txn, uint32_t msg_id,
                      void *req, uint32_t req_len);
/* Indication register (0x20); the handler's status. */
int wlfw_handle_ind_register_req(void *conn, zeph_csi_txn_handle txn,
                                 const wlfw_ind_register_req_msg *req, uint32_t req_len);
/* The memory request indication (0x35), sent at most once; its checks run
 * in order (kind, state, once, client count).  The send's status, or -1
 * when a check stopped it. */
int zeph_plat_send_mem_req_ind(uint32_t client_count);

/* ---- the service state machine and its event history ------------------------------ */
#define ZEPH_PLAT_STATE_ARG_NONE 0x80000001u
/* 0 allowed (the state may have moved), -1 refused (logged). */
int zeph_plat_check_state(uint32_t msg_id, uint32_t arg);
int zeph_plat_check_state_msg(uint32_t msg_id);

enum { ZEPH_HIST_REQ_IN = 0, ZEPH_HIST_REQ_DONE = 1, ZEPH_HIST_IND_SENT = 2 };
#define ZEPH_EVENT_HISTORY_LEN 32u
struct zeph_event_hist_ent {
    uint16_t msg_id;
    uint16_t event;
    uint16_t state;
    uint16_t result;
    uint32_t time;
};
void zeph_event_history_log(uint32_t msg_id, uint32_t event, uint32_t result);
const zeph_event_hist_ent *zeph_event_history(uint8_t *next_idx);

/* ---- INI configuration download (0x56) ---------------------------------------------- */
int platform_proc_fw_ini_cfg_download_req_int(zeph_csi_txn_handle txn,
                                              const wlfw_ini_file_download_req_msg *req,
                                              uint32_t req_len);

/* ---- file transfer to the host (0x41 / 0x42) ---------------------------------------- */
/* 2 while a transfer runs; else the status of indication 0x41. */
int wlfw_file_save(const char *name, wlfw_file_reader reader, uint32_t size);

/* ---- responses and indications -------------------------------------------------------- */
/* Sets {result 1, error} and logs "Error code 0x%x in msg_id 0x%x". */
void wlfw_resp_set_err(wlfw_resp_result *r, uint16_t error, uint32_t msg_id);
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

/* Memory request for trace memory (0x3F), kilobytes of type 6. */
int zeph_plat_send_trace_req_mem_ind(uint32_t kb);

/* The host's num_clients (host capability TLV 0x10). */
uint32_t zeph_plat_host_num_clients(void);

/* ---- a record of the last sends, for debugging and tests --------------------------------- */
/* Every response and indication passes through here before the framework. */
void wlfw_sent_note(uint32_t msg_id, uint32_t is_resp, const void *msg, uint32_t len);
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
