/*
 * The trace requests of the firmware service (see zeph_plat_trace.h).
 *
 * None of them is subject to the service state check.  The host's records
 * are input: a count is bounded by its array, a segment's data length by
 * its data field, and a stored text never grows past its buffer.
 */
#include "pcie_radio/platform/service/zeph_plat_trace.h"

#include <cstring>

#include "chips/pcie/qdss.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/platform_file.h"
#include "pcie_radio/platform/service/zeph_platform.h"
#include "pcie_radio/platform/trace/hw_trc_cfg.h"
#include "pcie_radio/platform/trace/vdss_trace.h"
#include "platform/debug/hw_trc_reader.h"
#include "platform/pcie/pcie_osal.h"

plat_trace_mem_list plat_trace_mem;
plat_seg_store plat_trace_cfg_store;
plat_seg_store plat_fw_ini_store[2];

namespace {

volatile uint32_t g_progress;
void progress(uint32_t v) { g_progress = v; }

constexpr uint32_t k_trace_type = 6;
constexpr uint32_t k_settle_us = 10;

/* The segment store common to the configuration and the INI files. */
int seg_store(plat_seg_store &s, uint8_t seg_valid, uint32_t seg_id, uint32_t length, const uint8_t *data, uint8_t end,
              bool ini)
{
    if (seg_valid == 0 || s.buffer == nullptr || length > WLFW_MAX_DATA_SIZE || (length != 0 && data == nullptr))
        return -1;
    if (seg_id == 0) {
        memset(s.buffer, 0, s.capacity);
        s.cur_size = 0;
        s.wr = s.buffer;
    }
    if (s.wr == nullptr || length > s.capacity - s.cur_size)
        return -1;
    memcpy(s.wr, data, length);
    s.wr += length;
    s.cur_size += length;
    s.seg_id = seg_id;
    if (ini)
        PCIE_LOG(0, 1, "platform_proc_fw_ini_cfg_download_req_int: FW INI cfg download curr_size = %d,", s.cur_size);
    else
        PCIE_LOG(0, 1, "platform_proc_vdss_cfg_download_req: VDSS cfg download curr_size = %d,", s.cur_size);
    if (end != 0) {
        s.wr = nullptr;
        if (ini)
            PCIE_LOG(0,
                     1,
                     "platform_proc_fw_ini_cfg_download_req_int: FW INI cfg download done, current_size = %d,",
                     s.cur_size);
        else
            PCIE_LOG(
                0, 1, "platform_proc_vdss_cfg_download_req: VDSS cfg download done, current_size = %d,", s.cur_size);
    }
    return 0;
}

/* Clears one bit of the MAC event selection and lets it settle. */
void sel_bits_clear(uint32_t bits)
{
    uint32_t a = pcie_axi_base + MAC_EVT_SEL;
    hwio_write(a, hwio_read(a) & ~bits);
    kora_busywait_us(k_settle_us);
}

void mem_req_section(const hw_trc_section *s)
{
    switch (s->sink) {
    case 0:
        hw_trc_mem_req = 5;
        (void)wlfw_send_trace_mem_req_ind(s->sink_a, s->sink_b);
        hw_trc_state.sink_kind = 0;
        hw_trc_state.etr_mode = 5;
        break;
    case 1:
        hw_trc_state.sink_kind = 1;
        hw_trc_state.etr_mode = 5;
        break;
    case 4:
        hw_trc_state.sink_kind = -1;
        hw_trc_state.etr_mode = 4;
        break;
    default:
        hw_trc_state.sink_kind = 2;
        hw_trc_state.etr_mode = 3;
        break;
    }
}

void tlv_section(const hw_trc_section *s)
{
    const auto *t = static_cast<const hw_trc_mac_tlv *>(s->settings);
    if (t == nullptr || t->mac != 0)
        return;
    const uint32_t b = pcie_axi_base;
    hwio_write(b + MAC_TLV_PORT_SEL, t->port | 0x20u);
    hwio_write(b + MAC_TLV_ENABLE, 1);
    hwio_write(b + MAC_TLV_CTRL, hwio_read(b + MAC_TLV_CTRL) | (1u << 30));
    hwio_write(b + MAC_TLV_PORT_SEL, hwio_read(b + MAC_TLV_PORT_SEL) | 0xFE0u);
    hwio_write(b + (0xBB2000u + QDSS_LAR), QDSS_UNLOCK_KEY);
    for (uint32_t i = 0; i < 14; i++)
        hwio_write(b + 0xBB2080u + 4 * i, 0);
    (void)vdss_port_enable("port_lmac0_tlv");
    hwio_write(b + (0xBB2000u + QDSS_LAR), QDSS_UNLOCK_KEY);
}

void mac_block_load(const hw_trc_section *s)
{
    const auto *m = static_cast<const hw_trc_mac_event *>(s->settings);
    if (m == nullptr)
        return;
    const uint32_t b = pcie_axi_base;
    for (const hw_trc_subsys *ss = m->subsys; ss != nullptr; ss = ss->next) {
        const auto *blocks = static_cast<const hw_trc_block *>(ss->blocks);
        const uint32_t n = hw_trc_block_count(ss->index);
        uint32_t used = 0;
        for (uint32_t i = 0; i < n; i++)
            used += (blocks[i].w[0] & 1u) != 0 ? 1u : 0u;
        hwio_write(b + MAC_EVT_BLOCK_COUNT, used);
        uint32_t at = 0;
        for (uint32_t i = 0; i < n && at < 21; i++) {
            if ((blocks[i].w[0] & 1u) == 0)
                continue;
            hwio_write(b + MAC_EVT_BLOCK_WORDS + 4 * at++, blocks[i].w[0]);
        }
    }
}

/* Applies a downloaded configuration once its last segment is stored. */
void trace_cfg_apply(void)
{
    plat_seg_store &s = plat_trace_cfg_store;
    char *text = reinterpret_cast<char *>(s.buffer);
    uint32_t len = hw_trc_text_normalise(text, s.cur_size);
    (void)hw_trc_cfg_parse(text, len);
    hw_trc_evt_rec_prepare(hw_trc_sections());
    sel_bits_clear((1u << 5) | (1u << 11));
    for (uint32_t bit : {1u, 7u, 4u, 6u, 2u})
        sel_bits_clear(1u << bit);
    hw_trc_state.sections_present = 0;
    hw_trc_state.sink_kind = 0;
    hw_trc_state.etr_mode = 5;
    hw_trc_state.mac_evt_ctrl = 0x12FF;
    for (hw_trc_section *sec = hw_trc_sections(); sec != nullptr; sec = sec->next) {
        switch (sec->index) {
        case HW_TRC_MEM_REQ: mem_req_section(sec); break;
        case HW_TRC_MAC_EVENT: mac_block_load(sec); break;
        case HW_TRC_MAC_TLV: tlv_section(sec); break;
        default: break;
        }
        hw_trc_state.sections_present |= 1u << sec->index;
    }
    hw_trc_cfg_loaded = 1;
}

}  // namespace

int platform_proc_vdss_cfg_download_req(uint8_t seg_valid, uint32_t seg_id, uint32_t length, const uint8_t *data,
                                        uint8_t end)
{
    plat_seg_store &s = plat_trace_cfg_store;
    if (s.buffer == nullptr) {
        s.buffer = static_cast<uint8_t *>(
            cmnos_allocram_base_with_alignment_recurse(3 | CMNOS_ALLOCRAM_MAY_REFUSE, HW_TRC_CFG_MAX + 1, 4));
        s.capacity = HW_TRC_CFG_MAX;
        if (s.buffer == nullptr)
            return -1;
    }
    return seg_store(s, seg_valid, seg_id, length, data, end, false);
}

int platform_proc_fw_ini_cfg_download_req_int(uint8_t seg_valid, uint32_t seg_id, uint32_t length, const uint8_t *data,
                                              uint8_t end, uint32_t type)
{
    if (type > 1)
        return -1;
    return seg_store(plat_fw_ini_store[type], seg_valid, seg_id, length, data, end, true);
}

void plat_fw_ini_buffer_install(uint32_t type, uint8_t *buffer, uint32_t capacity)
{
    if (type > 1)
        return;
    plat_fw_ini_store[type] = plat_seg_store{nullptr, buffer, 0, 0, buffer != nullptr ? capacity : 0, 0};
}

int wlfw_handle_trace_cfg_download_req(zeph_csi_txn_handle txn, const void *req, uint32_t len)
{
    progress(0x4401);
    if (req == nullptr || len < sizeof(wlfw_trace_config_download_req_msg))
        return wlfw_send_err(txn, ZEPH_WLFW_TRACE_CONFIG_DOWNLOAD_V01, WLFW_ERR_ARG);
    const auto *r = static_cast<const wlfw_trace_config_download_req_msg *>(req);
    const uint8_t end = r->end_valid != 0 ? r->end : 0;
    if (platform_proc_vdss_cfg_download_req(
            r->seg_id_valid, r->seg_id, r->data_valid ? r->data_len : 0, r->data, end) != 0)
        return wlfw_send_err(txn, ZEPH_WLFW_TRACE_CONFIG_DOWNLOAD_V01, WLFW_ERR_BDF);
    progress(0x4402);
    if (end != 0)
        plat_trace_cfg_store.loaded = 0;
    int rc = wlfw_send_ok(txn, ZEPH_WLFW_TRACE_CONFIG_DOWNLOAD_V01);
    if (r->end_valid != 0 && r->end != 0) {
        progress(0x4403);
        trace_cfg_apply();
    }
    return rc;
}

void wlfw_trace_mem_req_ind_build(uint32_t count, uint32_t kb, wlfw_request_mem_ind_msg *ind)
{
    memset(ind, 0, sizeof *ind);
    /* The host's 16-bit count, held to the segments the indication has. */
    ind->mem_seg_len = count < WLFW_TRACE_MEM_MAX ? count : WLFW_TRACE_MEM_MAX;
    for (uint32_t i = 0; i < ind->mem_seg_len; i++) {
        ind->mem_seg[i].size = kb * 1024u;
        ind->mem_seg[i].type = k_trace_type;
    }
}

int wlfw_send_trace_mem_req_ind(uint32_t count, uint32_t kb)
{
    static wlfw_request_mem_ind_msg ind;
    wlfw_trace_mem_req_ind_build(count, kb, &ind);
    return wlfw_send_ind_to_clients(ZEPH_WLFW_TRACE_REQ_MEM_IND_V01, &ind, sizeof ind);
}

int wlfw_send_trace_free_ind(void)
{
    PCIE_LOG(0, 1, "ZEPH Platform: sending ZEPH_WLFW_VDSS_TRACE_FREE_IND_V01");
    static wlfw_trace_free_ind_msg ind;
    memset(&ind, 0, sizeof ind);
    ind.mem_seg_valid = 1;
    ind.mem_seg_len = plat_trace_mem.count;
    memcpy(ind.mem_seg, plat_trace_mem.entry, sizeof ind.mem_seg[0] * plat_trace_mem.count);
    return wlfw_send_ind_to_clients(ZEPH_WLFW_TRACE_FREE_IND_V01, &ind, sizeof ind);
}

int wlfw_handle_trace_mem_info_req(zeph_csi_txn_handle txn, const void *req, uint32_t len)
{
    progress(0x4001);
    PCIE_LOG(0, 5, "VDSS mem info REQ received");
    if (req == nullptr || len < sizeof(wlfw_trace_mem_info_req_msg))
        return wlfw_send_err(txn, ZEPH_WLFW_TRACE_MEM_INFO_V01, WLFW_ERR_ARG);
    const auto *r = static_cast<const wlfw_trace_mem_info_req_msg *>(req);
    if (r->mem_seg_len > WLFW_TRACE_MEM_MAX)
        return 4;
    progress(0x4002);
    plat_trace_mem.count = 0;
    for (uint32_t i = 0; i < r->mem_seg_len; i++) {
        if (r->mem_seg[i].type != k_trace_type)
            return 4;
        plat_trace_mem.entry[i] = r->mem_seg[i];
        plat_trace_mem.count = i + 1;
    }
    if (plat_trace_mem.count != 0) {
        hw_trc_state.buf_addr = plat_trace_mem.entry[0].addr;
        hw_trc_state.buf_size = plat_trace_mem.entry[0].size;
    }
    progress(0x4003);
    int rc = wlfw_send_ok(txn, ZEPH_WLFW_TRACE_MEM_INFO_V01);
    wlfw_empty_msg ready = {};
    (void)wlfw_send_ind_to_clients(ZEPH_WLFW_TRACE_MEM_READY_IND_V01, &ready, sizeof ready);
    return rc;
}

int wlfw_handle_file_data_req(zeph_csi_txn_handle txn, const void *req, uint32_t len)
{
    static wlfw_file_data_resp_msg resp;
    progress(0x4201);
    plat_file_xfer &f = plat_file_state;
    const auto *r = static_cast<const wlfw_file_data_req_msg *>(req);
    if (r == nullptr || len < sizeof *r || r->seg_id != f.cur_seg || f.active == 0 || f.data_cb == nullptr) {
        PCIE_LOG(0,
                 5,
                 "ZEPH Platform: ZEPH_WLFW_FILE_DATA_REQ_V01 received, invalid parameter, req_id %d, cur_seg_id %d",
                 r != nullptr && len >= sizeof *r ? r->seg_id : 0u,
                 f.cur_seg);
        f = plat_file_xfer{};
        return wlfw_send_err_msg(txn, ZEPH_WLFW_FILE_DATA_V01, WLFW_ERR_ARG, &resp, sizeof resp);
    }
    PCIE_LOG(0, 1, "ZEPH Platform: ZEPH_WLFW_FILE_DATA_REQ_V01 received, cur_seg_id %d", f.cur_seg);
    memset(&resp, 0, sizeof resp);
    resp.total_size_valid = resp.seg_id_valid = resp.data_valid = resp.end_valid = 1;
    resp.total_size = f.file_id;
    resp.seg_id = f.cur_seg;
    f.cur_seg++;
    progress(0x4202);
    uint32_t got = 0;
    int more =
        f.data_cb(resp.data, &got, WLFW_MAX_DATA_SIZE, reinterpret_cast<void *>(f.data_cb), f.cur_seg, &resp.end);
    if (got > WLFW_MAX_DATA_SIZE)
        got = WLFW_MAX_DATA_SIZE;
    resp.data_len = got;
    f.remaining = got < f.remaining ? f.remaining - got : 0;
    resp.end = more == 0 || f.remaining == 0 ? 1 : 0;
    f.active = resp.end != 0 ? 0 : 1;
    int rc = wlfw_send_resp_msg(txn, ZEPH_WLFW_FILE_DATA_V01, &resp, sizeof resp);
    PCIE_LOG(0, 1, "ZEPH Platform: ZEPH_WLFW_FILE_DATA_RESP_V01 sent,  data %d, end %d, ret %d", got, resp.end, rc);
    return rc;
}

int wlfw_handle_trace_mode_req(zeph_csi_txn_handle txn, const void *req, uint32_t len)
{
    progress(0x4501);
    const auto *r = static_cast<const wlfw_wfc_call_status_req_msg *>(req);
    PCIE_LOG(0, 5, "VDSS mode REQ received, mode = 0x%x", r != nullptr && len >= sizeof *r ? r->status : 0u);
    if (r == nullptr || len < sizeof *r)
        return wlfw_send_err(txn, ZEPH_WLFW_WFC_CALL_STATUS_V01, WLFW_ERR_ARG);
    if (r->status > 1)
        return wlfw_send_err(txn, ZEPH_WLFW_WFC_CALL_STATUS_V01, WLFW_ERR_ARG);
    int rc = wlfw_send_ok(txn, ZEPH_WLFW_WFC_CALL_STATUS_V01);
    progress(0x4502);
    if (r->status == 0) {
        hw_trc_state.trace_state = 2;
        hw_trc_collect(r->twt_ie_valid != 0 ? r->twt_ie : 0);
    } else {
        hw_trc_state.trace_state = 1;
        hw_trc_trace_start();
    }
    return rc;
}

int platform_proc_fw_ini_cfg_download_req(zeph_csi_txn_handle txn, const void *req, uint32_t len)
{
    progress(0x5601);
    const auto *r = static_cast<const wlfw_ini_file_download_req_msg *>(req);
    if (r == nullptr || len < sizeof *r)
        return wlfw_send_err(txn, ZEPH_WLFW_INI_FILE_DOWNLOAD_V01, WLFW_ERR_ARG);
    if (r->file_type == 0)
        return 0;
    const uint8_t end = r->end_valid != 0 ? r->end : 0;
    if (platform_proc_fw_ini_cfg_download_req_int(
            r->seg_id_valid, r->seg_id, r->file_data_valid ? r->file_data_len : 0, r->file_data, end, r->file_type) !=
        0)
        return wlfw_send_err(txn, ZEPH_WLFW_INI_FILE_DOWNLOAD_V01, WLFW_ERR_BDF);
    if (end != 0)
        plat_fw_ini_store[r->file_type].loaded = 0;
    return wlfw_send_ok(txn, ZEPH_WLFW_INI_FILE_DOWNLOAD_V01);
}

void plat_trace_svc_reset(void)
{
    plat_trace_mem = plat_trace_mem_list{};
    plat_trace_cfg_store = plat_seg_store{};
    plat_fw_ini_store[0] = plat_seg_store{};
    plat_fw_ini_store[1] = plat_seg_store{};
    plat_file_state = plat_file_xfer{};
}
