/*
 * The integrated chip: the transmit status TLVs the hardware scheduler
 * writes, on the FES status ring (one train per PPDU from a 512-byte page
 * on: FES start, per-user TLVs, FES end) and on the schedule-status ring
 * (one command status or event per entry).  Each TLV opens with a header
 * word: tag in bits 1-9, length in bits 10-21, user (or instance) in bits
 * 26-31; its payload starts at word 2.  The firmware's status readers and
 * the hardware model's scheduler take the tags from here.  A tag the
 * readers only step over, or only record for a later reader, is named by
 * the role the readers give it.  Every TX_TLV_ name but the header's
 * fields (TX_TLV_HDR_*) is a tag: the literal check takes the tags from
 * here.  Constants only.
 */
#pragma once

#include <cstdint>

constexpr uint32_t TX_TLV_HDR_TAG_SHIFT = 1, TX_TLV_HDR_TAG_WIDTH = 9;
constexpr uint32_t TX_TLV_HDR_TAG_MASK = (1u << TX_TLV_HDR_TAG_WIDTH) - 1u; /* after the shift */
constexpr uint32_t TX_TLV_HDR_LEN_SHIFT = 10;
constexpr uint32_t TX_TLV_HDR_USER_SHIFT = 26, TX_TLV_HDR_USER_WIDTH = 6;
constexpr uint32_t TX_TLV_HDR_USER_MASK = (1u << TX_TLV_HDR_USER_WIDTH) - 1u; /* after the shift */

/* ---- the FES status ring ------------------------------------------------------------ */

constexpr uint32_t TX_TLV_FES_START = 0xB6;    /* schedule id, queue, users */
constexpr uint32_t TX_TLV_FES_USER = 0xB7;     /* one user's result (the user in the header) */
constexpr uint32_t TX_TLV_FES_USER_EXT = 0xB8; /* a user's second result TLV */
constexpr uint32_t TX_TLV_FES_END = 0xB9;
constexpr uint32_t TX_TLV_RATE_SAMPLE = 0x9B;   /* the rate of the transmission */
constexpr uint32_t TX_TLV_PPDU_TX_START = 0xED; /* the bandwidth status; the PPDU started */
constexpr uint32_t TX_TLV_PPDU_TX_BW = 0xEE;    /* bits 23-25 of payload word 3: the bandwidth */
constexpr uint32_t TX_TLV_PPDU_TX_MODE = 0xEC;
constexpr uint32_t TX_TLV_PPDU_TX_EXT = 0xC7;
constexpr uint32_t TX_TLV_PPDU_TX_EXT2 = 0x15B;
constexpr uint32_t TX_TLV_USER_ACK = 0xDC; /* a user's acknowledgement (shares its slot with 0x1A8) */
constexpr uint32_t TX_TLV_USER_ACK_EXT = 0x1A8;
constexpr uint32_t TX_TLV_USER_MPDU_LIST = 0x109; /* a user's MPDU list information */
constexpr uint32_t TX_TLV_USER_MPDU_BITMAP = 0x1B9;
/* Per-user 32-byte records: 8 users each from 0x168 (users 0-7) to 0x16B,
 * 5 in 0x16C (users 32-36). */
constexpr uint32_t TX_TLV_USER_RECS_FIRST = 0x168, TX_TLV_USER_RECS_LAST = 0x16C;
constexpr uint32_t TX_USER_RECS_PER_TLV = 8, TX_USER_RECS_IN_LAST = 5;
/* The four words of the response information. */
constexpr uint32_t TX_TLV_RESP_INFO_0 = 0xE2, TX_TLV_RESP_INFO_1 = 0xE3, TX_TLV_RESP_INFO_2 = 0x1CE,
                   TX_TLV_RESP_INFO_3 = 0x1CF;
/* Tags the readers step over. */
constexpr uint32_t TX_TLV_PAD = 0x81; /* the pad of a page's end */
constexpr uint32_t TX_TLV_SKIP_48 = 0x48, TX_TLV_SKIP_49 = 0x49, TX_TLV_SKIP_4A = 0x4A, TX_TLV_SKIP_55 = 0x55,
                   TX_TLV_SKIP_E7 = 0xE7, TX_TLV_SKIP_F1 = 0xF1, TX_TLV_SKIP_114 = 0x114;
constexpr uint32_t TX_TLV_BW_UPDATE = 0x113; /* clears the sequence's bandwidth-update bit */

/* ---- the schedule-status ring -------------------------------------------------------------- */

constexpr uint32_t TX_TLV_CMD_STATUS = 0xEA; /* a schedule command's status */
constexpr uint32_t TX_TLV_SCH_EVENT = 0xEB;
constexpr uint32_t TX_TLV_SCH_CATCHUP = 0x10B; /* a range of the FES ring to read at once */
constexpr uint32_t TX_TLV_SCH_TRIGGER = 0x134; /* a trigger's status */
constexpr uint32_t TX_TLV_SCH_FLUSH = 0x14E;   /* a flushed schedule */
constexpr uint32_t TX_TLV_SCH_FLUSH_EXT = 0x17B;
constexpr uint32_t TX_TLV_SIFS_RESP_TRIG = 0x18B; /* the status of a trigger sent as a SIFS response */
constexpr uint32_t TX_TLV_SCH_NAV = 0x1A0;

/* ---- payload fields (word n of the payload is word n + 2 of the TLV) ---------------------- */

constexpr uint32_t TX_STATUS_PAYLOAD_WORD = 2;
/* FES start. */
constexpr uint32_t TX_FES_START_SCHED_ID_WORD = 0;
constexpr uint32_t TX_FES_START_QUEUE_WORD = 1, TX_FES_START_QUEUE_SHIFT = 16, TX_FES_START_QUEUE_WIDTH = 5;
constexpr uint32_t TX_FES_START_KIND_SHIFT = 8, TX_FES_START_KIND_WIDTH = 3; /* in the queue word */
constexpr uint32_t TX_FES_START_USERS_WORD = 2, TX_FES_START_USERS_SHIFT = 4, TX_FES_START_USERS_WIDTH = 7;
/* FES user: word 2 the MPDUs sent (bits 0-15) and acknowledged (16-31),
 * words 3-4 the 64-bit bitmap of the acknowledged ones by position. */
constexpr uint32_t TX_FES_USER_MPDUS_WORD = 2, TX_FES_USER_ACKED_SHIFT = 16;
constexpr uint32_t TX_FES_USER_BITMAP_WORD = 3;
/* Command status (80 bytes). */
constexpr uint32_t TX_CMD_STATUS_SCHED_ID_WORD = 0;
constexpr uint32_t TX_CMD_STATUS_QUEUE_WORD = 1, TX_CMD_STATUS_QUEUE_SHIFT = 17, TX_CMD_STATUS_QUEUE_WIDTH = 5;
constexpr uint32_t TX_CMD_STATUS_RESULT_WORD = 2, TX_CMD_STATUS_RESULT_SHIFT = 27;
constexpr uint32_t TX_CMD_STATUS_REASON_SHIFT = 18, TX_CMD_STATUS_REASON_WIDTH = 8; /* the flush reason */
constexpr uint32_t TX_CMD_STATUS_USERS_SHIFT = 5, TX_CMD_STATUS_USERS_WIDTH = 7;
constexpr uint32_t TX_CMD_STATUS_RANGE_WORD = 10; /* FES start (bits 0-15) and end (16-31) positions */
constexpr uint32_t TX_CMD_STATUS_SLOT_WORD = 11;  /* slot bits 0-7, its echo bits 16-23; 8 higher for sub-ring 1 */
constexpr uint32_t TX_CMD_STATUS_SUB_WORD = 13, TX_CMD_STATUS_SUB_BIT = 31;
constexpr uint32_t TX_CMD_STATUS_PAGES_WORD = 14; /* bits 0-15: the train's block count */
