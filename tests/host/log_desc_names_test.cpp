// Every row of the log descriptor table names the file its log call sits in
// and that call's line: the firmware's rows (compiled file by file) and the
// rows of this executable's test files (compiled several files to a unit)
// alike.  A row may carry a name its file sets on purpose (#define
// FW_SRC_NAME "..."), and then only that file's rows do: a name set by one
// file of a unit never reaches the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/log/wlan_log.h"

namespace {

namespace fs = std::filesystem;

struct source_tree {
    std::map<std::string, std::vector<fs::path>> by_stem;    // file name without extension
    std::map<std::string, std::set<std::string>> set_names;  // a name set on purpose -> its files' stems
};

/* A file's lines, read once. */
const std::vector<std::string> &lines_of(const fs::path &p)
{
    static std::map<fs::path, std::vector<std::string>> cache;
    auto it = cache.find(p);
    if (it == cache.end()) {
        std::vector<std::string> v;
        std::ifstream in(p);
        for (std::string line; std::getline(in, line);)
            v.push_back(line);
        it = cache.emplace(p, std::move(v)).first;
    }
    return it->second;
}

source_tree read_tree()
{
    source_tree t;
    const std::string set_name = "#define FW_SRC_NAME \"";
    const fs::path root(FW_SOURCE_DIR);
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path &p = it->path();
        if (it->is_directory() && (p.filename().string().rfind("build", 0) == 0 || p.filename() == ".git")) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || (p.extension() != ".cpp" && p.extension() != ".h"))
            continue;
        t.by_stem[p.stem().string()].push_back(p);
        for (const std::string &line : lines_of(p))
            if (line.rfind(set_name, 0) == 0) {
                const size_t end = line.find('"', set_name.size());
                t.set_names[line.substr(set_name.size(), end - set_name.size())].insert(p.stem().string());
            }
    }
    return t;
}

/* True when the log call that ends at line n (the line the compiler
 * records for a call over several lines) starts within the lines before:
 * a line there names a log macro or holds the start of the row's format
 * (a wrapper macro passes it on). */
bool logs_at(const fs::path &p, uint32_t n, const std::string &fmt)
{
    const std::vector<std::string> &v = lines_of(p);
    const std::string head = fmt.substr(0, std::min<size_t>(fmt.size(), 16));
    for (uint32_t i = n; i >= 1 && i + 20 > n; i--)
        if (i <= v.size() && (v[i - 1].find("LOG") != std::string::npos || v[i - 1].find(head) != std::string::npos))
            return true;
    return false;
}

TEST(LogDescriptorNames, EveryRowNamesTheFileAndLineOfItsLogCall)
{
    const source_tree tree = read_tree();
    ASSERT_GT(tree.by_stem.size(), 500u) << FW_SOURCE_DIR;
    const uint32_t n = wlan_log_desc_count();
    ASSERT_GT(n, 100u);
    uint32_t tests_rows = 0;
    for (uint32_t i = 0; i < n; i++) {
        const wlan_log_desc *d = wlan_log_desc_at(i);
        ASSERT_NE(d->file, nullptr) << i;
        const std::string name = d->file;
        SCOPED_TRACE(name + ":" + std::to_string(d->line) + " \"" + d->fmt + "\"");
        EXPECT_EQ(name.find_first_of("./"), std::string::npos);
        /* The file the row is from: its own name, or every file that sets
         * the row's name on purpose. */
        std::vector<fs::path> candidates;
        if (auto s = tree.set_names.find(name); s != tree.set_names.end()) {
            for (const std::string &stem : s->second)
                for (const fs::path &p : tree.by_stem.at(stem))
                    candidates.push_back(p);
        }
        if (auto f = tree.by_stem.find(name); f != tree.by_stem.end())
            candidates.insert(candidates.end(), f->second.begin(), f->second.end());
        ASSERT_FALSE(candidates.empty()) << "no file is named or names itself so";
        bool logs = false;
        for (const fs::path &p : candidates) {
            if (logs_at(p, d->line, d->fmt))
                logs = true;
            if (p.string().find("/tests/") != std::string::npos)
                tests_rows++;
        }
        EXPECT_TRUE(logs) << "no log call at that line of " << candidates.front();
    }
    /* Rows of this executable's own test files are among them. */
    EXPECT_GT(tests_rows, 0u);
}

}  // namespace
