// wlancrash: decodes what an image leaves when it stops.
//
//   wlancrash [--image IMAGE] FILE...
//
// Each FILE is told apart by its content:
//   - an exit record (KORA_EXIT_RECORD, wlanhost --exit-record): the kind
//     of stop, the assertion text or fatal message with its source file and
//     line, the fatal call's parameters, the thread, its registers and its
//     call stack, every address resolved to a function and source line
//     through the image's debug information (addr2line, else its symbols);
//   - a crash dump saved by wlanhost --crash-dump: its index (name, bus
//     address, size and time of each dump) and the bytes each holds;
//   - a ramdump (KORA_RAMDUMP): the memory blocks it holds and the crash
//     dump index found in them.
// IMAGE (default: wlanfw_int beside this tool's build) is the image's ELF
// file; without it nothing is resolved.  Every file is outside input: one
// that is none of these, or breaks off, is named with why, and the exit
// status is 1 then (2 for a usage error).
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host/crash_decode.h"
#include "host/crash_dump.h"
#include "host/elf_image.h"
#include "host/exit_record.h"

#ifndef FW_SOURCE_DIR
#define FW_SOURCE_DIR ""
#endif

namespace {

/* An exit record is at most a 64 KiB crash record and a context; a saved
 * crash dump at most 64 entries of 1 MiB. */
constexpr size_t kMaxFile = 80u << 20;

bool regular_file(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool read_head(const std::string &path, std::vector<uint8_t> &out, size_t max)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    char buf[65536];
    out.clear();
    while (f.read(buf, sizeof buf) || f.gcount() > 0) {
        out.insert(out.end(), buf, buf + f.gcount());
        if (out.size() > max)
            return false;
    }
    return true;
}

/* An exit record: a kind the runtime writes, a crash-record length that
 * fits, and nothing after it but a context. */
bool is_exit_record(const std::vector<uint8_t> &b, std::optional<host::exit_record> &r)
{
    r = host::parse_exit_record(b);
    if (!r || r->kind < 1 || r->kind > 3)
        return false;
    return r->context.has_value() || b.size() == 12 + r->coredump.size();
}

/* How many of a region's non-zero words print, at most. */
constexpr size_t kMaxWordsShown = 32;

/* Each entry's line, then its non-zero words (offset and value, the
 * first kMaxWordsShown of them): a region is mostly zeroes, and what is
 * not is what the stop left there. */
void print_entries(const host::crash_dump &d)
{
    for (size_t i = 0; i < d.entries.size(); i++) {
        const std::vector<uint8_t> empty;
        const std::vector<uint8_t> &b = i < d.data.size() ? d.data[i] : empty;
        size_t nonzero = 0;
        std::string words;
        for (size_t off = 0; off + 4 <= b.size(); off += 4) {
            const uint32_t w = b[off] | b[off + 1] << 8 | b[off + 2] << 16 | (uint32_t)b[off + 3] << 24;
            if (w == 0)
                continue;
            if (nonzero++ < kMaxWordsShown) {
                char t[40];
                snprintf(t, sizeof t, "    +0x%05zx 0x%08x\n", off, w);
                words += t;
            }
        }
        const bool readable = !(i < d.readable.size() && !d.readable[i]);
        printf("  %s%s", host::crash_dump_line(d.entries[i]).c_str(), readable ? "" : " (not readable)");
        if (!b.empty())
            printf(", %zu non-zero words of %zu%s",
                   nonzero,
                   b.size() / 4,
                   nonzero > kMaxWordsShown ? " (the first shown)" : "");
        printf("\n%s", words.c_str());
    }
}

int decode(const std::string &path, const std::string &image, const std::optional<host::elf_image> &elf)
{
    if (!regular_file(path)) {
        fprintf(stderr, "wlancrash: %s: not a readable file\n", path.c_str());
        return 1;
    }
    std::vector<uint8_t> head;
    read_head(path, head, 4);
    if (head.size() >= 4 && memcmp(head.data(), "KRAM", 4) == 0) {
        host::crash_memory m;
        if (!m.load_ramdump(path)) {
            fprintf(stderr, "wlancrash: %s: a ramdump without one whole block\n", path.c_str());
            return 1;
        }
        printf("%s: ramdump, %zu blocks\n", path.c_str(), m.blocks().size());
        for (const auto &b : m.blocks())
            printf("  bus 0x%010llx, %zu bytes\n", (unsigned long long)b.paddr, b.bytes.size());
        host::crash_dump d;
        if (!host::crash_dump_fetch(m, d)) {
            printf("  no crash dump index in it\n");
            return 0;
        }
        printf("  crash dump index at 0x%010llx, %zu entries\n", (unsigned long long)d.index_paddr, d.entries.size());
        print_entries(d);
        return 0;
    }
    std::vector<uint8_t> bytes;
    if (!read_head(path, bytes, kMaxFile)) {
        fprintf(stderr, "wlancrash: %s: larger than an exit record or a crash dump can be\n", path.c_str());
        return 1;
    }
    std::optional<host::exit_record> r;
    if (is_exit_record(bytes, r)) {
        printf("%s: exit record\n", path.c_str());
        host::crash_report rep = host::crash_decode(*r, elf ? &*elf : nullptr);
        if (elf)
            host::crash_resolve(rep, image, &*elf, FW_SOURCE_DIR);
        for (const std::string &l : host::crash_report_lines(rep))
            printf("  %s\n", l.c_str());
        return 0;
    }
    host::crash_dump d;
    if (host::crash_dump_load_file(bytes, d)) {
        printf("%s: crash dump, %zu entries\n", path.c_str(), d.entries.size());
        print_entries(d);
        return 0;
    }
    fprintf(stderr, "wlancrash: %s: neither an exit record, a crash dump nor a ramdump\n", path.c_str());
    return 1;
}

std::string default_image(const char *argv0)
{
    std::string self = argv0 != nullptr ? argv0 : "";
    auto slash = self.rfind('/');
    std::string dir = slash == std::string::npos ? "." : self.substr(0, slash);
    return dir + "/../images/wlanfw_int/wlanfw_int";
}

}  // namespace

int main(int argc, char **argv)
{
    std::string image;
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            printf("usage: wlancrash [--image IMAGE] FILE...\n"
                   "Decodes an exit record, a crash dump saved by wlanhost --crash-dump, or a ramdump.\n"
                   "  --image IMAGE   the image's ELF file, for names and texts (default: wlanfw_int beside\n"
                   "                  this tool's build)\n");
            return 0;
        }
        if (a == "--image") {
            if (i + 1 >= argc) {
                fprintf(stderr, "wlancrash: --image needs a value\n");
                return 2;
            }
            image = argv[++i];
        } else if (!a.empty() && a[0] == '-') {
            fprintf(stderr, "wlancrash: unknown option %s (wlancrash --help)\n", a.c_str());
            return 2;
        } else {
            files.push_back(a);
        }
    }
    if (files.empty()) {
        fprintf(stderr, "usage: wlancrash [--image IMAGE] FILE...\n");
        return 2;
    }
    bool named = !image.empty();
    if (!named)
        image = default_image(argc > 0 ? argv[0] : nullptr);
    std::string why;
    std::optional<host::elf_image> elf;
    if (!regular_file(image))
        why = image + " is not a file";
    else
        elf = host::elf_image::load(image, &why);
    if (!elf && named) {
        fprintf(stderr, "wlancrash: --image: %s\n", why.c_str());
        return 2;
    }
    if (!elf)
        fprintf(stderr, "wlancrash: no image (%s): addresses are not resolved\n", why.c_str());
    int rc = 0;
    for (const std::string &f : files)
        if (decode(f, image, elf) != 0)
            rc = 1;
    return rc;
}
