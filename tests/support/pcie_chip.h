// The PCIe-radio image's radio chip in a test process: the chip model
// installed with its power-on identity, the protection domain's id set, the
// root domain's PCIe and MHI stand-ins and the fixed mappings forgotten, and
// the image's window and OSAL state back to before start-up; a fatal stop of
// a child read back with its descriptor (message, file, line) and
// parameters; and a child's virtual clock moved through the sleeps of the
// MHI bring-up.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "core/dal/dalsys.h"
#include "core/err/err_kvi_client.h"
#include "hw/hw_chip.h"
#include "hw/hw_model.h"
#include "kora/kora_sim.h"
#include "platform/mhi/mhi_kvi_client.h"
#include "platform/pcie/pcie_osal.h"
#include "rootpd/pcie_mhi.h"
#include "rootpd/timers.h"
#include "tests/core/heap_test_util.h"

namespace pcie_test {

/* A fresh chip view for each test: the windows are mapped again by the
 * test that needs them (map_windows). */
inline void reset_chip(int pid = 3)
{
    ASSERT_TRUE(hw_chip::install());
    /* The chip's registers as at power-on: a test that names another chip
     * (ChipInfo's version edges write a version of 0) would otherwise stop
     * the always-on core's start in a later test, and pins an earlier test
     * configured would read back in a later one. */
    hw_chip::reset_registers();
    DALSYS_InitMod();
    kora_sim::set_process_id(pid);
    rootpd_pcie_reset();
    kora_sim::fixed_map_reset();
    pcie_axi_base = 0;
    memset(&pcie_osal_ctx, 0, sizeof(pcie_osal_ctx));
    memset(&mhi_kvi_cb_table, 0, sizeof(mhi_kvi_cb_table));
}

/* Maps the windows of root port index as start-up does. */
inline void map_windows(uint8_t index = 0)
{
    rootpd_pcie_host_set_index(index);
    pcie_osal_init();
}

struct fixture : ::testing::Test {
    void SetUp() override { reset_chip(); }
    void TearDown() override { rootpd_mhi_flush(); }
};

/* Runs body in a fresh child that must stop on a fatal error, its stderr
 * matching re, and returns the stop. */
template <class Body>
heap_test::fatal_stop fatal_child(Body body, const std::string &re = "")
{
    std::string rec = test_support::arm_exit_record();
    std::string note = test_support::run_path("note");
    EXPECT_EXIT(
        {
            errPdInit();
            heap_test::note_child(note);
            body();
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL),
        re);
    return heap_test::read_stop(rec, note);
}

/* What a delayed stop prints in a child that follows its sleeps. */
constexpr char k_alive_before_stop[] = "alive 1 ms before the delayed stop";

/* In a child on the virtual clock (kora_sim::set_virtual_clock(true)
 * first): a thread that moves the clock through each timer-client sleep of
 * 10 ms (the bring-up's wait for the enumeration) and 2000 ms (its delayed
 * stops) as the sleep is set; a 2000 ms sleep is moved one millisecond
 * short first and k_alive_before_stop printed, so that a stop that comes
 * only after the whole delay prints it first.  Other timers are left
 * alone.  A child that nothing ends within 60 s of real time exits with
 * status 4, so a test never hangs. */
class sleep_follower {
public:
    sleep_follower() : t_([this] { loop(); }) {}
    ~sleep_follower()
    {
        stop_ = true;
        t_.join();
    }
    sleep_follower(const sleep_follower &) = delete;
    sleep_follower &operator=(const sleep_follower &) = delete;

private:
    static void advance_ms(uint64_t ms) { kora_sim::advance_ticks(kora_us_to_ticks(ms * 1000)); }

    void loop()
    {
        size_t done = 0;
        for (int waited_ms = 0; !stop_; waited_ms++) {
            size_t n = 0;
            for (const rootpd_timers_call &c : rootpd_timers_log()) {
                if (c.method != TIMERS_SET || c.words.size() != 6 || c.words[5] != T_MSEC || c.words[1] != 0 ||
                    (c.words[2] != 10 && c.words[2] != 2000) || n++ < done)
                    continue;
                done++;
                if (c.words[2] == 2000) {
                    advance_ms(1999);
                    fprintf(stderr, "%s\n", k_alive_before_stop);
                    advance_ms(1);
                } else {
                    advance_ms(c.words[2]);
                }
            }
            if (waited_ms > 60000) {
                fprintf(stderr, "nothing ended the child\n");
                _exit(4);
            }
            test_support::real_sleep_ms(1);
        }
    }

    std::atomic<bool> stop_{false};
    std::thread t_;
};

}  // namespace pcie_test
