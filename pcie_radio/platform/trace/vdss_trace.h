/*
 * Debug trace ports of the PCIe-radio image: the trace memory controllers
 * (two on-chip buffers, the router to DDR), the ten funnels, the trace
 * control windows and the named ports through which a trace source reaches
 * a sink.
 *
 * Every operation works on the chip's register windows directly, each
 * component unlocked with the lock-access key for its writes and locked
 * again after them; nothing here takes a lock, the callers serialise (the
 * platform thread, the start-up thread in init group 1).
 *
 * Results of the port, sink and memory calls: 0 success, 2 not
 * initialised, 5 tracing not allowed, 1 a mapping or an operation failed,
 * 3 sink change refused, 4 a bad memory block.  The controller calls
 * answer their own negative codes (below).
 */
#pragma once

#include <cstdint>

#define VDSS_OK 0
#define VDSS_ERR_FAIL 1
#define VDSS_ERR_NOT_INIT 2
#define VDSS_ERR_SINK 3
#define VDSS_ERR_MEM 4
#define VDSS_ERR_NOT_ALLOWED 5

#define VDSS_TMC_ERR_INDEX (-1)
#define VDSS_TMC_ERR_MODE (-24)
#define VDSS_TMC_ERR_NOT_ETR (-42)
#define VDSS_TMC_ERR_READ_MODE (-43)
#define VDSS_TMC_ERR_NAME (-82)

enum : uint32_t { VDSS_TMC_CIRCULAR = 0, VDSS_TMC_SW_FIFO = 1, VDSS_TMC_HW_FIFO = 2 };
enum : uint32_t { VDSS_TMC_ETB_CX = 0, VDSS_TMC_ETR = 1, VDSS_TMC_ETB_WLSX = 2 };
enum : uint8_t { VDSS_SINK_ETB = 0, VDSS_SINK_ETR = 1, VDSS_SINK_NONE = 0xFF };

/* The protection domain's address of a chip-side address. */
uint32_t vdss_addr_translate(uint32_t addr);
/* The domain's address of a window at chip offset off: 0 or 1 (no main
 * window yet). */
int vdss_window_map(uint32_t off, uint32_t *va);

int vdss_tmc_attach(const char *name, int32_t *index);
int vdss_tmc_get_mode(int32_t index, uint32_t *mode);
int vdss_tmc_set_mode(int32_t index, uint32_t mode);
int vdss_tmc_disable(int32_t index);
int vdss_tmc_enable(int32_t index);
int vdss_tmc_set_buffer(int32_t index, uint32_t address, uint32_t words);
int vdss_tmc_read(int32_t index, uint8_t *buffer, uint32_t bytes, uint32_t *count);
int vdss_tmc_flush(int32_t index, uint32_t flags);
int vdss_tmc_reg_read(int32_t index, uint32_t offset, uint32_t *value);
/* Attaches the controllers (full: the on-chip buffer of the connectivity
 * side too), maps the funnels and sets up the control windows once. */
int vdss_tmc_attach_all(bool full);
/* The controller index of kind 0 (ETB_CX), 1 (ETR) or 2 (ETB_WLSX), -1
 * before an attach. */
int32_t vdss_tmc_index(uint32_t kind);

int vdss_sink_set(uint32_t sink);
int vdss_sink_get(uint32_t *sink);

int vdss_port_enable(const char *name);
int vdss_port_disable(const char *name);
int vdss_port_is_enabled(const char *name, uint32_t *flag);
int vdss_etm_port_set(uint32_t value);
uint32_t vdss_etm_port_get(void);

int vdss_etr_mem_add(uint32_t address, uint32_t id, uint32_t size);
int vdss_etr_mem_remove(uint32_t id);

int vdss_trace_on(void);
int vdss_trace_off(void);
/* The trace control state: 0 not initialised, 1 off, 2 on. */
uint8_t vdss_trace_state(void);
/* Status words of the driver (trace state, sink and enabled flag). */
uint32_t vdss_status_word(uint32_t which);
