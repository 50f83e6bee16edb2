// libFuzzer target: the ULog formatter on a read buffer of records whose
// contents come from the input.  A format string taken from the input is
// run against argument words of the input, so conversions, flags, widths,
// 64-bit and reference specifications, more conversions than arguments and
// multipart parts nested to any depth are all reached.  Pointer-valued
// fields (format pointers, array formats, %s and '&' arguments) are what the
// firmware itself writes into its ring, so the harness points them at its
// own memory (or leaves them null) instead of taking them from the input;
// every other byte, the record types and the output size are the input's.
// Each record is also formatted on its own through ulog_format_record.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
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

/* A target for pointer arguments: readable as a string and as 8 bytes. */
alignas(8) const char g_target[16] = "target";

void put32(std::vector<uint8_t> &v, uint32_t w)
{
    for (int i = 0; i < 4; i++)
        v.push_back((uint8_t)(w >> (8 * i)));
}

uint32_t arg_word(reader &r)
{
    uint32_t w = r.word();
    /* Low two bits 0: null; otherwise the harness's target. */
    return (w & 3) == 0 ? 0 : (uint32_t)(uintptr_t)g_target;
}

std::vector<uint8_t> make_record(reader &r, const char *fmt, bool tail)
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
        put32(body, (r.byte() & 7) == 0 ? 0 : (uint32_t)(uintptr_t)fmt);
        for (uint32_t i = 0; i < count % 11; i++)
            put32(body, arg_word(r));
    } else if (type == ULOG_REC_ARRAY) {
        put32(body, (r.byte() & 7) == 0 ? 0 : (uint32_t)(uintptr_t)fmt);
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

    std::vector<std::vector<uint8_t>> recs;
    std::vector<uint32_t> group;   /* for a multipart marker: parts it covers */
    while (r.n > 4 && recs.size() < 64) {
        recs.push_back(make_record(r, fmt.data(), false));
        group.push_back(recs.back()[0] == ULOG_REC_MULTIPART ? r.byte() % 4 : 0);
    }
    recs.push_back(make_record(r, fmt.data(), true));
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
