/*
 * The WLAN firmware service "wlfw" of the PCIe-radio image (service 0x45,
 * instance 0x51): the state it keeps, the callbacks the platform thread
 * registers with the service-message layer, the dispatcher, the state
 * machine that gates every message, the indications and the event
 * history.  The layer runs every callback on the platform thread, woken
 * through its signal bit 0; indications may also be sent from WLAN
 * threads (under the send lock).
 */
#pragma once

#include <cstdint>

#include "core/zeph/zeph_csi.h"
#include "kora/kora.h"
#include "platform/service/wlfw_service_v01.h"

#define WLFW_CLIENT_SLOTS 5u
#define WLFW_MODEM_CLIENT_ID 0x444D4F4Eu
#define WLFW_CFG_WORD 0xEA600019u

/* Error codes of the response head. */
#define WLFW_ERR_ARG 0x30u
#define WLFW_ERR_STATE 0x5Au
#define WLFW_ERR_UNSUPPORTED 0x5Eu
#define WLFW_ERR_BDF 0x2Eu
#define WLFW_ERR_CAL 0x32u
#define WLFW_ERR_NO_MAC 0x35u
#define WLFW_ERR_NO_BAR_ADDR 0x10Eu
#define WLFW_ERR_NO_BAR_SIZE 0x14Au

/* The state check's argument for every message but the mode request. */
#define WLFW_NO_MODE 0x80000001u
/* wlfw_send_ind_to_clients: no client took the indication. */
#define WLFW_IND_NOT_SENT 9

/* One client slot: the handle (0 = free), the copy of its last indication
 * registration from offset 4 (client-id valid byte at slot offset 14, the
 * client id at 16) and its firmware status mask at offset 56. */
struct wlfw_client {
    zeph_csi_client_handle handle;
    uint8_t ind_reg[52];
    uint64_t fw_status_mask;
};
static_assert(sizeof(wlfw_client) == 64, "client slot of 64 bytes");

/* Firmware status mask bits. */
#define WLFW_STATUS_REGISTERED 0x1ull
#define WLFW_STATUS_FW_READY 0x2ull
#define WLFW_STATUS_EXTRA 0xCull
#define WLFW_STATUS_MEM_READY 0x8ull

enum : uint16_t { WLFW_HIST_REQ = 0, WLFW_HIST_ANSWERED = 1, WLFW_HIST_IND = 2 };
#define WLFW_HIST_ROWS 32u
struct wlfw_hist_row {
    uint16_t msg_id;
    uint16_t event;
    uint16_t state;
    uint16_t arg;
    uint32_t tick;
};
static_assert(sizeof(wlfw_hist_row) == 12, "history row of 12 bytes");

struct wlfw_state_t {
    zeph_csi_service_handle handle;
    zeph_csi_os_params os_params;
    uint32_t instance_id;
    wlfw_client clients[WLFW_CLIENT_SLOTS];
    uint8_t num_clients; /* slots with a handle whose client registered */
    uint32_t modem_client;
    uint32_t fw_status_extra;
    uint32_t cfg_word;
    kora_mutex_t lock;
    kora_mutex_t send_lock;
    kora_signal_t sig;
    wlfw_hist_row hist[WLFW_HIST_ROWS];
    uint8_t hist_idx;
    volatile uint32_t progress;
};
extern wlfw_state_t wlfw_state;

/* The service's interface description. */
const zeph_idl_service_object *wlfw_service_obj(void);

int wlfw_client_connect_cb(zeph_csi_client_handle client, void *service_cookie, void **conn);
void wlfw_client_disconnect_cb(void *conn, void *service_cookie);
int wlfw_process_req_cb(void *conn, zeph_csi_txn_handle txn, uint32_t msg_id, void *req, uint32_t req_len,
                        void *service_cookie);
/* The dispatcher: 0 when a handler ran, 4 for an id it does not serve
 * (the layer then answers "not supported"). */
int wlfw_process_req_msg(wlfw_client *slot, zeph_csi_txn_handle txn, uint32_t msg_id, void *req, uint32_t req_len);

/* Checks and advances the service state for a message about to be
 * received or sent: 0 allowed, -1 refused (logged). */
int zeph_plat_check_state(uint32_t msg_id, uint32_t mode);
void zeph_event_history_log(uint32_t msg_id, uint32_t event, uint32_t arg);

/* Sends an indication to every client that enabled it: the last send's
 * result, or 9 when no client got it.  A send result of 7 stops the
 * image. */
int wlfw_send_ind_to_clients(uint32_t msg_id, const void *ind, uint32_t len);
/* Indication 0x41 (file save) with the caller's payload, to the
 * registered clients. */
int wlfw_send_trace_save_ind(const wlfw_file_save_ind_msg *ind);
/* One indication to one client under the send lock. */
int wlfw_send_ind(zeph_csi_client_handle client, uint32_t msg_id, const void *ind, uint32_t len);
/* Sets the head to {1, error} and logs it. */
void wlfw_log_msg_error(wlfw_resp_result *r, uint32_t msg_id, uint32_t error);
/* A response of the message's own record (len bytes of it). */
int wlfw_send_resp_msg(zeph_csi_txn_handle txn, uint32_t msg_id, const void *resp, uint32_t len);
/* A refusal in the message's own record of len bytes: the record is
 * cleared, its head set to {1, error}; only the result reaches the wire. */
int wlfw_send_err_msg(zeph_csi_txn_handle txn, uint32_t msg_id, uint32_t error, void *resp, uint32_t len);
/* The 8-byte head alone: {0, 0}, or {1, error}. */
int wlfw_send_resp(zeph_csi_txn_handle txn, uint32_t msg_id, uint32_t result, uint32_t error);
int wlfw_send_ok(zeph_csi_txn_handle txn, uint32_t msg_id);
int wlfw_send_err(zeph_csi_txn_handle txn, uint32_t msg_id, uint32_t error);

/* FW-ready (0x21) and FW-init-done (0x38), each when the state allows. */
int wlfw_send_fw_ready_ind(void);
int wlfw_send_fw_init_done_ind(void);

/* The number of clients the host announced in its capability request (0
 * when it gave none). */
uint32_t wlfw_host_num_clients(void);

/* The last response the service gave, kept for a crash dump's reader (and
 * the tests): its id, head, record length and a count of responses. */
struct wlfw_resp_note {
    uint32_t msg_id;
    uint32_t result;
    uint32_t error;
    uint32_t len;
    uint32_t count;
    uint8_t rec[64]; /* the record's first bytes */
};
extern wlfw_resp_note wlfw_last_resp;

/* ---- request handlers (zeph_plat_cfg.cpp) ------------------------------------------ */
/* Host mode -> firmware mode: 0-4 as they are, 5 -> 6, 6 -> 7, 7 -> 5,
 * any other -> 8. */
uint8_t plat_host_mode_to_fw_mode(uint32_t mode);
int wlfw_handle_ind_register_req(wlfw_client *slot, zeph_csi_txn_handle txn, const void *req, uint32_t len);
int wlfw_handle_wlan_mode_req(zeph_csi_txn_handle txn, const void *req, uint32_t len);
int wlfw_handle_wlan_cfg_req(zeph_csi_txn_handle txn, const void *req, uint32_t len);
int wlfw_handle_cap_req(zeph_csi_txn_handle txn);
int wlfw_handle_host_cap_req(zeph_csi_txn_handle txn, const void *req, uint32_t len);
int wlfw_handle_remote_ddr_mem_req(zeph_csi_txn_handle txn, const void *req, uint32_t len);
int wlfw_handle_m3_download_req(zeph_csi_txn_handle txn, const void *req, uint32_t len);
int wlfw_handle_device_info_req(zeph_csi_txn_handle txn);
int wlfw_handle_m3_dump_upload_done(uint32_t msg_id, zeph_csi_txn_handle txn, const void *req, uint32_t len);
int wlfw_handle_mac_addr_req(zeph_csi_txn_handle txn, const void *req, uint32_t len);
int wlfw_handle_ini_req(zeph_csi_txn_handle txn, const void *req, uint32_t len);
int wlfw_handle_shutdown_req(zeph_csi_txn_handle txn, const void *req, uint32_t len);
int wlfw_handle_restart_level_req(zeph_csi_txn_handle txn, const void *req, uint32_t len);
int wlfw_handle_version_req(zeph_csi_txn_handle txn);
/* Sends indication 0x4D to the clients. */
int wlfw_send_m3_dump_upload_req_ind(const wlfw_m3_dump_upload_req_ind_msg *ind);
