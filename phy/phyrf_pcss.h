/*
 * The baseband's pcssIf commands over the PHY's PCSS capture engine: the
 * capture rings into which the engine writes spectral, CFR and wifi-radar
 * captures, each slot an 8-byte host buffer address.
 *
 * The engine keeps its rings itself and the firmware reaches their slots
 * through the engine's data port.  A completed query copies the completed
 * slots into the PHY's mirror of the ring and returns the mirror's address
 * of the first of them: the caller may write fresh addresses over them in
 * place, and the give-back writes the mirror's slots into the engine before
 * handing them back.  Callers: the direct-DMA capture ring feeder and the
 * spectral control, on the pdev's real-time thread, and the CBF drain of
 * ring 8 on "WLAN_SCHED0"; one caller per PHY and ring at a time.  A PHY handle that is null or a ring id the engine does not have
 * answers 0 and changes nothing.
 */
#pragma once

#include <cstdint>

struct phyrf_phy_ctx;

/* Ring 8: the CBF reports the MAC hands over, each in a CV buffer of the
 * scheduler's pool. */
#define PHYRF_PCSS_RING_CBF 8u
/* Its interrupt (the image's interrupt id). */
#define PHYRF_PCSS_CBF_IRQ 60u
/* Ring 11: the baseband's uplink FDRSSI and EVM reports, and its
 * interrupt. */
#define PHYRF_PCSS_UL_RPT_IRQ 61u

/* 0x1104: posts count elements to the ring. */
void hcaBbCmd_pcssIf_1104(phyrf_phy_ctx *phy, uint32_t ring, const uint64_t *elems, uint32_t count);
/* 0x1105: takes the ring's buffers back into dst (at most *count); *count
 * gets the number taken. */
void hcaBbCmd_pcssIf_1105(phyrf_phy_ctx *phy, uint32_t ring, uint64_t *dst, uint32_t *count);
/* 0x1107: the first completed element (at most *count, contiguous up to the
 * ring's end); *count gets the number; null when none. */
uint64_t *hcaBbCmd_pcssIf_1107(phyrf_phy_ctx *phy, uint32_t ring, uint32_t *count);
/* 0x1109: gives count completed slots back with the addresses written into
 * them since 0x1107. */
void hcaBbCmd_pcssIf_1109(phyrf_phy_ctx *phy, uint32_t ring, uint32_t count);
/* 0x110B: the start of a reap. */
void hcaBbCmd_pcssIf_110B(phyrf_phy_ctx *phy, uint32_t ring);
/* 0x1112: sets the ring's index to the value given. */
void hcaBbCmd_pcssIf_1112(phyrf_phy_ctx *phy, uint32_t ring, uint32_t index);
/* kind 0: 0x1113 (tail index); kind 2: 0x1119 (0 when the completed
 * elements continue at the start of the ring); kind 3: 0x1114 (head). */
#define PHYRF_PCSS_SEL_TAIL 0u
#define PHYRF_PCSS_SEL_WRAP 2u
#define PHYRF_PCSS_SEL_HEAD 3u
uint32_t hcaBbCmdSel_pcssIf_1113(phyrf_phy_ctx *phy, uint32_t ring, uint32_t kind);
/* kind 0: 0x110A, the ring's readiness (0 = not ready). */
#define PHYRF_PCSS_SEL_READY 0u
uint32_t hcaBbCmdSel_pcssIf_1115(phyrf_phy_ctx *phy, uint32_t ring, uint32_t kind);

/* The spectral engine's run bit of scan mode 0 (trigger and stop). */
void phyrf_pcss_sscan_run(phyrf_phy_ctx *phy, uint32_t on);
