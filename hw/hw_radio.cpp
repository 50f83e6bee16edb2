/*
 * The integrated radio's model blocks, installed in order (hw_radio.h).
 */
#include "hw/hw_radio.h"

#include "hw/hw_air.h"
#include "hw/hw_ce.h"
#include "hw/hw_coex.h"
#include "hw/hw_fips.h"
#include "hw/hw_fw_rx_ring.h"
#include "hw/hw_host_data.h"
#include "hw/hw_hwsch.h"
#include "hw/hw_mac_airtime.h"
#include "hw/hw_mac_bcn_rssi.h"
#include "hw/hw_mac_cca.h"
#include "hw/hw_mac_cce.h"
#include "hw/hw_mac_intr.h"
#include "hw/hw_mac_pm.h"
#include "hw/hw_mac_recv.h"
#include "hw/hw_mac_reset.h"
#include "hw/hw_mac_state.h"
#include "hw/hw_mac_tsf.h"
#include "hw/hw_mlo.h"
#include "hw/hw_mlo_ipc.h"
#include "hw/hw_model.h"
#include "hw/hw_pcss.h"
#include "hw/hw_pcss_ipc.h"
#include "hw/hw_phy_bb.h"
#include "hw/hw_phy_radar.h"
#include "hw/hw_phy_regs.h"
#include "hw/hw_phy_tpc.h"
#include "hw/hw_pktgen.h"
#include "hw/hw_quiesce.h"
#include "hw/hw_rfa.h"
#include "hw/hw_rx_host.h"
#include "hw/hw_rx_status.h"
#include "hw/hw_srng.h"
#include "hw/hw_tcl.h"
#include "hw/hw_tqm.h"
#include "hw/hw_tsens.h"
#include "hw/hw_wbm.h"

namespace hw_radio {

void install(const lines &l)
{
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
    hw_hwsch::set_tx_intr_line(l.tx_status);
    hw_air::install();
    /* The PHYs read the air's CW interferers of their MAC's channel. */
    hw_phy_bb::install();
    /* MAC 0's channel counters count its channel's frames and interferers,
     * its vdevs' airtime counters the air time of the PPDUs it sends for
     * them. */
    (void)hw_mac_airtime::install(hw_mac_cca::MAC_WINDOW);
    (void)hw_mac_cca::air_counting(true);
    /* The PHYs' capture engine writes captures into posted host buffers. */
    hw_pcss::install();
    /* The PHYs' radar detectors report the radars of the air. */
    hw_phy_radar::install();
    /* PHY 0's baseband registers that the chip layer polls and loads. */
    hw_phy_regs::install();
    /* PHY 0's chains' power detectors, with the readings a scenario
     * scripts. */
    hw_phy_tpc::detector_install();
    (void)hw_phy_tpc::from_env();
    /* PHY 0's RF front end: the eFuse window, synthesizer lock and RFA
     * ready, with the fuses and the lock a scenario sets. */
    hw_rfa::install();
    (void)hw_rfa::from_env();
    /* The platform's temperature sensors, holding no reading until the
     * host, a scenario or a test sets a temperature. */
    hw_tsens::install();
    (void)hw_tsens::from_env();
    /* PHY 0's PCSS ring-set area and doorbell, the M3's side of the rings. */
    hw_pcss_ipc::install();
    /* The MAC's interrupt families: MAC 0's summary drives the line of the
     * MAC's first interrupt source. */
    hw_model::mac_intr_install(0, l.mac0);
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
    /* The MAC's address-cache eviction, each push of an entry logged. */
    hw_model::ast_push_install(hw_mac_state::MAC_WINDOW);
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
    hw_mlo::install(l.mlo_wsi, l.mlo_doorbell_first);
    (void)hw_mlo::wire_attach();
    /* The group's shared configuration blocks and IPC rings, for an image
     * the launcher placed on a link. */
    (void)hw_mlo_ipc::install_from_env();
    /* The coexistence blocks, with a Bluetooth peer that stays asleep and
     * silent until the host switches it on; the summary drives the line of
     * the interrupt multiplexer's parent. */
    hw_coex::install(l.coex_sum);
}

void link_attach(void)
{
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
}

}  // namespace hw_radio
