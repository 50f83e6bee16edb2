/*
 * The binary log's start in the PCIe-radio image (source wlan_log): the
 * first WMI init of the image's life opens WLAN_LOG_BUFS buffers of
 * WLAN_LOG_BUF_BYTES from arena 0 for the log, each opening with its
 * header words; a buffer the arena refuses ends the init there, the
 * buffers opened so far kept; the buffers go to the binary log's writer
 * (cmnos_dbglog_open), which fills them from then on; in factory-test mode the log stays closed.  Its notes go
 * out as diag messages (diag_msg_send0) and are kept, the last
 * WLAN_LOG_NOTES of them, in wlan_log_st.notes for the crash record.
 *
 * Before the buffers, the first init lays the module level table
 * (platform/log/log_levels.h: both level arrays from arena 3, every module
 * at level 1, nothing saved), which the log call reads from then on
 * (cmnos_log_levels).  The host changes the levels with the
 * log-configuration command 0x1D003 (wlan_log_cfg_cmd_handler): its fixed
 * TLV {header, parameter, value} and, for parameter 5, a module bitmap as
 * the array of words behind it (tag 0x10 or 0x12).  Every WMI init registers the command's
 * table again, since each WLAN start lays the dispatcher's list anew; in
 * factory-test mode there is neither table nor command.
 */
#pragma once

#include <cstdint>

#include "platform/log/log_levels.h"

#define WLAN_LOG_BUFS 40u
#define WLAN_LOG_BUF_BYTES 1500u
#define WLAN_LOG_BUF_SKIP_WORDS 5u
#define WLAN_LOG_NOTES 8u

struct wlan_log_state {
    uint32_t inited;
    uint8_t *bufs[WLAN_LOG_BUFS];
    uint32_t nbufs;
    uint32_t write_pos; /* bytes into each buffer where records start */
    uint32_t option_word;
    uint32_t hdr_words;
    const char *notes[WLAN_LOG_NOTES];
    uint32_t note_count;
    wlan_log_level_tbl levels; /* active null: not laid */
};
extern wlan_log_state wlan_log_st;

void wlan_log_init(void);
/* WMI 0x1D003's handler: 0 (the command is taken whatever it holds). */
int wlan_log_cfg_cmd_handler(void *ctx, uint32_t id, const uint8_t *data, uint32_t len);
/* Forgets the log and its module levels (the next init opens it anew);
 * the buffers and arrays stay with the arena. */
void wlan_log_forget(void);
