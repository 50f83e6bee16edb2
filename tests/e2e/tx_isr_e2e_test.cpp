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
#include <vector>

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

/* The head writes of the command rings (two sub-rings each, 21 rings). */
uint32_t head_writes(const std::vector<hwio_trace::write> &w)
{
    constexpr uint32_t kHeadBase = kMac + 0x1A000u;
    uint32_t n = 0;
    for (const hwio_trace::write &x : w)
        if (x.addr >= kHeadBase && x.addr < kHeadBase + 8 * 21)
            n++;
    return n;
}

// Two ARP frames, one after the other: the first frame's command status is
// matched to its sequence and PPDU, the completion DSR reaps the sequence
// as its last status, reports its schedule command and gives it back to
// its queue's pool; only then does the queue take the second frame's
// command (a queue whose sequence is never reaped leaves the second frame
// queued in the firmware).  The second sequence is the same pool element
// again: its PPDU goes through the same command sub-ring, whose head moves
// from 1 to 2, and the second command status is read as well.
TEST(TxIsrE2E, TheReapedSequenceGoesBackToItsPoolAndTheNextFrameIsPosted)
{
    constexpr uint32_t kFrames = 2;
    const auto base = wlanhost_traced::run("tx_isr_reap_base", ap_station_arp::scenario(false));
    ASSERT_EQ(base.code, 0) << base.out;
    const auto run = wlanhost_traced::run("tx_isr_reap", ap_station_arp::scenario(true, kFrames));
    ASSERT_EQ(run.code, 0) << run.out;
    const auto w = hwio_trace::writes(run.out);
    EXPECT_EQ(head_writes(w) - head_writes(hwio_trace::writes(base.out)), kFrames) << run.out;
    const auto cs = hwio_trace::values_to(w, kCsTail);
    ASSERT_FALSE(cs.empty()) << run.out;
    EXPECT_EQ(cs.back(), 20u * kFrames);
    /* Both PPDUs on the sub-ring of pool element 0 of the data queue (its
     * head set up at 0, then moved by each post). */
    const auto heads = hwio_trace::values_to(w, kMac + 0x1A008u);
    ASSERT_EQ(heads.size(), (size_t)kFrames + 1u) << run.out;
    EXPECT_EQ(heads[1], 1u);
    EXPECT_EQ(heads[2], 2u);
    EXPECT_EQ(run.out.find("not sent"), std::string::npos);
}

}  // namespace
