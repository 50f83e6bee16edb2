// The set-up the receive reorder's fuzz targets share: the soc arena, the
// harness thread as "WLAN RT0" with a timer list of its own, and the
// stand-in FIFO message 45 lands in.  A failed check stops the run, which
// libFuzzer reports as a finding.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "platform/cmnos/cmnos_allocram.h"
#include "tests/support/stand_in_fifo.h"
#include "tests/support/virtual_rt0.h"
#include "tests/support/wal_rx_local_double.h"
#include "wal/data_rx_reorder.h"

namespace rx_reorder_fuzz {

inline void check(bool ok)
{
    if (!ok)
        abort();
}

/* Called once, from the first input. */
inline stand_in::fifo_thread *setup()
{
    alignas(64) static uint8_t soc_mem[1u << 20];
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, soc_mem, sizeof(soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    static virtual_rt0::Thread rt;
    if (!rt.enter())
        abort();
    static stand_in::fifo_thread fifo(DATA_RX_UNKNOWN_TA_THREAD, "WLAN RT0", 256);
    return &fifo;
}

/* Each input starts from fresh pools and timeouts and an empty record of
 * what reached the receive-local ring and the drop path (the double's,
 * tests/support/wal_rx_local_double.h). */
inline void input_start()
{
    static const uint16_t timeouts[4] = {10, 20, 30, 40};
    data_rx_reorder_attach(timeouts);
    wal_rx_local_clear();
}

}  // namespace rx_reorder_fuzz
