#pragma once

#include <cstdint>
#include <vector>

#include "kora/kora.h"

struct init_seen {
    uint32_t fn;       // the init function that ran
    uint32_t current;  // rcinit_current_init when it ran
    uint8_t state;     // rcinit_state when it ran
};

extern std::vector<init_seen> g_init_seen;
extern kora_signal_t g_hang_release;
extern volatile uint32_t g_hang_entered;
extern bool g_hang_ce;
