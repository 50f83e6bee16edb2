/*
 * The PCIe radio chip's transmit block registers (offsets in MAC 0's
 * window): value registers at 0x90xx with their mask registers at 0x91xx
 * (MAC_TXBLK_MASK_OF away), the summary, and the registers of the two
 * side blocks a request may also stop.  Constants only.
 */
#pragma once

#include <cstdint>

constexpr uint32_t MAC_TXBLK_MASK_OF = 0x100u; /* value register + this = its mask */
constexpr uint32_t MAC_TXBLK_0 = 0x9000u, MAC_TXBLK_1 = 0x9004u, MAC_TXBLK_2 = 0x9008u, MAC_TXBLK_3 = 0x900Cu;
constexpr uint32_t MAC_TXBLK_GRP = 0x9014u; /* the 12-bit request group */
constexpr uint32_t MAC_TXBLK_QUEUE = 0x9018u;
constexpr uint32_t MAC_TXBLK_7 = 0x901Cu;
constexpr uint32_t MAC_TXBLK_LINK = 0x9024u;
constexpr uint32_t MAC_TXBLK_A = 0x9028u, MAC_TXBLK_B = 0x902Cu, MAC_TXBLK_C = 0x9030u;
constexpr uint32_t MAC_TXBLK_SCHED = 0x9034u;
constexpr uint32_t MAC_TXBLK_D = 0x9040u, MAC_TXBLK_E = 0x9044u;
constexpr uint32_t MAC_TXBLK_SUMMARY = 0x9204u;
/* The status word the receive path acknowledges (bits 0-12, write one). */
constexpr uint32_t MAC_TXBLK_STATUS = 0x9240u;
constexpr uint32_t MAC_TXBLK_STATUS_BITS = 0x1FFFu;
constexpr uint32_t MAC_TXBLK_STATUS_EN = 0x9248u;
constexpr uint32_t MAC_TXBLK_PAUSE_CLR = 0x9258u, MAC_TXBLK_PAUSE = 0x925Cu;
constexpr uint32_t MAC_TXBLK_PCU_MASK = 0x2C610u;
