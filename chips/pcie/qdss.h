/*
 * The PCIe radio chip's debug-trace components (CoreSight): the trace
 * memory controllers, the funnels, the trace control windows, the NOC
 * probe of the UMAC and the MAC event-trace registers the hardware tracer
 * programs.
 *
 * Offsets are chip offsets (from the chip's register window).  Constants
 * only: the firmware and the hardware model include this header alike.
 */
#pragma once

#include <cstdint>

/* Every component's 4 KB window: lock access at +0xFB0, its status at
 * +0xFB4 (bit 1 set while locked). */
constexpr uint32_t QDSS_WINDOW_BYTES = 0x1000u;
constexpr uint32_t QDSS_LAR = 0xFB0u;
constexpr uint32_t QDSS_LSR = 0xFB4u;
constexpr uint32_t QDSS_LSR_LOCKED = 0x2u;
constexpr uint32_t QDSS_UNLOCK_KEY = 0xC5ACCE55u;
constexpr uint32_t QDSS_LOCK_KEY = 0x3A5331AAu;

/* The trace memory controllers: two on-chip buffers and the router to
 * DDR. */
constexpr uint32_t QDSS_TMC_ETB_CX = 0x3C47000u;
constexpr uint32_t QDSS_TMC_ETR = 0x3C48000u;
constexpr uint32_t QDSS_TMC_ETB_WLSX = 0x2BBC000u;
/* Their registers. */
constexpr uint32_t TMC_RSZ = 0x004u, TMC_STS = 0x00Cu, TMC_RRD = 0x010u, TMC_RRP = 0x014u, TMC_RWP = 0x018u;
constexpr uint32_t TMC_CTL = 0x020u, TMC_RWD = 0x024u, TMC_MODE = 0x028u, TMC_AXICTL = 0x110u;
constexpr uint32_t TMC_DBALO = 0x118u, TMC_DBAHI = 0x11Cu, TMC_FFCR = 0x304u, TMC_DEVID = 0xFC8u;
constexpr uint32_t TMC_STS_FULL = 0x1u, TMC_STS_READY = 0x4u;
constexpr uint32_t TMC_FFCR_FLUSHMAN = 1u << 6, TMC_FFCR_STOPONFL = 1u << 12;
constexpr uint32_t TMC_AXICTL_SG = 1u << 7;
/* DEVID bits 6-7: 01 for the router to memory. */
constexpr uint32_t TMC_DEVID_CONFIG_SHIFT = 6u, TMC_DEVID_CONFIG_MASK = 0x3u << 6;
constexpr uint32_t TMC_DEVID_ETR = 0x1u << 6;

/* The ten funnels, by funnel index. */
constexpr uint32_t QDSS_FUNNELS = 10u;
constexpr uint32_t QDSS_FUNNEL_AT(uint32_t i)
{
    constexpr uint32_t k[QDSS_FUNNELS] = {0x3C41000u,
                                          0x2BB1000u,
                                          0x2BB3000u,
                                          0x2BB5000u,
                                          0x2BBA000u,
                                          0x2BBF000u,
                                          0x2BC8000u,
                                          0x2BBB000u,
                                          0x2BBE000u,
                                          0x3C80000u};
    return i < QDSS_FUNNELS ? k[i] : 0u;
}
/* A funnel's control word: one enable bit per input (0-7), hold time
 * 8-11. */
constexpr uint32_t FUNNEL_CTRL = 0x000u;

/* The trace control windows. */
constexpr uint32_t QDSS_CTRL_WIN1 = 0x3C01000u;
constexpr uint32_t QDSS_CTRL_WIN2 = 0x2B91000u;
constexpr uint32_t QDSS_CTRL_WIN3 = 0x2B92000u;
constexpr uint32_t QDSS_CTRL_WIN4 = 0x2BB9000u;
constexpr uint32_t QDSS_CTRL_WIN5 = 0x2BC0000u;
constexpr uint32_t QDSS_CTRL_WIN6 = 0x2BB8000u;

/* The trace start's two replicator-side funnels in the low window. */
constexpr uint32_t QDSS_LOW_FUNNEL_A = 0x1C80000u;
constexpr uint32_t QDSS_LOW_FUNNEL_B = 0x1C41000u;
constexpr uint32_t QDSS_LOW_FUNNEL_ALL = 0x3FFu;

/* The UMAC's NOC probe. */
constexpr uint32_t UMAC_NOC_PROBE = 0x141000u;
constexpr uint32_t UMAC_NOC_PROBE_BYTES = 0x1000u;

/* The MAC event-trace registers. */
constexpr uint32_t MAC_EVT_CTRL = 0xA30000u;
constexpr uint32_t MAC_EVT_BLOCK_WORDS = 0xA3000Cu;
constexpr uint32_t MAC_EVT_BLOCK_COUNT = 0xA30084u;
/* The 21 selector words from MAC_EVT_BLOCK_WORDS on. */
constexpr uint32_t MAC_EVT_SEL_WORDS = 21u;
constexpr uint32_t MAC_EVT_BYTES = 0x100u;
constexpr uint32_t MAC_EVT_SEL = 0xB5800Cu;
constexpr uint32_t MAC_EVT_SEL2 = 0xB58034u;
/* The MAC TLV trace path. */
constexpr uint32_t MAC_TLV_PORT_SEL = 0xA8A054u;
constexpr uint32_t MAC_TLV_ENABLE = 0xA8A060u;
constexpr uint32_t MAC_TLV_CTRL = 0xA8927Cu;
constexpr uint32_t MAC_TLV_TRACE = 0xBB2000u;
/* The MAC trace components of section 1. */
constexpr uint32_t MAC_TRC_CTI = 0xBB0000u;
constexpr uint32_t MAC_TRC_FUNNEL_A = 0xBB1000u;
constexpr uint32_t MAC_TRC_FUNNEL_B = 0xBBB000u;
constexpr uint32_t MAC_TRC_FUNNEL_C = 0xBBE000u;
constexpr uint32_t MAC_TRC_MASK = 0xBC0010u;
/* The PHY event trace. */
constexpr uint32_t PHY_EVT_TRACE = 0xBE6000u;
