/*
 * The host peer's air client (see air_client.h).
 */
#include "host/air_client.h"

#include <cstdio>

#include "hostlink/hostlink.h"

namespace host {
namespace {

void put16(std::vector<uint8_t> &b, uint32_t v)
{
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
uint32_t get32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

std::string mac_str(const uint8_t *a)
{
    char s[18];
    snprintf(s, sizeof s, "%02x:%02x:%02x:%02x:%02x:%02x", a[0], a[1], a[2], a[3], a[4], a[5]);
    return s;
}

}  // namespace

std::vector<uint8_t> air_place(const air_station &s)
{
    std::vector<uint8_t> b = {hostlink::AIR_PLACE};
    b.insert(b.end(), s.addr, s.addr + 6);
    put16(b, s.mhz);
    for (int8_t r : s.rssi)
        b.push_back((uint8_t)r);
    b.push_back(s.ap ? 1 : 0);
    put16(b, s.bcn_intval);
    const size_t n = s.ssid.size() < 32 ? s.ssid.size() : 32;
    b.push_back((uint8_t)n);
    b.insert(b.end(), s.ssid.begin(), s.ssid.begin() + (long)n);
    b.insert(b.end(), s.elements.begin(), s.elements.end());
    return b;
}

std::vector<uint8_t> air_send_from(const uint8_t addr[6], const std::vector<uint8_t> &frame)
{
    std::vector<uint8_t> b = {hostlink::AIR_SEND_FROM};
    b.insert(b.end(), addr, addr + 6);
    b.insert(b.end(), frame.begin(), frame.end());
    return b;
}

bool air_tx_decode(const std::vector<uint8_t> &p, air_tx_report &out)
{
    /* op, MAC, MHz (2), TID, status, PPDU id, ACK RSSI, two rate words, TSF (8). */
    constexpr size_t head = 1 + 1 + 2 + 1 + 4 * 5 + 8;
    if (p.size() < head || p[0] != hostlink::AIR_TX)
        return false;
    out.mac = p[1];
    out.mhz = (uint32_t)p[2] | (uint32_t)p[3] << 8;
    out.tid = p[4];
    out.status = get32(&p[5]);
    out.ppdu_id = get32(&p[9]);
    out.ack_rssi = (int32_t)get32(&p[13]);
    out.rate_lo = get32(&p[17]);
    out.rate_hi = get32(&p[21]);
    out.tsf = (uint64_t)get32(&p[25]) | (uint64_t)get32(&p[29]) << 32;
    out.frame.assign(p.begin() + head, p.end());
    return true;
}

std::string air_tx_line(const air_tx_report &r)
{
    char s[128];
    snprintf(s, sizeof s, "air tx mac %u %u MHz status %u", r.mac, r.mhz, r.status);
    std::string line = s;
    if (r.frame.size() >= 2) {
        snprintf(s, sizeof s, " fc 0x%02x%02x", r.frame[0], r.frame[1]);
        line += s;
    }
    if (r.frame.size() >= 10)
        line += " ra " + mac_str(&r.frame[4]);
    if (r.frame.size() >= 16)
        line += " ta " + mac_str(&r.frame[10]);
    snprintf(s, sizeof s, " (%zu bytes)", r.frame.size());
    return line + s;
}

}  // namespace host
