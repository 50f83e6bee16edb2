/*
 * The attached build's selections in the integrated WHAL and how the
 * interrupt engine's sources reach the WLAN threads.
 *
 * ext_whal_hooks_install (init group 1, on the initial thread, after the
 * bring-up) selects this chip's WSI interrupt block for the WSI handler
 * and its error enables for whal_intr_enable, makes MAC summary bits 14
 * and 15 error sources of the WAL's interrupt pass under the same masks,
 * selects this chip's MAC initialisation and FIPS enable step, its WSIB
 * SSR steps (whal_mlo_ssr_ext.h), the multi-link recipe's forwarding pairs
 * (whal_hwmlo_ext.h), the REO status the flush control waits on and the
 * CCE's PPDU-recipe control at its
 * offset and the UMAC recovery's ring control words and multi-link ring
 * operations (whal_umac_ring_ext_ops, whal_umac_ext.h), and sets
 * the WHAL attach's build step, this build's DMCMN interrupt pass with its
 * handler entries (whal_dmcmn_ext.h) and its UMAC ring set-ups (the
 * TQM command and status rings of whal_ring_msi.h, and the MSI step after
 * the other rings the hardware serves).  The step (ext_whal_attach_step,
 * at the end of the WHAL attach, before the ring set-ups) binds each
 * routed engine source and every MSI-capable ring's engine interrupt to
 * its MSI, programs the chip's multi-link identity (whal_mlo_link_id_setup)
 * and sets up the WSI link's interrupts, then initialises MAC 0
 * (whal_mac_hw_init) for the 5 and 6 GHz band class; each MAC reset
 * later runs the same sequence.  An engine source then
 * arrives as the cmnos interrupt its route names (ext_ie_deliver, on the
 * MHI driver's delivery), whose thread runs the handler the integrated
 * build binds to that interrupt: MAC 0's summary, the transmit, receive
 * and transmit-completion status and the rings' MSIs reach the threads their integrated
 * controller lines reach in the integrated image, and the WSI source
 * raises signal 10 of "WLAN_TX_DE".
 */
#pragma once

#include <cstdint>

#include "whal/whal_dev.h"
#include "whal/whal_intr.h"
#include "whal/whal_mlo_link.h"

/* The WSI interrupt block at this chip's offsets. */
extern const whal_wsi_regs ext_wsi_regs;

/* The error enables of this chip: PMAC word 1 without bits 13 to 15, and
 * MAC error words 14 and 15 (bits 9-29 and 6-14). */
extern const whal_intr_err_enables ext_intr_err_enables;

/* An engine source and the cmnos interrupt it arrives as. */
struct ext_ie_route {
    uint8_t source;
    uint8_t cmnos_id;
};
/* The cmnos interrupt of the WSI link (bound to "WLAN_TX_DE" bit 10). */
constexpr uint8_t EXT_CMNOS_WSI_IRQ = 67;
/* The cmnos interrupt of the DMCMN error interrupt (signal 31 of "WLAN
 * RT0", whose handler runs this build's DMCMN pass). */
constexpr uint8_t EXT_CMNOS_DMCMN_IRQ = 54;
/* The summary sources: MAC 0's summary, the transmit, receive and
 * transmit-completion status, the DMCMN summary, the coexistence summary
 * (the interrupt multiplexer's parent), the four multi-link doorbell
 * groups and the WSI link, each as the cmnos interrupt the integrated build binds
 * to it. */
extern const ext_ie_route ext_ie_routes[];
extern const uint32_t ext_ie_route_count;
/* The rings whose endpoint MSI arrives as a cmnos interrupt (by ring id):
 * the engine interrupt is the ring's entry of the MSI index table, after
 * the engine's remap.  Every MSI-capable ring's engine interrupt is bound
 * at attach, before the ring set-ups ask for its MSI; one without a row
 * here is counted by the engine and reaches no thread. */
extern const ext_ie_route ext_ie_ring_routes[];
extern const uint32_t ext_ie_ring_route_count;
/* Engine interrupt -> cmnos interrupt (0xFF: none), filled at attach. */
extern uint8_t ext_ie_cmnos[32];

/* The TQM command and status set-ups of this build and its MSI step on
 * both endpoints of the other rings the hardware serves. */
extern const whal_umac_ring_build_ops ext_umac_ring_ops;
void ext_ring_msi_step(whal_sring *ring);

/* The band class MAC 0 is initialised for at attach (5 and 6 GHz). */
constexpr uint32_t EXT_WHAL_BAND_CLASS = 2u;

void ext_whal_hooks_install(void);
void ext_whal_attach_step(void);
/* The attach step's first part: fills ext_ie_cmnos from both route tables
 * and binds each routed source and every MSI-capable ring's engine
 * interrupt (an interrupt bound already keeps its binding). */
void ext_ie_routes_bind(void);
/* Engine interrupt n: the cmnos interrupt of its route; an interrupt
 * without a route (or past the table) is dropped. */
void ext_ie_deliver(uint32_t n);
