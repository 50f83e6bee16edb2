// The attached chip in a test process: the chip installed at a register
// space V with bus address P and the slot's PCIe window, the slot's record
// and protection domain set, the root domain's PCIe and MHI stand-ins and
// the page-walk count forgotten, the register base back to unset; and a
// fatal stop of a child read back with its message and parameters.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chips/ext/regs.h"
#include "core/dal/dalsys.h"
#include "core/err/err_kvi_client.h"
#include "ext_radio/regbase/ext_attach.h"
#include "hw/hw_ext_chip.h"
#include "kora/kora_sim.h"
#include "platform/platform_image_slot.h"
#include "platform/platform_reg_base.h"
#include "rootpd/pcie_mhi.h"
#include "tests/core/heap_test_util.h"
#include "tests/support/test_support.h"

namespace ext_rig {

constexpr uint32_t k_v = 0x68000000u;
constexpr uint64_t k_p = 0x48000000ull;
/* Slot B's record: its window lies outside the sanitizer's shadow. */
inline const fw_image_slot k_slot_b = {4, 1, 1, 2, 0x18000000u, 98};

inline void install(const fw_image_slot &slot = k_slot_b, uint32_t v = k_v, uint64_t p = k_p, bool strict = true,
                    const std::vector<hw_ext::line_msi> &msi_lines = {})
{
    hw_ext::uninstall();
    hw_ext::slot_cfg c;
    c.msi_lines = msi_lines;
    c.v = v;
    c.p = p;
    c.window = slot.pcie_window;
    c.strict = strict;
    /* The ranges stay reserved from the first test on. */
    c.reserve = false;
    std::string why;
    ASSERT_TRUE(hw_ext::install(c, &why)) << why;
    DALSYS_InitMod();
    kora_sim::set_process_id(slot.pd_id);
    fw_image_slot_set(&slot);
    rootpd_pcie_reset();
    kora_sim::fixed_map_reset();
    kora_sim::mem_page_maps_reset();
    platform_target_reg_base_forget();
    pcie_win_base = slot.pcie_window;
    /* The client's slots are laid afresh: each test registers anew. */
    memset(&mhi_kvi_cb_table, 0, sizeof mhi_kvi_cb_table);
}

inline void uninstall()
{
    rootpd_mhi_flush();
    hw_ext::uninstall();
    fw_image_slot_set(nullptr);
    platform_target_reg_base_forget();
    kora_sim::set_process_id(2);
    pcie_win_base = 0;
}

struct fixture : ::testing::Test {
    void SetUp() override { install(); }
    void TearDown() override { uninstall(); }
    static uint32_t win(uint32_t ofs) { return k_slot_b.pcie_window + ofs; }
};

/* The window's accesses of the chip's log, as offsets. */
struct win_access {
    uint32_t ofs;
    uint32_t value;
    bool write;
    bool operator==(const win_access &o) const { return ofs == o.ofs && value == o.value && write == o.write; }
};
inline std::vector<win_access> window_log()
{
    std::vector<win_access> out;
    const uint32_t w = hw_ext::config().window;
    for (const hw_ext::access &a : hw_ext::log())
        if (a.addr - w < EXT_PCIE_WIN_SIZE)
            out.push_back({a.addr - w, a.value, a.write});
    return out;
}
inline void PrintTo(const win_access &a, std::ostream *os)
{
    char b[64];
    snprintf(b, sizeof b, "%s 0x%x = 0x%x", a.write ? "write" : "read", a.ofs, a.value);
    *os << b;
}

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

}  // namespace ext_rig
