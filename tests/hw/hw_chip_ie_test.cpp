// The radio chip's interrupt engine and host-interrupt groups as the host
// reaches them through its windows: sources latched into status, pending
// bitmaps and summaries, the groups' MSIs with the mask and status
// protocol, and an MSI of a vector the root domain's MHI driver has bound
// to an MSI callback reaching that callback instead of the host interrupt.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <vector>

#include "hw/hw_chip.h"
#include "hw/hw_chip_bhi.h"
#include "hw/hw_chip_ie.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "kora/kora_sim.h"
#include "rootpd/pcie_mhi.h"

using namespace hw_chip;

namespace {

// The address comes from letting mmap pick a hole and handing it straight back, so nothing holds
// it until the caller maps there. It is returned in 32 bits, so it has to lie below 4 GiB to
// survive the cast.
uint32_t free_range(uint32_t bytes)
{
    void *p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(p, MAP_FAILED);
    munmap(p, bytes);
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

// The sink is a plain function with no way to reach the fixture, so the raised vectors collect
// here, in order. SetUp empties it because it outlives each test.
std::vector<uint32_t> g_sunk;
bool sink(uint32_t v)
{
    g_sunk.push_back(v);
    return true;
}

struct HwChipIe : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(install());
        bhi_reset();
        ie_reset();
        w0 = free_range(WINDOW0_BYTES);
        ASSERT_EQ(kora_mem_region_map_fixed("PCIE_0_AXI_BASE_0", w0, WINDOW0_BYTES, 3, 0x14, 0), w0);
        // Looked for only after window 0 is mapped: two searches in a row could return the same
        // hole.
        w2 = free_range(WINDOW2_BYTES);
        ASSERT_EQ(kora_mem_region_map_fixed("PCIE_0_AXI_BASE_2", w2, WINDOW2_BYTES, 3, 0x14, 0), w2);
        g_sunk.clear();
        msi_sink(sink);
    }
    void TearDown() override
    {
        msi_sink(nullptr);
        ie_reset();
        kora_sim::fixed_map_reset();
    }
    uint32_t grp(uint32_t off) { return w0 + off; }
    // IE_BASE is a chip offset and window 2 starts at chip offset WINDOW2_OFFSET, so the
    // difference is the engine's place inside the window.
    uint32_t eng(uint32_t off) { return w2 + (IE_BASE - WINDOW2_OFFSET) + off; }
    /* The host's group handler: status, mask, clear, unmask. */
    uint32_t take(uint32_t group)
    {
        // A group keeps its enable word at +0, mask at +4 and status at +8. Only the bits just
        // read are masked and cleared, so a bit that arrives meanwhile stays set, and the final
        // unmask can raise it.
        uint32_t s = hwio_read(grp(group + 8));
        hwio_write(grp(group + 4), s);
        hwio_write(grp(group + 8), s);
        hwio_write(grp(group + 4), 0);
        return s;
    }
    uint32_t w0 = 0, w2 = 0;
};

/* Once its mapping is gone, a window no longer claims its addresses:
 * they are plain registers again, whatever is mapped there next. */
TEST_F(HwChipIe, AWindowWhoseMappingEndedLeavesItsAddressesToPlainRegisters)
{
    const uint32_t a = w0 + HWREVNUM;
    ASSERT_NE(reg_read(HWREVNUM), 0u);
    EXPECT_EQ(hwio_read(a), reg_read(HWREVNUM)) << "the window reaches the chip";
    kora_sim::fixed_map_reset();
    EXPECT_EQ(hwio_read(a), hw_model::peek(a)) << "served as a plain register";
    EXPECT_NE(hwio_read(a), reg_read(HWREVNUM));
}

// Source 35 is bit 3 of the second 32-bit word (35 = 32 + 3), hence the +4 on the engine registers
// and the value 1 << 3.
TEST_F(HwChipIe, AnEnabledSourcePendsInItsGroupAndRaisesTheGroupsMsi)
{
    hwio_write(grp(IE_GROUP_FIQ), 1u << 30);
    hwio_write(eng(IE_FIQ_ROUTE), 0x31E);
    hwio_write(eng(IE_GROUP_SELECT + 4), 1u << 3);
    ie_raise(35);
    EXPECT_TRUE(g_sunk.empty()) << "not enabled: only latched";
    EXPECT_EQ(hwio_read(eng(IE_STATUS + 4)), 1u << 3);
    hwio_write(eng(IE_ENABLE + 4), 1u << 3);
    EXPECT_EQ(g_sunk, std::vector<uint32_t>({IE_MSI_FIQ})) << "pending once enabled";
    // The summary has one bit for each word of sources, so word 1 shows as bit 1.
    EXPECT_EQ(hwio_read(eng(IE_FIQ_SUMMARY)), 1u << 1);
    EXPECT_EQ(hwio_read(eng(IE_FIQ_PENDING + 4)), 1u << 3);
    EXPECT_EQ(take(IE_GROUP_FIQ), 1u << 30);
    EXPECT_EQ(hwio_read(grp(IE_GROUP_FIQ + 8)), 0u);
    // take() cleared only the group's own status. The source stays pending in the engine until
    // this write, which also empties its latched status and the summary.
    hwio_write(eng(IE_CLEAR_PENDING + 4), 1u << 3);
    EXPECT_EQ(hwio_read(eng(IE_FIQ_SUMMARY)), 0u);
    EXPECT_EQ(hwio_read(eng(IE_STATUS + 4)), 0u);
    hwio_write(eng(IE_DISABLE + 4), 1u << 3);
    EXPECT_EQ(hwio_read(eng(IE_ENABLE + 4)), 0u);
    ie_raise(35);
    EXPECT_EQ(g_sunk.size(), 1u) << "disabled again";
}

TEST_F(HwChipIe, DirectLinesCopyEnginesAndSrngLinesRaiseOnlyWhileEnabledAndUnmasked)
{
    // 0x20010 carries 2 in its upper half and 16 in its lower: source 16, raised next, shows as
    // bit 2 of the group status below.
    hwio_write(eng(IE_DIRECT_MAP + 8), 0x20010);
    ie_raise(16);
    EXPECT_TRUE(g_sunk.empty()) << "the group is not enabled";
    hwio_write(grp(IE_GROUP_DIRECT), 0xFFFFFFFFu);
    EXPECT_EQ(g_sunk, std::vector<uint32_t>({IE_MSI_DIRECT}));
    hwio_write(grp(IE_GROUP_DIRECT + 4), 0xFFFFFFFFu);
    ce_raise(0);
    EXPECT_EQ(g_sunk.size(), 1u) << "masked";
    hwio_write(grp(IE_GROUP_DIRECT + 4), 0);
    EXPECT_EQ(g_sunk.size(), 2u) << "unmasked while still set";
    // Bit 2 is source 16 and bit 14 is copy engine 0. Neither was cleared, yet the unmask raised
    // one MSI for both.
    EXPECT_EQ(hwio_read(grp(IE_GROUP_DIRECT + 8)), 1u << 2 | 1u << 14);
    ce_raise(18);
    srng_raise(21);
    EXPECT_EQ(g_sunk.size(), 2u) << "no such engine or line";
    hwio_write(grp(IE_GROUP_IRQ), 1u << 15);
    srng_raise(15);
    EXPECT_EQ(g_sunk.back(), IE_MSI_IRQ);
    EXPECT_EQ(ie_msi_count(IE_MSI_DIRECT), 2u);
}

TEST_F(HwChipIe, TheMhiDriverDeliversABoundVectorThroughItsMsiCallback)
{
    rootpd_pcie_reset();
    static std::vector<uint32_t> calls;
    calls.clear();
    struct slot {
        uint32_t tramp, index;
    };
    // The driver is given the address of this pair and calls the function with the index, here 7.
    // The lambda must convert to a plain function pointer, so it cannot capture and calls has to
    // be static.
    static slot s = {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(+[](uint32_t i) { calls.push_back(i); })), 7};
    uint32_t msi[2];
    uint32_t a361[2] = {0, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(msi))};
    ASSERT_EQ(rootpd_mhi.invoke(nullptr, 361, a361, 2), 0);
    uint32_t a359[4] = {0, IE_MSI_DIRECT, 0, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&s))};
    ASSERT_EQ(rootpd_mhi.invoke(nullptr, 359, a359, 4), 0);
    hwio_write(grp(IE_GROUP_DIRECT), 0xFFFFFFFFu);
    ce_raise(3);
    rootpd_mhi_flush();
    EXPECT_EQ(calls, std::vector<uint32_t>({7}));
    // Once 360 is invoked for the same vector, the driver no longer takes it and the raise below
    // returns false.
    uint32_t a360[2] = {0, IE_MSI_DIRECT};
    ASSERT_EQ(rootpd_mhi.invoke(nullptr, 360, a360, 2), 0);
    EXPECT_FALSE(rootpd_mhi_raise_msi(IE_MSI_DIRECT));
    rootpd_pcie_reset();
}

}  // namespace
