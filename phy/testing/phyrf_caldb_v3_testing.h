/*
 * Test seam of the calibration database: the area its tests and fuzz
 * targets hand it in place of the firmware service's download.
 */
#pragma once

#include <cstdint>

/* Makes area (len bytes) the download phyrf_caldb takes; null gives the
 * firmware service's download back. */
void phyrf_caldb_area_override(uint8_t *area, uint32_t len);
