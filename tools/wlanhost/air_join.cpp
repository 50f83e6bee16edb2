// wlanhost --pair's joined air (see air_join.h).
#include "tools/wlanhost/air_join.h"

#include "host/air_dgram.h"

namespace wlanhost {

bool air_join::carry(int from, const host::air_tx_report &r)
{
    // Zero or anything that needs more than 16 bits is turned away before a link is touched.
    if (from < 0 || from > 1 || r.mhz == 0 || r.mhz > 0xFFFFu)
        return false;
    uint8_t ta[6];
    if (!host::air_frame_ta(r.frame, ta))
        return false;
    const int to = 1 - from;
    hostlink::peer &link = *links_[to];
    // Held from the placement to the end of the frame's send, so that no other thread's frame
    // reaches that image between the two.
    std::lock_guard<std::mutex> g(lock_);
    if (!place(to, ta, r.mhz))
        return false;
    host::air_dgram_in f;
    f.frame = r.frame;
    const std::vector<uint8_t> send = host::air_dgram_send(f, r.mhz);
    if (!link.send(hostlink::CH_AIR, send.data(), send.size()))
        return false;
    carried_[to]++;
    return true;
}

bool air_join::started(int of, const uint8_t addr[6], uint32_t mhz)
{
    if (of < 0 || of > 1 || mhz == 0 || mhz > 0xFFFFu)
        return false;
    std::lock_guard<std::mutex> g(lock_);
    return place(1 - of, addr, mhz);
}

bool air_join::place(int to, const uint8_t addr[6], uint32_t mhz)
{
    // The length is given because an address may hold zero bytes, which would otherwise end the
    // string early.
    const std::string key(reinterpret_cast<const char *>(addr), 6);
    auto it = placed_[to].find(key);
    // A transmitter seen on another MHz falls through, and all three messages go out again.
    if (it != placed_[to].end() && it->second == mhz)
        return true;
    host::air_station s;
    for (int i = 0; i < 6; i++)
        s.addr[i] = addr[i];
    s.mhz = mhz;
    const std::vector<uint8_t> place = host::air_place(s);
    const std::vector<uint8_t> range = host::air_range(addr, 0, distance_cm_);
    const std::vector<uint8_t> tuned = host::air_tuned_only(addr, true);
    if (!links_[to]->send(hostlink::CH_AIR, place.data(), place.size()) ||
        !links_[to]->send(hostlink::CH_AIR, range.data(), range.size()) ||
        !links_[to]->send(hostlink::CH_AIR, tuned.data(), tuned.size()))
        return false;
    // Noted only once the link took all three, so a refusal makes the next frame try the whole
    // placement again.
    placed_[to][key] = mhz;
    return true;
}

uint64_t air_join::carried(int k)
{
    std::lock_guard<std::mutex> g(lock_);
    return k == 0 || k == 1 ? carried_[k] : 0;
}

}  // namespace wlanhost
