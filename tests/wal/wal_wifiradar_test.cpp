// The WAL's side of the WiFi-radar calibration: the end report builds the
// capture request of the calibrated channel from the calibration's channel
// list, and a MAC without a pdev neither counts as active nor sends.
#include <gtest/gtest.h>

#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_wifiradar.h"
#include "tests/support/log_records.h"
#include "tests/support/wal_wifiradar_capture_call_double.h"
#include "wal/wal_wifiradar.h"

namespace {

constexpr const char *kCalComplete = "wifiradar: cal complete mac %d result %d capture request %d";

class WalWifiRadar : public ::testing::Test {
protected:
    // Both objects are reached through global accessors and outlive the test, so SetUp keeps whole
    // copies and TearDown writes them back; otherwise the edited channel list would leak into
    // later tests.
    void SetUp() override
    {
        saved_ctx_ = *phyrf_wifiradar_Ctx(0);
        saved_chan_ = phyrf_cs_state_get()->cur_chan;
    }
    void TearDown() override
    {
        *phyrf_wifiradar_Ctx(0) = saved_ctx_;
        phyrf_cs_state_get()->cur_chan = saved_chan_;
    }
    phyrf_wr_ctx saved_ctx_{};
    wal_channel saved_chan_{};
};

TEST_F(WalWifiRadar, TheEndReportCarriesTheCaptureRequestOfACalibratedChannel)
{
    phyrf_wr_ctx *c = phyrf_wifiradar_Ctx(0);
    phyrf_wr_chan_entry &e = c->cfg.list[1];
    // Clears whatever the slot held, so fields not set below are zero.
    e = phyrf_wr_chan_entry{};
    e.band_center_freq1 = 5210;
    e.tx_gain[0] = 12;
    // The index is transmit chain * 4 + receive chain, so these two lines fill elements 1 and 4.
    e.cal_data[0 * 4 + 1] = 7; /* transmit chain 0 to receive chain 1 */
    e.cal_data[1 * 4 + 0] = 9; /* transmit chain 1 to receive chain 0 */
    // Each value has the bit of the receive chain filled above: 2 is bit 1, 1 is bit 0.
    e.cal_done[0] = 2;
    e.cal_done[1] = 1;
    c->rx_mask = 3;
    wal_channel &ch = phyrf_cs_state_get()->cur_chan;
    struct row {
        uint8_t valid;
        uint16_t freq1;
        // Serves both as the logged request flag and as the number of captures added.
        uint32_t have;
    } rows[] = {{1, 5210, 1}, {0, 5210, 0}, {1, 5180, 0}};
    for (const row &r : rows) {
        // The trace number joins both inputs: 15210, 5210, then 15180.
        SCOPED_TRACE(r.freq1 + 10000 * r.valid);
        e.valid = r.valid;
        ch.band_center_freq1 = r.freq1;
        // Captures pile up across the rows, since the double clears them only at test start, so
        // the growth is checked.
        const size_t before = wal_wifiradar_captures().size();
        const uint32_t seq = log_records::mark();
        wal_wifiradar_cal_complete(0, 1, 1);
        EXPECT_EQ(log_records::of(seq, kCalComplete), (std::vector<std::vector<uint32_t>>{{0, 1, r.have}}));
        const std::vector<wal_wifiradar_capture> caps = wal_wifiradar_captures();
        // Fatal on a mismatch, so back() below never runs on an empty vector.
        ASSERT_EQ(caps.size(), before + r.have);
        if (r.have == 0)
            continue;
        EXPECT_EQ(caps.back().mac_id, 0u);
        EXPECT_EQ(caps.back().req.rx_chain_mask, 3u);
        // The gains come out by receive chain: 7 went to chain 1, 9 to chain 0.
        EXPECT_EQ(caps.back().req.calGains[1], 7u);
        EXPECT_EQ(caps.back().req.calGains[0], 9u);
        EXPECT_EQ(caps.back().req.tx_gain, 12);
    }
}

TEST_F(WalWifiRadar, AMacWithoutAPdevIsNotActiveAndSendsNothing)
{
    EXPECT_EQ(wal_wifiradar_pdev_active(7), 0u);
    const uint32_t seq = log_records::mark();
    phyrf_wr_training_pkt pkt{};
    wal_wifiradar_send_training_pkt(7, &pkt);
    // MAC 0 has no pdev here either, and the record is expected even with a null packet.
    wal_wifiradar_send_training_pkt(0, nullptr);
    EXPECT_EQ(log_records::of(seq, "wifiradar: no pdev for mac %d"), (std::vector<std::vector<uint32_t>>{{7}, {0}}));
}

}  // namespace
