/*
 * The attached chip: its register space behind PCIe and its PCIe window.
 *
 * The register space holds every block of ../int/ at the same offset from
 * its start (the offset of an integrated register is its address minus
 * WLSX_BASE_ADDR), and beyond the integrated window the areas only the
 * attached chip has: its trace configuration, its register-range table and
 * restore registers, and the eFuse block.  The MHI driver maps the space at
 * a virtual address known only at run time (target_reg_base).
 *
 * The PCIe window is this protection domain's one-to-one window onto the
 * chip before the register base exists: the boot marker, the fuses, the
 * pins, the board-data version field and the host-interrupt registers are
 * offsets from it.
 *
 * Constants only: the firmware and the hardware model include this header
 * alike.
 */
#pragma once

#include <cstdint>

/* ---- the register space (offsets from its run-time base) ---- */
constexpr uint32_t EXT_REG_SPACE_SIZE = 0x1FA0000u;
constexpr uint32_t EXT_TRACE_CFG_OFS = 0x1C00000u;
constexpr uint32_t EXT_HI_OFS = 0x1E00000u;    /* wlsx_base_hi */
constexpr uint32_t EXT_EFUSE_OFS = 0x1E20000u; /* the integrated eFuse block's bytes */
constexpr uint32_t EXT_TRAM_OFS = 0x117E00u;   /* tram_base */
constexpr uint32_t EXT_PHY_HW_OFS = 0x300000u; /* phy_hw_base */
constexpr uint32_t EXT_CMEM_OFS = 0x100000u;   /* region "CMEM" from wlsx_base_coex */
constexpr uint32_t EXT_PHY_HW_SIZE = 0x300000u;
/* The integrated chip's eFuse block, which the attached chip keeps in its
 * register space at EXT_EFUSE_OFS. */
constexpr uint32_t INT_EFUSE_BASE = 0xA00A0000u;

/* The host's MSI doorbell, the bus address every MSI of the chip writes
 * its data to (the interrupt engine's configuration). */
constexpr uint32_t EXT_MSI_DOORBELL_LO = 0xFEE00000u;
constexpr uint32_t EXT_MSI_DOORBELL_HI = 0u;

/* The interrupt engine's sources that are no ring endpoint: the MAC
 * summaries of both PMACs, the DMCMN and coexistence summaries and the
 * WSI statuses, each with its own MSI (data = the engine's data base + the
 * source). */
constexpr uint32_t EXT_IE_SOURCES = 32;
constexpr uint32_t EXT_IE_PMAC0 = 0, EXT_IE_PMAC1 = 1, EXT_IE_DMCMN = 2, EXT_IE_COEX = 3, EXT_IE_WSI = 4;
/* The MAC scheduler's transmit status, the receive status and the
 * transmit-completion status of MAC 0. */
constexpr uint32_t EXT_IE_TX_STATUS = 5, EXT_IE_RX_STATUS = 6, EXT_IE_TX_COMPL = 7;
/* The multi-link doorbell groups 0 to 3. */
constexpr uint32_t EXT_IE_DOORBELL0 = 20, EXT_IE_DOORBELLS = 4;

/* A ring endpoint's MSI registers, offsets from its SRNG register group. */
constexpr uint32_t EXT_SRNG_MSI_ADDR_LO = 0x48u;
constexpr uint32_t EXT_SRNG_MSI_ADDR_HI = 0x4Cu; /* bits 0-7: address bits 32-39 */
constexpr uint32_t EXT_SRNG_MSI_DATA = 0x50u;
constexpr uint32_t EXT_SRNG_MSI_ENABLE = 0x100u; /* bit 8 of ADDR_HI */

/* The inter-chip WSI link's interrupt block, 4 bytes above the integrated
 * chip's; both status words clear the bits written as ones. */
constexpr uint32_t EXT_WSI_S1_STATUS = 0xB68354u;
constexpr uint32_t EXT_WSI_S1_ENABLE = 0xB68358u;
constexpr uint32_t EXT_WSI_P_ENABLE = 0xB6835Cu;
constexpr uint32_t EXT_WSI_P_STATUS = 0xB68360u;

/* ---- the PCIe window (offsets from pcie_win_base) ---- */
constexpr uint32_t EXT_PCIE_WIN_SIZE = 0x4000000u;
/* pcie_win_base at or above this is no window of the page walk. */
constexpr uint32_t EXT_PCIE_WIN_NO_WALK = 0xFC000000u;
constexpr uint32_t EXT_PCIE_MSI_WORD = 0x820u;
constexpr uint32_t EXT_PCIE_HOST_INT_TRIG = 0x828u; /* + 12 * i: 1 << (i + 1) */
constexpr uint32_t EXT_PCIE_HOST_INT_STRIDE = 12u;
constexpr uint32_t EXT_PCIE_RES_DONE = 0x864u; /* 0x40 after the resources query */
constexpr uint32_t EXT_PCIE_RES_DONE_VALUE = 0x40u;
constexpr uint32_t EXT_PCIE_BHI_STATUS0 = 0x868u;
constexpr uint32_t EXT_PCIE_BHI_STATUS1 = 0x86Cu;
constexpr uint32_t EXT_PCIE_HOST_INT_INDEX = 0x100058u; /* i * 32 */
constexpr uint32_t EXT_PCIE_HOST_INT_SEQ = 0x3E08188u;  /* i + 1 */
constexpr uint32_t EXT_PCIE_BOOT_MARKER = 0x3E0E1C0u;
/* What the chip's boot code waits for: "WLBT" as a little-endian word. */
constexpr uint32_t EXT_BOOT_MARKER_VALUE = 0x54424C57u;
constexpr uint32_t EXT_PCIE_BDF_VER = 0x3E202A8u; /* low 16 bits */
constexpr uint32_t EXT_PCIE_PROG_INT_MASK = 0x3E22B6Cu;
constexpr uint32_t EXT_PCIE_PROG_CMD = 0x3E22D00u; /* 0xF0 starts, 0 stops */
constexpr uint32_t EXT_PCIE_PROG_CMD_START = 0xF0u;
constexpr uint32_t EXT_PCIE_PROG_CFG = 0x3E22D08u;
constexpr uint32_t EXT_PCIE_PROG_CFG_LOW_MASK = 0xFFu;  /* bits 0-7 */
constexpr uint32_t EXT_PCIE_PROG_CFG_MID_MASK = 0x700u; /* bits 8-10 */
constexpr uint32_t EXT_PCIE_PROG_CFG_MID_SHIFT = 8u;
constexpr uint32_t EXT_PCIE_PROG_CFG_ARM_BIT = 1u << 11;
constexpr uint32_t EXT_PCIE_PROG_CFG_LOW_ARMED = 0x90u;
constexpr uint32_t EXT_PCIE_PROG_CFG_MID_ARMED = 4u;
constexpr uint32_t EXT_PCIE_PROG_STATUS = 0x3E22D0Cu;
constexpr uint32_t EXT_PCIE_PROG_DONE_BIT = 1u << 0;
constexpr uint32_t EXT_PCIE_PROG_ERROR_BIT = 1u << 1;
constexpr uint32_t EXT_PCIE_READ_LOCK = 0x3E24000u;  /* bit 10 */
constexpr uint32_t EXT_PCIE_WRITE_LOCK = 0x3E24004u; /* bit 10 */
constexpr uint32_t EXT_PCIE_LOCK_BIT = 1u << 10;
constexpr uint32_t EXT_PCIE_TSENS_FUSE0 = 0x3E24378u;
constexpr uint32_t EXT_PCIE_TSENS_FUSE1 = 0x3E2437Cu;
constexpr uint32_t EXT_PCIE_TSENS_FUSE2 = 0x3E24380u;
constexpr uint32_t EXT_PCIE_PROG_ENABLE = 0x3F8031Cu; /* bit 2 */
constexpr uint32_t EXT_PCIE_PROG_ENABLE_BIT = 1u << 2;
constexpr uint32_t EXT_PCIE_PIN_CFG = 0x3A00000u; /* + 32 * pin */
constexpr uint32_t EXT_PCIE_PIN_IO = 0x3A00004u;  /* + 32 * pin */
constexpr uint32_t EXT_PCIE_PIN_STRIDE = 32u;
constexpr uint32_t EXT_PIN_COUNT = 128u;
