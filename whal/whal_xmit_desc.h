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

#include "whal/whal_dev.h"

/* ---- block and header -------------------------------------------------------------- */

#define WHAL_PPDU_DESC_TYPES 26u
#define WHAL_PPDU_DESC_MAX_TYPE 25u
#define WHAL_PPDU_DESC_HDR_LEN 128u
#define WHAL_PPDU_DESC_TYPE_OFF 8u    /* u8: descriptor type */
#define WHAL_PPDU_DESC_NUSERS_OFF 9u  /* u8: users given to the initialiser */
#define WHAL_PPDU_DESC_ID_OFF 24u     /* u32: descriptor id word (link id in bits 21-23) */
#define WHAL_PPDU_DESC_USER_REC_LEN 44u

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

#define WHAL_TLV_HDR_LEN 8u
#define WHAL_TLV_TAG_SHIFT 1u
#define WHAL_TLV_TAG_MASK 0x1FFu
#define WHAL_TLV_LEN_SHIFT 10u
#define WHAL_TLV_LEN_MASK 0xFFFu
#define WHAL_TLV_LINK_SHIFT 22u
#define WHAL_TLV_LINK_MASK 0x7u
#define WHAL_TLV_FLAG_BIT (1u << 25)
#define WHAL_TLV_USER_SHIFT 26u
#define WHAL_TLV_USER_MASK 0x3Fu

#define WHAL_TLV_TAG_PAD 0x081u
#define WHAL_TLV_TAG_END 0x13Fu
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
/* The two 24-byte register-write positions used with the 0x091 TLV: the one
 * just before the first 0x091 TLV and the one just after the 0x091 group. */
extern const uint16_t whal_ppdu_desc_reg_write0_offset[WHAL_PPDU_DESC_TYPES];
extern const uint16_t whal_ppdu_desc_reg_write1_offset[WHAL_PPDU_DESC_TYPES];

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
