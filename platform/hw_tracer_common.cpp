/*
 * Hardware tracer, firmware-service side, least form: the configuration
 * text is collected segment by segment (bounded by its buffer) and the
 * host's trace memory regions are checked and kept.  Parsing the text,
 * programming the trace fabric and saving the trace are completed by the
 * hardware tracer's own work.
 *
 * Called by the firmware service's dispatcher on the platform thread only,
 * so no lock is taken.
 */
#include "platform/hw_tracer_common.h"

#include <cstring>

#include "platform/wlan_log.h"
#include "platform/zeph_platform.h"

#define HW_TRACER_LOG_MODULE 0
#define HW_TRACER_LOG_LEVEL 4
#define HW_TRACER_ERR_INVALID 48u

hw_tracer_mem_req_rec hw_tracer_mem_req;

namespace {

uint8_t g_cfg_buf[HW_TRACER_CFG_BUF_SIZE];
uint32_t g_cfg_size;
wlfw_mem_seg_resp_s g_mem[WLFW_MAX_NUM_MEM_SEG];
uint32_t g_mem_count;

int tracer_answer(zeph_csi_txn_handle txn, uint32_t msg_id, uint16_t error)
{
    wlfw_generic_resp_msg resp = {};
    if (error != 0)
        wlfw_resp_set_err(&resp.resp, error, msg_id);
    return wlfw_send_resp(txn, msg_id, &resp, sizeof(resp));
}

/* One segment of the text: 0, or -1 when it is refused. */
int cfg_segment(const wlfw_trace_config_download_req_msg *req)
{
    if (!req->seg_id_valid)
        return -1;
    if (req->seg_id == 0)
        g_cfg_size = 0;
    uint32_t len = req->data_valid ? req->data_len : 0;
    if (len > WLFW_MAX_DATA_SIZE || len > HW_TRACER_CFG_BUF_SIZE - g_cfg_size)
        return -1;
    memcpy(g_cfg_buf + g_cfg_size, req->data, len);
    g_cfg_size += len;
    WLAN_LOG(HW_TRACER_LOG_MODULE, HW_TRACER_LOG_LEVEL,
             "plat_common_proc_vdss_trace_cfg_download_req: VDSS cfg file download curr_size = %d,", g_cfg_size);
    if (req->end_valid && req->end)
        WLAN_LOG(HW_TRACER_LOG_MODULE, HW_TRACER_LOG_LEVEL,
                 "plat_common_proc_vdss_trace_cfg_download_req: VDSS cfg file download done, current_size = %d,",
                 g_cfg_size);
    return 0;
}

}  // namespace

int hw_tracer_cfg_download_req(void *conn, zeph_csi_txn_handle txn, const wlfw_trace_config_download_req_msg *req)
{
    (void)conn;
    if (req == nullptr || cfg_segment(req) != 0)
        return tracer_answer(txn, ZEPH_WLFW_TRACE_CONFIG_DOWNLOAD_V01, HW_TRACER_ERR_INVALID);
    return tracer_answer(txn, ZEPH_WLFW_TRACE_CONFIG_DOWNLOAD_V01, 0);
}

int hw_tracer_mem_info_req(void *conn, zeph_csi_txn_handle txn, const wlfw_trace_mem_info_req_msg *req,
                           uint32_t req_len)
{
    (void)conn, (void)req_len;
    WLAN_LOG(HW_TRACER_LOG_MODULE, HW_TRACER_LOG_LEVEL, "VDSS mem info REQ received");
    if (req == nullptr || req->mem_seg_len == 0 || req->mem_seg_len > WLFW_MAX_NUM_MEM_SEG)
        return tracer_answer(txn, ZEPH_WLFW_TRACE_MEM_INFO_V01, HW_TRACER_ERR_INVALID);
    for (uint32_t i = 0; i < req->mem_seg_len; i++) {
        if (req->mem_seg[i].type != HW_TRACER_MEM_TYPE)
            return tracer_answer(txn, ZEPH_WLFW_TRACE_MEM_INFO_V01, HW_TRACER_ERR_INVALID);
    }
    memcpy(g_mem, req->mem_seg, req->mem_seg_len * sizeof(g_mem[0]));
    g_mem_count = req->mem_seg_len;
    return tracer_answer(txn, ZEPH_WLFW_TRACE_MEM_INFO_V01, 0);
}

uint32_t hw_tracer_cfg_size_get(void)
{
    return g_cfg_size;
}

uint32_t hw_tracer_mem_count_get(void)
{
    return g_mem_count;
}
