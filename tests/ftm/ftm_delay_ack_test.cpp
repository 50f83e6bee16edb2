// The delayed acknowledgements through the host: each answers its reply
// after 200 us of the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ftm/ftm_delay_ack.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "tests/support/ftm_rig.h"

namespace {

class FtmDelayAck : public ftm_rig::FtmRig {
protected:
    void SetUp() override
    {
        FtmRig::SetUp();
        init();
        was_virtual_ = kora_sim::virtual_clock();
        kora_sim::set_virtual_clock(true);
    }
    void TearDown() override
    {
        kora_sim::set_virtual_clock(was_virtual_);
        FtmRig::TearDown();
    }
    bool was_virtual_ = false;
};

TEST_F(FtmDelayAck, EachAnswersAfter200usOfTheVirtualClock)
{
    struct row {
        uint32_t cmd;
        const char *reply;
    };
    const row rows[] = {{FTM_CMD_DELAY_ACK, "50: 176=0 41=0"}, {FTM_CMD_DELAY_ACK2, "52: 177=0 41=0"}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.cmd);
        clear_events();
        next_evt_ = 0;
        const uint64_t t0 = kora_ticks_to_us(kora_timer_get_ticks());
        const std::vector<std::string> got = ask(ftm_rig::cmd(r.cmd, {ftm_rig::parm(166, {0})}));
        const uint64_t t1 = kora_ticks_to_us(kora_timer_get_ticks());
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), r.reply);
        EXPECT_EQ(t1 - t0, FTM_DELAY_ACK_US);
    }
}

}  // namespace
