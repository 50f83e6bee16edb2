/*
 * The integrated chip's temperature sensors as the platform reads them,
 * from the sensors' status block (chips/int/tsens.h): per sensor three
 * status words (bit 21 valid, low 12 bits the signed temperature in tenths
 * of a degree) and the global valid flag.
 */
#pragma once

#include <cstdint>

#include "chips/int/tsens.h"

#define PLAT_TSENS_SENSORS TSENS_INT_SENSORS
#define PLAT_TSENS_READINGS TSENS_INT_READINGS
#define PLAT_TSENS_VALID_BIT TSENS_INT_STATUS_VALID_BIT
#define PLAT_TSENS_TEMP_MASK TSENS_INT_STATUS_TEMP_MASK

/* Status word r of sensor s (0 outside the sensors). */
uint32_t plat_tsens_status(uint32_t s, uint32_t r);
/* Non-zero while every status word counts as valid. */
uint32_t plat_tsens_global_valid(void);
