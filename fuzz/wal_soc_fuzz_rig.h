// A WAL soc for the fuzz targets that need the whole device core: the
// soc the WAL tests attach (tests/support/wal_soc_env.h: every arena on
// one static buffer, small counts, its one pdev) attached once per
// process, with one access-point vdev on vdev id 0.  The receive suspend
// answers from its script (nothing waits), and the memory-region table
// holds one row only, on a scratch block of the rig, so that a command
// that writes where a row says lands there and never in the soc's own
// records.  No WLAN thread runs: the soc keeps no TQM context.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/mem/platform_allocram.h"
#include "tests/support/wal_rx_suspend_double.h"
#include "tests/support/wal_soc_env.h"
#include "wal/wal_tqm_cmn.h"
#include "wal/wal_vdev.h"

namespace fuzz_rig {

struct wal_soc_rig {
    wal_test::soc_env env;
    wal_vdev *vdev = nullptr;
    alignas(64) uint8_t scratch[256];

    /* False when the soc or its vdev could not be attached. */
    bool setup()
    {
        env.soc_prepare();
        if (env.soc_attach() != 0 || env.pdev == nullptr)
            return false;
        static const uint8_t mac[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x30};
        if (wal_vdev_attach(env.pdev, &vdev, mac, 0, 0, 0) != 0)
            return false;
        *wal_rx_suspend_script_get() = wal_rx_suspend_script{1, 0, 0, 0, 0, 0, 0, 0};
        /* No TQM thread serves command queues here: without the context
         * nothing sends to them (a flush would name a thread that is not
         * there). */
        wal_tqm_detach();
        for (uint32_t slot = 0; slot < MEM_REGION_TBL_ROWS; slot++)
            mem_region_tbl[slot] = mem_region{};
        for (plat_mlo_window &w : plat_mlo_windows)
            w = plat_mlo_window{};
        mem_region row{};
        row.vaddr = (uint32_t)(uintptr_t)scratch;
        row.paddr = row.vaddr;
        row.size = sizeof(scratch);
        mem_region_tbl[MEM_REGION_HRAM] = row;
        return true;
    }
};

}  // namespace fuzz_rig
