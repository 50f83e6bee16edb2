// The attached build's REO control: the command word's two writes, and
// the integrated flush control on this chip's REO status register, which
// the build selects (the integrated chip's register stays unread).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "ext_radio/whal/whal_reo_ext.h"
#include "hw/hw_model.h"
#include "tests/support/ext_chip_rig.h"
#include "tests/support/ext_hooks_rig.h"
#include "whal/whal_dev.h"

namespace ext_reo_ctrl {

namespace {

/* The chip's registers, written out. */
constexpr uint32_t kCmdWord = 0xA3808Cu;
constexpr uint32_t kCtrl = 0xA38000u;
constexpr uint32_t kRingSize = 0xA3809Cu;
constexpr uint32_t kStatus = 0xA3A0ACu;
// Lies 8 bytes below kStatus and is the status register that must see no read.
constexpr uint32_t kIntStatus = 0xA3A0A4u;

// Address by the integrated window, while the access log holds the same register at k_v plus its
// offset; reads_of and writes_to therefore subtract k_v.
void poke(uint32_t ofs, uint32_t v) { hw_model::poke(WLSX_BASE_ADDR + ofs, v); }
uint32_t peek(uint32_t ofs) { return hw_model::peek(WLSX_BASE_ADDR + ofs); }

// Counts from the last log_clear on. The subtraction is unsigned, so an address below k_v wraps to
// a large value and does not match a small offset.
uint32_t reads_of(uint32_t ofs)
{
    uint32_t n = 0;
    for (const hw_ext::access &a : hw_ext::log())
        n += !a.write && a.addr - ext_rig::k_v == ofs ? 1u : 0u;
    return n;
}

// Values come back in log order, so comparing the vector checks the order of the writes too.
std::vector<uint32_t> writes_to(uint32_t ofs)
{
    std::vector<uint32_t> out;
    for (const hw_ext::access &a : hw_ext::log())
        if (a.write && a.addr - ext_rig::k_v == ofs)
            out.push_back(a.value);
    return out;
}

struct ReoCtrl : ext_rig::fixture {
    std::unique_ptr<ext_hooks_rig::installed> hooks;
    void SetUp() override
    {
        ext_rig::fixture::SetUp();
        hw_model::reset();
        platform_target_reg_base_init();
        hooks = std::make_unique<ext_hooks_rig::installed>();
        // Cleared last, so that accesses made by the set-up steps above do not enter a test's
        // counts.
        hw_ext::log_clear();
    }
    void TearDown() override
    {
        // The hooks went in after the base fixture was set up, so they come out before it is torn
        // down.
        hooks.reset();
        ext_rig::fixture::TearDown();
    }
};

}  // namespace

TEST_F(ReoCtrl, TheCommandWordIsWrittenThenWrittenWithItsGoBit)
{
    // Only 0 shows bit 6 being added (0, then 0x40). The other three already carry it, so they
    // show that the second write still goes out when the value is unchanged.
    for (uint32_t v : {0u, 0x40u, 0x12345678u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(v);
        hw_ext::log_clear();
        whal_reo_cmd_word_write(v);
        EXPECT_EQ(writes_to(kCmdWord), (std::vector<uint32_t>{v, v | 0x40u}));
        EXPECT_EQ(hw_ext::log().size(), 2u) << "two writes and nothing else";
    }
}

TEST_F(ReoCtrl, TheFlushWaitsOnTheChipsStatusForAnyEnableButOne)
{
    struct row {
        const char *what;
        uint32_t enable, ring_size, status;
        uint32_t status_reads;
        uint32_t ctrl_after; /* from 0x100 */
    };
    // An enable other than 0 turns 0x100 into 0x100 | 0xE00 = 0xF00. Ring sizes 0x100 and 0xFFFF00
    // have bits set within bits 8 to 23; 0xFF0000FF has none there and counts as no rings. Status
    // 0x3 leaves the busy bit 0x4 clear, so one poll is enough.
    const row rows[] = {
        {"enable 1 never waits", 1, 0x100u, 0x4u, 0, 0xF00u},
        {"enable 0 with the busy bit stuck: 80 polls", 0, 0x100u, 0x4u, 80, 0x100u},
        {"enable 0 on an idle REO: one poll", 0, 0xFFFF00u, 0x3u, 1, 0x100u},
        {"enable 2 enables and waits", 2, 0x100u, 0x4u, 80, 0xF00u},
        {"a REO without rings keeps its control", 1, 0xFF0000FFu, 0x4u, 0, 0x100u},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.what);
        poke(kCtrl, 0x100u);
        poke(kRingSize, c.ring_size);
        poke(kStatus, c.status);
        // Busy in each row, even where the chip's own status is idle.
        poke(kIntStatus, 0x4u);
        hw_ext::log_clear();
        whal_reo_flush_ctrl(c.enable);
        EXPECT_EQ(reads_of(kStatus), c.status_reads);
        EXPECT_EQ(reads_of(kIntStatus), 0u);
        EXPECT_EQ(peek(kCtrl), c.ctrl_after);
    }
}

namespace {

using clock_t_ = std::chrono::steady_clock;

/* The chip's REO status with its busy bit stuck: each read's time, and at
 * the 40th read a second caller of the flush control starts. */
struct stuck_status {
    std::vector<clock_t_::time_point> reads;
    std::thread second;
    // Set after second_began is stored, so the reader that sees it true also sees that time.
    std::atomic<bool> second_started{false};
    clock_t_::time_point second_began{}, second_done{};
    static bool read(uint32_t, uint32_t *value, void *ctx)
    {
        auto *s = static_cast<stuck_status *>(ctx);
        s->reads.push_back(clock_t_::now());
        // Equality starts the thread once, with 40 of the 80 polls still to come.
        if (s->reads.size() == 40) {
            s->second = std::thread([s] {
                s->second_began = clock_t_::now();
                s->second_started = true;
                whal_reo_flush_ctrl(1);
                s->second_done = clock_t_::now();
            });
            // Holds the 40th read until the second thread is running; otherwise it might be
            // scheduled only after the last poll and the overlap would go untested. The flag is
            // raised before the flush call, so this wait does not depend on the mutex.
            while (!s->second_started.load())
                std::this_thread::yield();
        }
        *value = 0x4u;
        return true;
    }
};

}  // namespace

TEST_F(ReoCtrl, TheStuckFlushPollsEightyTimesFiftyMicrosecondsApartHoldingTheMutex)
{
    poke(kRingSize, 0x100u);
    stuck_status st;
    const hw_model::hw_block b = {
        "stuck_reo_status", WLSX_BASE_ADDR + kStatus, 4, stuck_status::read, nullptr, &st, nullptr};
    ASSERT_TRUE(hw_model::add_block(b));
    whal_reo_flush_ctrl(0);
    // Taken before the join, so it times the first caller alone.
    const clock_t_::time_point first_done = clock_t_::now();
    if (st.second.joinable())
        st.second.join();
    // The block points at st on this stack frame, so it goes before the ASSERT below can return
    // early.
    hw_model::remove_block(b.base);
    ASSERT_EQ(st.reads.size(), 80u) << "the second caller (enable 1) reads no status";
    // 80 reads give 79 gaps. Only the lower bound is checked, since scheduling can stretch a gap.
    for (size_t i = 1; i < st.reads.size(); i++)
        EXPECT_GE(st.reads[i] - st.reads[i - 1], std::chrono::microseconds(50)) << "poll " << i;
    /* The second caller began during the polls and ended after them. */
    EXPECT_LT(st.second_began, st.reads.back());
    // Without the mutex, the second caller, which does not poll, could finish near the 40th read.
    EXPECT_GT(st.second_done, st.reads.back());
    EXPECT_GE(first_done, st.reads.back());
    EXPECT_EQ(peek(kCtrl) & 0xE00u, 0xE00u) << "the second caller's enable landed last";
}

}  // namespace ext_reo_ctrl
