/*
 * PHY M3 dump: the dump of the PHY's M3 processor memory that the host
 * uploads after a PHY crash.  The firmware service reports the host's
 * "upload done" here.
 */
#pragma once

#include <cstdint>

/* The host finished the upload with status; the dump is no longer
 * pending.  Platform thread. */
void phy_m3_dump_upload_done(uint32_t status);
uint8_t phy_m3_dump_status_get(void);
uint32_t phy_m3_dump_pending_get(void);
