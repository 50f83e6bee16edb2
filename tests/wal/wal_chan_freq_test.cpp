/*
 * The small arithmetic helpers of the transmit path: channel and
 * frequency conversion in each band, the RU size codes of HE and EHT,
 * the 26-tone unit counts per bandwidth, and the CRC-32 the beacon
 * offloads match SSIDs with.
 */
#include <gtest/gtest.h>

#include "phy/wal_ru.h"
#include "wal/wal_chan_freq.h"
#include "wlan/wlan_crc32.h"

namespace {

TEST(WalChanFreq, ChannelsAndFrequenciesOfEachBand)
{
    const struct {
        uint32_t chan, six, freq;
    } to_freq[] = {{1, 1, 5955},
                   {14, 0, 2484},
                   {36, 0, 5180},
                   {1, 0, 2412},
                   {13, 0, 2472},
                   {20, 0, 2612},
                   {165, 0, 5825},
                   {233, 1, 7115}};
    for (const auto &c : to_freq)
        EXPECT_EQ(wal_chan_to_freq(c.chan, c.six), c.freq) << c.chan << "/" << c.six;
    const struct {
        uint32_t freq, chan, idx;
    } to_chan[] = {{5955, 1, 201},
                   {2484, 14, 14},
                   {2412, 1, 1},
                   {5180, 36, 36},
                   {7115, 233, 433},
                   {4920, 184, 184},
                   {2612, 20, 20}};
    for (const auto &c : to_chan) {
        EXPECT_EQ(wal_freq_to_chan(c.freq), c.chan) << c.freq;
        EXPECT_EQ(wal_freq_to_chan_idx(c.freq), c.idx) << c.freq;
    }
    /* Only the low 16 bits of the frequency count. */
    EXPECT_EQ(wal_freq_to_chan(0x10000u + 5180), 36u);
    /* The index form round-trips the 6 GHz channels. */
    EXPECT_EQ(wal_chan_idx_to_freq(201), 5955u);
    EXPECT_EQ(wal_chan_idx_to_freq(36), 5180u);
}

TEST(WalRu, SizeCodesOfHeAndEhtAndUnitCounts)
{
    EXPECT_EQ(wal_ru_size_to_type(27, 0), 0u) << "RU484+242 is EHT only";
    EXPECT_EQ(wal_ru_size_to_type(27, 1), 7u);
    const uint32_t both[][2] = {{2, 1}, {4, 3}, {9, 5}, {18, 6}, {37, 8}, {74, 11}};
    for (const auto &r : both) {
        EXPECT_EQ(wal_ru_size_to_type(r[0], 0), r[1]);
        EXPECT_EQ(wal_ru_size_to_type(r[0], 1), r[1]);
    }
    EXPECT_EQ(wal_ru_size_to_type(148, 1), 15u);
    EXPECT_EQ(wal_ru_size_to_type(148, 0), 0u);
    EXPECT_EQ(wal_ru_size_to_type(9, 2), 0u);
    EXPECT_EQ(wal_ru26_count(2, 0), 37u);
    EXPECT_EQ(wal_ru26_count(4, 1), 148u);
    EXPECT_EQ(wal_ru26_count(4, 0), 9u) << "320 MHz is EHT only";
    EXPECT_EQ(wal_ru26_count(0, 3), 9u);
}

TEST(WlanCrc32, TheStandardReflectedCrc)
{
    EXPECT_EQ(wlan_crc32(reinterpret_cast<const uint8_t *>("abc"), 3), 0x352441C2u);
    EXPECT_EQ(wlan_crc32(reinterpret_cast<const uint8_t *>("123456789"), 9), 0xCBF43926u);
    EXPECT_EQ(wlan_crc32(reinterpret_cast<const uint8_t *>("abc"), 0), 0u);
}

}  // namespace
