/*
 * The attached build's REO control: the command word write as an
 * operation of its own, and the REO's multi-link IPC rings.  The flush
 * control is the integrated one (whal_reo_flush_ctrl, whal_dev.h) on this
 * chip's REO status register, which ext_whal_hooks_install selects.
 *
 * The IPC rings hand the REO's (and, with selector 1, the WBM's) frames to
 * the partner chip.  whal_reo_ipc_ring_init prepares a ring's shadow words
 * and endpoint and continues in its role's body; the body writes the
 * ring's slot of the shared configuration block (the MAC window of the
 * chip the ring's MAC names): the configuration word, the bus address of
 * the ring's pointer register and its high byte, and points the ring's
 * side-0 forwarding at the slot's target.  Selector 0 writes exactly what
 * the integrated build's REO ring set-up writes, so both images fill the
 * block alike.  A MAC that is not one of this image's (the partner's
 * configuration names it) is refused, counted and logged with nothing
 * written; a MAC of this image whose chip mode is neither 0 nor 1 is an
 * impossible state and stops the image ("Assertion FALSE failed").
 *
 * The ring set-ups run on the caller's thread during the multi-link ring
 * set-up and take no lock of their own.
 */
#pragma once

#include <cstdint>

struct whal_sring;

/* Writes value to the REO command word, then value OR 0x40. */
void whal_reo_cmd_word_write(uint32_t value);

/* Selectors of the role bodies. */
constexpr uint32_t WHAL_IPC_SEL_REO = 0, WHAL_IPC_SEL_WBM = 1;

/* Shadow words (tail, then head) from arena 15 when zero, flags bits 0-2,
 * endpoint 0 on the role's REO group (role 1: 0x942888, else 0x9427F8)
 * with its source side's state; then the role's body with selector 0.
 * Returns WHAL_FWD_OK or WHAL_FWD_FOREIGN_LINK. */
uint32_t whal_reo_ipc_ring_init(whal_sring *ring, uint32_t mac, uint32_t value, uint32_t role);
/* The role bodies: role-0 (ring role byte 1) and role-1 (role byte 2)
 * configuration for selector 0 (REO) or 1 (WBM). */
uint32_t whal_reo_wbm_ipc_ring_cfg_role0(whal_sring *ring, uint32_t mac, uint32_t value, uint32_t sel);
uint32_t whal_reo_wbm_ipc_ring_cfg_role1(whal_sring *ring, uint32_t mac, uint32_t value, uint32_t sel);
uint32_t whal_reo_ipc_ring_cfg_role0(whal_sring *ring, uint32_t mac, uint32_t value);
uint32_t whal_wbm_ipc_ring_cfg_role0(whal_sring *ring, uint32_t mac, uint32_t value);
/* Role bodies refused because the ring's MAC is not one of this image's. */
uint32_t whal_reo_ipc_refusals(void);

/* This build's multi-link IPC ring set-up for the chip's own hardware
 * link (whal_mlo_ipc_rings_build): the REO's rings of role 0 and role 1
 * (second-table records 3 and 4) through whal_reo_ipc_ring_init, the
 * REO's consumers (records 5 and 6) through the integrated consumer
 * set-up on shadow words of this build's arena, the WBM's rings of role
 * 0 and role 1 (ring-table records 36 and 37) through
 * whal_wbm_ipc_ring_init, the TQM's of role 0 and role 1 (34 and 35)
 * through whal_tqm_ipc_ring_init and its attached rings (38 and 39, on
 * shadow words of this build's arena) through whal_tqm_ring_setup and
 * whal_tqm_ring_setup_role0; every record has its multi-link flag set, so
 * that the multi-link reset restores it.  Returns how many rings were set
 * up. */
uint32_t whal_reo_ext_ipc_rings_setup(uint8_t hw_link);
