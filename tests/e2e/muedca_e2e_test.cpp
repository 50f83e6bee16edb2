// Dynamic MU EDCA end to end through wlanhost: an access point with five HE
// (trigger-capable) stations of the air and no others.  Without uplink
// traffic every AC has too few uplink passes for a trigger status of its
// own, so each takes the default status and MU EDCA table 1, with no MU
// EDCA timer; the host hears that once as event 0x1D01E (wlanhost prints
// it decoded) and not again while it stays the same.  The host's parameter
// 191 (the WAL's 94) set to 0 makes the next update write the access
// point's default EDCA set into the four hardware queues, as the decoded
// log shows; set to 1 the next dynamic update reports the parameters again.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_run.h"
#include "tests/support/test_support.h"

namespace {

const char *const kAp = "02:0a:f5:10:20:31";
constexpr unsigned kStations = 5;

std::string sta(unsigned i) { return "02:0a:f5:10:20:4" + std::to_string(i); }

/* Each phase sleeps past one update (three ticks of the 1000 ms timer). */
std::string scenario()
{
    std::ostringstream s;
    s << "wlan up\nwmi init vdevs=16 peers=512\nvdev create 0 ap mac=" << kAp
      << "\nvdev start 0 freq=5180 width=80\nvdev up 0 bssid=" << kAp << "\npeer create 0 " << kAp << "\n";
    for (unsigned i = 0; i < kStations; i++)
        s << "air place " << sta(i) << " aid=" << i + 1 << "\n";
    for (unsigned i = 0; i < kStations; i++)
        s << "peer create 0 " << sta(i) << "\npeer assoc 0 " << sta(i) << " aid=" << i + 1 << " qos=1 he=1\n";
    s << "wmi echo\nsleep 6500ms\nwmi echo\n";
    s << "pdev param 191 0\nsleep 4500ms\nwmi echo\n";
    s << "pdev param 191 1\nsleep 4500ms\nwmi echo\n";
    for (unsigned i = 0; i < kStations; i++)
        s << "peer delete 0 " << sta(i) << "\n";
    s << "peer delete 0 " << kAp << "\nvdev stop 0\nvdev down 0\nvdev delete 0\nwlan down\n";
    return s.str();
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

std::vector<std::string> with(const std::vector<std::string> &lines, const std::string &what)
{
    std::vector<std::string> out;
    for (const std::string &l : lines)
        if (l.find(what) != std::string::npos)
            out.push_back(l);
    return out;
}

TEST(MuEdcaE2E, FiveHeStationsGetTableOneOnceAndParameterZeroRestoresTheDefaultEdca)
{
    const auto r = wlanhost_run::run("muedca", scenario());
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
    const std::vector<std::string> host = lines_of(r.out);

    /* Table 1 of BE, BK, VI, VO and no MU EDCA timer (255), for pdev id
     * 0 + 1: once in the first dynamic phase (unchanged updates send
     * nothing), once more after the switch back to dynamic mode. */
    const std::vector<std::string> evs = with(host, "mu edca pdev ");
    ASSERT_EQ(evs.size(), 2u) << r.out;
    for (const std::string &e : evs)
        EXPECT_NE(e.find("mu edca pdev 1: aifsn 3 7 2 2 ecwmin 4 4 3 2 ecwmax 10 10 4 3 timer 255 255 255 255"),
                  std::string::npos)
            << e;

    std::ifstream f(r.log);
    std::stringstream logtext;
    logtext << f.rdbuf();
    const std::vector<std::string> log = lines_of(logtext.str());
    ASSERT_FALSE(log.empty());
    /* The static update writes the access point's default set into the
     * four queues, once: BE 15, 63, 3; BK 15, 1023, 7; VI 7, 15, 1; VO 3,
     * 7, 1 (CWmin and CWmax in one word). */
    EXPECT_EQ(with(log, "MU_EDCA_DEBUG: tune_edca_parameters: applying config to ac ").size(), 4u);
    const char *const want[4] = {"update_hw_wmm_params: ac:0,ul_resp=0,txqid=1,cw_min/cw_max:f003f,aifs:3,",
                                 "update_hw_wmm_params: ac:1,ul_resp=0,txqid=0,cw_min/cw_max:f03ff,aifs:7,",
                                 "update_hw_wmm_params: ac:2,ul_resp=0,txqid=2,cw_min/cw_max:7000f,aifs:1,",
                                 "update_hw_wmm_params: ac:3,ul_resp=0,txqid=3,cw_min/cw_max:30007,aifs:1,"};
    for (const char *w : want)
        EXPECT_GE(with(log, w).size(), 1u) << w;
    EXPECT_GE(with(log, "MU_EDCA_DEBUG: Sending WMI MESSAGE").size(), 2u);
}

}  // namespace
