// wlanhost as an engineer debugging an image uses it: every event it
// decodes carries its fields, in --json and for "expect event"; a script
// that names a field an event kind lacks is refused before the image
// starts; an assertion's call chain names files of the tree; a gdb batch
// run through the command wlanhost prints, from another folder, stops in
// a WMI handler and the scenario still ends with its own verdict.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>

#include "host/image_proc.h"
#include "host/wmi_host_pdev.h"
#include "host/wmi_host_rtt.h"
#include "host/wmi_host_stats.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

using namespace std::chrono_literals;

namespace {

using test_support::lines_of;

namespace wlanlog_lines {
/* A wlanlog run: its record lines (without the "# " buffer lines). */
struct result {
    int code = -1;
    std::vector<std::string> records;
    std::string err;
};
}  // namespace wlanlog_lines

/* The source tree's root ("/.../"), from the shipped scripts' folder. */
std::string source_root()
{
    std::string d = WLANHOST_SCRIPT_DIR;
    return d.substr(0, d.size() - std::string("tools/wlanhost").size());
}

/* A loopback port nobody uses: the kernel picks one, and it is given back. */
int free_port()
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

std::string read_file(const std::string &path);

std::string write_script(const std::string &name, const std::string &text)
{
    std::string path = test_support::run_path(name);
    std::ofstream(path) << text;
    return path;
}

/* An access point with one station of the air joined, associated and
 * given its pairwise key. */
const char kKeyedStation[] = "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                             "vdev start 0 freq=5180 width=80\n"
                             "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                             "peer create 0 02:0a:f5:10:20:31\n"
                             "air place 02:0a:f5:10:20:40\n"
                             "air join 0 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                             "peer create 0 02:0a:f5:10:20:40\n"
                             "peer assoc 0 02:0a:f5:10:20:40 aid=1\n"
                             "vdev key 0 02:0a:f5:10:20:40\n";

}  // namespace

TEST(WlanhostEvents, EveryEventOfTheDefaultRunCarriesItsFields)
{
    auto r = wlanhost_lines::run("events_json", {"--json"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    size_t events = 0;
    for (const std::string &l : lines_of(r.out)) {
        if (l.find("\"kind\":\"event\"") == std::string::npos)
            continue;
        events++;
        EXPECT_NE(l.find("\"fields\":{\""), std::string::npos) << "an event without its fields: " << l;
    }
    EXPECT_GT(events, 20u);
    // The events that carried only text before, with their values.
    for (const char *f : {"\"name\":\"VDEV_INSTALL_KEY_COMPLETE_EVENTID\"",
                          "\"fields\":{\"vdev\":0,\"mac\":\"02:0a:f5:10:20:40\",\"index\":0,\"flags\":2,\"status\":0}",
                          "\"fields\":{\"subtype\":11,\"mac\":\"02:0a:f5:10:20:40\",\"dst\":\"02:0a:f5:10:20:31\","
                          "\"freq\":5180,\"rssi\":-",
                          "\"name\":\"MGMT_TX_COMPLETION_EVENTID\"",
                          "\"fields\":{\"temp\":",
                          "\"fields\":{\"services\":"})
        EXPECT_NE(r.out.find(f), std::string::npos) << f;
}

TEST(WlanhostEvents, ExpectComparesTheFieldsOfEveryKindAndRefusesAFieldAKindLacks)
{
    // The install-key completion, the management frames received (the
    // station's authentication, subtype 11, then its association request,
    // subtype 0) and their completions: each matched by its own fields.
    const std::string good = write_script("expect_fields.wlh",
                                          std::string(kKeyedStation) +
                                              "expect event 0x5003 status=0 mac=02:0a:f5:10:20:40 index=0 timeout=2s\n"
                                              "expect event 0x7001 subtype=11 mac=02:0a:f5:10:20:40 freq=5180\n"
                                              "expect event 0x7001 subtype=0 dst=02:0a:f5:10:20:31\n"
                                              "expect event 0x7006 status=0\n"
                                              "expect event 0x4008 pdev=1 timeout=100ms\n"
                                              "wlan down\n");
    auto r = wlanhost_lines::run("expect_fields", {"--quiet", "--script", good});
    // 0x4008 never came (no temperature asked): that line fails, naming
    // why; a script stops at its first failed step, so every line before
    // it passed.
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("expect_fields.wlh:16 (expect event 0x4008 pdev=1 timeout=100ms): no event 0x4008 with "
                         "pdev=1 within 100 ms"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find(" passed, 1 failed;"), std::string::npos) << r.out;

    struct bad_case {
        const char *line;
        const char *why;
    } cases[] = {
        {"expect event 0x5003 colour=1",
         "event 0x5003 (install-key completion) has no field \"colour\" (its fields: vdev, mac, index, flags, "
         "status)"},
        {"expect event 0x7001 rssi=loud", "rssi: not a number"},
        {"expect event 0x7006 ack_rssi=-40 mac=02:0a:f5:10:20:40", "has no field \"mac\" (its fields: desc, status"},
    };
    for (const bad_case &c : cases) {
        const std::string path = write_script("expect_bad.wlh", std::string(kKeyedStation) + c.line + "\n");
        auto b = wlanhost_lines::run("expect_bad", {"--script", path});
        EXPECT_EQ(b.code, 2) << c.line << "\n" << b.out << b.err;
        EXPECT_NE(b.err.find("expect_bad.wlh:12: "), std::string::npos) << b.err;
        EXPECT_NE(b.err.find(c.why), std::string::npos) << b.err;
        EXPECT_EQ(b.out.find("started "), std::string::npos) << "the image must not start: " << b.out;
    }
}

namespace {

/* A number of an event's "fields" in a --json line, or "" without it. */
std::string json_field(const std::string &line, const std::string &key)
{
    const size_t at = line.find("\"fields\":{");
    if (at == std::string::npos)
        return "";
    std::smatch m;
    const std::string fields = line.substr(at, line.find('}', at) - at);
    return std::regex_search(fields, m, std::regex("[{,]\"" + key + "\":(-?[0-9]+)")) ? m[1].str() : "";
}

/* The first number after text (a pattern) in line, or "" without it. */
std::string number_after(const std::string &line, const std::string &text)
{
    std::smatch m;
    return std::regex_search(line, m, std::regex(text + "(-?[0-9]+)")) ? m[m.size() - 1].str() : "";
}

}  // namespace

TEST(WlanhostEvents, TheRulesAndAScansChannelVisitsCarryTheFieldsTheirDecodedLinesShow)
{
    // The country's rules (the United States, number 840, FCC's DFS
    // region), then a measuring scan of one channel with an access point
    // beaconing on it: the visit's entry (flags 2) and its end (flags 1).
    const std::string script = write_script("rules_scan_fields.wlh",
                                            "wlan up\n"
                                            "wmi init vdevs=16 peers=512\n"
                                            "regdb country US\n"
                                            "expect event 0x3a001 country=840 dfs_region=1 status=0\n"
                                            "scan chanlist mhz=5180\n"
                                            "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                                            "peer create 1 02:0a:f5:10:20:32 type=1\n"
                                            "air ap 02:0a:f5:00:00:08 mhz=5180 ssid=lab interval=20\n"
                                            "scan start 1 dwell=100 flags=0x200010\n"
                                            "expect event 0x4002 freq=5180 flags=2 vdev=1\n"
                                            "expect event 0x4002 freq=5180 flags=1 vdev=1 fcs_err=0\n"
                                            "wlan down\n");
    auto r = wlanhost_lines::run("rules_scan_fields", {"--json", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    size_t rules = 0, visits = 0;
    for (const std::string &l : lines_of(r.out)) {
        if (l.find("\"name\":\"REG_CHAN_LIST_CC_EVENTID\"") != std::string::npos) {
            SCOPED_TRACE(l);
            rules++;
            // Each field as the decoded line gives it; a rule is
            // "START-END/BW@POWER+GAIN:FLAGS".
            EXPECT_EQ(json_field(l, "pdev"), number_after(l, "reg rules: pdev "));
            EXPECT_EQ(json_field(l, "country"), number_after(l, "country \\\\\"US\\\\\" \\("));
            EXPECT_EQ(json_field(l, "dfs_region"), number_after(l, "DFS region "));
            const std::string detail = l.substr(l.find("\"detail\""));
            const std::regex rule(" [0-9]+-[0-9]+/");
            const auto n =
                std::distance(std::sregex_iterator(detail.begin(), detail.end(), rule), std::sregex_iterator());
            EXPECT_GT(n, 0);
            EXPECT_EQ(json_field(l, "rules"), std::to_string(n));
        }
        if (l.find("\"name\":\"CHAN_INFO_EVENTID\"") != std::string::npos) {
            SCOPED_TRACE(l);
            visits++;
            EXPECT_EQ(json_field(l, "freq"), number_after(l, "channel info: (entry of )?"));
            EXPECT_EQ(json_field(l, "pdev"), number_after(l, "MHz on pdev "));
            EXPECT_EQ(json_field(l, "mpdu"), number_after(l, " mpdu "));
            EXPECT_EQ(json_field(l, "noise"), number_after(l, "noise "));
            EXPECT_EQ(json_field(l, "flags") == "2", l.find("channel info: entry of ") != std::string::npos);
            if (json_field(l, "flags") == "1")
                EXPECT_EQ(json_field(l, "ms"), number_after(l, "dBm, "));
        }
    }
    EXPECT_EQ(rules, 1u) << r.out;
    EXPECT_EQ(visits, 2u) << r.out;

    // A field these kinds lack: refused before the image starts, naming
    // the kind's own fields.
    struct bad_case {
        const char *line;
        const char *why;
    } cases[] = {
        {"expect event 0x4002 ssid=lab",
         "event 0x4002 (channel information) has no field \"ssid\" (its fields: freq, "},
        {"expect event 0x3a001 alpha2=1",
         "(regulatory channel list) has no field \"alpha2\" (its fields: pdev, "
         "country, "},
        {"expect event 0x1a001 bssid=02:0a:f5:00:00:01", "(channel switch) has no field \"bssid\" (its fields: mac, "},
        {"expect event 0x48001 mac=02:4d:4c:44:00:07",
         "(multi-link set-active response) has no field \"mac\" (its fields: status, ieee, mld, "},
    };
    for (const bad_case &c : cases) {
        const std::string path = write_script("fields_bad.wlh", std::string("wlan up\nwmi init\n") + c.line + "\n");
        auto b = wlanhost_lines::run("fields_bad", {"--script", path});
        EXPECT_EQ(b.code, 2) << c.line << "\n" << b.out << b.err;
        EXPECT_NE(b.err.find("fields_bad.wlh:3: "), std::string::npos) << b.err;
        EXPECT_NE(b.err.find(c.why), std::string::npos) << b.err;
        EXPECT_EQ(b.out.find("started "), std::string::npos) << "the image must not start: " << b.out;
    }
}

namespace {

/* The first hexadecimal number ("0x..") after text in line, in decimal,
 * or "" without it. */
std::string hex_after(const std::string &line, const std::string &text)
{
    std::smatch m;
    return std::regex_search(line, m, std::regex(text + "0x([0-9a-f]+)"))
               ? std::to_string(std::stoul(m[1], nullptr, 16))
               : "";
}

}  // namespace

TEST(WlanhostEvents, TheMultiLinkSetUpActiveLinksAndTeardownCarryTheirFieldsOnEachImage)
{
    // The shipped multi-link scenario, each of its answers also matched by
    // its fields on both images.
    std::string text = read_file(std::string(WLANHOST_SCRIPT_DIR) + "/mlo.wlh");
    const struct {
        const char *after, *expect;
    } adds[] = {
        {"mlo setup 0\n", "expect event 0x48002 pdev=0 status=0\n"},
        {"vdevs=1 num=2\n", "expect event 0x48001 status=0 ieee=0 active=1 inactive=0\n"},
        {"mlo teardown 0\n", "expect event 0x48003 pdev=0 status=0\n"},
    };
    for (const auto &a : adds) {
        const size_t at = text.find(a.after);
        ASSERT_NE(at, std::string::npos) << a.after;
        text.insert(at + strlen(a.after), a.expect);
    }
    const std::string script = write_script("mlo_fields.wlh", text);
    auto r = wlanhost_lines::run(
        "mlo_fields",
        {"--mlo", "--json", "--timeout", "60", "--log", test_support::run_path("mlo_fields.log"), "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::map<std::string, size_t> seen;
    for (const std::string &l : lines_of(r.out)) {
        if (l.find("\"kind\":\"event\"") == std::string::npos)
            continue;
        SCOPED_TRACE(l);
        const std::string image = l.substr(0, l.find(','));
        if (l.find("\"name\":\"MLO_SETUP_COMPLETE_EVENTID\"") != std::string::npos) {
            seen["setup " + image]++;
            EXPECT_EQ(json_field(l, "pdev"), number_after(l, "mlo setup complete: pdev "));
            EXPECT_EQ(json_field(l, "status"), number_after(l, "complete: pdev [0-9]+ status "));
            EXPECT_EQ(json_field(l, "max_peers"), number_after(l, "max ML peers "));
        } else if (l.find("\"name\":\"MLO_LINK_SET_ACTIVE_RESP_EVENTID\"") != std::string::npos) {
            seen["active " + image]++;
            EXPECT_EQ(json_field(l, "status"), number_after(l, "set active response: status "));
            EXPECT_EQ(json_field(l, "active"), hex_after(l, "vdev force active "));
            EXPECT_EQ(json_field(l, "inactive"), hex_after(l, "vdev force active 0x[0-9a-f]+ inactive "));
            EXPECT_EQ(json_field(l, "cur_active"), hex_after(l, "current active "));
            EXPECT_EQ(json_field(l, "cur_inactive"), hex_after(l, "current active 0x[0-9a-f]+ inactive "));
            EXPECT_EQ(l.find("\"mld\":"), std::string::npos) << "no MLD outside the IEEE form";
        } else if (l.find("\"name\":\"MLO_TEARDOWN_COMPLETE_EVENTID\"") != std::string::npos) {
            seen["teardown " + image]++;
            EXPECT_EQ(json_field(l, "pdev"), number_after(l, "mlo teardown complete: pdev "));
            EXPECT_EQ(json_field(l, "status"), number_after(l, "complete: pdev [0-9]+ status "));
        }
    }
    for (const char *image : {"{\"image\":\"link0\"", "{\"image\":\"link1\""})
        for (const char *kind : {"setup ", "active ", "teardown "})
            EXPECT_GE(seen[kind + std::string(image)], 1u) << kind << image << "\n" << r.out;
}

namespace {

std::string hex_of(const std::vector<uint8_t> &b)
{
    std::string h;
    char two[3];
    for (uint8_t x : b) {
        snprintf(two, sizeof two, "%02x", x);
        h += two;
    }
    return h;
}

/* A string field of a --json line's "fields", or "" without it. */
std::string json_text(const std::string &line, const std::string &key)
{
    std::smatch m;
    return std::regex_search(line, m, std::regex("\"fields\":\\{[^}]*\"" + key + "\":\"([^\"]*)\"")) ? m[1].str() : "";
}

/* The numbers after text in line, space-separated, up to the first other
 * character. */
std::vector<std::string> numbers_after(const std::string &line, const std::string &text)
{
    std::vector<std::string> out;
    const size_t at = line.find(text);
    if (at == std::string::npos)
        return out;
    std::smatch m;
    std::string rest = line.substr(at + text.size());
    while (std::regex_search(rest, m, std::regex("^ ?([0-9]+)"))) {
        out.push_back(m[1].str());
        rest = m.suffix();
    }
    return out;
}

}  // namespace

TEST(WlanhostEvents, DeviceAnswersReportFollowUpsMuEdcaAndThePeerSecurityRequestCarryTheirFields)
{
    // An access point with a station of the air and traffic, so that its
    // scheduler runs and reports its MU EDCA parameters; the device asked
    // for its pdev response (0x400c), the word query (0x1d019) and the
    // PHY's TPC statistics (0x16012, request 0x51); a statistics report
    // with the pdev counters and the vdev summary asked for by device
    // parameters 58 and 59; then a station vdev's secured 802.11az request
    // to a peer it has none for, which makes the image ask the host for
    // the peer's security parameters (0x14004).  The raw commands go as
    // the host peer's builders make them; each answer is matched by its
    // fields, and its --json fields equal its decoded line.
    host::rtt::meas_req req;
    req.req_id = 3;
    req.ch.mhz = req.ch.center_freq1 = 5180;
    host::rtt::peer pr;
    pr.mac = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x70};
    pr.frame_type = 2;
    pr.vdev_type = 2;
    pr.num_meas = 3;
    pr.meas_params1 = 11u << 8;
    pr.meas_params2 = 1u | 1u << 2; /* NTB, PASN */
    pr.az = {100, 100, 10, 20, 0, 0, 0};
    req.peers.push_back(pr);
    const std::string rtt_hex = hex_of(host::rtt::cmd_tlvs(host::rtt::message(host::rtt::meas_req_tlvs(req))));
    const std::string script =
        write_script("device_fields.wlh",
                     "wlan up\n"
                     "wmi init vdevs=16 peers=512\n"
                     "pdev param 58 1\n"
                     "pdev param 59 1\n"
                     "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                     "vdev start 0 freq=5180 width=80 streams=2\n"
                     "vdev beacon 0\n"
                     "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                     "peer create 0 02:0a:f5:10:20:31\n"
                     "rx rings buffers=128 dest=256\n"
                     "air place 02:0a:f5:10:20:40\n"
                     "air join 0 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                     "peer create 0 02:0a:f5:10:20:40\n"
                     "peer assoc 0 02:0a:f5:10:20:40 aid=1\n"
                     "peer set 0 02:0a:f5:10:20:40 3 1\n"
                     "data arp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 expect=completed\n"
                     "wmi raw 0x400c " +
                         hex_of(host::wmi_pdev_words_tlvs(0x400C, {1})) +
                         "\n"
                         "expect event 0x4001 pdev=1 freq=5180\n"
                         "wmi raw 0x1d019 " +
                         hex_of(host::wmi_pdev_words_tlvs(0x1D019, {0x5A17})) +
                         "\n"
                         "expect event 0x1d01d value=23063\n"
                         "wmi raw 0x16012 " +
                         hex_of(host::wmi_halphy_stats_tlvs(1, 0x51, 1, {1})) +
                         "\n"
                         "expect event 0x1600f request=81 pdev=1 index=0\n"
                         "expect event 0x1600f request=81 index=3\n"
                         "wmi stats 2 vdev=0\n"
                         "expect event 0x1d010 vdevs=1 vdev=0\n"
                         "expect event 0x1d00f\n"
                         "expect event 0x1d01e pdev=1 timeout=6s\n"
                         "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                         "vdev start 1 freq=5180 width=20\n"
                         "peer create 1 02:0a:f5:00:00:01 type=1\n"
                         "vdev up 1 aid=1 bssid=02:0a:f5:00:00:01\n"
                         "peer assoc 1 02:0a:f5:00:00:01 aid=1\n"
                         "wmi raw 0x27001 " +
                         rtt_hex +
                         "\n"
                         "expect event 0x14004 vdev=1 peers=1 self=02:0a:f5:10:20:32 mac=02:0a:f5:10:20:70 mode=1 "
                         "responder=0\n"
                         "wlan down\n");
    auto r = wlanhost_lines::run("device_fields", {"--json", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::map<std::string, size_t> seen;
    for (const std::string &l : lines_of(r.out)) {
        if (l.find("\"kind\":\"event\"") == std::string::npos)
            continue;
        SCOPED_TRACE(l);
        if (l.find("\"name\":\"PDEV_TPC_CONFIG_EVENTID\"") != std::string::npos) {
            seen["pdev response"]++;
            EXPECT_EQ(json_field(l, "pdev"), number_after(l, "pdev response: pdev "));
            EXPECT_EQ(json_field(l, "freq"), number_after(l, "pdev response: pdev [0-9]+ "));
            EXPECT_EQ(json_field(l, "flags"), hex_after(l, "channel word "));
            EXPECT_EQ(json_field(l, "value"), hex_after(l, "device word "));
        } else if (l.find("\"name\":\"PDEV_1D019_RESP_EVENTID\"") != std::string::npos) {
            seen["word query"]++;
            EXPECT_EQ(json_field(l, "value"), hex_after(l, "word query answer: "));
        } else if (l.find("\"name\":\"TPC_STATS_EXT_EVENTID\"") != std::string::npos) {
            seen["tpc"]++;
            EXPECT_EQ(json_field(l, "request"), number_after(l, "tpc stats request "));
            EXPECT_EQ(json_field(l, "pdev"), number_after(l, "tpc stats request [0-9]+ pdev "));
            EXPECT_EQ(json_field(l, "index"), number_after(l, "pdev [0-9]+ event "));
            // A count the line leaves out is 0.
            auto count_before = [&l](const std::string &what) {
                std::smatch m;
                return std::regex_search(l, m, std::regex(" ([0-9]+) " + what)) ? m[1].str() : "0";
            };
            EXPECT_EQ(json_field(l, "reg_powers"), count_before("regulatory powers"));
            EXPECT_EQ(json_field(l, "rate_powers"), count_before("rate powers"));
            EXPECT_EQ(json_field(l, "ctl_bytes"), count_before("CTL bytes"));
        } else if (l.find("\"name\":\"VDEV_SUMMARY_EVENTID\"") != std::string::npos) {
            seen["summary"]++;
            EXPECT_EQ(json_field(l, "vdevs"), number_after(l, "vdev summary: "));
            EXPECT_EQ(json_field(l, "vdev"), number_after(l, "vdevs; vdev "));
            EXPECT_EQ(json_field(l, "busy"), number_after(l, " busy "));
        } else if (l.find("\"name\":\"PDEV_COUNTERS_EVENTID\"") != std::string::npos) {
            seen["counters"]++;
            const std::vector<std::string> c = numbers_after(l, "pdev counters:");
            ASSERT_EQ(c.size(), 5u);
            for (size_t k = 0; k < 5; k++)
                EXPECT_EQ(json_field(l, "c" + std::to_string(k + 1)), c[k]);
        } else if (l.find("\"name\":\"MUEDCA_PARAMS_CONFIG_EVENTID\"") != std::string::npos) {
            seen["mu edca"]++;
            EXPECT_EQ(json_field(l, "pdev"), number_after(l, "mu edca pdev "));
            for (const char *what : {"aifsn", "ecwmin", "ecwmax", "timer"}) {
                const std::vector<std::string> v = numbers_after(l, std::string(" ") + what);
                ASSERT_EQ(v.size(), 4u) << what;
                const char *acs[] = {"be", "bk", "vi", "vo"};
                for (size_t ac = 0; ac < 4; ac++)
                    EXPECT_EQ(json_field(l, std::string(what) + "_" + acs[ac]), v[ac]) << what << acs[ac];
            }
        } else if (l.find("\"name\":\"RTT_11AZ_ISTA_REQ_PEER_SEC_PARAMS_EVENTID\"") != std::string::npos) {
            seen["peer security"]++;
            EXPECT_EQ(json_field(l, "vdev"), number_after(l, "rtt peer security request: vdev "));
            EXPECT_EQ(json_text(l, "self"), "02:0a:f5:10:20:32");
            EXPECT_NE(l.find("self " + json_text(l, "self") + " peer " + json_text(l, "mac") + " mode " +
                             json_field(l, "mode")),
                      std::string::npos);
        }
    }
    EXPECT_EQ(seen["pdev response"], 1u) << r.out;
    EXPECT_EQ(seen["word query"], 1u);
    EXPECT_EQ(seen["tpc"], 4u);
    EXPECT_GE(seen["summary"], 1u);
    EXPECT_GE(seen["counters"], 1u);
    EXPECT_GE(seen["mu edca"], 1u);
    EXPECT_EQ(seen["peer security"], 1u);

    // Fields these kinds lack: refused before the image starts.
    struct bad_case {
        const char *line;
        const char *why;
    } cases[] = {
        {"expect event 0x1d01e aifsn=3", "(MU EDCA parameters) has no field \"aifsn\" (its fields: pdev, aifsn_be, "},
        {"expect event 0x14004 peer=02:0a:f5:10:20:70",
         "(peer security request) has no field \"peer\" (its fields: vdev, peers, self, mac, "},
        {"expect event 0x1d00f c6=0", "(pdev counters) has no field \"c6\" (its fields: c1, c2, c3, c4, c5)"},
        {"expect event 0x4001 mhz=5180", "(pdev response) has no field \"mhz\" (its fields: value, freq, flags, pdev)"},
    };
    for (const bad_case &c : cases) {
        const std::string path = write_script("device_bad.wlh", std::string("wlan up\nwmi init\n") + c.line + "\n");
        auto b = wlanhost_lines::run("device_bad", {"--script", path});
        EXPECT_EQ(b.code, 2) << c.line << "\n" << b.out << b.err;
        EXPECT_NE(b.err.find("device_bad.wlh:3: "), std::string::npos) << b.err;
        EXPECT_NE(b.err.find(c.why), std::string::npos) << b.err;
        EXPECT_EQ(b.out.find("started "), std::string::npos) << "the image must not start: " << b.out;
    }
}

TEST(WlanhostCrash, AnAssertionsCallChainNamesFilesOfTheTreeAndItsHeadlineBothPlaces)
{
    if (!FW_DEBUG_INFO)
        GTEST_SKIP() << "the image carries no debug information: no source places to check";
    const std::string script = write_script("assert_paths.wlh", "wlan up\nwmi init\nwmi assert\n");
    const std::string rec = test_support::run_path("assert_paths.rec");
    auto r = wlanhost_lines::run("assert_paths", {"--quiet", "--script", script, "--exit-record", rec});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // The headline: the record's module and line, then where the
    // assertion stands in this tree.
    const std::string head = "  assertion failed: \"Assertion type != WMI_RECOVERY_TEST_ASSERT_NOW failed\" at "
                             "wlan_wmi:1748 (hostif/wmi/wmi_svc.cpp:";
    EXPECT_NE(r.out.find(head), std::string::npos) << r.out;

    // wlanhost's print and wlancrash's decode of the saved record: every
    // file of the call chain is a file of the tree.
    auto c = host::image_proc::start(WLANCRASH_PATH, {"--image", WLANFW_INT_PATH, rec});
    ASSERT_TRUE(c);
    ASSERT_EQ(c->wait_exit(120s), 0) << c->out() << c->err();
    EXPECT_NE(c->out().find(head), std::string::npos) << c->out();
    for (const std::string &out : {r.out, c->out()}) {
        size_t files = 0;
        for (const std::string &l : lines_of(out)) {
            if (l.find("    #") == std::string::npos && l.find("called from ") == std::string::npos)
                continue;
            for (size_t at = l.find(" at "); at != std::string::npos; at = l.find(" at ", at + 4)) {
                const size_t colon = l.find(':', at + 4);
                const std::string file = l.substr(at + 4, colon - at - 4);
                struct stat st;
                EXPECT_EQ(stat((source_root() + file).c_str(), &st), 0) << file << " in: " << l;
                files++;
            }
        }
        EXPECT_GT(files, 10u) << out;
    }
}

TEST(WlanhostGdb, ABatchRunStopsInAWmiHandlerAndTheScenarioEndsWithItsVerdict)
{
    if (test_support::shell_output("command -v gdb").empty())
        GTEST_SKIP() << "gdb is not installed";
    const int port = free_port();
    ASSERT_GT(port, 0);
    const std::string script = write_script("gdb_batch.wlh", "wlan up\nwmi init\nwmi echo 5\nsleep 300ms\nwlan down\n");
    auto p = wlanhost_run::start({"--quiet",
                                  "--gdb",
                                  std::to_string(port),
                                  "--script",
                                  script,
                                  "--log",
                                  test_support::run_path("gdb_batch.log"),
                                  WLANFW_INT_PATH});
    ASSERT_TRUE(p);
    auto line = p->wait_for_line(false, "target remote", 60s);
    if (!line) {
        auto code = p->wait_exit(60s);
        if (code == 2 && p->err().find("gdbserver is not installed") != std::string::npos)
            GTEST_SKIP() << p->err();
        FAIL() << p->out() << p->err();
    }
    // The command as printed, run from the root folder: a breakpoint on the
    // echo command's handler, the backtrace there, then the image left to
    // run on.
    const size_t at = line->find("gdb -ex ");
    ASSERT_NE(at, std::string::npos) << *line;
    const std::string gdb = "cd / && timeout 300 " + line->substr(at) +
                            " -batch -ex 'break wlan_wmi_echo_cmd_handler' -ex continue -ex bt -ex delete"
                            " -ex detach 2>&1";
    const std::string out = test_support::shell_output(gdb);
    EXPECT_NE(out.find("hit Breakpoint 1, wlan_wmi_echo_cmd_handler"), std::string::npos) << out;
    EXPECT_NE(out.find(" in wmi_dispatch_cmd "), std::string::npos) << out;
    EXPECT_EQ(out.find("No such file or directory"), std::string::npos) << "the sources are found: " << out;
    EXPECT_EQ(out.find("Reading /"), std::string::npos) << "no remote reads of the host's libraries: " << out;
    auto code = p->wait_exit(120s);
    ASSERT_TRUE(code.has_value()) << p->out();
    EXPECT_EQ(*code, 0) << p->out() << p->err();
    EXPECT_NE(p->out().find("== echo: value 0x00000005 came back"), std::string::npos) << p->out();
    EXPECT_NE(p->out().find("gdbserver ended with exit code "), std::string::npos) << p->out();
    EXPECT_NE(p->out().find("== summary: passed: "), std::string::npos) << p->out();
}

namespace {

/* The shipped scenario scripts, by name. */
std::vector<std::string> shipped_scripts()
{
    std::vector<std::string> names;
    for (const std::string &f : lines_of(test_support::shell_output(std::string("ls ") + WLANHOST_SCRIPT_DIR)))
        if (f.size() > 4 && f.compare(f.size() - 4, 4, ".wlh") == 0)
            names.push_back(f);
    return names;
}

std::string read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(WlanhostSuite, RunsEveryShippedScenarioAgainstAFreshImageAndWritesItsReport)
{
    const std::string report = test_support::run_path("shipped_suite.xml");
    unlink(report.c_str());
    auto p = wlanhost_run::start(
        {"--suite", WLANHOST_SCRIPT_DIR, "--junit", report, "--timeout", "60", "--seed", "7", WLANFW_INT_PATH});
    ASSERT_TRUE(p);
    auto code = p->wait_exit(1800s);
    ASSERT_TRUE(code.has_value()) << p->out();
    EXPECT_EQ(*code, 0) << p->out() << p->err();
    const std::vector<std::string> scripts = shipped_scripts();
    ASSERT_GE(scripts.size(), 2u);
    const std::string xml = read_file(report);
    std::vector<std::string> lines = lines_of(p->out());
    ASSERT_EQ(lines.size(), scripts.size() + 2) << p->out();
    for (size_t i = 0; i < scripts.size(); i++) {
        SCOPED_TRACE(scripts[i]);
        // In name order, each its own run with its own image.
        EXPECT_EQ(lines[i].rfind("PASS " + scripts[i] + " (", 0), 0u) << lines[i];
        const size_t at = xml.find("name=\"" + scripts[i] + "\"");
        ASSERT_NE(at, std::string::npos) << xml.substr(0, 2000);
        const std::string one = xml.substr(at, xml.find("</testcase>", at) - at);
        EXPECT_NE(one.find("<system-out>[ "), std::string::npos);
        EXPECT_NE(one.find("== summary: passed: "), std::string::npos);
        EXPECT_EQ(one.find("<failure"), std::string::npos);
    }
    EXPECT_EQ(lines[scripts.size()], "== suite: " + std::to_string(scripts.size()) + " passed, 0 failed");
    EXPECT_EQ(lines[scripts.size() + 1], "== suite report: " + report);
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites tests=\"" +
                            std::to_string(scripts.size()) + "\" failures=\"0\" ",
                        0),
              0u)
        << xml.substr(0, 300);
}

TEST(WlanhostSuite, AFailingScenarioIsReportedAndABadFolderRefused)
{
    const std::string dir = test_support::run_path("suite_mixed");
    test_support::shell_output("rm -rf " + dir + " && mkdir -p " + dir + "/empty");
    write_script("suite_mixed/a_good.wlh", "wlan up\nwmi echo 9\nwlan down\n");
    write_script("suite_mixed/b_late.wlh", "wlan up\nexpect event 0x4008 timeout=100ms\nwlan down\n");
    write_script("suite_mixed/c_bad.wlh", "wlan up\nexpect event 0x5003 colour=1\n");
    write_script("suite_mixed/notes.txt", "not a scenario\n");
    const std::string report = dir + "/r.xml";
    auto p = wlanhost_run::start({"--suite", dir, "--junit", report, WLANFW_INT_PATH});
    ASSERT_TRUE(p);
    auto code = p->wait_exit(600s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 1) << p->out();
    EXPECT_TRUE(
        wlanhost_lines::in_order(p->out(),
                                 {"PASS a_good.wlh (",
                                  "FAIL b_late.wlh (",
                                  "): wlanhost: ",
                                  "b_late.wlh:2 (expect event 0x4008 timeout=100ms): no event 0x4008 within 100 ms\n",
                                  "FAIL c_bad.wlh (",
                                  "c_bad.wlh:2: event 0x5003 (install-key completion) has no field \"colour\"",
                                  "== suite: 1 passed, 2 failed\n"}));
    EXPECT_EQ(p->out().find("notes.txt"), std::string::npos) << p->out();
    const std::string xml = read_file(report);
    EXPECT_NE(xml.find("<testsuites tests=\"3\" failures=\"2\" "), std::string::npos) << xml;
    EXPECT_NE(xml.find("<failure message=\"wlanhost: "), std::string::npos) << xml;
    EXPECT_NE(xml.find("has no field &quot;colour&quot;"), std::string::npos) << xml;

    // A folder without scripts, or none at all: one line, exit 2.
    for (const std::string &bad : {dir + "/empty", dir + "/missing"}) {
        auto b = wlanhost_run::start({"--suite", bad, "--junit", report, WLANFW_INT_PATH});
        ASSERT_TRUE(b);
        EXPECT_EQ(b->wait_exit(60s), 2) << bad;
        EXPECT_EQ(lines_of(b->err()).size(), 1u) << b->err();
        EXPECT_EQ(b->err().rfind("wlanhost: --suite: ", 0), 0u) << b->err();
    }
}

namespace {

/* A run's printed lines with what the machine gives each run anew taken
 * out: the image's process id, the host link's socket name (a fresh
 * temporary name), the image's own lines, which come through a pipe of
 * their own and fall among the host's as it delivers them, and what the binary log's closing flush brought (the flush
 * after the WLAN goes down races the host's end: its completion, the
 * record count, and the summary's event and record counts and real
 * seconds). */
std::string repeatable_part(const std::string &out)
{
    std::string keep;
    for (std::string l : lines_of(out)) {
        if (l.find("] image: ") != std::string::npos || l.find("] image (stderr): ") != std::string::npos)
            continue;
        if (l.find("DEBUG_MESG_FLUSH_COMPLETE_EVENTID") != std::string::npos ||
            l.find("binary log flush complete") != std::string::npos || l.find("== binary log: ") != std::string::npos)
            continue;
        l = std::regex_replace(l, std::regex(", pid [0-9]+$"), ", pid N");
        l = std::regex_replace(l, std::regex("host link \"[^\"]*\""), "host link \"L\"");
        l = std::regex_replace(
            l, std::regex("; [0-9]+ events; [0-9]+ log records; [0-9.]+ s$"), "; N events; N log records");
        keep += l + "\n";
    }
    return keep;
}

}  // namespace

TEST(WlanhostSeed, TheSameSeededRunOnTheVirtualClockRepeatsByteForByte)
{
    // An access point beaconing on the host's clock, answering a probe
    // request: everything it sends is on the capture, and the whole air
    // (the station's request among it) on the air's capture.  With --seed
    // on the virtual clock the clock moves only while the host waits and
    // the image has settled, so two runs see the same times: the captures
    // are equal byte for byte, times and TSFs included, and so is what the
    // host prints, time stamps included, through the WLAN's going down,
    // the image's stop and its exit.
    const std::string script = write_script("seeded.wlh",
                                            "wlan up\n"
                                            "wmi init vdevs=16 peers=512\n"
                                            "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                                            "vdev start 0 freq=5180 width=80 streams=2\n"
                                            "vdev beacon 0\n"
                                            "peer create 0 02:0a:f5:10:20:31\n"
                                            "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                                            "air beacons 0 count=3\n"
                                            "air place 02:0a:f5:10:20:40 mhz=5180\n"
                                            "air probe 02:0a:f5:10:20:40\n"
                                            "sleep 300ms\n"
                                            "air beacons 0 count=2\n"
                                            "vdev stop 0\n"
                                            "vdev down 0\n"
                                            "wlan down\n");
    // The second run repeats the first byte for byte.
    constexpr int kRuns = 2;
    std::string caps[kRuns], airs[kRuns], outs[kRuns];
    for (int i = 0; i < kRuns; i++) {
        const std::string pcap = test_support::run_path("seeded_" + std::to_string(i) + ".pcap");
        const std::string air = test_support::run_path("seeded_air_" + std::to_string(i) + ".pcap");
        unlink(pcap.c_str());
        unlink(air.c_str());
        auto r = wlanhost_lines::run(
            "seeded", {"--seed", "7", "--virtual-clock", "--pcap", pcap, "--air-pcap", air, "--script", script});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        caps[i] = read_file(pcap);
        airs[i] = read_file(air);
        outs[i] = repeatable_part(r.out);
        // Every frame the image sent is on the whole air's capture too,
        // the last beacon among them, whichever of the host's waits (the
        // WLAN's mode-off among them) read its record.
        if (test_support::have_tshark()) {
            const std::string image_tx = "-Y wlan.ta==02:0a:f5:10:20:31 -T fields -e wlan.seq -e wlan.fc.type_subtype";
            const std::vector<std::string> sent = test_support::tshark_lines(pcap, image_tx);
            EXPECT_FALSE(sent.empty()) << r.out;
            EXPECT_EQ(test_support::tshark_lines(air, image_tx), sent) << "run " << i;
        }
    }
    // The pcap header, five beacons and the response; the air's capture
    // also the station's probe request.
    EXPECT_GT(caps[0].size(), 24u + 6 * 150);
    EXPECT_GT(airs[0].size(), caps[0].size());
    for (int i = 1; i < kRuns; i++) {
        EXPECT_TRUE(caps[i] == caps[0]) << "run " << i << ": the captures differ";
        EXPECT_TRUE(airs[i] == airs[0]) << "run " << i << ": the air captures differ";
        EXPECT_EQ(outs[i], outs[0]) << "run " << i;
    }
    // The times are the virtual clock's: the run's lines reach the probe's
    // answer and the beacons after the sleep at their times on it.
    EXPECT_NE(outs[0].find("== air: probe response to 02:0a:f5:10:20:40"), std::string::npos) << outs[0];
    // The probe's wait ends at the step its answer came in, not at a later
    // interrupt of the image's own work (a log buffer's upload).
    for (int i = 0; i < kRuns; i++) {
        std::string sent, seen;
        for (const std::string &l : lines_of(outs[i])) {
            if (sent.empty() && l.find("<- air tx ") != std::string::npos &&
                l.find(" fc 0x5000 ra 02:0a:f5:10:20:40 ") != std::string::npos)
                sent = l.substr(0, l.find(']') + 1);
            if (seen.empty() && l.find("== air: probe response to 02:0a:f5:10:20:40") != std::string::npos)
                seen = l.substr(0, l.find(']') + 1);
        }
        EXPECT_FALSE(sent.empty()) << outs[i];
        EXPECT_EQ(seen, sent) << "run " << i;
    }
    EXPECT_NE(outs[0].find("== air: 2 beacons of vdev 0"), std::string::npos) << outs[0];
    EXPECT_NE(outs[0].find("== WLAN is down"), std::string::npos) << outs[0];
    EXPECT_NE(outs[0].find("image ended with exit code 0"), std::string::npos) << outs[0];
    EXPECT_NE(outs[0].find("== summary: passed"), std::string::npos) << outs[0];
}

TEST(WlanhostClockStep, StepsOfLongBeaconIntervalsBringOneBeaconEachAndKeepTheImageRunning)
{
    // Three steps of a 10,000 TU beacon interval (over 10 s each, far
    // beyond the timer client's 2 s bound on a notification) on the
    // standing clock, each of many legs over the image's own timers: every
    // step brings its beacon, the image goes on to the vdev's stop, the
    // WLAN's down and its exit, and the beacons' time stamps on the air lie
    // one interval apart.
    const std::string script = write_script("long_steps.wlh",
                                            "wlan up\n"
                                            "wmi init vdevs=16 peers=512\n"
                                            "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                                            "vdev start 0 freq=5180 width=80 streams=2 interval=10000\n"
                                            "vdev beacon 0\n"
                                            "peer create 0 02:0a:f5:10:20:31\n"
                                            "clock stop\n"
                                            "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                                            "clock step 0 count=3\n"
                                            "vdev stop 0\n"
                                            "vdev down 0\n"
                                            "clock run\n"
                                            "wlan down\n");
    const std::string pcap = test_support::run_path("long_steps.pcap");
    unlink(pcap.c_str());
    auto r = wlanhost_lines::run("long_steps", {"--virtual-clock", "--pcap", pcap, "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("notification took"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("== clock: 3 beacon intervals of vdev 0 moved, 3 beacons of vdev 0 reported by the air"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("== WLAN is down"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("image ended with exit code 0"), std::string::npos) << r.out;
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is missing";
    const std::vector<std::string> ts =
        test_support::tshark_lines(pcap, "-Y wlan.fc.type_subtype==8 -T fields -e wlan.fixed.timestamp");
    ASSERT_GE(ts.size(), 3u) << r.out;
    for (size_t i = ts.size() - 2; i < ts.size(); i++)
        EXPECT_EQ(std::stoull(ts[i]) - std::stoull(ts[i - 1]), 10000u * 1024u) << "beacon " << i;
}

namespace {

/* The addresses of the register writes a traced run printed. */
std::vector<uint32_t> traced_writes(const std::string &out)
{
    std::vector<uint32_t> a;
    for (const std::string &l : lines_of(out)) {
        const size_t at = l.find("kora: hwio write 0x");
        if (at != std::string::npos)
            a.push_back(static_cast<uint32_t>(std::stoul(l.substr(at + 17, 10), nullptr, 16)));
    }
    return a;
}

}  // namespace

TEST(WlanhostTrace, AFilterKeepsTheWritesOfOneRangeOrBlock)
{
    const std::string script = write_script("trace.wlh", "wlan up\nwmi init\nwlan down\n");
    auto all = wlanhost_lines::run("trace_all", {"--quiet", "--trace", "--script", script});
    ASSERT_EQ(all.code, 0) << all.out << all.err;
    const std::vector<uint32_t> every = traced_writes(all.out);
    ASSERT_GT(every.size(), 100u);
    // The 4 KiB page the first write went to, as a range.
    const uint32_t lo = every[0] & ~0xFFFu, hi = lo + 0xFFF;
    char range[32];
    snprintf(range, sizeof range, "0x%x-0x%x", lo, hi);
    auto some = wlanhost_lines::run("trace_range", {"--quiet", std::string("--trace=") + range, "--script", script});
    ASSERT_EQ(some.code, 0) << some.out << some.err;
    const std::vector<uint32_t> kept = traced_writes(some.out);
    ASSERT_FALSE(kept.empty()) << some.out;
    EXPECT_LT(kept.size(), every.size());
    for (uint32_t a : kept)
        EXPECT_TRUE(a >= lo && a <= hi) << std::hex << a;
    EXPECT_NE(some.out.find("kora: thread \""), std::string::npos) << "the rest of the trace stays";

    // A block of the hardware model by its name: writes of one range only.
    auto air = wlanhost_lines::run("trace_air", {"--quiet", "--trace=air", "--script", script});
    ASSERT_EQ(air.code, 0) << air.out << air.err;
    const std::vector<uint32_t> in_air = traced_writes(air.out);
    EXPECT_FALSE(in_air.empty()) << air.out;
    EXPECT_LT(in_air.size(), every.size());

    for (const char *bad : {"--trace=0x10-0x1", "--trace=a b", "--trace="}) {
        auto b = wlanhost_lines::run("trace_bad", {bad});
        EXPECT_EQ(b.code, 2) << bad;
        EXPECT_EQ(b.err.rfind(std::string("wlanhost: ") + bad + ": ", 0), 0u) << b.err;
        EXPECT_EQ(b.out, "");
    }
}

TEST(WlanhostOptions, ANonElfImageIsRefusedAndLogRawMakesItsFolder)
{
    const std::string text = test_support::run_path("not_an_image");
    std::ofstream(text) << "just text\n";
    ASSERT_EQ(chmod(text.c_str(), 0755), 0);
    auto p = wlanhost_run::start({text});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->wait_exit(60s), 2);
    EXPECT_EQ(p->err(), "wlanhost: image: " + text + " is not an ELF executable (nor a script starting with #!)\n");
    EXPECT_EQ(p->out(), "");

    const std::string raw = test_support::run_path("raw") + "/deeper/still";
    const std::string script = write_script("raw.wlh", "wlan up\nwmi init\nsleep 300ms\nlog write\nwlan down\n");
    auto r = wlanhost_lines::run("raw", {"--quiet", "--log-raw", raw, "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    struct stat st;
    ASSERT_EQ(stat(raw.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_NE(r.out.find(" saved in " + raw), std::string::npos) << r.out;
}

TEST(Wlanlog, FiltersTheRecordsOfARunByModuleLevelAndThreadWithTheirNames)
{
    const std::string raw = test_support::run_dir_fresh("wlanlog_raw");
    auto r = wlanhost_lines::run("wlanlog_raw", {"--quiet", "--log-raw", raw});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    auto wlanlog = [&](std::vector<std::string> args) {
        args.insert(args.end(), {WLANFW_INT_PATH, raw});
        auto p = host::image_proc::start(WLANLOG_PATH, args);
        EXPECT_TRUE(p);
        wlanlog_lines::result out;
        if (p) {
            out.code = p->wait_exit(120s).value_or(-1);
            for (const std::string &l : lines_of(p->out()))
                if (l.rfind("# ", 0) != 0)
                    out.records.push_back(l);
            out.err = p->err();
        }
        return out;
    };
    const auto all = wlanlog({});
    ASSERT_EQ(all.code, 0) << all.err;
    ASSERT_GT(all.records.size(), 500u);
    // The vdev manager's records of level 1: each names its module and
    // thread, and every such record of the whole log is there.
    size_t want = 0;
    for (const std::string &l : all.records)
        want += l.find(" wlan_vdev_mgr ") != std::string::npos && l.find(" L1 ") != std::string::npos ? 1 : 0;
    const auto some = wlanlog({"--module", "wlan_vdev_mgr", "--level", "1"});
    ASSERT_EQ(some.code, 0) << some.err;
    EXPECT_EQ(some.records.size(), want);
    ASSERT_GT(some.records.size(), 5u);
    for (const std::string &l : some.records) {
        EXPECT_NE(l.find(" wlan_vdev_mgr "), std::string::npos) << l;
        EXPECT_NE(l.find(" L1 "), std::string::npos) << l;
        EXPECT_TRUE(std::regex_search(l, std::regex(" T[0-9]+ \"WLAN[ _][A-Z0-9_ ]+\" M[0-9]+ wlan_vdev_mgr ")))
            << "the thread and the module by number and name: " << l;
    }
    // A thread by its name; a time span.
    const auto hif = wlanlog({"--thread", "WLAN_HIF"});
    ASSERT_FALSE(hif.records.empty());
    for (const std::string &l : hif.records)
        EXPECT_NE(l.find(" \"WLAN_HIF\" "), std::string::npos) << l;
    const double first = std::stod(all.records.front()), last = std::stod(all.records.back());
    const double mid = (first + last) / 2;
    const auto late = wlanlog({"--since", std::to_string(mid)});
    ASSERT_FALSE(late.records.empty());
    EXPECT_LT(late.records.size(), all.records.size());
    for (const std::string &l : late.records)
        EXPECT_GE(std::stod(l), mid - 1e-6) << l;

    // Names it does not know, and a folder that is not there: one line, 2.
    for (const auto &bad : {std::vector<std::string>{"--module", "no_such_module"},
                            std::vector<std::string>{"--thread", "WLAN NOTHING"},
                            std::vector<std::string>{"--level", "9"}}) {
        const auto b = wlanlog(bad);
        EXPECT_EQ(b.code, 2) << bad[1];
        EXPECT_EQ(lines_of(b.err).size(), 1u) << b.err;
    }
    auto missing = host::image_proc::start(WLANLOG_PATH, {WLANFW_INT_PATH, raw + "/gone"});
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->wait_exit(60s), 2);
    EXPECT_EQ(lines_of(missing->err()).size(), 1u) << missing->err();
}

TEST(Wlanlog, FollowDecodesEachBufferThatComesIntoTheFolder)
{
    const std::string raw = test_support::run_dir_fresh("follow_raw");
    auto r = wlanhost_lines::run("follow_raw", {"--quiet", "--log-raw", raw});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string dir = test_support::run_path("follow_dir");
    test_support::shell_output("rm -rf " + dir + " && mkdir -p " + dir);
    auto p = host::image_proc::start(WLANLOG_PATH, {"--follow", WLANFW_INT_PATH, dir});
    ASSERT_TRUE(p);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(p->out(), "") << "nothing there yet";
    test_support::shell_output("cp " + raw + "/logbuf-0002.bin " + dir + "/");
    auto line = p->wait_for_line(false, "# " + dir + "/logbuf-0002.bin: ", 30s);
    ASSERT_TRUE(line.has_value()) << p->out() << p->err();
    test_support::shell_output("cp " + raw + "/logbuf-0001.bin " + dir + "/");
    ASSERT_TRUE(p->wait_for_line(false, "# " + dir + "/logbuf-0001.bin: ", 30s)) << p->out();
    ASSERT_TRUE(p->kill(SIGINT));
    EXPECT_EQ(p->wait_exit(30s), 0) << p->err();
    EXPECT_EQ(wlanhost_lines::count_of(p->out(), "logbuf-0002.bin: "), 1u) << "each buffer once";
}
