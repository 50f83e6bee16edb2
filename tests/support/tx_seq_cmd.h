// A schedule command as the transmit sequences' tests build it: its
// sequence type, queue position and users (linked in order from users[0]),
// schedule id 0x21 and one round.
#pragma once

#include <cstdint>

#include "sched/sched_algo_cmd.h"

namespace tx_seq_test {

inline sched_cmd make_cmd(sched_user_rec *users, uint32_t type, uint32_t nusers, uint32_t pos)
{
    sched_cmd c{};
    c.sched_seq_type = (uint8_t)type;
    c.txq_id = (uint8_t)pos;
    c.num_users = (uint8_t)nusers;
    c.sched_id = 0x21;
    c.round_count = 1;
    for (uint32_t i = 0; i < nusers; i++)
        users[i].next = i + 1 < nusers ? &users[i + 1] : nullptr;
    c.users = nusers != 0 ? &users[0] : nullptr;
    return c;
}

}  // namespace tx_seq_test
