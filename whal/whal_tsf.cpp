/*
 * MAC TSF reads.
 *
 * The high word is read before and after the low word and the pair is read
 * again when the high word moved, so a carry between the two reads is never
 * seen half-done.  This form reads the two counters of the MAC window and
 * the system timer; the beacon and TSF-sync module builds on it.
 */
#include "whal/whal_tsf.h"

#include "hw/hwio.h"
#include "whal/whal_dev.h"

uint64_t whal_get_tsf64(whal_dev *h, uint32_t idx)
{
    if (h == nullptr || idx > 1 || h->regs == 0)
        return 0;
    const uint32_t lo_addr = (uint32_t)h->regs + WHAL_TSF_LO_OFS(idx);
    const uint32_t hi_addr = (uint32_t)h->regs + WHAL_TSF_HI_OFS(idx);
    whal_lock(h->mac_id);
    uint32_t hi = hwio_read(hi_addr);
    uint32_t lo = hwio_read(lo_addr);
    for (uint32_t tries = 0; tries < 3; tries++) {
        const uint32_t hi2 = hwio_read(hi_addr);
        if (hi2 == hi)
            break;
        hi = hi2;
        lo = hwio_read(lo_addr);
    }
    whal_unlock(h->mac_id);
    return (uint64_t)hi << 32 | lo;
}

uint32_t whal_get_ztimer32(void)
{
    return hwio_read(WHAL_ZTIMER_LO_ADDR);
}
