// The host's reading of a crash dump: any bytes as the memory the index is
// searched in, as a saved dump file (its register entries decoded register
// by register), as an index and as a register entry's words.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/crash_dump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);

    std::vector<host::crash_dump_entry> entries;
    host::crash_dump_parse_index(data, size, entries);

    host::crash_dump d;
    if (host::crash_dump_load_file(bytes, d)) {
        (void)host::crash_dump_file_bytes(d);
        for (size_t i = 0; i < d.entries.size(); i++)
            (void)host::crash_dump_region_lines(d.entries[i].name, d.data[i]);
    }
    /* The bytes as each register entry's, decoded register by register. */
    for (const char *name : {"UMAC_REG", "WLSX_REG", "PHYA0_PHYTD1_REG", "CMEM"})
        (void)host::crash_dump_region_lines(name, bytes);

    /* The same bytes as memory at a bus address taken from the input, so
     * that entries can point into it, past it and around the 64-bit end. */
    uint64_t base = size >= 8 ? (uint64_t)data[0] << 56 | (uint64_t)data[1] << 8 : 0x1000;
    host::crash_memory m;
    m.add(base, bytes);
    if (host::crash_dump_fetch(m, d)) {
        for (const host::crash_dump_entry &e : d.entries)
            (void)host::crash_dump_line(e);
        (void)host::crash_dump_file_bytes(d);
    }
    return 0;
}
