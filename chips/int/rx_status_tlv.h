/*
 * The integrated chip: the receive status TLVs the MAC writes into the
 * firmware's 2048-byte status buffers, one PPDU's status after the other.
 *
 * Every TLV opens with a 64-bit header (tag, value length in bytes, user
 * index; the upper word unused) and its value follows at offset 8; the
 * next TLV starts 8-byte aligned after it.  A tag 0 header ends the TLVs of
 * a buffer.  The firmware's walkers and the hardware model's status writer
 * both take the tags and fields from here.  Field offsets count from the
 * TLV's first byte, header included (the value starts at
 * RX_TLV_HDR_BYTES); a field is its byte offset, and for a bit field the
 * 32-bit word's offset, its shift and its width.  Every RX_TLV_ name but
 * the header's fields (RX_TLV_HDR_*) is a tag: the literal check takes the
 * tags from here.  Constants only.
 */
#pragma once

#include <cstdint>

/* ---- the TLV header ----------------------------------------------------------------- */

constexpr uint32_t RX_TLV_HDR_BYTES = 8;
constexpr uint32_t RX_TLV_HDR_TAG_SHIFT = 1, RX_TLV_HDR_TAG_WIDTH = 9;
constexpr uint32_t RX_TLV_HDR_LEN_SHIFT = 10, RX_TLV_HDR_LEN_WIDTH = 12;
constexpr uint32_t RX_TLV_HDR_USER_SHIFT = 26, RX_TLV_HDR_USER_WIDTH = 6;
constexpr uint32_t RX_TLV_HDR_TAG_MASK = (1u << RX_TLV_HDR_TAG_WIDTH) - 1u;   /* after the shift */
constexpr uint32_t RX_TLV_HDR_LEN_MASK = (1u << RX_TLV_HDR_LEN_WIDTH) - 1u;   /* after the shift */
constexpr uint32_t RX_TLV_HDR_USER_MASK = (1u << RX_TLV_HDR_USER_WIDTH) - 1u; /* after the shift */
/* Bytes of one status buffer. */
constexpr uint32_t RX_STATUS_BUF_BYTES = 2048;
/* The last value word of a TLV reads this until the MAC has written it. */
constexpr uint32_t RX_STATUS_UNWRITTEN = 0xDEADBEEFu;

/* ---- tags of a PPDU's status, in the order the MAC writes them ---------------------- */

constexpr uint32_t RX_TLV_NONE = 0;            /* the end of a buffer's TLVs */
constexpr uint32_t RX_TLV_BUF_HEADER = 294;    /* first TLV of every status buffer */
constexpr uint32_t RX_TLV_PPDU_START = 192;    /* at buffer offset 16 of a PPDU's first buffer */
constexpr uint32_t RX_TLV_USER_INFO = 310;     /* per-user information entry (40 bytes with header) */
constexpr uint32_t RX_TLV_MPDU_REC = 197;      /* per-MPDU record of one user */
constexpr uint32_t RX_TLV_MPDU_REC_END = 195;  /* end of one user's MPDU records */
constexpr uint32_t RX_TLV_USER_STATS = 279;    /* per-user end statistics */
constexpr uint32_t RX_TLV_PPDU_END_CONT = 193; /* end-of-PPDU status container */
constexpr uint32_t RX_TLV_PPDU_END = 293;      /* the PPDU's status is complete */
constexpr uint32_t RX_TLV_FILLER = 129;        /* filler up to the buffer's end */

/* Inside the container (or where the container's index names them). */
constexpr uint32_t RX_TLV_RSSI = 100;          /* combined and per-chain RSSI */
constexpr uint32_t RX_TLV_RSSI_RANGING = 101;  /* second RSSI block, the ranging-NDP indication */
constexpr uint32_t RX_TLV_PHY_WORDS = 103;     /* two PHY words (value offsets 88 and 92) */
constexpr uint32_t RX_TLV_PPDU_END_INFO = 313; /* duration, PHY error, TSF; also the container's index */
constexpr uint32_t RX_TLV_LOCATION = 427;      /* location information (ranging) */
constexpr uint32_t RX_TLV_PHY_BLOCK = 461;     /* a 24-byte PHY block */

/* The PHY signalling the MAC copies into the status. */
constexpr uint32_t RX_TLV_LSIG = 107;        /* L-SIG of an OFDM PPDU */
constexpr uint32_t RX_TLV_CCK = 108;         /* the CCK rate */
constexpr uint32_t RX_TLV_HT_SIG = 109;      /* HT-SIG1/2 */
constexpr uint32_t RX_TLV_VHT_SIG_A = 110;   /* VHT-SIG-A1/A2 */
constexpr uint32_t RX_TLV_VHT_SIG_B20 = 115; /* VHT-SIG-B of 20 MHz; 116-118 for 40, 80, 160 MHz */
constexpr uint32_t RX_TLV_HE_SIG_A = 119;    /* HE-SIG-A1/A2 of an SU PPDU */
constexpr uint32_t RX_TLV_HE_SIG_B_COMMON = 122;
constexpr uint32_t RX_TLV_HE_SIG_B_MU = 123;
constexpr uint32_t RX_TLV_HE_SIG_B_USER = 124;
constexpr uint32_t RX_TLV_REPORTS = 125;   /* a chain of the PHY's per-user reports */
constexpr uint32_t RX_TLV_UL_COMMON = 126; /* uplink common information */
constexpr uint32_t RX_TLV_PILOT_EVM = 370; /* in the reports: the pilot EVM report */
constexpr uint32_t RX_TLV_MIN_GAIN = 390;  /* in the reports: the minimum total gain */
constexpr uint32_t RX_TLV_RAW_POWER = 391; /* in the reports: a user's raw power report */

/* The uplink common information (126): payload word 3 (offset 12) bits
 * 2-3 the subchannel field of the rate info (1: the bitmap in bits 16-31
 * is valid), bits 16-31 the occupied 20 MHz subchannels of an EHT PPDU
 * (bit 0 the lowest). */
constexpr uint32_t RX_UL_COMMON_W3_OFS = 12, RX_UL_COMMON_SUBCHAN_FIELD_SHIFT = 2, RX_UL_COMMON_SUBCHAN_VALID = 1,
                   RX_UL_COMMON_BITMAP_SHIFT = 16;

/* ---- the buffer header (294) ---------------------------------------------------------- */

/* Word at offset 8, bit 23: the MAC's error bit; the PPDU is malformed. */
constexpr uint32_t RX_BUF_HDR_ERR_OFS = 8, RX_BUF_HDR_ERR_SHIFT = 23;
/* The header word at buffer offset 48 of a filler that runs to the buffer's
 * end (tag 129, 8 header and 1992 value bytes, the length counting the
 * value alone as in every TLV), compared in bits 1-21. */
constexpr uint32_t RX_BUF_HDR_FILLER_OFS = 48;
constexpr uint32_t RX_BUF_HDR_FILLER_MASK =
    (RX_TLV_HDR_TAG_MASK << RX_TLV_HDR_TAG_SHIFT) | (RX_TLV_HDR_LEN_MASK << RX_TLV_HDR_LEN_SHIFT);
constexpr uint32_t RX_BUF_HDR_FILLER_HDR =
    RX_TLV_FILLER << RX_TLV_HDR_TAG_SHIFT | (RX_STATUS_BUF_BYTES - RX_BUF_HDR_FILLER_OFS - RX_TLV_HDR_BYTES)
                                                << RX_TLV_HDR_LEN_SHIFT;

/* ---- the PPDU start (192) --------------------------------------------------------------- */

constexpr uint32_t RX_PPDU_START_OFS = 16;      /* its place in the PPDU's first buffer */
constexpr uint32_t RX_PPDU_START_ID_OFS = 8;    /* u16 ppdu_id */
constexpr uint32_t RX_PPDU_START_TSF_OFS = 16;  /* u64 ppdu_timestamp */
constexpr uint32_t RX_PPDU_START_WORD_OFS = 24; /* u32 start word */
constexpr uint32_t RX_PPDU_START_LEN = 20;      /* value bytes the firmware reads */

/* ---- the PPDU end information (313) ----------------------------------------------------- */

constexpr uint32_t RX_END_INFO_TSF_OFS = 8;           /* u64 ppdu_timestamp */
constexpr uint32_t RX_END_INFO_PHY_ERR_FLAG_OFS = 19; /* byte; bit 4: a PHY error */
constexpr uint32_t RX_END_INFO_PHY_ERR_FLAG_BIT = 4;
constexpr uint32_t RX_END_INFO_PHY_FLAG_OFS = 23, RX_END_INFO_PHY_FLAG_BIT = 1; /* byte, PHY flag bit 1 */
constexpr uint32_t RX_END_INFO_DUR_OFS = 44, RX_END_INFO_DUR_SHIFT = 0, RX_END_INFO_DUR_WIDTH = 24; /* ppdu_dur_us */
constexpr uint32_t RX_END_INFO_PHY_ERR_CODE_OFS = 52;                                               /* byte */
constexpr uint32_t RX_END_INFO_LEN = 48; /* value bytes the firmware reads */

/* ---- the RSSI (100) --------------------------------------------------------------------- */

/* Word at offset 8: reception type bits 0-3, bandwidth code bits 5-7,
 * chain mask bits 8-15. */
constexpr uint32_t RX_RSSI_INFO_OFS = 8;
constexpr uint32_t RX_RSSI_RTYPE_SHIFT = 0, RX_RSSI_RTYPE_WIDTH = 4;
constexpr uint32_t RX_RSSI_BW_SHIFT = 5, RX_RSSI_BW_WIDTH = 3;
constexpr uint32_t RX_RSSI_CHAINS_SHIFT = 8, RX_RSSI_CHAINS_WIDTH = 8;
/* Per receive chain (0-3) 16 bytes, one RSSI byte per 20 MHz sub-channel. */
constexpr uint32_t RX_RSSI_CHAIN_OFS = 104, RX_RSSI_CHAIN_BYTES = 16;
constexpr uint32_t RX_RSSI_PPDU_OFS = 169; /* byte: the PPDU's RSSI */
constexpr uint32_t RX_RSSI_COMB_OFS = 172; /* byte: the combined RSSI */
constexpr uint32_t RX_RSSI_LEN = 168;      /* value bytes */

/* ---- the location information (427) ------------------------------------------------------ */

constexpr uint32_t RX_LOCATION_INFO_OFS = 8; /* 112 bytes; bit 0 of its first word: location_info_valid */
constexpr uint32_t RX_LOCATION_INFO_LEN = 112;

/* ---- the per-user end statistics (279) ------------------------------------------------------ */

constexpr uint32_t RX_USER_PPDU_ID_OFS = 10; /* u16 */
/* Word at offset 12: the rate (MCS, NSS). */
constexpr uint32_t RX_USER_RATE_OFS = 12;
constexpr uint32_t RX_USER_MCS_SHIFT = 13, RX_USER_MCS_WIDTH = 4;
constexpr uint32_t RX_USER_NSS_SHIFT = 17, RX_USER_NSS_WIDTH = 3;
/* Word at offset 16: failed MPDUs and two flags. */
constexpr uint32_t RX_USER_FAIL_OFS = 16;
constexpr uint32_t RX_USER_MPDU_FAIL_SHIFT = 16, RX_USER_MPDU_FAIL_WIDTH = 9;
constexpr uint32_t RX_USER_FLAG_A1_BIT = 28, RX_USER_FLAG_A2_BIT = 27;
/* Word at offset 20: good MPDUs, the valid bits of the header fields,
 * further flags and a 4-bit field. */
constexpr uint32_t RX_USER_OK_OFS = 20;
constexpr uint32_t RX_USER_MPDU_OK_SHIFT = 0, RX_USER_MPDU_OK_WIDTH = 9;
constexpr uint32_t RX_USER_FC_VALID_BIT = 11;
constexpr uint32_t RX_USER_QOS_VALID_BIT = 12;
constexpr uint32_t RX_USER_HT_CTRL_VALID_BIT = 13;
constexpr uint32_t RX_USER_VALID4_BIT = 14;
constexpr uint32_t RX_USER_HT_CTRL_NULL_VALID_BIT = 15;
constexpr uint32_t RX_USER_FLAG_B3_BIT = 17, RX_USER_FLAG_B0_BIT = 18, RX_USER_FLAG_B2_BIT = 19,
                   RX_USER_FLAG_B4_BIT = 20;
constexpr uint32_t RX_USER_FW_FIELD_SHIFT = 21, RX_USER_FW_FIELD_WIDTH = 4;
constexpr uint32_t RX_USER_AST_INDEX_OFS = 24;    /* u16: the transmitter's address-search index */
constexpr uint32_t RX_USER_FC_OFS = 26;           /* u16 frame control */
constexpr uint32_t RX_USER_SEQ_CTRL_OFS = 28;     /* u16 sequence control */
constexpr uint32_t RX_USER_QOS_CTRL_OFS = 30;     /* u16 QoS Control */
constexpr uint32_t RX_USER_HT_CTRL_OFS = 32;      /* u32 HT Control */
constexpr uint32_t RX_USER_INV64_OFS = 36;        /* u64, taken inverted */
constexpr uint32_t RX_USER_MSDU_CNT_A_OFS = 44;   /* u16 pair */
constexpr uint32_t RX_USER_MSDU_CNT_B_OFS = 48;   /* u16 */
constexpr uint32_t RX_USER_TCP_ACK_CNT_OFS = 50;  /* u16 tcp_ack_msdu_cnt */
constexpr uint32_t RX_USER_UL_RATE_INFO_OFS = 52; /* u32 ul_rate_info */
constexpr uint32_t RX_USER_TID_BITMAP_OFS = 56;   /* u16 qos_data_tid_bitmap */
constexpr uint32_t RX_USER_EOSP_BITMAP_OFS = 58;  /* u16 qos_data_tid_eosp_bitmap */
constexpr uint32_t RX_USER_QSIZE_OFS = 60;        /* 8 queue-size bytes, by TID */
/* Words at offsets 76, 80 and 84: 25-bit byte counts (received PSDU bytes
 * that were good, a null-delimiter count, bytes that failed), their top 7
 * bits together a 21-bit null-delimiter count (offset 76 lowest). */
constexpr uint32_t RX_USER_OK_BYTES_OFS = 76, RX_USER_DELIMS_OFS = 80, RX_USER_FAIL_BYTES_OFS = 84;
constexpr uint32_t RX_USER_BYTES_WIDTH = 25;
constexpr uint32_t RX_USER_HT_CTRL_NULL_OFS = 92; /* u32 HT Control of a QoS-Null */
constexpr uint32_t RX_USER_TRIG_OFS = 96;         /* u32; bits 19-22 tell a trigger descriptor applies */
constexpr uint32_t RX_USER_RESP_OFS = 100;        /* u32; bit 1: the user answered a trigger */
constexpr uint32_t RX_USER_RESP_BIT = 1;
constexpr uint32_t RX_USER_LEN = 120;           /* value bytes */
constexpr uint32_t RX_USER_LAST_WORD_OFS = 124; /* the last value word */

/* ---- the per-MPDU record (197) and its user's end (195) ------------------------------------- */

constexpr uint32_t RX_MPDU_REC_KEY_LO_OFS = 12; /* u16 */
constexpr uint32_t RX_MPDU_REC_KIND_OFS = 28;   /* u32: bits 20, 21, 22 the record's kind */
constexpr uint32_t RX_MPDU_REC_KIND0_BIT = 20, RX_MPDU_REC_KIND1_BIT = 21, RX_MPDU_REC_KIND2_BIT = 22;
constexpr uint32_t RX_MPDU_REC_KEY_OFS = 36;    /* u32 */
constexpr uint32_t RX_MPDU_REC_KEY_HI_OFS = 40; /* u32; bits 16-31 taken */
constexpr uint32_t RX_MPDU_REC_KEY_HI_SHIFT = 16;
constexpr uint32_t RX_MPDU_REC_INFO_OFS = 44; /* u32 */
/* u16 at offset 50: a record with any of these bits set adds nothing. */
constexpr uint32_t RX_MPDU_REC_SKIP_OFS = 50, RX_MPDU_REC_SKIP_MASK = 0x8004u;
constexpr uint32_t RX_MPDU_REC_LEN = 44; /* value bytes the firmware reads */
/* Word at offset 12 of the end: any of bits 14, 16 and 19 set keeps the
 * user's records back. */
constexpr uint32_t RX_MPDU_REC_END_FLAGS_OFS = 12;
constexpr uint32_t RX_MPDU_REC_END_HOLD_MASK = 1u << 14 | 1u << 16 | 1u << 19;
constexpr uint32_t RX_MPDU_REC_END_LEN = 8;
