/*
 * Latency profiling: code sections bracketed by enter and exit collect
 * counts and durations while the host has profiling on.
 *
 * Any WLAN thread and the platform thread call it; it must be cheap and
 * never fail.  This first form has profiling off (nothing collects until
 * the host turns it on); the latency profiler's own work completes it.
 */
#include "platform/latency_profile.h"

void latency_profile_enter(uint32_t id)
{
    (void)id;
}

static uint32_t latency_profile_is_ready;

/* Marks the records ready; they stay empty while profiling is off. */
void latency_profile_init(void)
{
    latency_profile_is_ready = 1;
}

uint32_t latency_profile_ready(void)
{
    return latency_profile_is_ready;
}
