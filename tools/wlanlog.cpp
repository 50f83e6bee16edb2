// wlanlog: decodes binary log buffers of an image into text lines.
//
//   wlanlog [FILTER...] [--follow] IMAGE BUFFER|FOLDER...
//   wlanlog --aon AONFW_ELF RECORDS...
//
// IMAGE is the image's ELF file (its "wlan_log_desc" section is the
// descriptor table, "wlan_log_module_names" and "wlan_thread_names" name
// the modules and threads); each BUFFER is a file holding one log buffer:
// the whole 1500-byte buffer or the payload of the host's log event (the
// files `wlanhost --log-raw DIR` saves are such payloads), and a FOLDER
// stands for its logbuf-*.bin files in name order.  One line per record:
// time, thread (its id and name), module (its id and name), source file
// and line, level, message.  The filters keep the records of one module
// (--module ID|NAME), one level (--level N), one thread (--thread ID|NAME)
// and a time span (--since S, --until S, seconds).  --follow keeps
// watching the folders for buffers that come, until Ctrl-C.
//
// Buffers and folders are outside input: a buffer that breaks off or is
// damaged prints the records before the bad spot, then one line saying at
// which word and why it stopped; an unreadable buffer or folder gets one
// line.  The exit status is 2 then, and for a usage or image error.
//
// With --aon the files are log records of the radio chip's always-on core
// as the chip model saves them, decoded through the unstripped program
// (aonfw.elf, whose "DIAG_NON_LOAD.rodata" holds the format strings): one
// line per record, time in seconds and the message.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/aon_log.h"
#include "host/dbglog_decode.h"
#include "host/elf_image.h"

namespace {

/* A log buffer is 1500 bytes; anything much larger is not one. */
constexpr size_t kMaxBufferFile = 64 * 1024;

bool regular_file(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

/* A file's bytes, at most limit of them; false when it cannot be read or
 * is larger. */
bool read_file(const char *path, size_t limit, std::vector<uint8_t> *bytes)
{
    std::ifstream f(path, std::ios::binary);
    if (!regular_file(path) || !f)
        return false;
    char chunk[4096];
    while ((f.read(chunk, sizeof chunk) || f.gcount() > 0) && bytes->size() <= limit)
        bytes->insert(bytes->end(), chunk, chunk + f.gcount());
    return bytes->size() <= limit;
}

int decode_aon(int argc, char **argv)
{
    std::string err;
    auto dec = host::aon_log_decoder::load(argv[2], &err);
    if (!dec) {
        fprintf(stderr, "wlanlog: %s: %s\n", argv[2], err.c_str());
        return 2;
    }
    int rc = 0;
    for (int i = 3; i < argc; i++) {
        std::vector<uint8_t> bytes;
        if (!read_file(argv[i], 16u << 20, &bytes)) {
            fprintf(stderr, "wlanlog: cannot read %s (not a readable file, or over 16 MiB)\n", argv[i]);
            rc = 1;
            continue;
        }
        long stopped = -1;
        std::string why;
        auto records = host::aon_parse_records(bytes.data(), bytes.size(), &stopped, &why);
        printf("# %s: %zu records\n", argv[i], records.size());
        for (const auto &r : records)
            printf("%s\n", dec->line(r).c_str());
        if (stopped >= 0) {
            fflush(stdout);
            fprintf(stderr,
                    "wlanlog: %s: stopped at word %ld: %s (%zu records before it)\n",
                    argv[i],
                    stopped,
                    why.c_str(),
                    records.size());
            rc = 1;
        }
    }
    return rc;
}

/* What the filters keep; a name resolves through the image's tables. */
struct filters {
    long module = -1, level = -1, thread = -1;
    double since = -1, until = -1;
};

bool whole(const std::string &s, long max, long &out)
{
    char *end = nullptr;
    if (s.empty() || !isdigit((unsigned char)s[0]))
        return false;
    const long v = strtol(s.c_str(), &end, 0);
    if (*end != '\0' || v < 0 || v > max)
        return false;
    out = v;
    return true;
}

/* An id or one of names' entries. */
bool id_or_name(const std::string &s, const std::vector<std::string> &names, long max, long &out)
{
    if (whole(s, max, out))
        return true;
    for (size_t i = 0; i < names.size(); i++)
        if (!names[i].empty() && names[i] == s) {
            out = (long)i;
            return true;
        }
    return false;
}

std::string known(const std::vector<std::string> &names)
{
    std::string s;
    for (const std::string &n : names)
        if (!n.empty())
            s += (s.empty() ? "" : ", ") + n;
    return s;
}

struct decoder {
    host::log_desc_table table;
    std::vector<std::string> modules, threads;
    filters f;

    bool keep(const host::log_buffer &buf, const host::log_record &r) const
    {
        const uint32_t module = r.desc < table.rows.size() ? table.rows[r.desc].module : 0xFFFFFFFFu;
        if (f.module >= 0 && module != (uint32_t)f.module)
            return false;
        if (f.level >= 0 && r.level != (uint32_t)f.level)
            return false;
        if (f.thread >= 0 && r.thread != (uint32_t)f.thread)
            return false;
        const double t = (double)(r.ts + buf.base) / 19200000.0;
        return (f.since < 0 || t >= f.since) && (f.until < 0 || t <= f.until);
    }

    /* "<seconds> T<id> <thread name> M<id> <module name> <file>:<line> L<level> <message>"
     * (a name only where the image's table has one). */
    std::string line(const host::log_buffer &buf, const host::log_record &r) const
    {
        std::string l = host::format_log_record(table, buf, r);
        // One line per record: a message's own line ends become blanks.
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
            l.pop_back();
        for (char &c : l)
            if (c == '\n' || c == '\r')
                c = ' ';
        const uint32_t module = r.desc < table.rows.size() ? table.rows[r.desc].module : 0xFFFFFFFFu;
        auto insert_after = [&](const std::string &key, const std::string &name) {
            size_t at = l.find(key);
            if (at != std::string::npos && !name.empty())
                l.insert(at + key.size(), " " + name);
        };
        insert_after(" M" + std::to_string(module), module < modules.size() ? modules[module] : "");
        insert_after(" T" + std::to_string(r.thread), r.thread < threads.size() ? "\"" + threads[r.thread] + "\"" : "");
        return l;
    }

    /* One buffer file; false when it cannot be read or stops early. */
    bool file(const std::string &path) const
    {
        std::vector<uint8_t> bytes;
        if (!read_file(path.c_str(), kMaxBufferFile, &bytes)) {
            fprintf(stderr,
                    "wlanlog: %s: not a readable log buffer (a file of at most %zu bytes)\n",
                    path.c_str(),
                    kMaxBufferFile);
            return false;
        }
        host::log_buffer buf;
        host::log_decode_error e;
        static const uint8_t none = 0;
        bool ok = host::decode_log_buffer(bytes.empty() ? &none : bytes.data(), bytes.size(), &table, &buf, &e);
        size_t kept = 0;
        std::string out;
        for (const auto &r : buf.records)
            if (keep(buf, r)) {
                out += line(buf, r) + "\n";
                kept++;
            }
        printf("# %s: %zu records, %u dropped%s\n",
               path.c_str(),
               buf.records.size(),
               buf.dropped,
               kept == buf.records.size() ? "" : (", " + std::to_string(kept) + " shown").c_str());
        fputs(out.c_str(), stdout);
        if (!ok) {
            fflush(stdout);
            fprintf(stderr,
                    "wlanlog: %s: stopped at word %u: %s (%zu records before it)\n",
                    path.c_str(),
                    e.word,
                    e.what.c_str(),
                    buf.records.size());
        }
        fflush(stdout);
        return ok;
    }
};

/* The log buffers of a folder (logbuf-*.bin), in name order; false when
 * it cannot be read. */
bool folder_buffers(const std::string &dir, std::vector<std::string> &out)
{
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return false;
    out.clear();
    while (dirent *e = readdir(d)) {
        const std::string n = e->d_name;
        if (n.rfind("logbuf-", 0) == 0 && n.size() > 11 && n.compare(n.size() - 4, 4, ".bin") == 0)
            out.push_back(dir + "/" + n);
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return true;
}

bool is_folder(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

volatile sig_atomic_t g_stop = 0;
void on_stop(int) { g_stop = 1; }

constexpr char kUsage[] =
    "usage: wlanlog [--module ID|NAME] [--level N] [--thread ID|NAME] [--since S] [--until S] [--follow]\n"
    "               IMAGE BUFFER|FOLDER...\n"
    "       wlanlog --aon AONFW_ELF RECORDS...\n";

}  // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && std::string(argv[1]) == "--aon") {
        if (argc < 4) {
            fprintf(stderr, "usage: wlanlog --aon AONFW_ELF RECORDS...\n");
            return 2;
        }
        return decode_aon(argc, argv);
    }
    std::string module, thread;
    filters f;
    bool follow = false;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--module" || a == "--thread" || a == "--level" || a == "--since" || a == "--until") {
            const char *v = value();
            if (v == nullptr) {
                fprintf(stderr, "wlanlog: %s needs a value\n%s", a.c_str(), kUsage);
                return 2;
            }
            if (a == "--module")
                module = v;
            else if (a == "--thread")
                thread = v;
            else if (a == "--level" && !whole(v, 7, f.level)) {
                fprintf(stderr, "wlanlog: --level: \"%s\" is not a level from 0 to 7\n", v);
                return 2;
            } else if (a == "--since" || a == "--until") {
                char *end = nullptr;
                const double t = strtod(v, &end);
                if (*v == '\0' || *end != '\0' || !(t >= 0)) {
                    fprintf(stderr, "wlanlog: %s: \"%s\" is not a time in seconds\n", a.c_str(), v);
                    return 2;
                }
                (a == "--since" ? f.since : f.until) = t;
            }
        } else if (a == "--follow") {
            follow = true;
        } else if (a.size() > 1 && a[0] == '-') {
            fprintf(stderr, "wlanlog: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        } else {
            paths.push_back(a);
        }
    }
    if (paths.size() < 2) {
        fputs(kUsage, stderr);
        return 2;
    }
    if (!regular_file(paths[0].c_str())) {
        fprintf(stderr, "wlanlog: %s: not a file\n", paths[0].c_str());
        return 2;
    }
    std::string err;
    auto table = host::load_log_desc_table(paths[0], &err);
    if (!table) {
        fprintf(stderr, "wlanlog: %s: %s\n", paths[0].c_str(), err.c_str());
        return 2;
    }
    decoder d;
    d.table = std::move(*table);
    if (auto elf = host::elf_image::load(paths[0], &err)) {
        d.modules = elf->text_table("wlan_log_module_names", 128);
        d.threads = elf->text_table("wlan_thread_names", 16);
    }
    if (!module.empty() && !id_or_name(module, d.modules, 127, f.module)) {
        fprintf(stderr,
                "wlanlog: --module: \"%s\" is neither a module id (0-127) nor a module of the image (%s)\n",
                module.c_str(),
                known(d.modules).c_str());
        return 2;
    }
    if (!thread.empty() && !id_or_name(thread, d.threads, 31, f.thread)) {
        fprintf(stderr,
                "wlanlog: --thread: \"%s\" is neither a thread id (0-31) nor a thread of the image (%s)\n",
                thread.c_str(),
                known(d.threads).c_str());
        return 2;
    }
    d.f = f;
    int rc = 0;
    std::vector<std::string> folders;
    std::set<std::string> seen;
    for (size_t i = 1; i < paths.size(); i++) {
        if (!is_folder(paths[i])) {
            if (!d.file(paths[i]))
                rc = 2;
            continue;
        }
        std::vector<std::string> bufs;
        if (!folder_buffers(paths[i], bufs)) {
            fprintf(stderr, "wlanlog: %s: cannot read the folder\n", paths[i].c_str());
            rc = 2;
            continue;
        }
        folders.push_back(paths[i]);
        for (const std::string &b : bufs) {
            seen.insert(b);
            if (!d.file(b))
                rc = 2;
        }
    }
    if (!follow)
        return rc;
    if (folders.empty()) {
        fprintf(stderr, "wlanlog: --follow watches folders: none given\n");
        return 2;
    }
    // A buffer is taken once it has stayed the same size for one round:
    // the writer may still be filling it.
    signal(SIGINT, on_stop);
    signal(SIGTERM, on_stop);
    std::map<std::string, off_t> sizes;
    while (!g_stop) {
        usleep(200 * 1000);
        for (const std::string &dir : folders) {
            std::vector<std::string> bufs;
            if (!folder_buffers(dir, bufs))
                continue;
            for (const std::string &b : bufs) {
                if (seen.count(b))
                    continue;
                struct stat st;
                if (stat(b.c_str(), &st) != 0)
                    continue;
                auto it = sizes.find(b);
                if (it == sizes.end() || it->second != st.st_size) {
                    sizes[b] = st.st_size;
                    continue;
                }
                seen.insert(b);
                if (!d.file(b))
                    rc = 2;
            }
        }
    }
    return rc;
}
