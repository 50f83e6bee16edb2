/*
 * Positions of the PPDU descriptor that the fillers stamp: per type, where
 * the padding TLVs laid out by whal_xmit_ppdu_desc_init lie that become a
 * TLV of their own once a filler uses them (0x1E7, 0x093, 0x03D, ...), and
 * the lookup through which every filler reaches one.
 *
 * Each table is indexed by descriptor type and holds the position's TLV
 * offset (from byte 128); 0 means the type has no such position, unless
 * the position's offset-0 flag table marks it present at offset 0.  Every
 * offset here is one the initialiser lays out as a padding TLV of the
 * position's length; a per-user position is reached only for the users the
 * type lays out there, so a filler never writes into a neighbouring TLV.
 *
 * Callers: the fillers, on the transmit thread that owns the descriptor.
 * The tables are constant; nothing here takes a lock or fails.
 */
#include "whal/whal_xmit_desc.h"

#undef FW_SRC_NAME
#define FW_SRC_NAME "whal_xmit"

uint8_t *whal_ppdu_desc_pos(void *desc, const uint16_t *off_tbl, const uint8_t *at0_tbl, uint32_t stride, uint32_t idx)
{
    auto *blk = static_cast<uint8_t *>(desc);
    const uint32_t type = blk[WHAL_PPDU_DESC_TYPE_OFF];
    if (type > WHAL_PPDU_DESC_MAX_TYPE)
        return nullptr;
    const uint32_t off = off_tbl[type];
    if (off == 0 && (at0_tbl == nullptr || at0_tbl[type] == 0))
        return nullptr;
    if (idx != 0 && idx >= whal_ppdu_desc_slots(type, off))
        return nullptr;
    return blk + WHAL_PPDU_DESC_HDR_LEN + off + idx * stride;
}

/* 48-byte protection position */
const uint16_t whal_ppdu_desc_tlv1e7_offset[WHAL_PPDU_DESC_TYPES] = {0, 1376, 0,    0, 1744, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                     0, 0,    1816, 0, 2376, 0, 0, 0, 0, 0, 0, 0, 0};
/* 8-byte position of type 5 (at offset 0) */
const uint16_t whal_ppdu_desc_tlv16f_offset[WHAL_PPDU_DESC_TYPES] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
/* 16-byte buffer position */
const uint16_t whal_ppdu_desc_tlv1ca_offset[WHAL_PPDU_DESC_TYPES] = {0, 1864, 0, 112, 1800, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                     0, 0,    0, 0,   0,    0, 0, 0, 0, 0, 0, 0, 0};
/* 16-byte position */
const uint16_t whal_ppdu_desc_tlv1f3_offset[WHAL_PPDU_DESC_TYPES] = {0,  344, 0,    56, 1656, 456, 0, 0, 0, 0, 0, 0, 0,
                                                                     96, 0,   1888, 0,  2448, 0,   0, 0, 0, 0, 0, 0, 0};
/* 24-byte position */
const uint16_t whal_ppdu_desc_tlv1b6_offset[WHAL_PPDU_DESC_TYPES] = {
    56, 368, 0, 80, 1624, 480, 0, 336, 0, 136, 416, 136, 136, 64, 0, 296, 56, 296, 56, 296, 56, 976, 0, 416, 736, 0};
/* 32-byte position after the 0x08A TLV */
const uint16_t whal_ppdu_desc_tlv1b7_offset[WHAL_PPDU_DESC_TYPES] = {
    0, 1240, 0, 720, 1680, 1112, 0, 968, 0, 768, 1048, 768, 0, 704, 0, 928, 688, 0, 0, 0, 0, 0, 0, 0, 0, 0};
/* 160-byte position after the 0x08A TLV */
const uint16_t whal_ppdu_desc_tlv1b8_offset[WHAL_PPDU_DESC_TYPES] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 928, 688, 928, 688, 1608, 2248, 1048, 1368, 2008};
/* 8-byte position ahead of the 0x08A TLV */
const uint16_t whal_ppdu_desc_tlv08d_offset[WHAL_PPDU_DESC_TYPES] = {
    88, 640, 0, 0, 0, 512, 336, 368, 0, 168, 448, 168, 0, 0, 0, 328, 88, 328, 88, 328, 88, 1008, 1648, 448, 768, 1408};
/* 24 bytes per user */
const uint16_t whal_ppdu_desc_tlv1c9_offset[WHAL_PPDU_DESC_TYPES] = {440, 0, 0,    0, 0,    0, 0, 0, 0, 0, 0, 0, 0,
                                                                     0,   0, 1064, 0, 2472, 0, 0, 0, 0, 0, 0, 0, 0};
/* 56 bytes per user */
const uint16_t whal_ppdu_desc_tlv1a2_offset[WHAL_PPDU_DESC_TYPES] = {3352, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                     0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
/* 72 bytes per user (at offset 0 in types 8, 9, 11, 12) */
const uint16_t whal_ppdu_desc_tlv093_offset[WHAL_PPDU_DESC_TYPES] = {
    0, 0, 0, 0, 0, 312, 0, 192, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 520, 1000, 280, 520, 1000};
/* 56 bytes per user */
const uint16_t whal_ppdu_desc_tlv093_part2_offset[WHAL_PPDU_DESC_TYPES] = {
    0,    1800, 0, 1536, 312, 1968, 0, 2200, 1736, 1608, 1888, 2008, 3120,
    1408, 0,    0, 0,    0,   0,    0, 0,    2864, 4464, 2016, 2768, 4272};
/* zero-length marker (at offset 0 in types 0, 3, 13 to 20) */
const uint16_t whal_ppdu_desc_tlv14a_offset[WHAL_PPDU_DESC_TYPES] = {
    0, 280, 0, 0, 0, 392, 280, 272, 80, 80, 360, 80, 80, 0, 0, 0, 0, 0, 0, 0, 0, 680, 1320, 360, 680, 1320};
/* zero-length position after the 0x09D TLV */
const uint16_t whal_ppdu_desc_zero_pad_offset[WHAL_PPDU_DESC_TYPES] = {0,  336, 0, 0, 1616, 448, 0, 328, 0, 0, 0, 0, 0,
                                                                       56, 0,   0, 0, 0,    0,   0, 0,   0, 0, 0, 0, 0};
/* 8-byte position */
const uint16_t whal_ppdu_desc_tlv046_offset[WHAL_PPDU_DESC_TYPES] = {
    368, 1304, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1248, 0, 0, 0, 992, 992, 0, 1120, 0, 1120, 0, 0, 0, 0, 0};
/* 48 bytes per user */
const uint16_t whal_ppdu_desc_tlv047_offset[WHAL_PPDU_DESC_TYPES] = {
    384, 1320, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1264, 0, 0, 0, 1008, 1008, 0, 1136, 0, 1136, 0, 0, 0, 0, 0};
/* 16-byte position */
const uint16_t whal_ppdu_desc_tlv03c_offset[WHAL_PPDU_DESC_TYPES] = {
    0, 192, 0, 0, 0, 224, 192, 1272, 0, 1872, 192, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 368, 720, 192, 368, 720};
/* 56 bytes per user */
const uint16_t whal_ppdu_desc_tlv03d_offset[WHAL_PPDU_DESC_TYPES] = {
    0, 216, 0, 0, 0, 248, 216, 1296, 0, 1896, 216, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 392, 744, 216, 392, 744};
/* 8-byte link counter (at offset 0 in types 1, 6, 7, 10, 21 to 25) */
const uint16_t whal_ppdu_desc_tlv164_offset[WHAL_PPDU_DESC_TYPES] = {0, 0, 0, 0, 0, 32, 0, 0, 0, 1680, 0, 0, 0,
                                                                     0, 0, 0, 0, 0, 0,  0, 0, 0, 0,    0, 0, 0};
/* two 24-byte entries per user */
const uint16_t whal_ppdu_desc_tlv1e2_offset[WHAL_PPDU_DESC_TYPES] = {0, 16, 0, 0, 0, 48, 16, 16, 0,  1696, 16, 0,  0,
                                                                     0, 0,  0, 0, 0, 0,  0,  0,  16, 16,   16, 16, 16};
/* two 48-byte entries per user */
const uint16_t whal_ppdu_desc_tlv1e3_offset[WHAL_PPDU_DESC_TYPES] = {
    0, 80, 0, 0, 0, 112, 80, 80, 0, 1760, 80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 144, 272, 80, 144, 272};
/* second 0x091 group */
const uint16_t whal_ppdu_desc_tqm_cmd_part2_offset[WHAL_PPDU_DESC_TYPES] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2024, 2824, 0, 0, 0};
/* two 24-byte 0x09A entries */
const uint16_t whal_ppdu_desc_reg_write_list_offset[WHAL_PPDU_DESC_TYPES] = {
    0,    1432, 0, 1024, 0,    0,    0,    1360, 0,    1072, 1352, 1072, 168,
    1008, 0,    0, 1064, 1120, 1248, 1120, 1360, 1800, 0,    1480, 1800, 0};
/* first per-link list */
const uint16_t whal_ppdu_desc_link_reg_write0_offset[WHAL_PPDU_DESC_TYPES] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2440, 0, 0, 2440};
/* second per-link list */
const uint16_t whal_ppdu_desc_link_reg_write1_offset[WHAL_PPDU_DESC_TYPES] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2536, 0, 0, 2536};
const uint8_t whal_ppdu_desc_tlv16f_at0[WHAL_PPDU_DESC_TYPES] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
                                                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const uint8_t whal_ppdu_desc_tlv093_at0[WHAL_PPDU_DESC_TYPES] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 1,
                                                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const uint8_t whal_ppdu_desc_tlv14a_at0[WHAL_PPDU_DESC_TYPES] = {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const uint8_t whal_ppdu_desc_tlv164_at0[WHAL_PPDU_DESC_TYPES] = {0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0,
                                                                 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1};

/* The early-receive-termination TLVs of the trigger-based types: the
 * PPDU's 0x1F0 TLV and the 0x1F1 TLV of user 0 (24 bytes per user). */
const uint16_t whal_ppdu_desc_tlv1f0_offset[WHAL_PPDU_DESC_TYPES] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1768, 1768, 2304, 2432, 3040, 3280, 0, 0, 2320, 3360, 5440};
const uint16_t whal_ppdu_desc_tlv1f1_offset[WHAL_PPDU_DESC_TYPES] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1792, 1792, 2328, 2456, 3064, 3304, 0, 0, 2344, 3384, 5464};
