// The RF front end's model as a scenario sets it through the environment:
// the synthesizer's lock read, fuse words and stuck fuse bits, and what a
// malformed variable leaves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "hw/hw_model.h"
#include "hw/hw_rfa.h"
#include "hw/hwio.h"

namespace {

class HwRfaEnv : public ::testing::Test {
protected:
    void SetUp() override
    {
        hw_model::reset();
        ASSERT_TRUE(hw_rfa::install());
        clear();
    }
    void TearDown() override
    {
        clear();
        hw_rfa::uninstall();
    }
    static void clear()
    {
        unsetenv("HW_RFA_LOCK_AFTER");
        unsetenv("HW_RFA_OTP");
        unsetenv("HW_RFA_STUCK");
    }
    /* The read (1, 2, ...) of the lock word at which both lock bits first
     * read 1; 0 when not within `limit` reads. */
    static uint32_t locks_at(uint32_t limit)
    {
        for (uint32_t n = 1; n <= limit; n++)
            if ((hwio_read(hw_rfa::SYNTH_LOCK) & 0xC000u) == 0xC000u)
                return n;
        return 0;
    }
    /* Programs one word at offset and answers what the fuse holds. */
    static uint32_t program(uint32_t offset, uint32_t word)
    {
        hwio_write(hw_rfa::EFUSE_PROG, EFUSE_PROG_OPEN);
        hwio_write(hw_rfa::EFUSE_PROG2, 1);
        hwio_write(EFUSE_BASE + offset, word);
        hwio_write(hw_rfa::EFUSE_PROG, 0);
        return hwio_read(EFUSE_BASE + offset);
    }
};

TEST_F(HwRfaEnv, LockFusesAndStuckBitsComeFromTheEnvironment)
{
    setenv("HW_RFA_LOCK_AFTER", "4", 1);
    setenv("HW_RFA_OTP", "0x66c=0xa0,1660=0x00abcdef,0x3a9=7", 1);
    setenv("HW_RFA_STUCK", "0x104:9,0x104:0", 1);
    EXPECT_TRUE(hw_rfa::from_env());
    EXPECT_EQ(locks_at(100), 4u);
    EXPECT_EQ(hwio_read(EFUSE_BASE + 0x66Cu), 0xA0u);
    EXPECT_EQ(hwio_read(EFUSE_BASE + 0x67Cu), 0x00ABCDEFu);
    EXPECT_EQ(hwio_read(EFUSE_BASE + 0x3A8u), 7u) << "an offset inside a word names the word";
    EXPECT_EQ(program(0x104, 0xFFFFFFFFu), 0xFFFFFDFEu);
    EXPECT_EQ(program(0x108, 0xFFFFFFFFu), 0xFFFFFFFFu);

    setenv("HW_RFA_LOCK_AFTER", "never", 1);
    EXPECT_TRUE(hw_rfa::from_env());
    EXPECT_EQ(locks_at(20000), 0u);
}

TEST_F(HwRfaEnv, AMalformedVariableKeepsNothingOfItself)
{
    struct row {
        const char *var, *value;
    };
    for (const row r : {row{"HW_RFA_LOCK_AFTER", "soon"},
                        row{"HW_RFA_LOCK_AFTER", ""},
                        row{"HW_RFA_LOCK_AFTER", "0xFFFFFFFF"},
                        row{"HW_RFA_OTP", "0x100=1,0x104"},
                        row{"HW_RFA_OTP", "0x100=0x1FFFFFFFF"},
                        row{"HW_RFA_STUCK", "0x100:1,x:2"}}) {
        SCOPED_TRACE(std::string(r.var) + "=" + r.value);
        ASSERT_TRUE(hw_rfa::install());
        clear();
        setenv(r.var, r.value, 1);
        EXPECT_FALSE(hw_rfa::from_env());
        EXPECT_EQ(locks_at(1), 1u) << "the synthesizer locks at once";
        EXPECT_EQ(hwio_read(EFUSE_BASE + 0x100u), 0u);
        EXPECT_EQ(program(0x100, 0xFFFFFFFFu), 0xFFFFFFFFu) << "no bit stuck";
    }
}

}  // namespace
