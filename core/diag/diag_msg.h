/*
 * Diag F3 messages, as call sites see them: a constant descriptor per call
 * site and a send call.  This image never opens the diag channel, so every
 * send returns at once while no mask is enabled.
 */
#pragma once

#include <cstdint>

struct msg_const {
    uint16_t line;
    uint16_t ss_id;
    uint32_t ss_mask;   /* 0x1 low, 0x2 medium, 0x4 high, 0x8 error, 0x10 fatal */
    const char *fmt;    /* "file:format" */
};

/* 1 when any run-time mask of the diag stream is enabled. */
extern uint32_t msg_any_enabled;

void diag_msg_send_n(const msg_const *desc, uint32_t count, ...);

#define MSG_SSID_WLAN 4500
#define MSG_LEGACY_HIGH 0x4
