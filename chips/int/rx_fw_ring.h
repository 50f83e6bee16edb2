/*
 * The integrated chip: what the receive DMA writes for a frame it hands to
 * the firmware (management and control frames, frames with receive
 * errors): the firmware receive ring's entry, the link descriptors that
 * chain the frame's MSDUs, and the receive TLV area at the start of each
 * MSDU's buffer (after the buffer's header and the data offset the
 * firmware programs).  The firmware's reader and the hardware model's
 * writer both take the layout from here.  A field is its byte offset (or
 * word index in the ring entry), and for a bit field its shift and width.
 * Constants only.
 */
#pragma once

#include <cstdint>

/* ---- the ring entry (8 words) -------------------------------------------------------- */

constexpr uint32_t RX_FW_ENTRY_WORDS = 8;
constexpr uint32_t RX_FW_ENTRY_DESC_LO_WORD = 0; /* the first link descriptor's bus address, bits 0-31 */
constexpr uint32_t RX_FW_ENTRY_DESC_HI_WORD = 1; /* bits 0-7: its bits 32-39 */
constexpr uint32_t RX_FW_ENTRY_MPDU_FLAGS_WORD = 2;
constexpr uint32_t RX_FW_ENTRY_PPDU_ID_WORD = 3; /* bits 0-15 */
constexpr uint32_t RX_FW_ENTRY_KIND_WORD = 6;
constexpr uint32_t RX_FW_ENTRY_KIND_SHIFT = 0, RX_FW_ENTRY_KIND_WIDTH = 2;       /* 1: a frame */
constexpr uint32_t RX_FW_ENTRY_DMA_ERR_SHIFT = 2, RX_FW_ENTRY_DMA_ERR_WIDTH = 4; /* rxdma_error_code */
/* The high word of a bus address: bits 32-39 in bits 0-7. */
constexpr uint32_t RX_FW_BUS_HI_MASK = 0xFFu;

/* ---- the link descriptor (128 bytes) ----------------------------------------------------- */

constexpr uint32_t RX_LDESC_BYTES = 128;
constexpr uint32_t RX_LDESC_STATE_OFS = 0; /* u32; the firmware writes RX_LDESC_RETURNED */
constexpr uint32_t RX_LDESC_RETURNED = 3;
constexpr uint32_t RX_LDESC_NEXT_LO_OFS = 4; /* the next descriptor's bus address, bits 0-31 */
constexpr uint32_t RX_LDESC_NEXT_HI_OFS = 8; /* bits 0-7: its bits 32-39 */
constexpr uint32_t RX_LDESC_MSDU_OFS = 32;   /* the first MSDU entry */
constexpr uint32_t RX_LDESC_MSDUS = 6;

/* ---- an MSDU entry of a link descriptor (16 bytes) --------------------------------------------- */

constexpr uint32_t RX_MSDU_ENTRY_BYTES = 16;
constexpr uint32_t RX_MSDU_ENTRY_BUF_LO_OFS = 0; /* the buffer's bus address, bits 0-31 */
constexpr uint32_t RX_MSDU_ENTRY_MARK_OFS = 2;   /* u16: RX_MSDU_ENTRY_UNWRITTEN until the MAC writes it */
constexpr uint32_t RX_MSDU_ENTRY_UNWRITTEN = 0x1234;
constexpr uint32_t RX_MSDU_ENTRY_BUF_HI_OFS = 4; /* bits 0-7: its bits 32-39 */
constexpr uint32_t RX_MSDU_ENTRY_FLAGS_OFS = 8;
constexpr uint32_t RX_MSDU_ENTRY_FIRST_BIT = 1, RX_MSDU_ENTRY_LAST_BIT = 2;
constexpr uint32_t RX_MSDU_ENTRY_LEN_SHIFT = 3, RX_MSDU_ENTRY_LEN_WIDTH = 14;
constexpr uint32_t RX_MSDU_ENTRY_ERR_BIT = 17; /* the MSDU is not to be taken */

/* ---- the receive TLV area of an MSDU's buffer (128 bytes) ------------------------------------ */

constexpr uint32_t RX_TLV_AREA_BYTES = 128;
constexpr uint32_t RX_TLV_AREA_VALUE4_OFS = 36, RX_TLV_AREA_VALUE4_SHIFT = 15, RX_TLV_AREA_VALUE4_WIDTH = 4;
constexpr uint32_t RX_TLV_AREA_ERR_OFS = 44, RX_TLV_AREA_ERR_SHIFT = 2, RX_TLV_AREA_ERR_WIDTH = 7;
constexpr uint32_t RX_TLV_AREA_KEPT_OFS = 46;  /* u16, kept as read */
constexpr uint32_t RX_TLV_AREA_AST_OFS = 48;   /* u16: the transmitter's address-search index */
constexpr uint32_t RX_TLV_AREA_FLAGS_OFS = 52; /* u32: bits 20-31 and bit 7 taken */
constexpr uint32_t RX_TLV_AREA_FLAGS_HI_SHIFT = 20, RX_TLV_AREA_FLAGS_BIT7 = 7;
constexpr uint32_t RX_TLV_AREA_INFO_OFS = 60; /* u32: bits 0-13 taken; bit 3 the transmitter address is valid */
constexpr uint32_t RX_TLV_AREA_INFO_WIDTH = 14, RX_TLV_AREA_TA_VALID_BIT = 3;
constexpr uint32_t RX_TLV_AREA_MHZ_OFS = 64;        /* u16: the channel's MHz */
constexpr uint32_t RX_TLV_AREA_TA_OFS = 74;         /* the transmitter address, 6 bytes */
constexpr uint32_t RX_TLV_AREA_ATTENTION_OFS = 128; /* u32, after the area */
constexpr uint32_t RX_TLV_AREA_FRAME_OFS = 136;     /* the frame's bytes */
