/*
 * What the driver's files share: the driver globals and the register
 * helpers of ce_drv.cpp that the control operations (ce_drv_ctl.cpp) and
 * the driver's start (ce_drvinit.cpp) use.
 * Nothing outside hostif/ce includes this.
 */
#pragma once

#include <cstdint>

#include "core/dal/dal_device.h"
#include "hostif/ce/ce_api.h"
#include "hostif/ce/ce_hw.h"

#define CE_LOG_MODULE 47u
#define CE_LOG_ERR 1u

namespace ce_int {

extern ce_dev_ctx *g_tbl[CE_MAX_ENGINES];
extern uint32_t g_count;
extern kora_mutex_t g_int_lock;
extern uint32_t g_ctxt_state;
extern uint32_t g_save[3][CE_MAX_ENGINES][16];
extern uint32_t *g_common_save;
extern uint16_t g_saved_evt[3];
extern uint32_t *g_drv_dump;
extern uint32_t *g_dump_bufs[CE_MAX_ENGINES];
extern uint32_t g_tbus_w[CE_TBUS_SELECTS];
extern uint8_t g_tbus_b[CE_TBUS_SELECTS];

uint32_t blk(uint32_t id, uint32_t type);
void ring_lock(ce_ring_ctx *r);
void ring_unlock(ce_ring_ctx *r);
/* Halt: 0 or 4 on a timeout; resume: 0 or 5; ring types above 1: 8. */
int hw_halt(uint32_t id, uint32_t type);
int hw_resume(uint32_t id, uint32_t type);
void hw_ptr_reset(uint32_t id, uint32_t type);
void ring_sw_reset(ce_ring_ctx *r);
void ring_int_enable(uint32_t id, uint32_t idx, bool on);
void thresholds_write(uint32_t id, uint32_t idx, const ce_int_cfg *s);
void drv_locks_init(void);
DalDeviceHandle *intr_handle(void);
void clocks_on(void);
extern int g_pd;
extern int g_drvinit_status;
extern uint32_t g_dump_size;
/* Fills the 53-word register record of engine id into w (212 bytes). */
void coredump_fill(uint32_t id, uint32_t *w);

}  // namespace ce_int
