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
constexpr uint32_t TX_PPDU_DESC_TA_OFF = 96;     /* 6 bytes */
/* The vdev tag of the PPDU's air time (chips/int/mac.h,
 * MAC_VDEV_AIRTIME_TAG_VALID): the vdev whose airtime counters count it. */
constexpr uint32_t TX_PPDU_DESC_VDEV_TAG_OFF = 102; /* u8 */
constexpr uint32_t TX_PPDU_DESC_BSSID_OFF = 104; /* 6 bytes */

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
