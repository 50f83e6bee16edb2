// The host's operating-mode indication for an access point's station,
// through wlanhost and the air: peer parameter 28 on the access point's
// vdev sends the station a QoS Null whose HT Control field carries the
// A-Control subfields the transmit path's builder writes.  The station
// was associated with the extended operating-mode indication (its
// extended flags word 0x200), so the field holds the EHT OM control first
// and the OM control after it; tshark decodes both with the values the
// host asked for.  A width extension the frame cannot carry is logged and
// nothing is sent.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

std::vector<std::string> log_lines(const std::string &path, const std::string &what)
{
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);)
        if (l.find(what) != std::string::npos)
            out.push_back(l);
    return out;
}

/* The host's operating-mode word: bits 0-2 Rx NSS, 3-4 width, 6-8 Tx NSTS,
 * 10 UL MU data disable, 11-12 width extension. */
constexpr unsigned omi_word(unsigned rx, unsigned width, unsigned tx, unsigned ul_data_dis, unsigned ext)
{
    return rx | width << 3 | tx << 6 | ul_data_dis << 10 | ext << 11;
}

TEST(OmiActrlE2E, TheStationsOmiFrameCarriesTheEhtOmAndOmControlsTheHostAskedFor)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string pcap = test_support::run_path("omi_actrl.pcap");
    const std::string log = test_support::run_path("omi_actrl.log");
    const std::string sta = "02:0a:f5:10:20:40";
    std::string script = "wlan up\n"
                         "wmi init vdevs=16 peers=512\n"
                         "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                         "vdev start 0 freq=5180 width=80\n"
                         "vdev beacon 0\n"
                         "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                         "peer create 0 02:0a:f5:10:20:31\n"
                         "peer create 0 " +
                         sta +
                         "\n"
                         "peer assoc 0 " +
                         sta + " aid=1 qos=1 he=1 ext=0x200\n";
    /* 320 MHz (the width extension), then 80 MHz, then an extension of 2
     * that names no width. */
    for (unsigned v : {omi_word(1, 0, 1, 1, 1), omi_word(3, 2, 2, 0, 0), omi_word(1, 0, 1, 0, 2)})
        script += "peer set 0 " + sta + " 28 " + std::to_string(v) + "\nwmi echo\nair beacons 0 count=1\n";
    script += "wmi echo\n"
              "vdev down 0\n"
              "log wait\n"
              "wlan down\n";
    const auto run = wlanhost_traced::run("omi_actrl", script, {"--pcap", pcap});
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0);

    /* Two QoS Nulls with an HT Control field of the HE variant: control
     * IDs 7 (EHT OM) then 1 (OM). */
    EXPECT_EQ(
        test_support::shell_output("tshark -r " + pcap +
                                   " -T fields -E separator=';' -e wlan.fc.order -e wlan.htc.he.a_control.ctrl_id"
                                   " -e wlan.htc.he.a_control.eht_om.chan_w_ext -e wlan.htc.he.a_control.om.rx_nss"
                                   " -e wlan.htc.he.a_control.om.channel_width -e wlan.htc.he.a_control.om.tx_nsts"
                                   " -Y 'wlan.ra == " +
                                   sta + " && wlan.fc.type_subtype == 0x002c' 2>/dev/null"),
        "1;7,1;1;1;0;1\n"
        "1;7,1;0;3;2;2\n");
    const auto built = log_lines(log, "ht_ctrl after EHT OM field");
    EXPECT_EQ(built.size(), 2u);
    EXPECT_EQ(log_lines(log, "_wlan_local_send_peer_change_omi()invalid").size(), 1u);
}

}  // namespace
