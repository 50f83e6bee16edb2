/*
 * TQM sequences of a multi-link peer.  The peer sync runs on the thread
 * that owns the command queue it is given: for each valid link of the
 * multi-link peer one sync command (sub-operation 14, argument 0, first
 * parameter word 2) names the multi-link peer, the link's own peer and the
 * link's state bits.  A peer without a valid primary link is skipped.  The
 * TQM must take every command of the sequence: one that cannot be issued
 * is an impossible state and stops the image.
 */
#include "wal/wal_tqm_mlo.h"

#include "platform/cmnos/cmnos_assert.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tqm_cmn.h"

uint32_t wal_tqm_mlo_peer_sync_word(uint32_t ml_peer_id, uint32_t link_sw_peer_id, uint32_t link_word)
{
    const uint32_t state = link_word & (WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE | WAL_ML_LINK_PRIMARY);
    return (ml_peer_id & 0xFFFu) | (link_sw_peer_id & 0x3FFFu) << 12 | state << 26;
}

uint32_t wal_tqm_mlo_peer_sync(wal_tqm_cmdq *cmdq, const wal_ml_peer *ml, wal_pdev *pdev)
{
    if (ml == nullptr)
        return 0;
    bool primary = false;
    for (const wal_ml_link &l : ml->links)
        primary = primary || ((l.link_word & WAL_ML_LINK_VALID) && (l.link_word & WAL_ML_LINK_PRIMARY));
    if (!primary)
        return 0;
    const uint32_t ml_peer_id = (ml->id_word & WAL_ML_ID_ID_MASK) >> WAL_ML_ID_ID_SHIFT;
    uint32_t n = 0;
    for (const wal_ml_link &l : ml->links) {
        if (!(l.link_word & WAL_ML_LINK_VALID))
            continue;
        const uint32_t word = wal_tqm_mlo_peer_sync_word(ml_peer_id, l.peer_word & 0xFFFFu, l.link_word);
        const int32_t ret = wal_tqm_send_cmd(cmdq,
                                             WAL_TQM_MLO_PEER_SYNC_SUBOP,
                                             0,
                                             0,
                                             WAL_TQM_MLO_PEER_SYNC_PARAM,
                                             word,
                                             0,
                                             pdev,
                                             1,
                                             WAL_TQM_DST_CHIP_NONE);
        A_ASSERT(ret == 0);
        n++;
    }
    return n;
}
