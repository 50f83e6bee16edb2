/*
 * The scheduler's TWT policy: the peers the TWT adaptor registers while
 * scheduler integration is in force, and the SP information refreshes
 * (message 103 kind 17) it asks for.  Everything runs on the pdev's
 * scheduler thread.  The set holds at most 1024 peers; a peer registered
 * twice is kept once, and unregistering one not in the set changes
 * nothing.
 */
#include "sched/sched_algo_twt.h"

#include <cstring>

namespace {

const wal_peer *g_peers[SCHED_TWT_PEERS_MAX];
sched_twt_policy_rec g_rec;

int find(const wal_peer *peer)
{
    for (uint32_t i = 0; i < g_rec.registered; i++)
        if (g_peers[i] == peer)
            return (int)i;
    return -1;
}

}  // namespace

void twt_peer_register(wal_peer *peer)
{
    if (peer == nullptr || find(peer) >= 0 || g_rec.registered >= SCHED_TWT_PEERS_MAX)
        return;
    g_peers[g_rec.registered++] = peer;
    g_rec.registrations++;
}

void twt_peer_unregister(wal_peer *peer)
{
    const int i = find(peer);
    if (i < 0)
        return;
    g_peers[i] = g_peers[--g_rec.registered];
    g_rec.unregistrations++;
}

void sched_algo_twt_sp_info_update(uint32_t peer_id)
{
    g_rec.sp_updates++;
    g_rec.last_sp_peer = peer_id;
}

const sched_twt_policy_rec *sched_twt_policy_rec_get(void) { return &g_rec; }

uint32_t sched_twt_peer_registered(const wal_peer *peer) { return find(peer) >= 0 ? 1u : 0u; }

void sched_twt_policy_reset(void)
{
    memset(g_peers, 0, sizeof(g_peers));
    g_rec = sched_twt_policy_rec{};
}
