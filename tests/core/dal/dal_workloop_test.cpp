/*
 * DALSYS workloops: registration (names, stacks, priorities), the queue of
 * workloop events, handler exit, unbinding and destruction.  A handler
 * that blocks on a gate holds the workloop thread where a test needs it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/dal/dalsys.h"
#include "kora/kora_sim.h"
#include "tests/core/dal/dalsys_test_threads.h"

using namespace dalsys_test;

namespace {

// Shared by the test and the workloop thread: the test fills in sync, gate and result before it
// triggers, and the handler writes the other fields while it runs.
struct counter {
    volatile uint32_t calls;
    volatile kora_thread_t thread;
    volatile int32_t sync_owner; /* owner of the handler's sync object while it ran */
    DALSYSSyncObj *sync;
    kora_signal_t *gate;         /* the handler waits for bit 0 when set */
    kora_signal_t done;          /* bit 0 after each call */
    // Returned by the handler. Zero keeps the workloop going, and DALSYS_WORKLOOP_EXIT ends its
    // thread.
    DALResult result;
};

// Leaves its traces in an order the tests depend on: the thread id before the gate, so that a test
// can see the handler has started, and the call count before the done bit, so that a woken test
// reads the new count.
DALResult handler(DALSYSEventHandle, void *ctx)
{
    counter *c = (counter *)ctx;
    c->thread = kora_thread_get_id();
    // Sampled while the handler runs; afterwards the sync object has been left and the owner is
    // gone.
    if (c->sync != nullptr)
        c->sync_owner = c->sync->mutex.owner;
    if (c->gate != nullptr)
        kora_signal_wait(c->gate, 1);
    __atomic_add_fetch(&c->calls, 1, __ATOMIC_SEQ_CST);
    kora_signal_set(&c->done, 1);
    return c->result;
}

// Must run before the counter is bound or waited on. It also clears what an earlier use left in a
// static counter.
void counter_init(counter *c)
{
    *c = {};
    kora_signal_init(&c->done);
}

// Creates the event in the caller's storage and binds it to the workloop. The workloop attribute
// is needed, since binding a plain event is refused. The caller destroys the event before the
// workloop.
DALSYSEventHandle wl_event(DALSYSEventObj *obj, DALSYSWorkLoopHandle wl, counter *c,
                           DALSYSSyncHandle sync = nullptr)
{
    DALSYSEventHandle h = nullptr;
    EXPECT_EQ(DALSYS_EventCreate(DALSYS_EVENT_ATTR_WORKLOOP, &h, obj), DAL_SUCCESS);
    EXPECT_EQ(DALSYS_AddEventToWorkLoop(wl, handler, c, h, sync), DAL_SUCCESS);
    return h;
}

void trigger(DALSYSEventHandle h)
{
    EXPECT_EQ(DALSYS_EventCtrlEx(h, DALSYS_EVENT_CTRL_TRIGGER, 0, nullptr, 0), DAL_SUCCESS);
}

// The result points into the vector passed in, so the caller must keep that vector alive while
// using it. Null means that the id is not listed.
const kora_sim::thread_info *find_thread(const std::vector<kora_sim::thread_info> &all, kora_thread_t id)
{
    for (const auto &t : all)
        if (t.id == id)
            return &t;
    return nullptr;
}

class DalWorkloop : public ::testing::Test {
protected:
    void SetUp() override { DALSYSWorkLoopInit(); }
};

}  // namespace

// Runs in a process of its own, because the numbers given to unnamed workloops count up across the
// process and the test expects to see 0 and 1.
void names_child()
{
    DALSYSWorkLoopInit();
    // The second workloop uses storage given by the caller. The first passes null and gets its
    // object from the framework, so it is reached through the handle.
    static DALSYSWorkLoopObj w1;
    DALSYSWorkLoopHandle h0 = nullptr;
    DALSYSWorkLoopHandle h1 = nullptr;
    DALResult r0 = DALSYS_RegisterWorkLoop(0, 0, &h0, nullptr);
    DALResult r1 = DALSYS_RegisterWorkLoop(100, 0, &h1, &w1);
    auto all = kora_sim::threads();
    const kora_sim::thread_info *t0 = find_thread(all, ((DALSYSWorkLoopObj *)h0)->thread);
    const kora_sim::thread_info *t1 = find_thread(all, w1.thread);
    if (t0 == nullptr || t1 == nullptr)
        _exit(1);
    fprintf(stderr, "r=%d,%d %s/%u/%d %s/%u/%d flags=0x%x,0x%x own=%d\n", r0, r1, t0->name.c_str(),
            t0->stack_size, t0->priority, t1->name.c_str(), t1->stack_size, t1->priority,
            ((DALSYSWorkLoopObj *)h0)->flags, w1.flags, h1 == &w1);
    _exit(0);
}

TEST(DalWorkloopNames, UnnamedWorkloopsCountFromZeroWithDefaultStackAndPriority)
{
    // In this style googletest starts the binary again for the child, so workloops and threads of
    // earlier tests do not exist there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A stack size of 0 becomes 8192. Thread priority is 255 minus the given value: 100 gives 155,
    // and 0 takes the default of 91, giving 164. The final own=1 says that the caller's object was
    // used as the handle.
    EXPECT_EXIT(names_child(), ::testing::ExitedWithCode(0),
                "r=0,0 DAL_WL_0/8192/164 DAL_WL_1/8192/155 flags=0x800005b4,0x644 own=1");
}

TEST_F(DalWorkloop, NamedWorkloopKeepsItsNameStackAndPriority)
{
    DALSYSWorkLoopHandle h = nullptr;
    ASSERT_EQ(DALSYS_RegisterWorkLoopEx("my_wl_thread_name_long", 4096, 300, 0, &h, nullptr), DAL_SUCCESS);
    DALSYSWorkLoopObj *wl = (DALSYSWorkLoopObj *)h;
    EXPECT_EQ(wl->self, wl);
    EXPECT_EQ(wl->creator, (uint32_t)kora_thread_get_id());
    EXPECT_NE(wl->caller_tag, 0u);
    auto all = kora_sim::threads();
    const kora_sim::thread_info *t = find_thread(all, wl->thread);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->name, "my_wl_thread_na") << "at most 15 characters";
    EXPECT_EQ(t->stack_size, 4096u);
    EXPECT_EQ(t->priority, 255 - 91) << "above 255 takes the default";
    EXPECT_EQ(DALSYS_DestroyWorkLoopObject(wl), DAL_SUCCESS);

    // A name is required here, so null and empty are both refused, and so is a missing place for
    // the handle.
    EXPECT_EQ(DALSYS_RegisterWorkLoopEx(nullptr, 4096, 10, 0, &h, nullptr), DAL_ERROR);
    EXPECT_EQ(DALSYS_RegisterWorkLoopEx("", 4096, 10, 0, &h, nullptr), DAL_ERROR);
    EXPECT_EQ(DALSYS_RegisterWorkLoopEx("x", 4096, 10, 0, nullptr, nullptr), DAL_ERROR);
}

TEST_F(DalWorkloop, ThreeTriggersBeforeTheThreadRunsAreHandledOnce)
{
    DALSYSWorkLoopHandle h = nullptr;
    ASSERT_EQ(DALSYS_RegisterWorkLoop(50, 0, &h, nullptr), DAL_SUCCESS);
    DALSYSWorkLoopObj *wl = (DALSYSWorkLoopObj *)h;
    static counter c1, c2;
    counter_init(&c1);
    counter_init(&c2);
    DALSYSEventObj e1, e2;
    DALSYSEventHandle h1 = wl_event(&e1, h, &c1);
    DALSYSEventHandle h2 = wl_event(&e2, h, &c2);

    /* Holding the queue lock keeps the thread from taking anything. */
    DALSYS_SyncEnter(wl->lock);
    // The first trigger links the event and marks it queued. The next two find it queued and add
    // nothing, which is why head and tail are the same item with no successor.
    trigger(h1);
    trigger(h1);
    trigger(h1);
    EXPECT_EQ(wl->head, &e1.u.wl);
    EXPECT_EQ(wl->tail, &e1.u.wl);
    EXPECT_EQ(e1.u.wl.next, nullptr);
    DALSYS_SyncLeave(wl->lock);
    kora_signal_wait(&c1.done, 1);

    /* FIFO on one thread: by the time e2 runs, any extra e1 would have. */
    trigger(h2);
    // Waiting for e2 turns "no second call of e1" into something that can be checked without a
    // delay.
    kora_signal_wait(&c2.done, 1);
    EXPECT_EQ(c1.calls, 1u);
    EXPECT_EQ(c2.calls, 1u);
    EXPECT_EQ(c1.thread, wl->thread);
    EXPECT_EQ(e1.u.wl.queued, 0u);
    /* Events go before their workloop: they point at it. */
    DALSYS_DestroyObject(h1);
    DALSYS_DestroyObject(h2);
    EXPECT_EQ(DALSYS_DestroyWorkLoopObject(wl), DAL_SUCCESS);
}

TEST_F(DalWorkloop, HandlerRunsInsideItsSyncObjectInQueueOrder)
{
    DALSYSWorkLoopHandle h = nullptr;
    ASSERT_EQ(DALSYS_RegisterWorkLoop(50, 0, &h, nullptr), DAL_SUCCESS);
    DALSYSWorkLoopObj *wl = (DALSYSWorkLoopObj *)h;
    DALSYSSyncObj sobj;
    DALSYSSyncHandle s;
    ASSERT_EQ(DALSYS_SyncCreate(DALSYS_SYNC_ATTR_RESOURCE, &s, &sobj), DAL_SUCCESS);
    static counter gate_c, a, b, c;
    static kora_signal_t gate;
    kora_signal_init(&gate);
    counter_init(&gate_c);
    counter_init(&a);
    counter_init(&b);
    counter_init(&c);
    gate_c.gate = &gate;
    // The same sync object is bound to ea below, so the handler can record who owns it during the
    // call.
    a.sync = &sobj;
    DALSYSEventObj eg, ea, eb, ec;
    DALSYSEventHandle hg = wl_event(&eg, h, &gate_c);
    DALSYSEventHandle ha = wl_event(&ea, h, &a, s);
    DALSYSEventHandle hb = wl_event(&eb, h, &b);
    DALSYSEventHandle hc = wl_event(&ec, h, &c);

    trigger(hg);
    // Without this wait the gate event might still be in the queue. Once its handler has started,
    // the thread is blocked, and the next three events stay queued as ha, hb, hc.
    spin_until([] { return gate_c.thread != 0; }); /* the thread sits in the gate handler */
    trigger(ha);
    trigger(hb);
    trigger(hc);
    /* Unbinding a queued event takes it out of the middle of the queue. */
    EXPECT_EQ(DALSYS_DeleteEventFromWorkLoop(h, hb), DAL_SUCCESS);
    EXPECT_EQ(eb.u.wl.queued, 0u);
    EXPECT_EQ(eb.u.wl.workloop, nullptr);
    // With hb gone, ea links directly to ec, and ec is still the tail.
    EXPECT_EQ(ea.u.wl.next, &ec.u.wl);
    EXPECT_EQ(wl->tail, &ec.u.wl);
    EXPECT_EQ(DALSYS_EventCtrlEx(hb, DALSYS_EVENT_CTRL_TRIGGER, 0, nullptr, 0), DAL_ERROR)
        << "an unbound workloop event has nowhere to go";
    kora_signal_set(&gate, 1);
    // c is last in the queue, so when it is done the handler of a has returned and its sync object
    // has been released.
    kora_signal_wait(&c.done, 1);
    EXPECT_EQ(a.calls, 1u);
    EXPECT_EQ(b.calls, 0u);
    EXPECT_EQ(c.calls, 1u);
    EXPECT_EQ(a.sync_owner, wl->thread) << "the handler ran holding its sync object";
    EXPECT_EQ(sobj.mutex.owner, 0) << "and left it";
    // The events go first because they refer to the workloop, and the sync object goes last
    // because ea refers to it.
    for (auto e : {hg, ha, hb, hc})
        DALSYS_DestroyObject(e);
    EXPECT_EQ(DALSYS_DestroyWorkLoopObject(wl), DAL_SUCCESS);
    DALSYS_DestroyObject(s);
}

TEST_F(DalWorkloop, HandlerReturningOneEndsTheThreadAndLeavesTheRestQueued)
{
    DALSYSWorkLoopObj obj;
    DALSYSWorkLoopHandle h = nullptr;
    ASSERT_EQ(DALSYS_RegisterWorkLoop(50, 0, &h, &obj), DAL_SUCCESS);
    // Saved now, since the field turns to -1 when the thread ends and destroying the workloop
    // zeroes the object.
    kora_thread_t tid = obj.thread;
    static counter stop, rest;
    counter_init(&stop);
    counter_init(&rest);
    stop.result = DALSYS_WORKLOOP_EXIT;
    DALSYSEventObj es, er;
    DALSYSEventHandle hs = wl_event(&es, h, &stop);
    DALSYSEventHandle hr = wl_event(&er, h, &rest);
    // Both events are queued before the thread can take the first, so the exit happens with work
    // still waiting.
    DALSYS_SyncEnter(obj.lock);
    trigger(hs);
    trigger(hr);
    DALSYS_SyncLeave(obj.lock);
    // The value -1 tells that the thread has finished with the queue, so the test may then read
    // the object without the lock.
    spin_until([&] { return __atomic_load_n(&obj.thread, __ATOMIC_ACQUIRE) == -1; });
    EXPECT_EQ(stop.calls, 1u);
    EXPECT_EQ(rest.calls, 0u);
    EXPECT_EQ(er.u.wl.queued, 1u) << "still queued";
    EXPECT_EQ(obj.head, &er.u.wl);

    EXPECT_EQ(DALSYS_DestroyObject(hs), DAL_SUCCESS);
    EXPECT_EQ(DALSYS_DestroyWorkLoopObject(&obj), DAL_SUCCESS);
    EXPECT_EQ(er.u.wl.queued, 0u) << "destroy unqueues";
    EXPECT_EQ(er.u.wl.next, nullptr);
    EXPECT_EQ(obj.flags, 0u) << "a caller's object is zeroed";
    auto all = kora_sim::threads();
    const kora_sim::thread_info *t = find_thread(all, tid);
    // The simulator still lists a thread that has ended, and only its live flag changes.
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->live);
    (void)hr; /* still bound to the zeroed workloop; it holds nothing to free */
}

TEST_F(DalWorkloop, DestroyOfAWorkloopEventUnqueuesIt)
{
    DALSYSWorkLoopHandle h = nullptr;
    ASSERT_EQ(DALSYS_RegisterWorkLoop(50, 0, &h, nullptr), DAL_SUCCESS);
    DALSYSWorkLoopObj *wl = (DALSYSWorkLoopObj *)h;
    static counter c;
    counter_init(&c);
    DALSYSEventObj e;
    DALSYSEventHandle he = wl_event(&e, h, &c);
    // The lock is held across trigger and destroy. Otherwise the thread could take the event in
    // between, and the test would no longer show that destroy removes a queued item.
    DALSYS_SyncEnter(wl->lock);
    trigger(he);
    EXPECT_EQ(DALSYS_DestroyObject(he), DAL_SUCCESS);
    EXPECT_EQ(wl->head, nullptr);
    EXPECT_EQ(wl->tail, nullptr);
    DALSYS_SyncLeave(wl->lock);
    EXPECT_EQ(DALSYS_DestroyWorkLoopObject(wl), DAL_SUCCESS);
    // Read after the workloop has been destroyed, when no handler call can still be on its way.
    EXPECT_EQ(c.calls, 0u);
}

TEST_F(DalWorkloop, BadArgumentsAreRefused)
{
    DALSYSWorkLoopHandle h = nullptr;
    ASSERT_EQ(DALSYS_RegisterWorkLoop(50, 0, &h, nullptr), DAL_SUCCESS);
    DALSYSEventObj plain, wle;
    DALSYSEventHandle hp = nullptr, hw = nullptr;
    DALSYS_EventCreate(0, &hp, &plain);
    DALSYS_EventCreate(DALSYS_EVENT_ATTR_WORKLOOP, &hw, &wle);
    EXPECT_EQ(DALSYS_AddEventToWorkLoop(h, handler, nullptr, hp, nullptr), DAL_ERROR);
    EXPECT_EQ(DALSYS_AddEventToWorkLoop(nullptr, handler, nullptr, hw, nullptr), DAL_ERROR);
    EXPECT_EQ(DALSYS_AddEventToWorkLoop(h, nullptr, nullptr, hw, nullptr), DAL_ERROR);
    EXPECT_EQ(DALSYS_DeleteEventFromWorkLoop(h, hp), DAL_ERROR);
    EXPECT_EQ(DALSYS_DeleteEventFromWorkLoop(h, hw), DAL_ERROR) << "not bound";
    EXPECT_EQ(DALSYS_EnqueueAndTrigger(nullptr), DAL_ERROR);
    // This item belongs to a proper workloop event, but it is not bound, so there is no queue to
    // put it in.
    EXPECT_EQ(DALSYS_EnqueueAndTrigger(&wle.u.wl), DAL_ERROR);
    // The cast gets past the compiler, so the refusal comes from checking the object's own kind at
    // run time.
    EXPECT_EQ(DALSYS_DestroyWorkLoopObject((DALSYSWorkLoopObj *)&plain), DAL_ERROR);
    DALSYS_DestroyObject(hp);
    DALSYS_DestroyObject(hw);
    EXPECT_EQ(DALSYS_DestroyObject(h), DAL_SUCCESS) << "a workloop is a DALSYS object";
}

TEST_F(DalWorkloop, ExitAndWorkRequestedTogetherExitsWithoutRunningTheQueue)
{
    DALSYSWorkLoopObj obj;
    DALSYSWorkLoopHandle h = nullptr;
    ASSERT_EQ(DALSYS_RegisterWorkLoop(50, 0, &h, &obj), DAL_SUCCESS);
    static counter c;
    counter_init(&c);
    DALSYSEventObj e;
    DALSYSEventHandle he = wl_event(&e, h, &c);
    /* Queue the item by hand so that both requests reach the thread in one
     * signal update. */
    DALSYS_SyncEnter(obj.lock);
    // Does the linking part of a trigger without its signal. A normal trigger would wake the
    // thread for work alone, and the handler could run before the exit request came.
    e.u.wl.queued = 1;
    obj.head = obj.tail = &e.u.wl;
    DALSYS_SyncLeave(obj.lock);
    kora_signal_set(&obj.signal, DALSYS_WORKLOOP_SIG_WORK | DALSYS_WORKLOOP_SIG_EXIT);
    spin_until([&] { return __atomic_load_n(&obj.thread, __ATOMIC_ACQUIRE) == -1; });
    // Exit is looked at before work: the handler has not run, and the item is still marked queued.
    EXPECT_EQ(c.calls, 0u);
    EXPECT_EQ(e.u.wl.queued, 1u);
    EXPECT_EQ(DALSYS_DestroyObject(he), DAL_SUCCESS) << "unqueued from the stopped workloop";
    EXPECT_EQ(obj.head, nullptr);
    EXPECT_EQ(DALSYS_DestroyWorkLoopObject(&obj), DAL_SUCCESS);
}
