/*
 * The soc's hardware-mode switch and the records around it (the switch
 * itself, wal_soc_switch_mode, is declared with the soc's configuration in
 * wal_soc_cfg.h, where the WLAN layer finds it).
 */
#pragma once

#include <cstdint>

#include "wal/wal_soc_cfg.h"

struct wal_pdev;

/* The coexistence MAC-map bit of a MAC running at mhz: bit mac_id below
 * 3000 MHz, bit mac_id + 4 for 4900-5920 MHz, bit mac_id + 8 for
 * 5925-7125 MHz; 0 for other frequencies or MAC ids. */
uint32_t wal_soc_mode_band_bit(uint32_t mac_id, uint32_t mhz);
/* 1 while a switch is in progress. */
uint32_t wal_soc_mode_switching(void);
/* Activates MAC 0 on reqs[0]'s channel: its chain masks (both non-zero)
 * go to the PHY and rate control, then a channel change; with
 * last_pdev_state 1 receive and transmit resume after it. */
void wal_soc_set_mac_active(const wal_soc_mode_req *reqs, uint32_t last_pdev_state);
/* The host's hardware-mode capability record: word 0 its size (48), words
 * 1-3 three modes. */
void wal_soc_hw_mode_caps_fill(uint32_t rec[4]);
/* Pdev 0 when count is 1; any other count records an error trace and
 * gives null. */
wal_pdev *wal_soc_get_single_pdev(uint32_t count);
