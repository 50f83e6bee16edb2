// The receive-local ring and the dropped frames' return (see
// tests/support/wal_rx_local_double.h).
#include "tests/support/wal_rx_local_double.h"

#include <cstring>

#include "wal/wal_rx.h"

namespace {

wal_rx_local_rec g_rx_local;

}  // namespace

uint32_t wal_rx_local_notify(wal_pdev *pdev, uint32_t type, uint32_t value, uint32_t flags, const void *block)
{
    (void)pdev;
    wal_rx_local_note *n = &g_rx_local.last[g_rx_local.notes % WAL_RX_LOCAL_KEEP];
    n->type = type;
    n->value = value;
    n->flags = flags;
    if (block != nullptr)
        memcpy(n->block, block, sizeof(n->block));
    else
        memset(n->block, 0, sizeof(n->block));
    g_rx_local.notes++;
    return WAL_RX_LOCAL_NOTIFY_OK;
}

void wal_rx_stats_from_de(const void *status)
{
    g_rx_local.stats_drops++;
    if (status == nullptr)
        return;
    uint16_t flags = 0;
    memcpy(&flags, static_cast<const uint8_t *>(status) + WAL_RX_DE_FLAGS_AT, sizeof(flags));
    g_rx_local.de_returned[(flags >> 14) & 3u]++;
}

const wal_rx_local_rec *wal_rx_local_get(void) { return &g_rx_local; }

void wal_rx_local_clear(void) { memset(&g_rx_local, 0, sizeof(g_rx_local)); }
