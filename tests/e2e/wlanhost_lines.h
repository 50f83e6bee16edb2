// wlanhost run against the integrated-radio image (or the PCIe-radio
// image, or a slot of the attached-radio image) as a person runs it:
// the options given, the binary log left under the test's run folder as
// NAME.log, and the lines it printed checked in their order.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/image_proc.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/test_support.h"

namespace wlanhost_lines {

struct run_result {
    int code = -1; /* -1: not started (err says why) or not ended in time */
    std::string out, err;
};

/* env: variables wlanhost and the image it starts see on top of ours
 * (KORA_PROCESS_ID=3: the image runs as a process that asks for the AFC
 * memory). */
inline run_result run(const std::string &name, std::vector<std::string> args,
                      const std::map<std::string, std::string> &env = {})
{
    args.insert(args.end(), {"--timeout", "60", "--log", test_support::run_path(name + ".log"), WLANFW_INT_PATH});
    auto p = wlanhost_run::start(args, env);
    run_result r;
    if (!p) {
        r.err = "wlanhost not started: " + host::image_proc::start_error();
        return r;
    }
    r.code = p->wait_exit(std::chrono::seconds(180)).value_or(-1);
    r.out = p->out();
    r.err = p->err();
    return r;
}

/* The same against the PCIe-radio image (--pcie first). */
inline run_result run_pcie(const std::string &name, std::vector<std::string> args)
{
    args.insert(args.begin(), "--pcie");
    args.insert(args.end(), {"--timeout", "60", "--log", test_support::run_path(name + ".log"), WLANFW_PCIE_PATH});
    auto p = wlanhost_run::start(args);
    run_result r;
    if (!p) {
        r.err = "wlanhost not started: " + host::image_proc::start_error();
        return r;
    }
    r.code = p->wait_exit(std::chrono::seconds(180)).value_or(-1);
    r.out = p->out();
    r.err = p->err();
    return r;
}

/* The same against the attached-radio image of slot "A" or "B" (--ext
 * first), with the image's environment env (where its chip lies). */
inline run_result run_ext(const std::string &name, const std::string &slot, std::vector<std::string> args,
                          const std::map<std::string, std::string> &env = {})
{
    args.insert(args.begin(), {"--ext", slot});
    args.insert(args.end(),
                {"--timeout",
                 "60",
                 "--log",
                 test_support::run_path(name + ".log"),
                 slot == "A" ? WLANFW_EXT_A_PATH : WLANFW_EXT_B_PATH});
    auto p = wlanhost_run::start(args, env);
    run_result r;
    if (!p) {
        r.err = "wlanhost not started: " + host::image_proc::start_error();
        return r;
    }
    r.code = p->wait_exit(std::chrono::seconds(180)).value_or(-1);
    r.out = p->out();
    r.err = p->err();
    return r;
}

/* A row of a factory-mode table: the command and the reply line it must
 * draw (empty: none). */
struct ftm_row {
    std::string cmd;
    std::string reply;
};

/* A factory-mode table: each row's command in turn between the WLAN's
 * going up in factory mode and its going down, on the virtual clock, with
 * the options extra after the script's; want gets each row's reply line in
 * the rows' order.  Rows are anything with a cmd and a reply. */
template <typename Rows>
inline run_result run_ftm_rows(const std::string &name, const Rows &rows, std::vector<std::string> &want,
                               const std::vector<std::string> &extra = {})
{
    const std::string script = test_support::run_path(name + ".wlh");
    std::ofstream s(script);
    s << "wlan up mode=ftm\nwmi init vdevs=16 peers=512\n";
    for (const auto &w : rows) {
        s << w.cmd << "\n";
        want.push_back(w.reply);
    }
    s << "wlan down\n";
    s.close();
    std::vector<std::string> args = {"--virtual-clock", "--script", script};
    args.insert(args.end(), extra.begin(), extra.end());
    return run(name, args);
}

/* The whole text of a file ("" when it cannot be read). */
/* The script line that waits for the PCIe-radio image's record of having
 * received WMI command id ("WMI_CMD_RX CmdId=0x<id> Len=..."): the grep
 * takes the record's own words, since a bare "0x<id>" also turns up in
 * other records' tick counts and addresses. */
inline std::string log_grep_cmd(uint32_t id)
{
    char line[48];
    snprintf(line, sizeof line, "log grep WMI_CMD_RX and=CmdId=0x%x\n", id);
    return line;
}

inline std::string read_text(const std::string &path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

/* How often what occurs in s, occurrences not overlapping. */
inline size_t count_of(const std::string &s, const std::string &what)
{
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size()))
        n++;
    return n;
}

/* The whole numbers that follow each occurrence of key in s, in order
 * (the levels "ofdm ani level pdev 1: " prints, for example). */
inline std::vector<int> numbers_after(const std::string &s, const std::string &key)
{
    std::vector<int> v;
    for (size_t at = s.find(key); at != std::string::npos; at = s.find(key, at + 1))
        v.push_back(std::stoi(s.substr(at + key.size())));
    return v;
}

/* How many records the image dropped in the decoded binary log l: the sum
 * of the drop counts of its "# buffer N: R records, D dropped" headers.  A
 * record is dropped when the image has written its whole ring while the
 * host still held the buffer after the current one. */
inline size_t log_dropped(const std::string &l)
{
    size_t n = 0;
    const std::string tail = " dropped";
    for (size_t at = l.find("# buffer "); at != std::string::npos; at = l.find("# buffer ", at + 1)) {
        const size_t eol = l.find('\n', at);
        const std::string line = l.substr(at, eol == std::string::npos ? std::string::npos : eol - at);
        const size_t comma = line.rfind(", ");
        if (comma == std::string::npos || line.size() < tail.size() ||
            line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
            continue;
        n += std::stoul(line.substr(comma + 2));
    }
    return n;
}

/* The lines wlanhost printed for one image of a two-image run, its
 * "linkN: " tag removed. */
inline std::string image_text(const std::string &out, int link)
{
    std::string mine;
    const std::string tag = "] link" + std::to_string(link) + ": ";
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos)
            end = out.size();
        const std::string l = out.substr(at, end - at);
        const size_t t = l.find(tag);
        if (t != std::string::npos)
            mine += l.substr(t + tag.size()) + "\n";
        at = end + 1;
    }
    return mine;
}

/* Success when every line occurs in out, each after the one before. */
inline ::testing::AssertionResult in_order(const std::string &out, std::initializer_list<const char *> lines)
{
    size_t at = 0;
    for (const char *line : lines) {
        const size_t found = out.find(line, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "missing, in order: " << line << "in:\n" << out;
        at = found + 1;
    }
    return ::testing::AssertionSuccess();
}

/* As above, for lines built at run time. */
inline ::testing::AssertionResult in_order(const std::string &out, const std::vector<std::string> &lines)
{
    size_t at = 0;
    for (const std::string &line : lines) {
        const size_t found = out.find(line, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "missing, in order: " << line << "in:\n" << out;
        at = found + 1;
    }
    return ::testing::AssertionSuccess();
}

/* The image time (µs) of the first "== log: " line of wlanhost's output
 * holding text, or -1. */
inline int64_t log_time_us(const std::string &out, const std::string &text)
{
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) {
        const size_t line = out.rfind('\n', at) + 1;
        const size_t log = out.find("== log: ", line);
        if (log == std::string::npos || log > at)
            continue;
        const std::string t = out.substr(log + 8, out.find(' ', log + 8) - log - 8);
        const size_t dot = t.find('.');
        if (dot == std::string::npos)
            continue;
        return std::stoll(t.substr(0, dot)) * 1000000 + std::stoll(t.substr(dot + 1));
    }
    return -1;
}

/* One "== log: " line of wlanhost's output that a pattern matched: its
 * image time (µs) and the pattern's groups. */
struct log_match {
    int64_t us;
    std::vector<std::string> groups;
};

/* Every "== log: " line of out whose text matches re, in the output's
 * order (a line that two greps printed comes twice). */
inline std::vector<log_match> log_matches(const std::string &out, const std::string &re)
{
    std::vector<log_match> v;
    const std::regex line_re("== log: ([0-9]+)\\.([0-9]{6}) [^\n]*?" + re);
    for (std::sregex_iterator it(out.begin(), out.end(), line_re), end; it != end; ++it) {
        log_match m{std::stoll((*it)[1].str()) * 1000000 + std::stoll((*it)[2].str()), {}};
        for (size_t g = 3; g < it->size(); g++)
            m.groups.push_back((*it)[g].str());
        v.push_back(m);
    }
    return v;
}

/* Runs wlanhost on a script of WLAN up, WMI init, then body, then the log
 * (flushed by the vdev going down) grepped for each of greps, then WLAN
 * down; env as for run. */
inline run_result run_script(const std::string &name, const std::string &body,
                             std::initializer_list<const char *> greps,
                             const std::map<std::string, std::string> &env = {})
{
    const std::string script = test_support::run_path(name + ".wlh");
    std::ofstream f(script);
    f << "wlan up\nwmi init vdevs=16 peers=512\n" << body << "log wait\n";
    for (const char *g : greps)
        f << "log grep " << g << "\n";
    f << "wlan down\n";
    f.close();
    return run(name, {"--script", script}, env);
}

/* The values a traced run (--trace) saw written to the register at addr,
 * in order. */
inline std::vector<uint32_t> traced_writes_to(const std::string &out, uint32_t addr)
{
    std::vector<uint32_t> vals;
    char want[40];
    snprintf(want, sizeof want, "hwio write 0x%08x = 0x", addr);
    for (size_t at = out.find(want); at != std::string::npos; at = out.find(want, at + 1)) {
        unsigned v = 0;
        if (sscanf(out.c_str() + at + strlen(want), "%x", &v) == 1)
            vals.push_back(v);
    }
    return vals;
}

/* The vdev-0 airtime totals (the 36-bit and the 28-bit counter) of each
 * type-38 statistics reply a run printed, in order. */
struct vdev_airtime {
    unsigned long long a36 = 0, a28 = 0;
};
inline std::vector<vdev_airtime> vdev0_airtimes(const std::string &out)
{
    std::vector<vdev_airtime> r;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
        const size_t at = l.find("vdev=0 airtime36=");
        if (l.find("stats tlv 126 ") == std::string::npos || at == std::string::npos)
            continue;
        vdev_airtime a;
        if (sscanf(l.c_str() + at, "vdev=0 airtime36=%llu airtime28=%llu", &a.a36, &a.a28) == 2)
            r.push_back(a);
    }
    return r;
}

/* Each statistics confirmation of stats_type type a run printed, in
 * order, with the TLVs printed under it (tag and length). */
struct stats_conf {
    unsigned status = 0, done = 0, tlv_bytes = 0;
    std::vector<std::pair<unsigned, unsigned>> tlvs;
};
inline std::vector<stats_conf> stats_confs(const std::string &out, unsigned type)
{
    std::vector<stats_conf> r;
    bool mine = false;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
        const size_t at = l.find("EXT_STATS_CONF stats_type ");
        if (at != std::string::npos) {
            stats_conf c;
            unsigned t = 0;
            mine = sscanf(l.c_str() + at,
                          "EXT_STATS_CONF stats_type %u status %u done %u tlv_bytes %u",
                          &t,
                          &c.status,
                          &c.done,
                          &c.tlv_bytes) == 4 &&
                   t == type;
            if (mine)
                r.push_back(c);
            continue;
        }
        unsigned tag = 0, len = 0;
        const size_t tl = l.find("   stats tlv ");
        if (mine && tl != std::string::npos && sscanf(l.c_str() + tl, "   stats tlv %u len %u", &tag, &len) == 2)
            r.back().tlvs.emplace_back(tag, len);
    }
    return r;
}

}  // namespace wlanhost_lines
