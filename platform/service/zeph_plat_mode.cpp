/*
 * Firmware service "wlfw": the host's WLAN mode request (0x22) and its WLAN
 * configuration request (0x23).
 *
 * The mode request is what brings the WLAN layers up (platform_init) and
 * down (platform_deinit); the configuration request replaces the
 * copy-engine pipes the host-interface layer is started with.  Both run on
 * the platform thread through the service's dispatcher and write a
 * progress word of their own in the platform context, so that a crash dump
 * shows how far they came.
 *
 * A refused mode request changes nothing: every check, the check of the
 * requested mode itself included, runs before the host option, the
 * calibration variant, the firmware mode or the service state move.  A
 * refused configuration leaves the previous pipe configuration whole
 * (platform_ce checks the whole request before it writes a word).
 */
#include "platform/service/zeph_plat_handlers.h"

#include "platform/hostdata/platform_ce.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_ctx.h"
#include "platform/platform_init.h"
#include "platform/platform_thread.h"

namespace {

void mode_init_default(uint8_t enable_hw_debug)
{
    (void)platform_init(enable_hw_debug);
}

void mode_deinit_default(void)
{
    platform_deinit();
}

/* Host mode 10 is mode 7 (calibration) with the second calibration
 * variant. */
constexpr uint32_t kModeCalAlt = 10;
constexpr uint32_t kModeCal = 7;
constexpr uint32_t kModeOff = 4;
constexpr uint32_t kModeMax = 7;

bool mode_runs_init(uint32_t mode)
{
    return mode <= 3 || mode == 6 || mode == 7;
}

void mode_progress(uint32_t step)
{
    plat_progress_set(&plat_ctx.progress.mode_word, step);
}

void cfg_progress(uint32_t step)
{
    plat_progress_set(&plat_ctx.progress.cfg_word, step);
}

int mode_refuse(zeph_csi_txn_handle txn, uint16_t error)
{
    return wlfw_send_err_resp(txn, ZEPH_WLFW_WLAN_MODE_V01, error);
}

/* What the host hears beside the response, on platforms that
 * report their status. */
int mode_after_answer(uint32_t mode, int rc)
{
    if (plat_ctx.kind == PLAT_KIND_0 || plat_ctx.kind == PLAT_KIND_3)
        return rc;
    mode_progress(8);
    if (mode == kModeOff) {
        g_wlfw_mode_ops.raise_sig(PLAT_SIG_SVC_STOP);
        return rc;
    }
    if (!mode_runs_init(mode))
        return rc;
    wlfw_fw_status_ind_msg ind = {};
    ind.status_valid = 1;
    ind.status = 1;
    return wlfw_send_ind(ZEPH_WLFW_FW_STATUS_IND_V01, &ind, sizeof(ind));
}

}  // namespace

wlfw_mode_ops g_wlfw_mode_ops = {mode_init_default, mode_deinit_default, cmnos_thread_signal_raise32};

uint8_t wlfw_fw_mode_of(uint32_t mode)
{
    static const uint8_t map[kModeMax + 1] = {0, 1, 2, 3, 4, 6, 7, 5};
    return mode <= kModeMax ? map[mode] : (uint8_t)PLAT_FW_MODE_INVALID;
}

int wlfw_handle_wlan_mode_req(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len)
{
    (void)conn;
    const auto *r = wlfw_req_as<wlfw_wlan_mode_req_msg>(req, req_len);
    mode_progress(1);
    uint32_t mode = r != nullptr ? r->mode : 0;
    uint32_t cal_variant = 0;
    if (mode == kModeCalAlt) {
        mode = kModeCal;
        cal_variant = 1;
    }
    mode_progress(2);
    WLAN_LOG(ZEPH_PLAT_LOG_MODULE, ZEPH_PLAT_LOG_LEVEL, "ZEPH Platform: Wlan mode REQ received, mode = 0x%x", mode);

    mode_progress(3);
    if (r == nullptr || mode > kModeMax)
        return mode_refuse(txn, WLFW_ERR_INVALID);
    uint8_t fw_mode = platform_get_fw_mode();
    if (fw_mode != PLAT_FW_MODE_COLD_CAL && wlfw_fw_mode_of(mode) == fw_mode)
        return mode_refuse(txn, WLFW_ERR_INVALID);
    if (r->hw_debug_valid && r->hw_debug > 1)
        return mode_refuse(txn, WLFW_ERR_INVALID);
    if (zeph_plat_check_state(ZEPH_WLFW_WLAN_MODE_V01, mode) != 0)
        return mode_refuse(txn, WLFW_ERR_STATE);

    /* Accepted: from here on the request takes effect. */
    plat_ctx.host_option = r->host_option_valid ? r->host_option : 0;
    if (mode == kModeCal)
        plat_ctx.cal_variant = cal_variant;
    mode_progress(4);
    WLAN_LOG(ZEPH_PLAT_LOG_MODULE, ZEPH_PLAT_LOG_LEVEL,
             "wlfw_handle_wlan_mode_req: hw_debug_valid = d, hw_debug = d", r->hw_debug_valid, r->hw_debug);
    uint8_t enable_hw_debug = r->hw_debug_valid ? r->hw_debug : 0;
    plat_ctx.enable_hw_debug = enable_hw_debug;

    mode_progress(5);
    if (mode != kModeOff) {
        platform_set_fw_mode(wlfw_fw_mode_of(mode));
        plat_ctx.fw_mode = wlfw_fw_mode_of(mode);
    }

    mode_progress(6);
    if (mode_runs_init(mode)) {
        g_wlfw_mode_ops.init(enable_hw_debug);
    } else if (mode == kModeOff) {
        g_wlfw_mode_ops.deinit();
        platform_set_fw_mode(wlfw_fw_mode_of(kModeOff));
        plat_ctx.fw_mode = wlfw_fw_mode_of(kModeOff);
        plat_ctx.svc_state = (plat_ctx.kind == PLAT_KIND_0 || plat_ctx.kind == PLAT_KIND_3) ? 12 : 16;
    }
    /* Mode 5 asks for nothing beyond the state. */

    mode_progress(7);
    int rc = wlfw_send_ok_resp(txn, ZEPH_WLFW_WLAN_MODE_V01);
    return mode_after_answer(mode, rc);
}

/* ---- WLAN configuration (0x23) --------------------------------------------------- */

int wlfw_handle_wlan_cfg_req(void *conn, zeph_csi_txn_handle txn, void *req, uint32_t req_len)
{
    (void)conn;
    WLAN_LOG(ZEPH_PLAT_LOG_MODULE, ZEPH_PLAT_LOG_LEVEL, "ZEPH Platform: Wlan Cfg REQ received");
    cfg_progress(1);
    if (zeph_plat_check_state_msg(ZEPH_WLFW_WLAN_CFG_V01) != 0) {
        cfg_progress(2);
        return wlfw_send_err_resp(txn, ZEPH_WLFW_WLAN_CFG_V01, WLFW_ERR_STATE);
    }
    const auto *r = wlfw_req_as<wlfw_wlan_cfg_req_msg>(req, req_len);
    if (r == nullptr) {
        cfg_progress(3);
        return wlfw_send_err_resp(txn, ZEPH_WLFW_WLAN_CFG_V01, WLFW_ERR_INVALID);
    }
    if (!r->tgt_cfg_valid || !r->svc_cfg_valid || r->tgt_cfg_len > WLFW_MAX_NUM_CE ||
        r->svc_cfg_len > WLFW_MAX_NUM_SVC) {
        cfg_progress(4);
        return wlfw_send_err_resp(txn, ZEPH_WLFW_WLAN_CFG_V01, WLFW_ERR_INVALID);
    }

    plat_ce_pipe_req pipes[WLFW_MAX_NUM_CE];
    plat_ce_svc_map svc[WLFW_MAX_NUM_SVC];
    for (uint32_t i = 0; i < r->tgt_cfg_len; i++) {
        const wlfw_ce_tgt_pipe_cfg_s &p = r->tgt_cfg[i];
        pipes[i] = {p.pipe_num, p.pipe_dir, p.nentries, p.nbytes_max, p.flags};
    }
    for (uint32_t i = 0; i < r->svc_cfg_len; i++) {
        const wlfw_ce_svc_pipe_cfg_s &s = r->svc_cfg[i];
        svc[i] = {s.service_id, s.pipe_dir, s.pipe_num};
    }
    int rc = plat_ce_wlan_cfg_apply(pipes, r->tgt_cfg_len, svc, r->svc_cfg_len);
    if (rc != PLAT_CE_CFG_OK) {
        cfg_progress(rc == PLAT_CE_CFG_EBADSVC ? 9 : 11);
        return wlfw_send_err_resp(txn, ZEPH_WLFW_WLAN_CFG_V01, WLFW_ERR_INVALID);
    }
    cfg_progress(14);
    return wlfw_send_ok_resp(txn, ZEPH_WLFW_WLAN_CFG_V01);
}
