/*
 * The MAC-window registers the recovery checks read: the MXI state word
 * (low 12 bits; 529 means the bus recovers) and the TXPCU debug word
 * selected through the first debug bus (bit 5 set with state 10 in bits
 * 6-9 of 0x11014 means the TXPCU recovers).
 */
#pragma once

#include <cstdint>

constexpr uint32_t MAC_MXI_STATE = 0x3004Cu;
constexpr uint32_t MAC_MXI_STATE_MASK = 0xFFFu, MAC_MXI_STATE_RECOVERING = 529u;
constexpr uint32_t MAC_TXPCU_DBG_SEL = 0x11024u, MAC_TXPCU_DBG_SEL_VALUE = 0x01000000u;
constexpr uint32_t MAC_TXPCU_DBG_FLAG = 0x1102Cu, MAC_TXPCU_DBG_FLAG_BIT = 1u << 5;
constexpr uint32_t MAC_TXPCU_STATE = 0x11014u, MAC_TXPCU_STATE_SHIFT = 6u, MAC_TXPCU_STATE_MASK = 0xFu;
constexpr uint32_t MAC_TXPCU_STATE_RECOVERING = 10u;
