// Buffer-status polls through wlanhost and the air: an access point on
// 80 MHz in the QoS scheduling policy with two associated HE stations of
// the air.  The scheduler keeps the stations' uplink TIDs registered and
// polls them with BSRP Triggers as their buffer status falls due.  The
// first station then holds 4000 bytes on TID 0 and reports them in its
// QoS Null (Queue Size and a BSR A-Control); the receive path takes the
// report into the station's uplink queue estimate, and the next Trigger
// is a Basic Trigger for that station alone, which it answers with its
// data.  The other station, which holds nothing, is polled but never given
// a Basic Trigger.  tshark reads the Triggers from the image's capture and
// the whole exchange, in order, from the air's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/frame_fields.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

const char *const kAp = "02:0a:f5:10:20:31";
const char *const kSta[2] = {"02:0a:f5:10:20:40", "02:0a:f5:10:20:41"};

std::string scenario()
{
    std::string s = std::string("wlan up\n"
                                "wmi init vdevs=16 peers=512\n"
                                "pdev sched-policy qos\n"
                                "vdev create 0 ap mac=") +
                    kAp + "\nvdev start 0 freq=5180 width=80\nvdev up 0 bssid=" + kAp + "\npeer create 0 " + kAp + "\n";
    for (unsigned i = 0; i < 2; i++)
        s += std::string("air place ") + kSta[i] + " aid=" + std::to_string(i + 1) + "\n";
    for (unsigned i = 0; i < 2; i++)
        s += std::string("peer create 0 ") + kSta[i] + "\npeer assoc 0 " + kSta[i] + " aid=" + std::to_string(i + 1) +
             " qos=1 he=1\n";
    s += "wmi echo\n";
    s += std::string("air ul-queue ") + kSta[0] + " 0 4000 bsr=on\n";
    s += std::string("air ul-queue ") + kSta[1] + " 0 0 bsr=on\n";
    s += "sleep 400ms\nwmi echo\n";
    for (const char *sta : kSta)
        s += std::string("peer delete 0 ") + sta + "\n";
    return s + "peer delete 0 " + kAp + "\nvdev stop 0\nvdev down 0\nvdev delete 0\nwlan down\n";
}

std::vector<std::vector<std::string>> rows_of(const std::string &text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            rows.push_back(test_support::split_fields(line, ';'));
    return rows;
}

/* One frame of the air: a Trigger of the access point or a station's
 * answer. */
struct air_row {
    double t; /* seconds */
    std::string ta, subtype, trig_type, aids, tid, qsize, bsr_scale, bsr_all;
    bool trigger() const { return subtype == "0x0012"; }
};

TEST(UlBsrpE2E, ABsrpLearnsAStationsQueueAndABasicTriggerForItAloneFetchesIt)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string name = "ul_bsrp";
    const std::string pcap = test_support::run_path(name + ".pcap");
    const std::string air = test_support::run_path(name + "_air.pcap");
    wlanhost_run::options o;
    o.extra = {"--pcap", pcap, "--air-pcap", air};
    const auto r = wlanhost_run::run(name, scenario(), o);
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);

    /* The image's own capture: BSRP Triggers (type 4) poll each station
     * by its AID12. */
    const auto trig = rows_of(wlanhost_run::tshark_fields(
        pcap,
        "-E separator=';' -e wlan.trigger.he.trigger_type -e wlan.trigger.he.user_info.aid12 "
        "-Y 'wlan.fc.type_subtype == 0x0012'"));
    bool polled[2] = {};
    for (const auto &t : trig) {
        ASSERT_EQ(t.size(), 2u);
        if (t[0] != "4")
            continue;
        for (const std::string &aid : test_support::split_fields(t[1], ','))
            for (unsigned i = 0; i < 2; i++)
                polled[i] = polled[i] || aid == "0x000000000000000" + std::to_string(i + 1);
    }
    EXPECT_TRUE(polled[0] && polled[1]) << "each station gets its BSRP";

    /* The air, in order; each answer belongs to the Trigger it follows
     * by a SIFS (the capture may list it first): the Trigger nearest to it
     * in time. */
    std::vector<air_row> rows;
    for (const auto &f : rows_of(wlanhost_run::tshark_fields(
             air,
             "-E separator=';' -e frame.time_relative -e wlan.ta -e wlan.fc.type_subtype "
             "-e wlan.trigger.he.trigger_type -e wlan.trigger.he.user_info.aid12 -e wlan.qos.tid "
             "-e wlan.qos.queue_size -e wlan.htc.he.a_control.bsr.scaling_factor "
             "-e wlan.htc.he.a_control.bsr.queue_size_all "
             "-Y 'wlan.fc.type_subtype == 0x0012 || wlan.fc.type_subtype == 0x0028 || "
             "wlan.fc.type_subtype == 0x002c'"))) {
        ASSERT_EQ(f.size(), 9u);
        rows.push_back({std::stod(f[0]), f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]});
    }
    auto trigger_of = [&](size_t i) {
        size_t best = rows.size();
        for (size_t k = 0; k < rows.size(); k++)
            if (rows[k].trigger() &&
                (best == rows.size() || std::fabs(rows[k].t - rows[i].t) < std::fabs(rows[best].t - rows[i].t)))
                best = k;
        return best;
    };
    /* The first station's first report of its data: a QoS Null answering
     * a BSRP that names it, with the Queue Size of TID 0 and a BSR
     * A-Control of 250 units of 16 bytes (its 4000 bytes). */
    size_t rep = rows.size();
    for (size_t i = 0; i < rows.size() && rep == rows.size(); i++)
        if (rows[i].ta == kSta[0] && !rows[i].qsize.empty() && rows[i].qsize != "0")
            rep = i;
    ASSERT_LT(rep, rows.size()) << "the station never reported its queue";
    EXPECT_EQ(rows[rep].subtype, "0x002c");
    EXPECT_EQ(rows[rep].tid, "0");
    EXPECT_EQ(rows[rep].bsr_scale, "0x00000000");
    EXPECT_EQ(rows[rep].bsr_all, "0x000000fa");
    const size_t poll = trigger_of(rep);
    ASSERT_LT(poll, rows.size());
    EXPECT_EQ(rows[poll].ta, kAp);
    EXPECT_EQ(rows[poll].trig_type, "4") << "the report answers a BSRP";
    EXPECT_NE(rows[poll].aids.find("0x0000000000000001"), std::string::npos) << rows[poll].aids;

    /* The next Basic Trigger is for that station alone, and its answer is
     * QoS Data of TID 0.  (A BSRP of the other station may come between
     * when its buffer status falls due first.) */
    size_t basic = rows.size();
    for (size_t k = 0; k < rows.size() && basic == rows.size(); k++)
        if (rows[k].trigger() && rows[k].t > rows[poll].t && rows[k].trig_type != "4")
            basic = k;
    ASSERT_LT(basic, rows.size()) << "no Trigger but BSRPs after the report";
    EXPECT_EQ(rows[basic].trig_type, "0");
    EXPECT_EQ(rows[basic].aids, "0x0000000000000001");
    size_t data = rows.size();
    for (size_t i = 0; i < rows.size() && data == rows.size(); i++)
        if (!rows[i].trigger() && trigger_of(i) == basic)
            data = i;
    ASSERT_LT(data, rows.size()) << "the Basic Trigger was not answered";
    EXPECT_EQ(rows[data].ta, kSta[0]);
    EXPECT_EQ(rows[data].subtype, "0x0028") << "its data";
    EXPECT_EQ(rows[data].tid, "0");

    /* What it sent left its queue: its later answers report nothing. */
    for (size_t i = 0; i < rows.size(); i++)
        if (rows[i].ta == kSta[0] && rows[i].t > rows[data].t) {
            EXPECT_EQ(rows[i].subtype, "0x002c");
            EXPECT_EQ(rows[i].qsize, "0");
        }
    /* The station that holds nothing is never given a Basic Trigger. */
    for (const air_row &a : rows)
        if (a.trigger() && a.trig_type == "0")
            EXPECT_EQ(a.aids.find("0x0000000000000002"), std::string::npos) << a.aids;
}

/* The first station reports a queue once and answers every poll after
 * it; the second is silenced and never answers.  Its uplink TID is polled
 * while its 2000 ms of inactivity run and then removed, so that its BSRPs
 * end, each four unanswered polls doubling the time to its next; the
 * answering station is polled to the end of the run. */
TEST(UlBsrpE2E, ASilentStationIsPolledUntilItsUplinkTidIsRemovedAndAnAnsweringOneToTheEnd)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    std::string s = scenario();
    const std::string mark = std::string("air ul-queue ") + kSta[1] + " 0 0 bsr=on\nsleep 400ms\n";
    const size_t at = s.find(mark);
    ASSERT_NE(at, std::string::npos);
    s.replace(at, mark.size(), std::string("air silence ") + kSta[1] + "\nsleep 3000ms\n");
    const std::string name = "ul_bsrp_silent";
    const std::string pcap = test_support::run_path(name + ".pcap");
    wlanhost_run::options o;
    /* On the virtual clock: the poll gaps are the scheduler's own, not the
     * machine's load. */
    o.extra = {"--pcap", pcap, "--virtual-clock"};
    const auto r = wlanhost_run::run(name, s, o);
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
    /* The BSRPs of the image's capture naming each station: first and last
     * time. */
    double first[2] = {-1, -1}, last[2] = {-1, -1}, end = 0;
    std::vector<double> silent; /* the times of the silent station's polls */
    for (const auto &t : rows_of(
             wlanhost_run::tshark_fields(pcap,
                                         "-E separator=';' -e frame.time_relative -e wlan.trigger.he.trigger_type "
                                         "-e wlan.trigger.he.user_info.aid12 -Y 'wlan.fc.type_subtype == 0x0012'"))) {
        ASSERT_EQ(t.size(), 3u);
        const double when = std::stod(t[0]);
        end = std::max(end, when);
        if (t[1] != "4")
            continue;
        for (const std::string &aid : test_support::split_fields(t[2], ','))
            for (unsigned i = 0; i < 2; i++)
                if (aid == "0x000000000000000" + std::to_string(i + 1)) {
                    if (first[i] < 0)
                        first[i] = when;
                    last[i] = when;
                    if (i == 1)
                        silent.push_back(when);
                }
    }
    ASSERT_GE(first[1], 0.0) << "the silent station is polled";
    EXPECT_LT(last[1] - first[1], 2.1) << "its polls end with its inactivity time";
    EXPECT_GT(last[1] - first[1], 1.5) << "it is polled while its inactivity time runs";
    ASSERT_GE(first[0], 0.0);
    EXPECT_GT(last[0], last[1] + 0.5) << "the answering station is polled on";
    EXPECT_GT(last[0], end - 0.2);
    /* Each four polls it leaves silent double the timeout it is polled
     * by: the first poll and three at one interval, then four at twice
     * it, four at four times it, ...  A poll falls due at every interval,
     * but under load the image may find no Trigger record free and build
     * no frame for it (its log says so); such a poll is neither on the
     * air nor counted, so its gap spans whole intervals and the four go
     * on from the next.  The interval is the shortest of the first gaps. */
    ASSERT_GE(silent.size(), 12u);
    std::string gaps;
    for (size_t i = 1; i < silent.size(); i++)
        gaps += " " + std::to_string(silent[i] - silent[i - 1]);
    SCOPED_TRACE("gaps (s):" + gaps);
    double interval = silent[1] - silent[0];
    for (size_t i = 2; i < 4; i++)
        interval = std::min(interval, silent[i] - silent[i - 1]);
    const double first_interval = interval;
    unsigned at_interval = 1, skipped = 0, doublings = 0;
    for (size_t i = 1; i < silent.size(); i++) {
        SCOPED_TRACE(i);
        if (at_interval == 4) {
            interval *= 2;
            at_interval = 0;
            doublings++;
        }
        const double spans = (silent[i] - silent[i - 1]) / interval;
        const double whole = std::max(1.0, std::round(spans));
        EXPECT_NEAR(spans, whole, 0.3) << "a gap of whole intervals of " << interval;
        skipped += (unsigned)whole - 1;
        at_interval++;
    }
    EXPECT_GE(doublings, 2u);
    EXPECT_GE(interval, 4 * first_interval - 1e-9);
    /* Every interval without a poll on the air is a poll the image could
     * not build. */
    const std::string l = wlanhost_lines::read_text(r.log);
    unsigned unbuilt = 0;
    for (size_t at = l.find(" built no frame ("); at != std::string::npos; at = l.find(" built no frame (", at + 1))
        unbuilt++;
    EXPECT_LE(skipped, unbuilt);
}

/* Five EHT stations whose uplink TIDs on the voice queue fall due for
 * their BSR polls while the access point holds downlink data for them on
 * TID 6: the polls go out as BSRPs, and every datagram of the voice queue
 * still reaches its station and comes back transmitted. */
const char *const kEht[5] = {
    "02:0a:f5:10:20:50", "02:0a:f5:10:20:51", "02:0a:f5:10:20:52", "02:0a:f5:10:20:53", "02:0a:f5:10:20:54"};
constexpr unsigned kVoiceFrames = 200;

/* The scenario; settings are scheduler unit-test settings sent after the
 * policy, after_data lines sent once every datagram is delivered. */
std::string eht_voice_scenario(const std::string &settings = "", const std::string &after_data = "")
{
    std::string s = std::string("wlan up\n"
                                "wmi init vdevs=16 peers=512\n"
                                "pdev sched-policy qos\n") +
                    settings + "vdev create 0 ap mac=" + kAp +
                    "\nvdev start 0 freq=5180 width=80\nvdev up 0 bssid=" + kAp + "\npeer create 0 " + kAp + "\n";
    for (unsigned i = 0; i < 5; i++)
        s += std::string("air place ") + kEht[i] + " aid=" + std::to_string(i + 1) + "\n";
    for (unsigned i = 0; i < 5; i++)
        s += std::string("peer create 0 ") + kEht[i] + "\npeer assoc 0 " + kEht[i] + " aid=" + std::to_string(i + 1) +
             " qos=1 he=1 ext=1\npeer set 0 " + kEht[i] + " 3 1\n";
    s += "wmi echo\n";
    for (const char *sta : kEht)
        s += std::string("data udp 0 ") + kAp + " " + sta + " count=" + std::to_string(kVoiceFrames) + " tid=6\n";
    s += "wmi echo\n" + after_data;
    for (const char *sta : kEht)
        s += std::string("peer delete 0 ") + sta + "\n";
    return s + "peer delete 0 " + kAp + "\nvdev stop 0\nvdev down 0\nvdev delete 0\nwlan down\n";
}

TEST(UlBsrpE2E, VoiceDataOfEhtStationsWithPolledUplinkTidsIsAllDelivered)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string name = "ul_bsrp_eht_voice";
    wlanhost_run::options o;
    o.pcap = true;
    o.timeout = "10";
    const auto r = wlanhost_run::run(name, eht_voice_scenario(), o);
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
    size_t released = 0;
    for (size_t at = r.out.find("none (word 2 0x00000001)"); at != std::string::npos;
         at = r.out.find("none (word 2 0x00000001)", at + 1))
        released++;
    EXPECT_EQ(released, 5u * kVoiceFrames) << "every datagram's buffer comes back transmitted";
    /* On the air: each station's QoS Data of TID 6, and the BSRPs that
     * polled the stations' uplink TIDs. */
    unsigned data[5] = {}, polls = 0;
    for (const auto &f : rows_of(wlanhost_run::tshark_fields(
             r.pcap,
             "-E separator=';' -e wlan.fc.type_subtype -e wlan.ra -e wlan.qos.tid -e wlan.trigger.he.trigger_type "
             "-Y 'wlan.fc.type_subtype == 0x0028 || wlan.fc.type_subtype == 0x0012'"))) {
        ASSERT_EQ(f.size(), 4u);
        if (f[0] == "0x0012") {
            polls += f[3] == "4" ? 1u : 0u;
            continue;
        }
        for (unsigned i = 0; i < 5; i++)
            if (f[1] == kEht[i] && f[2] == "6")
                data[i]++;
    }
    for (unsigned i = 0; i < 5; i++)
        EXPECT_GE(data[i], kVoiceFrames) << kEht[i];
    EXPECT_GT(polls, 0u) << "the uplink TIDs are polled";
}

/* The HTT statistics request of a station by its address (bytes 0-3 in
 * parameter 2, 4-5 in parameter 3) for its per-TID queue figures. */
std::string tid_figures_request(const std::string &mac)
{
    unsigned b[6] = {};
    std::sscanf(mac.c_str(), "%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
    char line[96];
    std::snprintf(line,
                  sizeof line,
                  "htt stats 11 p0=1 p1=0x10 p2=0x%02x%02x%02x%02x p3=0x%02x%02x status=0\n",
                  b[3],
                  b[2],
                  b[1],
                  b[0],
                  b[5],
                  b[4]);
    return line;
}

/* Once every datagram of the stations' voice queues is delivered, the
 * queue figures the host reads of each station's TID 6 hold no MPDU still
 * pending: each completion took what the MAC sent of the TID's queue off
 * the TID, so the scheduler no longer sees a depth where none is left. */
TEST(UlBsrpE2E, DeliveredVoiceQueuesLeaveNoMpduPendingOnTheirTids)
{
    std::string stats;
    for (const char *sta : kEht)
        stats += tid_figures_request(sta);
    wlanhost_run::options o;
    o.timeout = "10";
    const auto r = wlanhost_run::run("ul_bsrp_eht_voice_pending", eht_voice_scenario("", stats), o);
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
    size_t released = 0;
    for (size_t at = r.out.find("none (word 2 0x00000001)"); at != std::string::npos;
         at = r.out.find("none (word 2 0x00000001)", at + 1))
        released++;
    ASSERT_EQ(released, 5u * kVoiceFrames) << "every datagram is delivered before the figures are read";
    std::vector<std::string> voice;
    std::istringstream in(r.out);
    for (std::string l; std::getline(in, l);)
        if (l.find("stats tlv 69 ") != std::string::npos && l.find(" tid=6 ") != std::string::npos)
            voice.push_back(l);
    ASSERT_EQ(voice.size(), 5u) << "one voice TID per station";
    for (const std::string &l : voice) {
        EXPECT_NE(l.find(" mpdus_pending=0 "), std::string::npos) << l;
        EXPECT_NE(l.find(" sw_frames=0 "), std::string::npos) << l;
    }
}

/* With the 11be poll's own minimum count above the stations' number the
 * voice queue polls its uplink TIDs only beside its downlink data: a
 * BSRP Trigger naming four of the 80 MHz stations by their AIDs opens the
 * access point's sequence, each named station answers it with a QoS Null
 * in one trigger-based PPDU, and the sequence's QoS Data of TID 6 follows;
 * every datagram still comes back transmitted. */
TEST(UlBsrpE2E, AVoiceCommandCarriesACombinedBsrpOfFourStationsBeforeItsData)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    /* Setter 0x4AD: the per-mode minimum candidate count, index 11. */
    const std::string name = "ul_bsrp_eht_combined";
    const std::string air = test_support::run_path(name + "_air.pcap");
    wlanhost_run::options o;
    o.timeout = "10";
    o.extra = {"--air-pcap", air};
    const auto r = wlanhost_run::run(name, eht_voice_scenario("ut 0x47 0x4AD 11 8\n"), o);
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
    size_t released = 0;
    for (size_t at = r.out.find("none (word 2 0x00000001)"); at != std::string::npos;
         at = r.out.find("none (word 2 0x00000001)", at + 1))
        released++;
    EXPECT_EQ(released, 5u * kVoiceFrames);
    struct row {
        double t;
        std::string ta, subtype, trig_type, aids, tid;
    };
    std::vector<row> rows;
    for (const auto &f : rows_of(wlanhost_run::tshark_fields(
             air,
             "-E separator=';' -e frame.time_relative -e wlan.ta -e wlan.fc.type_subtype "
             "-e wlan.trigger.he.trigger_type -e wlan.trigger.he.user_info.aid12 -e wlan.qos.tid"))) {
        if (f.size() != 6u)
            continue;
        rows.push_back({std::stod(f[0]), f[1], f[2], f[3], f[4], f[5]});
    }
    unsigned combined = 0, before_data = 0;
    for (size_t i = 0; i < rows.size(); i++) {
        if (rows[i].ta != kAp || rows[i].subtype != "0x0012" || rows[i].trig_type != "4")
            continue;
        /* The stations it names (AID12 of 1 to 5; the EHT Special User
         * Info is none of them). */
        std::vector<unsigned> named;
        for (const std::string &a : test_support::split_fields(rows[i].aids, ','))
            for (unsigned k = 0; k < 5; k++)
                if (a == "0x000000000000000" + std::to_string(k + 1))
                    named.push_back(k);
        if (named.size() < 4)
            continue;
        combined++;
        SCOPED_TRACE("BSRP at " + std::to_string(rows[i].t));
        /* Each named station answers in the trigger-based PPDU a SIFS
         * after it. */
        for (unsigned k : named) {
            bool answered = false;
            for (size_t j = i + 1; j < rows.size() && rows[j].t - rows[i].t < 0.001; j++)
                answered = answered || (rows[j].ta == kEht[k] && rows[j].subtype == "0x002c");
            EXPECT_TRUE(answered) << kEht[k];
        }
        /* The access point's next data frame is the sequence's voice
         * data. */
        for (size_t j = i + 1; j < rows.size(); j++)
            if (rows[j].ta == kAp && rows[j].subtype != "0x0019" && rows[j].subtype != "0x0012") {
                before_data += rows[j].subtype == "0x0028" && rows[j].tid == "6" ? 1u : 0u;
                break;
            }
    }
    EXPECT_GT(combined, 0u) << "a BSRP naming four stations";
    EXPECT_GT(before_data, 0u) << "a combined BSRP that voice data follows";
}

}  // namespace
