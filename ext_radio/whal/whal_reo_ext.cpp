/*
 * REO control of the attached build (whal_reo_ext.h).
 */
#include "ext_radio/whal/whal_reo_ext.h"

#include "chips/ext/reo.h"
#include "ext_radio/regbase/wlsx_base.h"
#include "hw/hwio.h"

void whal_reo_cmd_word_write(uint32_t value)
{
    const uint32_t addr = wlsx_reg(EXT_REO_CMD_WORD);
    hwio_write(addr, value);
    hwio_write(addr, value | EXT_REO_CMD_WORD_GO);
}
