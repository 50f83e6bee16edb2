// The PCIe-radio image's radio chip in a test process: the chip model
// installed, the protection domain's id set, the root domain's PCIe and MHI
// stand-ins and the fixed mappings forgotten, and the image's window and
// OSAL state back to before start-up; and a fatal stop of a child read back
// with its descriptor (message, file, line) and parameters.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/dal/dalsys.h"
#include "core/err/err_kvi_client.h"
#include "hw/hw_chip.h"
#include "hw/hw_model.h"
#include "kora/kora_sim.h"
#include "pcie_radio/platform/mhi/mhi_kvi_client.h"
#include "pcie_radio/platform/pcie/pcie_osal.h"
#include "rootpd/pcie_mhi.h"
#include "tests/core/heap_test_util.h"

namespace pcie_test {

/* A fresh chip view for each test: the windows are mapped again by the
 * test that needs them (map_windows). */
inline void reset_chip(int pid = 3)
{
    ASSERT_TRUE(hw_chip::install());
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

/* Runs body in a fresh child that must stop on a fatal error, and returns
 * the stop. */
template <class Body>
heap_test::fatal_stop fatal_child(Body body)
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
        "");
    return heap_test::read_stop(rec, note);
}

}  // namespace pcie_test
