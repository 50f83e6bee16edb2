/*
 * Hardware tracer, firmware-service side: the host's configuration
 * download (0x44), the parse of the text into the tracer's settings, the
 * request for DDR trace memory (0x3F) and the host's description of it
 * (0x40).
 *
 * Called by the firmware service's dispatcher on the platform thread only,
 * so no lock is taken.  Everything the host sends is checked: the text is
 * bounded by its buffer, a statement that does not fit the parser's
 * statement buffer fails the download (instead of stopping the image), and
 * the memory description is bounded by its list.
 */
#include "platform/debug/hw_tracer_common.h"
#include "platform/debug/hw_tracer_common_testing.h"

#include <cstring>

#include "platform/debug/hw_tracer_cfg_parser.h"
#include "platform/log/wlan_log.h"
#include "platform/service/zeph_platform.h"

#define HW_TRACER_LOG_MODULE 0
#define HW_TRACER_LOG_LEVEL 4
#define HW_TRACER_ERR_INVALID 48u
/* Ends of the memory-information handling. */
#define HW_TRACER_MEM_BAD_TYPE 4

hw_tracer_mem_req_rec hw_tracer_mem_req;
hw_tracer_ctx g_hw_tracer = {nullptr, 0, 0, 0, 0, HW_TRACER_MEM_MODE_NONE, 0, HW_TRACER_PWR_MASK_DEFAULT,
                             nullptr, 0, 0, {}, 0, 0, 0, 0, 0};

namespace {

/* The text and a terminating 0 byte. */
uint8_t g_cfg_buf[HW_TRACER_CFG_BUF_SIZE + 1];
hw_tracer_event_ent g_events[HW_TRACER_EVENT_MAX];

int tracer_answer(zeph_csi_txn_handle txn, uint32_t msg_id, uint16_t error)
{
    wlfw_generic_resp_msg resp = {};
    if (error != 0)
        wlfw_resp_set_err(&resp.resp, error, msg_id);
    return wlfw_send_resp(txn, msg_id, &resp, sizeof(resp));
}

/* The settings of a "mem_req" sequence's sink. */
void apply_mem_req(const hw_tracer_seq *s)
{
    hw_tracer_ctx &t = g_hw_tracer;
    switch (s->sink) {
    case HW_TRACER_SINK_ETR_DDR:
        t.mem_mode = HW_TRACER_MEM_MODE_DDR;
        t.sink_state = 5;
        t.pwr_mask = s->sw_pwr_mask != 0 ? s->sw_pwr_mask : HW_TRACER_PWR_MASK_DEFAULT;
        break;
    case HW_TRACER_SINK_ETB_LP:
        t.mem_mode = HW_TRACER_MEM_MODE_NONE;
        t.sink_state = 4;
        break;
    case HW_TRACER_SINK_ETB_NP:
        t.mem_mode = HW_TRACER_MEM_MODE_NONE;
        t.sink_state = 9;
        break;
    default:
        t.mem_mode = HW_TRACER_MEM_MODE_ONCHIP;
        t.sink_state = 3;
        break;
    }
}

/* The event table from a "mac_event_trace" sequence's bus entries. */
void apply_mac_event(const hw_tracer_seq *s)
{
    const auto *d = static_cast<const hw_tracer_mac_event_data *>(s->data);
    hw_tracer_ctx &t = g_hw_tracer;
    for (const hw_tracer_mac_subsys *r = d->subsys; r != nullptr; r = r->next) {
        for (uint32_t i = 0; i < r->n_bus; i++) {
            const hw_tracer_mac_bus &b = r->bus[i];
            if ((b.w[0] & 1u) == 0)
                continue;
            if (t.event_count >= HW_TRACER_EVENT_MAX)
                return;
            hw_tracer_event_ent &e = t.events[t.event_count++];
            e.block = r->block;
            e.bus_id = (uint8_t)(b.w[0] >> 8);
            e.value0 = b.w[0];
            for (int k = 0; k < 4; k++)
                e.value[k] |= b.w[k + 1];
        }
    }
}

}  // namespace

void hw_tracer_reset(void)
{
    hw_tracer_ctx &t = g_hw_tracer;
    t.buf = nullptr;
    t.wr = t.received = t.seg_id = t.progress = 0;
    t.mem_mode = HW_TRACER_MEM_MODE_NONE;
    t.sink_state = 0;
    t.pwr_mask = HW_TRACER_PWR_MASK_DEFAULT;
    t.events = nullptr;
    t.event_count = 0;
    t.mem_count = 0;
    memset(t.mem, 0, sizeof(t.mem));
    t.etr_addr = 0;
    t.etr_size = 0;
    t.started = 0;
    t.save_count = 0;
    t.dump_mask = 0;
    hw_tracer_cfg_parse(nullptr, 0);
}

int hw_tracer_cfg_download(uint32_t seg_id_valid, uint32_t seg_id, uint32_t len, const uint8_t *data,
                           uint32_t end_valid, uint32_t end)
{
    hw_tracer_ctx &t = g_hw_tracer;
    if (t.buf == nullptr)
        t.buf = g_cfg_buf;
    t.progress = HW_TRACER_PROG_SEGMENT;
    if (!seg_id_valid) {
        t.progress = HW_TRACER_PROG_NO_DATA;
        return -1;
    }
    t.seg_id = seg_id;
    if (seg_id == 0) {
        memset(g_cfg_buf, 0, sizeof(g_cfg_buf));
        t.wr = 0;
        t.received = 0;
    }
    if (len > HW_TRACER_CFG_BUF_SIZE - t.received || (len != 0 && data == nullptr)) {
        t.progress = HW_TRACER_PROG_OVERFLOW;
        return -1;
    }
    if (len != 0)
        memcpy(t.buf + t.wr, data, len);
    t.wr += len;
    t.received += len;
    t.progress = HW_TRACER_PROG_APPENDED;
    WLAN_LOG(HW_TRACER_LOG_MODULE, HW_TRACER_LOG_LEVEL,
             "plat_common_proc_vdss_trace_cfg_download_req: VDSS cfg file download curr_size = %d,", t.received);
    if (end_valid && end) {
        t.wr = 0;
        t.progress = HW_TRACER_PROG_DONE;
        WLAN_LOG(HW_TRACER_LOG_MODULE, HW_TRACER_LOG_LEVEL,
                 "plat_common_proc_vdss_trace_cfg_download_req: VDSS cfg file download done, current_size = %d,",
                 t.received);
    }
    return 0;
}

int hw_tracer_cfg_apply(void)
{
    hw_tracer_ctx &t = g_hw_tracer;
    g_cfg_buf[HW_TRACER_CFG_BUF_SIZE] = 0;
    if (hw_tracer_cfg_parse(reinterpret_cast<char *>(g_cfg_buf), t.received) != 0) {
        t.progress = HW_TRACER_PROG_BAD_TEXT;
        return -1;
    }
    t.progress = HW_TRACER_PROG_PARSED;
    if (t.events == nullptr)
        t.events = g_events;
    memset(t.events, 0, sizeof(g_events));
    t.event_count = 0;
    hw_tracer_seq *head = hw_tracer_cfg_seq_list();
    hw_tracer_seq *s = head;
    if (s != nullptr) {
        do {
            if (s->kind == HW_TRACER_SEQ_MEM_REQ)
                apply_mem_req(s);
            else if (s->kind == HW_TRACER_SEQ_MAC_EVENT)
                apply_mac_event(s);
            s = s->next;
        } while (s != head);
    }
    s = head;
    if (s != nullptr) {
        do {
            if (s->kind == HW_TRACER_SEQ_MEM_REQ && s->sink == HW_TRACER_SINK_ETR_DDR) {
                t.progress = HW_TRACER_PROG_MEM_REQ;
                zeph_plat_send_trace_req_mem_ind(s->sink_b);
                break;
            }
            s = s->next;
        } while (s != head);
    }
    return 0;
}

int hw_tracer_cfg_download_req(void *conn, zeph_csi_txn_handle txn, const wlfw_trace_config_download_req_msg *req)
{
    (void)conn;
    if (req == nullptr || (req->data_valid && req->data_len > WLFW_MAX_DATA_SIZE))
        return tracer_answer(txn, ZEPH_WLFW_TRACE_CONFIG_DOWNLOAD_V01, HW_TRACER_ERR_INVALID);
    int r = hw_tracer_cfg_download(req->seg_id_valid, req->seg_id, req->data_valid ? req->data_len : 0, req->data,
                                   req->end_valid, req->end);
    if (r == 0 && req->end_valid && req->end)
        r = hw_tracer_cfg_apply();
    if (r != 0)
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
        if (req->mem_seg[i].type != HW_TRACER_MEM_TYPE) {
            tracer_answer(txn, ZEPH_WLFW_TRACE_MEM_INFO_V01, HW_TRACER_ERR_INVALID);
            return HW_TRACER_MEM_BAD_TYPE;
        }
    }
    hw_tracer_ctx &t = g_hw_tracer;
    memcpy(t.mem, req->mem_seg, req->mem_seg_len * sizeof(t.mem[0]));
    t.mem_count = req->mem_seg_len;
    /* The ETR writes into the first region. */
    t.etr_addr = t.mem[0].addr;
    t.etr_size = t.mem[0].size;
    return tracer_answer(txn, ZEPH_WLFW_TRACE_MEM_INFO_V01, 0);
}

uint32_t hw_tracer_cfg_size_get(void)
{
    return g_hw_tracer.received;
}

uint32_t hw_tracer_mem_count_get(void)
{
    return g_hw_tracer.mem_count;
}
