/*
 * The integrated chip: an entry of the TQM's status rings (80 bytes,
 * twenty little-endian words), as the TQM writes it and the firmware
 * reads it.  Word 0 is the TLV header (bit 0 reserved, the tag in bits
 * 1-9, the payload length in bits 10-21), word 1 is 0, word 2 the
 * number of the command that caused the status (bit 24 clear for a
 * status the TQM raises of its own), word 3 a timestamp, word 4 the
 * command's execution (status in bits 8-9, 0 = success), words 5-19 the
 * kind's payload.
 *
 * The add-MSDU status the TQM raises when host MSDUs land on a peer/TID
 * MSDU queue carries the queue's 20-bit number in word 12 and, in word 5
 * bits 0-15, the MSDUs added since the queue's last such status.
 *
 * The status of a peer flush (a generic command's, tag 302) carries in
 * word 5 bits 0-15 the MSDUs the flush took off the peer's queues.
 *
 * The firmware's status handler and the hardware model take the fields
 * from here.  A field is its word, shift and width.  Constants only.
 */
#pragma once

#include <cstdint>

constexpr uint32_t TQM_ST_WORDS = 20;
constexpr uint32_t TQM_ST_BYTES = TQM_ST_WORDS * 4;
constexpr uint32_t TQM_ST_HDR_BYTES = 8;

constexpr uint32_t TQM_ST_HDR_WORD = 0;
constexpr uint32_t TQM_ST_TAG_SHIFT = 1, TQM_ST_TAG_WIDTH = 9;
constexpr uint32_t TQM_ST_LEN_SHIFT = 10, TQM_ST_LEN_WIDTH = 12;
constexpr uint32_t TQM_ST_NUMBER_WORD = 2;
constexpr uint32_t TQM_ST_TIMESTAMP_WORD = 3;
constexpr uint32_t TQM_ST_EXEC_WORD = 4;
constexpr uint32_t TQM_ST_EXEC_SHIFT = 8, TQM_ST_EXEC_WIDTH = 2;

/* Tags of the kinds the TQM raises for MSDUs arriving on a queue. */
constexpr uint32_t TQM_ST_TAG_FLOW_NOT_EMPTY = 207;
constexpr uint32_t TQM_ST_TAG_ADD_MSDU = 270;

/* The add-MSDU status's payload. */
constexpr uint32_t TQM_ST_ADD_COUNT_WORD = 5;
constexpr uint32_t TQM_ST_ADD_COUNT_SHIFT = 0, TQM_ST_ADD_COUNT_WIDTH = 16;
constexpr uint32_t TQM_ST_ADD_QNUM_WORD = 12;
constexpr uint32_t TQM_ST_ADD_QNUM_SHIFT = 0, TQM_ST_ADD_QNUM_WIDTH = 20;

/* The peer flush's status. */
constexpr uint32_t TQM_ST_TAG_GENERIC = 302;
constexpr uint32_t TQM_ST_FLUSH_COUNT_WORD = 5;
constexpr uint32_t TQM_ST_FLUSH_COUNT_SHIFT = 0, TQM_ST_FLUSH_COUNT_WIDTH = 16;

constexpr uint32_t tqm_st_place(uint32_t v, uint32_t shift, uint32_t width)
{
    return (v & ((width >= 32 ? 0u : 1u << width) - 1u)) << shift;
}

constexpr uint32_t tqm_st_field(uint32_t word, uint32_t shift, uint32_t width)
{
    return (word >> shift) & ((width >= 32 ? 0u : 1u << width) - 1u);
}

/* The header word of a status of tag `tag` (ordinary form). */
constexpr uint32_t tqm_st_header(uint32_t tag)
{
    return tqm_st_place(tag, TQM_ST_TAG_SHIFT, TQM_ST_TAG_WIDTH) |
           tqm_st_place(TQM_ST_BYTES - TQM_ST_HDR_BYTES, TQM_ST_LEN_SHIFT, TQM_ST_LEN_WIDTH);
}
