/*
 * Fetching, parsing and saving the image's crash dump on the host side.
 * See crash_dump.h for the formats.  All input is untrusted: every length
 * is checked against what was actually read before it is used.
 */
#include "host/crash_dump.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace host {

namespace {

uint32_t le32(const uint8_t *p)
{
    // The top byte is cast before its shift because p[3] promotes to signed int, where a value of
    // 0x80 or more would be shifted into the sign bit.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint64_t le64(const uint8_t *p)
{
    return le32(p) | static_cast<uint64_t>(le32(p + 4)) << 32;
}

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void put64(uint8_t *p, uint64_t v)
{
    put32(p, static_cast<uint32_t>(v));
    put32(p + 4, static_cast<uint32_t>(v >> 32));
}

constexpr uint32_t k_ramdump_magic = 0x4D41524Bu; /* "KRAM" */
constexpr size_t k_ramdump_head = 4096;

}  // namespace

bool crash_dump_parse_entry(const uint8_t *p, size_t n, crash_dump_entry &out)
{
    if (p == nullptr || n < CRASH_DUMP_ENTRY_SIZE)
        return false;
    size_t len = 0;
    while (len < CRASH_DUMP_NAME_SIZE && p[len] != 0) {
        // The range starts at 0x21, so a space is refused along with control and non-ASCII bytes.
        if (p[len] < 0x21 || p[len] > 0x7E)
            return false;
        len++;
    }
    // An all-zero entry is refused here, which is how zeroed memory behind the last entry ends an
    // index.
    if (len == 0)
        return false;
    for (size_t i = len; i < CRASH_DUMP_NAME_SIZE; i++)
        if (p[i] != 0)
            return false;
    // Built from the counted length, because a name that fills all 20 bytes has no terminator.
    out.name.assign(reinterpret_cast<const char *>(p), len);
    out.paddr = le64(p + 24);
    out.size = le32(p + 32);
    out.t_start = le64(p + 40);
    out.t_end = le64(p + 48);
    return true;
}

bool crash_dump_parse_index(const uint8_t *p, size_t n, std::vector<crash_dump_entry> &out)
{
    out.clear();
    // Counts whole entries only: with n = 130, entries at 0 and 56 are tried, and the 18 bytes
    // left at 112 are ignored.
    for (size_t off = 0; off + CRASH_DUMP_ENTRY_SIZE <= n && out.size() < CRASH_DUMP_MAX_ENTRIES;
         off += CRASH_DUMP_ENTRY_SIZE) {
        crash_dump_entry e;
        if (!crash_dump_parse_entry(p + off, n - off, e))
            break;
        out.push_back(std::move(e));
    }
    return !out.empty();
}

void crash_dump_pack_entry(const crash_dump_entry &e, uint8_t out[CRASH_DUMP_ENTRY_SIZE])
{
    // Clearing first gives the zero padding after the name that crash_dump_parse_entry insists on,
    // and zeroes the gaps between fields.
    memset(out, 0, CRASH_DUMP_ENTRY_SIZE);
    memcpy(out, e.name.data(), std::min(e.name.size(), CRASH_DUMP_NAME_SIZE));
    put64(out + 24, e.paddr);
    put32(out + 32, e.size);
    put64(out + 40, e.t_start);
    put64(out + 48, e.t_end);
}

std::string crash_dump_line(const crash_dump_entry &e)
{
    char buf[160];
    snprintf(buf, sizeof buf, "%-16s paddr 0x%010" PRIx64 " size %7u time %" PRIu64 "..%" PRIu64 " us",
             e.name.c_str(), e.paddr, e.size, e.t_start, e.t_end);
    return buf;
}

/* ---- memory ----------------------------------------------------------------------- */

bool crash_memory::load_ramdump(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    // In one piece: a ramdump holds the image's whole memory pool.
    f.seekg(0, std::ios::end);
    std::streamoff size = f.tellg();
    f.seekg(0);
    // tellg gives -1 on failure, so this test also keeps a negative size from becoming a huge
    // allocation.
    if (size <= 0)
        return false;
    std::vector<uint8_t> all(static_cast<size_t>(size));
    if (!f.read(reinterpret_cast<char *>(all.data()), size))
        return false;
    size_t off = 0;
    bool any = false;
    while (off + k_ramdump_head <= all.size()) {
        const uint8_t *h = all.data() + off;
        if (le32(h) != k_ramdump_magic)
            break;
        uint32_t paddr = le32(h + 8), size = le32(h + 12);
        // Compared by subtraction, which cannot wrap because the loop condition left at least a
        // header's worth of bytes after off. Blocks taken before a bad chunk stay, and the result
        // is still true.
        if (size > all.size() - off - k_ramdump_head)
            break;
        const uint8_t *b = h + k_ramdump_head;
        blocks_.push_back({paddr, std::vector<uint8_t>(b, b + size)});
        any = true;
        // Moves at least 4096 bytes even for a chunk of size 0, so the walk always ends.
        off += k_ramdump_head + size;
    }
    return any;
}

void crash_memory::add_host_memory(const hostlink::host_memory &mem)
{
    if (mem.base == nullptr || mem.size == 0)
        return;
    blocks_.push_back({hostlink::HOST_MEM_BUS_BASE, std::vector<uint8_t>(mem.base, mem.base + mem.size)});
}

void crash_memory::add(uint64_t paddr, std::vector<uint8_t> bytes)
{
    blocks_.push_back({paddr, std::move(bytes)});
}

// The pointer leads into this object's own copy and must not outlive it. Where blocks overlap, the
// one added first wins; a range that runs from one block into the next is not found.
const uint8_t *crash_memory::at(uint64_t paddr, uint64_t len) const
{
    for (const block &b : blocks_) {
        if (paddr < b.paddr)
            continue;
        uint64_t off = paddr - b.paddr;
        // Testing off first keeps the subtraction from wrapping. For a block of 0x100 bytes at
        // 0x1000, a request for 0x20 bytes at 0x10F0 has off 0xF0 and only 0x10 bytes left, so it
        // is refused.
        if (off <= b.bytes.size() && len <= b.bytes.size() - off)
            return b.bytes.data() + off;
    }
    return nullptr;
}

/* ---- fetch and files -------------------------------------------------------------- */

bool crash_dump_fetch(const crash_memory &mem, crash_dump &out)
{
    out = crash_dump{};
    const size_t first_len = strlen(CRASH_DUMP_FIRST_NAME);
    for (const crash_memory::block &b : mem.blocks()) {
        const std::vector<uint8_t> &m = b.bytes;
        /* Index entries start 8-byte aligned on the bus. */
        size_t start = static_cast<size_t>((8 - (b.paddr & 7)) & 7);
        // A block at 0x1003 starts at offset 5, bus address 0x1008; an aligned block starts at 0.
        for (size_t off = start; off + CRASH_DUMP_ENTRY_SIZE <= m.size(); off += 8) {
            // Comparing first_len + 1 bytes takes in the terminating zero, so a longer name with
            // the same beginning does not match.
            if (m[off] != 'U' || memcmp(&m[off], CRASH_DUMP_FIRST_NAME, first_len + 1) != 0)
                continue;
            std::vector<crash_dump_entry> entries;
            // A matching name with a malformed entry does not end the search; the scan goes on 8
            // bytes later.
            if (!crash_dump_parse_index(&m[off], m.size() - off, entries))
                continue;
            out.index_paddr = b.paddr + off;
            out.index.assign(m.begin() + off, m.begin() + off + entries.size() * CRASH_DUMP_ENTRY_SIZE);
            out.entries = std::move(entries);
            for (const crash_dump_entry &e : out.entries) {
                const uint8_t *p = e.size <= CRASH_DUMP_MAX_ENTRY_BYTES ? mem.at(e.paddr, e.size) : nullptr;
                // Pushed for unreadable entries too, with empty data beside it, so entries,
                // readable and data keep the same indexes.
                out.readable.push_back(p != nullptr);
                out.data.emplace_back(p != nullptr ? std::vector<uint8_t>(p, p + e.size)
                                                   : std::vector<uint8_t>());
            }
            return true;
        }
    }
    return false;
}

std::vector<uint8_t> crash_dump_file_bytes(const crash_dump &d)
{
    std::vector<uint8_t> f(d.index);
    for (size_t i = 0; i < d.entries.size(); i++) {
        // The length checks cover a dump whose vectors are shorter than its entries; such an entry
        // counts as not read.
        bool have = i < d.data.size() && i < d.readable.size() && d.readable[i] &&
                    d.data[i].size() == d.entries[i].size;
        /* What the host could not read is saved with size 0, so the file
         * never holds more than was read. */
        if (!have && (i + 1) * CRASH_DUMP_ENTRY_SIZE <= f.size())
            put32(&f[i * CRASH_DUMP_ENTRY_SIZE + 32], 0);
        // Appending may move the buffer, so the size patch above works out its place from i each
        // time and holds no pointer into f.
        if (have)
            f.insert(f.end(), d.data[i].begin(), d.data[i].end());
    }
    return f;
}

bool crash_dump_save(const std::string &path, const crash_dump &d)
{
    std::vector<uint8_t> bytes = crash_dump_file_bytes(d);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f)
        return false;
    f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

// After a false return out may be partly filled and is not to be used. Bytes behind the last
// entry's data are ignored, and index_paddr stays 0 because the file does not hold it.
bool crash_dump_load_file(const std::vector<uint8_t> &file, crash_dump &out)
{
    out = crash_dump{};
    if (!crash_dump_parse_index(file.data(), file.size(), out.entries))
        return false;
    size_t off = out.entries.size() * CRASH_DUMP_ENTRY_SIZE;
    out.index.assign(file.begin(), file.begin() + off);
    for (const crash_dump_entry &e : out.entries) {
        // off never exceeds the file size: the index was parsed from whole entries inside it, and
        // each step adds a size checked here.
        if (e.size > file.size() - off)
            return false;
        out.data.emplace_back(file.begin() + off, file.begin() + off + e.size);
        // Set for every entry, including one saved with size 0 because the host could not read it;
        // after loading, the two cases look alike.
        out.readable.push_back(true);
        off += e.size;
    }
    return true;
}

}  // namespace host
