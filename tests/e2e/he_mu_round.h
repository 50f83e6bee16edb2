// The wlanhost scenario lines of a downlink multi-user round: QoS HE
// stations of the access point 02:0a:f5:10:20:31 placed on the air,
// associated and authorised, each sent a first frame (whose block-ack
// session the image sets up), and then, while the hardware scheduler holds
// its completions, a PPDU of one busy station on the air with its next
// frame in the queue's second command, so the other stations' frames wait
// in the firmware and the round after the completions takes them together.
// The held round waits on what the host can see of the scheduler in the
// image's log: the commands it posts and the triggers it takes.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "sched/sched_algo_unit_test.h"

namespace he_mu_round {

/* An ARP request from the access point to sta, kept queued in the
 * firmware, for target address 192.168.1.target. */
inline std::string arp(const char *sta, unsigned target)
{
    return std::string("data arp 0 02:0a:f5:10:20:31 ") + sta + " expect=queued target=" + std::to_string(target) +
           "\n";
}

/* The scheduler's debug log on or off, through its setter case of the
 * unit-test command (the ut line waits for its echo, so the setting holds
 * before the next line).  While it is on, the scheduler thread logs
 * "sched_algo_tid_register" for each TID a frame's trigger hands it. */
inline std::string sched_debug_log(bool on)
{
    return "ut 0x47 " + std::to_string(sched_algo_ut_setter_case("g_sched_cfg.debug_log")) + (on ? " 1\n" : " 0\n");
}

/* The scheduler's uplink rounds off, through its setter case of the
 * unit-test command: in uplink mode 0 the round selects no uplink
 * scheduling, so no uplink TID becomes eligible and the queues carry no
 * buffer-status poll, whose due times follow real time.  The downlink
 * passes do not read the mode. */
inline std::string uplink_rounds_off()
{
    return "ut 0x47 " + std::to_string(sched_algo_ut_setter_case("g_sched_elig_cfg.ul_sched_mode")) + " 0\n";
}

/* Waits until the scheduler has posted count schedule commands (in the
 * run so far) whose first user is TID tid of peer sw_peer_id: each post
 * logs "sched_algo_post_sched_cmd" with that user as peer_tid. */
inline std::string posted(unsigned sw_peer_id, unsigned tid, unsigned count)
{
    char peer_tid[32];
    snprintf(peer_tid, sizeof peer_tid, "peer_tid=0x%x", sw_peer_id << 16 | tid);
    return std::string("log grep sched_algo_post_sched_cmd and=") + peer_tid + " count=" + std::to_string(count) + "\n";
}

/* The station whose PPDU holds the queue in a held round. */
struct busy_station {
    const char *mac;
    /* The image numbers its peers in their creation order, from 1 (the
     * access point's own peer first). */
    unsigned sw_peer_id;
    /* The TID of its frames: 0 for a QoS station's, 16 for a station
     * without QoS. */
    unsigned tid;
    /* Its data frames on the air before the round, each of them one
     * schedule command of that TID. */
    unsigned on_air;
    /* The queue runs QoS passes, which post a frame's TID in as many
     * commands as the queue has room for: the count of busy's commands
     * does not mark its next one, and the round pauses for it instead. */
    bool qos_passes;
};

/* The start of a held round: while the hardware scheduler holds its
 * completions, busy's frame first goes on the air, and once the scheduler
 * has posted busy's frame next as the queue's second command (with QoS
 * passes: after a pause), the frames come in behind them.  It ends once the
 * scheduler thread has taken the trigger of each of the frames.  taken
 * counts the scheduler's registration lines in the run's log, which only
 * held rounds switch on (those of the rounds before this one); the round
 * adds its own. */
inline std::string held(const busy_station &busy, const std::string &first, const std::string &next,
                        const std::vector<std::string> &frames, unsigned &taken)
{
    std::string s =
        "air sched-hold on\n" + first + "air wait " + busy.mac + " count=" + std::to_string(busy.on_air + 1) + "\n" +
        next + (busy.qos_passes ? std::string("sleep 300ms\n") : posted(busy.sw_peer_id, busy.tid, busy.on_air + 2)) +
        sched_debug_log(true);
    for (const std::string &f : frames)
        s += f;
    taken += (unsigned)frames.size();
    return s + "log grep sched_algo_tid_register count=" + std::to_string(taken) + "\n" + sched_debug_log(false);
}

/* A held round: its start, then the lines of before_release, the
 * completions given and busy's next frame on the air. */
inline std::string held_round(const busy_station &busy, const std::string &first, const std::string &next,
                              const std::vector<std::string> &frames, unsigned &taken,
                              const std::string &before_release = "")
{
    return held(busy, first, next, frames, taken) + before_release + "air sched-hold off\nair wait " + busy.mac +
           " count=" + std::to_string(busy.on_air + 2) + "\n";
}

/* The stations and busy placed and associated (AIDs from 1, busy last),
 * their first frames, the held round, and the peers deleted.  Each first
 * frame goes on the air before the next one comes.  A completion reaches
 * the scheduler before the transmit path fills the queue's next command
 * from its TID's frames; busy's next frame is that command's all the
 * same, so the round after the first completion takes the stations, not
 * busy again for that frame. */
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
    std::vector<std::string> frames;
    for (unsigned i = 0; i < stations.size(); i++)
        frames.push_back(arp(stations[i], next + 2 + i));
    unsigned taken = 0;
    /* The access point's own peer is the first. */
    const busy_station b = {busy, (unsigned)all.size() + 1, 0, 1, false};
    s += held_round(b, arp(busy, next), arp(busy, next + 1), frames, taken);
    for (const char *sta : stations)
        s += std::string("air wait ") + sta + " count=2\n";
    s += "wmi echo\n";
    for (const char *sta : all)
        s += std::string("peer delete 0 ") + sta + "\n";
    return s;
}

}  // namespace he_mu_round
