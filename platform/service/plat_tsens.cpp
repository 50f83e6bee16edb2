/*
 * The integrated chip's temperature-sensor status words (plat_tsens.h),
 * read from the sensors' block.
 */
#include "platform/service/plat_tsens.h"

#include "hw/hwio.h"

uint32_t plat_tsens_status(uint32_t s, uint32_t r)
{
    return s < PLAT_TSENS_SENSORS && r < PLAT_TSENS_READINGS ? hwio_read(TSENS_INT_STATUS_REG(s, r)) : 0u;
}

uint32_t plat_tsens_global_valid(void) { return hwio_read(TSENS_INT_GLOBAL_VALID_REG) & TSENS_INT_GLOBAL_VALID_BIT; }
