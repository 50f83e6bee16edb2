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
/* Kind 2's mode byte into response byte 4 (bytes 5 and 6 cleared). */
int trace_sink2_status(const uint8_t *req, uint8_t *resp);
/* One of the thirteen trace-source settings (items 0-4 and 10-12 take the
 * value's low byte, 5-9 the whole value); an item above 12 changes
 * nothing and answers 0. */
int trace_src_config(uint32_t item, uint32_t value);
/* The setting's value (0 for an item above 12). */
uint32_t trace_src_setting(uint32_t item);

/* The diagnostic commands of trace subsystem 90 (request bytes 2-3 the
 * command code, 4-5 the sub-command), in the diag packet handlers' form;
 * the control command works on the on-chip buffer of kind 0. */
void *trace_diag_ctrl_cmd(void *req, uint16_t len, uint32_t table_index, uint16_t subsys_id, uint16_t cmd_code);
void *trace_diag_cfg_cmd(void *req, uint16_t len, uint32_t table_index, uint16_t subsys_id, uint16_t cmd_code);
#define TRACE_DIAG_SUBSYS 90u
/* Command codes of the two commands. */
#define TRACE_DIAG_CMD_CTRL 0u
#define TRACE_DIAG_CMD_CFG 1u
/* Registers the subsystem's command table with the diag channel (a table
 * registered before is taken out first, so it is there once). */
void trace_diag_register(void);
#define TRACE_DIAG_READ_MAX 960u
