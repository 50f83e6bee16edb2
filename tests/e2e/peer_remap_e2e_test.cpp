// A station's peer deleted and created again at once with the same MAC
// address, as a host does when a station reassociates: the host waits for
// each delete's response and then sends the create.  The HTT indications
// of the address tell it which peer id owns the MAC: the old peer's unmap
// has to come before the new peer's map, or the host would unmap the id it
// has just learned (or keep a stale one).  Each cycle the host sees the
// map of the peer it created, then the unmap of that same peer id, then
// the map of the next one; the access point's own peer is never unmapped.
// Both indication formats the host can ask for (0 and 2) are run.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/test_support.h"

namespace {

const char *const kAp = "02:0a:f5:10:20:31";
const char *const kSta = "02:0a:f5:10:20:40";

/* One HTT peer indication the host printed, in arrival order. */
struct indication {
    bool unmap = false;
    unsigned peer = 0;
    std::string mac; /* maps, and unmaps of format 2 */
};

std::vector<indication> indications(const std::string &out)
{
    static const std::regex re(R"(<- htt t2h \d+ PEER_(MAP|UNMAP)\w* peer (\d+)(?: vdev \d+ mac ([0-9a-f:]{17}))?)");
    std::vector<indication> v;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, re))
            continue;
        indication i;
        i.unmap = m[1] == "UNMAP";
        i.peer = (unsigned)std::stoul(m[2]);
        i.mac = m[3];
        v.push_back(i);
    }
    return v;
}

TEST(PeerRemapE2E, APeerCreatedAgainWithItsMacAfterItsDeleteIsUnmappedBeforeTheNewPeerIsMapped)
{
    constexpr int kCycles = 12;
    for (const unsigned fmt : {0u, 2u}) {
        SCOPED_TRACE("indication format " + std::to_string(fmt));
        std::string script = "wlan up\n"
                             "wmi init vdevs=16 peers=512 peer_map=" +
                             std::to_string(fmt) + " peer_unmap=" + std::to_string(fmt) +
                             "\n"
                             "vdev create 0 ap mac=" +
                             kAp +
                             "\n"
                             "vdev start 0 freq=5180 width=80 streams=2\n"
                             "vdev beacon 0\n"
                             "peer create 0 " +
                             kAp + "\nvdev up 0 bssid=" + kAp + "\npeer create 0 " + kSta + "\n";
        for (int i = 0; i < kCycles; i++)
            script += std::string("peer delete 0 ") + kSta + "\npeer create 0 " + kSta + "\n";
        script += "wmi echo\nwlan down\n";
        const std::string name = "peer_remap" + std::to_string(fmt);
        const auto r = wlanhost_traced::run(name, script, {}, false);
        ASSERT_EQ(r.code, 0) << r.out.substr(r.out.size() > 6000 ? r.out.size() - 6000 : 0);

        const std::vector<indication> v = indications(r.out);
        ASSERT_FALSE(v.empty()) << r.out;
        /* The access point's own peer first, mapped once and kept. */
        ASSERT_FALSE(v[0].unmap);
        EXPECT_EQ(v[0].mac, kAp);
        const unsigned ap_peer = v[0].peer;
        /* Then the station: map, unmap of that id, map, ... */
        std::vector<indication> sta(v.begin() + 1, v.end());
        ASSERT_EQ(sta.size(), (size_t)(2 * kCycles + 1)) << r.out;
        for (size_t i = 0; i < sta.size(); i++) {
            SCOPED_TRACE("station indication " + std::to_string(i));
            EXPECT_NE(sta[i].peer, ap_peer);
            if (i % 2 == 0) {
                EXPECT_FALSE(sta[i].unmap) << "a map comes first, and after each unmap";
                EXPECT_EQ(sta[i].mac, kSta);
            } else {
                EXPECT_TRUE(sta[i].unmap) << "the old peer is unmapped before the new one is mapped";
                EXPECT_EQ(sta[i].peer, sta[i - 1].peer) << "the unmap names the peer id the last map gave";
                if (fmt == 2)
                    EXPECT_EQ(sta[i].mac, kSta) << "format 2 names the address it unmaps";
            }
        }
    }
}

}  // namespace
