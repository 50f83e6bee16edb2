/*
 * The integrated chip: the fields of the transmit PPDU and user TLVs that
 * the MAC sends a PPDU with, as the firmware's fillers write them and the
 * hardware model's transmission reads them.
 *
 * The PPDU's PHY TLV (0x08A) carries a downlink multi-user PPDU's HE-SIG-B
 * or EHT-SIG common field: the subfields as bytes from payload byte 480
 * and the control word at byte 488 (bit 31 valid; bits 0-3 the subfield
 * count, 8-9 the centre 26-tone bits, 16-19 the signalling MCS, 20-27 bit
 * 8 of subfields 0-7, bit 28 the subfields are EHT-SIG's).
 *
 * A user's rate TLV (0x0AA): payload word 6 holds a 4-bit rate code per
 * response kind (kind j at bits 4j) and, for the series' first entry,
 * the preamble (bits 24-26), bandwidth (27-29) and guard interval (30-31);
 * the response entries follow from byte 32, 12 bytes per kind: word 0
 * bits 0-7 the RU's first 26-tone unit, 8-11 the RU type, 13-15 the
 * streams less one, bit 25 a beamformed user; word 2 bits 0-7 and 8-15 the powers, 24-31 the chain
 * mask.  A field is its byte offset or word, shift and width.  Constants
 * only.
 */
#pragma once

#include <cstdint>

constexpr uint32_t TX_PHY_TLV_TAG = 0x08A;
constexpr uint32_t TX_PHY_SIG_SUB_OFF = 480; /* 8 subfield bytes */
constexpr uint32_t TX_PHY_SIG_SUBS = 8;
constexpr uint32_t TX_PHY_SIG_CTRL_OFF = 488;
constexpr uint32_t TX_PHY_SIG_VALID = 1u << 31;
constexpr uint32_t TX_PHY_SIG_EHT = 1u << 28;
constexpr uint32_t TX_PHY_SIG_COUNT_SHIFT = 0, TX_PHY_SIG_COUNT_WIDTH = 4;
constexpr uint32_t TX_PHY_SIG_CENTRE26_SHIFT = 8, TX_PHY_SIG_CENTRE26_WIDTH = 2;
constexpr uint32_t TX_PHY_SIG_MCS_SHIFT = 16, TX_PHY_SIG_MCS_WIDTH = 4;
constexpr uint32_t TX_PHY_SIG_HI_SHIFT = 20, TX_PHY_SIG_HI_WIDTH = 8;

constexpr uint32_t TX_RATE_TLV_TAG = 0x0AA;
constexpr uint32_t TX_RATE_TLV_MIN_BYTES = 44; /* word 6 and the first entry */
constexpr uint32_t TX_RATE_PHY_WORD = 6;
constexpr uint32_t TX_RATE_CODE_WIDTH = 4; /* kind j at bits 4j */
constexpr uint32_t TX_RATE_PREAMBLE_SHIFT = 24, TX_RATE_PREAMBLE_WIDTH = 3;
constexpr uint32_t TX_RATE_BW_SHIFT = 27, TX_RATE_BW_WIDTH = 3;
constexpr uint32_t TX_RATE_GI_SHIFT = 30, TX_RATE_GI_WIDTH = 2;
constexpr uint32_t TX_RATE_ENTRY_OFF = 32, TX_RATE_ENTRY_BYTES = 12;
constexpr uint32_t TX_RATE_ENTRY_RU_UNIT_SHIFT = 0, TX_RATE_ENTRY_RU_UNIT_WIDTH = 8;
constexpr uint32_t TX_RATE_ENTRY_RU_TYPE_SHIFT = 8, TX_RATE_ENTRY_RU_TYPE_WIDTH = 4;
constexpr uint32_t TX_RATE_ENTRY_RU_WIDTH = TX_RATE_ENTRY_RU_UNIT_WIDTH + TX_RATE_ENTRY_RU_TYPE_WIDTH;
constexpr uint32_t TX_RATE_ENTRY_NSS_SHIFT = 13, TX_RATE_ENTRY_NSS_WIDTH = 3; /* streams less one */
constexpr uint32_t TX_RATE_ENTRY_TXBF = 1u << 25; /* word 0: the user is steered by its channel vectors */
/* Word 0 bits 16-18 the link index (0 for an RU user), with bit 19 set. */
constexpr uint32_t TX_RATE_ENTRY_LINK_SHIFT = 16, TX_RATE_ENTRY_LINK_WIDTH = 3;
constexpr uint32_t TX_RATE_ENTRY_LINK_ON = 1u << 19;
/* Word 0 bit 20 the chain word's flag, bits 22-23 the coding mode, bit 24
 * the special rate; word 1 bits 0-15 the channel mask, bits 16-23 the
 * pattern (RU users 0x55 or 0xAA, otherwise 1 or 2), bits 24-31 the power
 * byte of an RU user or the user index; word 2 bits 0-23 the three power
 * bytes. */
constexpr uint32_t TX_RATE_ENTRY_CHAIN_FLAG_SHIFT = 20, TX_RATE_ENTRY_CHAIN_FLAG_WIDTH = 1;
constexpr uint32_t TX_RATE_ENTRY_CODING_SHIFT = 22, TX_RATE_ENTRY_CODING_WIDTH = 2;
constexpr uint32_t TX_RATE_ENTRY_SPECIAL_SHIFT = 24, TX_RATE_ENTRY_SPECIAL_WIDTH = 1;
constexpr uint32_t TX_RATE_ENTRY_CHMASK_SHIFT = 0, TX_RATE_ENTRY_CHMASK_WIDTH = 16;
constexpr uint32_t TX_RATE_ENTRY_PATTERN_SHIFT = 16, TX_RATE_ENTRY_PATTERN_WIDTH = 8;
constexpr uint32_t TX_RATE_ENTRY_USER_SHIFT = 24, TX_RATE_ENTRY_USER_WIDTH = 8;
constexpr uint32_t TX_RATE_ENTRY_POWERS_WIDTH = 24; /* from TX_RATE_ENTRY_POWER0_SHIFT */
/* The rest of the rate TLV: word 0 bits 0-5 the user, bit 10 a flag of
 * the rate record; word 1 bits 3-12 a 10-bit schedule value, bit 29 set
 * with a schedule code; word 2 bits 0-4 the schedule code, bits 8-31 the
 * caller record's word 2; word 3 bits 0-2 the series; word 4 bits 1-19
 * cleared, bits 20-29 the step count; word 5 bits 0-11 a length. */
constexpr uint32_t TX_RATE_USER_SHIFT = 0, TX_RATE_USER_WIDTH = 6;
constexpr uint32_t TX_RATE_FLAG_SHIFT = 10, TX_RATE_FLAG_WIDTH = 1;
constexpr uint32_t TX_RATE_SCHED_VALUE_SHIFT = 3, TX_RATE_SCHED_VALUE_WIDTH = 10;
constexpr uint32_t TX_RATE_SCHED_CODE_ON_SHIFT = 29, TX_RATE_SCHED_CODE_ON_WIDTH = 1;
constexpr uint32_t TX_RATE_SCHED_CODE_SHIFT = 0, TX_RATE_SCHED_CODE_WIDTH = 5;
constexpr uint32_t TX_RATE_REC_SHIFT = 8, TX_RATE_REC_WIDTH = 24;
constexpr uint32_t TX_RATE_SERIES_SHIFT = 0, TX_RATE_SERIES_WIDTH = 3;
constexpr uint32_t TX_RATE_CLEAR_SHIFT = 1, TX_RATE_CLEAR_WIDTH = 19;
constexpr uint32_t TX_RATE_STEPS_SHIFT = 20, TX_RATE_STEPS_WIDTH = 10;
constexpr uint32_t TX_RATE_LEN_SHIFT = 0, TX_RATE_LEN_WIDTH = 12;
constexpr uint32_t TX_RATE_ENTRY_POWER_WORD = 2;
constexpr uint32_t TX_RATE_ENTRY_POWER0_SHIFT = 0, TX_RATE_ENTRY_POWER1_SHIFT = 8, TX_RATE_ENTRY_POWER_WIDTH = 8;
constexpr uint32_t TX_RATE_ENTRY_CHAINS_SHIFT = 24, TX_RATE_ENTRY_CHAINS_WIDTH = 8;
constexpr uint32_t TX_RATE_ENTRY_CHAINS_BYTE = 11; /* the chain mask's byte in the entry */
/* The rate TLV's single bits (rate record word w bit b is RATEw_b): word 0
 * bit 17 rate record word 3 bit 16, bit 21 its word 3 bit 23, bit 27 the
 * peer's byte 248 bit 1 or rate record word 0 bit 6 or 21; word 9 bit 26
 * rate record word 2 bit 21, or the pdev's transmit-power configuration
 * word 0 being 1. */
constexpr uint32_t TX_RATE_W0_RATE3_16 = 1u << 17;
constexpr uint32_t TX_RATE_W0_RATE3_23 = 1u << 21;
constexpr uint32_t TX_RATE_W0_PEER248_1_OR_RATE0_6_21 = 1u << 27;
constexpr uint32_t TX_RATE_W9_RATE2_21_OR_TXPOWER = 1u << 26;

/* A queue-manager user's TQM command TLV (0x091): the generated-MPDU-list
 * command the MAC hands the TQM for the user's MPDUs.  Payload words 2-3
 * hold the bus address of the TID's MPDU-queue descriptor; word 5 bit 8
 * says the command names the MSDU queue the MPDUs are made of, and bits
 * 9-28 give that queue's 20-bit TQM number (peer form: bit 19, the peer
 * in bits 8-18, the TID in bits 4-7, the queue type in bits 0-3); word 6
 * bits 0-9 hold the block-ack window less one and bits 10-20 the most
 * MPDUs the PPDU carries for the user. */
constexpr uint32_t TX_TQM_CMD_TLV_TAG = 0x091;
constexpr uint32_t TX_TQM_CMD_MIN_BYTES = 28;
constexpr uint32_t TX_TQM_CMD_MSDUQ_WORD = 5;
constexpr uint32_t TX_TQM_CMD_MSDUQ_VALID = 1u << 8;
constexpr uint32_t TX_TQM_CMD_MSDUQ_SHIFT = 9, TX_TQM_CMD_MSDUQ_WIDTH = 20;
constexpr uint32_t TX_TQM_CMD_LIMIT_WORD = 6;
constexpr uint32_t TX_TQM_CMD_WINDOW_SHIFT = 0, TX_TQM_CMD_WINDOW_WIDTH = 10; /* the window less one */
constexpr uint32_t TX_TQM_CMD_MPDUS_SHIFT = 10, TX_TQM_CMD_MPDUS_WIDTH = 11;
/* The rest of the command as the firmware writes it: word 1 bits 0-3 the
 * four link flags; word 3 bits 0-7 bits 32-39 of the MPDU queue's bus
 * address (bits 0-31 are word 2), bits 9-10 the MAC, bits 15-20 the user
 * (bits 9-14 cleared together when the command is pointed at another
 * queue); word 5 bits 0-7 bits 32-39 of the destination's bus address
 * (bits 0-31 are word 4); word 6 bit 25 set for a one-MPDU command with a
 * start value, bits 24 and 26-28 the caller's option bits 6, 2, 4 and 3;
 * word 7 bits 0-23 the stop byte count. */
constexpr uint32_t TX_TQM_CMD_LINK_FLAGS_SHIFT = 0, TX_TQM_CMD_LINK_FLAGS_WIDTH = 4;
constexpr uint32_t TX_TQM_CMD_QUEUE_HI_SHIFT = 0, TX_TQM_CMD_QUEUE_HI_WIDTH = 8;
constexpr uint32_t TX_TQM_CMD_PMAC_SHIFT = 9, TX_TQM_CMD_PMAC_WIDTH = 2;
constexpr uint32_t TX_TQM_CMD_PMAC_AREA_WIDTH = 6; /* bits 9-14 */
constexpr uint32_t TX_TQM_CMD_USER_SHIFT = 15, TX_TQM_CMD_USER_WIDTH = 6;
constexpr uint32_t TX_TQM_CMD_DEST_HI_SHIFT = 0, TX_TQM_CMD_DEST_HI_WIDTH = 8;
constexpr uint32_t TX_TQM_CMD_OPT_WIDTH = 1;
constexpr uint32_t TX_TQM_CMD_OPT6_SHIFT = 24;
constexpr uint32_t TX_TQM_CMD_ONE_START_SHIFT = 25;
constexpr uint32_t TX_TQM_CMD_OPT2_SHIFT = 26, TX_TQM_CMD_OPT4_SHIFT = 27, TX_TQM_CMD_OPT3_SHIFT = 28;
/* Single bits: word 1 bits 12 and 13 cleared; word 3 bit 8 the command
 * serves the MPDU queue (clear when it names a destination), bit 21 set;
 * word 5 bit 29 a multi-link peer's command; word 6 bit 29 the command
 * was pointed at another MPDU queue; word 6 bits 26-28 the options. */
constexpr uint32_t TX_TQM_CMD_W1_CLEAR12 = 1u << 12, TX_TQM_CMD_W1_CLEAR13 = 1u << 13;
constexpr uint32_t TX_TQM_CMD_QUEUE_ON = 1u << 8, TX_TQM_CMD_W3_SET21 = 1u << 21;
constexpr uint32_t TX_TQM_CMD_ML_PEER = 1u << 29;
constexpr uint32_t TX_TQM_CMD_RETARGETED = 1u << 29;
constexpr uint32_t TX_TQM_CMD_OPTS_MASK = 7u << TX_TQM_CMD_OPT2_SHIFT;
constexpr uint32_t TX_TQM_CMD_STOP_BYTE_CNT_WORD = 7;
constexpr uint32_t TX_TQM_CMD_STOP_BYTE_CNT_SHIFT = 0, TX_TQM_CMD_STOP_BYTE_CNT_WIDTH = 24;

/* The PPDU control TLV (0x09D), payload words as the set-up writes them:
 * word 1 bits 5-6 the protection mode; word 2 bits 7-8 a mode of the
 * request, bits 10-12 the schedule's selector byte; word 3 bits 0-7,
 * 19-21, 23-25 and 31 four schedule bytes (the fifth in word 4 bits 8-10),
 * bits 16-17 the trigger kind of a PPDU that solicits a trigger response
 * (3 in the types above 20), bits 28-29 the control mode; word 6 bits 0-4
 * the protection kind, of which bits 1-4 the protection level. */
constexpr uint32_t TX_PPDU_CTRL_PROT_MODE_SHIFT = 5, TX_PPDU_CTRL_PROT_MODE_WIDTH = 2;
/* Word 1 bits 1-4 and word 3 bits 11-14 the uplink kinds of the UL
 * MU-EDCA types, word 1 (word 13 in type 14) bits 23-28 the user count,
 * word 2 bits 4-5 the bypass mode of a PDG-bypass PPDU. */
constexpr uint32_t TX_PPDU_CTRL_UL_KIND_SHIFT = 1, TX_PPDU_CTRL_UL_KIND3_SHIFT = 11, TX_PPDU_CTRL_UL_KIND_WIDTH = 4;
constexpr uint32_t TX_PPDU_CTRL_USERS_SHIFT = 23, TX_PPDU_CTRL_USERS_WIDTH = 6;
constexpr uint32_t TX_PPDU_CTRL_BYPASS_SHIFT = 4, TX_PPDU_CTRL_BYPASS_WIDTH = 2;
constexpr uint32_t TX_PPDU_CTRL_RING_SHIFT = 16, TX_PPDU_CTRL_RING_WIDTH = 5; /* word 1: the id word's ring */
constexpr uint32_t TX_PPDU_CTRL_PHY_SHIFT = 21, TX_PPDU_CTRL_PHY_WIDTH = 2;   /* word 1: 1, or 0 without the PHY TLV */
constexpr uint32_t TX_PPDU_CTRL_SCHED_FLAG_SHIFT = 26, TX_PPDU_CTRL_SCHED_FLAG_WIDTH = 1; /* word 3 */
constexpr uint32_t TX_PPDU_CTRL_REQ_MODE_SHIFT = 7, TX_PPDU_CTRL_REQ_MODE_WIDTH = 2;
constexpr uint32_t TX_PPDU_CTRL_SEL_SHIFT = 10, TX_PPDU_CTRL_SEL_WIDTH = 3;
constexpr uint32_t TX_PPDU_CTRL_SCHED0_SHIFT = 0, TX_PPDU_CTRL_SCHED0_WIDTH = 8;
constexpr uint32_t TX_PPDU_CTRL_SCHED1_SHIFT = 19, TX_PPDU_CTRL_SCHED2_SHIFT = 23, TX_PPDU_CTRL_SCHED12_WIDTH = 3;
constexpr uint32_t TX_PPDU_CTRL_SCHED3_SHIFT = 31, TX_PPDU_CTRL_SCHED3_WIDTH = 1;
constexpr uint32_t TX_PPDU_CTRL_SCHED4_SHIFT = 8, TX_PPDU_CTRL_SCHED4_WIDTH = 3; /* word 4 */
constexpr uint32_t TX_PPDU_CTRL_TRIG_KIND_SHIFT = 16, TX_PPDU_CTRL_TRIG_KIND_WIDTH = 2;
constexpr uint32_t TX_PPDU_CTRL_TRIG_ON = 1u << 6; /* word 2: the trigger kind holds */
constexpr uint32_t TX_PPDU_CTRL_CTRL_MODE_SHIFT = 28, TX_PPDU_CTRL_CTRL_MODE_WIDTH = 2;
constexpr uint32_t TX_PPDU_CTRL_TRIG_KIND_MASK = 3u << TX_PPDU_CTRL_TRIG_KIND_SHIFT;
constexpr uint32_t TX_PPDU_CTRL_CTRL_MODE_MASK = 3u << TX_PPDU_CTRL_CTRL_MODE_SHIFT;
constexpr uint32_t TX_PPDU_CTRL_CTRL_MODE_1 = 1u << TX_PPDU_CTRL_CTRL_MODE_SHIFT;
constexpr uint32_t TX_PPDU_CTRL_CTRL_MODE_2 = 2u << TX_PPDU_CTRL_CTRL_MODE_SHIFT;
constexpr uint32_t TX_PPDU_CTRL_SEL_ON = 1u << 11; /* word 4: the selector of word 2 holds */
constexpr uint32_t TX_PPDU_CTRL_PROT_KIND_SHIFT = 0, TX_PPDU_CTRL_PROT_KIND_WIDTH = 5;
constexpr uint32_t TX_PPDU_CTRL_PROT_LEVEL_SHIFT = 1, TX_PPDU_CTRL_PROT_LEVEL_WIDTH = 4;
/* The 0x09D TLV's single bits (request word w bit b is REQw_b): word 1
 * bit 0 request word 2 bit 8, bit 29 request word 1 bit 30 with word 2
 * bit 3, bit 31 request word 2 bits 3 and 30; word 2 bit 7 (the request
 * mode's low bit) request word 1 bit 19 while the transmit state's entry
 * for the id word's ring is 0, bit 9 request word 0 bit 14 (also in the
 * PDG-bypass type and with the debug switch), bit 13 request word 0 bit
 * 24, bit 14 that with request word 2 bit 30; word 3 bit 27 request word
 * 2 bit 20 or word 3 bit 16; word 4 bit 18 the descriptor completion's
 * per-type mark (a type with TQM commands, type 6, type 8's second user);
 * word 6 bit 13 a frame record of kind 42. */
constexpr uint32_t TX_PPDU_CTRL_W1_REQ2_8 = 1u << 0;
constexpr uint32_t TX_PPDU_CTRL_W1_REQ1_30_REQ2_3 = 1u << 29;
constexpr uint32_t TX_PPDU_CTRL_W1_REQ2_3_30 = 1u << 31;
constexpr uint32_t TX_PPDU_CTRL_W2_REQ1_19 = 1u << TX_PPDU_CTRL_REQ_MODE_SHIFT;
constexpr uint32_t TX_PPDU_CTRL_W2_REQ0_14 = 1u << 9;
constexpr uint32_t TX_PPDU_CTRL_W2_REQ0_24 = 1u << 13;
constexpr uint32_t TX_PPDU_CTRL_W2_REQ0_24_REQ2_30 = 1u << 14;
constexpr uint32_t TX_PPDU_CTRL_W3_REQ2_20_OR_REQ3_16 = 1u << 27;
constexpr uint32_t TX_PPDU_CTRL_W4_TYPE_MARK = 1u << 18;
constexpr uint32_t TX_PPDU_CTRL_W6_FRAME_KIND42 = 1u << 13;

/* The schedule-buffer TLV (0x1CA): word 2 bits 0-23 bits 16-39 of the
 * second half's bus address. */
constexpr uint32_t TX_SCHED_BUF_HI_SHIFT = 0, TX_SCHED_BUF_HI_WIDTH = 24;

/* The protection TLV (0x1E7): word 0 bits 0-2 the protection mode, bits
 * 3-7 the schedule's first byte. */
constexpr uint32_t TX_PROT_MODE_SHIFT = 0, TX_PROT_MODE_WIDTH = 3;
constexpr uint32_t TX_PROT_SCHED_SHIFT = 3, TX_PROT_SCHED_WIDTH = 5;
constexpr uint32_t TX_PROT_ON = 1u << 8; /* word 0 */

/* The PPDU information TLV (0x1B6): word 0 bits 0-1, 2-3, 4-9 and 10-17
 * four fields of the schedule's word 88; word 3 bits 0-4 the id word's
 * ring. */
constexpr uint32_t TX_PPDU_INFO_A_SHIFT = 0, TX_PPDU_INFO_A_WIDTH = 2;
constexpr uint32_t TX_PPDU_INFO_B_SHIFT = 2, TX_PPDU_INFO_B_WIDTH = 2;
constexpr uint32_t TX_PPDU_INFO_C_SHIFT = 4, TX_PPDU_INFO_C_WIDTH = 6;
constexpr uint32_t TX_PPDU_INFO_D_SHIFT = 10, TX_PPDU_INFO_D_WIDTH = 8;
constexpr uint32_t TX_PPDU_INFO_RING_SHIFT = 0, TX_PPDU_INFO_RING_WIDTH = 5;

/* The PPDU id TLV (0x1F3): word 1 bits 0-7 a schedule byte and bits 8-23
 * a schedule halfword; word 3 bits 0-19 the frame record's 20-bit value. */
constexpr uint32_t TX_PPDU_ID_BYTE_SHIFT = 0, TX_PPDU_ID_BYTE_WIDTH = 8;
constexpr uint32_t TX_PPDU_ID_VALUE_SHIFT = 8, TX_PPDU_ID_VALUE_WIDTH = 16;
constexpr uint32_t TX_PPDU_ID_FRAME_SHIFT = 0, TX_PPDU_ID_FRAME_WIDTH = 20;

/* A register-write entry (0x09A, and 0x14D for another link's): word 0
 * bits 0-23 the descriptor id, word 3 bits 9-10 the MAC. */
constexpr uint32_t TX_REG_WRITE_ID_SHIFT = 0, TX_REG_WRITE_ID_WIDTH = 24;
constexpr uint32_t TX_REG_WRITE_PMAC_SHIFT = 9, TX_REG_WRITE_PMAC_WIDTH = 2;

/* The PPDU set-up TLV (0x088): word 0 bits 0-2 the protection mode, bits
 * 3-7 the frame code, bits 25-30 the count of uplink user positions in
 * use. */
constexpr uint32_t TX_PPDU_FRAME_PROT_MODE_SHIFT = 0, TX_PPDU_FRAME_PROT_MODE_WIDTH = 3;
constexpr uint32_t TX_PPDU_FRAME_CODE_SHIFT = 3, TX_PPDU_FRAME_CODE_WIDTH = 5;
constexpr uint32_t TX_PPDU_FRAME_UL_USERS_SHIFT = 25, TX_PPDU_FRAME_UL_USERS_WIDTH = 6;
constexpr uint32_t TX_PPDU_FRAME_W2_ON = 1u << 16; /* word 1: payload word 2 holds */
constexpr uint32_t TX_PPDU_FRAME_ADDRS_WORD = 47;
constexpr uint32_t TX_PPDU_FRAME_ADDRS_ON = 1u << 21; /* word 47: payload bytes 204-215 hold the address pair */
/* Word 0 bit 8 set by the set-up's last step (and before it when request
 * word 2 bit 3, 4, 5 or 9 is set); bit 31 the rate record's word 3 bit 3,
 * for a user whose rate record has word 2 bit 3. */
constexpr uint32_t TX_PPDU_FRAME_W0_SETUP = 1u << 8;
constexpr uint32_t TX_PPDU_FRAME_W0_RATE3_3 = 1u << 31;

/* The PHY TLV's words beside the signalling field: word 8 bits 16-17 a
 * mode of the request; word 9 bits 11-14 and 18-23 two schedule bytes;
 * words 138 and 139 six 6-bit fields; word 96 bit 11 and bits 12-14 the
 * response record's flag and kind; word 142 bits 16-23 the response limit
 * and bits 24-26 its mode.  Response entry k (word 98 + k): bits 0-7 and
 * 8-15 the entry's two bytes, bits 16-20 its symbol count, bits 21-24 its
 * code.  The per-mode encoders write 9-bit values into words 104-112 with
 * their codes: mode 0 word 105 bits 0-3; mode 1 bits 4-8 and 9-13; mode 2
 * bits 14-19 and 20-25; modes 3 and 4 word 112 bits 0-5 and 6-11. */
constexpr uint32_t TX_PHY_REQ_MODE_SHIFT = 16, TX_PHY_REQ_MODE_WIDTH = 2;
constexpr uint32_t TX_PHY_PROT_LEN_SHIFT = 0, TX_PHY_PROT_LEN_WIDTH = 16; /* word 8, with protection */
constexpr uint32_t TX_PHY_PROT_LEN_ON = 1u << 18;                         /* word 8: the protection length holds */
constexpr uint32_t TX_PHY_RESP_ON = 1u << 18;                             /* word 0: response entries are written */
constexpr uint32_t TX_PHY_KIND_DUP_SHIFT = 6, TX_PHY_KIND_DUP_STEP = 2;   /* word 10, kind j at 6 + 2j */
constexpr uint32_t TX_PHY_KIND_DUP_WIDTH = 1;
constexpr uint32_t TX_PHY_KIND_RU_MODE_WIDTH = 3; /* word 141, kind j at bits 3j */
constexpr uint32_t TX_PHY_SCHED_A_SHIFT = 11, TX_PHY_SCHED_A_WIDTH = 4;
constexpr uint32_t TX_PHY_SCHED_B_SHIFT = 18, TX_PHY_SCHED_B_WIDTH = 6;
constexpr uint32_t TX_PHY_GROUP_WIDTH = 6;
constexpr uint32_t TX_PHY_GROUP5_SHIFT = 0; /* the sixth field, in word 139 */
constexpr uint32_t TX_PHY_RESP_FLAG_SHIFT = 11, TX_PHY_RESP_FLAG_WIDTH = 1;
constexpr uint32_t TX_PHY_RESP_KIND_SHIFT = 12, TX_PHY_RESP_KIND_WIDTH = 3;
constexpr uint32_t TX_PHY_RESP_LIMIT_SHIFT = 16, TX_PHY_RESP_LIMIT_WIDTH = 8;
constexpr uint32_t TX_PHY_RESP_MODE_SHIFT = 24, TX_PHY_RESP_MODE_WIDTH = 3;
constexpr uint32_t TX_PHY_RESP_LO_SHIFT = 0, TX_PHY_RESP_HI_SHIFT = 8, TX_PHY_RESP_BYTE_WIDTH = 8;
constexpr uint32_t TX_PHY_RESP_SYM_SHIFT = 16, TX_PHY_RESP_SYM_WIDTH = 5;
constexpr uint32_t TX_PHY_RESP_CODE_SHIFT = 21, TX_PHY_RESP_CODE_WIDTH = 4;
constexpr uint32_t TX_PHY_RESP_VALUES_WIDTH = 21; /* both bytes and the symbol count */
constexpr uint32_t TX_PHY_ENC_VALUE_WIDTH = 9;
constexpr uint32_t TX_PHY_ENC_VALUE0_SHIFT = 0, TX_PHY_ENC_VALUE1_SHIFT = 9, TX_PHY_ENC_VALUE2_SHIFT = 18;
constexpr uint32_t TX_PHY_ENC_CODE0_SHIFT = 0, TX_PHY_ENC_CODE0_WIDTH = 4;
constexpr uint32_t TX_PHY_ENC_CODE1A_SHIFT = 4, TX_PHY_ENC_CODE1B_SHIFT = 9, TX_PHY_ENC_CODE1_WIDTH = 5;
constexpr uint32_t TX_PHY_ENC_CODE2A_SHIFT = 14, TX_PHY_ENC_CODE2B_SHIFT = 20, TX_PHY_ENC_CODE2_WIDTH = 6;
constexpr uint32_t TX_PHY_ENC_CODE3_SHIFT = 0, TX_PHY_ENC_CODE4_SHIFT = 6, TX_PHY_ENC_CODE34_WIDTH = 6;
/* The PHY TLV's single bits: word 0 bit 21 protection modes 2 and 3, bit
 * 23 the types with the container TLV (0x18A), bit 24 request word 2 bit
 * 19; word 9 bit 16 and word 96 bit 15 set by every set-up; word 58 bit
 * 31 the chain word's bit 18 of the first response kind. */
constexpr uint32_t TX_PHY_W0_PROT_MODE23 = 1u << 21;
constexpr uint32_t TX_PHY_W0_CONTAINER = 1u << 23;
constexpr uint32_t TX_PHY_W0_REQ2_19 = 1u << 24;
constexpr uint32_t TX_PHY_W9_SETUP = 1u << 16;
constexpr uint32_t TX_PHY_W58_CHAIN18 = 1u << 31;
constexpr uint32_t TX_PHY_W96_SETUP = 1u << 15;

/* The wait TLV (0x08D): word 0 bits 0-13 the wait value. */
constexpr uint32_t TX_WAIT_VALUE_SHIFT = 0, TX_WAIT_VALUE_WIDTH = 14;

/* Early receive termination: the container TLV (0x1F0) word 0 bits 0-5
 * the users configured, bit 8 set with any; per user the 0x1F1 TLV's word
 * 1 (threshold t at bits 8t, 6 bits each) and the user's address TLV
 * word 9 (bits 9-13 the peer's mode, 16-29 its threshold); the user-list
 * TLV (0x0DA) word 0 bits 19-21 the users configured. */
constexpr uint32_t TX_ERT_USERS_SHIFT = 0, TX_ERT_USERS_WIDTH = 6;
constexpr uint32_t TX_ERT_ON_SHIFT = 8, TX_ERT_ON_WIDTH = 1;
constexpr uint32_t TX_ERT_THR_STEP = 8, TX_ERT_THR_WIDTH = 6;
constexpr uint32_t TX_ERT_PEER_MODE_SHIFT = 9, TX_ERT_PEER_MODE_WIDTH = 5;
constexpr uint32_t TX_ERT_PEER_THRESHOLD_SHIFT = 16, TX_ERT_PEER_THRESHOLD_WIDTH = 14;
constexpr uint32_t TX_ERT_LIST_USERS_SHIFT = 19, TX_ERT_LIST_USERS_WIDTH = 3;
/* The user-list TLV (0x0DA) word 0 bit 6: the PPDU's last completion. */
constexpr uint32_t TX_USER_LIST_LAST_COMPLETION = 1u << 6;
/* Word 0 bit 8 the peer record's word 0 bit 21 (the peer extension's
 * filler); word 1 bits 2 and 3 set by the set-up's last step. */
constexpr uint32_t TX_USER_LIST_W0_PEER0_21 = 1u << 8;
constexpr uint32_t TX_USER_LIST_W1_SETUP = 3u << 2;
