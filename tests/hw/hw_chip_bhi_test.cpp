// The radio chip's boot interface as the host reaches it through a window:
// the arming writes, the status and mask protocol and the MSIs it raises
// through the route the root domain sets; a load that starts the always-on
// core, and the core stopped and reaped when the domain ends.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <vector>

#include "hw/hw_chip.h"
#include "hw/hw_chip_bhi.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "tests/support/test_support.h"

using namespace hw_chip;

namespace {

constexpr uint32_t k_base = 300;
constexpr uint32_t k_intr = k_base + BHI_MSI_VECTOR;

std::vector<uint8_t> read_file(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

/* Region 0 of root port 0 mapped where nothing is: chip register X at
 * base + X. */
uint32_t map_window()
{
    void *p = mmap(nullptr, WINDOW0_BYTES, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(p, MAP_FAILED);
    munmap(p, WINDOW0_BYTES);
    uint32_t va = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
    EXPECT_EQ(kora_mem_region_map_fixed("PCIE_0_AXI_BASE_0", va, WINDOW0_BYTES, 3, 0x14, 0), va);
    return va;
}

struct HwChipBhi : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(install());
        bhi_reset();
        base = map_window();
        kora_signal_init(&sig);
        ASSERT_EQ(kora_intr_register(k_intr, &sig, 1), KORA_EOK);
    }
    void TearDown() override
    {
        kora_intr_deregister(k_intr);
        kora_signal_destroy(&sig);
        bhi_reset();
        kora_sim::fixed_map_reset();
    }
    /* MSIs delivered since the last call (0 or 1: a delivery waits for its
     * acknowledge). */
    uint32_t msis()
    {
        uint32_t got = kora_signal_get(&sig) & 1u;
        if (got != 0) {
            kora_signal_clear(&sig, 1);
            kora_intr_ack(k_intr);
        }
        return got;
    }
    void arm()
    {
        hwio_write(base + BHI_MSI_WORD, 0x0B8E0040u);
        hwio_write(base + BHI_ENABLE, BHI_ENABLE_INT);
    }
    /* The host's handler: read the status, mask it, clear it, unmask. */
    uint32_t handle()
    {
        uint32_t s = hwio_read(base + BHI_INT_STATUS);
        hwio_write(base + BHI_INT_MASK, hwio_read(base + BHI_INT_MASK) | s);
        hwio_write(base + BHI_INT_STATUS, s);
        hwio_write(base + BHI_INT_MASK, 0);
        return s;
    }
    uint32_t base = 0;
    kora_signal_t sig;
};

TEST_F(HwChipBhi, EachEventRaisesOneMsiOnceTheInterfaceIsArmedAndRouted)
{
    msi_route(k_base);
    bhi_ee_change();
    EXPECT_EQ(msis(), 0u) << "not armed";
    hwio_write(base + BHI_MSI_WORD, 0x0B8E0040u);
    EXPECT_EQ(msis(), 0u) << "not enabled";
    hwio_write(base + BHI_ENABLE, BHI_ENABLE_INT);
    EXPECT_EQ(msis(), 1u) << "the pending event, once armed";
    EXPECT_EQ(handle(), BHI_INT_EE_CHANGE);
    EXPECT_EQ(msis(), 0u) << "the handler's unmask finds nothing pending";
    EXPECT_EQ(hwio_read(base + BHI_INT_STATUS), 0u);

    // Writing zeroes clears nothing; a masked event waits for its unmask.
    hwio_write(base + BHI_INT_MASK, BHI_INT_EE_CHANGE);
    bhi_ee_change();
    EXPECT_EQ(msis(), 0u);
    hwio_write(base + BHI_INT_STATUS, 0);
    EXPECT_EQ(hwio_read(base + BHI_INT_STATUS), BHI_INT_EE_CHANGE);
    hwio_write_masked(base + BHI_INT_MASK, BHI_INT_EE_CHANGE, 0);
    EXPECT_EQ(msis(), 1u) << "unmasked while still set";
    EXPECT_EQ(handle(), BHI_INT_EE_CHANGE);

    // The log holds the host's accesses, in order.
    auto log = bhi_log();
    ASSERT_GE(log.size(), 5u);
    const std::vector<bhi_access> tail(log.end() - 5, log.end());
    const std::vector<bhi_access> want = {{false, BHI_INT_STATUS, 2},
                                          {false, BHI_INT_MASK, 0},
                                          {true, BHI_INT_MASK, 2},
                                          {true, BHI_INT_STATUS, 2},
                                          {true, BHI_INT_MASK, 0}};
    EXPECT_EQ(tail, want);
}

TEST_F(HwChipBhi, WithoutARouteNothingIsRaised)
{
    arm();
    bhi_ee_change();
    EXPECT_EQ(msis(), 0u);
    EXPECT_FALSE(raise_msi(BHI_MSI_VECTOR));
    EXPECT_EQ(hwio_read(base + BHI_INT_STATUS), BHI_INT_EE_CHANGE) << "the event is kept";
    msi_route(k_base);
    EXPECT_TRUE(raise_msi(BHI_MSI_VECTOR));
    EXPECT_EQ(msis(), 1u);
}

TEST_F(HwChipBhi, ALoadStartsTheAlwaysOnCoreAndRaisesTheInterrupt)
{
    msi_route(k_base);
    arm();
    std::string why;
    EXPECT_NE(bhi_load(std::vector<uint8_t>(4096, 'X'), &why), 0);
    EXPECT_EQ(aon_pid(), -1);
    EXPECT_EQ(msis(), 0u) << "nothing was loaded";

    auto program = read_file(AONFW_PATH);
    ASSERT_FALSE(program.empty());
    ASSERT_EQ(bhi_load(program, &why), 0) << why;
    int first = aon_pid();
    ASSERT_GT(first, 0);
    EXPECT_EQ(kill(first, 0), 0);
    EXPECT_EQ(msis(), 1u);
    EXPECT_EQ(handle(), BHI_INT_LOADED);

    // A second load replaces the core.
    ASSERT_EQ(bhi_load(program, &why), 0) << why;
    EXPECT_NE(aon_pid(), first);
    EXPECT_EQ(kill(first, 0), -1) << "the first core is stopped and reaped";
}

int g_core_pid;
void core_gone(void)
{
    bool gone = kill(g_core_pid, 0) == -1 && errno == ESRCH;
    fprintf(stderr, "core %s\n", gone ? "reaped" : "still there");
}

TEST(HwChipBhiEnd, TheDomainsEndStopsAndReapsTheAlwaysOnCore)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ASSERT_TRUE(install());
            std::string why;
            if (bhi_load(read_file(AONFW_PATH), &why) != 0)
                _exit(1);
            g_core_pid = aon_pid();
            kora_sim::add_end_hook(core_gone);
            kora_process_exit(1);
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL),
        "core reaped\n");
}

}  // namespace
