/*
 * PPDU descriptor layout: every descriptor type against its layout line,
 * the padding of absent users, the uplink user added later, the golden
 * bytes of a whole small descriptor, and the misuse that asserts.
 *
 * Layout lines: "offset: tag/len" with tag "pad" for 0x081 and
 *   xN       N consecutive PPDU-level TLVs
 *   uN       one TLV per user for N users (user u's header carries u)
 *   pN       two TLVs per user for N users
 *   Ku[A B]  K users, each with TLV A then TLV B
 *   Kx[...]  K repeats of a group of PPDU-level TLVs
 * For absent users a per-user run ends in one padding TLV over the rest of
 * the run.  0x149 belongs to user 1; an 0x18A TLV holds 0x1F0 and one
 * 0x1F1 per user.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "tests/platform/plat_test_util.h"
#include "whal/whal_xmit_desc.h"

namespace {

// One line per descriptor type, indexed by the type number. Offsets count from the end of the
// block header, and a TLV takes 8 header bytes plus its length, so "0: pad/8" is followed by 16.
// Where the next offset is larger than that sum, the block has a gap of zero words: in type 10
// pad/56 at 216 ends at 280 but the next TLV is at 360. expected_layout splits on "; " and ": "
// exactly, so the spacing inside the strings matters.
const char *const k_layouts[WHAL_PPDU_DESC_TYPES] = {
    /*  0 */ "0: pad/0; 8: 09D/40; 56: pad/24; 88: pad/8; 104: 088/232; 344: pad/8; 360: 14C/0; 368: pad/8; 384: "
             "pad/48; 440: pad/24x2; 504: 0AD/72; 584: 0A4/40; 632: 6x[pad/8 pad/32 pad/16 pad/8 pad/8 pad/8 pad/64 "
             "pad/8 pad/8 pad/8 pad/8 pad/8 pad/32 pad/8 pad/8 pad/16 pad/32 pad/0 pad/0 pad/0]; 3272: 0DA/8; 3288: "
             "14D/0; 3296: 115/0; 3304: 0DB/40; 3352: pad/56; 3416: 0D7/0; 3424: pad/8; 3440: pad/24; 3472: pad/96; "
             "3576: 13F/0",
    /*  1 */
    "0: pad/8; 16: pad/24x2; 80: pad/48x2; 192: pad/16; 216: pad/56; 280: pad/0; 288: 09D/40; 336: pad/0; 344: pad/16; "
    "368: pad/24; 400: 088/232; 640: pad/8; 656: 08A/576; 1240: pad/32; 1280: pad/8; 1296: 14C/0; 1304: pad/8; 1320: "
    "pad/48x2; 1432: pad/24x3; 1528: 091/40u1; 1576: pad/24; 1608: 0AD/72u1; 1688: 0AA/104u1; 1800: pad/56; 1864: "
    "pad/16; 1888: 0AE/8u1; 1904: 10A/56u1; 1968: 0DA/8; 1984: 0DB/40u1; 2032: pad/56; 2096: 0D7/0; 2104: 0A9/24x7; "
    "2328: 108/0; 2336: 109/40; 2384: 115/0; 2392: pad/24; 2424: 13F/0",
    /*  2 */ "0: pad/16; 24: pad/88; 120: 13F/0",
    /*  3 */
    "0: pad/0; 8: 09D/40; 56: pad/16; 80: pad/24; 112: pad/16; 136: 08A/576; 720: pad/32; 760: 088/232; 1000: pad/8; "
    "1016: 14C/0; 1024: pad/24x3; 1120: 091/40u1; 1168: pad/24; 1200: 0AD/72u1; 1280: 0AA/104u1; 1392: 0AE/8u1; 1408: "
    "10A/56u1; 1472: 0DA/8; 1488: 0DB/40u1; 1536: pad/56; 1600: 0D7/0; 1608: pad/56; 1672: 116/0; 1680: 0A9/24x7; "
    "1904: 108/0; 1912: 109/40; 1960: 115/0; 1968: pad/64; 2040: 13F/0",
    /*  4 */
    "8: 09D/40; 56: 0AE/8u2; 88: pad/24u2; 152: 0AD/72u2; 312: pad/56u2; 440: 10A/56u2; 568: 088/232; 808: 08A/576; "
    "1392: 0AA/104u2; 1616: pad/0; 1624: pad/24; 1656: pad/16; 1680: pad/32; 1720: pad/8; 1736: 14C/0; 1744: pad/48; "
    "1800: pad/16; 1824: 0DA/8; 1840: 0DB/40u2; 1936: pad/56; 2000: 0D7/0; 2008: 14D/0; 2016: 0A9/24x7; 2240: "
    "pad/24x7; 2464: 108/0x2; 2480: 115/0; 2488: pad/56; 2552: 13F/0",
    /*  5 */
    "0: pad/8x3; 48: pad/24x2; 112: pad/48x2; 224: pad/16; 248: pad/56; 312: pad/72; 392: pad/0; 400: 09D/40; 448: "
    "pad/0; 456: pad/16; 480: pad/24; 512: pad/8; 528: 08A/576; 1112: pad/32; 1152: 088/232; 1392: pad/8; 1408: 14C/0; "
    "1416: pad/24; 1448: pad/8; 1464: pad/24x2; 1528: 091/40u1; 1576: pad/24; 1608: 0AD/72u1; 1688: 0AA/104u1; 1800: "
    "0AE/8u1; 1816: 10A/56u1; 1880: 0DA/8; 1896: 0DB/40u1; 1944: 0D7/0; 1952: pad/8; 1968: pad/56; 2032: 116/0; 2040: "
    "13F/0",
    /*  6 */
    "0: pad/8; 16: pad/24x2; 80: pad/48x2; 192: pad/16; 216: pad/56; 280: pad/0; 288: 09D/40; 336: pad/8; 352: "
    "08A/576; 936: 088/232; 1176: pad/8; 1192: 14C/0; 1200: 0AD/72u1; 1280: 0AA/104u1; 1392: 0AE/8u1; 1408: 10A/56u1; "
    "1472: 0DA/8; 1488: 0DB/40u1; 1536: 0D7/0; 1544: pad/24x64; 3592: 108/0; 3600: pad/136; 3744: 115/0; 3752: pad/72; "
    "3832: 13F/0",
    /*  7 */
    "0: pad/8; 16: pad/24x2; 80: pad/48x2; 192: pad/72; 272: pad/0; 280: 09D/40; 328: pad/0; 336: pad/24; 368: pad/8; "
    "384: 08A/576; 968: pad/32; 1008: 088/232; 1248: pad/8; 1264: 14C/0; 1272: pad/16; 1296: pad/56; 1360: pad/24x3; "
    "1456: 091/40u1; 1504: pad/24; 1536: 2u[0AD/72 0AA/104]; 1920: 0AE/8u2; 1952: 10A/56u2; 2080: 0DA/8; 2096: "
    "0DB/40u1; 2144: 149/24; 2176: 0D7/0; 2184: pad/8; 2200: pad/56; 2264: 116/0; 2272: 0A9/24x7; 2496: 108/0; 2504: "
    "109/40; 2552: 13F/0",
    /*  8 */
    "0: pad/72; 80: pad/0; 88: 09D/40; 136: 08A/576; 720: 088/232; 960: pad/24; 992: 091/40u1; 1040: pad/24; 1072: "
    "2u[0AD/72 0AA/104]; 1456: 0AE/8u2; 1488: 10A/56u2; 1616: 0DA/8; 1632: 0DB/40u1; 1680: 149/24; 1712: 0D7/0; 1720: "
    "pad/8; 1736: pad/56; 1800: 116/0; 1808: 0A9/24x7; 2032: 108/0; 2040: 109/40; 2088: pad/72; 2168: 13F/0",
    /*  9 */
    "0: pad/72; 80: pad/0; 88: 09D/40; 136: pad/24; 168: pad/8; 184: 08A/576; 768: pad/32; 808: 088/232; 1048: pad/8; "
    "1064: 14C/0; 1072: pad/24x3; 1168: 091/40u1; 1216: pad/24; 1248: 0AD/72u1; 1328: 0AA/104u1; 1440: 0AE/8u1; 1456: "
    "10A/56u1; 1520: 0DA/8; 1536: 0DB/40u1; 1584: 0D7/0; 1592: pad/8; 1608: pad/56; 1672: 116/0; 1680: pad/8; 1696: "
    "pad/24x2; 1760: pad/48x2; 1872: pad/16; 1896: pad/56; 1960: pad/72; 2040: 13F/0",
    /* 10 */
    "0: pad/8; 16: pad/24x2; 80: pad/48x2; 192: pad/16; 216: pad/56; 360: pad/0; 368: 09D/40; 416: pad/24; 448: pad/8; "
    "464: 08A/576; 1048: pad/32; 1088: 088/232; 1328: pad/8; 1344: 14C/0; 1352: pad/24x3; 1448: 091/40u1; 1496: "
    "pad/24; 1528: 0AD/72u1; 1608: 0AA/104u1; 1720: 0AE/8u1; 1736: 10A/56u1; 1800: 0DA/8; 1816: 0DB/40u1; 1864: 0D7/0; "
    "1872: pad/8; 1888: pad/56; 1952: 116/0; 1960: pad/72; 2040: 13F/0",
    /* 11 */
    "0: pad/72; 80: pad/0; 88: 09D/40; 136: pad/24; 168: pad/8; 184: 08A/576; 768: pad/32; 808: 088/232; 1048: pad/8; "
    "1064: 14C/0; 1072: pad/24x3; 1168: 091/40u1; 1216: pad/24; 1248: pad/8; 1264: pad/48u2; 1376: 2u[0AD/72 0AA/104]; "
    "1760: 0AE/8u2; 1792: 10A/56u2; 1920: 0DA/8; 1936: 0DB/40u1; 1984: 0D7/0; 1992: pad/8; 2008: pad/56; 2072: 116/0; "
    "2360: pad/56; 2424: 13F/0",
    /* 12 */
    "0: pad/72; 80: pad/0; 88: 09D/40; 136: pad/24x4; 264: 091/40u1; 312: pad/24; 344: 0AE/8u1; 360: 0AD/72u1; 440: "
    "10A/56u1; 2792: 088/232; 3032: 0DA/8; 3048: 0DB/40u1; 3096: 0D7/0; 3104: pad/8; 3120: pad/56; 3184: 116/0; 3192: "
    "13F/0",
    /* 13 */
    "0: pad/0; 8: 09D/40; 56: pad/0; 64: pad/24; 96: pad/16; 120: 08A/576; 704: pad/32; 744: 088/232; 984: pad/8; "
    "1000: 14C/0; 1008: pad/24x2; 1072: 0AD/72u1; 1152: 0AA/104u1; 1264: 0AE/8u1; 1280: 10A/56u1; 1344: 0DA/8; 1360: "
    "0DB/40u1; 1408: pad/56; 1472: 0D7/0; 1480: 0A9/24x7; 1704: 108/0; 1712: 109/40; 1760: 115/0; 1768: pad/8; 1784: "
    "13F/0",
    /* 14 */
    "0: pad/0; 8: 09D/40; 56: 08A/576; 640: 088/232; 880: 0AD/72u1; 960: 0AA/104u1; 1072: 0AE/8u1; 1088: 10A/56u1; "
    "1152: 0DA/8; 1168: 0DB/40u1; 1216: 0D7/0; 1224: 0A9/24x7; 1448: 108/0; 1456: 109/40; 1504: 115/0; 1512: pad/8; "
    "1528: 13F/0",
    /* 15 */
    "0: pad/0; 8: 09D/40; 56: 088/232; 296: pad/24; 328: pad/8; 344: 08A/576; 928: pad/32; 968: pad/8; 984: 14C/0; "
    "992: pad/8; 1008: pad/48; 1064: pad/24x2; 1128: 0AD/72u1; 1208: 0AA/104u1; 1320: 0AE/8u1; 1336: 10A/56u1; 1400: "
    "0DA/8; 1416: 0DB/40u1; 1464: 0D7/0; 1472: 0A9/24x7; 1696: 108/0; 1704: 115/0; 1712: 109/40; 1760: 18A/48; 1816: "
    "pad/48; 1872: pad/8; 1888: pad/16; 1912: pad/24; 1944: pad/88; 2040: 13F/0",
    /* 16 */
    "0: pad/0; 8: 09D/40; 56: pad/24; 88: pad/8; 104: 08A/576; 688: pad/32; 728: 088/232; 968: pad/8; 984: 14C/0; 992: "
    "pad/8; 1008: pad/48; 1064: pad/24x2; 1128: 0AD/72u1; 1208: 0AA/104u1; 1320: 0AE/8u1; 1336: 10A/56u1; 1400: 0DA/8; "
    "1416: 0DB/40u1; 1464: 0D7/0; 1472: 0A9/24x7; 1696: 108/0; 1704: 115/0; 1712: 109/40; 1760: 18A/48; 1816: pad/88; "
    "1912: 13F/0",
    /* 17 */
    "0: pad/0; 8: 09D/40; 56: 088/232; 296: pad/24; 328: pad/8; 344: 08A/576; 928: pad/160; 1096: pad/8; 1112: 14C/0; "
    "1120: pad/24x3; 1216: 091/40u2; 1312: pad/24; 1344: 2u[0AD/72 0AA/104]; 1728: 0AE/8u2; 1760: 10A/56u2; 1888: "
    "0DA/8; 1904: 0DB/40u2; 2000: 0D7/0; 2008: 0A9/24x7; 2232: 108/0; 2240: 115/0; 2248: 109/40; 2296: 18A/72; 2376: "
    "pad/48; 2432: pad/8; 2448: pad/16; 2472: pad/24u2; 2536: pad/8; 2552: 13F/0",
    /* 18 */
    "0: pad/0; 8: 09D/40; 56: pad/24; 88: pad/8; 104: 08A/576; 688: pad/160; 856: 088/232; 1096: pad/8; 1112: 14C/0; "
    "1120: pad/8; 1136: pad/48u2; 1248: pad/24x3; 1344: 091/40u2; 1440: pad/24; 1472: 2u[0AD/72 0AA/104]; 1856: "
    "0AE/8u2; 1888: 10A/56u2; 2016: 0DA/8; 2032: 0DB/40u2; 2128: 0D7/0; 2136: 0A9/24x7; 2360: 108/0; 2368: 115/0; "
    "2376: 109/40; 2424: 18A/72; 2504: pad/40; 2552: 13F/0",
    /* 19 */
    "0: pad/0; 8: 09D/40; 56: 088/232; 296: pad/24; 328: pad/8; 344: 08A/576; 928: pad/160; 1096: pad/8; 1112: 14C/0; "
    "1120: pad/24x3; 1216: 091/40u4; 1408: pad/24; 1440: 4u[0AD/72 0AA/104]; 2208: 0AE/8u4; 2272: 10A/56u4; 2528: "
    "0DA/8; 2544: 0DB/40u4; 2736: 0D7/0; 2744: 0A9/24x7; 2968: 108/0; 2976: 115/0; 2984: 109/40; 3032: 18A/120; 3160: "
    "pad/24; 3192: 13F/0",
    /* 20 */
    "0: pad/0; 8: 09D/40; 56: pad/24; 88: pad/8; 104: 08A/576; 688: pad/160; 856: 088/232; 1096: pad/8; 1112: 14C/0; "
    "1120: pad/8; 1136: pad/48u4; 1360: pad/24x3; 1456: 091/40u4; 1648: pad/24; 1680: 4u[0AD/72 0AA/104]; 2448: "
    "0AE/8u4; 2512: 10A/56u4; 2768: 0DA/8; 2784: 0DB/40u4; 2976: 0D7/0; 2984: 0A9/24x7; 3208: 108/0; 3216: 115/0; "
    "3224: 109/40; 3272: 18A/120; 3400: pad/40; 3448: 13F/0",
    /* 21 */
    "0: pad/8; 16: pad/24p2; 144: pad/48p2; 368: pad/16; 392: pad/56u2; 520: pad/72u2; 680: pad/0; 688: 09D/40; 736: "
    "088/232; 976: pad/24; 1008: pad/8; 1024: 08A/576; 1608: pad/160; 1776: pad/8; 1792: 14C/0; 1800: pad/24x4; 1928: "
    "091/40u2; 2024: 091/40u2; 2120: pad/24u2; 2184: 2u[0AD/72 0AA/104]; 2568: 0AE/8u2; 2600: 10A/56u2; 2728: 0DA/8; "
    "2744: 0DB/40u2; 2840: 0D7/0; 2848: pad/8; 2864: pad/56u2; 2992: 116/0; 3000: pad/56; 3064: 13F/0",
    /* 22 */
    "0: pad/8; 16: pad/24p4; 272: pad/48p4; 720: pad/16; 744: pad/56u4; 1000: pad/72u4; 1320: pad/0; 1328: 09D/40; "
    "1376: 088/232; 1616: pad/24; 1648: pad/8; 1664: 08A/576; 2248: pad/160; 2416: pad/8; 2432: 14C/0; 2440: pad/24x6; "
    "2632: 091/40u4; 2824: 091/40u4; 3016: pad/24u4; 3144: 4u[0AD/72 0AA/104]; 3912: 0AE/8u4; 3976: 10A/56u4; 4232: "
    "0DA/8; 4248: 0DB/40u4; 4440: 0D7/0; 4448: pad/8; 4464: pad/56u4; 4720: 116/0; 4728: 13F/0",
    /* 23 */
    "0: pad/8; 16: pad/24x2; 80: pad/48x2; 192: pad/16; 216: pad/56; 280: pad/72; 360: pad/0; 368: 09D/40; 416: "
    "pad/24; 448: pad/8; 464: 08A/576; 1048: pad/160; 1216: 088/232; 1456: pad/8; 1472: 14C/0; 1480: pad/24x3; 1576: "
    "091/40u1; 1624: pad/24; 1656: 0AD/72u1; 1736: 0AA/104u1; 1848: 0AE/8u1; 1864: 10A/56u1; 1928: 0DA/8; 1944: "
    "0DB/40u1; 1992: 0D7/0; 2000: pad/8; 2016: pad/56; 2080: 116/0; 2088: 0A9/24x7; 2312: 18A/48; 2368: pad/48; 2424: "
    "13F/0",
    /* 24 */
    "0: pad/8; 16: pad/24p2; 144: pad/48p2; 368: pad/16; 392: pad/56u2; 520: pad/72u2; 680: pad/0; 688: 09D/40; 736: "
    "pad/24; 768: pad/8; 784: 08A/576; 1368: pad/160; 1536: 088/232; 1776: pad/8; 1792: 14C/0; 1800: pad/24x4; 1928: "
    "091/40u2; 2024: pad/24u2; 2088: 2u[0AD/72 0AA/104]; 2472: 0AE/8u2; 2504: 10A/56u2; 2632: 0DA/8; 2648: 0DB/40u2; "
    "2744: 0D7/0; 2752: pad/8; 2768: pad/56u2; 2896: 116/0; 2904: 0A9/24x7; 3128: pad/24x7; 3352: 18A/72; 3432: pad/8; "
    "3448: 13F/0",
    /* 25 */
    "0: pad/8; 16: pad/24p4; 272: pad/48p4; 720: pad/16; 744: pad/56u4; 1000: pad/72u4; 1320: pad/0; 1328: 09D/40; "
    "1376: pad/24; 1408: pad/8; 1424: 08A/576; 2008: pad/160; 2176: 088/232; 2416: pad/8; 2432: 14C/0; 2440: pad/24x6; "
    "2632: 091/40u4; 2824: pad/24u4; 2952: 4u[0AD/72 0AA/104]; 3720: 0AE/8u4; 3784: 10A/56u4; 4040: 0DA/8; 4056: "
    "0DB/40u4; 4248: 0D7/0; 4256: pad/8; 4272: pad/56u4; 4528: 116/0; 4536: 0A9/24x7; 4760: pad/24x21; 5432: 18A/120; "
    "5560: pad/56; 5624: 13F/0",
};

// The link id goes into bits 22 to 24 of a TLV header, where 5 adds 0x01400000. The golden bytes
// of the type-2 test have this value built in, so changing it here means changing them too.
constexpr uint32_t kLink = 5;
// Size of the largest block, type 25 in k_rows. The shared buffers are sized from it, so a bigger
// type needs this raised first.
constexpr uint32_t kMaxBlock = 6512;

// One TLV header that the block must contain. The offset counts from the start of the TLV area,
// len is the payload without the 8 header bytes, and user is the number expected in the top bits
// of the header.
struct exp_tlv {
    uint32_t off;
    uint32_t tag;
    uint32_t len;
    uint32_t user;
    // A nested TLV has its header checked like the others but is left out of the walk's expected
    // set, because a walk from header to header steps over payloads.
    bool nested; /* inside another TLV's payload */
};

// Tags in the layout lines are hexadecimal without a prefix, while offsets, lengths and counts are
// decimal.
uint32_t tag_of(const std::string &s) { return s == "pad" ? WHAL_TLV_TAG_PAD : std::stoul(s, nullptr, 16); }

/* One "tag/len" token. */
void tag_len(const std::string &tok, uint32_t *tag, uint32_t *len)
{
    // For "0AD/72" this gives tag 0x0AD and length 72.
    size_t slash = tok.find('/');
    *tag = tag_of(tok.substr(0, slash));
    *len = std::stoul(tok.substr(slash + 1));
}

/* A per-user run of `slots` users starting at off, each user owning the
 * TLVs `unit` (offsets relative to the user's position). */
void user_run(std::vector<exp_tlv> &out, uint32_t off, uint32_t slots, const std::vector<exp_tlv> &unit,
              uint32_t stride, uint32_t n_users, bool nested)
{
    // With n_users equal to or above slots the run holds real users throughout and gets no
    // padding. That is also how a "u1" run behaves in a block with two users: user 0 alone
    // appears.
    for (uint32_t u = 0; u < slots; u++) {
        uint32_t at = off + u * stride;
        if (u >= n_users) {
            // The padding starts at the first absent user and swallows the remaining strides, less
            // its own 8-byte header. For type 19's 0x0DB run at 2544 (stride 48, 4 slots) and 2
            // users, it sits at 2544 + 96 = 2640 with length 2 * 48 - 8 = 88. The item after the
            // run therefore keeps its offset whatever the user count.
            out.push_back({at, WHAL_TLV_TAG_PAD, (slots - u) * stride - 8, 0, nested});
            return;
        }
        // The unit's TLVs are stored with user 0 and offsets relative to the user's position; the
        // real user number and absolute offset are filled in here.
        for (const exp_tlv &e : unit)
            out.push_back({at + e.off, e.tag, e.len, u, nested});
    }
}

// Turns a layout line into the flat list of headers that a block with n_users must hold. An item
// is either a bracketed group or a single TLV with an optional x, u or p suffix; the user count
// changes just the per-user runs and the 0x149 slot. The list is not sorted by offset within
// nested TLVs and need not be, since the caller checks by offset.
std::vector<exp_tlv> expected_layout(uint32_t type, uint32_t n_users)
{
    std::vector<exp_tlv> out;
    std::string line = k_layouts[type];
    size_t pos = 0;
    while (pos < line.size()) {
        // Finds the end of this item. The last item has no separator after it, so pos is then set
        // to the line's size and the loop ends.
        size_t semi = line.find("; ", pos);
        std::string item = line.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos);
        pos = semi == std::string::npos ? line.size() : semi + 2;
        size_t colon = item.find(':');
        uint32_t off = std::stoul(item.substr(0, colon));
        // Skips the colon and the blank after it.
        std::string item_kind = item.substr(colon + 2);
        size_t br = item_kind.find('[');
        if (br != std::string::npos) {
            // The group's count is what stands before the letter in front of the bracket: in
            // "2u[0AD/72 0AA/104]" the bracket is at index 2, the letter at 1 and the count is
            // "2".
            uint32_t k = std::stoul(item_kind.substr(0, br - 1));
            bool per_user = item_kind[br - 1] == 'u';
            std::vector<exp_tlv> unit;
            // Running offset inside the group; after the last token it is the stride from one
            // repeat to the next. For [0AD/72 0AA/104] it goes 0, 80, 192, so user 1's 0x0AA in
            // type 7 lies at 1536 + 192 + 80 = 1808.
            uint32_t at = 0;
            // The text between the brackets; the length leaves out the prefix, the opening bracket
            // and the closing one.
            std::string inner = item_kind.substr(br + 1, item_kind.size() - br - 2);
            size_t p = 0;
            while (p < inner.size()) {
                size_t sp = inner.find(' ', p);
                std::string tok = inner.substr(p, sp == std::string::npos ? std::string::npos : sp - p);
                p = sp == std::string::npos ? inner.size() : sp + 1;
                uint32_t tag, len;
                tag_len(tok, &tag, &len);
                unit.push_back({at, tag, len, 0, false});
                at += 8 + len;
            }
            if (per_user) {
                user_run(out, off, k, unit, at, n_users, false);
            } else {
                // Repeats of a group carry user 0 and do not depend on n_users. Type 0's group has
                // a stride of 440, so its six copies run from 632 to 3272, where the 0x0DA TLV
                // starts.
                for (uint32_t r = 0; r < k; r++)
                    for (const exp_tlv &e : unit)
                        out.push_back({off + r * at + e.off, e.tag, e.len, 0, false});
            }
            continue;
        }
        size_t slash = item_kind.find('/');
        uint32_t tag = tag_of(item_kind.substr(0, slash));
        // Reads the length digit by digit so that i stops on the suffix letter. For "pad/24x2"
        // this gives length 24, mode 'x' and n 2; without a suffix mode stays 0 and n is 1.
        size_t i = slash + 1;
        uint32_t len = 0;
        while (i < item_kind.size() && isdigit(static_cast<unsigned char>(item_kind[i])))
            len = len * 10 + (item_kind[i++] - '0');
        char mode = i < item_kind.size() ? item_kind[i] : 0;
        uint32_t n = mode ? std::stoul(item_kind.substr(i + 1)) : 1;
        if (mode == 'u') {
            user_run(out, off, n, {{0, tag, len, 0, false}}, 8 + len, n_users, false);
        } else if (mode == 'p') {
            // Two equal TLVs per user, side by side, so the stride is 16 + 2 * len. In type 21
            // "pad/24p2" at 16 has stride 64 and ends at 144.
            user_run(out, off, n, {{0, tag, len, 0, false}, {8 + len, tag, len, 0, false}}, 16 + 2 * len, n_users,
                     false);
        } else if (tag == 0x149) {
            // This slot exists for the second user alone. With one user it becomes padding of the
            // same length and user 0, which leaves the offsets behind it unchanged.
            out.push_back({off, n_users >= 2 ? 0x149u : WHAL_TLV_TAG_PAD, len, n_users >= 2 ? 1u : 0u, false});
        } else {
            // Handles both the x suffix and a plain TLV, which is one repeat.
            for (uint32_t r = 0; r < n; r++)
                out.push_back({off + r * (8 + len), tag, len, 0, false});
            if (tag == 0x18A) {
                // The payload of the 0x18A TLV starts with the 0x1F0 TLV, 8 + 16 = 24 bytes, right
                // after the 0x18A header.
                out.push_back({off + 8, WHAL_TLV_TAG_1F0, 16, 0, true});
                // The 0x1F1 TLVs follow at 8 + 24 = 32 with a stride of 24, and the slot count
                // comes from the length: 48 gives 1, 72 gives 2 and 120 gives 4. Absent users are
                // padded inside the payload as in a top-level run.
                user_run(out, off + 32, (len - 24) / 24, {{0, WHAL_TLV_TAG_1F1, 16, 0, true}}, 24, n_users, true);
            }
        }
    }
    // Type 2's first padding TLV has 16 payload bytes with a second, empty padding header at their
    // start. The layout string has no notation for that, so it is added by hand.
    if (type == WHAL_PPDU_DESC_TYPE_2)
        out.push_back({8, WHAL_TLV_TAG_PAD, 0, 0, true});
    return out;
}

// Puts the word together from bytes, lowest first, so the result depends neither on the alignment
// of p nor on the byte order of the machine running the test.
uint32_t rd32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A header word has the tag in bits 1 to 9, the length in bits 10 to 21, the link id in bits 22 to
// 24 and the user from bit 26 up. Worked example: 0x01404102 gives tag 0x081, length 16, link 5
// and user 0.
uint32_t hdr_tag(uint32_t w) { return (w >> 1) & 0x1FF; }
// The field is 12 bits wide, which limits a payload to 4095 bytes.
uint32_t hdr_len(uint32_t w) { return (w >> 10) & 0xFFF; }

// Just the link id is set; the other members are zero.
whal_dev test_dev()
{
    whal_dev dev{};
    dev.hw_link_id = kLink;
    return dev;
}

/* The block of `type` laid out with n_users against its layout line. */
void check_against_layout(uint32_t type, uint32_t n_users, const uint8_t *blk)
{
    SCOPED_TRACE("type " + std::to_string(type) + " users " + std::to_string(n_users));
    const uint32_t size = whal_xmit_word_table_get(type);
    const uint8_t *tlv = blk + WHAL_PPDU_DESC_HDR_LEN;
    // Independent of the code under test apart from the table lookups: the expectation comes from
    // the layout line, the block from whal_xmit_ppdu_desc_init.
    std::vector<exp_tlv> exp = expected_layout(type, n_users);
    // Marks the bytes that are allowed to be non-zero. The index is an offset in the whole block,
    // so TLV offsets have the header length added before they are used here.
    std::vector<bool> written(size, false);
    // Offsets of the top-level TLVs, compared with what the walk visits. Being a set, it needs no
    // particular order from expected_layout.
    std::set<uint32_t> top;
    uint32_t n_0db = 0;

    EXPECT_EQ(blk[8], type);
    EXPECT_EQ(blk[9], n_users);
    written[8] = written[9] = true;
    for (const exp_tlv &e : exp) {
        SCOPED_TRACE("tlv at " + std::to_string(e.off));
        uint32_t w = rd32(tlv + e.off);
        EXPECT_EQ(hdr_tag(w), e.tag);
        EXPECT_EQ(hdr_len(w), e.len);
        EXPECT_EQ((w >> 22) & 7, kLink);
        EXPECT_EQ(w >> 26, e.user);
        // Bits 0 and 25 must be clear after layout; they are the two bits that a later call for a
        // further user must preserve.
        EXPECT_EQ(w & ((1u << 25) | 1u), 0u);
        // The second word of the 8-byte header stays zero.
        EXPECT_EQ(rd32(tlv + e.off + 4), 0u);
        for (uint32_t b = 0; b < 8; b++)
            written[WHAL_PPDU_DESC_HDR_LEN + e.off + b] = true;
        if (!e.nested)
            top.insert(e.off);
        // Counts the 0x0DB headers really present, so users replaced by padding are left out. For
        // types 7 and 8 the count is 1 even with two users, as their second user has the 0x149 TLV
        // instead.
        if (e.tag == 0x0DB)
            n_0db++;
    }

    /* The 0x0DA TLV counts the 0x0DB TLVs. */
    const uint32_t da = whal_ppdu_desc_tlv0da_offset[type];
    // Offset 0 stands for a type without a 0x0DA TLV, as in type 2's layout line.
    if (da != 0) {
        // The count is the first payload word, just after the 8 header bytes. Comparing the whole
        // word also requires its upper bits to be zero.
        EXPECT_EQ(rd32(tlv + da + 8), n_0db);
        for (uint32_t b = 0; b < 4; b++)
            written[WHAL_PPDU_DESC_HDR_LEN + da + 8 + b] = true;
    }

    /* Nothing else of the block is written. */
    for (uint32_t i = 0; i < size; i++)
        if (!written[i] && blk[i] != 0) {
            // The caller fills the buffer with 0xA5 first, so a byte that the layout code forgot
            // to clear is reported here as well as one it wrote by mistake. The loop stops at the
            // first one to keep the output short.
            ADD_FAILURE() << "stray byte at block offset " << i;
            break;
        }

    /* The MAC's walk: header to header, over zero words of the gaps, to the
     * end TLV at the end of the final area, visiting every listed TLV. */
    std::set<uint32_t> walked;
    uint32_t off = 0;
    for (;;) {
        // Keeps a damaged length or a missing end TLV from leading the walk out of the block.
        // ASSERT returns from this helper, so the two comparisons after the loop are then skipped.
        ASSERT_LT(WHAL_PPDU_DESC_HDR_LEN + off + 8, size);
        uint32_t w = rd32(tlv + off);
        // A real header cannot be zero, since its tag and the link id are not. TLV offsets are
        // multiples of 8, so stepping 8 bytes at a time over a gap cannot miss the next header.
        if (w == 0) {
            off += 8;
            continue;
        }
        walked.insert(off);
        if (hdr_tag(w) == WHAL_TLV_TAG_END)
            break;
        // Goes past the 8 header bytes and the payload; nested headers are passed over with the
        // payload that holds them.
        off += 8 + hdr_len(w);
    }
    // Equality works both ways: a listed TLV that the walk misses fails, and so does a header met
    // at an offset that the layout line does not list.
    EXPECT_EQ(walked, top);
    // The end TLV has length 0, so off + 8 is the end of the area. For type 2 that is 120 + 8 =
    // 128, and the final pad offset plus its size must give the same.
    EXPECT_EQ(off + 8, uint32_t(whal_ppdu_desc_final_pad_offset[type] + whal_ppdu_desc_final_pad_size[type]));
}

// Sizes and the trailer offset are in bytes from the start of the block, unlike TLV offsets, which
// start after the header.
struct type_row {
    uint32_t size;
    uint32_t max_users;
    uint32_t trailer;
};

/* Block size, maximum users and trailer word, per type. */
const type_row k_rows[WHAL_PPDU_DESC_TYPES] = {
    {3776, 1, 3772}, {2824, 1, 2820}, {328, 1, 324},   {2400, 1, 2396}, {3096, 2, 3088}, {2344, 1, 2340},
    {4056, 1, 4052}, {3032, 2, 3024}, {2568, 2, 2560}, {2264, 1, 2260}, {2264, 1, 2260}, {2840, 2, 2832},
    {3496, 1, 3492}, {2200, 1, 2196}, {1944, 1, 1940}, {2376, 1, 2372}, {2248, 2, 2244}, {3016, 2, 3008},
    {2984, 2, 2976}, {3728, 4, 3720}, {3968, 4, 3960}, {3352, 2, 3344}, {5168, 4, 5160}, {2800, 1, 2796},
    {4040, 2, 4032}, {6512, 4, 6504},
};

TEST(WhalXmitDesc, EveryTypeMatchesItsLayout)
{
    whal_dev dev = test_dev();
    // The 64 spare bytes keep the check of the byte after the block inside the array even for the
    // largest type.
    alignas(8) static uint8_t blk[kMaxBlock + 64];
    for (uint32_t t = 0; t < WHAL_PPDU_DESC_TYPES; t++) {
        SCOPED_TRACE("type " + std::to_string(t));
        const type_row &r = k_rows[t];
        EXPECT_EQ(whal_xmit_word_table_get(t), r.size);
        EXPECT_EQ(whalGetDescNumUser(t), r.max_users);
        EXPECT_EQ(whal_ppdu_desc_trailer_offset[t], r.trailer);
        /* Type 16 keeps room for one user everywhere, trailer included. */
        const uint32_t rec_users = t == WHAL_PPDU_DESC_TYPE_16 ? 1u : r.max_users;
        // The trailer is the last 4 bytes of a block with one user record and starts 8 bytes
        // before the end otherwise: 328 - 4 = 324 for type 2, 3728 - 8 = 3720 for type 19. Type 16
        // allows two users by its maximum but still ends in 4 bytes, 2248 - 4 = 2244.
        EXPECT_EQ(r.trailer, r.size - (rec_users == 1 ? 4u : 8u));
        /* The per-user records end at the trailer word, after the final area. */
        EXPECT_EQ(WHAL_PPDU_DESC_HDR_LEN + whal_ppdu_desc_user_rec_offset[t] + WHAL_PPDU_DESC_USER_REC_LEN * rec_users,
                  r.trailer);
        // Both sides are offsets from the start of the TLV area. The area may end before the
        // records begin, but must not run into them.
        EXPECT_LE(whal_ppdu_desc_final_pad_offset[t] + whal_ppdu_desc_final_pad_size[t],
                  whal_ppdu_desc_user_rec_offset[t]);
        /* Every type with the TQM command has its two register-write positions. */
        if (whal_ppdu_desc_tqm_cmd_part1_offset[t] != 0) {
            EXPECT_NE(whal_ppdu_desc_reg_write0_offset[t], 0u);
            EXPECT_NE(whal_ppdu_desc_reg_write1_offset[t], 0u);
        }

        // The room can be smaller than the maximum checked above: types 11 and 16 have a maximum
        // of 2 but refuse two users. Calling with the maximum instead would stop the test there.
        const uint32_t room = whal_ppdu_desc_user_room[t];
        // One user shows the padding of the absent ones, the full room shows the runs complete.
        // For a type with room for one, both passes are the same case.
        for (uint32_t n : {1u, room}) {
            // A non-zero fill is needed for two checks: that the unused bytes of the block are
            // cleared, and that the byte after the block keeps its value.
            memset(blk, 0xA5, sizeof(blk));
            whal_xmit_ppdu_desc_init(&dev, blk, t, 0, n);
            check_against_layout(t, n, blk);
            /* The block ends where the type says: the next byte is untouched. */
            EXPECT_EQ(blk[r.size], 0xA5);
            if (whal_ppdu_desc_tqm_cmd_part1_offset[t] != 0)
                for (uint32_t rw : {whal_ppdu_desc_reg_write0_offset[t], whal_ppdu_desc_reg_write1_offset[t]}) {
                    // The two positions lie in the TLV area, so the header length is added. After
                    // layout they hold plain padding with 24 payload bytes.
                    uint32_t w = rd32(blk + WHAL_PPDU_DESC_HDR_LEN + rw);
                    EXPECT_EQ(hdr_tag(w), WHAL_TLV_TAG_PAD);
                    EXPECT_EQ(hdr_len(w), 24u);
                }
        }
    }
}

TEST(WhalXmitDesc, TypeTwoHasThreeTlvs)
{
    whal_dev dev = test_dev();
    alignas(8) uint8_t blk[328];
    whal_xmit_ppdu_desc_init(&dev, blk, WHAL_PPDU_DESC_TYPE_2, 0, 1);
    std::vector<uint32_t> tags;
    // Follows the lengths from 0 to 24 to 120. The padding header nested at offset 8 lies in the
    // first payload and so does not appear, which is why there are three tags and not four.
    for (uint32_t off = 0;;) {
        uint32_t w = rd32(blk + 128 + off);
        tags.push_back(hdr_tag(w));
        if (hdr_tag(w) == WHAL_TLV_TAG_END)
            break;
        off += 8 + hdr_len(w);
    }
    EXPECT_EQ(tags, (std::vector<uint32_t>{WHAL_TLV_TAG_PAD, WHAL_TLV_TAG_PAD, WHAL_TLV_TAG_END}));
}

/* The whole type-2 descriptor, byte for byte (link id 5). */
TEST(WhalXmitDesc, TypeTwoGoldenBytes)
{
    whal_dev dev = test_dev();
    alignas(8) uint8_t blk[328];
    // Bytes the layout leaves untouched would stay 0xEE and differ from the zeros in want.
    memset(blk, 0xEE, sizeof(blk));
    whal_xmit_ppdu_desc_init(&dev, blk, WHAL_PPDU_DESC_TYPE_2, 0, 1);
    // Starts as zeros, so the golden block also fixes the rest of the header, the payloads and the
    // trailer at zero.
    uint8_t want[328] = {};
    want[8] = 0x02;                                   /* type */
    want[9] = 0x01;                                   /* users */
    const uint8_t pad16[] = {0x02, 0x41, 0x40, 0x01}; /* 0x081, 16 bytes, link 5 */
    // The same header word as pad16 with the length field zero: byte 1 falls from 0x41 to 0x01.
    const uint8_t pad0[] = {0x02, 0x01, 0x40, 0x01};  /* 0x081, 0 bytes, inside it */
    const uint8_t pad88[] = {0x02, 0x61, 0x41, 0x01}; /* 0x081, 88 bytes */
    const uint8_t end[] = {0x7E, 0x02, 0x40, 0x01};   /* 0x13F, 0 bytes */
    // Block offsets are 128 plus the TLV offset: 0, 8 for the nested header, 24 and 120.
    memcpy(want + 128, pad16, 4);
    memcpy(want + 136, pad0, 4);
    memcpy(want + 152, pad88, 4);
    memcpy(want + 248, end, 4);
    EXPECT_EQ(0, memcmp(blk, want, sizeof(want)));
    // memcmp tells only that the blocks differ; this names the first byte that does.
    for (uint32_t i = 0; i < sizeof(want); i++)
        if (blk[i] != want[i]) {
            ADD_FAILURE() << "byte " << i << " is " << int(blk[i]) << ", want " << int(want[i]);
            break;
        }
}

/* Type 19 with 2 of its 4 users: each per-user kind of users 2 and 3 is one
 * padding TLV of 2 strides - 8 at user 2's position; users 0 and 1 are laid
 * out as with four users. */
TEST(WhalXmitDesc, FourUserTypeWithTwoUsersPadsTheRest)
{
    whal_dev dev = test_dev();
    alignas(8) static uint8_t two[3728], four[3728];
    whal_xmit_ppdu_desc_init(&dev, two, WHAL_PPDU_DESC_TYPE_19, 0, 2);
    whal_xmit_ppdu_desc_init(&dev, four, WHAL_PPDU_DESC_TYPE_19, 0, 4);
    // A per-user run of type 19, with offsets from the start of the TLV area as in its layout
    // line.
    struct kind {
        const char *name;
        uint32_t user0; /* TLV offset of user 0 */
        uint32_t stride;
        uint32_t tag;
    };
    // Strides are 8 plus the length, for example 40 + 8 = 48 for 0x091. The pair has 80 + 112 =
    // 192 and is recognised by its first tag. The 0x1F1 run begins 32 bytes into the 0x18A TLV at
    // 3032, hence 3064.
    const kind kinds[] = {
        {"091", 1216, 48, 0x091}, {"0AD+0AA", 1440, 192, 0x0AD}, {"0AE", 2208, 16, 0x0AE},
        {"10A", 2272, 64, 0x10A}, {"0DB", 2544, 48, 0x0DB},      {"1F1", 3064, 24, 0x1F1},
    };
    const uint8_t *t2 = two + 128, *t4 = four + 128;
    for (const kind &k : kinds) {
        SCOPED_TRACE(k.name);
        for (uint32_t u = 0; u < 2; u++) {
            // Whole header words are compared, so tag, length, link and user of the present users
            // must not depend on how many users are absent.
            EXPECT_EQ(rd32(t2 + k.user0 + u * k.stride), rd32(t4 + k.user0 + u * k.stride));
            EXPECT_EQ(hdr_tag(rd32(t2 + k.user0 + u * k.stride)), k.tag);
            EXPECT_EQ(rd32(t2 + k.user0 + u * k.stride) >> 26, u);
        }
        uint32_t w = rd32(t2 + k.user0 + 2 * k.stride);
        EXPECT_EQ(hdr_tag(w), WHAL_TLV_TAG_PAD);
        // One TLV has to cover both absent users: for the pair that is 2 * 192 - 8 = 376 bytes.
        EXPECT_EQ(hdr_len(w), 2 * k.stride - 8);
        EXPECT_EQ((w >> 22) & 7, kLink);
        // The position of user 3 is now payload of that padding, so no header may be left there.
        EXPECT_EQ(rd32(t2 + k.user0 + 3 * k.stride), 0u);
    }
    // 2528 is the 0x0DA TLV of type 19, and its first payload word holds the count in the low six
    // bits.
    EXPECT_EQ(rd32(t2 + 2528 + 8) & 0x3F, 2u); /* two 0x0DB TLVs */
    EXPECT_EQ(rd32(t4 + 2528 + 8) & 0x3F, 4u);
}

/* The uplink user of types 7 and 8 added by a second call gives the same
 * block as both users at once, and keeps bits 0 and 25 already set. */
TEST(WhalXmitDesc, UplinkUserAddedLater)
{
    whal_dev dev = test_dev();
    for (uint32_t t : {7u, 8u}) {
        SCOPED_TRACE("type " + std::to_string(t));
        const uint32_t size = whal_xmit_word_table_get(t);
        std::vector<uint8_t> once(size), twice(size);
        whal_xmit_ppdu_desc_init(&dev, once.data(), t, 0, 2);
        // Lays out user 0 alone, so the second user's places, the 0x149 slot among them, hold
        // padding that the later call has to replace.
        whal_xmit_ppdu_desc_init(&dev, twice.data(), t, 0, 1);
        uint8_t *h149 = twice.data() + 128 + whal_ppdu_desc_tlv149_offset[t];
        EXPECT_EQ(hdr_tag(rd32(h149)), WHAL_TLV_TAG_PAD);
        // Byte 0 bit 0 and byte 3 bit 1 are bits 0 and 25 of the little-endian header word. They
        // are set between the two calls to see whether the second one keeps them while it rewrites
        // tag, length and user.
        h149[0] |= 0x01;
        h149[3] |= 0x02;
        // First user 1 and a count of 1 ask for user 1 alone, without laying out user 0 again.
        whal_xmit_ppdu_desc_init(&dev, twice.data(), t, 1, 1);
        EXPECT_EQ(h149[0] & 0x01, 0x01);
        EXPECT_EQ(h149[3] & 0x02, 0x02);
        // The one-call block does not have these two bits set, so they are cleared before the
        // whole blocks are compared.
        h149[0] &= ~0x01;
        h149[3] &= ~0x02;
        twice[9] = 2; /* the users byte records the first call's count */
        EXPECT_EQ(once, twice);
    }
}

// Arguments for one refused call and the assertion it must stop at.
struct misuse {
    uint32_t type;
    uint32_t first_user;
    uint32_t n_users;
    const char *msg;
};

// The messages are regular expressions, so brackets, plus and bars are escaped. The rows tell the
// checks apart: type 11 with 2 users passes the maximum but exceeds the room; type 7 from user 1
// with 2 users has a valid count but 1 + 2 goes past its room; type 19 from user 1 has the room
// and still fails, because it does not accept a later call. Type 26 is one past the last type, 25.
const misuse k_misuse[] = {
    {19, 0, 5, "Assertion n_users <= whalGetDescNumUser\\(desc_type\\) failed"},
    {4, 0, 3, "Assertion n_users <= whalGetDescNumUser\\(desc_type\\) failed"},
    {11, 0, 2, "Assertion first_user \\+ n_users <= whal_ppdu_desc_user_room\\[desc_type\\] failed"},
    {16, 0, 2, "Assertion first_user \\+ n_users <= whal_ppdu_desc_user_room\\[desc_type\\] failed"},
    {7, 1, 2, "Assertion first_user \\+ n_users <= whal_ppdu_desc_user_room\\[desc_type\\] failed"},
    {19, 1, 1, "Assertion first_user == 0 \\|\\| .* failed"},
    {21, 1, 1, "Assertion first_user == 0 \\|\\| .* failed"},
    {5, 0, 0, "Assertion n_users >= 1 failed"},
    {26, 0, 1, "Assertion desc_type <= WHAL_PPDU_DESC_MAX_TYPE failed"},
};

TEST(WhalXmitDeathTest, MisuseStops)
{
    // In this style the child process runs the test binary afresh up to the statement, instead of
    // going on from a fork of the current state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const misuse &m : k_misuse) {
        SCOPED_TRACE("type " + std::to_string(m.type) + " first " + std::to_string(m.first_user) + " users " +
                     std::to_string(m.n_users));
        // The statement runs in a child process, so a fatal assertion ends that child and the loop
        // goes on. Both the exit code and the text on stderr must match; a call that wrongly
        // returns prints "still running" and exits with 0, without the expected message.
        EXPECT_EXIT(
            {
                errPdInit();
                plat_test::print_desc_on_exit();
                whal_dev dev = test_dev();
                alignas(8) static uint8_t blk[kMaxBlock];
                whal_xmit_ppdu_desc_init(&dev, blk, m.type, m.first_user, m.n_users);
                fprintf(stderr, "still running\n");
                exit(0);
            },
            testing::ExitedWithCode(plat_test::EXIT_CODE_FATAL), std::string("msg=<") + m.msg + "> file=<whal_xmit>");
    }
}

// The lookup has its own range check, apart from the one reached through whal_xmit_ppdu_desc_init.
TEST(WhalXmitDeathTest, TableLookupOfUnknownTypeStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            errPdInit();
            plat_test::print_desc_on_exit();
            whalGetDescNumUser(26);
            exit(0);
        },
        testing::ExitedWithCode(plat_test::EXIT_CODE_FATAL),
        "msg=<Assertion desc_type <= WHAL_PPDU_DESC_MAX_TYPE failed> file=<whal_xmit>");
}

}  // namespace
