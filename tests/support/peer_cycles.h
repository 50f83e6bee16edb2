// wlanhost script lines that walk an image's sw_peer_ids: peers created and
// deleted one after another on a vdev, each taking the next free id (the
// image hands ids out least-recently-freed first), so that the peer created
// after them is mapped on an id that many places further on.
#pragma once

#include <cstdio>
#include <string>

namespace peer_cycles {

/* count create/delete pairs on vdev, with addresses 02:0a:f5:11:xx:xx that
 * no test station uses. */
inline std::string create_delete(unsigned count, unsigned vdev = 0)
{
    std::string s;
    const std::string v = std::to_string(vdev);
    for (unsigned i = 0; i < count; i++) {
        char mac[18];
        snprintf(mac, sizeof mac, "02:0a:f5:11:%02x:%02x", (i >> 8) & 0xFF, i & 0xFF);
        s += "peer create " + v + " " + mac + "\npeer delete " + v + " " + mac + "\n";
    }
    return s;
}

}  // namespace peer_cycles
