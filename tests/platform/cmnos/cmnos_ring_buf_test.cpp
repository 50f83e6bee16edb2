/*
 * Byte ring buffer: creation, chunk placement and the wrap marker, space,
 * shrink and the release rules, and one producer and one consumer on kora
 * threads of their own passing thousands of chunks through a small ring.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/cmnos/cmnos_ring_buf.h"
#include "tests/platform/util/util_arena_test_util.h"
#include "tests/support/test_support.h"

namespace {

util_test::soc_arena<16384> g_arena;

uint32_t addr_of(const void *p) { return (uint32_t)(uintptr_t)p; }
uint32_t word(uint32_t addr) { return *reinterpret_cast<const uint32_t *>((uintptr_t)addr); }
const cmnos_ring_buf_chunk_hdr *hdr_of(void *chunk)
{
    return reinterpret_cast<const cmnos_ring_buf_chunk_hdr *>(static_cast<uint8_t *>(chunk) - 8);
}

class CmnosRingBuf : public ::testing::Test {
protected:
    void SetUp() override { g_arena.take(8); }
    /* A ring of size bytes in 8-byte chunks. */
    cmnos_ring_buf *make(uint32_t size, uint32_t flags = CMNOS_RING_BUF_ALIGN8)
    {
        return cmnos_ring_buf_create(CMNOS_ALLOCRAM_SOC_ARENA, size, flags);
    }
    uint32_t off(const cmnos_ring_buf *r, uint32_t a) { return a - r->start; }
};

TEST_F(CmnosRingBuf, CreationPutsTheWrapMarkerInTheLastWordAndBothPointersAtTheStart)
{
    cmnos_ring_buf *r = make(1001);
    EXPECT_EQ(r->size, 1008u) << "rounded up to the alignment";
    EXPECT_NE(r->start, 0u);
    EXPECT_EQ(r->write, r->start);
    EXPECT_EQ(r->read, r->start);
    EXPECT_EQ(word(r->start + r->size - 4), 0xAA55F00Fu);
    EXPECT_EQ(CMNOS_RING_BUF_WRAP_MARKER, 0xAA55F00Fu);
    EXPECT_EQ(cmnos_ring_buf_peek(r, nullptr), nullptr);
}

TEST_F(CmnosRingBuf, AlignmentComesFromTheFlagsOrTheArena)
{
    struct {
        uint32_t arena_align, flags, want;
    } cases[] = {
        {8, 0, 8},     {64, 0, 64},  {64, CMNOS_RING_BUF_NO_RESET, 64},
        {64, CMNOS_RING_BUF_ALIGN4, 4}, {64, CMNOS_RING_BUF_ALIGN8, 8},
        {64, CMNOS_RING_BUF_ALIGN4 | CMNOS_RING_BUF_ALIGN8, 4},
        {64, CMNOS_RING_BUF_NO_RESET | CMNOS_RING_BUF_ALIGN4, 64},
        {1, 0, 4}, /* chunk headers are words whatever the arena */
    };
    for (const auto &c : cases) {
        g_arena.take(c.arena_align);
        cmnos_ring_buf *r = make(200, c.flags);
        EXPECT_EQ(r->align, c.want) << "arena " << c.arena_align << " flags 0x" << std::hex << c.flags;
        EXPECT_EQ(r->size % c.want, 0u);
        EXPECT_EQ(r->flags, c.flags);
    }
}

TEST_F(CmnosRingBuf, ReserveWritesTheHeaderAndAdvancesByTheRoundedLength)
{
    struct {
        uint32_t flags, bytes, want_len;
    } cases[] = {{CMNOS_RING_BUF_ALIGN8, 1, 16}, {CMNOS_RING_BUF_ALIGN8, 8, 16}, {CMNOS_RING_BUF_ALIGN8, 9, 24},
                 {CMNOS_RING_BUF_ALIGN4, 1, 12}, {CMNOS_RING_BUF_ALIGN4, 0, 8},  {CMNOS_RING_BUF_ALIGN4, 13, 24}};
    for (const auto &c : cases) {
        cmnos_ring_buf *r = make(256, c.flags);
        void *p = cmnos_ring_buf_reserve(r, c.bytes);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(addr_of(p), r->start + 8);
        EXPECT_EQ(hdr_of(p)->length, c.want_len) << c.bytes;
        EXPECT_NE(hdr_of(p)->caller, 0u) << "the call site is recorded";
        EXPECT_EQ(r->write, r->start + c.want_len);
        uint32_t got = 0;
        EXPECT_EQ(cmnos_ring_buf_peek(r, &got), p);
        EXPECT_EQ(got, c.want_len - 8);
    }
}

TEST_F(CmnosRingBuf, AChunkThatDoesNotFitBeforeTheEndLeavesTheMarkerAndGoesToTheStart)
{
    cmnos_ring_buf *r = make(256);
    void *a = cmnos_ring_buf_reserve(r, 104); /* 112 bytes */
    void *b = cmnos_ring_buf_reserve(r, 104);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(off(r, r->write), 224u);
    cmnos_ring_buf_release(r, a);
    EXPECT_EQ(off(r, r->read), 112u);
    void *c = cmnos_ring_buf_reserve(r, 40); /* 48: 32 left at the end is not enough */
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(addr_of(c), r->start + 8);
    EXPECT_EQ(word(r->start + 224), 0xAA55F00Fu);
    EXPECT_EQ(off(r, r->write), 48u);
    /* The consumer meets b, then the marker, then c. */
    EXPECT_EQ(cmnos_ring_buf_peek(r, nullptr), b);
    cmnos_ring_buf_release(r, b);
    EXPECT_EQ(off(r, r->read), 224u);
    EXPECT_EQ(cmnos_ring_buf_peek(r, nullptr), c);
}

TEST_F(CmnosRingBuf, NoWrapWhenTheChunkWouldNotFitBeforeTheReadPointerEither)
{
    cmnos_ring_buf *r = make(256);
    void *a = cmnos_ring_buf_reserve(r, 104);
    ASSERT_NE(cmnos_ring_buf_reserve(r, 104), nullptr);
    /* Read pointer at the start: wrapping would make the full ring look empty. */
    EXPECT_EQ(cmnos_ring_buf_reserve(r, 40), nullptr);
    EXPECT_EQ(off(r, r->write), 224u);
    EXPECT_NE(word(r->start + 224), 0xAA55F00Fu);
    EXPECT_EQ(cmnos_ring_buf_peek(r, nullptr), a);
    cmnos_ring_buf_release(r, a);
    /* 112 bytes before the read pointer: 104 do not fit (one byte stays free), 96 do. */
    EXPECT_EQ(cmnos_ring_buf_reserve(r, 104), nullptr);
    EXPECT_NE(cmnos_ring_buf_reserve(r, 96), nullptr);
}

TEST_F(CmnosRingBuf, OneByteAlwaysStaysFreeBetweenWriterAndReader)
{
    cmnos_ring_buf *r = make(256);
    void *a = cmnos_ring_buf_reserve(r, 56); /* 64 each */
    ASSERT_NE(cmnos_ring_buf_reserve(r, 56), nullptr);
    ASSERT_NE(cmnos_ring_buf_reserve(r, 56), nullptr);
    cmnos_ring_buf_release(r, a); /* read at 64, write at 192 */
    /* 64 bytes lie before the reader, of which 63 may be used. */
    EXPECT_EQ(cmnos_ring_buf_reserve(r, 56), nullptr);
    EXPECT_EQ(off(r, r->write), 192u);
    EXPECT_NE(cmnos_ring_buf_reserve(r, 48), nullptr); /* 56 still fits at the end */
    EXPECT_EQ(off(r, r->write), 248u);
    void *w = cmnos_ring_buf_reserve(r, 1); /* 16: wraps */
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(addr_of(w), r->start + 8);
    EXPECT_EQ(word(r->start + 248), 0xAA55F00Fu);
    EXPECT_EQ(cmnos_ring_buf_reserve(r, 40), nullptr) << "48 needed, 47 free";
    EXPECT_NE(cmnos_ring_buf_reserve(r, 32), nullptr);
    EXPECT_EQ(off(r, r->write), 56u);
    EXPECT_EQ(cmnos_ring_buf_reserve(r, 0), nullptr) << "8 needed, 7 free";
}

TEST_F(CmnosRingBuf, TooLargeRequestsFail)
{
    cmnos_ring_buf *r = make(256);
    for (uint32_t bytes : {248u, 256u, 0xFFFFFFF8u, 0xFFFFFFFFu})
        EXPECT_EQ(cmnos_ring_buf_reserve(r, bytes), nullptr) << bytes;
    EXPECT_EQ(r->write, r->start);
    EXPECT_EQ(cmnos_ring_buf_reserve(nullptr, 8), nullptr);
}

TEST_F(CmnosRingBuf, SpaceFollowsTheReaderAndWriterAndAlwaysFits)
{
    cmnos_ring_buf *r = make(256);
    EXPECT_EQ(cmnos_ring_buf_space(r), 232u); /* 244 -> 240, less one unit */
    void *a = cmnos_ring_buf_reserve(r, 104);
    EXPECT_EQ(cmnos_ring_buf_space(r), 120u);
    ASSERT_NE(cmnos_ring_buf_reserve(r, 56), nullptr);
    EXPECT_EQ(cmnos_ring_buf_space(r), 56u);
    cmnos_ring_buf_release(r, a); /* read 112, write 176: max(68, 100) -> 96 - 8 */
    EXPECT_EQ(cmnos_ring_buf_space(r), 88u);
    void *c = cmnos_ring_buf_reserve(r, 88); /* wraps: write 96, read 112 */
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(addr_of(c), r->start + 8);
    /* Reader ahead: 112 - 12 - 96 = 4 -> 0: nothing fits. */
    EXPECT_EQ(cmnos_ring_buf_space(r), 0u);
    EXPECT_EQ(cmnos_ring_buf_reserve(r, 8), nullptr) << "15 bytes free, 16 needed";
}

TEST_F(CmnosRingBuf, WhatSpaceReportsCanAlwaysBeReserved)
{
    /* Walk a ring through many states; in each, reserving the reported
     * space succeeds (then is given back). */
    cmnos_ring_buf *r = make(512, CMNOS_RING_BUF_ALIGN4 | CMNOS_RING_BUF_NO_RESET);
    std::vector<void *> live;
    for (uint32_t i = 0; i < 400; i++) {
        uint32_t space = cmnos_ring_buf_space(r);
        if (space > 0) {
            void *p = cmnos_ring_buf_reserve(r, space);
            ASSERT_NE(p, nullptr) << "step " << i << " space " << space;
            cmnos_ring_buf_release(r, p); /* the latest: taken back */
        }
        uint32_t bytes = (i * 37) % 90;
        void *q = cmnos_ring_buf_reserve(r, bytes);
        if (q != nullptr)
            live.push_back(q);
        if (q == nullptr || live.size() > 4) {
            ASSERT_FALSE(live.empty());
            cmnos_ring_buf_release(r, live.front());
            live.erase(live.begin());
        }
    }
}

TEST_F(CmnosRingBuf, ShrinkShortensOnlyTheLatestChunk)
{
    cmnos_ring_buf *r = make(256);
    void *a = cmnos_ring_buf_reserve(r, 40); /* 48 */
    void *b = cmnos_ring_buf_reserve(r, 40); /* 48, write 96 */
    cmnos_ring_buf_shrink(r, a, 8);
    EXPECT_EQ(hdr_of(a)->length, 48u) << "not the latest";
    EXPECT_EQ(off(r, r->write), 96u);
    cmnos_ring_buf_shrink(r, b, 64);
    EXPECT_EQ(hdr_of(b)->length, 48u) << "longer is no shrink";
    cmnos_ring_buf_shrink(r, b, 40);
    EXPECT_EQ(hdr_of(b)->length, 48u);
    cmnos_ring_buf_shrink(r, b, 9); /* 24 */
    EXPECT_EQ(hdr_of(b)->length, 24u);
    EXPECT_EQ(off(r, r->write), 72u);
    void *c = cmnos_ring_buf_reserve(r, 8);
    EXPECT_EQ(off(r, addr_of(c)), 80u);
}

TEST_F(CmnosRingBuf, ReleaseRules)
{
    /* Out of the latest of several: the reservation is taken back. */
    cmnos_ring_buf *r = make(256);
    void *a = cmnos_ring_buf_reserve(r, 40);
    void *b = cmnos_ring_buf_reserve(r, 40);
    cmnos_ring_buf_release(r, b);
    EXPECT_EQ(off(r, r->write), 48u);
    EXPECT_EQ(r->read, r->start);
    /* The oldest but not the latest: the reader moves past it. */
    b = cmnos_ring_buf_reserve(r, 40);
    cmnos_ring_buf_release(r, a);
    EXPECT_EQ(off(r, r->read), 48u);
    /* The only one: the ring is reset, reader on the last word's marker. */
    cmnos_ring_buf_release(r, b);
    EXPECT_EQ(r->write, r->start);
    EXPECT_EQ(r->read, r->start + 252);
    EXPECT_EQ(cmnos_ring_buf_peek(r, nullptr), nullptr);
    void *c = cmnos_ring_buf_reserve(r, 40);
    EXPECT_EQ(addr_of(c), r->start + 8);
    EXPECT_EQ(cmnos_ring_buf_peek(r, nullptr), c) << "the reader turns at the marker";
    cmnos_ring_buf_release(r, c);
    EXPECT_EQ(r->write, r->start);

    /* With flag bit 0 only the reader moves, to the chunk's end. */
    cmnos_ring_buf *k = make(256, CMNOS_RING_BUF_NO_RESET | CMNOS_RING_BUF_ALIGN8);
    void *d = cmnos_ring_buf_reserve(k, 40);
    cmnos_ring_buf_release(k, d);
    EXPECT_EQ(off(k, k->read), 48u);
    EXPECT_EQ(off(k, k->write), 48u);
    EXPECT_EQ(cmnos_ring_buf_peek(k, nullptr), nullptr);
}

TEST_F(CmnosRingBuf, ReleaseOfTheOnlyChunkAfterAWrapEmptiesTheRing)
{
    cmnos_ring_buf *r = make(256);
    void *a = cmnos_ring_buf_reserve(r, 104);
    void *b = cmnos_ring_buf_reserve(r, 104);
    cmnos_ring_buf_release(r, a);
    void *c = cmnos_ring_buf_reserve(r, 40); /* at the start, marker at 224 */
    cmnos_ring_buf_release(r, b);            /* reader on the marker */
    ASSERT_EQ(off(r, r->read), 224u);
    cmnos_ring_buf_release(r, c);
    EXPECT_EQ(r->write, r->start);
    EXPECT_EQ(r->read, r->start + 252);
}

TEST_F(CmnosRingBuf, AddressesOutsideTheRingAreNotChunks)
{
    cmnos_ring_buf *r = make(256);
    void *a = cmnos_ring_buf_reserve(r, 40);
    uint8_t elsewhere[16] = {};
    cmnos_ring_buf_release(r, elsewhere);
    cmnos_ring_buf_release(r, nullptr);
    cmnos_ring_buf_shrink(r, elsewhere, 0);
    EXPECT_EQ(r->read, r->start);
    EXPECT_EQ(off(r, r->write), 48u);
    EXPECT_EQ(cmnos_ring_buf_peek(r, nullptr), a);
}

TEST_F(CmnosRingBuf, ContainsAndInAreaMeanStartToStartPlusSize)
{
    cmnos_ring_buf *r = make(256);
    struct {
        int64_t delta;
        bool want;
    } cases[] = {{-1, false}, {0, true}, {255, true}, {256, false}, {100000, false}};
    for (const auto &c : cases) {
        const void *p = reinterpret_cast<const void *>((uintptr_t)(r->start + c.delta));
        EXPECT_EQ(cmnos_ring_buf_contains(r, p), c.want) << c.delta;
        EXPECT_EQ(cmnos_ring_buf_in_area(r, p), c.want) << c.delta;
    }
    EXPECT_FALSE(cmnos_ring_buf_contains(nullptr, r));
}

/* ---- a producer and a consumer on their own threads ------------------------------- */

constexpr uint32_t kChunks = 3000;

struct Shared {
    cmnos_ring_buf *ring;
    std::atomic<uint32_t> filled{0};   /* the producer's "you have mail" */
    std::atomic<uint32_t> consumed{0};
    std::atomic<uint32_t> bad{0};
};

uint32_t chunk_len(uint32_t seq) { return 4 + (seq * 13) % 61; }

TEST_F(CmnosRingBuf, OneProducerAndOneConsumerOnTheirOwnThreadsLoseNothing)
{
    Shared sh;
    sh.ring = make(512, CMNOS_RING_BUF_NO_RESET); /* chunks in the arena's 8 bytes */
    test_support::task prod, cons;
    prod.start(
        [&] {
            for (uint32_t seq = 0; seq < kChunks; seq++) {
                uint32_t n = chunk_len(seq);
                uint8_t *p;
                while ((p = static_cast<uint8_t *>(cmnos_ring_buf_reserve(sh.ring, n))) == nullptr)
                    std::this_thread::yield();
                memcpy(p, &seq, 4);
                for (uint32_t i = 4; i < n; i++)
                    p[i] = (uint8_t)(seq + i);
                sh.filled.store(seq + 1, std::memory_order_release);
            }
        },
        "ring_prod");
    cons.start(
        [&] {
            for (uint32_t seq = 0; seq < kChunks; seq++) {
                while (sh.filled.load(std::memory_order_acquire) <= seq)
                    std::this_thread::yield();
                uint32_t got = 0;
                uint8_t *p = static_cast<uint8_t *>(cmnos_ring_buf_peek(sh.ring, &got));
                uint32_t n = chunk_len(seq);
                uint32_t s = 0xFFFFFFFFu;
                if (p != nullptr)
                    memcpy(&s, p, 4);
                bool ok = p != nullptr && s == seq && got >= n && got < n + sh.ring->align;
                for (uint32_t i = 4; ok && i < n; i++)
                    ok = p[i] == (uint8_t)(seq + i);
                if (!ok)
                    sh.bad.fetch_add(1);
                if (p != nullptr)
                    cmnos_ring_buf_release(sh.ring, p);
                sh.consumed.store(seq + 1);
            }
        },
        "ring_cons");
    prod.join();
    cons.join();
    EXPECT_EQ(sh.consumed.load(), kChunks);
    EXPECT_EQ(sh.bad.load(), 0u);
    EXPECT_EQ(cmnos_ring_buf_peek(sh.ring, nullptr), nullptr);
}

}  // namespace
