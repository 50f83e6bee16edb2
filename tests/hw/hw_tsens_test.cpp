// The integrated radio's temperature-sensor status block in the hardware
// model: the words the firmware reads through hwio for what a test, the
// air or the environment sets, what it refuses, and that the firmware's
// writes change nothing.
#include <gtest/gtest.h>

#include <cstdlib>

#include "hw/hw_model.h"
#include "hw/hw_tsens.h"
#include "hw/hwio.h"

namespace {

class HwTsens : public ::testing::Test {
protected:
    void SetUp() override
    {
        hw_model::reset();
        unsetenv("HW_TSENS_TEMP");
        ASSERT_TRUE(hw_tsens::install());
    }
    void TearDown() override
    {
        unsetenv("HW_TSENS_TEMP");
        hw_tsens::uninstall();
        hw_model::reset();
    }
    /* How many of the 48 status words read w. */
    static uint32_t words_reading(uint32_t w)
    {
        uint32_t n = 0;
        for (uint32_t s = 0; s < TSENS_INT_SENSORS; s++)
            for (uint32_t r = 0; r < TSENS_INT_READINGS; r++)
                n += hwio_read(TSENS_INT_STATUS_REG(s, r)) == w ? 1u : 0u;
        return n;
    }
};

TEST_F(HwTsens, AReadingIsItsSensorsWordAtItsAddressInTwelveBitsWithTheValidBit)
{
    struct row {
        uint32_t s, r;
        int32_t tenths;
        bool valid;
        uint32_t addr, word;
    };
    const row rows[] = {
        {0, 0, 0, true, 0xE5B70000u, 0x00200000u},
        {3, 2, -125, true, 0xE5B70038u, 0x00200F83u},
        {15, 2, 2047, true, 0xE5B700F8u, 0x002007FFu},
        {7, 1, -2048, false, 0xE5B70074u, 0x00000800u},
        {14, 0, 415, true, 0xE5B700E0u, 0x0020019Fu},
    };
    EXPECT_EQ(words_reading(0), 48u) << "no reading after install";
    for (const row &w : rows) {
        SCOPED_TRACE(testing::Message() << "sensor " << w.s << " reading " << w.r << ": " << w.tenths);
        ASSERT_TRUE(hw_tsens::set_reading(w.s, w.r, w.tenths, w.valid));
        EXPECT_EQ(hwio_read(w.addr), w.word);
        EXPECT_EQ(hw_tsens::status_word(w.s, w.r), w.word);
    }
    EXPECT_EQ(words_reading(0), 48u - 5u) << "the other words still read 0";
    /* The global valid flag reads bit 0 while set. */
    EXPECT_EQ(hwio_read(0xE5B70100u), 0u);
    hw_tsens::global_valid(true);
    EXPECT_EQ(hwio_read(0xE5B70100u), 1u);
    hw_tsens::clear();
    EXPECT_EQ(hwio_read(0xE5B70100u), 0u);
    EXPECT_EQ(words_reading(0), 48u);
}

TEST_F(HwTsens, ASensorReadingOrTemperatureOutsideTheBlockIsRefusedAndChangesNothing)
{
    ASSERT_TRUE(hw_tsens::set_temperature(250));
    const struct {
        uint32_t s, r;
        int32_t tenths;
    } rows[] = {{16, 0, 100}, {0, 3, 100}, {0xFFFFFFFFu, 0, 100}, {1, 0, 2048}, {1, 0, -2049}, {1, 0, INT32_MIN}};
    for (const auto &w : rows) {
        SCOPED_TRACE(testing::Message() << w.s << "/" << w.r << "/" << w.tenths);
        EXPECT_FALSE(hw_tsens::set_reading(w.s, w.r, w.tenths));
    }
    EXPECT_FALSE(hw_tsens::set_temperature(2048));
    EXPECT_FALSE(hw_tsens::set_temperature(-2049));
    EXPECT_EQ(words_reading(0x002000FAu), 48u);
    EXPECT_EQ(hw_tsens::status_word(16, 0), 0u);
}

TEST_F(HwTsens, TheFirmwaresWritesChangeNothingAndOtherAddressesReadZero)
{
    ASSERT_TRUE(hw_tsens::set_temperature(-400, false));
    const uint32_t word = 0x00000E70u;
    for (uint32_t a : {0xE5B70000u, 0xE5B70054u, 0xE5B700F8u, 0xE5B70100u, 0xE5B7000Cu, 0xE5B70104u, 0xE5B70FFCu})
        hwio_write(a, 0xFFFFFFFFu);
    EXPECT_EQ(words_reading(word), 48u);
    EXPECT_EQ(hwio_read(0xE5B70100u), 0u);
    /* The fourth word of a sensor's step, past the flag and the block's
     * end: 0, and never plain storage. */
    for (uint32_t a : {0xE5B7000Cu, 0xE5B7005Cu, 0xE5B70104u, 0xE5B70FFCu})
        EXPECT_EQ(hwio_read(a), 0u) << std::hex << a;
}

TEST_F(HwTsens, TheEnvironmentSetsEverySensorOrIsRefusedWholeWhenItDoesNotParse)
{
    const struct {
        const char *value;
        bool ok;
        uint32_t word; /* of every status word afterwards */
    } rows[] = {
        {"41.5", true, 0x0020019Fu},
        {"-20", true, 0x00200F38u},
        {"204.7", true, 0x002007FFu},
        {"-204.8", true, 0x00200800u},
        {"0", true, 0x00200000u},
        {"205", false, 0},
        {"-204.9", false, 0},
        {"4x", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"1.25", false, 0},
        {"1.", false, 0},
        {" 7", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const auto &w : rows) {
        SCOPED_TRACE(w.value);
        hw_tsens::clear();
        setenv("HW_TSENS_TEMP", w.value, 1);
        EXPECT_EQ(hw_tsens::from_env(), w.ok);
        EXPECT_EQ(words_reading(w.word), 48u);
    }
    unsetenv("HW_TSENS_TEMP");
    hw_tsens::clear();
    EXPECT_TRUE(hw_tsens::from_env()) << "not set";
    EXPECT_EQ(words_reading(0), 48u);
}

}  // namespace
