// The host's request for pilot EVM reports on the air's received PPDUs
// (AIR_PILOT_EVM): its bytes, and at most 256 values however many are
// given.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/air_client.h"
#include "hostlink/hostlink.h"

TEST(AirPilotEvm, TheRequestIsTheCountsTheSymbolsAndTheValues)
{
    const std::vector<uint8_t> b = host::air_pilot_evm(2, 3, 0x1234, {10, 20, 30, 40, 50, 60});
    EXPECT_EQ(b, (std::vector<uint8_t>{hostlink::AIR_PILOT_EVM, 2, 3, 0x34, 0x12, 10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(host::air_pilot_evm(0, 0, 0, {}), (std::vector<uint8_t>{12, 0, 0, 0, 0})) << "the end of the reports";
    EXPECT_EQ(host::air_pilot_evm(2, 200, 0, std::vector<uint8_t>(400, 7)).size(), 5u + 256u);
}
