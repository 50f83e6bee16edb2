/*
 * Test seam of the transmit path's abort: the result wal_tx_abort gives
 * and what the abort and the abort resume were asked.
 */
#pragma once

#include <cstdint>

struct wal_tx_abort_script {
    uint32_t abort_result; /* wal_tx_abort's answer (1: stopped) */
    uint32_t abort_calls;
    uint32_t last_abort_module;
    uint32_t resume_calls; /* wal_tx_abort_resume */
    uint32_t last_resume_kind;
    uint32_t last_resume_module;
};
wal_tx_abort_script *wal_tx_abort_script_get(void);
