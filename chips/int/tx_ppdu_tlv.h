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
constexpr uint32_t TX_RATE_ENTRY_LINK_SHIFT = 16,
                   TX_RATE_ENTRY_LINK_WIDTH = 3; /* word 0: the link index (RU users 0) */
constexpr uint32_t TX_RATE_ENTRY_POWER_WORD = 2;
constexpr uint32_t TX_RATE_ENTRY_POWER0_SHIFT = 0, TX_RATE_ENTRY_POWER1_SHIFT = 8, TX_RATE_ENTRY_POWER_WIDTH = 8;
constexpr uint32_t TX_RATE_ENTRY_CHAINS_SHIFT = 24, TX_RATE_ENTRY_CHAINS_WIDTH = 8;
constexpr uint32_t TX_RATE_ENTRY_CHAINS_BYTE = 11; /* the chain mask's byte in the entry */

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
constexpr uint32_t TX_TQM_CMD_STOP_BYTE_CNT_WORD = 7;
constexpr uint32_t TX_TQM_CMD_STOP_BYTE_CNT_SHIFT = 0, TX_TQM_CMD_STOP_BYTE_CNT_WIDTH = 24;

/* The PPDU control TLV (0x09D), payload words as the set-up writes them:
 * word 3 bits 16-17 the trigger kind of a PPDU that solicits a trigger
 * response (3 in the types above 20). */
constexpr uint32_t TX_PPDU_CTRL_TRIG_KIND_SHIFT = 16, TX_PPDU_CTRL_TRIG_KIND_WIDTH = 2;
