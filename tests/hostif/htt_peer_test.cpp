/*
 * Peer-id word layouts, and the peer, block-ack, ring set-up, forwarded
 * and migration indications as the host receives them (over real HTC and
 * a fake HIF), byte for byte.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hostif/htc/htc.h"
#include "hostif/htt/htt_peer.h"
#include "hostif/htt/htt_peer_id.h"
#include "hostif/htt/htt_tgt.h"
#include "platform/cmnos/cmnos_ring_buf.h"
#include "platform/log/wlan_log.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/support/htc_fake_hif.h"
#include "tests/support/htt_link.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"

namespace {

using htc_fake::st;
using namespace htt_link;

/* ---- peer-id layouts --------------------------------------------------------------- */

enum field { PEER, VDEV, ML, LINK, TWO_BIT, HW_LINK, CHIP };

uint32_t get(field f, uint32_t w)
{
    const htt_peer_id_ops &o = g_htt_peer_id_ops;
    htt_peer_id_get_fn fn[] = {o.peer_get, o.vdev_get, o.ml_get, o.link_get, o.two_bit_get, o.hw_link_get, o.chip_get};
    return fn[f](w);
}

void set(field f, uint32_t *w, uint32_t v)
{
    const htt_peer_id_ops &o = g_htt_peer_id_ops;
    htt_peer_id_set_fn fn[] = {o.peer_set, o.vdev_set, o.ml_set, o.link_set, o.two_bit_set, o.hw_link_set, o.chip_set};
    fn[f](w, v);
}

TEST(HttPeerId, LayoutTable)
{
    struct {
        const char *name;
        uint32_t prior_layout;  /* set first, to catch leftovers */
        uint32_t layout;
        field f;
        uint32_t word_in;
        uint32_t value;
        uint32_t word_out;
        uint32_t read_back;
        uint32_t max_peer;
    } cases[] = {
        {"layout 2 vdev 5 on pdev 0", 0, 2, VDEV, 0, 5, 0x00014000u, 5, 0x1FFF},
        {"layout 1 multi-link flag", 0, 1, ML, 0, 1, 0x00002000u, 1, 8191},
        {"layout 0 peer in bits 0-15", 1, 0, PEER, 0, 0xABCD, 0x0000ABCDu, 0xABCD, 0xFFFF},
        {"layout 0 vdev in bits 16-23", 1, 0, VDEV, 0x0000ABCDu, 0x12, 0x0012ABCDu, 0x12, 0xFFFF},
        {"setter ORs: vdev 1 on vdev 2", 0, 2, VDEV, 2u << 14, 1, 3u << 14, 3, 0x1FFF},
        {"vdev stays in its field", 0, 2, VDEV, 0, 0x1FF, 0xFFu << 14, 0xFF, 0x1FFF},
        {"peer stays in its field", 0, 1, PEER, 0, 0xFFFF, 0x1FFFu, 0x1FFF, 0x1FFF},
        {"layout 1 link 14-15", 0, 1, LINK, 0, 7, 3u << 14, 3, 0x1FFF},
        {"layout 1 two-bit 24-25", 0, 1, TWO_BIT, 0, 2, 2u << 24, 2, 0x1FFF},
        {"layout 1 chip 26-28", 0, 1, CHIP, 0, 0xF, 7u << 26, 7, 0x1FFF},
        {"layout 2 link 22-25", 0, 2, LINK, 0, 9, 9u << 22, 9, 0x1FFF},
        {"layout 3 hardware link 22-25", 0, 3, HW_LINK, 0, 0x1A, 0xAu << 22, 0xA, 0x1FFF},
        {"layout 3 has no link field", 2, 3, LINK, 0x03C00000u, 5, 0x03C00000u, 0, 0x1FFF},
        {"layout 2 has no hardware link", 3, 2, HW_LINK, 0, 5, 0, 0, 0x1FFF},
        {"layout 0 has no chip", 1, 0, CHIP, 0x1C000000u, 3, 0x1C000000u, 0, 0xFFFF},
        {"layout 0 has no flag", 1, 0, ML, 0x2000u, 1, 0x2000u, 0, 0xFFFF},
        {"layout 2 has no two-bit field", 1, 2, TWO_BIT, 0x03000000u, 1, 0x03000000u, 0, 0x1FFF},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        htt_tgt_peer_id_layout_set(c.prior_layout);
        htt_tgt_peer_id_layout_set(c.layout);
        uint32_t w = c.word_in;
        set(c.f, &w, c.value);
        EXPECT_EQ(w, c.word_out);
        EXPECT_EQ(get(c.f, w), c.read_back);
        EXPECT_EQ(g_htt_peer_id_max_peer, c.max_peer);
        EXPECT_EQ(g_htt_peer_id_ml_mask, c.layout == 0 ? 0u : 0x2000u);
        EXPECT_EQ(g_htt_peer_id_ml_bit, c.layout == 0 ? 0u : 13u);
        EXPECT_EQ(htt_tgt_peer_id_layout(), c.layout);
    }
    htt_tgt_peer_id_layout_set(4);
    EXPECT_EQ(htt_tgt_peer_id_layout(), 2u);
    htt_tgt_peer_id_layout_set(0);
}

/* ---- indications ------------------------------------------------------------------- */

class HttPeer : public ::testing::Test, protected htt_link::peer_rig {
protected:
    void SetUp() override { up(); }
    void TearDown() override { down(); }
    void peer_event(std::vector<uint8_t> rec)
    {
        htt_tgt_peer_event_msg(nullptr, rec.data(), (uint16_t)rec.size());
    }
    void ba_event(uint8_t kind, uint16_t peer, uint32_t tid, uint32_t win, uint32_t code, int16_t flag)
    {
        htt_ba_event_rec r{kind, 0, peer, (uint16_t)(tid | win << 4 | code << 14), flag};
        htt_tgt_ba_event_msg(nullptr, &r, sizeof(r));
    }
};

TEST_F(HttPeer, PeerEventsByFormatVersionGoldenBytes)
{
    struct {
        const char *name;
        uint32_t kind;
        uint32_t fmt;
        const char *golden;  /* empty: nothing sent */
    } cases[] = {
        {"map v0 -> 3", 0, 0x00, "03141011161718191a1b1213"},
        {"map v2 -> 30", 0, 0x20,
         "1e231011" "25262728292a" "1213" "14153800" "1617ed0f" "18192221" "1a1b0000" "00000000"},
        {"map v3 -> 43", 0, 0x30,
         "2b1a1011" "1f2021222324" "1213" "14151b1c" "16170600" "1819001d" "00000000" "00000000"},
        {"map v1 -> nothing", 0, 0x10, ""},
        {"unmap v0 -> 4", 1, 0x00, "04121011"},
        {"unmap v2 -> 31", 1, 0x02, "1f121011" "18191a1b1c1d" "0100" "14151617" "1e1f" "00000000000000000000"},
        {"unmap v1 -> nothing", 1, 0x01, ""},
        {"multi-link unmap -> 42", 3, 0x00,
         "2a101100" "00000000" "00000000" "00000000" "00000000" "00000000" "00000000" "00000000"},
        {"unknown kind -> nothing", 9, 0x00, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        st().sent.clear();
        wal_soc_get()->htt_peer_fmt_ver = c.fmt;
        uint32_t events = htt_peer_stats_get()->peer_events;
        uint32_t mark = wlan_log_mem_written();
        peer_event(peer_rec(c.kind));
        EXPECT_EQ(htt_peer_stats_get()->peer_events, events + 1);
        bool logged = false;
        for (uint32_t seq = mark; seq < wlan_log_mem_written(); seq++) {
            wlan_log_mem_rec r{};
            if (wlan_log_mem_read(seq, &r) &&
                strncmp(wlan_log_desc_at(r.desc_index)->fmt, "RX event msg buf_len", 20) == 0)
                logged = r.nargs == 3 && r.args[0] == c.kind && r.args[1] == 0x1110 && r.args[2] == 0x14;
        }
        EXPECT_TRUE(logged);
        auto m = t2h();
        if (c.golden[0] == 0) {
            EXPECT_TRUE(m.empty());
            continue;
        }
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(hex(m[0]), c.golden);
        EXPECT_EQ(htt_tgt_counters()[m[0][0]], 1u);
    }
}

TEST_F(HttPeer, MapV2WithoutLinkByteLeavesWordsFourToSixClear)
{
    wal_soc_get()->htt_peer_fmt_ver = 0x20;
    auto r = peer_rec(0);
    r[12] = 0;
    r[20] = 0x03;
    peer_event(r);
    auto m = t2h();
    ASSERT_EQ(m.size(), 1u);
    ASSERT_EQ(m[0].size(), 32u);
    EXPECT_EQ(word(m[0], 3), 0x1514u | 1u << 16);
    EXPECT_EQ(word(m[0], 4), 0u);
    EXPECT_EQ(word(m[0], 5), 0u);
    EXPECT_EQ(word(m[0], 6), 0u);
}

TEST_F(HttPeer, MultiLinkPeerMapFillsAtMostFourLinks)
{
    struct {
        uint8_t links;
        uint32_t filled;
    } cases[] = {{0, 0}, {1, 1}, {4, 4}, {6, 4}, {7, 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.links);
        st().sent.clear();
        auto r = peer_rec(2);
        r[0] = 0x34;
        r[1] = 0x12;
        r[2] = (uint8_t)(c.links | 2u << 3);
        peer_event(r);
        auto m = t2h();
        ASSERT_EQ(m.size(), 1u);
        ASSERT_EQ(m[0].size(), 92u);
        EXPECT_EQ(word(m[0], 0), 41u | 0x1234u << 8 | (uint32_t)c.links << 24 | 2u << 27);
        EXPECT_EQ(hex({m[0].begin() + 4, m[0].begin() + 10}), "131415161718");
        uint32_t w12 = 0x1F1E1D1C, w16 = 0x23222120;
        EXPECT_EQ(word(m[0], 3), 0x19u | 0x1Au << 8 | (0x1Bu & 1) << 16 | ((0x1Bu >> 1) & 7) << 17 | (w12 & 0xFFF) << 20);
        EXPECT_EQ(word(m[0], 4), ((w12 >> 12) & 0x1FFFF) | (w16 & 0xFFF) << 20);
        EXPECT_EQ(word(m[0], 5), ((w16 >> 12) & 0x1FFFF) | 0x24u << 20 | (0x25u & 0xF) << 28);
        for (uint32_t i = 0; i < 4; i++) {
            bool on = i < c.filled;
            EXPECT_EQ(word(m[0], 8 + 2 * i), on ? 1u << 14 : 0u) << i;
            const uint32_t b = 0x10 + 22 + 4 * i;
            uint32_t want = b | (b + 1) << 8 | (b + 2) << 16 | (b + 3) << 24;
            EXPECT_EQ(word(m[0], 9 + 2 * i), on ? want : 0u) << i;
        }
        for (uint32_t i = 16; i < 23; i++)
            EXPECT_EQ(word(m[0], i), 0u) << i;
    }
}

TEST_F(HttPeer, ServiceClassKindSendsTheSixteenByteAddressSearchIndication)
{
    uint32_t before = sawf_htt_ast_ind_count();
    peer_event(peer_rec(4));
    EXPECT_EQ(sawf_htt_ast_ind_count(), before + 1);
    auto m = t2h();
    ASSERT_EQ(m.size(), 1u);
    /* Record bytes are 0x10 + i: peer id 0x1110, AST 1 0x1312, vdev 0x14,
     * byte 5 bit 0 set (indexes carried), MAC 0x16..0x1B, AST 2 0x1F1E1D1C. */
    EXPECT_EQ(hex(m[0]),
              "381410111617"
              "18191a1b1213"
              "1c1d1e1f");
    /* Without the indexes the two AST fields are zero. */
    settle();
    auto r = peer_rec(4);
    r[5] = 0;
    peer_event(r);
    m = t2h();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(hex(m[0]),
              "381410111617"
              "18191a1b0000"
              "00000000");
}

TEST_F(HttPeer, ShortPeerRecordIsIgnored)
{
    auto r = peer_rec(0);
    htt_tgt_peer_event_msg(nullptr, r.data(), HTT_PEER_EVT_REC_BYTES - 1);
    EXPECT_TRUE(t2h().empty());
    EXPECT_EQ(htt_peer_stats_get()->short_rec, 1u);
}

TEST_F(HttPeer, BlockAckTable)
{
    struct {
        const char *name;
        uint8_t kind;
        uint32_t win;
        uint32_t code;
        int16_t flag;
        int type;      /* -1 nothing */
        uint32_t w0;
        uint32_t w1;
    } cases[] = {
        {"add 300", 5, 300, 0, 0, 49, 49u | 3u << 16 | 0xABCu << 20, 300},
        {"add 1", 5, 1, 0, 0, -1, 0, 0},
        {"add 0", 5, 0, 0, 0, -1, 0, 0},
        {"add flag 300", 5, 300, 0, 1, 49, 49u | 3u << 16 | 0xABCu << 20, 0},
        {"add 2", 5, 2, 0, 0, 5, 5u | 1u << 8 | 3u << 16 | 0xABCu << 20, 0},
        {"add 256", 5, 256, 0, 0, 5, 5u | 255u << 8 | 3u << 16 | 0xABCu << 20, 0},
        {"add 257", 5, 257, 0, 0, 49, 49u | 3u << 16 | 0xABCu << 20, 257},
        {"add flag 64", 5, 64, 0, -1, 5, 5u | 3u << 16 | 0xABCu << 20, 0},
        {"add flag 1", 5, 1, 0, 1, 5, 5u | 3u << 16 | 0xABCu << 20, 0},
        {"delete 63", 6, 63, 2, 0, 6, 6u | 2u << 8 | 63u << 10 | 3u << 16 | 0xABCu << 20, 0},
        {"delete 64 (would hit the TID)", 6, 64, 1, 0, 50, 50u | 1u << 8 | 3u << 16 | 0xABCu << 20, 64},
        {"delete 256", 6, 256, 3, 0, 50, 50u | 3u << 8 | 3u << 16 | 0xABCu << 20, 256},
        {"delete 1000", 6, 1000, 0, 0, 50, 50u | 3u << 16 | 0xABCu << 20, 1000},
        {"kind 7", 7, 64, 0, 0, -1, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        st().sent.clear();
        uint32_t cnt5 = htt_tgt_counters()[5], cnt6 = htt_tgt_counters()[6];
        ba_event(c.kind, 0xABC, 3, c.win, c.code, c.flag);
        auto m = t2h();
        if (c.type < 0) {
            EXPECT_TRUE(m.empty());
            EXPECT_EQ(htt_tgt_counters()[5], cnt5);
            EXPECT_EQ(htt_tgt_counters()[6], cnt6);
            continue;
        }
        ASSERT_EQ(m.size(), 1u);
        bool large = c.type == 49 || c.type == 50;
        ASSERT_EQ(m[0].size(), large ? 8u : 4u);
        EXPECT_EQ(word(m[0], 0), c.w0);
        if (large) {
            EXPECT_EQ(word(m[0], 1), c.w1);
        }
        EXPECT_EQ(htt_tgt_counters()[5], cnt5 + (c.kind == 5));
        EXPECT_EQ(htt_tgt_counters()[6], cnt6 + (c.kind == 6));
        /* The TID always reads back from bits 16-19. */
        EXPECT_EQ((word(m[0], 0) >> 16) & 0xF, 3u);
    }
}

TEST_F(HttPeer, BlockAckGoesOnTheWowClassWhileSuspended)
{
    wal_soc_get()->wow_active = 1;
    ba_event(5, 1, 0, 8, 0, 0);
    ASSERT_EQ(st().sent.size(), 1u);
    EXPECT_EQ(st().sent[0].buf->tag, (HTT_QUEUE_WOW << 1) | 1u);
    EXPECT_EQ(htt_tgt_ctx_get()->pending[HTT_CLASS_WOW - 1], 1u);
}

TEST_F(HttPeer, FullRingDropsAndCounts)
{
    while (htt_tgt_msg_alloc(1000) != nullptr) {
    }
    while (htt_tgt_msg_alloc(1) != nullptr) {
    }
    ba_event(5, 1, 0, 8, 0, 0);
    wal_soc_get()->htt_peer_fmt_ver = 0;
    peer_event(peer_rec(0));
    EXPECT_TRUE(t2h().empty());
    EXPECT_EQ(htt_peer_stats_get()->no_buf_drop, 2u);
}

TEST_F(HttPeer, PrebuiltMessageIsCopiedOrDroppedWithoutRoom)
{
    std::vector<uint8_t> rec(32);
    for (uint32_t i = 0; i < 32; i++)
        rec[i] = (uint8_t)(i == 0 ? 40 : 0x80 + i);
    htt_tgt_fwd_prebuilt_msg(nullptr, rec.data(), 32);
    auto m = t2h();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0], rec);
    EXPECT_EQ(htt_tgt_counters()[40], 1u);

    while (htt_tgt_msg_alloc(1000) != nullptr) {
    }
    while (htt_tgt_msg_alloc(1) != nullptr) {
    }
    uint32_t fails = htt_tgt_stats()->alloc_fail;
    htt_tgt_fwd_prebuilt_msg(nullptr, rec.data(), 32);
    EXPECT_EQ(htt_peer_stats_get()->prebuilt_drop, 1u);
    EXPECT_EQ(htt_tgt_stats()->alloc_fail, fails);
    htt_tgt_fwd_prebuilt_msg(nullptr, rec.data(), 31);
    EXPECT_EQ(htt_peer_stats_get()->short_rec, 1u);
}

TEST_F(HttPeer, RingSetupDoneAndMigrationGoldenBytes)
{
    const uint8_t done[4] = {7, 0x11, 0x22, 0x33};
    htt_tgt_sring_setup_done_msg(nullptr, (void *)done, 4);
    const uint8_t mig[8] = {0x3B, 0x21, 0x05, 0x00, 0x34, 0x12, 0x78, 0x56};
    uint32_t before = htt_tgt_counters()[0x3B];
    htt_tgt_tx_pri_peer_migrate_msg_handler(nullptr, (void *)mig, 8);
    auto m = t2h();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(hex(m[0]), "1a112233");
    EXPECT_EQ(hex(m[1]), "3b21050034127856");
    EXPECT_EQ(htt_tgt_counters()[26], 1u);
    EXPECT_EQ(htt_tgt_counters()[0x3B], before);
}

} // namespace
