/*
 * The configuration requests of the PCIe-radio image's firmware service:
 * the WLAN mode (start and stop of WLAN), the copy-engine configuration,
 * capability and device information, the host's capabilities, the host
 * memory answer, the M3 download and dump, the MAC address, firmware
 * logging, shutdown, the restart level and the version answer.
 *
 * Each handler runs on the platform thread, called by the dispatcher with
 * the decoded request (or null) and its length; a record shorter than its
 * message counts as missing (0x30).  Every count the host gives (pipes,
 * services, GPIO words, memory rows) is bounded by the entries its record
 * holds.  A WLAN start while WLAN runs is refused with 0x30: a second
 * platform_init would create a second set of WLAN threads.
 */
#include <cstring>

#include "hw/hwio.h"
#include "pcie_radio/phyrf/ftm_if.h"
#include "pcie_radio/platform/ce/platform_ce.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/mem/platform_host_mem.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/platform_ctx.h"
#include "pcie_radio/platform/platform_gpio.h"
#include "pcie_radio/platform/platform_init.h"
#include "pcie_radio/platform/platform_thread.h"
#include "pcie_radio/platform/service/zeph_platform.h"

namespace {

constexpr uint32_t k_fw_version = 0x140C864Bu;
constexpr uint32_t k_chip_reg = 0x1B00000u;
constexpr uint32_t k_fuse_row = 0x1E20000u;
constexpr uint32_t k_max_pipe = 8u;
constexpr uint32_t k_svc_map_max = 24u;
const char k_build_time[] = __DATE__ " " __TIME__;
const char k_version_text[] = "WLAN.PCIE.1.0";

wlfw_cap_resp_msg g_cap;

[[noreturn]] void cfg_assert(const char *function, uint32_t line)
{
    cmnos_assert_fail("zeph_platform", function, line);
}

void progress(uint32_t v) { plat_progress_set(&plat_ctx.progress, v); }

template <typename T>
const T *as(const void *req, uint32_t len)
{
    return req != nullptr && len >= sizeof(T) ? static_cast<const T *>(req) : nullptr;
}

uint8_t host_mode_to_fw_mode(uint32_t mode)
{
    static const uint8_t k_map[] = {0, 1, 2, 3, 4, 6, 7, 5};
    return mode < sizeof k_map ? k_map[mode] : 8;
}

uint32_t chip_word(uint32_t offset) { return plat_main_window != 0 ? hwio_read(plat_main_window + offset) : 0; }

}  // namespace

uint8_t plat_host_mode_to_fw_mode(uint32_t mode) { return host_mode_to_fw_mode(mode); }

int wlfw_handle_wlan_mode_req(zeph_csi_txn_handle txn, const void *req, uint32_t len)
{
    constexpr uint32_t id = ZEPH_WLFW_WLAN_MODE_V01;
    const auto *r = as<wlfw_wlan_mode_req_msg>(req, len);
    plat_ctx.hw_debug_word = 0;
    uint32_t mode = r != nullptr ? r->mode : 0;
    if (r != nullptr && r->host_option_valid)
        plat_ctx.hw_debug_word = r->host_option;
    if (mode == 7)
        plat_ctx.mode10 = 0;
    else if (mode == 10) {
        plat_ctx.mode10 = 1;
        mode = 7;
    }
    progress(1);
    PCIE_LOG(0, 5, "ZEPH Platform: Wlan mode REQ received, mode = 0x%x", mode);
    uint8_t fw = host_mode_to_fw_mode(mode);
    if (r == nullptr || (plat_ctx.fw_mode != 5 && fw == plat_ctx.fw_mode) || (r->hw_debug_valid && r->hw_debug > 1))
        return wlfw_send_err(txn, id, WLFW_ERR_ARG);
    /* WLAN runs already: starting it again would make a second set of
     * threads. */
    bool starts = mode <= 3 || mode == 6 || mode == 7;
    if (starts && plat_ctx.wlan_started)
        return wlfw_send_err(txn, id, WLFW_ERR_ARG);
    if (zeph_plat_check_state(id, mode) != 0)
        return wlfw_send_err(txn, id, WLFW_ERR_STATE);
    uint8_t hw_debug = r->hw_debug_valid ? r->hw_debug : 1;
    PCIE_LOG(0, 5, "wlfw_handle_wlan_mode_req: hw_debug_valid = d, hw_debug = d", r->hw_debug_valid, hw_debug);
    plat_ctx.hw_debug = hw_debug;
    if (mode != 4)
        plat_ctx.fw_mode = fw;
    progress(4);
    if (mode > 7)
        return wlfw_send_err(txn, id, WLFW_ERR_ARG);
    int rc;
    if (starts) {
        progress(5);
        progress(7);
        platform_init();
        progress(8);
        rc = wlfw_send_ok(txn, id);
    } else if (mode == 4) {
        progress(12);
        platform_deinit();
        plat_ctx.fw_mode = fw;
        progress(13);
        progress(17);
        plat_ctx.svc_state = 12;
        rc = wlfw_send_ok(txn, id);
    } else {
        rc = wlfw_send_ok(txn, id);
    }
    if (mode <= 1) {
        PCIE_LOG(0, 5, "XO cal data received, value = 0x%x", r->opt_11);
        if (r->opt_11_valid && r->opt_11 > 0x3F)
            PCIE_LOG(0, 5, "[ERROR]xo cal data value higher than max value %x , %x", r->opt_11, 0x3Fu);
    }
    return rc;
}

int wlfw_handle_wlan_cfg_req(zeph_csi_txn_handle txn, const void *req, uint32_t len)
{
    constexpr uint32_t id = ZEPH_WLFW_WLAN_CFG_V01;
    progress(1);
    PCIE_LOG(0, 5, "ZEPH Platform: Wlan Cfg REQ received");
    memset(plat_ce_cfg.attr, 0, sizeof plat_ce_cfg.attr);
    if (zeph_plat_check_state(id, WLFW_NO_MODE) != 0)
        return wlfw_send_err(txn, id, WLFW_ERR_STATE);
    const auto *r = as<wlfw_wlan_cfg_req_msg>(req, len);
    if (r == nullptr || !r->tgt_cfg_valid || !r->svc_cfg_valid)
        return wlfw_send_err(txn, id, WLFW_ERR_ARG);
    if (r->host_version_valid)
        progress(5);
    progress(6);
    memset(plat_ce_cfg.map, 0, sizeof plat_ce_cfg.map);
    memset(plat_ce_cfg.pipe, 0, sizeof plat_ce_cfg.pipe);
    progress(7);
    progress(8);
    uint32_t nsvc = r->svc_cfg_len;
    uint32_t held = nsvc < WLFW_MAX_NUM_SVC ? nsvc : WLFW_MAX_NUM_SVC;
    for (uint32_t i = 0; i < held && i < k_svc_map_max; i++) {
        const wlfw_ce_svc_pipe_cfg_s &e = r->svc_cfg[i];
        if (e.pipe_num > k_max_pipe)
            return wlfw_send_err(txn, id, WLFW_ERR_ARG);
        plat_ce_pipe_attr_from_service(e.service_id, e.pipe_dir, e.pipe_num);
        plat_set_one_ce_service_map_cfg(i, e.service_id, e.pipe_dir, e.pipe_num);
    }
    if (nsvc > k_svc_map_max)
        PCIE_LOG(0, 5, "wlfw_handle_wlan_cfg_req: svc_cfg_len - %d", nsvc);
    progress(10);
    uint32_t npipe = r->tgt_cfg_len < WLFW_MAX_NUM_CE ? r->tgt_cfg_len : WLFW_MAX_NUM_CE;
    for (uint32_t i = 0; i < npipe; i++) {
        const wlfw_ce_tgt_pipe_cfg_s &p = r->tgt_cfg[i];
        if (p.pipe_num > k_max_pipe) {
            progress(11);
            return wlfw_send_err(txn, id, WLFW_ERR_ARG);
        }
        plat_ce_pipe_cfg_set(p.pipe_num,
                             p.pipe_dir,
                             p.nentries,
                             p.nbytes_max,
                             p.flags | plat_ce_cfg.attr[p.pipe_num],
                             plat_ce_cfg.thread[p.pipe_num]);
    }
    progress(12);
    progress(13);
    plat_ce_cfg.thread[6] = PLAT_CE_NO_THREAD;
    plat_ce_cfg.thread[8] = PLAT_CE_NO_THREAD;
    plat_ce_cfg_finish();
    progress(14);
    return wlfw_send_ok(txn, id);
}

int wlfw_handle_cap_req(zeph_csi_txn_handle txn)
{
    constexpr uint32_t id = ZEPH_WLFW_CAP_V01;
    PCIE_LOG(0, 5, "ZEPH Platform: Cap REQ received");
    if (zeph_plat_check_state(id, WLFW_NO_MODE) != 0) {
        static wlfw_cap_resp_msg refused;
        return wlfw_send_err_msg(txn, id, WLFW_ERR_STATE, &refused, sizeof refused);
    }
    wlfw_cap_resp_msg &c = g_cap;
    if (c.chip_info_valid)
        return wlfw_send_resp_msg(txn, id, &c, sizeof c);
    c = {};
    uint32_t second = 0;
    uint32_t first = phyrf_get_fw_version_info(&second);
    c.chip_info_valid = 1;
    c.chip_info.chip_id = first;
    c.chip_info.chip_family = second;
    c.hwid_bitmap_valid = 1;
    c.hwid_bitmap = second != 0 ? 1 : 0;
    plat_ctx.chip_reg_1b00000 = chip_word(k_chip_reg);
    c.board_info_valid = 1;
    c.board_info.board_id = plat_ctx.chip_reg_1b00000;
    c.soc_info_valid = 1;
    c.soc_info.soc_id = plat_ctx.soc_info;
    c.fw_version_info_valid = 1;
    c.fw_version_info.fw_version = k_fw_version;
    static_assert(sizeof k_build_time < sizeof c.fw_version_info.fw_build_timestamp, "build time fits");
    memcpy(c.fw_version_info.fw_build_timestamp, k_build_time, sizeof k_build_time);
    c.fw_build_id_valid = 1;
    memcpy(c.fw_build_id, k_version_text, sizeof k_version_text);
    c.num_macs_valid = 1;
    c.num_macs = 1;
    c.hang_data_length_valid = 1;
    c.hang_data_length = 0x0101;
    c.otp_version_valid = 1;
    c.otp_version = 0x01010101u;
    c.voltage_mv_valid = 1;
    c.voltage_mv = 1;
    c.time_freq_hz_valid = 1;
    c.time_freq_hz = 1;
    /* Each capability word is 2 while its fuse bit is clear, 1 when set. */
    uint32_t fuse = chip_word(k_fuse_row);
    c.rd_card_chain_cap_valid = 1;
    c.rd_card_chain_cap = (fuse & (1u << 6)) ? 1 : 2;
    c.rxgainlut_support_valid = 1;
    c.rxgainlut_support = (fuse & (1u << 10)) ? 1 : 2;
    c.he_channel_width_cap_valid = 1;
    c.he_channel_width_cap = (fuse & (1u << 12)) ? 1 : 2;
    return wlfw_send_resp_msg(txn, id, &c, sizeof c);
}

int wlfw_handle_host_cap_req(zeph_csi_txn_handle txn, const void *req, uint32_t len)
{
    constexpr uint32_t id = ZEPH_WLFW_HOST_CAP_V01;
    const auto *r = as<wlfw_host_cap_req_msg>(req, len);
    PCIE_LOG(0,
             5,
             "wlfw_handle_host_cap_req: num_clients=%x, nm_modem=%x",
             r != nullptr ? r->num_clients : 0u,
             r != nullptr ? r->nm_modem : 0u);
    if (zeph_plat_check_state(id, WLFW_NO_MODE) != 0)
        return wlfw_send_err(txn, id, WLFW_ERR_STATE);
    if (r == nullptr)
        return wlfw_send_err(txn, id, WLFW_ERR_ARG);
    plat_ctx.host_cap = *r;
    plat_host_mem.expected_clients = r->num_clients_valid ? r->num_clients : 0;
    if (r->mem_cfg_mode_valid == 1 && r->mem_cfg_mode <= 2) {
        plat_chip_variant = r->mem_cfg_mode;
        plat_ctx.chip_variant = r->mem_cfg_mode;
    }
    if (r->feature_list_valid && (r->feature_list & 1u))
        plat_gpio_apply_list(plat_gpio_fixed_list, 4);
    if (r->gpios_valid && r->gpios_len != 0)
        plat_gpio_apply_list(r->gpios, r->gpios_len < WLFW_MAX_NUM_GPIO ? r->gpios_len : WLFW_MAX_NUM_GPIO);
    plat_ctx.no_feature_bit3 = !r->feature_list_valid || (r->feature_list & 8u) == 0 ? 1u : 0u;
    /* The byte at offset 182 asks for the large scratch segment. */
    plat_host_mem.scratch_mem = r->platform_name_valid != 0 ? 1 : 0;
    int rc = wlfw_send_ok(txn, id);
    /* The host-memory indication goes out here only when the host gave
     * neither byte of its INI configuration support (offsets 476 and
     * 477); otherwise this request does not send it. */
    if (rc == 0 && r->fw_ini_cfg_support_valid == 0 && r->fw_ini_cfg_support == 0)
        (void)wlfw_send_remote_ddr_mem_cfg_ind(wlfw_state.num_clients);
    return rc;
}

int wlfw_handle_remote_ddr_mem_req(zeph_csi_txn_handle txn, const void *req, uint32_t len)
{
    constexpr uint32_t id = ZEPH_WLFW_RESPOND_MEM_V01;
    const auto *r = as<wlfw_respond_mem_req_msg>(req, len);
    PCIE_LOG(0, 5, "wlfw_handle_remote_ddr_mem_req: INFO: num_mem_cfg = %d", r != nullptr ? r->mem_seg_len : 0u);
    wlfw_respond_mem_resp_msg resp = {};
    if (zeph_plat_check_state(id, WLFW_NO_MODE) != 0 || r == nullptr)
        return wlfw_send_err_msg(txn, id, WLFW_ERR_ARG, &resp, sizeof resp);
    if (r->mem_seg_len > WLFW_HOST_MEM_SEGS)
        return ZEPH_CSI_NO_MEM;
    static wlfw_remote_ddr_mem_req segs;
    segs = {};
    segs.count = r->mem_seg_len;
    for (uint32_t i = 0; i < segs.count; i++) {
        segs.seg[i].addr = r->mem_seg[i].addr;
        segs.seg[i].size = r->mem_seg[i].size;
        segs.seg[i].type = r->mem_seg[i].type;
        segs.seg[i].flag = r->mem_seg[i].restore;
    }
    if (platform_proc_remote_ddr_mem_req(&segs) != 0)
        return wlfw_send_err_msg(txn, id, WLFW_ERR_ARG, &resp, sizeof resp);
    int rc = wlfw_send_resp_msg(txn, id, &resp, sizeof resp);
    if (rc != 0)
        cfg_assert("wlfw_handle_remote_ddr_mem_req", 2041);
    if (zeph_plat_check_state(ZEPH_WLFW_FW_MEM_READY_IND_V01, WLFW_NO_MODE) == 0) {
        wlfw_empty_msg ind = {};
        (void)wlfw_send_ind_to_clients(ZEPH_WLFW_FW_MEM_READY_IND_V01, &ind, sizeof ind);
    }
    return rc;
}

int wlfw_handle_m3_download_req(zeph_csi_txn_handle txn, const void *req, uint32_t len)
{
    constexpr uint32_t id = ZEPH_WLFW_M3_INFO_V01;
    if (zeph_plat_check_state(id, WLFW_NO_MODE) != 0)
        return wlfw_send_err(txn, id, WLFW_ERR_STATE);
    const auto *r = as<wlfw_m3_info_req_msg>(req, len);
    if (r == nullptr)
        return wlfw_send_err(txn, id, WLFW_ERR_ARG);
    plat_ctx.m3_paddr = r->addr;
    plat_ctx.m3_size = r->size;
    int rc = wlfw_send_ok(txn, id);
    if (rc != 0)
        cfg_assert("wlfw_handle_m3_download_req", 3209);
    PCIE_LOG(0,
             5,
             "ZEPH Platform: M3 download REQ received, paddr = %ul, size = %d",
             static_cast<uint32_t>(r->addr),
             r->size);
    plat_ctx.m3_download_flag = 1;
    (void)wlfw_send_fw_init_done_ind();
    return rc;
}

int wlfw_handle_device_info_req(zeph_csi_txn_handle txn)
{
    constexpr uint32_t id = ZEPH_WLFW_DEVICE_INFO_V01;
    PCIE_LOG(0, 5, "ZEPH Platform: device info REQ received");
    wlfw_device_info_resp_msg resp = {};
    if (zeph_plat_check_state(id, WLFW_NO_MODE) != 0)
        return wlfw_send_err_msg(txn, id, WLFW_ERR_STATE, &resp, sizeof resp);
    const mhi_resources &res = plat_mhi_ctx.res;
    uint64_t bar = static_cast<uint64_t>(res.bar_hi) << 32 | res.bar_lo;
    if (bar == 0)
        return wlfw_send_err_msg(txn, id, WLFW_ERR_NO_BAR_ADDR, &resp, sizeof resp);
    if (res.bar_size == 0)
        return wlfw_send_err_msg(txn, id, WLFW_ERR_NO_BAR_SIZE, &resp, sizeof resp);
    resp.bar_addr_valid = 1;
    resp.bar_addr = bar;
    resp.bar_size_valid = 1;
    resp.bar_size = res.bar_size;
    return wlfw_send_resp_msg(txn, id, &resp, sizeof resp);
}

int wlfw_handle_m3_dump_upload_done(uint32_t msg_id, zeph_csi_txn_handle txn, const void *req, uint32_t len)
{
    const auto *r = as<wlfw_m3_dump_upload_done_req_msg>(req, len);
    if (r == nullptr) {
        PCIE_LOG(0, 5, "wlfw_handle_m3_dump_upload_done invalid data received");
        return wlfw_send_err(txn, msg_id, WLFW_ERR_ARG);
    }
    plat_ctx.m3_dump_status = static_cast<uint8_t>(r->status);
    plat_ctx.m3_restart_done = 0;
    return wlfw_send_ok(txn, msg_id);
}

int wlfw_send_m3_dump_upload_req_ind(const wlfw_m3_dump_upload_req_ind_msg *ind)
{
    PCIE_LOG(0, 5, "ZEPH Platform: sending ZEPH_M3_DUMP_UPLOAD_REQ_IND_V01");
    return wlfw_send_ind_to_clients(ZEPH_WLFW_M3_DUMP_UPLOAD_REQ_IND_V01, ind, sizeof *ind);
}

int wlfw_handle_mac_addr_req(zeph_csi_txn_handle txn, const void *req, uint32_t len)
{
    constexpr uint32_t id = ZEPH_WLFW_MAC_ADDR_V01;
    PCIE_LOG(0, 5, "ZEPH Platform: MAC addr REQ received");
    const auto *r = as<wlfw_mac_addr_req_msg>(req, len);
    if (r == nullptr)
        return wlfw_send_err(txn, id, WLFW_ERR_ARG);
    const uint8_t *m = r->mac_addr;
    if (r->mac_addr_valid) {
        memcpy(plat_ctx.mac_addr, m, sizeof plat_ctx.mac_addr);
        plat_ctx.mac_addr_valid = 1;
        PCIE_LOG(0,
                 5,
                 "Valid mac addr received from modem NV: %x : %x : %x : %x : %x : %x",
                 m[0],
                 m[1],
                 m[2],
                 m[3],
                 m[4],
                 m[5]);
        return wlfw_send_ok(txn, id);
    }
    bool zero = true;
    for (uint32_t i = 0; i < WLFW_MAX_MAC_ADDR; i++)
        zero = zero && m[i] == 0;
    if (!zero)
        return wlfw_send_ok(txn, id);
    PCIE_LOG(0, 5, "ZEPH Platform: MAC addr enqury received");
    return wlfw_send_resp(txn, id, 0, plat_ctx.mac_addr_valid ? 0 : WLFW_ERR_NO_MAC);
}

int wlfw_handle_ini_req(zeph_csi_txn_handle txn, const void *req, uint32_t len)
{
    constexpr uint32_t id = ZEPH_WLFW_INI_V01;
    const auto *r = as<wlfw_ini_req_msg>(req, len);
    if (r == nullptr)
        return wlfw_send_err(txn, id, WLFW_ERR_ARG);
    PCIE_LOG(0, 5, "ZEPH Platform: INI REQ received, debug mode = %d", r->value);
    if (r->value_valid) {
        plat_ctx.fwlog = r->value == 1 ? 1 : 0;
        PCIE_LOG(0,
                 5,
                 "ZEPH Platform: recieved INI REQ, enablefwlog_valid = %d, enablefwlog = %d",
                 r->value_valid,
                 r->value);
    } else {
        PCIE_LOG(0,
                 5,
                 "ZEPH Platform: Did not recieve INI REQ, enablefwlog_valid = %d, enablefwlog = %d",
                 r->value_valid,
                 r->value);
    }
    return wlfw_send_ok(txn, id);
}

int wlfw_handle_shutdown_req(zeph_csi_txn_handle txn, const void *req, uint32_t len)
{
    constexpr uint32_t id = ZEPH_WLFW_SHUTDOWN_V01;
    PCIE_LOG(0, 5, "ZEPH Platform: Shutdown req recvd");
    const auto *r = as<wlfw_shutdown_req_msg>(req, len);
    if (r == nullptr)
        return wlfw_send_err(txn, id, WLFW_ERR_ARG);
    if (r->value_valid)
        plat_ctx.plat_state = 4;
    PCIE_LOG(0, 5, "ZEPH Platform: platform state %d", plat_ctx.plat_state);
    return wlfw_send_ok(txn, id);
}

int wlfw_handle_restart_level_req(zeph_csi_txn_handle txn, const void *req, uint32_t len)
{
    constexpr uint32_t id = ZEPH_WLFW_RESTART_LEVEL_V01;
    PCIE_LOG(0, 5, "ZEPH Platform: restart level req received");
    const auto *r = as<wlfw_restart_level_req_msg>(req, len);
    if (r == nullptr)
        return wlfw_send_err(txn, id, WLFW_ERR_ARG);
    if (r->value_valid)
        plat_ctx.restart_level = r->value;
    return wlfw_send_ok(txn, id);
}

int wlfw_handle_version_req(zeph_csi_txn_handle txn)
{
    uint32_t v = phyrf_get_fw_version_info(nullptr);
    bool bit12 = (v & (1u << 12)) != 0;
    wlfw_phy_cap_resp_msg resp = {};
    resp.num_phy_valid = 1;
    resp.num_phy = bit12 ? 2 : 1;
    resp.board_id_valid = (v != 0 && v != 0xFFFFFFFFu) ? 1 : 0;
    resp.board_id = v;
    resp.single_chip_mlo_support_valid = 1;
    resp.single_chip_mlo_support = bit12 ? 0 : 1;
    return wlfw_send_resp_msg(txn, ZEPH_WLFW_PHY_CAP_V01, &resp, sizeof resp);
}
