/*
 * Board data and calibration of the PCIe-radio image (see
 * platform_bdf_cal.h).  Written on the platform thread only.
 */
#include "pcie_radio/platform/platform_bdf_cal.h"

#include <cstring>

uint8_t plat_bdf_slot_marker[PLAT_BDF_SLOTS];
uint8_t plat_cal_upload_marker;

namespace {
uint32_t g_cold_cal_done;
}

void platform_bdf_slots_init(void)
{
    memset(plat_bdf_slot_marker, PLAT_BDF_SLOT_UNUSED, sizeof plat_bdf_slot_marker);
    plat_cal_upload_marker = PLAT_BDF_SLOT_UNUSED;
}

void platform_handle_cold_cal_done(void) { g_cold_cal_done++; }

uint32_t platform_cold_cal_done_count(void) { return g_cold_cal_done; }
