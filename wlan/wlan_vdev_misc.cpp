/*
 * vdev miscellany.
 *
 * The WLAN module init calls wlan_vdev_misc_init once on "WLAN RT0".  This
 * form only builds the zeroed table (soc arena); FILS discovery and the
 * other users of its rows come with their commands.
 */
#include "wlan/wlan_vdev_misc.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"

uint8_t *wlan_vdev_misc_init(wlan_ctx *dev, uint32_t per_vdev_bytes)
{
    (void)dev;
    if (per_vdev_bytes == 0)
        return nullptr;
    uint32_t bytes = WLAN_VDEV_MISC_SLOTS * per_vdev_bytes;
    auto *t = static_cast<uint8_t *>(cmnos_allocram_soc_arena(bytes));
    memset(t, 0, bytes);
    return t;
}
