/*
 * Receive and REO ring set-up: binds the receive-side rings of the UMAC
 * ring set-up (REO destination rings, the receive DMA's link ring, the REO
 * status and command rings) to their register groups and pointer
 * locations, and sets up the rings that carry multi-link IPC descriptors
 * through the REO, with their pointer forwarding into MAC registers.
 *
 * Callers: the UMAC ring set-up (once, at WAL soc attach) and the WAL's
 * multi-link IPC initialisation, whose hardware link comes from the
 * partner chip's configuration: a link that is not a MAC of this image is
 * refused, counted and traced.
 */
#pragma once

#include <cstdint>

#include "whal/whal_sring.h"

/* IPC slot k registers in the local MAC's window. */
#define WHAL_IPC_CTRL(k) (0x21070u + 4u * (k))
#define WHAL_IPC_ADDR_LO(k) (0x210B0u + 4u * (k))
#define WHAL_IPC_ADDR_HI(k) (0x210F0u + 4u * (k))
#define WHAL_IPC_ENABLE(k) (0x21130u + 4u * (k))
#define WHAL_IPC_FWD_TARGET(k) (0x21030u + 4u * (k))

void whal_recv_ring_setup_reo_dst(whal_sring *ring, uint32_t sel);
void whal_recv_ring_setup_wbm_link(whal_sring *ring);
void whal_reo_ring_setup_status(whal_sring *ring);
void whal_reo_ring_setup_cmd(whal_sring *ring);
void whal_sring_ensure_rw_state_src(whal_sring *ring);
void whal_sring_ensure_rw_state_dst(whal_sring *ring);
void whal_reo_ring_ensure_rw_state_src(whal_sring *ring);
void whal_reo_ring_ensure_rw_state(whal_sring *ring);

/* The WHAL's multi-link-off flag: no alternative pointer words. */
void whal_mlo_off_set(uint32_t off);

void *whal_ipc_ptr_alloc(uint32_t arena);
/* WHAL_FWD_OK, or WHAL_FWD_FOREIGN_LINK when hw_link is not a MAC of this
 * image (the ring's endpoint is programmed, its forwarding is not). */
uint32_t whal_reo_ipc_producer_setup(whal_sring *ring, uint8_t hw_link, uint8_t ipc_ring, uint32_t variant);
uint32_t whal_reo_ipc_consumer_setup(whal_sring *ring, uint8_t hw_link, uint8_t ipc_ring, uint32_t variant);
whal_sring *whal_reo_ipc_consumer_ring(uint32_t variant);
uint32_t whal_reo_fwd_refusals(void);

/* The chip's multi-link IPC rings for its own hardware link, set up when
 * the multi-link configuration of a group of chips arrives: through the
 * build's set-up (whal_mlo_ipc_rings_build) when one is selected, else
 * the REO's producers (variants 0 and 1, second-table records 3 and 4)
 * and consumers (variants 0 and 1, records 5 and 6), and the TQM's
 * sources (roles 0 and 1, ring-table records 34 and 35) and destinations
 * (channels 1 and 7, records 38 and 39), each record taken from its table
 * when the table holds one and kept there, with its multi-link flag set
 * so that the multi-link reset restores it.  The consumers and
 * destinations get pointer words of their own when they have none.  Returns
 * how many rings were set up; a ring whose link is not a MAC of this
 * image is refused as its set-up says.  Runs on the multi-link set-up's
 * thread ("WLAN BE"); takes no lock. */
uint32_t whal_mlo_ipc_rings_setup(uint8_t hw_link);
extern uint32_t (*whal_mlo_ipc_rings_build)(uint8_t hw_link);
/* The second-table record of ring id (3-6) the set-up uses: the table's,
 * else a record of the module's own, entered into the table. */
whal_sring *whal_mlo_ipc_ring_rec(uint32_t ring_id);
/* The same for the ring table's multi-link records (ids 34-41). */
whal_sring *whal_mlo_ipc_ring_rec_a(uint32_t ring_id);
#define WHAL_MLO_RING_TBL_A_IDS 8u
/* Makes ring a multi-link IPC ring of id ring_id: a record without a
 * geometry gets the IPC rings' (WHAL_MLO_IPC_ENTRIES entries of
 * WHAL_MLO_IPC_ENTRY_WORDS words, the shape of the partner chip's inbound
 * rings), and its multi-link flag is set. */
void whal_mlo_ipc_ring_claim(whal_sring *ring, uint32_t ring_id);
#define WHAL_MLO_IPC_ENTRIES 32u
#define WHAL_MLO_IPC_ENTRY_WORDS 8u
/* Gives the ring pointer words from the multi-link arena where it has
 * none and marks its pointer locations valid. */
void whal_reo_ipc_ptrs_alloc(whal_sring *ring);
