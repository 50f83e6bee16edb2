/*
 * The binary log's module level table and the log-configuration command
 * (see log_levels.h).
 */
#include "platform/log/log_levels.h"

void wlan_log_level_put(uint32_t *words, uint32_t m, uint32_t level)
{
    const uint32_t shift = 4 * (m % 8);
    uint32_t w = words[m / 8];
    w = (w & ~(0xFu << shift)) | ((level & 0xFu) << shift);
    __atomic_store_n(&words[m / 8], w, __ATOMIC_RELAXED);
}

uint32_t wlan_log_level_get(const uint32_t *words, uint32_t m) { return (words[m / 8] >> (4 * (m % 8))) & 0xFu; }

void wlan_log_levels_lay(wlan_log_level_tbl *tbl, uint32_t *active, uint32_t *saved)
{
    tbl->module_count = WLAN_LOG_NUM_MODULES;
    tbl->active = active;
    tbl->saved = saved;
    for (uint32_t m = 0; m < WLAN_LOG_NUM_MODULES; m++) {
        wlan_log_level_put(active, m, WLAN_LOG_LEVEL_DEFAULT);
        wlan_log_level_put(saved, m, WLAN_LOG_LEVEL_NONE_SAVED);
    }
}

void wlan_log_levels_apply(wlan_log_level_tbl *tbl, const wlan_log_config_req *req)
{
    if (tbl == nullptr || req->kind != 1)
        return;
    if (req->module == WLAN_LOG_ALL_MODULES) {
        for (uint32_t m = 0; m < tbl->module_count; m++)
            wlan_log_level_put(tbl->active, m, req->level);
    } else if (req->module < tbl->module_count) {
        wlan_log_level_put(tbl->active, req->module, req->level);
    }
}

namespace {

uint32_t le32(const uint8_t *b)
{
    return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

/* Words past the end of the host's bitmap read as 0. */
uint32_t bitmap_word(const wlan_log_cfg_cmd *cmd, uint32_t i)
{
    return cmd->bitmap != nullptr && i < cmd->words ? le32(cmd->bitmap + 4 * i) : 0;
}

}  // namespace

int wlan_log_cfg_cmd_apply(wlan_log_level_tbl *tbl, const wlan_log_cfg_cmd *cmd)
{
    const uint32_t value = cmd->value;
    const uint16_t module = value >= 0xFFFF0000u ? (uint16_t)WLAN_LOG_ALL_MODULES : (uint16_t)(value >> 16);
    const uint16_t level = (uint16_t)(value & 0xFFu);
    switch (cmd->param) {
    case WLAN_LOG_CFG_PARAM_LEVEL: {
        const wlan_log_config_req req = {1, module, level};
        wlan_log_levels_apply(tbl, &req);
        return 0;
    }
    case 2:
    case 3:
    case 4: {
        const wlan_log_config_req req = {cmd->param, (uint16_t)(value >> 16), (uint16_t)value};
        wlan_log_levels_apply(tbl, &req);
        return 0;
    }
    case WLAN_LOG_CFG_PARAM_BITMAP: {
        for (uint32_t m = 0; m < WLAN_LOG_NUM_MODULES; m++) {
            const bool on = (bitmap_word(cmd, m / 32) >> (m % 32)) & 1u;
            const wlan_log_config_req req = {1, (uint16_t)m, (uint16_t)(on ? (value & 0xFu) : WLAN_LOG_LEVEL_ALWAYS)};
            wlan_log_levels_apply(tbl, &req);
        }
        return 0;
    }
    case 6: {
        const wlan_log_config_req req = {5, module, level};
        wlan_log_levels_apply(tbl, &req);
        return 0;
    }
    default: return -1;
    }
}
