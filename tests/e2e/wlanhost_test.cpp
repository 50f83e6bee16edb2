// wlanhost, as a person runs it: it starts the image and plays the host's
// WLAN driver through the firmware service, bringing WLAN up, running an
// access point with one station through its life, and taking WLAN down; it
// injects a fatal error and decodes the exit record it gets back; and it
// gives up with the reason when the image does not answer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "host/image_proc.h"
#include "tests/support/test_support.h"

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

/* The threads the image's stand-in reported created, from wlanhost's copy
 * of the image's stderr. */
std::multiset<std::string> created_threads(const std::string &out)
{
    std::multiset<std::string> names;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
        auto a = l.find("kora: thread \"");
        if (a == std::string::npos || l.find("\" created") == std::string::npos)
            continue;
        a += 14;
        names.insert(l.substr(a, l.find('"', a) - a));
    }
    return names;
}

}  // namespace

TEST(Wlanhost, BringsWlanUpAndDownThroughTheFirmwareService)
{
    const std::string log = test_support::run_path("wlanhost_up.log");
    unlink(log.c_str());
    auto p = host::image_proc::start(WLANHOST_PATH,
                                     {"--seconds", "0", "--timeout", "60", "--log", log, WLANFW_INT_PATH});
    ASSERT_TRUE(p);
    auto code = p->wait_exit(180s);
    ASSERT_TRUE(code.has_value());
    const std::string out = p->out();
    EXPECT_EQ(*code, 0) << out << p->err();
    expect_lines_in_order(
        out,
        {"start-up done: platform thread \"wlan_platform\" running\n",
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
         "-> request 0x25 BDF_DOWNLOAD txn 5: file_id=0 total_size=8192 seg_id=0 data=[6144 bytes] end=0",
         "<- response 0x25 BDF_DOWNLOAD txn 5: result={0, 0}",
         "-> request 0x25 BDF_DOWNLOAD txn 6: file_id=0 total_size=8192 seg_id=1 data=[2048 bytes] end=1",
         "<- response 0x25 BDF_DOWNLOAD txn 6: result={0, 0}",
         "== board data: done\n",
         "-> request 0x3c M3_INFO txn 7: addr=0xb",
         "<- response 0x3c M3_INFO txn 7: result={0, 0}",
         "<- indication 0x38 FW_INIT_DONE_IND",
         "-> request 0x23 WLAN_CFG txn 8: tgt_cfg=[9] svc_cfg=[19]\n",
         "<- response 0x23 WLAN_CFG txn 8: result={0, 0}\n",
         "-> request 0x33 MAC_ADDR txn 9: mac_addr=02:0a:f5:10:20:30\n",
         "<- response 0x33 MAC_ADDR txn 9: result={0, 0}\n",
         "-> request 0x22 WLAN_MODE txn 10: mode=0\n",
         "<- response 0x22 WLAN_MODE txn 10: result={0, 0}\n",
         "<- indication 0x2c FW_STATUS_IND: status=1",
         "== WLAN is up\n",
         // HTC set-up brings the service-ready events, printed decoded.
         "<- wmi event 0x3 SERVICE_AVAILABLE_EVENTID len 60 tlvs [0x22f:20 0x10:32]\n",
         "   service available: first id 128, ",
         "<- wmi event 0x1 SERVICE_READY_EVENTID len ",
         "   service ready: fw version 0x140c864b \"JDV_ML\" ",
         "== service ready: fw version 0x140c864b \"JDV_ML\", ",
         // Then WMI init with the host's resource configuration, and the ready event decoded.
         "-> wmi cmd 0x1 INIT_CMDID len 396 tlvs [0x4a:28 0x4b:332 0x12:0 0x203:12 0x12:0 0x12:0]\n",
         "   resource configuration: vdevs 16, peers 512, keys per peer 2, tids 1056, hardware mode ",
         "<- wmi event 0x2 READY_EVENTID len ",
         "   ready: status 0, ",
         "== WMI ready: status ",
         // A vdev created, started twice (refused, then taken and answered
         // once on the channel): the start responses decoded.
         "-> wmi cmd 0x5001 VDEV_CREATE_CMDID len 48 tlvs [0x35:44]\n",
         "   vdev create: vdev 0 type 1 (AP) sub-type 0 MAC 02:0a:f5:10:20:31 pdev 1 flags 0x0\n",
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
         // Then up (no answer), stop (the stopped event decoded), down
         // (no answer) before the delete.
         "-> wmi cmd 0x5005 VDEV_UP_CMDID len 40 tlvs [0x3d:36]\n",
         "   vdev up: vdev 0 aid 0 BSSID 02:0a:f5:10:20:31\n",
         "== vdev 0: up\n",
         // A station joins: created, associated as a two-stream HT/VHT
         // station and deleted, each answer decoded.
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
         "-> wmi cmd 0x6002 PEER_DELETE_CMDID len 16 tlvs [0x3f:12]\n",
         "   peer delete: vdev 0 02:0a:f5:10:20:40\n",
         "<- wmi event 0x6007 PEER_DELETE_RESP_EVENTID len 20 tlvs [0x1c3:16]\n",
         "   peer delete resp: vdev 0 02:0a:f5:10:20:40\n",
         "== peer 02:0a:f5:10:20:40: deleted\n",
         "-> wmi cmd 0x5006 VDEV_STOP_CMDID len 8 tlvs [0x44:4]\n",
         "<- wmi event 0x5002 VDEV_STOPPED_EVENTID len 8 tlvs [0x29:4]\n",
         "   vdev stopped: vdev 0\n",
         "== vdev 0: stopped\n",
         "-> wmi cmd 0x5007 VDEV_DOWN_CMDID len 8 tlvs [0x45:4]\n",
         "== vdev 0: down\n",
         // Down flushes the binary log: its buffers, then the flush
         // complete with reason 0x1004.
         "<- wmi event 0x1d013 DEBUG_MESG_FLUSH_COMPLETE_EVENTID len 52 ",
         "   binary log flush complete: reason 0x1004\n",
         "<- wmi event 0x1d011 DBGLOG_EVENTID len ",
         "   binary log buffer: ",
         "== binary log: flushed, ",
         "-> wmi cmd 0x5002 VDEV_DELETE_CMDID len 8 tlvs [0x3e:4]\n",
         "<- wmi event 0x5006 VDEV_DELETE_RESP_EVENTID len 8 tlvs [0x1c2:4]\n",
         "   vdev delete response: vdev 0\n",
         "== vdev 0: created and deleted\n",
         "== binary log: ",
         " records in ",
         ", 0 refused, 0 dropped by the image -> " + log + "\n",
         "-> request 0x22 WLAN_MODE txn 11: mode=4\n",
         "<- response 0x22 WLAN_MODE txn 11: result={0, 0}\n",
         "== WLAN is down\n",
         "stopping the image (SIGTERM)\n",
         "WLAN threads started: 9 (WLAN BE, ",
         "---- image stdout\n",
         // The console line of platform_init (its source line
         // follows, checked below); its binary log record ("WLAN
         // Platform: Starting wlan tasks...") stays in the image
         // until the log buffers are uploaded over WMI.
         "==> platform_init:",
         "---- image stderr\n",
         "kora: stopped by the root domain (signal 15)",
         "image ended with exit code 0\n"});
    // The mode request started the nine WLAN threads of this image, once.
    std::multiset<std::string> threads = created_threads(out);
    std::string seen;
    for (const std::string &t : threads)
        seen += " \"" + t + "\"";
    for (const char *name : {"WLAN BE", "WLAN RT0", "WLAN TAC0", "WLAN_HIF", "WLAN_TX_DE", "WLAN_TQM",
                             "WLAN_SCHED0", "WLAN_MEM_DPD", "WLAN_HI_PRI_TQM"})
        EXPECT_EQ(threads.count(name), 1u) << name << "; created:" << seen;
    for (const char *name : {"PKTGEN", "WLAN_TX_COMPL0", "WLAN_OFFLOADS"})
        EXPECT_EQ(threads.count(name), 0u) << name;
    EXPECT_EQ(out.find("wlanhost: "), std::string::npos) << "wlanhost gave up";
    EXPECT_TRUE(std::regex_search(out, std::regex("\n==> platform_init:[1-9][0-9]* \n"))) << out;

    // The binary log it left: decoded records with their texts, the vdev's
    // down among them, and the flush the down asked for.
    std::ifstream f(log);
    ASSERT_TRUE(f.good()) << log;
    std::stringstream text;
    text << f.rdbuf();
    const std::string l = text.str();
    EXPECT_NE(l.find("# flush complete, reason 0x1004\n"), std::string::npos) << l;
    EXPECT_NE(l.find(" L1 VDEV_SEQ_DBG VDEV_DOWN_CMD vdev_id 0 pdev_id 0 vdev_down_cnt 1\n"), std::string::npos)
        << l;
    EXPECT_EQ(l.find("refused"), std::string::npos) << l;
}

TEST(Wlanhost, RawPrintsEachFrameAndEachServiceHeader)
{
    auto p = host::image_proc::start(WLANHOST_PATH,
                                     {"--raw", "--seconds", "0", "--timeout", "60", "--log",
                                      test_support::run_path("wlanhost_raw.log"), WLANFW_INT_PATH});
    ASSERT_TRUE(p);
    auto code = p->wait_exit(180s);
    ASSERT_TRUE(code.has_value());
    const std::string out = p->out();
    EXPECT_EQ(*code, 0) << out;
    expect_lines_in_order(out, {"[raw] host->image svc ",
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
                                "== peer 02:0a:f5:10:20:40: deleted\n",
                                "== WLAN is down\n"});
}

TEST(Wlanhost, GivesUpWithTheReasonWhenTheImageDoesNotAnswer)
{
    // An image that starts but never opens its host link.
    std::string image = test_support::run_path("silent_image.sh");
    {
        std::ofstream f(image);
        f << "#!/bin/sh\n"
             "echo 'Entering main() ...'\n"
             "echo 'kora: thread \"wlan_platform\" created' >&2\n"
             "exec sleep 60\n";
    }
    ASSERT_EQ(chmod(image.c_str(), 0755), 0);
    auto p = host::image_proc::start(WLANHOST_PATH, {"--timeout", "2", "--quiet", image});
    ASSERT_TRUE(p);
    auto code = p->wait_exit(60s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 1);
    EXPECT_NE(p->err().find("wlanhost: connect: the image's host link did not accept in time\n"),
              std::string::npos)
        << p->err();
    EXPECT_NE(p->out().find("stopping the image (SIGTERM)\n"), std::string::npos) << p->out();
    std::remove(image.c_str());
}

TEST(Wlanhost, InjectsAFatalErrorAndDecodesTheExitRecord)
{
    auto p = host::image_proc::start(WLANHOST_PATH,
                                     {"--inject-fatal", "--quiet", "--timeout", "60", WLANFW_INT_PATH});
    ASSERT_TRUE(p);
    auto code = p->wait_exit(120s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0) << p->err();
    const std::string out = p->out();
    for (const char *line : {"image entered main\n",
                             "start-up done: platform thread \"wlan_platform\" running\n",
                             "injecting a fatal error over the host link\n",
                             "image ended with exit code 3 (fatal stop)\n",
                             "exit record: status 0x00020200 (process exit), crash record 4000 bytes\n",
                             "params 0x0 0x0 0x0  flags 0xb\n"})
        EXPECT_NE(out.find(line), std::string::npos) << "missing: " << line << "in:\n" << out;
}
