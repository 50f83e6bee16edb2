/*
 * Interrupt controller: common and private service threads, the
 * acknowledge order per trigger, deregistration against a running ISR, the
 * operations on bad interrupt numbers, the status queries, lookup by name,
 * and the fatal stops.
 *
 * The controller is one per process and keeps its common IST threads for
 * the life of the process, as on the target; every test deregisters what it
 * registered and lowers the Kora lines it raised.  The fixture registers
 * this image's driver list in an emptied list table and restores the table
 * afterwards.  A controller built from another configuration, and the
 * fatal stops, run in child processes.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/dal/dal_device.h"
#include "core/dal/dal_interrupt.h"
#include "core/dal/dal_remote.h"
#include "core/dal/dalprop.h"
#include "core/err/err.h"
#include "core/err/err_kvi_client.h"
#include "core/memheap/malloc.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "tests/core/dal/dal_test_util.h"
#include "tests/support/crash_record.h"
#include "tests/support/test_support.h"

namespace {

using namespace crash_rec;

uint32_t acks_of(uint32_t intr)
{
    uint32_t n = 0;
    for (uint32_t a : kora_sim::intr_ack_log())
        n += a == intr;
    return n;
}

/* What an ISR saw, and the gates it may wait at. */
struct isr_rec {
    uint32_t intr = 0;
    uint32_t ack_base = 0;
    bool clear_line = true; /* the ISR lowers a level line, as a driver does */
    bool use_gate = false;
    kora_signal_t done{};
    kora_signal_t entered{};
    kora_signal_t gate{};
    std::atomic<uint32_t> runs{0};
    std::atomic<uint32_t> acks_at_entry{0xFFFFFFFF}; /* at the first run */
    std::atomic<bool> finished{false};
    char thread[KORA_THREAD_NAME_LEN] = {};

    explicit isr_rec(uint32_t n) : intr(n), ack_base(acks_of(n))
    {
        kora_signal_init(&done);
        kora_signal_init(&entered);
        kora_signal_init(&gate);
    }
    void wait_run()
    {
        kora_signal_wait(&done, 1);
        kora_signal_clear(&done, 1);
    }
    uint32_t acks() const { return acks_of(intr) - ack_base; }
};

void *test_isr(void *p)
{
    isr_rec *r = static_cast<isr_rec *>(p);
    kora_thread_get_name(r->thread, sizeof r->thread);
    if (r->runs == 0)
        r->acks_at_entry = r->acks(); /* the first run's view */
    if (r->clear_line)
        kora_intr_clear(r->intr);
    if (r->use_gate) {
        kora_signal_set(&r->entered, 1);
        kora_signal_wait(&r->gate, 1);
        test_support::real_sleep_ms(1);
        r->finished = true;
    }
    r->runs++;
    kora_signal_set(&r->done, 1);
    return nullptr;
}

const kora_sim::thread_info *thread_named(const std::vector<kora_sim::thread_info> &all, const char *name)
{
    const kora_sim::thread_info *found = nullptr;
    for (const auto &t : all)
        if (t.name == name)
            found = &t; /* the latest of that name */
    return found;
}

/* Lowers what a test left raised in Kora. */
void kora_reset(uint32_t intr)
{
    kora_intr_clear(intr);
    kora_intr_set_trigger_config(intr, KORA_INTR_LEVEL, 0);
}

/* Child side: prints the fatal descriptor of the exit record, so that the
 * parent's death test matches message and source. */
void print_desc(const uint8_t *rec, size_t len)
{
    if (len < EXIT_HEAD + ERR_DESC + 4)
        return;
    uint32_t addr;
    memcpy(&addr, rec + EXIT_HEAD + ERR_DESC, sizeof addr);
    const auto *d = reinterpret_cast<const err_fatal_desc *>(static_cast<uintptr_t>(addr));
    if (d != nullptr)
        fprintf(stderr, "desc msg=<%s> file=<%s>\n", d->msg, d->file);
}

class DalIntc : public ::testing::Test {
protected:
    const DALREG_DriverInfoList *saved_[DALSYSCMN_MAX_MOD_LISTS];
    DalDeviceHandle *h = nullptr;

    void SetUp() override
    {
        if (devcfg_find_props(0) == nullptr) {
            devcfg_list_create();
            devcfg_register_image_props();
        }
        std::memcpy(saved_, DALSYSCMN_ModDriverLists, sizeof saved_);
        std::memset(DALSYSCMN_ModDriverLists, 0, sizeof DALSYSCMN_ModDriverLists);
        DALSYSCMN_SetDevCfgTables(&devcfg_image_props, &gDALModDriverInfoList);
        ASSERT_EQ(DALSYSCMN_RegisterModDriverList(), DAL_SUCCESS);
        ASSERT_EQ(DAL_DeviceAttach(DALINTRCTRL_DEVICE_ID, &h), DAL_SUCCESS);
        ASSERT_NE(h, nullptr);
    }
    void TearDown() override
    {
        if (h != nullptr)
            DAL_DeviceDetach(h);
        DALSYSCMN_DeRegisterModDriverList();
        std::memcpy(DALSYSCMN_ModDriverLists, saved_, sizeof saved_);
    }
};

/* ---- attach and the interface table ----------------------------------------- */

TEST_F(DalIntc, AttachGivesALocalHandleOfThirtySlotsAndVersion)
{
    EXPECT_EQ(h->dwDalHandleId, DALDEVICE_LOCAL_HANDLE_ID);
    EXPECT_EQ(h->dwVtblLen, 30u);
    DalDeviceInfo info = {};
    EXPECT_EQ(DalDevice_Info(h, &info, sizeof info), DAL_SUCCESS);
    EXPECT_EQ(info.Version, DALINTRCTRL_VERSION);

    DalDeviceHandle *h2 = nullptr;
    EXPECT_EQ(DAL_DeviceAttachEx(nullptr, DALINTRCTRL_DEVICE_ID, 0x00010002, &h2), DAL_SUCCESS);
    ASSERT_NE(h2, nullptr);
    EXPECT_NE(h2, h) << "a client context per attach";
    EXPECT_EQ(DAL_DeviceDetach(h2), DAL_SUCCESS);
    EXPECT_EQ(DAL_DeviceAttachEx(nullptr, DALINTRCTRL_DEVICE_ID, 0x00010003, &h2), DAL_ERROR_VERSION_MISMATCH);
    EXPECT_NE(DALInterruptController_SystemTimerHandle(), nullptr) << "Init attached \"SystemTimer\"";
}

TEST_F(DalIntc, OperationsFromAnotherCallerDomainFail)
{
    const auto *vt = reinterpret_cast<const DalInterruptController *>(h->pVtbl);
    uint32_t out = 7;
    EXPECT_EQ(vt->DalDeviceOps.Init(2, h), DAL_ERROR);
    EXPECT_EQ(vt->DalDeviceOps.Detach(2, h), 0);
    EXPECT_EQ(vt->RegisterISR(2, h, 40, test_isr, nullptr, 2), DAL_ERROR);
    EXPECT_EQ(vt->IsInterruptEnabled(2, h, 40, &out), DAL_ERROR);
    EXPECT_EQ(vt->Nop15(2, h), DAL_ERROR);
    EXPECT_EQ(out, 7u);
    /* Unsupported and no-operation slots from this image. */
    EXPECT_EQ(vt->Unsupported11(DAL_CALLER_LOCAL, h), DAL_ERROR);
    EXPECT_EQ(vt->Unsupported19(DAL_CALLER_LOCAL, h), DAL_ERROR);
    EXPECT_EQ(vt->Nop29(DAL_CALLER_LOCAL, h), DAL_SUCCESS);
}

/* ---- common ISTs ------------------------------------------------------------------ */

TEST_F(DalIntc, Interrupt29IsIst0Bit29AndInterrupt30IsIst1Bit0)
{
    isr_rec r29(29), r30(30);
    uint64_t announces = kora_sim::intr_signal_announces();
    ASSERT_EQ(DalInterruptController_RegisterISR(h, 29, test_isr, &r29, DALINTRCTRL_TRIGGER_RISING), 0);
    ASSERT_EQ(DalInterruptController_RegisterISR(h, 30, test_isr, &r30, DALINTRCTRL_TRIGGER_RISING), 0);
    EXPECT_EQ(kora_sim::intr_signal_announces(), announces + 2)
        << "process id 2: each Kora registration announces the signal first";

    kora_thread_t owner29 = 0, owner30 = 0;
    EXPECT_EQ(kora_sim::intr_bound_mask(29, &owner29), 1u << 29);
    EXPECT_EQ(kora_sim::intr_bound_mask(30, &owner30), 1u << 0);
    auto all = kora_sim::threads();
    const auto *ist0 = thread_named(all, "IST0");
    const auto *ist1 = thread_named(all, "IST1");
    ASSERT_NE(ist0, nullptr);
    ASSERT_NE(ist1, nullptr);
    EXPECT_EQ(owner29, ist0->id) << "registered with Kora by its IST";
    EXPECT_EQ(owner30, ist1->id);
    EXPECT_EQ(ist1->priority, 4);
    EXPECT_EQ(ist1->stack_size, 2048u);

    kora_sim::raise_interrupt(30);
    r30.wait_run();
    kora_sim::raise_interrupt(29);
    r29.wait_run();
    EXPECT_STREQ(r29.thread, "IST0");
    EXPECT_STREQ(r30.thread, "IST1");

    uint32_t enabled = 0;
    EXPECT_EQ(DalInterruptController_IsInterruptEnabled(h, 29, &enabled), 0);
    EXPECT_EQ(enabled, 1u);
    EXPECT_EQ(DalInterruptController_Unregister(h, 29), 0);
    EXPECT_EQ(DalInterruptController_Unregister(h, 30), 0);
    EXPECT_EQ(kora_sim::intr_bound_mask(29), 0u);
    EXPECT_EQ(DalInterruptController_IsInterruptEnabled(h, 29, &enabled), 0);
    EXPECT_EQ(enabled, 0u);
    kora_reset(29);
    kora_reset(30);
}

/* ---- acknowledge order ------------------------------------------------------------ */

struct AckCase {
    const char *name;
    uint32_t flags;
    uint32_t acks_at_isr;  /* before the ISR ran */
    uint32_t acks_after;   /* once the IST has finished the delivery */
};

class DalIntcAck : public DalIntc, public ::testing::WithParamInterface<AckCase> {};

TEST_P(DalIntcAck, AcknowledgesBeforeAfterOrOnlyThroughInterruptDone)
{
    const AckCase &c = GetParam();
    const uint32_t n = 61;
    isr_rec r(n);
    ASSERT_EQ(DalInterruptController_RegisterISR(h, n, test_isr, &r, c.flags), 0);
    kora_sim::raise_interrupt(n);
    r.wait_run();
    EXPECT_EQ(r.acks_at_entry.load(), c.acks_at_isr);
    if (c.flags & DALINTRCTRL_FLAG_CLIENT_DONE) {
        EXPECT_EQ(r.acks(), 0u) << "the IST never acknowledges for the client";
        EXPECT_EQ(DalInterruptController_InterruptDone(h, n), 0);
        EXPECT_EQ(r.acks(), 1u);
    }
    /* Deregistration returns after the IST has finished the delivery. */
    ASSERT_EQ(DalInterruptController_Unregister(h, n), 0);
    EXPECT_EQ(r.acks(), c.acks_after);
    EXPECT_EQ(DalInterruptController_InterruptDone(h, n), DAL_ERROR) << "no longer client-acknowledged";
    kora_reset(n);
}

INSTANTIATE_TEST_SUITE_P(
    Triggers, DalIntcAck,
    ::testing::Values(AckCase{"LevelClientDone", 0x03010000u | 2, 0, 1},
                      AckCase{"LevelLow", 3, 0, 1},
                      AckCase{"LevelHigh", 2, 0, 1},
                      AckCase{"EdgeRising", 4, 1, 1},
                      AckCase{"EdgeFallingClientDone", 0x10000u | 5, 0, 1}),
    [](const ::testing::TestParamInfo<AckCase> &i) { return std::string(i.param.name); });

TEST_F(DalIntc, InterruptDoneOnlyForClientAcknowledgedInterrupts)
{
    isr_rec r(62);
    ASSERT_EQ(DalInterruptController_RegisterISR(h, 62, test_isr, &r, 2), 0);
    uint32_t before = r.acks();
    EXPECT_EQ(DalInterruptController_InterruptDone(h, 62), DAL_ERROR);
    EXPECT_EQ(r.acks(), before) << "nothing acknowledged";
    EXPECT_EQ(DalInterruptController_Unregister(h, 62), 0);
    kora_reset(62);
}

/* ---- private ISTs -------------------------------------------------------------------- */

TEST_F(DalIntc, PrivateIstTakesPriorityStackAndTriggerFromFlags)
{
    isr_rec r(35);
    ASSERT_EQ(DalInterruptController_RegisterIST(h, 35, test_isr, &r, 0x07000042, "WLAN_IST35"), 0);
    auto all = kora_sim::threads();
    const auto *t = thread_named(all, "WLAN_IST35");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->live);
    EXPECT_EQ(t->priority, 1);
    EXPECT_EQ(t->stack_size, 4096u);
    kora_thread_t owner = 0;
    EXPECT_EQ(kora_sim::intr_bound_mask(35, &owner), 1u << 0) << "the lowest free bit";
    EXPECT_EQ(owner, t->id);
    uint32_t trig = 0;
    EXPECT_EQ(DalInterruptController_GetInterruptTrigger(h, 35, &trig), 0);
    EXPECT_EQ(trig, 2u);

    /* A second interrupt on the same handle shares the thread, next bit. */
    isr_rec r2(36);
    ASSERT_EQ(DalInterruptController_RegisterIST(h, 36, test_isr, &r2, 0x07000044, "ignored"), 0);
    EXPECT_EQ(kora_sim::intr_bound_mask(36, &owner), 1u << 1);
    EXPECT_EQ(owner, t->id);

    kora_sim::raise_interrupt(35);
    r.wait_run();
    EXPECT_STREQ(r.thread, "WLAN_IST35");
    EXPECT_EQ(DalInterruptController_Unregister(h, 35), 0);
    EXPECT_EQ(DalInterruptController_Unregister(h, 36), 0);
    all = kora_sim::threads();
    t = thread_named(all, "WLAN_IST35");
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->live) << "the private IST ends with its last interrupt";
    kora_reset(35);
    kora_reset(36);
}

struct PrioCase {
    uint32_t flags;
    int32_t priority;
    uint32_t stack;
};

class DalIntcPrio : public DalIntc, public ::testing::WithParamInterface<PrioCase> {};

TEST_P(DalIntcPrio, PrivateIstPriorityAndStack)
{
    isr_rec r(70);
    ASSERT_EQ(DalInterruptController_RegisterIST(h, 70, test_isr, &r, GetParam().flags, "prio_ist"), 0);
    auto all = kora_sim::threads();
    const auto *t = thread_named(all, "prio_ist");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->priority, GetParam().priority);
    EXPECT_EQ(t->stack_size, GetParam().stack);
    EXPECT_EQ(DalInterruptController_Unregister(h, 70), 0);
    kora_reset(70);
}

INSTANTIATE_TEST_SUITE_P(Flags, DalIntcPrio,
                         ::testing::Values(PrioCase{0x01000002, 7, 2048}, PrioCase{0x07000012, 1, 1024},
                                           PrioCase{0x00000002, 4, 2048}, PrioCase{0x08000082, 4, 8192},
                                           PrioCase{0xFF0000F2, 4, 15360}));

TEST_F(DalIntc, TriggerCodeOneWarnsAndStillRegisters)
{
    uint32_t mark = dal_test::log_mark();
    isr_rec r(63);
    EXPECT_EQ(DalInterruptController_RegisterISR(h, 63, test_isr, &r, 1), 0);
    const DALSYSLogRecord *w = dal_test::logged_since(
        mark, "InterruptController_RegisterISR : Could not set Interrupt trigger for interrupt %d");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->level, DALSYS_LOGEVENT_WARNING);
    EXPECT_EQ(w->args[0], 63u);
    EXPECT_NE(kora_sim::intr_bound_mask(63), 0u);
    EXPECT_EQ(DalInterruptController_Unregister(h, 63), 0);
    kora_reset(63);
}

/* ---- deregistration ---------------------------------------------------------------- */

TEST_F(DalIntc, DeregisterWhileTheIsrRunsReturnsAfterIt)
{
    isr_rec r(64);
    r.use_gate = true;
    ASSERT_EQ(DalInterruptController_RegisterISR(h, 64, test_isr, &r, 4), 0);
    kora_sim::raise_interrupt(64);
    kora_signal_wait(&r.entered, 1);

    std::atomic<bool> returned{false};
    std::atomic<bool> finished_at_return{false};
    std::atomic<int> result{99};
    test_support::task t;
    t.start([&] {
        result = DalInterruptController_Unregister(h, 64);
        finished_at_return = r.finished.load();
        returned = true;
    });
    test_support::real_sleep_ms(20); /* give a wrong Unregister the chance to return */
    EXPECT_FALSE(returned.load()) << "returned while the ISR still runs";
    kora_signal_set(&r.gate, 1);
    t.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_TRUE(finished_at_return.load());
    EXPECT_EQ(kora_sim::intr_bound_mask(64), 0u);
    kora_reset(64);
}

struct self_dereg {
    DalDeviceHandle *h;
    std::atomic<int> result{99};
    kora_signal_t done{};
};

void *self_dereg_isr(void *p)
{
    self_dereg *s = static_cast<self_dereg *>(p);
    s->result = DalInterruptController_Unregister(s->h, 74);
    kora_intr_clear(74);
    kora_signal_set(&s->done, 1);
    return nullptr;
}

TEST_F(DalIntc, DeregisterFromItsOwnIsrIsRefusedNotDeadlocked)
{
    self_dereg s;
    s.h = h;
    kora_signal_init(&s.done);
    ASSERT_EQ(DalInterruptController_RegisterISR(h, 74, self_dereg_isr, &s, 2), 0);
    kora_sim::raise_interrupt(74);
    kora_signal_wait(&s.done, 1);
    EXPECT_EQ(s.result.load(), DAL_ERROR);
    EXPECT_EQ(DalInterruptController_Unregister(h, 74), 0) << "from another thread it works";
    kora_reset(74);
}

TEST_F(DalIntc, DeregisterOfAnUnregisteredInterruptWarns)
{
    uint32_t mark = dal_test::log_mark();
    EXPECT_EQ(DalInterruptController_Unregister(h, 65), DAL_ERROR);
    const DALSYSLogRecord *w = dal_test::logged_since(
        mark, "Interrupt Controller: Failed to unregister : Interrupt was not registered for %d");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->args[0], 65u);
}

TEST_F(DalIntc, ReRegisterAfterDeregister)
{
    isr_rec r(66);
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(DalInterruptController_RegisterISR(h, 66, test_isr, &r, 4), 0);
        kora_sim::raise_interrupt(66);
        r.wait_run();
        ASSERT_EQ(DalInterruptController_Unregister(h, 66), 0);
    }
    EXPECT_EQ(r.runs.load(), 2u);
    kora_reset(66);
}

/* ---- bad interrupt numbers ----------------------------------------------------------- */

struct BadCase {
    const char *name;
    std::function<DALResult(DalDeviceHandle *, uint32_t)> op;
    const char *warning;
};

class DalIntcBad : public DalIntc, public ::testing::WithParamInterface<BadCase> {};

TEST_P(DalIntcBad, OutOfRangeGivesMinusOneWithItsWarning)
{
    for (uint32_t n : {380u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        uint32_t mark = dal_test::log_mark();
        EXPECT_EQ(GetParam().op(h, n), DAL_ERROR) << n;
        const DALSYSLogRecord *w = dal_test::logged_since(mark, GetParam().warning);
        ASSERT_NE(w, nullptr) << n;
        EXPECT_EQ(w->level, DALSYS_LOGEVENT_WARNING);
    }
}

uint32_t g_out;

INSTANTIATE_TEST_SUITE_P(
    Ops, DalIntcBad,
    ::testing::Values(
        BadCase{"Register",
                [](DalDeviceHandle *h, uint32_t n) { return DalInterruptController_RegisterISR(h, n, test_isr, nullptr, 2); },
                "Interrupt Controller: Invalid interrupt. Could not Register Interrupt"},
        BadCase{"RegisterIst",
                [](DalDeviceHandle *h, uint32_t n) {
                    return DalInterruptController_RegisterIST(h, n, test_isr, nullptr, 2, "x");
                },
                "Interrupt Controller: Invalid interrupt. Could not Register Interrupt"},
        BadCase{"Unregister", [](DalDeviceHandle *h, uint32_t n) { return DalInterruptController_Unregister(h, n); },
                "Interrupt Controller: Invalid interrupt data. Could not Unregister Interrupt %d"},
        BadCase{"Trigger", [](DalDeviceHandle *h, uint32_t n) { return DalInterruptController_InterruptTrigger(h, n); },
                "Interrupt Controller: Invalid interrupt. Could not Disable interrupt %d."},
        BadCase{"Clear", [](DalDeviceHandle *h, uint32_t n) { return DalInterruptController_InterruptClear(h, n); },
                "Interrupt Controller: Invalid interrupt. Could not clear %d"},
        BadCase{"Status", [](DalDeviceHandle *h, uint32_t n) { return DalInterruptController_InterruptStatus(h, n); },
                "Interrupt Controller: Invalid interrupt %d. Could not get its status."},
        BadCase{"SetTrigger",
                [](DalDeviceHandle *h, uint32_t n) { return DalInterruptController_SetTrigger(h, n, 2); },
                "Interrupt Controller: Invalid interrupt. Could not set the trigger for %d"},
        BadCase{"Pending",
                [](DalDeviceHandle *h, uint32_t n) { return DalInterruptController_IsInterruptPending(h, n, &g_out); },
                "Interrupt Controller: Invalid interrupt. Could not get its pending status for %d."},
        BadCase{"Enabled",
                [](DalDeviceHandle *h, uint32_t n) { return DalInterruptController_IsInterruptEnabled(h, n, &g_out); },
                "Interrupt Controller: Invalid interrupt. Could not get enabled status for %d."},
        BadCase{"GetTrigger",
                [](DalDeviceHandle *h, uint32_t n) { return DalInterruptController_GetInterruptTrigger(h, n, &g_out); },
                "Interrupt Controller: Invalid interrupt data Could not get the trigger for %d"}),
    [](const ::testing::TestParamInfo<BadCase> &i) { return std::string(i.param.name); });

TEST_F(DalIntc, RegisterWithoutAnIsrIsRefused)
{
    uint32_t mark = dal_test::log_mark();
    EXPECT_EQ(DalInterruptController_RegisterISR(h, 67, nullptr, nullptr, 2), DAL_ERROR);
    EXPECT_NE(dal_test::logged_since(mark, "Interrupt Controller: Invalid interrupt. Could not Register Interrupt"),
              nullptr);
    EXPECT_EQ(kora_sim::intr_bound_mask(67), 0u);
}

/* ---- status, pending, trigger -------------------------------------------------------- */

TEST_F(DalIntc, StatusPendingAndClearFollowTheKoraLine)
{
    const uint32_t n = 68;
    isr_rec r(n);
    r.clear_line = false;
    uint32_t st = 9;
    EXPECT_EQ(DalInterruptController_IsInterruptPending(h, n, &st), 0);
    EXPECT_EQ(st, 0u);
    ASSERT_EQ(DalInterruptController_RegisterISR(h, n, test_isr, &r, 0x10000u | 2), 0);
    EXPECT_EQ(DalInterruptController_InterruptStatus(h, n), DAL_ERROR) << "not raised";
    EXPECT_EQ(DalInterruptController_IsAnyInterruptPending(h, &st), 0);
    EXPECT_EQ(st, 0u);

    kora_sim::raise_interrupt(n);
    r.wait_run();
    EXPECT_EQ(DalInterruptController_InterruptStatus(h, n), 0) << "the level line stays raised";
    EXPECT_EQ(DalInterruptController_IsInterruptPending(h, n, &st), 0);
    EXPECT_EQ(st, 1u);
    EXPECT_EQ(DalInterruptController_IsAnyInterruptPending(h, &st), 0);
    EXPECT_EQ(st, 1u);

    EXPECT_EQ(DalInterruptController_InterruptClear(h, n), 0);
    EXPECT_EQ(DalInterruptController_InterruptStatus(h, n), DAL_ERROR);
    EXPECT_EQ(DalInterruptController_IsInterruptPending(h, n, &st), 0);
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(DalInterruptController_IsAnyInterruptPending(h, &st), 0);
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(DalInterruptController_InterruptDone(h, n), 0);
    EXPECT_EQ(DalInterruptController_Unregister(h, n), 0);

    /* A raised line of an unregistered interrupt is not pending for it. */
    kora_sim::raise_interrupt(n);
    EXPECT_EQ(DalInterruptController_IsInterruptPending(h, n, &st), 0);
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(DalInterruptController_IsAnyInterruptPending(h, &st), 0);
    EXPECT_EQ(st, 0u);
    kora_reset(n);
}

TEST_F(DalIntc, TriggerRaisesOrReRunsALevelIsr)
{
    isr_rec r(69);
    ASSERT_EQ(DalInterruptController_RegisterISR(h, 69, test_isr, &r, 4), 0);
    EXPECT_EQ(DalInterruptController_InterruptTrigger(h, 69), 0) << "edge: Kora raises it";
    r.wait_run();
    EXPECT_EQ(r.acks_at_entry.load(), 1u);
    ASSERT_EQ(DalInterruptController_Unregister(h, 69), 0);

    ASSERT_EQ(DalInterruptController_RegisterISR(h, 69, test_isr, &r, 2), 0);
    uint32_t acks = r.acks();
    EXPECT_EQ(DalInterruptController_InterruptTrigger(h, 69), 0) << "level: the ISR runs again";
    r.wait_run();
    ASSERT_EQ(DalInterruptController_Unregister(h, 69), 0);
    EXPECT_EQ(r.runs.load(), 2u);
    EXPECT_EQ(r.acks(), acks + 1) << "level: acknowledged after the ISR";
    kora_reset(69);
}

struct TrigCase {
    uint32_t set;
    uint32_t read;
    uint32_t sens, pol;
};

class DalIntcTrig : public DalIntc, public ::testing::WithParamInterface<TrigCase> {};

TEST_P(DalIntcTrig, SetTriggerOnAnUnregisteredInterruptReachesKora)
{
    const uint32_t n = 71;
    ASSERT_EQ(kora_intr_set_trigger_config(n, KORA_INTR_EDGE, 1), KORA_EOK); /* code 5 */
    EXPECT_EQ(DalInterruptController_SetTrigger(h, n, GetParam().set), 0);
    uint32_t got = 0, sens = 9, pol = 9;
    EXPECT_EQ(DalInterruptController_GetInterruptTrigger(h, n, &got), 0);
    EXPECT_EQ(got, GetParam().read);
    ASSERT_EQ(kora_intr_get_trigger_config(n, &sens, &pol), KORA_EOK);
    EXPECT_EQ(sens, GetParam().sens);
    EXPECT_EQ(pol, GetParam().pol);
    kora_reset(n);
}

INSTANTIATE_TEST_SUITE_P(Codes, DalIntcTrig,
                         ::testing::Values(TrigCase{2, 2, 0, 0}, TrigCase{3, 3, 0, 1}, TrigCase{4, 4, 1, 0},
                                           TrigCase{5, 5, 1, 1}, TrigCase{1, 5, 1, 1} /* refused */,
                                           TrigCase{6, 5, 1, 1} /* refused */));

TEST_F(DalIntc, SetTriggerOfARegisteredInterruptFromAnotherThreadOnlyRecordsIt)
{
    isr_rec r(72);
    ASSERT_EQ(DalInterruptController_RegisterISR(h, 72, test_isr, &r, 2), 0);
    EXPECT_EQ(DalInterruptController_SetTrigger(h, 72, 4), 0);
    uint32_t got = 0;
    EXPECT_EQ(DalInterruptController_GetInterruptTrigger(h, 72, &got), 0);
    EXPECT_EQ(got, 2u) << "Kora keeps the trigger it was registered with";
    /* The recorded code now decides the acknowledge: edge, before the ISR. */
    kora_sim::raise_interrupt(72);
    r.wait_run();
    EXPECT_EQ(r.acks_at_entry.load(), 1u);
    EXPECT_EQ(DalInterruptController_Unregister(h, 72), 0);
    kora_reset(72);
}

/* ---- names ---------------------------------------------------------------------------- */

/* The image's configuration names no interrupt: every lookup by name
 * fails and says so in the out word (a configuration with names is the
 * small one below). */
TEST_F(DalIntc, InterruptNumberByNameFindsNoneInTheImagesConfiguration)
{
    for (const char *name : {"wlan_irq_35", "IST0", "", static_cast<const char *>(nullptr)}) {
        uint32_t n = 0;
        EXPECT_EQ(DalInterruptController_GetInterruptID(h, name, &n), DAL_ERROR) << (name ? name : "null");
        EXPECT_EQ(n, DALINTRCTRL_INVALID_INTERRUPT);
    }
}

/* ---- fatal stops ------------------------------------------------------------------------ */

TEST_F(DalIntc, SecondRegistrationStopsTheImage)
{
    std::string p = test_support::arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            kora_sim::set_exit_hook(print_desc);
            isr_rec r(73);
            DalInterruptController_RegisterISR(h, 73, test_isr, &r, 2);
            DalInterruptController_RegisterISR(h, 73, test_isr, &r, 2);
            fprintf(stderr, "second registration returned\n");
            _exit(0);
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL),
        "desc msg=<InterruptController_RegisterISR : Interrupt vector %d already registered and active!> "
        "file=<DALInterruptController>");
    host::exit_record rec = test_support::read_record(p);
    EXPECT_EQ(rec.u32(ERR_PARAM1), 73u);
}

/* ---- a configuration of fewer interrupts --------------------------------------------------- */

/* A property set of one device, 0x02000004, whose "INTERRUPT_CONFIG_DATA"
 * names one interrupt and counts 40. */
struct small_cfg {
    struct name_row {
        uint32_t number;
        const char *name;
    };
    struct cfg_rec {
        const name_row *names;
        uint32_t n;
    };
    static constexpr char kName[] = "INTERRUPT_CONFIG_DATA";
    name_row names[3] = {{39, "last_line"}, {200, "beyond_the_table"}, {0x7FFFFFFF, nullptr}};
    cfg_rec rec = {names, 40};
    DALPROP_StructPtrType structs[2] = {{sizeof(cfg_rec), &rec}, {0, nullptr}};
    alignas(4) uint8_t dir[68] = {};
    DALPROP_PropsInfo props = {};

    static void put(uint8_t *b, uint32_t off, uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            b[off + i] = (uint8_t)(v >> (8 * i));
    }
    small_cfg()
    {
        put(dir, DALPROP_DIR_SIZE, sizeof dir);
        put(dir, DALPROP_DIR_NAME_OFF, 32);
        put(dir, DALPROP_DIR_STRING_OFF, 56);
        put(dir, DALPROP_DIR_BYTE_OFF, 56);
        put(dir, DALPROP_DIR_UINT32_OFF, 56);
        put(dir, DALPROP_DIR_NUM_DEVICES, 1);
        put(dir, DALPROP_DIR_DEVICES, DALINTRCTRL_DEVICE_ID);
        put(dir, DALPROP_DIR_DEVICES + 4, 56);
        memcpy(dir + 32, kName, sizeof kName);
        put(dir, 56, (uint32_t)DALPROP_ATTR_TYPE_STRUCT_PTR << 24 | DALPROP_NAMED_BIT | 0);
        put(dir, 60, 0);
        put(dir, 64, DALPROP_END_OF_LIST);
        props = {dir, structs, 0, nullptr};
    }
};

TEST(DalIntcSmallConfig, AnyPendingStaysWithinTheConfiguredInterrupts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static small_cfg cfg;
            devcfg_list_create();
            devcfg_register_image_props();
            devcfg_list_prepend(&cfg.props, 0);
            std::memset(DALSYSCMN_ModDriverLists, 0, sizeof DALSYSCMN_ModDriverLists);
            DALSYSCMN_SetDevCfgTables(&devcfg_image_props, &gDALModDriverInfoList);
            DALSYSCMN_RegisterModDriverList();
            /* Heap memory handed out before comes back as the table: make
             * whatever lies beyond 40 entries look registered. */
            void *junk = fw_malloc(64 * 1024);
            if (junk != nullptr) {
                memset(junk, 0xFF, 64 * 1024);
                fw_free(junk);
            }
            DalDeviceHandle *h = nullptr;
            if (DAL_DeviceAttach(DALINTRCTRL_DEVICE_ID, &h) != DAL_SUCCESS)
                _exit(10);
            for (uint32_t n = 40; n < 380; n++)
                kora_intr_raise(n); /* lines beyond the table are raised */
            uint32_t st = 9;
            if (DalInterruptController_IsAnyInterruptPending(h, &st) != 0 || st != 0)
                _exit(11);
            uint32_t id = 0;
            if (DalInterruptController_GetInterruptID(h, "last_line", &id) != 0 || id != 39)
                _exit(12);
            if (DalInterruptController_GetInterruptID(h, "beyond_the_table", &id) != DAL_ERROR)
                _exit(13);
            if (DalInterruptController_IsInterruptEnabled(h, 40, &st) != DAL_ERROR)
                _exit(14);
            isr_rec r(39);
            r.clear_line = false;
            if (DalInterruptController_RegisterISR(h, 39, test_isr, &r, 0x10000u | 2) != 0)
                _exit(15);
            kora_intr_raise(39);
            r.wait_run();
            if (DalInterruptController_IsAnyInterruptPending(h, &st) != 0 || st != 1)
                _exit(16); /* the last configured entry is still looked at */
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
