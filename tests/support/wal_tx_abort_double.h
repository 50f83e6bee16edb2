// The WAL tests' transmit abort: a double of wal_tx_abort and
// wal_tx_abort_resume (tests/wal/wal_tx_abort_double.cpp, linked ahead of
// the WAL's library) that runs the real abort and resume, counts what they
// were asked, and gives the answer a test sets (abort_result 0: the abort
// reports failure, as a timed-out hardware abort does); every test starts
// from the real answer with nothing counted.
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
