/*
 * The ANI loop reading the MAC's counters through the WHAL: cycles less
 * transmit time are the listen time its error rate is weighed over.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "hw/hw_mac_cca.h"
#include "phy/hca_HwComponentBb.h"
#include "phy/phyrf_ani.h"
#include "phy/phyrf_ctx.h"
#include "tests/support/chip_rec_rig.h"
#include "tests/support/hca_rig.h"
#include "wal/wal_ani_counters.h"
#include "whal/whal_dev.h"

namespace {

constexpr uint32_t kWindow = 0xE5A80000u;

class WalAniCounters : public ::testing::Test {
protected:
    void SetUp() override
    {
        hca_rig::components_lay();
        phyrf_ani_loop_reset();
        whal_ = whal_dev{};
        whal_.regs = kWindow;
        for (uint32_t i = 0; i < hw_mac_cca::CCA_COUNT; i++)
            hw_mac_cca::set_cca(kWindow, i, 0);
        wal_ani_counters_attach(&whal_);
        phyrf_ani_Enable(phy(), 1);
        chip_.emplace();
        chip_->handler[148] = [this](void *in, void *out) {
            *static_cast<uint32_t *>(out) = regs_[static_cast<const hcaAniHwRec *>(in)->selector];
            return 1u;
        };
    }
    void TearDown() override
    {
        chip_.reset();
        wal_ani_counters_attach(nullptr);
        phyrf_ani_Enable(phy(), 0);
        phyrf_ani_loop_reset();
        hca_rig::components_lay();
    }
    static phyrf_phy_ctx *phy() { return phyrf_GetPhyCtx(0); }
    whal_dev whal_;
    std::optional<chip_rec_rig::recording_chip> chip_;
    std::map<uint32_t, uint32_t> regs_;
};

TEST_F(WalAniCounters, ListenTimeIsTheMacsCyclesLessItsTransmitTime)
{
    (void)phyrf_ani_Poll(phy()); /* the counters' base */
    const phyrf_ani_loop *l = phyrf_ani_loop_get(0);
    const int32_t start = l->dlOfdm;
    const struct {
        uint32_t cycle_us, tx_us, ofdm;
        bool decided;
        int32_t step;
    } polls[] = {
        {50000, 0, 0, false, 0},        /* 50 ms: short of the listen period */
        {100000, 60000, 0, false, 0},   /* 90 ms in all: still short */
        {20000, 0, 2000, true, +1},     /* 110 ms listened, noisy */
        {200000, 200000, 0, false, +1}, /* all transmit: no listen time */
    };
    int32_t level = start;
    for (const auto &p : polls) {
        hw_mac_cca::add_cca(kWindow, 8, p.cycle_us);
        hw_mac_cca::add_cca(kWindow, 0, p.tx_us);
        regs_[0] += p.ofdm;
        EXPECT_EQ(phyrf_ani_Poll(phy()) >= 0, p.decided) << p.cycle_us;
        level = start + p.step;
        EXPECT_EQ(l->dlOfdm, level);
    }
}

}  // namespace
