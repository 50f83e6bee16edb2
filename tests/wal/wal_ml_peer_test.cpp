/*
 * Multi-link peers: allocation by ml_peer_id and its refusals, the link
 * records the WMI path fills from link-info words, partner parameters on
 * the partner path, detach of the local links, and the lookups.
 *
 * The peer pools are made without a soc (room for 40 multi-link peers,
 * ids 0-40); link peers are laid into the slot table by hand.  This image
 * is chip 0, whose platform record has two local links.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/platform_ctx.h"
#include "platform/platform_init.h"
#include "platform/platform_mlo.h"
#include "platform/platform_mlo_testing.h"
#include "tests/support/wal_ml_cfg.h"
#include "tests/wal/wal_test_env.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/blockack.h"
#include "wal/data_rx_reorder.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_ml_peer_setup.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_peer_ml_ops.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_testing.h"

namespace {

using namespace wal_test;

constexpr uint32_t kMaxId = 41; /* M + 1 */
constexpr uint32_t kSchedThread = 8;
constexpr uint32_t kHifThread = 0; /* "WLAN_HIF" */

int trace_index() { return cmnos_error_trace_get()->index; }

/* Security blocks asked of the multi-link pause since seq: module 79 on
 * TIDs 0-16, filter 1, for sw_peer_id 7. */
uint32_t sec_blocks(uint32_t seq)
{
    uint32_t n = 0;
    for (const auto &r : logs_since(seq,
                                    "wal_ml_connection_pause_block_enable_disable: peer_id:%u, is_enable:%u, "
                                    "module_id:%d, tid_bitmap:0x%lx, filter:%d, cb_func:%p, cb_data:%p, "
                                    "thread_id:%u"))
        n += r.args[0] == 7u && r.args[1] == 1u && r.args[2] == WAL_ML_SEC_PAUSE_MODULE &&
                     r.args[3] == WAL_ML_SEC_PAUSE_TIDS && r.args[4] == WAL_ML_SEC_PAUSE_FILTER && r.args[6] == 7u
                 ? 1u
                 : 0u;
    return n;
}

class WalMlPeer : public WalHandPeerTest {
protected:
    void SetUp() override
    {
        WalHandPeerTest::SetUp();
        if (HasFatalFailure())
            return;
        platform_mlo_reset();
        platform_mlo_cfg &m = g_platform_mlo_cfg_buf;
        m.num_chip_records = 1;
        m.chip_config[0].chip_id = 0;
        m.chip_config[0].num_local_links = 2;
        place(peer2_, q2_, 8, QPEER_T_QOS);
        place(peer3_, q3_, 9, QPEER_T_QOS);
        threads_.install({kSchedThread});
        threads_.install({kHifThread});
    }
    void TearDown() override
    {
        threads_.restore();
        platform_mlo_reset();
        platform_set_fw_mode(0);
        WalHandPeerTest::TearDown();
    }
    static bool in_use(uint32_t id)
    {
        return (wal_soc_peer_state_get()->soc_ml_peer_bitmap[id / 64] >> (id % 64)) & 1u;
    }

    /* Messages 167 (a TID's TID-to-link set-up) the scheduler thread got. */
    uint32_t tlt_inits()
    {
        uint32_t n = 0;
        for (const msg &m : threads_.take(kSchedThread))
            n += m.id == 167u ? 1u : 0u;
        return n;
    }

    /* The kinds of the peer-map notifications (message 63, the kind in
     * bytes 40-43) "WLAN_HIF" got. */
    std::vector<uint32_t> map_kinds()
    {
        std::vector<uint32_t> out;
        for (const msg &m : threads_.take(kHifThread))
            if (m.id == 63u && m.payload.size() >= 44)
                out.push_back((uint32_t)m.payload[40] | (uint32_t)m.payload[41] << 8 | (uint32_t)m.payload[42] << 16 |
                              (uint32_t)m.payload[43] << 24);
        return out;
    }

    wal_peer peer2_{}, peer3_{};
    qcache_peer q2_{}, q3_{};
    stand_in_threads threads_;
};

/* The usual station: link 0 primary and assoc on this chip, link 1 on this
 * chip, link 2 on partner chip 1. */
ml_cfg three_links(uint32_t id, uint32_t own)
{
    ml_cfg c(3, id, own);
    ml_link l0;
    l0.hw = 1, l0.vdev = 1, l0.primary = true, l0.assoc = true, l0.master = true;
    ml_link l1;
    l1.hw = 2, l1.vdev = 2;
    ml_link l2;
    l2.chip = 1, l2.hw = 4, l2.vdev = 3;
    c.link(0, l0).link(1, l1).link(2, l2);
    return c;
}

/* Link 0 on this chip (primary), link 1 on partner chip 1. */
ml_cfg one_local_link(uint32_t id)
{
    ml_cfg c(2, id, 0);
    ml_link l0;
    l0.hw = 1, l0.primary = true, l0.assoc = true;
    ml_link l1;
    l1.chip = 1, l1.hw = 3;
    c.link(0, l0).link(1, l1);
    return c;
}

/* ---- receive identities --------------------------------------------------------------------------- */

/* Every one of the 17 identity slots of a peer's receive state takes the
 * peer's identity and its TID << 8: a single-link peer its sw_peer_id, a
 * link of a multi-link peer its ml_peer_id, passed through the installed
 * encoders in order (a missing one passes it on); a peer without a
 * receive state is left alone. */
TEST_F(WalMlPeer, TheReceiveIdentitySlotsTakeThePeersIdOrItsEncodedMultiLinkId)
{
    ASSERT_EQ(wal_peer_init_ml_peer(&peer2_, three_links(23, 0).get(), 0), WAL_ML_OK);
    const struct row {
        const char *name;
        wal_peer *peer;
        wal_peer_rx_id_encoder first, second;
        uint32_t id;
    } rows[] = {
        {"a single-link peer", &peer_, [](uint32_t v) { return v + 1000u; }, nullptr, 7},
        {"a multi-link peer, no encoder", &peer2_, nullptr, nullptr, 23},
        {"a multi-link peer, the first encoder", &peer2_, [](uint32_t v) { return v | 0x2000u; }, nullptr, 0x2017},
        {"a multi-link peer, the second encoder", &peer2_, nullptr, [](uint32_t v) { return v << 4; }, 0x170},
        {"a multi-link peer, both in order",
         &peer2_,
         [](uint32_t v) { return v + 1u; },
         [](uint32_t v) { return v * 3u; },
         72},
    };
    data_rx_peer_state st;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        memset(&st, 0xA5, sizeof(st));
        r.peer->rx_dup_state = &st;
        wal_peer_rx_id_encoders_set(r.first, r.second);
        wal_peer_rx_tid_ids_init(r.peer);
        for (uint32_t t = 0; t < 17; t++) {
            EXPECT_EQ(st.tid_id[t][0], r.id) << "TID " << t;
            EXPECT_EQ(st.tid_id[t][1], t << 8) << "TID " << t;
        }
        EXPECT_EQ(st.drops, 0xA5A5A5A5u) << "the rest of the state stays";
        r.peer->rx_dup_state = nullptr;
    }
    wal_peer_rx_id_encoders_set(nullptr, nullptr);
    wal_peer_rx_tid_ids_init(&peer_);
    wal_peer_rx_tid_ids_init(nullptr);
}

/* ---- allocation ---------------------------------------------------------------------------------- */

TEST_F(WalMlPeer, AllocationTakesThePoolIndexOrTheGivenIdAndReusesTheRecordOfAnId)
{
    ASSERT_EQ(wal_peer_init_ml_peer(&peer_, three_links(0xFFF, 0).get(), 0x1234), WAL_ML_OK);
    wal_ml_peer *ml = q_.ml_peer;
    ASSERT_NE(ml, nullptr);
    EXPECT_TRUE(q_.qpeer_flags & QPEER_F_ML_LINK);
    const uint32_t id = wal_ml_peer_get_ml_id(ml);
    EXPECT_EQ(id, pool_mgr_buf_to_index(set(WAL_PEER_POOL_ML_PEER), ml));
    EXPECT_EQ(wal_get_ml_peer(id), ml);
    EXPECT_TRUE(in_use(id));
    EXPECT_EQ(ml->owner, 0x1234u);
    EXPECT_TRUE(ml->id_word & WAL_ML_ID_IN_USE);
    ASSERT_NE(ml->mlo, nullptr);
    for (uint8_t m : ml->mlo->tid_link_mask)
        EXPECT_EQ(m, 0x0F);
    /* Only the calling peer's link names a peer; the others start as none. */
    EXPECT_EQ(wal_ml_link_sw_peer_id(&ml->links[0]), 7u);
    for (uint32_t i = 1; i < WAL_ML_MAX_LINKS; i++)
        EXPECT_EQ(wal_ml_link_sw_peer_id(&ml->links[i]), 0xFFFFu) << i;

    /* An explicit id: a second record; the next link of that id joins it. */
    ASSERT_EQ(wal_peer_init_ml_peer(&peer2_, three_links(17, 0).get(), 0), WAL_ML_OK);
    wal_ml_peer *ml17 = q2_.ml_peer;
    ASSERT_NE(ml17, nullptr);
    EXPECT_NE(ml17, ml);
    EXPECT_EQ(wal_ml_peer_get_ml_id(ml17), 17u);
    ASSERT_EQ(wal_peer_init_ml_peer(&peer3_, three_links(17, 1).get(), 0), WAL_ML_OK);
    EXPECT_EQ(q3_.ml_peer, ml17);
    EXPECT_EQ(wal_ml_link_sw_peer_id(&ml17->links[1]), 9u);
    EXPECT_EQ(wal_ml_peer_count(), 2u);
}

TEST_F(WalMlPeer, AnIdWhoseInUseBitIsClearIsResetBeforeUse)
{
    ASSERT_EQ(wal_peer_init_ml_peer(&peer_, three_links(9, 0).get(), 0), WAL_ML_OK);
    wal_ml_peer *ml = q_.ml_peer;
    ml->links[3].link_word = 0xDEADu;
    ml->links[3].peer_word = 0x1234u;
    wal_soc_peer_state_get()->soc_ml_peer_bitmap[0] &= ~(1ull << 9);
    ASSERT_EQ(wal_peer_init_ml_peer(&peer2_, three_links(9, 1).get(), 0), WAL_ML_OK);
    EXPECT_EQ(q2_.ml_peer, ml);
    EXPECT_TRUE(in_use(9));
    EXPECT_EQ(ml->links[3].link_word, 0u);
    EXPECT_EQ(wal_ml_link_sw_peer_id(&ml->links[3]), 0xFFFFu);
    /* The reset forgot peer 7's link; the new initialisation filled the rest. */
    EXPECT_EQ(wal_ml_link_sw_peer_id(&ml->links[0]), 0xFFFFu);
    EXPECT_EQ(wal_ml_link_sw_peer_id(&ml->links[1]), 8u);
    EXPECT_TRUE(ml->links[0].link_word & WAL_ML_LINK_CONFIGURED);
    EXPECT_EQ(wal_ml_peer_count(), 1u);
}

TEST_F(WalMlPeer, IdsAtOrAboveTheSocMaximumAreRefusedOnBothPaths)
{
    for (uint32_t id : {kMaxId, kMaxId + 1, 0x7FFu, 0xFFEu}) {
        for (bool partner : {false, true}) {
            ml_cfg c = three_links(id, 0);
            if (partner)
                c.partner(0x20, 1);
            const int before = trace_index();
            EXPECT_EQ(wal_peer_init_ml_peer(&peer_, c.get(), 0), WAL_ML_E_BAD_ID) << id;
            EXPECT_NE(trace_index(), before) << id;
            EXPECT_EQ(q_.ml_peer, nullptr) << id;
            EXPECT_FALSE(q_.qpeer_flags & QPEER_F_ML_LINK) << id;
            EXPECT_EQ(wal_ml_peer_count(), 0u) << id;
            EXPECT_EQ(wal_get_ml_peer(id), nullptr) << id;
        }
    }
    /* The highest id the table holds is taken. */
    ASSERT_EQ(wal_peer_init_ml_peer(&peer_, three_links(kMaxId - 1, 0).get(), 0), WAL_ML_OK);
    EXPECT_EQ(wal_ml_peer_get_ml_id(q_.ml_peer), kMaxId - 1);
}

TEST_F(WalMlPeer, AnEmptyPoolFailsTheAssociationAndAttachesNothing)
{
    for (uint32_t i = 0; i < kMaxId - 1; i++)
        ASSERT_EQ(wal_peer_init_ml_peer(nullptr, three_links(0xFFF, 0).get(), 0), WAL_ML_OK) << i;
    EXPECT_EQ(wal_ml_peer_count(), kMaxId - 1);
    const int before = trace_index();
    EXPECT_EQ(wal_peer_init_ml_peer(&peer_, three_links(0xFFF, 0).get(), 0), WAL_ML_E_NO_MEM);
    EXPECT_NE(trace_index(), before);
    EXPECT_EQ(q_.ml_peer, nullptr);
    EXPECT_FALSE(q_.qpeer_flags & QPEER_F_ML_LINK);
    EXPECT_EQ(wal_ml_peer_count(), kMaxId - 1);
}

TEST_F(WalMlPeer, MaxCountIsCappedAndLowerInFactoryTestMode)
{
    const struct {
        uint32_t host;
        uint8_t mode;
        uint32_t want;
    } rows[] = {
        {40, PLAT_FW_MODE_MISSION, 40},
        {288, PLAT_FW_MODE_MISSION, 288},
        {1000, PLAT_FW_MODE_MISSION, 288},
        {99, PLAT_FW_MODE_FTM, 99},
        {101, PLAT_FW_MODE_FTM, 100},
        {1000, PLAT_FW_MODE_FTM, 100},
    };
    wal_soc_peer_state *s = wal_soc_peer_state_get();
    const uint32_t saved = s->max_ml_peers;
    for (const auto &r : rows) {
        s->max_ml_peers = r.host;
        platform_set_fw_mode(r.mode);
        EXPECT_EQ(wal_ml_peer_max_count(), r.want) << r.host << " mode " << (int)r.mode;
    }
    s->max_ml_peers = saved;
}

/* ---- links (the WMI path) ---------------------------------------------------------------------- */

TEST_F(WalMlPeer, LinkInfoWordsFillTheLinkRecords)
{
    pdev_.mac_id = 1;
    platform_mlo_chip_type_set(0, WAL_ML_CHIP_TYPE_A);
    platform_mlo_chip_type_set(1, WAL_ML_CHIP_TYPE_B);
    ml_cfg c(3, 5, 0);
    ml_link l0;
    l0.hw = 1, l0.vdev = 1, l0.primary = true, l0.assoc = true, l0.master = true, l0.cfg_bits = 0xA5;
    ml_link l1;
    l1.hw = 2, l1.vdev = 2, l1.active = false, l1.anchor = true;
    ml_link l3;
    l3.chip = 1, l3.hw = 5, l3.vdev = 3, l3.disabled = true;
    c.link(0, l0).link(1, l1).link(3, l3).emlsr(0x7FFFFFFFu);
    const uint32_t seq = wlan_log_mem_written();
    ASSERT_EQ(wal_peer_init_ml_peer(&peer_, c.get(), 0), WAL_ML_OK);
    const wal_ml_peer *ml = q_.ml_peer;
    ASSERT_NE(ml, nullptr);

    const uint32_t V = WAL_ML_LINK_VALID, A = WAL_ML_LINK_ACTIVE, CFGD = WAL_ML_LINK_CONFIGURED;
    const struct {
        uint32_t idx;
        uint32_t link_word;
        uint32_t peer_word;
        uint32_t state;
    } rows[] = {
        {0,
         V | A | WAL_ML_LINK_PRIMARY | WAL_ML_LINK_ASSOC | 0xA5u << 7 | 1u << 15 | 0u << 18 | WAL_ML_LINK_MASTER | CFGD,
         7u | 1u << 16,
         WAL_ML_LINK_STATE_PRIMARY},
        {1, V | 2u << 15 | 1u << 18 | WAL_ML_LINK_ANCHOR | CFGD, 0xFFFFu | 2u << 16, WAL_ML_LINK_STATE_OTHER},
        {2, 0, 0xFFFFu, 0},
        {3,
         V | A | 1u << 4 | 5u << 15 | 3u << 18 | WAL_ML_LINK_DISABLED | CFGD,
         0xFFFFu | 3u << 16,
         WAL_ML_LINK_STATE_OTHER},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(ml->links[r.idx].link_word, r.link_word) << r.idx;
        EXPECT_EQ(ml->links[r.idx].peer_word, r.peer_word) << r.idx;
        EXPECT_EQ(ml->links[r.idx].link_state, r.state) << r.idx;
    }
    EXPECT_EQ(wal_ml_peer_num_links(ml), 3u);
    EXPECT_EQ(wal_ml_peer_primary_idx(ml), 0u);
    EXPECT_EQ((ml->id_word >> WAL_ML_ID_CFG_COUNT_SHIFT) & 7u, 3u);
    EXPECT_EQ(wal_ml_peer_local_links(ml), 2u);
    EXPECT_EQ((ml->id_word >> WAL_ML_ID_ANCHOR_SHIFT) & 3u, 1u);
    /* Chips 0 and 1; with no partner in the platform's configuration the
     * partner-chip mask repeats them (wal_ml_peer_chip_mask_test.cpp). */
    EXPECT_EQ(ml->chip_bitmap, 0x3u | 0x3u << 4);
    EXPECT_EQ(ml->primary_hw_link[0], 1u);
    EXPECT_EQ(ml->emlsr, 0x3FFFFFFFu | 1u << 30); /* the primary link's MAC id on top */
    EXPECT_EQ((ml->mlo->prio_word >> WAL_ML_PRIO_LOCAL_SHIFT) & 3u, 2u);
    /* Three links, two of them local to chip 0: one sits on a partner chip;
     * primary on a 0x503 chip; links on both chip types. */
    EXPECT_EQ(ml->flags_byte, WAL_ML_FB_PARTNER_CHIP | WAL_ML_FB_TYPE_503 | WAL_ML_FB_BOTH_TYPES);
    EXPECT_EQ((q_.type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u, 0u);
    /* An access point's primary link is not the multicast link. */
    EXPECT_EQ(wal_ml_peer_get_mcast_hw_link(ml), WAL_ML_HW_LINK_NONE);

    const auto cfg_logs = logs_since(seq,
                                     "wal_peer_init_ml_peer peer = 0x%x cfg_ipc_init|cfg_num_links|cfg_ml_peer_id = "
                                     "0x%08x, peer_assoc_ipc_revd_bmap=0x%x");
    ASSERT_EQ(cfg_logs.size(), 1u);
    EXPECT_EQ(cfg_logs[0].args[0], (uint32_t)(uintptr_t)&peer_);
    EXPECT_EQ(cfg_logs[0].args[1], 0x00030005u);
    EXPECT_EQ(cfg_logs[0].args[2], 0u);
    const auto link_logs = logs_since(seq,
                                      "wal_peer_init_ml_peer link_info valid|active|primary|vdev_id = 0x%08x, "
                                      "assoc|master|anchor|hw_link_id = 0x%08x, sw_peer_id|ml_peer_id=0x%08x");
    ASSERT_EQ(link_logs.size(), 3u);
    const uint32_t want[3][3] = {{0x01010101u, 0x01010001u, 0x00070005u},
                                 {0x01000002u, 0x00000102u, 0xFFFF0005u},
                                 {0x01010003u, 0x00000005u, 0xFFFF0005u}};
    for (uint32_t i = 0; i < 3; i++)
        for (uint32_t k = 0; k < 3; k++)
            EXPECT_EQ(link_logs[i].args[k], want[i][k]) << i << "," << k;
}

TEST_F(WalMlPeer, ASecondInitialisationOfAConfiguredLinkChangesOnlyItsSwPeerId)
{
    ASSERT_EQ(wal_peer_init_ml_peer(&peer_, three_links(4, 0).get(), 0), WAL_ML_OK);
    const wal_ml_peer *ml = q_.ml_peer;
    wal_ml_link before[WAL_ML_MAX_LINKS];
    memcpy(before, ml->links, sizeof(before));
    const uint32_t id_before = ml->id_word;

    /* Peer 8 arrives for link 1 with other roles for every link. */
    ml_cfg other(3, 4, 1);
    ml_link x;
    x.chip = 2, x.hw = 6, x.vdev = 9, x.primary = true, x.anchor = true, x.disabled = true;
    other.link(0, x).link(1, x).link(2, x);
    ASSERT_EQ(wal_peer_init_ml_peer(&peer2_, other.get(), 0), WAL_ML_OK);
    EXPECT_EQ(q2_.ml_peer, ml);
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        EXPECT_EQ(ml->links[i].link_word, before[i].link_word) << i;
        EXPECT_EQ(ml->links[i].link_state, before[i].link_state) << i;
        const uint32_t want_peer = i == 1 ? (before[i].peer_word & 0xFFFF0000u) | 8u : before[i].peer_word;
        EXPECT_EQ(ml->links[i].peer_word, want_peer) << i;
    }
    EXPECT_EQ(ml->id_word, id_before);
    EXPECT_EQ((q2_.type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u, 1u);
}

TEST_F(WalMlPeer, StationPrimaryLinkStartsAsTheMulticastLink)
{
    vdev_.vdev_type = WAL_VDEV_TYPE_STA;
    ASSERT_EQ(wal_peer_init_ml_peer(&peer_, three_links(3, 0).get(), 0), WAL_ML_OK);
    const wal_ml_peer *ml = q_.ml_peer;
    EXPECT_TRUE(ml->links[0].link_word & WAL_ML_LINK_MCAST);
    EXPECT_FALSE(ml->links[1].link_word & WAL_ML_LINK_MCAST);
    EXPECT_FALSE(ml->links[2].link_word & WAL_ML_LINK_MCAST);
    EXPECT_EQ(wal_ml_peer_get_mcast_hw_link(ml), 1u);
}

TEST_F(WalMlPeer, UnusableLinksAndZeroLinksAreTracedAndTheRestFilled)
{
    /* num_links 0: traced, the record filled as given. */
    ml_cfg zero(0, 6, 0);
    ml_link l0;
    l0.primary = true, l0.hw = 3;
    zero.link(0, l0);
    int before = trace_index();
    ASSERT_EQ(wal_peer_init_ml_peer(&peer_, zero.get(), 0), WAL_ML_OK);
    EXPECT_NE(trace_index(), before);
    const wal_ml_peer *ml = q_.ml_peer;
    EXPECT_EQ(wal_ml_peer_num_links(ml), 0u);
    EXPECT_TRUE(ml->links[0].link_word & WAL_ML_LINK_CONFIGURED);
    EXPECT_EQ(wal_ml_link_hw(&ml->links[0]), 3u);

    /* A chip id the record cannot hold, or hw_link_id 7: that link is skipped. */
    ml_cfg bad(3, 7, 0);
    ml_link ok;
    ok.primary = true, ok.hw = 1;
    ml_link chip5;
    chip5.chip = 5, chip5.hw = 2;
    ml_link hw7;
    hw7.chip = 1, hw7.hw = 7;
    bad.link(0, ok).link(1, chip5).link(2, hw7);
    before = trace_index();
    ASSERT_EQ(wal_peer_init_ml_peer(&peer2_, bad.get(), 0), WAL_ML_OK);
    EXPECT_NE(trace_index(), before);
    const wal_ml_peer *ml7 = q2_.ml_peer;
    EXPECT_EQ(wal_ml_peer_valid_links(ml7), 0x1u);
    EXPECT_EQ(ml7->chip_bitmap & 0xFu, 0x1u);
}

/* ---- partner parameters ------------------------------------------------------------------------ */

TEST_F(WalMlPeer, PartnerParametersBeforeAnyLocalPeerOnlyRecordTheSender)
{
    const uint32_t seq = wlan_log_mem_written();
    ml_cfg c(3, 12, 0);
    c.partner(0x55, 2);
    ASSERT_EQ(wal_peer_init_ml_peer(nullptr, c.get(), 0), WAL_ML_OK);
    const wal_ml_peer *ml = wal_get_ml_peer(12);
    ASSERT_NE(ml, nullptr);
    EXPECT_EQ(ml->mlo->assoc_ipc & WAL_ML_IPC_RCVD_MASK, 1u << 2);
    EXPECT_EQ(wal_ml_link_sw_peer_id(&ml->links[2]), 0x55u);
    EXPECT_EQ(wal_ml_peer_valid_links(ml), 0u);
    EXPECT_EQ(wal_ml_peer_num_links(ml), 0u);
    for (const wal_ml_link &l : ml->links)
        EXPECT_EQ(l.link_state, 0u);
    EXPECT_TRUE(logs_since(seq, "Set RX BA params for partner links tid %d, seq_st %d, win_sz %d, state %d").empty());
    EXPECT_TRUE(map_kinds().empty());
}

TEST_F(WalMlPeer, PartnerParametersApplyBlockAckSlotsOnceAndCompleteTheAssociation)
{
    /* Chip 0 has one local link: the station spans chips. */
    g_platform_mlo_cfg_buf.chip_config[0].num_local_links = 1;
    ml_cfg pre(3, 12, 0);
    pre.partner(0x55, 2);
    ASSERT_EQ(wal_peer_init_ml_peer(nullptr, pre.get(), 0), WAL_ML_OK);
    ml_cfg wmi = three_links(12, 0);
    ASSERT_EQ(wal_peer_init_ml_peer(&peer_, wmi.get(), 0), WAL_ML_OK);
    wal_ml_peer *ml = q_.ml_peer;
    ASSERT_EQ(ml, wal_get_ml_peer(12));
    /* Link 1 has not reported: not done, no map notification. */
    EXPECT_EQ(wal_ml_peer_partner_assoc_done(&peer_, ml), 0u);
    EXPECT_TRUE(map_kinds().empty());
    /* The station's MLD-address entry, which the map notification names;
     * the TIDs' receive queues in a region the chip reaches. */
    ml->mlo->mld_ast_index = 5;
    struct region {
        mem_region saved = mem_region_tbl[MEM_REGION_SLOT8];
        region()
        {
            platform_mem_region_set(
                MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_pools_soc_arena, sizeof(g_pools_soc_arena));
        }
        ~region() { platform_mem_region_row_set(MEM_REGION_SLOT8, saved); }
    } rx_queues;

    wal_tid *t[3] = {};
    for (uint32_t i = 0; i < 3; i++)
        ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, i, &t[i], 0), 0u);
    wal_tid *t17 = nullptr;
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 17, &t17, 0), 0u);
    /* TIDs 0 and 1 as if creation had not told the scheduler thread; TID 1
     * not set up. */
    t[0]->tx->tx_flags &= ~WAL_TID_TX_F_TLT_NOTIFIED;
    t[1]->tx->tx_flags &= ~WAL_TID_TX_F_TLT_NOTIFIED;
    t[1]->byte_flags &= (uint8_t)~WAL_TID_BF_ENABLED;
    ASSERT_TRUE(t[0]->byte_flags & WAL_TID_BF_ENABLED);
    __atomic_fetch_or(&t17->flags, WAL_TID_F_ML_LINK_WAIT, __ATOMIC_SEQ_CST);
    threads_.take(kSchedThread);
    ml->mlo->partner_ba[0] = {100, 512, 0, WAL_ML_PARTNER_BA_PENDING, 1, 0};
    ml->mlo->partner_ba[2] = {300, 256, 2, WAL_ML_PARTNER_BA_PENDING, 0, 0};
    ml->mlo->partner_ba[1] = {200, 32, 1, 0, 1, 0}; /* nothing stored for TID 1 */

    /* Every access category's window code starts at 64 or less. */
    for (uint32_t t : {0u, 1u, 4u, 6u})
        wal_ba_rx_win_update(&q_, t, 1);
    ASSERT_EQ(wal_ba_rx_win_code(&q_), 0u);
    const uint32_t seq = wlan_log_mem_written();
    ml_cfg from1(3, 12, 0);
    from1.partner(0x66, 1);
    ASSERT_EQ(wal_peer_init_ml_peer(&peer_, from1.get(), 0), WAL_ML_OK);
    EXPECT_EQ(wal_ml_link_sw_peer_id(&ml->links[1]), 0x66u);
    EXPECT_EQ(ml->mlo->assoc_ipc & WAL_ML_IPC_RCVD_MASK, 0x6u);
    EXPECT_EQ(wal_ml_peer_partner_assoc_done(&peer_, ml), 1u);

    const auto ba = logs_since(seq, "Set RX BA params for partner links tid %d, seq_st %d, win_sz %d, state %d");
    std::vector<std::vector<uint32_t>> applied;
    for (const auto &r : ba)
        applied.emplace_back(r.args, r.args + 4);
    std::sort(applied.begin(), applied.end());
    EXPECT_EQ(applied, (std::vector<std::vector<uint32_t>>{{0, 100, 512, 1}, {2, 300, 256, 0}}));
    /* The peer's window code: TID 0's best-effort field 512 (code 2), TID
     * 2's background field 256 (code 1); TID 1 (background too) stored
     * nothing. */
    EXPECT_EQ(wal_ba_rx_win_code(&q_), 2u | 1u << 2);
    EXPECT_EQ(ml->mlo->partner_ba[0].applied, WAL_ML_PARTNER_BA_APPLIED);
    EXPECT_EQ(ml->mlo->partner_ba[2].applied, WAL_ML_PARTNER_BA_APPLIED);
    EXPECT_EQ(ml->mlo->partner_ba[1].applied, 0u);
    /* The set-up TID goes to the partners and, on the master link, to the
     * scheduler thread's TID-to-link set-up, once. */
    {
        const auto sent = logs_since(seq,
                                     "tlt_dbg tid_create_send  ml_peer_id:%d, sw_peer_id=%u, tid_num:%d, "
                                     "status_proc_mask=0x%x, dest_idx=%u, mlo_linkidx_bmap=0x%x");
        /* One creation per partner chip (link 1 on this chip, link 2 on
         * chip 1) for each set-up TID. */
        std::vector<uint32_t> tids;
        for (const auto &r : sent)
            tids.push_back(r.args[2]);
        std::sort(tids.begin(), tids.end());
        EXPECT_EQ(tids, (std::vector<uint32_t>{0, 0, 2, 2, 17, 17}));
    }
    EXPECT_EQ(tlt_inits(), 1u);
    EXPECT_TRUE(t[0]->tx->tx_flags & WAL_TID_TX_F_TLT_NOTIFIED);
    EXPECT_FALSE(t[1]->tx->tx_flags & WAL_TID_TX_F_TLT_NOTIFIED);
    /* The assoc link resumes TID 17 and asks for the peer map (kind 2). */
    EXPECT_FALSE(t17->flags & WAL_TID_F_ML_LINK_WAIT);
    EXPECT_EQ(map_kinds(), (std::vector<uint32_t>{2}));

    /* The same partner again: the slots stay applied, no second message. */
    const uint32_t seq2 = wlan_log_mem_written();
    ASSERT_EQ(wal_peer_init_ml_peer(&peer_, from1.get(), 0), WAL_ML_OK);
    EXPECT_TRUE(logs_since(seq2, "Set RX BA params for partner links tid %d, seq_st %d, win_sz %d, state %d").empty());
    EXPECT_EQ(tlt_inits(), 0u);
}

TEST_F(WalMlPeer, TheLastPartnerReportSendsTheSecurityBlockOnceOnATransmitControlPdev)
{
    struct row {
        const char *name;
        bool txctl;
        uint32_t req;
        bool sent;
    };
    const row rows[] = {
        {"request A", true, WAL_ML_SEC_UNBLOCK_A, true},
        {"both requests", true, WAL_ML_SEC_UNBLOCK_A | WAL_ML_SEC_UNBLOCK_B, true},
        {"no request", true, 0, false},
        {"no transmit control", false, WAL_ML_SEC_UNBLOCK_B, false},
    };
    uint32_t id = 20;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        wal_txctl_mask_bit_set(0, r.txctl ? 1u : 0u);
        peer_.ml_sec_unblock = 0;
        ml_cfg wmi(2, id, 0);
        ml_link l0;
        l0.hw = 1, l0.primary = true, l0.assoc = true, l0.master = true;
        ml_link l1;
        l1.chip = 1, l1.hw = 4;
        wmi.link(0, l0).link(1, l1);
        ASSERT_EQ(wal_peer_init_ml_peer(&peer_, wmi.get(), 0), WAL_ML_OK);
        wal_ml_peer *ml = q_.ml_peer;
        ml->mlo->security |= r.req | 0x3Fu;
        const uint32_t seq = wlan_log_mem_written();
        ml_cfg from1(2, id, 0);
        from1.partner(0x66, 1);
        ASSERT_EQ(wal_peer_init_ml_peer(&peer_, from1.get(), 0), WAL_ML_OK);
        ASSERT_EQ(wal_ml_peer_partner_assoc_done(&peer_, ml), 1u);
        EXPECT_EQ(ml->mlo->security & 0x3Fu, 0x3Fu) << "other bits stay";
        if (r.sent) {
            EXPECT_EQ(ml->mlo->security & (WAL_ML_SEC_UNBLOCK_A | WAL_ML_SEC_UNBLOCK_B), 0u) << "requests consumed";
            EXPECT_EQ(peer_.ml_sec_unblock & WAL_ML_SEC_UNBLOCK_CNT_MASK, 1u);
            EXPECT_EQ((peer_.ml_sec_unblock & WAL_ML_SEC_UNBLOCK_WAS_A) != 0, (r.req & WAL_ML_SEC_UNBLOCK_A) != 0);
            EXPECT_EQ((peer_.ml_sec_unblock & WAL_ML_SEC_UNBLOCK_WAS_B) != 0, (r.req & WAL_ML_SEC_UNBLOCK_B) != 0);
            EXPECT_EQ(sec_blocks(seq), 1u);
            /* A later report with the request raised again: the counter
             * says the block went out, nothing more is sent. */
            ml->mlo->security |= WAL_ML_SEC_UNBLOCK_A;
            ASSERT_EQ(wal_peer_init_ml_peer(&peer_, from1.get(), 0), WAL_ML_OK);
            EXPECT_EQ(sec_blocks(seq), 1u);
            EXPECT_NE(ml->mlo->security & WAL_ML_SEC_UNBLOCK_A, 0u);
        } else {
            EXPECT_EQ(ml->mlo->security & (WAL_ML_SEC_UNBLOCK_A | WAL_ML_SEC_UNBLOCK_B), r.req);
            EXPECT_EQ(peer_.ml_sec_unblock, 0u);
            EXPECT_EQ(sec_blocks(seq), 0u);
        }
        wal_ml_peer_detach_link(&q_);
        id++;
    }
    wal_txctl_mask_bit_set(0, 0);
}

/* ---- detach ------------------------------------------------------------------------------------ */

TEST_F(WalMlPeer, DetachOfTheLastLocalLinkFreesTheRecordAndItsId)
{
    ASSERT_EQ(wal_peer_init_ml_peer(&peer_, three_links(20, 0).get(), 0), WAL_ML_OK);
    ASSERT_EQ(wal_peer_init_ml_peer(&peer2_, three_links(20, 1).get(), 0), WAL_ML_OK);
    wal_ml_peer *ml = q_.ml_peer;
    ml->mlo->assoc_ipc |= 0x3u;
    /* The key-pending bitmap has a bit per hardware link: links 0 and 1
     * sit on hardware links 1 and 2. */
    ml->mlo->set_key_pending_bmap = 1u << 1 | 1u << 2;

    wal_ml_peer_detach_link(&q_);
    EXPECT_EQ(wal_get_ml_peer(20), ml);
    EXPECT_TRUE(in_use(20));
    EXPECT_FALSE(ml->links[0].link_word & (WAL_ML_LINK_VALID | WAL_ML_LINK_CONFIGURED));
    EXPECT_EQ(ml->mlo->assoc_ipc & WAL_ML_IPC_RCVD_MASK, 0x2u);
    EXPECT_EQ(ml->mlo->set_key_pending_bmap, 1u << 2);
    EXPECT_EQ(q_.ml_peer, nullptr);
    EXPECT_FALSE(q_.qpeer_flags & QPEER_F_ML_LINK);
    EXPECT_EQ(wal_ml_peer_count(), 1u);

    /* The last local link (link 2 sits on the partner chip). */
    wal_ml_peer_detach_link(&q2_);
    EXPECT_EQ(wal_get_ml_peer(20), nullptr);
    EXPECT_FALSE(in_use(20));
    EXPECT_EQ(wal_soc_peer_state_get()->ml_peer_id_table[20] & (1u << 10), 0u);
    EXPECT_EQ(wal_ml_peer_count(), 0u);

    /* The id is free again. */
    ASSERT_EQ(wal_peer_init_ml_peer(&peer3_, three_links(20, 0).get(), 0), WAL_ML_OK);
    EXPECT_EQ(wal_get_ml_peer(20), q3_.ml_peer);
    EXPECT_EQ(wal_ml_link_sw_peer_id(&q3_.ml_peer->links[1]), 0xFFFFu);
}

/* Each hardware link's shared state counts the multi-link peers with a
 * link of this chip there: up when the link is configured, down when it
 * detaches; a state that is absent or not ready reads 0. */
TEST_F(WalMlPeer, SharedLinkStatesCountThePeersOfTheirLinks)
{
    wal_soc *soc = wal_soc_get();
    wal_mlo_link_state *saved[WAL_SOC_MAX_CHIPS];
    std::copy(std::begin(soc->mlo_link_state), std::end(soc->mlo_link_state), saved);
    std::vector<wal_mlo_link_state> st(WAL_MLO_IPC_LINKS);
    for (uint32_t i = 0; i < WAL_MLO_IPC_LINKS; i++) {
        st[i].hw_link_id = (uint8_t)i;
        st[i].flags = WAL_MLO_LINK_READY;
        soc->mlo_link_state[i] = &st[i];
    }
    auto counts = [] {
        std::vector<uint32_t> c;
        for (uint32_t i = 0; i < WAL_MLO_IPC_LINKS; i++)
            c.push_back(wal_pdev_ml_peer_count(i));
        return c;
    };
    /* Links 0 (hw 1) and 1 (hw 2) on this chip, link 2 (hw 4) on the partner. */
    ASSERT_EQ(wal_peer_init_ml_peer(&peer_, three_links(20, 0).get(), 0), WAL_ML_OK);
    EXPECT_EQ(counts(), (std::vector<uint32_t>{0, 1, 1, 0, 0, 0}));
    /* The second local peer finds its link configured: nothing counts twice. */
    ASSERT_EQ(wal_peer_init_ml_peer(&peer2_, three_links(20, 1).get(), 0), WAL_ML_OK);
    EXPECT_EQ(counts(), (std::vector<uint32_t>{0, 1, 1, 0, 0, 0}));
    ASSERT_EQ(wal_peer_init_ml_peer(&peer3_, one_local_link(21).get(), 0), WAL_ML_OK);
    EXPECT_EQ(counts(), (std::vector<uint32_t>{0, 2, 1, 0, 0, 0}));
    st[1].flags = 0;
    EXPECT_EQ(wal_pdev_ml_peer_count(1), 0u) << "a state not ready";
    st[1].flags = WAL_MLO_LINK_READY;
    EXPECT_EQ(wal_pdev_ml_peer_count(WAL_MLO_IPC_LINKS), 0u) << "no such link";

    wal_ml_peer_detach_link(&q_);
    EXPECT_EQ(counts(), (std::vector<uint32_t>{0, 1, 1, 0, 0, 0}));
    wal_ml_peer_detach_link(&q2_);
    wal_ml_peer_detach_link(&q3_);
    EXPECT_EQ(counts(), (std::vector<uint32_t>(WAL_MLO_IPC_LINKS, 0)));
    /* A count the other image reset is not wrapped round. */
    ASSERT_EQ(wal_peer_init_ml_peer(&peer_, one_local_link(22).get(), 0), WAL_ML_OK);
    st[1].ml_peer_count = 0;
    wal_ml_peer_detach_link(&q_);
    EXPECT_EQ(wal_pdev_ml_peer_count(1), 0u);
    std::copy(std::begin(saved), std::end(saved), soc->mlo_link_state);
}

/* The station's MSDU-queue records in the TQM's table under its id go back
 * to the pool when its record is freed, on the primary chip or for the
 * primary link only; a record whose queue still holds MSDUs stays. */
TEST_F(WalMlPeer, DetachReleasesTheStationsIdleQueueRecordsWhereItOwnsThem)
{
    const uint32_t id = 5;
    /* Link 0 on this chip, link 1 on partner chip 1; which is primary. */
    auto cfg = [=](bool own_primary) {
        ml_cfg c(2, id, 0);
        ml_link l0;
        l0.hw = 1, l0.assoc = true, l0.primary = own_primary;
        ml_link l1;
        l1.chip = 1, l1.hw = 3, l1.primary = !own_primary;
        c.link(0, l0).link(1, l1);
        return c;
    };
    const struct {
        const char *name;
        bool own_primary;
        bool own_index_made_primary; /* primary chip stays 1, the own link becomes primary */
        bool released;
    } rows[] = {
        {"primary link on this chip", true, false, true},
        {"primary on the partner chip", false, false, false},
        {"primary link, primary chip elsewhere", false, true, true},
    };
    for (const auto &r : rows) {
        ASSERT_EQ(wal_peer_init_ml_peer(&peer_, cfg(r.own_primary).get(), 0), WAL_ML_OK) << r.name;
        wal_ml_peer *ml = q_.ml_peer;
        ASSERT_NE(ml, nullptr);
        if (r.own_index_made_primary)
            ml->id_word &= ~(7u << WAL_ML_ID_PRIMARY_IDX_SHIFT);
        const uint32_t free_before = wal_tqm_msduq_info_free_count();
        const struct {
            uint32_t tid, qtype;
        } slots[] = {{0, 0}, {3, 2}, {7, 9}, {31, 4}};
        for (const auto &sl : slots)
            ASSERT_NE(wal_tqm_alloc_msduq_info(id, sl.tid, sl.qtype), (uint32_t)WAL_TQM_MSDUQ_INFO_NONE);
        const uint32_t busy = wal_tqm_alloc_msduq_info(id, 5, 1);
        wal_tqm_msduq_info_at(busy)->w1 = 3; /* three MSDUs queued */
        const uint32_t other = wal_tqm_alloc_msduq_info(id + 1, 0, 0);
        ASSERT_EQ(wal_tqm_msduq_info_free_count(), free_before - 6);

        wal_ml_peer_detach_link(&q_);
        EXPECT_EQ(wal_get_ml_peer(id), nullptr) << r.name;
        for (const auto &sl : slots)
            EXPECT_EQ(wal_tqm_peer_msduq_idx(id, sl.tid, sl.qtype) == WAL_TQM_MSDUQ_INFO_NONE, r.released)
                << r.name << " " << sl.tid << "/" << sl.qtype;
        EXPECT_EQ(wal_tqm_peer_msduq_idx(id, 5, 1), busy) << r.name;
        EXPECT_NE(wal_tqm_msduq_info_at(busy), nullptr) << r.name;
        EXPECT_EQ(wal_tqm_peer_msduq_idx(id + 1, 0, 0), other) << r.name;
        EXPECT_EQ(wal_tqm_msduq_info_free_count(), free_before - (r.released ? 2u : 6u)) << r.name;

        /* Clean the table for the next row: released records are reused. */
        for (const auto &sl : slots) {
            const uint32_t q = wal_tqm_peer_msduq_idx(id, sl.tid, sl.qtype);
            if (q != WAL_TQM_MSDUQ_INFO_NONE)
                wal_tqm_free_msduq_info(q);
        }
        wal_tqm_free_msduq_info(busy);
        wal_tqm_free_msduq_info(other);
        ASSERT_EQ(wal_tqm_msduq_info_free_count(), free_before) << r.name;
        EXPECT_EQ(wal_tqm_msduq_info_at(other), nullptr);
    }
}

TEST_F(WalMlPeer, ARecordStaysWhileAnEntryStillPointsAtIt)
{
    /* Two peers under link index 0: the first detach leaves no valid local
     * link record, but the second entry still points at the record. */
    ASSERT_EQ(wal_peer_init_ml_peer(&peer_, one_local_link(14).get(), 0), WAL_ML_OK);
    ASSERT_EQ(wal_peer_init_ml_peer(&peer2_, one_local_link(14).get(), 0), WAL_ML_OK);
    wal_ml_peer *ml = q2_.ml_peer;
    wal_ml_peer_detach_link(&q_);
    EXPECT_EQ(wal_get_ml_peer(14), ml);
    EXPECT_EQ(q2_.ml_peer, ml);
    wal_ml_peer_detach_link(&q2_);
    EXPECT_EQ(wal_get_ml_peer(14), nullptr);
    EXPECT_EQ(wal_ml_peer_count(), 0u);
}

TEST_F(WalMlPeer, ALinkThatJoinsAnotherStationLeavesItsOldRecord)
{
    ASSERT_EQ(wal_peer_init_ml_peer(&peer_, one_local_link(11).get(), 0), WAL_ML_OK);
    ASSERT_NE(wal_get_ml_peer(11), nullptr);
    ASSERT_EQ(wal_peer_init_ml_peer(&peer_, one_local_link(12).get(), 0), WAL_ML_OK);
    EXPECT_EQ(wal_get_ml_peer(11), nullptr); /* its only local link left */
    EXPECT_NE(q_.ml_peer, nullptr);
    EXPECT_EQ(wal_get_ml_peer(12), q_.ml_peer);
    EXPECT_EQ(wal_ml_peer_count(), 1u);
    /* The same id again keeps the record. */
    wal_ml_peer *ml12 = q_.ml_peer;
    ASSERT_EQ(wal_peer_init_ml_peer(&peer_, one_local_link(12).get(), 0), WAL_ML_OK);
    EXPECT_EQ(q_.ml_peer, ml12);
    EXPECT_EQ(wal_ml_peer_count(), 1u);
}

TEST_F(WalMlPeer, EveryRecordAndContextComesBackAfterDetach)
{
    /* Fill the pools, free them all, fill them again. */
    for (uint32_t round = 0; round < 2; round++) {
        std::vector<wal_ml_peer *> all;
        for (uint32_t id = 0; id < kMaxId - 1; id++) {
            ASSERT_EQ(wal_peer_init_ml_peer(&peer_, one_local_link(id).get(), 0), WAL_ML_OK) << round << " " << id;
            all.push_back(q_.ml_peer);
            wal_ml_peer_detach_link(&q_);
            ASSERT_EQ(wal_ml_peer_count(), 0u);
        }
        EXPECT_EQ(wal_peer_init_ml_peer(&peer_, one_local_link(0xFFF).get(), 0), WAL_ML_OK);
        wal_ml_peer_detach_link(&q_);
        EXPECT_EQ(wal_ml_peer_count(), 0u);
    }
}

/* ---- lookups ----------------------------------------------------------------------------------- */

TEST_F(WalMlPeer, LinkLookups)
{
    ml_cfg c(3, 2, 0);
    ml_link l0;
    l0.hw = 1, l0.primary = true, l0.assoc = true;
    ml_link l1;
    l1.hw = 2;
    ml_link l3;
    l3.hw = 4, l3.chip = 1;
    c.link(0, l0).link(1, l1).link(3, l3);
    ASSERT_EQ(wal_peer_init_ml_peer(&peer_, c.get(), 0), WAL_ML_OK);
    ml_cfg c1 = c;
    c1.c.w0 = (c.c.w0 & ~(3u << 14)) | 1u << 14;
    ASSERT_EQ(wal_peer_init_ml_peer(&peer2_, c1.get(), 0), WAL_ML_OK);
    ml_cfg c3 = c;
    c3.c.w0 = (c.c.w0 & ~(3u << 14)) | 3u << 14;
    ASSERT_EQ(wal_peer_init_ml_peer(&peer3_, c3.get(), 0), WAL_ML_OK);
    wal_ml_peer *ml = q_.ml_peer;

    /* Active link by hw_link_id. */
    EXPECT_EQ(wal_ml_peer_active_link_idx_by_hw_link(ml, 2), 1u);
    EXPECT_EQ(wal_ml_peer_active_link_idx_by_hw_link(ml, 4), 3u);
    EXPECT_EQ(wal_ml_peer_active_link_idx_by_hw_link(ml, 3), 255u);
    EXPECT_EQ(wal_ml_peer_active_link_idx_by_hw_link(ml, 7), 255u);
    ml->links[1].link_word &= ~WAL_ML_LINK_ACTIVE;
    EXPECT_EQ(wal_ml_peer_active_link_idx_by_hw_link(ml, 2), 255u);
    ml->links[1].link_word |= WAL_ML_LINK_ACTIVE;

    /* Anchor. */
    EXPECT_EQ(wal_ml_peer_get_anchor_sw_peer_id(ml), 0xFFFFu);
    ml->links[3].link_word |= WAL_ML_LINK_ANCHOR;
    EXPECT_EQ(wal_ml_peer_get_anchor_sw_peer_id(ml), 9u);

    /* Partner peer: the last other link whose entry is not being deleted. */
    EXPECT_EQ(wal_ml_peer_get_partner_peer(&peer_), &peer3_);
    q3_.qpeer_flags = q3_.qpeer_flags | QPEER_F_DELETE_IN_PROGRESS;
    EXPECT_EQ(wal_ml_peer_get_partner_peer(&peer_), &peer2_);
    q2_.qpeer_flags = q2_.qpeer_flags | QPEER_F_DELETE_CONFIRMED;
    EXPECT_EQ(wal_ml_peer_get_partner_peer(&peer_), nullptr);
    q2_.qpeer_flags = q2_.qpeer_flags & ~QPEER_F_DELETE_CONFIRMED;
    q3_.qpeer_flags = q3_.qpeer_flags & ~QPEER_F_DELETE_IN_PROGRESS;

    /* Own link disabled. */
    EXPECT_FALSE(wal_ml_peer_own_link_disabled(&peer2_));
    ml->links[1].link_word |= WAL_ML_LINK_DISABLED;
    EXPECT_TRUE(wal_ml_peer_own_link_disabled(&peer2_));
    EXPECT_FALSE(wal_ml_peer_own_link_disabled(&peer_));
    ml->links[1].link_word &= ~WAL_ML_LINK_DISABLED;
}

TEST_F(WalMlPeer, AllLinksBeaconMissComparesTheEnabledLinksWithThoseThatMissed)
{
    ml_cfg c(3, 2, 0);
    ml_link l0;
    l0.hw = 1, l0.primary = true;
    ml_link l1;
    l1.hw = 2;
    ml_link l2;
    l2.hw = 3;
    c.link(0, l0).link(1, l1).link(2, l2);
    ASSERT_EQ(wal_peer_init_ml_peer(&peer_, c.get(), 0), WAL_ML_OK);
    ml_cfg c1 = c;
    c1.c.w0 = (c.c.w0 & ~(3u << 14)) | 1u << 14;
    ASSERT_EQ(wal_peer_init_ml_peer(&peer2_, c1.get(), 0), WAL_ML_OK);
    ml_cfg c2 = c;
    c2.c.w0 = (c.c.w0 & ~(3u << 14)) | 2u << 14;
    ASSERT_EQ(wal_peer_init_ml_peer(&peer3_, c2.get(), 0), WAL_ML_OK);
    wal_ml_peer *ml = q_.ml_peer;
    ml->links[2].link_word |= WAL_ML_LINK_DISABLED; /* link 2 does not count */

    const struct {
        uint32_t miss7, miss8, miss9;
        bool want;
        uint32_t bmiss_bitmap;
    } rows[] = {
        {0, 0, 0, false, 0x0},
        {1, 0, 0, false, 0x1},
        {1, 1, 0, true, 0x3},
        {1, 1, 1, true, 0x3},
        {0, 1, 1, false, 0x2},
    };
    for (const auto &r : rows) {
        wal_tx_soc_peer_attr_set(7, 6, r.miss7);
        wal_tx_soc_peer_attr_set(8, 6, r.miss8);
        wal_tx_soc_peer_attr_set(9, 6, r.miss9);
        const uint32_t seq = wlan_log_mem_written();
        EXPECT_EQ(wal_ml_peer_all_links_bmiss(ml), r.want) << r.miss7 << r.miss8 << r.miss9;
        const auto logs = logs_since(seq, "SWBMISS - valid_bitmap %d, bmiss_bitmap %d");
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].args[0], 0x3u);
        EXPECT_EQ(logs[0].args[1], r.bmiss_bitmap);
    }
}

/* Three local links: peer 7 on link 0 (primary), 8 on link 1, 9 on link 2. */
TEST_F(WalMlPeer, LinkAttributeAggregatesReadTheLinksTheirRolesSelect)
{
    ml_cfg c(3, 2, 0);
    ml_link l0;
    l0.hw = 1, l0.primary = true;
    ml_link l1;
    l1.hw = 2;
    ml_link l2;
    l2.hw = 3;
    c.link(0, l0).link(1, l1).link(2, l2);
    ASSERT_EQ(wal_peer_init_ml_peer(&peer_, c.get(), 0), WAL_ML_OK);
    ml_cfg c1 = c;
    c1.c.w0 = (c.c.w0 & ~(3u << 14)) | 1u << 14;
    ASSERT_EQ(wal_peer_init_ml_peer(&peer2_, c1.get(), 0), WAL_ML_OK);
    ml_cfg c2 = c;
    c2.c.w0 = (c.c.w0 & ~(3u << 14)) | 2u << 14;
    ASSERT_EQ(wal_peer_init_ml_peer(&peer3_, c2.get(), 0), WAL_ML_OK);
    wal_ml_peer *ml = q_.ml_peer;

    /* Smallest non-zero attribute 4 of the other links; the own link and
     * zeros do not count. */
    const struct {
        uint32_t a7, a8, a9;
        uint32_t want_from_7, want_from_8;
    } partner_rows[] = {
        {0, 0, 0, 0, 0},
        {3, 0, 5, 5, 3},
        {3, 2, 5, 2, 3},
        {1, 9, 4, 4, 1},
        {0, 6, 0, 6, 0},
    };
    for (const auto &r : partner_rows) {
        wal_tx_soc_peer_attr_set(7, 4, r.a7);
        wal_tx_soc_peer_attr_set(8, 4, r.a8);
        wal_tx_soc_peer_attr_set(9, 4, r.a9);
        EXPECT_EQ(wal_ml_peer_min_partner_attr(&peer_), r.want_from_7) << r.a7 << " " << r.a8 << " " << r.a9;
        EXPECT_EQ(wal_ml_peer_min_partner_attr(&peer2_), r.want_from_8) << r.a7 << " " << r.a8 << " " << r.a9;
    }

    /* Largest attribute 5 of the valid links that are not primary. */
    wal_tx_soc_peer_attr_set(7, 5, 50);
    wal_tx_soc_peer_attr_set(8, 5, 10);
    wal_tx_soc_peer_attr_set(9, 5, 20);
    EXPECT_EQ(wal_ml_peer_max_non_primary_attr(ml), 20u);
    ml->links[2].link_word &= ~WAL_ML_LINK_VALID;
    EXPECT_EQ(wal_ml_peer_max_non_primary_attr(ml), 10u);
    wal_tx_soc_peer_attr_set(8, 4, 7);
    wal_tx_soc_peer_attr_set(9, 4, 1);
    EXPECT_EQ(wal_ml_peer_min_partner_attr(&peer_), 7u) << "an invalid link does not count";
    ml->links[2].link_word |= WAL_ML_LINK_VALID;

    /* Setting on the own link: attributes 4 and 5 only. */
    EXPECT_TRUE(wal_ml_peer_set_own_attr(&peer2_, 5, 77));
    EXPECT_EQ(wal_tx_soc_peer_attr_get(8, 5), 77u);
    EXPECT_EQ(wal_tx_soc_peer_attr_get(7, 5), 50u);
    EXPECT_TRUE(wal_ml_peer_set_own_attr(&peer2_, 4, 11));
    EXPECT_EQ(wal_tx_soc_peer_attr_get(8, 4), 11u);
    wal_tx_soc_peer_attr_set(8, 6, 0);
    EXPECT_FALSE(wal_ml_peer_set_own_attr(&peer2_, 6, 1));
    EXPECT_EQ(wal_tx_soc_peer_attr_get(8, 6), 0u);

    /* Attribute 6 of the own link counts only while it is valid and active. */
    EXPECT_TRUE(wal_ml_peer_own_attr6_set(&peer3_, 1));
    EXPECT_EQ(wal_tx_soc_peer_attr_get(9, 6), 1u);
    EXPECT_TRUE(wal_ml_peer_own_attr6(&peer3_));
    EXPECT_FALSE(wal_ml_peer_own_attr6(&peer2_));
    ml->links[2].link_word &= ~WAL_ML_LINK_ACTIVE;
    EXPECT_FALSE(wal_ml_peer_own_attr6(&peer3_));
    EXPECT_FALSE(wal_ml_peer_own_attr6_set(&peer3_, 0));
    EXPECT_EQ(wal_tx_soc_peer_attr_get(9, 6), 1u);
    ml->links[2].link_word &= ~WAL_ML_LINK_VALID;
    EXPECT_FALSE(wal_ml_peer_set_own_attr(&peer3_, 4, 3));

    /* A peer that is not a multi-link link. */
    wal_ml_peer_detach_link(&q3_);
    wal_tx_soc_peer_attr_set(9, 4, 0);
    EXPECT_EQ(wal_ml_peer_min_partner_attr(&peer3_), 0u);
    EXPECT_FALSE(wal_ml_peer_set_own_attr(&peer3_, 4, 3));
    EXPECT_EQ(wal_tx_soc_peer_attr_get(9, 4), 0u);
    EXPECT_FALSE(wal_ml_peer_own_attr6(&peer3_));
    EXPECT_EQ(wal_ml_peer_max_non_primary_attr(nullptr), 0u);
}

TEST_F(WalMlPeer, EmlsrLinkNeedsAValidActiveOwnLinkWithEmlsrOn)
{
    ASSERT_EQ(wal_peer_init_ml_peer(&peer_, three_links(2, 0).get(), 0), WAL_ML_OK);
    ASSERT_EQ(wal_peer_init_ml_peer(&peer2_, three_links(2, 1).get(), 0), WAL_ML_OK);
    wal_ml_peer *ml = q_.ml_peer;
    EXPECT_FALSE(wal_peer_is_emlsr_link(7));
    ml->links[1].link_word |= WAL_ML_LINK_EMLSR; /* another link's EMLSR */
    EXPECT_FALSE(wal_peer_is_emlsr_link(7));
    EXPECT_TRUE(wal_peer_is_emlsr_link(8));
    ml->links[0].link_word |= WAL_ML_LINK_EMLSR;
    EXPECT_TRUE(wal_peer_is_emlsr_link(7));
    ml->links[0].link_word &= ~WAL_ML_LINK_ACTIVE;
    EXPECT_FALSE(wal_peer_is_emlsr_link(7));
    EXPECT_FALSE(wal_peer_is_emlsr_link(0xFFFF));
    EXPECT_FALSE(wal_peer_is_emlsr_link(0x12345));
    /* The sub-state bits follow EMLSR: primary bit 27, others bit 28. */
    wal_ml_peer_emlsr_link_state_update(ml);
    EXPECT_EQ(ml->links[0].link_word & WAL_ML_LINK_EMLSR_SUB_MASK, WAL_ML_LINK_EMLSR_SUB_PRIMARY);
    EXPECT_EQ(ml->links[1].link_word & WAL_ML_LINK_EMLSR_SUB_MASK, WAL_ML_LINK_EMLSR_SUB_OTHER);
    EXPECT_EQ(ml->links[2].link_word & WAL_ML_LINK_EMLSR_SUB_MASK, 0u);
}

TEST_F(WalMlPeer, EmlsrEnableWritesTheRecordsBitAndLogsTheOldWord)
{
    ASSERT_EQ(wal_peer_init_ml_peer(&peer_, three_links(4, 0).get(), 0), WAL_ML_OK);
    wal_ml_peer *ml = q_.ml_peer;
    const uint32_t before = ml->id_word;
    ASSERT_FALSE(before & WAL_ML_ID_EMLSR);
    const uint32_t seq = wlan_log_mem_written();
    wal_ml_peer_emlsr_enable(ml, 5);
    EXPECT_EQ(ml->id_word, before | WAL_ML_ID_EMLSR) << "only bit 27 changes";
    wal_ml_peer_emlsr_enable(ml, 0);
    EXPECT_EQ(ml->id_word, before);
    const auto logs = logs_since(seq, "wal_ml_peer_emlsr_enable emlsr old state = 0x%x new state = %d\n");
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].args[0], before);
    EXPECT_EQ(logs[0].args[1], 1u);
    EXPECT_EQ(logs[1].args[0], before | WAL_ML_ID_EMLSR);
    EXPECT_EQ(logs[1].args[1], 0u);
    const int t = trace_index();
    wal_ml_peer_emlsr_enable(nullptr, 1);
    EXPECT_NE(trace_index(), t);
}

TEST_F(WalMlPeer, LinkPmBitmapHoldsTheLinksWhosePowerSaveStateIsKnownAndAwake)
{
    ASSERT_EQ(wal_peer_init_ml_peer(&peer_, three_links(5, 0).get(), 0), WAL_ML_OK);
    ASSERT_EQ(wal_peer_init_ml_peer(&peer2_, three_links(5, 1).get(), 0), WAL_ML_OK);
    wal_ml_peer *ml = q_.ml_peer;
    /* The partner chip's link names its peer; its state cannot be read
     * here (no shared attribute table). */
    ASSERT_EQ(wal_peer_init_ml_peer(&peer_, three_links(5, 0).partner(0x21, 2).get(), 0), WAL_ML_OK);
    ASSERT_EQ(wal_ml_link_sw_peer_id(&ml->links[2]), 0x21u);
    struct row {
        uint32_t pm_state;
        bool link1_deleting;
        uint32_t bitmap, count;
    };
    const row rows[] = {{0, false, 0x3, 2}, {1, false, 0x0, 0}, {2, false, 0x3, 2}, {0, true, 0x1, 1}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.pm_state * 10 + r.link1_deleting);
        pdev_.link_pm_state = r.pm_state;
        q2_.qpeer_flags = r.link1_deleting ? q2_.qpeer_flags | QPEER_F_DELETING : q2_.qpeer_flags & ~QPEER_F_DELETING;
        const uint32_t seq = wlan_log_mem_written();
        uint32_t count = 99;
        EXPECT_EQ(wal_ml_peer_get_link_pm_bitmap(ml, &count), r.bitmap);
        EXPECT_EQ(count, r.count);
        const auto logs =
            logs_since(seq, "tlt_dbg_pm_bitmap: ml_peer_id:%d, hw_link_id=%u, sw_peer=%u, ret_val=%u, pm=%u");
        ASSERT_EQ(logs.size(), 3u) << "one line per link that names a peer";
        EXPECT_EQ(logs[0].args[0], 5u);
        EXPECT_EQ(logs[0].args[1], 1u);
        EXPECT_EQ(logs[0].args[2], 7u);
        EXPECT_EQ(logs[0].args[3], 1u);
        EXPECT_EQ(logs[0].args[4], r.pm_state);
        EXPECT_EQ(logs[1].args[3], r.link1_deleting ? 0u : 1u);
        EXPECT_EQ(logs[2].args[2], 0x21u);
        EXPECT_EQ(logs[2].args[3], 0u) << "the partner's state is unknown";
    }
    q2_.qpeer_flags = q2_.qpeer_flags & ~QPEER_F_DELETING;
    EXPECT_EQ(wal_ml_peer_get_link_pm_bitmap(nullptr, nullptr), 0u);
}

TEST_F(WalMlPeer, NullRecordsAndUnknownIdsAreHandled)
{
    int before = trace_index();
    EXPECT_EQ(wal_ml_peer_get_ml_id(nullptr), 0xFFFu);
    EXPECT_NE(trace_index(), before);
    EXPECT_EQ(wal_get_ml_peer(0xFFFF), nullptr);
    EXPECT_EQ(wal_get_ml_peer(kMaxId), nullptr);
    EXPECT_EQ(wal_get_ml_peer(3), nullptr); /* no valid entry */
    EXPECT_EQ(wal_peer_init_ml_peer(&peer_, nullptr, 0), WAL_ML_E_BAD_CFG);
    EXPECT_EQ(wal_ml_peer_partner_assoc_done(nullptr, nullptr), 0u);
    wal_ml_peer_detach_link(&q_); /* not a multi-link entry: nothing */
    EXPECT_EQ(wal_ml_peer_count(), 0u);
}

}  // namespace

namespace {

using namespace wal_test;

/* A soc that creates peers, with room for four multi-link peers: the final
 * free of a real link peer detaches its link. */
class WalMlPeerFree : public WalSocTest {
protected:
    wal_vdev *ap = nullptr;

    void configure() override
    {
        peer_create_configure(*this);
        res.put(WAL_RES_OFF_ML_PEERS, 4);
    }
    std::vector<stand_in_threads::spec> stand_ins() const override { return {{0}, {2}}; }
    void SetUp() override
    {
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        const uint8_t mac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x01};
        ASSERT_EQ(wal_vdev_attach_ex(pdev, &ap, mac, WAL_VDEV_TYPE_AP, 1, 0, 1), 0u);
    }
    void TearDown() override
    {
        if (ap != nullptr) {
            ap->peer_head = ap->peer_tail = nullptr;
            wal_vdev_detach(ap);
        }
        WalSocTest::TearDown();
        peer_create_restore();
    }
    wal_peer *create(uint8_t last)
    {
        const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, last};
        wal_peer *p = nullptr;
        EXPECT_EQ(wal_peer_alloc(ap, &p, mac, nullptr, this, 0, pdev), 0u);
        return p;
    }
    static void destroy(wal_peer *p)
    {
        wal_peer_free_ast_entries(p);
        while (p->tid_head != nullptr)
            wal_peer_tid_free_mem(p, p->tid_head);
        wal_peer_free_resources(p);
        wal_peer_free_records(p);
    }
    uint32_t free_flows()
    {
        uint32_t n = 0;
        auto *flows = (pool_mgr_set *)wal_soc_peer_state_get()->pools->slot[WAL_PEER_POOL_TCL_FLOW];
        for (pool_mgr_pool *p : flows->pool)
            n += p != nullptr ? p->free_count : 0;
        return n;
    }
};

/* Flows a peer made at creation carry its own sw_peer_id; after the peer
 * joins a multi-link peer under another id, its deletion frees them on the
 * primary link and on the other link alike. */
TEST_F(WalMlPeerFree, FlowsMadeBeforeJoiningAreFreedOnEveryLink)
{
    /* The pool's flow 0 stays taken from the first allocation on. */
    destroy(create(9));
    for (bool primary_first : {true, false}) {
        const uint32_t before = free_flows();
        wal_peer *a = create(1);
        wal_peer *b = create(2);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        ASSERT_LT(free_flows(), before) << "creation makes flows";
        /* An id neither link peer has. */
        uint32_t id = 0;
        while (id == a->sw_peer_id || id == b->sw_peer_id)
            id++;
        ASSERT_EQ(wal_peer_init_ml_peer(a, three_links(id, 0).get(), 0), WAL_ML_OK);
        ASSERT_EQ(wal_peer_init_ml_peer(b, three_links(id, 1).get(), 0), WAL_ML_OK);
        wal_ml_peer *ml = wal_get_ml_peer(id);
        ASSERT_NE(ml, nullptr);
        ASSERT_NE(wal_ml_peer_id_of(ml), a->sw_peer_id);

        wal_peer *first = primary_first ? a : b;
        wal_peer *second = primary_first ? b : a;
        wal_ml_peer_local_link_release(ml);
        destroy(first);
        wal_ml_peer_local_link_release(ml);
        destroy(second);
        EXPECT_EQ(free_flows(), before) << primary_first;
        EXPECT_EQ(wal_get_ml_peer(id), nullptr) << primary_first;
        EXPECT_EQ(wal_ml_peer_count(), 0u) << primary_first;
    }
}

TEST_F(WalMlPeerFree, TheFinalFreeOfTheLastLocalLinkFreesTheRecord)
{
    wal_peer *a = create(1);
    wal_peer *b = create(2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const uint32_t id = a->sw_peer_id;
    ASSERT_LT(id, 5u);
    ASSERT_EQ(wal_peer_init_ml_peer(a, three_links(id, 0).get(), 0), WAL_ML_OK);
    ASSERT_EQ(wal_peer_init_ml_peer(b, three_links(id, 1).get(), 0), WAL_ML_OK);
    wal_ml_peer *ml = wal_get_ml_peer(id);
    ASSERT_NE(ml, nullptr);
    EXPECT_EQ(wal_ml_peer_count(), 1u);

    /* A link's deletion starts: the local link count drops. */
    wal_ml_peer_local_link_release(ml);
    EXPECT_EQ(wal_ml_peer_local_links(ml), 1u);
    destroy(a);
    EXPECT_EQ(wal_get_ml_peer(id), ml);
    wal_ml_peer_local_link_release(ml);
    EXPECT_TRUE(ml->flags & WAL_ML_F_NO_LOCAL);
    destroy(b);
    EXPECT_EQ(wal_get_ml_peer(id), nullptr);
    EXPECT_EQ(wal_ml_peer_count(), 0u);
}

}  // namespace
