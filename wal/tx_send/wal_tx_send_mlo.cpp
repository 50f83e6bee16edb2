/*
 * MLO timing, response options, the management rate and the TTL test of
 * a posted PPDU (see wal_tx_send_ppdu.h).
 *
 * Called by the PPDU post on the thread that owns the sequence: the t2
 * duration of a non-trigger exchange, the response duration of a user's
 * rate, the band of a channel and its management rate, the link mask of a
 * PPDU, and the response options a user's record words 3 to 5 get from
 * the schedule command.  The copy of the schedule command's MLO parameters
 * into the PPDU parameter block is not made.
 */
#include "sched/sched_algo_cmd.h"
#include "wal/wal_peer.h"
#include "wal/wal_rate.h"
#include "wal/wal_tx_send_ppdu.h"
#include "wal/wal_tx_seq.h"

uint32_t wal_tx_mlo_t2_duration(uint32_t fes_type, uint32_t cmd_users, int32_t peer_link_value, uint32_t cmd_t2)
{
    if (fes_type == 17) {
        if (cmd_users > 1)
            return TX_MLO_T2_BASE_DEFAULT + TX_MLO_T2_MU_EXTRA;
        return peer_link_value >= 0 ? TX_MLO_T2_BASE_DEFAULT + (uint32_t)peer_link_value : 0u;
    }
    return fes_type == 34 ? cmd_t2 : 0u;
}

void wal_tx_user_resp_opts(const seq_ctrl *seq, uint32_t w[3])
{
    const sched_cmd *c = seq->sched_cmd;
    if (c == nullptr)
        return;
    const bool f1b0 = (c->flags1 & 1u) != 0;
    if (!(seq->seq_ctrl_flags & (1u << 7)) && f1b0) {
        w[0] |= TX_PPDU_UREC_W3_ANSWER;
        if (c->flags2 & 1u)
            w[0] |= TX_PPDU_UREC_W3_BIT29;
        if (c->flags1 & (1u << 1))
            w[1] |= 1u << 18;
    }
    if ((c->flags2 & (1u << 1)) || ((c->flags2 & (1u << 18)) && !f1b0))
        w[0] |= TX_PPDU_UREC_W3_ANSWER;
    /* The last PPDU the command allows answers nothing. */
    if ((w[0] & ((1u << 4) | (1u << 14) | (1u << 25))) && c->max_ppdus != 0 &&
        seq->state.seq_cmds_posted == (uint32_t)c->max_ppdus - 1u)
        w[0] &= ~TX_PPDU_UREC_W3_ANSWER;
    if ((w[0] & (1u << 1)) && (w[0] & TX_PPDU_UREC_W3_ANSWER))
        w[2] |= TX_PPDU_UREC_W5_BIT21;
}

uint32_t wal_tx_resp_duration(uint32_t rix) { return rix - 4u <= 7u ? 97u : 349u; }

uint32_t wal_tx_mgmt_band(uint32_t mhz)
{
    if (mhz <= 2999)
        return 0;
    return mhz >= 5925 && mhz <= 7125 ? 2u : 1u;
}

uint16_t g_tx_mgmt_band_rate_code[TX_MGMT_BANDS] = {TX_MGMT_RATE_2G, TX_MGMT_RATE_5G, TX_MGMT_RATE_6G};

uint32_t wal_tx_mgmt_rate_setup(seq_ctrl *seq, const wal_tid *tid, uint16_t *rate_flags, uint32_t mhz, user_info *u)
{
    const uint32_t band = wal_tx_mgmt_band(mhz);
    uint32_t code = g_tx_mgmt_band_rate_code[band];
    /* CCK has no wider channel: a 2.4 GHz user above 20 MHz goes at the
     * lowest OFDM rate. */
    if (band == 0 && wal_rc_preamble(code) == WAL_RATE_PREAMBLE_CCK && u != nullptr && u->bw_idx != 0)
        code = TX_MGMT_RATE_OFDM;
    const bool tid_own = tid != nullptr && (__atomic_load_n(&tid->flags, __ATOMIC_SEQ_CST) & (1u << 13)) != 0;
    if (seq != nullptr && (seq->seq_ctrl_flags & TX_SEQ_F_MGMT_RATE) && !tid_own &&
        !(seq->seq_ctrl_flags & SEQ_F_LOOP_REVERT)) {
        if (u != nullptr && u->rix == TX_RIX_NONE) {
            const uint16_t rix = rt_code_to_index(code, 0);
            if (rix < RATE_TABLE_SIZE) {
                u->rix = rix;
                u->rate_code = (uint16_t)code;
                u->rc_flags = 0;
            }
        }
        if (rate_flags != nullptr)
            *rate_flags = (uint16_t)(*rate_flags | TX_RATE_F_FIXED);
    } else if (rate_flags != nullptr) {
        *rate_flags = (uint16_t)(*rate_flags & ~TX_RATE_F_FIXED);
    }
    return code;
}

void wal_tx_ppdu_link_mask_set(tx_ppdu *ppdu, uint32_t peer_word)
{
    /* The link of the peer's own MAC: a peer of another MAC is not an
     * invariant violation, its own link index is used. */
    const uint32_t link = peer_word & 3u;
    if (ppdu != nullptr)
        __atomic_fetch_or(&ppdu->flags, 1u << (4 + link), __ATOMIC_SEQ_CST);
}

bool wal_tx_ttl_expired(const wal_tid *tid)
{
    /* The TIDs keep no TTL byte: their frames never expire here. */
    (void)tid;
    return false;
}
