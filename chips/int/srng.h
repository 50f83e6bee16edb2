/*
 * The integrated chip: the register group of an SRNG ring endpoint.
 *
 * Every ring endpoint of the LMAC and UMAC blocks has one group of these
 * registers; an offset here is from the group's first register.  The
 * pointer-location words (HP and TP address) hold bus addresses of the
 * memory words where the hardware reports its head or tail by DMA.
 * Constants only: the firmware and the hardware model include this header
 * alike.
 */
#pragma once

#include <cstdint>

constexpr uint32_t SRNG_R_BASE_LO = 0x00u;
constexpr uint32_t SRNG_R_BASE_HI = 0x04u;
constexpr uint32_t SRNG_R_ENTRY_SZ = 0x08u;
constexpr uint32_t SRNG_R_MISC = 0x10u;
constexpr uint32_t SRNG_R_HP_ADDR_LO = 0x14u;
constexpr uint32_t SRNG_R_HP_ADDR_HI = 0x18u;
constexpr uint32_t SRNG_R_TP_ADDR_LO = 0x1Cu;
constexpr uint32_t SRNG_R_TP_ADDR_HI = 0x20u;
constexpr uint32_t SRNG_R_PROD_INT = 0x24u;
constexpr uint32_t SRNG_R_PROD_2C = 0x2Cu;
constexpr uint32_t SRNG_R_CONS_INT = 0x30u;
constexpr uint32_t SRNG_R_CONS_LOW = 0x34u;
constexpr uint32_t SRNG_R_CONS_3C = 0x3Cu;
constexpr uint32_t SRNG_R_MSI_LO = 0x48u;
constexpr uint32_t SRNG_R_MSI_HI = 0x4Cu;
constexpr uint32_t SRNG_R_MSI_DATA = 0x50u;
constexpr uint32_t SRNG_R_STATUS = 0x54u;
constexpr uint32_t SRNG_R_FWD_CTRL = 0x74u;
constexpr uint32_t SRNG_R_FWD_ADDR_LO = 0x7Cu;
constexpr uint32_t SRNG_R_FWD_ADDR_HI = 0x80u;
constexpr uint32_t SRNG_R_PEER_LO = 0x84u;
constexpr uint32_t SRNG_R_PEER_HI = 0x88u;
constexpr uint32_t SRNG_GROUP_SIZE = 0x8Cu;

/* SRNG_R_MISC: bit 6 enables the ring; the hardware reports bit 7 idle and
 * bits 8-13 busy. */
constexpr uint32_t SRNG_MISC_ENABLE_SHIFT = 6, SRNG_MISC_ENABLE_MASK = 1u << SRNG_MISC_ENABLE_SHIFT;
constexpr uint32_t SRNG_MISC_IDLE_SHIFT = 7, SRNG_MISC_IDLE_MASK = 1u << SRNG_MISC_IDLE_SHIFT;
constexpr uint32_t SRNG_MISC_BUSY_SHIFT = 8, SRNG_MISC_BUSY_MASK = 0x3Fu << SRNG_MISC_BUSY_SHIFT;

/* SRNG_R_PROD_INT / SRNG_R_CONS_INT: bit 8 sends the ring's interrupt as an
 * MSI. */
constexpr uint32_t SRNG_MSI_ENABLE_SHIFT = 8, SRNG_MSI_ENABLE_MASK = 1u << SRNG_MSI_ENABLE_SHIFT;
