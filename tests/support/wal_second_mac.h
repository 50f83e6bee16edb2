/*
 * A second MAC on an attached soc, for the tests that need a two-MAC soc
 * without the WLAN threads: pdev 1 is pdev 0's record made MAC 1 (its own
 * WHAL handle on MAC 1's register window, no vdevs, no event handlers and
 * no transmit context), placed in the soc's table; remove() takes it out
 * again.  The WHAL of this build drives one MAC, so the receive and
 * scheduler contexts stay pdev 0's.
 */
#pragma once

#include <cstring>

#include "kora/kora.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "whal/whal_dev.h"

namespace wal_test {

struct second_mac {
    /* MAC 1's register window. */
    static constexpr uintptr_t kMac1Regs = 0xE5AC0000u;

    wal_pdev rec{};
    whal_dev whal{};
    void *vdevs[8] = {};
    wal_soc *soc = nullptr;

    wal_pdev *add(wal_soc *s, wal_pdev *pdev0)
    {
        soc = s;
        rec = *pdev0;
        whal = *pdev0->whal;
        whal.regs = kMac1Regs;
        whal.mac_id = 1;
        rec.whal = &whal;
        rec.mac_id = 1;
        rec.vdev_table = vdevs;
        rec.vdev_list_head = nullptr;
        rec.vdev_list_tail = nullptr;
        rec.evt_list = nullptr;
        rec.evt_list_tail = nullptr;
        rec.evt_union_mask = 0;
        rec.tx_ctx = nullptr;
        memset(rec.vdev_up_cnt, 0, sizeof(rec.vdev_up_cnt));
        rec.vdev_up_total = 0;
        kora_mutex_init(&rec.pdev_lock);
        s->pdevs[1] = &rec;
        s->num_pdevs = 2;
        return &rec;
    }
    void remove()
    {
        if (soc == nullptr)
            return;
        soc->pdevs[1] = nullptr;
        soc->num_pdevs = 1;
        soc = nullptr;
    }
};

}  // namespace wal_test
