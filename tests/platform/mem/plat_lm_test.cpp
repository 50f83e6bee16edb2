/*
 * The buffer quota manager.
 *
 * Each test starts a fresh manager over buffers of this test; buffers
 * enter the free list the way the WAL returns them (a list of buffers
 * that no class owns), and classes are enabled by setting their word, as
 * the class-enable helper does.  Callbacks record what they are given.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "platform/mem/plat_lm.h"

namespace {

constexpr int kBufs = 32;

plat_lm_mgr g_mgr;
plat_lm_buf g_buf[kBufs];
int g_next_buf;

struct AvailCall {
    uint32_t cls;
    uint16_t count;
};
std::vector<AvailCall> g_avail;
std::vector<plat_lm_buf *> g_avail_bufs[PLAT_LM_CLASSES];

struct QuotaCall {
    uint32_t allowance;
    bool has_list;
};
std::vector<QuotaCall> g_quota;

template <uint32_t C>
void avail_cb(plat_lm_buf_list *l)
{
    g_avail.push_back({C, l->count});
    for (plat_lm_buf *b = l->head; b != nullptr; b = b->next)
        g_avail_bufs[C].push_back(b);
}

const plat_lm_avail_cb kAvail[PLAT_LM_CLASSES] = {avail_cb<0>, avail_cb<1>, avail_cb<2>, avail_cb<3>,
                                                  avail_cb<4>, avail_cb<5>, avail_cb<6>};

void quota_cb(uint32_t allowance, plat_lm_buf_list *l) { g_quota.push_back({allowance, l != nullptr}); }

plat_lm_buf_list empty_list() { return {nullptr, nullptr, 0}; }

uint16_t list_len(const plat_lm_buf_list &l)
{
    uint16_t n = 0;
    for (plat_lm_buf *b = l.head; b != nullptr; b = b->next)
        n++;
    return n;
}

class PlatLm : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat_lm_init(&g_mgr);
        for (plat_lm_buf &b : g_buf)
            b = {};
        g_next_buf = 0;
        g_avail.clear();
        g_quota.clear();
        for (auto &v : g_avail_bufs)
            v.clear();
    }

    /* n fresh buffers returned the way the WAL returns them. */
    static void seed(int n)
    {
        plat_lm_buf_list l = empty_list();
        for (int i = 0; i < n; i++) {
            plat_lm_buf *b = &g_buf[g_next_buf++];
            b->next = nullptr;
            if (l.tail != nullptr)
                l.tail->next = b;
            else
                l.head = b;
            l.tail = b;
            l.count++;
        }
        plat_lm_free(&l);
    }

    static plat_lm_class &cls(uint32_t c) { return g_mgr.cls[c]; }

    static void enable(uint32_t c, uint32_t prio, int16_t min, uint16_t max, bool with_avail = false)
    {
        plat_lm_class_config(c, prio, min, max);
        cls(c).enabled = 1;
        if (with_avail)
            cls(c).avail_cb = kAvail[c];
    }

    static uint16_t alloc(uint32_t c, uint16_t used)
    {
        plat_lm_buf_list l = empty_list();
        plat_lm_alloc(c, used, &l);
        EXPECT_EQ(list_len(l), l.count);
        return l.count;
    }

    static uint16_t free_list_len()
    {
        plat_lm_buf_list l = {g_mgr.free_head, g_mgr.free_tail, 0};
        return list_len(l);
    }
};

TEST_F(PlatLm, ConfigSumsMinimumsAndPriorityReserves)
{
    plat_lm_class_config(1, 0x10003, 2, 0);
    plat_lm_class_config(4, 5, 3, 9);
    plat_lm_class_config(7, 100, 100, 100);
    EXPECT_EQ(g_mgr.sum_min, 5);
    EXPECT_EQ(g_mgr.sum_prio, 8u);
    EXPECT_EQ(cls(1).below_min, 1u);
    EXPECT_EQ(cls(4).maximum, 9u);
    plat_lm_class_config(1, 0, 0, 0);
    EXPECT_EQ(g_mgr.sum_min, 3);
    EXPECT_EQ(g_mgr.sum_prio, 5u);
    EXPECT_EQ(cls(1).below_min, 0u);
}

TEST_F(PlatLm, GrantedBuffersAreTaggedAndComeBackUntagged)
{
    seed(6);
    EXPECT_EQ(g_mgr.free_count, 6);
    enable(1, 0, 2, 0);
    enable(5, 0, 1, 0);
    plat_lm_buf_list a = empty_list();
    plat_lm_alloc(1, 0, &a);
    ASSERT_EQ(a.count, 2);
    plat_lm_buf_list b = empty_list();
    plat_lm_alloc(5, 0, &b);
    ASSERT_EQ(b.count, 1);
    EXPECT_EQ(a.head->owner_tag, 0x81);
    EXPECT_EQ(a.head->flags & PLAT_LM_FLAG_OWNED, PLAT_LM_FLAG_OWNED);
    EXPECT_EQ(a.head->kind, PLAT_LM_KIND_LOW);
    EXPECT_EQ(b.head->owner_tag, 0x85);
    EXPECT_EQ(b.head->kind, PLAT_LM_KIND_HIGH);
    EXPECT_EQ(g_mgr.free_count, 3);
    EXPECT_EQ(free_list_len(), 3);
    EXPECT_EQ(cls(1).held, 2);
    EXPECT_EQ(cls(1).below_min, 0u);

    /* Class 1 reports both used and is refilled to its minimum. */
    EXPECT_EQ(alloc(1, 2), 2);
    EXPECT_EQ(cls(1).outstanding, 2);
    plat_lm_free(&a);
    EXPECT_EQ(cls(1).outstanding, 0);
    EXPECT_EQ(g_mgr.free_count, 3);
    EXPECT_EQ(g_buf[0].owner_tag, 0);
    EXPECT_EQ(g_buf[1].owner_tag, 0);
    EXPECT_EQ(g_buf[0].flags & PLAT_LM_FLAG_OWNED, 0);
    EXPECT_EQ(free_list_len(), g_mgr.free_count);
}

TEST_F(PlatLm, ClassWithMinimumZeroGetsOneBufferAtATime)
{
    seed(10);
    enable(2, 0, 0, 0);
    EXPECT_EQ(alloc(2, 0), 1);
    EXPECT_EQ(alloc(2, 0), 1);
    EXPECT_EQ(alloc(2, 1), 1);
    EXPECT_EQ(cls(2).held, 2);
    EXPECT_EQ(cls(2).outstanding, 1);
    EXPECT_EQ(g_mgr.free_count, 7);

    /* A class below its minimum asks for what it lacks. */
    enable(3, 0, 4, 0);
    EXPECT_EQ(alloc(3, 0), 4);
}

struct CapCase {
    const char *name;
    uint16_t maximum;
    uint32_t prio;          /* of the asking class 1 */
    uint32_t other_prio;    /* of class 6, which asks nothing */
    uint16_t in_use;        /* class 1's buffers before it asks (all outstanding) */
    uint16_t granted;
};

void PrintTo(const CapCase &c, std::ostream *os) { *os << c.name; }

class PlatLmCap : public PlatLm, public ::testing::WithParamInterface<CapCase> {};

/* Class 1 has in_use buffers out; 10 - in_use are free. */
TEST_P(PlatLmCap, GrantFollowsMaximumAndPriorityReserves)
{
    const CapCase &c = GetParam();
    seed(10 - c.in_use);
    enable(1, c.prio, 0, c.maximum);
    plat_lm_class_config(6, c.other_prio, 0, 0);
    cls(1).outstanding = c.in_use;
    EXPECT_EQ(alloc(1, 0), c.granted);
    EXPECT_EQ(g_mgr.free_count, 10 - c.in_use - c.granted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlatLmCap,
    ::testing::Values(CapCase{"no reserve, maximum 0 never caps", 0, 0, 0, 9, 1},
                      CapCase{"at its maximum it gets nothing", 5, 0, 0, 5, 0},
                      CapCase{"one below its maximum", 6, 0, 0, 5, 1},
                      /* 4 free, reserves 3 (its own): free - 1 <= 3, so g = 4 - 3 + 3. */
                      CapCase{"own reserve with maximum 0 takes what is left", 0, 3, 0, 6, 4},
                      CapCase{"own reserve with a maximum is capped", 8, 3, 0, 6, 2},
                      /* 4 free, class 6 reserves 3: only 4 - 3 = 1 is free for others. */
                      CapCase{"another class's reserve leaves one", 0, 0, 3, 6, 1},
                      CapCase{"another class's reserve leaves none", 0, 0, 4, 6, 0},
                      /* 4 free, reserves 5 > free: own reserve 1 above held 0. */
                      CapCase{"reserves beyond free give the own reserve", 0, 1, 4, 6, 1}),
    [](const auto &info) { return std::to_string(info.index); });

TEST_F(PlatLm, QuotaCallbacksSeeTheAllowanceAndOnlyTheFirstSeesTheList)
{
    seed(10);
    enable(2, 0, 0, 0);
    enable(4, 0, 0, 3);
    cls(2).quota_cb = quota_cb;
    cls(4).quota_cb = quota_cb;
    alloc(2, 0);
    ASSERT_EQ(g_quota.size(), 2u);
    /* Class 2: 9 free + 1 held, no cap; class 4: capped at 3. */
    EXPECT_EQ(g_quota[0].allowance, 10u);
    EXPECT_TRUE(g_quota[0].has_list);
    EXPECT_EQ(g_quota[1].allowance, 3u);
    EXPECT_FALSE(g_quota[1].has_list);
}

TEST_F(PlatLm, TopUpRoundRobinResumesAfterTheClassServedLast)
{
    enable(2, 0, 2, 0, true);
    enable(5, 0, 2, 0, true);
    for (int i = 0; i < 5; i++)
        seed(1);
    std::vector<uint32_t> order;
    for (const AvailCall &a : g_avail) {
        order.push_back(a.cls);
        EXPECT_EQ(a.count, 1);
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{2, 5, 2, 5}));
    EXPECT_EQ(g_mgr.last_served, 5);
    /* Both are at their minimum: the fifth buffer stays free. */
    EXPECT_EQ(g_mgr.free_count, 1);
    EXPECT_EQ(cls(2).held, 2);
    EXPECT_EQ(cls(5).held, 2);
    EXPECT_EQ(g_avail_bufs[2].size(), 2u);
    EXPECT_EQ(g_avail_bufs[2][0]->owner_tag, 0x82);
}

TEST_F(PlatLm, TopUpServesAllStarvedClassesWhileBuffersLast)
{
    enable(0, 0, 1, 0, true);
    enable(3, 0, 2, 0, true);
    enable(6, 0, 1, 0, true);
    seed(3);
    std::vector<uint32_t> order;
    for (const AvailCall &a : g_avail)
        order.push_back(a.cls);
    /* The round starts after class 0 (served last at start), so class 0
     * comes last and the buffers are gone by then. */
    EXPECT_EQ(order, (std::vector<uint32_t>{3, 6}));
    EXPECT_EQ(g_mgr.free_count, 0);
    EXPECT_EQ(cls(0).held, 0);
    seed(1);
    EXPECT_EQ(g_avail.back().cls, 0u);
}

TEST_F(PlatLm, EmptyListTouchesNoClassAndOnlyTopsUp)
{
    seed(5);
    enable(6, 0, 0, 0);
    alloc(6, 0);
    alloc(6, 1);
    plat_lm_mgr before = g_mgr;
    plat_lm_buf_list l = empty_list();
    plat_lm_free(&l);
    EXPECT_EQ(memcmp(&before, &g_mgr, sizeof(g_mgr)), 0);

    /* A starved class configured since is served by the empty return. */
    enable(3, 0, 2, 0, true);
    plat_lm_free(&l);
    ASSERT_EQ(g_avail.size(), 1u);
    EXPECT_EQ(g_avail[0].cls, 3u);
    EXPECT_EQ(g_avail[0].count, 2);
    EXPECT_EQ(g_mgr.free_count, 1);
    EXPECT_EQ(free_list_len(), 1);
    EXPECT_EQ(cls(6).outstanding, 1);
}

TEST_F(PlatLm, ListOwnedByNoClassTouchesNoClass)
{
    enable(0, 0, 0, 0);
    seed(2);
    alloc(0, 0);
    alloc(0, 1);
    EXPECT_EQ(cls(0).outstanding, 1);
    seed(3);
    EXPECT_EQ(cls(0).outstanding, 1);
    EXPECT_EQ(g_mgr.free_count, 3);
    EXPECT_EQ(free_list_len(), 3);
}

TEST_F(PlatLm, KickHandsTheFirstGrantToTheClass)
{
    seed(4);
    enable(4, 0, 3, 0, true);
    plat_lm_kick(4);
    ASSERT_EQ(g_avail.size(), 1u);
    EXPECT_EQ(g_avail[0].cls, 4u);
    EXPECT_EQ(g_avail[0].count, 3);
    EXPECT_EQ(plat_lm_deferred_get(4)->count, 0);
    /* A disabled class is given nothing. */
    plat_lm_kick(1);
    EXPECT_EQ(g_avail.size(), 1u);
    plat_lm_kick(9);
    EXPECT_EQ(g_avail.size(), 1u);
}

TEST_F(PlatLm, ManagerLockDoesNotDeadlockTheTopUp)
{
    g_mgr.lock_enabled = 1;
    enable(2, 0, 2, 0, true);
    seed(3);
    EXPECT_EQ(g_avail.size(), 1u);
    EXPECT_EQ(alloc(2, 2), 1);
}

}  // namespace
