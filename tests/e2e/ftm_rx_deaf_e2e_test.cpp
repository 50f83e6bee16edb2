// The receiver's deafening around a factory-test transmission end to end:
// wlanhost writes two of the PHY's receive registers, starts a
// transmission and reads them through the register commands.  While the
// transmission runs the receiver is deaf (the gain word 0x7F7F7F7F, the
// low byte of the detector word 156); the stop of the host, the engine's
// own stop after a counted run and a receive command each give back the
// values written before; the first transmission also turns the
// transceiver's test option on by its name.  A CW tone's stop leaves the receiver deaf until
// the receive command makes it listen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"

namespace {

constexpr const char *kGain = "0x3010D0";     /* PHY 0's receive gain word */
constexpr const char *kDetector = "0x500308"; /* PHY 0's detector word */

std::string read_reply(const char *value) { return std::string("== ftm reply reg-read 10: status=0 value=") + value; }

TEST(FtmRxDeafE2e, ATransmissionDeafensTheReceiverAndEachWayOfEndingItLetsItListen)
{
    struct row {
        std::string cmd;
        std::string reply; /* empty: no reply */
    };
    const std::string ok = "== ftm reply cmd-status 13: cmd=14 phy=0 status=0";
    const std::string tx = " chainmask=1 masks=0x100,0,0 pktsz=200";
    const row rows[] = {
        {std::string("ftm reg-write addr=") + kGain + " value=0x12345678", "== ftm reply reg-write 12: status=0"},
        {std::string("ftm reg-write addr=") + kDetector + " value=0x1100", "== ftm reply reg-write 12: status=0"},
        /* An endless transmission, stopped by the host. */
        {"ftm tx mode=2 freq=2437 option=1" + tx, ok},
        {"sleep 20ms", ""},
        {std::string("ftm reg-read addr=") + kGain, read_reply("0x7f7f7f7f")},
        {std::string("ftm reg-read addr=") + kDetector, read_reply("0x119c")},
        {"ftm tx mode=0", ok},
        {std::string("ftm reg-read addr=") + kGain, read_reply("0x12345678")},
        {std::string("ftm reg-read addr=") + kDetector, read_reply("0x1100")},
        /* A counted transmission on 5 GHz that ends by itself. */
        {"ftm tx mode=2 freq=5180 count=5" + tx, ok},
        {"sleep 50ms", ""},
        {std::string("ftm reg-read addr=") + kGain, read_reply("0x12345678")},
        {std::string("ftm reg-read addr=") + kDetector, read_reply("0x1100")},
        /* A CW tone: its stop keeps the receiver deaf; the receive
         * command makes it listen. */
        {"ftm tx mode=1 freq=2437 chainmask=1", ok},
        {std::string("ftm reg-read addr=") + kGain, read_reply("0x7f7f7f7f")},
        {"ftm tx mode=0", ok},
        {std::string("ftm reg-read addr=") + kGain, read_reply("0x7f7f7f7f")},
        {"ftm rx freq=2437 chainmask=1", "== ftm reply rx 21: phy=0 status=0 mode=1"},
        {std::string("ftm reg-read addr=") + kGain, read_reply("0x12345678")},
        {std::string("ftm reg-read addr=") + kDetector, read_reply("0x1100")},
    };
    std::vector<std::string> want;
    const wlanhost_lines::run_result r = wlanhost_lines::run_ftm_rows("ftm_rx_deaf", rows, want);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::vector<std::string> replies;
    for (const std::string &w : want)
        if (!w.empty())
            replies.push_back(w);
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, replies)) << r.out;
    /* The option word goes out as the transmit command's parameter 60. */
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, {"ftm 14: ", " 60=1"})) << r.out;
}

}  // namespace
