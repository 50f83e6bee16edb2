// The image's ELF file for the crash decoder (see elf_image.h).
#include "host/elf_image.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace host {

namespace {

// Parses a 32-bit ELF file held in memory into its loaded segments and its function and object
// symbols, then answers lookups by address or name. Loading reads the whole file and hands the
// bytes to the parser, which checks the segment ranges once and keeps the bytes, so later reads
// need only compare an address with a segment. Text and table lookups are built on that same read.
// Bad program headers refuse the file, while bad symbol data is skipped and merely leaves fewer
// symbols.
constexpr uint32_t PT_LOAD_TYPE = 1;
constexpr uint32_t SHT_SYMTAB_TYPE = 2;
constexpr uint8_t STT_FUNC_TYPE = 2;
constexpr uint8_t STT_OBJECT_TYPE = 1;
constexpr size_t kEhdr = 52, kPhdr = 32, kShdr = 40, kSym = 16;
/* The largest file read: images are tens of megabytes. */
constexpr uint64_t kMaxFile = 1ull << 30;

uint16_t le16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

// Written as a subtraction after the first test, so that no sum can wrap. In a file of 100 bytes,
// offset 96 with 4 bytes fits and with 5 does not.
bool fits(const std::vector<uint8_t> &f, uint64_t off, uint64_t n) { return off <= f.size() && n <= f.size() - off; }

}  // namespace

std::optional<elf_image> elf_image::parse(std::vector<uint8_t> file, std::string *why)
{
    auto fail = [why](const char *w) -> std::optional<elf_image> {
        if (why != nullptr)
            *why = w;
        return std::nullopt;
    };
    const std::vector<uint8_t> &f = file;
    if (f.size() < kEhdr || memcmp(f.data(),
                                   "\x7f"
                                   "ELF",
                                   4) != 0)
        return fail("not an ELF file");
    if (f[4] != 1 || f[5] != 1)
        return fail("not a 32-bit little-endian ELF file");
    elf_image img;
    uint32_t phoff = le32(&f[28]), shoff = le32(&f[32]);
    uint16_t phentsize = le16(&f[42]), phnum = le16(&f[44]);
    uint16_t shentsize = le16(&f[46]), shnum = le16(&f[48]);
    // The entry size comes from the file and may exceed kPhdr, so entries are stepped by it. The
    // product is taken in 64 bits because two 16-bit values can overflow an int.
    if (phnum != 0 && (phentsize < kPhdr || !fits(f, phoff, (uint64_t)phnum * phentsize)))
        return fail("program headers outside the file");
    bool any = false;
    uint32_t lowest = 0;
    for (uint32_t i = 0; i < phnum; i++) {
        const uint8_t *ph = &f[phoff + (size_t)i * phentsize];
        if (le32(ph) != PT_LOAD_TYPE)
            continue;
        segment s{le32(ph + 8), le32(ph + 4), le32(ph + 16), le32(ph + 20)};
        if (!fits(f, s.offset, s.filesz))
            return fail("a loaded segment lies outside the file");
        if (!any || s.vaddr < lowest)
            lowest = s.vaddr;
        any = true;
        img.segs_.push_back(s);
    }
    if (!any)
        return fail("no loaded segment");
    img.first_addr_ = lowest;

    // Function symbols from the symbol table, when the file keeps one.
    if (shnum != 0 && shentsize >= kShdr && fits(f, shoff, (uint64_t)shnum * shentsize)) {
        for (uint32_t i = 0; i < shnum; i++) {
            const uint8_t *sh = &f[shoff + (size_t)i * shentsize];
            if (le32(sh + 4) != SHT_SYMTAB_TYPE)
                continue;
            uint32_t off = le32(sh + 16), size = le32(sh + 20), link = le32(sh + 24);
            if (link >= shnum || !fits(f, off, size))
                continue;
            const uint8_t *strh = &f[shoff + (size_t)link * shentsize];
            uint32_t str_off = le32(strh + 16), str_size = le32(strh + 20);
            if (!fits(f, str_off, str_size))
                continue;
            for (uint32_t s = 0; s + kSym <= size; s += kSym) {
                const uint8_t *sym = &f[off + s];
                uint32_t name = le32(sym), value = le32(sym + 4), sz = le32(sym + 8);
                if (name >= str_size)
                    continue;
                const char *n = reinterpret_cast<const char *>(&f[str_off + name]);
                size_t len = strnlen(n, str_size - name);
                if (len == str_size - name)
                    continue;  // no terminator inside the table
                std::string nm(n, len);
                // This replaces the lowest segment address whatever the symbol's type or value, 0
                // included. The other symbols need a nonzero value, which drops undefined ones.
                if (nm == "__executable_start")
                    img.first_addr_ = value;
                else if ((sym[12] & 0xF) == STT_FUNC_TYPE && value != 0)
                    img.funcs_.push_back({value, sz, std::move(nm)});
                else if ((sym[12] & 0xF) == STT_OBJECT_TYPE && value != 0)
                    img.objects_.push_back({value, sz, std::move(nm)});
            }
        }
    }
    // symbol_of does a binary search and depends on this order.
    std::sort(img.funcs_.begin(), img.funcs_.end(), [](const func &a, const func &b) { return a.addr < b.addr; });
    // Segments hold offsets, not pointers, so they stay right once the bytes move. f must not be
    // used after this, as it names the moved-from vector.
    img.file_ = std::move(file);
    return img;
}

std::optional<elf_image> elf_image::load(const std::string &path, std::string *why)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        if (why != nullptr)
            *why = "cannot open " + path;
        return std::nullopt;
    }
    std::streamoff size = in.tellg();
    // The stream was opened at its end, so the position is the file's size. It is -1 on failure,
    // hence the sign test before the unsigned compare.
    if (size <= 0 || (uint64_t)size > kMaxFile) {
        if (why != nullptr)
            *why = size <= 0 ? "cannot read " + path : path + " is larger than an image can be";
        return std::nullopt;
    }
    std::vector<uint8_t> bytes((size_t)size);
    in.seekg(0);
    if (!in.read(reinterpret_cast<char *>(bytes.data()), size)) {
        if (why != nullptr)
            *why = "cannot read " + path;
        return std::nullopt;
    }
    return parse(std::move(bytes), why);
}

// The range must lie within one segment's file bytes; one that runs from a segment into the next
// fails. On failure out is untouched.
bool elf_image::read(uint32_t addr, size_t n, uint8_t *out) const
{
    for (const segment &s : segs_) {
        if (addr < s.vaddr)
            continue;
        uint64_t off = (uint64_t)addr - s.vaddr;
        if (off + n > s.filesz)
            continue;
        memcpy(out, &file_[s.offset + off], n);
        return true;
    }
    return false;
}

bool elf_image::read_u32(uint32_t addr, uint32_t &v) const
{
    uint8_t b[4];
    if (!read(addr, 4, b))
        return false;
    v = le32(b);
    return true;
}

std::optional<std::string> elf_image::text(uint32_t addr, size_t max) const
{
    std::string s;
    // max counts the terminator too: "abc" needs a max of 4. Reading byte by byte lets a text end
    // right at its segment's end, and the address test stops a wrap past 0xFFFFFFFF to 0.
    for (size_t i = 0; i < max; i++) {
        uint8_t c;
        if ((uint64_t)addr + i > 0xFFFFFFFFull || !read((uint32_t)(addr + i), 1, &c))
            return std::nullopt;
        if (c == 0)
            return s;
        s.push_back((char)c);
    }
    return std::nullopt;
}

bool elf_image::contains(uint32_t addr) const
{
    for (const segment &s : segs_)
        if (addr >= s.vaddr && (uint64_t)addr - s.vaddr < std::max(s.memsz, s.filesz))
            return true;
    return false;
}

std::string elf_image::symbol_of(uint32_t addr) const
{
    if (!contains(addr))
        return "";
    // Finds the first function starting above addr and steps back to the one before. With
    // functions at 0x1000 (size 0x20) and 0x1040, 0x1010 gives +0x10, while 0x1030 lies in the gap
    // and gives "". A size of 0 sets no end, so such a function reaches up to the next one.
    auto it =
        std::upper_bound(funcs_.begin(), funcs_.end(), addr, [](uint32_t a, const func &f) { return a < f.addr; });
    if (it == funcs_.begin())
        return "";
    --it;
    uint32_t off = addr - it->addr;
    if (it->size != 0 && off >= it->size)
        return "";
    char b[16];
    snprintf(b, sizeof b, "+0x%x", off);
    // Only mangled names demangle: "f" alone would read as a type.
    std::string name = it->name;
    if (name.rfind("_Z", 0) == 0) {
        int st = 0;
        // The returned buffer comes from malloc and is freed here; when demangling fails, the
        // symbol's own name stays.
        char *plain = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &st);
        if (st == 0 && plain != nullptr)
            name = plain;
        free(plain);
    }
    return name + b;
}

std::optional<uint32_t> elf_image::object_addr(const std::string &name) const
{
    for (const func &o : objects_)
        if (o.name == name)
            return o.addr;
    return std::nullopt;
}

std::vector<std::string> elf_image::text_table(const std::string &name, size_t n) const
{
    std::vector<std::string> out;
    for (const func &o : objects_) {
        if (o.name != name)
            continue;
        if (o.size < n * 4)
            return out;
        for (size_t i = 0; i < n; i++) {
            uint32_t p = 0;
            std::optional<std::string> t;
            if (read_u32(o.addr + (uint32_t)(i * 4), p) && p != 0)
                t = text(p, 64);
            // An entry is added even when its pointer or text cannot be read, so that index i here
            // matches index i in the array. A text longer than 63 characters also gives "".
            out.push_back(t.value_or(""));
        }
        return out;
    }
    return out;
}

}  // namespace host
