/*
 * The bus map: ranges that resolve bus addresses into image memory, in id
 * order, and the bad ranges and lookups the stand-in must refuse without
 * touching the map.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

class KoraBus : public ::testing::Test {
protected:
    void SetUp() override { kora_sim::bus_map_reset(); }
    void TearDown() override { kora_sim::bus_map_reset(); }

    /* The image address of [bus, bus + len), or 0 when it does not resolve. */
    static uint32_t resolve(uint64_t bus, uint32_t len = 1)
    {
        uint32_t v = 0xFFFFFFFFu;
        if (!kora_sim::bus_to_virt(bus, len, &v))
            return 0;
        return v;
    }
};

TEST_F(KoraBus, ARangeResolvesItsBytesAndNothingPastThem)
{
    ASSERT_EQ(kora_bus_map_set(3, 0x4200000000ull, 0x10000000u, 0x1000), KORA_EOK);
    struct probe {
        uint64_t bus;
        uint32_t len;
        uint32_t want;
    } cases[] = {
        {0x4200000000ull, 1, 0x10000000u},      /* first byte */
        {0x4200000FFFull, 1, 0x10000FFFu},      /* last byte */
        {0x4200000000ull, 0x1000, 0x10000000u}, /* the whole range */
        {0x4200000000ull, 0, 0x10000000u},      /* length 0 counts as one byte */
        {0x4200001000ull, 1, 0},                /* end-exclusive */
        {0x41FFFFFFFFull, 1, 0},                /* just below */
        {0x4200000800ull, 0x801, 0},            /* runs one byte past the end */
        {0x10000000ull, 1, 0},                  /* the virtual address is no bus address */
    };
    for (const probe &c : cases)
        EXPECT_EQ(resolve(c.bus, c.len), c.want) << std::hex << c.bus << " len " << c.len;

    ASSERT_EQ(kora_bus_map_set(3, 0x4200000000ull, 0x10000000u, 0), KORA_EOK); /* removed */
    EXPECT_EQ(resolve(0x4200000000ull), 0u);
}

TEST_F(KoraBus, TheLowestIdWinsAndNeighboursResolveAsOneRunOnlyWhenTheyContinue)
{
    /* Id 1 and id 5 hold the same bus address at different image addresses. */
    ASSERT_EQ(kora_bus_map_set(5, 0x1000, 0x20000000u, 0x2000), KORA_EOK);
    ASSERT_EQ(kora_bus_map_set(1, 0x1000, 0x30000000u, 0x1000), KORA_EOK);
    EXPECT_EQ(resolve(0x1010), 0x30000010u);
    EXPECT_EQ(resolve(0x2010), 0x20001010u) << "past id 1: id 5";
    /* A transfer across the two starts in id 1 and ends in id 5 elsewhere. */
    EXPECT_EQ(resolve(0x1FF0, 0x20), 0u);

    /* Two ranges that continue each other on the bus and in memory. */
    ASSERT_EQ(kora_bus_map_set(7, 0x8000, 0x40000000u, 0x100), KORA_EOK);
    ASSERT_EQ(kora_bus_map_set(8, 0x8100, 0x40000100u, 0x100), KORA_EOK);
    EXPECT_EQ(resolve(0x80F0, 0x20), 0x400000F0u);
}

TEST_F(KoraBus, ARangeSetAfterLookupsIsSeenAtOnce)
{
    /* Lookups of id 5 first, so that it is the one tried first; then id 1
     * takes part of the same bus addresses and wins from the next lookup
     * on; removed again, id 5 answers again. */
    ASSERT_EQ(kora_bus_map_set(5, 0x1000, 0x20000000u, 0x2000), KORA_EOK);
    ASSERT_EQ(kora_bus_map_set(9, 0x9000, 0x60000000u, 0x1000), KORA_EOK);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(resolve(0x1010), 0x20000010u);
        EXPECT_EQ(resolve(0x9010), 0x60000010u);
    }
    ASSERT_EQ(kora_bus_map_set(1, 0x1000, 0x30000000u, 0x1000), KORA_EOK);
    EXPECT_EQ(resolve(0x1010), 0x30000010u);
    EXPECT_EQ(resolve(0x2010), 0x20001010u);
    ASSERT_EQ(kora_bus_map_set(1, 0x1000, 0x30000000u, 0), KORA_EOK);
    EXPECT_EQ(resolve(0x1010), 0x20000010u);
    /* A range moved elsewhere: the old bus addresses no longer resolve. */
    ASSERT_EQ(kora_bus_map_set(9, 0xA000, 0x60000000u, 0x1000), KORA_EOK);
    EXPECT_EQ(resolve(0x9010), 0u);
    EXPECT_EQ(resolve(0xA010), 0x60000010u);
}

TEST_F(KoraBus, AThreadsRepeatedLookupsFollowChangesMadeOnAnotherThread)
{
    /* One thread resolves the same addresses round after round; between
     * its rounds this thread moves, shrinks and removes their range. */
    ASSERT_EQ(kora_bus_map_set(4, 0x7000, 0x70000000u, 0x1000), KORA_EOK);
    constexpr int kRounds = 4;
    uint32_t got[kRounds][2] = {};
    std::atomic<int> asked{0}, done{0};
    std::thread looker([&] {
        for (int round = 0; round < kRounds; round++) {
            while (asked.load() <= round)
                std::this_thread::yield();
            for (int i = 0; i < 3; i++) {
                got[round][0] = resolve(0x7010);
                got[round][1] = resolve(0x7800, 0x10);
            }
            done.store(round + 1);
        }
    });
    auto round = [&](int r) {
        asked.store(r + 1);
        while (done.load() <= r)
            std::this_thread::yield();
    };
    round(0);
    EXPECT_EQ(kora_bus_map_set(4, 0x7000, 0x74000000u, 0x1000), KORA_EOK);
    round(1);
    EXPECT_EQ(kora_bus_map_set(4, 0x7000, 0x74000000u, 0x800), KORA_EOK);
    round(2);
    EXPECT_EQ(kora_bus_map_set(4, 0, 0, 0), KORA_EOK);
    round(3);
    looker.join();
    EXPECT_EQ(got[0][0], 0x70000010u);
    EXPECT_EQ(got[0][1], 0x70000800u);
    EXPECT_EQ(got[1][0], 0x74000010u) << "moved elsewhere in memory";
    EXPECT_EQ(got[1][1], 0x74000800u);
    EXPECT_EQ(got[2][0], 0x74000010u);
    EXPECT_EQ(got[2][1], 0u) << "past the shrunk range";
    EXPECT_EQ(got[3][0], 0u) << "removed";
}

TEST_F(KoraBus, BadRangesAndLookupsAreRefusedAndLeaveTheMapAlone)
{
    ASSERT_EQ(kora_bus_map_set(0, 0x1000, 0x50000000u, 0x1000), KORA_EOK);
    EXPECT_EQ(kora_bus_map_set(KORA_BUS_MAP_RANGES, 0x1000, 0x60000000u, 0x1000), KORA_EINVAL);
    EXPECT_EQ(kora_bus_map_set(0xFFFFFFFFu, 0x1000, 0x60000000u, 0x1000), KORA_EINVAL);
    EXPECT_EQ(kora_bus_map_set(0, 0x1000, 0xFFFFF000u, 0x2000), KORA_EINVAL) << "past the image's space";
    EXPECT_EQ(kora_bus_map_set(0, UINT64_MAX - 0xFFF, 0x60000000u, 0x1001), KORA_EINVAL) << "past the bus";
    EXPECT_EQ(resolve(0x1000), 0x50000000u) << "a refused set changed the range";

    EXPECT_EQ(resolve(UINT64_MAX, 2), 0u) << "a transfer that wraps the bus";
    EXPECT_EQ(resolve(UINT64_MAX), 0u);
    /* The last byte of the space is a valid range end. */
    ASSERT_EQ(kora_bus_map_set(1, UINT64_MAX - 0xFFF, 0xFFFFF000u, 0x1000), KORA_EOK);
    EXPECT_EQ(resolve(UINT64_MAX), 0xFFFFFFFFu);
}

}  // namespace
