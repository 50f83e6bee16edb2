// What the factory-test fuzz targets share: the reply check (every reply
// must be a whole test message the host peer decodes, checksum included;
// a segment of a longer one its header and checksum) and the factory test
// laid for one input (every module reset, the reply check as the send
// operation, one pdev with its PHY, the handlers registered).  The caller
// lays the soc arena afresh first (fresh_arena), then enters its "WLAN
// RT0" virtual clock (tests/support/virtual_rt0.h), whose thread slot
// lives in that arena, and keeps it entered around the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ftm/ftm_testing.h"
#include "ftm/tcmd.h"
#include "host/ftm_host.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"

namespace ftm_fuzz_rig {

inline void check_segment(tcmd_ctx *, uint16_t len, const uint8_t *data)
{
    if (len < 28 || len > 28 + 2176)
        abort();
    host::tlv2_rsp_seg s;
    std::string why;
    if (!host::tlv2_rsp_seg_decode(data, len, s, &why))
        abort();
    if (s.count > 1)
        return;
    host::tlv2_msg m;
    if (!host::tlv2_stream_decode(s.payload.data(), s.payload.size(), m, &why))
        abort();
}

/* Arena 0 and the calling thread as "WLAN RT0", once a process. */
inline void once(uint8_t *arena0, size_t n)
{
    static bool done = [&] {
        cmnos_allocram_arena_set(0, arena0, n, 8, 0);
        cmnos_thread_register_current(WLAN_THREAD_ID_RT0, "WLAN RT0");
        return true;
    }();
    (void)done;
}

/* The soc arena afresh for one input. */
inline void fresh_arena(uint8_t *arena, size_t n)
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, arena, n, 8, CMNOS_ALLOCRAM_SOC_ARENA);
}

/* The factory test afresh for one input, with pdev 0 on phy. */
inline void lay(wal_pdev &pdev, phyrf_phy_ctx &phy, uint32_t mac_active = 1)
{
    ftm_testing_reset_all();
    tcmdCtx.tx_op = check_segment;
    wal_soc *s = wal_soc_get();
    pdev = {};
    pdev.phy = &phy;
    pdev.mac_active = mac_active;
    s->num_pdevs = 1;
    s->pdevs[0] = &pdev;
    tcmdInit();
}

}  // namespace ftm_fuzz_rig
