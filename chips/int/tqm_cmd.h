/*
 * The integrated chip: fields of the TQM commands that both the firmware's
 * command builder and the TQM act on.  A command is a TLV on a TQM command
 * ring: word 0 the header (tag in bits 1-9, payload length in bits 10-21),
 * word 1 reserved, word 2 the command number, word 3 the status request,
 * then the command's own words.
 *
 * The acked-MPDU command (tag 221) names an MPDU queue by its descriptor's
 * 40-bit bus address (low 32 bits in word 4, high 8 bits in byte 20), the
 * start sequence number of its block-ack bitmap in word 5 bits 12-23 with
 * the bitmap-valid bit 8, and the bitmap itself from word 8, up to 32
 * bytes: bit i of the bitmap (little-endian bytes) is the MPDU of sequence
 * number start + i, modulo 4096, which the TQM takes as acknowledged.
 *
 * The generic command (tag 300) carries its sub-operation in word 7, its
 * argument in word 4 and its second argument in word 6.  Its peer flush
 * (sub-operation 4) names the peer's sw_peer_id in word 4 and its TIDs in
 * word 6: bit t TID t (0-7), bit 16 the non-QoS TID, 0 every TID of the
 * peer.  A routed command (header bit 25) is for another chip's TQM.
 * Constants only.
 */
#pragma once

#include <cstdint>

constexpr uint32_t TQM_CMD_TAG_ACKED_MPDU = 221;
constexpr uint32_t TQM_CMD_ACKED_ADDR_LO_WORD = 4;
constexpr uint32_t TQM_CMD_ACKED_ADDR_HI_BYTE = 20;
constexpr uint32_t TQM_CMD_ACKED_SSN_WORD = 5;
constexpr uint32_t TQM_CMD_ACKED_BMAP_VALID_BIT = 1u << 8;
constexpr uint32_t TQM_CMD_ACKED_SSN_SHIFT = 12, TQM_CMD_ACKED_SSN_MASK = 0xFFFu;
constexpr uint32_t TQM_CMD_ACKED_BMAP_WORD = 8;
constexpr uint32_t TQM_CMD_ACKED_BMAP_MAX_BYTES = 32;
constexpr uint32_t TQM_CMD_SN_MODULO = 4096;
/* The update of an MPDU queue: word 4 the queue's address, word 6 the
 * start sequence number (bits 0-15) and the last one (bits 16-31). */
constexpr uint32_t TQM_CMD_TAG_UPDATE_MPDUQ = 336;
constexpr uint32_t TQM_CMD_UPDATE_ADDR_LO_WORD = 4;
constexpr uint32_t TQM_CMD_UPDATE_SN_WORD = 6;
/* The generic command. */
constexpr uint32_t TQM_CMD_TAG_GENERIC = 300;
constexpr uint32_t TQM_CMD_ROUTED_BIT = 1u << 25;
constexpr uint32_t TQM_CMD_GEN_ARG_WORD = 4;
constexpr uint32_t TQM_CMD_GEN_ARG2_WORD = 6;
constexpr uint32_t TQM_CMD_GEN_SUB_WORD = 7;
constexpr uint32_t TQM_CMD_SUB_PEER_FLUSH = 4;
constexpr uint32_t TQM_CMD_FLUSH_NON_QOS_BIT = 1u << 16;
