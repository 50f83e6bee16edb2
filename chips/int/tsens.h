/*
 * The integrated chip's temperature-sensor status block in the WLSX
 * window: sixteen sensors, each with three status words, and the global
 * valid flag.
 *
 * A status word holds a reading when its valid bit (21) is set, or when
 * the global valid flag is; its low 12 bits are the signed temperature in
 * tenths of a degree Celsius.  Status words and the flag are read-only:
 * the sensors write them.
 *
 * Constants only: the firmware and the hardware model include this header
 * alike.
 */
#pragma once

#include <cstdint>

#include "chips/int/window.h"

constexpr uint32_t TSENS_INT_BASE = WLSX_BASE_ADDR + 0x0B70000u;
constexpr uint32_t TSENS_INT_SIZE = 0x1000u;
constexpr uint32_t TSENS_INT_SENSORS = 16u;
constexpr uint32_t TSENS_INT_READINGS = 3u;
constexpr uint32_t TSENS_INT_SENSOR_STEP = 0x10u;
/* Status word r (0 to 2) of sensor s (0 to 15). */
constexpr uint32_t TSENS_INT_STATUS_REG(uint32_t s, uint32_t r)
{
    return TSENS_INT_BASE + s * TSENS_INT_SENSOR_STEP + r * 4u;
}
constexpr uint32_t TSENS_INT_STATUS_VALID_BIT = 1u << 21;
constexpr uint32_t TSENS_INT_STATUS_TEMP_MASK = 0xFFFu;
/* Bit 0: every status word counts as holding a reading. */
constexpr uint32_t TSENS_INT_GLOBAL_VALID_REG = TSENS_INT_BASE + 0x100u;
constexpr uint32_t TSENS_INT_GLOBAL_VALID_BIT = 1u << 0;
