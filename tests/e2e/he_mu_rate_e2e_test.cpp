// Two HE MU beamformee stations of an HE SU/MU beamformer access point in
// QoS passes, whose frames wait together behind a busy third station's
// held PPDU round after round, so each round takes them in one downlink
// OFDMA PPDU.  One station decodes no HE rate above MCS 10 (air place
// mcs=10: its frames at MCS 11 go unacknowledged), the other every rate.
// tshark reads each HE MU PPDU (its users by A-MPDU reference): both
// beamformees on RUs of their own and neither user steered (the
// beamforming preparation leaves a DL OFDMA result alone), and each user
// at the rate rate control chose for its RU size: the poorer station's
// falls below MCS 11 once its frames there went unacknowledged, while the
// other user of the same PPDU keeps the rate it started with.  The users of
// one PPDU carry its one start time.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/he_mu_round.h"
#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

const char *const kAp = "02:0a:f5:10:20:64";
const char *const kPoor = "02:0a:f5:10:23:01";
const char *const kGood = "02:0a:f5:10:23:02";
const char *const kBusy = "02:0a:f5:10:23:03";
constexpr unsigned kPoorMcs = 10, kRounds = 6;

std::vector<std::string> split(const std::string &line, char sep)
{
    std::vector<std::string> v;
    std::istringstream in(line);
    for (std::string x; std::getline(in, x, sep);)
        v.push_back(x);
    return v;
}

std::string scenario()
{
    /* The rounds test downlink PPDUs: the scheduler takes no uplink
     * rounds, whose buffer-status polls would take queue slots at times of
     * their own. */
    std::string s = std::string("wlan up\nwmi init vdevs=16 peers=512\npdev sched-policy qos\n") +
                    he_mu_round::uplink_rounds_off() + "vdev create 0 ap mac=" + kAp +
                    "\nvdev start 0 freq=5180 centre=5210 width=80 streams=2\nphydbg 45 0 1 3 3\nvdev param 0 0x2d 12\n"
                    "vdev up 0 bssid=" +
                    kAp + "\npeer create 0 " + kAp + "\n";
    struct sta {
        const char *mac;
        std::string place;
        unsigned aid;
    } const stas[3] = {
        {kPoor, " bfee=mu nss=1 mcs=" + std::to_string(kPoorMcs), 11}, {kGood, " bfee=mu nss=1", 12}, {kBusy, "", 13}};
    for (const sta &a : stas)
        s += std::string("air place ") + a.mac + a.place + " aid=" + std::to_string(a.aid) + "\npeer create 0 " +
             a.mac + "\npeer assoc 0 " + a.mac + " he=1 qos=1" + (a.place.empty() ? "" : " nss=1") +
             " aid=" + std::to_string(a.aid) + "\npeer set 0 " + a.mac + " 3 1\n";
    s += "wmi echo\n";
    unsigned target = 1;
    std::map<std::string, unsigned> sent;
    auto frame = [&](const char *to) {
        sent[to]++;
        return "data arp 0 " + std::string(kAp) + " " + to + " expect=queued target=" + std::to_string(target++) + "\n";
    };
    auto wait = [&](const char *to) {
        return std::string("air wait ") + to + " count=" + std::to_string(sent[to]) + "\n";
    };
    /* First frames, one station at a time. */
    for (const sta &a : stas)
        s += frame(a.mac) + wait(a.mac);
    /* Each round: the busy station's PPDU held on the air with its next
     * frame queued behind it, the beamformees' frames waiting, then the
     * completions given. */
    unsigned taken = 0;
    for (unsigned r = 0; r < kRounds; r++) {
        /* The image numbers its peers from 1 in their creation order: the
         * access point's, the two beamformees', then the busy station's. */
        const he_mu_round::busy_station busy = {kBusy, 4, 0, sent[kBusy], true};
        const std::string first = frame(kBusy);
        const std::string next = frame(kBusy);
        std::vector<std::string> queued;
        queued.push_back(frame(kPoor));
        queued.push_back(frame(kGood));
        s += he_mu_round::held_round(busy, first, next, queued, taken);
        s += wait(kPoor) + wait(kGood);
    }
    s += "wmi echo\n";
    for (const sta &a : stas)
        s += std::string("peer delete 0 ") + a.mac + "\n";
    return s + "peer delete 0 " + kAp + "\nvdev stop 0\nvdev down 0\n";
}

/* One user of an HE MU PPDU as the capture shows it. */
struct mu_user {
    unsigned mcs = 0, ru_size = 0, ru_offset = 0;
    bool steered = false;
    std::string tsf;
};

TEST(HeMuRateE2e, BeamformeesShareHeMuPpdusUnsteeredEachAtTheRateOfItsRuSize)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string pcap = test_support::run_path("he_mu_rate.pcap");
    const auto run = wlanhost_traced::run("he_mu_rate", scenario(), {"--air-pcap", pcap});
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 6000 ? run.out.size() - 6000 : 0);
    const std::string rows = test_support::shell_output(
        "tshark -r " + pcap +
        " -T fields -E separator='|' -e radiotap.ampdu.reference -e wlan.ra -e radiotap.he.data_3.data_mcs"
        " -e radiotap.he.data_5.data_bw_ru_allocation -e radiotap.he.data_2.ru_allocation_offset -e radiotap.he.txbf"
        " -e radiotap.mactime -Y 'arp && radiotap.he.data_1.ppdu_format == 2' 2>/dev/null");
    /* The PPDUs in air order, each its users by station. */
    std::vector<std::string> order;
    std::map<std::string, std::map<std::string, mu_user>> ppdus;
    std::istringstream in(rows);
    for (std::string line; std::getline(in, line);) {
        auto v = split(line, '|');
        v.resize(7);
        ASSERT_FALSE(v[0].empty() || v[2].empty() || v[3].empty()) << line;
        if (ppdus.find(v[0]) == ppdus.end())
            order.push_back(v[0]);
        mu_user u;
        u.mcs = (unsigned)std::stoul(v[2], nullptr, 0);
        u.ru_size = (unsigned)std::stoul(v[3], nullptr, 0);
        u.ru_offset = v[4].empty() ? 0u : (unsigned)std::stoul(v[4], nullptr, 0);
        u.steered = !v[5].empty() && std::stoul(v[5], nullptr, 0) == 1;
        u.tsf = v[6];
        ppdus[v[0]][v[1]] = u;
    }
    std::string story;
    for (const std::string &ref : order) {
        story += "[" + ref + ":";
        for (const auto &[ra, u] : ppdus[ref])
            story += " " + ra.substr(12) + " MCS " + std::to_string(u.mcs) + " RU " + std::to_string(u.ru_size) + "/" +
                     std::to_string(u.ru_offset);
        story += "]";
    }
    unsigned both = 0, lowered = 0, good_mcs = 0;
    for (const std::string &ref : order) {
        const auto &users = ppdus[ref];
        for (const auto &[ra, u] : users) {
            EXPECT_FALSE(u.steered) << "a DL OFDMA user goes unsteered: " << story;
            /* Its users start together, whichever of them acknowledged. */
            EXPECT_EQ(u.tsf, users.begin()->second.tsf) << ra << ": " << story;
        }
        const auto p = users.find(kPoor), g = users.find(kGood);
        if (p == users.end() || g == users.end())
            continue;
        EXPECT_TRUE(p->second.ru_size != g->second.ru_size || p->second.ru_offset != g->second.ru_offset)
            << "each on an RU of its own: " << story;
        /* The station that decodes every rate keeps the rate it started
         * with, one the poorer station does not decode. */
        if (both++ == 0)
            good_mcs = g->second.mcs;
        EXPECT_EQ(g->second.mcs, good_mcs) << story;
        if (p->second.mcs < g->second.mcs) {
            lowered++;
            EXPECT_LE(p->second.mcs, kPoorMcs) << story;
        }
    }
    ASSERT_GE(both, 2u) << "HE MU PPDUs carrying both beamformees: " << story;
    EXPECT_GT(good_mcs, kPoorMcs) << story;
    EXPECT_GE(lowered, 1u) << "a PPDU whose users go at different rates: " << story;
    /* Each beamformee is sounded for its frames of its own; no sounding
     * names both, as no DL OFDMA result asks for one. */
    std::istringstream ndpa(test_support::shell_output(
        "tshark -r " + pcap +
        " -T fields -E aggregator=';' -e wlan.he_ndp.sta_info.aid11 -Y 'wlan.fc.type_subtype == 0x0015' 2>/dev/null"));
    unsigned announcements = 0;
    for (std::string line; std::getline(ndpa, line);) {
        announcements++;
        EXPECT_EQ(split(line, ';').size(), 1u) << "an announcement names one station: " << line;
    }
    EXPECT_GE(announcements, 2u) << "each beamformee's first frame is sounded";
}

}  // namespace
