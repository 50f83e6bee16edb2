/*
 * The binary log's start in the PCIe-radio image (source wlan_log): the
 * first WMI init of the image's life opens WLAN_LOG_BUFS buffers of
 * WLAN_LOG_BUF_BYTES from arena 0 for the log, each opening with its
 * header words; a buffer the arena refuses ends the init there, the
 * buffers opened so far kept; the buffers go to the binary log's writer
 * (cmnos_dbglog_open), which fills them from then on; in factory-test mode the log stays closed.  Its notes go
 * out as diag messages (diag_msg_send0) and are kept, the last
 * WLAN_LOG_NOTES of them, in wlan_log_st.notes for the crash record.
 */
#pragma once

#include <cstdint>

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
};
extern wlan_log_state wlan_log_st;

void wlan_log_init(void);
/* Forgets the log (the next init opens it anew); the buffers stay with
 * the arena. */
void wlan_log_forget(void);
