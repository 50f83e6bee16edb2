/*
 * HTT host-to-target configuration handlers: which owner gets which
 * request (ring kinds, flags, pdev fan-out), the interrupt enable, the
 * refused sizes, lengths, pdev and ring ids, the flow-search in-flight
 * limit and full queues, the bounded ring wait, the UMAC recovery records,
 * and the whole path from a host frame through the HTT dispatch to the
 * owner's request and the ring set-up done reply on the wire.
 *
 * The owner threads are stood in for by the handlers' post slot, which
 * records each request; pdevs are entries of the soc's pdev table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hostif/htc/htc.h"
#include "hostif/htt/htt_h2t.h"
#include "hostif/htt/htt_h2t_testing.h"
#include "hostif/htt/htt_peer.h"
#include "hostif/htt/htt_tgt.h"
#include "hostif/htt/htt_tgt_testing.h"
#include "platform/platform_init.h"
#include "tests/support/htc_fake_hif.h"
#include "tests/support/htt_link.h"
#include "wal/umac_recovery.h"
#include "wal/umac_recovery_testing.h"
#include "wal/wal_module_install.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_mon.h"

namespace {

struct posted {
    int pdev;                 /* index in the pdev table, -1 none */
    uint32_t msg_id;
    std::vector<uint8_t> body;
};

std::vector<posted> g_posts;
std::vector<int32_t> g_delays;
uint32_t g_post_fail_left;    /* this many posts fail before they succeed */

wal_pdev g_pdevs[WAL_SOC_MAX_PDEVS];

int pdev_index(wal_pdev *p)
{
    for (int i = 0; i < (int)WAL_SOC_MAX_PDEVS; i++)
        if (p == &g_pdevs[i])
            return i;
    return -1;
}

uint32_t rec_post(wal_pdev *pdev, uint32_t msg_id, const void *body, uint32_t len)
{
    if (pdev == nullptr)
        return 0;
    if (g_post_fail_left != 0) {
        g_post_fail_left--;
        return 0;
    }
    const uint8_t *b = static_cast<const uint8_t *>(body);
    g_posts.push_back({pdev_index(pdev), msg_id, std::vector<uint8_t>(b, b + len)});
    return 1;
}

void rec_delay(int32_t us) { g_delays.push_back(us); }

template <typename T> T as(const posted &p)
{
    T t;
    EXPECT_EQ(p.body.size(), sizeof(T));
    memcpy(&t, p.body.data(), sizeof(T) < p.body.size() ? sizeof(T) : p.body.size());
    return t;
}

void put16(std::vector<uint8_t> &m, size_t at, uint32_t v)
{
    m[at] = (uint8_t)v;
    m[at + 1] = (uint8_t)(v >> 8);
}
void put32(std::vector<uint8_t> &m, size_t at, uint32_t v)
{
    put16(m, at, v);
    put16(m, at + 2, v >> 16);
}

/* A ring set-up message; every address field distinct. */
std::vector<uint8_t> sring_msg(uint8_t pdev, uint8_t ring, uint32_t ring_size = 64, uint8_t entry = 8,
                               uint32_t th1 = 0, uint32_t th2 = 0)
{
    std::vector<uint8_t> m(HTT_H2T_SRING_SETUP_LEN, 0);
    m[0] = HTT_H2T_SRING_SETUP;
    m[1] = pdev;
    m[2] = ring;
    m[3] = 1;
    put32(m, 4, 0x11223340);
    put32(m, 8, 0x05);
    put16(m, 12, ring_size);
    m[14] = entry;
    m[15] = 0xFF;             /* only bits 0-5 count */
    put32(m, 16, 0xA0000010);
    put32(m, 24, 0xA0000020);
    put32(m, 32, 0xB0000030);
    put32(m, 40, 0xDA7A);
    put16(m, 44, th1);
    put16(m, 46, th2);
    put16(m, 48, 0x1234);
    m[50] = 0x0B;             /* misc bits 0-1 = 3, flag bit 3 */
    return m;
}

class HttH2t : public ::testing::Test {
protected:
    wal_soc saved_soc;
    uint8_t saved_fw_mode = 0;

    void SetUp() override
    {
        saved_soc = *wal_soc_get();
        saved_fw_mode = platform_get_fw_mode();
        fresh();
    }
    /* A clean start for each case of a table. */
    void fresh()
    {
        platform_set_fw_mode(0);
        htt_h2t_reset();
        umac_recovery_reset();
        g_htt_h2t_ops.post = rec_post;
        g_htt_h2t_ops.delay_us = rec_delay;
        g_posts.clear();
        g_delays.clear();
        g_post_fail_left = 0;
        memset(g_pdevs, 0, sizeof(g_pdevs));
        set_pdevs(2);
    }
    void TearDown() override
    {
        htt_h2t_reset();
        umac_recovery_reset();
        *wal_soc_get() = saved_soc;
        platform_set_fw_mode(saved_fw_mode);
    }
    void set_pdevs(uint32_t n)
    {
        wal_soc *s = wal_soc_get();
        memset(&s->rx_ring_ctx, 0, sizeof(s->rx_ring_ctx));
        s->num_pdevs = n;
        for (uint32_t i = 0; i < WAL_SOC_MAX_PDEVS; i++)
            s->pdevs[i] = i < n ? &g_pdevs[i] : nullptr;
    }
    static void call(htt_h2t_handler_t h, std::vector<uint8_t> m, uint32_t len = 0xFFFFFFFFu)
    {
        h(m.data(), len == 0xFFFFFFFFu ? (uint32_t)m.size() : len);
    }
};

/* ---- ring set-up ---------------------------------------------------------------- */

struct sring_exp {
    int pdev;
    uint32_t msg_id;
    uint32_t pdev_field;
    uint32_t kind;
    uint32_t flags;
    uint32_t intr;
    uint32_t entries_m1;
};

struct sring_case {
    const char *name;
    uint32_t pdevs;
    std::vector<uint8_t> msg;
    uint32_t len;                  /* 0: the whole message */
    std::vector<sring_exp> exp;
    uint32_t short_msg, bad_pdev, bad_size;
};

TEST_F(HttH2t, RingSetupTable)
{
    const std::vector<sring_case> cases = {
        {"ring 12 on pdev 1", 2, sring_msg(1, 12), 0, {{0, 55, 1, 5, 0x12, 0x22400, 7}}, 0, 0, 0},
        {"ring 12 on pdev 2", 2, sring_msg(2, 12), 0, {{1, 55, 2, 6, 0x12, 0x22400, 7}}, 0, 0, 0},
        {"ring 3 with pdev 2 goes once to the first", 2, sring_msg(2, 3), 0, {{0, 55, 0, 6, 10, 0x22400, 7}}, 0, 0, 0},
        {"ring 11 on pdev 0 goes to every pdev",
         2,
         sring_msg(0, 11),
         0,
         {{0, 55, 1, 7, 0x0A, 0x22400, 7}, {1, 55, 2, 7, 0x0A, 0x22400, 7}},
         0,
         0,
         0},
        {"ring 5 on pdev 0, three pdevs",
         3,
         sring_msg(0, 5),
         0,
         {{0, 55, 1, 3, 0x22, 0x22400, 7}, {1, 55, 2, 3, 0x22, 0x22400, 7}, {2, 55, 3, 3, 0x22, 0x22400, 7}},
         0,
         0,
         0},
        {"ring 4", 2, sring_msg(0, 4, 256, 4), 0, {{0, 55, 0, 1, 0x12, 0x22400, 63}}, 0, 0, 0},
        {"ring 13 has no kind", 2, sring_msg(0, 13), 0, {{0, 55, 0, 0, 0, 0x22400, 7}}, 0, 0, 0},
        {"thresholds 0/0 leave the enable clear",
         2,
         sring_msg(1, 0, 64, 8, 0, 0),
         0,
         {{0, 55, 0, 2, 10, 0, 7}},
         0,
         0,
         0},
        {"first threshold 1 sets it", 2, sring_msg(1, 0, 64, 8, 1, 0), 0, {{0, 55, 0, 2, 14, 3, 7}}, 0, 0, 0},
        {"second threshold 1 sets it", 2, sring_msg(1, 0, 64, 8, 0, 1), 0, {{0, 55, 0, 2, 14, 0x20001, 7}}, 0, 0, 0},
        {"bit 15 is no threshold",
         2,
         sring_msg(1, 0, 64, 8, 0x8000, 0x8000),
         0,
         {{0, 55, 0, 2, 10, 0x10000, 7}},
         0,
         0,
         0},
        {"transmit-monitor ring 9", 2, sring_msg(2, 9), 0, {{1, 56, 2, 0, 0x0A, 0, 7}}, 0, 0, 0},
        {"transmit-monitor ring 10", 2, sring_msg(0, 10), 0, {{0, 56, 0, 0, 0x12, 0, 7}}, 0, 0, 0},
        {"transmit-monitor ring 9 with thresholds",
         2,
         sring_msg(1, 9, 64, 2, 3, 0),
         0,
         {{0, 56, 1, 0, 0x0E, 1, 31}},
         0,
         0,
         0},
        {"entry size 0", 2, sring_msg(1, 0, 64, 0), 0, {}, 0, 0, 1},
        {"ring size 0", 2, sring_msg(1, 0, 0, 8), 0, {}, 0, 0, 1},
        {"ring size not a multiple", 2, sring_msg(1, 0, 10, 3), 0, {}, 0, 0, 1},
        {"monitor ring entry size 0", 2, sring_msg(1, 9, 64, 0), 0, {}, 0, 0, 1},
        {"pdev 3 of 2", 2, sring_msg(3, 12), 0, {}, 0, 1, 0},
        {"pdev 2 before any pdev exists", 0, sring_msg(2, 3), 0, {}, 0, 1, 0},
        {"monitor ring on pdev 3 of 2", 2, sring_msg(3, 10), 0, {}, 0, 1, 0},
        {"one byte short", 2, sring_msg(1, 12), 50, {}, 1, 0, 0},
        {"monitor ring one byte short", 2, sring_msg(1, 9), 50, {}, 1, 0, 0},
        {"type byte only", 2, sring_msg(1, 12), 1, {}, 1, 0, 0},
    };
    for (const sring_case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        set_pdevs(c.pdevs);
        std::vector<uint8_t> m = c.msg;
        htt_tgt_sring_setup(m.data(), c.len != 0 ? c.len : (uint32_t)m.size());
        ASSERT_EQ(g_posts.size(), c.exp.size());
        for (size_t i = 0; i < c.exp.size(); i++) {
            const sring_exp &e = c.exp[i];
            EXPECT_EQ(g_posts[i].pdev, e.pdev) << i;
            EXPECT_EQ(g_posts[i].msg_id, e.msg_id) << i;
            ASSERT_EQ(g_posts[i].body.size(), e.msg_id == 55 ? 176u : 128u);
            if (e.msg_id == HTT_MSG_TX_MON) {
                wal_tx_mon_setup_msg t;
                ASSERT_TRUE(wal_tx_mon_setup_msg_unpack(g_posts[i].body.data(), 128, &t));
                EXPECT_EQ(t.pdev, &g_pdevs[e.pdev]) << i;
                EXPECT_EQ(t.flags, e.flags) << i;
                EXPECT_EQ(t.intr.x & 1u, e.intr & 1u) << i;
                EXPECT_EQ(t.max_entries, e.entries_m1) << i;
                continue;
            }
            htt_sring_setup_req r;
            memset(&r, 0, sizeof(r));
            memcpy(&r, g_posts[i].body.data(), g_posts[i].body.size());
            EXPECT_EQ(r.pdev, e.pdev_field) << i;
            EXPECT_EQ(r.ring_kind, e.kind) << i;
            EXPECT_EQ(r.flags, e.flags) << i;
            EXPECT_EQ(r.intr_thresh & 1u, e.intr & 1u) << i;
            if (e.intr != 0x22400) {
                EXPECT_EQ(r.intr_thresh, e.intr) << i;
            }
            EXPECT_EQ(r.entries_m1, e.entries_m1) << i;
        }
        const htt_h2t_stats *s = htt_h2t_stats_get();
        EXPECT_EQ(s->short_msg, c.short_msg);
        EXPECT_EQ(s->bad_pdev, c.bad_pdev);
        EXPECT_EQ(s->bad_size, c.bad_size);
    }
}

TEST_F(HttH2t, RingSetupCopiesTheMessageFields)
{
    call(htt_tgt_sring_setup, sring_msg(1, 12, 64, 8, 0x7FFF, 0x0002));
    ASSERT_EQ(g_posts.size(), 1u);
    const htt_sring_setup_req r = as<htt_sring_setup_req>(g_posts[0]);
    EXPECT_EQ(r.ring_id, 12u);
    EXPECT_EQ(r.ring_type, 1u);
    EXPECT_EQ(r.base[0], 0x11223340u);
    EXPECT_EQ(r.base[1], 0x05u);
    EXPECT_EQ(r.hp_addr[0], 0xA0000010u);
    EXPECT_EQ(r.tp_addr[0], 0xA0000020u);
    EXPECT_EQ(r.msi_addr[0], 0xB0000030u);
    EXPECT_EQ(r.msi_data, 0xDA7Au);
    EXPECT_EQ(r.misc, 0x3Fu | 3u << 6);
    EXPECT_EQ(r.intr_thresh, (0x7FFFu | 2u << 16) << 1 | 1u);
    EXPECT_EQ(r.low_thresh, 0x1234u);
    EXPECT_EQ(r.flag_bit, 1u);
    EXPECT_EQ(r.cleared, 0u);
    for (uint32_t w : r.rsvd)
        EXPECT_EQ(w, 0u);
}

TEST_F(HttH2t, RingSetupsSkippedInFirmwareMode1)
{
    platform_set_fw_mode(1);
    call(htt_tgt_sring_setup, sring_msg(1, 12));
    call(htt_tgt_sring_setup, sring_msg(1, 9));
    call(htt_tgt_ring_selection_cfg, std::vector<uint8_t>(88, 0));
    EXPECT_TRUE(g_posts.empty());
    EXPECT_EQ(htt_h2t_stats_get()->fw_mode_ignored, 3u);
}

/* The wait for a ready receive ring before ring 0: it ends as soon as one
 * ring is ready, and after a bounded number of rounds otherwise. */
TEST_F(HttH2t, RingZeroWaitIsBounded)
{
    call(htt_tgt_sring_setup, sring_msg(1, 0));
    EXPECT_TRUE(g_delays.empty()) << "no wait before any per-pdev receive ring";
    call(htt_tgt_sring_setup, sring_msg(0, 14));
    ASSERT_EQ(htt_h2t_rings_wait_flag(), 1u);
    g_delays.clear();
    g_posts.clear();

    call(htt_tgt_sring_setup, sring_msg(1, 0));
    EXPECT_EQ(g_delays.size(), (size_t)HTT_RING_WAIT_ROUNDS);
    EXPECT_EQ(g_delays.front(), HTT_RING_WAIT_US);
    EXPECT_EQ(htt_h2t_stats_get()->ring_wait_timeout, 1u);
    ASSERT_EQ(g_posts.size(), 1u) << "posted after the bound, not lost";

    g_delays.clear();
    wal_soc_get()->rx_ring_ctx.ring[2][0] = 1;
    call(htt_tgt_sring_setup, sring_msg(1, 0));
    EXPECT_EQ(g_delays.size(), 1u);
    EXPECT_EQ(htt_h2t_stats_get()->ring_wait_timeout, 1u);

    g_delays.clear();
    call(htt_tgt_sring_setup, sring_msg(1, 1));
    EXPECT_TRUE(g_delays.empty()) << "only ring 0 waits";
}

/* ---- receive ring selection ------------------------------------------------------ */

std::vector<uint8_t> sel_msg(uint8_t pdev, uint8_t ring)
{
    std::vector<uint8_t> m(HTT_H2T_RING_SELECTION_LEN, 0);
    m[0] = HTT_H2T_RING_SELECTION;
    m[1] = pdev;
    m[2] = ring;
    m[3] = 0x10 | 0x0C | 0x10000000 >> 24;  /* bits 2 and 3, bit 28 of word 0 */
    put16(m, 4, 2048);
    put32(m, 4, 2048u | 2u << 25);
    for (uint32_t i = 0; i < 4; i++)
        put32(m, 8 + 4 * i, 0xF0000000u + i);
    for (uint32_t i = 0; i < 7; i++)
        put16(m, 28 + 2 * i, 0x100 + i);
    put16(m, 44, 0xFFFF);
    m[56] = 0x21;
    m[57] = 0x43;
    m[58] = 0x65;             /* mpdu_s 0x321, mpdu_e 0x654 */
    put16(m, 64, 0xFFFF);
    /* 20-bit fields 0xAAAAA, 0x11111, 0x22222, 0x33333 from byte 68 */
    const uint64_t lo = 0xAAAAAull | 0x11111ull << 20 | 0x22222ull << 40 | (0x33333ull & 0xF) << 60;
    for (uint32_t i = 0; i < 8; i++)
        m[68 + i] = (uint8_t)(lo >> (8 * i));
    m[76] = (uint8_t)(0x33333 >> 4);
    m[77] = (uint8_t)(0x33333 >> 12);
    put32(m, 80, 0xF1F1F1F1);
    put32(m, 84, 0xF2F2F2F2);
    return m;
}

struct sel_case {
    const char *name;
    uint32_t pdevs;
    uint8_t pdev, ring;
    uint32_t len;
    std::vector<std::pair<int, uint32_t>> exp;   /* (pdev index, ring kind) */
    uint32_t short_msg, bad_pdev, bad_ring;
};

TEST_F(HttH2t, RingSelectionTable)
{
    const std::vector<sel_case> cases = {
        {"ring 1 with two pdevs", 2, 0, 1, 88, {{0, 4}, {1, 4}}, 0, 0, 0},
        {"ring 1 named pdev still goes to each", 2, 2, 1, 88, {{0, 4}, {1, 4}}, 0, 0, 0},
        {"ring 0, three pdevs", 3, 0, 0, 88, {{0, 2}, {1, 2}, {2, 2}}, 0, 0, 0},
        {"ring 6 has no kind", 1, 0, 6, 88, {{0, 0}}, 0, 0, 0},
        {"ring 11 only to its pdev", 2, 2, 11, 88, {{1, 7}}, 0, 0, 0},
        {"ring 12 pdev 1", 2, 1, 12, 88, {{0, 5}}, 0, 0, 0},
        {"ring 12 pdev 2", 2, 2, 12, 88, {{1, 6}}, 0, 0, 0},
        {"ring 7 refused", 2, 1, 7, 88, {}, 0, 0, 1},
        {"ring 200 refused", 2, 1, 200, 88, {}, 0, 0, 1},
        {"pdev 3 of 2", 2, 3, 12, 88, {}, 0, 1, 0},
        {"87 bytes", 2, 1, 12, 87, {}, 1, 0, 0},
    };
    for (const sel_case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        set_pdevs(c.pdevs);
        std::vector<uint8_t> m = sel_msg(c.pdev, c.ring);
        htt_tgt_ring_selection_cfg(m.data(), c.len);
        ASSERT_EQ(g_posts.size(), c.exp.size());
        for (size_t i = 0; i < c.exp.size(); i++) {
            EXPECT_EQ(g_posts[i].pdev, c.exp[i].first);
            EXPECT_EQ(g_posts[i].msg_id, 55u);
            htt_ring_sel_req r = as<htt_ring_sel_req>(g_posts[i]);
            EXPECT_EQ(r.ring_kind, c.exp[i].second);
            EXPECT_EQ(r.marker, HTT_RING_SEL_MARKER);
        }
        EXPECT_EQ(htt_h2t_stats_get()->short_msg, c.short_msg);
        EXPECT_EQ(htt_h2t_stats_get()->bad_pdev, c.bad_pdev);
        EXPECT_EQ(htt_h2t_stats_get()->bad_ring, c.bad_ring);
    }
}

TEST_F(HttH2t, RingSelectionFields)
{
    std::vector<uint8_t> m = sel_msg(1, 12);
    put32(m, 24, 0x000000FF);
    call(htt_tgt_ring_selection_cfg, m);
    ASSERT_EQ(g_posts.size(), 1u);
    htt_ring_sel_req r = as<htt_ring_sel_req>(g_posts[0]);
    EXPECT_EQ(r.pdev, 1u);
    EXPECT_EQ(r.buf_size, 2048u);
    EXPECT_EQ(r.flags_b3, 0xCu);
    EXPECT_EQ(r.filter[3], 0xF0000003u);
    EXPECT_EQ(r.cfg_word, 0xFFu);
    EXPECT_EQ(r.rxmon_enable, 1u);
    EXPECT_EQ(r.hdr_len, 2u);
    EXPECT_EQ(r.offsets[0], 0x100u);
    EXPECT_EQ(r.offsets[6], 0x106u);
    EXPECT_EQ(r.val_44, 0x3FFu);
    EXPECT_EQ(r.val_64, 0x7FFFu);
    EXPECT_EQ(r.mpdu_s, 0x321u);
    EXPECT_EQ(r.mpdu_e, 0x654u);
    EXPECT_EQ(r.mpdu_s_v2, 0xAAAAAu);
    EXPECT_EQ(r.mpdu_e_v2, 0x11111u);
    EXPECT_EQ(r.msdu_e_v2, 0x22222u);
    EXPECT_EQ(r.ppdu_e_v2, 0x33333u);
    EXPECT_EQ(r.fpmo1, 0xF1F1F1F1u);
    EXPECT_EQ(r.fpmo2, 0xF2F2F2F2u);
    EXPECT_EQ(wal_soc_get()->rx_ring_ctx.opt_bits, 0x1Fu) << "five option bits from byte 24";

    /* Without bits 2 and 3 of byte 3 the offsets and the 10-bit value stay 0;
     * ring 1 leaves the option bits alone. */
    g_posts.clear();
    wal_soc_get()->rx_ring_ctx.opt_bits = 0;
    m = sel_msg(1, 1);
    m[3] = 0;
    put32(m, 24, 0xFF);
    call(htt_tgt_ring_selection_cfg, m);
    ASSERT_EQ(g_posts.size(), 2u);
    r = as<htt_ring_sel_req>(g_posts[0]);
    EXPECT_EQ(r.offsets[0], 0u);
    EXPECT_EQ(r.val_44, 0u);
    EXPECT_EQ(wal_soc_get()->rx_ring_ctx.opt_bits, 0u);
}

/* ---- flow search ------------------------------------------------------------------ */

std::vector<uint8_t> fse_op_msg(uint8_t pdev, uint8_t op, uint8_t ipsec = 0)
{
    std::vector<uint8_t> m(HTT_H2T_FSE_OPERATION_LEN, 0);
    m[0] = HTT_H2T_FSE_OPERATION;
    m[1] = pdev;
    m[4] = (uint8_t)(op << 1 | ipsec);
    for (uint32_t i = 0; i < 32; i++)
        m[8 + i] = (uint8_t)(0x80 + i);
    put16(m, 40, 1234);
    put16(m, 42, 80);
    m[44] = 6;
    return m;
}

struct fse_case {
    const char *name;
    uint32_t pdevs;
    uint32_t inflight0;            /* in flight on the first pdev before */
    uint32_t fail_posts;           /* posts refused before one succeeds */
    std::vector<uint8_t> msg;
    std::vector<int> exp_pdevs;
    uint32_t drops;
    uint32_t delays;
};

TEST_F(HttH2t, FlowSearchOperationTable)
{
    const std::vector<fse_case> cases = {
        {"11 in flight: dropped", 2, 11, 0, fse_op_msg(1, 3), {}, 1, 0},
        {"10 in flight: posted", 2, 10, 0, fse_op_msg(1, 3), {0}, 0, 0},
        {"add on pdev 0 of two goes to the first only", 2, 0, 0, fse_op_msg(0, 1), {0}, 0, 0},
        {"delete on pdev 0 of two goes to the first only", 2, 0, 0, fse_op_msg(0, 2), {0}, 0, 0},
        {"other operation on pdev 0 goes to both", 2, 0, 0, fse_op_msg(0, 3), {0, 1}, 0, 0},
        {"add on pdev 0 of one", 1, 0, 0, fse_op_msg(0, 1), {0}, 0, 0},
        {"named pdev 2", 2, 0, 0, fse_op_msg(2, 1), {1}, 0, 0},
        {"queue full once: retried after 10 ms", 2, 0, 1, fse_op_msg(1, 1), {0}, 0, 1},
        {"queue full twice: dropped", 2, 0, 2, fse_op_msg(1, 1), {}, 1, 1},
        {"no pdev yet: dropped", 0, 0, 0, fse_op_msg(0, 1), {}, 1, 0},
    };
    for (const fse_case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        set_pdevs(c.pdevs);
        g_pdevs[0].fse_inflight = c.inflight0;
        g_post_fail_left = c.fail_posts;
        htt_tgt_fse_stats *fs = htt_tgt_fse_stats_get();
        const uint32_t fs_before = fs != nullptr ? fs->drop_cnt : 0;
        std::vector<uint8_t> m = c.msg;
        htt_tgt_fse_cfg_handler(m.data(), (uint32_t)m.size());
        ASSERT_EQ(g_posts.size(), c.exp_pdevs.size());
        for (size_t i = 0; i < c.exp_pdevs.size(); i++) {
            EXPECT_EQ(g_posts[i].pdev, c.exp_pdevs[i]);
            EXPECT_EQ(g_posts[i].msg_id, 122u);
            EXPECT_EQ(as<htt_fse_req>(g_posts[i]).u.oper.op, m[4]);
        }
        EXPECT_EQ(htt_h2t_stats_get()->fse_drop, c.drops);
        if (fs != nullptr) {
            EXPECT_EQ(fs->drop_cnt - fs_before, c.drops);
        }
        EXPECT_EQ(g_delays.size(), (size_t)c.delays);
        if (c.delays != 0) {
            EXPECT_EQ(g_delays[0], HTT_FSE_RETRY_US);
        }
        /* In flight: one more per post; a drop leaves the count as it was. */
        uint32_t on_first = 0;
        for (const posted &p : g_posts)
            on_first += p.pdev == 0;
        if (c.pdevs != 0) {
            EXPECT_EQ(g_pdevs[0].fse_inflight, c.inflight0 + on_first);
        }
    }
}

TEST_F(HttH2t, FlowSearchOperationFields)
{
    call(htt_tgt_fse_cfg_handler, fse_op_msg(2, 1, 1));
    ASSERT_EQ(g_posts.size(), 1u);
    const htt_fse_req r = as<htt_fse_req>(g_posts[0]);
    EXPECT_EQ(r.pdev, 2u);
    EXPECT_EQ(r.kind, HTT_FSE_KIND_OPERATION);
    EXPECT_EQ(r.u.oper.op, 3u);
    EXPECT_EQ(r.u.oper.src[0], 0x83828180u);
    EXPECT_EQ(r.u.oper.dst[3], 0x9F9E9D9Cu);
    EXPECT_EQ(r.u.oper.ports, 1234u | 80u << 16);
    EXPECT_EQ(r.u.oper.proto, 6u);
}

TEST_F(HttH2t, FlowSearchSetupPacking)
{
    std::vector<uint8_t> m(HTT_H2T_FSE_SETUP_LEN, 0);
    m[0] = HTT_H2T_FSE_SETUP;
    m[1] = 0;
    put16(m, 4, 0xBEEF);
    put16(m, 6, 0x3ABC);      /* low 4 bits of byte 6 = 0xC, bits 4-11 = 0xAB, byte 7 bits 4-5 = 3 */
    for (uint32_t i = 0; i < 12; i++)
        put32(m, 8 + 4 * i, 0x01010101u * (i + 1));
    put16(m, 52, 0xCAFE);
    put16(m, 54, 0xFFFF);
    call(htt_tgt_fse_cfg_handler, m);
    ASSERT_EQ(g_posts.size(), 2u) << "pdev 0: every pdev";
    const htt_fse_req r = as<htt_fse_req>(g_posts[1]);
    EXPECT_EQ(g_posts[1].pdev, 1);
    EXPECT_EQ(r.pdev, 2u);
    EXPECT_EQ(r.kind, HTT_FSE_KIND_SETUP);
    EXPECT_EQ(r.u.setup.packed, 0xBEEFu | 0xCu << 16 | 0xABu << 20 | 3u << 28);
    EXPECT_EQ(r.u.setup.words[0], 0x01010101u);
    EXPECT_EQ(r.u.setup.words[10], 0x0B0B0B0Bu);
    EXPECT_EQ(r.u.setup.words[11], 0xCAFEu | 0x3FFu << 16);
    EXPECT_EQ(g_pdevs[0].fse_inflight, 0u) << "set-ups are not operations in flight";
}

/* ---- short messages, every handler ---------------------------------------------- */

struct short_case {
    const char *name;
    htt_h2t_handler_t h;
    uint8_t type;
    uint32_t need;
};

TEST_F(HttH2t, EveryShortMessageIsIgnored)
{
    const std::vector<short_case> cases = {
        {"ring set-up", htt_tgt_sring_setup, 11, HTT_H2T_SRING_SETUP_LEN},
        {"ring selection", htt_tgt_ring_selection_cfg, 12, HTT_H2T_RING_SELECTION_LEN},
        {"flow-search set-up", htt_tgt_fse_cfg_handler, 18, HTT_H2T_FSE_SETUP_LEN},
        {"flow-search operation", htt_tgt_fse_cfg_handler, 19, HTT_H2T_FSE_OPERATION_LEN},
        {"3-tuple hash", htt_tgt_3tuple_hash_cfg, 22, HTT_H2T_3TUPLE_HASH_LEN},
        {"pdev flags", htt_tgt_pdev_flags_cfg, 23, HTT_H2T_PDEV_FLAGS_LEN},
        {"soc flags", htt_tgt_soc_flags_cfg, 25, HTT_H2T_SOC_FLAGS_LEN},
        {"transmit monitor", htt_tgt_tx_monitor_cfg, 27, HTT_H2T_TX_MONITOR_LEN},
        {"MSI", htt_tgt_msi_setup, 31, HTT_H2T_MSI_SETUP_LEN},
        {"primary peer migration", htt_tgt_rx_primary_peer_migrate, 36, HTT_H2T_PRI_PEER_MIGRATE_LEN},
    };
    for (const short_case &c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t len : {0u, 1u, c.need - 1}) {
            fresh();
            /* The buffer holds exactly len bytes, so any read past the
             * length is a fault under the sanitizers. */
            std::vector<uint8_t> m(len == 0 ? 1 : len, 1);
            m[0] = c.type;
            c.h(m.data(), len);
            EXPECT_TRUE(g_posts.empty()) << len;
            EXPECT_EQ(htt_h2t_stats_get()->short_msg, 1u) << len;
        }
        /* The full length goes through. */
        fresh();
        std::vector<uint8_t> m(c.need, 0);
        m[0] = c.type;
        m[1] = 1;
        if (c.type == 11)
            m = sring_msg(1, 12);
        if (c.type == 36)
            m[1] = 0;
        c.h(m.data(), c.need);
        EXPECT_FALSE(g_posts.empty());
        EXPECT_EQ(htt_h2t_stats_get()->short_msg, 0u);
    }
}

/* ---- hash, flags, MSI, monitor, migration --------------------------------------------- */

struct small_case {
    const char *name;
    htt_h2t_handler_t h;
    std::vector<uint8_t> msg;
    std::vector<std::pair<int, std::vector<uint32_t>>> exp;  /* (pdev, body words) */
    uint32_t msg_id;
    uint32_t bad_pdev;
};

std::vector<uint32_t> words(const std::vector<uint8_t> &b)
{
    std::vector<uint32_t> w(b.size() / 4);
    memcpy(w.data(), b.data(), w.size() * 4);
    return w;
}

TEST_F(HttH2t, SmallRequestTable)
{
    const std::vector<small_case> cases = {
        {"3-tuple to every pdev", htt_tgt_3tuple_hash_cfg, {22, 0, 0, 0, 0xFD}, {{0, {1, 5}}, {1, {2, 5}}}, 130, 0},
        {"3-tuple to pdev 2", htt_tgt_3tuple_hash_cfg, {22, 2, 0, 0, 0x02}, {{1, {2, 2}}}, 130, 0},
        {"3-tuple pdev 3 of 2", htt_tgt_3tuple_hash_cfg, {22, 3, 0, 0, 0x02}, {}, 130, 1},
        {"pdev flags", htt_tgt_pdev_flags_cfg, {23, 1, 0, 0, 0xFF, 0xFF}, {{0, {1, 0x7FF}}}, 135, 0},
        {"pdev flags every pdev", htt_tgt_pdev_flags_cfg, {23, 0, 0, 0, 0x05, 0x01},
         {{0, {1, 0x105}}, {1, {2, 0x105}}}, 135, 0},
        {"pdev flags pdev 9", htt_tgt_pdev_flags_cfg, {23, 9, 0, 0, 0, 0}, {}, 135, 1},
        {"soc flags", htt_tgt_soc_flags_cfg, {25, 0xA5, 0xFF}, {{0, {0, 0x7A5}}}, 146, 0},
        {"MSI", htt_tgt_msi_setup, {31, 2, 7, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}, {{1, {2, 7, 1, 2, 3}}}, 153, 0},
        {"MSI pdev 3 of 2", htt_tgt_msi_setup, {31, 3, 7, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}, {}, 153, 1},
        {"migration pdev index 1, valid response", htt_tgt_rx_primary_peer_migrate,
         {36, 0x13, 0x34, 0x12, 0x01, 0x00, 0x02, 0x00, 0x07, 0xAA, 0xBB, 0x01},
         {{1, {0x12341300u, 0x00020001u, 0x00BBAA07u}}}, 186, 0},
        {"migration without valid bit", htt_tgt_rx_primary_peer_migrate,
         {36, 0x03, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x07, 0xAA, 0xBB, 0x00},
         {{0, {0x00000300u, 0x00020001u, 0x07u}}}, 186, 0},
        {"migration pdev index 2 of 2", htt_tgt_rx_primary_peer_migrate,
         {36, 0x20, 0, 0, 1, 0, 2, 0, 7, 0, 0, 0}, {}, 186, 1},
    };
    for (const small_case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        call(c.h, c.msg);
        ASSERT_EQ(g_posts.size(), c.exp.size());
        for (size_t i = 0; i < c.exp.size(); i++) {
            EXPECT_EQ(g_posts[i].pdev, c.exp[i].first);
            EXPECT_EQ(g_posts[i].msg_id, c.msg_id);
            EXPECT_EQ(words(g_posts[i].body), c.exp[i].second);
        }
        EXPECT_EQ(htt_h2t_stats_get()->bad_pdev, c.bad_pdev);
    }
}

TEST_F(HttH2t, TransmitMonitorRecord)
{
    std::vector<uint8_t> m(HTT_H2T_TX_MONITOR_LEN, 0);
    put32(m, 0, 27u | 2u << 8 | 0x33u << 16 | 0x03u << 24 | 1u << 26 | 1u << 27);
    put16(m, 6, 0xFFFF);
    m[8] = 0xFF;
    m[9] = 0xFF;
    put32(m, 12, 0x12121212);
    put32(m, 16, 0x16161616);
    put32(m, 24, 0x24242424);
    put32(m, 28, 0x28282828);
    put32(m, 32, 0x32323232);
    m[36] = 0x36;
    m[37] = 0x37;
    m[38] = 0xFF;
    m[40] = 0x40;
    m[41] = 0x41;
    m[42] = 0x42;
    m[43] = 0x43;
    put16(m, 44, 0xFFFF);
    put16(m, 46, 0x4646);
    put16(m, 48, 0xFFFF);
    call(htt_tgt_tx_monitor_cfg, m);
    ASSERT_EQ(g_posts.size(), 1u);
    EXPECT_EQ(g_posts[0].pdev, 1);
    EXPECT_EQ(g_posts[0].msg_id, 56u);
    ASSERT_EQ(g_posts[0].body.size(), (size_t)WAL_TX_MON_MSG_BYTES);
    wal_tx_mon_setup_msg r;
    ASSERT_TRUE(wal_tx_mon_setup_msg_unpack(g_posts[0].body.data(), WAL_TX_MON_MSG_BYTES, &r));
    EXPECT_EQ(r.pdev, &g_pdevs[1]);
    EXPECT_EQ(r.idx, 0u);
    EXPECT_EQ(r.bs, 2048u);
    EXPECT_EQ(r.hr, 0u);
    EXPECT_EQ(r.flags, 1u);
    /* byte 3 = 0x0F: bits 0 and 1 set; every other source all ones */
    EXPECT_EQ(r.filter[0], 0xFFFFFFFFu);
    EXPECT_EQ(r.filter[1], 0x12121212u);
    EXPECT_EQ(r.filter[2], 0x16161616u);
    EXPECT_EQ(r.filter[3], 0u);
    EXPECT_EQ(r.filter[4], 0x24242424u);
    EXPECT_EQ(r.filter[5], 0x28282828u);
    EXPECT_EQ(r.filter[6], 0x32323232u);
    EXPECT_EQ(r.filter[7], 0x3736u | 1u << 16 | 0x7FFu << 17 | 1u << 28 | 1u << 29);
    EXPECT_EQ(r.filter[8], 0x424140u);
    EXPECT_EQ(r.filter[9], 0xFFFFu << 10);
    EXPECT_EQ(r.filter16, 0x4646u);
    /* No ring in a configuration message. */
    EXPECT_EQ(r.ring.base, 0u);
    EXPECT_EQ(r.max_entries, 0u);
}

/* The transmit-monitor ring set-up's message 56, byte for byte. */
TEST_F(HttH2t, TransmitMonitorRingSetupBytes)
{
    call(htt_tgt_sring_setup, sring_msg(1, 9, 512, 2, 0x0102, 0x0304));
    ASSERT_EQ(g_posts.size(), 1u);
    std::vector<uint8_t> exp(WAL_TX_MON_MSG_BYTES, 0);
    put32(exp, 0, (uint32_t)(uintptr_t)&g_pdevs[0]);
    put32(exp, 8, 2048);
    put32(exp, 16, 0x0E);       /* ring configuration, interrupts, source ring */
    put32(exp, 64, 0x11223340); /* ring base */
    put32(exp, 68, 0x05);
    put32(exp, 72, 0xA0000010);     /* head-pointer address */
    put32(exp, 80, 0xA0000020);     /* tail-pointer address */
    put32(exp, 88, 0xB0000030);     /* MSI address */
    put32(exp, 96, 0xDA7A);         /* MSI data */
    put16(exp, 100, 0x3F | 3 << 6); /* ring flags */
    put32(exp, 102, (0x0102u | 0x0304u << 16) << 1 | 1u);
    put16(exp, 106, 0x1234); /* low threshold */
    put32(exp, 108, 255);    /* 256 entries of two words, less one */
    EXPECT_EQ(g_posts[0].body, exp);
}

/* No owner yet, or a full owner queue: the request is dropped and counted,
 * never lost silently and never fatal. */
TEST_F(HttH2t, UnqueuedRequestsAreCounted)
{
    g_post_fail_left = 3;
    call(htt_tgt_msi_setup, {31, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    call(htt_tgt_sring_setup, sring_msg(1, 12));
    call(htt_tgt_soc_flags_cfg, {25, 1, 0});
    EXPECT_TRUE(g_posts.empty());
    EXPECT_EQ(htt_h2t_stats_get()->post_fail, 3u);

    /* The default post with a pdev that has no owner thread. */
    g_htt_h2t_ops = g_htt_h2t_ops_default;
    uint32_t body = 0;
    EXPECT_EQ(htt_h2t_post_owner(&g_pdevs[0], 153, &body, 4), 0u);
    EXPECT_EQ(htt_h2t_post_owner(nullptr, 153, &body, 4), 0u);
}

/* ---- UMAC recovery ------------------------------------------------------------------- */

std::vector<uint8_t> umac_setup(uint32_t size = 12, uint8_t b1 = 0)
{
    std::vector<uint8_t> m(UMAC_RECOVERY_SETUP_LEN, 0);
    m[0] = 33;
    m[1] = b1;
    put32(m, 8, size);
    put32(m, 12, 0xB0001000);
    put32(m, 16, 0x1);
    return m;
}

TEST_F(HttH2t, UmacRecoverySetupAndStart)
{
    umac_recovery_ctx *c = umac_recovery_ctx_get();
    call(htt_tgt_umac_recovery_soc_start_pre_reset, {34, 0});
    EXPECT_EQ(c->start_rejected, 1u) << "start before set-up";
    call(htt_tgt_umac_recovery_setup, umac_setup(11));
    call(htt_tgt_umac_recovery_setup, umac_setup(12, 0x10));
    call(htt_tgt_umac_recovery_setup, umac_setup(), 19);
    EXPECT_EQ(c->setup_rejected, 3u);
    EXPECT_EQ(c->htt_setup_completed, 0u);

    call(htt_tgt_umac_recovery_setup, umac_setup());
    EXPECT_EQ(c->htt_setup_completed, 1u);
    EXPECT_EQ(c->umac_recovery_state & 0xFu, UMAC_RECOVERY_STATE_READY);
    EXPECT_EQ(c->shmem_addr[0], 0xB0001000u);
    EXPECT_EQ(c->shmem_addr[1], 1u);
    EXPECT_EQ(memcmp(c->umac_recovery_setup_msg, umac_setup().data(), 20), 0);
    call(htt_tgt_umac_recovery_setup, umac_setup());
    EXPECT_EQ(c->setup_rejected, 4u) << "a second set-up";

    call(htt_tgt_umac_recovery_soc_start_pre_reset, {34, 0x3});
    EXPECT_EQ(c->pending_reason, UMAC_RECOVERY_REASON_DBG_HANG);
    EXPECT_EQ(c->umac_recovery_state >> 10 & 3u, 3u);
    /* Outside multi-link mode 3 bit 11 is set by every start, so the
     * pre-reset is asked for with reason 4 as for a debug hang. */
    call(htt_tgt_umac_recovery_soc_start_pre_reset, {34, 0x1});
    EXPECT_EQ(c->umac_recovery_state >> 10 & 3u, 3u);
    EXPECT_EQ(c->pending_reason, UMAC_RECOVERY_REASON_DBG_HANG);
    EXPECT_EQ(c->start_cnt, 2u);
    call(htt_tgt_umac_recovery_soc_start_pre_reset, {34}, 1);
    EXPECT_EQ(c->start_rejected, 2u) << "one byte";
}

/* ---- through the HTT dispatch ----------------------------------------------------------- */

using namespace htt_link;

uint32_t no_src_free(uint32_t) { return 0; }

class HttH2tDispatch : public HttH2t, protected htt_link::rig {
protected:
    void SetUp() override
    {
        HttH2t::SetUp();
        start();
        g_hif_ops.src_free = no_src_free;
        /* What the WLAN module init runs at WMI init. */
        wal_module_install(nullptr);
        connect();
    }
    void TearDown() override
    {
        stop();
        HttH2t::TearDown();
    }
};

/* HTT's own start leaves the configuration slots empty; the WAL's module
 * installer (WMI init) fills them and the default completions, once. */
TEST_F(HttH2tDispatch, ConfigurationHandlersComeWithTheWalModuleInstaller)
{
    htt_tgt_reset();
    htt_tgt_init();
    htt_tgt_ctx *c = htt_tgt_ctx_get();
    ASSERT_NE(c, nullptr);
    const htt_h2t_handler_t empty = c->h2t_handler[6];
    EXPECT_EQ(c->h2t_handler[HTT_H2T_SRING_SETUP], empty);
    EXPECT_EQ(c->h2t_handler[HTT_H2T_PRI_PEER_MIGRATE], empty);
    EXPECT_EQ(htt_tgt_fse_stats_get(), nullptr);

    wal_module_install(nullptr);
    EXPECT_EQ(c->h2t_handler[HTT_H2T_SRING_SETUP], &htt_tgt_sring_setup);
    EXPECT_EQ(c->h2t_handler[HTT_H2T_PRI_PEER_MIGRATE], &htt_tgt_rx_primary_peer_migrate);
    htt_tgt_fse_stats *f = htt_tgt_fse_stats_get();
    ASSERT_NE(f, nullptr);
    wal_module_install(nullptr);
    EXPECT_EQ(htt_tgt_fse_stats_get(), f);

    /* Without an HTT context (no host interface over copy engines) the
     * installer has nothing to fill. */
    htt_tgt_reset();
    wal_module_install(nullptr);
    EXPECT_EQ(htt_tgt_ctx_get(), nullptr);
}

TEST_F(HttH2tDispatch, InstalledHandlersCountAndAnswer)
{
    htt_tgt_ctx *c = htt_tgt_ctx_get();
    const struct {
        uint32_t type;
        htt_h2t_handler_t h;
    } slots[] = {
        {11, htt_tgt_sring_setup},        {12, htt_tgt_ring_selection_cfg},
        {18, htt_tgt_fse_cfg_handler},    {19, htt_tgt_fse_cfg_handler},
        {22, htt_tgt_3tuple_hash_cfg},    {23, htt_tgt_pdev_flags_cfg},
        {25, htt_tgt_soc_flags_cfg},      {27, htt_tgt_tx_monitor_cfg},
        {31, htt_tgt_msi_setup},          {33, htt_tgt_umac_recovery_setup},
        {34, htt_tgt_umac_recovery_soc_start_pre_reset}, {36, htt_tgt_rx_primary_peer_migrate},
    };
    for (const auto &s : slots)
        EXPECT_EQ(c->h2t_handler[s.type], s.h) << s.type;

    uint32_t *cnt = htt_tgt_counters();
    ASSERT_NE(cnt, nullptr);
    const uint32_t before73 = cnt[73];
    /* Ring 5 on every pdev from the host: two requests, counted twice. */
    h2t(sring_msg(0, 5));
    ASSERT_EQ(g_posts.size(), 2u);
    EXPECT_EQ(cnt[73] - before73, 2u);
    /* A short ring set-up through the dispatch: nothing, not counted. */
    std::vector<uint8_t> shorty = sring_msg(1, 12);
    shorty.resize(20);
    h2t(shorty);
    EXPECT_EQ(g_posts.size(), 2u);
    EXPECT_EQ(cnt[73] - before73, 2u);

    const struct {
        std::vector<uint8_t> msg;
        uint32_t word;
    } counted[] = {
        {sel_msg(1, 12), 74},
        {{22, 1, 0, 0, 1}, 84},
        {{23, 1, 0, 0, 1, 0}, 85},
        {{25, 1, 0}, 87},
        {{31, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 93},
        {umac_setup(), 95},
        {{34, 0, 0, 0}, 96},
    };
    for (const auto &k : counted) {
        const uint32_t b = cnt[k.word];
        h2t(k.msg);
        EXPECT_EQ(cnt[k.word] - b, 1u) << k.word;
    }
    std::vector<uint8_t> fse = fse_op_msg(1, 1);
    uint32_t b81 = cnt[81];
    h2t(fse);
    EXPECT_EQ(cnt[81] - b81, 1u);
    g_pdevs[0].fse_inflight = 11;
    const uint32_t drops = htt_tgt_fse_stats_get()->drop_cnt;
    h2t(fse);
    EXPECT_EQ(cnt[81] - b81, 1u);
    EXPECT_EQ(htt_tgt_fse_stats_get()->drop_cnt - drops, 1u) << "counted in the flow-search statistics block";

    /* The owner's answer to a ring set-up goes back as T2H 26. */
    const uint8_t done[4] = {5, 0x01, 0x05, 0x03};
    htt_tgt_sring_setup_done(done, done[0]);
    auto m = t2h();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0], (std::vector<uint8_t>{0x1A, 0x01, 0x05, 0x03}));
}

} // namespace
