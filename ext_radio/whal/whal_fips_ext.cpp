/*
 * The FIPS engine's enable step of the attached chip (whal_fips_ext.h).
 */
#include "ext_radio/whal/whal_fips_ext.h"

#include "chips/ext/fips.h"
#include "ext_radio/regbase/wlsx_base.h"
#include "hw/hwio.h"

void whal_fips_enable_hold_release(void)
{
    hwio_write_masked(wlsx_reg(EXT_FIPS_ENABLE_HOLD), EXT_FIPS_ENABLE_HOLD_BIT, 0);
}
