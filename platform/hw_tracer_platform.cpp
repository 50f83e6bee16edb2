/*
 * Hardware tracer: programs the CoreSight trace fabric from the host's
 * configuration and stops it.
 *
 * platform_deinit stops it on the platform thread.  This first form never
 * starts a trace, so stopping has nothing to do; the hardware tracer's own
 * work completes it.
 */
#include "platform/hw_tracer_platform.h"

void hw_tracer_stop(uint32_t a, uint32_t b)
{
    (void)a;
    (void)b;
}
