/*
 * DALSYS events and sync objects as the init events and the timer client
 * use them.
 */
#include <gtest/gtest.h>

#include "core/dal/dalsys.h"
#include "kora/kora.h"

namespace {

struct thread_slot {
    kora_thread_t tid = 0;
    alignas(8) uint8_t stack[16384];
};

void run_thread(thread_slot *t, int32_t prio, void (*entry)(void *), void *arg)
{
    kora_thread_attr a;
    kora_thread_attr_init(&a);
    kora_thread_attr_set_name(&a, "dalsys_test");
    kora_thread_attr_set_priority(&a, prio);
    kora_thread_attr_set_stack(&a, t->stack, sizeof t->stack);
    ASSERT_EQ(kora_thread_create(&t->tid, &a, entry, arg), KORA_EOK);
    kora_thread_join(t->tid, nullptr);
}

}  // namespace

TEST(DalsysEvent, TwoTriggersBeforeTheWaitLeaveOne)
{
    DALSYSEventObj obj;
    DALSYSEventHandle ev;
    ASSERT_EQ(DALSYS_EventCreate(DALSYS_EVENT_ATTR_NORMAL, &ev, &obj), DAL_SUCCESS);
    EXPECT_EQ(ev, &obj);
    EXPECT_EQ(obj.flags, (uint32_t)DALSYS_OBJ_TYPE_EVENT);
    EXPECT_EQ(obj.self, &obj);
    EXPECT_EQ(obj.owner, (uint32_t)kora_thread_get_id());

    EXPECT_EQ(DALSYS_EventCtrlEx(ev, DALSYS_EVENT_CTRL_TRIGGER, 0, nullptr, 0), DAL_SUCCESS);
    EXPECT_EQ(DALSYS_EventCtrlEx(ev, DALSYS_EVENT_CTRL_TRIGGER, 0, nullptr, 0), DAL_SUCCESS);
    EXPECT_EQ(DALSYS_EventWait(ev), DAL_SUCCESS);
    EXPECT_EQ(kora_signal_get(&obj.u.signal), 0u) << "the wait consumed the one trigger";

    EXPECT_EQ(DALSYS_DestroyObject(ev), DAL_SUCCESS);
    EXPECT_EQ(obj.flags, DALSYS_OBJ_DESTROYED);
}

TEST(DalsysEvent, ResetDropsAPendingTrigger)
{
    DALSYSEventObj obj;
    DALSYSEventHandle ev;
    ASSERT_EQ(DALSYS_EventCreate(DALSYS_EVENT_ATTR_NORMAL, &ev, &obj), DAL_SUCCESS);
    DALSYS_EventCtrlEx(ev, DALSYS_EVENT_CTRL_TRIGGER, 0, nullptr, 0);
    EXPECT_EQ(kora_signal_get(&obj.u.signal), DALSYS_EVENT_SIG_TRIGGERED);
    EXPECT_EQ(DALSYS_EventCtrlEx(ev, DALSYS_EVENT_CTRL_RESET, 0, nullptr, 0), DAL_SUCCESS);
    EXPECT_EQ(kora_signal_get(&obj.u.signal), 0u);
    /* A handle with its low bit set names the same event. */
    EXPECT_EQ(DALSYS_EventCtrlEx((DALSYSEventHandle)((uintptr_t)ev | 1), DALSYS_EVENT_CTRL_TRIGGER,
                                 0, nullptr, 0),
              DAL_SUCCESS);
    EXPECT_EQ(kora_signal_get(&obj.u.signal), DALSYS_EVENT_SIG_TRIGGERED);
    EXPECT_EQ(DALSYS_EventCtrlEx(ev, 0x800, 0, nullptr, 0), DAL_ERROR) << "unknown command";
    EXPECT_EQ(DALSYS_EventCtrlEx(nullptr, DALSYS_EVENT_CTRL_TRIGGER, 0, nullptr, 0), DAL_ERROR);
    DALSYS_DestroyObject(ev);
}

namespace {

struct wait_try {
    DALSYSEventHandle ev;
    DALResult result;
};

}  // namespace

TEST(DalsysEvent, OnlyTheOwnerWaits)
{
    DALSYSEventObj obj;
    DALSYSEventHandle ev;
    ASSERT_EQ(DALSYS_EventCreate(DALSYS_EVENT_ATTR_NORMAL, &ev, &obj), DAL_SUCCESS);
    DALSYS_EventCtrlEx(ev, DALSYS_EVENT_CTRL_TRIGGER, 0, nullptr, 0);
    static thread_slot t;
    wait_try w = {ev, 0};
    run_thread(&t, 100, [](void *a) {
        wait_try *w = (wait_try *)a;
        w->result = DALSYS_EventWait(w->ev);
    }, &w);
    EXPECT_EQ(w.result, DAL_ERROR);
    EXPECT_EQ(kora_signal_get(&obj.u.signal), DALSYS_EVENT_SIG_TRIGGERED) << "trigger still pending";
    EXPECT_EQ(DALSYS_EventWait(ev), DAL_SUCCESS);
    DALSYS_DestroyObject(ev);
}

TEST(DalsysEvent, CreateRefusesTimeoutWithTimerAndAllocatesWithoutAnObject)
{
    DALSYSEventObj obj;
    DALSYSEventHandle ev = &obj;
    EXPECT_EQ(DALSYS_EventCreate(DALSYS_EVENT_ATTR_TIMEOUT | DALSYS_EVENT_ATTR_TIMER, &ev, &obj),
              DAL_ERROR);
    EXPECT_EQ(ev, nullptr);
    EXPECT_EQ(DALSYS_EventCreate(DALSYS_EVENT_ATTR_NORMAL, nullptr, &obj), DAL_ERROR);

    ASSERT_EQ(DALSYS_EventCreate(DALSYS_EVENT_ATTR_TIMEOUT, &ev, nullptr), DAL_SUCCESS);
    DALSYSEventObj *e = (DALSYSEventObj *)ev;
    EXPECT_EQ(e->flags, DALSYS_OBJ_ALLOCATED | DALSYS_EVENT_ATTR_OWNER_FOLLOWS |
                            DALSYS_EVENT_ATTR_TIMEOUT | DALSYS_OBJ_TYPE_EVENT);
    EXPECT_EQ(DALSYS_DestroyObject(ev), DAL_SUCCESS);
    EXPECT_EQ(DALSYS_DestroyObject(nullptr), DAL_SUCCESS);
}

TEST(DalsysSync, HolderEntersAgainAndLeavesAsOften)
{
    DALSYSSyncObj obj;
    DALSYSSyncHandle s;
    ASSERT_EQ(DALSYS_SyncCreate(DALSYS_SYNC_ATTR_RESOURCE, &s, &obj), DAL_SUCCESS);
    EXPECT_EQ(obj.flags, (uint32_t)(DALSYS_OBJ_TYPE_SYNC | DALSYS_SYNC_ATTR_RESOURCE));
    DALSYS_SyncEnter(s);
    DALSYS_SyncEnter(s);
    EXPECT_EQ(obj.mutex.count, 2u);
    DALSYS_SyncLeave(s);
    EXPECT_EQ(kora_mutex_try_lock(&obj.mutex), KORA_EOK) << "still ours";
    kora_mutex_unlock(&obj.mutex);
    DALSYS_SyncLeave(s);
    EXPECT_EQ(obj.mutex.owner, 0);
    EXPECT_EQ(DALSYS_DestroyObject(s), DAL_SUCCESS);
    EXPECT_EQ(obj.flags, DALSYS_OBJ_DESTROYED);
}

TEST(DalsysSync, UnknownAttributeIsRefused)
{
    DALSYSSyncObj obj;
    DALSYSSyncHandle s = &obj;
    EXPECT_EQ(DALSYS_SyncCreate(0x100, &s, &obj), DAL_ERROR);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(DALSYS_SyncCreate(DALSYS_SYNC_ATTR_RESOURCE, nullptr, &obj), DAL_ERROR);
}

namespace {

struct boost_seen {
    DALSYSSyncHandle s;
    int prio[4];
};

void boost_thread(void *arg)
{
    boost_seen *b = (boost_seen *)arg;
    kora_thread_t me = kora_thread_get_id();
    DALSYS_SyncEnter(b->s);
    b->prio[0] = kora_thread_get_priority(me);
    DALSYS_SyncEnter(b->s);
    DALSYS_SyncLeave(b->s);
    b->prio[1] = kora_thread_get_priority(me);
    DALSYS_SyncLeave(b->s);
    b->prio[2] = kora_thread_get_priority(me);
}

}  // namespace

TEST(DalsysSync, BoostingLockHoldsItsHolderAt75UntilTheLastLeave)
{
    DALSYSSyncHandle s;
    ASSERT_EQ(DALSYS_SyncCreate(DALSYS_SYNC_ATTR_BOOST, &s, nullptr), DAL_SUCCESS);
    static thread_slot t;
    boost_seen b = {s, {}};
    run_thread(&t, 120, boost_thread, &b);
    EXPECT_EQ(b.prio[0], DALSYS_SYNC_BOOST_PRIORITY);
    EXPECT_EQ(b.prio[1], DALSYS_SYNC_BOOST_PRIORITY) << "restored only by the last leave";
    EXPECT_EQ(b.prio[2], 120);

    /* A holder already more urgent than 75 keeps its priority. */
    run_thread(&t, 30, boost_thread, &b);
    EXPECT_EQ(b.prio[0], 30);
    EXPECT_EQ(b.prio[2], 30);
    DALSYS_DestroyObject(s);
}
