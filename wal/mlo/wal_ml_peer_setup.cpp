/*
 * Multi-link peer set-up steps, called by wal_peer_init_ml_peer on the
 * thread of the host's peer commands.  They record what they are asked
 * (wal_ml_peer_setup_rec) and do nothing else: no inter-chip message, no
 * address entry and no host event follows.  The handler of a partner's
 * key installation (type 42) runs on "WLAN RT0" and records the message.
 * A link's key header update and its partner notice are recorded too.
 */
#include "wal/wal_ml_peer_setup.h"
#include "wal/wal_ml_peer_setup_testing.h"

#include <cstring>

#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_peer.h"

static wal_ml_peer_setup_rec wal_ml_setup_calls;

void tid_create_send(wal_peer *peer, wal_tid *tid)
{
    (void)peer;
    wal_ml_setup_calls.tid_create_send++;
    wal_ml_setup_calls.last_tid_create_tidno = tid != nullptr ? WAL_TID_NO(tid) : 0xFFu;
}

void wal_ml_peer_mld_ast_update(wal_peer *peer, const uint8_t peer_mld[6], const uint8_t own_mld[6])
{
    (void)peer;
    wal_ml_setup_calls.mld_ast_update++;
    memcpy(wal_ml_setup_calls.last_peer_mld, peer_mld, 6);
    memcpy(wal_ml_setup_calls.last_own_mld, own_mld, 6);
}

void wal_ml_set_key_ipc_handler(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    wal_mlo_ipc_msg_record(pdev, msg, len);
}

void wal_ml_peer_map_notify(wal_peer *peer, uint32_t kind)
{
    wal_ml_setup_calls.map_notify++;
    wal_ml_setup_calls.last_map_kind = kind;
    wal_ml_setup_calls.last_map_sw_peer_id = peer != nullptr ? peer->sw_peer_id : WAL_SW_PEER_ID_NONE;
}

void wal_ml_peer_sec_block_cb(const wal_tx_pause_rsp *rsp)
{
    wal_ml_setup_calls.sec_block_cb++;
    wal_ml_setup_calls.last_sec_block_sw_peer_id = rsp != nullptr ? rsp->cb_arg : WAL_SW_PEER_ID_NONE;
}

void wal_ml_peer_set_key_header_update(qcache_peer *e, uint32_t cookie)
{
    (void)e;
    wal_ml_setup_calls.key_hdr_update++;
    wal_ml_setup_calls.last_key_hdr_cookie = cookie;
}

void wal_ml_peer_hdr_update_partner_notify(wal_peer *peer)
{
    wal_ml_setup_calls.hdr_partner_notify++;
    wal_ml_setup_calls.last_hdr_notify_sw_peer_id = peer != nullptr ? peer->sw_peer_id : WAL_SW_PEER_ID_NONE;
}

const wal_ml_peer_setup_rec *wal_ml_peer_setup_rec_get(void) { return &wal_ml_setup_calls; }

void wal_ml_peer_setup_rec_reset(void) { wal_ml_setup_calls = wal_ml_peer_setup_rec{}; }
