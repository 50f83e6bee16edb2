// The chip layer's test rig: PHY 0's register window in the hardware
// model, the image's band, the chip layer's switches and print back as an
// image start leaves them, a PHY input builder and a spy table that records
// every slot the dispatch reaches before it runs the build's operation.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "chips/int/phy.h"
#include "hw/hw_model.h"
#include "hw/hw_phy_regs.h"
#include "hw/hw_rfa.h"
#include "kora/kora.h"
#include "phy/phydev.h"
#include "phy/phydev_testing.h"
#include "phy/phyhds_rfa.h"

namespace phydev_rig {

/* A PHY input for PHY 0 on its window. */
struct input {
    phyInput in{};
    input()
    {
        in.phyId = 0;
        in.bandCode = 1;
        in.bwCode = 0;
        in.rxChMask = 1;
        in.txChMask = 1;
        phyWr32(in.phyBase, PHY0_BASE);
        freq1(2412);
    }
    input &freq1(uint32_t mhz)
    {
        in.band_center_freq1[0] = (uint8_t)mhz;
        in.band_center_freq1[1] = (uint8_t)(mhz >> 8);
        return *this;
    }
    input &ext(uint32_t base)
    {
        phyWr32(in.phyBaseExt, base);
        return *this;
    }
    phyInput *p() { return &in; }
};

/* One call a spy slot saw. */
struct call {
    uint32_t slot;
    void *a0, *a1, *a2;
};
inline std::vector<call> &calls()
{
    static std::vector<call> c;
    return c;
}
template <uint32_t S>
uint32_t spy_op(void *a0, void *a1, void *a2)
{
    calls().push_back({S, a0, a1, a2});
    const phyDevOp op = phydev_ops_build()->op[S];
    return op != nullptr ? op(a0, a1, a2) : PHYDEV_ABSENT;
}
template <uint32_t... S>
phyDevOpTable spy_table(std::integer_sequence<uint32_t, S...>)
{
    phyDevOpTable t{};
    const phyDevOp ops[] = {&spy_op<S>...};
    for (uint32_t s = 0; s < PHYDEV_SLOTS; s++)
        t.op[s] = ops[s];
    return t;
}
/* The table with a spy in every slot; an empty slot's spy answers absent. */
inline const phyDevOpTable *spies()
{
    static const phyDevOpTable t = spy_table(std::make_integer_sequence<uint32_t, PHYDEV_SLOTS>{});
    return &t;
}
/* The API ids the spies saw, in order. */
inline std::vector<uint32_t> ids_seen()
{
    std::vector<uint32_t> out;
    for (const call &c : calls())
        if (c.slot <= PHYDEV_API_MAX)
            out.push_back(c.slot);
    return out;
}

/* Lays the window and the chip layer's state afresh; band 2 unless a test
 * sets another. */
class fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_band_ = kora_thread_ucb()[KORA_UCB_BAND];
        kora_ucb_set(KORA_UCB_BAND, PHYDEV_BAND_24G);
        hw_model::reset();
        ASSERT_TRUE(hw_phy_regs::install());
        ASSERT_TRUE(hw_rfa::install());
        phyRfa_forget();
        phyCalDbgFlags = 0;
        phydev_print_forget();
        phydev_descriptor_reset();
        phydev_rxcfg_forget();
        phydev_ops_install(nullptr);
        calls().clear();
        hw_model::write_log_clear();
    }
    void TearDown() override
    {
        phydev_ops_install(nullptr);
        phydev_print_forget();
        phydev_descriptor_reset();
        phydev_rxcfg_forget();
        phyCalDbgFlags = 0;
        hw_phy_regs::uninstall();
        hw_rfa::uninstall();
        phyRfa_forget();
        kora_ucb_set(KORA_UCB_BAND, saved_band_);
    }
    static void band(uint32_t b) { kora_ucb_set(KORA_UCB_BAND, b); }
    static void spy()
    {
        phydev_ops_install(spies());
        calls().clear();
    }
    uint32_t saved_band_ = 0;
};

}  // namespace phydev_rig
