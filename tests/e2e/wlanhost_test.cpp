// wlanhost, as a person runs it against the real image: the default
// scenario brings WLAN up, runs an access point with one station through
// its life and takes WLAN down, every line stamped on the image's own
// clock; a scenario whose expectation fails, an image that stops in the
// middle of a step, Ctrl-C and bad options each end the run with the right
// status and one line saying why; --json prints nothing but JSON; the
// injected fatal error and the binary log are decoded by the tools.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "host/bdf_image.h"
#include "host/image_proc.h"
#include "host/wmi_host_pdev.h"
#include "hostlink/air_radiotap.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/ftm_on_air.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/frame_fields.h"
#include "tests/support/hwio_trace.h"
#include "tests/support/json_check.h"
#include "tests/support/pcap_file.h"
#include "tests/support/rx_capture.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"
#include "wlan/rtt/wlan_rtt_11az_ista.h"

using namespace std::chrono_literals;

namespace {

void expect_lines_in_order(const std::string &out, const std::vector<std::string> &lines)
{
    size_t at = 0;
    for (const std::string &l : lines) {
        size_t pos = out.find(l, at);
        if (pos == std::string::npos) {
            ADD_FAILURE() << "missing (in this order): " << l << "\nin:\n" << out;
            return;
        }
        at = pos + l.size();
    }
}

using test_support::lines_of;

/* The threads the image's stand-in reported created, from wlanhost's copy
 * of the image's trace. */
std::multiset<std::string> created_threads(const std::string &out)
{
    std::multiset<std::string> names;
    for (const std::string &l : lines_of(out)) {
        auto a = l.find("kora: thread \"");
        if (a == std::string::npos || l.find("\" created") == std::string::npos)
            continue;
        a += 14;
        names.insert(l.substr(a, l.find('"', a) - a));
    }
    return names;
}

/* The stamp of a line ("[ 1.234567] ..."), or -1. */
double stamp(const std::string &line)
{
    size_t close = line.find(']');
    if (line.size() < 12 || line[0] != '[' || close == std::string::npos || close < 10 || close > 20)
        return -1;
    return std::stod(line.substr(1, close - 1));
}

/* The stamp of the first line holding text. */
double stamp_of(const std::string &out, const std::string &text)
{
    for (const std::string &l : lines_of(out))
        if (l.find(text) != std::string::npos)
            return stamp(l);
    return -1;
}

std::string write_script(const std::string &name, const std::string &text)
{
    std::string path = test_support::run_path(name);
    std::ofstream(path) << text;
    return path;
}

std::string read_text(const std::string &path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

/* The image's pid from wlanhost's "started IMAGE, pid N" line. */
pid_t image_pid(const std::string &out)
{
    size_t at = out.find(", pid ");
    return at == std::string::npos ? -1 : (pid_t)std::stol(out.substr(at + 6));
}

bool process_alive(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(f, stat))
        return false;
    size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

std::string last_line(const std::string &s)
{
    std::vector<std::string> v = lines_of(s);
    return v.empty() ? "" : v.back();
}

/* " at FILE" of a decoded frame: with the image's debug information a
 * frame names its source file, without it the function only. */
std::string at(const std::string &file) { return FW_DEBUG_INFO ? " at " + file : ""; }

/* The access point most scenarios start from: WLAN up, WMI ready, vdev 0
 * up on 5180 MHz with its own peer. */
const std::string kApUp = "wlan up\n"
                          "wmi init vdevs=16 peers=512\n"
                          "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                          "vdev start 0 freq=5180 width=80 streams=2\n"
                          "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                          "peer create 0 02:0a:f5:10:20:31\n";

using tool_run = wlanhost_run::result;

/* The output of a tool run to its end. */
tool_run run_tool(const std::string &path, const std::vector<std::string> &args, std::chrono::seconds limit = 180s)
{
    return wlanhost_run::tool(path, args, limit);
}

}  // namespace

TEST(Wlanhost, BringsWlanUpAndDownThroughTheFirmwareService)
{
    const std::string log = test_support::run_path("wlanhost_up.log");
    const std::string raw = test_support::run_dir_fresh("logbufs");
    unlink(log.c_str());
    tool_run r = run_tool(
        WLANHOST_PATH,
        {"--seconds", "0", "--timeout", "60", "--trace", "--verbose", "--log", log, "--log-raw", raw, WLANFW_INT_PATH});
    const std::string &out = r.out;
    ASSERT_EQ(r.code, 0) << out << r.err;
    expect_lines_in_order(
        out,
        {"] started ",
         "] image: Entering main() ...\n",
         "] image entered main\n",
         "firmware service 0x45 instance 0x201 at node ",
         "-> request 0x20 IND_REGISTER txn 1: fw_ready_enable=1 ",
         " client_id=0x484f5354 ",
         "<- response 0x20 IND_REGISTER txn 1: result={0, 0}",
         "== register: done\n",
         "-> request 0x34 HOST_CAP txn 2: num_clients=1\n",
         "<- response 0x34 HOST_CAP txn 2: result={0, 0}\n",
         "<- indication 0x35 REQUEST_MEM_IND: mem_seg=[",
         "-> request 0x36 RESPOND_MEM txn 3: mem_seg=[",
         "0xb0000000 size ",
         "<- response 0x36 RESPOND_MEM txn 3: result={0, 0}",
         "<- indication 0x37 FW_MEM_READY_IND: (no TLVs)\n",
         "-> request 0x24 CAP txn 4: (no TLVs)\n",
         "<- response 0x24 CAP txn 4: result={0, 0} chip_info={0x0, 0xb}",
         "== capabilities: done\n",
         "   chip id 0x0 family 0xb\n",
         "   board id 0xffffffff\n",
         "   fw version 0x140c864b built \"",
         "   fw build \"",
         // The built-in board data: a valid 2.4 GHz image of 63488 bytes,
         // in eleven segments, then the calibration data beside it.
         "-> request 0x25 BDF_DOWNLOAD txn 5: file_id=0 total_size=63488 seg_id=0 data=[6144 bytes] end=0",
         "<- response 0x25 BDF_DOWNLOAD txn 5: result={0, 0}",
         "-> request 0x25 BDF_DOWNLOAD txn 15: file_id=0 total_size=63488 seg_id=10 data=[2048 bytes] end=1",
         "<- response 0x25 BDF_DOWNLOAD txn 15: result={0, 0}",
         "== board data: done\n",
         "   board data: 63488 bytes, byte 402 = 0x01 (A at 40960), checksum 0xffff over 63488 bytes\n",
         "-> request 0x25 BDF_DOWNLOAD txn 16: file_id=0 total_size=63488 seg_id=0 data=[6144 bytes] end=0 bdf_type=1",
         "-> request 0x25 BDF_DOWNLOAD txn 26: file_id=0 total_size=63488 seg_id=10 data=[2048 bytes] end=1 bdf_type=1",
         "<- response 0x25 BDF_DOWNLOAD txn 26: result={0, 0}",
         "== calibration data: done\n",
         "-> request 0x3c M3_INFO txn 27: addr=0xb",
         "<- response 0x3c M3_INFO txn 27: result={0, 0}",
         "<- indication 0x38 FW_INIT_DONE_IND",
         "-> request 0x23 WLAN_CFG txn 28: tgt_cfg=[9] svc_cfg=[19]\n",
         "<- response 0x23 WLAN_CFG txn 28: result={0, 0}\n",
         "-> request 0x33 MAC_ADDR txn 29: mac_addr=02:0a:f5:10:20:30\n",
         "<- response 0x33 MAC_ADDR txn 29: result={0, 0}\n",
         "-> request 0x22 WLAN_MODE txn 30: mode=0\n",
         "<- response 0x22 WLAN_MODE txn 30: result={0, 0}\n",
         "<- indication 0x2c FW_STATUS_IND: status=1",
         "== WLAN is up\n",
         // HTC set-up brings the service-ready events, printed decoded.
         "-> htc connect service 0x100 flags 0x1f00\n",
         "<- htc connect response service 0x100 status 0 (connected) ep 1 max ",
         "-> htc setup complete\n",
         "<- wmi event 0x3 SERVICE_AVAILABLE_EVENTID len 60 tlvs [0x22f:20 0x10:32]\n",
         "   service available: first id 128, ",
         "<- wmi event 0x1 SERVICE_READY_EVENTID len ",
         "   service ready: fw version 0x140c864b \"JDV_ML\" ",
         // The merged board data's information: its own bdf version, the
         // board data revision the calibration data brought.
         " bdf version 0x102 board data rev 0x8 ",
         "== service ready: fw version 0x140c864b \"JDV_ML\", ",
         "-> wmi cmd 0x1d001 ECHO_CMDID len 8 tlvs [0x36:4]\n",
         "== echo: value 0x12345678 came back\n",
         // Then WMI init with the host's resource configuration, and the ready event decoded.
         "-> wmi cmd 0x1 INIT_CMDID len 396 tlvs [0x4a:28 0x4b:332 0x12:0 0x203:12 0x12:0 0x12:0]\n",
         "   resource configuration: vdevs 16, peers 512, keys per peer 2, tids 1056, hardware mode ",
         "<- wmi event 0x2 READY_EVENTID len ",
         "   ready: status 0, ",
         "== WMI ready: status ",
         // The device's MAC configuration, temperature and OFDM level, answered and decoded.
         "-> wmi cmd 0x401f PDEV_SET_MAC_CONFIG_CMDID len 8 tlvs [0x81f:4]\n",
         "<- wmi event 0x4012 PDEV_SET_MAC_CONFIG_RESP_EVENTID len 12 tlvs [0x209:8]\n",
         "   mac config status 0\n",
         "-> wmi cmd 0x4010 PDEV_GET_TEMPERATURE_CMDID len 8 tlvs [0x810:4]\n",
         "<- wmi event 0x4008 PDEV_TEMPERATURE_EVENTID len 12 tlvs [0x157:8]\n",
         "   temperature ",
         "-> wmi cmd 0x4018 PDEV_GET_ANI_OFDM_CONFIG_CMDID len 8 tlvs [0x818:4]\n",
         "<- wmi event 0x400d PDEV_ANI_OFDM_LEVEL_EVENTID len 12 tlvs [0x1dd:8]\n",
         "   ofdm ani level pdev 1: ",
         "-> wmi cmd 0x4041 PDEV_GET_TPC_STATS_CMDID len 8 tlvs [0x841:4]\n",
         "   tpc stats pdev 1 event 0: channel ",
         "   tpc stats pdev 1 event 1: 252 rate powers\n",
         "   tpc stats pdev 1 event 2: 229 rate powers\n",
         "   tpc stats pdev 1 event 3: 224 CTL bytes\n",
         // The supported feature set for the host's bitmap, decoded: the
         // level from bits 86-101, the streams value of the image's one
         // device with one chain, and the records in order.
         "-> wmi cmd 0x404d PDEV_GET_SUPPORTED_FEATURE_SET_CMDID len 28 tlvs [0x84d:4 0x10:16]\n",
         "   pdev feature-set: pdev 1, 4-word bitmap\n",
         "<- wmi event 0x27007 OEM_DATA_EVENTID len 100 tlvs [0x34f:8 0x11:72 0x11:8]\n",
         "   supported feature set: level 2, streams 0x2000, 1=01 2=00.01 3=01 4=00 5=00 6=01 7=00.00 8=03.00.00.00 "
         "9=03.00 10=01 11=00 12=00.00 13=00.00.00.00.00.00 14=07 15=01 16=00.00 (feature)\n",
         // A vdev created, started twice (refused, then taken and answered
         // once on the channel): the start responses decoded.
         "-> wmi cmd 0x5001 VDEV_CREATE_CMDID len 48 tlvs [0x35:44]\n",
         "   vdev create: vdev 0 type 1 (AP) sub-type 0 MAC 02:0a:f5:10:20:31 pdev 1 flags 0x0\n",
         "== vdev 0: created\n",
         "-> wmi cmd 0x5003 VDEV_START_REQUEST_CMDID len 164 tlvs [0x37:120 0x38:24 0x12:0 0x11:0 0x13:0]\n",
         "   vdev start: vdev 0 5180 MHz (centre 5180/0) phy mode 10 info 0x0000000a SSID \"wlanhost\" "
         "streams 3/3\n",
         "<- wmi event 0x5001 VDEV_START_RESP_EVENTID len 60 tlvs [0x28:56]\n",
         "   vdev start response: vdev 0 start refused, status 6 (preferred tx and rx streams both above 2)\n",
         "== vdev 0: start refused (preferred tx and rx streams both above 2)\n",
         "-> wmi cmd 0x5003 VDEV_START_REQUEST_CMDID len 164 tlvs [0x37:120 0x38:24 0x12:0 0x11:0 0x13:0]\n",
         "   vdev start: vdev 0 5180 MHz (centre 5180/0) phy mode 10 info 0x0000000a SSID \"wlanhost\" "
         "streams 2/2\n",
         "<- wmi event 0x5001 VDEV_START_RESP_EVENTID len 60 tlvs [0x28:56]\n",
         "   vdev start response: vdev 0 start done, pdev 0 ",
         "== vdev 0: started\n",
         // Its beacon and probe-response templates, before the up.
         "-> wmi cmd 0x7003 BCN_TMPL_CMDID len 256 tlvs [0x67:52 0x69:12 0x11:172 0x12:0 0x12:0]\n",
         "   beacon template: vdev 0, 171 bytes, TIM at 59, EMA 0/0: beacon: interval 100 TU, capability 0x0001, "
         "ssid \"wlanhost\", rates 6 9 12 18 24 36 48 54 Mb/s, channel 36, TIM at 59 (DTIM 0 of 1), HT cap, HT op "
         "(primary 36), VHT cap, VHT op, HE cap, HE op\n",
         "-> wmi cmd 0x7007 PRB_TMPL_CMDID len 208 tlvs [0x68:12 0x69:12 0x11:168 0x12:0]\n",
         "   probe-response template: vdev 0, 165 bytes: probe response: interval 100 TU, capability 0x0001, ssid "
         "\"wlanhost\", rates 6 9 12 18 24 36 48 54 Mb/s, channel 36, HT cap, HT op (primary 36), VHT cap, VHT op, "
         "HE cap, HE op\n",
         "-> wmi cmd 0x5005 VDEV_UP_CMDID len 40 tlvs [0x3d:36]\n",
         "   vdev up: vdev 0 aid 0 BSSID 02:0a:f5:10:20:31\n",
         "== vdev 0: up\n",
         // Its WMM parameters, the four access categories printed.
         "-> wmi cmd 0x500d VDEV_SET_WMM_PARAMS_CMDID len 148 tlvs [0x3b:8 0x12:112 0x10:16]\n",
         "   wmm parameters: vdev 0 type 0\n",
         "   BE cw_min 15 cw_max 1023 aifs 3 txop 0\n",
         "   VO cw_min 3 cw_max 7 aifs 2 txop 47\n",
         // The access point's own peer, with the vdev's MAC.
         "-> wmi cmd 0x6001 PEER_CREATE_CMDID len 20 tlvs [0x3a:16]\n",
         "   peer create: vdev 0 02:0a:f5:10:20:31 type 0 (default)\n",
         "<- wmi event 0x601a PEER_CREATE_RESP_EVENTID len 20 tlvs [0x364:16]\n",
         "   peer create resp: vdev 0 02:0a:f5:10:20:31 status 0\n",
         "== peer 02:0a:f5:10:20:31: created\n",
         // The access point beacons from its template, each beacon printed
         // (--trace), the tenth ending the step (the first, below, may be
         // printed before the peer's creation is).
         " (#10)\n",
         "== air: 10 beacons of vdev 0\n",
         "== rx rings: ",
         // A station of the air joins: its requests reach the host as
         // 0x7001, the host answers each with 0x7008 and prints the
         // completion.
         "-> air place 02:0a:f5:10:20:40 5180 MHz\n",
         "-> air auth request from 02:0a:f5:10:20:40\n",
         "<- wmi event 0x7001 MGMT_RX_EVENTID len 108 tlvs [0x2c:68 0x11:32]\n",
         "   mgmt rx: auth 02:0a:f5:10:20:40 -> 02:0a:f5:10:20:31 5180 MHz rssi -40 (chains -40 -42)\n",
         "-> wmi cmd 0x7008 MGMT_TX_SEND_CMDID ",
         "   mgmt tx: vdev 0 desc 1 auth response to 02:0a:f5:10:20:40\n",
         "<- wmi event 0x7006 MGMT_TX_COMPLETION_EVENTID len 48 tlvs [0x1a7:44]\n",
         "   mgmt tx compl: desc 1 status 0 pdev 1 ",
         "-> air assoc request from 02:0a:f5:10:20:40\n",
         "<- wmi event 0x7001 MGMT_RX_EVENTID ",
         "   mgmt rx: assoc req 02:0a:f5:10:20:40 -> 02:0a:f5:10:20:31 5180 MHz rssi -40 (chains -40 -42)\n",
         "-> wmi cmd 0x7008 MGMT_TX_SEND_CMDID ",
         "   mgmt tx: vdev 0 desc 2 assoc response to 02:0a:f5:10:20:40\n",
         "<- wmi event 0x7006 MGMT_TX_COMPLETION_EVENTID len 48 tlvs [0x1a7:44]\n",
         "   mgmt tx compl: desc 2 status 0 pdev 1 ",
         "== station 02:0a:f5:10:20:40: authenticated and associated over the air\n",
         // Then its peer: created, associated as a two-stream HT/VHT
         // station, deauthenticated over the air and deleted, each answer
         // decoded.
         "-> wmi cmd 0x6001 PEER_CREATE_CMDID len 20 tlvs [0x3a:16]\n",
         "   peer create: vdev 0 02:0a:f5:10:20:40 type 0 (default)\n",
         "<- wmi event 0x601a PEER_CREATE_RESP_EVENTID len 20 tlvs [0x364:16]\n",
         "   peer create resp: vdev 0 02:0a:f5:10:20:40 status 0\n",
         "== peer 02:0a:f5:10:20:40: created\n",
         "-> wmi cmd 0x6005 PEER_ASSOC_CMDID len 272 tlvs [0x46:200 0x11:8 0x11:16 0x47:16 0x12:0 0x12:0 0x12:0 "
         "0x12:0]\n",
         "   peer assoc: vdev 0 02:0a:f5:10:20:40 aid 1 phymode 10 (VHT 80 MHz) streams 2 flags 0x06003001 (auth "
         "HT 40MHz VHT 80MHz) caps 0x0421 listen 10 HT caps 0x01ef VHT caps 0x038001b1 A-MPDU 65535 density 8 "
         "us\n",
         "   rates: legacy 8 (6 9 12 18 24 36 48 54 Mb/s), HT MCS 16 (0-15), VHT MCS rx 0xfffa tx 0xfffa (max "
         "780/780 Mb/s)\n",
         "<- wmi event 0x6006 PEER_ASSOC_CONF_EVENTID len 20 tlvs [0x1b2:16]\n",
         "   peer assoc conf: vdev 0 02:0a:f5:10:20:40 status 0\n",
         "== peer 02:0a:f5:10:20:40: associated (aid 1)\n",
         // The station's pairwise key, answered with status 0.
         "-> wmi cmd 0x5009 VDEV_INSTALL_KEY_CMDID len 124 tlvs [0x48:100 0x11:16]\n",
         "   install key: vdev 0 02:0a:f5:10:20:40 key 0 flags 0x2 cipher 4, 16 bytes\n",
         "<- wmi event 0x5003 VDEV_INSTALL_KEY_COMPLETE_EVENTID len 28 tlvs [0x2a:24]\n",
         "   install key complete: vdev 0 02:0a:f5:10:20:40 key 0 flags 0x2 status 0\n",
         // The host asks for the peer and authorises it.
         "-> wmi cmd 0x600a PEER_QUERY_CMDID len 20 tlvs [0x7b:16]\n",
         "   peer query: 02:0a:f5:10:20:40 vdev 0\n",
         "<- wmi event 0x6004 PEER_QUERY_RESP_EVENTID len 24 tlvs [0x107:20]\n",
         "   peer query resp: 02:0a:f5:10:20:40 found 1 vdev 0\n",
         "== peer 02:0a:f5:10:20:40: found on vdev 0\n",
         "-> wmi cmd 0x6004 PEER_SET_PARAM_CMDID len 24 tlvs [0x76:20]\n",
         "   peer set param: vdev 0 02:0a:f5:10:20:40 param 3 (authorize) value 1\n",
         // Data both ways: the host's ARP request goes on the air to the
         // station and comes back transmitted; the station's frames reach
         // the host's receive buffers in order.
         "-> tx data ARP request 02:0a:f5:10:20:31 -> 02:0a:f5:10:20:40: buffer ",
         "== tx data: buffer ",
         "<< rx data from 02:0a:f5:10:20:40 to 02:0a:f5:10:20:31: 100 bytes, frame 0, buffer ",
         "<< rx data from 02:0a:f5:10:20:40 to 02:0a:f5:10:20:31: 100 bytes, frame 2, buffer ",
         "== air data: 3 frames from 02:0a:f5:10:20:40 reached the host through its buffers: 0 lost, 0 doubled",
         // A second station joins the same way.
         "-> air place 02:0a:f5:10:20:41 5180 MHz\n",
         "   mgmt tx: vdev 0 desc 3 auth response to 02:0a:f5:10:20:41\n",
         "   mgmt tx: vdev 0 desc 4 assoc response to 02:0a:f5:10:20:41\n",
         "== station 02:0a:f5:10:20:41: authenticated and associated over the air\n",
         "   peer create resp: vdev 0 02:0a:f5:10:20:41 status 0\n",
         "   peer assoc conf: vdev 0 02:0a:f5:10:20:41 status 0\n",
         "== peer 02:0a:f5:10:20:41: associated (aid 2)\n",
         "   peer query resp: 02:0a:f5:10:20:41 found 1 vdev 0\n",
         "   peer set param: vdev 0 02:0a:f5:10:20:41 param 3 (authorize) value 1\n",
         // The MAC's channel totals, with the frames exchanged so far.
         "-> wmi cmd 0x402d PDEV_BSS_CHAN_INFO_REQUEST_CMDID len 8 tlvs [0x82d:4]\n",
         "<- wmi event 0x4019 PDEV_BSS_CHAN_INFO_EVENTID len 56 tlvs [0x4d0:52]\n",
         "   bss chan info pdev 1: 5180 MHz noise ",
         // The first station is deauthenticated over the air; one
         // delete-all removes both stations' peers with one response.
         "-> wmi cmd 0x7008 MGMT_TX_SEND_CMDID ",
         "   mgmt tx: vdev 0 desc 5 deauth to 02:0a:f5:10:20:40\n",
         "<- wmi event 0x7006 MGMT_TX_COMPLETION_EVENTID len 48 tlvs [0x1a7:44]\n",
         "   mgmt tx compl: desc 5 status 0 pdev 1 ",
         "-> wmi cmd 0x5024 VDEV_DELETE_ALL_PEER_CMDID len 16 tlvs [0x5d:12]\n",
         "   delete all peers: vdev 0 types all\n",
         "<- wmi event 0x5012 VDEV_DELETE_ALL_PEER_RESP_EVENTID len 16 tlvs [0x33:12]\n",
         "   delete all peer resp: vdev 0 status 1\n",
         "== vdev 0: peers deleted (status 1)\n",
         "   peer query resp: 02:0a:f5:10:20:40 found 0 vdev 0\n",
         "== peer 02:0a:f5:10:20:40: not found\n",
         "-> wmi cmd 0x6002 PEER_DELETE_CMDID len 16 tlvs [0x3f:12]\n",
         "   peer delete: vdev 0 02:0a:f5:10:20:31\n",
         "<- wmi event 0x6007 PEER_DELETE_RESP_EVENTID len 20 tlvs [0x1c3:16]\n",
         "   peer delete resp: vdev 0 02:0a:f5:10:20:31\n",
         "== peer 02:0a:f5:10:20:31: deleted\n",
         "-> wmi cmd 0x5006 VDEV_STOP_CMDID len 8 tlvs [0x44:4]\n",
         "<- wmi event 0x5002 VDEV_STOPPED_EVENTID len 8 tlvs [0x29:4]\n",
         "   vdev stopped: vdev 0\n",
         "== vdev 0: stopped\n",
         "-> wmi cmd 0x5007 VDEV_DOWN_CMDID len 8 tlvs [0x45:4]\n",
         // Down flushes the binary log: its buffers, then the flush
         // complete with reason 0x1004.  The log timer sends the flush
         // complete on its own time, before or after the echo that ends
         // the down step (checked below).
         "<- wmi event 0x1d013 DEBUG_MESG_FLUSH_COMPLETE_EVENTID len 52 ",
         "   binary log flush complete: reason 0x1004\n",
         "<- wmi event 0x1d011 DBGLOG_EVENTID len ",
         "   binary log buffer: ",
         "== binary log: flushed, ",
         "-> wmi cmd 0x5002 VDEV_DELETE_CMDID len 8 tlvs [0x3e:4]\n",
         "<- wmi event 0x5006 VDEV_DELETE_RESP_EVENTID len 8 tlvs [0x1c2:4]\n",
         "   vdev delete response: vdev 0\n",
         "== vdev 0: deleted\n",
         "-> htt h2t 0 VERSION_REQ len 8 value 2\n",
         "<- htt t2h 0 VERSION_CONF major 3 minor 136 value 2 len 8\n",
         "== binary log: ",
         " records in ",
         ", 0 refused, 0 dropped by the image -> " + log + "\n",
         "== binary log: ",
         " buffers saved in " + raw + "\n",
         "-> request 0x22 WLAN_MODE txn 31: mode=4\n",
         "<- response 0x22 WLAN_MODE txn 31: result={0, 0}\n",
         "== WLAN is down\n",
         "== beacons on the air: vdev 0 ",
         "stopping the image (SIGTERM)\n",
         "image (stderr): kora: stopped by the root domain (signal 15)",
         "WLAN threads started: 9 (WLAN BE, ",
         "image ended with exit code 0\n",
         "== summary: passed: steps 50 passed, 0 failed; "});
    /* The first beacon goes out once the access point's own peer exists,
     * with the vdev's first sequence number. */
    const size_t own_peer = out.find("   peer create: vdev 0 02:0a:f5:10:20:31 type 0 (default)\n");
    const size_t first = out.find("<- beacon: vdev 0 02:0a:f5:10:20:31 seq 0 dtim 0/1 tim aids none (#1)\n");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_GT(first, own_peer) << out;
    EXPECT_EQ(r.err, "") << "no failure line";
    // The down step ends between its command and the vdev's delete.
    const size_t down_cmd = out.find("-> wmi cmd 0x5007 VDEV_DOWN_CMDID");
    const size_t down_note = out.find("== vdev 0: down\n");
    EXPECT_LT(down_cmd, down_note);
    EXPECT_LT(down_note, out.find("-> wmi cmd 0x5002 VDEV_DELETE_CMDID"));
    // The host's answers and its deauthentication are on the air, each
    // reported once.
    for (const char *f : {"fc 0xb000 ra 02:0a:f5:10:20:40 ta 02:0a:f5:10:20:31 (30 bytes)",
                          "fc 0x0842 ra 02:0a:f5:10:20:40 ta 02:0a:f5:10:20:31 (76 bytes)",
                          "fc 0x1000 ra 02:0a:f5:10:20:40 ta 02:0a:f5:10:20:31 (172 bytes)",
                          "fc 0xc000 ra 02:0a:f5:10:20:40 ta 02:0a:f5:10:20:31 (26 bytes)"}) {
        const std::string line = std::string("<- air tx mac 0 5180 MHz status 0 ") + f;
        const size_t at = out.find(line);
        EXPECT_NE(at, std::string::npos) << f;
        if (at != std::string::npos) {
            EXPECT_EQ(out.find(line, at + 1), std::string::npos) << f;
        }
    }
    // The console line of platform_init comes as the image prints it,
    // among the host's lines (while the mode request is answered).
    // Its number is the source line that prints it.
    EXPECT_LT(stamp_of(out, "image: ==> platform_init:"), stamp_of(out, "== WLAN is up"));
    EXPECT_TRUE(std::regex_search(out, std::regex("image: ==> platform_init:[1-9][0-9]* \n"))) << out;

    // Every line is stamped, and the stamps never go back.
    double prev = 0;
    for (const std::string &l : lines_of(out)) {
        double t = stamp(l);
        ASSERT_GE(t, prev) << l << "\nin:\n" << out;
        prev = t;
    }

    // The mode request started the nine WLAN threads of this image, once.
    std::multiset<std::string> threads = created_threads(out);
    for (const char *name : {"WLAN BE",
                             "WLAN RT0",
                             "WLAN TAC0",
                             "WLAN_HIF",
                             "WLAN_TX_DE",
                             "WLAN_TQM",
                             "WLAN_SCHED0",
                             "WLAN_MEM_DPD",
                             "WLAN_HI_PRI_TQM"})
        EXPECT_EQ(threads.count(name), 1u) << name;
    for (const char *name : {"PKTGEN", "WLAN_TX_COMPL0", "WLAN_OFFLOADS"})
        EXPECT_EQ(threads.count(name), 0u) << name;

    // The vdev up put the access point's BSSID into its BSS slot (3): bytes
    // 0-3, then bytes 4-5 with the association id above them.  The image's
    // trace lines come after the command, among the host's later lines.
    const size_t up_at = out.find("-> wmi cmd 0x5005 VDEV_UP_CMDID");
    ASSERT_NE(up_at, std::string::npos);
    expect_lines_in_order(out.substr(up_at),
                          {"hwio write 0xe5a8c010 = 0x10f50a02\n", "hwio write 0xe5a8c014 = 0x00003120\n"});

    // The binary log it left: decoded records with their texts, the vdev's
    // down among them, and the flush the down asked for.
    const std::string l = read_text(log);
    EXPECT_NE(l.find("# flush complete, reason 0x1004\n"), std::string::npos) << l;
    EXPECT_NE(l.find(" whalWriteBssidAssocid, mac=0,BSS_ID=3,bssid=02:0A:F5:10:20:31,assoc_id=0\n"), std::string::npos)
        << l;
    EXPECT_EQ(l.find("refused"), std::string::npos) << l;
    // The image took both templates: the beacon's elements end at its length.
    expect_lines_in_order(l,
                          {" BCN_TMPL_CMDID: vdevid:0, tmplt_idx:0, first:0, last:0, pp:0, maxpp:0, vdev_flags:0x0, "
                           "ema_max_vap_cnt:0\n",
                           " beacon_sanity: valid beacon template\n",
                           " WOW_PROBE_RESP_TX: PRB TMPL CMDID, probe_resp_len=165 flags=41\n"});
    EXPECT_EQ(l.find("beacon_sanity: invalid"), std::string::npos) << l;
    // The image's records and the host's lines are on one clock: the
    // image logged the vdev's down between the host's command and the
    // step's end.
    double down_at = -1;
    for (const std::string &rec : lines_of(l))
        if (rec.find(" VDEV_SEQ_DBG VDEV_DOWN_CMD vdev_id 0 pdev_id 0 vdev_down_cnt 1") != std::string::npos)
            down_at = std::stod(rec.substr(0, rec.find(' ')));
    ASSERT_GT(down_at, 0) << l;
    EXPECT_GE(down_at, stamp_of(out, "-> wmi cmd 0x5007 VDEV_DOWN_CMDID"));
    EXPECT_LE(down_at, stamp_of(out, "== vdev 0: down"));
    // The association's peer parameters reached the station's WAL records:
    // its state (authorised, 2) is recorded with the state before and after
    // and the unblock of its queues.
    EXPECT_NE(l.find("wal_peer_set_param_active: peerId "), std::string::npos) << l;
    EXPECT_NE(l.find(", param_type 7, val 0x2 info data 0x0 0x2 0x1 0x0"), std::string::npos) << l;

    // The MAC follows the power-management arbiter: the station's peer,
    // deleted with the vdev's peers, holds it awake (the device module's
    // client, module 33 = bit 1 of the second wake word) and the end of the
    // delete lets it go; whenever a resolution changes the MAC's state, the
    // WAL logs the change as the next record of the same thread.
    {
        const size_t from = l.find("WMI_VDEV_DELETE_ALL_PEER_CMDID");
        ASSERT_NE(from, std::string::npos) << l;
        const std::vector<std::string> recs = lines_of(l.substr(from));
        const std::string head = "PS_STA_PM_ARB_RESOLVE: mac/vdev/power_state/request/mod_id=0x";
        auto thread_of = [](const std::string &rec) {
            const size_t t = rec.find(" T");
            return t == std::string::npos ? std::string() : rec.substr(t + 1, rec.find(' ', t + 1) - t - 1);
        };
        std::vector<std::string> device_votes;
        size_t changes = 0;
        for (size_t i = 0; i < recs.size(); i++) {
            const size_t at = recs[i].find(head);
            if (at == std::string::npos)
                continue;
            const size_t w = at + head.size();
            const uint32_t packed = (uint32_t)std::stoul(recs[i].substr(w, recs[i].find(' ', w) - w), nullptr, 16);
            const uint32_t resolved = (packed >> 16) & 0xFF;
            if ((packed & 0xFF) == 33 && device_votes.size() < 2) {
                const bool wakes = recs[i].find(" wake : bitmask[0-1-2-3]=0x0-0x2-") != std::string::npos;
                device_votes.push_back(std::string(wakes ? "wake " : "release ") + std::to_string(resolved));
            }
            const std::string t = thread_of(recs[i]);
            for (size_t j = i + 1; j < recs.size(); j++) {
                if (thread_of(recs[j]) != t)
                    continue;
                if (recs[j].find("SET_POWER_STATE pdev = 0") != std::string::npos) {
                    changes++;
                    EXPECT_NE(recs[j].find("desired = 0x" + std::to_string(resolved) + " "), std::string::npos)
                        << recs[i] << "\n"
                        << recs[j];
                }
                break;
            }
        }
        // The device module's vote wakes the MAC; its release lets the MAC
        // go to whatever the other votes resolve to.
        ASSERT_EQ(device_votes.size(), 2u) << l;
        EXPECT_EQ(device_votes[0], "wake 2") << l;
        EXPECT_EQ(device_votes[1].substr(0, 8), "release ") << l;
        EXPECT_GT(changes, 0u) << l;
    }

    // The raw buffers it saved decode with wlanlog, one line per record.
    // The first buffer opens with what the WLAN start logged before the
    // log existed (records of no cmnos thread); the folder holds them all.
    tool_run wl = run_tool(WLANLOG_PATH, {WLANFW_INT_PATH, raw});
    EXPECT_EQ(wl.code, 0) << wl.err;
    EXPECT_NE(wl.out.find(" records, 0 dropped\n"), std::string::npos) << wl.out;
    EXPECT_NE(wl.out.find(" T1 \"WLAN RT0\" M"), std::string::npos) << "threads by id and name: " << wl.out;
    EXPECT_NE(wl.out.find("CALDB: supportedsubBandsIncalDB_A[0]: 0x"), std::string::npos)
        << "the board-data attach's lines of the WLAN start: " << wl.out;
    // The PHY/RF start-up hands the chip layer the WLAN block's base once.
    const std::string wlan_base = "SetHdlWlanBase: WLAN_VESK_BASE PA= 0xc000000 VA=0xe5000000\n";
    const size_t base_at = wl.out.find(wlan_base);
    EXPECT_NE(base_at, std::string::npos) << wl.out;
    EXPECT_EQ(wl.out.find(wlan_base, base_at + 1), std::string::npos) << "once";
}

TEST(Wlanhost, BringsThePcieRadioImageToFwReadyAndWlanModeWithPcie)
{
    tool_run r = run_tool(WLANHOST_PATH, {"--pcie", "--seconds", "0", "--timeout", "60", WLANFW_PCIE_PATH});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(r.out,
                          {"] image entered main\n",
                           // The chip's MHI device, RESET -> READY -> M0, with
                           // the always-on core's log decoded.
                           "] image: aonfw: mhi_core_reset: Reset complete (",
                           "] image: aonfw: State transition Ready -> M0 (",
                           "] image: mhi: device in M0 (MHISTATUS 0x201)\n",
                           "firmware service 0x45 instance 0x5101 at node ",
                           "<- response 0x20 IND_REGISTER txn 1: result={0, 0}",
                           "<- response 0x34 HOST_CAP txn 2: result={0, 0}\n",
                           "<- indication 0x35 REQUEST_MEM_IND: mem_seg=[4]{3260416 type 4, 262144 type 2, 1048576 "
                           "type 3, 8192 type 10}\n",
                           "-> request 0x36 RESPOND_MEM txn 3: mem_seg=[4]{0x4c200000 size 3260416 type 4, ",
                           "<- indication 0x37 FW_MEM_READY_IND",
                           "<- response 0x24 CAP txn 4: result={0, 0} ",
                           "bdf_type=4\n",
                           "<- indication 0x38 FW_INIT_DONE_IND",
                           "-> request 0x22 WLAN_MODE txn 20: mode=7\n",
                           "<- indication 0x2c FW_STATUS_IND: status=1 ",
                           "<- indication 0x3e CAL_DONE_IND: ",
                           "<- indication 0x21 FW_READY_IND",
                           "mode=4\n",
                           "<- response 0x23 WLAN_CFG txn 22: result={0, 0}\n",
                           "mode=0\n",
                           "== WLAN is up\n",
                           "== pipes open\n",
                           "mode=4\n",
                           "== WLAN is down\n",
                           "stopping the image (SIGTERM)\n",
                           "== summary: passed: "});
    // --pcie runs its own scenario: another scenario with it is refused.
    tool_run bad = run_tool(WLANHOST_PATH, {"--pcie", "--scan"});
    EXPECT_EQ(bad.code, 2) << bad.err;
}

TEST(Wlanhost, RawPrintsEachFrameAndEachServiceHeader)
{
    tool_run r = run_tool(WLANHOST_PATH,
                          {"--raw",
                           "--seconds",
                           "0",
                           "--timeout",
                           "60",
                           "--log",
                           test_support::run_path("wlanhost_raw.log"),
                           WLANFW_INT_PATH});
    EXPECT_EQ(r.code, 0) << r.out;
    expect_lines_in_order(r.out,
                          {"[raw] host->image svc ",
                           "[raw] zeph host->image txn 1 msg 0x20 request, ",
                           "-> request 0x20 IND_REGISTER txn 1:",
                           "[raw] image->host svc ",
                           "[raw] zeph image->host txn 1 msg 0x20 response, ",
                           "<- response 0x20 IND_REGISTER txn 1: result={0, 0}",
                           " msg 0x35 indication, ",
                           // The association command as HTC carries it: the fixed
                           // part begins with the station's MAC words.
                           "-> wmi cmd 0x6005 PEER_ASSOC_CMDID len 272 ",
                           "[raw] htc host->image ep 1 pipe 3 len 276 ",
                           "[raw]   0010  02 0a f5 10 20 40 00 00 00 00 00 00 00 00 00 00\n",
                           "== peer 02:0a:f5:10:20:40: associated (aid 1)\n",
                           "== vdev 0: peers deleted (status 1)\n",
                           "== WLAN is down\n"});
}

TEST(Wlanhost, JsonPrintsOneObjectALineAndNothingElse)
{
    tool_run r = run_tool(WLANHOST_PATH,
                          {"--json",
                           "--seconds",
                           "0",
                           "--timeout",
                           "60",
                           "--log",
                           test_support::run_path("wlanhost_json.log"),
                           WLANFW_INT_PATH});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::vector<std::string> lines = lines_of(r.out);
    ASSERT_GT(lines.size(), 50u);
    std::set<std::string> types;
    bool create_resp = false, register_req = false, delete_all_resp = false;
    for (const std::string &l : lines) {
        ASSERT_TRUE(test_support::json_check::valid(l)) << l;
        std::map<std::string, std::string> f = test_support::json_check::fields(l);
        types.insert(f["type"]);
        if (f["name"] == "PEER_CREATE_RESP_EVENTID")
            create_resp = create_resp || l.find("\"fields\":{\"vdev\":0,\"mac\":\"02:0a:f5:10:20:40\",\"status\":0}") !=
                                             std::string::npos;
        if (f["name"] == "VDEV_DELETE_ALL_PEER_RESP_EVENTID")
            delete_all_resp = l.find("\"fields\":{\"vdev\":0,\"status\":1}") != std::string::npos;
        if (f["channel"] == "wlfw" && f["name"] == "IND_REGISTER" && f["dir"] == "to_image")
            register_req = l.find("\"client_id\":\"0x484f5354\"") != std::string::npos;
    }
    EXPECT_TRUE(create_resp) << "the create response with its decoded fields";
    EXPECT_TRUE(register_req) << "the register request with its fields";
    EXPECT_TRUE(delete_all_resp) << "the delete-all response with its fields";
    EXPECT_EQ(types, (std::set<std::string>{"note", "message", "image", "step", "summary"}));
    std::map<std::string, std::string> sum = test_support::json_check::fields(lines.back());
    EXPECT_EQ(sum["type"], "summary");
    EXPECT_EQ(sum["result"], "passed");
    EXPECT_EQ(sum["steps_failed"], "0");
    // Without --trace the stand-ins keep quiet.
    EXPECT_EQ(r.out.find("kora: "), std::string::npos);
}

TEST(Wlanhost, AScenarioWhoseExpectationFailsNamesItsLine)
{
    const std::string script = write_script("expect.wlh",
                                            "wlan up\n"
                                            "wmi init vdevs=16 peers=512\n"
                                            "# the ready event said status 0: this expectation must fail\n"
                                            "expect event 0x2 status=1 timeout=500ms\n"
                                            "wlan down\n");
    tool_run r = run_tool(WLANHOST_PATH,
                          {"--quiet",
                           "--timeout",
                           "60",
                           "--script",
                           script,
                           "--log",
                           test_support::run_path("expect.log"),
                           WLANFW_INT_PATH});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_EQ(r.err,
              "wlanhost: " + script +
                  ":4 (expect event 0x2 status=1 timeout=500ms): no event 0x2 with status=1 within 500 ms "
                  "(it came with status 0)\n");
    EXPECT_EQ(r.out.find("== WLAN is down"), std::string::npos) << "the scenario stops at the failed step";
    expect_lines_in_order(r.out,
                          {"== WMI ready: status 0",
                           "stopping the image (SIGTERM)\n",
                           "image ended with exit code 0\n",
                           "== summary: FAILED: steps 5 passed, 1 failed; "});
    EXPECT_EQ(r.out.find("] wlanhost: "), std::string::npos) << "the failure prints once, on standard error";
}

TEST(Wlanhost, DeviceParametersAndAChannelSwitchOfTheAccessPoint)
{
    // The options' steps go in after WMI init and after the access point's
    // own peer; the restart's response is printed decoded.  A parameter id
    // outside 1-255 is refused before the image starts.
    wlanhost_run::options o;
    o.extra = {"--pdev-param", "83=1", "--pdev-param", "148=16", "--channel-switch", "5200"};
    tool_run r = wlanhost_run::run("pdev",
                                   kApUp + "vdev param 0 0x1 100\n"
                                           "vdev down 0\n"
                                           "log wait\n"
                                           "wlan down\n",
                                   o);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(
        r.out,
        {"== WMI ready: status 0",
         "-> wmi cmd 0x4003 PDEV_SET_PARAM_CMDID len 16 tlvs [0x803:12]\n",
         "   pdev param: pdev 1 parameter 83 value 0x1\n",
         "-> wmi cmd 0x4003 PDEV_SET_PARAM_CMDID len 16 tlvs [0x803:12]\n",
         "   pdev param: pdev 1 parameter 148 value 0x10\n",
         "-> wmi cmd 0x6001 PEER_CREATE_CMDID",
         "-> wmi cmd 0x4028 PDEV_MULTIPLE_VDEV_RESTART_REQUEST_CMDID",
         "   pdev restart: vdev 0 to 5200 MHz phy mode 12\n",
         "<- wmi event 0x4023 PDEV_MULTIPLE_VDEV_RESTART_RESP_EVENTID len 24 tlvs [0x365:12 0x10:4]\n",
         "   multiple restart pdev 0 requestor 0x4000 status 0 bitmap 0x1\n",
         "-> wmi cmd 0x5008 VDEV_SET_PARAM_CMDID len 16 tlvs [0x40:12]\n",
         "   vdev param: vdev 0 parameter 0x1 value 0x64\n",
         "== summary: passed: steps 16 passed, 0 failed; "});
    // The vdev's parameter went through the WLAN layer's translation.
    std::ifstream log_file(test_support::run_path("pdev.log"));
    std::stringstream log;
    log << log_file.rdbuf();
    EXPECT_NE(log.str().find("vdev_id: 0 vdev_set_param: id: 0x1 param_value: 0x64"), std::string::npos) << log.str();

    tool_run bad = run_tool(WLANHOST_PATH, {"--pdev-param", "300=1", WLANFW_INT_PATH});
    EXPECT_EQ(bad.code, 2);
    EXPECT_EQ(bad.err, "wlanhost: --pdev-param: \"300=1\" is not ID=VALUE (ID 1 to 255, VALUE a whole number)\n");
    tool_run far = run_tool(WLANHOST_PATH, {"--channel-switch", "9000", WLANFW_INT_PATH});
    EXPECT_EQ(far.code, 2);
    EXPECT_EQ(far.err, "wlanhost: --channel-switch: \"9000\" is not a frequency from 2400 to 7125 MHz\n");
}

TEST(Wlanhost, BwNarrowsTheAccessPointOnceItIsUpAndPrintsTheDecodedChange)
{
    // --bw sets vdev parameter 0xBA after the access point's up; nothing
    // answers, so the flushed log's bandwidth-change record is printed.
    wlanhost_run::options o;
    o.extra = {"--bw", "40"};
    tool_run r = wlanhost_run::run("bw",
                                   "wlan up\n"
                                   "wmi init vdevs=16 peers=512\n"
                                   "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                                   "vdev start 0 freq=5180 width=80 streams=2\n"
                                   "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                                   "vdev down 0\n"
                                   "log wait\n"
                                   "wlan down\n",
                                   o);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(r.out,
                          {"-> wmi cmd 0x5005 VDEV_UP_CMDID",
                           "-> wmi cmd 0x5008 VDEV_SET_PARAM_CMDID len 16 tlvs [0x40:12]\n",
                           "   vdev param: vdev 0 parameter 0xba value 0x1\n",
                           "== bandwidth change: ",
                           "wlan_vdev_start_bw_change: vdev_id=0, assoc_phy_mode=10, ap_operate_bw=5, cur_phy_mode=10, "
                           "new_phy_mode=9, old_bw=2, new_bw=1, ",
                           "== summary: passed: "});

    tool_run bad = run_tool(WLANHOST_PATH, {"--bw", "60", WLANFW_INT_PATH});
    EXPECT_EQ(bad.code, 2);
    EXPECT_EQ(bad.err, "wlanhost: --bw: \"60\" is not a width of 20, 40, 80, 160 or 320 MHz\n");
}

TEST(Wlanhost, AStationOnTheAirIsDeauthenticatedAndThePcapDecodesWithTshark)
{
    tool_run r = wlanhost_run::run_with_pcap("air",
                                             "wlan up\n"
                                             "wmi init vdevs=16 peers=512\n"
                                             "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                                             "vdev start 0 freq=5180 width=80 streams=2\n"
                                             "peer create 0 02:0a:f5:10:20:31\n"
                                             "air place 02:0a:f5:10:20:50\n"
                                             "air null 02:0a:f5:10:20:50 02:0a:f5:10:20:31\n"
                                             "sleep 1s\n");
    const std::string &pcap = r.pcap;
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(r.out,
                          {"-> air place 02:0a:f5:10:20:50 5180 MHz",
                           "-> air null frame from 02:0a:f5:10:20:50 to 02:0a:f5:10:20:31",
                           "<- air tx mac 0 5180 MHz status 0 fc 0xc000 ra 02:0a:f5:10:20:50 "
                           "ta 02:0a:f5:10:20:31 (26 bytes)"});
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    tool_run t = wlanhost_run::tshark(pcap,
                                      " -T fields -E separator=, -e wlan.fc.type_subtype -e wlan.ra"
                                      " -e wlan.ta -e wlan.fixed.reason_code 2>/dev/null");
    EXPECT_EQ(t.out, "0x000c,02:0a:f5:10:20:50,02:0a:f5:10:20:31,0x0007\n");
}

TEST(Wlanhost, ARangingRequestSendsQosNullFramesToTheAirStation)
{
    // An access point ranges with a station joined over the air: the
    // request's five QoS Nulls go on the air to the station and are
    // acknowledged; the MAC's completion of each carries its time stamps,
    // and the host gets a measurement report per frame whose round trip is
    // the frame's air time at 6 Mbit/s and a SIFS (the station stands at
    // no distance).  A request naming a station the vdev does not know sends
    // nothing and ends the same way.
    tool_run r = wlanhost_run::run_with_pcap("rtt_air",
                                             kApUp + "air place 02:0a:f5:10:20:40\n"
                                                     "air join 0 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                                                     "peer create 0 02:0a:f5:10:20:40\n"
                                                     "rtt request 0 02:0a:f5:10:20:40 frame=qos-null count=5 report=1\n"
                                                     "rtt request 0 02:0a:f5:10:20:77 frame=qos-null req=2\n"
                                                     "expect event 0x27004 sub=4 request=1 last=1\n"
                                                     "expect event 0x27004 sub=5 request=2 last=1\n"
                                                     "air wait 02:0a:f5:10:20:40 count=5\n");
    const std::string &pcap = r.pcap;
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    /* The frames' air lines and the reports come over two channels, in
     * either order. */
    expect_lines_in_order(r.out,
                          {"== station 02:0a:f5:10:20:40: authenticated and associated over the air",
                           "   rtt request: request 1, 1 peer(s) on 5180 MHz",
                           "   rtt: sub 4 req 1 status 19 last 1",
                           "== summary: passed"});
    expect_lines_in_order(r.out,
                          {"   rtt request: request 1, 1 peer(s) on 5180 MHz",
                           "<- air tx mac 0 5180 MHz status 0 fc 0xc802 ra 02:0a:f5:10:20:40 ta 02:0a:f5:10:20:31 "
                           "(26 bytes)",
                           "== summary: passed"});
    expect_lines_in_order(r.out,
                          {"   rtt request: request 2, 1 peer(s) on 5180 MHz", "   rtt: sub 5 req 2 status 6 last 1"});
    size_t reports = 0;
    for (size_t at = r.out.find("rtt 76000000 ps"); at != std::string::npos; at = r.out.find("rtt 76000000 ps", at + 1))
        reports++;
    EXPECT_EQ(reports, 5u) << "a report per QoS Null, 26 bytes in 60 us and a SIFS of 16 us";
    EXPECT_EQ(r.out.find("req 1 status 6"), std::string::npos);
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    tool_run t = wlanhost_run::tshark(pcap,
                                      " -Y 'wlan.fc.type_subtype == 0x002c || _ws.malformed' -T fields -E separator=,"
                                      " -e wlan.fc.type_subtype -e wlan.ra -e wlan.ta -e _ws.malformed 2>/dev/null");
    std::string five;
    for (int i = 0; i < 5; i++)
        five += "0x002c,02:0a:f5:10:20:40,02:0a:f5:10:20:31,\n";
    EXPECT_EQ(t.out, five) << "five QoS Nulls, nothing malformed";
}

TEST(Wlanhost, ARangingPeerThatNeverAcknowledgesEndsAfterTheSixthFailure)
{
    // Nobody on the air answers to the peer: each QoS Null goes unanswered,
    // and the sixth failure ends the measurement of ten frames with reason
    // 6.
    wlanhost_run::options o;
    o.pcap = true;
    o.log = false;
    tool_run r = wlanhost_run::run("rtt_silent",
                                   kApUp + "peer create 0 02:0a:f5:10:20:99\n"
                                           "rtt request 0 02:0a:f5:10:20:99 frame=qos-null count=10 report=1\n"
                                           "air wait 02:0a:f5:10:20:99 count=6\n"
                                           "sleep 100ms\n",
                                   o);
    const std::string &pcap = r.pcap;
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    const std::string tx = "<- air tx mac 0 5180 MHz status 1 fc 0xc802 ra 02:0a:f5:10:20:99 ta 02:0a:f5:10:20:31";
    // The air's reports of the frames come on their own channel and may
    // reach the host after the ranging report, so the report is not
    // ordered after them: the script waits until all six are in, then
    // gives a seventh the time to show.
    expect_lines_in_order(r.out,
                          {"   rtt request: request 1, 1 peer(s) on 5180 MHz",
                           "   rtt: sub 5 req 1 status 6 last 1",
                           "== summary: passed"});
    expect_lines_in_order(r.out, {"   rtt request: request 1, 1 peer(s) on 5180 MHz", tx, "== summary: passed"});
    size_t n = 0;
    for (size_t at = r.out.find(tx); at != std::string::npos; at = r.out.find(tx, at + 1))
        n++;
    EXPECT_EQ(n, 6u) << "no seventh frame";
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    tool_run t = wlanhost_run::tshark(pcap,
                                      " -Y 'wlan.fc.type_subtype == 0x002c && wlan.ra == 02:0a:f5:10:20:99' 2>/dev/null"
                                      " | wc -l");
    EXPECT_EQ(t.out, "6\n");
}

TEST(Wlanhost, AnFtmRangingRequestSendsItsFtmRequestToTheAirStation)
{
    // An access point ranges with a station joined over the air by fine
    // timing measurement: the FTM request with its LCI request and FTM
    // parameters (ASAP, 8 FTMs, one burst of 128 ms) goes on the air and
    // tshark reads it.  The MAC's completion of the request carries its
    // ranging time stamps, so the request counts as delivered; the air
    // station plays no responder, no first FTM comes, and the host is told
    // reason 7.
    tool_run r =
        wlanhost_run::run_with_pcap("rtt_ftm_air",
                                    kApUp + "air place 02:0a:f5:10:20:40\n"
                                            "air join 0 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                                            "peer create 0 02:0a:f5:10:20:40\n"
                                            "rtt request 0 02:0a:f5:10:20:40 frame=ftm count=8 asap=1 lci=1 report=1\n"
                                            "sleep 100ms\n");
    const std::string &pcap = r.pcap;
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(r.out,
                          {"== station 02:0a:f5:10:20:40: authenticated and associated over the air",
                           "   rtt request: request 1, 1 peer(s) on 5180 MHz",
                           "<- air tx mac 0 5180 MHz status 0 fc 0xd000 ra 02:0a:f5:10:20:40 ta 02:0a:f5:10:20:31 "
                           "(44 bytes)",
                           "   rtt: sub 5 req 1 status 7 last 1 frag 0 more 0 len 0 token 0 pmac 0 wait -1 peer "
                           "02:0a:f5:10:20:40 report 1 frame 2",
                           "== summary: passed"});
    EXPECT_EQ(r.out.find("status 11"), std::string::npos) << "the request was delivered";
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    tool_run t =
        wlanhost_run::tshark(pcap,
                             " -Y 'wlan.fixed.publicact == 32 || _ws.malformed' -T fields -E separator=,"
                             " -e wlan.fixed.category_code -e wlan.fixed.trigger -e wlan.fixed.ftm.param.burst_exponent"
                             " -e wlan.fixed.ftm.param.burst_duration -e wlan.fixed.ftm.param.asap"
                             " -e wlan.fixed.ftm.param.ftm_per_burst -e _ws.malformed 2>/dev/null");
    EXPECT_EQ(t.out, "4,1,0x0000,0x000b,0x00000001,0x00000008,\n") << "one FTM request, nothing malformed";
}

/* The files of one image of a --pair run whose capture is pcap. */
std::string pair_pcap(const std::string &pcap, int image)
{
    return pcap.substr(0, pcap.size() - 5) + "-image" + std::to_string(image) + ".pcap";
}

/* How often image 1's station sent its 802.11az FTM request, the first
 * rows of asked (its capture's rows as tshark reads them): once, and
 * resent alike up to its resend limit when the answer has not come within
 * its answer time, which runs in real time while the answer crosses the
 * pair's air through the hosts (a loaded machine delays it).  Fails the
 * test when the rows do not start with request or hold it more often. */
size_t az_requests_sent(const std::vector<std::string> &asked, const std::string &request)
{
    size_t n = 0;
    while (n < asked.size() && asked[n] == request)
        n++;
    EXPECT_GE(n, 1u) << "the station's request first: " << ::testing::PrintToString(asked);
    EXPECT_LE(n, 1u + RTT_AZ_FTMR_RETRIES) << "at most its resends: " << ::testing::PrintToString(asked);
    return n;
}

/* n rows alike (a request and its resends, or the answer to each), then
 * the rows that follow them. */
std::vector<std::string> az_alike(size_t n, const std::string &row, const std::vector<std::string> &then = {})
{
    std::vector<std::string> rows(n, row);
    rows.insert(rows.end(), then.begin(), then.end());
    return rows;
}

/* Whether image 1's 802.11az session ended by the responder's end (state
 * 24, in which the station sends no stop of its own), by its log's end of
 * the session (the script's "log grep 11az_ranging_instance_done:"). */
bool az_ended_by_responder(const std::string &out)
{
    return std::regex_search(out,
                             std::regex("image1: == log: [^\n]*11az_ranging_instance_done: index:[0-9]+ state:24 "));
}

/* Image 0 an access point on 5180 MHz, image 1 a station vdev associated
 * to it (each host's peer of the other's address). */
const std::string kPairUp = "wlan up\n"
                            "wmi init vdevs=16 peers=512\n"
                            "@0 vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                            "@0 vdev start 0 freq=5180 width=80 streams=2\n"
                            "@0 vdev up 0 bssid=02:0a:f5:10:20:31\n"
                            "@0 peer create 0 02:0a:f5:10:20:31\n"
                            "@0 peer create 0 02:0a:f5:10:20:51\n"
                            "@0 peer assoc 0 02:0a:f5:10:20:51 aid=1\n"
                            "@1 vdev create 0 sta mac=02:0a:f5:10:20:51\n"
                            "@1 vdev start 0 freq=5180 width=20 streams=2\n"
                            "@1 peer create 0 02:0a:f5:10:20:31\n"
                            "@1 vdev up 0 bssid=02:0a:f5:10:20:31 aid=1\n"
                            "@1 peer assoc 0 02:0a:f5:10:20:31 aid=1\n";

TEST(Wlanhost, TwoImagesOnOneAirRangeToEachOtherByFtm)
{
    // Two images share one air, 20 m apart: image 1's station ranges to
    // image 0's access point.  Image 1's FTM request is in its own
    // capture, image 0's ten FTMs of the burst, the first with the answer
    // and the last of token 0, which ends the session without a stop, in
    // image 0's; each side stamps its frames on its own MAC, and the report
    // image 1's host gets holds a round trip of 2 x 20 m / c per exchange,
    // from which the host prints the distance.
    tool_run r = wlanhost_run::run_with_pcap("rtt_pair",
                                             kPairUp + "@1 rtt request 0 02:0a:f5:10:20:31 frame=ftm count=10 asap=1 "
                                                       "report=2\n"
                                                       "@1 expect event 0x27004\n"
                                                       "sleep 100ms\n",
                                             {"--pair", "--distance", "20"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(r.out,
                          {"one air for both images, 2000 cm apart",
                           "image1:    rtt request: request 1, 1 peer(s) on 5180 MHz",
                           "image1:    rtt: sub 4 req 1 status 19 last 1",
                           "image1: == rtt: distance ",
                           "== summary: passed"});
    const size_t at = r.out.find("image1:    rtt: sub 4 req 1 status 19");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
    std::vector<int64_t> rtts;
    const std::regex rtt_re(" rtt (-?[0-9]+) ps");
    for (std::sregex_iterator it(line.begin(), line.end(), rtt_re), end; it != end; ++it)
        rtts.push_back(std::stoll((*it)[1].str()));
    EXPECT_EQ(rtts.size(), 9u) << "an exchange per FTM after the first: " << line;
    for (int64_t v : rtts)
        EXPECT_NEAR((double)v, 133426.0, 1042.0) << "2 x 20 m / c, within a tick of the PHY clock: " << line;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("image1: == rtt: distance ([0-9]+) cm from 9 FTMs")));
    EXPECT_NEAR(std::stod(m[1].str()), 2000.0, 20.0);
    EXPECT_EQ(r.out.find("image0:    rtt: sub"), std::string::npos) << "image 0's host asked for nothing";
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string fields = " -Y 'wlan.fixed.publicact || _ws.malformed' -T fields -E separator=,"
                               " -e wlan.ta -e wlan.fixed.publicact -e wlan.fixed.trigger"
                               " -e wlan.fixed.ftm.param.ftm_per_burst -e wlan.fixed.dialog_token"
                               " -e wlan.fixed.followup_dialog_token -e _ws.malformed 2>/dev/null";
    tool_run i1 = wlanhost_run::tshark(pair_pcap(r.pcap, 1), fields);
    EXPECT_EQ(i1.out, "02:0a:f5:10:20:51,0x20,1,0x0000000a,,,\n")
        << "image 1 sent the request, nothing else (no stop after the responder's token 0), nothing malformed";
    tool_run i0 = wlanhost_run::tshark(pair_pcap(r.pcap, 0), fields);
    std::string want = "02:0a:f5:10:20:31,0x21,,0x0000000a,0x01,0x00,\n";
    for (int t = 2; t <= 10; t++) {
        char row[80];
        snprintf(row, sizeof row, "02:0a:f5:10:20:31,0x21,,,0x%02x,0x%02x,\n", t == 10 ? 0 : t, t - 1);
        want += row;
    }
    EXPECT_EQ(i0.out, want) << "image 0's ten FTMs, the first with its answer, the last token 0";
}

TEST(Wlanhost, ANonAsapSessionBetweenTwoImagesWaitsForItsBurstStartAndRanges)
{
    // Image 1's station asks image 0's access point, 20 m away, for a
    // session that is not ASAP.  The answer's partial TSF puts the burst's
    // start in the responder's slot of its 900 ms cycle, far beyond the
    // request's 100 ms peer timeout: the initiator waits for it, triggers
    // the burst and ranges, whatever the report type.  A placed station
    // that acknowledges the request and never answers still ends the
    // session with the timeout's reason 9.
    struct row {
        const char *what;
        const char *to;    /* the responder */
        const char *extra; /* the request's other options */
        bool ranges;
    };
    const row rows[] = {
        {"per-frame reports", "02:0a:f5:10:20:31", " report=1", true},
        {"an aggregated report", "02:0a:f5:10:20:31", " report=2", true},
        {"an aggregated report planned across bursts", "02:0a:f5:10:20:31", " report=3", true},
        {"a station that never answers", "02:0a:f5:10:20:77", " report=2 timeout=20", false},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.what);
        const std::string to = w.to;
        tool_run r = wlanhost_run::run_with_pcap(
            "rtt_pair_non_asap_" + std::to_string(&w - rows),
            kPairUp +
                "@1 air place 02:0a:f5:10:20:77 distance=20\n@1 peer create 0 02:0a:f5:10:20:77\n@1 rtt request 0 " +
                to + " frame=ftm count=5 asap=0" + w.extra + "\nsleep 100ms\n",
            {"--pair", "--distance", "20"});
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        if (!w.ranges) {
            expect_lines_in_order(r.out,
                                  {"image1:    rtt request: request 1, 1 peer(s) on 5180 MHz",
                                   "image1:    rtt: sub 5 req 1 status 9 last 1",
                                   "image1: == rtt error: request 1, peer " + to + ": reason 9",
                                   "== summary: passed"});
            EXPECT_EQ(r.out.find("rtt: sub 4 req 1"), std::string::npos) << r.out;
            continue;
        }
        expect_lines_in_order(r.out,
                              {"image1:    rtt request: request 1, 1 peer(s) on 5180 MHz",
                               "image1:    rtt: sub 4 req 1 status 19 last 1",
                               "image1: == rtt: distance ",
                               "== summary: passed"});
        EXPECT_EQ(r.out.find("rtt: sub 5 "), std::string::npos) << "no error: " << r.out;
        /* the burst's exchanges: each a round trip of 2 x 20 m / c */
        std::vector<int64_t> rtts;
        const std::regex line_re("image1:    rtt: sub 4 req 1 status 19[^\n]*");
        const std::regex rtt_re(" rtt ([1-9][0-9]*) ps");
        for (std::sregex_iterator l(r.out.begin(), r.out.end(), line_re), le; l != le; ++l) {
            const std::string line = l->str();
            for (std::sregex_iterator it(line.begin(), line.end(), rtt_re), end; it != end; ++it)
                rtts.push_back(std::stoll((*it)[1].str()));
        }
        EXPECT_EQ(rtts.size(), 4u) << "an exchange per FTM of the burst after its first: " << r.out;
        for (int64_t v : rtts)
            EXPECT_NEAR((double)v, 133426.0, 1042.0) << "2 x 20 m / c, within a tick of the PHY clock";
        if (!test_support::have_tshark())
            GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
        const std::string fields = " -Y 'wlan.fixed.publicact || _ws.malformed' -T fields -E separator=,"
                                   " -e wlan.ta -e wlan.fixed.publicact -e wlan.fixed.trigger"
                                   " -e wlan.fixed.ftm.param.asap -e _ws.malformed 2>/dev/null";
        tool_run i1 = wlanhost_run::tshark(pair_pcap(r.pcap, 1), fields);
        EXPECT_EQ(i1.out, "02:0a:f5:10:20:51,0x20,1,0x00000000,\n02:0a:f5:10:20:51,0x20,1,,\n")
            << "image 1's request, not ASAP, and the trigger request at the burst's start";
    }
}

TEST(Wlanhost, TwoImagesOnOneAirRangeToEachOtherBy11azNtbSounding)
{
    // Image 1's station asks image 0's access point, 10 m away, for three
    // 802.11az NTB measurements.  After the negotiation each sequence puts
    // image 1's ranging NDP announcement on the air (its 6-bit token
    // advancing), image 0's MAC answers it with its NDP and reports that
    // answer's status, which reaches image 0's ranging offload once as the
    // sequence's result; from it image 0 sends its LMR with the arrival
    // and the departure the status gives.  Image 1's host gets a streamed
    // report of the sequences, each a round trip of 2 x 10 m / c, and the
    // distance.
    tool_run r =
        wlanhost_run::run_with_pcap("rtt_pair_az_ntb",
                                    kPairUp + "@1 rtt request 0 02:0a:f5:10:20:31 frame=ftm az=ntb count=3 report=2\n"
                                              "@1 expect event 0x27004\n"
                                              "@1 air wait 02:0a:f5:10:20:31 frame=ftm-stop\n"
                                              "@0 log wait\n"
                                              "@0 log grep gen_resp:6 and=ranging:1\n"
                                              "@0 log grep 11az_process_sequence_status: and=type: count=3\n"
                                              "@0 log grep rsta_lmr_send: and=ndpa_dia_tkn: count=3\n",
                                    {"--pair", "--distance", "10"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(r.out,
                          {"one air for both images, 1000 cm apart",
                           "image1:    rtt request: request 1, 1 peer(s) on 5180 MHz",
                           "image1:    rtt: sub 4 req 1 status 19 last 1",
                           "image1: == rtt: distance ",
                           "== summary: passed"});
    const size_t at = r.out.find("image1:    rtt: sub 4 req 1 status 19");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
    std::vector<int64_t> rtts;
    const std::regex rtt_re(" rtt (-?[0-9]+) ps");
    for (std::sregex_iterator it(line.begin(), line.end(), rtt_re), end; it != end; ++it)
        rtts.push_back(std::stoll((*it)[1].str()));
    /* A sequence whose LMR comes after its 10 ms wait ends without a
     * measurement (not an error): a loaded machine may lose one, the air
     * below still holds all three exchanges. */
    EXPECT_GE(rtts.size(), 1u) << line;
    EXPECT_LE(rtts.size(), 3u) << "at most a measurement per sequence: " << line;
    for (int64_t v : rtts)
        EXPECT_NEAR((double)v, 66713.0, 1042.0) << "2 x 10 m / c, within a tick of the PHY clock: " << line;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("image1: == rtt: distance ([0-9]+) cm from ([0-9]+) FTMs")));
    EXPECT_NEAR(std::stod(m[1].str()), 1000.0, 20.0);
    EXPECT_EQ(std::stoul(m[2].str()), rtts.size());
    EXPECT_EQ(r.out.find("image0:    rtt: sub"), std::string::npos) << "image 0's host asked for nothing";
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    tool_run req = wlanhost_run::tshark(pair_pcap(r.pcap, 1),
                                        " -Y 'wlan.fixed.publicact == 32 || _ws.malformed' -T fields -E separator=,"
                                        " -e wlan.fixed.trigger -e wlan.ext_tag.number -e _ws.malformed 2>/dev/null");
    const std::vector<std::string> asked = test_support::lines_of(req.out);
    const size_t sent = az_requests_sent(asked, "1,101,");
    EXPECT_EQ(asked, az_alike(sent, "1,101,", {"0,,"})) << "image 1's NTB request (resent alike), then its stop";
    tool_run ftm = wlanhost_run::tshark(pair_pcap(r.pcap, 0),
                                        " -Y 'wlan.fixed.publicact == 33 || _ws.malformed' -T fields -E separator=,"
                                        " -e wlan.fixed.dialog_token -e wlan.ranging.status -e _ws.malformed"
                                        " 2>/dev/null");
    EXPECT_EQ(test_support::lines_of(ftm.out), az_alike(sent, "0x01,1,"))
        << "image 0's accepting answer to each request, no end of the session";
    tool_run ndpa = wlanhost_run::tshark(pair_pcap(r.pcap, 1),
                                         " -Y 'wlan.fc.type_subtype == 0x0015 || _ws.malformed' -T fields"
                                         " -E separator=, -e wlan.ra -e wlan.ta -e wlan.vht_ndp.token.ranging"
                                         " -e wlan.vht_ndp.token.number -e _ws.malformed 2>/dev/null");
    EXPECT_EQ(ndpa.out,
              "02:0a:f5:10:20:31,02:0a:f5:10:20:51,0x01,0,\n"
              "02:0a:f5:10:20:31,02:0a:f5:10:20:51,0x01,1,\n"
              "02:0a:f5:10:20:31,02:0a:f5:10:20:51,0x01,2,\n")
        << "image 1's three ranging announcements to the access point, tokens 0 to 2, nothing malformed";
    tool_run lmr = wlanhost_run::tshark(pair_pcap(r.pcap, 0),
                                        " -Y 'wlan.fixed.publicact == 47 || _ws.malformed' -T fields -E separator=,"
                                        " -e wlan.ta -e wlan.ra -e wlan.fixed.dialog_token -e wlan.fixed.ftm_tod"
                                        " -e wlan.fixed.ftm_toa -e _ws.malformed 2>/dev/null");
    const std::vector<std::string> rows = test_support::lines_of(lmr.out);
    ASSERT_EQ(rows.size(), 3u) << lmr.out;
    std::vector<std::pair<uint64_t, uint64_t>> answers; /* start, end */
    const std::regex answer_re("image0: == log: .* gen_resp:6, ranging:1, location_info:0x[0-9a-f]+, "
                               "tx_start_ts:([0-9]+), end_ts:([0-9]+), tx_bw:0");
    for (std::sregex_iterator it(r.out.begin(), r.out.end(), answer_re), end; it != end; ++it)
        answers.emplace_back(std::stoull((*it)[1].str()), std::stoull((*it)[2].str()));
    for (size_t i = 0; i < rows.size(); i++) {
        SCOPED_TRACE(rows[i]);
        const auto f = test_support::split_fields(rows[i], ',');
        ASSERT_EQ(f.size(), 6u);
        EXPECT_EQ(f[0], "02:0a:f5:10:20:31");
        EXPECT_EQ(f[1], "02:0a:f5:10:20:51");
        EXPECT_EQ(std::stoul(f[2], nullptr, 0), i) << "the LMR answers the sequence's token";
        /* The answer leaves the announcement's air time and a SIFS after
         * its arrival: 21 bytes at 6 Mbit/s (52 us) and 16 us. */
        EXPECT_EQ(std::stoull(f[3]) - std::stoull(f[4]), 68'000'000ull);
        EXPECT_EQ(f[5], "");
        /* Image 0's MAC reported the status of each NDP it answered with
         * (a ranging response, kind 6, 20 MHz): the LMR's departure is
         * the start the status gives, in ps of the 960 MHz PHY clock. */
        ASSERT_LT(i, answers.size()) << "a status for each answer:" << r.out;
        EXPECT_GT(answers[i].second, answers[i].first) << "the answer ends after it starts";
        EXPECT_EQ(std::stoull(f[3]), answers[i].first * 3125u / 3u);
    }
    EXPECT_EQ(answers.size(), rows.size()) << r.out;
    /* Image 0's offload took each sequence once, as its result (kind 1,
     * code 2) with the initiator's address, and sent the sequence's LMR
     * from it: the i-th LMR, of token i, follows the i-th result. */
    std::vector<double> results, sends;
    const std::regex seq_re("image0: == log: ([0-9.]+) .* wlan_rtt_11az_process_sequence_status: type:([0-9]+) "
                            "sw_peer_id:[0-9]+ frame_type:[0-9]+ status:([0-9]+)");
    for (std::sregex_iterator it(r.out.begin(), r.out.end(), seq_re), end; it != end; ++it) {
        EXPECT_EQ((*it)[2].str(), "1") << "the sequence's result only: " << (*it)[0].str();
        EXPECT_EQ((*it)[3].str(), "2") << (*it)[0].str();
        results.push_back(std::stod((*it)[1].str()));
    }
    const std::regex send_re("image0: == log: ([0-9.]+) .* wal_rtt_11az_rsta_lmr_send: sw_peer_id:[0-9]+ "
                             "ndpa_dia_tkn:([0-9]+)");
    for (std::sregex_iterator it(r.out.begin(), r.out.end(), send_re), end; it != end; ++it) {
        EXPECT_EQ(std::stoul((*it)[2].str()), sends.size()) << (*it)[0].str();
        sends.push_back(std::stod((*it)[1].str()));
    }
    ASSERT_EQ(results.size(), rows.size()) << "one result per sequence: " << r.out;
    ASSERT_EQ(sends.size(), rows.size()) << r.out;
    for (size_t i = 0; i < rows.size(); i++) {
        EXPECT_LE(results[i], sends[i]) << "the LMR of sequence " << i << " is sent from its result";
        if (i + 1 < rows.size())
            EXPECT_LT(sends[i], results[i + 1]) << "before the next sequence's result";
    }
}

TEST(Wlanhost, ARequestsRunningReportReachesItsHostWhenItsLastPeerNeverStarts)
{
    // Image 1's station asks for 802.11az NTB ranging with image 0's
    // access point and with a station it has no peer for.  The access
    // point's sequences fill the request's aggregated report, which waits
    // for the second peer; that one waits for its host to create its peer,
    // which never comes, and ends after 5 s with reason 40, not the
    // request's last answer: the report follows, marked last, with the
    // access point's measurements, and nothing else is marked last.
    tool_run r = wlanhost_run::run_with_pcap(
        "rtt_pair_az_last_peer_lost",
        kPairUp + "@1 rtt request 0 02:0a:f5:10:20:31,02:0a:f5:10:20:77 frame=ftm az=ntb count=3 report=2\n"
                  "sleep 100ms\n",
        {"--pair", "--distance", "10"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(r.out,
                          {"image1:    rtt request: request 1, 2 peer(s) on 5180 MHz",
                           "image1:    rtt: sub 5 req 1 status 40 last 0",
                           "image1:    rtt: sub 4 req 1 status 19 last 1",
                           "image1: == rtt: distance ",
                           "== summary: passed"});
    const std::regex answer_re("image1:    rtt: sub [0-9]+ req 1 status [0-9]+ last 1");
    EXPECT_EQ(std::distance(std::sregex_iterator(r.out.begin(), r.out.end(), answer_re), std::sregex_iterator()), 1)
        << r.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("image1: == rtt: distance ([0-9]+) cm from ([0-9]+) FTMs")))
        << r.out;
    EXPECT_NEAR(std::stod(m[1].str()), 1000.0, 20.0);
    EXPECT_GE(std::stoul(m[2].str()), 1u) << "the access point's sequences";
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    tool_run i1 = wlanhost_run::tshark(pair_pcap(r.pcap, 1),
                                       " -Y 'wlan.fixed.publicact == 32 || _ws.malformed' -T fields -E separator=,"
                                       " -e wlan.ra -e wlan.fixed.trigger -e _ws.malformed 2>/dev/null");
    EXPECT_EQ(i1.out, "02:0a:f5:10:20:31,1,\n02:0a:f5:10:20:31,0,\n")
        << "the access point's request and stop only, nothing to the station without a peer";
}

TEST(Wlanhost, EachSequenceOfAPerFrame11azRequestReachesItsHost)
{
    // Image 1's station asks image 0's access point, 10 m away, for three
    // 802.11az NTB measurements with per-frame reports (report=1): each
    // sequence whose LMR comes is a report of its own with the round trip
    // of 2 x 10 m / c, and exactly one answer, the last, is marked last (a
    // report without a measurement when the last LMR came too late).
    tool_run r = wlanhost_run::run("rtt_pair_az_per_frame",
                                   kPairUp + "@1 rtt request 0 02:0a:f5:10:20:31 frame=ftm az=ntb count=3 report=1\n"
                                             "sleep 100ms\n",
                                   {.extra = {"--pair", "--distance", "10"}});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(r.out,
                          {"image1:    rtt request: request 1, 1 peer(s) on 5180 MHz",
                           "image1:    rtt: sub 4 req 1 status 19 last 1",
                           "== summary: passed"});
    const std::regex line_re("image1:    rtt: sub ([0-9]+) req 1 status ([0-9]+) last ([01])[^\n]*");
    std::vector<std::string> lasts;
    std::vector<int64_t> rtts;
    for (std::sregex_iterator it(r.out.begin(), r.out.end(), line_re), end; it != end; ++it) {
        EXPECT_EQ((*it)[1].str(), "4") << "reports only: " << (*it)[0].str();
        lasts.push_back((*it)[3].str());
        const std::string l = (*it)[0].str();
        const std::regex rtt_re(" rtt (-?[0-9]+) ps");
        for (std::sregex_iterator k(l.begin(), l.end(), rtt_re); k != std::sregex_iterator(); ++k)
            rtts.push_back(std::stoll((*k)[1].str()));
    }
    ASSERT_GE(lasts.size(), 1u) << r.out;
    ASSERT_LE(lasts.size(), 3u) << r.out;
    for (size_t i = 0; i < lasts.size(); i++)
        EXPECT_EQ(lasts[i], i + 1 == lasts.size() ? "1" : "0") << r.out;
    EXPECT_GE(rtts.size(), 1u) << r.out;
    for (int64_t v : rtts)
        EXPECT_NEAR((double)v, 66713.0, 1042.0) << "2 x 10 m / c, within a tick of the PHY clock";
}

TEST(Wlanhost, TwoImagesNegotiate11azNtbTimesOnTheAir)
{
    // Image 1's station asks image 0's access point for NTB ranging with
    // its own minimum and maximum times: image 1's FTM request carries
    // them in its Ranging Parameters element's NTB subelement, and image
    // 0's FTM answer accepts (status 1) with the minimum raised to the
    // responder's floor of 50 ms and its own maximum of 10 s, which the
    // station adopts: its three sequences run 50 ms apart, then the stop.
    // The station resends a request whose answer has not come within its
    // answer time, which runs in real time while the answer crosses the
    // pair's air through the hosts: a loaded machine can delay it past
    // that time. Each resend is the same request, the responder answers
    // each one alike and keeps its one session, and ranging follows.
    struct nego_case {
        uint32_t min_100us, max_10ms;
        std::string ftmr, ftm; /* one request's row, one answer's row */
    } cases[] = {
        {123, 45, "1,101,123,45,", "0x01,1,500,1000,"},
        {600, 7, "1,101,600,7,", "0x01,1,600,1000,"},
    };
    for (const nego_case &c : cases) {
        SCOPED_TRACE(c.min_100us);
        tool_run r = wlanhost_run::run_with_pcap(
            "rtt_pair_az_nego",
            kPairUp + "@1 rtt request 0 02:0a:f5:10:20:31 frame=ftm az=ntb count=3 min=" + std::to_string(c.min_100us) +
                " max=" + std::to_string(c.max_10ms) +
                " report=2\n"
                "@1 expect event 0x27004\n"
                "@1 air wait 02:0a:f5:10:20:31 frame=ftm-stop\n",
            {"--pair", "--distance", "10"});
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        expect_lines_in_order(r.out,
                              {"image1:    rtt request: request 1, 1 peer(s) on 5180 MHz",
                               "image1:    rtt: sub 4 req 1 status 19 last 1",
                               "== summary: passed"});
        if (!test_support::have_tshark())
            GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
        tool_run i1 = wlanhost_run::tshark(pair_pcap(r.pcap, 1),
                                           " -Y 'wlan.fixed.publicact == 32 || _ws.malformed' -T fields -E separator=,"
                                           " -e wlan.fixed.trigger -e wlan.ext_tag.number -e wlan.ranging.ntb.min_time"
                                           " -e wlan.ranging.ntb.max_time -e _ws.malformed 2>/dev/null");
        const std::vector<std::string> asked = test_support::lines_of(i1.out);
        const size_t sent = az_requests_sent(asked, c.ftmr);
        EXPECT_EQ(asked, az_alike(sent, c.ftmr, {"0,,,,"}))
            << "image 1's request with its NTB times (resent alike), then its stop, nothing malformed";
        tool_run i0 = wlanhost_run::tshark(pair_pcap(r.pcap, 0),
                                           " -Y 'wlan.fixed.publicact == 33 || _ws.malformed' -T fields -E separator=,"
                                           " -e wlan.fixed.dialog_token -e wlan.ranging.status"
                                           " -e wlan.ranging.ntb.min_time -e wlan.ranging.ntb.max_time"
                                           " -e _ws.malformed 2>/dev/null");
        EXPECT_EQ(test_support::lines_of(i0.out), az_alike(sent, c.ftm))
            << "image 0's answer to each request: accepted, the negotiated NTB times, no end of the session";
        tool_run ndpa = wlanhost_run::tshark(pair_pcap(r.pcap, 1),
                                             " -Y 'wlan.fc.type_subtype == 0x0015' -T fields -e frame.time_relative"
                                             " 2>/dev/null");
        const std::vector<std::string> at = test_support::lines_of(ndpa.out);
        ASSERT_EQ(at.size(), 3u) << ndpa.out;
        for (size_t i = 1; i < at.size(); i++)
            EXPECT_GE(std::stod(at[i]) - std::stod(at[i - 1]), c.min_100us > 500 ? c.min_100us / 1e4 : 0.05)
                << "the sequences keep the negotiated minimum apart";
    }
}

TEST(Wlanhost, TheAccessPointEndsAn11azSessionWithTheLmrOfTheSequenceItsHostSet)
{
    // Image 0's host sets ranging configuration parameter 3 to N: its
    // access point ends the next 802.11az session with the LMR of the
    // N-th sequence, an FTM of token 0 right behind that LMR.  Image 1's
    // station asked for three sequences; it runs N, sends no stop of its
    // own, and its host gets the report of the sequences that ran.  The
    // station waits for each LMR 10 ms in real time while the LMRs cross
    // the pair's air through the hosts: when a loaded machine delays
    // them, it moves on to its next sequence before the responder's end
    // has come, and having run all three it ends with its own stop.  Its
    // log, which the host takes up to its report, says which end it took.
    for (const int n : {1, 2}) {
        SCOPED_TRACE(n);
        tool_run r = wlanhost_run::run_with_pcap("rtt_pair_az_stop_lmr",
                                                 kPairUp + "@0 rtt config 3 " + std::to_string(n) +
                                                     "\n"
                                                     "@1 rtt request 0 02:0a:f5:10:20:31 frame=ftm az=ntb count=3 "
                                                     "report=2\n"
                                                     "@1 expect event 0x27004\n"
                                                     "@1 log wait\n"
                                                     "@1 log grep 11az_ranging_instance_done: and=state:\n",
                                                 {"--pair", "--distance", "10"});
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        expect_lines_in_order(r.out,
                              {"image0:    rtt config 3 (client 0, 36-byte ranging message)",
                               "image1:    rtt request: request 1, 1 peer(s) on 5180 MHz",
                               "image1:    rtt: sub 4 req 1 status 19 last 1",
                               "== summary: passed"});
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.out, m, std::regex("image1: == rtt: distance ([0-9]+) cm from ([0-9]+) FTMs")))
            << r.out;
        EXPECT_NEAR(std::stod(m[1].str()), 1000.0, 20.0);
        EXPECT_LE(std::stoi(m[2].str()), n) << "a measurement per sequence that ran at most";
        if (!test_support::have_tshark())
            GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
        tool_run i0 = wlanhost_run::tshark(pair_pcap(r.pcap, 0),
                                           " -Y 'wlan.fixed.category_code == 4 || _ws.malformed' -T fields"
                                           " -E separator=, -e wlan.ra -e wlan.fixed.publicact"
                                           " -e wlan.fixed.dialog_token -e _ws.malformed 2>/dev/null");
        tool_run i1 = wlanhost_run::tshark(pair_pcap(r.pcap, 1),
                                           " -Y 'wlan.fixed.publicact == 32 || wlan.fc.type_subtype == 0x0015"
                                           " || _ws.malformed' -T fields -E separator=, -e wlan.fc.type_subtype"
                                           " -e wlan.fixed.trigger -e _ws.malformed 2>/dev/null");
        const std::vector<std::string> asked = test_support::lines_of(i1.out);
        const size_t sent = az_requests_sent(asked, "0x000d,1,");
        size_t sounded = 0;
        while (sent + sounded < asked.size() && asked[sent + sounded] == "0x0015,,")
            sounded++;
        std::vector<std::string> then(sounded, "0x0015,,");
        if (az_ended_by_responder(r.out)) {
            EXPECT_GE(sounded, (size_t)n) << "the sequences up to the responder's end";
            EXPECT_LE(sounded, 3u) << "at most the sequences asked for";
        } else {
            EXPECT_EQ(sounded, 3u) << "its own end only after all the sequences it asked for";
            if (asked.size() > sent + sounded)
                then.push_back("0x000d,0,");
        }
        EXPECT_EQ(asked, az_alike(sent, "0x000d,1,", then))
            << "the request (resent alike), an announcement per sequence, a stop only when the station ended";
        std::vector<std::string> lmrs;
        for (int t = 0; t < n; t++)
            lmrs.push_back("02:0a:f5:10:20:51,0x2f,0x0" + std::to_string(t) + ",");
        lmrs.push_back("02:0a:f5:10:20:51,0x21,0x00,");
        EXPECT_EQ(test_support::lines_of(i0.out), az_alike(sent, "02:0a:f5:10:20:51,0x21,0x01,", lmrs))
            << "the answer to each request, an LMR per sequence, the end right behind the last";
    }
}

TEST(Wlanhost, TwoImagesNegotiateA11azTbSessionWithTheirAvailabilityWindows)
{
    // Image 1's associated station asks image 0's access point for
    // trigger-based ranging with a TB period of 10 slots: its FTM request
    // offers the ten slots in its availability-window element (extension
    // 98), and the access point accepts with the station's AID and its own
    // window element (extension 99): one window of 100 at period count / 10.
    // Without triggers on the air the responder's session time (256 ms)
    // ends the session with an FTM of token 0, after which the station
    // sends no stop, and its host gets the report.
    tool_run r = wlanhost_run::run_with_pcap(
        "rtt_pair_az_tb",
        kPairUp + "@1 rtt request 0 02:0a:f5:10:20:31 frame=ftm az=tb count=3 tb-period=10 tb-duration=5 report=2\n"
                  "@1 expect event 0x27004\n"
                  "@1 log wait\n"
                  "@1 log grep 11az_ranging_instance_done: and=state:\n",
        {"--pair", "--distance", "10"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(r.out,
                          {"image1:    rtt request: request 1, 1 peer(s) on 5180 MHz",
                           "image1:    rtt: sub 4 req 1 status 19 last 1",
                           "== summary: passed"});
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    tool_run i1 = wlanhost_run::tshark(pair_pcap(r.pcap, 1),
                                       " -Y 'wlan.fixed.publicact == 32 || _ws.malformed' -T fields -E separator=,"
                                       " -e wlan.fixed.trigger -e wlan.ext_tag.number -e wlan.ext_tag.length"
                                       " -e wlan.ranging.ista.availability_count"
                                       " -e wlan.ranging.ista.availability_bits -e _ws.malformed 2>/dev/null");
    /* The request (resent alike): its window element of 3 + 10 / 8 bytes
     * offering the ten slots.  Both ends time the same 256 ms session, the
     * station from the answer it received: when its own timer runs out
     * before it has handled the responder's end, its stop crosses that
     * end, and nothing else follows.  Its log says which: ended by the
     * responder (state 24) it sends no stop; otherwise the stop left
     * ahead of its report and may still be on its way to the capture;
     * when it reached the responder before the responder's own time ran
     * out (a loaded machine delays either image), the responder's session
     * ends by that stop, with no FTM of token 0. */
    const std::string request = "1,101,98,20,4,10,1111111111,";
    const std::vector<std::string> req = test_support::lines_of(i1.out);
    const size_t sent = az_requests_sent(req, request);
    const bool by_responder = az_ended_by_responder(r.out);
    if (by_responder || req.size() == sent)
        EXPECT_EQ(req, az_alike(sent, request)) << "no stop of its own after the responder's end";
    else
        EXPECT_EQ(req, az_alike(sent, request, {"0,,,,,"})) << "only the station's own stop";
    tool_run i0 = wlanhost_run::tshark(pair_pcap(r.pcap, 0),
                                       " -Y 'wlan.fixed.publicact == 33 || _ws.malformed' -T fields -E separator=,"
                                       " -e wlan.fixed.dialog_token -e wlan.ranging.status -e wlan.ext_tag.number"
                                       " -e wlan.ext_tag.length -e wlan.ranging.tb.aid_rsid"
                                       " -e wlan.ranging.rsta.count -e wlan.ranging.rsta.duration"
                                       " -e wlan.ranging.rsta.periodicity1 -e _ws.malformed 2>/dev/null");
    std::vector<std::string> rows = test_support::lines_of(i0.out);
    const bool stopped_first = !by_responder && req.size() > sent && rows.size() == sent;
    if (stopped_first) {
        /* the station timed the session from its answer: its stop comes
         * no sooner than 256 ms after its last request */
        tool_run t1 = wlanhost_run::tshark(pair_pcap(r.pcap, 1),
                                           " -Y 'wlan.fixed.publicact == 32' -T fields -e frame.time_relative"
                                           " 2>/dev/null");
        const std::vector<std::string> at = test_support::lines_of(t1.out);
        ASSERT_EQ(at.size(), sent + 1) << t1.out;
        EXPECT_GE(std::stod(at[sent]) - std::stod(at[sent - 1]), 0.236) << "256 << 0 ms of session";
        EXPECT_EQ(rows, az_alike(sent, "0x01,1,9,101,99,4,21,5,0x00000001,0x01,100,1,"))
            << "each answer: accepted, the station's AID 1, one window of 100 at period 1";
        return;
    }
    ASSERT_EQ(rows.size(), sent + 1) << "an answer to each request, then the end: " << i0.out;
    EXPECT_EQ(rows.back().substr(0, 5), "0x00,") << "the session's end";
    rows.pop_back();
    EXPECT_EQ(rows, az_alike(sent, "0x01,1,9,101,99,4,21,5,0x00000001,0x01,100,1,"))
        << "each answer: accepted, the station's AID 1, one window of 100 at period 1";
    tool_run t0 = wlanhost_run::tshark(pair_pcap(r.pcap, 0),
                                       " -Y 'wlan.fixed.publicact == 33' -T fields -e frame.time_relative 2>/dev/null");
    const std::vector<std::string> at = test_support::lines_of(t0.out);
    ASSERT_EQ(at.size(), sent + 1);
    EXPECT_NEAR(std::stod(at[sent]) - std::stod(at[sent - 1]), 0.256, 0.02)
        << "256 << 0 ms of session from the last answer";
}

TEST(Wlanhost, ASecured11azRequestToAnAccessPointWithoutProtectedFramesIsRefused)
{
    // Image 1's station is associated without management frame
    // protection: a secured 802.11az request (PASN-protected frames or
    // PHY security) cannot be served, its host is told reason 42 and then
    // reason 0 for the whole request, and nothing goes on the air.
    for (const char *secure : {"1", "2"}) {
        SCOPED_TRACE(secure);
        tool_run r = wlanhost_run::run_with_pcap("rtt_pair_az_secure_refused",
                                                 kPairUp +
                                                     "@1 rtt request 0 02:0a:f5:10:20:31 frame=ftm az=ntb count=3 "
                                                     "secure=" +
                                                     secure +
                                                     " report=2\n"
                                                     "@1 expect event 0x27004\n"
                                                     "sleep 50ms\n",
                                                 {"--pair", "--distance", "10"});
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        expect_lines_in_order(r.out,
                              {"image1:    rtt request: request 1, 1 peer(s) on 5180 MHz",
                               "image1:    rtt: sub 5 req 1 status 42 last 1",
                               "image1:    rtt: sub 5 req 1 status 0 last 1",
                               "== summary: passed"});
        if (!test_support::have_tshark())
            GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
        tool_run i1 = wlanhost_run::tshark(pair_pcap(r.pcap, 1),
                                           " -Y 'wlan.fixed.publicact == 32 || wlan.fixed.category_code == 34'"
                                           " -T fields -e wlan.ta 2>/dev/null");
        EXPECT_EQ(i1.out, "") << "no FTM request";
    }
}

TEST(Wlanhost, An11azNtbRequestPutsItsRangingParametersOnTheAir)
{
    // An access point asks a station joined over the air for 802.11az NTB
    // ranging: the FTM request carries the Ranging Parameters element with
    // the NTB subelement of the host's minimum and maximum times, and
    // tshark reads it.  The air station answers no FTM: the request is
    // sent three times, 50 ms apart, then the stop, and the host is told
    // reason 7.
    tool_run r = wlanhost_run::run_with_pcap(
        "rtt_az_ntb_air",
        kApUp + "air place 02:0a:f5:10:20:40\n"
                "air join 0 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                "peer create 0 02:0a:f5:10:20:40\n"
                "rtt request 0 02:0a:f5:10:20:40 frame=ftm az=ntb count=3 min=123 max=45 report=1\n"
                "sleep 100ms\n");
    const std::string &pcap = r.pcap;
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(r.out,
                          {"== station 02:0a:f5:10:20:40: authenticated and associated over the air",
                           "   rtt request: request 1, 1 peer(s) on 5180 MHz",
                           "<- air tx mac 0 5180 MHz status 0 fc 0xd000 ra 02:0a:f5:10:20:40 ta 02:0a:f5:10:20:31",
                           "   rtt: sub 5 req 1 status 7 last 1",
                           "== summary: passed"});
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    tool_run t = wlanhost_run::tshark(pcap,
                                      " -Y 'wlan.fixed.publicact == 32 || _ws.malformed' -T fields -E separator=,"
                                      " -e wlan.fixed.trigger -e wlan.ext_tag.number -e wlan.ranging.ntb.min_time"
                                      " -e wlan.ranging.ntb.max_time -e _ws.malformed 2>/dev/null");
    EXPECT_EQ(t.out, "1,101,123,45,\n1,101,123,45,\n1,101,123,45,\n0,,,,\n")
        << "the FTM request and its two resends with their NTB subelement, then the stop, nothing malformed";
}

TEST(Wlanhost, AnUnacknowledged11azFtmRequestEndsItsSessionWithTheTransmitError)
{
    // An access point asks a station joined over the air, then fallen
    // silent, for 802.11az NTB ranging: nothing acknowledges the FTM
    // request, its transmit completion says so, and the session ends at
    // that completion with the FTM request's transmit error (reason 11),
    // not with resends on the response timer and reason 7.  The image's
    // log shows the completion's status and the session's end.
    tool_run r =
        wlanhost_run::run_with_pcap("rtt_az_ntb_unacked",
                                    kApUp + "air place 02:0a:f5:10:20:40\n"
                                            "air join 0 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                                            "peer create 0 02:0a:f5:10:20:40\n"
                                            "air silence 02:0a:f5:10:20:40\n"
                                            "rtt request 0 02:0a:f5:10:20:40 frame=ftm az=ntb count=3 report=1\n"
                                            "expect event 0x27004\n"
                                            "log wait\n"
                                            "log grep wlan_rtt_11az_ftmr_ack_hdl: and=tx_status:1\n"
                                            "log grep 11az_ranging_instance_done: and=err:11\n");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(r.out,
                          {"== station 02:0a:f5:10:20:40: authenticated and associated over the air",
                           "   rtt request: request 1, 1 peer(s) on 5180 MHz",
                           "<- air tx mac 0 5180 MHz status 1 fc 0xd000 ra 02:0a:f5:10:20:40 ta 02:0a:f5:10:20:31",
                           "   rtt: sub 5 req 1 status 11 last 1",
                           "== summary: passed"});
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex("== log: [^\n]*wlan_rtt_11az_ftmr_ack_hdl: index:[0-9]+ state:17 tx_status:1")))
        << r.out;
    EXPECT_TRUE(
        std::regex_search(r.out, std::regex("== log: [^\n]*11az_ranging_instance_done: index:[0-9]+ state:23 err:11")))
        << r.out;
    EXPECT_EQ(r.out.find("rtt: sub 5 req 1 status 7"), std::string::npos) << "no end on the response timer";
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    tool_run t = wlanhost_run::tshark(r.pcap,
                                      " -Y 'wlan.fixed.publicact == 32 || _ws.malformed' -T fields -E separator=,"
                                      " -e wlan.fixed.trigger -e _ws.malformed 2>/dev/null");
    EXPECT_EQ(t.out, "1,\n") << "the FTM request once, not resent, nothing malformed";
}

TEST(Wlanhost, AnFtmSessionWithAnAirResponderMeasuresTheRoundTripOfItsDistance)
{
    // An access point ranges by fine timing measurement with a station
    // joined over the air that plays an ASAP responder at a distance: the
    // FTM request (8 FTMs a burst, ASAP) is acknowledged, the station's
    // eight FTMs come back with the time stamps of each exchange, the
    // first with its answer, the last of token 0 ending the session (no
    // stop request follows), and the host's
    // streamed report holds a frame per exchange whose two-sided round
    // trip is twice the distance over c (the model's time stamps are whole
    // picoseconds).
    struct distance_case {
        uint32_t metres;
        int64_t rtt_ps; /* 2 x distance / c */
    };
    for (const distance_case &dc : {distance_case{15, 100069}, distance_case{45, 300208}}) {
        SCOPED_TRACE(dc.metres);
        const std::string name = "rtt_ftm_range_" + std::to_string(dc.metres);
        tool_run r = wlanhost_run::run_with_pcap(
            name,
            kApUp + "air place 02:0a:f5:10:20:40 ftm=responder distance=" + std::to_string(dc.metres) +
                "\n"
                "air join 0 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                "peer create 0 02:0a:f5:10:20:40\n"
                "rtt request 0 02:0a:f5:10:20:40 frame=ftm count=8 asap=1 report=2\n"
                "sleep 150ms\n");
        const std::string &pcap = r.pcap;
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        expect_lines_in_order(
            r.out,
            {"-> air range 02:0a:f5:10:20:40 FTM responder at " + std::to_string(dc.metres * 100) + " cm",
             "   rtt request: request 1, 1 peer(s) on 5180 MHz",
             "   rtt: sub 4 req 1 status 19 last 1",
             "== summary: passed"});
        const size_t at = r.out.find("rtt: sub 4 req 1 status 19");
        ASSERT_NE(at, std::string::npos);
        const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
        std::vector<int64_t> rtts;
        const std::regex rtt_re(" rtt (-?[0-9]+) ps");
        for (std::sregex_iterator it(line.begin(), line.end(), rtt_re), end; it != end; ++it)
            rtts.push_back(std::stoll((*it)[1].str()));
        EXPECT_EQ(rtts.size(), 7u) << line;
        for (int64_t v : rtts)
            EXPECT_NEAR((double)v, (double)dc.rtt_ps, 2.0) << line;
        EXPECT_EQ(r.out.find("status 11"), std::string::npos);
        EXPECT_EQ(r.out.find("status 7 "), std::string::npos) << "the first FTM came in time";
        if (!test_support::have_tshark())
            GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
        tool_run t = wlanhost_run::tshark(pcap,
                                          " -Y 'wlan.fixed.publicact == 32 || _ws.malformed' -T fields -E separator=,"
                                          " -e wlan.fixed.category_code -e wlan.fixed.trigger"
                                          " -e wlan.fixed.ftm.param.asap -e wlan.fixed.ftm.param.ftm_per_burst"
                                          " -e _ws.malformed 2>/dev/null");
        EXPECT_EQ(t.out, "4,1,0x00000001,0x00000008,\n") << "the request, no stop, nothing malformed";
    }
}

TEST(Wlanhost, AnFtmRequestWithItsLciRequestRangesToAnAirResponder)
{
    // The host asks for an LCI report with the session: the FTM request
    // carries the measurement request element of the LCI type before its
    // FTM Parameters (one burst of 128 ms, ASAP, 8 FTMs), which tshark
    // reads as an undecoded measurement subject and nothing malformed; the
    // responder 15 m away answers, the report's round trips are 2 x 15 m /
    // c, and the responder's last FTM ends the session without a stop.
    tool_run r =
        wlanhost_run::run_with_pcap("rtt_ftm_lci_range",
                                    kApUp + "air place 02:0a:f5:10:20:40 ftm=responder distance=15\n"
                                            "air join 0 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                                            "peer create 0 02:0a:f5:10:20:40\n"
                                            "rtt request 0 02:0a:f5:10:20:40 frame=ftm count=8 asap=1 lci=1 report=2\n"
                                            "sleep 150ms\n");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    const size_t at = r.out.find("   rtt: sub 4 req 1 status 19 last 1");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
    std::vector<int64_t> rtts;
    const std::regex rtt_re(" rtt (-?[0-9]+) ps");
    for (std::sregex_iterator it(line.begin(), line.end(), rtt_re), end; it != end; ++it)
        rtts.push_back(std::stoll((*it)[1].str()));
    EXPECT_EQ(rtts.size(), 7u) << line;
    for (int64_t v : rtts)
        EXPECT_NEAR((double)v, 2.0 * 15 / 299792458.0 * 1e12, 1042.0) << "within a tick of the PHY clock";
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    tool_run t = wlanhost_run::tshark(r.pcap,
                                      " -Y 'wlan.fixed.publicact == 32 || _ws.malformed' -T fields -E separator=';'"
                                      " -e wlan.fixed.trigger -e wlan.tag.number -e wlan.tag.length"
                                      " -e wlan.measure.req.token -e wlan.measure.req.reqtype"
                                      " -e wlan.fixed.ftm.param.burst_exponent -e wlan.fixed.ftm.param.burst_duration"
                                      " -e wlan.fixed.ftm.param.asap -e wlan.fixed.ftm.param.ftm_per_burst"
                                      " -e _ws.malformed 2>/dev/null");
    EXPECT_EQ(t.out, "1;38,206;4,9;0x01;0x08;0x0000;0x000b;0x00000001;0x00000008;\n")
        << "the request with its LCI request (token 1, type 8), no stop";
    tool_run v = wlanhost_run::tshark(r.pcap, " -Y 'wlan.fixed.publicact == 32' -V 2>/dev/null");
    EXPECT_NE(v.out.find("Location Configuration Indication (LCI) Request"), std::string::npos) << v.out;
    EXPECT_NE(v.out.find("Undecoded Measurement Request type"), std::string::npos) << v.out;
    EXPECT_EQ(v.out.find("Malformed"), std::string::npos);
}

TEST(Wlanhost, AnAccessPointAnswersAnAirStationsFtmRequest)
{
    // A station joined over the air asks the access point for an ASAP
    // session of five FTMs: the access point answers with the burst's
    // five FTMs, the first carrying the answer's FTM Parameters element
    // (status 1, ASAP, five FTMs a burst) with dialog token 1, the others
    // dialog tokens 2 to 4 and 0 (the last), each with the previous
    // token as its follow-up and the time stamps of the previous exchange:
    // the MAC's departure of the FTM and the arrival of the air station's
    // acknowledgement, one frame time and a SIFS later at no distance.
    // The session has ended when the station's stop comes.
    tool_run r = wlanhost_run::run_with_pcap("rtt_resp_air",
                                             kApUp + "air place 02:0a:f5:10:20:40\n"
                                                     "air join 0 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                                                     "peer create 0 02:0a:f5:10:20:40\n"
                                                     "air ftm 02:0a:f5:10:20:40 02:0a:f5:10:20:31 asap=1 ftms=5\n"
                                                     "sleep 100ms\n"
                                                     "air ftm 02:0a:f5:10:20:40 02:0a:f5:10:20:31 stop=1 seq=2\n"
                                                     "sleep 50ms\n");
    const std::string &pcap = r.pcap;
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(r.out,
                          {"== station 02:0a:f5:10:20:40: authenticated and associated over the air",
                           "-> air FTM request from 02:0a:f5:10:20:40 to 02:0a:f5:10:20:31 asap 1 ftms 5 bursts 2^0",
                           "<- air tx mac 0 5180 MHz status 0 fc 0xd000 ra 02:0a:f5:10:20:40 ta 02:0a:f5:10:20:31 "
                           "(55 bytes)",
                           "<- air tx mac 0 5180 MHz status 0 fc 0xd000 ra 02:0a:f5:10:20:40 ta 02:0a:f5:10:20:31 "
                           "(44 bytes)",
                           "<- air tx mac 0 5180 MHz status 0 fc 0xd000 ra 02:0a:f5:10:20:40 ta 02:0a:f5:10:20:31 "
                           "(44 bytes)",
                           "<- air tx mac 0 5180 MHz status 0 fc 0xd000 ra 02:0a:f5:10:20:40 ta 02:0a:f5:10:20:31 "
                           "(44 bytes)",
                           "<- air tx mac 0 5180 MHz status 0 fc 0xd000 ra 02:0a:f5:10:20:40 ta 02:0a:f5:10:20:31 "
                           "(44 bytes)",
                           "-> air FTM request from 02:0a:f5:10:20:40 to 02:0a:f5:10:20:31 stop",
                           "== summary: passed"});
    EXPECT_EQ(r.out.find("0x27004"), std::string::npos) << "the host hears nothing of a session";
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    tool_run t =
        wlanhost_run::tshark(pcap,
                             " -Y 'wlan.fixed.publicact == 33 || _ws.malformed' -T fields -E separator=,"
                             " -e wlan.fixed.category_code -e wlan.fixed.dialog_token"
                             " -e wlan.fixed.followup_dialog_token -e wlan.fixed.ftm.param.status_indication"
                             " -e wlan.fixed.ftm.param.asap -e wlan.fixed.ftm.param.ftm_per_burst -e _ws.malformed"
                             " 2>/dev/null");
    EXPECT_EQ(t.out,
              "4,0x01,0x00,0x0001,0x00000001,0x00000005,\n"
              "4,0x02,0x01,,,,\n4,0x03,0x02,,,,\n4,0x04,0x03,,,,\n4,0x00,0x04,,,,\n")
        << "a burst of five, the first FTM the first of them, nothing malformed";
    // TOA - TOD of each exchange: the FTM's air time at 6 Mbit/s (55 bytes
    // for the first, 44 for the others) and a SIFS of 16 us, in ps.
    tool_run ts = wlanhost_run::tshark(pcap,
                                       " -Y 'wlan.fixed.publicact == 33 && wlan.fixed.followup_dialog_token != 0'"
                                       " -T fields -e wlan.fixed.ftm_tod -e wlan.fixed.ftm_toa 2>/dev/null"
                                       " | awk '{print $2 - $1}'");
    EXPECT_EQ(ts.out, "116000000\n100000000\n100000000\n100000000\n");
}

TEST(Wlanhost, TheAccessPointsFtmsGoInTheFormatAndBandwidthTheRequestAsksUpToItsChannels)
{
    // An air station asks the access point on its 80 MHz channel for an
    // ASAP session in a format and bandwidth: every FTM of the answer goes
    // out in that format and bandwidth, as the capture's radiotap reads
    // it; one asking for 160 MHz gets the channel's 80 MHz (an ASAP burst
    // has no time to move to a wider channel).
    struct format_case {
        uint32_t format;
        const char *what;
        const char *vht_bw, *he_bw; /* radiotap's VHT bandwidth, HE data bandwidth */
    };
    const format_case cases[] = {
        {10, "VHT 20 MHz", "0", ""},
        {12, "VHT 40 MHz", "1", ""},
        {13, "VHT 80 MHz", "4", ""},
        {15, "VHT 160 MHz on an 80 MHz channel", "4", ""},
        {18, "HE 40 MHz", "", "0x0001"},
        {19, "HE 80 MHz", "", "0x0002"},
    };
    for (const format_case &fc : cases) {
        SCOPED_TRACE(fc.what);
        tool_run r = wlanhost_run::run_with_pcap("rtt_resp_format" + std::to_string(fc.format),
                                                 kApUp +
                                                     "air place 02:0a:f5:10:20:40\n"
                                                     "air join 0 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                                                     "peer create 0 02:0a:f5:10:20:40\n"
                                                     "air ftm 02:0a:f5:10:20:40 02:0a:f5:10:20:31 asap=1 ftms=3 "
                                                     "format=" +
                                                     std::to_string(fc.format) + "\nsleep 100ms\n");
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        if (!test_support::have_tshark())
            GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
        tool_run t = wlanhost_run::tshark(r.pcap,
                                          " -Y 'wlan.fixed.publicact == 33 || _ws.malformed' -T fields -E separator=,"
                                          " -e wlan.fixed.dialog_token -e radiotap.vht.bw"
                                          " -e radiotap.he.data_5.data_bw_ru_allocation -e radiotap.datarate"
                                          " -e _ws.malformed 2>/dev/null");
        const std::vector<std::string> rows = test_support::lines_of(t.out);
        ASSERT_EQ(rows.size(), 3u) << "a burst of three, the first FTM the first of them: " << t.out;
        for (const std::string &row : rows) {
            SCOPED_TRACE(row);
            const auto f = test_support::split_fields(row, ',');
            ASSERT_EQ(f.size(), 5u);
            EXPECT_EQ(f[1], fc.vht_bw);
            EXPECT_EQ(f[2], fc.he_bw);
            EXPECT_EQ(f[3], "") << "no legacy rate";
            EXPECT_EQ(f[4], "") << "nothing malformed";
        }
    }
}

TEST(Wlanhost, RangingFramesGoOutOnTheRadiosTransmitChains)
{
    // The access point's FTMs, and its FTM requests and stop at a fixed
    // rate, go out on the radio's transmit chains: the capture names an
    // antenna per chain of the chain mask the vdev start response reports.
    // The stop ends the second request, not ASAP, which the ASAP
    // responder answers ASAP.
    tool_run r = wlanhost_run::run_with_pcap("rtt_chains",
                                             kApUp + "air place 02:0a:f5:10:20:40 ftm=responder distance=15\n"
                                                     "air join 0 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                                                     "peer create 0 02:0a:f5:10:20:40\n"
                                                     "air ftm 02:0a:f5:10:20:40 02:0a:f5:10:20:31 asap=1 ftms=3 "
                                                     "format=13\n"
                                                     "sleep 100ms\n"
                                                     "rtt request 0 02:0a:f5:10:20:40 frame=ftm count=3 asap=1 "
                                                     "report=2 preamble=vht bw=2\n"
                                                     "sleep 150ms\n"
                                                     "rtt request 0 02:0a:f5:10:20:40 frame=ftm count=3 asap=0 "
                                                     "report=2 client=1 preamble=vht bw=2\n"
                                                     "sleep 150ms\n");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        r.out, m, std::regex("vdev start response: vdev 0 start done, pdev [0-9]+ chain mask 0x([0-9a-f]+)")))
        << r.out;
    const uint32_t mask = (uint32_t)std::stoul(m[1].str(), nullptr, 16);
    ASSERT_NE(mask, 0u);
    std::string antennas;
    for (uint32_t c = 0; c < 8; c++)
        if (mask & (1u << c))
            antennas += (antennas.empty() ? "" : ",") + std::to_string(c);
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const ftm_on_air::counts c = ftm_on_air::read(r.pcap, "02:0a:f5:10:20:31", antennas);
    EXPECT_EQ(c.ftms, 3u) << "a burst of three, the first FTM among them: " << c.out;
    EXPECT_EQ(c.requests, 3u) << "the two requests and the second's stop: " << c.out;
}

TEST(Wlanhost, AWiderChannelGrantedToASessionCarriesEveryFtmOfItsBursts)
{
    // An air initiator asks the 80 MHz access point for a session at a
    // partial TSF: its first FTM goes on the access point's channel; one
    // asking for 160 MHz has each burst on the 160 MHz channel the channel
    // scheduler grants it, every FTM of every burst at that width, and
    // still ranges the station's distance (from the follow-ups after each
    // session's first burst FTM, which follows up nothing), also when its
    // FTMs are 20 ms apart and the burst outlasts the shortest hold of the
    // wider channel; one asking for 80 MHz stays there.
    struct wide_case {
        uint32_t format, bursts_exp;
        const char *what;
        const char *first_bw, *burst_bw;  /* radiotap's VHT bandwidth */
        std::vector<const char *> tokens; /* of the bursts' FTMs */
        uint32_t delta = 0;               /* the minimum delta FTM asked for, 100 us */
    };
    const wide_case cases[] = {
        {15, 0, "VHT 160 MHz, one burst", "4", "11", {"0x02", "0x03", "0x00"}},
        {15, 1, "VHT 160 MHz, two bursts", "4", "11", {"0x02", "0x03", "0x04", "0x05", "0x06", "0x00"}},
        {13, 0, "VHT 80 MHz", "4", "4", {"0x02", "0x03", "0x00"}},
        {15, 0, "VHT 160 MHz, FTMs 20 ms apart", "4", "11", {"0x02", "0x03", "0x00"}, 200},
    };
    for (const wide_case &wc : cases) {
        SCOPED_TRACE(wc.what);
        tool_run r = wlanhost_run::run_with_pcap(
            "rtt_resp_wide" + std::to_string(wc.format) + "_" + std::to_string(wc.bursts_exp) + "_" +
                std::to_string(wc.delta),
            kApUp +
                "air place 02:0a:f5:10:20:40 ftm=initiator distance=15\n"
                "air join 0 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                "peer create 0 02:0a:f5:10:20:40\n"
                "air ftm 02:0a:f5:10:20:40 02:0a:f5:10:20:31 asap=0 ftms=3 bursts=" +
                std::to_string(wc.bursts_exp) + " format=" + std::to_string(wc.format) +
                " delta=" + std::to_string(wc.delta) +
                "\nair ftm-wait 02:0a:f5:10:20:31 ftms=" + std::to_string(wc.tokens.size() - 1) + "\n");
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("== air: ftm range to 02:0a:f5:10:20:31: "), std::string::npos) << r.out;
        if (!test_support::have_tshark())
            GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
        tool_run t = wlanhost_run::tshark(r.pcap,
                                          " -Y 'wlan.fixed.publicact == 33 || _ws.malformed' -T fields -E separator=,"
                                          " -e wlan.fixed.dialog_token -e radiotap.vht.bw -e _ws.malformed"
                                          " 2>/dev/null");
        std::string want = std::string("0x01,") + wc.first_bw + ",\n";
        for (const char *token : wc.tokens)
            want += std::string(token) + "," + wc.burst_bw + ",\n";
        EXPECT_EQ(t.out, want) << "the first FTM, then the bursts of three at one width, nothing malformed";
    }
}

TEST(Wlanhost, AnFtmRequestGoesInTheFormatAndBandwidthTheHostAsks)
{
    // The host ranges from the access point's vdev in a format and
    // bandwidth: the FTM request goes out in them, as the capture's
    // radiotap reads it, and the session ends with the ASAP responder's
    // last FTM; a second request, not ASAP, which that responder answers
    // ASAP, and the stop request that ends it go out in them too.  Without
    // a preamble all go at the band's legacy rate.
    struct init_case {
        const char *opts, *what;
        const char *vht_bw, *legacy_rate;
    };
    const init_case cases[] = {
        {" preamble=vht bw=2", "VHT 80 MHz", "4", ""},
        {" preamble=vht bw=1", "VHT 40 MHz", "1", ""},
        {"", "legacy 20 MHz", "", "6"},
    };
    for (const init_case &ic : cases) {
        SCOPED_TRACE(ic.what);
        tool_run r =
            wlanhost_run::run_with_pcap(std::string("rtt_init_format_") + (ic.vht_bw[0] ? ic.vht_bw : "l"),
                                        kApUp +
                                            "air place 02:0a:f5:10:20:40 ftm=responder distance=15\n"
                                            "air join 0 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                                            "peer create 0 02:0a:f5:10:20:40\n"
                                            "rtt request 0 02:0a:f5:10:20:40 frame=ftm count=8 asap=1 report=2" +
                                            ic.opts +
                                            "\nsleep 150ms\n"
                                            "rtt request 0 02:0a:f5:10:20:40 frame=ftm count=8 asap=0 report=2 "
                                            "client=1" +
                                            ic.opts + "\nsleep 150ms\n");
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("   rtt: sub 4 req 1 status 19 last 1"), std::string::npos) << r.out;
        if (!test_support::have_tshark())
            GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
        tool_run t = wlanhost_run::tshark(r.pcap,
                                          " -Y 'wlan.fixed.publicact == 32 || _ws.malformed'"
                                          " -T fields -E separator=, -e wlan.fixed.trigger -e radiotap.vht.bw"
                                          " -e radiotap.datarate -e _ws.malformed 2>/dev/null");
        const std::string phy = std::string(ic.vht_bw) + "," + ic.legacy_rate + ",\n";
        EXPECT_EQ(t.out, "1," + phy + "1," + phy + "0," + phy)
            << "the first request, the second and its stop, nothing malformed";
    }
}

TEST(Wlanhost, AnAirInitiatorRangesToTheAccessPointFromItsFtms)
{
    // A station joined over the air at a distance asks the access point
    // for an ASAP session: the access point's FTMs carry the time stamps
    // of the exchange before, whose TOA - TOD is the FTM's air time and a
    // SIFS plus the round trip over the distance; an initiator station
    // measures them and prints the distance at the FTM of token 0, one
    // without the role prints nothing.
    struct range_case {
        const char *role;
        uint32_t metres, ftms;
        bool prints;
    };
    const range_case cases[] = {
        {"initiator", 15, 5, true},
        {"initiator", 45, 8, true},
        {"none", 15, 5, false},
    };
    for (const range_case &rc : cases) {
        SCOPED_TRACE(std::string(rc.role) + " at " + std::to_string(rc.metres) + " m");
        const std::string name = std::string("rtt_air_init_") + rc.role + std::to_string(rc.metres);
        tool_run r = wlanhost_run::run_with_pcap(
            name,
            kApUp + "air place 02:0a:f5:10:20:40 ftm=" + rc.role + " distance=" + std::to_string(rc.metres) +
                "\n"
                "air join 0 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                "peer create 0 02:0a:f5:10:20:40\n"
                "air ftm 02:0a:f5:10:20:40 02:0a:f5:10:20:31 asap=1 ftms=" +
                std::to_string(rc.ftms) + (rc.prints ? "\nair ftm-wait 02:0a:f5:10:20:31\n" : "\nsleep 100ms\n"));
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        /* 2 x distance / c, ps, and the distance one PHY clock tick
         * (1/960 us) of round trip makes, cm. */
        const double rtt_ps = 2.0 * rc.metres / 299792458.0 * 1e12;
        std::smatch m;
        const bool printed = std::regex_search(
            r.out, m, std::regex("== air: ftm range to 02:0a:f5:10:20:31: ([0-9]+) cm from ([0-9]+) FTMs"));
        EXPECT_EQ(printed, rc.prints) << r.out;
        if (printed) {
            EXPECT_NEAR(std::stod(m[1].str()), rc.metres * 100.0, 16.0);
            EXPECT_EQ(std::stoul(m[2].str()), rc.ftms - 1) << "an exchange per FTM after the first";
            EXPECT_LT(r.out.find("-> air range 02:0a:f5:10:20:40 FTM initiator at"), m.position(0));
        }
        if (!test_support::have_tshark())
            GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
        tool_run ts =
            wlanhost_run::tshark(r.pcap,
                                 " -Y 'wlan.fixed.publicact == 33 || _ws.malformed' -T fields -E separator=,"
                                 " -e wlan.fixed.dialog_token -e wlan.fixed.followup_dialog_token"
                                 " -e wlan.fixed.ftm_tod -e wlan.fixed.ftm_toa -e frame.len -e radiotap.length"
                                 " -e _ws.malformed 2>/dev/null");
        const std::vector<std::string> rows = test_support::lines_of(ts.out);
        ASSERT_EQ(rows.size(), rc.ftms) << "the FTMs asked, the first with the answer: " << ts.out;
        uint32_t prev_bytes = 0;
        for (size_t i = 0; i < rows.size(); i++) {
            SCOPED_TRACE(rows[i]);
            const auto f = test_support::split_fields(rows[i], ',');
            ASSERT_EQ(f.size(), 7u);
            EXPECT_EQ(std::stoul(f[0], nullptr, 0), i + 1 == rows.size() ? 0u : i + 1);
            EXPECT_EQ(std::stoul(f[1], nullptr, 0), i);
            EXPECT_EQ(f[6], "") << "nothing malformed";
            if (i > 0) {
                /* The previous FTM's air time at 6 Mbit/s (its 802.11
                 * bytes as the capture holds them) and a SIFS of 16 us. */
                const uint32_t bits = 16 + 6 + 8 * prev_bytes;
                const double turn_ps = (20.0 + (double)((bits + 23) / 24 * 4) + 16.0) * 1e6;
                const double span = (double)(std::stoull(f[3]) - std::stoull(f[2]));
                EXPECT_NEAR(span - turn_ps, rtt_ps, 1042.0) << "the previous exchange's round trip";
            }
            prev_bytes = (uint32_t)(std::stoul(f[4]) - std::stoul(f[5]));
        }
    }
}

TEST(Wlanhost, ANonAsapSessionWithAnAirInitiatorBurstsInsideItsSlot)
{
    // An air initiator 15 m away asks the access point for a session that
    // is not ASAP: the first FTM answers with a partial TSF, the station
    // triggers the burst at the TSF whose bits 10-25 are that partial TSF,
    // and the burst's five FTMs leave inside the slot (128,571 us) that
    // starts there; the burst's first FTM follows up nothing (the answer
    // lies outside the burst) and carries the trigger's TSF sync
    // information, and the station ranges from the other four's
    // follow-ups.
    tool_run r = wlanhost_run::run_with_pcap("rtt_air_init_nonasap",
                                             kApUp + "air place 02:0a:f5:10:20:40 ftm=initiator distance=15\n"
                                                     "air join 0 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                                                     "peer create 0 02:0a:f5:10:20:40\n"
                                                     "air ftm 02:0a:f5:10:20:40 02:0a:f5:10:20:31 asap=0 ftms=5\n"
                                                     "air ftm-wait 02:0a:f5:10:20:31\n");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        r.out, m, std::regex("== air: ftm range to 02:0a:f5:10:20:31: ([0-9]+) cm from ([0-9]+) FTMs")))
        << r.out;
    EXPECT_NEAR(std::stod(m[1].str()), 1500.0, 16.0);
    EXPECT_EQ(m[2].str(), "4");
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    tool_run ts = wlanhost_run::tshark(r.pcap,
                                       " -Y 'wlan.fixed.publicact == 33 || _ws.malformed' -T fields -E separator=,"
                                       " -e radiotap.mactime -e wlan.fixed.dialog_token"
                                       " -e wlan.fixed.ftm.param.asap -e wlan.fixed.ftm.param.partial_tsf_timer"
                                       " -e _ws.malformed -e wlan.fixed.followup_dialog_token"
                                       " -e wlan.fixed.ftm_tod -e wlan.ext_tag.number 2>/dev/null");
    const std::vector<std::string> rows = test_support::lines_of(ts.out);
    ASSERT_EQ(rows.size(), 6u) << ts.out;
    const auto first = test_support::split_fields(rows[0], ',');
    ASSERT_EQ(first.size(), 8u) << rows[0];
    EXPECT_EQ(std::stoul(first[1], nullptr, 0), 1u);
    EXPECT_EQ(std::stoul(first[2], nullptr, 0), 0u) << "not ASAP";
    const uint64_t span = 1ull << 26;
    const uint64_t slot_start = std::stoull(first[3]) << 10;
    EXPECT_GT((slot_start - std::stoull(first[0])) % span, 0u) << "the burst starts after the answer";
    for (size_t i = 1; i < rows.size(); i++) {
        SCOPED_TRACE(rows[i]);
        const auto f = test_support::split_fields(rows[i], ',');
        ASSERT_EQ(f.size(), 8u);
        EXPECT_EQ(std::stoul(f[1], nullptr, 0), i + 1 == rows.size() ? 0u : i + 1);
        EXPECT_LT((std::stoull(f[0]) - slot_start) % span, 128571u) << "inside the slot";
        EXPECT_EQ(f[4], "");
        EXPECT_EQ(std::stoul(f[5], nullptr, 0), i == 1 ? 0u : i) << "the previous FTM of the burst";
        if (i == 1)
            EXPECT_EQ(f[6], "0") << "no exchange's times";
        EXPECT_EQ(f[7], i == 1 ? "9" : "") << "the trigger's TSF sync information in the burst's first FTM only";
    }
}

TEST(Wlanhost, AnAirInitiatorTriggersTheSecondBurstOfAnAsapSessionAPeriodLater)
{
    // Two bursts of three FTMs every 900 ms, ASAP: the first burst, whose
    // first FTM carries the answer, goes at once, the station triggers the
    // second a burst period after the first FTM, and its FTMs carry on the
    // tokens up to the last one's 0; the station ranges from every
    // follow-up (five: each FTM's after the first).
    tool_run r = wlanhost_run::run_with_pcap("rtt_air_init_bursts",
                                             kApUp + "air place 02:0a:f5:10:20:40 ftm=initiator distance=15\n"
                                                     "air join 0 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                                                     "peer create 0 02:0a:f5:10:20:40\n"
                                                     "air ftm 02:0a:f5:10:20:40 02:0a:f5:10:20:31 asap=1 ftms=3 "
                                                     "bursts=1\n"
                                                     "air ftm-wait 02:0a:f5:10:20:31\n");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        r.out, m, std::regex("== air: ftm range to 02:0a:f5:10:20:31: ([0-9]+) cm from ([0-9]+) FTMs")))
        << r.out;
    EXPECT_NEAR(std::stod(m[1].str()), 1500.0, 16.0);
    EXPECT_EQ(m[2].str(), "5");
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    tool_run ts = wlanhost_run::tshark(r.pcap,
                                       " -Y 'wlan.fixed.publicact == 33 || _ws.malformed' -T fields -E separator=,"
                                       " -e radiotap.mactime -e wlan.fixed.dialog_token -e _ws.malformed 2>/dev/null");
    const std::vector<std::string> rows = test_support::lines_of(ts.out);
    ASSERT_EQ(rows.size(), 6u) << "two bursts of three: " << ts.out;
    std::vector<uint64_t> at;
    for (size_t i = 0; i < rows.size(); i++) {
        SCOPED_TRACE(rows[i]);
        const auto f = test_support::split_fields(rows[i], ',');
        ASSERT_EQ(f.size(), 3u);
        EXPECT_EQ(std::stoul(f[1], nullptr, 0), i + 1 == rows.size() ? 0u : i + 1);
        EXPECT_EQ(f[2], "");
        at.push_back(std::stoull(f[0]));
    }
    EXPECT_LT(at[2] - at[0], 100000u) << "the first burst at once";
    EXPECT_GE(at[3] - at[0], 900000u) << "the second a burst period later";
    EXPECT_LT(at[3] - at[0], 900000u + 128571u);
}

TEST(Wlanhost, AStationVdevAnswersFtmRequestsOnlyWithTheResponderRole)
{
    // A station vdev associated to an air access point holds no responder
    // role: the access point's FTM request gets no FTM, and the host is
    // told reason 36 for request 0.  Once the host enables the station
    // responder, the same request gets the burst's five FTMs, the first
    // with the answer.
    struct role_case {
        bool enabled;
        size_t ftms;
    };
    for (const role_case &rc : {role_case{false, 0}, role_case{true, 5}}) {
        SCOPED_TRACE(rc.enabled ? "responder enabled" : "no responder role");
        const std::string name = std::string("rtt_sta_role_") + (rc.enabled ? "on" : "off");
        tool_run r = wlanhost_run::run_with_pcap(name,
                                                 std::string("wlan up\n"
                                                             "wmi init vdevs=16 peers=512\n"
                                                             "vdev create 0 sta mac=02:0a:f5:10:20:31\n"
                                                             "vdev start 0 freq=5180 width=20 streams=2\n"
                                                             "air place 02:0a:f5:10:20:40\n"
                                                             "peer create 0 02:0a:f5:10:20:40\n"
                                                             "vdev up 0 bssid=02:0a:f5:10:20:40 aid=1\n"
                                                             "peer assoc 0 02:0a:f5:10:20:40 aid=1\n") +
                                                     (rc.enabled ? "rtt responder 0 on\n" : "") +
                                                     "air ftm 02:0a:f5:10:20:40 02:0a:f5:10:20:31 asap=1 ftms=5\n"
                                                     "sleep 100ms\n");
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        const std::string refused = "   rtt: sub 5 req 0 status 36 last 1";
        EXPECT_EQ(r.out.find(refused) != std::string::npos, !rc.enabled) << r.out;
        if (!test_support::have_tshark())
            GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
        tool_run t = wlanhost_run::tshark(r.pcap,
                                          " -Y 'wlan.fixed.publicact == 33 && wlan.ta == 02:0a:f5:10:20:31'"
                                          " 2>/dev/null | wc -l");
        EXPECT_EQ(t.out, std::to_string(rc.ftms) + "\n") << "a burst of five, the first FTM among them, or none";
    }
}

TEST(Wlanhost, AStationJoinsOverTheAirAndTheHostDeauthenticatesIt)
{
    tool_run r = wlanhost_run::run_with_pcap("join",
                                             kApUp + "air place 02:0a:f5:10:20:40\n"
                                                     "air join 0 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                                                     "mgmt deauth 0 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                                                     "sleep 200ms\n");
    const std::string &pcap = r.pcap;
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(
        r.out,
        {"-> air auth request from 02:0a:f5:10:20:40",
         "<- wmi event 0x7001 MGMT_RX_EVENTID len 108 tlvs [0x2c:68 0x11:32]",
         "   mgmt rx: auth 02:0a:f5:10:20:40 -> 02:0a:f5:10:20:31 5180 MHz rssi -40 (chains -40 -42)",
         "-> wmi cmd 0x7008 MGMT_TX_SEND_CMDID",
         "   mgmt tx: vdev 0 desc 1 auth response to 02:0a:f5:10:20:40",
         "<- wmi event 0x7006 MGMT_TX_COMPLETION_EVENTID len 48",
         "   mgmt tx compl: desc 1 status 0 pdev 1",
         "-> air assoc request from 02:0a:f5:10:20:40",
         "   mgmt rx: assoc req 02:0a:f5:10:20:40 -> 02:0a:f5:10:20:31 5180 MHz rssi -40 (chains -40 -42)",
         "   mgmt tx: vdev 0 desc 2 assoc response to 02:0a:f5:10:20:40",
         "   mgmt tx compl: desc 2 status 0 pdev 1",
         "== station 02:0a:f5:10:20:40: authenticated and associated over the air",
         "   mgmt tx: vdev 0 desc 3 deauth to 02:0a:f5:10:20:40",
         "   mgmt tx compl: desc 3 status 0 pdev 1"});
    /* The air's reports come on their own channel: each frame once, in
     * any order against the events. */
    for (const char *f : {"fc 0xb000 ra 02:0a:f5:10:20:40 ta 02:0a:f5:10:20:31 (30 bytes)",
                          "fc 0x1000 ra 02:0a:f5:10:20:40 ta 02:0a:f5:10:20:31 (146 bytes)",
                          "fc 0xc000 ra 02:0a:f5:10:20:40 ta 02:0a:f5:10:20:31 (26 bytes)"})
        EXPECT_NE(r.out.find(std::string("<- air tx mac 0 5180 MHz status 0 ") + f), std::string::npos) << f;
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    tool_run t =
        wlanhost_run::tshark(pcap,
                             " -T fields -E separator=, -e wlan.fc.type_subtype -e wlan.ra"
                             " -e wlan.fixed.status_code -e wlan.fixed.aid -e wlan.fixed.reason_code 2>/dev/null");
    EXPECT_EQ(t.out,
              "0x000b,02:0a:f5:10:20:40,0x0000,,\n"
              "0x0001,02:0a:f5:10:20:40,0x0000,0x0001,\n"
              "0x000c,02:0a:f5:10:20:40,,,0x0003\n");
    /* The association response carries the capabilities and operation of
     * the 80 MHz BSS on channel 36, and no WMM parameters: the host set none. */
    t = wlanhost_run::tshark(pcap,
                             " -Y 'wlan.fc.type_subtype == 1' -T fields -E separator=, -e wlan.ht.capabilities -e"
                             " wlan.ht.info.secchanoffset -e wlan.vht.op.channelwidth -e wlan.vht.op.channelcenter0"
                             " -e wlan.ext_tag.he_operation.params -e wlan.wfa.ie.wme.qos_info 2>/dev/null");
    EXPECT_EQ(t.out, "0x016e,0x01,1,42,0x000000,\n");
}

TEST(Wlanhost, WlanDownRightBehindWmiInitIsAnsweredEveryTime)
{
    // The mode "off" goes right behind WMI init's receive ring set-up, so
    // the thread deletion often tells "WLAN BE" to leave while "WLAN RT0"
    // still hands it a ring of that set-up: the mode request is answered
    // whichever of the two threads comes first.
    const std::string script = write_script("init_down.wlh", "wlan up\nwmi init\nwlan down\n");
    for (int i = 0; i < 20; i++) {
        tool_run r = run_tool(WLANHOST_PATH,
                              {"--quiet",
                               "--timeout",
                               "20",
                               "--script",
                               script,
                               "--log",
                               test_support::run_path("init_down.log"),
                               WLANFW_INT_PATH});
        ASSERT_EQ(r.code, 0) << "run " << i << "\n" << r.out << r.err;
        ASSERT_NE(r.out.find("== WLAN is down"), std::string::npos) << "run " << i << "\n" << r.out;
    }
}

TEST(Wlanhost, ReadsTheScenarioFromStandardInput)
{
    // An expectation met by an event that came earlier passes; one whose
    // field differs names its line on standard input.
    const std::string cmd = std::string("printf 'wlan up\\nexpect event 0x3\\nwmi echo 7\\n"
                                        "expect event 0x1d001 value=8 timeout=300ms\\nwlan down\\n' | ") +
                            WLANHOST_PATH + " --quiet --timeout 60 --script - --log " +
                            test_support::run_path("stdin.log") + " " + WLANFW_INT_PATH;
    tool_run r = run_tool("/bin/sh", {"-c", cmd});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_EQ(r.err,
              "wlanhost: stdin:4 (expect event 0x1d001 value=8 timeout=300ms): no event 0x1d001 with value=8 "
              "within 300 ms (it came with value 7)\n");
    expect_lines_in_order(r.out,
                          {"== echo: value 0x00000007 came back\n",
                           "== summary: FAILED: steps 6 passed, 1 "
                           "failed; "});
}

TEST(Wlanhost, AnImageThatStopsIsBlamedOnTheStepInProgressAndDecoded)
{
    const std::string script = write_script("stop.wlh", "wlan up\nwmi echo\nsleep 60s\nwlan down\n");
    const std::string exit_file = test_support::run_path("stop.exit");
    auto p = wlanhost_run::start(
        {"--quiet", "--timeout", "60", "--script", script, "--exit-record", exit_file, WLANFW_INT_PATH});
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->wait_for_line(false, "== echo: value 0x12345678 came back", 120s)) << p->out();
    std::this_thread::sleep_for(300ms);
    pid_t image = image_pid(p->out());
    ASSERT_GT(image, 0) << p->out();
    // The root domain injects a fatal error into the running image.
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(image, SIGUSR1), 0);
    auto code = p->wait_exit(120s);
    ASSERT_TRUE(code.has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 50s) << "noticed at once, not at the sleep's end";
    EXPECT_EQ(*code, 1);
    EXPECT_EQ(last_line(p->err()),
              "wlanhost: " + script +
                  ":3 (sleep 60s): the image stopped (exit code 3, a fatal "
                  "stop)");
    const std::string out = p->out();
    expect_lines_in_order(out,
                          {"image ended with exit code 3 (fatal stop)\n",
                           "exit record: status 0x00020200 (process exit), crash record 4000 bytes\n",
                           "  fatal error: \"Fatal error injected by the root domain\" at main:",
                           "    called from 0x",
                           "::inject_fatal()" + at("images/wlanfw_int/main.cpp:"),
                           "  thread \"fatal_inject\" (kora id ",
                           "  registers at the exit call: eip 0x",
                           "  call stack (load address 0x",
                           "    #0  0x",
                           " kora_process_exit(unsigned int)" + at("kora/kora_process.cpp:"),
                           "::inject_fatal()" + at("images/wlanfw_int/main.cpp:"),
                           "exit record saved to " + exit_file + "\n",
                           "== summary: FAILED: "});
    EXPECT_EQ(out.find("stopping the image (SIGTERM)"), std::string::npos) << "the image was gone already";
    EXPECT_FALSE(process_alive(image));

    // wlancrash decodes the record it saved the same way.
    tool_run c = run_tool(WLANCRASH_PATH, {"--image", WLANFW_INT_PATH, exit_file});
    EXPECT_EQ(c.code, 0) << c.err;
    expect_lines_in_order(c.out,
                          {exit_file + ": exit record\n",
                           "  fatal error: \"Fatal error injected by the root domain\" at main:",
                           " kora_process_exit(unsigned int)" + at("kora/kora_process.cpp:")});
}

TEST(Wlanhost, CtrlCStopsTheImageRemovesItsFilesAndWritesTheLog)
{
    const std::string name = "wlanhost_ctrl_c_" + std::to_string(getpid());
    const std::string log = test_support::run_path("ctrl_c.log");
    unlink(log.c_str());
    auto p =
        wlanhost_run::start({"--seconds", "120", "--timeout", "60", "--link", name, "--log", log, WLANFW_INT_PATH});
    ASSERT_TRUE(p);
    // The default scenario waits at its sleep once its second station is
    // authorised (the echo behind it), the access point beaconing with
    // both stations: a stop from then on is blamed on the sleep.
    ASSERT_TRUE(p->wait_for_line(false, "== echo: value 0x00000041 came back", 120s)) << p->out();
    pid_t image = image_pid(p->out());
    ASSERT_GT(image, 0);
    EXPECT_EQ(access(hostlink::socket_path(name).c_str(), F_OK), 0);
    ASSERT_EQ(kill(p->pid(), SIGINT), 0);
    auto code = p->wait_exit(60s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 130) << "Ctrl-C ends the run as the shell counts it";
    EXPECT_EQ(last_line(p->err()), "wlanhost: default.wlh:62 (sleep): interrupted");
    expect_lines_in_order(p->out(),
                          {"interrupted (signal 2): stopping\n",
                           "== binary log: ",
                           " records in ",
                           " -> " + log + "\n",
                           "stopping the image (SIGTERM)\n",
                           "image ended with exit code 0\n",
                           "== summary: FAILED: "});
    // No orphan image, no link files; the log it had is written.
    EXPECT_FALSE(process_alive(image));
    EXPECT_NE(access(hostlink::socket_path(name).c_str(), F_OK), 0);
    EXPECT_NE(access(hostlink::memory_path(name).c_str(), F_OK), 0);
    EXPECT_NE(read_text(log).find("# buffer 1: "), std::string::npos);
}

TEST(Wlanhost, GivesUpWithTheReasonWhenTheImageDoesNotAnswer)
{
    // An image that starts but never opens its host link, through a wrapper
    // that keeps its output open in a child of its own.
    std::string image = test_support::run_path("silent_image.sh");
    std::ofstream(image) << "#!/bin/sh\n"
                            "echo 'Entering main() ...'\n"
                            "sleep 60 &\n"
                            "wait\n";
    ASSERT_EQ(chmod(image.c_str(), 0755), 0);
    auto t0 = std::chrono::steady_clock::now();
    tool_run r = run_tool(WLANHOST_PATH, {"--timeout", "2", "--quiet", image}, 60s);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s) << "the wrapper's child held the host";
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "wlanhost: connect: the image's host link did not accept within 2 s\n");
    expect_lines_in_order(r.out,
                          {"image: Entering main() ...\n",
                           "stopping the image (SIGTERM)\n",
                           "== summary: FAILED: steps 1 passed, 2 failed; "});
    std::remove(image.c_str());
}

TEST(Wlanhost, InjectsAFatalErrorAndDecodesTheExitRecord)
{
    tool_run r = run_tool(WLANHOST_PATH, {"--inject-fatal", "--quiet", "--timeout", "60", WLANFW_INT_PATH}, 120s);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(r.out,
                          {"image entered main\n",
                           "start-up done: firmware service 0x45 published\n",
                           "injecting a fatal error over the host link\n",
                           "== fatal injection: the image stopped on a fatal error\n",
                           "image ended with exit code 3 (fatal stop)\n",
                           "exit record: status 0x00020200 (process exit), crash record 4000 bytes\n",
                           "  fatal error: \"Fatal error injected by the root domain\" at main:",
                           "    parameters 0x0 0x0 0x0, flags 0xb\n",
                           "== summary: passed: steps 3 passed, 0 failed; "});
}

TEST(Wlanhost, BadOptionsAndScriptsEndWithStatus2AndWhy)
{
    const std::string dir = test_support::run_path("adir");
    mkdir(dir.c_str(), 0755);
    const std::string bad = write_script("bad.wlh", "wlan up\nvdev start 0 freq=fast\n");
    const struct {
        std::vector<std::string> args;
        std::string why;
    } cases[] = {
        {{"--seconds", "abc"}, "wlanhost: --seconds: \"abc\" is not a whole number of seconds from 0 to 86400\n"},
        {{"--timeout", "0"}, "wlanhost: --timeout: \"0\" is not a whole number of seconds from 1 to 3600\n"},
        {{"--timeout"}, "wlanhost: --timeout needs a value\n"},
        {{dir}, "wlanhost: image: " + dir + " is a folder, not a file\n"},
        {{"--bdf", dir, WLANFW_INT_PATH}, "wlanhost: --bdf: " + dir + " is a folder, not a file\n"},
        {{"--log", dir + "/no/such/x.log", WLANFW_INT_PATH},
         "wlanhost: --log: cannot write " + dir + "/no/such/x.log: no such folder: " + dir + "/no/such\n"},
        {{"--log", dir, WLANFW_INT_PATH}, "wlanhost: --log: " + dir + " is a folder, not a file\n"},
        {{"--link", "../escape", WLANFW_INT_PATH}, "wlanhost: --link: a link name may not start with '.'\n"},
        {{"--link", "a/b", WLANFW_INT_PATH},
         "wlanhost: --link: a link name holds letters, digits, '.', '_' and '-' only, not '/'\n"},
        {{"--frobnicate"}, "wlanhost: unknown option --frobnicate (wlanhost --help lists them)\n"},
        {{"--dtim", "0"}, "wlanhost: --dtim: \"0\" is not a whole number from 1 to 255\n"},
        {{"--script", bad, WLANFW_INT_PATH},
         "wlanhost: " + bad + ":2: freq: not a number: \"fast\": vdev start 0 freq=fast\n"},
        {{"--inject-fatal", "--script", bad, WLANFW_INT_PATH},
         "wlanhost: --inject-fatal runs no conversation: it takes neither --script nor --crash-dump\n"},
        {{"--quiet", "--verbose", WLANFW_INT_PATH},
         "wlanhost: --quiet, --brief and --verbose each say how much to print: use one of them\n"},
        {{"--pcap-stations", WLANFW_INT_PATH},
         "wlanhost: --pcap-stations adds to the --pcap capture: give --pcap FILE\n"},
        {{"--dcs", "--script", bad, WLANFW_INT_PATH},
         "wlanhost: --station, --idle-kickout, --ps-station, --tsf and --dcs run their own scenarios: not with each "
         "other, --scan, --stats, --script, --crash-dump or --inject-fatal\n"},
    };
    for (const auto &c : cases) {
        tool_run r = run_tool(WLANHOST_PATH, c.args, 60s);
        EXPECT_EQ(r.code, 2) << c.why;
        EXPECT_EQ(r.err, c.why);
        EXPECT_EQ(r.out, "") << c.why << ": nothing started";
    }
    // A default image that is not built is named with how to build it.
    const std::string lone = test_support::run_path("lone");
    mkdir(lone.c_str(), 0755);
    unlink((lone + "/wlanhost").c_str());
    ASSERT_EQ(symlink(WLANHOST_PATH, (lone + "/wlanhost").c_str()), 0);
    tool_run missing = run_tool(lone + "/wlanhost", {"--pcie"}, 60s);
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(missing.err,
              "wlanhost: image: no such file: " + lone + "/../images/wlanfw_pcie/wlanfw_pcie (bash " +
                  "scripts/start.sh builds every image; or cmake --build " + lone +
                  "/.. --target wlanfw_pcie aonfw)\n");
    tool_run h = run_tool(WLANHOST_PATH, {"--help"}, 60s);
    EXPECT_EQ(h.code, 0);
    EXPECT_EQ(h.out.rfind("usage: wlanhost [options] [IMAGE]\n", 0), 0u) << h.out;
    EXPECT_EQ(h.err, "");
    tool_run v = run_tool(WLANHOST_PATH, {"--version", WLANFW_INT_PATH}, 60s);
    EXPECT_EQ(v.code, 0);
    expect_lines_in_order(v.out, {"wlanhost commit ", ": IMAGE_VERSION_STRING=wlanfw_int-1.0.0\n"});
}

namespace {

/* The working folder moved to a fresh empty one for the test's length (and
 * FW_TEST_DIR made absolute meanwhile, so the run folder stays where it
 * is); both put back at its end. */
struct in_fresh_working_folder {
    std::string dir, old_cwd, old_run_dir;
    bool had_run_dir = false;
    in_fresh_working_folder()
    {
        dir = std::filesystem::absolute(test_support::run_dir_fresh("cwd")).string();
        old_cwd = std::filesystem::current_path().string();
        if (const char *d = getenv("FW_TEST_DIR")) {
            had_run_dir = true;
            old_run_dir = d;
            setenv("FW_TEST_DIR", std::filesystem::absolute(d).c_str(), 1);
        }
        std::filesystem::current_path(dir);
    }
    ~in_fresh_working_folder()
    {
        std::filesystem::current_path(old_cwd);
        if (had_run_dir)
            setenv("FW_TEST_DIR", old_run_dir.c_str(), 1);
    }
};

}  // namespace

TEST(Wlanhost, ARunAHelperStartsWithoutALogOfItsOwnWritesItIntoTheTestsRunFolder)
{
    // Parallel test runs share one working folder: every wlanhost the
    // helpers start without --log writes its decoded log, and a pair run
    // each image's, into the test's run folder, never into the working one.
    const std::string up = "wlan up\nwmi init\nsleep 300ms\nwlan down\n";
    struct run_case {
        const char *what;
        std::function<tool_run()> run;
        std::vector<std::string> logs; /* in the run folder */
    };
    const std::vector<run_case> cases = {
        {"wlanhost_run::run without its log",
         [&] { return wlanhost_run::run("no_log", up, {.log = false}); },
         {"wlanhost.log"}},
        {"wlanhost_run::tool",
         [] {
             return run_tool(WLANHOST_PATH, {"--seconds", "0", "--timeout", "60", WLANFW_INT_PATH});
         },
         {"wlanhost.log"}},
        {"wlanhost_run::start",
         [] {
             tool_run r;
             auto p = wlanhost_run::start({"--seconds", "0", "--timeout", "60", WLANFW_INT_PATH});
             if (p) {
                 r.code = p->wait_exit(180s).value_or(-1);
                 r.out = p->out();
                 r.err = p->err();
             }
             return r;
         },
         {"wlanhost.log"}},
        {"a pair run",
         [] {
             return wlanhost_run::run("pair_no_log",
                                      "wlan up\nwmi init\n@0 vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                                      "sleep 300ms\nwlan down\n",
                                      {.log = false, .extra = {"--pair"}});
         },
         {"wlanhost-image0.log", "wlanhost-image1.log"}},
    };
    for (const run_case &c : cases) {
        for (const std::string &l : c.logs)
            std::remove(test_support::run_path(l).c_str());
        std::vector<std::string> left;
        {
            in_fresh_working_folder here;
            const tool_run r = c.run();
            EXPECT_EQ(r.code, 0) << c.what << "\n" << r.out << r.err;
            for (const auto &e : std::filesystem::directory_iterator(here.dir))
                left.push_back(e.path().filename().string());
        }
        EXPECT_EQ(left, std::vector<std::string>{}) << c.what << " left files in the working folder";
        for (const std::string &l : c.logs) {
            std::error_code ec;
            EXPECT_GT(std::filesystem::file_size(test_support::run_path(l), ec), 0u)
                << c.what << ": no " << l << " in the run folder (" << ec.message() << ")";
        }
    }
}

TEST(Wlanhost, ScanPrintsEachScanEventAndTheAccessPointsHeard)
{
    tool_run r = run_tool(WLANHOST_PATH,
                          {"--timeout",
                           "60",
                           "--scan",
                           "--bss",
                           "2462,02:0a:f5:00:00:07,corner-ap",
                           "--bss",
                           "5180,02:0a:f5:00:00:08,lab",
                           "--log",
                           test_support::run_path("scan.log"),
                           WLANFW_INT_PATH});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(r.out,
                          {"scan channel list: 2412, 2437, 2462, 5180, 5200, 5240 MHz",
                           "-> air place 02:0a:f5:00:00:07 2462 MHz access point \"corner-ap\"",
                           "scan start: scan 0xa001 vdev 1, 60 ms per channel",
                           "scan event: started 0 MHz reason 7 scan 0xa001 vdev 1 req 0x10",
                           "scan event: foreign channel 2412 MHz reason 7",
                           "scan event: foreign channel exit 2412 MHz reason 7",
                           "scan event: bss channel 0 MHz reason 7",
                           "scan event: foreign channel 2462 MHz reason 7",
                           "heard beacon 02:0a:f5:00:00:07 \"corner-ap\" 2462 MHz rssi -40",
                           "scan event: foreign channel 5180 MHz reason 7",
                           "heard probe response 02:0a:f5:00:00:08 \"lab\" 5180 MHz rssi -40",
                           "scan event: completed 0 MHz reason 0 scan 0xa001",
                           "== access points heard: 2",
                           "==   02:0a:f5:00:00:07 \"corner-ap\" 2462 MHz rssi -40",
                           "==   02:0a:f5:00:00:08 \"lab\" 5180 MHz rssi -40",
                           "== summary: passed"});
    const struct {
        std::vector<std::string> args;
        std::string why;
    } cases[] = {
        {{"--scan", "--bss", "5180,02:0a:f5:00:00:08", WLANFW_INT_PATH},
         "wlanhost: --bss: \"5180,02:0a:f5:00:00:08\": not MHZ,BSSID,SSID\n"},
        {{"--scan", "--bss", "900,02:0a:f5:00:00:08,x", WLANFW_INT_PATH},
         "wlanhost: --bss: \"900,02:0a:f5:00:00:08,x\": the MHz is not a whole number from 2400 to 7125\n"},
        {{"--scan", "--bss", "5180,02:0a:f5:00:00,x", WLANFW_INT_PATH},
         "wlanhost: --bss: \"5180,02:0a:f5:00:00,x\": the BSSID is not six hex pairs separated by ':'\n"},
        {{"--scan", "--bss", "5180,02:0a:f5:00:00:08," + std::string(33, 'a'), WLANFW_INT_PATH},
         "wlanhost: --bss: \"5180,02:0a:f5:00:00:08," + std::string(33, 'a') +
             "\": the SSID is not 1 to 32 characters\n"},
        {{"--bss", "5180,02:0a:f5:00:00:08,x", WLANFW_INT_PATH},
         "wlanhost: --bss places access points for --scan only\n"},
        {{"--scan", "--bss", "5180,02:0a:f5:00:00:05,x,rnr=02:0a:f5:00:00:09", WLANFW_INT_PATH},
         "wlanhost: --bss 02:0a:f5:00:00:05: rnr= names 02:0a:f5:00:00:09, which is no other --bss access point\n"},
        {{"--scan", "--bss", "5180,02:0a:f5:00:00:05,x,rnr=02:0a:f5:00:00:05", WLANFW_INT_PATH},
         "wlanhost: --bss 02:0a:f5:00:00:05: rnr= names 02:0a:f5:00:00:05, which is no other --bss access point\n"},
        {{"--scan", "--bss", "5180,02:0a:f5:00:00:05,x,rnr=02:0a:f5", WLANFW_INT_PATH},
         "wlanhost: --bss: \"5180,02:0a:f5:00:00:05,x,rnr=02:0a:f5\": rnr=: \"02:0a:f5\" is not a BSSID of six hex "
         "pairs separated by ':'\n"},
        {{"--scan", "--bss", "5180,02:0a:f5:00:00:05,x,nr=1", WLANFW_INT_PATH},
         "wlanhost: --bss: \"5180,02:0a:f5:00:00:05,x,nr=1\": after the SSID only rnr=BSSID[+BSSID...] may follow\n"},
    };
    for (const auto &c : cases) {
        tool_run b = run_tool(WLANHOST_PATH, c.args, 60s);
        EXPECT_EQ(b.code, 2) << c.why;
        EXPECT_EQ(b.err, c.why);
    }
}

TEST(Wlanhost, ScanProbeRequestsCarryTheBandsElementsAndTheHostsAndDecodeWithTshark)
{
    const std::string pcap = test_support::run_path("scan.pcap");
    tool_run r = run_tool(WLANHOST_PATH,
                          {"--timeout",
                           "60",
                           "--scan",
                           "--pcap",
                           pcap,
                           "--log",
                           test_support::run_path("scan_pcap.log"),
                           WLANFW_INT_PATH});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(r.out,
                          {"scan start: scan 0xa001 vdev 1, 60 ms per channel, 17 bytes of probe-request elements"});
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    tool_run bad = wlanhost_run::tshark(pcap,
                                        " -Y '_ws.malformed || _ws.expert.severity >= 0x00800000' -T fields"
                                        " -e frame.number 2>/dev/null");
    EXPECT_EQ(bad.out, "") << "frames tshark finds malformed or in error";
    /* Each probe request: the wildcard SSID, the rates of its band (the
     * Extended Supported Rates on 2.4 GHz), HT, VHT on 5 GHz, HE, then the
     * host's Extended Capabilities and vendor element. */
    tool_run t = wlanhost_run::tshark(pcap,
                                      " -Y 'wlan.fc.type_subtype == 4' -T fields -E separator=';' -E aggregator=,"
                                      " -e wlan.tag.number -e wlan.tag.length -e wlan.ext_tag.number 2>/dev/null");
    std::set<std::string> kinds;
    std::istringstream lines(t.out);
    for (std::string l; std::getline(lines, l);)
        kinds.insert(l);
    EXPECT_EQ(
        kinds,
        (std::set<std::string>{"0,1,50,45,255,127,221;0,4,8,26,8,5;35", "0,1,45,191,255,127,221;0,8,26,12,8,5;35"}))
        << t.out;
}

TEST(Wlanhost, GdbStartsTheImageWaitingForTheDebugger)
{
    // A port nobody uses: the kernel picks one, and it is given back.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr *>(&a), &len), 0);
    const int port = ntohs(a.sin_port);
    close(s);

    const std::string script = write_script("gdb.wlh", "wlan up\nsleep 60s\n");
    auto p = wlanhost_run::start({"--quiet", "--gdb", std::to_string(port), "--script", script, WLANFW_INT_PATH});
    ASSERT_TRUE(p);
    auto line = p->wait_for_line(false, "target remote", 60s);
    if (!line) {
        auto code = p->wait_exit(60s);
        if (code == 2 && p->err().find("gdbserver is not installed") != std::string::npos)
            GTEST_SKIP() << p->err();
        FAIL() << p->out() << p->err();
    }
    EXPECT_NE(line->find("  gdb -ex 'set sysroot /' -ex 'directory "), std::string::npos) << *line;
    EXPECT_NE(line->find(" -ex 'target remote localhost:" + std::to_string(port) + "' " + std::string(WLANFW_INT_PATH)),
              std::string::npos)
        << *line;
    // The image waits: nothing of it runs until a debugger comes.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(p->out().find("image: Entering main()"), std::string::npos) << p->out();
    // The debugger's port takes a connection.
    bool connected = false;
    for (int i = 0; i < 100 && !connected; i++) {
        int c = socket(AF_INET, SOCK_STREAM, 0);
        a.sin_port = htons((uint16_t)port);
        connected = connect(c, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        close(c);
        if (!connected)
            std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(connected);
    pid_t image = image_pid(p->out());
    ASSERT_EQ(kill(p->pid(), SIGINT), 0);
    auto code = p->wait_exit(60s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 130) << "Ctrl-C ends the run as the shell counts it";
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(process_alive(image));
}

/* ---- liveness of links: beacon miss, keep-alive, kickout ------------------------------------ */

namespace {

/* The station road: an access point of the air and a station vdev that
 * joins it. */
const char kStationRoad[] = "wlan up\n"
                            "wmi init vdevs=16 peers=512\n"
                            "air ap 02:0a:f5:00:00:01 mhz=5180 ssid=air-ap interval=100\n"
                            "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                            "vdev start 1 freq=5180 width=80\n"
                            "peer create 1 02:0a:f5:00:00:01 type=1\n"
                            "vdev up 1 aid=1 bssid=02:0a:f5:00:00:01\n"
                            "peer assoc 1 02:0a:f5:00:00:01 aid=1\n";

size_t count_of(const std::string &s, const std::string &what)
{
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size()))
        n++;
    return n;
}

/* The values that follow key ("evt_type=", " inact:") in the decoded log
 * records holding fmt_head. */
std::vector<std::string> log_values(const std::string &log, const std::string &fmt_head, const std::string &key)
{
    std::vector<std::string> v;
    for (const std::string &l : lines_of(log)) {
        if (l.find(fmt_head) == std::string::npos)
            continue;
        size_t at = l.find(key);
        if (at == std::string::npos)
            continue;
        at += key.size();
        v.push_back(l.substr(at, l.find_first_of(", ", at) - at));
    }
    return v;
}

const char kProbeToAp[] = "status 1 fc 0xc801 ra 02:0a:f5:00:00:01 ta 02:0a:f5:10:20:32";

}  // namespace

TEST(Wlanhost, AStationWhoseAccessPointFallsSilentWalksThroughTheMissStages)
{
    // Silent for about 3 s (past the first miss at 15 beacons, short of
    // the final one at 60), heard again, then silent for good.
    tool_run r = wlanhost_run::run_with_pcap("bmiss",
                                             std::string(kStationRoad) + "sleep 500ms\n"
                                                                         "air silence 02:0a:f5:00:00:01\n"
                                                                         "sleep 3s\n"
                                                                         "air silence 02:0a:f5:00:00:01 off\n"
                                                                         "sleep 1s\n"
                                                                         "air silence 02:0a:f5:00:00:01\n"
                                                                         "sleep 8s\n"
                                                                         "wlan down\n");
    const std::string &pcap = r.pcap;
    const std::string &log = r.log;
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string text = read_text(log);
    // The stages the clients heard, beacons (4) left out where they repeat.
    std::vector<std::string> stages;
    for (const std::string &t : log_values(text, "wlan_swbmiss_deliver_evt:", "evt_type="))
        if (stages.empty() || t != "0x4" || stages.back() != "0x4")
            stages.push_back(t);
    EXPECT_EQ(stages, (std::vector<std::string>{"0x4", "0x8", "0x1", "0x4", "0x8", "0x1", "0x2"})) << text;
    // The final miss ran the station kickout path for the BSS peer.
    const size_t final_at = text.find("evt_type=0x2");
    ASSERT_NE(final_at, std::string::npos);
    EXPECT_NE(text.find("STA_KICKOUT: Reason=0", final_at), std::string::npos);
    EXPECT_NE(text.find("STA_KICKOUT_EVENT_SEND vdevid:1, opmode:1", final_at), std::string::npos);
    // QoS-null probes to the silent access point: at the first miss and
    // every fifth count after; the second silence ran to the final stage
    // (15, 20, ..., 55 and 60).
    const size_t second = r.out.find("-> air silences 02:0a:f5:00:00:01", r.out.find("gives its voice back"));
    ASSERT_NE(second, std::string::npos) << r.out;
    EXPECT_GE(count_of(r.out.substr(0, second), kProbeToAp), 1u);
    EXPECT_EQ(count_of(r.out.substr(second), kProbeToAp), 10u) << r.out;
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    tool_run t = wlanhost_run::tshark(pcap,
                                      " -Y 'wlan.fc.type_subtype == 0x002c' -T fields -e wlan.ra -e wlan.ta 2>/dev/null"
                                      " | sort | uniq -c");
    EXPECT_NE(t.out.find("02:0a:f5:00:00:01\t02:0a:f5:10:20:32"), std::string::npos) << t.out;
}

TEST(Wlanhost, StationKeepAliveFramesOfEachMethodAndTheirFailures)
{
    tool_run r = wlanhost_run::run_with_pcap("keepalive",
                                             std::string(kStationRoad) + "vdev keepalive 1 interval=1 method=3\n"
                                                                         "sleep 2500ms\n"
                                                                         "vdev keepalive 1 interval=1 method=5\n"
                                                                         "sleep 2500ms\n"
                                                                         "vdev keepalive 1 interval=0\n"
                                                                         "vdev keepalive-report 1 interval=0\n"
                                                                         "sleep 1500ms\n"
                                                                         "vdev keepalive 1 interval=1 method=1\n"
                                                                         "air silence 02:0a:f5:00:00:01\n"
                                                                         "sleep 2500ms\n"
                                                                         "wlan down\n");
    const std::string &pcap = r.pcap;
    const std::string &log = r.log;
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(r.out,
                          {"   keep-alive: vdev 1 method 3 (loopback frame) every 1 s",
                           "   keep-alive: vdev 1 method 5 (vendor action frame) every 1 s",
                           "   keep-alive: vdev 1 method 1 (null data frame) off",
                           "   keep-alive report: vdev 1 interval 0 s",
                           "   keep-alive: vdev 1 method 1 (null data frame) every 1 s"});
    // Nothing goes while the keep-alive is off.
    const size_t off = r.out.find("(null data frame) off");
    const size_t on = r.out.find("(null data frame) every 1 s", off);
    ASSERT_NE(on, std::string::npos);
    EXPECT_EQ(r.out.substr(off, on - off).find("<- air tx"), std::string::npos) << r.out;
    // To the silent access point each keep-alive is tried three times,
    // then marked failed.
    const size_t failed = count_of(r.out, "status 1 fc 0x4801 ra 02:0a:f5:00:00:01");
    EXPECT_GE(failed, 3u) << r.out;
    EXPECT_EQ(failed % 3, 0u) << r.out;
    EXPECT_GE(count_of(read_text(log), "KA: vdev_id = 1 keepalive failed retry_cnt = 3"), 1u);
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    tool_run t =
        wlanhost_run::tshark(pcap,
                             " -T fields -E separator=, -e wlan.fc.type_subtype -e wlan.ra -e wlan.ta -e llc.type"
                             " -e wlan.fixed.category_code 2>/dev/null | sort -u");
    const std::string pair = "02:0a:f5:00:00:01,02:0a:f5:10:20:32,";
    EXPECT_NE(t.out.find("0x0020," + pair + "0x9000,"), std::string::npos) << t.out; /* loopback */
    EXPECT_NE(t.out.find("0x000d," + pair + ",127"), std::string::npos) << t.out;    /* vendor action */
    EXPECT_NE(t.out.find("0x0024," + pair + ","), std::string::npos) << t.out;       /* null data */
}

TEST(Wlanhost, SpectralScenarioReportsScanBuffersThroughTheHostsRing)
{
    // The shipped spectral scenario: modules without a ring are answered 17
    // and 14, module 0's ring is ready once its capture rings are fed, the
    // trigger tells the channel and its detector, and the releases that
    // follow pass the host's check of every buffer (the step would fail).
    tool_run r =
        run_tool(WLANHOST_PATH,
                 {"--timeout", "60", "--script", std::string(WLANHOST_SCRIPT_DIR) + "/spectral.wlh", WLANFW_INT_PATH});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(r.out,
                          {"-> wmi cmd 0x4034 PDEV_HOST_RING_READER_CMDID len 48 tlvs [0x834:44]\n",
                           "   ddma ring answer: pdev 1 module 2 status 17\n",
                           "   ddma ring answer: pdev 1 module 4 status 14\n",
                           "   ddma ring answer: pdev 1 module 0 status 0\n",
                           "   vdev spectral: vdev 0 trigger mode 0\n",
                           "   spectral channel: pdev 0 mode 0, 5180 MHz cfreq1 5180 cfreq2 0 width code 2, 1 "
                           "detectors [0: 5140-5220 MHz]\n",
                           "   ddma release: pdev 0 module 0, ",
                           "   vdev spectral: vdev 0 stop mode 0\n",
                           "== summary: passed"});
}

TEST(Wlanhost, FipsScenarioEnciphersTheExampleBlocksAndShowsTheRefusals)
{
    // The shipped FIPS scenario: FIPS 197's example block under both key
    // lengths comes back enciphered, a bad key and engine are answered with
    // their status, a partial block is not answered.
    tool_run r =
        run_tool(WLANHOST_PATH,
                 {"--timeout", "60", "--script", std::string(WLANHOST_SCRIPT_DIR) + "/fips.wlh", WLANFW_INT_PATH});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(r.out,
                          {"-> wmi cmd 0x4017 PDEV_FIPS_CMDID len 76 tlvs [0x817:52 0x11:16]\n",
                           "   pdev fips: pdev 1 engine 0, 16-byte key, 16 bytes\n",
                           "<- wmi event 0x400a PDEV_FIPS_EVENTID len 36 tlvs [0x1e0:12 0x11:16]\n",
                           "   fips pdev 1 status 0: 16 bytes 69c4e0d86a7b0430d8cdb78070b4c55a\n",
                           "   pdev fips: pdev 1 engine 1, 32-byte key, 32 bytes\n",
                           "   fips pdev 1 status 0: 32 bytes "
                           "8ea2b7ca516745bfeafc49904b4960898ea2b7ca516745bfeafc49904b496089\n",
                           "   pdev fips: pdev 1 engine 0, 24-byte key, 16 bytes\n",
                           "<- wmi event 0x400a PDEV_FIPS_EVENTID len 20 tlvs [0x1e0:12 0x11:0]\n",
                           "   fips pdev 1 status 2: 0 bytes\n",
                           "   pdev fips: pdev 1 engine 2, 16-byte key, 16 bytes\n",
                           "   fips pdev 1 status 7: 0 bytes\n",
                           "   pdev fips: pdev 1 engine 0, 16-byte key, 8 bytes\n",
                           "== pdev fips: no answer (the data length is refused)\n",
                           "== summary: passed"});
}

TEST(Wlanhost, CtlTablePushLoadsTheBlockAndResetsTheDevice)
{
    // The shipped CTL push: a built block in 17 fragments; the image
    // copies each, takes the block once its checksum holds and resets the
    // device (mode 6, reason 2).
    const std::string log = test_support::run_path("ctl_table.log");
    tool_run r = run_tool(WLANHOST_PATH,
                          {"--timeout",
                           "60",
                           "--log",
                           log,
                           "--script",
                           std::string(WLANHOST_SCRIPT_DIR) + "/ctl_table.wlh",
                           WLANFW_INT_PATH});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(r.out,
                          {"-> wmi cmd 0x4015 PDEV_SET_CTL_TABLE_CMDID len 1552 tlvs [0x815:4 0x11:1540]\n",
                           "   pdev ctl-table: pdev 1, fragment 0 of 17, 1524 of 24880 bytes\n",
                           "-> wmi cmd 0x4015 PDEV_SET_CTL_TABLE_CMDID len 524 tlvs [0x815:4 0x11:512]\n",
                           "   pdev ctl-table: pdev 1, fragment 16 of 17, 496 of 24880 bytes\n",
                           "== summary: passed"});
    const std::string l = read_text(log);
    std::vector<std::string> want;
    for (int i = 0; i < 17; i++) {
        want.push_back("CTL_WMI: WMI_PDEV_SET_CTL_TABLE_CMDID - pdev_id=1");
        want.push_back("CTL_BLOB:: phyId 0");
        want.push_back("CTL_BLOB::Size copied: " + std::to_string(std::min(24880, 1524 * (i + 1))));
    }
    for (const char *line : {"CTL_BLOB::CTL DATA push successful. CTL parsing will be allowed.",
                             "CTL_BLOB::Checksum matched copying data to BDF memory",
                             "_wal_dev_reset[0]: mode=6 reason=2",
                             "CTL_BLOB:: ctl blob loaded ctlBlobload 2"})
        want.push_back(line);
    expect_lines_in_order(l, want);
}

TEST(Wlanhost, CtlTablePushesTheImageRefusesOrHoldsLeaveItsOwnBlock)
{
    // The 2.4 GHz CTL value of region 1 (0x4001, word 5) gives the channel
    // a CTL region; a 2.4 GHz transmit-power limit (pdev param 3) runs the
    // channel's power set-up, which computes the CTL limits unless a push
    // is in progress.
    const std::vector<uint8_t> ctl = host::wmi_pdev_words_tlvs(0x4001, {1, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0});
    std::string ctl_hex;
    for (uint8_t b : ctl) {
        char h[3];
        snprintf(h, sizeof h, "%02x", b);
        ctl_hex += h;
    }
    host::ctl_block b;
    b.rule(0, 10, 1, 0, 0, 0).power_rule(0, 0, 255, 17, 0, 0);
    std::vector<uint8_t> bad = b.bytes();
    bad[0] ^= 1;
    const std::string bad_path = test_support::run_path("ctl_bad_checksum.bin");
    std::ofstream(bad_path, std::ios::binary).write(reinterpret_cast<const char *>(bad.data()), bad.size());
    const std::string loaded = "CTL_BLOB:: ctl blob loaded ctlBlobload 2";
    const std::string skip = "SKIPPING CTL_ENGINE CTL_BLOB:: CTL_BLOB_PUSH_IN_PROGRESS regDmn 16";
    // A computation logs the region, then searches the rules: the image's
    // own block holds none for the 2.4 GHz channel, the pushed block one.
    const std::string computed = "CTL_ENGINE: Rule NOT FOUND!";
    struct {
        const char *name, *push;
        std::vector<std::string> want, absent, out;
    } cases[] = {
        {"a valid block loads, resets the device and the next set-up computes from it",
         "pdev ctl-table built",
         {"CTL_BLOB::Checksum matched copying data to BDF memory", loaded, "CTL Region 1"},
         {skip, computed},
         {"== pdev ctl-table: 17 of 17 fragments, 24880 bytes of 24880 pushed, end fragment sent"}},
        {"a set-up during the push skips the computation",
         "pdev ctl-table built fragments=3",
         {"CTL_BLOB::Size copied: 4572", "CTL Region 1", skip},
         {loaded, computed},
         {"== pdev ctl-table: 3 of 17 fragments, 4572 bytes of 24880 pushed, push left in progress"}},
        {"a total other than the board's CTL section is refused",
         "pdev ctl-table built total=24879",
         {"CTL_BLOB::CTL data size is not same as BDF NvSection. Please copy CTL blob from beginning with right "
          "size",
          computed},
         {loaded, skip, "CTL_BLOB::Size copied"},
         {"   pdev ctl-table: pdev 1, fragment 0 of 17, 1524 of 24879 bytes"}},
        {"a fragment past the total is refused",
         "pdev ctl-table built total=1000",
         {"CTL_BLOB::Invalid CTL data size. Access denied to copy this fragment. Please copy CTL blob from "
          "beginning with right size.",
          computed},
         {loaded, skip, "CTL_BLOB::Size copied"},
         {}},
        {"a bad checksum leaves the image's block in use",
         nullptr,
         {"CTL_BLOB::CTL DATA push successful. CTL parsing will be allowed.",
          "CTL_BLOB:: checksum mismatched .Hence CTL data is not copied to BDF memory",
          computed},
         {loaded, skip, "CTL_BLOB::Checksum matched"},
         {}},
    };
    // A vdev going down flushes the image's log.
    const std::string k_flush = "vdev create 0 ap mac=02:0a:f5:10:20:31\nvdev start 0 freq=2412 width=20 streams=1\n"
                                "vdev up 0 bssid=02:0a:f5:10:20:31\nvdev down 0\nlog wait\nvdev delete 0\nwlan down\n";
    int n = 0;
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = test_support::run_path("ctl_push_case" + std::to_string(n++) + ".log");
        const std::string push = c.push != nullptr ? std::string(c.push) : "pdev ctl-table " + bad_path;
        const std::string script = write_script("ctl_push_case.wlh",
                                                "wlan up\nwmi init vdevs=16 peers=512\nwmi raw 0x4001 " + ctl_hex +
                                                    "\n" + push + "\nwmi echo\npdev param 3 20\n" + k_flush);
        tool_run r = run_tool(WLANHOST_PATH, {"--timeout", "60", "--log", log, "--script", script, WLANFW_INT_PATH});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        std::vector<std::string> out = c.out;
        out.push_back("== summary: passed");
        expect_lines_in_order(r.out, out);
        const std::string l = read_text(log);
        expect_lines_in_order(l, c.want);
        for (const std::string &a : c.absent)
            EXPECT_EQ(l.find(a), std::string::npos) << a;
    }
}

TEST(Wlanhost, APushedCtlBlockLowersTheDataFramesTransmitPowerOnTheAir)
{
    // An access point on 2412 MHz in CTL region 1 with an associated
    // station; a transmit-power limit recomputes the channel's CTL limits,
    // then two ARP requests go to the station.  Pushed first, a block whose
    // 2.4 GHz rule allows a PSD of -40 dBm/MHz, -28 dBm in the 20 MHz of
    // the HT and VHT rates, -31 dBm per chain for the two chains of a
    // two-stream rate (below the board's targets): the same frames go out
    // at it, as the air's capture reports their radiotap transmit power.
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::vector<uint8_t> ctl = host::wmi_pdev_words_tlvs(0x4001, {1, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0});
    std::string ctl_hex;
    for (uint8_t b : ctl) {
        char h[3];
        snprintf(h, sizeof h, "%02x", b);
        ctl_hex += h;
    }
    host::ctl_block b;
    b.rule(0, 10, 1, 0, 0, 0).power_rule(0, 0, 255, 255, static_cast<uint8_t>(-40), 1);
    const std::vector<uint8_t> block = b.bytes();
    const std::string block_path = test_support::run_path("ctl_low.bin");
    std::ofstream(block_path, std::ios::binary).write(reinterpret_cast<const char *>(block.data()), block.size());
    const std::string sta = "02:0a:f5:10:20:40";
    auto frames = [&](bool push) {
        const std::string name = push ? "ctl_frames_pushed" : "ctl_frames_plain";
        const std::string script = write_script(
            name + ".wlh",
            "wlan up\nwmi init vdevs=16 peers=512\nwmi raw 0x4001 " + ctl_hex +
                "\nvdev create 0 ap mac=02:0a:f5:10:20:31\nvdev start 0 freq=2412 width=20 streams=1\n"
                "vdev up 0 bssid=02:0a:f5:10:20:31\npeer create 0 02:0a:f5:10:20:31\npeer create 0 " +
                sta + "\npeer assoc 0 " + sta + " aid=1\npeer set 0 " + sta + " 3 1\nwmi echo\n" +
                (push ? "pdev ctl-table " + block_path + "\n" : std::string()) +
                "pdev param 3 254\nwmi echo\n"
                "data arp 0 02:0a:f5:10:20:31 " +
                sta + " expect=queued target=1\nair wait " + sta + "\ndata arp 0 02:0a:f5:10:20:31 " + sta +
                " expect=queued target=2\nair wait " + sta + " count=2\nwmi echo\npeer delete 0 " + sta +
                "\npeer delete 0 02:0a:f5:10:20:31\nvdev stop 0\nvdev down 0\nvdev delete 0\nwlan down\n");
        const std::string pcap = test_support::run_path(name + ".pcap");
        tool_run r =
            run_tool(WLANHOST_PATH, {"--timeout", "60", "--air-pcap", pcap, "--script", script, WLANFW_INT_PATH});
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        std::vector<std::string> rows;
        std::istringstream in(test_support::shell_output(
            "tshark -r " + pcap + " -Y 'wlan.da==" + sta +
            " && wlan.fc.type==2' -T fields -E separator=, -e radiotap.datarate -e radiotap.mcs.index "
            "-e radiotap.txpower 2>/dev/null"));
        for (std::string l; std::getline(in, l);)
            rows.push_back(l);
        return rows;
    };
    const std::vector<std::string> plain = frames(false), pushed = frames(true);
    ASSERT_GE(plain.size(), 2u);
    ASSERT_EQ(pushed.size(), plain.size());
    for (size_t i = 0; i < plain.size(); i++) {
        const std::string rate = plain[i].substr(0, plain[i].rfind(',') + 1);
        ASSERT_EQ(pushed[i].substr(0, rate.size()), rate) << "the same rate";
        EXPECT_GT(std::stoi(plain[i].substr(rate.size())), -31) << plain[i];
        EXPECT_EQ(pushed[i], rate + "-31");
    }
}

TEST(Wlanhost, RttScenarioPrintsEveryRangingAnswerDecoded)
{
    // The shipped ranging scenario: the capabilities, a cancel that finds
    // nothing, messages without an answer, and the station responder's
    // enable twice.
    tool_run r = run_tool(
        WLANHOST_PATH, {"--timeout", "60", "--script", std::string(WLANHOST_SCRIPT_DIR) + "/rtt.wlh", WLANFW_INT_PATH});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(
        r.out,
        {"-> wmi cmd 0x27001 RTT_MEASREQ_CMDID len 32 tlvs [0x11:28]\n",
         "   rtt caps (client 0, 28-byte ranging message)\n",
         "<- wmi event 0x27004 RTT_MEASUREMENT_REPORT_EVENTID len 76 tlvs [0x11:72]\n",
         "   rtt: sub 2 req 1 status 19 last 1 frag 0 more 0 len 0 token 0 tlv 35: 0x10001 0x3 0x0 0x0 "
         "0x0 0x0 tlv 36: 0x1f0a0b03 0xf070301 0xca010203 0x1f\n",
         "   rtt: sub 21 req 65535 status 31 last 1 frag 0 more 0 len 0 token 0 tlv 53: 0x5 0x1\n",
         "   rtt config 1 (client 0, 36-byte ranging message)\n",
         "   rtt civic \"Main-Street-1\" (client 0, 280-byte ranging message)\n",
         "   rtt: sub 19 req 1 status 26 last 1",
         "   rtt: sub 19 req 1 status 25 last 1",
         "   rtt responder off (client 0, 64-byte ranging message)\n",
         "== summary: passed"});
}

TEST(Wlanhost, TsfScenarioAsksTheAccessPointsTsfAndPrintsTheReport)
{
    tool_run r = run_tool(WLANHOST_PATH, {"--timeout", "60", "--tsf", WLANFW_INT_PATH});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(r.out,
                          {"== vdev 0: up",
                           "-> wmi cmd 0x5012 VDEV_TSF_TSTAMP_ACTION_CMDID len 12 tlvs [0x50:8]",
                           "   tsf action: vdev 0 action 3",
                           "<- wmi event 0x5005 VDEV_TSF_REPORT_EVENTID len 60 tlvs [0x18b:56]",
                           "   tsf report: vdev 0 tsf 0x",
                           " tsf id 1 mac 0 tqm 0x",
                           " awake",
                           "== summary: passed"});
    /* --tsf runs its own scenario. */
    tool_run bad = run_tool(WLANHOST_PATH, {"--tsf", "--station", WLANFW_INT_PATH});
    EXPECT_EQ(bad.code, 2) << bad.out << bad.err;
}

TEST(Wlanhost, StationScenarioSetsTheKeepAliveAndPrintsItsFrames)
{
    const std::string pcap = test_support::run_path("station.pcap");
    tool_run r = run_tool(WLANHOST_PATH,
                          {"--timeout",
                           "60",
                           "--station",
                           "--keepalive",
                           "1",
                           "--pcap",
                           pcap,
                           "--log",
                           test_support::run_path("station.log"),
                           WLANFW_INT_PATH});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(r.out,
                          {"== peer 02:0a:f5:00:00:01: associated (aid 1)",
                           "-> wmi cmd 0x1c005 VDEV_KEEPALIVE_CFG_CMDID len 40 tlvs [0x6c:16 0x6d:16]",
                           "   keep-alive: vdev 1 method 1 (null data frame) every 1 s",
                           "-> wmi cmd 0x1d007 VDEV_GET_KEEPALIVE_CMDID len 8 tlvs [0x6f:4]",
                           "<- wmi event 0x1d00b VDEV_GET_KEEPALIVE_EVENTID len 16 tlvs [0x38:12]",
                           "   keep-alive report: vdev 1 interval 1 s",
                           "<- air tx mac 0 5180 MHz status 0 fc 0x4801 ra 02:0a:f5:00:00:01 ta 02:0a:f5:10:20:32",
                           "<- air tx mac 0 5180 MHz status 0 fc 0x4801 ra 02:0a:f5:00:00:01 ta 02:0a:f5:10:20:32",
                           "   keep-alive report: vdev 1 interval 0 s",
                           "== summary: passed"});
}

TEST(Wlanhost, StationScenarioDozesBehindOneQosNullAndWakesWithAnother)
{
    const std::string pcap = test_support::run_path("station_ps.pcap");
    const std::string log = test_support::run_path("station_ps.log");
    tool_run r =
        run_tool(WLANHOST_PATH, {"--timeout", "60", "--station", "--pcap", pcap, "--log", log, WLANFW_INT_PATH});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(r.out,
                          {"-> wmi cmd 0x9002 STA_POWERSAVE_PARAM_CMDID len 16 tlvs [0x9b:12]",
                           "   power-save parameter: vdev 1 param 3 value 0",
                           "-> wmi cmd 0x9001 STA_POWERSAVE_MODE_CMDID len 12 tlvs [0x9a:8]",
                           "   power save: vdev 1 mode 1 (power save)",
                           "<- air tx mac 0 5180 MHz status 0 fc 0xc811 ra 02:0a:f5:00:00:01 ta 02:0a:f5:10:20:32",
                           "   power save: vdev 1 mode 0 (active)",
                           "<- air tx mac 0 5180 MHz status 0 fc 0xc801 ra 02:0a:f5:00:00:01 ta 02:0a:f5:10:20:32",
                           "== summary: passed"});
    EXPECT_EQ(count_of(r.out, "fc 0xc811"), 1u) << r.out;
    // The machine's changes, in order: evaluation, sleep pending, sleep;
    // then the other wake-pending state and evaluation again.
    const std::string text = read_text(log);
    std::vector<std::string> changes;
    for (const std::string &l : lines_of(text))
        if (l.find("[SM:ChgSta]") != std::string::npos && l.find("mod_id/inst/evt_q=2000000") != std::string::npos)
            changes.push_back(l.substr(l.find("CurS:"), l.find(" mod_id") - l.find("CurS:")));
    EXPECT_EQ(changes,
              (std::vector<std::string>{"CurS:0->NxtS:3", "CurS:3->NxtS:5", "CurS:5->NxtS:c", "CurS:c->NxtS:0"}))
        << text;
    // Between the host's power-save request and the wake the arbiter lets
    // the MAC sleep: one of its resolutions for vdev 1 asks for power state
    // 1 with no module voting wake.  The last wake vote (the beacon resync's,
    // held until the first beacon) may go before or after the QoS Null's
    // completion moves the machine to sleep, so the whole doze is read.
    const size_t dozing_from = text.find("wlan_ps_sta_bmps_request: bmps_cli_bitmap:0x0 ps-mode:1");
    const size_t woken = text.find("CurS:5->NxtS:c");
    ASSERT_NE(dozing_from, std::string::npos);
    ASSERT_NE(woken, std::string::npos);
    const std::string dozing = text.substr(dozing_from, woken - dozing_from);
    bool slept = false;
    for (const std::string &l : lines_of(dozing))
        slept =
            slept || (l.find("PS_STA_PM_ARB_RESOLVE: mac/vdev/power_state/request/mod_id=0x101") != std::string::npos &&
                      l.find("wake : bitmask[0-1-2-3]=0x0-0x0-0x0-0x0") != std::string::npos);
    EXPECT_TRUE(slept) << dozing;
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    tool_run t = wlanhost_run::tshark(pcap,
                                      " -Y 'wlan.fc.type_subtype == 0x002c' -T fields -E separator=, -e wlan.fc.pwrmgt"
                                      " -e wlan.ra -e wlan.ta 2>/dev/null");
    EXPECT_EQ(t.out, "1,02:0a:f5:00:00:01,02:0a:f5:10:20:32\n0,02:0a:f5:00:00:01,02:0a:f5:10:20:32\n") << t.out;
}

// A station associated to the air's access point sends the host's ARP
// request to it: the frame names the station's BSS peer, whether the host
// created that peer as the BSS peer (type 1) or left the type to the
// firmware, and the engine queues it rather than refusing the peer; the
// MAC puts it on the air from the station to the access point: To DS,
// address 1 the BSSID, address 2 the station, address 3 the destination
// (the access point itself, or every station of the BSS for a broadcast
// request), once.
TEST(Wlanhost, StationSendsTheHostsDataFrameToItsAccessPoint)
{
    const struct {
        const char *name;
        const char *peer_type;
        const char *dst;
    } cases[] = {{"sta_data_bss_type", " type=1", "02:0a:f5:00:00:01"},
                 {"sta_data_default_type", "", "02:0a:f5:00:00:01"},
                 {"sta_data_broadcast", " type=1", "ff:ff:ff:ff:ff:ff"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string("wlan up\n"
                                             "wmi init vdevs=16 peers=512\n"
                                             "air ap 02:0a:f5:00:00:01 mhz=5180 ssid=air-ap interval=100\n"
                                             "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                                             "vdev start 1 freq=5180 width=80\n"
                                             "peer create 1 02:0a:f5:00:00:01") +
                                 c.peer_type +
                                 "\n"
                                 "vdev up 1 aid=1 bssid=02:0a:f5:00:00:01\n"
                                 "peer assoc 1 02:0a:f5:00:00:01 aid=1\n"
                                 "peer set 1 02:0a:f5:00:00:01 3 1\n"
                                 "wmi echo\n"
                                 "data arp 1 02:0a:f5:10:20:32 " +
                                 c.dst +
                                 " expect=queued\n"
                                 "air wait 02:0a:f5:00:00:01\n"
                                 "wlan down\n";
        const tool_run r = wlanhost_run::run_with_pcap(c.name, text);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        expect_lines_in_order(r.out,
                              {"== peer 02:0a:f5:00:00:01: associated (aid 1)",
                               std::string("-> tx data ARP request 02:0a:f5:10:20:32 -> ") + c.dst + ": buffer 0x",
                               "== tx data: buffer 0x",
                               " stays queued in the firmware",
                               "== air: a data frame to 02:0a:f5:00:00:01 has been on the air",
                               "== summary: passed"});
        if (!test_support::have_tshark())
            GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
        /* The host's ARP request, once, from the station to its access
         * point. */
        EXPECT_EQ(wlanhost_run::tshark_fields(r.pcap,
                                              "-Y 'wlan.fc.type == 2 && arp' -e wlan.fc.ds -e wlan.ra -e wlan.ta "
                                              "-e wlan.bssid -e wlan.sa -e wlan.da -e arp.opcode -e arp.src.hw_mac"),
                  std::string("0x01,02:0a:f5:00:00:01,02:0a:f5:10:20:32,02:0a:f5:00:00:01,02:0a:f5:10:20:32,") + c.dst +
                      ",1,02:0a:f5:10:20:32\n");
    }
}

// A script's "log wait" with no vdev going down asks the image for the
// flush itself, and the image answers once what it logged before the
// request is with the host, its partly filled buffer among it: the record
// the request itself logged is there, on the moving virtual clock and on
// one that stands (where no flush period passes to push the buffer).
TEST(Wlanhost, LogWaitWithoutAVdevDownHasWhatTheImageLoggedBeforeIt)
{
    const struct {
        const char *name;
        const char *clock;
    } cases[] = {{"log_wait_clock_runs", ""}, {"log_wait_clock_stands", "clock stop\n"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string("wlan up\n"
                                             "wmi init vdevs=16 peers=512\n"
                                             "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                                             "vdev start 0 freq=5180 width=80\n") +
                                 c.clock +
                                 "log wait\n"
                                 "log grep requested and=host\n"
                                 "wlan down\n";
        wlanhost_run::options o;
        o.extra = {"--virtual-clock"};
        const tool_run r = wlanhost_run::run(c.name, text, o);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        expect_lines_in_order(r.out,
                              {"-> wmi cmd 0x16008 DEBUG_LOG_FLUSH_CMDID",
                               "<- wmi event 0x1d013 DEBUG_MESG_FLUSH_COMPLETE_EVENTID",
                               "== binary log: flushed, ",
                               "== log: ",
                               "wlan_pdev_wmi: debug log flush requested by the host",
                               "== summary: passed"});
        EXPECT_EQ(count_of(r.out, "DEBUG_LOG_FLUSH_CMDID"), 1u) << r.out;
    }
}

TEST(Wlanhost, StationTakesSmpsCommandsAndReportsItsQuietPeriod)
{
    const std::string text = "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "air ap 02:0a:f5:00:00:01 mhz=5180 ssid=air-ap interval=100\n"
                             "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                             "vdev start 1 freq=5180 width=80\n"
                             "peer create 1 02:0a:f5:00:00:01 type=1\n"
                             "vdev up 1 aid=1 bssid=02:0a:f5:00:00:01\n"
                             "peer assoc 1 02:0a:f5:00:00:01 aid=1\n"
                             "vdev smps-force 1 2\n"
                             "vdev smps-param 1 4 0xffffffba\n"
                             "vdev sta-quiet 1 period=100 start=10 duration=20\n"
                             "sleep 300ms\n"
                             "vdev sta-quiet 1 period=100 start=10 duration=20 on=0\n"
                             "sleep 100ms\n"
                             "wlan down\n";
    tool_run r = wlanhost_run::run("sta_quiet", text);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(r.out,
                          {"-> wmi cmd 0x22001 STA_SMPS_FORCE_MODE_CMDID len 12 tlvs [0xa8:8]",
                           "   SMPS force mode: vdev 1 mode 2",
                           "-> wmi cmd 0x22002 STA_SMPS_PARAM_CMDID len 16 tlvs [0xa9:12]",
                           "   SMPS parameter: vdev 1 param 4 value -70",
                           "   station quiet: vdev 1 every 100 TU from 10 TU for 20 TU (on)",
                           "<- wmi event 0x4a001 QUIET_STA_EVENTID len 32 tlvs [0x40e:28]",
                           "   station quiet: vdev 1 on, next start 10240 us, period 102400 us, duration 20480 us, "
                           "count 10, flags 0x1",
                           "   station quiet: vdev 1 every 100 TU from 10 TU for 20 TU (off)",
                           "   station quiet: vdev 1 off, next start 10240 us, period 102400 us, duration 20480 us, "
                           "count 10, flags 0x0",
                           "== summary: passed"});
}

TEST(Wlanhost, StationAdmitsAndDeletesAVoiceTrafficStream)
{
    // WMM parameters that require admission for voice, a voice traffic
    // stream of 500 µs a second in block mode, and its deletion a little
    // over a second later: the flushed log shows the admission on the
    // peer's records, the update of the second charging it and the
    // deletion.
    const std::string text = "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                             "vdev start 1 freq=5180 width=80\n"
                             "peer create 1 02:0a:f5:00:00:01 type=1\n"
                             "vdev up 1 aid=1 bssid=02:0a:f5:00:00:01\n"
                             "vdev wmm 1 acm=8\n"
                             "vdev addts 1 3 500 downgrade=1\n"
                             "sleep 1300ms\n"
                             "vdev delts 1 3\n"
                             "vdev down 1\n"
                             "log wait\n"
                             "wlan down\n";
    const std::string log = test_support::run_path("addts.log");
    tool_run r = run_tool(
        WLANHOST_PATH, {"--timeout", "60", "--script", write_script("addts.wlh", text), "--log", log, WLANFW_INT_PATH});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(r.out,
                          {"   VO cw_min 3 cw_max 7 aifs 2 txop 47 acm",
                           "-> wmi cmd 0x500b VDEV_WMM_ADDTS_CMDID",
                           "   traffic stream added: vdev 1 ac 3",
                           "   medium time 500 us, downgrade 1",
                           "-> wmi cmd 0x500c VDEV_WMM_DELTS_CMDID",
                           "   traffic stream deleted: vdev 1 ac 3",
                           "== summary: passed"});
    std::ifstream log_file(log);
    std::stringstream l;
    l << log_file.rdbuf();
    for (const char *line : {"WMMAC_ADD_DELTS: ac=3 admitted=500 acm=1 block=0x0 downgrade=0x100",
                             "WMMAC_PERIODIC_UPDATE (VO): peer=0x",
                             "WMMAC_ADD_DELTS: ac=3 admitted=0 acm=1 block=0x0 downgrade=0x201"})
        EXPECT_NE(l.str().find(line), std::string::npos) << line << "\n" << l.str();
}

TEST(Wlanhost, AccessPointTellsItsVhtStationOfAChainChangeAndSkipsItsHtStation)
{
    // The access point's channel goes from two receive chains to one: its
    // VHT station gets an Operating Mode Notification (Rx NSS 1, 80 MHz),
    // whose acknowledgement completes the change for the resource manager;
    // the HT station is skipped.
    const std::string text = "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                             "vdev start 0 freq=5180 width=80 streams=2\n"
                             "vdev beacon 0\n"
                             "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                             "peer create 0 02:0a:f5:10:20:31\n"
                             "air place 02:0a:f5:10:20:40\n"
                             "air join 0 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                             "peer create 0 02:0a:f5:10:20:40\n"
                             "peer assoc 0 02:0a:f5:10:20:40 aid=1\n"
                             "air place 02:0a:f5:10:20:41\n"
                             "air join 0 02:0a:f5:10:20:41 02:0a:f5:10:20:31\n"
                             "peer create 0 02:0a:f5:10:20:41\n"
                             "peer assoc 0 02:0a:f5:10:20:41 aid=2 ht=1\n"
                             "vdev offload-test 0 6 0x1 0\n"
                             "sleep 100ms\n"
                             "vdev down 0\n"
                             "log wait\n"
                             "wlan down\n";
    tool_run r = wlanhost_run::run_with_pcap("ap_smps", text);
    const std::string &pcap = r.pcap;
    const std::string &log = r.log;
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(r.out,
                          {"   peer assoc: vdev 0 02:0a:f5:10:20:41 aid 2 phymode 6 (HT 40 MHz) streams 2 flags "
                           "0x00003001 (auth HT 40MHz)",
                           "-> wmi cmd 0x1f003 UNIT_TEST_CMDID",
                           "   unit test: vdev 0 module 0x24 args [0x60000 0 1 0]",
                           "<- air tx mac 0 5180 MHz status 0 fc 0xd000 ra 02:0a:f5:10:20:40 ta 02:0a:f5:10:20:31 "
                           "(27 bytes)",
                           "== summary: passed"});
    EXPECT_EQ(count_of(r.out, "fc 0xd000"), 1u) << "nothing to the HT station\n" << r.out;
    const std::string l = read_text(log);
    std::vector<std::string> smps;
    for (const std::string &x : lines_of(l))
        if (x.find("VDEV RESMGR_LINK_ATTR_SMPS_VALID") != std::string::npos ||
            x.find("RESMGR_VC_SMPS") != std::string::npos || x.find("SMPS_AP Action") != std::string::npos ||
            x.find("STA_SMPS_VHT_OP_MODE_NOTIF_PEER_COMPLETE") != std::string::npos)
            smps.push_back(x.substr(x.find(' ', x.find(" L") + 1) + 1));
    EXPECT_EQ(smps,
              (std::vector<std::string>{
                  "VDEV RESMGR_LINK_ATTR_SMPS_VALID VHT mode:0",
                  "RESMGR_VC_SMPS_NOTIFY: chan_mhz = 5180 rx_chainmask = 0x1 tx_chainmask = 0x1 width = 2",
                  "SMPS_AP Action frame could not send BW OMN notification connection is not VHT",
                  "STA_SMPS_VHT_OP_MODE_NOTIF_PEER_COMPLETE : vdevid = 0 peerid = 2 completion_status = 0 "
                  "peer_smps_frames_sent_mask = 0 vedevNotif = 0sm_power_control = 1, vcLastSMpwrCntrl = 1",
                  "RESMGR_VC_SMPS_CFG_DONE: chan_mhz = 5180 status = 0"}))
        << l;
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    // Category 21 (VHT), action 2, the mode field 0x02: Rx NSS 1 (bits 4-6
    // zero), 80 MHz (width 2); 27 bytes after the radiotap header.
    EXPECT_EQ(wlanhost_run::tshark(pcap,
                                   " -Y 'wlan.fixed.category_code == 21' -T fields -E separator=, "
                                   "-e wlan.ra -e wlan.ta -e wlan.vht.action "
                                   "-e wlan.vht.operation_mode_notification -e frame.len -e radiotap.length "
                                   "2>/dev/null")
                  .out,
              "02:0a:f5:10:20:40,02:0a:f5:10:20:31,2,02,49,22\n");
}

/* The virtual-clock time (µs) of the first log line holding text, or -1. */
static int64_t log_time_us(const std::string &log, const std::string &text)
{
    for (const std::string &l : lines_of(log))
        if (l.find(text) != std::string::npos)
            return (int64_t)(std::stod(l.substr(0, l.find(' '))) * 1e6 + 0.5);
    return -1;
}

TEST(Wlanhost, AnAccessPointsQuietIntervalKeepsTheAirSilentFromItsStartToItsEnd)
{
    // On the virtual clock the offload unit test schedules a 250 ms quiet
    // interval after one beacon: at its start the MAC halts and the vdev
    // pauses for module 17, at its end both are released; the capture has
    // beacons before and after, none in between.
    const std::string text = "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                             "vdev start 0 freq=5180 width=80 streams=2\n"
                             "vdev beacon 0\n"
                             "peer create 0 02:0a:f5:10:20:31\n"
                             "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                             "sleep 300ms\n"
                             "vdev offload-test 0 3 250000 1\n"
                             "sleep 1s\n"
                             "vdev stop 0\n"
                             "vdev down 0\n"
                             "log wait\n"
                             "peer delete 0 02:0a:f5:10:20:31\n"
                             "vdev delete 0\n"
                             "wlan down\n";
    const std::string pcap = test_support::run_path("ap_quiet.pcap");
    const std::string log = test_support::run_path("ap_quiet.log");
    tool_run r = run_tool(WLANHOST_PATH,
                          {"--virtual-clock",
                           "--timeout",
                           "60",
                           "--script",
                           write_script("ap_quiet.wlh", text),
                           "--pcap",
                           pcap,
                           "--log",
                           log,
                           WLANFW_INT_PATH});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(r.out, {"   unit test: vdev 0 module 0x24 args [0x30000 0 250000 1]", "== summary: passed"});
    const std::string l = read_text(log);
    const int64_t start = log_time_us(l, "QUIET IE AP: test cb status=2");
    const int64_t end = log_time_us(l, "QUIET IE AP: test cb status=3");
    ASSERT_GT(start, 0) << l;
    /* wlanhost moves the clock in 20 ms steps: the end comes at the first
     * step at or after the duration. */
    ASSERT_GE(end - start, 250000) << l;
    ASSERT_LT(end - start, 250000 + 20000) << l;
    EXPECT_GE(log_time_us(l, "WAL_VDEV_TX_PAUSE_REQ rcvd: vdev_id:0, module_id:17"), start) << l;
    EXPECT_GE(log_time_us(l, "WAL_VDEV_TX_UNPAUSE_REQ rcvd: vdev_id:0, module_id:17"), end) << l;
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string times =
        wlanhost_run::tshark(pcap, " -Y 'wlan.ta == 02:0a:f5:10:20:31' -T fields -e radiotap.mactime 2>/dev/null").out;
    /* The quiet interval starts at a TBTT: that TBTT's beacon alert and
     * the quiet timer fire at the same instant of the clock, so its beacon
     * may be on the air before the halt (340 µs after the TBTT). */
    size_t before = 0, during = 0, after = 0;
    for (const std::string &t : lines_of(times)) {
        const int64_t us = std::stoll(t);
        (us < start + 1000 ? before : us < end ? during : after)++;
    }
    EXPECT_GT(before, 0u) << times;
    EXPECT_EQ(during, 0u) << "the halted MAC sends nothing\n" << times;
    EXPECT_GT(after, 0u) << times;
}

TEST(Wlanhost, AStationWithASpeculativeWakePollsItsAccessPointFromSleep)
{
    // Dozing with a speculative wake every 20 ms, the station sends
    // PS-Polls without a TIM; the access point acknowledges them and has
    // nothing buffered.
    const std::string pcap = test_support::run_path("station_spec.pcap");
    tool_run r =
        run_tool(WLANHOST_PATH, {"--timeout", "60", "--station", "--spec-wake", "20", "--pcap", pcap, WLANFW_INT_PATH});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(r.out,
                          {"   power-save parameter: vdev 1 param 12 value 20",
                           "   power save: vdev 1 mode 1 (power save)",
                           "<- air tx mac 0 5180 MHz status 0 fc 0xc811 ra 02:0a:f5:00:00:01 ta 02:0a:f5:10:20:32",
                           "<- air tx mac 0 5180 MHz status 0 fc 0xa410 ra 02:0a:f5:00:00:01 ta 02:0a:f5:10:20:32",
                           "   power save: vdev 1 mode 0 (active)",
                           "== summary: passed"});
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    // The first PS-Poll: Power Management set, AID 1, to the BSSID.
    EXPECT_EQ(wlanhost_run::tshark(pcap,
                                   " -Y 'wlan.fc.type_subtype == 0x001a' -T fields -E separator=, "
                                   "-e wlan.fc.pwrmgt -e wlan.aid -e wlan.bssid -e wlan.ta 2>/dev/null | head -1")
                  .out,
              "1,1,02:0a:f5:00:00:01,02:0a:f5:10:20:32\n");
}

// A station vdev associated with an air access point on 5180 MHz (whose
// beacons say it holds traffic for AID 1 when tim is set), dozing with
// receive wake policy 1 (poll) for half a second.
static std::string dozing_station_script(bool tim)
{
    return std::string("wlan up\n"
                       "wmi init vdevs=16 peers=512\n"
                       "air ap 02:0a:f5:00:00:01 mhz=5180 ssid=air-ap interval=100") +
           (tim ? " tim=1" : "") +
           "\n"
           "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
           "vdev start 1 freq=5180 width=80\n"
           "peer create 1 02:0a:f5:00:00:01 type=1\n"
           "vdev up 1 aid=1 bssid=02:0a:f5:00:00:01\n"
           "peer assoc 1 02:0a:f5:00:00:01 aid=1\n"
           "peer set 1 02:0a:f5:00:00:01 3 1\n"
           "vdev ps-param 1 0 1\n"
           "vdev ps-param 1 3 0\n"
           "vdev ps-mode 1 1\n"
           "sleep 500ms\n";
}

TEST(Wlanhost, AStationThatPollsAnswersItsAccessPointsTimWithAPsPoll)
{
    // The access point's beacons say it holds traffic for AID 1; the
    // station, dozing with receive wake policy 1, is woken by the MAC's
    // TIM match and polls instead of leaving power save: a PS-Poll after
    // the QoS Null that put it to sleep, with no speculative wake.
    const std::string text = dozing_station_script(true) + "vdev ps-mode 1 0\n"
                                                           "sleep 2s\n"
                                                           "wlan down\n";
    tool_run r = wlanhost_run::run_with_pcap("station_tim", text);
    const std::string &pcap = r.pcap;
    const std::string &log = r.log;
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(r.out,
                          {"TIM for AID 1",
                           "   power-save parameter: vdev 1 param 0 value 1",
                           "   power save: vdev 1 mode 1 (power save)",
                           "<- air tx mac 0 5180 MHz status 0 fc 0xc811 ra 02:0a:f5:00:00:01 ta 02:0a:f5:10:20:32",
                           "<- air tx mac 0 5180 MHz status 0 fc 0xa410 ra 02:0a:f5:00:00:01 ta 02:0a:f5:10:20:32",
                           "   power save: vdev 1 mode 0 (active)",
                           "== summary: passed"});
    // The decoded log: asleep (5), the TIM beacon takes the station to the
    // poll exchange (6).
    const std::string t = read_text(log);
    const size_t asleep = t.find("[SM:ChgSta] CurS:3->NxtS:5");
    ASSERT_NE(asleep, std::string::npos) << t;
    EXPECT_NE(t.find("[SM:ChgSta] CurS:5->NxtS:6", asleep), std::string::npos) << t;
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    // The access point's beacon carries the TIM with AID 1's bit; the
    // station's first PS-Poll: Power Management set, AID 1, to the BSSID.
    EXPECT_EQ(wlanhost_run::tshark(pcap,
                                   " -Y 'wlan.fc.type_subtype == 0x001a' -T fields -E separator=, "
                                   "-e wlan.fc.pwrmgt -e wlan.aid -e wlan.bssid -e wlan.ta 2>/dev/null | head -1")
                  .out,
              "1,1,02:0a:f5:00:00:01,02:0a:f5:10:20:32\n");
}

// A station scenario logs about a buffer a flush period.  With no flush
// asked for, what the station logged as it left its doze (the second
// power-save command) is in the host's log file: half a second before the
// end (the image's flush timer hands over every buffer the host lacks),
// as the last step before WLAN goes down, and as the last step of a run
// that ends with WLAN up (wlanhost waits for the image's records up to
// there, showing no command for it).
TEST(Wlanhost, AStationsLastRecordsReachTheHostsLogWithoutAFlush)
{
    const struct {
        const char *name;
        const char *tail;
    } cases[] = {
        {"station_log_late", "vdev ps-mode 1 0\nsleep 500ms\nwlan down\n"},
        {"station_log_last_before_down", "vdev ps-mode 1 0\nwlan down\n"},
        {"station_log_last_of_run", "vdev ps-mode 1 0\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = dozing_station_script(false) + c.tail;
        const wlanhost_run::result r = wlanhost_run::run(c.name, text);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(count_of(r.out, "DEBUG_LOG_FLUSH_CMDID"), 0u) << r.out;
        EXPECT_EQ(count_of(r.out, "0x1d001"), 0u) << "the log's mark is not shown\n" << r.out;
        EXPECT_NE(r.out.find(" 0 refused, 0 dropped by the image -> "), std::string::npos) << r.out;
        const std::string t = read_text(r.log);
        EXPECT_EQ(count_of(t, "WMI_CMD_RX CmdId=0x9001 "), 2u) << t;
        const size_t asleep = t.find("[SM:ChgSta] CurS:3->NxtS:5");
        ASSERT_NE(asleep, std::string::npos) << t;
        EXPECT_NE(t.find("[SM:ChgSta] CurS:5->NxtS:c", asleep), std::string::npos) << t;
    }
}

TEST(Wlanhost, ADozingStationPollsWhenItsAccessPointSendsItUnicastDataAnyway)
{
    // The station dozes (receive wake policy 1: poll); its access point
    // then sends it a unicast data frame anyway.  The WAL's receive hook
    // finds the access point leaky and tells the station's power save,
    // which leaves its doze for the poll exchange: a PS-Poll follows the
    // frame on the air.  The access point's answer to it, a millisecond
    // later and without More Data, ends the exchange: one PS-Poll.
    std::vector<std::vector<uint8_t>> recs;
    for (uint8_t i = 1; i <= 2; i++) {
        const std::vector<uint8_t> frame = {0x08,
                                            0x02,
                                            0x00,
                                            0x00,
                                            0x02,
                                            0x0a,
                                            0xf5,
                                            0x10,
                                            0x20,
                                            0x32,
                                            0x02,
                                            0x0a,
                                            0xf5,
                                            0x00,
                                            0x00,
                                            0x01,
                                            0x02,
                                            0x0a,
                                            0xf5,
                                            0x00,
                                            0x00,
                                            0x01,
                                            (uint8_t)(i << 4),
                                            0x00,
                                            0xAA,
                                            0xAA,
                                            0x03,
                                            0x00,
                                            0x00,
                                            0x00,
                                            0x08,
                                            0x00,
                                            1,
                                            2,
                                            3,
                                            4};
        std::vector<uint8_t> rec = hostlink::air_radiotap(0, 5180, nullptr, 0);
        rec.insert(rec.end(), frame.begin(), frame.end());
        recs.push_back(rec);
    }
    const std::string in = test_support::run_path("station_leaky_in.pcap");
    ASSERT_TRUE(test_support::pcap_write_bytes(in, test_support::pcap_bytes(recs, 127, true)));
    const std::string text = dozing_station_script(false) + "air rx-pcap\n"
                                                            "sleep 200ms\n"
                                                            "vdev ps-mode 1 0\n"
                                                            "sleep 500ms\n"
                                                            "wlan down\n";
    tool_run r = wlanhost_run::run_with_pcap("station_leaky", text, {"--rx-pcap", in});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(r.out,
                          {"   power save: vdev 1 mode 1 (power save)",
                           "<- air tx mac 0 5180 MHz status 0 fc 0xc811 ra 02:0a:f5:00:00:01 ta 02:0a:f5:10:20:32",
                           "-> air rx PPDU 1 on 5180 MHz",
                           "<- air tx mac 0 5180 MHz status 0 fc 0xa410 ra 02:0a:f5:00:00:01 ta 02:0a:f5:10:20:32",
                           "   power save: vdev 1 mode 0 (active)",
                           "== summary: passed"});
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    // The station's frames on the air: its one PS-Poll, with Power
    // Management set and AID 1, to the BSSID.
    EXPECT_EQ(wlanhost_run::tshark_fields(
                  r.pcap, "-e wlan.fc.pwrmgt -e wlan.aid -e wlan.ra -Y 'wlan.fc.type_subtype == 0x001a'"),
              "1,1,02:0a:f5:00:00:01\n");
}

TEST(Wlanhost, APollingStationSendsOnePsPollPerFrameWithMoreData)
{
    // The station dozes; its access point sends it three data frames a
    // millisecond apart, the first two with More Data.  The first takes
    // the station to the poll exchange (a PS-Poll), the second's More
    // Data asks for one more PS-Poll, the third ends the exchange: two
    // PS-Polls on the air.
    std::vector<std::vector<uint8_t>> recs;
    for (uint8_t i = 1; i <= 3; i++) {
        std::vector<uint8_t> frame = {0x08, 0x02, 0x00, 0x00, 0x02, 0x0a, 0xf5, 0x10, 0x20, 0x32, 0x02, 0x0a,
                                      0xf5, 0x00, 0x00, 0x01, 0x02, 0x0a, 0xf5, 0x00, 0x00, 0x01, 0x00, 0x00,
                                      0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x08, 0x00, 1,    2,    3,    4};
        if (i < 3)
            frame[1] |= 0x20;          /* More Data */
        frame[22] = (uint8_t)(i << 4); /* sequence number i */
        std::vector<uint8_t> rec = hostlink::air_radiotap(0, 5180, nullptr, 0);
        rec.insert(rec.end(), frame.begin(), frame.end());
        recs.push_back(rec);
    }
    const std::string in = test_support::run_path("station_more_data_in.pcap");
    ASSERT_TRUE(test_support::pcap_write_bytes(in, test_support::pcap_bytes(recs, 127, true)));
    const std::string text = dozing_station_script(false) + "air rx-pcap\n"
                                                            "sleep 200ms\n"
                                                            "vdev ps-mode 1 0\n"
                                                            "sleep 500ms\n"
                                                            "wlan down\n";
    tool_run r = wlanhost_run::run_with_pcap("station_more_data", text, {"--rx-pcap", in});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(r.out,
                          {"   power save: vdev 1 mode 1 (power save)",
                           "-> air rx PPDU 1 on 5180 MHz",
                           "<- air tx mac 0 5180 MHz status 0 fc 0xa410 ra 02:0a:f5:00:00:01 ta 02:0a:f5:10:20:32",
                           "   power save: vdev 1 mode 0 (active)",
                           "== summary: passed"});
    EXPECT_EQ(count_of(r.out, "fc 0xa410 ra 02:0a:f5:00:00:01"), 2u) << r.out;
    // The two frames that came in the poll exchange reached the station's
    // machine once each: the second with its More Data, the third without.
    const std::string t = read_text(r.log);
    EXPECT_EQ(count_of(t, "sleep_awake_event_rx: MD=1"), 1u) << t;
    EXPECT_EQ(count_of(t, "sleep_awake_event_rx: MD="), 2u) << t;
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    EXPECT_EQ(wlanhost_run::tshark_fields(
                  r.pcap, "-e wlan.fc.pwrmgt -e wlan.aid -e wlan.ra -Y 'wlan.fc.type_subtype == 0x001a'"),
              "1,1,02:0a:f5:00:00:01\n1,1,02:0a:f5:00:00:01\n");
}

TEST(Wlanhost, IdleKickoutReportsASilentStationOnceAndAgainAfterTenSeconds)
{
    tool_run sc =
        run_tool(WLANHOST_PATH,
                 {"--timeout", "60", "--idle-kickout", "--log", test_support::run_path("idle.log"), WLANFW_INT_PATH});
    ASSERT_EQ(sc.code, 0) << sc.out << sc.err;
    expect_lines_in_order(sc.out,
                          {"   vdev param: vdev 0 parameter 0x2a value 0x6",
                           "-> air silences 02:0a:f5:10:20:40",
                           "<- air tx mac 0 5180 MHz status 1 fc 0x4802 ra 02:0a:f5:10:20:40 ta 02:0a:f5:10:20:31",
                           "<- wmi event 0x6001 PEER_STA_KICKOUT_EVENTID len 20 tlvs [0x2b:16]",
                           "   station kickout: 02:0a:f5:10:20:40 reason 2 (inactivity)",
                           "== summary: passed"});

    // The same access point kept running: one kickout while the silence
    // count moves on by up to 9 s, then another.
    std::string text = kApUp + "air place 02:0a:f5:10:20:40\n"
                               "air join 0 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                               "peer create 0 02:0a:f5:10:20:40\n"
                               "peer assoc 0 02:0a:f5:10:20:40 aid=1\n"
                               "peer set 0 02:0a:f5:10:20:40 3 1\n"
                               "vdev param 0 0x28 2\n"
                               "vdev param 0 0x29 4\n"
                               "vdev param 0 0x2a 6\n"
                               "air silence 02:0a:f5:10:20:40\n"
                               "expect event 0x6001 mac=02:0a:f5:10:20:40 reason=2 timeout=30s\n"
                               "sleep 12s\n"
                               "wlan down\n";
    const std::string log = test_support::run_path("idle2.log");
    tool_run r = run_tool(
        WLANHOST_PATH, {"--timeout", "60", "--script", write_script("idle2.wlh", text), "--log", log, WLANFW_INT_PATH});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    ASSERT_EQ(count_of(r.out, "station kickout: 02:0a:f5:10:20:40 reason 2"), 2u) << r.out;
    std::vector<double> at;
    for (const std::string &l : lines_of(r.out))
        if (l.find("station kickout: 02:0a:f5:10:20:40") != std::string::npos)
            at.push_back(stamp(l));
    /* At least nine of the one-second checks apart; the lines' stamps are
     * the clock's reading when each check ran, which a busy machine puts
     * some microseconds either side of the second. */
    EXPECT_GE(at[1] - at[0], 8.99) << r.out;
    const std::string t = read_text(log);
    const std::vector<std::string> inact = log_values(t, "VDEV_MGR_AP_KEEPALIVE KICKOUT:", " inact:");
    ASSERT_EQ(inact.size(), 2u) << t;
    EXPECT_GT(std::stoi(inact[0]), 6);
    EXPECT_GT(std::stoi(inact[1]) - std::stoi(inact[0]), 9);
    EXPECT_NE(t.find("VDEV_MGR_AP_KEEPALIVE KICKOUT waiting for peer delete: vdevid:0, aid:1"), std::string::npos);
    EXPECT_NE(t.find("VDEV_MGR_AP_KEEPALIVE retry inact STAKO: vdevid:0, aid:1"), std::string::npos);
}

/* An access point up on 5180 MHz with its own peer and a station of the
 * air (02:0a:f5:10:20:40) joined, associated with AID 1 and authorised. */
std::string joined_station()
{
    return kApUp + "air place 02:0a:f5:10:20:40\n"
                   "air join 0 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                   "peer create 0 02:0a:f5:10:20:40\n"
                   "peer assoc 0 02:0a:f5:10:20:40 aid=1\n"
                   "peer set 0 02:0a:f5:10:20:40 3 1\n";
}

TEST(Wlanhost, AccessPointPowerSaveParametersAndSleepingStations)
{
    const std::string text = joined_station() + "peer ap-ps-param 0 02:0a:f5:10:20:40 2 5\n"
                                                "peer ap-ps-param 0 02:0a:f5:10:20:40 3 1\n"
                                                "peer ap-ps-param 0 02:0a:f5:10:20:40 1 0\n"
                                                "peer ap-ps-param 0 02:0a:f5:10:20:41 0 0\n"
                                                "peer ap-ps-param 99 02:0a:f5:10:20:40 0 0\n"
                                                "air null 02:0a:f5:10:20:40 02:0a:f5:10:20:31 pm=1\n"
                                                "sleep 100ms\n"
                                                "air null 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                                                "sleep 100ms\n"
                                                "vdev down 0\n"
                                                "log wait\n"
                                                "wlan down\n";
    const std::string log = test_support::run_path("apps.log");
    tool_run r = run_tool(
        WLANHOST_PATH, {"--timeout", "60", "--script", write_script("apps.wlh", text), "--log", log, WLANFW_INT_PATH});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(r.out,
                          {"-> wmi cmd 0xe001 AP_PS_PEER_PARAM_CMDID len 24 tlvs [0x9f:20]",
                           "   AP power-save parameter: vdev 0 peer 02:0a:f5:10:20:40 param 2 value 5",
                           "-> air null frame from 02:0a:f5:10:20:40 to 02:0a:f5:10:20:31 (power management: asleep)",
                           "== summary: passed"});
    const std::string t = read_text(log);
    /* Parameter 3 is dropped; parameter 1 with value 0 is logged (and goes
     * on to the WAL); the unknown peer and the vdev above the maximum
     * change nothing. */
    EXPECT_EQ(count_of(t, "wlan_ps_ap_send_message: dropped command id: 3"), 1u) << t;
    EXPECT_EQ(count_of(t, "wlan_ps_ap_send_message dropped for peer"), 1u) << t;
    EXPECT_NE(t.find("param id: 1"), std::string::npos) << t;
    EXPECT_EQ(t.find("wlan_ps_ap_send_message: null cmd_data"), std::string::npos) << t;
}

TEST(Wlanhost, SleepingStationKeepsItsArpUntilItWakes)
{
    const std::string log = test_support::run_path("psstation.log");
    const std::string pcap = test_support::run_path("psstation.pcap");
    tool_run r = run_tool(
        WLANHOST_PATH, {"--timeout", "60", "--ps-station", "--trace", "--log", log, "--pcap", pcap, WLANFW_INT_PATH});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    /* The access point's beacons (every one is printed with --trace): the
     * TIM names no station before the ARP waits, AID 1 while the station
     * sleeps with the ARP queued, and none again once the ARP went out. */
    std::set<std::string> seq_with_aid1, seq_without;
    {
        const size_t arp_at = r.out.find("-> tx data ARP request");
        const size_t wake_at = r.out.find("(power management: awake)");
        const size_t sent_at = r.out.find("fc 0x0802 ra 02:0a:f5:10:20:40");
        ASSERT_NE(arp_at, std::string::npos) << r.out;
        ASSERT_NE(wake_at, std::string::npos) << r.out;
        ASSERT_NE(sent_at, std::string::npos) << r.out;
        size_t before = 0, during_with_aid = 0, after = 0;
        for (size_t at = r.out.find("<- beacon: vdev 0 "); at != std::string::npos;
             at = r.out.find("<- beacon: vdev 0 ", at + 1)) {
            const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
            const bool aid1 = line.find(" tim aids 1 ") != std::string::npos;
            const size_t seq_at = line.find(" seq ");
            if (seq_at != std::string::npos) {
                const std::string seq = line.substr(seq_at + 5, line.find(' ', seq_at + 5) - seq_at - 5);
                (aid1 ? seq_with_aid1 : seq_without).insert(seq);
            }
            if (at < arp_at) {
                EXPECT_NE(line.find(" tim aids none "), std::string::npos) << line;
                before++;
            } else if (at < wake_at) {
                during_with_aid += aid1 ? 1 : 0;
            } else if (at > sent_at) {
                /* The first beacon after the send may have been written at
                 * its SWBA alert, before the ARP went out, and still name
                 * the station; the ones after it do not. */
                if (after != 0)
                    EXPECT_FALSE(aid1) << line;
                after++;
            }
        }
        EXPECT_GT(before, 0u) << r.out;
        EXPECT_GT(during_with_aid, 0u) << r.out;
        EXPECT_GT(after, 1u) << "beacons after the send: " << after << r.out;
    }
    /* The same beacons in the capture, as tshark reads them: AID 1 is bit 1
     * of the partial virtual bitmap's byte 0 (bitmap offset 0, bitmap
     * 0x02), every other beacon's bitmap is the one zero byte; nothing
     * reads malformed or with an expert warning. */
    if (test_support::have_tshark()) {
        const std::string fields =
            wlanhost_run::tshark(
                pcap,
                " -Y 'wlan.fc.type_subtype == 8 && wlan.sa == 02:0a:f5:10:20:31' -T fields -E separator=';'"
                " -e wlan.seq -e wlan.tim.bmapctl.offset -e wlan.tim.partial_virtual_bitmap -e wlan.tim.aid"
                " 2>/dev/null")
                .out;
        size_t with_aid1 = 0, without = 0;
        for (const std::string &row : lines_of(fields)) {
            SCOPED_TRACE(row);
            const std::vector<std::string> f = test_support::split_fields(row, ';');
            ASSERT_EQ(f.size(), 4u);
            if (seq_with_aid1.count(f[0])) {
                EXPECT_EQ(f[1], "0x00");
                EXPECT_EQ(f[2], "02");
                EXPECT_EQ(f[3], "0x01") << "the AIDs tshark reads";
                with_aid1++;
            } else if (seq_without.count(f[0])) {
                EXPECT_EQ(f[2], "00");
                EXPECT_EQ(f[3], "");
                without++;
            }
        }
        EXPECT_EQ(with_aid1, seq_with_aid1.size()) << fields;
        EXPECT_GT(without, 0u) << fields;
        EXPECT_EQ(wlanhost_run::tshark(pcap,
                                       " -Y '_ws.malformed || _ws.expert.severity >= 0x00800000'"
                                       " -T fields -e frame.number 2>/dev/null")
                      .out,
                  "");
    }
    /* The ARP stays with the firmware while the station sleeps and goes on
     * the air only once it woke. */
    expect_lines_in_order(r.out,
                          {"-> air null frame from 02:0a:f5:10:20:40 to 02:0a:f5:10:20:31 (power management: asleep)",
                           "-> tx data ARP request 02:0a:f5:10:20:31 -> 02:0a:f5:10:20:40",
                           "stays queued in the firmware",
                           "-> air null frame from 02:0a:f5:10:20:40 to 02:0a:f5:10:20:31 (power management: awake)",
                           "<- air tx mac 0 5180 MHz status 0 fc 0x0802 ra 02:0a:f5:10:20:40",
                           "== air: a data frame to 02:0a:f5:10:20:40 has been on the air",
                           "== summary: passed"});
    EXPECT_GT(r.out.find("fc 0x0802 ra 02:0a:f5:10:20:40"), r.out.find("(power management: awake)")) << r.out;
    /* AID 1 of vdev 0 (bit 1 of byte 0) is announced once the ARP waits
     * for the sleeping station, and withdrawn when it wakes: never before
     * or after. */
    const std::string t = read_text(log);
    const std::string set = "WAL_AP_PS_DBGID_UPDATE_TIMvdev_id | AssocID = 1 IsTimSet = 1";
    const std::string clear = "WAL_AP_PS_DBGID_UPDATE_TIMvdev_id | AssocID = 1 IsTimSet = 0";
    EXPECT_EQ(count_of(t, "WAL_AP_PS_DBGID_UPDATE_TIM"), 2u) << t;
    const size_t at_set = t.find(set), at_clear = t.find(clear);
    ASSERT_NE(at_set, std::string::npos) << t;
    ASSERT_NE(at_clear, std::string::npos) << t;
    EXPECT_LT(at_set, at_clear) << t;
}

/* The joined station asleep, an ARP request for it queued. */
std::string asleep_with_arp()
{
    return joined_station() + "wmi echo\n"
                              "air null 02:0a:f5:10:20:40 02:0a:f5:10:20:31 pm=1\n"
                              "sleep 200ms\n"
                              "data arp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 expect=queued\n";
}

/* Runs wlanhost on script text, then the vdev's and WLAN's teardown
 * (written as NAME.wlh), with the air's capture in NAME.pcap and the
 * binary log decoded into NAME.log. */
struct air_run {
    tool_run r;
    std::string log, pcap;
};
air_run run_with_air(const std::string &name, const std::string &text)
{
    const tool_run r = wlanhost_run::run_with_pcap(name, text + "vdev down 0\nlog wait\nwlan down\n");
    return {r, r.log, r.pcap};
}

TEST(Wlanhost, PsPollOfASleepingStationGrantsOneOfItsFrames)
{
    const std::string text = asleep_with_arp() +
                             /* Another station's AID is granted nothing. */
                             "air pspoll 02:0a:f5:10:20:40 02:0a:f5:10:20:31 aid=2\n"
                             "sleep 200ms\n"
                             "air pspoll 02:0a:f5:10:20:40 02:0a:f5:10:20:31 aid=1\n"
                             "air wait 02:0a:f5:10:20:40\n"
                             "sleep 200ms\n"
                             "air null 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                             "air wait 02:0a:f5:10:20:40\n";
    const air_run a = run_with_air("pspoll", text);
    ASSERT_EQ(a.r.code, 0) << a.r.out << a.r.err;
    /* The grant goes on the air while the station still sleeps; the poll
     * of another AID sends nothing. */
    expect_lines_in_order(a.r.out,
                          {"(power management: asleep)",
                           "stays queued in the firmware",
                           "-> air PS-Poll from 02:0a:f5:10:20:40 to 02:0a:f5:10:20:31 (AID 2)",
                           "-> air PS-Poll from 02:0a:f5:10:20:40 to 02:0a:f5:10:20:31 (AID 1)",
                           "<- air tx mac 0 5180 MHz status 0 fc 0x0802 ra 02:0a:f5:10:20:40",
                           "(power management: awake)",
                           "== summary: passed"});
    EXPECT_EQ(count_of(a.r.out, "fc 0x0802 ra 02:0a:f5:10:20:40"), 1u) << a.r.out;
    const std::string t = read_text(a.log);
    expect_lines_in_order(t,
                          {"WAL_AP_PS_DBGID_PSPOLL_REQ AssocID = 1 Aid = 2 PeerPSEnabled = 1",
                           "WAL_AP_PS_DBGID_PSPOLL_REQ AssocID = 1 Aid = 1 PeerPSEnabled = 1",
                           /* One frame of non-QoS TID 16, the last one there. */
                           "WAL_AP_PS_DBGID_PSPOLL vdev_id | AssocID = 1 Tid = 16 Flags = 0x30",
                           "Tx_Pause: WAL_PEER_SEND_N_REQ rcvd: peer:",
                           "tidno:16, num_frames:1, flags:0x30"});
    EXPECT_EQ(count_of(t, "WAL_AP_PS_DBGID_PSPOLL vdev_id"), 1u) << t;
    /* One data frame on the air for the one grant, the last frame the
     * station had: More Data clear; plain Data, the station has no QoS. */
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    tool_run f = wlanhost_run::tshark(a.pcap,
                                      " -Y 'wlan.fc.type == 2 && wlan.ra == 02:0a:f5:10:20:40' -T fields -E separator=,"
                                      " -e wlan.fc.type_subtype -e wlan.fc.moredata 2>/dev/null");
    EXPECT_EQ(f.out, "0x0020,0\n");
}

/* The data frames to the air's station 02:0a:f5:10:20:40 in a capture, one
 * line each: End Of Service Period and More Data as tshark reads them. */
std::string eosp_and_more_data(const std::string &pcap)
{
    tool_run t = wlanhost_run::tshark(pcap,
                                      " -Y 'wlan.fc.type == 2 && wlan.ra == 02:0a:f5:10:20:40' -T fields -E separator=,"
                                      " -e wlan.qos.eosp -e wlan.fc.moredata 2>/dev/null");
    return t.out;
}

TEST(Wlanhost, PsPollAnswersSayMoreDataUntilTheLastQueuedFrame)
{
    const std::string text = asleep_with_arp() + "data arp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 expect=queued\n"
                                                 "air pspoll 02:0a:f5:10:20:40 02:0a:f5:10:20:31 aid=1\n"
                                                 "air wait 02:0a:f5:10:20:40\n"
                                                 "sleep 200ms\n"
                                                 "air pspoll 02:0a:f5:10:20:40 02:0a:f5:10:20:31 aid=1\n"
                                                 "air wait 02:0a:f5:10:20:40 count=2\n"
                                                 "air null 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n";
    const air_run a = run_with_air("moredata", text);
    ASSERT_EQ(a.r.code, 0) << a.r.out << a.r.err;
    /* Each poll fetches one frame while the station sleeps: the first says
     * More Data, the last does not. */
    expect_lines_in_order(a.r.out,
                          {"(power management: asleep)",
                           "-> air PS-Poll from 02:0a:f5:10:20:40 to 02:0a:f5:10:20:31 (AID 1)",
                           "<- air tx mac 0 5180 MHz status 0 fc 0x0822 ra 02:0a:f5:10:20:40",
                           "-> air PS-Poll from 02:0a:f5:10:20:40 to 02:0a:f5:10:20:31 (AID 1)",
                           "<- air tx mac 0 5180 MHz status 0 fc 0x0802 ra 02:0a:f5:10:20:40",
                           "(power management: awake)",
                           "== summary: passed"});
    const std::string t = read_text(a.log);
    expect_lines_in_order(t,
                          {"WAL_AP_PS_DBGID_PSPOLL vdev_id | AssocID = 1 Tid = 16 Flags = 0x32",
                           "WAL_AP_PS_DBGID_SEND_N_COMPLETE vdev_id | AssocID = 1",
                           "WAL_AP_PS_DBGID_PSPOLL vdev_id | AssocID = 1 Tid = 16 Flags = 0x30"});
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    /* Plain Data to a station without QoS: no QoS control, so no EOSP. */
    EXPECT_EQ(eosp_and_more_data(a.pcap), ",1\n,0\n");
}

TEST(Wlanhost, AServicePeriodOfTwoFramesEndsWithEospAndARetriedTriggerIsDropped)
{
    /* Delivery and trigger on one access category, service periods of two
     * frames: five frames wait on one of its TIDs; one trigger on that TID
     * releases two of them, the second with End Of Service Period and More
     * Data; the same trigger again (the retry bit, the same sequence
     * number) releases nothing; waking releases the other three.  Best
     * effort's frames are ARPs the firmware holds; voice's are the host's
     * UDP datagrams waiting on the hardware's MSDU queue of TID 6; one of
     * them goes while the station is awake first, so that the TID's
     * block-ack session is set up before it sleeps; without it the session
     * is set up for the frames queued while the station sleeps, and the
     * trigger may come while that set-up still blocks the TID: the period
     * then goes once the block lifts.  The firmware counts the ARPs as it
     * takes them, before the frame that follows them; it learns of the
     * host's datagrams from the queue manager's add-MSDU statuses, on a
     * thread of its own, so the trigger waits until the log says all five
     * are counted on TID 6: a period started before that holds fewer. */
    struct row {
        const char *name;
        const char *uapsd; /* parameter 0's access-category bits */
        unsigned tid;
        std::string awake; /* frames sent before the station sleeps */
        unsigned sent;     /* how many */
        std::string queue; /* the five frames, and the wait until the firmware counts them */
    };
    std::string arps;
    for (int i = 0; i < 5; i++)
        arps += "data arp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 expect=queued\n";
    const std::string udps = "data udp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 tid=6 count=5 expect=queued\n"
                             "log grep tid:6 and=count:5\n";
    const row rows[] = {
        {"uapsd_sp2", "3", 0, "", 0, arps},
        {"uapsd_sp2_vo", "0xC0", 6, "data udp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 tid=6\n", 1, udps},
        {"uapsd_sp2_vo_session_asleep", "0xC0", 6, "", 0, udps},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.name);
        const std::string tid = std::to_string(w.tid);
        std::string text = kApUp +
                           "air place 02:0a:f5:10:20:40\n"
                           "air join 0 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                           "peer create 0 02:0a:f5:10:20:40\n"
                           "peer assoc 0 02:0a:f5:10:20:40 aid=1 qos=1\n"
                           "peer set 0 02:0a:f5:10:20:40 3 1\n"
                           "peer ap-ps-param 0 02:0a:f5:10:20:40 0 " +
                           w.uapsd +
                           "\n"
                           "peer ap-ps-param 0 02:0a:f5:10:20:40 1 1\n"
                           "wmi echo\n" +
                           w.awake +
                           "air null 02:0a:f5:10:20:40 02:0a:f5:10:20:31 pm=1\n"
                           "sleep 200ms\n" +
                           w.queue;
        text += "air null 02:0a:f5:10:20:40 02:0a:f5:10:20:31 pm=1 tid=" + tid + " seq=8\n" +
                "air wait 02:0a:f5:10:20:40 count=" + std::to_string(w.sent + 2) +
                "\n"
                "sleep 200ms\n"
                "air null 02:0a:f5:10:20:40 02:0a:f5:10:20:31 pm=1 tid=" +
                tid +
                " seq=8 retry=1\n"
                "sleep 300ms\n"
                "air null 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                "air wait 02:0a:f5:10:20:40 count=" +
                std::to_string(w.sent + 5) + "\n";
        const air_run a = run_with_air(w.name, text);
        ASSERT_EQ(a.r.code, 0) << a.r.out << a.r.err;
        const std::string &o = a.r.out;
        const size_t asleep = o.find("(power management: asleep)");
        ASSERT_NE(asleep, std::string::npos) << o;
        const std::string after = o.substr(asleep);
        const size_t retry = after.find("(TID " + tid + ", sequence 8, retry)");
        const size_t awake = after.find("(power management: awake)");
        ASSERT_NE(retry, std::string::npos) << o;
        ASSERT_NE(awake, std::string::npos) << o;
        EXPECT_EQ(after.substr(retry, awake - retry).find("fc 0x88"), std::string::npos)
            << "the retried trigger releases nothing";
        expect_lines_in_order(after,
                              {"-> air QoS null frame (TID " + tid + ", sequence 8) from 02:0a:f5:10:20:40",
                               "<- air tx mac 0 5180 MHz status 0 fc 0x8822 ra 02:0a:f5:10:20:40",
                               "<- air tx mac 0 5180 MHz status 0 fc 0x8822 ra 02:0a:f5:10:20:40",
                               "(TID " + tid + ", sequence 8, retry)",
                               "(power management: awake)",
                               "<- air tx mac 0 5180 MHz status 0 fc 0x8802 ra 02:0a:f5:10:20:40",
                               "== summary: passed"});
        expect_lines_in_order(read_text(a.log),
                              {std::string("WAL_AP_PS_DBGIG_SET_PARAM vdev_id | AssocID = 1 Param = 0 Value = ") +
                                   std::to_string(std::stoul(w.uapsd, nullptr, 0)),
                               "WAL_AP_PS_DBGIG_SET_PARAM vdev_id | AssocID = 1 Param = 1 Value = 1",
                               "WAL_AP_PS_DBGID_START_SP vdev_id = 0 AssocID = 1",
                               "WAL_AP_PS_DBGID_COMPLETED_EOSP vdev_id | AssocID = 1",
                               "WAL_AP_PS_DBGID_DUPLICATE_TRIGGER  AssocID = 1 SeqNO = 8 Tid = " + tid});
        if (!test_support::have_tshark())
            GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
        /* After the frames sent awake: two QoS Data frames of the TID in the
         * period (EOSP on the second, More Data while three wait), then the
         * three released by the wake. */
        std::string awake_rows, tids;
        for (unsigned i = 0; i < w.sent; i++)
            awake_rows += "0,0\n";
        for (unsigned i = 0; i < w.sent + 5; i++)
            tids += tid + "\n";
        EXPECT_EQ(eosp_and_more_data(a.pcap), awake_rows + "0,1\n1,1\n0,0\n0,0\n0,0\n");
        EXPECT_EQ(wlanhost_run::tshark_fields(a.pcap,
                                              "-e wlan.qos.tid -Y 'wlan.fc.type_subtype == 0x0028 && "
                                              "wlan.ra == 02:0a:f5:10:20:40'"),
                  tids);
    }
}

TEST(Wlanhost, EachFrameOfAServicePeriodReachesTheStationsMachineAndTheLastEndsThePeriod)
{
    /* A sleeping U-APSD station's service period of two frames: the
     * transmit completion tells the access point's power save of each frame
     * as it completes (peer event 0x20000), with the frame control and QoS
     * control the frame went out with.  The first carries the TID only, the
     * second End Of Service Period as well (both More Data, three frames
     * still wait), and the second's completion ends the period before the
     * end of its send-N is heard. */
    struct row {
        const char *name;
        const char *uapsd;
        const char *tid_hex; /* the QoS control's TID nibble */
        std::string queue;
        const char *trigger_tid;
    };
    std::string arps;
    for (int i = 0; i < 5; i++)
        arps += "data arp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 expect=queued\n";
    const row rows[] = {
        {"sp_frames_be", "3", "0", arps, "0"},
        {"sp_frames_vo",
         "0xC0",
         "6",
         "data udp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 tid=6 count=5 expect=queued\n",
         "6"},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.name);
        const std::string text = kApUp +
                                 "air place 02:0a:f5:10:20:40\n"
                                 "air join 0 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                                 "peer create 0 02:0a:f5:10:20:40\n"
                                 "peer assoc 0 02:0a:f5:10:20:40 aid=1 qos=1\n"
                                 "peer set 0 02:0a:f5:10:20:40 3 1\n"
                                 "peer ap-ps-param 0 02:0a:f5:10:20:40 0 " +
                                 w.uapsd +
                                 "\n"
                                 "peer ap-ps-param 0 02:0a:f5:10:20:40 1 1\n"
                                 "wmi echo\n"
                                 "air null 02:0a:f5:10:20:40 02:0a:f5:10:20:31 pm=1\n"
                                 "sleep 200ms\n" +
                                 w.queue + "air null 02:0a:f5:10:20:40 02:0a:f5:10:20:31 pm=1 tid=" + w.trigger_tid +
                                 " seq=8\n"
                                 "air wait 02:0a:f5:10:20:40 count=2\n"
                                 "air null 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                                 "air wait 02:0a:f5:10:20:40 count=5\n";
        const air_run a = run_with_air(w.name, text);
        ASSERT_EQ(a.r.code, 0) << a.r.out << a.r.err;
        const std::string head = "WAL_AP_PS_DBGID_SEND_COMPLETE vdev_id | AssocID = 1 FrameCtrl | QoSCtrl = 0x2288";
        expect_lines_in_order(read_text(a.log),
                              {"WAL_AP_PS_DBGID_START_SP vdev_id = 0 AssocID = 1",
                               head + "000" + w.tid_hex + " USPActive = 1",
                               head + "001" + w.tid_hex + " USPActive = 1",
                               "WAL_AP_PS_DBGID_COMPLETED_EOSP vdev_id | AssocID = 1",
                               "WAL_AP_PS_DBGID_SEND_N_COMPLETE vdev_id | AssocID = 1 USPActive = 0"});
    }
}

TEST(Wlanhost, UapsdTriggerReleasesTheDeliveryFramesEndingWithEosp)
{
    /* A QoS station delivering and triggering on best effort (TIDs 0 and
     * 3): its ARPs wait on TID 0 until its QoS Null on TID 0 triggers a
     * service period; a poll-less station's frame to TID 5 starts none. */
    const std::string text = kApUp + "air place 02:0a:f5:10:20:40\n"
                                     "air join 0 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                                     "peer create 0 02:0a:f5:10:20:40\n"
                                     "peer assoc 0 02:0a:f5:10:20:40 aid=1 qos=1\n"
                                     "peer set 0 02:0a:f5:10:20:40 3 1\n"
                                     "peer ap-ps-param 0 02:0a:f5:10:20:40 0 3\n"
                                     "wmi echo\n"
                                     "air null 02:0a:f5:10:20:40 02:0a:f5:10:20:31 pm=1\n"
                                     "sleep 200ms\n"
                                     "data arp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 expect=queued\n"
                                     "data arp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 expect=queued\n"
                                     "air null 02:0a:f5:10:20:40 02:0a:f5:10:20:31 pm=1 tid=5 seq=7\n"
                                     "sleep 200ms\n"
                                     "air pspoll 02:0a:f5:10:20:40 02:0a:f5:10:20:31 aid=1\n"
                                     "sleep 200ms\n"
                                     "air null 02:0a:f5:10:20:40 02:0a:f5:10:20:31 pm=1 tid=0 seq=8\n"
                                     "air wait 02:0a:f5:10:20:40 count=2\n"
                                     "sleep 200ms\n"
                                     "air null 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n";
    const air_run a = run_with_air("uapsd", text);
    ASSERT_EQ(a.r.code, 0) << a.r.out << a.r.err;
    /* Nothing leaves before the trigger (the PS-Poll finds no legacy frame);
     * both frames go while the station still sleeps. */
    expect_lines_in_order(a.r.out,
                          {"stays queued in the firmware",
                           "-> air QoS null frame (TID 5, sequence 7) from 02:0a:f5:10:20:40",
                           "-> air QoS null frame (TID 0, sequence 8) from 02:0a:f5:10:20:40",
                           "<- air tx mac 0 5180 MHz status 0 fc 0x8822 ra 02:0a:f5:10:20:40",
                           "<- air tx mac 0 5180 MHz status 0 fc 0x8802 ra 02:0a:f5:10:20:40",
                           "(power management: awake)",
                           "== summary: passed"});
    EXPECT_GT(a.r.out.find("fc 0x88"), a.r.out.find("(TID 0, sequence 8)")) << a.r.out;
    const std::string t = read_text(a.log);
    expect_lines_in_order(t,
                          {"WAL_AP_PS_DBGIG_UAPSD_CFG vdev_id | AssocID = 1 UAPSDTriggerTids | UAPSDDeliveryTids = "
                           "0x909, LegacyAC 0x3",
                           "WAL_AP_PS_DBGID_NO_TRIGGER  AssocID = 1 peer_handle->uapsd_trigger_tids = 9 Tid = 5",
                           "WAL_AP_PS_DBGID_PSPOLL_ERROR vdev_id | AssocID = 1",
                           "WAL_AP_PS_DBGID_TRIGGER  AssocID = 1 peer_handle->uapsd_trigger_tids = 9 Tid = 0 seq = 8",
                           "WAL_AP_PS_DBGID_START_SP vdev_id = 0 AssocID = 1",
                           "tidno:0, num_frames:1, flags:0x32",
                           "WAL_AP_PS_DBGID_SEND_N_COMPLETE vdev_id | AssocID = 1",
                           "tidno:0, num_frames:1, flags:0x34",
                           "WAL_AP_PS_DBGID_COMPLETED_EOSP vdev_id | AssocID = 1"});
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    /* The service period's two frames: More Data on the first, End Of
     * Service Period (and no More Data) on the last. */
    EXPECT_EQ(eosp_and_more_data(a.pcap), "0,1\n1,0\n");
}

TEST(Wlanhost, ReorderQueuesAndDropThresholdsOfAQosStation)
{
    std::string text = kApUp + "peer create 0 02:0a:f5:10:20:40\n"
                               "peer assoc 0 02:0a:f5:10:20:40 aid=1 qos=1\n"
                               "peer reorder 0 02:0a:f5:10:20:40 0 window=64\n"
                               "peer drop-th 0 02:0a:f5:10:20:40 0 0x15 300\n"
                               "peer reorder-remove 0 02:0a:f5:10:20:40 0x1\n"
                               "vdev down 0\n"
                               "log wait\n"
                               "wlan down\n";
    tool_run r = wlanhost_run::run("reorder", text);
    const std::string &log = r.log;
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(count_of(r.out, "peer reorder queue setup: vdev 0 02:0a:f5:10:20:40 tid 0 queue 0x0:0x"), 1u) << r.out;
    EXPECT_EQ(count_of(r.out, "peer drop threshold: vdev 0 02:0a:f5:10:20:40 tid 0 queue types 0x15 threshold 300"), 1u)
        << r.out;
    EXPECT_EQ(count_of(r.out, "peer reorder queue remove: vdev 0 02:0a:f5:10:20:40 tids 0x1"), 1u) << r.out;
    const std::string t = read_text(log);
    EXPECT_EQ(count_of(t, "Update reorder queue peer_mac-0x10f50a02"), 2u) << t;
    EXPECT_EQ(count_of(t, "queue_addr-0x0:0x0, queue-0, ba_win-0x1:0x0"), 1u) << t;
    EXPECT_EQ(count_of(t, "host_drop_th:300"), 3u) << t;
}

// The WMI init's soc option 2 makes the image create peers without TIDs:
// wlanhost prints the option, and the station's delete is answered (the
// scenario would stop otherwise) once the TQM answered its one flush.
TEST(Wlanhost, SocOptionCreatesPeersWithoutTidsWhoseDeleteIsAnswered)
{
    std::string text = "wlan up\n"
                       "wmi init vdevs=16 peers=512 soc_opt=2\n"
                       "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                       "vdev start 0 freq=5180 width=80 streams=2\n"
                       "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                       "peer create 0 02:0a:f5:10:20:31\n"
                       "peer create 0 02:0a:f5:10:20:40\n"
                       "peer delete 0 02:0a:f5:10:20:40\n"
                       "peer delete 0 02:0a:f5:10:20:31\n"
                       "vdev stop 0\n"
                       "vdev down 0\n"
                       "vdev delete 0\n"
                       "wlan down\n";
    wlanhost_run::options o;
    o.log = false;
    tool_run r = wlanhost_run::run("no_tids", text, o);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(count_of(r.out, ", soc options 0x2 (peers without TIDs)"), 1u) << r.out;
}

TEST(Wlanhost, TxqLimitStepProgramsTheCategorysQueueLimitAndACategoryAbove3ProgramsNothing)
{
    /* The MAC's per-queue limit registers (one word per hardware queue,
     * the duration limit in the low halfword). */
    constexpr uint32_t kLimits = 0xE5A80000u + 0x17C40u, kQueues = 21;
    /* The step for VO (3) with 2000 µs, then the raw parameter naming
     * category 4 with 1000 µs. */
    const auto run = wlanhost_traced::run("txq_limit",
                                          "wlan up\n"
                                          "wmi init vdevs=16 peers=512\n"
                                          "wmi echo\n"
                                          "pdev txq-limit 3 2000\n"
                                          "pdev param 80 0x040003e8\n"
                                          "wmi echo\n"
                                          "wlan down\n");
    ASSERT_EQ(run.code, 0) << run.out;
    std::map<uint32_t, uint32_t> writes_of; /* duration limit -> writes */
    for (const hwio_trace::write &x : hwio_trace::writes(run.out))
        if (x.addr >= kLimits && x.addr < kLimits + 4 * kQueues)
            writes_of[x.value & 0xFFFFu]++;
    ASSERT_FALSE(writes_of.empty()) << run.out;
    EXPECT_EQ(writes_of[2000], 1u) << "one queue takes the host's 2000 µs";
    EXPECT_EQ(writes_of[1000], 0u) << "category 4 programs nothing";
}

TEST(Wlanhost, RxPcapPlaysACaptureToTheRadioAsReceivedPpdus)
{
    static const uint8_t ta[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    std::vector<test_support::rx_cap_frame> frames(4);
    const uint8_t pre[4] = {0, 2, 3, 4}, mcs[4] = {1, 9, 5, 7}, nss[4] = {1, 2, 2, 1}, bw[4] = {0, 1, 2, 0};
    for (size_t i = 0; i < frames.size(); i++) {
        frames[i].phy.preamble = pre[i], frames[i].phy.mcs = mcs[i], frames[i].phy.nss = nss[i],
        frames[i].phy.bw = bw[i];
        frames[i].frame = test_support::rx_cap_data_frame(ta, (uint16_t)(i + 1));
    }
    frames[1].phy.gi = 1;
    frames[1].phy.ldpc = true;
    const std::string pcap = test_support::run_path("rx_play.pcap");
    /* A record whose radiotap header does not parse sits between frames 2
     * and 3: skipped and counted. */
    std::vector<std::vector<uint8_t>> records;
    for (const test_support::rx_cap_frame &f : frames) {
        std::vector<uint8_t> rec = test_support::rx_cap_radiotap(f);
        rec.insert(rec.end(), f.frame.begin(), f.frame.end());
        records.push_back(rec);
    }
    std::vector<uint8_t> broken = records[0];
    broken[0] = 1; /* radiotap version 1 */
    records.insert(records.begin() + 2, broken);
    ASSERT_TRUE(test_support::pcap_write_bytes(pcap, test_support::pcap_bytes(records, 127, true)));
    tool_run r = run_tool(
        WLANHOST_PATH,
        {"--timeout", "60", "--rx-pcap", pcap, "--log", test_support::run_path("rx_play.log"), WLANFW_INT_PATH});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(r.out,
                          {"== vdev 0: up",
                           "-> air rx PPDU 1 on 5180 MHz: OFDM 24 Mbit/s, 66 bytes",
                           "-> air rx PPDU 2 on 5180 MHz: HT MCS 9 NSS 2 40 MHz GI 0.4 us LDPC, 66 bytes",
                           "-> air rx PPDU 3 on 5180 MHz: VHT MCS 5 NSS 2 80 MHz GI 0.8 us, 66 bytes",
                           "-> air rx PPDU 4 on 5180 MHz: HE MCS 7 NSS 1 20 MHz GI 0.8 us, 66 bytes",
                           "== air: 4 PPDUs of " + pcap + " played, 4 arrived and reaped, 0 not received",
                           "== air: 1 record of " + pcap + " not parsed, skipped",
                           "== summary: passed"});
    /* Every buffer the capture's PPDUs used is posted again. */
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        r.out,
        m,
        std::regex("== air: status buffers posted to the receive DMA: ([0-9]+) before the capture, ([0-9]+) after")))
        << r.out;
    EXPECT_EQ(m[1].str(), m[2].str());
    EXPECT_NE(m[1].str(), "0");
    /* Not a capture: refused with why. */
    const std::string bad = test_support::run_path("rx_play_bad.pcap");
    {
        std::ofstream f(bad, std::ios::binary | std::ios::trunc);
        f << "not a pcap file at all, only words";
    }
    tool_run b = run_tool(
        WLANHOST_PATH,
        {"--timeout", "60", "--rx-pcap", bad, "--log", test_support::run_path("rx_play_bad.log"), WLANFW_INT_PATH});
    EXPECT_NE(b.code, 0) << b.out << b.err;
    EXPECT_NE(b.err.find("(air rx-pcap): air rx-pcap: " + bad + " is not a pcap file"), std::string::npos) << b.err;
}

TEST(Wlanhost, RxPcapAuthenticationRequestReachesTheHostThroughTheFirmwareRing)
{
    /* An authentication request of a station to the access point, as a
     * capture holds it: the MAC hands it to the firmware on its firmware
     * receive ring, and the WLAN layer forwards it to the host as 0x7001. */
    static const uint8_t sta[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x56};
    static const uint8_t ap[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31};
    std::vector<test_support::rx_cap_frame> frames(1);
    frames[0].frame = {0xB0, 0x00, 0x3A, 0x01};
    frames[0].frame.insert(frames[0].frame.end(), ap, ap + 6);
    frames[0].frame.insert(frames[0].frame.end(), sta, sta + 6);
    frames[0].frame.insert(frames[0].frame.end(), ap, ap + 6);
    const uint8_t tail[8] = {0x10, 0x00, 0, 0, 1, 0, 0, 0};
    frames[0].frame.insert(frames[0].frame.end(), tail, tail + sizeof(tail));
    /* The capture's antenna signals become the chains' RSSI. */
    frames[0].antennas = {-52, -37};
    const std::string pcap = test_support::run_path("rx_auth.pcap");
    ASSERT_TRUE(test_support::rx_cap_write(pcap, frames));
    /* The access point's own peer is the one a frame of an unknown
     * sender is handed over with. */
    const std::string text = "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                             "vdev start 0 freq=5180 width=20 streams=2\n"
                             "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                             "peer create 0 02:0a:f5:10:20:31\n"
                             "air rx-pcap\n"
                             "peer delete 0 02:0a:f5:10:20:31\n"
                             "vdev down 0\n"
                             "vdev stop 0\n"
                             "vdev delete 0\n"
                             "wlan down\n";
    wlanhost_run::options o;
    o.extra = {"--rx-pcap", pcap};
    tool_run r = wlanhost_run::run("rx_auth", text, o);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    expect_lines_in_order(r.out,
                          {"== vdev 0: up",
                           "-> air rx PPDU 1 on 5180 MHz: OFDM 48 Mbit/s, 30 bytes, antenna signals -52 -37 dBm",
                           "<- wmi event 0x7001 MGMT_RX_EVENTID",
                           "mgmt rx: auth 02:11:22:33:44:56 -> 02:0a:f5:10:20:31 5180 MHz rssi -37 (chains -52 -37)",
                           "== summary: passed"});
}

/* The host's delete-all of an access point with three associated stations:
 * each thread that holds peer state releases its part on message 124, the
 * confirmation bits come in with the six counters, the completion goes to
 * the WLAN layer once and the host gets one answer; the access point's own
 * peer stays. */
TEST(Wlanhost, ADeleteAllReleasesThreeStationsOnEachPeerThreadAndAnswersOnce)
{
    unlink(test_support::run_path("del_all3.log").c_str());
    tool_run r = wlanhost_run::run("del_all3",
                                   kApUp + "peer create 0 02:0a:f5:10:20:40\n"
                                           "peer assoc 0 02:0a:f5:10:20:40 aid=1\n"
                                           "peer create 0 02:0a:f5:10:20:41\n"
                                           "peer assoc 0 02:0a:f5:10:20:41 aid=2\n"
                                           "peer create 0 02:0a:f5:10:20:42\n"
                                           "peer assoc 0 02:0a:f5:10:20:42 aid=3\n"
                                           "peer delete-all 0\n"
                                           "peer query 0 02:0a:f5:10:20:31 found=1\n"
                                           "peer query 0 02:0a:f5:10:20:41 found=0\n"
                                           "vdev stop 0\n"
                                           "vdev down 0\n"
                                           "log wait\n");
    const std::string &log = r.log;
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(count_of(r.out, "<- wmi event 0x5012 VDEV_DELETE_ALL_PEER_RESP_EVENTID"), 1u) << r.out;
    expect_lines_in_order(r.out,
                          {"   delete all peer resp: vdev 0 status 1\n",
                           "   peer query resp: 02:0a:f5:10:20:31 found 1 vdev 0\n",
                           "   peer query resp: 02:0a:f5:10:20:41 found 0 vdev 0\n"});
    const std::string l = read_text(log);
    const std::string counters = "delete_all_peer wal_vdev_free_event_confirmation: vdev_id=0, "
                                 "dbg_rt_del_all_peer_num=0, dbg_be_del_all_peer_num=3, "
                                 "dbg_tx_de_del_all_peer_num=3, dbg_sched_del_all_peer_num=3, ";
    expect_lines_in_order(l,
                          {"wal_vdev_delete_all_peer_resume: vdev = 0, delete_all_peer_in_progress 1 \n",
                           "wal_vdev_delete_all_peer_resume: vdev = 0, thread_id = 2, msg_id = 124 \n"});
    /* Message 124 runs on "WLAN BE", "WLAN_TX_DE" and "WLAN_SCHED0", each
     * record on the thread it names. */
    for (uint32_t thread : {2u, 3u, 8u}) {
        const std::string t = std::to_string(thread);
        size_t on_thread = 0;
        for (const std::string &rec : lines_of(l))
            if (rec.find("wal_vdev_delete_all_peer_msg_hdlr:  thread_id =" + t + ", vdev_id=0") != std::string::npos &&
                rec.find(" T" + t + " ") != std::string::npos)
                on_thread++;
        EXPECT_EQ(on_thread, 1u) << "thread " << thread << "\n" << l;
    }
    /* Each of the four bits is confirmed once; the counters the scheduler
     * thread's bit reports are all three peers on every thread. */
    for (uint32_t flag : {1u, 2u, 5u, 6u})
        EXPECT_EQ(count_of(l, "wal_vdev_free_event_confirmation: vdev_id=0, flag = " + std::to_string(flag) + ", "), 1u)
            << flag << "\n"
            << l;
    EXPECT_NE(l.find(counters), std::string::npos) << l;
    EXPECT_EQ(count_of(l, "delete_all_peer wal_vdev_free_event_confirmation DEL_ALL_PEER_DEL_CONF: vdev_id=0, "), 1u)
        << l;
    EXPECT_NE(l.find("wlan_vdev_delete_all_peer_conf_msg_hdlr: vdev_id=0 dbg_conf_del_all_peer_num = 3 \n"),
              std::string::npos)
        << l;
}

/* A vdev's second delete-all runs the whole exchange again: each is
 * answered once and takes its own station. */
TEST(Wlanhost, EachDeleteAllOfTheSameVdevIsAnsweredOnce)
{
    const std::string script = write_script("del_all_twice.wlh",
                                            kApUp + "peer create 0 02:0a:f5:10:20:40\n"
                                                    "peer assoc 0 02:0a:f5:10:20:40 aid=1\n"
                                                    "peer delete-all 0\n"
                                                    "peer create 0 02:0a:f5:10:20:41\n"
                                                    "peer assoc 0 02:0a:f5:10:20:41 aid=2\n"
                                                    "peer delete-all 0\n"
                                                    "peer query 0 02:0a:f5:10:20:41 found=0\n"
                                                    "peer create 0 02:0a:f5:10:20:42\n"
                                                    "peer assoc 0 02:0a:f5:10:20:42 aid=3\n"
                                                    "peer delete-all 0\n"
                                                    "peer query 0 02:0a:f5:10:20:31 found=1\n");
    tool_run r = run_tool(WLANHOST_PATH, {"--timeout", "30", "--script", script, WLANFW_INT_PATH});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(count_of(r.out, "<- wmi event 0x5012 VDEV_DELETE_ALL_PEER_RESP_EVENTID"), 3u) << r.out;
    EXPECT_EQ(count_of(r.out, "   delete all peer resp: vdev 0 status 1\n"), 3u) << r.out;
}

/* 25 associated stations: the scheduler thread takes them in batches of
 * ten, each later batch started by the TID release of the one before
 * (message 124 on "WLAN_SCHED0" three times), and the host gets one
 * answer with every station gone. */
TEST(Wlanhost, TwentyFiveStationsLeaveInThreeSchedulerBatches)
{
    std::string text = kApUp;
    for (int i = 0; i < 25; i++) {
        const std::string mac = "02:0a:f5:10:21:" + std::to_string(10 + i);
        text += "peer create 0 " + mac + "\npeer assoc 0 " + mac + " aid=" + std::to_string(1 + i) + "\n";
    }
    text += "peer delete-all 0\n"
            "peer query 0 02:0a:f5:10:21:34 found=0\n"
            "peer query 0 02:0a:f5:10:20:31 found=1\n"
            "vdev stop 0\n"
            "vdev down 0\n"
            "log wait\n";
    unlink(test_support::run_path("del_all25.log").c_str());
    tool_run r = wlanhost_run::run("del_all25", text);
    const std::string &log = r.log;
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(count_of(r.out, "<- wmi event 0x5012 VDEV_DELETE_ALL_PEER_RESP_EVENTID"), 1u) << r.out;
    const std::string l = read_text(log);
    EXPECT_EQ(count_of(l, "wal_vdev_delete_all_peer_msg_hdlr:  thread_id =8, vdev_id=0\n"), 3u) << l;
    EXPECT_NE(l.find("dbg_be_del_all_peer_num=25, dbg_tx_de_del_all_peer_num=25, dbg_sched_del_all_peer_num=25, "),
              std::string::npos)
        << l;
    EXPECT_EQ(count_of(l, "delete_all_peer wal_vdev_free_event_confirmation DEL_ALL_PEER_DEL_CONF: vdev_id=0, "), 1u)
        << l;
}

namespace {

/* The lines of out that wlanhost printed for one image of --mlo. */
std::vector<std::string> image_lines(const std::string &out, int link)
{
    std::vector<std::string> mine;
    const std::string tag = "] link" + std::to_string(link) + ": ";
    for (const std::string &l : lines_of(out))
        if (l.find(tag) != std::string::npos)
            mine.push_back(l.substr(l.find(tag) + tag.size()));
    return mine;
}

size_t lines_holding(const std::vector<std::string> &lines, const std::string &text)
{
    size_t n = 0;
    for (const std::string &l : lines)
        n += l.find(text) != std::string::npos ? 1 : 0;
    return n;
}

}  // namespace

TEST(Wlanhost, MloScenarioRunsTwoImagesThatEachLearnThePartnersLink)
{
    // The shipped multi-link scenario: two images of one group, each with
    // its own lines, log and capture; each learns the other's link from the
    // partner's vdev start.
    const std::string pcap = test_support::run_path("mlo.pcap");
    const std::string log = test_support::run_path("mlo.log");
    for (int k = 0; k < 2; k++) {
        unlink(test_support::run_path("mlo-link" + std::to_string(k) + ".pcap").c_str());
        unlink(test_support::run_path("mlo-link" + std::to_string(k) + ".log").c_str());
    }
    tool_run r = run_tool(WLANHOST_PATH,
                          {"--mlo",
                           "--timeout",
                           "60",
                           "--script",
                           std::string(WLANHOST_SCRIPT_DIR) + "/mlo.wlh",
                           "--pcap",
                           pcap,
                           "--log",
                           log,
                           WLANFW_INT_PATH});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("== summary: passed: "), std::string::npos) << r.out;
    const struct {
        int link;
        const char *bssid, *mhz;
    } images[] = {{0, "02:4d:4c:44:00:31", "5180"}, {1, "02:4d:4c:44:00:41", "2437"}};
    for (const auto &im : images) {
        SCOPED_TRACE(im.link);
        const std::vector<std::string> l = image_lines(r.out, im.link);
        const std::string other = std::to_string(1 - im.link);
        // Its own chip of a group of two in the host capability.
        EXPECT_EQ(lines_holding(l, "-> request 0x34 HOST_CAP"), 1u) << r.out;
        EXPECT_EQ(lines_holding(l, "mlo_capable=1 mlo_chip_id=" + std::to_string(im.link) + " "), 1u) << r.out;
        EXPECT_EQ(lines_holding(l, "mlo_num_chips=2 "), 1u) << r.out;
        // Only its own vdev start (the @N lines went to one image each).
        EXPECT_EQ(lines_holding(l, "vdev start: vdev 0 " + std::string(im.mhz) + " MHz"), 1u) << r.out;
        EXPECT_EQ(lines_holding(l, "vdev start: vdev 0 "), 1u) << r.out;
        std::string joined;
        for (const std::string &x : l)
            joined += x + "\n";
        expect_lines_in_order(joined,
                              {"mlo setup complete: pdev 0 status 0",
                               "== vdev 0: started",
                               "-> wmi cmd 0x48008 MLO_VDEV_GET_LINK_INFO_CMDID",
                               "mlo link info request: MLD 02:4d:4c:44:00:07 word 0",
                               "<- wmi event 0x48006 MLO_VDEV_LINK_INFO_EVENTID",
                               "mlo link info: 02:4d:4c:44:00:07 status 0 links 1 [vdev 0 ",
                               "mlo link set active response: status 0, vdev force active 0x1 inactive 0x0, "
                               "current active 0x3 inactive 0x0",
                               "== log: ",
                               "MLO_MGR_DBG vdev_start_ipc_handler is_link_local= 0 is_bridge_link = 0 "
                               "link_params.hw_link_id = " +
                                   other,
                               "mlo teardown complete: pdev 0 status 0",
                               "== WLAN is down"});
        EXPECT_GE(lines_holding(l, "valid_link_bitmap = 0x3"), 1u) << r.out;
        // Its own log file.
        const std::string own_log = read_text(test_support::run_path("mlo-link" + std::to_string(im.link) + ".log"));
        EXPECT_NE(own_log.find("vdev_start_ipc_handler is_link_local= 0"), std::string::npos);
        if (!test_support::have_tshark())
            continue;
        // Its own capture: its access point's beacons on its own channel, nothing else.
        tool_run t = wlanhost_run::tshark(test_support::run_path("mlo-link" + std::to_string(im.link) + ".pcap"),
                                          " -T fields -E separator=, -e wlan.fc.type_subtype -e wlan.bssid"
                                          " -e wlan_radio.frequency 2>/dev/null | sort -u");
        EXPECT_EQ(t.out, std::string("0x0008,") + im.bssid + "," + im.mhz + "\n");
    }
    // Both images reach WMI ready before either is set up for multi-link.
    const std::vector<std::string> all = lines_of(r.out);
    size_t last_ready = 0, first_setup = all.size();
    for (size_t i = 0; i < all.size(); i++) {
        if (all[i].find("== WMI ready") != std::string::npos)
            last_ready = i;
        if (all[i].find("-> wmi cmd 0x48002 ") != std::string::npos && first_setup == all.size())
            first_setup = i;
    }
    EXPECT_LT(last_ready, first_setup) << r.out;
    EXPECT_NE(first_setup, all.size()) << r.out;
}

TEST(Wlanhost, ImageAddressesOutsideMloAreRefusedBeforeAnythingStarts)
{
    const struct {
        std::vector<std::string> args;
        std::string script, why;
    } cases[] = {
        {{}, "wlan up\n@0 wmi init\n", "mlo_image.wlh:2: \"@0\" names an image of --mlo or --pair: wmi init"},
        {{"--pair"}, "wlan up\n@2 wmi init\n", "mlo_image.wlh:2: \"@2\": an image is @0 to @1"},
        {{"--pair", "--mlo"}, "wlan up\n", "--mlo and --pair each run two images: use one of them"},
        {{"--pair", "--air-pcap", "air.pcap"}, "wlan up\n", "--pair runs two images of its own: not with --air-pcap"},
        {{"--distance", "20"}, "wlan up\n", "--distance is how far apart the images of --pair stand: give --pair"},
        {{"--pair", "--distance", "1000.01"}, "wlan up\n", "--distance: \"1000.01\" is not a distance in metres"},
        {{"--pair", "--distance", "1.234"}, "wlan up\n", "--distance: \"1.234\" is not a distance in metres"},
        {{"--pair", "--distance", "-3"}, "wlan up\n", "--distance: \"-3\" is not a distance in metres"},
        {{"--pair", "--distance", "2."}, "wlan up\n", "--distance: \"2.\" is not a distance in metres"},
        {{"--mlo"}, "wlan up\n@2 wmi init\n", "mlo_image.wlh:2: \"@2\": an image is @0 to @1"},
        {{"--mlo", "--ext", "A"}, "wlan up\n@2 wmi init\n", "mlo_image.wlh:2: \"@2\": an image is @0 to @1"},
        {{"--mlo", "--ext", "A,B"}, "wlan up\n@3 wmi init\n", "mlo_image.wlh:2: \"@3\": an image is @0 to @2"},
        {{"--ext", "A,B"}, "wlan up\n", "--ext A,B: two slots are the second and third chips of --mlo"},
        {{"--mlo", "--ext", "B,b"}, "wlan up\n", "--ext B,b: the two slots are A and B, each once"},
        {{"--mlo", "--ext", "A,C"}, "wlan up\n", "--ext A,C: the slot is A or B (A,B under --mlo)"},
        {{"--mlo", "--ext", "A;B"}, "wlan up\n", "--ext A;B: the slot is A or B (A,B under --mlo)"},
        {{"--mlo", "--link", "x"}, "wlan up\n", "--mlo runs two images of its own: not with --link"},
        {{"--mlo", "--station-mld"},
         "wlan up\n",
         "--station-mld is a scenario of --mlo: with --mlo and without --script"},
        {{"--station-mld"}, "wlan up\n", "--station-mld is a scenario of --mlo: with --mlo and without --script"},
        {{"--mlo-drift", "1,50"}, "wlan up\n", "--mlo-drift sets the clocks of --mlo's two images apart: give --mlo"},
        {{"--mlo", "--mlo-drift", "2,50"}, "wlan up\n", "--mlo-drift: \"2,50\" is not an image (0 or 1)"},
        {{"--mlo", "--mlo-drift", "1,1001"}, "wlan up\n", "--mlo-drift: \"1,1001\" is not an image (0 or 1)"},
        {{"--mlo", "--mlo-drift", "1,-1001"}, "wlan up\n", "--mlo-drift: \"1,-1001\" is not an image (0 or 1)"},
        {{"--mlo", "--mlo-drift", "1"}, "wlan up\n", "--mlo-drift: \"1\" is not an image (0 or 1)"},
        {{"--mlo", "--mlo-drift", "1,-"}, "wlan up\n", "--mlo-drift: \"1,-\" is not an image (0 or 1)"},
    };
    for (const auto &c : cases) {
        const std::string script = write_script("mlo_image.wlh", c.script);
        std::vector<std::string> args = c.args;
        for (const std::string &a : {std::string("--script"), script, std::string(WLANFW_INT_PATH)})
            args.push_back(a);
        tool_run r = run_tool(WLANHOST_PATH, args);
        EXPECT_EQ(r.code, 2) << c.why << r.out << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("started "), std::string::npos) << r.out;
    }
}
