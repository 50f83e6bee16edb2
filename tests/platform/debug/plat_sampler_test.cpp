/*
 * Two-state sampler: the state table of a step, registration words and the
 * 24-entry cap, the snapshot ring and the one-time WMI event.
 */
#include "hostif/wmi/wmi_evt.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/debug/plat_sampler.h"
#include "platform/debug/plat_sampler_testing.h"

#include "platform/mem/platform_allocram.h"
#include "tests/platform/debug/debugsvc_test_util.h"

using namespace debugsvc_test;

namespace {

constexpr uint64_t kBus = 0x12340000ull;

class PlatSampler : public WmiCatch {
protected:
    mem_region saved_{};

    void SetUp() override
    {
        WmiCatch::SetUp();
        plat_sampler_reset();
        plat_sampler_setup();
        /* The snapshot buffer comes from arena 1: a region row for it. */
        saved_ = mem_region_tbl[MEM_REGION_SLOT8];
        platform_mem_region_row_set(
            MEM_REGION_SLOT8,
            mem_region{.vaddr = (uint32_t)(uintptr_t)g_arena1, .paddr = kBus, .size = sizeof(g_arena1)});
    }
    void TearDown() override
    {
        platform_mem_region_row_set(MEM_REGION_SLOT8, saved_);
        g_plat_sampler_ops = g_plat_sampler_ops_default;
        plat_sampler_reset();
        WmiCatch::TearDown();
    }
    static plat_sampler_state *st() { return plat_sampler_state_get(); }
};

TEST_F(PlatSampler, SetupWritesTheBufferHeader)
{
    ASSERT_NE(st()->snap_buf, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(st()->snap_buf, st()->snap_buf + 16), le_words({1, 408, 4, 0}));
    EXPECT_EQ(st()->flags & PLAT_SAMPLER_F_SETUP, PLAT_SAMPLER_F_SETUP);
    EXPECT_EQ(st()->cfg[0], 0x198u);
    EXPECT_EQ(st()->cfg[1], 0x4u);
}

TEST_F(PlatSampler, CreateRegistersEightRecords)
{
    plat_sampler_create();
    ASSERT_EQ(st()->count, 8u);
    for (uint32_t i = 0; i < 8; i++) {
        EXPECT_EQ(st()->tbl[i][0], i | (i << 15)) << i;
        EXPECT_EQ(st()->tbl[i][1], PLAT_SAMPLER_W1_INIT) << i;
        plat_sampler_rec *r = st()->ctx->recs[i];
        EXPECT_EQ(r->leave_thr, 80u);
        EXPECT_EQ(r->cb_a, plat_sampler_count);
        EXPECT_EQ(r->cb_b, plat_sampler_step);
    }
    EXPECT_EQ(plat_sampler_rand(st()->ctx->recs[0]), 0u) << "place 0 always draws 0";
    plat_sampler_create();
    EXPECT_EQ(st()->count, 8u) << "once";
}

TEST_F(PlatSampler, StepFollowsTheTwoThresholds)
{
    plat_sampler_create();
    plat_sampler_rec *r = st()->ctx->recs[3];
    struct {
        uint32_t v;
        uint32_t calls_after;
        uint32_t state_after;
    } steps[] = {
        {50, 1, 1}, /* state 0, 70 > 50: A(1), enters */
        {75, 1, 1}, /* state 1, 70 <= 75 < 80: stays, no call */
        {90, 2, 0}, /* state 1, 80 <= 90: A(0), leaves */
        {75, 2, 0}, /* state 0, 75 >= 70: no call, stays out */
        {69, 3, 1},
    };
    for (const auto &s : steps) {
        plat_sampler_step_one(r, s.v);
        EXPECT_EQ(st()->ctx->count_a, s.calls_after) << s.v;
        EXPECT_EQ((st()->tbl[3][1] >> 16) & 1u, s.state_after) << s.v;
        EXPECT_EQ(st()->tbl[3][1] & 0xFFu, s.v);
    }
}

TEST_F(PlatSampler, StepAllRunsCallbackBOfActiveEntries)
{
    plat_sampler_create();
    st()->tbl[2][1] &= ~PLAT_SAMPLER_W1_ACTIVE;
    plat_sampler_step_all(nullptr, 0);
    EXPECT_EQ(st()->ctx->count_b, 7u);
}

TEST_F(PlatSampler, TableIsCappedAtWhatASlotHolds)
{
    for (uint32_t i = 0; i < PLAT_SAMPLER_MAX_ENTRIES; i++)
        ASSERT_EQ(plat_sampler_register(plat_sampler_rec_alloc(), i, 0), 0) << i;
    EXPECT_EQ(plat_sampler_register(plat_sampler_rec_alloc(), 24, 0), -1);
    EXPECT_EQ(st()->count, 24u);
    plat_sampler_rec stray{};
    EXPECT_EQ(plat_sampler_register(&stray, 1, 0), -1) << "not of the pool";
    plat_sampler_snapshot(nullptr, 0);
    const uint8_t *slot0 = st()->snap_buf + 16;
    EXPECT_EQ(le32(slot0 + 20), 24u * 16u);
    EXPECT_EQ(le32(slot0 + 24 + 16 * 23), 23u);
    EXPECT_EQ(le32(st()->snap_buf + 16 + 408), 0u) << "slot 1 untouched";
}

TEST_F(PlatSampler, SnapshotRingAndOneTimeEvent)
{
    plat_sampler_create();
    uint8_t *buf = st()->snap_buf;
    for (uint32_t n = 1; n <= 5; n++) {
        if (n == 5)
            st()->tbl[0][0] = 0xABCD;
        plat_sampler_snapshot(nullptr, 0);
        EXPECT_EQ(le32(buf + 12), n % 4) << n;
    }
    const uint8_t *slot0 = buf + 16;
    EXPECT_EQ(le32(slot0 + 20), 128u);
    EXPECT_EQ(le32(slot0 + 24), 0xABCDu) << "the fifth snapshot reused slot 0";
    EXPECT_EQ(le32(slot0 + 24 + 16 + 4), PLAT_SAMPLER_W1_INIT);
    EXPECT_EQ(le32(buf + 16 + 408 + 24), 0x0u);
    auto ev = sent_with_id(WMI_PLAT_SAMPLER_EVENTID);
    ASSERT_EQ(ev.size(), 1u) << "sent once";
    uint32_t bus = (uint32_t)(kBus + (uint32_t)(buf - g_arena1));
    EXPECT_EQ(payload_of(ev[0]), le_words({0x0452000C, bus, 0, 5000}));
    EXPECT_EQ(g_sent.size(), 1u);
}

/* The report goes through the sender the image composes: a sender put in
 * its place gets the event's class, id and payload, and one that finds no
 * free event buffer leaves an error trace and nothing on the WMI path. */
TEST_F(PlatSampler, TheReportGoesThroughTheImagesSender)
{
    EXPECT_EQ(g_plat_sampler_ops.send_event, &wmi_event_send_bytes) << "the image composes WMI's sender";
    static std::vector<uint32_t> calls;
    calls.clear();
    g_plat_sampler_ops.send_event = [](uint32_t cls, uint32_t id, const uint8_t *payload, uint32_t len) {
        calls = {cls, id, len, le32(payload)};
        return false;
    };
    plat_sampler_create();
    const int8_t trace = cmnos_error_trace_get()->index;
    plat_sampler_snapshot(nullptr, 0);
    g_plat_sampler_ops = g_plat_sampler_ops_default;
    EXPECT_EQ(calls, (std::vector<uint32_t>{2u, WMI_PLAT_SAMPLER_EVENTID, 16u, PLAT_SAMPLER_TLV_HDR}));
    EXPECT_NE(cmnos_error_trace_get()->index, trace) << "a dropped report leaves an error trace";
    EXPECT_TRUE(sent_with_id(WMI_PLAT_SAMPLER_EVENTID).empty());
}

TEST_F(PlatSampler, NothingBeforeSetup)
{
    plat_sampler_reset();
    EXPECT_EQ(plat_sampler_rec_alloc(), nullptr);
    plat_sampler_create();
    EXPECT_EQ(st()->ctx, nullptr);
    plat_sampler_snapshot(nullptr, 0);
    EXPECT_TRUE(g_sent.empty());
}

}  // namespace
