/*
 * Intrusive queues: order, links, the walks that find predecessors, the
 * search forms under the recursive lock, and the null checks' fatal stops.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "core/queue/queue.h"
#include "tests/core/queue_test_util.h"
#include "tests/support/test_support.h"

namespace {

struct item {
    q_link_type link;
    int id;
};

q_link_type *self(q_type *q) { return reinterpret_cast<q_link_type *>(q); }

struct QueueTest : ::testing::Test {
    q_type q{};
    std::array<item, 6> it{};

    void SetUp() override
    {
        ASSERT_EQ(q_init(&q), &q);
        for (size_t i = 0; i < it.size(); i++) {
            it[i].id = (int)i;
            ASSERT_EQ(q_link(&it[i], &it[i].link), &it[i].link);
        }
    }
    void TearDown() override { q_destroy(&q); }

    void put(std::initializer_list<int> ids)
    {
        for (int i : ids)
            q_put(&q, &it[i].link);
    }
    /* The ids from head to tail, checked against the circle's shape. */
    std::vector<int> ids()
    {
        std::vector<int> out;
        q_link_type *p = q.head;
        while (p != self(&q) && out.size() <= it.size()) {
            out.push_back(reinterpret_cast<item *>(p)->id);
            if (p->next == self(&q)) {
                EXPECT_EQ(q.tail, p) << "tail is not the last item";
            }
            p = p->next;
        }
        EXPECT_EQ((int32_t)out.size(), q.cnt);
        if (out.empty()) {
            EXPECT_EQ(q.tail, self(&q));
        }
        return out;
    }
    item *as_item(void *p) { return static_cast<item *>(p); }
};

using V = std::vector<int>;

TEST_F(QueueTest, NewQueueIsEmptyAndGetGivesNull)
{
    EXPECT_EQ(q.head, self(&q));
    EXPECT_EQ(q.tail, self(&q));
    EXPECT_EQ(q_cnt(&q), 0);
    EXPECT_EQ(q_get(&q), nullptr);
    EXPECT_EQ(q_last_get(&q), nullptr);
    EXPECT_EQ(q_check(&q), nullptr);
    EXPECT_EQ(q_last_check(&q), nullptr);
    EXPECT_EQ(q.head, self(&q));
    EXPECT_EQ(q.tail, self(&q));
    EXPECT_EQ(q_cnt(&q), 0);
}

TEST_F(QueueTest, PutAThenBGetsAThenB)
{
    put({0, 1});
    EXPECT_EQ(it[0].link.next, &it[1].link);
    EXPECT_EQ(it[1].link.next, self(&q));
    EXPECT_EQ(q_cnt(&q), 2);
    EXPECT_EQ(q_check(&q), &it[0]);
    EXPECT_EQ(q_last_check(&q), &it[1]);

    EXPECT_EQ(q_get(&q), &it[0]);
    EXPECT_EQ(it[0].link.next, nullptr);
    EXPECT_EQ(q.head, &it[1].link);
    EXPECT_EQ(q.tail, &it[1].link);
    EXPECT_EQ(q_get(&q), &it[1]);
    EXPECT_EQ(it[1].link.next, nullptr);
    EXPECT_EQ(q.head, self(&q));
    EXPECT_EQ(q.tail, self(&q));
    EXPECT_EQ(q_cnt(&q), 0);
    EXPECT_EQ(q_get(&q), nullptr);

    /* Usable again after draining. */
    put({2});
    EXPECT_EQ(ids(), V({2}));
}

TEST_F(QueueTest, LastGetTakesFromTheTail)
{
    put({0, 1, 2});
    EXPECT_EQ(q_last_get(&q), &it[2]);
    EXPECT_EQ(it[2].link.next, nullptr);
    EXPECT_EQ(ids(), V({0, 1}));
    EXPECT_EQ(q_last_get(&q), &it[1]);
    EXPECT_EQ(q_last_get(&q), &it[0]);
    EXPECT_EQ(ids(), V({}));
    EXPECT_EQ(q_last_get(&q), nullptr);
}

TEST_F(QueueTest, NextWalksToTheLastItemAndStops)
{
    put({3, 1, 4});
    EXPECT_EQ(q_next(&q, self(&q)), &it[3]);
    EXPECT_EQ(q_next(&q, &it[3].link), &it[1]);
    EXPECT_EQ(q_next(&q, &it[1].link), &it[4]);
    EXPECT_EQ(q_next(&q, &it[4].link), nullptr);
    EXPECT_EQ(q_next(&q, &it[5].link), nullptr) << "a link in no queue has no next";
}

struct DeleteCase {
    V before;
    int target;
    int removed;
    V after;
};

class QueueDelete : public QueueTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(QueueDelete, RemovesOnlyQueuedItems)
{
    const DeleteCase &c = GetParam();
    for (int i : c.before)
        q_put(&q, &it[i].link);
    q_link_type *before_next = it[c.target].link.next;
    EXPECT_EQ(q_delete_ext(&q, &it[c.target].link), c.removed);
    EXPECT_EQ(ids(), c.after);
    if (c.removed)
        EXPECT_EQ(it[c.target].link.next, nullptr);
    else
        EXPECT_EQ(it[c.target].link.next, before_next) << "a non-member is left alone";
    /* The same through q_delete: nothing left to remove. */
    q_delete(&q, &it[c.target].link);
    EXPECT_EQ(ids(), c.after);
    EXPECT_EQ(q_delete_ext(&q, &it[c.target].link), 0);
    /* A put after a delete still lands at the tail. */
    q_put(&q, &it[5].link);
    V expect = c.after;
    expect.push_back(5);
    EXPECT_EQ(ids(), expect);
}

INSTANTIATE_TEST_SUITE_P(Cases, QueueDelete,
                         ::testing::Values(DeleteCase{{0, 1, 2}, 0, 1, {1, 2}}, DeleteCase{{0, 1, 2}, 1, 1, {0, 2}},
                                           DeleteCase{{0, 1, 2}, 2, 1, {0, 1}}, DeleteCase{{0}, 0, 1, {}},
                                           DeleteCase{{0, 1, 2}, 3, 0, {0, 1, 2}}, DeleteCase{{}, 3, 0, {}}));

TEST_F(QueueTest, DeleteOfTheQueueItselfChangesNothing)
{
    put({0, 1});
    EXPECT_EQ(q_delete_ext(&q, self(&q)), 0);
    EXPECT_EQ(ids(), V({0, 1}));
}

TEST_F(QueueTest, DeleteOnADamagedCircleEnds)
{
    put({0, 1, 2});
    it[2].link.next = &it[0].link; /* the circle no longer passes the queue */
    EXPECT_EQ(q_delete_ext(&q, &it[4].link), 0);
    EXPECT_EQ(q_cnt(&q), 3);
    it[2].link.next = self(&q);
}

TEST_F(QueueTest, InsertAfterTheLastItemMakesItTheTail)
{
    put({0, 1});
    q_insert_after(&q, &it[2].link, &it[1].link);
    EXPECT_EQ(q.tail, &it[2].link);
    EXPECT_EQ(ids(), V({0, 1, 2}));
    q_put(&q, &it[3].link);
    EXPECT_EQ(ids(), V({0, 1, 2, 3}));
}

TEST_F(QueueTest, InsertAfterInTheMiddleAndAtTheFront)
{
    put({0, 1});
    q_insert_after(&q, &it[2].link, &it[0].link);
    EXPECT_EQ(ids(), V({0, 2, 1}));
    q_insert_after(&q, &it[3].link, self(&q));
    EXPECT_EQ(ids(), V({3, 0, 2, 1}));
    EXPECT_EQ(q_get(&q), &it[3]);
}

TEST_F(QueueTest, InsertAfterOnAnEmptyQueue)
{
    q_insert_after(&q, &it[0].link, self(&q));
    EXPECT_EQ(ids(), V({0}));
    EXPECT_EQ(q.tail, &it[0].link);
}

TEST_F(QueueTest, InsertGoesBeforeTheItem)
{
    put({0, 1});
    q_insert(&q, &it[2].link, &it[1].link);
    EXPECT_EQ(ids(), V({0, 2, 1}));
    q_insert(&q, &it[3].link, &it[0].link);
    EXPECT_EQ(ids(), V({3, 0, 2, 1}));
    EXPECT_EQ(q.tail, &it[1].link);
}

TEST_F(QueueTest, InsertBeforeTheQueueAppendsAndMovesTheTail)
{
    put({0});
    q_insert(&q, &it[1].link, self(&q));
    EXPECT_EQ(q.tail, &it[1].link);
    q_put(&q, &it[2].link);
    EXPECT_EQ(ids(), V({0, 1, 2}));
}

TEST_F(QueueTest, RemoveNext)
{
    put({0, 1, 2});
    EXPECT_EQ(q_remove_next(&q, &it[0].link), &it[1]);
    EXPECT_EQ(it[1].link.next, nullptr);
    EXPECT_EQ(ids(), V({0, 2}));
    EXPECT_EQ(q_remove_next(&q, &it[2].link), nullptr) << "nothing after the last item";
    EXPECT_EQ(q_remove_next(&q, &it[1].link), nullptr) << "a link in no queue";
    EXPECT_EQ(q_remove_next(&q, &it[0].link), &it[2]);
    EXPECT_EQ(q.tail, &it[0].link);
    EXPECT_EQ(q_remove_next(&q, self(&q)), &it[0]);
    EXPECT_EQ(ids(), V({}));
    EXPECT_EQ(q_remove_next(&q, self(&q)), nullptr);
}

/* ---- search forms ---------------------------------------------------------------------- */

struct search_ctx {
    q_type *q;
    int want;
    int calls;
    int nested_cnt;
};
search_ctx g_ctx;

int match_id(void *p, void *val)
{
    g_ctx.calls++;
    g_ctx.nested_cnt = q_cnt(g_ctx.q); /* takes the queue's lock again: it must nest */
    return static_cast<item *>(p)->id == *static_cast<int *>(val);
}
int match_want(void *p, void *val)
{
    EXPECT_EQ(val, nullptr);
    g_ctx.calls++;
    return static_cast<item *>(p)->id == g_ctx.want;
}
std::vector<std::pair<int, void *>> g_actions;
void record_action(void *p, void *param)
{
    g_actions.push_back({static_cast<item *>(p)->id, param});
    EXPECT_EQ(static_cast<item *>(p)->link.next, nullptr) << "action runs after the unlink";
}

TEST_F(QueueTest, LinearSearchFindsTheFirstMatchWithTheLockNested)
{
    put({0, 1, 2, 3});
    it[3].id = 1; /* two items with id 1: the first wins */
    g_ctx = {&q, 0, 0, -1};
    int want = 1;
    EXPECT_EQ(q_linear_search(&q, match_id, &want), &it[1]);
    EXPECT_EQ(g_ctx.calls, 2);
    EXPECT_EQ(g_ctx.nested_cnt, 4);
    want = 9;
    g_ctx.calls = 0;
    EXPECT_EQ(q_linear_search(&q, match_id, &want), nullptr);
    EXPECT_EQ(g_ctx.calls, 4);
    EXPECT_EQ(ids(), V({0, 1, 2, 1}));
    EXPECT_EQ(q_linear_search(nullptr, match_id, &want), nullptr);
}

struct LinearDeleteCase {
    int want;
    bool with_action;
    V after;
};
class QueueLinearDelete : public QueueTest, public ::testing::WithParamInterface<LinearDeleteCase> {};

TEST_P(QueueLinearDelete, UnlinksTheFirstMatchAndRunsTheAction)
{
    const LinearDeleteCase &c = GetParam();
    put({0, 1, 2});
    g_ctx = {&q, c.want, 0, -1};
    g_actions.clear();
    int param = 0;
    void *got = q_linear_delete(&q, match_id, &g_ctx.want, c.with_action ? record_action : nullptr, &param);
    bool found = c.want >= 0 && c.want <= 2;
    EXPECT_EQ(got, found ? &it[c.want] : nullptr);
    EXPECT_EQ(ids(), c.after);
    if (found && c.with_action)
        EXPECT_EQ(g_actions, (std::vector<std::pair<int, void *>>{{c.want, &param}}));
    else
        EXPECT_TRUE(g_actions.empty());

    /* The _new form compares against null and hands the parameter to action. */
    q_type q2{};
    q_init(&q2);
    std::array<item, 3> more{};
    for (int i = 0; i < 3; i++) {
        more[i].id = i;
        q_put(&q2, &more[i].link);
    }
    g_ctx.want = c.want;
    g_actions.clear();
    q_linear_delete_new(&q2, match_want, &param, c.with_action ? record_action : nullptr);
    EXPECT_EQ(q_cnt(&q2), found ? 2 : 3);
    if (found && c.with_action) {
        EXPECT_EQ(g_actions, (std::vector<std::pair<int, void *>>{{c.want, &param}}));
    }
    while (q_get(&q2) != nullptr) {
    }
    q_destroy(&q2);
}

INSTANTIATE_TEST_SUITE_P(Cases, QueueLinearDelete,
                         ::testing::Values(LinearDeleteCase{0, true, {1, 2}}, LinearDeleteCase{1, true, {0, 2}},
                                           LinearDeleteCase{2, true, {0, 1}}, LinearDeleteCase{2, false, {0, 1}},
                                           LinearDeleteCase{7, true, {0, 1, 2}}));

TEST_F(QueueTest, LinearDeleteOfTheLastItemKeepsTheTailRight)
{
    put({0, 1});
    int want = 1;
    g_ctx = {&q, 0, 0, -1};
    EXPECT_EQ(q_linear_delete(&q, match_id, &want, nullptr, nullptr), &it[1]);
    EXPECT_EQ(q.tail, &it[0].link);
    q_put(&q, &it[2].link);
    EXPECT_EQ(ids(), V({0, 2}));
}

TEST_F(QueueTest, LinearDeleteWithoutQueueOrCompareGivesNull)
{
    put({0});
    int want = 0;
    EXPECT_EQ(q_linear_delete(nullptr, match_id, &want, nullptr, nullptr), nullptr);
    EXPECT_EQ(q_linear_delete(&q, nullptr, &want, nullptr, nullptr), nullptr);
    q_linear_delete_new(nullptr, match_want, nullptr, nullptr);
    EXPECT_EQ(ids(), V({0}));
}

/* ---- moving a whole queue -------------------------------------------------------------- */

struct MPutCase {
    V first;
    V second;
};
class QueueMPut : public QueueTest, public ::testing::WithParamInterface<MPutCase> {};

TEST_P(QueueMPut, AppendsTheSecondQueueAndEmptiesIt)
{
    q_type q2{};
    q_init(&q2);
    for (int i : GetParam().first)
        q_put(&q, &it[i].link);
    for (int i : GetParam().second)
        q_put(&q2, &it[i].link);
    q_m_put(&q, &q2);
    V expect = GetParam().first;
    expect.insert(expect.end(), GetParam().second.begin(), GetParam().second.end());
    EXPECT_EQ(ids(), expect);
    EXPECT_EQ(q2.head, self(&q2));
    EXPECT_EQ(q2.tail, self(&q2));
    EXPECT_EQ(q_cnt(&q2), 0);
    q_put(&q, &it[5].link);
    expect.push_back(5);
    EXPECT_EQ(ids(), expect);
    q_destroy(&q2);
}

INSTANTIATE_TEST_SUITE_P(Cases, QueueMPut,
                         ::testing::Values(MPutCase{{0, 1}, {2, 3}}, MPutCase{{}, {2, 3}}, MPutCase{{0, 1}, {}},
                                           MPutCase{{}, {}}, MPutCase{{0}, {1}}));

TEST_F(QueueTest, MPutOntoItselfChangesNothing)
{
    put({0, 1});
    q_m_put(&q, &q);
    EXPECT_EQ(ids(), V({0, 1}));
}

TEST_F(QueueTest, DestroyClearsAndInitRevives)
{
    put({0, 1});
    q_destroy(&q);
    EXPECT_EQ(q.head, nullptr);
    EXPECT_EQ(q.tail, nullptr);
    EXPECT_EQ(q.cnt, 0);
    q_init(&q);
    put({2});
    EXPECT_EQ(ids(), V({2}));
}

TEST_F(QueueTest, PutAndGetOnADestroyedQueueDoNotCrash)
{
    q_destroy(&q);
    EXPECT_EQ(q_get(&q), nullptr);
    q_put(&q, &it[0].link); /* no tail to link from */
    EXPECT_EQ(q.tail, &it[0].link);
    EXPECT_EQ(q.head, nullptr);
    EXPECT_EQ(q_get(&q), nullptr);
}

/* ---- threads --------------------------------------------------------------------------- */

TEST(QueueThreads, ConcurrentPutsLoseNothingAndKeepEachThreadsOrder)
{
    constexpr int kPerThread = 1500;
    static q_type q;
    static std::array<std::array<item, kPerThread>, 2> items;
    q_init(&q);
    test_support::task t[2];
    for (int n = 0; n < 2; n++)
        t[n].start([n] {
            for (int i = 0; i < kPerThread; i++) {
                items[n][i].id = n * kPerThread + i;
                q_put(&q, &items[n][i].link);
            }
        });
    int last[2] = {-1, -1};
    int got = 0;
    while (got < 2 * kPerThread) {
        item *p = static_cast<item *>(q_get(&q));
        if (p == nullptr)
            continue;
        int n = p->id / kPerThread;
        EXPECT_GT(p->id, last[n]);
        last[n] = p->id;
        got++;
    }
    t[0].join();
    t[1].join();
    EXPECT_EQ(q_cnt(&q), 0);
    EXPECT_EQ(q.tail, self(&q));
    q_destroy(&q);
}

/* ---- fatal stops ----------------------------------------------------------------------- */

struct QueueFatalCase {
    const char *label;
    void (*body)();
    const char *msg;
};
class QueueFatal : public ::testing::TestWithParam<QueueFatalCase> {};

TEST_P(QueueFatal, StopsWithTheQueueDescriptor)
{
    queue_test::fatal_stop s = queue_test::stop_in_child(GetParam().body);
    queue_test::expect_stop(s, GetParam().msg, "queue");
}

q_type g_fq;
item g_fi[3];

INSTANTIATE_TEST_SUITE_P(
    Cases, QueueFatal,
    ::testing::Values(
        QueueFatalCase{"get_null_queue", [] { q_get(nullptr); }, "Assertion q_ptr != NULL failed"},
        QueueFatalCase{"put_null_link",
                       [] {
                           q_init(&g_fq);
                           q_put(&g_fq, nullptr);
                       },
                       "Assertion link_ptr != NULL failed"},
        QueueFatalCase{"next_null_link", [] { q_next(&g_fq, nullptr); }, "Assertion q_link_ptr != NULL failed"},
        QueueFatalCase{"insert_not_queued",
                       [] {
                           q_init(&g_fq);
                           q_put(&g_fq, &g_fi[0].link);
                           q_insert(&g_fq, &g_fi[1].link, &g_fi[2].link);
                       },
                       "Assertion link_ptr != NULL failed"},
        QueueFatalCase{"delete_null_item",
                       [] {
                           q_init(&g_fq);
                           q_delete(&g_fq, nullptr);
                       },
                       "Assertion q_delete_ptr != NULL failed"},
        QueueFatalCase{"search_null_compare", [] { q_linear_search(&g_fq, nullptr, nullptr); },
                       "Assertion compare_func != NULL failed"}),
    [](const auto &info) { return std::string(info.param.label); });

}  // namespace
