/*
 * Firmware service "wlfw": the firmware INI configuration download (0x56).
 *
 * This first form answers success; the INI download completes it.
 */
#include "platform/zeph_platform.h"

int platform_proc_fw_ini_cfg_download_req_int(zeph_csi_txn_handle txn,
                                              const wlfw_ini_file_download_req_msg *req,
                                              uint32_t req_len)
{
    (void)req, (void)req_len;
    wlfw_generic_resp_msg resp = {};
    return wlfw_send_resp(txn, ZEPH_WLFW_INI_FILE_DOWNLOAD_V01, &resp, sizeof(resp));
}
