/*
 * PPDU descriptor reader of the MAC model: reads a descriptor from DMA
 * memory and walks its TLV chain the way the MAC's transmit blocks do, so
 * that tests and the other models can see what the MAC would execute.
 *
 * A descriptor is a block of 128 header bytes and a TLV area: 64-bit TLV
 * headers (bits 1-9 tag, 10-21 payload length, 22-24 link, 25 a flag, 26-31
 * user), each followed by its payload, up to the end TLV (0x13F), then the
 * per-user records the MAC does not parse.  With bit 25 set the length is
 * bits 10-18 and bits 19-21 carry a 3-bit value.  An all-zero 64-bit word
 * in the chain is skipped as 8 bytes of nothing.
 *
 * The reader keeps its own table of the 26 descriptor types (block size and
 * where the per-user records start), as the hardware would.  It never reads
 * outside the block or the area it was given: a chain that leaves it, runs
 * into the per-user records or stops without the end TLV is reported
 * broken at the offending offset, with the TLVs walked before it.
 *
 * Callers: tests and the model's own threads; every call is a pure read.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "chips/int/tx_ppdu_desc.h"

namespace hw_ppdu_desc {

constexpr uint32_t HDR_LEN = TX_PPDU_DESC_HDR_BYTES;
constexpr uint32_t TYPES = TX_PPDU_DESC_TYPES;
constexpr uint32_t TAG_PAD = TX_PPDU_TLV_TAG_PAD;
constexpr uint32_t TAG_END = TX_PPDU_TLV_TAG_END;
/* Header bytes: type, user count, TLV area bus address and length
 * (chips/int/tx_ppdu_desc.h). */
constexpr uint32_t TYPE_OFF = TX_PPDU_DESC_TYPE_OFF;
constexpr uint32_t USERS_OFF = TX_PPDU_DESC_USERS_OFF; /* the PPDU's user count */
constexpr uint32_t AREA_LO_OFF = TX_PPDU_DESC_AREA_LO_OFF;
constexpr uint32_t AREA_HI_OFF = TX_PPDU_DESC_AREA_HI_OFF;

struct tlv {
    uint32_t off; /* from the start of the TLV area */
    uint32_t tag;
    uint32_t len;   /* payload bytes */
    uint32_t link;  /* bits 22-24 */
    bool flag;      /* bit 25 */
    uint32_t value; /* bits 19-21 when the flag is set, else 0 */
    uint32_t user;  /* bits 26-31 */
    std::vector<uint8_t> payload;
};

enum class status {
    ok,
    unreachable,       /* the address is not DMA memory of the image */
    bad_type,          /* header byte 8 above 25 */
    leaves_block,      /* a TLV reaches past the block or the area */
    into_user_records, /* a TLV reaches into the per-user records */
    no_end,            /* the chain ends without the end TLV */
};

struct chain {
    status st = status::unreachable;
    uint32_t type = 0;     /* descriptor type (block reads) */
    uint32_t end_off = 0;  /* offset of the end TLV, or where the walk stopped */
    std::vector<tlv> tlvs; /* in chain order, the end TLV last when found */
};

/* The block at bus address bus: its type from byte 8, its size and
 * record start from the reader's table. */
chain read_block(uint64_t bus);
/* A TLV area of len bytes at bus. */
chain read_area(uint64_t bus, uint32_t len);
/* The TLV area that header bytes 48 and 52 of the block at bus name. */
chain read_from_header(uint64_t bus);

/* Block size and the TLV-area offset of the per-user records of a type
 * (0 for a type above 25). */
uint32_t block_size(uint32_t type);
uint32_t records_off(uint32_t type);

}  // namespace hw_ppdu_desc
