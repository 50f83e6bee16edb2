/*
 * The model's beacon RSSI threshold block: the beacons of a BSS slot's
 * BSSID move that slot's average, and an average at or past an enabled
 * threshold raises the slot's crossing status once per programming.
 */
#include <gtest/gtest.h>

#include <vector>

#include "hw/hw_mac_bcn_rssi.h"
#include "hw/hw_mac_intr.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"

namespace {

using namespace hw_mac_bcn_rssi;

// Line number handed to the MAC interrupt model in SetUp; the threshold test watches this line go
// up and down.
constexpr uint32_t kLine = 251;
constexpr uint8_t kBss0[6] = {0x02, 0x0a, 0xf5, 0x00, 0x00, 0x01};
// Differs from kBss0 only in the last byte, so telling the slots apart depends on the second
// address register as well as the first.
constexpr uint8_t kBss1[6] = {0x02, 0x0a, 0xf5, 0x00, 0x00, 0x02};
const uint32_t kStatus = hw_model::mac_intr_blk_status(0, INTR_BLOCK);
const uint32_t kEnable = hw_model::mac_intr_blk_enable(0, INTR_BLOCK);

// Builds a 24-byte management header plus the 12 bytes of a beacon's fixed fields, left zero. The
// receiver is broadcast; transmitter and BSSID are both bssid. An fc0 of 0x50 makes it a probe
// response.
std::vector<uint8_t> beacon(const uint8_t bssid[6], uint8_t fc0 = 0x80)
{
    std::vector<uint8_t> f(36, 0);
    f[0] = fc0;
    for (int i = 0; i < 6; i++) {
        f[4 + i] = 0xFF;
        f[10 + i] = bssid[i];
        f[16 + i] = bssid[i];
    }
    return f;
}

// Feeds one frame to MAC 0 with two chains reading, 3 dB apart, and two at -128, meaning no
// reading. The tests expect dbm itself as the average, so the strongest chain counts.
void hear(const uint8_t bssid[6], int8_t dbm, uint8_t fc0 = 0x80)
{
    const std::vector<uint8_t> f = beacon(bssid, fc0);
    const int8_t rssi[4] = {static_cast<int8_t>(dbm - 3), dbm, -128, -128};
    heard(0, f.data(), static_cast<uint32_t>(f.size()), rssi);
}

// The first four bytes go lowest first into one register, the last two into the low half of the
// next, under id_bits. kBss0 with 1u << 16 gives 0x00F50A02 and 0x00010100.
void set_bssid(uint32_t off, const uint8_t a[6], uint32_t id_bits)
{
    hwio_write(MAC_WINDOW + off, a[0] | a[1] << 8 | a[2] << 16 | static_cast<uint32_t>(a[3]) << 24);
    hwio_write(MAC_WINDOW + off + 4, (a[4] | a[5] << 8) | id_bits);
}

/* The thresholds as the firmware programs them: dBm + 96, 0x80 off. */
uint32_t thresholds(uint32_t low, uint32_t high, uint32_t weight) { return low | high << 16 | weight << 24; }

class HwMacBcnRssi : public ::testing::Test {
protected:
    void SetUp() override
    {
        hw_model::reset();
        ASSERT_TRUE(hw_model::mac_intr_install(0, kLine));
        ASSERT_TRUE(install());
        set_bssid(BSSID0_OFS, kBss0, 1u << 16);
        set_bssid(BSSID1_OFS, kBss1, 0);
    }
    void TearDown() override
    {
        uninstall();
        hw_model::mac_intr_remove(0);
        hw_model::reset();
    }
    // Writing back the value read clears just the bits that were seen, so a later call reports new
    // crossings only.
    static uint32_t take_status()
    {
        const uint32_t s = hwio_read(kStatus);
        hwio_write(kStatus, s);
        return s;
    }
};

TEST_F(HwMacBcnRssi, TheSlotsAverageFollowsItsBeaconsByTheWeight)
{
    /* A fresh block has no average in either slot: 2048 (128 dB). */
    EXPECT_EQ(hwio_read(MAC_WINDOW + AVG_OFS), AVG_NONE | AVG_NONE << 16);
    // Weight 16 lands on bit 28, right below the restart strobe at bit 29; a weight of 32 or more
    // would set the strobe.
    hwio_write(MAC_WINDOW + SLOT0_OFS, thresholds(0x80, 0x80, 16));
    EXPECT_EQ(average_dbm(0), -128);
    hear(kBss0, -70); /* the first beacon sets it */
    EXPECT_EQ(average_dbm(0), -70);
    hear(kBss0, -62); /* 16/128 of the 8 dB */
    EXPECT_EQ(average_dbm(0), -69);
    // The average is kept in sixteenths of a dB above -96 dBm: -70 is 416 and -62 is 544, so the
    // step is 128 * 16 / 128 = 16, giving 432, or -69 dBm.
    EXPECT_EQ((hwio_read(MAC_WINDOW + AVG_OFS) & 0xFFFu), (96u - 70u) * 16u + 16u);
    hear(kBss1, -50);
    EXPECT_EQ(average_dbm(1), -50);
    EXPECT_EQ(average_dbm(0), -69) << "slot 1's beacon leaves slot 0";
    /* Not a beacon, another BSSID, no reading: nothing moves. */
    hear(kBss0, -20, 0x50);
    const uint8_t other[6] = {0x02, 0x0a, 0xf5, 0x00, 0x00, 0x09};
    hear(other, -20);
    const int8_t none[4] = {-128, -128, -128, -128};
    const std::vector<uint8_t> f = beacon(kBss0);
    heard(0, f.data(), static_cast<uint32_t>(f.size()), none);
    heard(0, f.data(), 20, none);
    EXPECT_EQ(average_dbm(0), -69);
    /* The strobe restarts it; weight 0 lets each beacon replace it. */
    hwio_write(MAC_WINDOW + SLOT0_OFS, thresholds(0x80, 0x80, 0) | 1u << 29);
    EXPECT_EQ(average_dbm(0), -128);
    hear(kBss0, -80);
    hear(kBss0, -40);
    EXPECT_EQ(average_dbm(0), -40);
}

TEST_F(HwMacBcnRssi, AnEnabledThresholdRaisesItsCrossingOncePerProgramming)
{
    struct row {
        const char *what;
        uint32_t slot;
        uint32_t thr; /* slot register */
        int8_t dbm;
        uint32_t enable;
        uint32_t want;
    };
    // Low fires at or below its threshold, high at or above. In "slot 0 both" the average is 31,
    // under low 36 and over high 26. "both off" shows 0x80 is no ordinary limit, as an average of
    // 76 lies below 128.
    const row rows[] = {
        {"slot 0 low at -75", 0, thresholds(96 - 75, 0x80, 0), -75, 0x3Cu, LOW_BIT[0]},
        {"slot 0 low above", 0, thresholds(96 - 75, 0x80, 0), -74, 0x3Cu, 0},
        {"slot 0 high at -50", 0, thresholds(0x80, 96 - 50, 0), -50, 0x3Cu, HIGH_BIT[0]},
        {"slot 0 both", 0, thresholds(96 - 60, 96 - 70, 0), -65, 0x3Cu, LOW_BIT[0] | HIGH_BIT[0]},
        {"slot 1 low", 1, thresholds(96 - 75, 0x80, 0), -80, 0x3Cu, LOW_BIT[1]},
        {"slot 1 high", 1, thresholds(0x80, 96 - 50, 0), -30, 0x3Cu, HIGH_BIT[1]},
        {"low not enabled", 0, thresholds(96 - 75, 0x80, 0), -80, HIGH_BIT[0], 0},
        {"high not enabled", 1, thresholds(0x80, 96 - 50, 0), -30, LOW_BIT[1], 0},
        {"both off", 0, thresholds(0x80, 0x80, 0), -20, 0x3Cu, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        hwio_write(kEnable, r.enable);
        // The strobe drops the average the previous row left in this slot, and the write itself
        // arms the thresholds.
        hwio_write(MAC_WINDOW + (r.slot == 0 ? SLOT0_OFS : SLOT1_OFS), r.thr | 1u << 29);
        hear(r.slot == 0 ? kBss0 : kBss1, r.dbm);
        EXPECT_EQ(take_status(), r.want);
        hear(r.slot == 0 ? kBss0 : kBss1, r.dbm);
        EXPECT_EQ(take_status(), 0u) << "once per programming";
        // Written without the strobe, so arming is shown not to depend on a restart.
        hwio_write(MAC_WINDOW + (r.slot == 0 ? SLOT0_OFS : SLOT1_OFS), r.thr);
        hear(r.slot == 0 ? kBss0 : kBss1, r.dbm);
        EXPECT_EQ(take_status(), r.want) << "a write arms it again";
    }
    /* The status drives the MAC's line through summary bit 5. */
    hwio_write(kEnable, LOW_BIT[0]);
    // The block's own enable is not enough: its bit in the top enable register must be set too
    // before the line can rise.
    hwio_write(hw_model::mac_intr_reg(0, hw_model::MAC_INTR_TOP_ENABLE), 1u << INTR_BLOCK);
    hwio_write(MAC_WINDOW + SLOT0_OFS, thresholds(96 - 75, 0x80, 0) | 1u << 29);
    EXPECT_FALSE(hw_model::line_asserted(kLine));
    hear(kBss0, -90);
    EXPECT_TRUE(hw_model::line_asserted(kLine));
    EXPECT_EQ(take_status(), LOW_BIT[0]);
    // The line follows the status, so clearing the last enabled bit lowers it.
    EXPECT_FALSE(hw_model::line_asserted(kLine));
    hwio_write(hw_model::mac_intr_reg(0, hw_model::MAC_INTR_TOP_ENABLE), 0);
}

TEST_F(HwMacBcnRssi, WithoutTheBlockBeaconsMoveNothing)
{
    // TearDown calls uninstall() again after this, so a second call has to be harmless.
    uninstall();
    hwio_write(kEnable, 0x3Cu);
    hwio_write(MAC_WINDOW + SLOT0_OFS, thresholds(96 - 75, 0x80, 0));
    // With the block present, -90 dBm (6) would be under the low threshold of 21 and raise slot
    // 0's low crossing.
    hear(kBss0, -90);
    EXPECT_EQ(hwio_read(kStatus), 0u);
    EXPECT_EQ(raised(0, false), 0u);
}

}  // namespace
