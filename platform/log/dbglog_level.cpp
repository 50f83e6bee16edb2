/*
 * The binary log's module level table and the host's log-configuration
 * command (WMI 0x1D003).
 *
 * The table holds one 4-bit level per module (151 modules); wlan_log()
 * reads it on every call without a lock, so a level is always written as
 * one 32-bit store of its word.  The command arrives from the host on the
 * WMI thread and is never trusted: an unknown parameter changes nothing,
 * a bitmap of any length is read only as far as it goes (missing words are
 * 0), and a level is masked to 4 bits so that it can never spill into the
 * neighbouring module's nibble.
 */
#include <cstring>

#include "platform/log/dbglog.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_wmi_ops.h"

static uint32_t wlan_log_level_active[WLAN_LOG_LEVEL_WORDS];
static uint32_t wlan_log_level_saved[WLAN_LOG_LEVEL_WORDS];
static wlan_log_level_tbl wlan_log_level_rec;
wlan_log_level_tbl *wlan_log_levels;

static void wlan_log_level_put(uint32_t *tbl, uint32_t m, uint32_t level)
{
    uint32_t shift = 4 * (m % 8);
    uint32_t w = tbl[m / 8];
    w = (w & ~(0xFu << shift)) | ((level & 0xFu) << shift);
    __atomic_store_n(&tbl[m / 8], w, __ATOMIC_RELAXED);
}

static uint32_t wlan_log_level_get(const uint32_t *tbl, uint32_t m)
{
    return (tbl[m / 8] >> (4 * (m % 8))) & 0xFu;
}

void wlan_log_level_tbl_init(void)
{
    if (wlan_log_levels != nullptr)
        return;
    wlan_log_level_rec.module_count = WLAN_LOG_NUM_MODULES;
    wlan_log_level_rec.active = wlan_log_level_active;
    wlan_log_level_rec.saved = wlan_log_level_saved;
    for (uint32_t m = 0; m < WLAN_LOG_NUM_MODULES; m++) {
        wlan_log_level_put(wlan_log_level_active, m, WLAN_LOG_LEVEL_DEFAULT);
        wlan_log_level_put(wlan_log_level_saved, m, WLAN_LOG_LEVEL_NONE_SAVED);
    }
    wlan_log_levels = &wlan_log_level_rec;
}

void wlan_log_apply_config(const wlan_log_config_req *req)
{
    if (req->kind != 1 || wlan_log_levels == nullptr)
        return;
    uint32_t count = wlan_log_levels->module_count;
    if (req->module == WLAN_LOG_ALL_MODULES) {
        for (uint32_t m = 0; m < count; m++)
            wlan_log_level_put(wlan_log_levels->active, m, req->level);
    } else if (req->module < count) {
        wlan_log_level_put(wlan_log_levels->active, req->module, req->level);
    }
}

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

/* Words past the end of the host's bitmap read as 0. */
static uint32_t wlan_log_bitmap_word(const wmi_parsed_ent *bm, uint32_t i)
{
    if (bm == nullptr || bm->value == nullptr || i >= bm->count)
        return 0;
    return wlan_log_le32((const uint8_t *)bm->value + 4 * i);
}

int dbglog_dispatch_WMI_cmd(uint32_t cmd_id, wmi_parsed_ent *parsed)
{
    if (cmd_id != WMI_DBGLOG_CFG_CMDID || parsed == nullptr || parsed[0].value == nullptr)
        return -1;
    const uint8_t *fixed = (const uint8_t *)parsed[0].value;
    uint32_t param = wlan_log_le32(fixed + 4);
    uint32_t value = wlan_log_le32(fixed + 8);
    uint16_t module = value >= 0xFFFF0000u ? (uint16_t)WLAN_LOG_ALL_MODULES : (uint16_t)(value >> 16);
    uint16_t level = (uint16_t)(value & 0xFFu);
    switch (param) {
    case 1: {
        wlan_log_config_req req = {1, module, level};
        wlan_log_apply_config(&req);
        return 0;
    }
    case 2:
    case 3:
    case 4: {
        wlan_log_config_req req = {param, (uint16_t)(value >> 16), (uint16_t)value};
        wlan_log_apply_config(&req);
        return 0;
    }
    case 5: {
        WLAN_LOG(0, 5, "dbglog_dispatch_WMI_cmd param = 0x%X, value=0x%x\n", 5, value);
        for (uint32_t m = 0; m < WLAN_LOG_NUM_MODULES; m++) {
            bool on = (wlan_log_bitmap_word(&parsed[1], m / 32) >> (m % 32)) & 1u;
            wlan_log_set_module_level(m, on ? (value & 0xFu) : WLAN_LOG_LEVEL_ALWAYS);
        }
        return 0;
    }
    case 6: {
        wlan_log_config_req req = {5, module, level};
        wlan_log_apply_config(&req);
        return 0;
    }
    default:
        return -1;
    }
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
