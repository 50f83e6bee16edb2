// The PCIe-radio image started as the root domain starts it, with the
// stand-ins' trace: its MHI bring-up as the root domain's drivers and the
// chip model record it, in order, the always-on core's program running as
// a process of its own (its start-up log decoded through aonfw.elf to the
// end of its lists), its MHI device brought from RESET through READY to
// M0 by the root domain's driver, and that process stopped and reaped with
// the image, whether the root domain stops it or it stops on a fatal error.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/aon_log.h"
#include "host/image_proc.h"
#include "tests/support/pcie_image.h"

using namespace std::chrono_literals;

namespace {

std::unique_ptr<host::image_proc> start(std::map<std::string, std::string> env = {})
{
    env["KORA_TRACE"] = "1";
    auto p = host::image_proc::start(WLANFW_PCIE_PATH, {}, env);
    EXPECT_TRUE(p);
    return p;
}

// The always-on core's last start-up write: its stage word at 9.
const char k_aon_lists_done[] = "kora: hw_aon: aonfw write 0x01a00804 = 0x00000009";

// Index of the first line at or after from that holds every one of texts,
// or -1.
int find(const std::vector<std::string> &lines, int from, std::initializer_list<std::string> texts)
{
    for (size_t i = static_cast<size_t>(from); i < lines.size(); i++) {
        bool all = true;
        for (const auto &t : texts)
            all = all && lines[i].find(t) != std::string::npos;
        if (all)
            return static_cast<int>(i);
    }
    return -1;
}

int aon_pid(const std::vector<std::string> &lines)
{
    const std::string mark = "kora: hw_aon: aonfw started: process id ";
    for (const auto &l : lines)
        if (l.rfind(mark, 0) == 0)
            return std::stoi(l.substr(mark.size()));
    return -1;
}

// Whether a process with this id exists at all (a zombie included).
bool exists(int pid) { return std::ifstream("/proc/" + std::to_string(pid) + "/stat").good(); }

std::string file_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

uint32_t fnv1a(const std::vector<uint8_t> &b)
{
    uint32_t h = 2166136261u;
    for (uint8_t c : b)
        h = (h ^ c) * 16777619u;
    return h;
}

// The always-on core's log records in the trace, decoded.
std::vector<std::string> aon_texts(const std::vector<std::string> &lines, const host::aon_log_decoder &dec)
{
    const std::regex log_re("kora: hw_aon: aonfw log [0-9]+ us 0x([0-9a-f]{8})((?: 0x[0-9a-f]+)*)$");
    std::vector<std::string> texts;
    for (const auto &l : lines) {
        std::smatch m;
        if (!std::regex_search(l, m, log_re))
            continue;
        std::vector<uint32_t> args;
        std::istringstream in(m[2].str());
        std::string a;
        while (in >> a)
            args.push_back(static_cast<uint32_t>(std::stoul(a, nullptr, 16)));
        auto t = dec.format(static_cast<uint32_t>(std::stoul(m[1].str(), nullptr, 16)), args);
        texts.push_back(t ? *t : "(undecodable)");
    }
    return texts;
}

std::string hex8(uint32_t v)
{
    char t[16];
    snprintf(t, sizeof t, "0x%08x", v);
    return t;
}

TEST(WlanfwPcieMhi, TheBringUpLoadsTheAlwaysOnFirmwareWhichRunsAsItsOwnProcess)
{
    if (!pcie_image::have_nm())
        GTEST_SKIP() << "nm is not installed";
    std::string why;
    auto area = pcie_image::area(WLANFW_PCIE_PATH, &why);
    ASSERT_EQ(area.size(), pcie_image::AREA_BYTES) << why;
    auto p = start();
    ASSERT_TRUE(p->wait_for_line(true, "kora: hw_chip: identity read SOC_HW_VERSION", 60s)) << p->err();
    ASSERT_TRUE(p->wait_for_line(true, k_aon_lists_done, 60s)) << p->err();
    ASSERT_TRUE(p->wait_for_line(true, "kora: hwio write 0x20000868 = 0x00000000", 60s)) << p->err();
    auto lines = p->err_lines();

    // The bring-up, in order, as the drivers and the chip model traced it.
    std::ifstream prog(AONFW_PATH, std::ios::binary | std::ios::ate);
    const long prog_bytes = static_cast<long>(prog.tellg());
    char exec[64];
    snprintf(exec, sizeof exec, "): an executable of 0x%lx bytes", prog_bytes);
    const std::vector<std::vector<std::string>> order = {
        {"kora: mhi: method 259 (0x00000003)"},
        {"kora: pcie_host: method 256 (0x00000003)"},
        {"kora: mhi: method 256 (0x3000110b, "},
        {"kora: mhi: callback thread: notification type 3, status 0, channel 0, event 0"},
        {"kora: mhi: method 257 (", ") on the callback thread"},
        {"kora: mhi: method 361 ("},
        {"kora: hwio write 0x20000820 = 0x0b8e0040"},
        {"kora: mhi: method 358 ("},
        {"kora: hwio write 0x20000864 = 0x00000040"},
        {"kora: hw_chip: boot interface armed"},
        {"kora: interrupt 325 registered by thread "},
        {"kora: map \"USER_PD_HEAP\" at 0x4bd60000 (0x30000 bytes, offset 0x0, attributes 0x10003, permissions 0x14)"},
        {"kora: mhi: method 357 (0x00000000, 0x4bd60000, 0x00000000, 0x00030000)"},
        {"kora: mhi: transfer of 0x30000 bytes (FNV-1a " + hex8(fnv1a(area)) + exec},
        {"kora: hw_aon: aonfw started: process id "},
        {"kora: hw_chip: MSI vector 5 raised as interrupt 325"},
        {"kora: hw_chip: identity read HWREVNUM = 0x020126e1"},
        {"kora: hw_chip: identity read SOC_HW_VERSION = 0x40170201"},
    };
    int at = 0;
    for (const auto &texts : order) {
        int i = -1;
        if (texts.size() == 1)
            i = find(lines, at, {texts[0]});
        else
            i = find(lines, at, {texts[0], texts[1]});
        ASSERT_GE(i, 0) << "missing, or out of order: " << texts[0] << "\n" << p->err();
        at = i + 1;
    }
    // The handler acknowledged the load's interrupt: it masked the status
    // it read, cleared that status and unmasked.  The status holds the
    // load's bit, and the execution-environment change's as well when that
    // came while the handler still served the load.
    int msi = find(lines, 0, {"kora: hw_chip: MSI vector 5 raised"});
    const std::string mask_write = "kora: hwio write 0x20000868 = ";
    int masked = find(lines, msi, {mask_write});
    ASSERT_GE(masked, 0) << p->err();
    const std::string read = lines[masked].substr(lines[masked].find(mask_write) + mask_write.size());
    const uint32_t status = static_cast<uint32_t>(std::stoul(read, nullptr, 16));
    EXPECT_EQ(status & 1u, 1u) << lines[masked];
    int cleared = find(lines, masked, {"kora: hwio write 0x2000086c = " + hex8(status)});
    ASSERT_GE(cleared, 0) << p->err();
    EXPECT_GE(find(lines, cleared, {"kora: hwio write 0x20000868 = 0x00000000"}), 0) << p->err();

    // The core is a process of its own, the image's child.
    int pid = aon_pid(lines);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(file_text("/proc/" + std::to_string(pid) + "/cmdline"), std::string("aonfw\0", 6));
    std::istringstream stat(file_text("/proc/" + std::to_string(pid) + "/stat"));
    std::string f_pid, comm, state;
    int ppid = 0;
    stat >> f_pid >> comm >> state >> ppid;
    EXPECT_EQ(ppid, p->pid());

    // Its start-up log and progress words decode to the end of its lists.
    auto dec = host::aon_log_decoder::load(AONFW_ELF_PATH, &why);
    ASSERT_TRUE(dec.has_value()) << why;
    std::vector<std::string> texts = aon_texts(lines, *dec), steps;
    const std::regex step_re("kora: hw_aon: aonfw write 0x01a00800 = 0x([0-9a-f]{8})");
    for (const auto &l : lines) {
        std::smatch m;
        if (std::regex_search(l, m, step_re)) {
            uint32_t addr = static_cast<uint32_t>(std::stoul(m[1].str(), nullptr, 16));
            steps.push_back(addr == 0 ? "0" : dec->function_at(addr));
        }
    }
    int t = 0;
    for (const char *want : {"Exit: XMLH_LINK_UP",
                             "Endpoint deassert WAKE",
                             "L1_INACTIVITY_TIME set to 32us",
                             "L0s_INACTIVITY_TIME set to 6us"}) {
        auto it = std::find(texts.begin() + t, texts.end(), want);
        ASSERT_NE(it, texts.end()) << want;
        t = static_cast<int>(it - texts.begin()) + 1;
    }
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps.front(), "_Z9tlmm_initv");
    EXPECT_EQ(steps[steps.size() - 2], "_Z21aon_msst6_wakeup_initv");
    EXPECT_EQ(steps.back(), "0");

    // The root domain stops the image: the core ends with it, reaped.
    ASSERT_TRUE(p->kill(SIGTERM));
    auto code = p->wait_exit(60s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    EXPECT_GE(find(p->err_lines(),
                   0,
                   {"kora: hw_aon: aonfw process " + std::to_string(pid) + " stopped with the domain and reaped"}),
              0)
        << p->err();
    EXPECT_FALSE(exists(pid));
}

TEST(WlanfwPcieMhi, AFatalStopEndsTheAlwaysOnCoreToo)
{
    auto p = start();
    ASSERT_TRUE(p->wait_for_line(true, k_aon_lists_done, 60s)) << p->err();
    // The load has ended (the chip identity is read after it): a stop
    // before would end the transfer's wait for a core that is going.
    ASSERT_TRUE(p->wait_for_line(true, "kora: hw_chip: identity read SOC_HW_VERSION", 60s)) << p->err();
    int pid = aon_pid(p->err_lines());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(p->kill(SIGUSR1));
    auto code = p->wait_exit(60s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 3);
    EXPECT_TRUE(p->record().has_value());
    EXPECT_GE(find(p->err_lines(),
                   0,
                   {"kora: hw_aon: aonfw process " + std::to_string(pid) + " stopped with the domain and reaped"}),
              0)
        << p->err();
    EXPECT_FALSE(exists(pid));
}

TEST(WlanfwPcieMhi, Domain2LoadsNothing)
{
    auto p = start({{"KORA_PROCESS_ID", "2"}});
    ASSERT_TRUE(p->wait_for_line(true, "kora: prd: opened", 60s)) << p->err();
    EXPECT_LT(find(p->err_lines(), 0, {"USER_PD_HEAP"}), 0);
    EXPECT_LT(find(p->err_lines(), 0, {"kora: hw_aon: aonfw started"}), 0);
    ASSERT_TRUE(p->kill(SIGTERM));
    EXPECT_EQ(p->wait_exit(60s), std::optional<int>(0));
}

}  // namespace

TEST(WlanfwPcieMhi, TheChipsMhiDeviceGoesFromResetThroughReadyToM0AndTheImageIsToldOnce)
{
    auto p = start();
    ASSERT_TRUE(p->wait_for_line(false, "mhi: device in M0 (MHISTATUS 0x201)", 60s)) << p->out() << p->err();
    ASSERT_TRUE(p->wait_for_line(true, "kora: mhi: method 363 (", 60s)) << p->err();
    auto lines = p->err_lines();
    // The host's writes, then the reset's two MSIs on the +0x220 vector (1).
    int at = find(lines, 0, {"kora: mhi: host: contexts at 0x4ff00000, 0x4ff02000, 0x4ff03000; reset"});
    ASSERT_GE(at, 0) << p->err();
    int first = find(lines, at, {"kora: hw_aon: aonfw write 0x03e08188 = 0x00000001"});
    ASSERT_GE(first, 0) << p->err();
    int second = find(lines, first + 1, {"kora: hw_aon: aonfw write 0x03e08188 = 0x00000001"});
    ASSERT_GE(second, 0) << p->err();
    int ready = find(lines, second, {"kora: mhi: host: READY; asking for M0"});
    ASSERT_GE(ready, 0) << p->err();
    int m0 = find(lines, ready, {"kora: mhi: host: M0"});
    ASSERT_GE(m0, 0) << p->err();
    EXPECT_GE(find(lines, m0, {"kora: hw_chip: MSI vector 5 raised as interrupt 325"}), 0) << "the EE change";
    std::string why;
    auto dec = host::aon_log_decoder::load(AONFW_ELF_PATH, &why);
    ASSERT_TRUE(dec.has_value()) << why;
    auto texts = aon_texts(lines, *dec);
    int t = 0;
    for (const char *want : {"mhi_sm_run_state_machine: mhi_reset",
                             "mhi_core_reset: Resetting MHI Core",
                             "mhi_core_reset: Reset complete",
                             "State transition Ready -> M0"}) {
        auto it = std::find(texts.begin() + t, texts.end(), want);
        ASSERT_NE(it, texts.end()) << want;
        t = static_cast<int>(it - texts.begin()) + 1;
    }
    // The image passes the change on once, and nothing more comes.
    std::this_thread::sleep_for(200ms);
    int calls = 0;
    for (const auto &l : p->err_lines())
        calls += l.find("kora: mhi: method 363 (") != std::string::npos;
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(p->kill(SIGTERM));
    EXPECT_TRUE(p->wait_exit(60s).has_value());
}
