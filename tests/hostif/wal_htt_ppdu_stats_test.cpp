/*
 * HTT PPDU and stream statistics: the host's selection (H2T 17) and stream
 * requests (H2T 32) arrive as frames on the HTT pipe; staging TLVs reach
 * the host through ring channel 0 once "WLAN_HIF" takes the entry; stream
 * records go up as T2H 47 messages.  The stream timer's arming and the
 * thread checks are recorded through the module's operations table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hostif/htt/htt_chan.h"
#include "hostif/htt/htt_chan_testing.h"
#include "hostif/htt/wal_htt_ppdu_stats.h"
#include "hostif/htt/wal_htt_ppdu_stats_testing.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/platform_mlo.h"
#include "platform/platform_mlo_testing.h"
#include "tests/support/htt_link.h"
#include "tests/support/mlo_host_cap.h"
#include "wal/wal_rate.h"
#include "wal/wal_soc.h"

namespace {

std::vector<std::pair<bool, uint64_t>> g_timer;
uint32_t g_on_hif = 1;
std::vector<uint32_t> g_posts;
uint32_t g_post_ok = 1;

void rec_arm(cmnos_timer *, uint64_t us, uint32_t) { g_timer.push_back({true, us}); }
uint32_t rec_disarm(cmnos_timer *)
{
    g_timer.push_back({false, 0});
    return 0;
}
uint32_t rec_on_hif(void) { return g_on_hif; }
uint32_t room_src_free(uint32_t) { return 8; }
uint32_t rec_post(uint32_t i)
{
    g_posts.push_back(i);
    return g_post_ok;
}
uint32_t g_chan0_producer = 1;
uint32_t rec_chan0_producer(void) { return g_chan0_producer; }

/* Whether the log since seq holds a record of the format. */
bool logged(uint32_t since, const char *fmt)
{
    for (uint32_t i = since; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(i, &r) && strcmp(wlan_log_desc_at(r.desc_index)->fmt, fmt) == 0)
            return true;
    }
    return false;
}

uint8_t g_ext_mem[2][WAL_HTT_STATS_EXT_BUF_LEN];
uint32_t g_ext_given;
void *ext_provider(uint32_t type, uint32_t length)
{
    if (type != WAL_HTT_STATS_EXT_BUF_KIND || length != WAL_HTT_STATS_EXT_BUF_LEN || g_ext_given >= 2)
        return nullptr;
    return g_ext_mem[g_ext_given++];
}

std::vector<uint8_t> msg(uint32_t w0)
{
    std::vector<uint8_t> m(4);
    memcpy(m.data(), &w0, 4);
    return m;
}

class HttPpduStats : public ::testing::Test, protected htt_link::rig {
protected:
    wal_soc saved_soc{};
    wal_pdev pdevs[2]{};

    void SetUp() override
    {
        saved_soc = *wal_soc_get();
        wal_soc *s = wal_soc_get();
        s->num_pdevs = 2;
        for (uint32_t i = 0; i < WAL_SOC_MAX_PDEVS; i++)
            s->pdevs[i] = i < 2 ? &pdevs[i] : nullptr;
        pdevs[1].mac_id = 1;
        start();
        g_hif_ops.src_free = room_src_free;
        connect();
        htt_tgt_chan_reset();
        htt_tgt_chan_init();
        wal_htt_ppdu_stats_reset();
        wal_htt_ppdu_stats_init();
        wal_htt_strm_stats_init();
        g_wal_htt_strm_ops = {rec_arm, rec_disarm, rec_on_hif, rec_post};
        g_wal_htt_ppdu_ops = {rec_chan0_producer};
        g_chan0_producer = 1;
        g_timer.clear();
        g_posts.clear();
        g_on_hif = 1;
        g_post_ok = 1;
    }
    void TearDown() override
    {
        wal_htt_ppdu_stats_reset();
        htt_tgt_chan_reset();
        stop();
        *wal_soc_get() = saved_soc;
    }
    /* "WLAN_HIF" takes channel 0's entries and sends them. */
    void drain()
    {
        for (int i = 0; i < 64 && htt_tgt_chan_hif_signal(reinterpret_cast<void *>(uintptr_t{0})) == HTT_CHAN_SIG_AGAIN;
             i++) {
        }
    }
    /* What reached the host once "WLAN_HIF" took channel 0's entries. */
    std::vector<std::vector<uint8_t>> sent_on_chan0()
    {
        settle();
        drain();
        return t2h();
    }
    /* The TLV bytes of the one message that reached the host, in hex. */
    std::string one_msg_tlvs(size_t tlv_bytes)
    {
        auto sent = sent_on_chan0();
        if (sent.size() != 1 || sent[0].size() != 16 + tlv_bytes)
            return "sent " + std::to_string(sent.size()) + " messages";
        return htt_link::hex(std::vector<uint8_t>(sent[0].begin() + 16, sent[0].end()));
    }
    void strm(uint32_t type, bool enable) { h2t(msg(HTT_H2T_STRM_STATS_REQ | type << 16 | (enable ? 1u << 31 : 0))); }
};

TEST_F(HttPpduStats, SelectionWordsByMacBitmap)
{
    struct cc {
        const char *name;
        uint32_t w0;
        uint32_t want[2];
    };
    const std::vector<cc> cases = {
        {"every MAC, tag 9", HTT_H2T_PPDU_STATS_CFG | 1u << 8 | 1u << (16 + 9), {0x0201, 0x0201}},
        {"only bit 31 of the tags", HTT_H2T_PPDU_STATS_CFG | 1u << 8 | 1u << 31, {0x18001, 0x18001}},
        {"bit 1: MAC 0 only, tag 10", HTT_H2T_PPDU_STATS_CFG | 1u << 9 | 1u << (16 + 10), {0x0401, 0x18001}},
        {"bit 2: MAC 1 only, no tag", HTT_H2T_PPDU_STATS_CFG | 1u << 10, {0x0401, 0}},
        {"bits beyond the pdevs change nothing", HTT_H2T_PPDU_STATS_CFG | 0xF8u << 8 | 0xFFFFu << 16, {0x0401, 0}},
    };
    for (const cc &c : cases) {
        SCOPED_TRACE(c.name);
        h2t(msg(c.w0));
        EXPECT_EQ(wal_htt_ppdu_stats_cfg_word(0), c.want[0]);
        EXPECT_EQ(wal_htt_ppdu_stats_cfg_word(1), c.want[1]);
    }
    EXPECT_EQ(wal_htt_ppdu_stats_cfg_word(7), 0u);
}

TEST_F(HttPpduStats, StagingTlvsReachTheHostThroughChannelZero)
{
    EXPECT_EQ(wal_htt_stats_tlv_alloc(&pdevs[0], 6, 9, 0), nullptr);
    EXPECT_EQ(wal_htt_stats_tlv_alloc(&pdevs[0], 24, 9, 7), nullptr);
    uint8_t *a = wal_htt_stats_tlv_alloc(&pdevs[0], 24, 9, 0);
    ASSERT_NE(a, nullptr);
    uint32_t h;
    memcpy(&h, a, 4);
    EXPECT_EQ(h, 9u | 20u << 12);
    a[4] = 0xA1;
    uint8_t *b = wal_htt_stats_tlv_alloc(&pdevs[0], 16, 10, 0);
    ASSERT_EQ(b, a + 24);
    wal_htt_stats_chan_buf_commit(&pdevs[0], 0);
    settle();
    drain();
    auto sent = t2h();
    ASSERT_EQ(sent.size(), 1u);
    const auto &m = sent[0];
    ASSERT_EQ(m.size(), 16u + 40u);
    EXPECT_EQ(htt_link::word(m, 0), HTT_T2H_PPDU_STATS | (0u | 1u << 2) << 8 | 40u << 16);
    EXPECT_EQ(htt_link::word(m, 3), 0u);
    EXPECT_EQ(htt_link::word(m, 4), h);
    EXPECT_EQ(m[20], 0xA1);
    EXPECT_EQ(htt_link::word(m, 10), 10u | 12u << 12);
    /* Nothing written: a commit sends nothing. */
    settle();
    wal_htt_stats_chan_buf_commit(&pdevs[0], 0);
    drain();
    EXPECT_TRUE(t2h().empty());
}

TEST_F(HttPpduStats, StagingBufferWithoutAChannelEntryIsDroppedAndCounted)
{
    const uint32_t cls = htt_tgt_chan_get(0)->cls;
    uint32_t committed = 0;
    /* Fill every entry of channel 0 without letting "WLAN_HIF" take any. */
    for (uint32_t i = 0; i < HTT_CHAN_ENTRIES + 2; i++) {
        ASSERT_NE(wal_htt_stats_tlv_alloc(&pdevs[0], 8, 9, 0), nullptr) << i;
        wal_htt_stats_chan_buf_commit(&pdevs[0], 0);
        committed++;
    }
    const uint32_t drops = wal_htt_stage_get(cls)->ring_full_drops;
    EXPECT_GE(drops, 1u);
    EXPECT_LE(drops, 3u);
    /* The dropped buffers went back: the class ring keeps room for more. */
    EXPECT_EQ(wal_htt_stage_get(cls)->cur_buf, nullptr);
    settle();
    drain();
    EXPECT_EQ(t2h().size(), committed - drops);
}

/* The transmit completion's tag 9: the gates, then the golden bytes. */
TEST_F(HttPpduStats, CompletionTlvFollowsTheMacWordAndTheUserGates)
{
    const uint32_t status[7] = {0xC0FFEE01u, 0, 0, 0, 0, 0, 0};
    const wal_htt_ppdu_rec ppdu = {0, 0x15};
    const wal_htt_user_rec user = {0x02, 0x0123, 0, 0xABCD, 0x5566, 0x7788, {0x1111, 0x2222}};
    auto count = [&](wal_htt_user_rec u, wal_htt_ppdu_rec pp = {0, 0x15}) {
        const uint8_t *before = wal_htt_stage_get(htt_tgt_chan_get(0)->cls)->wr_ptr;
        wal_htt_ppdu_stats_compl_tlv(&pdevs[0], status, &pp, &u, 0);
        return wal_htt_stage_get(htt_tgt_chan_get(0)->cls)->wr_ptr != before;
    };
    /* Without bit 9 of MAC 0's word nothing is written. */
    EXPECT_FALSE(count(user));
    h2t(msg(HTT_H2T_PPDU_STATS_CFG | 1u << 9 | 1u << (16 + 9)));
    struct gc {
        const char *name;
        uint32_t user_word;
        uint8_t peer_flags;
        bool written;
    };
    const std::vector<gc> cases = {
        {"frame kind 8 is skipped", 8u << 1, 0, false},
        {"kind 3 of a peer with flag bit 3 is skipped", 3, 1u << 3, false},
        {"kind 3 of another peer is written", 3, 0, true},
        {"flag bit 3 alone does not skip", 2, 1u << 3, true},
    };
    for (const gc &c : cases) {
        SCOPED_TRACE(c.name);
        wal_htt_user_rec u = user;
        u.user_word = c.user_word;
        u.peer_flags = c.peer_flags;
        EXPECT_EQ(count(u), c.written);
    }
    /* The MAC's first-flag option: only PPDUs with flag bit 0. */
    wal_soc_get()->options |= WAL_SOC_OPT_PPDU_FIRST_ONLY(0);
    EXPECT_FALSE(count(user));
    EXPECT_TRUE(count(user, {1, 0x15}));
    wal_soc_get()->options &= ~WAL_SOC_OPT_PPDU_FIRST_ONLY(0);
    wal_htt_stats_chan_buf_commit(&pdevs[0], 0);
    sent_on_chan0();

    wal_htt_ppdu_stats_compl_tlv(&pdevs[0], status, &ppdu, &user, 1);
    wal_htt_stats_chan_buf_commit(&pdevs[0], 0);
    EXPECT_EQ(one_msg_tlvs(24),
              "09400100"   /* tag 9, 20 bytes */
              "01eeffc0"   /* the status's first word */
              "23010000"   /* peer id */
              "cd9b572b"   /* 0x1CD | 0xABCD << 9 | 0x15 << 25 */
              "88776655"   /* queue value, user value */
              "22220000"); /* the value the flag chooses */
}

TEST_F(HttPpduStats, CompletionTlvWithoutABufferIsCountedAndLogged)
{
    h2t(msg(HTT_H2T_PPDU_STATS_CFG | 1u << 8 | 1u << (16 + 9)));
    const uint32_t status[7] = {};
    const wal_htt_ppdu_rec ppdu = {};
    const wal_htt_user_rec user = {};
    /* Staging buffers come from the packet-information service, which has
     * none to give. */
    wal_soc_get()->options |= WAL_SOC_OPT_HTT_STATS_EXT_BUF;
    wal_soc_pkt_info_provider_set(nullptr);
    const uint32_t cls = htt_tgt_chan_get(0)->cls;
    const uint32_t seq = wlan_log_mem_written();
    wal_htt_ppdu_stats_compl_tlv(&pdevs[0], status, &ppdu, &user, 0);
    EXPECT_EQ(wal_htt_stage_get(cls)->drop_cnt, 1u);
    EXPECT_TRUE(logged(seq, "Dropped ppdu stats due to full QHEAP"));
    wal_soc_get()->options &= ~WAL_SOC_OPT_HTT_STATS_EXT_BUF;
}

/* The TQM status's tag 10: both layouts of word 2 and the reason tables. */
TEST_F(HttPpduStats, FlushTlvWordsFromTheStatusLayouts)
{
    struct fc {
        const char *name;
        uint32_t s0, s5, s6;
        uint32_t reason, word2;
    };
    const uint32_t cmd150 = 150u << 1;
    const std::vector<fc> cases = {
        {"command 150: count and word 6", cmd150, 0x123u << 4 | 2, 0x1ABCu << 16, 1, 2u | 0x123u << 8 | 0x1ABCu << 17},
        {"command 150: count capped at 511", cmd150, 0xFFFFu << 4 | 1, 0, 3, 2u | 511u << 8},
        {"command 150: word 6 bit 31 gives 0x3FFF", cmd150, 5, 1u << 31, 2, 2u | 0x3FFFu << 17},
        {"other command: bits 4-17 of word 5", 149u << 1, 0x2345u << 4 | 6, 0, 11, 0x2345u << 17},
        {"other command: bit 19 gives 0x3FFF", 0, 1u << 19 | 8, 0, 4, 0x3FFFu << 17},
        {"other command: reason 15", 0, 15, 0, 11, 0},
    };
    for (const fc &c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t st[7] = {c.s0, 0, 0, 0, 0, c.s5, c.s6};
        EXPECT_EQ(wal_htt_flush_reason(st), c.reason);
        EXPECT_EQ(wal_htt_flush_word2(st), c.word2);
    }
}

TEST_F(HttPpduStats, FlushTlvGoesOutAtOnceOnChannelZero)
{
    const uint32_t st[7] = {150u << 1, 0, 0, 0, 0, 0x10u << 4 | 1, 0};
    const wal_htt_flush_ctx ctx = {0x0042, 4};
    /* Not enabled: nothing. */
    wal_htt_flush_stats_tlv(&pdevs[0], st, &ctx);
    EXPECT_TRUE(sent_on_chan0().empty());
    h2t(msg(HTT_H2T_PPDU_STATS_CFG | 1u << 8 | 1u << (16 + 10)));
    /* Off channel 0's producer thread: nothing either. */
    g_chan0_producer = 0;
    wal_htt_flush_stats_tlv(&pdevs[0], st, &ctx);
    g_chan0_producer = 1;
    EXPECT_TRUE(sent_on_chan0().empty());
    wal_htt_flush_stats_tlv(&pdevs[0], st, &ctx);
    EXPECT_EQ(one_msg_tlvs(16),
              "0ac00000"   /* tag 10, 12 bytes */
              "03000000"   /* reason of bits 0-2 = 1 */
              "02100000"   /* layout bit 1, count 16 */
              "040b4200"); /* code 4, mapped 11, peer 0x42 */

    /* Channel 0 full: logged whether enabled or not, nothing sent. */
    htt_chan *ch = htt_tgt_chan_get(0);
    for (uint32_t i = 0; i < HTT_CHAN_ENTRIES + 2; i++) {
        if (wal_htt_stats_tlv_alloc(&pdevs[0], 8, 9, 0) != nullptr)
            wal_htt_stats_chan_buf_commit(&pdevs[0], 0);
    }
    ASSERT_NE(ch->full, 0u);
    h2t(msg(HTT_H2T_PPDU_STATS_CFG | 1u << 8));
    const uint32_t seq = wlan_log_mem_written();
    wal_htt_flush_stats_tlv(&pdevs[0], st, &ctx);
    EXPECT_TRUE(logged(seq, "Dropped flush stats due to ring full"));
}

TEST_F(HttPpduStats, StagingBuffersFromThePacketInformationService)
{
    wal_soc_get()->options |= WAL_SOC_OPT_HTT_STATS_EXT_BUF;
    g_ext_given = 0;
    /* No provider: no buffer, the drop counted on the pdev. */
    wal_soc_pkt_info_provider_set(nullptr);
    const uint32_t drops = wal_htt_stats_stage_alloc_drops();
    EXPECT_EQ(wal_htt_stats_tlv_alloc(&pdevs[0], 24, 9, 0), nullptr);
    EXPECT_EQ(wal_htt_stats_stage_alloc_drops(), drops + 1);
    wal_soc_pkt_info_provider_set(ext_provider);
    uint8_t *a = wal_htt_stats_tlv_alloc(&pdevs[0], 24, 9, 0);
    ASSERT_EQ(a, g_ext_mem[0] + 44);
    const uint32_t posts = wal_soc_pkt_info_post_ext_last()->count;
    wal_htt_stats_chan_buf_commit(&pdevs[0], 0);
    const wal_soc_pkt_info_post_rec *r = wal_soc_pkt_info_post_ext_last();
    EXPECT_EQ(r->count, posts + 1);
    EXPECT_EQ(r->data, g_ext_mem[0]);
    EXPECT_EQ(r->type, WAL_HTT_STATS_EXT_BUF_KIND);
    EXPECT_EQ(r->length, WAL_HTT_STATS_EXT_BUF_LEN);
    EXPECT_EQ(wal_htt_stage_get(htt_tgt_chan_get(0)->cls)->ext_buf, 0u);
    /* Nothing went through the channel. */
    EXPECT_TRUE(sent_on_chan0().empty());
    /* A record fills up at its 776 bytes. */
    uint32_t n = 0;
    while (wal_htt_stats_tlv_alloc(&pdevs[0], 24, 9, 0) == g_ext_mem[1] + 44 + 24 * n)
        n++;
    EXPECT_EQ(n, (WAL_HTT_STATS_EXT_BUF_LEN - 44) / 24);
    wal_soc_pkt_info_provider_set(nullptr);
    wal_soc_get()->options &= ~WAL_SOC_OPT_HTT_STATS_EXT_BUF;
}

TEST_F(HttPpduStats, RateWordFromTheRateTableRowOfTheCodeAndItsGuardInterval)
{
    /* VHT20 MCS 7 (0x307) has a row below 156 with a short-GI rate apart
     * from its normal one. */
    const uint16_t rix = wal_rate_lookup_by_bw(0x307, 0);
    ASSERT_LT(rix, WAL_HTT_RATE_WORD_ROWS);
    const wal_rate_row &row = wal_rate_table.rows[rix];
    ASSERT_NE(row.kbps[0], row.kbps[1]);
    struct rc {
        const char *name;
        uint16_t code;
        uint32_t flags;
        uint32_t want;
    };
    const uint32_t keep = 0xA5A5A5A5u;
    const std::vector<rc> cases = {
        {"guard-interval kind 0", 0x307, 0, row.kbps[0]},
        {"bits 15-16 = 01: kind 1", 0x307, 1u << 15, row.kbps[1]},
        {"bits 15-16 = 11: kind 0", 0x307, 3u << 15, row.kbps[0]},
        {"no rate code", 0xFFFF, 0, keep},
        {"a code without a row", 0x30C, 0, keep},
        {"a bandwidth index past the table's", 0x307, 7u << 21, keep},
        {"a row above 155 (EHT20)", 0x500, 0, keep},
    };
    for (const rc &c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t rec[8];
        std::fill(rec, rec + 8, keep);
        const wal_htt_rate_src src = {c.code, c.flags};
        wal_htt_rate_word_fill(rec, &src);
        EXPECT_EQ(rec[3], c.want);
        EXPECT_EQ(rec[2], keep);
        EXPECT_EQ(rec[4], keep);
    }
}

TEST_F(HttPpduStats, MloPartnerCheck)
{
    platform_mlo_reset();
    const uint32_t chip2[1] = {2u << 22};
    const uint32_t chip1[1] = {1u << 22};
    EXPECT_EQ(wal_htt_mlo_partner_check(chip2), 1u);
    using namespace mlo_cap_test;
    wlfw_host_cap_req_msg two = cap_v1(0, 2, 0x1234, {chip(0, 1, 0, 1), chip(1, 1, 1, 1)});
    platform_mlo_host_cap_parse(&two);
    EXPECT_EQ(wal_htt_mlo_partner_check(chip1), 1u);
    EXPECT_EQ(wal_htt_mlo_partner_check(chip2), 0u);
    platform_mlo_reset();
}

TEST_F(HttPpduStats, StreamTimerFollowsTheEnabledTypes)
{
    const uint32_t seq = wlan_log_mem_written();
    strm(43, true);
    strm(44, true);
    strm(44, false);
    ASSERT_EQ(g_timer.size(), 1u);
    EXPECT_TRUE(g_timer[0].first);
    EXPECT_EQ(g_timer[0].second, 500000u);
    EXPECT_EQ(wal_htt_strm_state_get()->enabled, 1u);
    strm(43, false);
    ASSERT_EQ(g_timer.size(), 2u);
    EXPECT_FALSE(g_timer[1].first);
    strm(45, true);
    EXPECT_EQ(wal_htt_strm_state_get()->enabled, 0u);
    bool invalid = false;
    for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(i, &r) && strcmp(wlan_log_desc_at(r.desc_index)->fmt, "STRM STATS: invalid type %u") == 0)
            invalid = r.args[0] == 45;
    }
    EXPECT_TRUE(invalid);
}

TEST_F(HttPpduStats, StreamRecordsGoOutWhenABufferFillsOrIdlesTwoTicks)
{
    strm(43, true);
    wal_htt_strm_state *st = wal_htt_strm_state_get();
    const uint32_t per_buf = (st->buf_size - 32) / 100;
    /* A record on "WLAN_HIF", then two ticks: the first only clears the
     * written mark, the second sends. */
    uint8_t *r = wal_htt_strm_stats_reserve(100);
    ASSERT_NE(r, nullptr);
    memset(r, 0x6B, 100);
    settle();
    wal_htt_strm_stats_timer(&st->timer, 0);
    EXPECT_TRUE(t2h().empty());
    wal_htt_strm_stats_timer(&st->timer, 0);
    auto sent = t2h();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 4u + 100u);
    EXPECT_EQ(htt_link::word(sent[0], 0), HTT_T2H_STRM_STATS);
    EXPECT_EQ(sent[0][4], 0x6B);
    settle();
    EXPECT_EQ(st->budget, WAL_HTT_STRM_BUDGET);

    /* Off "WLAN_HIF": a full buffer is posted as message 155; with both
     * buffers waiting a reservation is dropped. */
    g_on_hif = 0;
    for (uint32_t i = 0; i < per_buf; i++)
        ASSERT_NE(wal_htt_strm_stats_reserve(100), nullptr) << i;
    for (uint32_t i = 0; i < per_buf; i++)
        ASSERT_NE(wal_htt_strm_stats_reserve(100), nullptr) << i;
    EXPECT_EQ(g_posts.size(), 1u);
    EXPECT_EQ(wal_htt_strm_stats_reserve(100), nullptr);
    EXPECT_EQ(g_posts.size(), 2u);
    EXPECT_EQ(wal_htt_strm_stats_reserve(100), nullptr);
    EXPECT_EQ(st->dropped, 2u);
    /* "WLAN_HIF" handles the two messages: each buffer goes out once the
     * budget has room for it. */
    htt_tgt_strm_stats_send_msg(nullptr, g_posts[0], 0, 0);
    sent = t2h();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 4u + 100u * per_buf);
    settle();
    htt_tgt_strm_stats_send_msg(nullptr, g_posts[1], 0, 0);
    EXPECT_EQ(t2h().size(), 1u);
    settle();
    EXPECT_NE(wal_htt_strm_stats_reserve(100), nullptr);

    /* A failed post empties the buffer. */
    g_post_ok = 0;
    while (wal_htt_strm_stats_reserve(100) != nullptr && st->post_fail == 0) {
    }
    EXPECT_EQ(st->post_fail, 1u);
    EXPECT_NE(wal_htt_strm_stats_reserve(100), nullptr);
}

}  // namespace

/* The rate fields of a completion-statistics record, byte for byte, from
 * the rate module's answer: VHT 2 streams MCS 7 (code 0x327) at 80 MHz with
 * every flag bit the record carries set, for each type byte below 5. */
TEST(HttPpduStatsRateFill, RateWordsCarryTheRateModulesIndexFlagsAndUserTable)
{
    const uint16_t rix = wal_rate_lookup_by_bw(0x327, 2);
    ASSERT_LT(rix, RATE_TABLE_SIZE);
    ASSERT_EQ(wal_rate_table.rows[rix].rate_code, 0x327u);
    /* Flags bits 8, 14 to 20: word 7 bits 2, 29, 24-25, 28, 3, 0-1. */
    const uint32_t flags = 1u << 8 | 0x7Fu << 14;
    const wal_htt_rate_user users[3] = {{0x21, 9}, {0x42, 0}, {0x63, 16}};
    const wal_htt_rate_info info = {rix, flags, users, 3};
    struct rc {
        uint8_t type;
        uint32_t user;
        uint8_t word4[4];
        uint8_t word7[4]; /* bits 4-7 kept from 0xFFFFFFA0, the rest built */
    };
    const rc cases[] = {
        /* Type 0 (value 2), user 0: its byte and its value 9. */
        {0, 0, {0x21, 0x00, 0x09, 0x00}, {0xAF, 0x12, 0x37, 0x73}},
        /* Type 4 (value 8), user 1: a value of 0 is not carried. */
        {4, 1, {0x42, 0x00, 0x00, 0x00}, {0xAF, 0x18, 0x37, 0x73}},
        /* Type 2 (value 4), user 2: a value of 16 is not carried. */
        {2, 2, {0x63, 0x00, 0x00, 0x00}, {0xAF, 0x14, 0x37, 0x73}},
    };
    for (const rc &c : cases) {
        SCOPED_TRACE(c.user);
        uint32_t rec[8] = {0, 0, 0x0000A5A5u, 0, 0xFFFFFFFFu, 0x80u, 0, 0xFFFFFFA0u};
        uint8_t types[3] = {9, 9, 9};
        types[c.user] = c.type;
        ASSERT_EQ(wal_htt_ppdu_stats_rate_fill(rec, types, c.user, &info), 1u);
        uint8_t b[32];
        memcpy(b, rec, sizeof(b));
        EXPECT_EQ(std::vector<uint8_t>(b + 16, b + 20), std::vector<uint8_t>(c.word4, c.word4 + 4));
        EXPECT_EQ(std::vector<uint8_t>(b + 28, b + 32), std::vector<uint8_t>(c.word7, c.word7 + 4));
        /* Word 2 bits 12-15 become 1, word 5 gains bit 0. */
        EXPECT_EQ(std::vector<uint8_t>(b + 8, b + 12), (std::vector<uint8_t>{0xA5, 0x15, 0x00, 0x00}));
        EXPECT_EQ(rec[5], 0x81u);
    }

    /* Flags clear: word 7 keeps only its bits 4-7, the type and the code. */
    const wal_htt_rate_info plain = {rix, 0, users, 3};
    uint32_t rec[8] = {};
    rec[7] = 0xFFFFFFFFu;
    const uint8_t t0[3] = {1, 9, 9};
    ASSERT_EQ(wal_htt_ppdu_stats_rate_fill(rec, t0, 0, &plain), 1u);
    EXPECT_EQ(rec[7], 0x403713F0u);
}

/* What the record does not take: a type byte of 5 or more, a user past the
 * per-user table, a rix past the rate table. */
TEST(HttPpduStatsRateFill, RefusedInputsLeaveTheRecordAlone)
{
    const wal_htt_rate_user users[2] = {{1, 1}, {2, 2}};
    struct rc {
        const char *name;
        uint8_t type;
        uint32_t user;
        uint16_t rix;
    };
    const rc cases[] = {
        {"type byte 5", 5, 0, 10},
        {"type byte 255", 255, 1, 10},
        {"user past the table", 0, 2, 10},
        {"rix past the rate table", 0, 0, RATE_TABLE_SIZE},
        {"no rate", 0, 0, WAL_RATE_NONE},
    };
    for (const rc &c : cases) {
        SCOPED_TRACE(c.name);
        const wal_htt_rate_info info = {c.rix, 0xFFFFFFFFu, users, 2};
        uint8_t types[3] = {c.type, c.type, c.type};
        uint32_t rec[8];
        std::fill(rec, rec + 8, 0x5A5A5A5Au);
        EXPECT_EQ(wal_htt_ppdu_stats_rate_fill(rec, types, c.user, &info), 0u);
        for (uint32_t w : rec)
            EXPECT_EQ(w, 0x5A5A5A5Au);
    }
}
