// The MAC coex layer's operations the coex scheduler and policy modes
// call: MAC 0's OCS-end time, the BT bandwidth limiter's refresh, the WSI
// checks with the layer's callbacks, the interval start in CXC 0x100 and
// the PTAs' continuous times, read back from the model's write log.
#include <gtest/gtest.h>

#include "chips/int/coex.h"
#include "tests/support/whal_coex_fixture.h"

namespace {

using namespace whal_coex_test;

class CoexSchedRegs : public CoexFixture {};

TEST_F(CoexSchedRegs, TheOcsEndIsMacZerosLowSixteenBitsAndOtherMacsAreIgnored)
{
    // The upper half is seeded so the test shows that it survives. Of 0x12345, bit 16 is dropped
    // and 0x2345 lands under 0xABCD.
    hwio_write(CXC_OCS_END, 0xABCD0000u);
    whal_coex_ocs_end_set(0, 0x12345u);
    EXPECT_EQ(hwio_read(CXC_OCS_END), 0xABCD2345u);
    EXPECT_EQ(whal_coex_ocs_end_get(), 0x2345u);
    // The log is emptied here because the seed and the MAC 0 store have already written this
    // register; an empty list afterwards speaks for MAC 1 alone.
    hw_model::write_log_clear();
    whal_coex_ocs_end_set(1, 77);
    EXPECT_TRUE(writes_to(CXC_OCS_END).empty());
}

TEST_F(CoexSchedRegs, TheRefreshPulsesTheLimiterBitsThenWritesTheStoredValue)
{
    // Bit 0 stands for unrelated content that has to come through all three writes. The stored 2
    // goes in at bit 22, so it reads back as 2 << 22 = 0x00800000.
    hwio_write(CXC_BW_LIM, 0x1u);
    whal_coex_bw_lim_store(0, 2);
    hw_model::write_log_clear();
    whal_coex_mac_refresh(0);
    const auto w = writes_to(CXC_BW_LIM);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0], 0x00C00001u) << "bits 22 and 23 set";
    EXPECT_EQ(w[1], 0x00000001u) << "then cleared";
    EXPECT_EQ(w[2], 0x00800001u) << "then the stored value";
    hw_model::write_log_clear();
    whal_coex_mac_refresh(2);
    EXPECT_TRUE(writes_to(CXC_BW_LIM).empty()) << "a MAC past the table";
}

// The layer's callbacks are plain function pointers that can't carry a test's state, so both
// record into this shared list and a test empties it before use.
std::vector<uint32_t> g_cb;
// Packs a call into one word: the slot number from bit 16 up, then a nibble per argument, so slot
// 3 with 1, 0, 0, 1 becomes 0x31001. Arguments of 16 or more would run into their neighbour.
void cb3(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { g_cb.push_back(3u << 16 | a << 12 | b << 8 | c << 4 | d); }
void cb4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { g_cb.push_back(4u << 16 | a << 12 | b << 8 | c << 4 | d); }

TEST_F(CoexSchedRegs, TheModeZeroWsiCheckCallsTheLayersCallbacksAroundItsWork)
{
    g_cb.clear();
    ctx->layer_cb[0] = cb3;
    ctx->layer_cb[1] = cb4;
    hw_coex::mci_ready(true);
    hw_model::write_log_clear();
    EXPECT_EQ(whal_coex_wsi_check_mode0(), 0u);
    // The list also fixes the order: layer_cb[1] is called before layer_cb[0], and the pair runs
    // twice.
    EXPECT_EQ(g_cb, (std::vector<uint32_t>{0x41001, 0x31001, 0x41001, 0x31001})) << "slots 4 and 3 with 1, 0, 0, 1";
    EXPECT_EQ(whal_coex_wsi_state_get(), 255u);
    EXPECT_TRUE(writes_to(WHAL_MCI_LINK_RESET).empty());
    /* The link not ready: it is re-synchronised. */
    hw_coex::mci_ready(false);
    EXPECT_EQ(whal_coex_wsi_check_mode0(), 1u);
    EXPECT_EQ(writes_to(WHAL_MCI_LINK_RESET).size(), 2u);
    hw_model::write_log_clear();
    EXPECT_EQ(whal_coex_wsi_check_mode1(1), 0u) << "without the awake vote nothing is checked";
    // Mode 1 with argument 0 finds the same unready link and resets it. The two writes counted
    // next span both mode 1 calls, so they also show that the call with 1 wrote none.
    EXPECT_EQ(whal_coex_wsi_check_mode1(0), 1u);
    EXPECT_EQ(writes_to(WHAL_MCI_LINK_RESET).size(), 2u);
    // Puts the link and the callback slots back, so that later tests don't call into this one's
    // recorder.
    hw_coex::mci_ready(true);
    ctx->layer_cb[0] = ctx->layer_cb[1] = nullptr;
}

TEST_F(CoexSchedRegs, TheIntervalStartPulsesBitOneAndSetsBitZero)
{
    hwio_write(CXC_INTVL, 0x00360100u);
    hw_model::write_log_clear();
    whal_coex_intvl_start();
    EXPECT_EQ(writes_to(CXC_INTVL), (std::vector<uint32_t>{0x00360102u, 0x00360100u, 0x00360101u}));
    hw_model::write_log_clear();
    whal_coex_intvl_stop();
    // The stop begins at the 0x00360101 the start left: bit 0 is cleared first, and only then is
    // bit 1 pulsed.
    EXPECT_EQ(writes_to(CXC_INTVL), (std::vector<uint32_t>{0x00360100u, 0x00360102u, 0x00360100u}));
}

TEST_F(CoexSchedRegs, ThePtasContinuousTimesShareOneWordEach)
{
    whal_pta_cont_info_delay_set(0, 0x1234);
    whal_pta_cont_nack_set(0, 0xBEEF);
    whal_pta_cont_nack_set(1, 7);
    // The delay takes the low half and the nack time the high half, so the second store must keep
    // what the first one wrote.
    EXPECT_EQ(hwio_read(CXC_PTA0_CONT), 0xBEEF1234u);
    EXPECT_EQ(whal_pta_cont_info_delay_get(0), 0x1234u);
    EXPECT_EQ(whal_pta_cont_nack_get(0), 0xBEEFu);
    EXPECT_EQ(whal_pta_cont_nack_get(1), 7u);
    hw_model::write_log_clear();
    // Indexes 2 and 5 lie past the two PTAs: the setters drop the value and the getter answers 0.
    whal_pta_cont_nack_set(2, 9);
    whal_pta_cont_info_delay_set(5, 9);
    EXPECT_EQ(whal_pta_cont_nack_get(2), 0u);
    EXPECT_TRUE(writes_to(CXC_PTA0_CONT).empty());
    EXPECT_TRUE(writes_to(CXC_PTA1_CONT).empty());
}

}  // namespace
