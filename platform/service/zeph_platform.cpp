/*
 * Firmware service "wlfw": request dispatch, responses and the small
 * request handlers.
 *
 * The ZEPH framework decodes each request on the platform thread (woken
 * through its signal bit 0) and calls wlfw_process_req_cb, which finds
 * the connection's client record, writes the event history and runs the
 * request's handler from a table indexed by message id.  A handler answers
 * its transaction itself; the dispatcher then returns 0 so that the
 * framework never answers a second time.  Requests the service does not
 * support return 4, which the framework answers with error 94.  Handlers of
 * larger concerns live beside this file (zeph_plat_mode.cpp,
 * zeph_plat_cap.cpp, zeph_plat_file.cpp) and in the board-data, INI, host
 * access and tracer modules.
 *
 * Everything here runs on the platform thread and takes no lock; responses
 * go out under the framework's own transaction mutex.  An out-of-memory
 * answer from the framework is the one send failure that stops the image:
 * the service cannot go on without answering.  Every other failure is
 * logged and counted in the history, because a host that leaves in the
 * middle of a request must not be able to stop the image.
 */
#include "platform/service/zeph_platform.h"

#include <cstring>

#include "core/zeph/zeph_idl.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/debug/hw_tracer_common.h"
#include "platform/debug/phy_m3_dump.h"
#include "platform/debug/platform_host_access.h"
#include "platform/hostdata/platform_bdf_and_cal.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_ctx.h"
#include "platform/service/zeph_plat_handlers.h"

zeph_plat_svc_ctx g_zeph_plat_svc;

namespace {

constexpr uint32_t kSentMax = 32;
wlfw_sent_rec g_sent[kSentMax];
uint32_t g_sent_n;
uint8_t g_last_resp[sizeof(wlfw_cal_update_resp_msg)];
uint32_t g_last_resp_len;

constexpr uint32_t kMsgWfcCallStatus = 123;   /* WLAN thread 1's message */
constexpr uint32_t kWfcThread = 1;

/* ---- handlers of one request each -------------------------------------------------- */

int h_ind_register(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len)
{
    return wlfw_handle_ind_register_req(conn, txn, static_cast<const wlfw_ind_register_req_msg *>(req), req_len);
}

int h_bdf_download(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len)
{
    (void)conn;
    const auto *r = wlfw_req_as<wlfw_bdf_download_req_msg>(req, req_len);
    WLAN_LOG(ZEPH_PLAT_LOG_MODULE, ZEPH_PLAT_LOG_LEVEL, "ZEPH Platform: BDF download REQ received, seg_id 0x%x",
             r != nullptr ? r->seg_id : 0u);
    if (zeph_plat_check_state_msg(ZEPH_WLFW_BDF_DOWNLOAD_REQ_V01) != 0)
        return wlfw_send_err_resp(txn, ZEPH_WLFW_BDF_DOWNLOAD_REQ_V01, WLFW_ERR_STATE);
    return platform_proc_bdf_download_req(txn, r);
}

int h_cal_report(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len)
{
    (void)conn;
    WLAN_LOG(ZEPH_PLAT_LOG_MODULE, ZEPH_PLAT_LOG_LEVEL, "ZEPH Platform: Cal report REQ received");
    /* A host with two clients must go through the board-data states first;
     * a single client may report at any time. */
    if (zeph_plat_check_state_msg(ZEPH_WLFW_CAL_REPORT_REQ_V01) != 0 && zeph_plat_host_num_clients() == 2)
        return wlfw_send_err_resp(txn, ZEPH_WLFW_CAL_REPORT_REQ_V01, WLFW_ERR_STATE);
    return platform_proc_cal_report_req(txn, wlfw_req_as<wlfw_cal_report_req_msg>(req, req_len));
}

int h_cal_download(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len)
{
    (void)conn;
    return platform_proc_cal_download_req(txn, wlfw_req_as<wlfw_cal_download_req_msg>(req, req_len));
}

int h_cal_update(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len)
{
    (void)conn;
    return platform_proc_cal_update_req(txn, wlfw_req_as<wlfw_cal_update_req_msg>(req, req_len));
}

int h_ini(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len)
{
    (void)conn;
    const auto *r = wlfw_req_as<wlfw_ini_req_msg>(req, req_len);
    WLAN_LOG(ZEPH_PLAT_LOG_MODULE, ZEPH_PLAT_LOG_LEVEL, "ZEPH Platform: INI REQ received, debug mode = %d",
             r != nullptr ? r->value : 0u);
    if (r == nullptr)
        return wlfw_send_err_resp(txn, ZEPH_WLFW_INI_V01, WLFW_ERR_INVALID);
    uint8_t kind = plat_ctx.kind;
    if (kind == PLAT_KIND_0 || kind == PLAT_KIND_1 || kind == PLAT_KIND_3) {
        if (r->value_valid)
            plat_ctx.fwlog_disable = r->value == 1 ? 0 : 1;
        WLAN_LOG(ZEPH_PLAT_LOG_MODULE, ZEPH_PLAT_LOG_LEVEL,
                 "ZEPH Platform: recieved INI REQ, enablefwlog_valid = %d, enablefwlog = %d", r->value_valid, r->value);
    } else if (r->value_valid) {
        WLAN_LOG(ZEPH_PLAT_LOG_MODULE, ZEPH_PLAT_LOG_LEVEL,
                 "ZEPH Platform: recieved INI REQ, enablefwlog_valid = %d, enablefwlog = %d", r->value_valid, r->value);
    } else {
        WLAN_LOG(ZEPH_PLAT_LOG_MODULE, ZEPH_PLAT_LOG_LEVEL,
                 "ZEPH Platform: Did not recieve INI REQ, enablefwlog_valid = %d, enablefwlog = %d", r->value_valid,
                 r->value);
    }
    return wlfw_send_ok_resp(txn, ZEPH_WLFW_INI_V01);
}

int h_athdiag_read(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len)
{
    (void)conn;
    return plat_breldiag_read_req(txn, wlfw_req_as<wlfw_athdiag_read_req_msg>(req, req_len));
}

int h_athdiag_write(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len)
{
    (void)conn;
    return plat_breldiag_write_req(txn, wlfw_req_as<wlfw_athdiag_write_req_msg>(req, req_len));
}

}  // namespace

bool zeph_plat_mac_addr_get(uint8_t out[WLFW_MAX_MAC_ADDR])
{
    if (!g_zeph_plat_svc.mac_addr_valid)
        return false;
    memcpy(out, g_zeph_plat_svc.mac_addr, WLFW_MAX_MAC_ADDR);
    return true;
}

namespace {

int h_mac_addr(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len)
{
    (void)conn;
    WLAN_LOG(ZEPH_PLAT_LOG_MODULE, ZEPH_PLAT_LOG_LEVEL, "ZEPH Platform: MAC addr REQ received");
    const auto *r = wlfw_req_as<wlfw_mac_addr_req_msg>(req, req_len);
    if (r == nullptr)
        return wlfw_send_err_resp(txn, ZEPH_WLFW_MAC_ADDR_V01, WLFW_ERR_INVALID);
    const uint8_t *m = r->mac_addr;
    if (r->mac_addr_valid) {
        memcpy(g_zeph_plat_svc.mac_addr, m, WLFW_MAX_MAC_ADDR);
        g_zeph_plat_svc.mac_addr_valid = 1;
        WLAN_LOG(ZEPH_PLAT_LOG_MODULE, ZEPH_PLAT_LOG_LEVEL,
                 "Valid mac addr received from modem NV: %x : %x : %x : %x : %x : %x", m[0], m[1], m[2], m[3], m[4],
                 m[5]);
        return wlfw_send_ok_resp(txn, ZEPH_WLFW_MAC_ADDR_V01);
    }
    bool all_zero = true;
    for (uint32_t i = 0; i < WLFW_MAX_MAC_ADDR; i++)
        all_zero = all_zero && m[i] == 0;
    /* An all-zero enquiry asks whether the image knows an address; the
     * diag channel that would report it is not open in this image. */
    if (!all_zero || g_zeph_plat_svc.mac_addr_valid)
        return wlfw_send_ok_resp(txn, ZEPH_WLFW_MAC_ADDR_V01);
    wlfw_generic_resp_msg resp = {};
    resp.resp.result = 0;
    resp.resp.error = WLFW_ERR_NO_MAC;
    return wlfw_send_resp(txn, ZEPH_WLFW_MAC_ADDR_V01, &resp, sizeof(resp));
}

int h_trace_mem_info(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len)
{
    return hw_tracer_mem_info_req(conn, txn, wlfw_req_as<wlfw_trace_mem_info_req_msg>(req, req_len), req_len);
}

int h_shutdown(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len)
{
    (void)conn;
    WLAN_LOG(ZEPH_PLAT_LOG_MODULE, ZEPH_PLAT_LOG_LEVEL, "ZEPH Platform: Shutdown req recvd");
    const auto *r = wlfw_req_as<wlfw_shutdown_req_msg>(req, req_len);
    if (r == nullptr)
        return wlfw_send_err_resp(txn, ZEPH_WLFW_SHUTDOWN_V01, WLFW_ERR_INVALID);
    if (r->value_valid)
        plat_ctx.plat_state = PLAT_STATE_SHUTDOWN;
    WLAN_LOG(ZEPH_PLAT_LOG_MODULE, ZEPH_PLAT_LOG_LEVEL, "ZEPH Platform: platform state %d", plat_ctx.plat_state);
    return wlfw_send_ok_resp(txn, ZEPH_WLFW_SHUTDOWN_V01);
}

int h_trace_cfg_download(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len)
{
    return hw_tracer_cfg_download_req(conn, txn, wlfw_req_as<wlfw_trace_config_download_req_msg>(req, req_len));
}

int h_wfc_call_status(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len)
{
    (void)conn;
    const auto *r = wlfw_req_as<wlfw_wfc_call_status_req_msg>(req, req_len);
    if (r == nullptr)
        return wlfw_send_err_resp(txn, ZEPH_WLFW_WFC_CALL_STATUS_V01, WLFW_ERR_INVALID);
    /* The call status is the real-time thread's business; before the WLAN
     * threads exist nobody can take it, and the host hears so. */
    cmnos_thread_blk *t = cmnos_thread_get_by_id(kWfcThread);
    if (t == nullptr || cmnos_thread_msg_send(t, kMsgWfcCallStatus, 0, r->status, (uint32_t)r->twt_ie, 0) == 0)
        return wlfw_send_err_resp(txn, ZEPH_WLFW_WFC_CALL_STATUS_V01, WLFW_ERR_STATE);
    return wlfw_send_ok_resp(txn, ZEPH_WLFW_WFC_CALL_STATUS_V01);
}

int h_device_info(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len)
{
    (void)conn;
    /* The device-information answer belongs to platforms with a bus of
     * their own; here the request only moves the service state. */
    if (zeph_plat_check_state_msg(ZEPH_WLFW_DEVICE_INFO_V01) != 0)
        return wlfw_send_err_resp(txn, ZEPH_WLFW_DEVICE_INFO_V01, WLFW_ERR_STATE);
    if (req == nullptr || req_len == 0)
        return wlfw_send_err_resp(txn, ZEPH_WLFW_DEVICE_INFO_V01, WLFW_ERR_INVALID);
    return ZEPH_CSI_NO_ERR;
}

int h_m3_dump_upload_done(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len)
{
    (void)conn;
    const auto *r = wlfw_req_as<wlfw_m3_dump_upload_done_req_msg>(req, req_len);
    if (r == nullptr) {
        WLAN_LOG(ZEPH_PLAT_LOG_MODULE, ZEPH_PLAT_LOG_LEVEL, "wlfw_handle_m3_dump_upload_done invalid data received");
        return wlfw_send_err_resp(txn, ZEPH_WLFW_M3_DUMP_UPLOAD_DONE_V01, WLFW_ERR_INVALID);
    }
    phy_m3_dump_upload_done(r->status);
    return wlfw_send_ok_resp(txn, ZEPH_WLFW_M3_DUMP_UPLOAD_DONE_V01);
}

int h_soc_wake(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len)
{
    (void)conn, (void)req, (void)req_len;
    return wlfw_send_err_resp(txn, ZEPH_WLFW_SOC_WAKE_V01, WLFW_ERR_UNSUPPORTED);
}

/* Power save and thermal mitigation: taken, answered by nobody (the host
 * does not wait for these). */
int h_no_response(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len)
{
    (void)conn, (void)txn, (void)req, (void)req_len;
    return ZEPH_CSI_NO_ERR;
}

int h_restart_level(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len)
{
    (void)conn;
    const auto *r = wlfw_req_as<wlfw_restart_level_req_msg>(req, req_len);
    if (r == nullptr)
        return wlfw_send_err_resp(txn, ZEPH_WLFW_RESTART_LEVEL_V01, WLFW_ERR_INVALID);
    if (r->value_valid)
        plat_ctx.restart_level = r->value;
    return wlfw_send_ok_resp(txn, ZEPH_WLFW_RESTART_LEVEL_V01);
}

int h_ini_file_download(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len)
{
    (void)conn;
    return platform_proc_fw_ini_cfg_download_req_int(txn, static_cast<const wlfw_ini_file_download_req_msg *>(req),
                                                     req_len);
}

/* Auxiliary microcontroller and TME-lite information: nothing of them is
 * kept in this image; the host only needs the acknowledgement. */
int h_ack_only(zeph_csi_txn_handle txn, uint32_t msg_id, const void *req, uint32_t req_len)
{
    if (req == nullptr || req_len == 0)
        return wlfw_send_err_resp(txn, msg_id, WLFW_ERR_INVALID);
    return wlfw_send_ok_resp(txn, msg_id);
}

int h_aux_uc_info(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len)
{
    (void)conn;
    return h_ack_only(txn, ZEPH_WLFW_AUX_UC_INFO_V01, req, req_len);
}

int h_tme_lite_info(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len)
{
    (void)conn;
    return h_ack_only(txn, ZEPH_WLFW_TME_LITE_INFO_V01, req, req_len);
}

/* ---- the handler table ---------------------------------------------------------------- */

constexpr uint32_t kFirstReq = ZEPH_WLFW_IND_REGISTER_V01;
constexpr uint32_t kLastReq = ZEPH_WLFW_TME_LITE_INFO_V01;

/* Indexed by message id - 0x20; null marks an unsupported request. */
const zeph_plat_req_handler k_handlers[kLastReq - kFirstReq + 1] = {
    /* 0x20 */ h_ind_register,
    /* 0x21 */ nullptr,
    /* 0x22 */ wlfw_handle_wlan_mode_req,
    /* 0x23 */ wlfw_handle_wlan_cfg_req,
    /* 0x24 */ wlfw_handle_cap_req,
    /* 0x25 */ h_bdf_download,
    /* 0x26 */ h_cal_report,
    /* 0x27 */ h_cal_download,
    /* 0x28 */ nullptr,
    /* 0x29 */ h_cal_update,
    /* 0x2A */ nullptr,
    /* 0x2B */ nullptr,
    /* 0x2C */ nullptr,
    /* 0x2D */ nullptr,
    /* 0x2E */ nullptr,
    /* 0x2F */ h_ini,
    /* 0x30 */ h_athdiag_read,
    /* 0x31 */ h_athdiag_write,
    /* 0x32 */ nullptr,
    /* 0x33 */ h_mac_addr,
    /* 0x34 */ wlfw_handle_host_cap_req,
    /* 0x35 */ nullptr,
    /* 0x36 */ wlfw_handle_remote_ddr_mem_req,
    /* 0x37 */ nullptr,
    /* 0x38 */ nullptr,
    /* 0x39 */ nullptr,
    /* 0x3A */ nullptr,
    /* 0x3B */ nullptr,
    /* 0x3C */ wlfw_handle_m3_info_req,
    /* 0x3D */ nullptr,
    /* 0x3E */ nullptr,
    /* 0x3F */ nullptr,
    /* 0x40 */ h_trace_mem_info,
    /* 0x41 */ nullptr,
    /* 0x42 */ wlfw_handle_file_data_req,
    /* 0x43 */ h_shutdown,
    /* 0x44 */ h_trace_cfg_download,
    /* 0x45 */ h_wfc_call_status,
    /* 0x46 */ nullptr,
    /* 0x47 */ nullptr,
    /* 0x48 */ nullptr,
    /* 0x49 */ nullptr,
    /* 0x4A */ nullptr,
    /* 0x4B */ nullptr,
    /* 0x4C */ h_device_info,
    /* 0x4D */ nullptr,
    /* 0x4E */ h_m3_dump_upload_done,
    /* 0x4F */ h_soc_wake,
    /* 0x50 */ h_no_response,
    /* 0x51 */ nullptr,
    /* 0x52 */ nullptr,
    /* 0x53 */ h_no_response,
    /* 0x54 */ nullptr,
    /* 0x55 */ h_restart_level,
    /* 0x56 */ h_ini_file_download,
    /* 0x57 */ wlfw_handle_phy_cap_req,
    /* 0x58 */ nullptr,
    /* 0x59 */ nullptr,
    /* 0x5A */ h_aux_uc_info,
    /* 0x5B */ h_tme_lite_info,
};
static_assert(sizeof(k_handlers) / sizeof(k_handlers[0]) == 0x3C, "one row per request id 0x20..0x5B");

zeph_plat_req_handler handler_of(uint32_t msg_id)
{
    if (msg_id < kFirstReq || msg_id > kLastReq)
        return nullptr;
    return k_handlers[msg_id - kFirstReq];
}

}  // namespace

int wlfw_process_req_cb(void *conn, zeph_csi_txn_handle txn, uint32_t msg_id, void *req,
                        uint32_t req_len, void *service_cookie)
{
    (void)service_cookie;
    zeph_plat_client_rec *rec = wlfw_client_find(conn);
    if (rec == nullptr) {
        zeph_event_history_log(msg_id & 0xFFFFu, ZEPH_HIST_REQ_IN, 8);
        return ZEPH_CSI_CB_INTERNAL_ERR;
    }
    return wlfw_dispatch_req(rec, conn, txn, msg_id, req, req_len);
}

int wlfw_dispatch_req(zeph_plat_client_rec *rec, void *conn, zeph_csi_txn_handle txn, uint32_t msg_id,
                      void *req, uint32_t req_len)
{
    (void)rec;
    zeph_event_history_log(msg_id, ZEPH_HIST_REQ_IN, 0);

    zeph_plat_req_handler h = handler_of(msg_id);
    if (h == nullptr) {
        WLAN_LOG(ZEPH_PLAT_LOG_MODULE, ZEPH_PLAT_LOG_LEVEL, "zeph_id 0x%x response value 0x%x", msg_id,
                 (uint32_t)ZEPH_CSI_UNSUPPORTED);
        zeph_event_history_log(msg_id, ZEPH_HIST_REQ_DONE, ZEPH_CSI_UNSUPPORTED);
        return ZEPH_CSI_CB_UNSUPPORTED_ERR;
    }
    int resp_err = h(conn, txn, req, req_len);
    WLAN_LOG(ZEPH_PLAT_LOG_MODULE, ZEPH_PLAT_LOG_LEVEL, "zeph_id 0x%x response value 0x%x", msg_id, resp_err);
    A_ASSERT(resp_err != ZEPH_CSI_NO_MEM);
    zeph_event_history_log(msg_id, ZEPH_HIST_REQ_DONE, (uint32_t)resp_err);
    return ZEPH_CSI_CB_NO_ERR;
}

/* ---- responses ------------------------------------------------------------------------------ */

int wlfw_send_resp(zeph_csi_txn_handle txn, uint32_t msg_id, const void *resp, uint32_t len)
{
    wlfw_sent_note(msg_id, 1, resp, len);
    /* Until the platform thread has registered the service there is no
     * transaction to answer: the handlers then run only under test, and
     * the record above is their only receiver. */
    if (g_zeph_plat_svc.handle == 0)
        return ZEPH_CSI_NO_ERR;
    return zeph_csi_send_resp(txn, msg_id, resp, len);
}

void wlfw_resp_set_err(wlfw_resp_result *r, uint16_t error, uint32_t msg_id)
{
    r->result = 1;
    r->error = error;
    WLAN_LOG(ZEPH_PLAT_LOG_MODULE, ZEPH_PLAT_LOG_LEVEL, "Error code 0x%x in msg_id 0x%x", (uint32_t)error, msg_id);
}

/* A refusal carries the result TLV alone, whatever the message's own
 * response record: the encoder takes a record only of that record's exact
 * size, so the generic record sent as a larger message's response would
 * never reach the host (and its transaction would stay open). */
int wlfw_send_err_resp(zeph_csi_txn_handle txn, uint32_t msg_id, uint16_t error)
{
    wlfw_generic_resp_msg resp = {};
    wlfw_resp_set_err(&resp.resp, error, msg_id);
    wlfw_sent_note(msg_id, 1, &resp, sizeof(resp));
    if (g_zeph_plat_svc.handle == 0)
        return ZEPH_CSI_NO_ERR;
    uint8_t tlv[7];
    (void)zeph_idl_encode_resp_result(resp.resp.result, resp.resp.error, tlv, sizeof(tlv));
    return zeph_csi_send_resp_raw(txn, msg_id, tlv, sizeof(tlv));
}

int wlfw_send_ok_resp(zeph_csi_txn_handle txn, uint32_t msg_id)
{
    wlfw_generic_resp_msg resp = {};
    return wlfw_send_resp(txn, msg_id, &resp, sizeof(resp));
}

/* ---- the record of the last sends ----------------------------------------------------------- */

void wlfw_sent_note(uint32_t msg_id, uint32_t is_resp, const void *msg, uint32_t len)
{
    if (is_resp) {
        g_last_resp_len = len < sizeof(g_last_resp) ? len : (uint32_t)sizeof(g_last_resp);
        if (msg != nullptr)
            memcpy(g_last_resp, msg, g_last_resp_len);
    }
    if (g_sent_n >= kSentMax)
        return;
    wlfw_sent_rec *r = &g_sent[g_sent_n++];
    memset(r, 0, sizeof(*r));
    r->msg_id = msg_id;
    r->is_resp = is_resp;
    r->len = len;
    if (msg != nullptr)
        memcpy(r->head, msg, len < sizeof(r->head) ? len : sizeof(r->head));
}

uint32_t zeph_plat_host_num_clients(void)
{
    return plat_ctx.host_cap.num_clients_valid ? plat_ctx.host_cap.num_clients : 0;
}

void zeph_plat_host_num_clients_set(uint32_t n)
{
    plat_ctx.host_cap.num_clients_valid = 1;
    plat_ctx.host_cap.num_clients = n;
}

uint32_t wlfw_sent_count(void)
{
    return g_sent_n;
}

const wlfw_sent_rec *wlfw_sent_get(uint32_t i)
{
    return i < g_sent_n ? &g_sent[i] : nullptr;
}

const uint8_t *wlfw_last_resp(uint32_t *len)
{
    if (len != nullptr)
        *len = g_last_resp_len;
    return g_last_resp;
}

void wlfw_sent_clear(void)
{
    g_sent_n = 0;
    g_last_resp_len = 0;
}
