/*
 * HTT periodic vdev statistics and the transmit-latency configuration
 * through the HTT dispatch: H2T 26 and 37 arrive as host frames on the
 * HTT pipe; the timer's arming is recorded through its operations table
 * and its handler is run as the timer would run it; the T2H 44 messages
 * are the frames the image sent.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hostif/htt/htt_tgt_tx.h"
#include "hostif/htt/htt_tgt_tx_testing.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/support/htt_link.h"
#include "wal/wal_htt_stats_src.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"

namespace {

// Large enough for ids 48 and 50, which the tick test fills in order to see them left out.
constexpr uint32_t kSlots = 52;

// One recorded call on the timer's operations table. A disarm carries no period, so it is recorded
// as {false, 0, 0} and the step tables can compare every field.
struct timer_op {
    bool arm;
    uint64_t us;
    uint32_t periodic;
};
std::vector<timer_op> g_ops;

void rec_arm(cmnos_timer *, uint64_t us, uint32_t periodic) { g_ops.push_back({true, us, periodic}); }
uint32_t rec_disarm(cmnos_timer *)
{
    g_ops.push_back({false, 0, 0});
    return 0;
}

// The low byte of w0 is overwritten with the message type, so callers pass only the fields above
// it. All 12 bytes are sent; the short-message step cuts the vector afterwards.
std::vector<uint8_t> cfg26(uint32_t w0, uint32_t w1 = 0, uint32_t w2 = 0)
{
    std::vector<uint8_t> m(12);
    w0 = (w0 & ~0xFFu) | HTT_H2T_VDEV_TXRX_STATS_CFG;
    memcpy(&m[0], &w0, 4);
    memcpy(&m[4], &w1, 4);
    memcpy(&m[8], &w2, 4);
    return m;
}

// Packs word 0: sel from bit 8, enable at bit 16, the period in 8 ms units at bits 17 to 24 and
// the mode at bits 25 and 26. sel is not masked, so it must stay below 256 or it runs into the
// enable bit.
uint32_t w26(uint32_t period_units, bool enable, uint32_t mode = 0, uint32_t sel = 0)
{
    return sel << 8 | (enable ? 1u << 16 : 0) | (period_units & 0xFF) << 17 | (mode & 3) << 25;
}

class HttTgtTx : public ::testing::Test, protected htt_link::rig {
protected:
    // The SoC record is global. SetUp points it at this fixture's pdev, so the whole record is
    // copied first and put back in TearDown, before the fixture and its tables go away.
    wal_soc saved_soc{};
    wal_pdev pdev{};
    void *slots[kSlots] = {};
    wal_vdev vdevs[kSlots];

    void SetUp() override
    {
        saved_soc = *wal_soc_get();
        start();
        connect();
        htt_tgt_tx_reset();
        htt_tgt_tx_handlers_init();
        // With the recorders in place an arm request only adds to g_ops; the handler runs when a
        // test calls tick(). g_ops outlives a test, so it is emptied as well.
        g_htt_vdev_stats_timer_ops = {rec_arm, rec_disarm};
        g_ops.clear();
        memset(vdevs, 0, sizeof(vdevs));
        pdev.mac_id = 0;
        pdev.max_vdevs = kSlots;
        pdev.vdev_table = slots;
        wal_soc *s = wal_soc_get();
        s->num_pdevs = 1;
        // Every slot is written, not just the first, so no pdev pointer from an earlier user of
        // the global record remains.
        for (uint32_t i = 0; i < WAL_SOC_MAX_PDEVS; i++)
            s->pdevs[i] = i == 0 ? &pdev : nullptr;
    }
    void TearDown() override
    {
        htt_tgt_tx_reset();
        stop();
        *wal_soc_get() = saved_soc;
    }
    // The vdev becomes visible through its table slot; a null slot means no vdev with that id.
    // Type 1 is one that the tick reports.
    void vdev(uint32_t id, bool up, uint32_t type = 1)
    {
        vdevs[id].vdev_id = id;
        vdevs[id].flags = up ? WAL_VDEV_FLAG_UP : 0;
        vdevs[id].vdev_type = type;
        slots[id] = &vdevs[id];
    }
    void tick() { htt_tgt_vdev_stats_timer(&htt_tgt_vdev_stats_state()->timer, 0); }
};

// The steps share one timer state, so their order matters: the operations expected of a step
// depend on the period and running flag left by the one before.
TEST_F(HttTgtTx, RequestsArmReArmAndStopThePeriodicTimer)
{
    struct step {
        const char *name;
        std::vector<uint8_t> msg;
        std::vector<timer_op> ops;
        uint8_t running;
    };
    // Periods are in 8 ms units: 125 gives 1,000,000 us, 50 gives 400,000 and 1 gives 8,000. A
    // changed period has to show the disarm first and the arm second; an unchanged one shows
    // neither.
    const std::vector<step> steps = {
        {"125 x 8 ms, enabled", cfg26(w26(125, true)), {{true, 1000000, 1}}, 1},
        {"the same period again", cfg26(w26(125, true)), {}, 1},
        {"another period re-arms", cfg26(w26(50, true)), {{false, 0, 0}, {true, 400000, 1}}, 1},
        {"disabled", cfg26(w26(50, false)), {{false, 0, 0}}, 0},
        {"disabled again", cfg26(w26(50, false)), {}, 0},
        {"period 0 with enable is no timer", cfg26(w26(0, true)), {}, 0},
        {"enabled once more", cfg26(w26(1, true)), {{true, 8000, 1}}, 1},
        {"period 0 stops it", cfg26(w26(0, true)), {{false, 0, 0}}, 0},
        {"a short message is ignored",
         [] {
             // One byte short of the 12-byte request. The timer was stopped by the step before, so
             // an arm here would mean that the cut message had been acted on.
             auto m = cfg26(w26(125, true));
             m.resize(11);
             return m;
         }(),
         {},
         0},
        {"mode 1 leaves the timer alone", cfg26(w26(125, true, 1, 1), 0xAA, 0xBB), {}, 0},
    };
    for (const step &s : steps) {
        SCOPED_TRACE(s.name);
        g_ops.clear();
        h2t(s.msg);
        ASSERT_EQ(g_ops.size(), s.ops.size());
        for (size_t i = 0; i < s.ops.size(); i++) {
            EXPECT_EQ(g_ops[i].arm, s.ops[i].arm);
            EXPECT_EQ(g_ops[i].us, s.ops[i].us);
            EXPECT_EQ(g_ops[i].periodic, s.ops[i].periodic);
        }
        EXPECT_EQ(htt_tgt_vdev_stats_state()->timer_running, s.running);
    }
    EXPECT_EQ(htt_tgt_vdev_stats_state()->short_msg, 1u);
    /* Mode 1 handed its words to the WAL of pdev index 0. */
    EXPECT_EQ(wal_pdev_htt_src_get(&pdev)->vdev_stats_cfg[0], 0xAAu);
    EXPECT_EQ(wal_pdev_htt_src_get(&pdev)->vdev_stats_cfg[1], 0xBBu);
    /* The power callback: on arms with the kept period only when enabled. */
    g_ops.clear();
    h2t(cfg26(w26(10, true)));
    htt_tgt_vdev_stats_power_cb(nullptr, 0);
    htt_tgt_vdev_stats_power_cb(nullptr, 1);
    // Entry 0 is the arm by the request, entry 1 the disarm by the callback with 0, entry 2 the
    // arm by the callback with 1: 10 units of 8,000 us.
    ASSERT_EQ(g_ops.size(), 3u);
    EXPECT_FALSE(g_ops[1].arm);
    EXPECT_EQ(g_ops[2].us, 80000u);
}

// The ids are gathered across all messages and compared with 0 to 39 in order, which also catches
// a vdev lost or repeated where one message ends and the next begins.
TEST_F(HttTgtTx, TickReportsEveryReportableVdevInMessagesThatEachStartWithThePdev)
{
    for (uint32_t id = 0; id < 40; id++)
        vdev(id, true);
    vdev(40, false);   /* down */
    vdev(41, true, 3); /* type 3 */
    vdev(48, true);    /* id 48 and above */
    vdev(50, true);
    settle();
    tick();
    const auto msgs = t2h();
    // A single message would not show that the pdev TLV is repeated at the start of each one.
    ASSERT_GT(msgs.size(), 1u);
    std::vector<uint32_t> ids;
    for (const auto &m : msgs) {
        const uint32_t w0 = htt_link::word(m, 0);
        EXPECT_EQ(w0 & 0xFF, HTT_T2H_VDEV_TXRX_STATS);
        EXPECT_EQ((w0 >> 8) & 0xFF, 1u);
        // The upper half of word 0 holds the length without the first 16 bytes. A message with two
        // vdevs has 16 + 12 + 2 * 104 = 236 bytes and carries 220.
        ASSERT_EQ((w0 >> 16) + 16, m.size());
        EXPECT_EQ(htt_link::word(m, 1) | htt_link::word(m, 2) | htt_link::word(m, 3), 0u);
        ASSERT_GE(m.size(), 16u + 12u);
        EXPECT_EQ(htt_link::word(m, 4), HTT_VDEV_STATS_PDEV_TLV_HDR);
        EXPECT_EQ(htt_link::word(m, 5), 0u); /* the pdev's MAC id */
        // Behind the 28 bytes of header and pdev TLV only whole 104-byte vdev TLVs may follow; a
        // vdev is not split between messages.
        ASSERT_EQ((m.size() - 28) % 104, 0u);
        for (size_t at = 28; at < m.size(); at += 104) {
            EXPECT_EQ(htt_link::word(m, at / 4), HTT_VDEV_STATS_VDEV_TLV_HDR);
            ids.push_back(htt_link::word(m, at / 4 + 1));
        }
    }
    std::vector<uint32_t> want;
    for (uint32_t id = 0; id < 40; id++)
        want.push_back(id);
    EXPECT_EQ(ids, want);
    EXPECT_EQ(htt_tgt_vdev_stats_state()->outstanding, (int16_t)msgs.size());
}

TEST_F(HttTgtTx, TickWhileAMessageIsOutstandingSendsNothing)
{
    vdev(3, true);
    settle();
    tick();
    ASSERT_EQ(t2h().size(), 1u);
    /* Not completed yet: the next tick is skipped. */
    tick();
    EXPECT_EQ(t2h().size(), 1u);
    // The skipped tick is counted, and the number of messages above stays at 1. settle() then
    // completes the message and brings outstanding back to 0, which lets the next tick send.
    EXPECT_EQ(htt_tgt_vdev_stats_state()->ticks_skipped, 1u);
    settle();
    EXPECT_EQ(htt_tgt_vdev_stats_state()->outstanding, 0);
    tick();
    EXPECT_EQ(t2h().size(), 1u);
    /* A pdev with nothing to report sends nothing. */
    settle();
    // With its only vdev gone the pdev gets no message at all, not one that holds just the pdev
    // TLV.
    slots[3] = nullptr;
    tick();
    EXPECT_TRUE(t2h().empty());
}

TEST_F(HttTgtTx, TransmitLatencyConfigurationKeepsTheVdevBitmap)
{
    // The vdev number has only bits 8 to 10, because enable sits at bit 11; it must be 7 or less.
    // The interval takes bits 12 to 27 and the granularity bits 28 to 31.
    auto msg37 = [](uint32_t vdev, bool enable, uint32_t interval, uint32_t grain) {
        const uint32_t w = HTT_H2T_TX_LATENCY_CFG | vdev << 8 | (enable ? 1u << 11 : 0) | (interval & 0xFFFF) << 12 |
                           (grain & 0xF) << 28;
        std::vector<uint8_t> m(4);
        memcpy(m.data(), &w, 4);
        return m;
    };
    const uint32_t seq = wlan_log_mem_written();
    h2t(msg37(2, true, 500, 3));
    h2t(msg37(5, false, 77, 9));
    const htt_tx_latency_cfg *c = htt_tgt_tx_latency_cfg_get();
    // Each request adds its bit, 0x04 and then 0x20, and the disabling one clears none. The enable
    // flag follows the latest request, while its interval 77 and granularity 9 are dropped.
    EXPECT_EQ(c->vdev_bitmap, (1u << 2) | (1u << 5));
    EXPECT_EQ(c->enable, 0);
    EXPECT_EQ(c->interval, 500); /* kept from the enabled request */
    EXPECT_EQ(c->granularity, 3);
    bool found = false;
    for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        // The record is used only after a successful read. The fourth argument is 4, the mask 1 <<
        // 2 of the first request, not its vdev number 2.
        if (wlan_log_mem_read(i, &r) &&
            strcmp(wlan_log_desc_at(r.desc_index)->fmt,
                   "GQL: htt cfg: enable %d interval %d grain %d vdev %d reset %d") == 0 &&
            r.args[0] == 1 && r.args[1] == 500 && r.args[2] == 3 && r.args[3] == 4)
            found = true;
    }
    EXPECT_TRUE(found);
    // Two bytes do not make up the one word of the request. It is counted in the same short_msg
    // field as a short statistics request.
    h2t({HTT_H2T_TX_LATENCY_CFG, 0xFF});
    EXPECT_EQ(htt_tgt_vdev_stats_state()->short_msg, 1u);
}

}  // namespace
