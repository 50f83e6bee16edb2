/*
 * The receive status's data-PPDU peer event record (WAL_RX_PEER_EVT_DATA,
 * wal_rx_user.h) as the per-user update raises it for a user's data
 * frame: the event id, the flags byte, frame control, sequence control,
 * QoS control and the PPDU's timestamp (us); the rest zero.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "wal/wal_rx_user.h"

namespace wal_rx_data {

inline std::vector<uint8_t> record(uint16_t fc, uint16_t qos, uint16_t seq, uint32_t ppdu_us, uint8_t flags = 3)
{
    std::vector<uint8_t> r(WAL_RX_PEER_EVT_DATA_BYTES, 0);
    const uint64_t id = WAL_RX_PEER_EVT_DATA;
    memcpy(r.data(), &id, 8);
    r[WAL_RX_PEER_EVT_DATA_FLAGS] = flags;
    memcpy(r.data() + WAL_RX_PEER_EVT_DATA_FC, &fc, 2);
    memcpy(r.data() + WAL_RX_PEER_EVT_DATA_SEQ, &seq, 2);
    memcpy(r.data() + WAL_RX_PEER_EVT_DATA_QOS, &qos, 2);
    memcpy(r.data() + WAL_RX_PEER_EVT_DATA_TIME, &ppdu_us, 4);
    return r;
}

}  // namespace wal_rx_data
