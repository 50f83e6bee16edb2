// The factory test's receive test end to end on the virtual clock:
// wlanhost brings WLAN up in the factory test's mode and sends "ftm rx",
// answered by reply 21; the air then plays a capture of data frames, some
// of them with a bad FCS, on the test channel or beside it; "ftm
// rx-status" stops the reception and reply 19 reports the FCS-correct and
// FCS-error MPDUs the MAC counted since the start, the level of the
// counted frames and the channel's chains and sub-bands.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/rx_capture.h"
#include "tests/support/test_support.h"

namespace {

const uint8_t kTa[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x50};

/* One capture of 100 frames on 2437 MHz, every tenth with a bad FCS, at
 * -52 dBm on antenna 0 and -58 dBm on antenna 1, played three times: to a
 * receive beside it (nothing counted, no level), to a 20 MHz receive on
 * one chain and to an 80 MHz receive whose primary channel it is, on two
 * chains (two chains of four sub-bands, each chain's level on the primary
 * 20 MHz, the second of the four).  Each count starts with its receive. */
TEST(FtmRxE2e, TheStatusReplyCountsTheAirsFramesOnTheTestChannelSinceTheStart)
{
    const std::string in = test_support::run_path("ftm_rx_in.pcap");
    std::vector<test_support::rx_cap_frame> frames = test_support::rx_cap_data_run(kTa, 2437, 100, 10, -52);
    for (test_support::rx_cap_frame &f : frames)
        f.antennas = {-52, -58};
    ASSERT_TRUE(test_support::rx_cap_write(in, frames));
    struct row {
        const char *rx_args;
        const char *reply; /* reply 19 as wlanhost prints it */
    };
    const row rows[] = {
        {"freq=2462 chainmask=1",
         "== ftm reply rx-status 19: phy=0 report=1 ok=0 fail=0 level=-128 chainmask=1 bw=0 chains=1 subbands=1 "
         "levels=-128 rts=0 cts=0\n"},
        {"freq=2437 chainmask=1",
         "== ftm reply rx-status 19: phy=0 report=1 ok=90 fail=10 level=-52 chainmask=1 bw=0 chains=1 subbands=1 "
         "levels=-52 rts=0 cts=0\n"},
        {"freq=2447 wlanmode=9 chainmask=3",
         "== ftm reply rx-status 19: phy=0 report=1 ok=90 fail=10 level=-52 chainmask=3 bw=2 chains=2 subbands=4 "
         "levels=-128,-52,-128,-128,-128,-58,-128,-128 rts=0 cts=0\n"},
    };
    const std::string script = test_support::run_path("ftm_rx.wlh");
    std::ofstream s(script);
    s << "wlan up mode=ftm\nwmi init vdevs=16 peers=512\n";
    std::vector<std::string> want = {"== WLAN is up in mode 1"};
    for (const row &w : rows) {
        s << "ftm rx " << w.rx_args << "\nair rx-pcap\nftm rx-status\n";
        want.push_back("== ftm reply rx 21: phy=0 status=0 mode=1");
        want.push_back(w.reply);
    }
    s << "wlan down\n";
    s.close();
    const wlanhost_lines::run_result r =
        wlanhost_lines::run("ftm_rx", {"--virtual-clock", "--script", script, "--rx-pcap", in});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, want)) << r.out;
}

/* A receive that selects one rate counts the air's good frames at that
 * rate into its record, and the status reply carries the finalised
 * record's frames, rate bit and mean RSSI beside the run's counts: the 90
 * good frames of the air's 100 (6 Mbit/s, -52 dBm on chain 0, no reading
 * on chain 1) for group 0 bit 8, and for slot 4 named alone (no rate bit
 * kept).  With two rates selected the frames count into the record of
 * their own rate, 6 Mbit/s, which the status reports first. */
TEST(FtmRxE2e, TheStatusReplyCarriesTheSelectedRatesRecord)
{
    const std::string in = test_support::run_path("ftm_rx_rate_in.pcap");
    ASSERT_TRUE(test_support::rx_cap_write(in, test_support::rx_cap_data_run(kTa, 2437, 100, 10, -52)));
    struct row {
        const char *rx_args;
        const char *reply;
    };
    const row rows[] = {
        {"masks=0x100,0,0",
         "== ftm reply rx-status 19: phy=0 report=1 ok=90 fail=10 level=-52 chainmask=1 bw=0 chains=1 subbands=1 "
         "levels=-52 rts=0 cts=0 frames=90 rate-bit=8 rssi=-52 chain-rssi=-52,0 evm=0,0"},
        {"masks=4 rate-flags=64",
         "== ftm reply rx-status 19: phy=0 report=1 ok=90 fail=10 level=-52 chainmask=1 bw=0 chains=1 subbands=1 "
         "levels=-52 rts=0 cts=0 frames=90 rate-bit=0 rssi=-52 chain-rssi=-52,0 evm=0,0"},
        {"masks=0x300,0,0",
         "== ftm reply rx-status 19: phy=0 report=1 ok=90 fail=10 level=-52 chainmask=1 bw=0 chains=1 subbands=1 "
         "levels=-52 rts=0 cts=0 frames=90 rate-bit=8 rssi=-52 chain-rssi=-52,0 evm=0,0"},
    };
    const std::string script = test_support::run_path("ftm_rx_rate.wlh");
    std::ofstream s(script);
    s << "wlan up mode=ftm\nwmi init vdevs=16 peers=512\n";
    std::vector<std::string> want = {"== WLAN is up in mode 1"};
    for (const row &w : rows) {
        s << "ftm rx freq=2437 chainmask=1 " << w.rx_args << "\nair rx-pcap\nftm rx-status release=1\n";
        want.push_back("== ftm reply rx 21: phy=0 status=0 mode=1");
        want.push_back(w.reply);
    }
    s << "wlan down\n";
    s.close();
    const wlanhost_lines::run_result r =
        wlanhost_lines::run("ftm_rx_rate", {"--virtual-clock", "--script", script, "--rx-pcap", in});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, want)) << r.out;
}

/* The air plays frames at two rates to a receive that selects both: each
 * good frame counts into the record of its own rate, with its RSSI, and
 * each status takes the next record: 6 Mbit/s (group 0 bit 8) with the
 * 27 good frames of 30 at -52/-58 dBm, then 54 Mbit/s (bit 15) with 12 at
 * -61/-67 dBm; a third status finds none left.  The run's own fields
 * (the MAC's counts since the start) cover both rates: 39 good frames,
 * their mean level -54 (truncated).  The pilot EVM report of
 * every PPDU (one stream, 8 pilots at 20 dB) enters the first record
 * finalised: each pilot -200 (tenths of a dB, negated) and chain 0's mean
 * of the history rows -200. */
TEST(FtmRxE2e, EachGoodFrameCountsIntoTheRecordOfItsRate)
{
    const std::string in = test_support::run_path("ftm_rx_two_rates.pcap");
    std::vector<test_support::rx_cap_frame> frames = test_support::rx_cap_data_run(kTa, 2437, 30, 10, -52);
    for (test_support::rx_cap_frame &f : frames)
        f.antennas = {-52, -58};
    for (test_support::rx_cap_frame f : test_support::rx_cap_data_run(kTa, 2437, 12, 0, -61)) {
        f.phy.mcs = 4; /* 54 Mbit/s */
        f.antennas = {-61, -67};
        frames.push_back(f);
    }
    ASSERT_TRUE(test_support::rx_cap_write(in, frames));
    const std::string script = test_support::run_path("ftm_rx_two_rates.wlh");
    std::ofstream(script) << "wlan up mode=ftm\n"
                          << "wmi init vdevs=16 peers=512\n"
                          << "ftm rx freq=2437 chainmask=3 masks=0x8100,0,0\n"
                          << "air pilot-evm 1 8 db=20 step=0\n"
                          << "air rx-pcap\n"
                          << "ftm rx-status release=1\n"
                          << "ftm rx-status release=1\n"
                          << "ftm rx-status release=1\n"
                          << "wlan down\n";
    const wlanhost_lines::run_result r =
        wlanhost_lines::run("ftm_rx_two_rates", {"--virtual-clock", "--script", script, "--rx-pcap", in});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    /* wlanhost prints the first 16 of the 64 pilots. */
    const std::string pilots = "-200,-200,-200,-200,-200,-200,-200,-200,0,0,0,0,0,0,0,0,... (64)";
    EXPECT_TRUE(wlanhost_lines::in_order(
        r.out,
        {"== ftm reply rx 21: phy=0 status=0 mode=1",
         "== ftm reply rx-status 19: phy=0 report=1 ok=39 fail=3 level=-54 chainmask=3 bw=0 chains=2 subbands=1 "
         "levels=-54,-60 rts=0 cts=0 frames=27 rate-bit=8 rssi=-52 chain-rssi=-52,-58 evm=-200,0 pilot-evm=" +
             pilots + "\n",
         "== ftm reply rx-status 19: phy=0 report=1 ok=0 fail=0 level=-128 chainmask=3 bw=0 chains=2 subbands=1 "
         "levels=-128,-128 rts=0 cts=0 frames=12 rate-bit=15 rssi=-61 chain-rssi=-61,-67 evm=",
         "== ftm reply rx-status 19: phy=0 report=0"}))
        << r.out;
}

/* A stop through command 17 (receive mode 2) answers reply 21 with the
 * per-rate report of the run it ended: a run of good and failed frames
 * puts the selected rate's code in the first mask only, a run of failed
 * frames only puts it in both masks with the failed count. */
TEST(FtmRxE2e, AStopByTheReceiveCommandAnswersThePerRateReport)
{
    const std::string mixed = test_support::run_path("ftm_rx_stop_mixed.pcap");
    const std::string bad = test_support::run_path("ftm_rx_stop_bad.pcap");
    ASSERT_TRUE(test_support::rx_cap_write(mixed, test_support::rx_cap_data_run(kTa, 2437, 100, 10, -52)));
    ASSERT_TRUE(test_support::rx_cap_write(bad, test_support::rx_cap_data_run(kTa, 2437, 20, 1, -52)));
    struct row {
        const char *pcap;
        const char *reply;
    };
    const row rows[] = {
        {"mixed",
         "== ftm reply rx 21: phy=0 status=0 mode=2 ok=90 188=-52 125=10 138=90 82=256,0 83=0,0,0,0,0 170=0,0 "
         "171=0,0,0,0,0 139=0,0,0,0,90,0,"},
        {"bad",
         "== ftm reply rx 21: phy=0 status=0 mode=2 ok=0 188=-128 125=20 138=0 82=256,0 83=0,0,0,0,0 170=256,0 "
         "171=0,0,0,0,0 139=0,0,0,0,20,0,"},
    };
    for (const row &w : rows) {
        const std::string script = test_support::run_path(std::string("ftm_rx_stop_") + w.pcap + ".wlh");
        std::ofstream(script) << "wlan up mode=ftm\n"
                              << "wmi init vdevs=16 peers=512\n"
                              << "ftm rx freq=2437 chainmask=1 masks=0x100,0,0\n"
                              << "air rx-pcap\n"
                              << "ftm rx mode=2 freq=2437 chainmask=1\n"
                              << "wlan down\n";
        const wlanhost_lines::run_result r = wlanhost_lines::run(
            std::string("ftm_rx_stop_") + w.pcap,
            {"--virtual-clock", "--script", script, "--rx-pcap", std::string(w.pcap) == "bad" ? bad : mixed});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_TRUE(wlanhost_lines::in_order(r.out, {"== ftm reply rx 21: phy=0 status=0 mode=1", w.reply})) << r.out;
    }
}

/* The air plays frames at three rates to a receive that selects two of
 * them, and a stop through command 17 answers the per-rate report: each
 * frame that failed its FCS counts into the record of its own rate.  6
 * Mbit/s (code 8): 27 good frames of 30, which its first count reports;
 * 54 Mbit/s (code 15): 12 frames, every one failed, so the code is in
 * both masks with its 12; 12 Mbit/s, not selected: 4 failed frames that
 * count nowhere.  The run's own failed count (125) is the MAC's, all 19
 * on the channel. */
TEST(FtmRxE2e, EachFailedFrameCountsIntoTheRecordOfItsRate)
{
    std::vector<test_support::rx_cap_frame> frames = test_support::rx_cap_data_run(kTa, 2437, 30, 10, -52);
    const struct {
        uint8_t mcs; /* the capture's OFDM rate index */
        uint32_t n;
    } failed[] = {{4, 12}, {2, 4}};
    for (const auto &w : failed)
        for (test_support::rx_cap_frame f : test_support::rx_cap_data_run(kTa, 2437, w.n, 1, -52)) {
            f.phy.mcs = w.mcs;
            frames.push_back(f);
        }
    const std::string in = test_support::run_path("ftm_rx_failed_rates.pcap");
    ASSERT_TRUE(test_support::rx_cap_write(in, frames));
    const std::string script = test_support::run_path("ftm_rx_failed_rates.wlh");
    std::ofstream(script) << "wlan up mode=ftm\n"
                          << "wmi init vdevs=16 peers=512\n"
                          << "ftm rx freq=2437 chainmask=1 masks=0x8100,0,0\n"
                          << "air rx-pcap\n"
                          << "ftm rx mode=2 freq=2437 chainmask=1\n"
                          << "wlan down\n";
    const wlanhost_lines::run_result r =
        wlanhost_lines::run("ftm_rx_failed_rates", {"--virtual-clock", "--script", script, "--rx-pcap", in});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(
        r.out,
        {"== ftm reply rx 21: phy=0 status=0 mode=1",
         "== ftm reply rx 21: phy=0 status=0 mode=2 ok=27 188=-52 125=19 138=27 82=" +
             std::to_string(1u << 8 | 1u << 15) + ",0 83=0,0,0,0,0 170=" + std::to_string(1u << 15) +
             ",0 171=0,0,0,0,0 139=0,0,0,0,27,0,0," + std::to_string(12u << 16) + ","}))
        << r.out;
}

/* No receive rate position stands for an HE or EHT rate, so HE and EHT
 * frames count into no rate's record, good or failed, even beside the one
 * selected rate of their MCS and streams (HT MCS 7, code 19, alone in the
 * selection): the per-rate report of the stop holds that rate's 10 good
 * frames only, while the run's own counts (97, 125) are the MAC's, which
 * take every frame on the channel. */
TEST(FtmRxE2e, HeAndEhtFramesCountOnlyInTheRunsOwnCounts)
{
    std::vector<test_support::rx_cap_frame> frames;
    const struct {
        uint8_t preamble;
        uint32_t n, bad_every;
    } runs[] = {{2, 10, 0}, {4, 8, 4}, {5, 6, 3}};
    for (const auto &w : runs)
        for (test_support::rx_cap_frame f : test_support::rx_cap_data_run(kTa, 5180, w.n, w.bad_every, -52)) {
            f.phy.preamble = w.preamble;
            f.phy.mcs = 7;
            f.phy.nss = 1;
            frames.push_back(f);
        }
    const std::string in = test_support::run_path("ftm_rx_he_eht.pcap");
    ASSERT_TRUE(test_support::rx_cap_write(in, frames));
    const std::string script = test_support::run_path("ftm_rx_he_eht.wlh");
    std::ofstream(script) << "wlan up mode=ftm\n"
                          << "wmi init vdevs=16 peers=512\n"
                          << "ftm rx freq=5180 chainmask=1 masks=0x800000,0,0\n"
                          << "air rx-pcap\n"
                          << "ftm rx mode=2 freq=5180 chainmask=1\n"
                          << "wlan down\n";
    const wlanhost_lines::run_result r =
        wlanhost_lines::run("ftm_rx_he_eht", {"--virtual-clock", "--script", script, "--rx-pcap", in});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(
        r.out,
        {"== ftm reply rx 21: phy=0 status=0 mode=1",
         "== ftm reply rx 21: phy=0 status=0 mode=2 ok=20 188=-52 125=4 138=20 82=" + std::to_string(1u << 23) +
             ",0 83=0,0,0,0,0 170=0,0 171=0,0,0,0,0 139=0,0,0,0,0,0,0,0,0,0,0," + std::to_string(10u << 16) + ",0,"}))
        << r.out;
}

/* Without a running reception the status reply carries no report, and a
 * second stop after the first finds nothing to count. */
TEST(FtmRxE2e, AStatusWithoutAReceptionCarriesNoReport)
{
    const std::string script = test_support::run_path("ftm_rx_none.wlh");
    std::ofstream(script) << "wlan up mode=ftm\n"
                          << "wmi init vdevs=16 peers=512\n"
                          << "ftm rx-status\n"
                          << "ftm rx freq=2412 chainmask=1\n"
                          << "ftm rx-status\n"
                          << "ftm rx-status\n"
                          << "wlan down\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run("ftm_rx_none", {"--virtual-clock", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(
        r.out,
        {"== ftm reply rx-status 19: phy=0 report=0",
         "== ftm reply rx 21: phy=0 status=0 mode=1",
         "== ftm reply rx-status 19: phy=0 report=1 ok=0 fail=0 level=-128 chainmask=1 bw=0 chains=1 subbands=1 "
         "levels=-128 rts=0 cts=0",
         "== ftm reply rx-status 19: phy=0 report=0"}))
        << r.out;
}

/* The status reply counts the good RTS and CTS frames the MAC received on
 * the test channel since the start (each also a good MPDU): a failed RTS
 * is only a failed MPDU, and the frames of a neighbouring channel count
 * nowhere. */
TEST(FtmRxE2e, TheStatusReplyCountsTheGoodRtsAndCtsFrames)
{
    const uint8_t ra[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x60};
    std::vector<test_support::rx_cap_frame> frames = test_support::rx_cap_data_run(kTa, 2437, 20, 10, -52);
    struct ctl {
        uint32_t mhz;
        bool rts, bad_fcs;
    };
    const ctl ctls[] = {{2437, true, false},
                        {2437, false, false},
                        {2437, true, false},
                        {2437, true, true},
                        {2462, true, false},
                        {2437, false, false},
                        {2462, false, false},
                        {2437, true, false}};
    for (const ctl &c : ctls) {
        test_support::rx_cap_frame f = frames[0];
        f.mhz = c.mhz;
        f.bad_fcs = c.bad_fcs;
        f.frame = c.rts ? test_support::rx_cap_rts(ra, kTa) : test_support::rx_cap_cts(ra);
        frames.push_back(f);
    }
    const std::string in = test_support::run_path("ftm_rx_rts_in.pcap");
    ASSERT_TRUE(test_support::rx_cap_write(in, frames));
    const std::string script = test_support::run_path("ftm_rx_rts.wlh");
    std::ofstream(script) << "wlan up mode=ftm\n"
                          << "wmi init vdevs=16 peers=512\n"
                          << "ftm rx freq=2437 chainmask=1\n"
                          << "air rx-pcap\n"
                          << "ftm rx-status\n"
                          << "wlan down\n";
    const wlanhost_lines::run_result r =
        wlanhost_lines::run("ftm_rx_rts", {"--virtual-clock", "--script", script, "--rx-pcap", in});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(
        wlanhost_lines::in_order(r.out,
                                 {"== ftm reply rx 21: phy=0 status=0 mode=1",
                                  "== ftm reply rx-status 19: phy=0 report=1 ok=23 fail=3 level=-52 chainmask=1 "
                                  "bw=0 chains=1 subbands=1 levels=-52 rts=3 cts=2"}))
        << r.out;
}

/* The channel set-up (command 44) stops a running reception before it
 * sets up its channel: the air's frames on the old channel then count
 * nowhere, and the status finds no reception to report. */
TEST(FtmRxE2e, TheChannelSetUpStopsARunningReceptionFirst)
{
    const std::string in = test_support::run_path("ftm_rx_config_in.pcap");
    ASSERT_TRUE(test_support::rx_cap_write(in, test_support::rx_cap_data_run(kTa, 2437, 20, 2, -52)));
    const std::string script = test_support::run_path("ftm_rx_config.wlh");
    std::ofstream(script) << "wlan up mode=ftm\n"
                          << "wmi init vdevs=16 peers=512\n"
                          << "ftm rx freq=2437 chainmask=1\n"
                          << "ftm config freq=2462\n"
                          << "air rx-pcap\n"
                          << "ftm rx-status\n"
                          << "wlan down\n";
    const wlanhost_lines::run_result r =
        wlanhost_lines::run("ftm_rx_config", {"--virtual-clock", "--script", script, "--rx-pcap", in});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out,
                                         {"== ftm reply rx 21: phy=0 status=0 mode=1",
                                          "== ftm reply cmd-status 13: cmd=44 phy=0 status=0",
                                          "== ftm reply rx-status 19: phy=0 report=0"}))
        << r.out;
}

}  // namespace
