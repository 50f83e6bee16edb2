/*
 * What the host peer's WMI decoders share: little-endian reads, the TLV
 * reader that checks every header and value against the end of the bytes
 * before it reads them, and the failure reasons; and what its encoders
 * share: the little-endian appenders.
 *
 * Header-only, so that a fuzz target can take one decoder file as it is.
 */
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace host {
namespace wmi_decode {

constexpr uint16_t kTagArray = 0x12;

inline uint32_t rd32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

inline std::string fmt(const char *f, ...) __attribute__((format(printf, 1, 2)));
inline std::string fmt(const char *f, ...)
{
    va_list ap;
    va_start(ap, f);
    va_list again;
    va_copy(again, ap);
    int len = vsnprintf(nullptr, 0, f, ap);
    va_end(ap);
    std::string s(len > 0 ? static_cast<size_t>(len) : 0, '\0');
    if (len > 0)
        vsnprintf(s.data(), s.size() + 1, f, again);
    va_end(again);
    return s;
}

inline bool fail(std::string *why, const std::string &s)
{
    if (why)
        *why = s;
    return false;
}

struct tlv_at {
    uint16_t tag = 0;
    uint16_t len = 0;
    size_t val = 0;  /* offset of the value from the start of the bytes */
};

/* TLVs one after the other between two offsets of one buffer. */
class tlv_reader {
public:
    tlv_reader(const uint8_t *p, size_t begin, size_t end) : p_(p), at_(begin), end_(end) {}

    bool at_end() const { return at_ >= end_; }

    /* The next TLV without moving past it; false (with the reason) at the
     * end or when its header or value runs past the end. */
    bool peek(tlv_at &t, std::string &why) const
    {
        if (at_ >= end_) {
            why = "missing (the event ends)";
            return false;
        }
        if (end_ - at_ < 4) {
            why = fmt("header cut short at byte %zu", at_);
            return false;
        }
        uint32_t h = rd32(p_ + at_);
        t.tag = static_cast<uint16_t>(h >> 16);
        t.len = static_cast<uint16_t>(h);
        t.val = at_ + 4;
        if (t.len > end_ - t.val) {
            why = fmt("tag 0x%x at byte %zu: %u bytes run past the end", t.tag, at_, t.len);
            return false;
        }
        return true;
    }

    /* The next TLV, which must carry tag and at least min_len bytes. */
    bool need(uint16_t tag, uint16_t min_len, tlv_at &t, const char *what, std::string *why)
    {
        std::string w;
        if (!peek(t, w))
            return fail(why, std::string(what) + ": " + w);
        if (t.tag != tag)
            return fail(why, fmt("%s: tag 0x%x where 0x%x belongs", what, t.tag, tag));
        if (t.len < min_len)
            return fail(why, fmt("%s: %u bytes, %u needed", what, t.len, min_len));
        at_ = t.val + t.len;
        return true;
    }

    /* The next TLV when it carries tag; false without moving otherwise. */
    bool take_if(uint16_t tag, tlv_at &t)
    {
        std::string w;
        if (!peek(t, w) || t.tag != tag)
            return false;
        at_ = t.val + t.len;
        return true;
    }

    /* What follows the TLVs a decoder knows: whole TLVs, or nothing. */
    bool rest_ok(std::string *why) const
    {
        tlv_reader rest = *this;
        while (!rest.at_end()) {
            tlv_at t;
            std::string w;
            if (!rest.peek(t, w))
                return fail(why, "after the known TLVs: " + w);
            rest.at_ = t.val + t.len;
        }
        return true;
    }

    /* An array of records of one tag, each at least rec_len bytes: the
     * records' value offsets. */
    bool array(uint16_t rec_tag, uint16_t rec_len, std::vector<size_t> &vals, const char *what, std::string *why)
    {
        tlv_at a;
        if (!need(kTagArray, 0, a, what, why))
            return false;
        tlv_reader in(p_, a.val, a.val + a.len);
        vals.clear();
        while (!in.at_end()) {
            tlv_at r;
            std::string w;
            if (!in.peek(r, w))
                return fail(why, fmt("%s: record %zu: %s", what, vals.size(), w.c_str()));
            if (r.tag != rec_tag)
                return fail(why, fmt("%s: record %zu: tag 0x%x where 0x%x belongs", what, vals.size(), r.tag,
                                     rec_tag));
            if (r.len < rec_len)
                return fail(why, fmt("%s: record %zu: %u bytes, %u needed", what, vals.size(), r.len, rec_len));
            vals.push_back(r.val);
            in.at_ = r.val + r.len;
        }
        return true;
    }

private:
    const uint8_t *p_;
    size_t at_;
    size_t end_;
};

/* Null when the TLV at the head of an event has tag and at least len bytes
 * within the n given, else why not. */
inline const char *head_fault(const uint8_t *p, size_t n, uint16_t tag, uint32_t len)
{
    if (p == nullptr || n < 4)
        return "no TLV header";
    const uint32_t h = rd32(p);
    if ((h >> 16) != tag)
        return "wrong tag";
    if ((h & 0xFFFF) < len)
        return "TLV shorter than its fields";
    if ((h & 0xFFFF) > n - 4)
        return "TLV runs past the event";
    return nullptr;
}

inline std::string printable(const uint8_t *p, size_t n)
{
    std::string s;
    for (size_t i = 0; i < n && p[i] != 0; i++)
        s += (p[i] >= 0x20 && p[i] < 0x7F) ? static_cast<char>(p[i]) : '?';
    return s;
}

}  // namespace wmi_decode

namespace wmi_encode {

/* Appends v little-endian: four bytes, or the low two. */
inline void put32(std::vector<uint8_t> &b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline void put16(std::vector<uint8_t> &b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace wmi_encode
}  // namespace host
