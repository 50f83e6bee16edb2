/*
 * Start-up of the always-on firmware: the step lists run by "main_task".
 */
#pragma once

#include <stdint.h>

/* The entry address of the step being run (0 when done) and the stage
 * reached (1, 3, 4, 5, 9). */
extern uint32_t aon_rcinit_current_step;
extern uint32_t aon_rcinit_stage;

void aon_rcinit_run(void);

/* The steps, in the order they run. */
void tlmm_init(void);
void timetick_Init(void);
void aon_platform_early_init(void);
void err_services_init(void);
void aon_platform_kobj_init(void);
void AONInt_Init(void);
void nSleep_init(void);
void aon_platform_mid_init(void);
void aon_platform_late_init(void);
void aon_pcie_init_step(void);
void mhi_init(void);
void aon_msst6_wakeup_init(void);
