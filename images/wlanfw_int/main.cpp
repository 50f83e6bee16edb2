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
 * the first argument, else WLANFW_LINK, else the process id.
 */
#include <cstdio>
#include <string>

#include "chips/int/coex.h"
#include "core/err/err.h"
#include "core/startup/rcinit_lite.h"
#include "hostlink/hostlink.h"
#include "hw/hw_air.h"
#include "hw/hw_ce.h"
#include "hw/hw_coex.h"
#include "hw/hw_fips.h"
#include "hw/hw_fw_rx_ring.h"
#include "hw/hw_host_data.h"
#include "hw/hw_hwsch.h"
#include "hw/hw_mac_bcn_rssi.h"
#include "hw/hw_mac_cce.h"
#include "hw/hw_mac_intr.h"
#include "hw/hw_mac_pm.h"
#include "hw/hw_mac_recv.h"
#include "hw/hw_mac_reset.h"
#include "hw/hw_mac_state.h"
#include "hw/hw_mac_tsf.h"
#include "hw/hw_mlo.h"
#include "hw/hw_model.h"
#include "hw/hw_pcss.h"
#include "hw/hw_phy_bb.h"
#include "hw/hw_phy_radar.h"
#include "hw/hw_phy_regs.h"
#include "hw/hw_pktgen.h"
#include "hw/hw_quiesce.h"
#include "hw/hw_rx_host.h"
#include "hw/hw_rx_status.h"
#include "hw/hw_srng.h"
#include "hw/hw_tcl.h"
#include "hw/hw_tqm.h"
#include "hw/hw_wbm.h"
#include "images/wlanfw_int/wlanfw_int_desc.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"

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
    /* The radio's register blocks that the image programs from start-up. */
    hw_model::intr_route_install();
    hw_ce::install();
    hw_srng::install();
    hw_tcl::install();
    hw_pktgen::install();
    hw_tqm::install();
    hw_wbm::install();
    /* The host's TCL data ring and WBM release ring over TCL and WBM. */
    hw_host_data::install();
    /* The MAC scheduler, whose finished commands report their transmit
     * status through the MAC model's status writer. */
    hw_hwsch::install();
    /* Its transmit-status interrupt drives the line of the WLAN's
     * transmit-status interrupt. */
    hw_hwsch::set_tx_intr_line(wlanfw_int_desc::k_tx_status_intr_line);
    hw_air::install();
    /* The PHYs read the air's CW interferers of their MAC's channel. */
    hw_phy_bb::install();
    /* The PHYs' capture engine writes captures into posted host buffers. */
    hw_pcss::install();
    /* The PHYs' radar detectors report the radars of the air. */
    hw_phy_radar::install();
    /* PHY 0's baseband registers that the chip layer polls and loads. */
    hw_phy_regs::install();
    /* The MAC's interrupt families: MAC 0's summary drives the line of the
     * MAC's first interrupt source. */
    hw_model::mac_intr_install(0, wlanfw_int_desc::k_mac0_intr_line);
    hw_model::soc_intr_install();
    /* TSF 0 and 1 count with the MAC's global TSF and the loaded offsets. */
    hw_mac_tsf::install();
    /* The MAC's power-management block: its state bytes and activity
     * words read as a scenario sets them. */
    hw_mac_pm::install();
    /* The beacon RSSI threshold block compares the beacons the air
     * delivers with the thresholds the RSSI monitor programs. */
    hw_mac_bcn_rssi::install();
    /* The receive PCU, receive DMA and PMM answer the receive stop and
     * start and the PMM requests of the device reset. */
    hw_mac_recv::install();
    hw_rx_status::install();
    hw_fw_rx_ring::install();
    /* Data frames into the host's posted receive buffers. */
    hw_rx_host::install();
    /* The MAC's status and idle registers a channel switch reads. */
    hw_mac_state::install();
    /* The DMAC-common and MAC quiesce engines the MAC and DMAC resets run. */
    hw_quiesce::install();
    /* The receive classification block the WLAN layer programs rules into. */
    hw_mac_cce::install();
    /* The stand-alone AES engine the FIPS known-answer tests drive. */
    hw_fips::install();
    /* The PMAC and DMAC reset pulses and the MAC's latched counters. */
    hw_mac_reset::install();
    /* The multi-link block and the WSI link a partner chip would show, with
     * the WSI and doorbell lines of the configuration table.  In a
     * multi-link group started by the host the doorbells travel to the
     * partner images over the wire. */
    hw_mlo::install(wlanfw_int_desc::k_mlo_wsi_intr_line, wlanfw_int_desc::k_mlo_doorbell_first_line);
    (void)hw_mlo::wire_attach();
    /* The coexistence blocks, with a Bluetooth peer that stays asleep and
     * silent until the host switches it on; the summary drives the line of
     * the interrupt multiplexer's parent. */
    hw_coex::install(COEX_SUM_INTR_LINE);
    std::string link = argc > 1 ? argv[1] : hostlink::default_instance();
    std::string why;
    if (!hostlink::image_start(link, &why)) {
        fprintf(stderr, "wlanfw_int: cannot open the host link \"%s\": %s\n", link.c_str(), why.c_str());
        return 2;
    }
    /* A host (or a test playing the radio) pulses a radio interrupt line. */
    hw_model::intr_link_attach();
    /* The host's copy-engine doorbells reach the engines' model. */
    hw_ce::link_attach();
    /* ... and those of its data rings reach theirs (the others still go to
     * the engines). */
    hw_host_data::link_attach();
    /* The host places stations on the air and hears what the image sends. */
    hw_air::link_attach();
    /* The host scripts the Bluetooth controller behind the coexistence
     * block and hears every GPM the firmware sends it. */
    hw_coex::link_attach();
    /* Every thread of the image sees its band in its control block. */
    kora_ucb_set(KORA_UCB_BAND, WLANFW_INT_BAND);
    kora_sim::start_image(fw::main);
#ifdef WLANFW_INT_TEST_DRIVER
    wlanfw_int_test_driver_start();
#endif
    kora_sim::run_until_stopped(inject_fatal);
}
