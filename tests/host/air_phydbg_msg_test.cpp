// The host's capture trigger for PHY 0's debug block (AIR_PHYDBG_TRIGGER:
// the seed of the pattern a running capture takes) and the air's answer
// (AIR_PHYDBG_TRIGGERED: whether a running capture took it): their bytes,
// and answers of another op, length or value refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/air_client.h"
#include "hostlink/hostlink.h"

namespace {

using bytes = std::vector<uint8_t>;

TEST(AirPhydbgMsg, TheTriggerAndItsAnswerGoldenBytes)
{
    EXPECT_EQ(host::air_phydbg_trigger(0x12345EEDu), (bytes{41, 0xED, 0x5E, 0x34, 0x12}));
    EXPECT_EQ(host::air_phydbg_trigger(0).size(), 1u + hostlink::AIR_PHYDBG_TRIGGER_BYTES);
    struct row {
        bytes answer;
        bool decodes, taken;
    };
    const row rows[] = {
        {{0x89, 1}, true, true},
        {{0x89, 0}, true, false},
        {{0x89, 2}, false, false},
        {{0x89}, false, false},
        {{0x89, 1, 0}, false, false},
        {{0x84, 1}, false, false},
        {{}, false, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.answer));
        bool taken = !r.taken;
        EXPECT_EQ(host::air_phydbg_triggered_decode(r.answer, &taken), r.decodes);
        if (r.decodes)
            EXPECT_EQ(taken, r.taken);
    }
}

}  // namespace
