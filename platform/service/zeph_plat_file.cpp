/*
 * Firmware service "wlfw": file transfer to the host.
 *
 * A module with a file to hand over (a trace sink, a dump) calls
 * wlfw_file_save with a reader; the service announces the file with
 * indication 0x41 and the host then pulls it segment by segment with file
 * data requests (0x42), which the dispatcher runs on the platform thread.
 * One transfer runs at a time.  The host's segment ids are not trusted: a
 * request for any segment but the next one ends the transfer.
 *
 * wlfw_file_save may be called from other threads, but only while no
 * transfer runs, and the platform thread ends a transfer only after the
 * file's last segment; the active word is the handover between them.
 */
#include "platform/service/zeph_plat_handlers.h"
#include "platform/service/zeph_plat_handlers_testing.h"

#include <cstring>

#include "platform/log/wlan_log.h"

namespace {

/* The response is as large as a segment: it lives here, not on the
 * platform thread's stack. */
wlfw_file_data_resp_msg g_file_resp;

void xfer_end(void)
{
    wlfw_file_xfer &x = g_zeph_plat_svc.file;
    x.active = 0;
    x.reader = nullptr;
    x.next_seg_id = 0;
    x.total_size = 0;
    x.remaining = 0;
}

}  // namespace

void wlfw_file_xfer_reset(void)
{
    xfer_end();
}

int wlfw_file_save(const char *name, wlfw_file_reader reader, uint32_t size)
{
    wlfw_file_xfer &x = g_zeph_plat_svc.file;
    if (x.active)
        return 2;
    if (reader == nullptr)
        return ZEPH_CSI_INVALID_ARGS;
    x.reader = reader;
    x.next_seg_id = 0;
    x.total_size = size;
    x.remaining = size;
    x.active = 1;

    static wlfw_file_save_ind_msg ind;
    memset(&ind, 0, sizeof(ind));
    ind.source = 1;
    ind.total_size = size;
    if (name != nullptr) {
        ind.file_name_valid = 1;
        strncpy(ind.file_name, name, WLFW_MAX_STR_LEN - 1);
    }
    WLAN_LOG(ZEPH_PLAT_LOG_MODULE, ZEPH_PLAT_LOG_LEVEL, "ZEPH Platform: sending ZEPH_WLFW_FILE_SAVE_IND_V01");
    int rc = wlfw_send_ind(ZEPH_WLFW_FILE_SAVE_IND_V01, &ind, sizeof(ind));
    /* Nobody heard of the file, so nobody will pull it: a transfer left
     * open here would refuse every later file. */
    if (rc != ZEPH_CSI_NO_ERR)
        xfer_end();
    return rc;
}

int wlfw_handle_file_data_req(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len)
{
    (void)conn;
    wlfw_file_xfer &x = g_zeph_plat_svc.file;
    const auto *r = wlfw_req_as<wlfw_file_data_req_msg>(req, req_len);
    if (r == nullptr || !x.active || r->seg_id != x.next_seg_id) {
        xfer_end();
        return wlfw_send_err_resp(txn, ZEPH_WLFW_FILE_DATA_V01, WLFW_ERR_INVALID);
    }
    WLAN_LOG(ZEPH_PLAT_LOG_MODULE, ZEPH_PLAT_LOG_LEVEL,
             "ZEPH Platform: ZEPH_WLFW_FILE_DATA_REQ_V01 received, cur_seg_id", r->seg_id);

    wlfw_file_data_resp_msg &resp = g_file_resp;
    memset(&resp, 0, sizeof(resp));
    uint32_t len = 0;
    uint32_t more = x.reader(resp.data, &len, WLFW_MAX_DATA_SIZE);
    /* The reader is ours, but the wire limit is the host's: never claim
     * more than the buffer or the file holds. */
    if (len > WLFW_MAX_DATA_SIZE)
        len = WLFW_MAX_DATA_SIZE;
    if (len > x.remaining)
        len = x.remaining;
    x.remaining -= len;
    uint8_t end = (more == 0 || x.remaining == 0) ? 1 : 0;

    resp.total_size_valid = 1;
    resp.total_size = x.total_size;
    resp.seg_id_valid = 1;
    resp.seg_id = r->seg_id;
    resp.data_valid = 1;
    resp.data_len = len;
    resp.end_valid = 1;
    resp.end = end;
    x.next_seg_id++;
    if (end)
        xfer_end();
    int rc = wlfw_send_resp(txn, ZEPH_WLFW_FILE_DATA_V01, &resp, sizeof(resp));
    WLAN_LOG(ZEPH_PLAT_LOG_MODULE, ZEPH_PLAT_LOG_LEVEL,
             "ZEPH Platform: ZEPH_WLFW_FILE_DATA_RESP_V01 sent,  data %d, end %d, ret %d", len, end, rc);
    return rc;
}
