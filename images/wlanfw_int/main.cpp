/*
 * Process entry of the integrated-radio image.
 *
 * On the target the image entry sets the stack and small-data base, clears
 * BSS and hands over to the Kora user runtime.  Here this main is that
 * runtime: it reserves the image's fixed address windows before any thread
 * exists, starts the firmware's main on the initial thread (the runtime
 * prints "Entering main() ...") and then serves the root domain's requests:
 * SIGTERM or SIGINT stop the domain, SIGUSR1 injects a fatal error on an
 * image thread.  Before the first thread it opens the host link, named by
 * the first argument, else WLANFW_LINK, else the process id.  The image
 * takes the MAC's CCA snapshot at the first vdev up on a MAC.
 */
#include <cstdio>
#include <string>

#include "chips/int/coex.h"
#include "core/diag/diag_lsm.h"
#include "core/err/err.h"
#include "core/startup/rcinit_lite.h"
#include "hostlink/hostlink.h"
#include "hw/hw_radio.h"
#include "images/wlanfw_int/wlanfw_int_desc.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "platform/platform_image_slot.h"
#include "rootpd/diag_drv.h"
#include "wlan/vdev/wlan_vdev_up.h"

/* The band of the radio this image runs for (the host chip's own 2.4 GHz
 * radio unless the build says otherwise). */
#ifndef WLANFW_INT_BAND
#define WLANFW_INT_BAND 2u
#endif

namespace {

void inject_fatal(void) { ERR_FATAL("Fatal error injected by the root domain", 0, 0, 0); }

}  // namespace

#ifdef WLANFW_INT_TEST_DRIVER
/* The build of the end-to-end tests that play a multi-link partner: their
 * driver starts once the image runs (tests/e2e). */
void wlanfw_int_test_driver_start(void);
#endif

int main(int argc, char **argv)
{
    if (!kora_sim::reserve_windows()) {
        fprintf(stderr, "wlanfw_int: cannot reserve the image's address windows\n");
        return 2;
    }
    /* The host chip's own radio: domain 2, no PCIe, multi-link chip 0. */
    fw_image_slot_set(&k_fw_image_slot_int);
    /* The radio's register blocks that the image programs from start-up. */
    hw_radio::install({wlanfw_int_desc::k_tx_status_intr_line,
                       wlanfw_int_desc::k_mac0_intr_line,
                       wlanfw_int_desc::k_mlo_wsi_intr_line,
                       wlanfw_int_desc::k_mlo_doorbell_first_line,
                       COEX_SUM_INTR_LINE});
    std::string link = argc > 1 ? argv[1] : hostlink::default_instance();
    std::string why;
    if (!hostlink::image_start(link, &why, true)) {
        fprintf(stderr, "wlanfw_int: cannot open the host link \"%s\": %s\n", link.c_str(), why.c_str());
        return 2;
    }
    hw_radio::link_attach();
    /* The diag driver carries the diag channel to the host tool, and the
     * image opens it for its first diag message user. */
    rootpd_diag_link_attach();
    diag_lsm_open_on_demand = 1;
    /* Every thread of the image sees its band in its control block. */
    kora_ucb_set(KORA_UCB_BAND, WLANFW_INT_BAND);
    /* The first vdev up on a MAC starts the MAC's channel statistics
     * afresh (the CCA snapshot). */
    wlan_vdev_up_cfg_get()->cca_snapshot = 1;
    kora_sim::start_image(fw::main);
#ifdef WLANFW_INT_TEST_DRIVER
    wlanfw_int_test_driver_start();
#endif
    kora_sim::run_until_stopped(inject_fatal);
}
