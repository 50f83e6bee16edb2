// The event tracer: what a writer's level and module bits let through,
// the entry's header and payload cut, the copies to the remote ring every
// 128 entries (and only the last 512 after a long gap), the time-sync
// entry after seq 400, suspension, the host-save marks, and the consumer
// notification.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pcie_radio/platform/trace/evt_tracer.h"
#include "tests/support/htc_pipe_rig.h"

namespace {

struct PcieEvtTrace : ::testing::Test {
    void SetUp() override
    {
        htc_rig::lay();
        ASSERT_EQ(evt_trace_init(0x20000000), 0);
    }
    void TearDown() override { htc_rig::clear(); }
};

uint32_t word(const evt_trace_ring *r, uint32_t idx, uint32_t w)
{
    uint32_t v;
    memcpy(&v, r->buf + idx * EVT_TRACE_ENTRY + 4 * w, 4);
    return v;
}

void log_n(uint32_t n, uint32_t header = 0x00010201)
{
    for (uint32_t i = 0; i < n; i++)
        evt_trace_log(header, 0, 1, &i, 4);
}

TEST_F(PcieEvtTrace, SetUpState)
{
    EXPECT_EQ(evt_trace.ctrl->running, 1u);
    EXPECT_EQ(evt_trace.ctrl->module_enable, 0xFFFFFFFFu);
    EXPECT_EQ(evt_trace.ctrl->module_level[0], 0u);
    EXPECT_EQ(evt_trace.ctrl->module_level[19], 0x1Eu);
    EXPECT_EQ(evt_trace.local->flags, EVT_TRACE_LF_NO_NOTIFY);
    EXPECT_EQ(evt_trace.local->size, 512u);
    EXPECT_EQ(evt_trace.remote->size, 4096u);
    EXPECT_EQ(evt_trace.ctrl->remote_phys, 0x20000000u);
}

TEST_F(PcieEvtTrace, LevelAndModuleBitsGateTheWriter)
{
    struct gcase {
        const char *what;
        uint32_t header, level;
        bool written;
    };
    const gcase cases[] = {
        {"module 1 level 1", 0x01, 1, true},
        {"module 1 level 0", 0x01, 0, false},
        {"module 1 level 5", 0x01, 5, false},
        {"module 0 level 1", 0x00, 1, false},
        {"module 20 (no such)", 0x14, 1, false},
        {"module 1 disabled", 0x01, 2, false},
    };
    for (const gcase &c : cases) {
        SCOPED_TRACE(c.what);
        evt_trace.ctrl->module_enable = std::string(c.what).find("disabled") != std::string::npos ? ~2u : ~0u;
        const uint32_t seq = evt_trace.local->seq;
        evt_trace_log(c.header, 0, c.level, nullptr, 0);
        EXPECT_EQ(evt_trace.local->seq - seq, c.written ? 1u : 0u);
    }
}

TEST_F(PcieEvtTrace, EntryCarriesHeaderStampsAndAtMost28Bytes)
{
    uint8_t payload[40];
    for (uint32_t i = 0; i < sizeof payload; i++)
        payload[i] = (uint8_t)(0x40 + i);
    evt_trace.ctrl->suspend_count = 5;
    evt_trace.local->seq = 0x5FF; /* the next is 0x600: bits 9-10 = 3 */
    const uint32_t idx = 0x600 & 511;
    memset(evt_trace.local->buf + idx * EVT_TRACE_ENTRY, 0xCC, EVT_TRACE_ENTRY + 4);
    evt_trace_log(0xC000E301, 0, 2, payload, sizeof payload);
    EXPECT_EQ(word(evt_trace.local, idx, 0), 0xC000A301u);
    EXPECT_EQ(memcmp(evt_trace.local->buf + idx * EVT_TRACE_ENTRY + 8, payload, 28), 0);
    // The next slot is untouched.
    EXPECT_EQ(evt_trace.local->buf[(idx + 1) * EVT_TRACE_ENTRY], 0xCC);
}

TEST_F(PcieEvtTrace, CopiesEvery128AndTimeSyncAfter400)
{
    log_n(126);
    EXPECT_EQ(evt_trace.remote->seq, 0u);
    log_n(1); /* seq 127 */
    EXPECT_EQ(evt_trace.remote->seq, 127u);
    EXPECT_EQ(word(evt_trace.remote, 1, 2), 0u);
    EXPECT_EQ(word(evt_trace.remote, 126, 2), 125u);
    EXPECT_EQ(word(evt_trace.remote, 127, 2), 0u); /* the second call writes from 0 again */
    log_n(400 - 127);                              /* up to seq 400, then the time-sync entry 401 */
    EXPECT_EQ(evt_trace.local->seq, 401u);
    EXPECT_EQ(word(evt_trace.local, 401, 0) & 0x3FFF1FFFu, EVT_TRACE_TIME_SYNC | 0x200u);
}

/* The time-sync entry after seq 400 takes the writer's thread bits (8-12)
 * and MAC bits (28-29) from the entry that triggered it, its own sequence
 * and suspend stamps, and the whole tick count in words 2-3. */
TEST_F(PcieEvtTrace, TheTimeSyncEntryTakesTheWritersThreadAndMacBitsAndTheWholeTick)
{
    log_n(399);
    evt_trace.ctrl->suspend_count = 3;
    const uint32_t header = 0x20051701u; /* MAC 2, type 5, thread 0x17, module 1 */
    const uint64_t before = kora_timer_get_ticks();
    const uint32_t v = 0xABCD;
    evt_trace_log(header, 0, 1, &v, 4);
    const uint64_t after = kora_timer_get_ticks();
    ASSERT_EQ(evt_trace.local->seq, 401u);
    const uint32_t sync = word(evt_trace.local, 401, 0);
    EXPECT_EQ(sync & 0xFFu, 15u) << "module 15";
    EXPECT_EQ((sync >> 16) & 0xFFFu, 3u) << "type 3";
    EXPECT_EQ((sync >> 8) & 0x1Fu, 0x17u) << "the writer's thread";
    EXPECT_EQ((sync >> 28) & 3u, 2u) << "the writer's MAC";
    EXPECT_EQ((sync >> 13) & 7u, 3u) << "the suspend count";
    EXPECT_EQ(sync >> 30, (401u >> 9) & 3u) << "seq bits 9-10";
    const uint64_t tick = (uint64_t)word(evt_trace.local, 401, 3) << 32 | word(evt_trace.local, 401, 2);
    EXPECT_GE(tick, before);
    EXPECT_LE(tick, after);
    EXPECT_EQ(word(evt_trace.local, 401, 1), (uint32_t)tick);
    // The triggering entry itself keeps its header with the stamps.
    EXPECT_EQ(word(evt_trace.local, 400, 0) & 0x3FFF1FFFu, header & 0x3FFF1FFFu);
    EXPECT_EQ(word(evt_trace.local, 400, 2), v);
}

TEST_F(PcieEvtTrace, AfterALongGapOnlyTheLast512ReachTheRemoteRingOldestFirst)
{
    evt_trace_suspend_set(1);
    log_n(700);
    EXPECT_EQ(evt_trace.remote->seq, 0u); /* suspended: local only */
    EXPECT_EQ((word(evt_trace.local, 700 & 511, 0) >> 13) & 7, 1u);
    evt_trace_suspend_set(0);
    evt_trace_buf_flush_local_to_remote(evt_trace.local->seq);
    // 701 entries (the time-sync entry after seq 400 among them): seq 190
    // (the writer's 190th) to 701 (its 700th) reach the remote ring.
    EXPECT_EQ(evt_trace.local->seq, 701u);
    EXPECT_EQ(evt_trace.remote->seq, 512u);
    EXPECT_EQ(word(evt_trace.remote, 1, 2), 189u);
    EXPECT_EQ(word(evt_trace.remote, 512, 2), 699u);
    EXPECT_EQ(evt_trace.ctrl->suspend_count, 2u);
}

TEST_F(PcieEvtTrace, SaveModeMarksEachCompletedHalf)
{
    uint64_t addr = 1;
    uint32_t size = 0;
    log_n(2048 + 128);
    EXPECT_EQ(evt_trace.ctrl->ready_half, 0u); /* save mode 0 */
    evt_trace.ctrl->save_mode = 1;
    log_n(128);
    EXPECT_EQ(evt_trace.ctrl->ready_half, 1u);
    evt_trace_save_take(&addr, &size);
    EXPECT_EQ(addr, 0x20000000u);
    EXPECT_EQ(size, 73728u);
    log_n(4096 - 2048);
    EXPECT_EQ(evt_trace.ctrl->ready_half, 2u);
    // The announcement: "evt_trace.bin", one segment of 73,728 bytes at the
    // second half; with no half ready its address stays 0.
    wlfw_file_save_ind_msg ind;
    evt_trace_save_ind_build(&ind);
    EXPECT_EQ(ind.total_size, 73728u);
    ASSERT_EQ(ind.mem_seg_len, 1u);
    EXPECT_EQ(ind.mem_seg[0].addr, 0x20000000u + 73728u);
    EXPECT_EQ(ind.mem_seg[0].size, 73728u);
    EXPECT_EQ(ind.file_name_valid, 1u);
    EXPECT_STREQ(ind.file_name, "evt_trace.bin");
    EXPECT_EQ(evt_trace.ctrl->ready_half, 0u);
    evt_trace_save_ind_build(&ind);
    EXPECT_EQ(ind.mem_seg[0].addr, 0u);
    (void)size;
}

TEST_F(PcieEvtTrace, ConsumerAdvancesBy60AndNotificationStaysOffWithBit2)
{
    log_n(100);
    EXPECT_EQ(evt_trace.local->flags & EVT_TRACE_LF_SIGNALLED, 0u);
    evt_trace.local->flags = 0;
    log_n(1);
    EXPECT_NE(evt_trace.local->flags & EVT_TRACE_LF_SIGNALLED, 0u);
    evt_trace_consume(nullptr);
    EXPECT_EQ(evt_trace.local->read_idx, 60u);
    EXPECT_EQ(evt_trace.local->flags & EVT_TRACE_LF_SIGNALLED, 0u);
}

}  // namespace
