/*
 * The transmit data engine's watchdog and dummy-frame requests.  See
 * wal_tx_de_mgmt.h: each call is recorded on "WLAN_TX_DE"; no frame is
 * built and no timer armed.
 */
#include "wal/wal_tx_de_mgmt.h"

namespace {
wal_tx_de_mgmt_rec g_rec;
}

void wal_tx_de_wdog_stop(void)
{
    g_rec.wdog_stops++;
    g_rec.wdog_armed = 0;
}

void wal_tx_de_wdog_start(uint32_t arg)
{
    g_rec.wdog_starts++;
    g_rec.last_wdog_arg = arg;
    g_rec.wdog_armed = 1;
}

void wal_peer_queue_dummy_frame_into_tcl(wal_peer *peer, uint32_t kind)
{
    g_rec.dummy_reqs++;
    g_rec.last_dummy_kind = kind;
    g_rec.last_dummy_peer = peer;
}

wal_tx_de_mgmt_rec *wal_tx_de_mgmt_rec_get(void) { return &g_rec; }

void wal_tx_de_mgmt_reset(void) { g_rec = wal_tx_de_mgmt_rec{}; }
