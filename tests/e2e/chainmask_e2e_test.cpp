// The radio's chain masks end to end: a board's transmit and receive chain
// masks give the chain-mask table of the extended service ready, and a host
// may set a pdev's transmit or receive chain mask only to one the table
// offers for that direction; the vdev start response then reports the
// transmit mask the radio runs on.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "host/bdf_image.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/test_support.h"

namespace {

using tool_run = wlanhost_run::result;

/* A 2.4 and 5 GHz board whose PHY has the transmit and receive chain
 * masks, in the run folder under the name. */
std::string board_file(const std::string &name, uint16_t tx, uint16_t rx)
{
    const std::vector<uint8_t> img = host::bdf_builder(3).chain_masks(tx, rx).build();
    const std::string path = test_support::run_path(name + ".bin");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(img.data()), (std::streamsize)img.size());
    return path;
}

/* The chain-mask part of the host's service ready ext line ("chain-mask
 * tables N (...)"); empty without the line. */
std::string table_text(const std::string &out)
{
    std::smatch m;
    return std::regex_search(out, m, std::regex("chain-mask tables [0-9]+ \\([^)]*\\)")) ? m[0].str() : "";
}

/* The transmit chain mask of the vdev start response; ~0 without one. */
uint32_t started_mask(const std::string &out)
{
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("vdev start response: vdev 0 start done, pdev [0-9]+ chain mask 0x([0-9a-f]+)")))
        return ~0u;
    return (uint32_t)std::stoul(m[1].str(), nullptr, 16);
}

}  // namespace

TEST(ChainMaskE2E, TheBoardsChainMasksGiveTheTableThatBoundsThePdevChainMasks)
{
    struct board_case {
        const char *what;
        uint16_t tx, rx;
        const char *table;        /* the service ready ext's chain-mask part */
        const char *set;          /* pdev param lines before the vdev starts */
        uint32_t started;         /* the vdev start response's transmit mask */
    };
    const board_case cases[] = {
        {"two chains, transmit on both", 3, 3,
         "chain-mask tables 1 (3 entries: 0x1 tx rx, 0x2 tx rx, 0x3 tx rx)", "pdev param 1 3\n", 0x3},
        {"two chains, transmit on the second", 3, 3,
         "chain-mask tables 1 (3 entries: 0x1 tx rx, 0x2 tx rx, 0x3 tx rx)", "pdev param 1 2\n", 0x2},
        {"two chains, a third chain refused", 3, 3,
         "chain-mask tables 1 (3 entries: 0x1 tx rx, 0x2 tx rx, 0x3 tx rx)", "pdev param 1 7\n", 0x1},
        {"one transmit chain, two receive chains", 1, 3,
         "chain-mask tables 1 (3 entries: 0x1 tx rx, 0x2 rx, 0x3 rx)", "pdev param 1 3\n", 0x1},
        {"no chain masks on the board", 0, 0, "chain-mask tables 0 (0 entries)", "pdev param 1 3\n", 0x1},
    };
    for (const board_case &bc : cases) {
        SCOPED_TRACE(bc.what);
        const std::string name = "chainmask_" + std::to_string(&bc - cases);
        wlanhost_run::options o;
        o.before = {"--bdf", board_file(name, bc.tx, bc.rx)};
        tool_run r = wlanhost_run::run(name,
                                       std::string("wlan up\n"
                                                   "wmi init vdevs=16 peers=512\n") +
                                           bc.set +
                                           "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                                           "vdev start 0 freq=5180 width=80 streams=2\n",
                                       o);
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(table_text(r.out), bc.table) << r.out;
        EXPECT_EQ(started_mask(r.out), bc.started) << r.out;
    }
}
