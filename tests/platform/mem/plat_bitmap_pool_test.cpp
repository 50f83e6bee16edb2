/*
 * Bitmap pool: where the pieces of a blob go, what reading it back gives,
 * and that a blob that does not fit leaves no trace.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/mem/plat_bitmap_pool.h"
#include "tests/platform/util/util_arena_test_util.h"

namespace {

util_test::soc_arena<8192> g_arena;

// Seed 3 gives 4, 11, 18 and so on. The step of 7 makes neighbouring 32-byte pieces differ, so
// pieces stored or read back in the wrong order show up in a compare.
std::vector<uint8_t> pattern(uint32_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (uint32_t i = 0; i < n; i++)
        v[i] = (uint8_t)(seed + i * 7 + 1);
    return v;
}

bool elem_zero(const plat_bitmap_pool *p, uint32_t i)
{
    for (uint32_t b = 0; b < p->elem_size; b++)
        if (p->storage[i * p->elem_size + b] != 0)
            return false;
    return true;
}

class PlatBitmapPool : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_arena.take();
        pool_ = plat_bitmap_pool_init();
    }
    /* Takes the elements of mask with 32-byte blobs, one per element. */
    void take(uint32_t mask)
    {
        // The pool picks the elements itself, so a chosen pattern is reached by filling all 32 and
        // then freeing the rest. For mask 0xA the free covers 0xFFFFFFF5, leaving elements 1 and
        // 3.
        uint32_t all = 0;
        for (uint32_t i = 0; i < 32; i++)
            all |= plat_bitmap_pool_alloc(pool_, pattern(32, 0x40).data(), 32);
        plat_bitmap_pool_free(pool_, all & ~mask);
        // Stops only this helper when it fails; the calling test carries on.
        ASSERT_EQ(pool_->in_use, mask);
    }
    plat_bitmap_pool *pool_ = nullptr;
};

TEST_F(PlatBitmapPool, InitGivesAnEmptyPoolOf32ElementsOf32Bytes)
{
    EXPECT_EQ(pool_->in_use, 0u);
    EXPECT_EQ(pool_->elem_count, 32u);
    EXPECT_EQ(pool_->elem_size, 32u);
    for (uint32_t i = 0; i < 32; i++)
        EXPECT_TRUE(elem_zero(pool_, i)) << i;
}

TEST_F(PlatBitmapPool, SeventyBytesTakeElements0To2With32And32And6Bytes)
{
    // 70 bytes split into 32, 32 and 6, so three elements are taken and the mask is 0x7.
    std::vector<uint8_t> src = pattern(70, 3);
    EXPECT_EQ(plat_bitmap_pool_alloc(pool_, src.data(), 70), 0x7u);
    EXPECT_EQ(pool_->in_use, 0x7u);
    EXPECT_EQ(memcmp(pool_->storage, src.data(), 64), 0);
    EXPECT_EQ(memcmp(pool_->storage + 64, src.data() + 64, 6), 0);
    for (uint32_t b = 70; b < 96; b++)
        EXPECT_EQ(pool_->storage[b], 0) << "element 2 holds only 6 bytes; byte " << b;

    // Filled with 0xEE so that the zeros expected in bytes 70 to 95 must come from the copy, which
    // writes whole elements and not just the blob's length.
    std::vector<uint8_t> out(96, 0xEE);
    plat_bitmap_pool_copy(pool_, out.data(), 0x7);
    EXPECT_EQ(memcmp(out.data(), src.data(), 70), 0);
    for (uint32_t b = 70; b < 96; b++)
        EXPECT_EQ(out[b], 0);
}

// One request against a pool whose elements in taken are already in use; want is the returned
// mask, with 0 for a request that must fail.
struct FitCase {
    uint32_t taken;
    uint32_t length;
    uint32_t want;
};

class PlatBitmapPoolFit : public PlatBitmapPool, public ::testing::WithParamInterface<FitCase> {};

TEST_P(PlatBitmapPoolFit, PiecesGoToTheLowestFreeElementsOrNowhere)
{
    const FitCase c = GetParam();
    take(c.taken);
    std::vector<uint8_t> src = pattern(c.length, 9);
    // A copy of the whole storage, 32 elements of 32 bytes. It would reveal a request that writes
    // its first pieces before finding that the rest don't fit.
    std::vector<uint8_t> before(pool_->storage, pool_->storage + 1024);
    EXPECT_EQ(plat_bitmap_pool_alloc(pool_, src.data(), c.length), c.want);
    if (c.want == 0) {
        EXPECT_EQ(pool_->in_use, c.taken) << "a failed request changes no bit";
        EXPECT_EQ(memcmp(before.data(), pool_->storage, 1024), 0) << "and leaves no byte behind";
        return;
    }
    EXPECT_EQ(pool_->in_use, c.taken | c.want);
    // The mask doesn't record the blob's length, so the buffer needs 32 bytes for each set bit: a
    // 1-byte blob still needs 32, of which one is compared.
    std::vector<uint8_t> out(32u * (uint32_t)__builtin_popcount(c.want));
    plat_bitmap_pool_copy(pool_, out.data(), c.want);
    EXPECT_EQ(memcmp(out.data(), src.data(), c.length), 0) << "read back in element order";
}

// The pairs sit on either side of a limit: 1024 bytes fill all 32 elements while 1025 need a 33rd,
// and with the 16 even elements taken 512 bytes fit the odd ones while 513 need 17.
INSTANTIATE_TEST_SUITE_P(
    Table, PlatBitmapPoolFit,
    ::testing::Values(FitCase{0x0000000Au, 64, 0x5u},            /* elements 1 and 3 taken */
                      FitCase{0x7FFFFFFFu, 40, 0},               /* 31 taken, two pieces needed */
                      FitCase{0x7FFFFFFFu, 32, 0x80000000u},     /* exactly the last one */
                      FitCase{0xFFFFFFFEu, 1, 0x1u},
                      FitCase{0, 1024, 0xFFFFFFFFu}, FitCase{0, 1025, 0},
                      FitCase{0x55555555u, 16 * 32, 0xAAAAAAAAu}, FitCase{0x55555555u, 16 * 32 + 1, 0},
                      FitCase{0xFFFFFFFFu, 1, 0}));

TEST_F(PlatBitmapPool, NullPoolNullSourceAndZeroLengthAllocateNothing)
{
    // A real source, so that the null pool and the zero length are each the sole reason for their
    // refusal.
    uint8_t b[8] = {1};
    EXPECT_EQ(plat_bitmap_pool_alloc(nullptr, b, 8), 0u);
    EXPECT_EQ(plat_bitmap_pool_alloc(pool_, nullptr, 8), 0u);
    EXPECT_EQ(plat_bitmap_pool_alloc(pool_, b, 0), 0u);
    EXPECT_EQ(pool_->in_use, 0u);
    for (uint32_t i = 0; i < 32; i++)
        EXPECT_TRUE(elem_zero(pool_, i));
}

TEST_F(PlatBitmapPool, FreeZeroesOnlyTheGivenElementsAndTheyServeAgain)
{
    // The temporary vector lives until the end of the full statement, so its data stays valid
    // during the call.
    uint32_t a = plat_bitmap_pool_alloc(pool_, pattern(64, 1).data(), 64);
    uint32_t b = plat_bitmap_pool_alloc(pool_, pattern(40, 2).data(), 40);
    ASSERT_EQ(a, 0x3u);
    ASSERT_EQ(b, 0xCu);
    plat_bitmap_pool_free(pool_, a);
    EXPECT_EQ(pool_->in_use, 0xCu);
    EXPECT_TRUE(elem_zero(pool_, 0));
    EXPECT_TRUE(elem_zero(pool_, 1));
    // The blob has 40 bytes but occupies two elements, so the copy needs room for 64.
    std::vector<uint8_t> out(64);
    plat_bitmap_pool_copy(pool_, out.data(), b);
    EXPECT_EQ(memcmp(out.data(), pattern(40, 2).data(), 40), 0) << "the other blob is untouched";
    // Elements 2 and 3 are still held, so the three pieces go to 0, 1 and 4, which is 0x13: a blob
    // needn't be contiguous.
    EXPECT_EQ(plat_bitmap_pool_alloc(pool_, pattern(96, 3).data(), 96), 0x13u);
}

}  // namespace
