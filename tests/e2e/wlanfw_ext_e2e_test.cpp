// The attached-radio image end to end, both slots: wlanhost --ext A and
// --ext B run the default scenario (WLAN up, WMI ready, beacons, the
// stations' association, data both ways, teardown) while a wlanfw_int runs
// beside them, each over its own link with its own chip; tshark reads every
// capture without a malformed frame, and the chip's strict mode sees no
// register access outside its space, its PCIe window and the host's own
// blocks.  The chip may lie anywhere: its bus address above its mapping
// changes nothing; what the MHI driver reports wrongly stops the image.
// The partner chip's WSI link events reach the WSI handler on "WLAN_TX_DE"
// as the chip's MSI through the interrupt engine, and the handler works on
// the attached chip's WSI block; the ring endpoints and MAC summaries
// interrupt as MSIs too, never on a controller line.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "chips/ext/regs.h"
#include "host/image_proc.h"
#include "hw/hw_air.h"
#include "hw/hw_host_data.h"
#include "hw/hw_rx_status.h"
#include "hw/hw_tqm.h"
#include "hw/hw_wbm.h"
#include "images/wlanfw_int/wlanfw_int_desc.h"
#include "rootpd/pcie_mhi.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/ext_mac_init_words.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace wlanfw_ext_e2e {

namespace {

struct run {
    std::unique_ptr<host::image_proc> proc;
    std::string pcap;
};

/* wlanhost with the default scenario against one image (slot "A", "B" or
 * "" for wlanfw_int). */
run start(const std::string &name, const std::string &slot, const std::map<std::string, std::string> &env = {})
{
    run r;
    r.pcap = test_support::run_path(name + ".pcap");
    std::vector<std::string> args = {
        "--timeout", "60", "--pcap", r.pcap, "--log", test_support::run_path(name + ".log")};
    if (!slot.empty()) {
        args.insert(args.begin(), {"--ext", slot});
        args.push_back(slot == "A" ? WLANFW_EXT_A_PATH : WLANFW_EXT_B_PATH);
    } else {
        args.push_back(WLANFW_INT_PATH);
    }
    r.proc = wlanhost_run::start(args, env);
    return r;
}

std::string finish(run &r, int *code)
{
    *code = r.proc ? r.proc->wait_exit(std::chrono::seconds(180)).value_or(-1) : -1;
    return r.proc ? r.proc->out() + r.proc->err() : std::string("not started");
}

void expect_default_scenario(const std::string &out, const char *instance)
{
    EXPECT_TRUE(wlanhost_lines::in_order(out,
                                         {instance,
                                          "== WLAN is up",
                                          "== WMI ready: status 0",
                                          "== vdev 0: up",
                                          "== air: 10 beacons of vdev 0",
                                          "== station 02:0a:f5:10:20:40: authenticated and associated over the air",
                                          "== tx data: buffer",
                                          "transmitted, completion status 0",
                                          "reached the host through its buffers: 0 lost",
                                          "== vdev 0: down",
                                          "== WLAN is down",
                                          "== summary: passed"}))
        << out;
    EXPECT_EQ(wlanhost_lines::count_of(out, "hw_ext: strict"), 0u) << out;
}

void expect_capture_clean(const std::string &pcap)
{
    EXPECT_NE(test_support::shell_output("tshark -r " + pcap + " -Y 'wlan.fc.type_subtype == 8' 2>/dev/null"), "");
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                         " -Y '_ws.malformed || _ws.expert.severity >= 0x00800000'"
                                         " -T fields -e frame.number 2>/dev/null"),
              "");
}

}  // namespace

TEST(WlanfwExtE2E, BothSlotsAndTheIntegratedImageRunTheDefaultScenarioAtOnce)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    run a = start("ext_slot_a", "A");
    run b = start("ext_slot_b", "B");
    run i = start("ext_beside_int", "");
    int ca = 0, cb = 0, ci = 0;
    const std::string oa = finish(a, &ca), ob = finish(b, &cb), oi = finish(i, &ci);
    ASSERT_EQ(ca, 0) << oa;
    ASSERT_EQ(cb, 0) << ob;
    ASSERT_EQ(ci, 0) << oi;
    expect_default_scenario(oa, "firmware service 0x45 instance 0x6101");
    expect_default_scenario(ob, "firmware service 0x45 instance 0x6201");
    expect_default_scenario(oi, "firmware service 0x45 instance 0x201");
    for (const run *r : {&a, &b, &i})
        expect_capture_clean(r->pcap);
}

TEST(WlanfwExtE2E, WhereTheChipLiesAndWhatTheDriverReports)
{
    struct row {
        const char *name;
        const char *slot;
        std::map<std::string, std::string> env;
        bool passes;
        const char *says; /* what the run prints when it stops */
    };
    const row rows[] = {
        {"bus address above the mapping",
         "B",
         {{"WLANFW_EXT_V", "0x50000000"}, {"WLANFW_EXT_P", "0x70000000"}},
         true,
         nullptr},
        {"a mapping smaller than the space",
         "A",
         {{"WLANFW_EXT_MAP", "0x100000"}},
         false,
         "smaller than the register space"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        run x = start(std::string("ext_where_") + r.slot, r.slot, r.env);
        int code = 0;
        const std::string out = finish(x, &code);
        if (r.passes) {
            ASSERT_EQ(code, 0) << out;
            expect_default_scenario(out, r.slot[0] == 'A' ? "instance 0x6101" : "instance 0x6201");
        } else {
            EXPECT_NE(code, 0) << out;
            EXPECT_NE(out.find(r.says), std::string::npos) << out;
            EXPECT_EQ(out.find("== WLAN is up"), std::string::npos) << out;
        }
    }
}

}  // namespace wlanfw_ext_e2e

namespace wlanfw_ext_e2e {

TEST(WlanfwExtE2E, ThePartnersWsiEventsReachTheirHandlerAsAnMsi)
{
    struct row {
        const char *name;
        const char *bits; /* the S1 bits the partner chip signals */
        size_t runs;      /* handler runs the binary log shows */
        const char *stop; /* nullptr: the scenario passes */
        std::vector<std::string> recipe; /* the fast recovery's log lines, in order */
    };
    const row rows[] = {
        {"no link event", "0", 0, nullptr, {}},
        {"counted events 0 and 2", "5", 1, nullptr, {}},
        /* The partner's restart: the hardware fast recovery runs the
         * recipe with this chip's waits and forwarding pairs and the image
         * goes on serving. */
        {"a fast recovery request",
         "2",
         1,
         nullptr,
         {"g_dbg_mlo_fast_recovery_entry_ts", "hwmlo_reset  USED_CLIENT6_PMAC_INI", "g_dbg_mlo_fast_recovery_exit_ts"}},
        {"a bad connection",
         "8",
         0,
         "assertion failed: \"Assertion BAD_WSI_CONNECTION failed\" at whal_interrupt:3099",
         {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const std::string name = std::string("ext_wsi_") + r.bits;
        run x = start(name, "A", {{"WLANFW_EXT_PARTNER_WSI", r.bits}});
        int code = 0;
        const std::string out = finish(x, &code);
        if (r.stop != nullptr) {
            EXPECT_NE(code, 0) << out;
            EXPECT_NE(out.find(r.stop), std::string::npos) << out;
            continue;
        }
        ASSERT_EQ(code, 0) << out;
        expect_default_scenario(out, "instance 0x6101");
        const std::string log = test_support::shell_output("cat " + test_support::run_path(name + ".log"));
        EXPECT_EQ(wlanhost_lines::count_of(log, "clearing the isr mask"), r.runs * 2) << log;
        if (!r.recipe.empty())
            EXPECT_TRUE(wlanhost_lines::in_order(log, r.recipe)) << log;
        EXPECT_EQ(wlanhost_lines::count_of(log, "g_dbg_mlo_fast_recovery_exit_ts"), r.recipe.empty() ? 0u : 1u) << log;
        if (r.runs != 0)
            EXPECT_TRUE(wlanhost_lines::in_order(log,
                                                 {"Before clearing the isr mask, isr_p_wsi : 0x0",
                                                  "After clearing the isr mask, isr_s1_wsi : 0x0, isr_p_wsi : 0x0"}))
                << log;
    }
}

}  // namespace wlanfw_ext_e2e

namespace wlanfw_ext_e2e {

// The PHY layer of the attached image takes the chip's run-time base: the
// PHY/RF start-up's hand-over names the slot's bus and virtual address,
// once, in the log the host saved and wlanlog decodes.  With the PHY log
// mask's request, parameter and channel bits on, each PHY request the image
// makes shows its chip API code's trace followed by its operation, and
// each vdev start the synthesiser's channel log with the index of its
// frequency; the chip's register log holds that index in the PHY's
// channel word.
TEST(WlanfwExtE2E, ThePhyLayerTakesTheChipsRunTimeBaseAndTracesEachRequest)
{
    const std::string raw = test_support::run_dir_fresh("ext_phy_logbufs");
    const std::string watch = test_support::run_path("ext_phy_chan.regs");
    ::unlink(watch.c_str());
    char chan_ofs[16];
    snprintf(chan_ofs, sizeof chan_ofs, "0x%x", EXT_PHY_HW_OFS + 0x2D4180u);
    const std::vector<std::string> args = {"--ext",
                                           "A",
                                           "--timeout",
                                           "60",
                                           "--log",
                                           test_support::run_path("ext_phy.log"),
                                           "--log-raw",
                                           raw,
                                           WLANFW_EXT_A_PATH};
    auto proc = wlanhost_run::start(args,
                                    {{"WLANFW_EXT_V", "0x50000000"},
                                     {"WLANFW_EXT_P", "0x70000000"},
                                     {"WLANFW_EXT_PHY_LOG", "0x23000"},
                                     {"WLANFW_EXT_WATCH_LOG", watch},
                                     {"WLANFW_EXT_WATCH", chan_ofs}});
    ASSERT_TRUE(proc);
    const int code = proc->wait_exit(std::chrono::seconds(180)).value_or(-1);
    const std::string host_out = proc->out();
    ASSERT_EQ(code, 0) << host_out << proc->err();
    auto wl = host::image_proc::start(WLANLOG_PATH, {WLANFW_EXT_A_PATH, raw}, {});
    ASSERT_TRUE(wl);
    EXPECT_EQ(wl->wait_exit(std::chrono::seconds(60)).value_or(-1), 0) << wl->err();
    const std::string out = wl->out();
    const std::string base = "SetHdlWlanBase: WLAN_VESK_BASE PA= 0x70000000 VA=0x50000000\n";
    const size_t at = out.find(base);
    EXPECT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.find(base, at + 1), std::string::npos) << "once";
    EXPECT_EQ(out.find("VA=0xe5000000"), std::string::npos) << out;

    // The decoded lines, and what follows each request's trace.
    std::vector<std::string> lines;
    for (size_t p = 0, q; p < out.size(); p = q + 1) {
        q = out.find('\n', p);
        if (q == std::string::npos)
            q = out.size();
        lines.push_back(out.substr(p, q - p));
    }
    const std::regex trace("phyDevChipApi_lumox: API code ([0-9]+)$");
    const std::regex chan("synth channel: freq ([0-9]+) chanIdx (-?[0-9]+) sBandCode [0-2]$");
    uint32_t requests = 0, channels = 0;
    std::vector<int> logged_idx;
    for (size_t i = 0; i < lines.size(); i++) {
        std::smatch m;
        if (std::regex_search(lines[i], m, trace)) {
            requests++;
            const std::string c = m[1];
            /* The next record: a buffer's header line ("# FILE: N
             * records") may fall between the two. */
            size_t n = i + 1;
            while (n < lines.size() && lines[n].rfind("# ", 0) == 0)
                n++;
            ASSERT_LT(n, lines.size());
            const std::string &next = lines[n];
            /* A code without an operation (the one-time RFA INI load's) is
             * reached by its trace alone. */
            const bool reached = next.find("of API code " + c + ":") != std::string::npos ||
                                 (c == "137" && next.find("set_synth_channel_lumox: start") != std::string::npos) ||
                                 c == "112";
            EXPECT_TRUE(reached) << lines[i] << "\n" << next;
        }
        if (std::regex_search(lines[i], m, chan)) {
            channels++;
            const int f = std::stoi(m[1]);
            const int idx = f <= 2483 ? (f - 2407) / 5 : f == 2484 ? 14 : (f - 5000) / 5;
            EXPECT_EQ(std::stoi(m[2]), idx) << lines[i];
            logged_idx.push_back(idx);
        }
    }
    EXPECT_GT(requests, 0u) << out;
    size_t vdev_starts = 0;
    for (size_t p = host_out.find(": up\n"); p != std::string::npos; p = host_out.find(": up\n", p + 1))
        vdev_starts += host_out.rfind("== vdev ", p) != std::string::npos && p - host_out.rfind("== vdev ", p) < 16;
    EXPECT_GT(vdev_starts, 0u) << host_out;
    EXPECT_GE(channels, vdev_starts) << out;

    /* The channel word as the chip saw it written: one write per channel
     * the synthesiser logged, in the same order, each with that channel's
     * index in bits 9-17 and bits 28-31 set. */
    const std::string regs = test_support::shell_output("cat " + watch);
    const std::regex wrote("^0x([0-9a-f]+) = 0x([0-9a-f]{8})$");
    std::vector<int> written_idx;
    for (size_t p = 0, q; (q = regs.find('\n', p)) != std::string::npos; p = q + 1) {
        const std::string l = regs.substr(p, q - p);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, wrote)) << l;
        ASSERT_EQ(std::stoul(m[1], nullptr, 16), EXT_PHY_HW_OFS + 0x2D4180u) << l;
        const uint32_t v = static_cast<uint32_t>(std::stoul(m[2], nullptr, 16));
        EXPECT_EQ(v >> 28, 0xFu) << l;
        written_idx.push_back(static_cast<int>((v >> 9) & 0x1FFu));
    }
    ASSERT_FALSE(written_idx.empty()) << "no channel word was written";
    std::vector<int> want;
    for (int idx : logged_idx)
        want.push_back(idx & 0x1FF);
    EXPECT_EQ(written_idx, want) << regs;
}

}  // namespace wlanfw_ext_e2e

namespace wlanfw_ext_e2e {

// The attached chip's first MAC initialisation, as the chip saw its
// register writes while the host brought WLAN up and started vdev 0: the
// handshake first, the fixed blocks, the timing, the queue map, the
// 1150-word table in one run, the enable and closing blocks and the
// control words last, equal to the log committed beside the test
// (E2E_GOLDEN_PRINT=1 writes it anew); the scenario runs on.
TEST(WlanfwExtE2E, TheFirstMacInitialisationWritesTheChipsOwnSequence)
{
    const std::string regs = test_support::run_path("ext_mac_init.regs");
    ::unlink(regs.c_str());
    run x = start("ext_mac_init", "A", {{"WLANFW_EXT_MAC_INIT_LOG", regs}});
    int code = 0;
    const std::string out = finish(x, &code);
    ASSERT_EQ(code, 0) << out;
    expect_default_scenario(out, "instance 0x6101");

    const std::string got = test_support::shell_output("cat " + regs);
    std::vector<std::string> lines;
    for (size_t at = 0, nl; (nl = got.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(got.substr(at, nl - at));
    ASSERT_FALSE(lines.empty()) << "no MAC initialisation was logged";
    EXPECT_EQ(lines.front().rfind("0xa860f4 &", 0), 0u) << lines.front();
    EXPECT_EQ(lines.back().rfind("0xa83090 &", 0), 0u) << lines.back();
    /* The table: 1150 whole-word writes in one run, in offset order. */
    size_t first = 0;
    while (first < lines.size() && lines[first].rfind("0xa8f344 = ", 0) != 0)
        first++;
    ASSERT_LT(first + 1150, lines.size());
    for (uint32_t i = 0; i < 1150; i++) {
        char want[16];
        snprintf(want, sizeof want, "0x%06x = ", 0xA8F344u + 4 * i);
        ASSERT_EQ(lines[first + i].rfind(want, 0), 0u) << lines[first + i];
    }
    for (const char *own : {"0xa90098 = 0x00128bc0", "0xa90160 = 0x001809c0", "0xa90368 = 0x08000140"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), own), lines.end()) << own;
    /* Every word of this chip's own values holds it in the table's run. */
    const uint32_t window = 0xA8F344u - 0xF344u;
    for (const auto &w : ext_mac_init_words::k_own) {
        char want[32];
        snprintf(want, sizeof want, "0x%06x = 0x%08x", window + w.first, w.second);
        EXPECT_EQ(lines[first + (w.first - 0xF344u) / 4], want);
    }

    const std::string golden_path = std::string(E2E_GOLDEN_DIR) + "ext_mac_init.regs";
    if (getenv("E2E_GOLDEN_PRINT") != nullptr)
        test_support::shell_output("cp " + regs + " " + golden_path);
    EXPECT_EQ(got, test_support::shell_output("cat " + golden_path)) << "diff " << regs << " " << golden_path;
}

}  // namespace wlanfw_ext_e2e

namespace wlanfw_ext_e2e {

// A partner's restart seen by the attached image: its hardware fast
// recovery parks ring 38's forwarding pair at this chip's offsets (one
// word above the integrated chip's pair, whose low register it never
// writes) and the image goes on serving the default scenario.
TEST(WlanfwExtE2E, TheFastRecoveryParksTheRingPairsAtTheChipsOffsets)
{
    const std::string watch = test_support::run_path("ext_hwmlo_park.regs");
    ::unlink(watch.c_str());
    run x = start("ext_hwmlo_park",
                  "A",
                  {{"WLANFW_EXT_PARTNER_WSI", "2"},
                   {"WLANFW_EXT_WATCH_LOG", watch},
                   {"WLANFW_EXT_WATCH", "0xA3C580,0xA3C584,0xA3C588"}});
    int code = 0;
    const std::string out = finish(x, &code);
    ASSERT_EQ(code, 0) << out;
    expect_default_scenario(out, "instance 0x6101");
    const std::string got = test_support::shell_output("cat " + watch);
    std::vector<std::string> lines;
    for (size_t at = 0, nl; (nl = got.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(got.substr(at, nl - at));
    ASSERT_EQ(lines.size(), 2u) << got;
    EXPECT_EQ(lines[0].rfind("0xa3c584 = 0x00", 0), 0u) << "the parking address, 24 bits: " << lines[0];
    EXPECT_NE(lines[0], "0xa3c584 = 0x00000010");
    EXPECT_EQ(lines[1], "0xa3c588 = 0x00000010");
}

}  // namespace wlanfw_ext_e2e

namespace wlanfw_ext_e2e {

// UMAC recovery on each slot: the host sets the shared record up and starts
// a recovery twice, and the image signals each of its three handshakes as
// host interrupt 12 over the chip's PCIe window, which the host peer takes
// as the recovery's interrupt and answers.  No SMP2P interrupt stands in:
// the host listens only on the PCIe interrupt's line.
TEST(WlanfwExtE2E, UmacRecoveryHandshakesReachTheHostAsPcieInterrupts)
{
    for (const char *slot : {"A", "B"}) {
        SCOPED_TRACE(slot);
        const std::string name = std::string("ext_umac_rec_") + slot;
        auto p = wlanhost_run::start({"--ext",
                                      slot,
                                      "--seconds",
                                      "0",
                                      "--timeout",
                                      "60",
                                      "--log",
                                      test_support::run_path(name + ".log"),
                                      "--script",
                                      std::string(WLANHOST_SCRIPT_DIR) + "/umac_recovery.wlh",
                                      slot[0] == 'A' ? WLANFW_EXT_A_PATH : WLANFW_EXT_B_PATH});
        ASSERT_TRUE(p);
        const int code = p->wait_exit(std::chrono::seconds(180)).value_or(-1);
        const std::string out = p->out() + p->err();
        ASSERT_EQ(code, 0) << out;
        std::vector<std::string> want;
        for (int round = 0; round < 2; round++)
            for (const char *bit :
                 {"DO_PRE_RESET (0x1)", "DO_POST_RESET_START (0x2)", "DO_POST_RESET_COMPLETE (0x4)"}) {
                want.push_back("<- host interrupt 12 over PCIe");
                want.push_back(std::string("<- umac recovery: t2h ") + bit + " acknowledged");
            }
        want.push_back("== summary: passed");
        EXPECT_TRUE(wlanhost_lines::in_order(out, want)) << out;
        EXPECT_EQ(wlanhost_lines::count_of(out, "<- host interrupt 12 over PCIe"), 6u) << out;
        EXPECT_EQ(wlanhost_lines::count_of(out, "hw_ext: strict"), 0u) << out;
    }
}

}  // namespace wlanfw_ext_e2e

namespace wlanfw_ext_e2e {

// The attached chip's ring endpoints and MAC summaries interrupt as PCIe
// MSIs: through the default scenario every source the scenario uses writes
// MSIs to the host's doorbell, each with its own data (the driver's base
// vector plus the engine interrupt the firmware bound), while the
// scenario's events stay those of the integrated image.  Every line of
// those sources stays off the interrupt controller.  A ring endpoint
// writes only what the firmware programmed into it: no ring ever
// interrupts with its MSI disabled.
TEST(WlanfwExtE2E, RingAndMacInterruptsArriveAsMsisAndNeverOnAControllerLine)
{
    const std::string log = test_support::run_path("ext_msi_lines.log");
    unlink(log.c_str());
    run x = start("ext_msi", "A", {{"WLANFW_EXT_MSI_LOG", log}});
    int code = 0;
    const std::string out = finish(x, &code);
    ASSERT_EQ(code, 0) << out;
    expect_default_scenario(out, "instance 0x6101");
    const std::string text = test_support::shell_output("cat " + log);

    struct source {
        const char *name;
        uint32_t line;
        int engine; /* the engine source; -1: a ring endpoint */
    };
    const source sources[] = {
        {"MAC 0 summary", wlanfw_int_desc::k_mac0_intr_line, EXT_IE_PMAC0},
        {"transmit status", wlanfw_int_desc::k_tx_status_intr_line, EXT_IE_TX_STATUS},
        {"receive status", hw_rx_status::STATUS_LINE, EXT_IE_RX_STATUS},
        {"transmit completion status", hw_air::STATUS_LINE, EXT_IE_TX_COMPL},
        {"TCL output ring", hw_host_data::FW_LINE, -1},
        {"TQM command ring 3 room", hw_tqm::LINE_ROOM0, -1},
        {"TQM status ring 7", hw_tqm::LINE_STATUS0, -1},
        {"WBM release ring", hw_wbm::REL_BUF_LINE, -1},
    };
    std::set<uint32_t> datas;
    const std::regex line_re("line (\\d+): msi 0x([0-9a-f]+) 0x([0-9a-f]+)");
    for (const source &s : sources) {
        SCOPED_TRACE(s.name);
        uint32_t n = 0, data = 0;
        bool one_data = true;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), line_re); it != std::sregex_iterator(); ++it) {
            if (std::stoul((*it)[1]) != s.line)
                continue;
            EXPECT_EQ(std::stoul((*it)[2], nullptr, 16), EXT_MSI_DOORBELL_LO);
            const uint32_t d = static_cast<uint32_t>(std::stoul((*it)[3], nullptr, 16));
            one_data = one_data && (n == 0 || d == data);
            data = d;
            n++;
        }
        EXPECT_GT(n, 0u) << text;
        EXPECT_TRUE(one_data) << text;
        /* The engine's interrupts lie above the driver's base. */
        EXPECT_GE(data, ROOTPD_MHI_MSI_BASE);
        EXPECT_LT(data, ROOTPD_MHI_MSI_BASE + EXT_IE_SOURCES);
        if (s.engine >= 0)
            EXPECT_EQ(data, ROOTPD_MHI_MSI_BASE + static_cast<uint32_t>(s.engine));
        EXPECT_TRUE(datas.insert(data).second) << "two sources share MSI data 0x" << std::hex << data;
        EXPECT_EQ(wlanhost_lines::count_of(text, "line " + std::to_string(s.line) + ": controller"), 0u) << text;
    }
    EXPECT_EQ(wlanhost_lines::count_of(text, "no msi"), 0u) << text;
}

// Beside the integrated image in a multi-link access point, the attached
// chip's multi-link doorbells arrive as MSIs of their own too (the
// doorbell groups the scenario rings), never on their controller lines,
// and the multi-link scenario passes.
TEST(WlanfwExtE2E, TheMultiLinkDoorbellsArriveAsMsis)
{
    const std::string log = test_support::run_path("ext_msi_mlo.log");
    unlink(log.c_str());
    setenv("WLANFW_EXT_MSI_LOG", log.c_str(), 1);
    const wlanhost_lines::run_result r = wlanhost_lines::run("ext_msi_mlo", {"--mlo", "--ext", "A", "--station-mld"});
    unsetenv("WLANFW_EXT_MSI_LOG");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("== summary: passed: "), std::string::npos) << r.out;
    const std::string text = test_support::shell_output("cat " + log);
    std::set<std::string> datas;
    const uint32_t first = wlanfw_int_desc::k_mlo_doorbell_first_line;
    const std::regex msi_re("line (\\d+): msi 0x([0-9a-f]+) 0x([0-9a-f]+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), msi_re); it != std::sregex_iterator(); ++it) {
        const uint32_t group = static_cast<uint32_t>(std::stoul((*it)[1])) - first;
        if (group >= EXT_IE_DOORBELLS)
            continue;
        EXPECT_EQ(std::stoul((*it)[2], nullptr, 16), EXT_MSI_DOORBELL_LO);
        /* Each group its own data: group k is the engine's doorbell source k. */
        EXPECT_EQ(std::stoul((*it)[3], nullptr, 16), ROOTPD_MHI_MSI_BASE + EXT_IE_DOORBELL0 + group);
        datas.insert((*it)[3]);
    }
    EXPECT_GE(datas.size(), 1u) << text;
    for (uint32_t k = 0; k < EXT_IE_DOORBELLS; k++)
        EXPECT_EQ(wlanhost_lines::count_of(text, "line " + std::to_string(first + k) + ": controller"), 0u) << text;
    EXPECT_EQ(wlanhost_lines::count_of(text, "no msi"), 0u) << text;
}

}  // namespace wlanfw_ext_e2e
