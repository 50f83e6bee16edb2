/*
 * A crash dump's register entries by register: each word of an entry
 * named by the region it was copied from (the image's region lists) and by
 * the chip headers' name of its address.  The bytes are outside input: an
 * entry whose size is not its regions' exactly is not decoded here.
 */
#include <cstdio>
#include <cstring>

#include "host/chip_reg_names.h"
#include "host/crash_dump.h"
#include "platform/debug/platform_dump_regions.h"

namespace host {

namespace {

const plat_dump_span_list *span_list(const std::string &name)
{
    for (const plat_dump_span_list &l : PLAT_DUMP_SPAN_LISTS)
        if (name == l.name)
            return &l;
    return nullptr;
}

uint32_t word_at(const std::vector<uint8_t> &b, size_t off)
{
    return b[off] | b[off + 1] << 8 | b[off + 2] << 16 | static_cast<uint32_t>(b[off + 3]) << 24;
}

}  // namespace

std::vector<std::string> crash_dump_region_lines(const std::string &name, const std::vector<uint8_t> &bytes)
{
    std::vector<std::string> out;
    const plat_dump_span_list *l = span_list(name);
    if (l == nullptr)
        return out;
    size_t total = 0;
    for (uint32_t i = 0; i < l->count; i++)
        total += l->spans[i].end - l->spans[i].start;
    if (total != bytes.size())
        return out;
    size_t off = 0;
    char t[160];
    for (uint32_t i = 0; i < l->count; i++) {
        const plat_dump_span &s = l->spans[i];
        const size_t words = (s.end - s.start) / 4;
        size_t nonzero = 0;
        for (size_t k = 0; k < words; k++)
            nonzero += word_at(bytes, off + 4 * k) != 0;
        snprintf(t,
                 sizeof t,
                 "    region %u: %s +0x%x..+0x%x, %zu words, %zu non-zero",
                 i,
                 chip_block_place(s.block).c_str(),
                 s.start,
                 s.end,
                 words,
                 nonzero);
        out.push_back(t);
        std::vector<std::string> unnamed;
        size_t more = 0;
        for (size_t k = 0; k < words; k++) {
            const uint32_t addr = s.block + s.start + static_cast<uint32_t>(4 * k);
            const uint32_t v = word_at(bytes, off + 4 * k);
            const std::string reg = chip_reg_name_at(addr);
            if (!reg.empty()) {
                snprintf(t, sizeof t, "      %-28s 0x%08x 0x%08x", reg.c_str(), addr, v);
                out.push_back(t);
            } else if (v != 0 && unnamed.size() < CRASH_DUMP_WORDS_SHOWN) {
                snprintf(t, sizeof t, "      +0x%-26x 0x%08x 0x%08x", static_cast<uint32_t>(s.start + 4 * k), addr, v);
                unnamed.push_back(t);
            } else if (v != 0) {
                more++;
            }
        }
        out.insert(out.end(), unnamed.begin(), unnamed.end());
        if (more != 0)
            out.push_back("      (" + std::to_string(more) + " more non-zero words)");
        off += 4 * words;
    }
    return out;
}

}  // namespace host
