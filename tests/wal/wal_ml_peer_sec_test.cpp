/*
 * The multi-link security handshake on the master link's image: the
 * access point's peer is link 0 (hardware link 1, primary and master) of
 * multi-link peer 3, whose link 1 (hardware link 4) lives on partner chip
 * 1 with sw_peer_id 77.  The partner's messages go through the "WLAN RT0"
 * dispatcher as they arrive from the inter-chip channel; what this image
 * sends towards hardware link 4 is read back from that channel.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/mem/platform_allocram.h"
#include "tests/support/conn_pause_fixture.h"
#include "tests/support/flush_requests.h"
#include "tests/support/ml_key_msgs.h"
#include "tests/support/mlo_ipc_far_end.h"
#include "tests/support/wal_peer_key_params_call_double.h"
#include "tests/support/wal_peer_param_call_double.h"
#include "tests/support/wal_tx_compl_dsr_double.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_ml_peer_setup.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_peer_key_testing.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_block.h"
#include "wal/wal_tx_flush.h"
#include "whal/whal_dev.h"

namespace {

using namespace conn_pause_test;
using ml_key_msg::msg;

constexpr uint32_t kMlId = 3;
constexpr uint32_t kPartnerChip = 1, kPartnerHw = 4, kOwnHw = 1;
constexpr uint32_t kPartnerSwId = 77;
constexpr uint32_t kCipherAes = 4;
const uint8_t kStaMld[6] = {0x02, 0x53, 0x54, 0x41, 0x00, 0x05};
const char kUnblockLog[] = "security: unblock connection through master link: peer:%p  peer_flags:%02x";

uint32_t u32(const std::vector<uint8_t> &m, size_t at)
{
    return (uint32_t)m[at] | (uint32_t)m[at + 1] << 8 | (uint32_t)m[at + 2] << 16 | (uint32_t)m[at + 3] << 24;
}

key_info aes_key()
{
    key_info k{};
    k.key_type = WAL_KEY_TYPE_AES_CCM;
    k.key_len = 16;
    for (uint32_t i = 0; i < 16; i++)
        k.key[i] = (uint8_t)(0x40 + i);
    return k;
}

class MlSec : public ConnPause {
protected:
    mlo_ipc_test::far_end far;

    void SetUp() override
    {
        ConnPause::SetUp();
        if (HasFatalFailure())
            return;
        wal_peer_key_reset();
        wal_peer_key_settings_get()->skip_tqm_key_update = 1;
        for (uint8_t &st : soc->chip_state)
            st = WAL_MLO_CHIP_NONE;
        soc->chip_state[0] = 0;
        soc->chip_state[kPartnerChip] = 0;
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_arena, sizeof(g_arena));
        far.open(pdev, 1, kPartnerHw);
    }
    void TearDown() override
    {
        far.close();
        wal_peer_key_reset();
        ConnPause::TearDown();
    }
    /* The station: this peer link 0, the partner's link 1; the partner's
     * association parameters name its sw_peer_id. */
    void station(bool own_master = true, bool own_anchor = false)
    {
        ml_cfg c(2, kMlId, 0);
        ml_link l0;
        l0.hw = kOwnHw, l0.vdev = ap->vdev_id, l0.primary = true, l0.assoc = true, l0.master = own_master;
        l0.anchor = own_anchor;
        ml_link l1;
        l1.chip = kPartnerChip, l1.hw = kPartnerHw, l1.vdev = 2, l1.master = !own_master;
        c.link(0, l0).link(1, l1).mld(kStaMld, kStaMld);
        ASSERT_EQ(wal_peer_init_ml_peer(peer, c.get(), 0), WAL_ML_OK);
        ml_cfg p(2, kMlId, 0);
        p.partner(kPartnerSwId, 1);
        ASSERT_EQ(wal_peer_init_ml_peer(peer, p.get(), 0), WAL_ML_OK);
        (void)far.take();
    }
    wal_ml_peer *ml() { return wal_get_ml_peer_noassert(kMlId); }
    uint8_t pending() { return ml()->mlo->set_key_pending_bmap; }
    void rx(const msg &m)
    {
        msg copy = m;
        on_thread(kRt0, [&] { wal_mlo_ipc_dispatch_rt(pdev, copy.data(), (uint16_t)copy.size()); });
    }
    uint32_t set_key()
    {
        key_info k = aes_key();
        uint32_t st = 0xDEAD;
        on_thread(kBe, [&] { st = _wal_peer_set_key(peer, &k, 1, 0, kCipherAes, WAL_KEY_FLAG_TX); });
        return st;
    }
    msg partner_key() const
    {
        ml_key_msg::set_key k;
        k.key_id = 1;
        k.ml_peer_id = kMlId;
        return ml_key_msg::set_key_msg(k, kPartnerHw, kOwnHw);
    }
    msg report(uint32_t kind, uint32_t sender = 1) const
    {
        return ml_key_msg::report_msg(kMlId, sender, 0, kind, kPartnerHw, kOwnHw);
    }
    static const wal_tx_block_counts &blocks() { return *wal_tx_block_counts_get(); }
    /* The block's completion as the connection pause delivers it. */
    void complete(const wal_tx_block_req &r)
    {
        wal_tx_pause_rsp rsp{};
        rsp.cb_arg = r.cb_data.cookie;
        rsp.u.peer.sw_peer_id = r.cb_data.sw_peer_id;
        on_thread(kBe, [&] { r.cb(&rsp); });
    }
    /* Frames of 100 bytes for a TID's queue; queue() puts the first n
     * there, in order. */
    std::vector<wal_tid_frame> frames = std::vector<wal_tid_frame>(3);
    void queue(wal_tid *t, uint32_t n)
    {
        for (uint32_t i = 0; i < n; i++) {
            frames[i].bytes = 100;
            frames[i].next = i + 1 < n ? &frames[i + 1] : nullptr;
        }
        t->frq = wal_tid_frq{};
        t->frq.head = &frames[0];
        t->frq.tail = &frames[n - 1];
        t->frq.num_mpdus = (int16_t)n;
        t->frq.per_frame = 1;
        t->frq.bytes = 100 * n;
    }
    /* Runs the flush requests posted to the peer's scheduler thread on it;
     * how many there were. */
    uint32_t run_flushes()
    {
        uint32_t flushes = 0;
        for (auto &m : take(kPauseOwner)) {
            if (m.id != WAL_TID_FLUSH_MSG_ID)
                continue;
            flushes++;
            owner([&] { _wal_peer_flush_tids_msg_hdlr(nullptr, m.payload.data(), (uint16_t)m.payload.size()); });
        }
        return flushes;
    }
};

TEST_F(MlSec, APartnersKeyAloneMarksItsLinkAndBlocksNothing)
{
    station();
    const uint32_t n = blocks().blocks;
    rx(partner_key());
    EXPECT_EQ(pending(), 1u << kPartnerHw);
    EXPECT_EQ(blocks().blocks, n);
}

TEST_F(MlSec, OwnKeyAloneMarksItsLinkAndBlocksNothing)
{
    station();
    const uint32_t n = blocks().blocks;
    ASSERT_EQ(set_key(), WAL_KEY_OK);
    EXPECT_EQ(pending(), 1u << kOwnHw);
    EXPECT_EQ(blocks().blocks, n);
}

/* Both links' keys block the master once; its completion tells the
 * partner, whose kind-2 report lifts the block exactly once. */
TEST_F(MlSec, BothKeysBlockTheMasterOnceAndThePartnersReportUnblocksOnce)
{
    station();
    const uint32_t n = blocks().blocks;
    rx(partner_key());
    ASSERT_EQ(set_key(), WAL_KEY_OK);
    EXPECT_EQ(pending(), (1u << kOwnHw) | (1u << kPartnerHw));
    rx(partner_key()); /* a repeated key message asks for no second block */
    ASSERT_EQ(blocks().blocks, n + 1);
    const wal_tx_block_req r = blocks().last_block;
    EXPECT_EQ(r.sw_peer_id, peer->sw_peer_id);
    EXPECT_EQ(r.module_id, WAL_KEY_PAUSE_UCAST);
    EXPECT_EQ(r.tid_mask, 0x101FFFFu);
    EXPECT_EQ(r.cb, ar_wal_peer_set_key_block_cb);
    EXPECT_EQ(r.cb_data.cookie, WAL_KEY_TYPE_AES_CCM | 1u << 8 | WAL_KEY_COOKIE_TX);
    const uint32_t unblocks = blocks().unblocks;
    complete(r);
    EXPECT_EQ(blocks().unblocks, unblocks) << "the block stays until the partner applied its key";
    EXPECT_EQ(wal_peer_param_asked_get()->value_of[WAL_PEER_PARAM_KEY], (uint32_t)(uintptr_t)peer->sw_peer_key);
    /* The partner learns that the master's key is in effect. */
    const std::vector<std::vector<uint8_t>> sent = far.take();
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t> &m = sent[0];
    EXPECT_EQ(std::vector<uint8_t>(m.begin(), m.begin() + 4), (std::vector<uint8_t>{39, 1u << kPartnerHw, kOwnHw, 0}));
    EXPECT_EQ(u32(m, 4), kMlId | 0u << 16 | 1u << 18 | 1u << 23);
    EXPECT_EQ(u32(m, 8), WAL_KEY_TYPE_AES_CCM | 1u << 8 | WAL_KEY_COOKIE_TX | WAL_KEY_COOKIE_VALID);
    for (size_t i = 12; i < m.size(); i++)
        EXPECT_EQ(m[i], 0u) << i;

    const uint32_t seq = wlan_log_mem_written();
    rx(report(WAL_ML_KEY_REPORT_KIND_KEYS));
    ASSERT_EQ(blocks().unblocks, unblocks + 1);
    EXPECT_EQ(blocks().last_unblock.module_id, WAL_KEY_PAUSE_UCAST);
    EXPECT_EQ(blocks().last_unblock.tid_mask, 0x101FFFFu);
    EXPECT_EQ(blocks().last_unblock.sw_peer_id, peer->sw_peer_id);
    EXPECT_EQ(pending(), 0u);
    ASSERT_EQ(log_count(seq, kUnblockLog), 1u);
    EXPECT_EQ(logs_since(seq, kUnblockLog)[0].args[0], (uint32_t)(uintptr_t)peer);
    /* The same report again lifts nothing and is noted as an error. */
    const int8_t trace = trace_index();
    rx(report(WAL_ML_KEY_REPORT_KIND_KEYS));
    EXPECT_EQ(blocks().unblocks, unblocks + 1);
    EXPECT_EQ(log_count(seq, kUnblockLog), 1u);
    EXPECT_NE(trace_index(), trace);
}

/* An authorised station's pairwise key flushes, on the master, the frames
 * its link queued under the old key.  The block waits for every link's
 * key and the flush for the block; a frame the host sends on the master
 * link once it has that link's answer is the new key's and stays queued,
 * whether the partner's key comes after that frame or came before the
 * master's own. */
class MlSecKeyFlush : public MlSec, public ::testing::WithParamInterface<bool> {};

TEST_P(MlSecKeyFlush, TakesTheFramesQueuedBeforeTheMastersOwnInstallationOnly)
{
    const bool partner_first = GetParam();
    station();
    ASSERT_FALSE(HasFatalFailure());
    wal_tid *t = tid(peer, 0);
    ASSERT_NE(t, nullptr);
    qp(peer)->type_flags |= QPEER_T_AUTH;
    /* Two frames of the old key, then the host's frame after the answer. */
    queue(t, 2);
    const uint32_t n = blocks().blocks;
    if (partner_first)
        rx(partner_key());
    ASSERT_EQ(set_key(), WAL_KEY_OK);
    queue(t, 3);
    if (!partner_first)
        rx(partner_key());
    ASSERT_EQ(blocks().blocks, n + 1);
    complete(blocks().last_block);
    const uint32_t dsr = wal_tx_compl_dsr_asked_get()->count;
    EXPECT_EQ(run_flushes(), 1u);
    EXPECT_EQ(wal_tx_compl_dsr_asked_get()->count, dsr + 1) << "the old key's frames completed as flushed";
    EXPECT_EQ(wal_tx_compl_dsr_asked_get()->frames, &frames[0]);
    EXPECT_EQ(t->frq.head, &frames[2]) << "the host's frame after the answer stays queued";
    EXPECT_EQ(t->frq.tail, &frames[2]);
    EXPECT_EQ(t->frq.num_mpdus, 1);
    t->frq = wal_tid_frq{};
}

INSTANTIATE_TEST_SUITE_P(PartnersKey, MlSecKeyFlush, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) {
                             return i.param ? std::string("BeforeTheMasters") : std::string("AfterTheHostsFrame");
                         });

/* A link that is not the master takes its key's transmit half when the
 * master says its key is in effect (type 39 with the keys bit).  An
 * authorised station's frames that link queued under the old key, before
 * its own installation, are flushed then; the host's frame sent after
 * that installation's answer stays queued.  An unauthorised station's
 * queue is left alone. */
struct link_flush_case {
    const char *name;
    bool authorised;
    uint32_t flushed; /* frames completed as flushed, from the head */
};

class MlSecLinkKeyFlush : public MlSec, public ::testing::WithParamInterface<link_flush_case> {};

TEST_P(MlSecLinkKeyFlush, TakesTheFramesTheLinkQueuedBeforeItsOwnInstallation)
{
    const link_flush_case &c = GetParam();
    station(false);
    ASSERT_FALSE(HasFatalFailure());
    wal_tid *t = tid(peer, 0);
    ASSERT_NE(t, nullptr);
    if (c.authorised)
        qp(peer)->type_flags |= QPEER_T_AUTH;
    queue(t, 2);
    ASSERT_EQ(set_key(), WAL_KEY_OK);
    ASSERT_EQ(far.take().size(), 1u) << "the key went to the master";
    queue(t, 3);
    EXPECT_EQ(run_flushes(), 0u) << "nothing is flushed before the master's key is in effect";
    const uint32_t dsr = wal_tx_compl_dsr_asked_get()->count;
    const uint32_t seq = wlan_log_mem_written();
    rx(ml_key_msg::aspects_msg(kMlId,
                               1,
                               0,
                               0,
                               true,
                               WAL_KEY_TYPE_AES_CCM | 1u << 8 | WAL_KEY_COOKIE_TX | WAL_KEY_COOKIE_VALID,
                               kPartnerHw,
                               kOwnHw));
    ASSERT_EQ(log_count(seq, "security: setting partner link keys aspects peer:%p  peer_flags:%02x"), 1u);
    EXPECT_EQ(wal_peer_param_asked_get()->value_of[WAL_PEER_PARAM_KEY], (uint32_t)(uintptr_t)peer->sw_peer_key)
        << "the key took effect";
    EXPECT_EQ(run_flushes(), c.flushed != 0 ? 1u : 0u);
    EXPECT_EQ(wal_tx_compl_dsr_asked_get()->count, dsr + (c.flushed != 0 ? 1u : 0u));
    if (c.flushed != 0)
        EXPECT_EQ(wal_tx_compl_dsr_asked_get()->frames, &frames[0]);
    EXPECT_EQ(t->frq.head, &frames[c.flushed]);
    EXPECT_EQ(t->frq.tail, &frames[2]) << "the host's frame after the answer stays queued";
    EXPECT_EQ(t->frq.num_mpdus, (int16_t)(3 - c.flushed));
    t->frq = wal_tid_frq{};
}

INSTANTIATE_TEST_SUITE_P(Station, MlSecLinkKeyFlush,
                         ::testing::Values(link_flush_case{"Authorised", true, 2},
                                           link_flush_case{"NotAuthorised", false, 0}),
                         [](const ::testing::TestParamInfo<link_flush_case> &i) { return std::string(i.param.name); });

/* A link that is not the master hands its key on as type 42 to the
 * master's hardware link; when every link's key reaches a chip whose link
 * is not the master, nothing is blocked and an error is recorded. */
TEST_F(MlSec, ALinkThatIsNotTheMasterSendsItsKeyToTheMaster)
{
    station(false);
    ASSERT_EQ(set_key(), WAL_KEY_OK);
    const std::vector<std::vector<uint8_t>> sent = far.take();
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t> &m = sent[0];
    EXPECT_EQ(std::vector<uint8_t>(m.begin(), m.begin() + 4), (std::vector<uint8_t>{42, 1u << kPartnerHw, kOwnHw, 0}));
    EXPECT_EQ(u32(m, 4), kPartnerSwId | 0u << 16 | 1u << 19 | 1u << 27);
    EXPECT_EQ(u32(m, 8), 0u) << "no key entry is handed on";
    EXPECT_EQ(u32(m, 12), WAL_KEY_TYPE_AES_CCM | kMlId << 16);
    for (size_t i = 16; i < m.size(); i++)
        EXPECT_EQ(m[i], 0u) << i;
    const int8_t trace = trace_index();
    const uint32_t n = blocks().blocks;
    rx(partner_key());
    EXPECT_NE(trace_index(), trace);
    EXPECT_EQ(blocks().blocks, n);
}

/* Partner keys of kind 1: a link that is not the master marks its entry
 * and reports kind 1 to the master; on the master the step completes once
 * the partner's kind-1 report is in, lifting module 23. */
TEST_F(MlSec, PartnerKeysOfKindOneReachTheMasterWhichLiftsModuleTwentyThreeOnce)
{
    station(false);
    ASSERT_FALSE(HasFatalFailure());
    qcache_peer *e = qp(peer);
    wal_ml_peer_partner_keys_kind1(e);
    EXPECT_TRUE(e->qpeer_flags & WAL_ML_QF_PARTNER_KEYS);
    const std::vector<std::vector<uint8_t>> sent = far.take();
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t> &m = sent[0];
    EXPECT_EQ(std::vector<uint8_t>(m.begin(), m.begin() + 4),
              (std::vector<uint8_t>{WAL_ML_KEY_REPORT_TYPE, 1u << kPartnerHw, kOwnHw, 0}));
    EXPECT_EQ(u32(m, 4), kMlId | 0u << 16 | 1u << 18);
    EXPECT_EQ(u32(m, 8), WAL_ML_KEY_REPORT_KIND_PARTNER);
}

TEST_F(MlSec, OnTheMasterPartnerKeysOfKindOneWaitForThePartnersReport)
{
    station();
    ASSERT_FALSE(HasFatalFailure());
    qcache_peer *e = qp(peer);
    const uint32_t unblocks = blocks().unblocks;
    wal_ml_peer_partner_keys_kind1(e);
    EXPECT_EQ(blocks().unblocks, unblocks);
    EXPECT_FALSE(e->qpeer_flags & WAL_ML_QF_PARTNER_KEYS);
    EXPECT_TRUE(far.take().empty()) << "the master reports to nobody";
    rx(report(WAL_ML_KEY_REPORT_KIND_PARTNER));
    ASSERT_EQ(blocks().unblocks, unblocks + 1);
    EXPECT_EQ(blocks().last_unblock.module_id, 23u);
    EXPECT_EQ(blocks().last_unblock.tid_mask, 0x101FFFFu);
}

/* Reports of kinds 1-3 count each partner link once: a three-link station
 * needs both partners, however often one of them repeats. */
TEST_F(MlSec, ARepeatedReportCountsItsLinkOnce)
{
    ml_link third;
    third.chip = kPartnerChip, third.hw = 5, third.vdev = 3;
    ml_links(kMlId, &third);
    ASSERT_FALSE(HasFatalFailure());
    for (uint32_t kind : {WAL_ML_KEY_REPORT_KIND_PARTNER, WAL_ML_KEY_REPORT_KIND_FLUSH}) {
        SCOPED_TRACE(kind);
        const uint32_t from = flush_requests::mark(), unblocks = blocks().unblocks;
        for (int i = 0; i < 3; i++)
            rx(report(kind, 1));
        EXPECT_EQ(blocks().unblocks, unblocks);
        EXPECT_TRUE(flush_requests::since(from).empty());
        rx(ml_key_msg::report_msg(kMlId, 2, 0, kind, 5, kOwnHw));
        if (kind == WAL_ML_KEY_REPORT_KIND_PARTNER) {
            ASSERT_EQ(blocks().unblocks, unblocks + 1);
            EXPECT_EQ(blocks().last_unblock.module_id, 23u);
            EXPECT_EQ(blocks().last_unblock.tid_mask, 0x101FFFFu);
        } else {
            const std::vector<flush_requests::req> asked = flush_requests::since(from);
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].reason, 512u);
        }
    }
}

/* The key aspects of a partner reach the vdev and are answered by a
 * kind-0 report to the sender's link. */
TEST_F(MlSec, KeyAspectsAreStoredAndAnsweredWithAReport)
{
    station();
    const uint32_t n = wal_peer_key_params_asked_get()->count;
    rx(ml_key_msg::aspects_msg(kMlId, 1, 0, 5, false, 0, kPartnerHw, kOwnHw));
    EXPECT_EQ((ap->sec_word >> 7) & 7u, 5u);
    EXPECT_EQ(wal_peer_key_params_asked_get()->count, n + 1);
    const std::vector<std::vector<uint8_t>> sent = far.take();
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t> &m = sent[0];
    EXPECT_EQ(std::vector<uint8_t>(m.begin(), m.begin() + 4), (std::vector<uint8_t>{40, 1u << kPartnerHw, kOwnHw, 0}));
    EXPECT_EQ(u32(m, 4), kMlId | 0u << 16 | 1u << 18);
    EXPECT_EQ(u32(m, 8), WAL_ML_KEY_REPORT_KIND_ASPECTS);
    for (size_t i = 12; i < m.size(); i++)
        EXPECT_EQ(m[i], 0u) << i;
}

/* A partner's bad messages are dropped with an error trace and change
 * nothing. */
TEST_F(MlSec, BadPartnerMessagesAreDroppedWithAnErrorTrace)
{
    station();
    rx(partner_key());
    ASSERT_EQ(pending(), 1u << kPartnerHw);
    auto key = [&](auto edit) {
        ml_key_msg::set_key k;
        k.ml_peer_id = kMlId;
        edit(k);
        return ml_key_msg::set_key_msg(k, kPartnerHw, kOwnHw);
    };
    struct row {
        const char *what;
        msg m;
        size_t len;
    };
    const std::vector<row> rows = {
        {"42 short", partner_key(), 15},
        {"42 unknown station", key([](auto &k) { k.ml_peer_id = 9; }), 68},
        {"42 key id 4", key([](auto &k) { k.key_id = 4; }), 68},
        {"42 key type 12", key([](auto &k) { k.key_type = 12; }), 68},
        {"42 set-key type 2", key([](auto &k) { k.set_key_type = 2; }), 68},
        {"42 a receiver that is not the master's", key([](auto &k) { k.rx_sw_peer_id = 0x1234; }), 68},
        {"42 from a link the station lacks", ml_key_msg::set_key_msg({0xFFFF, 0, 0, 1, 0, 6, kMlId}, 3, kOwnHw), 68},
        {"40 short", report(2), 11},
        {"40 kind 4", report(4), 68},
        {"40 from the master itself", ml_key_msg::report_msg(kMlId, 0, 0, 2, kOwnHw, kOwnHw), 68},
        {"40 from an empty link", ml_key_msg::report_msg(kMlId, 3, 0, 2, kPartnerHw, kOwnHw), 68},
        {"40 to a link that is not the master", ml_key_msg::report_msg(kMlId, 0, 1, 2, kPartnerHw, kOwnHw), 68},
        {"40 its source not the sender's link", ml_key_msg::report_msg(kMlId, 1, 0, 2, 2, kOwnHw), 68},
        {"40 unknown station", ml_key_msg::report_msg(9, 1, 0, 2, kPartnerHw, kOwnHw), 68},
        {"39 short", ml_key_msg::aspects_msg(kMlId, 1, 0, 1, false, 0, kPartnerHw, kOwnHw), 11},
        {"39 to itself", ml_key_msg::aspects_msg(kMlId, 1, 1, 1, false, 0, kPartnerHw, kOwnHw), 68},
        {"39 from an empty link", ml_key_msg::aspects_msg(kMlId, 2, 0, 1, false, 0, kPartnerHw, kOwnHw), 68},
        {"39 keys from a link that is not the master",
         ml_key_msg::aspects_msg(kMlId, 1, 0, 1, true, 0x10406, kPartnerHw, kOwnHw),
         68},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const uint32_t security = ml()->mlo->security, sec_word = ap->sec_word;
        const int8_t trace = trace_index();
        const uint32_t n = blocks().blocks, u = blocks().unblocks;
        msg copy = r.m;
        on_thread(kRt0, [&] { wal_mlo_ipc_dispatch_rt(pdev, copy.data(), (uint16_t)r.len); });
        EXPECT_NE(trace_index(), trace);
        EXPECT_EQ(pending(), 1u << kPartnerHw);
        EXPECT_EQ(ml()->mlo->security, security);
        EXPECT_EQ(ap->sec_word, sec_word);
        EXPECT_EQ(blocks().blocks, n);
        EXPECT_EQ(blocks().unblocks, u);
        EXPECT_TRUE(far.take().empty());
    }
}

}  // namespace

namespace {

/* A set-up TID is announced to the partner link once its association
 * parameters arrived, and is then marked created on the partners. */
TEST_F(MlSec, ATidIsAnnouncedToThePartnerWhoseParametersArrived)
{
    ml_links(kMlId);
    ASSERT_FALSE(HasFatalFailure());
    wal_tid *t = tid(peer, 5);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->rx, nullptr);
    const char fmt[] = "tlt_dbg tid_create_send  ml_peer_id:%d, sw_peer_id=%u, tid_num:%d, status_proc_mask=0x%x, "
                       "dest_idx=%u, mlo_linkidx_bmap=0x%x";
    uint32_t sent = 9;
    uint32_t seq = wlan_log_mem_written();
    owner([&] { sent = tid_create_send(peer, t); });
    EXPECT_EQ(sent, 0u) << "no partner sent its parameters yet";
    EXPECT_EQ(log_count(seq, fmt), 0u);
    EXPECT_FALSE(t->flags & WAL_TID_F_ML_CREATED);
    ml_cfg p(2, kMlId, 0);
    p.partner(kPartnerSwId, 1);
    ASSERT_EQ(wal_peer_init_ml_peer(peer, p.get(), 0), WAL_ML_OK);
    /* The soc delivers TQM-path messages on "WLAN RT0" in place. */
    soc->mlo_tqm_local_delivery = 1;
    seq = wlan_log_mem_written();
    on_thread(kRt0, [&] { sent = tid_create_send(peer, t); });
    soc->mlo_tqm_local_delivery = 0;
    const auto logs = logs_since(seq, fmt);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].args[0], kMlId);
    EXPECT_EQ(logs[0].args[1], peer->sw_peer_id);
    EXPECT_EQ(logs[0].args[2], 5u);
    EXPECT_EQ(logs[0].args[4], 1u << kPartnerHw);
    EXPECT_EQ(logs[0].args[5], 1u << 1);
    EXPECT_EQ(sent, 1u);
    EXPECT_TRUE(t->flags & WAL_TID_F_ML_CREATED);
}

}  // namespace

namespace {

/* The messages of id the host-interface thread ("WLAN_HIF", thread 0) got. */
std::vector<std::vector<uint8_t>> hif_msgs(const std::vector<stand_in::msg> &msgs, uint32_t id)
{
    std::vector<std::vector<uint8_t>> out;
    for (const auto &m : msgs)
        if (m.id == id)
            out.push_back(m.payload);
    return out;
}

/* Once the partner's parameters are in, the association link's image
 * tells its host of the station: the MLD address has its entry here, and
 * the map names both links; the link's detach takes the station back with
 * an unmap of the ml_peer_id alone. */
TEST_F(MlSec, TheHostLearnsTheStationOnceBothLinksAreKnownAndLosesItWithTheLink)
{
    (void)take(0);
    station();
    ASSERT_FALSE(HasFatalFailure());
    const uint16_t ast = ml()->mlo->mld_ast_index;
    ASSERT_NE(ast, WAL_AST_INDEX_NONE);
    EXPECT_EQ(wal_ast_find_index(pdev, kStaMld), ast);
    const auto maps = hif_msgs(take(0), 63);
    ASSERT_EQ(maps.size(), 1u);
    const std::vector<uint8_t> &m = maps[0];
    ASSERT_EQ(m.size(), 44u);
    std::vector<uint8_t> want(44, 0);
    want[0] = kMlId;
    want[2] = 2; /* two links, primary chip 0 */
    memcpy(&want[3], kStaMld, 6);
    want[9] = (uint8_t)ast;
    want[10] = (uint8_t)(ast >> 8);
    want[11] = 1;
    want[13] = (uint8_t)(wal_ast_entry_hash(pdev->ast, ast) & 0xFu);
    want[22] = (uint8_t)peer->sw_peer_id;
    want[23] = (uint8_t)(peer->sw_peer_id >> 8);
    want[24] = (uint8_t)ap->vdev_id;
    want[25] = 0;
    want[26] = kPartnerSwId;
    want[28] = 2; /* the partner link's vdev */
    want[29] = kPartnerChip;
    want[40] = WAL_ML_MAP_KIND_MAP;
    EXPECT_EQ(m, want);

    wal_ml_peer_detach_link(qp(peer));
    const auto unmaps = hif_msgs(take(0), 63);
    ASSERT_EQ(unmaps.size(), 1u);
    std::vector<uint8_t> unmap(44, 0);
    unmap[0] = kMlId;
    unmap[40] = WAL_ML_MAP_KIND_UNMAP;
    EXPECT_EQ(unmaps[0], unmap);
}

/* A vdev of flag bit 20 programs its address into the MAC's station
 * address slot 2; with the pdev's second-entry option the station's MLD
 * address also gets the entry of the peer's second hardware peer record,
 * whose third word a link that is not the anchor marks. */
struct second_entry_case {
    const char *name;
    bool bit20;
    uint32_t opt;
    bool anchor;
    bool slot, second, marked;
};

class MlSecSecond : public MlSec, public ::testing::WithParamInterface<second_entry_case> {};

TEST_P(MlSecSecond, AVdevOfFlagBitTwentyTakesTheSecondEntryAndTheStationAddressSlot)
{
    const second_entry_case &r = GetParam();
    if (r.bit20)
        ap->flags |= WAL_VDEV_FLAG_BIT20;
    pdev->ml_second_entry_opt = r.opt;
    /* The MACs' kept state, in this soc's arena, for this case alone. */
    whal_reset_state_alloc();
    struct forget {
        ~forget() { whal_reset_state_forget(); }
    } forget_after;
    whal_reset_state *mac = whal_reset_state_get(pdev->whal->mac_id);
    ASSERT_NE(mac, nullptr);
    memset(mac->addr_slot[2], 0, 6);
    void *rec = nullptr;
    memcpy(&rec, static_cast<uint8_t *>(peer->ext) + WAL_PEER_EXT_KEY2_OFF, sizeof(rec));
    if (rec == nullptr) {
        rec = ar_wal_sw_peer_key_alloc(ap, peer, 0);
        ASSERT_NE(rec, nullptr);
        memcpy(static_cast<uint8_t *>(peer->ext) + WAL_PEER_EXT_KEY2_OFF, &rec, sizeof(rec));
    }
    uint32_t *w = static_cast<uint32_t *>(rec);
    const uint32_t before = 0x7u << 14 | 0x1u << 11;
    w[2] = before;
    station(true, r.anchor);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(ml()->mlo->mld_ast_index, WAL_AST_INDEX_NONE);
    EXPECT_EQ(memcmp(mac->addr_slot[2], ap->mac_addr, 6) == 0, r.slot);
    uint16_t idx = WAL_AST_INDEX_NONE;
    EXPECT_EQ(wal_ast_find_peer_key(pdev, kStaMld, 1, &idx, 0) == rec, r.second);
    /* Bit 9 set, bits 11-13 three, bits 14-16 clear. */
    EXPECT_EQ(w[2], r.marked ? (0x1u << 9 | 0x3u << 11) : before);
    ap->flags &= ~WAL_VDEV_FLAG_BIT20;
}

INSTANTIATE_TEST_SUITE_P(
    Vdevs, MlSecSecond,
    ::testing::Values(second_entry_case{"plain_vdev", false, 1, false, false, false, false},
                      second_entry_case{"bit20_without_the_option", true, 0, false, true, false, false},
                      second_entry_case{"bit20_option_anchor", true, 1, true, true, true, false},
                      second_entry_case{"bit20_option_not_anchor", true, 1, false, true, true, true}),
    [](const ::testing::TestParamInfo<second_entry_case> &i) { return std::string(i.param.name); });

/* No MLD-address entry, no map. */
TEST_F(MlSec, AMapWithoutTheStationsEntryIsNotSent)
{
    station();
    ASSERT_FALSE(HasFatalFailure());
    (void)take(0);
    ml()->mlo->mld_ast_index = WAL_AST_INDEX_NONE;
    uint32_t posted = 9;
    on_thread(kBe, [&] { posted = wal_ml_peer_map_notify(peer, WAL_ML_MAP_KIND_MAP); });
    EXPECT_EQ(posted, 0u);
    EXPECT_TRUE(hif_msgs(take(0), 63).empty());
}

}  // namespace
