// The WiFi-radar receive-gain search: the gain whose captured variance
// meets the target, driven with captures from a model of the chain's
// variance over gain.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "phy/phyrf_wifiradar.h"
#include "tests/support/log_records.h"

namespace {

/* Runs the search with the variance model until the chain is done or
 * the transmit-gain iterator is asked for; the iterations it took. */
uint32_t run(phyrf_wr_rx_search &s, const std::function<double(uint32_t)> &variance, double target)
{
    // The search is started here, so a caller may pass a state that an earlier run has used.
    phyrf_wifiradar_RxSearchStart(&s);
    uint32_t it = 0;
    // The limit of 40 iterations brings back a search that sets neither done nor txIter, so the
    // caller's expectations fail instead of the test hanging.
    for (; it < 40 && !s.done && !s.txIter; it++)
        phyrf_wifiradar_RxSearchStep(&s, it, variance(phyrf_wifiradar_RxSearchGain(&s, it)), target, 1, 0);
    return it;
}

TEST(WifiRadarRxSearch, TheSearchEndsOnTheGainsAroundTheTarget)
{
    // Against the target of 100 both rising rows settle on a variance of 96: 12 * 8 in the steeper
    // model and 16 * 6 in the gentler one.
    const struct {
        const char *what;
        std::function<double(uint32_t)> variance;
        // The gain is compared only in rows with cal_done 1; in the others its 0 is a filler.
        uint8_t done, cal_done, tx_iter, gain;
    } rows[] = {
        {"rising variance: the lower gain of the pair", [](uint32_t g) { return g * 8.0; }, 1, 1, 0, 12},
        {"a gentler rise: the pair moves up", [](uint32_t g) { return g * 6.0; }, 1, 1, 0, 16},
        {"too strong at the lowest gain", [](uint32_t) { return 500.0; }, 0, 0, 1, 0},
        {"too weak at the highest gain", [](uint32_t g) { return g == 0 ? 50.0 : 10.0; }, 0, 0, 1, 0},
        {"the target everywhere: the lowest gain, not one below it", [](uint32_t) { return 100.0; }, 1, 1, 0, 0},
        {"the target in the middle only: no calibration",
         [](uint32_t g) { return g == 16  ? 100.0
                                 : g < 16 ? 90.0
                                          : 110.0; },
         1,
         0,
         0,
         0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        // A zeroed state for each row keeps the flags of one row out of the next.
        phyrf_wr_rx_search s{};
        (void)run(s, row.variance, 100.0);
        EXPECT_EQ(s.done, row.done);
        EXPECT_EQ(s.calDone, row.cal_done);
        EXPECT_EQ(s.txIter, row.tx_iter);
        if (row.cal_done)
            EXPECT_EQ(s.gain, row.gain);
    }
}

TEST(WifiRadarRxSearch, AMiddleAtTheTargetWithEndsOffItIsAnException)
{
    // Both runs share this state, and the second loop is entered only if the start has cleared
    // done and txIter.
    phyrf_wr_rx_search s{};
    const uint32_t mark = log_records::mark();
    (void)run(
        s, [](uint32_t g) { return g == 16  ? 100.0
                                   : g < 16 ? 90.0
                                            : 110.0; }, 100.0);
    EXPECT_EQ(log_records::of(mark, "wifiradar: case exception \n").size(), 1u);
    // Taken after the first run, so that run's exception record is not counted against the second.
    const uint32_t before = log_records::mark();
    (void)run(
        s, [](uint32_t g) { return g * 8.0; }, 100.0);
    EXPECT_TRUE(log_records::of(before, "wifiradar: case exception \n").empty());
}

}  // namespace
