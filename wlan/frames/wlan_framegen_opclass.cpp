/*
 * Operating classes: the United States, European, Japanese and global
 * tables of IEEE 802.11 Annex E, the selection of a table by regulatory
 * domain group or by a vdev's country flags, and the class of a channel.
 *
 * The rows keep the classes whose channel spacing is 20 MHz or more (the
 * row records spacings of 20, 25, 40, 80, 160 and 320 MHz): the 5 and
 * 10 MHz classes of the annex are not in them.  The regional tables hold
 * the classes the system names (United States 1 to 33 and 128, Europe 1
 * to 17 and 128, Japan 1, 30 to 44 and 128); the global one 81 to 137.
 * The 20 and 40 MHz rows of 2.4 and 5 GHz list primary channels, the
 * others (6 GHz 40 MHz, 80, 160 and 320 MHz) centre channels, as the
 * annex does.
 *
 * Read-only tables: any thread may call these.
 */
#include <cstring>

#include "wlan/frames/wlan_framegen.h"
#include "wlan/wlan_dev.h"

#define R(cls, sp, beh, start, ...)                                                                                    \
    {                                                                                                                  \
        (cls), 0, (sp), (beh), 0, (start), { __VA_ARGS__ }                                                             \
    }
#define CH_2G_11 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11
#define CH_2G_13 CH_2G_11, 12, 13
#define CH_5G_UNII2C 100, 104, 108, 112, 116, 120, 124, 128, 132, 136, 140
#define CH_80 42, 58, 106, 122, 138, 155
#define CH_6G_20                                                                                                       \
    1, 5, 9, 13, 17, 21, 25, 29, 33, 37, 41, 45, 49, 53, 57, 61, 65, 69, 73, 77, 81, 85, 89, 93, 97, 101, 105, 109,    \
        113, 117, 121, 125, 129, 133, 137, 141, 145, 149, 153, 157, 161, 165, 169, 173, 177, 181, 185, 189, 193, 197,  \
        201, 205, 209, 213, 217, 221, 225, 229, 233
#define CH_6G_40                                                                                                       \
    3, 11, 19, 27, 35, 43, 51, 59, 67, 75, 83, 91, 99, 107, 115, 123, 131, 139, 147, 155, 163, 171, 179, 187, 195,     \
        203, 211, 219, 227
#define CH_6G_80 7, 23, 39, 55, 71, 87, 103, 119, 135, 151, 167, 183, 199, 215

const wlan_op_class wlan_op_class_us[] = {
    R(1, 20, WLAN_OP_BEH_20, 5000, 36, 40, 44, 48),
    R(2, 20, WLAN_OP_BEH_20, 5000, 52, 56, 60, 64),
    R(3, 20, WLAN_OP_BEH_20, 5000, 149, 153, 157, 161),
    R(4, 20, WLAN_OP_BEH_20, 5000, CH_5G_UNII2C, 144),
    R(5, 20, WLAN_OP_BEH_20, 5000, 149, 153, 157, 161, 165),
    R(10, 20, WLAN_OP_BEH_20, 4850, 21, 25),
    R(11, 20, WLAN_OP_BEH_20, 4850, 21, 25),
    R(12, 25, WLAN_OP_BEH_20, 2407, CH_2G_11),
    R(13, 20, WLAN_OP_BEH_20, 3000, 133, 137),
    R(22, 40, WLAN_OP_BEH_40_LOWER, 5000, 36, 44),
    R(23, 40, WLAN_OP_BEH_40_LOWER, 5000, 52, 60),
    R(24, 40, WLAN_OP_BEH_40_LOWER, 5000, 100, 108, 116, 124, 132, 140),
    R(25, 40, WLAN_OP_BEH_40_LOWER, 5000, 149, 157),
    R(26, 40, WLAN_OP_BEH_40_LOWER, 5000, 149, 157),
    R(27, 40, WLAN_OP_BEH_40_UPPER, 5000, 40, 48),
    R(28, 40, WLAN_OP_BEH_40_UPPER, 5000, 56, 64),
    R(29, 40, WLAN_OP_BEH_40_UPPER, 5000, 104, 112, 120, 128, 136, 144),
    R(30, 40, WLAN_OP_BEH_40_UPPER, 5000, 153, 161),
    R(31, 40, WLAN_OP_BEH_40_UPPER, 5000, 153, 161),
    R(32, 40, WLAN_OP_BEH_40_LOWER, 2407, 1, 2, 3, 4, 5, 6, 7),
    R(33, 40, WLAN_OP_BEH_40_UPPER, 2407, 5, 6, 7, 8, 9, 10, 11),
    R(128, 80, WLAN_OP_BEH_80, 5000, CH_80),
    R(0, 0, 0, 0, 0),
};

const wlan_op_class wlan_op_class_eu[] = {
    R(1, 20, WLAN_OP_BEH_20, 5000, 36, 40, 44, 48),
    R(2, 20, WLAN_OP_BEH_20, 5000, 52, 56, 60, 64),
    R(3, 20, WLAN_OP_BEH_20, 5000, CH_5G_UNII2C),
    R(4, 25, WLAN_OP_BEH_20, 2407, CH_2G_13),
    R(5, 40, WLAN_OP_BEH_40_LOWER, 5000, 36, 44),
    R(6, 40, WLAN_OP_BEH_40_LOWER, 5000, 52, 60),
    R(7, 40, WLAN_OP_BEH_40_LOWER, 5000, 100, 108, 116, 124, 132),
    R(8, 40, WLAN_OP_BEH_40_UPPER, 5000, 40, 48),
    R(9, 40, WLAN_OP_BEH_40_UPPER, 5000, 56, 64),
    R(10, 40, WLAN_OP_BEH_40_UPPER, 5000, 104, 112, 120, 128, 136),
    R(11, 40, WLAN_OP_BEH_40_LOWER, 2407, 1, 2, 3, 4, 5, 6, 7, 8, 9),
    R(12, 40, WLAN_OP_BEH_40_UPPER, 2407, 5, 6, 7, 8, 9, 10, 11, 12, 13),
    R(17, 20, WLAN_OP_BEH_20, 5000, 149, 153, 157, 161, 165, 169),
    R(128, 80, WLAN_OP_BEH_80, 5000, CH_80),
    R(0, 0, 0, 0, 0),
};

const wlan_op_class wlan_op_class_jp[] = {
    R(1, 20, WLAN_OP_BEH_20, 5000, 36, 40, 44, 48),
    R(30, 25, WLAN_OP_BEH_20, 2407, CH_2G_13),
    R(31, 25, WLAN_OP_BEH_20, 2414, 14),
    R(32, 20, WLAN_OP_BEH_20, 5000, 52, 56, 60, 64),
    R(33, 20, WLAN_OP_BEH_20, 5000, 52, 56, 60, 64),
    R(34, 20, WLAN_OP_BEH_20, 5000, CH_5G_UNII2C),
    R(35, 20, WLAN_OP_BEH_20, 5000, CH_5G_UNII2C),
    R(36, 40, WLAN_OP_BEH_40_LOWER, 5000, 36, 44),
    R(37, 40, WLAN_OP_BEH_40_LOWER, 5000, 52, 60),
    R(38, 40, WLAN_OP_BEH_40_LOWER, 5000, 52, 60),
    R(39, 40, WLAN_OP_BEH_40_LOWER, 5000, 100, 108, 116, 124, 132),
    R(40, 40, WLAN_OP_BEH_40_LOWER, 5000, 100, 108, 116, 124, 132),
    R(41, 40, WLAN_OP_BEH_40_UPPER, 5000, 40, 48),
    R(42, 40, WLAN_OP_BEH_40_UPPER, 5000, 56, 64),
    R(43, 40, WLAN_OP_BEH_40_UPPER, 5000, 56, 64),
    R(44, 40, WLAN_OP_BEH_40_UPPER, 5000, 104, 112, 120, 128, 136),
    R(128, 80, WLAN_OP_BEH_80, 5000, CH_80),
    R(0, 0, 0, 0, 0),
};

const wlan_op_class wlan_op_class_global[] = {
    R(81, 25, WLAN_OP_BEH_20, 2407, CH_2G_13),
    R(82, 25, WLAN_OP_BEH_20, 2414, 14),
    R(83, 40, WLAN_OP_BEH_40_LOWER, 2407, 1, 2, 3, 4, 5, 6, 7, 8, 9),
    R(84, 40, WLAN_OP_BEH_40_UPPER, 2407, 5, 6, 7, 8, 9, 10, 11, 12, 13),
    R(94, 20, WLAN_OP_BEH_20, 3000, 133, 137),
    R(101, 20, WLAN_OP_BEH_20, 4850, 21, 25),
    R(104, 40, WLAN_OP_BEH_40_LOWER, 4000, 184, 192),
    R(105, 40, WLAN_OP_BEH_40_UPPER, 4000, 188, 196),
    R(106, 20, WLAN_OP_BEH_20, 4000, 191, 195),
    R(109, 20, WLAN_OP_BEH_20, 4000, 184, 188, 192, 196),
    R(112, 20, WLAN_OP_BEH_20, 5000, 8, 12, 16),
    R(115, 20, WLAN_OP_BEH_20, 5000, 36, 40, 44, 48),
    R(116, 40, WLAN_OP_BEH_40_LOWER, 5000, 36, 44),
    R(117, 40, WLAN_OP_BEH_40_UPPER, 5000, 40, 48),
    R(118, 20, WLAN_OP_BEH_20, 5000, 52, 56, 60, 64),
    R(119, 40, WLAN_OP_BEH_40_LOWER, 5000, 52, 60),
    R(120, 40, WLAN_OP_BEH_40_UPPER, 5000, 56, 64),
    R(121, 20, WLAN_OP_BEH_20, 5000, CH_5G_UNII2C, 144),
    R(122, 40, WLAN_OP_BEH_40_LOWER, 5000, 100, 108, 116, 124, 132, 140),
    R(123, 40, WLAN_OP_BEH_40_UPPER, 5000, 104, 112, 120, 128, 136, 144),
    R(124, 20, WLAN_OP_BEH_20, 5000, 149, 153, 157, 161),
    R(125, 20, WLAN_OP_BEH_20, 5000, 149, 153, 157, 161, 165, 169, 173, 177),
    R(126, 40, WLAN_OP_BEH_40_LOWER, 5000, 149, 157, 165, 173),
    R(127, 40, WLAN_OP_BEH_40_UPPER, 5000, 153, 161, 169, 177),
    R(128, 80, WLAN_OP_BEH_80, 5000, CH_80, 171),
    R(129, 160, WLAN_OP_BEH_160, 5000, 50, 114, 163),
    R(130, 80, WLAN_OP_BEH_80P80, 5000, CH_80, 171),
    R(131, 20, WLAN_OP_BEH_20, 5950, CH_6G_20),
    R(132, 40, WLAN_OP_BEH_40_6G, 5950, CH_6G_40),
    R(133, 80, WLAN_OP_BEH_80, 5950, CH_6G_80),
    R(134, 160, WLAN_OP_BEH_160, 5950, 15, 47, 79, 111, 143, 175, 207),
    R(135, 80, WLAN_OP_BEH_80P80, 5950, CH_6G_80),
    R(136, 20, WLAN_OP_BEH_20, 5925, 2),
    R(137, 320, WLAN_OP_BEH_320, 5950, 31, 63, 95, 127, 159, 191),
    R(0, 0, 0, 0, 0),
};
#undef R

static_assert(sizeof(wlan_op_class) == 68, "an operating-class row is 68 bytes");
static_assert(__builtin_offsetof(wlan_op_class, start_mhz) == 6 && __builtin_offsetof(wlan_op_class, chans) == 8,
              "operating-class row layout");

const wlan_op_class *wlan_op_class_tbl_by_group(uint32_t group)
{
    switch (group) {
    case 0x10:
    case 0x20: return wlan_op_class_us;
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x50: return wlan_op_class_eu;
    case 0x40: return wlan_op_class_jp;
    default: return wlan_op_class_global;
    }
}

const wlan_op_class *wlan_op_class_tbl_by_country_flags(uint32_t flags)
{
    if (flags & (1u << 29))
        return wlan_op_class_us;
    if (flags & ((1u << 31) | (1u << 28)))
        return wlan_op_class_eu;
    if (flags & (1u << 30))
        return wlan_op_class_jp;
    return wlan_op_class_global;
}

const wlan_op_class *wlan_op_class_find(const wlan_op_class *table, uint32_t op_class)
{
    for (const wlan_op_class *r = table; r != nullptr && r->op_class != 0; r++)
        if (r->op_class == op_class)
            return r;
    return nullptr;
}

namespace {

bool is_6g(uint32_t mhz) { return mhz >= 5925 && mhz <= 7125; }

/* The channel number of a frequency (0 when none). */
uint32_t chan_of(uint32_t mhz)
{
    if (mhz == 2484)
        return 14;
    if (mhz > 2407 && mhz < 2484)
        return (mhz - 2407) / 5;
    if (is_6g(mhz))
        return mhz < 5950 ? (mhz - 5925) / 5 : (mhz - 5950) / 5;
    if (mhz >= 5000 && mhz < 5925)
        return (mhz - 5000) / 5;
    if (mhz >= 4900 && mhz < 5000)
        return (mhz - 4000) / 5;
    return 0;
}

/* The behaviour a channel of that width and centre asks for. */
uint32_t wanted_behaviour(const wlan_chan_rec *chan)
{
    switch (wlan_phymode_to_width_code(chan->phy_mode, 0)) {
    case 0: return WLAN_OP_BEH_20;
    case 1:
        return chan->band_center_freq1 != 0 && chan->band_center_freq1 < chan->mhz ? WLAN_OP_BEH_40_UPPER
                                                                                   : WLAN_OP_BEH_40_LOWER;
    case 2: return WLAN_OP_BEH_80;
    case 3: return WLAN_OP_BEH_160;
    case 9: return WLAN_OP_BEH_320;
    default: return WLAN_OP_BEH_ANY;
    }
}

bool behaviour_ok(uint32_t row, uint32_t wanted)
{
    if (wanted == WLAN_OP_BEH_ANY || row == wanted)
        return true;
    return row == WLAN_OP_BEH_40_6G && (wanted == WLAN_OP_BEH_40_LOWER || wanted == WLAN_OP_BEH_40_UPPER);
}

/* Rows of these behaviours list centre channels. */
bool lists_centres(uint32_t behaviour)
{
    return behaviour != WLAN_OP_BEH_20 && behaviour != WLAN_OP_BEH_40_LOWER && behaviour != WLAN_OP_BEH_40_UPPER;
}

}  // namespace

uint32_t wlan_op_class_for_chan(const wlan_op_class *table, const wlan_chan_rec *chan)
{
    if (table == nullptr || chan == nullptr)
        return 0;
    const bool six = is_6g(chan->mhz);
    const uint32_t wanted = wanted_behaviour(chan);
    const uint32_t primary = chan_of(chan->mhz);
    const uint32_t centre = chan->band_center_freq1 != 0 ? chan_of(chan->band_center_freq1) : primary;
    for (const wlan_op_class *r = table; r->op_class != 0; r++) {
        if (six && (r->op_class < 131 || r->op_class > 137))
            continue;
        if (!behaviour_ok(r->behaviour, wanted))
            continue;
        const uint32_t ch = lists_centres(r->behaviour) ? centre : primary;
        for (uint32_t i = 0; i < WLAN_OP_CLASS_CHANS && r->chans[i] != 0; i++)
            if (r->chans[i] == ch)
                return r->op_class;
    }
    return 0;
}
