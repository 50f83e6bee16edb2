/*
 * The scheduler's TWT policy as the TWT adaptor sees it: the set of peers
 * the adaptor registered and the refreshes of their SP information.  It
 * runs on the pdev's scheduler thread.  It keeps the registered peers'
 * ids and counts the refreshes; it does not yet schedule by them.
 */
#pragma once

#include <cstdint>

struct wal_peer;

void twt_peer_register(wal_peer *peer);
void twt_peer_unregister(wal_peer *peer);
void sched_algo_twt_sp_info_update(uint32_t peer_id);

#define SCHED_TWT_PEERS_MAX 1024u
struct sched_twt_policy_rec {
    uint32_t registered; /* peers in the set */
    uint32_t registrations;
    uint32_t unregistrations;
    uint32_t sp_updates;
    uint32_t last_sp_peer;
};
const sched_twt_policy_rec *sched_twt_policy_rec_get(void);
/* 1 when the peer is in the set. */
uint32_t sched_twt_peer_registered(const wal_peer *peer);
void sched_twt_policy_reset(void);
