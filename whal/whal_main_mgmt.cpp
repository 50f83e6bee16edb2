/*
 * The WHAL soc context, the hardware link ids of the MACs, and the per-MAC
 * locks.
 *
 * The soc context is one static array of handles, one per MAC of the
 * image, indexed by MAC id.  whal_attach fills it and the link table once,
 * before any WLAN thread calls into WHAL; afterwards every thread reads
 * them without a lock.
 *
 * Locks: each MAC has a MAC mutex (whole sequences: MAC reset, channel
 * change, platform freeze) and a register lock (read-modify-write register
 * sequences, multi-word counter reads).  Both are recursive, so a holder
 * may call WHAL functions that take the same lock again.  A thread that
 * needs both takes the MAC mutex first; the release order is free.  The
 * reset module initialises both at attach (whal_reset_state_alloc).
 */
#include "whal/whal_dev.h"

#include "platform/cmnos/cmnos_assert.h"

namespace {

/* The lines that the crash records of the two id checks below carry. */
constexpr uint32_t WHAL_CHIP_ID_ASSERT_LINE = 46;
constexpr uint32_t WHAL_HW_LINK_ID_ASSERT_LINE = 55;

whal_dev g_whal_soc_ctx[WHAL_MAX_MACS];

/* MAC id of each hardware link, WHAL_HW_LINK_NONE for links of others. */
uint8_t g_whal_hw_link_map[WHAL_HW_LINKS] = {WHAL_HW_LINK_NONE, WHAL_HW_LINK_NONE,
                                             WHAL_HW_LINK_NONE, WHAL_HW_LINK_NONE,
                                             WHAL_HW_LINK_NONE, WHAL_HW_LINK_NONE};

kora_mutex_t g_whal_reg_lock[WHAL_MAX_MACS];
kora_mutex_t g_whal_mac_mutex[WHAL_MAX_MACS];

}  // namespace

whal_dev *whal_get_soc_ctx(void)
{
    return &g_whal_soc_ctx[0];
}

uint8_t whal_get_chip_id(uint32_t mac_id)
{
    if (mac_id != 0)
        cmnos_assert_fail("Assertion 0 failed", FW_SRC_NAME, WHAL_CHIP_ID_ASSERT_LINE);
    return g_whal_soc_ctx[0].hw_link_id;
}

uint8_t whal_get_hw_link_id(uint32_t hw_link_id)
{
    if (hw_link_id >= WHAL_HW_LINKS)
        cmnos_assert_fail("Assertion 0 failed", FW_SRC_NAME, WHAL_HW_LINK_ID_ASSERT_LINE);
    return g_whal_hw_link_map[hw_link_id];
}

void whal_hw_link_map_clear(void)
{
    for (uint32_t n = 0; n < WHAL_HW_LINKS; n++)
        g_whal_hw_link_map[n] = WHAL_HW_LINK_NONE;
}

void whal_hw_link_map_init(void)
{
    whal_hw_link_map_clear();
    for (uint32_t m = 0; m < WHAL_MAX_MACS; m++) {
        uint8_t link = g_whal_soc_ctx[m].hw_link_id;
        /* The attach only stores link ids 0..5; anything else would index
         * past the table, so it simply maps no link. */
        if (link < WHAL_HW_LINKS)
            g_whal_hw_link_map[link] = (uint8_t)m;
    }
}

/* ---- locks ------------------------------------------------------------------------ */

kora_mutex_t *whal_reg_lock_get(uint32_t mac_id)
{
    A_ASSERT(mac_id < WHAL_MAX_MACS);
    return &g_whal_reg_lock[mac_id];
}

kora_mutex_t *whal_mac_mutex_get(uint32_t mac_id)
{
    A_ASSERT(mac_id < WHAL_MAX_MACS);
    return &g_whal_mac_mutex[mac_id];
}

void whal_lock(uint32_t mac_id)
{
    kora_rmutex_lock(whal_reg_lock_get(mac_id));
}

void whal_unlock(uint32_t mac_id)
{
    kora_rmutex_unlock(whal_reg_lock_get(mac_id));
}

void whal_mac_mutex_lock_by_id(uint32_t mac_id)
{
    kora_rmutex_lock(whal_mac_mutex_get(mac_id));
}

void whal_mac_mutex_unlock_by_id(uint32_t mac_id)
{
    kora_rmutex_unlock(whal_mac_mutex_get(mac_id));
}
