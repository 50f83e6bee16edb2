/*
 * The baseband component's commands that the platform issues.
 */
#pragma once

#include <cstdint>

/* Builds baseband command 0x52E (reset) and hands it to the baseband
 * object's command processing (platform_deinit). */
void hcaBbCmd_reset_52E(void);
