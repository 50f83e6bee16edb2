/*
 * TQM and TCL command-ring model: the hardware's consumer and producer
 * ends of a ring in DMA memory, the TQM's answers, and rings the model
 * must leave alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hw/hw_tqm.h"
#include "hw/hw_tqm_msduq.h"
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

/* A command ring of 16 two-word entries and a status ring of three
 * 80-byte entries, pointer words after each. */
struct tqm_mem {
    uint32_t cmd[34];
    uint32_t st[62];
};
alignas(64) tqm_mem g_tq;

class HwTqmAnswer : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&g_tq, 0, sizeof(g_tq));
        ASSERT_EQ(kora_bus_map_set(0, (uintptr_t)&g_tq, (uint32_t)(uintptr_t)&g_tq, sizeof(g_tq)), KORA_EOK);
        cmd.base = (uintptr_t)g_tq.cmd, cmd.ring_words = 32, cmd.entry_words = 2;
        cmd.hp_addr = (uintptr_t)&g_tq.cmd[32], cmd.tp_addr = (uintptr_t)&g_tq.cmd[33];
        st.base = (uintptr_t)g_tq.st, st.ring_words = 60, st.entry_words = 20;
        st.hp_addr = (uintptr_t)&g_tq.st[60], st.tp_addr = (uintptr_t)&g_tq.st[61];
    }
    void TearDown() override { kora_sim::bus_map_reset(); }
    /* Writes a command of tag with bytes of length at word w (header, then
     * the number and the flags word). */
    static uint32_t put(uint32_t w, uint32_t tag, uint32_t bytes, uint32_t num, uint32_t flags)
    {
        g_tq.cmd[w] = tag << 1 | (bytes - 8) << 10;
        g_tq.cmd[w + 2] = num;
        g_tq.cmd[w + 3] = flags;
        return w + bytes / 4;
    }
    hw_tqm::mem_ring cmd, st;
};

/* Commands over several entries are read back whole; those asking a
 * status get one with the paired tag, length 72, their number and the
 * chosen execution status; the others none. */
TEST_F(HwTqmAnswer, AnswersCommandsThatAskAStatus)
{
    uint32_t w = put(0, 149, 32, 0x11000001u, 0xFF1u); /* remove MPDU */
    w = put(w, 290, 24, 0x11000002u, 0);               /* no status */
    /* Then the first entry of a 64-byte acked-MPDU command: the rest is not
     * published yet, so it waits. */
    g_tq.cmd[w] = 221u << 1 | 56u << 10;
    g_tq.cmd[32] = w + 2;
    std::vector<uint32_t> taken;
    EXPECT_EQ(hw_tqm::tqm_complete(cmd, st, 2, &taken), 2u);
    EXPECT_EQ(taken.size(), 14u);
    EXPECT_EQ(g_tq.cmd[33], 14u);
    EXPECT_EQ(g_tq.st[60], 20u); /* one status */
    EXPECT_EQ(g_tq.st[0], 150u << 1 | 72u << 10);
    EXPECT_EQ(g_tq.st[2], 0x11000001u);
    EXPECT_EQ((g_tq.st[4] >> 8) & 3u, 2u);
    EXPECT_EQ(hw_tqm::tqm_complete(cmd, st, 0, nullptr), 0u);
}

TEST(HwTqmTags, StatusTagOfEachCommandTag)
{
    const std::pair<uint32_t, uint32_t> rows[] = {{147, 148},
                                                  {149, 150},
                                                  {151, 152},
                                                  {221, 269},
                                                  {300, 302},
                                                  {336, 338},
                                                  {335, 337},
                                                  {299, 292},
                                                  {145, 292},
                                                  {289, 292}};
    for (const auto &r : rows)
        EXPECT_EQ(hw_tqm::status_tag_of(r.first), r.second) << r.first;
}

/* A status ring without room leaves the command on its ring. */
TEST_F(HwTqmAnswer, AFullStatusRingLeavesTheCommandOnItsRing)
{
    uint32_t w = put(0, 290, 24, 1u << 24, 1u);
    w = put(w, 290, 24, 1u << 24 | 1u, 1u);
    g_tq.cmd[32] = w;
    g_tq.st[60] = 0, g_tq.st[61] = 40; /* room for one */
    EXPECT_EQ(hw_tqm::tqm_complete(cmd, st, 0, nullptr), 1u);
    EXPECT_EQ(g_tq.cmd[33], 6u);
}

/* A peer flush the memory rings carry out as the UMAC rings' TQM does:
 * while its status would find no room it is left on its ring and empties
 * nothing; once there is room it empties the peer's named queue and its
 * status counts what it removed. */
TEST_F(HwTqmAnswer, APeerFlushWaitsForRoomForItsStatusBeforeEmptyingAnything)
{
    hw_tqm_msduq::reset();
    uint8_t frame[60];
    memset(frame, 0x3C, sizeof frame);
    for (uint32_t i = 0; i < 2; i++)
        ASSERT_TRUE(hw_tqm_msduq::enqueue(0x2000 + 0x100 * i, sizeof frame, 3u << 2, 1, 1, frame));
    ASSERT_TRUE(hw_tqm_msduq::enqueue(0x2400, sizeof frame, 3u << 2, 1, 2, frame));
    const uint32_t w = put(0, 300, 80, 0x11000007u, 1u);
    g_tq.cmd[4] = 3;       /* the peer */
    g_tq.cmd[6] = 1u << 1; /* its TID 1 */
    g_tq.cmd[7] = 4;       /* peer flush */
    g_tq.cmd[32] = w;
    g_tq.st[60] = 0, g_tq.st[61] = 20; /* full */
    EXPECT_EQ(hw_tqm::tqm_complete(cmd, st, 0, nullptr), 0u);
    EXPECT_EQ(g_tq.cmd[33], 0u) << "left on its ring";
    EXPECT_EQ(hw_tqm_msduq::get_counters().flushed, 0u);
    EXPECT_EQ(hw_tqm_msduq::busy_queues().size(), 2u);
    g_tq.st[61] = 0;
    EXPECT_EQ(hw_tqm::tqm_complete(cmd, st, 0, nullptr), 1u);
    EXPECT_EQ(g_tq.cmd[33], w);
    EXPECT_EQ(g_tq.st[60], 20u);
    EXPECT_EQ(g_tq.st[0], 302u << 1 | 72u << 10);
    EXPECT_EQ(g_tq.st[2], 0x11000007u);
    EXPECT_EQ(g_tq.st[5], 2u) << "the MSDUs it removed";
    EXPECT_EQ(hw_tqm_msduq::get_counters().flushed, 2u);
    EXPECT_EQ(hw_tqm_msduq::busy_queues().size(), 1u) << "TID 2 is not named";
    hw_tqm_msduq::reset();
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
