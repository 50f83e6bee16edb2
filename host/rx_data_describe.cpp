// What a received data frame carries (see rx_data_describe.h).
#include "host/rx_data_describe.h"

#include <cstdio>

namespace host {

namespace {

std::string ip_str(const uint8_t *p)
{
    char b[20];
    snprintf(b, sizeof b, "%u.%u.%u.%u", p[0], p[1], p[2], p[3]);
    return b;
}

std::string mac_str(const uint8_t *p)
{
    char b[20];
    snprintf(b, sizeof b, "%02x:%02x:%02x:%02x:%02x:%02x", p[0], p[1], p[2], p[3], p[4], p[5]);
    return b;
}

}  // namespace

std::string rx_data_describe(const uint8_t *f, size_t n)
{
    if (f == nullptr || n < 24 || (f[0] & 0x0Cu) != 0x08u)
        return "";
    if (f[0] & 0x40u) /* the subtypes without a body */
        return "no data";
    if (f[1] & 0x40u)
        return "protected";
    size_t at = 24;
    if ((f[1] & 3u) == 3u)
        at += 6;
    const bool qos = (f[0] & 0x80u) != 0;
    if (qos)
        at += 2;
    if (qos && (f[1] & 0x80u))
        at += 4;
    if (n < at + 8)
        return n <= at ? "cut short" : "no LLC header";
    const uint8_t *l = f + at;
    if (l[0] != 0xAA || l[1] != 0xAA || l[2] != 0x03)
        return "no LLC header";
    const uint32_t type = (uint32_t)l[6] << 8 | l[7];
    const uint8_t *b = l + 8;
    const size_t left = n - at - 8;
    switch (type) {
    case 0x0806: {
        if (left < 28)
            return "ARP, cut short";
        const uint32_t op = (uint32_t)b[6] << 8 | b[7];
        if (op == 1)
            return "ARP request who-has " + ip_str(b + 24) + " tell " + ip_str(b + 14);
        if (op == 2)
            return "ARP reply " + ip_str(b + 14) + " is-at " + mac_str(b + 8) + " to " + ip_str(b + 24);
        return "ARP operation " + std::to_string(op);
    }
    case 0x0800:
        if (left < 20)
            return "IPv4, cut short";
        return "IPv4 " + ip_str(b + 12) + " -> " + ip_str(b + 16) + " protocol " + std::to_string(b[9]);
    case 0x888E: return "EAPOL";
    default: {
        char t[24];
        snprintf(t, sizeof t, "ethertype 0x%04x", type);
        return t;
    }
    }
}

}  // namespace host
