/*
 * PPDU descriptors: the memory format through which the firmware hands a
 * PPDU to the MAC's transmit blocks (hardware scheduler, TQM, PDG, TXPCU).
 *
 * A descriptor is one DMA block: a 128-byte header, then a fixed sequence
 * of TLVs (a 64-bit TLV header, then the payload), closed by the end TLV,
 * then an array of 44-byte per-user records and the trailer word.  The
 * transmit path allocates the block, calls whal_xmit_ppdu_desc_init once
 * per PPDU to write every TLV header of the descriptor type, lets the
 * fillers write the payloads (each finds its TLV through a per-type offset
 * table: offset + WHAL_PPDU_DESC_HDR_LEN from the block start) and posts it.
 *
 * Every caller is firmware code on a transmit thread; nothing here comes
 * from the host or a peer, so a wrong type, user count or first user is a
 * programming error and asserts.  No locks: a descriptor belongs to the
 * thread that builds it, and the tables are constant.
 */
#pragma once

#include <cstdint>

#include "chips/int/tx_ppdu_desc.h"
#include "whal/whal_dev.h"

/* ---- block and header -------------------------------------------------------------- */

#define WHAL_PPDU_DESC_TYPES TX_PPDU_DESC_TYPES
#define WHAL_PPDU_DESC_MAX_TYPE (TX_PPDU_DESC_TYPES - 1u)
#define WHAL_PPDU_DESC_HDR_LEN TX_PPDU_DESC_HDR_BYTES
#define WHAL_PPDU_DESC_TYPE_OFF TX_PPDU_DESC_TYPE_OFF    /* u8: descriptor type */
#define WHAL_PPDU_DESC_NUSERS_OFF TX_PPDU_DESC_USERS_OFF /* u8: users given to the initialiser */
#define WHAL_PPDU_DESC_ID_OFF TX_PPDU_DESC_ID_OFF        /* u32: descriptor id word */
#define WHAL_PPDU_DESC_USER_REC_LEN TX_PPDU_UREC_BYTES

enum whal_ppdu_desc_type : uint8_t {
    WHAL_PPDU_DESC_SU_PDG_BYPASS = 0,
    WHAL_PPDU_DESC_TYPE_1 = 1,
    WHAL_PPDU_DESC_TYPE_2 = 2,
    WHAL_PPDU_DESC_TYPE_3 = 3,
    WHAL_PPDU_DESC_TYPE_4 = 4,
    WHAL_PPDU_DESC_TYPE_5 = 5,
    WHAL_PPDU_DESC_TYPE_6 = 6,
    WHAL_PPDU_DESC_SU_UL_MUEDCA = 7,
    WHAL_PPDU_DESC_SU_UL_MUEDCA_AUX_EMLSR = 8,
    WHAL_PPDU_DESC_TYPE_9 = 9,
    WHAL_PPDU_DESC_TYPE_10 = 10,
    WHAL_PPDU_DESC_TYPE_11 = 11,
    WHAL_PPDU_DESC_TYPE_12 = 12,
    WHAL_PPDU_DESC_TYPE_13 = 13,
    WHAL_PPDU_DESC_TYPE_14 = 14,
    WHAL_PPDU_DESC_TYPE_15 = 15,
    WHAL_PPDU_DESC_TYPE_16 = 16,
    WHAL_PPDU_DESC_TYPE_17 = 17,
    WHAL_PPDU_DESC_TYPE_18 = 18,
    WHAL_PPDU_DESC_TYPE_19 = 19,
    WHAL_PPDU_DESC_TYPE_20 = 20,
    WHAL_PPDU_DESC_TYPE_21 = 21,
    WHAL_PPDU_DESC_TYPE_22 = 22,
    WHAL_PPDU_DESC_TYPE_23 = 23,
    WHAL_PPDU_DESC_TYPE_24 = 24,
    WHAL_PPDU_DESC_TYPE_25 = 25,
};

/* ---- TLV header (64 bits, little-endian; the upper word stays 0) ----------------- */

#define WHAL_TLV_HDR_LEN TX_PPDU_TLV_HDR_BYTES
#define WHAL_TLV_TAG_SHIFT TX_PPDU_TLV_TAG_SHIFT
#define WHAL_TLV_TAG_MASK ((1u << TX_PPDU_TLV_TAG_WIDTH) - 1u)
#define WHAL_TLV_LEN_SHIFT TX_PPDU_TLV_LEN_SHIFT
#define WHAL_TLV_LEN_MASK ((1u << TX_PPDU_TLV_LEN_WIDTH) - 1u)
#define WHAL_TLV_LINK_SHIFT TX_PPDU_TLV_LINK_SHIFT
#define WHAL_TLV_LINK_MASK ((1u << TX_PPDU_TLV_LINK_WIDTH) - 1u)
#define WHAL_TLV_FLAG_BIT (1u << TX_PPDU_TLV_FLAG_SHIFT)
#define WHAL_TLV_USER_SHIFT TX_PPDU_TLV_USER_SHIFT
#define WHAL_TLV_USER_MASK ((1u << TX_PPDU_TLV_USER_WIDTH) - 1u)

#define WHAL_TLV_TAG_PAD TX_PPDU_TLV_TAG_PAD
#define WHAL_TLV_TAG_END TX_PPDU_TLV_TAG_END
#define WHAL_TLV_TAG_1F0 0x1F0u
#define WHAL_TLV_TAG_1F1 0x1F1u

/* The low word of a TLV header with tag, payload length, link id and user. */
constexpr uint32_t whal_tlv_hdr(uint32_t tag, uint32_t len, uint32_t link, uint32_t user)
{
    return ((tag & WHAL_TLV_TAG_MASK) << WHAL_TLV_TAG_SHIFT) | ((len & WHAL_TLV_LEN_MASK) << WHAL_TLV_LEN_SHIFT) |
           ((link & WHAL_TLV_LINK_MASK) << WHAL_TLV_LINK_SHIFT) | ((user & WHAL_TLV_USER_MASK) << WHAL_TLV_USER_SHIFT);
}

/* ---- per-type tables (index: descriptor type 0 to 25) ------------------------------ */

/* Block size in bytes, maximum users, users that have room in the per-user
 * positions (the padding of unused users counts from it), MPDU lists and
 * entries per list, final padding area (TLV offset and size), trailer word
 * (block offset) and the per-user records (TLV offset). */
extern const uint16_t whal_ppdu_desc_size[WHAL_PPDU_DESC_TYPES];
extern const uint8_t whal_ppdu_desc_num_user[WHAL_PPDU_DESC_TYPES];
extern const uint8_t whal_ppdu_desc_user_room[WHAL_PPDU_DESC_TYPES];
extern const uint8_t whal_ppdu_desc_mpdu_lists[WHAL_PPDU_DESC_TYPES];
extern const uint32_t whal_ppdu_desc_mpdu_entries[WHAL_PPDU_DESC_TYPES];
extern const uint16_t whal_ppdu_desc_final_pad_offset[WHAL_PPDU_DESC_TYPES];
extern const uint16_t whal_ppdu_desc_final_pad_size[WHAL_PPDU_DESC_TYPES];
extern const uint16_t whal_ppdu_desc_trailer_offset[WHAL_PPDU_DESC_TYPES];
extern const uint16_t whal_ppdu_desc_user_rec_offset[WHAL_PPDU_DESC_TYPES];

/* TLV offsets (from byte 128) of the positions fillers address; 0 means the
 * type has no such TLV.  Per-user positions give user 0. */
extern const uint16_t whal_ppdu_desc_tlv09d_offset[WHAL_PPDU_DESC_TYPES];
extern const uint16_t whal_ppdu_desc_tlv088_offset[WHAL_PPDU_DESC_TYPES];
extern const uint16_t whal_ppdu_desc_tlv08a_offset[WHAL_PPDU_DESC_TYPES];
extern const uint16_t whal_ppdu_desc_tqm_cmd_part1_offset[WHAL_PPDU_DESC_TYPES]; /* 0x091 */
extern const uint16_t whal_ppdu_desc_tlv0ad_offset[WHAL_PPDU_DESC_TYPES];
extern const uint16_t whal_ppdu_desc_tlv0aa_offset[WHAL_PPDU_DESC_TYPES];
extern const uint16_t whal_ppdu_desc_tlv0ae_offset[WHAL_PPDU_DESC_TYPES];
extern const uint16_t whal_ppdu_desc_tlv10a_offset[WHAL_PPDU_DESC_TYPES];
extern const uint16_t whal_ppdu_desc_tlv0da_offset[WHAL_PPDU_DESC_TYPES];
extern const uint16_t whal_ppdu_desc_tlv0db_offset[WHAL_PPDU_DESC_TYPES];
extern const uint16_t whal_ppdu_desc_tlv149_offset[WHAL_PPDU_DESC_TYPES];
extern const uint16_t whal_ppdu_desc_tlv0a9_offset[WHAL_PPDU_DESC_TYPES]; /* first MPDU entry */
extern const uint16_t whal_ppdu_desc_tlv108_offset[WHAL_PPDU_DESC_TYPES]; /* marker of list 0 */
extern const uint16_t whal_ppdu_desc_tlv109_offset[WHAL_PPDU_DESC_TYPES];
extern const uint16_t whal_ppdu_desc_tlv18a_offset[WHAL_PPDU_DESC_TYPES];
extern const uint16_t whal_ppdu_desc_tlv0a4_offset[WHAL_PPDU_DESC_TYPES];
extern const uint16_t whal_ppdu_desc_tlv0d7_offset[WHAL_PPDU_DESC_TYPES];
extern const uint16_t whal_ppdu_desc_tlv14c_offset[WHAL_PPDU_DESC_TYPES];
extern const uint16_t whal_ppdu_desc_tlv14d_offset[WHAL_PPDU_DESC_TYPES];
extern const uint16_t whal_ppdu_desc_tlv115_offset[WHAL_PPDU_DESC_TYPES];
extern const uint16_t whal_ppdu_desc_tlv116_offset[WHAL_PPDU_DESC_TYPES];
/* The two 24-byte register-write lists used with the 0x091 TLV, one entry
 * per PPDU index (32 bytes apart): reg_write0 belongs to the first 0x091
 * TLV (just before it, or in types 22 and 25, whose run before it holds the
 * per-link lists, the 24-byte position ahead of the 0x08A TLV); reg_write1
 * follows the 0x091 group (one entry per user in types 21, 22, 24, 25). */
extern const uint16_t whal_ppdu_desc_reg_write0_offset[WHAL_PPDU_DESC_TYPES];
extern const uint16_t whal_ppdu_desc_reg_write1_offset[WHAL_PPDU_DESC_TYPES];

/* ---- positions the fillers stamp (whal_xmit_desc_pos.cpp) ------------------------- */

/* Padding positions that a filler re-tags, one table of TLV offsets each
 * (0: the type has no such position).  Where a position lies at TLV offset
 * 0 in some type, a companion table of flags tells "present at offset 0"
 * apart from "absent".  Per-user positions give user 0; user u lies u
 * strides further, and only the users the type lays out have one
 * (whal_ppdu_desc_slots). */
extern const uint16_t whal_ppdu_desc_tlv1e7_offset[WHAL_PPDU_DESC_TYPES]; /* 48, protection */
extern const uint16_t whal_ppdu_desc_tlv16f_offset[WHAL_PPDU_DESC_TYPES]; /* 8 */
extern const uint8_t whal_ppdu_desc_tlv16f_at0[WHAL_PPDU_DESC_TYPES];
extern const uint16_t whal_ppdu_desc_tlv1ca_offset[WHAL_PPDU_DESC_TYPES]; /* 16 */
extern const uint16_t whal_ppdu_desc_tlv1f3_offset[WHAL_PPDU_DESC_TYPES]; /* 16 */
extern const uint16_t whal_ppdu_desc_tlv1b6_offset[WHAL_PPDU_DESC_TYPES]; /* 24 */
extern const uint16_t whal_ppdu_desc_tlv1b7_offset[WHAL_PPDU_DESC_TYPES]; /* 32 */
extern const uint16_t whal_ppdu_desc_tlv1b8_offset[WHAL_PPDU_DESC_TYPES]; /* 160 */
extern const uint16_t whal_ppdu_desc_tlv08d_offset[WHAL_PPDU_DESC_TYPES]; /* 8 */
extern const uint16_t whal_ppdu_desc_tlv1c9_offset[WHAL_PPDU_DESC_TYPES]; /* 24 per user */
extern const uint16_t whal_ppdu_desc_tlv1a2_offset[WHAL_PPDU_DESC_TYPES]; /* 56 per user */
extern const uint16_t whal_ppdu_desc_tlv093_offset[WHAL_PPDU_DESC_TYPES]; /* 72 per user (part_num 0) */
extern const uint8_t whal_ppdu_desc_tlv093_at0[WHAL_PPDU_DESC_TYPES];
extern const uint16_t whal_ppdu_desc_tlv093_part2_offset[WHAL_PPDU_DESC_TYPES]; /* 56 per user */
extern const uint16_t whal_ppdu_desc_tlv14a_offset[WHAL_PPDU_DESC_TYPES];       /* 0 */
extern const uint8_t whal_ppdu_desc_tlv14a_at0[WHAL_PPDU_DESC_TYPES];
extern const uint16_t whal_ppdu_desc_zero_pad_offset[WHAL_PPDU_DESC_TYPES]; /* 0, reset by the set-up */
extern const uint16_t whal_ppdu_desc_tlv046_offset[WHAL_PPDU_DESC_TYPES];   /* 8 */
extern const uint16_t whal_ppdu_desc_tlv047_offset[WHAL_PPDU_DESC_TYPES];   /* 48 per user */
extern const uint16_t whal_ppdu_desc_tlv03c_offset[WHAL_PPDU_DESC_TYPES];   /* 16 */
extern const uint16_t whal_ppdu_desc_tlv03d_offset[WHAL_PPDU_DESC_TYPES];   /* 56 per user */
extern const uint16_t whal_ppdu_desc_tlv164_offset[WHAL_PPDU_DESC_TYPES];   /* 8 */
extern const uint8_t whal_ppdu_desc_tlv164_at0[WHAL_PPDU_DESC_TYPES];
extern const uint16_t whal_ppdu_desc_tlv1e2_offset[WHAL_PPDU_DESC_TYPES]; /* 2 x 24 per user */
extern const uint16_t whal_ppdu_desc_tlv1e3_offset[WHAL_PPDU_DESC_TYPES]; /* 2 x 48 per user */
/* The second group of 0x091 TLVs (types 21 and 22). */
extern const uint16_t whal_ppdu_desc_tqm_cmd_part2_offset[WHAL_PPDU_DESC_TYPES];
/* The two-entry 0x09A list of the PPDU set-up's own register writes. */
extern const uint16_t whal_ppdu_desc_reg_write_list_offset[WHAL_PPDU_DESC_TYPES];
/* The two per-link register-write lists (WHAL_PPDU_DESC_LINK_ENTRIES each). */
extern const uint16_t whal_ppdu_desc_link_reg_write0_offset[WHAL_PPDU_DESC_TYPES];
extern const uint16_t whal_ppdu_desc_link_reg_write1_offset[WHAL_PPDU_DESC_TYPES];

/* The early-receive-termination TLVs: the PPDU's 0x1F0 and user 0's 0x1F1. */
extern const uint16_t whal_ppdu_desc_tlv1f0_offset[WHAL_PPDU_DESC_TYPES];
extern const uint16_t whal_ppdu_desc_tlv1f1_offset[WHAL_PPDU_DESC_TYPES];

/* Strides and lengths of the stamped positions. */
#define WHAL_PPDU_DESC_REG_WRITE_LEN 24u
#define WHAL_PPDU_DESC_REG_WRITE_STRIDE 32u
#define WHAL_PPDU_DESC_LINK_ENTRIES 3u /* links 0 to 2 per per-link list */
#define WHAL_PPDU_DESC_091_STRIDE 48u
#define WHAL_PPDU_DESC_09D_STRIDE 48u
#define WHAL_PPDU_DESC_088_STRIDE 240u
#define WHAL_PPDU_DESC_08A_STRIDE 584u
#define WHAL_PPDU_DESC_0AD_STRIDE 192u /* 0x0AD and its 0x0AA */
#define WHAL_PPDU_DESC_0AD_STRIDE_T4 80u
#define WHAL_PPDU_DESC_0AA_STRIDE_T4 112u
#define WHAL_PPDU_DESC_0AE_STRIDE 16u
#define WHAL_PPDU_DESC_10A_STRIDE 64u
#define WHAL_PPDU_DESC_0DB_STRIDE 48u
#define WHAL_PPDU_DESC_149_STRIDE 32u
#define WHAL_PPDU_DESC_1C9_STRIDE 32u
#define WHAL_PPDU_DESC_1A2_STRIDE 64u
#define WHAL_PPDU_DESC_093_STRIDE 80u
#define WHAL_PPDU_DESC_093P2_STRIDE 64u
#define WHAL_PPDU_DESC_047_STRIDE 56u
#define WHAL_PPDU_DESC_03D_STRIDE 64u
#define WHAL_PPDU_DESC_1E2_STRIDE 64u  /* per user; entries 32 apart */
#define WHAL_PPDU_DESC_1E3_STRIDE 112u /* per user; entries 56 apart */
#define WHAL_PPDU_DESC_1F1_STRIDE 24u
#define WHAL_PPDU_DESC_109_STRIDE 48u

/* Users that the type lays out at the per-user position whose user-0 TLV
 * (the first or, for a pair such as 0x0AD and 0x0AA, the second of the
 * pair) lies at TLV offset off: the position's slot count (at most the
 * users the type has room for), 1 for a PPDU-level TLV, 0 when the type
 * lays out nothing there. */
uint32_t whal_ppdu_desc_slots(uint32_t desc_type, uint32_t off);

/* The TLV header of entry idx of a position (table, optional offset-0
 * flags, stride between entries) in the laid-out descriptor desc, or null
 * when the descriptor's type is above 25, has no such position, or lays out
 * no entry idx there. */
uint8_t *whal_ppdu_desc_pos(void *desc, const uint16_t *off_tbl, const uint8_t *at0_tbl, uint32_t stride, uint32_t idx);

#define WHAL_PPDU_DESC_MPDU_ENTRY_LEN 32u /* 0x0A9 header + 24-byte payload */
#define WHAL_PPDU_DESC_0DA_COUNT_MASK 0x3Fu

/* ---- operations ------------------------------------------------------------------ */

/* Maximum users of desc_type (1, 2 or 4).  desc_type above 25 asserts. */
uint32_t whalGetDescNumUser(uint32_t desc_type);
/* Block size in bytes of desc_type.  desc_type above 25 asserts. */
uint32_t whal_xmit_word_table_get(uint32_t desc_type);

/*
 * Lays out the descriptor block desc (whal_xmit_word_table_get(desc_type)
 * bytes) for desc_type with the users first_user .. first_user + n_users - 1.
 * first_user 0: clears the block, writes the header bytes, every PPDU-level
 * TLV, the users' TLVs, padding over the positions of absent users, the MPDU
 * lists and the end TLV.  first_user 1 (types 7 and 8 only, the uplink
 * user): adds that user's TLVs to a block laid out before.  Asserts on a
 * type above 25, n_users of 0 or above the type's room, and any other
 * first_user.
 */
void whal_xmit_ppdu_desc_init(const whal_dev *dev, void *desc, uint32_t desc_type, uint32_t first_user,
                              uint32_t n_users);
