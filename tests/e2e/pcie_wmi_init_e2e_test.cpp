// WMI init with the PCIe-radio image, driven as the host does with
// wlanhost --pcie: after HTC's set-up complete the image describes itself
// (service available with the services from id 128, service ready with
// the legacy ones, both extensions with the hardware modes and capability
// records of its PHY model); the host's WMI init is answered with the
// tracer's memory and the ready event; a second WMI init of the same WLAN
// start attaches nothing and gets the first status; a configuration the
// image cannot hold gets the invalid-configuration status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chips/pcie/mac.h"
#include "chips/pcie/tcl.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

/* The ids after "N services: " on the host's service-ready summary line. */
std::vector<uint32_t> summary_ids(const std::string &out)
{
    const size_t at = out.find("== service ready: ");
    if (at == std::string::npos)
        return {};
    const size_t colon = out.find("services: ", at);
    const size_t end = out.find('\n', at);
    std::istringstream in(out.substr(colon + 10, end - colon - 10));
    std::vector<uint32_t> ids;
    for (uint32_t v; in >> v;)
        ids.push_back(v);
    return ids;
}

TEST(PcieWmiInit, TheDefaultScenarioAnnouncesTheServicesAndGetsReady)
{
    auto r = wlanhost_lines::run_pcie("pcie_wmi_init", {});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out,
                                         {"-> htc setup complete\n",
                                          "<- wmi event 0x3 SERVICE_AVAILABLE_EVENTID len 60 ",
                                          "<- wmi event 0x1 SERVICE_READY_EVENTID ",
                                          "<- wmi event 0x4009 SERVICE_READY_EXT_EVENTID ",
                                          "service ready ext: hw modes 3 [0:0x1 1:0x3 7:0x2], phy caps 4, phys 2",
                                          "<- wmi event 0x4022 SERVICE_READY_EXT2_EVENTID ",
                                          "-> wmi cmd 0x1 INIT_CMDID ",
                                          "resource configuration: vdevs 4, peers 32",
                                          "<- wmi event 0x16005 EVT_TRACE_MEM_EVENTID len 12 tlvs [0x18d:8]\n",
                                          "event trace memory: remote ring at bus 0x",
                                          "<- wmi event 0x2 READY_EVENTID len 100 tlvs [0x23:76 0x13:16]\n",
                                          "ready: status 0, version 0x01000000 0x5f4 \"JDV_ML\"",
                                          "peers 32 (hardware 0), vdevs 3, vdev peers 48, address table 143",
                                          "== WMI ready: status 0",
                                          "== WLAN is down\n",
                                          "== summary: passed: "}))
        << r.out;
    /* What the image always offers, what WLAN main init and the pdev
     * registration set, what the board's PHY model adds (service 8 and
     * 98 of the 5/6 GHz MAC's second band group and HE, 224 and 286 of its
     * upper limit above 6180 MHz), and what the modules main init
     * registers offer (peer, management transmit, regulatory database,
     * channel switch). */
    const std::vector<uint32_t> lists[] = {
        {29,  30,  35,  65,  104, 107, 128, 138, 140, 141, 143, 144, 155, 156, 158, 161, 171, 173,
         174, 176, 178, 179, 182, 183, 185, 193, 194, 204, 212, 213, 218, 228, 234, 236, 237, 238,
         240, 243, 245, 246, 250, 253, 254, 258, 262, 265, 276, 277, 280, 281, 291, 297, 302, 319,
         321, 324, 326, 329, 331, 334, 337, 339, 343, 353, 357, 362, 374, 386, 392, 397},
        {39, 99, 19, 12,  4,   5,  27,  28, 6,   31,  9,  10,  3,   180, 81,  154, 244, 113,
         74, 55, 0,  266, 118, 17, 150, 33, 140, 259, 54, 149, 168, 198, 226, 251, 116},
        {77, 120, 220, 235, 322, 330},
        {8, 98, 224, 286},
        {79, 92, 396, 76, 123, 117, 295, 323, 336, 352, 393, 20},
    };
    std::set<uint32_t> want;
    for (const auto &l : lists)
        want.insert(l.begin(), l.end());
    const std::vector<uint32_t> got = summary_ids(r.out);
    EXPECT_EQ(std::set<uint32_t>(got.begin(), got.end()), want);
    EXPECT_EQ(got.size(), want.size()) << "each id once";
}

TEST(PcieWmiInit, ASecondInitGetsTheFirstStatusAndABadConfigurationTheInvalidOne)
{
    const std::string script = test_support::run_path("pcie_wmi_init.wlh");
    {
        std::ofstream f(script);
        f << "wlan up\n"
             "wmi init vdevs=4 peers=32\n"
             "wmi init vdevs=2 peers=8\n"
             "wlan down\n"
             "wlan up\n"
             "wmi init w1=0 status=14\n"
             "wmi init vdevs=4 w63=65 status=14\n"
             "wmi init vdevs=4 w5=0xFFFFFFFF status=14\n"
             "wmi init vdevs=4 peers=32 w81=2\n"
             "wlan down\n";
    }
    auto r = wlanhost_lines::run_pcie("pcie_wmi_init_twice", {"--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out,
                                         {"resource configuration: vdevs 4, peers 32",
                                          "<- wmi event 0x16005 ",
                                          "== WMI ready: status 0",
                                          "resource configuration: vdevs 2, peers 8",
                                          "== WMI ready: status 0, MAC 00:00:00:00:00:00, peers 32",
                                          "== WLAN is down\n",
                                          "w1=0x0",
                                          "== WMI ready: status 14",
                                          "w63=0x41",
                                          "== WMI ready: status 14",
                                          "w5=0xffffffff",
                                          "== WMI ready: status 14",
                                          "w81=0x2",
                                          "<- wmi event 0x16005 ",
                                          "== WMI ready: status 0",
                                          "== summary: passed: "}))
        << r.out;
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "<- wmi event 0x16005 "), 2u) << r.out;
}

/* After the host's first WMI init of a WLAN start the image attaches its
 * WAL device (two pdevs for the board's two MACs, the TCL rules in MAC 0's
 * window) and each WLAN thread with a signal-62 row runs its device-ready
 * step on its own thread with that device; a second WMI init of the same
 * start attaches nothing more. */
TEST(PcieWmiInit, TheFirstInitAttachesTheDeviceAndEveryThreadRunsItsReadyStep)
{
    const std::string script = test_support::run_path("pcie_dev_ready.wlh");
    {
        std::ofstream f(script);
        f << "wlan up\n"
             "wmi init vdevs=4 peers=32\n"
             "log grep wlan_thread_dev_ready count=6\n"
             "wmi init vdevs=2 peers=8\n"
             "log grep wal_dev_attach\n"
             "wlan down\n";
    }
    auto r = wlanhost_lines::run_pcie("pcie_dev_ready", {"--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    /* The threads of WLAN_HIF, RT0, BE, TX_DE, TQM and TAC0, each on itself. */
    for (uint32_t id : {0u, 1u, 2u, 4u, 5u, 6u}) {
        const std::string t = " T" + std::to_string(id) + " M3 ";
        const std::regex line("== log: [0-9.]+" + t + "wlan_thread:[0-9]+ L4 wlan_thread_dev_ready: thread " +
                              std::to_string(id) + " pdevs 2\n");
        EXPECT_EQ(std::distance(std::sregex_iterator(r.out.begin(), r.out.end(), line), std::sregex_iterator()), 1)
            << id << "\n"
            << r.out;
    }
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "wlan_thread_dev_ready: thread "), 6u) << r.out;
    /* Attached once, on the thread of the WMI init, with the rules written
     * in the MAC's window. */
    const std::regex attach("T1 M3 wal_dev_attach:[0-9]+ L4 wal_dev_attach: pdevs 2, TCL rules at 0x([0-9a-f]+), tx "
                            "completion source 15\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, attach)) << r.out;
    EXPECT_NE(m[1].str(), "0") << "no MAC window: no rules written";
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "wal_dev_attach: pdevs "), 1u) << r.out;
}

/* The attach installs the transmit-completion routine on interrupt 15 and
 * raises the interrupt once in software, asking its first run for the
 * thread's WLAN identity: the routine runs on the interrupt's own thread,
 * no WLAN thread, and logs the request before it serves it; at the next
 * WLAN start the same thread, now WLAN thread 10, runs it again. */
TEST(PcieWmiInit, TheAttachsRaiseRunsTheCompletionRoutineOnTheInterruptsOwnThread)
{
    const std::string script = test_support::run_path("pcie_tx_compl_isr.wlh");
    {
        std::ofstream f(script);
        f << "wlan up\n"
             "wmi init vdevs=4 peers=32\n"
             "log grep isr_hdlr\n"
             "wlan down\n"
             "wlan up\n"
             "wmi init vdevs=4 peers=32\n"
             "log grep isr_hdlr count=2\n"
             "wlan down\n";
    }
    auto r = wlanhost_lines::run_pcie("pcie_tx_compl_isr", {"--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    auto runs_on = [&](const std::string &thread) {
        const std::regex line("== log: [0-9.]+ T" + thread +
                              " M3 wal_thread_hdlrs:[0-9]+ L5 isr_hdlr \\(pdev=0\\): req=1\n");
        return std::distance(std::sregex_iterator(r.out.begin(), r.out.end(), line), std::sregex_iterator());
    };
    /* Each grep prints what the log holds so far: the first start's run
     * twice, the second start's once. */
    EXPECT_EQ(runs_on("31"), 2) << "the first run: before the identity was taken\n" << r.out;
    EXPECT_EQ(runs_on("10"), 1) << "the next start's run: with it\n" << r.out;
    EXPECT_EQ(runs_on("[0-9]"), 0) << "never on a WLAN thread of the table\n" << r.out;
}

/* The attach lays the scheduler's rings: when the host, through its
 * register write, hands the scheduler the first entry of queue 0's ring,
 * the scheduler's FES status raises the transmit-completion interrupt
 * through the interrupt engine, and the routine, on WLAN thread 10,
 * commits the one record, whose DSR hands the FES ring's space back (the
 * tail at the head, after the one TLV). */
TEST(PcieWmiInit, FesStatusTheSchedulerWritesRunsTheCompletionRoutine)
{
    const uint32_t tlv_words = 1 + MAC_FES_TLV_DONE_BYTES / 4;
    const std::string script = test_support::run_path("pcie_tx_compl_fes.wlh");
    {
        std::ofstream f(script);
        char head[64], tail[64], fes_head[64];
        snprintf(head, sizeof head, "fw write 0x%x 1\n", MAC_WINDOW + MAC_HWSCH_HEAD);
        /* The DSR on TAC0 hands the space back after the commit. */
        snprintf(tail, sizeof tail, "fw read 0x%x value=%u wait=1\n", MAC_WINDOW + MAC_HWSCH_FES_TAIL, tlv_words);
        snprintf(fes_head, sizeof fes_head, "fw read 0x%x value=%u\n", MAC_WINDOW + MAC_HWSCH_FES_HEAD, tlv_words);
        f << "wlan up\n"
             "wmi init vdevs=4 peers=32\n"
             "log grep wal_dev_attach count=2\n"
             "log grep isr_hdlr\n"
          << head << "log grep trigger_tac\n"
          << fes_head << tail << "wlan down\n";
    }
    auto r = wlanhost_lines::run_pcie("pcie_tx_compl_fes", {"--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("wal_dev_attach: scheduler rings of 32 entries, FES ring of 2048 words: 0\n"),
              std::string::npos)
        << r.out;
    const std::regex commit("== log: [0-9.]+ T10 M3 wal_tx_send:[0-9]+ L5 "
                            "tx_send_update_isr_status_head_and_trigger_tac: num_elem 1\n");
    EXPECT_EQ(std::distance(std::sregex_iterator(r.out.begin(), r.out.end(), commit), std::sregex_iterator()), 1)
        << r.out;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, {"== fw write 0x", "tx_send_update_isr_status_head_and_trigger_tac"}))
        << r.out;
}

/* Each FES the scheduler reports reaches the completion DSR as one reaped
 * range: the interrupt's routine commits them (num_elem 1, then 2 for two
 * commands handed at once), and the DSR on WLAN TAC0 sets the FES ring's
 * tail past each range and writes debug marker 8 with it, so the host
 * reads the tail and the marker at the head after each round. */
TEST(PcieWmiInit, TheCompletionDsrHandsEachFesRangeBackWithItsMarker)
{
    const uint32_t tlv_words = 1 + MAC_FES_TLV_DONE_BYTES / 4;
    auto marker = [](uint32_t v) { return MAC_DBG_MARKER_ON | 8u << MAC_DBG_MARKER_CODE_SHIFT | v; };
    const std::string script = test_support::run_path("pcie_tx_compl_dsr.wlh");
    {
        std::ofstream f(script);
        char b[128];
        f << "wlan up\n"
             "wmi init vdevs=4 peers=32\n"
             "log grep wal_dev_attach count=2\n"
             "log grep isr_hdlr\n";
        /* Round 1: entry 0; round 2: entries 1 and 2. */
        const uint32_t heads[] = {1, 3};
        uint32_t tlvs = 0, commits = 0;
        for (uint32_t head : heads) {
            tlvs = head;
            commits++;
            snprintf(b, sizeof b, "fw write 0x%x %u\n", MAC_WINDOW + MAC_HWSCH_HEAD, head);
            f << b;
            snprintf(b, sizeof b, "log grep trigger_tac count=%u\n", commits);
            f << b;
            snprintf(
                b, sizeof b, "fw read 0x%x value=%u wait=1\n", MAC_WINDOW + MAC_DBG_MARKER, marker(tlvs * tlv_words));
            f << b;
            snprintf(b, sizeof b, "fw read 0x%x value=%u\n", MAC_WINDOW + MAC_HWSCH_FES_TAIL, tlvs * tlv_words);
            f << b;
        }
        f << "wlan down\n";
    }
    auto r = wlanhost_lines::run_pcie("pcie_tx_compl_dsr", {"--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::regex commit("== log: [0-9.]+ T10 M3 wal_tx_send:[0-9]+ L5 "
                            "tx_send_update_isr_status_head_and_trigger_tac: num_elem ([0-9]+)\n");
    std::vector<std::string> elems;
    for (auto i = std::sregex_iterator(r.out.begin(), r.out.end(), commit); i != std::sregex_iterator(); ++i)
        elems.push_back((*i)[1].str());
    /* Each grep prints every commit so far: 1; then 1 and 2. */
    EXPECT_EQ(elems, (std::vector<std::string>{"1", "1", "2"})) << r.out;
}

/* The host's register read (firmware service 0x30) of MAC 0's TCL rule
 * registers after the first WMI init answers the words the attach wrote
 * there, as the chip model's trace shows them: the register offset lands
 * in the main window at the address the attach logged. */
TEST(PcieWmiInit, TheHostsRegisterReadAnswersTheRulesTheAttachWrote)
{
    const uint32_t off = MAC_WINDOW + TCL_LCE_RULE_BASE;
    const std::string script = test_support::run_path("pcie_fw_read.wlh");
    {
        std::ofstream f(script);
        char b[96];
        snprintf(b, sizeof b, "fw read 0x%x len=%u\n", off, 4 * TCL_LCE_RULES);
        f << "wlan up\n"
             "wmi init vdevs=4 peers=32\n"
             "log grep wal_dev_attach\n"
          << b << "wlan down\n";
    }
    auto r = wlanhost_lines::run_pcie("pcie_fw_read", {"--trace", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string all = r.out + r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(all, m, std::regex("TCL rules at 0x([0-9a-f]+)"))) << all;
    const uint32_t rules = static_cast<uint32_t>(std::stoul(m[1].str(), nullptr, 16));
    EXPECT_EQ(rules & 0x0FFFFFFFu, off) << "the rules lie at the offset the host reads";
    const size_t at = all.find("== fw read 0x");
    ASSERT_NE(at, std::string::npos) << all;
    std::vector<uint32_t> read;
    {
        const std::string line = all.substr(at, all.find('\n', at) - at);
        const size_t words = line.find(" bytes");
        ASSERT_NE(words, std::string::npos) << line;
        std::istringstream in(line.substr(words + 6));
        for (std::string w; in >> w;)
            read.push_back(static_cast<uint32_t>(std::stoul(w, nullptr, 16)));
    }
    ASSERT_EQ(read.size(), TCL_LCE_RULES) << all.substr(at, 200);
    /* The last word the image wrote to each rule register before the read. */
    const std::string before = all.substr(0, at);
    for (uint32_t i = 0; i < TCL_LCE_RULES; i++) {
        char w[48];
        snprintf(w, sizeof w, "kora: hwio write 0x%08x = 0x", rules + 4 * i);
        const size_t p = before.rfind(w);
        ASSERT_NE(p, std::string::npos) << i << "\n" << before;
        const uint32_t v = static_cast<uint32_t>(std::stoul(before.substr(p + strlen(w), 8), nullptr, 16));
        EXPECT_NE(v, 0u) << i;
        EXPECT_EQ(read[i], v) << "rule register " << i;
    }
}

/* A line without its time stamp, a bus address as "0x?". */
std::string plain(const std::string &line)
{
    std::string l = std::regex_replace(line, std::regex(R"(^\[ *[0-9.]+\] )"), "");
    return std::regex_replace(l, std::regex("bus 0x[0-9a-f]+"), "bus 0x?");
}

TEST(PcieWmiInit, TheReadmeSampleOfThePcieRunIsWhatARunPrints)
{
    std::ifstream f(std::string(WLANHOST_SCRIPT_DIR) + "/../../README.md");
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string readme = ss.str();
    const size_t par = readme.find("After mode 0 the PCIe radio's run holds HTC");
    ASSERT_NE(par, std::string::npos);
    const size_t open = readme.find("```text\n", par), close = readme.find("```", open + 8);
    ASSERT_NE(close, std::string::npos);
    std::istringstream block(readme.substr(open + 8, close - open - 8));
    auto r = wlanhost_lines::run_pcie("pcie_wmi_init_readme", {"--seconds", "1"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::set<std::string> printed;
    std::istringstream out(r.out);
    for (std::string l; std::getline(out, l);)
        printed.insert(plain(l));
    size_t lines = 0;
    for (std::string l; std::getline(block, l); lines++)
        EXPECT_EQ(printed.count(plain(l)), 1u) << l;
    EXPECT_GE(lines, 20u);
}

TEST(PcieWmiInit, AResourceWordOutsideTheHostsRangeIsABadScript)
{
    const std::string script = test_support::run_path("pcie_wmi_init_bad.wlh");
    for (const char *line : {"wmi init w0=1\n", "wmi init w84=1\n", "wmi init w01=1\n"}) {
        SCOPED_TRACE(line);
        {
            std::ofstream f(script);
            f << "wlan up\n" << line;
        }
        auto r = wlanhost_lines::run_pcie("pcie_wmi_init_bad", {"--script", script});
        EXPECT_NE(r.code, 0);
        EXPECT_NE((r.out + r.err).find("resource word"), std::string::npos) << r.out << r.err;
    }
}

}  // namespace
