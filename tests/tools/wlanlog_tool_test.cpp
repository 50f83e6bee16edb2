/*
 * The `wlanlog` tool on a buffer this test binary's log wrote and thread 0
 * sent: the tool reads the descriptor table out of this executable's file
 * and must print back exactly the texts and arguments that were logged,
 * one line per record, and print a damaged buffer up to the bad record,
 * then say at which word it stopped.
 *
 * The tool is the build's tools/wlanlog, found beside this binary's folder
 * (the build tree keeps tests/ and tools/ side by side).
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "hostif/wmi/wmi.h"
#include "kora/kora.h"
#include "platform/log/dbglog.h"
#include "platform/log/wlan_log.h"
#include "tests/platform/log/dbglog_capture.h"

namespace {

using namespace dbglog_test;

std::string self_path()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return {};
    buf[n] = 0;
    return buf;
}

std::string tool_path()
{
    std::string self = self_path();
    size_t slash = self.rfind('/');
    if (slash == std::string::npos)
        return {};
    std::string dir = self.substr(0, slash);
    slash = dir.rfind('/');
    return slash == std::string::npos ? std::string() : dir.substr(0, slash) + "/tools/wlanlog";
}

struct run_result {
    int status = -1;
    std::vector<std::string> out;   /* stdout and stderr, one entry per line */
};

run_result run_tool(const std::string &image, const std::string &buffer)
{
    run_result r;
    std::string cmd = "'" + tool_path() + "' '" + image + "' '" + buffer + "' 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        return r;
    char line[1024];
    while (fgets(line, sizeof line, p) != nullptr) {
        std::string s = line;
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        r.out.push_back(s);
    }
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

void write_file(const std::string &path, const std::vector<uint32_t> &words)
{
    std::ofstream f(path, std::ios::binary);
    for (uint32_t w : words)
        for (int i = 0; i < 4; i++)
            f.put((char)(w >> (8 * i)));
}

/* What follows "L<level> " on a record's line, for lines of this file. */
/* The module field ("M<n>") of each line this file logged. */
std::vector<std::string> modules_of_this_file(const std::vector<std::string> &lines)
{
    std::vector<std::string> out;
    for (const std::string &l : lines) {
        size_t at = l.find(" wlanlog_tool_test:");
        if (at == std::string::npos)
            continue;
        size_t m = l.rfind(" M", at - 1);
        out.push_back(m == std::string::npos ? std::string() : l.substr(m + 1, at - m - 1));
    }
    return out;
}

std::vector<std::string> messages_of_this_file(const std::vector<std::string> &lines)
{
    std::vector<std::string> out;
    for (const std::string &l : lines) {
        size_t at = l.find(" wlanlog_tool_test:");
        if (at == std::string::npos)
            continue;
        size_t lvl = l.find(" L", at + 1);
        size_t msg = lvl == std::string::npos ? lvl : l.find(' ', lvl + 1);
        if (msg != std::string::npos)
            out.push_back(l.substr(msg + 1));
    }
    return out;
}

class WlanlogTool : public DbglogCapture {
protected:
    void SetUp() override
    {
        DbglogCapture::SetUp();
        dir_ = ::testing::TempDir();
    }
    void TearDown() override
    {
        DbglogCapture::TearDown();
        for (const std::string &f : files_)
            unlink(f.c_str());
    }
    /* Sends the current buffer through thread 0 and returns its words. */
    static std::vector<uint32_t> upload_words()
    {
        std::vector<uint32_t> words;
        upload(&words);
        return words;
    }
    std::string file(const char *name)
    {
        files_.push_back(dir_ + "wlanlog_tool_test_" + std::to_string(getpid()) + "_" + name);
        return files_.back();
    }
    std::string dir_;
    std::vector<std::string> files_;
};

struct logged_case {
    const char *want;
};

TEST_F(WlanlogTool, PrintsBackTheLoggedTextsOneLinePerRecord)
{
    ASSERT_EQ(access(tool_path().c_str(), X_OK), 0) << "tool missing: " << tool_path();
    WLAN_LOG(4, 6, "tool zero");
    WLAN_LOG(4, 6, "tool signed %d unsigned %u hex 0x%x", -12, 4000000000u, 0xABCu);
    WLAN_LOG(5, 7, "tool nine %u %u %u %u %u %u %u %u %u", 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u);
    WLAN_LOG(5, 6, "tool width |%04x|%-3d|%c|%%", 0x2Au, 7, 'q');
    std::vector<uint32_t> words = upload_words();

    const logged_case want[] = {
        {"tool zero"},
        {"tool signed -12 unsigned 4000000000 hex 0xabc"},
        {"tool nine 1 2 3 4 5 6 7 8 9"},
        {"tool width |002a|7  |q|%"},
    };
    std::string buf = file("full");
    write_file(buf, words);
    run_result r = run_tool(self_path(), buf);
    ASSERT_EQ(r.status, 0) << (r.out.empty() ? std::string() : r.out[0]);
    std::vector<std::string> got = messages_of_this_file(r.out);
    ASSERT_EQ(got.size(), std::size(want));
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_EQ(got[i], want[i].want) << "record " << i;
    /* Each line names the module of its log call, by id and by the name
     * the executable's own table gives it. */
    const std::string m4 = std::string("M4 ") + wlan_log_module_names[4],
                      m5 = std::string("M5 ") + wlan_log_module_names[5];
    const std::vector<std::string> modules = {m4, m4, m5, m5};
    EXPECT_EQ(modules_of_this_file(r.out), modules);

    /* The log event's payload (from word 3) prints the same lines. */
    std::string ev = file("event");
    write_file(ev, std::vector<uint32_t>(words.begin() + 3, words.end()));
    run_result re = run_tool(self_path(), ev);
    ASSERT_EQ(re.status, 0);
    EXPECT_EQ(messages_of_this_file(re.out), got);
}

TEST_F(WlanlogTool, PrintsADamagedBufferUpToTheBadRecordAndSaysWhere)
{
    ASSERT_EQ(access(tool_path().c_str(), X_OK), 0) << "tool missing: " << tool_path();
    WLAN_LOG(4, 6, "tool before %u", 1u);
    WLAN_LOG(4, 6, "tool last %u %u", 2u, 3u);
    std::vector<uint32_t> words = upload_words();
    /* The last record is 3 header words and 2 arguments at the end. */
    const uint32_t last = (uint32_t)words.size() - 5;
    ASSERT_EQ(words[last + 2] & 0xFF, 8u);

    const struct {
        const char *name;
        uint32_t third_word_low;   /* the record's argument-byte field */
    } cases[] = {
        {"argument bytes not a multiple of four", 0x07},
        {"more argument bytes than a record may carry", 0x28},
        {"arguments running past the record area", 0x0C},
        {"argument count differs from the descriptor", 0x04},
    };
    int n = 0;
    for (const auto &c : cases) {
        std::vector<uint32_t> bad = words;
        bad[last + 2] = (bad[last + 2] & ~0xFFu) | c.third_word_low;
        std::string f = file(("bad" + std::to_string(n++)).c_str());
        write_file(f, bad);
        run_result r = run_tool(self_path(), f);
        EXPECT_EQ(r.status, 2) << c.name;
        ASSERT_FALSE(r.out.empty()) << c.name;
        /* The records before the bad one print; the bad one does not, and
         * the last line says where and why the buffer stopped. */
        EXPECT_EQ(messages_of_this_file(r.out), std::vector<std::string>{"tool before 1"}) << c.name;
        EXPECT_NE(r.out.back().find(": stopped at word " + std::to_string(last) + ": "), std::string::npos)
            << c.name << ": " << r.out.back();
    }
}

TEST_F(WlanlogTool, ABufferCutInTheMiddlePrintsItsFirstRecordsAndWhereItBreaks)
{
    ASSERT_EQ(access(tool_path().c_str(), X_OK), 0) << "tool missing: " << tool_path();
    WLAN_LOG(4, 6, "tool cut one %u", 1u);
    WLAN_LOG(4, 6, "tool cut two %u", 2u);
    WLAN_LOG(4, 6, "tool cut three %u %u", 3u, 4u);
    std::vector<uint32_t> words = upload_words();
    /* The third record: 3 header words and 2 arguments at the end. */
    const uint32_t last = (uint32_t)words.size() - 5;
    std::string whole = file("whole");
    write_file(whole, words);
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const struct {
        const char *name;
        size_t keep; /* bytes of the buffer kept */
        std::vector<std::string> printed;
        std::string why;
    } cases[] = {
        {"inside the last record's arguments",
         (size_t)(last + 4) * 4,
         {"tool cut one 1", "tool cut two 2"},
         "inside the record at word " + std::to_string(last)},
        {"inside a word of the last record",
         (size_t)(last + 4) * 4 + 1,
         {"tool cut one 1", "tool cut two 2"},
         "inside the record at word " + std::to_string(last)},
        {"right after the second record",
         (size_t)last * 4,
         {"tool cut one 1", "tool cut two 2"},
         "after its last whole record"},
    };
    int n = 0;
    for (const auto &c : cases) {
        const std::string f = file(("cut" + std::to_string(n++)).c_str());
        std::ofstream(f, std::ios::binary) << bytes.substr(0, c.keep);
        run_result r = run_tool(self_path(), f);
        EXPECT_EQ(r.status, 2) << c.name;
        ASSERT_FALSE(r.out.empty()) << c.name;
        EXPECT_EQ(messages_of_this_file(r.out), c.printed) << c.name;
        EXPECT_NE(r.out.back().find(": stopped at word "), std::string::npos) << c.name << ": " << r.out.back();
        EXPECT_NE(r.out.back().find("the buffer breaks off after " + std::to_string(c.keep) + " bytes"),
                  std::string::npos)
            << c.name << ": " << r.out.back();
        EXPECT_NE(r.out.back().find(c.why), std::string::npos) << c.name << ": " << r.out.back();
    }
}

}  // namespace
