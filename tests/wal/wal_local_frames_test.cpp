/*
 * Local frames through the transmit path: a send from another thread
 * travels to the pdev's thread as message 30, takes a descriptor and
 * reaches the air; its completion returns to the requester's thread as
 * message 31, runs the callback and frees the buffer.  Refusals give
 * their status codes, and a frame the TQM releases is completed only when
 * its cookie names a descriptor sent that way.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hw/hw_air.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "tests/wal/wal_test_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_local_frames.h"
#include "wal/wlan_buf_internal.h"

namespace wal_test {
namespace {

constexpr uint32_t kOwner = WLAN_THREAD_ID_RT0;
constexpr uint32_t kRequester = WLAN_THREAD_ID_SCHED0;
constexpr uint8_t kSta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40};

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
        return {{kOwner, "WLAN RT0"}, {kRequester, "WLAN_SCHED0"}};
    }
    void SetUp() override
    {
        WalSocTest::SetUp();
        hw_air::station sta;
        memcpy(sta.addr, kSta, 6);
        sta.mhz = 5180;
        hw_air::place(sta);
        g_cmpl.clear();
        free_before = wlan_mgmt_buf_free_count(0);
    }
    void TearDown() override
    {
        wal_tx_air_status_dsr(pdev);
        EXPECT_EQ(wlan_mgmt_buf_free_count(0), free_before) << "a management buffer leaked";
        wal_tx_air_reset();
        hw_air::reset();
        WalSocTest::TearDown();
        platform_mem_region_reset();
    }
    /* A deauthentication to kSta in an MGMT buffer taken on thread tid. */
    kbf *frame_on(uint32_t tid)
    {
        kbf *b = nullptr;
        on_thread(tid, [&] { b = wlan_mgmt_buf_alloc(0, 0); });
        if (b == nullptr)
            return nullptr;
        uint8_t *f = kbf_frame(b);
        memset(f, 0, 26);
        f[0] = 0xC0;
        memcpy(f + 4, kSta, 6);
        memcpy(f + 10, pdev->mac_addr, 6);
        memcpy(f + 16, pdev->mac_addr, 6);
        f[22] = 0x50; /* sequence number 5 */
        f[24] = 3;    /* reason */
        kbf_len_set(b, 26);
        return b;
    }
    uint32_t free_before = 0;
};

TEST_F(WalLocalFrames, ASendFromAnotherThreadCompletesOnTheRequestersThread)
{
    pdev->owner = threads.blk(kOwner);
    kbf *b = frame_on(kRequester);
    ASSERT_NE(b, nullptr);
    const wal_local_cb cb = {nullptr, record};
    const uint32_t enq = wal_local_enq_rec_get()->count;
    uint32_t st = 99;
    on_thread(kRequester, [&] { st = wal_local_mgmt_frame_send_default(pdev, nullptr, 17, b, 0, &cb); });
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(wal_local_enq_rec_get()->count, enq) << "nothing runs before the owner takes the message";

    /* Message 30 on the pdev's thread: pdev, no peer, TID, buffer, flags,
     * callback pair, the default rate. */
    std::vector<msg> m = take(kOwner);
    ASSERT_EQ(m.size(), 1u);
    ASSERT_EQ(m[0].id, WAL_LOCAL_SEND_MSG_ID);
    ASSERT_EQ(m[0].payload.size(), sizeof(wal_local_send_req));
    wal_local_send_req r;
    memcpy(&r, m[0].payload.data(), sizeof(r));
    EXPECT_EQ(r.pdev, pdev);
    EXPECT_EQ(r.sw_peer_id, 0xFFFFu);
    EXPECT_EQ(r.tid, 17u);
    EXPECT_EQ(r.buf, b);
    EXPECT_EQ(r.cb, &record);
    EXPECT_EQ(r.rate_lo, 0xFFFFFFFFu);
    EXPECT_EQ(r.rate_hi, 0xFFFFFFFFu);
    EXPECT_EQ(r.seq_is_data & 1u, 0u);

    on_thread(kOwner,
              [&] { local_frame_send_msg_handler(nullptr, m[0].payload.data(), (uint16_t)m[0].payload.size()); });
    const wal_local_enq_rec *e = wal_local_enq_rec_get();
    ASSERT_EQ(e->count, enq + 1);
    EXPECT_EQ(e->msdu.fc, 0x00C0u);
    EXPECT_EQ(e->msdu.len, 26u);
    EXPECT_EQ(e->msdu.w08, 0x600u);
    EXPECT_EQ(e->msdu.w0c & (1u << 14), 1u << 14) << "a management frame";
    EXPECT_EQ((e->msdu.w0c >> 15) & 0x1Fu, WAL_BUFFERID_LOCAL_MGMT);
    EXPECT_EQ((e->msdu.w0c >> 4) & 0x1Fu, 17u);
    EXPECT_EQ(e->msdu.w0c & 0xFu, pdev->mac_id);
    EXPECT_EQ(e->flags, WAL_LOCAL_ENQ_F_ALWAYS);
    lframe_desc *d = wal_tx_get_lframe_desc(pdev, e->msdu.desc_index, WAL_BUFFERID_LOCAL_MGMT, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->buf, b);
    EXPECT_EQ(WAL_LFRAME_ID_TID(d), 17u);
    EXPECT_EQ((d->seq >> 6) & 0xFFFu, 5u);
    EXPECT_EQ(d->flags & (WAL_LFRAME_F_VALID | WAL_LFRAME_F_FREE_BUF), WAL_LFRAME_F_VALID | WAL_LFRAME_F_FREE_BUF);

    /* The air carried it; its completion goes back as message 31. */
    ASSERT_TRUE(hw_air::wait_sent(1, 2000));
    on_thread(kOwner, [&] { wal_tx_air_status_dsr(pdev); });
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
    EXPECT_EQ(b->state & KBF_ST_ALLOCATED, 0u) << "the buffer was freed";
}

TEST_F(WalLocalFrames, RefusalsGiveTheirStatusAndLeaveTheBuffer)
{
    const wal_local_cb cb = {nullptr, record};
    const uint32_t enq = wal_local_enq_rec_get()->count;
    EXPECT_EQ(wal_local_mgmt_frame_send_default(pdev, nullptr, 17, nullptr, 0, &cb), WAL_LOCAL_ST_REFUSED);
    EXPECT_EQ(wal_local_data_frame_send_with_rate(pdev, nullptr, 0, nullptr, 0, &cb, WAL_RATE_DEFAULT, 0),
              WAL_LOCAL_ST_REFUSED);
    kbf *b = frame_on(kRequester);
    ASSERT_NE(b, nullptr);
    /* TIDs the management path does not take: a status, never a stop. */
    for (uint32_t tid : {0u, 16u, 23u, 32u, 0xFFFFFFFFu})
        EXPECT_EQ(wal_local_mgmt_frame_send_default(pdev, nullptr, tid, b, 0, &cb), WAL_LOCAL_ST_REFUSED) << tid;
    for (uint32_t tid : {17u, 18u, 25u, 32u})
        EXPECT_EQ(wal_local_data_frame_send_with_rate(pdev, nullptr, tid, b, 0, &cb, WAL_RATE_DEFAULT, 0),
                  WAL_LOCAL_ST_REFUSED)
            << tid;
    /* A peer being deleted. */
    wal_peer gone{};
    gone.sw_peer_id = 0x3FF;
    gone.flags = WAL_PEER_F_DELETE_IN_PROGRESS;
    EXPECT_EQ(wal_local_mgmt_frame_send_default(pdev, &gone, 17, b, 0, &cb), WAL_LOCAL_ST_PEER_GONE);
    EXPECT_EQ(wal_local_enq_rec_get()->count, enq);
    EXPECT_TRUE(g_cmpl.empty());
    EXPECT_TRUE(hw_air::sent().empty());
    EXPECT_NE(b->state & KBF_ST_ALLOCATED, 0u) << "the buffer stays the caller's";
    wlan_mgmt_buf_free(b);
}

TEST_F(WalLocalFrames, AnAbortedBufferCompletesAsAborted)
{
    kbf *b = frame_on(kRequester);
    ASSERT_NE(b, nullptr);
    const wal_local_cb cb = {nullptr, record};
    ASSERT_EQ(wal_local_mgmt_frame_send_default(pdev, nullptr, 20, b, 0, &cb), 0u);
    b->state |= KBF_ST_ABORT;
    ASSERT_TRUE(hw_air::wait_sent(1, 2000));
    EXPECT_EQ(hw_air::sent()[0].status, hw_air::STATUS_OK);
    wal_tx_air_status_dsr(pdev);
    /* The requester's thread is a stand-in: run its message. */
    std::vector<msg> m = take(kRequester);
    ASSERT_EQ(m.size(), 1u);
    on_thread(kRequester,
              [&] { local_frame_completion_msg_handler(nullptr, m[0].payload.data(), (uint16_t)m[0].payload.size()); });
    ASSERT_EQ(g_cmpl.size(), 1u);
    EXPECT_EQ(g_cmpl[0].status, WAL_LOCAL_ST_PEER_GONE);
    EXPECT_EQ(b->state & KBF_ST_ABORT, 0u);
}

/* A TQM release record naming (buffer id, index, chip) with a reason. */
std::vector<uint32_t> release(uint32_t buffer_id, uint32_t index, uint32_t chip, uint32_t reason)
{
    const uint32_t cookie = (index & 0x1FFFu) | (chip & 7u) << 13 | (buffer_id & 0xFu) << 16;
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

    /* Cookies that name nothing usable: traced and dropped. */
    g_cmpl.clear();
    lframe_desc *plain = tx_send_lframe_desc_alloc(nullptr, nullptr, ctx, WAL_BUFFERID_LOCAL_MGMT);
    ASSERT_NE(plain, nullptr);
    kbf *pb = frame_on(0xFE);
    plain->buf = pb;
    const uint32_t pidx = wal_tx_lframe_desc_index(ctx, plain);
    const uint32_t traces = wlan_test::trace_idx();
    const std::vector<uint32_t> bad[] = {
        release(0, pidx, chip, 0), /* not sent via the TQM */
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

    /* Another chip's cookie is not completed here. */
    const uint32_t foreign = local_frame_tqm_foreign_count();
    EXPECT_EQ(local_frame_handle_completion_tqm(pdev, release(12, 0, (chip + 1) & 7u, 0).data()), WAL_LOCAL_ST_REFUSED);
    EXPECT_EQ(local_frame_tqm_foreign_count(), foreign + 1);
    EXPECT_EQ(local_frame_handle_completion_tqm(pdev, nullptr), WAL_LOCAL_ST_REFUSED);
    tx_send_lframe_desc_free(ctx, plain);
    wlan_mgmt_buf_free(pb);
}

}  // namespace
}  // namespace wal_test
