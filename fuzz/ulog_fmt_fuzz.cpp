// libFuzzer target: the ULog formatter on a read buffer of records whose
// contents come from the input.  A format string taken from the input is
// run against argument words of the input, so conversions, flags, widths,
// precisions, 64-bit and reference conversions, more conversions than
// arguments and multipart parts nested to any depth are all reached.
// Pointer-valued fields are what the firmware itself writes into its ring,
// so the harness gives what the image would write there: format pointers
// and array formats point at the input's format string (or are null); for
// each argument the harness walks the format as the formatter does and
// hands a %s conversion a string pointer (or null), a '&' conversion a
// pointer to its value (for %&s a pointer to a string pointer) or null,
// and every other conversion words of the input.  The strings and values
// pointed at come from the input too; the record types and the output size
// are the input's.  Each record is also formatted on its own through
// ulog_format_record.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "core/ulog/ulog_core.h"
#include "core/ulog/ulog_fmt.h"

namespace {

struct reader {
    const uint8_t *p;
    size_t n;
    uint8_t byte()
    {
        if (n == 0)
            return 0;
        n--;
        return *p++;
    }
    uint32_t word()
    {
        uint32_t w = 0;
        for (int i = 0; i < 4; i++)
            w |= (uint32_t)byte() << (8 * i);
        return w;
    }
};

void put32(std::vector<uint8_t> &v, uint32_t w)
{
    for (int i = 0; i < 4; i++)
        v.push_back((uint8_t)(w >> (8 * i)));
}

uint32_t addr(const void *p) { return (uint32_t)(uintptr_t)p; }

/* What a printf record's argument word is to the formatter. */
enum arg_kind : uint8_t {
    A_WORD,      /* a value */
    A_STR,       /* %s: a string pointer */
    A_REF_STR,   /* %&s: a pointer to a string pointer */
    A_REF_VALUE, /* any other '&': a pointer to a 4- or 8-byte value */
};

bool has(const char *spec, uint32_t n, const char *what)
{
    uint32_t w = (uint32_t)strlen(what);
    for (uint32_t i = 0; i + w <= n; i++)
        if (memcmp(spec + i, what, w) == 0)
            return true;
    return false;
}

/* The kinds of a record's words as the formatter takes them from a record
 * of `words` argument words: the format is walked one conversion at a
 * time and a conversion takes its argument only when enough words
 * remain, as the formatter does.  The format is shorter than the longest
 * conversion the formatter collects, so only its end breaks one. */
std::vector<arg_kind> arg_kinds(const char *f, uint32_t words)
{
    static const char convs[] = "%EGXcdefgimnopstux";
    std::vector<arg_kind> kinds;
    while (*f != '\0') {
        if (*f != '%') {
            f++;
            continue;
        }
        uint32_t n = 1;
        while (f[n] != '\0' && strchr(convs, f[n]) == nullptr)
            n++;
        if (f[n] == '\0')
            break;
        n++;
        char conv = f[n - 1];
        bool takes = strchr("%tm", conv) == nullptr && !has(f, n, "*");
        if (takes) {
            bool amp = has(f, n, "&");
            bool wide = has(f, n, "llu") || has(f, n, "lld") || has(f, n, "llx") || has(f, n, "llX");
            uint32_t need = amp || !wide ? 1 : 2;
            if (words - kinds.size() >= need) {
                if (amp)
                    kinds.push_back(conv == 's' ? A_REF_STR : A_REF_VALUE);
                else if (conv == 's')
                    kinds.push_back(A_STR);
                else
                    kinds.insert(kinds.end(), need, A_WORD);
            }
        }
        f += n;
    }
    kinds.resize(words, A_WORD);
    return kinds;
}

/* Strings and values that reference arguments point at; a deque keeps
 * every address while more are added. */
struct arg_store {
    const char *fmt;
    uint32_t flen;
    std::deque<uint32_t> refs;
    std::deque<uint64_t> values;

    /* Null, a fixed string or a tail of the input's format string. */
    uint32_t string(uint32_t w)
    {
        static const char k_fixed[] = "target";
        switch (w & 3) {
        case 0: return 0;
        case 1: return addr(k_fixed);
        default: return addr(fmt + (w >> 2) % (flen + 1));
        }
    }
    uint32_t arg(reader &r, arg_kind k)
    {
        uint32_t w = r.word();
        switch (k) {
        case A_STR: return string(w);
        case A_REF_STR:
            if ((w & 0x30) == 0)
                return 0;
            refs.push_back(string(w));
            return addr(&refs.back());
        case A_REF_VALUE:
            if ((w & 0x30) == 0)
                return 0;
            values.push_back((uint64_t)r.word() << 32 | w);
            return addr(&values.back());
        default: return w;
        }
    }
};

std::vector<uint8_t> make_record(reader &r, arg_store &st, bool tail)
{
    uint8_t type = r.byte() % 16;
    if (tail && (type == ULOG_REC_PRINTF || type == ULOG_REC_ARRAY || type == ULOG_REC_MULTIPART))
        type = ULOG_REC_BYTES;
    std::vector<uint8_t> body;
    bool ts = type >= 1 && type <= 9;
    if (ts) {
        put32(body, r.word());
        put32(body, r.word());
    }
    uint32_t count = r.byte() % 24;
    if (type == ULOG_REC_PRINTF) {
        put32(body, (r.byte() & 7) == 0 ? 0 : addr(st.fmt));
        for (arg_kind k : arg_kinds(st.fmt, count % 11))
            put32(body, st.arg(r, k));
    } else if (type == ULOG_REC_ARRAY) {
        put32(body, (r.byte() & 7) == 0 ? 0 : addr(st.fmt));
        put32(body, r.word());   /* element size and count: any value */
        for (uint32_t i = 0; i < count; i++)
            body.push_back(r.byte());
    } else if (type != ULOG_REC_MULTIPART) {
        for (uint32_t i = 0; i < count * 4; i++)
            body.push_back(r.byte());
    }
    uint32_t len = 4 + (uint32_t)body.size();
    if (tail)
        len = r.byte() | r.byte() << 8;   /* any length, the last record only */
    std::vector<uint8_t> rec = {type, 0, (uint8_t)len, (uint8_t)(len >> 8)};
    rec.insert(rec.end(), body.begin(), body.end());
    while (rec.size() % 4)
        rec.push_back(0);
    return rec;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    reader r{data, size};
    uint32_t out_size = 1 + (r.byte() | r.byte() << 8) % 2048;
    /* The format string: up to 96 bytes of the input, terminated. */
    uint32_t flen = r.byte() % 97;
    std::vector<char> fmt(flen + 1, 0);
    for (uint32_t i = 0; i < flen; i++)
        fmt[i] = (char)r.byte();

    arg_store st{fmt.data(), flen, {}, {}};
    std::vector<std::vector<uint8_t>> recs;
    std::vector<uint32_t> group;   /* for a multipart marker: parts it covers */
    while (r.n > 4 && recs.size() < 64) {
        recs.push_back(make_record(r, st, false));
        group.push_back(recs.back()[0] == ULOG_REC_MULTIPART ? r.byte() % 4 : 0);
    }
    recs.push_back(make_record(r, st, true));
    group.push_back(0);
    /* A marker's length covers the records that follow it. */
    for (size_t i = 0; i < recs.size(); i++) {
        if (recs[i].empty() || recs[i][0] != ULOG_REC_MULTIPART)
            continue;
        uint32_t len = 12;
        for (size_t j = i + 1; j < recs.size() && j <= i + group[i] && j + 1 < recs.size(); j++)
            len += (uint32_t)recs[j].size();
        recs[i][2] = (uint8_t)len;
        recs[i][3] = (uint8_t)(len >> 8);
        /* Parts sit inside their marker: the outer walk skips them. */
        for (size_t j = i + 1; j < recs.size() && j <= i + group[i] && j + 1 < recs.size(); j++) {
            recs[i].insert(recs[i].end(), recs[j].begin(), recs[j].end());
            recs[j].clear();
        }
    }
    std::vector<uint8_t> buf = {0, 0, 0, 0};
    for (auto &rec : recs)
        buf.insert(buf.end(), rec.begin(), rec.end());

    std::vector<char> out(out_size);
    uint32_t n = ulog_read_format(buf.data(), (uint32_t)buf.size(), out.data(), out_size);
    if (n >= out_size || out[n] != '\0' || strlen(out.data()) != n)
        __builtin_trap();
    /* On its own a record is read up to its length (at most 1023 bytes
     * formatted), so it lies in a buffer of that size. */
    std::vector<uint8_t> one(1024);
    for (auto &rec : recs) {
        if (rec.size() < 4)
            continue;
        std::fill(one.begin(), one.end(), 0);
        memcpy(one.data(), rec.data(), rec.size() < one.size() ? rec.size() : one.size());
        uint32_t used = 0;
        if (ulog_format_record(one.data(), out.data(), out_size, &used) == 0 && strlen(out.data()) >= out_size)
            __builtin_trap();
    }
    return 0;
}
