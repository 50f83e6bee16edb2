/*
 * Peer rate and bandwidth updates: the class and phymode tables, the gate
 * to rate control, the host-driven bandwidth change, the dispatcher of
 * rate-control messages 0-9, the batched width list, CCK masking, stream
 * changes, the migration reset, the move to another MAC, the thread that
 * owns a peer's pdev and rate control's node pool.
 *
 * The test plays both "WLAN RT0" and the pdev's thread: posted messages
 * wait in rate control's queue until the test delivers them.  The WAL and
 * rate control are stood in for through the module's neighbour table, which
 * records what they were asked; peers, nodes and vdevs are the test's own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log_mem.h"
#include "sched/ratectrl.h"
#include "sched/ratectrl_testing.h"
#include "tests/support/wlan_vdev_double.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wlan/wlan_peer_rate.h"
#include "wlan/wlan_peer_rate_testing.h"
#include "wlan/wlan_vdev.h"

namespace {

using wlan_test::logs_since;
using wlan_test::trace_idx;
using wlan_test::traces_since;

/* ---- neighbours ------------------------------------------------------------------- */

struct param_call {
    wal_peer *peer;
    uint32_t id, value;
    bool operator==(const param_call &o) const { return peer == o.peer && id == o.id && value == o.value; }
};

struct rec_t {
    std::vector<uint32_t> posted_threads;
    std::vector<rc_msg> posted;
    std::vector<rc_peer_params> applied;
    std::vector<uint32_t> applied_ids;       /* from the ring, in order */
    std::vector<param_call> params;
    std::vector<uint32_t> bw;
    std::vector<std::vector<uint8_t>> conf;
    uint32_t post_assoc = 0, txbf = 0;
    std::vector<std::string> move_steps;
    uint32_t move_result = 0;
    uint32_t pktlog_on = 0;
} g_rec;

qcache_peer g_qp;
bool g_qp_present = true;
wlan_peer *g_by_id[4];

uint32_t fake_post(uint32_t thread_id, const rc_msg *msg)
{
    g_rec.posted_threads.push_back(thread_id);
    g_rec.posted.push_back(*msg);
    return rc_node_update_post(thread_id, msg);
}
void fake_apply(wlan_vdev *vdev, wlan_peer *peer, const rc_peer_params *block)
{
    g_rec.applied.push_back(*block);
    rc_node_init(vdev, peer, block);
}
qcache_peer *fake_qcache(uint16_t) { return g_qp_present ? &g_qp : nullptr; }
void fake_set_param(wal_peer *p, uint32_t id, uint32_t v) { g_rec.params.push_back({p, id, v}); }
void fake_set_bw(wal_peer *, uint32_t cls) { g_rec.bw.push_back(cls); }
uint32_t fake_conf_post(const uint8_t *copy, uint32_t len)
{
    g_rec.conf.emplace_back(copy, copy + len);
    return 1;
}
void fake_post_assoc(wal_peer *) { g_rec.post_assoc++; }
void fake_txbf(wal_peer *) { g_rec.txbf++; }
void fake_pause(uint32_t mac, uint32_t module)
{
    g_rec.move_steps.push_back("pause " + std::to_string(mac) + " " + std::to_string(module));
}
void fake_unpause(uint32_t mac, uint32_t module)
{
    g_rec.move_steps.push_back("unpause " + std::to_string(mac) + " " + std::to_string(module));
}
void fake_vote(uint32_t awake) { g_rec.move_steps.push_back("vote " + std::to_string(awake)); }
uint32_t fake_move(wal_peer *, uint32_t mac)
{
    g_rec.move_steps.push_back("move " + std::to_string(mac));
    return g_rec.move_result;
}
wlan_peer *fake_by_id(uint16_t id) { return id < 4 ? g_by_id[id] : nullptr; }
uint32_t fake_pktlog(uint32_t) { return g_rec.pktlog_on; }

const wlan_peer_rate_ops k_ops = {fake_post,     fake_apply,    fake_qcache, fake_set_param, fake_set_bw,
                                  fake_conf_post, fake_post_assoc, fake_txbf, fake_pause,     fake_unpause,
                                  fake_vote,     fake_move,     fake_by_id,  fake_pktlog};

/* ---- fixture ------------------------------------------------------------------------ */

class PeerRate : public ::testing::Test {
public:
    wlan_vdev vdev{};
    wlan_bss_info bss{};
    wlan_peer peer{};
    rc_node node{};
    alignas(8) uint8_t wal_peer_mem[sizeof(wal_peer)]{};
    wal_peer *wp = reinterpret_cast<wal_peer *>(wal_peer_mem);

    void SetUp() override
    {
        g_rec = rec_t{};
        memset(&g_qp, 0, sizeof(g_qp));
        g_qp_present = true;
        memset(g_by_id, 0, sizeof(g_by_id));
        rc_posted_reset();
        rc_node_init_reset();
        wlan_peer_rate_reset();
        wlan_peer_rate_ops_set(&k_ops);

        vdev = wlan_vdev{};
        bss = wlan_bss_info{};
        peer = wlan_peer{};
        node = rc_node{};
        bss.chan_mhz = 5180;
        vdev.bss_info = &bss;
        peer.vdev = &vdev;
        peer.wal_peer_ptr = wp;
        peer.rc_node = &node;
        peer.sw_peer_id = 2;
        peer.assoc_state = WLAN_PEER_ASSOC_STATE_ASSOC;
        peer.peer_flags = WLAN_PEER_F_AUTH | WLAN_PEER_F_VHT | WLAN_PEER_F_40MHZ | WLAN_PEER_F_80MHZ;
        node.peer_params.ni_flags = peer.peer_flags;
        node.peer_params.phymode = 10;
        node.peer_params.ht_caps = WLAN_PEER_HTCAP_SGI_20;
        node.peer_params.legacy_rate_set = 0xFF5;
        node.peer_params.rc_flags = 0x5A;
        g_by_id[2] = &peer;
    }
    void TearDown() override
    {
        wlan_peer_rate_ops_set(nullptr);
        rc_posted_reset();
        rc_node_init_reset();
        wlan_peer_rate_reset();
    }

    rc_msg msg_of(uint32_t id, std::initializer_list<uint32_t> words = {})
    {
        rc_msg m{};
        m.id = id;
        m.peer = &peer;
        uint32_t i = 0;
        for (uint32_t w : words)
            m.u.words[i++] = w;
        return m;
    }
};

/* ---- classes and phymodes -------------------------------------------------------------- */

TEST(PeerRateClass, FlagsToClassAndBack)
{
    struct row {
        uint32_t cls, flags, ext;
    };
    const row rows[] = {
        {0, 0, 0},
        {1, 1u << 13, 0},
        {2, (1u << 13) | (1u << 26), 0},
        {3, (1u << 13) | (1u << 26) | (1u << 30), 0},
        {4, (1u << 13) | (1u << 26) | (1u << 30), 2},
    };
    for (const row &r : rows) {
        uint32_t f = 0x401u, e = 1u; /* other bits survive */
        wlan_peer_phy_class_to_flags(r.cls, &f, &e);
        EXPECT_EQ(f, r.flags | 0x401u) << r.cls;
        EXPECT_EQ(e, r.ext | 1u) << r.cls;
        EXPECT_EQ(wlan_peer_flags_to_phy_class(f, e), r.cls);
    }
    /* The highest bit decides, whatever lies below it. */
    EXPECT_EQ(wlan_peer_flags_to_phy_class(1u << 30, 0), 3u);
    EXPECT_EQ(wlan_peer_flags_to_phy_class(0, 2), 4u);
}

TEST(PeerRateClass, PhymodeForClass)
{
    struct row {
        uint32_t cls, from, to;
    };
    const row rows[] = {
        {3, 10, 15}, {4, 27, 27}, {0, 6, 4},   {0, 32, 31}, {0, 2, 2},   {1, 4, 6},  {1, 31, 32},
        {2, 8, 10},  {2, 30, 26}, {2, 4, 4},   {3, 30, 28}, {3, 19, 20}, {4, 28, 30}, {4, 24, 30},
        {1, 14, 9},  {0, 15, 8},  {3, 11, 11}, {5, 10, 10},
    };
    for (const row &r : rows)
        EXPECT_EQ(wlan_peer_phymode_for_class(r.cls, r.from), r.to) << r.cls << " " << r.from;
}

/* ---- the gate ---------------------------------------------------------------------- */

TEST_F(PeerRate, NodeUpdateAbortsForPeersGoingAway)
{
    struct row {
        const char *name;
        void (*spoil)(PeerRate *);
    };
    const row rows[] = {
        {"delete in progress", [](PeerRate *t) { t->peer.state |= WLAN_PEER_ST_DEL_IN_PROG; }},
        {"no WAL peer", [](PeerRate *t) { t->peer.wal_peer_ptr = nullptr; }},
        {"no queue-cache peer", [](PeerRate *) { g_qp_present = false; }},
        {"queue-cache deleting", [](PeerRate *) { g_qp.qpeer_flags = QPEER_F_DELETE_IN_PROGRESS; }},
        {"queue-cache confirmed", [](PeerRate *) { g_qp.qpeer_flags = QPEER_F_DELETE_CONFIRMED; }},
    };
    for (const row &r : rows) {
        SetUp();
        r.spoil(this);
        const uint32_t mark = wlan_log_mem_written();
        rc_peer_params b = node.peer_params;
        EXPECT_EQ(rc_node_update(&peer, &vdev, &b, 1), -1) << r.name;
        EXPECT_EQ(logs_since(mark, "rc_node_update: ABORT").size(), 1u) << r.name;
        EXPECT_TRUE(g_rec.applied.empty()) << r.name;
        EXPECT_EQ(node.updates, 0u) << r.name;
    }
    const uint32_t mark = wlan_log_mem_written();
    EXPECT_EQ(rc_node_update(nullptr, &vdev, &node.peer_params, 1), -1);
    EXPECT_EQ(logs_since(mark, "rc_node_update: ABORT").size(), 1u);
}

TEST_F(PeerRate, NodeUpdateAppliesAndRings)
{
    peer.mac_id = 1;
    peer.sw_peer_id = 0x1234;
    rc_peer_params b = node.peer_params;
    b.ni_flags = WLAN_PEER_F_40MHZ | WLAN_PEER_F_80MHZ;
    EXPECT_EQ(rc_node_update(&peer, &vdev, &b, 7), 0);
    ASSERT_EQ(g_rec.applied.size(), 1u);
    EXPECT_EQ(memcmp(&g_rec.applied[0], &b, sizeof(b)), 0);
    EXPECT_EQ(node.peer_params.ni_flags, b.ni_flags);
    uint32_t next = 0;
    const wlan_peer_rc_ring_rec *ring = wlan_peer_rc_ring(&next);
    EXPECT_EQ(next, 1u);
    const uint8_t want[4] = {0x34, 7, 0x1 | 0x2 | 0x4 | 0x10, 0x5A};
    EXPECT_EQ(memcmp(&ring[0], want, 4), 0);
    /* Ten entries, then the ring wraps. */
    for (int i = 0; i < 10; i++)
        rc_node_update(&peer, &vdev, &b, 1);
    wlan_peer_rc_ring(&next);
    EXPECT_EQ(next, 1u);
    EXPECT_EQ(ring[0].msg_id, 1u);
}

TEST_F(PeerRate, NodeUpdateDebugCopy)
{
    struct row {
        uint32_t on;
        uint32_t flags;
        uint8_t byte33;
        uint32_t copies;
    };
    const row rows[] = {
        {0, WLAN_PEER_F_HE, 0, 0},
        {1, WLAN_PEER_F_HE, 0, 1},
        {1, 0, 0, 0},
        {1, WLAN_PEER_F_HE, 0x20, 0},
        {1, WLAN_PEER_F_HE, 0xDF, 1},
    };
    for (const row &r : rows) {
        SetUp();
        wlan_peer_rate_dbg_set(r.on);
        rc_peer_params b = node.peer_params;
        b.ni_flags = r.flags;
        reinterpret_cast<uint8_t *>(&b)[33] = r.byte33;
        EXPECT_EQ(rc_node_update(&peer, &vdev, &b, 3), 0);
        uint32_t copies = 0;
        const rc_peer_params *c = wlan_peer_rate_dbg_copy(&copies);
        EXPECT_EQ(copies, r.copies) << r.on << " " << r.flags << " " << (int)r.byte33;
        if (r.copies) {
            EXPECT_EQ(memcmp(c, &b, sizeof(b)), 0);
        }
    }
}

/* ---- bandwidth change ------------------------------------------------------------------- */

TEST_F(PeerRate, ChangeBwToCurrentClassPostsNothing)
{
    wlan_vdev_dispatch_peer_change_bw(&peer, WLAN_PEER_BW_80, 0, 0);
    EXPECT_TRUE(g_rec.posted.empty());
    EXPECT_TRUE(g_rec.params.empty());
    EXPECT_EQ(peer.peer_flags, WLAN_PEER_F_AUTH | WLAN_PEER_F_VHT | WLAN_PEER_F_40MHZ | WLAN_PEER_F_80MHZ);
}

TEST_F(PeerRate, ChangeBwIgnoredUnlessAssociatedWithNodeAndWalPeer)
{
    struct row {
        const char *name;
        void (*spoil)(PeerRate *);
    };
    const row rows[] = {
        {"created", [](PeerRate *t) { t->peer.assoc_state = 0; }},
        {"state 2", [](PeerRate *t) { t->peer.assoc_state = 2; }},
        {"no node", [](PeerRate *t) { t->peer.rc_node = nullptr; }},
        {"no WAL peer", [](PeerRate *t) { t->peer.wal_peer_ptr = nullptr; }},
    };
    for (const row &r : rows) {
        SetUp();
        r.spoil(this);
        wlan_vdev_dispatch_peer_change_bw(&peer, WLAN_PEER_BW_20, 0, 0);
        EXPECT_TRUE(g_rec.posted.empty()) << r.name;
        EXPECT_TRUE(g_rec.params.empty()) << r.name;
        EXPECT_NE(peer.peer_flags & WLAN_PEER_F_80MHZ, 0u) << r.name;
    }
    /* A class past 320 MHz is not a class. */
    SetUp();
    wlan_vdev_dispatch_peer_change_bw(&peer, 5, 0, 0);
    wlan_vdev_dispatch_peer_change_bw(&peer, 0xFFu, 0, 0);
    EXPECT_TRUE(g_rec.posted.empty());
}

TEST_F(PeerRate, ChangeBwEachClass)
{
    struct row {
        uint32_t cls;
        uint32_t flags;   /* peer flags after */
        uint32_t ext;
        uint16_t ht_caps; /* block */
        uint32_t vht_caps;
        uint32_t p39, p40, p41, p42;
    };
    const uint32_t keep = WLAN_PEER_F_VHT;
    const row rows[] = {
        {0, keep, 0, 0x20, 0, 0, 0, 0, 0},
        {1, keep | (1u << 13), 0, 0x60, 0, 1, 0, 0, 0},
        {3, keep | (1u << 13) | (1u << 26) | (1u << 30), 0, 0x60, 0x60, 1, 1, 1, 0},
        {4, keep | (1u << 13) | (1u << 26) | (1u << 30), 2, 0x60, 0x60, 1, 1, 1, 1},
    };
    for (const row &r : rows) {
        SetUp();
        node.peer_params.vht_caps = 0x60; /* short GI 80 and 160 before */
        node.peer_params.ht_caps = 0x60;
        const uint32_t mark = wlan_log_mem_written();
        wlan_vdev_dispatch_peer_change_bw(&peer, r.cls, 0, 0);
        EXPECT_EQ(peer.peer_flags, r.flags) << r.cls;
        EXPECT_EQ(peer.ext_flags, r.ext) << r.cls;
        EXPECT_EQ(node.peer_params.ht_caps, r.ht_caps) << r.cls;
        EXPECT_EQ(node.peer_params.vht_caps, r.vht_caps) << r.cls;
        EXPECT_EQ(g_rec.bw, std::vector<uint32_t>{r.cls});
        const std::vector<param_call> want = {{wp, 39, r.p39}, {wp, 40, r.p40}, {wp, 41, r.p41}, {wp, 42, r.p42}};
        EXPECT_EQ(g_rec.params, want) << r.cls;
        auto logs = logs_since(mark, "wlan_vdev_dispatch_peer_change_bw: peerid=%d prev_ni_flags=%x new_ni_flags=%x "
                                     "new_bw=%x ht_caps=%x vht_caps=%x");
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{2, 0x06002001u, r.flags, r.cls, r.ht_caps, r.vht_caps}));
        ASSERT_EQ(g_rec.posted.size(), 1u);
        EXPECT_EQ(g_rec.posted_threads[0], 1u);
        EXPECT_EQ(g_rec.posted[0].id, WLAN_PEER_CHANGE_BW);
        EXPECT_EQ(g_rec.posted[0].peer, &peer);
        EXPECT_EQ(g_rec.posted[0].u.words[0], r.cls);
        /* The node's flags change only when the pdev's thread runs message 2. */
        EXPECT_EQ(node.peer_params.ni_flags & WLAN_PEER_F_BW_MASK, WLAN_PEER_F_40MHZ | WLAN_PEER_F_80MHZ);
        const uint32_t m2 = wlan_log_mem_written();
        EXPECT_EQ(rc_posted_deliver(), 1u);
        uint32_t f = 0, e = 0;
        wlan_peer_phy_class_to_flags(r.cls, &f, &e);
        EXPECT_EQ(node.peer_params.ni_flags & WLAN_PEER_F_BW_MASK, f) << r.cls;
        EXPECT_EQ(node.peer_params.ni_ext_flags, e) << r.cls;
        auto l2 = logs_since(m2, "wlan_vdev_peer_change_bw_internal: new_bw = %x");
        ASSERT_EQ(l2.size(), 1u);
        EXPECT_EQ(l2[0].args, std::vector<uint32_t>{r.cls});
        EXPECT_EQ(logs_since(m2, "rate_udate peer %d msg id %d")[0].args, (std::vector<uint32_t>{2, 2}));
    }
}

TEST_F(PeerRate, ChangeBwPacketLogFailuresCountedPerMac)
{
    g_rec.pktlog_on = 1;
    wlan_vdev_dispatch_peer_change_bw(&peer, WLAN_PEER_BW_20, 0, 1);
    EXPECT_EQ(wlan_peer_rate_pktlog_fail(1), 1u);
    EXPECT_EQ(wlan_peer_rate_pktlog_fail(0), 0u);
}

/* ---- the dispatcher ----------------------------------------------------------------- */

TEST_F(PeerRate, AssocReqUpdatesAndDefersConfirmation)
{
    rc_msg m = msg_of(WLAN_PEER_ASSOC_REQ);
    m.u.block = node.peer_params;
    m.u.block.rc_flags = 0x33;
    m.u.block.peer_nss = 2;
    m.u.block.valid_tx_chainmask = 3;
    peer.state = WLAN_PEER_ST_ASSOC_DEFER;
    const uint32_t mark = wlan_log_mem_written();
    rc_node_update_dispatch(&m);
    EXPECT_EQ(g_rec.params, (std::vector<param_call>{{wp, 119, 0x33}}));
    ASSERT_EQ(g_rec.applied.size(), 1u);
    EXPECT_EQ(g_rec.applied[0].rc_flags, 0x33u);
    EXPECT_EQ(g_rec.post_assoc, 1u);
    EXPECT_EQ(g_rec.txbf, 1u);
    ASSERT_EQ(g_rec.conf.size(), 1u);
    ASSERT_EQ(g_rec.conf[0].size(), 128u);
    EXPECT_EQ(memcmp(g_rec.conf[0].data(), &peer, std::min<size_t>(sizeof(peer), 128)), 0);
    auto logs = logs_since(mark, "WLAN_PEER_ASSOC_REQ peer %d peer_assoc_evt %d");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{2, 1, node.peer_params.ni_flags, 3, 2, 10, 0, 0xFF5}));
}

TEST_F(PeerRate, AssocReqWithoutWalPeerAbortsAndStillConfirms)
{
    struct row {
        bool defer;
        size_t confs;
    };
    for (const row r : {row{false, 0}, row{true, 1}}) {
        SetUp();
        peer.wal_peer_ptr = nullptr;
        peer.state = r.defer ? WLAN_PEER_ST_ASSOC_DEFER : 0;
        rc_msg m = msg_of(WLAN_PEER_ASSOC_REQ);
        const uint32_t mark = wlan_log_mem_written();
        wlan_peer_rate_update_dispatch(&m, 0);
        EXPECT_EQ(logs_since(mark, "rc_node_update: ABORT").size(), 1u);
        EXPECT_TRUE(g_rec.params.empty());
        EXPECT_EQ(g_rec.post_assoc, 0u);
        EXPECT_EQ(g_rec.conf.size(), r.confs);
    }
    /* A failed update skips the WAL's follow-up but not parameter 119. */
    SetUp();
    peer.state = WLAN_PEER_ST_DEL_IN_PROG;
    rc_msg m = msg_of(WLAN_PEER_ASSOC_REQ);
    wlan_peer_rate_update_dispatch(&m, 0);
    EXPECT_EQ(g_rec.params.size(), 1u);
    EXPECT_EQ(g_rec.post_assoc, 0u);
    EXPECT_EQ(g_rec.txbf, 0u);
}

TEST_F(PeerRate, BlockMessagesPassThrough)
{
    for (uint32_t id : {1u, 9u}) {
        SetUp();
        rc_msg m = msg_of(id);
        m.u.block.phymode = 24;
        m.u.block.legacy_rate_set = 0x7;
        rc_node_update_dispatch(&m);
        ASSERT_EQ(g_rec.applied.size(), 1u) << id;
        EXPECT_EQ(g_rec.applied[0].phymode, 24u);
        uint32_t next = 0;
        EXPECT_EQ(wlan_peer_rc_ring(&next)[0].msg_id, id);
    }
}

TEST_F(PeerRate, MessagesForOtherHandlers)
{
    for (uint32_t id : {10u, 11u, 12u, 14u, 15u}) {
        rc_msg m = msg_of(id);
        rc_node_update_dispatch(&m);
    }
    EXPECT_TRUE(g_rec.applied.empty());
    EXPECT_EQ(rc_msg_kept_count(10), 0u);
    EXPECT_EQ(rc_msg_kept_count(12), 0u);
    EXPECT_EQ(rc_msg_kept_count(11), 0u) << "the legacy-rate restriction is rate control's own update";
    EXPECT_EQ(rc_msg_kept_count(14), 1u);
    EXPECT_EQ(rc_msg_kept_count(15), 1u);
    /* Ids past 15 are never posted. */
    rc_msg m = msg_of(16);
    EXPECT_EQ(rc_node_update_post(1, &m), 0u);
    EXPECT_EQ(rc_posted_count(), 0u);
}

TEST_F(PeerRate, PostedQueueKeepsTheNewest)
{
    for (uint32_t i = 0; i < RC_POSTED_MAX + 2; i++) {
        const uint32_t start_rate = i;
        EXPECT_EQ(wlan_peer_rate_msg_post(&peer, WLAN_PEER_AUTORATE_RESET, &start_rate, 4), 1u);
    }
    ASSERT_EQ(rc_posted_count(), RC_POSTED_MAX);
    EXPECT_EQ(rc_posted_at(0)->u.words[0], 2u);
    EXPECT_EQ(rc_posted_thread_at(0), 1u);
    EXPECT_EQ(rc_posted_at(RC_POSTED_MAX - 1)->u.words[0], RC_POSTED_MAX + 1);
    EXPECT_EQ(rc_posted_at(RC_POSTED_MAX), nullptr);
    EXPECT_EQ(rc_posted_deliver(), RC_POSTED_MAX);
    EXPECT_EQ(rc_posted_count(), 0u);
    EXPECT_EQ(node.peer_params.user_start_rate, RC_POSTED_MAX + 1);
    EXPECT_EQ(node.updates, RC_POSTED_MAX);
}

TEST_F(PeerRate, ChangeNss)
{
    struct row {
        uint32_t nss, nss_160, ul;
        uint32_t cap_160, phymode;
        uint8_t want_nss, want_mask, want_160, want_ul;
        uint16_t want_assoc_state;
    };
    const uint16_t st = WLAN_PEER_ASSOC_STATE_ASSOC;
    const row rows[] = {
        {2, 0, 0, 0, 10, 2, 0x3, 0, 0, st},
        {4, 3, 1, 0x3, 15, 4, 0xF, 2, 1, (uint16_t)(st | 0x30)},
        {0, 1, 0, 0x1, 20, 1, 0x1, 1, 0, (uint16_t)(st | 0x10)},
        {0, 1, 0, 0x1, 10, 1, 0x1, 1, 0, st},
        {0, 2, 0, 0, 15, 1, 0x1, 0, 0, st},        /* no 160 MHz capability */
        {40, 0, 0, 0, 10, 8, 0xFF, 0, 0, st},      /* more streams than chains */
    };
    for (const row &r : rows) {
        SetUp();
        node.peer_params.peer_nss = 1;
        node.peer_params.valid_tx_chainmask = 1;
        node.peer_params.cap_160 = r.cap_160;
        node.peer_params.phymode = (uint8_t)r.phymode;
        rc_msg m = msg_of(WLAN_PEER_CHANGE_NSS, {r.nss, r.nss_160, r.ul});
        const uint32_t mark = wlan_log_mem_written();
        rc_node_update_dispatch(&m);
        ASSERT_EQ(g_rec.applied.size(), 1u);
        const rc_peer_params &b = g_rec.applied[0];
        EXPECT_EQ(b.peer_nss, r.want_nss) << r.nss;
        EXPECT_EQ(b.valid_tx_chainmask, r.want_mask) << r.nss;
        EXPECT_EQ(b.nss_160, r.want_160) << r.nss;
        EXPECT_EQ(b.ul_nss, r.want_ul) << r.nss;
        EXPECT_EQ(peer.assoc_state, r.want_assoc_state) << r.nss;
        auto logs = logs_since(mark, "WLAN_PEER_CHANGE_NSS peer %d  peer_nss %d ul_nss %d");
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{2, r.nss, r.ul}));
    }
}

TEST_F(PeerRate, MimoPs)
{
    peer.assoc_state = (uint16_t)(WLAN_PEER_ASSOC_STATE_ASSOC | (0x1u << 6));
    node.peer_params.nss_160 = 2;
    node.peer_params.phymode = 15;
    rc_msg m = msg_of(WLAN_PEER_MIMO_PS);
    const uint32_t mark = wlan_log_mem_written();
    rc_node_update_dispatch(&m);
    ASSERT_EQ(g_rec.applied.size(), 1u);
    EXPECT_EQ(g_rec.applied[0].valid_tx_chainmask, 1u);
    EXPECT_EQ(g_rec.applied[0].peer_nss, 1u);
    EXPECT_EQ(g_rec.applied[0].nss_160, 1u);
    EXPECT_EQ(peer.assoc_state & 0x30u, 0x10u);
    auto logs = logs_since(mark, "wlan_vdev_peer_mimo_ps_internal: valid_tx_chainmask 0x=%x");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].args, std::vector<uint32_t>{1});
}

TEST_F(PeerRate, AutorateReset)
{
    rc_msg m = msg_of(WLAN_PEER_AUTORATE_RESET, {0x8B});
    const uint32_t mark = wlan_log_mem_written();
    rc_node_update_dispatch(&m);
    ASSERT_EQ(g_rec.applied.size(), 1u);
    EXPECT_EQ(g_rec.applied[0].user_start_rate, 0x8Bu);
    EXPECT_EQ(g_rec.applied[0].user_start_rate_valid, 1u);
    auto logs = logs_since(mark, "wlan_vdev_peer_autorate_reset: user_start_rate 0x=%x");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].args, std::vector<uint32_t>{0x8B});
}

TEST_F(PeerRate, ChangePhymode)
{
    struct row {
        uint32_t phymode;
        uint32_t flags_in, ext_in;
        uint32_t flags_out, ext_out;
    };
    const uint32_t A = WLAN_PEER_F_AUTH, HE = WLAN_PEER_F_HE, V = WLAN_PEER_F_VHT, Q = 1u << 3;
    const row rows[] = {
        {2, A | HE | V | Q, 3, Q, 2},
        {10, A | HE | Q, 1, V | Q, 0},
        {20, A | Q, 1, A | HE | Q, 0},
        {30, Q, 0, HE | Q, 1},
    };
    for (const row &r : rows) {
        SetUp();
        node.peer_params.ni_flags = r.flags_in;
        node.peer_params.ni_ext_flags = r.ext_in;
        rc_msg m = msg_of(WLAN_PEER_CHANGE_PHYMODE, {r.phymode});
        const uint32_t mark = wlan_log_mem_written();
        rc_node_update_dispatch(&m);
        ASSERT_EQ(g_rec.applied.size(), 1u);
        EXPECT_EQ(g_rec.applied[0].ni_flags, r.flags_out) << r.phymode;
        EXPECT_EQ(g_rec.applied[0].ni_ext_flags, r.ext_out) << r.phymode;
        EXPECT_EQ(g_rec.applied[0].phymode, r.phymode);
        EXPECT_EQ(g_rec.applied[0].chan_mhz, 5180u);
        auto logs = logs_since(mark, "wlan_vdev_peer_change_phymode_internal: peerid=%d phymode=%d mhz=%d");
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{2, r.phymode, 5180}));
    }
}

TEST_F(PeerRate, ChangeChanWidthMessageLogsAndUpdates)
{
    rc_msg m = msg_of(WLAN_PEER_CHANGE_CHAN_WIDTH);
    const uint32_t mark = wlan_log_mem_written();
    rc_node_update_dispatch(&m);
    EXPECT_EQ(g_rec.applied.size(), 1u);
    auto logs = logs_since(mark, "WLAN_PEER_CHANGE_CHAN_WIDTH peer %d ni_flags 0x%x");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{2, node.peer_params.ni_flags, 0, 0, 10, 0, 0xFF5}));
}

TEST_F(PeerRate, MessagesNeedingANodeWithoutOne)
{
    for (uint32_t id = 2; id <= 8; id++) {
        SetUp();
        peer.rc_node = nullptr;
        const uint32_t idx = trace_idx();
        rc_msg m = msg_of(id, {1});
        rc_node_update_dispatch(&m);
        EXPECT_TRUE(g_rec.applied.empty()) << id;
        EXPECT_EQ(traces_since(idx), 1u) << id;
    }
}

/* ---- rate control's width list ------------------------------------------------------- */

TEST_F(PeerRate, ChanWidthList)
{
    wlan_peer other{};
    other.vdev = &vdev;
    other.wal_peer_ptr = wp;
    other.sw_peer_id = 3;  /* no node */
    g_by_id[3] = &other;
    wlan_peer third = peer; /* node of phymode 27 */
    rc_node node3{};
    node3.peer_params.phymode = 27;
    third.rc_node = &node3;
    third.sw_peer_id = 1;
    g_by_id[1] = &third;

    const uint8_t list[] = {
        5, 0, 0, 0,      /* five entries claimed, four present */
        2, 0, 3, 0,      /* peer 2 (phymode 10) to 160 MHz */
        3, 0, 1, 0,      /* no node */
        1, 0, 4, 0,      /* phymode 27 to 320 MHz: no table entry */
        2, 0, 7, 0,      /* no such class */
    };
    const uint32_t mark = wlan_log_mem_written();
    wlan_peer_chan_width_update_list(list, sizeof(list));
    ASSERT_EQ(g_rec.applied.size(), 2u);
    EXPECT_EQ(g_rec.applied[0].phymode, 15u);
    EXPECT_EQ(g_rec.applied[0].ni_flags & WLAN_PEER_F_BW_MASK, WLAN_PEER_F_BW_MASK);
    EXPECT_EQ(g_rec.applied[1].phymode, 27u);
    EXPECT_EQ(g_rec.applied[1].ni_ext_flags, WLAN_PEER_EXT_F_320MHZ);
    EXPECT_EQ(logs_since(mark, "WLAN_PEER_CHANGE_CHAN_WIDTH peer").size(), 2u);
    uint32_t next = 0;
    EXPECT_EQ(wlan_peer_rc_ring(&next)[0].msg_id, 7u);

    /* Short lists read nothing past their end. */
    SetUp();
    wlan_peer_chan_width_update_list(list, 3);
    wlan_peer_chan_width_update_list(list, 7);
    wlan_peer_chan_width_update_list(nullptr, 100);
    EXPECT_TRUE(g_rec.applied.empty());
}

/* ---- CCK masking --------------------------------------------------------------------- */

TEST_F(PeerRate, MaskCckTwiceThenUnmaskRestores)
{
    struct step {
        bool mask;
        uint32_t legacy_after;
        uint16_t saved_after;
    };
    const step steps[] = {
        {true, 0xFF0, 0x5},
        {true, 0xFF0, 0x5},
        {false, 0xFF5, 0},
        {false, 0xFF5, 0},
    };
    for (const step &s : steps) {
        peer.state = s.mask ? WLAN_PEER_ST_CCK_MASKED : 0;
        const uint32_t before = node.peer_params.legacy_rate_set;
        const uint32_t mark = wlan_log_mem_written();
        rc_msg m = msg_of(WLAN_PEER_MASK_CCK);
        rc_node_update_dispatch(&m);
        EXPECT_EQ(node.peer_params.legacy_rate_set, s.legacy_after);
        EXPECT_EQ(peer.saved_cck_rates, s.saved_after);
        EXPECT_EQ(node.peer_params.chan_mhz, 5180u);
        auto logs = logs_since(mark, "MASK_CCK_RATES: wlan_peer=0x%x rc_node=0x%x legacy_rate=0x%x is_cck_rate_mask=0x%x "
                                     "msg_id=%d");
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{(uint32_t)(uintptr_t)&peer, (uint32_t)(uintptr_t)&node, before,
                                                       s.mask ? 1u : 0u, 8}));
    }
    EXPECT_EQ(g_rec.applied.size(), 4u);
}

TEST_F(PeerRate, MaskCckNeedsNodeAndChannel)
{
    peer.state = WLAN_PEER_ST_CCK_MASKED;
    bss.chan_mhz = 0;
    wlan_peer_mask_cck_rates(&peer, 8);
    vdev.bss_info = nullptr;
    wlan_peer_mask_cck_rates(&peer, 8);
    vdev.bss_info = &bss;
    bss.chan_mhz = 2412;
    peer.rc_node = nullptr;
    wlan_peer_mask_cck_rates(&peer, 8);
    EXPECT_TRUE(g_rec.applied.empty());
    EXPECT_EQ(peer.saved_cck_rates, 0u);
    /* The set-parameter command passes its own id. */
    peer.rc_node = &node;
    wlan_peer_mask_cck_rates(&peer, 1);
    ASSERT_EQ(g_rec.applied.size(), 1u);
    EXPECT_EQ(g_rec.applied[0].chan_mhz, 2412u);
    uint32_t next = 0;
    EXPECT_EQ(wlan_peer_rc_ring(&next)[0].msg_id, 1u);
}

/* ---- streams ------------------------------------------------------------------------- */

TEST_F(PeerRate, TxbfUpdateNss)
{
    peer.nss = 2;
    node.peer_params.nss_160 = 1;
    wlan_peer_txbf_update_nss(&peer, 2, 1, 0); /* nothing changes */
    wlan_peer_txbf_update_nss(&peer, 0, 0, 1);
    EXPECT_TRUE(g_rec.posted.empty());
    EXPECT_TRUE(g_rec.params.empty());

    wlan_peer_txbf_update_nss(&peer, 3, 0, 2);
    EXPECT_EQ(g_rec.params, (std::vector<param_call>{{wp, 43, 3}, {wp, 69, 2}}));
    EXPECT_EQ(peer.nss, 3u);
    ASSERT_EQ(g_rec.posted.size(), 1u);
    EXPECT_EQ(g_rec.posted[0].id, WLAN_PEER_CHANGE_NSS);
    EXPECT_EQ(g_rec.posted[0].u.words[0], 3u);
    EXPECT_EQ(g_rec.posted[0].u.words[1], 0u);
    EXPECT_EQ(g_rec.posted[0].u.words[2], 2u);
    rc_posted_deliver();
    EXPECT_EQ(node.peer_params.peer_nss, 3u);
    EXPECT_EQ(node.peer_params.ul_nss, 2u);

    peer.rc_node = nullptr;
    wlan_peer_txbf_update_nss(&peer, 4, 0, 0);
    EXPECT_EQ(g_rec.posted.size(), 1u);
}

/* ---- migration and moves -------------------------------------------------------------- */

wlan_peer *g_walk[3];
wlan_peer *fake_peer_find(const wlan_vdev *, uint32_t *idx)
{
    for (uint32_t i = *idx; i < 3; i++)
        if (g_walk[i] != nullptr) {
            *idx = i;
            return g_walk[i];
        }
    return nullptr;
}

TEST_F(PeerRate, MigrateRateResetOverTheVdevsPeers)
{
    wlan_vdev_ops vops = *wlan_vdev_ops_get();
    vops.peer_find = fake_peer_find;
    wlan_vdev_ops_set(&vops);
    wlan_peer bare{};
    bare.vdev = &vdev;
    bare.sw_peer_id = 9;
    g_walk[0] = &peer;
    g_walk[1] = nullptr;
    g_walk[2] = &bare;
    rc_msg m{};
    m.id = WLAN_VDEV_MIGRATE_RATE_RESET;
    m.u.vdev = &vdev;
    const uint32_t mark = wlan_log_mem_written();
    rc_node_update_dispatch(&m);
    wlan_vdev_ops_set(nullptr);
    ASSERT_EQ(g_rec.applied.size(), 1u);
    EXPECT_EQ(g_rec.applied[0].phymode, 10u);
    uint32_t next = 0;
    EXPECT_EQ(wlan_peer_rc_ring(&next)[0].msg_id, 13u);
    auto with = logs_since(mark, "RATE_DBG wlan_vdev_migrate_rate_reset: peer_id %d");
    ASSERT_EQ(with.size(), 1u);
    EXPECT_EQ(with[0].args, std::vector<uint32_t>{2});
    auto without = logs_since(mark, "RATE_DBG wlan_vdev_migrate_rate_reset peer_params NULL: peer_id %d");
    ASSERT_EQ(without.size(), 1u);
    EXPECT_EQ(without[0].args, std::vector<uint32_t>{9});
}

TEST_F(PeerRate, MoveToMac)
{
    g_rec.move_result = 0;
    wlan_peer_move_to_mac(&peer, 1);
    EXPECT_EQ(g_rec.move_steps, (std::vector<std::string>{"pause 0 7", "vote 1", "move 1", "vote 0", "unpause 0 7"}));
    EXPECT_EQ(peer.mac_id, 1u);
    EXPECT_EQ(peer.state & WLAN_PEER_ST_MAC_MOVE, 0u);

    g_rec.move_steps.clear();
    wlan_peer_move_to_mac(&peer, 1); /* already there */
    peer.state |= WLAN_PEER_ST_MAC_MOVE;
    wlan_peer_move_to_mac(&peer, 0); /* a move is running */
    peer.state = 0;
    peer.wal_peer_ptr = nullptr;
    wlan_peer_move_to_mac(&peer, 0);
    EXPECT_TRUE(g_rec.move_steps.empty());
    EXPECT_EQ(peer.mac_id, 1u);
}

/* ---- the pdev's owning thread ----------------------------------------------------------- */

TEST_F(PeerRate, MessagesGoToTheThreadOwningThePeersPdev)
{
    alignas(8) static uint8_t pdev_mem[sizeof(wal_pdev)];
    alignas(8) static uint8_t thr_mem[sizeof(cmnos_thread_blk)];
    memset(pdev_mem, 0, sizeof(pdev_mem));
    memset(thr_mem, 0, sizeof(thr_mem));
    wal_pdev *pdev = reinterpret_cast<wal_pdev *>(pdev_mem);
    cmnos_thread_blk *thr = reinterpret_cast<cmnos_thread_blk *>(thr_mem);
    thr->thread_id = 5;

    struct row {
        const char *name;
        bool has_pdev, has_owner;
        uint32_t want;
    };
    const row rows[] = {
        {"owned pdev", true, true, 5},
        {"pdev without owner", true, false, 1},
        {"no pdev", false, false, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        pdev->owner = r.has_owner ? thr : nullptr;
        wp->pdev = r.has_pdev ? pdev : nullptr;
        EXPECT_EQ(wlan_peer_rate_thread_of(&peer), r.want);
        wlan_vdev_dispatch_peer_change_bw(&peer, WLAN_PEER_BW_20, 0, 0);
        wlan_peer_txbf_update_nss(&peer, 1, 0, 0);
        EXPECT_EQ(wlan_peer_rate_msg_post(&peer, WLAN_PEER_AUTORATE_RESET, nullptr, 0), 1u);
        EXPECT_EQ(g_rec.posted_threads, (std::vector<uint32_t>{r.want, r.want, r.want}));
        EXPECT_EQ(rc_posted_thread_at(0), r.want);
    }
    wp->pdev = nullptr;
    EXPECT_EQ(wlan_peer_rate_thread_of(nullptr), 1u);
    peer.wal_peer_ptr = nullptr;
    EXPECT_EQ(wlan_peer_rate_thread_of(&peer), 1u);
}

/* The peer loses flag 0 with its width bits on every class change, as the
 * bandwidth change is specified; the node's flag word keeps it. */
TEST_F(PeerRate, ChangeBwClearsPeerFlag0)
{
    for (uint32_t cls = 0; cls <= WLAN_PEER_BW_320; cls++) {
        if (cls == WLAN_PEER_BW_80)
            continue; /* the current class: nothing happens */
        SetUp();
        wlan_vdev_dispatch_peer_change_bw(&peer, cls, 0, 0);
        EXPECT_EQ(peer.peer_flags & WLAN_PEER_F_AUTH, 0u) << cls;
        EXPECT_NE(peer.peer_flags & WLAN_PEER_F_VHT, 0u) << cls;
        rc_posted_deliver();
        EXPECT_NE(node.peer_params.ni_flags & WLAN_PEER_F_AUTH, 0u) << cls;
    }
}

/* ---- the node pool ---------------------------------------------------------------------- */

class RcNodePool : public ::testing::Test {
protected:
    void SetUp() override { rc_node_pool_reset(); }
    void TearDown() override { rc_node_pool_reset(); }
};

TEST_F(RcNodePool, AllocSetsUpTheNode)
{
    struct row {
        uint16_t pdev_limit, want_limit;
    };
    const row rows[] = {{0x20, 0x20}, {0, 0}, {RC_RATE_LIMIT_NONE, RC_RATE_LIMIT_DEFAULT}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.pdev_limit);
        rc_node_pool_reset();
        wlan_peer p{};
        rc_node *n = rc_node_alloc(&p, 0x123, r.pdev_limit);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(p.rc_node, n);
        EXPECT_EQ(n->sw_peer_id, 0x123u);
        EXPECT_EQ(n->updates, 0u);
        EXPECT_EQ(n->peer_params.ni_flags, 0u);
        const rc_rate_slot *s = n->rates;
        uint32_t slots = 0;
        for (; s != nullptr; s = s->next, slots++) {
            EXPECT_EQ(s->rate_idx, RC_RATE_NONE);
            EXPECT_EQ(s->limit[0], r.want_limit);
            EXPECT_EQ(s->limit[1], r.want_limit);
        }
        EXPECT_EQ(slots, RC_NODE_RATE_SLOTS);
        EXPECT_EQ(rc_node_in_use(), 1u);
    }
}

TEST_F(RcNodePool, FreedNodeIsClearedOnReuse)
{
    wlan_peer a{}, b{};
    rc_node *n = rc_node_alloc(&a, 1, 0x10);
    ASSERT_NE(n, nullptr);
    n->peer_params.ni_flags = 0xFFFFFFFFu;
    n->updates = 7;
    rc_node_free(&a);
    EXPECT_EQ(a.rc_node, nullptr);
    EXPECT_EQ(rc_node_in_use(), 0u);
    rc_node *m = rc_node_alloc(&b, 2, 0x10);
    ASSERT_EQ(m, n);
    EXPECT_EQ(m->peer_params.ni_flags, 0u);
    EXPECT_EQ(m->updates, 0u);
    EXPECT_EQ(m->sw_peer_id, 2u);
}

TEST_F(RcNodePool, ExhaustedPoolRefusesAndFreeIsSafe)
{
    std::vector<wlan_peer> peers(RC_NODE_POOL_SIZE + 1);
    for (uint32_t i = 0; i < RC_NODE_POOL_SIZE; i++)
        ASSERT_NE(rc_node_alloc(&peers[i], (uint16_t)i, 0), nullptr) << i;
    peers[RC_NODE_POOL_SIZE].rc_node = reinterpret_cast<void *>(0x1);
    EXPECT_EQ(rc_node_alloc(&peers[RC_NODE_POOL_SIZE], 9, 0), nullptr);
    EXPECT_EQ(peers[RC_NODE_POOL_SIZE].rc_node, nullptr);
    EXPECT_EQ(rc_node_in_use(), RC_NODE_POOL_SIZE);
    EXPECT_EQ(rc_node_alloc(nullptr, 9, 0), nullptr);

    /* Freeing twice, a peer without a node, or a node not of the pool
     * changes no count. */
    rc_node_free(&peers[0]);
    rc_node_free(&peers[0]);
    rc_node_free(nullptr);
    rc_node own{};
    wlan_peer foreign{};
    foreign.rc_node = &own;
    rc_node_free(&foreign);
    EXPECT_EQ(foreign.rc_node, nullptr);
    EXPECT_EQ(rc_node_in_use(), RC_NODE_POOL_SIZE - 1);
    EXPECT_NE(rc_node_alloc(&peers[RC_NODE_POOL_SIZE], 9, 0), nullptr);
}

/* A node from the pool serves the update path like any other. */
TEST_F(PeerRate, PoolNodeTakesTheAssociationBlock)
{
    rc_node_pool_reset();
    peer.rc_node = nullptr;
    ASSERT_NE(rc_node_alloc(&peer, peer.sw_peer_id, 0x10), nullptr);
    rc_msg m = msg_of(WLAN_PEER_ASSOC_REQ);
    m.u.block.phymode = 15;
    m.u.block.ni_flags = 0x1234;
    rc_node_update_dispatch(&m);
    const rc_node *n = static_cast<const rc_node *>(peer.rc_node);
    EXPECT_EQ(n->peer_params.phymode, 15u);
    EXPECT_EQ(n->peer_params.ni_flags, 0x1234u);
    EXPECT_EQ(n->updates, 1u);
    rc_node_free(&peer);
    EXPECT_EQ(rc_node_in_use(), 0u);
}

/* The association initialises the node's rates on a pdev; a
 * memory-optimised peer gets none. */
TEST_F(PeerRate, AssociationInitialisesTheNodesRatesAndModes)
{
    static wal_pdev pd{};
    static rc_pdev rp{};
    static rc_rate_obj obj;
    pd.rc = &rp;
    pd.rc_probe_override[0] = pd.rc_probe_override[1] = 0xFFFFFFFFu;
    rc_pdev_mask_init(&pd);
    wp->pdev = &pd;
    rc_rate_obj_init(&obj);
    node.rs = &obj;
    rc_msg m = msg_of(WLAN_PEER_ASSOC_REQ);
    m.u.block = node.peer_params;
    m.u.block.peer_nss = 2;
    m.u.block.vht_rx_mcs_map = 0xFFFAu;
    rc_node_update_dispatch(&m);
    EXPECT_EQ(node.inits, 1u);
    EXPECT_EQ(node.mode_bmap, 0x1u) << "no HE: only mode 0";
    const int32_t rix = rc_node_cur_rix(&node, 0);
    ASSERT_GE(rix, 0);
    /* Two streams at MCS 8: VHT has no MCS 9 at 20 MHz on two streams. */
    EXPECT_EQ(wal_rate_table.rows[rix].rate_code, wal_rc_make(WAL_RATE_PREAMBLE_VHT, 1, 8));
    peer.peer_type = 3;
    rc_rate_obj_init(&obj);
    rc_node_update_dispatch(&m);
    EXPECT_EQ(node.inits, 1u) << "memory-optimised: nothing initialised";
    EXPECT_EQ(rc_node_cur_rix(&node, 0), RC_RIX_NONE);
    node.rs = nullptr;
    wp->pdev = nullptr;
}

} // namespace
