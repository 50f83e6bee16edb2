/*
 * Latency profiling of WLAN code sections.
 */
#pragma once

#include <cstdint>

/* Opens profile point id (0-102). */
void latency_profile_enter(uint32_t id);
