// The factory test's transmit command end to end on the virtual clock:
// wlanhost brings WLAN up in the factory test's mode and sends "ftm tx"
// with a packet count; the reply 13 comes at once, and the count's data
// frames go from the packet generator through the MAC model onto the air
// and into the capture, which tshark reads: the request's BSS,
// destination and third addresses, QoS data, rising sequence numbers, the
// request's rate (by packet type an HE one), bandwidth and channel; mode
// 11 sends one packet.  A second command after the run ended is answered
// at once too: the engine stopped by itself.  The transmit status
// (command 15) stops runs, waits for the packet generator's end or its
// 3 s time-out while the air holds the frames' completions, answers first
// when no report is wanted, and ends a transmit list; a run counts only
// its own frames whatever ended the one before.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/image_proc.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

constexpr const char *kBss = "02:0a:f5:00:00:01";
constexpr const char *kDa = "02:0a:f5:00:00:02";
constexpr const char *kAddr3 = "02:0a:f5:00:00:03";

struct run_out {
    wlanhost_lines::run_result r;
    std::string pcap;
};

run_out run_tx(const std::string &name, const std::string &tx_args)
{
    run_out out;
    const std::string script = test_support::run_path(name + ".wlh");
    out.pcap = test_support::run_path(name + ".pcap");
    std::ofstream(script) << "wlan up mode=ftm\n"
                          << "wmi init vdevs=16 peers=512\n"
                          << "ftm tx chainmask=1 bss=" << kBss << " da=" << kDa << " addr3=" << kAddr3 << " " << tx_args
                          << "\n"
                          << "sleep 50ms\n"
                          << "ftm status3\n"
                          << "ftm tx mode=0\n"
                          << "wlan down\n";
    auto p = wlanhost_run::start({"--virtual-clock",
                                  "--script",
                                  script,
                                  "--pcap",
                                  out.pcap,
                                  "--timeout",
                                  "60",
                                  "--log",
                                  test_support::run_path(name + ".log"),
                                  WLANFW_INT_PATH});
    if (!p)
        return out;
    out.r.code = p->wait_exit(std::chrono::seconds(180)).value_or(-1);
    out.r.out = p->out();
    out.r.err = p->err();
    return out;
}

/* A factory-test scenario on the image's virtual clock, with the air's
 * capture. */
run_out run_script(const std::string &name, const std::string &text)
{
    wlanhost_run::options o;
    o.before = {"--virtual-clock"};
    o.pcap = true;
    o.log = false;
    const wlanhost_run::result r = wlanhost_run::run(name, text, o);
    run_out out;
    out.r.code = r.code;
    out.r.out = r.out;
    out.r.err = r.err;
    out.pcap = r.pcap;
    return out;
}

/* An endless transmission at rate code 4 on 2437 MHz, 50 ms on the air,
 * then the given steps. */
std::string endless_run(const std::string &then)
{
    std::ostringstream s;
    s << "wlan up mode=ftm\n"
      << "wmi init vdevs=16 peers=512\n"
      << "ftm tx mode=2 chainmask=1 freq=2437 masks=0x100,0,0 pktsz=200 bss=" << kBss << " da=" << kDa
      << " addr3=" << kAddr3 << "\n"
      << "sleep 50ms\n"
      << then << "wlan down\n";
    return s.str();
}

/* The transmit-status replies (16) wlanhost printed, in their order. */
std::vector<std::string> tx_status_replies(const std::string &out)
{
    std::vector<std::string> replies;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
        if (l.find("== ftm reply tx-status 16:") != std::string::npos)
            replies.push_back(l);
    return replies;
}

std::vector<std::vector<std::string>> frames(const std::string &pcap)
{
    std::vector<std::vector<std::string>> v;
    const std::string out = test_support::shell_output(
        "tshark -r " + pcap +
        " -Y 'wlan.fc.type==2' -T fields -E 'separator=|' -e wlan.fc -e wlan.bssid -e wlan.da "
        "-e wlan.sa -e wlan.seq -e radiotap.datarate -e radiotap.channel.freq -e radiotap.mcs.index "
        " -e radiotap.mcs.bw -e radiotap.he.data_3.data_mcs 2>/dev/null");
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
        std::vector<std::string> f;
        std::istringstream ls(l);
        for (std::string x; std::getline(ls, x, '|');)
            f.push_back(x);
        v.push_back(f);
    }
    return v;
}

TEST(FtmTxE2e, ACountedTransmissionPutsItsFramesOnTheAirAndStopsByItself)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    struct row {
        const char *name;
        const char *args;
        size_t count;
        const char *rate; /* Mbit/s as tshark reads radiotap */
        const char *freq;
        const char *mcs; /* HT MCS and bandwidth (1: 40 MHz) */
        const char *mcs_bw;
        const char *he_mcs = ""; /* HE SU MCS */
    };
    /* Group 0 bit 8 is rate code 4 (6 Mbit/s), bit 15 code 11 (54); the
     * rate list's code 24 (misc bit 3) is group 0 bit 24, rate code 36:
     * HT MCS 0 at 40 MHz. */
    const row rows[] = {
        {"ftm_tx_20", "mode=2 freq=2437 count=20 pktsz=200 masks=0x100,0,0", 20, "6", "2437", "", ""},
        {"ftm_tx_5", "mode=2 freq=2462 count=5 pktsz=100 masks=0x8000,0,0", 5, "54", "2462", "", ""},
        {"ftm_tx_ht40", "mode=2 freq=2437 count=8 pktsz=150 misc=8 rate=24", 8, "13.5", "2437", "0", "1"},
        /* Mode 11 sends one packet whatever the count. */
        {"ftm_tx_one", "mode=11 freq=2437 count=20 pktsz=120 masks=0x100,0,0", 1, "6", "2437", "", ""},
        /* Misc bit 6 (with the rate list's bit 3): packet type 8 is HE at
         * 20 MHz, rate code 27 MCS 7. */
        {"ftm_tx_he",
         "mode=2 freq=2437 count=5 pktsz=150 misc=0x48 pkttype=8 rate=27 nss=1",
         5,
         "",
         "2437",
         "",
         "",
         "0x0007"},
    };
    for (const row &w : rows) {
        const run_out o = run_tx(w.name, w.args);
        ASSERT_EQ(o.r.code, 0) << o.r.out << o.r.err;
        EXPECT_TRUE(wlanhost_lines::in_order(o.r.out,
                                             {"== WLAN is up in mode 1",
                                              "== ftm reply cmd-status 13: cmd=14 phy=0 status=0",
                                              "== ftm reply status 172",
                                              "== ftm reply cmd-status 13: cmd=14 phy=0 status=0"}))
            << o.r.out;
        auto f = frames(o.pcap);
        ASSERT_EQ(f.size(), w.count) << w.name;
        for (size_t i = 0; i < f.size(); i++) {
            f[i].resize(10);
            EXPECT_TRUE(f[i][0] == "0x8802" || f[i][0] == "0x0802") << f[i][0];
            EXPECT_EQ(f[i][1], kBss);
            EXPECT_EQ(f[i][2], kDa);
            EXPECT_EQ(f[i][3], kAddr3);
            EXPECT_EQ(f[i][4], std::to_string(i + 1)) << w.name;
            EXPECT_EQ(f[i][5], w.rate) << w.name;
            EXPECT_EQ(f[i][6], w.freq) << w.name;
            EXPECT_EQ(f[i][7], w.mcs) << w.name;
            EXPECT_EQ(f[i][8], w.mcs_bw) << w.name;
            EXPECT_EQ(f[i][9], w.he_mcs) << w.name;
        }
    }
}

/* The value of " key=" in a line of wlanhost's output, or -1. */
long value_of(const std::string &line, const std::string &key)
{
    const size_t at = line.find(" " + key + "=");
    return at == std::string::npos ? -1 : std::stol(line.substr(at + key.size() + 2));
}

/* An endless transmission stopped by the transmit status: reply 16 comes
 * once the generator has ended and reports the run's record, which counts
 * what the generator sent: every frame the air holds.  The record is then
 * given back, so a second status has no report: nothing ran since. */
TEST(FtmTxE2e, TheTransmitStatusStopsAnEndlessRunAndCountsItsFrames)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    const std::string name = "ftm_tx_status";
    const run_out o = run_script(name, endless_run("ftm tx-status\nsleep 50ms\nftm tx-status\n"));
    ASSERT_EQ(o.r.code, 0) << o.r.out << o.r.err;
    const std::string &pcap = o.pcap;
    const std::vector<std::string> replies = tx_status_replies(o.r.out);
    ASSERT_EQ(replies.size(), 2u) << o.r.out;
    const long first = value_of(replies[0], "ok");
    EXPECT_EQ(value_of(replies[0], "report"), 1);
    EXPECT_GT(first, 0);
    EXPECT_EQ(value_of(replies[1], "report"), 0) << "nothing was sent after the first status";
    const auto f = frames(pcap);
    EXPECT_EQ((long)f.size(), first);
    for (const auto &x : f) {
        ASSERT_GE(x.size(), 7u);
        EXPECT_EQ(x[6], "2437");
    }
}

/* The channel set-up (command 44) stops a running transmission before it
 * sets up its channel: the air carries frames on the old channel only, no
 * frame on the new one, and the following transmit status finds the
 * generator stopped with every frame the air holds counted.  The set-up
 * waits for the generator's end, so the run's last frames still leave on
 * the old channel. */
TEST(FtmTxE2e, TheChannelSetUpStopsARunningTransmissionFirst)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    const std::string name = "ftm_tx_config";
    const run_out o = run_script(name, endless_run("ftm config freq=2462\nsleep 50ms\nftm tx-status\n"));
    ASSERT_EQ(o.r.code, 0) << o.r.out << o.r.err;
    const std::string &pcap = o.pcap;
    EXPECT_NE(o.r.out.find("== ftm reply cmd-status 13: cmd=44 phy=0 status=0"), std::string::npos) << o.r.out;
    const std::vector<std::string> replies = tx_status_replies(o.r.out);
    ASSERT_EQ(replies.size(), 1u) << o.r.out;
    const auto f = frames(pcap);
    ASSERT_FALSE(f.empty());
    for (const auto &x : f) {
        ASSERT_GE(x.size(), 7u);
        EXPECT_EQ(x[6], "2437");
    }
    if (value_of(replies[0], "report") == 1)
        EXPECT_EQ(value_of(replies[0], "ok"), (long)f.size());
}

/* A transmit request while an endless run still sends stops the run
 * first: the run's frames all leave on its channel at its rate, and the
 * new request's counted frames follow on their own channel at their rate,
 * each of them. */
TEST(FtmTxE2e, ATransmissionWhileAnotherRunsStopsItFirst)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    std::ostringstream then;
    then << "ftm tx mode=2 chainmask=1 freq=2462 count=5 pktsz=100 masks=0x8000,0,0 bss=" << kBss << " da=" << kDa
         << " addr3=" << kAddr3 << "\nsleep 50ms\n";
    const run_out o = run_script("ftm_tx_restart", endless_run(then.str()));
    ASSERT_EQ(o.r.code, 0) << o.r.out << o.r.err;
    const auto f = frames(o.pcap);
    size_t first = 0, second = 0;
    for (const auto &x : f) {
        ASSERT_GE(x.size(), 7u);
        if (x[5] == "6") {
            EXPECT_EQ(second, 0u) << "a frame of the stopped run after the new one's";
            EXPECT_EQ(x[6], "2437");
            first++;
        } else {
            EXPECT_EQ(x[5], "54");
            EXPECT_EQ(x[6], "2462");
            second++;
        }
    }
    EXPECT_GT(first, 0u);
    EXPECT_EQ(second, 5u);
}

/* Each transmission counts into its rate's record: a counted run at
 * rate code 4 (group 0 bit 8) and one at code 11 (bit 15) are each
 * reported by the next transmit status with the frames the air carried
 * at that rate, their bytes and the completions; the status after the
 * record finds none left. */
TEST(FtmTxE2e, TheTransmitStatusReportsEachRatesRecordInSendingOrder)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    const std::string name = "ftm_tx_rates";
    std::ostringstream s;
    s << "wlan up mode=ftm\nwmi init vdevs=16 peers=512\n";
    const char *runs[] = {"count=20 pktsz=200 masks=0x100,0,0", "count=7 pktsz=100 masks=0x8000,0,0"};
    for (const char *run : runs)
        s << "ftm tx mode=2 chainmask=1 freq=2437 " << run << " bss=" << kBss << " da=" << kDa << " addr3=" << kAddr3
          << "\nsleep 50ms\nftm tx-status\nftm tx-status\n";
    s << "ftm tx-status\nwlan down\n";
    const run_out o = run_script(name, s.str());
    ASSERT_EQ(o.r.code, 0) << o.r.out << o.r.err;
    const std::string &pcap = o.pcap;
    const std::vector<std::string> replies = tx_status_replies(o.r.out);
    ASSERT_EQ(replies.size(), 5u) << o.r.out;
    /* The air's frames by rate. */
    const auto f = frames(pcap);
    long at6 = 0, at54 = 0;
    for (const auto &x : f) {
        ASSERT_GE(x.size(), 7u);
        at6 += x[5] == "6" ? 1 : 0;
        at54 += x[5] == "54" ? 1 : 0;
    }
    ASSERT_EQ(at6 + at54, (long)f.size());
    struct want {
        size_t reply;
        long frames, rate, size;
    };
    const want wants[] = {{0, at6, 4, 200}, {2, at54, 11, 100}};
    for (const want &w : wants) {
        const std::string &l = replies[w.reply];
        EXPECT_EQ(value_of(l, "report"), 1) << l;
        EXPECT_EQ(value_of(l, "ok"), w.frames) << l;
        EXPECT_EQ(value_of(l, "fail"), w.frames) << l;
        EXPECT_EQ(value_of(l, "229"), w.rate) << l;
        EXPECT_EQ(value_of(l, "bytes"), w.frames * w.size) << l;
    }
    EXPECT_EQ(at6, 20);
    EXPECT_EQ(at54, 7);
    for (size_t k : {1u, 3u, 4u})
        EXPECT_EQ(value_of(replies[k], "report"), 0) << replies[k];
}

/* One command with two rates and a count sends a request a rate: the
 * request of the second rate (code 11, group 0 bit 15) stops the first
 * one's run (code 4, bit 8) at once, while that run's frames are still in
 * flight, and starts at its end.  Each rate's record counts its own run:
 * the first status reports the first rate with every frame the air
 * carried at 6 Mbit/s, its bytes with them; the second the second rate's
 * 20 frames at 54 Mbit/s; nothing of the first run counts into the second
 * one's record, and the third status has no report. */
TEST(FtmTxE2e, EachRateOfACommandCountsItsOwnFramesThoughTheNextRateStoppedIt)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    std::ostringstream s;
    s << "wlan up mode=ftm\nwmi init vdevs=16 peers=512\n"
      << "ftm tx mode=2 chainmask=1 freq=2437 count=20 pktsz=200 masks=0x8100,0,0 bss=" << kBss << " da=" << kDa
      << " addr3=" << kAddr3 << "\nsleep 50ms\nftm tx-status\nftm tx-status\nftm tx-status\nwlan down\n";
    const run_out o = run_script("ftm_tx_two_rates", s.str());
    ASSERT_EQ(o.r.code, 0) << o.r.out << o.r.err;
    const std::vector<std::string> replies = tx_status_replies(o.r.out);
    ASSERT_EQ(replies.size(), 3u) << o.r.out;
    long at6 = 0, at54 = 0;
    for (const auto &x : frames(o.pcap)) {
        ASSERT_GE(x.size(), 7u);
        EXPECT_FALSE(at54 != 0 && x[5] == "6") << "a frame of the stopped run after the next one's";
        at6 += x[5] == "6" ? 1 : 0;
        at54 += x[5] == "54" ? 1 : 0;
    }
    EXPECT_GT(at6, 0) << "the first run put frames on the air before its stop";
    EXPECT_EQ(at54, 20);
    struct want {
        long rate, frames;
    };
    const want wants[] = {{4, at6}, {11, 20}};
    for (size_t k = 0; k < std::size(wants); k++) {
        const std::string &l = replies[k];
        EXPECT_EQ(value_of(l, "report"), 1) << l;
        EXPECT_EQ(value_of(l, "229"), wants[k].rate) << l;
        EXPECT_EQ(value_of(l, "ok"), wants[k].frames) << l;
        EXPECT_EQ(value_of(l, "fail"), wants[k].frames) << l;
        EXPECT_EQ(value_of(l, "bytes"), wants[k].frames * 200) << l;
    }
    EXPECT_EQ(value_of(replies[2], "report"), 0) << replies[2];
}

/* A transmit list of two steps with rate codes 4 and 11 and one round
 * sends steps 0, 1 and 0, one frame each; each step's record reports the
 * step's own size and rate word in sending order.  On the rate list (misc
 * bit 3) a step's code names group 0's bits 4 and 11 (5.5 and 18 Mbit/s
 * on the air) and the records report 4 and 11; on the rate-mask path the
 * masks (by default group 0 bit 15, rate code 11) choose the rate of every
 * step, and a step's code counts only for group 6 above 191, so every
 * record reports 11 and every frame goes at 54 Mbit/s. */
TEST(FtmTxE2e, EachStepOfATransmitListReportsItsOwnRateWord)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    struct row {
        const char *name;
        const char *misc;
        std::vector<long> words;
        std::vector<std::string> air;
    };
    const row rows[] = {
        {"ftm_tx_list_rates", " misc=8", {4, 11, 4}, {"5.5", "18", "5.5"}},
        {"ftm_tx_list_masks", "", {11, 11, 11}, {"54", "54", "54"}},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.name);
        std::ostringstream s;
        s << "wlan up mode=ftm\nwmi init vdevs=16 peers=512\n"
          << "ftm tx mode=2 chainmask=1 freq=2437 count=1 steps=2 step-rate=4,11 step-pktsz=200,100" << w.misc
          << " bss=" << kBss << " da=" << kDa << " addr3=" << kAddr3 << "\nsleep 50ms\n"
          << "ftm tx-status\nftm tx-status\nftm tx-status\nftm tx-status\nwlan down\n";
        const run_out o = run_script(w.name, s.str());
        ASSERT_EQ(o.r.code, 0) << o.r.out << o.r.err;
        const std::vector<std::string> replies = tx_status_replies(o.r.out);
        ASSERT_EQ(replies.size(), 4u) << o.r.out;
        const long sizes[] = {200, 100, 200};
        for (size_t k = 0; k < 3; k++) {
            EXPECT_EQ(value_of(replies[k], "report"), 1) << replies[k];
            EXPECT_EQ(value_of(replies[k], "ok"), 1) << replies[k];
            EXPECT_EQ(value_of(replies[k], "229"), w.words[k]) << replies[k];
            EXPECT_EQ(value_of(replies[k], "bytes"), sizes[k]) << replies[k];
        }
        EXPECT_EQ(value_of(replies[3], "report"), 0) << replies[3];
        const auto f = frames(o.pcap);
        ASSERT_EQ(f.size(), w.air.size());
        for (size_t k = 0; k < f.size(); k++) {
            ASSERT_GE(f[k].size(), 7u);
            EXPECT_EQ(f[k][5], w.air[k]) << k;
            EXPECT_EQ(f[k][4], "1") << "each step is a fresh run";
        }
    }
}

/* A transmission at rate code 4 on freq, endless unless the extra
 * arguments give a count, then the air holding the completions until the
 * generator has frames in flight it cannot see done. */
std::string held_run(uint32_t freq, const std::string &extra = "")
{
    std::ostringstream s;
    s << "ftm tx mode=2 chainmask=1 freq=" << freq << " masks=0x100,0,0 pktsz=200 bss=" << kBss << " da=" << kDa
      << " addr3=" << kAddr3 << extra << "\nair hold on held=1\n";
    return s.str();
}

/* The data frames of the capture on each channel. */
std::map<std::string, long> frames_by_channel(const std::string &pcap)
{
    std::map<std::string, long> n;
    for (const auto &f : frames(pcap))
        if (f.size() >= 7)
            n[f[6]]++;
    return n;
}

/* The first group of each "== log: " line of out that re matches, as a
 * number. */
std::vector<long> logged(const std::string &out, const std::string &re)
{
    std::vector<long> v;
    for (const auto &m : wlanhost_lines::log_matches(out, re))
        v.push_back(m.groups.empty() ? -1 : std::stol(m.groups[0]));
    return v;
}

/* The decoded log's lines, each as the thread that logged it (its " T<n> "
 * field) and its text (the time and source before it dropped). */
struct log_line {
    std::string thread, text;
};
std::vector<log_line> log_lines(const std::string &log)
{
    std::vector<log_line> v;
    for (const std::string &l : test_support::lines_of(wlanhost_lines::read_text(log))) {
        std::istringstream in(l);
        std::string time, thread;
        in >> time >> thread;
        const size_t at = l.find(" L");
        if (thread.size() < 2 || thread[0] != 'T' || at == std::string::npos ||
            l.find(' ', at + 1) == std::string::npos)
            continue;
        v.push_back({thread, l.substr(l.find(' ', at + 1) + 1)});
    }
    return v;
}

/* For each line of v that holds text, the text of the next line its own
 * thread logged ("" when it logged none): what that thread did next,
 * however the other threads' lines and the clock's steps fell between. */
std::vector<std::string> next_on_its_thread(const std::vector<log_line> &v, const std::string &text)
{
    std::vector<std::string> next;
    for (size_t k = 0; k < v.size(); k++) {
        if (v[k].text.find(text) == std::string::npos)
            continue;
        size_t j = k + 1;
        while (j < v.size() && v[j].thread != v[k].thread)
            j++;
        next.push_back(j < v.size() ? v[j].text : "");
    }
    return next;
}

/* Whether text begins with head. */
bool begins(const std::string &text, const std::string &head) { return text.rfind(head, 0) == 0; }

/* A transmit status while the packet generator still runs answers once the
 * generator has ended, or, when it never ends, 3 s later on the image's
 * clock with the failure log and its count one higher each time.  The air
 * holds the completions of the frames in flight, so the generator cannot
 * end until the air lets them go: in the rounds that keep holding, the
 * status answers at its time-out; in the round whose hold ends behind the
 * status, the reply comes at the generator's end, well before it, and
 * counts nothing as a failure.  Each reply reports every frame its run put
 * on the air. */
TEST(FtmTxStatusE2e, TheStatusWaitsForTheGeneratorsEndOrThreeSeconds)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    struct round {
        uint32_t freq;
        bool ends; /* the air lets the frames go while the status waits */
    };
    const round rounds[] = {{2412, false}, {2437, true}, {2462, false}};
    std::ostringstream s;
    s << "wlan up mode=ftm\nwmi init vdevs=16 peers=512\n";
    for (const round &r : rounds) {
        s << held_run(r.freq);
        if (r.ends)
            s << "ftm raw 15 132=1 133=1\nair hold off\nftm await tx-status\n";
        else
            s << "ftm tx-status\nair hold off\n";
    }
    s << "log grep INSIDE count=3\nlog grep tlv2SendTxStatus count=3\nlog grep g_pktgen_done_assert_count count=2\n"
      << "wlan down\n";
    wlanhost_run::options opt;
    opt.before = {"--virtual-clock"};
    opt.pcap = true;
    const wlanhost_run::result r = wlanhost_run::run("ftm_tx_status_wait", s.str(), opt);
    run_out o;
    o.r.code = r.code;
    o.r.out = r.out;
    o.r.err = r.err;
    o.pcap = r.pcap;
    ASSERT_EQ(o.r.code, 0) << o.r.out << o.r.err;
    const std::vector<std::string> replies = tx_status_replies(o.r.out);
    const std::vector<long> asked = logged(o.r.out, "INSIDE txStatusHandler .*timestamp : ([0-9]+)");
    const std::vector<long> answered = logged(o.r.out, "tlv2SendTxStatus: +timestamp = ([0-9]+)");
    const std::vector<long> failed = logged(o.r.out, "failure for phyId 0 g_pktgen_done_assert_count ([0-9]+)");
    ASSERT_EQ(replies.size(), std::size(rounds)) << o.r.out;
    ASSERT_EQ(asked.size(), std::size(rounds)) << o.r.out;
    ASSERT_EQ(answered.size(), std::size(rounds)) << o.r.out;
    EXPECT_EQ(failed, (std::vector<long>{1, 2})) << o.r.out;
    /* The time-out's handler sends the reply itself: the next thing the
     * commands thread logs after each failure line is the reply.  What
     * is fixed is the time-out: 3000 ms, armed once, after the status's
     * line and the stop, so the reply comes no earlier and before a
     * second time-out would.  How far past 3000 ms the reply's line
     * lies is not: the clock moves with real time, and a step that comes
     * while the commands thread works between the status's line and the
     * arming (the stop), or between the send and the reply's line,
     * adds to it. */
    const std::vector<std::string> after_failure =
        next_on_its_thread(log_lines(r.log), "failure for phyId 0 g_pktgen_done_assert_count");
    ASSERT_EQ(after_failure.size(), 2u) << r.log;
    for (const std::string &t : after_failure)
        EXPECT_TRUE(begins(t, "FTM :: tlv2SendTxStatus:")) << "the time-out's handler went on with: " << t;
    const std::map<std::string, long> on_air = frames_by_channel(o.pcap);
    for (size_t k = 0; k < std::size(rounds); k++) {
        const round &r = rounds[k];
        SCOPED_TRACE("the run on " + std::to_string(r.freq) + " MHz");
        const long waited = answered[k] - asked[k];
        if (r.ends) {
            EXPECT_LT(waited, 3000) << "the reply came with the generator's end";
        } else {
            EXPECT_GE(waited, 3000) << "the reply waited for the time-out";
            EXPECT_LT(waited, 2 * 3000) << "the time-out is armed once";
        }
        EXPECT_EQ(value_of(replies[k], "report"), 1) << replies[k];
        const auto n = on_air.find(std::to_string(r.freq));
        ASSERT_NE(n, on_air.end());
        EXPECT_GT(n->second, 0);
        EXPECT_EQ(value_of(replies[k], "ok"), n->second) << replies[k];
        EXPECT_EQ(value_of(replies[k], "fail"), n->second) << replies[k];
        EXPECT_EQ(value_of(replies[k], "bytes"), 200 * n->second) << "the bytes of the same frames: " << replies[k];
    }
}

/* A status that stops a run while the air still holds its completions
 * answers at the generator's end with every frame the run put on the air,
 * whether the run was endless or a counted one the stop ended before its
 * count: the completions that come after the stop are not counted, but
 * the frames they belong to left all the same. */
TEST(FtmTxStatusE2e, AStatusThatStopsARunReportsEveryFrameItPutOnTheAir)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    struct row {
        const char *name;
        uint32_t freq;
        const char *extra;
    };
    const row rows[] = {{"a counted run", 2412, " count=20000"}, {"an endless run", 2462, ""}};
    std::ostringstream s;
    s << "wlan up mode=ftm\nwmi init vdevs=16 peers=512\n";
    for (const row &r : rows)
        s << held_run(r.freq, r.extra) << "ftm raw 15 132=1 133=1\nair hold off\nftm await tx-status\n";
    s << "wlan down\n";
    const run_out o = run_script("ftm_tx_status_stops", s.str());
    ASSERT_EQ(o.r.code, 0) << o.r.out << o.r.err;
    const std::vector<std::string> replies = tx_status_replies(o.r.out);
    ASSERT_EQ(replies.size(), std::size(rows)) << o.r.out;
    const std::map<std::string, long> on_air = frames_by_channel(o.pcap);
    for (size_t k = 0; k < std::size(rows); k++) {
        SCOPED_TRACE(rows[k].name);
        const auto n = on_air.find(std::to_string(rows[k].freq));
        ASSERT_NE(n, on_air.end());
        EXPECT_GT(n->second, 0);
        EXPECT_EQ(value_of(replies[k], "report"), 1) << replies[k];
        EXPECT_EQ(value_of(replies[k], "ok"), n->second) << replies[k];
        EXPECT_EQ(value_of(replies[k], "fail"), n->second) << replies[k];
        EXPECT_EQ(value_of(replies[k], "bytes"), 200 * n->second) << "the bytes of the same frames: " << replies[k];
    }
}

/* A status that stops nothing while an endless run sends answers at its
 * time-out with what the run sent until then: frames, and the bytes of
 * those frames; the run sends on for 50 ms more of the image's clock
 * before mode 0 stops it, so the air ends up with more.  (The stop right
 * after the reply may come before the clock moves at all, and so before
 * the air completes another frame.) */
TEST(FtmTxStatusE2e, AStatusThatStopsNothingReportsWhatTheRunSentSoFar)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    const run_out o =
        run_script("ftm_tx_status_nostop", endless_run("ftm tx-status stop=0\nsleep 50ms\nftm tx mode=0\n"));
    ASSERT_EQ(o.r.code, 0) << o.r.out << o.r.err;
    const std::vector<std::string> replies = tx_status_replies(o.r.out);
    ASSERT_EQ(replies.size(), 1u) << o.r.out;
    const std::string &l = replies[0];
    const long ok = value_of(l, "ok"), on_air = (long)frames(o.pcap).size();
    EXPECT_EQ(value_of(l, "report"), 1) << l;
    EXPECT_GT(ok, 0) << l;
    EXPECT_LT(ok, on_air) << l;
    EXPECT_EQ(value_of(l, "fail"), ok) << l;
    EXPECT_EQ(value_of(l, "bytes"), 200 * ok) << l;
}

/* The thread each line of the decoded log that holds text came from (its
 * " T<n> " field). */
std::set<std::string> threads_logging(const std::string &log, const std::string &text)
{
    std::set<std::string> t;
    for (const std::string &l : test_support::lines_of(wlanhost_lines::read_text(log))) {
        if (l.find(text) == std::string::npos)
            continue;
        std::istringstream in(l);
        std::string time, thread;
        in >> time >> thread;
        t.insert(thread);
    }
    return t;
}

/* Short counted runs back to back, each followed at once by a status
 * that stops it: every status reports the run's three frames, however
 * the status falls against the generator's set-up and completions, and
 * the engine counts each completion and stops each run on the thread the
 * test commands run on, never on the generator's completion path. */
TEST(FtmTxStatusE2e, ShortCountedRunsBackToBackEachReportTheirFramesCountedOnTheCommandsThread)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    constexpr size_t kRuns = 60;
    std::ostringstream s;
    s << "wlan up mode=ftm\nwmi init vdevs=16 peers=512\n";
    for (size_t k = 0; k < kRuns; k++)
        s << "ftm tx mode=2 chainmask=1 freq=2437 count=3 pktsz=100 masks=0x100,0,0 bss=" << kBss << " da=" << kDa
          << " addr3=" << kAddr3 << "\nftm tx-status\n";
    s << "wlan down\n";
    wlanhost_run::options opt;
    opt.before = {"--virtual-clock"};
    opt.pcap = true;
    const wlanhost_run::result r = wlanhost_run::run("ftm_tx_back_to_back", s.str(), opt);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> replies = tx_status_replies(r.out);
    ASSERT_EQ(replies.size(), kRuns) << r.out;
    for (size_t k = 0; k < kRuns; k++) {
        EXPECT_EQ(value_of(replies[k], "report"), 1) << "run " << k << ": " << replies[k];
        EXPECT_EQ(value_of(replies[k], "ok"), 3) << "run " << k << ": " << replies[k];
    }
    EXPECT_EQ(frames(r.pcap).size(), 3 * kRuns);
    const std::set<std::string> commands = threads_logging(r.log, "FTM:: txHandler: phyId");
    ASSERT_EQ(commands.size(), 1u) << r.log;
    for (const char *text : {"tcmd_tx_complete_handler", "utfTxStop: phyId"}) {
        const std::set<std::string> t = threads_logging(r.log, text);
        EXPECT_FALSE(t.empty()) << text;
        EXPECT_EQ(t, commands) << text;
    }
}

/* The decoded log's lines from the first that holds from on, each from its
 * text on (the time and source before it dropped). */
std::vector<std::string> log_texts_from(const std::string &log, const std::string &from)
{
    std::vector<std::string> v;
    bool on = false;
    for (const std::string &l : test_support::lines_of(wlanhost_lines::read_text(log))) {
        on = on || l.find(from) != std::string::npos;
        const size_t at = l.find(" L");
        if (on && at != std::string::npos && l.find(':', at) != std::string::npos)
            v.push_back(l.substr(l.find(' ', at + 1) + 1));
    }
    return v;
}

/* The index of the first of v from at on that holds text, or v.size(). */
size_t first_holding(const std::vector<std::string> &v, const std::string &text, size_t at = 0)
{
    while (at < v.size() && v[at].find(text) == std::string::npos)
        at++;
    return at;
}

/* A status without a report answers at once, though the generator still
 * runs, and only then stops the transmission: the commands thread goes
 * from the status's log lines straight to the reply's, with nothing
 * between to wait for (no time-out, no generator's end, no other
 * message), long before the 3 s a status with a report may wait; the
 * reply's log comes before the stop's, and both before the next status.
 * The reply's line is written after the send and takes the clock as it
 * stands then, which a step of the clock (it moves with real time) may
 * have moved since the status came.  The next status finds the run's
 * record, every frame the air carried. */
TEST(FtmTxStatusE2e, WithoutAReportTheStatusAnswersFirstAndThenStops)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    std::ostringstream s;
    s << "wlan up mode=ftm\nwmi init vdevs=16 peers=512\n"
      << held_run(2437) << "ftm tx-status report=0\nair hold off\nftm tx-status\n"
      << "log grep INSIDE count=2\nlog grep tlv2SendTxStatus count=2\nwlan down\n";
    wlanhost_run::options opt;
    opt.before = {"--virtual-clock"};
    opt.pcap = true;
    const wlanhost_run::result r = wlanhost_run::run("ftm_tx_status_noreport", s.str(), opt);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> replies = tx_status_replies(r.out);
    ASSERT_EQ(replies.size(), 2u) << r.out;
    EXPECT_EQ(value_of(replies[0], "report"), 0) << replies[0];
    const std::vector<long> asked = logged(r.out, "INSIDE txStatusHandler .*timestamp : ([0-9]+)");
    const std::vector<long> answered = logged(r.out, "tlv2SendTxStatus: +timestamp = ([0-9]+)");
    ASSERT_EQ(asked.size(), 2u) << r.out;
    ASSERT_EQ(answered.size(), 2u) << r.out;
    EXPECT_LT(answered[0] - asked[0], 3000) << "answered without waiting for the time-out";
    const std::vector<log_line> lines = log_lines(r.log);
    EXPECT_EQ(next_on_its_thread(lines, "pParms->needReport=0 timestamp"),
              (std::vector<std::string>{"FTM :: txStatusHandler: pParms->needReport=0 pParms->stopTx=1"}))
        << r.log;
    const std::vector<std::string> then = next_on_its_thread(lines, "pParms->needReport=0 pParms->stopTx=1");
    ASSERT_EQ(then.size(), 1u) << r.log;
    EXPECT_TRUE(begins(then[0], "FTM :: tlv2SendTxStatus:")) << "answered at once, not after: " << then[0];
    const std::vector<std::string> l = log_texts_from(r.log, "pParms->needReport=0 timestamp");
    const size_t reply = first_holding(l, "tlv2SendTxStatus:");
    const size_t stop = first_holding(l, "utfTxStop: phyId 0");
    const size_t next = first_holding(l, "INSIDE txStatusHandler", 1);
    ASSERT_LT(reply, l.size()) << r.log;
    EXPECT_LT(reply, stop) << "the reply goes out before the stop";
    EXPECT_LT(reply, first_holding(l, "Tx done MAC id")) << "the reply goes out before the generator's end";
    EXPECT_LT(stop, next) << "the status without a report stopped the transmission";
    EXPECT_EQ(value_of(replies[1], "report"), 1) << replies[1];
    EXPECT_EQ(value_of(replies[1], "ok"), (long)frames(r.pcap).size()) << replies[1];
}

/* A transmit list sends one frame a step, each step answered with reply
 * 13 as a fresh request is, for as many rounds as its count says.  A
 * status that comes while a step's frame is in flight ends the list there:
 * that step's end starts no other, so every reply 13 came before the
 * status's reply, and the air carries one frame for each of them and
 * nothing more.  The status asks for no stop and no report; the next one
 * waits for the step's end. */
TEST(FtmTxStatusE2e, TheStatusEndsARunningTransmitList)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    std::ostringstream s;
    s << "wlan up mode=ftm\nwmi init vdevs=16 peers=512\n"
      << "ftm tx mode=2 chainmask=1 freq=2437 count=20000 steps=2 step-rate=4,11 step-pktsz=200,100 bss=" << kBss
      << " da=" << kDa << " addr3=" << kAddr3 << "\nair hold on held=1\n"
      << "ftm tx-status stop=0 report=0\nair hold off\nftm tx-status stop=0\nsleep 20ms\nftm tx-status\nwlan down\n";
    const run_out o = run_script("ftm_tx_status_list", s.str());
    ASSERT_EQ(o.r.code, 0) << o.r.out << o.r.err;
    const std::string &out = o.r.out;
    const size_t status = out.find("== ftm reply tx-status 16:");
    ASSERT_NE(status, std::string::npos) << out;
    EXPECT_EQ(out.find("== ftm reply cmd-status 13: cmd=14 ", status), std::string::npos)
        << "a step started after the status: " << out;
    const size_t steps = wlanhost_lines::count_of(out.substr(0, status), "== ftm reply cmd-status 13: cmd=14 ");
    EXPECT_GE(steps, 1u);
    EXPECT_EQ(frames(o.pcap).size(), steps);
    EXPECT_EQ(tx_status_replies(out).size(), 3u) << out;
}

/* A counted run counts its own completions only, however the run before
 * it ended: its count of 20 ends it after its 20 frames, and the status
 * reports those 20, their bytes and completions, not the earlier run's
 * count carried on. */
TEST(FtmTxStatusE2e, ACountedRunAfterAStoppedOneCountsOnlyItsOwnFrames)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    struct row {
        const char *name;
        const char *stop;
    };
    const row rows[] = {
        {"ftm_tx_after_status", "ftm tx-status\n"},
        {"ftm_tx_after_mode0", "ftm tx mode=0\n"},
        {"ftm_tx_after_config", "ftm config freq=2412\n"},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.name);
        std::ostringstream then;
        then << w.stop << "ftm tx mode=2 chainmask=1 freq=2462 count=20 pktsz=100 masks=0x8000,0,0 bss=" << kBss
             << " da=" << kDa << " addr3=" << kAddr3 << "\nsleep 50ms\nftm tx-status\n";
        const run_out o = run_script(w.name, endless_run(then.str()));
        ASSERT_EQ(o.r.code, 0) << o.r.out << o.r.err;
        const std::vector<std::string> replies = tx_status_replies(o.r.out);
        ASSERT_FALSE(replies.empty()) << o.r.out;
        const std::string &l = replies.back();
        EXPECT_EQ(value_of(l, "report"), 1) << l;
        EXPECT_EQ(value_of(l, "ok"), 20) << l;
        EXPECT_EQ(value_of(l, "fail"), 20) << l;
        EXPECT_EQ(value_of(l, "bytes"), 2000) << l;
        EXPECT_EQ(frames_by_channel(o.pcap)["2462"], 20);
    }
}

/* The lines of text from "from" on, each without its trailing blanks. */
std::vector<std::string> lines_from(const std::string &text, const std::string &from)
{
    std::vector<std::string> v;
    std::istringstream in(text);
    bool on = false;
    for (std::string l; std::getline(in, l);) {
        on = on || l.rfind(from, 0) == 0;
        if (!on)
            continue;
        while (!l.empty() && (l.back() == ' ' || l.back() == '\r'))
            l.pop_back();
        v.push_back(l);
    }
    return v;
}

/* The shipped factory-test session is the one the manual quotes, and a
 * real run of it prints every "# ==" line of it in order and puts its 20
 * frames at 6 Mbit/s on 2437 MHz into the capture. */
TEST(FtmTxE2e, TheManualsFactoryTestSessionIsTheShippedScriptAndRunsAsItSays)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    const std::string script = std::string(WLANHOST_SCRIPT_DIR) + "/ftm_regs.wlh";
    const std::vector<std::string> shipped = lines_from(wlanhost_lines::read_text(script), "wlan up");
    ASSERT_FALSE(shipped.empty()) << script;
    /* The manual's fenced block after its naming of the script. */
    const std::string manual = wlanhost_lines::read_text(std::string(WLANHOST_SCRIPT_DIR) + "/../../docs/wlanhost.md");
    const size_t named = manual.find("`tools/wlanhost/ftm_regs.wlh` is a factory-test session");
    ASSERT_NE(named, std::string::npos);
    const size_t open = manual.find("```\n", named);
    ASSERT_NE(open, std::string::npos);
    const size_t close = manual.find("```\n", open + 4);
    ASSERT_NE(close, std::string::npos);
    EXPECT_EQ(lines_from(manual.substr(open + 4, close - open - 4), "wlan up"), shipped);
    /* A real run prints each "# ==" line. */
    std::vector<std::string> want;
    for (const std::string &l : shipped) {
        const size_t at = l.find("# == ");
        if (at != std::string::npos)
            want.push_back(l.substr(at + 2));
    }
    ASSERT_GE(want.size(), 6u);
    const std::string pcap = test_support::run_path("ftm_regs.pcap");
    auto p = wlanhost_run::start(
        {"--virtual-clock", "--script", script, "--pcap", pcap, "--timeout", "60", WLANFW_INT_PATH});
    ASSERT_TRUE(p);
    ASSERT_EQ(p->wait_exit(std::chrono::seconds(180)).value_or(-1), 0) << p->out() << p->err();
    EXPECT_TRUE(wlanhost_lines::in_order(p->out(), want)) << p->out();
    const auto f = frames(pcap);
    ASSERT_EQ(f.size(), 20u);
    for (size_t i = 0; i < f.size(); i++) {
        ASSERT_GE(f[i].size(), 7u);
        EXPECT_EQ(f[i][1], kBss);
        EXPECT_EQ(f[i][2], kDa);
        EXPECT_EQ(f[i][4], std::to_string(i + 1));
        EXPECT_EQ(f[i][5], "6");
        EXPECT_EQ(f[i][6], "2437");
    }
}

}  // namespace

namespace {

/* The host's stop of an endless transmission answers once the packet
 * generator has ended: the handler polls it after the stop and logs its
 * last answer (0, idle) and the polls it had left, a number from 0 to 99
 * when it waited at least once. */
TEST(FtmTxE2e, TheHostsStopAnswersOnceTheGeneratorHasEnded)
{
    const std::string ok = "== ftm reply cmd-status 13: cmd=14 phy=0 status=0";
    const wlanhost_lines::ftm_row rows[] = {
        {"ftm tx mode=2 freq=2437 chainmask=1 masks=0x100,0,0 pktsz=1500", ok},
        {"sleep 20ms", ""},
        {"ftm tx mode=0", ok},
        {"log grep ret1:0x", ""},
        {"log grep iterations_taken_to_flush", ""},
    };
    std::vector<std::string> want;
    const wlanhost_lines::run_result r = wlanhost_lines::run_ftm_rows("ftm_tx_stop_flush", rows, want);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, {ok, ok, "== log: ", "FTM :: txHandler: ret:0x", "== log: "})) << r.out;
    const std::string key = "dev running state=0 iterations_taken_to_flush=";
    const size_t at = r.out.find(key);
    ASSERT_NE(at, std::string::npos) << r.out;
    const int left = std::stoi(r.out.substr(at + key.size()));
    EXPECT_GE(left, 0) << r.out;
    EXPECT_LT(left, 100) << "the generator still ran at the stop" << r.out;
}

/* A TX99 run with DPD training (misc-flags bit 2) ends its DPD check
 * 100 ms after its start, once the PHY's training has completed, and takes
 * SIFS bursting; a run stopped before that point ends its check with it,
 * and a TX99 run without DPD arms none. */
TEST(FtmTxE2e, ATx99RunWithDpdTakesSifsBurstingOnceItsDpdCheckEnds)
{
    const std::string ok = "== ftm reply cmd-status 13: cmd=14 phy=0 status=0";
    const std::string tx = " freq=2437 chainmask=1 masks=0x100,0,0 pktsz=200";
    const wlanhost_lines::ftm_row rows[] = {
        {"ftm tx mode=3 misc=0x4" + tx, ok},
        {"sleep 150ms", ""},
        {"log grep dpd_tx_counter", ""},
        {"ftm tx mode=0", ok},
        /* Stopped before its check ends; then TX99 without DPD. */
        {"ftm tx mode=3 misc=0x4" + tx, ok},
        {"ftm tx mode=0", ok},
        {"ftm tx mode=3" + tx, ok},
        {"sleep 300ms", ""},
        {"ftm tx mode=0", ok},
        {"log grep TCMD_CONT_TX_OFF count=3", ""},
        {"log grep dpd_tx_counter", ""},
    };
    std::vector<std::string> want;
    const wlanhost_lines::run_result r = wlanhost_lines::run_ftm_rows("ftm_tx99_dpd", rows, want);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string line = "Enabled SIFS bursting for Tx99 (dpd_tx_counter=0)";
    /* The first grep finds the one end; the last finds it alone again. */
    size_t n = 0;
    for (size_t at = r.out.find(line); at != std::string::npos; at = r.out.find(line, at + 1))
        n++;
    EXPECT_EQ(n, 2u) << r.out;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, {ok, line, ok, ok, ok, ok, ok, line})) << r.out;
}

}  // namespace

/* Two-stream test frames (HT MCS 15 by packet type 2, rate code 27 and
 * NSS 2) need two chains: a request on chain 0 alone is refused with
 * status 73 and puts nothing on the air; one on chains 0 and 1 is
 * answered 0 and its frames go out on both chains, and so do those of a
 * request on chains 0 to 2, which the board's two chains restrict. */
TEST(FtmTxE2e, AChainMaskWithFewerChainsThanTheRatesStreamsIsRefusedAndTheOthersFramesGoOutOnTheirChains)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    struct row {
        const char *mask;
        const char *status;
        size_t frames;
    };
    const row rows[] = {{"1", "73", 0}, {"3", "0", 4}, {"7", "0", 3}};
    std::ostringstream s;
    s << "wlan up mode=ftm\n"
      << "wmi init vdevs=16 peers=512\n";
    for (const row &w : rows)
        s << "ftm tx mode=2 freq=2437 chainmask=" << w.mask << " count=" << w.frames + (w.frames == 0 ? 5 : 0)
          << " pktsz=150 misc=0x48 pkttype=2 rate=27 nss=2 bss=" << kBss << " da=" << kDa << " addr3=" << kAddr3
          << "\nsleep 50ms\n";
    s << "wlan down\n";
    const run_out o = run_script("ftm_tx_chains", s.str());
    ASSERT_EQ(o.r.code, 0) << o.r.out << o.r.err;
    std::vector<std::string> want = {"== WLAN is up in mode 1"};
    for (const row &w : rows)
        want.push_back(std::string("== ftm reply cmd-status 13: cmd=14 phy=0 status=") + w.status);
    EXPECT_TRUE(wlanhost_lines::in_order(o.r.out, want)) << o.r.out;
    const std::string out = test_support::shell_output(
        "tshark -r " + o.pcap +
        " -Y 'wlan.fc.type==2' -T fields -E 'separator=|' -e wlan.seq -e radiotap.mcs.index -e radiotap.antenna "
        "2>/dev/null");
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    size_t total = 0;
    for (const row &w : rows)
        total += w.frames;
    ASSERT_EQ(lines.size(), total) << out;
    for (size_t i = 0; i < lines.size(); i++) {
        /* Each accepted run numbers its frames from 1. */
        const size_t seq = i < rows[1].frames ? i + 1 : i - rows[1].frames + 1;
        EXPECT_EQ(lines[i], std::to_string(seq) + "|15|0,1") << out;
    }
}

/* Mode 7 is a continuous-wave tone: the transmit command turns it on in
 * the transceiver with its frequency word's low byte (2437: 0x85) and
 * gain index, mode 0 turns it off, both answered 0, and no frame goes on
 * the air. */
TEST(FtmTxE2e, ContinuousWaveModeTurnsTheToneOnAndTheStopTurnsItOffWithNoFrames)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    wlanhost_run::options opt;
    opt.before = {"--virtual-clock"};
    opt.pcap = true;
    const wlanhost_run::result r = wlanhost_run::run("ftm_tx_cw",
                                                     "wlan up mode=ftm\n"
                                                     "wmi init vdevs=16 peers=512\n"
                                                     "ftm tx mode=7 freq=2437 chainmask=1 gain=37\n"
                                                     "sleep 50ms\n"
                                                     "ftm tx mode=0\n"
                                                     "log wait\n"
                                                     "wlan down\n",
                                                     opt);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(
        r.out,
        {"== ftm reply cmd-status 13: cmd=14 phy=0 status=0", "== ftm reply cmd-status 13: cmd=14 phy=0 status=0"}))
        << r.out;
    std::vector<std::string> tone;
    for (const log_line &l : log_lines(r.log))
        if (l.text.find("CW enable") != std::string::npos || l.text.find("XTAL CAL mode") != std::string::npos)
            tone.push_back(l.text);
    EXPECT_EQ(tone,
              (std::vector<std::string>{"CW enable 1, gain idx 37",
                                        "XTAL CAL mode - 0x85, gain index - 37",
                                        "CW enable 0, gain idx 0",
                                        "XTAL CAL mode - 0x0, gain index - 0"}))
        << r.log;
    EXPECT_TRUE(frames(r.pcap).empty());
}

/* A mode-2 transmission with a duration percentage sends at least 500 us
 * of payload: at 6 Mbit/s a 100-byte request goes out with 375 bytes
 * after its 26-byte QoS header; without a percentage it keeps its 100. */
TEST(FtmTxE2e, ADurationPercentageRaisesTheFramesToFiveHundredMicrosecondsOfPayload)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    struct row {
        const char *duty;
        const char *len; /* the MPDU's bytes as the capture holds them */
    };
    const row rows[] = {{"0", "126"}, {"50", "401"}};
    std::ostringstream s;
    s << "wlan up mode=ftm\nwmi init vdevs=16 peers=512\n";
    for (const row &w : rows)
        s << "ftm tx mode=2 freq=2437 chainmask=1 count=2 pktsz=100 masks=0x100,0,0 duty=" << w.duty << " bss=" << kBss
          << " da=" << kDa << " addr3=" << kAddr3 << "\nsleep 50ms\n";
    s << "wlan down\n";
    const run_out o = run_script("ftm_tx_duration", s.str());
    ASSERT_EQ(o.r.code, 0) << o.r.out << o.r.err;
    const std::string out =
        test_support::shell_output("tshark -r " + o.pcap +
                                   " -Y 'wlan.fc.type==2' -T fields -E 'separator=|' "
                                   "-e frame.len -e radiotap.length -e radiotap.datarate 2>/dev/null");
    std::vector<std::string> got;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
        std::vector<std::string> f;
        std::istringstream ls(l);
        for (std::string x; std::getline(ls, x, '|');)
            f.push_back(x);
        ASSERT_EQ(f.size(), 3u) << l;
        EXPECT_EQ(f[2], "6") << l;
        got.push_back(std::to_string(std::stol(f[0]) - std::stol(f[1])));
    }
    EXPECT_EQ(got, (std::vector<std::string>{rows[0].len, rows[0].len, rows[1].len, rows[1].len})) << out;
}
