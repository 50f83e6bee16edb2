/*
 * Firmware service "wlfw": the client table and the indications.
 *
 * This first form accepts every client and records each indication
 * without sending it; the service's client handling completes it.
 * Everything here runs on the platform thread, except indication sends,
 * which other threads may make too.
 */
#include "platform/zeph_platform.h"

#include <cstring>

zeph_plat_client_rec g_zeph_plat_clients[WLFW_MAX_CLIENTS];
uint8_t g_zeph_plat_client_count;

int zeph_plat_connect_cb(zeph_csi_client_handle client, void *service_cookie, void **conn)
{
    (void)service_cookie;
    for (auto &c : g_zeph_plat_clients) {
        if (c.handle == 0) {
            memset(&c, 0, sizeof(c));
            c.handle = client;
            *conn = &c;
            return 0;
        }
    }
    return 2;
}

void zeph_plat_disconnect_cb(void *conn, void *service_cookie)
{
    (void)service_cookie;
    if (zeph_plat_client_rec *c = zeph_plat_client_of(conn))
        c->handle = 0;
}

zeph_plat_client_rec *zeph_plat_client_of(void *conn)
{
    if (conn == nullptr)
        return nullptr;
    zeph_csi_client_handle h = static_cast<zeph_plat_client_rec *>(conn)->handle;
    for (auto &c : g_zeph_plat_clients)
        if (h != 0 && c.handle == h)
            return &c;
    return nullptr;
}

int wlfw_handle_ind_register_req(void *conn, zeph_csi_txn_handle txn,
                                 const wlfw_ind_register_req_msg *req, uint32_t req_len)
{
    (void)conn, (void)req, (void)req_len;
    wlfw_ind_register_resp_msg resp = {};
    return wlfw_send_resp(txn, ZEPH_WLFW_IND_REGISTER_V01, &resp, sizeof(resp));
}

int wlfw_send_ind(uint32_t msg_id, const void *ind, uint32_t len)
{
    wlfw_sent_note(msg_id, 0, ind, len);
    return ZEPH_CSI_NO_ERR;
}

int zeph_plat_send_fw_ready_ind(void)
{
    return wlfw_send_ind(ZEPH_WLFW_FW_READY_IND_V01, nullptr, 0);
}

int zeph_plat_send_fw_init_done_ind(void)
{
    return wlfw_send_ind(ZEPH_WLFW_FW_INIT_DONE_IND_V01, nullptr, 0);
}

int zeph_plat_send_cal_done_ind(void)
{
    return wlfw_send_ind(ZEPH_WLFW_CAL_DONE_IND_V01, nullptr, 0);
}

int zeph_plat_send_mem_req_ind(uint32_t client_count)
{
    (void)client_count;
    return -1;
}

int zeph_plat_send_trace_req_mem_ind(uint32_t kb)
{
    (void)kb;
    return -1;
}
