// The sw_peer_ids a host's WMI init makes room for, end to end: after
// enough peers were created and deleted on an access point that the next
// station is mapped on an id of the upper part of that space, the host's
// datagrams to the station go out, complete, and reach the air, as they do
// for a station on a low id.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/peer_cycles.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace peer_id_space_e2e {

const char *const kAp = "02:0a:f5:10:30:31";
const char *const kSta = "02:0a:f5:10:30:42";

/* The id the image mapped mac on, -1 without a map line. */
long mapped_id(const std::string &out, const char *mac)
{
    const std::string tail = std::string(" vdev 0 mac ") + mac;
    size_t from = 0;
    for (size_t at; (at = out.find("PEER_MAP peer ", from)) != std::string::npos; from = at + 1) {
        const size_t eol = out.find('\n', at);
        const std::string line = out.substr(at, eol == std::string::npos ? std::string::npos : eol - at);
        if (line.find(tail) != std::string::npos)
            return std::stol(line.substr(14));
    }
    return -1;
}

TEST(PeerIdSpaceE2E, AStationOnAnIdPastFiveHundredAndElevenGetsTheHostsDatagramsOnTheAir)
{
    struct row {
        const char *name;
        unsigned cycles;   /* peers created and deleted before the station */
        const char *assoc; /* the station's association */
        const char *data;  /* its datagrams' options */
        long min_id;       /* the station's id is at least this */
    };
    const row rows[] = {
        {"low id, without QoS", 10, " aid=1 qos=0", " count=2", 2},
        {"id past 511, without QoS", 520, " aid=1 qos=0", " count=2", 512},
        {"id past 511, QoS on TID 5", 520, " aid=1 qos=1", " count=2 tid=5", 512},
    };
    const bool tshark = test_support::have_tshark();
    unsigned n = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const std::string script = std::string("wlan up\nwmi init vdevs=16 peers=512\nvdev create 0 ap mac=") + kAp +
                                   "\nvdev start 0 freq=5180 width=80\nvdev up 0 bssid=" + kAp + "\npeer create 0 " +
                                   kAp + "\nair place " + kSta + "\n" + peer_cycles::create_delete(r.cycles) +
                                   "peer create 0 " + kSta + "\npeer assoc 0 " + kSta + r.assoc + "\npeer set 0 " +
                                   kSta + " 3 1\nwmi echo\ndata udp 0 " + kAp + " " + kSta + r.data +
                                   "\nwmi echo\npeer delete 0 " + kSta + "\npeer delete 0 " + kAp +
                                   "\nvdev stop 0\nvdev down 0\nvdev delete 0\nwlan down\n";
        wlanhost_run::options o;
        o.pcap = tshark;
        o.timeout = "120";
        o.limit = std::chrono::seconds(240);
        const auto run = wlanhost_run::run("peer_id_space" + std::to_string(n++), script, o);
        const std::string out = run.out + run.err;
        ASSERT_EQ(run.code, 0) << out.substr(out.size() > 6000 ? out.size() - 6000 : 0);
        EXPECT_GE(mapped_id(out, kSta), r.min_id) << "the station sits where the row puts it";
        EXPECT_EQ(wlanhost_lines::count_of(out, "transmitted, completion status 0"), 2u)
            << out.substr(out.size() > 6000 ? out.size() - 6000 : 0);
        if (!tshark)
            continue;
        const std::string udp = test_support::shell_output("tshark -r " + run.pcap + " -Y 'udp && wlan.ra == " + kSta +
                                                           "' -T fields -e wlan.seq 2>/dev/null");
        EXPECT_EQ(std::count(udp.begin(), udp.end(), '\n'), 2) << udp;
    }
}

}  // namespace peer_id_space_e2e
