/*
 * Block Ack action frames (category 3) as a station sends them, for the
 * block-ack tests, fuzz seeds and benchmarks: ADDBA Request, ADDBA
 * Response and DELBA with the header bits the parser looks at (Retry,
 * Protected, Order), an optional ADDBA Extension element, and an 8-byte
 * security header when protected.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace ba_frames {

struct hdr_opts {
    uint32_t seq = 1;
    bool retry = false;
    bool prot = false;
    bool order = false;
};

inline void put16(std::vector<uint8_t> &f, uint32_t v)
{
    f.push_back((uint8_t)v);
    f.push_back((uint8_t)(v >> 8));
}

/* The 24-byte header from sa to da (HT Control and security header after
 * it as the options ask). */
inline std::vector<uint8_t> header(const uint8_t da[6], const uint8_t sa[6], const hdr_opts &o)
{
    std::vector<uint8_t> f = {0xD0, (uint8_t)((o.retry ? 0x08 : 0) | (o.prot ? 0x40 : 0) | (o.order ? 0x80 : 0)), 0, 0};
    f.insert(f.end(), da, da + 6);
    f.insert(f.end(), sa, sa + 6);
    f.insert(f.end(), da, da + 6);
    put16(f, (o.seq & 0xFFFu) << 4);
    if (o.order)
        f.insert(f.end(), {0, 0, 0, 0});
    if (o.prot)
        f.insert(f.end(), {1, 0, 0, 0x20, 0, 0, 0, 0});
    return f;
}

/* Parameter set of an ADDBA frame. */
inline uint32_t addba_param(uint32_t tid, uint32_t bufsz, uint32_t amsdu = 0, uint32_t policy = 1)
{
    return (amsdu & 1u) | (policy & 1u) << 1 | (tid & 0xFu) << 2 | (bufsz & 0x3FFu) << 6;
}

/* ext_caps < 0: no ADDBA Extension element. */
inline std::vector<uint8_t> addba_req(const uint8_t da[6], const uint8_t sa[6], const hdr_opts &o, uint32_t token,
                                      uint32_t param, uint32_t ssn, int ext_caps = -1)
{
    std::vector<uint8_t> f = header(da, sa, o);
    f.insert(f.end(), {3, 0, (uint8_t)token});
    put16(f, param);
    put16(f, 0);
    put16(f, (ssn & 0xFFFu) << 4);
    if (ext_caps >= 0)
        f.insert(f.end(), {159, 1, (uint8_t)ext_caps});
    return f;
}

inline std::vector<uint8_t> addba_rsp(const uint8_t da[6], const uint8_t sa[6], const hdr_opts &o, uint32_t token,
                                      uint32_t status, uint32_t param, int ext_caps = -1)
{
    std::vector<uint8_t> f = header(da, sa, o);
    f.insert(f.end(), {3, 1, (uint8_t)token});
    put16(f, status);
    put16(f, param);
    put16(f, 0);
    if (ext_caps >= 0)
        f.insert(f.end(), {159, 1, (uint8_t)ext_caps});
    return f;
}

inline std::vector<uint8_t> delba(const uint8_t da[6], const uint8_t sa[6], const hdr_opts &o, uint32_t tid,
                                  uint32_t initiator, uint32_t reason)
{
    std::vector<uint8_t> f = header(da, sa, o);
    f.insert(f.end(), {3, 2});
    put16(f, (initiator & 1u) << 11 | (tid & 0xFu) << 12);
    put16(f, reason);
    return f;
}

}  // namespace ba_frames
