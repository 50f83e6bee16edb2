// The pdev's TSF by id read from the MAC's counters: TSF 0 and 1 and the
// global TSF each from its own register pair of MAC 0's window (plain
// storage here, the TSF model left out), any other id and a pdev without a
// MAC handle 0.
#include <gtest/gtest.h>

#include "hw/hw_mac_xmit.h"
#include "hw/hw_model.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_dev.h"
#include "whal/whal_dev.h"

using namespace wal_test;

namespace {

/* MAC 0's window and the low word of each counter pair in it. */
constexpr uint32_t kMac0 = 0xE5A80000u;
constexpr uint32_t kTsfLo[2] = {kMac0 + 0x17650u, kMac0 + 0x17658u};

class WalPdevTsf : public WalSocTest {};

TEST_F(WalPdevTsf, EachIdReadsItsOwnCounterAndOthersReadZero)
{
    /* The attach of these tests gives the MAC no window: MAC 0's here. */
    const uintptr_t regs = pdev->whal->regs;
    pdev->whal->regs = kMac0;
    const uint64_t values[2] = {0x0000001122334455ull, 0x00000066778899AAull};
    for (uint32_t id = 0; id < 2; id++) {
        hw_model::poke(kTsfLo[id], (uint32_t)values[id]);
        hw_model::poke(kTsfLo[id] + 4, (uint32_t)(values[id] >> 32));
    }
    for (uint32_t id = 0; id < 2; id++) {
        SCOPED_TRACE(id);
        EXPECT_EQ(wal_pdev_get_tsf64_by_id(pdev, id), values[id]);
    }
    /* The global TSF runs with the clock: the read falls between the value
     * it was set to and what it counts after. */
    const uint64_t global = 0x000000BBCCDDEEFFull;
    hw_mac_xmit::set_global_tsf(global);
    const uint64_t got = wal_pdev_get_tsf64_by_id(pdev, 2);
    EXPECT_GE(got, global);
    EXPECT_LE(got, hw_mac_xmit::global_tsf());
    hw_mac_xmit::reset();
    for (uint32_t id : {3u, 0xFFFFFFFFu})
        EXPECT_EQ(wal_pdev_get_tsf64_by_id(pdev, id), 0u) << id;
    EXPECT_EQ(wal_pdev_get_tsf64_by_id(nullptr, 0), 0u);
    whal_dev *const saved = pdev->whal;
    pdev->whal = nullptr;
    EXPECT_EQ(wal_pdev_get_tsf64_by_id(pdev, 1), 0u);
    pdev->whal = saved;
    pdev->whal->regs = regs;
}

}  // namespace
