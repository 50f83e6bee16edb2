/*
 * Board data and calibration of the PCIe-radio image (source
 * platform_bdf_cal): the board-data download slots, the calibration-upload
 * marker and the platform's step after a finished PHY calibration.
 *
 * The platform thread marks the slots unused at its start and runs
 * platform_handle_cold_cal_done on its signal bit 1.  The download
 * requests and the calibration upload are not served: the slots stay
 * unused and a finished calibration is only counted.
 */
#pragma once

#include <cstdint>

#define PLAT_BDF_SLOTS 6u
#define PLAT_BDF_SLOT_UNUSED 0xFFu

/* Each slot's marker byte (0xFF: unused) and the upload's marker byte. */
extern uint8_t plat_bdf_slot_marker[PLAT_BDF_SLOTS];
extern uint8_t plat_cal_upload_marker;

void platform_bdf_slots_init(void);
void platform_handle_cold_cal_done(void);
/* Calls of platform_handle_cold_cal_done since start. */
uint32_t platform_cold_cal_done_count(void);
