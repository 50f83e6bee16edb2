/*
 * Interrupts delivered as signal bits: registration, raise before and after
 * it, acknowledge and re-delivery, clear, enable/disable, edge and level
 * triggers, bad arguments and the acknowledge log.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

/* Interrupt state outlives a test: each test puts the numbers it used back
 * to the state at start (unregistered, nothing pending, enabled, level). */
class Intr : public ::testing::Test {
protected:
    void SetUp() override
    {
        kora_signal_init(&sig_);
        kora_sim::intr_ack_log_clear();
    }
    void TearDown() override
    {
        for (uint32_t n : used_) {
            kora_intr_deregister(n);
            kora_intr_clear(n);
            kora_intr_enable(n);
            kora_intr_set_trigger(n, KORA_INTR_LEVEL);
        }
        kora_signal_destroy(&sig_);
    }
    uint32_t use(uint32_t n)
    {
        used_.insert(n);
        return n;
    }
    int reg(uint32_t n, uint32_t mask) { return kora_intr_register(use(n), &sig_, mask); }
    /* Reads and clears the signal's bits, as an interrupt thread does. */
    uint32_t take()
    {
        uint32_t bits = kora_signal_get(&sig_);
        kora_signal_clear(&sig_, bits);
        return bits;
    }

    static constexpr uint32_t kLast = 1023;
    kora_signal_t sig_;
    std::set<uint32_t> used_;
};

TEST_F(Intr, RaiseAfterRegisterSetsTheBitsOnce)
{
    ASSERT_EQ(reg(40, 0x30), KORA_EOK);
    EXPECT_EQ(take(), 0u);
    ASSERT_EQ(kora_intr_raise(40), KORA_EOK);
    EXPECT_EQ(take(), 0x30u);
    /* Being served: a new raise waits for the acknowledge. */
    kora_intr_clear(40);
    kora_intr_raise(40);
    EXPECT_EQ(take(), 0u);
}

TEST_F(Intr, RaiseBeforeRegisterIsDeliveredAtRegistration)
{
    use(41);
    ASSERT_EQ(kora_intr_raise(41), KORA_EOK);
    EXPECT_EQ(take(), 0u);
    ASSERT_EQ(reg(41, 0x1), KORA_EOK);
    EXPECT_EQ(take(), 0x1u);
}

TEST_F(Intr, ModelSideRaiseDelivers)
{
    ASSERT_EQ(reg(42, 0x80000000), KORA_EOK);
    kora_sim::raise_interrupt(42);
    EXPECT_EQ(take(), 0x80000000u);
}

TEST_F(Intr, InterruptsKeepTheirOwnBits)
{
    ASSERT_EQ(reg(43, 0x1), KORA_EOK);
    ASSERT_EQ(reg(44, 0x2), KORA_EOK);
    kora_intr_raise(44);
    EXPECT_EQ(take(), 0x2u);
    kora_intr_raise(43);
    EXPECT_EQ(take(), 0x1u);
    kora_intr_raise(45); /* nobody's */
    EXPECT_EQ(take(), 0u);
    use(45);
}

TEST_F(Intr, EdgeRaisesWhileServedAreDeliveredOnceAfterAck)
{
    ASSERT_EQ(kora_intr_set_trigger(use(50), KORA_INTR_EDGE), KORA_EOK);
    ASSERT_EQ(reg(50, 0x4), KORA_EOK);
    kora_intr_raise(50);
    ASSERT_EQ(take(), 0x4u);
    kora_intr_raise(50);
    kora_intr_raise(50);
    kora_intr_raise(50);
    EXPECT_EQ(take(), 0u);
    ASSERT_EQ(kora_intr_ack(50), KORA_EOK);
    EXPECT_EQ(take(), 0x4u);
    /* The three raises were one. */
    kora_intr_ack(50);
    EXPECT_EQ(take(), 0u);
    /* Re-armed: the next raise delivers at once. */
    kora_intr_raise(50);
    EXPECT_EQ(take(), 0x4u);
}

TEST_F(Intr, EdgeAckWithoutNewRaiseDeliversNothing)
{
    kora_intr_set_trigger(use(51), KORA_INTR_EDGE);
    ASSERT_EQ(reg(51, 0x4), KORA_EOK);
    kora_intr_raise(51);
    ASSERT_EQ(take(), 0x4u);
    kora_intr_ack(51);
    EXPECT_EQ(take(), 0u);
}

TEST_F(Intr, LevelStaysRaisedUntilCleared)
{
    ASSERT_EQ(kora_intr_set_trigger(use(52), KORA_INTR_LEVEL), KORA_EOK);
    ASSERT_EQ(reg(52, 0x8), KORA_EOK);
    kora_intr_raise(52);
    ASSERT_EQ(take(), 0x8u);
    /* The source was not cleared: the acknowledge delivers again. */
    kora_intr_ack(52);
    EXPECT_EQ(take(), 0x8u);
    kora_intr_ack(52);
    EXPECT_EQ(take(), 0x8u);
    /* Cleared while served: the acknowledge only re-arms. */
    kora_intr_clear(52);
    kora_intr_ack(52);
    EXPECT_EQ(take(), 0u);
    kora_intr_raise(52);
    EXPECT_EQ(take(), 0x8u);
}

TEST_F(Intr, ClearDropsAPendingRaise)
{
    struct {
        int trigger;
        bool registered_first;
    } cases[] = {{KORA_INTR_EDGE, true}, {KORA_INTR_LEVEL, true}, {KORA_INTR_EDGE, false}, {KORA_INTR_LEVEL, false}};
    uint32_t n = 60;
    for (auto &c : cases) {
        SCOPED_TRACE(n);
        kora_intr_set_trigger(use(n), c.trigger);
        if (c.registered_first) {
            ASSERT_EQ(reg(n, 0x10), KORA_EOK);
            kora_intr_raise(n);
            ASSERT_EQ(take(), 0x10u);
            kora_intr_raise(n); /* while served */
            ASSERT_EQ(kora_intr_clear(n), KORA_EOK);
            kora_intr_ack(n);
        } else {
            kora_intr_raise(n); /* before registration */
            ASSERT_EQ(kora_intr_clear(n), KORA_EOK);
            ASSERT_EQ(reg(n, 0x10), KORA_EOK);
        }
        EXPECT_EQ(take(), 0u);
        n++;
    }
}

TEST_F(Intr, DisabledInterruptKeepsRaisesAndDeliversOnEnable)
{
    ASSERT_EQ(reg(70, 0x100), KORA_EOK);
    ASSERT_EQ(kora_intr_disable(70), KORA_EOK);
    kora_intr_raise(70);
    EXPECT_EQ(take(), 0u);
    ASSERT_EQ(kora_intr_enable(70), KORA_EOK);
    EXPECT_EQ(take(), 0x100u);
    /* Enabling again while served delivers nothing new. */
    kora_intr_enable(70);
    EXPECT_EQ(take(), 0u);
}

TEST_F(Intr, AckWhileDisabledWaitsForEnable)
{
    kora_intr_set_trigger(use(71), KORA_INTR_EDGE);
    ASSERT_EQ(reg(71, 0x1), KORA_EOK);
    kora_intr_raise(71);
    ASSERT_EQ(take(), 0x1u);
    kora_intr_disable(71);
    kora_intr_raise(71);
    kora_intr_ack(71);
    EXPECT_EQ(take(), 0u);
    kora_intr_enable(71);
    EXPECT_EQ(take(), 0x1u);
}

TEST_F(Intr, DisabledBeforeRegistrationDeliversOnEnable)
{
    kora_intr_disable(use(72));
    kora_intr_raise(72);
    ASSERT_EQ(reg(72, 0x2), KORA_EOK);
    EXPECT_EQ(take(), 0u);
    kora_intr_enable(72);
    EXPECT_EQ(take(), 0x2u);
}

TEST_F(Intr, SecondRegistrationIsBusyUntilDeregistered)
{
    kora_signal_t other;
    kora_signal_init(&other);
    ASSERT_EQ(reg(80, 0x1), KORA_EOK);
    EXPECT_EQ(kora_intr_register(80, &other, 0x2), KORA_EBUSY);
    EXPECT_EQ(kora_intr_register(80, &sig_, 0x1), KORA_EBUSY);
    /* The first binding still holds. */
    kora_intr_raise(80);
    EXPECT_EQ(take(), 0x1u);
    EXPECT_EQ(kora_signal_get(&other), 0u);

    ASSERT_EQ(kora_intr_deregister(80), KORA_EOK);
    EXPECT_EQ(kora_intr_deregister(80), KORA_ENOTFOUND);
    /* Not delivered to anyone once deregistered; delivered to the new
     * owner when it registers. */
    kora_intr_clear(80);
    kora_intr_raise(80);
    EXPECT_EQ(take(), 0u);
    ASSERT_EQ(kora_intr_register(80, &other, 0x2), KORA_EOK);
    EXPECT_EQ(kora_signal_get(&other), 0x2u);
    kora_intr_deregister(80);
    kora_signal_destroy(&other);
}

TEST_F(Intr, BadArgumentsAreRejected)
{
    const uint32_t bad[] = {1024, 1025, 0x80000000, 0xFFFFFFFF};
    for (uint32_t n : bad) {
        SCOPED_TRACE(n);
        EXPECT_EQ(kora_intr_register(n, &sig_, 1), KORA_EINVAL);
        EXPECT_EQ(kora_intr_deregister(n), KORA_EINVAL);
        EXPECT_EQ(kora_intr_ack(n), KORA_EINVAL);
        EXPECT_EQ(kora_intr_clear(n), KORA_EINVAL);
        EXPECT_EQ(kora_intr_raise(n), KORA_EINVAL);
        EXPECT_EQ(kora_intr_set_trigger(n, KORA_INTR_EDGE), KORA_EINVAL);
        EXPECT_EQ(kora_intr_enable(n), KORA_EINVAL);
        EXPECT_EQ(kora_intr_disable(n), KORA_EINVAL);
    }
    EXPECT_EQ(kora_intr_register(use(90), nullptr, 1), KORA_EINVAL);
    EXPECT_EQ(kora_intr_register(90, &sig_, 0), KORA_EINVAL);
    EXPECT_EQ(kora_intr_set_trigger(90, 2), KORA_EINVAL);
    EXPECT_EQ(kora_intr_set_trigger(90, -1), KORA_EINVAL);
    /* The rejected calls left nothing behind. */
    EXPECT_EQ(reg(90, 1), KORA_EOK);
    EXPECT_TRUE(kora_sim::intr_ack_log().empty());
}

TEST_F(Intr, HighestNumberWorks)
{
    ASSERT_EQ(reg(kLast, 0x40), KORA_EOK);
    kora_intr_raise(kLast);
    EXPECT_EQ(take(), 0x40u);
    kora_intr_ack(kLast);
    EXPECT_EQ(kora_sim::intr_ack_log(), std::vector<uint32_t>{kLast});
}

TEST_F(Intr, AckLogRecordsEveryAckInOrder)
{
    ASSERT_EQ(reg(100, 0x1), KORA_EOK);
    kora_intr_ack(100);
    kora_intr_ack(use(101)); /* never registered: still logged */
    kora_intr_ack(100);
    kora_intr_ack(0);
    use(0);
    EXPECT_EQ(kora_sim::intr_ack_log(), (std::vector<uint32_t>{100, 101, 100, 0}));
    kora_sim::intr_ack_log_clear();
    EXPECT_TRUE(kora_sim::intr_ack_log().empty());
    kora_intr_ack(100);
    EXPECT_EQ(kora_sim::intr_ack_log(), std::vector<uint32_t>{100});
}

/* A serving thread and a raising thread: the raise that comes last is never
 * lost, whatever point of the serve loop it meets. */
TEST_F(Intr, RaisesFromAnotherThreadAreNeverLost)
{
    constexpr uint32_t kRaises = 2000;
    kora_intr_set_trigger(use(110), KORA_INTR_EDGE);
    ASSERT_EQ(reg(110, 0x1), KORA_EOK);
    std::atomic<uint32_t> seq{0};
    std::thread raiser([&] {
        for (uint32_t i = 1; i <= kRaises; i++) {
            seq.store(i);
            kora_sim::raise_interrupt(110);
        }
    });
    uint32_t seen = 0, deliveries = 0;
    int rc = KORA_EOK;
    while (seen < kRaises && rc == KORA_EOK) {
        uint32_t bits = 0;
        /* A bound only so that a lost raise fails instead of hanging. */
        rc = kora_signal_wait_timeout(&sig_, 0x1, 30 * KORA_TICKS_PER_SEC, &bits);
        kora_signal_clear(&sig_, 0x1);
        seen = seq.load();
        deliveries++;
        kora_intr_ack(110);
    }
    raiser.join();
    ASSERT_EQ(rc, KORA_EOK) << "no delivery after raise " << seen;
    EXPECT_LE(deliveries, kRaises);
    EXPECT_EQ(kora_sim::intr_ack_log().size(), deliveries);
}

/* One case of a raise by a thread of the image: on the lock-step clock or
 * not, the line lowered again before the thread stops or not, and what
 * the line's bits are while the thread still runs and after it ended. */
struct raiser_case {
    const char *what;
    bool lockstep;
    bool clear_before_stop;
    uint32_t while_running, after;
};

struct raiser_run {
    uint32_t intr;
    const raiser_case *c;
    kora_signal_t *sig;
    uint32_t seen_running;
};

TEST_F(Intr, InLockStepAThreadsRaiseIsDeliveredOnceTheThreadStopsRunning)
{
    const raiser_case cases[] = {
        {"at once without lock-step", false, false, 0x1, 0x1},
        {"after the raiser in lock-step", true, false, 0x0, 0x1},
        {"not at all once lowered meanwhile", true, true, 0x0, 0x0},
    };
    const bool was_virtual = kora_sim::virtual_clock();
    kora_sim::set_virtual_clock(true);
    ASSERT_EQ(reg(130, 0x1), KORA_EOK);
    for (const raiser_case &c : cases) {
        SCOPED_TRACE(c.what);
        kora_sim::set_lockstep(c.lockstep);
        raiser_run r{130, &c, &sig_, 0xFFu};
        kora_thread_attr attr;
        kora_thread_attr_init(&attr);
        alignas(8) static unsigned char stack[512];
        kora_thread_attr_set_stack(&attr, stack, sizeof(stack));
        kora_thread_t tid;
        ASSERT_EQ(kora_thread_create(
                      &tid,
                      &attr,
                      [](void *p) {
                          auto *run = static_cast<raiser_run *>(p);
                          kora_sim::raise_interrupt(run->intr);
                          /* Still running: the machine gives the interrupt's
                           * thread time it would take, had it the line. */
                          std::this_thread::sleep_for(std::chrono::milliseconds(50));
                          run->seen_running = kora_signal_get(run->sig);
                          if (run->c->clear_before_stop)
                              kora_intr_clear(run->intr);
                      },
                      &r),
                  KORA_EOK);
        ASSERT_EQ(kora_thread_join(tid, nullptr), KORA_EOK);
        EXPECT_EQ(r.seen_running, c.while_running);
        EXPECT_EQ(take(), c.after);
        kora_intr_clear(130);
        kora_intr_ack(130);
    }
    kora_sim::set_lockstep(false);
    kora_sim::set_virtual_clock(was_virtual);
}

}  // namespace
