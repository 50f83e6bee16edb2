// Deleting a station with frames queued, through the host and the air:
// while the hardware scheduler holds its completions, the first of three
// ARP requests to the station is on the air and the other two wait in the
// firmware.  The host deletes the station: it gets the peer delete
// response, every one of the three buffers comes back to it released as
// dropped, none before the response, and nothing more goes to the station
// on the air once the completions are given; the held status of the frame
// that was on the air asks for no reset, and a second station's frame, sent
// right after the completions, goes out and completes.
//
// The host's own data to a deleted station the same way: datagrams that
// wait on the hardware's MSDU queue of the station (behind a PPDU whose
// completion the air holds, or for a station not yet authorised) come back
// to the host released by the TQM's flush of the peer, each once, and none
// goes on the air after the delete.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/he_mu_round.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/peer_cycles.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

const char *const kAp = "02:0a:f5:10:20:31";
const char *const kGone = "02:0a:f5:10:20:40";
const char *const kStays = "02:0a:f5:10:20:41";

std::string arp(const char *sta, unsigned target, const char *expect)
{
    return std::string("data arp 0 ") + kAp + " " + sta + " expect=" + expect + " target=" + std::to_string(target) +
           "\n";
}

std::string station(const char *sta, unsigned aid)
{
    return std::string("peer create 0 ") + sta + "\npeer assoc 0 " + sta + " aid=" + std::to_string(aid) +
           "\npeer set 0 " + sta + " 3 1\n";
}

std::string scenario()
{
    std::string s = std::string("wlan up\n"
                                "wmi init vdevs=16 peers=512\n"
                                "vdev create 0 ap mac=") +
                    kAp + "\nvdev start 0 freq=5180 width=80\nvdev up 0 bssid=" + kAp + "\npeer create 0 " + kAp +
                    "\n" + station(kGone, 1) + station(kStays, 2) + "wmi echo\n";
    /* The delete comes once the scheduler has taken the two waiting frames
     * (the station, without QoS, sends on TID 16; it is the second peer). */
    /* The held status of the frame that was on the air names a sequence
     * the delete released: the firmware ends it without a PPDU-done and
     * without resetting the MAC, so the second station's frame can follow
     * the completions at once. */
    unsigned taken = 0;
    s += he_mu_round::held({kGone, 2, 16, 0, false},
                           arp(kGone, 1, "queued"),
                           arp(kGone, 2, "queued"),
                           {arp(kGone, 3, "queued")},
                           taken) +
         "peer delete 0 " + kGone + "\nair sched-hold off\n" + arp(kStays, 4, "completed") + "sleep 300ms\nwmi echo\n";
    return s + "peer delete 0 " + kStays + "\npeer delete 0 " + kAp +
           "\nvdev stop 0\nvdev down 0\nvdev delete 0\nwlan down\n";
}

/* The output's lines in order. */
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        v.push_back(l);
    return v;
}

/* The word after "buffer " in line. */
std::string buffer_of(const std::string &line)
{
    const auto at = line.find("buffer ");
    if (at == std::string::npos)
        return {};
    const auto from = at + 7, to = line.find(' ', from);
    return line.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

/* The buffers the host gave kGone (not the marker frames of vdev 255 that
 * only say a frame stays queued), each with the lines of its releases
 * until the host sends from it again (the host reuses a buffer once it is
 * back), and the first line that holds marker (lines.size() without one). */
struct sent_buf {
    std::string addr;
    std::vector<size_t> releases;
};
struct sent_bufs {
    std::vector<sent_buf> bufs;
    size_t marker_at;
};
sent_bufs sent_to_gone(const std::vector<std::string> &lines, const std::string &marker)
{
    sent_bufs r{{}, lines.size()};
    std::map<std::string, size_t> open; /* address -> index in bufs, while out */
    const std::string to_gone = std::string("-> ") + kGone + ": buffer ";
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string &l = lines[i];
        if (l.find("-> tx data ") != std::string::npos) {
            open.erase(buffer_of(l));
            if (l.find(to_gone) != std::string::npos && l.find("(peer ") != std::string::npos) {
                open[buffer_of(l)] = r.bufs.size();
                r.bufs.push_back({buffer_of(l), {}});
            }
        }
        if (l.find("<- tx release buffer ") != std::string::npos) {
            const auto it = open.find(buffer_of(l));
            if (it != open.end())
                r.bufs[it->second].releases.push_back(i);
        }
        if (l.find(marker) != std::string::npos && r.marker_at == lines.size())
            r.marker_at = i;
    }
    return r;
}

TEST(PeerDeleteQueuedE2E, TheQueuedFramesComeBackDroppedAfterTheDeleteResponseAndNoneGoesOutLater)
{
    const bool tshark = test_support::have_tshark();
    const std::string pcap = test_support::run_path("peer_delete_queued.pcap");
    /* Not quiet: the host's lines name the buffers sent and released. */
    const auto run =
        wlanhost_traced::run("peer_delete_queued",
                             scenario(),
                             tshark ? std::vector<std::string>{"--pcap", pcap} : std::vector<std::string>{},
                             false);
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 6000 ? run.out.size() - 6000 : 0);
    const auto lines = lines_of(run.out);
    const sent_bufs sent = sent_to_gone(lines, std::string("== peer ") + kGone + ": deleted");
    const std::vector<sent_buf> &bufs = sent.bufs;
    const size_t deleted = sent.marker_at;
    ASSERT_EQ(bufs.size(), 3u) << run.out;
    ASSERT_LT(deleted, lines.size()) << "no delete response for the station";
    for (const sent_buf &b : bufs) {
        SCOPED_TRACE(b.addr);
        ASSERT_EQ(b.releases.size(), 1u) << "each buffer comes back exactly once";
        const std::string &l = lines[b.releases[0]];
        EXPECT_NE(l.find(" drop "), std::string::npos) << l;
        EXPECT_GT(b.releases[0], deleted) << "given back only once the station is deleted";
    }
    EXPECT_NE(run.out.find("transmitted, completion status 0"), std::string::npos) << "the second station's frame";
    /* The status of the frame the delete took back asked for no reset. */
    const std::string log = wlanhost_lines::read_text(test_support::run_path("peer_delete_queued.log"));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.find("tx status error"), std::string::npos) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    EXPECT_EQ(log.find("_wal_dev_reset[0]: mode=9 "), std::string::npos);
    if (!tshark)
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it): the air is not checked";
    /* One ARP to the deleted station (the one that was on the air when
     * the completions were held) and one to the station that stays. */
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap + " -Y 'arp' -T fields -e wlan.ra -e arp.dst.proto_ipv4" +
                                         " 2>/dev/null"),
              std::string(kGone) + "\t192.168.1.1\n" + kStays + "\t192.168.1.4\n");
}

/* The host's datagrams to a station the host deletes while they wait on
 * the hardware's MSDU queue: every buffer comes back exactly once, those
 * still queued released as not transmitted by the TQM (source 1, action
 * drop), the ones a PPDU already carried as transmitted with its
 * completion, and nothing more goes to the station on the air once the
 * delete is sent.  A second station's datagram after the delete goes out
 * and completes, and its reap takes the releases.  Rows: a station without
 * QoS whose PPDU's completion the air holds (two datagrams first, which
 * complete), and a QoS station never authorised, whose datagrams on TID 5
 * the firmware has no TID for. */
TEST(PeerDeleteQueuedE2E, TheHostsQueuedDatagramsComeBackOnceEachAndNoneGoesOutAfterTheDelete)
{
    struct row {
        const char *name;
        const char *assoc; /* the station's association and authorisation lines */
        const char *before;
        const char *queued;
        unsigned on_air_before; /* datagrams to the station on the air before the hold */
        unsigned min_dropped;
    };
    const row rows[] = {
        {"station without QoS, PPDU held",
         " aid=1 qos=0\npeer set 0 02:0a:f5:10:20:40 3 1\n",
         "data udp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 count=2\nair sched-hold on\n",
         "data udp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 count=6 expect=queued\nair wait 02:0a:f5:10:20:40 count=3\n",
         2,
         4},
        {"QoS station not authorised, TID 5",
         " aid=1 qos=1\n",
         "",
         "data udp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 count=3 expect=queued tid=5\n",
         0,
         3},
    };
    const bool tshark = test_support::have_tshark();
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const std::string name = std::string("peer_delete_host_data_") + (r.on_air_before != 0 ? "held" : "unauth");
        const std::string pcap = test_support::run_path(name + ".pcap");
        const std::string script = std::string("wlan up\nwmi init vdevs=16 peers=512\nvdev create 0 ap mac=") + kAp +
                                   "\nvdev start 0 freq=5180 width=80\nvdev up 0 bssid=" + kAp + "\npeer create 0 " +
                                   kAp + "\nair place " + kGone + "\nair place " + kStays + "\npeer create 0 " + kGone +
                                   "\npeer assoc 0 " + kGone + r.assoc + station(kStays, 2) + "wmi echo\n" + r.before +
                                   r.queued + "peer delete 0 " + kGone + "\nair sched-hold off\ndata udp 0 " + kAp +
                                   " " + kStays + "\nwmi echo\npeer delete 0 " + kStays + "\npeer delete 0 " + kAp +
                                   "\nvdev stop 0\nvdev down 0\nvdev delete 0\nwlan down\n";
        const auto run = wlanhost_traced::run(
            name, script, tshark ? std::vector<std::string>{"--pcap", pcap} : std::vector<std::string>{}, false);
        ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 6000 ? run.out.size() - 6000 : 0);
        const auto lines = lines_of(run.out);
        const sent_bufs gone = sent_to_gone(lines, std::string("peer delete: vdev 0 ") + kGone);
        const std::vector<sent_buf> &bufs = gone.bufs;
        const size_t delete_at = gone.marker_at;
        ASSERT_LT(delete_at, lines.size());
        /* The last datagrams sent to the station are the queued ones. */
        const size_t n_queued = r.on_air_before != 0 ? 6u : 3u;
        ASSERT_EQ(bufs.size(), r.on_air_before + n_queued);
        const std::vector<sent_buf> queued(bufs.end() - (long)n_queued, bufs.end());
        unsigned dropped = 0, sent = 0;
        for (const sent_buf &b : queued) {
            SCOPED_TRACE(b.addr);
            ASSERT_EQ(b.releases.size(), 1u) << "each buffer comes back exactly once\n"
                                             << run.out.substr(run.out.size() > 6000 ? run.out.size() - 6000 : 0);
            const std::string &l = lines[b.releases[0]];
            if (l.find(" drop (word 2 0x00002001)") != std::string::npos)
                dropped++;
            else if (l.find(" none (word 2 0x00000001)") != std::string::npos)
                sent++;
            else
                ADD_FAILURE() << l;
        }
        EXPECT_EQ(dropped + sent, n_queued);
        EXPECT_GE(dropped, r.min_dropped) << "released by the flush, not transmitted";
        /* No data frame to the station on the air after the delete (plain
         * or QoS Data from the access point). */
        for (size_t i = delete_at; i < lines.size(); i++) {
            const std::string &l = lines[i];
            const bool data = l.find("fc 0x0802 ") != std::string::npos || l.find("fc 0x8802 ") != std::string::npos;
            EXPECT_FALSE(l.find("<- air tx ") != std::string::npos && data &&
                         l.find(std::string("ra ") + kGone) != std::string::npos)
                << l;
        }
        EXPECT_NE(run.out.find("transmitted, completion status 0"), std::string::npos) << "the second station's";
        if (!tshark)
            continue;
        /* On the air: the station's datagrams before the hold and the ones
         * its held PPDU carried, no more. */
        const std::string udp = test_support::shell_output("tshark -r " + pcap + " -Y 'udp && wlan.ra == " + kGone +
                                                           "' -T fields -e wlan.seq 2>/dev/null");
        size_t frames = 0;
        for (char c : udp)
            frames += c == '\n' ? 1u : 0u;
        EXPECT_EQ(frames, r.on_air_before + sent) << udp;
    }
}

/* The id of a station deleted with the host's datagrams still queued,
 * handed to a new station once every other id has been handed out (the
 * ids go back to the end of the free list): the deleted station's
 * datagrams come back to the host once each, released as dropped, the new
 * peer's handing-on flushes the id's queues before anything else of it,
 * and the new station's own datagrams go out and complete, on the air
 * only its own.  Rows: the new station without QoS, and a QoS one on the
 * deleted station's TID. */
TEST(PeerDeleteQueuedE2E, AnIdHandedOnToANewStationCarriesOnlyItsOwnDatagrams)
{
    const char *const kNew = "02:0a:f5:10:20:42";
    struct row {
        const char *name;
        const char *assoc; /* the new station's association */
        const char *data;  /* its datagrams' options */
    };
    const row rows[] = {
        {"new station without QoS", " aid=2 qos=0", " count=2"},
        {"QoS station, TID 5", " aid=2 qos=1", " count=2 tid=5"},
    };
    const bool tshark = test_support::have_tshark();
    unsigned n = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        std::string script = std::string("wlan up\nwmi init vdevs=16 peers=512\nvdev create 0 ap mac=") + kAp +
                             "\nvdev start 0 freq=5180 width=80\nvdev up 0 bssid=" + kAp + "\npeer create 0 " + kAp +
                             "\nair place " + kGone + "\nair place " + kNew + "\npeer create 0 " + kGone +
                             "\npeer assoc 0 " + kGone + " aid=1 qos=1\nwmi echo\ndata udp 0 " + kAp + " " + kGone +
                             " count=3 expect=queued tid=5\npeer delete 0 " + kGone + "\n";
        /* Every other id of the image's 1,023 once. */
        script += peer_cycles::create_delete(1021);
        script += std::string("peer create 0 ") + kNew + "\npeer assoc 0 " + kNew + r.assoc + "\npeer set 0 " + kNew +
                  " 3 1\nwmi echo\ndata udp 0 " + kAp + " " + kNew + r.data + "\nwmi echo\npeer delete 0 " + kNew +
                  "\npeer delete 0 " + kAp + "\nvdev stop 0\nvdev down 0\nvdev delete 0\nwlan down\n";
        wlanhost_run::options o;
        o.pcap = tshark;
        o.timeout = "120";
        o.limit = std::chrono::seconds(240);
        const auto run = wlanhost_run::run("peer_id_handed_on" + std::to_string(n++), script, o);
        const std::string out = run.out + run.err;
        ASSERT_EQ(run.code, 0) << out.substr(out.size() > 6000 ? out.size() - 6000 : 0);
        const auto lines = lines_of(out);
        /* The id each station was mapped on. */
        const auto id_of = [&](const char *mac) {
            const std::string tail = std::string(" vdev 0 mac ") + mac;
            for (const std::string &l : lines)
                if (const auto at = l.find("PEER_MAP peer ");
                    at != std::string::npos && l.find(tail) != std::string::npos)
                    return l.substr(at + 14, l.find(' ', at + 14) - at - 14);
            return std::string();
        };
        const std::string id = id_of(kGone);
        ASSERT_FALSE(id.empty()) << out.substr(0, 4000);
        ASSERT_EQ(id_of(kNew), id) << "the deleted station's id is handed on";
        const sent_bufs gone = sent_to_gone(lines, std::string("peer delete: vdev 0 ") + kGone);
        ASSERT_EQ(gone.bufs.size(), 3u);
        for (const sent_buf &b : gone.bufs) {
            SCOPED_TRACE(b.addr);
            ASSERT_EQ(b.releases.size(), 1u) << "each buffer comes back exactly once";
            EXPECT_NE(lines[b.releases[0]].find(" drop (word 2 0x00002001)"), std::string::npos)
                << lines[b.releases[0]];
        }
        EXPECT_EQ(wlanhost_lines::count_of(out, "transmitted, completion status 0"), 2u) << "the new station's two";
        const std::string log = wlanhost_lines::read_text(run.log);
        EXPECT_EQ(wlanhost_lines::count_of(log, "tqm msduq of a reused sw_peer_id flushed: sw_peer_id:" + id + "\n"),
                  1u)
            << "the handing-on flushes the id once";
        if (!tshark)
            continue;
        const std::string udp = test_support::shell_output("tshark -r " + run.pcap + " -Y 'udp && wlan.ra == " + kNew +
                                                           "' -T fields -e wlan.seq 2>/dev/null");
        EXPECT_EQ(std::count(udp.begin(), udp.end(), '\n'), 2) << udp;
    }
}

}  // namespace
