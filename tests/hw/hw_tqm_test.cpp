/*
 * TQM and TCL command-ring model: the hardware's consumer and producer
 * ends of a ring in DMA memory, the TQM's answers, and rings the model
 * must leave alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hw/hw_tqm.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

/* 4 entries of 2 words, pointer words after the entries. */
alignas(64) uint32_t g_mem[2][16];

class HwTqm : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(g_mem, 0, sizeof(g_mem));
        ASSERT_EQ(kora_bus_map_set(0, (uintptr_t)g_mem, (uint32_t)(uintptr_t)g_mem, sizeof(g_mem)), KORA_EOK);
    }
    void TearDown() override { kora_sim::bus_map_reset(); }
    static hw_tqm::mem_ring ring(uint32_t i)
    {
        hw_tqm::mem_ring r;
        r.base = (uintptr_t)g_mem[i];
        r.ring_words = 8;
        r.entry_words = 2;
        r.hp_addr = (uintptr_t)&g_mem[i][8];
        r.tp_addr = (uintptr_t)&g_mem[i][9];
        return r;
    }
};

TEST_F(HwTqm, ConsumesPublishedEntriesAndAnswersTqmCommands)
{
    const hw_tqm::mem_ring cmd = ring(0), st = ring(1);
    /* The firmware published two commands. */
    g_mem[0][0] = 0x00050004u, g_mem[0][1] = 7;
    g_mem[0][2] = 0x00060004u, g_mem[0][3] = 9;
    g_mem[0][8] = 4;
    std::vector<uint32_t> taken;
    EXPECT_EQ(hw_tqm::tqm_complete(cmd, st, 0x33, &taken), 2u);
    EXPECT_EQ(taken, (std::vector<uint32_t>{0x00050004u, 7, 0x00060004u, 9}));
    EXPECT_EQ(g_mem[0][9], 4u);                       /* command tail moved */
    EXPECT_EQ(g_mem[1][8], 4u);                       /* status head published */
    EXPECT_EQ(g_mem[1][0], 0x00050004u);
    EXPECT_EQ(g_mem[1][1], 0x33u);
    EXPECT_EQ(g_mem[1][2], 0x00060004u);
    /* Nothing new: nothing answered. */
    EXPECT_EQ(hw_tqm::tqm_complete(cmd, st, 0, nullptr), 0u);
}

TEST_F(HwTqm, AFullStatusRingLeavesTheCommandOnItsRing)
{
    const hw_tqm::mem_ring cmd = ring(0), st = ring(1);
    g_mem[0][8] = 6;                                  /* three commands */
    g_mem[1][8] = 0, g_mem[1][9] = 4;                 /* status room for one */
    EXPECT_EQ(hw_tqm::tqm_complete(cmd, st, 0, nullptr), 1u);
    EXPECT_EQ(g_mem[0][9], 2u);
    EXPECT_EQ(hw_tqm::produce(st, g_mem[1], 1), 0u);
}

TEST_F(HwTqm, UnusableRingsAreLeftAlone)
{
    struct row {
        const char *name;
        void (*bend)(hw_tqm::mem_ring &r);
    };
    const row rows[] = {
        {"no entry size", [](hw_tqm::mem_ring &r) { r.entry_words = 0; }},
        {"size not whole entries", [](hw_tqm::mem_ring &r) { r.ring_words = 7; }},
        {"base outside DMA memory", [](hw_tqm::mem_ring &r) { r.base = 0x10; }},
        {"head word outside DMA memory", [](hw_tqm::mem_ring &r) { r.hp_addr = 0x10; }},
        {"head off an entry", [](hw_tqm::mem_ring &) { g_mem[0][8] = 3; }},
        {"head past the ring", [](hw_tqm::mem_ring &) { g_mem[0][8] = 40; }},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.name);
        memset(g_mem, 0, sizeof(g_mem));
        hw_tqm::mem_ring r = ring(0);
        g_mem[0][8] = 2;
        c.bend(r);
        std::vector<uint32_t> out;
        EXPECT_EQ(hw_tqm::consume(r, &out), 0u);
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(g_mem[0][9], 0u);
    }
}

}  // namespace
