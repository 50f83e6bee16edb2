/*
 * Test seam of the receive path's suspend: the result wal_rx_suspend
 * gives and what the suspend and the resume were asked.
 */
#pragma once

#include <cstdint>

struct wal_rx_suspend_script {
    uint32_t suspend_result; /* wal_rx_suspend's answer (1: suspended) */
    uint32_t suspend_calls;
    uint32_t last_suspend_module;
    uint32_t last_suspend_wait;
    uint32_t resume_calls;
    uint32_t last_resume_module;
    uint32_t last_resume_arg;
};
wal_rx_suspend_script *wal_rx_suspend_script_get(void);

/* What the receive recovery was asked. */
struct wal_rx_recovery_rec {
    uint32_t calls;
    uint32_t last_step;
    uint32_t last_mac;
};
wal_rx_recovery_rec *wal_rx_recovery_rec_get(void);
