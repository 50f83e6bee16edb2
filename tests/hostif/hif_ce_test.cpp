/*
 * HIF over copy engines on the real copy-engine driver, with the registers
 * as plain storage (the copy-engine model taken out): the test plays the
 * engine where it needs a completion, and reads the driver's rings to see
 * what the HIF posted.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <set>
#include <thread>
#include <vector>

#include "core/dal/dal_device.h"
#include "core/dal/dal_interrupt.h"
#include "core/err/err_kvi_client.h"
#include "core/timer/timer_client.h"
#include "hostif/ce/ce_api.h"
#include "hostif/ce/ce_api_testing.h"
#include "hostif/ce/ce_dma.h"
#include "hostif/hif/genpipe.h"
#include "hostif/hif/hif.h"
#include "hostif/hif/hif_ce.h"
#include "hw/hw_ce.h"
#include "hw/hw_model.h"
#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/hostdata/platform_ce.h"
#include "platform/log/wlan_log.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/mem/platform_allocram.h"
#include "platform/util/ring_if.h"
#include "tests/platform/cmnos/cmnos_thread_test_util.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/fake_intr_ctrl.h"
#include "tests/support/test_support.h"

namespace {

DALResult fake_register_isr(uint32_t, DalDeviceHandle *, DALInterruptID, DALISR, DALISRCtx, uint32_t)
{
    return DAL_SUCCESS;
}
DALResult fake_unregister(uint32_t, DalDeviceHandle *, DALInterruptID)
{
    return DAL_SUCCESS;
}
int fake_attach(DalDeviceHandle **out)
{
    static fake_intr_ctrl::ctrl c;
    *out = c.handle(fake_register_isr, fake_unregister);
    return 0;
}

/* DMA memory of the tests: one region row, bus address = address. */
alignas(4096) uint8_t g_dma[256 * 1024];
/* The soc arena of these tests stays one for the run: the HIF context lives
 * in it.  Each test takes it up where the last one left it and gives the
 * soc arena it found back when it ends, so that tests of other fixtures in
 * between keep theirs. */
alignas(64) uint8_t g_arena[256 * 1024];
bool g_arena_set;
cmnos_allocram_arena g_own_arena;
cmnos_allocram_arena &soc_arena()
{
    return *const_cast<cmnos_allocram_arena *>(cmnos_allocram_arena_get(CMNOS_ALLOCRAM_SOC_ARENA));
}

struct recv_call {
    uint32_t pipe, zero;
    hif_nbuf *buf;
    void *arg;
    uint32_t len;
    hif_pipe *rec;
    uint32_t zero2;
};
std::vector<recv_call> g_recv;
std::vector<std::pair<hif_nbuf *, void *>> g_sent;

void on_recv(uint32_t pipe, uint32_t zero, hif_nbuf *buf, void *arg, uint32_t len, hif_pipe *rec, uint32_t zero2)
{
    g_recv.push_back({pipe, zero, buf, arg, len, rec, zero2});
}
void on_sent(hif_nbuf *buf, void *arg)
{
    g_sent.push_back({buf, arg});
}

int g_cb_arg;

class HifCe : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_arena_ = soc_arena();
        if (!g_arena_set)
            cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof(g_arena), 8,
                                     CMNOS_ALLOCRAM_SOC_ARENA);
        else
            soc_arena() = g_own_arena;
        g_arena_set = true;
        saved_row_ = mem_region_tbl[MEM_REGION_SLOT8];
        platform_mem_region_row_set(MEM_REGION_SLOT8,
                                    mem_region{.vaddr = (uint32_t)(uintptr_t)g_dma,
                                               .paddr = (uint32_t)(uintptr_t)g_dma,
                                               .size = sizeof(g_dma)});
        hw_ce::uninstall();
        hw_model::reset();
        ce_intr_ctrl_attach_set(fake_attach);
        ce_drvinit();
        ASSERT_EQ(ce_drvinit_status(), 0);

        const plat_ce_pipe_req pipes[] = {
            {2, PLAT_CE_DIR_T2H, 8, 2048, 0x10},
            {3, PLAT_CE_DIR_H2T, 8, 2048, 0x10},
            {4, PLAT_CE_DIR_T2H, 8, 256, 0x30},
        };
        ASSERT_EQ(plat_ce_wlan_cfg_apply(pipes, 3, nullptr, 0), PLAT_CE_CFG_OK);
        saved_mode_ = plat_hif_mode;
        saved_ops_ = g_hif_ops;
        plat_hif_mode = PLAT_HIF_MODE_CE;
        htc_hif_start();
        ctx_ = static_cast<hif_ctx *>(g_hif_ops.init());
        ASSERT_NE(ctx_, nullptr);
        hif_callbacks cb = {on_sent, on_recv, &g_cb_arg};
        g_hif_ops.callbacks_register(ctx_, &cb);
        g_recv.clear();
        g_sent.clear();
        dma_next_ = 0;
    }
    void TearDown() override
    {
        hif_stop(0);
        hif_callbacks none = {};
        hif_ce_callbacks_register(ctx_, &none);
        g_hif_ops = saved_ops_;
        plat_hif_mode = saved_mode_;
        ce_intr_ctrl_attach_set(nullptr);
        hw_model::reset();
        plat_ce_defaults_set();
        platform_mem_region_row_set(MEM_REGION_SLOT8, saved_row_);
        g_own_arena = soc_arena();
        soc_arena() = saved_arena_;
    }
    /* A buffer of the DMA area: data at offset off from a 64-byte boundary,
     * owning cap bytes from there. */
    hif_nbuf *nbuf(uint32_t off, uint32_t cap)
    {
        dma_next_ = (dma_next_ + 63) & ~63u;
        uint8_t *d = g_dma + dma_next_ + off;
        dma_next_ += off + cap + 64;
        EXPECT_LE(dma_next_, sizeof(g_dma));
        bufs_.emplace_back();
        hif_nbuf *b = &bufs_.back();
        *b = {};
        b->data = d;
        b->buf_end = d + cap;
        return b;
    }
    hif_pipe *pipe(uint32_t n) { return &ctx_->pipes[n]; }
    ce_ring_ctx *ring(uint32_t n, uint32_t type) { return pipe(n)->ce->ring[type]; }

    hif_ctx *ctx_ = nullptr;
    uint32_t dma_next_ = 0;
    std::deque<hif_nbuf> bufs_;
    mem_region saved_row_{};
    cmnos_allocram_arena saved_arena_{};
    uint32_t saved_mode_ = 0;
    hif_ops saved_ops_{};
};

ce_result result(hif_pipe *p, uint32_t cookie, uint32_t len, uint32_t meta = 0)
{
    ce_result r = {};
    r.status = 1;
    r.arg = (uint32_t)(uintptr_t)p;
    r.cookie = cookie;
    r.bytes_xferd = len;
    r.meta = meta;
    return r;
}

uint32_t le32(const uint8_t *p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
}

TEST_F(HifCe, OperationTableHoldsTheHifSlots)
{
    EXPECT_EQ(g_hif_ops.send, &_HIF_CE_send_buffer);
    EXPECT_EQ(g_hif_ops.recv_post, &_HIF_CE_return_recv_buf);
    EXPECT_EQ(g_hif_ops.send_list, &_HIF_CE_send_bufferlist);
    EXPECT_EQ(g_hif_ops.copy, &hif_ce_copy);
    EXPECT_EQ(g_hif_ops.poll_get(), &_HIF_CE_poll);
    EXPECT_EQ(g_hif_ops.one9(), 1);
    EXPECT_EQ(g_hif_ops.zero10(), 0);
    EXPECT_EQ(g_hif_ops.max_msg(ctx_, 4), 256u);
    EXPECT_EQ(g_hif_ops.lookup, &genpipe_lookup);
}

TEST_F(HifCe, ReceiveCallbackGetsPipeBufferArgumentLengthAndRecord)
{
    ASSERT_EQ(g_hif_ops.pipe_setup(ctx_, 3, HIF_CE_DIR_RECV), 0);
    hif_nbuf *b = nbuf(0, 2048);
    ASSERT_EQ(g_hif_ops.recv_post(ctx_, 3, b), 0);
    hif_ce_recv_done(result(pipe(3), (uint32_t)(uintptr_t)b, 100));
    ASSERT_EQ(g_recv.size(), 1u);
    const recv_call &c = g_recv[0];
    EXPECT_EQ(c.pipe, 3u);
    EXPECT_EQ(c.zero, 0u);
    EXPECT_EQ(c.buf, b);
    EXPECT_EQ(c.arg, &g_cb_arg);
    EXPECT_EQ(c.len, 100u);
    EXPECT_EQ(c.rec, pipe(3));
    EXPECT_EQ(c.zero2, 0u);
    EXPECT_EQ(b->len, 100u);
    EXPECT_EQ(pipe(3)->recv_cnt, 1u);
}

TEST_F(HifCe, PerPipeReceiveCallbackTakesPrecedence)
{
    ASSERT_EQ(g_hif_ops.pipe_setup(ctx_, 3, HIF_CE_DIR_RECV), 0);
    int mine = 0;
    hif_callbacks cb = {nullptr, on_recv, &mine};
    g_hif_ops.pipe_callbacks_register(ctx_, 3, &cb);
    hif_nbuf *b = nbuf(0, 2048);
    hif_ce_recv_done(result(pipe(3), (uint32_t)(uintptr_t)b, 7));
    ASSERT_EQ(g_recv.size(), 1u);
    EXPECT_EQ(g_recv[0].arg, &mine);
}

TEST_F(HifCe, ReceiveThroughTheDriverStatusRing)
{
    ASSERT_EQ(g_hif_ops.pipe_setup(ctx_, 3, HIF_CE_DIR_RECV), 0);
    hif_nbuf *b = nbuf(0, 2048);
    ASSERT_EQ(g_hif_ops.recv_post(ctx_, 3, b), 0);
    /* The engine's STATUS entry 0: length 300, meta 0x55; HP = 1 entry. */
    uint8_t *st = ring(3, CE_RING_STATUS)->entries;
    st[2] = 300 & 0xFF;
    st[3] = 300 >> 8;
    st[12] = 0x55;
    hw_model::poke(hw_ce::dst_block(3) + hw_ce::R_STS_HP, 1 * 4);
    EXPECT_EQ(_HIF_CE_poll(3), 0);
    ASSERT_EQ(g_recv.size(), 1u);
    EXPECT_EQ(g_recv[0].buf, b);
    EXPECT_EQ(g_recv[0].len, 300u);
    EXPECT_EQ(g_recv[0].pipe, 3u);
}

TEST_F(HifCe, PostMovesDataUpToTheNext64ByteBoundary)
{
    ASSERT_EQ(g_hif_ops.pipe_setup(ctx_, 3, HIF_CE_DIR_RECV), 0);
    struct {
        uint32_t off, moved;
    } cases[] = {{8, 56}, {0, 0}, {63, 1}, {1, 63}};
    uint32_t posted = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.off);
        hif_nbuf *b = nbuf(c.off, 64 + 2048 + 64);
        uint8_t *before = b->data;
        b->next = b;
        ASSERT_EQ(g_hif_ops.recv_post(ctx_, 3, b), 0);
        EXPECT_EQ(b->data, before + c.moved);
        EXPECT_EQ((uintptr_t)b->data % 64, 0u);
        EXPECT_EQ(b->next, nullptr);
        const uint8_t *d = ring(3, CE_RING_DEST)->entries + 8 * posted;
        EXPECT_EQ(le32(d), (uint32_t)(uintptr_t)b->data);
        EXPECT_EQ((le32(d + 4) >> 20) & 0xFF, 3u);
        EXPECT_EQ(ring(3, CE_RING_DEST)->cookies[posted], (uint32_t)(uintptr_t)b);
        posted++;
    }
}

/* The engine writes whole 64-byte units: a buffer that does not own the
 * pipe maximum rounded up to 64 past its aligned start is refused. */
TEST_F(HifCe, PostRefusesABufferTheEngineCouldOverrun)
{
    ASSERT_EQ(g_hif_ops.pipe_setup(ctx_, 4, HIF_CE_DIR_RECV), 0);  /* maximum 256 */
    struct {
        const char *what;
        uint32_t off, cap;
        int rc;
    } cases[] = {
        {"aligned, exactly 256", 0, 256, 0},
        {"aligned, 255", 0, 255, HIF_CE_EINVAL},
        {"8 past, 256 + 56", 8, 256 + 56, 0},
        {"8 past, 256 + 55", 8, 256 + 55, HIF_CE_EINVAL},
        {"no end given", 0, 0, HIF_CE_EINVAL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        hif_nbuf *b = nbuf(c.off, c.cap);
        if (c.cap == 0)
            b->buf_end = nullptr;
        uint8_t *before = b->data;
        const uint32_t w = ring(4, CE_RING_DEST)->write_idx;
        EXPECT_EQ(g_hif_ops.recv_post(ctx_, 4, b), c.rc);
        if (c.rc != 0) {
            EXPECT_EQ(b->data, before);
            EXPECT_EQ(ring(4, CE_RING_DEST)->write_idx, w);
        } else {
            EXPECT_EQ(ring(4, CE_RING_DEST)->write_idx, (w + 1) & 7);
        }
    }
    EXPECT_EQ(pipe(4)->small_buf_cnt, 3u);
}

/* The host decides a transfer's length: 0 bytes (or more than the pipe
 * takes) is counted and the buffer goes back to the engine. */
TEST_F(HifCe, EmptyTransferIsCountedAndTheBufferReposted)
{
    ASSERT_EQ(g_hif_ops.pipe_setup(ctx_, 3, HIF_CE_DIR_RECV), 0);
    for (uint32_t len : {0u, 2049u}) {
        SCOPED_TRACE(len);
        hif_nbuf *b = nbuf(0, 2048);
        const uint32_t w = ring(3, CE_RING_DEST)->write_idx;
        hif_ce_recv_done(result(pipe(3), (uint32_t)(uintptr_t)b, len));
        EXPECT_TRUE(g_recv.empty());
        EXPECT_EQ(ring(3, CE_RING_DEST)->write_idx, (w + 1) & 7);
        EXPECT_EQ(ring(3, CE_RING_DEST)->cookies[w], (uint32_t)(uintptr_t)b);
    }
    EXPECT_EQ(pipe(3)->zero_len_cnt, 2u);
    EXPECT_EQ(pipe(3)->recv_cnt, 0u);
}

/* Receive buffers come back from more than one thread: at set-up complete
 * HTC's control thread hands a service its held buffers while the pipe's
 * owner already reposts the buffers of the first commands.  Posted from two
 * threads at once, every buffer still gets a descriptor of its own with its
 * cookie beside it, and HP covers exactly the buffers posted. */
TEST_F(HifCe, ReceiveBuffersPostedFromTwoThreadsAtOnceEachGetTheirOwnEntry)
{
    constexpr uint32_t kEntries = 256, kEach = (kEntries - 1) / 2, kRounds = 40;
    const plat_ce_pipe_req pipes[] = {{5, PLAT_CE_DIR_H2T, kEntries, 64, 0x10}};
    ASSERT_EQ(plat_ce_wlan_cfg_apply(pipes, 1, nullptr, 0), PLAT_CE_CFG_OK);
    std::vector<hif_nbuf *> bufs[2];
    for (auto &v : bufs)
        for (uint32_t i = 0; i < kEach; i++)
            v.push_back(nbuf(0, 64));
    for (uint32_t round = 0; round < kRounds; round++) {
        SCOPED_TRACE(round);
        ASSERT_EQ(g_hif_ops.pipe_setup(ctx_, 5, HIF_CE_DIR_RECV), 0);
        std::atomic<int> ready{0};
        auto post = [&](int t) {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            for (hif_nbuf *b : bufs[t])
                g_hif_ops.recv_post(ctx_, 5, b);
        };
        std::thread a(post, 0), b(post, 1);
        a.join();
        b.join();
        const ce_ring_ctx *r = ring(5, CE_RING_DEST);
        ASSERT_EQ(r->write_idx, 2 * kEach);
        EXPECT_EQ(hw_model::peek(hw_ce::dst_block(5) + hw_ce::R_HP), 2 * kEach * 2);
        std::set<uint32_t> seen;
        for (uint32_t i = 0; i < 2 * kEach; i++) {
            const hif_nbuf *c = reinterpret_cast<const hif_nbuf *>((uintptr_t)r->cookies[i]);
            ASSERT_NE(c, nullptr) << "entry " << i;
            EXPECT_EQ(le32(r->entries + 8 * i), (uint32_t)(uintptr_t)c->data) << "entry " << i;
            EXPECT_TRUE(seen.insert(r->cookies[i]).second) << "entry " << i << " holds a buffer twice";
        }
        g_hif_ops.pipe_shutdown(ctx_, 5);
        if (HasFailure())
            break;
    }
}

TEST_F(HifCe, SendDoneCookieCECEBEEFCallsNothing)
{
    ASSERT_EQ(g_hif_ops.pipe_setup(ctx_, 2, HIF_CE_DIR_SEND), 0);
    ASSERT_EQ(pipe(2)->shared, 0u);
    hif_ce_send_done(result(pipe(2), HIF_CE_COOKIE_NONE, 10));
    EXPECT_TRUE(g_sent.empty());
    hif_nbuf *b = nbuf(0, 64);
    hif_ce_send_done(result(pipe(2), (uint32_t)(uintptr_t)b, 10));
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].first, b);
    EXPECT_EQ(g_sent[0].second, &g_cb_arg);
    /* Not a completed entry: ignored, not counted. */
    ce_result bad = result(pipe(2), (uint32_t)(uintptr_t)b, 10);
    bad.status = 0x800;
    hif_ce_send_done(bad);
    EXPECT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(pipe(2)->send_done_cnt, 2u);
}

TEST_F(HifCe, SendWritesTheSourceDescriptor)
{
    ASSERT_EQ(g_hif_ops.pipe_setup(ctx_, 2, HIF_CE_DIR_SEND), 0);
    hif_nbuf *b = nbuf(0, 64);
    b->len = 48;
    ASSERT_EQ(g_hif_ops.send(ctx_, 2, b), 0);
    ASSERT_EQ(g_hif_ops.send(ctx_, 2, b), 0);
    const uint8_t *d = ring(2, CE_RING_SRC)->entries;
    EXPECT_EQ(le32(d), (uint32_t)(uintptr_t)b->data);
    EXPECT_EQ(le32(d + 4) >> 16, 48u);
    EXPECT_EQ(le32(d + 8), 0u);       /* send sequence 0 */
    EXPECT_EQ(le32(d + 16 + 8), 1u);  /* then 1 */
    EXPECT_EQ((le32(d + 12) >> 20) & 0xFF, 2u);
    EXPECT_EQ(pipe(2)->send_cnt, 2u);
    EXPECT_EQ(hw_model::peek(hw_ce::src_block(2) + hw_ce::R_HP), 2u * 4);
}

/* On a pipe that two threads send on, each completion goes to the ring of
 * the thread named in meta & 0x7F, and only there. */
TEST_F(HifCe, SharedPipeCompletionReachesTheSendersRing)
{
    ASSERT_EQ(g_hif_ops.pipe_setup(ctx_, 4, HIF_CE_DIR_SEND), 0);
    ASSERT_EQ(pipe(4)->shared, 1u);
    ring_if *r0 = pipe(4)->done_ring[0];
    ring_if *r1 = pipe(4)->done_ring[1];
    ASSERT_NE(r0, nullptr);
    ASSERT_NE(r1, nullptr);
    EXPECT_EQ(pipe(4)->done_ring[2], nullptr);
    hif_nbuf *b = nbuf(0, 64);
    hif_ce_send_done(result(pipe(4), (uint32_t)(uintptr_t)b, 10, 0x81));
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(ring_if_has_pending(r0), 0u);
    ASSERT_EQ(ring_if_has_pending(r1), 1u);
    uint32_t n = 1;
    const auto *e = static_cast<const ce_result *>(ring_if_peek(r1, &n));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->cookie, (uint32_t)(uintptr_t)b);
    EXPECT_EQ(e->meta, 0x81u);
    /* A thread with no ring on this pipe: counted, nothing written. */
    hif_ce_send_done(result(pipe(4), (uint32_t)(uintptr_t)b, 10, 0x05));
    EXPECT_EQ(pipe(4)->bad_meta_cnt, 1u);
}

/* A copy request whose caller's completion ring has no more free entries
 * than copies outstanding returns 2 and touches no ring. */
TEST_F(HifCe, CopyOnAFullCompletionRingReturns2AndChangesNothing)
{
    g_hif_ops.copy_pipes_setup();
    ASSERT_NE(pipe(6)->ce, nullptr);
    ASSERT_NE(pipe(8)->ce, nullptr);
    const uint32_t tid = WLAN_THREAD_ID_BE;
    ring_if *r = pipe(6)->done_ring[tid];
    ASSERT_NE(r, nullptr);
    uint32_t n = ring_if_num_free(r);
    ASSERT_NE(ring_if_reserve(r, &n), nullptr);
    ring_if_write(r, n, 0);
    ASSERT_EQ(ring_if_num_free(r), 0u);

    hif_nbuf *src = nbuf(0, 256);
    hif_nbuf *dst = nbuf(0, 256);
    const uint32_t sw = ring(6, CE_RING_SRC)->write_idx, dw = ring(6, CE_RING_DEST)->write_idx;
    int rc = -9;
    test_support::task t;
    t.start([&] {
        cmnos_thread_register_foreign(tid, "copy test");
        rc = hif_ce_copy((uint32_t)(uintptr_t)dst->data, (uint32_t)(uintptr_t)src->data, 64, 0, nullptr, 6,
                         nullptr);
    });
    t.join();
    EXPECT_EQ(rc, HIF_CE_BUSY);
    EXPECT_EQ(ring(6, CE_RING_SRC)->write_idx, sw);
    EXPECT_EQ(ring(6, CE_RING_DEST)->write_idx, dw);
    EXPECT_EQ(pipe(6)->copies_out, 0u);
    ring_if_reset(r);
}

TEST_F(HifCe, CopyWithRoomPostsBothHalves)
{
    g_hif_ops.copy_pipes_setup();
    hif_nbuf *src = nbuf(0, 256);
    hif_nbuf *dst = nbuf(0, 256);
    const uint32_t sw = ring(6, CE_RING_SRC)->write_idx, dw = ring(6, CE_RING_DEST)->write_idx;
    int rc = -9;
    test_support::task t;
    t.start([&] {
        cmnos_thread_register_foreign(WLAN_THREAD_ID_BE, "copy test");
        rc = hif_ce_copy((uint32_t)(uintptr_t)dst->data, (uint32_t)(uintptr_t)src->data, 64, 0, nullptr, 6,
                         nullptr);
    });
    t.join();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ring(6, CE_RING_SRC)->write_idx, (sw + 1) & 31);
    EXPECT_EQ(ring(6, CE_RING_DEST)->write_idx, (dw + 1) & 31);
    EXPECT_EQ(pipe(6)->copies_out, 1u);
    const uint8_t *s = ring(6, CE_RING_SRC)->entries + 16 * sw;
    EXPECT_EQ(le32(s + 8), (uint32_t)(WLAN_THREAD_ID_BE | 0x80));
}

/* The DMA copy service of engine 6: a copy with a completion record
 * posts both halves on pipe 6; the record's callback runs from the pipe's
 * completion path when the service hook reaps the engine's STATUS entry.
 * Another engine is refused. */
namespace {
struct dma_rec {
    ce_dma_compl hdr;
    uint32_t calls;
};
void dma_rec_done(ce_dma_compl *r) { reinterpret_cast<dma_rec *>(r)->calls++; }
}  // namespace

TEST_F(HifCe, EngineSixCopyRunsItsRecordFromTheCompletionPath)
{
    g_hif_ops.copy_pipes_setup();
    ASSERT_NE(ce_dma_copy_fn, nullptr) << "the copy pipes install the service";
    ASSERT_NE(ce_service_hook, nullptr);
    hif_nbuf *src = nbuf(0, 256);
    hif_nbuf *dst = nbuf(0, 256);
    dma_rec rec = {{nullptr, dma_rec_done}, 0};
    const uint32_t sw = ring(6, CE_RING_SRC)->write_idx, dw = ring(6, CE_RING_DEST)->write_idx;
    const uint32_t si = ring(6, CE_RING_STATUS)->read_idx;
    const uint32_t pending = ce_dma_pending();
    int rc = -9, other = -9;
    test_support::task t;
    t.start([&] {
        cmnos_thread_register_foreign(WLAN_THREAD_ID_BE, "copy test");
        rc = ce_dma_copy_fn((uint32_t)(uintptr_t)dst->data, (uint32_t)(uintptr_t)src->data, 4, 0, &rec.hdr, 6);
        other = ce_dma_copy_fn((uint32_t)(uintptr_t)dst->data, (uint32_t)(uintptr_t)src->data, 4, 0, &rec.hdr, 5);
    });
    t.join();
    ASSERT_EQ(rc, 0);
    EXPECT_NE(other, 0);
    EXPECT_EQ(ring(6, CE_RING_SRC)->write_idx, (sw + 1) & 31);
    EXPECT_EQ(ring(6, CE_RING_DEST)->write_idx, (dw + 1) & 31);
    EXPECT_EQ(ce_dma_pending(), pending + 1);
    EXPECT_EQ(rec.calls, 0u);

    /* The engine completes the copy: 4 bytes, the sender's meta. */
    uint8_t *st = ring(6, CE_RING_STATUS)->entries + 16 * si;
    const uint32_t w[4] = {0x100u | 4u << 16, 0, 0, WLAN_THREAD_ID_BE | 0x80u};
    memcpy(st, w, sizeof(w));
    hw_model::poke(hw_ce::dst_block(6) + hw_ce::R_STS_HP, (si + 1) * 4);
    test_support::task s;
    s.start([&] {
        cmnos_thread_register_foreign(WLAN_THREAD_ID_BE, "copy test");
        ce_service_hook(6);
    });
    s.join();
    EXPECT_EQ(rec.calls, 1u);
    EXPECT_EQ(ce_dma_pending(), pending);
}

/* Completions that arrive together each run their own record, in order:
 * draining the completion ring takes every entry once, none skipped. */
TEST_F(HifCe, EngineSixCompletionsArrivingTogetherEachRunTheirRecord)
{
    g_hif_ops.copy_pipes_setup();
    ASSERT_NE(ce_dma_copy_fn, nullptr);
    hif_nbuf *src = nbuf(0, 256);
    hif_nbuf *dst = nbuf(0, 256);
    dma_rec recs[3] = {{{nullptr, dma_rec_done}, 0}, {{nullptr, dma_rec_done}, 0}, {{nullptr, dma_rec_done}, 0}};
    const uint32_t si = ring(6, CE_RING_STATUS)->read_idx;
    const uint32_t pending = ce_dma_pending();
    test_support::task t;
    t.start([&] {
        cmnos_thread_register_foreign(WLAN_THREAD_ID_BE, "copy test");
        for (dma_rec &r : recs)
            ASSERT_EQ(ce_dma_copy_fn((uint32_t)(uintptr_t)dst->data, (uint32_t)(uintptr_t)src->data, 4, 0, &r.hdr, 6),
                      0);
    });
    t.join();
    /* The engine completes all three before the owner looks. */
    for (uint32_t k = 0; k < 3; k++) {
        uint8_t *st = ring(6, CE_RING_STATUS)->entries + 16 * ((si + k) & 31);
        const uint32_t w[4] = {0x100u | 4u << 16, 0, 0, WLAN_THREAD_ID_BE | 0x80u};
        memcpy(st, w, sizeof(w));
    }
    hw_model::poke(hw_ce::dst_block(6) + hw_ce::R_STS_HP, ((si + 3) & 31) * 4);
    test_support::task s;
    s.start([&] {
        cmnos_thread_register_foreign(WLAN_THREAD_ID_BE, "copy test");
        ce_service_hook(6);
    });
    s.join();
    for (const dma_rec &r : recs)
        EXPECT_EQ(r.calls, 1u);
    EXPECT_EQ(ce_dma_pending(), pending);
}

/* WLAN off: every pipe's engine is torn down, so no copy-engine interrupt
 * stays bound to a thread that was deleted. */
TEST_F(HifCe, StopTearsEveryEngineDown)
{
    ASSERT_EQ(g_hif_ops.pipe_setup(ctx_, 2, HIF_CE_DIR_SEND), 0);
    ASSERT_EQ(g_hif_ops.pipe_setup(ctx_, 3, HIF_CE_DIR_RECV), 0);
    ASSERT_EQ(ce_dev_count(), 2u);
    hif_stop(0);
    EXPECT_EQ(ce_dev_count(), 0u);
    EXPECT_EQ(ce_dev_get(2), nullptr);
    EXPECT_EQ(pipe(2)->ce, nullptr);
    EXPECT_EQ(hw_model::peek(hw_ce::CE_ROUTE_REG) & (0xFFFu << 15), 0u);
    /* And a new WLAN start sets the pipes up again. */
    ASSERT_EQ(g_hif_ops.pipe_setup(ctx_, 3, HIF_CE_DIR_RECV), 0);
    EXPECT_NE(pipe(3)->ce, nullptr);
}

TEST_F(HifCe, StartHookCreatesTheContext)
{
    const plat_ce_start_fn saved = ce_start_hook;
    hif_ce_start_register();
    EXPECT_EQ(ce_start_hook, &hif_ce_start);
    const plat_ce_config cfg = {};
    platform_ce(&cfg, nullptr);
    EXPECT_EQ(hif_ce_ctx_get(), ctx_);
    ce_start_hook = saved;
}

/* The child's exit hook: the assertion, then the send's last log record
 * and the copy engine's service count. */
void print_stuck(const uint8_t *rec, size_t len)
{
    plat_test::print_desc(rec, len);
    for (uint32_t i = wlan_log_mem_written(); i-- > 0;) {
        wlan_log_mem_rec r;
        if (!wlan_log_mem_read(i, &r))
            continue;
        if (strcmp(wlan_log_desc_at(r.desc_index)->fmt, "HIF send stuck, pipe:%d, attempts:%d, status:%d") == 0) {
            fprintf(stderr, "stuck pipe=%u attempts=%u status=%u\n", r.args[0], r.args[1], r.args[2]);
            break;
        }
    }
    hif_pipe *p = &hif_ce_ctx_get()->pipes[2];
    fprintf(stderr, "dsr=%u ring_full=%u sent=%u\n", p->ce->dsr_count, p->ring_full_cnt, (uint32_t)p->send_cnt);
}

void send_until_stop(hif_ctx *ctx, hif_nbuf *b, bool list)
{
    errPdInit();
    kora_sim::set_exit_hook(print_stuck);
    g_hif_ce_send_max_attempts = 150;
    /* The engine never takes an entry: 7 fit, the 8th waits for ever. */
    for (int i = 0; i < 7; i++)
        g_hif_ops.send(ctx, 2, b);
    if (list)
        g_hif_ops.send_list(ctx, 2, b);
    else
        g_hif_ops.send(ctx, 2, b);
    exit(0);
}

/* A host that stops draining: the send keeps its bound, then stops the
 * image, and the log names the pipe and the attempts first. */
TEST_F(HifCe, SendOnARingThatStaysFullLogsThenStops)
{
    EXPECT_EQ(g_hif_ce_send_max_attempts, 100100u);
    ASSERT_EQ(g_hif_ops.pipe_setup(ctx_, 2, HIF_CE_DIR_SEND), 0);
    hif_nbuf *b = nbuf(0, 64);
    b->len = 16;
    std::string rec = test_support::arm_exit_record();
    EXPECT_EXIT(send_until_stop(ctx_, b, false), testing::ExitedWithCode(3),
                "msg=<Assertion 0 failed> file=<hif_ce>\n"
                "stuck pipe=2 attempts=151 status=2\n"
                "dsr=151 ring_full=1 sent=7\n");
    (void)test_support::read_record(rec);
    rec = test_support::arm_exit_record();
    EXPECT_EXIT(send_until_stop(ctx_, b, true), testing::ExitedWithCode(3),
                "msg=<Assertion ce_ret == CE_SUCCESS failed> file=<hif_ce>\n"
                "stuck pipe=2 attempts=151 status=2\n");
    (void)test_support::read_record(rec);
}

/* A pipe the host's table leaves without a usable ring is refused at
 * set-up; the image goes on. */
TEST_F(HifCe, PipeWithoutAUsableRingIsRefused)
{
    const plat_ce_pipe_req pipes[] = {{5, PLAT_CE_DIR_T2H, 4, 2048, 0x10}, {7, PLAT_CE_DIR_T2H, 0, 0, 0x10}};
    ASSERT_EQ(plat_ce_wlan_cfg_apply(pipes, 2, nullptr, 0), PLAT_CE_CFG_OK);
    EXPECT_EQ(g_hif_ops.pipe_setup(ctx_, 5, HIF_CE_DIR_SEND), HIF_CE_EINVAL);
    EXPECT_EQ(g_hif_ops.pipe_setup(ctx_, 7, HIF_CE_DIR_RECV), HIF_CE_EINVAL);
    EXPECT_EQ(pipe(5)->ce, nullptr);
    EXPECT_EQ(ce_dev_get(5), nullptr);
    EXPECT_EQ(ce_dev_get(7), nullptr);
}

}  // namespace

/* A buffer list goes out as one transfer: every entry but the last carries
 * the gather bit, and the head pointer moves once, past the last. */
TEST_F(HifCe, BufferListSendGathersAndMovesTheHeadOnce)
{
    ASSERT_EQ(g_hif_ops.pipe_setup(ctx_, 2, HIF_CE_DIR_SEND), 0);
    hif_nbuf *a = nbuf(0, 64), *b = nbuf(0, 64), *c = nbuf(0, 64);
    a->len = 8, b->len = 16, c->len = 24;
    a->next = b, b->next = c, c->next = nullptr;
    const uint32_t hp0 = hw_model::peek(hw_ce::src_block(2) + hw_ce::R_HP);
    ASSERT_EQ(g_hif_ops.send_list(ctx_, 2, a), 0);
    const uint8_t *d = ring(2, CE_RING_SRC)->entries;
    const hif_nbuf *want[] = {a, b, c};
    for (uint32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const uint8_t *e = d + 16 * i;
        EXPECT_EQ(le32(e), (uint32_t)(uintptr_t)want[i]->data);
        EXPECT_EQ(le32(e + 4) >> 16, want[i]->len);
        EXPECT_EQ((le32(e + 4) & CE_SEND_GATHER) != 0, i < 2);
    }
    EXPECT_EQ(hw_model::peek(hw_ce::src_block(2) + hw_ce::R_HP), hp0 + 3u * 4);
}

/* The crash-time hook runs through the assertion hooks and dumps every
 * engine that is set up, and only those. */
TEST_F(HifCe, CrashHookDumpsEverySetUpEngine)
{
    ASSERT_EQ(g_hif_ops.pipe_setup(ctx_, 2, HIF_CE_DIR_SEND), 0);
    ASSERT_EQ(g_hif_ops.pipe_setup(ctx_, 3, HIF_CE_DIR_RECV), 0);
    memset(pipe(2)->dump, 0xEE, HIF_CE_DUMP_BYTES);
    memset(pipe(4)->dump, 0xEE, HIF_CE_DUMP_BYTES);
    const uint32_t before = ctx_->dump_count;
    cmnos_assert_hook_run();
    EXPECT_EQ(ctx_->dump_count - before, 2u);
    std::vector<uint8_t> want(HIF_CE_DUMP_BYTES);
    ASSERT_EQ(ce_coredump(2, want.data(), HIF_CE_DUMP_BYTES), CE_SUCCESS);
    EXPECT_EQ(memcmp(pipe(2)->dump, want.data(), HIF_CE_DUMP_BYTES), 0);
    EXPECT_EQ(pipe(4)->dump[0], 0xEE); /* pipe 4 was never set up */
}

/* ---- waited copies, on cmnos threads -------------------------------------------------- */

namespace {

/* A copy a test thread makes when its copy row runs, and what it got. */
struct copy_job {
    uint64_t dst = 0, src = 0;
    uint32_t len = 0, flags = 0;
    int rc = -9;
    uint64_t val = 0;
};
copy_job g_jobs[CMNOS_THREAD_MAX_THREADS];
kora_sem_t g_job_done[CMNOS_THREAD_MAX_THREADS];
constexpr uint32_t kCopyBit = 20;

uint32_t copy_row(void *)
{
    const uint32_t id = cmnos_thread_get_current_id();
    copy_job &j = g_jobs[id];
    j.rc = hif_ce_copy(j.dst, j.src, j.len, j.flags, nullptr, HIF_CE_COPY_PIPE_A, &j.val);
    kora_sem_up(&g_job_done[id]);
    return 0;
}

/* The copy pipes on the real driver, with cmnos threads that make their
 * copies from a signal row: pipe 6's owner ("WLAN BE") and a thread that
 * is not its owner ("WLAN OFFLOADS").  The test plays the engine by
 * writing STATUS entries and moving the ring's head. */
class HifCeWaitedCopy : public HifCe {
protected:
    static constexpr uint32_t kOwner = WLAN_THREAD_ID_BE;
    static constexpr uint32_t kOther = WLAN_THREAD_ID_OFFLOADS;

    void SetUp() override
    {
        HifCe::SetUp();
        timer_client_user_init();
        kora_mutex_init(&thr_test::g_filter_lock);
        cmnos_thread_deinit_filter_set(thr_test::filter_lock, thr_test::filter_pass);
        kora_sem_init(&thr_test::g_block_entered, 0);
        /* Signal 7 is pipe 6's completion-ring signal and the helpers'
         * blocker row: the row must pass straight through. */
        kora_sem_init(&thr_test::g_block_release, 1000);
        virtual_clock_ = kora_sim::virtual_clock();
        kora_sim::set_virtual_clock(false);
        const uint32_t ids[] = {kOwner, kOther};
        cmnos_threads_init(2);
        for (uint32_t id : ids) {
            thr_test::g_defs[id] = thr_test::thread_def{};
            thr_test::g_defs[id].id = id;
            thr_test::g_defs[id].name = id == kOwner ? "WLAN BE" : "WLAN OFFLOADS";
            thr_test::g_defs[id].own = {{kCopyBit, copy_row, nullptr}};
            g_jobs[id] = copy_job{};
            kora_sem_init(&g_job_done[id], 0);
            cmnos_thread_create(thr_test::g_defs[id].name, id, 100, 2048, thr_test::thread_init, 0, 0);
        }
        cmnos_threads_start_wait();
        /* With its owner running, the pipe is reaped by that thread. */
        g_hif_ops.copy_pipes_setup();
        ASSERT_EQ(pipe(6)->owner, kOwner);
        src_ = nbuf(0, 256);
        dst_ = nbuf(0, 256);
        base_ = ring(6, CE_RING_STATUS)->read_idx;
        ASSERT_EQ(ring(6, CE_RING_DEST)->write_idx, base_);
    }
    void TearDown() override
    {
        cmnos_threads_delete();
        kora_sim::set_virtual_clock(virtual_clock_);
        HifCe::TearDown();
    }
    /* Starts thread id's copy of len bytes with these flags. */
    void start_copy(uint32_t id, uint32_t len, uint32_t flags)
    {
        copy_job &j = g_jobs[id];
        j.dst = (uint32_t)(uintptr_t)dst_->data;
        j.src = (uint32_t)(uintptr_t)src_->data;
        j.len = len;
        j.flags = flags;
        j.rc = -9;
        j.val = 0;
        const uint32_t posted = ring(6, CE_RING_SRC)->write_idx;
        cmnos_thread_signal_raise(cmnos_thread_get_by_id(id)->sig, kCopyBit);
        /* Wait until the copy has been posted (or refused). */
        for (int i = 0; i < 2000 && ring(6, CE_RING_SRC)->write_idx == posted; i++)
            test_support::real_sleep_ms(1);
    }
    /* The engine completes STATUS entry i: the copy's length, its meta and
     * a 48-bit value; the head moves past it. */
    void complete(uint32_t k, uint32_t len, uint32_t meta, uint64_t value)
    {
        const uint32_t i = base_ + k;
        uint8_t *st = ring(6, CE_RING_STATUS)->entries + 16 * i;
        memset(st, 0, 16);
        const uint32_t w[4] = {0x100u | len << 16, (uint32_t)value, (uint32_t)(value >> 32) & 0xFFFF, meta};
        memcpy(st, w, sizeof(w));
        hw_model::poke(hw_ce::dst_block(6) + hw_ce::R_STS_HP, (i + 1) * 4);
    }
    bool done(uint32_t id, uint32_t ms)
    {
        return kora_sem_down_timeout(&g_job_done[id], kora_us_to_ticks(ms * 1000ull)) == KORA_EOK;
    }

    hif_nbuf *src_ = nullptr, *dst_ = nullptr;
    uint32_t base_ = 0; /* the STATUS ring's next entry when the test starts */
    bool virtual_clock_ = false;
};

/* The owner waits by polling the STATUS ring: an asynchronous copy's
 * result it meets goes to that thread's completion ring, another thread's
 * waited result wakes that thread with the value, and its own result ends
 * the wait with its value. */
TEST_F(HifCeWaitedCopy, OwnerPollsUntilItsOwnResultAndHandsOnTheOthers)
{
    const uint32_t wait_value = HIF_CE_COPY_WAIT | HIF_CE_COPY_VALUE;
    const uint32_t meta_wait = 0x80 | 0x200;
    ring_if *be_ring = pipe(6)->done_ring[kOwner];
    ASSERT_NE(be_ring, nullptr);

    /* Entry 0: an asynchronous copy of the owner's, still outstanding. */
    start_copy(kOwner, 32, 0);
    ASSERT_TRUE(done(kOwner, 5000));
    ASSERT_EQ(g_jobs[kOwner].rc, HIF_CE_OK);
    ASSERT_EQ(pipe(6)->copies_out, 1u);
    /* Entry 1: the other thread waits; entry 2: the owner waits. */
    start_copy(kOther, 48, wait_value);
    start_copy(kOwner, 64, wait_value);
    EXPECT_FALSE(done(kOwner, 20)) << "the owner returned before its result";

    complete(0, 32, kOwner | 0x80, 0);
    complete(1, 48, kOther | meta_wait, 0x123456789ABCull);
    ASSERT_TRUE(done(kOther, 5000)) << "the other thread was not woken";
    EXPECT_EQ(g_jobs[kOther].rc, HIF_CE_OK);
    EXPECT_EQ(g_jobs[kOther].val, 0x123456789ABCull);
    EXPECT_FALSE(done(kOwner, 20)) << "the owner returned on another thread's result";

    complete(2, 64, kOwner | meta_wait, 0xFEDCBA987654ull);
    ASSERT_TRUE(done(kOwner, 5000));
    EXPECT_EQ(g_jobs[kOwner].rc, HIF_CE_OK);
    EXPECT_EQ(g_jobs[kOwner].val, 0xFEDCBA987654ull);
    /* The asynchronous result went to the owner's completion ring. */
    EXPECT_EQ(pipe(6)->copies_out, 0u);
    EXPECT_EQ(ring_if_has_pending(be_ring), 1u);
    ring_if_reset(be_ring);
}

/* A thread that is not the owner waits for the notification: without one
 * it gives up after its wait with -1, and a value of another copy (other
 * length) is not taken as its own. */
TEST_F(HifCeWaitedCopy, OtherThreadTimesOutAndTakesOnlyItsOwnValue)
{
    start_copy(kOther, 48, HIF_CE_COPY_WAIT | HIF_CE_COPY_VALUE);
    ASSERT_TRUE(done(kOther, 5000)) << "the wait did not end";
    EXPECT_EQ(g_jobs[kOther].rc, HIF_CE_ETIMEOUT);

    start_copy(kOther, 48, HIF_CE_COPY_WAIT | HIF_CE_COPY_VALUE);
    /* The completion path reads a waited result of 40 bytes for this
     * thread, at the copy's address. */
    ce_result r = result(pipe(6), 0, 40, kOther | 0x80 | 0x200);
    r.flags = 0x100;
    r.addr_lo = (uint32_t)(uintptr_t)dst_->data;
    r.val_lo = 0x42;
    hif_ce_copy_done(r);
    ASSERT_TRUE(done(kOther, 5000));
    EXPECT_EQ(g_jobs[kOther].rc, HIF_CE_OK);
    EXPECT_EQ(g_jobs[kOther].val, 0u);
}

}  // namespace
