// The WAL's side of the WiFi-radar calibration: the end report builds the
// capture request of the calibrated channel from the calibration's channel
// list, and a MAC without a pdev neither counts as active nor sends.
#include <gtest/gtest.h>

#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_wifiradar.h"
#include "wal/wal_wifiradar.h"

namespace {

class WalWifiRadar : public ::testing::Test {
protected:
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
    e = phyrf_wr_chan_entry{};
    e.band_center_freq1 = 5210;
    e.tx_gain[0] = 12;
    e.cal_data[0 * 4 + 1] = 7; /* transmit chain 0 to receive chain 1 */
    e.cal_data[1 * 4 + 0] = 9; /* transmit chain 1 to receive chain 0 */
    e.cal_done[0] = 2;
    e.cal_done[1] = 1;
    c->rx_mask = 3;
    wal_channel &ch = phyrf_cs_state_get()->cur_chan;
    struct row {
        uint8_t valid;
        uint16_t freq1;
        uint32_t have;
    } rows[] = {{1, 5210, 1}, {0, 5210, 0}, {1, 5180, 0}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.freq1 + 10000 * r.valid);
        e.valid = r.valid;
        ch.band_center_freq1 = r.freq1;
        const uint32_t before = wal_wifiradar_rec_get()->reports;
        wal_wifiradar_cal_complete(0, 1, 1);
        const wal_wifiradar_rec *rec = wal_wifiradar_rec_get();
        EXPECT_EQ(rec->reports, before + 1);
        EXPECT_EQ(rec->last_result, 1u);
        ASSERT_EQ(rec->have_request, r.have);
        if (r.have == 0)
            continue;
        EXPECT_EQ(rec->request.rx_chain_mask, 3u);
        EXPECT_EQ(rec->request.calGains[1], 7u);
        EXPECT_EQ(rec->request.calGains[0], 9u);
        EXPECT_EQ(rec->request.tx_gain, 12);
    }
}

TEST_F(WalWifiRadar, AMacWithoutAPdevIsNotActiveAndSendsNothing)
{
    EXPECT_EQ(wal_wifiradar_pdev_active(7), 0u);
    const uint32_t sent = wal_wifiradar_rec_get()->sent;
    phyrf_wr_training_pkt pkt{};
    wal_wifiradar_send_training_pkt(7, &pkt);
    wal_wifiradar_send_training_pkt(0, nullptr);
    EXPECT_EQ(wal_wifiradar_rec_get()->sent, sent);
}

}  // namespace
