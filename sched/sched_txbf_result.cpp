/*
 * The beamforming of a QoS pass's downlink result (see sched_txbf_prep.h,
 * sched_txbf_qos_result): the result builder hands each DL SU and DL
 * MU-MIMO result here once its users and rates are chosen.
 *
 * Each user whose peer this device beamforms towards (its Txbfer mark)
 * and whose rate is HE goes through the per-user choice of the
 * preparation: a stored sounding record that steers it marks the user
 * beamformed (SCHED_UF_TXBF), which its PPDU's rate entry carries to the
 * MAC; a user with no record left (none yet, or its record expired) that
 * needs a new sounding makes the scheduler sound it at once: the HE NDP
 * Announcement naming the result's beamformees that need one (up to two:
 * the users of a DL SU burst or of a DL MU-MIMO result are sounded
 * together), the NDP, and, when the announcement names more than one or
 * asks for MU feedback, the BFRP Trigger (wal_txbf_sounding_send).  The
 * user goes without beamforming in that PPDU; its report comes back
 * through the CBF ring and steers the next ones.
 *
 * The choice's beamforming record goes back when the result is built:
 * what the PPDU needs of it is the mark.  The reference to the stored
 * record moves into the result's user record and from there into the
 * schedule command's user, so the record stays busy until the command
 * completes (or is dropped) and its user is freed: a record whose
 * lifetime ends meanwhile, or whose peer goes away, is released then.  The peer's pending mark of a sounding that was sent stays until
 * the report is stored (the CBF drain clears it) or, for a sounding that
 * is never answered, until the next result finds it left over from an
 * earlier sounding one lifetime old, so an unanswered sounding is asked
 * again after one lifetime and never more often.
 *
 * Runs on "WLAN_SCHED0" inside the QoS pass; nothing is allocated but
 * the preparation's pool records, which go back before it returns.
 */
#include <cstring>

#include "platform/cmnos/cmnos_timer.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_txmode.h"
#include "sched/sched_txbf_prep.h"
#include "wal/wal_peer.h"
#include "wal/wal_rate.h"
#include "wal/wal_rc_pdev.h"
#include "wal/wal_txbf.h"
#include "wal/wal_vdev.h"

namespace {

sched_txbf_plan g_plan;
/* The SU lifetime a peer starts with, for a peer whose own is 0. */
constexpr uint32_t k_default_life_ms = 100;

bool he_rate(uint32_t rate_code) { return wal_rc_preamble(rate_code) == WAL_RATE_PREAMBLE_HE; }

uint32_t now_ms() { return (uint32_t)cmnos_time_ms(); }

/* A pending mark left over from a sounding sent one lifetime ago or
 * longer clears: its report never came. */
void stale_pending_clear(wal_peer_txbf *t)
{
    const uint32_t pend = WAL_PEER_TXBF_ST_SU_PENDING | WAL_PEER_TXBF_ST_MU_PENDING;
    if (!(t->state & pend))
        return;
    const uint32_t life = t->su_cv_lifetime_ms != 0 ? t->su_cv_lifetime_ms : k_default_life_ms;
    if ((uint32_t)(now_ms() - t->sounded_ms) >= life)
        t->state &= ~pend;
}

}  // namespace

uint32_t sched_txbf_qos_result(sched_pdev_ctxt *ctx, sch_result *res)
{
    if (ctx == nullptr || res == nullptr || ctx->pdev == nullptr)
        return 0;
    const uint32_t m = res->tx_mode;
    const bool mu = m == 1 || m == 2;
    if (m != 0 && !mu)
        return 0;
    sched_txbf_pdev *c = sched_txbf_pdev_get(ctx->pdev);
    if (c == nullptr)
        return 0;
    sched_txbf_user users[SCHED_MAX_USERS];
    sched_user_rec *recs[SCHED_MAX_USERS];
    uint32_t n = 0;
    for (sched_user_rec *u = res->dl.head; u != nullptr && n < SCHED_MAX_USERS; u = u->next) {
        wal_peer_txbf *t = wal_peer_txbf_of(u->peer);
        if (t == nullptr || !(t->state & WAL_PEER_TXBF_ST_BFER) || u->tidq == nullptr)
            continue;
        const uint32_t bw = u->bw_idx < SCHED_BWS ? u->bw_idx : 0u;
        const uint32_t rix = u->rix[bw] < RATE_TABLE_SIZE ? u->rix[bw] : u->rix[0];
        if (rix >= RATE_TABLE_SIZE || !he_rate(wal_rate_table.rows[rix].rate_code))
            continue;
        stale_pending_clear(t);
        sched_txbf_user &x = users[n];
        memset(&x, 0, sizeof(x));
        x.peer = u->peer;
        x.rate_code = wal_rate_table.rows[rix].rate_code;
        x.bw = x.max_bw = (uint8_t)bw;
        x.phy_class = 4;
        x.bw_mask = (uint16_t)(1u << bw);
        const wal_vdev *v = u->peer->vdev;
        if (v != nullptr) {
            x.vdev_type = (uint8_t)v->vdev_type;
            x.vdev_mhz = v->bss != nullptr ? v->bss->chan_freq : 0u;
        }
        recs[n++] = u;
    }
    if (n == 0)
        return 0;
    sched_txbf_result r{};
    r.seq_type = mu ? SCHED_TXBF_SEQ_DL_MU_MIMO_HE : SCHED_TXBF_SEQ_DL_SU;
    if (res->flags & SCH_RES_F_DL_BURST)
        r.f |= SCHED_TXBF_RES_F_DL_BURST;
    r.stream_class = res->stream_cls[0];
    const uint32_t chains = wal_pdev_get_num_chains(ctx->pdev);
    wal_peer *sound[WAL_TXBF_SOUND_USERS];
    uint32_t n_sound = 0, steered = 0;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t code = sched_txbf_user_select(c, &g_plan, &r, &users[i], i, chains);
        if (code >= SCHED_TXBF_CODE_STORED && code < SCHED_TXBF_CODE_SOUNDING) {
            recs[i]->uflags |= SCHED_UF_TXBF;
            steered++;
            /* The PPDU holds the record until it completes: the reference
             * moves into the result's user (a user holds one). */
            if (recs[i]->txbf_ref != nullptr)
                sched_txbf_sounding_release(ctx->pdev, &recs[i]->txbf_ref);
            recs[i]->txbf_ref = users[i].ref;
            users[i].ref = nullptr;
        }
        /* One sounding names the result's users that need one, up to
         * two; a user beyond them asks again in a later result. */
        const bool sounding = code == SCHED_TXBF_CODE_SOUNDING &&
                              (users[i].sounding_flags & SCHED_TXBF_UF_SOUND) == SCHED_TXBF_UF_SOUND &&
                              n_sound < WAL_TXBF_SOUND_USERS;
        sched_txbf_user_done(c, &users[i]);
        if (!sounding)
            continue;
        wal_peer_txbf *t = wal_peer_txbf_of(users[i].peer);
        t->state |= mu ? WAL_PEER_TXBF_ST_MU_PENDING : WAL_PEER_TXBF_ST_SU_PENDING;
        t->sounded_ms = now_ms();
        sound[n_sound++] = users[i].peer;
    }
    if (n_sound != 0)
        (void)wal_txbf_sounding_send(ctx->pdev, sound, n_sound, mu ? 1u : 0u, recs[0]->bw_idx);
    return steered;
}
