/*
 * Firmware service "wlfw": what the image tells the host about itself and
 * what the host tells the image in return - the capability response
 * (0x24), the PHY capability (0x57), the host capability (0x34), the host
 * memory segments (0x36) and the M3 image information (0x3C).
 *
 * Called by the service's dispatcher on the platform thread.  The
 * capability response is built once and sent byte for byte again on every
 * later accepted request, so its stored copy is never written by a
 * refusal.  The host's segments are checked by the memory-region table,
 * which refuses a bad request whole.
 */
#include "platform/service/zeph_plat_handlers.h"

#include <cstring>

#include "core/tms/image_version.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_ctx.h"
#include "platform/platform_mlo.h"

namespace {

wlfw_cap_resp_msg g_cap_resp;
bool g_cap_built;

/* The device memory range the host may map: the first entry of TLV 0x1C. */
constexpr uint64_t kDevMemStart = 0x10A000;
constexpr uint64_t kDevMemSize = 0x2000;

void phyrf_enable_set(void)
{
    for (uint8_t &f : plat_ctx.phyrf_enable)
        if (f == 0)
            f = 1;
}

void cap_build(void)
{
    wlfw_cap_resp_msg &c = g_cap_resp;
    memset(&c, 0, sizeof(c));
    c.chip_info_valid = 1;
    c.chip_info = {0, 11};
    c.board_info_valid = 1;
    c.board_info.board_id = 0xFFFFFFFFu;
    c.soc_info_valid = 1;
    c.soc_info.soc_id = plat_ctx.chip_info;
    c.fw_version_info_valid = 1;
    c.fw_version_info.fw_version = WLFW_FW_VERSION;
    static const char kBuildTime[] = __DATE__ " " __TIME__;
    if (strlen(kBuildTime) < WLFW_MAX_TIMESTAMP_LEN)
        memcpy(c.fw_version_info.fw_build_timestamp, kBuildTime, sizeof(kBuildTime));
    c.fw_build_id_valid = 1;
    strncpy(c.fw_build_id, image_version_string, WLFW_MAX_BUILD_ID_LEN - 1);
    c.num_macs_valid = 1;
    c.num_macs = 1;
    c.dev_mem_info_valid = 1;
    c.dev_mem_info[0] = {kDevMemStart, kDevMemSize};
    c.bdf_dnld_method_valid = 1;
    c.bdf_dnld_method = 1;
    c.ol_cpr_cfg_valid = 1;
    c.ol_cpr_cfg = 1;
    c.regdb_mandatory_valid = 1;
    c.regdb_mandatory = 1;
    c.regdb_support_valid = 1;
    c.regdb_support = 1;
    phyrf_enable_set();
}

plat_host_mem_seg g_segs[WLFW_MAX_NUM_MEM_SEG];

}  // namespace

const wlfw_cap_resp_msg *wlfw_cap_resp_get(void)
{
    if (!g_cap_built) {
        cap_build();
        g_cap_built = true;
    }
    return &g_cap_resp;
}

int wlfw_handle_cap_req(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len)
{
    (void)conn;
    WLAN_LOG(ZEPH_PLAT_LOG_MODULE, ZEPH_PLAT_LOG_LEVEL, "ZEPH Platform: Cap REQ received");
    if (zeph_plat_check_state_msg(ZEPH_WLFW_CAP_V01) != 0)
        return wlfw_send_err_resp(txn, ZEPH_WLFW_CAP_V01, WLFW_ERR_STATE);
    if (req == nullptr || req_len == 0)
        return wlfw_send_err_resp(txn, ZEPH_WLFW_CAP_V01, WLFW_ERR_INVALID);
    const wlfw_cap_resp_msg *c = wlfw_cap_resp_get();
    return wlfw_send_resp(txn, ZEPH_WLFW_CAP_V01, c, sizeof(*c));
}

int wlfw_handle_phy_cap_req(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len)
{
    (void)conn;
    if (req == nullptr || req_len == 0)
        return wlfw_send_err_resp(txn, ZEPH_WLFW_PHY_CAP_V01, WLFW_ERR_INVALID);
    wlfw_phy_cap_resp_msg resp = {};
    resp.num_phy_valid = 1;
    resp.num_phy = 1;
    resp.opt_13_valid = 1;
    resp.opt_13 = 1;
    phyrf_enable_set();
    return wlfw_send_resp(txn, ZEPH_WLFW_PHY_CAP_V01, &resp, sizeof(resp));
}

int wlfw_handle_host_cap_req(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len)
{
    (void)conn;
    const auto *r = wlfw_req_as<wlfw_host_cap_req_msg>(req, req_len);
    WLAN_LOG(ZEPH_PLAT_LOG_MODULE, ZEPH_PLAT_LOG_LEVEL, "wlfw_handle_host_cap_req: num_clients=%x, nm_modem=%x",
             r != nullptr ? r->num_clients : 0u, r != nullptr ? r->nm_modem : 0u);
    if (zeph_plat_check_state_msg(ZEPH_WLFW_HOST_CAP_V01) != 0)
        return wlfw_send_err_resp(txn, ZEPH_WLFW_HOST_CAP_V01, WLFW_ERR_STATE);
    if (r == nullptr)
        return wlfw_send_err_resp(txn, ZEPH_WLFW_HOST_CAP_V01, WLFW_ERR_INVALID);

    plat_ctx.host_cap = *r;
    if (r->mem_cfg_mode_valid)
        platform_host_mem_mode_set(r->mem_cfg_mode);
    /* Also without TLV 0x21: the request replaces an earlier configuration. */
    platform_mlo_host_cap_parse(r);
    plat_ctx.feature_byte = (r->feature_list_valid && (r->feature_list & (1u << 3)) != 0) ? 0 : 1;

    int rc = wlfw_send_ok_resp(txn, ZEPH_WLFW_HOST_CAP_V01);
    /* A host that will download an INI configuration gets the memory
     * request after the download instead. */
    if (rc == ZEPH_CSI_NO_ERR && !r->fw_ini_cfg_support_valid && r->fw_ini_cfg_support == 0)
        (void)zeph_plat_send_mem_req_ind(g_zeph_plat_client_count);
    return rc;
}

int wlfw_handle_remote_ddr_mem_req(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len)
{
    (void)conn;
    const auto *r = wlfw_req_as<wlfw_respond_mem_req_msg>(req, req_len);
    WLAN_LOG(ZEPH_PLAT_LOG_MODULE, ZEPH_PLAT_LOG_LEVEL, "wlfw_handle_remote_ddr_mem_req: INFO: num_mem_cfg = %d",
             r != nullptr ? r->mem_seg_len : 0u);
    if (zeph_plat_check_state_msg(ZEPH_WLFW_RESPOND_MEM_V01) != 0)
        return wlfw_send_err_resp(txn, ZEPH_WLFW_RESPOND_MEM_V01, WLFW_ERR_INVALID);
    if (r == nullptr || r->mem_seg_len > WLFW_MAX_NUM_MEM_SEG)
        return wlfw_send_err_resp(txn, ZEPH_WLFW_RESPOND_MEM_V01, WLFW_ERR_INVALID);
    for (uint32_t i = 0; i < r->mem_seg_len; i++) {
        const wlfw_mem_seg_resp_s &s = r->mem_seg[i];
        g_segs[i] = {s.addr, s.size, s.type, s.restore};
    }
    if (platform_host_mem_segments_set(g_segs, r->mem_seg_len) != 0)
        return wlfw_send_err_resp(txn, ZEPH_WLFW_RESPOND_MEM_V01, WLFW_ERR_INVALID);

    wlfw_respond_mem_resp_msg resp = {};
    int rc = wlfw_send_resp(txn, ZEPH_WLFW_RESPOND_MEM_V01, &resp, sizeof(resp));
    if (zeph_plat_check_state_msg(ZEPH_WLFW_FW_MEM_READY_IND_V01) == 0) {
        wlfw_empty_msg ind = {};
        (void)wlfw_send_ind(ZEPH_WLFW_FW_MEM_READY_IND_V01, &ind, sizeof(ind));
    }
    return rc;
}

int wlfw_handle_m3_info_req(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len)
{
    (void)conn;
    if (zeph_plat_check_state_msg(ZEPH_WLFW_M3_INFO_V01) != 0)
        return wlfw_send_err_resp(txn, ZEPH_WLFW_M3_INFO_V01, WLFW_ERR_STATE);
    const auto *r = wlfw_req_as<wlfw_m3_info_req_msg>(req, req_len);
    if (r == nullptr)
        return wlfw_send_err_resp(txn, ZEPH_WLFW_M3_INFO_V01, WLFW_ERR_INVALID);
    g_zeph_plat_svc.m3_addr = r->addr;
    g_zeph_plat_svc.m3_size = r->size;
    int rc = wlfw_send_ok_resp(txn, ZEPH_WLFW_M3_INFO_V01);
    WLAN_LOG(ZEPH_PLAT_LOG_MODULE, ZEPH_PLAT_LOG_LEVEL,
             "ZEPH Platform: M3 download REQ received, paddr = %ul, size = %d", (uint32_t)r->addr, r->size);
    plat_ctx.m3_received = 1;
    (void)zeph_plat_send_fw_init_done_ind();
    return rc;
}
