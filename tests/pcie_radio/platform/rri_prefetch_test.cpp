// The PCIe-radio image's register command engine against the chip model's
// engine: a section's command stream and the registers it changed, the
// post-processing of read values, a run that never finishes and one that
// ends in an engine error, and the bounds of the section's buffers.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/gsli/gsli.h"
#include "hw/hw_chip.h"
#include "hw/hw_chip_rri.h"
#include "kora/kora_sim.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram_testing.h"
#include "pcie_radio/platform/cmnos/cmnos_intrinf.h"
#include "pcie_radio/platform/mem/platform_host_mem.h"
#include "pcie_radio/platform/mem/platform_host_mem_testing.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/mem/platform_mem_region_testing.h"
#include "pcie_radio/platform/rri_prefetch.h"
#include "tests/support/pcie_assert.h"
#include "tests/support/pcie_chip.h"
#include "tests/support/pcie_log.h"
#include "tests/support/pcie_rri_regions.h"

namespace {

struct PcieRri : ::testing::Test {
    void SetUp() override { pcie_test::fresh_rri_regions(); }
    void TearDown() override { pcie_test::forget_rri_regions(); }
};

TEST_F(PcieRri, ASectionIsTheMarkersThePairsAndTheEndWords)
{
    plat_reg_dump_begin();
    plat_reg_dump_write(0x00A00010u, 0x11111111u);
    plat_reg_dump_write(0x00A00014u, 0x22222222u);
    plat_reg_dump_end();
    plat_reg_dump_unlock();
    const std::vector<uint32_t> want = {0x00B6011C,
                                        0xBBBBBBBB,
                                        0xA0B6011C,
                                        0xBBBB01E0,
                                        0x00A00010,
                                        0x11111111,
                                        0x00A00014,
                                        0x22222222,
                                        0x00B6011C,
                                        0xDEADBEEF,
                                        0xA0B6011C,
                                        0xBEEF01E0,
                                        0x91B6011C,
                                        0,
                                        0xFF000000,
                                        0,
                                        0};
    EXPECT_EQ(std::vector<uint32_t>(plat_rri_state.cmd, plat_rri_state.cmd + want.size()), want);
    const std::vector<std::pair<uint32_t, uint32_t>> writes = {
        {0xB6011C, 0xBBBBBBBB}, {0xA00010, 0x11111111}, {0xA00014, 0x22222222}, {0xB6011C, 0xDEADBEEF}};
    EXPECT_EQ(hw_chip::rri_writes(), writes);
    EXPECT_EQ(hw_chip::reg_read(0xA00014), 0x22222222u);
    EXPECT_EQ(plat_rri_state.wp, plat_rri_state.cmd) << "the buffer is rewound";
    EXPECT_EQ(plat_rri_state.res_end[-1], 0xDEADBEEFu);
    EXPECT_EQ(plat_rri_state.res_end[-2], 0xDEADBEEFu);
}

TEST_F(PcieRri, PostProcessingMasksAndShiftsTheReadValues)
{
    struct post_case {
        uint32_t value, mask;
        int32_t shift;
        uint32_t want;
    } cases[] = {{0x1234, 0xFF00, 8, 0x12}, {0x1234, 0x00FF, -4, 0x340}, {0xF0F0F0F0, 0xFFFFFFFF, 31, 1}};
    for (const post_case &c : cases) {
        hw_chip::reg_write(0xA00020, 0x5555);
        hw_chip::reg_write(0xA00024, c.value);
        plat_reg_dump_begin();
        plat_reg_dump_write(0x80A00020u, 2); /* read two registers into result words 0 and 1 */
        plat_reg_dump_record(4, c.mask, c.shift);
        plat_reg_dump_end();
        plat_reg_dump_unlock();
        EXPECT_EQ(plat_rri_state.res[0], 0x5555u);
        EXPECT_EQ(plat_rri_state.res[1], c.want) << std::hex << c.value;
    }
}

/* Whether another thread can take the engine's lock now. */
bool free_for_others()
{
    int rc = -1;
    std::thread t([&] {
        rc = kora_mutex_try_lock(&plat_rri_state.lock);
        if (rc == KORA_EOK)
            kora_mutex_unlock(&plat_rri_state.lock);
    });
    t.join();
    return rc == KORA_EOK;
}

TEST_F(PcieRri, TheLockIsReleasedOnlyByUnlock)
{
    plat_reg_dump_begin();
    plat_reg_dump_end();
    EXPECT_FALSE(free_for_others()) << "held after the end";
    plat_reg_dump_unlock();
    EXPECT_TRUE(free_for_others());
}

TEST_F(PcieRri, ARunThatNeverFinishesTimesOutAfter200msAndLogsOnce)
{
    auto run = [] {
        kora_sim::set_virtual_clock(true);
        pcie_test::fresh_rri_regions();
        hw_chip::rri_set_never_done(true);
        uint32_t from = pcie_log::mark();
        uint32_t status[2] = {};
        uint64_t t0 = kora_timer_get_ticks();
        uint32_t r = plat_rri_run(plat_rri_state.cmd, plat_rri_state.res, 0, 4, 0x5A000000u, status);
        uint64_t us = kora_ticks_to_us(kora_timer_get_ticks() - t0);
        auto logged = pcie_log::find(from, "RRI error interrupt status %x, current address %x");
        bool ok = r == 1 && us >= 200000 && us < 210000 && logged.size() == 1 && plat_rri_state.snapshot_taken == 1 &&
                  plat_rri_state.snapshot[4] == hw_chip::reg_read(hw_chip::RRI_STATUS);
        /* A second time-out logs again but keeps the first snapshot. */
        plat_rri_state.snapshot[0] = 0x1234;
        r = plat_rri_run(plat_rri_state.cmd, plat_rri_state.res, 0, 4, 0, status);
        ok = ok && r == 1 && plat_rri_state.snapshot[0] == 0x1234;
        if (!ok)
            fprintf(stderr,
                    "r %u us %llu logged %zu snap %u\n",
                    r,
                    static_cast<unsigned long long>(us),
                    logged.size(),
                    plat_rri_state.snapshot_taken);
        _exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

TEST_F(PcieRri, AnEngineErrorBitGives2)
{
    hw_chip::rri_set_never_done(true);
    hw_chip::rri_set_errors(0x40);
    uint32_t status[2] = {};
    EXPECT_EQ(plat_rri_run(plat_rri_state.cmd, plat_rri_state.res, 0, 4, 0, status), 2u);
    EXPECT_EQ(status[0] & 0x1C3u, 0x40u);
}

TEST_F(PcieRri, SectionsBeyondTheirBuffersStop)
{
    struct stop_case {
        const char *what;
        void (*body)();
        const char *function;
    } cases[] = {
        {"command buffer full",
         [] {
             plat_reg_dump_begin();
             for (uint32_t i = 0; i < PLAT_RRI_CMD_BYTES / 8; i++)
                 plat_reg_dump_write(0xA00000, i);
         },
         "plat_reg_dump_write"},
        {"result offset", [] { plat_reg_dump_record(PLAT_RRI_RES_BYTES, 0xFF, 0); }, "plat_reg_dump_record"},
        {"shift of 32", [] { plat_reg_dump_record(0, 0xFF, 32); }, "plat_reg_dump_record"},
        {"post-processing list",
         [] {
             for (uint32_t i = 0; i <= PLAT_RRI_POST_ROWS; i++)
                 plat_reg_dump_record(0, 0xFF, 0);
         },
         "plat_reg_dump_record"},
    };
    for (const stop_case &c : cases) {
        SCOPED_TRACE(c.what);
        pcie_test::fatal_child(
            [&] {
                dup2(STDERR_FILENO, STDOUT_FILENO);
                pcie_test::fresh_rri_regions();
                pcie_assert::print_on_assert();
                c.body();
            },
            "assert message: Asserted in rri_prefetch:" + std::string(c.function) + ":");
    }
}

}  // namespace

namespace {

/* Arenas laid from a host memory answer too small for the engine's
 * buffers: the image goes on without register dumps. */
TEST_F(PcieRri, BuffersThatDoNotFitLeaveTheEngineWithoutDumpsAndTheImageRunning)
{
    alignas(64) static uint8_t small[3][256];
    cmnos_allocram_reset();
    for (uint32_t id : {0u, 1u, 3u})
        cmnos_allocram_arena_init(small[id == 3 ? 2 : id], sizeof small[0], id);
    hw_chip::rri_reset();
    const uint32_t from = pcie_log::mark();
    plat_rri_init();
    EXPECT_EQ(plat_rri_state.cmd, nullptr);
    EXPECT_EQ(
        pcie_log::find(from, "rri: no room for the command engine's buffers (%d, %d, %d bytes), register dumps are off")
            .size(),
        1u);
    /* A dump section records and runs nothing. */
    hw_chip::reg_write(0xA00010, 0);
    plat_reg_dump_begin();
    plat_reg_dump_write(0x00A00010u, 0x11111111u);
    plat_reg_dump_end();
    plat_reg_dump_unlock();
    EXPECT_EQ(hw_chip::rri_runs(), 0u);
    EXPECT_TRUE(hw_chip::rri_writes().empty());
    EXPECT_EQ(hw_chip::reg_read(0xA00010), 0u);
}

}  // namespace
