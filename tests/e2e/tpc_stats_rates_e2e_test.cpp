// The rate powers of the TPC statistics the host asks for (0x4041): events
// 1 and 2 carry the rate power table of every rate index (0-251, then
// 252-480) as the last transmit-power set-up filled it from the board's
// target row of the channel, under twice the transmit power limit the
// host set.  wlanhost prints the entries as runs by rate index; the test
// expands them and compares each golden rate's entry with the board byte
// it reads, both 8-bit powers of the entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/bdf_image.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/test_support.h"
#include "tests/support/tpc_target_rows.h"

namespace {

constexpr uint32_t k_rates = 481;

/* Every report's rate power entries, index by index: the two runs lines
 * (indexes 0-251 and 252-480) of each report joined.  An index that
 * appears twice in one report, or a report that leaves one out, fails. */
std::vector<std::vector<uint16_t>> reports(const std::string &out)
{
    std::vector<std::vector<uint16_t>> all;
    std::vector<uint16_t> cur;
    std::vector<bool> seen;
    static const std::regex line("tpc rate powers pdev 1: ([^\\n]*)");
    static const std::regex run("(\\d+)(?:-(\\d+))?=0x([0-9a-f]{4})");
    for (std::sregex_iterator i(out.begin(), out.end(), line), end; i != end; ++i) {
        const std::string runs = (*i)[1];
        for (std::sregex_iterator j(runs.begin(), runs.end(), run); j != end; ++j) {
            const uint32_t first = (uint32_t)std::stoul((*j)[1]);
            const uint32_t last = (*j)[2].matched ? (uint32_t)std::stoul((*j)[2]) : first;
            const uint16_t v = (uint16_t)std::stoul((*j)[3], nullptr, 16);
            if (first == 0) {
                cur.assign(k_rates, 0);
                seen.assign(k_rates, false);
            }
            for (uint32_t r = first; r <= last && r < k_rates; r++) {
                EXPECT_FALSE(seen[r]) << "rate " << r << " twice";
                seen[r] = true;
                cur[r] = v;
            }
            if (last + 1 == k_rates) {
                EXPECT_EQ(std::count(seen.begin(), seen.end(), true), (long)k_rates);
                all.push_back(cur);
            }
        }
    }
    return all;
}

TEST(TpcStatsRatesE2e, EachRatesEntryIsItsBoardTargetUnderTheLimitTheHostSet)
{
    // One chain; every byte of the 5 GHz target row its own value (1 to
    // 120 half dB).
    host::bdf_builder bb = tpc_target_rows::board(1 | 2);
    bb.chain_masks(1, 1);
    const std::vector<uint8_t> board = bb.build();
    const std::string board_path = test_support::run_path("tpc_stats_board.bin");
    std::ofstream(board_path, std::ios::binary).write(reinterpret_cast<const char *>(board.data()), board.size());
    // The host's 5 GHz transmit power limits (dBm): 60 leaves every
    // target, 20 holds a rate at 40 half dB.
    const int32_t limits[] = {60, 20};
    std::string script = "wlan up\nwmi init vdevs=16 peers=512\nvdev create 0 ap mac=02:0a:f5:10:20:33\n"
                         "vdev start 0 freq=5180 width=20 streams=1\n";
    for (const int32_t l : limits)
        script += "pdev param 4 " + std::to_string(l) + "\nwmi echo\npdev tpc-stats\n";
    script += "vdev down 0\nlog wait\nvdev delete 0\nwlan down\n";
    wlanhost_run::options o;
    o.before = {"--bdf", board_path};
    const wlanhost_run::result r = wlanhost_run::run("tpc_stats_rates", script, o);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::vector<uint16_t>> got = reports(r.out);
    ASSERT_EQ(got.size(), 2u) << r.out;
    for (size_t k = 0; k < 2; k++) {
        SCOPED_TRACE("limit " + std::to_string(limits[k]));
        for (const auto &l : tpc_target_rows::k_layout) {
            const uint32_t p =
                std::min<uint32_t>(tpc_target_rows::value(tpc_target_rows::k_row_5g, l.byte), 2u * (uint32_t)limits[k]);
            EXPECT_EQ(got[k][l.rix], (uint16_t)(p << 8 | p)) << "rate " << l.rix;
        }
    }
}

}  // namespace
