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
#include "wal/wal_ml_peer_control.h"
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

/* ---- the association's parameters to the partner links ------------------------------------ */

#define WAL_ML_ASSOC_IPC_TYPE 33u
#define WAL_ML_ASSOC_IPC_KIND 1u

uint32_t wal_ml_peer_send_assoc_ipc(wal_peer *peer, const uint8_t mld[6])
{
    const qcache_peer *e = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    const wal_ml_peer *ml = e != nullptr && (e->qpeer_flags & QPEER_F_ML_LINK) ? e->ml_peer : nullptr;
    if (ml == nullptr || mld == nullptr)
        return 0;
    const uint32_t own = (e->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 0x3u;
    const wal_ml_link &me = ml->links[own];
    const uint32_t vdev_id = (me.peer_word >> 16) & 0xFFu;
    uint32_t sent = 0;
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        const wal_ml_link &l = ml->links[i];
        if (i == own || !(l.link_word & WAL_ML_LINK_VALID))
            continue;
        wal_mlo_ipc_msg m;
        memset(&m, 0, sizeof(m));
        m.hdr.type = WAL_ML_ASSOC_IPC_TYPE;
        const uint32_t dest = wal_ml_link_hw(&l);
        m.hdr.dest_bmap = (uint8_t)(1u << dest);
        m.hdr.src = (uint8_t)(wal_ml_link_hw(&me) & 7u);
        memcpy(&m.bytes[4], mld, 6);
        const uint32_t w3 = wal_ml_peer_id_of(ml) | (uint32_t)peer->sw_peer_id << 16;
        const uint32_t w4 = own | (wal_ml_peer_num_links(ml) & 3u) << 5 | ((l.peer_word >> 16) & 0xFFu) << 7 |
                            (uint32_t)(ml->flags_byte & WAL_ML_FB_PARTNER_CHIP) << 15;
        const uint32_t w5 = (me.link_word & 0x3FFFFu) | ((me.link_word & WAL_ML_LINK_MASTER) ? 1u << 18 : 0u) |
                            ((me.link_word & WAL_ML_LINK_ANCHOR) ? 1u << 19 : 0u) | vdev_id << 20;
        for (uint32_t b = 0; b < 4; b++) {
            m.bytes[12 + b] = (uint8_t)(w3 >> (8 * b));
            m.bytes[16 + b] = (uint8_t)(w4 >> (8 * b));
            m.bytes[20 + b] = (uint8_t)(w5 >> (8 * b));
        }
        if (wal_mlo_ipc_send(wal_mlo_ipc_chan_get(peer->pdev, WAL_ML_ASSOC_IPC_KIND, dest), &m) == WAL_MLO_IPC_OK)
            sent++;
    }
    return sent;
}
