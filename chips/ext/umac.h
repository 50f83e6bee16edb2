/*
 * The attached chip's multi-link identity registers and its UMAC reset
 * block: offsets of the attached chip's space.  The identity registers
 * carry one hardware link per chip; the UMAC reset block is handshaken
 * by a request word, a done word and the control word's done bit.
 *
 * Constants only: the firmware and the hardware model include this header
 * alike.
 */
#pragma once

#include <cstdint>

/* ---- multi-link identity ---- */
constexpr uint32_t EXT_MLO_LINK_FIELDS = 0xA4016Cu; /* bits 0-2 own, 3-5 first partner, 6-8 second */
constexpr uint32_t EXT_MLO_LINK_VALID = 0xA40170u;  /* bit 0 own, 1 first partner, 2 second */
constexpr uint32_t EXT_MLO_OWN_LINK = 0xA3C00Cu;
constexpr uint32_t EXT_MLO_PARTNER_LINK = 0xA3C010u;
constexpr uint32_t EXT_MLO_SINGLE_CHIP_ID = 0xA3C760u; /* the chip id of a group of at most one chip */
constexpr uint32_t EXT_MLO_CHIP_NUMBER = 0xA34024u;    /* chip id + 1; 4 is written as 12 */
constexpr uint32_t EXT_MLO_HW_FLAG = 0xB6836Cu;        /* 4 when the chip has one valid link */
constexpr uint32_t EXT_MLO_MAC_LINK = 0x9030BCu;       /* bits 0-2 MAC 0, 3-5 MAC 1 */
constexpr uint32_t EXT_MLO_FIELD_BITS = 3u;

/* ---- UMAC reset ---- */
constexpr uint32_t EXT_UMAC_RST_CTRL = 0x9540F4u; /* bit 0 run, bit 1 done, bit 2 hold */
constexpr uint32_t EXT_UMAC_RST_RUN = 1u << 0;
constexpr uint32_t EXT_UMAC_RST_DONE = 1u << 1;
constexpr uint32_t EXT_UMAC_RST_HOLD = 1u << 2;
constexpr uint32_t EXT_UMAC_CFG_BLOCK = 0x954000u;
constexpr uint32_t EXT_UMAC_CFG_ARRAY0 = 0x0u; /* the block's three word arrays */
constexpr uint32_t EXT_UMAC_CFG_ARRAY1 = 0x30u;
constexpr uint32_t EXT_UMAC_CFG_ARRAY2 = 0x198u;
constexpr uint32_t EXT_UMAC_CFG_COUNT = 0xF8u; /* 16 bits */
constexpr uint32_t EXT_UMAC_CFG_ELEMS = 12u;
constexpr uint32_t EXT_UMAC_RST_ENABLE = 0x963100u; /* bits 0 and 1 */
constexpr uint32_t EXT_UMAC_RST_REQ = 0x954200u;    /* the blocks to reset (1023: all ten) */
constexpr uint32_t EXT_UMAC_RST_REQ_ALL = 1023u;
constexpr uint32_t EXT_UMAC_RST_ACK = 0x954204u; /* non-zero once the blocks took the request */
constexpr uint32_t EXT_UMAC_RST_GO = 0x9541C8u;
constexpr uint32_t EXT_UMAC_RST_GO2 = 0x95516Cu;
constexpr uint32_t EXT_UMAC_RST_GO3 = 0x955170u;
constexpr uint32_t EXT_UMAC_MODE_FIELDS = 0x9030B8u; /* four 6-bit fields */
constexpr uint32_t EXT_UMAC_MODE_REG = 0x9030A4u;    /* 127 when the mode is ready */
constexpr uint32_t EXT_UMAC_MODE_READY = 127u;
constexpr uint32_t EXT_PMAC0_STATUS = 0x906020u; /* bits 23-24 both set: the MAC idles */
constexpr uint32_t EXT_PMAC1_STATUS = 0x909020u;
constexpr uint32_t EXT_PMAC_IDLE_BITS = 3u << 23;
constexpr uint32_t EXT_UMAC_RXDMA_CFG = 0x921248u; /* bits 0-6 cleared in the single-MAC modes */
constexpr uint32_t EXT_UMAC_RXCMD_CFG = 0x91E018u; /* bit 18 set in the single-MAC modes */
constexpr uint32_t EXT_UMAC_SOC_DONE = 0x954D3Cu;  /* bit 0 after a mode switch */
constexpr uint32_t EXT_UMAC_SOC_EN = 0x95544Cu;    /* bits 0, 1, 16, 17 after a mode switch */

/* The UMAC configuration tables, three words per element (array 0, 1 and
 * 2 of the block): table 1 the seven always-on elements, table 0 the
 * twelve ring-mask elements.  Source: this build's own bring-up values
 * (an element number, its ring mask and its class in each element), which
 * the hardware model accepts as they are; the chip's reset configuration
 * data replaces them when it is at hand. */
struct ext_umac_cfg_entry {
    uint32_t w[3];
};
constexpr uint32_t EXT_UMAC_CFG_T1_ENTRIES = 7u;
constexpr ext_umac_cfg_entry EXT_UMAC_CFG_T1[EXT_UMAC_CFG_T1_ENTRIES] = {
    {{0x00000001u, 0x00010000u, 0x00000010u}},
    {{0x00000002u, 0x00020000u, 0x00000020u}},
    {{0x00000004u, 0x00040000u, 0x00000040u}},
    {{0x00000008u, 0x00080000u, 0x00000080u}},
    {{0x00000010u, 0x00100000u, 0x00000100u}},
    {{0x00000020u, 0x00200000u, 0x00000200u}},
    {{0x00000040u, 0x00400000u, 0x00000400u}},
};
constexpr uint32_t EXT_UMAC_CFG_T1_COUNT = 928u;
constexpr ext_umac_cfg_entry EXT_UMAC_CFG_T0[EXT_UMAC_CFG_ELEMS] = {
    {{0x01000003u, 0x0000FFFFu, 0x00000101u}},
    {{0x02000003u, 0x0000FFFFu, 0x00000102u}},
    {{0x03000003u, 0x0000FFFFu, 0x00000103u}},
    {{0x04000003u, 0x0000FFFFu, 0x00000104u}},
    {{0x05000007u, 0x0003FFFFu, 0x00000205u}},
    {{0x06000007u, 0x0003FFFFu, 0x00000206u}},
    {{0x07000007u, 0x0003FFFFu, 0x00000207u}},
    {{0x08000007u, 0x0003FFFFu, 0x00000208u}},
    {{0x0900000Fu, 0x00FFFFFFu, 0x00000309u}},
    {{0x0A00000Fu, 0x00FFFFFFu, 0x0000030Au}},
    {{0x0B00000Fu, 0x00FFFFFFu, 0x0000030Bu}},
    {{0x0C00000Fu, 0x00FFFFFFu, 0x0000030Cu}},
};
constexpr uint32_t EXT_UMAC_CFG_T0_COUNT = 608u;

/* ---- MAC reset and clock ---- */
constexpr uint32_t EXT_MAC_RESET_REQ = 0xB68028u;       /* bit 1 MAC reset, bit 5 soft reset */
constexpr uint32_t EXT_MAC_RESET_CTRL_A = 0xB60148u;    /* bit 2 hold */
constexpr uint32_t EXT_MAC_RESET_RELEASE_A = 0xB60240u; /* bit 0 */
constexpr uint32_t EXT_MAC_SOFT_RESET_CTRL = 0xB601E8u; /* bit 2 hold, bit 0 release */
constexpr uint32_t EXT_MAC_RESET_EDGE = 0xB500CCu;      /* bits 10 and 11 */
constexpr uint32_t EXT_UMAC_SOFT_RESET = 0xA40008u;     /* 0 when idle */
constexpr uint32_t EXT_UMAC_SOFT_RESET_VALUE = 0x8F0u;
constexpr uint32_t EXT_UMAC_CTRL = 0xA3C000u;     /* bits 0 and 3 */
constexpr uint32_t EXT_MAC_CLK_FIELD = 0x9030C0u; /* bits 0-9: cycles per microsecond - 1 */
/* Channel classes of the MAC timing: bit i stands for channel index i. */
constexpr uint32_t EXT_CHAN_CLASS4_MASK = 0x60000000u;
constexpr uint32_t EXT_CHAN_CLASS3_MASK = 0x1818C000u;
constexpr uint32_t EXT_CHAN_CLASS2_MASK = 0x04842400u;

/* ---- eFuse capabilities (words of the eFuse block at EXT_EFUSE_OFS) ---- */
/* Where capability id i sits: a 2-bit field (taken through
 * EXT_EFUSE_CAP_LEVEL) or a single disable bit (the capability is its
 * inverse).  Ids 6 and 7 have no fuse on this chip and read as 0.  The
 * placement is this chip's own data: the two level fields first (word
 * 0x48 bits 0-1, word 0x40 bits 25-26), then the disable bits 19, 22, 11
 * and 4 of word 0x40. */
struct ext_efuse_cap_field {
    uint32_t word;  /* byte offset of the word in the eFuse block */
    uint32_t shift; /* lowest bit of the field */
    uint32_t width; /* 2: level field, 1: disable bit, 0: no fuse */
};
constexpr uint32_t EXT_EFUSE_CAPS = 8u;
constexpr ext_efuse_cap_field EXT_EFUSE_CAP[EXT_EFUSE_CAPS] = {
    {0x48u, 0u, 2u},
    {0x40u, 25u, 2u},
    {0x40u, 19u, 1u},
    {0x40u, 22u, 1u},
    {0x40u, 11u, 1u},
    {0x40u, 4u, 1u},
    {0u, 0u, 0u},
    {0u, 0u, 0u},
};
/* The level of a 2-bit field: the user capabilities the integrated chip
 * reports for the same coding of its variant field (37, 16 and 8 for
 * fields 0 to 2); field 3 is no valid coding (the integrated chip reads
 * it as 4, the capability reader refuses it). */
constexpr uint32_t EXT_EFUSE_CAP_LEVEL[4] = {37u, 16u, 8u, 4u};
constexpr uint32_t EXT_EFUSE_CAP_FIELD_INVALID = 3u;

/* ---- restart kicks of the multi-link rings ---- */
/* The two control registers of each multi-link ring whose bit 15 takes a
 * restart pulse: ring-table rings 34 to 37 and second-table rings 3 and
 * 4.  The ring-34 and ring-35 pairs sit one word above the integrated
 * chip's. */
struct ext_ring_kick {
    uint32_t table; /* 0: ring table, 1: second table */
    uint32_t ring_no;
    uint32_t reg_a, reg_b;
};
constexpr uint32_t EXT_RING_KICKS = 6u;
constexpr ext_ring_kick EXT_RING_KICK[EXT_RING_KICKS] = {
    {0u, 34u, 0xA3C69Cu, 0xA3C57Cu},
    {0u, 35u, 0xA3C72Cu, 0xA3C60Cu},
    {0u, 36u, 0xA3535Cu, 0xA3523Cu},
    {0u, 37u, 0xA353ECu, 0xA352CCu},
    {1u, 3u, 0xA38184u, 0x94286Cu},
    {1u, 4u, 0xA38214u, 0x9428FCu},
};
constexpr uint32_t EXT_RING_KICK_BIT = 1u << 15;
/* Each control register sits 0x64 above the ring's misc register of the
 * same group (enable bit 6, state bits 8-13); the control register holds
 * the forwarding state in bits 4-6 and its busy bits 7-8. */
constexpr uint32_t EXT_RING_MISC_BELOW_CTRL = 0x64u;
constexpr uint32_t EXT_RING_MISC_ENABLE = 1u << 6;
constexpr uint32_t EXT_RING_MISC_BUSY = 0x3F00u;
constexpr uint32_t EXT_RING_CTRL_STATE = 0x70u;
constexpr uint32_t EXT_RING_CTRL_BUSY = 0x180u;

/* The two register groups of each multi-link ring, in the order of
 * EXT_RING_KICK: the source end, where the ring's multi-link set-up puts
 * its endpoint 0 (the TQM, WBM and REO IPC rings of roles 0 and 1), and
 * the destination end, where the attached IPC ring of the same row has
 * its endpoint 1.  Each group's control register sits 0x74 above it
 * (EXT_RING_KICK: reg_a over the source end for rings 34 to 37, over the
 * destination end for rings 3 and 4). */
struct ext_mlo_ring_groups {
    uint32_t src, dst;
};
constexpr uint32_t EXT_RING_CTRL_ABOVE_GROUP = 0x74u;
constexpr ext_mlo_ring_groups EXT_MLO_RING_GROUPS[EXT_RING_KICKS] = {
    {0xA3C628u, 0xA3C508u},
    {0xA3C6B8u, 0xA3C598u},
    {0xA352E8u, 0xA351C8u},
    {0xA35378u, 0xA35258u},
    {0x9427F8u, 0xA38110u},
    {0x942888u, 0xA381A0u},
};

/* ---- control words and pointer registers of the UMAC rings ---- */
/* The control word of a ring id that the UMAC recovery's ring stop (0)
 * and restart (3) write: selector 0 the ring table's ids 0 to 37,
 * selector 1 the second table's ids 0 to 4; ids without a row have none.
 * The multi-link rings' words sit 0x40 above the first register group of
 * the ring (ring-table 34 and 35 one word above the integrated chip's, as
 * their groups are); the other ids sit where the integrated chip has
 * them. */
struct ext_ring_ctrl_reg {
    uint32_t ring_no;
    uint32_t reg;
};
constexpr uint32_t EXT_RING_CTRL_MAIN_LAST = 37u;
constexpr uint32_t EXT_RING_CTRL_SECOND_LAST = 4u;
constexpr ext_ring_ctrl_reg EXT_RING_CTRL_MAIN[] = {
    {0u, 0xA44C20u},  {3u, 0xA3C1DCu},  {4u, 0xA3C164u},  {5u, 0xA3C0ECu},  {8u, 0xA3C074u},
    {9u, 0xA3C254u},  {10u, 0xA342CCu}, {11u, 0xA38270u}, {12u, 0xA34344u}, {16u, 0xA34524u},
    {17u, 0xA34D7Cu}, {18u, 0xA44950u}, {19u, 0xA449C8u}, {20u, 0xA44A40u}, {21u, 0xA44AB8u},
    {31u, 0xA382E8u}, {34u, 0xA3C548u}, {35u, 0xA3C5D8u}, {36u, 0xA35208u}, {37u, 0xA35298u},
};
constexpr ext_ring_ctrl_reg EXT_RING_CTRL_SECOND[] = {
    {0u, 0xA3459Cu},
    {1u, 0xA380D8u},
    {2u, 0x942478u},
    {3u, 0xA38150u},
    {4u, 0xA381E0u},
};
/* The pointer registers of each multi-link ring, in the order of
 * EXT_RING_KICK: the pointer-value register of each group one word above
 * its control register (EXT_RING_PTR_VALUE_ABOVE_CTRL), and four pointer
 * registers of the ring's block, which sit where the integrated chip has
 * them.  A ring's pointer reset clears their low 16 bits; the pointer
 * words of the partner record in the table slot partner_slot follow. */
constexpr uint32_t EXT_RING_PTR_VALUE_ABOVE_CTRL = 4u;
constexpr uint32_t EXT_RING_PTR_LOW = 0xFFFFu;
struct ext_ring_ptr_regs {
    uint32_t ptr[4];
    uint32_t partner_slot;
};
constexpr ext_ring_ptr_regs EXT_RING_PTRS[EXT_RING_KICKS] = {
    {{0xA3F040u, 0xA3F044u, 0xA3F050u, 0xA3F054u}, 38u},
    {{0xA3F048u, 0xA3F04Cu, 0xA3F058u, 0xA3F05Cu}, 39u},
    {{0xA37108u, 0xA3710Cu, 0xA37118u, 0xA3711Cu}, 40u},
    {{0xA37110u, 0xA37114u, 0xA37120u, 0xA37124u}, 41u},
    {{0x943088u, 0x94308Cu, 0xA3B008u, 0xA3B00Cu}, 5u},
    {{0x943090u, 0x943094u, 0xA3B010u, 0xA3B014u}, 6u},
};
/* The control word values of a ring stop and a restart. */
constexpr uint32_t EXT_RING_CTRL_STOP = 0u;
constexpr uint32_t EXT_RING_CTRL_RESTART = 3u;
