/*
 * Direct DMA with the host: the host ring reader, the capture ring feeder
 * over the PHY's capture engine model, and the report of filled buffers,
 * driven through a host ring in test memory and a copy engine the test
 * runs.  The test thread plays "WLAN RT0" with a virtual timer list, and
 * the Kora clock is virtual: the engine writes a spectral report only when
 * a test captures one, never from its scan clock while a test looks at the
 * rings.
 */
#include <gtest/gtest.h>

#include "chips/int/phy.h"
#include "hw/hw_pcss.h"
#include "kora/kora_sim.h"
#include "phy/phyrf_spectral.h"
#include "platform/platform_ctx.h"
#include "platform/platform_init.h"
#include "platform/util/ring_if.h"
#include "tests/support/ddma_host_ring.h"
#include "tests/support/virtual_rt0.h"
#include "tests/support/wmi_evt_capture.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_cfir.h"
#include "wal/wal_direct_dma.h"
#include "wal/wal_rtt_ctxt.h"
#include "wal/wal_rtt_frames.h"
#include "wal/wal_spectral.h"
#include "whal/whal_cfir.h"
#include "whal/whal_recv.h"

using namespace wal_test;
using ddma_test::logged;

namespace {

class DirectDma : public WalSocTest {
protected:
    ddma_test::dma_engine dma;
    ddma_test::host_mem host;
    virtual_rt0::Thread rt0;
    wlan_ctx dev_{};
    int prep_status = 1000;
    mem_region saved_row_{};
    const bool was_virtual_ = kora_sim::virtual_clock();

    /* The arenas' memory is DMA memory: the index words and the local
     * rings are copied to and from by bus address. */
    void configure() override
    {
        saved_row_ = mem_region_tbl[MEM_REGION_SLOT8];
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_arena, sizeof(g_arena));
    }

    void SetUp() override
    {
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(rt0.enter());
        /* A running scan's capture clock (one report into ring 5 every
         * 500 us) ticks only when the clock is moved. */
        kora_sim::set_virtual_clock(true);
        host.install();
        dma.install();
        ASSERT_TRUE(hw_pcss::install());
        phyrf_spectral_reset_all();
        htc_reset();
        wmi_dispatch_reset();
        wmi_svc_reset();
        wmi_evt_ops_set(&wmi_capture::k_evt_ops);
        wmi_capture::g_sent.clear();
        g_pdev_p = &dev_;
        wmi_svc_init(&dev_);
        wmi_svc_ctx_get()->ep_ctrl = 1;
    }
    void TearDown() override
    {
        wmi_capture::complete_all();
        wmi_evt_ops_set(nullptr);
        g_pdev_p = nullptr;
        wmi_svc_reset();
        platform_set_fw_mode(0);
        for (uint32_t mod : {0u, 1u, 3u})
            if (direct_dma_wmi *m = wal_spectral_get_ctx(pdev, mod))
                direct_dma_ring_stop(m->ring);
        hw_pcss::uninstall();
        kora_sim::set_virtual_clock(was_virtual_);
        dma.uninstall();
        host.uninstall();
        rt0.leave();
        WalSocTest::TearDown();
        mem_region_tbl[MEM_REGION_SLOT8] = saved_row_;
    }

    static void on_prepared(void *arg, int status) { static_cast<DirectDma *>(arg)->prep_status = status; }

    int configure(uint32_t module, uint32_t n, uint32_t per_event = 1, uint32_t elems_override = 0xFFFFFFFFu)
    {
        host.n = n;
        ddma_host_cfg c = host.ring_cfg(module, per_event);
        if (elems_override != 0xFFFFFFFFu)
            c.elems = elems_override;
        return wal_direct_dma_host_cfg(pdev, &c, on_prepared, this);
    }
    direct_dma_wmi *mod(uint32_t module) { return wal_spectral_get_ctx(pdev, module); }
    host_ring_reader &reader(uint32_t module) { return mod(module)->ring->reader; }
    pcss_ring_feeder &feeder(uint32_t module) { return mod(module)->ring->feeder; }
    /* A poll of the reader, and the copies it leads to. */
    void poll(uint32_t module)
    {
        host_ring_reader_fetch_head(&reader(module));
        dma.run();
    }
    std::vector<wmi_capture::sent_evt> events(uint32_t id)
    {
        std::vector<wmi_capture::sent_evt> out;
        for (auto &e : wmi_capture::g_sent)
            if (e.id() == id)
                out.push_back(e);
        return out;
    }
};

/* ---- reader ----------------------------------------------------------------------------- */

TEST_F(DirectDma, ReaderPassesFollowHeadAndShadow)
{
    const struct {
        const char *what;
        uint32_t n, shadow, head;
        std::vector<uint32_t> reads;
    } cases[] = {
        {"N 4, shadow 6, head 2: one element in each of two passes", 4, 6, 2, {1, 1}},
        {"wrapped head: to the ring's end, then from index 0", 8, 12, 4, {2, 2}},
        {"plain range in one copy", 8, 0, 6, {3}},
        {"head equal to the shadow tail reads nothing", 8, 4, 4, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dma.done.clear();
        ASSERT_EQ(configure(DDMA_MODULE_CFR, c.n), DDMA_IN_PROGRESS);
        reader(1).idx->shadow = c.shadow;
        reader(1).idx->tail = c.shadow;
        for (uint32_t i = 0; i < c.n; i++)
            host.set_elem(i, host.buf(i));
        host.set_head(c.head);
        dma.run();
        EXPECT_EQ(dma.element_reads(), c.reads);
        EXPECT_EQ(reader(1).idx->shadow, c.head);
        uint32_t total = 0;
        for (uint32_t r : c.reads)
            total += r;
        EXPECT_EQ(ring_if_num_pending(feeder(1).in_ring), total);
        direct_dma_ring_stop(mod(1)->ring);
        ring_if_reset(feeder(1).in_ring);
    }
}

TEST_F(DirectDma, DirtyTailIsNotifiedOnce)
{
    const uint32_t seq = wlan_log_mem_written();
    ASSERT_EQ(configure(DDMA_MODULE_CFR, 16), DDMA_IN_PROGRESS);
    host.post(0, 2, 0);
    dma.run();
    poll(1);
    const auto lines = logged(seq, "tail dirty host ring reader %p head index is %u, shadow tail index is %u");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][1], 4u);
    EXPECT_EQ(lines[0][2], 4u);
    EXPECT_EQ(reader(1).state & HRR_TAIL_DIRTY, 0u);
}

TEST_F(DirectDma, FullInputRingStartsNoCopy)
{
    ASSERT_EQ(configure(DDMA_MODULE_CFR, 256), DDMA_IN_PROGRESS);
    const uint32_t room = ring_if_num_free(feeder(1).in_ring);
    host.post(0, room + 20, 0);
    dma.run();
    /* One read fills the input ring; the feed then takes 49 of them. */
    EXPECT_EQ(dma.element_reads(), std::vector<uint32_t>({room}));
}

TEST_F(DirectDma, FailedCopyKeepsElementsAndNextPollRetries)
{
    const uint32_t seq = wlan_log_mem_written();
    ASSERT_EQ(configure(DDMA_MODULE_CFR, 16), DDMA_IN_PROGRESS);
    host.post(0, 3, 0);
    dma.fail_status = 7;
    dma.fail_left = 0;
    /* The head fetch is queued; the element copy after it fails. */
    dma.run(0);
    dma.fail_left = 1;
    dma.run();
    const auto fail = logged(seq, "host ring reader %p failed to copy from address 0x%08x%08x with status %d");
    ASSERT_EQ(fail.size(), 1u);
    EXPECT_EQ(fail[0][1], (uint32_t)(host.base() >> 32));
    EXPECT_EQ(fail[0][2], (uint32_t)host.base());
    EXPECT_EQ(fail[0][3], 7u);
    EXPECT_EQ(reader(1).idx->shadow, 0u);
    EXPECT_EQ(ring_if_num_pending(feeder(1).in_ring), 0u);
    poll(1);
    EXPECT_EQ(reader(1).idx->shadow, 6u);
    EXPECT_EQ(ring_if_num_pending(feeder(1).in_ring), 3u);
}

TEST_F(DirectDma, HeadTheHostCannotHaveWrittenIsIgnored)
{
    const struct {
        const char *what;
        uint32_t head;
    } cases[] = {{"odd", 3}, {"at 2N", 16}, {"far past 2N", 0x7FFFFFF0u}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(configure(DDMA_MODULE_CFR, 8), DDMA_IN_PROGRESS);
        dma.done.clear();
        const uint32_t before = reader(1).bad_heads;
        host.set_head(c.head);
        dma.run();
        EXPECT_EQ(reader(1).bad_heads, before + 1);
        EXPECT_TRUE(dma.element_reads().empty());
        EXPECT_EQ(reader(1).idx->shadow, 0u);
        direct_dma_ring_stop(mod(1)->ring);
    }
}

TEST_F(DirectDma, BuffersOutsideHostMemoryNeverReachTheEngine)
{
    ASSERT_EQ(configure(DDMA_MODULE_CFR, 64), DDMA_IN_PROGRESS);
    host.post(0, 4, 0);
    host.set_elem(1, 0xC0000000u);
    host.set_elem(2, 0);
    dma.run();
    EXPECT_EQ(reader(1).bad_addrs, 2u);
    EXPECT_EQ(ring_if_num_pending(feeder(1).in_ring), 2u);
    uint32_t k = 2;
    auto *e = static_cast<uint64_t *>(ring_if_peek(feeder(1).in_ring, &k));
    ASSERT_EQ(k, 2u);
    EXPECT_EQ(e[0], host.buf(0));
    EXPECT_EQ(e[1], host.buf(3));
}

TEST_F(DirectDma, HostConfigurationStatuses)
{
    const struct {
        const char *what;
        uint32_t module, elems;
        int status;
    } cases[] = {
        {"module 2 has no context", 2, 16, DDMA_NO_RING},
        {"module 4 is out of range", 4, 16, DDMA_EINVAL_MODULE},
        {"no elements", 1, 0, DDMA_BAD_RING},
        {"ring past host memory", 1, ddma_test::host_mem::kBytes / 8u + 1u, DDMA_BAD_RING},
        {"accepted", 1, 16, DDMA_IN_PROGRESS},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(configure(c.module, 16, 1, c.elems), c.status);
    }
}

TEST_F(DirectDma, AcceptedConfigurationLogsTheReaderAndItsHostAddresses)
{
    const uint32_t seq = wlan_log_mem_written();
    ASSERT_EQ(configure(DDMA_MODULE_CFR, 16), DDMA_IN_PROGRESS);
    const auto l = logged(seq,
                          "host ring reader %p has base address 0x%08x%08x, %u elements, tail address 0x%08x%08x, "
                          "head address 0x%08x%08x");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0],
              std::vector<uint32_t>({(uint32_t)(uintptr_t)&reader(1),
                                     (uint32_t)(host.base() >> 32),
                                     (uint32_t)host.base(),
                                     16u,
                                     (uint32_t)(host.tail_addr() >> 32),
                                     (uint32_t)host.tail_addr(),
                                     (uint32_t)(host.head_addr() >> 32),
                                     (uint32_t)host.head_addr()}));
    EXPECT_EQ(reader(1).n, 16u);
    EXPECT_NE(reader(1).state & HRR_RUNNING, 0u);
}

/* ---- feeder ----------------------------------------------------------------------------- */

TEST_F(DirectDma, ShortInputRingLeavesTheElementsForALaterFeed)
{
    const uint32_t seq = wlan_log_mem_written();
    const uint32_t need = PHY_PCSS_RING_SIZE(PHY_PCSS_RING_CFR) + 1u;
    ASSERT_EQ(configure(DDMA_MODULE_CFR, 128), DDMA_IN_PROGRESS);
    host.post(0, need - 1u, 0);
    dma.run();
    const auto l = logged(seq, "PHY %d ring %d needs %u elements; have %u");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0], std::vector<uint32_t>({0u, PHY_PCSS_RING_CFR, need, need - 1u}));
    EXPECT_EQ(prep_status, DDMA_SHORT);
    EXPECT_EQ(ring_if_num_pending(feeder(1).in_ring), need - 1u);
    EXPECT_EQ(hw_pcss::state(0, PHY_PCSS_RING_CFR).posts, 0u);
    /* One more buffer: the ring is fed and every slot carries the mark. */
    host.post(need - 1u, 1, need - 1u);
    poll(1);
    EXPECT_EQ(hw_pcss::state(0, PHY_PCSS_RING_CFR).posted, need);
    for (uint64_t e : hw_pcss::slots(0, PHY_PCSS_RING_CFR))
        EXPECT_NE(e & PHY_PCSS_ELEM_HANDED, 0u);
    EXPECT_TRUE(direct_dma_is_attached(mod(1)->ring));
}

TEST_F(DirectDma, SpectralRingsFeedAndRingSixIsSkippedByStaleDiscard)
{
    const uint32_t need5 = PHY_PCSS_RING_SIZE(PHY_PCSS_RING_SPECTRAL0) + 1u;
    const uint32_t need6 = PHY_PCSS_RING_SIZE(PHY_PCSS_RING_SPECTRAL1) + 1u;
    ASSERT_EQ(configure(DDMA_MODULE_SPECTRAL, 64), DDMA_IN_PROGRESS);
    host.post(0, need5 + need6, 0);
    dma.run();
    EXPECT_EQ(prep_status, DDMA_OK);
    EXPECT_EQ(hw_pcss::state(0, PHY_PCSS_RING_SPECTRAL0).posted, need5);
    EXPECT_EQ(hw_pcss::state(0, PHY_PCSS_RING_SPECTRAL1).posted, 1u);
    EXPECT_EQ(hw_pcss::capture(0, PHY_PCSS_RING_SPECTRAL0, 2), 2u);
    const uint32_t seq = wlan_log_mem_written();
    pcss_ring_feeder_discard_stale(&feeder(0));
    const auto l = logged(seq, "SSCAN: Stale buffers discarded for IPC ring id %d: %d");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0], std::vector<uint32_t>({PHY_PCSS_RING_SPECTRAL0, 2u}));
    EXPECT_EQ(hw_pcss::state(0, PHY_PCSS_RING_SPECTRAL0).filled, 0u);
}

TEST_F(DirectDma, FactoryTestModeMarksSpectralRingsPostedWithoutPosting)
{
    platform_set_fw_mode(PLAT_FW_MODE_FTM);
    ASSERT_EQ(configure(DDMA_MODULE_SPECTRAL, 64), DDMA_IN_PROGRESS);
    host.post(0, 32, 0);
    dma.run();
    EXPECT_EQ(prep_status, DDMA_OK);
    EXPECT_EQ(feeder(0).posted[0], 1u);
    EXPECT_EQ(feeder(0).posted[1], 1u);
    EXPECT_EQ(hw_pcss::state(0, PHY_PCSS_RING_SPECTRAL0).posts, 0u);
    EXPECT_EQ(hw_pcss::state(0, PHY_PCSS_RING_SPECTRAL1).posts, 0u);
}

TEST_F(DirectDma, FewerFreshBuffersThanCompletedMovesWhatCanBeReplaced)
{
    const uint32_t need = PHY_PCSS_RING_SIZE(PHY_PCSS_RING_CFR) + 1u;
    ASSERT_EQ(configure(DDMA_MODULE_CFR, 128), DDMA_IN_PROGRESS);
    host.post(0, need, 0);
    dma.run();
    ASSERT_EQ(prep_status, DDMA_OK);
    EXPECT_EQ(hw_pcss::capture(0, PHY_PCSS_RING_CFR, 5), 5u);
    host.post(need, 3, need);
    poll(1);
    const uint32_t seq = wlan_log_mem_written();
    const uint32_t tail_before = host.tail();
    direct_dma_ring_feed(mod(1)->ring);
    const auto l = logged(seq, "SSCAN : PHY %d ring %d has %u elements remaining");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0][2], 2u);
    EXPECT_EQ(feeder(1).stats[0].moved, 3u);
    EXPECT_EQ(feeder(1).stats[0].no_fresh, 1u);
    /* The tail moves by 2 x 3 once the copy of the tail word ran. */
    dma.run();
    EXPECT_EQ(host.tail(), tail_before + 6u);
    /* The end of the tail write reports them (one buffer per event is
     * enough): the first three the engine filled. */
    const auto ev = events(DDMA_EVENT_ID);
    ASSERT_EQ(ev.size(), 1u);
    const wmi_capture::bytes p = ev[0].payload();
    ASSERT_EQ(wmi_capture::rd32(p.data() + 12), 3u);
    for (uint32_t i = 0; i < 3; i++)
        EXPECT_EQ(wmi_capture::rd32(p.data() + 28 + 12 * i), (uint32_t)host.buf(i));
}

TEST_F(DirectDma, SpectralRingsWithMoreThanOneCompletedGetASecondPass)
{
    const uint32_t need5 = PHY_PCSS_RING_SIZE(PHY_PCSS_RING_SPECTRAL0) + 1u;
    const uint32_t need6 = PHY_PCSS_RING_SIZE(PHY_PCSS_RING_SPECTRAL1) + 1u;
    ASSERT_EQ(configure(DDMA_MODULE_SPECTRAL, 64, 5), DDMA_IN_PROGRESS);
    host.post(0, need5 + need6 + 8, 0);
    dma.run();
    ASSERT_EQ(prep_status, DDMA_OK);
    const struct {
        const char *what;
        uint32_t completed, passes;
    } cases[] = {{"one completed: one pass", 1, 1}, {"three completed: a second pass follows", 3, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t passes = feeder(0).stats[0].passes, moved = feeder(0).stats[0].moved;
        ASSERT_EQ(hw_pcss::capture(0, PHY_PCSS_RING_SPECTRAL0, c.completed), c.completed);
        direct_dma_ring_feed(mod(0)->ring);
        dma.run();
        EXPECT_EQ(feeder(0).stats[0].passes - passes, c.passes);
        EXPECT_EQ(feeder(0).stats[0].moved - moved, c.completed);
    }
}

TEST_F(DirectDma, PassThatMovedNothingCallsNoDoneCallback)
{
    const uint32_t need = PHY_PCSS_RING_SIZE(PHY_PCSS_RING_CFR) + 1u;
    ASSERT_EQ(configure(DDMA_MODULE_CFR, 128), DDMA_IN_PROGRESS);
    host.post(0, need, 0);
    dma.run();
    dma.done.clear();
    direct_dma_ring_feed(mod(1)->ring);
    EXPECT_TRUE(dma.queued.empty());
    EXPECT_EQ(host.tail(), 0u);
}

TEST_F(DirectDma, SuspendAndResumePostTheBuffersTakenBack)
{
    const uint32_t need = PHY_PCSS_RING_SIZE(PHY_PCSS_RING_CFR) + 1u;
    ASSERT_EQ(configure(DDMA_MODULE_CFR, 128), DDMA_IN_PROGRESS);
    host.post(0, need, 0);
    dma.run();
    const std::vector<uint64_t> before = hw_pcss::slots(0, PHY_PCSS_RING_CFR);
    pcss_ring_feeder_suspend(&feeder(1));
    const uint32_t taken = feeder(1).staged[0];
    EXPECT_EQ(feeder(1).parked[0], 1u);
    EXPECT_EQ(hw_pcss::slots(0, PHY_PCSS_RING_CFR).size(), before.size() - taken);
    const uint64_t posts = hw_pcss::state(0, PHY_PCSS_RING_CFR).posts;
    pcss_ring_feeder_resume(&feeder(1));
    EXPECT_EQ(hw_pcss::state(0, PHY_PCSS_RING_CFR).posts, posts + taken);
    std::vector<uint64_t> after = hw_pcss::slots(0, PHY_PCSS_RING_CFR);
    std::multiset<uint64_t> a(after.begin(), after.end()), b(before.begin(), before.end());
    EXPECT_EQ(a, b);
}

/* ---- report ----------------------------------------------------------------------------- */

TEST_F(DirectDma, ReportOfThreeSpectralBuffersIsTheEventLayout)
{
    const uint32_t need5 = PHY_PCSS_RING_SIZE(PHY_PCSS_RING_SPECTRAL0) + 1u;
    const uint32_t need6 = PHY_PCSS_RING_SIZE(PHY_PCSS_RING_SPECTRAL1) + 1u;
    ASSERT_EQ(configure(DDMA_MODULE_SPECTRAL, 64, 3), DDMA_IN_PROGRESS);
    host.post(0, need5 + need6, 0);
    dma.run();
    ASSERT_EQ(prep_status, DDMA_OK);
    ASSERT_EQ(hw_pcss::capture(0, PHY_PCSS_RING_SPECTRAL0, 3), 3u);
    host.post(need5 + need6, 3, need5 + need6);
    poll(0);
    direct_dma_ring_feed(mod(0)->ring);
    dma.run();
    /* Wait 1 with 3 of a threshold of 5: nothing yet. */
    EXPECT_TRUE(events(DDMA_EVENT_ID).empty());
    direct_dma_report_buffers(mod(0), 0);
    const auto ev = events(DDMA_EVENT_ID);
    ASSERT_EQ(ev.size(), 1u);
    const wmi_capture::bytes p = ev[0].payload();
    ASSERT_EQ(p.size(), 232u);
    const uint8_t head[] = {0x10, 0x00, 0xc2, 0x02, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 0x24, 0, 0x12, 0};
    EXPECT_EQ(wmi_capture::bytes(p.begin(), p.begin() + sizeof(head)), wmi_capture::bytes(head, head + sizeof(head)));
    for (uint32_t i = 0; i < 3; i++) {
        const uint8_t *e = p.data() + 24 + 12 * i;
        EXPECT_EQ(wmi_capture::rd32(e), 0x02c30008u);
        const uint64_t addr = (uint64_t)wmi_capture::rd32(e + 8) << 32 | wmi_capture::rd32(e + 4);
        EXPECT_EQ(addr, host.buf(i));
        EXPECT_EQ(wmi_capture::rd32(e + 8) & 0x20u, 0u);
    }
    EXPECT_EQ(wmi_capture::rd32(p.data() + 60), 0x00120000u + 52u * 3u);
    EXPECT_EQ(wmi_capture::rd32(p.data() + 64), 0x02e70030u);
    EXPECT_EQ(mod(0)->buffers_reported, 3u);
    EXPECT_EQ(ring_if_num_pending(feeder(0).out_ring), 0u);
}

TEST_F(DirectDma, ScanCountCutsTheReportAndEndsTheScan)
{
    const uint32_t need5 = PHY_PCSS_RING_SIZE(PHY_PCSS_RING_SPECTRAL0) + 1u;
    const uint32_t need6 = PHY_PCSS_RING_SIZE(PHY_PCSS_RING_SPECTRAL1) + 1u;
    ASSERT_EQ(configure(DDMA_MODULE_SPECTRAL, 64, 1), DDMA_IN_PROGRESS);
    host.post(0, need5 + need6 + 5, 0);
    dma.run();
    phyrf_spectral_rec *sr = phyrf_spectral_rec_get(0);
    sr->ScanCount = 10;
    sr->ScanCountCopy = 3;
    phyrf_spectral_enable(pdev->phy, 0);
    ASSERT_EQ(hw_pcss::capture(0, PHY_PCSS_RING_SPECTRAL0, 5), 5u);
    direct_dma_ring_feed(mod(0)->ring);
    dma.run();
    /* The end of the tail write reported the 3 (the pass that ends the scan
     * does not wait for 5); a flush after it has nothing left to charge. */
    direct_dma_report_buffers(mod(0), 0);
    const auto ev = events(DDMA_EVENT_ID);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(wmi_capture::rd32(ev[0].payload().data() + 12), 3u);
    EXPECT_EQ(sr->ScanCountCopy, 0u);
    EXPECT_EQ(sr->enabled & 1u, 0u);
    EXPECT_EQ(ring_if_num_pending(feeder(0).out_ring), 2u);
}

TEST_F(DirectDma, SecondPrepareWhileTheFirstWaitsAnswersAtOnceAndStopDropsTheFirst)
{
    ASSERT_EQ(configure(DDMA_MODULE_CFR, 128), DDMA_IN_PROGRESS);
    EXPECT_EQ(prep_status, 1000);
    int second = 1000;
    dma_prepare(
        mod(1)->ring, [](void *a, int s) { *static_cast<int *>(a) = s; }, &second);
    EXPECT_EQ(second, DDMA_PENDING);
    direct_dma_ring_stop(mod(1)->ring);
    host.post(0, PHY_PCSS_RING_SIZE(PHY_PCSS_RING_CFR) + 1u, 0);
    dma.run();
    EXPECT_EQ(prep_status, 1000);
}

/* Every event buffer of every class taken, as when the host stops
 * draining; the holder gives them back. */
struct event_buffers_held {
    std::vector<wmi_evt_buf *> held;
    event_buffers_held()
    {
        for (uint32_t cls = 0; cls < WMI_EVT_CLASSES; cls++)
            while (wmi_evt_buf *e = wmi_event_alloc(cls, 256))
                held.push_back(e);
    }
    ~event_buffers_held() { release(); }
    void release()
    {
        for (wmi_evt_buf *e : held)
            wmi_evt_buf_free(e);
        held.clear();
    }
};

/* The first capture ring of each module and the buffers its feed needs. */
struct module_rings {
    uint32_t module, ring, need;
};
module_rings rings_of(uint32_t module)
{
    const uint32_t s5 = PHY_PCSS_RING_SIZE(PHY_PCSS_RING_SPECTRAL0) + 1u;
    const uint32_t s6 = PHY_PCSS_RING_SIZE(PHY_PCSS_RING_SPECTRAL1) + 1u;
    switch (module) {
    case DDMA_MODULE_SPECTRAL: return {module, PHY_PCSS_RING_SPECTRAL0, s5 + s6};
    case DDMA_MODULE_CFR: return {module, PHY_PCSS_RING_CFR, PHY_PCSS_RING_SIZE(PHY_PCSS_RING_CFR) + 1u};
    default: return {module, PHY_PCSS_RING_WIFIRADAR, PHY_PCSS_RING_SIZE(PHY_PCSS_RING_WIFIRADAR) + 1u};
    }
}

/* The counts of the release events sent, in order. */
std::vector<uint32_t> release_counts()
{
    std::vector<uint32_t> out;
    for (auto &e : wmi_capture::g_sent)
        if (e.id() == DDMA_EVENT_ID)
            out.push_back(wmi_capture::rd32(e.payload().data() + 12));
    return out;
}

class DirectDmaReport : public DirectDma {
protected:
    /* Configures module with per_event buffers to an event, feeds its
     * capture rings and lets the engine fill `filled` buffers of the first
     * ring, with no feeder pass yet. */
    void capture(uint32_t module, uint32_t per_event, uint32_t filled)
    {
        const module_rings r = rings_of(module);
        ASSERT_EQ(configure(module, 128, per_event), DDMA_IN_PROGRESS);
        host.post(0, r.need + filled, 0);
        dma.run();
        ASSERT_EQ(prep_status, DDMA_OK);
        ASSERT_EQ(hw_pcss::capture(0, r.ring, filled), filled);
    }
    /* Configures module with per_event buffers to an event, feeds its
     * capture rings, lets the engine fill `filled` buffers of the first
     * ring and runs a feeder pass; with run_copies the tail write (and the
     * report with wait 1 at its end) completes. */
    void fill(uint32_t module, uint32_t per_event, uint32_t filled, bool run_copies = true)
    {
        capture(module, per_event, filled);
        if (HasFatalFailure())
            return;
        direct_dma_ring_feed(mod(module)->ring);
        if (run_copies)
            dma.run();
        ASSERT_EQ(ring_if_num_pending(feeder(module).out_ring) + mod(module)->buffers_reported, filled);
    }
};

struct threshold_case {
    const char *what;
    uint32_t module, per_event, filled;
    bool flush;
    std::vector<uint32_t> counts;
};

class DirectDmaThreshold : public DirectDmaReport, public ::testing::WithParamInterface<threshold_case> {};

TEST_P(DirectDmaThreshold, AReportWithWaitHoldsBackLessThanItsThreshold)
{
    const threshold_case &c = GetParam();
    fill(c.module, c.per_event, c.filled);
    if (HasFatalFailure())
        return;
    if (c.flush)
        direct_dma_report_buffers(mod(c.module), 0);
    EXPECT_EQ(release_counts(), c.counts);
    uint32_t sent = 0;
    for (uint32_t n : c.counts)
        sent += n;
    EXPECT_EQ(ring_if_num_pending(feeder(c.module).out_ring), c.filled - sent);
    EXPECT_EQ(mod(c.module)->buffers_reported, sent);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DirectDmaThreshold,
    ::testing::Values(threshold_case{"CfrTwoPerEventOneReadyWaitOne", DDMA_MODULE_CFR, 2, 1, false, {}},
                      threshold_case{"CfrTwoPerEventOneReadyFlushed", DDMA_MODULE_CFR, 2, 1, true, {1}},
                      threshold_case{"CfrTwoPerEventTwoReadyWaitOne", DDMA_MODULE_CFR, 2, 2, false, {2}},
                      threshold_case{"SpectralOnePerEventFourReadyWaitOne", DDMA_MODULE_SPECTRAL, 1, 4, false, {}},
                      threshold_case{"SpectralOnePerEventFiveReadyWaitOne", DDMA_MODULE_SPECTRAL, 1, 5, false, {5}},
                      threshold_case{"WifiRadarOnePerEventOneReadyWaitOne", DDMA_MODULE_WIFIRADAR, 1, 1, false, {1}}),
    [](const ::testing::TestParamInfo<threshold_case> &i) { return std::string(i.param.what); });

struct signal_case {
    const char *what;
    uint32_t (*handler)(void *);
    uint32_t module;
    bool running, ftm;
    bool moves;
};

class DirectDmaSignal : public DirectDmaReport, public ::testing::WithParamInterface<signal_case> {};

/* The capture signals of "WLAN RT0" run a feeder pass of their module's
 * ring: the filled buffers reach the output ring (and the host tail
 * moves), or they stay with the engine. */
TEST_P(DirectDmaSignal, ACaptureSignalFeedsItsModuleOnlyWhenItShould)
{
    const signal_case &c = GetParam();
    const module_rings r = rings_of(c.module);
    capture(c.module, 5, 3);
    if (HasFatalFailure())
        return;
    if (c.running) {
        phyrf_spectral_enable(pdev->phy, 0);
        phyrf_spectral_trigger(pdev->phy, 0);
        ASSERT_TRUE(phyrf_spectral_is_running(pdev->phy, 0));
        ASSERT_TRUE(hw_pcss::sscan_running(0));
    }
    if (c.ftm)
        platform_set_fw_mode(PLAT_FW_MODE_FTM);
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(c.handler(pdev->phy), 0u);
    dma.run();
    const uint32_t moved = ring_if_num_pending(feeder(c.module).out_ring);
    EXPECT_EQ(moved, c.moves ? 3u : 0u);
    EXPECT_EQ(hw_pcss::state(0, r.ring).filled, c.moves ? 0u : 3u);
    EXPECT_EQ(host.tail(), 2u * moved) << "the tail moves by two per buffer moved";
    if (c.module == DDMA_MODULE_SPECTRAL)
        EXPECT_EQ(logged(seq, "pdev_id = %d: spectral sig handler").size(), 1u);
    if (c.running)
        phyrf_spectral_stop(pdev->phy, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DirectDmaSignal,
    ::testing::Values(
        signal_case{"SpectralWhileTheScanRuns", wal_spectral_sig_hdlr, DDMA_MODULE_SPECTRAL, true, false, true},
        signal_case{"SpectralWithoutAScan", wal_spectral_sig_hdlr, DDMA_MODULE_SPECTRAL, false, false, false},
        signal_case{"SpectralInFactoryTestMode", wal_spectral_sig_hdlr, DDMA_MODULE_SPECTRAL, true, true, false},
        signal_case{"WifiRadar", wal_wifiradar_sig_hdlr, DDMA_MODULE_WIFIRADAR, false, false, true},
        signal_case{"WifiRadarInFactoryTestMode", wal_wifiradar_sig_hdlr, DDMA_MODULE_WIFIRADAR, false, true, false}),
    [](const ::testing::TestParamInfo<signal_case> &i) { return std::string(i.param.what); });

TEST_F(DirectDmaReport, OneWifiRadarBufferIsItsOwnLayout)
{
    fill(DDMA_MODULE_WIFIRADAR, 1, 1);
    const auto ev = events(DDMA_EVENT_ID);
    ASSERT_EQ(ev.size(), 1u);
    const wmi_capture::bytes p = ev[0].payload();
    ASSERT_EQ(p.size(), 96u);
    EXPECT_EQ(wmi_capture::rd32(p.data() + 8), (uint32_t)DDMA_MODULE_WIFIRADAR);
    EXPECT_EQ(wmi_capture::rd32(p.data() + 24), 0x02c30008u);
    const uint64_t addr = (uint64_t)wmi_capture::rd32(p.data() + 32) << 32 | wmi_capture::rd32(p.data() + 28);
    EXPECT_EQ(addr, host.buf(0));
    /* Three empty arrays, then one record of 44 bytes. */
    for (uint32_t off : {36u, 40u, 44u})
        EXPECT_EQ(wmi_capture::rd32(p.data() + off), 0x00120000u) << off;
    EXPECT_EQ(wmi_capture::rd32(p.data() + 48), 0x00120000u + 44u);
    EXPECT_EQ(wmi_capture::rd32(p.data() + 52), 0x04cd0028u);
    EXPECT_EQ(wmi_capture::rd32(p.data() + 60), (uint32_t)pdev->cur_chan.phy_mode);
    EXPECT_EQ(wmi_capture::rd32(p.data() + 64), (uint32_t)pdev->cur_chan.mhz);
}

TEST_F(DirectDmaReport, ATailWriteInProgressDefersTheReportToTheModuleTimer)
{
    fill(DDMA_MODULE_CFR, 2, 1, false);
    ASSERT_NE(reader(1).state & HRR_TAIL_WRITE, 0u);
    direct_dma_report_buffers(mod(1), 0);
    EXPECT_TRUE(release_counts().empty());
    /* The tail write ends in a report with wait 1, which holds the one
     * buffer back; the timer the deferred flush armed sends it. */
    dma.run();
    EXPECT_TRUE(release_counts().empty());
    rt0.advance(1000ull * host.ring_cfg(1, 2).timeout_ms - 1u);
    dma.run();
    EXPECT_TRUE(release_counts().empty());
    rt0.advance(1);
    dma.run();
    EXPECT_EQ(release_counts(), std::vector<uint32_t>({1}));
    EXPECT_EQ(ring_if_num_pending(feeder(1).out_ring), 0u);
}

/* A capture whose feeder pass meets the previous capture's tail write in
 * flight stays reserved in the output ring; the end of that tail write
 * releases it, with no further capture, and its own tail write's end
 * reports it. */
TEST_F(DirectDmaReport, ACaptureThatMetATailWriteInFlightIsReleasedWhenTheWriteEnds)
{
    const module_rings r = rings_of(DDMA_MODULE_CFR);
    ASSERT_EQ(configure(DDMA_MODULE_CFR, 128, 1), DDMA_IN_PROGRESS);
    host.post(0, r.need + 2, 0);
    dma.run();
    ASSERT_EQ(prep_status, DDMA_OK);
    ASSERT_EQ(hw_pcss::capture(0, r.ring, 1), 1u);
    direct_dma_ring_feed(mod(1)->ring);
    ASSERT_NE(reader(1).state & HRR_TAIL_WRITE, 0u);
    ASSERT_EQ(hw_pcss::capture(0, r.ring, 1), 1u);
    direct_dma_ring_feed(mod(1)->ring);
    for (int i = 0; i < 3; i++)
        dma.run();
    EXPECT_EQ(release_counts(), std::vector<uint32_t>({1, 1}));
    EXPECT_EQ(host.tail(), 4u);
    EXPECT_EQ(ring_if_num_pending(feeder(1).out_ring), 0u);
    EXPECT_EQ(mod(1)->buffers_reported, 2u);
}

TEST_F(DirectDmaReport, WithoutAnEventBufferTheBuffersStayForTheNextReport)
{
    event_buffers_held full;
    ASSERT_FALSE(full.held.empty());
    fill(DDMA_MODULE_CFR, 1, 2);
    EXPECT_TRUE(release_counts().empty());
    EXPECT_EQ(mod(1)->evt_alloc_fails, 1u);
    EXPECT_EQ(ring_if_num_pending(feeder(1).out_ring), 2u);
    /* A flush still finds no buffer and keeps them again. */
    direct_dma_report_buffers(mod(1), 0);
    EXPECT_EQ(mod(1)->evt_alloc_fails, 2u);
    EXPECT_EQ(ring_if_num_pending(feeder(1).out_ring), 2u);
    /* Buffers back: the module timer reports both, once. */
    full.release();
    rt0.advance(1000ull * host.ring_cfg(1, 1).timeout_ms);
    dma.run();
    const auto ev = events(DDMA_EVENT_ID);
    ASSERT_EQ(ev.size(), 1u);
    const wmi_capture::bytes p = ev[0].payload();
    ASSERT_EQ(wmi_capture::rd32(p.data() + 12), 2u);
    for (uint32_t i = 0; i < 2; i++) {
        const uint8_t *e = p.data() + 24 + 12 * i;
        EXPECT_EQ((uint64_t)wmi_capture::rd32(e + 8) << 32 | wmi_capture::rd32(e + 4), host.buf(i));
    }
    EXPECT_EQ(ring_if_num_pending(feeder(1).out_ring), 0u);
    EXPECT_EQ(mod(1)->buffers_reported, 2u);
}

}  // namespace

/* ---- spectral control ------------------------------------------------------------------- */

namespace {

/* The channel information events sent, decoded as words. */
std::vector<std::vector<uint32_t>> chan_infos()
{
    std::vector<std::vector<uint32_t>> out;
    for (auto &e : wmi_capture::g_sent)
        if (e.id() == WAL_SPECTRAL_CHAN_INFO_EVENTID) {
            const wmi_capture::bytes p = e.payload();
            std::vector<uint32_t> w;
            for (size_t i = 0; i + 4 <= p.size(); i += 4)
                w.push_back(wmi_capture::rd32(p.data() + i));
            out.push_back(w);
        }
    return out;
}

}  // namespace

TEST_F(DirectDma, ChannelInformationNamesWidthAndDetectors)
{
    const struct {
        const char *what;
        uint8_t phy_mode;
        uint16_t cfreq1, cfreq2;
        uint32_t scan_mode, code, detectors;
    } cases[] = {
        {"160 MHz, cfreq2 0", 14, 5250, 0, 0, 3, 2},
        {"160 MHz with cfreq2", 15, 5250, 5570, 0, 4, 2},
        {"80 MHz", 10, 5210, 0, 0, 2, 1},
        {"40 MHz", 9, 5190, 0, 0, 1, 1},
        {"320 MHz", 29, 6105, 0, 0, 9, 2},
        {"scan mode 1 has no detectors", 14, 5250, 0, 1, 3, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        wmi_capture::g_sent.clear();
        pdev->cur_chan.mhz = 5180;
        pdev->cur_chan.band_center_freq1 = c.cfreq1;
        pdev->cur_chan.band_center_freq2 = c.cfreq2;
        pdev->cur_chan.phy_mode = c.phy_mode;
        wal_spectral_send_chan_info(pdev, c.scan_mode);
        const auto ev = chan_infos();
        ASSERT_EQ(ev.size(), 1u);
        const std::vector<uint32_t> &w = ev[0];
        ASSERT_EQ(w.size(), 15u + 4u * c.detectors);
        EXPECT_EQ(std::vector<uint32_t>(w.begin(), w.begin() + 15),
                  std::vector<uint32_t>({0x037f0008u,
                                         1,
                                         c.scan_mode,
                                         0x00120000u,
                                         0x04170024u,
                                         5180,
                                         c.cfreq1,
                                         c.cfreq2,
                                         c.code,
                                         0,
                                         c.cfreq1,
                                         c.cfreq2,
                                         c.code,
                                         0,
                                         0x00120000u + 16u * c.detectors}));
        uint32_t prev_end = 0;
        for (uint32_t d = 0; d < c.detectors; d++) {
            const uint32_t *t = &w[15 + 4 * d];
            EXPECT_EQ(t[0], 0x0418000cu);
            EXPECT_EQ(t[1], d);
            EXPECT_LT(t[2], t[3]);
            EXPECT_GE(t[2], prev_end) << "detectors do not overlap";
            prev_end = t[3];
        }
    }
}

TEST_F(DirectDma, EnablingWithoutAnAttachedRingChangesNoFilter)
{
    ASSERT_NE(pdev->whal, nullptr);
    const uint32_t before = whal_recv_get_rx_filter(pdev->whal);
    const uint32_t seq = wlan_log_mem_written();
    wal_spectral_scan_config(pdev, 0, 1, 0);
    EXPECT_EQ(whal_recv_get_rx_filter(pdev->whal), before);
    EXPECT_EQ(phyrf_spectral_rec_get(0)->enabled, 0u);
    EXPECT_EQ(logged(seq, "pdev_id = %d: DMA is not attached").size(), 1u);
    /* Triggering then starts nothing and tells the host nothing. */
    wal_spectral_scan_config(pdev, 1, 0, 0);
    EXPECT_FALSE(hw_pcss::sscan_running(0));
    EXPECT_TRUE(chan_infos().empty());
}

TEST_F(DirectDma, AbortAndResumeAroundAChannelChange)
{
    const uint32_t need =
        PHY_PCSS_RING_SIZE(PHY_PCSS_RING_SPECTRAL0) + PHY_PCSS_RING_SIZE(PHY_PCSS_RING_SPECTRAL1) + 2u;
    ASSERT_EQ(configure(DDMA_MODULE_SPECTRAL, 64, 1), DDMA_IN_PROGRESS);
    host.post(0, need, 0);
    dma.run();
    ASSERT_EQ(prep_status, DDMA_OK);
    const uint32_t filter = whal_recv_get_rx_filter(pdev->whal);
    wal_spectral_scan_config(pdev, 0, 1, 0);
    EXPECT_EQ(whal_recv_get_rx_filter(pdev->whal), filter | WAL_SPECTRAL_RX_FILTER_BIT);
    wal_spectral_scan_config(pdev, 1, 0, 0);
    ASSERT_TRUE(wal_spectral_scan_is_running(pdev));
    ASSERT_TRUE(hw_pcss::sscan_running(0));
    ASSERT_EQ(chan_infos().size(), 1u);
    const struct {
        const char *what;
        bool change;
        size_t infos;
    } cases[] = {{"same channel: no new channel information", false, 0}, {"another channel: sent again", true, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        wmi_capture::g_sent.clear();
        const uint32_t seq = wlan_log_mem_written();
        wal_abort_spectral_scan(pdev);
        EXPECT_FALSE(hw_pcss::sscan_running(0));
        EXPECT_EQ(logged(seq, "SSCAN: Spectral mode %d aborted").size(), 1u);
        if (c.change)
            pdev->cur_chan.band_center_freq1 = (uint16_t)(pdev->cur_chan.band_center_freq1 + 20u);
        wal_resume_spectral_scan(pdev);
        EXPECT_EQ(logged(seq, "SSCAN: Spectral mode %d RESUMED").size(), 1u);
        EXPECT_TRUE(hw_pcss::sscan_running(0));
        EXPECT_EQ(chan_infos().size(), c.infos);
    }
    /* Stop ends the engine's scan. */
    wal_spectral_scan_config(pdev, 2, 0, 0);
    EXPECT_FALSE(hw_pcss::sscan_running(0));
}

TEST_F(DirectDma, ASpectralRequestOfAModeThePhyHasNotChangesNothing)
{
    const uint32_t need =
        PHY_PCSS_RING_SIZE(PHY_PCSS_RING_SPECTRAL0) + PHY_PCSS_RING_SIZE(PHY_PCSS_RING_SPECTRAL1) + 2u;
    ASSERT_EQ(configure(DDMA_MODULE_SPECTRAL, 64, 1), DDMA_IN_PROGRESS);
    host.post(0, need, 0);
    dma.run();
    ASSERT_EQ(prep_status, DDMA_OK);
    const uint32_t filter = whal_recv_get_rx_filter(pdev->whal);
    const uint32_t seq = wlan_log_mem_written();
    for (uint32_t mode : {PHYRF_SPECTRAL_MODES, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(mode);
        wal_spectral_scan_config(pdev, 0, 1, mode);
        wal_spectral_scan_config(pdev, 1, 0, mode);
        EXPECT_EQ(whal_recv_get_rx_filter(pdev->whal), filter);
        EXPECT_FALSE(hw_pcss::sscan_running(0));
        EXPECT_TRUE(chan_infos().empty());
    }
    EXPECT_EQ(logged(seq, "SSCAN: scan_mode %d out of range").size(), 6u);
    EXPECT_EQ(phyrf_spectral_rec_get(0)->enabled, 0u);
}

TEST_F(DirectDma, ForceDisableHoldsModuleZeroReportsUntilForceEnable)
{
    const uint32_t need =
        PHY_PCSS_RING_SIZE(PHY_PCSS_RING_SPECTRAL0) + PHY_PCSS_RING_SIZE(PHY_PCSS_RING_SPECTRAL1) + 2u;
    ASSERT_EQ(configure(DDMA_MODULE_SPECTRAL, 64, 1), DDMA_IN_PROGRESS);
    host.post(0, need + 5, 0);
    dma.run();
    wal_spectral_hif_event(0, pdev);
    ASSERT_EQ(hw_pcss::capture(0, PHY_PCSS_RING_SPECTRAL0, 5), 5u);
    direct_dma_ring_feed(mod(0)->ring);
    dma.run();
    direct_dma_report_buffers(mod(0), 0);
    EXPECT_TRUE(events(DDMA_EVENT_ID).empty());
    EXPECT_EQ(ring_if_num_pending(feeder(0).out_ring), 5u);
    wal_spectral_hif_event(1, pdev);
    direct_dma_report_buffers(mod(0), 0);
    ASSERT_EQ(events(DDMA_EVENT_ID).size(), 1u);
    EXPECT_EQ(ring_if_num_pending(feeder(0).out_ring), 0u);
}

TEST_F(DirectDma, UnknownHifEventIsLoggedOnly)
{
    const uint32_t seq = wlan_log_mem_written();
    for (uint32_t id : {2u, 0xFFFFFFFFu})
        wal_spectral_hif_event(id, pdev);
    const auto l = logged(seq, "SSCAN: Invalid HIF event received with Id: %d");
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0][0], 2u);
    EXPECT_EQ(phyrf_spectral_rec_get(0)->force_disabled, 0u);
}

TEST_F(DirectDma, ChannelInformationWithoutAnEventBufferIsCountedAndTheScanRuns)
{
    const uint32_t need =
        PHY_PCSS_RING_SIZE(PHY_PCSS_RING_SPECTRAL0) + PHY_PCSS_RING_SIZE(PHY_PCSS_RING_SPECTRAL1) + 2u;
    ASSERT_EQ(configure(DDMA_MODULE_SPECTRAL, 64, 1), DDMA_IN_PROGRESS);
    host.post(0, need, 0);
    dma.run();
    ASSERT_EQ(prep_status, DDMA_OK);
    wal_spectral_scan_config(pdev, 0, 1, 0);
    wal_spectral_state *st = wal_spectral_state_get(pdev);
    ASSERT_NE(st, nullptr);
    const uint32_t lost = st->chan_info_lost;
    {
        event_buffers_held full;
        ASSERT_FALSE(full.held.empty());
        wal_spectral_scan_config(pdev, 1, 0, 0);
        EXPECT_EQ(st->chan_info_lost, lost + 1);
        EXPECT_TRUE(chan_infos().empty());
        EXPECT_TRUE(hw_pcss::sscan_running(0));
    }
    /* With buffers back the next information goes out. */
    wal_spectral_send_chan_info(pdev, 0);
    EXPECT_EQ(chan_infos().size(), 1u);
    EXPECT_EQ(st->chan_info_lost, lost + 1);
    wal_spectral_scan_config(pdev, 2, 0, 0);
}

TEST_F(DirectDma, RingCapabilitiesFillTheirFieldsOnly)
{
    const struct {
        const char *what;
        void (*fill)(uint32_t, wal_ring_caps *);
        std::vector<uint16_t> want;
    } cases[] = {
        {"spectral", wal_spectral_ring_caps, {256, 4096, 0xAAAA, 0xAAAA, 1, 0xAAAA}},
        {"wifi radar", wal_wifiradar_ring_caps, {0xAAAA, 24, 15360, 0xAAAA, 1, 257}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        wal_ring_caps r;
        for (uint16_t &f : r.f)
            f = 0xAAAA;
        c.fill(0, &r);
        EXPECT_EQ(std::vector<uint16_t>(r.f, r.f + 6), c.want);
    }
}

TEST_F(DirectDma, OneTailWriteReportsEveryEventsWorthThatWaits)
{
    const uint32_t need = PHY_PCSS_RING_SIZE(PHY_PCSS_RING_CFR) + 1u;
    ASSERT_EQ(configure(DDMA_MODULE_CFR, 128, 1), DDMA_IN_PROGRESS);
    host.post(0, need + 12, 0);
    dma.run();
    ASSERT_EQ(prep_status, DDMA_OK);
    ASSERT_EQ(hw_pcss::capture(0, PHY_PCSS_RING_CFR, 12), 12u);
    direct_dma_ring_feed(mod(1)->ring);
    dma.run();
    /* Twelve moved in one pass: the report after its tail write sends them
     * all, five to an event, and keeps no backlog. */
    std::vector<uint32_t> counts;
    for (const auto &e : events(DDMA_EVENT_ID))
        counts.push_back(wmi_capture::rd32(e.payload().data() + 12));
    EXPECT_EQ(counts, std::vector<uint32_t>({5, 5, 2}));
    EXPECT_EQ(ring_if_num_pending(feeder(1).out_ring), 0u);
    EXPECT_EQ(mod(1)->buffers_reported, 12u);
}

/* ---- capture requests over the CFR ring ------------------------------------------------------- */

namespace {

struct notified {
    wal_cfir_req req{};
    std::vector<uint32_t> applied;
    static int32_t note(wal_cfir_req *r, uint32_t a)
    {
        reinterpret_cast<notified *>(r)->applied.push_back(a);
        return 0;
    }
    explicit notified(uint32_t cfg)
    {
        req.cfg = cfg;
        req.notify = note;
    }
};
static_assert(offsetof(notified, req) == 0, "the request heads its record");

uint32_t mac_enables(const wal_pdev *pdev) { return whal_cfir_state_get(pdev->mac_id)->enable.capture_enables; }
uint32_t mac_rtt(const wal_pdev *pdev) { return whal_cfir_state_get(pdev->mac_id)->enable.flags & 1u; }
uint32_t applied_cfg(const wal_pdev *pdev)
{
    const wal_cfir_pdev *c = wal_cfir_pdev_get(pdev);
    return c->slot[c->work ^ 1u];
}

}  // namespace

TEST_F(DirectDma, RttCaptureAloneProgramsTheMacAtOnceWithoutDma)
{
    notified rtt(WAL_CFIR_RTT);
    wal_cfir_req_register(pdev, &rtt.req);
    EXPECT_EQ(wal_cfir_recompute(pdev), WAL_CFIR_APPLIED);
    EXPECT_EQ(mac_rtt(pdev), 1u);
    EXPECT_EQ(mac_enables(pdev) & 0x0Fu, 0u) << "no capture enable";
    EXPECT_EQ(wal_cfir_pdev_get(pdev)->dma_state, 0u);
    EXPECT_EQ(reader(1).state & HRR_RUNNING, 0u) << "the ring is not started";
    EXPECT_EQ(applied_cfg(pdev) & 0xFFu, WAL_CFIR_RTT);
    wal_cfir_req_unregister(&rtt.req);
    EXPECT_EQ(mac_rtt(pdev), 0u);
}

TEST_F(DirectDma, CfrCaptureOnAnUnpreparedRingKeepsTheAppliedConfiguration)
{
    notified rtt(WAL_CFIR_RTT);
    wal_cfir_req_register(pdev, &rtt.req);
    rtt.applied.clear();
    notified cfr(WAL_CFIR_CFR);
    const uint32_t seq = wlan_log_mem_written();
    wal_cfir_req_register(pdev, &cfr.req);
    EXPECT_EQ(wal_cfir_recompute(pdev), WAL_CFIR_WAITING) << "the host has not configured the ring";
    EXPECT_EQ(mac_enables(pdev) & 3u, 0u) << "the MAC is programmed only when the ring is prepared";
    EXPECT_EQ(applied_cfg(pdev) & 0xFFu, WAL_CFIR_RTT) << "the failed preparation keeps what was applied";
    ASSERT_FALSE(cfr.applied.empty()) << "the request whose bit was not applied is told";
    EXPECT_EQ(cfr.applied.back(), WAL_CFIR_RTT);
    EXPECT_TRUE(rtt.applied.empty()) << "a request that has what it wants hears nothing";
    const auto l = logged(seq, "wal_cfir_resolve: pdev %d cfg 0x%08x => 0x%08x status %d");
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.back()[2], WAL_CFIR_RTT | WAL_CFIR_CFR);
    EXPECT_EQ((int32_t)l.back()[3], DDMA_NOT_CONFIGURED);
    wal_cfir_req_unregister(&cfr.req);
    wal_cfir_req_unregister(&rtt.req);
}

TEST_F(DirectDma, CfrCaptureOnAPreparedRingAndItsRemoval)
{
    const uint32_t need = PHY_PCSS_RING_SIZE(PHY_PCSS_RING_CFR) + 1u;
    ASSERT_EQ(configure(DDMA_MODULE_CFR, 128), DDMA_IN_PROGRESS);
    host.post(0, need, 0);
    dma.run();
    ASSERT_EQ(prep_status, DDMA_OK);
    EXPECT_EQ(wal_cfir_dma_ready(pdev, WAL_CFIR_CFR), 1u);
    notified cfr(WAL_CFIR_CFR);
    wal_cfir_req_register(pdev, &cfr.req);
    dma.run();
    EXPECT_EQ(applied_cfg(pdev) & 0xFFu, WAL_CFIR_CFR);
    EXPECT_NE(mac_enables(pdev) & 3u, 0u) << "the MAC captures CFR";
    EXPECT_NE(wal_cfir_pdev_get(pdev)->dma_state & WAL_CFIR_DMA_PREPARED, 0u);
    ASSERT_FALSE(cfr.applied.empty());
    EXPECT_EQ(cfr.applied.back(), WAL_CFIR_CFR);

    wal_cfir_req_unregister(&cfr.req);
    EXPECT_EQ(mac_enables(pdev) & 3u, 0u);
    EXPECT_EQ(wal_cfir_pdev_get(pdev)->dma_state, 0u) << "the last CFR request's removal clears the DMA state";
    EXPECT_EQ(reader(1).state & HRR_RUNNING, 0u) << "and stops the ring";
    const uint32_t seq = wlan_log_mem_written();
    wal_cfir_req_unregister(&cfr.req);
    EXPECT_EQ(logged(seq, "wal_cfir_req_unregister: req %p already unregistered").size(), 1u);
}

TEST_F(DirectDma, CaptureReadinessAsksTheRingOnlyForCfrAndCir)
{
    const struct {
        uint32_t flags, ready;
    } cases[] = {{0, 1}, {WAL_CFIR_RTT, 1}, {WAL_CFIR_RCC, 1}, {WAL_CFIR_CFR, 0}, {WAL_CFIR_CIR, 0}};
    for (const auto &k : cases)
        EXPECT_EQ(wal_cfir_dma_ready(pdev, k.flags), k.ready) << k.flags;
}

/* ---- a ranging report with its capture ------------------------------------------------------ */

namespace {

struct null_acks {
    std::vector<uint32_t> lens;
    static void on(void *arg, uint32_t status, uint32_t len, uint64_t, uint64_t)
    {
        if (status == 0)
            static_cast<null_acks *>(arg)->lens.push_back(len);
    }
};

}  // namespace

TEST_F(DirectDma, RangingReportWithACaptureWaitsForItInTheRingAndLeavesItForTheHost)
{
    const uint32_t need = PHY_PCSS_RING_SIZE(PHY_PCSS_RING_CFR) + 1u;
    ASSERT_EQ(configure(DDMA_MODULE_CFR, 128), DDMA_IN_PROGRESS);
    host.post(0, need, 0);
    dma.run();
    ASSERT_EQ(prep_status, DDMA_OK);
    static const uint8_t peer[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, self[6] = {0x00, 0x03, 0x7F, 1, 2, 3};
    _wal_rtt_ctxt_init(pdev, peer, self, 0, 5180, 0, WAL_RTT_ACK_NORMAL, 8);
    null_acks got;
    wal_rtt_ack_rec ack{};
    ack.cb = null_acks::on;
    ack.arg = &got;
    ack.pdev = pdev;
    ack.report_type = 0;
    ack.last_queued = reinterpret_cast<kbf *>(0x1000);
    wal_rtt_tx_status st{};
    st.tod_clk = 3000;
    st.toa_clk = 3192;
    st.loc_info[0] = 1;
    st.cfr_len = 1024;
    st.cfr_addr = host.buf(0); /* the first buffer the engine fills */
    _wal_rtt_null_ack_hdl(&ack, nullptr, ack.last_queued, 0, ar_wal_rtt_tx_status_capture(pdev, &st, 2));
    EXPECT_TRUE(got.lens.empty()) << "the capture has not reached the ring";

    ASSERT_EQ(hw_pcss::capture(0, PHY_PCSS_RING_CFR, 1), 1u);
    host.post(need, 1, need); /* a fresh buffer to take the filled one's place */
    poll(1);
    direct_dma_ring_feed(mod(1)->ring);
    ASSERT_EQ(ring_if_num_pending(feeder(1).out_ring), 1u);
    const uint32_t peek = ring_if_get_peek_idx(feeder(1).out_ring);
    /* the next completion's check finds the capture first in the ring */
    wal_rtt_report_send_check(pdev);
    ASSERT_EQ(got.lens.size(), 1u);
    EXPECT_EQ(got.lens[0], 280u) << "the one-frame report with its capture TLV";
    EXPECT_EQ(ring_if_num_pending(feeder(1).out_ring), 1u) << "the capture stays for the host";
    EXPECT_EQ(ring_if_get_peek_idx(feeder(1).out_ring), peek) << "the report's own walk is left where it was";
    /* and reaches the host in event 0x401c */
    dma.run();
    const auto ev = events(DDMA_EVENT_ID);
    ASSERT_EQ(ev.size(), 1u);
    const wmi_capture::bytes p = ev[0].payload();
    ASSERT_EQ(wmi_capture::rd32(p.data() + 12), 1u);
    EXPECT_EQ(wmi_capture::rd32(p.data() + 28), (uint32_t)host.buf(0));
    const rtt_ctxt *c = wal_rtt_ctxt_get(pdev);
    EXPECT_EQ(c->cfr_pending, 0u);
}
