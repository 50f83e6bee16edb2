// The DPD calibration of a home channel as the host sees it: wlanhost
// downloads a board whose PAPRD section enables DPD, brings WLAN up and
// starts an access point on 2412 MHz; the channel change's calibration
// sequence runs both DPD state machines, the PAPRD start timer's expiry
// runs the DPD state machine (each state in the binary log), its training
// frames go to the transmit path (message 71 to "WLAN TAC0", the packet's
// DPD start TLV and completion back to "WLAN RT0"), and each completion
// runs the machine on.  The radio model's PAPRD block never reports a
// trained table, so each frame is retried until the retry limit tears the
// calibration down and the host's DPD status query keeps answering not
// valid.  On the host's default board, which has no DPD, no DPD state
// machine runs at all.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "host/bdf_image.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::in_order;
using wlanhost_lines::read_text;

const char *const kScript = "wlan up\n"
                            "wmi init vdevs=4 peers=32\n"
                            "pdev dpd-status\n"
                            "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                            "vdev start 0 freq=2412 width=20 streams=1\n"
                            "sleep 5s\n"
                            "pdev dpd-status\n"
                            "vdev stop 0\n"
                            "vdev down 0\n"
                            "log wait\n"
                            "vdev delete 0\n"
                            "wlan down\n";

/* The host's default board with the PAPRD section's DPD enable set. */
std::string dpd_board(const std::string &name)
{
    std::vector<uint8_t> img = host::bdf_default_image();
    const size_t at = host::kBdfPaprdAt & ~(size_t)1;
    const uint16_t word = (uint16_t)(img[at] | img[at + 1] << 8);
    const uint16_t en =
        (host::kBdfPaprdAt & 1) != 0 ? (uint16_t)((word & 0x00FF) | 0x0100) : (uint16_t)((word & 0xFF00) | 1);
    host::bdf_put16(img, at, en);
    const std::string path = test_support::run_path(name + ".bdf");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(img.data()), (std::streamsize)img.size());
    return path;
}

std::vector<std::string> dpd_answers(const std::string &out)
{
    std::vector<std::string> v;
    for (size_t at = out.find("dpd status pdev "); at != std::string::npos; at = out.find("dpd status pdev ", at + 1))
        v.push_back(out.substr(at, out.find('\n', at) - at));
    return v;
}

TEST(DpdCalE2E, AHomeChannelOfABoardWithDpdIsCalibratedAndTheHostLearnsItsStatus)
{
    wlanhost_run::options o;
    o.pcap = true;
    o.extra = {"--bdf", dpd_board("dpd_cal")};
    /* Each training frame waits for the radio's PAPRD block twice (its
     * start and its data): the host waits for the calibration's end. */
    std::string script = kScript;
    script.replace(script.find("sleep 5s\n"), 9, "log grep Aborting and=Retries.\n");
    const wlanhost_run::result r = wlanhost_run::run("dpd_cal", script, o);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("== vdev 0: started"), std::string::npos) << r.out;
    const std::vector<std::string> dpd = dpd_answers(r.out);
    ASSERT_EQ(dpd.size(), 2u) << r.out;
    EXPECT_EQ(dpd[0], "dpd status pdev 1: not valid");
    EXPECT_EQ(dpd[1], "dpd status pdev 1: not valid") << "no table trained";

    const std::string l = read_text(r.log);
    EXPECT_EQ(count_of(l, "phyrf_cal_RunDPDCalibration : "), 1u) << l;
    EXPECT_EQ(count_of(l, "PAPRD: Start Calibration : 300 ms Timer expired"), 1u) << l;
    /* The start runs 5, 7, 0, 2; each retried frame 0, 2; the limit 0, 4. */
    for (const char *state : {"PAPRD:SM state 5", "PAPRD:SM state 7", "PAPRD:SM state 4"})
        EXPECT_EQ(count_of(l, std::string(state) + "\n"), 1u) << state << "\n" << l;
    EXPECT_EQ(count_of(l, "PAPRD:SM state 2\n"), 6u) << l;
    EXPECT_EQ(count_of(l, "PAPRD:SM state 0\n"), 7u) << l;
    /* Every training frame was taken by the transmit path and put on the
     * air: its DPD start TLV and its completion came back. */
    EXPECT_EQ(count_of(l, " PAPRD: XmitTrainingFrame tx_count "), 6u) << l;
    EXPECT_EQ(count_of(l, " PAPRD: XmitTrainingFrame failed."), 0u) << l;
    EXPECT_EQ(count_of(l, "PAPRD dpd start tlv event : start evt latency "), 6u) << l;
    EXPECT_EQ(count_of(l, "PAPRD: phyrf_mc_SendTxCompletion(phy 0) : channel 2412, txchain 0, table 0"), 6u) << l;
    /* Every frame went out (completion status 0): the retries are the
     * untrained tables', none a transmission error. */
    EXPECT_EQ(count_of(l, "PAPRD: Aborting Excess Retries. retry_dpd 6, Tx_Err 0"), 1u) << l;
    EXPECT_EQ(count_of(l, "cal abort_ppdu 0, status 0, retry_cnt "), 6u) << l;
    EXPECT_EQ(count_of(l, "PAPRD: Paprd Done status is 0 and phyId is 0"), 1u) << l;
    /* The teardown logs, twice, the transmit path's PAPRD statistics over
     * the calibration: the six frames queued. */
    EXPECT_EQ(count_of(l, "PAPRD:Tx stats : "), 2u * 9u) << l;
    EXPECT_EQ(count_of(l, "PAPRD:Tx stats : hw_queued 6\n"), 2u) << l;

    /* On the air: each 9000-byte training frame as six MPDUs of the
     * calibration buffer (1500 bytes, frame control 0, the pdev's address
     * first), at the rate its request chose: VHT MCS 5 at 20 MHz. */
    if (!test_support::have_tshark())
        return;
    const std::string air = wlanhost_run::tshark_fields(
        r.pcap, "-e wlan.fc -e wlan.ra -e frame.len -e radiotap.length -e radiotap.vht.mcs.0 -e radiotap.vht.bw");
    std::string want;
    for (int i = 0; i < 6 * 6; i++)
        want += "0x0000,02:0a:f5:10:20:30,1543,43,5,0\n";
    EXPECT_EQ(air, want) << l;
}

TEST(DpdCalE2E, EachTrainingFrameGoesOutOnTheChainItTrains)
{
    /* With both chains transmitting the calibration trains chain 0 (the
     * radio's tables never train, so it never gets to chain 1); with the
     * host's transmit chain mask set to the second chain alone it trains
     * chain 1.  Each training frame's MPDUs go out on the chain trained:
     * radiotap's antenna of every MPDU on the air. */
    struct chain_case {
        const char *what;
        const char *set; /* pdev param lines before the vdev starts */
        uint32_t chain;
    };
    const chain_case cases[] = {
        {"both chains", "pdev param 1 3\n", 0},
        {"the second chain", "pdev param 1 2\n", 1},
    };
    for (const chain_case &cc : cases) {
        SCOPED_TRACE(cc.what);
        const std::string name = "dpd_chain_" + std::to_string(cc.chain);
        wlanhost_run::options o;
        o.pcap = true;
        o.extra = {"--bdf", dpd_board(name)};
        std::string script = kScript;
        script.replace(script.find("sleep 5s\n"), 9, "log grep Aborting and=Retries.\n");
        script.insert(script.find("vdev create 0"), cc.set);
        const wlanhost_run::result r = wlanhost_run::run(name, script, o);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        const std::string l = read_text(r.log);
        EXPECT_EQ(count_of(l,
                           "PAPRD: phyrf_mc_SendTxCompletion(phy 0) : channel 2412, txchain " +
                               std::to_string(cc.chain) + ", table 0"),
                  6u)
            << l;
        if (!test_support::have_tshark())
            continue;
        const std::string air = wlanhost_run::tshark_fields(r.pcap, "-e wlan.fc -e radiotap.antenna");
        std::string want;
        for (int i = 0; i < 6 * 6; i++)
            want += "0x0000," + std::to_string(cc.chain) + "\n";
        EXPECT_EQ(air, want) << l;
    }
}

TEST(DpdCalE2E, TheDefaultBoardHasNoDpd)
{
    const wlanhost_run::result r = wlanhost_run::run("dpd_none", kScript);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> dpd = dpd_answers(r.out);
    ASSERT_EQ(dpd.size(), 2u) << r.out;
    EXPECT_EQ(dpd[0], "dpd status pdev 1: not valid");
    EXPECT_EQ(dpd[1], "dpd status pdev 1: not valid");
    const std::string l = read_text(r.log);
    EXPECT_EQ(count_of(l, "PAPRD:SM state"), 0u) << l;
}

/* A DPD request (phydbg 78: PHY 0, 1 starts, anything else stops) on a
 * board without DPD is answered at once with status 0, unasked; a stop
 * request only marks the host as waiting. */
TEST(DpdCalE2E, ADpdRequestOnABoardWithoutDpdIsAnsweredAtOnce)
{
    const char *const script = "wlan up\n"
                               "wmi init vdevs=4 peers=32\n"
                               "vdev create 0 ap mac=02:0a:f5:10:20:32\n"
                               "vdev start 0 freq=2412 width=20 streams=1\n"
                               "phydbg 78 0 5\n"
                               "sleep 1s\n"
                               "phydbg 78 0 1\n"
                               "sleep 1s\n"
                               "vdev stop 0\n"
                               "vdev down 0\n"
                               "log wait\n"
                               "vdev delete 0\n"
                               "wlan down\n";
    const wlanhost_run::result r = wlanhost_run::run("dpd_request", script);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const size_t stop = r.out.find("unit test: vdev 0 module 0x43 args [0x4e 0 5]");
    const size_t start = r.out.find("unit test: vdev 0 module 0x43 args [0x4e 0 1]");
    ASSERT_NE(stop, std::string::npos) << r.out;
    ASSERT_NE(start, std::string::npos) << r.out;
    const size_t event = r.out.find("PDEV_GET_DPD_STATUS_EVENTID");
    ASSERT_NE(event, std::string::npos) << r.out;
    EXPECT_GT(event, start) << "the stop request sends nothing\n" << r.out;
    EXPECT_EQ(dpd_answers(r.out), std::vector<std::string>{"dpd status pdev 1: not valid"}) << r.out;
    const std::string l = read_text(r.log);
    EXPECT_EQ(count_of(l, "PAPRD: Channel = 2412, dpd_enable = 0"), 1u) << l;
    EXPECT_EQ(count_of(l, "PAPRD: Channel = 2412, dpd_enable = 1"), 1u) << l;
    EXPECT_EQ(count_of(l, "PAPRD:SM state"), 0u) << l;
}

/* The image time (µs) of the log line holding what, -1 when none. */
long long log_time_us(const std::string &log, const std::string &what)
{
    const size_t at = log.find(what);
    if (at == std::string::npos)
        return -1;
    const size_t line = log.rfind('\n', at) + 1;
    return std::llround(std::strtod(log.c_str() + line, nullptr) * 1e6);
}

/* The image time (µs) of the first line that the thread of the line
 * holding what logs after it, -1 when none. */
long long next_line_time_us(const std::string &log, const std::string &what)
{
    const size_t at = log.find(what);
    if (at == std::string::npos)
        return -1;
    const size_t line = log.rfind('\n', at) + 1;
    const size_t tid = log.find(' ', line);
    const std::string thread = log.substr(tid, log.find(' ', tid + 1) - tid + 1); /* " T1 " */
    for (size_t next = log.find('\n', at); next != std::string::npos; next = log.find('\n', next + 1)) {
        const size_t eol = log.find('\n', next + 1);
        const std::string l = log.substr(next + 1, eol == std::string::npos ? std::string::npos : eol - next - 1);
        const size_t sp = l.find(' ');
        if (sp != std::string::npos && l.compare(sp, thread.size(), thread) == 0)
            return std::llround(std::strtod(l.c_str(), nullptr) * 1e6);
    }
    return -1;
}

/* A stop request before the calibration ends leaves the host waiting,
 * and the calibration's end answers it unasked; the untrained tables arm
 * the recovery, which on the virtual clock runs the DPD calibration again
 * one minute after the first one's end.  The recovery timer is armed last
 * in the teardown, after the status event and the temperature supervision
 * have started; until "clock stop" the clock moves with the host's real
 * time and the pace of the image's work, so on a loaded machine it may
 * move between the calibration's verdict and the arming: the minute is
 * counted from the arming, which lies between the teardown's last line
 * and the next line of its thread. */
TEST(DpdCalE2E, AnUntrainedCalibrationAnswersTheWaitingHostAndIsRetriedAMinuteLater)
{
    const char *const script = "wlan up\n"
                               "wmi init vdevs=4 peers=32\n"
                               "vdev create 0 ap mac=02:0a:f5:10:20:33\n"
                               "vdev start 0 freq=2412 width=20 streams=1 interval=1000\n"
                               "phydbg 78 0 5\n"
                               "log grep Aborting and=Retries.\n"
                               "clock stop\n"
                               "clock step 0 count=58\n"
                               "clock run\n"
                               "sleep 1s\n"
                               "pdev dpd-status\n"
                               "vdev stop 0\n"
                               "vdev down 0\n"
                               "log wait\n"
                               "vdev delete 0\n"
                               "wlan down\n";
    wlanhost_run::options o;
    o.before = {"--virtual-clock"};
    o.extra = {"--bdf", dpd_board("dpd_recovery")};
    const wlanhost_run::result r = wlanhost_run::run("dpd_recovery", script, o);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(dpd_answers(r.out),
              (std::vector<std::string>{"dpd status pdev 1: not valid", "dpd status pdev 1: not valid"}))
        << r.out;
    EXPECT_TRUE(in_order(r.out,
                         {"unit test: vdev 0 module 0x43 args [0x4e 0 5]",
                          "dpd status pdev 1: not valid",
                          "== clock: stands",
                          "pdev dpd status: pdev 1",
                          "dpd status pdev 1: not valid"}));

    const std::string l = read_text(r.log);
    EXPECT_TRUE(in_order(l,
                         {"PAPRD: Channel = 2412, dpd_enable = 0",
                          "PAPRD: Paprd Done status is 0 and phyId is 0",
                          "PAPRD: pPaprdStruct->recover_dpd = 1 and pPaprdStruct->dpd_recovery_count = 0",
                          "WMI: WMI_PDEV_GET_DPD_STATUS_EVENTID pdev_id 1 ev->dpd_status 0",
                          "PAPRD: temp_recal_timer started. tempRecalcount 0, phyId 0",
                          "PAPRD : dpd_recovery_timer_handler_0 PHY id 0",
                          "PAPRD : Recovery DPD cal triggered pPaprdStruct->dpd_recovery_count = 1",
                          "phyrf_cal_RunDPDCalibration : ",
                          "PAPRD: Start Calibration : 300 ms Timer expired"}))
        << l;
    const long long end = log_time_us(l, "PAPRD: Paprd Done status is 0 and phyId is 0");
    const long long armed_after = log_time_us(l, "PAPRD: temp_recal_timer started.");
    const long long armed_before = next_line_time_us(l, "PAPRD: temp_recal_timer started.");
    const long long fired = log_time_us(l, "PAPRD : dpd_recovery_timer_handler_0");
    ASSERT_GE(end, 0) << l;
    ASSERT_GE(armed_after, end) << l;
    ASSERT_GE(armed_before, armed_after) << l;
    ASSERT_GE(fired, 0) << l;
    EXPECT_GE(fired - armed_after, 60000000LL) << "one minute on the image's clock after the arming\n" << l;
    EXPECT_LE(fired - armed_before, 60000000LL) << "one minute on the image's clock after the arming\n" << l;
    EXPECT_EQ(count_of(l, "PAPRD : Recovery DPD cal triggered"), 1u) << l;
    EXPECT_EQ(count_of(l, "phyrf_cal_RunDPDCalibration : "), 2u) << l;
    EXPECT_EQ(count_of(l, "PAPRD: Start Calibration : 300 ms Timer expired"), 2u) << l;
}

/* A second home channel within the start delay of the first one's DPD
 * calibration: its channel change cancels the armed start timer, and only
 * the new channel's calibration starts. */
TEST(DpdCalE2E, AChannelChangeWithinTheStartDelayCancelsTheEarlierChannelsStart)
{
    const char *const script = "wlan up\n"
                               "wmi init vdevs=4 peers=32\n"
                               "vdev create 0 ap mac=02:0a:f5:10:20:34\n"
                               "vdev create 1 ap mac=02:0a:f5:10:20:35\n"
                               "vdev start 0 freq=2412 width=20 streams=1\n"
                               "vdev stop 0\n"
                               "vdev start 1 freq=2437 width=20 streams=1\n"
                               "sleep 5s\n"
                               "vdev stop 1\n"
                               "vdev down 1\n"
                               "log wait\n"
                               "vdev delete 1\n"
                               "vdev delete 0\n"
                               "wlan down\n";
    wlanhost_run::options o;
    o.before = {"--virtual-clock"};
    o.extra = {"--bdf", dpd_board("dpd_cancel")};
    const wlanhost_run::result r = wlanhost_run::run("dpd_cancel", script, o);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    ASSERT_NE(r.out.find("== vdev 1: started"), std::string::npos) << r.out;
    const std::string l = read_text(r.log);
    EXPECT_TRUE(in_order(l,
                         {"WAL_CHAN_CHANGE PAPRD phyId 0 : bHomeChan 1 channel 2412 calChannel 0 timerActive 0",
                          "phyrf_cal_RunDPDCalibration : ",
                          "WAL_CHAN_CHANGE PAPRD phyId 0 : bHomeChan 1 channel 2437 calChannel 2412 timerActive 1",
                          "PAPRD Calibration : Cancel Timer channel 2437 home chan 1",
                          "phyrf_cal_RunDPDCalibration : ",
                          "PAPRD: Start Calibration : 300 ms Timer expired",
                          "PAPRD: phyrf_mc_SendTxCompletion(phy 0) : channel 2437"}))
        << l;
    EXPECT_EQ(count_of(l, "PAPRD Calibration : Cancel Timer"), 1u) << l;
    EXPECT_EQ(count_of(l, "PAPRD: Start Calibration : 300 ms Timer expired"), 1u) << l;
    EXPECT_EQ(count_of(l, "PAPRD: phyrf_mc_SendTxCompletion(phy 0) : channel 2412"), 0u) << l;
}

}  // namespace
