/*
 * Beamforming preparation of a result's users (see sched_txbf_prep.h).
 */
#include "sched/sched_txbf_prep.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/mem/pool_mgr_api.h"
#include "wal/wal_peer.h"
#include "wal/wal_txbf.h"

// Decides, user by user, how a scheduling result is beamformed and fills the words that describe
// it. sched_txbf_result_prepare runs sched_txbf_user_select over the users in order; that call
// takes a reference to a stored record, asks for a new sounding, or returns a code saying why not.
// sched_txbf_sounding_setup then fills the user's sub-records and takes a place in the plan, which
// carries over between users, and sched_txbf_cv_layout points them into the stored CV buffer.
// sched_txbf_user_done gives back the user's record and reference and clears the peer's pending
// mark.
static_assert(sizeof(sched_txbf_user_rec) <= SCHED_TXBF_USER_REC_BYTES, "a user record fits its pool element");
static_assert(sizeof(sched_txbf_sub) <= SCHED_TXBF_SUB_BYTES, "a sub-record fits its pool element");

/* The plan's MU slots and positions after a reset. */
#define TXBF_PLAN_MU_SLOTS 2u
#define TXBF_PLAN_MU_POSITIONS 8u
#define TXBF_PLAN_POS_BASE 9u
/* The sounding control word of a slot. */
#define TXBF_CTRL_BASE 0x11000000u
#define TXBF_CTRL_SLOT_STEP 1024u
/* The RU word's global 2-bit value and its fixed bit. */
#define TXBF_RU_WORD_GLOBAL 2u
#define TXBF_RU_WORD_BIT5 (1u << 5)
/* The PHY-class marks of a user's record. */
#define TXBF_UREC_EHT (1u << 15)
#define TXBF_UREC_HE (1u << 14)
/* The peer's two sounding marks. */
#define TXBF_ST_SND_MARK12 (1u << 12)
#define TXBF_ST_SND_MARK13 (1u << 13)
/* The CV header's store mark (byte 3 bit 0). */
#define TXBF_HDR_B3 3u
#define TXBF_HDR_B3_STORE 1u
/* The 6 GHz band and the access point's vdev type. */
#define TXBF_6G_LOW_MHZ 5925u
#define TXBF_6G_HIGH_MHZ 7125u
#define TXBF_VDEV_TYPE_AP 0u
/* The scheduler option that lets a 160 MHz DL MU-MIMO HE result be sounded. */
#define TXBF_OPT_MU_GROUP_160 (1u << 11)

namespace {

uint32_t nss_m1_of(uint32_t rate_code) { return (rate_code >> 5) & 7u; }

bool is_dl_mu_mimo(uint32_t seq) { return seq == SCHED_TXBF_SEQ_DL_MU_MIMO_VHT || seq == SCHED_TXBF_SEQ_DL_MU_MIMO_HE; }

void set_field(uint32_t *w, uint32_t shift, uint32_t width, uint32_t v)
{
    const uint32_t m = ((1u << width) - 1u) << shift;
    *w = (*w & ~m) | ((v << shift) & m);
}

/* The sub-channel mask of the maximum bandwidth: 1, 2, 4, 8 or 16 low bits. */
uint16_t subch_mask(uint32_t max_bw) { return (uint16_t)((1u << (1u << max_bw)) - 1u); }

}  // namespace

uint32_t sched_txbf_ru_end(uint32_t bw)
{
    /* The last 26-tone RU index of 20, 40, 80, 160 and 320 MHz. */
    static const uint8_t k_end[SCHED_TXBF_BWS] = {8, 17, 36, 73, 147};
    return bw < SCHED_TXBF_BWS ? k_end[bw] : 0u;
}

// Turns the last index into a count: 80 MHz gives 37, while an unknown bandwidth gives 0 rather
// than 1.
uint32_t sched_txbf_ru26(uint32_t bw) { return bw < SCHED_TXBF_BWS ? sched_txbf_ru_end(bw) + 1u : 0u; }

void sched_txbf_sounding_plan_reset(sched_txbf_plan *plan, sched_txbf_result *res)
{
    memset(plan->rec, 0, sizeof(plan->rec));
    plan->mu_slots_left = TXBF_PLAN_MU_SLOTS;
    plan->mu_pos_left = TXBF_PLAN_MU_POSITIONS;
    plan->su_count = 0;
    plan->mu_allow = 1;
    res->attempts = 0;
}

// Bits 0-15 hold the maximum bandwidth, 16 the MU mark, 18-20 the PHY class, 22-25 the sequence
// type, 26-28 the streams less one and 29-31 the stream class. sched_txbf_sounding_setup and
// sched_txbf_record_find read fields back by these shifts, so they have to change together.
uint32_t sched_txbf_desc_word(const sched_txbf_result *res, const sched_txbf_user *u)
{
    const uint32_t mu = is_dl_mu_mimo(res->seq_type) ? 1u : 0u;
    return (uint32_t)u->max_bw | mu << 16 | (uint32_t)(u->phy_class & 7u) << 18 | (res->seq_type & 0xFu) << 22 |
           nss_m1_of(u->rate_code) << 26 | (res->stream_class & 7u) << 29;
}

// Sub-records go first, since r holds the pointers to them. Null places are skipped, which lets
// sched_txbf_user_rec_alloc call this on a half-filled record.
static void user_rec_free(sched_txbf_pdev *c, sched_txbf_user_rec *r)
{
    for (auto &row : r->sub)
        for (sched_txbf_sub *&s : row)
            if (s != nullptr) {
                pool_mgr_free_to_pool(c->sub_pool, s);
                s = nullptr;
            }
    pool_mgr_free_to_pool(c->user_pool, r);
}

// Each row gets a sub-record for every bandwidth marked in bw_mask up to max_bw: mask 5 with
// max_bw 2 fills places 0 and 2 and leaves 1 null. A user that already has a record keeps it,
// whatever rows says. u->rec is set only at the end, so a failure leaves it null and returns the
// elements taken so far.
uint32_t sched_txbf_user_rec_alloc(sched_txbf_pdev *c, sched_txbf_user *u, uint32_t rows)
{
    if (u->rec != nullptr)
        return 0;
    if (c == nullptr || rows == 0 || rows > SCHED_TXBF_ROWS_MAX || u->max_bw >= SCHED_TXBF_BWS)
        return 2;
    auto *r = static_cast<sched_txbf_user_rec *>(_pool_alloc(c->user_pool));
    if (r == nullptr)
        return 2;
    memset(r, 0, sizeof(*r));
    r->rows = (uint8_t)rows;
    r->bw_mask = u->bw_mask;
    for (uint32_t row = 0; row < rows; row++)
        for (uint32_t b = 0; b <= u->max_bw; b++) {
            if (!(u->bw_mask & (1u << b)))
                continue;
            auto *s = static_cast<sched_txbf_sub *>(_pool_alloc(c->sub_pool));
            if (s == nullptr) {
                user_rec_free(c, r);
                return 2;
            }
            memset(s, 0, sizeof(*s));
            r->sub[row][b] = s;
        }
    u->rec = r;
    return 0;
}

// Only 0 means a single-row user that is fully set up; sched_txbf_user_select treats 2 and 3 alike
// as failure. The plan's counters move at the end, so an early return leaves them alone, but a
// multi-row MU user takes its slot and still returns 2.
uint32_t sched_txbf_sounding_setup(wal_peer *peer, sched_txbf_user_rec *urec, sched_txbf_plan *plan, uint32_t nss_m1,
                                   uint32_t desc, uint32_t user_idx, const sched_txbf_result *res)
{
    (void)user_idx;
    const bool mu = (desc >> 16) & 1u;
    const uint32_t nss = nss_m1 + 1u, max_bw = desc & 0xFFFFu;
    const wal_peer_txbf *t = wal_peer_txbf_of(peer);
    uint32_t rows = 1;
    if (mu) {
        // The larger of the stream count and w gives the rows. In mode 2, one stream and a
        // non-zero capability field make w 2 and so two rows; in mode 1 the streams alone decide.
        uint32_t w = nss;
        if (res->mu_sounding_mode == 2 && t != nullptr) {
            const uint32_t field = max_bw > 2 ? (t->stream_caps >> 9) & 7u : (t->stream_caps >> 3) & 7u;
            w = field != 0 ? 2u : 1u;
        } else if (res->mu_sounding_mode == 1) {
            w = 1;
        }
        rows = nss > w ? nss : w;
    }
    // The count can only shrink, because rows beyond those allocated have no sub-records; 0 means
    // not set yet.
    urec->rows = (uint8_t)(rows < urec->rows || urec->rows == 0 ? rows : urec->rows);
    urec->nss = (uint8_t)nss;
    if (nss > rows)
        return 3;
    uint32_t slot = 0, pos = 1;
    if (mu) {
        if (plan->mu_slots_left == 0) {
            cmnos_error_trace_record();
            return 3;
        }
        // Slots and positions count up as the remaining numbers fall: the first MU user gets slot
        // 0 and position 9 - 8 = 1, the second slot 1 and position 2. An SU user keeps slot 0 and
        // position 1.
        slot = TXBF_PLAN_MU_SLOTS - plan->mu_slots_left;
        if (plan->mu_pos_left == 0)
            return 2;
        pos = TXBF_PLAN_POS_BASE - plan->mu_pos_left;
    }
    const uint32_t cls = (desc >> 18) & 7u;
    urec->flags &= ~(TXBF_UREC_EHT | TXBF_UREC_HE);
    if (cls == 5)
        urec->flags |= TXBF_UREC_EHT;
    else if (cls == 4)
        urec->flags |= TXBF_UREC_HE;
    urec->slot = (uint8_t)slot;
    // This record is a member of the plan and not on the pdev's list, so it must not be handed to
    // sched_txbf_cbf_buf_free.
    sched_txbf_rec *pr = &plan->rec[slot];
    memset(pr, 0, sizeof(*pr));
    pr->flags = SCHED_TXBF_ST_FILLING << SCHED_TXBF_F_STATE_SHIFT;
    pr->owner = peer;
    for (uint32_t b = 0; b <= max_bw && b < SCHED_TXBF_BWS; b++) {
        if (!(urec->bw_mask & (1u << b)))
            continue;
        sched_txbf_sub *s = urec->sub[0][b];
        if (s == nullptr)
            return 3;
        const uint32_t end = sched_txbf_ru_end(b);
        s->ctrl = TXBF_CTRL_BASE + slot * TXBF_CTRL_SLOT_STEP;
        // Keeps bits 30 and 31 and builds the rest anew. For 80 MHz the end is 36, giving 0x900022
        // below them; sched_txbf_cv_layout later replaces the 36 with the count 37.
        s->ru_word = (s->ru_word & (3u << 30)) | TXBF_RU_WORD_GLOBAL | TXBF_RU_WORD_BIT5 | end << 18;
        s->user_word = end << 12 | (slot + 1u) << 24;
        if (!mu)
            set_field(&s->slot_word, 1, 5, slot);
        s->position = (uint8_t)pos;
        s->ru26 = (uint8_t)sched_txbf_ru26(b);
    }
    if (!mu) {
        plan->su_count++;
    } else {
        plan->mu_slots_left--;
        plan->mu_pos_left--;
    }
    return rows == 1 ? 0u : 2u;
}

// Looks for a complete report of the same feedback kind and PHY class that covers at least the
// user's streams and bandwidth. A record with NC field 1 and bandwidth 2 can serve two streams at
// bandwidth 1, but not three streams. The result is already referenced through u->ref, which
// sched_txbf_user_done gives back.
sched_txbf_rec *sched_txbf_record_find(sched_txbf_user *u, uint32_t desc)
{
    wal_peer_txbf *t = wal_peer_txbf_of(u->peer);
    if (t == nullptr)
        return nullptr;
    const uint32_t want_fb = (desc >> 16) & 1u, nss_m1 = nss_m1_of(u->rate_code);
    for (uint32_t i = 0; i < WAL_PEER_TXBF_SLOTS; i++) {
        sched_txbf_rec *r = t->slot[i];
        /* A record past its lifetime steers no one: released when no
         * queued PPDU uses it, so the next choice asks for a sounding. */
        if (r != nullptr && sched_txbf_rec_expired(r, want_fb)) {
            if (sched_txbf_busy(r) == 0)
                sched_txbf_cbf_buf_free(u->peer->pdev, r);
            continue;
        }
        if (r == nullptr || sched_txbf_state(r) != SCHED_TXBF_ST_COMPLETE || r->cv == nullptr)
            continue;
        if (sched_txbf_field(r->flags, SCHED_TXBF_F_NC_SHIFT, 3) < nss_m1 ||
            sched_txbf_field(r->flags, SCHED_TXBF_F_FB_SHIFT, 2) != want_fb ||
            sched_txbf_field(r->flags, SCHED_TXBF_F_BW2_SHIFT, 3) < u->max_bw || r->phy_class != u->phy_class)
            continue;
        sched_txbf_rec *ref = sched_txbf_sounding_ref(u->peer, i);
        if (ref != nullptr) {
            u->ref = ref;
            return ref;
        }
    }
    return nullptr;
}

bool sched_txbf_peer_snd_capable(const wal_peer_txbf *t)
{
    if (t == nullptr)
        return false;
    /* Past the switch's usual value every peer counts as capable; else
     * both sounding marks, and no sounding of it awaited. */
    if (g_sched_txbf_cfg.su_sounding > 1)
        return true;
    return (t->state & WAL_PEER_TXBF_ST_SND_CAPS) == WAL_PEER_TXBF_ST_SND_CAPS &&
           !(t->state & (WAL_PEER_TXBF_ST_SU_PENDING | WAL_PEER_TXBF_ST_MU_PENDING));
}

// Takes the first living report with the store mark and, unlike sched_txbf_record_find, does not
// compare its shape. Expired ones are counted and passed over, not released. The SU time applies
// because sched_txbf_user_select sends only non-MU users here.
sched_txbf_rec *sched_txbf_no_sounding_pick(sched_txbf_pdev *c, sched_txbf_user *u)
{
    wal_peer_txbf *t = wal_peer_txbf_of(u->peer);
    if (c == nullptr || t == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < WAL_PEER_TXBF_SLOTS; i++) {
        const sched_txbf_rec *r = t->slot[i];
        if (r == nullptr || r->cv == nullptr)
            continue;
        if (sched_txbf_rec_expired(r, 0)) {
            c->stats.nsp_expired++;
            continue;
        }
        if (!(r->cv[TXBF_HDR_B3] & TXBF_HDR_B3_STORE))
            continue;
        sched_txbf_rec *ref = sched_txbf_sounding_ref(u->peer, i);
        if (ref != nullptr) {
            u->ref = ref;
            return ref;
        }
    }
    c->stats.nsp_none++;
    return nullptr;
}

// The result's sounding mark, once set, stays for the following users, while the NDP-only mark is
// set or cleared anew on each call, so the last user to get here decides it.
void sched_txbf_result_flags(sched_txbf_result *res, sched_txbf_user *u)
{
    u->sounding_flags = SCHED_TXBF_UF_SOUND;
    res->g |= SCHED_TXBF_RES_G_SOUNDING;
    const bool ndp_only =
        (g_sched_txbf_cfg.sched_options & SCHED_TXBF_OPT_NDP_ONLY) && u->vdev_type == TXBF_VDEV_TYPE_AP &&
        ((u->cap_half >> 7) & 3u) == 1u && res->seq_type == SCHED_TXBF_SEQ_DL_SU && res->seq_next == 0 &&
        !(res->f & SCHED_TXBF_RES_F_DL_BURST) && (u->phy_class == 4 || u->phy_class == 5) && !u->no_snd_cap;
    if (ndp_only)
        res->g |= SCHED_TXBF_RES_G_NDP_ONLY;
    else
        res->g &= ~SCHED_TXBF_RES_G_NDP_ONLY;
}

// The order of the checks decides which code is reported. User 0 resets the plan, so users must
// come in order from 0 with the same plan. Once the record is allocated, every return leaves
// u->rec set, and possibly u->ref, for sched_txbf_user_done to give back.
uint32_t sched_txbf_user_select(sched_txbf_pdev *c, sched_txbf_plan *plan, sched_txbf_result *res, sched_txbf_user *u,
                                uint32_t i, uint32_t tx_chains)
{
    const bool mu = is_dl_mu_mimo(res->seq_type);
    const bool burst = (res->f & SCHED_TXBF_RES_F_DL_BURST) != 0;
    const uint32_t nss = nss_m1_of(u->rate_code) + 1u;
    wal_peer_txbf *t = wal_peer_txbf_of(u->peer);
    u->sounding_flags = 0;
    if (mu)
        res->attempts += nss;
    if (i == 0)
        sched_txbf_sounding_plan_reset(plan, res);
    if (u->max_bw >= SCHED_TXBF_BWS || u->bw >= SCHED_TXBF_BWS || t == nullptr)
        return SCHED_TXBF_CODE_BAD_BW;
    if (u->no_bf_rate)
        return SCHED_TXBF_CODE_NO_BF_RATE;
    /* A 6 GHz channel of a vdev of that type is not beamformed on. */
    if (u->vdev_type == SCHED_TXBF_VDEV_TYPE_NO_6G && u->vdev_mhz >= TXBF_6G_LOW_MHZ && u->vdev_mhz <= TXBF_6G_HIGH_MHZ)
        return SCHED_TXBF_CODE_6GHZ;
    /* No MU slot left for the user's streams, and no allowance past them. */
    if (mu && plan->mu_slots_left <= nss - 1u && !plan->mu_allow)
        return SCHED_TXBF_CODE_MU_NO_SLOT;
    if (nss == tx_chains)
        return mu ? SCHED_TXBF_CODE_MU_ALL_CHAINS : SCHED_TXBF_CODE_SU_ALL_CHAINS;
    /* A sounding already asked for: the user goes as it is until its
     * report is stored. */
    if (!mu && (((t->state & WAL_PEER_TXBF_ST_SU_PENDING) && g_sched_txbf_cfg.su_sounding == 1) ||
                ((t->state & WAL_PEER_TXBF_ST_MU_PENDING) && g_sched_txbf_cfg.mu_sounding == 1)))
        return SCHED_TXBF_CODE_PENDING;
    if (sched_txbf_user_rec_alloc(c, u, 1) != 0)
        return mu ? SCHED_TXBF_CODE_NO_REC_MEM : SCHED_TXBF_CODE_NO_REC_MEM_SU;
    sched_txbf_user_rec *urec = u->rec;
    urec->subch_mask = subch_mask(u->max_bw);
    const uint32_t desc = sched_txbf_desc_word(res, u);
    if ((desc >> 16) & 1u)
        res->f |= SCHED_TXBF_RES_F_MU;
    else
        res->f &= ~SCHED_TXBF_RES_F_MU;
    // Bits 0-2 hold the stream class, 3-5 the streams less one, 6-7 the grouping, 10-12 the
    // bandwidth, 13 the codebook, 14-15 the PHY class marks and 16-17 the feedback kind. Two MU
    // streams at bandwidth 2 with stream class 0 start as 0x10808.
    urec->flags = (res->stream_class & 7u) | (nss - 1u) << 3 | (uint32_t)u->max_bw << 10 | (mu ? 1u : 0u) << 16;
    /* A peer that needs no sounding, on a vdev that lets it go without
     * one: any of its stored reports that still lives (not in a burst). */
    const bool no_snd = u->vdev_no_snd < 0 && u->no_snd_cap != 0;
    const bool pick = !mu && u->max_bw == 0 && u->phy_class < 3 && no_snd;
    sched_txbf_rec *found =
        pick ? (burst ? nullptr : sched_txbf_no_sounding_pick(c, u)) : sched_txbf_record_find(u, desc);
    if (found != nullptr) {
        // Only the no-sounding pick can lead here, since sched_txbf_record_find accepts complete
        // records alone.
        if (sched_txbf_state(found) == SCHED_TXBF_ST_FILLING)
            return SCHED_TXBF_CODE_FILLING;
        const uint32_t fb = sched_txbf_field(found->flags, SCHED_TXBF_F_FB_SHIFT, 2);
        // The record's own kind replaces the result's; sched_txbf_cv_expiring and
        // sched_txbf_user_done go by it later.
        set_field(&urec->flags, 16, 2, fb);
        set_field(&urec->flags, 6, 2, sched_txbf_field(found->flags, SCHED_TXBF_F_NG_SHIFT, 2));
        set_field(&urec->flags, 13, 1, sched_txbf_field(found->flags, SCHED_TXBF_F_CB_SHIFT, 1));
        /* Steered from the stored CV, whether or not the plan takes it. */
        if (sched_txbf_sounding_setup(u->peer, urec, plan, nss - 1u, desc, i, res) != 0)
            return SCHED_TXBF_CODE_STORED + fb;
        // Must follow the setup, which rewrites the RU words this call refines.
        sched_txbf_cv_layout(res, u);
        const sched_txbf_cfg &g = g_sched_txbf_cfg;
        // Switch 0 drops the steering mark, but the reference stays held until
        // sched_txbf_user_done. Value 1 adds the switch mark, and a higher one leaves it out.
        if (g.bf_switch == 0) {
            u->sounding_flags = 0;
        } else {
            res->g |= SCHED_TXBF_RES_G_STORED;
            const bool raw = (found->flags & 3u) == 1u;
            u->sounding_flags = (uint16_t)((raw ? SCHED_TXBF_UF_STORED_RAW : SCHED_TXBF_UF_STORED) |
                                           (g.bf_switch == 1 ? SCHED_TXBF_UF_SWITCH : 0u));
        }
        return SCHED_TXBF_CODE_STORED + fb;
    }
    if (!mu && !sched_txbf_peer_snd_capable(t)) {
        if (no_snd && !burst) {
            /* It goes without a sounding (and without a record). */
            u->sounding_flags = SCHED_TXBF_UF_NO_SOUNDING;
        } else {
            /* Why the peer cannot be sounded: a sounding mark missing, or
             * a sounding of it still awaited. */
            if (!(t->state & TXBF_ST_SND_MARK13))
                return SCHED_TXBF_CODE_NO_MARK13;
            if (!(t->state & TXBF_ST_SND_MARK12))
                return SCHED_TXBF_CODE_NO_MARK12;
            if (t->state & (WAL_PEER_TXBF_ST_SU_PENDING | WAL_PEER_TXBF_ST_MU_PENDING))
                return SCHED_TXBF_CODE_AWAITED;
            return SCHED_TXBF_CODE_NOT_CAPABLE;
        }
    } else {
        /* A new sounding: the user is sounded in this result, and takes
         * the grouping of the peer's last stored report. */
        sched_txbf_result_flags(res, u);
        set_field(&urec->flags, 6, 2, mu ? (t->bf_word >> 19) & 3u : (t->bf_word >> 21) & 3u);
    }
    // While this mark stands and the matching sounding setting is 1, later SU choices for the peer
    // return the pending code. sched_txbf_user_done clears the mark named by the user record's
    // feedback kind.
    t->state |= mu ? WAL_PEER_TXBF_ST_MU_PENDING : WAL_PEER_TXBF_ST_SU_PENDING;
    if (sched_txbf_sounding_setup(u->peer, urec, plan, nss - 1u, desc, i, res) != 0) {
        u->sounding_flags = 0;
        return SCHED_TXBF_CODE_NO_SOUNDING;
    }
    return SCHED_TXBF_CODE_SOUNDING;
}

// Can be repeated, because u->ref and u->rec end up null. The feedback kind is read before the
// record is freed, and kinds 2 and 3 touch no pending mark.
void sched_txbf_user_done(sched_txbf_pdev *c, sched_txbf_user *u)
{
    if (u == nullptr)
        return;
    wal_peer_txbf *t = wal_peer_txbf_of(u->peer);
    if (u->rec != nullptr && t != nullptr) {
        const uint32_t kind = (u->rec->flags >> 16) & 3u;
        if (kind == 0)
            t->state &= ~WAL_PEER_TXBF_ST_SU_PENDING;
        else if (kind == 1)
            t->state &= ~WAL_PEER_TXBF_ST_MU_PENDING;
    }
    if (c != nullptr)
        sched_txbf_sounding_release(c->pdev, &u->ref);
    if (u->rec != nullptr && c != nullptr)
        user_rec_free(c, u->rec);
    u->rec = nullptr;
}

namespace {

/* Subcarrier groups of the lowest 20 MHz (b 0) and 40 MHz (b 1) of a
 * report, by class (VHT angles, VHT SNRs, HE, EHT), report width (40 MHz,
 * 80 MHz and wider) and grouping; 0 where a grouping has no table. */
enum { k_vht_angle, k_vht_snr, k_he, k_eht, k_classes };
// For example, k_groups[k_he][1][1][1] = 32 is HE, a report of 80 MHz or wider, grouping 1, lowest
// 40 MHz. The 40 MHz rows have 0 in the second column, as there that bandwidth is the whole report
// and is sized by k_unit.
const uint8_t k_groups[k_classes][2][4][2] = {
    {{{54, 0}, {29, 0}, {15, 0}, {0, 0}}, {{56, 117}, {29, 61}, {15, 31}, {0, 0}}},
    {{{29, 0}, {15, 0}, {8, 0}, {0, 0}}, {{29, 61}, {15, 31}, {8, 16}, {0, 0}}},
    {{{61, 0}, {16, 0}, {62, 0}, {16, 0}}, {{62, 125}, {16, 32}, {0, 0}, {0, 0}}},
    {{{61, 0}, {16, 0}, {62, 0}, {16, 0}}, {{62, 125}, {16, 33}, {0, 0}, {0, 0}}},
};
/* The length unit of a bandwidth index's whole report. */
const uint8_t k_unit[SCHED_TXBF_BWS] = {10, 18, 37, 74, 74};
constexpr uint64_t k_addr_bit37 = 1ull << 37;

uint32_t groups_of(uint32_t cls, uint32_t report_bw, uint32_t ng, uint32_t b)
{
    const uint32_t row = report_bw >= 2 ? 1u : 0u;
    return report_bw >= 1 && b < 2 && ng < 4 ? k_groups[cls][row][ng][b] : 0u;
}

/* Words of a span of len 64-bit words at addr that lie before end. */
uint32_t words_within(uint64_t addr, uint32_t len, uint64_t end)
{
    // An address at or past the end gives 0 instead of a wrapped difference. Behind the 24-byte
    // header 2024 bytes remain, so a span there has at most 253 words.
    const uint64_t room = addr < end ? (end - addr) / 8u : 0u;
    return len < room ? len : (uint32_t)room;
}

}  // namespace

// Gives each bandwidth an angle span and an SNR span in the referenced buffer, as an 8-byte
// aligned address, a bit offset and a length in 64-bit words. Bandwidth 0 or 1 below the report's
// width is sized by group counts, the report's own width and indices from 2 up by k_unit, and a
// bandwidth wider than the report gets length 0.
void sched_txbf_cv_layout(const sched_txbf_result *res, sched_txbf_user *u)
{
    const sched_txbf_rec *r = u != nullptr ? u->ref : nullptr;
    sched_txbf_user_rec *urec = u != nullptr ? u->rec : nullptr;
    if (r == nullptr || urec == nullptr || r->cv == nullptr)
        return;
    const uint32_t mu = sched_txbf_field(r->flags, SCHED_TXBF_F_FB_SHIFT, 2) == 1u ? 1u : 0u;
    const uint32_t cb = sched_txbf_field(r->flags, SCHED_TXBF_F_CB_SHIFT, 1);
    const uint32_t ng = sched_txbf_field(r->flags, SCHED_TXBF_F_NG_SHIFT, 2);
    const uint32_t nr = sched_txbf_field(r->flags, SCHED_TXBF_F_NR_SHIFT, 3);
    const uint32_t rbw = sched_txbf_field(r->flags, SCHED_TXBF_F_BW2_SHIFT, 3);
    // Bits of one angle pair, by codebook: 4+2 or 6+4 for SU feedback, 7+5 or 9+7 for MU. Times
    // the NR field this makes one group, so SU, codebook 0 and field 3 give 18 bits.
    const uint32_t g = mu ? (cb ? 16u : 12u) : (cb ? 10u : 6u);
    const uint32_t a = g * nr;
    const uint64_t data = sched_txbf_cv_buf_bus(r->cv) + SCHED_TXBF_CV_HDR_BYTES;
    const uint64_t end = sched_txbf_cv_buf_bus(r->cv) + SCHED_TXBF_CV_BUF_BYTES;
    const bool other_enc = res != nullptr && res->cv_enc != 0 && (r->first_word >> 16) != 0xFFFFu;
    const uint32_t rbw_unit = rbw < SCHED_TXBF_BWS ? k_unit[rbw] : 0u;
    for (uint32_t b = 0; b <= u->max_bw && b < SCHED_TXBF_BWS; b++) {
        sched_txbf_sub *s = urec->sub[0][b];
        if (!(urec->bw_mask & (1u << b)) || s == nullptr)
            continue;
        uint32_t start = 0, n = 0, m = 0, unit = 0;
        if (b > rbw || other_enc) {
            /* nothing of the report steers this bandwidth */
        } else if (b == rbw || b >= 2) {
            unit = k_unit[b];
        } else {
            const uint32_t cls = r->phy_class == 3 ? k_vht_angle : r->phy_class == 5 ? k_eht : k_he;
            n = groups_of(cls, rbw, ng, b);
            m = cls == k_vht_angle ? groups_of(k_vht_snr, rbw, ng, b) : n;
        }
        const uint32_t o = a * start;
        s->angle_addr = (data + ((o / 8u) & 0xFFF8u)) | k_addr_bit37;
        s->angle_bit_off = (uint16_t)(o & 62u);
        // Rounds up to whole words. An 80 MHz HE report with grouping 1 and 18 bits a group has 16
        // groups in its lowest 20 MHz: 288 bits, so (288 + 63) / 64 = 5 words. With n and unit
        // both 0 the result is 0.
        s->angle_len = (uint16_t)((a * n + 512u * unit + (o & 62u) + 63u) / 64u);
        // The SNRs lie behind the whole angle area, so the offset depends on the report's width
        // and not on b. For 80 MHz that is 512 * 37 / 8 = 2368 bytes, outside the 2048-byte
        // buffer, and the clipping below makes the length 0.
        const uint32_t p = 512u * rbw_unit + 4u * start;
        s->snr_addr = (data + ((p / 8u) & 0xFFF8u)) | k_addr_bit37;
        s->snr_bit_off = (uint16_t)(p & 60u);
        s->snr_len = mu ? (uint16_t)((4u * m + 128u * unit + (p & 60u) + 63u) / 64u) : 0u;
        /* The baseband reads the spans from the CV buffer: none reaches
         * past its end (a wide report's SNRs may start beyond it). */
        s->angle_len = (uint16_t)words_within(s->angle_addr & ~k_addr_bit37, s->angle_len, end);
        s->snr_len = (uint16_t)words_within(s->snr_addr & ~k_addr_bit37, s->snr_len, end);
        s->fb_word = r->fb_word;
        s->fb_word2 = r->fb_word2;
        s->asnr = r->asnr;
        s->ru26 = (uint8_t)sched_txbf_ru26(b);
        s->ru_word = (s->ru_word & ~(0xFFFu << 6) & ~(0xFFFu << 18)) | sched_txbf_ru26(b) << 18;
        s->zero = 0;
    }
}

// Also true for a record already past its time. With lead 5, now 65534 and expiry 2 leave 4 ms, so
// it is due; an expiry 10 ms ago leaves 65526, above 0x8000, and reads as passed. Lead 0 turns the
// test off, and the expiry switch plays no part.
bool sched_txbf_cv_expiring(const sched_txbf_user *u)
{
    const uint32_t lead = g_sched_txbf_cfg.cv_lead_ms;
    if (u == nullptr || u->ref == nullptr || lead == 0)
        return false;
    const uint32_t mu = u->rec != nullptr ? (u->rec->flags >> 16) & 1u : 0u;
    const uint32_t expiry = mu ? u->ref->mu_expiry_ms : u->ref->su_expiry_ms;
    /* Time left until the expiry, by 16-bit wrapped difference. */
    const uint16_t left = (uint16_t)(expiry - ((uint32_t)cmnos_time_ms() & 0xFFFFu));
    return left <= lead || left > 0x8000u;
}

// Restricts only a mode 2 result whose first user has bandwidth 3: it needs the option bit and at
// least two users with sounding flags. Everything else passes, empty input included.
bool sched_txbf_mu_group_ok(const sched_txbf_result *res, const sched_txbf_user *users, uint32_t n)
{
    if (res == nullptr || users == nullptr || n == 0 || res->tx_mode != 2 || users[0].max_bw != 3)
        return true;
    if (!(g_sched_txbf_cfg.sched_options & TXBF_OPT_MU_GROUP_160))
        return false;
    uint32_t marked = 0;
    for (uint32_t i = 0; i < n; i++)
        if (users[i].sounding_flags != 0)
            marked++;
    return marked > 1;
}

// Returns 0 with the result untouched when beamforming is suspended or the result is OFDMA, and 3
// when a user's code stops it, which does not happen in a burst. On 3 only the failing user is
// given back; those before it keep their records and references until sched_txbf_user_done is
// called for them.
uint32_t sched_txbf_result_prepare(sched_txbf_pdev *c, sched_txbf_plan *plan, sched_txbf_result *res,
                                   sched_txbf_user *users, uint32_t n, uint32_t tx_chains)
{
    if (c == nullptr || plan == nullptr || res == nullptr || users == nullptr || g_wal_txbf_suspend != 0 ||
        res->seq_type == SCHED_TXBF_SEQ_DL_OFDMA_HE || res->seq_type == SCHED_TXBF_SEQ_DL_OFDMA_EHT)
        return 0;
    res->sounding_needed = 0;
    res->reserved = 0;
    const bool burst = (res->f & SCHED_TXBF_RES_F_DL_BURST) != 0;
    for (uint32_t i = 0; i < n; i++)
        if (sched_txbf_user_select(c, plan, res, &users[i], i, tx_chains) < SCHED_TXBF_GO && !burst) {
            sched_txbf_user_done(c, &users[i]);
            return 3;
        }
    const sched_txbf_cfg &g = g_sched_txbf_cfg;
    const bool mu_mode = res->tx_mode == 1 || res->tx_mode == 2;
    if (n != 0 && g.sounding_option && res->attempts < SCHED_TXBF_ATTEMPTS_MAX &&
        sched_txbf_mu_group_ok(res, users, n) && !(res->h & SCHED_TXBF_RES_H_ML_SU) && users[0].max_bw < 3 &&
        res->cv_enc == 0 && mu_mode)
        res->sounding_needed = 1;
    if (mu_mode && (res->g & SCHED_TXBF_RES_G_SOUNDING)) {
        /* A user steered by a record that is about to expire keeps it
         * for the refresh (its reference already holds it busy). */
        for (uint32_t i = 0; i < n; i++)
            if (users[i].ref != nullptr && sched_txbf_cv_expiring(&users[i])) {
                users[i].sounding_flags = SCHED_TXBF_UF_RESERVED;
                res->reserved++;
            }
        // The stored mark survives only if every user was reserved: with two users and one near
        // expiry, reserved is 1 and the mark goes.
        if (res->reserved != n)
            res->g &= ~SCHED_TXBF_RES_G_STORED;
    }
    return 0;
}
