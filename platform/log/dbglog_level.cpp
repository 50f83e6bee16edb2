/*
 * The integrated image's module level table and its log-configuration
 * command (WMI 0x1D003), over the common table and command
 * (platform/log/log_levels.h): the table lives here, the command arrives
 * parsed from the WMI thread.
 */
#include <cstring>

#include "platform/log/dbglog.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_wmi_ops.h"

static uint32_t wlan_log_level_active[WLAN_LOG_LEVEL_WORDS];
static uint32_t wlan_log_level_saved[WLAN_LOG_LEVEL_WORDS];
static wlan_log_level_tbl wlan_log_level_rec;
wlan_log_level_tbl *wlan_log_levels;

void wlan_log_level_tbl_init(void)
{
    if (wlan_log_levels != nullptr)
        return;
    wlan_log_levels_lay(&wlan_log_level_rec, wlan_log_level_active, wlan_log_level_saved);
    wlan_log_levels = &wlan_log_level_rec;
}

void wlan_log_apply_config(const wlan_log_config_req *req) { wlan_log_levels_apply(wlan_log_levels, req); }

void wlan_log_set_module_level(uint32_t module, uint32_t level)
{
    wlan_log_config_req req = {1, (uint16_t)module, (uint16_t)level};
    wlan_log_apply_config(&req);
}

uint32_t wlan_log_get_module_level(uint32_t module)
{
    if (wlan_log_levels == nullptr || module >= wlan_log_levels->module_count)
        return 0;
    return wlan_log_level_get(wlan_log_levels->active, module);
}

uint32_t wlan_log_save_module_level(uint32_t module)
{
    if (wlan_log_levels == nullptr || module >= wlan_log_levels->module_count)
        return 0;
    if (wlan_log_level_get(wlan_log_levels->saved, module) <= WLAN_LOG_LEVEL_ALWAYS) {
        WLAN_LOG(0, 5, "saved already!");
        return 0;
    }
    wlan_log_level_put(wlan_log_levels->saved, module,
                       wlan_log_level_get(wlan_log_levels->active, module));
    return 1;
}

void wlan_log_restore_module_level(uint32_t module)
{
    if (wlan_log_levels == nullptr)
        return;
    wlan_log_level_tbl *t = wlan_log_levels;
    if (module == WLAN_LOG_ALL_MODULES) {
        for (uint32_t m = 0; m < t->module_count; m++) {
            wlan_log_level_put(t->active, m, wlan_log_level_get(t->saved, m));
            wlan_log_level_put(t->saved, m, WLAN_LOG_LEVEL_NONE_SAVED);
        }
        return;
    }
    if (module >= t->module_count)
        return;
    if (wlan_log_level_get(t->saved, module) > WLAN_LOG_LEVEL_ALWAYS) {
        WLAN_LOG(0, 5, "invalid saved level!");
        return;
    }
    wlan_log_level_put(t->active, module, wlan_log_level_get(t->saved, module));
    wlan_log_level_put(t->saved, module, WLAN_LOG_LEVEL_NONE_SAVED);
}

/* ---- WMI command 0x1D003 ------------------------------------------------------- */

static uint32_t wlan_log_le32(const void *p)
{
    const uint8_t *b = (const uint8_t *)p;
    return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

int dbglog_dispatch_WMI_cmd(uint32_t cmd_id, wmi_parsed_ent *parsed)
{
    if (cmd_id != WMI_DBGLOG_CFG_CMDID || parsed == nullptr || parsed[0].value == nullptr)
        return -1;
    const uint8_t *fixed = (const uint8_t *)parsed[0].value;
    wlan_log_cfg_cmd cmd = {wlan_log_le32(fixed + 4), wlan_log_le32(fixed + 8), nullptr, 0};
    if (parsed[1].value != nullptr) {
        cmd.bitmap = (const uint8_t *)parsed[1].value;
        cmd.words = parsed[1].count;
    }
    if (cmd.param == WLAN_LOG_CFG_PARAM_BITMAP)
        WLAN_LOG(0, 5, "dbglog_dispatch_WMI_cmd param = 0x%X, value=0x%x\n", 5, cmd.value);
    return wlan_log_cfg_cmd_apply(wlan_log_levels, &cmd);
}

static void dbglog_wmi_cmd_handler(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx, (void)len;
    (void)dbglog_dispatch_WMI_cmd(cmd_id, tlvs);
}

static const wmi_dispatch_entry wlan_log_cmd_entries[] = {
    {dbglog_wmi_cmd_handler, WMI_DBGLOG_CFG_CMDID, 0, 0},
};
static wmi_dispatch_tbl wlan_log_cmd_tbl = {
    nullptr, WMI_DBGLOG_CFG_CMDID, WMI_DBGLOG_CFG_CMDID, 1, wlan_log_cmd_entries, WMI_EXEC_MODE_INLINE,
};

void wlan_log_cmd_register(void) { g_plat_wmi_ops.cmds_register(&wlan_log_cmd_tbl); }

const wmi_dispatch_tbl *wlan_log_cmd_tbl_get(void) { return &wlan_log_cmd_tbl; }
