/*
 * The integrated chip: a PPDU descriptor's header and the header of each
 * TLV in its TLV area, as the firmware's fillers write them and the MAC
 * (the hardware model's reader) walks them.
 *
 * The header (128 bytes): the descriptor type and its user count, the id
 * word whose bits 21-23 name the link, the TLV area's bus address
 * (byte 48 bits 0-31; byte 52 bits 0-7 its bits 32-39, bits 14-22 and
 * 23-31 the area's length in 128-byte units), the address the MAC
 * transmits from (bytes 96-101), the vdev tag of the PPDU's air time
 * (byte 102) and the BSSID of the transmitter's BSS (bytes 104-109),
 * which the MAC puts in the data frames it builds.
 *
 * A TLV header is 64 bits, the upper word 0: bit 0 kept, the tag in bits
 * 1-9, the payload length in bytes in bits 10-21, the link in bits 22-24,
 * the flag in bit 25 and the user in bits 26-31.  With the flag set the
 * length is bits 10-18 and bits 19-21 carry a value of their own (the
 * other link's number or chip state).  A field is its shift and width.
 * Constants only.
 */
#pragma once

#include <cstdint>

constexpr uint32_t TX_PPDU_DESC_HDR_BYTES = 128;
constexpr uint32_t TX_PPDU_DESC_TYPES = 26;
constexpr uint32_t TX_PPDU_DESC_TYPE_OFF = 8;  /* u8 */
constexpr uint32_t TX_PPDU_DESC_USERS_OFF = 9; /* u8 */
constexpr uint32_t TX_PPDU_DESC_ID_OFF = 24;   /* u32 */
constexpr uint32_t TX_PPDU_DESC_ID_LINK_SHIFT = 21, TX_PPDU_DESC_ID_LINK_WIDTH = 3;
constexpr uint32_t TX_PPDU_DESC_AREA_LO_OFF = 48;
constexpr uint32_t TX_PPDU_DESC_AREA_HI_OFF = 52;
constexpr uint32_t TX_PPDU_DESC_AREA_HI_SHIFT = 0, TX_PPDU_DESC_AREA_HI_WIDTH = 8;
constexpr uint32_t TX_PPDU_DESC_AREA_UNITS_SHIFT = 23, TX_PPDU_DESC_AREA_UNITS_WIDTH = 9;
constexpr uint32_t TX_PPDU_DESC_AREA_UNITS2_SHIFT = 14, TX_PPDU_DESC_AREA_UNITS2_WIDTH = 9;
constexpr uint32_t TX_PPDU_DESC_AREA_UNIT_BYTES = 128;
/* The PPDU's start time (header words 8 and 11, both inside the copy of
 * bytes 24-79 the hardware scheduler's command carries): in the control
 * word bit 0 set when the PPDU has a start time and bits 10-12 its kind
 * (TX_PPDU_DESC_START_KIND_TIME: the MAC starts the PPDU no earlier than
 * the time word); the time word the low 32 bits of the global TSF. */
constexpr uint32_t TX_PPDU_DESC_START_CTL_OFF = 32;
constexpr uint32_t TX_PPDU_DESC_START_GIVEN_SHIFT = 0;
constexpr uint32_t TX_PPDU_DESC_START_KIND_SHIFT = 10, TX_PPDU_DESC_START_KIND_WIDTH = 3;
constexpr uint32_t TX_PPDU_DESC_START_KIND_TIME = 3;
constexpr uint32_t TX_PPDU_DESC_START_TIME_OFF = 44;
/* The id word: bits 0-7 the ring's post count, bits 8-12 the hardware
 * scheduler's command ring the PPDU is posted on (which the MAC checks),
 * bits 13-14 the sub-ring, bits 15-20 the poster's 6-bit value, bits 21-23
 * the link. */
constexpr uint32_t TX_PPDU_DESC_ID_SEQ_SHIFT = 0, TX_PPDU_DESC_ID_SEQ_WIDTH = 8;
constexpr uint32_t TX_PPDU_DESC_ID_RING_SHIFT = 8, TX_PPDU_DESC_ID_RING_WIDTH = 5;
constexpr uint32_t TX_PPDU_DESC_ID_SUB_SHIFT = 13, TX_PPDU_DESC_ID_SUB_WIDTH = 2;
constexpr uint32_t TX_PPDU_DESC_ID_VALUE_SHIFT = 15, TX_PPDU_DESC_ID_VALUE_WIDTH = 6;
/* The header's control words as the PPDU set-up writes them (word n at
 * byte 4n).  Word 7: bits 0-1 the control mode (1, or 2 in the UL MU-EDCA
 * types), bits 2-3 the power mode, bits 5-6 the clamp mode, bit 29 the
 * inverse of the request's bit 29.  Word 8: bits 0-1 the start flags (bit
 * 0 the start time is given, bit 1 cleared with it), bit 6 a flag of the
 * request, bits 13-15 the limit kind (3: header word 10 is a time limit
 * the set-up may lower), bits 16-29 the schedule's 14-bit value (all ones
 * without one).  Word 13 bits 8-13 the schedule's byte 68.  Word 15 bits
 * 0-3 the control count. */
constexpr uint32_t TX_PPDU_DESC_CTRL_MODE_SHIFT = 0, TX_PPDU_DESC_CTRL_MODE_WIDTH = 2;
constexpr uint32_t TX_PPDU_DESC_POWER_MODE_SHIFT = 2, TX_PPDU_DESC_POWER_MODE_WIDTH = 2;
constexpr uint32_t TX_PPDU_DESC_CLAMP_MODE_SHIFT = 5, TX_PPDU_DESC_CLAMP_MODE_WIDTH = 2;
constexpr uint32_t TX_PPDU_DESC_REQ_INV_SHIFT = 29, TX_PPDU_DESC_REQ_INV_WIDTH = 1;
/* Word 7 bit 18 set and bit 19 cleared when the type carries TQM
 * commands; both cleared when the commands are taken back. */
constexpr uint32_t TX_PPDU_DESC_TQM_CMD = 1u << 18, TX_PPDU_DESC_TQM_CMD_ALT = 1u << 19;
constexpr uint32_t TX_PPDU_DESC_CTRL_POWER_WIDTH = 4; /* the control and power modes together */
constexpr uint32_t TX_PPDU_DESC_PHY_MODE_SHIFT = 22, TX_PPDU_DESC_PHY_MODE_WIDTH = 2; /* word 7: 0 without PHY TLV */
constexpr uint32_t TX_PPDU_DESC_RETRY_SHIFT = 25, TX_PPDU_DESC_RETRY_WIDTH = 4;       /* word 7: retries less one */
constexpr uint32_t TX_PPDU_DESC_START_FLAGS_WIDTH = 2; /* from TX_PPDU_DESC_START_GIVEN_SHIFT */
constexpr uint32_t TX_PPDU_DESC_REQ_FLAG_SHIFT = 6, TX_PPDU_DESC_REQ_FLAG_WIDTH = 1;
constexpr uint32_t TX_PPDU_DESC_LIMIT_KIND_SHIFT = 13, TX_PPDU_DESC_LIMIT_KIND_WIDTH = 3;
constexpr uint32_t TX_PPDU_DESC_SCHED_VALUE_ON = 1u << 4; /* word 8: the schedule's value holds */
constexpr uint32_t TX_PPDU_DESC_SCHED_VALUE_SHIFT = 16, TX_PPDU_DESC_SCHED_VALUE_WIDTH = 14;
constexpr uint32_t TX_PPDU_DESC_SCHED_BYTE_SHIFT = 8, TX_PPDU_DESC_SCHED_BYTE_WIDTH = 6;
constexpr uint32_t TX_PPDU_DESC_CTRL_COUNT_SHIFT = 0, TX_PPDU_DESC_CTRL_COUNT_WIDTH = 4;
/* The single bits the PPDU set-up copies from the PPDU request (request
 * word w bit b is REQw_b): word 7 bit 4 request word 0 bit 9 with word 1
 * bit 6, bit 24 request word 1 bits 17 and 18, bit 30 request word 1 bit
 * 26, bit 31 request word 3 bits 1 and 2; word 8 bit 9 request word 3 bits
 * 0 and 1, bit 30 set whenever word 7's inverse bit is written (request
 * word 0 bit 9 or 11 or word 1 bit 2) and cleared again when request word
 * 0 bits 9 and 29 are both set; word 18 bit 1 request word 3 bit 2. */
constexpr uint32_t TX_PPDU_DESC_W7_REQ0_9_REQ1_6 = 1u << 4;
constexpr uint32_t TX_PPDU_DESC_W7_REQ1_17_18 = 1u << 24;
constexpr uint32_t TX_PPDU_DESC_W7_REQ1_26 = 1u << 30;
constexpr uint32_t TX_PPDU_DESC_W7_REQ3_1_2 = 1u << 31;
constexpr uint32_t TX_PPDU_DESC_W8_REQ3_0_1 = 1u << 9;
constexpr uint32_t TX_PPDU_DESC_W8_WITH_REQ_INV = 1u << 30;
constexpr uint32_t TX_PPDU_DESC_W18_REQ3_2 = 1u << 1;
constexpr uint32_t TX_PPDU_DESC_TA_OFF = 96;     /* 6 bytes */
/* The vdev tag of the PPDU's air time (chips/int/mac.h,
 * MAC_VDEV_AIRTIME_TAG_VALID): the vdev whose airtime counters count it. */
constexpr uint32_t TX_PPDU_DESC_VDEV_TAG_OFF = 102; /* u8 */
constexpr uint32_t TX_PPDU_DESC_BSSID_OFF = 104; /* 6 bytes */

/* A user's record in the descriptor block (44 bytes per user at the
 * type's record offset): byte 0 the user's index; bytes 2-3 the frame
 * control, 4-5 the QoS control, 6-7 the starting sequence number and byte
 * 8 the cipher, which the MAC puts in the MPDU headers it builds; byte 9
 * the TID (bit 7 set: bits 0-4 name it, management TIDs too); byte 10 the
 * user's MPDU count; words at bytes 12-32 and the schedule id at byte 40. */
constexpr uint32_t TX_PPDU_UREC_BYTES = 44;
constexpr uint32_t TX_PPDU_UREC_IDX_OFF = 0;
constexpr uint32_t TX_PPDU_UREC_FC_OFF = 2;  /* u16 */
constexpr uint32_t TX_PPDU_UREC_QOS_OFF = 4; /* u16 */
constexpr uint32_t TX_PPDU_UREC_SSN_OFF = 6; /* u16 */
constexpr uint32_t TX_PPDU_UREC_CIPHER_OFF = 8;
constexpr uint32_t TX_PPDU_UREC_TID_OFF = 9;
constexpr uint32_t TX_PPDU_UREC_TID_VALID = 0x80u, TX_PPDU_UREC_TID_MASK = 0x1Fu;
constexpr uint32_t TX_PPDU_UREC_NMPDU_OFF = 10;
/* The record's words 3 to 5 (bytes 12-23): word 3 bit 9 set while the
 * user's PPDU solicits an answer (bit 29 beside it, by the command's
 * flags), bit 26 the fixed-rate override, bit 28 the QoS control's
 * acknowledgement policy 2; word 4 bit 21 the multi-link link TLVs are
 * filled for the user; word 5 bit 21 set when word 3 bits 1 and 9 are. */
constexpr uint32_t TX_PPDU_UREC_W3_ANSWER = 1u << 9;
constexpr uint32_t TX_PPDU_UREC_W3_BIT29 = 1u << 29;
constexpr uint32_t TX_PPDU_UREC_W3_FIXED_RATE = 1u << 26;
constexpr uint32_t TX_PPDU_UREC_W3_ACK_POLICY2 = 1u << 28;
constexpr uint32_t TX_PPDU_UREC_W4_MLO_LINKS = 1u << 21;
constexpr uint32_t TX_PPDU_UREC_W5_BIT21 = 1u << 21;

constexpr uint32_t TX_PPDU_TLV_HDR_BYTES = 8;
constexpr uint32_t TX_PPDU_TLV_TAG_SHIFT = 1, TX_PPDU_TLV_TAG_WIDTH = 9;
constexpr uint32_t TX_PPDU_TLV_LEN_SHIFT = 10, TX_PPDU_TLV_LEN_WIDTH = 12;
constexpr uint32_t TX_PPDU_TLV_LEN_FLAGGED_WIDTH = 9;
constexpr uint32_t TX_PPDU_TLV_VALUE_SHIFT = 19, TX_PPDU_TLV_VALUE_WIDTH = 3;
constexpr uint32_t TX_PPDU_TLV_LINK_SHIFT = 22, TX_PPDU_TLV_LINK_WIDTH = 3;
constexpr uint32_t TX_PPDU_TLV_FLAG_SHIFT = 25;
constexpr uint32_t TX_PPDU_TLV_USER_SHIFT = 26, TX_PPDU_TLV_USER_WIDTH = 6;
/* Tag and length together (bits 1-21), and with the link (bits 1-24). */
constexpr uint32_t TX_PPDU_TLV_TAG_LEN_WIDTH = TX_PPDU_TLV_TAG_WIDTH + TX_PPDU_TLV_LEN_WIDTH;
constexpr uint32_t TX_PPDU_TLV_TAG_LEN_LINK_WIDTH = TX_PPDU_TLV_TAG_LEN_WIDTH + TX_PPDU_TLV_LINK_WIDTH;

constexpr uint32_t TX_PPDU_TLV_TAG_PAD = 0x081;
constexpr uint32_t TX_PPDU_TLV_TAG_END = 0x13F;
