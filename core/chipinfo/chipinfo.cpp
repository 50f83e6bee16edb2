/*
 * Chip-information entry of start-up (init group 2).
 *
 * Start-up calls chipinfo_init() on the initial thread.  The entry only
 * reads this protection domain's id: the chip-information driver itself is
 * opened by the first query (ChipInfoKVIClient.cpp), not here, so that the
 * start-up does not depend on it.  Nothing here can fail.
 */
#include "core/chipinfo/chipinfo.h"

#include "core/chipinfo/ChipInfoKVIClient.h"
#include "core/startup/init_fns.h"
#include "kora/kora.h"

void chipinfo_init(void)
{
    /* The group table's entries return nothing; the id is read as the
     * system's entry does, and its value is the driver client's concern. */
    (void)kora_process_get_id();
}

uint32_t chipinfo_get(void) { return (uint32_t)ChipInfo_Invoke(CHIPINFO_KVI_RADIO, 0, 0); }
