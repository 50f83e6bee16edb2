/*
 * The integrated chip: the MPDU-list layouts of a PPDU descriptor.
 *
 * A user's MPDU list is a row of MPDU entries (TLV 0x0A9), each pointing to
 * a buffer list of 16-byte buffer entries; the user's MPDU list information
 * (TLV 0x109) gives the list's first sequence number and its bitmap.  A
 * field is its payload word (byte 4 x word of the TLV payload, or of the
 * buffer entry), its shift and its width.  Constants only.
 */
#pragma once

#include <cstdint>

/* MPDU entry, TLV 0x0A9 (24-byte payload). */
constexpr uint32_t TX_MPDU_ENTRY_TAG = 0x0A9u;
constexpr uint32_t TX_MPDU_ENTRY_BUF_ADDR_LO_WORD = 0; /* buffer list bus address bits 0-31 */
constexpr uint32_t TX_MPDU_ENTRY_BUF_ADDR_HI_WORD = 1, TX_MPDU_ENTRY_BUF_ADDR_HI_SHIFT = 0,
                   TX_MPDU_ENTRY_BUF_ADDR_HI_WIDTH = 8; /* bits 32-39 */
constexpr uint32_t TX_MPDU_ENTRY_LAST_BUF_WORD = 2, TX_MPDU_ENTRY_LAST_BUF_SHIFT = 0,
                   TX_MPDU_ENTRY_LAST_BUF_WIDTH = 3; /* last buffer entry index (0-6) */
constexpr uint32_t TX_MPDU_ENTRY_LEN_WORD = 2, TX_MPDU_ENTRY_LEN_SHIFT = 4,
                   TX_MPDU_ENTRY_LEN_WIDTH = 14; /* MPDU length + 4 */
constexpr uint32_t TX_MPDU_ENTRY_SEQ_WORD = 2, TX_MPDU_ENTRY_SEQ_SHIFT = 18, TX_MPDU_ENTRY_SEQ_WIDTH = 12;
constexpr uint32_t TX_MPDU_ENTRY_BUF_COUNT_WORD = 4, TX_MPDU_ENTRY_BUF_COUNT_SHIFT = 16,
                   TX_MPDU_ENTRY_BUF_COUNT_WIDTH = 7;

/* Buffer entry (16 bytes, 7 to a buffer list). */
constexpr uint32_t TX_BUF_ENTRY_ADDR_LO_WORD = 0; /* buffer bus address bits 0-31 */
constexpr uint32_t TX_BUF_ENTRY_ADDR_HI_WORD = 1, TX_BUF_ENTRY_ADDR_HI_SHIFT = 0, TX_BUF_ENTRY_ADDR_HI_WIDTH = 8;
constexpr uint32_t TX_BUF_ENTRY_ID_WORD = 1, TX_BUF_ENTRY_ID_SHIFT = 12, TX_BUF_ENTRY_ID_WIDTH = 19;
constexpr uint32_t TX_BUF_ENTRY_FLAG_WORD = 1, TX_BUF_ENTRY_FLAG_SHIFT = 31, TX_BUF_ENTRY_FLAG_WIDTH = 1;
/* Word 3 bit 1 is set in every filled entry. */
constexpr uint32_t TX_BUF_ENTRY_FILLED_WORD = 3, TX_BUF_ENTRY_FILLED_SHIFT = 1, TX_BUF_ENTRY_FILLED_WIDTH = 1;
constexpr uint32_t TX_BUF_ENTRY_LEN_WORD = 3, TX_BUF_ENTRY_LEN_SHIFT = 3, TX_BUF_ENTRY_LEN_WIDTH = 14;

/* MPDU list information, TLV 0x109 (40-byte payload, one per user). */
constexpr uint32_t TX_MPDU_LIST_TAG = 0x109u;
constexpr uint32_t TX_MPDU_LIST_START_SEQ_WORD = 0, TX_MPDU_LIST_START_SEQ_SHIFT = 0, TX_MPDU_LIST_START_SEQ_WIDTH = 12;
constexpr uint32_t TX_MPDU_LIST_BITMAP_WORD = 1; /* bit i: sequence number start + i */

/* The PPDU descriptor's header word at byte 64 names the trigger
 * descriptor of a Trigger frame the PPDU carries: bit 31 one is named,
 * bits 0-7 its pool index, bits 8-15 its check byte.  The MAC hands them
 * to the receive side, which reports them in each answering user's
 * ul_rate_info. */
constexpr uint32_t TX_PPDU_HDR_TRIG_DESC_OFF = 64u;
constexpr uint32_t TX_PPDU_HDR_TRIG_DESC_VALID = 1u << 31;
constexpr uint32_t TX_PPDU_HDR_TRIG_DESC_INDEX_MASK = 0xFFu;
constexpr uint32_t TX_PPDU_HDR_TRIG_DESC_CHECK_SHIFT = 8u;

/* A PDG-bypass class block: its first TLV's word 0 bits 0-2 the class;
 * its VHT-SIG-A TLV's second word bits 10-17 the signal's CRC. */
constexpr uint32_t TX_CLASS_BLOCK_CLASS_SHIFT = 0, TX_CLASS_BLOCK_CLASS_WIDTH = 3;
constexpr uint32_t TX_VHT_SIG_A2_CRC_SHIFT = 10, TX_VHT_SIG_A2_CRC_WIDTH = 8;
