// The host's manual uplink trigger through wlanhost and the air: an
// access point on 80 MHz with two HE stations of the air, each holding
// 4000 bytes for the uplink on TID 0.  "vdev ul-trigger 0 mu" names both
// on the best-effort category; the scheduler serves their uplink queue
// with a Basic Trigger, which tshark reads from wlanhost's capture (the
// Common Info and both User Info fields as the image built them), the
// stations answer SIFS after it with their queued data, and the host hears
// the trigger feedback (0x4D001) and the answering users (0x4D002) with
// the rate and RSSI each was received at, once
// for each of the Triggers the host asked for and no more.  With bw= and
// ru= the host's Basic Trigger carries the host's UL bandwidth and RUs,
// and the stations answer at that bandwidth, while the scheduler's own
// Triggers keep its bandwidth and RUs; a bandwidth the channel lacks is
// refused.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_run.h"
#include "tests/support/frame_fields.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

const char *const kAp = "02:0a:f5:10:20:31";
const char *const kSta[2] = {"02:0a:f5:10:20:40", "02:0a:f5:10:20:41"};

/* A run: the Triggers the host asks for and the stations' HE MAC
 * capability words (bits 10-11: their Trigger Frame MAC Padding Duration
 * code), with the padding the Trigger then carries. */
struct run_case {
    unsigned count;
    uint32_t he_mac[2];
    const char *start_of_padding; /* tshark's AID12 of the padding, "" none */
    const char *padding;          /* the 0xFF octets after it */
    bool silent = false;          /* the stations do not answer */
};

std::string scenario(const run_case &c)
{
    std::string s = std::string("wlan up\n"
                                "wmi init vdevs=16 peers=512\n"
                                "pdev sched-policy qos\n"
                                "vdev create 0 ap mac=") +
                    kAp + "\nvdev start 0 freq=5180 width=80\nvdev up 0 bssid=" + kAp + "\npeer create 0 " + kAp + "\n";
    /* Silenced stations are silent before the access point knows them:
     * they answer none of its Triggers, its BSRP polls included. */
    for (unsigned i = 0; i < 2; i++)
        s += std::string("air place ") + kSta[i] + " aid=" + std::to_string(i + 1) + "\n" +
             (c.silent ? std::string("air silence ") + kSta[i] + "\n" : "");
    for (unsigned i = 0; i < 2; i++)
        s += std::string("peer create 0 ") + kSta[i] + "\npeer assoc 0 " + kSta[i] + " aid=" + std::to_string(i + 1) +
             " qos=1 he=1 he-mac=" + std::to_string(c.he_mac[i]) + "\n";
    s += "wmi echo\n";
    for (const char *sta : kSta)
        s += std::string("air ul-queue ") + sta + " 0 4000\n";
    s += std::string("vdev ul-trigger 0 mu ") + kSta[0] + "," + kSta[1] + " ac=0 count=" + std::to_string(c.count) +
         "\nsleep 300ms\nwmi echo\n";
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

size_t count_of(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

void run_one(const run_case &c);

/* ---- the host's bandwidth and RUs ------------------------------------------------------- */

/* A run of the host's multi-user trigger with its bw= and ru= words, then
 * the scheduler's own polls: the first station queues 4000 bytes more
 * with a BSR, which a BSRP learns and a Basic Trigger of the scheduler's
 * fetches.  The decoded log is written before the vdev goes. */
std::string host_ru_scenario(const std::string &trig_words)
{
    std::string s = std::string("wlan up\nwmi init vdevs=16 peers=512\npdev sched-policy qos\nvdev create 0 ap mac=") +
                    kAp + "\nvdev start 0 freq=5180 width=80\nvdev up 0 bssid=" + kAp + "\npeer create 0 " + kAp + "\n";
    for (unsigned i = 0; i < 2; i++)
        s += std::string("air place ") + kSta[i] + " aid=" + std::to_string(i + 1) + "\n";
    for (unsigned i = 0; i < 2; i++)
        s += std::string("peer create 0 ") + kSta[i] + "\npeer assoc 0 " + kSta[i] + " aid=" + std::to_string(i + 1) +
             " qos=1 he=1\n";
    s += "wmi echo\n";
    for (const char *sta : kSta)
        s += std::string("air ul-queue ") + sta + " 0 4000\n";
    s += std::string("vdev ul-trigger 0 mu ") + kSta[0] + "," + kSta[1] + " ac=0 count=1 " + trig_words +
         "\nsleep 300ms\nwmi echo\n";
    s += std::string("air ul-queue ") + kSta[0] + " 0 4000 bsr=on\nsleep 400ms\nwmi echo\n";
    for (const char *sta : kSta)
        s += std::string("peer delete 0 ") + sta + "\n";
    return s + "peer delete 0 " + kAp + "\nvdev stop 0\nvdev down 0\nlog wait\nlog write\nvdev delete 0\nwlan down\n";
}

/* The host asks for a UL bandwidth and RUs (bw=MHZ, ru=FIRST,TONES; the
 * second station on the RU after the first's): tshark reads the host's
 * Basic Trigger from the capture with that UL BW and each AID12 on its RU
 * (tshark's RU Allocation: the RU's index plus its size's base, 106
 * tones 53, 242 tones 61), both stations answer it and the host hears
 * its feedback.  Every Trigger the scheduler builds on its own, its BSRP
 * polls and its Basic Trigger for the station that reported data, keeps
 * the scheduler's 20 MHz and RUs.  A bandwidth wider than the 80 MHz
 * channel is refused: the decoded log names it, no Trigger of the host's
 * goes out and no feedback comes. */
TEST(UlTriggerE2E, TheHostsBandwidthAndRusGoIntoItsBasicTriggerAndTheSchedulersOwnKeepTheirs)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    struct host_case {
        const char *name;
        const char *words;
        bool taken;
        const char *ul_bw; /* tshark's UL BW of the host's Trigger */
        const char *ru[2]; /* tshark's RU Allocation of AID12 1 and 2 */
    };
    const host_case cases[] = {
        {"ul_trig_host_ru40", "bw=40 ru=2,106", true, "1", {"55", "56"}},
        {"ul_trig_host_ru80", "bw=80 ru=1,242", true, "2", {"62", "63"}},
        {"ul_trig_host_ru160", "bw=160 ru=0,996", false, "", {"", ""}},
    };
    const std::string aid[2] = {"0x0000000000000001", "0x0000000000000002"};
    for (const host_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pcap = test_support::run_path(std::string(c.name) + ".pcap");
        const std::string air = test_support::run_path(std::string(c.name) + "_air.pcap");
        wlanhost_run::options o;
        o.extra = {"--pcap", pcap, "--air-pcap", air};
        const auto r = wlanhost_run::run(c.name, host_ru_scenario(c.words), o);
        const std::string out = r.out + r.err;
        ASSERT_EQ(r.code, 0) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
        const auto trig = rows_of(
            wlanhost_run::tshark_fields(pcap,
                                        "-E separator=';' -e wlan.trigger.he.trigger_type -e wlan.trigger.he.ul_bw "
                                        "-e wlan.trigger.he.user_info.aid12 -e wlan.trigger.he.ru_allocation "
                                        "-Y 'wlan.fc.type_subtype == 0x0012 && (wlan.trigger.he.trigger_type == 0 || "
                                        "wlan.trigger.he.trigger_type == 4)'"));
        size_t host = 0, own_basic = 0, own_bsrp = 0;
        for (const auto &t : trig) {
            ASSERT_EQ(t.size(), 4u);
            const auto aids = test_support::split_fields(t[2], ',');
            const auto rus = test_support::split_fields(t[3], ',');
            ASSERT_EQ(aids.size(), rus.size());
            if (c.taken && t[0] == "0" && t[1] == c.ul_bw) {
                host++;
                ASSERT_EQ(aids.size(), 2u) << "the host's Trigger names both stations";
                for (size_t i = 0; i < 2; i++)
                    EXPECT_EQ(rus[i], c.ru[aids[i] == aid[0] ? 0 : 1]) << aids[i];
                continue;
            }
            /* The scheduler's own: its 20 MHz and its allocator's RUs,
             * never the host's. */
            (t[0] == "0" ? own_basic : own_bsrp)++;
            EXPECT_EQ(t[1], "0") << "type " << t[0] << " to " << t[2];
            for (size_t i = 0; i < aids.size() && c.taken; i++)
                EXPECT_FALSE(aids.size() == 2 && rus[i] == c.ru[aids[i] == aid[0] ? 0 : 1])
                    << "a host's RU in a Trigger of the scheduler's: " << t[2] << " " << t[3];
        }
        EXPECT_EQ(host, c.taken ? 1u : 0u) << "the host's Trigger, once";
        EXPECT_GE(own_bsrp, 1u) << "the scheduler's BSRP polls";
        EXPECT_GE(own_basic, 1u) << "the scheduler's Basic Trigger for the station that reported data";
        const std::string fb = "ul trigger feedback: answered 0, status 1, peers ";
        EXPECT_EQ(count_of(out, fb + kSta[0] + " " + kSta[1]) + count_of(out, fb + kSta[1] + " " + kSta[0]),
                  c.taken ? 1u : 0u)
            << out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
        /* On the air each station answers a Trigger SIFS after it in a
         * trigger-based PPDU of the Trigger's UL BW (radiotap's HE data
         * bandwidth): the host's bandwidth for the host's Trigger, both
         * stations; 20 MHz for the scheduler's own. */
        size_t host_answers = 0;
        std::string last_ul_bw;
        for (const auto &a : rows_of(
                 wlanhost_run::tshark_fields(air,
                                             "-E separator=';' -e wlan.fc.type_subtype -e wlan.trigger.he.ul_bw "
                                             "-e radiotap.he.data_5.data_bw_ru_allocation -e wlan.ta "
                                             "-Y 'wlan.fc.type_subtype == 0x0012 || wlan.fc.type_subtype == 0x0028 || "
                                             "wlan.fc.type_subtype == 0x002c'"))) {
            ASSERT_GE(a.size(), 3u);
            if (a[0] == "0x0012") {
                last_ul_bw = a[1];
                continue;
            }
            ASSERT_FALSE(last_ul_bw.empty()) << "an answer without a Trigger before it";
            ASSERT_FALSE(a[2].empty()) << "an answer without its HE bandwidth";
            EXPECT_EQ(std::stoul(a[2], nullptr, 0), std::stoul(last_ul_bw)) << "an answer of " << a[3];
            if (c.taken && last_ul_bw == c.ul_bw)
                host_answers++;
        }
        EXPECT_EQ(host_answers, c.taken ? 2u : 0u) << "both stations answer the host's Trigger";
        std::ifstream in(r.log);
        const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(count_of(log, "WMI_VDEV_SET_ULOFDMA_MANUAL_MU_TRIG_CMDID - Invalid bw:"), c.taken ? 0u : 1u);
        if (!c.taken)
            continue;
        /* Both answered the host's Trigger on the RUs it gave them. */
        const size_t ui = out.find("ul trigger users: vdev 0");
        ASSERT_NE(ui, std::string::npos) << "no user information event";
        const std::string line = out.substr(ui, out.find('\n', ui) - ui);
        for (const char *sta : kSta)
            EXPECT_NE(line.find(std::string(sta) + " answered"), std::string::npos) << line;
    }
}

TEST(UlTriggerE2E, TheHostsMuTriggerSendsItsBasicTriggersBothStationsAnswerAndTheHostHearsThem)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    /* Padding codes 1 and 2 (8 and 16 us): the longer, 16 us at the
     * Trigger's 6000 kbit/s, is 96 bits, 12 octets of 0xFF (the first two
     * read as the AID12 4095 that starts the padding). */
    const run_case cases[] = {
        {1, {0, 0}, "", ""},
        {2, {0x400, 0x800}, "4095", "ffffffffffffffffffff"},
        /* Nobody answers: the Trigger still completes and the host hears
         * its feedback, but no users. */
        {1, {0, 0}, "", "", true},
    };
    for (const run_case &c : cases) {
        SCOPED_TRACE("count=" + std::to_string(c.count) + (c.silent ? ", silent" : ""));
        run_one(c);
    }
}

void run_one(const run_case &c)
{
    const unsigned count = c.count;
    const std::string name = "ul_trigger_" + std::to_string(count) + (c.silent ? "_silent" : "");
    const std::string pcap = test_support::run_path(name + ".pcap");
    const std::string air = test_support::run_path(name + "_air.pcap");
    /* Not quiet: the host's decoded events are part of what is checked. */
    wlanhost_run::options o;
    o.extra = {"--pcap", pcap, "--air-pcap", air};
    const auto r = wlanhost_run::run(name, scenario(c), o);
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);

    /* The first Trigger of the image: a Basic Trigger to both stations.
     * Its Common Info and User Info fields are the image's bytes, as
     * tshark reads them (little-endian values of the fields): UL Length
     * 22, UL BW 20 MHz (the scheduler's: the host gave no bw=), 4x LTF
     * with 3.2 us GI, AP power 31 dBm; AID12 1 and 2 on 106-tone RUs 53 and 54 (the first RU to the
     * user the scheduler puts first), UL HE-MCS 9 on two
     * streams (the RU allocator keeps MCS 10 and 11 off RUs below 242
     * tones for stations that do not announce them), UL Target RSSI -35
     * dBm (the allocator's target for a 106-tone RU of a station with no
     * power figures yet); each with its Basic Trigger dependent byte (TID
     * aggregation limit 1). */
    const auto trig = rows_of(wlanhost_run::tshark_fields(
        pcap,
        "-E separator=';' -e wlan.trigger.he.trigger_type -e wlan.trigger.he.common_info "
        "-e wlan.trigger.he.user_info -e wlan.trigger.he.user_info.aid12 -e wlan.trigger.he.ru_allocation "
        "-e wlan.trigger.he.mcs -e wlan.trigger.he.target_rssi -e wlan.trigger.he.ul_length -e wlan.trigger.he.ul_bw "
        "-e wlan.trigger.he.basic_user_info -e wlan.trigger.he.user_info.start_of_padding "
        "-e wlan.trigger.he.padding -Y 'wlan.fc.type_subtype == 0x0012 && wlan.trigger.he.trigger_type == 0'"));
    /* The host's Triggers name both stations, as its multi-user trigger
     * did.  The scheduler may also send Basic Triggers of its own: a BSRP
     * poll that finds a station's data before the host's trigger is taken
     * earns that station one (to both when both reported data); such a
     * Trigger is neither counted nor reported as one of the host's (the
     * feedback below).  Which of them were earned is read from the air
     * below. */
    const std::string both = "0x0000000000000001,0x0000000000000002";
    const std::string both_swapped = "0x0000000000000002,0x0000000000000001";
    std::vector<std::vector<std::string>> host_trig;
    std::map<std::string, size_t> own; /* per station the Basic Triggers to it alone */
    for (const auto &t : trig) {
        ASSERT_GT(t.size(), 4u);
        if (t[3] == both || t[3] == both_swapped) {
            host_trig.push_back(t);
            continue;
        }
        EXPECT_TRUE(t[3] == "0x0000000000000001" || t[3] == "0x0000000000000002") << "one station: " << t[3];
        own[t[3] == "0x0000000000000001" ? kSta[0] : kSta[1]]++;
    }
    ASSERT_GE(host_trig.size(), count) << "the Basic Triggers the host asked for (the BSRP polls aside)";
    const std::vector<std::string> want = {"0",
                                           "0x7fc0000330a00160",
                                           "0x0000004b2126a001,0x0000004b2126c002",
                                           "0x0000000000000001,0x0000000000000002",
                                           "53,54",
                                           "0x0000000000000009,0x0000000000000009",
                                           "75,75",
                                           "22",
                                           "0",
                                           "0x04,0x04",
                                           c.start_of_padding,
                                           c.padding};
    /* The users' order is the scheduler's: with AID 2 first, AID 2 takes
     * the first RU and the first User Info field. */
    std::vector<std::string> swapped = want;
    swapped[2] = "0x0000004b2126a002,0x0000004b2126c001";
    swapped[3] = "0x0000000000000002,0x0000000000000001";
    for (const auto &t : host_trig)
        EXPECT_EQ(t, t[3] == swapped[3] ? swapped : want);

    /* Both stations answer each of the host's Triggers.  A station's
     * first answer to a Basic Trigger (the host's, or the scheduler's own
     * that came first) carries its queued data; its later answers are QoS
     * Nulls with an empty queue: what it sent left its uplink queue.  An
     * answer belongs to the Trigger nearest to it in time (SIFS apart);
     * the answers to the scheduler's BSRP polls are left aside. */
    const auto air_rows = rows_of(wlanhost_run::tshark_fields(
        air,
        "-E separator=';' -e frame.time_relative -e wlan.fc.type_subtype -e wlan.trigger.he.trigger_type "
        "-e wlan.ta -e wlan.ra -e wlan.qos.tid -e wlan.qos.queue_size -e wlan.trigger.he.user_info.aid12 "
        "-Y 'wlan.fc.type_subtype == 0x0012 || wlan.fc.type_subtype == 0x0028 || wlan.fc.type_subtype == 0x002c'"));
    std::map<std::string, std::vector<std::vector<std::string>>> by_sta;
    std::map<std::string, size_t> to_host;
    /* Per station whether its last answer (to a BSRP poll or a Basic
     * Trigger) reported data in its Queue Size: a Basic Trigger naming
     * only such stations is one the scheduler may have sent of its own. */
    std::map<std::string, bool> reported;
    const auto sta_of = [](const std::string &aid) {
        return aid == "0x0000000000000001" ? std::string(kSta[0]) : std::string(kSta[1]);
    };
    size_t both_on_air = 0, both_earned = 0;
    for (const auto &a : air_rows) {
        ASSERT_EQ(a.size(), 8u);
        if (a[1] == "0x0012") {
            if (a[2] != "0")
                continue;
            bool earned = true;
            for (const std::string &aid : test_support::split_fields(a[7], ','))
                earned = earned && reported[sta_of(aid)];
            if (a[7] == both || a[7] == both_swapped) {
                both_on_air++;
                both_earned += earned ? 1u : 0u;
            } else {
                EXPECT_TRUE(earned) << "a Basic Trigger to " << a[7]
                                    << " alone only after its last answer reported data, at " << a[0];
            }
            continue;
        }
        const std::vector<std::string> *near = nullptr;
        for (const auto &t : air_rows)
            if (t[1] == "0x0012" && (near == nullptr || std::fabs(std::stod(t[0]) - std::stod(a[0])) <
                                                            std::fabs(std::stod((*near)[0]) - std::stod(a[0]))))
                near = &t;
        if (near != nullptr)
            reported[a[3]] = a[6] != "0";
        if (near == nullptr || (*near)[2] != "0")
            continue;
        EXPECT_EQ(a[4], kAp) << "an answer goes to the access point";
        by_sta[a[3]].push_back({a[3], a[4], a[1], a[5], a[6]});
        if ((*near)[7] == both || (*near)[7] == both_swapped)
            to_host[a[3]]++;
    }
    EXPECT_EQ(both_on_air, host_trig.size());
    EXPECT_LE(both_on_air - both_earned, count)
        << "a Basic Trigger to both beyond the host's only after both stations' last answers reported data";
    for (const char *sta : kSta) {
        SCOPED_TRACE(sta);
        const auto &got = by_sta[sta];
        EXPECT_EQ(to_host[sta], c.silent ? 0u : both_on_air) << "one answer per Trigger to both";
        ASSERT_EQ(got.size(), to_host[sta] + own[sta]) << "one answer per Trigger";
        if (got.empty())
            continue;
        EXPECT_EQ(got[0][2], "0x0028") << "QoS Data first";
        EXPECT_EQ(got[0][3], "0");
        EXPECT_NE(got[0][4], "0") << "it reports what it holds";
        for (size_t i = 1; i < got.size(); i++) {
            EXPECT_EQ(got[i][2], "0x002c") << "later answers carry no data";
            EXPECT_EQ(got[i][4], "0") << "its queue is empty";
        }
    }

    /* The access point's MAC acknowledges a trigger-based PPDU right after
     * its answers: one station's with an ACK to it, both stations' with
     * one Multi-STA BlockAck naming their AIDs. */
    auto acked = rows_of(wlanhost_run::tshark_fields(
        air,
        "-E separator=';' -e frame.number -e wlan.fc.type_subtype -e wlan.trigger.he.trigger_type -e wlan.ra "
        "-e wlan.ba.control.ba_type -e wlan.ba.multi_sta.aid11 -e wlan.ta"));
    for (auto &row : acked)
        row.resize(7);
    size_t multi = 0, lone = 0, to_one = 0;
    for (size_t i = 0; i < acked.size(); i++) {
        if (acked[i][1] != "0x0012")
            continue;
        size_t n = 0;
        while (i + 1 + n < acked.size() && (acked[i + 1 + n][1] == "0x0028" || acked[i + 1 + n][1] == "0x002c"))
            n++;
        if (n == 0 || i + 1 + n >= acked.size())
            continue;
        /* A Trigger to one station (a BSRP poll, or a Basic Trigger of
         * the scheduler's own); the scheduler may also poll both with
         * one. */
        if (acked[i][3] != "ff:ff:ff:ff:ff:ff")
            to_one++;
        const std::vector<std::string> &ack = acked[i + 1 + n];
        SCOPED_TRACE("frame " + ack[0]);
        if (n == 1) {
            EXPECT_EQ(ack[1], "0x001d");
            EXPECT_EQ(ack[3], acked[i + 1][6]) << "to the station that answered";
            lone++;
        } else {
            EXPECT_EQ(ack[1], "0x0019");
            EXPECT_EQ(ack[3], "ff:ff:ff:ff:ff:ff");
            EXPECT_EQ(ack[4], "0x000b") << "Multi-STA";
            /* Its per-AID fields follow the Trigger's user order, which
             * the scheduler chooses: either order names both. */
            EXPECT_TRUE(ack[5] == "0x0001,0x0002" || ack[5] == "0x0002,0x0001") << ack[5];
            multi++;
        }
    }
    if (c.silent) {
        EXPECT_EQ(multi + lone, 0u) << "silenced stations answer nothing";
    } else {
        EXPECT_GE(multi, count) << "each Basic Trigger both answer";
        EXPECT_EQ(lone, to_one) << "each Trigger to one station it alone answers, and an ACK to it follows";
    }

    /* For each Trigger the host hears its users and the feedback: more
     * than one user (status 1, both counted as pending), both stations
     * named, in the order the Trigger gave them its users. */
    const std::string fb = "ul trigger feedback: answered 0, status 1, peers ";
    EXPECT_EQ(count_of(out, fb + kSta[0] + " " + kSta[1]) + count_of(out, fb + kSta[1] + " " + kSta[0]), count)
        << out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
    EXPECT_EQ(count_of(out, "ul trigger users: vdev 0"), c.silent ? 0u : count);
    if (c.silent)
        return;
    const size_t ui = out.find("ul trigger users: vdev 0");
    ASSERT_NE(ui, std::string::npos) << "no user information event";
    const std::string line = out.substr(ui, out.find('\n', ui) - ui);
    /* Each user as the access point received it: the UL HE-MCS 9 on two
     * streams the Trigger gave, and the RSSI of the two receive chains
     * the PPDU was heard on (the others without a reading). */
    for (const char *sta : kSta)
        EXPECT_NE(line.find(std::string(sta) + " answered mcs 9 nss 1 rssi -40/-42/0/0"), std::string::npos) << line;
}

}  // namespace

namespace {

/* A run of two host triggers with both stations holding uplink data, a
 * Basic Trigger to the first station alone and then one to both, with the vdev's uplink data rate (vdev parameter
 * 0x23) set before the first and between them ("" leaves it as it is):
 * per Basic Trigger the UL HE-MCS of each AID12, and the host's output. */
struct ul_rate_run {
    std::vector<std::map<std::string, std::string>> mcs; /* per Trigger: AID12 -> UL HE-MCS */
    std::string out;
};

ul_rate_run ul_rate_run_of(const std::string &name, const std::string &before, const std::string &between)
{
    std::string s = std::string("wlan up\nwmi init vdevs=16 peers=512\npdev sched-policy qos\nvdev create 0 ap mac=") +
                    kAp + "\nvdev start 0 freq=5180 width=80\nvdev up 0 bssid=" + kAp + "\npeer create 0 " + kAp + "\n";
    for (unsigned i = 0; i < 2; i++)
        s += std::string("air place ") + kSta[i] + " aid=" + std::to_string(i + 1) + "\n";
    for (unsigned i = 0; i < 2; i++)
        s += std::string("peer create 0 ") + kSta[i] + "\npeer assoc 0 " + kSta[i] + " aid=" + std::to_string(i + 1) +
             " qos=1 he=1\n";
    s += "wmi echo\n";
    if (!before.empty())
        s += "vdev param 0 0x23 " + before + "\n";
    for (const char *sta : kSta)
        s += std::string("air ul-queue ") + sta + " 0 4000\n";
    s += std::string("vdev ul-trigger 0 su ") + kSta[0] + " ac=0 count=1\nsleep 300ms\nwmi echo\n";
    if (!between.empty())
        s += "vdev param 0 0x23 " + between + "\n";
    s += std::string("air ul-queue ") + kSta[0] + " 0 4000\n";
    s += std::string("vdev ul-trigger 0 mu ") + kSta[0] + "," + kSta[1] + " ac=0 count=1\nsleep 300ms\nwmi echo\n";
    for (const char *sta : kSta)
        s += std::string("peer delete 0 ") + sta + "\n";
    s += "peer delete 0 " + std::string(kAp) + "\nvdev stop 0\nvdev down 0\nvdev delete 0\nwlan down\n";

    const std::string pcap = test_support::run_path(name + ".pcap");
    wlanhost_run::options o;
    o.extra = {"--pcap", pcap};
    const auto r = wlanhost_run::run(name, s, o);
    ul_rate_run run;
    run.out = r.out + r.err;
    EXPECT_EQ(r.code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0);
    for (const auto &row : rows_of(
             wlanhost_run::tshark_fields(pcap,
                                         "-E separator=';' -e wlan.trigger.he.user_info.aid12 -e wlan.trigger.he.mcs "
                                         "-Y 'wlan.fc.type_subtype == 0x0012 && wlan.trigger.he.trigger_type == 0'"))) {
        const auto aid = test_support::split_fields(row[0], ',');
        const auto mcs = test_support::split_fields(row.size() > 1 ? row[1] : "", ',');
        std::map<std::string, std::string> m;
        for (size_t i = 0; i < aid.size(); i++)
            m[aid[i]] = i < mcs.size() ? mcs[i] : "";
        run.mcs.push_back(m);
    }
    return run;
}

TEST(UlTriggerE2E, AFixedUplinkRateSetsTheTriggersMcsAndRateControlLearnsItFromTheAnswers)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string aid1 = "0x0000000000000001";
    /* Rate control's own uplink choice: no fixed rate at any time. */
    const ul_rate_run rc = ul_rate_run_of("ul_rate_rc", "", "");
    ASSERT_GE(rc.mcs.size(), 2u) << rc.out.substr(rc.out.size() > 3000 ? rc.out.size() - 3000 : 0);
    /* An HE rate code of MCS 3 on one stream fixed for the first Trigger
     * (the first station's alone), then taken back (0xFFFF). */
    const ul_rate_run fx = ul_rate_run_of("ul_rate_fixed", "0x403", "0xFFFF");
    ASSERT_GE(fx.mcs.size(), 2u) << fx.out.substr(fx.out.size() > 3000 ? fx.out.size() - 3000 : 0);
    ASSERT_EQ(fx.mcs[0].size(), 1u);
    ASSERT_EQ(fx.mcs[0].count(aid1), 1u);
    EXPECT_EQ(fx.mcs[0].at(aid1), "0x0000000000000003") << "the fixed rate's MCS";
    /* The later Basic Triggers (the scheduler may serve the two stations
     * in one or one each): the UL HE-MCS each last gave each AID12. */
    const auto later = [](const ul_rate_run &r) {
        std::map<std::string, std::string> m;
        for (size_t i = 1; i < r.mcs.size(); i++)
            for (const auto &kv : r.mcs[i])
                m[kv.first] = kv.second;
        return m;
    };
    const auto rc_later = later(rc), fx_later = later(fx);
    ASSERT_EQ(rc_later.count(aid1), 1u);
    EXPECT_NE(rc_later.at(aid1), "0x0000000000000003") << "not a rate rate control chooses by itself";
    /* Without the fixed rate the later Triggers follow rate control,
     * which learned the first station's rate from its answers at the
     * fixed one. */
    ASSERT_EQ(fx_later.count(aid1), 1u);
    EXPECT_EQ(fx_later.at(aid1), fx.mcs[0].at(aid1)) << "learned from the answers at the fixed rate";
    /* The first station answered at the MCS the fixed Trigger gave it. */
    EXPECT_NE(fx.out.find(std::string(kSta[0]) + " answered mcs 3 nss 0"), std::string::npos)
        << fx.out.substr(fx.out.size() > 3000 ? fx.out.size() - 3000 : 0);
}

}  // namespace
