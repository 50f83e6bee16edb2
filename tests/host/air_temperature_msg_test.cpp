// The host's temperature for the radio's sensors (AIR_TEMPERATURE: valid
// byte and signed tenths of a degree) and the air's answer
// (AIR_TEMPERATURE_SET: whether the sensors took it): their bytes, and
// answers of another op, length or value refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/air_client.h"
#include "hostlink/hostlink.h"

namespace {

using bytes = std::vector<uint8_t>;

TEST(AirTemperatureMsg, TheTemperatureAndItsAnswerGoldenBytes)
{
    EXPECT_EQ(host::air_temperature(450, true), (bytes{42, 1, 0xC2, 0x01}));
    EXPECT_EQ(host::air_temperature(-200, true), (bytes{42, 1, 0x38, 0xFF}));
    EXPECT_EQ(host::air_temperature(0, false), (bytes{42, 0, 0, 0}));
    EXPECT_EQ(host::air_temperature(0, true).size(), 1u + hostlink::AIR_TEMPERATURE_BYTES);
    struct row {
        bytes answer;
        bool decodes, took;
    };
    const row rows[] = {
        {{0x8A, 1}, true, true},
        {{0x8A, 0}, true, false},
        {{0x8A, 2}, false, false},
        {{0x8A}, false, false},
        {{0x8A, 1, 0}, false, false},
        {{0x89, 1}, false, false},
        {{}, false, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.answer));
        bool took = !r.took;
        EXPECT_EQ(host::air_temperature_set_decode(r.answer, &took), r.decodes);
        if (r.decodes)
            EXPECT_EQ(took, r.took);
    }
}

}  // namespace
