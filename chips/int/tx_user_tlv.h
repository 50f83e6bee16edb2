/*
 * The integrated chip: the fields of a PPDU descriptor's per-user TLVs
 * (beside the TQM command and the rate TLV of tx_ppdu_tlv.h) as the
 * firmware's fillers write them.  A field is its shift and width in the
 * payload word named beside it; where the firmware only copies a value of
 * the transmit path's records into a field, the name says where the value
 * comes from.  Constants only.
 */
#pragma once

#include <cstdint>

/* The MPDU-scheduler TLV (0x093): word 0 bits 0-23 the command number,
 * word 1 bits 0-3 the link flags, word 11 bits 8-15 a scheduler debug
 * value.  In the 80-byte position an 8-byte padding TLV goes first, whose
 * payload word 0 bits 0-13 give the position's length. */
constexpr uint32_t TX_MPDU_SCHED_CMD_NUM_SHIFT = 0, TX_MPDU_SCHED_CMD_NUM_WIDTH = 24;
constexpr uint32_t TX_MPDU_SCHED_LINK_FLAGS_SHIFT = 0, TX_MPDU_SCHED_LINK_FLAGS_WIDTH = 4;
constexpr uint32_t TX_MPDU_SCHED_DBG_SHIFT = 8, TX_MPDU_SCHED_DBG_WIDTH = 8;
constexpr uint32_t TX_MPDU_SCHED_PAD_SPAN_SHIFT = 0, TX_MPDU_SCHED_PAD_SPAN_WIDTH = 14;
constexpr uint32_t TX_MPDU_SCHED_DBG_ON = 1u << 8;               /* word 11: the debug value is given */
constexpr uint32_t TX_MPDU_SCHED_W1_CLEAR = 1u << 12 | 1u << 13; /* word 1 bits cleared */

/* The peer control TLV (0x0AE): word 0 bits 0-1 (3 in the trigger-based
 * types) and bits 28-31 the low four bits of the caller's 16-bit value;
 * word 1 bits 0-1 (1 when the value's bit 4 is set) and bits 2-3 the
 * value's bits 5-6. */
constexpr uint32_t TX_PEER_CTRL_TRIG_SHIFT = 0, TX_PEER_CTRL_TRIG_WIDTH = 2;
constexpr uint32_t TX_PEER_CTRL_VALUE_SHIFT = 28, TX_PEER_CTRL_VALUE_WIDTH = 4;
constexpr uint32_t TX_PEER_CTRL_VALUE4_SHIFT = 0, TX_PEER_CTRL_VALUE4_WIDTH = 2;
constexpr uint32_t TX_PEER_CTRL_VALUE56_SHIFT = 2, TX_PEER_CTRL_VALUE56_WIDTH = 2;
/* Its single bits: word 0 bit 10 part of the base value, cleared when
 * bits 28-31 take the caller's value; bit 12 set and bits 17-18 cleared in
 * the types with the container TLV (0x18A); word 1 bit 13 a multi-link
 * peer's first link (count 0), bit 14 with it when the caller's link
 * flags (flags bits 2-3) are 1. */
constexpr uint32_t TX_PEER_CTRL_W0_NO_VALUE = 1u << 10;
constexpr uint32_t TX_PEER_CTRL_W0_CONTAINER = 1u << 12;
constexpr uint32_t TX_PEER_CTRL_W0_CONTAINER_CLEAR = 3u << 17;
constexpr uint32_t TX_PEER_CTRL_W1_ML_FIRST = 1u << 13;
constexpr uint32_t TX_PEER_CTRL_W1_ML_FIRST_LINK1 = 1u << 14;

/* The user's address TLV (0x0DB): word 1 bits 24-30 byte 77 of the
 * caller's record; word 5 bits 0-7 bits 32-39 of the key value (bits 0-31
 * are word 4), bit 8 link flag 0, bits 9-13 the code (bit 9 set, the 4-bit
 * code above it), bits 18-23 the user, bits 25-27 the chip state of a
 * multi-link peer's link; word 8 bits 0-23 the command number and bits
 * 25-27 the link record's 3-bit value; word 9 bits 0-2 link flags 1-3. */
constexpr uint32_t TX_USER_ADDR_REC77_SHIFT = 24, TX_USER_ADDR_REC77_WIDTH = 7;
constexpr uint32_t TX_USER_ADDR_REC77_ON = 1u << 23; /* word 1: the record byte holds */
constexpr uint32_t TX_USER_ADDR_KEY_HI_SHIFT = 0, TX_USER_ADDR_KEY_HI_WIDTH = 8;
constexpr uint32_t TX_USER_ADDR_LINK_FLAG0_SHIFT = 8, TX_USER_ADDR_LINK_FLAG0_WIDTH = 1;
constexpr uint32_t TX_USER_ADDR_CODE_SHIFT = 9, TX_USER_ADDR_CODE_WIDTH = 5;
constexpr uint32_t TX_USER_ADDR_USER_SHIFT = 18, TX_USER_ADDR_USER_WIDTH = 6;
constexpr uint32_t TX_USER_ADDR_CHIP_STATE_SHIFT = 25, TX_USER_ADDR_CHIP_STATE_WIDTH = 3;
constexpr uint32_t TX_USER_ADDR_ML = 1u << 24; /* word 5: the chip state holds */
constexpr uint32_t TX_USER_ADDR_CMD_NUM_SHIFT = 0, TX_USER_ADDR_CMD_NUM_WIDTH = 24;
constexpr uint32_t TX_USER_ADDR_LINK_VALUE_SHIFT = 25, TX_USER_ADDR_LINK_VALUE_WIDTH = 3;
constexpr uint32_t TX_USER_ADDR_LINK_FLAGS_SHIFT = 0, TX_USER_ADDR_LINK_FLAGS_WIDTH = 3;
/* Its single bits: word 1 bits 16-17 the user record's word 4 bit 1 or
 * the schedule parameters' byte 20 bit 1; bit 19 set with the code of
 * word 5; bit 18 set with the link flags of a user's key and the command
 * number of word 8 (the caller's flags bit 2 clear), bit 31 with them for
 * a multi-link peer; word 5 bit 14 cleared with them. */
constexpr uint32_t TX_USER_ADDR_W1_UREC4_1_OR_SP20_1 = 3u << 16;
constexpr uint32_t TX_USER_ADDR_KEY_CMD_ON = 1u << 18;
constexpr uint32_t TX_USER_ADDR_CODE_ON = 1u << 19;
constexpr uint32_t TX_USER_ADDR_ML_KEY_CMD_ON = 1u << 31;
constexpr uint32_t TX_USER_ADDR_W5_KEY_CMD_CLEAR = 1u << 14;

/* The uplink user's TLV (0x149) of the UL MU-EDCA types: word 0 bit 21
 * set and bits 22-24 the chip state for a multi-link peer. */
constexpr uint32_t TX_UL_USER_ML_SHIFT = 21, TX_UL_USER_ML_WIDTH = 1;
constexpr uint32_t TX_UL_USER_CHIP_STATE_SHIFT = 22, TX_UL_USER_CHIP_STATE_WIDTH = 3;

/* The peer extension TLV (0x10A): word 1 bits 10-17 the caller's code,
 * bits 18-20 (1 when the peer record's word 1 bit 15 is set), bits 22-25 a
 * count less one (mod 16) with bit 21 set; word 2 bits 0-5 twice a unit
 * count less one; word 11 bits 0-11 the MPDU limit of a re-targeted
 * command. */
constexpr uint32_t TX_PEER_EXT_CODE_SHIFT = 10, TX_PEER_EXT_CODE_WIDTH = 8;
constexpr uint32_t TX_PEER_EXT_PEER15_SHIFT = 18, TX_PEER_EXT_PEER15_WIDTH = 3;
constexpr uint32_t TX_PEER_EXT_COUNT_SHIFT = 22, TX_PEER_EXT_COUNT_WIDTH = 4;
constexpr uint32_t TX_PEER_EXT_COUNT_ON = 1u << 21; /* word 1: the count holds */
constexpr uint32_t TX_PEER_EXT_UNITS_SHIFT = 0, TX_PEER_EXT_UNITS_WIDTH = 6;
constexpr uint32_t TX_PEER_EXT_LIMIT_SHIFT = 0, TX_PEER_EXT_LIMIT_WIDTH = 12;
constexpr uint32_t TX_PEER_EXT_LIMIT_ON = 1u << 31; /* word 10: the limit of word 11 holds */
/* Word 1 bit 0 the peer record's word 0 bit 13 (cleared instead with the
 * caller's options bit 4, and when the peer record's word 0 bit 6 or 21 is
 * set), bit 1 options bit 7. */
constexpr uint32_t TX_PEER_EXT_W1_PEER0_13 = 1u << 0;
constexpr uint32_t TX_PEER_EXT_W1_OPT7 = 1u << 1;

/* The hardware peer TLV (0x0AD), a copy of the peer's hardware record:
 * word 3 bits 4-7 (7 unless the caller's flags say otherwise); word 12
 * bits 0-10 the caller's 11-bit argument and bit 19 the user flag byte's
 * bit 0. */
constexpr uint32_t TX_HW_PEER_MODE_SHIFT = 4, TX_HW_PEER_MODE_WIDTH = 4;
constexpr uint32_t TX_HW_PEER_ARG_SHIFT = 0, TX_HW_PEER_ARG_WIDTH = 11;
constexpr uint32_t TX_HW_PEER_UFLAG_SHIFT = 19, TX_HW_PEER_UFLAG_WIDTH = 1;
/* Word 3's single bits: bit 0 set for a multi-link peer with the caller's
 * multi-link flags (flags bits 8-9) and options bit 1 clear, and for the
 * first user (count 0) with flags bit 2 alone and the user flag byte's bit
 * 0 clear; cleared with options bit 1 when those flags are 2; bit 11 the
 * caller's options bit 6, bit 12 options bit 3; bit 14 kept only with
 * options bit 1 and the user record's byte 21 bit 4 clear. */
constexpr uint32_t TX_HW_PEER_W3_ML_FLAGS = 1u << 0;
constexpr uint32_t TX_HW_PEER_W3_OPT6 = 1u << 11;
constexpr uint32_t TX_HW_PEER_W3_OPT3 = 1u << 12;
constexpr uint32_t TX_HW_PEER_W3_OPT1_KEEP = 1u << 14;

/* A 16-bit link entry of the 0x1B7 (or 0x1B8) TLV: bits 0-9 the link
 * record's id, bit 12 the link's state. */
constexpr uint32_t TX_LINK_ENTRY_ID_SHIFT = 0, TX_LINK_ENTRY_ID_WIDTH = 10;
constexpr uint32_t TX_LINK_ENTRY_STATE_SHIFT = 12, TX_LINK_ENTRY_STATE_WIDTH = 1;

/* The link counter TLV (0x164): word 0 bits 0-8 and 16-24 two counts the
 * links are added to, bit 10 the caller's flag. */
constexpr uint32_t TX_LINK_COUNT_A_SHIFT = 0, TX_LINK_COUNT_B_SHIFT = 16, TX_LINK_COUNT_WIDTH = 9;
constexpr uint32_t TX_LINK_COUNT_FLAG_SHIFT = 10, TX_LINK_COUNT_FLAG_WIDTH = 1;
constexpr uint32_t TX_LINK_COUNT_W0_CLEAR = 1u << 9; /* word 0 bit 9, cleared */

/* A link's entry in the user's 0x1E2 pair, from the link's slot record:
 * word 0 bits 0-7 the slot's id byte, bits 8-12 the link index, bits
 * 16-31 the slot's 16-bit value; word 3 bits 0-7 the slot's word-13 byte,
 * bits 16-23 cleared (the 0x1E3 entry copies them); word 4 bits 0-15 the
 * slot's second 16-bit value, bits 16-20 the slots tested so far. */
constexpr uint32_t TX_LINK_SLOT_ID_SHIFT = 0, TX_LINK_SLOT_ID_WIDTH = 8;
constexpr uint32_t TX_LINK_SLOT_LINK_SHIFT = 8, TX_LINK_SLOT_LINK_WIDTH = 5;
constexpr uint32_t TX_LINK_SLOT_VALUE_SHIFT = 16, TX_LINK_SLOT_VALUE_WIDTH = 16;
constexpr uint32_t TX_LINK_SLOT_BYTE_SHIFT = 0, TX_LINK_SLOT_BYTE_WIDTH = 8;
constexpr uint32_t TX_LINK_SLOT_COPY_SHIFT = 16, TX_LINK_SLOT_COPY_WIDTH = 8;
constexpr uint32_t TX_LINK_SLOT_VALUE2_SHIFT = 0, TX_LINK_SLOT_VALUE2_WIDTH = 16;
constexpr uint32_t TX_LINK_SLOT_TESTED_SHIFT = 16, TX_LINK_SLOT_TESTED_WIDTH = 5;
constexpr uint32_t TX_LINK_SLOT_BYTE_ON = 1u << 8; /* word 3: set with the slot's byte */

/* A link's entry in the user's 0x1E3 pair: word 6 bits 0-7 the 0x1E2
 * entry's copied byte, bits 8-10 the link, bits 16-20 the slot mask, bits
 * 24-31 the slot's byte 76; word 7 bits 8-12 the 0x1E2 entry's link index,
 * bits 16-17 the links record's two link bits, bit 24 the extension's
 * flag. */
constexpr uint32_t TX_LINK_SLOT_EXT_COPY_SHIFT = 0, TX_LINK_SLOT_EXT_COPY_WIDTH = 8;
constexpr uint32_t TX_LINK_SLOT_EXT_LINK_SHIFT = 8, TX_LINK_SLOT_EXT_LINK_WIDTH = 3;
constexpr uint32_t TX_LINK_SLOT_EXT_MASK_SHIFT = 16, TX_LINK_SLOT_EXT_MASK_WIDTH = 5;
constexpr uint32_t TX_LINK_SLOT_EXT_BYTE_SHIFT = 24, TX_LINK_SLOT_EXT_BYTE_WIDTH = 8;
constexpr uint32_t TX_LINK_SLOT_EXT_INDEX_SHIFT = 8, TX_LINK_SLOT_EXT_INDEX_WIDTH = 5;
constexpr uint32_t TX_LINK_SLOT_EXT_BITS_SHIFT = 16, TX_LINK_SLOT_EXT_BITS_WIDTH = 2;
constexpr uint32_t TX_LINK_SLOT_EXT_FLAG_SHIFT = 24, TX_LINK_SLOT_EXT_FLAG_WIDTH = 1;

/* The link TLV (0x046): word 0 bits 0-5 (1), bits 8-9 the links record's
 * two link bits, bits 16-23 its first byte, bit 25 its link flag, bits
 * 26-28 the highest slot; word 1 bits 0-15 the links record's 16-bit
 * value, bits 16-19 its index. */
constexpr uint32_t TX_LINK_INFO_ONE_SHIFT = 0, TX_LINK_INFO_ONE_WIDTH = 6;
constexpr uint32_t TX_LINK_INFO_BITS_SHIFT = 8, TX_LINK_INFO_BITS_WIDTH = 2;
constexpr uint32_t TX_LINK_INFO_BYTE_SHIFT = 16, TX_LINK_INFO_BYTE_WIDTH = 8;
constexpr uint32_t TX_LINK_INFO_FLAG_SHIFT = 25, TX_LINK_INFO_FLAG_WIDTH = 1;
constexpr uint32_t TX_LINK_INFO_MAX_SLOT_SHIFT = 26, TX_LINK_INFO_MAX_SLOT_WIDTH = 3;
constexpr uint32_t TX_LINK_INFO_VALUE_SHIFT = 0, TX_LINK_INFO_VALUE_WIDTH = 16;
constexpr uint32_t TX_LINK_INFO_INDEX_SHIFT = 16, TX_LINK_INFO_INDEX_WIDTH = 4;
constexpr uint32_t TX_LINK_INFO_W0_CLEAR = 1u << 24; /* word 0 bit 24, cleared */

/* The link-slot TLV (0x047).  Each slot's start, count (end - start + 1),
 * link index and flag: slots 0 and 1 in word 6 + slot (bits 8-15, 16-23,
 * 24-26) and bit 0 of the word after; slot 2 in word 8 (start, count,
 * bits 24-27 a 4-bit channel group) and word 9 (bits 0-2 link, bit 8
 * flag); slot 3 in word 9 (bits 16-23 start, 24-31 count) and word 10
 * (bits 0-7 an 8-bit channel group, 8-10 link, bit 16 flag); slot 4 with
 * its start in byte 43 and word 11 (bits 0-7 count, bit 8 flag, bits 9-13
 * link, bits 16-31 the channel mask).  Shared fields, from the last slot
 * written: word 0 bits 0-15 the schedule's 16-bit value, bits 16-18 and
 * 24-25 the slot's mode bits; word 1 bits 0-7 and 8-15 two bytes of the
 * slot, bits 16-17 the links record's two bits, bits 27-31 cleared with
 * bit 26 set; word 2 bits 0-7 a slot byte, bits 8-12 a 5-bit slot value,
 * bits 13-15 cleared, bits 16-31 the links record's 16-bit value; word 3
 * bits 0-2 the links record's first byte. */
constexpr uint32_t TX_LINK_SLOTS_START_SHIFT = 8, TX_LINK_SLOTS_COUNT_SHIFT = 16, TX_LINK_SLOTS_SC_WIDTH = 8;
constexpr uint32_t TX_LINK_SLOTS_LINK_SHIFT = 24, TX_LINK_SLOTS_LINK_WIDTH = 3;
constexpr uint32_t TX_LINK_SLOTS_FLAG_SHIFT = 0, TX_LINK_SLOTS_FLAG_WIDTH = 1;
constexpr uint32_t TX_LINK_SLOTS_GROUP2_SHIFT = 24, TX_LINK_SLOTS_GROUP2_WIDTH = 4;
constexpr uint32_t TX_LINK_SLOTS_LINK2_SHIFT = 0, TX_LINK_SLOTS_FLAG2_SHIFT = 8;
constexpr uint32_t TX_LINK_SLOTS_START3_SHIFT = 16, TX_LINK_SLOTS_COUNT3_SHIFT = 24;
constexpr uint32_t TX_LINK_SLOTS_GROUP3_SHIFT = 0, TX_LINK_SLOTS_GROUP3_WIDTH = 8;
constexpr uint32_t TX_LINK_SLOTS_LINK3_SHIFT = 8, TX_LINK_SLOTS_FLAG3_SHIFT = 16;
constexpr uint32_t TX_LINK_SLOTS_START4_BYTE = 3; /* of word 10 */
constexpr uint32_t TX_LINK_SLOTS_COUNT4_SHIFT = 0, TX_LINK_SLOTS_FLAG4_SHIFT = 8;
constexpr uint32_t TX_LINK_SLOTS_LINK4_SHIFT = 9, TX_LINK_SLOTS_LINK4_WIDTH = 5;
constexpr uint32_t TX_LINK_SLOTS_MASK4_SHIFT = 16, TX_LINK_SLOTS_MASK4_WIDTH = 16;
constexpr uint32_t TX_LINK_SLOTS_VALUE_SHIFT = 0, TX_LINK_SLOTS_VALUE_WIDTH = 16;
constexpr uint32_t TX_LINK_SLOTS_MODE_SHIFT = 16, TX_LINK_SLOTS_MODE_WIDTH = 3;
constexpr uint32_t TX_LINK_SLOTS_MODE2_SHIFT = 24, TX_LINK_SLOTS_MODE2_WIDTH = 2;
constexpr uint32_t TX_LINK_SLOTS_B0_SHIFT = 0, TX_LINK_SLOTS_B1_SHIFT = 8, TX_LINK_SLOTS_B_WIDTH = 8;
constexpr uint32_t TX_LINK_SLOTS_BITS_SHIFT = 16, TX_LINK_SLOTS_BITS_WIDTH = 2;
constexpr uint32_t TX_LINK_SLOTS_TOP_SHIFT = 27, TX_LINK_SLOTS_TOP_WIDTH = 5;
constexpr uint32_t TX_LINK_SLOTS_SLOT5_SHIFT = 8, TX_LINK_SLOTS_SLOT5_WIDTH = 5;
constexpr uint32_t TX_LINK_SLOTS_GAP_SHIFT = 13, TX_LINK_SLOTS_GAP_WIDTH = 3;
constexpr uint32_t TX_LINK_SLOTS_LINKS_VALUE_SHIFT = 16, TX_LINK_SLOTS_LINKS_VALUE_WIDTH = 16;
constexpr uint32_t TX_LINK_SLOTS_FIRST_SHIFT = 0, TX_LINK_SLOTS_FIRST_WIDTH = 3;
/* Word 1 bit 26: set (with bits 27-31 cleared) when the links record's
 * byte 5 has neither bit 6 nor bit 7 set. */
constexpr uint32_t TX_LINK_SLOTS_W1_LINKS5_CLEAR = 1u << 26;

/* The RU user-count TLV (0x03C): word 0 bits 0-7 the user count, bit 8 RU
 * mode, bits 18-23 the schedule code's bits; word 2 bits 16-17 the wide
 * schedule code less 3; word 3 bits 16-19 the links record's index. */
constexpr uint32_t TX_RU_COUNTS_USERS_SHIFT = 0, TX_RU_COUNTS_USERS_WIDTH = 8;
constexpr uint32_t TX_RU_COUNTS_RU_SHIFT = 8, TX_RU_COUNTS_RU_WIDTH = 1;
constexpr uint32_t TX_RU_COUNTS_CODE_BITS_SHIFT = 18, TX_RU_COUNTS_CODE_BITS_WIDTH = 6;
constexpr uint32_t TX_RU_COUNTS_WIDE_SHIFT = 16, TX_RU_COUNTS_WIDE_WIDTH = 2;
constexpr uint32_t TX_RU_COUNTS_INDEX_SHIFT = 16, TX_RU_COUNTS_INDEX_WIDTH = 4;
constexpr uint32_t TX_RU_COUNTS_VALUE_ON = 1u << 24; /* word 2: halfword 6 holds the links' value */
constexpr uint32_t TX_RU_COUNTS_W3_CLEAR = 1u << 24; /* word 3 bit 24, cleared */

/* The user's RU TLV (0x03D): word 2 bits 0-15 the schedule's 16-bit
 * value, bit 24 a multi-user PPDU; per response class a word (word 4 +
 * class, word 9 for class 4) with bits 0-7 the RU's first 26-tone unit,
 * 8-10 the rate flags, 16-18 the link index, 24-31 the size in 26-tone
 * units; the rate flags again in word 10 (class c at bits 8c) or word 11
 * bits 8-11 (class 4); class 2's channel mask in word 11 bits 16-19. */
constexpr uint32_t TX_RU_ENTRY_VALUE_SHIFT = 0, TX_RU_ENTRY_VALUE_WIDTH = 16;
constexpr uint32_t TX_RU_ENTRY_MU_SHIFT = 24, TX_RU_ENTRY_MU_WIDTH = 1;
constexpr uint32_t TX_RU_ENTRY_START_SHIFT = 0, TX_RU_ENTRY_START_WIDTH = 8;
constexpr uint32_t TX_RU_ENTRY_FLAGS_SHIFT = 8, TX_RU_ENTRY_FLAGS_WIDTH = 3;
constexpr uint32_t TX_RU_ENTRY_LINK_SHIFT = 16, TX_RU_ENTRY_LINK_WIDTH = 3;
constexpr uint32_t TX_RU_ENTRY_SIZE_SHIFT = 24, TX_RU_ENTRY_SIZE_WIDTH = 8;
constexpr uint32_t TX_RU_ENTRY_CLASS_FLAGS_STEP = 8, TX_RU_ENTRY_CLASS_FLAGS_WIDTH = 4;
constexpr uint32_t TX_RU_ENTRY_CLASS4_FLAGS_SHIFT = 8;
constexpr uint32_t TX_RU_ENTRY_CLASS2_MASK_SHIFT = 16, TX_RU_ENTRY_CLASS2_MASK_WIDTH = 4;

/* A single user's RU flags TLV (0x16F, in type 5), stamped when the user
 * record's word 6 bit 23 is set: payload word 0 bit 0 cleared, bits 1 and
 * 14 set. */
constexpr uint32_t TX_SU_RU_FLAGS_CLEAR = 1u << 0;
constexpr uint32_t TX_SU_RU_FLAGS_SET = 1u << 1 | 1u << 14;
