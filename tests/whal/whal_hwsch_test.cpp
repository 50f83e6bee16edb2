/*
 * Hardware scheduler ring layer: posting and its limits, the post flags,
 * schedule ids, the misuse that stops the image, and the path end to end
 * through the scheduler model (commands taken, FES status read page by
 * page, CMD_STATUS entries, the shadow glitch, damaged reports), the post
 * trace and the debug dump.
 */
#include <gtest/gtest.h>

#include "hw/hw_mac_xmit.h"
#include "platform/debug/hw_tracer_platform.h"
#include "tests/support/whal_hwsch_fixture.h"

namespace {

using namespace whal_hwsch_test;

class Hwsch : public HwschFixture {};

constexpr uint32_t bits(uint32_t w, uint32_t shift, uint32_t width) { return (w >> shift) & ((1u << width) - 1u); }

/* ---- posting ----------------------------------------------------------------------------- */

TEST_F(Hwsch, RingOfEightTakesSevenPostsAndStopsAtTheEighth)
{
    ring(3, 8);
    uint8_t *d = desc(1);
    for (uint32_t i = 0; i < 7; i++) {
        wr32(d + WHAL_PPDU_DESC_ID_OFF, 0x300u | i);
        _whal_hwsch_post_cmd(dev, 3, d, 0);
        const uint8_t *entry = ctx->ring_cfg[3]->sub_ring_info[0].base + i * WHAL_HWSCH_CMD_LEN;
        EXPECT_EQ(memcmp(entry, d + 24, WHAL_HWSCH_CMD_LEN), 0) << "entry " << i;
    }
    EXPECT_EQ(whal_hwsch_get_cmd_ring_head(dev, 3, 0), 7u);
    EXPECT_EQ(whal_hwsch_get_schedule_id(0, 3, 6), 0x306u);
    EXPECT_EQ(hw_hwsch::taken().size(), 0u) << "nothing reaches the scheduler without a trigger";
    EXPECT_HWSCH_STOPS(_whal_hwsch_post_cmd(dev, 3, d, 0), "Assertion 0 failed", "whal_hwsch", "448");
}

/* Programming a ring again empties it on both sides: the hardware's
 * indexes and the firmware's copy start at 0, so a full ring takes seven
 * posts again, the first at entry 0. */
TEST_F(Hwsch, AProgrammedRingStartsEmptyAgain)
{
    ring(3, 8);
    uint8_t *d = desc(1);
    for (uint32_t i = 0; i < 5; i++) {
        wr32(d + WHAL_PPDU_DESC_ID_OFF, 0x300u | i);
        _whal_hwsch_post_cmd(dev, 3, d, 0);
    }
    whal_hwsch_ring_program(dev, 3, 0);
    EXPECT_EQ(whal_hwsch_get_cmd_ring_head(dev, 3, 0), 0u);
    EXPECT_EQ(ctx->ring_cfg[3]->sub_ring_info[0].head, 0u);
    for (uint32_t i = 0; i < 7; i++) {
        wr32(d + WHAL_PPDU_DESC_ID_OFF, 0x310u | i);
        _whal_hwsch_post_cmd(dev, 3, d, 0);
    }
    EXPECT_EQ(whal_hwsch_get_schedule_id(0, 3, 0), 0x310u);
    EXPECT_HWSCH_STOPS(_whal_hwsch_post_cmd(dev, 3, d, 0), "Assertion 0 failed", "whal_hwsch", "448");
}

TEST_F(Hwsch, PostFlagsChooseTheSubRingAndTheCount)
{
    struct row {
        uint32_t flags;
        uint32_t sub_used;  /* sub-ring whose head moves */
        uint32_t count_idx; /* post count that moves */
    };
    const row rows[] = {
        {0u, 0, 0},
        {1u << 1, 0, 1}, /* bit 0 clear: sub-ring 0, but count 1 */
        {1u | 1u << 1, 1, 1},
        {1u, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE("flags " + std::to_string(r.flags));
        ring(6, 8, 8);
        for (auto &sr : ctx->ring_cfg[6]->sub_ring_info)
            sr.head = sr.tail = 0;
        ctx->ring_cfg[6]->post_count[0] = 0;
        ctx->ring_cfg[6]->post_count[1] = 0;
        uint8_t *d = desc(1);
        wr32(d + 24, 0x600u);
        _whal_hwsch_post_cmd(dev, 6, d, r.flags);
        EXPECT_EQ(ctx->ring_cfg[6]->sub_ring_info[r.sub_used].head, 1u);
        EXPECT_EQ(ctx->ring_cfg[6]->sub_ring_info[r.sub_used ^ 1].head, 0u);
        EXPECT_EQ(ctx->ring_cfg[6]->post_count[r.count_idx], 1u);
        EXPECT_EQ(ctx->ring_cfg[6]->post_count[r.count_idx ^ 1], 0u);
        EXPECT_EQ(ctx->ring_cfg[6]->sub_ring_info[r.sub_used].drain_wait, 1u);
    }
}

TEST_F(Hwsch, PostFlagsSetTheHeaderControlWords)
{
    ring(1, 8);
    uint8_t *d = desc(1);
    wr32(d + 24, 0x100u);
    wr32(d + 72, 0xFFFFFFFFu);
    wr32(d + 76, 0);
    _whal_hwsch_post_cmd(dev, 1, d, 0xAB0u | WHAL_HWSCH_POST_FLAG12);
    EXPECT_EQ(rd32(d + 72), 0xFFFF8AB0u | 0xFu);
    EXPECT_EQ(rd32(d + 76), 0x8u);
    /* The entry carries the words as rewritten. */
    EXPECT_EQ(rd32(ctx->ring_cfg[1]->sub_ring_info[0].base + 72 - 24), rd32(d + 72));

    _whal_hwsch_post_cmd(dev, 1, d, 0);
    EXPECT_EQ(rd32(d + 72), 0xFFFF000Fu);
    EXPECT_EQ(rd32(d + 76), 0u);
}

TEST_F(Hwsch, SetScheduleIdBuildsTheWordIntoHeaderAndTrailer)
{
    struct row {
        uint32_t type, sub, value6, link, offset, use_offset;
        uint32_t expect;
    };
    /* Post counts: sub-ring 0 = 5, sub-ring 1 = 250. */
    const row rows[] = {
        {1, 0, 0x2A, 3, 4, 0, 0x750705u},  /* 5 | 7 << 8 | 0x2A << 15 | 3 << 21 */
        {1, 1, 0x01, 0, 10, 1, 0x00A704u}, /* (250 + 10) mod 256 = 4, sub 1 in bits 13-14 */
        {1, 2, 0x00, 0, 0, 0, 0x004700u},  /* sub 2: sequence 0 */
        {1, 3, 0x00, 0, 1, 1, 0x006706u},  /* sub 3: sub-ring 0's count + 1 */
        {8, 0, 0x00, 0, 0, 0, 0x200705u},  /* type 8: bit 21 */
        {14, 0, 0x00, 4, 0, 0, 0xA00705u}, /* type 14: bit 21 with link 4 */
    };
    ctx->ring_cfg[7]->post_count[0] = 5;
    ctx->ring_cfg[7]->post_count[1] = 250;
    for (const row &r : rows) {
        SCOPED_TRACE("type " + std::to_string(r.type) + " sub " + std::to_string(r.sub));
        uint8_t *d = desc(r.type, r.type == 8 ? 2 : 1);
        EXPECT_EQ(whal_hwsch_set_schedule_id(d, 0, r.link, 7, r.sub, r.value6, r.offset, r.use_offset), r.expect);
        EXPECT_EQ(rd32(d + WHAL_PPDU_DESC_ID_OFF), r.expect);
        EXPECT_EQ(rd32(d + whal_ppdu_desc_trailer_offset[r.type]), r.expect);
    }
}

TEST_F(Hwsch, MisuseStopsTheImage)
{
    ring(2, 4);
    uint8_t *d = desc(1);
    EXPECT_HWSCH_STOPS(
        _whal_hwsch_post_cmd(dev, 21, d, 0), "Assertion \\(ring_idx < 21\\) failed", "whal_hwsch", "423");
    EXPECT_HWSCH_STOPS(
        whal_hwsch_get_cmd_ring_head(dev, 21, 0), "Assertion \\(ring_idx < 21\\) failed", "whal_hwsch", "529");
    EXPECT_HWSCH_STOPS(
        whal_hwsch_trig_cmd_ring(dev, 21, 0), "Assertion \\(ring_idx < 21\\) failed", "whal_hwsch", "568");
    EXPECT_HWSCH_STOPS(
        whal_hwsch_fes_status_set_tail_idx(dev, 0xFFFF), "Assertion tail != 0xFFFF failed", "whal_hwsch", "978");
    /* An entry whose ring bits name another ring. */
    wr32(d + 24, 0x500u);
    _whal_hwsch_post_cmd(dev, 2, d, 0);
    EXPECT_HWSCH_STOPS(
        whal_hwsch_get_schedule_id(0, 2, 0), "Assertion queue_id == ring_idx failed", "whal_hwsch", "918");
}

/* The ring index and the entry are checked before the entry is read. */
TEST_F(Hwsch, GetScheduleIdRefusesARingOrEntryOutsideTheRecords)
{
    ring(2, 4);
    EXPECT_HWSCH_STOPS(
        whal_hwsch_get_schedule_id(0, 21, 0), "Assertion ring_idx < WHAL_HWSCH_RINGS failed", "whal_hwsch", "[0-9]+");
    EXPECT_HWSCH_STOPS(
        whal_hwsch_get_schedule_id(0, 2, 4), "Assertion entry < sr->size failed", "whal_hwsch", "[0-9]+");
}

/* ---- end to end through the scheduler model ------------------------------------------------ */

struct written {
    std::vector<uint32_t> ids;
};
void status_writer(const hw_hwsch::command &c, const hw_hwsch::result &, void *p)
{
    static_cast<written *>(p)->ids.push_back(c.words[0]);
}

TEST_F(Hwsch, CommandsRunEndToEndThroughTheModel)
{
    report_rings();
    ring(2, 16);
    ring(5, 8, 8);
    set_reg(0x925C, 3);
    written w;
    hw_hwsch::set_status_writer(status_writer, &w);
    hw_hwsch::set_auto_complete(false);

    /* Five commands on ring 2, three on ring 5's sub-ring 1. */
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < 8; i++) {
        const uint32_t r = i < 5 ? 2 : 5;
        const uint32_t sub = i < 5 ? 0 : 1;
        uint8_t *d = desc(i % 2 ? 3 : 1);
        ids.push_back(whal_hwsch_set_schedule_id(d, 0, dev->hw_link_id, r, sub, i, 0, 0));
        _whal_hwsch_post_cmd(dev, r, d, sub ? (1u | sub << 1) : 0u);
    }
    whal_hwsch_trig_cmd_ring(dev, 2, 0);
    whal_hwsch_trig_cmd_ring(dev, 5, 1);

    const auto taken = hw_hwsch::taken();
    ASSERT_EQ(taken.size(), 8u);
    for (uint32_t i = 0; i < 8; i++) {
        EXPECT_EQ(taken[i].words[0], ids[i]);
        EXPECT_EQ(taken[i].desc.st, hw_ppdu_desc::status::ok) << "command " << i;
        EXPECT_EQ(taken[i].desc.tlvs.back().tag, hw_ppdu_desc::TAG_END);
    }
    uint32_t head = 0, tail = 0;
    EXPECT_EQ(whal_hwsch_get_ring_state(dev, 2, &head, &tail), 0u);
    EXPECT_EQ(head, 5u);
    EXPECT_EQ(tail, 5u);
    EXPECT_EQ(reg(WHAL_HWSCH_R_TAIL(5, 1)), 3u);
    EXPECT_EQ(bits(reg(WHAL_HWSCH_R_QUEUE(2)), 0, 5), 5u);
    EXPECT_EQ(bits(reg(WHAL_HWSCH_R_QUEUE(2)), 7, 2), 3u);

    /* Three commands reported: three trains, a page each, which the
     * hardware has left: readable at once. */
    hw_hwsch::release(2, 0, 3, {});
    EXPECT_EQ(hw_hwsch::fes_head(), 3u * 128u);
    EXPECT_EQ(w.ids.size(), 3u);

    /* The rest: eight trains in eight pages. */
    hw_hwsch::release(2, 0, 2, {2, 0});
    hw_hwsch::release(5, 1, 3, {});
    EXPECT_EQ(hw_hwsch::fes_head(), 8u * 128u);
    EXPECT_EQ(bits(reg(WHAL_HWSCH_R_QUEUE(2)), 7, 2), 0u);
    uint32_t *e = nullptr;
    for (uint32_t i = 0; i < 8; i++) {
        for (uint32_t tag : {WHAL_HWSCH_TAG_FES_START, 183u, WHAL_HWSCH_TAG_FES_END}) {
            SCOPED_TRACE("command " + std::to_string(i) + " tag " + std::to_string(tag));
            ASSERT_EQ(whal_hwsch_fes_status_read(dev, &e), 0u);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(bits(e[0], 1, 9), tag);
            EXPECT_EQ(e[2], ids[i]);
            EXPECT_EQ(whal_hwsch_fes_status_advance(0, e), 0u);
        }
        /* The next train starts at the next page. */
        ctx->status_cfg->read_off = (i + 1) * 128u;
    }
    EXPECT_EQ(whal_hwsch_fes_status_read(dev, &e), 0u);
    EXPECT_EQ(e, nullptr);

    /* CMD_STATUS entries, through the ring as the firmware reads it. */
    whal_sring *cs = ctx->cmd_status_ring;
    whal_sring_start_read(cs);
    for (uint32_t i = 0; i < 8; i++) {
        const auto *c = static_cast<const uint8_t *>(whal_sring_read_nocopy(cs, 80, 0));
        ASSERT_NE(c, nullptr) << "entry " << i;
        EXPECT_EQ(bits(rd32(c), 1, 9), WHAL_HWSCH_TAG_CMD_STATUS);
        EXPECT_EQ(rd32(c + 8), ids[i]);
        EXPECT_EQ(bits(rd32(c + 16), 27, 5), i == 3 || i == 4 ? 2u : 0u);
    }
    EXPECT_EQ(whal_sring_read_nocopy(cs, 80, 0), nullptr);
    whal_sring_end_read(cs, 0);

    EXPECT_EQ(w.ids, ids);
    EXPECT_EQ(hw_hwsch::tx_intr_pending(), 3u);

    /* A TLV that would cross from page 8 into page 9. */
    std::vector<uint32_t> bad(160, 0);
    bad[0] = 5u << 1 | 600u << 10;
    ASSERT_TRUE(hw_hwsch::inject_fes(bad.data(), (uint32_t)bad.size()));
    EXPECT_EQ(whal_hwsch_fes_status_read(dev, &e), WHAL_HWSCH_EINVAL);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(ctx->status_cfg->read_off, 8u * 128u);
}

TEST_F(Hwsch, ShadowGlitchSwitchesToRegisterReadsAndBack)
{
    report_rings();
    ring(4, 8);
    uint8_t *d = desc(1);
    whal_hwsch_set_schedule_id(d, 0, 0, 4, 0, 0, 0, 0);
    _whal_hwsch_post_cmd(dev, 4, d, 0);
    whal_hwsch_trig_cmd_ring(dev, 4, 0);
    ASSERT_EQ(hw_hwsch::fes_head(), 128u);
    const uint32_t event6 = 12u | 6u << 16;
    const uint32_t t0 = trace_cnt();
    uint32_t *e = nullptr;

    hw_hwsch::force_shadow(0x20DA, 0);
    EXPECT_EQ(whal_hwsch_fes_status_read(dev, &e), 0u);
    EXPECT_EQ(ctx->status_cfg->reg_read_mode, 1u);
    EXPECT_EQ(ctx->status_cfg->head, 0u);
    EXPECT_EQ(whal_hwsch_stats_get(0)->shadow_glitches, 1u);
    EXPECT_EQ(trace_count(t0, event6), 1u);

    /* Register and shadow still differ: the head is the register's. */
    hw_hwsch::force_shadow(0x20DA, 128);
    EXPECT_EQ(whal_hwsch_fes_status_read(dev, &e), 0u);
    EXPECT_EQ(ctx->status_cfg->reg_read_mode, 1u);
    EXPECT_EQ(ctx->status_cfg->head, 128u);

    hw_hwsch::force_shadow(128, 128);
    EXPECT_EQ(whal_hwsch_fes_status_read(dev, &e), 0u);
    EXPECT_EQ(ctx->status_cfg->reg_read_mode, 0u);
    EXPECT_EQ(trace_count(t0, event6), 2u);
    EXPECT_EQ(whal_hwsch_stats_get(0)->shadow_glitches, 1u);
}

/* A head the hardware reports past the ring is refused, never used. */
TEST_F(Hwsch, HeadPastTheRingIsRefused)
{
    report_rings();
    const uint32_t heads[] = {WHAL_HWSCH_FES_RING_WORDS + 1, 0x20DA, 0xFFFFFFFFu};
    for (uint32_t h : heads) {
        hw_hwsch::force_shadow(h, 1);
        uint32_t *e = reinterpret_cast<uint32_t *>(1);
        EXPECT_EQ(whal_hwsch_fes_status_read(dev, &e), WHAL_HWSCH_EINVAL) << h;
        EXPECT_EQ(e, nullptr);
        EXPECT_EQ(ctx->status_cfg->read_off, 0u);
    }
}

/* A read offset left on the ring's last word (by a bad length) has no room
 * for a header: refused, the offset kept. */
TEST_F(Hwsch, HeaderAtTheRingsEndIsRefused)
{
    report_rings();
    whal_hwsch_fes_ring *st = ctx->status_cfg;
    st->read_off = WHAL_HWSCH_FES_RING_WORDS - 1;
    st->base[st->read_off] = 0;
    hw_hwsch::force_shadow(16, 16);
    uint32_t *e = reinterpret_cast<uint32_t *>(1);
    EXPECT_EQ(whal_hwsch_fes_status_read(dev, &e), WHAL_HWSCH_EINVAL);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(st->read_off, WHAL_HWSCH_FES_RING_WORDS - 1);
}

/* ---- traces and the dump ------------------------------------------------------------------------ */

TEST_F(Hwsch, PostTraceRecordGoldenWords)
{
    ring(9, 8, 8);
    uint8_t *d = desc(1);
    wr32(d + 24, 0x0000A911u);
    wr32(d + 28, 0x0000000Eu);
    const uint32_t t0 = trace_cnt();
    hw_model::write_log_clear();
    const uint32_t tsf_before = (uint32_t)hw_mac_xmit::global_tsf();
    _whal_hwsch_post_cmd(dev, 9, d, 1u | 1u << 1);
    const uint32_t tsf_after = (uint32_t)hw_mac_xmit::global_tsf();
    /* The hardware tracer gets block 4 with the id's low 20 bits. */
    uint32_t tracer_words = 0;
    for (const auto &w : hw_model::write_log())
        if (w.addr == HW_TRACER_MAILBOX) {
            EXPECT_EQ(w.value & 0x7FFFFFFFu, 4u << 20 | 0xA911u);
            tracer_words++;
        }
    EXPECT_EQ(tracer_words, 1u);
    const wlan_dbg_trace_ctl *c = wlan_dbg_trace_ctl_get();
    ASSERT_EQ(c->wr_cnt, t0 + 1);
    const uint8_t *r = c->recs + (t0 % c->num_recs) * c->rec_size;
    EXPECT_EQ(rd32(r + 4), 0x1000Cu);
    const uint32_t expect[6] = {9u | 1u << 16, 0xA911u, 2u, 3u, 1u, 0u};
    for (uint32_t i = 0; i < 6; i++)
        EXPECT_EQ(rd32(r + 8 + 4 * i), expect[i]) << "word " << i;
    /* The time stamp is the MAC's global TSF at the post. */
    EXPECT_GE(rd32(r + 8 + 24), tsf_before);
    EXPECT_LE(rd32(r + 8 + 24), tsf_after);
}

TEST_F(Hwsch, DumpLogsCommandStatusAndFesEntries)
{
    report_rings();
    ring(2, 8);
    hw_hwsch::set_result({5, 0x3C});
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < 2; i++) {
        uint8_t *d = desc(1);
        ids.push_back(whal_hwsch_set_schedule_id(d, 0, 0, 2, 0, i, 0, 0));
        _whal_hwsch_post_cmd(dev, 2, d, 0);
    }
    whal_hwsch_trig_cmd_ring(dev, 2, 0);
    whal_hwsch_fes_status_get_head(0);
    const uint32_t seq = wlan_log_mem_written();
    const uint32_t tsf_before = (uint32_t)hw_mac_xmit::global_tsf();
    whal_hwsch_dump_cmd_status(dev);
    const uint32_t tsf_after = (uint32_t)hw_mac_xmit::global_tsf();

    const auto head = logs(seq,
                           "MAC-%u cur_hw_tstamp=%x latency_cnt=%x fes_ring_th=%x latency_migtigation=%x, "
                           "cca_hist=%x %x");
    ASSERT_EQ(head.size(), 1u);
    EXPECT_GE(head[0][1], tsf_before) << "stamped with the global TSF";
    EXPECT_LE(head[0][1], tsf_after);

    const auto cs = logs(seq,
                         "CMD_STATUS(%u): schedule_id=%x cmd_result=%x flush_req_reason=%x eval_tstamp=%x %x "
                         "dbg_info=%x fes_offset=%x %x");
    ASSERT_EQ(cs.size(), 2u);
    for (uint32_t i = 0; i < 2; i++) {
        EXPECT_EQ(cs[i][0], i);
        EXPECT_EQ(cs[i][1], ids[i]);
        EXPECT_EQ(cs[i][2], 5u);
        EXPECT_EQ(cs[i][3], 0x3Cu);
        EXPECT_EQ(cs[i][7], 128u * i);      /* FES start offset: a page per train */
        EXPECT_EQ(cs[i][8], 128u * i + 16); /* FES end offset, after the user TLV */
    }
    EXPECT_EQ(logs(seq, "CMD_STATUS(%u): tag=%x").size(), WHAL_HWSCH_CS_ENTRIES - 2);
    const auto start = logs(seq, "FES offset=%x length=%x FES_START id=%x");
    ASSERT_EQ(start.size(), 2u);
    EXPECT_EQ(start[1], (std::vector<uint32_t>{128, 8, ids[1]}));
    EXPECT_EQ(logs(seq, "FES offset=%x length=%x FES_END").size(), 2u);
    EXPECT_EQ(logs(seq,
                   "FES hw_head=%x hw_head_mem=%x hw_tail=%x sw_tail=%x reg_read_mode=%x CMD_STATUS head=%x "
                   "tail=%x head_mem=%x tail_mem=%x")[0][1],
              256u);
}

}  // namespace
