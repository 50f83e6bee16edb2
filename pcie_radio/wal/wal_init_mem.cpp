/*
 * The WAL's first memory of a WLAN start (see wal_init_mem.h).
 */
#include "pcie_radio/wal/wal_init_mem.h"

#include <cstring>

#include "pcie_radio/platform/cmnos/cmnos_allocram.h"

wal_main_globals wal_globals;

namespace {

wal_chan_change_hw_ctx *g_chan_change_hw;

}  // namespace

void *wal_alloc_mem(uint32_t bytes) { return cmnos_allocram_soc_arena(bytes); }

void wal_main_globals_init(void)
{
    wal_globals.a = static_cast<uint8_t *>(wal_alloc_mem(12));
    wal_globals.b = static_cast<uint8_t **>(wal_alloc_mem(sizeof(uint8_t *)));
    wal_globals.rec = static_cast<uint8_t *>(wal_alloc_mem(12));
    memset(wal_globals.a, 0, 12);
    memset(wal_globals.rec, 0, 12);
    *wal_globals.b = wal_globals.rec;
    wal_globals.constant = WAL_INIT_CONST;
}

wal_chan_change_hw_ctx *wal_channel_change_hw_init(void)
{
    g_chan_change_hw = static_cast<wal_chan_change_hw_ctx *>(wal_alloc_mem(sizeof(wal_chan_change_hw_ctx)));
    *g_chan_change_hw = {};
    return g_chan_change_hw;
}

wal_chan_change_hw_ctx *wal_channel_change_hw_ctx_get(void) { return g_chan_change_hw; }
