/*
 * Firmware service "wlfw": the client table and the indications.
 *
 * The ZEPH framework calls connect and disconnect on the platform thread;
 * each connection gets one of five records, and the record's address is
 * the connection handle the framework gives back with every request.  A
 * client that names a unique id when it registers for indications keeps
 * its record across reconnects: disconnect clears only the client handle,
 * and the next registration with the same id takes the old record (its
 * stored request and fw_status_mask) over.
 *
 * After such a takeover the connection's own record is free, but the
 * framework still names the connection by that record's address.  So each
 * record slot also remembers which client's connection it anchors, and
 * the record of a connection is the first record holding that client's
 * handle; a slot stays reserved while it anchors a live connection.
 *
 * Indications go to every registered client that asked for them (the
 * valid and enable bytes of its register request).  They may be sent from
 * any thread: the indication lock is taken around each single send (then
 * the framework's client mutex, then the transport's send mutex) and
 * released before the logging.  The client table itself is written only on
 * the platform thread, without a lock.  Never fails: an out-of-memory send
 * stops the image, every other failure is a status.
 */
#include "platform/service/zeph_platform.h"

#include <cstddef>
#include <cstring>

#include "kora/kora.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/debug/hw_tracer_common.h"
#include "platform/hostdata/platform_bdf_and_cal.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_ctx.h"
#include "platform/platform_mlo.h"

#define ZEPH_CLIENT_LOG_MODULE 0
#define ZEPH_CLIENT_LOG_LEVEL 4
#define ZEPH_CLIENT_LOG(...) WLAN_LOG(ZEPH_CLIENT_LOG_MODULE, ZEPH_CLIENT_LOG_LEVEL, __VA_ARGS__)

zeph_plat_client_rec g_zeph_plat_clients[WLFW_MAX_CLIENTS];
uint8_t g_zeph_plat_client_count;

namespace {

/* The client whose framework connection a record slot anchors; 0: none. */
zeph_csi_client_handle g_conn_client[WLFW_MAX_CLIENTS];

/* 0 untouched, 1 being initialised, 2 ready. */
uint32_t g_ind_lock_state;

constexpr uint64_t kMaskFwReady = 1u << 1;
constexpr uint64_t kMaskMemReady = 1u << 3;
constexpr uint64_t kMaskCalReady = (1u << 2) | (1u << 3);
constexpr uint64_t kMaskRegistered = 1u << 0;

int slot_of(const void *conn)
{
    for (uint32_t i = 0; i < WLFW_MAX_CLIENTS; i++)
        if (conn == &g_zeph_plat_clients[i])
            return (int)i;
    return -1;
}

zeph_plat_client_rec *record_by_handle(zeph_csi_client_handle h)
{
    if (h == 0)
        return nullptr;
    for (auto &c : g_zeph_plat_clients)
        if (c.handle == h)
            return &c;
    return nullptr;
}

/* A slot whose connection's client still holds a record stays reserved,
 * even when the record in use is another one (after a takeover). */
bool anchors_live_connection(uint32_t slot)
{
    return g_conn_client[slot] != 0 && record_by_handle(g_conn_client[slot]) != nullptr;
}

/* The indication lock: initialised once by whichever thread sends first. */
kora_mutex_t *ind_lock(void)
{
    if (__atomic_load_n(&g_ind_lock_state, __ATOMIC_ACQUIRE) == 2)
        return &plat_ctx.ind_mutex;
    uint32_t expected = 0;
    if (__atomic_compare_exchange_n(&g_ind_lock_state, &expected, 1, false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE)) {
        kora_mutex_init(&plat_ctx.ind_mutex);
        __atomic_store_n(&g_ind_lock_state, 2, __ATOMIC_RELEASE);
    }
    while (__atomic_load_n(&g_ind_lock_state, __ATOMIC_ACQUIRE) != 2)
        ;   /* another sender is inside kora_mutex_init: a few instructions */
    return &plat_ctx.ind_mutex;
}

/* Which register-request TLV asks for which indication. */
struct ind_enable_row {
    uint16_t msg_id;
    uint8_t valid_off;
    uint8_t enable_off;
    uint8_t enable_u32;
};
#define IND_ROW(id, valid, enable, wide)                                                     \
    {id, (uint8_t)offsetof(wlfw_ind_register_req_msg, valid),                                \
     (uint8_t)offsetof(wlfw_ind_register_req_msg, enable), wide}
const ind_enable_row k_ind_rows[] = {
    IND_ROW(ZEPH_WLFW_FW_READY_IND_V01, fw_ready_enable_valid, fw_ready_enable, 0),
    IND_ROW(ZEPH_WLFW_INITIATE_CAL_DOWNLOAD_IND_V01, initiate_cal_download_enable_valid,
            initiate_cal_download_enable, 0),
    IND_ROW(ZEPH_WLFW_INITIATE_CAL_UPDATE_IND_V01, initiate_cal_update_enable_valid,
            initiate_cal_update_enable, 0),
    IND_ROW(ZEPH_WLFW_MSA_READY_IND_V01, msa_ready_enable_valid, msa_ready_enable, 0),
    IND_ROW(ZEPH_WLFW_FW_STATUS_IND_V01, pin_connect_result_enable_valid, pin_connect_result_enable, 0),
    IND_ROW(ZEPH_WLFW_REQUEST_MEM_IND_V01, request_mem_enable_valid, request_mem_enable, 0),
    IND_ROW(ZEPH_WLFW_FW_MEM_READY_IND_V01, fw_mem_ready_enable_valid, fw_mem_ready_enable, 0),
    IND_ROW(ZEPH_WLFW_FW_INIT_DONE_IND_V01, fw_init_done_enable_valid, fw_init_done_enable, 0),
    IND_ROW(ZEPH_WLFW_REJUVENATE_IND_V01, rejuvenate_enable_valid, rejuvenate_enable, 1),
    IND_ROW(ZEPH_WLFW_XO_CAL_IND_V01, xo_cal_enable_valid, xo_cal_enable, 0),
    IND_ROW(ZEPH_WLFW_CAL_DONE_IND_V01, cal_done_enable_valid, cal_done_enable, 0),
    IND_ROW(ZEPH_WLFW_TRACE_REQ_MEM_IND_V01, qdss_trace_req_mem_enable_valid,
            qdss_trace_req_mem_enable, 0),
    IND_ROW(ZEPH_WLFW_FILE_SAVE_IND_V01, qdss_trace_save_enable_valid, qdss_trace_save_enable, 0),
    IND_ROW(ZEPH_WLFW_TRACE_FREE_IND_V01, qdss_trace_free_enable_valid, qdss_trace_free_enable, 0),
    IND_ROW(ZEPH_WLFW_RESPOND_GET_INFO_IND_V01, respond_get_info_enable_valid,
            respond_get_info_enable, 0),
    IND_ROW(ZEPH_WLFW_M3_DUMP_UPLOAD_REQ_IND_V01, m3_dump_upload_req_enable_valid,
            m3_dump_upload_req_enable, 0),
    IND_ROW(ZEPH_WLFW_WFC_CALL_TWT_CONFIG_IND_V01, wfc_call_twt_config_enable_valid,
            wfc_call_twt_config_enable, 0),
    IND_ROW(ZEPH_WLFW_TRACE_MEM_READY_IND_V01, qdss_mem_ready_enable_valid, qdss_mem_ready_enable, 0),
};
#undef IND_ROW

/* True when the client's register request asked for this indication. */
bool client_wants(const zeph_plat_client_rec *c, uint32_t msg_id)
{
    const auto *req = reinterpret_cast<const uint8_t *>(&c->req);
    for (const auto &row : k_ind_rows) {
        if (row.msg_id != msg_id)
            continue;
        uint32_t enable;
        if (row.enable_u32)
            memcpy(&enable, req + row.enable_off, sizeof(enable));
        else
            enable = req[row.enable_off];
        return req[row.valid_off] != 0 && enable != 0;
    }
    return false;
}

int send_one(zeph_plat_client_rec *c, uint32_t msg_id, const void *ind, uint32_t len)
{
    kora_mutex_t *lock = ind_lock();
    kora_mutex_lock(lock);
    int rc = zeph_csi_send_ind(c->handle, msg_id, ind, len);
    kora_mutex_unlock(lock);

    if (rc != ZEPH_CSI_NO_ERR)
        ZEPH_CLIENT_LOG("zeph_csi_send_ind returns error %d, msg_id = 0x%x, len = %d", rc, msg_id, len);
    ZEPH_CLIENT_LOG("Ind with id 0x%x sent to client handle 0x%x", msg_id, c->handle);
    A_ASSERT(rc != ZEPH_CSI_NO_MEM);
    zeph_event_history_log(msg_id, ZEPH_HIST_IND_SENT, (uint32_t)rc);
    if (msg_id == ZEPH_WLFW_FW_MEM_READY_IND_V01)
        c->fw_status_mask |= kMaskMemReady;
    if (msg_id == ZEPH_WLFW_FW_READY_IND_V01) {
        c->fw_status_mask |= kMaskFwReady;
        ZEPH_CLIENT_LOG("Setting fw_status_mask in handle 0x%x with FW READY; new value = 0x%x", c->handle,
                        (uint32_t)c->fw_status_mask);
    }
    ZEPH_CLIENT_LOG("Handle 0x%x, fw_status_mask = 0x%x", c->handle, (uint32_t)c->fw_status_mask);
    if (rc != ZEPH_CSI_NO_ERR)
        ZEPH_CLIENT_LOG("Indication sent failed. Err code = 0x%x id = 0x%x", rc, msg_id);
    return rc;
}

/* The first record that registered with this unique id. */
zeph_plat_client_rec *record_by_unique_id(uint32_t id)
{
    for (auto &c : g_zeph_plat_clients)
        if (c.req.client_id_valid != 0 && c.req.client_id == id)
            return &c;
    return nullptr;
}

int answer_register_err(zeph_csi_txn_handle txn, uint16_t error)
{
    wlfw_ind_register_resp_msg resp = {};
    wlfw_resp_set_err(&resp.resp, error, ZEPH_WLFW_IND_REGISTER_V01);
    return wlfw_send_resp(txn, ZEPH_WLFW_IND_REGISTER_V01, &resp, sizeof(resp));
}

}  // namespace

/* ---- connections (platform thread) -------------------------------------------------- */

int zeph_plat_connect_cb(zeph_csi_client_handle client, void *service_cookie, void **conn)
{
    (void)service_cookie;
    for (uint32_t i = 0; i < WLFW_MAX_CLIENTS; i++) {
        zeph_plat_client_rec &c = g_zeph_plat_clients[i];
        if (c.handle != 0 || c.req.client_id_valid != 0 || anchors_live_connection(i))
            continue;
        memset(&c, 0, sizeof(c));
        c.handle = client;
        g_conn_client[i] = client;
        ZEPH_CLIENT_LOG("Client with handle 0x%x connected", client);
        *conn = &c;
        return ZEPH_CSI_CB_NO_ERR;
    }
    /* Table full: the framework refuses the client with error code 2. */
    return ZEPH_CSI_CB_NO_MEM;
}

void zeph_plat_disconnect_cb(void *conn, void *service_cookie)
{
    (void)service_cookie;
    zeph_plat_client_rec *c = wlfw_client_find(conn);
    int slot = slot_of(conn);
    if (slot >= 0)
        g_conn_client[slot] = 0;
    if (c == nullptr)
        return;
    if (c->req.client_id_valid != 0 && c->req.client_id == WLFW_SPECIAL_CLIENT_ID)
        plat_ctx.special_client = 0;
    ZEPH_CLIENT_LOG("Client with handle 0x%x disconnected", c->handle);
    /* A client that connected and left without registering never counted. */
    if (g_zeph_plat_client_count > 0)
        g_zeph_plat_client_count--;
    c->handle = 0;
}

zeph_plat_client_rec *wlfw_client_find(void *conn)
{
    int slot = slot_of(conn);
    if (slot < 0)
        return nullptr;
    if (anchors_live_connection((uint32_t)slot))
        return record_by_handle(g_conn_client[slot]);
    /* A record filled in place of a connect names its client itself. */
    return record_by_handle(g_zeph_plat_clients[slot].handle);
}

/* ---- indication register (0x20, platform thread) ------------------------------------ */

int wlfw_handle_ind_register_req(void *conn, zeph_csi_txn_handle txn,
                                 const wlfw_ind_register_req_msg *req, uint32_t req_len)
{
    ZEPH_CLIENT_LOG("ZEPH Platform: Ind register REQ received");
    if (zeph_plat_check_state_msg(ZEPH_WLFW_IND_REGISTER_V01) != 0)
        return answer_register_err(txn, 90);
    zeph_plat_client_rec *own = wlfw_client_find(conn);
    if (req == nullptr || req_len == 0 || own == nullptr)
        return answer_register_err(txn, 48);

    wlfw_ind_register_req_msg copy = {};
    memcpy(&copy, req, req_len < sizeof(copy) ? req_len : sizeof(copy));

    zeph_plat_client_rec *found = nullptr;
    if (copy.client_id_valid != 0) {
        ZEPH_CLIENT_LOG("Client with unique ID 0x%x registering", copy.client_id);
        if (copy.client_id == WLFW_SPECIAL_CLIENT_ID)
            plat_ctx.special_client = 1;
        found = record_by_unique_id(copy.client_id);
        if (found != nullptr) {
            ZEPH_CLIENT_LOG("Client with unique ID 0x%x found in client_list", copy.client_id);
            /* A connection registering twice finds its own record: nothing
             * to take over, and it must keep its handle. */
            if (found != own) {
                found->handle = own->handle;
                own->handle = 0;
            }
        }
    }
    zeph_plat_client_rec *use = found != nullptr ? found : own;
    use->req = copy;
    g_zeph_plat_client_count++;
    if (plat_ctx.cal_ready != 0)
        use->fw_status_mask |= kMaskCalReady;

    wlfw_ind_register_resp_msg resp = {};
    resp.fw_status_valid = 1;
    resp.fw_status = use->fw_status_mask;
    int rc = wlfw_send_resp(txn, ZEPH_WLFW_IND_REGISTER_V01, &resp, sizeof(resp));
    use->fw_status_mask |= kMaskRegistered;

    if (found == nullptr && plat_ctx.kind != PLAT_KIND_0)
        zeph_plat_send_mem_req_ind(g_zeph_plat_client_count);
    return rc;
}

/* ---- indications (any thread) ------------------------------------------------------- */

int wlfw_send_ind(uint32_t msg_id, const void *ind, uint32_t len)
{
    wlfw_sent_note(msg_id, 0, ind, len);
    int result = ZEPH_CSI_UNSUPPORTED;   /* no client attempted */
    for (auto &c : g_zeph_plat_clients) {
        if (c.handle == 0)
            continue;
        if (!client_wants(&c, msg_id)) {
            ZEPH_CLIENT_LOG("Ind with id 0x%x not sent to client handle 0x%x", msg_id, c.handle);
            continue;
        }
        result = send_one(&c, msg_id, ind, len);
    }
    return result;
}

int zeph_plat_send_fw_ready_ind(void)
{
    if (zeph_plat_check_state_msg(ZEPH_WLFW_FW_READY_IND_V01) != 0)
        return -1;
    wlfw_empty_msg ind = {};
    return wlfw_send_ind(ZEPH_WLFW_FW_READY_IND_V01, &ind, sizeof(ind));
}

int zeph_plat_send_fw_init_done_ind(void)
{
    if (zeph_plat_check_state_msg(ZEPH_WLFW_FW_INIT_DONE_IND_V01) != 0)
        return -1;
    wlfw_fw_init_done_ind_msg ind = {};
    return wlfw_send_ind(ZEPH_WLFW_FW_INIT_DONE_IND_V01, &ind, sizeof(ind));
}

int zeph_plat_send_cal_done_ind(void)
{
    if (zeph_plat_check_state_msg(ZEPH_WLFW_CAL_DONE_IND_V01) != 0)
        return -1;
    wlfw_cal_done_ind_msg ind = {};
    ind.value_valid = 1;
    ind.value = (uint64_t)platform_cal_data_addr_get();
    return wlfw_send_ind(ZEPH_WLFW_CAL_DONE_IND_V01, &ind, sizeof(ind));
}

int zeph_plat_send_trace_req_mem_ind(uint32_t kb)
{
    /* The byte count must fit the entry's 32-bit size. */
    if (kb > 0xFFFFFFFFu / 1024u)
        return -1;
    static wlfw_request_mem_ind_msg ind;
    memset(&ind, 0, sizeof(ind));
    ind.mem_seg_len = 1;
    ind.mem_seg[0].size = kb * 1024u;
    ind.mem_seg[0].type = 6;
    return wlfw_send_ind(ZEPH_WLFW_TRACE_REQ_MEM_IND_V01, &ind, sizeof(ind));
}

/* ---- memory request (0x35, platform thread) ----------------------------------------- */

/* The built indication is kept in memory rather than on the stack: it is
 * larger than the platform thread's stack can spare, only the platform
 * thread builds it, and a crash dump (or a test) can read what was asked. */
wlfw_request_mem_ind_msg g_zeph_plat_mem_req_ind;

namespace {

void mem_req_add(uint32_t size, uint32_t type)
{
    wlfw_mem_seg_s *e = &g_zeph_plat_mem_req_ind.mem_seg[g_zeph_plat_mem_req_ind.mem_seg_len++];
    e->size = size;
    e->type = type;
}

void mem_req_build(void)
{
    const uint8_t mode = platform_host_mem_mode_get();
    const int pid = kora_process_get_id();
    const wlfw_host_cap_req_msg &cap = plat_ctx.host_cap;
    memset(&g_zeph_plat_mem_req_ind, 0, sizeof(g_zeph_plat_mem_req_ind));

    if (mode != 2)
        mem_req_add(mode == 1 ? 3u * 1024 * 1024 : 4u * 1024 * 1024, PLAT_MEM_SEG_CALDB);
    mem_req_add(pid == 2 ? 256u * 1024 : (pid == 3 || pid == 4) ? 360u * 1024 : 0, PLAT_MEM_SEG_BDF);
    mem_req_add(1024u * 1024, PLAT_MEM_SEG_M3);
    if (pid != 2) {
        mem_req_add(0x2000, PLAT_MEM_SEG_AFC);
        /* The grant of the answer is taken only for a pending request. */
        platform_afc_mem_request(0x2000);
        memset(&hw_tracer_mem_req, 0, sizeof(hw_tracer_mem_req));
        hw_tracer_mem_req.enable = 1;
        hw_tracer_mem_req.size = 8192;
    }
    if (cap.platform_name_valid != 0)
        mem_req_add(platform_mem_mode_total_size(mode), PLAT_MEM_SEG_MODE);
    if (cap.mlo_capable_valid != 0 && cap.mlo_capable != 0 &&
        (g_platform_mlo_cfg_buf.cfg_word & 0x380u) != 0)
        mem_req_add(platform_mlo_size_uncached_regions() + platform_mlo_size_cached_regions(),
                    PLAT_MEM_SEG_MLO);
}

}  // namespace

int zeph_plat_send_mem_req_ind(uint32_t client_count)
{
    if (plat_ctx.kind == PLAT_KIND_3)
        return -1;
    if (zeph_plat_check_state_msg(ZEPH_WLFW_REQUEST_MEM_IND_V01) != 0)
        return -1;
    if (plat_ctx.mem_req_ind_sent != 0)
        return -1;
    if (client_count < zeph_plat_host_num_clients())
        return -1;
    /* Once only, whatever the send returns: the host answers the first. */
    plat_ctx.mem_req_ind_sent = 1;
    mem_req_build();
    return wlfw_send_ind(ZEPH_WLFW_REQUEST_MEM_IND_V01, &g_zeph_plat_mem_req_ind, sizeof(g_zeph_plat_mem_req_ind));
}
