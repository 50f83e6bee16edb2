/*
 * Broadcast TWT on the access point: the schedules a vdev announces in its
 * beacons and the peers that are their members.
 *
 * The host creates a schedule (add dialog with the broadcast flag), changes
 * it (the same again, with a persistence: the beacons announce the old and
 * the new parameters that many times before the new ones apply) and deletes
 * it (delete dialog without a peer: the beacons announce the teardown that
 * many times); a station asks to join one with a broadcast setup frame (id
 * 0: a new schedule of its own) and leaves it with a reject or a teardown.
 * Each schedule keeps its own SP timer, which moves its target wake time
 * from SP to SP, and every change re-evaluates the vdev's peers through the
 * adaptor (twt_ap_adapt.cpp).
 *
 * Everything but ap_btwt_update_ie runs on the pdev's scheduler thread.
 * The beacon builder calls ap_btwt_update_ie from the beacon's thread; it
 * reads the schedules and moves their countdowns under the MAC's mutex,
 * which the scheduler thread also holds while it changes a schedule's
 * lists, countdown or parameters.  The deletion and the application of
 * pending parameters a countdown ends in are posted back to the scheduler
 * thread as message 103 (kinds 25 and 24), so that they happen after the
 * beacon that announced them; a post that finds no room leaves the
 * countdown at 0, and the next beacon posts again.
 *
 * Input from stations and the host is checked before use: ids above 31
 * are refused, a schedule never holds more than 100 members, a station
 * never holds more than 8 SP-bearing agreements, and the element never
 * grows past its one-octet length or its buffer.
 */
#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "platform/util/sm.h"
#include "sched/twt_ap.h"
#include "sched/twt_ap_internal.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_vdev.h"

#define BTWT_LOG_MODULE 78u
#define BTWT_POOL_PRIO 9u
#define BTWT_TU_US 1024u
// Clearing these ten low bits puts a target wake time on a 1024 us boundary, rounding it down.
#define BTWT_TWT_LOW_MASK 0x3FFull
/* A target wake time the AP chooses lies this far after the beacon reference. */
#define BTWT_AP_OFFSET_US 32768u
/* Host offsets: the top byte 0xFE marks the low 24 bits as the offset. */
#define BTWT_HOST_OFFSET_MARK 0xFEu
#define BTWT_HOST_OFFSET_MASK 0xFFFFFFu
// A countdown is stored as persistence + 1 in one octet. 254 gives 255, which fits; 255 would wrap
// to 0, which the beacon builder reads as a countdown that has run out.
#define BTWT_PERSIST_MAX 254u
/* Schedule information of a set: members present, members full. */
#define BTWT_SCHED_MEMBERS 1u
#define BTWT_SCHED_FULL 2u
#define BTWT_IE_MAX_LEN 255u
/* Longest timer arm; a later SP is looked at again then. */
#define BTWT_MAX_DELAY_US 0x7FFFFFFFull

/* ---- lookups ------------------------------------------------------------------------ */

twt_ap_btwt_session_t *ap_btwt_get_session(twt_ap_vdev *tv, uint32_t btwt_id)
{
    // A null vdev and an unknown id give the same null result, so callers have one case to test.
    if (tv == nullptr)
        return nullptr;
    for (twt_ap_btwt_session_t *bs = tv->btwt_head; bs != nullptr; bs = bs->vdev_next)
        if (bs->btwt_id == btwt_id)
            return bs;
    return nullptr;
}

uint32_t ap_btwt_is_member(const twt_peer *tp, uint32_t btwt_id)
{
    // The range test has to come before the shift, because shifting a 32-bit value by 32 or more
    // is undefined. A null peer or an id outside the range counts as not a member.
    return tp != nullptr && btwt_id < TWT_BTWT_IDS && (tp->btwt_member_bitmap & (1u << btwt_id)) != 0 ? 1u : 0u;
}

static uint32_t popcount32(uint32_t v) { return (uint32_t)__builtin_popcount(v); }

// Adds the peer's individual sessions, counted from its list, to its broadcast memberships,
// counted from the bitmap. Three sessions and a bitmap of 0x5 give 5. Membership of schedule 0
// counts like the others.
uint32_t twt_ap_sp_agreements(const twt_peer *tp)
{
    uint32_t n = 0;
    for (const twt_ap_twt_session_t *s = tp->sess_head; s != nullptr; s = s->peer_next)
        n++;
    return n + popcount32(tp->btwt_member_bitmap);
}

// Reads the block in force, not the pending one. host_block sets the flag, so a schedule that a
// station made becomes the host's once a host update to it has been applied, and emptied_check
// then leaves it alone.
static bool host_created(const twt_ap_btwt_session_t *bs) { return (bs->cur.flags & TWT_BP_F_HOST) != 0; }

/* ---- SP timing ---------------------------------------------------------------------- */

static void arm(twt_ap_btwt_session_t *bs, uint64_t us)
{
    // When the delay is cut to the limit, sp_timer_fn wakes early, finds the target still ahead
    // and arms again for the rest.
    cmnos_timer_arm(&bs->sp_timer, us < BTWT_MAX_DELAY_US ? us : BTWT_MAX_DELAY_US, 0);
}

static uint64_t tsf_of(const twt_ap_btwt_session_t *bs) { return twt_ap_vdev_tsf(bs->tvdev->vdev); }

static void sp_start(twt_ap_btwt_session_t *bs)
{
    const uint64_t tsf = tsf_of(bs);
    // The end is reckoned from the target wake time and not from now, so a late timer does not
    // lengthen the SP. With a target of 1000000, a duration of 8192 and a TSF of 1000300, the
    // timer gets 7892 us. If the end has already passed, it gets 0 and the SP ends at once.
    const uint64_t end = bs->cur.target_wake_time + bs->cur.wake_dura_us;
    // This flag tells sp_timer_fn that the next expiry ends an SP instead of starting one.
    bs->state_flags |= TWT_BS_F_IN_SP;
    arm(bs, (end > tsf ? end : tsf) - tsf);
    ap_twt_txpz_arbiter_vdev(bs->tvdev);
}

/* Ends the SP (or starts the schedule): the target wake time moves to the
 * next SP not yet begun and the timer waits for it. */
static void sp_end(twt_ap_btwt_session_t *bs)
{
    twt_ap_pdev *tpd = bs->tvdev->tpdev;
    // The beacon thread reads the target wake time under this mutex, so the new value must be
    // stored while it is held.
    kora_mutex_lock(&tpd->lock);
    const uint64_t tsf = tsf_of(bs);
    const uint64_t t = bs->cur.target_wake_time;
    const uint32_t iv = bs->cur.wake_intvl_us;
    // A target still in the future is kept as it is, which is how a new schedule waits for its
    // first SP. The zero test also protects the modulo below.
    if (iv != 0 && tsf > t) {
        // Finds the latest SP start at or before now, then steps one interval past it. With t =
        // 1000, iv = 500 and tsf = 2200 the remainder is 200, n is 2000 and the new target 2500.
        // Missed SPs are skipped in one step, and an SP that would start exactly now counts as
        // begun.
        uint64_t n = tsf - (tsf - t) % iv;
        if (n == t || n <= tsf)
            n += iv;
        bs->cur.target_wake_time = n;
    }
    bs->state_flags &= (uint8_t) ~(TWT_BS_F_IN_SP | TWT_BS_F_SP_CLEAR);
    const uint64_t next = bs->cur.target_wake_time;
    kora_mutex_unlock(&tpd->lock);
    // A target equal to the present TSF gives a delay of 0, and the timer function then starts the
    // SP.
    arm(bs, next > tsf ? next - tsf : 0);
    ap_twt_txpz_arbiter_vdev(bs->tvdev);
}

// One timer serves both edges of the SP, and TWT_BS_F_IN_SP decides which edge an expiry stands
// for.
static void sp_timer_fn(cmnos_timer *t, uint32_t arg)
{
    (void)t;
    auto *bs = (twt_ap_btwt_session_t *)(uintptr_t)arg;
    // An expiry for a session that is not active returns without arming again, so the chain of SPs
    // stops there.
    if (sm_hdr_cur(bs->sm_hdr) != TWT_BS_ACTIVE)
        return;
    if (bs->state_flags & TWT_BS_F_IN_SP) {
        sp_end(bs);
        return;
    }
    const uint64_t tsf = tsf_of(bs);
    if (bs->cur.target_wake_time > tsf)
        arm(bs, bs->cur.target_wake_time - tsf); /* woken before a far start */
    else
        sp_start(bs);
}

// Used once new parameters are in place, at creation and when an update is applied. Going through
// sp_end drops an SP that was running on the old parameters and moves a target that has passed to
// the next SP.
static void sp_restart(twt_ap_btwt_session_t *bs)
{
    cmnos_timer_disarm(&bs->sp_timer);
    sp_end(bs);
}

/* ---- membership --------------------------------------------------------------------- */

static void member_add(twt_ap_btwt_session_t *bs, twt_peer *tp)
{
    // The shift is defined because ap_btwt_create_session refuses ids of TWT_BTWT_IDS and above.
    const uint32_t bit = 1u << bs->btwt_id;
    if (tp->btwt_member_bitmap & bit)
        return;
    // A full schedule drops the join and returns nothing to say so. A caller that depends on the
    // result has to test the membership again, as ap_btwt_setup_tx_completion does before it
    // stores TIDs.
    if (bs->members >= TWT_BTWT_MAX_MEMBERS) {
        cmnos_error_trace_record();
        return;
    }
    // The peer's bit, the schedule's count and the peer's count describe the same fact and must
    // change together. The bit is the one tested, so adding a member twice does not count it
    // twice.
    tp->btwt_member_bitmap |= bit;
    bs->members++;
    tp->btwt_members++;
}

static void member_remove(twt_ap_btwt_session_t *bs, twt_peer *tp)
{
    const uint32_t bit = 1u << bs->btwt_id;
    if ((tp->btwt_member_bitmap & bit) == 0)
        return;
    tp->btwt_member_bitmap &= ~bit;
    // The bit was set, so a count of 0 here means the counts and the bitmap disagree. That is
    // traced, and the tests below keep the unsigned counts from wrapping.
    if (bs->members == 0 || tp->btwt_members == 0)
        cmnos_error_trace_record();
    if (bs->members != 0)
        bs->members--;
    if (tp->btwt_members != 0)
        tp->btwt_members--;
    // The restricted TIDs are indexed by schedule id. Clearing them here keeps a later membership
    // under the same id from inheriting them.
    tp->rtwt_dl_tids[bs->btwt_id] = 0;
    tp->rtwt_ul_tids[bs->btwt_id] = 0;
}

// Returns 1 to refuse a persistence and 0 to allow it. A countdown that is already running may be
// kept or lengthened but not shortened: at a countdown of 5, a persistence of 4 gives 5 again and
// passes, while 3 would give 4 and is refused.
uint32_t ap_btwt_check_persist(const twt_ap_btwt_session_t *bs, uint32_t persistence, uint32_t check_limit)
{
    if (check_limit && persistence > BTWT_PERSIST_MAX) {
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "ap_btwt_check_persist error: b_twt_persistence(%u) > 254", persistence);
        return 1;
    }
    // Without one of these two flags the countdown holds its idle value, which says nothing about
    // beacons still to come, so it is not compared.
    if ((bs->state_flags & (TWT_BS_F_TEARDOWN | TWT_BS_F_UPDATE)) != 0 && persistence + 1u < bs->countdown) {
        WLAN_LOG(TWT_LOG_MODULE,
                 TWT_LOG_ERR,
                 "ap_btwt_check_persist error: reducing more than 1, cur=%u, new=%u",
                 bs->countdown,
                 persistence);
        return 1;
    }
    return 0;
}

// Only marks the schedule. ap_btwt_update_ie counts down in the beacons and, once at 0, posts the
// deletion. It decrements before it writes, so a persistence of 2 is stored as 3 and the beacons
// carry 2, 1 and 0; the beacon after those omits the set and posts.
static uint32_t teardown_start(twt_ap_btwt_session_t *bs, uint32_t persistence)
{
    if (ap_btwt_check_persist(bs, persistence, 1) != 0)
        return 1;
    twt_ap_pdev *tpd = bs->tvdev->tpdev;
    kora_mutex_lock(&tpd->lock);
    bs->countdown = (uint8_t)(persistence + 1u);
    // A teardown replaces an update in progress. If the message to apply that update is already
    // queued, ap_btwt_apply_pending finds TWT_BS_F_UPDATE cleared and does nothing.
    bs->state_flags = (uint8_t)((bs->state_flags | TWT_BS_F_TEARDOWN) & ~(TWT_BS_F_UPDATE | TWT_BS_F_APPLY_POSTED));
    kora_mutex_unlock(&tpd->lock);
    return 0;
}

/* After every membership change: a schedule a station made starts its
 * teardown once empty, and stops it when a member comes back. */
static void emptied_check(twt_ap_btwt_session_t *bs)
{
    const twt_ap_pdev *tpd = bs->tvdev->tpdev;
    // Host schedules stay up without members, and a control flag turns the automatic teardown off
    // for the whole pdev.
    if ((tpd->ctrl_flags & TWT_AP_CF_BTWT_NO_AUTO_TD) != 0 || host_created(bs))
        return;
    // TWT_BS_F_EMPTIED keeps repeated calls on an empty schedule from starting the teardown again.
    // ap_btwt_create_session does not call this function, so a schedule just made for a station is
    // not torn down while the answer to its first member is still on its way.
    if (bs->members == 0 && (bs->state_flags & TWT_BS_F_EMPTIED) == 0) {
        // Taking one off cancels the one teardown_start adds, so a nonzero countdown keeps its
        // value: 10 gives a persistence of 9 and is stored as 10 again. That also satisfies the
        // rule against shortening. A countdown of 0 becomes 1.
        const uint32_t p = bs->countdown != 0 ? bs->countdown - 1u : 0u;
        if (teardown_start(bs, p) == 0)
            bs->state_flags |= TWT_BS_F_EMPTIED;
    } else if (bs->members != 0 && (bs->state_flags & TWT_BS_F_EMPTIED) != 0) {
        // Reached only when the teardown was marked as caused by emptiness. A teardown the host
        // asked for while the schedule had members lacks TWT_BS_F_EMPTIED and goes on.
        kora_mutex_lock(&bs->tvdev->tpdev->lock);
        bs->state_flags &= (uint8_t) ~(TWT_BS_F_TEARDOWN | TWT_BS_F_EMPTIED);
        bs->countdown = TWT_BTWT_COUNTDOWN_IDLE;
        kora_mutex_unlock(&bs->tvdev->tpdev->lock);
    }
}

/* ---- creation and deletion ---------------------------------------------------------- */

/* ---- the broadcast machine ---------------------------------------------------------- */

namespace {

/* Events and their data. */
#define TWT_BS_EVT_CREATE 0u /* bs_create_data */
#define TWT_BS_EVT_UPDATE 1u /* a parameter block */
#define TWT_BS_EVT_DELETE 2u
// The id stands first, so it is the word that bs_trace_info copies from a create event into the
// transition log.
struct bs_create_data {
    uint32_t btwt_id;
    twt_ap_btwt_params block;
};
static_assert(sizeof(bs_create_data) <= TWT_BS_SM_PAYLOAD, "a create event fits the machine's payload");

/* Sessions that entered deleted, freed once the outermost dispatch of
 * the machine has returned (the framework still writes a session's
 * instance word after its handlers). */
uint32_t g_bs_depth;
// Head of a list chained through mac_next, which is free for this use once the session has left
// the pdev's list.
twt_ap_btwt_session_t *g_bs_reap;

void bs_reap()
{
    while (g_bs_reap != nullptr) {
        // The link and the pool are both reached through the record, so the head moves on before
        // the record goes back to the pool.
        twt_ap_btwt_session_t *bs = g_bs_reap;
        g_bs_reap = bs->mac_next;
        pool_mgr_free(bs->tvdev->tpdev->pools->btwt, bs);
    }
}

// All events to a session pass through here. After a delete sent from outside any handler, the
// record is already back in the pool when this returns, so the caller must not touch the session
// again.
void bs_post(twt_ap_btwt_session_t *bs, uint32_t event, const void *data, uint32_t len)
{
    sm_obj *sm = bs->tvdev->tpdev->btwt_sm;
    if (sm == nullptr)
        return;
    // A handler may send further events. The depth makes sure that only the outermost call frees
    // records, while inner dispatches can still be using them.
    g_bs_depth++;
    sm_dispatch(sm, &bs->sm_hdr, bs, (uint16_t)event, (uint16_t)len, const_cast<void *>(data));
    if (--g_bs_depth == 0)
        bs_reap();
}

void bs_go(twt_ap_btwt_session_t *bs, uint32_t state)
{
    sm_state_change(bs->tvdev->tpdev->btwt_sm, &bs->sm_hdr, bs, (uint8_t)state);
}

int bs_init(void *arg, uint16_t event, uint16_t len, void *data)
{
    auto *bs = (twt_ap_btwt_session_t *)arg;
    // Any event but a complete create is reported as not handled, and the session stays in its
    // initial state.
    if (event != TWT_BS_EVT_CREATE || data == nullptr || len < sizeof(bs_create_data))
        return 0;
    bs_create_data d;
    memcpy(&d, data, sizeof(d));
    // The session is already on the vdev's list, and the beacon builder skips it until it is
    // active. The block and the countdown must therefore be filled in before the state change
    // below.
    bs->cur = d.block;
    bs->countdown = TWT_BTWT_COUNTDOWN_IDLE;
    bs_go(bs, TWT_BS_ACTIVE);
    return 1;
}

int bs_active(void *arg, uint16_t event, uint16_t len, void *data)
{
    auto *bs = (twt_ap_btwt_session_t *)arg;
    twt_ap_pdev *tpd = bs->tvdev->tpdev;
    switch (event) {
    case TWT_BS_EVT_UPDATE:
        if (data == nullptr || len < sizeof(twt_ap_btwt_params))
            return 0;
        // The beacon builder reads the block, the flags and the countdown under this mutex.
        // Changing all three in one locked step keeps a beacon from mixing old and new parameters.
        kora_mutex_lock(&tpd->lock);
        memcpy(&bs->cur, data, sizeof(bs->cur));
        // With these flags cleared and the countdown idle, the next beacon announces the new block
        // as an ordinary accepted schedule.
        bs->state_flags &= (uint8_t) ~(TWT_BS_F_UPDATE | TWT_BS_F_APPLY_POSTED);
        bs->countdown = TWT_BTWT_COUNTDOWN_IDLE;
        kora_mutex_unlock(&tpd->lock);
        // sp_end takes the same mutex, so the restart has to follow the unlock.
        sp_restart(bs);
        return 1;
    case TWT_BS_EVT_DELETE:
        // Both transitions happen within one event: the first stops the SP timer, the second takes
        // the session out of its lists. The record remains valid until bs_post frees it after the
        // dispatch.
        bs_go(bs, TWT_BS_DELETING);
        bs_go(bs, TWT_BS_DELETED);
        return 1;
    default: return 0;
    }
}

void bs_deleting_entry(void *arg)
{
    auto *bs = (twt_ap_btwt_session_t *)arg;
    cmnos_timer_disarm(&bs->sp_timer);
}

/* Entering deleted: the session leaves its members, its id and both
 * lists; the record goes once the dispatch has returned. */
void bs_deleted_entry(void *arg)
{
    auto *bs = (twt_ap_btwt_session_t *)arg;
    twt_ap_vdev *tv = bs->tvdev;
    twt_ap_pdev *tpd = tv->tpdev;
    cmnos_timer_disarm(&bs->sp_timer);
    bs->state_flags &= (uint8_t) ~(TWT_BS_F_TEARDOWN | TWT_BS_F_EMPTIED | TWT_BS_F_IN_SP);
    // The session holds a count of its members but no list, so every peer of the vdev is visited;
    // member_remove ignores those that are not members.
    for (twt_peer *p = tv->peer_head; p != nullptr; p = p->next)
        member_remove(bs, p);
    kora_mutex_lock(&tpd->lock);
    // From here the id can be given to a new schedule. The bit, the count and the lists change
    // under one lock, so the beacon thread sees the schedule either whole or gone.
    tv->btwt_bitmap &= ~(1u << bs->btwt_id);
    if (tv->btwt_count != 0)
        tv->btwt_count--;
    twt_ap_btwt_session_t *prev = nullptr;
    for (twt_ap_btwt_session_t *c = tv->btwt_head; c != nullptr; prev = c, c = c->vdev_next)
        if (c == bs) {
            (prev != nullptr ? prev->vdev_next : tv->btwt_head) = c->vdev_next;
            if (tv->btwt_tail == bs)
                tv->btwt_tail = prev;
            break;
        }
    // The same removal for the pdev-wide list, which is linked through mac_next instead of
    // vdev_next.
    prev = nullptr;
    for (twt_ap_btwt_session_t *c = tpd->btwt_head; c != nullptr; prev = c, c = c->mac_next)
        if (c == bs) {
            (prev != nullptr ? prev->mac_next : tpd->btwt_head) = c->mac_next;
            if (tpd->btwt_tail == bs)
                tpd->btwt_tail = prev;
            break;
        }
    kora_mutex_unlock(&tpd->lock);
    WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_INFO, "ap_btwt_session_free: session id:%d", bs->btwt_id);
    // The peers are evaluated after the memberships are gone, so the result no longer includes
    // this schedule.
    ap_twt_txpz_arbiter_vdev(tv);
    // Both links are overwritten here, so a loop that deletes sessions must fetch its next element
    // beforehand, as ap_btwt_delete_all does.
    bs->vdev_next = nullptr;
    bs->mac_next = g_bs_reap;
    g_bs_reap = bs;
}

// Reports every event as handled, so one that arrives during or after deletion is swallowed
// without effect.
int bs_gone(void *, uint16_t, uint16_t, void *) { return 1; }

const sm_state_row k_bs_rows[] = {
    {TWT_BS_INIT, nullptr, nullptr, bs_init},
    {TWT_BS_ACTIVE, nullptr, nullptr, bs_active},
    {TWT_BS_DELETING, bs_deleting_entry, nullptr, bs_gone},
    {TWT_BS_DELETED, bs_deleted_entry, nullptr, bs_gone},
};
const sm_desc k_bs_desc = {TWT_BS_INIT, 4, k_bs_rows};

/* The transition log's words: the vdev, then the session's id, member
 * count, state flags and countdown packed in one word and the event's
 * first data word in the next. */
void bs_trace_info(void *arg, sm_trace_rec *rec)
{
    const auto *bs = (const twt_ap_btwt_session_t *)arg;
    const wal_vdev *vdev = bs->tvdev != nullptr ? bs->tvdev->vdev : nullptr;
    rec->vdev_id = vdev != nullptr ? (int32_t)vdev->vdev_id : -1;
    // From the top octet down: countdown, state flags, members, id. A countdown of 3, flags 0x02,
    // 5 members and id 7 read as 0x03020507.
    rec->extra =
        (uint32_t)bs->countdown << 24 | (uint32_t)bs->state_flags << 16 | (uint32_t)bs->members << 8 | bs->btwt_id;
    // Events with no data, such as a delete, leave the second word untouched.
    if (rec->data != nullptr && rec->length >= 4)
        memcpy(&rec->extra2, rec->data, 4);
}

}  // namespace

sm_obj *ap_btwt_sm_create(void)
{
    return sm_create(TWT_BS_SM_POOL, TWT_BS_SM_PAYLOAD, BTWT_LOG_MODULE, &k_bs_desc, nullptr, bs_trace_info);
}

/* ---- creation and deletion ---------------------------------------------------------- */

twt_ap_btwt_session_t *ap_btwt_create_session(twt_ap_vdev *tv, uint32_t btwt_id, const twt_ap_btwt_params *p)
{
    twt_ap_pdev *tpd = tv != nullptr ? tv->tpdev : nullptr;
    // A duplicate id is refused by its bit in the bitmap, and the range test comes first so that
    // the shift is defined. Null is the answer to each refusal, and nothing has been changed by
    // then.
    if (tpd == nullptr || p == nullptr || tpd->btwt_sm == nullptr || btwt_id >= TWT_BTWT_IDS ||
        tv->btwt_count >= TWT_BTWT_IDS || (tv->btwt_bitmap & (1u << btwt_id)) != 0)
        return nullptr;
    auto *bs = tpd->pools->btwt != nullptr
                   ? (twt_ap_btwt_session_t *)pool_mgr_alloc_by_prio(tpd->pools->btwt, BTWT_POOL_PRIO)
                   : nullptr;
    if (bs == nullptr) {
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "POOL ALLOC FAILURE");
        return nullptr;
    }
    memset(bs, 0, sizeof(*bs));
    bs->tvdev = tv;
    bs->btwt_id = (uint8_t)btwt_id;
    bs->create_id = (uint8_t)btwt_id;
    // The idle countdown and the machine's header are set before the session is linked, because
    // the beacon builder can look at both as soon as the list holds the session.
    bs->countdown = TWT_BTWT_COUNTDOWN_IDLE;
    sm_event_hdr_init(tpd->btwt_sm, &bs->sm_hdr);
    cmnos_mutex_init(&bs->lock);
    plat_timer_init(&bs->sp_timer, sp_timer_fn, (uint32_t)(uintptr_t)bs);
    bs->sp_timer.flags |= CMNOS_TIMER_F_ARM_REARM;
    kora_mutex_lock(&tpd->lock);
    // The bit, the count and both lists are updated under the mutex because the beacon thread
    // walks the vdev's list. Adding at the tail keeps the sets in the beacon in order of creation.
    tv->btwt_bitmap |= 1u << btwt_id;
    tv->btwt_count++;
    if (tv->btwt_tail != nullptr)
        tv->btwt_tail->vdev_next = bs;
    else
        tv->btwt_head = bs;
    tv->btwt_tail = bs;
    if (tpd->btwt_tail != nullptr)
        tpd->btwt_tail->mac_next = bs;
    else
        tpd->btwt_head = bs;
    tpd->btwt_tail = bs;
    kora_mutex_unlock(&tpd->lock);
    bs_create_data d;
    d.btwt_id = btwt_id;
    d.block = *p;
    // Handling this event copies the block into cur and makes the session active. Both are needed
    // by sp_restart below: it computes the target from cur, and the timer function ignores a
    // session that is not active.
    bs_post(bs, TWT_BS_EVT_CREATE, &d, sizeof(d));
    // Schedule 0 takes in every peer the vdev has at this moment, without a setup frame.
    // member_add still stops at the member limit.
    if (btwt_id == 0)
        for (twt_peer *p2 = tv->peer_head; p2 != nullptr; p2 = p2->next)
            member_add(bs, p2);
    sp_restart(bs);
    WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_INFO, "ap_btwt_create_session: session created for session id=%d", btwt_id);
    return bs;
}

static void session_free(twt_ap_btwt_session_t *bs) { bs_post(bs, TWT_BS_EVT_DELETE, nullptr, 0); }

void ap_btwt_delete_all(twt_ap_vdev *tv)
{
    if (tv == nullptr)
        return;
    twt_ap_btwt_session_t *next;
    for (twt_ap_btwt_session_t *bs = tv->btwt_head; bs != nullptr; bs = next) {
        // The session may be freed by the next call, so its link is read first.
        next = bs->vdev_next;
        session_free(bs);
    }
}

/* ---- the host's requests ------------------------------------------------------------ */

/* The host's parameters must be what a broadcast set can carry. */
static bool host_block_valid(const twt_ap_dialog_params *p)
{
    uint32_t exp;
    // These limits follow from what put_set writes. The duration is one octet of whole units,
    // hence 1 to 255 units with no remainder; the interval is sent as mantissa and exponent, so an
    // exponent must exist for it. An interval longer than the duration lets each SP end before the
    // next begins.
    return p->wake_dura_us >= TWT_WAKE_DUR_UNIT_US && p->wake_dura_us <= 0xFFu * TWT_WAKE_DUR_UNIT_US &&
           p->wake_dura_us % TWT_WAKE_DUR_UNIT_US == 0 && twt_intvl_2_exponent(p->wake_intvl_us, p->mantissa, &exp) &&
           p->wake_intvl_us > p->wake_dura_us && p->b_twt_recommendation <= TWT_RT_FLOW_MASK;
}

static void host_block(twt_ap_btwt_params *b, const twt_ap_dialog_params *p, wal_vdev *vdev)
{
    memset(b, 0, sizeof(*b));
    b->wake_dura_us = (uint16_t)p->wake_dura_us;
    b->wake_intvl_us = p->wake_intvl_us;
    b->mantissa = p->mantissa;
    // A value of 0xFE001000 gives an offset of 4096 us. One without the mark, such as 0x00001000,
    // is ignored and the default of 32768 us is used.
    b->twt_offset_us = (p->twt_offset_us >> 24) == BTWT_HOST_OFFSET_MARK ? p->twt_offset_us & BTWT_HOST_OFFSET_MASK
                                                                         : BTWT_AP_OFFSET_US;
    // With a beacon reference of 1000000 and the default offset the sum is 1032768, which is
    // rounded down to 1032192, or 1008 times 1024.
    b->target_wake_time = (twt_ap_vdev_bcn_ref(vdev) + b->twt_offset_us) & ~BTWT_TWT_LOW_MASK;
    b->flags = TWT_BP_F_HOST;
    if (p->flags & TWT_PS_F_TRIGGER)
        b->flags |= TWT_BP_F_TRIGGER;
    if (p->flags & TWT_PS_F_UNANNOUNCED)
        b->flags |= TWT_BP_F_UNANNOUNCED;
    b->recommendation = p->b_twt_recommendation;
    b->link_id_bitmap = p->link_id_bitmap;
    b->rtwt_dl_tids = p->rtwt_dl_tids;
    b->rtwt_ul_tids = p->rtwt_ul_tids;
}

void ap_btwt_host_add(twt_ap_vdev *tv, const twt_ap_dialog_params *p, uint32_t persistence)
{
    const uint32_t id = p->dialog_id;
    if (id >= TWT_BTWT_IDS || !host_block_valid(p)) {
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "ap_btwt_host_add: invalid parameters, session_id=%d", id);
        return;
    }
    twt_ap_btwt_params b;
    // The target is computed now, though an update may be applied many beacons later. The restart
    // at that point moves a target that has passed forward by whole intervals.
    host_block(&b, p, tv->vdev);
    twt_ap_btwt_session_t *bs = ap_btwt_get_session(tv, id);
    // A new schedule starts at once. There are no old parameters to announce, so the persistence
    // plays no part.
    if (bs == nullptr) {
        (void)ap_btwt_create_session(tv, id, &b);
        return;
    }
    /* The countdown is an octet of the beacon's sets: a persistence that
     * does not fit it is refused as for a teardown. */
    if (ap_btwt_check_persist(bs, persistence, 1) != 0)
        return;
    twt_ap_pdev *tpd = tv->tpdev;
    kora_mutex_lock(&tpd->lock);
    // The pending block, the countdown and the flag are set in one locked step, so no beacon can
    // announce a half-written block.
    bs->pend = b;
    bs->countdown = (uint8_t)(persistence + 1u);
    bs->state_flags |= TWT_BS_F_UPDATE;
    kora_mutex_unlock(&tpd->lock);
}

void ap_btwt_host_del(twt_ap_vdev *tv, uint32_t id, uint32_t persistence)
{
    if (id == TWT_AP_DIALOG_ALL) {
        // teardown_start marks schedules and unlinks none, so the list can be walked directly.
        // Each schedule judges the persistence against its own countdown, and a refusal by one
        // does not stop the rest.
        for (twt_ap_btwt_session_t *bs = tv->btwt_head; bs != nullptr; bs = bs->vdev_next)
            (void)teardown_start(bs, persistence);
        return;
    }
    twt_ap_btwt_session_t *bs = id < TWT_BTWT_IDS ? ap_btwt_get_session(tv, id) : nullptr;
    if (bs == nullptr) {
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "ap_btwt_session == NULL, session_id=%d", id);
        return;
    }
    (void)teardown_start(bs, persistence);
}

void ap_btwt_apply_pending(twt_ap_vdev *tv, uint32_t id)
{
    twt_ap_btwt_session_t *bs = id < TWT_BTWT_IDS ? ap_btwt_get_session(tv, id) : nullptr;
    if (bs == nullptr) {
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "btwt get session failure");
        cmnos_error_trace_record();
        return;
    }
    // The update may have been replaced by a teardown while the message was queued; teardown_start
    // clears this flag, and the pending block is then left unused.
    if ((bs->state_flags & TWT_BS_F_UPDATE) == 0)
        return;
    const twt_ap_btwt_params b = bs->pend;
    bs_post(bs, TWT_BS_EVT_UPDATE, &b, sizeof(b));
}

void ap_btwt_delete_now(twt_ap_vdev *tv, uint32_t id)
{
    twt_ap_btwt_session_t *bs = id < TWT_BTWT_IDS ? ap_btwt_get_session(tv, id) : nullptr;
    // The beacon builder posts the deletion in each beacon that finds the countdown at 0, so a
    // second message can arrive after the schedule has gone. It is logged and dropped.
    if (bs == nullptr) {
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "%d: session not found: session_id=%d", TWT_AP_EVT_BTWT_DELETE, id);
        return;
    }
    session_free(bs);
}

void ap_btwt_vdev_mode(twt_ap_vdev *tv, uint32_t old_mode, uint32_t new_mode)
{
    // Matches the tests in ap_btwt_setup_frame_handler, where a broadcast agreement needs a mode
    // above 1 and a restricted one a mode above 2.
    if (new_mode < 2) {
        ap_btwt_delete_all(tv);
        return;
    }
    /* Leaving restricted TWT clears every member's restricted TID bitmaps. */
    if (old_mode == 3 && new_mode == 2)
        for (twt_ap_btwt_session_t *bs = tv->btwt_head; bs != nullptr; bs = bs->vdev_next)
            for (twt_peer *p = tv->peer_head; p != nullptr; p = p->next) {
                // Memberships survive this change; the members lose just their restricted TIDs.
                if (!ap_btwt_is_member(p, bs->btwt_id))
                    continue;
                p->rtwt_dl_tids[bs->btwt_id] = 0;
                p->rtwt_ul_tids[bs->btwt_id] = 0;
                WLAN_LOG(TWT_LOG_MODULE,
                         TWT_LOG_INFO,
                         "twt_ap_vdev_config_cmd_handler: RTWT support Disabled for session id=%d",
                         bs->btwt_id);
            }
}

/* ---- stations' frames --------------------------------------------------------------- */

/* The set of a session's block as a frame carries it. */
static void set_of_block(d_param_set *s, const twt_ap_btwt_session_t *bs, const twt_ap_btwt_params *b)
{
    memset(s, 0, sizeof(*s));
    s->flow_id = b->recommendation;
    s->btwt_id = bs->btwt_id;
    s->persistence = TWT_BTWT_COUNTDOWN_IDLE;
    // Accept is the default command; unsolicited overwrites it when it removes a station.
    s->setup_cmd = TWT_CMD_ACCEPT;
    s->wake_dura_us = b->wake_dura_us;
    s->wake_intvl_us = b->wake_intvl_us;
    s->mantissa = b->mantissa;
    s->target_wake_time = b->target_wake_time;
    s->flags = (uint8_t)(((b->flags & TWT_BP_F_TRIGGER) ? TWT_PS_F_TRIGGER : 0u) |
                         ((b->flags & TWT_BP_F_UNANNOUNCED) ? TWT_PS_F_UNANNOUNCED : 0u) | TWT_PS_F_IMPLICIT);
    s->link_id_bitmap = b->link_id_bitmap;
    s->rtwt_dl_tids = b->rtwt_dl_tids;
    s->rtwt_ul_tids = b->rtwt_ul_tids;
}

// The context comes back in ap_btwt_setup_tx_completion, which decides by it whether the station
// joins or leaves. A failed send is only logged, and no membership is changed here.
static void send_answer(twt_peer *tp, twt_setup_details *det, uint32_t ctx)
{
    det->twt_ie.num_sets = 1;
    if (twt_ap_send_setup(tp, det, ctx) != 0)
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "%d: broadcast setup answer not sent, ctx=%d", tp->peer_id, ctx);
}

static void reject(twt_peer *tp, const twt_setup_details *rx, const d_param_set *set)
{
    twt_setup_details *det = twt_ap_scratch();
    memset(det, 0, TWT_SETUP_DETAILS_BYTES(1));
    det->dialog_token = rx->dialog_token;
    det->twt_ie.flags = (uint8_t)(rx->twt_ie.flags & ~(TWT_IE_F_INFO_DIS | TWT_IE_F_WAKE_DUR_UNIT));
    // The station gets its own set back with the command changed. The request bit is cleared below
    // because the frame is now an answer.
    det->sets[0] = *set;
    det->sets[0].setup_cmd = TWT_CMD_REJECT;
    det->sets[0].flags = (uint8_t)((det->sets[0].flags & ~TWT_PS_F_REQUEST) | TWT_PS_F_IMPLICIT);
    // The marker for a missing time is replaced, so that it is not sent as if it were a real
    // target wake time.
    if (det->sets[0].target_wake_time == TWT_TWT_NOT_GIVEN)
        det->sets[0].target_wake_time = 0;
    send_answer(tp, det, TWT_AP_CTX_BTWT_REJECT);
}

static void accept(twt_peer *tp, const twt_setup_details *rx, const d_param_set *set, const twt_ap_btwt_session_t *bs)
{
    twt_setup_details *det = twt_ap_scratch();
    memset(det, 0, TWT_SETUP_DETAILS_BYTES(1));
    det->dialog_token = rx->dialog_token;
    det->twt_ie.flags = TWT_IE_F_BROADCAST | TWT_IE_F_NEGO_LOW;
    // The answer carries the schedule's parameters in force, which can differ from those the
    // station asked for. The TIDs below are the exception: they come from the request, and the
    // completion handler stores them for a restricted schedule.
    set_of_block(&det->sets[0], bs, &bs->cur);
    det->sets[0].rtwt_dl_tids = set->rtwt_dl_tids;
    det->sets[0].rtwt_ul_tids = set->rtwt_ul_tids;
    send_answer(tp, det, TWT_AP_CTX_BTWT_ACCEPT);
}

static uint32_t first_free_id(const twt_ap_vdev *tv)
{
    // Starts at 1 because id 0 in a request means a new schedule and is not assigned here. With
    // bits 0 to 2 set in the bitmap the result is 3; with all of 1 to 31 taken there is none.
    for (uint32_t id = 1; id < TWT_BTWT_IDS; id++)
        if ((tv->btwt_bitmap & (1u << id)) == 0)
            return id;
    return TWT_AP_NO_SESSION_ID;
}

void ap_btwt_setup_frame_handler(twt_peer *tp, const twt_setup_details *rx, const d_param_set *set)
{
    twt_ap_vdev *tv = tp->tvdev;
    if (tv == nullptr || tv->vdev == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    // A peer without the broadcast capability flag gets no answer at all, unlike the refusals
    // below.
    if ((tp->flags & TWT_PEER_F_BTWT) == 0)
        return;
    const uint32_t id = set->btwt_id;
    if (set->flow_id == TWT_B_RECOMMEND_RTWT && ((tp->flags & TWT_PEER_F_RTWT) == 0 || tv->twt_mode <= 2)) {
        WLAN_LOG(TWT_LOG_MODULE,
                 TWT_LOG_ERR,
                 "ap_btwt_setup_frame_handler(!twt_peer->flags.cap_rtwt): peer=%d, session_id=%d",
                 tp->peer_id,
                 id);
        reject(tp, rx, set);
        return;
    }
    // The frame must be a request for an implicit agreement, the vdev's mode must allow broadcast
    // TWT, and a trigger-enabled schedule also needs the station's capability for it.
    const bool ok = twt_ap_enabled(tv->tpdev) && !twt_ap_peer_uapsd(tp) && (set->flags & TWT_PS_F_REQUEST) != 0 &&
                    (set->flags & TWT_PS_F_IMPLICIT) != 0 && tv->twt_mode > 1 &&
                    ((set->flags & TWT_PS_F_TRIGGER) == 0 || (tp->caps & TWT_PEER_CAP_TRIG_TWT) != 0);
    /* A station holds at most 8 agreements with SPs: the window query
     * takes no more. */
    const bool room = ap_btwt_is_member(tp, id) != 0 || twt_ap_sp_agreements(tp) < MAX_TWT_SESSION_PER_STA;
    if (!ok || !room) {
        if (!room)
            WLAN_LOG(TWT_LOG_MODULE,
                     TWT_LOG_ERR,
                     "ap_btwt_setup_frame_handler: peer=%d has max SP agreements, session_id=%d",
                     tp->peer_id,
                     id);
        if (twt_ap_vdev_beaconing(tv))
            reject(tp, rx, set);
        return;
    }
    twt_ap_btwt_session_t *bs = id != 0 ? ap_btwt_get_session(tv, id) : nullptr;
    if (bs == nullptr) {
        // A nonzero id without a schedule creates one under that very id. An id out of range gets
        // through to ap_btwt_create_session, which returns null, and the request is rejected.
        const uint32_t nid = id != 0 ? id : first_free_id(tv);
        if (nid == TWT_AP_NO_SESSION_ID) {
            reject(tp, rx, set);
            return;
        }
        // TWT_BP_F_HOST stays clear in this block, which lets emptied_check tear the schedule down
        // when its last member leaves.
        twt_ap_btwt_params b = {};
        b.wake_dura_us = set->wake_dura_us;
        b.wake_intvl_us = set->wake_intvl_us;
        b.mantissa = set->mantissa;
        if (set->flags & TWT_PS_F_TRIGGER)
            b.flags |= TWT_BP_F_TRIGGER;
        if (set->flags & TWT_PS_F_UNANNOUNCED)
            b.flags |= TWT_BP_F_UNANNOUNCED;
        // A station may leave the time to the AP, which then uses the same offset and rounding as
        // for a host schedule without an offset. A time the station gives is taken as it stands.
        if (set->target_wake_time == TWT_TWT_NOT_GIVEN) {
            b.target_wake_time = (twt_ap_vdev_bcn_ref(tv->vdev) + BTWT_AP_OFFSET_US) & ~BTWT_TWT_LOW_MASK;
            b.twt_offset_us = BTWT_AP_OFFSET_US;
        } else {
            b.target_wake_time = set->target_wake_time;
            b.twt_offset_us = TWT_OFFSET_TWT_GIVEN;
        }
        b.recommendation = set->flow_id;
        b.link_id_bitmap = set->link_id_bitmap;
        bs = ap_btwt_create_session(tv, nid, &b);
        if (bs == nullptr) {
            WLAN_LOG(TWT_LOG_MODULE,
                     TWT_LOG_ERR,
                     "ap_btwt_setup_frame_handler(!ap_btwt_session): peer=%d, session_id=%d",
                     tp->peer_id,
                     nid);
            reject(tp, rx, set);
            return;
        }
    }
    // A full schedule still answers a station that is already a member, since accepting it again
    // does not raise the count.
    if (bs->members >= TWT_BTWT_MAX_MEMBERS && ap_btwt_is_member(tp, bs->btwt_id) == 0) {
        WLAN_LOG(TWT_LOG_MODULE,
                 TWT_LOG_ERR,
                 "ap_btwt_setup_frame_handler(!ap_btwt_session): session has max peers already! peer=%d, "
                 "session_id=%d",
                 tp->peer_id,
                 bs->btwt_id);
        reject(tp, rx, set);
        return;
    }
    // The station is not yet a member. It joins in ap_btwt_setup_tx_completion when the answer has
    // been acknowledged.
    accept(tp, rx, set, bs);
}

static void unsolicited(twt_ap_vdev *tv, twt_peer *tp, uint32_t id, uint32_t dl, uint32_t ul, bool invite)
{
    twt_ap_btwt_session_t *bs = id < TWT_BTWT_IDS ? ap_btwt_get_session(tv, id) : nullptr;
    if (bs == nullptr || tp == nullptr || tp->tvdev != tv) {
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "btwt get session failure");
        return;
    }
    const bool member = ap_btwt_is_member(tp, id) != 0;
    // Inviting a member or removing a station that is not one changes nothing, so no frame is
    // sent.
    if (invite == member)
        return;
    if (bs->cur.recommendation == TWT_B_RECOMMEND_RTWT && (tp->flags & TWT_PEER_F_RTWT) == 0) {
        if (invite)
            WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "ap_btwt_invite_sta: R-TWT not enabled on this peer:%d", tp->peer_id);
        else
            WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "ap_btwt_remove_sta: R-TWT not enabled on this peer:%d", tp->peer_id);
        return;
    }
    twt_setup_details *det = twt_ap_scratch();
    memset(det, 0, TWT_SETUP_DETAILS_BYTES(1));
    // No request is being answered, so there is no token to repeat.
    det->dialog_token = 0;
    det->twt_ie.flags = TWT_IE_F_BROADCAST | TWT_IE_F_NEGO_LOW | TWT_IE_F_UNSOLICITED;
    set_of_block(&det->sets[0], bs, &bs->cur);
    // A TID bitmap of 0 from the caller stands for the schedule's own, so 0 cannot be used to ask
    // for no TIDs.
    det->sets[0].rtwt_dl_tids = dl != 0 ? (uint8_t)dl : bs->cur.rtwt_dl_tids;
    det->sets[0].rtwt_ul_tids = ul != 0 ? (uint8_t)ul : bs->cur.rtwt_ul_tids;
    det->sets[0].setup_cmd = invite ? TWT_CMD_ACCEPT : TWT_CMD_REJECT;
    send_answer(tp, det, invite ? TWT_AP_CTX_BTWT_INVITE : TWT_AP_CTX_BTWT_REMOVE);
}

void ap_btwt_invite_sta(twt_ap_vdev *tv, twt_peer *tp, uint32_t btwt_id, uint32_t dl_tids, uint32_t ul_tids)
{
    unsolicited(tv, tp, btwt_id, dl_tids, ul_tids, true);
}

void ap_btwt_remove_sta(twt_ap_vdev *tv, twt_peer *tp, uint32_t btwt_id, uint32_t dl_tids, uint32_t ul_tids)
{
    unsolicited(tv, tp, btwt_id, dl_tids, ul_tids, false);
}

void ap_btwt_peer_leave(twt_peer *tp, uint32_t id)
{
    twt_ap_btwt_session_t *bs = id < TWT_BTWT_IDS ? ap_btwt_get_session(tp->tvdev, id) : nullptr;
    if (bs == nullptr) {
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "%d: session not found: session_id=%d", tp->peer_id, id);
        return;
    }
    // The member must be gone before emptied_check looks at the count, and the peer is evaluated
    // last so that it sees the final membership.
    member_remove(bs, tp);
    emptied_check(bs);
    ap_twt_txpz_arbiter(tp);
}

void ap_btwt_peer_leave_all(twt_peer *tp)
{
    twt_ap_btwt_session_t *bs = tp->tvdev->btwt_head;
    while (bs != nullptr) {
        twt_ap_btwt_session_t *next = bs->vdev_next;
        // Schedule 0 is kept, since its membership comes from being on the vdev and not from a
        // negotiation. emptied_check only marks a schedule, so the list stays intact during the
        // walk.
        if (bs->btwt_id != 0 && ap_btwt_is_member(tp, bs->btwt_id)) {
            member_remove(bs, tp);
            emptied_check(bs);
        }
        bs = next;
    }
    ap_twt_txpz_arbiter(tp);
}

void ap_btwt_peer_gone(twt_peer *tp)
{
    // Here schedule 0 is included, because the peer itself is going away.
    for (twt_ap_btwt_session_t *bs = tp->tvdev->btwt_head; bs != nullptr; bs = bs->vdev_next)
        member_remove(bs, tp);
}

void ap_btwt_setup_tx_completion(uint32_t ctx, twt_peer *tp, const twt_setup_details *det, uint32_t acked)
{
    // Without an acknowledgement the station may not have seen the frame, so the membership stays
    // as it was. A delivered reject has nothing to change either.
    if (!acked || ctx == TWT_AP_CTX_BTWT_REJECT)
        return;
    if ((det->twt_ie.flags & TWT_IE_F_BROADCAST) == 0) {
        cmnos_error_trace_record();
        return;
    }
    // The count is capped so that the loop stays within the parameter sets a frame can hold.
    const uint32_t n = det->twt_ie.num_sets <= TWT_MAX_PARAM_SETS ? det->twt_ie.num_sets : TWT_MAX_PARAM_SETS;
    for (uint32_t i = 0; i < n; i++) {
        const d_param_set *s = &det->sets[i];
        twt_ap_btwt_session_t *bs = ap_btwt_get_session(tp->tvdev, s->btwt_id);
        if (bs == nullptr) {
            WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "btwt get session failure");
            cmnos_error_trace_record();
            break;
        }
        if (ctx == TWT_AP_CTX_BTWT_REMOVE) {
            member_remove(bs, tp);
        } else {
            /* Joins past the limits never reach the member list. */
            if (!ap_btwt_is_member(tp, bs->btwt_id) && twt_ap_sp_agreements(tp) >= MAX_TWT_SESSION_PER_STA) {
                cmnos_error_trace_record();
                continue;
            }
            member_add(bs, tp);
            // member_add can refuse at the member limit, so the membership is tested again before
            // the TIDs are stored. They are kept for restricted schedules alone.
            if (bs->cur.recommendation == TWT_B_RECOMMEND_RTWT && ap_btwt_is_member(tp, bs->btwt_id)) {
                tp->rtwt_dl_tids[bs->btwt_id] = s->rtwt_dl_tids;
                tp->rtwt_ul_tids[bs->btwt_id] = s->rtwt_ul_tids;
            }
        }
        emptied_check(bs);
    }
    ap_twt_txpz_arbiter(tp);
}

/* ---- the beacon's element ----------------------------------------------------------- */

static void wr16(uint8_t *p, uint32_t v)
{
    // Low octet first, as the element's 16-bit fields require.
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

/* One 9-octet broadcast set of a block. */
static void put_set(uint8_t *p, const twt_ap_btwt_session_t *bs, const twt_ap_btwt_params *b, uint32_t cmd,
                    uint32_t persistence)
{
    uint32_t exp = 0;
    // An interval that has no exponent for its mantissa is traced and sent with exponent 0, so the
    // set keeps its length and the sets after it stay in place.
    if (!twt_intvl_2_exponent(b->wake_intvl_us, b->mantissa, &exp)) {
        cmnos_error_trace_record();
        exp = 0;
    }
    // The implicit bit is left out here, because ap_btwt_update_ie sets it on the last set of the
    // element alone.
    uint32_t rt = ((cmd & TWT_RT_CMD_MASK) << TWT_RT_CMD_SHIFT) |
                  ((uint32_t)(b->recommendation & TWT_RT_FLOW_MASK) << TWT_RT_FLOW_SHIFT) |
                  ((exp & TWT_RT_EXP_MASK) << TWT_RT_EXP_SHIFT);
    if (b->flags & TWT_BP_F_TRIGGER)
        rt |= TWT_RT_TRIGGER;
    if (b->flags & TWT_BP_F_UNANNOUNCED)
        rt |= TWT_RT_FLOW_TYPE;
    wr16(p, rt);
    wr16(p + 2, (uint32_t)((b->target_wake_time >> TWT_B_TWT_SHIFT) & TWT_B_TWT_MASK));
    // The duration goes out in units, so a remainder would be lost; host_block_valid demands a
    // whole number of them. The set runs: type in octets 0 and 1, time in 2 and 3, duration in 4,
    // mantissa in 5 and 6, schedule information in 7 and 8.
    p[4] = (uint8_t)(b->wake_dura_us / TWT_WAKE_DUR_UNIT_US);
    wr16(p + 5, b->mantissa);
    // No members gives 0, 1 to 99 members give 1, and 100 gives 2.
    const uint32_t sched =
        bs->members >= TWT_BTWT_MAX_MEMBERS ? BTWT_SCHED_FULL : (bs->members != 0 ? BTWT_SCHED_MEMBERS : 0u);
    wr16(p + 7,
         (sched << TWT_BI_SCHED_SHIFT) | ((uint32_t)(bs->btwt_id & TWT_BI_ID_MASK) << TWT_BI_ID_SHIFT) |
             ((persistence & 0xFFu) << TWT_BI_PERSIST_SHIFT));
}

// Reports false both when no post function is installed and when the post fails. The length covers
// the event's header and the id, which is all this message carries.
static void post_kind(uint32_t kind, twt_ap_vdev *tv, uint32_t id, bool *posted)
{
    twt_ap_event e = {};
    e.kind = kind;
    e.a = tv->vdev;
    e.u.btwt_id = id;
    twt_ap_ops *o = twt_ap_ops_get();
    *posted = o->post_event != nullptr && o->post_event(&e, TWT_AP_EVT_HDR_BYTES + sizeof(uint32_t)) == 0;
}

// Writes one element holding the vdev's active schedules, and returns 1 if it holds at least one
// set. Each call stands for one beacon, since it moves the countdowns on; calling it twice for a
// beacon would shorten the announcement.
uint32_t ap_btwt_update_ie(wal_vdev *vdev, uint8_t *buf)
{
    twt_ap_vdev *tv = twt_ap_vdev_of(vdev);
    if (tv == nullptr || buf == nullptr || tv->btwt_head == nullptr)
        return 0;
    twt_ap_pdev *tpd = tv->tpdev;
    kora_mutex_lock(&tpd->lock);
    buf[0] = TWT_IE_ID;
    buf[2] = (uint8_t)(2u << TWT_CTRL_NEGO_SHIFT);
    // The length starts at 1 for the control octet in buf[2]; the id and length octets are not
    // counted.
    uint32_t len = 1;
    uint8_t *last = nullptr;
    for (twt_ap_btwt_session_t *bs = tv->btwt_head; bs != nullptr; bs = bs->vdev_next) {
        if (sm_hdr_cur(bs->sm_hdr) != TWT_BS_ACTIVE)
            continue;
        const bool td = (bs->state_flags & TWT_BS_F_TEARDOWN) != 0;
        // A teardown takes precedence, so a schedule marked with both is announced as ending.
        const bool up = !td && (bs->state_flags & TWT_BS_F_UPDATE) != 0;
        // The set with persistence 0 went out in an earlier beacon, so the schedule is left out
        // now and its deletion requested. The countdown stays at 0, and later beacons ask again
        // until the session is gone.
        if (td && bs->countdown == 0) {
            bool posted;
            post_kind(TWT_AP_EVT_BTWT_DELETE, tv, bs->btwt_id, &posted);
            continue;
        }
        /* The update's last beacon, or one after it whose apply is still on its way. */
        const bool apply = up && (bs->countdown == 0 || (bs->state_flags & TWT_BS_F_APPLY_POSTED) != 0);
        // While an update counts down, the old and the new parameters are sent as a pair.
        const uint32_t sets = up && !apply ? 2u : 1u;
        const uint32_t need = sets * TWT_B_PARAM_SET_LEN;
        // With 9 octets a set, 28 sets make a length of 253, and one more would give 262, past
        // what the length octet holds. A pair that does not fit is skipped whole, and a later
        // schedule with a single set may still fit.
        if (len + need > BTWT_IE_MAX_LEN || TWT_IE_HDR_LEN + len + need > AP_BTWT_IE_BUF_BYTES)
            continue; /* left for a later beacon, its countdown untouched */
        uint8_t *p = buf + TWT_IE_HDR_LEN + len;
        if (apply) {
            if (bs->countdown == 0) {
                bool posted;
                post_kind(TWT_AP_EVT_BTWT_REAPPLY, tv, bs->btwt_id, &posted);
                // Once the message is queued, the flag keeps later beacons on this branch without
                // posting again. If the post fails, the countdown stays at 0 and the next beacon
                // retries.
                if (posted) {
                    bs->countdown = TWT_BTWT_COUNTDOWN_IDLE;
                    bs->state_flags |= TWT_BS_F_APPLY_POSTED;
                }
            }
            // The new parameters are already announced as accepted, although cur changes only when
            // the scheduler thread handles the message.
            put_set(p, bs, &bs->pend, TWT_CMD_ACCEPT, TWT_BTWT_COUNTDOWN_IDLE);
        } else if (td) {
            // The countdown is not 0 here, since that case was handled above, so the decrement
            // cannot wrap.
            bs->countdown--;
            put_set(p, bs, &bs->cur, TWT_CMD_REJECT, bs->countdown);
        } else if (up) {
            // Here too the countdown is above 0, or the apply branch would have been taken. A
            // persistence of 1 is stored as 2: two beacons carry the pair with 1 and 0, and the
            // third announces the new parameters alone.
            bs->countdown--;
            put_set(p, bs, &bs->cur, TWT_CMD_ALTERNATE, bs->countdown);
            put_set(p + TWT_B_PARAM_SET_LEN, bs, &bs->pend, TWT_CMD_ALTERNATE, bs->countdown);
        } else {
            put_set(p, bs, &bs->cur, TWT_CMD_ACCEPT, TWT_BTWT_COUNTDOWN_IDLE);
        }
        // Points at the second set of a pair, so that the final mark lands on the set that really
        // ends the element.
        last = p + (sets - 1) * TWT_B_PARAM_SET_LEN;
        len += need;
    }
    kora_mutex_unlock(&tpd->lock);
    // Every schedule was skipped, so the element is empty and the caller is told that there is
    // nothing to add.
    if (last == nullptr) {
        buf[1] = 0;
        return 0;
    }
    // In a broadcast set this bit marks the last parameter set of the element, so it can be placed
    // only when the loop has ended.
    last[0] |= TWT_RT_IMPLICIT;
    // The fit test in the loop kept the length at 255 or less, so the cast loses nothing.
    buf[1] = (uint8_t)len;
    return 1;
}
