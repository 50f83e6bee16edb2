// The board's channel-dependent GPIO settings through the image as the
// host drives it: with a board file whose GPIO table holds an entry for
// 5150-5350 MHz, a vdev started on a channel in that range has the reset
// apply the entry (the image logs the GPIO set-up of the channel's centre
// frequency), a channel outside it none.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/bdf_image.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/test_support.h"

namespace {

TEST(BoardGpioE2e, AChannelInAnEntrysRangeHasTheResetApplyIt)
{
    host::bdf_builder bb(1 | 2);
    bb.gpio(0, 5150, 5350, 7, 1, 0, 2, 1);
    const std::vector<uint8_t> board = bb.build();
    const std::string board_path = test_support::run_path("gpio_board.bin");
    std::ofstream(board_path, std::ios::binary).write(reinterpret_cast<const char *>(board.data()), board.size());
    const std::string success = "TLMM::::  GPIO config Success for freq: ";
    const struct {
        const char *name;
        uint32_t mhz;
        bool applied;
    } cases[] = {
        {"5180 MHz lies in the entry's range", 5180, true},
        {"5745 MHz lies outside it", 5745, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        wlanhost_run::options o;
        o.before = {"--bdf", board_path};
        const wlanhost_run::result r =
            wlanhost_run::run("board_gpio_" + std::to_string(c.mhz),
                              "wlan up\nwmi init vdevs=16 peers=512\nvdev create 0 ap mac=02:0a:f5:10:20:31\n"
                              "vdev start 0 freq=" +
                                  std::to_string(c.mhz) +
                                  " width=20 streams=1\nwmi echo\nvdev down 0\nlog wait\nvdev delete 0\nwlan down\n",
                              o);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        std::ifstream f(r.log);
        const std::string log((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        ASSERT_NE(log.find("vdev"), std::string::npos) << "the image's log was read";
        EXPECT_EQ(log.find(success + std::to_string(c.mhz)) != std::string::npos, c.applied) << log.size();
        EXPECT_EQ(log.find(success) != std::string::npos, c.applied);
    }
}

}  // namespace
