/*
 * PPDU descriptor layout: the per-type tables and the initialiser that
 * writes every TLV header of a fresh descriptor.
 *
 * The transmit path calls whal_xmit_ppdu_desc_init once per PPDU, on its
 * own transmit thread, before any filler touches the block: first with
 * first_user 0 and all the PPDU's users, and for the uplink MU-EDCA types a
 * second time with first_user 1 to add the uplink user.  The initialiser
 * never allocates and takes no lock; it is table driven: one bulk clear,
 * then one read-modify-write of a header word per TLV.
 *
 * Each type's layout is kept as two lists.  The PPDU-level list holds every
 * TLV written once per descriptor (tag 0x081 for the padding positions that
 * fillers later re-tag in place).  The user-group list holds the per-user
 * positions: user u's TLV (or pair of TLVs) lies u strides after user 0's.
 * Positions of users the PPDU does not carry are covered by one padding TLV
 * per group, so that the MAC walks a contiguous TLV chain.  The MPDU lists,
 * the class blocks of type 0, the MPDU positions of type 6 and the final
 * padding area are written from their own tables.
 *
 * Every header, the late-stamped padding positions included, carries the
 * MAC's hardware link id from the handle: the descriptor id word that will
 * carry it too is still clear while the block is laid out.  Absent users'
 * peer and rate pairs (0x0AD, 0x0AA) and the uplink 0x149 position are
 * covered by padding like every other per-user position, so no zero word is
 * left inside the chain where a user is missing.
 *
 * What this initialiser refuses (all internal misuse, so it asserts):
 *  - a type above 25, no user, more users than the type allows;
 *  - two users for types 11 and 16, whose per-user positions (the 0x0DB TLV
 *    of type 11, every position of type 16) have room for one user only;
 *  - a non-zero first_user other than the uplink user 1 of types 7 and 8
 *    (for the others, adding users later would have to move PPDU-level TLVs
 *    onto their neighbours).  A call with first_user 1 adds that user's
 *    TLVs and leaves the PPDU-level TLVs where the first call put them.
 */
#include "whal/whal_xmit_desc.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"

/* The descriptor code belongs to the transmit module, whose name its
 * assertion records carry. */
#undef FW_SRC_NAME
#define FW_SRC_NAME "whal_xmit"

#define WHAL_ARRAY_LEN(a) static_cast<uint16_t>(sizeof(a) / sizeof((a)[0]))

namespace {

/* A TLV header as the hardware defines it: the low word carries the fields,
 * the high word is reserved. */
struct tlv_32_hdr {
    uint32_t w0;
    uint32_t w1;
};
static_assert(sizeof(tlv_32_hdr) == WHAL_TLV_HDR_LEN, "TLV header is 64 bits");

/* One TLV written once per descriptor. */
struct whal_desc_tlv {
    uint16_t off; /* TLV offset (from byte 128) */
    uint16_t tag;
    uint16_t len; /* payload bytes */
};

/* One per-user position: user u (user_base <= u < user_base + slots) has
 * its TLV at off + (u - user_base) * stride, and, when tag1 is not 0, a
 * second TLV right after the first. */
struct whal_desc_user_grp {
    uint16_t off;
    uint16_t stride;
    uint16_t tag0;
    uint16_t len0;
    uint16_t tag1;
    uint16_t len1;
    uint8_t slots;
    uint8_t user_base;
};

struct whal_desc_layout {
    const whal_desc_tlv *tlv;
    uint16_t n_tlv;
    const whal_desc_user_grp *grp;
    uint16_t n_grp;
};

/* Payload lengths of one 440-byte class block of type 0 (six in a row). */
constexpr uint8_t k_class_block_len[] = {8, 32, 16, 8, 8, 8, 64, 8, 8, 8, 8, 8, 32, 8, 8, 16, 32, 0, 0, 0};
#define WHAL_PPDU_DESC_CLASS_BLOCKS 6u
#define WHAL_PPDU_DESC_CLASS_BLOCK_LEN 440u
#define WHAL_PPDU_DESC_T0_CLASS_OFF 632u

constexpr uint32_t class_block_bytes()
{
    uint32_t n = 0;
    for (uint8_t len : k_class_block_len)
        n += WHAL_TLV_HDR_LEN + len;
    return n;
}
static_assert(class_block_bytes() == WHAL_PPDU_DESC_CLASS_BLOCK_LEN, "type-0 class block size");

/* ---- per-type layouts --------------------------------------------------------------- */

/* type 0 */
const whal_desc_tlv k_tlv_0[] = {
    {0, 0x081, 0},     {8, 0x09D, 40},   {56, 0x081, 24},  {88, 0x081, 8},    {104, 0x088, 232},
    {344, 0x081, 8},   {360, 0x14C, 0},  {368, 0x081, 8},  {384, 0x081, 48},  {440, 0x081, 24},
    {472, 0x081, 24},  {584, 0x0A4, 40}, {3272, 0x0DA, 8}, {3288, 0x14D, 0},  {3296, 0x115, 0},
    {3352, 0x081, 56}, {3416, 0x0D7, 0}, {3424, 0x081, 8}, {3440, 0x081, 24},
};
const whal_desc_user_grp k_grp_0[] = {
    {504, 80, 0x0AD, 72, 0x000, 0, 1, 0},
    {3304, 48, 0x0DB, 40, 0x000, 0, 1, 0},
};
/* type 1 */
const whal_desc_tlv k_tlv_1[] = {
    {0, 0x081, 8},     {16, 0x081, 24},   {48, 0x081, 24},   {80, 0x081, 48},   {136, 0x081, 48},  {192, 0x081, 16},
    {216, 0x081, 56},  {280, 0x081, 0},   {288, 0x09D, 40},  {336, 0x081, 0},   {344, 0x081, 16},  {368, 0x081, 24},
    {400, 0x088, 232}, {640, 0x081, 8},   {656, 0x08A, 576}, {1240, 0x081, 32}, {1280, 0x081, 8},  {1296, 0x14C, 0},
    {1304, 0x081, 8},  {1320, 0x081, 48}, {1376, 0x081, 48}, {1432, 0x081, 24}, {1464, 0x081, 24}, {1496, 0x081, 24},
    {1576, 0x081, 24}, {1800, 0x081, 56}, {1864, 0x081, 16}, {1968, 0x0DA, 8},  {2032, 0x081, 56}, {2096, 0x0D7, 0},
    {2336, 0x109, 40}, {2384, 0x115, 0},
};
const whal_desc_user_grp k_grp_1[] = {
    {1528, 48, 0x091, 40, 0x000, 0, 1, 0},   {1608, 80, 0x0AD, 72, 0x000, 0, 1, 0},
    {1688, 112, 0x0AA, 104, 0x000, 0, 1, 0}, {1888, 16, 0x0AE, 8, 0x000, 0, 1, 0},
    {1904, 64, 0x10A, 56, 0x000, 0, 1, 0},   {1984, 48, 0x0DB, 40, 0x000, 0, 1, 0},
};
/* type 2 */
const whal_desc_tlv k_tlv_2[] = {
    {0, 0x081, 16},
    {8, 0x081, 0},
};
/* type 3 */
const whal_desc_tlv k_tlv_3[] = {
    {0, 0x081, 0},     {8, 0x09D, 40},    {56, 0x081, 16},  {80, 0x081, 24},   {112, 0x081, 16},  {136, 0x08A, 576},
    {720, 0x081, 32},  {760, 0x088, 232}, {1000, 0x081, 8}, {1016, 0x14C, 0},  {1024, 0x081, 24}, {1056, 0x081, 24},
    {1088, 0x081, 24}, {1168, 0x081, 24}, {1472, 0x0DA, 8}, {1536, 0x081, 56}, {1600, 0x0D7, 0},  {1608, 0x081, 56},
    {1672, 0x116, 0},  {1912, 0x109, 40}, {1960, 0x115, 0},
};
const whal_desc_user_grp k_grp_3[] = {
    {1120, 48, 0x091, 40, 0x000, 0, 1, 0},   {1200, 80, 0x0AD, 72, 0x000, 0, 1, 0},
    {1280, 112, 0x0AA, 104, 0x000, 0, 1, 0}, {1392, 16, 0x0AE, 8, 0x000, 0, 1, 0},
    {1408, 64, 0x10A, 56, 0x000, 0, 1, 0},   {1488, 48, 0x0DB, 40, 0x000, 0, 1, 0},
};
/* type 4 */
const whal_desc_tlv k_tlv_4[] = {
    {8, 0x09D, 40},    {568, 0x088, 232}, {808, 0x08A, 576}, {1616, 0x081, 0},  {1624, 0x081, 24}, {1656, 0x081, 16},
    {1680, 0x081, 32}, {1720, 0x081, 8},  {1736, 0x14C, 0},  {1744, 0x081, 48}, {1800, 0x081, 16}, {1824, 0x0DA, 8},
    {1936, 0x081, 56}, {2000, 0x0D7, 0},  {2008, 0x14D, 0},  {2480, 0x115, 0},
};
const whal_desc_user_grp k_grp_4[] = {
    {56, 16, 0x0AE, 8, 0x000, 0, 2, 0},    {88, 32, 0x081, 24, 0x000, 0, 2, 0},
    {152, 80, 0x0AD, 72, 0x000, 0, 2, 0},  {312, 64, 0x081, 56, 0x000, 0, 2, 0},
    {440, 64, 0x10A, 56, 0x000, 0, 2, 0},  {1392, 112, 0x0AA, 104, 0x000, 0, 2, 0},
    {1840, 48, 0x0DB, 40, 0x000, 0, 2, 0},
};
/* type 5 */
const whal_desc_tlv k_tlv_5[] = {
    {0, 0x081, 8},      {16, 0x081, 8},    {32, 0x081, 8},   {48, 0x081, 24},   {80, 0x081, 24},   {112, 0x081, 48},
    {168, 0x081, 48},   {224, 0x081, 16},  {248, 0x081, 56}, {312, 0x081, 72},  {392, 0x081, 0},   {400, 0x09D, 40},
    {448, 0x081, 0},    {456, 0x081, 16},  {480, 0x081, 24}, {512, 0x081, 8},   {528, 0x08A, 576}, {1112, 0x081, 32},
    {1152, 0x088, 232}, {1392, 0x081, 8},  {1408, 0x14C, 0}, {1416, 0x081, 24}, {1448, 0x081, 8},  {1464, 0x081, 24},
    {1496, 0x081, 24},  {1576, 0x081, 24}, {1880, 0x0DA, 8}, {1944, 0x0D7, 0},  {1952, 0x081, 8},  {1968, 0x081, 56},
    {2032, 0x116, 0},
};
const whal_desc_user_grp k_grp_5[] = {
    {1528, 48, 0x091, 40, 0x000, 0, 1, 0},   {1608, 80, 0x0AD, 72, 0x000, 0, 1, 0},
    {1688, 112, 0x0AA, 104, 0x000, 0, 1, 0}, {1800, 16, 0x0AE, 8, 0x000, 0, 1, 0},
    {1816, 64, 0x10A, 56, 0x000, 0, 1, 0},   {1896, 48, 0x0DB, 40, 0x000, 0, 1, 0},
};
/* type 6 */
const whal_desc_tlv k_tlv_6[] = {
    {0, 0x081, 8},    {16, 0x081, 24},  {48, 0x081, 24},  {80, 0x081, 48},  {136, 0x081, 48},   {192, 0x081, 16},
    {216, 0x081, 56}, {280, 0x081, 0},  {288, 0x09D, 40}, {336, 0x081, 8},  {352, 0x08A, 576},  {936, 0x088, 232},
    {1176, 0x081, 8}, {1192, 0x14C, 0}, {1472, 0x0DA, 8}, {1536, 0x0D7, 0}, {3600, 0x081, 136}, {3744, 0x115, 0},
};
const whal_desc_user_grp k_grp_6[] = {
    {1200, 80, 0x0AD, 72, 0x000, 0, 1, 0}, {1280, 112, 0x0AA, 104, 0x000, 0, 1, 0},
    {1392, 16, 0x0AE, 8, 0x000, 0, 1, 0},  {1408, 64, 0x10A, 56, 0x000, 0, 1, 0},
    {1488, 48, 0x0DB, 40, 0x000, 0, 1, 0},
};
/* type 7 */
const whal_desc_tlv k_tlv_7[] = {
    {0, 0x081, 8},     {16, 0x081, 24},    {48, 0x081, 24},   {80, 0x081, 48},   {136, 0x081, 48},  {192, 0x081, 72},
    {272, 0x081, 0},   {280, 0x09D, 40},   {328, 0x081, 0},   {336, 0x081, 24},  {368, 0x081, 8},   {384, 0x08A, 576},
    {968, 0x081, 32},  {1008, 0x088, 232}, {1248, 0x081, 8},  {1264, 0x14C, 0},  {1272, 0x081, 16}, {1296, 0x081, 56},
    {1360, 0x081, 24}, {1392, 0x081, 24},  {1424, 0x081, 24}, {1504, 0x081, 24}, {2080, 0x0DA, 8},  {2176, 0x0D7, 0},
    {2184, 0x081, 8},  {2200, 0x081, 56},  {2264, 0x116, 0},  {2504, 0x109, 40},
};
const whal_desc_user_grp k_grp_7[] = {
    {1456, 48, 0x091, 40, 0x000, 0, 1, 0}, {1536, 192, 0x0AD, 72, 0x0AA, 104, 2, 0},
    {1920, 16, 0x0AE, 8, 0x000, 0, 2, 0},  {1952, 64, 0x10A, 56, 0x000, 0, 2, 0},
    {2096, 48, 0x0DB, 40, 0x000, 0, 1, 0}, {2144, 32, 0x149, 24, 0x000, 0, 1, 1},
};
/* type 8 */
const whal_desc_tlv k_tlv_8[] = {
    {0, 0x081, 72},    {80, 0x081, 0},    {88, 0x09D, 40},   {136, 0x08A, 576}, {720, 0x088, 232},
    {960, 0x081, 24},  {1040, 0x081, 24}, {1616, 0x0DA, 8},  {1712, 0x0D7, 0},  {1720, 0x081, 8},
    {1736, 0x081, 56}, {1800, 0x116, 0},  {2040, 0x109, 40},
};
const whal_desc_user_grp k_grp_8[] = {
    {992, 48, 0x091, 40, 0x000, 0, 1, 0},  {1072, 192, 0x0AD, 72, 0x0AA, 104, 2, 0},
    {1456, 16, 0x0AE, 8, 0x000, 0, 2, 0},  {1488, 64, 0x10A, 56, 0x000, 0, 2, 0},
    {1632, 48, 0x0DB, 40, 0x000, 0, 1, 0}, {1680, 32, 0x149, 24, 0x000, 0, 1, 1},
};
/* type 9 */
const whal_desc_tlv k_tlv_9[] = {
    {0, 0x081, 72},    {80, 0x081, 0},    {88, 0x09D, 40},   {136, 0x081, 24},  {168, 0x081, 8},   {184, 0x08A, 576},
    {768, 0x081, 32},  {808, 0x088, 232}, {1048, 0x081, 8},  {1064, 0x14C, 0},  {1072, 0x081, 24}, {1104, 0x081, 24},
    {1136, 0x081, 24}, {1216, 0x081, 24}, {1520, 0x0DA, 8},  {1584, 0x0D7, 0},  {1592, 0x081, 8},  {1608, 0x081, 56},
    {1672, 0x116, 0},  {1680, 0x081, 8},  {1696, 0x081, 24}, {1728, 0x081, 24}, {1760, 0x081, 48}, {1816, 0x081, 48},
    {1872, 0x081, 16}, {1896, 0x081, 56},
};
const whal_desc_user_grp k_grp_9[] = {
    {1168, 48, 0x091, 40, 0x000, 0, 1, 0},   {1248, 80, 0x0AD, 72, 0x000, 0, 1, 0},
    {1328, 112, 0x0AA, 104, 0x000, 0, 1, 0}, {1440, 16, 0x0AE, 8, 0x000, 0, 1, 0},
    {1456, 64, 0x10A, 56, 0x000, 0, 1, 0},   {1536, 48, 0x0DB, 40, 0x000, 0, 1, 0},
};
/* type 10 */
const whal_desc_tlv k_tlv_10[] = {
    {0, 0x081, 8},    {16, 0x081, 24},   {48, 0x081, 24},   {80, 0x081, 48},    {136, 0x081, 48},
    {192, 0x081, 16}, {216, 0x081, 56},  {360, 0x081, 0},   {368, 0x09D, 40},   {416, 0x081, 24},
    {448, 0x081, 8},  {464, 0x08A, 576}, {1048, 0x081, 32}, {1088, 0x088, 232}, {1328, 0x081, 8},
    {1344, 0x14C, 0}, {1352, 0x081, 24}, {1384, 0x081, 24}, {1416, 0x081, 24},  {1496, 0x081, 24},
    {1800, 0x0DA, 8}, {1864, 0x0D7, 0},  {1872, 0x081, 8},  {1888, 0x081, 56},  {1952, 0x116, 0},
};
const whal_desc_user_grp k_grp_10[] = {
    {1448, 48, 0x091, 40, 0x000, 0, 1, 0},   {1528, 80, 0x0AD, 72, 0x000, 0, 1, 0},
    {1608, 112, 0x0AA, 104, 0x000, 0, 1, 0}, {1720, 16, 0x0AE, 8, 0x000, 0, 1, 0},
    {1736, 64, 0x10A, 56, 0x000, 0, 1, 0},   {1816, 48, 0x0DB, 40, 0x000, 0, 1, 0},
};
/* type 11 */
const whal_desc_tlv k_tlv_11[] = {
    {0, 0x081, 72},    {80, 0x081, 0},    {88, 0x09D, 40},   {136, 0x081, 24},  {168, 0x081, 8},
    {184, 0x08A, 576}, {768, 0x081, 32},  {808, 0x088, 232}, {1048, 0x081, 8},  {1064, 0x14C, 0},
    {1072, 0x081, 24}, {1104, 0x081, 24}, {1136, 0x081, 24}, {1216, 0x081, 24}, {1248, 0x081, 8},
    {1920, 0x0DA, 8},  {1984, 0x0D7, 0},  {1992, 0x081, 8},  {2008, 0x081, 56}, {2072, 0x116, 0},
};
const whal_desc_user_grp k_grp_11[] = {
    {1168, 48, 0x091, 40, 0x000, 0, 1, 0},    {1264, 56, 0x081, 48, 0x000, 0, 2, 0},
    {1376, 192, 0x0AD, 72, 0x0AA, 104, 2, 0}, {1760, 16, 0x0AE, 8, 0x000, 0, 2, 0},
    {1792, 64, 0x10A, 56, 0x000, 0, 2, 0},    {1936, 48, 0x0DB, 40, 0x000, 0, 1, 0},
};
/* type 12 */
const whal_desc_tlv k_tlv_12[] = {
    {0, 0x081, 72},   {80, 0x081, 0},   {88, 0x09D, 40},   {136, 0x081, 24},   {168, 0x081, 24},
    {200, 0x081, 24}, {232, 0x081, 24}, {312, 0x081, 24},  {2792, 0x088, 232}, {3032, 0x0DA, 8},
    {3096, 0x0D7, 0}, {3104, 0x081, 8}, {3120, 0x081, 56}, {3184, 0x116, 0},
};
const whal_desc_user_grp k_grp_12[] = {
    {264, 48, 0x091, 40, 0x000, 0, 1, 0}, {344, 16, 0x0AE, 8, 0x000, 0, 1, 0},   {360, 80, 0x0AD, 72, 0x000, 0, 1, 0},
    {440, 64, 0x10A, 56, 0x000, 0, 1, 0}, {3048, 48, 0x0DB, 40, 0x000, 0, 1, 0},
};
/* type 13 */
const whal_desc_tlv k_tlv_13[] = {
    {0, 0x081, 0},    {8, 0x09D, 40},    {56, 0x081, 0},   {64, 0x081, 24},   {96, 0x081, 16},   {120, 0x08A, 576},
    {704, 0x081, 32}, {744, 0x088, 232}, {984, 0x081, 8},  {1000, 0x14C, 0},  {1008, 0x081, 24}, {1040, 0x081, 24},
    {1344, 0x0DA, 8}, {1408, 0x081, 56}, {1472, 0x0D7, 0}, {1712, 0x109, 40}, {1760, 0x115, 0},
};
const whal_desc_user_grp k_grp_13[] = {
    {1072, 80, 0x0AD, 72, 0x000, 0, 1, 0}, {1152, 112, 0x0AA, 104, 0x000, 0, 1, 0},
    {1264, 16, 0x0AE, 8, 0x000, 0, 1, 0},  {1280, 64, 0x10A, 56, 0x000, 0, 1, 0},
    {1360, 48, 0x0DB, 40, 0x000, 0, 1, 0},
};
/* type 14 */
const whal_desc_tlv k_tlv_14[] = {
    {0, 0x081, 0},    {8, 0x09D, 40},   {56, 0x08A, 576},  {640, 0x088, 232},
    {1152, 0x0DA, 8}, {1216, 0x0D7, 0}, {1456, 0x109, 40}, {1504, 0x115, 0},
};
const whal_desc_user_grp k_grp_14[] = {
    {880, 80, 0x0AD, 72, 0x000, 0, 1, 0},  {960, 112, 0x0AA, 104, 0x000, 0, 1, 0}, {1072, 16, 0x0AE, 8, 0x000, 0, 1, 0},
    {1088, 64, 0x10A, 56, 0x000, 0, 1, 0}, {1168, 48, 0x0DB, 40, 0x000, 0, 1, 0},
};
/* type 15 */
const whal_desc_tlv k_tlv_15[] = {
    {0, 0x081, 0},     {8, 0x09D, 40},    {56, 0x088, 232}, {296, 0x081, 24},  {328, 0x081, 8},   {344, 0x08A, 576},
    {928, 0x081, 32},  {968, 0x081, 8},   {984, 0x14C, 0},  {992, 0x081, 8},   {1008, 0x081, 48}, {1064, 0x081, 24},
    {1096, 0x081, 24}, {1400, 0x0DA, 8},  {1464, 0x0D7, 0}, {1704, 0x115, 0},  {1712, 0x109, 40}, {1760, 0x18A, 48},
    {1768, 0x1F0, 16}, {1816, 0x081, 48}, {1872, 0x081, 8}, {1888, 0x081, 16}, {1912, 0x081, 24},
};
const whal_desc_user_grp k_grp_15[] = {
    {1128, 80, 0x0AD, 72, 0x000, 0, 1, 0}, {1208, 112, 0x0AA, 104, 0x000, 0, 1, 0},
    {1320, 16, 0x0AE, 8, 0x000, 0, 1, 0},  {1336, 64, 0x10A, 56, 0x000, 0, 1, 0},
    {1416, 48, 0x0DB, 40, 0x000, 0, 1, 0}, {1792, 24, 0x1F1, 16, 0x000, 0, 1, 0},
};
/* type 16 */
const whal_desc_tlv k_tlv_16[] = {
    {0, 0x081, 0},     {8, 0x09D, 40},    {56, 0x081, 24},   {88, 0x081, 8},    {104, 0x08A, 576},
    {688, 0x081, 32},  {728, 0x088, 232}, {968, 0x081, 8},   {984, 0x14C, 0},   {992, 0x081, 8},
    {1008, 0x081, 48}, {1064, 0x081, 24}, {1096, 0x081, 24}, {1400, 0x0DA, 8},  {1464, 0x0D7, 0},
    {1704, 0x115, 0},  {1712, 0x109, 40}, {1760, 0x18A, 48}, {1768, 0x1F0, 16},
};
const whal_desc_user_grp k_grp_16[] = {
    {1128, 80, 0x0AD, 72, 0x000, 0, 1, 0}, {1208, 112, 0x0AA, 104, 0x000, 0, 1, 0},
    {1320, 16, 0x0AE, 8, 0x000, 0, 1, 0},  {1336, 64, 0x10A, 56, 0x000, 0, 1, 0},
    {1416, 48, 0x0DB, 40, 0x000, 0, 1, 0}, {1792, 24, 0x1F1, 16, 0x000, 0, 1, 0},
};
/* type 17 */
const whal_desc_tlv k_tlv_17[] = {
    {0, 0x081, 0},     {8, 0x09D, 40},    {56, 0x088, 232}, {296, 0x081, 24},  {328, 0x081, 8},   {344, 0x08A, 576},
    {928, 0x081, 160}, {1096, 0x081, 8},  {1112, 0x14C, 0}, {1120, 0x081, 24}, {1152, 0x081, 24}, {1184, 0x081, 24},
    {1312, 0x081, 24}, {1888, 0x0DA, 8},  {2000, 0x0D7, 0}, {2240, 0x115, 0},  {2248, 0x109, 40}, {2296, 0x18A, 72},
    {2304, 0x1F0, 16}, {2376, 0x081, 48}, {2432, 0x081, 8}, {2448, 0x081, 16},
};
const whal_desc_user_grp k_grp_17[] = {
    {1216, 48, 0x091, 40, 0x000, 0, 2, 0}, {1344, 192, 0x0AD, 72, 0x0AA, 104, 2, 0},
    {1728, 16, 0x0AE, 8, 0x000, 0, 2, 0},  {1760, 64, 0x10A, 56, 0x000, 0, 2, 0},
    {1904, 48, 0x0DB, 40, 0x000, 0, 2, 0}, {2472, 32, 0x081, 24, 0x000, 0, 2, 0},
    {2328, 24, 0x1F1, 16, 0x000, 0, 2, 0},
};
/* type 18 */
const whal_desc_tlv k_tlv_18[] = {
    {0, 0x081, 0},     {8, 0x09D, 40},    {56, 0x081, 24},   {88, 0x081, 8},    {104, 0x08A, 576},
    {688, 0x081, 160}, {856, 0x088, 232}, {1096, 0x081, 8},  {1112, 0x14C, 0},  {1120, 0x081, 8},
    {1248, 0x081, 24}, {1280, 0x081, 24}, {1312, 0x081, 24}, {1440, 0x081, 24}, {2016, 0x0DA, 8},
    {2128, 0x0D7, 0},  {2368, 0x115, 0},  {2376, 0x109, 40}, {2424, 0x18A, 72}, {2432, 0x1F0, 16},
};
const whal_desc_user_grp k_grp_18[] = {
    {1136, 56, 0x081, 48, 0x000, 0, 2, 0},    {1344, 48, 0x091, 40, 0x000, 0, 2, 0},
    {1472, 192, 0x0AD, 72, 0x0AA, 104, 2, 0}, {1856, 16, 0x0AE, 8, 0x000, 0, 2, 0},
    {1888, 64, 0x10A, 56, 0x000, 0, 2, 0},    {2032, 48, 0x0DB, 40, 0x000, 0, 2, 0},
    {2456, 24, 0x1F1, 16, 0x000, 0, 2, 0},
};
/* type 19 */
const whal_desc_tlv k_tlv_19[] = {
    {0, 0x081, 0},     {8, 0x09D, 40},    {56, 0x088, 232},   {296, 0x081, 24},  {328, 0x081, 8},
    {344, 0x08A, 576}, {928, 0x081, 160}, {1096, 0x081, 8},   {1112, 0x14C, 0},  {1120, 0x081, 24},
    {1152, 0x081, 24}, {1184, 0x081, 24}, {1408, 0x081, 24},  {2528, 0x0DA, 8},  {2736, 0x0D7, 0},
    {2976, 0x115, 0},  {2984, 0x109, 40}, {3032, 0x18A, 120}, {3040, 0x1F0, 16},
};
const whal_desc_user_grp k_grp_19[] = {
    {1216, 48, 0x091, 40, 0x000, 0, 4, 0}, {1440, 192, 0x0AD, 72, 0x0AA, 104, 4, 0},
    {2208, 16, 0x0AE, 8, 0x000, 0, 4, 0},  {2272, 64, 0x10A, 56, 0x000, 0, 4, 0},
    {2544, 48, 0x0DB, 40, 0x000, 0, 4, 0}, {3064, 24, 0x1F1, 16, 0x000, 0, 4, 0},
};
/* type 20 */
const whal_desc_tlv k_tlv_20[] = {
    {0, 0x081, 0},     {8, 0x09D, 40},    {56, 0x081, 24},   {88, 0x081, 8},     {104, 0x08A, 576},
    {688, 0x081, 160}, {856, 0x088, 232}, {1096, 0x081, 8},  {1112, 0x14C, 0},   {1120, 0x081, 8},
    {1360, 0x081, 24}, {1392, 0x081, 24}, {1424, 0x081, 24}, {1648, 0x081, 24},  {2768, 0x0DA, 8},
    {2976, 0x0D7, 0},  {3216, 0x115, 0},  {3224, 0x109, 40}, {3272, 0x18A, 120}, {3280, 0x1F0, 16},
};
const whal_desc_user_grp k_grp_20[] = {
    {1136, 56, 0x081, 48, 0x000, 0, 4, 0},    {1456, 48, 0x091, 40, 0x000, 0, 4, 0},
    {1680, 192, 0x0AD, 72, 0x0AA, 104, 4, 0}, {2448, 16, 0x0AE, 8, 0x000, 0, 4, 0},
    {2512, 64, 0x10A, 56, 0x000, 0, 4, 0},    {2784, 48, 0x0DB, 40, 0x000, 0, 4, 0},
    {3304, 24, 0x1F1, 16, 0x000, 0, 4, 0},
};
/* type 21 */
const whal_desc_tlv k_tlv_21[] = {
    {0, 0x081, 8},    {368, 0x081, 16},  {680, 0x081, 0},    {688, 0x09D, 40},   {736, 0x088, 232},
    {976, 0x081, 24}, {1008, 0x081, 8},  {1024, 0x08A, 576}, {1608, 0x081, 160}, {1776, 0x081, 8},
    {1792, 0x14C, 0}, {1800, 0x081, 24}, {1832, 0x081, 24},  {1864, 0x081, 24},  {1896, 0x081, 24},
    {2728, 0x0DA, 8}, {2840, 0x0D7, 0},  {2848, 0x081, 8},   {2992, 0x116, 0},
};
const whal_desc_user_grp k_grp_21[] = {
    {16, 64, 0x081, 24, 0x081, 24, 2, 0},  {144, 112, 0x081, 48, 0x081, 48, 2, 0},
    {392, 64, 0x081, 56, 0x000, 0, 2, 0},  {520, 80, 0x081, 72, 0x000, 0, 2, 0},
    {1928, 48, 0x091, 40, 0x000, 0, 2, 0}, {2024, 48, 0x091, 40, 0x000, 0, 2, 0},
    {2120, 32, 0x081, 24, 0x000, 0, 2, 0}, {2184, 192, 0x0AD, 72, 0x0AA, 104, 2, 0},
    {2568, 16, 0x0AE, 8, 0x000, 0, 2, 0},  {2600, 64, 0x10A, 56, 0x000, 0, 2, 0},
    {2744, 48, 0x0DB, 40, 0x000, 0, 2, 0}, {2864, 64, 0x081, 56, 0x000, 0, 2, 0},
};
/* type 22 */
const whal_desc_tlv k_tlv_22[] = {
    {0, 0x081, 8},     {720, 0x081, 16},   {1320, 0x081, 0},   {1328, 0x09D, 40}, {1376, 0x088, 232}, {1616, 0x081, 24},
    {1648, 0x081, 8},  {1664, 0x08A, 576}, {2248, 0x081, 160}, {2416, 0x081, 8},  {2432, 0x14C, 0},   {2440, 0x081, 24},
    {2472, 0x081, 24}, {2504, 0x081, 24},  {2536, 0x081, 24},  {2568, 0x081, 24}, {2600, 0x081, 24},  {4232, 0x0DA, 8},
    {4440, 0x0D7, 0},  {4448, 0x081, 8},   {4720, 0x116, 0},
};
const whal_desc_user_grp k_grp_22[] = {
    {16, 64, 0x081, 24, 0x081, 24, 4, 0},  {272, 112, 0x081, 48, 0x081, 48, 4, 0},
    {744, 64, 0x081, 56, 0x000, 0, 4, 0},  {1000, 80, 0x081, 72, 0x000, 0, 4, 0},
    {2632, 48, 0x091, 40, 0x000, 0, 4, 0}, {2824, 48, 0x091, 40, 0x000, 0, 4, 0},
    {3016, 32, 0x081, 24, 0x000, 0, 4, 0}, {3144, 192, 0x0AD, 72, 0x0AA, 104, 4, 0},
    {3912, 16, 0x0AE, 8, 0x000, 0, 4, 0},  {3976, 64, 0x10A, 56, 0x000, 0, 4, 0},
    {4248, 48, 0x0DB, 40, 0x000, 0, 4, 0}, {4464, 64, 0x081, 56, 0x000, 0, 4, 0},
};
/* type 23 */
const whal_desc_tlv k_tlv_23[] = {
    {0, 0x081, 8},     {16, 0x081, 24},    {48, 0x081, 24},    {80, 0x081, 48},   {136, 0x081, 48}, {192, 0x081, 16},
    {216, 0x081, 56},  {280, 0x081, 72},   {360, 0x081, 0},    {368, 0x09D, 40},  {416, 0x081, 24}, {448, 0x081, 8},
    {464, 0x08A, 576}, {1048, 0x081, 160}, {1216, 0x088, 232}, {1456, 0x081, 8},  {1472, 0x14C, 0}, {1480, 0x081, 24},
    {1512, 0x081, 24}, {1544, 0x081, 24},  {1624, 0x081, 24},  {1928, 0x0DA, 8},  {1992, 0x0D7, 0}, {2000, 0x081, 8},
    {2016, 0x081, 56}, {2080, 0x116, 0},   {2312, 0x18A, 48},  {2320, 0x1F0, 16},
};
const whal_desc_user_grp k_grp_23[] = {
    {1576, 48, 0x091, 40, 0x000, 0, 1, 0},   {1656, 80, 0x0AD, 72, 0x000, 0, 1, 0},
    {1736, 112, 0x0AA, 104, 0x000, 0, 1, 0}, {1848, 16, 0x0AE, 8, 0x000, 0, 1, 0},
    {1864, 64, 0x10A, 56, 0x000, 0, 1, 0},   {1944, 48, 0x0DB, 40, 0x000, 0, 1, 0},
    {2344, 24, 0x1F1, 16, 0x000, 0, 1, 0},
};
/* type 24 */
const whal_desc_tlv k_tlv_24[] = {
    {0, 0x081, 8},     {368, 0x081, 16},   {680, 0x081, 0},    {688, 0x09D, 40}, {736, 0x081, 24}, {768, 0x081, 8},
    {784, 0x08A, 576}, {1368, 0x081, 160}, {1536, 0x088, 232}, {1776, 0x081, 8}, {1792, 0x14C, 0}, {1800, 0x081, 24},
    {1832, 0x081, 24}, {1864, 0x081, 24},  {1896, 0x081, 24},  {2632, 0x0DA, 8}, {2744, 0x0D7, 0}, {2752, 0x081, 8},
    {2896, 0x116, 0},  {3352, 0x18A, 72},  {3360, 0x1F0, 16},
};
const whal_desc_user_grp k_grp_24[] = {
    {16, 64, 0x081, 24, 0x081, 24, 2, 0},     {144, 112, 0x081, 48, 0x081, 48, 2, 0},
    {392, 64, 0x081, 56, 0x000, 0, 2, 0},     {520, 80, 0x081, 72, 0x000, 0, 2, 0},
    {1928, 48, 0x091, 40, 0x000, 0, 2, 0},    {2024, 32, 0x081, 24, 0x000, 0, 2, 0},
    {2088, 192, 0x0AD, 72, 0x0AA, 104, 2, 0}, {2472, 16, 0x0AE, 8, 0x000, 0, 2, 0},
    {2504, 64, 0x10A, 56, 0x000, 0, 2, 0},    {2648, 48, 0x0DB, 40, 0x000, 0, 2, 0},
    {2768, 64, 0x081, 56, 0x000, 0, 2, 0},    {3384, 24, 0x1F1, 16, 0x000, 0, 2, 0},
};
/* type 25 */
const whal_desc_tlv k_tlv_25[] = {
    {0, 0x081, 8},     {720, 0x081, 16},   {1320, 0x081, 0},   {1328, 0x09D, 40},  {1376, 0x081, 24},
    {1408, 0x081, 8},  {1424, 0x08A, 576}, {2008, 0x081, 160}, {2176, 0x088, 232}, {2416, 0x081, 8},
    {2432, 0x14C, 0},  {2440, 0x081, 24},  {2472, 0x081, 24},  {2504, 0x081, 24},  {2536, 0x081, 24},
    {2568, 0x081, 24}, {2600, 0x081, 24},  {4040, 0x0DA, 8},   {4248, 0x0D7, 0},   {4256, 0x081, 8},
    {4528, 0x116, 0},  {5432, 0x18A, 120}, {5440, 0x1F0, 16},
};
const whal_desc_user_grp k_grp_25[] = {
    {16, 64, 0x081, 24, 0x081, 24, 4, 0},     {272, 112, 0x081, 48, 0x081, 48, 4, 0},
    {744, 64, 0x081, 56, 0x000, 0, 4, 0},     {1000, 80, 0x081, 72, 0x000, 0, 4, 0},
    {2632, 48, 0x091, 40, 0x000, 0, 4, 0},    {2824, 32, 0x081, 24, 0x000, 0, 4, 0},
    {2952, 192, 0x0AD, 72, 0x0AA, 104, 4, 0}, {3720, 16, 0x0AE, 8, 0x000, 0, 4, 0},
    {3784, 64, 0x10A, 56, 0x000, 0, 4, 0},    {4056, 48, 0x0DB, 40, 0x000, 0, 4, 0},
    {4272, 64, 0x081, 56, 0x000, 0, 4, 0},    {5464, 24, 0x1F1, 16, 0x000, 0, 4, 0},
};

const whal_desc_layout k_layout[WHAL_PPDU_DESC_TYPES] = {
    {k_tlv_0, WHAL_ARRAY_LEN(k_tlv_0), k_grp_0, WHAL_ARRAY_LEN(k_grp_0)},
    {k_tlv_1, WHAL_ARRAY_LEN(k_tlv_1), k_grp_1, WHAL_ARRAY_LEN(k_grp_1)},
    {k_tlv_2, WHAL_ARRAY_LEN(k_tlv_2), nullptr, 0},
    {k_tlv_3, WHAL_ARRAY_LEN(k_tlv_3), k_grp_3, WHAL_ARRAY_LEN(k_grp_3)},
    {k_tlv_4, WHAL_ARRAY_LEN(k_tlv_4), k_grp_4, WHAL_ARRAY_LEN(k_grp_4)},
    {k_tlv_5, WHAL_ARRAY_LEN(k_tlv_5), k_grp_5, WHAL_ARRAY_LEN(k_grp_5)},
    {k_tlv_6, WHAL_ARRAY_LEN(k_tlv_6), k_grp_6, WHAL_ARRAY_LEN(k_grp_6)},
    {k_tlv_7, WHAL_ARRAY_LEN(k_tlv_7), k_grp_7, WHAL_ARRAY_LEN(k_grp_7)},
    {k_tlv_8, WHAL_ARRAY_LEN(k_tlv_8), k_grp_8, WHAL_ARRAY_LEN(k_grp_8)},
    {k_tlv_9, WHAL_ARRAY_LEN(k_tlv_9), k_grp_9, WHAL_ARRAY_LEN(k_grp_9)},
    {k_tlv_10, WHAL_ARRAY_LEN(k_tlv_10), k_grp_10, WHAL_ARRAY_LEN(k_grp_10)},
    {k_tlv_11, WHAL_ARRAY_LEN(k_tlv_11), k_grp_11, WHAL_ARRAY_LEN(k_grp_11)},
    {k_tlv_12, WHAL_ARRAY_LEN(k_tlv_12), k_grp_12, WHAL_ARRAY_LEN(k_grp_12)},
    {k_tlv_13, WHAL_ARRAY_LEN(k_tlv_13), k_grp_13, WHAL_ARRAY_LEN(k_grp_13)},
    {k_tlv_14, WHAL_ARRAY_LEN(k_tlv_14), k_grp_14, WHAL_ARRAY_LEN(k_grp_14)},
    {k_tlv_15, WHAL_ARRAY_LEN(k_tlv_15), k_grp_15, WHAL_ARRAY_LEN(k_grp_15)},
    {k_tlv_16, WHAL_ARRAY_LEN(k_tlv_16), k_grp_16, WHAL_ARRAY_LEN(k_grp_16)},
    {k_tlv_17, WHAL_ARRAY_LEN(k_tlv_17), k_grp_17, WHAL_ARRAY_LEN(k_grp_17)},
    {k_tlv_18, WHAL_ARRAY_LEN(k_tlv_18), k_grp_18, WHAL_ARRAY_LEN(k_grp_18)},
    {k_tlv_19, WHAL_ARRAY_LEN(k_tlv_19), k_grp_19, WHAL_ARRAY_LEN(k_grp_19)},
    {k_tlv_20, WHAL_ARRAY_LEN(k_tlv_20), k_grp_20, WHAL_ARRAY_LEN(k_grp_20)},
    {k_tlv_21, WHAL_ARRAY_LEN(k_tlv_21), k_grp_21, WHAL_ARRAY_LEN(k_grp_21)},
    {k_tlv_22, WHAL_ARRAY_LEN(k_tlv_22), k_grp_22, WHAL_ARRAY_LEN(k_grp_22)},
    {k_tlv_23, WHAL_ARRAY_LEN(k_tlv_23), k_grp_23, WHAL_ARRAY_LEN(k_grp_23)},
    {k_tlv_24, WHAL_ARRAY_LEN(k_tlv_24), k_grp_24, WHAL_ARRAY_LEN(k_grp_24)},
    {k_tlv_25, WHAL_ARRAY_LEN(k_tlv_25), k_grp_25, WHAL_ARRAY_LEN(k_grp_25)},
};

/* Writes bits 1-24 and 26-31 of the header at TLV offset off; bit 0, the
 * fillers' flag bit 25 and the reserved upper word are kept. */
inline void tlv_hdr_put(uint8_t *tlv, uint32_t off, uint32_t tag, uint32_t len, uint32_t link, uint32_t user)
{
    uint32_t w;
    memcpy(&w, tlv + off, sizeof(w));
    w = (w & (1u | WHAL_TLV_FLAG_BIT)) | whal_tlv_hdr(tag, len, link, user);
    memcpy(tlv + off, &w, sizeof(w));
}

/* Counts one more 0x0DB TLV in bits 0-5 of the 0x0DA TLV's first payload word. */
inline void user_tlv_count_inc(uint8_t *tlv, uint32_t desc_type)
{
    const uint32_t off = whal_ppdu_desc_tlv0da_offset[desc_type];
    if (off == 0)
        return;
    uint32_t w;
    memcpy(&w, tlv + off + WHAL_TLV_HDR_LEN, sizeof(w));
    w = (w & ~WHAL_PPDU_DESC_0DA_COUNT_MASK) | ((w + 1u) & WHAL_PPDU_DESC_0DA_COUNT_MASK);
    memcpy(tlv + off + WHAL_TLV_HDR_LEN, &w, sizeof(w));
}

void desc_mpdu_lists_put(uint8_t *tlv, uint32_t desc_type, uint32_t link)
{
    const uint32_t lists = whal_ppdu_desc_mpdu_lists[desc_type];
    const uint32_t entries = whal_ppdu_desc_mpdu_entries[desc_type];
    const uint32_t first = whal_ppdu_desc_tlv0a9_offset[desc_type];
    const uint32_t marker = whal_ppdu_desc_tlv108_offset[desc_type];
    /* Type 6 keeps a firmware-built list: its positions stay padding. */
    const uint32_t tag0 = desc_type == WHAL_PPDU_DESC_TYPE_6 ? WHAL_TLV_TAG_PAD : 0x0A9u;
    for (uint32_t l = 0; l < lists; l++) {
        const uint32_t tag = l == 0 ? tag0 : WHAL_TLV_TAG_PAD;
        for (uint32_t e = 0; e < entries; e++)
            tlv_hdr_put(tlv, first + (l * entries + e) * WHAL_PPDU_DESC_MPDU_ENTRY_LEN, tag,
                        WHAL_PPDU_DESC_MPDU_ENTRY_LEN - WHAL_TLV_HDR_LEN, link, 0);
        if (marker != 0)
            tlv_hdr_put(tlv, marker + l * WHAL_TLV_HDR_LEN, 0x108u, 0, link, 0);
    }
}

void desc_class_blocks_put(uint8_t *tlv, uint32_t link)
{
    uint32_t off = WHAL_PPDU_DESC_T0_CLASS_OFF;
    for (uint32_t b = 0; b < WHAL_PPDU_DESC_CLASS_BLOCKS; b++)
        for (uint8_t len : k_class_block_len) {
            tlv_hdr_put(tlv, off, WHAL_TLV_TAG_PAD, len, link, 0);
            off += WHAL_TLV_HDR_LEN + len;
        }
}

/* The final area: a padding TLV over all but the last 8 bytes, then the end
 * TLV; an 8-byte area holds the end TLV alone. */
void desc_final_area_put(uint8_t *tlv, uint32_t desc_type, uint32_t link)
{
    const uint32_t off = whal_ppdu_desc_final_pad_offset[desc_type];
    const uint32_t area = whal_ppdu_desc_final_pad_size[desc_type];
    if (area > WHAL_TLV_HDR_LEN) {
        const uint32_t tlv_len = area - WHAL_TLV_HDR_LEN;
        A_ASSERT_AT((tlv_len >= sizeof(struct tlv_32_hdr)), 10283);
        tlv_hdr_put(tlv, off, WHAL_TLV_TAG_PAD, tlv_len - WHAL_TLV_HDR_LEN, link, 0);
    } else {
        const uint32_t tlv_len = area;
        A_ASSERT_AT((tlv_len >= sizeof(struct tlv_32_hdr)), 10291);
    }
    tlv_hdr_put(tlv, off + area - WHAL_TLV_HDR_LEN, WHAL_TLV_TAG_END, 0, link, 0);
}

/* The TLVs of users first_user .. end - 1 of one group, then one padding
 * TLV over the group's positions from user `end` on. */
void desc_user_grp_put(uint8_t *tlv, uint32_t desc_type, const whal_desc_user_grp &g, uint32_t first_user, uint32_t end,
                       uint32_t link)
{
    for (uint32_t u = first_user; u < end; u++) {
        if (u < g.user_base || u - g.user_base >= g.slots)
            continue;
        const uint32_t off = g.off + (u - g.user_base) * g.stride;
        tlv_hdr_put(tlv, off, g.tag0, g.len0, link, u);
        if (g.tag1 != 0)
            tlv_hdr_put(tlv, off + WHAL_TLV_HDR_LEN + g.len0, g.tag1, g.len1, link, u);
        if (g.tag0 == 0x0DBu)
            user_tlv_count_inc(tlv, desc_type);
    }
    const uint32_t first_unused = (end > g.user_base ? end : g.user_base) - g.user_base;
    if (first_unused < g.slots)
        tlv_hdr_put(tlv, g.off + first_unused * g.stride, WHAL_TLV_TAG_PAD,
                    (g.slots - first_unused) * g.stride - WHAL_TLV_HDR_LEN, link, 0);
}

}  // namespace

uint32_t whalGetDescNumUser(uint32_t desc_type)
{
    A_ASSERT(desc_type <= WHAL_PPDU_DESC_MAX_TYPE);
    return whal_ppdu_desc_num_user[desc_type];
}

uint32_t whal_ppdu_desc_slots(uint32_t desc_type, uint32_t off)
{
    if (desc_type > WHAL_PPDU_DESC_MAX_TYPE)
        return 0;
    const whal_desc_layout &lay = k_layout[desc_type];
    for (uint32_t i = 0; i < lay.n_grp; i++) {
        const whal_desc_user_grp &g = lay.grp[i];
        if (g.off == off || (g.tag1 != 0 && g.off + WHAL_TLV_HDR_LEN + g.len0 == off))
            return g.slots < whal_ppdu_desc_user_room[desc_type] ? g.slots : whal_ppdu_desc_user_room[desc_type];
    }
    for (uint32_t i = 0; i < lay.n_tlv; i++)
        if (lay.tlv[i].off == off)
            return 1;
    return 0;
}

uint32_t whal_xmit_word_table_get(uint32_t desc_type)
{
    A_ASSERT(desc_type <= WHAL_PPDU_DESC_MAX_TYPE);
    return whal_ppdu_desc_size[desc_type];
}

void whal_xmit_ppdu_desc_init(const whal_dev *dev, void *desc, uint32_t desc_type, uint32_t first_user,
                              uint32_t n_users)
{
    A_ASSERT(desc_type <= WHAL_PPDU_DESC_MAX_TYPE);
    A_ASSERT_AT(n_users <= whalGetDescNumUser(desc_type), 9406);
    A_ASSERT(n_users >= 1);
    A_ASSERT(first_user + n_users <= whal_ppdu_desc_user_room[desc_type]);
    A_ASSERT(first_user == 0 || (first_user == 1 && (desc_type == WHAL_PPDU_DESC_SU_UL_MUEDCA ||
                                                     desc_type == WHAL_PPDU_DESC_SU_UL_MUEDCA_AUX_EMLSR)));

    auto *blk = static_cast<uint8_t *>(desc);
    uint8_t *tlv = blk + WHAL_PPDU_DESC_HDR_LEN;
    const uint32_t link = dev->hw_link_id & WHAL_TLV_LINK_MASK;
    const whal_desc_layout &lay = k_layout[desc_type];

    if (first_user == 0) {
        memset(blk, 0, whal_ppdu_desc_size[desc_type]);
        blk[WHAL_PPDU_DESC_TYPE_OFF] = static_cast<uint8_t>(desc_type);
        blk[WHAL_PPDU_DESC_NUSERS_OFF] = static_cast<uint8_t>(n_users);
        for (uint32_t i = 0; i < lay.n_tlv; i++)
            tlv_hdr_put(tlv, lay.tlv[i].off, lay.tlv[i].tag, lay.tlv[i].len, link, 0);
        if (desc_type == WHAL_PPDU_DESC_TYPE_2) {
            desc_final_area_put(tlv, desc_type, link);
            return;
        }
        if (desc_type == WHAL_PPDU_DESC_SU_PDG_BYPASS)
            desc_class_blocks_put(tlv, link);
        /* Type 11's MPDU positions stay zero until a filler writes them. */
        if (desc_type != WHAL_PPDU_DESC_TYPE_11)
            desc_mpdu_lists_put(tlv, desc_type, link);
        desc_final_area_put(tlv, desc_type, link);
    }

    if (whal_ppdu_desc_tqm_cmd_part1_offset[desc_type] != 0) {
        if (whal_ppdu_desc_reg_write0_offset[desc_type] == 0)
            A_ASSERT_AT((0), 10093);
        if (whal_ppdu_desc_reg_write1_offset[desc_type] == 0)
            A_ASSERT_AT((0), 10099);
    }

    const uint32_t end = first_user + n_users;
    for (uint32_t i = 0; i < lay.n_grp; i++)
        desc_user_grp_put(tlv, desc_type, lay.grp[i], first_user, end, link);
}

/* ---- per-type tables -------------------------------------------------------------- */

/* Entries per MPDU list: 7 (64 in type 6, whose list the firmware builds).
 * The offset tables give TLV offsets; 0 means that the type has no such
 * TLV.  Type 6's 0x0A9 entry and type 11's 0x0A9, 0x108 and 0x109 entries
 * locate positions that the initialiser leaves to the MPDU-list filler
 * (padding in type 6, zero in type 11). */

const uint16_t whal_ppdu_desc_size[WHAL_PPDU_DESC_TYPES] = {3776, 2824, 328,  2400, 3096, 2344, 4056, 3032, 2568,
                                                            2264, 2264, 2840, 3496, 2200, 1944, 2376, 2248, 3016,
                                                            2984, 3728, 3968, 3352, 5168, 2800, 4040, 6512};
const uint8_t whal_ppdu_desc_num_user[WHAL_PPDU_DESC_TYPES] = {1, 1, 1, 1, 2, 1, 1, 2, 2, 1, 1, 2, 1,
                                                               1, 1, 1, 2, 2, 2, 4, 4, 2, 4, 1, 2, 4};
const uint8_t whal_ppdu_desc_user_room[WHAL_PPDU_DESC_TYPES] = {1, 1, 1, 1, 2, 1, 1, 2, 2, 1, 1, 1, 1,
                                                                1, 1, 1, 1, 2, 2, 4, 4, 2, 4, 1, 2, 4};
const uint8_t whal_ppdu_desc_mpdu_lists[WHAL_PPDU_DESC_TYPES] = {0, 1, 0, 1, 2, 0, 1, 1, 1, 0, 0, 1, 0,
                                                                 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 2, 4};
const uint32_t whal_ppdu_desc_mpdu_entries[WHAL_PPDU_DESC_TYPES] = {7, 7, 7, 7, 7, 7, 64, 7, 7, 7, 7, 7, 7,
                                                                    7, 7, 7, 7, 7, 7, 7,  7, 7, 7, 7, 7, 7};
const uint16_t whal_ppdu_desc_final_pad_offset[WHAL_PPDU_DESC_TYPES] = {
    3472, 2392, 24,   1968, 2488, 2040, 3752, 2552, 2088, 1960, 1960, 2360, 3192,
    1768, 1512, 1944, 1816, 2536, 2504, 3160, 3400, 3000, 4728, 2368, 3432, 5560};
const uint16_t whal_ppdu_desc_final_pad_size[WHAL_PPDU_DESC_TYPES] = {
    112, 40, 104, 80, 72, 8, 88, 8, 88, 88, 88, 72, 8, 24, 24, 104, 104, 24, 56, 40, 56, 72, 8, 64, 24, 72};
const uint16_t whal_ppdu_desc_trailer_offset[WHAL_PPDU_DESC_TYPES] = {
    3772, 2820, 324,  2396, 3088, 2340, 4052, 3024, 2560, 2260, 2260, 2832, 3492,
    2196, 1940, 2372, 2244, 3008, 2976, 3720, 3960, 3344, 5160, 2796, 4032, 6504};
const uint16_t whal_ppdu_desc_user_rec_offset[WHAL_PPDU_DESC_TYPES] = {
    3600, 2648, 152,  2224, 2872, 2168, 3880, 2808, 2344, 2088, 2088, 2616, 3320,
    2024, 1768, 2200, 2072, 2792, 2760, 3416, 3656, 3128, 4856, 2624, 3816, 6200};
const uint16_t whal_ppdu_desc_tlv09d_offset[WHAL_PPDU_DESC_TYPES] = {
    8, 288, 0, 8, 8, 400, 288, 280, 88, 88, 368, 88, 88, 8, 8, 8, 8, 8, 8, 8, 8, 688, 1328, 368, 688, 1328};
const uint16_t whal_ppdu_desc_tlv088_offset[WHAL_PPDU_DESC_TYPES] = {104, 400,  0,   760,  568,  1152, 936,  1008, 720,
                                                                     808, 1088, 808, 2792, 744,  640,  56,   728,  56,
                                                                     856, 56,   856, 736,  1376, 1216, 1536, 2176};
const uint16_t whal_ppdu_desc_tlv08a_offset[WHAL_PPDU_DESC_TYPES] = {0,   656, 0,   136,  808,  528, 352, 384, 136,
                                                                     184, 464, 184, 0,    120,  56,  344, 104, 344,
                                                                     104, 344, 104, 1024, 1664, 464, 784, 1424};
const uint16_t whal_ppdu_desc_tqm_cmd_part1_offset[WHAL_PPDU_DESC_TYPES] = {
    0, 1528, 0, 1120, 0,    1528, 0,    1456, 992,  1168, 1448, 1168, 264,
    0, 0,    0, 0,    1216, 1344, 1216, 1456, 1928, 2632, 1576, 1928, 2632};
const uint16_t whal_ppdu_desc_tlv0ad_offset[WHAL_PPDU_DESC_TYPES] = {
    504,  1608, 0,    1200, 152,  1608, 1200, 1536, 1072, 1248, 1528, 1376, 360,
    1072, 880,  1128, 1128, 1344, 1472, 1440, 1680, 2184, 3144, 1656, 2088, 2952};
const uint16_t whal_ppdu_desc_tlv0aa_offset[WHAL_PPDU_DESC_TYPES] = {
    0,    1688, 0,    1280, 1392, 1688, 1280, 1616, 1152, 1328, 1608, 1456, 0,
    1152, 960,  1208, 1208, 1424, 1552, 1520, 1760, 2264, 3224, 1736, 2168, 3032};
const uint16_t whal_ppdu_desc_tlv0ae_offset[WHAL_PPDU_DESC_TYPES] = {
    0,    1888, 0,    1392, 56,   1800, 1392, 1920, 1456, 1440, 1720, 1760, 344,
    1264, 1072, 1320, 1320, 1728, 1856, 2208, 2448, 2568, 3912, 1848, 2472, 3720};
const uint16_t whal_ppdu_desc_tlv10a_offset[WHAL_PPDU_DESC_TYPES] = {
    0,    1904, 0,    1408, 440,  1816, 1408, 1952, 1488, 1456, 1736, 1792, 440,
    1280, 1088, 1336, 1336, 1760, 1888, 2272, 2512, 2600, 3976, 1864, 2504, 3784};
const uint16_t whal_ppdu_desc_tlv0da_offset[WHAL_PPDU_DESC_TYPES] = {
    3272, 1968, 0,    1472, 1824, 1880, 1472, 2080, 1616, 1520, 1800, 1920, 3032,
    1344, 1152, 1400, 1400, 1888, 2016, 2528, 2768, 2728, 4232, 1928, 2632, 4040};
const uint16_t whal_ppdu_desc_tlv0db_offset[WHAL_PPDU_DESC_TYPES] = {
    3304, 1984, 0,    1488, 1840, 1896, 1488, 2096, 1632, 1536, 1816, 1936, 3048,
    1360, 1168, 1416, 1416, 1904, 2032, 2544, 2784, 2744, 4248, 1944, 2648, 4056};
const uint16_t whal_ppdu_desc_tlv149_offset[WHAL_PPDU_DESC_TYPES] = {0, 0, 0, 0, 0, 0, 0, 2144, 1680, 0, 0, 0, 0,
                                                                     0, 0, 0, 0, 0, 0, 0, 0,    0,    0, 0, 0, 0};
const uint16_t whal_ppdu_desc_tlv0a9_offset[WHAL_PPDU_DESC_TYPES] = {
    0,    2104, 0,    1680, 2016, 0,    1544, 2272, 1808, 0, 0,    2080, 0,
    1480, 1224, 1472, 1472, 2008, 2136, 2744, 2984, 0,    0, 2088, 2904, 4536};
const uint16_t whal_ppdu_desc_tlv108_offset[WHAL_PPDU_DESC_TYPES] = {
    0,    2328, 0,    1904, 2464, 0,    3592, 2496, 2032, 0, 0, 2304, 0,
    1704, 1448, 1696, 1696, 2232, 2360, 2968, 3208, 0,    0, 0, 0,    0};
const uint16_t whal_ppdu_desc_tlv109_offset[WHAL_PPDU_DESC_TYPES] = {
    0,    2336, 0,    1912, 0,    0,    0,    2504, 2040, 0, 0, 2312, 0,
    1712, 1456, 1712, 1712, 2248, 2376, 2984, 3224, 0,    0, 0, 0,    0};
const uint16_t whal_ppdu_desc_tlv18a_offset[WHAL_PPDU_DESC_TYPES] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1760, 1760, 2296, 2424, 3032, 3272, 0, 0, 2312, 3352, 5432};
const uint16_t whal_ppdu_desc_tlv0a4_offset[WHAL_PPDU_DESC_TYPES] = {584, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                     0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const uint16_t whal_ppdu_desc_tlv0d7_offset[WHAL_PPDU_DESC_TYPES] = {
    3416, 2096, 0,    1600, 2000, 1944, 1536, 2176, 1712, 1584, 1864, 1984, 3096,
    1472, 1216, 1464, 1464, 2000, 2128, 2736, 2976, 2840, 4440, 1992, 2744, 4248};
const uint16_t whal_ppdu_desc_tlv14c_offset[WHAL_PPDU_DESC_TYPES] = {
    360,  1296, 0,   1016, 1736, 1408, 1192, 1264, 0,    1064, 1344, 1064, 0,
    1000, 0,    984, 984,  1112, 1112, 1112, 1112, 1792, 2432, 1472, 1792, 2432};
const uint16_t whal_ppdu_desc_tlv14d_offset[WHAL_PPDU_DESC_TYPES] = {3288, 0, 0, 0, 2008, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                     0,    0, 0, 0, 0,    0, 0, 0, 0, 0, 0, 0, 0};
const uint16_t whal_ppdu_desc_tlv115_offset[WHAL_PPDU_DESC_TYPES] = {
    3296, 2384, 0,    1960, 2480, 0,    3744, 0,    0, 0, 0, 0, 0,
    1760, 1504, 1704, 1704, 2240, 2368, 2976, 3216, 0, 0, 0, 0, 0};
const uint16_t whal_ppdu_desc_tlv116_offset[WHAL_PPDU_DESC_TYPES] = {
    0, 0, 0, 1672, 0, 2032, 0, 2264, 1800, 1672, 1952, 2072, 3184,
    0, 0, 0, 0,    0, 0,    0, 0,    2992, 4720, 2080, 2896, 4528};
const uint16_t whal_ppdu_desc_reg_write0_offset[WHAL_PPDU_DESC_TYPES] = {
    0, 1496, 0, 1088, 0,    1496, 0,    1424, 960,  1136, 1416, 1136, 232,
    0, 0,    0, 0,    1184, 1312, 1184, 1424, 1896, 1616, 1544, 1896, 1376};
const uint16_t whal_ppdu_desc_reg_write1_offset[WHAL_PPDU_DESC_TYPES] = {
    0, 1576, 0, 1168, 0,    1576, 0,    1504, 1040, 1216, 1496, 1216, 312,
    0, 0,    0, 0,    1312, 1440, 1408, 1648, 2120, 3016, 1624, 2024, 2824};
