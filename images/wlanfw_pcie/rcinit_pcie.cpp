/*
 * Init-group runner of the PCIe-radio image (see rcinit_pcie.h).
 *
 * The order of the lists is the contract: the PCIe windows before any
 * register access to the radio chip, the "mhi" driver before any MHI call,
 * the MHI bring-up before the interrupt engine waits for its device, the
 * interrupt engine before the temperature sensor, the trace ports and the
 * copy engines bind interrupts.  A step that cannot complete stops the
 * protection domain itself; rcinit_current_step then names it and
 * rcinit_stage the last group that completed.  All of it runs on the
 * initial thread, once.
 */
#include "pcie_radio/platform/startup/rcinit_pcie.h"

#include "core/dal/dalsys.h"
#include "core/diag/diag_lsm.h"
#include "core/startup/init_fns.h"
#include "pcie_radio/platform/startup/pcie_steps.h"
#include "pcie_radio/platform/startup/rcinit_pcie_testing.h"

volatile uint32_t rcinit_current_step;
volatile uint8_t rcinit_stage;
rcinit_step_hook_fn rcinit_step_hook;

namespace {

constexpr rcinit_step step_v(void (*fn)(void)) { return {fn, nullptr}; }
constexpr rcinit_step step_i(int (*fn)(void)) { return {nullptr, fn}; }

void run_steps(const rcinit_step *steps, unsigned n, uint8_t stage_after)
{
    for (unsigned i = 0; i < n; i++) {
        uint32_t entry = rcinit_step_entry(steps[i]);
        rcinit_current_step = entry;
        if (rcinit_step_hook != nullptr && !rcinit_step_hook(entry))
            continue;
        if (steps[i].fn != nullptr)
            steps[i].fn();
        else
            (void)steps[i].fn_int();
    }
    rcinit_stage = stage_after;
}

}  // namespace

uint32_t rcinit_step_entry(const rcinit_step &s)
{
    return s.fn != nullptr ? (uint32_t)(uintptr_t)s.fn : (uint32_t)(uintptr_t)s.fn_int;
}

/* Group 0: the device framework, the PCIe windows, the "mhi" driver, the
 * core services' clients, diag, the MHI bring-up, the interrupt
 * controller framework and the interrupt engine. */
const rcinit_step rcinit_group_0_steps[RCINIT_GROUP_0_STEPS] = {
    step_v(DALSYS_InitMod),
    step_v(pcie_osal_init),
    step_v(mhi_kvi_open),
    step_v(timer_client_user_init),
    step_v(tms_utils_msg_init),
    step_v(dog_vir_task_init),
    step_v(dog_hb_init),
    step_v(gen_cb_init),
    step_v(ipc_router_client_init),
    step_v(zeph_csi_xport_ipc_init),
    step_v(osal_init),
    step_i(Diag_LSM_Init),
    step_v(procinfo_init),
    step_i(mhi_bringup_and_image_transfer),
    step_v(gsli_init),
    step_i(IE_InitMHI),
};
/* Group 1: the protection-domain user client, the temperature sensor and
 * the three trace ports. */
const rcinit_step rcinit_group_1_steps[RCINIT_GROUP_1_STEPS] = {
    step_v(wlsx_pd_user_init),
    step_v(tsens_loader_init),
    step_v(vdss_tmc_init),
    step_v(vdss_etm_init),
    step_v(vdss_stm_init),
};
/* Group 2: chip information, crash injection, diag's ULog, the copy
 * engines. */
const rcinit_step rcinit_group_2_steps[RCINIT_GROUP_2_STEPS] = {
    step_v(chipinfo_init),
    step_v(eic_init),
    step_v(ulog_diag_init),
    step_v(ce_drvinit),
};
const rcinit_step rcinit_group_platform_steps[RCINIT_GROUP_PLATFORM_STEPS] = {step_v(platform_thread_init)};

void rcinit_group_0(void) { run_steps(rcinit_group_0_steps, RCINIT_GROUP_0_STEPS, 1); }
void rcinit_group_1(void) { run_steps(rcinit_group_1_steps, RCINIT_GROUP_1_STEPS, 2); }
void rcinit_group_2(void) { run_steps(rcinit_group_2_steps, RCINIT_GROUP_2_STEPS, 3); }
void rcinit_group_platform(void) { run_steps(rcinit_group_platform_steps, RCINIT_GROUP_PLATFORM_STEPS, 8); }

uint32_t initGroupsRun(void)
{
    rcinit_group_0();
    rcinit_group_1();
    rcinit_group_2();
    rcinit_group_platform();
    rcinit_current_step = 0;
    rcinit_stage = 9;
    return 0;
}
