/*
 * The TID queue descriptor and the MSDU-queue descriptor as the TQM reads
 * them (golden bytes), and the response-time estimate of a sequence.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "tests/platform/plat_test_util.h"
#include "wal/wal_tx_control.h"

namespace {

using ::testing::ExitedWithCode;

// Each word is split by shifts, lowest byte first, so the result is the little-endian memory image
// whatever the host's byte order: 0xDEADBEEF becomes EF BE AD DE. The golden arrays below rely on
// that order.
std::vector<uint8_t> bytes_of(const uint32_t *w, uint32_t n)
{
    std::vector<uint8_t> b;
    for (uint32_t i = 0; i < n; i++)
        for (uint32_t k = 0; k < 4; k++)
            b.push_back((uint8_t)(w[i] >> (8 * k)));
    return b;
}

// The common starting point of the descriptor tests; each test changes just the fields it is
// about. The value initialisation matters: fields not named here, such as ml, ml_links_n and
// own_buf, start at 0 and so select the plain single-link form.
wal_tx_tidq_args tidq_args()
{
    wal_tx_tidq_args a{};
    a.tid_no = 5;
    a.queue_id = 0x1A5;
    a.queue_limit = 64;
    a.limit_flag = 1;
    a.base_offset = 1;
    a.desc_opt = 1;
    a.peer_id = 0x0123;
    a.buf_paddr = 0x1234567890ull;
    return a;
}

TEST(WalTxTidqDesc, FieldsLandInTheirBitsAndTheRestIsKept)
{
    uint32_t w[WAL_TX_TIDQ_DESC_WORDS];
    for (uint32_t i = 0; i < WAL_TX_TIDQ_DESC_WORDS; i++)
        w[i] = 0;
    // Words 0, 3 and 5 start with non-zero patterns because the writer merges into the descriptor
    // instead of clearing it first. Word 3 goes from 0x00006ABC to 0x003F9ABC: ABC stays, bits 13
    // and 14 drop out, bits 12 and 15 are set and the limit 64 is stored as 63 from bit 16 up.
    w[0] = 0xDEADBEEF;
    w[3] = 0x00006ABC; /* bits 0-11 kept, 13-14 cleared */
    w[5] = 0x55AA55AA;
    const wal_tx_tidq_args a = tidq_args();
    ASSERT_EQ(wal_tx_tid_queue_desc_write(w, &a), WAL_TX_OK);
    // Word 6 is 5 << 3 | 0x123 << 16 = 0x01230028. Word 8 packs four values: the address bits
    // above 32 (0x12), 2 in the second byte, the queue id 0x1A5 from bit 16 and 3 in bits 28 and
    // 29, together 0x31A50212.
    const uint8_t golden[36] = {
        0xEF, 0xBE, 0xAD, 0xDE, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, /* words 0-2 */
        0xBC, 0x9A, 0x3F, 0x00,                                                 /* 3: limit 63, bits 12, 15 */
        0x00, 0x00, 0x00, 0x00, 0xAA, 0x55, 0xAA, 0x55,                         /* 4, 5 */
        0x28, 0x00, 0x23, 0x01,                                                 /* 6: TID 5, peer 0x123 */
        0x90, 0x78, 0x56, 0x34,                                                 /* 7: address low */
        0x12, 0x02, 0xA5, 0x31,                                                 /* 8: high, 2, queue, 3 */
    };
    const std::vector<uint8_t> got = bytes_of(w, 9);
    EXPECT_EQ(got, std::vector<uint8_t>(golden, golden + sizeof(golden)));
    for (uint32_t i = 9; i < WAL_TX_TIDQ_DESC_WORDS; i++)
        EXPECT_EQ(w[i], 0u) << i;

    /* Without the limit flag 0xFFF; the own buffer of a base-offset peer
     * gives 1 in word 8. */
    wal_tx_tidq_args b = a;
    // With the limit flag off the queue_limit of 64 is still in the arguments but is ignored. Word
    // 3 starts from zero here, so the exact value 0x0FFF1000 also shows that bit 15, set in the
    // first descriptor, stays clear with these arguments.
    b.limit_flag = 0;
    b.own_buf = 1;
    b.desc_opt = 0;
    uint32_t v[WAL_TX_TIDQ_DESC_WORDS] = {};
    ASSERT_EQ(wal_tx_tid_queue_desc_write(v, &b), WAL_TX_OK);
    EXPECT_EQ(v[3], 0x0FFF1000u);
    EXPECT_EQ((v[8] >> 8) & 0xFFu, 1u);
}

TEST(WalTxTidqDesc, TidFieldsOfBothDescriptors)
{
    for (uint32_t tid = 0; tid < 32; tid++) {
        SCOPED_TRACE(tid);
        wal_tx_tidq_args a = tidq_args();
        a.tid_no = tid;
        uint32_t w[WAL_TX_TIDQ_DESC_WORDS] = {};
        ASSERT_EQ(wal_tx_tid_queue_desc_write(w, &a), WAL_TX_OK);
        // The queue descriptor has four bits for the TID. Values 0 to 15 fit, 31 is folded to 0xF
        // and 16 to 30 are written as 0, so TID 17 and TID 0 look the same in this word.
        const uint32_t want = tid <= 15 ? tid : tid == 31 ? 0xFu : 0u;
        EXPECT_EQ((w[6] >> 3) & 0xFu, want);
        // The array can stay uninitialised because this writer sets the whole descriptor, unlike
        // the TID queue writer above, which needs a zeroed one. Its TID rule differs too: it keeps
        // the low four bits, so TID 17 gives 1 here but 0 in the other descriptor.
        uint32_t d[WAL_TX_MSDUQ_DESC_WORDS];
        wal_tx_msduq_args m{};
        m.tid_no = tid;
        wal_tx_msduq_desc_write(d, &m);
        EXPECT_EQ((d[1] >> 27) & 0xFu, tid == 31 ? 0xFu : tid & 0xFu);
    }
}

TEST(WalTxTidqDesc, MultiLinkPeersCarryTheirLinkIds)
{
    struct row {
        uint8_t level_ok, n, ids[3];
        uint32_t word16;
    };
    // Word 16 holds three link ids of three bits each, and not in ascending order: the first at
    // bit 20, the second at bit 23, the third at bit 17. A missing third link reads 7. When the
    // level is refused the ids are not used at all and the fields become 6, 6 and 7.
    const row rows[] = {
        {1, 3, {1, 2, 4}, 1u << 20 | 2u << 23 | 4u << 17},
        {1, 2, {5, 3, 0}, 5u << 20 | 3u << 23 | 7u << 17},
        {0, 3, {1, 2, 4}, 6u << 20 | 6u << 23 | 7u << 17}, /* level above the kind's limit */
    };
    for (const row &r : rows) {
        wal_tx_tidq_args a = tidq_args();
        a.ml = 1;
        a.ml_level_ok = r.level_ok;
        a.ml_links_n = r.n;
        memcpy(a.ml_link_ids, r.ids, 3);
        uint32_t w[WAL_TX_TIDQ_DESC_WORDS] = {};
        ASSERT_EQ(wal_tx_tid_queue_desc_write(w, &a), WAL_TX_OK);
        EXPECT_EQ(w[16], r.word16);
        // Bit 0 of word 1 is set for a multi-link peer in each row, including the one whose level
        // is refused; only the link ids depend on the level.
        EXPECT_EQ(w[1] & 1u, 1u);
    }
}

TEST(WalTxTidqDesc, NoQueueBufferFailsAndLeavesTheDescriptor)
{
    wal_tx_tidq_args a = tidq_args();
    a.buf_paddr = 0;
    uint32_t w[WAL_TX_TIDQ_DESC_WORDS];
    // The fill pattern makes a partial write visible: if the writer touched even one word before
    // it noticed the zero buffer address, that word would no longer be 0x5A5A5A5A.
    memset(w, 0x5A, sizeof(w));
    EXPECT_EQ(wal_tx_tid_queue_desc_write(w, &a), WAL_TX_E_NORES);
    for (uint32_t x : w)
        EXPECT_EQ(x, 0x5A5A5A5Au);
    a = tidq_args();
    // 31 is the highest TID the writer takes, so 32 is the first one refused. This is an argument
    // error, distinct from the missing buffer, which is reported as lack of a resource.
    a.tid_no = 32;
    EXPECT_EQ(wal_tx_tid_queue_desc_write(w, &a), WAL_TX_E_BADARG);
}

TEST(WalTxMsduqDesc, GoldenBytesOfThePlainExtendedAndPeerlessForms)
{
    uint32_t d[WAL_TX_MSDUQ_DESC_WORDS];
    // The 0xEE fill shows that the writer leaves no old content behind: every byte that is not
    // named by a put call below has to come out as 0.
    memset(d, 0xEE, sizeof(d));
    wal_tx_msduq_args a{};
    a.tid_no = 6;
    a.qnum = 0x800F5;
    a.has_peer = 1;
    a.has_qcache = 1;
    a.peer_id = 0x42;
    EXPECT_EQ(wal_tx_msduq_desc_write(d, &a), 0x800F5u);
    // 88 bytes are 22 words, which also pins the size of the descriptor, as the vector comparison
    // fails on a different length. Word 1 is 6 << 27 for the TID, 7 << 20 and the queue number
    // 0x800F5, together 0x307800F5.
    std::vector<uint8_t> want(88, 0);
    auto put = [&](uint32_t word, uint32_t v) {
        for (uint32_t k = 0; k < 4; k++)
            want[word * 4 + k] = (uint8_t)(v >> (8 * k));
    };
    put(0, 0x42);
    put(1, 0x307800F5);
    put(4, 0x42);
    put(14, 0x0FFD0000);
    put(15, 0x0FFD0FFD);
    EXPECT_EQ(bytes_of(d, WAL_TX_MSDUQ_DESC_WORDS), want);

    /* Extended, with the extended-queue byte, a large count and a
     * multi-link peer whose partner mask is 1011b. */
    a.extended = 1;
    // The descriptor still holds the plain form when it is written again, so stale bits would
    // show. Compared with that form word 1 gains bits 23, 24 and 31, and the large count turns
    // each 0x0FFD half of words 14 and 15 into 0x27FE.
    a.ext_queue_byte = 1;
    a.large_count = 1;
    a.ml = 1;
    a.partner_mask = 0xB;
    wal_tx_msduq_desc_write(d, &a);
    // The expectation has to be cleared as well, since put replaces whole words only where it is
    // called.
    std::fill(want.begin(), want.end(), 0);
    put(0, 0x42);
    put(1, 0xB1F800F5);
    put(2, 0x00550000);
    put(4, 0x00AA0042);
    put(14, 0x27FE800D);
    put(15, 0x27FE27FE);
    EXPECT_EQ(bytes_of(d, WAL_TX_MSDUQ_DESC_WORDS), want);
    /* Option bit 3 of the queue-cache peer keeps word 14 bit 0 clear. */
    a.opt_bit3 = 1;
    wal_tx_msduq_desc_write(d, &a);
    EXPECT_EQ(d[14] & 1u, 0u);

    /* No peer: word 4 0xFFFF, M = 4093, no multi-link bits. */
    wal_tx_msduq_args n{};
    n.tid_no = 31;
    n.qnum = 0x12345;
    // The large count and the multi-link flag are set on purpose without has_peer: both depend on
    // a peer, so the halves stay 0x0FFD and word 1 holds just the queue number, 7 << 20 and the
    // TID nibble 0xF.
    n.large_count = 1;
    n.ml = 1;
    wal_tx_msduq_desc_write(d, &n);
    EXPECT_EQ(d[4], 0xFFFFu);
    EXPECT_EQ(d[15], 0x0FFD0FFDu);
    EXPECT_EQ(d[1], 0x12345u | 7u << 20 | 0xFu << 27);
    EXPECT_EQ(d[14], 0x0FFD0000u);
}

TEST(WalTxResp, DurationOfEachKindOfSequence)
{
    g_wal_tx_resp_bw_code = 0;
    const uint32_t mode_b10 = 1, mode_b16 = 0;
    struct row {
        const char *what;
        uint32_t bw, mode, w, n, pos_mode, per_user, kind;
        std::vector<wal_tx_resp_entry> entries;
        uint32_t want;
    };
    // Each expected duration is written as the terms of its sum, so a mismatch can be traced to
    // one contribution. Bits 9 and 10 of the option word choose between two ways of computing;
    // with neither set the three users of the last row add nothing and 10 is left.
    const std::vector<row> rows = {
        /* One user, bit 9, bit 31 clear: n - 1 = 0 per-user durations, the
         * entry list still walked. */
        {"one user", 0, mode_b10, 1u << 9, 1, 0, 0, 2, {{1, 64}, {0, 64}}, 10 + 10 + 44 + 15},
        {"every user and entry",
         0,
         mode_b10,
         1u << 9 | 1u << 31,
         2,
         0,
         0,
         2,
         {{1, 64}, {0, 300}},
         10 + 25 * 2 + 69 + (54 + 88)},
        {"code 3 row", 3, mode_b10, 1u << 9, 2, 0, 0, 2, {}, 10 + 50},
        {"window above 1024", 0, mode_b16, 1u << 9, 1, 0, 0, 2, {{1, 2048}}, 16 + 16 + 44},
        {"bit 10, mode 3", 0, mode_b16, 1u << 10, 2, 3, 0, 2, {}, 80 + 56 + 48 + 32 + 44},
        {"bit 10", 0, mode_b10, 1u << 10, 2, 0, 0, 2, {}, 80 + 56 + 10},
        {"neither", 0, mode_b10, 0, 3, 0, 0, 2, {}, 10},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The bandwidth code is a global that the duration function reads, not an argument, so it
        // has to be set before each call and put back to 0 after the loop for the tests that
        // follow.
        g_wal_tx_resp_bw_code = r.bw;
        wal_tx_resp_seq s{};
        s.resp_kind = (uint8_t)r.kind;
        s.opt_word = r.w;
        s.n_users = r.n;
        s.pos_mode = (uint16_t)r.pos_mode;
        s.n_entries = (uint32_t)r.entries.size();
        for (size_t i = 0; i < r.entries.size(); i++)
            s.entries[i] = r.entries[i];
        EXPECT_EQ(wal_tx_resp_duration_get(&s, r.mode, r.per_user), r.want);
    }
    g_wal_tx_resp_bw_code = 0;

    /* Per user: the valid users that expect a response, 500 µs for one
     * that has no time; the sum for kind 1, the largest otherwise. */
    wal_tx_resp_seq s{};
    // The high bits of the count byte are ignored, so 0xF3 walks three entries. Each counted user
    // costs its time plus 10, and a final 10 is added once: the sum is 110 + 510 + 10 = 630, the
    // maximum 510 + 10 = 520. If entry 2 or 3 were counted, its 900 would dominate both results.
    s.user_count_byte = 0xF3; /* three users walked */
    s.users[0] = {1, 1, 100};
    s.users[1] = {1, 1, 0};
    s.users[2] = {0, 1, 900};
    s.users[3] = {1, 1, 900}; /* beyond the count */
    s.resp_kind = 1;
    EXPECT_EQ(wal_tx_resp_duration_get(&s, mode_b10, 1), 110 + 510 + 10);
    s.resp_kind = 2;
    EXPECT_EQ(wal_tx_resp_duration_get(&s, mode_b10, 1), 510 + 10);
}

void resp_kind_zero_child()
{
    // This body runs in the death test's child process. The error handling and the exit printer
    // must be set up before the assertion fires, because the parent matches the printed
    // description.
    errPdInit();
    plat_test::print_desc_on_exit();
    wal_tx_resp_seq s{};
    wal_tx_resp_duration_get(&s, 0, 0);
}

TEST(WalTxRespDeath, AResponseKindOfZeroStops)
{
    // The threadsafe style runs the test binary afresh for the child instead of continuing from a
    // plain fork, which matters in a process that may already have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(resp_kind_zero_child(),
                ExitedWithCode(plat_test::EXIT_CODE_FATAL),
                "msg=<Assertion 0 failed> file=<wal_tx_control>");
}

}  // namespace

/* ---- the TID allocation's queue set-up ------------------------------------------------ */

#include "platform/mem/platform_allocram_testing.h"
#include "tests/support/wal_lframe_rig.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_peer.h"

namespace wal_test {
namespace {

class WalTxTidQueue : public WalSocTest {
protected:
    void configure() override
    {
        // The region's base is a 32-bit address, so the arena has to lie where the cast loses
        // nothing. The setting outlives the fixture and is therefore reset at the end of TearDown.
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_arena, sizeof(g_arena));
    }
    void SetUp() override
    {
        WalSocTest::SetUp();
        rig_.use(pdev);
        peer_ = rig_.add_peer(3, nullptr, {});
    }
    // TIDs are freed while the peer, the rig and the pdev still exist, and the base class goes
    // down after that. The loop ends because freeing the head removes it from the peer's list.
    void TearDown() override
    {
        while (peer_->tid_head != nullptr)
            wal_peer_tid_free_mem(peer_, peer_->tid_head);
        rig_.restore();
        WalSocTest::TearDown();
        platform_mem_region_reset();
    }
    // The pointer starts as null, so a refused allocation that writes nothing returns null, and
    // callers can check both the status and the result in one line.
    wal_tid *alloc(uint32_t tidno, uint32_t want = WAL_TID_ALLOC_OK)
    {
        wal_tid *t = nullptr;
        EXPECT_EQ(ar_wal_peer_alloc_tid_with_flags(peer_, tidno, &t, 0), want) << tidno;
        return t;
    }
    static const uint32_t *desc(const wal_tid *t)
    {
        return static_cast<const wal_tqm_queue_desc *>(t->tx->tidq->tqm_desc)->w;
    }
    wal_tx_pdev_ctx *ctx() const { return static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx); }
    wal_lframe::rig rig_;
    wal_peer *peer_ = nullptr;
};

TEST_F(WalTxTidQueue, TheAllocationWritesTheTidsDescriptorAndSeedsItsQueueBuffer)
{
    struct row {
        uint32_t tidno, field;
    } const rows[] = {{31, 0xF}, {16, 0}, {3, 3}, {0, 0}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.tidno);
        wal_tid *t = alloc(r.tidno);
        ASSERT_NE(t, nullptr);
        ASSERT_NE(t->tx->tidq->tqm_desc, nullptr);
        const uint32_t *w = desc(t);
        EXPECT_EQ((w[6] >> 3) & 0xFu, r.field) << "the TID field";
        EXPECT_EQ(w[6] >> 16, 3u) << "the sw_peer_id";
        EXPECT_EQ(w[3] & (1u << 12), 1u << 12);
        EXPECT_EQ((w[3] >> 16) & 0xFFFu, 0xFFFu) << "no queue limit";
        EXPECT_EQ((w[8] >> 28) & 3u, 3u);
        EXPECT_EQ((w[8] >> 8) & 0xFFu, 1u);
        /* Words 7 and 8 hold the bus address of the TID's queue buffer. */
        const uint64_t *qbuf = t->tx->tidq->qbuf;
        ASSERT_NE(qbuf, nullptr);
        const uint64_t pa = platform_virt_to_phys((uint32_t)(uintptr_t)qbuf);
        EXPECT_EQ(w[7], (uint32_t)pa);
        EXPECT_EQ(w[8] & 0xFFu, (uint32_t)(pa >> 32) & 0xFFu);
        // The first 64-bit word of the queue buffer carries the TID from bit 44 up, so TID 3 gives
        // 3 << 44. TID 0 would give an all-zero word and gets 1 instead.
        EXPECT_EQ(qbuf[0], r.tidno == 0 ? 1ull : (uint64_t)r.tidno << 44);
        EXPECT_NE(t->flags & WAL_TID_F_QUEUE_INIT, 0u);
        EXPECT_EQ(t->tx->tidq->win_size, 2u);
        EXPECT_EQ(t->tx->tidq->flag_half & 0xF800u, 0xF800u);
    }
    EXPECT_EQ(peer_->ps_default, 3200u);
    /* A TID without hardware descriptor gets a software queue record. */
    wal_tid *t17 = alloc(17);
    ASSERT_NE(t17, nullptr);
    const uint32_t *swq = t17->tx->tidq->swq;
    ASSERT_NE(swq, nullptr);
    EXPECT_EQ(swq[0], 0xFFFFFFFFu);
    EXPECT_EQ(swq[1], 0xFFFFFFFFu);
    // The tail pointer in word 5 refers to the list's own head in word 4, which is how a tail
    // queue without elements looks. A zero here would make the first insertion write through a
    // null pointer.
    EXPECT_EQ(swq[5], (uint32_t)(uintptr_t)&swq[4]) << "an empty list";
}

TEST_F(WalTxTidQueue, WithoutAQueueBufferTheTidIsNotCreated)
{
    // Taking buffers until the pool returns null leaves the allocation without a queue buffer,
    // whatever the pool's size. They are kept in the vector so that all can be handed back.
    std::vector<void *> taken;
    while (void *b = pool_mgr_alloc_by_prio(ctx()->own_pool[WAL_TX_POOL_QBUF], 1))
        taken.push_back(b);
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(alloc(5, WAL_TID_ALLOC_NO_MEM), nullptr);
    EXPECT_EQ(log_count(seq, "wal_tx_tid_queue_desc_fill: no queue buffer, sw_peer_id:%d tid:%d"), 1u);
    EXPECT_EQ(peer_->tid_head, nullptr) << "the TID list is unchanged";
    EXPECT_EQ(rig_.qpeer(peer_)->tid_created_tidmask, 0u);
    for (void *b : taken)
        pool_mgr_free(ctx()->own_pool[WAL_TX_POOL_QBUF], b);
    /* With buffers again the same TID is created, and freeing it gives its
     * buffer back. */
    const auto free_bufs = [this] {
        // The pool manager may spread one pool over several sub-pools, and unused slots are null,
        // so the free buffers are summed over those present.
        uint32_t n = 0;
        for (const pool_mgr_pool *p : ctx()->own_pool[WAL_TX_POOL_QBUF]->pool)
            n += p != nullptr ? p->free_count : 0u;
        return n;
    };
    const uint32_t before = free_bufs();
    wal_tid *t = alloc(5);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(free_bufs(), before - 1);
    wal_peer_tid_free_mem(peer_, t);
    EXPECT_EQ(free_bufs(), before);
}

}  // namespace
}  // namespace wal_test
