// A small 32-bit little-endian ELF file as the always-on core's log decoder
// reads it: the log strings' section (not allocated, addresses from 0), one
// loaded read-only section at a chosen address and the section names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace aon_test {

// Builds the image front to back in one byte vector: a zeroed header, the two contents, the
// section names, then the section table. Offsets are taken from the vector's size as each part is
// appended, so the header fields that depend on them are filled in last. There are no program
// headers.
inline std::vector<uint8_t> aon_elf(const std::string &diag, uint32_t rodata_addr, const std::string &rodata)
{
    std::vector<uint8_t> f(52, 0);
    // Overwrites bytes that must already exist; indexing through f stays valid when the vector
    // reallocates.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; k++)
            f[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    auto put16 = [&](size_t at, uint32_t v) {
        f[at] = static_cast<uint8_t>(v);
        f[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    // Split literal: E is a hex digit, so "\x7fELF" would read it into the escape.
    const char ident[] = "\x7f"
                         "ELF\x01\x01\x01";
    for (int i = 0; i < 7; i++)
        f[i] = static_cast<uint8_t>(ident[i]);
    put16(16, 2);  // executable
    put16(18, 3);  // i386
    put32(20, 1);
    // The explicit length keeps the embedded NULs; the names start at 1, 22 and 30, which the rows
    // below repeat.
    const std::string names = std::string("\0DIAG_NON_LOAD.rodata\0.rodata\0.shstrtab\0", 40);
    uint32_t diag_off = static_cast<uint32_t>(f.size());
    f.insert(f.end(), diag.begin(), diag.end());
    uint32_t ro_off = static_cast<uint32_t>(f.size());
    f.insert(f.end(), rodata.begin(), rodata.end());
    uint32_t names_off = static_cast<uint32_t>(f.size());
    f.insert(f.end(), names.begin(), names.end());
    while (f.size() % 4)
        f.push_back(0);
    // With 6 bytes of diag and 3 of rodata, the names end at 101 and the table starts at 104.
    uint32_t shoff = static_cast<uint32_t>(f.size());
    struct sh {
        uint32_t name, type, flags, addr, off, size;
    };
    // Row 0 is the mandatory null section; flag 2 marks only .rodata as allocated.
    const sh rows[] = {{0, 0, 0, 0, 0, 0},
                       {1, 1, 0, 0, diag_off, static_cast<uint32_t>(diag.size())},
                       {22, 1, 2, rodata_addr, ro_off, static_cast<uint32_t>(rodata.size())},
                       {30, 3, 0, 0, names_off, static_cast<uint32_t>(names.size())}};
    for (const sh &r : rows) {
        size_t at = f.size();
        f.resize(at + 40, 0);
        put32(at, r.name);
        put32(at + 4, r.type);
        put32(at + 8, r.flags);
        put32(at + 12, r.addr);
        put32(at + 16, r.off);
        put32(at + 20, r.size);
    }
    put32(32, shoff);
    put16(40, 52);
    put16(46, 40);
    put16(48, 4);
    // Index of the names' row in the table; it must follow any reordering of rows.
    put16(50, 3);
    return f;
}

}  // namespace aon_test
