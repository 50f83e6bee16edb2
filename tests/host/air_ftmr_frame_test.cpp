// The air station's FTM request that asks for the responder's location:
// the LCI and civic Measurement Request elements go right behind the
// trigger, ahead of the FTM Parameters, and change nothing else.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/air_client.h"

namespace {

const uint8_t kFrom[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x40};
const uint8_t kTo[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x31};

TEST(AirFtmrFrame, LocationRequestsGoBehindTheTrigger)
{
    const std::vector<uint8_t> lci = {38, 4, 1, 0, 8, 0};
    const std::vector<uint8_t> civic = {38, 8, 2, 0, 11, 0, 0, 0, 0, 0};
    struct row {
        bool lci, civic;
        std::vector<uint8_t> added;
    };
    const std::vector<uint8_t> both = [&] {
        std::vector<uint8_t> b = lci;
        b.insert(b.end(), civic.begin(), civic.end());
        return b;
    }();
    const row rows[] = {{true, false, lci}, {false, true, civic}, {true, true, both}};
    const std::vector<uint8_t> plain = host::air_ftmr_frame(kFrom, kTo, 1, 1, 8, 0, 1, 10);
    /* The trigger byte ends the fixed fields; the FTM Parameters (206)
     * follow it. */
    const size_t params = plain.size() - 11;
    ASSERT_EQ(plain[params], 206);
    for (const row &r : rows) {
        SCOPED_TRACE(r.added.size());
        std::vector<uint8_t> want = plain;
        want.insert(want.begin() + (long)params, r.added.begin(), r.added.end());
        EXPECT_EQ(host::air_ftmr_frame(kFrom, kTo, 1, 1, 8, 0, 1, 10, 0, r.lci, r.civic), want);
    }
    /* A stop carries no elements. */
    EXPECT_EQ(host::air_ftmr_frame(kFrom, kTo, 0, 0, 0, 0, 1, 10, 0, true, true),
              host::air_ftmr_frame(kFrom, kTo, 0, 0, 0, 0, 1, 10));
}

}  // namespace
