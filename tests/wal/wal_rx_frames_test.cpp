// Frames of the firmware receive ring through the hardware model: the MSDUs
// in posted status buffers, the link descriptors and their return, frames
// held until their PPDU's status, bad descriptors, the receive header's
// status byte and the drops before delivery.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "ftm/ftm_rx.h"
#include "hw/hw_fw_rx_ring.h"
#include "hw/hw_model.h"
#include "hw/hw_rx_status.h"
#include "hw/hw_srng.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_init.h"
#include "tests/support/stand_in_fifo.h"
#include "tests/support/timer_thread.h"
#include "tests/support/wal_rx_local_double.h"
#include "tests/support/wal_tx_peer_calls_double.h"
#include "tests/wal/wal_test_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_ast.h"
#include "wal/wal_beacon.h"
#include "wal/wal_concurrency.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_peer_ops.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_rtt.h"
#include "wal/wal_rx.h"
#include "wal/wal_rx_frames.h"
#include "wal/wal_rx_status.h"
#include "wal/wal_tx_testing.h"
#include "wal/wal_vdev.h"
#include "whal/whal_beacon.h"
#include "whal/whal_xmit.h"
#include "wlan/offldmgr.h"

namespace {

using namespace wal_test;
using bytes = std::vector<uint8_t>;

struct got_frame {
    bytes frame;
    bytes hdr;
    uint32_t err_code;
    uint32_t kind;
};
std::vector<got_frame> g_got;

void take_frame(wal_pdev *pdev, wal_peer *, const wal_rx_fw_frame_info *fi, const uint8_t *rx_hdr)
{
    g_got.push_back({bytes(fi->frame, fi->frame + fi->len), bytes(rx_hdr, rx_hdr + 104), fi->err_code, fi->kind});
    /* The frame handler's buffers go back as the WLAN layer's release does. */
    wal_rx_stat_node *chain = fi->msdu[0].node;
    chain->wnext = nullptr;
    wal_rx_fw_frame_release(pdev, chain);
}

bytes auth_req(uint8_t last)
{
    bytes f = {0xB0, 0x00, 0x3A, 0x01, 0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31, 0x02, 0x0A,
               0xF5, 0x10, 0x20, last, 0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31, 0x20, 0x00};
    const uint8_t body[] = {0, 0, 1, 0, 0, 0};
    f.insert(f.end(), body, body + sizeof(body));
    return f;
}

class WalRxFrames : public WalSocTest {
protected:
    void configure() override
    {
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_arena, sizeof(g_arena));
    }
    void SetUp() override
    {
        ASSERT_TRUE(hw_rx_status::install());
        ASSERT_TRUE(hw_fw_rx_ring::install());
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        c = wal_rx_status_ctx_of(pdev);
        ASSERT_NE(c, nullptr);
        wal_rx_frame_handler_register(pdev, take_frame);
        g_got.clear();
        st0 = *wal_rx_fw_stats_get();
        posted0 = hw_rx_status::posted();
        free0 = hw_fw_rx_ring::counters().desc_free;
        ASSERT_EQ(free0, WAL_RX_FW_LDESCS) << "the firmware gave the MAC its link descriptors";
    }
    void TearDown() override
    {
        WalSocTest::TearDown();
        hw_fw_rx_ring::uninstall();
        hw_rx_status::uninstall();
        platform_mem_region_reset();
    }
    /* One frame of the air: its PPDU's status and its ring entry, in the
     * order the options ask, then the status interrupt's work. */
    void air(const bytes &frame)
    {
        hw_rx_status::air_rx rx;
        rx.frame = frame;
        rx.rssi[0] = -41;
        rx.rssi[1] = -47;
        rx.tsf = 5000;
        hw_fw_rx_ring::frame f;
        f.bytes = frame;
        f.ppdu_id = hw_rx_status::next_ppdu_id();
        const bool before = hw_fw_rx_ring::opts().before_status;
        if (before) {
            ASSERT_TRUE(hw_fw_rx_ring::write_frame(f));
        }
        ASSERT_TRUE(hw_rx_status::air_ppdu(rx));
        if (!before) {
            ASSERT_TRUE(hw_fw_rx_ring::write_frame(f));
        }
    }
    void run() { (void)wal_rx_status_dsr(pdev); }
    wal_rx_fw_stats delta() const
    {
        wal_rx_fw_stats d = *wal_rx_fw_stats_get();
        const uint32_t *a = reinterpret_cast<const uint32_t *>(&st0);
        uint32_t *b = reinterpret_cast<uint32_t *>(&d);
        for (size_t i = 0; i < sizeof(d) / 4; i++)
            b[i] -= a[i];
        return d;
    }

    wal_rx_status_ctx *c = nullptr;
    wal_rx_fw_stats st0{};
    uint32_t posted0 = 0;
    uint32_t free0 = 0;
};

TEST_F(WalRxFrames, AFrameAfterItsStatusIsDeliveredWithTheRecordsRssi)
{
    const bytes f = auth_req(0x50);
    air(f);
    run();
    ASSERT_EQ(g_got.size(), 1u);
    EXPECT_EQ(g_got[0].frame, f) << "the frame's bytes unchanged";
    EXPECT_EQ(g_got[0].err_code, 1u);
    EXPECT_EQ(g_got[0].kind, 10u);
    EXPECT_EQ(g_got[0].hdr[WAL_RX_HDR_STATUS], 0u);
    EXPECT_EQ((int8_t)g_got[0].hdr[WAL_RX_HDR_CHAIN], -41);
    EXPECT_EQ((int8_t)g_got[0].hdr[WAL_RX_HDR_CHAIN + 4], -47);
    EXPECT_EQ(g_got[0].hdr[WAL_RX_HDR_CHAIN + 8], 0x80u) << "no reading on chain 2";
    const wal_rx_fw_stats d = delta();
    EXPECT_EQ(d.entries, 1u);
    EXPECT_EQ(d.desc_returned, 1u);
    EXPECT_EQ(hw_fw_rx_ring::counters().released, 1u);
    EXPECT_EQ(hw_fw_rx_ring::counters().released_bad, 0u) << "marked returned and re-initialised";
    EXPECT_EQ(hw_fw_rx_ring::counters().desc_free, free0);
    EXPECT_EQ(hw_rx_status::posted(), posted0) << "status and MSDU buffers posted again";
    /* The buffer list still follows the posting: the next frames flow. */
    for (uint8_t i = 0; i < 40; i++) {
        air(auth_req(i));
        run();
    }
    EXPECT_EQ(g_got.size(), 41u);
    EXPECT_EQ(hw_rx_status::posted(), posted0);
}

TEST_F(WalRxFrames, AFrameBeforeItsStatusIsHeldThenDelivered)
{
    hw_fw_rx_ring::frame_opts o;
    o.before_status = true;
    hw_fw_rx_ring::set_opts(o);
    const bytes f = auth_req(0x51);
    hw_fw_rx_ring::frame fr;
    fr.bytes = f;
    fr.ppdu_id = hw_rx_status::next_ppdu_id();
    ASSERT_TRUE(hw_fw_rx_ring::write_frame(fr));
    const uint32_t tp0 = hw_model::peek(WAL_RX_FW_TAIL_REG);
    run();
    const uint32_t tp1 = hw_model::peek(WAL_RX_FW_TAIL_REG);
    EXPECT_EQ(tp1, tp0) << "the entry was given back: the read position moved back one entry";
    EXPECT_TRUE(g_got.empty());
    EXPECT_GE(delta().held, 1u);
    /* However often the reader runs before the status comes (a loaded
     * machine runs it many times), the frame is one mismatch: it stays
     * held and asks for no reset. */
    for (uint32_t i = 0; i < c->num_bufs; i++)
        peer_rx_event(pdev, nullptr);
    EXPECT_EQ(delta().mismatch_resets, 0u);
    EXPECT_TRUE(g_got.empty());
    EXPECT_EQ(wal_rx_fw_ring_pending(pdev), 1u) << "still held";
    hw_rx_status::air_rx rx;
    rx.frame = f;
    ASSERT_TRUE(hw_rx_status::air_ppdu(rx));
    run();
    ASSERT_EQ(g_got.size(), 1u) << "delivered once the status is processed";
    EXPECT_EQ(g_got[0].frame, f);
    EXPECT_EQ(hw_fw_rx_ring::counters().desc_free, free0);
    EXPECT_EQ(hw_rx_status::posted(), posted0);
}

/* A frame of several MSDUs found before its status: while it is held none
 * of its buffers stays in the status list, so the status that follows is
 * walked at once (a buffer left there would stop the walk until the hold
 * ran out, the reader spinning on it meanwhile), and the frame goes on
 * after its status with every buffer back with the MAC. */
TEST_F(WalRxFrames, AHeldFrameOfSeveralMsdusLeavesNoBufferBeforeItsStatus)
{
    hw_fw_rx_ring::frame_opts o;
    o.before_status = true;
    o.msdus = 3;
    hw_fw_rx_ring::set_opts(o);
    const wal_rx_fw_stats before = *wal_rx_fw_stats_get();
    hw_fw_rx_ring::frame fr;
    fr.bytes = auth_req(0x52);
    fr.ppdu_id = hw_rx_status::next_ppdu_id();
    ASSERT_TRUE(hw_fw_rx_ring::write_frame(fr));
    EXPECT_EQ(wal_rx_status_dsr(pdev), 0u);
    EXPECT_GE(wal_rx_fw_stats_get()->held, before.held + 1);
    EXPECT_EQ(wal_rx_fw_ring_pending(pdev), 1u) << "held";
    for (wal_rx_stat_node *n = c->head; n != nullptr; n = n->next)
        EXPECT_EQ(n->state & (1u << 3), 0u) << "a buffer of the held frame is still in the list";
    hw_rx_status::air_rx rx;
    rx.frame = fr.bytes;
    ASSERT_TRUE(hw_rx_status::air_ppdu(rx));
    EXPECT_EQ(wal_rx_status_dsr(pdev), 0u) << "the walk ran dry instead of spinning on a frame's buffer";
    EXPECT_EQ(c->last_ppdu_id, fr.ppdu_id) << "the status is walked";
    EXPECT_EQ(wal_rx_fw_ring_pending(pdev), 0u) << "the frame went on after its status";
    EXPECT_EQ(wal_rx_fw_stats_get()->status_missing, before.status_missing);
    EXPECT_EQ(hw_rx_status::posted(), posted0);
    EXPECT_EQ(hw_fw_rx_ring::counters().desc_free, free0);
}

/* The consecutive-mismatch count rises only with a buffer newer than the
 * last one counted: one frame far ahead of any status, read again at
 * every run of the reader, stays one mismatch and never asks for the
 * reset of half the status buffers. */
TEST_F(WalRxFrames, AFrameReadAgainWhileAheadIsOneMismatchAndAsksForNoReset)
{
    ASSERT_EQ(c->num_bufs, 64u);
    hw_fw_rx_ring::frame fr;
    fr.bytes = auth_req(0x52);
    fr.ppdu_id = 500; /* far ahead of any status */
    ASSERT_TRUE(hw_fw_rx_ring::write_frame(fr));
    for (uint32_t i = 0; i < 2u * c->num_bufs; i++)
        peer_rx_event(pdev, nullptr);
    EXPECT_EQ(delta().mismatch_resets, 0u);
    EXPECT_EQ(delta().held, 2u * c->num_bufs) << "held at every read";
    EXPECT_TRUE(g_got.empty());
    EXPECT_EQ(wal_rx_fw_ring_pending(pdev), 1u);
}

/* A frame whose PPDU status never comes (its PPDU's status lost before the
 * firmware saw it, no later PPDU behind it) waits at most the bounded wait
 * and then goes on without its status, counted; the wait ends either when
 * the reader runs again after it or by the hold's own timer on the thread
 * that held the frame.  The PPDU's further frames then go on at once, and
 * the status, should it still come, delivers nothing twice. */
TEST_F(WalRxFrames, AFrameWhoseStatusNeverComesGoesOnWithoutItAfterTheBoundedWait)
{
    struct row {
        const char *what;
        bool by_timer;
    };
    const row rows[] = {{"the reader runs again after the wait", false}, {"the hold's timer ends the wait", true}};
    const bool saved_clock = kora_sim::virtual_clock();
    kora_sim::set_virtual_clock(true);
    /* The thread of the receive status, with a timer list; it outlives the
     * test, so that a hold left by a failed check is taken off a live list. */
    static timer_thread_support::timer_thread tt{2};
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        g_got.clear();
        const wal_rx_fw_stats before = *wal_rx_fw_stats_get();
        const uint32_t posted_before = hw_rx_status::posted();
        auto read = [&] {
            if (r.by_timer)
                tt.run([&] { peer_rx_event(pdev, nullptr); });
            else
                peer_rx_event(pdev, nullptr);
        };
        auto wait = [&](uint64_t us) {
            if (r.by_timer)
                tt.advance(us);
            else {
                kora_sim::advance_ticks(kora_us_to_ticks(us));
                peer_rx_event(pdev, nullptr);
            }
        };
        const uint16_t id = hw_rx_status::next_ppdu_id();
        hw_fw_rx_ring::frame fr;
        fr.bytes = auth_req(0x53);
        fr.ppdu_id = id;
        ASSERT_TRUE(hw_fw_rx_ring::write_frame(fr));
        read();
        EXPECT_TRUE(g_got.empty()) << "held: its status may still come";
        wait(WAL_RX_FW_HOLD_MAX_US - 1);
        EXPECT_TRUE(g_got.empty()) << "still within the wait";
        EXPECT_EQ(wal_rx_fw_stats_get()->status_missing, before.status_missing);
        wait(1000);
        ASSERT_EQ(g_got.size(), 1u) << "the wait is over: the frame goes on";
        EXPECT_EQ(g_got[0].frame, fr.bytes);
        EXPECT_EQ(wal_rx_fw_stats_get()->status_missing, before.status_missing + 1);
        EXPECT_EQ(wal_rx_fw_ring_pending(pdev), 0u);
        /* A further frame of the same PPDU waits no more. */
        fr.bytes = auth_req(0x54);
        ASSERT_TRUE(hw_fw_rx_ring::write_frame(fr));
        read();
        ASSERT_EQ(g_got.size(), 2u);
        EXPECT_EQ(g_got[1].frame, fr.bytes);
        EXPECT_EQ(wal_rx_fw_stats_get()->status_missing, before.status_missing + 1) << "counted once per PPDU";
        /* The status comes late after all: nothing is delivered twice and
         * every buffer and descriptor is back with the MAC. */
        hw_rx_status::air_rx rx;
        rx.frame = fr.bytes;
        ASSERT_TRUE(hw_rx_status::air_ppdu(rx));
        run();
        EXPECT_EQ(g_got.size(), 2u);
        EXPECT_EQ(hw_rx_status::posted(), posted_before);
        EXPECT_EQ(hw_fw_rx_ring::counters().desc_free, free0);
        /* A frame of a later PPDU is ordered against the status again. */
        fr.ppdu_id = hw_rx_status::next_ppdu_id();
        fr.bytes = auth_req(0x55);
        ASSERT_TRUE(hw_fw_rx_ring::write_frame(fr));
        read();
        EXPECT_EQ(g_got.size(), 2u) << "held for its own status";
        ASSERT_TRUE(hw_rx_status::air_ppdu(rx));
        run();
        EXPECT_EQ(g_got.size(), 3u);
        /* The hold's timer, still on the thread that held the frame, finds
         * nothing held when it runs. */
        wait(WAL_RX_FW_HOLD_MAX_US);
        EXPECT_EQ(g_got.size(), 3u);
        EXPECT_EQ(wal_rx_fw_stats_get()->status_missing, before.status_missing + 1);
    }
    kora_sim::set_virtual_clock(saved_clock);
}

/* The MAC writes the next PPDU's status into the first buffer, and its
 * entry, while the firmware delivers a further frame of the last PPDU that
 * it found when that buffer was not written yet: the buffer is taken as
 * the PPDU it holds once its entry's interrupt comes, never dropped as a
 * stale one (which would lose the PPDU's status). */
std::function<void()> g_while_delivering;

void take_frame_while_mac_writes(wal_pdev *pdev, wal_peer *peer, const wal_rx_fw_frame_info *fi, const uint8_t *rx_hdr)
{
    if (g_while_delivering) {
        g_while_delivering();
        g_while_delivering = nullptr;
    }
    take_frame(pdev, peer, fi, rx_hdr);
}

TEST_F(WalRxFrames, AFirstBufferTheMacWritesWhileAFrameIsDeliveredIsTakenAsItsPpdu)
{
    air(auth_req(0x60));
    run();
    ASSERT_EQ(g_got.size(), 1u);
    const uint16_t last = c->last_ppdu_id;
    const uint32_t ok = c->outcomes[WAL_RX_PPDU_OK].bufs, stale = c->outcomes[WAL_RX_PPDU_STALE].bufs;
    /* The MAC's next status buffer is the first of the list. */
    hw_rx_status::posted_buf b{};
    ASSERT_TRUE(hw_rx_status::take_buffer(&b));
    uint8_t *mem = hw_model::region_mem(b.bus, WAL_RX_STAT_BUF_LEN);
    ASSERT_EQ(mem, c->head->buf);
    hw_fw_rx_ring::frame fr;
    fr.bytes = auth_req(0x61);
    fr.ppdu_id = last;
    ASSERT_TRUE(hw_fw_rx_ring::write_frame(fr));
    hw_rx_status::air_rx rx;
    rx.frame = fr.bytes;
    const uint16_t next = (uint16_t)(last + 1);
    const bytes stream = hw_rx_status::layout(hw_rx_status::air_tlvs(rx, next, {}));
    g_while_delivering = [&] {
        memcpy(mem, stream.data(), stream.size());
        __atomic_thread_fence(__ATOMIC_RELEASE);
        const uint32_t e[2] = {(uint32_t)b.bus, (uint32_t)((b.bus >> 32) & 0xFFu) | b.cookie << 8};
        ASSERT_EQ(hw_srng::produce(WAL_RX_STATUS_GROUP, e, 1, hw_model::peek(WAL_RX_STATUS_TAIL_REG)), 1u);
    };
    wal_rx_frame_handler_register(pdev, take_frame_while_mac_writes);
    run();
    wal_rx_frame_handler_register(pdev, take_frame);
    EXPECT_FALSE(g_while_delivering) << "the frame was delivered";
    g_while_delivering = nullptr;
    ASSERT_EQ(g_got.size(), 2u);
    run(); /* the interrupt of the entry */
    EXPECT_EQ(c->outcomes[WAL_RX_PPDU_STALE].bufs, stale) << "no buffer dropped as stale";
    EXPECT_EQ(c->outcomes[WAL_RX_PPDU_OK].bufs, ok + 1) << "the PPDU is taken";
    EXPECT_EQ(c->last_ppdu_id, next);
    EXPECT_EQ(whal_sring_data_avail(&c->ring, 0), 0u) << "its entry is reaped";
    EXPECT_EQ(hw_rx_status::posted(), posted0);
    EXPECT_EQ(hw_fw_rx_ring::counters().desc_free, free0);
}

TEST_F(WalRxFrames, BadDescriptorsAreCountedAndDropped)
{
    struct row {
        const char *what;
        hw_fw_rx_ring::frame_opts o;
        uint32_t wal_rx_fw_stats::*counter;
    };
    hw_fw_rx_ring::frame_opts unwritten, zero, untranslated, thirteen;
    unwritten.desc_unwritten = true;
    zero.addr_override = true;
    untranslated.addr_override = true;
    untranslated.addr = 0x10;
    thirteen.msdus = 13;
    const row rows[] = {
        {"descriptor still reading 0x1234", unwritten, &wal_rx_fw_stats::desc_not_written},
        {"descriptor address 0", zero, &wal_rx_fw_stats::mac_errors},
        {"untranslatable address", untranslated, &wal_rx_fw_stats::mac_errors},
        {"13 MSDUs", thirteen, &wal_rx_fw_stats::invalid_mpdu},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        hw_fw_rx_ring::set_opts(r.o);
        const wal_rx_fw_stats before = *wal_rx_fw_stats_get();
        const uint64_t t0 = cmnos_time_us();
        hw_fw_rx_ring::frame fr;
        fr.bytes = auth_req(0x53);
        ASSERT_TRUE(hw_fw_rx_ring::write_frame(fr));
        peer_rx_event(pdev, nullptr);
        EXPECT_EQ(wal_rx_fw_stats_get()->*r.counter, before.*r.counter + 1);
        EXPECT_TRUE(g_got.empty());
        EXPECT_EQ(wal_rx_fw_ring_pending(pdev), 0u) << "the entry is consumed";
        if (r.o.desc_unwritten) {
            EXPECT_GE(cmnos_time_us() - t0, 50u) << "five waits of 10 us";
        }
    }
    const hw_fw_rx_ring::counters_t hc = hw_fw_rx_ring::counters();
    EXPECT_GE(hc.released, 3u) << "the 13-MSDU MPDU's descriptors came back";
    EXPECT_LE(hc.max_released_run, 3u) << "at most three per MPDU";
    EXPECT_EQ(hc.released_bad, 0u);
}

TEST_F(WalRxFrames, RxdmaErrorFourIsReportedToTheReceiveLocalRingWithStatusSixteen)
{
    hw_fw_rx_ring::frame_opts o;
    o.kind = 2;
    o.rxdma_err = 4;
    hw_fw_rx_ring::set_opts(o);
    wal_rx_local_clear();
    const uint32_t seq = wlan_log_mem_written();
    const bytes f = auth_req(0x54);
    air(f);
    run();
    EXPECT_TRUE(g_got.empty()) << "reported, not handed to the frame handler";
    const wal_rx_local_rec *n = wal_rx_local_get();
    ASSERT_EQ(n->notes, 1u);
    EXPECT_EQ(n->last[0].flags, 18u) << "reason 18";
    EXPECT_EQ(n->last[0].value, 0xFFFFu) << "no peer";
    EXPECT_EQ(n->last[0].block[WAL_RX_HDR_STATUS], 16u) << "the receive header's status byte";
    EXPECT_EQ(delta().local_note_bytes, f.size());
    EXPECT_EQ(hw_rx_status::posted(), posted0) << "its buffers went back to the posting";
    const auto l = wlan_test::logs_since(seq, "rxdma_error_code: %x, sw_peer_id =%x ,sw group_id %x, %x,%x, ts= %u");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[0], 4u);
    /* rxdma_error_code 3 with error code 1 still goes to the handler. */
    o.rxdma_err = 3;
    hw_fw_rx_ring::set_opts(o);
    air(auth_req(0x55));
    run();
    EXPECT_EQ(g_got.size(), 1u);
    EXPECT_EQ(n->notes, 1u);
}

TEST_F(WalRxFrames, FramesDroppedBeforeDeliveryGiveTheirBuffersBack)
{
    bytes from_drop_ta = auth_req(0);
    const uint8_t ta[6] = {0, 0, 0, 1, 0, 0};
    memcpy(from_drop_ta.data() + 10, ta, 6);
    bytes rts(16, 0), bar(24, 0);
    rts[0] = 0xB4;
    bar[0] = 0x84;
    struct row {
        const char *what;
        bytes frame;
        uint32_t mpdu_flags;
        uint32_t err_code;
        uint32_t wal_rx_fw_stats::*counter;
    };
    const row rows[] = {
        {"transmitter 00:00:00:01:00:00", from_drop_ta, 0, 1, &wal_rx_fw_stats::ta_dropped},
        {"frame flag bit 27", auth_req(0x55), 1u << 8, 1, &wal_rx_fw_stats::flag27_dropped},
        {"RTS", rts, 0, 0, &wal_rx_fw_stats::ctrl_dropped},
        {"BlockAckReq", bar, 0, 0, &wal_rx_fw_stats::ctrl_dropped},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        hw_fw_rx_ring::frame_opts o;
        o.mpdu_flags = r.mpdu_flags;
        o.err_code = r.err_code;
        hw_fw_rx_ring::set_opts(o);
        const uint32_t before = wal_rx_fw_stats_get()->*r.counter;
        air(r.frame);
        run();
        EXPECT_EQ(wal_rx_fw_stats_get()->*r.counter, before + 1);
        EXPECT_TRUE(g_got.empty());
        EXPECT_EQ(hw_rx_status::posted(), posted0) << "the buffers went back to the posting";
    }
}

TEST_F(WalRxFrames, ABufferOutsideThePostingWindowIsDroppedWithReasonSeven)
{
    const uint32_t lseq = wlan_log_mem_written();
    air(auth_req(0x56));
    /* The MSDU buffer's sequence number no longer lies in the window (the
     * status walk does not read it). */
    for (wal_rx_stat_node &n : c->nodes)
        memset(n.buf + WAL_RX_BUF_HDR_LEN + WAL_RX_BUF_DATA_OFF - 8, 0xFF, 4);
    run();
    EXPECT_TRUE(g_got.empty());
    EXPECT_EQ(delta().drop_rows[WAL_RX_FW_DROP_WINDOW], 1u);
    EXPECT_EQ(wlan_test::logs_since(lseq, "pdev %x, rx reap error sq %d, buffer 0x%x").size(), 1u);
}

TEST_F(WalRxFrames, ErrorCountsFollowTheAttentionWord)
{
    hw_fw_rx_ring::frame_opts o;
    o.attention = (1u << 3) | (1u << 29);
    hw_fw_rx_ring::set_opts(o);
    air(auth_req(0x57));
    run();
    const wal_rx_fw_stats d = delta();
    EXPECT_EQ(d.err_stats[0], 1u);
    EXPECT_EQ(d.err_stats[1], 1u) << "bit 3";
    EXPECT_EQ(d.err_stats[7], 1u) << "bit 29";
    EXPECT_EQ(d.err_stats[2], 0u);
}

/* ---- frames of a known peer ------------------------------------------------------------------ */

constexpr uint8_t kApMac[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31};
constexpr uint8_t kStaMac[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x60};

/* A protected action frame (category 4) of the station with packet
 * number pn, or a frame of n bytes only. */
bytes protected_action(uint64_t pn, uint32_t n = 0)
{
    bytes f(24, 0);
    f[0] = 0xD0;
    f[1] = 0x40;
    memcpy(f.data() + 4, kApMac, 6);
    memcpy(f.data() + 10, kStaMac, 6);
    memcpy(f.data() + 16, kApMac, 6);
    const uint8_t ccmp[8] = {(uint8_t)pn,
                             (uint8_t)(pn >> 8),
                             0,
                             0x20,
                             (uint8_t)(pn >> 16),
                             (uint8_t)(pn >> 24),
                             (uint8_t)(pn >> 32),
                             (uint8_t)(pn >> 40)};
    f.insert(f.end(), ccmp, ccmp + 8);
    f.push_back(4);
    f.push_back(0);
    if (n != 0)
        f.resize(n);
    return f;
}

class WalRxFramesPeer : public WalRxFrames {
protected:
    void configure() override
    {
        peer_create_configure(*this);
        wal_tx_peer_asked_forget();
        wal_txctl_reset();
        wal_peer_tid_state_reset();
    }
    std::vector<stand_in_threads::spec> stand_ins() const override { return {{0, "fake", 513}, {2, "fake", 513}}; }
    void SetUp() override
    {
        WalRxFrames::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(wal_vdev_attach_ex(pdev, &ap, kApMac, WAL_VDEV_TYPE_AP, 1, 0, 1), 0u);
        ASSERT_EQ(wal_peer_alloc(ap, &sta, kStaMac, nullptr, this, 0, pdev), 0u);
        ast = wal_ast_find_index(pdev, kStaMac);
        ASSERT_NE(ast, 0xFFFFu);
    }
    void TearDown() override
    {
        if (sta != nullptr)
            peer_unwind(sta);
        if (ap != nullptr) {
            ap->peer_head = ap->peer_tail = nullptr;
            wal_vdev_detach(ap);
        }
        WalRxFrames::TearDown();
        peer_create_restore();
    }
    /* One frame of the peer, after its PPDU's status, received at local
     * time rx_tsf. */
    void from_sta(const bytes &frame, uint64_t rx_tsf = 0)
    {
        hw_rx_status::air_rx rx;
        rx.frame = frame;
        rx.ast_index = ast;
        rx.tsf = rx_tsf;
        hw_fw_rx_ring::frame f;
        f.bytes = frame;
        f.ppdu_id = hw_rx_status::next_ppdu_id();
        f.ast_index = ast;
        ASSERT_TRUE(hw_rx_status::air_ppdu(rx));
        ASSERT_TRUE(hw_fw_rx_ring::write_frame(f));
        run();
    }

    wal_vdev *ap = nullptr;
    wal_peer *sta = nullptr;
    uint16_t ast = 0xFFFF;
};

TEST_F(WalRxFramesPeer, APacketNumberNotAboveTheLastIsMarkedAndTheLastKept)
{
    struct row {
        uint64_t pn;
        uint8_t pn_check;
        uint64_t last;
    };
    const row rows[] = {
        {0x10, 0, 0x10},
        {0x10, 1, 0x10},                       /* equal: a replay */
        {0x0F, 1, 0x10},                       /* lower: a replay */
        {0x1000000011ull, 0, 0x1000000011ull}, /* the upper bytes count */
    };
    const uint32_t seq = wlan_log_mem_written();
    for (const row &r : rows) {
        SCOPED_TRACE(r.pn);
        g_got.clear();
        from_sta(protected_action(r.pn));
        ASSERT_EQ(g_got.size(), 1u) << "a replay is delivered with its mark";
        EXPECT_EQ(g_got[0].hdr[WAL_RX_HDR_PN_CHECK], r.pn_check);
        EXPECT_EQ(g_got[0].hdr[WAL_RX_HDR_STATUS], 0u);
        EXPECT_EQ(wal_rx_peer_last_pn(sta->sw_peer_id), r.last);
    }
    EXPECT_EQ(wlan_test::logs_since(seq, "PN_DBG err status: %d last PN: %d  Cur PN: %d type: %d subtype:%d").size(),
              4u);
}

TEST_F(WalRxFramesPeer, AFrameTooShortForItsPacketNumberIsNotChecked)
{
    from_sta(protected_action(0x20));
    g_got.clear();
    /* 30 bytes: the packet number's upper bytes are not in the frame. */
    from_sta(protected_action(0x01, 30));
    ASSERT_EQ(g_got.size(), 1u);
    EXPECT_EQ(g_got[0].frame.size(), 30u);
    EXPECT_EQ(g_got[0].hdr[WAL_RX_HDR_PN_CHECK], 0u);
    EXPECT_EQ(wal_rx_peer_last_pn(sta->sw_peer_id), 0x20u) << "the short frame's bytes are not taken";
}

TEST_F(WalRxFramesPeer, AnAtimOfAPeerOfAnAccessPointIsDropped)
{
    bytes atim(24, 0);
    atim[0] = 0x90;
    memcpy(atim.data() + 4, kApMac, 6);
    memcpy(atim.data() + 10, kStaMac, 6);
    const uint32_t seq = wlan_log_mem_written();
    from_sta(atim);
    EXPECT_TRUE(g_got.empty());
    EXPECT_EQ(delta().atim_dropped, 1u);
    EXPECT_EQ(wlan_test::logs_since(seq, "peer_rx_event: sw_peer_id=%d, FC=%x ATIM is received for AP VAP").size(), 1u);
    EXPECT_EQ(hw_rx_status::posted(), posted0) << "its buffers went back to the posting";
}

TEST_F(WalRxFramesPeer, AnErrorFrameIsFilteredOnceHeldAndDeliveredWhenTheContainerIsSeen)
{
    hw_fw_rx_ring::frame_opts o;
    o.err_code = 5;
    hw_fw_rx_ring::set_opts(o);
    /* The entry without its PPDU's status processed: the record has no
     * end-of-PPDU container yet.  The frame is in order (its PPDU id is
     * the last one processed). */
    from_sta(protected_action(0x30));
    const uint32_t filtered0 = delta().to_filter;
    hw_fw_rx_ring::frame f;
    f.bytes = protected_action(0x31);
    f.ppdu_id = c->last_ppdu_id;
    f.ast_index = ast;
    ASSERT_TRUE(hw_fw_rx_ring::write_frame(f));
    peer_rx_event(pdev, nullptr);
    EXPECT_EQ(delta().to_filter, filtered0 + 1) << "passed to the filter";
    peer_rx_event(pdev, nullptr);
    EXPECT_EQ(delta().to_filter, filtered0 + 1) << "held, not passed again";
    c->rec.flags |= WAL_RX_PF_CONTAINER;
    peer_rx_event(pdev, nullptr);
    c->rec.flags = 0;
    EXPECT_EQ(delta().to_filter, filtered0 + 2) << "passed and delivered once the record has its container";
    EXPECT_EQ(hw_rx_status::posted(), posted0);
}

/* ---- beacons a station receives ------------------------------------------------------------- */

/* A beacon (or, with fc 0x50, a probe response) of BSSID bssid with its
 * timestamp and interval in TU, or only its first n bytes. */
bytes beacon(uint64_t ts, uint16_t tu, const uint8_t *bssid = kApMac, uint8_t fc = 0x80, uint32_t n = 0)
{
    bytes f(24, 0);
    f[0] = fc;
    memset(f.data() + 4, 0xFF, 6);
    memcpy(f.data() + 10, kApMac, 6);
    memcpy(f.data() + 16, bssid, 6);
    for (int i = 0; i < 8; i++)
        f.push_back((uint8_t)(ts >> (8 * i)));
    f.push_back((uint8_t)tu);
    f.push_back((uint8_t)(tu >> 8));
    const uint8_t rest[] = {0x01, 0x00, 0x00, 0x02, 'a', 'p'};
    f.insert(f.end(), rest, rest + sizeof(rest));
    if (n != 0)
        f.resize(n);
    return f;
}

class WalRxFramesSta : public WalRxFramesPeer {
protected:
    void SetUp() override
    {
        WalRxFrames::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(wal_vdev_attach_ex(pdev, &sta_vdev, kStaMac, WAL_VDEV_TYPE_STA, 1, 0, 1), 0u);
        memcpy(sta_vdev->bssid, kApMac, 6);
        ASSERT_EQ(wal_peer_alloc(sta_vdev, &bss, kApMac, nullptr, this, 0, pdev), 0u);
        ast = wal_ast_find_index(pdev, kApMac);
        ASSERT_NE(ast, 0xFFFFu);
        st = wal_vdev_bcn_state_get(sta_vdev);
        ASSERT_NE(st, nullptr);
    }
    void TearDown() override
    {
        if (bss != nullptr)
            peer_unwind(bss);
        if (sta_vdev != nullptr) {
            if (sta_vdev->tsf_id != WAL_TSF_ID_NONE)
                tsf_free(pdev, sta_vdev);
            sta_vdev->peer_head = sta_vdev->peer_tail = nullptr;
            wal_vdev_detach(sta_vdev);
        }
        WalRxFrames::TearDown();
        peer_create_restore();
    }
    wal_vdev *sta_vdev = nullptr;
    wal_peer *bss = nullptr;
    wal_vdev_bcn_state *st = nullptr;
};

TEST_F(WalRxFramesSta, BeaconsOfTheOwnBssGiveTheNextTargetBeaconTimeAndAZeroIntervalGivesNone)
{
    constexpr uint8_t kOther[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x77};
    struct row {
        const char *what;
        bytes frame;
        uint64_t rx_tsf;
        uint64_t next_tbtt; /* expected afterwards */
        uint32_t zero_intervals;
    };
    const row rows[] = {
        {"own beacon between two TBTTs", beacon(1000000, 100), 70000, 70000 + (204800 * 5 - 1000000), 0},
        {"own beacon on a TBTT: the next one", beacon(204800, 100), 90000, 90000 + 102400, 0},
        {"interval 0: none, nothing divided", beacon(1000000, 0), 95000, 90000 + 102400, 1},
        {"another BSS's beacon", beacon(1000000, 100, kOther), 96000, 90000 + 102400, 0},
        {"a probe response", beacon(1000000, 100, kApMac, 0x50), 97000, 90000 + 102400, 0},
        {"too short for its interval", beacon(1000000, 100, kApMac, 0x80, 33), 98000, 90000 + 102400, 0},
    };
    uint32_t updates = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const uint32_t seq = wlan_log_mem_written();
        const uint32_t zero0 = delta().bcn_intval_zero;
        g_got.clear();
        from_sta(r.frame, r.rx_tsf); /* the peer is the access point */
        ASSERT_EQ(g_got.size(), 1u) << "the frame still reaches the frame handler";
        EXPECT_EQ(st->rx_next_tbtt, r.next_tbtt);
        EXPECT_EQ(st->rx_bcn_tsf, whal_get_tsf64_by_id(pdev->whal, sta_vdev->tsf_id)) << "the vdev's TSF stored";
        EXPECT_EQ(delta().bcn_intval_zero - zero0, r.zero_intervals);
        EXPECT_EQ(delta().bcn_tsf_updates, ++updates) << "every beacon and probe response of the peer";
        EXPECT_EQ(
            wlan_test::logs_since(seq, "TSF_FR: whalSetLastBeaconTsf: wal_pdev_time_sync_update_tsf_offsets").size(),
            1u);
    }
}

/* The MAC's beacon contexts, as the WHAL attach allocates them, for the
 * life of one test (this fixture does not run the attach). */
struct beacon_ctx_scope {
    bool made = false;
    beacon_ctx_scope()
    {
        made = whal_beacon_ctx_get(0) == nullptr;
        if (made)
            whal_beacon_ctx_alloc();
    }
    ~beacon_ctx_scope()
    {
        if (made)
            whal_beacon_ctx_forget();
    }
};

TEST_F(WalRxFramesSta, AnOwnBeaconsTsfIsKeptInItsBssSlotAndPlacesTheStationsNextTbtt)
{
    beacon_ctx_scope ctx;
    ASSERT_NE(whal_beacon_ctx_get(pdev->whal->mac_id), nullptr);
    constexpr uint8_t kOther[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x77};
    tsf_alloc(pdev, sta_vdev);
    const uint32_t slot = sta_vdev->bss_id[pdev->mac_id];
    ASSERT_LE(slot, 3u) << "the station has a BSS slot";
    /* Far ahead of the station's TSF, so that the next TBTT is the one
     * after the beacon. */
    const uint64_t base = 0x100000000ull;
    const uint64_t p100 = 100 * 1024;
    struct row {
        const char *what;
        bytes frame;
        uint64_t kept;      /* the slot's record afterwards */
        uint64_t next_tbtt; /* the WAL's read afterwards */
    };
    const row rows[] = {
        {"own beacon between two TBTTs", beacon(base * p100 + 3000, 100), base * p100 + 3000, (base + 1) * p100},
        {"own beacon on a TBTT", beacon(base * p100, 100), base * p100, (base + 1) * p100},
        {"own beacon of interval 200", beacon(base * p100 + 10, 200), base * p100 + 10, base * p100 + 2 * p100},
        {"another BSS's beacon keeps the last",
         beacon(7 * p100, 100, kOther),
         base * p100 + 10,
         base * p100 + 2 * p100},
        {"a probe response keeps the last",
         beacon(7 * p100, 100, kApMac, 0x50),
         base * p100 + 10,
         base * p100 + 2 * p100},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        from_sta(r.frame);
        EXPECT_EQ(whal_beacon_last_tsf(pdev->whal, slot), r.kept);
        EXPECT_LT(wal_vdev_get_bss_tsf64(sta_vdev), base) << "the station's time stays behind";
        EXPECT_EQ(wal_vdev_next_tbtt(sta_vdev), r.next_tbtt);
    }
}

TEST_F(WalRxFramesSta, BeforeAnyBeaconTheNextTbttIsTheHardwaresAndTheStationsTimeMovesItOn)
{
    beacon_ctx_scope ctx;
    ASSERT_NE(whal_beacon_ctx_get(pdev->whal->mac_id), nullptr);
    tsf_alloc(pdev, sta_vdev);
    const uint32_t slot = sta_vdev->bss_id[pdev->mac_id];
    ASSERT_LE(slot, 3u) << "the station has a BSS slot";
    whalSetLastBeaconTsf(pdev->whal, slot, 0);
    EXPECT_EQ(wal_vdev_next_tbtt(sta_vdev), whal_get_next_tbtt(pdev->whal, sta_vdev->tsf_id));
    /* A beacon from long ago: the read moves past the station's time by
     * whole intervals. */
    const uint64_t p = 100 * 1024;
    from_sta(beacon(3, 100));
    ASSERT_EQ(whal_beacon_last_tsf(pdev->whal, slot), 3u);
    const uint64_t now = wal_vdev_get_bss_tsf64(sta_vdev);
    const uint64_t next = wal_vdev_next_tbtt(sta_vdev);
    EXPECT_EQ(next % p, 0u) << "on the BSS's TBTT grid";
    EXPECT_GE(next, now);
    EXPECT_LE(next, wal_vdev_get_bss_tsf64(sta_vdev) + p);
}

TEST_F(WalRxFramesPeer, AnAccessPointsPeersBeaconsLeaveItsTimesAlone)
{
    bytes f = beacon(1000000, 100);
    memcpy(f.data() + 10, kStaMac, 6);
    from_sta(f);
    EXPECT_EQ(delta().bcn_tsf_updates, 0u);
    EXPECT_EQ(wal_vdev_bcn_state_get(ap)->rx_next_tbtt, 0u);
}

/* ---- frames for the pdev's thread, reports and per-frame-control counts ------------------- */

/* A public action frame (category 4) of the station with the action
 * code: 33 is the ranging measurement. */
bytes public_action(uint8_t action)
{
    bytes f(24, 0);
    f[0] = 0xD0;
    memcpy(f.data() + 4, kApMac, 6);
    memcpy(f.data() + 10, kStaMac, 6);
    memcpy(f.data() + 16, kApMac, 6);
    const uint8_t body[] = {4, action, 7, 0, 0, 0};
    f.insert(f.end(), body, body + sizeof(body));
    return f;
}

class WalRxFramesMsg : public WalRxFramesPeer {
protected:
    void SetUp() override
    {
        WalRxFramesPeer::SetUp();
        if (HasFatalFailure())
            return;
        saved_owner = pdev->owner;
        pdev->owner = rt.blk();
        saved_msg1 = cmnos_comm_fn_tbl[WAL_RX_FRAME_MSG];
        saved_msg87 = cmnos_comm_fn_tbl[OFLDMGR_SYNC_MSG];
        offldmgr_init(nullptr);
        ftm_rx_rec_reset();
        fc0 = *wal_rx_fw_fc_stats_get();
    }
    void TearDown() override
    {
        cmnos_comm_fn_tbl[WAL_RX_FRAME_MSG] = saved_msg1;
        cmnos_comm_fn_tbl[OFLDMGR_SYNC_MSG] = saved_msg87;
        /* The offload manager's frame handler stays with the WLAN layer. */
        wal_rx_frame_handler_register(nullptr, nullptr);
        if (pdev != nullptr)
            pdev->owner = saved_owner;
        rt.restore();
        WalRxFramesPeer::TearDown();
    }
    /* One frame of the station with a valid location report in its
     * PPDU's status. */
    void from_sta_located(const bytes &frame)
    {
        hw_rx_status::air_rx rx;
        rx.frame = frame;
        rx.ast_index = ast;
        rx.rssi[0] = -52;
        rx.rssi[1] = -37;
        hw_rx_status::tlv loc;
        loc.tag = 427;
        loc.user = 0;
        loc.payload.resize(112);
        for (uint32_t i = 0; i < 112; i++)
            loc.payload[i] = (uint8_t)(0x40 + i);
        loc.payload[0] |= 1; /* valid */
        location = loc.payload;
        rx.in_container.push_back(loc);
        hw_fw_rx_ring::frame f;
        f.bytes = frame;
        f.ppdu_id = hw_rx_status::next_ppdu_id();
        f.ast_index = ast;
        ASSERT_TRUE(hw_rx_status::air_ppdu(rx));
        ASSERT_TRUE(hw_fw_rx_ring::write_frame(f));
        run();
    }
    /* The messages 1 the pdev's thread got. */
    std::vector<stand_in::msg> taken()
    {
        std::vector<stand_in::msg> out;
        for (stand_in::msg &m : rt.take())
            if (m.id == WAL_RX_FRAME_MSG)
                out.push_back(m);
        return out;
    }
    /* Runs message 1 as the pdev's thread does: through its handler. */
    void deliver(const stand_in::msg &m)
    {
        uint64_t p1;
        uint32_t p2, p3;
        memcpy(&p1, m.payload.data(), 8);
        memcpy(&p2, m.payload.data() + 8, 4);
        memcpy(&p3, m.payload.data() + 12, 4);
        const cmnos_comm_fn &e = cmnos_comm_fn_tbl[WAL_RX_FRAME_MSG];
        ASSERT_NE(e.handler, nullptr);
        reinterpret_cast<cmnos_msg_call_fn_t>(e.handler)(e.arg, p1, p2, p3);
        settle();
    }
    /* "WLAN BE" takes back the buffers given back from another thread. */
    void settle()
    {
        for (stand_in::msg &m : threads.take(WLAN_THREAD_ID_BE))
            if (m.id == WAL_RX_STATUS_BUF_RETURN_MSG)
                wal_rx_status_buf_return_msg(nullptr, m.payload.data(), (uint16_t)m.payload.size());
    }
    static void msg_words(const stand_in::msg &m, wal_rx_frame_msg **rec, uint32_t *p2, uint32_t *p3)
    {
        uint64_t p1;
        memcpy(&p1, m.payload.data(), 8);
        memcpy(p2, m.payload.data() + 8, 4);
        memcpy(p3, m.payload.data() + 12, 4);
        *rec = reinterpret_cast<wal_rx_frame_msg *>((uintptr_t)p1);
    }

    stand_in::fifo_thread rt{1, "fake", 513};
    cmnos_thread_blk *saved_owner = nullptr;
    cmnos_comm_fn saved_msg1{};
    cmnos_comm_fn saved_msg87{};
    wal_rx_fw_fc_stats fc0{};
    bytes location;
};

TEST_F(WalRxFramesMsg, ARangingFrameOutsideFactoryModeGoesAsMessageOneWithTheRangingBuffer)
{
    hw_fw_rx_ring::frame_opts o;
    o.err_code = 0;
    hw_fw_rx_ring::set_opts(o);
    const bytes f = public_action(33);
    const uint32_t used0 = wal_rtt_rx_bufs_used();
    const uint32_t alloc0 = wal_rtt_rx_counts_get()->rxoffld_alloc_cnt;
    from_sta_located(f);
    EXPECT_TRUE(g_got.empty()) << "not the WLAN layer's frame handler";
    const auto ms = taken();
    ASSERT_EQ(ms.size(), 1u);
    EXPECT_EQ(ms[0].id, 1u);
    wal_rx_frame_msg *m;
    uint32_t p2, p3;
    msg_words(ms[0], &m, &p2, &p3);
    EXPECT_EQ(p2, 0u);
    EXPECT_EQ(p3, 80u) << "the 80-byte form";
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->count, 1u);
    EXPECT_EQ(m->peer, sta);
    EXPECT_EQ(m->sw_peer_id, sta->sw_peer_id);
    EXPECT_EQ(bytes(m->frame, m->frame + m->len), f);
    ASSERT_NE(m->rtt_buf, nullptr);
    EXPECT_EQ(wal_rtt_rx_counts_get()->rxoffld_alloc_cnt, alloc0 + 1);
    int32_t rssi;
    memcpy(&rssi, m->rtt_buf + WAL_RX_RTT_BUF_RSSI, 4);
    EXPECT_EQ(rssi, m->rssi) << "the combined RSSI";
    EXPECT_EQ((int8_t)m->rtt_buf[WAL_RX_RTT_BUF_CHAINS], -52);
    EXPECT_EQ((int8_t)m->rtt_buf[WAL_RX_RTT_BUF_CHAINS + 1], -37);
    EXPECT_EQ(m->rtt_buf[WAL_RX_RTT_BUF_CHAINS + 4], 0x80u) << "no chain 4";
    EXPECT_EQ(bytes(m->rtt_buf + WAL_RX_RTT_BUF_LOC, m->rtt_buf + WAL_RX_RTT_BUF_LOC + 112), location);
    EXPECT_NE(hw_rx_status::posted(), posted0) << "the frame's buffers travel with the message";
    /* The pdev's thread runs it: the factory test's handler keeps it and
     * gives everything back. */
    deliver(ms[0]);
    const ftm_rx_rec *r = ftm_rx_rec_get();
    EXPECT_EQ(r->frames, 1u);
    EXPECT_EQ(r->ranging, 1u);
    EXPECT_EQ(r->last_msg_len, 80u);
    EXPECT_EQ(bytes(r->last_frame, r->last_frame + f.size()), f);
    EXPECT_EQ(bytes(r->last_rtt + WAL_RX_RTT_BUF_LOC, r->last_rtt + WAL_RX_RTT_BUF_LOC + 112), location);
    EXPECT_EQ(wal_rtt_rx_bufs_used(), used0);
    EXPECT_EQ(hw_rx_status::posted(), posted0) << "its buffers went back to the posting";
}

TEST_F(WalRxFramesMsg, MessageOneCarriesEveryOtherFrameInFactoryModeAndOnlyRangingFramesOutsideIt)
{
    struct row {
        const char *what;
        uint8_t fw_mode;
        uint32_t err_code;
        bytes frame;
        uint32_t msg_len; /* 0: no message */
    };
    const row rows[] = {
        {"mission mode, ranging", 0, 0, public_action(33), 80},
        {"mission mode, another public action", 0, 0, public_action(32), 0},
        {"mission mode, an error frame", 0, 5, protected_action(0x40), 0},
        {"factory mode, ranging", 1, 0, public_action(33), 64},
        {"factory mode, an error frame", 1, 5, protected_action(0x41), 64},
        {"factory mode, error code 1: the WLAN layer's", 1, 1, public_action(33), 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        platform_set_fw_mode(r.fw_mode);
        hw_fw_rx_ring::frame_opts o;
        o.err_code = r.err_code;
        hw_fw_rx_ring::set_opts(o);
        ftm_rx_rec_reset();
        g_got.clear();
        from_sta_located(r.frame);
        const auto ms = taken();
        if (r.msg_len == 0) {
            EXPECT_TRUE(ms.empty());
            EXPECT_EQ(g_got.size(), r.err_code == 1 ? 1u : 0u);
        } else {
            ASSERT_EQ(ms.size(), 1u);
            wal_rx_frame_msg *m;
            uint32_t p2, p3;
            msg_words(ms[0], &m, &p2, &p3);
            EXPECT_EQ(p3, r.msg_len);
            EXPECT_EQ(m->err_code, r.err_code);
            EXPECT_EQ(m->rtt_buf != nullptr, r.msg_len == 80u);
            deliver(ms[0]);
            EXPECT_EQ(ftm_rx_rec_get()->frames, 1u);
            EXPECT_EQ(ftm_rx_rec_get()->last_err_code, r.err_code);
        }
        settle();
        EXPECT_EQ(hw_rx_status::posted(), posted0) << "every buffer back to the posting";
        EXPECT_EQ(wal_rtt_rx_bufs_used(), 0u);
    }
    platform_set_fw_mode(0);
}

/* A burst of frames for the WLAN layer that "WLAN RT0" has not yet run:
 * the offload manager queues every one of them to that thread, each
 * keeping the status buffer it arrived in, and their release gives every
 * buffer back to the posting. */
TEST_F(WalRxFramesMsg, ABurstTheWlanThreadHasNotRunIsQueuedWholeEachFrameKeepingItsBuffer)
{
    /* The WLAN layer's frame handler for this pdev, as a WLAN start leaves it. */
    wal_rx_frame_handler_register(pdev, nullptr);
    offldmgr_init(nullptr);
    constexpr uint32_t kBurst = 48;
    for (uint32_t i = 0; i < kBurst; i++) {
        air(auth_req((uint8_t)i));
        run();
    }
    const std::vector<stand_in::msg> ms = taken();
    EXPECT_EQ(ms.size(), kBurst) << "no frame given back for want of a record";
    EXPECT_EQ(hw_rx_status::posted(), c->num_bufs - ms.size())
        << "each queued frame holds its buffer, the rest are posted";
    for (const stand_in::msg &m : ms) {
        uint32_t p2;
        memcpy(&p2, m.payload.data() + 8, 4);
        offldmgr_rxbuf *b = reinterpret_cast<offldmgr_rxbuf *>((uintptr_t)p2);
        ASSERT_NE(b, nullptr);
        ASSERT_NE(b->release, nullptr);
        b->release(b);
    }
    settle();
    EXPECT_EQ(hw_rx_status::posted(), posted0) << "every buffer back to the posting";
}

TEST_F(WalRxFramesMsg, ABadMessageLengthIsRefusedAndItsFrameGivenBack)
{
    platform_set_fw_mode(1);
    hw_fw_rx_ring::frame_opts o;
    o.err_code = 0;
    hw_fw_rx_ring::set_opts(o);
    from_sta_located(public_action(33));
    const auto ms = taken();
    ASSERT_EQ(ms.size(), 1u);
    wal_rx_frame_msg *m;
    uint32_t p2, p3;
    msg_words(ms[0], &m, &p2, &p3);
    ftm_rx_frame_msg(m, 72);
    settle();
    EXPECT_EQ(ftm_rx_rec_get()->bad, 1u);
    EXPECT_EQ(ftm_rx_rec_get()->frames, 0u);
    EXPECT_EQ(hw_rx_status::posted(), posted0);
    /* Given back once: a second release changes nothing. */
    wal_rx_frame_msg_release(m);
    settle();
    EXPECT_EQ(hw_rx_status::posted(), posted0);
    platform_set_fw_mode(0);
}

TEST_F(WalRxFramesMsg, RxdmaErrorThreeFromAPeerWithTheBasebandResetHookIsReportedWithReasonThirtyFour)
{
    qcache_peer *q = _wal_get_qcache_peer(sta->sw_peer_id);
    ASSERT_NE(q, nullptr);
    bytes data(24, 0);
    data[0] = 0x08;
    data[1] = 0x01;
    memcpy(data.data() + 4, kApMac, 6);
    memcpy(data.data() + 10, kStaMac, 6);
    memcpy(data.data() + 16, kApMac, 6);
    struct row {
        const char *what;
        bool hook;
        uint32_t notes; /* reason-34 reports */
        uint8_t status; /* the receive header's status byte */
        bool by_pending_bit = false; /* the hook set by wal_peer_pending_bit5_set */
    };
    const row rows[] = {
        {"without the hook: the frame handler's, status 8", false, 0, 8},
        {"with it: reported, status 0", true, 1, 0},
        {"marked through the pending bit: reported, status 0", true, 1, 0, true},
    };
    hw_fw_rx_ring::frame_opts o;
    o.kind = 2;
    o.rxdma_err = 3;
    hw_fw_rx_ring::set_opts(o);
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        q->opt = r.hook && !r.by_pending_bit ? WAL_RX_QPEER_OPT_BB_RESET : 0u;
        if (r.by_pending_bit)
            wal_peer_pending_bit5_set(sta);
        wal_rx_local_clear();
        wal_rx_peer_last_pn_clear(sta->sw_peer_id);
        g_got.clear();
        from_sta(data);
        settle();
        const wal_rx_local_rec *n = wal_rx_local_get();
        ASSERT_EQ(n->notes, r.notes);
        EXPECT_EQ(wal_rx_peer_reported_frames(sta->sw_peer_id), r.notes) << "the peer counts the reported frame";
        if (r.notes != 0) {
            EXPECT_TRUE(g_got.empty());
            EXPECT_EQ(n->last[0].flags, 34u);
            EXPECT_EQ(n->last[0].value, sta->sw_peer_id);
            EXPECT_EQ(n->last[0].block[WAL_RX_HDR_STATUS], r.status);
        } else {
            ASSERT_EQ(g_got.size(), 1u);
            EXPECT_EQ(g_got[0].hdr[WAL_RX_HDR_STATUS], r.status);
        }
        EXPECT_EQ(hw_rx_status::posted(), posted0);
    }
    q->opt = 0;
}

/* The pending bit keeps the entry's other option bits and gives the
 * extension record's on-chip index back only when it names no valid
 * on-chip entry; a handle that is not its entry's owner changes nothing. */
TEST_F(WalRxFramesMsg, PendingBitFiveKeepsAnOnChipIndexThatStillNamesAnEntry)
{
    qcache_peer *q = _wal_get_qcache_peer(sta->sw_peer_id);
    ASSERT_NE(q, nullptr);
    ASSERT_NE(sta->ext, nullptr);
    wal_soc *soc = wal_soc_get();
    wal_ast_handle *const saved = soc->ast_onchip;
    uint8_t valid[2] = {0x08, 0}; /* entry 3 valid */
    wal_ast_handle oc{};
    oc.num_ast_entries = 16;
    oc.ast_entry_valid_bmap = valid;
    struct row {
        const char *what;
        wal_ast_handle *table;
        uint16_t index;
        uint16_t after;
    };
    const row rows[] = {
        {"no on-chip table: back to none", nullptr, 3, WAL_AST_INDEX_NONE},
        {"an entry that is no longer valid: back to none", &oc, 5, WAL_AST_INDEX_NONE},
        {"an index past the table: back to none", &oc, 40, WAL_AST_INDEX_NONE},
        {"a valid entry: kept", &oc, 3, 3},
        {"none stays none", &oc, WAL_AST_INDEX_NONE, WAL_AST_INDEX_NONE},
    };
    const uint32_t opt0 = q->opt;
    uint16_t idx0;
    memcpy(&idx0, sta->ext, 2);
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        soc->ast_onchip = r.table;
        q->opt = 0x9u;
        memcpy(sta->ext, &r.index, 2);
        wal_peer_pending_bit5_set(sta);
        EXPECT_EQ(q->opt, 0x9u | WAL_RX_QPEER_OPT_BB_RESET);
        EXPECT_EQ(wal_ast_peer_onchip_index(sta), r.after);
    }
    /* A handle that is not the entry's owner. */
    wal_peer other{};
    other.sw_peer_id = sta->sw_peer_id;
    other.ext = sta->ext;
    q->opt = 0;
    const uint16_t stale = 5;
    memcpy(sta->ext, &stale, 2);
    wal_peer_pending_bit5_set(&other);
    EXPECT_EQ(q->opt, 0u);
    EXPECT_EQ(wal_ast_peer_onchip_index(sta), stale);
    soc->ast_onchip = saved;
    q->opt = opt0;
    memcpy(sta->ext, &idx0, 2);
}

TEST_F(WalRxFramesMsg, DeliveredErrorFramesAndDroppedFramesAreCountedPerFrameControl)
{
    hw_fw_rx_ring::frame_opts o;
    o.err_code = 5;
    hw_fw_rx_ring::set_opts(o);
    from_sta(protected_action(0x50)); /* fc 0xD0: bits 2-7 are 0x34 */
    o.err_code = 22;
    hw_fw_rx_ring::set_opts(o);
    from_sta(protected_action(0x51));
    o.err_code = 0;
    hw_fw_rx_ring::set_opts(o);
    bytes rts(16, 0);
    rts[0] = 0xB4;
    memcpy(rts.data() + 4, kApMac, 6);
    memcpy(rts.data() + 10, kStaMac, 6);
    from_sta(rts);
    from_sta(public_action(7));
    const wal_rx_fw_fc_stats *s = wal_rx_fw_fc_stats_get();
    EXPECT_EQ(s->err4_19[0x34] - fc0.err4_19[0x34], 1u);
    EXPECT_EQ(s->err20_35[0x34] - fc0.err20_35[0x34], 1u);
    EXPECT_EQ(s->dropped_ctrl[0xB4 >> 2] - fc0.dropped_ctrl[0xB4 >> 2], 1u) << "an RTS by its byte";
    EXPECT_EQ(s->dropped_type[0] - fc0.dropped_type[0], 1u) << "a management frame nobody takes, by its type";
    EXPECT_EQ(hw_rx_status::posted(), posted0);
}

TEST_F(WalRxFramesMsg, FramesOfErrorCodeTwoReachTheFrameHandlerOnlyWhileTheConfigurationAsksForThem)
{
    hw_fw_rx_ring::frame_opts o;
    o.err_code = 2;
    hw_fw_rx_ring::set_opts(o);
    const bytes f = public_action(7);
    const uint8_t cfg0 = c->cfg;
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        c->cfg = (uint8_t)(on ? cfg0 | WAL_RX_CFG_ERR2_TO_HANDLER : cfg0 & ~WAL_RX_CFG_ERR2_TO_HANDLER);
        g_got.clear();
        const uint32_t err2 = wal_rx_fw_fc_stats_get()->err2[0xD0 >> 2];
        from_sta(f);
        settle();
        ASSERT_EQ(g_got.size(), on ? 1u : 0u);
        if (on) {
            EXPECT_EQ(g_got[0].frame, f);
            EXPECT_EQ(g_got[0].err_code, 2u);
            EXPECT_EQ(g_got[0].kind, 8u);
        }
        EXPECT_EQ(wal_rx_fw_fc_stats_get()->err2[0xD0 >> 2] - err2, on ? 1u : 0u) << "counted apart when delivered";
        EXPECT_TRUE(taken().empty()) << "outside firmware mode 1 no message";
        EXPECT_EQ(hw_rx_status::posted(), posted0);
    }
    c->cfg = cfg0;
}

}  // namespace
