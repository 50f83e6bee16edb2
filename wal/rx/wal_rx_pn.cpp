/*
 * The receive packet-number step (see the header).  It keeps no counters
 * of its own: the duplicate check counts what it drops.  It does not take
 * the group cipher for TID 10: the peer's cipher decides for every TID.
 */
#include "wal/wal_rx_pn.h"

#include <cstring>

#include "wal/data_rx_reorder.h"

uint32_t wal_rx_pn_step(data_rx_peer_state *st, uint32_t tid, data_rx_desc *desc)
{
    if (st == nullptr || desc == nullptr || tid >= DATA_RX_TIDS)
        return 0;
    data_rx_tid_state *ts = &st->tid[tid];
    ts->win_start = (uint16_t)(desc->seq & 0xFFFu);
    if ((desc->mpdu_word & DATA_RX_MPDU_PROTECTED) == 0)
        return 1;
    const uint32_t cipher = st->cipher;
    if (cipher >= 1 && cipher <= 3)
        return 1;
    if (cipher != 7 && cipher != 11 &&
        data_rx_replay_check(desc->pn,
                             ts->last_pn,
                             cipher,
                             desc->key_id,
                             st->vdev_type == DATA_RX_VDEV_TYPE_DIR ? 1u : 0u,
                             0,
                             st,
                             tid) != 0)
        return 0;
    memcpy(ts->last_pn, desc->pn, DATA_RX_PN_LEN);
    st->word0 |= 1u << (DATA_RX_PN_VALID_SHIFT + tid);
    return 1;
}
