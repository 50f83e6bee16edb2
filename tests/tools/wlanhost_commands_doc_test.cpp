// The script language has one source: the parser's table of commands,
// which `wlanhost --commands` prints (host::script_help()), and the
// commands table of docs/wlanhost.md list the same commands with the same
// usage, and every usage the document gives parses as a command.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/host_script.h"

namespace {

const std::string kDoc = std::string(FW_SOURCE_DIR) + "docs/wlanhost.md";

std::vector<std::string> split_blanks(const std::string &s)
{
    std::vector<std::string> w;
    std::istringstream in(s);
    for (std::string t; in >> t;)
        w.push_back(t);
    return w;
}

/* The usages script_help() gives: its lines indented by two blanks (the
 * descriptions under them are indented further). */
std::set<std::string> parser_usages()
{
    std::set<std::string> u;
    std::istringstream in(host::script_help());
    for (std::string l; std::getline(in, l);)
        if (l.size() > 2 && l.compare(0, 2, "  ") == 0 && l[2] != ' ')
            u.insert(l.substr(2));
    return u;
}

struct doc_row {
    unsigned line;
    std::string usage;
};

/* The first cell of each row of the table under "## Commands", its code
 * span unescaped ("\|" is a "|" inside a table). */
std::vector<doc_row> documented_usages()
{
    std::vector<doc_row> rows;
    std::ifstream f(kDoc);
    bool in_section = false;
    unsigned n = 0;
    for (std::string l; std::getline(f, l);) {
        n++;
        if (l.rfind("## ", 0) == 0) {
            in_section = l == "## Commands";
            continue;
        }
        if (!in_section || l.rfind("| `", 0) != 0)
            continue;
        const size_t end = l.find("` |", 3);
        if (end == std::string::npos)
            continue;
        std::string u = l.substr(3, end - 3);
        for (size_t at = u.find("\\|"); at != std::string::npos; at = u.find("\\|", at + 1))
            u.erase(at, 1);
        rows.push_back({n, u});
    }
    return rows;
}

bool parses(const std::string &line, std::string &why)
{
    std::optional<host::script_cmd> c;
    return host::script_parse_line(line, 1, c, why) && c.has_value();
}

/* A value for an argument written as NAME, or for an option's value
 * written as N, MAC, DURATION, TEXT or a list of words; num is the number
 * tried. */
std::string sample(const std::string &what, const std::string &num)
{
    static const std::set<std::string> macs = {"MAC", "TO", "SRC", "DST", "BSSID", "SA", "ADDR"};
    if (macs.count(what))
        return "02:0a:f5:10:20:40";
    if (what == "DURATION")
        return "100ms";
    if (what == "TEXT")
        return "x";
    if (what == "HEX")
        return "00";
    const size_t bar = what.find('|');
    if (bar != std::string::npos)
        return what.substr(0, bar);
    /* a value of one choice is written as itself (ranging=11az) */
    if (what.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos)
        return what;
    return num;
}

/* A command line of usage that parses: the command's words, every
 * argument (the optional ones too) and then each option in turn, each
 * number tried from a few values until the line parses. */
testing::AssertionResult usage_parses(const std::string &usage)
{
    static const char *const nums[] = {"1", "0", "2", "3", "7", "100", "5180"};
    std::string line, why;
    std::vector<std::string> opts;
    for (const std::string &t : split_blanks(usage)) {
        const bool opt = t.front() == '[';
        const std::string w = opt ? t.substr(1, t.size() - 2) : t;
        if (w.find('=') != std::string::npos)
            opts.push_back(w);
        else if (line.empty() || (w.find_first_of("|ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos && !opt))
            line += (line.empty() ? "" : " ") + w;
        else
            line += " {" + w + "}";
    }
    auto fill = [](std::string l, const char *num) {
        for (size_t at = l.find('{'); at != std::string::npos; at = l.find('{', at)) {
            const size_t end = l.find('}', at);
            const std::string v = sample(l.substr(at + 1, end - at - 1), num);
            l.replace(at, end - at + 1, v);
            at += v.size();
        }
        return l;
    };
    std::string base;
    for (const char *n : nums)
        if (parses(fill(line, n), why)) {
            base = fill(line, n);
            break;
        }
    if (base.empty())
        return testing::AssertionFailure() << "\"" << fill(line, "1") << "\" does not parse: " << why;
    for (const std::string &o : opts) {
        const size_t eq = o.find('=');
        bool ok = false;
        for (const char *n : nums)
            if (parses(base + " " + o.substr(0, eq + 1) + sample(o.substr(eq + 1), n), why)) {
                ok = true;
                break;
            }
        if (!ok)
            return testing::AssertionFailure() << "\"" << base << " " << o << "\" does not parse: " << why;
    }
    return testing::AssertionSuccess();
}

TEST(WlanhostCommandsDoc, EveryParserCommandIsDocumentedWithItsUsageAndEveryDocumentedUsageParses)
{
    const std::set<std::string> parser = parser_usages();
    const std::vector<doc_row> doc = documented_usages();
    ASSERT_GT(parser.size(), 50u) << "script_help() lists the commands";
    ASSERT_FALSE(doc.empty()) << kDoc << " has no commands table under \"## Commands\"";
    std::set<std::string> documented;
    for (const doc_row &r : doc) {
        documented.insert(r.usage);
        EXPECT_TRUE(parser.count(r.usage))
            << kDoc << ":" << r.line << ": `" << r.usage << "` is not a usage of wlanhost --commands";
        EXPECT_TRUE(usage_parses(r.usage)) << kDoc << ":" << r.line;
    }
    for (const std::string &u : parser)
        EXPECT_TRUE(documented.count(u)) << "`" << u << "` (wlanhost --commands) is missing from " << kDoc;
    EXPECT_EQ(documented.size(), doc.size()) << "a command is documented twice";
}

TEST(WlanhostCommandsDoc, AUsageWithAWrongArgumentDoesNotParse)
{
    // The check above can fail: a usage whose argument or option the parser
    // does not take is refused.
    EXPECT_TRUE(usage_parses("vdev up ID [aid=N] [bssid=MAC]"));
    EXPECT_FALSE(usage_parses("vdev up ID [colour=N]"));
    EXPECT_FALSE(usage_parses("vdev up ID MAC"));
    EXPECT_FALSE(usage_parses("vdev fly ID"));
}

}  // namespace
