/*
 * The resource-unit allocation decoder (chip API code 4): the per-20 MHz
 * RU allocation codes of an OFDMA PPDU become a list of RUs, each with its
 * position in 26-tone units, its type, the content channel carrying its
 * user fields, its 20 MHz bitmap and its user index (phydev_lumox.h).
 *
 * RU types: 0 26-tone, 1 52, 2 106, 3 242, 4 484, 5 996, 6 2x996,
 * 7 4x996, 8 484+242, 9 996+484, 10 52+26, 11 106+26, 12 996+484+242,
 * 13 2x996+484, 14 3x996; 15 skips one 26-tone position, 16 ends a row.
 * Requests are refused when their subchannel count or requested-position
 * count exceeds what the response holds; the decoder keeps at most 74 RUs
 * and writes at most 37 entries.
 */
#include <cstring>

#include "ext_radio/phydev/phydev_lumox.h"
#include "phy/phydev_log.h"

namespace {

constexpr uint8_t S = 15; /* skip one position */
constexpr uint8_t E = 16; /* end of the row */

struct arr_row {
    uint8_t key, users, t[9];
};

/* The arrangements of the non-EHT formats. */
constexpr arr_row kRowsHe[36] = {
    {0, 9, {0, 0, 0, 0, 0, 0, 0, 0, 0}},   {1, 8, {0, 0, 0, 0, 0, 0, 0, 1, E}},   {2, 8, {0, 0, 0, 0, 0, 1, 0, 0, E}},
    {3, 7, {0, 0, 0, 0, 0, 1, 1, E, E}},   {4, 8, {0, 0, 1, 0, 0, 0, 0, 0, E}},   {5, 7, {0, 0, 1, 0, 0, 0, 1, E, E}},
    {6, 7, {0, 0, 1, 0, 1, 0, 0, E, E}},   {7, 6, {0, 0, 1, 0, 1, 1, E, E, E}},   {8, 8, {1, 0, 0, 0, 0, 0, 0, 0, E}},
    {9, 7, {1, 0, 0, 0, 0, 0, 1, E, E}},   {10, 7, {1, 0, 0, 0, 1, 0, 0, E, E}},  {11, 6, {1, 0, 0, 0, 1, 1, E, E, E}},
    {12, 7, {1, 1, 0, 0, 0, 0, 0, E, E}},  {13, 6, {1, 1, 0, 0, 0, 1, E, E, E}},  {14, 6, {1, 1, 0, 1, 0, 0, E, E, E}},
    {15, 5, {1, 1, 0, 1, 1, E, E, E, E}},  {16, 3, {1, 1, S, 2, E, E, E, E, E}},  {24, 3, {2, S, 1, 1, E, E, E, E, E}},
    {32, 6, {0, 0, 0, 0, 0, 2, E, E, E}},  {40, 5, {0, 0, 1, 0, 2, E, E, E, E}},  {48, 5, {1, 0, 0, 0, 2, E, E, E, E}},
    {56, 4, {1, 1, 0, 2, E, E, E, E, E}},  {64, 6, {2, 0, 0, 0, 0, 0, E, E, E}},  {72, 5, {2, 0, 0, 0, 1, E, E, E, E}},
    {80, 5, {2, 0, 1, 0, 0, E, E, E, E}},  {88, 4, {2, 0, 1, 1, E, E, E, E, E}},  {96, 2, {2, S, 2, E, E, E, E, E, E}},
    {112, 4, {1, 1, S, 1, 1, E, E, E, E}}, {113, 0, {E, E, E, E, E, E, E, E, E}}, {114, 0, {E, E, E, E, E, E, E, E, E}},
    {115, 0, {E, E, E, E, E, E, E, E, E}}, {128, 3, {2, 0, 2, E, E, E, E, E, E}}, {192, 1, {3, E, E, E, E, E, E, E, E}},
    {200, 1, {4, E, E, E, E, E, E, E, E}}, {208, 1, {5, E, E, E, E, E, E, E, E}}, {216, 1, {6, E, E, E, E, E, E, E, E}},
};

/* The arrangements of the EHT format (codes above 63 are large RUs). */
constexpr arr_row kRowsEht[55] = {
    {0, 9, {0, 0, 0, 0, 0, 0, 0, 0, 0}},   {1, 8, {0, 0, 0, 0, 0, 0, 0, 1, E}},   {2, 8, {0, 0, 0, 0, 0, 1, 0, 0, E}},
    {3, 7, {0, 0, 0, 0, 0, 1, 1, E, E}},   {4, 8, {0, 0, 1, 0, 0, 0, 0, 0, E}},   {5, 7, {0, 0, 1, 0, 0, 0, 1, E, E}},
    {6, 7, {0, 0, 1, 0, 1, 0, 0, E, E}},   {7, 6, {0, 0, 1, 0, 1, 1, E, E, E}},   {8, 8, {1, 0, 0, 0, 0, 0, 0, 0, E}},
    {9, 7, {1, 0, 0, 0, 0, 0, 1, E, E}},   {10, 7, {1, 0, 0, 0, 1, 0, 0, E, E}},  {11, 6, {1, 0, 0, 0, 1, 1, E, E, E}},
    {12, 7, {1, 1, 0, 0, 0, 0, 0, E, E}},  {13, 6, {1, 1, 0, 0, 0, 1, E, E, E}},  {14, 6, {1, 1, 0, 1, 0, 0, E, E, E}},
    {15, 5, {1, 1, 0, 1, 1, E, E, E, E}},  {16, 3, {1, 1, S, 2, E, E, E, E, E}},  {24, 4, {1, 1, S, 1, 1, E, E, E, E}},
    {26, 0, {E, E, E, E, E, E, E, E, E}},  {27, 0, {E, E, E, E, E, E, E, E, E}},  {28, 0, {E, E, E, E, E, E, E, E, E}},
    {29, 0, {E, E, E, E, E, E, E, E, E}},  {30, 0, {E, E, E, E, E, E, E, E, E}},  {32, 6, {0, 0, 0, 0, 0, 2, E, E, E}},
    {33, 7, {0, 0, 0, 0, 0, 2, E, E, E}},  {34, 8, {0, 0, 0, 0, 0, 2, E, E, E}},  {35, 9, {0, 0, 0, 0, 0, 2, E, E, E}},
    {36, 10, {0, 0, 0, 0, 0, 2, E, E, E}}, {37, 11, {0, 0, 0, 0, 0, 2, E, E, E}}, {38, 12, {0, 0, 0, 0, 0, 2, E, E, E}},
    {39, 13, {0, 0, 0, 0, 0, 2, E, E, E}}, {40, 5, {0, 0, 1, 0, 2, E, E, E, E}},  {41, 6, {0, 0, 1, 0, 2, E, E, E, E}},
    {42, 7, {0, 0, 1, 0, 2, E, E, E, E}},  {43, 8, {0, 0, 1, 0, 2, E, E, E, E}},  {44, 9, {0, 0, 1, 0, 2, E, E, E, E}},
    {45, 10, {0, 0, 1, 0, 2, E, E, E, E}}, {46, 11, {0, 0, 1, 0, 2, E, E, E, E}}, {47, 12, {0, 0, 1, 0, 2, E, E, E, E}},
    {48, 5, {1, 0, 0, 0, 2, E, E, E, E}},  {49, 6, {1, 0, 0, 0, 2, E, E, E, E}},  {50, 7, {1, 0, 0, 0, 2, E, E, E, E}},
    {51, 8, {1, 0, 0, 0, 2, E, E, E, E}},  {52, 9, {1, 0, 0, 0, 2, E, E, E, E}},  {53, 10, {1, 0, 0, 0, 2, E, E, E, E}},
    {54, 11, {1, 0, 0, 0, 2, E, E, E, E}}, {55, 12, {1, 0, 0, 0, 2, E, E, E, E}}, {56, 4, {1, 1, 0, 2, E, E, E, E, E}},
    {57, 5, {1, 1, 0, 2, E, E, E, E, E}},  {58, 6, {1, 1, 0, 2, E, E, E, E, E}},  {59, 7, {1, 1, 0, 2, E, E, E, E, E}},
    {60, 8, {1, 1, 0, 2, E, E, E, E, E}},  {61, 9, {1, 1, 0, 2, E, E, E, E, E}},  {62, 10, {1, 1, 0, 2, E, E, E, E, E}},
    {63, 11, {1, 1, 0, 2, E, E, E, E, E}},
};

/* Widths of the types in 26-tone positions. */
constexpr uint32_t kTypeWidth[17] = {1, 2, 4, 9, 18, 37, 74, 148, 27, 55, 3, 5, 64, 92, 111, 1, 0};

/* Large-RU bitmaps of the EHT codes, by (code - 64) >> 3. */
constexpr uint16_t kLargeBitmap[30] = {
    0x0001, 0x0003, 0x000F, 0x00FF, 0xFFFF, 0x0007, 0x000B, 0x000D, 0x000E, 0x003F,
    0x00F3, 0x00CF, 0x00FC, 0x007F, 0x00BF, 0x00DF, 0x00EF, 0x00F7, 0x00FB, 0x00FD,
    0x00FE, 0x0FFF, 0xF0FF, 0xFF0F, 0xFFF0, 0x3FFF, 0xCFFF, 0xF3FF, 0xFCFF, 0xFF3F,
};

/* Number of 20 MHz subchannels of a large RU and its type. */
constexpr uint8_t kLargeType[9][2] = {{1, 3}, {2, 4}, {4, 5}, {8, 6}, {16, 7}, {3, 8}, {6, 9}, {7, 12}, {12, 14}};

/* Start alignment by the number of subchannels minus 1: the mask applied
 * to the subchannel, kAlignFour for a start that must be subchannel 4. */
constexpr uint8_t kAlignKeep = 0xFF, kAlignFour = 0x04;
constexpr uint8_t kAlign[16] = {
    kAlignKeep, 0xFE, 0xFC, 0xFC, kAlignFour, 0xF8, 0xF8, 0xF8, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0};

struct ru {
    uint8_t pos, type, cc;
    int8_t user;
    uint16_t bitmap;
};

struct work {
    ru r[PHY_RU_MAX_WORK];
    uint32_t n;
    uint32_t fields[2];
    uint32_t counter[2];
    uint8_t occupied;
    bool full;
};
work g_w;

uint32_t pos_of(uint32_t s) { return 9 * s + (s >> 2) + ((s >> 1) & 1u); }

const arr_row *find_row(const arr_row *rows, uint32_t count, uint32_t key)
{
    for (uint32_t i = 0; i < count; i++)
        if (rows[i].key == key)
            return &rows[i];
    return nullptr;
}

bool add(uint32_t pos, uint32_t type, uint32_t cc, int32_t user, uint32_t bitmap)
{
    if (g_w.n >= PHY_RU_MAX_WORK) {
        if (!g_w.full)
            PHYDEV_LOG("phyRuAllocDecode_lumox: more than %d RUs, the rest is dropped", PHY_RU_MAX_WORK);
        g_w.full = true;
        return false;
    }
    g_w.r[g_w.n++] = {(uint8_t)pos, (uint8_t)type, (uint8_t)cc, (int8_t)user, (uint16_t)bitmap};
    return true;
}

uint32_t shifted(uint32_t bitmap, int32_t start)
{
    return start >= 0 ? (start < 32 ? bitmap << start : 0u) : (-start < 32 ? bitmap >> -start : 0u);
}

int32_t next_user(uint32_t ch) { return (int32_t)g_w.counter[ch]++; }

}  // namespace

uint32_t phyRuTypeWidth_lumox(uint32_t type)
{
    if (type > 16) {
        PHYDEV_LOG("phyRuTypeWidth_lumox: RU type %d unknown", type);
        return 0;
    }
    return kTypeWidth[type];
}

uint32_t phyPopcount16_lumox(uint32_t v) { return (uint32_t)__builtin_popcount(v & 0xFFFFu); }

int32_t phyRuPlaceLarge_lumox(uint32_t bitmap, uint32_t s)
{
    const uint32_t n = phyPopcount16_lumox(bitmap);
    int32_t start = 0;
    if (n == 0 || n > 16) {
        PHYDEV_LOG("phyRuPlaceLarge_lumox: bitmap 0x%x has no subchannel", bitmap);
    } else if (kAlign[n - 1] == kAlignKeep) {
        start = (int32_t)s;
    } else if (kAlign[n - 1] == kAlignFour) {
        if ((s & 0xFCu) == 4)
            start = 4;
        else
            PHYDEV_LOG("phyRuPlaceLarge_lumox: subchannel %d cannot start this RU", s);
    } else {
        start = (int32_t)(s & kAlign[n - 1]);
    }
    /* The start is a signed 7-bit shift. */
    start = (int32_t)((uint32_t)(start & 0x7F) << 25) >> 25;
    g_w.occupied = (uint8_t)(g_w.occupied | shifted(bitmap, start));
    return start;
}

void phyRuAllocDecode_lumox(uint8_t *req, uint8_t *rsp)
{
    if (req == nullptr || rsp == nullptr)
        return;
    const uint32_t log2n = req[220];
    const uint32_t format = lxRd32(req + 224);
    const uint32_t centre[2] = {lxRd32(req + 228), lxRd32(req + 232)};
    const uint32_t select = lxRd32(req + 236);
    const uint32_t want = lxRd32(req + 240);
    if (log2n > 4 || want > PHY_RU_MAX_OUT) {
        PHYDEV_LOG("phyRuAllocDecode_lumox: refused, log2 count %d, requested positions %d", log2n, want);
        return;
    }
    g_w = work{};
    for (ru &r : g_w.r)
        r = {255, 255, 1, 0, 0};
    const arr_row *rows = format == 6 ? kRowsEht : kRowsHe;
    const uint32_t nrows = format == 6 ? 55u : 36u;
    const uint32_t n = 1u << log2n;
    lxWr32(rsp + 964, n);

    for (uint32_t i = 0; i < n; i++) {
        const uint32_t code = lxRd32(req + 4 * i);
        const uint32_t ch = i & 1u;
        if (!(i < 8 && (g_w.occupied & (1u << i)))) {
            const bool large = format == 6 && code > 63;
            const arr_row *row = nullptr;
            if (!large) {
                row = find_row(rows, nrows, code & 0xFFu);
                if (row == nullptr) {
                    PHYDEV_LOG("phyRuAllocDecode_lumox: code %d unknown, decoded as row 0", code);
                    row = &rows[0];
                }
            }
            if ((i == 2 && centre[0] != 0) || (i == 6 && centre[1] != 0))
                (void)add(i == 2 ? 18u : 55u, 0, i == 2 ? 1u : 2u, i == 2 ? -2 : -3, 0);
            if ((code >= 26 && code <= 30) || code == 113 || code == 114) {
                /* No RU: an empty or unassigned arrangement. */
            } else if (large) {
                const uint32_t idx = (code - 64) >> 3;
                if (idx > 29) {
                    PHYDEV_LOG("phyRuAllocDecode_lumox: large-RU code %d unknown", code);
                } else {
                    const uint32_t bm = kLargeBitmap[idx];
                    g_w.fields[ch]++;
                    const uint32_t cnt = phyPopcount16_lumox(bm);
                    uint32_t type = 0;
                    bool found = false;
                    for (const auto &p : kLargeType)
                        if (p[0] == cnt) {
                            type = p[1];
                            found = true;
                        }
                    if (!found)
                        PHYDEV_LOG("phyRuAllocDecode_lumox: no RU type of %d subchannels", cnt);
                    const int32_t start = phyRuPlaceLarge_lumox(bm, i);
                    const uint32_t low = bm != 0 ? (uint32_t)__builtin_ctz(bm) : 16u;
                    const uint32_t pos = 9 * low + pos_of((uint32_t)(start < 0 ? 0 : start));
                    (void)add(pos, type, ch + 1, next_user(ch), shifted(bm, start) & 0xFFFFu);
                    PHYDEV_LOG("phyRuAllocDecode_lumox: subchannel %d code %d start %d bitmap 0x%x",
                               i,
                               code,
                               (uint32_t)start,
                               bm);
                }
            } else {
                g_w.fields[ch] += row->users;
                uint32_t p = pos_of(i);
                for (uint32_t k = 0; k < 9; k++) {
                    const uint32_t t = row->t[k];
                    if (t == E)
                        break;
                    if (t == S) {
                        p += 1;
                        continue;
                    }
                    if (format == 4 && t > 2) {
                        const uint32_t subs = t - 3 < 5 ? 1u << (t - 3) : 0u;
                        const uint32_t bm = subs != 0 ? (1u << subs) - 1u : 0u;
                        const int32_t start = phyRuPlaceLarge_lumox(bm, i);
                        (void)add(pos_of((uint32_t)(start < 0 ? 0 : start)),
                                  t,
                                  ch + 1,
                                  next_user(ch),
                                  shifted(bm, start) & 0xFFFFu);
                    } else {
                        (void)add(p, t, ch + 1, next_user(ch), 0);
                    }
                    p += phyRuTypeWidth_lumox(t);
                }
            }
        }
        lxWr32(rsp + (ch == 0 ? 900 + 2 * i : 932 + 2 * (i - 1)), code);
    }

    const uint32_t c1 = g_w.fields[0] + (centre[0] == 1 ? 1u : 0u);
    const uint32_t c2 = g_w.fields[1] + (centre[1] == 1 ? 1u : 0u);
    const uint32_t total = c1 + c2;
    lxWr32(rsp + 888, total & 0xFFFFu);
    lxWr32(rsp + 892, c1 & 0xFFFFu);
    lxWr32(rsp + 896, c2 & 0xFFFFu);

    /* The RUs looked at: the users, at most the RUs kept and the mask's bits. */
    const uint32_t span = total < g_w.n ? total : g_w.n;
    const uint32_t look = span < 64 ? span : 64u;
    uint64_t mask = (uint64_t)lxRd32(req + 64) | ((uint64_t)lxRd32(req + 68) << 32);
    if (select != 0 && total != 0) {
        for (uint32_t j = 0; j < look; j++) {
            bool keep = false;
            for (uint32_t k = 0; k < want; k++)
                keep = keep || g_w.r[j].pos == lxRd32(req + 72 + 4 * k);
            if (!keep)
                mask |= 1ull << j;
        }
        lxWr32(req + 64, (uint32_t)mask);
        lxWr32(req + 68, (uint32_t)(mask >> 32));
    }

    uint32_t out = 0;
    for (uint32_t j = 0; j < look; j++) {
        if (mask & (1ull << j))
            continue;
        if (out >= PHY_RU_MAX_OUT) {
            PHYDEV_LOG("phyRuAllocDecode_lumox: more than %d entries, the rest is dropped", PHY_RU_MAX_OUT);
            break;
        }
        const ru &r = g_w.r[j];
        int32_t user = r.user;
        if (user == -2)
            user = (int32_t)g_w.counter[0];
        else if (user == -3)
            user = (int32_t)g_w.counter[1];
        lxWr32(rsp + 4 * out, r.pos);
        lxWr32(rsp + 148 + 4 * out, r.type);
        lxWr32(rsp + 444 + 4 * out, r.cc);
        lxWr32(rsp + 592 + 4 * out, r.bitmap);
        lxWr32(rsp + 740 + 4 * out, (uint32_t)user);
        PHYDEV_LOG("phyRuAllocDecode_lumox: entry %d position %d type %d channel %d bitmap 0x%x user %d",
                   out,
                   r.pos,
                   r.type,
                   r.cc,
                   r.bitmap,
                   (uint32_t)user);
        out++;
    }

    if (select != 0) {
        if (want == 0)
            return;
        for (uint32_t k = 0; k < want && k < out; k++) {
            const uint32_t p = lxRd32(req + 72 + 4 * k);
            for (uint32_t e = 0; e < out; e++) {
                if (lxRd32(rsp + 4 * e) != p)
                    continue;
                for (uint32_t f : {0u, 148u, 444u, 592u, 740u}) {
                    const uint32_t a = lxRd32(rsp + f + 4 * e), b = lxRd32(rsp + f + 4 * k);
                    lxWr32(rsp + f + 4 * e, b);
                    lxWr32(rsp + f + 4 * k, a);
                }
                break;
            }
        }
    }
    for (uint32_t k = 0; k < out; k++) {
        uint32_t t = lxRd32(rsp + 148 + 4 * k);
        if (format == 6 && t > 2)
            t = t == 8 ? 11u : t == 9 ? 12u : 10u;
        lxWr32(rsp + 296 + 4 * k, t);
    }
}
