/*
 * The board-data object's ranging delays over images built with the host's
 * board-data builder: the chip class's base delay of the current channel,
 * the offset of 2.4 GHz modes, and the requests answered with 0 delays.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/bdf_image.h"
#include "phy/hca_HwComponentTrx_bdf.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "tests/support/bdf_board_rig.h"
#include "tests/support/log_records.h"

namespace {

using bdf_board_rig::BoardData;
using host::bdf_band;

class RttDelays : public BoardData {
protected:
    // on_channel runs first so that the mode and flags given here are the ones that remain in the
    // channel state.
    static void on(uint16_t mhz, uint8_t mode, uint32_t flags = 0)
    {
        on_channel(mhz);
        phyrf_cs_state_get()->cur_chan.phy_mode = mode;
        phyrf_cs_state_get()->cur_chan.flags = flags;
    }
};

TEST_F(RttDelays, BaseDelayOfTheChannelWithTheOffsetOf24GHzModes)
{
    /* The same base delay, 40 (4 ns), for transmit, preamble index 0,
     * 20 MHz, on both bands. */
    host::bdf_builder b(bdf_board_rig::k_2g | bdf_board_rig::k_5g);
    // The same number on both bands means that a difference between the two results can come from
    // the 2.4 GHz offset alone.
    b.band16(bdf_band::b2g, 7108, 40).band16(bdf_band::b5g, 17746, 40);
    use(b.build());
    HcaHwComponentTrxKeld_Pellor_bdf bdf;
    // The leading 1 is the preamble, counted from 1 in a request, so it reads table index 0; 0 and
    // 4 are out of range. The second field is the HE-LTF kind and the third the packet bandwidth.
    const phyrf_bdf_rtt_req ok = {1, 0, 0, 0, 0};
    struct {
        const char *name;
        uint16_t mhz;
        uint8_t mode;
        uint32_t flags;
        phyrf_bdf_rtt_req req;
        // done is the return value, ps the delay in picoseconds. Table values are in 0.1 ns, so 40
        // becomes 40 * 100 = 4000 ps; the 2.4 GHz offset is added before that scaling.
        uint32_t done, ps;
        const char *log;
        // The values logged with the format above. An empty list means that the record must be
        // absent: HE-LTF kind 4 is turned down before a base delay is logged.
        std::vector<uint32_t> args;
    } cases[] = {
        {"5 GHz 20 MHz", 5180, 16, 0, ok, 1, 40 * 100, "RTT - delayPs=%d ps", {40 * 100}},
        {"2.4 GHz adds 6 us",
         2412,
         21,
         0,
         ok,
         1,
         (40 + PHYRF_BDF_RTT_2G_OFFSET) * 100,
         "RTT - apply 2G 6us offset = %d\n",
         {PHYRF_BDF_RTT_2G_OFFSET}},
        {"preamble 0", 5180, 16, 0, {0, 0, 0, 0, 0}, 0, 0, "RTT - Invalid preamble: %d; return 0 delays", {0}},
        {"preamble 4", 5180, 16, 0, {4, 0, 0, 0, 0}, 0, 0, "RTT - Invalid preamble: %d; return 0 delays", {4}},
        {"packet bandwidth 6 counts as 3 on an 80 MHz channel",
         5210,
         18,
         0,
         {1, 0, 6, 0, 0},
         0,
         0,
         "RTT - pktBw %d is not valid in dynamicBw %d",
         {3, 2}},
        {"a 40 MHz packet on a narrowed channel",
         5190,
         17,
         1,
         {1, 0, 1, 0, 0},
         0,
         0,
         "RTT - pktBw %d is not valid in dynamicBw %d",
         {1, 0}},
        {"HE-LTF kind 4", 5180, 16, 0, {1, 4, 0, 0, 0}, 0, 0, "RTT - base=%d", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        on(c.mhz, c.mode, c.flags);
        const uint32_t seq = log_records::mark();
        // 77 is no valid answer here, so a refused request has to write the 0 itself.
        uint32_t out = 77;
        EXPECT_EQ(bdf.GetRTTDelays(&c.req, 0, &out), c.done);
        EXPECT_EQ(out, c.ps);
        const auto recs = log_records::of(seq, c.log);
        if (c.args.empty())
            EXPECT_TRUE(recs.empty());
        else
            EXPECT_EQ(recs, std::vector<std::vector<uint32_t>>{c.args});
    }
    /* The generation class has no delay table: no delay. */
    HcaHwComponentRf_bdf_v2 gen;
    on(5180, 16);
    uint32_t out = 77;
    EXPECT_EQ(gen.GetRTTDelays(&ok, 0, &out), 0u);
    EXPECT_EQ(out, 0u);
    // A null request is accepted by this class and also returns 0.
    EXPECT_EQ(gen.GetRTTDelays(nullptr, 0, &out), 0u);
}

TEST_F(RttDelays, The11azDelayEntryRunsForAPhyHandleOnly)
{
    use(host::bdf_builder(bdf_board_rig::k_2g | bdf_board_rig::k_5g).build());
    uint32_t seq = log_records::mark();
    EXPECT_EQ(send(HCA_BDF_PROGRAM_RTT_DELAYS_11AZ_VREG, {hcaPtrWord(phyrf_GetPhyCtx(0))}), 1u);
    EXPECT_EQ(log_records::of(seq, "RTT - ProgramRttDelays11azVreg").size(), 1u);
    // A new mark and an empty write log keep the first, successful call out of the checks on the
    // null handle.
    seq = log_records::mark();
    hw_model::write_log_clear();
    // The return value tells the two calls apart: 1 when the entry ran, 0 when the handle was
    // null.
    EXPECT_EQ(send(HCA_BDF_PROGRAM_RTT_DELAYS_11AZ_VREG, {0}), 0u);
    EXPECT_EQ(log_records::of(seq, "RTT - pHandle passed NULL").size(), 1u);
    EXPECT_TRUE(hw_model::write_log().empty()) << "no entry runs";
}

}  // namespace
