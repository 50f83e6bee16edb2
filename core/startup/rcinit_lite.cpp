/*
 * Start-up of the protection domain: what runs between the runtime's call of
 * main and the moment the platform thread exists.
 *
 * main opens the error device, runs the init groups one after another on the
 * initial thread, announces the end of start-up through the "initgroups"
 * event and then parks the initial thread for the life of the image.  All
 * further work happens on threads that init functions started; they run
 * beside the later inits and must not assume those have run: code that has
 * to wait for the end of start-up waits on "initgroups".
 *
 * rcinit_current_init names the init call in progress, so a crash dump of a
 * hung start-up shows which init function it hung in.
 */
#include "core/startup/rcinit_lite.h"

#include <cctype>

#include "core/dal/dalsys.h"
#include "core/diag/diag_msg.h"
#include "core/err/err_kvi_client.h"
#include "core/rcinit/rcevt.h"
#include "core/startup/init_fns.h"
#include "kora/kora.h"

volatile uint32_t rcinit_current_init;
volatile uint8_t rcinit_state;

rcevt_handle *rcinit_rcecb_initgroups;
rcevt_handle *rcinit_rcesn_initgroups;
rcevt_handle *rcinit_rcevt_initgroups;

namespace {

/* Stored, then folded to lower case, so the done message ends in "a". */
const char rcinit_done_letter = 'A';

const msg_const rcinit_done_msg = {
    __LINE__, MSG_SSID_WLAN, MSG_LEGACY_HIGH,
    "rcinit_lite_task:WLAN:RCInit Processing Done %c"};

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
    core_global_lock_init, smp2p_init, timer_client_user_init, DALSYS_InitMod_group,
    tms_utils_msg_init, dog_vir_task_init, dog_hb_init, gen_cb_init,
    ipc_router_client_init, zeph_csi_xport_ipc_init, smem_init, procinfo_init,
    gsli_init, image_version_set_own, image_build_id_copy, osal_init,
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

void rcinit_lite_init(void)
{
    DALSYS_InitMod();
    /* One idempotent init serves the three families: callback, state and
     * count events share one event object per name. */
    rcevt_init();

    rcinit_rcecb_initgroups = rcecb_create_name("initgroups");
    rcinit_rcesn_initgroups = rcesn_create_name("initgroups");
    rcinit_rcevt_initgroups = rcevt_create_name("initgroups");

    initGroupsRun();

    rcecb_signal_handle(rcinit_rcecb_initgroups);
    rcesn_signal_handle(rcinit_rcesn_initgroups, 1);
    rcevt_signal_handle(rcinit_rcevt_initgroups);

    diag_msg_send_n(&rcinit_done_msg, 1, (uint32_t)tolower((unsigned char)rcinit_done_letter));
}

namespace fw {

int main(void)
{
    kora_signal_t park;
    kora_signal_init(&park);

    errPdInit();
    rcinit_lite_init();

    /* Nothing sets bit 0: the initial thread stays here for good. */
    kora_signal_wait(&park, 1);
    return 0;
}

}  // namespace fw
