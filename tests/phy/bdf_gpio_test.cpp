/*
 * The board's channel-dependent GPIO settings over images built with the
 * host's board-data builder, through the TLMM driver and the root domain's
 * GPIO stand-in.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/dal/dal_device.h"
#include "host/bdf_image.h"
#include "phy/ctl/phyrf_bdf_gpio.h"
#include "phy/hca_HwComponent.h"
#include "phy/phyrf_ctx.h"
#include "rootpd/gpio.h"
#include "tests/support/bdf_board_rig.h"
#include "tests/support/log_records.h"
#include "types/wal_channel.h"

namespace {

using bdf_board_rig::BoardData;

struct gpio_entry {
    int16_t lo, hi;
    uint16_t gpio;
    uint8_t dir, pull, drive, out;
};

/* An image whose GPIO table holds entries (the rest of the table zero). */
std::vector<uint8_t> image_with(const std::vector<gpio_entry> &entries)
{
    host::bdf_builder b(bdf_board_rig::k_2g | bdf_board_rig::k_5g);
    for (size_t i = 0; i < entries.size(); i++) {
        const gpio_entry &e = entries[i];
        b.gpio(i, e.lo, e.hi, e.gpio, e.dir, e.pull, e.drive, e.out);
    }
    return b.build();
}

class BoardGpio : public BoardData {
protected:
    void SetUp() override
    {
        BoardData::SetUp();
        rootpd_gpio_reset();
        /* The image's local drivers, TLMM among them, as the device
         * framework's start registers them (once for the process). */
        bool listed = false;
        for (const DALREG_DriverInfoList *l : DALSYSCMN_ModDriverLists)
            listed = listed || l == &gDALModDriverInfoList;
        if (!listed)
            ASSERT_EQ(DALSYSCMN_AddDriverList(&gDALModDriverInfoList), DAL_SUCCESS);
    }
    static wal_channel centre(uint16_t mhz)
    {
        wal_channel c{};
        c.mhz = c.band_center_freq1 = mhz;
        return c;
    }
    static std::vector<uint32_t> calls_of(uint32_t method)
    {
        std::vector<uint32_t> pins;
        for (const rootpd_gpio_call &c : rootpd_gpio_state_get().calls)
            if (c.method == method && !c.args.empty())
                pins.push_back(c.args[0]);
        return pins;
    }
};

TEST_F(BoardGpio, EntriesWhoseRangeHoldsTheCentreAreConfiguredAndDriven)
{
    use(image_with({{5150, 5350, 7, 1, 2, 3, 1}, {2400, 2500, 9, 1, 0, 0, 1}, {5170, 5250, 11, 1, 0, 0, 0}}));
    const uint32_t seq = log_records::mark();
    const wal_channel c = centre(5180);
    EXPECT_EQ(phyrf_bdf_ApplyGpioForFreq(&c), 0);
    const std::vector<uint32_t> want = {rootpd_gpio_pin_handle(7), rootpd_gpio_pin_handle(11)};
    EXPECT_EQ(calls_of(GPIO_KVI_SET_CONFIG), want);
    EXPECT_EQ(calls_of(GPIO_KVI_WRITE_OUTPUT), want);
    EXPECT_EQ(rootpd_gpio_pin_get(7).output, 1u);
    EXPECT_EQ(rootpd_gpio_pin_get(11).output, 0u);
    EXPECT_EQ(log_records::of(seq, "TLMM::::  GPIO config Success for freq: %d").size(), 2u);
}

TEST_F(BoardGpio, AnEntryOfLowFrequencyZeroEndsTheTable)
{
    struct {
        const char *name;
        std::vector<gpio_entry> entries;
    } cases[] = {
        {"the first entry ends it", {{0, 6000, 7, 1, 0, 0, 1}, {5150, 5350, 9, 1, 0, 0, 1}}},
        {"an empty table", {}},
        {"a range the centre is not in", {{5470, 5725, 7, 1, 0, 0, 1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rootpd_gpio_reset();
        use(image_with(c.entries));
        const wal_channel ch = centre(5180);
        EXPECT_EQ(phyrf_bdf_ApplyGpioForFreq(&ch), 0);
        EXPECT_TRUE(calls_of(GPIO_KVI_SET_CONFIG).empty());
        EXPECT_TRUE(calls_of(GPIO_KVI_WRITE_OUTPUT).empty());
    }
}

TEST_F(BoardGpio, TheResetsPostStepsApplyTheSettingsOfTheNewChannel)
{
    /* The reset sequence's end (0x53C with the PHY and its channel) sends
     * the transceiver's board-data command of the channel's GPIO settings:
     * a channel into an entry's range configures and drives its GPIO, a
     * channel outside every range touches none. */
    use(image_with({{5150, 5350, 7, 1, 2, 3, 1}}));
    struct {
        const char *name;
        uint16_t mhz;
        std::vector<uint32_t> pins;
    } cases[] = {
        {"into the entry's range", 5180, {rootpd_gpio_pin_handle(7)}},
        {"outside it", 5745, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rootpd_gpio_reset();
        const wal_channel ch = centre(c.mhz);
        uint32_t a[3] = {hcaPtrWord(phyrf_GetPhyCtx(0)), hcaPtrWord(&ch), 0};
        (void)hcaBbSend(0x54B, a, 3);
        (void)hcaBbSend(0x53C, a, 3);
        EXPECT_EQ(calls_of(GPIO_KVI_SET_CONFIG), c.pins);
        EXPECT_EQ(calls_of(GPIO_KVI_WRITE_OUTPUT), c.pins);
    }
}

}  // namespace
