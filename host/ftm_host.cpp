// The host peer's factory-test codec over WMI 0x1D002 (see ftm_host.h).
#include "host/ftm_host.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include <cstdint>

#include "ftm/ftm_tlv2_vocab.h"
#include "host/wmi_host_tlv.h"

namespace host {

using namespace wmi_decode;

namespace {

namespace v = ftm_vocab;

constexpr size_t kHdr = 28;
constexpr size_t kSegHdr = 16;
constexpr uint32_t kArrayByte = 0x11;
constexpr uint32_t kFetch = 57;
constexpr uint32_t kAck = 56;
constexpr uint32_t kAckParm = 52;

void put(std::vector<uint8_t> &b, uint32_t w)
{
    for (int i = 0; i < 4; i++)
        b.push_back((uint8_t)(w >> (8 * i)));
}

void put_at(std::vector<uint8_t> &b, size_t at, uint32_t w)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = (uint8_t)(w >> (8 * i));
}

const v::parm_def *parm_of(uint32_t id) { return v::parm_find(id); }

bool ack_names(const tlv2_rsp &r, uint32_t code)
{
    return r.msg.code == kFetch && r.msg.parms.size() == 1 && r.msg.parms[0].id == kAckParm &&
           !r.msg.parms[0].values.empty() && r.msg.parms[0].values[0] == code;
}

}  // namespace

uint32_t tlv2_host_sig(uint32_t code) { return v::code_sig(code); }

bool tlv2_stream_encode(const tlv2_msg &m, std::vector<uint8_t> &out, std::string *why)
{
    out.clear();
    put(out, m.code);
    put(out, m.sig != 0 ? m.sig : v::code_sig(m.code));
    put(out, m.count != 0 ? m.count : (uint32_t)m.parms.size());
    for (const tlv2_parm &p : m.parms) {
        const v::parm_def *d = parm_of(p.id);
        if (d == nullptr)
            return fail(why, fmt("parameter %u is not in the dictionaries", p.id));
        put(out, p.id);
        put(out, v::parm_key(*d));
        if (v::type_is_blob(d->type)) {
            std::vector<uint8_t> b = p.blob;
            if (d->type == v::T_VARBLOB) {
                put(out, (uint32_t)b.size());
                b.resize((b.size() + 3) & ~size_t(3), 0);
            } else {
                b.resize(v::blob_bytes(d->type), 0);
            }
            out.insert(out.end(), b.begin(), b.end());
        } else if (d->array) {
            put(out, (uint32_t)p.values.size());
            put(out, p.start);
            for (uint32_t x : p.values)
                put(out, x);
        } else {
            put(out, p.values.empty() ? 0u : p.values[0]);
        }
    }
    return true;
}

bool tlv2_stream_decode(const uint8_t *p, size_t n, tlv2_msg &out, std::string *why)
{
    out = {};
    if (n < 12)
        return fail(why, fmt("a stream of %zu bytes is shorter than its header", n));
    out.code = rd32(p);
    out.sig = rd32(p + 4);
    out.count = rd32(p + 8);
    if (out.sig != v::code_sig(out.code))
        return fail(why, fmt("code %u carries signature 0x%08x, not 0x%08x", out.code, out.sig, v::code_sig(out.code)));
    size_t off = 12;
    for (uint32_t i = 0; i < out.count; i++) {
        if (n - off < 8)
            return fail(why, fmt("parameter %u of %u is past the stream", i, out.count));
        tlv2_parm q;
        q.id = rd32(p + off);
        const v::parm_def *d = parm_of(q.id);
        if (d == nullptr || rd32(p + off + 4) != v::parm_key(*d))
            return fail(why,
                        fmt("parameter %u at byte %zu: id %u with key 0x%08x is not in the dictionaries",
                            i,
                            off,
                            q.id,
                            rd32(p + off + 4)));
        off += 8;
        if (v::type_is_blob(d->type)) {
            size_t len = v::blob_bytes(d->type);
            if (d->type == v::T_VARBLOB) {
                if (n - off < 4)
                    return fail(why, fmt("blob %u has no length", q.id));
                len = rd32(p + off);
                off += 4;
            }
            if (n - off < len)
                return fail(why, fmt("blob %u of %zu bytes is past the stream", q.id, len));
            q.blob.assign(p + off, p + off + len);
            off += (len + 3) & ~size_t(3);
            if (off > n)
                off = n;
        } else if (d->array) {
            if (n - off < 8)
                return fail(why, fmt("array %u has no count", q.id));
            const uint32_t cnt = rd32(p + off);
            q.start = rd32(p + off + 4);
            off += 8;
            if ((n - off) / 4 < cnt)
                return fail(why, fmt("array %u of %u elements is past the stream", q.id, cnt));
            for (uint32_t k = 0; k < cnt; k++)
                q.values.push_back(rd32(p + off + 4 * k));
            off += 4 * (size_t)cnt;
        } else {
            if (n - off < 4)
                return fail(why, fmt("scalar %u has no value", q.id));
            q.values.push_back(rd32(p + off));
            off += 4;
        }
        out.parms.push_back(std::move(q));
    }
    if (off != n)
        return fail(why, fmt("%zu bytes behind the last parameter", n - off));
    return true;
}

namespace {

bool number(const std::string &t, bool sign, int64_t &out)
{
    if (t.empty() || t.size() > 20)
        return false;
    size_t i = 0;
    bool neg = false;
    if (t[0] == '-') {
        if (!sign)
            return false;
        neg = true;
        i = 1;
    }
    int base = 10;
    if (t.size() > i + 2 && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= t.size())
        return false;
    uint64_t v = 0;
    for (; i < t.size(); i++) {
        const char c = t[i];
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : 99;
        if (d >= base)
            return false;
        v = v * base + d;
        if (v > 0xFFFFFFFFull)
            return false;
    }
    out = neg ? -(int64_t)v : (int64_t)v;
    return true;
}

bool fits(int64_t x, uint8_t type)
{
    switch (type) {
    case v::T_U8: return x >= 0 && x <= 0xFF;
    case v::T_U16: return x >= 0 && x <= 0xFFFF;
    case v::T_U32: return x >= 0 && x <= 0xFFFFFFFFll;
    case v::T_S8: return x >= -128 && x <= 0xFF;
    case v::T_S16: return x >= -32768 && x <= 0xFFFF;
    default: return x >= INT32_MIN && x <= 0xFFFFFFFFll;
    }
}

}  // namespace

bool tlv2_parm_parse(uint32_t id, const std::string &given, tlv2_parm &out, std::string *why)
{
    /* An address "02:0a:f5:00:00:01" is an array of its six bytes. */
    std::string text = given;
    if (given.size() == 17 && given[2] == ':') {
        text.clear();
        for (size_t k = 0; k < given.size(); k += 3) {
            if ((k + 2 < given.size() && given[k + 2] != ':') || !isxdigit((unsigned char)given[k]) ||
                !isxdigit((unsigned char)given[k + 1]))
                return fail(why, fmt("parameter %u: not an address: \"%s\"", id, given.c_str()));
            text += (text.empty() ? "0x" : ",0x") + given.substr(k, 2);
        }
    }
    out = {};
    out.id = id;
    const v::parm_def *d = parm_of(id);
    if (d == nullptr)
        return fail(why, fmt("parameter %u is not in the dictionaries", id));
    if (v::type_is_blob(d->type)) {
        /* Hex pairs, in comma-separated pieces that may repeat: "55*5,00". */
        const size_t most = d->type != v::T_VARBLOB ? v::blob_bytes(d->type) : 65536u;
        for (size_t at = 0; at <= text.size();) {
            size_t comma = text.find(',', at);
            if (comma == std::string::npos)
                comma = text.size();
            const std::string item = text.substr(at, comma - at);
            const size_t star = item.find('*');
            const std::string hex = item.substr(0, star);
            int64_t times = 1;
            if (hex.size() % 2 != 0 || (star != std::string::npos && (!number(item.substr(star + 1), false, times) ||
                                                                      times < 1 || (uint64_t)times > most)))
                return fail(why, fmt("blob %u: hex pairs", id));
            std::vector<uint8_t> piece;
            for (size_t k = 0; k < hex.size(); k += 2) {
                int64_t b;
                if (!number("0x" + hex.substr(k, 2), false, b))
                    return fail(why, fmt("blob %u: hex pairs", id));
                piece.push_back((uint8_t)b);
            }
            for (int64_t t = 0; t < times && out.blob.size() <= most; t++)
                out.blob.insert(out.blob.end(), piece.begin(), piece.end());
            at = comma + 1;
        }
        if (d->type != v::T_VARBLOB && out.blob.size() > v::blob_bytes(d->type))
            return fail(why, fmt("blob %u holds %u bytes", id, v::blob_bytes(d->type)));
        return true;
    }
    size_t at = 0;
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        if (comma == std::string::npos)
            comma = text.size();
        const std::string item = text.substr(at, comma - at);
        const size_t star = item.find('*');
        int64_t x, times = 1;
        if (!number(item.substr(0, star), v::type_signed(d->type), x) || !fits(x, d->type) ||
            (star != std::string::npos && (!number(item.substr(star + 1), false, times) || times > 100000)))
            return fail(why, fmt("parameter %u: \"%s\" is not a value of its type", id, item.c_str()));
        for (int64_t k = 0; k < times; k++)
            out.values.push_back((uint32_t)x);
        at = comma + 1;
    }
    if (!d->array && out.values.size() != 1)
        return fail(why, fmt("parameter %u is a scalar", id));
    return true;
}

std::string tlv2_describe(const tlv2_msg &m)
{
    std::string s = std::to_string(m.code) + ":";
    if (m.parms.empty())
        s += " no parameters";
    for (const tlv2_parm &p : m.parms) {
        const v::parm_def *d = parm_of(p.id);
        s += " " + std::to_string(p.id) + "=";
        if (!p.blob.empty() || (d != nullptr && v::type_is_blob(d->type))) {
            s += "<" + std::to_string(p.blob.size()) + " bytes>";
        } else if (d != nullptr && d->array) {
            if (p.start != 0)
                s += "[" + std::to_string(p.start) + "]";
            for (size_t k = 0; k < p.values.size() && k < 16; k++) {
                const int32_t sv = (int32_t)p.values[k];
                s += (k ? "," : "") + (v::type_signed(d->type) ? std::to_string(sv) : std::to_string(p.values[k]));
            }
            if (p.values.size() > 16)
                s += ",... (" + std::to_string(p.values.size()) + ")";
        } else if (!p.values.empty()) {
            s += d != nullptr && v::type_signed(d->type) ? std::to_string((int32_t)p.values[0])
                                                         : std::to_string(p.values[0]);
        }
    }
    return s;
}

std::vector<std::vector<uint8_t>> tcmd_host_messages(const std::vector<uint8_t> &stream, size_t max_payload,
                                                     uint8_t phy_sel)
{
    std::vector<std::vector<uint8_t>> out;
    if (max_payload == 0)
        return out;
    /* The segments' lengths.  The nibble form of the segment word names at
     * most 15 segments; more need the byte form, which only a segment of
     * odd length can carry (its bit 16 is the length's lowest bit), so
     * such a stream is cut into odd lengths: an even remainder is split
     * into its odd part and one byte. */
    std::vector<size_t> lens;
    size_t count = stream.empty() ? 1 : (stream.size() + max_payload - 1) / max_payload;
    if (count <= 15) {
        for (size_t i = 0; i < count; i++)
            lens.push_back(count == 1 ? stream.size() : std::min(max_payload, stream.size() - i * max_payload));
    } else {
        const size_t odd = (max_payload & 1) ? max_payload : max_payload - 1;
        if (odd == 0)
            return out;
        for (size_t left = stream.size(); left > 0;) {
            const size_t n = std::min(odd, left);
            if (n & 1) {
                lens.push_back(n);
            } else { /* the remainder */
                lens.push_back(n - 1);
                lens.push_back(1);
            }
            left -= n;
        }
        count = lens.size();
        if (count > 255)
            return out;
    }
    size_t off = 0;
    for (size_t i = 0; i < count; i++) {
        const size_t n = lens[i];
        std::vector<uint8_t> m(kHdr, 0);
        put_at(m, 0, 5);
        put_at(m, 4, 2);
        put_at(m, 12, (uint32_t)stream.size());
        m[20] = phy_sel & 0xF;
        if (count > 1) {
            put_at(m, 8, 0x80000000u);
            const uint32_t where =
                (n & 1) ? (uint32_t)(i | count << 8) | 0x10000u : (uint32_t)((i & 0xF) | (count & 0xF) << 4);
            put_at(m, 24, where | (uint32_t)n << 16);
        }
        m.insert(m.end(), stream.begin() + off, stream.begin() + off + n);
        off += n;
        out.push_back(std::move(m));
    }
    return out;
}

std::vector<std::vector<uint8_t>> utf_host_cmds(const std::vector<uint8_t> &msg, std::optional<uint32_t> pdev_id,
                                                size_t max_data)
{
    std::vector<std::vector<uint8_t>> out;
    if (max_data == 0)
        return out;
    const size_t count = msg.empty() ? 1 : (msg.size() + max_data - 1) / max_data;
    for (size_t i = 0; i < count; i++) {
        const size_t off = i * max_data;
        const size_t n = std::min(max_data, msg.size() - off);
        std::vector<uint8_t> t;
        put(t, kArrayByte << 16 | (uint32_t)(kSegHdr + n));
        put(t, (uint32_t)msg.size());
        put(t, 0);
        put(t, (uint32_t)((count & 0xF) << 4 | (i & 0xF)));
        put(t, 0);
        t.insert(t.end(), msg.begin() + off, msg.begin() + off + n);
        if (pdev_id) {
            put(t, (uint32_t)WMI_HOST_TAG_PDEV_UTF << 16 | 4u);
            put(t, *pdev_id);
        }
        out.push_back(std::move(t));
    }
    return out;
}

bool utf_evt_decode(const uint8_t *p, size_t n, utf_evt &out, std::string *why)
{
    out = {};
    if (n < 4 + kSegHdr)
        return fail(why, fmt("%zu bytes: shorter than a segment", n));
    const uint32_t h = rd32(p);
    const size_t len = h & 0xFFFF;
    if ((h >> 16) != kArrayByte || len < kSegHdr || len > n - 4)
        return fail(why, fmt("byte-array header 0x%08x does not fit %zu bytes", h, n));
    out.total = rd32(p + 4);
    out.msg_ref = rd32(p + 8);
    out.seg_info = rd32(p + 12);
    out.pdev_id = rd32(p + 16);
    out.data.assign(p + 20, p + 4 + len);
    const size_t rest = n - 4 - len;
    if (rest == 0)
        return true;
    if (rest != 8 || rd32(p + 4 + len) != ((uint32_t)WMI_HOST_TAG_PDEV_UTF << 16 | 4u))
        return fail(why, fmt("%zu bytes behind the segment are not the pdev TLV", rest));
    out.pdev_tlv = true;
    out.pdev_tlv_value = rd32(p + 8 + len);
    return true;
}

std::string utf_event_detail(const wmi_event &e)
{
    if (e.id != WMI_HOST_EVT_PDEV_UTF)
        return "";
    utf_evt u;
    std::string why;
    if (!utf_evt_decode(e.payload.data(), e.payload.size(), u, &why))
        return "utf: malformed: " + why;
    return fmt("utf ref %u seg %u/%u total %u pdev %u: %zu bytes",
               u.msg_ref,
               u.seg_info & 0xF,
               (u.seg_info >> 4) & 0xF,
               u.total,
               u.pdev_tlv ? u.pdev_tlv_value : u.pdev_id,
               u.data.size());
}

bool tlv2_rsp_seg_decode(const uint8_t *p, size_t n, tlv2_rsp_seg &out, std::string *why)
{
    out = {};
    if (n < kHdr)
        return fail(why, fmt("a response segment of %zu bytes is shorter than its header", n));
    if (rd32(p) != 5 || rd32(p + 4) != 2)
        return fail(why, fmt("type %u mode %u, not 5 and 2", rd32(p), rd32(p + 4)));
    out.flags = rd32(p + 8);
    out.total = rd32(p + 12);
    out.checksum = rd32(p + 16);
    out.word24 = rd32(p + 24);
    out.payload.assign(p + kHdr, p + n);
    uint32_t x = 0;
    for (size_t i = 0; i + 1 < n; i += 2)
        x ^= (i >= 16 && i < 20) ? 0u : (uint32_t)(p[i] | p[i + 1] << 8);
    if ((x ^ 0xFFFFu) != out.checksum)
        return fail(why, fmt("checksum 0x%x, the bytes give 0x%x", out.checksum, x ^ 0xFFFFu));
    if ((out.flags & 0x80000000u) == 0) {
        if (out.total != n - kHdr)
            return fail(why, fmt("a one-segment response of %zu bytes says %u", n - kHdr, out.total));
        out.seg_len = out.total;
        return true;
    }
    const uint32_t w = out.word24 & 0xFFFF;
    out.index = (w & 0xFF00) ? (w & 0xFF) : (w & 0xF);
    out.count = (w & 0xFF00) ? (w >> 8) : ((w >> 4) & 0xF);
    out.seg_len = out.word24 >> 16;
    if (out.seg_len != n - kHdr || out.index >= out.count)
        return fail(why, fmt("segment word 0x%08x for %zu payload bytes", out.word24, n - kHdr));
    return true;
}

bool utf_rsp_joiner::add_event(const utf_evt &e, std::vector<uint8_t> &seg, std::string *why)
{
    const uint32_t idx = e.seg_info & 0xF, cnt = (e.seg_info >> 4) & 0xF;
    if (idx == 0) {
        evts_.clear();
        seen_ = 0;
        ref_ = e.msg_ref;
        want_ = cnt;
    } else if (e.msg_ref != ref_ || idx != seen_) {
        return fail(why, fmt("event ref %u segment %u, expected ref %u segment %u", e.msg_ref, idx, ref_, seen_));
    }
    evts_.insert(evts_.end(), e.data.begin(), e.data.end());
    seen_++;
    if (seen_ < want_)
        return false;
    if (evts_.size() != e.total)
        return fail(why, fmt("events of ref %u carry %zu bytes of %u", ref_, evts_.size(), e.total));
    seg = std::move(evts_);
    evts_.clear();
    seen_ = 0;
    want_ = 0;
    return true;
}

bool utf_rsp_joiner::add_segment(const tlv2_rsp_seg &s, std::vector<uint8_t> &out, std::string *why)
{
    if (s.count <= 1 && (s.flags & 0x80000000u) == 0) {
        out = s.payload;
        return true;
    }
    if (s.index == 0) {
        parts_.clear();
        next_idx_ = 0;
    }
    if (s.index != next_idx_)
        return fail(why, fmt("response segment %u, expected %u", s.index, next_idx_));
    parts_.insert(parts_.end(), s.payload.begin(), s.payload.end());
    next_idx_++;
    if (s.index + 1 < s.count)
        return false;
    if (parts_.size() != s.total)
        return fail(why, fmt("response segments carry %zu bytes of %u", parts_.size(), s.total));
    out = std::move(parts_);
    parts_.clear();
    next_idx_ = 0;
    return true;
}

namespace {

bool send_msg(ftm_link &link, const std::vector<uint8_t> &msg, std::string *why)
{
    for (const std::vector<uint8_t> &t : utf_host_cmds(msg, link.pdev_id))
        if (!link.send(t))
            return fail(why, "a 0x1D002 command was not sent");
    return true;
}

bool send_stream(ftm_link &link, const tlv2_msg &m, std::string *why)
{
    std::vector<uint8_t> s;
    if (!tlv2_stream_encode(m, s, why))
        return false;
    const auto msgs = tcmd_host_messages(s, FTM_HOST_MSG_PAYLOAD, link.phy_sel);
    if (msgs.size() != 1)
        return fail(why, "the stream does not fit one test message");
    return send_msg(link, msgs[0], why);
}

/* The next whole response; further segments are fetched with 57. */
bool next_rsp(ftm_link &link, utf_rsp_joiner &j, tlv2_rsp &r, std::string *why)
{
    r = {};
    for (;;) {
        wmi_event e;
        if (!link.next(e))
            return fail(why, "no 0x1D002 event came");
        utf_evt u;
        if (!utf_evt_decode(e.payload.data(), e.payload.size(), u, why))
            return false;
        r.evts.push_back(u);
        std::vector<uint8_t> segb;
        std::string w;
        if (!j.add_event(u, segb, &w)) {
            if (!w.empty())
                return fail(why, w);
            continue;
        }
        tlv2_rsp_seg s;
        if (!tlv2_rsp_seg_decode(segb.data(), segb.size(), s, why))
            return false;
        r.segs.push_back(s);
        std::vector<uint8_t> payload;
        if (!j.add_segment(s, payload, &w)) {
            if (!w.empty())
                return fail(why, w);
            tlv2_msg fetch;
            fetch.code = kFetch;
            if (!send_stream(link, fetch, why))
                return false;
            continue;
        }
        r.payload = payload;
        return tlv2_stream_decode(payload.data(), payload.size(), r.msg, why);
    }
}

}  // namespace

bool ftm_run(ftm_link &link, const tlv2_msg &cmd, std::vector<tlv2_rsp> &rsps, std::vector<tlv2_rsp> *acks,
             std::string *why)
{
    std::vector<uint8_t> stream;
    if (!tlv2_stream_encode(cmd, stream, why))
        return false;
    const auto msgs = tcmd_host_messages(stream, FTM_HOST_MSG_PAYLOAD, link.phy_sel);
    if (msgs.empty())
        return fail(why, "the stream needs more test messages than a segment word names");
    utf_rsp_joiner j;
    for (size_t i = 0; i + 1 < msgs.size(); i++) {
        if (!send_msg(link, msgs[i], why))
            return false;
        tlv2_rsp r;
        if (!next_rsp(link, j, r, why))
            return fail(why, fmt("test message %zu of %zu: ", i, msgs.size()) + (why ? *why : ""));
        if (!ack_names(r, cmd.code))
            return fail(why, fmt("test message %zu of %zu answered with ", i, msgs.size()) + tlv2_describe(r.msg));
        if (acks != nullptr)
            acks->push_back(std::move(r));
    }
    if (!send_msg(link, msgs.back(), why))
        return false;
    tlv2_msg marker;
    marker.code = kAck;
    marker.parms.push_back({kAckParm, 0, {FTM_HOST_MARKER}, {}});
    if (!send_stream(link, marker, why))
        return false;
    for (;;) {
        tlv2_rsp r;
        if (!next_rsp(link, j, r, why))
            return false;
        if (ack_names(r, FTM_HOST_MARKER))
            return true;
        const bool segmented = r.segs.size() > 1;
        rsps.push_back(std::move(r));
        /* The marker sent while this response was open found it open and
         * was not answered: another goes behind it. */
        if (segmented && !send_stream(link, marker, why))
            return false;
    }
}

bool ftm_await(ftm_link &link, uint32_t code, std::vector<tlv2_rsp> &rsps, std::string *why)
{
    utf_rsp_joiner j;
    for (;;) {
        tlv2_rsp r;
        if (!next_rsp(link, j, r, why))
            return false;
        const bool found = r.msg.code == code;
        rsps.push_back(std::move(r));
        if (found)
            return true;
    }
}

}  // namespace host

namespace host {

namespace {

/* Names of parameters in replies. */
const ftm_field_name k_reply_names[] = {
    {"status", 41},
    {"cmd", 52},
    {"phy", 166},
    {"value", 51},
    {"addr", 162},
    {"len", 163},
    {"width", 165},
    {"data", 164},
    {"rate", 201},
    {"mode", 112},
    {"limit", 424},
    {"report", 93},
    {"ok", 97},
    {"fail", 98},
    {"level", 109},
    {"chainmask", 55},
    {"bw", 45},
    {"chains", 6},
    {"subbands", 558},
    {"rts", 733},
    {"cts", 734},
    {"result", 10018},
    {"band", 42},
    {"refiss", 43},
    {"rate", 44},
    {"chan", 46},
    {"chain", 47},
    {"packets", 48},
    {"freq", 54},
    {"total", 634},
    {"good", 635},
    {"freqs", 639},
    {"nf-dbr", 636},
    {"nf-dbm", 637},
    {"min-cca", 638},
    {"nf-dbr", 597},
    {"nf-dbm", 598},
    {"min-cca", 599},
    {"capin-min", 366},
    {"capin-max", 367},
    {"capout-min", 368},
    {"capout-max", 369},
    {"capin", 370},
    {"capout", 371},
    /* The generic unit-test command's reply. */
    {"done", 245},
    {"result-len", 246},
    {"utf-status", 247},
    {"words", 248},
    /* Transmit power calibration: the measurement request, the result and
     * the one-point debug answer. */
    {"is-2g", 2},
    {"bins-2g", 3},
    {"is-5g", 4},
    {"bins-5g", 5},
    {"cal", 32},
    {"gain", 18},
    {"dac", 20},
    {"tx-chains", 23},
    {"tgt-pwr", 33},
    {"freqs-2g", 495},
    {"freqs-5g", 496},
    {"echo", 593},
    {"glut", 594},
    {"therm", 595},
    /* The per-rate records' reports. */
    {"bytes", 107}, /* a transmit report's bytes sent */
    {"frames", 727},
    {"rate-bit", 728},
    {"rssi", 127},
    {"chain-rssi", 128},
    {"evm", 226},
    {"pilot-evm", 227},
    /* The ANI command's report. */
    {"polls", 670},
    {"dl", 673},
    {"listen", 674},
    {"ofdm", 675},
    {"lsig", 676},
    {"cck", 677},
    {"err-rate", 671},
    {"dl-min", 672},
    {"dl-max", 678},
    /* A receive report's levels per chain and sub-band. */
    {"levels", 559},
};
/* Names of the calibration handlers' reply parameters. */
const ftm_field_name k_reply_names_cal[] = {
    {"count", 589},
    {"nf", 335},
    {"skip", 646},
    {"regen", 647},
    {"p555", 555},
    {"power", 157},
    {"b0", 339},
    {"b1", 340},
    {"b2", 342},
    {"query", 155},
};
/* Names of the LM entry list's reply parameters. */
const ftm_field_name k_reply_names_lm[] = {
    {"loaded", 238},
    {"action", 239},
    {"on", 240},
    {"off", 241},
    {"ok", 352},
    {"fail", 353},
    {"level", 362},
    {"pulses", 449},
    {"valid", 450},
    {"spectral", 445},
    {"length", 161},
    {"bytes", 253},
};
/* Names of the board-data, eFuse, version and CTL replies' parameters. */
const ftm_field_name k_reply_names_bdf[] = {
    {"offset", 332},     {"bd-size", 338},   {"efuse", 330},       {"text", 331},        {"region", 467},
    {"group", 603},      {"exception", 604}, {"exception2", 624},  {"applied", 625},     {"entries", 601},
    {"sorted", 600},     {"engine", 609},    {"ctl-version", 605}, {"flags", 606},       {"max-bw", 610},
    {"chain-word", 611}, {"sets", 617},      {"per-chain", 620},   {"total-power", 621}, {"bf", 466},
    {"nss", 351},        {"group-adj", 643}, {"limit", 626},       {"sub-band", 627},    {"max-mcs", 612},
    {"count", 492},      {"freqs", 613},
};
/* Names of the transmit power calibration's reply parameters. */
const ftm_field_name k_reply_names_tpc[] = {
    {"n2g", 2},
    {"bins2g", 3},
    {"n5g", 4},
    {"bins5g", 5},
    {"kind", 32},
    {"gain", 18},
    {"gain2", 27},
    {"dac", 20},
    {"dac2", 29},
    {"chainmask", 23},
    {"est", 33},
    {"est2", 34},
    {"freq2g", 495},
    {"freq5g", 496},
};
const struct {
    uint32_t code;
    const char *name;
} k_reply_codes[] = {
    {10, "reg-read"},
    {12, "reg-write"},
    {13, "cmd-status"},
    {19, "rx-status"},
    {21, "rx"},
    {10004, "pattern"},
    {6, "rxgain"},
    {8, "rxgain-done"},
    {120, "xtal"},
    {206, "rxgain-dbg"},
    {2, "tpc-meas"},
    {4, "tpc-result"},
    {204, "opc-dbg"},
    {224, "rxgain-results"},
    /* The transmit power calibration. */
    {2, "tpc-measure"},
    {4, "tpc-result"},
    {41, "mem-write"},
    {43, "mem-read"},
    {57, "ack"},
    {62, "status"},
    {66, "status"},
    {172, "status"},
    /* The transmit status, the delayed acknowledgements and the LM entry
     * list. */
    {16, "tx-status"},
    {50, "delay-ack"},
    {52, "delay-ack2"},
    {71, "lm-load"},
    {73, "lm-tx-base"},
    {75, "lm-start"},
    {77, "lm-query"},
    {81, "lm-rx-base"},
    {117, "lm-results"},
    {130, "tone-plan"},
    {234, "ani"},
    {232, "aux-rx-status"},
    {46, "phy-param"},
    {48, "phy-param2"},
    {244, "xfem-lv"},
    {138, "dfs"},
    {146, "dfs-read"},
    {142, "spectral"},
    {144, "spectral-read"},
    /* The unit-test, PHY debug and PHY/RF mode commands. */
    {79, "utf"},
    {83, "dump"},
    {185, "dump2"},
    {93, "phydbg-read"},
    {10006, "loopback"},
    {60, "bit-width"},
    {85, "phydbg-write"},
    {87, "cal-run"},
    {89, "comb-cal"},
    {91, "phydbg-kind6"},
    {95, "phydbg-kind8"},
    {114, "tx-gain"},
    {10008, "phydbg-mode"},
    /* Board data, eFuse, versions and the CTL engine. */
    {97, "efuse-read"},
    {99, "efuse-write"},
    {101, "version"},
    {106, "bd-size"},
    {108, "bd-read"},
    {110, "xtal-value"},
    {148, "otp-write"},
    {178, "eeprom-read"},
    {190, "bdf-ver"},
    {208, "ctl-exc-size"},
    {210, "ctl-exc"},
    {214, "ctl-info"},
    {216, "ctl-supported"},
    {218, "ctl-channs"},
    {220, "ctl-screen"},
    {222, "ctl-tpc"},
    {230, "ctl-tpc-alone"},
    {174, "bdf-record2"},
    {242, "bdf-record"},
    /* The calibration handlers. */
    {103, "nf-cal"},
    {128, "nf-cal-save"},
    {160, "tpc-pwr-offset"},
    {226, "skip-caldb-regen"},
    {228, "caldb-regen"},
    {164, "tpc-cal-chan"},
    {166, "tpc-tgt-pwr"},
    {150, "dpd-loopback"},
    {180, "opc-stub"},
    {33, "tgt-pwr"},
    {112, "cal-bytes"},
    {156, "chain-pwr"},
    {168, "tpc-cal-param"},
    {31, "phy-query"},
    {39, "phy-option"},
    {187, "opc-cal-point"},
};

}  // namespace

const std::vector<ftm_cmd_name> &ftm_cmd_catalog()
{
    static const std::vector<ftm_cmd_name> k = {
        {"reg-read", 9, 10, {{"addr", 50}}},
        {"reg-write", 11, 12, {{"addr", 50}, {"value", 51}}},
        {"mem-write", 40, 41, {{"addr", 162}, {"len", 163}, {"width", 165}, {"data", 164}}},
        {"mem-read", 42, 43, {{"addr", 162}, {"len", 163}, {"width", 165}}},
        {"tx", 14, 13, {{"phy", 166},       {"mode", 53},           {"freq", 54},       {"freq2", 178},
                        {"chainmask", 55},  {"wlanmode", 56},       {"bw", 45},         {"gi", 57},
                        {"option", 60},     {"aifs", 61},           {"duty", 65},       {"misc", 66},
                        {"pktsz", 68},      {"pattern", 69},        {"count", 70},      {"payload", 71},
                        {"patlen", 72},     {"tpcm", 73},           {"gain", 74},       {"offset", 75},
                        {"rate", 229},      {"masks", 82},          {"masks2", 83},     {"mask7", 179},
                        {"power", 230},     {"addr3", 90},          {"bss", 91},        {"da", 92},
                        {"standard", 350},  {"nss", 351},           {"pkttype", 44},    {"agile", 562},
                        {"steps", 576},     {"step-wlanmode", 577}, {"step-gi", 578},   {"step-pkttype", 579},
                        {"step-rate", 580}, {"step-power", 581},    {"step-pktsz", 582}}},
        {"rx", 17, 21, {{"phy", 166},     {"mode", 112},     {"freq", 54},   {"freq2", 178},  {"chainmask", 55},
                        {"wlanmode", 56}, {"bw", 45},        {"misc", 66},   {"addr3", 90},   {"bss", 123},
                        {"da", 124},      {"standard", 350}, {"nss", 351},   {"pkttype", 44}, {"flags165", 146},
                        {"agile", 562},   {"masks", 82},     {"masks2", 83}, {"mask7", 179},  {"rate-flags", 729}}},
        {"rx-status",
         18,
         19,
         {{"phy", 166}, {"release", 134}, {"freq", 54}, {"freq2", 178}, {"payload-off", 396}, {"standard", 350}}},
        {"reset", 20, 13, {{"phy", 166}, {"type", 135}, {"reps", 136}, {"types", 168}}},
        {"config",
         44,
         13,
         {{"phy", 166}, {"wlanmode", 56}, {"freq", 54}, {"freq2", 178}, {"bw", 45}, {"pkttype", 44}, {"punct", 734}}},
        {"pattern", 10003, 10004, {{"block1", 10014}, {"block2", 10015}, {"block3", 10016}, {"block4", 10017}}},
        {"dpd-reset", 53, 0, {{"phy", 166}}},
        {"status", 61, 62, {{"phy", 166}}},
        {"status2", 65, 66, {{"phy", 166}}},
        {"status3", 171, 172, {}},
        {"tone-plan", 129, 130, {{"phy", 166}, {"plan", 394}}},
        {"dfs", 137, 138, {{"freq", 54}, {"freq2", 178}, {"chain", 120}, {"ms", 400}, {"phy", 166}, {"bw", 45}}},
        {"dfs-read", 145, 146, {{"start", 332}, {"count", 232}, {"phy", 166}}},
        {"spectral",
         141,
         142,
         {{"freq", 54},
          {"freq2", 178},
          {"chainmask", 55},
          {"bw", 45},
          {"parms", 426},
          {"phy", 166},
          {"p442", 442},
          {"p443", 443}}},
        {"spectral-read", 143, 144, {{"total", 444}, {"offset", 332}, {"size", 161}, {"phy", 166}}},
        {"wsi-config",
         248,
         13,
         {{"phy", 166},
          {"chip", 703},
          {"chips", 696},
          {"info", 697},
          {"info-chip", 698},
          {"info-links", 699},
          {"link", 700},
          {"hw-link", 701},
          {"mlo-link", 702}}},
        {"mlo-doorbell", 249, 13, {{"phy", 166}, {"dest", 704}}},
        {"ani", 233, 234, {{"mode", 668}, {"phy", 166}, {"ms", 669}}},
        {"aux-rx-status", 231, 232, {{"phy", 166}}},
        {"phy-param", 45, 46, {{"phy", 166}, {"value", 173}, {"p174", 174}, {"last", 175}}},
        {"phy-param2", 47, 48, {{"phy", 166}, {"value", 174}, {"last", 175}}},
        {"xfem-lv", 243, 244, {{"phy", 166}, {"mode", 686}}},
        {"seg-ack", 56, 57, {{"cmd", 52}}},
        {"delay-ack", 49, 50, {{"phy", 166}}},
        {"delay-ack2", 51, 52, {{"phy", 166}}},
        {"tx-status", 15, 16, {{"phy", 166}, {"stop", 132}, {"report", 133}}},
        {"lm-load",
         70,
         71,
         {{"first", 231},
          {"count", 232},
          {"wlanmode", 233},
          {"chainmask", 185},
          {"power", 234},
          {"freq", 183},
          {"freq2", 184},
          {"rate", 236},
          {"nss", 363},
          {"pkttype", 364}}},
        {"lm-tx-base",
         72,
         73,
         {{"mode", 53},
          {"bw", 45},
          {"aifs", 61},
          {"duty", 65},
          {"misc", 66},
          {"pktsz", 68},
          {"count", 70},
          {"payload", 71},
          {"addr3", 90},
          {"bss", 91},
          {"da", 92},
          {"phy", 166}}},
        {"lm-start", 74, 75, {{"action", 239}, {"on", 240}, {"off", 241}}},
        {"lm-query", 76, 77, {{"action", 239}}},
        {"lm-rx-base",
         80,
         81,
         {{"action", 112}, {"bw", 45}, {"cfg", 121}, {"misc", 66}, {"addr3", 90}, {"bss", 123}, {"da", 124}}},
        {"lm-results", 116, 117, {{"first", 332}, {"count", 232}}},
        /* A start answers 6, or nothing without calibration channels; a
         * report answers 6 or DONE 8. */
        {"rxgain-cal", 5, 0, {{"phy", 166}, {"chain", 47}, {"band", 42}, {"addr3", 90}, {"bss", 123}, {"mode", 112}}},
        {"rxgain-report", 7, 0, {{"phy", 166}, {"status", 41}}},
        {"rxgain-results", 223, 224, {{"phy", 166}, {"band", 42}, {"chain", 47}}},
        {"rxgain-dbg",
         205,
         0,
         {{"phy", 166},
          {"band", 42},
          {"freq", 54},
          {"chain", 47},
          {"sub", 596},
          {"nf-dbr", 597},
          {"nf-dbm", 598},
          {"min-cca", 599}}},
        /* A start answers 2 (measure this point) or nothing; a measurement
         * answers 2 or the result 4. */
        {"tpc-cal", 1, 0, {{"phy", 1}, {"scheme", 384}, {"p385", 385}, {"p387", 387}, {"chains", 388}, {"band", 42}}},
        {"tpc-meas", 3, 0, {{"power", 8}, {"phy", 1}, {"p9", 9}}},
        {"opc-dbg",
         203,
         204,
         {{"phy", 166},
          {"band", 42},
          {"freq", 54},
          {"chain", 47},
          {"sub", 592},
          {"value", 593},
          {"glut", 594},
          {"therm", 595}}},
        {"xtal",
         121,
         120,
         {{"capin", 370},
          {"capout", 371},
          {"ctrl", 146},
          {"phy", 166},
          {"band", 42},
          {"status", 640},
          {"ppm", 451},
          {"hs", 641}}},
        /* The unit-test, PHY debug and PHY/RF mode commands. */
        {"utf", 78, 79, {{"phy", 166}, {"cmd", 244}, {"args", 243}, {"word", 242}}},
        {"phy-rf-mode", 69, 13, {{"phy", 166}, {"mode", 228}}},
        {"dump", 82, 83, {{"phy", 166}, {"option", 252}}},
        {"dump2", 184, 185, {{"phy", 166}, {"bank", 547}, {"option", 548}}},
        {"phy-ack", 63, 13, {{"phy", 166}, {"value", 200}}},
        {"phydbg-read", 92, 93, {{"what", 326}, {"phy", 166}}},
        {"capture-trig", 183, 13, {{"phy", 166}, {"length", 538}}},
        {"bit-width",
         59,
         60,
         {{"phy", 166}, {"select", 250}, {"chainmask", 55}, {"second", 251}, {"third", 561}, {"width", 645}}},
        {"phydbg-write", 84, 85, {{"phy", 166}, {"chainmask", 55}, {"length", 258}, {"data", 253}}},
        {"cal-run", 86, 87, {{"keep", 288}, {"phy", 166}, {"freq", 54}, {"words", 289}}},
        {"comb-cal", 88, 89, {{"cmdid", 290}, {"phy", 166}, {"freq", 54}, {"result", 316}}},
        {"phydbg-kind6", 90, 91, {{"phy", 166}, {"value", 325}}},
        {"phydbg-kind8", 94, 95, {{"phy", 166}, {"a", 328}, {"b", 329}, {"c", 42}, {"d", 74}, {"e", 657}}},
        {"tx-gain", 113, 114, {{"phy", 166}, {"chainmask", 55}, {"gain", 74}, {"dac", 75}, {"force", 343}}},
        {"capture-cfg", 181, 13, {{"phy", 166}, {"s501", 501}, {"s511", 511}, {"list514", 514}, {"s687", 687}}},
        {"capture-cfg2", 182, 13, {{"phy", 166}, {"s529", 529}, {"s501", 501}, {"list514", 514}}},
        {"phydbg-mode",
         10007,
         10008,
         {{"mode", 10030}, {"w1", 10031}, {"w2", 10032}, {"w3", 10033}, {"w4", 10034}, {"phy", 10035}}},
        {"loopback",
         10005,
         10006,
         {{"v0", 10019},
          {"v1", 10020},
          {"v2", 10021},
          {"v3", 10022},
          {"v4", 10023},
          {"v5", 10024},
          {"v6", 10025},
          {"v7", 10026},
          {"v8", 10027},
          {"v9", 10028},
          {"v10", 10029}}},
        /* Board data, eFuse, versions and the CTL engine. */
        {"efuse-read", 96, 97, {{"addr", 332}, {"len", 163}}},
        {"efuse-write", 98, 99, {{"addr", 332}, {"len", 163}, {"data", 330}}},
        {"version", 100, 101, {}},
        {"reg-override", 104, 13, {{"addr", 50}, {"mask", 336}, {"flags", 337}, {"value", 51}}},
        {"bd-size", 105, 106, {}},
        {"bd-read", 107, 108, {{"bdsize", 338}, {"offset", 332}, {"size", 161}, {"source", 554}}},
        {"xtal-value", 109, 110, {{"phy", 166}}},
        {"otp-write", 147, 148, {{"phy", 166}}},
        {"bd-write", 169, 13, {{"offset", 332}, {"size", 161}, {"data", 253}}},
        {"otp-flags", 170, 13, {{"flags", 682}}},
        {"eeprom-write", 176, 13, {{"offset", 332}, {"size", 161}, {"data", 253}}},
        {"eeprom-read", 177, 178, {{"total", 555}, {"offset", 332}, {"size", 161}, {"sum", 644}}},
        {"bdf-ver-set", 188, 13, {{"type", 557}, {"version", 331}}},
        {"bdf-ver-get", 189, 190, {{"type", 557}}},
        {"ctl-exc-size", 207, 208, {}},
        {"ctl-exc-get", 209, 210, {{"index", 602}}},
        {"ctl-exc-set", 211, 13, {{"region", 467}, {"group", 603}, {"freq", 54}, {"value", 604}}},
        {"ctl-info-set",
         212,
         13,
         {{"version", 605}, {"flags", 606}, {"a", 607}, {"b", 608}, {"c", 650}, {"d", 651}, {"phy", 166}}},
        {"ctl-info", 213, 214, {{"phy", 166}}},
        {"ctl-supported", 215, 216, {{"phy", 166}}},
        {"ctl-channs", 217, 218, {{"phy", 166}, {"band", 615}, {"freqs", 613}}},
        {"ctl-screen",
         219,
         220,
         {{"region", 467},
          {"group", 603},
          {"freq", 54},
          {"bw", 229},
          {"selector", 614},
          {"band", 615},
          {"rate", 616},
          {"wds", 642}}},
        {"ctl-tpc", 221, 222, {{"set", 618}, {"use-set", 619}, {"chains", 6}, {"nss", 351}, {"bf", 466}, {"phy", 166}}},
        {"ctl-tpc-alone",
         229,
         230,
         {{"region", 467},
          {"group", 603},
          {"non-ofdma", 619},
          {"band", 615},
          {"freq", 54},
          {"bw", 229},
          {"nss", 351},
          {"rate", 616},
          {"bf", 466},
          {"chains", 6},
          {"verbose", 604}}},
        {"bdf-record", 241, 242, {{"phy", 166}}},
        {"bdf-record2", 173, 174, {{"phy", 166}}},
        /* The calibration handlers; 102, 225 and 227 answer nothing on a
         * PHY that fails the check, 196 nothing for a frequency outside
         * the bands. */
        {"nf-cal",
         102,
         0,
         {{"freq", 54}, {"chainmask", 55}, {"phy", 166}, {"pkttype", 44}, {"wide", 328}, {"p485", 485}, {"p648", 648}}},
        {"nf-cal-save", 127, 128, {{"freqs", 391}, {"nf", 392}, {"count", 393}, {"phy", 166}, {"rates", 588}}},
        {"tpc-pwr-offset",
         159,
         160,
         {{"phy", 166}, {"offset-mode", 47}, {"write", 475}, {"p169", 169}, {"freqs", 473}, {"offsets", 474}}},
        {"tpc-cal-freq", 196, 0, {{"phy", 166}, {"index", 46}, {"freq", 54}}},
        {"skip-caldb-regen", 225, 0, {{"phy", 166}, {"skip", 646}}},
        {"caldb-regen", 227, 0, {{"phy", 166}}},
        {"tpc-cal-chan", 163, 164, {{"phy", 166}, {"p476", 476}, {"write", 475}, {"band", 42}, {"freqs", 473}}},
        /* 149 answers nothing for a chain mask of neither chain. */
        {"dpd-loopback", 149, 0, {{"phy", 166}, {"glut", 175}, {"chainmask", 55}}},
        {"tpc-tgt-pwr",
         165,
         166,
         {{"phy", 166}, {"write", 475}, {"band", 42}, {"p169", 169}, {"freqs", 477}, {"powers", 478}, {"gains", 479}}},
        {"opc-stub", 179, 180, {}},
        {"tgt-pwr",
         32,
         33,
         {{"phy", 166}, {"p156", 156}, {"freq", 54}, {"rate", 102}, {"nss", 351}, {"pkttype", 44}, {"opt", 397}}},
        {"chain-pwr", 155, 156, {{"phy", 166}, {"p169", 169}, {"chainmask", 55}, {"powers", 471}}},
        {"tpc-cal-param",
         167,
         168,
         {{"phy", 166}, {"p169", 169}, {"p480", 480}, {"p481", 481}, {"p482", 482}, {"p483", 483}, {"p484", 484}}},
        {"phy-query", 30, 31, {{"phy", 166}}},
        {"phy-option", 38, 39, {{"code", 120}, {"option", 587}}},
        {"opc-cal-point",
         186,
         187,
         {{"p549", 549}, {"p550", 550}, {"offset", 75}, {"p551", 551}, {"phy", 166}, {"freq", 54}, {"p230", 230}}},
        {"cal-bytes", 111, 112, {{"mode", 52}, {"b0", 339}, {"b1", 340}, {"opt", 341}, {"b2", 342}, {"slot", 210}}},
    };
    return k;
}

namespace {

const ftm_cmd_name *cmd_of(uint32_t code)
{
    for (const ftm_cmd_name &c : ftm_cmd_catalog())
        if (c.code == code)
            return &c;
    return nullptr;
}

bool number_of(const std::string &s, uint32_t &out)
{
    if (s.empty() || s.size() > 10)
        return false;
    uint64_t v = 0;
    for (char ch : s) {
        if (ch < '0' || ch > '9')
            return false;
        v = v * 10 + (uint64_t)(ch - '0');
    }
    if (v > 0xFFFFFFFFu)
        return false;
    out = (uint32_t)v;
    return true;
}

}  // namespace

bool ftm_cmd_code(const std::string &name, uint32_t &code, std::string *why)
{
    for (const ftm_cmd_name &c : ftm_cmd_catalog())
        if (name == c.name) {
            code = c.code;
            return true;
        }
    if (number_of(name, code) && ftm_vocab::layout_find(code) != nullptr)
        return true;
    if (why) {
        *why = "unknown factory-test command \"" + name + "\" (";
        for (const ftm_cmd_name &c : ftm_cmd_catalog())
            *why += std::string(c.code == ftm_cmd_catalog()[0].code ? "" : ", ") + c.name;
        *why += ", or a code)";
    }
    return false;
}

bool ftm_field_id(uint32_t code, const std::string &key, uint32_t &id, std::string *why)
{
    if (const ftm_cmd_name *c = cmd_of(code))
        for (const ftm_field_name &f : c->fields)
            if (key == f.name) {
                id = f.id;
                return true;
            }
    const ftm_vocab::layout_def *l = ftm_vocab::layout_find(code);
    uint32_t n = 0;
    if (l != nullptr && number_of(key, n))
        for (uint32_t i = 0; i < l->n_fields; i++)
            if (l->fields[i].id == n) {
                id = n;
                return true;
            }
    if (why)
        *why = "command " + std::to_string(code) + " has no field \"" + key + "\"";
    return false;
}

uint32_t ftm_reply_code(uint32_t code)
{
    const ftm_cmd_name *c = cmd_of(code);
    return c != nullptr ? c->reply : 0u;
}

std::string ftm_describe_named(const tlv2_msg &m)
{
    std::string name;
    for (const auto &r : k_reply_codes)
        if (r.code == m.code)
            name = r.name;
    /* The plain description, with each id replaced by its name. */
    tlv2_msg one;
    one.code = m.code;
    std::string s = (name.empty() ? "" : name + " ") + std::to_string(m.code) + ":";
    for (const tlv2_parm &p : m.parms) {
        one.parms = {p};
        std::string d = tlv2_describe(one);
        const std::string ids = " " + std::to_string(p.id) + "=";
        const size_t at = d.find(ids);
        std::string pname = std::to_string(p.id);
        for (const ftm_field_name &f : k_reply_names)
            if (f.id == p.id)
                pname = f.name;
        for (const ftm_field_name &f : k_reply_names_lm)
            if (f.id == p.id)
                pname = f.name;
        for (const ftm_field_name &f : k_reply_names_bdf)
            if (f.id == p.id)
                pname = f.name;
        if (m.code == 2 || m.code == 4)
            for (const ftm_field_name &f : k_reply_names_tpc)
                if (f.id == p.id)
                    pname = f.name;
        for (const ftm_field_name &f : k_reply_names_cal)
            if (f.id == p.id)
                pname = f.name;
        const bool hex = (p.id == 50 || p.id == 51 || p.id == 162) && p.values.size() == 1;
        char h[16];
        snprintf(h, sizeof h, "0x%x", hex ? p.values[0] : 0u);
        s += " " + pname + "=" + (hex ? std::string(h) : at == std::string::npos ? d : d.substr(at + ids.size()));
    }
    return s;
}

}  // namespace host

namespace host {

namespace {

constexpr uint32_t kTpcMeasReq = 2, kTpcResult = 4, kTpcMeas = 3, kTpcPower = 8, kTpcResultParm = 32;

uint32_t parm_value(const tlv2_msg &m, uint32_t id, uint32_t dflt = 0)
{
    for (const tlv2_parm &p : m.parms)
        if (p.id == id && !p.values.empty())
            return p.values[0];
    return dflt;
}

}  // namespace

bool ftm_tpc_sweep(ftm_link &link, const tlv2_msg &start, const tpc_meter &meter, std::vector<tpc_point> &points,
                   uint32_t *result, std::string *why, size_t max_points)
{
    if (result != nullptr)
        *result = 0;
    tlv2_msg next = start;
    while (points.size() <= max_points) {
        std::vector<tlv2_rsp> rsps;
        if (!ftm_run(link, next, rsps, nullptr, why))
            return false;
        const tlv2_msg *ask = nullptr;
        for (const tlv2_rsp &r : rsps) {
            if (r.msg.code == kTpcResult) {
                if (result != nullptr)
                    *result = parm_value(r.msg, kTpcResultParm);
                return true;
            }
            if (r.msg.code == kTpcMeasReq)
                ask = &r.msg;
        }
        if (ask == nullptr)
            return true;
        tpc_point pt;
        pt.freq = parm_value(*ask, 2) != 0 ? parm_value(*ask, 495) : parm_value(*ask, 496);
        pt.chainMask = parm_value(*ask, 23);
        pt.gain = parm_value(*ask, 18);
        pt.dac = (int8_t)parm_value(*ask, 20);
        pt.est = (int16_t)parm_value(*ask, 33);
        points.push_back(pt);
        const std::pair<int16_t, int16_t> pw = meter(pt);
        next = tlv2_msg{};
        next.code = kTpcMeas;
        next.parms.push_back({kTpcPower, 0, {(uint16_t)pw.first, (uint16_t)pw.second}, {}});
    }
    if (why != nullptr)
        *why = "more points than the sweep may take";
    return false;
}

bool tpc_scripted_meter::parse(const std::string &text, std::string *why)
{
    powers_.clear();
    next_.clear();
    reads_ = 0;
    const auto fail = [&](const std::string &w) {
        if (why != nullptr)
            *why = "meter readings \"" + text + "\": " + w;
        powers_.clear();
        return false;
    };
    const auto number = [](const std::string &t, long lo, long hi, long &v) {
        if (t.empty())
            return false;
        char *end = nullptr;
        v = std::strtol(t.c_str(), &end, 0);
        return *end == '\0' && v >= lo && v <= hi;
    };
    size_t at = 0;
    while (at <= text.size()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, comma - at);
        const size_t colon = item.find(':');
        long gain = 0;
        if (colon == std::string::npos || !number(item.substr(0, colon), 0, 255, gain))
            return fail("\"" + item + "\" is not GAIN:POWER");
        for (const auto &pw : powers_)
            if (pw.first == (uint32_t)gain)
                return fail("gain index " + std::to_string(gain) + " given twice");
        std::vector<int16_t> list;
        size_t p = colon + 1;
        while (p <= item.size()) {
            const size_t slash = std::min(item.find('/', p), item.size());
            long v = 0;
            if (!number(item.substr(p, slash - p), INT16_MIN, INT16_MAX, v))
                return fail("\"" + item + "\" has a power that is not a 16-bit number");
            list.push_back((int16_t)v);
            p = slash + 1;
        }
        powers_.emplace_back((uint32_t)gain, std::move(list));
        next_.push_back(0);
        at = comma + 1;
    }
    return true;
}

int16_t tpc_scripted_meter::read(uint32_t gain)
{
    reads_++;
    for (size_t i = 0; i < powers_.size(); i++) {
        if (powers_[i].first != gain)
            continue;
        const std::vector<int16_t> &l = powers_[i].second;
        const size_t k = next_[i] < l.size() ? next_[i]++ : l.size() - 1;
        return l[k];
    }
    return kTpcMeterNoSignal;
}

}  // namespace host
