/*
 * Channel tables beside the channel change (see the header).
 *
 * The centre-frequency tables are lists of {primary MHz, signed offset}
 * pairs, built at compile time from their channel blocks: a block of
 * consecutive 20 MHz primaries whose offsets step down by 20 MHz from the
 * block's first primary to its last.  A lookup walks its list; nothing is
 * written after start-up, so callers on any thread share them.
 */
#include "wal/wal_channel_change_hw.h"

#include <array>

#include "wal/wal_pdev.h"

namespace {

struct chan_pair {
    uint16_t mhz;
    int16_t offset;
};

/* A list of pairs, filled block by block at compile time. */
template <size_t N>
struct chan_table {
    std::array<chan_pair, N> p{};
    size_t n = 0;
    constexpr void add(uint32_t mhz, int32_t offset) { p[n++] = {(uint16_t)mhz, (int16_t)offset}; }
    /* count primaries from first, 20 MHz apart, offsets from top down by 20 */
    constexpr void block(uint32_t first, uint32_t count, int32_t top)
    {
        for (uint32_t i = 0; i < count; i++)
            add(first + 20 * i, top - 20 * (int32_t)i);
    }
};

constexpr chan_table<87> make_80()
{
    chan_table<87> t;
    for (uint32_t first : {5180u, 5260u, 5500u, 5580u, 5660u, 5745u, 5825u})
        t.block(first, 4, 30);
    for (uint32_t first = 5955; first < 7075; first += 80)
        t.block(first, 4, 30);
    t.block(7075, 3, 30); /* 7075, 7095 and 7115 (-10) */
    return t;
}

constexpr chan_table<86> make_40()
{
    chan_table<86> t;
    const struct {
        uint16_t first, last;
    } runs[] = {{5180, 5320}, {5500, 5720}, {5745, 5805}, {5955, 7095}};
    for (const auto &r : runs)
        for (uint32_t m = r.first; m <= r.last; m += 40)
            t.block(m, 2, 10);
    /* The upper UNII-3 primaries all take the channel above. */
    for (uint32_t m : {5825u, 5845u, 5865u, 5885u})
        t.add(m, 10);
    return t;
}

constexpr chan_table<79> make_160()
{
    chan_table<79> t;
    for (uint32_t first : {5180u, 5500u, 5955u, 6115u, 6275u, 6435u, 6595u, 6755u, 6915u})
        t.block(first, 8, 70);
    for (uint32_t m : {7075u, 7095u, 7115u, 5660u, 5680u, 5700u, 5720u})
        t.add(m, 0);
    return t;
}

constexpr chan_table<87> k_80 = make_80();
constexpr chan_table<86> k_40 = make_40();
constexpr chan_table<79> k_160 = make_160();
static_assert(k_80.n == 87 && k_40.n == 86 && k_160.n == 79, "every pair of the tables is filled");

template <size_t N>
bool find(const chan_table<N> &t, uint32_t mhz, uint32_t *centre)
{
    for (size_t i = 0; i < t.n; i++) {
        if (t.p[i].mhz == mhz) {
            *centre = (uint32_t)((int32_t)mhz + t.p[i].offset);
            return true;
        }
    }
    return false;
}

#define WAL_CHAN_2G_HT40_PLUS_FIRST 2412u
#define WAL_CHAN_2G_HT40_PLUS_LAST 2457u

/* [band][family][bw]: band 0 2.4 GHz, 1 5/6 GHz. */
const uint8_t k_phy_mode[2][WAL_PHY_FAMILIES][WAL_PHY_BWS] = {
    {
        {33, 33, 33, 33, 33},
        {1, 1, 1, 1, 1},
        {1, 5, 7, 33, 33},
        {1, 11, 12, 13, 33},
        {1, 21, 22, 23, 33},
        {1, 31, 32, 33, 33},
    },
    {
        {0, 0, 0, 0, 0},
        {33, 33, 33, 33, 33},
        {0, 4, 6, 33, 33},
        {0, 8, 9, 10, 15},
        {0, 16, 17, 18, 20},
        {0, 24, 25, 26, 28},
    },
};

}  // namespace

uint32_t wal_chan_center_freq_80(uint32_t mhz)
{
    uint32_t c = 0;
    return find(k_80, mhz, &c) ? c : 0u;
}

uint32_t wal_chan_center_freq_160(uint32_t mhz)
{
    uint32_t c = 0;
    return find(k_160, mhz, &c) ? c : 0u;
}

uint32_t wal_chan_center_freq_40(uint32_t mhz)
{
    uint32_t c = 0;
    return find(k_40, mhz, &c) ? c : mhz;
}

uint32_t wal_chan_center_freq_40_2g(uint32_t mhz)
{
    if (mhz >= WAL_CHAN_2G_HT40_PLUS_FIRST && mhz <= WAL_CHAN_2G_HT40_PLUS_LAST && (mhz - 2412u) % 5u == 0)
        return mhz + 10;
    return mhz;
}

uint32_t wal_phy_mode_lookup(const wal_channel *chan, uint32_t family, uint32_t bw)
{
    if (chan == nullptr || family >= WAL_PHY_FAMILIES || bw >= WAL_PHY_BWS)
        return WAL_PHY_MODE_NONE;
    const uint32_t band = chan->mhz < WAL_CHAN_5G_FIRST_MHZ ? 0u : 1u;
    return k_phy_mode[band][family][bw];
}
