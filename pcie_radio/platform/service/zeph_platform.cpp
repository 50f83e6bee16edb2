/*
 * The WLAN firmware service of the PCIe-radio image (see zeph_platform.h).
 *
 * The service is described by the shared "wlfw" interface tables, so the
 * host's messages decode as they do for the integrated image.  Clients
 * connect into five slots and keep their slot, by client id, across a
 * reconnection.  The dispatcher runs the handler of each served request
 * (0x20 to 0x5B); any other id returns 4, which the layer answers "not
 * supported".  zeph_plat_check_state holds the device-index-3 rows of the
 * service state machine: a message without a row is allowed and leaves the
 * state alone; a refusal logs and returns -1, and the caller answers its
 * own error.
 *
 * A request's decoded record is the host's input: the codec bounds its
 * counts by the arrays it fills, and every handler reads only a record of
 * the full size of its message (a shorter one counts as missing).
 *
 * Everything here runs on the platform thread, except the indication
 * senders, which WLAN threads may call too: the send itself takes the send
 * lock, the walk over the client table does not.  A send result of 7 (the
 * layer is out of memory) stops the image; the service cannot go on
 * without answering.
 */
#include "pcie_radio/platform/service/zeph_platform.h"
#include "pcie_radio/platform/service/zeph_platform_testing.h"

#include <cstring>

#include "core/dal/dal_timetick.h"
#include "core/zeph/zeph_idl.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/mem/platform_host_mem.h"
#include "pcie_radio/platform/platform_bdf_cal.h"
#include "pcie_radio/platform/platform_breldiag.h"
#include "pcie_radio/platform/platform_ctx.h"
#include "pcie_radio/platform/service/zeph_plat_trace.h"

wlfw_state_t wlfw_state;
wlfw_resp_note wlfw_last_resp;

namespace {

[[noreturn]] void svc_assert(const char *function, uint32_t line)
{
    cmnos_assert_fail("zeph_platform", function, line);
}

bool slot_has_id(const wlfw_client &c) { return c.ind_reg[14 - 4] != 0; }

uint32_t slot_id(const wlfw_client &c)
{
    uint32_t id;
    memcpy(&id, &c.ind_reg[16 - 4], sizeof id);
    return id;
}

/* The registered clients: connected slots whose client sent 0x20. */
uint8_t registered_count(void)
{
    uint8_t n = 0;
    for (const wlfw_client &c : wlfw_state.clients)
        if (c.handle != 0 && (c.fw_status_mask & WLFW_STATUS_REGISTERED) != 0)
            n++;
    return n;
}

wlfw_client *slot_of(void *conn)
{
    for (wlfw_client &c : wlfw_state.clients)
        if (&c == conn && c.handle != 0)
            return &c;
    return nullptr;
}

/* The registration bytes {valid, enable} of each indication in the
 * client's copy of its registration request; 0xFF: never sent. */
struct ind_enable {
    uint16_t msg_id;
    uint8_t valid_at;
    uint8_t enable_at; /* 24 for 0x39: a 32-bit word */
};
constexpr ind_enable k_ind_enables[] = {
    {0x21, 0, 1},
    {0x28, 2, 3},
    {0x2A, 4, 5},
    {0x2B, 6, 7},
    {0x2C, 8, 9},
    {0x35, 16, 17},
    {0x37, 18, 19},
    {0x38, 20, 21},
    {0x39, 22, 24},
    {0x3D, 28, 29},
    {0x3E, 30, 31},
    {0x3F, 32, 33},
    {0x41, 34, 35},
    {0x46, 36, 37},
    {0x4B, 38, 39},
    {0x4D, 40, 41},
    {0x51, 42, 43},
    {0x52, 44, 45},
};

bool ind_enabled(const wlfw_client &c, uint32_t msg_id)
{
    for (const ind_enable &e : k_ind_enables) {
        if (e.msg_id != msg_id)
            continue;
        if (c.ind_reg[e.valid_at] == 0)
            return false;
        if (msg_id == 0x39) {
            uint32_t w;
            memcpy(&w, &c.ind_reg[e.enable_at], sizeof w);
            return w != 0;
        }
        return c.ind_reg[e.enable_at] != 0;
    }
    return false;
}

uint8_t state(void) { return plat_ctx.svc_state; }

int allow_to(uint8_t next)
{
    plat_ctx.svc_state = next;
    return 0;
}

int refuse(void) { return -1; }

int check_mode(uint32_t mode)
{
    uint8_t s = state();
    bool ok;
    uint8_t next = 14;
    switch (mode) {
    case 0:
    case 1:
    case 2: ok = s == 13; break;
    case 3:
    case 5:
    case 6: ok = true; break;
    case 4:
        ok = s == 12 || s == 14;
        next = 15;
        break;
    case 7: ok = s == 11; break;
    default: return 0;
    }
    if (ok)
        return allow_to(next);
    PCIE_LOG(0, 5, "zeph_plat_check_state: error - received MODE REQ w/ mode = 0x%x at wrong state %d", mode, s);
    return refuse();
}

int check_init_done(void)
{
    if (state() != 9) {
        PCIE_LOG(0, 5, "zeph_plat_check_state: error - send FW INIT Done at wrong state %d", state());
        return refuse();
    }
    if (plat_ctx.bdf_flag == 0 || plat_ctx.m3_info_flag == 0 || plat_ctx.m3_download_flag == 0 ||
        plat_ctx.type4_flag == 0)
        return refuse();
    if (wlfw_host_num_clients() == 2 && plat_ctx.cal_report_flag == 0)
        return refuse();
    return allow_to(11);
}

int check_seq(uint32_t msg_id, uint8_t from, uint8_t to)
{
    if (state() == from)
        return allow_to(to);
    PCIE_LOG(0, 5, "zeph_plat_check_state: ERROR: wrong state %d to receive msg_id 0x%x", state(), msg_id);
    return refuse();
}

/* 0x25, 0x26 and 0x3C: allowed in 7, 8 or 9 (0x25 also in 18), then 9
 * with their flag set. */
int check_download(uint32_t *flag, bool also_18)
{
    uint8_t s = state();
    if ((s >= 7 && s <= 9) || (also_18 && s == 18)) {
        *flag = 1;
        return allow_to(9);
    }
    return refuse();
}

uint32_t hist_tick(void)
{
    if (plat_ctx.system_timer == nullptr)
        return 0;
    DalTimetickTime64Type t = 0;
    if (DalTimetick_GetTimetick64(plat_ctx.system_timer, &t) != 0)
        return 0;
    return static_cast<uint32_t>(t);
}

}  // namespace

const zeph_idl_service_object *wlfw_service_obj(void) { return wlfw_get_service_object_v01(); }

uint32_t wlfw_host_num_clients(void) { return plat_ctx.host_cap.num_clients_valid ? plat_ctx.host_cap.num_clients : 0; }

int zeph_plat_check_state(uint32_t msg_id, uint32_t mode)
{
    uint8_t s = state();
    switch (msg_id) {
    case ZEPH_WLFW_HOST_CAP_V01:
        if (s == 0) {
            plat_ctx.host_cap_flag = 1;
            return allow_to(3);
        }
        PCIE_LOG(0, 5, "zeph_plat_check_state: error - received HOST_CAP_REQ at wrong state %d", s);
        return refuse();
    case ZEPH_WLFW_REQUEST_MEM_IND_V01:
        if (s == 3 || s == 4)
            return allow_to(4);
        PCIE_LOG(
            0, 5, "zeph_plat_check_state: WARNING: wrong state to send remote ddr mem cfg indication, state = %d", s);
        return refuse();
    case ZEPH_WLFW_RESPOND_MEM_V01: return check_seq(msg_id, 4, 5);
    case ZEPH_WLFW_FW_MEM_READY_IND_V01: return check_seq(msg_id, 5, 6);
    case ZEPH_WLFW_CAP_V01:
        if (s > 2)
            return allow_to(7);
        PCIE_LOG(0, 5, "zeph_plat_check_state: error - received CAPABILITY REQ at wrong state %d", s);
        return refuse();
    case ZEPH_WLFW_BDF_DOWNLOAD_REQ_V01:
        if (check_download(&plat_ctx.bdf_flag, true) == 0)
            return 0;
        PCIE_LOG(0, 5, "zeph_plat_check_state: error - received BDF DOWNLOAD REQ at wrong state %d", s);
        return refuse();
    case ZEPH_WLFW_CAL_REPORT_REQ_V01:
        if (check_download(&plat_ctx.cal_report_flag, false) == 0)
            return 0;
        PCIE_LOG(0, 5, "zeph_plat_check_state: error - received CAL_REPORT REQ at wrong state %d", s);
        return refuse();
    case ZEPH_WLFW_M3_INFO_V01:
        if (check_download(&plat_ctx.m3_info_flag, false) == 0)
            return 0;
        PCIE_LOG(0, 5, "zeph_plat_check_state: error - received M3_INFO REQ at wrong state %d", s);
        return refuse();
    case ZEPH_WLFW_DEVICE_INFO_V01:
        if (s > 6)
            return allow_to(8);
        PCIE_LOG(0, 5, "zeph_plat_check_state: error - received device info at wrong state %d", s);
        return refuse();
    case ZEPH_WLFW_FW_INIT_DONE_IND_V01: return check_init_done();
    case ZEPH_WLFW_WLAN_CFG_V01:
        if (s == 11 || s == 12)
            return allow_to(13);
        PCIE_LOG(0, 5, "zeph_plat_check_state: error - received CFG REQ at wrong state %d", s);
        return refuse();
    case ZEPH_WLFW_WLAN_MODE_V01: return check_mode(mode);
    case ZEPH_WLFW_FW_READY_IND_V01: return allow_to(12);
    case ZEPH_WLFW_CAL_DONE_IND_V01:
        if (s == 14)
            return 0;
        PCIE_LOG(0,
                 5,
                 "zeph_plat_check_state: error - Try to send Cal Done Ind at wrong mode 0x%x and wrong state %d",
                 mode,
                 s);
        return refuse();
    default: return 0;
    }
}

void zeph_event_history_log(uint32_t msg_id, uint32_t event, uint32_t arg)
{
    wlfw_hist_row &r = wlfw_state.hist[wlfw_state.hist_idx];
    r.msg_id = static_cast<uint16_t>(msg_id);
    r.event = static_cast<uint16_t>(event);
    r.state = plat_ctx.svc_state;
    r.arg = static_cast<uint16_t>(arg);
    r.tick = hist_tick();
    PCIE_LOG(0, 5, "zeph_event_history_log: msg_id = 0x%x, event = 0x%x, tick = 0x%x", msg_id, event, r.tick);
    wlfw_state.hist_idx = static_cast<uint8_t>((wlfw_state.hist_idx + 1) % WLFW_HIST_ROWS);
}

/* ---- clients ------------------------------------------------------------------------- */

int wlfw_client_connect_cb(zeph_csi_client_handle client, void *service_cookie, void **conn)
{
    (void)service_cookie;
    for (wlfw_client &c : wlfw_state.clients) {
        if (c.handle != 0 || slot_has_id(c))
            continue;
        c = wlfw_client{};
        c.handle = client;
        *conn = &c;
        PCIE_LOG(0, 5, "Client with handle 0x%x connected", client);
        return ZEPH_CSI_CB_NO_ERR;
    }
    return ZEPH_CSI_CB_NO_MEM;
}

void wlfw_client_disconnect_cb(void *conn, void *service_cookie)
{
    (void)service_cookie;
    wlfw_client *c = slot_of(conn);
    if (c == nullptr)
        return;
    if (slot_has_id(*c) && slot_id(*c) == WLFW_MODEM_CLIENT_ID) {
        wlfw_state.modem_client = 0;
        plat_host_mem.modem_client = 0;
    }
    PCIE_LOG(0, 5, "Client with handle 0x%x disconnected", c->handle);
    c->handle = 0;
    /* The count is of registered slots: a connection that never sent 0x20
     * leaves it alone. */
    wlfw_state.num_clients = registered_count();
}

int wlfw_handle_ind_register_req(wlfw_client *slot, zeph_csi_txn_handle txn, const void *req, uint32_t len)
{
    PCIE_LOG(0, 5, "ZEPH Platform: Ind register REQ received");
    (void)zeph_plat_check_state(ZEPH_WLFW_IND_REGISTER_V01, WLFW_NO_MODE);
    wlfw_ind_register_resp_msg resp = {};
    if (req == nullptr || len < sizeof(wlfw_ind_register_req_msg))
        return wlfw_send_err_msg(txn, ZEPH_WLFW_IND_REGISTER_V01, WLFW_ERR_ARG, &resp, sizeof resp);
    const auto *r = static_cast<const wlfw_ind_register_req_msg *>(req);
    bool found = false;
    if (r->client_id_valid) {
        uint32_t id = r->client_id;
        if (id == WLFW_MODEM_CLIENT_ID) {
            wlfw_state.modem_client = 1;
            plat_host_mem.modem_client = 1;
        }
        PCIE_LOG(0, 5, "Client with unique ID 0x%x registering", id);
        for (wlfw_client &c : wlfw_state.clients) {
            if (&c == slot || !slot_has_id(c) || slot_id(c) != id)
                continue;
            PCIE_LOG(0, 5, "Client with unique ID 0x%x found in client_list", id);
            c.handle = slot->handle;
            slot->handle = 0;
            slot = &c;
            found = true;
            break;
        }
    }
    memcpy(slot->ind_reg, r, sizeof slot->ind_reg);
    if (wlfw_state.fw_status_extra != 0)
        slot->fw_status_mask |= WLFW_STATUS_EXTRA;
    resp.fw_status_valid = 1;
    resp.fw_status = slot->fw_status_mask;
    /* The count is of registered slots: a second 0x20 on one connection
     * does not count it twice. */
    slot->fw_status_mask |= WLFW_STATUS_REGISTERED;
    wlfw_state.num_clients = registered_count();
    int rc = wlfw_send_resp_msg(txn, ZEPH_WLFW_IND_REGISTER_V01, &resp, sizeof resp);
    if (!found)
        (void)wlfw_send_remote_ddr_mem_cfg_ind(wlfw_state.num_clients);
    return rc;
}

/* ---- responses and indications --------------------------------------------------------- */

void wlfw_log_msg_error(wlfw_resp_result *r, uint32_t msg_id, uint32_t error)
{
    r->result = 1;
    r->error = error;
    PCIE_LOG(0, 5, "Error code 0x%x in msg_id 0x%x", error, msg_id);
}

int wlfw_send_resp_msg(zeph_csi_txn_handle txn, uint32_t msg_id, const void *resp, uint32_t len)
{
    wlfw_resp_result head;
    memcpy(&head, resp, sizeof head);
    wlfw_last_resp = {msg_id, head.result, head.error, len, wlfw_last_resp.count + 1, {}};
    memcpy(wlfw_last_resp.rec, resp, len < sizeof wlfw_last_resp.rec ? len : sizeof wlfw_last_resp.rec);
    if (wlfw_state.handle == 0)
        return ZEPH_CSI_NO_ERR;
    return zeph_csi_send_resp(txn, msg_id, resp, len);
}

int wlfw_send_err_msg(zeph_csi_txn_handle txn, uint32_t msg_id, uint32_t error, void *resp, uint32_t len)
{
    memset(resp, 0, len);
    wlfw_log_msg_error(static_cast<wlfw_resp_result *>(resp), msg_id, error);
    return wlfw_send_resp_msg(txn, msg_id, resp, len);
}

/* The head alone goes out as its result TLV: the encoder takes a record
 * only of the message's own size, and a refusal carries nothing else. */
int wlfw_send_resp(zeph_csi_txn_handle txn, uint32_t msg_id, uint32_t result, uint32_t error)
{
    wlfw_last_resp = {msg_id, result, error, sizeof(wlfw_resp_result), wlfw_last_resp.count + 1, {}};
    memcpy(wlfw_last_resp.rec, &wlfw_last_resp.result, 2 * sizeof(uint32_t));
    if (wlfw_state.handle == 0)
        return ZEPH_CSI_NO_ERR;
    uint8_t tlv[7];
    (void)zeph_idl_encode_resp_result(static_cast<uint16_t>(result), static_cast<uint16_t>(error), tlv, sizeof tlv);
    return zeph_csi_send_resp_raw(txn, msg_id, tlv, sizeof tlv);
}

int wlfw_send_ok(zeph_csi_txn_handle txn, uint32_t msg_id) { return wlfw_send_resp(txn, msg_id, 0, 0); }

int wlfw_send_err(zeph_csi_txn_handle txn, uint32_t msg_id, uint32_t error)
{
    PCIE_LOG(0, 5, "Error code 0x%x in msg_id 0x%x", error, msg_id);
    return wlfw_send_resp(txn, msg_id, 1, error);
}

int wlfw_send_ind(zeph_csi_client_handle client, uint32_t msg_id, const void *ind, uint32_t len)
{
    kora_mutex_lock(&wlfw_state.send_lock);
    int rc = zeph_csi_send_ind(client, msg_id, ind, len);
    kora_mutex_unlock(&wlfw_state.send_lock);
    if (rc != 0)
        PCIE_LOG(0, 5, "zeph_csi_send_ind returns error %d, msg_id = 0x%x, len = %d", rc, msg_id, len);
    return rc;
}

int wlfw_send_trace_save_ind(const wlfw_file_save_ind_msg *ind)
{
    PCIE_LOG(0, 1, "ZEPH Platform: sending ZEPH_WLFW_VDSS_TRACE_SAVE_IND_V01");
    return wlfw_send_ind_to_clients(ZEPH_WLFW_FILE_SAVE_IND_V01, ind, sizeof *ind);
}

int wlfw_send_ind_to_clients(uint32_t msg_id, const void *ind, uint32_t len)
{
    int last = WLFW_IND_NOT_SENT;
    for (wlfw_client &c : wlfw_state.clients) {
        if (c.handle == 0)
            continue;
        if (!ind_enabled(c, msg_id)) {
            PCIE_LOG(0, 5, "Ind with id 0x%x not sent to client handle 0x%x", msg_id, c.handle);
            continue;
        }
        int rc = wlfw_send_ind(c.handle, msg_id, ind, len);
        PCIE_LOG(0, 5, "Ind with id 0x%x sent to client handle 0x%x", msg_id, c.handle);
        if (rc == ZEPH_CSI_NO_MEM)
            svc_assert("wlfw_send_ind_to_clients", 773);
        zeph_event_history_log(msg_id, WLFW_HIST_IND, 0);
        if (msg_id == ZEPH_WLFW_FW_MEM_READY_IND_V01)
            c.fw_status_mask |= WLFW_STATUS_MEM_READY;
        if (msg_id == ZEPH_WLFW_FW_READY_IND_V01) {
            c.fw_status_mask |= WLFW_STATUS_FW_READY;
            PCIE_LOG(0,
                     5,
                     "Setting fw_status_mask in handle 0x%x with FW READY; new value = 0x%x",
                     c.handle,
                     static_cast<uint32_t>(c.fw_status_mask));
        }
        PCIE_LOG(0, 5, "Handle 0x%x, fw_status_mask = 0x%x", c.handle, static_cast<uint32_t>(c.fw_status_mask));
        if (rc != 0)
            PCIE_LOG(0, 5, "Indication sent failed. Err code = 0x%x id = 0x%x", rc, msg_id);
        last = rc;
    }
    return last;
}

int wlfw_send_fw_ready_ind(void)
{
    if (zeph_plat_check_state(ZEPH_WLFW_FW_READY_IND_V01, WLFW_NO_MODE) != 0)
        return -1;
    wlfw_empty_msg ind = {};
    return wlfw_send_ind_to_clients(ZEPH_WLFW_FW_READY_IND_V01, &ind, sizeof ind);
}

int wlfw_send_fw_init_done_ind(void)
{
    if (zeph_plat_check_state(ZEPH_WLFW_FW_INIT_DONE_IND_V01, WLFW_NO_MODE) != 0)
        return -1;
    wlfw_fw_init_done_ind_msg ind = {};
    return wlfw_send_ind_to_clients(ZEPH_WLFW_FW_INIT_DONE_IND_V01, &ind, sizeof ind);
}

/* ---- the dispatcher ------------------------------------------------------------------------ */

namespace {

bool host_mem_state_allows(uint32_t msg_id) { return zeph_plat_check_state(msg_id, WLFW_NO_MODE) == 0; }

/* The host-memory indication in the service's own record. */
int host_mem_send_ind(uint32_t msg_id, const void *ind, uint32_t bytes)
{
    if (msg_id != WLFW_HOST_MEM_IND_ID || bytes != sizeof(wlfw_host_mem_ind))
        return wlfw_send_ind_to_clients(msg_id, ind, bytes);
    const auto *in = static_cast<const wlfw_host_mem_ind *>(ind);
    static wlfw_request_mem_ind_msg out;
    out = {};
    out.mem_seg_len = in->count < WLFW_MAX_NUM_MEM_SEG ? in->count : WLFW_MAX_NUM_MEM_SEG;
    for (uint32_t i = 0; i < out.mem_seg_len; i++) {
        out.mem_seg[i].size = in->seg[i].size;
        out.mem_seg[i].type = in->seg[i].type;
    }
    return wlfw_send_ind_to_clients(msg_id, &out, sizeof out);
}

}  // namespace

int wlfw_process_req_cb(void *conn, zeph_csi_txn_handle txn, uint32_t msg_id, void *req, uint32_t req_len,
                        void *service_cookie)
{
    (void)service_cookie;
    wlfw_client *c = slot_of(conn);
    if (c == nullptr) {
        zeph_event_history_log(msg_id, WLFW_HIST_REQ, 8);
        return ZEPH_CSI_CB_INTERNAL_ERR;
    }
    /* The host-memory indication goes through this service's state check
     * and client table. */
    plat_host_mem_svc_ops.state_allows = host_mem_state_allows;
    plat_host_mem_svc_ops.send_ind = host_mem_send_ind;
    return wlfw_process_req_msg(c, txn, msg_id, req, req_len);
}

int wlfw_process_req_msg(wlfw_client *slot, zeph_csi_txn_handle txn, uint32_t msg_id, void *req, uint32_t req_len)
{
    zeph_event_history_log(msg_id, WLFW_HIST_REQ, 0);
    if (req_len == 0)
        req = nullptr;
    int rc;
    switch (msg_id) {
    case ZEPH_WLFW_IND_REGISTER_V01: rc = wlfw_handle_ind_register_req(slot, txn, req, req_len); break;
    case ZEPH_WLFW_WLAN_MODE_V01: rc = wlfw_handle_wlan_mode_req(txn, req, req_len); break;
    case ZEPH_WLFW_WLAN_CFG_V01: rc = wlfw_handle_wlan_cfg_req(txn, req, req_len); break;
    case ZEPH_WLFW_CAP_V01: rc = wlfw_handle_cap_req(txn); break;
    case ZEPH_WLFW_BDF_DOWNLOAD_REQ_V01: rc = wlfw_handle_bdf_download_req(txn, req, req_len); break;
    case ZEPH_WLFW_CAL_REPORT_REQ_V01: rc = wlfw_handle_cal_report_req(txn, req, req_len); break;
    case ZEPH_WLFW_CAL_DOWNLOAD_REQ_V01: rc = platform_proc_cal_download_req_int(msg_id, txn, req, req_len); break;
    case ZEPH_WLFW_CAL_UPDATE_REQ_V01: rc = wlfw_handle_cal_update_req(txn, req, req_len); break;
    case ZEPH_WLFW_INI_V01: rc = wlfw_handle_ini_req(txn, req, req_len); break;
    case ZEPH_WLFW_ATHDIAG_READ_V01: rc = platform_proc_breldiag_read_req(msg_id, txn, req, req_len); break;
    case ZEPH_WLFW_ATHDIAG_WRITE_V01: rc = platform_proc_breldiag_write_req(msg_id, txn, req, req_len); break;
    case ZEPH_WLFW_MAC_ADDR_V01: rc = wlfw_handle_mac_addr_req(txn, req, req_len); break;
    case ZEPH_WLFW_HOST_CAP_V01: rc = wlfw_handle_host_cap_req(txn, req, req_len); break;
    case ZEPH_WLFW_RESPOND_MEM_V01: rc = wlfw_handle_remote_ddr_mem_req(txn, req, req_len); break;
    case ZEPH_WLFW_M3_INFO_V01: rc = wlfw_handle_m3_download_req(txn, req, req_len); break;
    case ZEPH_WLFW_SHUTDOWN_V01: rc = wlfw_handle_shutdown_req(txn, req, req_len); break;
    case ZEPH_WLFW_DEVICE_INFO_V01: rc = wlfw_handle_device_info_req(txn); break;
    case ZEPH_WLFW_M3_DUMP_UPLOAD_DONE_V01: rc = wlfw_handle_m3_dump_upload_done(msg_id, txn, req, req_len); break;
    case ZEPH_WLFW_TRACE_MEM_INFO_V01: rc = wlfw_handle_trace_mem_info_req(txn, req, req_len); break;
    case ZEPH_WLFW_FILE_DATA_V01: rc = wlfw_handle_file_data_req(txn, req, req_len); break;
    case ZEPH_WLFW_TRACE_CONFIG_DOWNLOAD_V01: rc = wlfw_handle_trace_cfg_download_req(txn, req, req_len); break;
    case ZEPH_WLFW_WFC_CALL_STATUS_V01: rc = wlfw_handle_trace_mode_req(txn, req, req_len); break;
    case ZEPH_WLFW_INI_FILE_DOWNLOAD_V01: rc = platform_proc_fw_ini_cfg_download_req(txn, req, req_len); break;
    case ZEPH_WLFW_SOC_WAKE_V01: rc = wlfw_send_err(txn, msg_id, WLFW_ERR_UNSUPPORTED); break;
    case ZEPH_WLFW_POWER_SAVE_V01:
    case ZEPH_WLFW_THERMAL_MITIGATION_V01: rc = 0; break;
    case ZEPH_WLFW_RESTART_LEVEL_V01: rc = wlfw_handle_restart_level_req(txn, req, req_len); break;
    case ZEPH_WLFW_PHY_CAP_V01: rc = wlfw_handle_version_req(txn); break;
    case ZEPH_WLFW_AUX_UC_INFO_V01:
        rc = wlfw_send_ok(txn, msg_id);
        if (rc != 0)
            svc_assert("wlfw_aux_uc_info_req", 3264);
        break;
    case ZEPH_WLFW_TME_LITE_INFO_V01: rc = wlfw_send_ok(txn, msg_id); break;
    default: PCIE_LOG(0, 5, "zeph_id 0x%x response value 0x%x", msg_id, 9u); return ZEPH_CSI_CB_UNSUPPORTED_ERR;
    }
    PCIE_LOG(0, 5, "zeph_id 0x%x response value 0x%x", msg_id, static_cast<uint32_t>(rc));
    if (rc == ZEPH_CSI_NO_MEM)
        svc_assert("wlfw_process_req_msg", 4608);
    zeph_event_history_log(msg_id, WLFW_HIST_ANSWERED, 0);
    return ZEPH_CSI_CB_NO_ERR;
}

void wlfw_state_reset(void)
{
    zeph_csi_service_handle h = wlfw_state.handle;
    zeph_csi_os_params os = wlfw_state.os_params;
    memset(wlfw_state.clients, 0, sizeof wlfw_state.clients);
    wlfw_state.num_clients = 0;
    wlfw_state.modem_client = 0;
    wlfw_state.fw_status_extra = 0;
    memset(wlfw_state.hist, 0, sizeof wlfw_state.hist);
    wlfw_state.hist_idx = 0;
    wlfw_state.handle = h;
    wlfw_state.os_params = os;
}
