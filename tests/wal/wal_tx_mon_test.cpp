/*
 * Transmit monitor rings on a real "WLAN RT0" thread with the virtual
 * clock: the host's ring set-ups through the HTT handler and message 56 as
 * the host interface posts it, the source ring's rounding and defaults and
 * its threshold-only second set-up, the destination ring set afresh on its
 * own memory, the capture filter and the monitor switch, the 2000 µs
 * pointer timers, the fetch through the copy engine and the register
 * write of the fetched pointer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hostif/htt/htt_h2t.h"
#include "hostif/htt/htt_h2t_testing.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_init.h"
#include "tests/platform/cmnos/cmnos_thread_test_util.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_mon.h"
#include "wal/wal_tx_mon_testing.h"
#include "whal/whal_dev.h"
#include "whal/whal_sring.h"
#include "whal/whal_tx_mon.h"

namespace {

constexpr uint32_t kRt0 = 1;
constexpr uint32_t kRunBit = 9;

/* A copy engine that holds its transfers until the test completes them. */
struct held_copy {
    uint64_t dst, src;
    uint32_t len;
    platform_ce_compl rec;
};
std::vector<held_copy> g_held;
uint32_t g_refuse;
uint32_t hold_copy(uint64_t dst, uint64_t src, uint32_t len, uint32_t, const platform_ce_compl *rec)
{
    if (g_refuse != 0)
        return 1;
    g_held.push_back({dst, src, len, *rec});
    return 0;
}

class TxMonRings : public thr_test::Threads {
protected:
    whal_dev h_{};
    wal_pdev pdev_{};
    uint8_t tx_ctx_[64] = {};
    wal_soc saved_soc_;
    uint32_t *host_ = nullptr; /* host memory: the host's pointer words */

    void SetUp() override
    {
        kora_sim::set_virtual_clock(true);
        Threads::SetUp();
        wal_test::arenas_install();
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)wal_test::g_arena, sizeof(wal_test::g_arena));
        hw_model::reset();
        saved_soc_ = *wal_soc_get();
        platform_set_fw_mode(0);
        htt_h2t_reset();
        wal_tx_mon_reset();
        g_held.clear();
        g_refuse = 0;
        wal_test::run_row_init();
        thr_test::thread_def &d = def(kRt0, "WLAN RT0");
        d.own.push_back({kRunBit, wal_test::run_row, nullptr});
        d.main_msgs = 64; /* room for 128-byte set-up messages */
        start();
        wal_tx_mon_attach();
        h_.mac_id = 0;
        h_.pmac_id = 0;
        h_.regs = WHAL_PMAC0_REGS;
        pdev_.whal = &h_;
        pdev_.tx_ctx = tx_ctx_;
        pdev_.mac_active = 1;
        pdev_.owner = cmnos_thread_get_by_id(kRt0);
        wal_soc *s = wal_soc_get();
        s->num_pdevs = 1;
        s->pdevs[0] = &pdev_;
        pdev_.soc = s;
        host_ = static_cast<uint32_t *>(cmnos_allocram(5, 64, 0));
        memset(host_, 0, 64);
    }
    void TearDown() override
    {
        rt0([&] {
            if (wal_tx_mon_ctxt *c = wal_tx_mon_ctxt_get(&pdev_)) {
                if (listed(c->src_timer))
                    cmnos_timer_disarm(&c->src_timer);
                if (listed(c->dest_timer))
                    cmnos_timer_disarm(&c->dest_timer);
            }
        });
        Threads::TearDown();
        wal_tx_mon_reset();
        platform_ce_copy = platform_ce_copy_mem;
        htt_h2t_reset();
        *wal_soc_get() = saved_soc_;
        kora_sim::set_virtual_clock(false);
    }
    void rt0(std::function<void()> fn) { wal_test::run_on(cmnos_thread_get_by_id(kRt0), kRunBit, std::move(fn)); }
    /* Posts message 56 to "WLAN RT0" as the host interface does and waits
     * until the thread has drained it. */
    void post(const wal_tx_mon_setup_msg &m)
    {
        uint8_t body[WAL_TX_MON_MSG_BYTES];
        wal_tx_mon_setup_msg_pack(&m, body);
        ASSERT_EQ(htt_h2t_post_owner(&pdev_, WAL_TX_MON_MSG_ID, body, sizeof(body)), 1u);
        drain();
    }
    void drain()
    {
        for (int i = 0; i < 4; i++)
            rt0([] {});
    }
    wal_tx_mon_setup_msg msg(uint32_t flags, uint32_t max_entries = 100) const
    {
        wal_tx_mon_setup_msg m = {};
        m.pdev = const_cast<wal_pdev *>(&pdev_);
        m.bs = 2048;
        m.flags = flags;
        m.max_entries = max_entries;
        return m;
    }
    wal_tx_mon_setup_msg monitor(uint32_t word7) const
    {
        wal_tx_mon_setup_msg m = msg(WAL_TX_MON_F_FILTER, 0);
        m.filter[7] = word7;
        return m;
    }
    uint64_t bus(const void *p) const { return platform_virt_to_phys((uint32_t)(uintptr_t)p); }
    wal_tx_mon_ctxt *ctxt() { return wal_tx_mon_ctxt_get(&pdev_); }
    static bool listed(const cmnos_timer &t) { return t.next != CMNOS_TIMER_NOT_LISTED; }
    /* Whether a timer is on the list, read on the owner thread: a tick that
     * the clock fired takes the timer off and puts it back there. */
    bool armed(const cmnos_timer &t)
    {
        bool on = false;
        rt0([&] { on = listed(t); });
        return on;
    }
    /* The host's source ring set up through HTT and the monitor on: the
     * pdev's monitor state. */
    wal_tx_mon_ctxt *host_source_monitored()
    {
        std::vector<uint8_t> src = htt_ring(9, 202, 2);
        htt_tgt_sring_setup(src.data(), (uint32_t)src.size());
        drain();
        post(monitor(WAL_TX_MON_FILTER_ON));
        return ctxt();
    }
    /* An HTT ring set-up for a transmit-monitor ring (9 source, 10
     * destination) with its pointers in host memory. */
    std::vector<uint8_t> htt_ring(uint8_t ring, uint32_t ring_words, uint8_t entry_words, uint32_t th1 = 0)
    {
        std::vector<uint8_t> b(HTT_H2T_SRING_SETUP_LEN, 0);
        auto put32 = [&](size_t at, uint64_t v) {
            for (int i = 0; i < 4; i++)
                b[at + i] = (uint8_t)(v >> (8 * i));
        };
        b[0] = HTT_H2T_SRING_SETUP;
        b[1] = 1;
        b[2] = ring;
        put32(4, 0x90000000u);
        b[12] = (uint8_t)ring_words;
        b[13] = (uint8_t)(ring_words >> 8);
        b[14] = entry_words;
        put32(16, bus(&host_[0]));
        put32(24, bus(&host_[1]));
        b[44] = (uint8_t)th1;
        b[45] = (uint8_t)(th1 >> 8);
        return b;
    }
};

TEST_F(TxMonRings, SourceRingRoundsUpAndTakesTheDefaults)
{
    post(msg(WAL_TX_MON_F_SRC, 100));
    const whal_sring *r = wal_tx_mon_src_ring();
    const wal_tx_mon_blk *b = wal_tx_mon_src_blk();
    EXPECT_EQ(b->state & WAL_TX_MON_BLK_SETUP, WAL_TX_MON_BLK_SETUP);
    EXPECT_EQ(r->num_entries, 128u);
    EXPECT_EQ(r->ring_sz * 4, 1024u);
    EXPECT_EQ(b->ring_mem_bytes, 1024u);
    EXPECT_EQ(r->base, (uint32_t)(uintptr_t)b->ring_mem);
    EXPECT_EQ(r->ep[1].hw.int_batch, 4u);
    EXPECT_EQ(r->ep[1].hw.int_low, 25u);
    EXPECT_EQ(hwio_read(WAL_TX_MON_BUF_SIZE_REG) & 0xFFFFu, 2048u);
    EXPECT_EQ(b->owner_pdev, 0u);
}

TEST_F(TxMonRings, SecondSourceSetupChangesOnlyTheThresholds)
{
    post(msg(WAL_TX_MON_F_SRC, 100));
    whal_sring before = *wal_tx_mon_src_ring();
    /* Without an interrupt configuration: nothing changes. */
    post(msg(WAL_TX_MON_F_SRC, 1000));
    EXPECT_EQ(memcmp(&before, wal_tx_mon_src_ring(), sizeof(before)), 0);
    /* With one: timer threshold (x & 0xFFFE) >> 1 and the low threshold. */
    wal_tx_mon_setup_msg m = msg(WAL_TX_MON_F_SRC | WAL_TX_MON_F_INTR_CFG, 1000);
    m.intr.x = 1u | 9u << 1 | 0x30000u;
    m.intr.low_thresh = 7;
    post(m);
    const whal_sring *r = wal_tx_mon_src_ring();
    EXPECT_EQ(r->num_entries, 128u);
    EXPECT_EQ(r->ep[1].hw.int_timer, 9u);
    EXPECT_EQ(r->ep[1].hw.int_low, 7u);
    EXPECT_EQ(r->ep[1].hw.int_batch, before.ep[1].hw.int_batch);
}

/* The host's set-ups through the HTT handler, as the host sends them. */
TEST_F(TxMonRings, HostRingSetupsReachTheRings)
{
    std::vector<uint8_t> src = htt_ring(9, 202, 2, 5); /* 101 entries: max_entries 100 */
    htt_tgt_sring_setup(src.data(), (uint32_t)src.size());
    drain();
    const whal_sring *r = wal_tx_mon_src_ring();
    const wal_tx_mon_blk *b = wal_tx_mon_src_blk();
    ASSERT_EQ(b->state & WAL_TX_MON_BLK_SETUP, WAL_TX_MON_BLK_SETUP);
    EXPECT_EQ(r->num_entries, 128u);
    EXPECT_EQ(r->base, 0x90000000u);
    EXPECT_EQ(b->host_ptr_addr, bus(&host_[0]));
    EXPECT_EQ(r->tail_ptr, bus(&host_[1]));
    EXPECT_EQ(r->ep[1].hw.int_timer, 5u);
    EXPECT_EQ(b->ring_mem, nullptr);

    std::vector<uint8_t> dst = htt_ring(10, 8 * 200, 8);
    htt_tgt_sring_setup(dst.data(), (uint32_t)dst.size());
    drain();
    const whal_sring *d = wal_tx_mon_dest_ring(0);
    const wal_tx_mon_blk *db = wal_tx_mon_dest_blk(0);
    ASSERT_EQ(db->state & WAL_TX_MON_BLK_SETUP, WAL_TX_MON_BLK_SETUP);
    EXPECT_EQ(d->num_entries, 256u);
    EXPECT_EQ(d->head_ptr, bus(&host_[0]));
    EXPECT_EQ(db->host_ptr_addr, bus(&host_[1]));
    EXPECT_EQ(db->hp_tp_reg, WAL_TX_MON_DEST_TP_REG0);
    /* No interrupt configuration: batch 0x40, low threshold 0. */
    EXPECT_EQ(d->ep[0].hw.int_batch, 0x40u);
    EXPECT_EQ(d->ep[0].hw.int_low, 0u);
}

/* Repeated host requests, each asking for far too many entries, neither
 * stop the image nor use up its arena: the entries are capped and the
 * ring keeps its memory. */
TEST_F(TxMonRings, RepeatedDestinationSetupsReuseCappedMemory)
{
    post(msg(WAL_TX_MON_F_DEST, 0xFFFFFFFFu));
    const wal_tx_mon_blk *db = wal_tx_mon_dest_blk(0);
    const void *mem = db->ring_mem;
    const uint32_t *word = db->ptr_word;
    EXPECT_EQ(wal_tx_mon_dest_ring(0)->num_entries, WAL_TX_MON_MAX_ENTRIES + 1);
    EXPECT_EQ(db->ring_mem_bytes, (WAL_TX_MON_MAX_ENTRIES + 1) * 32);
    for (int i = 0; i < 200; i++)
        post(msg(WAL_TX_MON_F_DEST, i % 2 == 0 ? 0xFFFFFFFFu : 100u));
    EXPECT_EQ(db->ring_mem, mem);
    EXPECT_EQ(db->ptr_word, word);
    EXPECT_EQ(wal_tx_mon_dest_ring(0)->num_entries, 128u);
}

TEST_F(TxMonRings, MonitorOnArmsTheTimersAndASecondRestartsThem)
{
    post(msg(WAL_TX_MON_F_SRC, 100));
    uint64_t before = 0;
    rt0([&] { before = kora_timer_get_ticks(); });
    post(monitor(WAL_TX_MON_FILTER_ON));
    wal_tx_mon_ctxt *c = ctxt();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(armed(c->src_timer));
    EXPECT_TRUE(armed(c->dest_timer));
    EXPECT_EQ(c->timer_state, WAL_TX_MON_TMR_SRC | WAL_TX_MON_TMR_DEST);
    EXPECT_EQ(c->src_timer.expiry, before + kora_us_to_ticks(WAL_TX_MON_TIMER_US));
    EXPECT_EQ(c->src_starts, 1u);
    EXPECT_EQ(c->dest_starts, 1u);
    EXPECT_EQ(hwio_read(WHAL_TX_MON_CMN + 0x1C), 8u); /* the monitor is on */
    post(monitor(WAL_TX_MON_FILTER_ON));
    EXPECT_EQ(c->src_starts, 2u);
    EXPECT_EQ(c->dest_starts, 2u);
    EXPECT_TRUE(armed(c->src_timer));
    /* Off: the monitor stops, the timers run on. */
    post(monitor(0));
    EXPECT_EQ(hwio_read(WHAL_TX_MON_CMN + 0x1C), 0u);
    EXPECT_TRUE(armed(c->src_timer));
}

TEST_F(TxMonRings, ExtraCaptureBitsSetTheDeviceAndMacBits)
{
    post(monitor(WAL_TX_MON_FILTER_ON));
    EXPECT_EQ(hwio_read(WHAL_PMAC0_REGS + WAL_TX_MON_EXTRA_DEV_OFF) & (1u << 5), 0u);
    post(monitor(WAL_TX_MON_FILTER_ON | WAL_TX_MON_FILTER_EXTRA));
    EXPECT_EQ(hwio_read(WHAL_PMAC0_REGS + WAL_TX_MON_EXTRA_DEV_OFF) & (1u << 5), 1u << 5);
    EXPECT_EQ(hwio_read(WAL_TX_MON_EXTRA_REG0) & 0x500u, 0x500u);
}

/* Each tick fetches the host's head pointer and writes the pointer
 * fetched before it to the ring's head-pointer register. */
TEST_F(TxMonRings, TicksFetchTheHostHeadPointer)
{
    wal_tx_mon_ctxt *c = host_source_monitored();
    ASSERT_NE(c, nullptr);
    host_[0] = 0xABC01234u;
    rt0([&] { tx_mon_src_ring_hp_update_timeout(&c->src_timer, (uint32_t)(uintptr_t)&pdev_); });
    EXPECT_EQ(*wal_tx_mon_src_blk()->ptr_word, 0xABC01234u);
    EXPECT_EQ(hwio_read(WAL_TX_MON_SRC_HP_REG), 0u);
    EXPECT_TRUE(armed(c->src_timer));
    host_[0] = 0x55u;
    rt0([&] { tx_mon_src_ring_hp_update_timeout(&c->src_timer, (uint32_t)(uintptr_t)&pdev_); });
    EXPECT_EQ(hwio_read(WAL_TX_MON_SRC_HP_REG), 0x1234u);
    EXPECT_EQ(wal_tx_mon_src_blk()->state & WAL_TX_MON_BLK_INFLIGHT, 0u);
}

TEST_F(TxMonRings, ATickWithAFetchInFlightCountsASkip)
{
    wal_tx_mon_ctxt *c = host_source_monitored();
    ASSERT_NE(c, nullptr);
    platform_ce_copy = hold_copy;
    auto tick = [&] { rt0([&] { tx_mon_src_ring_hp_update_timeout(&c->src_timer, (uint32_t)(uintptr_t)&pdev_); }); };
    tick();
    ASSERT_EQ(g_held.size(), 1u);
    EXPECT_EQ(g_held[0].src, bus(&host_[0]));
    EXPECT_EQ(g_held[0].dst, bus(wal_tx_mon_src_blk()->ptr_word));
    EXPECT_EQ(g_held[0].len, 4u);
    tick();
    EXPECT_EQ(g_held.size(), 1u);
    EXPECT_EQ(wal_tx_mon_src_blk()->skipped, 1u);
    EXPECT_TRUE(armed(c->src_timer));
    g_held[0].rec.callback(g_held[0].rec.arg);
    EXPECT_EQ(wal_tx_mon_src_blk()->state & WAL_TX_MON_BLK_INFLIGHT, 0u);
    tick();
    EXPECT_EQ(g_held.size(), 2u);
    /* A refused copy leaves an error trace and the next tick tries again. */
    g_held.back().rec.callback(g_held.back().rec.arg);
    g_refuse = 1;
    const int8_t idx = cmnos_error_trace_get()->index;
    tick();
    EXPECT_NE(cmnos_error_trace_get()->index, idx);
    EXPECT_EQ(wal_tx_mon_src_blk()->state & WAL_TX_MON_BLK_INFLIGHT, 0u);
    EXPECT_TRUE(armed(c->src_timer));
}

TEST_F(TxMonRings, AnInactivePdevSkipsTheTick)
{
    std::vector<uint8_t> dst = htt_ring(10, 8 * 16, 8);
    htt_tgt_sring_setup(dst.data(), (uint32_t)dst.size());
    drain();
    post(monitor(WAL_TX_MON_FILTER_ON));
    wal_tx_mon_ctxt *c = ctxt();
    ASSERT_NE(c, nullptr);
    platform_ce_copy = hold_copy;
    pdev_.host_suspend_state = 1;
    rt0([&] { tx_mon_dest_ring_tp_update_timeout(&c->dest_timer, (uint32_t)(uintptr_t)&pdev_); });
    EXPECT_TRUE(g_held.empty());
    EXPECT_TRUE(armed(c->dest_timer));
    pdev_.host_suspend_state = 0;
    rt0([&] { tx_mon_dest_ring_tp_update_timeout(&c->dest_timer, (uint32_t)(uintptr_t)&pdev_); });
    ASSERT_EQ(g_held.size(), 1u);
    EXPECT_EQ(g_held[0].src, bus(&host_[1]));
}

/* A message of another length, or one naming no pdev of the soc, is
 * dropped. */
TEST_F(TxMonRings, ForeignMessagesAreDropped)
{
    wal_tx_mon_setup_msg m = msg(WAL_TX_MON_F_SRC, 100);
    uint8_t body[WAL_TX_MON_MSG_BYTES];
    wal_tx_mon_setup_msg_pack(&m, body);
    ASSERT_EQ(htt_h2t_post_owner(&pdev_, WAL_TX_MON_MSG_ID, body, sizeof(body) - 4), 1u);
    drain();
    EXPECT_EQ(wal_tx_mon_src_blk()->state, 0u);
    wal_pdev other{};
    m.pdev = &other;
    post(m);
    EXPECT_EQ(wal_tx_mon_src_blk()->state, 0u);
}

}  // namespace
