/*
 * Host register and memory access ("breldiag"), least form: the request
 * checks, the region-count read and the answers.  The access whitelist and
 * the accesses themselves on WLAN thread 1 are completed by the host-access
 * module's own work; until then any other access is answered as not
 * supported, so that no host offset ever reaches memory unchecked.
 *
 * Called by the firmware service's dispatcher on the platform thread.
 */
#include "platform/platform_host_access.h"

#include <cstring>

#include "platform/wlan_log.h"
#include "platform/zeph_platform.h"

#define PLAT_BRELDIAG_LOG_MODULE 0
#define PLAT_BRELDIAG_LOG_LEVEL 4
#define PLAT_BRELDIAG_ERR_UNSUPPORTED 94u

namespace {

/* As large as the largest read: kept here, not on the platform thread's
 * stack. */
wlfw_athdiag_read_resp_msg g_read_resp;

uint16_t breldiag_check(uint32_t offset, uint32_t len)
{
    if (len > WLFW_MAX_DATA_SIZE)
        return PLAT_BRELDIAG_ERR_TOO_LONG;
    if (len == 0)
        return PLAT_BRELDIAG_ERR_EMPTY;
    if ((offset & 3u) != 0)
        return PLAT_BRELDIAG_ERR_ALIGN;
    return 0;
}

int breldiag_err(zeph_csi_txn_handle txn, uint32_t msg_id, uint16_t error)
{
    wlfw_generic_resp_msg resp = {};
    wlfw_resp_set_err(&resp.resp, error, msg_id);
    return wlfw_send_resp(txn, msg_id, &resp, sizeof(resp));
}

}  // namespace

int plat_breldiag_read_req(zeph_csi_txn_handle txn, const wlfw_athdiag_read_req_msg *req)
{
    wlfw_athdiag_read_resp_msg &resp = g_read_resp;
    memset(&resp, 0, sizeof(resp));
    if (req == nullptr)
        return breldiag_err(txn, ZEPH_WLFW_ATHDIAG_READ_V01, PLAT_BRELDIAG_ERR_MISSING);
    uint16_t err = breldiag_check(req->offset, req->data_len);
    if (err != 0)
        return breldiag_err(txn, ZEPH_WLFW_ATHDIAG_READ_V01, err);
    WLAN_LOG(PLAT_BRELDIAG_LOG_MODULE, PLAT_BRELDIAG_LOG_LEVEL,
             "ZEPH Platform: Breldiag read REQ received...offset = 0x%x | mem_type = 0x%x | data_len = %d", req->offset,
             req->mem_type, req->data_len);
    if (req->mem_type != PLAT_BRELDIAG_MEM_TYPE_REGION_COUNT)
        return breldiag_err(txn, ZEPH_WLFW_ATHDIAG_READ_V01, PLAT_BRELDIAG_ERR_UNSUPPORTED);
    uint32_t v = PLAT_BRELDIAG_REGION_COUNT;
    for (uint32_t i = 0; i < 4; i++)
        resp.data[i] = (uint8_t)(v >> (8 * i));
    resp.data_valid = 1;
    resp.data_len = 4;
    return wlfw_send_resp(txn, ZEPH_WLFW_ATHDIAG_READ_V01, &resp, sizeof(resp));
}

int plat_breldiag_write_req(zeph_csi_txn_handle txn, const wlfw_athdiag_write_req_msg *req)
{
    if (req == nullptr)
        return breldiag_err(txn, ZEPH_WLFW_ATHDIAG_WRITE_V01, PLAT_BRELDIAG_ERR_MISSING);
    uint16_t err = breldiag_check(req->offset, req->data_len);
    if (err != 0)
        return breldiag_err(txn, ZEPH_WLFW_ATHDIAG_WRITE_V01, err);
    WLAN_LOG(PLAT_BRELDIAG_LOG_MODULE, PLAT_BRELDIAG_LOG_LEVEL,
             "ZEPH Platform: Breldiag write REQ received...offset = 0x%x | mem_type = 0x%x | data_len = %d", req->offset,
             req->mem_type, req->data_len);
    return breldiag_err(txn, ZEPH_WLFW_ATHDIAG_WRITE_V01, PLAT_BRELDIAG_ERR_UNSUPPORTED);
}
