// Decoder of the firmware's binary log (see dbglog_decode.h).
#include "host/dbglog_decode.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "types/wlan_binlog.h"

namespace host {

namespace {

// Turns the firmware's binary log into text in three stages: a descriptor table is read out of an
// ELF image, a buffer is split into records, and a record is printed with the format text its
// descriptor points at. Nothing is kept between calls, so the caller carries the table and the
// decoded buffer from one stage to the next. A record holds a descriptor index and raw argument
// words, so its text is right only with the table of the image that logged it. Decoding without a
// table works too, but skips the checks against the descriptors.
constexpr uint32_t kBufWords = WLAN_BINLOG_BUF_WORDS;
constexpr uint32_t kMetaFormatId = WLAN_BINLOG_FORMAT_ID;
constexpr uint32_t kRecType = WLAN_BINLOG_REC_TYPE;
constexpr uint32_t kTlvTag = WLAN_BINLOG_TLV_TAG;
constexpr uint32_t kTicksPerSec = 19200000u;

// Built from single bytes, so p needs no alignment and the host's own byte order does not matter.
// The caller must have checked that four bytes are there.
uint32_t le32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

uint16_t le16(const uint8_t *p)
{
    return (uint16_t)(p[0] | p[1] << 8);
}

struct elf_section {
    uint32_t name, type, flags, addr, offset, size;
};

// Compares len with the room left after off, so no sum is formed that could wrap. With total 100
// and off 90, a len of 10 fits and a len of 20 does not.
bool fits(size_t total, uint64_t off, uint64_t len)
{
    return off <= total && len <= total - off;
}

// Text at link-time address a, inside an allocated section with file bytes.
std::optional<std::string> elf_string(const std::vector<uint8_t> &elf, const std::vector<elf_section> &secs,
                                      uint32_t a)
{
    for (const auto &s : secs) {
        // Testing a < s.addr first keeps a - s.addr from wrapping. Address 0x1010 in a section at
        // 0x1000 with file offset 0x400 is read from file byte 0x410.
        if (s.type == 8 /* NOBITS */ || !(s.flags & 2 /* ALLOC */) || a < s.addr || a - s.addr >= s.size)
            continue;
        if (!fits(elf.size(), s.offset, s.size))
            return std::nullopt;
        std::string out;
        for (uint32_t i = a - s.addr; i < s.size; i++) {
            char c = (char)elf[s.offset + i];
            if (c == 0)
                return out;
            out.push_back(c);
        }
        // The section ended before a zero byte, so the text is refused rather than returned cut.
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

// Finds the table's section by name, then resolves the two text addresses of each row with
// elf_string. A row whose texts cannot be found does not fail the table; it stays unresolved.
std::optional<log_desc_table> parse_log_desc_table(const std::vector<uint8_t> &elf, std::string *err)
{
    auto fail = [&](const std::string &m) -> std::optional<log_desc_table> {
        if (err)
            *err = m;
        return std::nullopt;
    };
    // An ELF32 header is 52 bytes. The length is tested first so that the fixed header offsets
    // read below stay inside the file.
    if (elf.size() < 52 || elf[0] != 0x7F || elf[1] != 'E' || elf[2] != 'L' || elf[3] != 'F')
        return fail("not an ELF file");
    if (elf[4] != 1 || elf[5] != 1)
        return fail("not a 32-bit little-endian ELF file");
    uint32_t shoff = le32(&elf[32]);
    uint16_t shentsize = le16(&elf[46]);
    uint16_t shnum = le16(&elf[48]);
    uint16_t shstrndx = le16(&elf[50]);
    // The file's own entry size is the stride and may be larger than the 40 bytes of an ELF32
    // section header. The product is formed in 64 bits because two 16-bit values can overflow an
    // int.
    if (shentsize < 40 || shnum == 0 || shstrndx >= shnum || !fits(elf.size(), shoff, (uint64_t)shnum * shentsize))
        return fail("bad section header table");
    std::vector<elf_section> secs;
    for (uint32_t i = 0; i < shnum; i++) {
        const uint8_t *h = &elf[shoff + (size_t)i * shentsize];
        secs.push_back({le32(h), le32(h + 4), le32(h + 8), le32(h + 12), le32(h + 16), le32(h + 20)});
    }
    const elf_section &strs = secs[shstrndx];
    if (!fits(elf.size(), strs.offset, strs.size))
        return fail("bad section name table");
    const elf_section *desc = nullptr;
    for (const auto &s : secs) {
        if (s.name >= strs.size)
            continue;
        std::string name;
        for (uint32_t i = s.name; i < strs.size && elf[strs.offset + i] != 0; i++)
            name.push_back((char)elf[strs.offset + i]);
        if (name == "wlan_log_desc") {
            desc = &s;
            break;
        }
    }
    if (desc == nullptr)
        return fail("no wlan_log_desc section");
    // A type 8 section has no bytes in the file to read, and the size must make whole 16-byte
    // rows.
    if (desc->type == 8 || !fits(elf.size(), desc->offset, desc->size) || desc->size % 16 != 0)
        return fail("bad wlan_log_desc section");
    log_desc_table t;
    t.rows.resize(desc->size / 16);
    for (size_t i = 0; i < t.rows.size(); i++) {
        const uint8_t *r = &elf[desc->offset + i * 16];
        log_desc_row &row = t.rows[i];
        // One word carries two values: 0x00050002 is module 5 with 2 arguments.
        row.nargs = le32(r + 4) & 0xFFFFu;
        row.module = le32(r + 4) >> 16;
        row.line = le32(r + 12);
        auto fmt = elf_string(elf, secs, le32(r));
        auto file = elf_string(elf, secs, le32(r + 8));
        // nargs and module are already set at this point, so a record's argument count can be
        // checked even against an unresolved row.
        if (fmt && file) {
            row.resolved = true;
            row.fmt = *fmt;
            row.file = *file;
        }
    }
    return t;
}

std::optional<log_desc_table> load_log_desc_table(const std::string &path, std::string *err)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        if (err)
            *err = "cannot open " + path;
        return std::nullopt;
    }
    // In one piece: an image's file is tens of megabytes.
    f.seekg(0, std::ios::end);
    std::streamoff size = f.tellg();
    f.seekg(0);
    // tellg gives -1 on failure. That case and an empty file both leave no bytes, which the parser
    // then refuses as not an ELF file.
    std::vector<uint8_t> bytes(size > 0 ? static_cast<size_t>(size) : 0);
    if (!bytes.empty() && !f.read(reinterpret_cast<char *>(bytes.data()), size)) {
        if (err)
            *err = "cannot read " + path;
        return std::nullopt;
    }
    return parse_log_desc_table(bytes, err);
}

// Checks the header words first, then walks the records up to the TLV's end. A refusal in the
// header part leaves *out untouched; once both meta records are accepted, refusals go through
// fail_part, which fills it.
bool decode_log_buffer(const uint8_t *bytes, size_t len, const log_desc_table *table, log_buffer *out,
                       log_decode_error *err)
{
    auto fail = [&](uint32_t word, const std::string &m) {
        if (err)
            *err = {word, m};
        return false;
    };
    if (bytes == nullptr)
        return fail(0, "no buffer");
    // A buffer cut short (a file written in part, a copy that broke off)
    // keeps the whole words it has; the cut is reported after the records
    // before it.
    size_t nwords = len / 4;
    // first = buffer word that bytes[0] holds: 0 for a full buffer, 3 for
    // the event payload.  Told apart by where the format identifier sits.
    uint32_t first;
    // The identifier is buffer word 7. The event payload starts at buffer word 3, so there the
    // same word sits at index 4.
    if (nwords >= 8 && le32(bytes + 7 * 4) == kMetaFormatId)
        first = 0;
    else if (nwords >= 5 && le32(bytes + 4 * 4) == kMetaFormatId)
        first = 3;
    else
        return fail(7, "no meta record 0 with the format identifier");
    // Takes full-buffer word numbers in both forms: with first = 3, word(7) reads bytes 16-19. w
    // must be at least first and below have.
    auto word = [&](uint32_t w) { return le32(bytes + (size_t)(w - first) * 4); };
    uint32_t have = (uint32_t)nwords + first;   // buffer words present
    if (have < 12)
        return fail(have, "buffer ends before the records start");
    uint32_t tlv = word(3);
    if ((tlv >> 16) != kTlvTag)
        return fail(3, "word 3 is not the log TLV header");
    uint32_t tlv_bytes = tlv & 0xFFFFu;
    if (tlv_bytes % 4 != 0)
        return fail(3, "TLV length is not a whole number of words");
    // The TLV length counts from word 4. The smallest accepted length is 32 bytes, which gives end
    // = 12: both meta records and no log record.
    uint32_t end = 4 + tlv_bytes / 4;  // one past the last record word
    if (end < 12 || end > kBufWords)
        return fail(3, "TLV length outside the buffer");
    const uint32_t tlv_end = end;
    // Left-over bytes count as a cut only when the TLV ends at the last whole word; behind the
    // TLV's end they do not matter.
    const bool cut = end > have || (end == have && len % 4 != 0);
    // Clamping keeps every later read inside the bytes given, while tlv_end remembers the
    // announced end for the messages.
    if (end > have)
        end = have;
    // A meta record is a zero word, a word with the byte length in its low half, and the value.
    // Record 0 has 4 bytes (word 7), record 1 has 8 (words 10-11), so word 9 must be 0x00010008.
    if (word(5) != 0 || word(6) != 4)
        return fail(5, "bad meta record 0");
    if (word(8) != 0 || word(9) != ((1u << 16) | 8u))
        return fail(8, "bad meta record 1");
    log_buffer b;
    // A record that does not parse ends the buffer: the records before it
    // are still handed out.
    auto fail_part = [&](uint32_t at, const std::string &m) {
        if (out)
            *out = b;
        return fail(at, m);
    };
    b.dropped = word(4);
    b.base = (uint64_t)word(10) | (uint64_t)word(11) << 32;
    uint32_t w = 12;
    auto breaks = [&](uint32_t at) {
        return fail_part(at,
                         "the buffer breaks off after " + std::to_string(len) + " bytes (at word " +
                             std::to_string(have) + "), inside the record at word " + std::to_string(at) +
                             "; its TLV runs to word " + std::to_string(tlv_end));
    };
    while (w < end) {
        // Three words must be present before the header is read. The shortfall is reported as a
        // cut if bytes are lacking, and as a bad record if the TLV itself is too short.
        if (end - w < 3)
            return cut ? breaks(w) : fail_part(w, "record header runs past the end");
        uint32_t w0 = word(w);
        uint32_t type = w0 >> 24;
        if (type == 0) {
            uint32_t vbytes = word(w + 1) & 0xFFFFu;
            if (w0 != 0 || vbytes % 4 != 0)
                return fail_part(w, "bad meta record");
            // end - w is at least 3 here, so the subtraction cannot wrap, and the step below lands
            // on end at the furthest.
            if (vbytes / 4 > end - w - 2)
                return cut ? breaks(w) : fail_part(w, "bad meta record");
            w += 2 + vbytes / 4;
            continue;
        }
        if (type != kRecType)
            return fail_part(w, "unknown record type " + std::to_string(type));
        // This word packs four fields. 0x0012FB08 is descriptor 18, thread 31, level 3 and 8
        // argument bytes, which makes two arguments.
        uint32_t w2 = word(w + 2);
        uint32_t abytes = w2 & 0xFFu;
        if (abytes % 4 != 0 || abytes > 36)
            return fail_part(w, "bad argument byte count " + std::to_string(abytes));
        uint32_t n = abytes / 4;
        if (n > end - w - 3)
            return cut ? breaks(w) : fail_part(w, "record runs past the end");
        log_record r;
        r.word = w;
        // The low 24 bits of the first word are the top of a 56-bit tick count.
        r.ts = (uint64_t)(w0 & 0x00FFFFFFu) << 32 | word(w + 1);
        r.desc = w2 >> 16;
        r.thread = (w2 >> 11) & 31u;
        r.level = (w2 >> 8) & 7u;
        for (uint32_t i = 0; i < n; i++)
            r.args.push_back(word(w + 3 + i));
        if (table) {
            // Both checks come before the record is stored, so one that does not match the image
            // is not handed out. The index must be tested before it is used on rows.
            if (r.desc >= table->rows.size())
                return fail_part(w, "descriptor index " + std::to_string(r.desc) + " not in the image");
            if (table->rows[r.desc].nargs != n)
                return fail_part(w, "argument count differs from the descriptor's");
        }
        b.records.push_back(std::move(r));
        w += 3 + n;
    }
    if (cut)
        return fail_part(w,
                         "the buffer breaks off after " + std::to_string(len) + " bytes (at word " +
                             std::to_string(have) + ") after its last whole record; its TLV runs to word " +
                             std::to_string(tlv_end));
    if (out)
        *out = std::move(b);
    return true;
}

// Each conversion is rebuilt as a small format of its own and given to snprintf with one value, so
// a wrong number of arguments cannot make it read too far. "%d %d" with the single argument 7
// gives "7 <missing>".
std::string format_log_message(const std::string &fmt, const std::vector<uint32_t> &args)
{
    std::string out;
    size_t ai = 0;
    auto next_arg = [&](bool *ok) -> uint32_t {
        if (ai < args.size())
            return args[ai++];
        *ok = false;
        return 0;
    };
    for (size_t i = 0; i < fmt.size(); i++) {
        if (fmt[i] != '%') {
            out.push_back(fmt[i]);
            continue;
        }
        size_t start = i++;
        if (i < fmt.size() && fmt[i] == '%') {
            out.push_back('%');
            continue;
        }
        std::string spec = "%";
        bool ok = true;
        while (i < fmt.size() && std::string("-+ #0").find(fmt[i]) != std::string::npos)
            spec.push_back(fmt[i++]);
        // Reads a width or precision, from digits or, for '*', from the next argument. The limit
        // of 255 keeps the output within buf, so 99999 becomes 255. A negative width keeps its
        // sign, which snprintf takes as the '-' flag.
        auto number = [&]() {
            if (i < fmt.size() && fmt[i] == '*') {
                i++;
                int v = (int)next_arg(&ok);
                v = v < -255 ? -255 : (v > 255 ? 255 : v);
                spec += std::to_string(v);
                return;
            }
            unsigned v = 0;
            bool any = false;
            while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
                v = v * 10 + (unsigned)(fmt[i++] - '0');
                // Clamped after each digit, so a long run of digits cannot overflow v.
                if (v > 255)
                    v = 255;
                any = true;
            }
            if (any)
                spec += std::to_string(v);
        };
        number();
        if (i < fmt.size() && fmt[i] == '.') {
            spec.push_back('.');
            i++;
            number();
        }
        // Every argument is one 32-bit word, whatever the length modifier.
        while (i < fmt.size() && std::string("hlLqjzt").find(fmt[i]) != std::string::npos)
            i++;
        // The format ended inside a conversion, so its text is kept as written.
        if (i >= fmt.size()) {
            out += fmt.substr(start);
            break;
        }
        char conv = fmt[i];
        char buf[600];
        uint32_t v;
        // spec holds no length modifier at this point. If "ll" were kept, snprintf would fetch a
        // 64-bit value where an int is passed.
        switch (conv) {
        case 'd':
        case 'i':
            v = next_arg(&ok);
            snprintf(buf, sizeof(buf), (spec + "d").c_str(), (int)(int32_t)v);
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            v = next_arg(&ok);
            snprintf(buf, sizeof(buf), (spec + conv).c_str(), (unsigned)v);
            break;
        case 'c':
            v = next_arg(&ok);
            snprintf(buf, sizeof(buf), (spec + "c").c_str(), (int)(unsigned char)v);
            break;
        case 'p':
        case 's':
            v = next_arg(&ok);
            snprintf(buf, sizeof(buf), "0x%08x", (unsigned)v);
            break;
        default:
            // Not a conversion this decoder knows: keep the text as written.
            snprintf(buf, sizeof(buf), "%s", fmt.substr(start, i - start + 1).c_str());
            break;
        }
        out += ok ? std::string(buf) : std::string("<missing>");
    }
    return out;
}

std::string format_log_record(const log_desc_table &table, const log_buffer &buf, const log_record &rec)
{
    uint64_t t = buf.base + rec.ts;
    // The remainder is below 19200000, so the product stays well inside 64 bits. t = 28800000
    // gives 1 second and 500000 microseconds.
    uint64_t us = (t % kTicksPerSec) * 1000000u / kTicksPerSec;
    char head[96];
    snprintf(head, sizeof(head), "%llu.%06llu T%u ", (unsigned long long)(t / kTicksPerSec),
             (unsigned long long)us, rec.thread);
    std::string line = head;
    // This also serves buffers decoded without a table: with no rows, every index is out of range
    // and the arguments print as plain hex.
    if (rec.desc >= table.rows.size() || !table.rows[rec.desc].resolved) {
        line += "?:0 L" + std::to_string(rec.level) + " <descriptor " + std::to_string(rec.desc) + ">";
        for (uint32_t a : rec.args) {
            char b[16];
            snprintf(b, sizeof(b), " 0x%x", a);
            line += b;
        }
        return line;
    }
    const log_desc_row &row = table.rows[rec.desc];
    line += "M" + std::to_string(row.module) + " " + row.file + ":" + std::to_string(row.line) + " L" +
            std::to_string(rec.level) + " " +
            format_log_message(row.fmt, rec.args);
    return line;
}

}  // namespace host
