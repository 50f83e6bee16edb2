/*
 * Trace-sink control of the PCIe-radio image: the debug trace sinks behind
 * a small set of calls by controller kind (0 the on-chip buffer of the
 * core, 1 the router to DDR, 2 the on-chip buffer of the connectivity
 * side), over the trace port drivers (vdss_trace.h).
 *
 * Callers: the trace mode request and the trace collection, on the
 * platform thread.
 */
#pragma once

#include <cstdint>

/* The controller index of a kind, -1 for another kind or a failed
 * attach. */
int32_t trace_sink_handle(uint32_t kind);
/* Flush with stop (mode 2). */
int trace_sink_stop(uint32_t kind);
int trace_sink_read(uint32_t kind, uint8_t *buffer, uint32_t length, uint32_t *count);
/* Disable, then enable when that succeeded. */
int trace_sink_arm(uint32_t kind);
int trace_sink_reg_read(uint32_t kind, uint32_t reg, uint32_t *value);
/* Kind 2's mode, then enable it; 2 while the trace device is not
 * enabled. */
int trace_sink2_mode(uint32_t mode);
