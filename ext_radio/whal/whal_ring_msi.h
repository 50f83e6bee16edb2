/*
 * Ring set-up of the attached build: the TCL software input ring, the TQM
 * command and status rings and the WBM hardware-to-firmware ring, each
 * ending with the MSI step, the MSI step itself, and the finishing step of
 * a multi-link IPC ring's hardware endpoint.
 *
 * A hardware endpoint of an MSI-capable ring signals the host system as a
 * PCIe MSI: right after the ring's set-up, whal_umac_sring_msi_config asks
 * the platform for the address and data of the ring's interrupt index and
 * writes them into the endpoint's MSI registers (block + 0x48, 0x4C, 0x50)
 * with the MSI enable bit.  Every register is reached through the register
 * base: the ring records keep a register as the integrated layout names it
 * and the register accessors place it at wlsx_base.  The set-ups run once on the thread that
 * attaches the soc and take no lock.
 */
#pragma once

#include <cstdint>

#include "chips/ext/regs.h"
#include "whal/whal_sring.h"

/* Ring ids 1 to 26 with an MSI: bit (id - 1). */
constexpr uint32_t WHAL_SRING_MSI_RINGS = 0x382106Fu;
constexpr uint32_t WHAL_SRING_MSI_IDS = 26;
/* The interrupt index of ring id i + 1 under the platform's interrupt
 * engine (entries of rings without an MSI are unused). */
extern const uint32_t whal_sring_msi_index[WHAL_SRING_MSI_IDS];

/* The endpoint MSI registers: EXT_SRNG_MSI_* of chips/ext/regs.h. */

/* Register offsets (from wlsx_base) of the rings set up here. */
constexpr uint32_t EXT_TCL_SW_IN_PTR = 0xA46000u, EXT_TCL_SW_IN_GROUP = 0xA44910u;
constexpr uint32_t EXT_TQM_CMD4_PTR = 0xA3F010u, EXT_TQM_CMD4_GROUP = 0xA3C124u;
constexpr uint32_t EXT_TQM_CMD3_PTR = 0xA3F018u, EXT_TQM_CMD3_GROUP = 0xA3C19Cu;
constexpr uint32_t EXT_TQM_STATUS7_PTR = 0xA3F034u, EXT_TQM_STATUS7_GROUP = 0xA3C304u;
constexpr uint32_t EXT_TQM_STATUS6_PTR = 0xA3F03Cu, EXT_TQM_STATUS6_GROUP = 0xA3C37Cu;
constexpr uint32_t EXT_WBM_HW2FW_PTR = 0xA370CCu, EXT_WBM_HW2FW_GROUP = 0xA34E08u;

/* Endpoint 1 when endpoint is non-zero, else endpoint 0: a hardware
 * endpoint of an MSI-capable ring gets its MSI address and data (kept in
 * the endpoint too); anything else, a hardware endpoint without its
 * register block included, makes no access. */
void whal_umac_sring_msi_config(whal_sring *ring, uint32_t endpoint);

/* Firmware producer at endpoint 0, hardware endpoint 1 (level 0, size 64),
 * then the MSI of endpoint 1.  A failed shadow allocation takes the
 * assertion path. */
void whal_tcl_init_sw_input_ring(whal_sring *ring);
/* The same for ring id 4 or 3; any other id does nothing (line 705). */
void whal_tqm_init_cmd_ring(whal_sring *ring);
/* Hardware producer at endpoint 0, firmware endpoint 1, ring id 7 or 6;
 * any other id does nothing (line 787); then the MSI of endpoint 0. */
void whal_tqm_init_status_ring(whal_sring *ring);
/* The WBM hardware-to-firmware ring: the status ring's steps on fixed
 * registers, then the MSI of endpoint 0. */
void whal_wbm_hw2fw_ring_init(whal_sring *ring);

/* The platform's radio configuration the IPC rings read: per radio a mode
 * word and, 28 bytes after it, a row of six 6-byte entries whose first
 * byte is a signed interrupt level. */
struct ext_radio_ring_row {
    uint32_t mode;
    uint8_t other[24];
    int8_t entry[6][6];
};
static_assert(sizeof(ext_radio_ring_row) == 64, "radio row");
constexpr uint32_t EXT_RADIO_ROWS = 3;
extern ext_radio_ring_row ext_radio_ring_cfg[EXT_RADIO_ROWS];
/* The process's radio (the row the IPC rings read). */
extern uint32_t ext_radio_index;

/* Programs endpoint 0 as a hardware endpoint, writes register A from the
 * level of the radio's entry index (0 or 1; a level of 3 counts as 12,
 * any other L as L + 1: ((x * 2) & 0x1E) | 1), and clears bit 0 of
 * register B when bits 3-5 of the radio's mode word are 2.  A radio index
 * past the table or an entry past the row makes no access. */
void whal_ipc_ring_hw_ep_finish(whal_sring *ring, uint32_t index, uint32_t reg_a, uint32_t reg_b);

/* ---- multi-link IPC rings and ring status ---- */

/* Hardware endpoint 0 of the IPC rings by role (1 or 0), 4 bytes above the
 * integrated blocks for TQM. */
constexpr uint32_t EXT_TQM_IPC_ROLE1_GROUP = 0xA3C6B8u, EXT_TQM_IPC_ROLE0_GROUP = 0xA3C628u;
constexpr uint32_t EXT_WBM_IPC_ROLE1_GROUP = 0xA35378u, EXT_WBM_IPC_ROLE0_GROUP = 0xA352E8u;
/* The arena of the IPC rings' 4-byte shadow words. */
constexpr uint32_t EXT_IPC_SHADOW_ARENA = 15;

/* The IPC ring's part before its role's configuration: each of the two
 * shadow words (pointer addresses, as bus addresses) that is still zero
 * gets 4 bytes of the shadow arena, flags bits 0-2 are set, endpoint 0
 * becomes the hardware endpoint of the role's block and is set up. */
void whal_ipc_ring_prepare(whal_sring *ring, uint32_t group_ofs);
/* Its first part alone: the shadow words that are still zero and flags
 * bits 0-2. */
void whal_ipc_ring_shadow_words(whal_sring *ring);
/* The TQM's then continues in its role's configuration (role 1:
 * whal_tqm_ipc_ring_cfg_role1, else whal_tqm_ipc_ring_cfg_role0 with flag
 * 0) and returns its result. */
uint32_t whal_tqm_ipc_ring_init(whal_sring *ring, uint32_t mac, uint32_t value, uint32_t role);
/* The WBM's continues in the REO's role body of its role with selector 1
 * (whal_reo_ext.h); a MAC not of this image is refused there. */
uint32_t whal_wbm_ipc_ring_init(whal_sring *ring, uint32_t mac, uint32_t value, uint32_t role);

/* The TQM IPC rings' configurations: the integrated build's forwarding
 * channel set-ups (whal_fwd_chan_setup, whal_tqm.h: the ring's forwarding
 * bytes, the channel's words in the shared configuration block of the MAC
 * that carries the link, the endpoint's forwarding registers) with the
 * attached chip's registers, whose bus addresses go into the block: each
 * lies 4 bytes above the integrated one.  A link that is not a MAC of
 * this image is refused (WHAL_FWD_FOREIGN_LINK, counted, nothing written). */
constexpr uint32_t EXT_TQM_IPC_ROLE1_SRC_PTR = 0xA3C730u;  /* integrated 0xA3C72C */
constexpr uint32_t EXT_TQM_IPC_ROLE0_DST_PTR = 0xA3C610u;  /* integrated 0xA3C60C */
constexpr uint32_t EXT_TQM_IPC_ROLE0_SRC_PTR = 0xA3C6A0u;  /* integrated 0xA3C69C */
constexpr uint32_t EXT_TQM_IPC_ATTACH_DST_PTR = 0xA3C580u; /* integrated 0xA3C57C */
/* Endpoint 1 of the attached IPC rings. */
constexpr uint32_t EXT_TQM_IPC_ATTACH_GROUP = 0xA3C508u, EXT_TQM_IPC_ATTACH_ROLE0_GROUP = 0xA3C598u;
uint32_t whal_tqm_ipc_ring_cfg_role1(whal_sring *ring, uint32_t mac, uint32_t value);
/* flag 0: the role-0 source side (endpoint 0, link mac); else the
 * destination side (endpoint 1, link value). */
uint32_t whal_tqm_ipc_ring_cfg_role0(whal_sring *ring, uint32_t mac, uint32_t value, uint32_t flag);
/* The attached ring's (ring table entry 38): endpoint 1, link value. */
uint32_t whal_tqm_ipc_ring_cfg_attach(whal_sring *ring, uint32_t mac, uint32_t value);
/* Both pointer addresses must be set (else the assertion path, line 396
 * resp. 653); endpoint 1 on its block and set up, the ring marked
 * attached, then whal_tqm_ipc_ring_cfg_attach resp. (ring table entry 39)
 * whal_tqm_ipc_ring_cfg_role0 with flag 1. */
uint32_t whal_tqm_ring_setup(whal_sring *ring, uint32_t mac, uint32_t value);
uint32_t whal_tqm_ring_setup_role0(whal_sring *ring, uint32_t mac, uint32_t value);
/* Configurations refused because their link is not a MAC of this image. */
uint32_t whal_tqm_ipc_refusals(void);

/* The WBM hardware ring: both endpoints hardware on block 0xA34D3C, no
 * pointer addresses, endpoint 0's flags ORed with 6, each set up. */
constexpr uint32_t EXT_WBM_HW_RING_GROUP = 0xA34D3Cu;
void whal_wbm_hw_ring_init(whal_sring *ring);

/* Bits 7-8 of a ring's status register: kind 1 for ring ids 4 and 3, kind
 * 0 for the IPC ring ids 34 to 37 (this chip's map); any other ring 1
 * without a read. */
uint32_t whal_sring_hw_status_get(const whal_sring *ring, uint32_t kind);

/* The hardware channels' multi-link rings of this chip
 * (whal_mlo_hw_ring_chip_ops): the source end of kind 4, 5 or 6 on side s
 * is set up by the TQM, WBM or REO IPC ring set-up of role s
 * (whal_tqm_ipc_ring_init, whal_wbm_ipc_ring_init, whal_reo_ipc_ring_init)
 * on the ring's record, for this image's link towards the far link; the
 * destination end of kind 4 is ring-table ring 38 or 39 on the
 * multi-link set-up's record of the ring (whal_mlo_ipc_ring_rec_a): the
 * record takes the channel's ring and, where that set-up has set the
 * ring up, the end is programmed at the chip's group, else the attached
 * TQM ring set-up of the side (whal_tqm_ring_setup,
 * whal_tqm_ring_setup_role0) sets it up on the record; the destination
 * ends of kinds 5 and 6 are programmed at the chip's groups
 * (EXT_MLO_RING_GROUPS). */
extern const struct whal_mlo_hw_ring_chip_ops whal_mlo_hw_ring_ext_ops;
