// The main job as a newcomer sees it, and what the documentation quotes of
// it held against a real run.
//
// wlanhost --brief on the default scenario (what scripts/start.sh shows)
// is a short screen of short lines telling the story in order: WLAN up,
// the access point's beacons, a station's authentication and association,
// data to and from the station, the teardown, the summary; its capture
// (--pcap with --pcap-stations) holds the beacons with the host's SSID and
// data frames both ways, and tshark finds nothing malformed in it.
//
// Every line of a fenced block labelled "output" in README.md and docs/
// must occur in a run of the default scenario (--brief or without), its
// time stamp aside; "{n}" in a quoted line stands for a number that may
// differ from run to run.
#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/image_proc.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::read_text;

const std::string kSource = std::string(WLANHOST_SCRIPT_DIR) + "/../../";

std::vector<std::string> lines_of(const std::string &s)
{
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);)
        v.push_back(l);
    return v;
}

/* The line without its leading time stamp ("[ 1.234567] "). */
std::string unstamped(const std::string &l)
{
    if (l.size() > 2 && l[0] == '[') {
        const size_t end = l.find("] ");
        if (end != std::string::npos && end < 16)
            return l.substr(end + 2);
    }
    return l;
}

/* The quoted line as a pattern: its text literal, each "{n}" a number
 * (decimal, with a fraction, or 0x-hex). */
std::regex quoted_pattern(const std::string &quoted)
{
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    std::string re;
    size_t at = 0;
    for (size_t m = quoted.find("{n}"); m != std::string::npos; m = quoted.find("{n}", at)) {
        re += std::regex_replace(quoted.substr(at, m - at), special, R"(\$&)");
        re += "(?:0x[0-9a-fA-F]+|[0-9]+(?:\\.[0-9]+)?)";
        at = m + 3;
    }
    re += std::regex_replace(quoted.substr(at), special, R"(\$&)");
    return std::regex(re);
}

bool occurs(const std::string &quoted, const std::vector<std::string> &run)
{
    const std::regex p = quoted_pattern(unstamped(quoted));
    for (const std::string &l : run)
        if (std::regex_match(unstamped(l), p))
            return true;
    return false;
}

struct quoted_line {
    std::string where; /* FILE:LINE */
    std::string text;
};

/* The lines of every block labelled output in README.md and the .md files of docs/
 * ("..." lines elide and are left out). */
std::vector<quoted_line> quoted_output()
{
    std::vector<std::string> files = {"README.md"};
    if (DIR *d = opendir((kSource + "docs").c_str())) {
        while (dirent *e = readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() > 3 && n.compare(n.size() - 3, 3, ".md") == 0)
                files.push_back("docs/" + n);
        }
        closedir(d);
    }
    std::vector<quoted_line> q;
    for (const std::string &f : files) {
        bool in_block = false;
        unsigned n = 0;
        for (const std::string &l : lines_of(read_text(kSource + f))) {
            n++;
            if (l.rfind("```", 0) == 0) {
                in_block = !in_block && l == "```output";
                continue;
            }
            if (in_block && !l.empty() && l != "...")
                q.push_back({f + ":" + std::to_string(n), l});
        }
    }
    return q;
}

TEST(DocsSamples, AQuotedLineMatchesOnlyWhatItSaysWithNumbersWhereItMarksThem)
{
    const std::vector<std::string> run = {
        "[ 1.520093] == tx data: buffer 0xb0687000 transmitted, completion status 0",
        "[ 4.011275] == summary: passed: steps 48 passed, 0 failed; 79 events; 4.0 s"};
    const struct {
        const char *quoted;
        bool found;
    } cases[] = {
        {"[ 0.1] == tx data: buffer {n} transmitted, completion status 0", true},
        {"== tx data: buffer 0xb0687000 transmitted, completion status 0", true},
        {"== tx data: buffer 0xb0687001 transmitted, completion status 0", false},
        {"== tx data: buffer {n} transmitted, completion status 1", false},
        {"== tx data: buffer {n} transmitted", false},
        {"== summary: passed: steps 48 passed, 0 failed; {n} events; {n} s", true},
        {"== summary: passed: steps 47 passed, 0 failed; {n} events; {n} s", false},
        {"== summary: passed: steps {n} passed, 0 failed; {n} events; {n} s (all)", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(occurs(c.quoted, run), c.found) << c.quoted;
}

TEST(DocsSamples, EveryQuotedOutputLineOccursInARunOfTheDefaultScenario)
{
    const std::vector<quoted_line> quoted = quoted_output();
    ASSERT_FALSE(quoted.empty()) << "the README quotes the main job's output";
    const auto brief = wlanhost_lines::run("docs_brief", {"--brief", "--seconds", "0"});
    ASSERT_EQ(brief.code, 0) << brief.out << brief.err;
    const auto full = wlanhost_lines::run("docs_full", {"--seconds", "0"});
    ASSERT_EQ(full.code, 0) << full.out << full.err;
    std::vector<std::string> run = lines_of(brief.out);
    for (const std::string &l : lines_of(full.out))
        run.push_back(l);
    for (const quoted_line &q : quoted)
        EXPECT_TRUE(occurs(q.text, run)) << q.where
                                         << ": quoted as output, not in the default scenario's run: " << q.text;
}

/* The text between the first fence opening with open after at and the
 * fence that closes it; empty when there is none. */
std::string fenced_after(const std::string &doc, size_t at, const std::string &open)
{
    const size_t start = doc.find(open, at);
    if (start == std::string::npos)
        return std::string();
    const size_t close = doc.find("```\n", start + open.size());
    return close == std::string::npos ? std::string() : doc.substr(start + open.size(), close - start - open.size());
}

/* A quoted line as a pattern, as quoted_pattern makes it; in a "== log: "
 * line the record's time stamp and the source line of its call are any
 * number too. */
std::regex printed_pattern(const std::string &quoted)
{
    static const std::regex parts(R"(^== log: [0-9.]+ (T[0-9]+ M[0-9]+ [A-Za-z0-9_]+):[0-9]+ (.*)$)");
    const std::string u = unstamped(quoted);
    std::smatch m;
    if (!std::regex_match(u, m, parts))
        return quoted_pattern(u);
    return quoted_pattern("== log: {n} " + m[1].str() + ":{n} " + m[2].str());
}

/* The manual's sample of a grep that waits for the second line of a
 * text: its script, run as the manual gives it, prints the lines it
 * quotes in that order and each mark once; asked for one line more than
 * the log holds, the grep fails within the step time saying how many came. */
TEST(DocsSamples, TheManualsGrepForALineThatComesAgainRunsAsItSays)
{
    const std::string doc = read_text(kSource + "docs/wlanhost.md");
    const size_t at = doc.find("### Waiting for a line that comes again");
    ASSERT_NE(at, std::string::npos);
    const std::string script = fenced_after(doc, at, "```\n");
    const std::string quoted = fenced_after(doc, at, "```text\n");
    ASSERT_NE(script.find("count=2\n"), std::string::npos) << script;
    ASSERT_FALSE(quoted.empty());
    const std::string path = test_support::run_path("grep_again.wlh");
    std::ofstream(path) << script;
    const auto r = wlanhost_lines::run("grep_again", {"--brief", "--script", path});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> out = lines_of(r.out);
    size_t next = 0;
    for (const std::string &q : lines_of(quoted)) {
        const std::regex p = printed_pattern(q);
        while (next < out.size() && !std::regex_match(unstamped(out[next]), p))
            next++;
        ASSERT_LT(next, out.size()) << "quoted, not printed in this order: " << q << "\n" << r.out;
        next++;
    }
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "WMI_CMD_PARAMS 0x00abcde1\n"), 2u) << r.out;

    std::string three = script;
    three.replace(three.find("count=2"), 7, "count=3");
    std::ofstream(path) << three;
    auto p = wlanhost_run::start({"--brief",
                                  "--script",
                                  path,
                                  "--timeout",
                                  "5",
                                  "--log",
                                  test_support::run_path("grep_again3.log"),
                                  WLANFW_INT_PATH});
    ASSERT_TRUE(p) << host::image_proc::start_error();
    EXPECT_EQ(p->wait_exit(std::chrono::seconds(180)).value_or(-1), 1) << p->out() << p->err();
    EXPECT_NE((p->out() + p->err()).find("only 2 of the 3 lines asked for (count=3) of the binary log's "),
              std::string::npos)
        << p->out() << p->err();
}

TEST(MainJob, TheBriefScreenTellsTheStoryInShortLinesAndItsCaptureHoldsBeaconsAndDataBothWays)
{
    const std::string pcap = test_support::run_path("main_job.pcap");
    const auto r = wlanhost_lines::run("main_job", {"--brief", "--seconds", "1", "--pcap", pcap, "--pcap-stations"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> screen = lines_of(r.out);
    EXPECT_LE(screen.size(), 120u) << r.out;
    for (const std::string &l : screen)
        EXPECT_LE(l.size(), 160u) << l;
    EXPECT_TRUE(wlanhost_lines::in_order(
        r.out,
        {"== WLAN is up\n",
         "== vdev 0: up\n",
         "<- beacon: vdev 0 02:0a:f5:10:20:31 seq 0 dtim 0/1 tim aids none (#1)\n",
         " (#3)\n",
         " (#10)\n",
         "== air: 10 beacons of vdev 0\n",
         "-> air auth request from 02:0a:f5:10:20:40\n",
         "-> air assoc request from 02:0a:f5:10:20:40\n",
         "== station 02:0a:f5:10:20:40: authenticated and associated over the air\n",
         "== peer 02:0a:f5:10:20:40: associated (aid 1)\n",
         "-> tx data ARP request 02:0a:f5:10:20:31 -> 02:0a:f5:10:20:40: ",
         "== tx data: buffer ",
         "<< rx data from 02:0a:f5:10:20:40 to 02:0a:f5:10:20:31: 100 bytes, frame 2, buffer ",
         "== air data: 3 frames from 02:0a:f5:10:20:40 reached the host through its buffers: 0 lost, 0 doubled",
         "== station 02:0a:f5:10:20:41: authenticated and associated over the air\n",
         "== station 02:0a:f5:10:20:40: deauthenticated over the air (reason 3)\n",
         "== vdev 0: peers deleted",
         "== vdev 0: deleted\n",
         "== WLAN is down\n",
         "== beacons on the air: vdev 0 ",
         "== summary: passed: steps 50 passed, 0 failed; "}));
    // The access point's answers went on the air (each reported in its
    // own time, among the station's requests).
    for (const char *f : {"fc 0xb000 ra 02:0a:f5:10:20:40 ta 02:0a:f5:10:20:31 (30 bytes)\n",
                          "fc 0x1000 ra 02:0a:f5:10:20:40 ta 02:0a:f5:10:20:31 (172 bytes)\n",
                          "fc 0x0842 ra 02:0a:f5:10:20:40 ta 02:0a:f5:10:20:31 (76 bytes)\n",
                          "fc 0xc000 ra 02:0a:f5:10:20:40 ta 02:0a:f5:10:20:31 (26 bytes)\n"})
        EXPECT_EQ(wlanhost_lines::count_of(r.out, f), 1u) << f << r.out;
    // Only the story: no message lines, no log pushes; the beacons after
    // the third only every tenth.
    EXPECT_EQ(r.out.find("-> wmi cmd"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("DBGLOG_EVENTID"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(" (#4)\n"), std::string::npos) << r.out;

    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string fields = test_support::shell_output(
        "tshark -r " + pcap + " -T fields -e wlan.fc.type_subtype -e wlan.ta -e wlan.ra -e wlan.ssid 2>&1");
    size_t beacons = 0, to_station = 0, from_station = 0;
    for (const std::string &l : lines_of(fields)) {
        const std::string ssid_hex = "776c616e686f7374"; /* "wlanhost" */
        if (l.rfind("0x0008\t02:0a:f5:10:20:31\t", 0) == 0 && l.find(ssid_hex) != std::string::npos)
            beacons++;
        if (l.rfind("0x0020\t02:0a:f5:10:20:31\t02:0a:f5:10:20:40", 0) == 0)
            to_station++;
        if (l.rfind("0x0028\t02:0a:f5:10:20:40\t02:0a:f5:10:20:31", 0) == 0)
            from_station++;
    }
    EXPECT_GE(beacons, 10u) << fields;
    EXPECT_GE(to_station, 1u) << fields;
    EXPECT_EQ(from_station, 3u) << fields;
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap + " -Y _ws.malformed 2>/dev/null"), "");
}

}  // namespace
