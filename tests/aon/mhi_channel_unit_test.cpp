// The MHI channel interface and the sleep manager's mode enables, called
// directly beside the error path's kernel double (err_path_test.cpp): a
// channel read copies at most the doorbell's 8 bytes and reports what it
// copied; the refusals of a bad channel; a low-power resource other than
// deep sleep stops the core.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "aon/aon_hw.h"
#include "aon/err/err.h"
#include "aon/mhi/mhi.h"
#include "aon/sleep/nsleep.h"
#include "kora/aon/aonk.h"

// The rest of the kernel the MHI and sleep files reach (the registers,
// the clock, the log and the fatal end are err_path_test.cpp's double).
void aonk_sleep_us(uint64_t) {}
int aonk_thread_create(const char *, uint32_t, void *, uint32_t, aonk_entry, void *) { return 1; }
void aonk_signal_init(aonk_signal *s) { *s = {}; }
void aonk_signal_set(aonk_signal *s, uint32_t mask) { s->bits |= mask; }
void aonk_signal_clear(aonk_signal *s, uint32_t mask) { s->bits &= ~mask; }
uint32_t aonk_signal_wait(aonk_signal *s, uint32_t mask) { return s->bits & mask; }
void aonk_mutex_init(aonk_mutex *m) { *m = {}; }
void aonk_mutex_lock(aonk_mutex *) {}
void aonk_mutex_unlock(aonk_mutex *) {}
int aonk_timer_def(aonk_timer *, const char *, aonk_timer_fn, void *) { return AONK_OK; }
int aonk_timer_set(aonk_timer *t, uint64_t, uint64_t)
{
    t->active = 1;
    return AONK_OK;
}
void aonk_timer_stop(aonk_timer *t) { t->active = 0; }
int aonk_irq_register(uint32_t, aonk_isr, void *) { return AONK_OK; }
int aonk_irq_deregister(uint32_t) { return AONK_OK; }
int aonk_irq_state(uint32_t, int *enabled)
{
    *enabled = 0;
    return 0;
}
void *aonk_malloc(uint32_t) { return nullptr; }
void *aonk_host_mem(uint64_t, uint32_t) { return nullptr; }
int aonk_idle_hooks_register(aonk_idle_enter_fn, aonk_idle_exit_fn) { return AONK_OK; }

namespace {

void on_doorbell(const mhi_cb_record *) {}

struct MhiChannel : ::testing::Test {
    mhi_ctx ctx{};
    mhi_channel_ctx channels[MHI_MAX_CHANNELS]{};
    void SetUp() override
    {
        ctx.num_channels = MHI_MAX_CHANNELS;
        ctx.channels = channels;
        ctx.mmio = aon_hw::MHI_BASE;
        mhiCtx = &ctx;
        const mhi_client_cb cb = {on_doorbell, nullptr};
        ASSERT_EQ(mhi_channel_open(3, &cb), MHI_SUCCESS);
        aonk_reg_write(aon_hw::MHI_BASE + aon_hw::MHI_CHDB0 + 8 * 3, 0x44332211u);
        aonk_reg_write(aon_hw::MHI_BASE + aon_hw::MHI_CHDB0 + 8 * 3 + 4, 0x88776655u);
    }
    void TearDown() override { mhiCtx = nullptr; }
};

// The error path's record text, as the dump collector reads it.
std::string record_msg()
{
    std::string s;
    for (uint32_t i = 0; i < 80; i++) {
        uint32_t at = 94 + i;
        char c = static_cast<char>(aonk_reg_read(aon_hw::ERR_RECORD + (at & ~3u)) >> (8 * (at & 3u)));
        if (c == '\0')
            break;
        s.push_back(c);
    }
    return s;
}

// An error-path callback that ends the process with the record's text.
void report_and_exit()
{
    std::fprintf(stderr, "fatal: %s\n", record_msg().c_str());
    std::fflush(stderr);
    _exit(3);
}

}  // namespace

TEST_F(MhiChannel, AReadCopiesAtMostTheDoorbellsEightBytesAndReportsWhatItCopied)
{
    struct row {
        uint32_t asked, copied;
    };
    for (const row &r : {row{4, 4}, row{8, 8}, row{9, 8}, row{64, 8}, row{0xFFFFFFFFu, 8}, row{0, 0}}) {
        SCOPED_TRACE(r.asked);
        uint8_t buf[64];
        std::memset(buf, 0xEE, sizeof buf);
        uint32_t got = 12345;
        ASSERT_EQ(mhi_channel_read(3, buf, r.asked, &got), MHI_SUCCESS);
        EXPECT_EQ(got, r.copied);
        const uint8_t db[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
        EXPECT_EQ(std::memcmp(buf, db, r.copied), 0);
        for (uint32_t i = r.copied; i < sizeof buf; i++)
            ASSERT_EQ(buf[i], 0xEE) << "byte " << i << " untouched";
    }
}

TEST_F(MhiChannel, ReadsOfBadChannelsAreRefused)
{
    uint8_t buf[8];
    uint32_t got = 0;
    EXPECT_EQ(mhi_channel_read(MHI_MAX_CHANNELS, buf, 4, &got), MHI_INVALID_CHANNEL);
    EXPECT_EQ(mhi_channel_read(0xFFFFFFFFu, buf, 4, &got), MHI_INVALID_CHANNEL);
    EXPECT_EQ(mhi_channel_read(4, buf, 4, &got), MHI_INVALID_CHANNEL) << "never opened";
    channels[3].open = 0;
    EXPECT_EQ(mhi_channel_read(3, buf, 4, &got), MHI_ERROR) << "its record not open";
    mhiCtx = nullptr;
    EXPECT_EQ(mhi_channel_read(3, buf, 4, &got), MHI_ERROR) << "MHI not initialised";
    const mhi_client_cb none = {nullptr, nullptr};
    mhiCtx = &ctx;
    EXPECT_EQ(mhi_channel_open(5, &none), MHI_BAD_PARAM);
    EXPECT_EQ(mhi_channel_open(MHI_MAX_CHANNELS, &none), MHI_INVALID_CHANNEL);
    const mhi_client_cb cb = {on_doorbell, nullptr};
    channels[3].open = 1;
    EXPECT_EQ(mhi_channel_open(3, &cb), MHI_ERROR) << "already opened";
}

TEST(NsleepDeath, OnlyDeepSleepIsALowPowerResource)
{
    EXPECT_EXIT(
        {
            err_crash_cb_register(report_and_exit);
            nSleepLPR_setModeStatus(1, 1);
        },
        ::testing::ExitedWithCode(3),
        "fatal: nSleepLPR_setModeStatus: no low-power resource %d");
}

TEST(Nsleep, TheSolverKeepsDeepSleepForDeadlinesBeyondItsThreshold)
{
    struct row {
        uint64_t ahead;
        bool deep_enabled;
        uint32_t id;  // 0: no mode
    };
    const row rows[] = {{600, true, NSLEEP_MODE_DEEP},
                        {542, true, NSLEEP_MODE_DEEP},
                        {541, true, NSLEEP_MODE_LIGHT},
                        {500, true, NSLEEP_MODE_LIGHT},
                        {600, false, NSLEEP_MODE_LIGHT},
                        {0, true, 0}};
    const uint64_t now = 1000000;
    for (const row &r : rows) {
        SCOPED_TRACE(r.ahead);
        nSleepLPR_setModeStatus(0, r.deep_enabled ? 1 : 0);
        uint64_t wakeup = 7;
        const nsleep_mode *m = nSleep_simple_solver(now + r.ahead, now, &wakeup);
        EXPECT_EQ(m == nullptr ? 0u : m->id, r.id);
        EXPECT_EQ(wakeup, r.id == NSLEEP_MODE_DEEP ? now + r.ahead - 30 : 0u);
    }
    nSleepLPR_setModeStatus(0, 0);
}
