/*
 * Decoder of the always-on core's log records (see aon_log.h).
 */
#include "host/aon_log.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace host {

namespace {

// Turns log records into text with the help of the program's ELF file, and packs and unpacks the
// records themselves. aon_log_decoder::parse reads the section headers, notes where the log
// strings and loaded sections lie, collects the function symbols and then keeps the file's bytes.
// line() hands a record to format(), which finds the format string through text() and expands it
// from the argument words. Sections are kept as addresses and file offsets that text_in() follows
// into file_, so file_ must stay as it was parsed.
bool rd32(const std::vector<uint8_t> &f, uint64_t off, uint32_t &v)
{
    if (off + 4 > f.size())
        return false;
    v = f[off] | f[off + 1] << 8 | f[off + 2] << 16 | static_cast<uint32_t>(f[off + 3]) << 24;
    return true;
}

bool rd16(const std::vector<uint8_t> &f, uint64_t off, uint32_t &v)
{
    if (off + 2 > f.size())
        return false;
    v = f[off] | f[off + 1] << 8;
    return true;
}

// ELF constants: the flag of a section that takes memory at run time, the symbol table's type, and
// the type of a section that has no bytes in the file.
constexpr uint32_t SHF_ALLOC = 2, SHT_SYMTAB = 2, SHT_NOBITS = 8;
constexpr size_t MAX_TEXT = 512;

}  // namespace

// Walks the words with i at the start of a record: two time words, the format address, the count,
// then the arguments. A record with 2 arguments takes 6 words, or 24 bytes. Both stopped_word and
// why must point to something; why is left alone when the input is good, and empty input is good.
std::vector<aon_record> aon_parse_records(const uint8_t *data, size_t size, long *stopped_word, std::string *why)
{
    std::vector<aon_record> out;
    *stopped_word = -1;
    size_t words = size / 4;
    auto word = [&](size_t i) {
        return data[4 * i] | data[4 * i + 1] << 8 | data[4 * i + 2] << 16 |
               static_cast<uint32_t>(data[4 * i + 3]) << 24;
    };
    size_t i = 0;
    while (i < words) {
        if (words - i < 4) {
            *stopped_word = static_cast<long>(i);
            *why = "a record cut short";
            return out;
        }
        uint32_t count = word(i + 3);
        // Tested before the remaining length, so a wild count is reported at its own word (i + 3)
        // and not as a short record.
        if (count > 8) {
            *stopped_word = static_cast<long>(i + 3);
            *why = "more than 8 arguments";
            return out;
        }
        // Written as a subtraction because the check above guarantees at least 4 words here, so it
        // cannot wrap as a sum with count might.
        if (words - i - 4 < count) {
            *stopped_word = static_cast<long>(i);
            *why = "a record cut short";
            return out;
        }
        aon_record r{word(i) | static_cast<uint64_t>(word(i + 1)) << 32, word(i + 2), {}};
        for (uint32_t k = 0; k < count; k++)
            r.args.push_back(word(i + 4 + k));
        out.push_back(std::move(r));
        i += 4 + count;
    }
    // One to three bytes left over do not discard anything: the records before them are still
    // returned, and the reported index is the one just past the last whole word.
    if (size % 4 != 0) {
        *stopped_word = static_cast<long>(words);
        *why = "a partial word at the end";
    }
    return out;
}

// The inverse of aon_parse_records. The argument count is written as it is, so the caller keeps it
// to 8; the parser stops at a larger one.
std::vector<uint8_t> aon_encode_records(const std::vector<aon_record> &records)
{
    std::vector<uint8_t> out;
    auto put = [&](uint32_t v) {
        for (int k = 0; k < 4; k++)
            out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    for (const auto &r : records) {
        put(static_cast<uint32_t>(r.time_us));
        put(static_cast<uint32_t>(r.time_us >> 32));
        put(r.fmt);
        put(static_cast<uint32_t>(r.args.size()));
        for (uint32_t a : r.args)
            put(a);
    }
    return out;
}

std::optional<aon_log_decoder> aon_log_decoder::parse(std::vector<uint8_t> file, std::string *why)
{
    auto fail = [&](const char *w) -> std::optional<aon_log_decoder> {
        if (why != nullptr)
            *why = w;
        return std::nullopt;
    };
    // 52 bytes is the whole ELF32 header, so the header reads below stay inside the file. Bytes 4
    // and 5 are the class (1 is 32-bit) and the byte order (1 is little-endian).
    if (file.size() < 52 ||
        std::memcmp(file.data(),
                    "\x7f"
                    "ELF",
                    4) != 0 ||
        file[4] != 1 || file[5] != 1)
        return fail("not a 32-bit little-endian ELF file");
    uint32_t shoff, shentsize, shnum, shstrndx;
    // The table's end is computed in 64 bits, so large header values cannot wrap into range. An
    // entry may be larger than the standard 40 bytes; shentsize is the stride used below.
    if (!rd32(file, 32, shoff) || !rd16(file, 46, shentsize) || !rd16(file, 48, shnum) || !rd16(file, 50, shstrndx) ||
        shentsize < 40 || shnum == 0 || shstrndx >= shnum ||
        static_cast<uint64_t>(shoff) + static_cast<uint64_t>(shnum) * shentsize > file.size())
        return fail("bad section header table");
    struct raw {
        uint32_t name, type, flags, addr, offset, size, link, entsize;
    };
    std::vector<raw> secs(shnum);
    for (uint32_t i = 0; i < shnum; i++) {
        uint64_t b = shoff + static_cast<uint64_t>(i) * shentsize;
        raw &r = secs[i];
        // The results of these reads are not tested because the table check above already placed
        // all 40 bytes of the entry inside the file.
        rd32(file, b, r.name);
        rd32(file, b + 4, r.type);
        rd32(file, b + 8, r.flags);
        rd32(file, b + 12, r.addr);
        rd32(file, b + 16, r.offset);
        rd32(file, b + 20, r.size);
        rd32(file, b + 24, r.link);
        rd32(file, b + 36, r.entsize);
        // A NOBITS section's size is memory, not file bytes, so it is exempt here and skipped when
        // sections are collected.
        if (r.type != SHT_NOBITS && static_cast<uint64_t>(r.offset) + r.size > file.size())
            return fail("section outside the file");
    }
    const raw &strs = secs[shstrndx];
    auto name_of = [&](const raw &r) -> std::string {
        std::string n;
        for (uint64_t o = static_cast<uint64_t>(strs.offset) + r.name; o < strs.offset + strs.size && file[o]; o++)
            n.push_back(static_cast<char>(file[o]));
        return n;
    };
    aon_log_decoder d;
    for (const raw &r : secs) {
        if (r.type == SHT_NOBITS)
            continue;
        // The log strings go to diag_ and not to loaded_, even when they are allocated, so that a
        // %s argument, which format() looks up in loaded_, never resolves into them.
        if (name_of(r) == "DIAG_NON_LOAD.rodata") {
            d.diag_ = {r.addr, r.offset, r.size, (r.flags & SHF_ALLOC) != 0};
            d.diag_found_ = true;
            d.diag_alloc_ = (r.flags & SHF_ALLOC) != 0;
        } else if (r.flags & SHF_ALLOC) {
            d.loaded_.push_back({r.addr, r.offset, r.size, true});
        }
        if (r.type == SHT_SYMTAB && r.entsize >= 16 && r.link < shnum) {
            const raw &st = secs[r.link];
            // Steps by the table's own entry size and needs 16 readable bytes per symbol: name at
            // 0, value at 4, info at 12. The low four bits of info are the symbol's type.
            for (uint32_t o = 0; o + 16 <= r.size; o += r.entsize) {
                uint32_t nm, value, info;
                rd32(file, r.offset + o, nm);
                rd32(file, r.offset + o + 4, value);
                info = file[r.offset + o + 12];
                if ((info & 0xF) != 2 /* function */ || nm >= st.size)
                    continue;
                std::string n;
                for (uint64_t k = static_cast<uint64_t>(st.offset) + nm; k < st.offset + st.size && file[k]; k++)
                    n.push_back(static_cast<char>(file[k]));
                d.funcs_.emplace_back(value, n);
            }
        }
    }
    if (!d.diag_found_)
        return fail("no log strings' section");
    // Moved last because the lambdas and reads above still use file.
    d.file_ = std::move(file);
    return d;
}

std::optional<aon_log_decoder> aon_log_decoder::load(const std::string &path, std::string *why)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (why != nullptr)
            *why = "cannot open " + path;
        return std::nullopt;
    }
    return parse(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), why);
}

std::optional<std::string> aon_log_decoder::text_in(const section &s, uint32_t addr) const
{
    // Comparing the distance from the section's start avoids adding address and size, which could
    // wrap. With a section at address 0x100 and offset 0x400, address 0x120 is read from file
    // offset 0x420.
    if (addr < s.addr || addr - s.addr >= s.size)
        return std::nullopt;
    std::string t;
    for (uint64_t o = static_cast<uint64_t>(s.offset) + (addr - s.addr); o < s.offset + s.size; o++) {
        // The terminator is tested before the length, so a text of exactly 512 bytes is accepted
        // and one of 513 is not. A text that reaches the section's end without a zero is refused.
        if (file_[o] == 0)
            return t;
        if (t.size() >= MAX_TEXT)
            return std::nullopt;
        t.push_back(static_cast<char>(file_[o]));
    }
    return std::nullopt;
}

std::optional<std::string> aon_log_decoder::text(uint32_t addr) const
{
    if (auto t = text_in(diag_, addr))
        return t;
    for (const section &s : loaded_)
        if (auto t = text_in(s, addr))
            return t;
    return std::nullopt;
}

std::string aon_log_decoder::line(const aon_record &r) const
{
    char head[64];
    // The fraction is padded to six digits: 1000005 microseconds print as 1.000005.
    std::snprintf(head,
                  sizeof head,
                  "%llu.%06llu ",
                  static_cast<unsigned long long>(r.time_us / 1000000),
                  static_cast<unsigned long long>(r.time_us % 1000000));
    auto text = format(r.fmt, r.args);
    if (text)
        return head + *text;
    char bad[48];
    std::snprintf(bad, sizeof bad, "(no format at 0x%x)", r.fmt);
    return head + std::string(bad);
}

// Linear search for an exact match; of several symbols at one address, the first in table order
// wins.
std::string aon_log_decoder::function_at(uint32_t addr) const
{
    for (const auto &f : funcs_)
        if (f.first == addr)
            return f.second;
    return "";
}

// Rebuilds a host printf specification for one conversion at a time, so the program's string is
// never passed to snprintf whole and the host reads no argument that was not supplied. For "%08lx"
// and 0x1234, spec becomes "%08x" and the output is 00001234.
std::optional<std::string> aon_log_decoder::format(uint32_t fmt_addr, const std::vector<uint32_t> &args) const
{
    auto fmt = text(fmt_addr);
    if (!fmt)
        return std::nullopt;
    const std::string &f = *fmt;
    std::string out;
    size_t next = 0;
    auto arg = [&](uint32_t &v) {
        if (next >= args.size())
            return false;
        v = args[next++];
        return true;
    };
    for (size_t i = 0; i < f.size(); i++) {
        if (f[i] != '%') {
            out.push_back(f[i]);
            continue;
        }
        if (i + 1 < f.size() && f[i + 1] == '%') {
            out.push_back('%');
            i++;
            continue;
        }
        /* %[flags][width][.precision][length]conversion */
        std::string spec = "%";
        size_t j = i + 1;
        // strchr would also match a zero byte, but text() returns none, so the set is just these
        // characters.
        while (j < f.size() && std::strchr("-+ #0", f[j]) != nullptr)
            spec.push_back(f[j++]);
        auto number = [&] {
            unsigned n = 0;
            while (j < f.size() && f[j] >= '0' && f[j] <= '9') {
                // Clamping at each digit keeps n from overflowing: "200" goes 2, 20, 64. The cap
                // also keeps a numeric conversion well inside buf.
                n = std::min(64u, n * 10 + static_cast<unsigned>(f[j] - '0'));
                j++;
            }
            return n;
        };
        if (j < f.size() && f[j] >= '0' && f[j] <= '9')
            spec += std::to_string(number());
        if (j < f.size() && f[j] == '.') {
            j++;
            spec += "." + std::to_string(number());
        }
        int longs = 0;
        // Length modifiers are counted but not copied. An argument is a 32-bit word, so h, z and a
        // single l change nothing, while two l take a second word.
        while (j < f.size() && (f[j] == 'l' || f[j] == 'h' || f[j] == 'z')) {
            if (f[j] == 'l')
                longs++;
            j++;
        }
        // The string ended inside a specification: the rest is printed from its percent sign, so
        // "100%" comes out unchanged.
        if (j >= f.size()) {
            out += f.substr(i);
            break;
        }
        char conv = f[j];
        i = j;
        char buf[160];
        uint32_t lo = 0, hi = 0;
        if (std::strchr("diuxXocps", conv) == nullptr) {
            /* Not a conversion: printed as written, no argument taken. */
            out += spec;
            out.push_back(conv);
            continue;
        }
        if (!arg(lo)) {
            out += "(missing)";
            continue;
        }
        switch (conv) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            if (longs >= 2) {
                // The low word comes first and the high word directly after it: 0xFFFFFFFF twice
                // prints as -1 under %lld.
                if (!arg(hi)) {
                    out += "(missing)";
                    continue;
                }
                uint64_t v = lo | static_cast<uint64_t>(hi) << 32;
                spec += "ll";
                spec.push_back(conv);
                if (conv == 'd' || conv == 'i')
                    std::snprintf(buf, sizeof buf, spec.c_str(), static_cast<long long>(v));
                else
                    std::snprintf(buf, sizeof buf, spec.c_str(), static_cast<unsigned long long>(v));
            } else {
                spec.push_back(conv);
                if (conv == 'd' || conv == 'i')
                    std::snprintf(buf, sizeof buf, spec.c_str(), static_cast<int32_t>(lo));
                else
                    std::snprintf(buf, sizeof buf, spec.c_str(), lo);
            }
            out += buf;
            break;
        case 'c': out.push_back(static_cast<char>(lo)); break;
        case 'p':
            std::snprintf(buf, sizeof buf, "0x%x", lo);
            out += buf;
            break;
        case 's': {
            /* A %s argument points into the loaded data only. */
            std::optional<std::string> t;
            for (const section &sec : loaded_)
                if (!t)
                    t = text_in(sec, lo);
            if (t) {
                spec.push_back('s');
                // Width is at most 64, so the text's length plus 80 holds the padded result and
                // its terminator.
                std::vector<char> sbuf(t->size() + 80);
                std::snprintf(sbuf.data(), sbuf.size(), spec.c_str(), t->c_str());
                out += sbuf.data();
            } else {
                std::snprintf(buf, sizeof buf, "(bad address 0x%x)", lo);
                out += buf;
            }
            break;
        }
        default: break;
        }
    }
    return out;
}

}  // namespace host
