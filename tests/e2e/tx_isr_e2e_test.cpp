// The transmit interrupt, through the host: wlanhost sends an authorised
// station an ARP request through the data ring; its PPDU goes to the
// hardware scheduler model, which leaves the PPDU's status (an FES train
// in the FES status ring, a CMD_STATUS entry in the command-status ring)
// and raises the transmit-status interrupt.  The image's interrupt side
// acknowledges it (0x9258), reads the train and the entry and gives both
// rings' space back: the stand-ins' register trace shows the tail
// registers of both rings moving past what the model wrote.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/ap_station_arp.h"
#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/hwio_trace.h"

namespace {

constexpr uint32_t kMac = 0xE5A80000u;
constexpr uint32_t kTxIntr = kMac + 0x9258u;
constexpr uint32_t kFesTail = kMac + 0x1A154u;
constexpr uint32_t kCsTail = kMac + 0x1A15Cu;

TEST(TxIsrE2E, TheArpFramesPpduStatusIsReadByTheTransmitInterrupt)
{
    const auto run = wlanhost_traced::run("tx_isr_arp", ap_station_arp::scenario(true));
    ASSERT_EQ(run.code, 0) << run.out;
    const auto w = hwio_trace::writes(run.out);
    /* Acknowledged: both bits written to clear. */
    const auto acks = hwio_trace::values_to(w, kTxIntr);
    ASSERT_FALSE(acks.empty()) << run.out;
    EXPECT_EQ(acks.front(), 3u);
    /* The FES train read: the tail moves to a page boundary past it. */
    const auto fes = hwio_trace::values_to(w, kFesTail);
    ASSERT_FALSE(fes.empty()) << run.out;
    EXPECT_GE(fes.back(), 128u);
    EXPECT_EQ(fes.back() % 128u, 0u);
    /* The CMD_STATUS entry read: the tail moves by whole 20-word entries. */
    const auto cs = hwio_trace::values_to(w, kCsTail);
    ASSERT_FALSE(cs.empty()) << run.out;
    EXPECT_GE(cs.back(), 20u);
    EXPECT_EQ(cs.back() % 20u, 0u);
    EXPECT_EQ(run.out.find("not sent"), std::string::npos);
}

}  // namespace
