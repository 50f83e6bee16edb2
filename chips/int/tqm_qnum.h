/*
 * The TQM's 20-bit queue numbers: a peer-form number names one queue of a
 * peer's TID, with bit 19 set, the peer in bits 8-18, the chip in bits
 * 20-21 (0 for this chip's queues), the TID in bits 4-7 and the queue type
 * in bits 0-3.  The firmware and the hardware model both build them here.
 */
#pragma once

#include <cstdint>

constexpr uint32_t TQM_QNUM_PEER_FORM = 1u << 19;
constexpr uint32_t TQM_QNUM_PEER_MASK = 0x7FFu;

/* The peer-form number of type `type` of peer's TID tid on this chip. */
constexpr uint32_t tqm_qnum_peer(uint32_t peer, uint32_t tid, uint32_t type = 0)
{
    return TQM_QNUM_PEER_FORM | (peer & TQM_QNUM_PEER_MASK) << 8 | (tid & 0xFu) << 4 | (type & 0xFu);
}
