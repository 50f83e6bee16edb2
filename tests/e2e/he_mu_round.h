// The wlanhost scenario lines of a downlink multi-user round: QoS HE
// stations of the access point 02:0a:f5:10:20:31 placed on the air,
// associated and authorised, each sent a first frame (whose block-ack
// session the image sets up), and then, while the hardware scheduler holds
// its completions, a PPDU of one busy station on the air with its next
// frame in the queue's second command, so the other stations' frames wait
// in the firmware and the round after the completions takes them together.
#pragma once

#include <string>
#include <vector>

namespace he_mu_round {

/* An ARP request from the access point to sta, kept queued in the
 * firmware, for target address 192.168.1.target. */
inline std::string arp(const char *sta, unsigned target)
{
    return std::string("data arp 0 02:0a:f5:10:20:31 ") + sta + " expect=queued target=" + std::to_string(target) +
           "\n";
}

/* The stations and busy placed and associated (AIDs from 1, busy last),
 * their first frames, the held round, and the peers deleted.  The pauses
 * give the scheduler thread time to take each frame the data engine queued
 * before the next one comes (the host cannot see its rounds). */
inline std::string stations_round(const std::vector<const char *> &stations, const char *busy)
{
    std::vector<const char *> all = stations;
    all.push_back(busy);
    std::string s;
    for (const char *sta : all)
        s += std::string("air place ") + sta + "\n";
    for (unsigned i = 0; i < all.size(); i++)
        s += std::string("peer create 0 ") + all[i] + "\npeer assoc 0 " + all[i] + " aid=" + std::to_string(i + 1) +
             " qos=1 he=1\npeer set 0 " + all[i] + " 3 1\n";
    s += "wmi echo\n";
    for (unsigned i = 0; i < all.size(); i++)
        s += arp(all[i], 1 + i) + "air wait " + all[i] + "\n";
    /* The held round's frames take targets from 5 on. */
    const unsigned next = all.size() < 4 ? 5u : (unsigned)all.size() + 1;
    s += "air sched-hold on\n" + arp(busy, next) + "air wait " + busy + " count=2\n" + arp(busy, next + 1) +
         "sleep 300ms\n";
    for (unsigned i = 0; i < stations.size(); i++)
        s += arp(stations[i], next + 2 + i);
    s += "sleep 300ms\nair sched-hold off\nair wait " + std::string(busy) + " count=3\n";
    for (const char *sta : stations)
        s += std::string("air wait ") + sta + " count=2\n";
    s += "wmi echo\n";
    for (const char *sta : all)
        s += std::string("peer delete 0 ") + sta + "\n";
    return s;
}

}  // namespace he_mu_round
