// Closed-loop power control at a channel set-up, two processes: wlanhost
// downloads a board image built with the host's board-data builder whose
// TPC mode and 5 GHz CLPC threshold the case chooses, starts an access
// point on 5180 MHz, and the decoded binary log shows the transceiver's
// TPC sub-component enabling CLPC with the board's threshold (a threshold
// of 0 standing for 20) and the chip layer's TPC set-up taking the mode
// the board's TPC flag names; a board without a TPC mode enables nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/bdf_image.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::read_text;

std::string board_file(const std::string &name, uint8_t tpc_mode, uint8_t thresh)
{
    const std::vector<uint8_t> img =
        host::bdf_builder(3).chain_masks(3, 3).tpc_mode(tpc_mode).clpc_threshold(host::bdf_band::b5g, thresh).build();
    const std::string path = test_support::run_path(name + ".bin");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(img.data()), (std::streamsize)img.size());
    return path;
}

std::string script(const std::string &name)
{
    const std::string s = test_support::run_path(name + ".wlh");
    std::ofstream(s) << "wlan up\n"
                        "wmi init vdevs=16 peers=512\n"
                        "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                        "vdev start 0 freq=5180 width=20\n"
                        "vdev stop 0\n"
                        "vdev down 0\n"
                        "log wait\n"
                        "vdev delete 0\n"
                        "wlan down\n";
    return s;
}

TEST(TpcClpcE2E, AChannelSetUpEnablesClpcWithTheBoardsThresholdAndMode)
{
    const struct {
        const char *name;
        uint8_t tpc_mode, thresh;
        const char *want_thresh; /* the threshold line's end; nullptr: no CLPC enable */
        const char *want_mode;   /* the mode the chip layer's TPC set-up takes */
    } rows[] = {
        {"tpc_clpc_default", 4, 0, " out 14", "CLPCMode - 0x4 "},
        {"tpc_clpc_board", 5, 9, " out 9", "CLPCMode - 0x5 "},
        {"tpc_clpc_none", 0, 9, nullptr, nullptr},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        const auto res = wlanhost_lines::run(
            r.name, {"--seconds", "0", "--bdf", board_file(r.name, r.tpc_mode, r.thresh), "--script", script(r.name)});
        ASSERT_EQ(res.code, 0) << res.out << res.err;
        EXPECT_NE(res.out.find("== vdev 0: started"), std::string::npos) << res.out;
        const std::string l = read_text(test_support::run_path(std::string(r.name) + ".log"));
        const std::string key = "TPC_DBG:EnableCLPC (corvel) clpc thresh in alutGen ";
        if (r.want_thresh == nullptr) {
            EXPECT_EQ(count_of(l, key), 0u) << l;
            EXPECT_EQ(count_of(l, "HcaHwComponentTrxKeld_Pellor_tpc::EnableCLPC="), 0u) << l;
            continue;
        }
        /* The set-up on 5180 MHz, the last one, reads the 5 GHz threshold
         * and hands its mode to the chip layer. */
        const size_t home = l.find("Current frequency:5180");
        ASSERT_NE(home, std::string::npos) << l;
        const size_t at = l.find(key, home);
        ASSERT_NE(at, std::string::npos) << l;
        const std::string line = l.substr(at, l.find('\n', at) - at);
        EXPECT_TRUE(line.ends_with(r.want_thresh)) << line;
        const size_t mode = l.find("Get the Modes - ", at);
        ASSERT_NE(mode, std::string::npos) << l;
        const std::string mode_line = l.substr(mode, l.find('\n', mode) - mode);
        EXPECT_NE(mode_line.find(r.want_mode), std::string::npos) << mode_line;
    }
}

}  // namespace
