/*
 * The init groups of the attached-radio image: the integrated image's
 * groups, with the MHI bring-up and image transfer at the end of group 0
 * and group 1 starting the restart client and the temperature-sensor
 * loader, then making this build's WHAL, WAL and factory-test selections.
 * The runner is the one start-up's main calls once.  All of it runs on the
 * initial thread.
 */
#include "core/dal/dalsys.h"
#include "core/startup/init_fns.h"
#include "core/startup/rcinit_lite.h"
#include "ext_radio/ftm/ftm_regmem_ext.h"
#include "ext_radio/phydev/phydev_lumox.h"
#include "ext_radio/regbase/ext_attach.h"
#include "ext_radio/wal/wal_rx_punct_ext.h"
#include "ext_radio/whal/whal_ext_hooks.h"

volatile uint32_t rcinit_current_init;
volatile uint8_t rcinit_state;

namespace {

void run_group(const rcinit_fn *fns, unsigned n, uint8_t state_after)
{
    for (unsigned i = 0; i < n; i++) {
        rcinit_current_init = (uint32_t)(uintptr_t)fns[i];
        fns[i]();
    }
    rcinit_state = state_after;
}

void dalsys_group_init(void) { DALSYS_InitMod(); }

const rcinit_fn k_group0[] = {
    core_global_lock_init,
    smp2p_init,
    timer_client_user_init,
    dalsys_group_init,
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
    ext_bringup_init,
};
const rcinit_fn k_group1[] = {wlsx_pd_user_init,
                              tsens_loader_init,
                              ext_whal_hooks_install,
                              ext_wal_hooks_install,
                              phyDevLumoxInstall,
                              ftm_ext_install};
const rcinit_fn k_group2[] = {chipinfo_init, eic_init, ulog_diag_init, ce_drvinit};
const rcinit_fn k_group7[] = {platform_thread_start};

template <unsigned N>
constexpr unsigned count(const rcinit_fn (&)[N])
{
    return N;
}

}  // namespace

void initGroup0(void) { run_group(k_group0, count(k_group0), 1); }
void initGroup1(void) { run_group(k_group1, count(k_group1), 2); }
void initGroup2(void) { run_group(k_group2, count(k_group2), 3); }
void initGroup3(void) {}
void initGroup4(void) {}
void initGroup5(void) {}
void initGroup6(void) {}
void initGroup7(void) { run_group(k_group7, count(k_group7), 8); }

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
