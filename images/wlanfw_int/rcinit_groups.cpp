/*
 * The init groups of the integrated-radio image: the functions each group
 * runs, in calling order, and the runner that start-up's main calls once
 * (rcinit_lite.cpp).  All of it runs on the initial thread.
 *
 * rcinit_current_init names the init call in progress, so a crash dump of a
 * hung start-up shows which init function it hung in; rcinit_state says how
 * far start-up came.
 */
#include "core/dal/dalsys.h"
#include "core/startup/init_fns.h"
#include "core/startup/rcinit_lite.h"

volatile uint32_t rcinit_current_init;
volatile uint8_t rcinit_state;

namespace {

void run_init(rcinit_fn fn)
{
    rcinit_current_init = (uint32_t)(uintptr_t)fn;
    fn();
}

void run_group(const rcinit_fn *fns, unsigned n, uint8_t state_after)
{
    for (unsigned i = 0; i < n; i++)
        run_init(fns[i]);
    rcinit_state = state_after;
}

}  // namespace

/* The device framework's first init (in rcinit_lite_init) does the work; the
 * group table calls it a second time in its place. */
void DALSYS_InitMod_group(void) { DALSYS_InitMod(); }

/* The init functions of each group, in calling order. */
const rcinit_fn rcinit_group0[RCINIT_GROUP0_COUNT] = {
    core_global_lock_init,
    smp2p_init,
    timer_client_user_init,
    DALSYS_InitMod_group,
    tms_utils_msg_init,
    dog_vir_task_init,
    dog_hb_init,
    gen_cb_init,
    ipc_router_client_init,
    zeph_csi_xport_ipc_init,
    smem_init,
    procinfo_init,
    gsli_init,
    image_version_set_own,
    image_build_id_copy,
    osal_init,
};
const rcinit_fn rcinit_group1[RCINIT_GROUP1_COUNT] = {wlsx_pd_user_init};
const rcinit_fn rcinit_group2[RCINIT_GROUP2_COUNT] = {chipinfo_init, eic_init, ulog_diag_init, ce_drvinit};
const rcinit_fn rcinit_group7[RCINIT_GROUP7_COUNT] = {platform_thread_start};

void initGroup0(void) { run_group(rcinit_group0, RCINIT_GROUP0_COUNT, 1); }
void initGroup1(void) { run_group(rcinit_group1, RCINIT_GROUP1_COUNT, 2); }
void initGroup2(void) { run_group(rcinit_group2, RCINIT_GROUP2_COUNT, 3); }

/* Groups 3 to 6 are empty in this image and not called. */
void initGroup3(void) {}
void initGroup4(void) {}
void initGroup5(void) {}
void initGroup6(void) {}

void initGroup7(void) { run_group(rcinit_group7, RCINIT_GROUP7_COUNT, 8); }

uint32_t initGroupsRun(void)
{
    initGroup0();
    initGroup1();
    initGroup2();
    initGroup7();
    rcinit_current_init = 0;
    rcinit_state = 9;
    return 0;
}
