// The baseband spectral sub-component through the baseband object: the
// drains of the PCSS report rings into the capture buffer (elements in no
// region skipped, nothing copied past the buffer, every element released),
// the running cursor, the scan start, stop and status down to the chip
// layer, and the detector's frequency span.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chips/int/phy.h"
#include "hw/hw_pcss_ipc.h"
#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponentBb.h"
#include "phy/pcss/phyrf_pcss_ipc.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_init.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"
#include "tests/support/hca_rig.h"
#include "tests/support/phydev_rig.h"

namespace {

// Ring 5 is the one the tests fill and the one that commands 0xB08 and 0xB09 drain.
constexpr uint32_t kRing = 5;
constexpr uint64_t kBus = 0x48000000u, kNowhere = 0x7E000000u;
constexpr uint32_t kBufs = 4;

class BbSpectralSub : public phydev_rig::fixture {
protected:
    alignas(64) static inline uint8_t mem_[kBufs * HCA_PCSS_BUF_BYTES];
    alignas(64) static inline uint8_t soc_[64 * 1024];
    void SetUp() override
    {
        phydev_rig::fixture::SetUp();
        hca_rig::components_lay();
        saved_row_ = mem_region_tbl[MEM_REGION_SLOT8];
        // This row maps bus addresses from kBus onwards onto mem_, which lets a drain turn a ring
        // element into memory it can copy from. kNowhere lies outside the row.
        platform_mem_region_row_set(
            MEM_REGION_SLOT8, mem_region{.vaddr = (uint32_t)(uintptr_t)mem_, .paddr = kBus, .size = sizeof(mem_)});
        // Buffers 0 to 3 are filled with 0x11, 0x22, 0x33 and 0x44. No fill is 0, so a 0 in the
        // zeroed capture buffer means that nothing was copied there.
        for (uint32_t i = 0; i < kBufs; i++)
            memset(mem_ + i * HCA_PCSS_BUF_BYTES, 0x11 * (int)(i + 1), HCA_PCSS_BUF_BYTES);
        ASSERT_TRUE(hw_pcss_ipc::install());
        saved_ctx_ = *phy();
        saved_in_ = *phyDevGetGlobalInput();
        phy()->regs = PHY0_BASE;
        phyWr32(phyDevGetGlobalInput()->phyBase, PHY0_BASE);
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, soc_, sizeof soc_, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        ASSERT_NE(phyrf_pcss_ipc_setup(phy(), PHY_PCSS_RINGSET_OFF, 2u), 0u);
        // There is room for three reports while four buffers exist, so a test can fill the capture
        // buffer and still hand over more.
        capture_.assign(3 * HCA_PCSS_BUF_BYTES, 0);
        hcaBbSpectralCaptureSet(capture_.data(), (uint32_t)capture_.size());
    }
    void TearDown() override
    {
        // capture_ dies with the fixture, so the component has to let go of its address before
        // that.
        hcaBbSpectralCaptureSet(nullptr, 0);
        phyrf_pcss_ipc_reset();
        hw_pcss_ipc::uninstall();
        *phyDevGetGlobalInput() = saved_in_;
        *phy() = saved_ctx_;
        platform_mem_region_row_set(MEM_REGION_SLOT8, saved_row_);
        hca_rig::components_lay();
        phydev_rig::fixture::TearDown();
    }
    static phyrf_phy_ctx *phy() { return phyrf_GetPhyCtx(0); }
    static uint32_t send(uint32_t id, uint32_t arg = 0)
    {
        uint32_t a[2] = {hcaPtrWord(phy()), arg};
        return hcaBbSend(id, a, 2);
    }
    /* The PCSS hands reports of buffers idx (kBufs: an address in no
     * region) on the ring and raises its flag. */
    static void hand(std::vector<uint32_t> idx)
    {
        // An element is a bus address with the handed bit or-ed in. Index 1 becomes kBus +
        // HCA_PCSS_BUF_BYTES with that bit, and index 4 (kBufs) becomes kNowhere with it.
        std::vector<uint64_t> e;
        for (uint32_t i : idx)
            e.push_back((i < kBufs ? kBus + i * HCA_PCSS_BUF_BYTES : kNowhere) | PHY_PCSS_ELEM_HANDED);
        ASSERT_EQ(phyrf_pcss_ipc_write_block(phy(), kRing, e.data(), (uint32_t)e.size()), 1u);
        // The flag goes up after the elements are in the ring. A drain that finds it clear answers
        // 0 and consumes nothing, and a drain clears it again, so each batch needs its own raise.
        phyrf_pcss_ipc_flag_set(phy(), kRing, 1);
    }
    /* The fill byte of report k of the capture buffer (0: none). */
    uint8_t report(uint32_t k) const { return capture_[k * HCA_PCSS_BUF_BYTES + HCA_PCSS_BUF_BYTES - 1]; }
    static uint32_t consumed() { return phyrf_pcss_ipc_index(phy(), kRing, PHYRF_PCSS_IDX_CONSUMED); }
    std::vector<uint8_t> capture_;
    mem_region saved_row_{};
    phyrf_phy_ctx saved_ctx_{};
    phyInput saved_in_{};
};

TEST_F(BbSpectralSub, AClearFlagDrainsNothing)
{
    EXPECT_EQ(send(0xB09), 0u);
    EXPECT_EQ(send(0xB0A), 0u) << "ring 7 is not set up on this chip";
    EXPECT_EQ(consumed(), 0u);
    EXPECT_EQ(hcaBbSpectralCaptureGet()->reports, 0u);
}

TEST_F(BbSpectralSub, DrainsCopyTranslatedReportsWithinTheBufferAndReleaseEveryElement)
{
    // The rows share one ring, one capture buffer and one cursor, so their order matters. 0xB09
    // copies from the start of the buffer and 0xB08 goes on at the cursor. The skip count stays 1
    // to the end: reports dropped for lack of room do not add to it, and a new drain from the
    // start does not reset it.
    const struct {
        const char *what;
        std::vector<uint32_t> handed;
        uint32_t cmd, copied;
        std::vector<uint8_t> reports; /* fill bytes of the capture's reports */
        uint32_t skipped;
    } rows[] = {
        {"two reports around one in no region", {0, kBufs, 1}, 0xB09, 2, {0x11, 0x22, 0}, 1},
        {"the running cursor continues", {2}, 0xB08, 1, {0x11, 0x22, 0x33}, 1},
        {"a full buffer copies no more", {3, 0}, 0xB08, 0, {0x11, 0x22, 0x33}, 1},
        {"a drain from the start overwrites", {3}, 0xB09, 1, {0x44, 0x22, 0x33}, 1},
    };
    // Running total of elements handed over: 3, 4, 6 and 7 after the four rows. The consumed index
    // has to match it even where elements were skipped or did not fit.
    uint32_t handed = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        hand(r.handed);
        handed += (uint32_t)r.handed.size();
        EXPECT_EQ(send(r.cmd), r.copied);
        for (uint32_t k = 0; k < 3; k++)
            EXPECT_EQ(report(k), r.reports[k]) << k;
        EXPECT_EQ(consumed(), handed) << "every element goes back";
        EXPECT_EQ(hcaBbSpectralCaptureGet()->skipped, r.skipped);
        EXPECT_EQ(phyrf_pcss_ipc_flag_get(phy(), kRing), 0u);
    }
    /* Without a capture buffer the elements are still released. */
    hcaBbSpectralCaptureSet(nullptr, 0);
    // With no buffer the answer is 0 reports, yet the consumed index still moves from 7 to 9.
    // Otherwise the ring would fill up while nobody captures.
    hand({0, 1});
    EXPECT_EQ(send(0xB09), 0u);
    EXPECT_EQ(consumed(), handed + 2);
}

TEST_F(BbSpectralSub, StartStopAndStatusReachTheScanRegisters)
{
    EXPECT_EQ(send(0xB04), 0u);
    EXPECT_EQ(send(0xB00, 1), 1u);
    // The status is read before the start, after it and after the stop, so the answer 1 can be put
    // down to the start command.
    EXPECT_EQ(send(0xB04), 1u) << "the scan runs";
    EXPECT_EQ(send(0xB07), 1u);
    EXPECT_EQ(send(0xB01), 1u);
    EXPECT_EQ(send(0xB04), 0u) << "the scan stopped";
    EXPECT_EQ(send(0xB0B), 0u);
    EXPECT_EQ(send(0xB0D), 0u);
    EXPECT_EQ(send(0xB11), HCA_CMD_UNKNOWN);
}

TEST_F(BbSpectralSub, TheFrequencySpanOfADetector)
{
    // The span is the centre plus and minus half the width: 5210 and 80 give 5170 to 5250, 2437
    // and 40 give 2417 to 2457. The values before the call are mostly non-zero, which tells an
    // output left alone from one that was cleared.
    const struct {
        const char *what;
        uint32_t second, width, centre, mode, rf_mode, phy_id;
        hcaSpectralSpan before, after;
        uint32_t answer;
    } rows[] = {
        {"mode 0 on PHY 0", 0, 80, 5210, 0, 0, 0, {7, 7}, {5170, 5250}, 1},
        {"mode 2 clears the outputs", 0, 80, 5210, 2, 0, 0, {7, 7}, {0, 0}, 0},
        {"mode 1 outside the split mode keeps them", 0, 80, 5210, 1, 0, 0, {7, 9}, {7, 9}, 1},
        {"mode 1 needs PHY 1 in the split mode", 0, 80, 5210, 1, 5, 0, {0, 0}, {0, 0}, 0},
        {"a second argument refuses", 1, 80, 5210, 0, 0, 0, {7, 7}, {7, 7}, 0},
        {"no width refuses", 0, 0, 5210, 0, 0, 0, {7, 7}, {7, 7}, 0},
        {"a mode index past 7 counts as 0", 0, 40, 2437, 0, 9, 0, {0, 0}, {2417, 2457}, 1},
    };
    // phyRfMode is a global that SetUp does not save, so this test keeps and restores it by
    // itself.
    const uint32_t saved_mode = phyRfMode;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        phyRfMode = r.rf_mode;
        hcaSpectralSpan out = r.before;
        uint32_t a[6] = {hcaPtrWord(phy()), r.second, r.width, r.centre, r.mode, hcaPtrWord(&out)};
        EXPECT_EQ(hcaBbSend(0xB0E, a, 6), r.answer);
        EXPECT_EQ(out.lo, r.after.lo);
        EXPECT_EQ(out.hi, r.after.hi);
    }
    // This holds because the row with mode 9 is the last one. A row added after it would set
    // phyRfMode anew before its own call.
    EXPECT_EQ(phyRfMode, 0u) << "the index past 7 was reset";
    // The arguments are those of the first row except for the output address, which is 0, so the
    // refusal comes from the missing output.
    uint32_t none[6] = {hcaPtrWord(phy()), 0, 80, 5210, 0, 0};
    EXPECT_EQ(hcaBbSend(0xB0E, none, 6), 0u);
    phyRfMode = saved_mode;
}

}  // namespace
