/*
 * The MAC's interrupt status families in the hardware model: the per-MAC
 * PMCMN family inside the MAC's register window, the UMAC common block,
 * the DMAC common block and the two DMAC instances.
 *
 * Every family pairs status registers with enable registers at a fixed
 * distance and has a summary status register.  Status registers are
 * write-one-to-clear: a write clears the bits that are set in the written
 * value.  A summary status is not stored: bit b reads as set while the
 * source of summary bit b has a status bit that its enable register lets
 * through (the per-MAC summary also ORs in the bits a test forces); a write
 * to it changes nothing.  The per-MAC family asserts the MAC's interrupt
 * line (named at install) while its summary status AND its summary enable
 * is non-zero, and deasserts it when the last such bit clears.  The
 * DMAC-common family drives the line a chip names for it
 * (soc_intr_dmcmn_line) the same way; the UMAC common and DMAC families
 * drive no line here.  Every other register in a
 * family's range is plain storage.
 *
 * Layouts (addresses absolute):
 *  - per-MAC (PMCMN) of MAC 0: window 0xE5A80000; status of summary bit b
 *    at +0x9000 + 4b, its enable 0x100 above, summary +0x9200, summary
 *    enable +0x9204.  The WAL interrupt DSR's UMAC selector pairs
 *    (+0x9080/+0x9084, +0x9088/+0x908C), its receive-PCU watchdog word
 *    (+0x9090) and the mask word of summary bit 15 (+0x9094) are plain
 *    registers in the same range;
 *  - UMAC common 0xE5A40000: sixteen statuses +0x38 to +0x74 (hardware
 *    summary bits 0, 2, 3, 4, 5, 7 to 17 in that order), enable 0x48
 *    above each, summary +0x34, summary enable +0x7C;
 *  - DMAC common 0xE5903000: status of id i (0-15) at +4i, enable 0x40
 *    above, summary +0x80 (no summary enable register);
 *  - DMAC instance WLAN0 0xE5906000 / WLAN1 0xE5909000: statuses +0x24 to
 *    +0x3C (summary bits 0-6), enable 0x24 above each, summary +0x6C,
 *    summary enable +0x70, and a further write-one-to-clear word +0x74
 *    with no summary bit.
 *
 * Callers: image threads through hwio; tests and model threads through
 * raise / mac_intr_raise_block / mac_intr_force_top, from any thread.
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"

namespace hw_model {

/* ---- per-MAC family ------------------------------------------------------------ */

constexpr uint32_t MAC_INTR_WINDOW0 = PMAC0_BASE; /* MAC 0's register window */
constexpr uint32_t MAC_INTR_BASE = MAC_INTR_WINDOW0 + 0x9000u;
constexpr uint32_t MAC_INTR_SIZE = 0x208u;
constexpr uint32_t MAC_INTR_MACS = 1;

/* Offsets from MAC_INTR_BASE. */
constexpr uint32_t MAC_INTR_BLK_STATUS0 = 0x000u; /* block b: + 4 * b */
constexpr uint32_t MAC_INTR_BLK_ENABLE0 = 0x100u;
constexpr uint32_t MAC_INTR_UMAC_STATUS0 = 0x080u; /* selector s: + 8 * s */
constexpr uint32_t MAC_INTR_UMAC_ENABLE0 = 0x084u;
constexpr uint32_t MAC_INTR_RXPCU_WDOG = 0x090u;
constexpr uint32_t MAC_INTR_B15_MASK = 0x094u;
constexpr uint32_t MAC_INTR_TOP_STATUS = 0x200u;
constexpr uint32_t MAC_INTR_TOP_ENABLE = 0x204u;
constexpr uint32_t MAC_INTR_BLOCKS = 32;

constexpr uint32_t mac_intr_reg(uint32_t mac, uint32_t off) { return MAC_INTR_BASE + mac * 0x40000u + off; }
constexpr uint32_t mac_intr_blk_status(uint32_t mac, uint32_t blk)
{
    return mac_intr_reg(mac, MAC_INTR_BLK_STATUS0 + 4 * blk);
}
constexpr uint32_t mac_intr_blk_enable(uint32_t mac, uint32_t blk)
{
    return mac_intr_reg(mac, MAC_INTR_BLK_ENABLE0 + 4 * blk);
}

/* Claims the per-MAC range of MAC mac (idempotent per MAC), with every
 * register 0, and names the controller line it drives (a line the kernel
 * does not have drives nothing).  False for a MAC outside the model. */
bool mac_intr_install(uint32_t mac, uint32_t line);
/* Releases the range of MAC mac and deasserts its line. */
void mac_intr_remove(uint32_t mac);
/* Sets status bits of summary bit blk as the hardware would (ORed in),
 * then updates the line. */
void mac_intr_raise_block(uint32_t mac, uint32_t blk, uint32_t bits);
/* Summary bits read as set in addition to the computed ones (hardware
 * raising a summary bit with no source behind it). */
void mac_intr_force_top(uint32_t mac, uint32_t bits);
/* The summary status as the image would read it. */
uint32_t mac_intr_top_status(uint32_t mac);

/* ---- the common families and the DMAC instances --------------------------------- */

constexpr uint32_t UMAC_INTR_SUMMARY = UMAC_INTR_BASE + 0x34u;
constexpr uint32_t UMAC_INTR_SUMMARY_ENABLE = UMAC_INTR_BASE + 0x7Cu;
constexpr uint32_t UMAC_INTR_ENABLE_DIST = 0x48u;
constexpr uint32_t DMCMN_INTR_BASE = DMAC_DMCMN_INTR_BASE;
constexpr uint32_t DMCMN_INTR_SUMMARY = DMCMN_INTR_BASE + 0x80u;
constexpr uint32_t DMCMN_INTR_ENABLE_DIST = 0x40u;
constexpr uint32_t DMAC_INTR_BASE[2] = {DMAC_WLAN_BASE(0), DMAC_WLAN_BASE(1)};
constexpr uint32_t DMAC_INTR_SUMMARY_OFF = 0x6Cu;
constexpr uint32_t DMAC_INTR_SUMMARY_ENABLE_OFF = 0x70u;
constexpr uint32_t DMAC_INTR_ENABLE_DIST = 0x24u;

/* Claims the UMAC common, DMAC common and both DMAC instance ranges with
 * every register 0 (idempotent); false when a range is taken. */
bool soc_intr_install();
/* Releases them. */
void soc_intr_remove();
/* Names the line the DMAC-common family drives (its summary, no summary
 * enable), as the per-MAC family drives its own; 0xFFFFFFFF (the default) or a
 * line the kernel does not have drives nothing. */
void soc_intr_dmcmn_line(uint32_t line);
/* ORs bits into the status register at addr of any installed family as
 * the hardware would, then updates that family's line; false when addr is
 * no status register of an installed family. */
bool raise(uint32_t addr, uint32_t bits);

}  // namespace hw_model
