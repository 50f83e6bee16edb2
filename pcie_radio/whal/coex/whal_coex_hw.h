/*
 * The MAC layer's control of the PCIe radio's coexistence block: enable
 * and option bits, the transmit-power limits per band, the band records,
 * the weights and priority registers, the per-MAC event log, the reset and
 * the pin words.  The coexistence policy and the WAL call these on the
 * threads that own the MAC; before whal_coex_ctx_alloc every operation
 * does nothing, and none reports an error.
 */
#pragma once

#include <cstdint>

#include "pcie_radio/whal/coex/whal_coex_ctx.h"

void whal_coex_ctx_alloc(void);
void whal_coex_enable(uint32_t on, uint32_t cache);
uint32_t whal_coex_get_idle_word(void);
void whal_coex_set_bit15(uint32_t value);
void whal_coex_set_opt_bit6(uint32_t on);
void whal_coex_set_opt_bit5(uint32_t on);
void whal_coex_set_opt_bit3(uint32_t on);
void whal_coex_set_opt_bit1(uint32_t on);
void whal_coex_set_a20064(uint32_t value);
void whal_coex_set_a20068(uint32_t value);
void whal_coex_set_a20070(uint32_t on);
void whal_coex_set_band_fields(uint32_t a, uint32_t b);
void whal_coex_pulse_a20130(void);
void whal_coex_prio_regs(uint32_t on);
void whal_coex_set_weights(const uint32_t *words);
void whal_coex_tpc_set(uint32_t band, uint32_t power, uint32_t set);
void whal_coex_tpc_limit(int32_t *power, uint32_t mac);
void whal_mci_set_coex_band(uint8_t band);
void whal_coex_refresh_band(void);
void whal_coex_set_wlan_mask(uint32_t mask, uint32_t arg);
void whal_coex_sync_bt_state(void);
void whal_coex_reset(void);
void whal_coex_log_event(uint32_t value, uint32_t arg, uint32_t mac, uint32_t w0, uint32_t w1, uint32_t w2);
void whal_coex_set_pin_words(uint32_t on);
uint32_t whal_mci_set_coex_weight(uint32_t value);
void whal_coex_set_mac0_word(uint32_t mac, uint32_t value);
void whal_coex_set_2a030(uint32_t mac);
void whal_coex_set_2c648(whal_dev *dev, uint32_t on);
void whal_coex_set_cfg_bytes(uint32_t value24);
struct hca_radio_component *whal_coex_device(uint32_t mac);
uint32_t whal_coex_radio_cmd(uint32_t mac, uint32_t value);
void whal_coex_mac_event(whal_dev *dev, uint32_t event, uint32_t value);
void whal_coex_sched_cfg_init(uint32_t mac);
void whal_coex_mci_powerup_seq(void);
/* The platform's coexistence flag: bits 8-15 of the first word of MAC 0's
 * handle. */
uint32_t whal_coex_platform_flag(void);
