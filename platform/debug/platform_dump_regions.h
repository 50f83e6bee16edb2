/*
 * The register regions of the crash dump's register entries: which part
 * of which block of the radio subsystem each region copies, in the order
 * the exit dump copies them (platform_pd_exit.cpp), word by word and back
 * to back into the entry's buffer.
 *
 * A region is a block of the chip headers (its base in the WLSX window)
 * and a range of offsets in it, written as the first and the last register
 * it holds: [first, last + 4).  The exit context's region records keep the
 * chip address (base - WLSX_BASE_ADDR) and the two offsets.  The host's
 * crash decoder reads the same lists to name each word of a saved dump,
 * so a list is written once.
 *
 * Constants only: included by the platform's exit handling and by the
 * host's decoder.
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"

/* One region: a block's base and the offsets [start, end) in it. */
struct plat_dump_span {
    uint32_t block;
    uint32_t start;
    uint32_t end;
};

/* From the register first to the register last of the block at base. */
constexpr plat_dump_span plat_dump_regs(uint32_t base, uint32_t first, uint32_t last)
{
    return plat_dump_span{base, first - base, last - base + 4u};
}

/* A block's first bytes: the registers a block without named registers
 * has at its start. */
constexpr uint32_t PLAT_DUMP_HEAD_BYTES = 0x40u;
constexpr plat_dump_span plat_dump_head(uint32_t base) { return plat_dump_span{base, 0, PLAT_DUMP_HEAD_BYTES}; }

/* The pages of MAC 0's window that the MAC layer programs, one page each. */
constexpr uint32_t PLAT_DUMP_PAGE_BYTES = 0x1000u;
constexpr plat_dump_span plat_dump_page(uint32_t base, uint32_t page)
{
    return plat_dump_span{base, page * PLAT_DUMP_PAGE_BYTES, (page + 1) * PLAT_DUMP_PAGE_BYTES};
}

/* "UMAC_REG": the buffer manager, the re-order engine, the queue manager,
 * the classifier and the UMAC's watchdog and interrupt blocks. */
inline constexpr plat_dump_span PLAT_DUMP_UMAC_REGS[14] = {
    plat_dump_head(HWSCH_SYNC_BASE),
    plat_dump_regs(UMAC_WDG_BASE, UMAC_WDG_MXI_STATUS, UMAC_WDG_MXI_COUNTERS),
    plat_dump_regs(WBM_BASE, WBM_ENABLE_A, WBM_RXDMA2WBM_CONS_CTRL),
    plat_dump_regs(WBM_BASE, WBM_WBM2TQM_GROUP, WBM_MLO1_SRC_FWD_PTR_VALUE),
    plat_dump_regs(WBM_BASE, WBM_TQM2WBM_HEAD_REG, WBM_MLO1_PTR3),
    plat_dump_regs(REO_BASE, REO_RXDMA2REO_GROUP, REO_HANG_THRESH),
    plat_dump_regs(REO_BASE, REO_BUSY_REG, REO_BUSY_REG),
    plat_dump_regs(REO_BASE, REO_RXDMA2REO_HEAD_REG, REO_REO2WBM_TAIL_REG),
    plat_dump_regs(TQM_BASE, TQM_LINK_OWN0_REG, TQM_LINK_GROUP_REG),
    plat_dump_regs(TQM_BASE, TQM_E038, TQM_HANG_THRESH),
    plat_dump_regs(TQM_BASE, TQM_TCL2TQM_HEAD_REG, TQM_MLO1_PTR3),
    plat_dump_regs(UMAC_INTR_BASE, UMAC_INTR_SOFT_RESET, UMAC_INTR_LINK_FLAGS_REG),
    plat_dump_regs(TCL_BASE, TCL_CTRL, TCL_CREDIT_STAT_B),
    plat_dump_regs(TCL_BASE, TCL_HEAD_REG1, TCL_TAIL_REG1),
};

/* "DMAC_REG": the LMAC's DMA engines, receive DMA, common MAC and ring
 * interface. */
inline constexpr plat_dump_span PLAT_DUMP_DMAC_REGS[14] = {
    plat_dump_regs(DMAC_BASE, DMAC_MXI_STATUS, DMAC_MXI_COUNTERS),
    plat_dump_regs(DMAC_BASE, DMAC_DMCMN_INTR_BASE, DMAC_DMCMN_CLOCK_REG),
    plat_dump_regs(DMAC_WLAN_BASE(0), DMAC_WLAN_BASE(0), DMAC_WLAN_RX_INTR_SNAP(0)),
    plat_dump_regs(DMAC_WLAN_BASE(1), DMAC_WLAN_BASE(1), DMAC_WLAN_RX_INTR_SNAP(1)),
    plat_dump_regs(DMAC_PM_BASE(0), DMAC_PM_BASE(0), DMAC_PM_TIMER(0)),
    plat_dump_regs(RXDMA_BASE, RXDMA_RX_CFG, RXDMA_AST_REG_EVT_TAIL),
    plat_dump_regs(RXDMA_BASE, RXDMA_DEBUG_SEL, RXDMA_RECV_CAPTURE_REG),
    plat_dump_regs(RXDMA_BASE, RXDMA_DATA_FILTER, RXDMA_RING_TIMEOUT_REG),
    plat_dump_regs(CMAC_BASE, CMAC_CLEAR_BASE, CMAC_ROUTE4),
    plat_dump_regs(CMAC_BASE, CMAC_DMAC_FLUSH_REQ, CMAC_DMAC_FLUSH_CNT(1)),
    plat_dump_regs(LRING_BASE, LRING_SW2RXDMA_BUF_BASE_HI, LRING_RX_FW_REL_GROUP),
    plat_dump_regs(LRING_BASE, LRING_RECV_SRC_RING_HP_REG, LRING_RX_HOST_PATH_REGS),
    plat_dump_regs(LREO_BASE, LREO_MON_CTL_MAC0, LREO_TIMEOUT4),
    plat_dump_regs(LREO_BASE, LREO_REG_7020, LREO_STATE),
};

/* "PMAC0_REG": the pages of MAC 0's window that hold its programming. */
inline constexpr plat_dump_span PLAT_DUMP_PMAC0_REGS[10] = {
    plat_dump_page(PMAC0_BASE, 0x00),
    plat_dump_page(PMAC0_BASE, 0x09),
    plat_dump_page(PMAC0_BASE, 0x0A),
    plat_dump_page(PMAC0_BASE, 0x0C),
    plat_dump_page(PMAC0_BASE, 0x0F),
    plat_dump_page(PMAC0_BASE, 0x10),
    plat_dump_page(PMAC0_BASE, 0x15),
    plat_dump_page(PMAC0_BASE, 0x17),
    plat_dump_page(PMAC0_BASE, 0x1A),
    plat_dump_page(PMAC0_BASE, 0x21),
};

/* "WLSX_REG": the SoC blocks of the window. */
inline constexpr plat_dump_span PLAT_DUMP_WLSX_REGS[12] = {
    plat_dump_head(WLSX_INST0_BASE),
    plat_dump_head(WLSX_INST1_BASE),
    plat_dump_regs(ZTIMER_BASE, ZTIMER_LO_ADDR, ZTIMER_RNG_COUNTER_ADDR),
    plat_dump_head(CXC_BASE),
    plat_dump_regs(SOC_CMN_BASE, SOC_CMN_PMM_REQ, SOC_CMN_PTA_CTRL_MAC1),
    plat_dump_regs(SOC_CMN_BASE, SOC_CMN_PMM_STATUS, SOC_CMN_TQM_REF_TS_REG),
    plat_dump_regs(SOC_RESET_BASE, SOC_RESET_BASE, SOC_RESET_PMAC0_DONE),
    plat_dump_regs(SOC_CFG_BASE, SOC_CFG_PMAC0_CTRL, SOC_CFG_LINK_CLK_REG),
    plat_dump_regs(INTR_ROUTE_BASE, INTR_ROUTE_BASE, INTR_ROUTE_CE_ROUTE_REG + 8u),
    plat_dump_regs(WSIB_BASE, WSIB_REG_1010, WSIB_STATUS),
    plat_dump_regs(ABT_BASE, ABT_STATUS0, ABT_INTR_CLEAR),
    plat_dump_head(AIR_BASE),
};

/* "PHYA0_REG": PHY 0's control words, the start of each of its first
 * pages and its PCSS block. */
inline constexpr plat_dump_span PLAT_DUMP_PHYA0_REGS[17] = {
    plat_dump_regs(PHY0_BASE, PHY0_BASE, PHY_AID(0)),
    plat_dump_head(PHY0_BASE + 0x01000u),
    plat_dump_head(PHY0_BASE + 0x02000u),
    plat_dump_head(PHY0_BASE + 0x03000u),
    plat_dump_head(PHY0_BASE + 0x04000u),
    plat_dump_head(PHY0_BASE + 0x05000u),
    plat_dump_head(PHY0_BASE + 0x06000u),
    plat_dump_head(PHY0_BASE + 0x07000u),
    plat_dump_head(PHY0_BASE + 0x08000u),
    plat_dump_head(PHY0_BASE + 0x09000u),
    plat_dump_head(PHY0_BASE + 0x0A000u),
    plat_dump_head(PHY0_BASE + 0x0B000u),
    plat_dump_head(PHY0_BASE + 0x0C000u),
    plat_dump_head(PHY0_BASE + 0x0D000u),
    plat_dump_head(PHY0_BASE + 0x0E000u),
    plat_dump_head(PHY0_BASE + 0x0F000u),
    plat_dump_regs(PHY0_PCSS_BASE, PHY0_PCSS_BASE, PHY0_PCSS_CRASH_REG + 0x1Cu),
};

/* "PHYA0_PHYTD1_REG": the start of the second time-domain block's pages. */
inline constexpr plat_dump_span PLAT_DUMP_PHYTD1_REGS[3] = {
    plat_dump_head(PHY0_TD1_BASE),
    plat_dump_head(PHY0_TD1_BASE + 0x1000u),
    plat_dump_head(PHY0_TD1_BASE + 0x2000u),
};

/* "PHYA0_RF_REG": the RF register file, whole. */
constexpr uint32_t PLAT_DUMP_RF_BYTES = 0x296E0u;
inline constexpr plat_dump_span PLAT_DUMP_RF_REGS[1] = {{PHY0_RF_BASE, 0, PLAT_DUMP_RF_BYTES}};

/* The register entries by name, for the decoder. */
struct plat_dump_span_list {
    const char *name;
    const plat_dump_span *spans;
    uint32_t count;
};
inline constexpr plat_dump_span_list PLAT_DUMP_SPAN_LISTS[] = {
    {"UMAC_REG", PLAT_DUMP_UMAC_REGS, 14},
    {"DMAC_REG", PLAT_DUMP_DMAC_REGS, 14},
    {"PMAC0_REG", PLAT_DUMP_PMAC0_REGS, 10},
    {"WLSX_REG", PLAT_DUMP_WLSX_REGS, 12},
    {"PHYA0_REG", PLAT_DUMP_PHYA0_REGS, 17},
    {"PHYA0_PHYTD1_REG", PLAT_DUMP_PHYTD1_REGS, 3},
    {"PHYA0_RF_REG", PLAT_DUMP_RF_REGS, 1},
};
