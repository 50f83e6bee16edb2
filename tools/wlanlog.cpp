// wlanlog: decodes binary log buffers of an image into text lines.
//
//   wlanlog IMAGE BUFFER...
//
// IMAGE is the image's ELF file (its "wlan_log_desc" section is the
// descriptor table); each BUFFER is a file holding one log buffer: the
// whole 1500-byte buffer or the payload of the host's log event.  One
// line per record: time, thread, source file and line, level, message.
// A buffer that does not parse is refused with the word where it broke;
// exit status 1 then, 2 for a usage or image error.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/dbglog_decode.h"

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: wlanlog IMAGE BUFFER...\n");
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
        if (!f) {
            fprintf(stderr, "wlanlog: cannot open %s\n", argv[i]);
            rc = 1;
            continue;
        }
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        host::log_buffer buf;
        host::log_decode_error e;
        if (!host::decode_log_buffer(bytes.data(), bytes.size(), &*table, &buf, &e)) {
            fprintf(stderr, "wlanlog: %s: refused at word %u: %s\n", argv[i], e.word, e.what.c_str());
            rc = 1;
            continue;
        }
        printf("# %s: %zu records, %u dropped\n", argv[i], buf.records.size(), buf.dropped);
        for (const auto &r : buf.records)
            printf("%s\n", host::format_log_record(*table, buf, r).c_str());
    }
    return rc;
}
