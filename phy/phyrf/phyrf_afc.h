/*
 * The AFC 6 GHz power state the PHY reset reads: the power-mode enables
 * of the board data, the current 6 GHz power type, and the AFC response's
 * EIRP and PSD for the current channel.
 */
#pragma once

#include <cstdint>

#define PHYRF_AFC_EIRP_NONE 127
#define PHYRF_AFC_PSD_NONE 32767

/* 0 LPI, 1 SP, 2 VLP, 3. */
extern uint8_t g_phyrf_power_type6G;
extern uint8_t g_lpi_enabled, g_sp_enabled, g_vlp_enabled;
/* 0 when no home type is cached, else (power type << 8) | 1. */
extern uint16_t g_prev_Home_phyrf_power_type6G;
extern uint32_t g_afc_timer, g_regdb_timer, g_total_timer;

/* The AFC response's EIRP of the current channel (127 without one). */
int16_t phyrf_afc_TpcWmiEirp(void);
/* The AFC response's centre PSD (32767 without one). */
int16_t phyrf_afc_GetCenterPsd(void);
/* Keeps the AFC response's values for the current channel (127 and 32767
 * forget them). */
void phyrf_afc_SetResponse(int16_t eirp, int16_t psd);
