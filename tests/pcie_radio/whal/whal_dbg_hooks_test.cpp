// The MAC crash hooks over the capture and the register-dump executor: the
// fatal hook marks, stops the beacon engine and captures only with the
// full-dump setting; the dump hook captures once and runs every program
// through the engine; the executor skips programs without commands or in
// the skipped states; the stamp hook adds one stamp.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "pcie_radio/whal/whal_dbg_dump.h"
#include "pcie_radio/whal/whal_dbg_hooks.h"
#include "tests/support/pcie_mac.h"

namespace {

using words = std::vector<uint32_t>;

struct hook_rec {
    whal_dump_obj obj{};
    std::vector<uint32_t> beacon_ops;
    // One list per engine call, holding the command words passed in, so its size is the number of
    // programs run.
    std::vector<words> engine_cmds;
};
hook_rec *g_rec;

struct WhalDbgHooks : ::testing::Test {
    void SetUp() override
    {
        pcie_mac::fresh_mac0();
        g_rec = &rec_;
        install_platform();
        // Each program gets room for 8 command words and 4 result words, then one read with count
        // 2 and an end. The addresses lie 0x100 apart, so a command list tells which program it
        // belongs to.
        for (uint32_t i = 0; i < 3; i++) {
            cmd_[i].assign(8, 0);
            whal_regdump_prog_init(&progs_[i], cmd_[i].data(), 8, dump_[i], 0, 4);
            whal_regdump_add_read(&progs_[i], 0xA80000u + 0x100 * i, 2);
            whal_regdump_add_end(&progs_[i]);
        }
        // This engine touches no hardware: it copies the command words and returns 0.
        whal_regdump_set_programs(progs_, 3, [](const uint32_t *cmd, uint32_t n, uint32_t *, uint32_t) {
            g_rec->engine_cmds.emplace_back(cmd, cmd + n);
            return int32_t(0);
        });
        // The setting is global and outlives a test, so it is cleared here and again in TearDown.
        dbg_full_dump_on_fatal = 0;
    }
    /* The platform's parts as recorders; its dump step runs the programs. */
    static void install_platform()
    {
        whal_dump_platform p{};
        p.dump_object = [] { return &g_rec->obj; };
        p.beacon_ctrl = [](uint32_t op) { g_rec->beacon_ops.push_back(op); };
        // This joins the capture to the executor: when the capture calls its register-dump part,
        // the programs above go through the engine.
        p.run_regdump = [] { whal_regdump_run_all(); };
        whal_dump_init(&p);
    }
    void TearDown() override
    {
        dbg_full_dump_on_fatal = 0;
        // The executor still points at this fixture's programs and the engine writes through
        // g_rec, so both are detached before the record goes away.
        whal_regdump_set_programs(nullptr, 0, nullptr);
        whal_dump_init(nullptr);
        g_rec = nullptr;
    }
    hook_rec rec_;
    std::vector<uint32_t> cmd_[3];
    uint32_t dump_[3][4] = {};
    whal_regdump_prog progs_[3];
};

TEST_F(WhalDbgHooks, FatalHookCapturesOnlyWithTheFullDumpSetting)
{
    struct kase {
        uint32_t full;
        uint32_t stage;
        size_t programs_run;
    };
    // Without the setting the hook marks the object and stops the beacon engine but leaves the
    // stage at 0. With it the capture reaches stage 13 and runs all 3 programs.
    for (const kase &c : {kase{0, 0, 0}, kase{1, 13, 3}}) {
        SCOPED_TRACE(c.full);
        // An empty record and a newly installed platform keep the first case's marker and beacon
        // stop from satisfying the second case.
        rec_ = hook_rec{};
        install_platform();
        dbg_full_dump_on_fatal = c.full;
        // The hook hands its argument back.
        EXPECT_EQ(whal_dbg_fatal_hook(7), 7u);
        EXPECT_EQ(rec_.obj.marker, 0xBABECAFEu);
        EXPECT_EQ(rec_.obj.flag, 1u);
        EXPECT_EQ(rec_.beacon_ops.back(), (uint32_t)WHAL_BEACON_CTRL_STOP) << "the beacon engine stopped";
        EXPECT_EQ(whal_dump_progress_get()->stage, c.stage);
        EXPECT_EQ(rec_.engine_cmds.size(), c.programs_run);
    }
}

TEST_F(WhalDbgHooks, DumpHookCapturesOnceAndRunsEveryProgram)
{
    // Every bit is set so that the snapshot taken through the hook shows its mask, the low 20
    // bits.
    hw_chip::reg_write(MAC_WINDOW + 0xA034, 0xFFFFFFFFu);
    whal_dbg_dump_hook(0);
    whal_dbg_dump_hook(0);
    EXPECT_EQ(whal_dump_progress_get()->stage, 13u);
    // Two hook calls with two captures would give 6 lists instead of 3.
    ASSERT_EQ(rec_.engine_cmds.size(), 3u) << "the capture ran once";
    for (uint32_t i = 0; i < 3; i++) {
        // The read is two words, the address 0xA80000 under a top byte of 0x92 and then 0, and the
        // end is 0xFF000000. Only the 3 words in use reach the engine, not the whole 8-word
        // buffer.
        EXPECT_EQ(rec_.engine_cmds[i], (words{0x92A80000u + 0x100 * i, 0, 0xFF000000u}));
        EXPECT_GE(progs_[i].end, progs_[i].start);
    }
    EXPECT_EQ(whal_dump_snapshot_get()->ra034, 0xFFFFFu);
}

TEST_F(WhalDbgHooks, ExecutorSkipsProgramsInSkippedStates)
{
    progs_[0].state = WHAL_REGDUMP_STATE_SKIP_A;
    progs_[2].state = WHAL_REGDUMP_STATE_SKIP_B;
    // The return value counts the programs that ran. Only the middle one is left, known by its
    // address 0xA80100.
    EXPECT_EQ(whal_regdump_run_all(), 1u);
    ASSERT_EQ(rec_.engine_cmds.size(), 1u);
    EXPECT_EQ(rec_.engine_cmds[0][0], 0x92A80100u);
}

TEST_F(WhalDbgHooks, StampHookMarksAndAddsOneStamp)
{
    whal_dbg_stamp_hook(0);
    whal_dbg_stamp_hook(0);
    // One stamp per call and no more: a capture would have added thirteen.
    EXPECT_EQ(whal_dump_progress_get()->index, 2u);
    EXPECT_EQ(rec_.obj.marker, 0xBABECAFEu);
}

TEST_F(WhalDbgHooks, HoldSettingsKeepTheHookUntilADebuggerClearsThem)
{
    struct kase {
        const char *what;
        // The hook reads the setting on one thread while the test changes it from another, as a
        // debugger would, hence the volatile.
        volatile uint32_t *setting;
        uint32_t (*hook)(uint32_t);
    } const cases[] = {{"fatal", &dbg_hold_on_fatal, whal_dbg_fatal_hook},
                       {"dump", &dbg_hold_on_dump, whal_dbg_dump_hook}};
    for (const kase &c : cases) {
        SCOPED_TRACE(c.what);
        rec_ = hook_rec{};
        install_platform();
        *c.setting = 1;
        std::atomic<bool> done{false};
        // The hook does not return while the setting is 1, so it needs a thread of its own.
        std::thread t([&] {
            c.hook(0);
            done = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // EXPECT rather than ASSERT matters here: leaving the test now would destroy a thread that
        // is still joinable, which ends the process.
        EXPECT_FALSE(done) << "held while the setting is set";
        EXPECT_EQ(rec_.obj.marker, 0xBABECAFEu) << "the hook's work is done before the hold";
        *c.setting = 0;
        // Joining is possible only after the setting has been cleared; in the other order the test
        // would wait for ever.
        t.join();
        EXPECT_TRUE(done);
    }
}

TEST_F(WhalDbgHooks, OneProgramRunsAloneUnlessItIsSkippedOrAbsent)
{
    EXPECT_TRUE(whal_regdump_run_one(1));
    ASSERT_EQ(rec_.engine_cmds.size(), 1u);
    EXPECT_EQ(rec_.engine_cmds[0][0], 0x92A80100u);
    EXPECT_GE(progs_[1].end, progs_[1].start);
    // Index 3 is one past the last of the three programs.
    EXPECT_FALSE(whal_regdump_run_one(3));
    progs_[2].state = WHAL_REGDUMP_STATE_SKIP_B;
    EXPECT_FALSE(whal_regdump_run_one(2));
    whal_regdump_set_programs(progs_, 3, nullptr);
    EXPECT_FALSE(whal_regdump_run_one(0)) << "no engine";
    // Still the one list from the first call: none of the refused runs reached the engine.
    EXPECT_EQ(rec_.engine_cmds.size(), 1u);
}

}  // namespace
