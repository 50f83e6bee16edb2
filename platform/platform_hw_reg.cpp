/*
 * WLAN hardware register initialisation: the register defaults the radio
 * subsystem needs before any WLAN layer touches it.
 *
 * The platform thread runs it once at its start, before it registers the
 * firmware service; it must not fail.  This first form writes nothing and
 * returns 1 as the full initialisation does; the platform's hardware
 * register work completes it.
 */
#include "platform/platform_hw_reg.h"

uint32_t platform_hw_reg_init(void)
{
    return 1;
}
