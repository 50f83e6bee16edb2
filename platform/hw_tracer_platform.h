/*
 * Hardware tracer: register programming of the trace fabric.
 */
#pragma once

#include <cstdint>

/* Stops the tracer's sources and sinks (platform_deinit passes 0, 0). */
void hw_tracer_stop(uint32_t a, uint32_t b);
