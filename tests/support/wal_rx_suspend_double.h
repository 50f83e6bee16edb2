// The WAL tests' receive suspend: a double of wal_rx_suspend and
// wal_rx_resume (tests/support/wal_rx_suspend_double.cpp, linked ahead of
// the WAL's library) that counts what they were asked and either runs the
// real suspend and resume (live 1, how the executable starts) or gives the
// scripted answer and runs nothing (live 0, what a whole-record assignment
// of the fields before it gives).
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
    /* 0: the scripted result answers and nothing else runs; 1: the real
     * suspend and resume run. */
    uint32_t live;
};
wal_rx_suspend_script *wal_rx_suspend_script_get(void);
