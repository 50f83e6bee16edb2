/*
 * Local requests through a frame sender the test plays (taking the request
 * and completing it on demand, or refusing it), the local-frame descriptor
 * set-up from a template, the soc-level transmit pools that the soc attach
 * builds, and the WLAN module init's recovery set-up with the credit
 * context it creates.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/pool_mgr_api.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_local_req.h"
#include "wal/wal_module_install.h"
#include "wal/wal_tx_credit.h"

namespace {

using namespace wal_test;

/* The frame sender the test plays: what it was handed, and its answer. */
struct sender_rec {
    uint32_t calls = 0;
    uint32_t answer = 0;
    uint32_t flags = 0;
    void *arg = nullptr;
    std::vector<wal_local_req_cmpl> cmpls;
};
sender_rec g_sender;

uint32_t test_sender(wal_local_req_ctx *, uint32_t flags, const wal_local_req_cmpl *cmpl, void *arg, wal_local_req *rec)
{
    g_sender.calls++;
    g_sender.flags = flags;
    g_sender.arg = arg;
    EXPECT_EQ(cmpl->rec, rec);
    if (g_sender.answer == 0)
        g_sender.cmpls.push_back(*cmpl);
    return g_sender.answer;
}

struct cb_rec {
    uint32_t calls = 0;
    void *cb_arg = nullptr, *frame = nullptr, *frame_ctx = nullptr;
    uint32_t x = 0, y = 0, z = 0;
};
cb_rec g_cb;
void test_cb(void *cb_arg, void *frame, uint32_t x, uint32_t y, uint32_t z, void *frame_ctx)
{
    g_cb.calls++;
    g_cb.cb_arg = cb_arg;
    g_cb.frame = frame;
    g_cb.frame_ctx = frame_ctx;
    g_cb.x = x, g_cb.y = y, g_cb.z = z;
}

class WalLocalReq : public WalSocTest {
protected:
    wal_local_req_ctx ctx{};
    int frame_ctx_obj = 0;
    void SetUp() override
    {
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        g_sender = sender_rec{};
        g_cb = cb_rec{};
        ctx.req_pool = pool_mgr_create(sizeof(wal_local_req), 2, WAL_SOC_TX_POOL_FLAGS, 0, 0x100);
        ASSERT_NE(ctx.req_pool, nullptr);
        ctx.senders[1] = test_sender;
        ctx.frame_ctx = &frame_ctx_obj;
    }
    uint32_t free_recs() const { return ctx.req_pool->free_count; }
};

TEST_F(WalLocalReq, TakenRequestCompletesThroughItsRecord)
{
    int cookie = 0, arg = 0, frame = 0;
    ASSERT_EQ(wal_local_req_submit(&ctx, 1, &cookie, test_cb, &arg), WAL_LOCAL_REQ_OK);
    EXPECT_EQ(free_recs(), 1u);
    ASSERT_EQ(g_sender.cmpls.size(), 1u);
    EXPECT_EQ(g_sender.flags, 2048u);
    EXPECT_EQ(g_sender.arg, &arg);
    EXPECT_EQ(g_cb.calls, 0u) << "nothing until the frame completes";
    const wal_local_req_cmpl c = g_sender.cmpls[0];
    EXPECT_EQ(c.rec->kind, 1u);
    c.fn(c.rec, &frame, 7, 8, 9);
    EXPECT_EQ(g_cb.calls, 1u);
    EXPECT_EQ(g_cb.cb_arg, &cookie);
    EXPECT_EQ(g_cb.frame, &frame);
    EXPECT_EQ(g_cb.frame_ctx, &frame_ctx_obj);
    EXPECT_EQ(g_cb.x + g_cb.y + g_cb.z, 24u);
    EXPECT_EQ(free_recs(), 2u) << "the record is back";
}

TEST_F(WalLocalReq, EmptyPoolGivesTwo)
{
    int cookie = 0;
    ASSERT_EQ(wal_local_req_submit(&ctx, 1, &cookie, test_cb, nullptr), WAL_LOCAL_REQ_OK);
    ASSERT_EQ(wal_local_req_submit(&ctx, 1, &cookie, test_cb, nullptr), WAL_LOCAL_REQ_OK);
    EXPECT_EQ(wal_local_req_submit(&ctx, 1, &cookie, test_cb, nullptr), WAL_LOCAL_REQ_ENOMEM);
    EXPECT_EQ(g_sender.calls, 2u) << "the sender is not asked";
}

TEST_F(WalLocalReq, RefusedRequestGivesItsRecordBack)
{
    g_sender.answer = 1;
    for (uint32_t k = 0; k < 5; k++)
        EXPECT_EQ(wal_local_req_submit(&ctx, 1, nullptr, test_cb, nullptr), WAL_LOCAL_REQ_REFUSED);
    EXPECT_EQ(free_recs(), 2u) << "no record is lost";
    EXPECT_EQ(g_cb.calls, 0u);
    g_sender.answer = 0;
    EXPECT_EQ(wal_local_req_submit(&ctx, 1, nullptr, test_cb, nullptr), WAL_LOCAL_REQ_OK);
}

TEST_F(WalLocalReq, KindWithoutSenderIsRefused)
{
    for (uint32_t kind : {0u, 2u, WAL_LOCAL_REQ_KINDS, 0xFFFFFFFFu})
        EXPECT_EQ(wal_local_req_submit(&ctx, kind, nullptr, test_cb, nullptr), WAL_LOCAL_REQ_EINVAL) << kind;
    EXPECT_EQ(free_recs(), 2u);
}

TEST_F(WalLocalReq, LframeDescriptorFromTemplate)
{
    wal_lframe_tmpl t{};
    t.w0 = 0xC0FFEE01;
    t.flags = 0xFF81; /* bits 1-6 clear, bits 0 and 7 up set */
    t.sbyte = -5;
    t.words[0] = 1, t.words[1] = 2, t.words[2] = 3;
    wal_lframe_init_desc d;
    memset(&d, 0xEE, sizeof(d));
    EXPECT_EQ(wal_lframe_desc_init(&d, &t, 0x11, 0x22), 0xC0FFEE01u);
    EXPECT_EQ(d.flags & 0x3Fu, 0u);
    EXPECT_EQ(d.a, 0x11u);
    EXPECT_EQ(d.b, 0x22u);
    EXPECT_EQ(d.sbyte, -5);
    EXPECT_EQ(d.words[2], 3u);
    EXPECT_EQ(d.cleared, 0u);
    t.flags = 0x2A << 1; /* bits 1-6: 101010 */
    (void)wal_lframe_desc_init(&d, &t, 0, 0);
    EXPECT_EQ(d.flags & 0x3Fu, 0x2Au);
    t.flags = 0x7E;
    (void)wal_lframe_desc_init(&d, &t, 0, 0);
    EXPECT_EQ(d.flags, 0x3Fu);
    EXPECT_EQ(wal_lframe_desc_init(nullptr, &t, 0, 0), 0u);
}

TEST_F(WalLocalReq, SocAttachBuildsTheTransmitPools)
{
    const wal_soc_tx_pools *p = soc->tx_pools;
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->block, nullptr);
    const cmnos_allocram_arena *a0 = cmnos_allocram_arena_get(0);
    const uintptr_t blk = (uintptr_t)p->block;
    EXPECT_GE(blk, a0->start);
    EXPECT_LE(blk + WAL_SOC_TX_BLOCK_BYTES0, a0->start + a0->size) << "4128 bytes of arena 0";
    ASSERT_NE(p->pool_a, nullptr);
    ASSERT_NE(p->pool_b, nullptr);
    EXPECT_EQ(p->pool_a->elem_count, 64u);
    EXPECT_GE(p->pool_a->elem_size, 76u);
    EXPECT_EQ(p->pool_b->elem_count, 256u);
    EXPECT_GE(p->pool_b->elem_size, 8u);
    EXPECT_EQ(p->pool_a->flags & 0x11u, 0x11u);
    EXPECT_EQ(p->pool_b->flags & 0x11u, 0x11u);
    /* Its first pool serves local requests. */
    ctx.req_pool = p->pool_a;
    EXPECT_EQ(wal_local_req_submit(&ctx, 1, nullptr, test_cb, nullptr), WAL_LOCAL_REQ_OK);
}

TEST_F(WalLocalReq, RecoveryHooksInitCreatesTheCreditContext)
{
    wal_htt_recovery_ctx *r = wal_htt_recovery_ctx_get();
    r->counter = 77;
    wal_htt_recovery_hooks_init();
    EXPECT_EQ(r->counter, 0u);
    for (auto *h : r->handlers)
        EXPECT_EQ(h, nullptr);
    wal_credit_cc_ctx *c = wal_credit_ctx_get();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->soc, soc);
    EXPECT_EQ(g_wal_credit_soc, soc);
    ASSERT_NE(g_wal_credit_num_pdevs, nullptr);
    EXPECT_EQ(*g_wal_credit_num_pdevs, soc->num_pdevs);
    EXPECT_NE(c->aux, nullptr);
    EXPECT_EQ(c->tree.batch, WAL_CREDIT_BATCH_DEFAULT);
    uint8_t idx = 0;
    EXPECT_EQ(wal_credit_node_alloc(&c->tree, 1, 2, 0, 0, &idx), WAL_CREDIT_OK);
    EXPECT_EQ(idx, 1u);
    wal_htt_recovery_hooks_init();
    EXPECT_NE(wal_credit_ctx_get(), c) << "a new context for the soc";
}

}  // namespace
