/*
 * Latency profiling of WLAN code sections.
 */
#pragma once

#include <cstdint>

/* Opens profile point id (0-102). */
void latency_profile_enter(uint32_t id);

/* Prepares the profile records; the soc attach runs it once. */
void latency_profile_init(void);
/* Non-zero once latency_profile_init has run. */
uint32_t latency_profile_ready(void);
