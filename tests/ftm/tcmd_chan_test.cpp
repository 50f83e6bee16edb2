// The test command engine's channel builders: the plain builder maps the
// WLAN mode (and 2.4 GHz frequencies to their own PHY modes), the
// packet-type builder maps packet type, band and WLAN mode with its
// offsets, the 165 MHz channel, the 160 MHz board limit and the 6 GHz
// limit; anything unknown is PHY mode 33 with its log line.
#include <gtest/gtest.h>

#include "ftm/tcmd_chan.h"
#include "tests/wlan/wlan_log_capture.h"

namespace {

class TcmdChan : public ::testing::Test {
protected:
    void SetUp() override { saved_ = tcmdBoardCaps; }
    void TearDown() override { tcmdBoardCaps = saved_; }
    tcmd_board_caps saved_{};
};

TEST_F(TcmdChan, ThePlainBuilderMapsWlanModesAndFrequencies)
{
    struct row {
        uint32_t freq, wlan;
        uint32_t mhz, mode;
        const char *log;
    };
    const row rows[] = {
        {2437, 3, 2447, 7, nullptr},
        {2437, 0, 2437, 1, nullptr},
        {2484, 1, 2484, 5, nullptr},
        {2440, 0, 2440, 33, "ERROR: tcmd_get_channel: Invalid frequency %d"},
        {2437, 12, 2427, 33, "ERROR: tcmd_get_channel: 2.4G: Unknown WLAN mode %d"},
        {5180, 1, 5180, 4, nullptr},
        {5180, 3, 5190, 6, nullptr},
        {5210, 9, 5200, 10, nullptr},
        {5250, 30, 5200, 15, nullptr},
        {5250, 4, 5250, 33, "ERROR: tcmd_get_channel: Unknown WLAN mode %d"},
        {5182, 1, 5182, 33, "ERROR: tcmd_get_channel: Invalid frequency %d"},
        {6115, 1, 6115, 33, "ERROR: tcmd_get_channel: Invalid frequency %d"},
        {4920, 1, 4920, 0, nullptr},
    };
    for (const row &r : rows) {
        const uint32_t seq = wlan_log_mem_written();
        tcmd_channel c;
        tcmd_get_channel(r.freq, r.wlan, 0, &c, 0, 0);
        EXPECT_EQ(c.mhz, r.mhz) << r.freq << "/" << r.wlan;
        EXPECT_EQ(c.phy_mode, r.mode) << r.freq << "/" << r.wlan;
        EXPECT_EQ(c.band_center_freq1, r.freq);
        EXPECT_EQ(c.power, TCMD_CHAN_POWER_WORD);
        if (r.log != nullptr)
            EXPECT_EQ(wlan_test::logs_since(seq, r.log).size(), 1u) << r.freq << "/" << r.wlan;
    }
    /* 6 GHz once the pdev supports it; the flag argument sets bit 9. */
    tcmdBoardCaps.six_ghz = 1;
    tcmd_channel c;
    tcmd_get_channel(6115, 1, 0, &c, 0, 1);
    EXPECT_EQ(c.phy_mode, 4u);
    EXPECT_EQ(c.flags & TCMD_CHAN_F_ARG, TCMD_CHAN_F_ARG);
}

TEST_F(TcmdChan, ThePacketTypeBuilderMapsTypeBandAndWlanMode)
{
    struct row {
        uint32_t type, wlan, freq, freq2, misc;
        uint32_t mhz, mode, bcf1, bcf2;
        uint16_t flags_set;
    };
    const row rows[] = {
        {4, 9, 5210, 0, 0, 5200, 10, 5210, 0, TCMD_CHAN_F_HOME},
        {33, 30, 5250, 0, 0, 5200, 28, 5250, 0, TCMD_CHAN_F_HOME},
        {21, 1, 5732, 0, 0, 5732, 15, 5732, 0, TCMD_CHAN_F_165},
        {21, 1, 5732, 0, 1u << 12, 5732, 15, 5732, 0, 0x2000},
        {0, 5, 2412, 0, 0, 2412, 5, 2412, 0, TCMD_CHAN_F_HOME},
        {1, 1, 5180, 0, 1u << 16, 5180, 0, 5180, 0, TCMD_CHAN_F_AGILE},
        {8, 8, 5210, 0, 0, 5180, 18, 5210, 0, 0},
        {8, 21, 5210, 5530, 0, 5180, 19, 5210, 5530, 0},
        {8, 25, 5210, 5530, 0, 5500, 19, 5530, 5210, 0},
        {6, 0, 2412, 0, 0, 2412, 33, 2412, 0, 0},
    };
    for (const row &r : rows) {
        tcmd_channel c;
        tcmd_get_channel_newNode(r.freq, r.wlan, 0, &c, r.freq2, r.misc, r.type, 0);
        EXPECT_EQ(c.mhz, r.mhz) << r.type << "/" << r.wlan;
        EXPECT_EQ(c.phy_mode, r.mode) << r.type << "/" << r.wlan;
        EXPECT_EQ(c.band_center_freq1, r.bcf1) << r.type;
        EXPECT_EQ(c.band_center_freq2, r.bcf2) << r.type;
        EXPECT_EQ(c.flags & r.flags_set, r.flags_set) << r.type;
    }
}

TEST_F(TcmdChan, ThePacketTypeBuilderRefusesWhatTheBoardOrTheTypeDoesNotAllow)
{
    struct row {
        uint32_t type, wlan, freq;
        uint8_t bw160_disabled, six_ghz;
        const char *log;
    };
    const row rows[] = {
        {33, 30, 5250, 1, 0, "tcmd_get_channel_newNode: 160MHz BW is disabled in BDF"},
        {20, 1, 5732, 0, 0, "tcmd_get_channel_newNode: Invalid frequency %d"},
        {1, 1, 6115, 0, 0, "tcmd_get_channel_newNode: Invalid frequency %d"},
        {25, 1, 5180, 0, 0, "tcmd_get_channel_newNode: Invalid pktType %d"},
        {52, 1, 5180, 0, 0, "tcmd_get_channel_newNode: Invalid pktType %d"},
        {54, 1, 5180, 0, 0, "tcmd_get_channel_newNode: Invalid pktType %d"},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 1, "tcmd_get_channel_newNode: Invalid pktType %d"},
    };
    for (const row &r : rows) {
        tcmdBoardCaps.bw160_disabled = r.bw160_disabled;
        tcmdBoardCaps.six_ghz = r.six_ghz;
        const uint32_t seq = wlan_log_mem_written();
        tcmd_channel c;
        tcmd_get_channel_newNode(r.freq, r.wlan, 0, &c, 0, 0, r.type, 0);
        EXPECT_EQ(c.phy_mode, 33u) << r.type << "/" << r.freq;
        EXPECT_EQ(wlan_test::logs_since(seq, r.log).size(), 1u) << r.type << "/" << r.freq;
    }
    /* With 6 GHz support the same request is a channel. */
    tcmdBoardCaps.six_ghz = 1;
    tcmd_channel c;
    tcmd_get_channel_newNode(6115, 5, 0, &c, 0, 0, 1, 0);
    EXPECT_EQ(c.phy_mode, 4u);
}

}  // namespace
