/*
 * What the driver's files share: the driver globals and the register
 * helpers of ce_drv.cpp that the control operations (ce_drv_ctl.cpp) and
 * the driver's start (ce_drvinit.cpp) use, and the driver's PCIe form
 * (pcie_radio/platform/ce).  Nothing else includes this.
 */
#pragma once

#include <cstdint>

#include "core/dal/dal_device.h"
#include "hostif/ce/ce_api.h"
#include "hostif/ce/ce_hw.h"
#include "platform/log/wlan_log.h"

#define CE_LOG_MODULE 47u
#define CE_LOG_ERR 1u

/* The driver's own log call: the call site's descriptor row as WLAN_LOG
 * places it, and the record handed to ce_int::g_log, the image's sink
 * (the integrated image's binary log; none in the PCIe-radio image, whose
 * driver log writes nothing). */
#define CE_LOG(module, level, fmt, ...)                                                                                \
    do {                                                                                                               \
        constexpr uint32_t ce_log_n_ = std::tuple_size_v<decltype(wlan_log_pack(__VA_ARGS__))>;                        \
        static_assert(ce_log_n_ <= WLAN_LOG_MAX_ARGS, "at most nine log arguments");                                   \
        const wlan_log_desc *ce_log_d_;                                                                                \
        WLAN_LOG_DESC_(ce_log_d_, fmt, ce_log_n_, (module));                                                           \
        const auto ce_log_args_ = wlan_log_pack(__VA_ARGS__);                                                          \
        if (ce_int::g_log != nullptr)                                                                                  \
            ce_int::g_log((uint32_t)(ce_log_d_ - __start_wlan_log_desc),                                               \
                          wlan_log_code((module), (level), ce_log_n_),                                                 \
                          ce_log_args_.data(),                                                                         \
                          ce_log_n_);                                                                                  \
    } while (0)

namespace ce_int {

typedef void (*ce_log_fn)(uint32_t desc_index, uint32_t code, const uint32_t *args, uint32_t nargs);
/* Defined by each image's driver start. */
extern ce_log_fn g_log;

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
/* The driver's start in every domain: its locks, the register save area
 * and the dump buffer; a failed allocation leaves CE_ERR_SIZE in
 * g_drvinit_status. */
void drv_areas_init(void);
DalDeviceHandle *intr_handle(void);
void clocks_on(void);
extern int g_pd;
extern const ce_pcie_ops *g_pcie_ops;
/* The PCIe form is set and this is not protection domain 2. */
bool pcie_form(void);
extern int g_drvinit_status;
extern uint32_t g_dump_size;
/* Fills the 53-word register record of engine id into w (212 bytes). */
void coredump_fill(uint32_t id, uint32_t *w);

}  // namespace ce_int
