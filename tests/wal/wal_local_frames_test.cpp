/*
 * Local frames through the transmit path: a send from another thread
 * travels to the management thread as message 30, takes a descriptor
 * counted against its peer and TID, is enqueued with its MSDU descriptor
 * and reaches the air; its completion returns to the requester's thread as
 * message 31, runs the callback and frees the buffer.  Refusals give their
 * status codes; the host's frames report to the WMI completion callback;
 * a frame the TQM releases is completed only when its cookie names a
 * descriptor sent that way, on this chip or, through message 61, on the
 * partner chip that owns it.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "hw/hw_air.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/platform_allocram_testing.h"
#include "tests/support/mlo_ipc_far_end.h"
#include "tests/support/wal_lframe_rig.h"
#include "tests/wal/wal_test_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_ast.h"
#include "wal/wal_beacon.h"
#include "wal/wal_local_frames.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_enque.h"
#include "wal/wal_tx_frame_svc.h"
#include "wal/wal_tx_testing.h"
#include "wal/wlan_buf_internal.h"

namespace wal_test {
namespace {

constexpr uint32_t kMgmt = WLAN_THREAD_ID_BE;
constexpr uint32_t kAir = WLAN_THREAD_ID_RT0;
constexpr uint32_t kRequester = WLAN_THREAD_ID_SCHED0;
constexpr uint32_t kTxDe = WLAN_THREAD_ID_TX_DE;
constexpr uint8_t kSta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40};
constexpr uint16_t kPeerId = 3;

struct cmpl {
    uint32_t thread, status;
    kbf *buf;
    wal_peer *peer;
};
std::vector<cmpl> g_cmpl;

void record(void *arg, wal_peer *peer, kbf *buf, uint32_t status, const void *)
{
    (void)arg;
    g_cmpl.push_back({cmnos_thread_get_current_id(), status, buf, peer});
}

/* The WMI completion callback of host frames, as the host would see it. */
struct wmi_cmpl {
    uint32_t cookie, type, mac, flags, value;
    int32_t rssi;
    uint32_t vdev_id;
};
std::vector<wmi_cmpl> g_wmi;
void wmi_record(uint32_t cookie, uint32_t type, uint32_t mac, uint32_t flags, uint32_t value, int32_t rssi,
                uint32_t vdev_id)
{
    g_wmi.push_back({cookie, type, mac, flags, value, rssi, vdev_id});
}

using wal_lframe::last_msdu;

class WalLocalFrames : public WalSocTest {
protected:
    void configure() override
    {
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_arena, sizeof(g_arena));
        ASSERT_TRUE(hw_air::install());
        hw_air::reset();
        wal_tx_air_reset();
    }
    std::vector<stand_in_threads::spec> stand_ins() const override
    {
        return {{kAir, "WLAN RT0"}, {kMgmt, "WLAN BE"}, {kRequester, "WLAN_SCHED0"}};
    }
    void SetUp() override
    {
        WalSocTest::SetUp();
        hw_air::station sta;
        memcpy(sta.addr, kSta, 6);
        sta.mhz = 5180;
        hw_air::place(sta);
        g_cmpl.clear();
        g_wmi.clear();
        wal_mgmt_wmi_cmpl_register(wmi_record);
        vdev_.vdev_id = 2;
        vdev_.pdev = pdev;
        rig_.use(pdev);
        peer_ = rig_.add_peer(kPeerId, &vdev_, {17, 18, 19, 20, 31});
        /* The peer's TIDs are held: its frames go to the hand-off port. */
        rig_.hold(peer_);
        free_before = wlan_mgmt_buf_free_count(0);
        enq_before = wal_lframe::enqueued();
    }
    void TearDown() override
    {
        on_thread(kAir, [&] { wal_tx_air_status_dsr(pdev); });
        for (uint32_t t : {kMgmt, kRequester})
            run_messages(t);
        EXPECT_EQ(wlan_mgmt_buf_free_count(0), free_before) << "a management buffer leaked";
        EXPECT_EQ(peer_->lframe_out, 0) << "a descriptor of the peer was not released";
        wal_mgmt_wmi_cmpl_register(nullptr);
        rig_.restore();
        wal_tx_air_reset();
        hw_air::reset();
        WalSocTest::TearDown();
        platform_mem_region_reset();
    }
    /* Runs the local-frame messages queued for a stand-in thread on it. */
    void run_messages(uint32_t tid)
    {
        for (const msg &m : take(tid))
            on_thread(tid, [&] {
                if (m.id == WAL_LOCAL_SEND_MSG_ID)
                    local_frame_send_msg_handler(nullptr, (void *)m.payload.data(), (uint16_t)m.payload.size());
                else if (m.id == WAL_LOCAL_CMPL_MSG_ID)
                    local_frame_completion_msg_handler(nullptr, (void *)m.payload.data(), (uint16_t)m.payload.size());
            });
    }
    /* A management frame with frame control fc0 to kSta in an MGMT buffer
     * taken on thread tid. */
    kbf *frame_on(uint32_t tid, uint8_t fc0 = 0xC0)
    {
        kbf *b = nullptr;
        on_thread(tid, [&] { b = wlan_mgmt_buf_alloc(0, 0); });
        if (b == nullptr)
            return nullptr;
        uint8_t *f = kbf_frame(b);
        memset(f, 0, 26);
        f[0] = fc0;
        memcpy(f + 4, kSta, 6);
        memcpy(f + 10, pdev->mac_addr, 6);
        memcpy(f + 16, pdev->mac_addr, 6);
        f[22] = 0x50; /* sequence number 5 */
        f[24] = 3;    /* reason */
        kbf_len_set(b, 26);
        return b;
    }
    uint32_t sent() const { return wal_lframe::enqueued() - enq_before; }
    /* Sends refused for a migrating peer since log position seq. */
    static uint32_t migration_refusals(uint32_t seq)
    {
        return log_count(
            seq, "send local buffer fail: sw_peer_id=%d migration in progress mac_addr_31_0=%x mac_addr_47_32=%x");
    }

    wal_lframe::rig rig_;
    wal_vdev vdev_{};
    wal_peer *peer_ = nullptr;
    uint32_t free_before = 0, enq_before = 0;
};

/* A peer whose TIDs the scheduler may serve: the frame does not go to the
 * hand-off port but onto its TID, as one element that names its local
 * frame descriptor (pool: the buffer id, index: the descriptor's), its
 * length and its buffer's bus address; the TID's transmit status then
 * completes it as any firmware frame. */
TEST_F(WalLocalFrames, AFrameOfAnOpenTidIsQueuedOnTheTidNamingItsDescriptor)
{
    vdev_.flags |= WAL_VDEV_FLAG_UP;
    wal_peer *open = rig_.add_peer(kPeerId + 1, &vdev_, {17});
    ASSERT_TRUE(wal_tx_tid_open_to_sched(open, wal_peer_get_tid(open, 17)));
    kbf *b = frame_on(kMgmt);
    ASSERT_NE(b, nullptr);
    const wal_local_cb cb = {nullptr, record};
    on_thread(kMgmt, [&] { EXPECT_EQ(wal_local_mgmt_frame_send_default(pdev, open, 17, b, 0, &cb), 0u); });
    ASSERT_EQ(sent(), 1u);
    EXPECT_EQ(wal_tx_air_pending(pdev), 0u) << "not handed to the port";
    EXPECT_NE((uintptr_t)wal_lframe::last_enqueued()->ctx & WAL_LOCAL_ENQ_F_QUEUE, 0u);
    wal_tid *t = wal_peer_get_tid(open, 17);
    ASSERT_EQ(t->frq.num_mpdus, 1);
    wal_tid_frame *f = t->frq.head;
    ASSERT_NE(f, nullptr);
    lframe_desc *d = rig_.last_desc();
    ASSERT_NE(d, nullptr);
    EXPECT_NE(f->desc[0] & WAL_MSDU_F_LOCAL, 0u);
    EXPECT_EQ(f->pool, WAL_LFRAME_ID_BUF(d));
    EXPECT_EQ(f->index, last_msdu().desc_index);
    EXPECT_EQ(f->bytes, 26u);
    uint64_t bus = 0;
    ASSERT_TRUE(platform_virt_to_phys_ok((uint32_t)(uintptr_t)kbf_frame(b), &bus));
    EXPECT_EQ(f->buf_addr[0], (uint32_t)bus);
    EXPECT_EQ(f->buf_addr[1], (uint32_t)(bus >> 32) & 0xFFu);
    /* Its transmit status: the descriptor named by the element completes,
     * on the management thread, and the element goes back. */
    t->frq = wal_tid_frq{};
    tx_status st{};
    st.tid = t;
    st.rssi_summary = 0x80;
    on_thread(kMgmt, [&] { EXPECT_EQ(tx_send_mpdu_swdone(pdev, &st, f), WAL_TX_SWDONE_MPDU_DONE); });
    wal_tx_msdu_desc_free(f);
    run_messages(kMgmt);
    ASSERT_EQ(g_cmpl.size(), 1u);
    EXPECT_EQ(g_cmpl[0].status, 0u);
    EXPECT_EQ(g_cmpl[0].buf, b);
}

/* Which TIDs the scheduler may serve: none of a pdev without its
 * scheduler, nor one held by a pause count, the scheduler's pause or a
 * send-N mode. */
TEST_F(WalLocalFrames, OnlyATidNothingHoldsIsOpenToTheScheduler)
{
    vdev_.flags |= WAL_VDEV_FLAG_UP;
    wal_peer *open = rig_.add_peer(kPeerId + 1, &vdev_, {17});
    wal_tid *t = wal_peer_get_tid(open, 17);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(wal_tx_tid_open_to_sched(open, t));
    /* A vdev that is not up may still take the hold its start asks for (a
     * request on its way to the owner thread), and nothing would lift it:
     * its frames go to the hand-off port. */
    vdev_.flags &= ~WAL_VDEV_FLAG_UP;
    EXPECT_FALSE(wal_tx_tid_open_to_sched(open, t)) << "vdev not up";
    vdev_.flags |= WAL_VDEV_FLAG_UP;
    EXPECT_FALSE(wal_tx_tid_open_to_sched(peer_, wal_peer_get_tid(peer_, 17))) << "held by the fixture";
    t->sched_state |= WAL_TID_SS_PAUSED;
    EXPECT_FALSE(wal_tx_tid_open_to_sched(open, t)) << "paused for the scheduler";
    t->sched_state &= ~WAL_TID_SS_PAUSED;
    t->flags |= 1u << 1;
    EXPECT_FALSE(wal_tx_tid_open_to_sched(open, t)) << "in send-N mode";
    t->flags &= ~(1u << 1);
    wal_pdev *saved = open->pdev;
    open->pdev = nullptr;
    EXPECT_FALSE(wal_tx_tid_open_to_sched(open, t)) << "no pdev, no scheduler";
    open->pdev = saved;
    EXPECT_TRUE(wal_tx_tid_open_to_sched(open, t));
}

TEST_F(WalLocalFrames, ASendFromAnotherThreadCompletesOnTheRequestersThread)
{
    kbf *b = frame_on(kRequester);
    ASSERT_NE(b, nullptr);
    const wal_local_cb cb = {nullptr, record};
    uint32_t st = 99;
    on_thread(kRequester, [&] { st = wal_local_mgmt_frame_send_default(pdev, peer_, 17, b, 0, &cb); });
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(sent(), 0u) << "nothing runs before the management thread takes the message";

    /* Message 30 on the management thread: pdev, peer, TID, buffer, flags,
     * callback pair, the default rate. */
    std::vector<msg> m = take(kMgmt);
    ASSERT_EQ(m.size(), 1u);
    ASSERT_EQ(m[0].id, WAL_LOCAL_SEND_MSG_ID);
    ASSERT_EQ(m[0].payload.size(), sizeof(wal_local_send_req));
    wal_local_send_req r;
    memcpy(&r, m[0].payload.data(), sizeof(r));
    EXPECT_EQ(r.pdev, pdev);
    EXPECT_EQ(r.sw_peer_id, kPeerId);
    EXPECT_EQ(r.tid, 17u);
    EXPECT_EQ(r.buf, b);
    EXPECT_EQ(r.cb, &record);
    EXPECT_EQ(r.rate_lo, 0xFFFFFFFFu);
    EXPECT_EQ(r.rate_hi, 0xFFFFFFFFu);
    EXPECT_EQ(r.seq_is_data & 1u, 0u);

    on_thread(kMgmt,
              [&] { local_frame_send_msg_handler(nullptr, m[0].payload.data(), (uint16_t)m[0].payload.size()); });
    ASSERT_EQ(sent(), 1u);
    const tx_q_enque_asked *e = wal_lframe::last_enqueued();
    ASSERT_NE(e, nullptr);
    const wal_local_msdu_desc md = last_msdu();
    EXPECT_EQ(md.fc, 0x00C0u);
    EXPECT_EQ(md.len, 26u);
    EXPECT_EQ(md.w08, 0x600u);
    EXPECT_EQ(md.w0c & (1u << 14), 1u << 14) << "a management frame";
    EXPECT_EQ((md.w0c >> 15) & 0x1Fu, WAL_BUFFERID_LOCAL_MGMT);
    EXPECT_EQ((md.w0c >> 4) & 0x1Fu, 17u);
    EXPECT_EQ(md.w0c & 0xFu, pdev->mac_id);
    EXPECT_EQ((uintptr_t)e->ctx, WAL_LOCAL_ENQ_F_ALWAYS) << "the enqueue flags";
    EXPECT_EQ(e->tid_num, 17u);
    EXPECT_EQ(e->peer, peer_);
    lframe_desc *d = wal_tx_get_lframe_desc(pdev, md.desc_index, WAL_BUFFERID_LOCAL_MGMT, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->buf, b);
    EXPECT_EQ(WAL_LFRAME_ID_TID(d), 17u);
    EXPECT_EQ((d->seq >> 6) & 0xFFFu, 5u);
    EXPECT_EQ(d->flags & (WAL_LFRAME_F_VALID | WAL_LFRAME_F_FREE_BUF), WAL_LFRAME_F_VALID | WAL_LFRAME_F_FREE_BUF);
    /* Counted against the peer and its TID until the completion. */
    EXPECT_EQ(peer_->lframe_out, 1);
    EXPECT_EQ(wal_peer_get_tid(peer_, 17)->sw_count, 1u);

    /* The air carried it; its completion goes back as message 31. */
    ASSERT_TRUE(hw_air::wait_sent(1, 2000));
    on_thread(kAir, [&] { wal_tx_air_status_dsr(pdev); });
    EXPECT_TRUE(g_cmpl.empty());
    m = take(kRequester);
    ASSERT_EQ(m.size(), 1u);
    ASSERT_EQ(m[0].id, WAL_LOCAL_CMPL_MSG_ID);
    on_thread(kRequester,
              [&] { local_frame_completion_msg_handler(nullptr, m[0].payload.data(), (uint16_t)m[0].payload.size()); });
    ASSERT_EQ(g_cmpl.size(), 1u);
    EXPECT_EQ(g_cmpl[0].thread, kRequester);
    EXPECT_EQ(g_cmpl[0].status, 0u);
    EXPECT_EQ(g_cmpl[0].buf, b);
    EXPECT_EQ(g_cmpl[0].peer, peer_);
    EXPECT_EQ(b->state & KBF_ST_ALLOCATED, 0u) << "the buffer was freed";
    EXPECT_EQ(peer_->lframe_out, 0);
    EXPECT_EQ(wal_peer_get_tid(peer_, 17)->sw_count, 0u);
}

TEST_F(WalLocalFrames, RefusalsGiveTheirStatusAndLeaveTheBuffer)
{
    const wal_local_cb cb = {nullptr, record};
    /* A NULL buffer: 3, and no message is posted. */
    on_thread(kRequester, [&] {
        EXPECT_EQ(wal_local_mgmt_frame_send_default(pdev, peer_, 17, nullptr, 0, &cb), WAL_LOCAL_ST_REFUSED);
        EXPECT_EQ(wal_local_data_frame_send_with_rate(pdev, peer_, 0, nullptr, 0, &cb, WAL_RATE_DEFAULT, 0),
                  WAL_LOCAL_ST_REFUSED);
    });
    EXPECT_TRUE(take(kMgmt).empty());
    kbf *b = frame_on(kRequester);
    ASSERT_NE(b, nullptr);
    on_thread(kMgmt, [&] {
        /* TIDs the management path does not take: a status, never a stop. */
        for (uint32_t tid : {0u, 16u, 23u, 32u, 0xFFFFFFFFu})
            EXPECT_EQ(wal_local_mgmt_frame_send_default(pdev, peer_, tid, b, 0, &cb), WAL_LOCAL_ST_REFUSED) << tid;
        /* A TID the peer does not have. */
        const uint32_t seq = wlan_log_mem_written();
        EXPECT_EQ(wal_local_mgmt_frame_send_default(pdev, peer_, 21, b, 0, &cb), WAL_LOCAL_ST_PEER_GONE);
        EXPECT_EQ(log_count(seq, "tid=%x isnt pre-allocated, qpeer_flags=%x"), 1u);
        /* No peer, and a peer being deleted. */
        EXPECT_EQ(wal_local_mgmt_frame_send_default(pdev, nullptr, 17, b, 0, &cb), WAL_LOCAL_ST_PEER_GONE);
        peer_->flags = WAL_PEER_F_DELETE_IN_PROGRESS;
        EXPECT_EQ(wal_local_mgmt_frame_send_default(pdev, peer_, 17, b, 0, &cb), WAL_LOCAL_ST_PEER_GONE);
        peer_->flags = 0;
    });
    on_thread(kTxDe, [&] {
        for (uint32_t tid : {17u, 18u, 25u, 32u})
            EXPECT_EQ(wal_local_data_frame_send_with_rate(pdev, peer_, tid, b, 0, &cb, WAL_RATE_DEFAULT, 0),
                      WAL_LOCAL_ST_REFUSED)
                << tid;
        /* A data frame before the peer's authorisation. */
        EXPECT_EQ(wal_local_data_frame_send_with_rate(pdev, peer_, 0, b, 0, &cb, WAL_RATE_DEFAULT, 0),
                  WAL_LOCAL_ST_REFUSED);
    });
    EXPECT_EQ(sent(), 0u);
    EXPECT_TRUE(g_cmpl.empty());
    EXPECT_TRUE(hw_air::sent().empty());
    EXPECT_NE(b->state & KBF_ST_ALLOCATED, 0u) << "the buffer stays the caller's";
    EXPECT_EQ(peer_->lframe_out, 0);
    wlan_mgmt_buf_free(b);
}

TEST_F(WalLocalFrames, AMigratingPeerCompletesWithSeven)
{
    __atomic_or_fetch(&rig_.qpeer(peer_)->qpeer_flags, QPEER_F_MIGRATING, __ATOMIC_SEQ_CST);
    kbf *b = frame_on(kRequester);
    const wal_local_cb cb = {nullptr, record};
    on_thread(kRequester, [&] { EXPECT_EQ(wal_local_mgmt_frame_send_default(pdev, peer_, 17, b, 0, &cb), 0u); });
    const uint32_t seq = wlan_log_mem_written();
    run_messages(kMgmt);
    EXPECT_EQ(migration_refusals(seq), 1u);
    EXPECT_EQ(sent(), 0u);
    run_messages(kRequester);
    ASSERT_EQ(g_cmpl.size(), 1u);
    EXPECT_EQ(g_cmpl[0].status, WAL_LOCAL_ST_PEER_GONE);
    EXPECT_EQ(g_cmpl[0].thread, kRequester);
    __atomic_and_fetch(&rig_.qpeer(peer_)->qpeer_flags, ~QPEER_F_MIGRATING, __ATOMIC_SEQ_CST);
}

/* The host's peer parameter 0x28 sets a bit of the queue-cache peer's
 * flags that is not the migration flag: the peer's local frames still go
 * out and complete. */
TEST_F(WalLocalFrames, APeerWithParameter0x28SetStillSendsItsFrames)
{
    wal_peer_set_param_active(peer_, 0x28, 1);
    ASSERT_NE(rig_.qpeer(peer_)->qpeer_flags & (1u << 26), 0u);
    kbf *b = frame_on(kRequester);
    const wal_local_cb cb = {nullptr, record};
    on_thread(kRequester, [&] { EXPECT_EQ(wal_local_mgmt_frame_send_default(pdev, peer_, 17, b, 0, &cb), 0u); });
    const uint32_t seq = wlan_log_mem_written();
    run_messages(kMgmt);
    EXPECT_EQ(migration_refusals(seq), 0u);
    ASSERT_EQ(sent(), 1u);
    ASSERT_TRUE(hw_air::wait_sent(1, 2000));
    on_thread(kAir, [&] { wal_tx_air_status_dsr(pdev); });
    run_messages(kRequester);
    ASSERT_EQ(g_cmpl.size(), 1u);
    EXPECT_EQ(g_cmpl[0].status, 0u);
    wal_peer_set_param_active(peer_, 0x28, 0);
}

TEST_F(WalLocalFrames, TidEighteenAndBeaconsGoThroughThePdevsPeersAndReleaseTheirPendingState)
{
    const wal_local_cb cb = {nullptr, record};
    auto *ctx = static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx);
    /* A probe response on TID 18 while transmission is suspended: 3. */
    ctx->suspended = 1;
    kbf *b = frame_on(kMgmt, 0x50);
    on_thread(kMgmt, [&] {
        const uint32_t seq = wlan_log_mem_written();
        EXPECT_EQ(wal_local_mgmt_frame_send_default(pdev, peer_, 18, b, 0, &cb), WAL_LOCAL_ST_REFUSED);
        EXPECT_EQ(log_count(seq, "WAL_DBGID_TX_MGMT_ENQUEUE_FAILED vdev_id = %d tid:%d"), 1u);
    });
    EXPECT_EQ(wal_pdev_send_peer_pending(pdev, WAL_PDEV_PEER_TID18), 0u);
    ctx->suspended = 0;
    wlan_mgmt_buf_free(b);

    /* A beacon while the pdev uses its stored beacon peer and has none: 7. */
    wal_pdev_send_peer_set(pdev, WAL_PDEV_PEER_BCN, nullptr, 1);
    b = frame_on(kMgmt, 0x80);
    on_thread(kMgmt, [&] {
        EXPECT_EQ(wal_local_mgmt_frame_send_default(pdev, peer_, 18, b, 0, &cb), WAL_LOCAL_ST_PEER_GONE);
    });
    EXPECT_EQ(wal_pdev_send_peer_pending(pdev, WAL_PDEV_PEER_BCN), 0u);
    EXPECT_EQ(sent(), 0u);

    /* With a stored beacon peer the beacon goes out through it, pending
     * until its completion. */
    wal_peer *bcn = rig_.add_peer(kPeerId + 1, &vdev_, {18});
    wal_pdev_send_peer_set(pdev, WAL_PDEV_PEER_BCN, bcn, 1);
    on_thread(kMgmt, [&] { EXPECT_EQ(wal_local_mgmt_frame_send_default(pdev, nullptr, 18, b, 0, &cb), 0u); });
    ASSERT_EQ(sent(), 1u);
    EXPECT_EQ(wal_lframe::last_enqueued()->peer, bcn);
    EXPECT_EQ(rig_.last_desc()->kind & WAL_LFRAME_K_BEACON, WAL_LFRAME_K_BEACON);
    EXPECT_EQ(wal_pdev_send_peer_pending(pdev, WAL_PDEV_PEER_BCN), 1u);
    ASSERT_TRUE(hw_air::wait_sent(1, 2000));
    on_thread(kAir, [&] { wal_tx_air_status_dsr(pdev); });
    run_messages(kMgmt);
    EXPECT_EQ(wal_pdev_send_peer_pending(pdev, WAL_PDEV_PEER_BCN), 0u);
    ASSERT_EQ(g_cmpl.size(), 1u);
    wal_pdev_send_peer_set(pdev, WAL_PDEV_PEER_BCN, nullptr, 0);
}

TEST_F(WalLocalFrames, AnAbortedBufferCompletesAsAborted)
{
    kbf *b = frame_on(kRequester);
    ASSERT_NE(b, nullptr);
    const wal_local_cb cb = {nullptr, record};
    on_thread(kMgmt, [&] { ASSERT_EQ(wal_local_mgmt_frame_send_default(pdev, peer_, 20, b, 0, &cb), 0u); });
    b->state |= KBF_ST_ABORT;
    ASSERT_TRUE(hw_air::wait_sent(1, 2000));
    EXPECT_EQ(hw_air::sent()[0].status, hw_air::STATUS_OK);
    on_thread(kAir, [&] { wal_tx_air_status_dsr(pdev); });
    run_messages(kRequester);
    ASSERT_EQ(g_cmpl.size(), 1u);
    EXPECT_EQ(g_cmpl[0].status, WAL_LOCAL_ST_PEER_GONE);
    EXPECT_EQ(b->state & KBF_ST_ABORT, 0u);
}

/* The TID-31 frame of a multi-link peer that the partner chip owns goes to
 * "WLAN_TX_DE" as message 147; without that thread the enqueue refuses it. */
TEST_F(WalLocalFrames, AFailedEnqueueGivesEverythingBack)
{
    ASSERT_EQ(cmnos_thread_get_by_id(WLAN_THREAD_ID_TX_DE), nullptr);
    wal_ml_peer ml{};
    ml.id_word = 2u | 7u << WAL_ML_ID_ID_SHIFT | 1u << WAL_ML_ID_PRIMARY_CHIP_SHIFT;
    qcache_peer *q = rig_.qpeer(peer_);
    q->ml_peer = &ml;
    q->qpeer_flags = q->qpeer_flags | QPEER_F_ML_LINK;
    wal_soc_get()->chip_id = 0;
    kbf *b = frame_on(kMgmt);
    const wal_local_cb cb = {nullptr, record};
    on_thread(kMgmt,
              [&] { EXPECT_EQ(wal_local_mgmt_frame_send_default(pdev, peer_, 31, b, 0, &cb), WAL_LOCAL_ST_NO_DESC); });
    q->qpeer_flags = q->qpeer_flags & ~QPEER_F_ML_LINK;
    q->ml_peer = nullptr;
    EXPECT_EQ(peer_->lframe_out, 0);
    EXPECT_EQ(wal_peer_get_tid(peer_, 31)->sw_count, 0u);
    EXPECT_TRUE(hw_air::sent().empty());
    wlan_mgmt_buf_free(b);
}

/* With the transmit data engine's thread, where the TID-31 frames of a
 * multi-link peer are enqueued. */
class WalLocalFramesTxDe : public WalLocalFrames {
protected:
    std::vector<stand_in_threads::spec> stand_ins() const override
    {
        std::vector<stand_in_threads::spec> s = WalLocalFrames::stand_ins();
        s.push_back({WLAN_THREAD_ID_TX_DE, "WLAN_TX_DE"});
        return s;
    }
};

/* The TID-31 frame of a multi-link peer this chip owns goes through the
 * queue manager: the enqueue request relayed to "WLAN_TX_DE" names the
 * frame's bus address as its buffer words and its length, and carries no
 * rate override; the queue manager's release completes it. */
TEST_F(WalLocalFramesTxDe, AFrameViaTheQueueManagerNamesItsBufferInTheRequest)
{
    wal_ml_peer ml{};
    wal_soc_get()->chip_id = 0;
    ml.id_word = 2u | 7u << WAL_ML_ID_ID_SHIFT;
    qcache_peer *q = rig_.qpeer(peer_);
    q->ml_peer = &ml;
    q->qpeer_flags = q->qpeer_flags | QPEER_F_ML_LINK;
    kbf *b = frame_on(kMgmt);
    ASSERT_NE(b, nullptr);
    uint64_t bus = 0;
    ASSERT_TRUE(platform_virt_to_phys_ok((uint32_t)(uintptr_t)kbf_frame(b), &bus));
    const wal_local_cb cb = {nullptr, record};
    on_thread(kMgmt, [&] { EXPECT_EQ(wal_local_mgmt_frame_send_default(pdev, peer_, 31, b, 0, &cb), 0u); });
    q->qpeer_flags = q->qpeer_flags & ~QPEER_F_ML_LINK;
    q->ml_peer = nullptr;
    const std::vector<msg> got = take(WLAN_THREAD_ID_TX_DE);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].id, WAL_ENQ_RELAY_MSG_ID);
    ASSERT_GE(got[0].payload.size(), sizeof(tx_q_enque_relay_msg));
    tx_q_enque_relay_msg m;
    memcpy(&m, got[0].payload.data(), sizeof(m));
    EXPECT_NE((uintptr_t)m.ctx & WAL_LOCAL_ENQ_F_VIA_TQM, 0u);
    EXPECT_EQ(m.fr.buf_addr[0], (uint32_t)bus);
    EXPECT_EQ(m.fr.buf_addr[1] & 0xFFu, (uint32_t)(bus >> 32) & 0xFFu);
    EXPECT_EQ(m.fr.msdu_len, 26u);
    EXPECT_EQ(m.fr.override_lo, 0xFFFFFFFFu) << "no override";
    EXPECT_EQ(m.fr.override_hi, 0xFFFFFFFFu);
    /* The release names the frame by the cookie of its buffer word. */
    const uint32_t rel[4] = {0, m.fr.buf_addr[1] & ~0xFFFu, 0, 0};
    EXPECT_EQ(local_frame_handle_completion_tqm(pdev, rel), 0u);
    for (uint32_t t : {kMgmt, kRequester})
        run_messages(t);
}

/* A management frame to a link of a multi-link peer goes on the link's
 * air with the link's addresses: the vdev's MLD address (in any of the
 * three address fields) becomes the vdev's own address and the peer's MLD
 * address the peer's link address (when its address entry names it); a
 * peer that is no link keeps the frame's addresses, and so does an
 * address that is neither.  (The end-to-end runs read the peer's link
 * address from its entry.) */
TEST_F(WalLocalFrames, AFrameToAMultiLinkPeerGoesOnTheAirWithTheLinksAddresses)
{
    static const uint8_t kOwnMld[6] = {0x02, 0x4D, 0x4C, 0x44, 0x00, 0x07};
    static const uint8_t kStaMld[6] = {0x02, 0x4D, 0x53, 0x00, 0x00, 0x07};
    static const uint8_t kOther[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x99};
    static const uint8_t kVdevAddr[6] = {0x02, 0x4D, 0x4C, 0x44, 0x00, 0x31};
    using addrs = std::array<const uint8_t *, 3>;
    struct row {
        uint8_t ml_addr_flags;
        addrs in, out;
    } rows[] = {
        {WAL_PEER_ML_ADDR_RX | WAL_PEER_ML_ADDR_TID, {kSta, kOwnMld, kOwnMld}, {kSta, kVdevAddr, kVdevAddr}},
        {WAL_PEER_ML_ADDR_RX | WAL_PEER_ML_ADDR_TID, {kSta, kOwnMld, kOther}, {kSta, kVdevAddr, kOther}},
        /* Without its address entry the peer's link address is unknown. */
        {WAL_PEER_ML_ADDR_RX | WAL_PEER_ML_ADDR_TID, {kStaMld, kVdevAddr, kVdevAddr}, {kStaMld, kVdevAddr, kVdevAddr}},
        {0, {kStaMld, kOwnMld, kOwnMld}, {kStaMld, kOwnMld, kOwnMld}},
    };
    memcpy(vdev_.mac_addr, kVdevAddr, 6);
    peer_->ast_index = WAL_AST_INDEX_NONE;
    memcpy(peer_->ml_own_mld, kOwnMld, 6);
    memcpy(peer_->ml_peer_mld, kStaMld, 6);
    uint32_t n = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(n);
        peer_->ml_addr_flags = r.ml_addr_flags;
        kbf *b = frame_on(kMgmt, 0xD0);
        ASSERT_NE(b, nullptr);
        for (uint32_t i = 0; i < 3; i++)
            memcpy(kbf_frame(b) + 4 + 6 * i, r.in[i], 6);
        const wal_local_cb cb = {nullptr, record};
        on_thread(kMgmt, [&] { ASSERT_EQ(wal_local_mgmt_frame_send_default(pdev, peer_, 20, b, 0, &cb), 0u); });
        ASSERT_TRUE(hw_air::wait_sent(++n, 2000));
        const std::vector<uint8_t> got = hw_air::sent()[n - 1].bytes;
        ASSERT_GE(got.size(), 22u);
        for (uint32_t i = 0; i < 3; i++)
            EXPECT_EQ(std::vector<uint8_t>(got.begin() + 4 + 6 * i, got.begin() + 10 + 6 * i),
                      std::vector<uint8_t>(r.out[i], r.out[i] + 6))
                << "address " << i + 1;
        on_thread(kAir, [&] { wal_tx_air_status_dsr(pdev); });
        run_messages(kMgmt);
    }
    peer_->ml_addr_flags = 0;
}

/* ---- host management frames -------------------------------------------------------------- */

TEST_F(WalLocalFrames, TheHostIsGivenTheCompletionTypeOfEachTransmitStatus)
{
    struct row {
        uint32_t status, type;
        int32_t rssi;
    } const rows[] = {{0, WAL_MGMT_CMPL_OK, -40}, {1, WAL_MGMT_CMPL_NO_ACK, -128}, {2, WAL_MGMT_CMPL_FAILED, -128}};
    /* No air: the frames wait for their transmit status, which the test gives. */
    wal_tx_air_reset();
    for (const row &c : rows) {
        SCOPED_TRACE(c.status);
        g_wmi.clear();
        g_cmpl.clear();
        kbf *b = frame_on(kMgmt, 0xB0);
        const wal_local_cb cb = {nullptr, record};
        on_thread(kMgmt, [&] {
            ASSERT_EQ(
                wal_mgmt_frame_send(pdev, peer_, 17, 0x77, nullptr, 26, b, 0x5A, &cb, WAL_RATE_DEFAULT, 1, nullptr, 0),
                0u);
        });
        lframe_desc *d = rig_.last_desc();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(WAL_LFRAME_ID_BUF(d), WAL_BUFFERID_HOST_MGMT);
        EXPECT_EQ(d->cookie, 0x77u);
        EXPECT_EQ(d->caller_byte, 0x5Au);
        EXPECT_NE(d->flags & WAL_LFRAME_F_WMI_CMPL, 0u);
        on_thread(kAir, [&] { rig_.complete(c.status, c.status == 0 ? -40 : WAL_LOCAL_NO_RSSI, d); });
        ASSERT_EQ(g_wmi.size(), 1u);
        EXPECT_EQ(g_wmi[0].cookie, 0x77u);
        EXPECT_EQ(g_wmi[0].type, c.type);
        EXPECT_EQ(g_wmi[0].flags, 0xB0u) << "a host frame's completion flags are its frame control";
        EXPECT_EQ(g_wmi[0].rssi, c.rssi);
        EXPECT_EQ(g_wmi[0].vdev_id, vdev_.vdev_id);
        run_messages(kMgmt);
        ASSERT_EQ(g_cmpl.size(), 1u);
        EXPECT_EQ(g_cmpl[0].thread, kMgmt) << "host frames complete on the management thread";
    }
}

TEST_F(WalLocalFrames, HostFramesThePathRefusesAreReportedAsFailures)
{
    const wal_local_cb cb = {nullptr, record};
    kbf *b = frame_on(kMgmt, 0xD0);
    struct row {
        const char *name;
        wal_peer *peer;
        uint32_t tid, len, want;
    } const rows[] = {
        {"no peer", nullptr, 17, 26, WAL_LOCAL_ST_PEER_GONE},
        {"TID 16", peer_, 16, 26, WAL_LOCAL_ST_REFUSED},
        {"QoS-null TID", peer_, 23, 26, WAL_LOCAL_ST_REFUSED},
        {"TID 32", peer_, 32, 26, WAL_LOCAL_ST_REFUSED},
        {"no TID object", peer_, 21, 26, WAL_LOCAL_ST_PEER_GONE},
        {"no frame", peer_, 17, 0, WAL_LOCAL_ST_REFUSED},
        {"longer than the buffer", peer_, 17, 5000, WAL_LOCAL_ST_REFUSED},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        g_wmi.clear();
        const uint32_t seq = wlan_log_mem_written();
        on_thread(kMgmt, [&] {
            EXPECT_EQ(
                wal_mgmt_frame_send(pdev, r.peer, r.tid, 9, nullptr, r.len, b, 0, &cb, WAL_RATE_DEFAULT, 1, nullptr, 0),
                r.want);
        });
        EXPECT_EQ(log_count(seq, "WAL_DBGID_MGMT_TX_FAIL vdev_id=%d, err_code=%x, cookie=%d, status=%d, fc[0]=%x"), 1u);
        ASSERT_EQ(g_wmi.size(), 1u);
        EXPECT_EQ(g_wmi[0].type, WAL_MGMT_CMPL_FAILED);
        EXPECT_EQ(g_wmi[0].rssi, WAL_LOCAL_NO_RSSI);
        EXPECT_EQ(g_wmi[0].cookie, 9u);
    }
    kbf_len_set(b, 26);
    /* A TID-18 frame of a vdev without an id: 4. */
    g_wmi.clear();
    vdev_.vdev_id = 0xFF;
    on_thread(kMgmt, [&] {
        EXPECT_EQ(wal_mgmt_frame_send(pdev, peer_, 18, 9, nullptr, 26, b, 0, &cb, WAL_RATE_DEFAULT, 0, nullptr, 0),
                  WAL_LOCAL_ST_BAD_VDEV);
    });
    EXPECT_TRUE(g_wmi.empty()) << "no report without the flag";
    vdev_.vdev_id = 2;
    /* A vdev that forbids fixed rates: the rate is dropped. */
    vdev_.no_fixed_rate = 1;
    on_thread(kMgmt, [&] {
        EXPECT_EQ(wal_mgmt_frame_send(pdev, peer_, 17, 9, nullptr, 26, b, 0, &cb, 0x1234, 0, nullptr, 0), 0u);
    });
    EXPECT_EQ(rig_.last_desc()->rate_lo, 0xFFFFFFFFu);
    vdev_.no_fixed_rate = 0;
    EXPECT_EQ(sent(), 1u);
}

/* ---- TQM releases and partner chips ------------------------------------------------------------- */

/* A TQM release record naming (buffer id, index, chip) with a reason. */
std::vector<uint32_t> release(uint32_t buffer_id, uint32_t index, uint32_t chip, uint32_t reason)
{
    const uint32_t cookie = WAL_LOCAL_COOKIE(index, chip, buffer_id);
    return {0, cookie << 12, (reason & 0xFu) << 13, 0};
}

TEST_F(WalLocalFrames, ATqmReleaseCompletesOnlyWhatItsCookieNames)
{
    auto *ctx = static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx);
    const uint32_t chip = wal_soc_get()->chip_id & 7u;
    struct row {
        uint32_t reason, want;
    };
    for (const row &c :
         {row{0, WAL_LOCAL_ST_OK}, row{1, WAL_LOCAL_ST_TQM_RELEASED}, row{15, WAL_LOCAL_ST_TQM_RELEASED}}) {
        SCOPED_TRACE(c.reason);
        g_cmpl.clear();
        kbf *b = frame_on(0xFE); /* a thread without messages: completed in place */
        lframe_desc *d = tx_send_lframe_desc_alloc(nullptr, nullptr, ctx, WAL_BUFFERID_TX_MLO_MGMT_EXP);
        ASSERT_NE(d, nullptr);
        d->flags = WAL_LFRAME_F_VALID | WAL_LFRAME_F_FREE_BUF | WAL_LOCAL_FRAME_DESC_FLAG_VIA_TQM;
        d->buf = b;
        d->cb = record;
        d->sw_peer_id = 0xFFFF;
        const uint32_t idx = wal_tx_lframe_desc_index(ctx, d);
        EXPECT_EQ(local_frame_handle_completion_tqm(pdev, release(12, idx, chip, c.reason).data()), 0u);
        ASSERT_EQ(g_cmpl.size(), 1u);
        EXPECT_EQ(g_cmpl[0].status, c.want);
        EXPECT_EQ(g_cmpl[0].buf, b);
    }

    /* Cookies that name nothing usable: traced and dropped, never a stop. */
    g_cmpl.clear();
    lframe_desc *plain = tx_send_lframe_desc_alloc(nullptr, nullptr, ctx, WAL_BUFFERID_LOCAL_MGMT);
    ASSERT_NE(plain, nullptr);
    kbf *pb = frame_on(0xFE);
    plain->buf = pb;
    const uint32_t pidx = wal_tx_lframe_desc_index(ctx, plain);
    const uint32_t traces = wlan_test::trace_idx();
    const std::vector<uint32_t> bad[] = {
        release(0, pidx, chip, 0), /* a frame not sent via the TQM */
        release(12, 96, chip, 0),  /* past the pool */
        release(12, 0x1FFF, chip, 0),
        release(6, 0, chip, 0), /* ids without a pool */
        release(9, 0, chip, 0),
        release(15, 0, chip, 0),
        release(12, 0, chip, 0), /* a free descriptor: no buffer */
    };
    for (const auto &r : bad)
        EXPECT_EQ(local_frame_handle_completion_tqm(pdev, r.data()), WAL_LOCAL_ST_REFUSED);
    EXPECT_EQ(wlan_test::traces_since(traces), (uint32_t)std::size(bad));
    EXPECT_TRUE(g_cmpl.empty());
    EXPECT_EQ(local_frame_handle_completion_tqm(pdev, nullptr), WAL_LOCAL_ST_REFUSED);
    tx_send_lframe_desc_free(ctx, plain);
    wlan_mgmt_buf_free(pb);
}

TEST_F(WalLocalFrames, AReleaseOfAnotherChipsFrameIsCompletedOnThatChip)
{
    /* The partner chip's link: the far end of the kind-3 channel this
     * chip writes to it, and the messages it sends here. */
    wal_soc *soc = wal_soc_get();
    const uint32_t my_chip = soc->chip_id & 7u, partner = (my_chip + 1) & 3u;
    const uint32_t partner_link = 4;
    const uint8_t saved[WAL_SOC_MAX_CHIPS] = {soc->mlo_link_chip[0],
                                              soc->mlo_link_chip[1],
                                              soc->mlo_link_chip[2],
                                              soc->mlo_link_chip[3],
                                              soc->mlo_link_chip[4],
                                              soc->mlo_link_chip[5]};
    memset(soc->mlo_link_chip, WAL_MLO_CHIP_NONE, sizeof(soc->mlo_link_chip));
    soc->mlo_link_chip[partner_link] = (uint8_t)partner;
    mlo_ipc_test::far_end far;
    far.open(pdev, 3, partner_link);

    const uint32_t cookie = WAL_LOCAL_COOKIE(5, partner, WAL_BUFFERID_TX_MLO_MGMT_EXP);
    EXPECT_EQ(local_frame_handle_completion_tqm(pdev, release(12, 5, partner, 1).data()), 0u);
    const auto got = far.take();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].size(), 48u) << "a kind-3 slot";
    /* The message fills the first 12 bytes of its slot; the rest is zero. */
    for (uint32_t i = 12; i < got[0].size(); i++)
        EXPECT_EQ(got[0][i], 0u) << i;
    const uint8_t golden[12] = {61,
                                (uint8_t)(1u << partner_link),
                                (uint8_t)my_chip,
                                0,
                                (uint8_t)cookie,
                                (uint8_t)(cookie >> 8),
                                (uint8_t)(cookie >> 16),
                                0,
                                WAL_LOCAL_ST_TQM_RELEASED,
                                0,
                                0,
                                0};
    EXPECT_EQ(memcmp(got[0].data(), golden, sizeof(golden)), 0);
    EXPECT_TRUE(g_cmpl.empty()) << "nothing is completed here";

    /* The partner's message 61 naming one of this chip's frames completes
     * it on the transmit data engine's dispatcher. */
    auto *ctx = static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx);
    kbf *b = frame_on(0xFE);
    lframe_desc *d = tx_send_lframe_desc_alloc(nullptr, nullptr, ctx, WAL_BUFFERID_TX_MLO_MGMT_EXP);
    d->flags = WAL_LFRAME_F_VALID | WAL_LFRAME_F_FREE_BUF | WAL_LOCAL_FRAME_DESC_FLAG_VIA_TQM;
    d->buf = b;
    d->cb = record;
    d->sw_peer_id = 0xFFFF;
    const uint32_t mine = WAL_LOCAL_COOKIE(wal_tx_lframe_desc_index(ctx, d), my_chip, WAL_BUFFERID_TX_MLO_MGMT_EXP);
    uint8_t msg61[48] = {61, (uint8_t)(1u << 0), (uint8_t)partner, 0};
    memcpy(msg61 + 4, &mine, 4);
    wal_mlo_ipc_dispatch_txde(pdev, msg61, sizeof(msg61));
    ASSERT_EQ(g_cmpl.size(), 1u);
    EXPECT_EQ(g_cmpl[0].status, 0u);
    /* Short and foreign messages are traced and dropped. */
    const uint32_t traces = wlan_test::trace_idx();
    wal_mlo_ipc_dispatch_txde(pdev, msg61, 11);
    const uint32_t theirs = WAL_LOCAL_COOKIE(0, partner, WAL_BUFFERID_TX_MLO_MGMT_EXP);
    memcpy(msg61 + 4, &theirs, 4);
    wal_mlo_ipc_dispatch_txde(pdev, msg61, sizeof(msg61));
    EXPECT_EQ(wlan_test::traces_since(traces), 2u);
    EXPECT_EQ(g_cmpl.size(), 1u);
    far.close();
    memcpy(soc->mlo_link_chip, saved, sizeof(saved));
}

/* A firmware frame at the head of a TID is described by its local-frame
 * descriptor, whose frame control (the halfword at byte 32) comes along. */
TEST_F(WalLocalFrames, PeekedFirmwareFrameIsDescribedByItsLocalDescriptor)
{
    auto *ctx = static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx);
    lframe_desc *d = tx_send_lframe_desc_alloc(nullptr, nullptr, ctx, WAL_BUFFERID_LOCAL_MGMT);
    ASSERT_NE(d, nullptr);
    d->fc = 0x80D0u; /* an action frame with the Order bit */
    wal_tid t{};
    wal_tid_frame f{};
    f.desc[0] = WAL_MSDU_F_LOCAL | WAL_MSDU_F_OWN_SEQ;
    f.pool = WAL_BUFFERID_LOCAL_MGMT;
    f.index = (uint16_t)wal_tx_lframe_desc_index(ctx, d);
    t.frq.head = t.frq.tail = &f;
    t.frq.num_mpdus = 1;
    tx_send_head h{};
    ASSERT_EQ(tx_send_tid_peek_head(pdev, &t, &h), 1u);
    EXPECT_EQ(h.flags, TX_HEAD_F_LOCAL | 1u << 1);
    EXPECT_EQ(h.desc, d);
    EXPECT_EQ(h.fc, 0x80D0u);
    EXPECT_TRUE(f.desc[3] & WAL_MSDU_DESC_SENDN_MARK);
    tx_send_lframe_desc_free(ctx, d);
}

}  // namespace
}  // namespace wal_test
