/*
 * The attached chip's REO control registers: offsets of the attached
 * chip's space.  The REO status the flush waits on sits 8 bytes above
 * the integrated chip's.
 *
 * Constants only: the firmware and the hardware model include this header
 * alike.
 */
#pragma once

#include <cstdint>

constexpr uint32_t EXT_REO_CMD_WORD = 0xA3808Cu;
constexpr uint32_t EXT_REO_CMD_WORD_GO = 0x40u; /* the second write adds it */
constexpr uint32_t EXT_REO_STATUS = 0xA3A0ACu;  /* bit 2: busy */

/* The REO's multi-link IPC rings: hardware endpoint groups by role (1, 0)
 * and the pointer registers the partner's forwarding reads (group + 0x78). */
constexpr uint32_t EXT_REO_IPC_ROLE1_GROUP = 0x942888u, EXT_REO_IPC_ROLE0_GROUP = 0x9427F8u;
constexpr uint32_t EXT_REO_IPC_ROLE0_PTR = 0x942870u, EXT_REO_IPC_ROLE1_PTR = 0x942900u;
/* Bits 30-31: the REO forwards its IPC ring pointers. */
constexpr uint32_t EXT_REO_RING_CFG = 0x944094u, EXT_REO_RING_CFG_FWD = 0xC0000000u;
/* The WBM's forward enable (bit 9) for its IPC rings. */
constexpr uint32_t EXT_WBM_IPC_FWD_CTRL = 0xA34030u, EXT_WBM_IPC_FWD_BIT = 0x200u;

/* The shared configuration block's IPC slots (offsets in the block): a
 * control word, the pointer register's bus address (low word, high byte),
 * an enable word and the slot's forwarding target, one word per slot. */
constexpr uint32_t EXT_IPC_SLOT_CTRL = 0x21070u, EXT_IPC_SLOT_LO = 0x210B0u, EXT_IPC_SLOT_HI = 0x210F0u;
constexpr uint32_t EXT_IPC_SLOT_ENABLE = 0x21130u, EXT_IPC_SLOT_TARGET = 0x21030u;
constexpr uint32_t EXT_IPC_SLOTS = 16u;
/* Slots of the REO rings (role 0, role 1) and of the WBM rings. */
constexpr uint32_t EXT_REO_IPC_SLOT_ROLE0 = 0u, EXT_REO_IPC_SLOT_ROLE1 = 6u;
/* The configuration words' fixed bits by role and unit: ORed with the
 * ring's MAC << 1. */
constexpr uint32_t EXT_REO_IPC_CTRL_ROLE0 = 0x71u, EXT_REO_IPC_CTRL_ROLE1 = 0x11u;
constexpr uint32_t EXT_WBM_IPC_CTRL_ROLE0 = 0xB1u, EXT_WBM_IPC_CTRL_ROLE1 = 0x11u;

/* The WBM selector's table, one row per role (0, 1): word 0 the WBM IPC
 * ring's pointer register, word 1 its slot's forwarding target in the
 * shared configuration block. */
struct ext_wbm_ipc_sel_row {
    uint32_t ptr_reg;
    uint32_t block_ofs;
};
constexpr ext_wbm_ipc_sel_row EXT_WBM_IPC_SEL[2] = {{0xA35360u, 0x21040u}, {0xA353F0u, 0x21044u}};
/* The endpoint-finish registers sit this far below the pointer register. */
constexpr uint32_t EXT_WBM_IPC_FINISH_A = 0x1338u, EXT_WBM_IPC_FINISH_B = 0x1334u;
