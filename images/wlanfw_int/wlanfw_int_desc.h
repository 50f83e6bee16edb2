/*
 * The integrated-radio image's chip facts that its process entry wires into
 * the hardware model: which interrupt-controller line each interrupt source
 * of the radio drives.
 *
 * The firmware's interrupt configuration table (cmnos_intrinf.cpp) binds the
 * same lines to its interrupt numbers; the entry hands them to the model so
 * that a source the model raises arrives on the interrupt the firmware
 * waits on.  Constants only; the entry (main.cpp) is the one reader.
 */
#pragma once

#include <cstdint>

#include "chips/int/soc.h"

namespace wlanfw_int_desc {

/* The MAC scheduler's transmit-status interrupt: interrupt 11 of the
 * configuration table. */
inline constexpr uint32_t k_tx_status_intr_line = 35;

/* MAC 0's interrupt summary: the line of the MAC's first interrupt source
 * (interrupt 15 of the configuration table). */
inline constexpr uint32_t k_mac0_intr_line = 36;

/* The multi-link block: the configuration table gives the WSI interrupt
 * (67) no controller line, the hardware multi-link recovery binds it to
 * SOC_CFG_WSI_INTR_LINE; doorbell group k drives line 38 + k for k = 0 to 3
 * (interrupts 68 to 71). */
inline constexpr uint32_t k_mlo_wsi_intr_line = SOC_CFG_WSI_INTR_LINE;
inline constexpr uint32_t k_mlo_doorbell_first_line = 38;

}  // namespace wlanfw_int_desc
