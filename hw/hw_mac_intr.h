/*
 * The MAC's interrupt registers in the hardware model: per MAC a top-level
 * status and enable pair, two UMAC status and enable pairs, the receive-PCU
 * watchdog register, the block-15 mask word, and per block (0 to 31) a
 * status and an enable register.
 *
 * Block status registers are write-one-to-clear: a write clears the bits
 * that are set in the written value.  The top-level status is not stored:
 * bit b reads as set while block b has a status bit that its enable
 * register lets through, ORed with the bits a test forces.  While the
 * top-level status has a bit its enable lets through, the MAC's interrupt
 * line (set at install) is asserted; it is deasserted when the last such
 * bit clears.  Everything else in the range is plain storage.
 *
 * Callers: the image's interrupt DSR through hwio; tests and model threads
 * through raise_block / force_top, from any thread.
 */
#pragma once

#include <cstdint>

namespace hw_model {

constexpr uint32_t MAC_INTR_BASE = 0xE5A10000u;   /* MAC 0; MAC m at + m * MAC_INTR_STEP */
constexpr uint32_t MAC_INTR_STEP = 0x800u;
constexpr uint32_t MAC_INTR_SIZE = 0x200u;
constexpr uint32_t MAC_INTR_MACS = 2;

constexpr uint32_t MAC_INTR_TOP_STATUS = 0x000u;
constexpr uint32_t MAC_INTR_TOP_ENABLE = 0x004u;
constexpr uint32_t MAC_INTR_UMAC_STATUS0 = 0x008u;  /* selector s: + 8 * s */
constexpr uint32_t MAC_INTR_UMAC_ENABLE0 = 0x00Cu;
constexpr uint32_t MAC_INTR_RXPCU_WDOG = 0x018u;
constexpr uint32_t MAC_INTR_B15_MASK = 0x01Cu;
constexpr uint32_t MAC_INTR_BLK_STATUS0 = 0x100u;   /* block b: + 8 * b */
constexpr uint32_t MAC_INTR_BLK_ENABLE0 = 0x104u;
constexpr uint32_t MAC_INTR_BLOCKS = 32;

constexpr uint32_t mac_intr_reg(uint32_t mac, uint32_t off) { return MAC_INTR_BASE + mac * MAC_INTR_STEP + off; }
constexpr uint32_t mac_intr_blk_status(uint32_t mac, uint32_t blk)
{
    return mac_intr_reg(mac, MAC_INTR_BLK_STATUS0 + 8 * blk);
}
constexpr uint32_t mac_intr_blk_enable(uint32_t mac, uint32_t blk)
{
    return mac_intr_reg(mac, MAC_INTR_BLK_ENABLE0 + 8 * blk);
}

/* Claims the register range of MAC mac (idempotent per MAC), with every
 * register 0, and names the controller line it drives (a line the kernel
 * does not have drives nothing).  False for a MAC outside the model. */
bool mac_intr_install(uint32_t mac, uint32_t line);
/* Releases the range of MAC mac and deasserts its line. */
void mac_intr_remove(uint32_t mac);
/* Sets status bits of block blk as the hardware would (ORed in), then
 * updates the line. */
void mac_intr_raise_block(uint32_t mac, uint32_t blk, uint32_t bits);
/* Top-level status bits read as set in addition to the computed ones
 * (hardware raising a summary bit with no block behind it). */
void mac_intr_force_top(uint32_t mac, uint32_t bits);
/* The top-level status as the image would read it. */
uint32_t mac_intr_top_status(uint32_t mac);

}  // namespace hw_model
