/*
 * The binary log's module level table, which every image's log keeps, and
 * the host's log-configuration command (WMI 0x1D003) applied to it.
 *
 * The table holds one 4-bit level per module (151 modules, eight in a
 * word, module m in word m / 8 at bit 4 * (m % 8)): the active levels,
 * and the saved ones (15: nothing saved).  A record of level L of module m
 * is written when L is at least m's level, or at least
 * WLAN_LOG_LEVEL_ALWAYS.  The log call reads the table on every call
 * without a lock, so a level is always written as one 32-bit store of its
 * word.
 *
 * The command comes from the host and is never trusted: an unknown
 * parameter changes nothing, a module bitmap of any length is read only as
 * far as it goes (missing words are 0), and a level is masked to 4 bits so
 * that it never spills into the neighbouring module's nibble.
 */
#pragma once

#include <cstdint>

#define WLAN_LOG_LEVEL_ALWAYS 6 /* this level and above always pass */
#define WLAN_LOG_NUM_MODULES 151
#define WLAN_LOG_LEVEL_WORDS 19 /* 8 modules of 4 bits per word */
#define WLAN_LOG_ALL_MODULES 0xFFFFu
#define WLAN_LOG_LEVEL_DEFAULT 1
#define WLAN_LOG_LEVEL_NONE_SAVED 15

/* Module level table: 4-bit levels, module m in word m/8, bits 4(m%8).. */
struct wlan_log_level_tbl {
    uint32_t module_count;
    uint32_t *active;
    uint32_t *saved;
};

/* A level change: kind 1 sets module's level (WLAN_LOG_ALL_MODULES: every
 * module's); other kinds change nothing. */
struct wlan_log_config_req {
    uint32_t kind;
    uint16_t module;
    uint16_t level;
};

/* Lays tbl over active and saved (WLAN_LOG_LEVEL_WORDS words each):
 * every module at WLAN_LOG_LEVEL_DEFAULT, nothing saved. */
void wlan_log_levels_lay(wlan_log_level_tbl *tbl, uint32_t *active, uint32_t *saved);
void wlan_log_level_put(uint32_t *words, uint32_t m, uint32_t level);
uint32_t wlan_log_level_get(const uint32_t *words, uint32_t m);
void wlan_log_levels_apply(wlan_log_level_tbl *tbl, const wlan_log_config_req *req);
/* Whether a record of the packed code (level bits 4-8, module bits 9-15)
 * passes tbl's level of its module. */
inline bool wlan_log_level_passes(const wlan_log_level_tbl *tbl, uint32_t code)
{
    const uint32_t level = (code >> 4) & 0x1Fu, m = (code >> 9) & 0x7Fu;
    return level >= WLAN_LOG_LEVEL_ALWAYS || ((tbl->active[m / 8] >> (4 * (m % 8))) & 0xFu) <= level;
}

/* The log-configuration command as it came: its parameter and value
 * words, and the module bitmap's words (bit m % 32 of word m / 32 for
 * module m; bitmap null or words 0 when the command has none). */
struct wlan_log_cfg_cmd {
    uint32_t param;
    uint32_t value;
    const uint8_t *bitmap; /* little-endian words */
    uint32_t words;
};
#define WLAN_LOG_CFG_PARAM_LEVEL 1u
#define WLAN_LOG_CFG_PARAM_BITMAP 5u
/* Applies the command to tbl: parameter 1 sets one module's level (value
 * bits 16-31; every module for values from 0xFFFF0000) to value bits 0-7;
 * parameters 2-4 and 6 pass their request on, which changes nothing;
 * parameter 5 sets each module whose bitmap bit is set to the value's
 * level and every other one to WLAN_LOG_LEVEL_ALWAYS.  0 done, -1 refused
 * (parameter 0 and parameters 7 and above, which change nothing). */
int wlan_log_cfg_cmd_apply(wlan_log_level_tbl *tbl, const wlan_log_cfg_cmd *cmd);
