// A station on the air of a two-process test: placed on a channel, it
// sends the access point probe requests; the host counts the frames the
// air delivered and the PPDUs whose receive status the image reaped (the
// air reports each once its status entries were reaped).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "host/air_client.h"
#include "host/ce_host.h"
#include "hostlink/hostlink.h"

namespace e2e {

struct air_rx_seen {
    std::set<uint16_t> reaped;
    uint32_t arrived = 0;
};

/* Counts into seen what the air reports on the host's copy engines. */
inline void air_rx_count(host::ce_host &ce, air_rx_seen &seen)
{
    ce.on_other([&seen](uint8_t ch, const std::vector<uint8_t> &p) {
        uint16_t id = 0;
        if (ch != hostlink::CH_AIR)
            return;
        if (host::air_reaped_decode(p, &id))
            seen.reaped.insert(id);
        else if (p.size() > 2 && p[0] == hostlink::AIR_RX && p[1] == 0)
            seen.arrived++;
    });
}

/* Places the station sta on mhz and sends n probe requests from it to the
 * access point ap (sequence numbers 0, 1, ...); false with why set when
 * the link refused one. */
inline bool air_probes(hostlink::peer &link, const uint8_t sta[6], const uint8_t ap[6], uint32_t mhz, uint32_t n,
                       std::string &why)
{
    host::air_station s;
    std::copy(sta, sta + 6, s.addr);
    s.mhz = mhz;
    const std::vector<uint8_t> place = host::air_place(s);
    if (!link.send(hostlink::CH_AIR, place.data(), place.size())) {
        why = "station not placed";
        return false;
    }
    for (uint32_t i = 0; i < n; i++) {
        std::vector<uint8_t> f = {0x40, 0x00, 0, 0};
        f.insert(f.end(), ap, ap + 6);
        f.insert(f.end(), sta, sta + 6);
        f.insert(f.end(), ap, ap + 6);
        f.insert(f.end(), {(uint8_t)(i << 4), 0x00, 0x00, 0x00});
        const std::vector<uint8_t> send = host::air_send_from(sta, f);
        if (!link.send(hostlink::CH_AIR, send.data(), send.size())) {
            why = "air frame not sent";
            return false;
        }
    }
    return true;
}

}  // namespace e2e
