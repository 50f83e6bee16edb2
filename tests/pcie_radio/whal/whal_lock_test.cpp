// The per-MAC WHAL lock around the TSF reads and the TSF-offset write: a
// reader on another thread waits on the lock its holder keeps, and reads
// what the hardware holds once the holder lets go; a MAC without a lock
// takes nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "kora/kora.h"
#include "pcie_radio/whal/whal_beacon.h"
#include "pcie_radio/whal/whal_lock.h"
#include "tests/support/pcie_mac.h"

namespace {

struct WhalLock : ::testing::Test {
    void SetUp() override
    {
        dev_ = pcie_mac::fresh_mac0();
        whal_beacon_state_alloc();
    }
    whal_dev *dev_ = nullptr;
};

/* Runs op on another thread while this one holds MAC 0's lock: true when
 * op waited on the lock (it did not finish first and the lock became
 * contended); then lets it go and waits for op. */
bool waits_on_the_lock(const std::function<void()> &op, const std::function<void()> &while_held)
{
    whal_lock(0);
    std::atomic<bool> done{false};
    std::thread t([&] {
        op();
        done = true;
    });
    const kora_mutex_t *m = whal_lock_get(0);
    bool contended = false;
    while (!done && !contended) {
        contended = __atomic_load_n(&m->state, __ATOMIC_ACQUIRE) == 2;
        std::this_thread::yield();
    }
    while_held();
    whal_unlock(0);
    t.join();
    return contended;
}

TEST_F(WhalLock, TsfReadsAndTheOffsetWriteWaitForTheHolder)
{
    struct kase {
        const char *what;
        uint32_t reg;
        std::function<uint64_t(whal_dev *)> op;
    };
    const kase cases[] = {
        {"32-bit TSF", MAC_TSF_BSS1, [](whal_dev *d) { return uint64_t(whal_get_tsf32(d, 0)); }},
        {"BSS timer 0", MAC_TSF_BSS0, [](whal_dev *d) { return whal_read_bss_tsf64(d, 0) & 0xFFFFFFFFu; }},
        {"global TSF", MAC_TSF_GLOBAL, [](whal_dev *d) { return whal_read_global_tsf64(d) & 0xFFFFFFFFu; }},
    };
    for (const kase &c : cases) {
        SCOPED_TRACE(c.what);
        hw_chip::reg_write(MAC_WINDOW + c.reg, 0x1111);
        uint64_t got = 0;
        EXPECT_TRUE(
            waits_on_the_lock([&] { got = c.op(dev_); }, [&] { hw_chip::reg_write(MAC_WINDOW + c.reg, 0x2222); }));
        EXPECT_EQ(got, 0x2222u) << "read after the holder let go";
    }
    EXPECT_TRUE(waits_on_the_lock([&] { whal_set_tsf_offset(dev_, 1, 5, 6); }, [] {}));
    EXPECT_EQ(hw_chip::reg_read(MAC_WINDOW + MAC_TSF_OFFSET0 + 8), 5u);
}

TEST_F(WhalLock, AMacWithoutALockTakesNothing)
{
    EXPECT_EQ(whal_lock_get(WHAL_LOCK_MACS), nullptr);
    whal_lock(WHAL_LOCK_MACS);
    whal_unlock(WHAL_LOCK_MACS);
    whal_lock(0);
    whal_unlock(0);
    EXPECT_EQ(whal_lock_get(0)->state, 0u) << "free again";
}

}  // namespace
