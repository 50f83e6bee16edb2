/*
 * The MCI link between the coexistence block and the Bluetooth
 * controller: the GPM receive ring and transmit words, the five interrupt
 * units (SMH, BMH, LMH, PMH, MCIM), interrupt masking and the power
 * sequences of the link.
 *
 * The handlers run on "WLAN RT0" through the MAC interrupt dispatch; a GPM
 * send runs on the coexistence thread; both reach the block through one
 * register command section at a time.  Everything the Bluetooth side
 * writes (ring indexes, messages, status words) is checked before use: an
 * index above the ring is an MCI error that resynchronises the link.
 */
#pragma once

#include <cstdint>

#include "pcie_radio/whal/coex/whal_coex_ctx.h"

#define WHAL_MCI_SEQ_DOWN 0u
#define WHAL_MCI_SEQ_FAILED 1u
#define WHAL_MCI_SEQ_UP 2u

/* Power-management results. */
#define WHAL_MCI_ERR_NOT_UP 160u
#define WHAL_MCI_ERR_POWERED 161u
#define WHAL_MCI_ERR_UNPOWERED 162u
#define WHAL_MCI_ERR_LINK_ON 163u
#define WHAL_MCI_ERR_EVENT_UNPOWERED 164u
#define WHAL_MCI_STATUS_BUSY 8u
#define WHAL_MCI_STATUS_BAD_MAC 9u

void whal_mci_attach_ext(void);
void whal_mci_coex_init(uint32_t full);
uint32_t whal_coex_gpm_send(const uint32_t *msg);
void whal_mci_wait_send_done(void);
/* The indexes as the hardware holds them; above the ring: 0xFF. */
uint32_t whal_mci_get_hw_gpm_index(void);
uint32_t whal_mci_smh_get_sw_gpm_index(void);
void whal_mci_smh_update_sw_gpm_index(uint32_t index);
void whal_mci_gpm_receive(void);
void whal_mci_gpm_overflow(void);
void whal_mci_gpm_ring_arm(void);

uint32_t WHAL_COEX_SMH_ISR(void);
uint32_t WHAL_COEX_BMH_ISR(void);
uint32_t WHAL_COEX_LMH_ISR(void);
uint32_t COEX_MCIM_ISR(void);
uint32_t WHAL_COEX_PMH_ISR(void);
void whal_coex_smh_handler(uint32_t status);

void whal_mci_int_clear_all(void);
void whal_mci_int_disable_all(void);
void whal_mci_int_enable_all(void);
void whal_mci_lmh_enable(uint32_t copy);
void whal_mci_mcim_enable(uint32_t copy);
void whal_mci_pmh_enable(uint32_t copy);
void whal_coex_bt_cal_ctrl(void);
void whal_coex_dbg_init(uint32_t value);
void whal_coex_set_log_enable(uint32_t value);
uint32_t whal_mci_hook400(uint32_t value, uint32_t arg);
void whal_mci_hook416(uint32_t value);

void _whal_mci_powerup(void);
void whal_mci_powerdown(void);
uint32_t whal_mci_power_status(uint32_t mac);
uint32_t whal_mci_wait_ready(uint32_t mac);
uint32_t whal_mci_mac_busy(uint32_t mac);
uint32_t whal_mci_link_on(uint32_t mac, uint32_t full);
uint32_t whal_mci_link_off(uint32_t mac, uint32_t reason);
void whal_mci_power_update(uint32_t arg);
uint32_t whal_mci_power_change(uint32_t mac, uint32_t arg);
uint32_t whal_mci_mac_power_event(uint32_t mac, uint32_t value);
void whal_mci_resync(void);
void whal_mci_coex_off(void);
uint32_t whal_coex_bb_reset_cfg(void);
void whal_mci_power_ctl(uint32_t mac);
void whal_mci_power_req(void);
void whal_mci_power_req_b(void);
void whal_mci_power_setup(uint32_t coex);
void whal_mci_hw_reinit(uint32_t full);
void whal_mci_radio_link_reset(void);
void whal_mci_mark_init_done(void);
