// HIF over the PCIe radio's copy engines: pipe configuration (no engine
// for a pipe without a servicing thread, the first configuration kept),
// the operations it does not support, its installation and association
// checks, and the routing of receive and send completions: to the upper
// layer, to nothing for the marker context, through the per-thread rings,
// and the bit-9 form; a host's empty receive is dropped and reposted; a
// chain goes as one gathered transfer, whole or not at all, and stays
// whole in the ring when two threads send on the pipe at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "kora/kora.h"
#include "pcie_radio/platform/ce/platform_ce.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram_testing.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/platform/hif/hif_ce.h"
#include "pcie_radio/platform/hif/hif_ce_testing.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/platform_init.h"
#include "tests/support/pcie_assert.h"
#include "tests/support/pcie_ce.h"

namespace {

alignas(64) uint8_t g_mem[4][0x20000];

void arenas()
{
    cmnos_allocram_reset();
    for (uint32_t i = 0; i < 4; i++)
        cmnos_allocram_arena_init(g_mem[i], sizeof g_mem[i], i | (2u << CMNOS_ALLOCRAM_ATTR_CLASS_SHIFT));
}

struct recv_seen {
    uint32_t calls = 0;
    uint32_t pipe = 0xFF, zero = 0xFF;
    hif_buf *buf = nullptr;
    void *ctx = nullptr;
} g_recv;
void on_recv(uint32_t pipe, uint32_t zero, hif_buf *buf, void *ctx)
{
    g_recv.calls++;
    g_recv = {g_recv.calls, pipe, zero, buf, ctx};
}
uint32_t g_sent_done;
hif_buf *g_sent_buf;
void on_sent(hif_buf *buf, void *) { g_sent_done++, g_sent_buf = buf; }

struct PcieHif : ::testing::Test {
    void SetUp() override
    {
        pcie_ce::up();
        arenas();
        hif_ce_reset();
        plat_ce_defaults_load();
        plat_host_if_type = HIF_PLAT_TYPE_CE;
        hif_module_install();
        pipecfg_module_install();
        g_recv = {};
        g_sent_done = 0;
        g_sent_buf = nullptr;
    }
    void TearDown() override
    {
        if (hif_ce_ops.shutdown != nullptr)
            hif_ce_ops.shutdown(hif_ce_ops.get_inst());
        hif_ce_reset();
        plat_host_if_type = 0;
        pcie_ce::down();
    }
    hif_inst *h() { return hif_ce_ops.get_inst(); }
};

ce_result completion(hif_pipe_rec *p, uint32_t cookie, uint32_t bytes)
{
    ce_result r{};
    r.status = 1;
    r.arg = (uint32_t)(uintptr_t)p;
    r.cookie = cookie;
    r.bytes_xferd = bytes;
    return r;
}

TEST_F(PcieHif, APipeWithoutAServicingThreadGetsNoEngineAndASecondConfigurationKeepsTheFirst)
{
    plat_ce_cfg.thread[4] = 10;
    hif_ce_ops.pipe_config(h(), 4, HIF_PIPE_F_RECV);
    EXPECT_EQ(h()->pipe[4].ce, nullptr);
    EXPECT_EQ(ce_dev_get(4), nullptr);
    EXPECT_EQ(h()->pipe[4].no_intr, 1u);

    hif_ce_ops.pipe_config(h(), 0, HIF_PIPE_F_RECV);
    ce_handle first = h()->pipe[0].ce;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ce_dev_get(0), first);
    EXPECT_EQ(first->msi_data, 0x4Eu) << "its MSI through the interrupt engine";
    EXPECT_EQ(h()->pipe[0].sig_mask, 1ull << 1) << "pipe 0's copy-engine signal";
    EXPECT_EQ(hif_ce_ops.pipe_max_msg(h(), 0), 2048u);
    hif_ce_ops.pipe_config(h(), 0, HIF_PIPE_F_SEND);
    EXPECT_EQ(h()->pipe[0].ce, first);
    EXPECT_EQ(h()->pipe[0].flags, HIF_PIPE_F_RECV);

    hif_ce_ops.pipe_deinit(h(), 0);
    EXPECT_EQ(ce_dev_get(0), nullptr);
    hif_ce_ops.pipe_config(h(), 0, HIF_PIPE_F_SEND);
    EXPECT_NE(h()->pipe[0].ce, nullptr) << "a deinitialised pipe configures again";
}

TEST_F(PcieHif, TheReceiveCallbackGetsPipeZeroBufferAndContextAndAnEmptyReceiveIsDroppedAndReposted)
{
    int ctx_word = 0;
    const hif_cb_words up = {on_sent, on_recv, &ctx_word};
    hif_ce_ops.register_cb(h(), &up);
    hif_ce_ops.pipe_config(h(), 3, HIF_PIPE_F_RECV);
    hif_pipe_rec *p = &h()->pipe[3];
    alignas(8) static uint8_t data[64];
    hif_buf b{};
    b.data = data;
    b.buf_end = data + sizeof data;

    _HIF_CE_status_cb(completion(p, (uint32_t)(uintptr_t)&b, 17));
    EXPECT_EQ(g_recv.calls, 1u);
    EXPECT_EQ(g_recv.pipe, 3u);
    EXPECT_EQ(g_recv.zero, 0u);
    EXPECT_EQ(g_recv.buf, &b);
    EXPECT_EQ(g_recv.ctx, &ctx_word);
    EXPECT_EQ(b.len, 17u);
    EXPECT_EQ(p->received, 1u);

    /* Buffers for the reposts need a region the engine reaches. */
    mem_region_tbl[REGION_HRAM] = {(uint32_t)(uintptr_t)data, 0x4BE00000ull, sizeof data, 0, 0, 0, 0, "HRAM"};
    uint32_t free_before = 0;
    ce_get_free_entries(p->ce, &free_before, CE_RING_DEST);
    hif_buf chained{};
    chained.data = data;
    chained.buf_end = data + sizeof data;
    chained.next = &b;
    struct drop_case {
        const char *what;
        uint32_t cookie;
        uint32_t bytes;
        bool reposted;
    } cases[] = {
        {"zero length", (uint32_t)(uintptr_t)&b, 0, true},
        {"no buffer", 0, 12, false},
        {"chained", (uint32_t)(uintptr_t)&chained, 12, true},
    };
    uint32_t reposts = 0;
    for (const drop_case &c : cases) {
        SCOPED_TRACE(c.what);
        _HIF_CE_status_cb(completion(p, c.cookie, c.bytes));
        EXPECT_EQ(g_recv.calls, 1u) << "nothing reaches the upper layer";
        reposts += c.reposted ? 1 : 0;
        uint32_t free_now = 0;
        ce_get_free_entries(p->ce, &free_now, CE_RING_DEST);
        EXPECT_EQ(free_before - free_now, reposts);
    }
    EXPECT_EQ(p->dropped, 3u);
    EXPECT_EQ(chained.next, nullptr);
    mem_region_tbl[REGION_HRAM] = {};
}

/* A receive buffer given back to a pipe whose ring is full (as one given
 * back late, after HTC posted the pipe anew) or that has no receive ring
 * is refused with the engine's error for the caller to keep, and the image
 * goes on. */
TEST_F(PcieHif, ABufferGivenBackToAFullReceiveRingIsRefusedNotFatal)
{
    hif_ce_ops.pipe_config(h(), 3, HIF_PIPE_F_RECV);
    hif_pipe_rec *p = &h()->pipe[3];
    ASSERT_NE(p->ce, nullptr);
    alignas(8) static uint8_t data[64];
    mem_region_tbl[REGION_HRAM] = {(uint32_t)(uintptr_t)data, 0x4BE00000ull, sizeof data, 0, 0, 0, 0, "HRAM"};
    static hif_buf bufs[4096];
    uint32_t free_entries = 0;
    ce_get_free_entries(p->ce, &free_entries, CE_RING_DEST);
    ASSERT_GT(free_entries, 0u);
    ASSERT_LT(free_entries, 4096u);
    for (uint32_t i = 0; i < free_entries; i++) {
        bufs[i] = hif_buf{};
        bufs[i].data = data;
        bufs[i].buf_end = data + sizeof data;
        ASSERT_EQ(_HIF_CE_return_recv_buf(h(), 3, &bufs[i]), CE_SUCCESS) << i;
    }
    hif_buf late{};
    late.data = data;
    late.buf_end = data + sizeof data;
    EXPECT_EQ(_HIF_CE_return_recv_buf(h(), 3, &late), CE_ERR_RING_FULL);
    ce_get_free_entries(p->ce, &free_entries, CE_RING_DEST);
    EXPECT_EQ(free_entries, 0u);
    /* A pipe without a receive ring (a send pipe, or one being torn down)
     * refuses it the same way. */
    hif_ce_ops.pipe_config(h(), 2, HIF_PIPE_F_SEND);
    ASSERT_NE(h()->pipe[2].ce, nullptr);
    EXPECT_EQ(_HIF_CE_return_recv_buf(h(), 2, &late), CE_ERR_NOT_INIT);
    mem_region_tbl[REGION_HRAM] = {};
}

TEST_F(PcieHif, SendCompletionsReachTheCallbackNothingForTheMarkerAndThreadRingsByContext)
{
    const hif_cb_words up = {on_sent, on_recv, nullptr};
    hif_ce_ops.register_cb(h(), &up);
    hif_ce_ops.pipe_config(h(), 2, HIF_PIPE_F_SEND);
    hif_pipe_rec *p2 = &h()->pipe[2];
    hif_buf b{};
    _HIF_CE_send_done_default(completion(p2, (uint32_t)(uintptr_t)&b, 5));
    EXPECT_EQ(g_sent_done, 1u);
    EXPECT_EQ(g_sent_buf, &b);
    _HIF_CE_send_done_default(completion(p2, HIF_CE_CTX_NONE, 5));
    EXPECT_EQ(g_sent_done, 1u) << "the marker context calls nothing";
    EXPECT_EQ(p2->completions, 2u);

    /* A sending pipe whose row names threads 1 and 2: one ring each. */
    plat_ce_cfg.pipe[5].flags = 0x60;
    plat_ce_cfg.thread[5] = 10;
    hif_ce_ops.pipe_config(h(), 5, HIF_PIPE_F_SEND);
    hif_pipe_rec *p5 = &h()->pipe[5];
    ASSERT_EQ(p5->mt, 1u);
    ASSERT_NE(p5->ring[1], nullptr);
    ASSERT_NE(p5->ring[2], nullptr);
    EXPECT_EQ(p5->ring[0], nullptr);
    _HIF_CE_send_done_default(completion(p5, 0x80u | 2u, 9));
    EXPECT_EQ(ring_if_num_used(p5->ring[2]), 1u) << "the low seven bits name thread 2";
    EXPECT_EQ(ring_if_num_used(p5->ring[1]), 0u);
    EXPECT_EQ(g_sent_done, 1u);

    ce_result r = completion(p5, (1u << 9) | 12u, 0);
    r.flags = 1;
    r.w3 = 5;
    r.addr_lo = 0x1234;
    r.val_lo = 0x77;
    _HIF_CE_send_done_default(r);
    EXPECT_EQ(h()->last_copy.ce_id[0], 5u);
    EXPECT_EQ(h()->last_copy.ce_id[1], 5u);
    EXPECT_EQ(h()->last_copy.value, 0x1234u);
    EXPECT_EQ(h()->last_copy.value2, 0x77u);
    EXPECT_EQ(p5->completions, 2u);
}

/* A chain (a message whose credit trailer HTC put into a buffer of its
 * own) goes as one transfer: every buffer posted, all but the last as
 * gather entries, which complete with no buffer, the last with the chain's
 * first, so the sender gets the chain back once.  A ring without room for
 * the whole chain refuses it and holds none of it. */
TEST_F(PcieHif, AChainGoesAsOneGatheredTransferAndCompletesOnceOrNotAtAll)
{
    const hif_cb_words up = {on_sent, on_recv, nullptr};
    hif_ce_ops.register_cb(h(), &up);
    hif_ce_ops.pipe_config(h(), 2, HIF_PIPE_F_SEND);
    hif_pipe_rec *tx = &h()->pipe[2];
    ASSERT_NE(tx->ce, nullptr);
    alignas(8) static uint8_t data[96];
    mem_region_tbl[REGION_HRAM] = {(uint32_t)(uintptr_t)data, 0x4BE00000ull, sizeof data, 0, 0, 0, 0, "HRAM"};
    hif_buf msg{}, trailer{};
    msg.data = data;
    msg.buf_end = data + 64;
    msg.len = 60;
    trailer.data = data + 64;
    trailer.buf_end = data + sizeof data;
    trailer.len = 8;
    msg.next = &trailer;
    ce_ring_ctx *src = tx->ce->ring[CE_RING_SRC];
    ASSERT_NE(src, nullptr);
    uint32_t before = 0, after = 0;
    ASSERT_EQ(ce_get_free_entries(tx->ce, &before, CE_RING_SRC), CE_SUCCESS);
    const uint32_t at = src->write_idx;
    ASSERT_EQ(_HIF_CE_send_buffer(h(), 2, &msg), CE_SUCCESS);
    ASSERT_EQ(ce_get_free_entries(tx->ce, &after, CE_RING_SRC), CE_SUCCESS);
    ASSERT_EQ(before - after, 2u) << "both buffers of the chain are posted";
    const uint32_t second = (at + 1) % src->nentries;
    const uint8_t *e0 = src->entries + at * src->entry_size, *e1 = src->entries + second * src->entry_size;
    EXPECT_NE(ce_entry_word(e0, 1) & CE_SEND_GATHER, 0u) << "the first waits for the rest of the transfer";
    EXPECT_EQ(ce_entry_word(e1, 1) & CE_SEND_GATHER, 0u) << "the last ends it";
    ASSERT_NE(src->cookies, nullptr);
    /* The completions, in ring order: the sender hears of the chain once,
     * when its last buffer is done. */
    _HIF_CE_send_done_default(completion(tx, src->cookies[at], 60));
    EXPECT_EQ(g_sent_done, 0u);
    _HIF_CE_send_done_default(completion(tx, src->cookies[second], 8));
    EXPECT_EQ(g_sent_done, 1u);
    EXPECT_EQ(g_sent_buf, &msg);

    /* Room for one entry only: the chain is refused whole. */
    std::vector<hif_buf> singles(after > 1 ? after - 1 : 0);
    for (hif_buf &b : singles) {
        b.data = data;
        b.buf_end = data + 64;
        b.len = 4;
        ASSERT_EQ(_HIF_CE_send_buffer(h(), 2, &b), CE_SUCCESS);
    }
    uint32_t left = 0;
    ASSERT_EQ(ce_get_free_entries(tx->ce, &left, CE_RING_SRC), CE_SUCCESS);
    ASSERT_EQ(left, 1u);
    const uint32_t w = src->write_idx;
    msg.next = &trailer;
    EXPECT_EQ(_HIF_CE_send_buffer(h(), 2, &msg), CE_ERR_RING_FULL);
    EXPECT_EQ(src->write_idx, w);
    EXPECT_EQ(src->gather_len, 0u) << "no part of it waits in the ring for a rest";
    mem_region_tbl[REGION_HRAM] = {};
}

/* Two threads send on one pipe at once, chains and single buffers, until
 * the ring is full: in the ring each chain's gather entry is followed by
 * its own last buffer, and no chain is left in part, however the two
 * senders met. */
TEST_F(PcieHif, ChainsFromTwoSendersOnOnePipeStayWholeInTheRing)
{
    constexpr uint32_t kChains = 64, kSlot = 128, kRounds = 200;
    alignas(8) static uint8_t data[2][kChains][kSlot];
    constexpr uint64_t kPhys = 0x4BE00000ull;
    mem_region_tbl[REGION_HRAM] = {(uint32_t)(uintptr_t)data, kPhys, sizeof data, 0, 0, 0, 0, "HRAM"};
    const hif_cb_words up = {on_sent, on_recv, nullptr};
    hif_ce_ops.register_cb(h(), &up);
    static hif_buf bufs[2][kChains][2];
    uint32_t checked = 0;
    for (uint32_t round = 0; round < kRounds; round++) {
        hif_ce_ops.pipe_config(h(), 2, HIF_PIPE_F_SEND);
        hif_pipe_rec *tx = &h()->pipe[2];
        ASSERT_NE(tx->ce, nullptr);
        ce_ring_ctx *src = tx->ce->ring[CE_RING_SRC];
        ASSERT_NE(src, nullptr);
        const uint32_t at = src->write_idx;
        std::atomic<uint32_t> ready{0};
        auto sender = [&](uint32_t who) {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            for (uint32_t c = 0; c < kChains; c++) {
                hif_buf &msg = bufs[who][c][0], &tail = bufs[who][c][1];
                msg = {};
                tail = {};
                msg.data = data[who][c];
                msg.buf_end = data[who][c] + 64;
                msg.len = 60;
                /* The second sender sends every other message alone. */
                const bool chain = who == 0 || (c & 1u) == 0;
                if (chain) {
                    tail.data = data[who][c] + 64;
                    tail.buf_end = data[who][c] + kSlot;
                    tail.len = 8;
                    msg.next = &tail;
                }
                if (_HIF_CE_send_buffer(h(), 2, &msg) == CE_ERR_RING_FULL && !chain)
                    return;
            }
        };
        std::thread a(sender, 0u), b(sender, 1u);
        a.join();
        b.join();
        const uint32_t end = src->write_idx;
        EXPECT_EQ(src->gather_len, 0u) << "round " << round << ": a chain waits in the ring for its rest";
        for (uint32_t i = at; i != end; i = (i + 1) % src->nentries) {
            const uint8_t *e = src->entries + i * src->entry_size;
            if ((ce_entry_word(e, 1) & CE_SEND_GATHER) == 0)
                continue;
            const uint32_t n = (i + 1) % src->nentries;
            ASSERT_NE(n, end) << "round " << round << ": a chain ends the ring in part";
            const uint8_t *next = src->entries + n * src->entry_size;
            ASSERT_EQ(ce_entry_word(next, 0), ce_entry_word(e, 0) + 64)
                << "round " << round << ": another send came between a chain's buffers";
            ASSERT_EQ(ce_entry_word(next, 1) & CE_SEND_GATHER, 0u);
            checked++;
        }
        hif_ce_ops.pipe_deinit(h(), 2);
    }
    EXPECT_GT(checked, kRounds) << "chains went into the ring";
    mem_region_tbl[REGION_HRAM] = {};
}

/* A send-done callback that holds the poll calling it until released. */
std::atomic<uint32_t> g_held_calls, g_hold_release;
void on_sent_held(hif_buf *, void *)
{
    if (g_held_calls.fetch_add(1) == 0)
        while (g_hold_release.load() == 0)
            std::this_thread::yield();
}

/* A send or a receive buffer given back while the platform thread takes
 * the pipe down (its threads still run) is refused with the engine's
 * not-ready error and leaves the engine, whose ring locks go with it,
 * alone; the hold it took is let go. */
TEST_F(PcieHif, ASendOrABufferGivenBackToAPipeBeingTakenDownIsRefusedAndHoldsNothing)
{
    hif_ce_ops.pipe_config(h(), 3, HIF_PIPE_F_RECV);
    hif_ce_ops.pipe_config(h(), 2, HIF_PIPE_F_SEND);
    hif_pipe_rec *rx = &h()->pipe[3], *tx = &h()->pipe[2];
    ASSERT_NE(rx->ce, nullptr);
    ASSERT_NE(tx->ce, nullptr);
    alignas(8) static uint8_t data[64];
    mem_region_tbl[REGION_HRAM] = {(uint32_t)(uintptr_t)data, 0x4BE00000ull, sizeof data, 0, 0, 0, 0, "HRAM"};
    hif_buf b{};
    b.data = data;
    b.buf_end = data + sizeof data;
    b.len = 8;
    uint32_t rx_free = 0, tx_free = 0;
    ce_get_free_entries(rx->ce, &rx_free, CE_RING_DEST);
    ce_get_free_entries(tx->ce, &tx_free, CE_RING_SRC);
    __atomic_store_n(&rx->going, 1u, __ATOMIC_SEQ_CST);
    __atomic_store_n(&tx->going, 1u, __ATOMIC_SEQ_CST);
    EXPECT_EQ(_HIF_CE_return_recv_buf(h(), 3, &b), CE_ERR_NOT_INIT);
    EXPECT_EQ(_HIF_CE_send_buffer(h(), 2, &b), CE_ERR_NOT_INIT);
    uint32_t n = 0;
    ce_get_free_entries(rx->ce, &n, CE_RING_DEST);
    EXPECT_EQ(n, rx_free);
    ce_get_free_entries(tx->ce, &n, CE_RING_SRC);
    EXPECT_EQ(n, tx_free);
    EXPECT_EQ(rx->polls_in, 0u);
    EXPECT_EQ(tx->polls_in, 0u);
    /* Running again, both go to the engine. */
    __atomic_store_n(&rx->going, 0u, __ATOMIC_SEQ_CST);
    __atomic_store_n(&tx->going, 0u, __ATOMIC_SEQ_CST);
    EXPECT_EQ(_HIF_CE_return_recv_buf(h(), 3, &b), CE_SUCCESS);
    ce_get_free_entries(rx->ce, &n, CE_RING_DEST);
    EXPECT_EQ(n, rx_free - 1);
    EXPECT_EQ(rx->polls_in, 0u);
    mem_region_tbl[REGION_HRAM] = {};
}

TEST_F(PcieHif, ADeinitWaitsForThePollRunningOnThePipeAndThePollFinishesItsRing)
{
    g_held_calls = 0;
    g_hold_release = 0;
    const hif_cb_words up = {on_sent_held, on_recv, nullptr};
    hif_ce_ops.register_cb(h(), &up);
    plat_ce_cfg.pipe[5].flags = 0x60;
    plat_ce_cfg.thread[5] = 10;
    hif_ce_ops.pipe_config(h(), 5, HIF_PIPE_F_SEND);
    hif_pipe_rec *p5 = &h()->pipe[5];
    ASSERT_NE(p5->ring[1], nullptr);
    _HIF_CE_send_done_default(completion(p5, 0x80u | 1u, 9));
    _HIF_CE_send_done_default(completion(p5, 0x100u | 1u, 9));
    ASSERT_EQ(ring_if_num_used(p5->ring[1]), 2u);

    if (!__atomic_load_n(&cmnos_thread_key_ready, __ATOMIC_ACQUIRE)) {
        ASSERT_EQ(kora_tls_create_key(&cmnos_thread_key, nullptr), KORA_EOK);
        __atomic_store_n(&cmnos_thread_key_ready, 1u, __ATOMIC_RELEASE);
    }
    /* The poll runs as WLAN thread 1 and is held in its first callback
     * while the platform thread takes the pipe down. */
    std::thread poller([] {
        cmnos_thread_blk me{};
        me.thread_id = 1;
        kora_tls_set_specific(cmnos_thread_key, &me);
        (void)_HIF_CE_poll(5);
        kora_tls_set_specific(cmnos_thread_key, nullptr);
    });
    while (g_held_calls.load() == 0)
        std::this_thread::yield();
    std::atomic<bool> deinit_done{false};
    std::thread platform([&] {
        hif_ce_ops.pipe_deinit(h(), 5);
        deinit_done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(deinit_done.load()) << "the deinit waits while the poll holds the pipe";
    g_hold_release = 1;
    poller.join();
    platform.join();
    EXPECT_TRUE(deinit_done.load());
    EXPECT_EQ(g_held_calls.load(), 2u) << "the held poll delivered both completions of its ring";
    EXPECT_EQ(p5->ring[1], nullptr) << "the pipe is down";
    EXPECT_EQ(_HIF_CE_poll(5), 0) << "a poll of the pipe taken down does nothing";
}

TEST_F(PcieHif, TheInstanceRegistersAContextSaveThatCopiesEveryStartedPipesEngine)
{
    hif_ce_ops.pipe_config(h(), 0, HIF_PIPE_F_RECV);
    hif_ce_ops.pipe_config(h(), 2, HIF_PIPE_F_SEND);
    for (uint32_t pipe : {0u, 2u, 3u})
        memset(h()->pipe[pipe].ce_ctx, 0xA5, sizeof(ce_dev_ctx));
    const uint32_t before = hif_ce_ctx_saves;
    plat_ctx_save_run();
    EXPECT_EQ(hif_ce_ctx_saves, before + 1);
    for (uint32_t pipe : {0u, 2u})
        EXPECT_EQ(memcmp(h()->pipe[pipe].ce_ctx, h()->pipe[pipe].ce, sizeof(ce_dev_ctx)), 0) << pipe;
    const auto *untouched = static_cast<const uint8_t *>(h()->pipe[3].ce_ctx);
    EXPECT_EQ(untouched[0], 0xA5) << "a pipe without an engine keeps its block";
    EXPECT_EQ(untouched[sizeof(ce_dev_ctx) - 1], 0xA5);
}

TEST_F(PcieHif, GatherSendsOnAPipeThatIsNotACopyPipeAreRefused)
{
    hif_ce_ops.pipe_config(h(), 2, HIF_PIPE_F_SEND);
    uint32_t free_before = 0;
    ce_get_free_entries(h()->pipe[2].ce, &free_before, CE_RING_SRC);
    ASSERT_GT(free_before, 0u);
    uint64_t out = 7;
    EXPECT_EQ(hif_ce_ops.gather20(0x4BE00000ull, 0x4BE01000ull, 64, 0, nullptr, 2, &out), CE_ERR_INVAL);
    EXPECT_EQ(hif_ce_ops.gather22(0x4BE00000ull, 0x4BE01000ull, 64, 0, nullptr, 2, &out), CE_ERR_INVAL);
    EXPECT_EQ(hif_ce_ops.gather23(0x4BE00000ull, 0x4BE01000ull, 64, 0, nullptr, 2, &out, 1), CE_ERR_INVAL);
    EXPECT_EQ(out, 7u);
    uint32_t free_after = 0;
    ce_get_free_entries(h()->pipe[2].ce, &free_after, CE_RING_SRC);
    EXPECT_EQ(free_after, free_before) << "nothing was queued";
}

/* In the child: the assertion message on stderr, HIF and the pipe
 * configuration installed, then body. */
void installed_then(void (*body)())
{
    pcie_assert::print_on_assert();
    arenas();
    plat_host_if_type = HIF_PLAT_TYPE_CE;
    hif_module_install();
    pipecfg_module_install();
    body();
}

TEST(PcieHifDeath, AGatherSendOnACopyPipeStopsInTheUnsupportedCopy)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct gather_case {
        const char *what;
        void (*body)();
    } cases[] = {
        {"slot 20, pipe 8", [] { hif_ce_ops.gather20(1, 2, 8, 0, nullptr, 8, nullptr); }},
        {"slot 22, pipe 6", [] { hif_ce_ops.gather22(1, 2, 8, 0, nullptr, 6, nullptr); }},
        {"slot 23, pipe 8", [] { hif_ce_ops.gather23(1, 2, 8, 0, nullptr, 8, nullptr, 0); }},
    };
    for (const gather_case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DEATH(installed_then(c.body), "assert message: Asserted in hif_ce:_HIF_CE_memcpy_impl:[0-9]+");
    }
}

TEST(PcieHifDeath, UnsupportedOperationsWrongPlatformTypesAndBadIdsStopNamingTheirFunction)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct stop_case {
        const char *what;
        void (*body)();
        const char *file;
        const char *function;
        int line;
    } cases[] = {
        {"slot 4", [] { hif_ce_ops.total_credit_count(nullptr); }, "hif_ce", "_HIF_CE_get_total_credit_count", 394},
        {"slot 11", [] { hif_ce_ops.isr_handler(); }, "hif_ce", "_HIF_CE_isr_handler", 798},
        {"platform type 3",
         [] {
             plat_host_if_type = 3;
             hif_module_install();
         },
         "hif_install",
         "hif_module_install",
         70},
        {"pipe configuration with type 3",
         [] {
             plat_host_if_type = 3;
             pipecfg_module_install();
         },
         "pipe_install",
         "pipecfg_module_install",
         56},
        {"pipe 9", [] { _pipe_service_assoc(0x100, 1, 9); }, "genpipe", "_pipe_service_assoc", 79},
        {"default pipe", [] { hif_pipecfg_ops.default_get(); }, "cepipe", "_CE_pipe_default_get", 70},
        {"a ring completion for thread 10",
         [] {
             static hif_pipe_rec p{};
             p.mt = 1;
             p.inst = hif_ce_inst_get();
             ce_result r{};
             r.cookie = 10;
             _HIF_CE_mt_demux_fn(&p, &r);
         },
         "hif_ce",
         "_HIF_CE_mt_demux_fn",
         837},
    };
    for (const stop_case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DEATH(installed_then(c.body), pcie_assert::asserted(c.file, c.function, c.line));
    }
}

}  // namespace
