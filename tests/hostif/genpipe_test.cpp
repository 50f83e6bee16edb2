/*
 * The pipe service map: association order, direction masks, the node
 * blocks, the map walk, the operation-table slots, and the refusal of a
 * host pipe table that would stop the image when its pipes are set up.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/err/err_kvi_client.h"
#include "hostif/hif/genpipe.h"
#include "hostif/hif/genpipe_testing.h"
#include "hostif/hif/hif.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/hostdata/platform_ce.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/test_support.h"

namespace {

/* The soc arena, laid afresh for each test with the map forgotten: nodes
 * a test before took from an arena of its own are never handed out. */
alignas(64) uint8_t g_arena[16384];

class Genpipe : public ::testing::Test {
protected:
    void SetUp() override
    {
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof(g_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        genpipe_reset();
        plat_ce_defaults_set();
    }
    void TearDown() override
    {
        genpipe_clear();
        plat_ce_defaults_set();
    }
};

TEST_F(Genpipe, LaterAssociationWinsAndOthersStay)
{
    _pipe_service_assoc(0x100, 3, GENPIPE_DIR_DOWN);
    _pipe_service_assoc(0x100, 2, GENPIPE_DIR_UP);
    _pipe_service_assoc(0x100, 5, GENPIPE_DIR_DOWN);
    EXPECT_EQ(genpipe_lookup(0x100, GENPIPE_DIR_DOWN), 5);
    EXPECT_EQ(genpipe_lookup(0x100, GENPIPE_DIR_UP), 2);
    EXPECT_EQ(genpipe_lookup(0x101, GENPIPE_DIR_UP), -1);
}

TEST_F(Genpipe, DirectionMasksShareABit)
{
    struct {
        uint32_t assoc_dir, lookup_dir;
        int want;
    } cases[] = {
        {3, 2, 7}, {3, 1, 7}, {1, 2, -1}, {2, 1, -1}, {2, 2, 7}, {3, 0, -1}, {0, 3, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "assoc " << c.assoc_dir << " lookup " << c.lookup_dir);
        genpipe_clear();
        _pipe_service_assoc(0x300, 7, c.assoc_dir);
        EXPECT_EQ(genpipe_lookup(0x300, c.lookup_dir), c.want);
    }
}

TEST_F(Genpipe, EleventhAssociationTakesASecondBlock)
{
    /* Use every node on the free list, then count exactly. */
    uint32_t n = 0;
    while (genpipe_block_count() == 0 || n < GENPIPE_NODES_PER_BLOCK * genpipe_block_count()) {
        _pipe_service_assoc(0x4000 + n, 0, 1);
        n++;
    }
    const uint32_t blocks = genpipe_block_count();
    uint8_t *before = (uint8_t *)cmnos_allocram_soc_arena(4);
    _pipe_service_assoc(0x5000, 4, 1);  /* the free list is empty now */
    uint8_t *after = (uint8_t *)cmnos_allocram_soc_arena(4);
    EXPECT_EQ(genpipe_block_count(), blocks + 1);
    EXPECT_GE(after - before, (ptrdiff_t)GENPIPE_BLOCK_BYTES);
    /* Nodes 2 to 10 of the new block, then the eleventh. */
    for (uint32_t i = 0; i < GENPIPE_NODES_PER_BLOCK - 1; i++)
        _pipe_service_assoc(0x6000 + i, 4, 1);
    EXPECT_EQ(genpipe_block_count(), blocks + 1);
    _pipe_service_assoc(0x7000, 4, 1);
    EXPECT_EQ(genpipe_block_count(), blocks + 2);
}

TEST_F(Genpipe, ApplyStopsAtServiceZero)
{
    const plat_ce_svc_map svc[] = {{0x100, 2, 3}, {0x101, 1, 2}, {0, 0, 0}, {0x102, 1, 1}};
    ASSERT_EQ(plat_ce_wlan_cfg_apply(nullptr, 0, svc, 4), PLAT_CE_CFG_OK);
    genpipe_apply_service_map();
    EXPECT_EQ(genpipe_lookup(0x100, 2), 3);
    EXPECT_EQ(genpipe_lookup(0x101, 1), 2);
    EXPECT_EQ(genpipe_lookup(0x102, 1), -1);
}

TEST_F(Genpipe, ApplyDefaultMapFindsTheControlPipes)
{
    genpipe_apply_service_map();
    /* Every record of the default map up to service id 0 is there. */
    for (uint32_t i = 0; i < PLAT_CE_SVC_MAP_CNT; i++) {
        const plat_ce_svc_map *m = plat_ce_svc_map_get(i);
        if (m->service_id == 0)
            break;
        const int got = genpipe_lookup(m->service_id, m->dir);
        EXPECT_GE(got, 0) << "service " << m->service_id;
    }
}

TEST_F(Genpipe, PipeConfigAndMaxMessage)
{
    EXPECT_EQ(genpipe_pipe_cfg(3), plat_ce_pipe_cfg_get(3));
    EXPECT_EQ(genpipe_pipe_cfg(12), nullptr);
    EXPECT_EQ(genpipe_pipe_max_msg(3), plat_ce_pipe_cfg_get(3)->nbytes_max & 0xFFFF);
    EXPECT_EQ(genpipe_pipe_max_msg(12), 0u);
}

TEST_F(Genpipe, RegisterFillsSlotsOnlyInMode9)
{
    const uint32_t saved = plat_hif_mode;
    hif_ops saved_ops = g_hif_ops;
    memset(&g_hif_ops, 0, sizeof(g_hif_ops));
    plat_hif_mode = 3;
    genpipe_register();
    htc_hif_start();
    hif_ops zero = {};
    EXPECT_EQ(memcmp(&g_hif_ops, &zero, sizeof(zero)), 0);
    plat_hif_mode = PLAT_HIF_MODE_CE;
    genpipe_register();
    EXPECT_EQ(g_hif_ops.assoc, &_pipe_service_assoc);
    EXPECT_EQ(g_hif_ops.lookup, &genpipe_lookup);
    EXPECT_EQ(g_hif_ops.apply_service_map, &genpipe_apply_service_map);
    EXPECT_EQ(g_hif_ops.pipe_cfg, &genpipe_pipe_cfg);
    EXPECT_EQ(g_hif_ops.pipe_max_msg, &genpipe_pipe_max_msg);
    ASSERT_NE(g_hif_ops.zero37, nullptr);
    EXPECT_EQ(g_hif_ops.zero37(), 0);
    g_hif_ops = saved_ops;
    plat_hif_mode = saved;
}

void assoc_pipe_12()
{
    errPdInit();
    plat_test::print_desc_on_exit();
    _pipe_service_assoc(0x100, 12, 1);
    exit(0);
}

TEST_F(Genpipe, PipeTwelveStopsTheImage)
{
    std::string rec = test_support::arm_exit_record();
    EXPECT_EXIT(assoc_pipe_12(), testing::ExitedWithCode(3),
                "msg=<Assertion 0 <= pipe && pipe < CE_COUNT failed> file=<genpipe>");
    (void)test_support::read_record(rec);
}

/* A host pipe table whose used pipe allows no byte would make the pipe's
 * copy-engine set-up fail, which stops the image: it is refused when it
 * arrives and the previous table stays. */
TEST_F(Genpipe, HostTableWithZeroMaximumIsRefused)
{
    const plat_ce_pipe_cfg before = *plat_ce_pipe_cfg_get(3);
    struct {
        const char *what;
        plat_ce_pipe_req pipe;
        int rc;
    } cases[] = {
        {"used pipe, maximum 0", {3, 2, 32, 0, 0}, PLAT_CE_CFG_EBADPIPE},
        {"maximum 65536", {3, 2, 32, 65536, 0}, PLAT_CE_CFG_EBADPIPE},
        {"entries 16384", {3, 2, 16384, 2048, 0}, PLAT_CE_CFG_EBADPIPE},
        {"entries 24", {3, 2, 24, 2048, 0}, PLAT_CE_CFG_EBADPIPE},
        {"unused pipe, maximum 0", {3, 2, 0, 0, 0}, PLAT_CE_CFG_OK},
        {"maximum 1", {3, 2, 8, 1, 0}, PLAT_CE_CFG_OK},
        {"maximum 65535, 8192 entries", {3, 2, 8192, 65535, 0}, PLAT_CE_CFG_OK},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        plat_ce_defaults_set();
        EXPECT_EQ(plat_ce_wlan_cfg_apply(&c.pipe, 1, nullptr, 0), c.rc);
        if (c.rc != PLAT_CE_CFG_OK) {
            EXPECT_EQ(memcmp(plat_ce_pipe_cfg_get(3), &before, sizeof(before)), 0);
        }
    }
}

}  // namespace
