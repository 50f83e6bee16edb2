/*
 * The A-Control subfields of the HT Control field and the HTT PPDU
 * statistics TLV: golden words for each case.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <memory>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "hostif/htt/wal_htt_ppdu_stats.h"
#include "platform/util/ring_if.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/wal_soc_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_control.h"
#include "wal/wal_tx_enque.h"
#include "wal/wal_tx_frame_svc.h"
#include "wal/wal_tx_frame_svc_testing.h"
#include "wal/wal_vdev.h"

namespace {

using wlan_test::logs_since;

TEST(TxHtCtrl, OmAndEhtOmFitThirtyBitsAFurtherSubfieldEndsTheWalk)
{
    tx_send_actrl st{};
    st.pending = TX_ACTRL_P_OM | TX_ACTRL_P_EHT_OM;
    st.om_ctrl = 0xABC;
    st.eht_om = 5;
    uint32_t ht = 0, pos = 0;
    const uint32_t seq = wlan_log_mem_written();
    /* EHT OM (mask bit 5) comes before OM (bit 6). */
    const uint32_t flags = tx_send_ht_ctrl_build(&st, 0, 0, &ht, &pos);
    EXPECT_EQ(ht, (7u | 5u << 4) << 2 | (1u | 0xABCu << 4) << 12);
    EXPECT_EQ(pos, 28u);
    EXPECT_EQ(flags, 12u * 2048u);
    EXPECT_EQ(logs_since(seq, "ht_ctrl after OM field %x").size(), 1u);
    EXPECT_EQ(logs_since(seq, "ht_ctrl after EHT OM field %x").size(), 1u);

    /* With a UPH pending on a frame of type 16 the UPH goes first (bit 2),
     * then EHT OM; OM no longer fits and ends the walk. */
    st.pending |= TX_ACTRL_P_UPH;
    ht = 0;
    const uint32_t f2 = tx_send_ht_ctrl_build(&st, 16, 0, &ht, &pos);
    EXPECT_EQ(pos, 24u);
    EXPECT_EQ(f2, 0x400u + 2u * 1024u);
    EXPECT_EQ(ht, 4u << 2 | (7u | 5u << 4) << 14);
    /* Other frame types skip the UPH. */
    ht = 0;
    tx_send_ht_ctrl_build(&st, 0, 0, &ht, &pos);
    EXPECT_EQ(pos, 28u);
}

TEST(TxHtCtrl, FrameTypeTwelveAndBsr)
{
    tx_send_actrl st{};
    st.pending = TX_ACTRL_P_OM | TX_ACTRL_P_EHT_OM | TX_ACTRL_P_UPH | TX_ACTRL_P_BSR;
    uint32_t ht = 0, pos = 0;
    /* Type 12: OM and EHT OM skipped; UPH skipped while a BSR is pending. */
    uint32_t f = tx_send_ht_ctrl_build(&st, 12, 2, &ht, &pos);
    EXPECT_EQ(f, 3u * 16384u);
    EXPECT_EQ(pos, 32u);
    st.pending = TX_ACTRL_P_UPH;
    ht = 0xFFFFFFFFu;
    f = tx_send_ht_ctrl_build(&st, 12, 2, &ht, &pos);
    EXPECT_EQ(f, 0x400u + 2u * 1024u);
    EXPECT_EQ(ht & (3u << 12), 0u) << "the two bits at offset + 10 are cleared";
}

TEST(TxHtCtrl, InvalidSubfieldsAreSkippedAndCleared)
{
    tx_send_actrl st{};
    st.pending = TX_ACTRL_P_TRS | TX_ACTRL_P_HLA | TX_ACTRL_P_BQR | TX_ACTRL_P_CAS | TX_ACTRL_P_EHT_OM;
    st.eht_om = 1;
    uint32_t ht = 0, pos = 0;
    const uint32_t idx = wlan_test::trace_idx();
    tx_send_ht_ctrl_build(&st, 0, 0, &ht, &pos);
    EXPECT_EQ(st.pending, TX_ACTRL_P_EHT_OM);
    EXPECT_EQ(ht, (7u | 1u << 4) << 2);
    EXPECT_EQ(wlan_test::traces_since(idx), 4u);
}

uint32_t word(const uint8_t *t, uint32_t i)
{
    uint32_t v;
    memcpy(&v, t + 4 * i, 4);
    return v;
}

TEST(TxPpduStatsTlv, GoldenWords)
{
    const uint16_t rate = 0x1ABC; /* low 10 bits 0x2BC, bits 10-12: 0, 1, 1 */
    tx_ppdu_stats_rec r{};
    r.rate = &rate;
    r.ppdu_word = 0x0ABCDE7Fu;
    r.field32 = 0xDEADBEEFu;
    for (uint16_t i = 0; i < 6; i++)
        r.cnt[i] = (uint16_t)(0x1111u * (i + 1));
    r.user = 0x2A;
    uint8_t tlv[28];
    memset(tlv, 0xFF, sizeof(tlv));
    memset(tlv + 4, 0, 12);
    tx_send_ppdu_stats_tlv_fill(&r, tlv);
    EXPECT_EQ(word(tlv, 0), 0xFFFFFFFFu) << "the header stays";
    EXPECT_EQ(word(tlv, 1), 0xFu | 7u << 6 | 0x2Au << 9 | 0x2BCu << 15 | 0u << 25 | 1u << 26 | 1u << 27);
    EXPECT_EQ(word(tlv, 2), 0x5555u | 0x6666u << 16);
    EXPECT_EQ(word(tlv, 3), 0x3333u | 0x4444u << 16);
    EXPECT_EQ(word(tlv, 4), 0xFFE00000u | ((0x0ABCDE7Fu >> 7) & 0xFFFFu) | ((0x0ABCDE7Fu >> 23) & 0x1Fu) << 16);
    EXPECT_EQ(word(tlv, 5), 0xDEADBEEFu);
    EXPECT_EQ(word(tlv, 6), 0x1111u | 0x2222u << 16);
    /* Without a rate word the rate fields stay clear. */
    r.rate = nullptr;
    memset(tlv, 0, sizeof(tlv));
    tx_send_ppdu_stats_tlv_fill(&r, tlv);
    EXPECT_EQ(word(tlv, 1) >> 15, 0u);
}

/* MU EDCA triggers seen off the MAC thread: counted, and only the first
 * two of a run post message 105. */
struct posted {
    uint32_t id, word;
};
std::vector<posted> g_posted;
uint32_t record_post(wal_pdev *, uint32_t id, uint32_t word)
{
    g_posted.push_back({id, word});
    return 1;
}

struct EdcaRig {
    wal_pdev pdev{};
    wal_vdev vdev{};
    std::unique_ptr<wal_tx_pdev_ctx> ctx = std::make_unique<wal_tx_pdev_ctx>();
    uint32_t (*saved)(wal_pdev *, uint32_t, uint32_t) = g_tx_send_mu_edca_post;

    EdcaRig()
    {
        pdev.tx_ctx = ctx.get();
        kora_mutex_init(&ctx->wmm.lock);
        vdev.pdev = &pdev;
        vdev.vdev_id = 5;
        wal_vdev_mu_edca *me = wal_vdev_mu_edca_get(&vdev);
        *me = wal_vdev_mu_edca{};
        me->mu_flags = WAL_MU_EDCA_ENABLE;
        me->edca_mode[2] = 1;
        g_tx_send_mu_edca_post = record_post;
        g_posted.clear();
    }
    ~EdcaRig()
    {
        g_tx_send_mu_edca_post = saved;
        *wal_vdev_mu_edca_get(&vdev) = wal_vdev_mu_edca{};
    }
};

TEST(TxMuEdca, EightTriggersInARowPostMessage105AtMostTwice)
{
    EdcaRig r;
    for (int i = 0; i < 8; i++)
        tx_send_mu_edca_trigger(&r.vdev, 2);
    ASSERT_EQ(g_posted.size(), 2u);
    EXPECT_EQ(g_posted[0].id, TX_SEND_MU_EDCA_START_MSG_ID);
    EXPECT_EQ(g_posted[0].word, 2u);
    EXPECT_EQ(r.ctx->wmm.mu_edca_count[2], 8);
    /* The MAC thread's message clears the count: the next run posts again. */
    tx_send_mu_edca_start_msg_hdlr(nullptr, 2, (uint32_t)(uintptr_t)&r.pdev, 0);
    EXPECT_EQ(r.ctx->wmm.mu_edca_count[2], 0);
    tx_send_mu_edca_trigger(&r.vdev, 2);
    EXPECT_EQ(g_posted.size(), 3u);
    /* The count stops at 31. */
    for (int i = 0; i < 40; i++)
        tx_send_mu_edca_trigger(&r.vdev, 2);
    EXPECT_EQ(r.ctx->wmm.mu_edca_count[2], TX_SEND_MU_EDCA_COUNT_MAX);
    EXPECT_EQ(g_posted.size(), 4u);
    /* A category not in MU EDCA mode, or MU EDCA off, is not counted. */
    tx_send_mu_edca_trigger(&r.vdev, 1);
    tx_send_mu_edca_trigger(&r.vdev, 7);
    wal_vdev_mu_edca_get(&r.vdev)->mu_flags = 0;
    tx_send_mu_edca_trigger(&r.vdev, 2);
    EXPECT_EQ(g_posted.size(), 4u);
    EXPECT_EQ(r.ctx->wmm.mu_edca_count[1], 0);
}

TEST(TxMuEdca, StopPostsMessage106AndItsHandlerStopsRunningTimers)
{
    EdcaRig r;
    tx_send_mu_edca_stop(&r.pdev, 0);
    EXPECT_TRUE(g_posted.empty()) << "an empty mask posts nothing";
    tx_send_mu_edca_stop(&r.pdev, 0x5);
    ASSERT_EQ(g_posted.size(), 1u);
    EXPECT_EQ(g_posted[0].id, TX_SEND_MU_EDCA_STOP_MSG_ID);
    EXPECT_EQ(g_posted[0].word, 0x5u);
    /* Bits 0 and 2 name categories 1 and 2; only category 2 runs. */
    r.ctx->wmm.timer_running[2] = 1;
    tx_send_mu_edca_stop_msg_hdlr(nullptr, 0x5, (uint32_t)(uintptr_t)&r.pdev, 0);
    EXPECT_EQ(r.ctx->wmm.timer_running[2], 0);
    EXPECT_EQ(r.ctx->wmm.update_wmm_param_ac_bmap, 1u << 2) << "the MAC is not active: the switch waits";
    EXPECT_EQ(tx_send_mu_edca_state_get(&r.pdev)->state[2], 2);
    EXPECT_EQ(tx_send_mu_edca_state_get(&r.pdev)->state[1], 0);
}

TEST(TxClassifyBank, BankIdAndFlagAndABankBeyondTheTableStops)
{
    struct row {
        uint32_t value, bank, flag;
    };
    for (const row &r : {row{0, 0, 0}, row{1, 0, 1}, row{6, 3, 0}, row{7, 3, 1}, row{0xFFFFFE01u, 0, 1}}) {
        SCOPED_TRACE(r.value);
        uint32_t flag = 9;
        EXPECT_EQ(tx_send_classify_bank(r.value, &flag), r.bank);
        EXPECT_EQ(flag, r.flag);
    }
    PLAT_EXPECT_STOP(tx_send_classify_bank(1u << 3, nullptr), "Assertion bank_id < MAX_NUM_CLASSIFY_BANKS failed");
}

/* ---- PPDU statistics export ------------------------------------------------------------------ */

alignas(8) uint8_t g_ring_mem[2][4096];
uint32_t g_ring_used[2];
void *ring_alloc(void *ctx, uint32_t bytes, uint32_t align)
{
    const uint32_t i = (uint32_t)(uintptr_t)ctx;
    const uint32_t a = align != 0 ? align : 8;
    const uint32_t off = (g_ring_used[i] + a - 1) / a * a;
    if (off + bytes > sizeof(g_ring_mem[i]))
        return nullptr;
    g_ring_used[i] = off + bytes;
    return g_ring_mem[i] + off;
}
ring_if *make_ring(uint32_t which, uint32_t entry_size, uint32_t entries)
{
    g_ring_used[which] = 0;
    ring_if_params p{};
    p.entry_size = entry_size;
    p.entries = entries;
    p.arena = 17;
    p.alloc = ring_alloc;
    p.alloc_ctx = reinterpret_cast<void *>((uintptr_t)which);
    return ring_if_init(&p);
}

struct StatsRig {
    /* The rings' records come from the arenas, laid afresh. */
    bool arenas = (wal_test::arenas_install(), true);
    wal_pdev pdev{};
    ring_if *req = make_ring(0, sizeof(tx_ppdu_stats_req), 8);
    tx_ppdu_stats_rec recs[3]{};

    StatsRig()
    {
        tx_send_ppdu_stats_send_reset();
        pdev.mac_id = 0;
        EXPECT_EQ(tx_send_ppdu_stats_ring_set(&pdev, req), 1u);
    }
    ~StatsRig()
    {
        tx_send_ppdu_stats_ring_set(&pdev, nullptr);
        htt_ppdu_stats_ring_attach(0, nullptr);
        tx_send_ppdu_stats_send_reset();
    }
    void put(uint32_t kind, tx_ppdu_stats_rec *rec)
    {
        uint32_t n = 1;
        auto *e = static_cast<tx_ppdu_stats_req *>(ring_if_reserve(req, &n));
        ASSERT_NE(e, nullptr);
        e->kind = kind;
        e->word = 0;
        e->rec = rec;
        if (rec != nullptr)
            rec->in_use = 1;
        ring_if_write(req, 1, 0);
    }
};

/* A full HTT ring drops each PPDU statistics entry with its log line,
 * releases the record and still moves the ring past it. */
TEST(TxPpduStatsSend, AFullHttRingDropsTheEntryReleasesItsRecordAndAdvancesTheRing)
{
    StatsRig r;
    ring_if *copy = make_ring(1, 16, 1);
    htt_ppdu_stats_ring_attach(0, copy);
    ASSERT_NE(htt_ppdu_stats_ring_reserve(0), nullptr) << "the last free entry marks the ring full";
    r.put(TX_PPDU_STATS_KIND, &r.recs[0]);
    r.put(7, &r.recs[1]); /* another kind: consumed, its record untouched */
    r.put(TX_PPDU_STATS_KIND, &r.recs[2]);
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(tx_send_ppdu_stats_send(&r.pdev), 0u);
    EXPECT_EQ(logs_since(seq, "Dropped ppdu stats due to full HTT RING").size(), 2u);
    EXPECT_EQ(r.recs[0].in_use, 0u);
    EXPECT_EQ(r.recs[1].in_use, 1u);
    EXPECT_EQ(r.recs[2].in_use, 0u);
    EXPECT_EQ(ring_if_num_pending(r.req), 0u);
    EXPECT_EQ(ring_if_num_free(r.req), 8u) << "the read index moved past all three";
    EXPECT_EQ(logs_since(seq, "Dropped ppdu stats due to full QHEAP").size(), 0u) << "no TLV was asked for";
}

/* Without a staging buffer to put the TLV in the entry is dropped as a
 * full heap; a pdev of another MAC has no ring. */
TEST(TxPpduStatsSend, WithoutATlvTheEntryIsDroppedAsAFullHeap)
{
    StatsRig r;
    r.put(TX_PPDU_STATS_KIND, &r.recs[0]);
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(tx_send_ppdu_stats_send(&r.pdev), 0u);
    EXPECT_EQ(logs_since(seq, "Dropped ppdu stats due to full QHEAP").size(), 1u);
    EXPECT_EQ(r.recs[0].in_use, 0u);
    EXPECT_EQ(logs_since(seq, "Dropped ppdu stats due to full HTT RING").size(), 0u);
    EXPECT_EQ(ring_if_num_pending(r.req), 0u);
    wal_pdev other{};
    other.mac_id = 1;
    EXPECT_EQ(tx_send_ppdu_stats_ring_set(&other, r.req), 0u);
}

/* The self-generated frame counters: two heading lines and one line per
 * counter, in order. */
TEST(TxHwSelfgenStats, TheDumpLogsEachCounterInItsOrder)
{
    tx_hwselfgen_stats c{};
    uint32_t *w = &c.flush;
    for (uint32_t i = 0; i < sizeof(c) / 4; i++)
        w[i] = 100 + i;
    const uint32_t seq = wlan_log_mem_written();
    wal_tx_hwselfgen_stats_dump(&c);
    EXPECT_EQ(logs_since(seq, "HWSelfgen_debug: SELFGEN_RESP_STATS_DISPLAY").size(), 1u);
    EXPECT_EQ(logs_since(seq, "HWSelfgen_debug: SELFGEN_RESP_REASON_STATS_DISPLAY").size(), 1u);
    const auto f = logs_since(seq, "HWSelfgen_debug: HW Flush Count = %d");
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].args[0], 100u);
    const auto m = logs_since(seq, "HWSelfgen_debug: MU UL Response To Response Count = %d");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].args[0], 113u);
    tx_send_sched_dbg_set(0x1A5);
    EXPECT_EQ(tx_send_sched_dbg_get(), 0xA5u);
}

/* ---- the head frame of a TID ---------------------------------------------------------------- */

/* The head's MSDU flags bits 11, 13, 10, 14 and 12 become flags bits 0 to
 * 4 (bit 4 only for a TID with bit 6 of its flags byte); the head, and only
 * the head, gets the mark of byte 15 bit 2. */
TEST(TxPeekHead, FlagsFromTheHeadsMsduFlagsAndTheHeadIsMarked)
{
    wal_tid t{};
    wal_tid_frame a{}, b{};
    a.next = &b;
    t.frq.head = &a;
    t.frq.tail = &b;
    t.frq.num_mpdus = 2;
    struct row {
        uint32_t msdu_flags;
        uint8_t byte_flags;
        uint32_t flags;
    };
    for (const row &r : {row{1u << 11, 0, 1u << 0},
                         row{1u << 13, 0, 1u << 1},
                         row{1u << 14, 0, 1u << 3},
                         row{1u << 12, 0, 0},
                         row{1u << 12, 1u << 6, 1u << 4},
                         row{(1u << 11) | (1u << 13) | (1u << 14) | (1u << 12) | (1u << 9), 1u << 6, 0x1Bu}}) {
        SCOPED_TRACE(r.msdu_flags);
        a.desc[0] = r.msdu_flags;
        a.desc[3] = 0x1234u;
        b.desc[3] = 0;
        t.byte_flags = r.byte_flags;
        tx_send_head h{};
        ASSERT_EQ(tx_send_tid_peek_head(nullptr, &t, &h), 1u);
        EXPECT_EQ(h.flags, r.flags);
        EXPECT_EQ(h.desc, a.desc);
        EXPECT_EQ(h.fc, 0u);
        EXPECT_EQ(a.desc[3], 0x1234u | WAL_MSDU_DESC_SENDN_MARK);
        EXPECT_EQ(b.desc[3], 0u);
    }
    /* A firmware frame without a local descriptor (no pool here): its MSDU
     * descriptor, with an error trace. */
    a.desc[0] = WAL_MSDU_F_LOCAL;
    tx_send_head h{};
    ASSERT_EQ(tx_send_tid_peek_head(nullptr, &t, &h), 1u);
    EXPECT_EQ(h.flags, TX_HEAD_F_LOCAL);
    EXPECT_EQ(h.desc, a.desc);
    /* Nothing to describe: an empty queue, a TQM-held TID. */
    t.flags = TX_TID_F_TQM_QUEUE;
    EXPECT_EQ(tx_send_tid_peek_head(nullptr, &t, &h), 0u);
    t.flags = 0;
    t.frq.head = t.frq.tail = nullptr;
    t.frq.num_mpdus = 0;
    EXPECT_EQ(tx_send_tid_peek_head(nullptr, &t, &h), 0u);
    EXPECT_EQ(tx_send_tid_peek_head(nullptr, nullptr, &h), 0u);
}

}  // namespace
