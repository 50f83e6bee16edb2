/*
 * Payload of a CH_SVC frame: one service-message packet between the image's
 * IPC router stand-in (node 1) and the host peer's router node (node 0).
 *
 * On the target the router carries such packets between processors over its
 * own transports; here they cross the host link, one packet per frame.  Both
 * sides include this header so that the format is written once.
 *
 * Layout, little-endian, packed byte by byte (never a struct copy):
 *    0  u8  type (svc_type)
 *    1  u8  flags (SVC_FLAG_CONFIRM: the sender asks for a receipt)
 *    2  u32 src node   6  u32 src port
 *   10  u32 dst node  14  u32 dst port
 *   18  payload (rest of the frame)
 * Payload by type:
 *   DATA          the message, opaque
 *   SERVER_NEW / SERVER_DEL   u32 service, u32 instance (src is the server)
 *   CLIENT_GONE   none (src went away)
 *   RESUME / BUSY none (src accepts again / is flow-controlled)
 *   LOOKUP        u32 service, u32 instance (src asks)
 *   LOOKUP_REPLY  u32 count, then count x {u32 service, u32 instance,
 *                 u32 node, u32 port}
 *   CONFIRM       none (src consumed a message of dst that asked for it)
 * A frame shorter than its type needs is refused by decode; neither side
 * trusts the other's lengths.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hostlink {

enum svc_type : uint8_t {
    SVC_DATA = 1,
    SVC_SERVER_NEW = 2,
    SVC_SERVER_DEL = 3,
    SVC_CLIENT_GONE = 4,
    SVC_RESUME = 5,
    SVC_LOOKUP = 6,
    SVC_LOOKUP_REPLY = 7,
    SVC_BUSY = 8,
    SVC_CONFIRM = 9,
};
constexpr uint8_t SVC_FLAG_CONFIRM = 0x01;
constexpr size_t SVC_HEADER_LEN = 18;
constexpr uint32_t SVC_NODE_HOST = 0;
constexpr uint32_t SVC_NODE_IMAGE = 1;
constexpr size_t SVC_SERVER_REC_LEN = 16;

struct svc_addr {
    uint32_t node = 0;
    uint32_t port = 0;
    bool operator==(const svc_addr &o) const { return node == o.node && port == o.port; }
    bool operator<(const svc_addr &o) const
    {
        return node != o.node ? node < o.node : port < o.port;
    }
};

struct svc_server {
    uint32_t service = 0;
    uint32_t instance = 0;
    svc_addr addr;
};

struct svc_frame {
    uint8_t type = 0;
    uint8_t flags = 0;
    svc_addr src;
    svc_addr dst;
    std::vector<uint8_t> payload;
};

inline void svc_put32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline uint32_t svc_get32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline std::vector<uint8_t> svc_encode(const svc_frame &f)
{
    std::vector<uint8_t> out;
    out.reserve(SVC_HEADER_LEN + f.payload.size());
    out.push_back(f.type);
    out.push_back(f.flags);
    svc_put32(out, f.src.node);
    svc_put32(out, f.src.port);
    svc_put32(out, f.dst.node);
    svc_put32(out, f.dst.port);
    out.insert(out.end(), f.payload.begin(), f.payload.end());
    return out;
}

/* Smallest payload each type needs; DATA may be empty on the wire but the
 * routers refuse an empty message. */
inline size_t svc_min_payload(uint8_t type)
{
    switch (type) {
    case SVC_SERVER_NEW:
    case SVC_SERVER_DEL:
    case SVC_LOOKUP:
        return 8;
    case SVC_LOOKUP_REPLY:
        return 4;
    default:
        return 0;
    }
}

/* False for a short frame, an unknown type or a lookup reply whose count
 * does not match its length. */
inline bool svc_decode(const uint8_t *p, size_t n, svc_frame &f)
{
    if (p == nullptr || n < SVC_HEADER_LEN)
        return false;
    f.type = p[0];
    f.flags = p[1];
    if (f.type < SVC_DATA || f.type > SVC_CONFIRM)
        return false;
    f.src = {svc_get32(p + 2), svc_get32(p + 6)};
    f.dst = {svc_get32(p + 10), svc_get32(p + 14)};
    f.payload.assign(p + SVC_HEADER_LEN, p + n);
    if (f.payload.size() < svc_min_payload(f.type))
        return false;
    if (f.type == SVC_LOOKUP_REPLY) {
        uint32_t count = svc_get32(f.payload.data());
        if (count > (f.payload.size() - 4) / SVC_SERVER_REC_LEN ||
            f.payload.size() != 4 + static_cast<size_t>(count) * SVC_SERVER_REC_LEN)
            return false;
    }
    return true;
}

inline std::vector<uint8_t> svc_name_payload(uint32_t service, uint32_t instance)
{
    std::vector<uint8_t> out;
    svc_put32(out, service);
    svc_put32(out, instance);
    return out;
}

inline std::vector<uint8_t> svc_lookup_reply_payload(const std::vector<svc_server> &servers)
{
    std::vector<uint8_t> out;
    svc_put32(out, static_cast<uint32_t>(servers.size()));
    for (const svc_server &s : servers) {
        svc_put32(out, s.service);
        svc_put32(out, s.instance);
        svc_put32(out, s.addr.node);
        svc_put32(out, s.addr.port);
    }
    return out;
}

/* The servers of a decoded lookup reply. */
inline std::vector<svc_server> svc_lookup_reply_servers(const svc_frame &f)
{
    std::vector<svc_server> out;
    if (f.type != SVC_LOOKUP_REPLY || f.payload.size() < 4)
        return out;
    uint32_t count = svc_get32(f.payload.data());
    for (uint32_t i = 0; i < count && 4 + (i + 1) * SVC_SERVER_REC_LEN <= f.payload.size(); i++) {
        const uint8_t *r = f.payload.data() + 4 + i * SVC_SERVER_REC_LEN;
        out.push_back({svc_get32(r), svc_get32(r + 4), {svc_get32(r + 8), svc_get32(r + 12)}});
    }
    return out;
}

}  // namespace hostlink
