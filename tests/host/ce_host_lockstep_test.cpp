// The host's wait for a copy engine's interrupt in lock-step, against an
// image's end of the link the test plays: each clock step the host sends
// is answered with the image's now, and the frames a step brings come
// before its answer.  The wait ends at the step that brought what the
// caller looks for, whatever else the image sends meanwhile.  Off
// lock-step, a wait asked to end on the other channels' frames (a caller
// waiting for the clock's answer or the air's report) ends at the first
// such frame, after handing it on, and leaves a copy engine's interrupt
// behind it for the next wait.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "host/ce_host.h"
#include "host/wlfw_host.h"
#include "hostlink/hostlink.h"
#include "hw/hw_ce.h"
#include "tests/support/fake_image_link.h"

namespace {

constexpr uint64_t kStepMs = 20;
constexpr uint64_t kTicksPerMs = hostlink::peer::CLOCK_TICKS_PER_MS;
constexpr int kWaitMs = 200;

struct brought {
    uint8_t ch;
    std::vector<uint8_t> payload;
};

/* One case: what the steps of the image's clock bring (keyed by the now a
 * step reaches, in ms), and where the wait ends. */
struct lockstep_case {
    const char *what;
    std::map<uint64_t, std::vector<brought>> at_ms;
    bool irq;           /* the wait reports an interrupt */
    uint32_t pipe;      /* ... of this pipe */
    uint64_t end_ms;    /* the image's clock when the wait ends */
    size_t others_seen; /* frames handed to the other channels' function */
};

void PrintTo(const lockstep_case &c, std::ostream *os) { *os << c.what; }

std::vector<uint8_t> u32(uint32_t v) { return {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)}; }

const brought kAirReport{hostlink::CH_AIR, {0x81, 0x00, 0x3c, 0x14}};
const brought kCeIrq{hostlink::CH_INTR, u32(hw_ce::CE_IRQ_BASE + 2)};
/* An interrupt line of no copy engine. */
const brought kOtherIrq{hostlink::CH_INTR, u32(hw_ce::CE_IRQ_BASE - 1)};
/* The image's answer to a clock step (its now, 8 bytes). */
const brought kClockAnswer{hostlink::CH_CLOCK, {0x00, 0x10, 0, 0, 0, 0, 0, 0}};

/* The host's copy engines over a link whose image end the test plays. */
class CeHostLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(image_.open("cehost-lockstep-" + std::to_string(getpid()), peer_));
        alloc_ = std::make_unique<host::host_mem_alloc>(peer_.memory());
        ce_ = std::make_unique<host::ce_host>(peer_, *alloc_);
    }
    void TearDown() override
    {
        peer_.shutdown();
        if (image_thread_.joinable())
            image_thread_.join();
        ce_.reset();
        peer_.disconnect();
        image_.close();
    }
    /* The image: answers every step, the frames planned for the now it
     * reaches ahead of the answer. */
    void run_image(const std::map<uint64_t, std::vector<brought>> &at_ms)
    {
        image_thread_ = std::thread([this, at_ms] {
            uint64_t now = 0;
            uint8_t ch = 0;
            std::vector<uint8_t> p;
            while (image_.read_frame(ch, p)) {
                if (ch != hostlink::CH_CLOCK || p.size() != 8)
                    continue;
                uint64_t ticks = 0;
                for (int i = 7; i >= 0; i--)
                    ticks = ticks << 8 | p[i];
                now += ticks;
                const auto it = at_ms.find(now / kTicksPerMs);
                if (it != at_ms.end() && now % kTicksPerMs == 0 && ticks != 0)
                    for (const brought &b : it->second)
                        image_.write_frame(b.ch, b.payload.data(), b.payload.size());
                image_.answer_step(now);
            }
        });
    }

    test_support::fake_image_link image_;
    hostlink::peer peer_;
    std::unique_ptr<host::host_mem_alloc> alloc_;
    std::unique_ptr<host::ce_host> ce_;
    std::thread image_thread_;
};

class CeHostLockstep : public CeHostLink, public ::testing::WithParamInterface<lockstep_case> {};

TEST_P(CeHostLockstep, TheWaitEndsAtTheStepThatBroughtWhatTheCallerLooksFor)
{
    const lockstep_case &c = GetParam();
    run_image(c.at_ms);
    peer_.set_lockstep([] { return kStepMs * kTicksPerMs; });
    std::vector<brought> others;
    ce_->on_other([&](uint8_t ch, const std::vector<uint8_t> &p) {
        if (ch != hostlink::CH_CLOCK)
            others.push_back({ch, p});
    });
    uint32_t pipe = ~0u;
    EXPECT_EQ(ce_->wait_irq(kWaitMs, &pipe), c.irq);
    if (c.irq)
        EXPECT_EQ(pipe, c.pipe);
    EXPECT_EQ(peer_.clock_sent(), c.end_ms * kTicksPerMs) << "the wait went on past the step that ended it";
    ASSERT_EQ(others.size(), c.others_seen);
    for (const brought &b : others)
        EXPECT_EQ(b.payload, c.at_ms.begin()->second.front().payload);
}

struct other_ends_case {
    const char *what;
    brought first; /* what the image sends ahead of a copy engine's interrupt */
};

class CeHostOtherEnds : public CeHostLink, public ::testing::WithParamInterface<other_ends_case> {};

TEST_P(CeHostOtherEnds, AnOtherChannelsFrameEndsTheWaitOnlyWhenAskedAndTheInterruptWaitsForTheNext)
{
    const other_ends_case &c = GetParam();
    ASSERT_TRUE(image_.write_frame(c.first.ch, c.first.payload.data(), c.first.payload.size()));
    ASSERT_TRUE(image_.write_frame(kCeIrq.ch, kCeIrq.payload.data(), kCeIrq.payload.size()));
    ASSERT_TRUE(image_.write_frame(c.first.ch, c.first.payload.data(), c.first.payload.size()));
    ASSERT_TRUE(image_.write_frame(kCeIrq.ch, kCeIrq.payload.data(), kCeIrq.payload.size()));
    std::vector<brought> others;
    ce_->on_other([&](uint8_t ch, const std::vector<uint8_t> &p) { others.push_back({ch, p}); });
    /* The interrupts lie behind the frames: no wait runs out its time. */
    constexpr int kLongMs = 60000;
    uint32_t pipe = ~0u;
    EXPECT_FALSE(ce_->wait_irq(kLongMs, &pipe, true));
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0].ch, c.first.ch);
    EXPECT_EQ(others[0].payload, c.first.payload);
    EXPECT_TRUE(ce_->wait_irq(kLongMs, &pipe, true)) << "the interrupt came next";
    EXPECT_EQ(pipe, 2u);
    pipe = ~0u;
    EXPECT_TRUE(ce_->wait_irq(kLongMs, &pipe)) << "without the request the frame does not end the wait";
    EXPECT_EQ(pipe, 2u);
    EXPECT_EQ(others.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Frames, CeHostOtherEnds,
                         ::testing::Values(other_ends_case{"clock", kClockAnswer}, other_ends_case{"air", kAirReport},
                                           other_ends_case{"other_line", kOtherIrq}),
                         [](const ::testing::TestParamInfo<other_ends_case> &i) { return std::string(i.param.what); });

INSTANTIATE_TEST_SUITE_P(Steps, CeHostLockstep,
                         ::testing::Values(
                             // Only the clock's answers: the wait lasts its whole time on the
                             // image's clock.
                             lockstep_case{"nothing", {}, false, 0, kWaitMs, 0},
                             // A copy engine's interrupt ends the wait at its step.
                             lockstep_case{"irq", {{60, {kCeIrq}}}, true, 2, 60, 0},
                             // A frame on the air ends it at its step, although the next
                             // interrupt (an upload of the image's own) comes steps later.
                             lockstep_case{"air", {{40, {kAirReport}}, {120, {kCeIrq}}}, false, 0, 40, 1},
                             // So does an interrupt line of no copy engine.
                             lockstep_case{"other line", {{80, {kOtherIrq}}, {160, {kCeIrq}}}, false, 0, 80, 1}),
                         [](const ::testing::TestParamInfo<lockstep_case> &i) {
                             std::string n = i.param.what;
                             for (char &ch : n)
                                 if (ch == ' ')
                                     ch = '_';
                             return n;
                         });

}  // namespace
