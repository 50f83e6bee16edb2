/*
 * Firmware service "wlfw": request dispatch and the service's own handlers.
 *
 * This first form keeps a record of every response (and the whole last
 * response) and reports success; the dispatcher and the handlers of the
 * service complete it.  Everything here runs on the platform thread.
 */
#include "platform/zeph_platform.h"

#include <cstring>

#include "platform/platform_ctx.h"

zeph_plat_svc_ctx g_zeph_plat_svc;

namespace {

constexpr uint32_t kSentMax = 32;
wlfw_sent_rec g_sent[kSentMax];
uint32_t g_sent_n;
// A longer response is cut to this size, and the stored length is cut with it.
uint8_t g_last_resp[sizeof(wlfw_cal_update_resp_msg)];
uint32_t g_last_resp_len;

}  // namespace

// Responses and indications both end here. A response also replaces the saved last response, and
// either kind takes the next free record.
void wlfw_sent_note(uint32_t msg_id, uint32_t is_resp, const void *msg, uint32_t len)
{
    if (is_resp) {
        g_last_resp_len = len < sizeof(g_last_resp) ? len : (uint32_t)sizeof(g_last_resp);
        if (msg != nullptr)
            memcpy(g_last_resp, msg, g_last_resp_len);
    }
    // A full table keeps its first 32 records and drops new ones until wlfw_sent_clear. The last
    // response was saved above, so it stays current.
    if (g_sent_n >= kSentMax)
        return;
    wlfw_sent_rec *r = &g_sent[g_sent_n++];
    // A message shorter than head leaves zeros after it, not bytes of an earlier record.
    memset(r, 0, sizeof(*r));
    r->msg_id = msg_id;
    r->is_resp = is_resp;
    r->len = len;
    if (msg != nullptr)
        memcpy(r->head, msg, len < sizeof(r->head) ? len : sizeof(r->head));
}

int wlfw_send_resp(zeph_csi_txn_handle txn, uint32_t msg_id, const void *resp, uint32_t len)
{
    (void)txn;
    wlfw_sent_note(msg_id, 1, resp, len);
    return ZEPH_CSI_NO_ERR;
}

void wlfw_resp_set_err(wlfw_resp_result *r, uint16_t error, uint32_t msg_id)
{
    (void)msg_id;
    r->result = 1;
    r->error = error;
}

int zeph_plat_process_req_cb(void *conn, zeph_csi_txn_handle txn, uint32_t msg_id, void *req,
                             uint32_t req_len, void *service_cookie)
{
    (void)conn, (void)txn, (void)msg_id, (void)req, (void)req_len, (void)service_cookie;
    return 4;
}

int wlfw_file_save(const char *name, wlfw_file_reader reader, uint32_t size)
{
    (void)name, (void)reader, (void)size;
    return 2;
}

uint32_t zeph_plat_host_num_clients(void)
{
    // The count is used only while its valid flag is set, so 0 can mean either no count or a count
    // of zero.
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

// An index at or past the count gives null, so a caller can loop until null.
const wlfw_sent_rec *wlfw_sent_get(uint32_t i)
{
    return i < g_sent_n ? &g_sent[i] : nullptr;
}

// The pointer is to the shared buffer, which the next response overwrites.
const uint8_t *wlfw_last_resp(uint32_t *len)
{
    if (len != nullptr)
        *len = g_last_resp_len;
    return g_last_resp;
}

// Resetting the counts is enough, because wlfw_sent_note clears each record before filling it.
void wlfw_sent_clear(void)
{
    g_sent_n = 0;
    g_last_resp_len = 0;
}
