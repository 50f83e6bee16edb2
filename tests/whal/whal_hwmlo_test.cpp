// The hardware multi-link reset recipe against the multi-link block model:
// the markers each phase leaves in the hardware tracer, the freeze wait and
// its pulses, the held bits of window 0x21308, the parking and restoring of
// the multi-link rings' forwarding, the register pulse and the failure
// dumps of waits that run out, after which the recipe carries on.
#include <gtest/gtest.h>

#include "tests/support/whal_wsi_fixture.h"

namespace {

using namespace whal_wsi_test;

// Narrows the two records the recipe leaves, tracer markers and logged register writes, so that a
// test can assert on one step without spelling out the whole run.
class HwMlo : public WsiFixture {
protected:
    // Keeps the original order, so comparing the result with a vector checks the count, the values
    // and the sequence of one code at once.
    static std::vector<marker> only(const std::vector<marker> &all, uint32_t code)
    {
        std::vector<marker> out;
        for (const marker &m : all)
            if (m.code == code)
                out.push_back(m);
        return out;
    }
    /* Clear-then-set pulses of bit 5 of window 0x212B8 after the pause. */
    static uint32_t bit5_pulses()
    {
        // A pulse counts only when a write with bit 5 set follows one with it clear. The writes
        // 0x20, 0x00, 0x20 give 1: the first set is the pause's own and finds cleared still false.
        // A clear that is never followed by a set adds nothing.
        uint32_t n = 0;
        bool cleared = false;
        for (uint32_t v : writes_to(win(WHAL_MLO_LINK_CTRL))) {
            if ((v & 0x20u) == 0)
                cleared = true;
            else if (cleared) {
                n++;
                cleared = false;
            }
        }
        return n;
    }
};

TEST_F(HwMlo, MarkerWordsCarryTheCodeAndTwelveBitsOfValue)
{
    // The marker goes out even with a null device, and 0x1234 is cut to 0x234. The word call sends
    // the low half first: 0xBEEF5678 becomes 0x678 and then 0xEEF, so the top digit of each half
    // is lost.
    whal_hwmlo_marker(nullptr, 0x81, 0x1234);
    whal_hwmlo_marker_word(dev, 0xBEEF5678u);
    EXPECT_EQ(writes_to(HW_TRACER_MAILBOX),
              (std::vector<uint32_t>{50u << 20 | 0x81u << 12 | 0x234u,
                                     50u << 20 | 0xF0u << 12 | 0x678u,
                                     50u << 20 | 0xF0u << 12 | 0xEEFu}));
}

TEST_F(HwMlo, AFreezeCompleteAtTheFirstPollGivesMarkerSevenWithAThousand)
{
    // The pause must come before phase 1. It writes the freeze control twice, the second write
    // adding bits 9 to 11, and leaves bits 5 and 12 of the link control set.
    whal_hwmlo_pause(dev);
    EXPECT_EQ(writes_to(win(WHAL_MLO_FREEZE_CTRL)), (std::vector<uint32_t>{0x1F0u, 0xFF0u}));
    EXPECT_EQ(rd(WHAL_MLO_LINK_CTRL), (1u << 5) | (1u << 12));
    whal_hwmlo_recipe_phase1(dev);
    // The value of a wait's marker is what remains of its budget of 1000, so 1000 means that the
    // first poll succeeded and 0 that the wait ran out.
    const std::vector<marker> want = {{1, 0}, {4, 0}, {7, 1000}, {10, 1000}, {14, 1000}, {17, 1000}, {20, 1000}};
    EXPECT_EQ(steps(), want);
    EXPECT_EQ(bit5_pulses(), 0u);
    // The stored step ends one past the last marker, which is 20.
    EXPECT_EQ(state()->step, 21u);
    EXPECT_EQ(rd(WHAL_MLO_FREEZE_CTRL) & WHAL_MLO_FRZ_REQ_D, WHAL_MLO_FRZ_REQ_D);
    EXPECT_EQ(rd(0x2101Cu) & 1u, 1u);
}

TEST_F(HwMlo, AFreezeThatNeverCompletesPulsesBitFiveUnlessBitTwentySixIsSet)
{
    for (bool bit26 : {false, true}) {
        SCOPED_TRACE(bit26);
        // Without this, bit5_pulses() would also count the writes of the first pass, and the
        // second pass could not show zero pulses.
        hw_model::write_log_clear();
        hw_mlo::freeze_answer(false);
        hw_mlo::freeze_status_add(bit26 ? WHAL_MLO_FRZ_ST_26 : 0u);
        whal_hwmlo_pause(dev);
        whal_hwmlo_recipe_phase1(dev);
        const std::vector<marker> s = steps();
        std::vector<marker> pulses;
        // The pulses come at 1000, 900 and so on down to 100 polls left, which makes ten; none
        // comes at 0, where the wait has already run out.
        if (!bit26)
            for (uint32_t left = 1000; left >= 100; left -= 100)
                pulses.push_back({5, left});
        EXPECT_EQ(only(s, 5), pulses);
        EXPECT_EQ(bit5_pulses(), (uint32_t)pulses.size());
        EXPECT_EQ(only(s, 6), (std::vector<marker>{{6, 6}})) << "the failure dump";
        EXPECT_EQ(only(s, 7), (std::vector<marker>{{7, 0}}));
        EXPECT_EQ(s.back(), (marker{20, 1000})) << "the recipe carries on";
    }
}

TEST_F(HwMlo, AWaitThatRunsOutDumpsIntoTheTracerAndTheRecipeCarriesOn)
{
    // Holds up the wait that reports with marker 10, which therefore carries 0. The second
    // register only gets a value that is easy to recognise in the dump.
    hwio_write(win(0x242B8u), 0x1u);
    hwio_write(win(0x24124u), 0xBEEF1234u);
    // Taken before the run, so that the log count below covers only what this recipe writes.
    const uint32_t seq = wlan_log_mem_written();
    whal_hwmlo_pause(dev);
    whal_hwmlo_recipe_phase1(dev);
    const std::vector<marker> want = {
        {1, 0}, {4, 0}, {7, 1000}, {9, 9}, {0xAA, 0xAA0}, {10, 0}, {14, 1000}, {17, 1000}, {20, 1000}};
    EXPECT_EQ(steps(), want);
    /* The dump: each of the 24 registers after its own marker, then the
     * freeze control word. */
    const std::vector<marker> all = markers();
    size_t i = 0;
    while (i < all.size() && !(all[i] == marker{0xFF, 0x41}))
        i++;
    // Keeps the two reads below inside the vector when the 0x41 marker was not found or came too
    // late.
    ASSERT_LT(i + 2, all.size());
    // 0xBEEF1234 arrives as two marker words, the low half first, each cut to twelve bits.
    EXPECT_EQ(all[i + 1], (marker{0xF0, 0x234}));
    EXPECT_EQ(all[i + 2], (marker{0xF0, 0xEEF}));
    EXPECT_EQ(only(all, 0xFF).size(), 24u);
    EXPECT_EQ(logs(seq,
                   "hwmlo_reset  USED_CLIENT6_PMAC_INI mlo_ts :0x%x  0:0x%x, 1:0x%x 2:0x%x 3:0x%x "
                   "wsib_r1_idle:0x%x, wsib_r1_sm_states:0x%x, sfm_clr:0x%x, sfm_wr_ovflow:0x%x\n")
                  .size(),
              2u)
        << "at step 2 and in the dump";
    EXPECT_EQ(state()->step, 21u);
}

TEST_F(HwMlo, TheBridgeCheckAcceptsOnlyBitTwoBusyAfterThirtyPolls)
{
    hwio_write(win(0x24170u), 0x4u);
    whal_hwmlo_pause(dev);
    whal_hwmlo_recipe_phase1(dev);
    const std::vector<marker> s = steps();
    // Thirty polls are spent before the busy bit is accepted, so markers 12 and 14 both report
    // 970, and marker 13 does not appear.
    EXPECT_EQ(only(s, 12), (std::vector<marker>{{12, 1000 - 30}}));
    EXPECT_EQ(only(s, 14), (std::vector<marker>{{14, 1000 - 30}}));
    EXPECT_TRUE(only(s, 13).empty());
}

TEST_F(HwMlo, BitsOfWindow21308AreHeldOnlyWhenSet)
{
    for (uint32_t held : {0u, 0x12345u}) {
        SCOPED_TRACE(held);
        // The upper ten bits are set in both passes to show that they are neither saved nor
        // cleared. With only those set, the recipe must not write the window at all.
        hwio_write(win(0x21308u), 0xFFC00000u | held);
        hw_model::write_log_clear();
        whal_hwmlo_pause(dev);
        whal_hwmlo_recipe_phase1(dev);
        // Checked before phase 3, which needs this copy to put the bits back.
        EXPECT_EQ(state()->saved_21308, held);
        whal_hwmlo_recipe_phase3(dev);
        const std::vector<uint32_t> w = writes_to(win(0x21308u));
        if (held == 0) {
            EXPECT_TRUE(w.empty());
        } else {
            EXPECT_EQ(w, (std::vector<uint32_t>{0xFFC00000u, 0xFFC00000u | held}));
        }
    }
}

TEST_F(HwMlo, PhaseTwoPulsesTheRegistersAndClearsTheStoreAndForwardMemory)
{
    hwio_write(win(0x212F0u), 0x11u);
    hwio_write(win(0x212F4u), 0x22u);
    hwio_write(win(0x212F8u), 0x33u);
    hw_model::write_log_clear();
    whal_hwmlo_recipe_phase2(dev);
    EXPECT_EQ(steps(), (std::vector<marker>{{22, 0}, {23, 0}, {24, 0}, {25, 0}, {26, 0}, {29, 0}}));
    // The memory is cleared one bit at a time, with four separate writes and not a single 0xF.
    EXPECT_EQ(writes_to(win(WHAL_MLO_SFM_CLR)), (std::vector<uint32_t>{1, 2, 4, 8}));
    EXPECT_EQ(writes_to(win(0x9270u)), (std::vector<uint32_t>{1u << 19, 0, 1u << 19, 0}));
    // Each rise of bit 19 in window 0x9270 loads the three registers once, so two pulses give two
    // equal loads. 0x22 is the upper word and 0x11 the lower, hence 0x2200000011.
    EXPECT_EQ(hw_mlo::ts_loads(), (std::vector<hw_mlo::ts_load>{{0x2200000011ull, 0x33}, {0x2200000011ull, 0x33}}));
    EXPECT_EQ(state()->pulse_copy[2], 0x33u);
}

TEST_F(HwMlo, AStoreAndForwardClearThatNeverEndsFailsEachBitAndGoesOn)
{
    hw_mlo::sfm_hold(true);
    whal_hwmlo_recipe_phase2(dev);
    const std::vector<marker> s = steps();
    // One failure marker for each of the four bits shows that a failed clear does not skip the
    // ones after it.
    EXPECT_EQ(only(s, 37).size(), 4u);
    EXPECT_EQ(s.back(), (marker{29, 0}));
}

TEST_F(HwMlo, PhaseThreeRestoresTheForwardingOfFlaggedRingsOnly)
{
    attach_mode3();
    whal_sring *r34 = whal_ring_table_get(34), *r35 = whal_ring_table_get(35);
    r34->mlo_flag = 0;
    r34->ep[0].hw.fwd_addr = 0xAAAAu;
    r35->mlo_flag = 1;
    r35->ep[0].hw.fwd_addr = 0x1234567890ull;
    whal_sring partner = {};
    partner.mlo_flag = 1;
    partner.ep[1].hw.fwd_addr = 0x2233334444ull;
    // Entry 39 supplies the partner side of ring 35: its address ends up in group_a, while ring
    // 35's own address goes to group_b.
    whal_ring_table_set(39, &partner);

    whal_hwmlo_pause(dev);
    whal_hwmlo_recipe_phase1(dev);
    const uint32_t parked = (WHAL_PMAC0_REGS + 0x19114u) & 0xFFFFFFu;
    // Phase 1 parks both groups of every ring, whatever its mlo_flag; the flag matters only when
    // phase 3 restores.
    for (uint32_t i = 0; i < WHAL_UMAC_MLO_RINGS; i++)
        for (uint32_t g : {whal_umac_mlo_rings()[i].group_a, whal_umac_mlo_rings()[i].group_b}) {
            EXPECT_EQ(hwio_read(g + SRNG_R_FWD_ADDR_LO), parked);
            EXPECT_EQ(hwio_read(g + SRNG_R_FWD_ADDR_HI), 0x10u);
        }
    hw_model::write_log_clear();
    whal_hwmlo_recipe_phase3(dev);
    EXPECT_EQ(steps(), (std::vector<marker>{{30, 0}, {31, 0}, {32, 0}, {33, 0}, {34, 0}}));
    const whal_umac_mlo_ring &m34 = *whal_umac_mlo_ring_of(34, 0), &m35 = *whal_umac_mlo_ring_of(35, 0);
    EXPECT_EQ(hwio_read(m34.group_b + SRNG_R_FWD_ADDR_LO), parked) << "mlo_flag 0 keeps the parked address";
    EXPECT_EQ(hwio_read(m34.group_a + SRNG_R_FWD_ADDR_LO), parked) << "no partner record";
    // The 40-bit address is split over two registers: 0x1234567890 gives 0x34567890 in the low one
    // and 0x12 in the high one.
    EXPECT_EQ(hwio_read(m35.group_b + SRNG_R_FWD_ADDR_LO), 0x34567890u);
    EXPECT_EQ(hwio_read(m35.group_b + SRNG_R_FWD_ADDR_HI), 0x12u);
    EXPECT_EQ(hwio_read(m35.group_a + SRNG_R_FWD_ADDR_LO), 0x33334444u);
    EXPECT_EQ(hwio_read(m35.group_a + SRNG_R_FWD_ADDR_HI), 0x22u);
    // Phase 3 also undoes the pause: the freeze requests and bits 5 and 12 of the link control are
    // gone.
    EXPECT_EQ(rd(WHAL_MLO_FREEZE_CTRL), 0u);
    EXPECT_EQ(rd(WHAL_MLO_LINK_CTRL) & ((1u << 5) | (1u << 12)), 0u);
    /* Every chip but the partner (chip 1) is marked in the partner
     * configuration. */
    EXPECT_EQ(writes_to(win(WHAL_MLO_PARTNER_CFG)), (std::vector<uint32_t>{0x200A9u | 0x3Du << 9}));
    // The table holds a pointer to a local record, so the entry must be emptied before the test
    // returns. The EXPECT checks above do not return early, so this line is reached even when one
    // fails.
    whal_ring_table_set(39, nullptr);
}

}  // namespace
