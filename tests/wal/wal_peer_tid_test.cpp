/*
 * Peer TID allocation and MSDU flows.
 *
 * The soc's peer pools come from arenas on static buffers; each test starts
 * with fresh arenas and a forgotten peer state.  Peers are laid into the
 * slot table by hand, as creation would leave them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/pool_mgr_api.h"
#include "sched/sched_algo.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/wal_tx_setup_calls_double.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_ast.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"

using namespace plat_test;
using ::testing::ExitedWithCode;

namespace {

using namespace wal_test;

// Call this first inside an EXPECT_EXIT statement. It prepares error handling in the child process
// and has the error descriptor printed at exit, which is the text the expected patterns match.
void child_setup()
{
    errPdInit();
    print_desc_on_exit();
}

// Builds on the shared fixture's ready peer, entry, vdev and pdev, and adds two measures for the
// refusal tests: the free elements of the pools and the length of the peer's TID list. Comparing
// them before and after shows whether a failed call gave everything back.
class WalPeerTid : public WalHandPeerTest {
protected:
    /* Free elements of every pool the TID code takes from. */
    std::vector<uint32_t> free_counts()
    {
        std::vector<uint32_t> v;
        // A pool that does not exist adds a 0, so two snapshots have the same length and can be
        // compared position by position. An element returned to the wrong pool shows up even if
        // the total is right.
        for (uint32_t slot : {5u, 6u, 7u, 10u, 11u, 16u, 26u, 31u, 12u})
            for (pool_mgr_pool *p : set(slot)->pool)
                v.push_back(p != nullptr ? p->free_count : 0);
        return v;
    }

    // Follows next from the head until null, so it counts what is really linked and not what the
    // created mask claims.
    uint32_t list_len(const wal_peer &p)
    {
        uint32_t n = 0;
        for (const wal_tid *t = p.tid_head; t != nullptr; t = t->next)
            n++;
        return n;
    }
};

/* ---- the TID table ------------------------------------------------------------------------ */

struct tid_row {
    // One expected TID: its number, then kind, thread, access category, pool priority, header
    // length and those flags that the test looks at.
    uint32_t tid, kind, thread, ac, prio, hdr_len, flags;
};

constexpr uint32_t F_NOHDR = WAL_TID_F_NO_HDR, F_UL = WAL_TID_F_UPLINK, F_TQM = WAL_TID_F_TQM_FLUSH;

/* A QoS peer (not own-address) on an access point with QoS; transmit-
 * control mask bit clear, so the special queues are of kind 16. */
constexpr tid_row k_tids[32] = {
    {0, 1, 3, 0, 1, 26, F_TQM},          {1, 0, 3, 1, 1, 26, F_TQM},
    {2, 0, 3, 1, 1, 26, F_TQM},          {3, 1, 3, 0, 1, 26, F_TQM},
    {4, 2, 3, 2, 1, 26, F_TQM},          {5, 2, 3, 2, 1, 26, F_TQM},
    {6, 3, 3, 3, 1, 26, F_TQM},          {7, 3, 3, 3, 1, 26, F_TQM},
    {8, 1, 3, 0, 1, 26, F_TQM},          {9, 1, 3, 0, 1, 26, F_TQM},
    {10, 1, 3, 0, 1, 26, F_TQM},         {11, 1, 3, 0, 1, 26, F_TQM},
    {12, 1, 3, 0, 1, 26, F_TQM},         {13, 1, 3, 0, 1, 26, F_TQM},
    {14, 1, 3, 0, 1, 26, F_TQM},         {15, 1, 3, 0, 1, 26, F_TQM},
    {16, 1, 3, 0, 1, 24, F_TQM},         {17, 16, 2, 0, 4, 0, F_NOHDR},
    {18, 5, 2, 0, 4, 0, F_NOHDR},        {19, 16, 2, 0, 4, 0, F_NOHDR},
    {20, 12, 2, 0, 4, 0, F_NOHDR},       {21, 1, 2, 0, 4, 0, F_NOHDR},
    {22, 1, 2, 0, 4, 0, F_NOHDR},        {23, 16, 3, 0, 4, 0, F_NOHDR},
    {24, 1, 3, 0, 4, 24, 0},             {25, 0, 2, 1, 1, 0, F_NOHDR | F_UL},
    {26, 1, 2, 0, 1, 0, F_NOHDR | F_UL}, {27, 2, 2, 2, 1, 0, F_NOHDR | F_UL},
    {28, 3, 2, 3, 1, 0, F_NOHDR | F_UL}, {29, 12, 2, 0, 4, 0, F_NOHDR},
    {30, 16, 2, 0, 4, 0, F_NOHDR},       {31, 16, 2, 0, 4, 0, F_NOHDR | F_TQM},
};

// Creates all 32 TIDs on one peer in ascending order, so the list and the created mask grow with
// each pass and are judged as a whole after the loop.
TEST_F(WalPeerTid, EveryTidNumberGetsItsKindThreadCategoryPriorityAndHeader)
{
    // Limits the comparison to these flags; others, such as the queue-initialised one, are checked
    // on their own. The own-address flag is part of the mask although no row has it, so a wrongly
    // set one fails.
    const uint32_t seen = F_NOHDR | F_UL | F_TQM | WAL_TID_F_OWN_ADDR;
    pool_mgr_set *tids = set(WAL_PEER_POOL_TID);
    /* The connection pause's owner, whose FIFO only the test reads. */
    stand_in_threads threads;
    // The test reads this FIFO itself, so the creation message of each TID can be inspected on the
    // spot.
    threads.install({kPauseOwner});
    for (const tid_row &r : k_tids) {
        SCOPED_TRACE("tid " + std::to_string(r.tid));
        wal_tid *t = nullptr;
        ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, r.tid, &t, 0), WAL_TID_ALLOC_OK);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(WAL_TID_NO(t), r.tid);
        EXPECT_EQ(WAL_TID_KIND(t), r.kind);
        EXPECT_EQ(WAL_TID_THREAD(t), r.thread);
        EXPECT_EQ(WAL_TID_AC(t), r.ac);
        // The category stored in the TID must equal the one computed from the bare number, as code
        // without a TID at hand uses the latter.
        EXPECT_EQ(wal_peer_tid_ac(r.tid), r.ac);
        /* The scheduler's set-up gave it its transmit queue: its access
         * category's, and queue 4 for a special TID but the uplink ones. */
        if (r.tid <= WAL_NON_QOS_TID)
            EXPECT_EQ(WAL_TID_TXQ(t), r.ac);
        else if (r.tid < WAL_TID_UL_FIRST || r.tid > WAL_TID_UL_LAST)
            EXPECT_EQ(WAL_TID_TXQ(t), 4u);
        EXPECT_EQ(wal_peer_tid_pool_prio(r.tid), r.prio);
        /* Priority 1 starts at the set's first pools, 4 takes the third. */
        const bool third = pool_mgr_buf_to_index(tids, t) >= tids->first_index[2];
        EXPECT_EQ(third, r.prio == 4);
        EXPECT_EQ(t->hdr_len, r.hdr_len);
        EXPECT_EQ(t->flags & seen, r.flags);
        // The owner is the queue-cache entry, not the peer.
        EXPECT_EQ(t->owner, &q_);
        EXPECT_TRUE(t->byte_flags & WAL_TID_BF_ENABLED);
        EXPECT_EQ(t->tx->win[0], 0x100);
        EXPECT_EQ(t->tx->win[1], 0x100);
        /* The transmit path initialised its queue and linked it. */
        EXPECT_NE(t->flags & WAL_TID_F_QUEUE_INIT, 0u);
        EXPECT_NE(t->sched_state2 & WAL_TID_SS2_LINKED, 0u);
        /* Its creation went to the connection pause, once. */
        const std::vector<wal_tx_pause_req> posted = pause_requests(threads);
        // Exactly one message per pass. Requests of earlier TIDs must already have been taken out,
        // or this count would rise with each TID.
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].req_id, (uint32_t)WAL_TX_PAUSE_TID_CREATE);
        EXPECT_EQ(posted[0].u.ind.obj, (void *)t);
        EXPECT_EQ(posted[0].u.ind.sw_peer_id, peer_.sw_peer_id);
        // New TIDs go in at the head, which is why TID 0, the first one made, is the tail after
        // the loop.
        EXPECT_EQ(peer_.tid_head, t);
        EXPECT_EQ(wal_peer_get_tid(&peer_, r.tid), t);
        /* TQM TIDs own a TQM descriptor; the others a peer-thread record,
         * except the uplink TIDs. */
        const bool tqm = r.tid <= 16 || r.tid == 31;
        EXPECT_EQ(t->tx->tidq->tqm_desc != nullptr, tqm);
        EXPECT_EQ(t->tx->tidq->thread_rec != nullptr, !tqm && (r.tid < 25 || r.tid > 28));
        EXPECT_EQ(t->tx->tidq->sched_rec != nullptr, r.tid == 18 || r.tid == 21);
    }
    EXPECT_EQ(q_.tid_created_tidmask, 0xFFFFFFFFu);
    EXPECT_EQ(list_len(peer_), 32u);
    EXPECT_EQ(peer_.tid_tail, wal_peer_get_tid(&peer_, 0));
    // TIDs 0 .. 7 and 31 have direct pointers in the peer besides their place in the list; both
    // ways must lead to the same TID.
    for (uint32_t i = 0; i < 8; i++)
        EXPECT_EQ(peer_.tid_slot[i], wal_peer_get_tid(&peer_, i)) << i;
    EXPECT_EQ(peer_.tid31_slot, wal_peer_get_tid(&peer_, 31));
}

struct ul_row {
    uint32_t tid, ac, timeout_ms;
};

TEST_F(WalPeerTid, UplinkTidsGetTheirCategoryAndTimeout)
{
    // The numbers do not follow the categories: 25 is category 1 and 26 is category 0. The mapping
    // has to go through wal_peer_ul_tid_of_ac, as adding the category to 25 would swap these two.
    for (const ul_row &r : {ul_row{25, 1, 1000}, ul_row{26, 0, 500}, ul_row{27, 2, 100}, ul_row{28, 3, 40}}) {
        wal_tid *t = nullptr;
        ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, r.tid, &t, 0), 0u);
        EXPECT_EQ(WAL_TID_AC(t), r.ac) << r.tid;
        EXPECT_EQ(t->ul_timeout_ms, r.timeout_ms) << r.tid;
        EXPECT_TRUE(t->flags & WAL_TID_F_UPLINK) << r.tid;
        /* The AC's uplink TID is this one, and a manual trigger's kind
         * comes and goes without touching the category. */
        EXPECT_EQ(wal_peer_ul_tid_of_ac(r.ac), r.tid);
        // Kept before marking, because the mark overwrites the kind and the unmark has to bring
        // back this exact value.
        const uint32_t own_kind = WAL_TID_KIND(t);
        wal_tid_ul_manual_mark(t, 1);
        EXPECT_EQ(WAL_TID_KIND(t), WAL_TID_KIND_MANUAL_UL) << r.tid;
        EXPECT_EQ(WAL_TID_AC(t), r.ac) << r.tid;
        wal_tid_ul_manual_mark(t, 0);
        EXPECT_EQ(WAL_TID_KIND(t), own_kind) << r.tid;
    }
    /* A data TID keeps its kind; an AC out of range reads as 3. */
    wal_tid *d = nullptr;
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 0, &d, 0), 0u);
    const uint32_t kind = WAL_TID_KIND(d);
    // The mark is accepted and ignored for a TID that is not an uplink one, and the null call
    // below must be harmless as well.
    wal_tid_ul_manual_mark(d, 1);
    EXPECT_EQ(WAL_TID_KIND(d), kind);
    wal_tid_ul_manual_mark(nullptr, 1);
    // An out-of-range category falls back to 3, whose uplink TID is 28.
    EXPECT_EQ(wal_peer_ul_tid_of_ac(9), 28u);
}

TEST_F(WalPeerTid, OwnAddressPeerTidsGetFlag0x40)
{
    wal_peer p{};
    qcache_peer q{};
    // A second peer in slot 9 next to the fixture's; its type bit is what makes it an own-address
    // peer, so peer_ stays an ordinary one.
    place(p, q, 9, QPEER_T_QOS | QPEER_T_TYPE1);
    vdev_.flags |= 0x2;
    wal_tid *t0 = nullptr, *t16 = nullptr, *t8 = nullptr;
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&p, 0, &t0, 0), 0u);
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&p, 16, &t16, 0), 0u);
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&p, 8, &t8, 0), 0u);
    EXPECT_TRUE(t0->flags & WAL_TID_F_OWN_ADDR);
    EXPECT_TRUE(t16->flags & WAL_TID_F_OWN_ADDR);
    // The flag goes to TIDs 0 and 16 but not to 8, so being on an own-address peer is not enough
    // by itself.
    EXPECT_FALSE(t8->flags & WAL_TID_F_OWN_ADDR);
    /* An own-address peer's special queues are of kind 4. */
    wal_tid *t17 = nullptr;
    // TID 17 is of kind 16 in the table above; the same number on this peer becomes kind 4.
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&p, 17, &t17, 0), 0u);
    EXPECT_EQ(WAL_TID_KIND(t17), 4u);
}

struct special_row {
    uint32_t vdev_type;
    bool own, mask;
    uint32_t kind;
};

// On a station the mask bit alone decides: set gives 4, clear gives 16, whatever own says. On an
// access point either own-address or the mask bit is enough for 4, and 16 remains when both are
// off.
TEST_F(WalPeerTid, SpecialKindFollowsVdevTypeOwnAddressAndMask)
{
    const special_row rows[] = {
        {WAL_VDEV_TYPE_STA, true, true, 4},    {WAL_VDEV_TYPE_STA, true, false, 16},
        {WAL_VDEV_TYPE_STA, false, true, 4},   {WAL_VDEV_TYPE_STA, false, false, 16},
        {WAL_VDEV_TYPE_AP, true, false, 4},    {WAL_VDEV_TYPE_AP, false, true, 4},
        {WAL_VDEV_TYPE_AP, false, false, 16},  {WAL_VDEV_TYPE_IBSS, true, true, 4},
    };
    for (const special_row &r : rows) {
        vdev_.vdev_type = r.vdev_type;
        q_.type_flags = QPEER_T_QOS | (r.own ? QPEER_T_TYPE1 : 0);
        // The bit is global transmit-control state, so each row writes it, also when it is false;
        // otherwise the row before would decide.
        wal_txctl_mask_bit_set(0, r.mask);
        EXPECT_EQ(wal_peer_tid_special_kind(&peer_), r.kind)
            << "type " << r.vdev_type << " own " << r.own << " mask " << r.mask;
    }
    /* A non-zero override byte with bit 0 clear forces the mask bit off. */
    vdev_.vdev_type = WAL_VDEV_TYPE_AP;
    q_.type_flags = QPEER_T_QOS;
    wal_txctl_mask_bit_set(0, 1);
    // The value 2 is non-zero, so the override applies, and its bit 0 is clear, so the mask bit
    // set just above counts as off and the kind falls back to 16.
    wal_txctl_override_set(2);
    EXPECT_EQ(wal_peer_tid_special_kind(&peer_), 16u);
}

struct hdr_row {
    uint32_t tid, tid_flags, type_flags, len;
};

// The length starts at 24. TIDs 0 .. 15 add 2 for QoS control and, with flag 0x10, 4 more; a
// four-address type bit adds 6 on any of the tested TIDs. The last row has all of them: 24 + 2 + 4
// + 6 = 36. TID 16 has no QoS control, so flag 0x10 leaves it at 24.
TEST_F(WalPeerTid, HeaderLengthAddsQosNullAndFourAddressBytes)
{
    const uint32_t four = 0x10000;
    const hdr_row rows[] = {
        {16, 0, 0, 24},    {24, 0, 0, 24},     {3, 0, 0, 26},           {15, 0, 0, 26},
        {3, 0x10, 0, 30},  {16, 0x10, 0, 24},  {3, 0, four, 32},        {16, 0, 0x20000, 30},
        {3, 0x10, four, 36},
    };
    for (const hdr_row &r : rows) {
        // A bare entry with its type flags is enough, as it is not laid into the slot table and
        // has no peer behind it.
        qcache_peer e{};
        e.type_flags = r.type_flags;
        EXPECT_EQ(wal_tid_hdr_len(&e, r.tid, r.tid_flags), r.len) << r.tid << " " << r.tid_flags;
    }
}

TEST_F(WalPeerTid, HeaderLengthWithoutQosVdevDependsOnPeerFlag29)
{
    // Without QoS on the vdev the peer's flag decides. The first TID is made with the flag clear
    // and gets no header, the second with it set and gets 24 + 2 bytes.
    vdev_.qos = 0;
    wal_tid *t = nullptr;
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 0, &t, 0), 0u);
    EXPECT_EQ(t->hdr_len, 0u);
    EXPECT_TRUE(t->flags & WAL_TID_F_NO_HDR);
    peer_.peer_flgs = peer_.peer_flgs | WAL_PEER_FLGS_DEL_PARAM30;
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 1, &t, 0), 0u);
    EXPECT_EQ(t->hdr_len, 26u);
    EXPECT_FALSE(t->flags & WAL_TID_F_NO_HDR);
}

TEST_F(WalPeerTid, SecurityHeaderOfTheCipherIsAddedWhenFlagged)
{
    // Bit 6 of the security word turns the extra header on; the cipher number then picks its
    // length. Both are copied into the data block by byte offset, since the block is raw bytes.
    const uint32_t sec = 1u << 6;
    memcpy(data_ + WAL_PEER_DATA_SEC_FLAGS_OFF, &sec, 4);
    data_[WAL_PEER_DATA_CIPHER_OFF] = 6;  /* AES-CCM */
    wal_tid *t = nullptr;
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 2, &t, 0), 0u);
    // The AES-CCM header is 8 bytes and goes on top of the 26 of a QoS data header.
    EXPECT_EQ(t->hdr_len, 26u + 8u);
}

/* A QoS own-address peer on a station with the transmit-control bit and
 * the data block's option bit: flag 0x10 and four more header bytes. */
TEST_F(WalPeerTid, StationQosOwnPeerGetsQosNullExtraBytes)
{
    // All four conditions have to hold together: a station vdev, a QoS own-address peer, the mask
    // bit and the option bit. The second half of the test removes just the last.
    vdev_.vdev_type = WAL_VDEV_TYPE_STA;
    q_.type_flags = QPEER_T_QOS | QPEER_T_TYPE1;
    wal_txctl_mask_bit_set(0, 1);
    const uint32_t opt = 1;
    memcpy(data_ + WAL_PEER_DATA_OPT_OFF, &opt, 4);
    wal_tid *t3 = nullptr, *t16 = nullptr;
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 3, &t3, 0), 0u);
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 16, &t16, 0), 0u);
    EXPECT_TRUE(t3->flags & WAL_TID_F_QOS_NULL_EXTRA);
    EXPECT_EQ(t3->hdr_len, 30u);
    // TID 16 carries no QoS control field, so the four extra bytes do not apply to it even though
    // every condition on the peer is met.
    EXPECT_EQ(t16->hdr_len, 24u);
    /* Without the option bit: neither. */
    memset(data_ + WAL_PEER_DATA_OPT_OFF, 0, 4);
    // A new TID number is needed, because asking for TID 3 again would return the existing one
    // with the header length settled at its creation.
    wal_tid *t4 = nullptr;
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 4, &t4, 0), 0u);
    EXPECT_FALSE(t4->flags & WAL_TID_F_QOS_NULL_EXTRA);
    EXPECT_EQ(t4->hdr_len, 26u);
}

TEST_F(WalPeerTid, TidInfoDefaultsAreWrittenIntoTheEntrysBlock)
{
    alignas(4) uint8_t block[16];
    // The fill byte makes an overrun visible: the defaults cover 10 bytes, so byte 10 must still
    // read 0xEE.
    memset(block, 0xEE, sizeof(block));
    // The entry has no block at this point, and the call has to return without writing anywhere.
    wal_peer_tid_info_defaults(7);  /* no block yet: nothing */
    q_.tid_info = block;
    wal_peer_tid_info_defaults(7);
    const uint8_t want[10] = {0x17, 0x31, 0x63, 0x00, 0, 0, 0, 0, 0x10, 0x01};
    EXPECT_EQ(memcmp(block, want, sizeof(want)), 0);
    EXPECT_EQ(block[10], 0xEE);
    // The id that stands for no peer must be ignored too; there is no entry to take a block from.
    wal_peer_tid_info_defaults(0xFFFF);  /* no peer: nothing */
}

/* ---- statuses ------------------------------------------------------------------------------ */

TEST_F(WalPeerTid, ExistingTidIsReturnedAndNothingChanges)
{
    wal_tid *first = nullptr, *again = nullptr;
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 5, &first, 0), 0u);
    // Taken after the first creation, so any element drawn by the second call shows as a
    // difference.
    const std::vector<uint32_t> before = free_counts();
    const uint32_t flags = first->flags;
    /* A queue initialisation would set the limit and windows afresh. */
    first->tx->tidq->queue_limit = 77;
    first->tx->tidq->win_size = 77;
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 5, &again, 0), 0u);
    // Asking for a TID that exists succeeds and returns the same object, so callers need not look
    // it up first.
    EXPECT_EQ(again, first);
    EXPECT_EQ(free_counts(), before);
    EXPECT_EQ(first->flags, flags);
    EXPECT_EQ(list_len(peer_), 1u);
    EXPECT_EQ(first->tx->tidq->queue_limit, 77u);
    EXPECT_EQ(first->tx->tidq->win_size, 77u);
}

TEST_F(WalPeerTid, NonQosPeerMayHaveTid16)
{
    // Clearing the type flags takes QoS away. TID 16 is the non-QoS TID, so such a peer may still
    // have it, while TIDs below it stop the image in the next test.
    q_.type_flags = 0;
    wal_tid *t = nullptr;
    EXPECT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 16, &t, 0), 0u);
    EXPECT_NE(t, nullptr);
}

TEST_F(WalPeerTid, QosTidOnANonQosPeerStops)
{
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            child_setup();
            q_.type_flags = 0;
            wal_tid *t = nullptr;
            ar_wal_peer_alloc_tid_with_flags(&peer_, 3, &t, 0);
        },
        ExitedWithCode(EXIT_CODE_FATAL),
        "desc line=[0-9]+ msg=<Assertion !WAL_IS_TID_QOS_DATA\\(tidno\\) failed> file=<wal_peer_tid>\n");
    expect_fatal_record(read_record(rec));
}

/* A TID whose deletion was requested is no TID for the lookup, but its
 * created bit is still set: creating it again stops the image. */
TEST_F(WalPeerTid, TidCreatedTwiceStops)
{
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            child_setup();
            wal_tid *t = nullptr;
            ar_wal_peer_alloc_tid_with_flags(&peer_, 6, &t, 0);
            q_.delete_requested_tidmask |= 1u << 6;
            ar_wal_peer_alloc_tid_with_flags(&peer_, 6, &t, 0);
        },
        ExitedWithCode(EXIT_CODE_FATAL),
        "desc line=13139 msg=<Assertion 0 failed> file=<wal_peer_tid>\n");
    expect_fatal_record(read_record(rec));
}

TEST_F(WalPeerTid, DeletingPeerIsRefusedUnlessFlagBit0)
{
    // Made before the deletion starts, so that the last step has an existing TID to find.
    wal_tid *t = nullptr;
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 4, &t, 0), 0u);
    peer_.flags |= WAL_PEER_F_DELETE_IN_PROGRESS;
    const std::vector<uint32_t> before = free_counts();
    // A non-null marker, so the null expected afterwards proves that the call itself cleared the
    // output on refusal.
    wal_tid *out = (wal_tid *)1;
    EXPECT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 6, &out, 0), WAL_TID_ALLOC_DELETING);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(free_counts(), before);
    EXPECT_EQ(q_.tid_created_tidmask, 1u << 4);
    /* Bit 0: created anyway; an existing TID is found again. */
    EXPECT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 6, &out, WAL_TID_ALLOC_F_DELETING_OK), 0u);
    EXPECT_NE(out, nullptr);
    EXPECT_EQ(q_.tid_created_tidmask, (1u << 4) | (1u << 6));
    wal_tid *again = nullptr;
    // wal_peer_get_tid gives null for a peer in deletion, so with the flag the call has to find
    // TID 4 in another way; making it anew would run into its created bit.
    EXPECT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 4, &again, WAL_TID_ALLOC_F_DELETING_OK), 0u);
    EXPECT_EQ(again, t);
}

TEST_F(WalPeerTid, TidNumberAbove31IsRefusedBeforeAnyMask)
{
    const std::vector<uint32_t> before = free_counts();
    // Shifting a 32-bit one by 32 or more is undefined in C++, and many processors would turn 33
    // into bit 1. Such a number must be refused before it reaches a mask, or it could pass for a
    // valid TID.
    for (uint32_t tidno : {32u, 33u, 63u, 255u, 0xFFFFFFFFu}) {
        wal_tid *out = (wal_tid *)1;
        EXPECT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, tidno, &out, 0), WAL_TID_ALLOC_BAD_TID) << tidno;
        EXPECT_EQ(out, nullptr);
    }
    // Checked once after the loop: none of the refused numbers may have set a bit, linked a TID or
    // kept an element.
    EXPECT_EQ(q_.tid_created_tidmask, 0u);
    EXPECT_EQ(peer_.tid_head, nullptr);
    EXPECT_EQ(free_counts(), before);
}

// The null peer has its own status and is answered before anything of the peer is read.
TEST_F(WalPeerTid, NoPeerGives1)
{
    wal_tid *out = nullptr;
    EXPECT_EQ(ar_wal_peer_alloc_tid_with_flags(nullptr, 0, &out, 0), WAL_TID_ALLOC_NO_PEER);
}

/* Each pool the allocation takes from, emptied in turn: 2, everything
 * given back, the list and the masks unchanged. */
TEST_F(WalPeerTid, EmptyPoolGives2AndGivesEverythingBack)
{
    /* One TID first: the TID pool's element 0 is then held for good. */
    wal_tid *t1 = nullptr;
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 1, &t1, 0), 0u);
    // Each of these pools is drained alone, so the failure comes at a different depth of the
    // allocation and a different set of earlier takings has to be undone.
    for (uint32_t slot : {WAL_PEER_POOL_TID_PN, WAL_PEER_POOL_TQM_DESC, WAL_PEER_POOL_MSDU_DESC}) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        std::vector<void *> held;
        // Drains the set until the allocator gives null and keeps the elements in held, to be
        // returned at the end of the round.
        for (void *e; (e = pool_mgr_alloc_by_prio(set(slot), 1)) != nullptr;)
            held.push_back(e);
        // Taken after draining: what the failing call must restore is this reduced state, not the
        // full pools.
        const std::vector<uint32_t> before = free_counts();
        wal_tid *out = (wal_tid *)1;
        EXPECT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 0, &out, 0), WAL_TID_ALLOC_NO_MEM);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(free_counts(), before);
        // TID 1 is still the single list element and its bit the single one in the mask, so the
        // failed TID 0 was never linked, or was fully unlinked.
        EXPECT_EQ(peer_.tid_head, t1);
        EXPECT_EQ(t1->next, nullptr);
        EXPECT_EQ(q_.tid_created_tidmask, 1u << 1);
        // Refills the set so that the next round has just one empty pool, and so that the final
        // allocation after the loop can prove that the same TID works once memory is back.
        for (void *e : held)
            pool_mgr_free(set(slot), e);
    }
    wal_tid *t = nullptr;
    EXPECT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 0, &t, 0), 0u);
}

TEST_F(WalPeerTid, PoolElementZeroIsNeverATid)
{
    wal_tid *t = nullptr;
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 0, &t, 0), 0u);
    pool_mgr_set *tids = set(WAL_PEER_POOL_TID);
    EXPECT_EQ(pool_mgr_find_pool_for_size(tids, 0) == (void *)t, false);
    // The first TID of a fresh pool sits at index 1, since element 0 has been set aside. An index
    // of 0 can therefore not belong to a TID.
    EXPECT_EQ(pool_mgr_buf_to_index(tids, t), 1u);
    /* Element 0 stays taken: freeing the TID and allocating again never
     * hands it out. */
    for (uint32_t i = 1; i < 8; i++) {
        wal_tid *u = nullptr;
        ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, i, &u, 0), 0u);
        EXPECT_NE(pool_mgr_buf_to_index(tids, u), 0u);
    }
}

TEST_F(WalPeerTid, PeerEventBitsAreMirroredIntoTheNewTid)
{
    // The entry's mask supplies the first bit and, below, the vdev's mask the second, so either
    // source alone is enough. Each is cleared before the other is set, to keep the two apart.
    q_.event_mask = 0x4;
    wal_tid *t = nullptr;
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 0, &t, 0), 0u);
    EXPECT_TRUE(t->flags & WAL_TID_F_EVT4);
    EXPECT_FALSE(t->flags & WAL_TID_F_EVT8);
    q_.event_mask = 0;
    vdev_.peer_evt_mask = 0x8;
    // A new TID number is used because the bits are copied when a TID is made; the TID from above
    // is not looked at again.
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 1, &t, 0), 0u);
    EXPECT_TRUE(t->flags & WAL_TID_F_EVT8);
    EXPECT_FALSE(t->flags & WAL_TID_F_EVT4);
}

TEST_F(WalPeerTid, AllocationLogsTidPeerAndFlagsAddress)
{
    // Log position before the call, so that records of earlier work are not counted. TID 9 must
    // leave exactly one record of this format.
    const uint32_t seq = wlan_log_mem_written();
    wal_tid *t = nullptr;
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 9, &t, 0), 0u);
    EXPECT_EQ(log_count(seq, "ar_wal_peer_alloc_tid_with_flags: tidno:%d sw_peer_id:%d bmask:0x%08x\n"), 1u);
}

/* ---- descriptor words ------------------------------------------------------------------------ */

TEST_F(WalPeerTid, MsduDescriptorFirstWordGolden)
{
    // The pool index goes in from bit 8, above the constant 0x22: 5 gives 0x522, and 20 bits of
    // index fill bits 8 to 27.
    EXPECT_EQ(wal_peer_msdu_desc_word0(0), 0x22u);
    EXPECT_EQ(wal_peer_msdu_desc_word0(5), 0x522u);
    EXPECT_EQ(wal_peer_msdu_desc_word0(0xFFFFF), 0x0FFFFF22u);
    // For a multi-link peer the TID goes in from bit 12 and the ml_peer_id from bit 16, over the
    // constant 0x08000522. With TID 3 and id 0x123 that is 0x3000 and 0x01230000, which gives
    // 0x09233522.
    EXPECT_EQ(wal_peer_msdu_desc_word0_ml(3, 0x123), 0x09233522u);
    EXPECT_EQ(wal_peer_msdu_desc_word0_ml(0, 0), 0x08000522u);
    EXPECT_EQ(wal_peer_msdu_desc_word0_ml(31, 1), 0x0801F522u);
    EXPECT_EQ(wal_peer_msdu_desc_word0_ml(15, 0xFFF), 0x0FFFF522u);
}

TEST_F(WalPeerTid, TqmTidGetsItsMsduDescriptorWithItsPoolIndex)
{
    wal_tid *t = nullptr;
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 2, &t, 0), 0u);
    uint32_t *m = t->tx->msdu_desc;
    ASSERT_NE(m, nullptr);
    // The descriptor names itself by its position in the pool, so the expected word is computed
    // from the pointer that the TID received.
    const uint32_t idx = pool_mgr_buf_to_index(set(WAL_PEER_POOL_MSDU_DESC), m);
    EXPECT_EQ(m[0], 0x22u | (idx << 8));
    // The other 31 words must be zeroed at allocation, as a recycled element may hold what its
    // last user wrote.
    for (uint32_t i = 1; i < 32; i++)
        EXPECT_EQ(m[i], 0u) << i;
    auto *q = (wal_tqm_queue_desc *)t->tx->tidq->tqm_desc;
    // The TQM descriptor points back to the same MSDU descriptor the TID holds; two different ones
    // would split the queue's state.
    EXPECT_EQ(q->msdu_desc, m);
    EXPECT_EQ(q->ready, 1u);
    EXPECT_TRUE(t->flag_byte7 & 1u);
}

TEST_F(WalPeerTid, MultiLinkTidDescriptorCarriesTidAndMlPeerId)
{
    wal_ml_peer ml{};
    wal_ml_peer_id_set(&ml, 0x2A5);
    // Two valid links with a gap, so that a link's position is tested and not merely the number of
    // links.
    ml.links[0].link_word = WAL_ML_LINK_VALID; /* links 0 and 2 */
    ml.links[2].link_word = WAL_ML_LINK_VALID;
    // Only TID 31 gets a link bitmap here; the one of TID 5 stays 0, which is why TID 5 must come
    // out without the TID-to-link flag.
    ml.tlt_link_bitmap[31] = 1u << 0;
    q_.qpeer_flags = q_.qpeer_flags | QPEER_F_ML_LINK;
    q_.ml_peer = &ml;
    wal_tid *t5 = nullptr, *t31 = nullptr;
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 5, &t5, 0), 0u);
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 31, &t31, 0), 0u);
    EXPECT_EQ(t5->tx->msdu_desc[0], 0x8000522u | (5u << 12) | (0x2A5u << 16));
    // The TID field is expected as 15 here: 31 does not fit its four bits, and the ml_peer_id
    // starts directly above at bit 16.
    EXPECT_EQ(t31->tx->msdu_desc[0], 0x8000522u | (15u << 12) | (0x2A5u << 16));
    /* TID 31 may use link 0: the TQM descriptor names the valid links. */
    EXPECT_TRUE(t31->flags & WAL_TID_F_TLT);
    // Link n is bit 26 + n, so links 0 and 2 give bits 26 and 28. The word lists the valid links
    // of the peer, although the bitmap of TID 31 names link 0 alone.
    EXPECT_EQ(((wal_tqm_queue_desc *)t31->tx->tidq->tqm_desc)->w[0], (1u << 26) | (1u << 28));
    EXPECT_FALSE(t5->flags & WAL_TID_F_TLT);
}

TEST_F(WalPeerTid, MultiLinkTidWithLocalPartnersIsAnnouncedToTheTidToLinkThread)
{
    wal_ml_peer ml{};
    wal_ml_peer_id_set(&ml, 9);
    // Puts a count of 2 into the field of local links. An announcement makes sense when there is
    // another local link to tell, so the second half lowers the count to 1 and expects none.
    ml.id_word |= 2u << WAL_ML_ID_LOCAL_SHIFT; /* two local links */
    q_.qpeer_flags = q_.qpeer_flags | QPEER_F_ML_LINK;
    q_.ml_peer = &ml;
    const uint32_t seq = wlan_log_mem_written();
    wal_tid *t = nullptr;
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 2, &t, 0), 0u);
    EXPECT_TRUE(t->tx->tx_flags & WAL_TID_TX_F_TLT_NOTIFIED);
    EXPECT_EQ(log_count(seq, "tlt_dbg: tid_create notify to SA thread, ml_peer_id:%d, sw_peer_id=%u, tid_num:%d, "
                              "thread_id=%u"),
              1u);
    /* A single local link: no announcement. */
    ml.id_word = (ml.id_word & ~(3u << WAL_ML_ID_LOCAL_SHIFT)) | 1u << WAL_ML_ID_LOCAL_SHIFT;
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 3, &t, 0), 0u);
    EXPECT_FALSE(t->tx->tx_flags & WAL_TID_TX_F_TLT_NOTIFIED);
}

// The hook is a plain function and cannot capture the test's locals, so it reports through these
// globals, which the test resets before use.
wal_tid *g_hooked[32];
uint32_t g_hook_calls;
void record_hook(wal_peer *, wal_tid *tid)
{
    // The counter runs on while the index is masked to 0 .. 31, so more calls than slots cannot
    // write past the array and the count stays true.
    g_hooked[g_hook_calls++ & 31] = tid;
}

TEST_F(WalPeerTid, CreatedHookRunsForEveryTidButTheManagementTid)
{
    g_hook_calls = 0;
    wal_peer_tid_created_hook_set(record_hook);
    wal_tid *t16 = nullptr, *t17 = nullptr;
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 16, &t16, 0), 0u);
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 17, &t17, 0), 0u);
    // The hook outlives the test unless it is taken out; later tests would then go on writing to
    // the globals.
    wal_peer_tid_created_hook_set(nullptr);
    // Two TIDs are made and one call is seen: the hook ran for TID 16, and TID 17 is the one left
    // out.
    EXPECT_EQ(g_hook_calls, 1u);
    EXPECT_EQ(g_hooked[0], t16);
}

/* ---- MSDU flows ---------------------------------------------------------------------------- */

struct flow_row {
    // A flow to ask for, by TID and queue type, with the second word its record must then have.
    uint32_t tid, qtype, q_word;
};

// The queue word is the type from bit 19, the TID from bit 14 and bit 29. TID 5 with type 3 gives
// (3 << 19) | (5 << 14) | (1 << 29). For TID 16 neither the number nor bit 29 is set, so its word
// is the type alone.
TEST_F(WalPeerTid, FlowRecordCarriesPeerTidAndQueueType)
{
    const flow_row rows[] = {
        {5, 3, (3u << 19) | (5u << 14) | (1u << 29)},
        {0, 4, (4u << 19) | (1u << 29)},
        {16, 2, 2u << 19},
        {31, 1, (1u << 19) | (31u << 14) | (1u << 29)},
    };
    for (const flow_row &r : rows) {
        wal_tcl_flow *f = wal_peer_alloc_msduq(&pdev_, &peer_, r.tid, r.qtype);
        ASSERT_NE(f, nullptr);
        // Flow element 0 is kept out of use as well, so a flow number of 0 does not name a real
        // flow.
        EXPECT_NE(pool_mgr_buf_to_index(set(WAL_PEER_POOL_TCL_FLOW), f), 0u);
        const wal_tcl_flow_rec *rec = wal_tcl_flow_rec_get(f);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->hw_flow_no, 0xFFFFu);
        // The low part is the fixture peer's id, 7. Bit 23 already lies inside 0x1FE00000 and is
        // spelled out as a field of its own.
        EXPECT_EQ(rec->peer_word, 7u | (1u << 23) | 0x1FE00000u);
        EXPECT_EQ(rec->q_word, r.q_word) << r.tid;
    }
    // One byte per TID with one bit per queue type: type 3 on TID 5 sets bit 3, which is 8.
    EXPECT_EQ(peer_.tid_queue_byte[5], 1u << 3);
    EXPECT_EQ(peer_.tid_queue_byte[0], 1u << 4);
    EXPECT_EQ(wal_tx_setup_asked_get().flow_add, 4u);
}

TEST_F(WalPeerTid, CleanUpGivesTheFlowBackAfterItsFlush)
{
    pool_mgr_set *flows = set(WAL_PEER_POOL_TCL_FLOW);
    wal_tcl_flow *f = wal_peer_alloc_msduq(&pdev_, &peer_, 1, 0);
    ASSERT_NE(f, nullptr);
    // Read after the allocation, so the clean-up has to raise it by exactly one.
    const uint32_t free_before = flows->pool[1]->free_count;
    ar_wal_peer_clean_up_flow(&pdev_, f, &peer_);
    EXPECT_EQ(flows->pool[1]->free_count, free_before + 1);
    // One flush and one removal for a single flow; leaving out either would free memory that the
    // transmit side still refers to.
    EXPECT_EQ(wal_tx_setup_asked_get().flow_flush, 1u);
    EXPECT_EQ(wal_tx_setup_asked_get().flow_remove, 1u);
    /* The number is free again: the next flow on it is no overwrite. */
    const uint32_t seq = wlan_log_mem_written();
    wal_tcl_flow *g = wal_peer_alloc_msduq(&pdev_, &peer_, 1, 0);
    ASSERT_NE(g, nullptr);
    // Compare with the next test, where the flow is returned to the pool without this clean-up and
    // the same reuse is counted as an overwrite.
    EXPECT_EQ(wal_tcl_flow_rec_get(g)->overwritten, 0u);
    EXPECT_EQ(log_count(seq, "HW overwritten tx_flow_number:%d and corressponding sw_peer_id:%d"), 0u);
}

TEST_F(WalPeerTid, FlowNumberStillHeldIsCountedAndLogged)
{
    pool_mgr_set *flows = set(WAL_PEER_POOL_TCL_FLOW);
    wal_tcl_flow *f = wal_peer_alloc_msduq(&pdev_, &peer_, 1, 0);
    ASSERT_NE(f, nullptr);
    // Skips the clean-up on purpose: the pool thinks the element is free while its record still
    // shows it held by the peer.
    pool_mgr_free(flows, f);  /* given back without its clean-up */
    /* Take flows until the pool hands that element out again. */
    wal_tcl_flow *g = nullptr;
    uint32_t seq = 0;
    // The pool need not hand the element out at once, so flows are taken until it comes round. The
    // limit of 1200 keeps the loop finite, and the log position is renewed each time so that the
    // final count covers the last allocation alone.
    for (uint32_t i = 0; i < 1200 && g != f; i++) {
        seq = wlan_log_mem_written();
        g = wal_peer_alloc_msduq(&pdev_, &peer_, 1, 0);
        ASSERT_NE(g, nullptr);
    }
    // Ends the test if the limit was reached instead, as the checks below mean nothing for another
    // flow.
    ASSERT_EQ(g, f);
    EXPECT_EQ(wal_tcl_flow_rec_get(g)->overwritten, 1u);
    EXPECT_EQ(log_count(seq, "HW overwritten tx_flow_number:%d and corressponding sw_peer_id:%d"), 1u);
}

TEST_F(WalPeerTid, CleanUpOfAnotherPeersFlowStops)
{
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            child_setup();
            wal_peer other{};
            qcache_peer oq{};
            place(other, oq, 8, QPEER_T_QOS);
            wal_tcl_flow *f = wal_peer_alloc_msduq(&pdev_, &peer_, 1, 0);
            ar_wal_peer_clean_up_flow(&pdev_, f, &other);
        },
        ExitedWithCode(EXIT_CODE_FATAL),
        "desc line=[0-9]+ msg=<Assertion msdu_flow_ptr->sw_peer_id == sw_peer_id_in_msdu_flow_ptr failed> "
        "file=<wal_peer_tid>\n");
    expect_fatal_record(read_record(rec));
}

TEST_F(WalPeerTid, ForeignPointerIsNoFlowToCleanUp)
{
    // Zeroed memory on the stack, outside the flow pool. The pointer has to be recognised as
    // foreign from its address, and the clean-up returns without a flush.
    uint32_t not_a_flow[18] = {};
    ar_wal_peer_clean_up_flow(&pdev_, (wal_tcl_flow *)not_a_flow, &peer_);
    EXPECT_EQ(wal_tx_setup_asked_get().flow_flush, 0u);
}

TEST_F(WalPeerTid, ClassifyFlowsMapIndexToTidAndAreMadeOnce)
{
    // Four classify flows exist, at indices 0 .. 3, so 4 is the first index to be refused.
    EXPECT_EQ(wal_peer_alloc_classify_flow(&pdev_, &peer_, 4), nullptr);
    // The index is not the TID: 2 and 3 stand for TIDs 5 and 6.
    const uint32_t tids[4] = {0, 1, 5, 6};
    for (uint32_t i = 0; i < 4; i++) {
        wal_tcl_flow *f = wal_peer_alloc_classify_flow(&pdev_, &peer_, i);
        ASSERT_NE(f, nullptr);
        // The TID is the five bits from bit 14 of the record's queue word.
        EXPECT_EQ((wal_tcl_flow_rec_get(f)->q_word >> 14) & 0x1Fu, tids[i]);
        // Asking again returns the flow already made. The total of 4 additions after the loop, not
        // 8, confirms it.
        EXPECT_EQ(wal_peer_alloc_classify_flow(&pdev_, &peer_, i), f);
    }
    EXPECT_EQ(wal_tx_setup_asked_get().flow_add, 4u);
}

/* Flow slots hold bus addresses: the soc arena is a DMA row here. */
class WalPeerTidDma : public WalPeerTid {
protected:
    void SetUp() override
    {
        WalPeerTid::SetUp();
        // The base is passed as 32 bits, so the arena must lie where its address survives that
        // cast. Without this region the conversions between virtual and bus addresses below would
        // have no row to work with.
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_pools_soc_arena, sizeof(g_pools_soc_arena));
        // Queue types 0 .. 3 map to themselves and the upper four to 0xFF, so for the tests a bit
        // in the queue byte and its slot group have the same number.
        for (uint32_t qt = 0; qt < 8; qt++)
            pdev_.msduq_idx_to_flowq_type[qt] = qt < 4 ? qt : 0xFF;
    }
    // Stands in for the peer's key. Zeroed, so a slot whose address is not 0 was filled by the
    // code under test.
    alignas(8) uint8_t key_[WAL_SW_PEER_KEY_BYTES] = {};

    wal_flow_slot *slot(uint32_t group, uint32_t pos)
    {
        // A group is 9 slots of 12 bytes, which makes 108. Slot (2, 4) thus lies 2 * 108 + 4 * 12
        // = 264 bytes into the blocks. The arguments are not checked: group stays below 4 and pos
        // below 9 in these tests.
        return (wal_flow_slot *)(key_ + WAL_SW_PEER_KEY_QBLOCKS + group * 108 + pos * 12);
    }
};

TEST_F(WalPeerTidDma, KeySetupFillsTheSlotsOfTid16AndTids0To7)
{
    // Bits 0 and 2 choose groups 0 and 2; groups 1 and 3 must remain empty in all nine positions.
    key_[WAL_SW_PEER_KEY_QBYTE] = 0x5;  /* queue types 0 and 2 */
    wal_peer_key_setup_msduqs(&vdev_, &peer_, key_, 0);
    for (uint32_t g = 0; g < 4; g++)
        for (uint32_t pos = 0; pos < 9; pos++) {
            const bool want = g == 0 || g == 2;
            EXPECT_EQ(slot(g, pos)->addr_lo[0] != 0, want) << g << "/" << pos;
        }
    EXPECT_TRUE(key_[WAL_SW_PEER_KEY_ALLOC_FLAGS] & 1u);
    /* The last slot touched (TID 7, group 2) carries the owner and enable. */
    EXPECT_EQ(slot(2, 8)->ctrl & 0xFFFFu, (7u << 8) | WAL_FLOW_SLOT_ENABLE);
    /* Each address names a flow of the pool, for the right TID and type. */
    const uint64_t pa = slot(2, 4)->addr_lo[0] | ((uint64_t)((slot(2, 4)->ctrl >> 16) & 0xFF) << 32);
    auto *f = (wal_tcl_flow *)(uintptr_t)platform_phys_to_virt(pa);
    const wal_tcl_flow_rec *rec = wal_tcl_flow_rec_get(f);
    ASSERT_NE(rec, nullptr);
    // Position 4 is TID 3 and group 2 is type 2, which fixes the whole word: the slot leads to the
    // flow made for just that pair.
    EXPECT_EQ(rec->q_word, (2u << 19) | (3u << 14) | (1u << 29));
}

TEST_F(WalPeerTidDma, StationPeerOfType80GetsNoFlows)
{
    vdev_.vdev_type = WAL_VDEV_TYPE_STA;
    q_.type_flags |= QPEER_T_TYPE80;
    key_[WAL_SW_PEER_KEY_QBYTE] = 0x1;
    // Both the key's queue byte and the argument ask for type 0, so it is the station and peer
    // type alone that keep the slots empty.
    wal_peer_key_setup_msduqs(&vdev_, &peer_, key_, 0x1);
    EXPECT_EQ(slot(0, 0)->addr_lo[0], 0u);
    EXPECT_EQ(key_[WAL_SW_PEER_KEY_ALLOC_FLAGS], 0u);
    EXPECT_EQ(wal_tx_setup_asked_get().flow_add, 0u);
}

TEST_F(WalPeerTidDma, FlowqPtrFreeFreesBothAddressesOnceAndClearsTheSlot)
{
    pool_mgr_set *flows = set(WAL_PEER_POOL_TCL_FLOW);
    wal_tcl_flow *a = wal_peer_alloc_msduq(&pdev_, &peer_, 16, 0);
    wal_tcl_flow *b = wal_peer_alloc_msduq(&pdev_, &peer_, 16, 1);
    // Read once both flows are out, so the difference after the first call is what that call
    // returned.
    const uint32_t free_before = flows->pool[1]->free_count;
    wal_flow_slot s{};
    const uint64_t pa = platform_virt_to_phys((uint32_t)(uintptr_t)a);
    const uint64_t pb = platform_virt_to_phys((uint32_t)(uintptr_t)b);
    /* The same flow in both halves is freed once. */
    s.addr_lo[0] = s.addr_lo[1] = (uint32_t)pa;
    // Each half has its own top address byte, the first in bits 16 to 23 and the second in bits 24
    // to 31. The low bits 0x7 are just some content of the lower half.
    s.ctrl = (uint32_t)(pa >> 32) << 16 | (uint32_t)(pa >> 32) << 24 | 0x7u;
    wal_tx_msdu_flowq_ptr_free(&pdev_, &s, &peer_);
    EXPECT_EQ(s.addr_lo[0], 0u);
    EXPECT_EQ(s.addr_lo[1], 0u);
    EXPECT_EQ(flows->pool[1]->free_count, free_before + 1);
    /* Two flows: both freed. */
    s.addr_lo[0] = (uint32_t)pb;
    wal_tcl_flow *c = wal_peer_alloc_msduq(&pdev_, &peer_, 16, 2);
    s.addr_lo[1] = (uint32_t)platform_virt_to_phys((uint32_t)(uintptr_t)c);
    wal_tx_msdu_flowq_ptr_free(&pdev_, &s, &peer_);
    EXPECT_EQ(s.addr_lo[0], 0u);
    EXPECT_EQ(s.addr_lo[1], 0u);
    // The top address bytes are cleared along with the low words; left behind, they would combine
    // with the next address written to the slot.
    EXPECT_EQ(s.ctrl & 0xFFFF0000u, 0u);
    // One flush for the shared flow and two for the separate ones.
    EXPECT_EQ(wal_tx_setup_asked_get().flow_flush, 3u);
}

/* An address written where the host or hardware can reach is checked: one
 * that is no flow of the pool frees nothing. */
TEST_F(WalPeerTidDma, SlotAddressThatIsNoFlowFreesNothing)
{
    wal_flow_slot s{};
    // The first address lies inside the DMA region and does translate, but no flow starts there.
    // The second is an arbitrary number. Translating without an error is thus not enough; the
    // result must also be a flow of the pool.
    s.addr_lo[0] = (uint32_t)platform_virt_to_phys((uint32_t)(uintptr_t)(g_pools_soc_arena + 8));
    s.addr_lo[1] = 0x12345678;
    wal_tx_msdu_flowq_ptr_free(&pdev_, &s, &peer_);
    // The slot is emptied although nothing was freed, so the bad addresses are not met again on a
    // later pass.
    EXPECT_EQ(s.addr_lo[0], 0u);
    EXPECT_EQ(s.addr_lo[1], 0u);
    EXPECT_EQ(wal_tx_setup_asked_get().flow_flush, 0u);
}

TEST_F(WalPeerTidDma, HeadOfLineSlotGetsTheFlowAddressFlagAndOwner)
{
    const uint32_t seq = wlan_log_mem_written();
    wal_tx_alloc_hol_flow_ptr(&peer_);
    ASSERT_NE(peer_.hol_flow, nullptr);
    wal_flow_slot s;
    // Copied out as bytes, so the test does not depend on how the peer declares or aligns this
    // field.
    memcpy(&s, peer_.hol_flow_slot, sizeof(s));
    const uint64_t pa = platform_virt_to_phys((uint32_t)(uintptr_t)peer_.hol_flow);
    EXPECT_EQ(s.addr_lo[0], (uint32_t)pa);
    // From the top: address bits 32 to 39 at bit 16, the peer id 7 at bit 8, and 5 in the low
    // byte.
    EXPECT_EQ(s.ctrl, ((uint32_t)(pa >> 32) & 0xFFu) << 16 | (7u << 8) | 5u);
    EXPECT_EQ(log_count(seq, "wal_tx_alloc_hol_flow_ptr: TCL Special rate flow NON_UDP 0x%X%X"), 1u);
}

} // namespace
