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
 * The runner initGroupsRun and the group lists are each image's own
 * (images/wlanfw_int/rcinit_groups.cpp and images/wlanfw_pcie/rcinit_pcie.cpp).
 */
#include "core/startup/rcinit_lite.h"

#include <cctype>

#include "core/dal/dalsys.h"
#include "core/diag/diag_msg.h"
#include "core/err/err_kvi_client.h"
#include "core/rcinit/rcevt.h"
#include "kora/kora.h"

rcevt_handle *rcinit_rcecb_initgroups;
rcevt_handle *rcinit_rcesn_initgroups;
rcevt_handle *rcinit_rcevt_initgroups;

namespace {

/* Stored, then folded to lower case, so the done message ends in "a". */
const char rcinit_done_letter = 'A';

const msg_const rcinit_done_msg = {
    __LINE__, MSG_SSID_WLAN, MSG_LEGACY_HIGH,
    "rcinit_lite_task:WLAN:RCInit Processing Done %c"};

}  // namespace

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
