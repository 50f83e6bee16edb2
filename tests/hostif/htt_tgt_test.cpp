/*
 * The HTT target framework over real HTC and a fake HIF: the version
 * handshake byte for byte, the sync hold and its release, buffers of
 * unhandled and bad types going back, the descriptor words of a send, the
 * class rings when full, and the completions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hostif/htc/htc.h"
#include "hostif/htt/htt_h2t.h"
#include "hostif/htt/htt_tgt.h"
#include "hostif/htt/htt_tgt_testing.h"
#include "platform/cmnos/cmnos_ring_buf.h"
#include "tests/support/htc_fake_hif.h"
#include "tests/support/htt_link.h"

namespace {

using htc_fake::st;

using namespace htt_link;

uint32_t g_src_free;
uint32_t g_src_free_pipe;
uint32_t fake_src_free(uint32_t pipe)
{
    g_src_free_pipe = pipe;
    return g_src_free;
}

class HttTgt : public ::testing::Test, protected htt_link::rig {
protected:
    htt_tgt_ctx *ctx = nullptr;

    void SetUp() override
    {
        g_src_free = 0;
        start(false);
        g_hif_ops.src_free = fake_src_free;
        ctx = htt_tgt_ctx_get();
    }
    void TearDown() override { stop(); }

    uint32_t rx_free_count()
    {
        uint32_t n = 0;
        for (hif_nbuf *b = ctx->rx_free; b; b = b->next)
            n++;
        return n;
    }
};

std::string hex(const std::vector<uint8_t> &v) { return htt_link::hex(v, " "); }

TEST_F(HttTgt, InitOnceWithAlignedReceiveBuffersAndServiceRecord)
{
    htt_tgt_init();
    EXPECT_EQ(htt_tgt_ctx_get(), ctx);
    EXPECT_EQ(ctx->endpoint, 0xFFFFFFFFu);
    EXPECT_EQ(ctx->max_msg_len, 2048u);
    EXPECT_EQ(rx_free_count(), HTT_RX_BUFS);
    for (uint32_t c = 1; c <= HTT_CLASSES; c++)
        EXPECT_NE(htt_tgt_class_ring(c), nullptr) << c;
    EXPECT_EQ(htt_tgt_class_ring(0), nullptr);
    EXPECT_EQ(htt_tgt_class_ring(6), nullptr);
    EXPECT_EQ(ctx->t2h_done[0], htt_tgt_msg_free);
    EXPECT_EQ(ctx->t2h_done[48], htt_tgt_msg_free);
    EXPECT_EQ(ctx->t2h_done[3], nullptr);
    EXPECT_EQ(ctx->h2t_handler[0], htt_tgt_h2t_version_req);
    EXPECT_EQ(ctx->h2t_handler[4], htt_tgt_h2t_sync);
    EXPECT_NE(ctx->h2t_handler[39], nullptr);
}

/* Nine receive buffers of 288 bytes in one block, each a 268-byte data
 * area after a 20-byte descriptor place.  The HIF moves a posted buffer's
 * data up to 64 bytes, which leaves 224 or 256 bytes in alternate buffers:
 * the service bounds its receive pipe to the smaller, which holds the
 * longest host-to-target message the handlers take behind its HTC header. */
TEST_F(HttTgt, TheReceiveBuffersAreNineOf288BytesAndBoundTheirPipe)
{
    std::vector<uint8_t *> areas;
    for (hif_nbuf *b = ctx->rx_free; b; b = b->next) {
        EXPECT_EQ(b->buf_end, b->data + 268);
        areas.push_back(b->data);
    }
    ASSERT_EQ(areas.size(), 9u);
    std::sort(areas.begin(), areas.end());
    uint8_t *block = areas[0] - 20;
    uint32_t room = 268;
    for (size_t i = 0; i < areas.size(); i++) {
        EXPECT_EQ(areas[i], block + 288 * i + 20) << i;
        const uintptr_t start = ((uintptr_t)areas[i] + 63) & ~(uintptr_t)63;
        room = std::min(room, (uint32_t)((uintptr_t)areas[i] + 268 - start));
    }
    const htc_service *svc = inst->svc_list;
    while (svc != nullptr && svc->service_id != HTT_SVC_ID)
        svc = svc->next;
    ASSERT_NE(svc, nullptr);
    EXPECT_EQ(svc->rx_room, room);
    EXPECT_GE(svc->rx_room, HTC_HDR_LEN + HTT_H2T_RING_SELECTION_LEN);
    /* HTC set the receive pipe up within the bound. */
    EXPECT_EQ(st().rx_limit[kHttDown], room);
}

TEST_F(HttTgt, ConnectStoresEndpointAndStartPostsEightBuffers)
{
    connect();
    EXPECT_EQ(ctx->endpoint, kHttEp);
    EXPECT_EQ(st().posted[kHttDown].size(), HTT_RX_POSTED);
    EXPECT_EQ(rx_free_count(), 1u);
}

TEST_F(HttTgt, VersionHandshakeTable)
{
    struct {
        const char *name;
        std::vector<uint8_t> req;
        uint16_t value;
    } cases[] = {
        {"tag 5 value 2", {0, 0, 0, 0, 5, 0, 2, 0}, 2},
        {"tag 5 value 1", {0, 0, 0, 0, 5, 0, 1, 0}, 1},
        {"tag 5 value 21", {0, 0, 0, 0, 5, 0, 21, 0}, 21},
        {"tag 5 value 7", {0, 0, 0, 0, 5, 0, 7, 0}, 21},
        {"tag 5 value 0x0102", {0, 0, 0, 0, 5, 0, 2, 1}, 21},
        {"no tag 5", {0, 0, 0, 0, 4, 0, 2, 0}, 1},
        {"4-byte request", {0, 0, 0, 0}, 1},
        {"1-byte request", {0}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        htt_tgt_reset();
        fake.install();
        ASSERT_EQ(htc_init(0, nullptr, kRxSize, nullptr, nullptr), 0);
        inst = htc_instance_get(0);
        htt_tgt_init();
        ctx = htt_tgt_ctx_get();
        htc_rx_start(0);
        connect();
        h2t(c.req);
        auto m = t2h();
        ASSERT_EQ(m.size(), 2u);
        std::vector<uint8_t> want = {0x00, 0x88, 0x03, 0x00, 0x05, 0x04, (uint8_t)c.value, (uint8_t)(c.value >> 8)};
        EXPECT_EQ(hex(m[0]), hex(want));
        ASSERT_EQ(m[1].size(), 20u);
        EXPECT_EQ(m[1][0], 48);
        EXPECT_EQ(htt_tgt_counters()[48], 1u);
        EXPECT_EQ(htt_tgt_version_value(), (uint8_t)c.value);
        /* The request's buffer went back: eight still posted. */
        EXPECT_EQ(st().posted[kHttDown].size(), HTT_RX_POSTED);
    }
}

TEST_F(HttTgt, GoldenVersionConfirmation)
{
    connect();
    h2t({0, 0, 0, 0, 5, 4, 2, 0});
    auto m = t2h();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(hex(m[0]), "00 88 03 00 05 04 02 00 ");
    EXPECT_EQ(m[1].size(), 20u);
}

TEST_F(HttTgt, BuffersOfUnhandledTypesGoBackWithoutEffect)
{
    struct {
        const char *name;
        std::vector<uint8_t> msg;
        uint32_t bad_type;
        uint32_t short_cnt;
    } cases[] = {
        {"type 3", {3, 0, 0, 0}, 0, 0},
        {"type 6", {6, 0, 0, 0}, 0, 0},
        {"type 9 without handler", {9, 1, 2, 3}, 0, 0},
        {"type 39", {39}, 0, 0},
        {"type 40", {40, 0, 0, 0}, 1, 0},
        {"type 0x2C", {0x2C, 0, 0, 0}, 1, 0},
        {"type 0x2D, beside the table", {0x2D, 0, 0, 0}, 0, 0},
        {"type 0x38, beside the table", {0x38}, 0, 0},
        {"type 0x39", {0x39}, 1, 0},
        {"type 255", {255}, 1, 0},
        {"empty", {}, 0, 1},
    };
    connect();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        htt_tgt_fw_stats before = *htt_tgt_stats();
        hif_nbuf *b = h2t(c.msg);
        EXPECT_TRUE(t2h().empty());
        EXPECT_EQ(st().posted[kHttDown].size(), HTT_RX_POSTED);
        EXPECT_EQ(ctx->rx_free, b);
        EXPECT_EQ((uint32_t)(b->buf_end - b->data), 268u) << "the whole data area again";
        EXPECT_EQ(htt_tgt_stats()->h2t_bad_type - before.h2t_bad_type, c.bad_type);
        EXPECT_EQ(htt_tgt_stats()->h2t_short - before.h2t_short, c.short_cnt);
    }
}

TEST_F(HttTgt, SyncAheadHoldsLaterMessagesAndLaterSyncReleasesInOrder)
{
    connect();
    h2t({4, 0, 0, 0});
    EXPECT_EQ(ctx->hold, 0);
    h2t({4, 1, 0, 0});
    EXPECT_EQ(ctx->hold, 1);
    EXPECT_EQ(ctx->host_sync, 1);
    h2t({0, 0, 0, 0, 5, 0, 2, 0});
    h2t({0, 0, 0, 0, 5, 0, 1, 0});
    EXPECT_TRUE(t2h().empty());
    EXPECT_EQ(htt_tgt_stats()->h2t_held, 2u);
    ASSERT_NE(ctx->hold_head, nullptr);
    uint32_t ep;
    memcpy(&ep, ctx->hold_head->data - 4, 4);
    EXPECT_EQ(ep, kHttEp);
    EXPECT_EQ(st().posted[kHttDown].size(), HTT_RX_POSTED - 2);

    h2t({4, 0, 0, 0});
    EXPECT_EQ(ctx->hold, 0);
    EXPECT_EQ(ctx->hold_head, nullptr);
    auto m = t2h();
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0][6], 2);
    EXPECT_EQ(m[2][6], 1);
    EXPECT_EQ(htt_tgt_stats()->h2t_released, 2u);
    EXPECT_EQ(st().posted[kHttDown].size(), HTT_RX_POSTED);
    EXPECT_EQ(rx_free_count(), 1u);
}

TEST_F(HttTgt, HoldGivesUpBeforeHtcRunsOutOfBuffers)
{
    connect();
    h2t({4, 1, 0, 0});
    for (uint32_t i = 0; i < HTT_RX_POSTED - 1; i++)
        h2t({0, 0, 0, 0, 5, 0, 2, 0});
    EXPECT_TRUE(t2h().empty());
    EXPECT_EQ(st().posted[kHttDown].size(), 1u);
    h2t({0, 0, 0, 0, 5, 0, 1, 0});
    auto m = t2h();
    ASSERT_EQ(m.size(), 2u * HTT_RX_POSTED);
    EXPECT_EQ(m.back()[0], 48);
    EXPECT_EQ(m[m.size() - 2][6], 1);
    EXPECT_EQ(ctx->hold, 0);
    EXPECT_EQ(st().posted[kHttDown].size(), HTT_RX_POSTED);
}

TEST_F(HttTgt, ShortSyncIsIgnored)
{
    connect();
    h2t({4});
    EXPECT_EQ(ctx->hold, 0);
    EXPECT_EQ(htt_tgt_stats()->h2t_short, 1u);
}

TEST_F(HttTgt, DescriptorWordsByModeAndClass)
{
    struct {
        const char *name;
        uint32_t mode;
        uint32_t wow;
        uint32_t len;
        uint16_t w14;
        uint32_t tag;
    } cases[] = {
        {"mode 9 class 2", 9, 0, 8, (uint16_t)(0x80 | (8 << 4)), 9},
        {"mode 9 wow", 9, 1, 12, (uint16_t)(0x80 | (12 << 4)), 11},
        {"mode 3 class 2", 3, 0, 8, (uint16_t)(0x80 | ((8 + 32) << 4)), 9},
        {"mode 3 wow", 3, 1, 20, (uint16_t)(0x80 | ((20 + 32) << 4)), 11},
    };
    connect();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        plat_hif_mode = c.mode;
        st().sent.clear();
        hif_nbuf *b = htt_tgt_hif_svc_msg_alloc(c.len, c.wow);
        ASSERT_NE(b, nullptr);
        uint8_t *m = htt_tgt_msg_of(b);
        EXPECT_EQ(m, (uint8_t *)b + 28);
        memset(m, 0, c.len);
        m[0] = 0x2A;
        int r = c.wow ? htt_tgt_msg_send_wow(b, m, c.len) : htt_tgt_msg_send(b, m, c.len);
        ASSERT_EQ(r, 0);
        EXPECT_EQ(b->w14, c.w14);
        EXPECT_EQ(b->w12, 0);
        EXPECT_EQ(b->tag, c.tag);
        uint32_t cls = c.wow ? HTT_CLASS_WOW : HTT_CLASS_T2H;
        EXPECT_EQ(ctx->pending[cls - 1], 1u);
        ASSERT_EQ(t2h().size(), 1u);
        EXPECT_EQ(t2h()[0].size(), c.len);
        htc_fake::complete_sends(inst);
        EXPECT_EQ(ctx->pending[cls - 1], 0u);
        EXPECT_EQ(cmnos_ring_buf_peek(htt_tgt_class_ring(cls), nullptr), nullptr);
    }
}

TEST_F(HttTgt, FullRingGivesNoBufferAndRecoversAfterCompletion)
{
    connect();
    /* The WoW ring holds 256 bytes: a few small indications, then none. */
    std::vector<hif_nbuf *> held;
    for (hif_nbuf *b; (b = htt_tgt_hif_svc_msg_alloc(8, 1)) != nullptr;)
        held.push_back(b);
    EXPECT_GE(held.size(), 4u);
    EXPECT_EQ(htt_tgt_stats()->alloc_fail, 1u);
    for (hif_nbuf *b : held) {
        htt_tgt_msg_of(b)[0] = 5;
        ASSERT_EQ(htt_tgt_msg_send_wow(b, htt_tgt_msg_of(b), 8), 0);
    }
    htc_fake::complete_sends(inst);
    EXPECT_EQ(ctx->pending[HTT_CLASS_WOW - 1], 0u);
    EXPECT_NE(htt_tgt_hif_svc_msg_alloc(8, 1), nullptr);

    /* Class 2: reserve until full; every later call gives none. */
    uint32_t got = 0;
    while (htt_tgt_msg_alloc(500) != nullptr)
        got++;
    EXPECT_GT(got, 10u);
    EXPECT_EQ(htt_tgt_msg_alloc_cb(500), nullptr);
    EXPECT_EQ(htt_tgt_msg_alloc(0x10000), nullptr);
}

TEST_F(HttTgt, SendRefusedBeforeConnectReleasesTheBuffer)
{
    cmnos_ring_buf *ring = htt_tgt_class_ring(HTT_CLASS_T2H);
    hif_nbuf *b = htt_tgt_msg_alloc(16);
    ASSERT_NE(b, nullptr);
    htt_tgt_msg_of(b)[0] = 3;
    EXPECT_NE(htt_tgt_msg_send(b, htt_tgt_msg_of(b), 16), 0);
    EXPECT_EQ(htt_tgt_stats()->send_fail, 1u);
    EXPECT_EQ(ctx->pending[HTT_CLASS_T2H - 1], 0u);
    EXPECT_EQ(cmnos_ring_buf_peek(ring, nullptr), nullptr);
}

TEST_F(HttTgt, TooLongMessageIsRefusedNotSent)
{
    connect();
    hif_nbuf *b = htt_tgt_msg_alloc(2041);
    ASSERT_NE(b, nullptr);
    htt_tgt_msg_of(b)[0] = 3;
    EXPECT_NE(htt_tgt_msg_send(b, htt_tgt_msg_of(b), 2041), 0);
    EXPECT_TRUE(t2h().empty());
    EXPECT_EQ(cmnos_ring_buf_peek(htt_tgt_class_ring(HTT_CLASS_T2H), nullptr), nullptr);
}

/* A completion of the message type's own that frees the message. */
void own_free_done(hif_nbuf *b)
{
    htt_tgt_msg_free(b);
}

TEST_F(HttTgt, CompletionFreesByQueueTag)
{
    struct {
        const char *name;
        uint32_t channel;
        uint32_t cls;
    } cases[] = {
        {"channel 0", 0, HTT_CLASS_CHAN0},
        {"channel 1", 1, HTT_CLASS_CHAN1},
        {"channel 2", 2, HTT_CLASS_PKTLOG},
        {"channel 3", 3, HTT_CLASS_PKTLOG},
    };
    connect();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        hif_nbuf *b = htt_tgt_chan_msg_alloc(40, c.channel);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->tag, (c.channel << 1) | 1u);
        htt_tgt_msg_of(b)[0] = 8;
        ctx->t2h_done[8] = own_free_done;
        ASSERT_EQ(htt_tgt_send(b, htt_tgt_msg_of(b), 40, c.cls), 0);
        EXPECT_EQ(ctx->pending[c.cls - 1], 1u);
        htc_fake::complete_sends(inst);
        EXPECT_EQ(ctx->pending[c.cls - 1], 0u);
        EXPECT_EQ(cmnos_ring_buf_peek(htt_tgt_class_ring(c.cls), nullptr), nullptr);
    }
    EXPECT_EQ(htt_tgt_chan_msg_alloc(40, 4), nullptr);
}

TEST_F(HttTgt, TrimShrinksOnlyTheLastRecord)
{
    cmnos_ring_buf *ring = htt_tgt_class_ring(HTT_CLASS_T2H);
    hif_nbuf *a = htt_tgt_msg_alloc(400);
    uint32_t after_a = cmnos_ring_buf_space(ring);
    hif_nbuf *b = htt_tgt_msg_alloc(400);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    uint32_t before = cmnos_ring_buf_space(ring);
    htt_tgt_msg_trim(a, 10);
    EXPECT_EQ(cmnos_ring_buf_space(ring), before);
    htt_tgt_msg_trim(b, 800);
    EXPECT_EQ(cmnos_ring_buf_space(ring), before);
    htt_tgt_msg_trim(b, 10);
    EXPECT_GT(cmnos_ring_buf_space(ring), before);
    EXPECT_LT(cmnos_ring_buf_space(ring), after_a);
}

TEST_F(HttTgt, HasRoomAsksTheEndpointsUpPipe)
{
    g_src_free = 0;
    EXPECT_EQ(htt_tgt_hif_has_room(), 0u);
    connect();
    g_src_free = 5;
    EXPECT_EQ(htt_tgt_hif_has_room(), 5u);
    EXPECT_EQ(g_src_free_pipe, kHttUp);
    g_hif_ops.src_free = nullptr;
    EXPECT_EQ(htt_tgt_hif_has_room(), 0u);
}

TEST_F(HttTgt, DefaultCompletionInstallerRunsOnce)
{
    const uint32_t defaults[] = {1, 2, 3, 4, 5, 6, 10, 11, 16, 17, 18, 21, 26, 27, 30, 31, 36, 39, 40, 41, 42, 43, 49, 50};
    EXPECT_EQ(htt_tgt_fse_stats_get(), nullptr);
    htt_tgt_default_done_install();
    for (uint32_t t = 0; t < HTT_T2H_TYPES; t++) {
        bool want = t == 0 || t == 48;
        for (uint32_t d : defaults)
            want = want || d == t;
        EXPECT_EQ(ctx->t2h_done[t] == htt_tgt_msg_free, want) << t;
    }
    htt_tgt_fse_stats *f = htt_tgt_fse_stats_get();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->area0[0] & 0xFF, 0x84u);
    EXPECT_EQ(f->area0[2], (1u << 0) | (1u << 3) | (1u << 27));
    EXPECT_EQ((uintptr_t)f->area0 % 128, 0u);
    EXPECT_EQ((uintptr_t)f->area1 % 128, 0u);
    EXPECT_EQ(f->value, 31u);
    f->drop_cnt = 4;
    htt_tgt_default_done_install();
    EXPECT_EQ(htt_tgt_fse_stats_get(), f);
    EXPECT_EQ(f->drop_cnt, 4u);
    htt_tgt_t2h_set_default_free(HTT_T2H_TYPES);
    htt_tgt_t2h_set_default_free(7);
    EXPECT_EQ(ctx->t2h_done[7], htt_tgt_msg_free);
}

TEST_F(HttTgt, RawSendLeavesPendingCountsAlone)
{
    connect();
    hif_nbuf *b = htt_tgt_chan_msg_alloc(24, 2);
    ASSERT_NE(b, nullptr);
    htt_tgt_msg_of(b)[0] = 29;
    ASSERT_EQ(htt_tgt_htc_send_raw(b, htt_tgt_msg_of(b), 24), 0);
    EXPECT_EQ(ctx->pending[HTT_CLASS_PKTLOG - 1], 0u);
    ASSERT_EQ(t2h().size(), 1u);
    EXPECT_EQ(t2h()[0][0], 29);
}

} // namespace
