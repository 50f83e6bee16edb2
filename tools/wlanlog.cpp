// wlanlog: decodes binary log buffers of an image into text lines.
//
//   wlanlog IMAGE BUFFER...
//   wlanlog --aon AONFW_ELF RECORDS...
//
// IMAGE is the image's ELF file (its "wlan_log_desc" section is the
// descriptor table); each BUFFER is a file holding one log buffer: the
// whole 1500-byte buffer or the payload of the host's log event (the files
// `wlanhost --log-raw DIR` saves are such payloads).  One line per record:
// time, thread, source file and line, level, message.  A buffer that
// breaks off prints the records before the bad spot, then a line saying at
// which word and why it stopped; the exit status is 1 then, 2 for a usage
// or image error.
//
// With --aon the files are log records of the radio chip's always-on core
// as the chip model saves them, decoded through the unstripped program
// (aonfw.elf, whose "DIAG_NON_LOAD.rodata" holds the format strings): one
// line per record, time in seconds and the message.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/aon_log.h"
#include "host/dbglog_decode.h"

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
    if (argc < 3) {
        fprintf(stderr, "usage: wlanlog IMAGE BUFFER... | wlanlog --aon AONFW_ELF RECORDS...\n");
        return 2;
    }
    if (!regular_file(argv[1])) {
        fprintf(stderr, "wlanlog: %s: not a file\n", argv[1]);
        return 2;
    }
    std::string err;
    auto table = host::load_log_desc_table(argv[1], &err);
    if (!table) {
        fprintf(stderr, "wlanlog: %s: %s\n", argv[1], err.c_str());
        return 2;
    }
    int rc = 0;
    for (int i = 2; i < argc; i++) {
        std::ifstream f(argv[i], std::ios::binary);
        if (!regular_file(argv[i]) || !f) {
            fprintf(stderr, "wlanlog: cannot open %s (not a readable file)\n", argv[i]);
            rc = 1;
            continue;
        }
        std::vector<uint8_t> bytes;
        char chunk[4096];
        while ((f.read(chunk, sizeof chunk) || f.gcount() > 0) && bytes.size() <= kMaxBufferFile)
            bytes.insert(bytes.end(), chunk, chunk + f.gcount());
        if (bytes.size() > kMaxBufferFile) {
            fprintf(stderr, "wlanlog: %s: larger than a log buffer can be\n", argv[i]);
            rc = 1;
            continue;
        }
        host::log_buffer buf;
        host::log_decode_error e;
        static const uint8_t none = 0;
        bool ok = host::decode_log_buffer(bytes.empty() ? &none : bytes.data(), bytes.size(), &*table, &buf, &e);
        printf("# %s: %zu records, %u dropped\n", argv[i], buf.records.size(), buf.dropped);
        for (const auto &r : buf.records)
            printf("%s\n", host::format_log_record(*table, buf, r).c_str());
        if (!ok) {
            fflush(stdout);
            fprintf(stderr,
                    "wlanlog: %s: stopped at word %u: %s (%zu records before it)\n",
                    argv[i],
                    e.word,
                    e.what.c_str(),
                    buf.records.size());
            rc = 1;
        }
    }
    return rc;
}
