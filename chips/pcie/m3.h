/*
 * The PCIe radio chip: the M3 co-processor of each MAC, its control
 * register and the MAC's copy DMA between the chip's memory and the M3's.
 *
 * Offsets are from the MAC's register base (a chip offset).  Constants
 * only: the firmware and the hardware model include this header alike.
 */
#pragma once

#include <cstdint>

constexpr uint32_t M3_MACS = 3u;
/* The MAC register bases, by MAC index. */
constexpr uint32_t M3_MAC_BASE(uint32_t mac) { return mac == 0 ? 0x300000u : mac == 1 ? 0x000000u : 0x600000u; }

constexpr uint32_t M3_CTRL = 0x80010u;
constexpr uint32_t M3_CTRL_START = 0x41u;
/* The bytes of each M3's own memory. */
constexpr uint32_t M3_MEM_BYTES = 0x40000u;
/* A copy-DMA address below M3_MEM_BYTES is an offset in the MAC's M3
 * memory; any other is a physical address of the chip's DDR. */

/* The copy DMA's descriptor. */
constexpr uint32_t M3_DMA_DESC = 0x82CC0u;
constexpr uint32_t M3_DMA_DESC_SRC_HI = 0x00u, M3_DMA_DESC_DST_HI = 0x04u;
constexpr uint32_t M3_DMA_DESC_DST_LO = 0x08u, M3_DMA_DESC_SRC_LO = 0x10u;
constexpr uint32_t M3_DMA_DESC_CTRL = 0x14u;
constexpr uint32_t M3_DMA_ADDR_HI_MASK = 0x1Fu;
constexpr uint32_t M3_DMA_CTRL_BASE = 0xA01u;
constexpr uint32_t M3_DMA_CTRL_LEN_SHIFT = 20u, M3_DMA_CTRL_LEN_MASK = 0xFFFu << 20;
constexpr uint32_t M3_DMA_UNIT = 8u, M3_DMA_MAX_UNITS = 4095u;
constexpr uint32_t M3_DMA_RUN = 0x82C80u;
constexpr uint32_t M3_DMA_START = 0x82C00u;
constexpr uint32_t M3_DMA_BUSY = 0x82C90u;
