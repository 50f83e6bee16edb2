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
 * offset, and sets
 * the WHAL attach's build step.  The step (ext_whal_attach_step,
 * at the end of the WHAL attach) binds each routed engine source to its
 * MSI, programs the chip's multi-link identity (whal_mlo_link_id_setup)
 * and sets up the WSI link's interrupts, then initialises MAC 0
 * (whal_mac_hw_init) for the 5 and 6 GHz band class; each MAC reset
 * later runs the same sequence.  An engine source then
 * arrives as the cmnos interrupt its route names (ext_ie_deliver, on the
 * MHI driver's delivery), whose thread runs the handler the integrated
 * build binds to that interrupt: the WSI source raises signal 10 of
 * "WLAN_TX_DE".
 */
#pragma once

#include <cstdint>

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
extern const ext_ie_route ext_ie_routes[];
extern const uint32_t ext_ie_route_count;

/* The band class MAC 0 is initialised for at attach (5 and 6 GHz). */
constexpr uint32_t EXT_WHAL_BAND_CLASS = 2u;

void ext_whal_hooks_install(void);
void ext_whal_attach_step(void);
/* Engine interrupt n: the cmnos interrupt of its route; a source without
 * a route is dropped. */
void ext_ie_deliver(uint32_t n);
