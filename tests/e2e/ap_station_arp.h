// The wlanhost scenario of the transmit-path tests: an access point on
// 5180 MHz with one associated, authorised station, optionally sent one ARP
// request (or several, one after the other, each for its own target
// address 192.168.1.N when asked) through the data ring, each waited for
// on the air (its buffer expected queued in the firmware, or given back
// as transmitted), or a run of them sent back to back and then waited
// for; then torn down.
#pragma once

#include <string>

namespace ap_station_arp {

/* The access point with its associated, authorised station. */
inline std::string setup()
{
    return "wlan up\n"
           "wmi init vdevs=16 peers=512\n"
           "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
           "vdev start 0 freq=5180 width=80\n"
           "vdev up 0 bssid=02:0a:f5:10:20:31\n"
           "peer create 0 02:0a:f5:10:20:31\n"
           "peer create 0 02:0a:f5:10:20:40\n"
           "peer assoc 0 02:0a:f5:10:20:40 aid=1\n"
           "peer set 0 02:0a:f5:10:20:40 3 1\n"
           "wmi echo\n";
}

/* Waits, after setup(), for the log line that shows the station's TIDs
 * registered with the scheduler.  The association and the authorisation
 * each post a transmit unblock of the station (module 88) to the pause
 * thread, and the image answers the host's commands before that thread
 * has run them; running them initialises the station's TIDs there and
 * registers those nothing holds, its uplink TID among them.  The second of
 * the two completion lines comes once both ran. */
inline std::string station_tids_registered() { return "log grep WAL_PEER_TX_BLOCK_UNBLOCK_REQ and=comp: count=2\n"; }

/* Both peers, the vdev and WLAN taken down. */
inline std::string teardown()
{
    return "wmi echo\n"
           "peer delete 0 02:0a:f5:10:20:40\n"
           "peer delete 0 02:0a:f5:10:20:31\n"
           "vdev stop 0\n"
           "vdev down 0\n"
           "vdev delete 0\n"
           "wlan down\n";
}

/* The I-th ARP request (from 1), expected as expect, waited for on the
 * air as the I-th frame to the station. */
inline std::string arp(unsigned i, const char *expect, bool own_target)
{
    return std::string("data arp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 expect=") + expect +
           (own_target ? " target=" + std::to_string(i) : std::string()) +
           "\n"
           "air wait 02:0a:f5:10:20:40" +
           (i > 1 ? " count=" + std::to_string(i) : std::string()) + "\n";
}

/* count ARP requests sent back to back (targets first, first + 1, ...),
 * each expected as expect (the lost-th of them, when not 0, released),
 * then all of them waited for on the air (the station's frames first to
 * first + count - 1 of the run). */
inline std::string arp_run(unsigned first, unsigned count, const char *expect, unsigned lost = 0)
{
    return std::string("data arp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 expect=") + expect +
           " target=" + std::to_string(first) + " count=" + std::to_string(count) +
           (lost != 0 ? " lost=" + std::to_string(lost) : std::string()) +
           "\n"
           "air wait 02:0a:f5:10:20:40 count=" +
           std::to_string(first + count - 1) + "\n";
}

inline std::string scenario(bool send_arp, unsigned frames = 1, bool own_targets = false, const char *expect = "queued")
{
    std::string s = setup();
    for (unsigned i = 1; send_arp && i <= frames; i++)
        s += arp(i, expect, own_targets);
    return s + teardown();
}

}  // namespace ap_station_arp
