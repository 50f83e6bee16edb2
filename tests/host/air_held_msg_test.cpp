// The host's question how many completions wait (AIR_HELD_ASK) and the
// air's answer (AIR_HELD: the count as a little-endian u32): their bytes,
// and answers of another op or length refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/air_client.h"
#include "hostlink/hostlink.h"

namespace {

using bytes = std::vector<uint8_t>;

TEST(AirHeldMsg, TheAskAndItsAnswerGoldenBytes)
{
    EXPECT_EQ(host::air_held_ask(), (bytes{43}));
    struct row {
        bytes answer;
        bool decodes;
        uint32_t held;
    };
    const row rows[] = {
        {{0x8B, 0x40, 0, 0, 0}, true, 64},
        {{0x8B, 0x01, 0x02, 0x03, 0x04}, true, 0x04030201u},
        {{0x8B, 0, 0, 0, 0}, true, 0},
        {{0x8B, 1, 0, 0}, false, 0},
        {{0x8B, 1, 0, 0, 0, 0}, false, 0},
        {{0x8A, 1, 0, 0, 0}, false, 0},
        {{}, false, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.answer));
        uint32_t held = 0xDEADBEEFu;
        EXPECT_EQ(host::air_held_decode(r.answer, &held), r.decodes);
        if (r.decodes)
            EXPECT_EQ(held, r.held);
    }
}

}  // namespace
