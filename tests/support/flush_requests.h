/*
 * The many-TID flush requests for a peer as tests read them: the log each
 * request to the flush thread writes names the peer, the TIDs, the reason
 * and the control flags.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/log_records.h"

namespace flush_requests {

struct req {
    uint32_t sw_peer_id;
    uint32_t tid_mask;
    uint32_t reason;
    uint32_t ctrl_flags;
    bool operator==(const req &o) const
    {
        return sw_peer_id == o.sw_peer_id && tid_mask == o.tid_mask && reason == o.reason && ctrl_flags == o.ctrl_flags;
    }
};

/* The mark to read from. */
inline uint32_t mark() { return log_records::mark(); }

/* The peer flush requests posted from seq on, in order. */
inline std::vector<req> since(uint32_t seq)
{
    std::vector<req> out;
    for (const std::vector<uint32_t> &a :
         log_records::of(seq,
                         "_wal_peer_flush_tids: send msg to SCHED_ALGO, thread_id =%d tid_bitmap=0x%x "
                         "sw_peer_id=0x%x reason=0x%x ctrl_flags=0x%x"))
        if (a.size() == 5)
            out.push_back(req{a[2], a[1], a[3], a[4]});
    return out;
}

}  // namespace flush_requests
