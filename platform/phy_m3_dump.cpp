/*
 * PHY M3 dump, least form: the upload status and the pending word that the
 * firmware service's "upload done" request writes.  Taking the dump and
 * asking the host to upload it are completed by the PHY M3 dump's own work.
 *
 * Written on the platform thread; other threads read single words.
 */
#include "platform/phy_m3_dump.h"

namespace {
uint8_t g_m3_dump_status;
uint32_t g_m3_dump_pending;
}

void phy_m3_dump_upload_done(uint32_t status)
{
    g_m3_dump_status = (uint8_t)status;
    g_m3_dump_pending = 0;
}

uint8_t phy_m3_dump_status_get(void)
{
    return g_m3_dump_status;
}

uint32_t phy_m3_dump_pending_get(void)
{
    return g_m3_dump_pending;
}
