/*
 * Bus-error monitors of the radio subsystem: the AHB time-out blocks and
 * the NOC error logger.  Both run only in the protection domain with
 * process id 2 and end in the error-fatal path when they fire.
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"

/* A slave of the AHB time-out monitor (36 bytes on the target). */
struct abt_slave_cfg {
    const char *name;
    uint32_t slave_bit;         /* its bit in the status registers */
    uint32_t base;              /* time-out block */
    const char *const *clk_names;
    const uint8_t *clk_off_after_setup;
    uint32_t clk_count;
    uint8_t timeout_enable;     /* 1: program the time-out value */
    uint8_t intr_enable;
    uint8_t timeout_value;
    uint8_t noc_entry;          /* 1: stands for the NOC error logger */
    uint32_t reserved;
    uint32_t intr_mask;         /* OR-ed into the interrupt enable register */
};

struct abt_platform_cfg {
    const char *name;
    const uint32_t *status_regs;
    const uint32_t *status_en_regs;
    uint32_t mon_enable_reg;
    uint32_t intr_enable_reg;
    uint32_t intr_clear_reg;
    uint32_t intr_num;
    uint32_t intr_trigger;
    uint32_t status_count;      /* 1 to 3 */
};

struct abt_cfg {
    uint8_t slave_count;
    const abt_slave_cfg *slaves;
    const abt_platform_cfg *plat;
};

/* Starts the monitor; the platform thread's start. */
void abt_init(void);
/* The time-out interrupt's handler. */
void abt_isr(void);
/* Clock setup of the slaves' clocks. */
void abt_clock_enable(const abt_cfg *cfg);
void abt_clock_disable(const abt_cfg *cfg);
/* 2 when the interrupt was registered, 0 outside process 2. */
int abt_register_interrupt(const abt_cfg *cfg);
/* The flags the interrupt was last registered with (0 when never). */
uint32_t abt_intr_flags_get(void);
/* The image's configuration. */
const abt_cfg *abt_cfg_get(void);

/* ---- NOC error logger -------------------------------------------------------- */

#define NOC_ERR_WORDS 9u
/* The callback gets the nine error words (ERRLOG0..3 high and low, ERRVLD)
 * and returns whether the error is fatal (low byte 1). */
typedef uint32_t (*noc_error_cb)(const uint32_t words[NOC_ERR_WORDS]);

void noc_error_init(void);
void noc_error_check(void);
struct noc_err_rec;
struct noc_err_oem;
void noc_error_program(noc_err_rec *noc, const noc_err_oem *oem);
/* 1 when the slot was free and is taken now, else 0. */
int noc_error_cb_register(noc_error_cb cb);
/* 1 when cb held the slot, else 0. */
int noc_error_cb_deregister(noc_error_cb cb);

/* NOC logger register offsets from NOC_ERR_BASE (0xFFFF: absent). */
#define NOC_ERR_REG_BASE NOC_ERR_BASE
#define NOC_ERR_FAULTEN 0x08u
#define NOC_ERR_ERRVLD 0x0Cu
#define NOC_ERR_ERRCLR 0x10u
#define NOC_ERR_ERRLOG0_LO 0x14u
#define NOC_ERR_ERRLOG0_HI 0x18u
#define NOC_ERR_ERRLOG1_LO 0x1Cu
#define NOC_ERR_ERRLOG1_HI 0x20u
#define NOC_ERR_ERRLOG2_LO 0x24u
#define NOC_ERR_ERRLOG2_HI 0x28u
#define NOC_ERR_ERRLOG3_LO 0x2Cu
#define NOC_ERR_ERRLOG3_HI 0x30u
#define NOC_ERR_MAINCTL 0x34u
#define NOC_ERR_LOGCTL 0x38u
#define NOC_ERR_LOGMASK 0x3Cu
#define NOC_ERR_SBMASK 0x40u
