/*
 * The pdev's further statistics groups and its list through the HTT
 * dispatch, as H2T 16 requests decoded by the host peer: type 18 (the
 * four TLVs of the first group), type 20 (the second group's TLV and its
 * companion) and type 47 (the list of the pdev's mesh nodes).  Covers the
 * golden bytes of each TLV, a buffer with room for the first TLV only and
 * the reset pass of each group.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/htt_host.h"
#include "hostif/htt/wal_htt_stats.h"
#include "hostif/htt/wal_htt_stats_testing.h"
#include "tests/support/htt_stats_fixture.h"
#include "wal/wal_htt_stats_src.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_reports.h"
#include "wal/wal_pdev_stats_tlv.h"
#include "wal/wal_peer.h"
#include "wal/wal_vdev.h"

namespace {

class PdevGroupStats : public htt_stats_test::HttStatsPdevTest {
protected:
    void SetUp() override
    {
        HttStatsPdevTest::SetUp();
        src = wal_pdev_htt_src_get(&pdev);
        fill(src->grp_b_main, sizeof src->grp_b_main, 0x01000000u);
        fill(src->grp_b_a, sizeof src->grp_b_a, 0x02000000u);
        fill(src->grp_b_b, sizeof src->grp_b_b, 0x03000000u);
        fill(src->grp_b_big, sizeof src->grp_b_big, 0x04000000u);
        fill(src->grp_c, sizeof src->grp_c, 0x05000000u);
    }
    static void fill(uint32_t *w, size_t bytes, uint32_t base)
    {
        for (uint32_t i = 0; i < bytes / 4; i++)
            w[i] = base + i;
    }
    static std::vector<host::htt_stats_tlv> all_tlvs(const std::vector<host::htt_stats_conf> &cs)
    {
        std::vector<host::htt_stats_tlv> t;
        for (const auto &c : cs)
            t.insert(t.end(), c.tlvs.begin(), c.tlvs.end());
        return t;
    }
    /* The payload a group TLV carries: the pdev field (0 for MAC 0 of a
     * soc context without a pdev id), then the block's words. */
    static std::vector<uint8_t> golden(uint32_t base, uint32_t words)
    {
        std::vector<uint8_t> b(4, 0);
        for (uint32_t i = 0; i < words; i++)
            for (uint32_t k = 0; k < 4; k++)
                b.push_back((uint8_t)((base + i) >> (8 * k)));
        return b;
    }
    wal_pdev_htt_src *src = nullptr;
};

TEST_F(PdevGroupStats, TheFirstGroupWritesItsFourTlvsWithTheirBlocks)
{
    const auto cs = ask(WAL_HTT_STATS_TYPE_PDEV_B);
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(cs[0].status, 0u);
    EXPECT_TRUE(cs[0].done);
    const auto t = all_tlvs(cs);
    ASSERT_EQ(t.size(), 4u);
    /* Tags and whole sizes: 224, 52, 52 and 1208 bytes. */
    const struct {
        uint16_t tag;
        uint32_t total, base, words;
    } want[] = {{194, 224, 0x01000000u, 54},
                {196, 52, 0x02000000u, 11},
                {197, 52, 0x03000000u, 11},
                {198, 1208, 0x04000000u, 300}};
    for (size_t i = 0; i < 4; i++) {
        SCOPED_TRACE(want[i].tag);
        EXPECT_EQ(t[i].tag, want[i].tag);
        EXPECT_EQ(t[i].value.size() + 4, want[i].total);
        EXPECT_EQ(t[i].value, golden(want[i].base, want[i].words));
    }
}

TEST_F(PdevGroupStats, TheSecondGroupSplitsItsBlockOverItsTlvAndTheCompanion)
{
    const auto t = all_tlvs(ask(WAL_HTT_STATS_TYPE_PDEV_C));
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].tag, 195u);
    EXPECT_EQ(t[0].value.size() + 4, 228u);
    EXPECT_EQ(t[0].value, golden(0x05000000u, 55));
    EXPECT_EQ(t[1].tag, 201u);
    EXPECT_EQ(t[1].value.size() + 4, 52u);
    EXPECT_EQ(t[1].value, golden(0x05000000u + 55, 11));
}

/* A TLV that does not fit sends what the buffer holds and goes on in a
 * fresh one; one that does not fit a fresh buffer either ends the reply
 * partial. */
TEST_F(PdevGroupStats, ATlvLargerThanABufferEndsTheReplyPartial)
{
    const struct {
        uint8_t type;
        uint32_t room;
        std::vector<uint16_t> tags;
        uint32_t last_status;
    } rows[] = {
        {WAL_HTT_STATS_TYPE_PDEV_B, 224, {194, 196, 197}, 1},
        {WAL_HTT_STATS_TYPE_PDEV_B, 100, {}, 1},
        {WAL_HTT_STATS_TYPE_PDEV_C, 228, {195, 201}, 0},
        {WAL_HTT_STATS_TYPE_PDEV_C, 100, {}, 1},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << +r.type << " room " << r.room);
        wal_htt_stats_max_len_set(WAL_HTT_STATS_HDR_LEN + r.room);
        const auto cs = ask(r.type);
        ASSERT_FALSE(cs.empty());
        std::vector<uint16_t> tags;
        for (const auto &t : all_tlvs(cs))
            tags.push_back(t.tag);
        EXPECT_EQ(tags, r.tags);
        EXPECT_EQ(cs.back().status, r.last_status);
        EXPECT_TRUE(cs.back().done);
        wal_htt_stats_reset_state();
        wal_htt_stats_handlers_init();
    }
}

TEST_F(PdevGroupStats, AResetClearsTheGroupsCountersAndSendsNothing)
{
    /* Type 0 with parameter 0 = 18 and mask 0x5: types 18 and 20. */
    const auto cs = ask(0, {WAL_HTT_STATS_TYPE_PDEV_B, 0x5});
    EXPECT_TRUE(cs.empty());
    for (uint32_t w : src->grp_b_main)
        ASSERT_EQ(w, 0u);
    for (uint32_t w : src->grp_b_a)
        ASSERT_EQ(w, 0u);
    for (uint32_t w : src->grp_b_b)
        ASSERT_EQ(w, 0u);
    for (uint32_t w : src->grp_b_big)
        ASSERT_EQ(w, 0u);
    for (uint32_t w : src->grp_c)
        ASSERT_EQ(w, 0u);
}

TEST_F(PdevGroupStats, TheListCarriesTheMeshNodesOfThePdevInSlotOrder)
{
    /* Nodes of vdevs 5, 2 and 7; vdev 2's node is removed again, its slot
     * left free between the others. */
    for (uint32_t id : {5u, 2u, 7u}) {
        wal_vdev v{};
        v.vdev_id = (uint8_t)id;
        ASSERT_NE(wal_pdev_mlo_mesh_add_node(&v, &pdev), WAL_PDEV_MESH_NONE);
    }
    wal_vdev v2{};
    v2.vdev_id = 2;
    wal_peer peer{};
    peer.vdev = &v2;
    qcache_peer entry{};
    entry.peer = &peer;
    ASSERT_EQ(wal_pdev_mlo_mesh_remove_node(&entry, &pdev), 1u);

    const auto cs = ask(WAL_HTT_STATS_TYPE_PDEV_LIST);
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(cs[0].status, 0u);
    const auto t = all_tlvs(cs);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].tag, 202u);
    /* 12 bytes and one word per node: the pdev field, the count, the ids. */
    EXPECT_EQ(t[0].value, (std::vector<uint8_t>{0, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 7, 0, 0, 0}));

    for (uint32_t id : {5u, 7u}) {
        wal_vdev v{};
        v.vdev_id = (uint8_t)id;
        peer.vdev = &v;
        EXPECT_NE(wal_pdev_mlo_mesh_remove_node(&entry, &pdev), WAL_PDEV_MESH_NONE);
    }
    const auto empty = all_tlvs(ask(WAL_HTT_STATS_TYPE_PDEV_LIST));
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].value, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0})) << "no nodes: the 12-byte TLV";
}

}  // namespace
