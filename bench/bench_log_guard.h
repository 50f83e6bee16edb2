/*
 * The binary log's state and level table as a benchmark found them, put
 * back when the guard goes: a benchmark that turns the log on leaves it off
 * for the next one when it was off, so results do not depend on order.
 */
#pragma once

#include <cstring>

#include "platform/dbglog.h"

namespace bench {

struct log_state_guard {
    wlan_log_state_t state;
    wlan_log_level_tbl *levels;
    log_state_guard() : levels(wlan_log_levels) { memcpy((void *)&state, (const void *)&wlan_log_state, sizeof state); }
    ~log_state_guard()
    {
        memcpy((void *)&wlan_log_state, (const void *)&state, sizeof state);
        wlan_log_levels = levels;
    }
    log_state_guard(const log_state_guard &) = delete;
    log_state_guard &operator=(const log_state_guard &) = delete;
};

}  // namespace bench
