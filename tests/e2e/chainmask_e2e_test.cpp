// The radio's chain masks end to end: a board's transmit and receive chain
// masks give the chain-mask table of the extended service ready, and a host
// may set a pdev's transmit or receive chain mask only to one the table
// offers for that direction (the image logs any other as not valid and
// keeps what it had); the vdev start response then reports the
// transmit mask the radio runs on, and its ranging frames go out on those
// chains.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "host/bdf_image.h"
#include "tests/e2e/ftm_on_air.h"
#include "tests/e2e/rtt_ap.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/frame_fields.h"
#include "tests/support/shell.h"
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
    if (!std::regex_search(
            out, m, std::regex("vdev start response: vdev 0 start done, pdev [0-9]+ chain mask 0x([0-9a-f]+)")))
        return ~0u;
    return (uint32_t)std::stoul(m[1].str(), nullptr, 16);
}

}  // namespace

TEST(ChainMaskE2E, TheBoardsChainMasksGiveTheTableThatBoundsThePdevChainMasks)
{
    struct board_case {
        const char *what;
        uint16_t tx, rx;
        const char *table;   /* the service ready ext's chain-mask part */
        const char *set;     /* pdev param lines before the vdev starts */
        uint32_t started;    /* the vdev start response's transmit mask */
        const char *refused; /* the image's log of the masks it refused, one a line */
    };
    const std::string two = "chain-mask tables 1 (3 entries: 0x1 tx rx, 0x2 tx rx, 0x3 tx rx)";
    const board_case cases[] = {
        {"two chains, transmit on both", 3, 3, two.c_str(), "pdev param 1 3\n", 0x3, ""},
        {"two chains, transmit on the second", 3, 3, two.c_str(), "pdev param 1 2\n", 0x2, ""},
        {"two chains, a third chain refused",
         3,
         3,
         two.c_str(),
         "pdev param 1 7\n",
         0x1,
         "WMI_PDEV_PARAM_TX_CHAIN_MASK 0x7 not valid\n"},
        {"one transmit chain, two receive chains",
         1,
         3,
         "chain-mask tables 1 (3 entries: 0x1 tx rx, 0x2 rx, 0x3 rx)",
         "pdev param 1 3\npdev param 2 3\npdev param 2 4\n",
         0x1,
         "WMI_PDEV_PARAM_TX_CHAIN_MASK 0x3 not valid\nWMI_PDEV_PARAM_RX_CHAIN_MASK 0x4 not valid\n"},
        {"no chain masks on the board",
         0,
         0,
         "chain-mask tables 0 (0 entries)",
         "pdev param 1 3\npdev param 2 1\n",
         0x1,
         "WMI_PDEV_PARAM_TX_CHAIN_MASK 0x3 not valid\nWMI_PDEV_PARAM_RX_CHAIN_MASK 0x1 not valid\n"},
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
                                           "vdev start 0 freq=5180 width=80 streams=2\n"
                                           "log wait\n"
                                           "log grep CHAIN_MASK\n",
                                       o);
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(table_text(r.out), bc.table) << r.out;
        EXPECT_EQ(started_mask(r.out), bc.started) << r.out;
        std::string refused;
        const std::regex not_valid("WMI_PDEV_PARAM_[RT]X_CHAIN_MASK 0x[0-9a-f]+ not valid");
        for (std::sregex_iterator it(r.out.begin(), r.out.end(), not_valid), end; it != end; ++it)
            refused += it->str() + "\n";
        EXPECT_EQ(refused, bc.refused) << r.out;
    }
}

TEST(ChainMaskE2E, ARadioSetToTwoChainsRangesOnBoth)
{
    // The access point ranges to an air responder at 15 m and answers an
    // air initiator: on a two-chain board whose pdev the host sets to both
    // chains, its FTM requests, its stop (of the second request, not ASAP,
    // which the ASAP responder answers ASAP) and its FTMs go out on
    // antennas 0 and 1; on the same board left alone, on antenna 0 only.  Either way
    // the host gets the report's frame records, each with the receive
    // chains' RSSI, and the 15 m distance.
    struct chains_case {
        const char *what;
        const char *set;      /* pdev param lines before the vdev starts */
        uint32_t started;     /* the vdev start response's transmit mask */
        const char *antennas; /* radiotap's antennas of each frame */
    };
    const chains_case cases[] = {
        {"both chains", "pdev param 1 3\npdev param 2 3\n", 0x3, "0,1"},
        {"the first chain, as the radio starts", "", 0x1, "0"},
    };
    for (const chains_case &cc : cases) {
        SCOPED_TRACE(cc.what);
        const std::string name = "chainmask_rtt_" + std::to_string(&cc - cases);
        wlanhost_run::options o;
        o.pcap = true;
        o.before = {"--bdf", board_file(name, 3, 3)};
        tool_run r = wlanhost_run::run(name,
                                       rtt_ap::with_responder("02:0a:f5:10:20:31", "02:0a:f5:10:20:40", 15, cc.set) +
                                           "air ftm 02:0a:f5:10:20:40 02:0a:f5:10:20:31 asap=1 ftms=3 format=13\n"
                                           "sleep 100ms\n"
                                           "rtt request 0 02:0a:f5:10:20:40 frame=ftm count=3 asap=1 report=2 "
                                           "preamble=vht bw=2\n"
                                           "sleep 150ms\n"
                                           "rtt request 0 02:0a:f5:10:20:40 frame=ftm count=3 asap=0 report=2 "
                                           "client=1 preamble=vht bw=2\n"
                                           "sleep 150ms\n",
                                       o);
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(started_mask(r.out), cc.started) << r.out;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.out, m, std::regex("rtt: sub 4 req 1 status 19 last 1 [^\n]*"))) << r.out;
        const std::string report = m[0].str();
        size_t records = 0;
        for (size_t at = report.find(" ps rssi -40/-42"); at != std::string::npos;
             at = report.find(" ps rssi -40/-42", at + 1))
            records++;
        EXPECT_EQ(records, 2u) << "two exchanges of a burst of three, each with both chains' RSSI: " << report;
        EXPECT_NE(r.out.find("== rtt: distance 1500 cm from 2 FTMs"), std::string::npos) << r.out;
        if (!test_support::have_tshark())
            GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
        const ftm_on_air::counts c = ftm_on_air::read(r.pcap, "02:0a:f5:10:20:31", cc.antennas);
        EXPECT_EQ(c.ftms, 3u) << "a burst of three, the first FTM among them: " << c.out;
        EXPECT_EQ(c.requests, 3u) << "the two requests and the second's stop: " << c.out;
    }
}

TEST(ChainMaskE2E, AnInitiatorIteratingOverTwoChainsMeasuresOnEach)
{
    // On a two-chain board set to both chains, the access point ranges to
    // an air station at 15 m on the chains the request asks, each sample
    // kept under its exchange's chain: an FTM exchange's is the chain its
    // FTM came on (the session's first on the radio's own choice, chain
    // 0), a QoS Null's the chain it went on.  Two a chain over eight FTM
    // exchanges are five on chain 0 and three on chain 1, over six QoS
    // Nulls 0, 0, 1, 1, 0, 0; one chain asked keeps them there.  The FTM
    // session's distance is the smaller of the chains' mean round trips,
    // each of its own exchanges'.
    struct iter_case {
        const char *what;
        const char *request;           /* the rtt request's options */
        std::vector<uint32_t> samples; /* each sample's chain, in turn */
        std::vector<uint32_t> per;     /* FTM: the samples of chains 0 and 1 */
    };
    const iter_case cases[] = {
        {"FTM, two exchanges a chain",
         "frame=ftm count=9 asap=1 report=2 chain-iter=2",
         {0, 0, 0, 1, 1, 0, 0, 1},
         {5, 3}},
        {"FTM, chain 1 asked", "frame=ftm count=9 asap=1 report=2 chain=1", {0, 1, 1, 1, 1, 1, 1, 1}, {1, 7}},
        {"FTM, as the radio chooses", "frame=ftm count=9 asap=1 report=2", {0, 0, 0, 0, 0, 0, 0, 0}, {8, 0}},
        {"QoS Nulls, two a chain", "frame=qos-null count=6 chain-iter=2", {0, 0, 1, 1, 0, 0}, {}},
    };
    for (const iter_case &ic : cases) {
        SCOPED_TRACE(ic.what);
        const std::string name = "chainmask_iter_" + std::to_string(&ic - cases);
        wlanhost_run::options o;
        o.before = {"--bdf", board_file(name, 3, 3)};
        tool_run r = wlanhost_run::run(
            name,
            rtt_ap::with_responder("02:0a:f5:10:20:31", "02:0a:f5:10:20:40", 15, "pdev param 1 3\npdev param 2 3\n") +
                "rtt request 0 02:0a:f5:10:20:40 " + ic.request + "\n",
            o);
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        const std::string log = test_support::shell_output("cat " + r.log);
        std::vector<uint32_t> chains;
        const std::regex sample("index: [0-9]+ count: [0-9]+ rtt_ps: -?[0-9]+ sum_rtt: -?[0-9]+ tx_bw: [0-9]+, rx_bw: "
                                "[0-9]+ tx_ch_idx: ([0-9]+) rx_ch_idx: ([0-9]+)");
        for (std::sregex_iterator it(log.begin(), log.end(), sample), end; it != end; ++it) {
            EXPECT_EQ((*it)[1].str(), (*it)[2].str()) << "one chain both ways";
            chains.push_back((uint32_t)std::stoul((*it)[1].str()));
        }
        EXPECT_EQ(chains, ic.samples);
        if (ic.per.empty())
            continue;
        EXPECT_NE(r.out.find("== rtt: distance 1500 cm from 8 FTMs"), std::string::npos) << r.out;
        for (uint32_t ch = 0; ch < 2; ch++) {
            SCOPED_TRACE(ch);
            std::smatch m;
            const std::regex line("chain: " + std::to_string(ch) +
                                  " cumilative_rtt_per_chain: (-?[0-9]+), num_samples: ([0-9]+) ");
            if (ic.per[ch] == 0) {
                EXPECT_FALSE(std::regex_search(log, m, line)) << "no exchange on the chain";
                continue;
            }
            ASSERT_TRUE(std::regex_search(log, m, line)) << log.substr(0, 2000);
            EXPECT_EQ(std::stoul(m[2].str()), ic.per[ch]);
            /* 2 x 15 m / c for each of the chain's exchanges */
            EXPECT_NEAR(std::stod(m[1].str()) / ic.per[ch], 100069.0, 1042.0);
        }
    }
}
