// The FIPS AES engine of the hardware model through its registers: a start
// sets done only when the engine is enabled and done is not held, the
// acknowledgement clears done, a nonce of a length CCM does not have
// leaves the operation's blocks zero, and a tag goes out once.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "chips/int/fips.h"
#include "hw/hw_fips.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"

namespace {

class HwFips : public ::testing::Test {
protected:
    void SetUp() override
    {
        hw_model::reset();
        ASSERT_TRUE(hw_fips::install());
    }
    void TearDown() override { hw_fips::uninstall(); }

    /* One block under the command words, run and acknowledged; the
     * data-out words. */
    static std::vector<uint32_t> run(uint32_t cmd1, uint32_t in0 = 0)
    {
        hwio_write(FIPS_DATA_IN0, in0);
        hwio_write(FIPS_CMD1, cmd1);
        hwio_write(FIPS_RUN, FIPS_RUN_START);
        hwio_write(FIPS_RUN, 0);
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < FIPS_BLOCK_WORDS; i++)
            out.push_back(hwio_read(FIPS_DATA_OUT0 + 4 * i));
        return out;
    }
};

TEST_F(HwFips, DoneComesAfterAStartOfAnEnabledEngineUnlessHeld)
{
    struct row {
        const char *name;
        uint32_t engine;
        bool held;
        bool done;
    };
    const row rows[] = {
        {"enabled", FIPS_ENGINE_ENABLE, false, true},
        {"enabled, done held", FIPS_ENGINE_ENABLE, true, false},
        {"disabled", 0, false, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        hwio_write(FIPS_ENGINE, r.engine);
        hw_fips::hold_not_done(r.held);
        const uint32_t starts = hw_fips::starts();
        hwio_write(FIPS_RUN, FIPS_RUN_START);
        EXPECT_EQ((hwio_read(FIPS_RUN) & FIPS_RUN_DONE) != 0, r.done);
        EXPECT_EQ(hw_fips::starts(), starts + 1);
        hwio_write(FIPS_RUN, FIPS_RUN_START | (hwio_read(FIPS_RUN) & FIPS_RUN_DONE));
        EXPECT_EQ(hw_fips::starts(), starts + 1) << "bit 0 kept set starts nothing";
        EXPECT_EQ((hwio_read(FIPS_RUN) & FIPS_RUN_DONE) != 0, r.done) << "done stays until acknowledged";
        hwio_write(FIPS_RUN, FIPS_RUN_START);
        EXPECT_EQ(hwio_read(FIPS_RUN) & FIPS_RUN_DONE, 0u) << "writing bit 1 clear acknowledges";
        hwio_write(FIPS_RUN, 0);
    }
}

/* CCM takes nonces of 7 to 13 bytes: with another the operation gives only
 * zeros; with a good one the first payload block and the tag are not. */
TEST_F(HwFips, ANonceOfAnotherLengthLeavesTheOperationZero)
{
    hwio_write(FIPS_ENGINE, FIPS_ENGINE_ENABLE | FIPS_ENGINE_MODE_CCM);
    hwio_write(FIPS_CONFIG, FIPS_TAG_CODE_16 << FIPS_CONFIG_TAG_SHIFT);
    const std::vector<uint32_t> zero(FIPS_BLOCK_WORDS, 0);
    for (uint32_t nonce : {0u, 6u, 7u, 13u, 14u, 16u}) {
        SCOPED_TRACE(nonce);
        hwio_write(FIPS_CMD0, 16u << FIPS_CMD0_LEN_SHIFT);
        (void)run(FIPS_CMD1_START | nonce << FIPS_CMD1_COUNT_SHIFT, 0x01020304);
        const auto payload = run(FIPS_CMD1_PAYLOAD | FIPS_CMD1_FINAL | 16u << FIPS_CMD1_COUNT_SHIFT, 0x55);
        const auto tag = run(FIPS_CMD1_TAG_READ | 16u << FIPS_CMD1_COUNT_SHIFT);
        const bool usable = nonce >= 7 && nonce <= 13;
        EXPECT_EQ(payload != zero, usable);
        EXPECT_EQ(tag != zero, usable);
        EXPECT_EQ(run(FIPS_CMD1_TAG_READ | 16u << FIPS_CMD1_COUNT_SHIFT), zero) << "the tag goes out once";
    }
}

}  // namespace
