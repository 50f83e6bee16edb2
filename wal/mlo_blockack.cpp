/*
 * The multi-link block-ack trigger of message 68.  See mlo_blockack.h.
 */
#include "wal/mlo_blockack.h"
#include "wal/mlo_blockack_testing.h"

#include <cstring>

#include "platform/log/wlan_log.h"
#include "wal/wal_peer.h"

namespace {
wal_ml_ba_trigger_rec g_rec;
}  // namespace

void wal_ml_ba_tx_sm_trigger(const void *payload, uint32_t length)
{
    g_rec.count++;
    wal_ml_ba_sm_msg m = {};
    if (payload == nullptr || length < sizeof(m)) {
        g_rec.dropped++;
        return;
    }
    memcpy(&m, payload, sizeof(m));
    g_rec.last = m;
    qcache_peer *e = _wal_get_qcache_peer(m.sw_peer_id);
    if (e == nullptr || e->peer == nullptr) {
        g_rec.dropped++;
        return;
    }
    WLAN_LOG(5u, 3u, "MLO_BA_LOG wal_ml_ba_tx_sm_trigger peer 0x%x", (uint32_t)m.sw_peer_id);
}

const wal_ml_ba_trigger_rec *wal_ml_ba_trigger_rec_get(void) { return &g_rec; }

void wal_ml_ba_trigger_rec_reset(void) { g_rec = wal_ml_ba_trigger_rec{}; }
