// wlanhost as an engineer debugging an image uses it: every event it
// decodes carries its fields, in --json and for "expect event"; a script
// that names a field an event kind lacks is refused before the image
// starts; an assertion's call chain names files of the tree; a gdb batch
// run through the command wlanhost prints, from another folder, stops in
// a WMI handler and the scenario still ends with its own verdict.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "host/image_proc.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

using namespace std::chrono_literals;

namespace {

using test_support::lines_of;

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
    const std::string script = write_script("gdb_batch.wlh", "wlan up\nwmi init\nwmi echo 5\nwlan down\n");
    auto p = host::image_proc::start(WLANHOST_PATH,
                                     {"--quiet",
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
