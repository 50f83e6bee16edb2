/*
 * Firmware service "wlfw": the request handlers that the dispatcher of
 * zeph_platform.cpp calls from its table, and the few things they share.
 *
 * Every handler runs on the platform thread, one at a time, gets the
 * structure the framework decoded (or null) with its length, answers the
 * transaction itself and returns the status of that answer.  A structure
 * shorter than the handler's message structure counts as missing: no
 * handler reads past req_len.
 */
#pragma once

#include <cstdint>

#include "platform/service/zeph_platform.h"

#define ZEPH_PLAT_LOG_MODULE 0
#define ZEPH_PLAT_LOG_LEVEL 4

/* The error answer to a missing request or an invalid content. */
#define WLFW_ERR_INVALID 48u
/* The error answer to a request that the service state refuses. */
#define WLFW_ERR_STATE 90u
#define WLFW_ERR_UNSUPPORTED 94u
#define WLFW_ERR_NO_MAC 53u

typedef int (*zeph_plat_req_handler)(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len);

/* The request as T, or null when it is missing or shorter than T. */
template <typename T>
inline const T *wlfw_req_as(const void *req, uint32_t req_len)
{
    if (req == nullptr || req_len < sizeof(T))
        return nullptr;
    return static_cast<const T *>(req);
}

/* Answers {result 1, error} with a result-only response. */
int wlfw_send_err_resp(zeph_csi_txn_handle txn, uint32_t msg_id, uint16_t error);
/* Answers success with a result-only response. */
int wlfw_send_ok_resp(zeph_csi_txn_handle txn, uint32_t msg_id);

/* ---- WLAN mode and configuration (zeph_plat_mode.cpp) --------------------------- */
int wlfw_handle_wlan_mode_req(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len);
int wlfw_handle_wlan_cfg_req(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len);

/* What the mode request starts and stops; tests replace the entries. */
struct wlfw_mode_ops {
    void (*init)(uint8_t enable_hw_debug);   /* platform_init */
    void (*deinit)(void);                    /* platform_deinit */
    void (*raise_sig)(uint32_t bit);         /* platform thread signal */
};
extern wlfw_mode_ops g_wlfw_mode_ops;
/* The platform signal bit that stops the service after mode off. */
#define PLAT_SIG_SVC_STOP 20u
/* Host WLAN mode -> firmware mode (8 for a mode above 7). */
uint8_t wlfw_fw_mode_of(uint32_t mode);

/* ---- capability, host capability, memory, M3 (zeph_plat_cap.cpp) -------------- */
int wlfw_handle_cap_req(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len);
int wlfw_handle_host_cap_req(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len);
int wlfw_handle_remote_ddr_mem_req(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len);
int wlfw_handle_m3_info_req(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len);
int wlfw_handle_phy_cap_req(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len);
/* The stored capability response (built on first use). */
const wlfw_cap_resp_msg *wlfw_cap_resp_get(void);
#define WLFW_FW_VERSION 0x140C864Bu

/* ---- file transfer to the host (zeph_plat_file.cpp) ------------------------------ */
int wlfw_handle_file_data_req(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len);
