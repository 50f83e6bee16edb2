// The RU allocator's unit-test module (0x4B) driven by wlanhost's "ut"
// line, which sends the host's unit-test command 0x1F003 and waits for
// the value echo.  A static RU list is validated against the maximum
// bandwidth of the command's vdev's pdev (its log lines in the decoded
// log), a command of a vdev that names none is ignored, and a static
// list of the downlink mode places the next downlink OFDMA PPDU's users
// on its RUs, as tshark reads the HE-MU radiotap of wlanhost's capture.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/he_mu_round.h"
#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

const char *const kAp = "02:0a:f5:10:20:31";
const char *const kStations[2] = {"02:0a:f5:10:20:40", "02:0a:f5:10:20:41"};
const char *const kBusy = "02:0a:f5:10:20:43";

std::string ap_up(unsigned width)
{
    return std::string("wlan up\n"
                       "wmi init vdevs=16 peers=512\n"
                       "vdev create 0 ap mac=") +
           kAp + "\nvdev start 0 freq=5180 width=" + std::to_string(width) + "\nvdev up 0 bssid=" + kAp +
           "\npeer create 0 " + kAp + "\n";
}

/* The vdev's down flushes the binary log, which the run writes decoded. */
std::string ap_down()
{
    return std::string("peer delete 0 ") + kAp +
           "\nvdev stop 0\nvdev down 0\nlog wait\nlog write\nvdev delete 0\nwlan down\n";
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint32_t count_of(const std::string &text, const std::string &what)
{
    uint32_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

std::vector<std::string> fields_of(const std::string &line)
{
    std::vector<std::string> v;
    std::istringstream in(line);
    for (std::string x; std::getline(in, x, ',');)
        v.push_back(x);
    return v;
}

}  // namespace

TEST(RuAllocUtE2E, StaticListsAreValidatedForThePdevsBandwidthAndAnUnknownVdevIsIgnored)
{
    const std::string log = test_support::run_path("ru_alloc_ut.log");
    const std::string s = ap_up(20) +
                          "ut 0x4B 1 0 242\n"       /* one user on the 242-tone RU */
                          "ut 0x4B 1 0 242 1 106\n" /* overlaps it */
                          "ut 0x4B 1 0 5\n"         /* the 996-tone RU: none at 20 MHz */
                          "ut 0x4B 1 0 242 1\n"     /* odd */
                          "ut 0x4B 40 0 52 0 106\n" /* EHT: the 106-tone RU over the 52 */
                          "ut 0x4B 1 0 242 1 106 vdev=9\n"
                          "ut 0x4B 1 0 5 vdev=9\n"
                          "ut 0x4B 7 -15\n"
                          "ut 0x4B 7 -60 1\n" /* a wrong count */
                          "ut 0x4B 46 1\n" +
                          ap_down();
    const auto run = wlanhost_traced::run("ru_alloc_ut", s);
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0);
    const std::string l = read_file(log);
    EXPECT_EQ(count_of(l, "Incorrect Static RU allocation - ru_idx: 1 : ru_size: 3 : tx_bw: 0"), 1u) << l.size();
    EXPECT_EQ(count_of(l, "RU idx exceeds max idx - ru_idx: 0 : ru_size: 8 : tx_bw: 0"), 1u);
    EXPECT_EQ(count_of(l, "Dropping Static RU Unit Test Cmd - Num Args 3 : Max Users: 4"), 1u);
    EXPECT_EQ(count_of(l, "Incorrect Static RU allocation - ru_idx: 0 : ru_size: 3 : tx_bw: 0"), 1u);
    EXPECT_EQ(count_of(l, "Static RU"), 3u) << "only the vdev's commands reach the allocator";
    EXPECT_EQ(count_of(l, "RU idx exceeds"), 1u);
    /* Every ut line waited for its echo. */
    EXPECT_EQ(count_of(run.out, "== echo: value 0x12345678 came back"), 10u) << run.out;
}

/* Two QoS HE stations at 20 MHz and a third that keeps the transmit
 * queue busy (as in the HE air tests): while the hardware scheduler holds
 * its completions, a PPDU of the busy station is on the air and its next
 * frame waits in the queue's second command, so the two stations' frames
 * wait in the firmware and the round after the completions takes them
 * together, on the RUs of the static list.  A list of one user leaves an
 * OFDMA result of one user, which goes out as a single-user PPDU. */
TEST(RuAllocUtE2E, AStaticDownlinkListPlacesTheNextOfdmaPpdusUsersOnItsRus)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    struct static_list {
        const char *name;
        const char *words;
        /* radiotap's RU size / offset of each user: 4 the 26-tone RU, 5
         * the 52, 6 the 106; the offsets are the list's indexes.  Empty:
         * no HE-MU PPDU. */
        std::set<std::string> rus;
    };
    const static_list lists[] = {
        {"two 52-tone RUs", "1 3 52 0 52", {"0x0005/0x0003", "0x0005/0x0000"}},
        {"a 106-tone and a 26-tone RU", "1 0 106 7 26", {"0x0006/0x0000", "0x0004/0x0007"}},
        {"one user on the 242-tone RU", "1 0 242", {}},
    };
    for (const static_list &c : lists) {
        SCOPED_TRACE(c.name);
        /* The round tests downlink PPDUs: the scheduler takes no uplink
         * rounds, whose buffer-status polls would take queue slots at
         * times of their own. */
        std::string s = ap_up(20) + he_mu_round::uplink_rounds_off() + "ut 0x4B " + c.words + "\n";
        s += he_mu_round::stations_round({kStations[0], kStations[1]}, kBusy);
        s += ap_down();
        const std::string pcap = test_support::run_path("ru_alloc_ut_air.pcap");
        const auto run = wlanhost_traced::run("ru_alloc_ut_air", s, {"--pcap", pcap});
        ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0);
        std::istringstream rows(test_support::shell_output(
            "tshark -r " + pcap +
            " -T fields -E separator=, -e wlan.ra -e radiotap.he.data_5.data_bw_ru_allocation"
            " -e radiotap.he.data_2.ru_allocation_offset -e radiotap.he_mu.chan1_rus_0_index -e radiotap.mactime"
            " -e radiotap.ampdu.reference -Y 'arp && radiotap.he.data_1.ppdu_format == 2' 2>/dev/null"));
        std::map<std::string, std::vector<std::vector<std::string>>> ppdus; /* by TSF and reference */
        for (std::string line; std::getline(rows, line);) {
            auto v = fields_of(line);
            ASSERT_GE(v.size(), 6u) << line;
            ppdus[v[4] + "/" + v[5]].push_back(v);
        }
        if (c.rus.empty()) {
            EXPECT_EQ(ppdus.size(), 0u) << "a one-user result is a single-user PPDU";
            continue;
        }
        ASSERT_EQ(ppdus.size(), 1u) << "one downlink OFDMA PPDU";
        const auto &users = ppdus.begin()->second;
        ASSERT_EQ(users.size(), 2u);
        std::set<std::string> ras, rus;
        for (const auto &u : users) {
            ras.insert(u[0]);
            rus.insert(u[1] + "/" + u[2]);
            EXPECT_EQ(u[3], users[0][3]) << "one RU allocation subfield";
        }
        EXPECT_EQ(ras, (std::set<std::string>{kStations[0], kStations[1]}));
        EXPECT_EQ(rus, c.rus);
    }
}
