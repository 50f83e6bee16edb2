/*
 * GSLI registry: registration against InitTarget, lookup, attach in direct
 * and threaded mode, dispatch, detach and the pass-through operations.  A
 * fake engine records every spec operation it is asked to do.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <string>
#include <vector>

#include "core/gsli/gsli.h"
#include "kora/kora_sim.h"
#include "tests/core/dal/dalsys_test_threads.h"

using namespace dalsys_test;

namespace {

// Shared by the engine callbacks and the handler, so one list shows their order relative to each
// other. Tests clear it after reg(), which leaves an "init" entry behind.
std::vector<std::string> ops; /* "<op> <intr>" in call order */
// Returned by e_init. A nonzero value makes registration fail, and RegisterGSLISpec hands that
// same value to its caller.
int32_t init_result;
// The word e_config reports for an interrupt. GSLI_Attach takes the dispatch mode and the stack
// size from it, so a test sets it before attaching.
uint32_t config_word;
// Bit 0 decides the outcome of GSLI_GetConfig: 1 gives success, while 2 counts as a failure
// although it is nonzero.
int32_t getconfig_result;

void note(const char *op, uint32_t intr) { ops.push_back(std::string(op) + " " + std::to_string(intr)); }

int32_t e_init(GSLIRecord *) { ops.push_back("init"); return init_result; }
int32_t e_deinit(GSLIRecord *) { ops.push_back("deinit"); return 0; }
int32_t e_clear(GSLIRecord *, uint32_t i, GSLISlot *) { note("clear", i); return 0; }
// Overwrites whatever the caller passed in, so after an attach the caller's word equals
// config_word.
int32_t e_config(GSLIRecord *, uint32_t i, uint32_t *cfg) { note("config", i); *cfg = config_word; return 0; }
int32_t e_enable(GSLIRecord *, uint32_t i) { note("enable", i); return 0; }
int32_t e_disable(GSLIRecord *, uint32_t i) { note("disable", i); return 0; }
int32_t e_trigger(GSLIRecord *, uint32_t i) { note("trigger", i); return 0; }
int32_t e_ack(GSLIRecord *, uint32_t i) { note("ack", i); return 0; }
// Writes w + 1 so a test can tell that both the input word and the output pointer got through: 41
// comes back as 42.
int32_t e_getconfig(GSLIRecord *, uint32_t i, uint32_t w, uint32_t *out) { note("getconfig", i); *out = w + 1; return getconfig_result; }

// Fills in every operation the tests use. A test that needs an incomplete engine clears single
// members of the returned copy.
GSLISpec engine(uint32_t n)
{
    GSLISpec s = {};
    s.num_interrupts = n;
    s.InitTarget = e_init;
    s.Deinit = e_deinit;
    s.ClearPending = e_clear;
    s.Config = e_config;
    s.Enable = e_enable;
    s.Disable = e_disable;
    s.Trigger = e_trigger;
    s.Acknowledge = e_ack;
    s.GetConfig = e_getconfig;
    return s;
}

// Written by on_intr, perhaps on another thread, and read by the test body. The test waits on the
// signal before it reads the other fields of a threaded dispatch.
struct hit {
    volatile uint32_t calls;
    volatile uint32_t arg, intr;
    volatile kora_thread_t thread;
    kora_signal_t done;
};
hit hits;

void on_intr(uint32_t arg, uint32_t intr)
{
    hits.arg = arg;
    hits.intr = intr;
    hits.thread = kora_thread_get_id();
    ops.push_back("handler " + std::to_string(intr));
    __atomic_add_fetch(&hits.calls, 1, __ATOMIC_SEQ_CST);
    // Set last, so that a waiter wakes only after the fields and the ops entry above are in place.
    kora_signal_set(&hits.done, 1);
}

// Packs a config word with the mode from bit 5 and the stack size from bit 7. The mode has two
// bits, so a value of 4 would spill into the stack size. For example cfg(1, 0) is 0x20, and a
// stack of 8192 adds 0x100000.
uint32_t cfg(uint32_t mode, uint32_t stack) { return (mode << 5) | (stack << 7); }

class Gsli : public ::testing::Test {
protected:
    void SetUp() override
    {
        ops.clear();
        init_result = 0;
        config_word = 0;
        getconfig_result = 1;
        hits = {};
        // Comes after the struct is zeroed, since the assignment above also wipes the signal.
        kora_signal_init(&hits.done);
    }
    /* Registers a fresh engine under a name unique to the test. */
    GSLIRecord *reg(const char *name, uint32_t n = 8)
    {
        // This spec ends with the call, so later tests that change an operation do it through the
        // record's own spec member.
        GSLISpec s = engine(n);
        GSLIRecord *rec = nullptr;
        EXPECT_EQ(RegisterGSLISpec(&s, name, &rec), GSLI_SUCCESS);
        // Remembered for TearDown, because the registry is process-wide and would otherwise carry
        // the record into the next test.
        names.push_back(name);
        return rec;
    }
    void TearDown() override
    {
        // Results are ignored on purpose: a test may have removed its own records already, and
        // then the call just reports GSLI_NOT_FOUND.
        for (auto &n : names)
            GSLI_Deregister(n.c_str());
    }
    std::vector<std::string> names;
};

}  // namespace

TEST_F(Gsli, FailingInitTargetLeavesTheRegistryAsItWas)
{
    // A record that is already present shows whether undoing the failed registration disturbs its
    // neighbours.
    GSLIRecord *keep = reg("gsli_keep");
    GSLISpec s = engine(4);
    init_result = 7;
    // A recognisable non-null marker. With nullptr here, an output cleared on failure could not be
    // told from one left alone.
    GSLIRecord *rec = (GSLIRecord *)0x1234;
    // Drops the "init" that reg() caused, so the single entry expected below belongs to the
    // failing engine.
    ops.clear();
    EXPECT_EQ(RegisterGSLISpec(&s, "gsli_fail", &rec), 7);
    EXPECT_EQ(ops, std::vector<std::string>{"init"});
    EXPECT_EQ(rec, (GSLIRecord *)0x1234) << "no record handed out";
    GSLIRecord *found = nullptr;
    EXPECT_EQ(GSLI_Find("gsli_fail", &found), GSLI_NOT_FOUND);
    EXPECT_EQ(GSLI_Find("gsli_keep", &found), GSLI_SUCCESS);
    EXPECT_EQ(found, keep);
}

// One row per broken argument, with the others valid, so a refusal can only come from the one
// under test.
struct bad_spec {
    const char *name;
    bool null_spec, null_name, null_out;
    uint32_t interrupts;
    bool no_init, no_deinit;
};

// Gsli already derives from testing::Test, so only the parameter interface is added. This keeps
// SetUp, which empties ops before each row.
class GsliBadSpec : public Gsli, public ::testing::WithParamInterface<bad_spec> {};

TEST_P(GsliBadSpec, RefusedWithMinusThreeBeforeInitTarget)
{
    const bad_spec &b = GetParam();
    GSLISpec s = engine(b.interrupts);
    if (b.no_init)
        s.InitTarget = nullptr;
    if (b.no_deinit)
        s.Deinit = nullptr;
    GSLIRecord *rec = nullptr;
    EXPECT_EQ(RegisterGSLISpec(b.null_spec ? nullptr : &s, b.null_name ? nullptr : "gsli_bad",
                               b.null_out ? nullptr : &rec),
              GSLI_BAD_ARG);
    EXPECT_TRUE(ops.empty()) << "InitTarget never called";
    // Checked for the rows with a valid name too: a refused spec must not stay findable under it.
    GSLIRecord *found = nullptr;
    EXPECT_EQ(GSLI_Find("gsli_bad", &found), GSLI_NOT_FOUND);
}

// After the name, the values are null_spec, null_name, null_out, interrupts, no_init and
// no_deinit. The names become test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Cases, GsliBadSpec,
                         ::testing::Values(bad_spec{"NullSpec", true, false, false, 4, false, false},
                                           bad_spec{"NullName", false, true, false, 4, false, false},
                                           bad_spec{"NullOut", false, false, true, 4, false, false},
                                           bad_spec{"NoInterrupts", false, false, false, 0, false, false},
                                           bad_spec{"NoInitTarget", false, false, false, 4, true, false},
                                           bad_spec{"NoDeinit", false, false, false, 4, false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Gsli, FindsByNameNewestFirstAndForgetsOnDeregister)
{
    // Duplicate names are allowed. The later record hides the earlier one, and each deregistration
    // uncovers the next: new_rec, then old_rec, then nothing.
    GSLIRecord *old_rec = reg("gsli_twin");
    GSLIRecord *new_rec = reg("gsli_twin");
    GSLIRecord *found = nullptr;
    EXPECT_EQ(GSLI_Find("gsli_twin", &found), GSLI_SUCCESS);
    EXPECT_EQ(found, new_rec);
    EXPECT_EQ(GSLI_Deregister("gsli_twin"), GSLI_SUCCESS);
    EXPECT_EQ(GSLI_Find("gsli_twin", &found), GSLI_SUCCESS);
    EXPECT_EQ(found, old_rec);
    EXPECT_EQ(GSLI_Deregister("gsli_twin"), GSLI_SUCCESS);
    EXPECT_EQ(GSLI_Find("gsli_twin", &found), GSLI_NOT_FOUND);
    EXPECT_EQ(GSLI_Deregister("gsli_twin"), GSLI_NOT_FOUND);
    EXPECT_EQ(GSLI_Find(nullptr, &found), GSLI_BAD_ARG);
    EXPECT_EQ(GSLI_Find("gsli_twin", nullptr), GSLI_BAD_ARG);
    EXPECT_TRUE(std::find(ops.begin(), ops.end(), "deinit") == ops.end()) << "Deinit is not called";

    // The stored name keeps 23 characters of the 37 given here.
    GSLIRecord *longname = reg("gsli_a_name_longer_than_23_characters");
    EXPECT_STREQ(longname->name, "gsli_a_name_longer_than");
    EXPECT_EQ(GSLI_Find("gsli_a_name_longer_than", &found), GSLI_SUCCESS);
    // reg() noted the long name. The stored, shortened one is added so that TearDown can remove
    // the record by the name it carries.
    names.push_back("gsli_a_name_longer_than");
}

TEST_F(Gsli, DirectModeDispatchClearsThenCallsTheHandler)
{
    GSLIRecord *rec = reg("gsli_direct");
    // All bits set, so the comparison after the attach proves that the word was really written.
    uint32_t c = 0xFFFFFFFF;
    config_word = cfg(GSLI_MODE_DIRECT, 0);
    ops.clear();
    EXPECT_EQ(GSLI_IsAttached(rec, 3), GSLI_NOT_FOUND);
    ASSERT_EQ(GSLI_Attach(rec, 3, on_intr, 0xA5, &c), GSLI_SUCCESS);
    EXPECT_EQ(c, config_word);
    EXPECT_EQ(GSLI_IsAttached(rec, 3), GSLI_SUCCESS);
    // Refused before the engine is asked anything: the list at the end holds one "config 3" and
    // one "enable 3", both from the first attach.
    EXPECT_EQ(GSLI_Attach(rec, 3, on_intr, 1, &c), GSLI_BAD_ARG) << "already attached";
    EXPECT_EQ(GSLI_Dispatch(rec, 3), GSLI_SUCCESS);
    EXPECT_EQ(hits.arg, 0xA5u);
    EXPECT_EQ(hits.intr, 3u);
    EXPECT_EQ(hits.thread, kora_thread_get_id()) << "in the dispatcher's context";
    EXPECT_EQ(GSLI_Detach(rec, 3), GSLI_SUCCESS);
    EXPECT_EQ(GSLI_IsAttached(rec, 3), GSLI_NOT_FOUND);
    EXPECT_EQ(GSLI_Dispatch(rec, 3), GSLI_SUCCESS) << "nothing attached: nothing runs";
    // The whole sequence matters. "clear 3" stands before "handler 3", and the dispatch after the
    // detach adds neither of them.
    EXPECT_EQ(ops, (std::vector<std::string>{"config 3", "enable 3", "clear 3", "handler 3", "disable 3"}));
    EXPECT_EQ(hits.calls, 1u);
}

TEST_F(Gsli, ThreadedModeRunsTheHandlerOnItsOwnThread)
{
    GSLIRecord *rec = reg("gsli_threaded");
    uint32_t c = 0;
    config_word = cfg(GSLI_MODE_THREADED, 0);
    ASSERT_EQ(GSLI_Attach(rec, 5, on_intr, 77, &c), GSLI_SUCCESS);
    // The slot points to its thread record, whose tid links it to the simulator's thread list and
    // later to the handler's own thread id.
    GSLIThreadRec *t = rec->slots[5].thread;
    ASSERT_NE(t, nullptr);
    // Process id and interrupt number make up the name, such as GSLI_P2_I5 for interrupt 5 in
    // process 2.
    char want[16];
    snprintf(want, sizeof want, "GSLI_P%d_I%d", kora_process_get_id(), 5);
    auto all = kora_sim::threads();
    // Points into the vector all, so it is valid only until all is assigned again further down.
    const kora_sim::thread_info *info = nullptr;
    int named = 0;
    for (const auto &ti : all) {
        if (ti.id == t->tid)
            info = &ti;
        // Counted instead of expected to be one, since only a change across the second attach
        // matters.
        if (ti.name == want)
            named++;
    }
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, want);
    // The config word has a stack size of 0, which selects the default.
    EXPECT_EQ(info->stack_size, GSLI_THREAD_DEFAULT_STACK);
    EXPECT_EQ(info->priority, GSLI_THREAD_PRIORITY);
    EXPECT_EQ(GSLI_Attach(rec, 5, on_intr, 77, &c), GSLI_BAD_ARG);

    ops.clear();
    EXPECT_EQ(GSLI_Dispatch(rec, 5), GSLI_SUCCESS);
    // The handler runs on another thread, so its results may be read only after this wait.
    kora_signal_wait(&hits.done, 1);
    EXPECT_EQ(hits.thread, t->tid) << "on the interrupt's thread";
    EXPECT_EQ(hits.arg, 77u);
    EXPECT_EQ(hits.intr, 5u);
    EXPECT_EQ(ops, std::vector<std::string>{"handler 5"}) << "no ClearPending for a threaded interrupt";

    /* Detach and attach again: the same thread serves it. */
    EXPECT_EQ(GSLI_Detach(rec, 5), GSLI_SUCCESS);
    EXPECT_EQ(GSLI_IsAttached(rec, 5), GSLI_NOT_FOUND);
    ASSERT_EQ(GSLI_Attach(rec, 5, on_intr, 78, &c), GSLI_SUCCESS);
    // The detach leaves the thread in the slot. The same pointer and an unchanged name count show
    // that no second thread was made.
    EXPECT_EQ(rec->slots[5].thread, t);
    all = kora_sim::threads();
    int named_after = 0;
    for (const auto &ti : all)
        named_after += ti.name == want;
    EXPECT_EQ(named_after, named);

    /* A configured stack size is used. */
    config_word = cfg(GSLI_MODE_THREADED, 8192);
    // Interrupt 6 was not attached on this record before, so this attach has to create a thread,
    // and the configured size can be seen on it.
    ASSERT_EQ(GSLI_Attach(rec, 6, on_intr, 1, &c), GSLI_SUCCESS);
    all = kora_sim::threads();
    for (const auto &ti : all) {
        if (ti.id == rec->slots[6].thread->tid) {
            EXPECT_EQ(ti.stack_size, 8192u);
        }
    }
    GSLI_Detach(rec, 5);
    GSLI_Detach(rec, 6);
}

// The four operations use interrupts 0 to 3, both ends of the valid range for an engine with four
// interrupts.
TEST_F(Gsli, OperationsPassThroughUnderTheRecord)
{
    GSLIRecord *rec = reg("gsli_ops", 4);
    ops.clear();
    EXPECT_EQ(GSLI_Enable(rec, 1), GSLI_SUCCESS);
    EXPECT_EQ(GSLI_Disable(rec, 2), GSLI_SUCCESS);
    EXPECT_EQ(GSLI_Trigger(rec, 3), GSLI_SUCCESS);
    EXPECT_EQ(GSLI_Acknowledge(rec, 0), GSLI_SUCCESS);
    EXPECT_EQ(ops, (std::vector<std::string>{"enable 1", "disable 2", "trigger 3", "ack 0"}));

    uint32_t out = 0;
    EXPECT_EQ(GSLI_GetConfig(rec, 1, 41, &out), GSLI_SUCCESS);
    EXPECT_EQ(out, 42u);
    getconfig_result = 2;
    EXPECT_EQ(GSLI_GetConfig(rec, 1, 41, &out), GSLI_CONFIG_FAILED) << "bit 0 clear";
    rec->spec.GetConfig = nullptr;
    EXPECT_EQ(GSLI_GetConfig(rec, 1, 41, &out), GSLI_CONFIG_FAILED) << "missing";
    // GetConfig is still missing here, so GSLI_BAD_ARG shows that the output pointer is checked
    // before the operation.
    EXPECT_EQ(GSLI_GetConfig(rec, 1, 41, nullptr), GSLI_BAD_ARG);
}

TEST_F(Gsli, BadRecordOrInterruptGivesMinusThreeEverywhere)
{
    GSLIRecord *rec = reg("gsli_range", 4);
    uint32_t c = 0, out = 0;
    ops.clear();
    for (GSLIRecord *r : {(GSLIRecord *)nullptr, rec}) {
        // The null record gets an index that would be in range, and the real record gets 4, the
        // first one past its four interrupts. Each round thus has one fault only.
        uint32_t i = r == nullptr ? 0 : 4;
        EXPECT_EQ(GSLI_Attach(r, i, on_intr, 0, &c), GSLI_BAD_ARG);
        EXPECT_EQ(GSLI_Detach(r, i), GSLI_BAD_ARG);
        EXPECT_EQ(GSLI_IsAttached(r, i), GSLI_BAD_ARG);
        EXPECT_EQ(GSLI_Dispatch(r, i), GSLI_BAD_ARG);
        EXPECT_EQ(GSLI_Enable(r, i), GSLI_BAD_ARG);
        EXPECT_EQ(GSLI_Disable(r, i), GSLI_BAD_ARG);
        EXPECT_EQ(GSLI_Trigger(r, i), GSLI_BAD_ARG);
        EXPECT_EQ(GSLI_Acknowledge(r, i), GSLI_BAD_ARG);
        EXPECT_EQ(GSLI_GetConfig(r, i, 0, &out), GSLI_BAD_ARG);
    }
    EXPECT_EQ(GSLI_Attach(rec, 0, nullptr, 0, &c), GSLI_BAD_ARG);
    EXPECT_EQ(GSLI_Attach(rec, 0, on_intr, 0, nullptr), GSLI_BAD_ARG);
    // Mode 1 is neither direct nor threaded. The engine has to be asked for the word before the
    // mode can be refused, so only "enable 0" must be absent from ops.
    config_word = cfg(1, 0);
    EXPECT_EQ(GSLI_Attach(rec, 0, on_intr, 0, &c), GSLI_BAD_ARG) << "a mode nothing dispatches";
    EXPECT_EQ(GSLI_IsAttached(rec, 0), GSLI_NOT_FOUND);
    EXPECT_TRUE(std::find(ops.begin(), ops.end(), "enable 0") == ops.end());
}

TEST(GsliInit, ProcessTwoKeepsTheRegistryOthersStartEmpty)
{
    // The child starts as a fresh process and re-runs this test, so its registry has no records of
    // earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Runs in a child because it changes the process id and empties the registry. The probe
    // survives gsli_init as process 2 (kept=0) and is gone after it as process 5 (after=-1). A new
    // registration then works (again=0, found2=0). The results go to stderr, where EXPECT_EXIT
    // matches them.
    EXPECT_EXIT(
        {
            GSLISpec s = engine(2);
            GSLIRecord *rec = nullptr;
            RegisterGSLISpec(&s, "gsli_init_probe", &rec);
            GSLIRecord *found = nullptr;
            kora_sim::set_process_id(2);
            gsli_init();
            int kept = GSLI_Find("gsli_init_probe", &found);
            kora_sim::set_process_id(5);
            gsli_init();
            int after = GSLI_Find("gsli_init_probe", &found);
            GSLIRecord *rec2 = nullptr;
            int again = RegisterGSLISpec(&s, "gsli_init_probe2", &rec2);
            int found2 = GSLI_Find("gsli_init_probe2", &found);
            fprintf(stderr, "kept=%d after=%d again=%d found2=%d\n", kept, after, again, found2);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "kept=0 after=-1 again=0 found2=0");
}
