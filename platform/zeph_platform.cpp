/*
 * Firmware service "wlfw": first form of the senders that the board-data
 * and calibration transfer calls.
 *
 * The real service encodes each response and indication through the ZEPH
 * framework to the registered clients, after the service state checks; this
 * first form only keeps a record of every send (and the whole last
 * response) and reports success.  The firmware service's own work completes
 * this module.  Everything here runs on the platform thread.
 */
#include "platform/zeph_platform.h"

#include <cstring>

namespace {

constexpr uint32_t kSentMax = 32;
wlfw_sent_rec g_sent[kSentMax];
uint32_t g_sent_n;
uint8_t g_last_resp[sizeof(wlfw_cal_update_resp_msg)];
uint32_t g_last_resp_len;
uint32_t g_num_clients;

void sent_record(uint32_t msg_id, uint32_t is_resp, const void *msg, uint32_t len)
{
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

}  // namespace

int wlfw_send_resp(zeph_csi_txn_handle txn, uint32_t msg_id, const void *resp, uint32_t len)
{
    (void)txn;
    sent_record(msg_id, 1, resp, len);
    g_last_resp_len = len < sizeof(g_last_resp) ? len : (uint32_t)sizeof(g_last_resp);
    if (resp != nullptr)
        memcpy(g_last_resp, resp, g_last_resp_len);
    return ZEPH_CSI_NO_ERR;
}

int wlfw_send_ind(uint32_t msg_id, const void *ind, uint32_t len)
{
    sent_record(msg_id, 0, ind, len);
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

uint32_t zeph_plat_host_num_clients(void)
{
    return g_num_clients;
}

void zeph_plat_host_num_clients_set(uint32_t n)
{
    g_num_clients = n;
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
